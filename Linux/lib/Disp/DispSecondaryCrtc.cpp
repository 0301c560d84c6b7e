// The secondary family's display controller: output controllers, DACs,
// head timing and scan-out registers, VGA state and the default colour ramp.
#include <initializer_list>

#include "Linux/lib/Disp/DispBios.h"
#include "Linux/lib/Disp/DispCrtcProgram.h"
#include "Linux/lib/Disp/DispCrtcRecord.h"
#include "Linux/lib/Disp/DispFamilyOps.h"
#include "Linux/lib/Disp/DispGamma.h"
#include "Linux/lib/Disp/DispHelpers.h"
#include "Linux/lib/Disp/DispLinks.h"
#include "Linux/lib/Disp/DispRegAccess.h"
#include "Linux/lib/Disp/DispScratch.h"
#include "Linux/lib/Disp/DispSecondary.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTimings.h"
#include "Linux/lib/Disp/DispTopology.h"

namespace {

// Both tables are indexed by controller number, 0 for A and 1 for B. The per-head registers
// further down follow the same numbering, with head 1's copy 0x200 above head 0's.
constexpr MUINT32 kController[2] = {DISP_SEC_CONTROLLER_A, DISP_SEC_CONTROLLER_B};
// These are also the first timing register that LL_SecondaryProgramHeadTiming writes whole for
// each head, which clears bits 16-17. The hold pulsed by LL_SecondaryRouteReset therefore has to
// come after the timing has been programmed.
constexpr MUINT32 kRouteHold[2] = {0x1900, 0x1B00};

// The value starts at 0, so a read that stores nothing yields 0 and not stack contents.
MUINT32 Read(DispContext* ctx, MUINT32 reg) {
    MUINT32 v = 0;
    LL_ReadReg32(ctx, reg, &v);
    return v;
}

// The hardware head (controller A = 0, B = 1) that drives a connector's head.
MUINT32 ControllerOfHead(MUINT32 uiHead) { return (uiHead == 1 || uiHead == 3) ? 1 : 0; }

// Outputs 0-3 are valid. A larger number, or an output without a connector, records
// DISP_ERR_BAD_ARGUMENT and gives null, so callers only have to return.
DispConnector* Connector(DispContext* ctx, MUINT32 uiOutput) {
    DispConnector* k = uiOutput < 4 ? LL_GetConnector(ctx, uiOutput) : nullptr;
    if (k == nullptr) LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
    return k;
}

// Sets a bit for each sync that is not flagged positive. With hBit 3 and vBit 5, a mode with
// neither flag gives 0x28, and a mode with both gives 0.
MUINT32 NegativeSync(MUINT32 uiFlags, MUINT32 hBit, MUINT32 vBit) {
    return ((uiFlags & DISP_FLAG_HSYNC_POS) ? 0 : 1u << hBit) | ((uiFlags & DISP_FLAG_VSYNC_POS) ? 0 : 1u << vBit);
}

bool Zoomed(const DispCrtcTiming* m) { return (m->uiFlags & 2) != 0; }
bool Interlaced(const DispCrtcTiming* m) { return (m->uiFlags & DISP_FLAG_INTERLACED) != 0; }

// Packs two 12-bit values as the timing registers take them, the first in bits 0-11 and the second
// in bits 16-27. Higher bits of either value are dropped, so they cannot spill into the
// neighbouring field.
MUINT32 Pair12(MUINT32 a, MUINT32 b) { return (a & 0xFFF) | ((b & 0xFFF) << 16); }

// The library pixel format as the controller's format code wants it.
MUINT32 FormatInput(MUINT32 uiFormat) {
    switch (uiFormat) {
    case 1: return 8;
    case 2: return 15;
    case 3: return 16;
    default: return 32;
    }
}

}  // namespace

// ---------------------------------------------------------------------------

void LL_SecondaryRouteReset(DispContext* ctx, MUINT32 uiKind) {
    // Kind 1 takes controller B, 2 takes A, 3 and 4 take both, and other values take A.
    // LL_SecondaryOutputModeSet passes a head number here, so head 0 lands in the default case.
    bool take[2] = {false, false};
    switch (uiKind) {
    case 1: take[1] = true; break;
    case 2: take[0] = true; break;
    case 3:
    case 4: take[0] = take[1] = true; break;
    default: take[0] = true; break;
    }
    const bool bValid = uiKind >= 1 && uiKind <= 4;
    bool bDisabled[2] = {false, false};
    for (MUINT32 c = 0; c < 2; ++c) {
        // An unknown kind also stops controller B during the pulse, although only A goes through
        // the hold steps.
        const bool bStep1 = take[c] || (!bValid && c == 1);
        MUINT32 v = Read(ctx, kController[c]);
        // A controller that is already disabled is skipped and not recorded in bDisabled, so the
        // last loop does not switch on something that was off before the call.
        if (!bStep1 || (v & DISP_SEC_DISABLE)) continue;
        // The controller is parked on source 7 with its low two bits at 2, and only the second
        // write adds the disable bit. The parked source stays in the register after the controller
        // is enabled again.
        v = (v & ~((15u << 6) | 3u)) | (7u << 6) | 2u;
        LL_WriteReg32(ctx, kController[c], v);
        LL_WriteReg32(ctx, kController[c], v | DISP_SEC_DISABLE);
        bDisabled[c] = true;
    }
    for (MUINT32 c = 0; c < 2; ++c) {
        if (!take[c]) continue;
        LL_ModifyReg32(ctx, kRouteHold[c], 0, 3u << 16);
        LL_ModifyReg32(ctx, kController[c], 0, 1u << 4);
    }
    // Bit 24 of controller A is driven low, high, then low again after a delay. This single pulse
    // serves both controllers, so it is sent even when only B was taken, and it must fall while
    // the hold bits set above are still in place.
    LL_ModifyReg32(ctx, DISP_SEC_CONTROLLER_A, 1u << 24, 0);
    LL_ModifyReg32(ctx, DISP_SEC_CONTROLLER_A, 0, 1u << 24);
    LL_Delay(ctx, 10);
    LL_ModifyReg32(ctx, DISP_SEC_CONTROLLER_A, 1u << 24, 0);
    // Undoes the setup in reverse: first bit 4, then the route hold, and last the disable bit of
    // the controllers stopped above.
    for (MUINT32 c = 0; c < 2; ++c) {
        if (take[c]) {
            LL_ModifyReg32(ctx, kController[c], 1u << 4, 0);
            LL_ModifyReg32(ctx, kRouteHold[c], 3u << 16, 0);
        }
        if (bDisabled[c]) LL_ModifyReg32(ctx, kController[c], DISP_SEC_DISABLE, 0);
    }
}

