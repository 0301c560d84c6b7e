set(test_timeout 120)
# The GL side's link on the simulated board, shared with the pixel engine's tests.
target_sources(${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/testbed/glboard/BoardGL.cpp)
target_link_libraries(${area}_tests PRIVATE tb_kdevice)
# OSMesa as the reference of the fixed-function vertex road (GL feedback of
# lit and texture-generated vertices).
r7v_use_osmesa(${area}_tests)
