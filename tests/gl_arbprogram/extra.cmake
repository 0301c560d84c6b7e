# OSMesa as the peer implementation of the assembly-program comparison.
target_link_libraries(${area}_tests PRIVATE OSMesa)
target_link_options(${area}_tests PRIVATE -Wl,--export-dynamic-symbol=__lsan_default_suppressions)
