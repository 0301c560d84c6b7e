#include "Linux/lib/Disp/DispBringUp.h"

#include "Linux/lib/Disp/DispBios.h"
#include "Linux/lib/Disp/DispBoardConfig.h"
#include "Linux/lib/Disp/DispBoardId.h"
#include "Linux/lib/Disp/DispDetect.h"
#include "Linux/lib/Disp/DispFormats.h"
#include "Linux/lib/Disp/DispI2cBus.h"
#include "Linux/lib/Disp/DispScratch.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTmds.h"
#include "Linux/lib/Disp/DispTopology.h"

namespace {
constexpr MUINT32 kDefaults[DISP_PROPERTY_COUNT] = {3, 100, 40, 15, 3, 800, 600, 60, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
}

void LL_InitSharedData(DispContext* ctx) {
    ctx->poShared->uiVersion = DISP_LIBRARY_VERSION;
    LL_ReadPciIdentification(ctx);
}

MUINT32 LL_LoadBios(DispContext* ctx, MUINT32* puiAreaSize) {
    DispBoardInfo& bi = ctx->poShared->oBoardInfo;
    LL_ReadBiosData(ctx, LL_GetBiosData(ctx), &bi.uiBiosVersion, bi.szBiosVersion);
    if (puiAreaSize != nullptr) *puiAreaSize = DISP_RECORD_AREA_SIZE;
    return LL_GetStatus(ctx);
}

MUINT32 LL_BringUp(DispContext* ctx, MUINT32 uiAreaSize, const DispPropertyOverride* overrides, MUINT32 uiCount) {
    for (MUINT32 p = 0; p < DISP_PROPERTY_COUNT; ++p) LL_SetProperty(ctx, p, kDefaults[p]);
    for (MUINT32 i = 0; overrides != nullptr && i < uiCount; ++i) LL_SetProperty(ctx, overrides[i].uiProperty, overrides[i].uiValue);
    LL_ResetTables(ctx, uiAreaSize);
    LL_ScratchCreate(ctx);
    LL_CreateInitFlag(ctx);
    LLSIL_CreateSlotTable(ctx);
    LL_InitBusTables(ctx);
    LL_LoadBoardDescription(ctx);
    LL_BuildTopologyTables(ctx);
    LL_CompleteConnectors(ctx);
    LL_ApplyOutputPairing(ctx);
    LL_ChooseSignalTypes(ctx);
    for (MUINT32 n = 0; n < 4; ++n) {
        MUINT8* edid = nullptr;
        MUINT32 uiLength = 0;
        LL_GetOutputEdid(ctx, n, &edid, &uiLength);
        LL_SetBitsPerComponent(ctx, n, edid);
    }
    return LL_GetStatus(ctx);
}