// Sets sync polarity, the BIOS level and the head selection of the output's DAC, or passes the
// work to the transmitter code. It clears bits that LL_SecondaryDacEnable sets (10, 12, and 15 or
// 16), so it has to run before that call, as SecOutputEnable does.
void LL_SecondaryDacSyncSetup(DispContext* ctx, MUINT32 uiOutput, const DispCrtcTiming* m) {
    DispConnector* k = Connector(ctx, uiOutput);
    if (k == nullptr) return;
    if (k->uiSignalChosen == 1 && k->ucDac < 2) {
        if (k->ucHead > 3) {
            LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
            return;
        }
        const MUINT32 reg = DISP_SEC_DAC0 + 4 * k->ucDac;
        LL_ModifyReg32(ctx, reg, 0x3E00, NegativeSync(m->uiFlags, 11, 13));
        // The BIOS word at offset 372 packs one 9-bit value per DAC: bits 0-8 for DAC 0 and bits
        // 9-17 for DAC 1.
        const MUINT32 bits = (LL_BiosRead32(LL_GetBiosData(ctx), 372) >> (9 * k->ucDac)) & 0x1FF;
        const MUINT32 clear = 0x1FFu | (k->ucDac ? 3u << 16 : 1u << 16) | (1u << 15) | (1u << 14);
        // Bit 14 selects the head by its parity: heads 1 and 3 set it, heads 0 and 2 leave it
        // clear.
        LL_ModifyReg32(ctx, reg, clear, bits | ((k->ucHead & 1) ? 1u << 14 : 0));
    }
    // Signal 2 goes to the transmitter, and so does signal 1 when the connector names an encoder
    // and its DAC number is not 0 or 1.
    if (k->uiSignalChosen == 2 || (k->uiSignalChosen == 1 && k->ucDac > 1 && k->ucEncoder != DISP_NONE8))
        LL_TransmitterSyncSetup(ctx, uiOutput, m);
}

// Waits for the start of a vertical retrace by polling bit 3 of the VGA status, first until it is
// clear and then until it is set. Without the first wait, a call made inside a retrace would
// return at once. Each wait gives up after 1000000 reads or on an error, without reporting it. In
// native mode (display bit 1) it returns immediately.
void LL_SecondaryRetraceWait(DispContext* ctx) {
    if (Read(ctx, DISP_SEC_DISPLAY) & 2) return;
    for (bool bSet : {false, true})
        for (MUINT32 i = 0; i < 1000000 && LL_NoError(ctx); ++i) {
            MUINT8 s = 0;
            LL_ReadReg8(ctx, DISP_VGA_STATUS, &s);
            if (((s & 8) != 0) == bSet) break;
        }
}

void LL_SecondaryDacEnable(DispContext* ctx, MUINT32 uiOutput) {
    const DispConnector* k = Connector(ctx, uiOutput);
    if (k == nullptr) return;
    if (k->ucDac == 0) LL_ModifyReg32(ctx, DISP_SEC_DAC0, 0, (1u << 10) | (1u << 12) | (1u << 15));
    if (k->ucDac == 1) LL_ModifyReg32(ctx, DISP_SEC_DAC0 + 4, 0, (1u << 16) | (1u << 10) | (1u << 12));
    if (k->ucEncoder != DISP_NONE8) LL_TransmitterEnable(ctx, uiOutput);
}

// Switching on sets bits 1 and 7 and puts the low byte of uiValue in bits 24-31. Switching off
// clears only those two bits, so uiValue is ignored then and the top byte keeps its last value.
// Heads above 1 are ignored.
void LL_SecondaryHeadControl(DispContext* ctx, MUINT32 uiHead, MUINT32 bOn, MUINT32 uiValue) {
    if (uiHead > 1) return;
    const MUINT32 reg = 0x1888 + 0x200 * uiHead;
    if (bOn)
        LL_ModifyReg32(ctx, reg, 0xFF000000u, (1u << 1) | (1u << 7) | ((uiValue & 0xFF) << 24));
    else
        LL_ModifyReg32(ctx, reg, (1u << 1) | (1u << 7), 0);
}

// Moves a controller to another source with the disable bit set throughout the change and cleared
// only by the last write. A controller that is running on the wanted source already is left alone,
// which avoids an interruption.
void LL_SecondaryControllerSource(DispContext* ctx, MUINT32 uiController, MUINT32 uiSource) {
    const MUINT32 c = uiController ? 1 : 0, reg = kController[c];
    MUINT32 v = Read(ctx, reg);
    if (!(v & DISP_SEC_DISABLE) && ((v >> 6) & 15) == uiSource) return;
    v |= DISP_SEC_DISABLE;
    LL_WriteReg32(ctx, reg, v);
    LL_Delay(ctx, 10);
    // Bit 10 on A or bit 13 on B is cleared and the low two bits become 2 while the controller
    // still has its old source. The source field, bits 6-9, follows in a separate write.
    v = (v & ~((c ? 1u << 13 : 1u << 10) | 3u)) | 2u;
    LL_WriteReg32(ctx, reg, v);
    v = (v & ~(15u << 6)) | ((uiSource & 15) << 6);
    if (c == 0) LL_WriteReg8(ctx, DISP_VGA_MISC_WRITE, 0x68);
    LL_WriteReg32(ctx, reg, v);
    LL_WriteReg32(ctx, reg, v & ~DISP_SEC_DISABLE);
}

