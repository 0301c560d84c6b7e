# The kernel requester's device connection to the kernel process.
target_link_libraries(${area}_tests PRIVATE tb_kdevice)
# GL contexts on the simulated board's link, with the render contexts of
# their device records read back.
target_sources(${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/gl_pixelengine/BoardGL.cpp
                                     ${PROJECT_SOURCE_DIR}/tests/gl_hwbackend/CoreContextView.cpp)
