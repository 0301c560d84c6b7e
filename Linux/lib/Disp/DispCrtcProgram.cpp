/*
 * Turns a timing, a scan-out surface and a viewport into register writes for four display heads,
 * which form two pairs, and for the DACs and transmitters they feed. State is shared through the
 * connector records, which hold the head, sink type, blank request and last clock select, and
 * through one bandwidth word per head. A connector needs its head before its timing is programmed,
 * because clock, timing and output source are all looked up by that number. Timing goes in with
 * the head's scan-out off, and the output steps then route a DAC or transmitter to the head.
 * Stopping, synchronising, mode switching and load sensing work on the same registers, and the
 * closing table gathers the main entry points.
 */
#include "Linux/lib/Disp/DispCrtcProgram.h"

#include <initializer_list>

#include "Linux/lib/Disp/DispBios.h"
#include "Linux/lib/Disp/DispBoardInit.h"
#include "Linux/lib/Disp/DispCrtcRecord.h"
#include "Linux/lib/Disp/DispDetect.h"
#include "Linux/lib/Disp/DispFamilyOps.h"
#include "Linux/lib/Disp/DispGamma.h"
#include "Linux/lib/Disp/DispHelpers.h"
#include "Linux/lib/Disp/DispHmc.h"
#include "Linux/lib/Disp/DispDp.h"
#include "Linux/lib/Disp/DispLinks.h"
#include "Linux/lib/Disp/DispProcessor.h"
#include "Linux/lib/Disp/DispRegAccess.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTimings.h"
#include "Linux/lib/Disp/DispTopology.h"

namespace {

// Heads 0 and 1 are pair 0, heads 2 and 3 pair 1, so h ^ 1 is the partner in a pair and h - 2 the
// head with the same index in the first pair. The 0x1Cxx registers do not follow head order: head
// 1 has 0x1C08 and head 2 has 0x1C04.
constexpr DispHeadRegs kHeads[4] = {
    {0, 0, 0x1900, 0x1800, 0x1C00, 0x1C14, 0x1700},
    {0, 1, 0x1B00, 0x1A00, 0x1C08, 0x1C1C, 0x1780},
    {1, 0, 0x1E00, 0x1980, 0x1C04, 0x1C18, 0x1740},
    {1, 1, 0x1F00, 0x1B80, 0x1C0C, 0x1C20, 0x17C0},
};

// Scan-out register offsets of the two pairs, from their block base.
struct ScanoutLayout {
    // uiEndX and uiEndX2 both receive the last column; equal offsets mean there is no separate
    // second register.
    MUINT32 uiControl, uiInterlace, uiStartX, uiEndX, uiEndX2, uiStartY, uiEndY, uiAddress, uiSecondAddress, uiPitch;
};
// Indexed by uiPair, not by head. Only the second pair has a separate uiEndX2, at 0x10.
constexpr ScanoutLayout kScanout[2] = {
    {0x00, 0x04, 0x08, 0x0C, 0x0C, 0x14, 0x18, 0x48, 0x4C, 0x58},
    {0x00, 0x04, 0x08, 0x0C, 0x10, 0x14, 0x18, 0x48, 0x4C, 0x58},
};

struct FormatRow {
    MUINT8 ucCode;    // hardware format code
    MUINT8 ucBytes;   // bytes per pixel
    // Must be a power of two when not 0, because LL_ProgramScanout uses usAlign - 1 as a mask.
    MUINT16 usAlign;  // address alignment of the scan-out, 0: not a scan-out format
    MUINT8 ucBurst;   // bandwidth register bits 8-11, 0: no bandwidth fields
};
// Formats 1-12.
constexpr FormatRow kFormats[13] = {
    {0, 4, 0, 0},      {48, 1, 256, 7},   {74, 2, 512, 7},   {78, 2, 512, 7}, {56, 8, 1024, 3},
    {102, 4, 1024, 3}, {106, 4, 1024, 3}, {88, 2, 0, 0},     {123, 4, 0, 0},  {80, 2, 512, 7},
    {100, 4, 1024, 3}, {60, 8, 1024, 3},  {104, 4, 1024, 3},
};
// Pins two rows so that inserting or dropping a row, which would shift the format numbers, stops
// the build.
static_assert(kFormats[5].ucCode == 102 && kFormats[12].ucCode == 104);

// Both source tables are indexed by head. The DAC code goes to bits 16-19 of the DAC register, the
// transmitter code to the low five bits of the transmitter register.
constexpr MUINT32 kDacSource[4] = {0, 1, 4, 5};
constexpr MUINT32 kTransmitterSource[4] = {0, 8, 1, 9};
// The head's PLL (synthesiser code) and the output clock select it gives.
constexpr MUINT32 kHeadPll[4] = {6, 3, 4, 5};

// Starting from 0 means a property that the call leaves unwritten reads as 0.
MUINT32 Property(DispContext* ctx, MUINT32 p) {
    MUINT32 v = 0;
    LL_GetProperty(ctx, p, &v);
    return v;
}

MUINT32 Read(DispContext* ctx, MUINT32 reg) {
    MUINT32 v = 0;
    LL_ReadReg32(ctx, reg, &v);
    return v;
}

// Replaces the bits of mask in a register by value (already shifted).
void Field(DispContext* ctx, MUINT32 reg, MUINT32 mask, MUINT32 value) { LL_ModifyReg32(ctx, reg, mask, value & mask); }

MUINT32 DacRegister(MUINT32 dac) { return DISP_DAC_CONTROL0 + 4 * dac; }
MUINT32 TransmitterRegister(MUINT32 t) { return DISP_TRANSMITTER0 + 4 * t; }

MUINT32 SinkType(const DispConnector* k) { return k->uiSignalChosen; }
// There are two DACs, 0 and 1; a larger number means the connector has none.
bool HasDac(const DispConnector* k) { return k->ucDac < 2; }
bool IsAnalogType(const DispConnector* k) { return SinkType(k) == 1 || SinkType(k) == 3; }
// A transmitter output: sink type 2, or an analog or television sink without a DAC.
bool IsTransmitterOutput(const DispConnector* k) { return SinkType(k) == 2 || (IsAnalogType(k) && !HasDac(k)); }
// The transmitter of such an output: byte 4 for type 2, byte 5 otherwise.
MUINT32 TransmitterOf(const DispConnector* k) { return SinkType(k) == 2 ? k->ucEncoder : k->ucSecondEncoder; }

// A set bit means negative polarity. With bits 20 and 22 and only DISP_FLAG_HSYNC_POS given, the
// result is 1 << 22.
MUINT32 NegativeSyncBits(MUINT32 uiFlags, MUINT32 hBit, MUINT32 vBit) {
    return ((uiFlags & DISP_FLAG_HSYNC_POS) ? 0 : 1u << hBit) | ((uiFlags & DISP_FLAG_VSYNC_POS) ? 0 : 1u << vBit);
}

// A slot above 3 and a slot without a connector both give null with the error already raised, so
// callers can simply return.
DispConnector* SlotConnector(DispContext* ctx, MUINT32 uiSlot) {
    DispConnector* k = uiSlot < 4 ? LL_GetConnector(ctx, uiSlot) : nullptr;
    if (k == nullptr) LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
    return k;
}

// The active connector driven by a head, or null.
DispConnector* ActiveConnectorOfHead(DispContext* ctx, MUINT32 uiHead) {
    // The lowest slot wins if several active connectors share the head, as clones do.
    for (MUINT32 i = 0; i < 4; ++i) {
        DispConnector* k = LL_GetConnectorRecord(ctx, i);
        if (k != nullptr && k->uiOn && k->ucHead == uiHead) return k;
    }
    return nullptr;
}

// Opens (bOn) or closes the update bracket around a group of register writes. The index is the one
// within the pair, so heads 0 and 2 share the register at 0x1888 and heads 1 and 3 the one at
// 0x1A88.
void UpdateControl(DispContext* ctx, MUINT32 uiIndex, bool bOn) {
    const MUINT32 reg = 0x1888 + 0x200 * uiIndex;
    if (bOn)
        Field(ctx, reg, 0xFF000000u | (1u << 1) | (1u << 4), (1u << 1) | (1u << 4));
    else
        LL_ModifyReg32(ctx, reg, (1u << 1) | (1u << 4) | (1u << 5), 0);
}

// The DAC power rule: bits 10 and 12 cleared; bit 24 (blank) cleared only
// while outputs are driven (property 8) and no analog connector on this DAC
// asks for blanking.
void DacPowerRule(DispContext* ctx, MUINT32 dac) {
    bool bBlankRequest = false;
    // All connectors are scanned because several can share a DAC; one blank request is enough to
    // keep it dark.
    for (MUINT32 i = 0; i < 4; ++i) {
        const DispConnector* k = LL_GetConnectorRecord(ctx, i);
        if (k != nullptr && SinkType(k) == 1 && k->ucDac == dac && k->uiBlank) bBlankRequest = true;
    }
    // Blank wins: the output shows a picture only if property 8 is 1 and nobody asked for
    // blanking.
    const bool bBlank = !(Property(ctx, 8) == 1 && !bBlankRequest);
    LL_ModifyReg32(ctx, DacRegister(dac), (1u << 10) | (1u << 12) | DISP_DAC_BLANK, bBlank ? DISP_DAC_BLANK : 0);
}

// The transmitter power step: bits 19 and 21 cleared; bit 18 (blank) cleared
// only while outputs are driven and no digital connector on this
// transmitter asks for blanking.
void TransmitterPowerStep(DispContext* ctx, MUINT32 t) {
    bool bBlankRequest = false;
    for (MUINT32 i = 0; i < 4; ++i) {
        const DispConnector* k = LL_GetConnectorRecord(ctx, i);
        // Both encoder numbers are compared, so a connector using two transmitters blanks the
        // second one too.
        if (k != nullptr && (SinkType(k) == 2 || SinkType(k) == 3) && (k->ucEncoder == t || k->ucSecondEncoder == t) &&
            k->uiBlank)
            bBlankRequest = true;
    }
    const bool bBlank = !(Property(ctx, 8) == 1 && !bBlankRequest);
    LL_ModifyReg32(ctx, TransmitterRegister(t), DISP_TX_POWER_BITS, bBlank ? DISP_TX_BLANK : 0);
}

// Reads a line counter, a second time on boards whose first read of a line
// with low byte 0 can be stale.
MUINT32 ReadLine(DispContext* ctx, MUINT32 reg) {
    MUINT32 v = Read(ctx, reg);
    if (ctx->poShared->oBoardInfo.uiRevision == 0 && (v & 0xFF) == 0) v = Read(ctx, reg);
    return v & 0x3FFF;
}

}  // namespace

