// The DisplayPort transmitter's register pages, the sink kinds, the AUX
// channel and the DPCD accesses built on it, the link status, the wait for
// the transmitter's own DPCD read and the link's pixel-clock limit.
#include "Linux/lib/Disp/DispDp.h"

#include "Linux/lib/Disp/DispI2c.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTopology.h"

namespace {

// Each register page answers on an I2C bus of its own, so choosing a page means choosing a bus. A
// page value other than the second or third falls back to the main page.
MUINT32 PageBus(const DispLinkRecord* link, MUINT32 uiPage) {
    switch (uiPage) {
    case DISP_DP_SECOND: return link->uiAuxBus;
    case DISP_DP_THIRD: return link->uiThirdBus;
    default: return link->uiBus;
    }
}

// The three address bytes of an AUX request: low, middle, bits 16-19.
struct AuxAddress {
    MUINT8 ucLow, ucMiddle, ucHigh;
};
// Address 0x12345 splits into 0x45, 0x23 and 0x1. Bits above 19 are dropped, so callers check the
// range first.
constexpr AuxAddress SplitAddress(MUINT32 a) { return {MUINT8(a), MUINT8(a >> 8), MUINT8((a >> 16) & 15)}; }

// Loads the request but does not launch it: write data has to follow before Kick, and AwaitAux
// then collects the reply.
void StartAux(DispContext* ctx, DispLinkRecord* link, MUINT32 uiAddress, MUINT32 uiCommand, MUINT32 uiCount) {
    const AuxAddress a = SplitAddress(uiAddress);
    LL_DpWrite(ctx, link, DISP_DP_MAIN, DISP_DP_AUX_ADDR0, a.ucLow);
    LL_DpWrite(ctx, link, DISP_DP_MAIN, DISP_DP_AUX_ADDR1, a.ucMiddle);
    // The high address bits share the register with the command, whose low four bits are zero: a
    // read at 0x12345 writes 0x91.
    LL_DpWrite(ctx, link, DISP_DP_MAIN, DISP_DP_AUX_COMMAND, uiCommand | a.ucHigh);
    LL_DpWrite(ctx, link, DISP_DP_MAIN, DISP_DP_AUX_LENGTH, (uiCount - 1) & 0xFF);
}

void Kick(DispContext* ctx, DispLinkRecord* link) {
    // A finish cause left over from an earlier transaction would end the coming wait at once, so
    // it is cleared before the start.
    LL_DpWrite(ctx, link, DISP_DP_MAIN, DISP_DP_IRQ, DISP_DP_IRQ_AUX_DONE);
    LL_DpWrite(ctx, link, DISP_DP_MAIN, DISP_DP_AUX_START, 1);
}

// Polls for the AUX-finished cause (at most 1000 reads), then reads the reply
// status and clears the cause. False when it never came.
bool AwaitAux(DispContext* ctx, DispLinkRecord* link, MUINT8* pucReply) {
    bool bDone = false;
    for (MUINT32 i = 0; i < DISP_DP_POLLS && !bDone; ++i)
        bDone = (LL_DpRead(ctx, link, DISP_DP_MAIN, DISP_DP_IRQ) & DISP_DP_IRQ_AUX_DONE) != 0;
    // The reply stays unwritten after a timeout, so callers test the result before they look at
    // it.
    if (!bDone) return false;
    *pucReply = LL_DpRead(ctx, link, DISP_DP_MAIN, DISP_DP_AUX_REPLY);
    LL_DpWrite(ctx, link, DISP_DP_MAIN, DISP_DP_IRQ, DISP_DP_IRQ_AUX_DONE);
    return true;
}

// Lane status bits (clock recovery, equalisation, symbol lock) that every
// lane of a trained link shows: one lane, two lanes, four lanes (two bytes).
bool LanesLocked(DispContext* ctx, DispLinkRecord* link) {
    MUINT8 a = 0, b = 0;
    // The count comes from the transmitter's own link setting, not from what the sink can do. Any
    // count but 1, 2 or 4 is taken as not locked, including the 0 of a failed read.
    switch (LL_DpRead(ctx, link, DISP_DP_MAIN, DISP_DP_LANE_COUNT) & 7) {
    // Each status byte holds two lanes, one per nibble. 0x77 means both are fully locked, while
    // 0x73 fails because the lower lane lacks symbol lock.
    case 1: return LL_DpcdReadByte(ctx, link, 0x202, &a) && (a & 0x07) == 0x07;
    case 2: return LL_DpcdReadByte(ctx, link, 0x202, &a) && (a & 0x77) == 0x77;
    case 4:
        return LL_DpcdReadByte(ctx, link, 0x202, &a) && LL_DpcdReadByte(ctx, link, 0x203, &b) && (a & 0x77) == 0x77 &&
               (b & 0x77) == 0x77;
    default: return false;
    }
}

}  // namespace

MUINT8 LL_DpRead(DispContext* ctx, DispLinkRecord* link, MUINT32 uiPage, MUINT32 uiRegister) {
    MUINT8 v = 0;
    LL_I2cRead(ctx, PageBus(link, uiPage), uiRegister, &v, 1);
    return v;
}