// Translates a route number into the controller's own code and writes it while an update bit (14
// on B, 12 on A) is set. Routes 5 and 6 exist on A only, and an unsupported route returns without
// touching a register. With bUpdate 0 the update bit stays set, and the caller has to clear it
// later, as LL_SecondaryOutputModeSet does.
void LL_SecondaryRouteSet(DispContext* ctx, MUINT32 uiController, MUINT32 uiRoute, MUINT32 bUpdate) {
    MUINT32 value;
    if (uiRoute <= 4)
        value = uiRoute;
    else if (uiRoute == 8)
        value = 6;
    else if (uiRoute == 9)
        value = 5;
    else if ((uiRoute == 5 || uiRoute == 6) && uiController == 0)
        value = (2u << 2) | (uiRoute - 5);
    else
        return;
    if (uiController) {
        MUINT32 v = Read(ctx, DISP_SEC_CONTROLLER_B) | (1u << 14);
        v = (v & ~(7u << 15)) | ((value & 7) << 15);
        LL_WriteReg32(ctx, DISP_SEC_CONTROLLER_B, v);
        if (bUpdate) LL_WriteReg32(ctx, DISP_SEC_CONTROLLER_B, v & ~(1u << 14));
    } else {
        MUINT32 v = Read(ctx, DISP_SEC_CONTROLLER_A) | (1u << 12);
        // Controller A splits the 4-bit code, with the low two bits in 13-14 and the high two in
        // 27-28. Route 8 becomes code 6, stored as 2 and 1; route 6 becomes code 9, stored as 1
        // and 2.
        v = (v & ~((3u << 13) | (3u << 27))) | ((value & 3) << 13) | (((value >> 2) & 3) << 27);
        LL_WriteReg32(ctx, DISP_SEC_CONTROLLER_A, v);
        if (bUpdate) LL_WriteReg32(ctx, DISP_SEC_CONTROLLER_A, v & ~(1u << 12));
    }
}

void LL_SecondaryClockGate(DispContext* ctx, MUINT32 uiController) {
    LL_ModifyReg32(ctx, DISP_SEC_CLOCK_GATE, 0, uiController ? 2u : 1u);
}

// Programs one output controller for a mode, B when the connector's encoder is 1 and A otherwise.
// The update bit and clock gate set at the start stay on while route, polarity and head selection
// change. They are cleared together near the end, before the route reset.
void LL_SecondaryOutputModeSet(DispContext* ctx, const DispCrtcTiming* m, MUINT32 uiOutput, MUINT32 uiRoute,
                               MUINT32 bProgramRoute) {
    const DispConnector* k = Connector(ctx, uiOutput);
    if (k == nullptr) return;
    const MUINT32 c = k->ucEncoder == 1 ? 1 : 0;
    LL_ModifyReg32(ctx, kController[c], 0, c ? 1u << 14 : 1u << 12);
    LL_SecondaryClockGate(ctx, c);
    if (bProgramRoute) {
        LL_SecondaryRouteSet(ctx, c, uiRoute, 0);
        if (c == 1) {
            // For controller B, the controller belonging to the connector's head is also moved to
            // source 6. It is disabled first, and the final write changes the source and clears
            // the disable bit at once.
            const MUINT32 other = (k->ucHead == 0 || k->ucHead == 2) ? 0 : 1;
            MUINT32 v = Read(ctx, kController[other]) | DISP_SEC_DISABLE;
            LL_WriteReg32(ctx, kController[other], v);
            v = (v & ~((15u << 6) | DISP_SEC_DISABLE)) | (6u << 6);
            LL_WriteReg32(ctx, kController[other], v);
        }
    }
    const MUINT8* bios = LL_GetBiosData(ctx);
    // The BIOS supplies the upper bits, but the low three are taken from the live register.
    // Otherwise this write would overwrite the gate bit that LL_SecondaryClockGate has just set.
    LL_WriteReg32(ctx, DISP_SEC_CLOCK_GATE, (LL_BiosRead32(bios, 400) & ~7u) | (Read(ctx, DISP_SEC_CLOCK_GATE) & 7u));
    LL_WriteReg32(ctx, 0x1C70, LL_BiosRead32(bios, 404));
    // Bits 3 and 5 carry the negative polarities and the 0x3C mask clears bits 2-5 around them.
    // The same group sits 24 bits up for controller B, in both sync registers, and 8 bits up for
    // A.
    const MUINT32 pol = NegativeSync(m->uiFlags, 3, 5);
    if (c == 1) {
        LL_ModifyReg32(ctx, DISP_SEC_SYNC_A, 0x3Cu << 24, pol << 24);
        LL_ModifyReg32(ctx, DISP_SEC_SYNC_B, 0x3Cu << 24, pol << 24);
    } else {
        LL_ModifyReg32(ctx, DISP_SEC_SYNC_A, 0x3Cu << 8, pol << 8);
    }
    if (!LL_NoError(ctx)) return;
    const bool bStereo = (m->uiFlags & (1u << 28)) != 0;
    const MUINT32 kind = m->uiWord14;
    // Both bits are cleared first, so a mode without flag 28 does not inherit them. With the flag,
    // kind 2 sets bit 25 and kind 3 sets bit 6.
    MUINT32 s = Read(ctx, DISP_SEC_SYNC_A) & ~((1u << 25) | (1u << 6));
    if (bStereo && kind == 2) s |= 1u << 25;
    if (bStereo && kind == 3) s |= 1u << 6;
    LL_WriteReg32(ctx, DISP_SEC_SYNC_A, s);
    if (c == 1) {
        if (k->ucHead <= 1) {
            const MUINT32 b30 = k->ucHead == 1 ? 1u << 30 : 0;
            LL_ModifyReg32(ctx, DISP_SEC_SYNC_A, 1u << 30, b30);
            LL_ModifyReg32(ctx, DISP_SEC_SYNC_B, 1u << 30, b30);
        }
    } else {
        static constexpr MUINT32 kFormatBits[4] = {0, 1u << 8, (1u << 8) | (1u << 14), 1u << 15};
        const MUINT32 mask = (1u << 8) | (1u << 14) | (1u << 15);
        // The flag 28, kind 3 case takes precedence over the head number and uses the pattern of
        // head 2 whichever head is connected.
        if (bStereo && kind == 3)
            LL_ModifyReg32(ctx, DISP_SEC_SYNC_A, mask, kFormatBits[2]);
        else if (k->ucHead < 4)
            LL_ModifyReg32(ctx, DISP_SEC_SYNC_A, mask, kFormatBits[k->ucHead]);
    }
    LL_ModifyReg32(ctx, kController[c], c ? 1u << 14 : 1u << 12, 0);
    LL_ModifyReg32(ctx, DISP_SEC_CLOCK_GATE, c ? 6u : 5u, 0);
    LL_ModifyReg32(ctx, DISP_SEC_OUTPUT_GATE, 1u << 6, 0);
    LL_SecondaryRouteReset(ctx, k->ucHead);
}

