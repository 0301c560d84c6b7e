/*
 * Programs the DVI transmitter chips over I2C, with register sequences chosen by the link's kind
 * index (2, 3 or 4); a null link or another kind writes no chip register. Kind 4 also has a
 * memory: its last mode bytes and an active flag sit in a slot keyed by bus number, inside the
 * record that LLSIL_CreateSlotTable makes. LLSIL_SetMode fills the slot, LLSIL_SetPower and
 * LLSIL_PowerDown change the flag, and LLSIL_ResetOutput uses both to restore the chip after
 * pulsing its reset line. Without the slot table the chips are still programmed, but nothing is
 * replayed.
 */
#include "Linux/lib/Disp/DispTmds.h"

#include "Linux/lib/Disp/DispDetect.h"
#include "Linux/lib/Disp/DispGpio.h"
#include "Linux/lib/Disp/DispHelpers.h"
#include "Linux/lib/Disp/DispI2c.h"
#include "Linux/lib/Disp/DispBoardLink.h"
#include "Linux/lib/Disp/DispRegAccess.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTopology.h"

namespace {

void Write(DispContext* ctx, MUINT32 uiBus, MUINT32 uiRegister, MUINT8 v) {
    LL_I2cWrite(ctx, uiBus, uiRegister, &v, 1);
}

// The value starts at 0, so a transfer that stores nothing reads as 0. Callers that must tell this
// from a register holding 0 pass pbOk.
MUINT8 Read(DispContext* ctx, MUINT32 uiBus, MUINT32 uiRegister, bool* pbOk = nullptr) {
    MUINT8 v = 0;
    const MUINT32 ok = LL_I2cRead(ctx, uiBus, uiRegister, &v, 1);
    if (pbOk != nullptr) *pbOk = ok != 0;
    return v;
}

bool Property12(DispContext* ctx) {
    MUINT32 v = 0;
    LL_GetProperty(ctx, 12, &v);
    return v != 0;
}

DispTmdsSlots* Slots(DispContext* ctx) {
    if (LL_GetTableCount(ctx, DISP_KIND_CLOCK_LAYER) == 0) return nullptr;
    return LL_GetRecordAs<DispTmdsSlots>(ctx, DISP_KIND_CLOCK_LAYER, 0);
}

// The slot of a bus, without taking a free one.
DispTmdsSlot* ExistingSlot(DispContext* ctx, MUINT32 uiBus) {
    DispTmdsSlots* s = Slots(ctx);
    if (s == nullptr) return nullptr;
    // Bus 0 marks a free slot, so a search for bus 0 must not match one.
    for (DispTmdsSlot& slot : s->aSlot)
        if (slot.uiBus == uiBus && uiBus != 0) return &slot;
    return nullptr;
}

void PowerOff4(DispContext* ctx, MUINT32 uiBus) {
    Write(ctx, uiBus, 26, 0x08);
    Write(ctx, uiBus, 199, 0x00);
    Write(ctx, uiBus, 30, 0x02);
}

}  // namespace

MUINT32 LLSIL_IsSilLink(const DispLinkRecord* link) {
    return (link != nullptr && link->uiKindIndex >= 2 && link->uiKindIndex <= 4) ? 1 : 0;
}

MUINT32 LLSIL_CreateSlotTable(DispContext* ctx) {
    return LL_AllocRecordAs<DispTmdsSlots>(ctx, DISP_KIND_CLOCK_LAYER, 0) != nullptr ? 1 : 0;
}

// A bus seen for the first time claims the first free slot and keeps it, as nothing here gives
// slots back. Null means the table is missing or full; callers then carry on without remembering
// the mode.
DispTmdsSlot* LLSIL_FindSlot(DispContext* ctx, MUINT32 uiBus) {
    DispTmdsSlots* s = Slots(ctx);
    if (s == nullptr) return nullptr;
    if (DispTmdsSlot* slot = ExistingSlot(ctx, uiBus)) return slot;
    for (DispTmdsSlot& slot : s->aSlot)
        if (slot.uiBus == 0) {
            slot.uiBus = uiBus;
            return &slot;
        }
    return nullptr;
}

