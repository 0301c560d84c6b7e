/*
 * Fills and serves the table of I2C bus records that the engine's transfers run on.
 * LL_InitBusTables has to come first, since it allocates the table, the line drivers and the
 * access record. DDC buses are written straight from the BIOS line list, while device buses come
 * from a walk over BIOS entries, where a candidate record is probed and stored once it answers.
 * The slots are shared state, told apart by uiKind and uiEnabled.
 */
#include "Linux/lib/Disp/DispI2cBus.h"

#include "Linux/lib/Disp/DispBios.h"
#include "Linux/lib/Disp/DispFamily.h"
#include "Linux/lib/Disp/DispGpio.h"
#include "Linux/lib/Disp/DispHelpers.h"
#include "Linux/lib/Disp/DispDp.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTmds.h"
#include "Linux/lib/Disp/DispTopology.h"

namespace {

// Maps a device type in the BIOS data to the bus kind and index its candidate record starts with.
// One kind can have several rows: types 5, 6 and 8 give kind 0 with indices 2, 3 and 4, and the
// index decides how IdentifyKind0 tests the device.
struct DiscoveryRow {
    MUINT8 ucType, ucKind, ucIndex;
};
constexpr DiscoveryRow kDiscovery[] = {
    {5, 0, 2},   {6, 0, 3},   {8, 0, 4},   {1, 2, 0},   {4, 1, 0},   {10, 6, 0},  {11, 12, 0}, {13, 13, 0}, {14, 14, 0},
    {15, 15, 0}, {16, 16, 0}, {17, 17, 0}, {18, 18, 0}, {19, 19, 0}, {20, 20, 0}, {21, 21, 0}, {22, 22, 0}, {3, 4, 0},
    {2, 7, 0},   {23, 9, 0},  {24, 10, 0}, {26, 23, 0}, {28, 25, 0}, {27, 24, 0}, {32, 28, 0}, {33, 29, 0},
};
static_assert(sizeof(kDiscovery) / sizeof(kDiscovery[0]) == 26);

MUINT32 BusTableSize(DispContext* ctx) { return LL_GetTableCount(ctx, DISP_KIND_I2C_BUS); }

// One-byte register access of a probe through the direct transaction.
MUINT32 ReadReg(DispContext* ctx, DispI2cBus* b, MUINT32 uiRegister, MUINT8* pucValue) {
    return LL_I2cDirectTransaction(ctx, b, uiRegister, pucValue, 1, 1);
}

// Decides presence from register contents, not from a mere answer. Indices 0 to 3 read the same
// four bytes and accept different values, so a device fits at most one of them: registers 2, 6 and
// 7 reading 6, 3 and 165 fit index 3 and no other.
MUINT32 IdentifyKind0(DispContext* ctx, DispI2cBus* b, bool* pbPresent) {
    *pbPresent = false;
    if (b->uiKindIndex == 4) {
        MUINT8 zero = 0, r27 = 0, r28 = 0;
        LL_I2cDirectTransaction(ctx, b, 199, &zero, 1, 0);
        if (const MUINT32 c = ReadReg(ctx, b, 27, &r27)) return c;
        if (const MUINT32 c = ReadReg(ctx, b, 28, &r28)) return c;
        *pbPresent = r27 == 176 && (r28 & 15) == 0;
        return 0;
    }
    if (b->uiKindIndex > 3) return DISP_PROBE_UNHANDLED;
    MUINT32 id = 0;
    static constexpr MUINT8 kRegs[] = {0, 2, 6, 7};
    for (MUINT32 i = 0; i < 4; ++i) {
        MUINT8 v = 0;
        if (const MUINT32 c = ReadReg(ctx, b, kRegs[i], &v)) return c;
        id |= MUINT32(v) << (8 * i);
    }
    const MUINT32 b1 = (id >> 8) & 0xFF, b2 = (id >> 16) & 0xFF, b3 = id >> 24;
    switch (b->uiKindIndex) {
    case 0: *pbPresent = b1 == 6 && b2 != 20 && b3 != 165; break;
    case 1: *pbPresent = b1 == 8; break;
    case 2: *pbPresent = b1 == 6 && b2 == 20; break;
    case 3: *pbPresent = b1 == 6 && b2 != 20 && b3 == 165; break;
    default: break;
    }
    return 0;
}

// Frees the lines of a device that may be held by an output's link.
void FreeLines(DispContext* ctx, const DispDeviceEntry& e, MUINT32 uiKind) {
    // The nibbles count outputs from 1 and 0 means none, hence the subtraction: a low nibble of 2
    // resets output 1. The high nibble counts only when the low one is 0.
    const MUINT32 nib = e.ucLowNibble != 0 ? e.ucLowNibble : e.ucHighNibble;
    if (nib == 0) return;
    if (uiKind == 0)
        LLSIL_ResetOutput(ctx, nib - 1);
    else if (uiKind >= 23 && uiKind <= 25)
        LL_ResetLinkI2c(ctx, nib - 1);
}

// Returns whether the device answered, even when no slot could take it, so the caller retries only
// for an absent device. On a full table LL_FindFreeBus returns the table size, LL_SetBusRecord
// refuses it and the set-up write is skipped.
bool StoreFound(DispContext* ctx, DispI2cBus* cand) {
    MUINT32 present = 0;
    LL_ProbeBusDevice(ctx, cand, &present);
    if (!present) return false;
    const MUINT32 uiSlot = LL_FindFreeBus(ctx);
    if (LL_SetBusRecord(ctx, cand, uiSlot) == 0) LL_InitBusDevice(ctx, uiSlot, cand->uiProbe);
    return true;
}

}  // namespace