// Polls the head's line counter until it is close to a chosen line. It returns 1 when the line is
// reached, and also at once when the controller is disabled or the target lies beyond the frame
// total. It returns 0 after an error, after 100000 reads, or when the counter seems stuck.
MUINT32 LL_SecondaryWaitLine(DispContext* ctx, MUINT32 uiHead, MUINT32 uiWhich, MUINT32 uiOffset) {
    const MUINT32 h = uiHead & 1, base = 0x200 * h;
    if (Read(ctx, kController[h]) & DISP_SEC_DISABLE) return 1;
    const MUINT32 total = Read(ctx, 0x192C + base) & 0xFFF;
    MUINT32 target;
    switch (uiWhich) {
    case 0: target = total; break;
    case 1: target = (Read(ctx, 0x1930 + base) & 0xFFF) + 1; break;  // vertical sync start
    case 2: target = 0; break;
    default: target = Read(ctx, 0x1920 + base) & 0xFFF; break;  // vertical blank start
    }
    target += uiOffset;
    if (total < target) return 1;
    const MUINT32 goal = target < 2 ? total : target - 2;
    const MUINT32 first = Read(ctx, 0x1924 + base) & 0xFFF;
    MUINT32 same = 0;
    for (MUINT32 n = 0, line = first; line != goal; ++n) {
        if (n >= 100000 || !LL_NoError(ctx)) return 0;
        line = Read(ctx, 0x1924 + base) & 0xFFF;
        // Counts reads that equal the first one. A counter that stands still is given up after
        // 1000 such reads, long before the 100000 limit.
        if (line == first && ++same >= 1000) return 0;
    }
    return 1;
}

// Selectors 0 and 2 write the low and high field of the first register from a[0] and b[0].
// Selectors 1 and 3 do the same for the second register from a[1] and b[1]. Selector 4 writes all
// four, and larger values write nothing.
void LL_SecondaryLineSelect(DispContext* ctx, MUINT32 uiSelector, const MUINT32 a[2], const MUINT32 b[2]) {
    const bool all = uiSelector == 4;
    if (all || uiSelector == 0) LL_ModifyReg32(ctx, DISP_SEC_LINE_SELECT0, 7, a[0] & 7);
    if (all || uiSelector == 2) LL_ModifyReg32(ctx, DISP_SEC_LINE_SELECT0, 7u << 8, (b[0] & 7) << 8);
    if (all || uiSelector == 1) LL_ModifyReg32(ctx, DISP_SEC_LINE_SELECT1, 7, a[1] & 7);
    if (all || uiSelector == 3) LL_ModifyReg32(ctx, DISP_SEC_LINE_SELECT1, 7u << 8, (b[1] & 7) << 8);
}

// Takes the display from VGA to native mode and leaves both controllers disabled with their clocks
// gated. It does nothing when the display is already purely native. The retrace waits must precede
// the switch, because LL_SecondaryRetraceWait returns at once as soon as bit 1 is set.
void LL_SecondaryPrepareModeChange(DispContext* ctx) {
    if ((Read(ctx, DISP_SEC_DISPLAY) & 3) == 2) return;
    static constexpr MUINT32 kZero[2] = {0, 0};
    LL_SecondaryRetraceWait(ctx);
    LL_SecondaryLineSelect(ctx, 0, kZero, kZero);
    LL_SecondaryLineSelect(ctx, 2, kZero, kZero);
    LL_SecondaryRetraceWait(ctx);
    LL_ModifyReg32(ctx, DISP_SEC_DISPLAY, 1, 0);
    LL_Delay(ctx, 10);
    LL_ModifyReg32(ctx, DISP_SEC_DISPLAY, 0, 2);
    const MUINT32 a = LL_ModifyReg32(ctx, DISP_SEC_CONTROLLER_A, 0, DISP_SEC_DISABLE);
    LL_WriteReg32(ctx, DISP_SEC_CONTROLLER_A, a | (1u << 5) | (1u << 15) | (1u << 23));
    LL_ModifyReg32(ctx, DISP_SEC_CONTROLLER_B, 0, 1u << 5);
    LL_ModifyReg32(ctx, DISP_SEC_CLOCK_GATE, 0, 7);
    LL_Delay(ctx, 10);
}

MUINT32 LL_SecondaryHeadInUse(DispContext* ctx, MUINT32 uiHead) {
    for (MUINT32 i = 0; i < 4; ++i) {
        const DispConnector* k = LL_GetConnectorRecord(ctx, i);
        if (k != nullptr && k->uiOn && k->ucHead == uiHead) return 1;
    }
    return 0;
}

