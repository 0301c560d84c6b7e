# mingw-w64's bytecode headers, the outside reference of the token streams
# and of the vertex declaration forms.
target_compile_definitions(${area}_tests PRIVATE D3D9TYPES_H="/usr/share/mingw-w64/include/d3d9types.h"
                                                 D3D8TYPES_H="/usr/share/mingw-w64/include/d3d8types.h")
# OSMesa as the reference of the texture-stage programs (GL's combine
# environment and colour sum).
r7v_use_osmesa(${area}_tests)
