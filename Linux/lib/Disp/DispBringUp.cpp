#include "Linux/lib/Disp/DispBringUp.h"

#include "Linux/lib/Disp/DispBios.h"
#include "Linux/lib/Disp/DispBoardConfig.h"
#include "Linux/lib/Disp/DispBoardId.h"
#include "Linux/lib/Disp/DispBoardInit.h"
#include "Linux/lib/Disp/DispCrtcRecord.h"
#include "Linux/lib/Disp/DispDetect.h"
#include "Linux/lib/Disp/DispEdid.h"
#include "Linux/lib/Disp/DispFamily.h"
#include "Linux/lib/Disp/DispFormats.h"
#include "Linux/lib/Disp/DispHelpers.h"
#include "Linux/lib/Disp/DispI2cBus.h"
#include "Linux/lib/Disp/DispBoardText.h"
#include "Linux/lib/Disp/DispModeList.h"
#include "Linux/lib/Disp/DispRegAccess.h"
#include "Linux/lib/Disp/DispScratch.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTmds.h"
#include "Linux/lib/Disp/DispTopology.h"

namespace {

constexpr MUINT32 kDefaults[DISP_PROPERTY_COUNT] = {3, 100, 40, 15, 3, 800, 600, 60, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
static_assert(kDefaults[18] == 1 && kDefaults[5] == 800);

MUINT32 Done(DispContext* ctx) { return LL_GetStatus(ctx); }

MUINT32 FailWith(DispContext* ctx, MUINT32 uiCode) {
    LL_Fail(ctx, uiCode);
    return LL_GetStatus(ctx);
}

// Model names by board variant: the four variant tests in order, then the
// family's generic name.
struct ModelNames {
    MUINT16 usType;
    const char* apsz[3];
};
constexpr ModelNames kModels[] = {
    {45, {"Tolvan r7v 450", "r7v 450", "R7V450"}},
    {47, {"Tolvan r7v 470", "r7v 470", "R7V470"}},
    {54, {"Tolvan r7v 540", "r7v 540", "R7V540"}},
    {55, {"Tolvan r7v 550", "r7v 550", "R7V550"}},
};
constexpr const char* kGenericModel = "Tolvan r7v";
constexpr const char* kSecondaryModel = "Tolvan r7v S";
constexpr const char* kRamdacIntegrated = "Integrated, 400 MHz";

// The sink flags of the configuration check by the connector's sink type.
MUINT32 SinkFlags(MUINT32 uiType) {
    switch (uiType) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 0x804;
    case 4: return 0x204;
    default: return 0;
    }
}

}  // namespace

MUINT32 LL_GetSharedDataSize(MUINT32* puiSize) {
    if (puiSize != nullptr) *puiSize = sizeof(DispSharedData);
    return 0;
}

MUINT32 LL_GetContextSize() { return sizeof(DispContext); }

MUINT32 LL_GetMaxHeads(DispContext* ctx, MUINT32* puiCount) {
    LL_ClearStatus(ctx);
    if (puiCount == nullptr) return FailWith(ctx, DISP_ERR_BAD_ARGUMENT);
    *puiCount = 4;
    return Done(ctx);
}

MUINT32 LL_IsBoardFamily(DispContext* ctx, MUINT32* puiFlag) {
    LL_ClearStatus(ctx);
    if (puiFlag == nullptr) return FailWith(ctx, DISP_ERR_BAD_ARGUMENT);
    if (LL_GetDeviceId(ctx) == 0) return FailWith(ctx, DISP_ERR_NO_DEVICE_ID);
    *puiFlag = LL_IsPrimaryFamily(ctx) ? 1 : 0;
    return Done(ctx);
}

MUINT32 LL_BindSharedData(DispContext* ctx, DispSharedData* shared) {
    // No status word without shared data: the code is only returned.
    if (shared == nullptr) return DISP_ERR_BAD_ARGUMENT;
    ctx->poShared = shared;
    return 0;
}

MUINT32 LL_BindOsGlue(DispContext* ctx, LLOSGlue* glue) {
    LL_ClearStatus(ctx);
    if (glue == nullptr) return FailWith(ctx, DISP_ERR_BAD_ARGUMENT);
    ctx->poGlue = glue;
    return Done(ctx);
}

