# pixman is the outside reference of the pixel unit's scaled and converted copies.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
target_link_libraries(${area}_tests PRIVATE PkgConfig::PIXMAN)
