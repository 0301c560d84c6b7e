#include "Linux/lib/Disp/DispHmc.h"

#include "Linux/lib/Disp/DispBios.h"
#include "Linux/lib/Disp/DispBoardConfig.h"
#include "Linux/lib/Disp/DispGpio.h"
#include "Linux/lib/Disp/DispRegAccess.h"
#include "Linux/lib/Disp/DispShared.h"

namespace {

enum : MUINT32 {
    kIrqA = 0x8C4,
    kIrqB = 0x8C8,
    kIrqC = 0x8D8,
    kIrqD = 0x8DC,
    kResetHold = (1u << 16) | (1u << 20),
    kResetRun = 1u << 31,
    kResetDone = 1u << 21,
    kGpio = DISP_GPIO_BANK_A,
};

MUINT32 RequestBit(MUINT32 uiKind) { return uiKind ? (1u << 29) : (1u << 28); }
MUINT32 GrantBit(MUINT32 uiKind) { return uiKind ? 2u : 1u; }

DispMutexCounts* Counts(DispContext* ctx) {
    if (LL_GetTableCount(ctx, DISP_KIND_MUTEX_COUNTS) == 0)
        return LL_AllocRecordAs<DispMutexCounts>(ctx, DISP_KIND_MUTEX_COUNTS, 0);
    return LL_GetRecordAs<DispMutexCounts>(ctx, DISP_KIND_MUTEX_COUNTS, 0);
}

void UpdateBits(DispContext* ctx, MUINT32 uiRegister, MUINT32 uiSet, MUINT32 uiClear) {
    MUINT32 v = 0;
    LL_ReadReg32(ctx, uiRegister, &v);
    LL_WriteReg32(ctx, uiRegister, (v & ~uiClear) | uiSet);
}

// The pin of a head's reset line {level, enable}; with function 28 + head
// the line of function 8 is first driven high.
bool HeadResetPin(DispContext* ctx, MUINT32 uiHead, MUINT32* puiLevel, MUINT32* puiEnable, bool bEnableLine8) {
    const MUINT8* bios = LL_GetBiosData(ctx);
    if (LL_FindGpioFunction(bios, 28 + uiHead, 0, nullptr, puiEnable, puiLevel)) {
        MUINT32 e8 = 0, l8 = 0;
        if (!LL_FindGpioFunction(bios, 8, 0, nullptr, &e8, &l8)) return false;
        if (bEnableLine8) UpdateBits(ctx, kGpio, e8 | l8, 0);
        return true;
    }
    return LL_FindGpioFunction(bios, 32 + uiHead, 0, nullptr, puiEnable, puiLevel) != 0;
}

// The function-20 board line, when the board has it.
bool BoardLine(DispContext* ctx, MUINT32* puiLevel, MUINT32* puiEnable) {
    if (!(LL_GetBoardMemoryValue(ctx) & (1u << 5))) return false;
    *puiLevel = *puiEnable = 0;
    LL_FindGpioFunction(LL_GetBiosData(ctx), 20, 0, nullptr, puiEnable, puiLevel);
    return *puiLevel != 0 && *puiEnable != 0;
}

}  // namespace

MUINT32 ZorRequestI2CAccess(DispContext* ctx, MUINT32 uiKind) {
    DispMutexCounts* c = Counts(ctx);
    if (c == nullptr) return 0;
    uiKind = uiKind ? 1 : 0;
    if (c->auiCount[uiKind] != 0) {
        ++c->auiCount[uiKind];
        return 1;
    }
    UpdateBits(ctx, DISP_HMC_REQUEST, 0, RequestBit(uiKind));
    for (MUINT32 i = 1; i <= DISP_HMC_GRANT_READS; ++i) {
        MUINT32 v = 0;
        LL_ReadReg32(ctx, DISP_HMC_GRANT, &v);
        if (i == DISP_HMC_GRANT_READS) break;
        if (v & GrantBit(uiKind)) {
            ++c->auiCount[uiKind];
            return 1;
        }
        LL_Delay(ctx, 1000);
    }
    LL_ReportError(ctx, "ZorRequestI2CAccess", "HMC did not release the Mutex", DISP_HMC_GRANT_READS, uiKind);
    if (!LL_ResetHmc(ctx)) {
        // A controller that does not come back cannot hand the lines over:
        // withdraw the request and fail.
        UpdateBits(ctx, DISP_HMC_REQUEST, RequestBit(uiKind), 0);
        return 0;
    }
    UpdateBits(ctx, DISP_HMC_GRANT, GrantBit(uiKind), 0);
    ++c->auiCount[uiKind];
    return 1;
}

MUINT32 LL_ReleaseHmcMutex(DispContext* ctx, MUINT32 uiKind) {
    DispMutexCounts* c = Counts(ctx);
    if (c == nullptr) return 1;
    uiKind = uiKind ? 1 : 0;
    MUINT32& n = c->auiCount[uiKind];
    if (n >= 2) {
        --n;
        return 1;
    }
    UpdateBits(ctx, DISP_HMC_REQUEST, RequestBit(uiKind), 0);
    if (n == 1) {
        n = 0;
    } else {
        LL_ReportError(ctx, "LL_ReleaseHmcMutex",
                       uiKind ? "DDC mutex already released" : "MISCIO mutex already released", 0, uiKind);
    }
    return 1;
}

