// The display library's scratch heap: one fixed 12288-byte mark-and-release
// stack inside the record area (record kind 18). An allocation takes the next
// bytes above the top; a release moves the top back to an address an earlier
// allocation returned, freeing it and everything allocated after it.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

enum : MUINT32 { DISP_SCRATCH_CAPACITY = 12288 };

struct DispScratchRecord {
    MUINT8 aucStorage[DISP_SCRATCH_CAPACITY];
    MUINT32 uiTop;  // bytes in use from the base
};
static_assert(sizeof(DispScratchRecord) == 12292);

void LL_ScratchCreate(DispContext* ctx);
DispScratchRecord* LL_ScratchGetRecord(DispContext* ctx);
uintptr_t LL_ScratchBase(DispContext* ctx);
uintptr_t LL_ScratchEnd(DispContext* ctx);
constexpr MUINT32 LL_ScratchCapacity() { return DISP_SCRATCH_CAPACITY; }
// n bytes (rounded up to 8) of zeroed storage; null with code 14 for 0 bytes,
// 42 when the heap cannot hold them.
void* LL_ScratchAlloc(DispContext* ctx, MUINT32 n);
// Moves the top back to p: 1, or 0 with code 14 (null), 44 (outside the
// heap) or 43 (at or above the top).
MUINT32 LL_ScratchSetTop(DispContext* ctx, const void* p);