MUINT32 LL_HeadOfLineKind(MUINT32 k) {
    if (k >= 1 && k <= 4) return k - 1;
    if (k >= 17 && k <= 20) return k - 17;
    return 255;
}

void LL_InitBusTables(DispContext* ctx) {
    // The mutex counts exist before the first transfer, so that no transfer
    // appends a record in the middle of another table.
    if (LL_GetTableCount(ctx, DISP_KIND_MUTEX_COUNTS) == 0) LL_AllocRecord(ctx, DISP_KIND_MUTEX_COUNTS, 0, 8);
    // Record 0 drives the direct transactions, record 1 the arbitrated ones and the access
    // interface. The frequencies given here are starting values, since Prepare sets the one of the
    // bus kind.
    for (MUINT32 i = 0; i < 2; ++i) {
        DispI2cDriver* d = LL_AllocRecordAs<DispI2cDriver>(ctx, DISP_KIND_I2C_DRIVER, i);
        if (d != nullptr)
            LL_InitI2cDriver(ctx, d, LL_SetClockLine, LL_SetDataLine, LL_ReadClockLine, LL_ReadDataLine,
                             i == 0 ? 0 : 36000, 1);
    }
    for (MUINT32 i = 0; i < DISP_I2C_BUS_COUNT; ++i) {
        DispI2cBus* b = LL_AllocRecordAs<DispI2cBus>(ctx, DISP_KIND_I2C_BUS, i);
        if (b != nullptr) b->uiKind = DISP_I2C_FREE;
    }
    LL_I2cAccessInit(ctx);
}

DispI2cBus* LL_GetBus(DispContext* ctx, MUINT32 uiIndex) {
    if (uiIndex >= BusTableSize(ctx)) return nullptr;
    return LL_GetRecordAs<DispI2cBus>(ctx, DISP_KIND_I2C_BUS, uiIndex);
}

MUINT32 LL_SetBusRecord(DispContext* ctx, const DispI2cBus* rec, MUINT32 uiIndex) {
    if (uiIndex >= DISP_I2C_BUS_COUNT) return 15;
    DispI2cBus* slot = LL_GetBus(ctx, uiIndex);
    if (slot == nullptr) return DISP_I2C_MISSING;
    // The slot is wiped before the record is looked at, so a null or disabled record empties it.
    // For the same reason rec must not point at the slot itself: its uiEnabled would read 0 and
    // the contents would be lost.
    LL_MemSet(slot, 0, sizeof(*slot));
    if (rec == nullptr) return DISP_I2C_MISSING;
    if (rec->uiEnabled == 0) return 3;
    *slot = *rec;
    return 0;
}

