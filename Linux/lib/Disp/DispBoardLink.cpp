/*
 * Talks over I2C to a board's link device and keeps what it learns in that board's
 * DispControllerRecord. Registers are reached either on the record's own bus or on the controller
 * bus that LL_FindLinkController returns; that bus may belong to another board, so bus index and
 * context have to be used as a pair. LL_DetectBoardLink fills the capability words, and the ID,
 * line pulse and sync setup do nothing without them, so detection has to run first. The
 * option-block searches at the end work on a plain byte buffer and touch no hardware.
 */
#include "Linux/lib/Disp/DispBoardLink.h"

#include "Linux/lib/Disp/DispBios.h"
#include "Linux/lib/Disp/DispBoardId.h"
#include "Linux/lib/Disp/DispCrtcProgram.h"
#include "Linux/lib/Disp/DispCrtcRecord.h"
#include "Linux/lib/Disp/DispFamily.h"
#include "Linux/lib/Disp/DispI2c.h"
#include "Linux/lib/Disp/DispI2cBus.h"
#include "Linux/lib/Disp/DispRegAccess.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTopology.h"

namespace {

// Marks a record whose own board has no known controller bus.
constexpr MUINT32 kNoBus = 0xFFFFFFFFu;

MUINT32 Read8(DispContext* ctx, MUINT32 uiBus, MUINT32 uiRegister, MUINT8* pucValue) {
    return LL_I2cRead(ctx, uiBus, uiRegister, pucValue, 1);
}
MUINT32 Write8(DispContext* ctx, MUINT32 uiBus, MUINT32 uiRegister, MUINT32 uiValue) {
    MUINT8 v = MUINT8(uiValue);
    return LL_I2cWrite(ctx, uiBus, uiRegister, &v, 1);
}

// The (n+1)-th usable bus of a kind in a context, counting (and so creating)
// the kind's buses first.
bool NthBus(DispContext* c, MUINT32 uiKind, MUINT32 n, DispI2cBusDesc* d) {
    MUINT32 uiCount = 0;
    if (LL_CountBuses(c, uiKind, &uiCount) == 0) LL_GetBusCount(c, uiKind, &uiCount);
    return n < uiCount && LL_FindI2cBus(c, uiKind, n, d) && d->uiFound;
}

MUINT16 Le16(const MUINT8* p) { return MUINT16(p[0] | p[1] << 8); }

// An option entry starts at o: its marker, then the kind and length bytes.
// Markers are looked for up to offset 123.
bool EntryAt(const MUINT8* b, MUINT32 o) { return o <= 123 && Le16(b + o) == DISP_OPTION_MARKER; }

// The EEPROM transfer of board uiBoard through the link device's bus of the
// board's own context, in 16-byte pieces.
bool TransferPieces(DispContext* bctx, MUINT8* pucBuffer, MUINT32 uiLength, MUINT32 bWrite) {
    const DispControllerRecord* r = LL_GetBoardLink(bctx);
    if (r == nullptr) return false;
    const MUINT32 uiBus = r->uiKind == DISP_BUS_CONTROLLER ? r->uiBus : r->uiControllerBus;
    // Pieces start at EEPROM address 0 and so stay on multiples of the piece size: 40 bytes go as
    // 16, 16 and 8 at 0, 16 and 32. A failed piece ends the transfer with the earlier ones already
    // done.
    for (MUINT32 o = 0; o < uiLength; o += DISP_LINK_EEPROM_PIECE) {
        const MUINT32 n = uiLength - o < DISP_LINK_EEPROM_PIECE ? uiLength - o : DISP_LINK_EEPROM_PIECE;
        if (!LL_BitBangTransfer(bctx, uiBus, DISP_LINK_EEPROM_ADDRESS | (bWrite ? 0 : 1), o, pucBuffer + o, n, !bWrite))
            return false;
        // A serial EEPROM does not answer while it stores written data, so each piece is followed
        // by a 6 ms wait.
        if (bWrite) LL_Delay(bctx, 6000);
    }
    return true;
}

}  // namespace

