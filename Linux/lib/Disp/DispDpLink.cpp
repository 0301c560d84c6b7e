// DisplayPort link training and the transmitter's set-up: the register
// sequences of its bring-up, the choice of link rate, the training attempts,
// the re-initialisation of a link (with a sink woken from D3), the power and
// the I2C bridge that lets DDC transfers reach the sink's EDID.
#include "Linux/lib/Disp/DispDp.h"

#include "Linux/lib/Disp/DispCrtcProgram.h"
#include "Linux/lib/Disp/DispCrtcRecord.h"
#include "Linux/lib/Disp/DispGpio.h"
#include "Linux/lib/Disp/DispHmc.h"
#include "Linux/lib/Disp/DispI2cBus.h"
#include "Linux/lib/Disp/DispRegAccess.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTmds.h"
#include "Linux/lib/Disp/DispTopology.h"

namespace {

// One step of a register sequence: a plain write, or bits set or cleared by
// a read-modify-write.
enum StepOp : MUINT8 { kWrite, kSet, kClear };
// ucValue is the whole register value for kWrite; for kSet and kClear it is the mask of the bits
// to change, the others staying as they were.
struct DpStep {
    MUINT8 ucPage, ucOp, ucRegister, ucValue;
};
constexpr MUINT8 M = DISP_DP_MAIN, T = DISP_DP_THIRD;

constexpr DpStep kInitTransmitter[] = {
    {M, kWrite, 0x00, 0x22}, {M, kWrite, 0x74, 0x00}, {M, kWrite, 0x77, 0xA3}, {M, kWrite, 0x78, 0x30},
    {M, kWrite, 0x72, 0xA9}, {M, kWrite, 0x27, 0x30}, {M, kWrite, 0x30, 0x32}, {M, kWrite, 0x71, 0x20},
    {M, kWrite, 0x2F, 0x82}, {M, kWrite, 0x86, 0xF0}, {M, kWrite, 0x8B, 0x07}, {M, kWrite, 0x02, 0xB6},
};
constexpr DpStep kVideoPath[] = {
    {M, kWrite, 0x24, 0x01},
    {M, kWrite, 0x20, 0x21},
    {M, kWrite, 0x76, 0xFF},
    {M, kWrite, 0x78, 0x33},
};
// Runs after kVideoPath and replaces the values it left in 0x20 and 0x24; run first, it would be
// overwritten.
constexpr DpStep kVideoPath10Bit[] = {{M, kWrite, 0x20, 0x41}, {M, kWrite, 0x24, 0x0D}};
// Registers 0x75 and 0x87 are written twice with different values (0xF8 then 0x00, 0x70 then
// 0x74), so the steps can be neither merged nor sorted by register.
constexpr DpStep kConfigureLink[] = {
    {M, kWrite, 0x2C, 0x00}, {M, kWrite, 0x2D, 0x00}, {M, kWrite, 0x2E, 0x0C}, {M, kWrite, 0x76, 0xFF},
    {M, kWrite, 0x78, 0x33}, {M, kWrite, 0x75, 0xF8}, {M, kWrite, 0x75, 0x00}, {M, kWrite, 0x87, 0x70},
    {M, kWrite, 0x5F, 0x0C}, {M, kWrite, 0x71, 0x20}, {M, kWrite, 0x5E, 0x04}, {M, kWrite, 0x87, 0x74},
    {M, kClear, 0x00, 0x08}, {T, kWrite, 0x00, 0x18}, {T, kWrite, 0x03, 0x06}, {T, kWrite, 0x24, 0x10},
    {T, kWrite, 0x25, 0x04}, {T, kWrite, 0x26, 0x04},
};
constexpr DpStep kResetLinkLogic[] = {
    {T, kWrite, 0x24, 0x10}, {T, kWrite, 0x25, 0x04}, {T, kWrite, 0x26, 0x04}, {M, kWrite, 0x76, 0xFF},
    {M, kWrite, 0x78, 0x33}, {M, kSet, 0x00, 0x08},   {M, kClear, 0x00, 0x08},
};
// kConfigureLink and kResetLinkLogic leave 0x04 in this register, so the pulse takes it to 0x05
// and back to 0x04.
constexpr DpStep kPulseLinkStart[] = {{T, kSet, 0x26, 0x01}, {T, kClear, 0x26, 0x01}};
constexpr DpStep kPowerPrefix[] = {{M, kWrite, 0x74, 0x20}, {M, kWrite, 0x74, 0xA0}};
// The reset pulse of the link logic after an error.
constexpr DpStep kResetPulse[] = {{M, kWrite, DISP_DP_RESET, 0x80}, {M, kWrite, DISP_DP_RESET, 0x00}};

template <MUINT32 N>
void Run(DispContext* ctx, DispLinkRecord* link, const DpStep (&steps)[N]) {
    for (const DpStep& s : steps) {
        switch (s.ucOp) {
        case kWrite: LL_DpWrite(ctx, link, s.ucPage, s.ucRegister, s.ucValue); break;
        case kSet: LL_DpModify(ctx, link, s.ucPage, s.ucRegister, 0, s.ucValue); break;
        default: LL_DpModify(ctx, link, s.ucPage, s.ucRegister, s.ucValue, 0); break;
        }
    }
}

void Report(DispContext* ctx, const char* pszRoutine, const char* pszWhat, MUINT32 a, MUINT32 b = 0) {
    LL_ReportError(ctx, pszRoutine, pszWhat, a, b);
}

// Pixel clock of the timing the link carries in the current configuration.
MUINT32 CarriedPixelClock(DispContext* ctx, const DispLinkRecord* link) {
    // ucDigitalConnector counts from 1 and 0 means no connector; without this test the subtraction
    // below would wrap to 0xFFFFFFFF.
    if (link->ucDigitalConnector == 0) return 0;
    const DispCrtcTiming* t = LL_FindCurrentSlotTiming(ctx, link->ucDigitalConnector - 1u);
    return t != nullptr ? t->uiPixelClock : 0;
}

DispLinkRecord* LinkOfBus(DispContext* ctx, MUINT32 uiBus) {
    for (MUINT32 i = 0; i < LL_GetTableCount(ctx, DISP_KIND_LINK); ++i) {
        DispLinkRecord* l = LL_GetLink(ctx, i);
        if (l != nullptr && l->uiBus == uiBus) return l;
    }
    return nullptr;
}

// The reset pin of an output's DisplayPort lines (bank A), with function 8's
// line driven high first when the pin is function 28 + output.
bool LinkPin(DispContext* ctx, MUINT32 uiOutput, MUINT32* puiLevel, MUINT32* puiEnable) {
    // Outputs 0 to 3 use functions 28 to 31, or 32 to 35 as the fallback; output 4 would give 28 +
    // 4 = 32, the fallback of output 0.
    if (uiOutput > 3) return false;
    const MUINT8* bios = LL_GetBiosData(ctx);
    if (LL_FindGpioFunction(bios, 28 + uiOutput, 0, nullptr, puiEnable, puiLevel)) {
        MUINT32 e8 = 0, l8 = 0;
        if (LL_FindGpioFunction(bios, 8, 0, nullptr, &e8, &l8)) LL_ModifyReg32(ctx, DISP_GPIO_BANK_A, 0, e8 | l8);
        return true;
    }
    return LL_FindGpioFunction(bios, 32 + uiOutput, 0, nullptr, puiEnable, puiLevel) != 0;
}

// One training attempt; budget is the status reads left for all attempts.
MUINT32 Attempt(DispContext* ctx, DispLinkRecord* link, MUINT32 uiRate, MUINT32 uiLanes, MUINT32* puiBudget) {
    bool bFinished = false;
    while (*puiBudget > 0 && !bFinished) {
        // The budget is shared through the pointer, so a second attempt polls with what the first
        // one left and the whole training stays within DISP_DP_POLLS status reads.
        --*puiBudget;
        bFinished = (LL_DpRead(ctx, link, M, DISP_DP_IRQ) & DISP_DP_IRQ_TRAINED) != 0;
    }
    if (!bFinished) {
        Report(ctx, "LLDP_PerformLinkTraining", "Link training Timeout", 9, 9);
        return 0;
    }
    // The index selects what DISP_DP_RESULT shows, so it must be written before the read.
    LL_DpWrite(ctx, link, M, DISP_DP_RESULT_INDEX, 0x04);
    const MUINT32 uiResult = LL_DpRead(ctx, link, M, DISP_DP_RESULT);
    // Bits 4 to 6 must be exactly 100: 0x4F passes, while 0x50 or 0x60 counts as a failure.
    const MUINT32 bOk = (uiResult & 0x70) == 0x40 ? 1 : 0;
    if (!bOk) Report(ctx, "LLDP_PerformLinkTraining", "Link training failed", uiRate, uiLanes);
    LL_DpWrite(ctx, link, M, DISP_DP_IRQ, DISP_DP_IRQ_TRAINED);
    return bOk;
}

}  // namespace