void LL_DpWrite(DispContext* ctx, DispLinkRecord* link, MUINT32 uiPage, MUINT32 uiRegister, MUINT32 uiValue) {
    MUINT8 v = MUINT8(uiValue);
    LL_I2cWrite(ctx, PageBus(link, uiPage), uiRegister, &v, 1);
}

// Bits in both masks end up set. Not suited to the write-1-to-clear cause registers, where writing
// back the value read would clear every pending cause.
void LL_DpModify(DispContext* ctx, DispLinkRecord* link, MUINT32 uiPage, MUINT32 uiRegister, MUINT32 uiClear,
                 MUINT32 uiSet) {
    const MUINT32 v = LL_DpRead(ctx, link, uiPage, uiRegister);
    LL_DpWrite(ctx, link, uiPage, uiRegister, (v & ~uiClear) | uiSet);
}

MUINT32 LL_GetDpSinkType(DispContext* ctx, DispLinkRecord* link) {
    // The hot-plug level is tested first, so the kind bits count only while something is attached.
    if (!(LL_DpRead(ctx, link, DISP_DP_SECOND, DISP_DP_HPD) & 1)) return 0;
    if (LL_DpRead(ctx, link, DISP_DP_MAIN, DISP_DP_SYSTEM) & 4) return 3;
    return (LL_DpRead(ctx, link, DISP_DP_MAIN, DISP_DP_SINK_KIND) & 0x80) ? 1 : 2;
}

MUINT32 LL_GetDpDownstreamKind(DispContext* ctx, DispLinkRecord* link) {
    if (LL_GetDpSinkType(ctx, link) != 3) return 0;
    // DPCD 0x005 bits 0-2: port present (bit 0) and its type (bits 1-2).
    static constexpr MUINT8 kKind[8] = {0, 2, 0, 3, 0, 1, 0, 4};
    // A value ending in binary 101 has its port present with type 2 and gives kind 1. Even values
    // have no port and give 0.
    return kKind[LL_DpRead(ctx, link, DISP_DP_MAIN, DISP_DP_CAP_DOWNSTREAM) & 7];
}

MUINT32 LL_DpAuxTransfer(DispContext* ctx, DispLinkRecord* link, MUINT32 uiAddress, MUINT32 uiLength, MUINT32 uiCommand,
                         MUINT8* pucBuffer) {
    // Only the 20-bit DPCD space is addressable; a request that runs past its
    // end is cut at the end.
    if (link == nullptr || uiAddress >= DISP_DP_AUX_SPACE) return 0;
    // Eight bytes asked for at 0x7FFFC become four.
    if (uiAddress + uiLength > DISP_DP_AUX_SPACE) uiLength = (DISP_DP_AUX_SPACE - uiAddress) & 0xFF;
    const MUINT32 n = uiLength < DISP_DP_AUX_MAX ? uiLength : DISP_DP_AUX_MAX;
    if (n != 0 && pucBuffer == nullptr) return 0;
    StartAux(ctx, link, uiAddress, uiCommand, n);
    // All bytes go through the one data register in order, and before the start.
    if (uiCommand == DISP_DP_AUX_WRITE)
        for (MUINT32 i = 0; i < n; ++i) LL_DpWrite(ctx, link, DISP_DP_MAIN, DISP_DP_AUX_WDATA, pucBuffer[i]);
    Kick(ctx, link);
    MUINT8 reply = 0;
    // Success needs clear error bits and the full count: for 16 bytes the reply must be 0x10, and
    // 0x08 fails as a short transfer.
    if (!AwaitAux(ctx, link, &reply) || (reply & 0xE0) != 0 || (reply & 0x1F) != n) return 0;
    if (uiCommand == DISP_DP_AUX_READ) {
        for (MUINT32 i = 0; i < n; ++i) pucBuffer[i] = 0;
        for (MUINT32 i = 0; i < n; ++i) pucBuffer[i] = LL_DpRead(ctx, link, DISP_DP_MAIN, DISP_DP_AUX_RDATA);
    }
    return 1;
}

MUINT32 LL_DpcdWriteByte(DispContext* ctx, DispLinkRecord* link, MUINT32 uiAddress, const MUINT8* pucData) {
    // The copy is there because the transfer takes a writable buffer.
    MUINT8 v = pucData != nullptr ? *pucData : 0;
    return pucData != nullptr ? LL_DpAuxTransfer(ctx, link, uiAddress, 1, DISP_DP_AUX_WRITE, &v) : 0;
}

MUINT32 LL_DpcdReadByte(DispContext* ctx, DispLinkRecord* link, MUINT32 uiAddress, MUINT8* pucData) {
    return LL_DpAuxTransfer(ctx, link, uiAddress, 1, DISP_DP_AUX_READ, pucData);
}

