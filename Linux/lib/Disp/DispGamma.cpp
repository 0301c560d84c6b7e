/*
 * Fills the colour lookup tables of CRTCs 0-3, either from a caller's gamma ramp or with an
 * identity ramp. The pixel format code picks a row of kUses, which settles how a ramp is
 * converted, whether identity means a table or plain bypass, and how entries are written. Both
 * loaders build one work table on the scratch heap, hand it through ForCrtcs to LL_WriteLut and
 * then reset the heap top. Errors gather in the context, and the register writers return at once
 * when it already holds one.
 */
#include "Linux/lib/Disp/DispGamma.h"

#include <initializer_list>

#include "Linux/lib/Disp/DispHelpers.h"
#include "Linux/lib/Disp/DispRegAccess.h"
#include "Linux/lib/Disp/DispScratch.h"
#include "Linux/lib/Disp/DispShared.h"

namespace {

constexpr DispLutRegs kLut[4] = {
    {0x1800, 0x1838, 0x183C, 0x1840, 0x1844},
    {0x1A00, 0x1A38, 0x1A3C, 0x1A40, 0x1A44},
    {0x1980, 0x19B8, 0x19BC, 0x19C0, 0x19C4},
    {0x1B80, 0x1BB8, 0x1BBC, 0x1BC0, 0x1BC4},
};

// What a ramp load does: Ramp fits the ramp to the table size, Segmented also reorders it by
// address, Nothing leaves the registers untouched, Zeros writes the work table unfilled.
enum class Load { Ramp, Segmented, Nothing, Zeros };
enum class Identity { Ramp, Segmented, Bypass };

// Without bSequential, auiDepth is the log2 of each channel's entry count, so {5, 6, 5} writes 32,
// 64 and 32 entries. A sequential write has a fixed count of 256.
struct FormatUse {
    MUINT32 uiCode;
    Load eLoad;
    Identity eIdentity;
    MUINT32 auiDepth[3];
    bool bSequential;
};
constexpr FormatUse kUses[] = {
    {100, Load::Ramp, Identity::Ramp, {8, 8, 8}, true},
    {102, Load::Ramp, Identity::Ramp, {8, 8, 8}, true},
    {48, Load::Ramp, Identity::Bypass, {8, 8, 8}, true},
    {78, Load::Ramp, Identity::Ramp, {5, 6, 5}, false},
    {60, Load::Segmented, Identity::Segmented, {10, 10, 10}, false},
    {106, Load::Ramp, Identity::Ramp, {10, 10, 10}, false},
    {104, Load::Ramp, Identity::Bypass, {10, 10, 10}, false},
    {80, Load::Nothing, Identity::Bypass, {8, 8, 8}, true},
};
// Stands in for a code not in kUses: a ramp load writes zeros and an identity load turns the
// bypass on.
constexpr FormatUse kOther = {0, Load::Zeros, Identity::Bypass, {8, 8, 8}, true};

const FormatUse& UseOf(MUINT32 uiCode) {
    for (const FormatUse& u : kUses)
        if (u.uiCode == uiCode) return u;
    return kOther;
}

// Segmented layout of format 60: runs of LUT addresses and the ramp entry
// each run starts at, with the shift of the address's low bits (negative:
// multiplied).
struct Segment {
    // Both ends are inclusive. A run with a mask starts at a multiple of mask + 1, so address AND
    // mask is the offset in the run; mask 0 repeats usBase throughout.
    MUINT16 usFirst, usLast;
    MUINT16 usBase;
    MUINT16 usMask;  // low bits of the address taken
    MINT8 cShift;    // > 0: those bits >> shift; < 0: << -shift; 0: as they are
};
constexpr Segment kSegments[] = {
    {0, 15, 0, 0, 0},        {16, 31, 1, 0, 0},         {32, 47, 2, 15, 3},    {48, 63, 4, 15, 2},
    {64, 95, 8, 31, 2},      {96, 127, 16, 31, 1},      {128, 191, 32, 63, 1}, {192, 255, 64, 63, 0},
    {256, 319, 128, 63, -1}, {320, 383, 256, 63, -2},   {384, 447, 0, 0, 0},   {448, 511, 1023, 0, 0},
    {512, 895, 0, 0, 0},     {896, 1023, 512, 127, -2},
};

// Rounds towards minus infinity for a positive b, where plain division would round towards zero:
// -1 / 255 gives -1 here. Falling ramps thus round the same way as rising ones.
MINT64 FloorDiv(MINT64 a, MINT64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

MUINT16 Clamp16(MINT64 v) { return MUINT16(v < 0 ? 0 : v > 65535 ? 65535 : v); }

void ForCrtcs(DispContext* ctx, MUINT32 uiCrtc, void (*f)(DispContext*, MUINT32, const void*), const void* arg) {
    if (uiCrtc == DISP_LUT_ALL_CRTCS) {
        for (MUINT32 c = 0; c < 4; ++c) f(ctx, c, arg);
    } else if (uiCrtc < 4) {
        f(ctx, uiCrtc, arg);
    } else {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
    }
}

// Keeps every step-th entry, moved to the front.
void Subsample(MUINT16* ch, MUINT32 n, MUINT32 step) {
    // Works in place because i * step is never below i, so no entry is read after it was
    // overwritten.
    for (MUINT32 i = 0; i < n; ++i) ch[i] = ch[i * step];
}

}  // namespace

const DispLutRegs& LL_GetLutRegs(MUINT32 uiCrtc) { return kLut[uiCrtc < 4 ? uiCrtc : 0]; }

void LL_SetLutBypass(DispContext* ctx, MUINT32 uiCrtc, MUINT32 bOn) {
    if (!LL_NoError(ctx)) return;
    if (uiCrtc > 3) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return;
    }
    LL_ModifyReg32(ctx, kLut[uiCrtc].uiControl, DISP_LUT_BYPASS, bOn ? DISP_LUT_BYPASS : 0);
}

