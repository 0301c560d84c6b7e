# The corpus of generated programs with Mesa's colours, read from the tree.
target_compile_definitions(${area}_tests PRIVATE GLSLGEN_CORPUS_DIR="${d}/corpus")
# Short programs of mended fault classes, with Mesa's colours.
target_compile_definitions(${area}_tests PRIVATE GLSLGEN_REDUCED_DIR="${d}/reduced")
target_compile_definitions(${area}_tests PRIVATE GLSLGEN_GENERATOR="${PROJECT_SOURCE_DIR}/testbed/glslgen/glslgen.py")
