set(test_timeout 120)
# The GL side's link on the simulated board, shared with the pixel engine's tests.
target_sources(${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/gl_pixelengine/BoardGL.cpp)
target_link_libraries(${area}_tests PRIVATE tb_kdevice)
# OSMesa as the reference of the fixed-function vertex road (GL feedback of
# lit and texture-generated vertices); the leak checker finds the
# suppressions of OSMesa's own allocations in the program.
target_link_libraries(${area}_tests PRIVATE OSMesa)
target_link_options(${area}_tests PRIVATE -Wl,--export-dynamic-symbol=__lsan_default_suppressions)