MUINT32 LL_IsClientContext(DispContext* ctx, const void* pvContext) {
    static constexpr MUINT32 kKinds[2] = {DISP_CLIENT_SYNC, DISP_CLIENT_BUSES};
    for (MUINT32 uiKind : kKinds) {
        void* p = nullptr;
        for (MUINT32 i = 0; LL_EnumClientContext(ctx, uiKind, i, &p) == 0; ++i)
            if (p != nullptr && p == pvContext) return 1;
    }
    return 0;
}

DispControllerRecord* LL_GetBoardLink(DispContext* ctx) { return LL_GetController(ctx); }

MUINT32 LL_BoardLinkHas(DispContext* ctx, MUINT32 uiFeature) {
    const DispControllerRecord* r = LL_GetBoardLink(ctx);
    return (r != nullptr && uiFeature < 4) ? r->auiCapability[uiFeature] : 0;
}

MUINT32 LL_BitBangTransfer(DispContext* ctx, MUINT32 uiBus, MUINT32 uiAddress, MUINT32 uiOffset, MUINT8* pucBuffer,
                           MUINT32 uiLength, MUINT32 bRead) {
    const DispI2cBus* b = LL_GetBus(ctx, uiBus);
    if (b == nullptr || pucBuffer == nullptr || uiLength == 0) return 0;
    // The device is a serial EEPROM on the bus's lines: its own address and
    // the EEPROM's one-byte word addresses.
    DispI2cBus device = *b;
    // The changes go into a local copy, so the bus table entry keeps its own kind and address.
    device.uiKind = DISP_BUS_EEPROM;
    device.uiKindIndex = DISP_BUS_EEPROM;
    // Bit 0 of an I2C address byte is the direction; it is cleared here and the direction travels
    // in bRead.
    device.uiAddress = uiAddress & 0xFE;
    return LL_I2cDirectTransaction(ctx, &device, uiOffset, pucBuffer, uiLength, bRead ? 1 : 0) == 0 ? 1 : 0;
}

MUINT32 LL_FindBoardBus(DispContext* ctx, MUINT32 uiBoard, MUINT32 uiBusKind, DispContext** ppContext,
                        MUINT32* puiBus) {
    void* p = nullptr;
    for (MUINT32 i = 0; LL_EnumClientContext(ctx, DISP_CLIENT_BUSES, i, &p) == 0; ++i) {
        DispContext* c = static_cast<DispContext*>(p);
        DispI2cBusDesc d;
        // NthBus answers false past the last bus and at a bus not marked found; either ends the
        // walk of this context and the next one is tried.
        for (MUINT32 n = 0; c != nullptr && NthBus(c, uiBusKind, n, &d); ++n) {
            // uiHead counts boards from 1, so uiBoard 0 matches uiHead 1.
            if (d.uiHead != uiBoard + 1) continue;
            if (ppContext != nullptr) *ppContext = c;
            if (puiBus != nullptr) *puiBus = d.uiIndex;
            return 1;
        }
    }
    return 0;
}

MUINT32 LL_FindLinkController(DispContext* ctx, MUINT32* puiBus, DispContext** ppContext) {
    DispControllerRecord* r = LL_GetBoardLink(ctx);
    if (r == nullptr) return 0;
    DispContext* c = ctx;
    MUINT32 uiBus = r->uiControllerBus;
    DispI2cBusDesc d;
    // The board's own bus is preferred and stored in the record, so later calls skip this search.
    if (uiBus == kNoBus && NthBus(ctx, DISP_BUS_CONTROLLER_LINK, 0, &d)) {
        r->uiControllerBus = uiBus = d.uiIndex;
        r->uiControllerBusKind = DISP_BUS_CONTROLLER_LINK;
    }
    // A controller on another board is looked up each time: its bus index
    // belongs to that board's bus table, not to this board's record.
    void* p = nullptr;
    // Runs only when this board has no controller bus, and stops at the first other board that has
    // one, because uiBus then differs from kNoBus.
    for (MUINT32 i = 0; uiBus == kNoBus && LL_EnumClientContext(ctx, DISP_CLIENT_BUSES, i, &p) == 0; ++i) {
        DispContext* other = static_cast<DispContext*>(p);
        if (other != nullptr && other != ctx && NthBus(other, DISP_BUS_CONTROLLER_LINK, 0, &d)) {
            c = other;
            uiBus = d.uiIndex;
        }
    }
    if (uiBus == kNoBus) return 0;
    if (puiBus != nullptr) *puiBus = uiBus;
    if (ppContext != nullptr) *ppContext = c;
    return 1;
}

