// The kernel build's allocator primitives and log, over the kernel shim.
#include "core/GlobalAllocator.h"
#include "core/LogPrintf.h"
#include "kernel/KernelShim.h"

void* AllocatorPlatformAlloc(MUINT32 uiSize) { return KernelClientKmalloc(uiSize, 0); }
void  AllocatorPlatformFree(void* pvBlock) { KernelClientKfree(pvBlock); }
void  AllocatorPlatformFill(void* pvBlock, MUINT8 ucByte, MUINT32 uiSize) { LocMemSet(pvBlock, ucByte, uiSize); }

namespace {
// Kernel log levels: error 0, warning 1, information 2, anything else 3.
MUINT32 KernelLevelOf(MUINT32 uiLevel) {
    switch (uiLevel) {
    case LOG_LEVEL_INFO:    return 2;
    case LOG_LEVEL_WARNING: return 1;
    case LOG_LEVEL_ERROR:   return 0;
    default:                return 3;
    }
}
}  // namespace

void LogVPrintf(MUINT32 uiLevel, const char* pszFormat, va_list args) {
    KernelClientVPrintk(KernelLevelOf(uiLevel), pszFormat, args);
}

void LogPrintf(MUINT32 uiLevel, const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    LogVPrintf(uiLevel, pszFormat, args);
    va_end(args);
}
