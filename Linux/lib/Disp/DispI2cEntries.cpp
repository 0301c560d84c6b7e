// The entry operations through which the library's external I2C access
// reaches the buses: they check that access is allowed at this time, then
// forward to the bus records, the transfers or the access interface.
#include "Linux/lib/Disp/DispI2c.h"

#include "Linux/lib/Disp/DispI2cBus.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTopology.h"

namespace {

constexpr MUINT32 kAllowedKinds = 0x307FED6C;  // 2, 3, 5, 6, 8, 10, 11, 13-22, 28, 29

bool OutputsAllow(DispContext* ctx) {
    for (MUINT32 n = 0; n < 4; ++n) {
        const DispMonitorState* m = LL_GetMonitorRecord(ctx, n);
        if (m != nullptr && m->uiLinkState != 0) return false;
    }
    return true;
}

MUINT32 Refuse(DispContext* ctx, MUINT32 uiCode) {
    LL_Fail(ctx, uiCode);
    return LL_GetStatus(ctx);
}

MUINT32 Transfer(DispContext* ctx, MUINT32 uiKind, MUINT32 uiIndex, MUINT32 uiSub, MUINT8* pucBuffer, MUINT32 uiLength,
                 MUINT32 uiOverride, bool bRead) {
    LL_ClearStatus(ctx);
    if (pucBuffer == nullptr) return Refuse(ctx, DISP_ERR_BAD_ARGUMENT);
    MUINT32 uiCount = 0;
    DispI2cBusDesc d;
    if (!LL_I2cAccessAllowed(ctx, uiKind, uiOverride) || !LL_GetBusCount(ctx, uiKind, &uiCount) || uiIndex >= uiCount ||
        !LL_FindI2cBus(ctx, uiKind, uiIndex, &d) || !d.uiFound)
        return Refuse(ctx, DISP_ERR_NOT_PERMITTED);
    const MUINT32 ok = bRead ? LL_I2cRead(ctx, d.uiIndex, uiSub, pucBuffer, uiLength)
                             : LL_I2cWrite(ctx, d.uiIndex, uiSub, pucBuffer, uiLength);
    // The precise I2C code gives way to the refusal.
    if (!ok) {
        LL_ClearStatus(ctx);
        return Refuse(ctx, DISP_ERR_NOT_PERMITTED);
    }
    return LL_GetStatus(ctx);
}

// The DDC bus of an output, when no output forbids access.
MUINT32 OutputBus(DispContext* ctx, MUINT32 uiOutput, MUINT32* puiBus) {
    const DispMonitorState* m = uiOutput < 4 ? LL_GetMonitorState(ctx, uiOutput) : nullptr;
    if (m == nullptr || m->iDdcBus < 0) return DISP_ERR_BAD_ARGUMENT;
    if (!OutputsAllow(ctx)) return DISP_ERR_NOT_PERMITTED;
    *puiBus = MUINT32(m->iDdcBus);
    return 0;
}

}  // namespace

MUINT32 LL_I2cAccessAllowed(DispContext* ctx, MUINT32 uiKind, MUINT32 uiOverride) {
    if (uiKind > 29 || !(kAllowedKinds & (1u << uiKind))) return 0;
    return (OutputsAllow(ctx) || uiOverride != 0) ? 1 : 0;
}

MUINT32 LL_I2cGetBusInfo(DispContext* ctx, MUINT32 uiKind, MUINT32 uiIndex, MUINT32* puiBus, MUINT32* puiHead,
                         MUINT32* puiSubIndex, MUINT32 uiOverride) {
    LL_ClearStatus(ctx);
    if (!LL_I2cAccessAllowed(ctx, uiKind, uiOverride)) return Refuse(ctx, DISP_ERR_NOT_PERMITTED);
    DispI2cBusDesc d;
    if (LL_FindI2cBus(ctx, uiKind, uiIndex, &d) && d.uiFound) {
        if (puiBus) *puiBus = d.uiIndex;
        if (puiHead) *puiHead = d.uiHead;
        if (puiSubIndex) *puiSubIndex = d.uiSubIndex;
    }
    return LL_GetStatus(ctx);
}