MUINT32 LL_BindRecordArea(DispContext* ctx, MUINT8* area, MUINT32 uiSize) {
    LL_ClearStatus(ctx);
    if (area == nullptr) return FailWith(ctx, DISP_ERR_BAD_ARGUMENT);
    ctx->pucRecordBase = area;
    ctx->uiRecordAreaSize = uiSize;
    return Done(ctx);
}

MUINT32 LL_GetSharedData(DispContext* ctx, DispSharedData** out) {
    if (out != nullptr) *out = ctx->poShared;
    return 0;
}
MUINT32 LL_GetOsGlue(DispContext* ctx, LLOSGlue** out) {
    if (out != nullptr) *out = ctx->poGlue;
    return 0;
}
MUINT32 LL_GetRecordArea(DispContext* ctx, MUINT8** out) {
    LL_ClearStatus(ctx);
    if (out == nullptr) return FailWith(ctx, DISP_ERR_BAD_ARGUMENT);
    *out = ctx->pucRecordBase;
    return Done(ctx);
}

MUINT32 LL_InitSharedHeader(DispContext* ctx) {
    LL_ClearStatus(ctx);
    ctx->poShared->uiVersion = DISP_LIBRARY_VERSION;
    LL_ReadPciIdentification(ctx);
    // The register range is known once the board's base address is.
    DispBoardInfo& bi = ctx->poShared->oBoardInfo;
    bi.uiOsServiceAvailable = (bi.uiRegisterBase != 0 || bi.uiRegisterBaseHigh != 0) ? 1 : 0;
    return Done(ctx);
}

MUINT32 LL_InitRegisterAccess(DispContext* ctx) {
    LL_ClearStatus(ctx);
    LL_CheckOsService(ctx);
    return Done(ctx);
}

MUINT32 LL_InitBiosData(DispContext* ctx, MUINT32* puiAreaSize) {
    LL_ClearStatus(ctx);
    DispBoardInfo& bi = ctx->poShared->oBoardInfo;
    LL_ReadBiosData(ctx, LL_GetBiosData(ctx), &bi.uiBiosVersion, bi.szBiosVersion);
    if (LL_IsPrimaryFamily(ctx)) {
        if (LL_HasCurrentLayout(LL_GetBiosData(ctx)))
            LL_InitBoardInfoFromBios(ctx);
        else
            LL_Fail(ctx, DISP_ERR_BIOS_TOO_OLD);
    } else {
        LL_ReadSecondaryBoardInfo(ctx);
    }
    if (puiAreaSize != nullptr) *puiAreaSize = DISP_RECORD_AREA_SIZE;
    return Done(ctx);
}

MUINT32 LL_InitLibrary(DispContext* ctx, MUINT32 uiAreaSize, const DispPropertyOverride* overrides, MUINT32 uiCount) {
    LL_ClearStatus(ctx);
    for (MUINT32 p = 0; p < DISP_PROPERTY_COUNT; ++p) LL_SetProperty(ctx, p, kDefaults[p]);
    for (MUINT32 i = 0; overrides != nullptr && i < uiCount; ++i)
        LL_SetProperty(ctx, overrides[i].uiProperty, overrides[i].uiValue);
    LL_ResetTables(ctx, uiAreaSize);
    LL_CreateCrtcRecords(ctx);
    LL_ScratchCreate(ctx);
    LL_InitModeList(ctx);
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
        if (LL_GetOutputEdid(ctx, n, &edid, &uiLength) && uiLength != 0)
            LL_AddMonitorModes(ctx, n, uiLength, edid);
        else if (LL_GetDisplayType(ctx, n) == DISP_DISPLAY_FORCED)
            LL_AddTvModes(ctx, n);
        else if (LL_GetDisplayType(ctx, n) == DISP_DISPLAY_FIXED)
            LL_AddSdiModes(ctx, n);
        else
            LL_SetModeListSource(ctx, n, DISP_MONITOR_VALUE_FALLBACK);
        LL_SetBitsPerComponent(ctx, n, edid);
    }
    LL_AppendFirmwareTextPrimary(ctx);
    return Done(ctx);
}

MUINT32 LL_SetPropertyEntry(DispContext* ctx, MUINT32 uiProperty, MUINT32 uiValue) {
    LL_ClearStatus(ctx);
    LL_SetProperty(ctx, uiProperty, uiValue);
    return Done(ctx);
}

MUINT32 LL_GetBoardInfo(DispContext* ctx, DispBoardInfo* out) {
    LL_ClearStatus(ctx);
    if (out == nullptr) return FailWith(ctx, DISP_ERR_BAD_ARGUMENT);
    *out = ctx->poShared->oBoardInfo;
    return Done(ctx);
}

