// The bytecode constants of the shader intermediate form's tests, read from
// mingw-w64's d3d9types.h (an outside description of the token format); the
// Windows types that header needs are declared here.
#pragma once

#include <cstdint>
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int BOOL;
typedef int WINBOOL;
typedef unsigned int UINT;
typedef int INT;
typedef float FLOAT;
typedef uint64_t ULONGLONG;
typedef uint64_t UINT64;
typedef int64_t LONGLONG;
typedef void* HWND;
typedef void* HANDLE;
typedef void* HMONITOR;
typedef char CHAR;
typedef uint16_t WCHAR;
typedef union {
    int64_t QuadPart;
} LARGE_INTEGER;
typedef struct {
    uint32_t Data1;
    uint16_t Data2, Data3;
    uint8_t Data4[8];
} GUID;
typedef struct {
    LONG left, top, right, bottom;
} RECT;
typedef struct {
    DWORD LowPart;
    LONG HighPart;
} LUID;
typedef struct {
    LONG x, y;
} POINT;
#define __MSABI_LONG(x) x##L

#include D3D9TYPES_H