// Widens i to a 10-bit value v by repeating its top bits, then puts v's upper eight bits in bits
// 0-7 and the XOR of its lowest and highest two bits in bits 8-9. Depth 5, i = 1: v = 33, giving 8
// | 1 << 8 = 264. Depths above 6 use i unchanged; below 4 only index 0 is accepted.
MUINT32 LL_EncodeLutIndex(DispContext* ctx, MUINT32 i, MUINT32 uiDepth) {
    if (uiDepth > 6) return i;
    if (uiDepth < 4) {
        if (i > 0) LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return i;
    }
    if (i >= (1u << uiDepth)) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return 0;
    }
    MUINT32 v;
    switch (uiDepth) {
    case 4: v = (i << 6) | (i << 2) | (i >> 2); break;
    case 5: v = (i << 5) | i; break;
    default: v = (i << 4) | (i >> 2); break;
    }
    return (v >> 2) | ((((v >> 8) ^ v) & 3) << 8);
}

void LL_WriteLutSequential(DispContext* ctx, MUINT32 uiCrtc, const MUINT16* r, const MUINT16* g, const MUINT16* b,
                           MUINT32 uiMask) {
    if (!LL_NoError(ctx)) return;
    const DispLutRegs& l = LL_GetLutRegs(uiCrtc);
    // The index is set once for all 256 entries, so the blue write must stay last in each triple:
    // it completes the entry.
    LL_WriteReg32(ctx, l.uiIndex, 0);
    for (MUINT32 i = 0; i < 256; ++i) {
        LL_WriteReg32(ctx, l.uiRed, r[i] & uiMask);
        LL_WriteReg32(ctx, l.uiGreen, g[i] & uiMask);
        LL_WriteReg32(ctx, l.uiBlue, (b[i] & uiMask) | 0x80000000u);
    }
}

void LL_WriteLut(DispContext* ctx, const DispLutTable* t, MUINT32 uiCrtc, MUINT32 bSequential,
                 const MUINT32 auiDepth[3]) {
    if (!LL_NoError(ctx)) return;
    if (uiCrtc > 3) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return;
    }
    const DispLutRegs& l = kLut[uiCrtc];
    // Takes the CRTC out of bypass, undoing an earlier LL_SetLutBypass, so that the table is used.
    LL_ModifyReg32(ctx, l.uiControl, DISP_LUT_BYPASS, 0);
    if (bSequential) {
        LL_WriteLutSequential(ctx, uiCrtc, t->ausChannel[0], t->ausChannel[1], t->ausChannel[2], 0xFFC0);
        return;
    }
    const MUINT32 regs[3] = {l.uiRed, l.uiGreen, l.uiBlue};
    // Channels are written one after the other, with the index set before every value, because
    // their entry counts and index encodings can differ.
    for (MUINT32 c = 0; c < 3; ++c) {
        const MUINT32 n = auiDepth[c] < 11 ? 1u << auiDepth[c] : DISP_LUT_ENTRIES;
        for (MUINT32 i = 0; i < n && LL_NoError(ctx); ++i) {
            LL_WriteReg32(ctx, l.uiIndex, LL_EncodeLutIndex(ctx, i, auiDepth[c]));
            LL_WriteReg32(ctx, regs[c], t->ausChannel[c][i] & 0xFFC0);
        }
    }
}

