// Hot-plug events of an output: the DisplayPort transmitter's interrupt
// handler, which services every pending cause (sink attached or removed,
// AUX completion, AUX and training errors, hot-plug toggles with a link check
// and retraining, training completion) until none is left, and the
// notification that the display engine sends for a head.
#include "Linux/lib/Disp/DispDp.h"

#include "Linux/lib/Disp/DispCrtcRecord.h"
#include "Linux/lib/Disp/DispDetect.h"
#include "Linux/lib/Disp/DispLinks.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTmds.h"
#include "Linux/lib/Disp/DispTopology.h"

namespace {

constexpr MUINT32 kMaxPasses = 11;
constexpr MUINT8 M = DISP_DP_MAIN;

void Report(DispContext* ctx, const char* pszWhat, MUINT32 uiValue) {
    LL_ReportError(ctx, "LLDP_HI", pszWhat, uiValue, 0);
}

// The second status register: pending causes are written back to clear them.
void ClearSecondStatus(DispContext* ctx, DispLinkRecord* link, MUINT32 uiOutput) {
    const MUINT32 v = LL_DpRead(ctx, link, M, DISP_DP_IRQ2);
    if (v & 3) {
        LL_DpWrite(ctx, link, M, DISP_DP_IRQ2, v);
        Report(ctx, "HPD2", uiOutput);
    }
}

// One pass over the causes in S, ending with the training that a finished
// DPCD read, a new sink or a toggle with a broken link asks for.
void ServiceCauses(DispContext* ctx, DispLinkRecord* link, MUINT32 uiOutput, MUINT32 S, MUINT32 uiMask) {
    bool bRetrain = false;
    MUINT32 bWait = 1;
    if (S & DISP_DP_IRQ_DEASSERT) {
        LL_DpWrite(ctx, link, M, DISP_DP_IRQ, DISP_DP_IRQ_DEASSERT);
        LL_DpModify(ctx, link, DISP_DP_SECOND, DISP_DP_HPD_CONTROL, 0x88, 0);
        Report(ctx, "DeAssert", uiOutput);
        LL_SetHotPlugPending(ctx, uiOutput, 1);
    }
    if (S & DISP_DP_IRQ_ASSERT) {
        const MUINT32 t = LL_GetDpSinkType(ctx, link);
        Report(ctx, "Assert", t);
        if (t == 3) {
            LL_DpModify(ctx, link, M, DISP_DP_POWER, 0x30, 0);
            LL_DpResetLinkLogic(ctx, link);
            LL_DpConfigureLink(ctx, link);
            if (uiMask & DISP_DP_IRQ_DPCD_READ) {
                LLDP_WaitDPCDReadFinished(ctx, link);
                bRetrain = true;
            }
        } else {
            LL_DpResetLinkLogic(ctx, link);
        }
        link->uiMaxClock = LL_DpGetMaxPixelClock(ctx, link);
        LL_SetHotPlugPending(ctx, uiOutput, 1);
    }
    if (S & DISP_DP_IRQ_AUX_DONE) {
        LL_DpWrite(ctx, link, M, DISP_DP_IRQ, DISP_DP_IRQ_AUX_DONE);
        Report(ctx, "AuxCmdFinished", uiOutput);
    }
    if (S & DISP_DP_IRQ_ERROR) {
        LL_DpWrite(ctx, link, M, DISP_DP_IRQ, DISP_DP_IRQ_ERROR);
        Report(ctx, "Training/Aux Error", uiOutput);
        const MUINT32 e = LL_DpRead(ctx, link, M, DISP_DP_AUX_ERROR);
        Report(ctx, "Training/Aux Error AUX Status:", e);
        if ((e & 3) == 2) {
            Report(ctx, "Training/Aux Error - I2C to DPCD error assume not critical do nothing", uiOutput);
        } else {
            // Power the transmitter down around a reset of its link logic.
            LL_DpModify(ctx, link, M, DISP_DP_POWER, 0, 0x30);
            LL_DpWrite(ctx, link, M, DISP_DP_RESET, 0x80);
            LL_DpWrite(ctx, link, M, DISP_DP_RESET, 0x00);
            LL_DpModify(ctx, link, M, DISP_DP_POWER, 0x30, 0);
        }
    }
    if (S & DISP_DP_IRQ_TOGGLE) {
        LL_DpWrite(ctx, link, M, DISP_DP_IRQ, DISP_DP_IRQ_TOGGLE);
        Report(ctx, "HPD Toggle", uiOutput);
        if (!LL_DpLinkStatusOk(ctx, link)) {
            bWait = 0;
            const DispConnector* k = LL_GetConnector(ctx, uiOutput);
            if (k != nullptr && k->uiOn == 1 && k->uiOff == 0) bRetrain = true;
        }
    }
    if (S & DISP_DP_IRQ_TRAINED) LL_DpWrite(ctx, link, M, DISP_DP_IRQ, DISP_DP_IRQ_TRAINED);
    if (S & DISP_DP_IRQ_DPCD_READ) {
        LL_DpWrite(ctx, link, M, DISP_DP_IRQ, DISP_DP_IRQ_DPCD_READ);
        LL_SetHotPlugPending(ctx, uiOutput, 1);
        bRetrain = true;
    }
    if (!bRetrain) return;
    if (LL_GetDpSinkType(ctx, link) == 3) {
        LLDP_PerformLinkTraining(ctx, link, bWait);
        Report(ctx, "LinkTraining", uiOutput);
    }
    LL_DpPulseLinkStart(ctx, link);
}

}  // namespace