// A head above 3 falls back to head 0 instead of failing, so callers that must not touch head 0
// have to check the number first.
const DispHeadRegs& LL_GetHeadRegs(MUINT32 uiHead) { return kHeads[uiHead < 4 ? uiHead : 0]; }

MUINT32 LL_GetPixelFormatCode(MUINT32 f) { return (f >= 1 && f <= 12) ? kFormats[f].ucCode : 0; }
// Format 12 lies outside this range but still gets 4, the same as its table row; format 0 and
// unknown formats get 4 as well.
MUINT32 LL_GetElementSize(MUINT32 f) { return (f >= 1 && f <= 11) ? kFormats[f].ucBytes : 4; }
MUINT32 LL_DacSourceCode(MUINT32 h) { return kDacSource[h < 4 ? h : 0]; }
MUINT32 LL_TransmitterSourceCode(MUINT32 h) { return kTransmitterSource[h < 4 ? h : 0]; }

// ---------------------------------------------------------------------------
// Scan-out.

void LL_ProgramScanout(DispContext* ctx, const DispCrtcTiming* t, const DispScanout* s, const DispViewport* v,
                       MUINT32 uiHead) {
    // The sums are made in 64 bits so that a huge viewport cannot wrap and pass: 1 + 0xFFFFFFFF
    // would be 0 in 32 bits. Formats with alignment 0 are refused because they cannot be scanned
    // out.
    if (uiHead > 3 || s->uiFormat > 12 || kFormats[s->uiFormat].usAlign == 0 || v->uiX >= s->uiWidth ||
        v->uiY >= s->uiHeight || MUINT64(v->uiX) + v->uiWidth > s->uiWidth ||
        MUINT64(v->uiY) + v->uiHeight > s->uiHeight) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return;
    }
    // A scale of 0 counts as 1, which also keeps the divisions below from dividing by zero. With a
    // horizontal scale of 2, a 640 wide viewport fetches 320 pixels.
    const MUINT32 hz = t->uiHScale ? t->uiHScale : 1, vz = t->uiVScale ? t->uiVScale : 1;
    const MUINT32 esize = kFormats[s->uiFormat].ucBytes;
    MUINT32 x = v->uiX, y = v->uiY;
    MUINT64 offset = v->uiOffset;
    const MUINT32 w = v->uiWidth / hz, h = v->uiHeight / vz;
    // When the window would pass column 16384, the part of x that is a multiple of 256 moves into
    // the address and the rest stays in the register. For x = 16500 the register gets 116 and the
    // address takes the other 16384 columns.
    if (x + w > 16384) {
        offset += MUINT64(esize) * 16 * (x - x % 256);
        x %= 256;
    }
    // The same split for rows, in steps of 64: y = 8200 leaves 8 in the register and moves 8192
    // rows into the address. The pitch is multiplied by the element size here, so it counts
    // pixels, not bytes.
    if (y + h > 8192) {
        offset += MUINT64(esize) * s->uiPitch * (y - y % 64);
        y %= 64;
    }
    MUINT32 addr = MUINT32(s->uiAddress + offset);
    // Rounds down to the format's alignment. Format 5 aligns to 1024, so 0x12345678 becomes
    // 0x12345400.
    addr &= ~MUINT32(kFormats[s->uiFormat].usAlign - 1);
    addr &= ~127u;
    const DispHeadRegs& r = kHeads[uiHead];
    const ScanoutLayout& l = kScanout[r.uiPair];
    const MUINT32 base = r.uiScanout;
    const bool bInterlaced = t->uiFlags & DISP_FLAG_INTERLACED;
    LL_WriteReg32(ctx, base + l.uiAddress, addr);
    // An interlaced mode has a second address register; both get the same start.
    if (bInterlaced) LL_WriteReg32(ctx, base + l.uiSecondAddress, addr);
    Field(ctx, base + l.uiStartX, 0x3FFF0000, x << 16);
    // End positions are inclusive: x = 0 and w = 640 give 639.
    Field(ctx, base + l.uiEndX, 0x3FFF0000, (x + w - 1) << 16);
    if (l.uiEndX2 != l.uiEndX) Field(ctx, base + l.uiEndX2, 0x3FFF0000, (x + w - 1) << 16);
    Field(ctx, base + l.uiStartY, 0x1FFF, y);
    Field(ctx, base + l.uiEndY, 0x1FFF, y + h - 1);
    Field(ctx, base + l.uiInterlace, 1u << 16, bInterlaced ? 1u << 16 : 0);
}

// ---------------------------------------------------------------------------
// Clocks.

void LL_SetOutputClock(DispContext* ctx, MUINT32 uiHead, MUINT32 uiSelect) {
    const MUINT32 reg = LL_GetHeadRegs(uiHead).uiOutputControl;
    MUINT32 v = Read(ctx, reg);
    // Bit 0 holds the clock stopped and bits 1-4 are the select. A head already running on the
    // wanted clock is left alone, which avoids an interruption of its picture.
    if (!(v & 1) && ((v >> 1) & 15) == uiSelect) return;
    // The clock is stopped first and given time to settle; the select changes only while it is
    // held.
    v |= 1;
    LL_WriteReg32(ctx, reg, v);
    LL_Delay(ctx, 10);
    v &= ~((7u << 5) | (7u << 11));
    LL_WriteReg32(ctx, reg, v);
    // The VGA miscellaneous register is written only when bit 0 of the mode register is clear,
    // that is, outside VGA mode.
    if (!(Read(ctx, DISP_MODE_REGISTER) & 1)) LL_WriteReg8(ctx, DISP_VGA_MISC_WRITE, 0x68);
    v = (v & ~(15u << 1)) | ((uiSelect & 15) << 1);
    LL_WriteReg32(ctx, reg, v);
    // Releasing the clock is a write of its own, so the new select is in place before the clock
    // starts again.
    LL_WriteReg32(ctx, reg, v & ~1u);
}

void LL_ClearBandwidth(DispContext* ctx, MUINT32 uiHead) {
    LL_ModifyReg32(ctx, LL_GetHeadRegs(uiHead).uiBandwidth, 0xF0, 0);
    // A word of 0 marks the head as idle, and ProgramBandwidth then leaves it out of the shares.
    if (DispBandwidth* b = LL_GetBandwidth(ctx)) b->auiWord[uiHead & 3] = 0;
}

