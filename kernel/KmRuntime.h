// Kernel build runtime helpers over the kernel shim: log levels, the raw log
// entry and checked copies between kernel and user memory.
#pragma once

#include "core/runtime/MTypes.h"

// Kernel log levels, in the kernel's own numbering.
enum : MUINT32 {
    KM_KERN_ERR = 3,
    KM_KERN_WARNING = 4,
    KM_KERN_INFO = 6,
    KM_KERN_DEBUG = 7,
};

// The kernel level that LogPrintf uses for a driver log level (1 info,
// 2 warning, 3 error; any other level goes out as debug).
MUINT32 KmKernelLogLevel(MUINT32 uiLevel);

// Passes the level to the kernel log unchanged.
void KmLogRaw(MUINT32 uiKernelLevel, const char* pszFormat, ...) R7V_PRINTF(2, 3);

// Copies between kernel and user memory. A copy that does not move every
// byte logs and fails; every request handler fails its request on it.
MBOOL KmCopyFromUser(void* pvDst, const void* pvUserSrc, MUINT64 ullBytes);
MBOOL KmCopyToUser(void* pvUserDst, const void* pvSrc, MUINT64 ullBytes);
