/*
 * Turns a connector's choice of signal into calls to the encoder, TMDS or lane driver behind each
 * of its link records. Programming follows the chosen signal and the timing, while disabling goes
 * by the links that exist. The DVI path takes its totals from the viewport in the current CRTC
 * record, so that record has to describe the output before the links are programmed. The query
 * entries share one pattern: clear the context's status, do the work, and return whatever status
 * was left.
 */
#include "Linux/lib/Disp/DispLinks.h"

#include "Linux/lib/Disp/DispCrtcRecord.h"
#include "Linux/lib/Disp/DispDetect.h"
#include "Linux/lib/Disp/DispDp.h"
#include "Linux/lib/Disp/DispEncoder.h"
#include "Linux/lib/Disp/DispI2c.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTimingTables.h"
#include "Linux/lib/Disp/DispTimings.h"
#include "Linux/lib/Disp/DispTmds.h"
#include "Linux/lib/Disp/DispTopology.h"

namespace {

// DISP_NONE8 marks an unused link field. Turning it into a null pointer lets callers handle an
// absent link with one test.
DispLinkRecord* LinkAt(DispContext* ctx, MUINT8 ucIndex) {
    return ucIndex != DISP_NONE8 ? LL_GetLink(ctx, ucIndex) : nullptr;
}

bool OfKind(const DispLinkRecord* l, MUINT32 uiKind) { return l != nullptr && l->uiLinkKind == uiKind; }

// Format codes that keep a DVI connector on one link however fast its clock.
bool SingleLinkFormat(MINT32 v) { return (v >= 4 && v <= 9) || v == 22 || v == 26 || v == 27 || v == 28; }

void ProgramTvLink(DispContext* ctx, DispLinkRecord* link, const DispCrtcTiming* t, const DispConnector* k) {
    LLCHR_Program(ctx, link, t, k->uiSignalChosen, LL_GetTvParamKey(t->uiModeId, nullptr));
}

MUINT32 Finish(DispContext* ctx) { return LL_GetStatus(ctx); }
// Records the bad argument in the context as well as returning it, so a later status query sees
// the same error.
MUINT32 Refuse(DispContext* ctx) {
    LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
    return LL_GetStatus(ctx);
}

}  // namespace

void LL_DviProgramLink(DispContext* ctx, DispLinkRecord* link, MUINT32 uiOutput, const DispCrtcTiming* t,
                       MUINT32 bDualLink) {
    // The totals follow from the viewport the output shows.
    const DispCrtcRecord* rec = LL_FindCurrentRecord(ctx);
    const DispViewport* v = rec != nullptr ? LL_GetViewport(ctx, rec, uiOutput) : nullptr;
    // Both stay zero when there is no current record or no viewport for the output, and
    // LLSIL_SetMode then receives totals of 0.
    DispSyncPositions h{}, w{};
    if (v != nullptr) {
        LL_GetCrtcSyncPositions(ctx, DISP_DIR_HORIZONTAL, t, v->uiWidth, v->uiHeight, &h);
        LL_GetCrtcSyncPositions(ctx, DISP_DIR_VERTICAL, t, v->uiWidth, v->uiHeight, &w);
    }
    LLSIL_SetMode(ctx, link, t->uiPixelClock, t->uiRefreshMilli, h.uiTotal, w.uiTotal, bDualLink);
}