namespace {

// Returns the select for LL_SetOutputClock. Except for fixed displays, it also programs the head's
// synthesiser, so it is not a plain lookup.
MUINT32 ClockSelect(DispContext* ctx, MUINT32 uiSlot, DispConnector* k, const DispCrtcTiming* t, const DispScanout* s) {
    const MUINT32 h = k->ucHead & 3;
    if (LL_GetDisplayType(ctx, uiSlot) == DISP_DISPLAY_FIXED) {
        const DispLinkRecord* l = k->ucLink != DISP_NONE8 ? LL_GetLink(ctx, k->ucLink) : nullptr;
        static constexpr MUINT32 kRate[4] = {9, 10, 13, 14};
        const MUINT32 code = l != nullptr ? l->ucLaneB : 255;  // the serial-digital link's rate code
        // Rate code 1 gives select 10. A missing link or a code above 3 gives 0.
        return code < 4 ? kRate[code] : 0;
    }
    MUINT32 clock = t->uiPixelClock;
    // Format 9 with flag bit 18 runs at half the pixel clock; the same condition changes the
    // scan-out code from 80 to 102 in LL_ProgramCrtcTiming.
    if (s->uiFormat == 9 && (t->uiFlags & (1u << 18))) clock /= 2;
    LL_ProgramClockSynth(ctx, kHeadPll[h], k->uiLettered, clock);
    // Sink type 3 takes select 10 on head 3 and 9 on heads 1 and 2; on head 0 it uses the ordinary
    // rule below.
    if (SinkType(k) == 3 && h != 0) return h == 3 ? 10 : 9;
    // The select is the synthesiser code less 2, so heads 0 to 3 get 4, 1, 2 and 3.
    return kHeadPll[h] - 2;
}

// Positions are held as plain counts; the subtraction of one that the registers expect happens
// when they are written.
struct TimingImage {
    DispSyncPositions h, v;
    bool bInterlaced;
    bool bExtra;  // the output's transmitter device wants the extra timing words
};

// Packs two counts as last positions, the first in the low half. A total of 800 and an active
// width of 640 give 799 and 639, or 0x027F031F.
MUINT32 Pair15(MUINT32 a, MUINT32 b) { return ((a - 1) & 0x7FFF) | (((b - 1) & 0x7FFF) << 16); }
// The 14-bit form for lines: 525 and 480 give 0x01DF020C. The low half of the vertical total is
// therefore the last line number, which the wait functions read back.
MUINT32 Pair14(MUINT32 a, MUINT32 b) { return ((a - 1) & 0x3FFF) | (((b - 1) & 0x3FFF) << 16); }

// The CRTC timing registers of one head, in the order the hardware latches them.
void WriteTimingRegisters(DispContext* ctx, MUINT32 crtc, const TimingImage& im, MUINT32 uiControl,
                          bool bInterlaceReg) {
    LL_WriteReg32(ctx, crtc + DISP_CRTC_CONTROL, uiControl);
    LL_WriteReg32(ctx, crtc + DISP_CRTC_HTOTAL, Pair15(im.h.uiTotal, im.h.uiActive));
    LL_WriteReg32(ctx, crtc + DISP_CRTC_HBLANK, Pair15(im.h.uiBlankStart, im.h.uiBlankEnd));
    LL_WriteReg32(ctx, crtc + DISP_CRTC_HSYNC, Pair15(im.h.uiSyncStart, im.h.uiSyncEnd));
    if (im.bExtra) LL_WriteReg32(ctx, crtc + DISP_CRTC_EXTRA_H, ((im.h.uiActive - 1) & 0x7FFF) << 16);
    // A masked write, because the top two bits of this register must survive.
    Field(ctx, crtc + DISP_CRTC_VTOTAL, 0x3FFFFFFF, Pair14(im.v.uiTotal, im.v.uiActive));
    LL_WriteReg32(ctx, crtc + DISP_CRTC_VBLANK, Pair14(im.v.uiBlankStart, im.v.uiBlankEnd));
    LL_WriteReg32(ctx, crtc + DISP_CRTC_VSYNC, Pair14(im.v.uiSyncStart, im.v.uiSyncEnd));
    // Unlike the pair above, this register takes the sync end without subtracting one.
    LL_WriteReg32(ctx, crtc + DISP_CRTC_VSYNC_END, im.v.uiSyncEnd & 0x3FFF);
    // The second field starts half a line late: a total of 2200 gives 1099. Progressive modes
    // write 0.
    Field(ctx, crtc + DISP_CRTC_HALFLINE, 0x7FFF, im.bInterlaced ? (im.h.uiTotal / 2 - 1) : 0);
    // Here the full vertical total goes in, not the last line number.
    Field(ctx, crtc + DISP_CRTC_VTOTAL_HI, 0x3FFF0000, im.v.uiTotal << 16);
    if (im.bExtra)
        LL_WriteReg32(ctx, crtc + DISP_CRTC_EXTRA_V,
                      ((im.v.uiSyncEnd + 1) & 0x3FFF) | ((im.v.uiBlankEnd - 1) & 0x3FFF) << 16);
    // Only the first pair asks for this write; the second pair passes false.
    if (bInterlaceReg) Field(ctx, crtc + DISP_CRTC_INTERLACE, 1u << 30, im.bInterlaced ? 1u << 30 : 0);
}

MUINT32 ZoomCode(DispContext* ctx, MUINT32 z) {
    switch (z) {
    case 0:
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    // An unsupported factor such as 3 raises the error but still returns code 0, so the caller
    // goes on without zoom.
    default: LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT); return 0;
    }
}

// Records this head's demand, then rewrites the shares of all busy heads, because a new largest
// demand changes everyone's proportion.
void ProgramBandwidth(DispContext* ctx, MUINT32 uiHead, MUINT32 uiFormat, MUINT32 uiClock) {
    DispBandwidth* b = LL_GetBandwidth(ctx);
    if (b == nullptr) return;
    // Bytes per pixel times clock, divided by 125: format 5 at 148500 gives 4752.
    b->auiWord[uiHead] = LL_DivRound(LL_GetElementSize(uiFormat) * uiClock, 125);
    const bool bKnown = uiFormat >= 1 && uiFormat <= 12 && kFormats[uiFormat].ucBurst != 0;
    if (!bKnown) LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
    MUINT32 largest = 0;
    for (MUINT32 w : b->auiWord) largest = w > largest ? w : largest;
    for (MUINT32 i = 0; i < 4; ++i) {
        // Skipping idle heads also protects the division below, since any word that gets past this
        // test makes largest nonzero.
        if (b->auiWord[i] == 0) continue;
        const MUINT64 a = 16ull * b->auiWord[i];
        // The share is in sixteenths of the largest demand, rounded to nearest. With a largest of
        // 4752, a head needing 2376 gets 38016 * 10 / 4752 = 80, then 85 / 10 = 8.
        const MUINT32 share = MUINT32((a * 10 / largest + 5) / 10);
        // The share is stored less one, so the busiest head's 16 fits as 15 in bits 4-7.
        MUINT32 clear = 0xF0 | 0xF | (3u << 16), set = ((share - 1) & 15) << 4 | 7 | (1u << 17);
        // A head keeps the burst field its own format gave it.
        if (i == uiHead) {
            clear |= 0xF00;
            set |= bKnown ? MUINT32(kFormats[uiFormat].ucBurst) << 8 : 0;
            // With an unknown format the head's own fields are all cleared, not left with old
            // values.
            if (!bKnown) set = 0;
        }
        LL_ModifyReg32(ctx, kHeads[i].uiBandwidth, clear, set);
    }
}

}  // namespace