// Free means disabled, whatever the kind, so a disabled DDC record can be taken over.
MUINT32 LL_FindFreeBus(DispContext* ctx) {
    const MUINT32 n = BusTableSize(ctx);
    for (MUINT32 i = 0; i < n; ++i)
        if (LL_GetBus(ctx, i)->uiEnabled == 0) return i;
    LL_Fail(ctx, DISP_ERR_AREA_FULL);
    return n;
}

MUINT32 LL_CountBuses(DispContext* ctx, MUINT32 uiKind, MUINT32* puiCount) {
    MUINT32 c = 0;
    for (MUINT32 i = 0; i < BusTableSize(ctx); ++i) {
        const DispI2cBus* b = LL_GetBus(ctx, i);
        if (b->uiKind == uiKind && b->uiEnabled == 1) ++c;
    }
    if (puiCount != nullptr) *puiCount = c;
    return c;
}

// Returns whether a count could be made, not the count. Discovery runs on demand while the kind
// has no enabled bus, so with no such device the BIOS entries are walked again at the next call.
// Without a current BIOS layout puiCount is left unwritten.
MUINT32 LL_GetBusCount(DispContext* ctx, MUINT32 uiKind, MUINT32* puiCount) {
    if (!LL_HasCurrentLayout(LL_GetBiosData(ctx))) return 0;
    if (LL_CountBuses(ctx, uiKind, puiCount) == 0) {
        LL_DiscoverBuses(ctx, uiKind);
        LL_CountBuses(ctx, uiKind, puiCount);
    }
    return 1;
}

