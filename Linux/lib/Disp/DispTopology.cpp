/*
 * Builds the tables that describe the board's display paths (connectors, monitor states, links,
 * processors and the board link controller) and looks records up in them. LL_BuildTopologyTables
 * runs first: it creates the records with neutral values, resets the transmitters and fills links
 * and processors from the BIOS device entries. LL_CompleteConnectors then ties each connector to
 * its encoders, link and processor by searching those tables, so it finds nothing if it runs too
 * early. Lookups by output go through the connector order, a four-byte map from output to record
 * index, while the Record functions take the index itself.
 */
#include "Linux/lib/Disp/DispTopology.h"

#include "Linux/lib/Disp/DispBios.h"
#include "Linux/lib/Disp/DispBoardId.h"
#include "Linux/lib/Disp/DispFamily.h"
#include "Linux/lib/Disp/DispHelpers.h"
#include "Linux/lib/Disp/DispI2cBus.h"
#include "Linux/lib/Disp/DispBoardLink.h"
#include "Linux/lib/Disp/DispBoardText.h"
#include "Linux/lib/Disp/DispDp.h"
#include "Linux/lib/Disp/DispProcessor.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTmds.h"

namespace {

// The count check turns an index past the end of the table, including a "none" marker, into null
// instead of a record access.
template <class T>
T* Get(DispContext* ctx, MUINT32 uiKind, MUINT32 uiIndex) {
    if (uiIndex >= LL_GetTableCount(ctx, uiKind)) return nullptr;
    return LL_GetRecordAs<T>(ctx, uiKind, uiIndex);
}

// The upper 16 bits hold the clock in units of 10: 0x40740000 has 0x4074 = 16500 there and gives
// 165000. The default applies when the whole word is 0, not when just the upper half is.
MUINT32 MaxClockOf(const DispDeviceEntry& e, MUINT32 uiDefault) {
    return e.uiW1 == 0 ? uiDefault : (e.uiW1 >> 16) * 10;
}

// A link record at the next index of the link table, filled from the bus's
// BIOS entry. Null when the allocator could not place it.
DispLinkRecord* NewLink(DispContext* ctx, const DispI2cBusDesc& d, MUINT32 uiLinkKind, DispDeviceEntry* pe) {
    DispLinkRecord* l = LL_AllocRecordAs<DispLinkRecord>(ctx, DISP_KIND_LINK, LL_GetTableCount(ctx, DISP_KIND_LINK));
    if (l == nullptr) return nullptr;
    // The record has already been allocated at this point, so it keeps its place in the table and
    // later links get the following indices.
    if (!LL_GetDeviceEntry(LL_GetBiosData(ctx), d.uiEntry, pe)) return nullptr;  // stays zero
    l->uiBus = d.uiIndex;
    l->uiLinkKind = uiLinkKind;
    l->uiEntryType = pe->ucType;
    l->uiKindIndex = d.uiKindIndex;
    l->ucCode = pe->ucId;
    l->ucDigitalConnector = pe->ucHighNibble;
    l->ucAnalogConnector = pe->ucLowNibble;
    return l;
}

MUINT32 Count(DispContext* ctx, MUINT32 uiKind) {
    MUINT32 n = 0;
    LL_GetBusCount(ctx, uiKind, &n);
    return n;
}

// The order of the four groups fixes the link indices: TMDS, DP, encoder, lanes. LL_FindLinkByCode
// returns the first match and LL_SetSecondaryConnectors uses links 0 and 1 directly, so moving a
// group changes which link a connector gets.
void BuildLinks(DispContext* ctx) {
    DispI2cBusDesc d;
    DispDeviceEntry e;
    Count(ctx, DISP_BUS_TMDS);
    for (MUINT32 n = 0; LL_FindI2cBus(ctx, DISP_BUS_TMDS, n, &d) && d.uiFound; ++n)
        if (DispLinkRecord* l = NewLink(ctx, d, DISP_LINK_TMDS, &e)) l->uiMaxClock = MaxClockOf(e, 165000);

    // The lines are tested before the DP links are built, and a result of 0 resets that output's
    // I2C. The results are kept because a 0 also forces the reinitialization further down.
    MUINT32 auiLines[4];
    for (MUINT32 o = 0; o < 4; ++o) {
        auiLines[o] = LL_TestLinkLines(ctx, o);
        if (auiLines[o] == 0) LL_ResetLinkI2c(ctx, o);
    }

    Count(ctx, DISP_BUS_DP);
    Count(ctx, DISP_BUS_DP_THIRD);
    const MUINT32 uiLinks = Count(ctx, DISP_BUS_DP_AUX);
    // One index pairs the main, auxiliary and third bus of a link. The auxiliary count and the
    // limit of four bound the loop, and a missing main bus ends it; a missing auxiliary or third
    // bus is just recorded as 0xFFFFFFFF.
    for (MUINT32 i = 0; i < uiLinks && i < 4; ++i) {
        if (!LL_FindI2cBus(ctx, DISP_BUS_DP, i, &d) || !d.uiFound) break;
        DispLinkRecord* l = NewLink(ctx, d, DISP_LINK_DP, &e);
        if (l == nullptr) continue;
        // This limit from the BIOS holds while the link is brought up; LL_DpGetMaxPixelClock
        // replaces it at the end of the pass.
        l->uiMaxClock = MaxClockOf(e, 330000);
        DispI2cBusDesc aux, third;
        LL_FindI2cBus(ctx, DISP_BUS_DP_AUX, i, &aux);
        LL_FindI2cBus(ctx, DISP_BUS_DP_THIRD, i, &third);
        l->uiAuxBus = aux.uiFound ? aux.uiIndex : 0xFFFFFFFFu;
        l->uiThirdBus = third.uiFound ? third.uiIndex : 0xFFFFFFFFu;
        // Connector numbers in the BIOS entry count from 1, so 1-4 become outputs 0-3. The range
        // check keeps a 0 from wrapping around in the subtraction.
        if (l->ucDigitalConnector >= 1 && l->ucDigitalConnector <= 4 &&
            (auiLines[i] == 0 || LL_DpIsPoweredUp(ctx, l) == 0))
            LLDP_Reinitialize(ctx, l, l->ucDigitalConnector - 1u);
        l->uiMaxClock = LL_DpGetMaxPixelClock(ctx, l);
    }

    Count(ctx, DISP_BUS_ENCODER);
    for (MUINT32 n = 0; LL_FindI2cBus(ctx, DISP_BUS_ENCODER, n, &d) && d.uiFound; ++n) {
        DispLinkRecord* l = NewLink(ctx, d, DISP_LINK_ENCODER, &e);
        if (l == nullptr) continue;
        // Each half of the word carries its own clock: 0x40743A02 gives 165000 from the upper half
        // and 148500 from the lower.
        l->uiMaxClock = e.uiW1 == 0 ? 165000 : (e.uiW1 >> 16) * 10;
        l->uiSecondClock = e.uiW1 == 0 ? 165000 : (e.uiW1 & 0xFFFF) * 10;
    }

    Count(ctx, DISP_BUS_LANES);
    for (MUINT32 n = 0; LL_FindI2cBus(ctx, DISP_BUS_LANES, n, &d) && d.uiFound; ++n) {
        DispLinkRecord* l = NewLink(ctx, d, DISP_LINK_LANES, &e);
        if (l == nullptr) continue;
        // The nibble packs two 2-bit lane numbers: 0x9 is binary 1001, so lane A is 1 and lane B
        // is 2.
        l->ucLaneA = e.ucLowNibble & 3;
        l->ucLaneB = (e.ucLowNibble >> 2) & 3;
        l->uiMaxClock = MaxClockOf(e, 165000);
    }
}

// Processor n of the bus search lands in record n. The record is filled before the version query,
// which names the processor by that index; if the query fails, uiFirmware is not written.
void BuildProcessors(DispContext* ctx) {
    DispI2cBusDesc d;
    Count(ctx, DISP_BUS_PROCESSOR);
    for (MUINT32 n = 0; LL_FindI2cBus(ctx, DISP_BUS_PROCESSOR, n, &d) && d.uiFound; ++n) {
        DispProcessorRecord* p = LL_AllocRecordAs<DispProcessorRecord>(ctx, DISP_KIND_DEVICE, n);
        DispDeviceEntry e;
        if (p == nullptr || !LL_GetDeviceEntry(LL_GetBiosData(ctx), d.uiEntry, &e)) continue;
        p->uiBus = d.uiIndex;
        p->uiKind = DISP_BUS_PROCESSOR;
        p->uiKindIndex = d.uiKindIndex;
        p->ucCode = e.ucId;
        p->ucConnectorCodeA = e.ucL1;
        p->ucConnectorCodeB = e.ucL2;
        p->auiLines[0] = p->auiLines[1] = 0xFFFFFFFFu;
        MUINT32 v = 0;
        if (LL_ReadProcessorVersion(ctx, n, &v)) p->uiFirmware = v;
    }
}

void BuildController(DispContext* ctx) {
    const MUINT32 n13 = Count(ctx, DISP_BUS_CONTROLLER), n28 = Count(ctx, DISP_BUS_CONTROLLER_B);
    if (n13 == 0 && n28 == 0) return;
    DispControllerRecord* c = LL_AllocRecordAs<DispControllerRecord>(ctx, DISP_KIND_BOARD_LINK, 0);
    if (c == nullptr) return;
    DispI2cBusDesc d;
    // Only one controller record exists, and the first bus kind wins when both are present.
    c->uiKind = n13 != 0 ? DISP_BUS_CONTROLLER : DISP_BUS_CONTROLLER_B;
    if (LL_FindI2cBus(ctx, c->uiKind, 0, &d) && d.uiFound) c->uiBus = d.uiIndex;
    // Marked as absent before the search and detection calls below run.
    c->uiControllerBus = 0xFFFFFFFFu;
    Count(ctx, DISP_BUS_CONTROLLER_LINK);
    LL_FindLinkController(ctx, nullptr, nullptr);
    LL_DetectBoardLink(ctx);
    if (Count(ctx, DISP_BUS_LANES) != 0) {
        // Any lanes bus rules out the sync feature, whatever the detection found. Without one, a
        // detected sync feature is cleared to a known start, in step with the two cached values.
        c->auiCapability[DISP_LINK_FEATURE_SYNC] = 0;
        c->uiSyncCached = c->uiSyncMode4 = 0;
    } else {
        c->uiSyncCached = c->uiSyncMode4 = 0;
        if (c->auiCapability[DISP_LINK_FEATURE_SYNC]) LL_ClearBoardLinkSync(ctx);
    }
}

}  // namespace