void LL_DetectBoardLink(DispContext* ctx) {
    DispControllerRecord* r = LL_GetBoardLink(ctx);
    if (r == nullptr) return;
    // Cleared first, so a failed read or another kind of device leaves the features off.
    for (MUINT32& w : r->auiCapability) w = 0;
    bool bFeatures = false;
    if (r->uiKind == DISP_BUS_CONTROLLER) {
        MUINT32 uiMajor = 0;
        bFeatures = LL_ReadBoardLinkVersion(ctx, &uiMajor, nullptr, nullptr) && uiMajor >= 4;
    } else if (r->uiKind == DISP_BUS_CONTROLLER_B) {
        // One board variant never has the features.
        const MUINT32 fw = ctx->poShared->oBoardInfo.uiFirmwareVersion;
        MUINT32 uiPacked = 0;
        // The excluded firmware words come from version codes 0x5780 and 0x5781 (1400 + 6000 =
        // 7400). For them the date is not read, so the record's date fields stay as they were.
        // Packed dates compare as plain numbers because the year is on top, then month, then day.
        bFeatures = !((fw >> 16) == 7400 && (fw & 0xFFFF) <= 1) &&
                    LL_ReadBoardLinkDate(ctx, nullptr, nullptr, nullptr, &uiPacked) &&
                    uiPacked >= DISP_LINK_DATE_FEATURES;
    }
    if (bFeatures)
        for (MUINT32& w : r->auiCapability) w = 1;
}

MUINT32 LL_ReadBoardLinkVersion(DispContext* ctx, MUINT32* puiMajor, MUINT32* puiMinor, MUINT32* puiRevision) {
    DispControllerRecord* r = LL_GetBoardLink(ctx);
    MUINT8 v = 0, rev = 0;
    // Both reads have to succeed before the record or an output changes. A version byte of 0x42
    // means major 4, minor 2.
    if (r == nullptr || !Read8(ctx, r->uiBus, DISP_LINK_VERSION, &v) || !Read8(ctx, r->uiBus, DISP_LINK_REVISION, &rev))
        return 0;
    r->aucVersion13[0] = MUINT8(v >> 4);
    r->aucVersion13[1] = MUINT8(v & 15);
    r->aucVersion13[2] = rev;
    if (puiMajor != nullptr) *puiMajor = v >> 4;
    if (puiMinor != nullptr) *puiMinor = v & 15;
    if (puiRevision != nullptr) *puiRevision = rev;
    return 1;
}

MUINT32 LL_ReadBoardLinkDate(DispContext* ctx, MUINT32* puiYear, MUINT32* puiMonth, MUINT32* puiDay,
                             MUINT32* puiPacked) {
    MUINT32 uiBus = 0;
    DispContext* c = nullptr;
    MUINT8 a = 0, b = 0;
    if (!LL_FindLinkController(ctx, &uiBus, &c) || !Read8(c, uiBus, DISP_LINK_DATE, &a) ||
        !Read8(c, uiBus, DISP_LINK_DAY, &b))
        return 0;
    // The first byte holds the years since 2000 and the month, the second the day in BCD: 0xB3 and
    // 0x27 give 2011, month 3, day 27, packed as 0x07DB031B.
    const MUINT32 y = 2000 + (a >> 4), m = a & 15, d = (b & 15) + 10 * (b >> 4);
    const MUINT32 packed = y << 16 | m << 8 | d;
    if (DispControllerRecord* r = LL_GetBoardLink(ctx)) {
        r->uiFirmwareValue = packed;
        r->usVersion28 = MUINT16(y);
        r->ucVersion28A = MUINT8(m);
        r->ucVersion28B = MUINT8(d);
    }
    if (puiYear != nullptr) *puiYear = y;
    if (puiMonth != nullptr) *puiMonth = m;
    if (puiDay != nullptr) *puiDay = d;
    if (puiPacked != nullptr) *puiPacked = packed;
    return 1;
}

