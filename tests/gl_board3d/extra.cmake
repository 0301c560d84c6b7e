# The GL side's link on the simulated board, shared with the pixel engine's tests.
target_sources(${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/testbed/glboard/BoardGL.cpp)
target_link_libraries(${area}_tests PRIVATE tb_kdevice)
# OSMesa as the peer of the drawn scenes.
r7v_use_osmesa(${area}_tests)
# Its headers meet a test function of the same name as a driver class in a unity batch.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/gl_board3d/TexLevelReadBackTest.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