void LL_ProgramConnectorLinks(DispContext* ctx, MUINT32 uiSlot, const DispCrtcTiming* t, MUINT32, MUINT32 uiOutput) {
    const DispConnector* k = LL_GetConnector(ctx, uiSlot);
    if (k == nullptr || t == nullptr) return;
    DispLinkRecord* primary = LinkAt(ctx, k->ucLink);
    // The primary link serves signal 2. Signals 1 and 3 go to the analog link, and only if that is
    // an encoder; signal 2 without a primary link programs nothing.
    if (primary == nullptr || k->uiSignalChosen != 2) {
        DispLinkRecord* tv = LinkAt(ctx, k->ucAnalogLink);
        if (OfKind(tv, DISP_LINK_ENCODER) && (k->uiSignalChosen == 1 || k->uiSignalChosen == 3))
            ProgramTvLink(ctx, tv, t, k);
        return;
    }
    switch (primary->uiLinkKind) {
    case DISP_LINK_ENCODER: ProgramTvLink(ctx, primary, t, k); break;
    case DISP_LINK_TMDS: {
        // The format code is looked up when one of the 0x4F000 flags is set. Otherwise it is 0,
        // which neither forces one link nor asks for two, leaving the decision to the clock.
        const MINT32 v = (t->uiFlags & 0x4F000) ? LL_GetFormatCode(ctx, uiOutput) : 0;
        DispLinkRecord* second = LinkAt(ctx, k->ucSecondLink);
        const bool bFast = v == 18 || v == 30 || MINT32(t->uiPixelClock) < 0 || t->uiPixelClock > 165000;
        // Two links need a second record, a format that allows it, and either format 18 or 30 or a
        // clock above 165000. With format 0, 165000 stays on one link and 268500 takes two; with
        // format 22, 268500 stays on one.
        if (second != nullptr && !SingleLinkFormat(v) && bFast) {
            LL_DviProgramLink(ctx, second, uiOutput, t, 1);
            LL_DviProgramLink(ctx, primary, uiOutput, t, 1);
        } else {
            LL_DviProgramLink(ctx, primary, uiOutput, t, 0);
        }
        break;
    }
    case DISP_LINK_LANES: {
        // Starts at 0, so the lane driver gets key 0 if the lookup stores nothing.
        MUINT32 uiKey = 0;
        LL_GetSdiParamKey(t->uiModeId, &uiKey);
        LL_SdiProgram(ctx, primary, uiKey);
        break;
    }
    default: break;  // DisplayPort links are trained, not programmed
    }
}

void LL_DisableConnectorLinks(DispContext* ctx, MUINT32 uiSlot) {
    const DispConnector* k = LL_GetConnector(ctx, uiSlot);
    if (k == nullptr) return;
    // The chosen signal is not consulted here, so a link programmed before the signal was changed
    // is still switched off.
    if (DispLinkRecord* l = LinkAt(ctx, k->ucLink)) {
        switch (l->uiLinkKind) {
        case DISP_LINK_ENCODER: LLCHR_Disable(ctx, l); break;
        case DISP_LINK_TMDS: LLSIL_PowerDown(ctx, l); break;
        case DISP_LINK_DP: LL_DpSetPower(ctx, l, 0); break;
        default: LL_SdiDisable(ctx, l); break;
        }
    }
    DispLinkRecord* tv = LinkAt(ctx, k->ucAnalogLink);
    if (OfKind(tv, DISP_LINK_ENCODER)) LLCHR_Disable(ctx, tv);
    DispLinkRecord* second = LinkAt(ctx, k->ucSecondLink);
    if (OfKind(second, DISP_LINK_TMDS)) LLSIL_PowerDown(ctx, second);
}

void LL_TransmitterSyncSetup(DispContext* ctx, MUINT32 uiOutput, const DispCrtcTiming* mode) {
    // On this path the slot and the output are the same number.
    LL_ProgramConnectorLinks(ctx, uiOutput, mode, 0, uiOutput);
}

void LL_TransmitterEnable(DispContext* ctx, MUINT32 uiOutput) {
    const DispConnector* k = LL_GetConnector(ctx, uiOutput);
    // Tests the primary link alone: a connector that has just an analog link is not powered here.
    if (k != nullptr && LinkAt(ctx, k->ucLink) != nullptr) LL_SetOutputLinkPower(ctx, uiOutput, 1);
}

