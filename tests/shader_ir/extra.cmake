# mingw-w64's bytecode header, the outside reference of the token tests.
target_compile_definitions(${area}_tests PRIVATE D3D9TYPES_H="/usr/share/mingw-w64/include/d3d9types.h")
