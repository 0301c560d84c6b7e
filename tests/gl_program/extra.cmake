target_link_libraries(${area}_tests PRIVATE z)  # zlib's crc32, the reference of the declaration keys