// Returns 1 even when no bus matches; uiFound tells the two apart, and 0 is left for a null
// descriptor.
MUINT32 LL_FindI2cBus(DispContext* ctx, MUINT32 uiKind, MUINT32 n, DispI2cBusDesc* desc) {
    if (desc == nullptr) return 0;
    *desc = {uiKind, 0, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    for (MUINT32 i = 0; i < BusTableSize(ctx); ++i) {
        const DispI2cBus* b = LL_GetBus(ctx, i);
        // The decrement comes last in the condition, so n drops only on enabled buses of this
        // kind. With n = 1 the first match is skipped and leaves n at 0, and the second is
        // described.
        if (b->uiKind != uiKind || b->uiEnabled != 1 || n-- != 0) continue;
        *desc = {uiKind, b->uiKindIndex, i, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, b->uiEntry};
        if (uiKind == DISP_BUS_DDC || uiKind == DISP_BUS_DDC_CI || uiKind == DISP_BUS_PROTECTION) {
            // uiHead is a position in the connector order, not the head number: line kind 2 is
            // head 1, and if order[3] is 1, uiHead becomes 3.
            const MUINT8* order = LL_GetConnectorOrder(ctx);
            const MUINT32 h = LL_HeadOfLineKind(b->uiLineKind);
            for (MUINT32 o = 0; order != nullptr && o < 4; ++o)
                if (order[o] == h) desc->uiHead = o;
        } else if (uiKind >= 15 && uiKind <= 22) {
            DispDeviceEntry e;
            if (LL_GetDeviceEntry(LL_GetBiosData(ctx), b->uiEntry, &e)) {
                desc->uiHead = e.ucLowNibble;
                desc->uiSubIndex = e.ucId;
            }
        } else if (uiKind == DISP_BUS_PROCESSOR) {
            for (MUINT32 o = 0; o < 4; ++o) {
                const DispConnector* k = LL_GetConnector(ctx, o);
                const DispProcessorRecord* p =
                    (k != nullptr && k->ucProcessor != DISP_NONE8) ? LL_GetProcessor(ctx, k->ucProcessor) : nullptr;
                if (p != nullptr && p->uiBus == i) desc->uiHead = o;
            }
        }
        return 1;
    }
    return 1;
}

void LL_CreateDdcBuses(DispContext* ctx) {
    MUINT32 c = 0;
    if (LL_CountBuses(ctx, DISP_BUS_DDC, &c) != 0) return;
    MUINT32 lines[4] = {0, 0, 0, 0}, heads[4] = {0, 0, 0, 0};
    const MUINT32 n = LL_ListDdcLines(ctx, lines, 4);
    for (MUINT32 i = 0; i < n; ++i) {
        const MUINT32 h = LL_HeadOfLineKind(lines[i]);
        // Line kinds without a head give 255 and are dropped; if two lines map to one head, such
        // as 1 and 17, the later one stays.
        if (h < 4) heads[h] = lines[i];
    }
    // Records go to slots never written, disabled ones included, so that
    // every head has its three buses in order.
    MUINT32 uiSlot = 0;
    static constexpr MUINT32 kKinds[3][2] = {
        {DISP_BUS_DDC, 0xA0}, {DISP_BUS_DDC_CI, 0x6E}, {DISP_BUS_PROTECTION, 0x74}};
    for (MUINT32 h = 0; h < 4; ++h) {
        for (const auto& k : kKinds) {
            while (uiSlot < BusTableSize(ctx) && LL_GetBus(ctx, uiSlot)->uiKind != DISP_I2C_FREE) ++uiSlot;
            DispI2cBus* b = LL_GetBus(ctx, uiSlot);
            if (b == nullptr) {
                LL_Fail(ctx, DISP_ERR_AREA_FULL);
                return;
            }
            *b = {k[0], 0, 2, k[1], heads[h], 0xFFFFFFFFu, heads[h] != 0 ? 1u : 0u, 0, 0};
        }
    }
}

// Entries already stored are not recognised, so a second run for a kind would store them twice;
// LL_GetBusCount calls it only while the kind has no enabled bus.
void LL_DiscoverBuses(DispContext* ctx, MUINT32 uiKind) {
    const MUINT8* bios = LL_GetBiosData(ctx);
    for (const DiscoveryRow& row : kDiscovery) {
        if (row.ucKind != uiKind) continue;
        DispDeviceEntry e;
        MUINT32 idx = 0;
        for (MUINT32 n = 0; LL_FindNthDeviceEntry(bios, row.ucType, n, &e, &idx); ++n) {
            MUINT32 lk = 0;
            LL_LineFromEntryCode(e.ucByte6, &lk);
            // Access mode 1 selects the direct path. ucByte7 becomes uiProbe, the action
            // LL_InitBusDevice carries out after storing, and idx lets LL_FindBusOfEntry find the
            // bus again.
            DispI2cBus cand{uiKind, row.ucIndex, 1, e.usValue, lk, idx, 1, e.ucByte7, 0};
            if (StoreFound(ctx, &cand)) continue;
            FreeLines(ctx, e, uiKind);
            if (!StoreFound(ctx, &cand)) FreeLines(ctx, e, uiKind);
        }
    }
}

// Besides testing, it can refine the record: for kind 1 the pair in registers 74 and 75 picks
// uiKindIndex, which later selects the transaction row, so 131 and 71 give index 1. Presence is
// reported apart from the code, because a transfer can succeed on a device that fails
// identification.
MUINT32 LL_ProbeBusDevice(DispContext* ctx, DispI2cBus* b, MUINT32* puiPresent) {
    bool bPresent = false;
    MUINT32 r = 0;
    MUINT8 v = 0;
    const MUINT32 k = b->uiKind;
    if (k == 0) {
        r = IdentifyKind0(ctx, b, &bPresent);
    } else if (k == 1) {
        if ((r = ReadReg(ctx, b, 74, &v)) == 0) {
            MUINT8 w = 0;
            r = ReadReg(ctx, b, 75, &w);
            if (r == 0) {
                if (v == 129 && w == 29)
                    b->uiKindIndex = 2, bPresent = true;
                else if (v == 131 && w == 71)
                    b->uiKindIndex = 1, bPresent = true;
                else if (v == 128 && w == 57)
                    b->uiKindIndex = 0, bPresent = true;
                else
                    r = DISP_PROBE_UNHANDLED;
            }
        }
    } else if (k == 2 || k == 3 || k == 7 || k == 9 || (k >= 15 && k <= 26) || k == 13 || k == 14 || k == 28 ||
               k == 29) {
        r = ReadReg(ctx, b, 0, &v);
        bPresent = r == 0;
    } else if (k == 4) {
        if (b->uiKindIndex != 0) {
            r = DISP_PROBE_UNHANDLED;
        } else {
            r = ReadReg(ctx, b, 7, &v);
            if (r == 0) r = ReadReg(ctx, b, 8, &v);
        }
    } else if (k == 5) {
        // This kind is read over the arbitrated path, since its lines may need claiming first. An
        // index other than 0 counts as present without a transfer.
        if (b->uiKindIndex == 0) r = LL_I2cArbitratedTransaction(ctx, b, 20, &v, 1, 1);
        bPresent = r == 0;
    } else if (k == 6 || k == 12) {
        r = ReadReg(ctx, b, 37, &v);
        bPresent = r == 0;
    } else if (k == 8 || k == 27) {
        if (b->uiKindIndex != 0) {
            r = DISP_PROBE_UNHANDLED;
        } else {
            const MUINT8* bios = LL_GetBiosData(ctx);
            bPresent = LL_HasDdcPins(bios, b->uiLineKind) || LL_HasLinePins(bios, b->uiLineKind);
        }
    } else {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
    }
    b->uiResult = r;
    if (puiPresent != nullptr) *puiPresent = bPresent ? 1 : 0;
    return r;
}

// Turns the action number into a register, a value and the bus kinds it is meant for, and writes
// only if the bus has such a kind, so that an action does not reach a different device. Action 0
// asks for nothing.
void LL_InitBusDevice(DispContext* ctx, MUINT32 uiBus, MUINT32 uiAction) {
    DispI2cBus* b = LL_GetBus(ctx, uiBus);
    if (b == nullptr || uiAction == 0) return;
    MUINT32 uiRegister = 0, uiKindA = 0xFFFFFFFFu, uiKindB = 0xFFFFFFFFu;
    MUINT8 v = 0;
    switch (uiAction) {
    case 3:
    case 4:
        uiKindA = 15;
        uiRegister = 14;
        v = uiAction == 3 ? 0x24 : 0x26;
        break;
    case 5: {
        uiKindA = 28;
        uiKindB = 13;
        // Register 516 is 0x0204 and needs two sub-address bytes, which the rows of kinds 13 and
        // 28 provide. The value stays 0 if the entry cannot be read.
        uiRegister = 516;
        DispDeviceEntry e;
        if (LL_GetDeviceEntry(LL_GetBiosData(ctx), b->uiEntry, &e)) v = MUINT8(e.uiW4);
        break;
    }
    case 6:
    case 7:
        uiKindA = 17;
        uiRegister = 239;
        v = uiAction == 6 ? 0x60 : 0x62;
        break;
    default: LL_Fail(ctx, DISP_ERR_NOT_SUPPORTED); return;
    }
    if (b->uiKind != uiKindA && b->uiKind != uiKindB) {
        LL_Fail(ctx, DISP_ERR_MODE_UNSUPPORTED);
        return;
    }
    LL_I2cWrite(ctx, uiBus, uiRegister, &v, 1);
}

MUINT32 LL_GetBusResult(DispContext* ctx, MUINT32 uiBus) {
    const DispI2cBus* b = LL_GetBus(ctx, uiBus);
    return b != nullptr ? b->uiResult : 0;
}

MUINT32 LL_FindBusOfEntry(DispContext* ctx, MUINT32 uiEntry) {
    for (MUINT32 i = 0; i < BusTableSize(ctx); ++i)
        if (LL_GetBus(ctx, i)->uiEntry == uiEntry && LL_GetBus(ctx, i)->uiEnabled == 1) return i;
    return 0xFFFFFFFFu;
}

void LL_InitAllBuses(DispContext* ctx) {
    for (MUINT32 i = 0; i < BusTableSize(ctx); ++i) {
        DispI2cBus* b = LL_GetBus(ctx, i);
        if (b->uiKind == DISP_I2C_FREE || b->uiEnabled != 1) continue;
        MUINT32 present = 0;
        // Probed again before the set-up write, so a device that does not answer now is skipped.
        LL_ProbeBusDevice(ctx, b, &present);
        if (present) LL_InitBusDevice(ctx, i, b->uiProbe);
    }
    for (MUINT32 o = 0; o < 4; ++o) {
        const DispConnector* k = LL_GetConnector(ctx, o);
        const DispLinkRecord* l = (k != nullptr && k->ucLink != DISP_NONE8) ? LL_GetLink(ctx, k->ucLink) : nullptr;
        if (l == nullptr) continue;
        if (l->uiLinkKind == DISP_LINK_DP)
            LL_StartLinkI2c(ctx, o);
        else if (l->uiLinkKind == DISP_LINK_TMDS)
            LLSIL_SetResetLine(ctx, o, 1);
    }
}
