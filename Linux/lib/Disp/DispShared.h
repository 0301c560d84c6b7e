// Shared data of the display library: the record tables of the record area,
// the numeric properties, and the status word through which every operation
// reports.
//
// Entry operations (those the display engine calls) begin with LL_ClearStatus
// and return LL_GetStatus. Internal operations only set codes; while a code or
// warning is pending every register and configuration access is skipped.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

// Record tables. Records of one kind are allocated in index order 0, 1, 2, ...
// in one run; LL_AllocRecord refuses any other index (code 30) and a size that
// differs from the table's record size (code 14).
void LL_ResetTables(DispContext* ctx, MUINT32 uiCapacity);
void* LL_AllocRecord(DispContext* ctx, MUINT32 uiKind, MUINT32 uiIndex, MUINT32 uiSize);
void* LL_GetRecord(DispContext* ctx, MUINT32 uiKind, MUINT32 uiIndex, MUINT32 uiSize);
MUINT32 LL_GetTableCount(DispContext* ctx, MUINT32 uiKind);

template <class T>
inline T* LL_AllocRecordAs(DispContext* ctx, MUINT32 uiKind, MUINT32 uiIndex) {
    return static_cast<T*>(LL_AllocRecord(ctx, uiKind, uiIndex, sizeof(T)));
}
template <class T>
inline T* LL_GetRecordAs(DispContext* ctx, MUINT32 uiKind, MUINT32 uiIndex) {
    return static_cast<T*>(LL_GetRecord(ctx, uiKind, uiIndex, sizeof(T)));
}

// Properties 0-18 (defaults are stored by the library bring-up).
void LL_GetProperty(DispContext* ctx, MUINT32 uiProperty, MUINT32* puiValue);
void LL_SetProperty(DispContext* ctx, MUINT32 uiProperty, MUINT32 uiValue);

// Status word.
void LL_ClearStatus(DispContext* ctx);
MUINT32 LL_GetStatus(const DispContext* ctx);
MUINT32 LL_NoError(const DispContext* ctx);
MUINT32 LL_SetError(DispContext* ctx, const char* pszWhere, const char* pszWhat, MUINT32 uiLine, MUINT32 uiCode);
void LL_SetWarning(DispContext* ctx, const char* pszWhere, const char* pszWhat, MUINT32 uiLine, MUINT32 uiCode);
void LL_SetStatusCode(DispContext* ctx, MUINT32 uiCode);
MUINT32 LL_ReportError(DispContext* ctx, const char* pszWhere, const char* pszWhat, MUINT32 uiLine, MUINT32 uiCode);

// Shorthand for the library's own error reports (two empty texts, line 0).
inline void LL_Fail(DispContext* ctx, MUINT32 uiCode) { LL_SetError(ctx, "", "", 0, uiCode); }

// BIOS data record held in the shared data.
MUINT8* LL_GetBiosData(DispContext* ctx);
MUINT32 LL_GetLibraryVersion();
