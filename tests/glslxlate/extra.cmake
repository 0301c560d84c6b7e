# The real shaders of the compiler-interface tests.
target_include_directories(${area}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/glslapi)
