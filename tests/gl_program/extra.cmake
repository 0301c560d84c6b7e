target_link_libraries(${area}_tests PRIVATE z)  # zlib's crc32, the reference of the declaration keys
# OSMesa as the peer implementation of the call-script comparison.
r7v_use_osmesa(${area}_tests)