// Trains up to twice at one rate and lane count. With bWait the result is 1 when an attempt
// succeeded; without it, 1 says just that training was started, and the outcome has to be read
// elsewhere.
MUINT32 LLDP_PerformLinkTraining(DispContext* ctx, DispLinkRecord* link, MUINT32 bWait) {
    LL_DpWrite(ctx, link, M, 0xAC, 0xE4);
    LL_DpModify(ctx, link, M, 0xAA, 0x0F, 0);
    LL_DpRead(ctx, link, M, DISP_DP_CAP_SPREAD);
    LL_DpWrite(ctx, link, M, 0x5C, LL_GetDpDownstreamKind(ctx, link) == 3 ? 0x00 : 0x10);
    const MUINT32 uiLanes = LL_DpRead(ctx, link, M, DISP_DP_CAP_LANES);
    // The low five bits are the lane count, so 0x84 means four lanes; the upper bits are kept,
    // since the whole byte is written to DISP_DP_LANE_COUNT below.
    if ((uiLanes & 31) == 0) {
        Report(ctx, "LLDP_PerformLinkTraining", "Lane Count = 0 Error", 0);
        link->uiLinkState = DISP_DP_STATE_AWAITED;
        return 0;
    }
    MUINT32 uiRate = LL_DpRead(ctx, link, M, DISP_DP_LINK_RATE);
    const MUINT32 uiClock = CarriedPixelClock(ctx, link);
    if (uiClock != 0 || uiRate == 0) {
        // The higher rate only when the sink has it and the lower rate
        // cannot carry the pixel clock on these lanes.
        const bool bHigh = LL_DpRead(ctx, link, M, DISP_DP_CAP_RATE) == DISP_DP_RATE_270 &&
                           LL_DpClockLimit(DISP_DP_RATE_162, uiLanes & 31) < uiClock;
        uiRate = bHigh ? DISP_DP_RATE_270 : DISP_DP_RATE_162;
    }
    MUINT32 uiBudget = DISP_DP_POLLS, bOk = 0;
    for (MUINT32 uiAttempt = 0; uiAttempt < 2 && !bOk; ++uiAttempt) {
        LL_DpWrite(ctx, link, M, DISP_DP_LINK_RATE, uiRate);
        LL_DpWrite(ctx, link, M, DISP_DP_LANE_COUNT, uiLanes);
        LL_DpWrite(ctx, link, M, DISP_DP_PATTERN, 0x00);
        // A completion flag left from earlier training is written back first, or the poll could
        // take it for the new result.
        LL_DpWrite(ctx, link, M, DISP_DP_IRQ, DISP_DP_IRQ_TRAINED);
        // Bit 0 is cleared and then set, so the start bit goes from 0 to 1 even if an earlier
        // attempt left it set.
        LL_DpModify(ctx, link, M, DISP_DP_TRAINING, 0x01, 0);
        LL_DpModify(ctx, link, M, DISP_DP_TRAINING, 0, 0x01);
        if (!bWait) {
            link->uiLinkState = DISP_DP_STATE_AWAITED;
            return 1;
        }
        bOk = Attempt(ctx, link, uiRate, uiLanes & 31, &uiBudget);
    }
    // The state leaves DISP_DP_STATE_CONFIGURED whether or not training succeeded, so
    // LL_DpBridgeOpen no longer waits for DPCD reads to finish.
    link->uiLinkState = DISP_DP_STATE_AWAITED;
    return bOk;
}

