// The scripted I2C engine: script texts compiled into step lists, the
// transaction rows of the bus kinds, line selection and routing, the direct
// and arbitrated transactions under the management controller's mutexes, the
// bus-claim handshake with devices that own a bus, and the access interface.
#include "Linux/lib/Disp/DispI2c.h"

#include "Linux/lib/Disp/DispBios.h"
#include "Linux/lib/Disp/DispFamily.h"
#include "Linux/lib/Disp/DispGpio.h"
#include "Linux/lib/Disp/DispHelpers.h"
#include "Linux/lib/Disp/DispHmc.h"
#include "Linux/lib/Disp/DispI2cBus.h"
#include "Linux/lib/Disp/DispDp.h"
#include "Linux/lib/Disp/DispOsGlue.h"
#include "Linux/lib/Disp/DispRegAccess.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTmds.h"

// One transfer as text, which CompileText turns into a list of step functions. The two adjustments
// are added to the loop counts of the sub-address bytes and the data bytes, in that order.
struct DispI2cScript {
    MUINT32 uiDirection;  // 1 read, 0 write
    const char* pszText;  // null: no usable script
    MINT32 iAdjust1, iAdjust2;
};

namespace {

// ---------------------------------------------------------------------------
// The script language

struct Token {
    const char* pszText;
    DispI2cStepFn pfn;
    const char* pszDescription;
};

// "WANE" stands before "WA" so that neither is taken for the other.
constexpr Token kTokens[] = {
    {"<", LL_I2cStepStart, "Start"},
    {">", LL_I2cStepStop, "Stop"},
    {"S0", LL_I2cStepAddressWrite, "Slave Address with R/W = 0"},
    {"S1", LL_I2cStepAddressRead, "Slave Address with R/W = 1"},
    {"WANE", LL_I2cStepWaitAckNoError, "Wait ACK No Error"},
    {"WA", LL_I2cStepWaitAck, "Wait ACK"},
    {"WS", LL_I2cStepWriteSubAddress, "Write Sub Address"},
    {"WD", LL_I2cStepWriteData, "Write Data"},
    {"RDSA", LL_I2cStepReadAck, "Receive a byte of data, send an ACK"},
    {"RDSN", LL_I2cStepReadNack, "Receive a byte of data, send a not ACK"},
    {"[", LL_I2cStepLoopBegin, "Begin a loop"},
    {"]", LL_I2cScriptLoopEnd, "End of the loop"},
    {"##", nullptr, "Write the hex data '##' (MSb first)"},
};

// kRows refers to these by position. Reads with an RDSA loop carry -1 because RDSN takes the last
// byte itself: for 4 bytes the loop runs 3 times and RDSN reads the fourth with a not-ACK. Script
// 8 has no loop and so no adjustment.
constexpr DispI2cScript kScripts[] = {
    /* 0 */ {0, "< S0 WA >", 0, 0},
    /* 1 */ {0, "< S0 WA [ WS WA ] [ WD WA ] >", 0, 0},
    /* 2 */ {1, "< S1 WA [ WS WA ] [ RDSA ] RDSN >", 0, -1},
    /* 3 */ {1, "< S0 WA [ WS WA ] < S1 WA [ RDSA ] RDSN >", 0, -1},
    /* 4 */ {1, "< S0 WA [ WS WA ] > < S1 WA [ RDSA ] RDSN >", 0, -1},
    /* 5 */ {0, nullptr, 0, 0},
    /* 6 */ {0, nullptr, 0, 0},
    /* 7 */ {0, "< >", 0, 0},
    /* 8 */ {1, "< S0 WA WS WA < S1 WA RDSN >", 0, 0},
    /* 9 */ {0, "< S0 WA WS WA WD WA >", 0, 0},
    /* 10 */ {0, "< S0 WANE [ WS WANE ] [ WD WANE ] >", 0, 0},
    /* 11 */ {1, "< S0 WANE [ WS WANE ] < S1 WANE [ RDSA ] RDSN >", 0, -1},
    /* 12 */ {1, "< [ S1 WA ]  [ RDSA ] RDSN >", 0, -1},
};
static_assert(sizeof(kScripts) / sizeof(kScripts[0]) == 13);
constexpr MUINT8 kNoScript = 0xFF;

constexpr MUINT32 kNoDelay = DISP_I2C_NO_DELAY;

struct TransactionRow {
    MUINT8 ucKind, ucIndex;
    MUINT8 ucWrite, ucRead;
    MUINT32 uiFrequency;
    MUINT8 ucMultiplier, ucSubLength;
};

// Rows of kinds 0, 1 and 5 are found by their order, so a row inserted among them shifts the
// indices of those after it. OwnerTransfer relies on indices 4 and 5 of kind 0.
constexpr TransactionRow kRows[] = {
    {0, 0, 1, 3, 50000, 1, 1},
    {0, 1, 1, 3, 50000, 1, 1},
    {0, 2, 1, 3, 50000, 1, 1},
    {0, 3, 1, 3, 50000, 1, 1},
    {0, 4, 1, 3, 100000, 1, 1},
    {0, 5, 10, 11, 100000, 1, 1},
    {0, 6, kNoScript, kNoScript, 0, 0, 1},
    // The encoder probe also names variant 2 (index 2): it is driven as the others.
    {1, 0, 1, 3, 400000, 1, 1},
    {1, 1, 1, 3, 400000, 1, 1},
    {1, 2, 1, 3, 400000, 1, 1},
    {2, 2, 1, 3, 50000, 1, 1},
    {3, 3, 1, 4, kNoDelay, 1, 1},
    {4, 4, 1, 3, 50000, 1, 1},
    {5, 0, 1, 3, 36000, 1, 1},
    {5, 2, 1, 3, 36000, 1, 1},
    {6, 6, 1, 3, kNoDelay, 1, 2},
    {7, 7, 1, 3, 50000, 1, 1},
    {8, 8, 1, 12, 36000, 1, 1},
    {9, 9, 1, 3, 100000, 1, 1},
    {10, 10, 1, 3, 50000, 1, 1},
    {11, 11, 1, 3, 50000, 1, 1},
    {12, 12, 1, 3, kNoDelay, 1, 2},
    {13, 13, 1, 3, kNoDelay, 1, 2},
    {14, 14, 1, 3, kNoDelay, 1, 2},
    {15, 15, 1, 3, kNoDelay, 1, 1},
    {16, 16, 1, 3, kNoDelay, 1, 1},
    {17, 17, 1, 3, kNoDelay, 1, 1},
    {18, 18, 1, 3, kNoDelay, 1, 1},
    {19, 19, 1, 3, kNoDelay, 1, 1},
    {20, 20, 1, 3, kNoDelay, 1, 1},
    {21, 21, 1, 3, kNoDelay, 1, 1},
    {22, 22, 1, 3, kNoDelay, 1, 1},
    {23, 23, 1, 3, 100000, 1, 1},
    {24, 24, 1, 3, 100000, 1, 1},
    {25, 25, 1, 3, 100000, 1, 1},
    {26, 26, 1, 3, 100000, 1, 1},
    {27, 27, 1, 3, 36000, 1, 1},
    {28, 28, 1, 3, kNoDelay, 1, 2},
    {29, 29, 1, 3, kNoDelay, 1, 2},
};
static_assert(sizeof(kRows) / sizeof(kRows[0]) == 7 + 3 + 2 + 27);

// The row of a bus record: by index for kinds 0, 1 and 5 (kind 5's second
// row is selected by index 1), by the kind itself otherwise.
const TransactionRow* FindRow(MUINT32 uiKind, MUINT32 uiIndex) {
    MUINT32 n = 0;
    for (const TransactionRow& r : kRows) {
        if (r.ucKind != uiKind) continue;
        if (uiKind == 0 || uiKind == 1 || uiKind == 5) {
            // n counts the rows of the kind: for kind 5 and index 1, row {5, 0} is passed at n = 0
            // and row {5, 2} matches at n = 1. An index past the last row ends in null.
            if (n++ == uiIndex) return &r;
        } else {
            return &r;
        }
    }
    return nullptr;
}

const DispI2cScript* Script(MUINT8 uc) {
    return (uc < 13 && kScripts[uc].pszText != nullptr) ? &kScripts[uc] : nullptr;
}

// Splits the text at blanks and stores one step function per word, with a null after the last:
// script 0 becomes start, address write, wait ACK, stop, null. The text must not be null, which
// Script ensures for the table's scripts.
MUINT32 CompileText(DispI2cTransaction* t, const char* p) {
    MUINT32 n = 0;
    for (;;) {
        while (*p == ' ') ++p;
        // One slot stays reserved for the closing null, so a longer script is cut at that point.
        if (*p == 0 || n == sizeof(t->apfnSteps) / sizeof(t->apfnSteps[0]) - 1) break;
        const char* w = p;
        while (*p != 0 && *p != ' ') ++p;
        const MUINT32 uiLen = MUINT32(p - w);
        const Token* found = nullptr;
        for (const Token& k : kTokens)
            if (LL_StrLen(k.pszText) == uiLen && LL_MemCmp(k.pszText, w, uiLen) == 0) {
                found = &k;
                break;
            }
        if (found == nullptr || found->pfn == nullptr) break;  // hex data or no token: the list ends
        t->apfnSteps[n++] = found->pfn;
    }
    t->apfnSteps[n] = nullptr;
    t->uiPc = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// Lines: selection, routing and the mutexes

DispI2cDriver* Driver(DispContext* ctx, MUINT32 uiRecord) {
    if (LL_GetTableCount(ctx, DISP_KIND_I2C_DRIVER) <= uiRecord) return nullptr;
    return LL_GetRecordAs<DispI2cDriver>(ctx, DISP_KIND_I2C_DRIVER, uiRecord);
}

// The line kind whose pins carry line kind k (a BIOS device may serve it).
MUINT32 PinLineKind(const MUINT8* bios, MUINT32 k) {
    MUINT32 idx = 0, uiOwner = 0;
    DispDeviceEntry e;
    if (LL_GetDeviceLine(bios, k, &idx) && LL_GetDeviceEntry(bios, idx, &e) &&
        LL_LineFromEntryCode(e.ucByte6, &uiOwner))
        return uiOwner;
    return k;
}

// Fills in the GPIO register and the level and enable masks that the line driver is called with.
// Line kinds 1 to 8 use the DDC pins, which are numbered from 0, hence k - 1 below; kinds 9 to 11
// and 13 to 20 find their pins through PinLineKind.
MUINT32 SelectLines(DispContext* ctx, const DispI2cBus* bus, DispI2cTransaction* t) {
    const MUINT8* bios = LL_GetBiosData(ctx);
    const MUINT32 k = bus->uiLineKind;
    if (k >= 1 && k <= 8) {
        if (!LL_HasDdcPins(bios, k)) return DISP_I2C_NO_LINES;
        DispPinMasks c, d;
        LL_GetGpioRegisterB(ctx, &t->uiGpioRegister);
        LL_GetDdcPins(bios, k - 1, &c, &d, nullptr);
        t->uiClockLevel = c.uiLevel;
        t->uiClockEnable = c.uiEnable;
        t->uiDataLevel = d.uiLevel;
        t->uiDataEnable = d.uiEnable;
        return 0;
    }
    if ((k >= 9 && k <= 11) || (k >= 13 && k <= 20)) {
        const MUINT32 p = PinLineKind(bios, k);
        if (!LL_HasLinePins(bios, p)) return DISP_I2C_BIOS_LINES;
        if (LL_GetClockPin(bios, p, &t->uiClockEnable, &t->uiClockLevel)) {
            // Once the clock pin comes from the first set, the data pin and register must come
            // from it too; the B set is tried only when the first has no clock pin.
            if (!LL_GetDataPin(bios, p, &t->uiDataEnable, &t->uiDataLevel) ||
                !LL_GetGpioRegisterA(ctx, &t->uiGpioRegister))
                return DISP_I2C_BIOS_LINES;
        } else if (!LL_GetClockPinB(bios, p, &t->uiClockEnable, &t->uiClockLevel) ||
                   !LL_GetDataPinB(bios, p, &t->uiDataEnable, &t->uiDataLevel) ||
                   !LL_GetGpioRegisterB(ctx, &t->uiGpioRegister)) {
            return DISP_I2C_BIOS_LINES;
        }
    }
    return 0;
}

// Writes one line switch and reports whether its function is missing.
void Switch(DispContext* ctx, bool bB, MUINT8 v) {
    // The outcome is not returned: it stays in the context's status, where TakeSwitchResult looks
    // for it.
    MUINT32 uiDone = 0;
    if (bB)
        LL_AccessLineSwitchB(ctx, 0, &v, &uiDone);
    else
        LL_AccessLineSwitchA(ctx, 0, &v, &uiDone);
}

// A status of 32 (switch not in the BIOS data) becomes routing code 1.
MUINT32 TakeSwitchResult(DispContext* ctx) {
    if ((LL_GetStatus(ctx) & DISP_STATUS_CODE_MASK) == DISP_GPIO_NOT_ASSIGNED) {
        LL_ClearStatus(ctx);
        return DISP_I2C_ROUTING;
    }
    return 0;
}

// Connects a line for a transfer. Kinds 13 to 16 need pins but no switching, 9 to 11 follow
// kPlans, and the rest get DISP_I2C_ROUTING, so a direct transaction works on those two ranges
// alone.
MUINT32 Route(DispContext* ctx, MUINT32 k) {
    const MUINT8* bios = LL_GetBiosData(ctx);
    if (!LL_HasLinePins(bios, k)) return DISP_I2C_ROUTING;
    if (k >= 13 && k <= 16) return 0;
    if (k < 9 || k > 11) return DISP_I2C_ROUTING;
    MUINT32 r = 0;
    if (!LL_GetLineRoute(bios, k, &r)) return 0;
    struct Write {
        bool bB;
        MUINT8 v;
    };
    struct Plan {
        Write a[2];
        MUINT32 n;
    };
    // [line kind 9-11][route 9-11]
    static constexpr Plan kPlans[3][3] = {
        {{{{false, 0}, {true, 0}}, 2}, {{{false, 1}}, 1}, {{}, 0}},
        {{{{true, 0}, {false, 1}}, 2}, {{{false, 0}}, 1}, {{}, 0}},
        {{{{false, 0}, {true, 1}}, 2}, {{{false, 1}}, 1}, {{{false, 0}}, 1}},
    };
    if (r < 9 || r > 11) return 0;
    // Line kind 10 with route 9 picks kPlans[1][0], which sets switch B to 0 and then switch A to
    // 1.
    const Plan& p = kPlans[k - 9][r - 9];
    for (MUINT32 i = 0; i < p.n; ++i) Switch(ctx, p.a[i].bB, p.a[i].v);
    return p.n != 0 ? TakeSwitchResult(ctx) : 0;
}

void RestoreRoute(DispContext* ctx, MUINT32 k) {
    if (k < 9 || k > 11) return;
    Switch(ctx, false, 0);
    TakeSwitchResult(ctx);
}

// Outside the primary family no mutex is involved and the claim succeeds at once. A successful
// claim needs ReleaseMutex with the same line kind, from which both derive the mutex.
bool ClaimMutex(DispContext* ctx, MUINT32 uiLineKind) {
    return !LL_IsPrimaryFamily(ctx) || ZorRequestI2CAccess(ctx, LL_I2cMutexOfLine(ctx, uiLineKind));
}

void ReleaseMutex(DispContext* ctx, MUINT32 uiLineKind) {
    if (LL_IsPrimaryFamily(ctx)) LL_ReleaseHmcMutex(ctx, LL_I2cMutexOfLine(ctx, uiLineKind));
}

DispI2cAccess* Access(DispContext* ctx) {
    if (LL_GetTableCount(ctx, DISP_KIND_I2C_SCRIPT) == 0) return nullptr;
    return LL_GetRecordAs<DispI2cAccess>(ctx, DISP_KIND_I2C_SCRIPT, 0);
}

void CloseOpenAccess(DispContext* ctx) {
    DispI2cAccess* a = Access(ctx);
    // An open session is ended before another transfer uses the lines. uiInStep marks transfers
    // that the session itself causes, such as the owner handshake in ReleaseLines; without the
    // test, a close would call itself again through them.
    if (a != nullptr && a->uiActive && !a->uiInStep) {
        MUINT32 r = 0;
        LL_I2cAccessClose(ctx, &r);
    }
}

// Builds the whole transaction before the script runs. The direction has to be stored before
// LL_I2cSelect, which compiles the script for it, and must be 0 or 1 because the choices here and
// in LL_I2cCompile have to agree.
MUINT32 Prepare(DispContext* ctx, const DispI2cBus* bus, MUINT32 uiDriver, MUINT32 uiSub, MUINT8* pucBuffer,
                MUINT32 uiLength, MUINT32 uiDirection, DispI2cTransaction* t) {
    LL_MemSet(t, 0, sizeof(*t));
    t->poDriver = Driver(ctx, uiDriver);
    t->uiAddress = bus->uiAddress;
    t->pucBuffer = pucBuffer;
    t->uiLength = uiLength;
    t->ucSubLow = MUINT8(uiSub);
    t->ucSubHigh = MUINT8(uiSub >> 8);
    t->uiDirection = uiDirection;
    if (t->poDriver == nullptr) return DISP_I2C_MISSING;
    if (const MUINT32 c = SelectLines(ctx, bus, t)) return c;
    if (const MUINT32 c = LL_I2cSelect(bus, t)) return c;
    LL_SetLineFrequency(t->poDriver, t->uiFrequency);
    const DispI2cScript* s = uiDirection ? t->poReadScript : t->poWriteScript;
    // A 4-byte read on kind 6 gets 2 + 0 = 2 sub-address bytes and 1 * 4 - 1 = 3 loop reads, with
    // RDSN taking the fourth. A read of length 0 would give -1, a huge unsigned count; Transfer
    // turns length 0 away before it gets here.
    t->auiLoopCount[0] = MUINT32(MINT32(t->uiSubAddressLength) + s->iAdjust1);
    t->auiLoopCount[1] = MUINT32(MINT32(t->uiMultiplier * uiLength) + s->iAdjust2);
    return 0;
}

// ---------------------------------------------------------------------------
// Claiming a bus held by another device

MUINT32 OwnerTransfer(DispContext* ctx, MUINT32 uiAddress, MUINT32 uiLineKind, MUINT32 uiIndex, MUINT32 uiRegister,
                      MUINT8* pucValue, MUINT32 uiDirection) {
    DispI2cBus b{0, uiIndex, 1, uiAddress, uiLineKind, 0xFFFFFFFFu, 1, 0, 0};
    return LL_I2cDirectTransaction(ctx, &b, uiRegister, pucValue, 1, uiDirection);
}

// Asks the owner for the bus through bits 1 and 2 of register 26: bit 2 is set as the request,
// then the register is polled until either bit reads back set. With a kept value of 0x31 the
// request is 0x35, and an answer of 0x37 grants it.
MUINT32 HandshakeClaim(DispContext* ctx, MUINT32 uiAddress, MUINT32 uiLineKind, DispI2cTransaction* t) {
    MUINT8 v = 0;
    OwnerTransfer(ctx, uiAddress, uiLineKind, 4, 199, &v, 0);
    LL_Delay(ctx, 10);
    MUINT8 kept = 0;
    if (OwnerTransfer(ctx, uiAddress, uiLineKind, 4, 26, &kept, 1) != 0) return DISP_I2C_CLAIM;
    // Kept for HandshakeRelease, which writes it back at the end; it stays 0 from Prepare if the
    // read above fails.
    t->uiKeptRequest = kept;
    v = MUINT8(kept | 4);
    OwnerTransfer(ctx, uiAddress, uiLineKind, 4, 26, &v, 0);
    MUINT32 uiResult = DISP_I2C_CLAIM;
    for (MUINT32 i = 0; i < 5000; ++i) {
        LL_Delay(ctx, 10);
        if (OwnerTransfer(ctx, uiAddress, uiLineKind, 4, 26, &v, 1) != 0) break;
        if (v & 6) {
            OwnerTransfer(ctx, uiAddress, uiLineKind, 4, 26, &v, 0);
            uiResult = 0;
            break;
        }
    }
    LL_Delay(ctx, 10);
    return uiResult;
}

// Clears both bits and polls until they read 0, clearing them again after a poll that still shows
// one. Only then is the kept value restored; a kept 0x35 is cleared to 0x31 first. On a transfer
// error or when the polls run out, the output is reset instead and nothing is restored.
void HandshakeRelease(DispContext* ctx, MUINT32 uiAddress, MUINT32 uiLineKind, MUINT32 uiOutput,
                      const DispI2cTransaction* t) {
    const MUINT8 kept = MUINT8(t->uiKeptRequest);
    MUINT8 cleared = MUINT8(kept & ~6u), v = 0;
    LL_Delay(ctx, 10);
    bool bReleased = OwnerTransfer(ctx, uiAddress, uiLineKind, 5, 26, &cleared, 0) == 0;
    for (MUINT32 i = 0; bReleased; ++i) {
        LL_Delay(ctx, 10);
        if (OwnerTransfer(ctx, uiAddress, uiLineKind, 5, 26, &v, 1) != 0 || i >= 5000) {
            bReleased = false;
            break;
        }
        if ((v & 6) == 0) break;
        cleared = MUINT8(kept & ~6u);
        if (OwnerTransfer(ctx, uiAddress, uiLineKind, 5, 26, &cleared, 0) != 0) bReleased = false;
    }
    if (!bReleased) {
        // The owner does not let go: reset it (its transmitter's set-up is replayed).
        LLSIL_ResetOutput(ctx, uiOutput);
        LL_Delay(ctx, 10);
        return;
    }
    cleared = MUINT8(kept & ~6u);
    OwnerTransfer(ctx, uiAddress, uiLineKind, 5, 26, &cleared, 0);
    MUINT8 k = kept;
    OwnerTransfer(ctx, uiAddress, uiLineKind, 5, 26, &k, 0);
    LL_Delay(ctx, 10);
}

// The device entry serving line kind k and the line kind of its owner.
bool ServingEntry(DispContext* ctx, MUINT32 k, DispDeviceEntry* e, MUINT32* puiIndex, MUINT32* puiOwnerLine) {
    const MUINT8* bios = LL_GetBiosData(ctx);
    if (!LL_GetDeviceLine(bios, k, puiIndex) || !LL_GetDeviceEntry(bios, *puiIndex, e)) return false;
    *puiOwnerLine = 0;
    LL_LineFromEntryCode(e->ucByte6, puiOwnerLine);
    return true;
}

// Makes a line usable for an arbitrated transfer. A flagged DDC pair needs its select switch and
// nothing more; a line behind a device may need that device's cooperation first, by the handshake
// for type 8 or an opened bridge for type 26. A line with neither is left as it is.
MUINT32 ClaimLines(DispContext* ctx, MUINT32 k, DispI2cTransaction* t) {
    const MUINT8* bios = LL_GetBiosData(ctx);
    MUINT32 uiFlag = 0;
    if (k >= 1 && k <= 4 && LL_GetDdcPairFlag(bios, k, &uiFlag)) {
        MUINT8 v = MUINT8(uiFlag);
        MUINT32 uiDone = 0;
        LL_AccessDdcPairSelect(ctx, 0, &v, &uiDone);
        return 0;
    }
    DispDeviceEntry e;
    MUINT32 idx = 0, uiOwner = 0;
    if (!ServingEntry(ctx, k, &e, &idx, &uiOwner)) return 0;
    if (e.ucType == 8) {
        if (HandshakeClaim(ctx, e.usValue, uiOwner, t) != 0) return DISP_I2C_CLAIM;
    } else if (e.ucType == 26) {
        const MUINT32 uiBus = LL_FindBusOfEntry(ctx, idx);
        if (uiBus != 0xFFFFFFFFu)
            if (const MUINT32 c = LL_DpBridgeOpen(ctx, uiBus)) return c;
    }
    // The result is not used: for an owner on a line without a route, such as kind 1, Route
    // returns DISP_I2C_ROUTING and the transfer still goes on.
    Route(ctx, uiOwner);
    return 0;
}

// Counterpart of ClaimLines, called after a failed claim too, so it repeats the lookup instead of
// relying on what was claimed. The DDC pair select goes back to 0 in all cases.
void ReleaseLines(DispContext* ctx, MUINT32 k, const DispI2cTransaction* t) {
    MUINT8 zero = 0;
    MUINT32 uiDone = 0;
    LL_AccessDdcPairSelect(ctx, 0, &zero, &uiDone);
    DispDeviceEntry e;
    MUINT32 idx = 0, uiOwner = 0;
    if (!ServingEntry(ctx, k, &e, &idx, &uiOwner)) return;
    if (e.ucType == 8) {
        HandshakeRelease(ctx, e.usValue, uiOwner, e.ucHighNibble - 1u, t);
    } else if (e.ucType == 26) {
        const MUINT32 uiBus = LL_FindBusOfEntry(ctx, idx);
        if (uiBus != 0xFFFFFFFFu) LL_DpBridgeClose(ctx, uiBus);
    }
    RestoreRoute(ctx, uiOwner);
}

MUINT32 Finish(DispI2cBus* bus, MUINT32 uiResult) {
    bus->uiResult = uiResult;
    return uiResult;
}

}  // namespace

// ---------------------------------------------------------------------------

MUINT32 LL_I2cMutexOfLine(DispContext* ctx, MUINT32 k) {
    if ((k >= 1 && k <= 8) || (k >= 13 && k <= 16)) return DISP_HMC_DDC;
    if (k >= 17 && k <= 20) {
        MUINT32 idx = 0;
        if (LL_GetDeviceLine(LL_GetBiosData(ctx), k, &idx)) {
            const MUINT32 uiBus = LL_FindBusOfEntry(ctx, idx);
            const DispI2cBus* b = uiBus != 0xFFFFFFFFu ? LL_GetBus(ctx, uiBus) : nullptr;
            if (b != nullptr && b->uiLineKind != k) return LL_I2cMutexOfLine(ctx, b->uiLineKind);
        }
        return DISP_HMC_DDC;
    }
    return DISP_HMC_MISCIO;
}

MUINT32 LL_I2cCompileText(DispI2cTransaction* t, const char* pszScript) { return CompileText(t, pszScript); }

MUINT32 LL_I2cCompile(DispI2cTransaction* t) {
    const DispI2cScript* s = t->uiDirection == 1 ? t->poReadScript : t->poWriteScript;
    if (s == nullptr) return DISP_I2C_MISSING;
    const MUINT32 uiResult = s->uiDirection == t->uiDirection ? 0u : MUINT32(DISP_I2C_DIRECTION);
    CompileText(t, s->pszText);
    return uiResult;
}

MUINT32 LL_I2cSelect(const DispI2cBus* bus, DispI2cTransaction* t) {
    if (bus == nullptr || t == nullptr) return DISP_I2C_MISSING;
    if (bus->uiKind > 29) return DISP_I2C_KIND;
    const TransactionRow* r = FindRow(bus->uiKind, bus->uiKindIndex);
    if (r == nullptr) return DISP_I2C_MISSING;
    t->uiBusKind = r->ucKind;
    t->uiKindIndex = r->ucIndex;
    t->poWriteScript = Script(r->ucWrite);
    t->poReadScript = Script(r->ucRead);
    t->uiFrequency = r->uiFrequency;
    t->uiMultiplier = r->ucMultiplier;
    t->uiSubAddressLength = r->ucSubLength;
    return LL_I2cCompile(t);
}

// Runs until the null step or the first failure, and sends no Stop of its own when a step fails.
MUINT32 LL_I2cRunSteps(DispContext* ctx, DispI2cTransaction* t) {
    while (t->uiPc < sizeof(t->apfnSteps) / sizeof(t->apfnSteps[0]) && t->apfnSteps[t->uiPc] != nullptr) {
        const MUINT32 c = t->apfnSteps[t->uiPc](ctx, t);
        // The position lives in the transaction, so a step can move it; the increment then applies
        // to the moved position.
        ++t->uiPc;
        if (c != 0) return c;
    }
    return 0;
}

// Transfers over lines that need no claim from an owning device. Once the mutex is claimed, the
// paths all lead to ReleaseMutex, and the route is restored only if it was set. The result is 0
// for success, else the code of the first failure.
MUINT32 LL_I2cDirectTransaction(DispContext* ctx, DispI2cBus* bus, MUINT32 uiSub, MUINT8* pucBuffer, MUINT32 uiLength,
                                MUINT32 uiDirection) {
    if (pucBuffer == nullptr || bus == nullptr) return DISP_I2C_MISSING;
    CloseOpenAccess(ctx);
    if (!ClaimMutex(ctx, bus->uiLineKind)) return Finish(bus, DISP_I2C_CLAIM);
    DispI2cTransaction t;
    MUINT32 uiResult = Prepare(ctx, bus, 0, uiSub, pucBuffer, uiLength, uiDirection, &t);
    if (uiResult == 0) uiResult = Route(ctx, bus->uiLineKind);
    if (uiResult == 0) {
        uiResult = LL_I2cRunSteps(ctx, &t);
        // The script may have broken off before its own Stop, so one is sent; its result is
        // dropped to keep the first error.
        if (uiResult != 0) LL_I2cStepStop(ctx, &t);
        RestoreRoute(ctx, bus->uiLineKind);
    }
    ReleaseMutex(ctx, bus->uiLineKind);
    return Finish(bus, uiResult);
}

// Differs from the direct transaction in using driver record 1 and ClaimLines in place of Route,
// so it also reaches DDC lines and lines behind a device.
MUINT32 LL_I2cArbitratedTransaction(DispContext* ctx, DispI2cBus* bus, MUINT32 uiSub, MUINT8* pucBuffer,
                                    MUINT32 uiLength, MUINT32 uiDirection) {
    if (pucBuffer == nullptr || bus == nullptr) return DISP_I2C_MISSING;
    CloseOpenAccess(ctx);
    const MUINT32 k = bus->uiLineKind;
    if (!ClaimMutex(ctx, k)) return Finish(bus, DISP_I2C_CLAIM);
    DispI2cTransaction t;
    MUINT32 uiResult = Prepare(ctx, bus, 1, uiSub, pucBuffer, uiLength, uiDirection, &t);
    if (uiResult == 0) {
        uiResult = ClaimLines(ctx, k, &t);
        if (uiResult == 0) uiResult = LL_I2cRunSteps(ctx, &t);
        // Runs even if ClaimLines failed part way, since a request already made to the owner has
        // to be withdrawn.
        ReleaseLines(ctx, k, &t);
    }
    ReleaseMutex(ctx, k);
    return Finish(bus, uiResult);
}

namespace {

// Picks the path by uiAccess and turns the transaction code into 1 for success and 0 for failure,
// the reverse of the codes it receives.
MUINT32 Transfer(DispContext* ctx, MUINT32 uiBus, MUINT32 uiSub, MUINT8* pucBuffer, MUINT32 uiLength,
                 MUINT32 uiDirection) {
    DispI2cBus* bus = LL_GetRecordAs<DispI2cBus>(ctx, DISP_KIND_I2C_BUS, uiBus);
    if (bus == nullptr) return 0;
    if (uiLength == 0) {
        LL_Fail(ctx, DISP_ERR_I2C_NO_BUFFER);
        return 0;
    }
    MUINT32 r;
    if (bus->uiAccess <= 1) {
        r = LL_I2cDirectTransaction(ctx, bus, uiSub, pucBuffer, uiLength, uiDirection);
    } else if (bus->uiAccess == 2) {
        r = LL_I2cArbitratedTransaction(ctx, bus, uiSub, pucBuffer, uiLength, uiDirection);
    } else {
        // A mode the engine does not know is a failure, not a transfer.
        LL_Fail(ctx, DISP_ERR_I2C_BUS_TYPE);
        return 0;
    }
    if (r == 0) return 1;
    // A failed read raises no error here; the caller sees the 0, and the code stays in the bus's
    // uiResult.
    if (uiDirection == 0) LL_Fail(ctx, DISP_ERR_I2C_TRANSFER);
    return 0;
}

}  // namespace

MUINT32 LL_I2cWrite(DispContext* ctx, MUINT32 uiBus, MUINT32 uiSub, MUINT8* pucBuffer, MUINT32 uiLength) {
    return Transfer(ctx, uiBus, uiSub, pucBuffer, uiLength, 0);
}

MUINT32 LL_I2cRead(DispContext* ctx, MUINT32 uiBus, MUINT32 uiSub, MUINT8* pucBuffer, MUINT32 uiLength) {
    return Transfer(ctx, uiBus, uiSub, pucBuffer, uiLength, 1);
}

// ---------------------------------------------------------------------------
// Access interface

void LL_I2cAccessInit(DispContext* ctx) {
    DispI2cAccess* a = LL_AllocRecordAs<DispI2cAccess>(ctx, DISP_KIND_I2C_SCRIPT, 0);
    if (a == nullptr) return;
    // All ones means no bus. The phases are 1 idle, 2 opened, 3 started, 4 byte written and 5
    // stopped; the close uses them to decide on a Stop.
    a->uiBus = 0xFFFFFFFFu;
    a->uiPhase = 1;
}

namespace {
bool AccessLineKind(MUINT32 k) { return (k >= 1 && k <= 4) || (k >= 17 && k <= 20); }
// Makes the failure stick: uiResult keeps it until the next successful open, so later steps and
// the close report it too.
MUINT32 FailResult(DispI2cAccess* a) {
    if (a->uiResult == 0) a->uiResult = DISP_I2C_ACCESS_FAILED;
    return a->uiResult;
}
MUINT32 StepCode(DispI2cAccess* a, MUINT32 c) {
    if (c == DISP_I2C_NACK) return DISP_I2C_ACCESS_NO_ACK;
    if (c != 0) return DISP_I2C_ACCESS_FAILED;
    return a->uiResult;
}
}  // namespace

// Opens the one session there can be and claims its lines, which stay claimed until the close. The
// outcome is in puiResult; the return value is the context's status.
MUINT32 LL_I2cAccessOpen(DispContext* ctx, MUINT32 uiBus, MUINT32 uiOwner, MUINT32* puiResult) {
    DispI2cAccess* a = Access(ctx);
    if (a == nullptr || uiBus == 0xFFFFFFFFu || puiResult == nullptr) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return LL_GetStatus(ctx);
    }
    if (a->uiActive) {
        *puiResult = DISP_I2C_ACCESS_BUSY;
        return LL_GetStatus(ctx);
    }
    DispI2cBus* bus = LL_GetBus(ctx, uiBus);
    a->uiInStep = 1;
    MUINT32 r = DISP_I2C_ACCESS_FAILED;
    if (bus != nullptr && AccessLineKind(bus->uiLineKind)) {
        // The steps pass their bytes themselves: the context needs no buffer.
        if (Prepare(ctx, bus, 1, 0, nullptr, 0, 0, &a->oContext) == 0 &&
            ClaimLines(ctx, bus->uiLineKind, &a->oContext) == 0) {
            a->uiActive = 1;
            a->uiResult = 0;
            a->uiOwner = uiOwner;
            a->uiBus = uiBus;
            a->uiFrequency = 36000;
            LL_SetLineFrequency(a->oContext.poDriver, 36000);
            a->uiPhase = 2;
            r = DISP_I2C_ACCESS_OK;
        } else {
            ReleaseLines(ctx, bus->uiLineKind, &a->oContext);
        }
    }
    a->uiInStep = 0;
    *puiResult = r;
    return LL_GetStatus(ctx);
}

