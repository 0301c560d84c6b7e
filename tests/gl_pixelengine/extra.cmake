# The simulated board's services under the GL side's link.
target_link_libraries(${area}_tests PRIVATE tb_kdevice)
# OSMesa as the peer implementation of the readback comparisons.
r7v_use_osmesa(${area}_tests)
# The render contexts of the device record, read back for the hardware pixel paths.
target_sources(${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/gl_hwbackend/CoreContextView.cpp)
# The GL side's link on the simulated board.
target_sources(${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/testbed/glboard/BoardGL.cpp)