MUINT8* LL_GetConnectorOrder(DispContext* ctx) {
    if (LL_GetTableCount(ctx, DISP_KIND_CONNECTOR_ORDER) == 0) return nullptr;
    return static_cast<MUINT8*>(LL_GetRecord(ctx, DISP_KIND_CONNECTOR_ORDER, 0, 4));
}
DispConnector* LL_GetConnectorRecord(DispContext* ctx, MUINT32 i) {
    return Get<DispConnector>(ctx, DISP_KIND_CONNECTOR, i);
}
DispMonitorState* LL_GetMonitorRecord(DispContext* ctx, MUINT32 i) {
    return Get<DispMonitorState>(ctx, DISP_KIND_MONITOR_STATE, i);
}
DispLinkRecord* LL_GetLink(DispContext* ctx, MUINT32 i) { return Get<DispLinkRecord>(ctx, DISP_KIND_LINK, i); }
DispProcessorRecord* LL_GetProcessor(DispContext* ctx, MUINT32 i) {
    return Get<DispProcessorRecord>(ctx, DISP_KIND_DEVICE, i);
}
DispControllerRecord* LL_GetController(DispContext* ctx) {
    return Get<DispControllerRecord>(ctx, DISP_KIND_BOARD_LINK, 0);
}

// Takes an output, not a record index. Null means the order table is not built yet, the output is
// above 3, or the order names a record that does not exist.
DispConnector* LL_GetConnector(DispContext* ctx, MUINT32 uiOutput) {
    const MUINT8* order = LL_GetConnectorOrder(ctx);
    return (order != nullptr && uiOutput < 4) ? LL_GetConnectorRecord(ctx, order[uiOutput]) : nullptr;
}

