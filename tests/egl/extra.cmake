# The programs run through glvnd's libEGL and libOpenGL with libEGL_r7v as
# the only vendor, and r7v-eglinfo as a separate program.
target_link_libraries(${area}_tests PRIVATE EGL OpenGL)
add_dependencies(${area}_tests EGL_r7v r7v-eglinfo)
target_compile_definitions(${area}_tests PRIVATE R7V_EGL_VENDOR_JSON="${R7V_EGL_VENDOR_JSON}"
                           R7V_EGLINFO_PATH="$<TARGET_FILE:r7v-eglinfo>")