// Works in a fixed order: clock first, then timing and scan-out inside the update bracket, then
// zoom and bandwidth. The connector must already have a head.
void LL_ProgramCrtcTiming(DispContext* ctx, MUINT32 uiSlot, const DispCrtcTiming* t, const DispScanout* s,
                          const DispViewport* v, MUINT32, MUINT32* puiClockSelect) {
    DispConnector* k = SlotConnector(ctx, uiSlot);
    if (k == nullptr || k->ucHead > 3) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return;
    }
    const MUINT32 h = k->ucHead;
    const DispHeadRegs& r = kHeads[h];
    const MUINT32 select = ClockSelect(ctx, uiSlot, k, t, s);
    // Kept in the record because LL_StopHead later hands this select to the head two above this
    // one.
    k->ucClockSelect = MUINT8(select);
    if (puiClockSelect != nullptr) *puiClockSelect = select;
    LL_SetOutputClock(ctx, h, select);
    // An idle partner output follows this clock. A partner that scans out is
    // not idle even before its output is switched on: a commit that programs
    // both heads of a pair (after a return from VGA) must leave the first
    // head its own clock.
    const MUINT32 partner = h ^ 1;
    if (ActiveConnectorOfHead(ctx, partner) == nullptr && !(Read(ctx, kHeads[partner].uiScanout) & 1))
        LL_SetOutputClock(ctx, partner, select);

    TimingImage im;
    LL_GetCrtcSyncPositions(ctx, DISP_DIR_HORIZONTAL, t, v->uiWidth, v->uiHeight, &im.h);
    LL_GetCrtcSyncPositions(ctx, DISP_DIR_VERTICAL, t, v->uiWidth, v->uiHeight, &im.v);
    im.bInterlaced = (t->uiFlags & DISP_FLAG_INTERLACED) != 0;
    MUINT32 uiDeviceValue = 0;
    // A nonzero answer switches on the two extra timing writes in WriteTimingRegisters.
    im.bExtra = LL_GetOutputDeviceValue(ctx, uiSlot, &uiDeviceValue) != 0;
    MUINT32 control = Read(ctx, r.uiCrtc);
    // Bit 0 marks interlaced and bit 28 follows property 18; all other control bits, zoom
    // included, keep their value.
    control = (control & ~(1u | (1u << 28))) | (im.bInterlaced ? 1u : 0) | (Property(ctx, 18) ? 1u << 28 : 0);

    MUINT32 code = LL_GetPixelFormatCode(s->uiFormat);
    const MUINT32 pitchWord = (s->uiPitch & 0x3FFF) | (3u << 16);
    UpdateControl(ctx, r.uiIndex, true);
    if (r.uiPair == 0) {
        // Scan-out is off while the timing changes, so the head does not fetch with half-written
        // settings. The write with bit 0 set further down starts it again.
        LL_ModifyReg32(ctx, r.uiScanout, 1, 0);
        WriteTimingRegisters(ctx, r.uiCrtc, im, control, true);
        LL_WriteReg32(ctx, 0x191C, 0);
        LL_WriteReg32(ctx, 0x1B1C, 0);
        // A pitch of 0 means timing only: the scan-out stays off.
        if (s->uiPitch != 0) {
            LL_WriteReg32(ctx, 0x1858 + 0x200 * r.uiIndex, pitchWord | (code << 25));
            // The change comes after the pitch word was written, so that word keeps code 80 and
            // only the scan-out control gets 102.
            if (code == 80 && (t->uiFlags & (1u << 18))) code = 102;
            // This write enables the fetch, so it comes last. Code 102 gives 0x33000001, and
            // interlacing adds 0x1000.
            LL_WriteReg32(ctx, r.uiScanout, 1u | (im.bInterlaced ? 1u << 12 : 0) | (code << 23));
        }
    } else {
        LL_ModifyReg32(ctx, r.uiScanout, 1, 0);
        // The second pair follows the same sequence but has no interlace register to write, and it
        // needs its size registers set below.
        WriteTimingRegisters(ctx, r.uiCrtc, im, control, false);
        LL_WriteReg32(ctx, 0x1E1C, 0);
        LL_WriteReg32(ctx, 0x1F1C, 0);
        LL_ModifyReg32(ctx, 0x1888 + 0x200 * r.uiIndex, 0, 3u << 8);
        if (s->uiPitch != 0) {
            // Each interlaced field has half the lines: 1080 gives 540, stored as 539.
            const MUINT32 hgt = im.bInterlaced ? v->uiHeight / 2 : v->uiHeight;
            LL_WriteReg32(ctx, 0x19D8 + 0x200 * r.uiIndex, pitchWord | (code << 25));
            LL_WriteReg32(ctx, 0x19E4 + 0x200 * r.uiIndex, 0x80010000);
            Field(ctx, 0x1928 + 0x200 * r.uiIndex, 0x3FFF0000, (hgt - 1) << 16);
            Field(ctx, 0x190C + 0x200 * r.uiIndex, 0x7FFF0000, (v->uiWidth - 1) << 16);
            if (code == 80 && (t->uiFlags & (1u << 18))) code = 102;
            LL_WriteReg32(ctx, r.uiScanout, 1u | (im.bInterlaced ? 1u << 12 : 0) | (code << 23));
        }
    }
    // Closes the bracket opened before the scan-out was stopped; both branches rely on it.
    UpdateControl(ctx, r.uiIndex, false);

    // Two bits for each direction, from bit 11 and bit 13. A horizontal factor of 2 and a vertical
    // factor of 4 give 0x0800 | 0x4000 = 0x4800.
    const MUINT32 zoom = ZoomCode(ctx, t->uiHScale) << 11 | ZoomCode(ctx, t->uiVScale) << 13;
    const MUINT32 cur = Read(ctx, r.uiCrtc);
    // The control register is read again because the branch above rewrote it, and it is written
    // only when the zoom differs.
    if ((cur & (15u << 11)) != zoom) LL_WriteReg32(ctx, r.uiCrtc, (cur & ~(15u << 11)) | zoom);
    ProgramBandwidth(ctx, h, s->uiFormat, t->uiPixelClock);
}

// ---------------------------------------------------------------------------
// Outputs.

void LL_ProgramOutput(DispContext* ctx, MUINT32 uiSlot, const DispCrtcTiming* t, const DispScanout* s,
                      const DispViewport* v) {
    DispConnector* k = SlotConnector(ctx, uiSlot);
    // Outputs with a DAC leave here; LL_EnableOutput does all of their setup.
    if (k == nullptr || !IsTransmitterOutput(k) || TransmitterOf(k) > 3) return;
    const MUINT8* bios = LL_GetBiosData(ctx);
    const MUINT32 tx = TransmitterOf(k), clock = t->uiPixelClock;
    const MUINT32 ctl = TransmitterRegister(tx);
    MUINT32 value = 0, mask = 0;
    // Board values from the BIOS go in first, so that the mode-dependent writes that follow build
    // on them.
    for (MUINT32 reg : {0x1CACu, 0x1CB0u})
        if (LL_BiosFindEntry(bios, reg, &value, &mask)) LL_ModifyReg32(ctx, reg, mask, value);
    auto overrides = [&](MUINT32 uiTx) {
        // Two transmitters share one settings register, the odd one in the upper half: transmitter
        // 3 uses bits 16-31 of 0x1C3C. These entries are looked up by clock, so they must be
        // applied again for each mode.
        const MUINT32 reg = TransmitterRegister(uiTx), set = uiTx < 2 ? 0x1C38 : 0x1C3C, sh = (uiTx & 1) ? 16 : 0;
        if (LL_BiosFindEntryById(bios, set, clock, &value, &mask))
            Field(ctx, set, 0xFFFFu << sh, (value & 0xFFFF) << sh);
        if (LL_BiosFindEntryById(bios, reg, clock, &value, &mask)) LL_ModifyReg32(ctx, reg, mask, value);
    };
    overrides(tx);
    // In this entry the mask names the bits to keep, while for the entries above it names the bits
    // to replace.
    if (LL_BiosFindEntry(bios, 0x1C70, &value, &mask)) {
        const MUINT32 cur = Read(ctx, 0x1C70);
        LL_WriteReg32(ctx, 0x1C70, (cur & mask) | value);
    }
    // Above 165000 kHz one DVI link is not enough, so a second transmitter joins in. An external
    // transmitter device rules this out.
    const bool bDual = SinkType(k) == 2 && clock > 165000 && k->ucSecondEncoder < 4 && k->ucProcessor == DISP_NONE8;
    MUINT32 c = Read(ctx, ctl);
    c = (c & ~DISP_TX_BLANK) | (k->uiBlank ? DISP_TX_BLANK : 0);
    if (s->uiFormat == 9) c = (c & ~((31u << 13) | (3u << 11))) | (9u << 13);
    c = (c & ~((1u << 20) | (1u << 22))) | NegativeSyncBits(t->uiFlags, 20, 22);
    c = (c & ~DISP_TX_DUAL_LINK) | (bDual ? DISP_TX_DUAL_LINK : 0);
    c = (c & ~31u) | LL_TransmitterSourceCode(k->ucHead);
    // Blank was copied from this connector alone; the power step that follows works it out again
    // from all connectors on the transmitter.
    LL_WriteReg32(ctx, ctl, c);
    TransmitterPowerStep(ctx, tx);
    if (bDual) {
        const MUINT32 ctl2 = TransmitterRegister(k->ucSecondEncoder);
        // The second transmitter copies only the source and bits 13-17 from the first; its other
        // bits stay as they are.
        LL_ModifyReg32(ctx, ctl2, 31u | (31u << 13), c & (31u | (31u << 13)));
        overrides(k->ucSecondEncoder);
    }
    // The external device is set up last, when the transmitter feeding it already has its source
    // and format.
    if (k->ucProcessor != DISP_NONE8) LL_ProgramTransmitterDevice(ctx, k->ucProcessor, uiSlot, s->uiFormat, v, t);
}

void LL_EnableOutput(DispContext* ctx, MUINT32 uiSlot, const DispCrtcTiming* t) {
    DispConnector* k = SlotConnector(ctx, uiSlot);
    if (k == nullptr) return;
    if (IsAnalogType(k) && HasDac(k)) {
        const MUINT8* bios = LL_GetBiosData(ctx);
        // Each DAC has two bytes of output levels in the BIOS image, at 168 for DAC 0 and at 172
        // for DAC 1.
        const MUINT32 b0 = LL_BiosRead8(bios, k->ucDac ? 172 : 168), b1 = LL_BiosRead8(bios, k->ucDac ? 173 : 169);
        const MUINT32 reg = DacRegister(k->ucDac);
        MUINT32 v = Read(ctx, reg) & ~((1u << 9) | (1u << 11) | (1u << 13));
        // Packs three 3-bit levels into bits 0-8. Bytes 0x53 and 0x04 give 3, 5 and 4, or 3 + 40 +
        // 256 = 0x12B.
        v = (v & ~0x1FFu) | (b0 & 7) | (((b0 >> 4) & 7) << 3) | ((b1 & 7) << 6);
        v |= NegativeSyncBits(t->uiFlags, 11, 13);
        v = (v & ~DISP_DAC_BLANK) | (k->uiBlank ? DISP_DAC_BLANK : 0);
        v = (v & ~(15u << 16)) | (LL_DacSourceCode(k->ucHead) << 16);
        LL_WriteReg32(ctx, reg, v);
        // Runs after the write because it may blank the DAC again on behalf of another connector
        // or of property 8.
        DacPowerRule(ctx, k->ucDac);
        return;
    }
    if (IsTransmitterOutput(k) && !(k->ucEncoder == DISP_NONE8 && k->ucSecondEncoder == DISP_NONE8)) {
        LL_ProgramConnectorLinks(ctx, uiSlot, t, 0, uiSlot);
        // Retraining follows the link setup, since it needs the links programmed for this timing.
        LL_DpRetrainOutput(ctx, uiSlot);
    }
}