DispMonitorState* LL_GetMonitorState(DispContext* ctx, MUINT32 uiOutput) {
    const MUINT8* order = LL_GetConnectorOrder(ctx);
    return (order != nullptr && uiOutput < 4) ? LL_GetMonitorRecord(ctx, order[uiOutput]) : nullptr;
}

// uiMode 2 compares the digital connector number and 1 the analog one; both count from 1. The
// search stops below DISP_NONE8, so a valid index cannot be mistaken for the "none" result and
// fits the byte fields that store it.
MUINT32 LL_FindLinkByCode(DispContext* ctx, MUINT32 uiCode, MUINT32 uiConnector, MUINT32 uiMode) {
    if (uiMode != 1 && uiMode != 2) return DISP_NONE8;
    for (MUINT32 i = 0; i < LL_GetTableCount(ctx, DISP_KIND_LINK) && i < DISP_NONE8; ++i) {
        const DispLinkRecord* l = LL_GetLink(ctx, i);
        const MUINT32 c = uiMode == 2 ? l->ucDigitalConnector : l->ucAnalogConnector;
        if (l->ucCode == uiCode && c == uiConnector) return i;
    }
    return DISP_NONE8;
}

// Both codes of a processor must be among the connector's three, in any order, and 0 never counts
// as a match. For a connector with codes 1, 17 and 0, a processor with 17 and 1 matches, but one
// with 17 and 0 does not.
MUINT32 LL_FindDisplayProcessor(DispContext* ctx, MUINT32 a, MUINT32 b, MUINT32 e) {
    auto named = [&](MUINT32 c) { return c != 0 && (c == a || c == b || c == e); };
    for (MUINT32 i = 0; i < LL_GetTableCount(ctx, DISP_KIND_DEVICE) && i < DISP_NONE8; ++i) {
        const DispProcessorRecord* p = LL_GetProcessor(ctx, i);
        if (p->uiKindIndex != DISP_NONE8 && named(p->ucConnectorCodeA) && named(p->ucConnectorCodeB)) return i;
    }
    return DISP_NONE8;
}

