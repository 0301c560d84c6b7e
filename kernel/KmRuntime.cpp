// The kernel build's allocator primitives and log, over the kernel shim.
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/LogPrintf.h"
#include "kernel/KernelShim.h"
#include "kernel/KmRuntime.h"

// Connects the allocator, the log and user-memory copies to the kernel shim, and keeps no state of
// its own. Driver messages pass through LogPrintf and LogVPrintf, which translate their level,
// while KmLogRaw hands its level straight to the shim. The copy helpers turn the shim's result
// into an MBOOL and report failures through LogPrintf.
void* AllocatorPlatformAlloc(MUINT32 uiSize) { return KernelClientKmalloc(uiSize, 0); }
void AllocatorPlatformFree(void* pvBlock) { KernelClientKfree(pvBlock); }
void AllocatorPlatformFill(void* pvBlock, MUINT8 ucByte, MUINT32 uiSize) { LocMemSet(pvBlock, ucByte, uiSize); }

MUINT32 KmKernelLogLevel(MUINT32 uiLevel) {
    // The kernel's own numbering: errors at the error level, not as
    // emergencies, so that a failing request does not flood every console.
    switch (uiLevel) {
    // The two scales run in opposite directions: driver levels rise from 1 to 3 with severity,
    // kernel levels fall from 6 to 3. Unmapped, an info message (1) would rank above an error (3).
    case LOG_LEVEL_INFO: return KM_KERN_INFO;
    case LOG_LEVEL_WARNING: return KM_KERN_WARNING;
    case LOG_LEVEL_ERROR: return KM_KERN_ERR;
    default: return KM_KERN_DEBUG;
    }
}

// Uses up args, so the caller must not read the list again and still owes the va_end.
void LogVPrintf(MUINT32 uiLevel, const char* pszFormat, va_list args) {
    KernelClientVPrintk(KmKernelLogLevel(uiLevel), pszFormat, args);
}

void LogPrintf(MUINT32 uiLevel, const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    LogVPrintf(uiLevel, pszFormat, args);
    va_end(args);
}

void KmLogRaw(MUINT32 uiKernelLevel, const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    KernelClientVPrintk(uiKernelLevel, pszFormat, args);
    va_end(args);
}

MBOOL KmCopyFromUser(void* pvDst, const void* pvUserSrc, MUINT64 ullBytes) {
    if (KernelClientCopyFromUser(pvDst, pvUserSrc, static_cast<unsigned long>(ullBytes)) != 0) {
        // The cast makes the argument match %llu whatever type MUINT64 is.
        LogPrintf(LOG_LEVEL_ERROR, "r7v: copy of %llu bytes from user memory failed\n",
                  static_cast<unsigned long long>(ullBytes));
        return MFALSE;
    }
    return MTRUE;
}

MBOOL KmCopyToUser(void* pvUserDst, const void* pvSrc, MUINT64 ullBytes) {
    // Any nonzero result counts as failure, with no retry or rollback here.
    if (KernelClientCopyToUser(pvUserDst, pvSrc, static_cast<unsigned long>(ullBytes)) != 0) {
        LogPrintf(LOG_LEVEL_ERROR, "r7v: copy of %llu bytes to user memory failed\n",
                  static_cast<unsigned long long>(ullBytes));
        return MFALSE;
    }
    return MTRUE;
}