// Powers the link down, sets it up and restarts it. For sink type 3 the result is the link status
// after training; for other types there is no training and a non-null link gives 1 without a
// status test.
MUINT32 LLDP_Reinitialize(DispContext* ctx, DispLinkRecord* link, MUINT32 uiOutput) {
    if (link == nullptr) return 0;
    const MUINT32 uiSink = LL_GetDpSinkType(ctx, link);
    // DDC is taken from the HMC for the whole sequence and given back just if it was taken here; a
    // return added in between would have to give it back too.
    const bool bTook = LL_HmcOwnsDdc(ctx) != 0;
    if (bTook) LL_SetHmcDdcOwnership(ctx, 0);
    LL_DpSetPower(ctx, link, 0);
    MUINT32 bOk = 1;
    if (uiSink == 3) {
        // The DisplayPort power state 2 (D3) must be left before the link can train.
        MUINT8 uiPower = 0;
        if (LL_DpcdReadByte(ctx, link, 0x600, &uiPower) && uiPower == 2) {
            const MUINT8 uiWake = 1;
            LL_DpcdWriteByte(ctx, link, 0x600, &uiWake);
            LL_DpcdReadByte(ctx, link, 0x600, &uiPower);
            Report(ctx, "LLDP_Reinitialize", "Monitor was in D3 state", uiOutput);
        }
        LL_DpInitTransmitter(ctx, link);
        LL_DpSetVideoPath(ctx, link, uiOutput, 3);
        LL_DpResetLinkLogic(ctx, link);
        bOk = 0;
        // Up to three passes, each with as many as two training attempts, so six starts at most.
        // The link is configured anew in each pass.
        for (MUINT32 uiPass = 0; uiPass < 3 && !bOk; ++uiPass) {
            LL_DpConfigureLink(ctx, link);
            LLDP_WaitDPCDReadFinished(ctx, link);
            LL_DpPulseLinkStart(ctx, link);
            LLDP_PerformLinkTraining(ctx, link, 1);
            // The link status decides, not the return value of the training, which is ignored
            // here.
            bOk = LL_DpLinkStatusOk(ctx, link);
        }
    } else {
        LL_DpInitTransmitter(ctx, link);
        LL_DpSetVideoPath(ctx, link, uiOutput, uiSink);
        LL_DpResetLinkLogic(ctx, link);
        LL_DpPulseLinkStart(ctx, link);
    }
    if (bTook) LL_SetHmcDdcOwnership(ctx, 1);
    return bOk;
}