void LL_MapConnectorCodes(DispContext* ctx) {
    const MUINT8* bios = LL_GetBiosData(ctx);
    for (MUINT32 c = 0; c < 4; ++c) {
        const MUINT32 D = LL_GetConnectorDescriptor(bios, c);
        DispConnector* k = LL_GetConnectorRecord(ctx, c);
        // An empty descriptor leaves the connector as LL_BuildTopologyTables made it, which means
        // disabled.
        if (D == 0 || k == nullptr) continue;
        k->uiEnabled = 1;
        k->ucDac = k->ucSecondEncoder = k->ucAnalogLink = DISP_NONE8;
        // Three code bytes, lowest first. A descriptor of 0x00001101 gives a = 1 and b = 17, so
        // the connector gets DAC 0 and encoder 0, without a second digital link.
        const MUINT32 a = D & 0xFF, b = (D >> 8) & 0xFF, e = (D >> 16) & 0xFF;
        if (a != 0) {
            if (a == 1 || a == 2)
                k->ucDac = MUINT8(a - 1);
            else if (a >= 17 && a <= 20)
                k->ucSecondEncoder = MUINT8(a - 17);
            else if (a == 70)
                k->ucSecondEncoder = 2;
            k->ucAnalogLink = MUINT8(LL_FindLinkByCode(ctx, a, c + 1, 1));
        }
        if (b != 0) {
            switch (b) {
            case 17:
            case 49:
            case 65: k->ucEncoder = 0; break;
            case 18:
            case 67: k->ucEncoder = 1; break;
            case 19:
            case 51:
            case 69: k->ucEncoder = 2; break;
            case 20: k->ucEncoder = 3; break;
            default: k->ucEncoder = DISP_NONE8; break;
            }
            k->ucLink = MUINT8(LL_FindLinkByCode(ctx, b, c + 1, 2));
        }
        if (e != 0) {
            // Runs after the analog code, so a code listed here overrides a second encoder chosen
            // from a; an unlisted one leaves that choice in place.
            switch (e) {
            case 18:
            case 22:
            case 68: k->ucSecondEncoder = 1; break;
            case 20: k->ucSecondEncoder = 3; break;
            case 21:
            case 66: k->ucSecondEncoder = 0; break;
            case 23:
            case 70: k->ucSecondEncoder = 2; break;
            default: break;
            }
            k->ucSecondLink = MUINT8(LL_FindLinkByCode(ctx, e, c + 1, 2));
        }
        k->ucProcessor = MUINT8(LL_FindDisplayProcessor(ctx, a, b, e));
    }
}

// This family gets a fixed layout of two connectors instead of descriptors. BIOS byte 417 with 20
// or 21 crosses the two encoders, while DACs and links keep their order.
DispConnector* LL_SetSecondaryConnectors(DispContext* ctx) {
    DispConnector* k0 = LL_GetConnectorRecord(ctx, 0);
    DispConnector* k1 = LL_GetConnectorRecord(ctx, 1);
    if (k0 == nullptr || k1 == nullptr) return k1;
    const MUINT32 b417 = LL_BiosRead8(LL_GetBiosData(ctx), 417);
    const bool bSwap = b417 == 20 || b417 == 21;
    k0->uiEnabled = k1->uiEnabled = 1;
    k0->ucDac = 0;
    k1->ucDac = 1;
    k0->ucEncoder = bSwap ? 1 : 0;
    k1->ucEncoder = bSwap ? 0 : 1;
    k0->ucLink = 0;
    k1->ucLink = 1;
    return k1;
}

