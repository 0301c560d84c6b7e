// The X build's allocator primitives: the C heap.
#include <stdlib.h>
#include <string.h>
#include "core/runtime/GlobalAllocator.h"

void* AllocatorPlatformAlloc(MUINT32 uiSize) { return malloc(uiSize); }
void AllocatorPlatformFree(void* pvBlock) { free(pvBlock); }
void AllocatorPlatformFill(void* pvBlock, MUINT8 ucByte, MUINT32 uiSize) { memset(pvBlock, ucByte, uiSize); }
