// Mode timings: a mode identifier names a timing by its source (a built-in
// table, a timing formula or a timing stored at run time) and an index. This
// module turns identifiers into complete timings and back: the VESA CVT
// (with and without reduced blanking) and GTF formulas, the encoded
// identifiers of the formula sources, enumeration, the search for the
// identifier of a timing, and the CRTC timing records of a CRTC.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

enum : MUINT32 {
    DISP_MODE_NAME_SIZE = 128,  // name buffers of LL_GetModeTiming
    DISP_MODE_SOURCE_COUNT = 14,
};

// Kinds of LL_EncodeModeId (also timing categories).
enum DispTimingCategory : MUINT32 {
    DISP_CAT_NONE = 0,
    DISP_CAT_DMT = 1,
    DISP_CAT_CVT = 2,
    DISP_CAT_CVT_RB = 3,
    DISP_CAT_GTF = 4,
    DISP_CAT_CEA = 5,
    DISP_CAT_TV = 6,
    DISP_CAT_CUSTOM = 15,
};

// Fills rec from any source: 1 when the identifier names a timing, else 0.
// Sets no status. When pszName is given (DISP_MODE_NAME_SIZE bytes) it is
// cleared and receives the mode's name.
MUINT32 LL_GetModeTiming(DispContext* ctx, DispModeId id, DispModeTiming* rec, char* pszName);

// Source identifier and description of source index 0-13; 0 above. Either
// output may be null; the text must hold 80 bytes.
MUINT32 LL_GetModeSourceInfo(DispContext* ctx, MUINT32 uiIndex, MUINT32* puiSource, char* pszText);
// Entry form: error 14 for a null text; returns the status.
MUINT32 LL_QueryModeSource(DispContext* ctx, MUINT32 uiIndex, MUINT32* puiSource, char* pszText);

void LL_GetTimingCategory(DispContext* ctx, MUINT32 uiTimingType, MUINT32* puiCategory);
MUINT32 LL_GetSourceCategory(MUINT32 uiSource);
MUINT32 LL_GetCategorySource(MUINT32 uiCategory);

// Identifier of a formula timing; kind DISP_CAT_CVT, DISP_CAT_CVT_RB or DISP_CAT_GTF.
MUINT32 LL_EncodeModeId(MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiRefresh, MUINT32 uiKind, DispModeId* puiId);
MUINT32 LL_DecodeModeSize(DispModeId id, MUINT32* puiWidth, MUINT32* puiHeight);
MUINT32 LL_GetModeRefresh(DispModeId id, MUINT32* puiHz);
MUINT32 LL_GetModeAspect(DispModeId id, MUINT32* puiNum, MUINT32* puiDen);

// The n-th identifier of a source (0-based): non-zero while one exists.
MUINT32 LL_EnumModeId(DispContext* ctx, MUINT32 uiSource, MUINT32 n, DispModeId* puiId);
// The identifier of a timing equal to rec (whose identifier must be 0):
// DMT rows, then CVT, CVT reduced blanking, GTF, then CEA rows.
MUINT32 LL_FindModeId(DispContext* ctx, const DispModeTiming* rec, DispModeId* puiId);

// The formulas. They return whether the result is consistent; the record is
// filled all the same (zeroed for a width, height or rate of 0 or out of range).
MUINT32 LL_ComputeCvtTiming(DispModeTiming* rec, MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiRefresh,
                            MUINT32 bReducedBlanking);
MUINT32 LL_ComputeGtfTiming(DispModeTiming* rec, MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiRefresh);
// Entry: CVT timing of {height, width, refresh}; error 14 for null pointers
// or an inconsistent result. Returns the status.
MUINT32 LL_ComputeCvtEntry(DispContext* ctx, const MUINT32* puiHeightWidthRefresh, DispModeTiming* rec);
MUINT32 LL_GetGtfDefaultTiming(DispModeTiming* rec);

// CRTC timing records of a CRTC's output slots 0-3 (entries; error 19 when
// the slot has no timing record, 14 for a bad CRTC, slot or pointer).
MUINT32 LL_SetCrtcTiming(DispContext* ctx, MUINT32 uiCrtcId, MUINT32 uiSlot, const DispModeTiming* t);
MUINT32 LL_GetCrtcTiming(DispContext* ctx, MUINT32 uiCrtcId, MUINT32 uiSlot, DispModeTiming* rec);
void LL_ClearModeFlags(DispModeTiming* rec);

struct DispSyncPositions {
    MUINT32 uiTotal, uiActive, uiBlankStart, uiBlankEnd, uiSyncStart, uiSyncEnd;
};
enum : MUINT32 { DISP_DIR_HORIZONTAL = 1, DISP_DIR_VERTICAL = 2 };
// The positions the CRTC programming writes; all zeros for another direction.
void LL_GetCrtcSyncPositions(DispContext* ctx, MUINT32 uiDirection, const DispCrtcTiming* t, MUINT32 uiActiveWidth,
                             MUINT32 uiActiveHeight, DispSyncPositions* out);