namespace {
MUINT32 DirectEeprom(DispContext* ctx, MUINT32 uiBoard, MUINT8* pucBuffer, MUINT32 uiLength, MUINT32 bWrite) {
    DispContext* c = nullptr;
    MUINT32 uiBus = 0;
    // Unlike LL_BoardEepromAccess, this path needs no link record and no select step: it uses the
    // board's bus of kind 22 directly, starting at register 0.
    if (pucBuffer == nullptr || uiLength == 0 || !LL_FindBoardBus(ctx, uiBoard, 22, &c, &uiBus)) return 0;
    return bWrite ? LL_I2cWrite(c, uiBus, 0, pucBuffer, uiLength) : LL_I2cRead(c, uiBus, 0, pucBuffer, uiLength);
}
}  // namespace

MUINT32 LL_BoardEepromRead(DispContext* ctx, MUINT32 uiBoard, MUINT8* pucBuffer, MUINT32 uiLength) {
    return DirectEeprom(ctx, uiBoard, pucBuffer, uiLength, 0);
}

MUINT32 LL_BoardEepromWrite(DispContext* ctx, MUINT32 uiBoard, MUINT8* pucBuffer, MUINT32 uiLength) {
    return DirectEeprom(ctx, uiBoard, pucBuffer, uiLength, 1);
}

MUINT32 LL_BoardEepromAccess(DispContext* ctx, MUINT32 uiBoard, MUINT8* pucBuffer, MUINT32 uiLength, MUINT32 bWrite) {
    const DispControllerRecord* r = LL_GetBoardLink(ctx);
    if (pucBuffer == nullptr || uiLength == 0 || uiBoard >= 4 || r == nullptr) return 0;
    const MUINT32 uiMask = 1u << uiBoard;
    MUINT32 uiBus = 0, uiBoardBus = 0;
    DispContext* c = nullptr;
    DispContext* bctx = nullptr;
    // The search for bus kind 15 serves to find the board's context; TransferPieces then takes the
    // bus from that context's link record.
    if (!LL_FindLinkController(ctx, &uiBus, &c) || !LL_FindBoardBus(ctx, uiBoard, 15, &bctx, &uiBoardBus)) return 0;
    const bool bUnprotect = !bWrite && r->auiCapability[DISP_LINK_FEATURE_PULSE];
    MUINT8 v = 0;
    if (bUnprotect) {
        Read8(c, uiBus, DISP_LINK_EEPROM_CONTROL, &v);
        Write8(c, uiBus, DISP_LINK_EEPROM_CONTROL, (v & ~uiMask) | 0x80);
    }
    v = 0;
    Read8(c, uiBus, DISP_LINK_EEPROM_SELECT, &v);
    // Each board has its own select bit, and the others are written back as read. The bit has to
    // be set before the transfer and is cleared afterwards from a fresh read.
    Write8(c, uiBus, DISP_LINK_EEPROM_SELECT, v | uiMask);
    const bool bDone = TransferPieces(bctx, pucBuffer, uiLength, bWrite);
    // The EEPROM is deselected (and the write enable dropped) whatever the transfer did.
    v = 0;
    Read8(c, uiBus, DISP_LINK_EEPROM_SELECT, &v);
    MUINT32 uiResult = Write8(c, uiBus, DISP_LINK_EEPROM_SELECT, v & ~uiMask);
    if (bUnprotect) {
        v = 0;
        Read8(c, uiBus, DISP_LINK_EEPROM_CONTROL, &v);
        uiResult = Write8(c, uiBus, DISP_LINK_EEPROM_CONTROL, v & ~0x80u);
    }
    // A failed transfer answers 0 even when the closing register writes succeed.
    return bDone ? uiResult : 0;
}

