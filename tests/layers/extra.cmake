# The include check reads the source tree itself.
target_compile_definitions(${area}_tests PRIVATE R7V_SOURCE_ROOT="${PROJECT_SOURCE_DIR}")