MUINT32 LL_SetBoardInfoTail(DispContext* ctx, const DispBoardInfo* in) {
    LL_ClearStatus(ctx);
    if (in == nullptr) return FailWith(ctx, DISP_ERR_BAD_ARGUMENT);
    LL_MemCpy(reinterpret_cast<MUINT8*>(&ctx->poShared->oBoardInfo) + 200, reinterpret_cast<const MUINT8*>(in) + 200,
              20);
    return Done(ctx);
}

MUINT32 LL_GetBiosDataCopy(DispContext* ctx, void* pvBuffer, MUINT32 uiSize) {
    LL_ClearStatus(ctx);
    if (uiSize == 0 || pvBuffer == nullptr) return FailWith(ctx, DISP_ERR_BAD_ARGUMENT);
    LL_MemCpy(pvBuffer, LL_GetBiosData(ctx), uiSize < DISP_BIOS_DATA_SIZE ? uiSize : DISP_BIOS_DATA_SIZE);
    return Done(ctx);
}

MUINT32 LL_GetStateSizes(DispContext* ctx, MUINT32* puiShared, MUINT32* puiArea) {
    if (ctx == nullptr || (puiShared == nullptr && puiArea == nullptr)) return DISP_ERR_BAD_ARGUMENT;
    LL_ClearStatus(ctx);
    if (puiShared != nullptr) *puiShared = sizeof(DispSharedData);
    if (puiArea != nullptr) *puiArea = ctx->uiRecordAreaSize;
    return Done(ctx);
}

MUINT32 LL_SaveState(DispContext* ctx, void* pvShared, MUINT32 uiSharedSize, void* pvArea, MUINT32 uiAreaSize) {
    if (ctx == nullptr || ctx->poShared == nullptr || ctx->pucRecordBase == nullptr) return 4;
    LL_ClearStatus(ctx);
    if (ctx->poShared->oBoardInfo.usVendorId != DISP_PCI_VENDOR_ID) return FailWith(ctx, 4);
    if (pvShared == nullptr && pvArea == nullptr) return FailWith(ctx, DISP_ERR_BAD_ARGUMENT);
    if (pvShared != nullptr) {
        if (uiSharedSize < sizeof(DispSharedData)) return FailWith(ctx, DISP_ERR_BAD_ARGUMENT);
        LL_MemCpy(pvShared, ctx->poShared, sizeof(DispSharedData));
    }
    if (pvArea != nullptr) {
        if (uiAreaSize < ctx->uiRecordAreaSize) return FailWith(ctx, DISP_ERR_BAD_ARGUMENT);
        LL_MemCpy(pvArea, ctx->pucRecordBase, ctx->uiRecordAreaSize);
    }
    return Done(ctx);
}

MUINT32 LL_RestoreState(DispContext* ctx, const void* pvShared, MUINT32 uiSharedSize, const void* pvArea,
                        MUINT32 uiAreaSize) {
    LL_ClearStatus(ctx);
    if (pvShared == nullptr && pvArea == nullptr) return FailWith(ctx, DISP_ERR_BAD_ARGUMENT);
    if (pvShared != nullptr &&
        (uiSharedSize < sizeof(DispSharedData) || *static_cast<const MUINT32*>(pvShared) != DISP_LIBRARY_VERSION))
        return FailWith(ctx, DISP_ERR_BAD_ARGUMENT);
    if (pvArea != nullptr && uiAreaSize < ctx->uiRecordAreaSize) return FailWith(ctx, DISP_ERR_BAD_ARGUMENT);
    if (pvShared != nullptr) LL_MemCpy(ctx->poShared, pvShared, sizeof(DispSharedData));
    if (pvArea != nullptr) LL_MemCpy(ctx->pucRecordBase, pvArea, ctx->uiRecordAreaSize);
    LL_ClearStatus(ctx);
    return Done(ctx);
}