void LLSIL_SetupVariant4(DispContext* ctx, MUINT32 uiBus, const MUINT8 aucMode[8], MUINT32 uiRemember) {
    Write(ctx, uiBus, 199, 0x00);
    Write(ctx, uiBus, 42, 0x00);
    // Waits for bit 0x40 of register 41 to clear, with at most 64 delays of 1000, and then goes on
    // in either case. A failed read that yields 0 also ends the wait.
    for (MUINT32 i = 0; i < 64; ++i) {
        if (!(Read(ctx, uiBus, 41) & 0x40)) break;
        LL_Delay(ctx, 1000);
    }
    Write(ctx, uiBus, 26, 0x10);
    LL_Delay(ctx, 128000);
    for (MUINT32 r = 0; r < 8; ++r) Write(ctx, uiBus, r, aucMode[r]);
    // The order counts: register 26 was set to 0x10 before the mode bytes and goes back to 0x00 as
    // the last entry.
    static constexpr MUINT8 kTail[][2] = {{8, 0x10}, {9, 0x04}, {10, 0x07}, {96, 0x04}, {30, 0x00}, {26, 0x00}};
    for (const auto& p : kTail) Write(ctx, uiBus, p[0], p[1]);
    if (Property12(ctx)) Write(ctx, uiBus, 60, 0x02);
    // LLSIL_ResetOutput passes 0 here, because the bytes it replays come from the slot already.
    if (uiRemember == 1) {
        if (DispTmdsSlot* slot = LLSIL_FindSlot(ctx, uiBus)) {
            slot->uiActive = 1;
            LL_MemCpy(slot->aucMode, aucMode, 8);
        }
    }
}

void LLSIL_SetMode(DispContext* ctx, const DispLinkRecord* link, MUINT32 uiPixelClock, MUINT32 uiRefresh,
                   MUINT32 uiHTotal, MUINT32 uiVTotal, MUINT32 uiDual) {
    if (link == nullptr) return;
    const MUINT32 bus = link->uiBus;
    switch (link->uiKindIndex) {
    case 3: {
        Write(ctx, bus, 15, 0x44);
        Write(ctx, bus, 15, 0x4C);
        Write(ctx, bus, 14, uiPixelClock <= 100000 ? 0x11 : 0x31);
        Write(ctx, bus, 10, 0x80);
        Write(ctx, bus, 9, Property12(ctx) ? 0x20 : 0x00);
        Write(ctx, bus, 12, 0x89);
        Write(ctx, bus, 13, (ctx->poShared->oBoardInfo.uiFirmwareVersion >> 16) == 7349 ? 0x00 : 0x60);
        // The bit is merged into what was just written, so the base value chosen above survives.
        // LLSIL_ClearDualBit removes the same bit.
        if (uiDual) Write(ctx, bus, 13, MUINT8(Read(ctx, bus, 13) | 0x10));
        Write(ctx, bus, 8, 0x34);
        Write(ctx, bus, 8, 0x37);
        break;
    }
    case 2: {
        static constexpr MUINT8 kSetup[][2] = {{8, 0x30}, {10, 0x90}, {12, 0x89}, {8, 0x33}};
        for (const auto& p : kSetup) Write(ctx, bus, p[0], p[1]);
        break;
    }
    case 4: {
        // Four 16-bit values go low byte first into registers 0-7. A uiHTotal of 2200 is 0x0898,
        // so mode[4] becomes 0x98 and mode[5] 0x08; bits above 15 are dropped.
        const MUINT32 v[4] = {LL_DivRound(uiPixelClock, 10), LL_DivRound1000(uiRefresh), uiHTotal, uiVTotal};
        MUINT8 mode[8];
        for (MUINT32 i = 0; i < 4; ++i) {
            mode[2 * i] = MUINT8(v[i]);
            mode[2 * i + 1] = MUINT8(v[i] >> 8);
        }
        LLSIL_SetupVariant4(ctx, bus, mode, 1);
        break;
    }
    default: break;
    }
}

void LLSIL_SetPower(DispContext* ctx, const DispLinkRecord* link, MUINT32 uiMode) {
    if (link == nullptr) return;
    const MUINT32 bus = link->uiBus;
    if (link->uiKindIndex == 2 || link->uiKindIndex == 3) {
        if (uiMode == 1)
            Write(ctx, bus, 8, 0x37);
        else if (uiMode == 0)
            Write(ctx, bus, 8, 0x30);
        return;
    }
    if (link->uiKindIndex != 4) return;
    DispTmdsSlot* slot = LLSIL_FindSlot(ctx, bus);
    if (uiMode == 1) {
        Write(ctx, bus, 30, 0x00);
        Write(ctx, bus, 199, 0x00);
        Write(ctx, bus, 26, 0x00);
    } else if (uiMode == 0) {
        PowerOff4(ctx, bus);
    }
    // This flag decides whether LLSIL_ResetOutput replays the stored mode, so a transmitter that
    // was switched off is not set up again by a reset.
    if (slot != nullptr) slot->uiActive = uiMode == 1 ? 1 : 0;
}

void LLSIL_PowerDown(DispContext* ctx, const DispLinkRecord* link) {
    if (link == nullptr) return;
    if (link->uiKindIndex == 2 || link->uiKindIndex == 3) {
        Write(ctx, link->uiBus, 8, 0x30);
    } else if (link->uiKindIndex == 4) {
        PowerOff4(ctx, link->uiBus);
        if (DispTmdsSlot* slot = LLSIL_FindSlot(ctx, link->uiBus)) slot->uiActive = 0;
    }
}

