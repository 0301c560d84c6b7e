# zlib crc32: the reference of the geometry-shader key.
target_link_libraries(${area}_tests PRIVATE z)
# OSMesa (llvmpipe) as the peer of the CPU sampling comparisons.
r7v_use_osmesa(${area}_tests)