void LL_CompleteConnectors(DispContext* ctx) {
    switch (LL_GetFamily(ctx)) {
    case DISP_FAMILY_PRIMARY: LL_MapConnectorCodes(ctx); break;
    case DISP_FAMILY_SECONDARY: LL_SetSecondaryConnectors(ctx); break;
    default: break;
    }
}

void LL_BuildTopologyTables(DispContext* ctx) {
    MUINT8* order = static_cast<MUINT8*>(LL_AllocRecord(ctx, DISP_KIND_CONNECTOR_ORDER, 0, 4));
    if (order != nullptr)
        for (MUINT8 i = 0; i < 4; ++i) order[i] = i;
    for (MUINT32 i = 0; i < 4; ++i) {
        DispConnector* k = LL_AllocRecordAs<DispConnector>(ctx, DISP_KIND_CONNECTOR, i);
        if (k == nullptr) continue;
        // The fill comes first, because the assignments after it replace the 0xFF pattern in
        // fields that need another start value.
        LL_MemSet(k, 0xFF, 12);
        k->uiEnabled = 0;
        k->uiOff = 1;
        k->uiLettered = 0;
        k->uiSignalChosen = 1;
        k->uiSignalInEffect = 0xFFFFFFFFu;
        k->auiUnread[0] = k->auiUnread[1] = 0;
        k->uiOn = 0;
        k->uiBitsPerComponent = 0xFFFFFFFFu;
        k->uiBlank = 0;
    }

    LL_CreateDdcBuses(ctx);
    // If just heads 0 and 2 have DDC lines, output 1 gets -1 and output 2 gets the bus of head 2.
    for (MUINT32 n = 0; n < 4; ++n) {
        // The DDC bus whose lines belong to this output's head: with a head
        // without DDC lines, the n-th enabled bus would be another head's.
        MINT32 iBus = -1;
        DispI2cBusDesc d;
        for (MUINT32 i = 0; iBus < 0 && LL_FindI2cBus(ctx, DISP_BUS_DDC, i, &d) && d.uiFound; ++i)
            if (d.uiHead == n) iBus = MINT32(d.uiIndex);
        DispMonitorState* m = LL_AllocRecordAs<DispMonitorState>(ctx, DISP_KIND_MONITOR_STATE, n);
        if (m != nullptr) m->iDdcBus = iBus;
    }
    // Records 4-7 start as copies of 0-3. The loop has to follow the one above so that the copies
    // include the DDC bus.
    for (MUINT32 n = 0; n < 4; ++n) {
        DispMonitorState* m = LL_AllocRecordAs<DispMonitorState>(ctx, DISP_KIND_MONITOR_STATE, 4 + n);
        const DispMonitorState* live = LL_GetMonitorRecord(ctx, n);
        if (m != nullptr && live != nullptr) *m = *live;
    }
    for (MUINT32 h = 0; h < 4; ++h) LL_AllocRecordAs<DispHeadProcessor>(ctx, DISP_KIND_LINK_STATE, h);

    // Processors, controller and links are read from BIOS entries, so without the current layout
    // their tables stay empty.
    const bool bCurrent = LL_HasCurrentLayout(LL_GetBiosData(ctx));
    if (bCurrent) {
        BuildProcessors(ctx);
        BuildController(ctx);
    }
    // The preset of 1 means a full reset pulse unless the property says otherwise; with 0 the
    // lines are only raised. The reset comes after BuildController because the lines of outputs 0
    // and 1 may run through the board link, and before BuildLinks so that the links are examined
    // with their transmitters out of reset.
    MUINT32 uiReset = 1;
    LL_GetProperty(ctx, 9, &uiReset);
    LLSIL_ResetAll(ctx, uiReset);
    if (bCurrent) BuildLinks(ctx);

    static constexpr MUINT32 kCounted[] = {15, 16, 17};
    for (MUINT32 k : kCounted) Count(ctx, k);
    LL_AllocRecordAs<DispHeadState>(ctx, DISP_KIND_BANDWIDTH, 0);
    LL_LoadEepromEventRecord(ctx, LL_AllocRecordAs<DispEventRecord>(ctx, DISP_KIND_EVENT_LOG, 0));
}
