# zlib crc32: the reference of the geometry-shader key.
target_link_libraries(${area}_tests PRIVATE z)