// Turns off the register set that feeds an output. The controller is shared by two heads (0 with
// 2, 1 with 3), so it is disabled only when no connector that is on uses the partner head and
// bKeep is nonzero. Otherwise it keeps running and only this set stops. With head 2 still lit,
// powering down head 0 leaves controller A enabled.
void LL_SecondaryOutputPowerDown(DispContext* ctx, MUINT32 uiOutput, MUINT32 bKeep) {
    const DispConnector* k = Connector(ctx, uiOutput);
    if (k == nullptr) return;
    struct Row {
        MUINT32 uiRegister, uiController, uiHead;
        bool bClearHeadBits;
        MUINT32 uiPartner;
    };
    static constexpr Row kRows[4] = {
        {0x1800, 0, 0, false, 2}, {0x1A00, 1, 1, false, 3}, {0x19A8, 0, 0, true, 0}, {0x1BA8, 1, 1, true, 1}};
    // A head number above 3 is handled like head 0, which keeps the table index in range.
    const Row& r = kRows[k->ucHead < 4 ? k->ucHead : 0];
    if (!LL_SecondaryHeadInUse(ctx, r.uiPartner) && bKeep) {
        LL_ModifyReg32(ctx, r.uiRegister, 1, 0);
        // The wait comes before the disable because LL_SecondaryWaitLine returns immediately for a
        // disabled controller.
        LL_SecondaryWaitLine(ctx, r.uiHead, 0, 0);
        LL_ModifyReg32(ctx, kController[r.uiController], 0, DISP_SEC_DISABLE);
    } else {
        LL_SecondaryHeadControl(ctx, r.uiHead, 1, 0);
        LL_ModifyReg32(ctx, r.uiRegister, 1, 0);
        LL_SecondaryWaitLine(ctx, r.uiHead, 0, 0);
    }
    if (r.bClearHeadBits) LL_ModifyReg32(ctx, 0x1888 + 0x200 * r.uiHead, 3u << 4, 0);
}

void LL_SecondaryPowerDown(DispContext* ctx) {
    // Testing for a connector first keeps an absent output from recording the bad-argument error
    // that Connector raises, which would also end this loop.
    for (MUINT32 n = 0; n < 4 && LL_NoError(ctx); ++n)
        if (LL_GetConnector(ctx, n) != nullptr) LL_SecondaryOutputPowerDown(ctx, n, 1);
}

MUINT32 LL_SecondaryFormatCode(MUINT32 f) {
    switch (f) {
    case 15: return 38;
    case 16: return 40;
    case 8: return 16;
    case 0xB0000: return 59;
    case 0xC0000: return 52;
    case 0x40000: return 46;
    default: return 50;
    }
}

void LL_SecondaryClockSelect(DispContext* ctx, MUINT32 uiHead, MUINT32 uiPixelClock) {
    // Synthesiser n clocks head n, as the bring-up pairs them.
    LL_SetupSynthesiser(ctx, uiHead & 3, uiPixelClock);
}

// Computes the register values for one head without writing any. The word positions are private to
// this function and LL_SecondaryProgramHeadTiming, so both must change together. It reads two live
// registers to keep bits it does not own.
void LL_SecondaryHeadTimingRecord(DispContext* ctx, MUINT32 uiKind, MUINT32 hw, DispSecHeadTiming* rec,
                                  const DispCrtcTiming* m, const DispViewport* view, const DispScanout* s) {
    LL_MemSet(rec, 0, sizeof(*rec));
    DispSyncPositions h, v;
    LL_GetCrtcSyncPositions(ctx, DISP_DIR_HORIZONTAL, m, view->uiWidth, view->uiHeight, &h);
    LL_GetCrtcSyncPositions(ctx, DISP_DIR_VERTICAL, m, view->uiWidth, view->uiHeight, &v);
    // Horizontal positions are rounded down to even numbers, so 1345 becomes 1344. Vertical
    // positions keep their exact value.
    for (MUINT32* p : {&h.uiTotal, &h.uiActive, &h.uiBlankStart, &h.uiBlankEnd, &h.uiSyncStart, &h.uiSyncEnd})
        *p &= ~1u;
    const bool bInt = Interlaced(m), bZoom = Zoomed(m);
    MUINT32* w = rec->auiWord;
    w[0] = uiKind;
    w[1] = hw;
    w[2] = bInt ? 1 : 0;
    w[3] = Pair12(h.uiBlankStart - 2, h.uiBlankEnd - 2);
    w[4] = Pair12(v.uiBlankStart - 1, v.uiBlankEnd - 1);
    // The registers hold horizontal positions less 2 and vertical ones less 1. A total of 1344
    // with 1024 active gives 1342 and 1022, packed as 0x03FE053E.
    w[5] = Pair12(h.uiTotal - 2, h.uiActive - 2);
    w[6] = Pair12(v.uiTotal - 1, v.uiActive - 1);
    w[7] = Pair12(h.uiSyncStart - 2, h.uiSyncEnd - 2);
    w[8] = Pair12(v.uiSyncStart - 1, v.uiSyncEnd - 1);
    w[9] = 0;
    w[10] = 0x10000;
    // Interlaced modes need a half-line position, taken from the surface width plus both borders.
    // A width of 1920 without borders gives 958.
    w[11] = bInt ? (((s->uiWidth + 2 * m->uiHBorder) / 2 - 2) & 0xFFF) : 0;
    w[12] = bZoom ? ((s->uiWidth - 1) & 0xFFF) << 16 : 0;
    const MUINT32 height = bInt ? s->uiHeight / 2 : s->uiHeight;
    w[13] = (bZoom ? ((height - 1) & 0xFFF) << 16 : 0) | (bInt ? 1u << 31 : 0);
    w[14] = 1 | (bInt ? 1u << 11 : 0);
    // Pitch in bits 0-13, bits 16-17 set, and the format code in bits 24-29. A pitch of 1024 in
    // the 32-bit format (code 50) gives 0x32030400.
    w[15] = (s->uiPitch & 0x3FFF) | (3u << 16) | ((LL_SecondaryFormatCode(FormatInput(s->uiFormat)) & 63) << 24);
    w[16] = bZoom ? (1u | (bInt ? 1u << 13 : 0)) : 0;
    w[17] = bZoom ? w[15] : 0;
    // Carries the head control register over from before programming, with bit 5 added.
    // LL_SecondaryOutputPowerDown clears that bit again for heads 2 and 3.
    w[18] = bZoom ? Read(ctx, 0x1888 + 0x200 * hw) | (1u << 5) : 0;
    w[19] = bZoom ? 0x10000 : 0;
    w[20] = (Read(ctx, 0x1918 + 0x200 * hw) & ~0xFFFu) | ((v.uiTotal - 1) & 0xFFF);
}

