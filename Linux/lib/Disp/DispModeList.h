// The mode list: the library's catalogue of the modes it offers. A
// fixed-capacity table (record kind 0) whose entries name a mode identifier
// with its size and refresh, a usage mask, and per output a preference class
// and a cached answer whether the mode is supported there; and the table of
// custom timings (record kind 1) stored under the custom sources. Bring-up
// fills the list with thirteen default modes and each monitor's EDID modes;
// the display engine adds the mode it is asked to set and sets listed modes
// on CRTC slots.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

struct DispModeListEntry {
    DispModeId uiModeId;  // 255: free
    MUINT32 uiUsageMask;
    MUINT8 aucClass[4];    // per output: 0 unknown, 1-3 from the EDID, 4 board rule or default mode
    MUINT8 aucSupport[4];  // per output: 0 untested, 1 supported, 2 or 3 not
    MUINT32 uiVActive, uiHActive, uiRefresh;
    MUINT32 uiOutputMask;  // bit n while the class of output n is 1-4
};
static_assert(sizeof(DispModeListEntry) == 32);

inline constexpr DispModeId DISP_FREE_MODE = 255;
inline constexpr MUINT32 DISP_DEFAULT_MODES = 13;
inline constexpr MUINT32 DISP_MONITOR_VALUE_FALLBACK = 6;
inline constexpr MUINT32 DISP_MONITOR_VALUE_LIST = 7;

// Size request {vertical, horizontal, refresh}.
struct DispModeSize {
    MUINT32 uiVActive, uiHActive, uiRefresh;
};

// Info record of LL_GetListModeInfo.
struct DispModeInfo {
    DispModeId uiModeId;
    MUINT32 uiUsageMask, uiClass, uiVActive, uiHActive, uiRefresh, uiOnOutput, uiInterlaced;
};
static_assert(sizeof(DispModeInfo) == 32);

DispModeListEntry* LL_GetModeEntry(DispContext* ctx, MUINT32 n);
MUINT32 LL_ModeListCount(DispContext* ctx);

// Internal operations.
void LL_InitModeList(DispContext* ctx);
MUINT32 LL_AddModeId(DispContext* ctx, DispModeId id, MUINT32 uiMask);
MUINT32 LL_AddModeTiming(DispContext* ctx, const DispModeTiming* rec, DispModeId* puiId, MUINT32 uiMask,
                         MUINT32 uiCustomSource);
MUINT32 LL_AddModeBySize(DispContext* ctx, const DispModeSize* req, MUINT32 uiMask, MUINT32 uiCategory,
                         DispModeId* puiId);
MUINT32 LL_StoreCustomMode(DispContext* ctx, DispModeId* puiId, const DispModeTiming* rec, MUINT32 uiCustomSource);
MUINT32 LL_RemoveModeId(DispContext* ctx, DispModeId id);
MUINT32 LL_ClearModeMask(DispContext* ctx, DispModeId id, MUINT32 uiMask);
MUINT32 LL_SetModeClass(DispContext* ctx, DispModeId id, MUINT32 uiOutput, MUINT32 uiClass);
void LL_ForgetOutputModes(DispContext* ctx, MUINT32 uiOutput);
MUINT32 LL_DeleteCustomMode(DispContext* ctx, DispModeId id);
MUINT32 LL_GetModeClass(DispContext* ctx, DispModeListEntry* entry, MUINT32 uiOutput);
MUINT32 LL_IsModeSupported(DispContext* ctx, DispModeListEntry* entry, MUINT32 uiOutput);
void LL_AddMonitorModes(DispContext* ctx, MUINT32 uiOutput, MUINT32 uiLength, const MUINT8* edid);
void LL_AddTvModes(DispContext* ctx, MUINT32 uiOutput);
void LL_AddSdiModes(DispContext* ctx, MUINT32 uiOutput);
MUINT32 LL_GetListModeId(DispContext* ctx, MUINT32 n, DispModeId* puiId);

// Library entries (status word returned).
MUINT32 LL_FindListMode(DispContext* ctx, const DispModeSize* req, MUINT32 uiCategory, MUINT32 uiOutput, MUINT32 uiMask,
                        const MUINT32 auiLimits[4], MUINT32 uiSize, const MUINT32* puiInterlace, DispModeId* puiId);
MUINT32 LL_FindListModeByTiming(DispContext* ctx, const DispModeTiming* rec, MUINT32 uiOutput, DispModeId* puiId);
MUINT32 LL_GetBestMode(DispContext* ctx, MUINT32 uiOutput, DispModeId* puiId, DispModeSize* pSize);
MUINT32 LL_AddListMode(DispContext* ctx, DispModeId id, MUINT32 uiMask);
MUINT32 LL_AddListModeBySize(DispContext* ctx, const DispModeSize* req, MUINT32 uiMask, MUINT32 uiCategory,
                             DispModeId* puiId);
MUINT32 LL_IsTableMode(DispContext* ctx, DispModeId id, MUINT32* puiFlag);
MUINT32 LL_IsCustomMode(DispContext* ctx, DispModeId id, MUINT32* puiFlag);
MUINT32 LL_AddCustomTiming(DispContext* ctx, const DispModeTiming* rec, DispModeId* puiId, MUINT32 uiMask);
MUINT32 LL_GetNthMode(DispContext* ctx, MUINT32 uiOutput, MUINT32 uiMask, MUINT32 n, MUINT32 uiClassLimit,
                      DispModeSize* pSize, DispModeId* puiId, MUINT32* puiFound);
MUINT32 LL_SetModeBySize(DispContext* ctx, MUINT32 uiCrtcId, MUINT32 uiSlot, MUINT32 uiVActive, MUINT32 uiHActive,
                         MUINT32 uiRefresh);
MUINT32 LL_SetModeById(DispContext* ctx, MUINT32 uiCrtcId, MUINT32 uiSlot, DispModeId id);
MUINT32 LL_GetListTiming(DispContext* ctx, DispModeId id, DispModeTiming* rec);
MUINT32 LL_GetListTimingBySize(DispContext* ctx, MUINT32 uiVActive, MUINT32 uiHActive, MUINT32 uiRefresh,
                               DispModeTiming* rec, MUINT32* puiFound);
MUINT32 LL_GetModeMask(DispContext* ctx, DispModeId id, MUINT32* puiMask);
MUINT32 LL_SetModeMask(DispContext* ctx, DispModeId id, const MUINT32* puiMask);
MUINT32 LL_RedetectOutputModes(DispContext* ctx, MUINT32 uiOutput);
MUINT32 LL_GetListModeInfo(DispContext* ctx, MUINT32 uiOutput, DispModeId id, DispModeInfo* out);
MUINT32 LL_ModeListUnsupported(DispContext* ctx);