MUINT32 LL_GetBoardText(DispContext* ctx, DispBoardText* out) {
    LL_ClearStatus(ctx);
    if (out == nullptr) return FailWith(ctx, DISP_ERR_BAD_ARGUMENT);
    DispBoardInfo* bi = static_cast<DispBoardInfo*>(LL_ScratchAlloc(ctx, sizeof(DispBoardInfo)));
    if (bi == nullptr) return Done(ctx);
    *bi = ctx->poShared->oBoardInfo;
    const char* names[3] = {"Unknown", "Unknown", "Unknown"};
    out->pszRamdac = "Unknown";
    switch (LL_GetFamily(ctx)) {
    case DISP_FAMILY_PRIMARY: {
        const DispBoardDesc* d = LL_GetBoardDesc(ctx);
        names[0] = names[1] = names[2] = kGenericModel;
        for (const ModelNames& m : kModels)
            if (d != nullptr && d->usType == m.usType) {
                for (MUINT32 i = 0; i < 3; ++i) names[i] = m.apsz[i];
                break;
            }
        bool bDac = false;
        for (MUINT32 n = 0; n < 4; ++n) {
            const DispConnector* k = LL_GetConnector(ctx, n);
            bDac = bDac || (k != nullptr && k->ucDac < 2);
        }
        out->pszRamdac = bDac ? kRamdacIntegrated : "Not applicable";
        break;
    }
    case DISP_FAMILY_SECONDARY:
        names[0] = names[1] = names[2] = kSecondaryModel;
        out->pszRamdac = kRamdacIntegrated;
        break;
    default: break;
    }
    out->pszModel = names[0];
    out->pszModel2 = names[1];
    out->pszModel3 = names[2];
    const MUINT8* raw = reinterpret_cast<const MUINT8*>(bi);
    LL_MemCpy(out->szBiosVersion, raw + 124, 32);
    LL_MemCpy(out->szSerial, raw + 20, 32);
    out->uiMemorySize = bi->uiMemorySize;
    LL_ScratchSetTop(ctx, bi);
    return Done(ctx);
}

// ---------------------------------------------------------------------------

MUINT32 LL_GetEdidInfo(DispContext* ctx, MUINT32 uiOutput, MUINT32* puiLength, MUINT32* puiPresent) {
    LL_ClearStatus(ctx);
    if (puiLength == nullptr) return FailWith(ctx, DISP_ERR_EDID_ARGUMENT);
    MUINT8* edid = nullptr;
    MUINT32 uiLength = 0, uiPresent = 0;
    if (LL_GetOutputEdid(ctx, uiOutput, &edid, &uiLength) && uiLength != 0) {
        *puiLength = uiLength;
        uiPresent = 1;
    } else if (LL_IsFixedDisplay(ctx, uiOutput)) {
        *puiLength = 0;
        uiPresent = 1;
    }
    if (puiPresent != nullptr) *puiPresent = uiPresent;
    return Done(ctx);
}

MUINT32 LL_GetEdid(DispContext* ctx, MUINT32 uiOutput, MUINT32 uiSize, MUINT8* pucBuffer, MUINT32* puiOk) {
    LL_ClearStatus(ctx);
    if (puiOk != nullptr) *puiOk = 0;
    if (pucBuffer == nullptr || uiSize == 0) return FailWith(ctx, DISP_ERR_EDID_ARGUMENT);
    MUINT8* edid = nullptr;
    MUINT32 uiLength = 0;
    if (!LL_GetOutputEdid(ctx, uiOutput, &edid, &uiLength) || uiLength == 0) return Done(ctx);
    if (uiSize < uiLength) return FailWith(ctx, DISP_ERR_EDID_SHORT);
    if (uiSize > uiLength) LL_MemSet(pucBuffer, 0, uiSize);
    LL_MemCpy(pucBuffer, edid, uiLength);
    if (puiOk != nullptr) *puiOk = 1;
    return Done(ctx);
}

MUINT32 LL_GetMonitorStateEntry(DispContext* ctx, MUINT32 uiOutput, DispMonitorDescription* out) {
    LL_ClearStatus(ctx);
    if (uiOutput > 3 || out == nullptr) return FailWith(ctx, DISP_ERR_BAD_ARGUMENT);
    LL_DescribeMonitor(ctx, uiOutput, out);
    return Done(ctx);
}

MUINT32 LL_GetMonitorPresence(DispContext* ctx, MUINT32 uiOutput, MUINT32* puiPresent) {
    LL_ClearStatus(ctx);
    DispMonitorDescription* d =
        static_cast<DispMonitorDescription*>(LL_ScratchAlloc(ctx, sizeof(DispMonitorDescription)));
    if (d == nullptr) return Done(ctx);
    if (LL_GetMonitorStateEntry(ctx, uiOutput, d) == 0 && puiPresent != nullptr) *puiPresent = d->uiPresent;
    LL_ScratchSetTop(ctx, d);
    return Done(ctx);
}