void LL_OutputOff(DispContext* ctx, MUINT32 uiSlot) {
    DispConnector* k = SlotConnector(ctx, uiSlot);
    if (k == nullptr) return;
    if (IsAnalogType(k) && HasDac(k)) {
        // Raises the off bits that LL_IsDac0Driven and LL_SenseDacLoad test to tell whether a DAC
        // is in use.
        LL_ModifyReg32(ctx, DacRegister(k->ucDac), 0, DISP_DAC_OFF_BITS);
    } else if (SinkType(k) == 2 || (IsAnalogType(k) && k->ucSecondEncoder != DISP_NONE8)) {
        LL_DisableConnectorLinks(ctx, uiSlot);
    }
}

void LL_OutputPowerDown(DispContext* ctx, MUINT32 uiSlot) {
    DispConnector* k = SlotConnector(ctx, uiSlot);
    if (k == nullptr || !IsTransmitterOutput(k)) return;
    // The external device loses power before the transmitter that feeds it. Its result is ignored
    // here, whereas LL_SetOutputPowerState stops on a nonzero one.
    if (k->ucProcessor != DISP_NONE8) LL_SetTransmitterDevicePower(ctx, k->ucProcessor, 0);
    if (TransmitterOf(k) < 4) LL_ModifyReg32(ctx, TransmitterRegister(TransmitterOf(k)), 0, DISP_TX_POWER_BITS);
}

void LL_SetOutputPowerState(DispContext* ctx, MUINT32 uiSlot, MUINT32 bOn) {
    DispConnector* k = SlotConnector(ctx, uiSlot);
    if (k == nullptr) return;
    // The test is on the DAC alone, whatever the sink type, and a connector with a DAC never
    // reaches its transmitter here.
    if (HasDac(k)) {
        if (bOn)
            DacPowerRule(ctx, k->ucDac);
        else
            LL_ModifyReg32(ctx, DacRegister(k->ucDac), 0, DISP_DAC_OFF_BITS);
        return;
    }
    // A nonzero result from the device ends the change and leaves the transmitter as it was.
    if (k->ucProcessor != DISP_NONE8 && LL_SetTransmitterDevicePower(ctx, k->ucProcessor, bOn) != 0) return;
    const MUINT32 tx = TransmitterOf(k);
    if (tx > 3) return;
    if (bOn)
        TransmitterPowerStep(ctx, tx);
    else
        LL_ModifyReg32(ctx, TransmitterRegister(tx), 0, DISP_TX_POWER_BITS);
}

void LL_SetOutputEnableBit(DispContext* ctx, MUINT32 uiSlot, MUINT32 bOn) {
    DispConnector* k = SlotConnector(ctx, uiSlot);
    if (k == nullptr) return;
    // A blank request in the record outranks bOn, so enabling a blanked output leaves it dark.
    const bool bBlank = k->uiBlank || !bOn;
    if (HasDac(k))
        LL_ModifyReg32(ctx, DacRegister(k->ucDac), DISP_DAC_BLANK, bBlank ? DISP_DAC_BLANK : 0);
    else if (IsTransmitterOutput(k) && TransmitterOf(k) < 4)
        LL_ModifyReg32(ctx, TransmitterRegister(TransmitterOf(k)), DISP_TX_BLANK, bBlank ? DISP_TX_BLANK : 0);
}

void LL_SetOutputBlank(DispContext* ctx, MUINT32 uiOutput, MUINT32 bBlank) {
    DispConnector* k = SlotConnector(ctx, uiOutput);
    if (k == nullptr) return;
    // The request is stored before the registers change, so later power steps and mode sets keep
    // honouring it.
    k->uiBlank = bBlank;
    if (SinkType(k) == 1 && HasDac(k))
        LL_ModifyReg32(ctx, DacRegister(k->ucDac), DISP_DAC_BLANK, bBlank ? DISP_DAC_BLANK : 0);
    if (SinkType(k) == 2 || SinkType(k) == 3)
        for (MUINT32 t = 0; t < 4; ++t)
            if (t == k->ucEncoder || t == k->ucSecondEncoder)
                LL_ModifyReg32(ctx, TransmitterRegister(t), DISP_TX_BLANK, bBlank ? DISP_TX_BLANK : 0);
}

// ---------------------------------------------------------------------------
// Heads.

void LL_StopHead(DispContext* ctx, MUINT32 uiSlot, MUINT32 uiMode) {
    DispConnector* k = SlotConnector(ctx, uiSlot);
    if (k == nullptr) return;
    // A connector that no commit has given a head stops head 0's registers.
    const MUINT32 h = k->ucHead < 4 ? k->ucHead : 0, p = kHeads[h].uiIndex;
    // Mode 0 opens the update bracket and leaves it open for the timing programming that closes
    // it; the clock keeps running.
    if (uiMode == 0) UpdateControl(ctx, p, true);
    LL_ModifyReg32(ctx, kHeads[h].uiScanout, 1, 0);
    LL_ModifyReg32(ctx, kHeads[h].uiSecondControl, 1, 0);
    LL_WaitLine(ctx, p, 0, 0);
    if (uiMode == 0) {
        LL_ClearBandwidth(ctx, h);
        return;
    }
    // Head 2 can follow head 0, and head 3 head 1. If that lower head is active, the stopped one
    // takes over its clock.
    const DispConnector* a = h >= 2 ? ActiveConnectorOfHead(ctx, h - 2) : nullptr;
    if (a != nullptr) {
        LL_SetOutputClock(ctx, h, a->ucClockSelect);
    } else {
        // With nobody to follow, the output clock is held through bit 0.
        LL_ModifyReg32(ctx, kHeads[h].uiOutputControl, 0, 1);
    }
    LL_ClearBandwidth(ctx, h);
}

void LL_StopAllHeads(DispContext* ctx, MUINT32 uiMode) {
    // The loop runs over connector slots, so the heads that stop are those named in the records.
    for (MUINT32 s = 0; s < 4; ++s) LL_StopHead(ctx, s, uiMode);
}

// Returns 0 only on a timeout or a pending error. Cases with nothing to wait for, such as a held
// clock, an unknown mode or a target beyond the last line, return 1.
MUINT32 LL_WaitLine(DispContext* ctx, MUINT32 uiHead, MUINT32 uiMode, MUINT32 uiLines) {
    const DispHeadRegs& r = LL_GetHeadRegs(uiHead);
    if (Read(ctx, r.uiOutputControl) & 1) return 1;
    const MUINT32 last = Read(ctx, r.uiCrtc + DISP_CRTC_VTOTAL) & 0x3FFF;
    MUINT32 target;
    switch (uiMode) {
    case 0: target = last; break;
    // The register holds the blank start less one, so adding one gives the first blank line.
    case 1: target = (Read(ctx, r.uiCrtc + DISP_CRTC_VBLANK) & 0x3FFF) + 1; break;
    case 2: target = 0; break;
    case 3: target = Read(ctx, r.uiCrtc + DISP_CRTC_VSYNC) & 0x3FFF; break;
    default: return 1;
    }
    target += uiLines;
    if (last < target) return 1;
    const MUINT32 reg = r.uiCrtc + DISP_CRTC_LINE;
    // Waits first for two lines before the target and then for the target, so a counter already
    // sitting on the target must come round again. Target 524 waits for 522 and then 524; targets
    // 0 and 1 use the last line as the first goal.
    const MUINT32 goals[2] = {target < 2 ? last : target - 2, target};
    for (MUINT32 phase = 0; phase < 2; ++phase) {
        const MUINT32 first = ReadLine(ctx, reg);
        MUINT32 same = 0, line = first;
        for (MUINT32 n = 1;; ++n) {
            if (line == goals[phase]) break;
            if (n > 99999 || !LL_NoError(ctx)) return 0;
            line = ReadLine(ctx, reg);
            // A counter that keeps showing its first value is taken as standing still. After 1000
            // such reads, which need not be consecutive, the phase ends as if the line had been
            // reached.
            if (line == first && ++same > 999) break;
        }
    }
    return 1;
}