MUINT32 LL_I2cCountBuses(DispContext* ctx, MUINT32 uiKind, MUINT32* puiCount, MUINT32 uiOverride) {
    LL_ClearStatus(ctx);
    if (puiCount == nullptr) return Refuse(ctx, DISP_ERR_BAD_ARGUMENT);
    if (!LL_I2cAccessAllowed(ctx, uiKind, uiOverride)) return Refuse(ctx, DISP_ERR_NOT_PERMITTED);
    LL_GetBusCount(ctx, uiKind, puiCount);
    return LL_GetStatus(ctx);
}

MUINT32 LL_I2cWriteBus(DispContext* ctx, MUINT32 uiKind, MUINT32 uiIndex, MUINT32 uiSub, MUINT8* pucBuffer,
                       MUINT32 uiLength, MUINT32 uiOverride) {
    return Transfer(ctx, uiKind, uiIndex, uiSub, pucBuffer, uiLength, uiOverride, false);
}

MUINT32 LL_I2cReadBus(DispContext* ctx, MUINT32 uiKind, MUINT32 uiIndex, MUINT32 uiSub, MUINT8* pucBuffer,
                      MUINT32 uiLength, MUINT32 uiOverride) {
    return Transfer(ctx, uiKind, uiIndex, uiSub, pucBuffer, uiLength, uiOverride, true);
}

MUINT32 LL_I2cOutputOp(DispContext* ctx, MUINT32 uiOutput, MUINT32 uiOwner, MUINT32* puiResult) {
    LL_ClearStatus(ctx);
    MUINT32 uiBus = 0;
    if (const MUINT32 c = OutputBus(ctx, uiOutput, &uiBus)) return Refuse(ctx, c);
    return LL_I2cAccessOpen(ctx, uiBus, uiOwner, puiResult);
}

MUINT32 LL_I2cScriptStep(DispContext* ctx, MUINT32 uiOutput, MUINT32 uiOwner, MUINT32 uiOperation, MUINT8* pucByte,
                         MUINT32 uiFlags, MUINT32* puiResult) {
    LL_ClearStatus(ctx);
    MUINT32 uiBus = 0;
    if (const MUINT32 c = OutputBus(ctx, uiOutput, &uiBus)) return Refuse(ctx, c);
    return LL_I2cAccessStep(ctx, uiBus, uiOwner, uiOperation, pucByte, uiFlags, puiResult);
}

MUINT32 LL_I2cEngineOp(DispContext* ctx, MUINT32* puiResult) {
    LL_ClearStatus(ctx);
    if (!OutputsAllow(ctx)) return Refuse(ctx, DISP_ERR_NOT_PERMITTED);
    return LL_I2cAccessClose(ctx, puiResult);
}

MUINT32 LL_I2cEngineQuery(DispContext* ctx, MUINT32* puiOwner) {
    LL_ClearStatus(ctx);
    return LL_I2cAccessOwner(ctx, puiOwner);
}

MUINT32 LL_I2cGetDriverClock(DispContext* ctx, const DispI2cDriver* drv, MUINT32* puiHz) {
    if (drv == nullptr || puiHz == nullptr) return Refuse(ctx, DISP_ERR_BAD_ARGUMENT);
    *puiHz = drv->uiClockHz;
    return LL_GetStatus(ctx);
}

MUINT32 LL_I2cGetDriverHalfPeriod(DispContext* ctx, const DispI2cDriver* drv, MUINT32* puiNs) {
    if (drv == nullptr || puiNs == nullptr) return Refuse(ctx, DISP_ERR_BAD_ARGUMENT);
    *puiNs = drv->uiHalfPeriodNs;
    return LL_GetStatus(ctx);
}