MUINT32 LL_DetectMonitorChange(DispContext* ctx, MUINT32 uiOutput, MUINT32* puiChange, MUINT32 bForce) {
    LL_ClearStatus(ctx);
    if (puiChange == nullptr || uiOutput > 3) return FailWith(ctx, DISP_ERR_BAD_ARGUMENT);
    *puiChange = 0;
    if (!bForce && !LL_GetHotPlugPending(ctx, uiOutput)) return Done(ctx);
    DispMonitorDescription* before =
        static_cast<DispMonitorDescription*>(LL_ScratchAlloc(ctx, 2 * sizeof(DispMonitorDescription)));
    if (before == nullptr) return Done(ctx);
    DispMonitorDescription* after = before + 1;
    LL_DescribeMonitor(ctx, uiOutput, before);
    LL_SetHotPlugPending(ctx, uiOutput, 0);
    const MUINT32 bFound = LL_DetectMonitor(ctx, uiOutput);
    if (bFound) LL_ClassifyOutput(ctx, uiOutput);
    LL_DescribeMonitor(ctx, uiOutput, after);
    if (LL_MemCmp(before, after, sizeof(*before)) != 0) {
        if (DispConnector* k = LL_GetConnector(ctx, uiOutput)) {
            const MUINT32 t = LL_GetDisplayType(ctx, uiOutput);
            MUINT32 digital = 0;
            LL_IsDigitalSink(ctx, uiOutput, &digital);
            k->uiSignalInEffect = t == DISP_DISPLAY_FORCED ? 3 : t == DISP_DISPLAY_FIXED ? 4 : digital ? 2 : 1;
        }
        const bool bWas = before->uiPresent != 0, bIs = after->uiPresent != 0;
        *puiChange = bWas ? (bIs ? 3 : 1) : (bIs ? 2 : 0);
        if (*puiChange != 0) LL_NotifyOs(ctx, DISP_OS_EVENT_MONITOR);
    }
    LL_ScratchSetTop(ctx, before);
    return Done(ctx);
}

MUINT32 LL_GetOutputOrderFlag(DispContext* ctx, MUINT32* puiFlag) {
    LL_ClearStatus(ctx);
    if (puiFlag == nullptr) return FailWith(ctx, DISP_ERR_BAD_ARGUMENT);
    LL_IsConnectorOrderShifted(ctx, puiFlag);
    return Done(ctx);
}

MUINT32 LL_ReadEdidCode(DispContext* ctx, const MUINT8* edid, MUINT32* puiCode) {
    LL_ClearStatus(ctx);
    if (puiCode == nullptr) return FailWith(ctx, DISP_ERR_BAD_ARGUMENT);
    MUINT32 code = 0;
    if (edid != nullptr && LL_EdidIsValid(edid, DISP_EDID_BLOCK, 0)) code = LL_EdidIsDigital(edid) ? 3 : 2;
    *puiCode = code;
    return Done(ctx);
}

MUINT32 LL_DelayUs(DispContext* ctx, MUINT32 uiMicroseconds) {
    LL_ClearStatus(ctx);
    LL_Delay(ctx, uiMicroseconds);
    return 0;
}

MUINT32 LL_DdcCiChecksum(MUINT8* pucBuffer, MUINT32 uiLength, MUINT32 bVerify, MUINT32* puiOk) {
    if (pucBuffer == nullptr || uiLength == 0) return DISP_ERR_BAD_ARGUMENT;
    MUINT8 x = bVerify ? 0x50 : 0;
    for (MUINT32 i = 0; i + 1 < uiLength; ++i) x ^= pucBuffer[i];
    if (!bVerify)
        pucBuffer[uiLength - 1] = x;
    else if (puiOk != nullptr)
        *puiOk = x == pucBuffer[uiLength - 1] ? 1 : 0;
    return 0;
}

MUINT32 LL_CheckDdcCiReply(const MUINT8* b, MUINT32 uiLength, MUINT32 uiFeature, MUINT32* puiOk) {
    if (b == nullptr || uiLength == 0) return DISP_ERR_BAD_ARGUMENT;
    if (puiOk == nullptr) return 0;
    *puiOk = 0;
    if (uiLength < 6 || b[0] != 0x6E || b[1] < 0x81 || b[2] != 2 || b[3] != 0 || b[4] != uiFeature) return 0;
    return LL_DdcCiChecksum(const_cast<MUINT8*>(b), uiLength, 1, puiOk);
}

