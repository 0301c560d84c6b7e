# OSMesa as the peer implementation of the display-list comparisons.
target_link_libraries(${area}_tests PRIVATE OSMesa)
# The leak checker finds the suppressions of OSMesa's own allocations in the program.
target_link_options(${area}_tests PRIVATE -Wl,--export-dynamic-symbol=__lsan_default_suppressions)
# Contexts on the simulated board, through the GL side's link shared with the pixel engine's tests.
target_sources(${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/gl_pixelengine/BoardGL.cpp)
target_link_libraries(${area}_tests PRIVATE tb_kdevice)
# The render contexts of the device record, read back for the lists' pixel nodes.
target_sources(${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/gl_hwbackend/CoreContextView.cpp)
