// Output format codes: some displays need their output driven in a special
// pixel format (two pixels per clock for certain high-resolution grey-scale
// monitors, a deep-colour link for others). A fixed table assigns format
// codes to known monitors by EDID identity and mode; this module looks them
// up, adjusts timings and EDID detailed timings for a format, and detects a
// deep-colour DisplayPort sink.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

enum : MUINT32 {
    DISP_FORMAT_NONE = 0,
    DISP_FORMAT_NOT_FOUND = 0xFFFFFFFFu,
    DISP_FORMAT_DEEP_DP = 30,
    DISP_MONITOR_FORMAT_ROWS = 72,
    // Timing flags set by a format.
    DISP_FLAG_FORMAT_GROUP_A = 1u << 12,
    DISP_FLAG_DOUBLE_WIDTH = 1u << 13,
    DISP_FLAG_DEEP_COLOUR = 1u << 15,
    DISP_FLAG_FORMAT_18 = 1u << 18,
};

struct DispMonitorMode {
    MUINT32 uiVActive, uiHActive, uiRefresh;
};

struct DispMonitorFormatRow {
    MUINT32 uiId;  // EDID bytes 8-11, byte 8 the most significant
    MUINT16 usHActive, usVActive;
    MUINT8 ucRefresh;  // 0: any
    MUINT8 ucFormat;
    MUINT32 uiFlags;
};
const DispMonitorFormatRow* LL_GetMonitorFormatTable(MUINT32* puiCount);

MUINT32 LL_IsDoubleWidthFormat(MUINT32 uiFormat);
MUINT32 LL_IsFormatGroupA(MUINT32 uiFormat);
MUINT32 LL_IsDeepColourFormat(MUINT32 uiFormat);
MUINT32 LL_IsFormatGroupB(MUINT32 uiFormat);

// The format code of the first matching row the board supports, or all
// ones; the timing (when given) is adjusted for the format.
MUINT32 LL_FindMonitorFormat(DispContext* ctx, MUINT32 uiId, const DispMonitorMode* mode, DispModeTiming* t);
void LL_AdjustEdidTimings(DispContext* ctx);
void LL_DetectDeepColourSink(DispContext* ctx, MUINT32 uiOutput, const MUINT8* edid);
void LL_SetBitsPerComponent(DispContext* ctx, MUINT32 uiOutput, const MUINT8* edid);