void LLCHR_HI(DispContext* ctx, DispLinkRecord* link, MUINT32 uiOutput) {
    if (LLCHR_HasInterrupt(ctx, link)) {
        const MUINT32 uiBus = link->uiBus;
        MUINT8 v = 0;
        LL_I2cRead(ctx, uiBus, 0x20, &v, 1);
        LL_ReportError(ctx, "LLCHR_HI", (v & 0x20) ? "Assert" : "De assert", uiOutput, 0);
        v = 0;
        LL_I2cRead(ctx, uiBus, 0x49, &v, 1);
        // Sets the top two bits and keeps the other six as read.
        v |= 0xC0;
        LL_I2cWrite(ctx, uiBus, 0x49, &v, 1);
        v = 0;
        LL_I2cRead(ctx, uiBus, 0x1E, &v, 1);
        // Bit 6 of register 0x1E is pulsed. Both writes derive from the same read, so the other
        // bits stay put: 0x05 goes out as 0x45 and then 0x05.
        MUINT8 w = MUINT8(v | 0x40);
        LL_I2cWrite(ctx, uiBus, 0x1E, &w, 1);
        w = MUINT8(v & ~0x40);
        LL_I2cWrite(ctx, uiBus, 0x1E, &w, 1);
    }
    // Outside the test on purpose of order: the output is marked pending even when the encoder
    // reports no interrupt.
    LL_SetHotPlugPending(ctx, uiOutput, 1);
}

MUINT32 LL_GetConnectorLinkMask(DispContext* ctx, MUINT32 uiOutput, MUINT32* puiMask) {
    LL_ClearStatus(ctx);
    const DispConnector* k = LL_GetConnector(ctx, uiOutput);
    if (k == nullptr || puiMask == nullptr) return Refuse(ctx);
    MUINT32 m = 0;
    // A disabled connector answers mask 0 with a good status, the same as an enabled one without
    // links. An enabled one with a DAC and a primary link answers 3.
    if (k->uiEnabled) {
        if (k->ucDac != DISP_NONE8 || k->ucAnalogLink != DISP_NONE8) m |= 1;
        if (k->ucLink != DISP_NONE8) m |= 2;
    }
    *puiMask = m;
    return Finish(ctx);
}

MUINT32 LL_GetOutputMonitorWord(DispContext* ctx, MUINT32 uiOutput, MUINT32* puiValue) {
    LL_ClearStatus(ctx);
    const DispMonitorState* m = LL_GetMonitorState(ctx, uiOutput);
    if (m == nullptr || puiValue == nullptr) return Refuse(ctx);
    *puiValue = m->uiPresent;
    return Finish(ctx);
}

MUINT32 LL_SetConnectorSetting(DispContext* ctx, MUINT32 uiOutput, MUINT32 uiValue) {
    LL_ClearStatus(ctx);
    DispConnector* k = LL_GetConnector(ctx, uiOutput);
    if (k == nullptr) return Refuse(ctx);
    // The value lands in ucHead, which keeps its low 8 bits.
    k->ucHead = MUINT8(uiValue);
    return Finish(ctx);
}

MUINT32 LL_GetOutputMode(DispContext* ctx, MUINT32 uiOutput, MUINT32 auiMode[6]) {
    LL_ClearStatus(ctx);
    if (auiMode == nullptr || uiOutput > 3) return Refuse(ctx);
    // Read once, so that routing and timing are taken from the same CRTC record.
    const MUINT32 uiId = ctx->poShared->uiCurrentCrtcId;
    MUINT32 uiValid = 0;
    // Fills width, height and format first. If this or the timing query fails, the entries not yet
    // reached keep the caller's contents, so the returned status has to be checked before the
    // array is used.
    if (LL_GetOutputRouting(ctx, uiId, uiOutput, &auiMode[0], &auiMode[1], &auiMode[5], &uiValid) != 0)
        return Finish(ctx);
    DispModeTiming t{};
    if (LL_GetCrtcTiming(ctx, uiId, uiOutput, &t) != 0) return Finish(ctx);
    auiMode[2] = t.uiRefresh;
    auiMode[3] = 1;
    auiMode[4] = (t.uiFlags & DISP_FLAG_INTERLACED) ? 2 : 1;
    return Finish(ctx);
}
