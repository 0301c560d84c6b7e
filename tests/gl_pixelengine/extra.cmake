# The simulated board's services under the GL side's link.
target_link_libraries(${area}_tests PRIVATE tb_kdevice)
# OSMesa as the peer implementation of the readback comparisons.
target_link_libraries(${area}_tests PRIVATE OSMesa)
# The leak checker finds the suppressions of OSMesa's own allocations in the program.
target_link_options(${area}_tests PRIVATE -Wl,--export-dynamic-symbol=__lsan_default_suppressions)
# The render contexts of the device record, read back for the hardware pixel paths.
target_sources(${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/gl_hwbackend/CoreContextView.cpp)
