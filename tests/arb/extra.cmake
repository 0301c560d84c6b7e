# The generated grammar headers (token codes), and Mesa's GLSL compiler
# through OSMesa as an outside reference for the translator's output.
target_include_directories(arb_tests PRIVATE ${CMAKE_BINARY_DIR}/generated/arb)
r7v_use_osmesa(arb_tests)
