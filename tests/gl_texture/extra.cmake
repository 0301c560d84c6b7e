# OSMesa as the peer of the DXT decoding and image-command comparisons.
target_link_libraries(${area}_tests PRIVATE OSMesa)
# The leak checker finds the suppressions of OSMesa's own allocations in the program.
target_link_options(${area}_tests PRIVATE -Wl,--export-dynamic-symbol=__lsan_default_suppressions)
# Every test runs with the process-wide allocator acquired (the built-in
# program tests' environment).
target_sources(${area}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/builtin/AllocatorEnvironment.cpp)
# The GL side's link on the simulated board, shared with the pixel engine's tests.
target_sources(${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/gl_pixelengine/BoardGL.cpp)
target_link_libraries(${area}_tests PRIVATE tb_kdevice)