void LL_IdentityChannel(DispContext* ctx, MUINT16* out, MUINT32 uiDepth) {
    MUINT32 step;
    switch (uiDepth) {
    case 5: step = 32; break;
    case 6: step = 16; break;
    case 8: step = 4; break;
    case 10: step = 1; break;
    default: LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT); return;
    }
    const MUINT32 n = DISP_LUT_ENTRIES / step;
    for (MUINT32 k = 0; k < n; ++k) out[k] = MUINT16((k * step) << 6);
    // Full scale for the last entry: at depth 8 the formula alone gives 255 * 4 << 6 = 0xFF00. At
    // depth 10 it already gives 0xFFC0.
    out[n - 1] = 0xFFC0;
}

void LL_Resample1024To256(const MUINT16* in, MUINT16* out) {
    bool bIdentity = true;
    // A ramp whose entries all have k in their top ten bits counts as identity, and then yields
    // the exact 8-bit identity i * 257 instead of interpolated values.
    for (MUINT32 k = 0; k < 1024 && bIdentity; ++k) bIdentity = in[k] >= 64 * k && in[k] <= 64 * k + 63;
    if (bIdentity) {
        for (MUINT32 i = 0; i < 256; ++i) out[i] = MUINT16(i * 257);
        return;
    }
    for (MUINT32 i = 0; i < 255; ++i) {
        // Output i sits at input position i * 1023 / 255: j is the whole part, f the remainder in
        // 255ths. For i = 1 that is entry 4 plus 3/255 of the way to entry 5.
        const MUINT32 p = i * 1023, j = p / 255, f = p % 255;
        const MINT64 d = MINT64(in[j + 1]) - in[j];
        out[i] = Clamp16(FloorDiv(d * f + 128, 255) + in[j]);
    }
    // Kept out of the loop, where j would be 1023 and in[j + 1] would lie past the ramp.
    out[255] = in[1023];
}

void LL_Expand256To1024(const MUINT16* in, MUINT16* out) {
    bool bIdentity = true;
    for (MUINT32 k = 0; k < 256 && bIdentity; ++k) bIdentity = in[k] == k * 257;
    if (bIdentity) {
        for (MUINT32 k = 0; k < 1024; ++k) out[k] = MUINT16(k << 6);
        return;
    }
    // The input position is j + t / 1023 and advances by 255 / 1023 per output.
    MUINT32 j = 0, t = 0;
    for (MUINT32 n = 0; n < 1023; ++n) {
        const MINT64 d = MINT64(in[j + 1]) - in[j];
        out[n] = Clamp16(in[j] + FloorDiv(d * t + 511, 1023));
        t += 255;
        // t may stay at exactly 1023, which yields in[j + 1] in full: output 341 has j = 84, t =
        // 1023 and takes in[85]. Output 1022 still has j = 254, so in[j + 1] stays in range.
        if (t > 1023) {
            ++j;
            t -= 1023;
        }
    }
    out[1023] = in[255];
}

// Address 40 lies in run 32-47: low bits 8 >> 3 = 1, plus base 2, gives entry 3. Address 900 gives
// 512 + (4 << 2) = 528. The runs cover 0-1023 without gaps, so the final return serves only larger
// addresses.
MUINT32 LL_SegmentSource(MUINT32 a) {
    for (const Segment& s : kSegments) {
        if (a < s.usFirst || a > s.usLast) continue;
        const MUINT32 low = a & s.usMask;
        return s.usBase + (s.cShift >= 0 ? low >> s.cShift : low << -s.cShift);
    }
    return 0;
}

void LL_SegmentLayout(const MUINT16* in, MUINT16* out) {
    for (MUINT32 a = 0; a < 1024; ++a) out[a] = in[LL_SegmentSource(a)];
}

