// The CRTC record: one display configuration of all four heads (table kind 2).
// Each byte field names a record of its sub-table, 255 for none. The pool of
// records and the commit that swaps their roles build on this.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

enum : MUINT8 {
    DISP_CRTC_FREE     = 255,
    DISP_CRTC_CURRENT  = 1,
    DISP_CRTC_PREVIOUS = 2,
    DISP_CRTC_RESERVED = 3,
    DISP_CRTC_NONE     = 255,
};

struct DispCrtcRecord {
    MUINT32 uiId;
    MUINT8 aucScanout[4];  // scan-out records (kind 5), sources 0-3
    MUINT8 aucHead[4];     // head activity records (kind 4), heads 0-3
    MUINT8 aucTiming[4];   // CRTC timing records (kind 3), timings 0-3
    MUINT8 aucRouting[4];  // routing and viewport records (kinds 7 and 6), slots 0-3
    MUINT8 ucState;
    MUINT8 aucUnused[3];
};
static_assert(sizeof(DispCrtcRecord) == 24);

// The first of the property-0 CRTC records with the identifier; code 14 and
// null when none has it.
DispCrtcRecord* LL_FindCrtcRecord(DispContext* ctx, MUINT32 uiId);
