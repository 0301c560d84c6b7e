/*
 * Controls a display processor behind a connector through byte registers on its I2C bus, and
 * passes it gamma tables encoded as pixels in a stripe of picture lines. An upload checks the
 * processor, shows the stripe through the head's overlay registers, opens a memory window and
 * fills it with LL_BuildStripe; LL_ProcessorFrameUpdate then acknowledges frames. Lookups run from
 * output or head to connector to processor record. A per-head record carries line offsets, pixel
 * packing and table state between calls, so LL_ProgramTransmitterDevice has to fill it before a
 * stripe is shown or built.
 */
#include "Linux/lib/Disp/DispProcessor.h"

#include "Linux/lib/Disp/DispBoardConfig.h"
#include "Linux/lib/Disp/DispCrtcRecord.h"
#include "Linux/lib/Disp/DispDetect.h"
#include "Linux/lib/Disp/DispFormats.h"
#include "Linux/lib/Disp/DispHelpers.h"
#include "Linux/lib/Disp/DispI2c.h"
#include "Linux/lib/Disp/DispOsGlue.h"
#include "Linux/lib/Disp/DispRegAccess.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTopology.h"

namespace {

// Processor registers.
enum : MUINT32 {
    kRegControl = 10,
    kRegStripeDone = 32,
    kRegTable = 36,
    kRegFormat = 37,
    // Written with 1 to start; bit 0 read back as 1 is the first thing PollReady waits for.
    kRegStart = 38,
    // First of three consecutive registers: major, minor and build.
    kRegVersion = 39,
    kRegMode = 42,
    kRegFormatCode = 43,
    kRegLines = 59,
    // Ready when bit 0 is set and bit 2 clear. An upload resets it to 0, and each new frame writes
    // 2.
    kRegStatus = 84,
    kRegEnable = 98,
    kRegWindowA = 99,
    kRegWindowB = 100,
    // First of four registers: low and high byte of the first line, then of the last line.
    kRegFirstLine = 103,
    kRegTableEnable = 110,
};

// Output format -> register 43 (15 depends on the firmware's minor version).
struct FormatCodeRow {
    MUINT8 ucFormat, ucCode;
};
constexpr FormatCodeRow kFormatCodes[] = {
    {1, 0},  {18, 0}, {4, 16},  {7, 16},  {29, 16}, {5, 64},  {8, 64},
    {6, 32}, {9, 32}, {13, 20}, {22, 48}, {27, 48}, {23, 52}, {26, 80},
};

// Guards the register operations: a null record or another kind, type B included, raises the
// bad-argument error on the context and nothing is sent over the bus.
bool IsProcessor(DispContext* ctx, const DispProcessorRecord* p) {
    if (p != nullptr && p->uiKind == DISP_PROCESSOR_TYPE) return true;
    LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
    return false;
}

// A failed read is told from a register holding 0 only through pbOk, so callers that act on a
// clear bit should pass it.
MUINT32 Read(DispContext* ctx, const DispProcessorRecord* p, MUINT32 uiRegister, bool* pbOk = nullptr) {
    MUINT8 v = 0;
    const bool bOk = LL_I2cRead(ctx, p->uiBus, uiRegister, &v, 1) != 0;
    if (pbOk != nullptr) *pbOk = bOk;
    return v;
}
// Only the low 8 bits reach the register; wider values have to be split by the caller.
void Write(DispContext* ctx, const DispProcessorRecord* p, MUINT32 uiRegister, MUINT32 uiValue) {
    MUINT8 v = MUINT8(uiValue);
    LL_I2cWrite(ctx, p->uiBus, uiRegister, &v, 1);
}
// Costs a read and a write on the bus, and the bits outside the mask go back as they were read.
void Bits(DispContext* ctx, const DispProcessorRecord* p, MUINT32 uiRegister, MUINT32 uiMask, bool bSet) {
    const MUINT32 v = Read(ctx, p, uiRegister);
    Write(ctx, p, uiRegister, bSet ? (v | uiMask) : (v & ~uiMask));
}

// The head's scan window: first and last column and line.
struct Window {
    MUINT32 x0, x1, y0, y1;
    // Bounds are inclusive, so columns 0 to 1919 give 1920. A reversed window counts as empty, but
    // registers that are all zero give a size of 1, not 0.
    MUINT32 Width() const { return x1 >= x0 ? x1 - x0 + 1 : 0; }
    MUINT32 Height() const { return y1 >= y0 ? y1 - y0 + 1 : 0; }
};
// Heads 0 and 1 sit 0x200 apart, heads 2 and 3 in another block 0x100 apart: 0x1960, 0x1B60,
// 0x1E60, 0x1F60.
MUINT32 WindowRegister(MUINT32 uiHead) { return uiHead < 2 ? 0x1960 + 0x200 * uiHead : 0x1E60 + 0x100 * (uiHead - 2); }
Window ReadWindow(DispContext* ctx, MUINT32 uiHead) {
    MUINT32 x = 0, y = 0;
    LL_ReadReg32(ctx, WindowRegister(uiHead), &x);
    LL_ReadReg32(ctx, WindowRegister(uiHead) + 4, &y);
    // The first position is in the low half and the last in the high half: 0x077F0000 reads as
    // columns 0 to 1919.
    return {x & 0x7FFF, (x >> 16) & 0x7FFF, y & 0x3FFF, (y >> 16) & 0x3FFF};
}

MUINT32 OverlayBlock(MUINT32 uiHead) { return uiHead < 2 ? 0x1700 + 0x80 * uiHead : 0x1740 + 0x80 * (uiHead - 2); }
// Each entry is the head's OverlayBlock plus 0x30. The table is indexed without a check, so the
// head must already be known to be 0-3.
constexpr MUINT32 kOverlayStatus[4] = {0x1730, 0x17B0, 0x1770, 0x17F0};

MUINT32 PitchWord(MUINT32 uiAligned) { return (uiAligned & 0x3FFF) | 0xCC210000; }

// Two waits in sequence, each bounded by a number of reads, so a silent processor ends in false
// and not in a hang. The second accepts only a status that was really read.
bool PollReady(DispContext* ctx, const DispProcessorRecord* p) {
    bool bReady = false;
    for (MUINT32 i = 0; i < DISP_PROCESSOR_POLLS && !bReady; ++i) bReady = (Read(ctx, p, kRegStart) & 1) != 0;
    if (!bReady) return false;
    for (MUINT32 i = 0; i < DISP_PROCESSOR_POLLS; ++i) {
        bool bOk = false;
        const MUINT32 s = Read(ctx, p, kRegStatus, &bOk);
        if (bOk && (s & 1) && !(s & 4)) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Stripe pixels.

MUINT32 Pack(MUINT32 r, MUINT32 g, MUINT32 b, bool b10) {
    // With 10-bit packing, red is split: its low nibble goes to bits 0-3 and its high nibble to
    // bits 16-19, with blue from bit 6 and green from bit 22. Grey 0x20 becomes 0x08020800,
    // against 0x202020 in the 8-bit layout.
    return b10 ? (g << 22 | (r & 15) | b << 6 | (r & 0xF0) << 12) : (r << 16 | g << 8 | b);
}
MUINT32 Pack1(MUINT32 x, bool b10) { return Pack(x, x, x, b10); }

// The stripe's pixel stream: placed row after row, each row of the stripe
// width, rows aligned-width apart.
struct StripeWriter {
    MUINT32* puiPixels;
    MUINT32 uiAligned, uiWidth, uiCapacity;
    MUINT32 n = 0;
    void Put(MUINT32 v) {
        // Skips the padding at the end of each row: with width 1366 and aligned width 1376, pixel
        // 1366 lands at index 1376. Pixels past the capacity are counted but not stored.
        if (n < uiCapacity) puiPixels[(n / uiWidth) * uiAligned + n % uiWidth] = v;
        ++n;
    }
};

// True when every entry of every channel lies within 63 of a straight 16-bit ramp, which is less
// than one step of 64 between 10-bit levels.
bool NearIdentity(const MUINT16* e, MUINT32 uiEntries, MUINT32 uiChannels) {
    for (MUINT32 c = 0; c < uiChannels; ++c)
        for (MUINT32 k = 0; k < uiEntries; ++k) {
            // Repeating the top bits makes the ramp span the full range: entry 255 of 256 and
            // entry 1023 of 1024 both give 0xFFFF.
            const MINT32 id = uiEntries == 256 ? MINT32(k << 8 | k) : MINT32(k << 6 | k >> 4);
            const MINT32 d = MINT32(e[c * uiEntries + k]) - id;
            if (d > 63 || d < -63) return false;
        }
    return true;
}

// A 1024-entry channel from a 256-entry one, by linear interpolation: the
// weight f (in 1023ths) advances by 255 an entry and moves on to the next
// source entry whenever it passes 1023.
void Expand256(const MUINT16* a, MUINT16* out) {
    MUINT32 i = 0, f = 0;
    for (MUINT32 j = 0; j + 1 < DISP_STRIPE_ENTRIES; ++j) {
        const MINT32 e = MINT32(a[i]) + ((MINT32(a[i + 1]) - MINT32(a[i])) * MINT32(f) + 511) / 1023;
        out[j] = MUINT16(e < 0 ? 0 : e > 0xFFFF ? 0xFFFF : e);
        // After entry 4, f reaches 1275 and becomes 252 with i = 1, so entry 5 lies 252/1023 of
        // the way from a[1] to a[2]. The bound on i keeps a[i + 1] inside the 256 entries.
        for (f += 255; f > 1023 && i + 2 < 256; f -= 1023) ++i;
    }
    // The last entry is copied directly so that the end point stays exact.
    out[DISP_STRIPE_ENTRIES - 1] = a[255];
}

}  // namespace

// ---------------------------------------------------------------------------
// Lookups.

DispProcessorRecord* LL_GetOutputProcessor(DispContext* ctx, MUINT32 uiOutput) {
    const DispConnector* k = LL_GetConnector(ctx, uiOutput);
    return (k != nullptr && k->ucProcessor != DISP_NONE8) ? LL_GetProcessor(ctx, k->ucProcessor) : nullptr;
}

// Returns the first of outputs 0 to 3 that is on this head and has a processor, so the lowest
// output wins if several share the head. *puiOutput stays untouched when there is none.
DispProcessorRecord* LL_GetHeadProcessor(DispContext* ctx, MUINT32 uiHead, MUINT32* puiOutput) {
    for (MUINT32 o = 0; o < 4; ++o) {
        const DispConnector* k = LL_GetConnector(ctx, o);
        DispProcessorRecord* p = LL_GetOutputProcessor(ctx, o);
        if (k == nullptr || k->ucHead != uiHead || p == nullptr) continue;
        if (puiOutput != nullptr) *puiOutput = o;
        return p;
    }
    return nullptr;
}

MUINT32 LL_GetOutputProcessorBus(DispContext* ctx, MUINT32 uiOutput) {
    const DispProcessorRecord* p = LL_GetOutputProcessor(ctx, uiOutput);
    return p != nullptr ? p->uiBus : 0xFFFFFFFFu;
}

// Null for a head above 3 or beyond the table; callers rely on this as their range check for the
// head.
DispHeadProcessor* LL_GetHeadProcessorRecord(DispContext* ctx, MUINT32 uiHead) {
    if (uiHead > 3 || uiHead >= LL_GetTableCount(ctx, DISP_KIND_LINK_STATE)) return nullptr;
    return LL_GetRecordAs<DispHeadProcessor>(ctx, DISP_KIND_LINK_STATE, uiHead);
}

// Packs major, minor and build into one word and stores it only after all reads succeed. On type
// B, 0x12 in register 0 and 5 in register 1 give 0x010205.
MUINT32 LL_ReadProcessorVersion(DispContext* ctx, MUINT32 uiProcessor, MUINT32* puiVersion) {
    const DispProcessorRecord* p = LL_GetProcessor(ctx, uiProcessor);
    if (p == nullptr || puiVersion == nullptr) return 0;
    MUINT8 v[3] = {0, 0, 0};
    if (p->uiKind == DISP_PROCESSOR_TYPE_B) {
        // Major and minor nibbles in register 0, the build in register 1.
        if (!LL_I2cRead(ctx, p->uiBus, 0, &v[0], 1) || !LL_I2cRead(ctx, p->uiBus, 1, &v[2], 1)) return 0;
        // The minor nibble has to be taken before the next line shifts it out of v[0].
        v[1] = MUINT8(v[0] & 15);
        v[0] = MUINT8(v[0] >> 4);
    } else {
        for (MUINT32 i = 0; i < 3; ++i)
            if (!LL_I2cRead(ctx, p->uiBus, kRegVersion + i, &v[i], 1)) return 0;
    }
    *puiVersion = MUINT32(v[0]) << 16 | MUINT32(v[1]) << 8 | v[2];
    return 1;
}

MUINT32 LL_ProcessorFormatCode(MUINT32 uiFormat, MUINT32 uiMinor) {
    if (uiFormat == 15) return uiMinor < 2 ? 36 : 34;
    for (const FormatCodeRow& r : kFormatCodes)
        if (r.ucFormat == uiFormat) return r.ucCode;
    return 0xFFFFFFFFu;
}

// ---------------------------------------------------------------------------
// Register operations.

void LL_ProcessorApplyFormat(DispContext* ctx, DispProcessorRecord* p, MUINT32 uiFlag, MUINT32, MUINT32 uiFormat) {
    if (!IsProcessor(ctx, p)) return;
    // No format, given as 0 or all ones, puts the format bits into a neutral state and is not an
    // error.
    if (uiFormat == 0 || uiFormat == 0xFFFFFFFFu) {
        Write(ctx, p, kRegFormatCode, 0);
        Bits(ctx, p, kRegTable, 0x01, false);
        Bits(ctx, p, kRegFormat, 0x80, false);
        Bits(ctx, p, kRegControl, 0x04, true);
        return;
    }
    const MUINT32 uiCode = LL_ProcessorFormatCode(uiFormat, (p->uiFirmware >> 8) & 0xFF);
    // An unknown format still writes code 0, then reports the error and leaves the other three
    // format bits as they were.
    Write(ctx, p, kRegFormatCode, uiCode == 0xFFFFFFFFu ? 0 : uiCode);
    if (uiCode == 0xFFFFFFFFu) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return;
    }
    Bits(ctx, p, kRegTable, 0x01, LL_IsFormatGroupA(uiFormat) && uiFlag == 0);
    Bits(ctx, p, kRegFormat, 0x80, LL_IsDeepColourFormat(uiFormat) != 0);
    Bits(ctx, p, kRegControl, 0x04, !LL_IsFormatGroupB(uiFormat));
}

void LL_ProcessorSetProcessing(DispContext* ctx, DispProcessorRecord* p, MUINT32 bOn) {
    if (!IsProcessor(ctx, p)) return;
    Bits(ctx, p, kRegFormat, 0x48, bOn != 0);
    if (!bOn) return;
    // Switching processing on also sets this mode bit and zeroes the line count; switching it off
    // leaves both alone. LL_ProcessorUploadGamma clears the bit again once a stripe is in place.
    Bits(ctx, p, kRegMode, 0x10, true);
    Write(ctx, p, kRegLines, 0);
}

void LL_ProcessorStart(DispContext* ctx, DispProcessorRecord* p) {
    if (IsProcessor(ctx, p)) Write(ctx, p, kRegStart, 1);
}

void LL_ProcessorEnableTable(DispContext* ctx, DispProcessorRecord* p, MUINT32 uiHead, MUINT32 bOn) {
    if (!IsProcessor(ctx, p)) return;
    Bits(ctx, p, kRegTable, 0x20, bOn != 0);
    Write(ctx, p, kRegTableEnable, bOn ? 255 : 224);
    // The state is remembered per head so that LL_ProcessorTablePath can apply it again after
    // changing the path.
    if (DispHeadProcessor* h = LL_GetHeadProcessorRecord(ctx, uiHead)) h->uiTableEnabled = bOn ? 1 : 0;
}

void LL_ProcessorTablePath(DispContext* ctx, DispProcessorRecord* p, MUINT32 uiHead, MUINT32 bEnable, MUINT32 uiMode) {
    if (!IsProcessor(ctx, p)) return;
    // Bits 3, 5 and 6 are cleared first, so a switch between modes leaves nothing of the old path
    // behind.
    MUINT32 v = Read(ctx, p, kRegMode) & ~0x68u;
    if (!bEnable) {
        Write(ctx, p, kRegMode, v);
        Bits(ctx, p, kRegTable, 0x10, false);
        return;
    }
    v |= uiMode ? 0x28 : 0x20;
    Write(ctx, p, kRegMode, v);
    Bits(ctx, p, kRegTable, 0x10, uiMode == 0);
    const DispHeadProcessor* h = LL_GetHeadProcessorRecord(ctx, uiHead);
    // Restores the remembered enable state; a head without a record ends up with the table
    // disabled.
    LL_ProcessorEnableTable(ctx, p, uiHead, h != nullptr ? h->uiTableEnabled : 0);
}

void LL_ProcessorWindowParameters(DispContext* ctx, DispProcessorRecord* p, MUINT32 a, MUINT32 b) {
    if (!IsProcessor(ctx, p)) return;
    Write(ctx, p, kRegWindowA, a < 64 ? a : 64);
    Write(ctx, p, kRegWindowB, b < 64 ? b : 64);
}

void LL_ProcessorEnable(DispContext* ctx, DispProcessorRecord* p, MUINT32 bOn) {
    if (IsProcessor(ctx, p)) Write(ctx, p, kRegEnable, bOn ? 0x21 : 0x20);
}

// Fills registers 0 to 9 with half of a, b and a rounded reciprocal of each, low bytes first. For
// a = 14850, h is 7425 (0x1D01) and ra is 4520 (0x11A8), so registers 0-1 get 01 1D and registers
// 4-6 get A8 11 00.
void LL_ProcessorClock(DispContext* ctx, DispProcessorRecord* p, MUINT32 a, MUINT32 b) {
    // a / 2 and b divide below: neither may be 0.
    if (!IsProcessor(ctx, p) || a / 2 == 0 || b == 0) return;
    const MUINT32 h = a / 2;
    const MUINT32 ra = (0x2001FFF + h / 2) / h, rb = (0x2001FFF + b / 2) / b;
    const MUINT32 values[10] = {h & 0xFF,         a >> 9,           b & 0xFF,          (b >> 8) & 0xFF,
                                ra & 0xFF,        (ra >> 8) & 0xFF, (ra >> 16) & 0xFF, rb & 0xFF,
                                (rb >> 8) & 0xFF, (rb >> 16) & 0xFF};
    for (MUINT32 r = 0; r < 10; ++r) Write(ctx, p, r, values[r]);
}

// ---------------------------------------------------------------------------
// Presence, capability, status.

MUINT32 LL_ProcessorPresent(DispContext* ctx, MUINT32 uiOutput) {
    const DispConnector* k = LL_GetConnector(ctx, uiOutput);
    const DispProcessorRecord* p = LL_GetOutputProcessor(ctx, uiOutput);
    // The connector needs no null check here: a processor is found only through an existing
    // connector, and p is tested first.
    return (p != nullptr && p->uiKind == DISP_PROCESSOR_TYPE && (LL_GetBoardMemoryValue(ctx) & 0x1000) &&
            k->uiSignalChosen == 2)
               ? 1
               : 0;
}

// 0 for an absent processor, which makes LL_ProcessorUploadGamma refuse any parameter above 0.
MUINT32 LL_ProcessorCapability(DispContext* ctx, MUINT32 uiOutput) {
    return LL_ProcessorPresent(ctx, uiOutput) ? LL_GetBoardVariantCode(ctx) : 0;
}

// A missing processor or a failed read answers 1, so a caller waiting for readiness is not held up
// by a device that cannot answer.
MUINT32 LL_ProcessorReady(DispContext* ctx, MUINT32 uiOutput) {
    const DispProcessorRecord* p = LL_GetOutputProcessor(ctx, uiOutput);
    if (p == nullptr) return 1;
    bool bOk = false;
    const MUINT32 v = Read(ctx, p, kRegStatus, &bOk);
    return bOk ? (v & 1) : 1;
}

// The table is laid out by register number: the bytes from DISP_PROCESSOR_TABLE_FIRST up to, not
// including, DISP_PROCESSOR_TABLE_END go to the registers of the same numbers. Earlier bytes are
// ignored, and a shorter table is refused before any bus write.
MUINT32 LL_ProcessorLoadTable(DispContext* ctx, MUINT32 uiOutput, const MUINT8* pucTable, MUINT32 uiSize) {
    if (uiSize == 0) return 0;
    DispProcessorRecord* p = LL_GetOutputProcessor(ctx, uiOutput);
    const DispConnector* k = LL_GetConnector(ctx, uiOutput);
    if (!LL_ProcessorPresent(ctx, uiOutput) || pucTable == nullptr || uiSize < DISP_PROCESSOR_TABLE_END) return 0;
    MUINT8* pucBody = const_cast<MUINT8*>(pucTable) + DISP_PROCESSOR_TABLE_FIRST;
    if (!LL_I2cWrite(ctx, p->uiBus, DISP_PROCESSOR_TABLE_FIRST, pucBody,
                     DISP_PROCESSOR_TABLE_END - DISP_PROCESSOR_TABLE_FIRST))
        return 0;
    // Control bits 0, 3 and 5 are set only after the whole table was written, and the head is
    // marked as loaded last.
    Bits(ctx, p, kRegControl, 0x29, true);
    if (DispHeadProcessor* h = LL_GetHeadProcessorRecord(ctx, k->ucHead)) h->uiTableLoaded = 1;
    return 1;
}

// Answers only for firmware that takes the short stripe. The reported height is the viewport
// height stored by LL_ProgramTransmitterDevice, not one read from hardware; null outputs are
// skipped.
MUINT32 LL_ProcessorWindowSize(DispContext* ctx, MUINT32 uiHead, MUINT32* puiWidth, MUINT32* puiHeight,
                               MUINT32* puiReported) {
    MUINT32 uiOutput = 0;
    const DispProcessorRecord* p = LL_GetHeadProcessor(ctx, uiHead, &uiOutput);
    const DispHeadProcessor* h = LL_GetHeadProcessorRecord(ctx, uiHead);
    if (p == nullptr || h == nullptr || p->uiFirmware < DISP_PROCESSOR_SHORT_STRIPE ||
        !LL_ProcessorPresent(ctx, uiOutput))
        return 0;
    const Window w = ReadWindow(ctx, uiHead);
    if (puiWidth != nullptr) *puiWidth = w.Width();
    if (puiHeight != nullptr) *puiHeight = w.Height();
    if (puiReported != nullptr) *puiReported = h->uiReported;
    return 1;
}

// ---------------------------------------------------------------------------
// The stripe.

MUINT32 LL_ProcessorShowStripe(DispContext* ctx, MUINT32 uiHead, MUINT32 uiOffset, MUINT32 uiAligned, MUINT32 uiWidth,
                               MUINT32 uiFirstLine, MUINT32 uiLastLine) {
    DispProcessorRecord* p = LL_GetHeadProcessor(ctx, uiHead, nullptr);
    const DispHeadProcessor* h = LL_GetHeadProcessorRecord(ctx, uiHead);
    // The processor must be ready before the overlay changes; if the polls run out, no overlay
    // register has been touched.
    if (p == nullptr || h == nullptr || !PollReady(ctx, p)) return 0;
    const Window w = ReadWindow(ctx, uiHead);
    // The window must hold the whole stripe; the last line is inclusive, hence the + 1.
    if (w.Width() == 0 || w.Height() == 0 || w.Width() < uiWidth || w.Height() < uiLastLine - uiFirstLine + 1) return 0;
    const MUINT32 o = OverlayBlock(uiHead);
    LL_WriteReg32(ctx, o + 8, 0);
    LL_WriteReg32(ctx, o + 12, (uiWidth - 1) << 16);
    LL_WriteReg32(ctx, o + 16, uiFirstLine & 0x1FFF);
    LL_WriteReg32(ctx, o + 20, w.y1 & 0x1FFF);
    for (MUINT32 i = 0; i < 4; ++i) LL_WriteReg32(ctx, o + 24 + 4 * i, uiOffset);
    LL_WriteReg32(ctx, o + 40, PitchWord(uiAligned));
    // The control word follows geometry, addresses and pitch, so it takes effect on a fully
    // described overlay.
    LL_WriteReg32(ctx, o, 0x33004001);
    if (uiHead >= 2) LL_ModifyReg32(ctx, 0x19E4 + 0x200 * (uiHead - 2), 0, 1u << 31);
    // Lines are counted from the picture's height: height 1080 with offsets 4 and 5 gives 1084 and
    // 1089, sent as 3C 04 41 04.
    const MUINT32 uiFirst = w.Height() + h->auiLineOffset[0], uiLast = uiFirst + h->auiLineOffset[1];
    // The last values sent are kept in the processor record, which saves four slow bus writes
    // while the lines stay the same.
    if (p->auiLines[0] != uiFirst || p->auiLines[1] != uiLast) {
        const MUINT32 lines[4] = {uiFirst & 0xFF, uiFirst >> 8, uiLast & 0xFF, uiLast >> 8};
        for (MUINT32 i = 0; i < 4; ++i) Write(ctx, p, kRegFirstLine + i, lines[i]);
        p->auiLines[0] = uiFirst;
        p->auiLines[1] = uiLast;
        if (!(Read(ctx, p, kRegMode) & 0x80)) Bits(ctx, p, kRegMode, 0x80, true);
    }
    Write(ctx, p, kRegLines, w.Height());
    return 1;
}

// Writes a header of 6 pixels, then two pixels for each of 1024 entries, then an end mark or zero
// fill. Null pointers, a zero width or an aligned width below the width leave the memory
// untouched.
void LL_BuildStripe(MUINT32* puiPixels, MUINT32 uiAligned, MUINT32 uiWidth, MUINT32 uiLines, MUINT32 bPacking10,
                    MUINT32 bShort, const DispProcessorGamma* gamma, MUINT32 uiParameter) {
    if (puiPixels == nullptr || gamma == nullptr || uiWidth == 0 || uiAligned < uiWidth) return;
    const bool b10 = bPacking10 != 0;
    StripeWriter s{puiPixels, uiAligned, uiWidth, uiWidth * uiLines};
    // Values 0x20, 0x40 and 0x60 mark the header pixels; the parameter's high byte is merged into
    // the 0x40 pixel and its low byte follows alone.
    const MUINT32 header[6] = {
        Pack1(0x20, b10), 0, Pack1(0x40 | ((uiParameter >> 8) & 0xFF), b10), Pack1(uiParameter & 0xFF, b10),
        Pack1(0x60, b10), 0};
    for (MUINT32 v : header) s.Put(v);

    // The channels to write: one grey or three colour tables of 1024 entries.
    MUINT16 ausExpanded[3][DISP_STRIPE_ENTRIES];
    MUINT16 ausIdentity[DISP_STRIPE_ENTRIES];
    const MUINT32 uiChannels = gamma->uiKind == 1 ? 1 : 3;
    // Kind 0 holds three tables of 256 entries, kind 1 one table of 1024 and kind 2 three of 1024.
    const MUINT32 uiSource = gamma->uiKind == 0 ? 256u : MUINT32(DISP_STRIPE_ENTRIES);
    const MUINT16* ch[3];
    // A table close to a straight ramp is replaced by the exact ramp, so small deviations are not
    // sent.
    if (NearIdentity(gamma->ausEntry, uiSource, uiChannels)) {
        for (MUINT32 k = 0; k < DISP_STRIPE_ENTRIES; ++k) ausIdentity[k] = MUINT16(k << 6 | k >> 4);
        ch[0] = ch[1] = ch[2] = ausIdentity;
    } else {
        for (MUINT32 c = 0; c < 3; ++c) {
            // A grey table serves as the source of all three channels.
            const MUINT16* src = gamma->ausEntry + (uiChannels == 1 ? 0 : c * uiSource);
            if (uiSource == 256) Expand256(src, ausExpanded[c]);
            ch[c] = uiSource == 256 ? ausExpanded[c] : src;
        }
    }
    for (MUINT32 k = 0; k < DISP_STRIPE_ENTRIES; ++k) {
        // The top bits of the first pixel of a pair mark it: 128 starts the table and 160
        // continues it. The value's upper 5 bits share that pixel.
        const MUINT32 uiMarker = k == 0 ? 128 : 160;
        MUINT32 hi[3], lo[3];
        for (MUINT32 c = 0; c < 3; ++c) {
            // Subtracting v >> 10 scales full range to 65472, and the top 13 bits are sent. For v
            // = 0x8000, w is 0x7FE0, which gives 15 in the high pixel and 0xFC in the low one.
            const MUINT32 v = ch[c][k], w = v - (v >> 10);
            hi[c] = uiMarker | ((w >> 11) & 31);
            lo[c] = (w >> 3) & 255;
        }
        s.Put(Pack(hi[0], hi[1], hi[2], b10));
        s.Put(Pack(lo[0], lo[1], lo[2], b10));
    }
    // The short form stops after its end mark and leaves the rest of the last row as it was; the
    // long form clears the whole stripe area.
    if (bShort) {
        s.Put(Pack1(0xC0, b10));
        s.Put(0);
    } else {
        while (s.n < s.uiCapacity) s.Put(0);
    }
}

// Every check, including the one for a parameter above the board's capability, comes before the
// first register write. Later failures return 0 with the overlay or window registers already
// changed.
MUINT32 LL_ProcessorUploadGamma(DispContext* ctx, MUINT32 uiOutput, const DispProcessorGamma* gamma,
                                MUINT32 uiParameter) {
    DispProcessorRecord* p = LL_GetOutputProcessor(ctx, uiOutput);
    const DispConnector* k = LL_GetConnector(ctx, uiOutput);
    if (gamma == nullptr || gamma->uiKind > 2 || LL_ProcessorCapability(ctx, uiOutput) < uiParameter ||
        !LL_ProcessorPresent(ctx, uiOutput))
        return 0;
    const MUINT32 uiHead = k->ucHead;
    const DispHeadProcessor* h = LL_GetHeadProcessorRecord(ctx, uiHead);
    if (h == nullptr || uiHead > 3) return 0;
    const bool bShort = p->uiFirmware >= DISP_PROCESSOR_SHORT_STRIPE;
    const Window w = ReadWindow(ctx, uiHead);
    const MUINT32 uiWidth = w.Width(), uiAligned = (uiWidth + 31) & ~31u;
    if (uiWidth == 0) return 0;
    // The short stripe is 6 + 2048 + 2 = 2056 pixels, rounded up to full lines: a width of 1920
    // needs 2. Older firmware gets a stripe as high as the window.
    const MUINT32 uiLines = bShort ? (uiWidth + 2055) / uiWidth : w.Height();
    // Each output has its own megabyte: outputs 0, 1 and 2 use 1, 2 and 3 MB, output 3 uses offset
    // 0.
    const MUINT32 uiOffset = ((uiOutput + 1) & 3) << 20;
    if (!LL_ProcessorShowStripe(ctx, uiHead, uiOffset, uiAligned, uiWidth, 0, uiLines - 1)) return 0;
    // The memory window over the stripe: pages, offset, pitch, lines.
    const MUINT32 uiBytes = uiAligned * 4 * uiLines;
    // First and last 4 KiB page, both inclusive. Output 0 with 2 lines of 1920 pixels covers 15360
    // bytes from 0x100000, giving 0x01030100.
    LL_WriteReg32(ctx, 0x130, (uiOffset >> 12) | ((uiOffset + uiBytes - 1) >> 12) << 16);
    LL_WriteReg32(ctx, 0x134, uiOffset);
    LL_WriteReg32(ctx, 0x138, PitchWord(uiAligned));
    LL_WriteReg32(ctx, 0x13C, ((uiLines + 31) & 0x3FE0) | 0x10000);
    MUINT64 ullAddress = 0;
    // Without a processor address for the window there is nowhere to put the pixels, and the
    // upload ends here.
    if (LLOS_GetWindowAddress(ctx->poGlue, &ullAddress) != 0 || ullAddress == 0) return 0;
    LL_BuildStripe(reinterpret_cast<MUINT32*>(static_cast<uintptr_t>(ullAddress)), uiAligned, uiWidth, uiLines,
                   h->uiPacking10, bShort, gamma, uiParameter);
    LL_WriteReg32(ctx, 0x31C, 0);
    // The processor's registers are reset only after the pixels are complete, so it is not told of
    // a new stripe while the memory still holds the old one.
    Write(ctx, p, kRegStripeDone, 0);
    Bits(ctx, p, kRegMode, 0x10, false);
    Write(ctx, p, kRegStatus, 0);
    return 1;
}

void LL_ProcessorFrameUpdate(DispContext* ctx, MUINT32 uiHead, const MUINT32 auiStripe[5]) {
    DispHeadProcessor* h = LL_GetHeadProcessorRecord(ctx, uiHead);
    DispProcessorRecord* p = LL_GetHeadProcessor(ctx, uiHead, nullptr);
    if (h == nullptr || p == nullptr || auiStripe == nullptr) return;
    // The five words are offset, aligned width, width, first and last line. The stripe is set up
    // again only when one of them changes, and the frame value is reset with it.
    if (LL_MemCmp(h->auiStripe, auiStripe, sizeof(h->auiStripe)) != 0) {
        LL_ProcessorShowStripe(ctx, uiHead, auiStripe[0], auiStripe[1], auiStripe[2], auiStripe[3], auiStripe[4]);
        LL_MemCpy(h->auiStripe, auiStripe, sizeof(h->auiStripe));
        h->uiFrame = 0;
    }
    MUINT32 uiFrame = 0;
    LL_ReadReg32(ctx, kOverlayStatus[uiHead], &uiFrame);
    // Acts once per change of the overlay status, so repeated calls within one frame cost no bus
    // write.
    if (uiFrame == h->uiFrame) return;
    h->uiFrame = uiFrame;
    Write(ctx, p, kRegStatus, 2);
}

// ---------------------------------------------------------------------------
// The connector's transmitter device.

MUINT32 LL_SetTransmitterDevicePower(DispContext* ctx, MUINT32 uiDevice, MUINT32 bOn) {
    DispProcessorRecord* p = LL_GetProcessor(ctx, uiDevice);
    if (p == nullptr || p->uiKind != DISP_PROCESSOR_TYPE) return DISP_ERR_BAD_ARGUMENT;
    LL_ProcessorSetProcessing(ctx, p, bOn);
    LL_ProcessorEnable(ctx, p, bOn);
    // The register operations return nothing, so the result is taken from the context's status
    // code.
    return LL_GetStatus(ctx) & DISP_STATUS_CODE_MASK;
}

MUINT32 LL_ProgramTransmitterDevice(DispContext* ctx, MUINT32 uiDevice, MUINT32 uiOutput, MUINT32 uiScanoutFormat,
                                    const DispViewport* v, const DispCrtcTiming* t) {
    DispProcessorRecord* p = LL_GetProcessor(ctx, uiDevice);
    const DispConnector* k = LL_GetConnector(ctx, uiOutput);
    if (p == nullptr || p->uiKind != DISP_PROCESSOR_TYPE || k == nullptr || v == nullptr || t == nullptr)
        return DISP_ERR_BAD_ARGUMENT;
    // A negative format code becomes 0, which selects the neutral setting in
    // LL_ProcessorApplyFormat.
    const MINT32 iFormat = LL_GetFormatCode(ctx, uiOutput);
    LL_ProcessorApplyFormat(ctx, p, 0, 0, iFormat < 0 ? 0 : MUINT32(iFormat));
    // What the stripe protocol needs of this head: the lines below the
    // picture, the window height reported with it, the 2:10:10:10 packing.
    if (DispHeadProcessor* h = LL_GetHeadProcessorRecord(ctx, k->ucHead)) {
        h->auiLineOffset[0] = t->uiVBorder;
        h->uiReported = v->uiHeight;
        // LL_ProcessorUploadGamma passes this on as the packing, so it must match the scanout
        // format in use when the stripe is built.
        h->uiPacking10 = uiScanoutFormat == 9 ? 1 : 0;
    }
    return LL_GetStatus(ctx) & DISP_STATUS_CODE_MASK;
}

// Answers 0 and leaves *puiValue alone when no processor is present; a null pointer turns the call
// into a presence test.
MUINT32 LL_GetOutputDeviceValue(DispContext* ctx, MUINT32 uiOutput, MUINT32* puiValue) {
    if (!LL_ProcessorPresent(ctx, uiOutput)) return 0;
    if (puiValue != nullptr) *puiValue = LL_ProcessorCapability(ctx, uiOutput);
    return 1;
}