MUINT32 LL_DpcdSingle(DispContext* ctx, DispLinkRecord* link, MUINT32 uiAddress, MUINT8* pucData, MUINT32 uiCommand) {
    if (link == nullptr || pucData == nullptr || uiAddress >= DISP_DP_AUX_SPACE) return DISP_DP_AUX_TIMEOUT;
    StartAux(ctx, link, uiAddress, uiCommand, 1);
    if (uiCommand == DISP_DP_AUX_WRITE) LL_DpWrite(ctx, link, DISP_DP_MAIN, DISP_DP_AUX_WDATA, *pucData);
    Kick(ctx, link);
    MUINT8 reply = 0;
    if (!AwaitAux(ctx, link, &reply)) return DISP_DP_AUX_TIMEOUT;
    // A reply above 31 has an error bit set and is returned whole, leaving the caller's byte
    // unchanged.
    if (reply > 31) return reply;
    if (uiCommand == DISP_DP_AUX_READ && reply == 1) {
        *pucData = LL_DpRead(ctx, link, DISP_DP_MAIN, DISP_DP_AUX_RDATA);
        return *pucData;
    }
    return reply & 0x1F;
}

MUINT32 LL_DpLinkStatusOk(DispContext* ctx, DispLinkRecord* link) {
    MUINT8 align = 0;
    // Lane status is fetched only once the sink reports alignment, so a failed first read costs no
    // further transactions.
    if (link == nullptr || !LL_DpcdReadByte(ctx, link, 0x204, &align) || !(align & 1)) return 0;
    return LanesLocked(ctx, link) ? 1 : 0;
}

// Ends after at most 6000 status reads: five recoveries, each restarting the count of 1000, after
// which the error cause is ignored. The link state becomes awaited even after a timeout, so only
// the report hook tells the two outcomes apart.
void LLDP_WaitDPCDReadFinished(DispContext* ctx, DispLinkRecord* link) {
    MUINT32 uiPolls = 0, uiRecoveries = 0;
    for (;;) {
        const MUINT32 s = LL_DpRead(ctx, link, DISP_DP_MAIN, DISP_DP_IRQ);
        if (uiRecoveries < 5 && (s & DISP_DP_IRQ_ERROR)) {
            // The transmitter's PLL lost lock: reset its link logic and poll anew.
            ++uiRecoveries;
            LL_DpModify(ctx, link, DISP_DP_MAIN, DISP_DP_RESET, 0, 0x80);
            LL_DpModify(ctx, link, DISP_DP_MAIN, DISP_DP_RESET, 0x80, 0);
            // Cleared after the reset pulse, or the next poll would see the same error and spend
            // another recovery on it.
            LL_DpWrite(ctx, link, DISP_DP_MAIN, DISP_DP_IRQ, DISP_DP_IRQ_ERROR);
            uiPolls = 0;
            continue;
        }
        ++uiPolls;
        if (s & DISP_DP_IRQ_DPCD_READ) break;
        if (uiPolls >= DISP_DP_POLLS) {
            LL_ReportError(ctx, "LLDP_WaitDPCDReadFinished", "Timeout reach", uiPolls, uiRecoveries);
            break;
        }
    }
    LL_DpWrite(ctx, link, DISP_DP_MAIN, DISP_DP_IRQ, DISP_DP_IRQ_DPCD_READ);
    link->uiLinkState = DISP_DP_STATE_AWAITED;
}

MUINT32 LL_DpGetMaxPixelClock(DispContext* ctx, DispLinkRecord* link) {
    switch (LL_GetDpSinkType(ctx, link)) {
    // With nothing attached the answer is the highest limit in the table, not zero.
    case 0: return 340000;
    case 3: break;
    default: return 165000;
    }
    // The upper bits of this byte are not part of the count: 0x84 means four lanes.
    const MUINT32 uiLanes = LL_DpRead(ctx, link, DISP_DP_MAIN, DISP_DP_CAP_LANES) & 31;
    if (uiLanes == 0) return 165000;
    return LL_DpClockLimit(LL_DpRead(ctx, link, DISP_DP_MAIN, DISP_DP_CAP_RATE), uiLanes);
}

MUINT32 LL_DpClockLimit(MUINT32 uiRate, MUINT32 uiLanes) {
    // By lane count (1, 2, 3, 4 or more) at 1.62 and at 2.7 Gbit/s.
    static constexpr MUINT32 kClockAt162[4] = {45000, 85000, 125000, 165000};
    static constexpr MUINT32 kClockAt270[4] = {85000, 165000, 248000, 340000};
    // Zero lanes count as one and six as four, which keeps the index within 0-3. Two lanes give
    // index 1: 85000 kHz at the low rate, 165000 at the high one.
    const MUINT32 i = (uiLanes == 0 ? 1 : uiLanes < 4 ? uiLanes : 4) - 1;
    // Every rate code other than 0x06 uses the 2.7 Gbit/s row.
    return uiRate == DISP_DP_RATE_162 ? kClockAt162[i] : kClockAt270[i];
}

MUINT32 LL_DpIsPoweredUp(DispContext* ctx, DispLinkRecord* link) {
    // The bit means powered down, hence the inverted answer.
    return (LL_DpRead(ctx, link, DISP_DP_MAIN, DISP_DP_POWER) & 0x10) ? 0 : 1;
}