void LL_DpInitTransmitter(DispContext* ctx, DispLinkRecord* link) { Run(ctx, link, kInitTransmitter); }

void LL_DpSetVideoPath(DispContext* ctx, DispLinkRecord* link, MUINT32 uiOutput, MUINT32 uiSinkType) {
    LL_DpWrite(ctx, link, M, DISP_DP_POWER, uiSinkType == 3 ? 0x0C : 0x00);
    Run(ctx, link, kVideoPath);
    const DispConnector* k = LL_GetConnector(ctx, uiOutput);
    if (k != nullptr && k->uiBitsPerComponent == 10) Run(ctx, link, kVideoPath10Bit);
}

void LL_DpConfigureLink(DispContext* ctx, DispLinkRecord* link) {
    Run(ctx, link, kConfigureLink);
    // Set after the sequence has run; LL_DpBridgeOpen takes this state as the sign to wait for the
    // DPCD read before it opens the bridge.
    link->uiLinkState = DISP_DP_STATE_CONFIGURED;
}

void LL_DpResetLinkLogic(DispContext* ctx, DispLinkRecord* link) { Run(ctx, link, kResetLinkLogic); }
void LL_DpPulseLinkStart(DispContext* ctx, DispLinkRecord* link) { Run(ctx, link, kPulseLinkStart); }

