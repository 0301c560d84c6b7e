target_link_libraries(${area}_tests PRIVATE z)  # zlib's crc32, the reference of the declaration keys
# OSMesa as the peer implementation of the call-script comparison.
target_link_libraries(${area}_tests PRIVATE OSMesa)
target_link_options(${area}_tests PRIVATE -Wl,--export-dynamic-symbol=__lsan_default_suppressions)
