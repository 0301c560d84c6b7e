// The functions of the outside kernel shim that the kernel-side core calls.
// They are all the core ever calls outside itself.
#pragma once

#include <stdarg.h>
#include "core/runtime/MTypes.h"

extern "C" {
// C linkage leaves parameter types out of the symbol name, so a signature changed here but not in
// the shim still links and passes the wrong arguments.
void* KernelClientKmalloc(size_t size, MUINT32 flags);
void KernelClientKfree(void* block);
unsigned long KernelClientCopyFromUser(void* dst, const void* userSrc, unsigned long bytes);
unsigned long KernelClientCopyToUser(void* userDst, const void* src, unsigned long bytes);
// The CPU address comes back through cpuAddressOut. The free below takes that address and the
// kind, so the caller keeps both.
MUINT64 KernelClientAllocLockedPages(MUINT32 kind, MUINT32 pageCount, MUINT32 one, MUINT32 flag, void** cpuAddressOut);
void KernelClientFreeLockedPages(MUINT32 kind, void* cpuAddress);
// KernelClientFreeScatter is given the requester value and the address, not the handle, so the
// address has to be kept as well.
MUINT32 KernelClientAllocScatter(MUINT32 requesterValue, MUINT32 size, MUINT32 eight, MUINT32 flags, void** addressOut,
                                 MUINT64* handleOut);
void KernelClientFreeScatter(MUINT32 requesterValue, void* address);
void* KernelClientMapLocalLinMemory(MUINT64 offset, MUINT64 length);
void KernelClientUnMapLocalLinMemory(void* address);
int KernelClientReadConfigSpaceByte(void* pciDevice, MUINT32 offset, MUINT8* value);
int KernelClientReadConfigSpaceDword(void* pciDevice, MUINT32 offset, MUINT32* value);
int KernelClientWriteConfigSpaceByte(void* pciDevice, MUINT32 offset, MUINT8 value);
int KernelClientWriteConfigSpaceDword(void* pciDevice, MUINT32 offset, MUINT32 value);
void KernelClientMemFence(void);
MINT32 KernelClientGetPid(void);
MUINT32 KernelClientUseVM(void);
// A variadic caller owns the va_start and va_end around this call, and needs va_copy to use its
// list again afterwards.
int KernelClientVPrintk(MUINT32 level, const char* format, va_list args);
void* LocMemCpy(void* dst, const void* src, size_t bytes);
void* LocMemMove(void* dst, const void* src, size_t bytes);
void* LocMemSet(void* dst, int byte, size_t bytes);
}