void LL_DpSetPower(DispContext* ctx, DispLinkRecord* link, MUINT32 bOn) {
    Run(ctx, link, kPowerPrefix);
    LL_DpWrite(ctx, link, M, DISP_DP_POWER, bOn ? 0x30 : 0x10);
    LL_Delay(ctx, 1000);
}

// uiDdcTaken is set when the HMC had DDC and is not cleared otherwise, so opening twice still lets
// LLDP_DisableI2cBridge give DDC back.
void LL_DpEnableI2cBridge(DispContext* ctx, DispLinkRecord* link) {
    if (LL_HmcOwnsDdc(ctx)) {
        link->uiDdcTaken = 1;
        LL_SetHmcDdcOwnership(ctx, 0);
    }
    // The bit works inverted: clearing 0x02 opens the bridge, setting it closes the bridge.
    LL_DpModify(ctx, link, M, DISP_DP_SYSTEM, 0x02, 0);
}

// Closes the bridge first, then handles a pending error, and gives DDC back last, when the bridge
// no longer uses the lines.
void LLDP_DisableI2cBridge(DispContext* ctx, DispLinkRecord* link) {
    LL_DpModify(ctx, link, M, DISP_DP_SYSTEM, 0, 0x02);
    if (LL_DpRead(ctx, link, M, DISP_DP_IRQ) & DISP_DP_IRQ_ERROR) {
        if (LL_DpRead(ctx, link, M, DISP_DP_PLL) & 1) {
            const DispI2cBus* b = LL_GetBus(ctx, link->uiBus);
            Report(ctx, "LLDP_DisableI2cBridge", "Transmitter PLL lock lost", b != nullptr ? b->uiAddress : 0);
            Run(ctx, link, kResetPulse);
        }
        LL_DpWrite(ctx, link, M, DISP_DP_IRQ, DISP_DP_IRQ_ERROR);
    }
    if (link->uiDdcTaken) {
        link->uiDdcTaken = 0;
        LL_SetHmcDdcOwnership(ctx, 1);
    }
}

MUINT32 LL_DpBridgeOpen(DispContext* ctx, MUINT32 uiBus) {
    DispLinkRecord* link = LinkOfBus(ctx, uiBus);
    if (link == nullptr) return 3;
    if (link->uiLinkState == DISP_DP_STATE_CONFIGURED) LLDP_WaitDPCDReadFinished(ctx, link);
    LL_DpEnableI2cBridge(ctx, link);
    return 0;
}

MUINT32 LL_DpBridgeClose(DispContext* ctx, MUINT32 uiBus) {
    DispLinkRecord* link = LinkOfBus(ctx, uiBus);
    if (link == nullptr) return 3;
    LLDP_DisableI2cBridge(ctx, link);
    return 0;
}

// Null when the output has no connector record, no link, or a link of another kind such as TMDS,
// so callers need no kind test of their own.
DispLinkRecord* LL_GetOutputDpLink(DispContext* ctx, MUINT32 uiOutput) {
    const DispConnector* k = LL_GetConnector(ctx, uiOutput);
    DispLinkRecord* l = (k != nullptr && k->ucLink != DISP_NONE8) ? LL_GetLink(ctx, k->ucLink) : nullptr;
    return (l != nullptr && l->uiLinkKind == DISP_LINK_DP) ? l : nullptr;
}

void LL_DpRetrainOutput(DispContext* ctx, MUINT32 uiOutput) {
    DispLinkRecord* link = LL_GetOutputDpLink(ctx, uiOutput);
    for (MUINT32 i = 0; link != nullptr && i < 3; ++i) {
        if (i != 0) LL_Delay(ctx, 100000);
        if (LLDP_Reinitialize(ctx, link, uiOutput)) return;
    }
}

