# mingw-w64's bytecode headers, the outside reference of the token streams
# and of the vertex declaration forms.
target_compile_definitions(${area}_tests PRIVATE D3D9TYPES_H="/usr/share/mingw-w64/include/d3d9types.h"
                                                 D3D8TYPES_H="/usr/share/mingw-w64/include/d3d8types.h")
# OSMesa as the reference of the texture-stage programs (GL's combine
# environment and colour sum).
target_link_libraries(${area}_tests PRIVATE OSMesa)
# The leak checker finds the suppressions of OSMesa's own allocations in the program.
target_link_options(${area}_tests PRIVATE -Wl,--export-dynamic-symbol=__lsan_default_suppressions)
