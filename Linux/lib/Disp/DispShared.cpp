/*
 * Carves records out of one area by advancing a fill mark, and keeps the status word that decides
 * whether further work is done. A table is known by its offset, count and record size, so a lookup
 * is plain arithmetic and needs each kind to lie in one run. LL_ResetTables must come first, since
 * the allocator depends on the empty marks and the capacity it stores. A refused record request
 * leaves a code in the status word and returns null.
 */
#include "Linux/lib/Disp/DispShared.h"

#include "Linux/lib/Disp/DispOsGlue.h"

void LL_ResetTables(DispContext* ctx, MUINT32 uiCapacity) {
    if (!LL_NoError(ctx)) return;
    DispSharedData* sd = ctx->poShared;
    for (MUINT32 k = 0; k < DISP_TABLE_KINDS; ++k) {
        sd->auiTableOffset[k] = DISP_NO_TABLE;
        sd->auiTableCount[k] = 0;
        sd->auiTableSize[k] = 0;
    }
    sd->uiAreaInUse = 0;
    sd->uiAreaCapacity = uiCapacity;
}

void* LL_AllocRecord(DispContext* ctx, MUINT32 uiKind, MUINT32 uiIndex, MUINT32 uiSize) {
    if (uiKind >= DISP_TABLE_KINDS || uiSize == 0) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return nullptr;
    }
    DispSharedData* sd = ctx->poShared;
    const bool bEmpty = sd->auiTableOffset[uiKind] == DISP_NO_TABLE;
    // A table is a contiguous run: the new record must be the next index, of
    // the table's own size, and nothing else may have been appended since.
    if (uiIndex != (bEmpty ? 0u : sd->auiTableCount[uiKind])) {
        LL_Fail(ctx, DISP_ERR_RECORD_INDEX);
        return nullptr;
    }
    if (!bEmpty) {
        if (uiSize != sd->auiTableSize[uiKind]) {
            LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
            return nullptr;
        }
        // Two 16-byte records from offset 0 end at 32; if another kind has since raised the fill
        // mark to 40, this table can no longer grow.
        const MUINT64 ullEnd = MUINT64(sd->auiTableOffset[uiKind]) + MUINT64(sd->auiTableCount[uiKind]) * uiSize;
        if (ullEnd != sd->uiAreaInUse) {
            LL_Fail(ctx, DISP_ERR_RECORD_INDEX);
            return nullptr;
        }
    }
    // The area may not be filled to its last byte: with capacity 100 and 90 in use, 10 more bytes
    // are refused and 9 accepted. The sum is 64-bit so that it cannot wrap. All checks come before
    // the first change, so a refused call leaves the tables as they were.
    if (MUINT64(sd->uiAreaInUse) + uiSize >= sd->uiAreaCapacity) {
        LL_Fail(ctx, DISP_ERR_AREA_FULL);
        return nullptr;
    }
    if (bEmpty) {
        sd->auiTableOffset[uiKind] = sd->uiAreaInUse;
        sd->auiTableSize[uiKind] = uiSize;
    }
    MUINT8* pucRecord = ctx->pucRecordBase + sd->uiAreaInUse;
    sd->auiTableCount[uiKind] += 1;
    sd->uiAreaInUse += uiSize;
    for (MUINT32 i = 0; i < uiSize; ++i) pucRecord[i] = 0;
    return pucRecord;
}

void* LL_GetRecord(DispContext* ctx, MUINT32 uiKind, MUINT32 uiIndex, MUINT32 uiSize) {
    if (uiKind >= DISP_TABLE_KINDS) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return nullptr;
    }
    const DispSharedData* sd = ctx->poShared;
    if (uiIndex >= sd->auiTableCount[uiKind]) {
        LL_Fail(ctx, DISP_ERR_RECORD_INDEX);
        return nullptr;
    }
    // A caller that reads a record with another size would read across its
    // neighbours.
    if (uiSize != sd->auiTableSize[uiKind]) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return nullptr;
    }
    return ctx->pucRecordBase + sd->auiTableOffset[uiKind] + uiIndex * uiSize;
}

MUINT32 LL_GetTableCount(DispContext* ctx, MUINT32 uiKind) {
    // An unknown kind counts as empty and sets no code, unlike in LL_GetRecord.
    return uiKind < DISP_TABLE_KINDS ? ctx->poShared->auiTableCount[uiKind] : 0;
}

void LL_GetProperty(DispContext* ctx, MUINT32 uiProperty, MUINT32* puiValue) {
    if (puiValue == nullptr || uiProperty >= DISP_PROPERTY_COUNT) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return;
    }
    *puiValue = ctx->poShared->auiProperty[uiProperty];
}

void LL_SetProperty(DispContext* ctx, MUINT32 uiProperty, MUINT32 uiValue) {
    if (uiProperty >= DISP_PROPERTY_COUNT) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return;
    }
    ctx->poShared->auiProperty[uiProperty] = uiValue;
}

void LL_ClearStatus(DispContext* ctx) { ctx->poShared->uiStatus = 0; }

MUINT32 LL_GetStatus(const DispContext* ctx) { return ctx->poShared->uiStatus; }

MUINT32 LL_NoError(const DispContext* ctx) { return ctx->poShared->uiStatus == 0 ? 1u : 0u; }

MUINT32 LL_SetError(DispContext* ctx, const char* pszWhere, const char* pszWhat, MUINT32 uiLine, MUINT32 uiCode) {
    MUINT32& st = ctx->poShared->uiStatus;
    st = (st & ~MUINT32(DISP_STATUS_CODE_MASK)) | (uiCode & DISP_STATUS_CODE_MASK);
    // With a code now stored, LL_ReportError returns 0 at once. The operating-system layer is
    // therefore reached only while the status is clear, and its answer can be recorded through
    // here without looping.
    return LL_ReportError(ctx, pszWhere, pszWhat, uiLine, uiCode);
}

void LL_SetWarning(DispContext* ctx, const char*, const char*, MUINT32, MUINT32 uiCode) {
    MUINT32& st = ctx->poShared->uiStatus;
    // Bits 30 and 31 and the low 12 bits are dropped before the new code and the warning mark go
    // in, whereas LL_SetError replaces the code bits alone.
    st = (st & 0x3FFFF000u) | (uiCode & DISP_STATUS_CODE_MASK) | DISP_STATUS_WARNING;
}

void LL_SetStatusCode(DispContext* ctx, MUINT32 uiCode) {
    MUINT32& st = ctx->poShared->uiStatus;
    st = (st & ~MUINT32(DISP_STATUS_CODE_MASK)) | (uiCode & DISP_STATUS_CODE_MASK);
}

MUINT32 LL_ReportError(DispContext* ctx, const char* pszWhere, const char* pszWhat, MUINT32 uiLine, MUINT32 uiCode) {
    if (ctx->poShared->uiStatus != 0) return 0;
    const MINT32 iAnswer = LLOS_ReportError(ctx->poGlue, pszWhere, pszWhat, uiLine, uiCode);
    if (iAnswer != 0) LL_SetError(ctx, pszWhere, pszWhat, uiLine, MUINT32(iAnswer));
    return MUINT32(iAnswer);
}

MUINT8* LL_GetBiosData(DispContext* ctx) { return ctx->poShared->aucBiosData; }

MUINT32 LL_GetLibraryVersion() { return DISP_LIBRARY_VERSION; }
