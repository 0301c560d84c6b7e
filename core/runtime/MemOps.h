// Byte copies and fills for code built into both deliverables: the kernel
// build goes through the kernel shim's primitives, the X build through the C
// library.
#pragma once

#include "core/runtime/MTypes.h"

#if defined(R7V_KERNEL)
extern "C" {
void* LocMemCpy(void* dst, const void* src, size_t bytes);
void* LocMemMove(void* dst, const void* src, size_t bytes);
void* LocMemSet(void* dst, int byte, size_t bytes);
void KernelClientMemFence(void);
}
// Full memory fence before the CPU touches memory an engine may have written.
inline void MemFence() { KernelClientMemFence(); }
inline void MemCopy(void* pvDst, const void* pvSrc, size_t uBytes) { LocMemCpy(pvDst, pvSrc, uBytes); }
inline void MemMove(void* pvDst, const void* pvSrc, size_t uBytes) { LocMemMove(pvDst, pvSrc, uBytes); }
inline void MemFill(void* pvDst, MUINT8 ucByte, size_t uBytes) { LocMemSet(pvDst, ucByte, uBytes); }
#else
#include <string.h>
inline void MemCopy(void* pvDst, const void* pvSrc, size_t uBytes) { memcpy(pvDst, pvSrc, uBytes); }
inline void MemMove(void* pvDst, const void* pvSrc, size_t uBytes) { memmove(pvDst, pvSrc, uBytes); }
inline void MemFill(void* pvDst, MUINT8 ucByte, size_t uBytes) { memset(pvDst, ucByte, uBytes); }
inline void MemFence() { __atomic_thread_fence(__ATOMIC_SEQ_CST); }
#endif