void LL_WaitFrames(DispContext* ctx, MUINT32 uiHead, MUINT32 n) {
    const DispHeadRegs& r = LL_GetHeadRegs(uiHead);
    const MUINT32 last = Read(ctx, r.uiCrtc + DISP_CRTC_VTOTAL) & 0x3FFF;
    MUINT32 arrivals = 0, sinceArrival = 0, prev = 0xFFFFFFFFu;
    // One arrival more than n is needed because the first may come partway through a frame; n = 1
    // thus spans at least one whole frame.
    while (arrivals < n + 1 && LL_NoError(ctx)) {
        const MUINT32 line = ReadLine(ctx, r.uiCrtc + DISP_CRTC_LINE);
        // Many reads can fall on the same line, so only the change to the last line counts.
        if (line == last && prev != last) {
            ++arrivals;
            sinceArrival = 0;
        } else if (++sinceArrival > 150000) {
            // Gives up silently after 150000 reads without an arrival, so a stopped head cannot
            // hang the caller.
            return;
        }
        prev = line;
    }
}

// ---------------------------------------------------------------------------
// Synchronisation of heads.

void LL_ComputeLineOffsets(DispContext* ctx, MUINT32 m, const MUINT32 auiClone[3], MUINT32 auiOffset[4]) {
    // Cleared first, so each early return leaves the followers with no offset.
    for (MUINT32 k = 0; k < 4; ++k) auiOffset[k] = 0;
    if (Property(ctx, 10) == 0 || m > 3) return;
    const DispHeadRegs& r = kHeads[m];
    const MUINT32 e = (Read(ctx, r.uiCrtc + DISP_CRTC_VSYNC) >> 16) & 0x3FFF;
    const MUINT32 t = Read(ctx, r.uiCrtc + DISP_CRTC_VTOTAL) & 0x3FFF;
    if (t == 0) return;  // no timing on the master: the followers run in step
    // The array covers heads 0-2 only; head 3 counts as 1.
    auto clone = [&](MUINT32 h) { return h < 3 ? auiClone[h] : 1; };
    MUINT32 n = 0;
    for (MUINT32 k = m; k < 4; ++k) {
        // Each head with clone value 1 moves the next ones 100 lines back from the master's sync
        // end. With master 0, e = 490, t = 524 and all values 1, the offsets are 490, 390, 290 and
        // 190.
        auiOffset[k] = (e - 100 * n) % t;
        if (clone(k) == 1) ++n;
    }
    n = 0;
    for (MUINT32 k = m; k-- > 0;) {
        // Going down, the step is counted before it is used. With master 2 and the same numbers,
        // head 1 gets 590 % 524 = 66 and head 0 gets 166.
        if (clone(k) == 1) ++n;
        auiOffset[k] = (e + 100 * n) % t;
    }
}

// In each group the first entry is the master and the rest follow it; numbers above 3 are empty
// places. Followers are held, given the master's source and an offset, and released after a frame
// of the master.
void LL_SyncHeads(DispContext* ctx, const DispSyncGroups* g, const MUINT32 auiClone[3]) {
    for (MUINT32 gi = 0; gi < 2; ++gi) {
        const MUINT32 m = g->aucHead[gi][0];
        if (m > 3) continue;
        const DispHeadRegs& mr = kHeads[m];
        const MUINT32 sel = (Read(ctx, mr.uiOutputControl) >> 1) & 15;
        const MUINT32 enable = mr.uiPair ? 1u << 8 : 1u, selShift = mr.uiPair ? 12 : 4;
        // Passes the master's clock select to the sync source. Master 2 with select 4 sets 0x0100
        // | 0x4000 and clears the rest of bits 12-15.
        LL_ModifyReg32(ctx, DISP_SYNC_SOURCE, 15u << selShift, enable | (sel << selShift));
        static constexpr MUINT32 kSourceShift[4] = {0, 5, 10, 15};
        const MUINT32 source = (Read(ctx, DISP_CLOCK_SOURCES) >> kSourceShift[m]) & 7;
        MUINT32 offsets[4];
        LL_ComputeLineOffsets(ctx, m, auiClone, offsets);
        for (MUINT32 f = 1; f < 4; ++f) {
            const MUINT32 h = g->aucHead[gi][f];
            if (h > 3) continue;
            Field(ctx, DISP_CLOCK_SOURCES, 7u << kSourceShift[h], source << kSourceShift[h]);
            // The offset goes in the upper half and the low 15 bits become 0; bit 15 and the top
            // two bits are kept.
            Field(ctx, kHeads[h].uiCrtc + DISP_CRTC_OFFSET, 0x3FFF7FFF, (offsets[h] & 0x3FFF) << 16);
            LL_ModifyReg32(ctx, kHeads[h].uiCrtc, 0, DISP_CRTC_HOLD);
        }
        // The followers stay held across a whole master frame; releasing them sooner could start
        // them before the master has come round.
        LL_WaitFrames(ctx, m, 1);
        for (MUINT32 f = 1; f < 4; ++f) {
            const MUINT32 h = g->aucHead[gi][f];
            if (h > 3) continue;
            LL_ModifyReg32(ctx, kHeads[h].uiCrtc, DISP_CRTC_HOLD, 0);
            LL_ModifyReg32(ctx, DISP_SYNC_SOURCE, 0, kHeads[h].uiPair ? 1u << 8 : 1u);
            // The offset is taken away again once the follower has been released.
            LL_ModifyReg32(ctx, kHeads[h].uiCrtc + DISP_CRTC_OFFSET, 0x3FFF0000, 0);
        }
    }
}

void LL_SetBridgeBit(DispContext* ctx) {
    const DispControllerRecord* c = LL_GetController(ctx);
    const bool bMode4 = c != nullptr && c->uiSyncMode4 != 0;
    Field(ctx, DISP_MODE_REGISTER, 1u << 10, bMode4 ? 1u << 10 : 0);
    if (!bMode4) return;
    // Drops bits 10 and 31, raises both, then drops bit 31 alone, which makes a clean pulse on bit
    // 31 and leaves bit 10 set.
    LL_ModifyReg32(ctx, DISP_MODE_REGISTER, (1u << 10) | (1u << 31), 0);
    LL_ModifyReg32(ctx, DISP_MODE_REGISTER, 0, (1u << 10) | (1u << 31));
    LL_ModifyReg32(ctx, DISP_MODE_REGISTER, 1u << 31, 1u << 10);
}

void LL_SetupBoardSync(DispContext* ctx, const DispSyncGroups* g) {
    const DispControllerRecord* c = LL_GetController(ctx);
    if (c == nullptr || c->auiCapability[DISP_LINK_FEATURE_SYNC] == 0) return;
    static constexpr MUINT32 kClockControl[4] = {0x0E3C, 0x0E40, 0x0E44, 0x0E48};
    // Finds the clock control register that an output control's select points to: select 2 gives
    // 0x0E40. Selects outside 1-4 give 0, meaning none.
    auto named = [&](MUINT32 reg) -> MUINT32 {
        const MUINT32 sel = (Read(ctx, reg) >> 1) & 15;
        return (sel >= 1 && sel <= 4) ? kClockControl[sel - 1] : 0;
    };
    for (MUINT32 gi = 0; gi < 2; ++gi) {
        if (g->aucHead[gi][0] > 3) continue;
        for (MUINT32 f = 1; f < 4; ++f) {
            if (g->aucHead[gi][f] > 3) continue;
            MUINT32 reg = named(0x1C00);
            // The second output control is tried when the first names no clock or one with bit 31
            // set; if that fails too, this follower is skipped.
            if (reg == 0 || (Read(ctx, reg) & (1u << 31))) reg = named(0x1C08);
            if (reg == 0 || (Read(ctx, reg) & (1u << 31))) continue;
            LL_WriteReg32(ctx, 0x0E3C, Read(ctx, reg) | (1u << 22));
            LL_WriteReg32(ctx, DISP_CLOCK_SOURCES, 0xFF042108);
            for (const DispHeadRegs& r : kHeads) LL_ModifyReg32(ctx, r.uiCrtc, 0, DISP_CRTC_HOLD);
            for (MUINT32 h = 0; h < 4; ++h)
                Field(ctx, kHeads[h].uiCrtc + DISP_CRTC_OFFSET, ~(1u << 15), (h == 1 || h == 3) ? 64 : 0);
            for (const DispHeadRegs& r : kHeads) Field(ctx, r.uiOutputControl, 15u << 1, 1u << 1);
            const MUINT32 sync = Read(ctx, DISP_SYNC_SOURCE);
            // Gives both pairs select 1, in bits 4 and 12, and clears their enable bits 0 and 8,
            // while the upper half is untouched.
            LL_WriteReg32(ctx, DISP_SYNC_SOURCE, (sync & ~0xFFFFu) | (sync & 0x0E0E) | (1u << 4) | (1u << 12));
        }
    }
    LL_SetBridgeBit(ctx);
}

// ---------------------------------------------------------------------------
// Native and VGA modes.

void LL_IsDac0Driven(DispContext* ctx, MUINT32* puiDriven) {
    if (puiDriven != nullptr) *puiDriven = (Read(ctx, DISP_DAC_CONTROL0) & DISP_DAC_OFF_BITS) == 0 ? 1 : 0;
}