// Writes a record from LL_SecondaryHeadTimingRecord. The head control bits go on and the register
// set's enable bit goes off before the first timing write, and the control bits are dropped only
// after the last. Kinds 2 and 3 use the second register set, other kinds the first.
void LL_SecondaryProgramHeadTiming(DispContext* ctx, const DispSecHeadTiming* rec) {
    const MUINT32* w = rec->auiWord;
    const MUINT32 hw = w[1] & 1, base = 0x200 * hw;
    const bool bSecondSet = w[0] == 2 || w[0] == 3;
    LL_SecondaryHeadControl(ctx, hw, 1, 0);
    LL_ModifyReg32(ctx, (bSecondSet ? 0x19A8 : 0x1800) + base, 1, 0);
    static constexpr MUINT16 kTiming[9][2] = {{2, 0x1900}, {5, 0x1910}, {3, 0x1908},  {7, 0x1914}, {6, 0x192C},
                                              {4, 0x1920}, {8, 0x1930}, {11, 0x1934}, {20, 0x1918}};
    for (const auto& t : kTiming) LL_WriteReg32(ctx, t[1] + base, w[t[0]]);
    LL_ModifyReg32(ctx, 0x1928 + base, 1u << 31, w[13] & (1u << 31));
    // These two registers are written at fixed addresses, one for each head, whichever head the
    // record names.
    LL_WriteReg32(ctx, 0x191C, w[9]);
    LL_WriteReg32(ctx, 0x1B1C, w[10]);
    // A pitch field of 0 skips the surface registers, so the set disabled above stays off. In the
    // first set the pitch and format go in before word 14, whose bit 0 enables the set again.
    if (w[15] & 0x3FFF) {
        static constexpr MUINT16 kFirst[2][2] = {{15, 0x1834}, {14, 0x1800}};
        static constexpr MUINT16 kSecond[6][2] = {{17, 0x19D8}, {19, 0x19E4}, {13, 0x1928},
                                                  {12, 0x190C}, {16, 0x19A8}, {18, 0x1888}};
        if (!bSecondSet)
            for (const auto& t : kFirst) LL_WriteReg32(ctx, t[1] + base, w[t[0]]);
        else
            for (const auto& t : kSecond) LL_WriteReg32(ctx, t[1] + base, w[t[0]]);
    }
    LL_SecondaryHeadControl(ctx, hw, 0, 0xFFFFFFFFu);
}

void LL_SecondaryScanoutRecord(const DispCrtcTiming* m, const DispScanout* s, MUINT32 uiKind, MUINT32 uiAddress,
                               DispSecScanout* rec) {
    const MUINT32 bpp = LL_GetElementSize(s->uiFormat);
    const MUINT32 hz = m->uiHScale ? m->uiHScale : 1, vz = m->uiVScale ? m->uiVScale : 1;
    const MUINT32 width = s->uiWidth / hz, height = s->uiHeight / vz;
    const bool bLarge = width > 4096 || height > 4096;
    const MUINT32 code = LL_SecondaryFormatCode(FormatInput(s->uiFormat));
    const MUINT32 align = code == 16 ? 2048 : code == 32 ? 4096 : 1024;
    // The address register takes aligned addresses only, so the remainder becomes a start offset
    // in elements. Address 0x100210 with 1024-byte alignment and 4-byte elements gives base
    // 0x100000 and offset 132, and a width of 1024 then ends at column 1155.
    const MUINT32 aligned = uiAddress & ~(align - 1);
    rec->uiKind = uiKind;
    rec->uiFieldSelect = (uiKind == 1 || uiKind == 3) ? 1 : 0;
    // For interlaced modes the first address carries bit 2 as a marker and the second holds the
    // plain address. LL_SecondaryProgramScanout writes the second one only in that case.
    rec->uiAddress = (aligned & 0x0FFFFC00u) | (Interlaced(m) ? 4u : 0);
    rec->uiSecondAddress = aligned & 0x0FFFFC00u;
    rec->uiStartOffset = ((uiAddress - aligned) / (bLarge ? 16 * bpp : bpp)) & 0xFFF;
    rec->uiEndColumn = (rec->uiStartOffset + width - 1) & 0xFFF;
    rec->uiLastLine = (height - 1) & 0xFFF;
}

void LL_SecondaryProgramScanout(DispContext* ctx, MUINT32 hw, const DispCrtcTiming* m, const DispSecScanout* r) {
    // The scan-out registers of the first and the second register set: two
    // addresses, start offset, end column (twice in the second set), last
    // line and field select.
    struct Layout {
        MUINT16 usAddress, usSecond, usStart, usEnd, usEnd2, usLast, usField;
    };
    static constexpr Layout kSets[2] = {{0x1824, 0x1828, 0x1804, 0x1808, 0x1808, 0x1848, 0x184C},
                                        {0x19C8, 0x19CC, 0x19AC, 0x19B0, 0x19B4, 0x19F0, 0x19F4}};
    const Layout& l = kSets[(r->uiKind == 2 || r->uiKind == 3) ? 1 : 0];
    const MUINT32 base = 0x200 * (hw & 1);
    LL_WriteReg32(ctx, l.usAddress + base, r->uiAddress);
    if (Interlaced(m)) LL_WriteReg32(ctx, l.usSecond + base, r->uiSecondAddress);
    LL_WriteReg32(ctx, l.usStart + base, r->uiStartOffset);
    LL_WriteReg32(ctx, l.usEnd + base, r->uiEndColumn);
    if (l.usEnd2 != l.usEnd) LL_WriteReg32(ctx, l.usEnd2 + base, r->uiEndColumn);
    LL_WriteReg32(ctx, l.usLast + base, r->uiLastLine);
    LL_WriteReg32(ctx, l.usField + base, r->uiFieldSelect);
}