namespace {

struct LoadArg {
    const DispLutTable* pTable;
    const FormatUse* pUse;
};

void WriteOne(DispContext* ctx, MUINT32 c, const void* pv) {
    const LoadArg* a = static_cast<const LoadArg*>(pv);
    LL_WriteLut(ctx, a->pTable, c, a->pUse->bSequential ? 1 : 0, a->pUse->auiDepth);
}

void BypassOne(DispContext* ctx, MUINT32 c, const void*) { LL_SetLutBypass(ctx, c, 1); }

// A zeroed work table from the scratch heap; null when the heap is full.
DispLutTable* TakeTable(DispContext* ctx) {
    return static_cast<DispLutTable*>(LL_ScratchAlloc(ctx, sizeof(DispLutTable)));
}

}  // namespace

void LL_LoadIdentityGamma(DispContext* ctx, MUINT32 uiCrtc, MUINT32 uiFormatCode) {
    const FormatUse& u = UseOf(uiFormatCode);
    if (u.eIdentity == Identity::Bypass) {
        ForCrtcs(ctx, uiCrtc, BypassOne, nullptr);
        return;
    }
    DispLutTable* t = TakeTable(ctx);
    if (t == nullptr) return;
    MUINT16 tmp[DISP_LUT_ENTRIES];
    for (MUINT32 c = 0; c < 3; ++c) {
        LL_IdentityChannel(ctx, t->ausChannel[c], u.auiDepth[c]);
        if (u.eIdentity == Identity::Segmented) {
            // The layout cannot run in place: address 900 needs entry 528, which would already
            // have been replaced.
            LL_MemCpy(tmp, t->ausChannel[c], sizeof(tmp));
            LL_SegmentLayout(tmp, t->ausChannel[c]);
        }
    }
    const LoadArg a{t, &u};
    ForCrtcs(ctx, uiCrtc, WriteOne, &a);
    LL_ScratchSetTop(ctx, t);
}

void LL_LoadGammaRamp(DispContext* ctx, const void* pvRamp, MUINT32 uiCrtc, MUINT32 uiFormatCode) {
    const FormatUse& u = UseOf(uiFormatCode);
    if (pvRamp == nullptr || u.eLoad == Load::Nothing) return;
    DispLutTable* t = TakeTable(ctx);
    if (t == nullptr) return;
    const bool bLarge = *static_cast<const MUINT32*>(pvRamp) == DISP_GAMMA_RAMP_1024;
    // Skips the 32-bit size code, which is two 16-bit units; the channel stride below follows from
    // that code.
    const MUINT16* ramp = static_cast<const MUINT16*>(pvRamp) + 2;
    const bool bTenBit = u.auiDepth[0] == 10;
    MUINT16 tmp[DISP_LUT_ENTRIES];
    for (MUINT32 c = 0; c < 3 && u.eLoad != Load::Zeros; ++c) {
        const MUINT16* in = ramp + c * (bLarge ? 1024 : 256);
        MUINT16* out = t->ausChannel[c];
        const MUINT32 depth = u.auiDepth[c];
        if (bLarge && u.eLoad == Load::Segmented) {
            LL_SegmentLayout(in, out);
        } else if (bLarge && bTenBit) {
            LL_MemCpy(out, in, 1024 * sizeof(MUINT16));
            Subsample(out, 1u << depth, 1024 >> depth);
        } else if (bLarge) {
            // For 5:6:5 a large ramp is first reduced to 256 entries and then thinned by 8, 4 and
            // 8; at depth 8 the step is 1 and changes nothing.
            LL_Resample1024To256(in, out);
            Subsample(out, 1u << depth, 256 >> depth);
        } else if (bTenBit) {
            LL_Expand256To1024(in, u.eLoad == Load::Segmented ? tmp : out);
            if (u.eLoad == Load::Segmented) LL_SegmentLayout(tmp, out);
        } else {
            LL_MemCpy(out, in, 256 * sizeof(MUINT16));
            Subsample(out, 1u << depth, 256 >> depth);
        }
    }
    const LoadArg a{t, &u};
    ForCrtcs(ctx, uiCrtc, WriteOne, &a);
    // Must follow the last register write, as the table's space is given back here.
    LL_ScratchSetTop(ctx, t);
}