MUINT32 LL_ResetHmc(DispContext* ctx) {
    MUINT32 b = 0, d = 0;
    LL_ReadReg32(ctx, kIrqB, &b);
    LL_ReadReg32(ctx, kIrqD, &d);
    LL_WriteReg32(ctx, kIrqB, 0);
    LL_WriteReg32(ctx, kIrqD, 0);
    LL_WriteReg32(ctx, kIrqC, 0xFFFFFFFFu);
    LL_WriteReg32(ctx, kIrqA, 0xFFFFFFFFu);
    UpdateBits(ctx, DISP_HMC_RESET, kResetHold, 0);
    bool bReady = false;
    for (MUINT32 i = 0; i < DISP_HMC_READY_READS && LL_NoError(ctx); ++i) {
        MUINT32 v = 0;
        LL_ReadReg32(ctx, DISP_HMC_READY, &v);
        if (v & (1u << 31)) {
            bReady = true;
            break;
        }
        LL_Delay(ctx, 1000);
    }
    if (bReady) {
        UpdateBits(ctx, DISP_HMC_RESET, kResetRun, 0);
        LL_Delay(ctx, 15000);
        UpdateBits(ctx, DISP_HMC_RESET, kResetDone, 0);
        UpdateBits(ctx, DISP_HMC_RESET, kResetRun, 0);
        LL_Delay(ctx, 15000);
        UpdateBits(ctx, DISP_HMC_RESET, 0, kResetHold);
    }
    // The interrupt configuration comes back whatever the controller did.
    LL_WriteReg32(ctx, kIrqB, b);
    LL_WriteReg32(ctx, kIrqD, d);
    return bReady ? 1 : 0;
}

void LL_SetHmcDdcOwnership(DispContext* ctx, MUINT32 uiOn) {
    const MUINT32 a = DISP_HMC_ARBITRATION;
    UpdateBits(ctx, DISP_HMC_REQUEST, uiOn ? a : 0u, uiOn ? 0u : a);
    if (uiOn == 0 && ZorRequestI2CAccess(ctx, DISP_HMC_DDC)) LL_ReleaseHmcMutex(ctx, DISP_HMC_DDC);
}

MUINT32 LL_HmcOwnsDdc(DispContext* ctx) {
    MUINT32 v = 0;
    LL_ReadReg32(ctx, DISP_HMC_REQUEST, &v);
    return (v & DISP_HMC_ARBITRATION) ? 1 : 0;
}

void LL_PulseHeadReset(DispContext* ctx, MUINT32 uiHead) {
    if (uiHead > 3) return;
    if (!ZorRequestI2CAccess(ctx, DISP_HMC_MISCIO)) return;
    MUINT32 l = 0, e = 0;
    if (HeadResetPin(ctx, uiHead, &l, &e, true)) {
        UpdateBits(ctx, kGpio, e, l);
        LL_Delay(ctx, 10000);
        UpdateBits(ctx, kGpio, l, 0);
        LL_Delay(ctx, 10000);
    }
    LL_ReleaseHmcMutex(ctx, DISP_HMC_MISCIO);
}

MUINT32 LL_IsHeadResetDriven(DispContext* ctx, MUINT32 uiHead) {
    if (uiHead > 3) return 0;
    if (!ZorRequestI2CAccess(ctx, DISP_HMC_MISCIO)) return 0;
    MUINT32 l = 0, e = 0, v = 0;
    const bool bPin = HeadResetPin(ctx, uiHead, &l, &e, true);
    if (bPin) LL_ReadReg32(ctx, kGpio, &v);
    LL_ReleaseHmcMutex(ctx, DISP_HMC_MISCIO);
    return (bPin && (v & e)) ? 1 : 0;
}

MUINT32 LL_GetHmcStatus(DispContext* ctx, MUINT32* puiValue, MUINT32* puiAdjusted) {
    MUINT32 pin = 0;
    const MUINT8* bios = LL_GetBiosData(ctx);
    if (!LL_FindGpioFunction(bios, 23, 0, &pin, nullptr, nullptr) || pin != 5) return 0;
    if (puiValue == nullptr && puiAdjusted == nullptr) return 1;
    MUINT32 v = 0;
    LL_ReadReg32(ctx, DISP_HMC_STATUS, &v);
    const MUINT32 low = v & 0xFFFF;
    const MUINT32 value = (low == 0 || low == 0x55AA || low == 0xFFFF) ? 0 : (v & 0xFF);
    if (puiValue) *puiValue = value;
    if (puiAdjusted) *puiAdjusted = value == 0 ? 0 : value - LL_BiosRead16(bios, 148);
    return 1;
}

MUINT32 LL_SetBoardLineEnable(DispContext* ctx, MUINT32 uiValue) {
    MUINT32 l, e;
    if (!BoardLine(ctx, &l, &e)) return 0;
    UpdateBits(ctx, kGpio, uiValue ? e : 0, l | (uiValue ? 0 : e));
    return 0;
}

MUINT32 LL_SetBoardLine(DispContext* ctx, MUINT32 uiValue) {
    MUINT32 l, e;
    if (!BoardLine(ctx, &l, &e)) return 0;
    UpdateBits(ctx, kGpio, e | (uiValue ? l : 0), uiValue ? 0 : l);
    return 1;
}

MUINT32 LL_ToggleBoardLine(DispContext* ctx) {
    MUINT32 l, e, v = 0;
    if (!BoardLine(ctx, &l, &e)) return 0;
    LL_ReadReg32(ctx, kGpio, &v);
    LL_WriteReg32(ctx, kGpio, v ^ l);
    return 1;
}