MUINT32 LL_GetBoardLinkId(DispContext* ctx, MUINT8* pucId) {
    MUINT32 uiBus = 0;
    DispContext* c = nullptr;
    MUINT8 v = 0;
    if (pucId == nullptr || !LL_BoardLinkHas(ctx, DISP_LINK_FEATURE_ID) || !LL_FindLinkController(ctx, &uiBus, &c) ||
        !Read8(c, uiBus, DISP_LINK_ID, &v))
        return 0;
    MUINT32 id = v & 0x3F;
    // With bit 3 of BIOS byte 64 set, the six ID bits are taken in reverse order: 0x0B (001011)
    // becomes 0x34 (110100).
    if (LL_BiosRead8(LL_GetBiosData(ctx), 64) & 8) {
        MUINT32 rev = 0;
        for (MUINT32 b = 0; b < 6; ++b)
            if (id & (1u << b)) rev |= 1u << (5 - b);
        id = rev;
    }
    *pucId = MUINT8(id);
    return 1;
}

MUINT32 LL_GetBoardLinkSetting(DispContext* ctx) { return LL_BoardLinkHas(ctx, DISP_LINK_FEATURE_EEPROM); }

MUINT32 LL_PulseBoardLine(DispContext* ctx, MUINT32 uiLine, MUINT32 uiMicroseconds) {
    MUINT32 uiBus = 0;
    DispContext* c = nullptr;
    MUINT8 v = 0;
    if (uiLine > 6 || !LL_BoardLinkHas(ctx, DISP_LINK_FEATURE_PULSE) || !LL_FindLinkController(ctx, &uiBus, &c) ||
        !Read8(c, uiBus, DISP_LINK_EEPROM_CONTROL, &v))
        return 0;
    if (!Write8(c, uiBus, DISP_LINK_EEPROM_CONTROL, v | 0x80 | (1u << uiLine))) return 0;
    LL_Delay(ctx, uiMicroseconds);
    return Write8(c, uiBus, DISP_LINK_EEPROM_CONTROL, (v | 0x80) & ~(1u << uiLine));
}

MUINT32 LL_SetBoardLinkBit(DispContext* ctx, MUINT32 uiBit, MUINT32 bOn) {
    const DispControllerRecord* r = LL_GetBoardLink(ctx);
    MUINT8 v = 0;
    if (uiBit > 1 || r == nullptr || !Read8(ctx, r->uiBus, DISP_LINK_CONTROL, &v)) return 0;
    v = bOn ? MUINT8(v | (1u << uiBit)) : MUINT8(v & ~(1u << uiBit));
    return Write8(ctx, r->uiBus, DISP_LINK_CONTROL, v);
}

MUINT32 LL_ClearBoardLinkSync(DispContext* ctx) {
    const DispControllerRecord* r = LL_GetBoardLink(ctx);
    if (r == nullptr || r->uiControllerBus == kNoBus) return 0;
    // Unlike in LL_SetBoardLinkBit, 1 means the write failed; 0 means it succeeded or there was no
    // controller bus to write to.
    return Write8(ctx, r->uiControllerBus, DISP_LINK_SYNC, 0) ? 0 : 1;
}

MUINT32 LL_ApplyBoardSync(DispContext* ctx) {
    void* p = nullptr;
    for (MUINT32 i = 0; LL_EnumClientContext(ctx, DISP_CLIENT_SYNC, i, &p) == 0; ++i) {
        DispContext* c = static_cast<DispContext*>(p);
        DispControllerRecord* r = c != nullptr ? LL_GetBoardLink(c) : nullptr;
        if (r == nullptr || !r->auiCapability[DISP_LINK_FEATURE_SYNC] || r->uiControllerBus == kNoBus) continue;
        MUINT8 v = MUINT8(r->uiSyncValue);
        // Without uiSyncCached the register is read and its value stored. The flag itself is not
        // set here, so until something else sets it each call reads again.
        if (!r->uiSyncCached) {
            Read8(c, r->uiControllerBus, DISP_LINK_SYNC, &v);
            r->uiSyncValue = v;
        }
        // Both status bits set: the boards run in mode 4.
        const bool bMode4 = (v & 0xC0) == 0xC0;
        // The mode replaces bits 0-2 and the rest is kept: 0xC1 becomes 0xC4, and 0x41 becomes
        // 0x42. uiSyncValue still holds the value from before this write.
        Write8(c, r->uiControllerBus, DISP_LINK_SYNC, (v & ~7u) | (bMode4 ? 4 : 2));
        r->uiSyncMode4 = bMode4 ? 1 : 0;
        LL_SetBridgeBit(c);
    }
    return 1;
}

