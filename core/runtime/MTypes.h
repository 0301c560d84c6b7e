// Basic types shared by every part of the driver and the kernel-side core.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef uint32_t MBOOL;  // 1 success, 0 failure
typedef uint8_t MUINT8;
typedef int8_t MINT8;
typedef uint16_t MUINT16;
typedef int16_t MINT16;
typedef uint32_t MUINT32;
typedef int32_t MINT32;
typedef uint64_t MUINT64;
typedef int64_t MINT64;
typedef float MFLOAT32;
typedef double MFLOAT64;
typedef char MCHAR8;
typedef void* MHANDLE;  // opaque handle, null for none

#define MTRUE 1u
#define MFALSE 0u

// Marks a symbol that the module exports to its loader; everything else is hidden.
#define R7V_EXPORT __attribute__((visibility("default")))

// printf-style format checking.
#define R7V_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
