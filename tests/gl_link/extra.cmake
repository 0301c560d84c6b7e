# The kernel requester's device connection to the kernel process.
target_link_libraries(${area}_tests PRIVATE tb_kdevice)
# GL contexts on the simulated board's link, with the render contexts of
# their device records read back.
target_sources(${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/testbed/glboard/BoardGL.cpp
                                     ${PROJECT_SOURCE_DIR}/tests/gl_hwbackend/CoreContextView.cpp)
# pixman is the outside reference of where a clipped copy lands.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
target_link_libraries(${area}_tests PRIVATE PkgConfig::PIXMAN)