void LL_SetupBoardLinkTiming(DispContext* ctx) {
    if (!LL_BoardLinkHas(ctx, DISP_LINK_FEATURE_SYNC)) return;
    LL_SetBridgeBit(ctx);
    // The record cannot be null here, since LL_BoardLinkHas answers 0 without one.
    // LL_ApplyBoardSync sets uiSyncMode4, so it has to run before this function.
    if (!LL_GetBoardLink(ctx)->uiSyncMode4) return;
    bool bActive = false;
    if (LL_FindCurrentRecord(ctx) != nullptr)
        for (MUINT32 o = 0; o < 4 && !bActive; ++o)
            if (const DispConnector* k = LL_GetConnector(ctx, o)) bActive = k->uiOn != 0;
    // While an output is on, these clock registers are left alone, as changing them could disturb
    // it. Without a current record no output counts as on. 0x0E3C is synthesiser 3 (0xE30 + 12).
    if (!bActive) {
        LL_WriteReg32(ctx, 0x0E3C, 0x014DD4F7);
        LL_WriteReg32(ctx, DISP_SYNC_SOURCE, 0x1010);
        LL_WriteReg32(ctx, DISP_CLOCK_SOURCES, 0xFF042108);
    }
    LL_ResetClockGenerator(ctx, 4);
}

MINT32 LL_FindOptionBlock(const MUINT8* b, MUINT32 uiKind, MUINT32 n) {
    if (b == nullptr) return -1;
    // A legacy block is not split into entries: the whole block counts as the single entry of kind
    // 1, at offset 0.
    if (Le16(b) == DISP_OPTION_LEGACY) return (uiKind == 1 && n == 0) ? 0 : -1;
    for (MUINT32 o = 0; o <= 123;) {
        if (!EntryAt(b, o)) {
            ++o;
            continue;
        }
        // The length includes the four header bytes, as it is added to the entry's own start. The
        // header of an entry at 123 ends at 126.
        const MUINT32 uiLength = b[o + 3];
        // An empty or overlong entry ends the block.
        if (uiLength == 0 || o + uiLength > DISP_OPTION_BLOCK_SIZE) return -1;
        // n counts down only on entries of the wanted kind. With an 8-byte entry of kind 2 at 0
        // and one of kind 1 at 8, asking for kind 1 and n = 0 gives 8.
        if (b[o + 2] == uiKind && n-- == 0) return MINT32(o);
        o += uiLength;
    }
    return -1;
}

MINT32 LL_FindOptionGap(const MUINT8* b, MUINT32 uiSize) {
    if (b == nullptr || uiSize < 4 || uiSize > DISP_OPTION_BLOCK_SIZE || Le16(b) == DISP_OPTION_LEGACY) return -1;
    MUINT32 uiStart = 0;
    for (MUINT32 o = 0; o < DISP_OPTION_BLOCK_SIZE;) {
        if (EntryAt(b, o)) {
            // A zero length gives no way past the entry and would keep the loop at the same
            // offset.
            if (b[o + 3] == 0) return -1;
            o += b[o + 3];
            uiStart = o;
            continue;
        }
        ++o;
        // uiStart is the end of the last entry seen. After a 20-byte entry at 0, a request for 16
        // bytes answers 20 once o reaches 36. Bytes without a marker count as free whatever they
        // hold.
        if (o - uiStart >= uiSize) return MINT32(uiStart);
    }
    return -1;
}