// Brings up one head: clock first, then the controller source, the timing, and the route reset,
// with the line selects last. The head number picks the register set, while the controller number
// picks which copy of it is used.
void LL_SecondaryModeSet(DispContext* ctx, MUINT32 uiOutput, const DispCrtcTiming* m, const DispScanout* s,
                         const DispViewport* view, MUINT32 bProgram) {
    const DispConnector* k = Connector(ctx, uiOutput);
    if (k == nullptr) return;
    const MUINT32 c = ControllerOfHead(k->ucHead);
    LL_SecondaryClockSelect(ctx, k->ucHead, m->uiPixelClock);
    if (bProgram) LL_SecondaryControllerSource(ctx, c, 1);
    DispSecHeadTiming rec;
    LL_SecondaryHeadTimingRecord(ctx, k->ucHead, c, &rec, m, view, s);
    LL_SecondaryProgramHeadTiming(ctx, &rec);
    if (bProgram) LL_SecondaryRouteReset(ctx, c ? 1 : 2);
    static constexpr MUINT32 kThree[2] = {3, 3};
    LL_SecondaryLineSelect(ctx, 4, kThree, kThree);
}

// ---------------------------------------------------------------------------
// VGA state.

namespace {

enum : MUINT32 {
    kVgaAttribute = 0x1FC0,
    kVgaAttributeRead = 0x1FC1,
    kVgaMiscRead = 0x1FCC,
    kVgaGraphics = 0x1FCE,
};

// Reading the status register resets the attribute port's index/data flip-flop, so the next write
// is taken as an index. Without it, an index could be stored as data.
void ResetFlipFlop(DispContext* ctx) {
    MUINT8 s = 0;
    LL_ReadReg8(ctx, DISP_VGA_STATUS, &s);
}

// Standard 80x25 colour text mode 3, screen off.
constexpr MUINT8 kTextState[DISP_SEC_VGA_STATE] = {
    0x20, 0x03, 0x00, 0x02,                                                              // sequencer 1-4
    0x67,                                                                                // miscellaneous
    0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00, 0x00,  // CRTC 0-13
    0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF,                    // CRTC 14-24
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D,  // attribute 0-13
    0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08,                                                  // attribute 14-19
    0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF,                                // graphics 0-8
};

}  // namespace

const MUINT8* LL_GetVgaTextState() { return kTextState; }

// The state bytes are laid out as sequencer at 0-3, miscellaneous at 4, CRTC at 5-29, attribute at
// 30-49 and graphics at 50-58. LL_SecondaryVgaRestore and kTextState depend on the same offsets.
void LL_SecondaryVgaSave(DispContext* ctx, MUINT8 st[DISP_SEC_VGA_STATE]) {
    LL_ReadReg8(ctx, kVgaMiscRead, &st[4]);
    for (MUINT8 i = 1; i <= 4; ++i) st[i - 1] = LL_ReadIndexed8(ctx, DISP_VGA_SEQ_INDEX, i);
    for (MUINT8 i = 0; i <= 24; ++i) st[5 + i] = LL_ReadIndexed8(ctx, DISP_VGA_CRTC_INDEX, i);
    for (MUINT8 i = 0; i <= 19; ++i) {
        ResetFlipFlop(ctx);
        LL_WriteReg8(ctx, kVgaAttribute, i);
        LL_ReadReg8(ctx, kVgaAttributeRead, &st[30 + i]);
    }
    ResetFlipFlop(ctx);
    // The attribute indexes above were written without bit 5, which cuts the palette off from the
    // display. Writing 0x20 connects it again so that the picture returns.
    LL_WriteReg8(ctx, kVgaAttribute, 0x20);
    for (MUINT8 i = 0; i <= 8; ++i) st[50 + i] = LL_ReadIndexed8(ctx, kVgaGraphics, i);
}

void LL_SecondaryVgaRestore(DispContext* ctx, const MUINT8 st[DISP_SEC_VGA_STATE]) {
    LL_WriteReg8(ctx, DISP_VGA_MISC_WRITE, st[4]);
    for (MUINT8 i = 1; i <= 4; ++i) LL_WriteIndexed8(ctx, DISP_VGA_SEQ_INDEX, i, st[i - 1]);
    // Bit 7 of CRTC register 17 write-protects registers 0-7. It is cleared first so that the loop
    // can load them, and the loop then puts the saved value of register 17 back.
    LL_WriteIndexed8(ctx, DISP_VGA_CRTC_INDEX, 17, 0);
    for (MUINT8 i = 0; i <= 24; ++i) LL_WriteIndexed8(ctx, DISP_VGA_CRTC_INDEX, i, st[5 + i]);
    for (MUINT8 i = 0; i <= 19; ++i) {
        ResetFlipFlop(ctx);
        LL_WriteReg8(ctx, kVgaAttribute, i);
        LL_WriteReg8(ctx, kVgaAttribute, st[30 + i]);
    }
    ResetFlipFlop(ctx);
    LL_WriteReg8(ctx, kVgaAttribute, 0x20);
    for (MUINT8 i = 0; i <= 8; ++i) LL_WriteIndexed8(ctx, kVgaGraphics, i, st[50 + i]);
}

// Returns the display to VGA text mode, and does nothing if the VGA bit is already set. The
// outputs are powered down while the display is still native, then the mode bits are swapped,
// controller A is enabled, and the register state is loaded.
void LL_SecondaryVgaTextState(DispContext* ctx) {
    if (Read(ctx, DISP_SEC_DISPLAY) & 1) return;
    LL_WriteReg32(ctx, 0x18C4, 0);
    LL_SecondaryWaitLine(ctx, 0, 0, 0);
    LL_SecondaryPowerDown(ctx);
    // The console's pixel clock has no synthesiser of its own.
    LL_Fail(ctx, DISP_ERR_NO_PIXEL_CLOCK);
    const MUINT32 a = Read(ctx, DISP_SEC_CONTROLLER_A);
    LL_WriteReg32(ctx, DISP_SEC_CONTROLLER_A, a);
    LL_WriteReg8(ctx, DISP_VGA_MISC_WRITE, 0x67);
    LL_ModifyReg32(ctx, DISP_SEC_DISPLAY, 2, 1);
    LL_WriteReg32(ctx, DISP_SEC_LINE_SELECT0, 0x303);
    LL_ModifyReg32(ctx, DISP_SEC_CONTROLLER_A, DISP_SEC_DISABLE, 0);
    LL_SecondaryVgaRestore(ctx, kTextState);
    // kTextState loads 0x8E into register 17, which protects registers 0-7 again. Dropping bit 7
    // gives 0x0E and lets the writes to registers 0, 1, 6 and 7 below take effect.
    LL_WriteIndexed8(ctx, DISP_VGA_CRTC_INDEX, 17, MUINT8(LL_ReadIndexed8(ctx, DISP_VGA_CRTC_INDEX, 17) & 0x7F));
    for (MUINT8 i : {1, 0, 18, 7, 6}) LL_WriteIndexed8(ctx, DISP_VGA_CRTC_INDEX, i, 0);
    LL_WriteIndexed8(ctx, DISP_VGA_SEQ_INDEX, 1, 0x20);
    LL_WriteReg32(ctx, DISP_SEC_DAC0, 0);
}

