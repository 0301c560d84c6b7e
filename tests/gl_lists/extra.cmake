# OSMesa as the peer implementation of the display-list comparisons.
r7v_use_osmesa(${area}_tests)
# Contexts on the simulated board, through the GL side's link shared with the pixel engine's tests.
target_sources(${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/testbed/glboard/BoardGL.cpp)
target_link_libraries(${area}_tests PRIVATE tb_kdevice)
# The render contexts of the device record, read back for the lists' pixel nodes.
target_sources(${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/gl_hwbackend/CoreContextView.cpp)