// Runs one step in a fixed order: Stop and Start as flagged, then the operation, then a closing
// Stop if asked for. A failure skips what follows. pucByte must be given even for operations that
// move no byte.
MUINT32 LL_I2cAccessStep(DispContext* ctx, MUINT32 uiBus, MUINT32 uiOwner, MUINT32 uiOp, MUINT8* pucByte,
                         MUINT32 uiFlags, MUINT32* puiResult) {
    DispI2cAccess* a = Access(ctx);
    DispI2cBus* bus = uiBus != 0xFFFFFFFFu ? LL_GetBus(ctx, uiBus) : nullptr;
    if (a == nullptr || pucByte == nullptr || puiResult == nullptr || bus == nullptr) {
        LLOS_DebugBreak(ctx->poGlue);
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return LL_GetStatus(ctx);
    }
    if (!a->uiActive || a->uiOwner != uiOwner || a->uiBus != uiBus || bus->uiLineKind < 1 || bus->uiLineKind > 8) {
        *puiResult = FailResult(a);
        return LL_GetStatus(ctx);
    }
    DispI2cTransaction* t = &a->oContext;
    a->uiInStep = 1;
    MUINT32 c = 0;
    // Flag 4 sends a Stop and then a Start, flag 1 only a Start, as the next test takes both (5 =
    // 4 | 1).
    if (uiFlags & 4) {
        c = LL_I2cStepStop(ctx, t);
        a->uiPhase = 5;
    }
    if (c == 0 && (uiFlags & 5)) {
        c = LL_I2cStepStart(ctx, t);
        a->uiPhase = 3;
    }
    if (c == 0) {
        MUINT32 lvl = 0;
        switch (uiOp) {
        case 0:
        case 3:
        case 4:
            if (uiFlags & 0x20) c = LL_I2cBitSendNack(ctx, t);
            break;
        case 1:
            c = LL_I2cBitReadByte(ctx, t, pucByte);
            if (c == 0) c = (uiFlags & 0x10) ? LL_I2cBitSendAck(ctx, t) : LL_I2cBitSendNack(ctx, t);
            break;
        case 2: {
            static constexpr MUINT8 kAllowed[] = {0xA4, 0xA0, 0x60, 0x6E, 0x40, 0x80, 0xCC, 0x20, 0x30};
            // The list applies to the first byte written after a Start, which is the slave
            // address. The read/write bit is masked off, so 0xA1 passes as 0xA0 while 0x50 is
            // refused; in other phases the byte is data and passes.
            bool bOk = a->uiPhase != 3;
            for (MUINT8 x : kAllowed) bOk = bOk || (*pucByte & 0xFE) == x;
            if (!bOk) {
                a->uiPhase = 4;
                a->uiInStep = 0;
                *puiResult = DISP_I2C_ACCESS_FAILED;
                return LL_GetStatus(ctx);
            }
            a->uiPhase = 4;
            c = LL_I2cBitWriteByte(ctx, t, *pucByte);
            if (c == 0) c = (uiFlags & 0x10) ? LL_I2cBitClockAck(ctx, t) : LL_I2cBitWaitAck(ctx, t);
            break;
        }
        case 5:
            // Operations 5 to 8 bypass the byte steps and read or set the clock and data lines
            // directly, with the level passed in *pucByte.
            c = t->poDriver->pfnReadClock(ctx, t->uiGpioRegister, t->uiClockLevel, t->uiClockEnable, &lvl);
            *pucByte = MUINT8(lvl);
            break;
        case 6:
            c = t->poDriver->pfnSetClock(ctx, t->uiGpioRegister, t->uiClockLevel, t->uiClockEnable, *pucByte);
            break;
        case 7:
            c = t->poDriver->pfnReadData(ctx, t->uiGpioRegister, t->uiDataLevel, t->uiDataEnable, &lvl);
            *pucByte = MUINT8(lvl);
            break;
        case 8: c = t->poDriver->pfnSetData(ctx, t->uiGpioRegister, t->uiDataLevel, t->uiDataEnable, *pucByte); break;
        default: break;
        }
    }
    // After a failure this Stop is left out; a session still in phase 3 or 4 then gets its Stop
    // from the close.
    if (c == 0 && ((uiFlags & 2) || uiOp == 4)) {
        c = LL_I2cStepStop(ctx, t);
        a->uiPhase = 5;
    }
    a->uiInStep = 0;
    *puiResult = StepCode(a, c);
    return LL_GetStatus(ctx);
}