// ---------------------------------------------------------------------------

MUINT32 LL_GetBoardWord(DispContext* ctx, MUINT32 uiWord) {
    DispBoardDesc* d = LL_GetBoardDesc(ctx);
    return (d != nullptr && uiWord < 174) ? LL_BoardWord(d, uiWord) : 0;
}

MUINT32 LL_GetBoardCapabilities(DispContext* ctx) {
    struct Cap {
        MUINT8 ucWord, ucBit;
    };
    static constexpr Cap kCaps[] = {{109, 1}, {110, 12}, {111, 4}, {112, 13}, {113, 10}, {117, 3}, {121, 14}};
    MUINT32 m = 0;
    for (const Cap& c : kCaps)
        if (LL_GetBoardWord(ctx, c.ucWord) != 0) m |= 1u << c.ucBit;
    if (LL_GetBoardWord(ctx, 120) >= 2) m |= 1u << 11;
    return m;
}

MUINT32 LL_GetBoardTableValue(DispContext* ctx, MUINT32 uiSet) {
    const DispBoardDesc* d = LL_GetBoardDesc(ctx);
    return d != nullptr ? LL_IsBoardTypeInSet(d, uiSet) : 0;
}

MUINT32 LL_ApplyBoardSettingEntry(DispContext* ctx, MUINT32 uiValue) {
    DispBoardDesc* d = LL_GetBoardDesc(ctx);
    return d != nullptr ? LL_ApplyBoardSetting(d, uiValue) : 1;
}

MUINT32 LL_IsBoardMonitorValue(DispContext* ctx, MUINT32 uiValue) {
    const DispBoardDesc* d = LL_GetBoardDesc(ctx);
    if (d == nullptr) return 0;
    if (d->uiCheckFlags & (1u << 5)) return 1;
    for (MUINT32 i = 0; i < d->uiMonitorIdCount && i < DISP_BOARD_IDS; ++i)
        if (d->auiMonitorId[i] == uiValue) return 1;
    return 0;
}

MUINT32 LL_CheckHeadConfig(DispContext* ctx, MUINT32 uiOutput, MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiClock,
                           MUINT32 uiValue, MUINT32 uiFlag) {
    const DispBoardDesc* d = LL_GetBoardDesc(ctx);
    const MUINT8* order = LL_GetConnectorOrder(ctx);
    const DispConnector* k = uiOutput < 4 ? LL_GetConnector(ctx, uiOutput) : nullptr;
    if (d == nullptr || order == nullptr || k == nullptr) return 0;
    DispHeadCheck e[8] = {};
    e[order[uiOutput] & 7] = {1, uiWidth, uiHeight, uiFlag ? 8u : 0u, SinkFlags(k->uiSignalChosen),
                              0, uiValue, uiClock};
    return LL_CheckBoardConfig(d, e);
}

MUINT32 LL_CheckCrtcHeads(DispContext* ctx, MUINT32 uiCrtcId, const MUINT32 auiValues[4][2]) {
    const DispBoardDesc* d = LL_GetBoardDesc(ctx);
    const MUINT8* order = LL_GetConnectorOrder(ctx);
    const DispCrtcRecord* r = LL_FindCrtcRecord(ctx, uiCrtcId);
    if (d == nullptr || order == nullptr || r == nullptr) return 0;
    DispHeadCheck e[8] = {};
    for (MUINT32 h = 0; h < 4; ++h) {
        const DispRouting* rt = LL_GetRouting(ctx, r, h);
        if (rt == nullptr || rt->ucSource > 3) continue;
        const DispScanout* s = LL_GetScanout(ctx, r, rt->ucSource);
        const DispCrtcTiming* t = LL_GetTimingRecord(ctx, r, rt->ucTiming & 3);
        const DispConnector* k = LL_GetConnector(ctx, h);
        if (s == nullptr || t == nullptr || t->uiPixelClock == 0 || k == nullptr) continue;
        e[order[h] & 7] = {
            1, s->uiWidth,     s->uiHeight, auiValues[h][0], SinkFlags(k->uiSignalChosen), auiValues[h][1],
            0, t->uiPixelClock};
    }
    return LL_CheckBoardConfig(d, e);
}
