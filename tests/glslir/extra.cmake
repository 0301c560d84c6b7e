# The constant table's hash is checked against zlib's CRC-32.
target_link_libraries(${area}_tests PRIVATE z)
