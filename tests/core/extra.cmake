# Reference libraries that only this folder's tests use.
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
target_link_libraries(${area}_tests PRIVATE PkgConfig::PIXMAN)
target_link_libraries(${area}_tests PRIVATE z)  # zlib's crc32, the reference of the CRC-32 tests