// Both signs are required, the mode bits and a clear native flag, since the two are switched by
// separate writes. A null pointer is ignored.
void LL_IsVgaMode(DispContext* ctx, MUINT32* puiVga) {
    if (puiVga == nullptr) return;
    *puiVga = ((Read(ctx, DISP_MODE_REGISTER) & 3) == 1 && !(Read(ctx, DISP_NATIVE_FLAG) & (1u << 16))) ? 1 : 0;
}

namespace {

MUINT8 ReadVgaCrtc(DispContext* ctx, MUINT8 index) { return LL_ReadIndexed8(ctx, DISP_VGA_CRTC_INDEX, index); }

// Waits while bit 3 of the input status register equals the given level.
void WhileRetrace(DispContext* ctx, bool bSet) {
    // The bound keeps a status bit that never changes from hanging the driver; running out is not
    // reported.
    for (MUINT32 i = 0; i < 1000000 && LL_NoError(ctx); ++i) {
        MUINT8 s = 0;
        LL_ReadReg8(ctx, DISP_VGA_STATUS, &s);
        if (((s & 8) != 0) != bSet) return;
    }
}

}  // namespace

void LL_WaitVgaRetrace(DispContext* ctx) {
    // Zeros in these vertical registers mean VGA has no running timing, as after
    // LL_ReturnToVgaRegs, so no retrace would come.
    if (ReadVgaCrtc(ctx, 0x12) == 0 || ReadVgaCrtc(ctx, 0x07) == 0 || ReadVgaCrtc(ctx, 0x06) == 0) return;
    if (Read(ctx, DISP_MODE_REGISTER) & 2) return;
    // Lets a retrace in progress finish and then waits for the next one, so the return falls at
    // the start of a retrace.
    WhileRetrace(ctx, true);
    WhileRetrace(ctx, false);
}

void LL_EnterNativeMode(DispContext* ctx) {
    LL_SetHmcDdcOwnership(ctx, 0);
    // Both marks must show native mode for the early return; the ownership call above runs either
    // way.
    if ((Read(ctx, DISP_MODE_REGISTER) & 3) == 2 && (Read(ctx, DISP_NATIVE_FLAG) & (1u << 16))) return;
    LL_Delay(ctx, 164999);
    // Outputs go dark before the mode bits change, so the switch is not visible.
    for (MUINT32 s = 0; s < 4; ++s) LL_OutputOff(ctx, s);
    LL_WaitVgaRetrace(ctx);
    for (MUINT32 h = 0; h < 4; ++h) LL_ClearBandwidth(ctx, h);
    LL_WaitVgaRetrace(ctx);
    // VGA is switched off and the native flag raised before bit 1 turns native mode on, with a
    // pause between.
    LL_ModifyReg32(ctx, DISP_MODE_REGISTER, 1, 0);
    LL_ModifyReg32(ctx, DISP_NATIVE_FLAG, 0, 1u << 16);
    LL_Delay(ctx, 10);
    LL_ModifyReg32(ctx, DISP_MODE_REGISTER, 0, 2);
    LL_ModifyReg32(ctx, 0x1C00, 0, 1);
    constexpr MUINT32 kRegs[6] = {0x1C00, 0x1C08, 0x1C04, 0x1C0C, 0x1C24, 0x1CAC};
    MUINT32 v[6];
    // All six values are read before any is written, so the write order below does not affect what
    // is kept.
    for (MUINT32 i = 0; i < 6; ++i) v[i] = Read(ctx, kRegs[i]);
    // Leaves all four output clocks held; LL_SetOutputClock releases each when a mode is set.
    for (MUINT32 i = 0; i < 4; ++i) v[i] |= 1;
    v[0] |= 1u << 25;
    v[4] |= 1u | (1u << 8);
    v[5] |= 0xF0;
    // Positions in kRegs: 0x1CAC is written first, then the four output controls, and 0x1C24 last.
    constexpr MUINT32 kOrder[6] = {5, 0, 1, 2, 3, 4};
    for (MUINT32 i : kOrder) LL_WriteReg32(ctx, kRegs[i], v[i]);
    LL_Delay(ctx, 10);
    LL_ModifyReg32(ctx, 0x1800, 1u << 13, 0);
}

void LL_ReturnToVgaRegs(DispContext* ctx) {
    // Bit 0 already set means VGA mode is on and nothing needs undoing.
    if (Read(ctx, DISP_MODE_REGISTER) & 1) return;
    LL_WriteReg32(ctx, 0x18C4, 0);
    LL_WaitLine(ctx, 0, 0, 0);
    LL_StopAllHeads(ctx, 1);
    struct Reset {
        MUINT16 usRegister;
        MUINT32 uiClear, uiSet;
    };
    static constexpr Reset kReset[] = {
        {0x1800, (1u << 0) | (1u << 2) | (1u << 14) | (1u << 23), (1u << 24) | (1u << 25) | (1u << 28) | (1u << 29)},
        {0x1804, (7u << 24) | (1u << 28) | (1u << 29) | (1u << 31) | (1u << 3), 0},
        {0x1700, 1, 0},
        {0x1858, 0xFE000000u, 0xCC000000u},  // byte 3 = 0xCC, its bit 0 kept
        {0x1980, 1u | (1u << 23), 0},
        {0x1984, (7u << 24) | (1u << 3), 0},
        {0x1740, 1, 0},
        {0x1C00, 7u << 5, 0},
        {0x1C04, 0, 1},
        {0x1900, 3u << 20, 0},
    };
    // Applied in table order, with the bits in uiClear dropped and those in uiSet raised; other
    // bits keep their value.
    for (const Reset& r : kReset) LL_ModifyReg32(ctx, r.usRegister, r.uiClear, r.uiSet);
    LL_WriteReg8(ctx, DISP_VGA_MISC_WRITE, 0x67);
    // One call swaps native for VGA, the reverse of the steps in LL_EnterNativeMode.
    LL_ModifyReg32(ctx, DISP_MODE_REGISTER, 2, 1);
    LL_ModifyReg32(ctx, DISP_NATIVE_FLAG, 1u << 16, 0);
    // Bit 7 of index 0x11 write-protects VGA CRTC registers 0-7, so it must be cleared before the
    // loop below can zero 0x00, 0x01, 0x06 and 0x07.
    LL_WriteIndexed8(ctx, DISP_VGA_CRTC_INDEX, 0x11, MUINT8(ReadVgaCrtc(ctx, 0x11) & 0x7F));
    for (MUINT8 i : {0x01, 0x00, 0x12, 0x07, 0x06}) LL_WriteIndexed8(ctx, DISP_VGA_CRTC_INDEX, i, 0);
    // Bit 5 of sequencer register 1 turns the VGA screen off.
    LL_WriteIndexed8(ctx, DISP_VGA_SEQ_INDEX, 1, 0x20);
    LL_ModifyReg32(ctx, 0x1900, 1, 0);
    LL_ModifyReg32(ctx, 0x1B00, 1, 0);
    if (DispConnector* k = LL_GetConnector(ctx, 0)) {
        if (k->ucProcessor != DISP_NONE8) LL_SetTransmitterDevicePower(ctx, k->ucProcessor, 0);
        k->uiOff = 0;
    }
}

// The table is a run of triples, port, index and value, ended by a port of 0. A null table loads
// nothing.
void LL_LoadVgaRegisters(DispContext* ctx, const MUINT16* table) {
    for (; table != nullptr && table[0] != 0; table += 3) {
        // The miscellaneous port has no index, so the middle word of its triple is ignored.
        if (table[0] == DISP_VGA_MISC_WRITE)
            LL_WriteReg8(ctx, table[0], MUINT8(table[2]));
        else
            LL_WriteIndexed8(ctx, table[0], MUINT8(table[1]), MUINT8(table[2]));
    }
}

// ---------------------------------------------------------------------------
// Clock generator reset and DAC load sensing.

