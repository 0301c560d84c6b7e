// The register layer of each device family, as the CRTC records' commit and
// the display switches use it: the primary family's CRTC and DAC
// programming, the secondary family's display controller sequences.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

struct DispScanout;
struct DispViewport;
struct DispSyncGroups;

struct DispFamilyOps {
    void (*pfnOutputOff)(DispContext* ctx, MUINT32 uiSlot);
    void (*pfnOutputStep2)(DispContext* ctx, MUINT32 uiSlot);
    void (*pfnHeadStop)(DispContext* ctx, MUINT32 uiSlot, MUINT32 uiMode);
    void (*pfnScanout)(DispContext* ctx, const DispCrtcTiming* timing, const DispScanout* scanout,
                       const DispViewport* viewport, MUINT32 uiHead);
    void (*pfnCrtcTiming)(DispContext* ctx, MUINT32 uiSlot, const DispCrtcTiming* timing, const DispScanout* scanout,
                          const DispViewport* viewport, MUINT32 uiForce, MUINT32* puiClockSelect);
    void (*pfnOutputProgram)(DispContext* ctx, MUINT32 uiSlot, const DispCrtcTiming* timing, const DispScanout* scanout,
                             const DispViewport* viewport);
    void (*pfnOutputEnable)(DispContext* ctx, MUINT32 uiSlot, const DispCrtcTiming* timing);
    void (*pfnHeadSync)(DispContext* ctx, const DispSyncGroups* groups, const MUINT32 auiCloneFlags[3]);  // may be null
    void (*pfnBoardSync)(DispContext* ctx, const DispSyncGroups* groups);                                 // may be null
    void (*pfnFormatStep)(DispContext* ctx, MUINT32 uiHead, MUINT32 uiFormat);
    void (*pfnNativeMode)(DispContext* ctx);
    void (*pfnReturnToVga)(DispContext* ctx);
};

// The board's family's layer; null (with code 14) for a device of neither family.
const DispFamilyOps* LL_GetFamilyOps(DispContext* ctx);
extern const DispFamilyOps g_oPrimaryFamilyOps;
extern const DispFamilyOps g_oSecondaryFamilyOps;