void LL_SetOutputLinkPower(DispContext* ctx, MUINT32 uiOutput, MUINT32 bOn) {
    const DispConnector* k = LL_GetConnector(ctx, uiOutput);
    DispLinkRecord* l = (k != nullptr && k->ucLink != DISP_NONE8) ? LL_GetLink(ctx, k->ucLink) : nullptr;
    if (l == nullptr) {
        // A digital output without an external link is its on-chip transmitter.
        LL_SetOutputPowerState(ctx, uiOutput, bOn);
        return;
    }
    if (l->uiLinkKind == DISP_LINK_DP) {
        // Switching on runs the whole re-initialisation, because LL_DpSetPower alone neither sets
        // up the video path nor trains the link.
        if (bOn)
            LLDP_Reinitialize(ctx, l, uiOutput);
        else
            LL_DpSetPower(ctx, l, 0);
    } else if (l->uiLinkKind == DISP_LINK_TMDS) {
        LLSIL_SetPower(ctx, l, bOn);
    }
}

MUINT32 LL_GetSinkType(DispContext* ctx, MUINT32 uiOutput) {
    DispLinkRecord* l = LL_GetOutputDpLink(ctx, uiOutput);
    if (l == nullptr) return 0;
    // Type 0 becomes 0xFFFFFFFF and 1, 2, 3 become 3, 4, 5; the result 0 is left for an output
    // without a DisplayPort link or a type above 3.
    static constexpr MUINT32 kTypes[4] = {0xFFFFFFFFu, 3, 4, 5};
    const MUINT32 t = LL_GetDpSinkType(ctx, l);
    return t < 4 ? kTypes[t] : 0;
}

MUINT32 LL_GetSinkValue(DispContext* ctx, MUINT32 uiOutput) {
    DispLinkRecord* l = LL_GetOutputDpLink(ctx, uiOutput);
    const MUINT32 v = l != nullptr ? LL_GetDpDownstreamKind(ctx, l) : 0;
    return v <= 4 ? v : 0;
}

void LL_ResetLinkI2c(DispContext* ctx, MUINT32 uiOutput) {
    if (uiOutput > 3 || !ZorRequestI2CAccess(ctx, DISP_HMC_MISCIO)) return;
    MUINT32 l = 0, e = 0;
    if (LinkPin(ctx, uiOutput, &l, &e)) {
        // The pulse first drops the enable bits with the level bits set, then puts the enable bits
        // back; the mutex is held through both delays, so it is not released with the pulse half
        // done.
        LL_ModifyReg32(ctx, DISP_GPIO_BANK_A, e, l);
        LL_Delay(ctx, 10000);
        LL_ModifyReg32(ctx, DISP_GPIO_BANK_A, 0, e);
        LL_Delay(ctx, 10000);
    }
    LL_ReleaseHmcMutex(ctx, DISP_HMC_MISCIO);
}

// A result of 0 can also mean a bad output number, a mutex not obtained or no pin; and LinkPin may
// drive function 8's line even for this test.
MUINT32 LL_TestLinkLines(DispContext* ctx, MUINT32 uiOutput) {
    if (uiOutput > 3 || !ZorRequestI2CAccess(ctx, DISP_HMC_MISCIO)) return 0;
    MUINT32 l = 0, e = 0, v = 0;
    const bool bPin = LinkPin(ctx, uiOutput, &l, &e);
    if (bPin) LL_ReadReg32(ctx, DISP_GPIO_BANK_A, &v);
    LL_ReleaseHmcMutex(ctx, DISP_HMC_MISCIO);
    return (bPin && (v & l)) ? 1 : 0;
}

void LL_StartLinkI2c(DispContext* ctx, MUINT32 uiOutput) {
    if (DispLinkRecord* l = LL_GetOutputDpLink(ctx, uiOutput)) LL_DpEnableI2cBridge(ctx, l);
}
