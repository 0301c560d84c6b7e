# OSMesa as the peer of the DXT decoding and image-command comparisons.
r7v_use_osmesa(${area}_tests)
# Every test runs with the process-wide allocator acquired (the built-in
# program tests' environment).
target_sources(${area}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/builtin/AllocatorEnvironment.cpp)
# The GL side's link on the simulated board, shared with the pixel engine's tests.
target_sources(${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/testbed/glboard/BoardGL.cpp)
target_link_libraries(${area}_tests PRIVATE tb_kdevice)