MUINT32 LL_I2cAccessClose(DispContext* ctx, MUINT32* puiResult) {
    DispI2cAccess* a = Access(ctx);
    if (a == nullptr || puiResult == nullptr) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return LL_GetStatus(ctx);
    }
    if (!a->uiActive && a->uiBus == 0xFFFFFFFFu) {
        *puiResult = DISP_I2C_ACCESS_FAILED;
        return LL_GetStatus(ctx);
    }
    if (DispI2cBus* bus = LL_GetBus(ctx, a->uiBus)) {
        // ReleaseLines may run direct transactions for the handshake, and these call
        // CloseOpenAccess while uiActive is still 1; the flag keeps them from closing again.
        a->uiInStep = 1;
        // Phases 3 and 4 mean a Start without its Stop; phases 2 and 5 need none.
        if (a->uiPhase == 3 || a->uiPhase == 4) LL_I2cStepStop(ctx, &a->oContext);
        ReleaseLines(ctx, bus->uiLineKind, &a->oContext);
    }
    a->uiActive = 0;
    a->uiInStep = 0;
    a->uiOwner = 0;
    a->uiPhase = 1;
    a->uiBus = 0xFFFFFFFFu;
    *puiResult = a->uiResult;
    return LL_GetStatus(ctx);
}

// Gives 0 after a close, so a session opened with owner 0 looks the same as no session.
MUINT32 LL_I2cAccessOwner(DispContext* ctx, MUINT32* puiOwner) {
    DispI2cAccess* a = Access(ctx);
    if (a == nullptr || puiOwner == nullptr) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return LL_GetStatus(ctx);
    }
    *puiOwner = a->uiOwner;
    return LL_GetStatus(ctx);
}
