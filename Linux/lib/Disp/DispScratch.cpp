/*
 * Hands out temporary memory from one fixed-size record, used as a stack: LL_ScratchAlloc moves
 * uiTop up and LL_ScratchSetTop moves it back down to an earlier block. LL_ScratchCreate has to
 * run first, since the others look the record up. Releasing a block also releases everything
 * allocated after it.
 */
#include "Linux/lib/Disp/DispScratch.h"

#include "Linux/lib/Disp/DispHelpers.h"
#include "Linux/lib/Disp/DispShared.h"

void LL_ScratchCreate(DispContext* ctx) {
    // The record allocator zeroes the record: storage and top.
    LL_AllocRecordAs<DispScratchRecord>(ctx, DISP_KIND_SCRATCH, 0);
}

DispScratchRecord* LL_ScratchGetRecord(DispContext* ctx) {
    return LL_GetRecordAs<DispScratchRecord>(ctx, DISP_KIND_SCRATCH, 0);
}

uintptr_t LL_ScratchBase(DispContext* ctx) { return reinterpret_cast<uintptr_t>(LL_ScratchGetRecord(ctx)); }

uintptr_t LL_ScratchEnd(DispContext* ctx) {
    const uintptr_t base = LL_ScratchBase(ctx);
    // Without a record both ends are 0, which gives an empty range.
    return base == 0 ? 0 : base + DISP_SCRATCH_CAPACITY;
}

void* LL_ScratchAlloc(DispContext* ctx, MUINT32 n) {
    if (n == 0) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return nullptr;
    }
    DispScratchRecord* rec = LL_ScratchGetRecord(ctx);
    if (rec == nullptr) return nullptr;
    // Rounds up to a multiple of 8, so 13 takes 16 bytes. The 64-bit sum keeps a size near
    // 0xFFFFFFFF from wrapping to 0 and passing the capacity test.
    const MUINT64 ullSize = (MUINT64(n) + 7) & ~MUINT64(7);
    if (rec->uiTop + ullSize > DISP_SCRATCH_CAPACITY) {
        LL_Fail(ctx, DISP_ERR_SCRATCH_FULL);
        return nullptr;
    }
    MUINT8* p = rec->aucStorage + rec->uiTop;
    rec->uiTop += MUINT32(ullSize);
    LL_MemSet(p, 0, MUINT32(ullSize));
    return p;
}

MUINT32 LL_ScratchSetTop(DispContext* ctx, const void* p) {
    if (p == nullptr) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return 0;
    }
    DispScratchRecord* rec = LL_ScratchGetRecord(ctx);
    if (rec == nullptr) return 0;
    const uintptr_t base = reinterpret_cast<uintptr_t>(rec->aucStorage);
    const uintptr_t addr = reinterpret_cast<uintptr_t>(p);
    if (addr < base || addr >= base + DISP_SCRATCH_CAPACITY) {
        LL_Fail(ctx, DISP_ERR_SCRATCH_OUTSIDE);
        return 0;
    }
    // An address equal to the top is already free, so releasing the same pointer twice in a row
    // fails here.
    if (addr >= base + rec->uiTop) {
        LL_Fail(ctx, DISP_ERR_SCRATCH_ABOVE_TOP);
        return 0;
    }
    rec->uiTop = MUINT32(addr - base);
    return 1;
}