// ---------------------------------------------------------------------------
// Default colour ramp.

namespace {

// The buffer takes 6148 bytes, or 6152 after the scratch heap rounds it up. The 12288-byte heap
// therefore cannot hold two at once.
struct RampBuffer {
    MUINT32 uiKind;
    MUINT16 ausChannel[3][1024];
};

constexpr MUINT32 RampMask(MUINT32 uiHead) { return (uiHead == 2 || uiHead == 3) ? 0xFF00 : 0xFFC0; }

}  // namespace

void LL_FillIdentityRamp(DispContext*, void* pv) {
    RampBuffer* b = static_cast<RampBuffer*>(pv);
    b->uiKind = 0;
    // Multiplying by 257 spreads 8 bits over the full 16-bit range: 0 stays 0, 128 becomes 0x8080
    // and 255 becomes 0xFFFF. Only the first 256 of 1024 entries are written; in a scratch
    // allocation the others are already zero.
    for (MUINT32 c = 0; c < 3; ++c)
        for (MUINT32 i = 0; i < 256; ++i) b->ausChannel[c][i] = MUINT16(i * 257);
}

void LL_WriteColourRamp(DispContext* ctx, const void* pv, MUINT32 uiHead) {
    const RampBuffer* b = static_cast<const RampBuffer*>(pv);
    LL_WriteLutSequential(ctx, uiHead, b->ausChannel[0], b->ausChannel[1], b->ausChannel[2], RampMask(uiHead));
}

// Loads an identity ramp into one head, or into all four when uiHead is 4; larger numbers mean
// head 0. A result of 0 means only that the buffer could not be allocated. An error already
// recorded skips the writing but still returns 1.
MUINT32 LL_LoadDefaultColourRamp(DispContext* ctx, MUINT32 uiHead) {
    void* b = LL_ScratchAlloc(ctx, sizeof(RampBuffer));
    if (b == nullptr) return 0;
    if (LL_NoError(ctx)) {
        LL_FillIdentityRamp(ctx, b);
        for (MUINT32 h = 0; h < 4; ++h)
            if (uiHead == 4 || h == uiHead || (h == 0 && uiHead > 4)) LL_WriteColourRamp(ctx, b, h);
    }
    // Releasing the buffer also frees anything allocated after it, so no later scratch allocation
    // may outlive this call.
    LL_ScratchSetTop(ctx, b);
    return 1;
}

// ---------------------------------------------------------------------------
// The family's register layer for the CRTC records.

namespace {

void SecOutputOff(DispContext* ctx, MUINT32 uiSlot) { LL_SecondaryOutputPowerDown(ctx, uiSlot, 1); }
void SecNothing(DispContext*, MUINT32) {}
void SecHeadStop(DispContext* ctx, MUINT32 uiSlot, MUINT32) {
    if (const DispConnector* k = Connector(ctx, uiSlot))
        LL_SecondaryHeadControl(ctx, ControllerOfHead(k->ucHead), 0, 0);
}

void SecScanout(DispContext* ctx, const DispCrtcTiming* t, const DispScanout* s, const DispViewport* v,
                MUINT32 uiHead) {
    const MUINT32 bpp = LL_GetElementSize(s->uiFormat);
    const MUINT32 addr = s->uiAddress + v->uiOffset + (v->uiY * s->uiPitch + v->uiX) * bpp;
    DispSecScanout rec;
    LL_SecondaryScanoutRecord(t, s, uiHead, addr, &rec);
    LL_SecondaryProgramScanout(ctx, ControllerOfHead(uiHead), t, &rec);
}

void SecCrtcTiming(DispContext* ctx, MUINT32 uiSlot, const DispCrtcTiming* t, const DispScanout* s,
                   const DispViewport* v, MUINT32, MUINT32*) {
    LL_SecondaryModeSet(ctx, uiSlot, t, s, v, 1);
}

void SecOutputProgram(DispContext* ctx, MUINT32 uiSlot, const DispCrtcTiming* t, const DispScanout*,
                      const DispViewport*) {
    const DispConnector* k = Connector(ctx, uiSlot);
    // Only signal 2 on encoder 0 or 1 is programmed here. Signal 1 gets its setup in
    // SecOutputEnable.
    if (k != nullptr && k->uiSignalChosen == 2 && k->ucEncoder < 2)
        LL_SecondaryOutputModeSet(ctx, t, uiSlot, ControllerOfHead(k->ucHead), 1);
}

void SecOutputEnable(DispContext* ctx, MUINT32 uiSlot, const DispCrtcTiming* t) {
    const DispConnector* k = Connector(ctx, uiSlot);
    if (k == nullptr) return;
    LL_SecondaryDacSyncSetup(ctx, uiSlot, t);
    if (k->uiSignalChosen == 1) LL_SecondaryDacEnable(ctx, uiSlot);
}

void SecFormatStep(DispContext* ctx, MUINT32 uiHead, MUINT32) { LL_LoadDefaultColourRamp(ctx, uiHead); }

}  // namespace

// The entries are positional and must follow the order of DispFamilyOps. Several share a
// signature, such as SecOutputOff and SecNothing, so swapping them would still compile.
const DispFamilyOps g_oSecondaryFamilyOps = {
    SecOutputOff,
    SecNothing,
    SecHeadStop,
    SecScanout,
    SecCrtcTiming,
    SecOutputProgram,
    SecOutputEnable,
    nullptr,
    nullptr,
    SecFormatStep,
    LL_SecondaryPrepareModeChange,
    LL_SecondaryVgaTextState,
};
