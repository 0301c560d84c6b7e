// The Win32 calls of the GL side's OS layer besides its critical sections:
// the few functions with a Linux meaning, and the rest, which log their
// assertion and answer failure. Defined in linux.cpp with the critical
// sections.
#pragma once

#include <stddef.h>

#include "core/runtime/MTypes.h"
#include "core/runtime/Rect32.h"

// The Windows types of the signatures below; no value of them is ever
// produced on this platform.
using HDC = void*;
using HWND = void*;
using HINSTANCE = void*;
using DWORD = MUINT32;
using BOOL = MINT32;
using BYTE = MUINT8;
using MUINT = MUINT32;
using SIZE_T = size_t;
using ULONGLONG = MUINT64;
using RECT32 = Rect32;
struct POINT {
    MINT32 x, y;
};
struct _OSVERSIONINFOEX;

// Copies with strncpy: at most uiCapacity bytes written, zero-padded when
// the source is shorter, not terminated when it has uiCapacity characters
// or more. Answers the destination.
char* CopyStringBounded(char* pszDestination, MUINT32 uiCapacity, const char* pszSource);
// The unsigned 64-bit value high:low shifted by 0 to 63 (larger counts are
// taken modulo 64).
MUINT64 Shift64Left(MUINT32 uiLow, MUINT32 uiHigh, MUINT32 uiCount);
MUINT64 Shift64Right(MUINT32 uiLow, MUINT32 uiHigh, MUINT32 uiCount);
// The overlap of a and b into the destination; 0 when it is empty. When the
// columns do not overlap the destination's top and bottom stay as they were.
BOOL IntersectRect(RECT32* poDestination, const RECT32* poA, const RECT32* poB);

// The calls without a Linux meaning: X(return type, name, parameters,
// signature as the assertion gives it, line). Each logs "Assertion failed:
// false, Common/ICD/OS/Vista/linux, <line>, <signature>" and answers 0
// (nothing for void). The vertex-path escapes 42 and 43 reach ExtEscape,
// the buffer-region read GetClientRect and the viewport set-up
// GetSystemMetrics: their callers take the 0 as a failure.
#define R7V_WIN32_UNSUPPORTED(X)                                                                                     \
    X(int, ExtEscape, (HDC, int, int, const char*, int, char*),                                                      \
      "int ExtEscape(HDC, int, int, const char*, int, char*)", 5)                                                    \
    X(DWORD, GetLastError, (), "DWORD GetLastError()", 7)                                                            \
    X(BOOL, GetClientRect, (HWND, RECT32*), "BOOL GetClientRect(HWND, RECT32*)", 11)                                 \
    X(BOOL, ClientToScreen, (HWND, POINT*), "BOOL ClientToScreen(HWND, POINT*)", 13)                                 \
    X(HWND, GetParent, (HWND), "HWND GetParent(HWND)", 15)                                                           \
    X(HWND, GetDesktopWindow, (), "HWND GetDesktopWindow()", 21)                                                     \
    X(HDC, GetDC, (HWND), "HDC GetDC(HWND)", 23)                                                                     \
    X(int, ReleaseDC, (HWND, HDC), "int ReleaseDC(HWND, HDC)", 25)                                                   \
    X(HWND, WindowFromDC, (HDC), "HWND WindowFromDC(HDC)", 37)                                                       \
    X(int, GetSystemMetrics, (int), "int GetSystemMetrics(int)", 39)                                                 \
    X(HINSTANCE, LoadLibrary, (const char*), "HINSTANCE LoadLibrary(const char*)", 41)                               \
    X(DWORD, GetFileVersionInfoSize, (const char*, DWORD*), "DWORD GetFileVersionInfoSize(const char*, DWORD*)", 43) \
    X(void*, VirtualAlloc, (void*, DWORD, DWORD, DWORD), "void* VirtualAlloc(void*, DWORD, DWORD, DWORD)", 45)       \
    X(BOOL, GetFileVersionInfo, (const char*, DWORD, DWORD, void*),                                                  \
      "BOOL GetFileVersionInfo(const char*, DWORD, DWORD, void*)", 47)                                               \
    X(BOOL, VerQueryValue, (void*, const char*, void**, MUINT*),                                                     \
      "BOOL VerQueryValue(void*, const char*, void**, MUINT*)", 49)                                                  \
    X(BOOL, VirtualFree, (void*, SIZE_T, DWORD), "BOOL VirtualFree(void*, SIZE_T, DWORD)", 51)                       \
    X(DWORD, GetCurrentProcessId, (), "DWORD GetCurrentProcessId()", 53)                                             \
    X(ULONGLONG, VER_SET_CONDITION, (ULONGLONG, DWORD, BYTE), "ULONGLONG VER_SET_CONDITION(ULONGLONG, DWORD, BYTE)", \
      55)                                                                                                            \
    X(BOOL, VerifyVersionInfo, (_OSVERSIONINFOEX*, DWORD, DWORD),                                                    \
      "BOOL VerifyVersionInfo(_OSVERSIONINFOEX*, DWORD, DWORD)", 57)                                                 \
    X(void, _flushall, (), "void _flushall()", 59)                                                                   \
    X(void, OutputDebugString, (const char*), "void OutputDebugString(const char*)", 64)

#define R7V_WIN32_DECLARE(Ret, Name, Params, Signature, Line) Ret Name Params;
R7V_WIN32_UNSUPPORTED(R7V_WIN32_DECLARE)
#undef R7V_WIN32_DECLARE

// How often an assertion of the OS layer was logged (for the tests).
MUINT32 Win32AssertionCount();
// Logs the failed assertion of an OS-layer method without a Linux meaning.
void OsLayerAssertion(const char* pszExpression, const char* pszSource, int iLine, const char* pszSignature);