void LLDP_HI(DispContext* ctx, DispLinkRecord* link, MUINT32 uiOutput) {
    if (link == nullptr) return;
    const MUINT32 uiMask = LL_DpRead(ctx, link, M, DISP_DP_IRQ_MASK);
    LL_DpWrite(ctx, link, M, DISP_DP_IRQ, uiMask);
    MUINT32 S = LL_DpRead(ctx, link, M, DISP_DP_IRQ);
    ClearSecondStatus(ctx, link, uiOutput);
    MUINT32 uiPasses = 0;
    while (S != 0 && uiPasses < kMaxPasses) {
        ServiceCauses(ctx, link, uiOutput, S, uiMask);
        ++uiPasses;
        ClearSecondStatus(ctx, link, uiOutput);
        LL_DpWrite(ctx, link, M, DISP_DP_IRQ, uiMask);
        S = LL_DpRead(ctx, link, M, DISP_DP_IRQ);
        if (uiPasses >= 9) LL_DpWrite(ctx, link, M, DISP_DP_IRQ, S);
    }
    if (uiPasses == kMaxPasses) Report(ctx, "Max Loop count reach error", S);
}

void NotifyHPDEvent(DispContext* ctx, const MUINT32* puiInput, MUINT32 uiInputSize) {
    // Only outputs 0-3 have connectors.
    if (puiInput == nullptr || uiInputSize != sizeof(MUINT32) || *puiInput > 3) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return;
    }
    const MUINT32 uiOutput = *puiInput;
    const DispConnector* k = LL_GetConnector(ctx, uiOutput);
    DispLinkRecord* link = (k != nullptr && k->ucLink != DISP_NONE8) ? LL_GetLink(ctx, k->ucLink) : nullptr;
    if (link == nullptr) return;
    if (link->uiLinkKind == DISP_LINK_DP && LL_FindCurrentSlotTiming(ctx, uiOutput) != nullptr)
        LLDP_HI(ctx, link, uiOutput);
    MUINT32 uiProperty12 = 0;
    LL_GetProperty(ctx, 12, &uiProperty12);
    if (uiProperty12 == 0) return;
    LL_ReportError(ctx, "NotifyHPDEvent", "HPD Out:", uiOutput, 0);
    if (link->uiLinkKind == DISP_LINK_ENCODER)
        LLCHR_HI(ctx, link, uiOutput);
    else if (link->uiLinkKind == DISP_LINK_TMDS)
        LLSIL_HI(ctx, link, uiOutput);
}