void LL_ResetClockGenerator(DispContext* ctx, MUINT32 uiWhich) {
    bool bHeld[4] = {};
    // A number above 3 selects all four heads.
    const MUINT32 first = uiWhich < 4 ? uiWhich : 0, last = uiWhich < 4 ? uiWhich : 3;
    static constexpr MUINT32 kSourceShift[4] = {0, 5, 10, 15};
    for (MUINT32 h = first; h <= last; ++h) {
        const MUINT32 reg = kHeads[h].uiOutputControl;
        const MUINT32 v = Read(ctx, reg);
        if (v & 1) continue;
        // The new bits go in while bit 0 holds the clock, and the second write drops only bit 0.
        LL_WriteReg32(ctx, reg, v | 0x2F);
        LL_WriteReg32(ctx, reg, (v | 0x2F) & ~1u);
        bHeld[h] = true;
    }
    MUINT32 sources = Read(ctx, DISP_CLOCK_SOURCES) | (15u << 24);
    for (MUINT32 h = first; h <= last; ++h) {
        // Head 0 is held through four bits, 16-19, while the others use DISP_CRTC_HOLD; the
        // release further down must use the same bits.
        LL_ModifyReg32(ctx, kHeads[h].uiCrtc, 0, h == 0 ? 15u << 16 : DISP_CRTC_HOLD);
        // Each head has a three-bit source field, five bits apart, set to 4 here: head 2 uses bits
        // 10-12. The fields are gathered so that one write changes them together.
        sources = (sources & ~(7u << kSourceShift[h])) | (4u << kSourceShift[h]);
    }
    LL_WriteReg32(ctx, DISP_CLOCK_SOURCES, sources);
    LL_ModifyReg32(ctx, DISP_SYNC_SOURCE, 1u | 0xF0, 0);
    LL_ModifyReg32(ctx, DISP_MODE_REGISTER, 1u << 31, 0);
    // The reset is a pulse on bit 31, given while the chosen heads are held so that they start
    // together afterwards.
    LL_ModifyReg32(ctx, DISP_MODE_REGISTER, 0, 1u << 31);
    LL_Delay(ctx, 10);
    LL_ModifyReg32(ctx, DISP_MODE_REGISTER, 1u << 31, 0);
    LL_ModifyReg32(ctx, DISP_SYNC_SOURCE, 0, 1);
    for (MUINT32 h = first; h <= last; ++h)
        LL_ModifyReg32(ctx, kHeads[h].uiCrtc, h == 0 ? 15u << 16 : DISP_CRTC_HOLD, 0);
    for (MUINT32 h = 0; h < 4; ++h)
        if (bHeld[h]) LL_ModifyReg32(ctx, kHeads[h].uiOutputControl, 0, 1);
}

// Drives a test level on the connector's DAC and reports which of its three lines sense a load.
// The connector record and several registers are borrowed for this, so they are saved first and
// put back at the end.
void LL_SenseDacLoad(DispContext* ctx, MUINT32 uiSlot, MUINT32 uiLevel, MUINT32* puiResult) {
    DispConnector* k = SlotConnector(ctx, uiSlot);
    if (k == nullptr || !HasDac(k) || puiResult == nullptr) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return;
    }
    const MUINT32 dac = k->ucDac, dacReg = DacRegister(dac);
    const MUINT32 savedDac = Read(ctx, dacReg);
    LL_WriteReg32(ctx, dacReg, savedDac | DISP_DAC_SENSE_ENABLE);

    // An idle DAC gets a 640x480 timing on a free head for the test.
    bool bTiming = false;
    const MUINT32 savedType = k->uiSignalChosen, savedBlank = k->uiBlank, savedHead = k->ucHead;
    // Any off bit means the DAC is idle and has no timing to test with; a DAC in use is tested on
    // its running head.
    if (savedDac & DISP_DAC_OFF_BITS) {
        k->uiSignalChosen = 1;
        k->uiBlank = 0;
        // In VGA mode head 0 shows the picture, so the search starts at head 1.
        const MUINT32 start = (Read(ctx, DISP_MODE_REGISTER) & 1) ? 1 : 0;
        for (MUINT32 h = start; h < 4 && !bTiming; ++h) {
            // A head that is scanning out is in use and is passed over. If none is free, the test
            // goes on without a timing of its own.
            if (Read(ctx, kHeads[h].uiScanout) & 1) continue;
            k->ucHead = MUINT8(h);
            DispCrtcTiming t{};
            // The porches add up to 800 by 525, and 25175 kHz over 800 gives the 31468 Hz line
            // rate.
            t.uiPixelClock = 25175;
            t.uiLineRate = 31468;
            t.uiRefresh = 60;
            t.uiRefreshMilli = 59940;
            t.uiHFrontPorch = 16, t.uiHSync = 96, t.uiHBackPorch = 48;
            t.uiVFrontPorch = 10, t.uiVSync = 2, t.uiVBackPorch = 33;
            const DispScanout s{640, 480, 0, 0, 5, 0};
            const DispViewport v{0, 0, 640, 480, 0};
            LL_ProgramCrtcTiming(ctx, uiSlot, &t, &s, &v, 0, nullptr);
            LL_EnableOutput(ctx, uiSlot, &t);
            Field(ctx, dacReg, 15u << 16, LL_DacSourceCode(h) << 16);
            bTiming = true;
        }
    }
    LL_ModifyReg32(ctx, dacReg, 0, DISP_DAC_TEST_ENABLE);

    struct SenseRegs {
        MUINT32 uiTestData, uiSecond, uiThird;
    };
    static constexpr SenseRegs kSense[4] = {
        {0x188C, 0x1910, 0x192C}, {0x1A8C, 0x1B10, 0x1B2C}, {0x188C, 0x1E10, 0x1E2C}, {0x1A8C, 0x1F10, 0x1F2C}};
    // Read after the search, so it is the borrowed head if one was found; a connector without a
    // head uses row 0.
    const MUINT32 h = k->ucHead < 4 ? k->ucHead : 0;
    const SenseRegs& sr = kSense[h];
    MUINT32 vga = 0;
    LL_IsVgaMode(ctx, &vga);
    // The multiplier copies the 10-bit level into three fields at bits 0, 10 and 20: level 0x155
    // gives 0x15555555. In VGA mode one more bit is set, 30 for heads 0 and 2 and 31 for heads 1
    // and 3.
    const MUINT32 level = (uiLevel & 0x3FF) * 0x100401u | (vga ? ((h == 0 || h == 2) ? 1u << 30 : 1u << 31) : 0);
    const MUINT32 savedTest = Read(ctx, sr.uiTestData);
    LL_WriteReg32(ctx, sr.uiTestData, level);
    const MUINT32 txReg = TransmitterRegister(h);
    const MUINT32 savedTx = Read(ctx, txReg);
    LL_WriteReg32(ctx, txReg, savedTx | DISP_TX_BLANK);
    const MUINT32 savedSecond = Read(ctx, sr.uiSecond);

    if (bTiming) {
        const MUINT32 crtc = kHeads[h].uiCrtc;
        const MUINT32 lastLine = Read(ctx, crtc + DISP_CRTC_VTOTAL) & 0x3FFF;
        const MUINT32 hTotal = Read(ctx, crtc + DISP_CRTC_HTOTAL) & 0x7FFF;
        LL_WriteReg32(ctx, crtc + DISP_CRTC_OFFSET, (lastLine << 16) | hTotal);
        LL_ResetClockGenerator(ctx, h);
        // A timeout is only reported; the measurement still runs, so that everything saved is
        // restored.
        if (!LL_WaitLine(ctx, h, 0, 0)) LL_ReportError(ctx, "Sense Load", "Wait Vertical TimeOut ", 0, 0);
    }
    LL_WriteReg32(ctx, sr.uiTestData, level);
    LL_ModifyReg32(ctx, sr.uiSecond, 0x7FFF0000, 0);
    LL_Delay(ctx, 1400);
    // Each DAC has three sense bits, so DAC 1 reads bits 3-5.
    const MUINT32 sense = Read(ctx, DISP_DAC_SENSE) >> (3 * dac);
    MUINT32 result = 0;
    // The sense bits are inverted: a clear bit sets its result bit. Sense bits 110 give 0x8000,
    // and 000 gives 0xE000.
    if (!(sense & 1)) result |= 1u << 15;
    if (!(sense & 2)) result |= 1u << 14;
    if (!(sense & 4)) result |= 1u << 13;

    if (bTiming) {
        // The borrowed head is stopped while the record still names it; restoring the record first
        // would stop the wrong head.
        LL_OutputOff(ctx, uiSlot);
        LL_StopHead(ctx, uiSlot, 1);
    }
    k->uiSignalChosen = savedType;
    k->uiBlank = savedBlank;
    k->ucHead = MUINT8(savedHead);
    // Returns the DAC to its saved state, which also removes the sense and test enables.
    LL_WriteReg32(ctx, dacReg, savedDac);
    LL_WriteReg32(ctx, sr.uiTestData, savedTest);
    LL_WriteReg32(ctx, sr.uiSecond, savedSecond);
    LL_WriteReg32(ctx, txReg, savedTx);
    *puiResult = result;
}

// ---------------------------------------------------------------------------

namespace {
// Adapts the gamma loader to the table's signature by turning the format number into its hardware
// code.
void PrimaryFormatStep(DispContext* ctx, MUINT32 uiHead, MUINT32 uiFormat) {
    LL_LoadIdentityGamma(ctx, uiHead, LL_GetPixelFormatCode(uiFormat));
}
}  // namespace

// The entries are matched by position, so their order must follow the member order of
// DispFamilyOps.
const DispFamilyOps g_oPrimaryFamilyOps = {
    LL_OutputOff,    LL_OutputPowerDown, LL_StopHead,       LL_ProgramScanout, LL_ProgramCrtcTiming, LL_ProgramOutput,
    LL_EnableOutput, LL_SyncHeads,       LL_SetupBoardSync, PrimaryFormatStep, LL_EnterNativeMode,   LL_ReturnToVgaRegs,
};
