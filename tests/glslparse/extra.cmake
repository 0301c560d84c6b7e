# The token codes come from the header that bison generates with the parser.
target_include_directories(${area}_tests PRIVATE ${CMAKE_BINARY_DIR}/generated)