// The two register layouts signal an event with opposite polarity. Kinds 2 and 3 have one when bit
// 0 of register 9 is clear: 0x04 is answered with 0x05 and reported as "Assert". Kind 4 has one
// when bit 1 of register 61 is set, and the value read is written back unchanged. The hot-plug
// mark at the end is set for any link, even null.
void LLSIL_HI(DispContext* ctx, const DispLinkRecord* link, MUINT32 uiOutput) {
    if (LLSIL_IsSilLink(link)) {
        const MUINT32 bus = link->uiBus;
        const char* pszEvent = nullptr;
        if (link->uiKindIndex == 2 || link->uiKindIndex == 3) {
            const MUINT8 v = Read(ctx, bus, 9);
            if (!(v & 1)) {
                Write(ctx, bus, 9, MUINT8(v | 1));
                pszEvent = (v & 4) ? "Assert" : "De-Assert";
            }
        } else {
            const MUINT8 v = Read(ctx, bus, 61);
            if (v & 2) {
                Write(ctx, bus, 61, v);
                pszEvent = (v & 8) ? "Assert" : "De-Assert";
            }
        }
        if (pszEvent != nullptr) LL_ReportError(ctx, "LLSIL_HI", pszEvent, uiOutput, 0);
    }
    LL_SetHotPlugPending(ctx, uiOutput, 1);
}

void LLSIL_SetResetLine(DispContext* ctx, MUINT32 uiOutput, MUINT32 uiLevel) {
    MUINT8 v = uiLevel ? 1 : 0;
    const DispResetLine r = LL_AccessTransmitterResetLine(ctx, 0, &v, uiOutput);
    // Outputs 0 and 1 fall back to a board link bit when no reset line of their own is found; for
    // outputs 2 and 3 nothing more happens.
    if (!r.uiFound && uiOutput < 2) LL_SetBoardLinkBit(ctx, uiOutput, v);
}

void LLSIL_ResetOutput(DispContext* ctx, MUINT32 uiOutput) {
    LLSIL_SetResetLine(ctx, uiOutput, 0);
    LL_Delay(ctx, 10000);
    LLSIL_SetResetLine(ctx, uiOutput, 1);
    const DispConnector* k = LL_GetConnector(ctx, uiOutput);
    const DispLinkRecord* l = (k != nullptr && k->ucLink != DISP_NONE8) ? LL_GetLink(ctx, k->ucLink) : nullptr;
    if (l == nullptr || l->uiKindIndex != 4) return;
    bool bOk = false;
    Read(ctx, l->uiBus, 27, &bOk);
    // A chip that does not answer this read leaves a transfer error in the status. It is dropped
    // so that the probe does not look like a failure of the reset; other errors stay.
    if (!bOk && (LL_GetStatus(ctx) & DISP_STATUS_CODE_MASK) == DISP_ERR_I2C_TRANSFER) LL_ClearStatus(ctx);
    // The lookup must not claim a slot, since a bus without one has no mode to replay.
    const DispTmdsSlot* slot = ExistingSlot(ctx, l->uiBus);
    if (slot != nullptr && slot->uiActive) {
        MUINT8 mode[8];
        LL_MemCpy(mode, slot->aucMode, 8);
        LLSIL_SetupVariant4(ctx, l->uiBus, mode, 0);
    }
}

// With uiFlag set, all four lines go low together and share one delay; with 0 they are just
// raised, without a pulse.
void LLSIL_ResetAll(DispContext* ctx, MUINT32 uiFlag) {
    if (uiFlag) {
        for (MUINT32 o = 0; o < 4; ++o) LLSIL_SetResetLine(ctx, o, 0);
        LL_Delay(ctx, 10000);
    }
    for (MUINT32 o = 0; o < 4; ++o) LLSIL_SetResetLine(ctx, o, 1);
}

void LLSIL_ClearDualBit(DispContext* ctx, const DispLinkRecord* link) {
    if (link == nullptr || link->uiKindIndex != 3) return;
    Write(ctx, link->uiBus, 13, MUINT8(Read(ctx, link->uiBus, 13) & ~0x10));
}

// For a kind other than 2, 3 or 4 *puiOut keeps its old value, so the caller should preset it.
void LLSIL_QueryCapability(DispContext* ctx, const DispLinkRecord* link, MUINT32* puiOut) {
    if (link == nullptr || puiOut == nullptr) return;
    if (link->uiKindIndex == 2 || link->uiKindIndex == 3)
        *puiOut = 0;
    else if (link->uiKindIndex == 4)
        *puiOut = Read(ctx, link->uiBus, 48) != 0 ? 1 : 0;
}
