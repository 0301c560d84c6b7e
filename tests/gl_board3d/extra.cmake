# The GL side's link on the simulated board, shared with the pixel engine's tests.
target_sources(${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/testbed/glboard/BoardGL.cpp)
target_link_libraries(${area}_tests PRIVATE tb_kdevice)
# OSMesa as the peer of the drawn scenes.
r7v_use_osmesa(${area}_tests)
