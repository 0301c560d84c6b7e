/*
 * Turns pipeline modes and input elements into the values a set-up record holds. Each function
 * works only on its arguments and the constant tables here, so the functions can be called in any
 * order, with one link between them: the choice ChooseSetupPrograms returns is what
 * LayOutSetupCode sizes against the fragment library. The functions that can run out of room
 * answer MFALSE; the others give a result for every input, clamping sizes and widths on the way.
 */
#include "shader/setup/SetupDecisions.h"

#include <math.h>

namespace setup {

namespace {
// The default set-up code and class of each primitive type; the line types'
// codes and the class of type 8 depend on the modes (PixelRecordCode).
constexpr MUINT8 kDefaultCode[15] = {97, 97, 101, 101, 101, 98, 98, 98, 98, 98, 98, 101, 98, 98, 103};
constexpr MUINT8 kDefaultClass[15] = {0, 0, 1, 2, 2, 3, 4, 5, 13, 6, 7, 1, 3, 13, 1};
static_assert(kDefaultCode[14] == 103 && kDefaultClass[8] == 13 && kDefaultClass[10] == 7);

// Four codes: 100 and 101 for narrow lines, 102 and 103 for wide ones, the odd code of each pair
// when the last pixel is drawn.
constexpr MUINT32 LineCode(float fWidth, MUINT32 lp) { return (fWidth >= kWideLine ? 102 : 100) + lp; }
}  // namespace

CodeAndClass PixelRecordCode(const Modes& m) {
    // Types above 14 are treated as type 14, which keeps both table lookups in range.
    const MUINT32 p = m.uiPrimitive < 15 ? m.uiPrimitive : 14;
    const MUINT32 lp = m.bLastPixel ? 1 : 0;
    CodeAndClass r{kDefaultCode[p], kDefaultClass[p]};
    // These two line types ignore the width, so they never get 102 or 103.
    if (p == 2 || p == 11)
        r.uiCode = 100 + lp;
    else if (p == 3 || p == 4)
        r.uiCode = LineCode(m.fLineWidth, lp);
    else if (p == 14)
        r.uiCode = 102 + lp;
    if (p == 8) r.uiClass = m.uiFrontFill == kFillSolid ? 13 : 3;
    // A triangle drawn as points or lines takes their set-up program.
    const bool tri = ClassOf(p) == PrimClass::kTriangle;
    const bool back = tri && m.bSeparateBack;
    // Points win over lines when the two faces differ: front fill line with back fill point gives
    // 97. If both faces are solid, the default code stays.
    if ((tri && m.uiFrontFill != kFillSolid) || back) {
        const MUINT32 b = back ? m.uiBackFill : 0;
        if (m.uiFrontFill == kFillPoint || b == kFillPoint)
            r.uiCode = 97;
        else if (m.uiFrontFill == kFillLine || b == kFillLine)
            r.uiCode = LineCode(m.fLineWidth, lp);
    }
    return r;
}

PointsAndLines ClassifyPointsAndLines(const Modes& m) {
    const PrimClass c = ClassOf(m.uiPrimitive);
    const bool back = c == PrimClass::kTriangle && m.bSeparateBack;
    const bool wideWidth = m.fLineWidth >= kWideLine;
    PointsAndLines r{};
    // Point fill counts here for every class except lines, while line fill counts as wide only for
    // triangles.
    r.bPoints = c == PrimClass::kPoint || (c != PrimClass::kLine && m.uiFrontFill == kFillPoint) ||
                (back && m.uiBackFill == kFillPoint);
    // A line list never counts as wide.
    r.bWide = m.uiPrimitive == 14 || (m.uiFrontFill == kFillLine && wideWidth && c == PrimClass::kTriangle) ||
              (back && m.uiBackFill == kFillLine && wideWidth) ||
              ((m.uiPrimitive == 3 || m.uiPrimitive == 4) && wideWidth);
    return r;
}

// Gives each kept input one descriptor and each distinct register and offset pair one place in the
// table. On MFALSE the output holds the inputs handled so far, not an empty result.
MBOOL BuildInterpolators(const InterpolatorInput& in, Interpolators* out) {
    *out = Interpolators{};
    for (MUINT32 i = 0; i < in.uiCount; ++i) {
        const MUINT32 w0 = in.paElements[i].auiWord[0];
        const MUINT32 k = (w0 >> 13) & 31;
        const MUINT32 r = in.paElements[i].auiWord[1] & 63;
        const MUINT32 offset = in.bStreamOffsets ? in.paElements[i].auiWord[2] & 63 : 0;
        const bool texture = k >= 5 && k <= 8;
        const bool colour = k >= 1 && k <= 4;
        bool flat = false;
        if (in.bPoints) {
            // Kinds 5 to 8 test sprite bits 0 to 3. A dropped input leaves before it takes a
            // descriptor or a table place.
            if (texture && (in.bPointSprite || ((in.uiUnitSpriteBits >> (k - 5)) & 1 && !in.bSeparateBack))) continue;
            flat = texture ? in.bPointClass : colour;
        } else if (k == 14) {
            continue;
        }
        if (out->uiCount == Interpolators::kDescriptors) return MFALSE;
        // The input's place: the first of its register (and offset), or a
        // new one after the places taken so far.
        MUINT32 place = 0;
        if (r < Interpolators::kRegisters) {
            // With equal offsets, registers 2, 2, 5 get places 0, 0, 1.
            while (place < out->uiTableCount && (out->aucTable[place] != r || out->aucTableOffset[place] != offset))
                ++place;
            if (place == out->uiTableCount) {
                if (out->uiTableCount == Interpolators::kInputTable) return MFALSE;
                out->aucTable[out->uiTableCount] = static_cast<MUINT8>(r);
                out->aucTableOffset[out->uiTableCount++] = static_cast<MUINT8>(offset);
            }
            out->ullSeen |= 1ull << r;
        }
        if ((w0 & 1) == 0 && (texture || colour)) {
            // The low five bits count the marked inputs and the bits from 5 up name their
            // descriptors, so this must run before uiCount grows. Marking descriptors 0 and 2
            // gives 0xA2.
            out->uiPackedInput |= 1u << (5 + out->uiCount);
            out->uiPackedInput = (out->uiPackedInput & ~31u) | ((out->uiPackedInput + 1) & 31);
        }
        const MUINT32 rr = place;
        // Each field is masked before it is shifted, so none spills into its neighbour. Kind 5 at
        // place 1, with all other bits clear, gives 0x00510000.
        out->auiDescriptor[out->uiCount++] = ((w0 >> 1) & 0x1FF) | ((w0 >> 10) & 7) << 9 | ((w0 >> 18) & 15) << 12 |
                                             (rr & 15) << 16 | (k & 15) << 20 | ((w0 >> 23) & 63) << 24 |
                                             ((w0 >> 22) & 1) << 30 | MUINT32(flat || (w0 & 1)) << 31;
    }
    return MTRUE;
}

ProgramChoice ChooseSetupPrograms(MUINT32 m, MUINT32 p, MUINT32 front, MUINT32 back, MUINT32 cull, bool option2) {
    // Identity rows set both x and e, so pick then returns its first program even without clip or
    // a second position.
    const bool x = (m & (kModeClip | kModeIdentityRows)) != 0;
    const bool e = (m & (kModeSecondPosition | kModeIdentityRows)) != 0;
    const bool clip = (m & kModeClip) != 0, second = (m & kModeSecondPosition) != 0;
    const bool face = (m & kModeFace) != 0;
    ProgramChoice c{0, 38, 55};
    auto pick = [](bool bx, bool be, MUINT32 a, MUINT32 b, MUINT32 none) { return bx ? (be ? a : b) : none; };
    // The first matching branch decides, so a separate back fill overrides the primitive class and
    // the front fill.
    if (m & kModeSeparateBack) {
        c.uiFallback = 56;
        c.uiFirst = !clip ? 49 : !second ? 50 : (front == kFillPoint || back == kFillPoint) ? 52 : 51;
    } else if (ClassOf(p) == PrimClass::kLine) {
        c.uiFirst = pick(x, e, 44, 43, 41);
    } else if (ClassOf(p) == PrimClass::kPoint) {
        c.uiFirst = 46;
    } else if ((m & kModeFrontNotSolid) == 0) {
        c.uiFirst = pick(x, e, 5, 4, 0);
    } else if ((m & kModeBias) == 0) {
        if (front == kFillLine) {
            c.uiFirst = face ? pick(x, e, 19, 18, 14) : pick(x, e, 12, 11, 9);
        } else {
            c.uiFirst = face ? (clip ? (second ? 32 : 31) : 30) : (clip ? 29 : 28);
        }
        c.uiFallback = face ? 56 : 55;
    } else {
        c.uiFirst = front == kFillLine ? pick(x, e, 26, 25, 23) : (clip ? (second ? 35 : 34) : 33);
        c.uiFallback = 56;
    }
    bool shifted = false;
    if (m & kModeBias) {
        c.uiSecond = 36;
    } else if (cull == 1 && !option2) {
        if (m & kModeOption5) {
            c.uiSecond = 39;
            ++c.uiFirst;
            shifted = true;
        } else {
            c.uiSecond = 40;
        }
    }
    // Option 5 moves both programs on by one, for example 0 and 38 to 1 and 39. The cull branch
    // has already picked 39 and moved the first, hence the flag.
    if ((m & kModeOption5) && !shifted) {
        ++c.uiFirst;
        ++c.uiSecond;
    }
    return c;
}

PointSize FixPointSize(float fSize, float fMin, float fMax) {
    PointSize r{};
    r.fLo = fMin > 0.0f ? fMin : 0.0f;
    r.fHi = fMax < 8192.0f ? fMax : 8192.0f;
    float size = fSize < r.fHi ? fSize : r.fHi;
    // The minimum wins over a smaller maximum: size 5 with limits 10 and 8 becomes 10.
    if (!(size >= r.fLo)) size = r.fLo;
    // A minimum above the largest size must not overflow the conversion.
    if (!(size <= 8192.0f)) size = 8192.0f;
    // Four fraction bits: 1.5 becomes 24.
    r.uiFixed = static_cast<MUINT32>(lrintf(size * 16.0f));
    // Compares the half bit with the unit bit, so the sign is negative when the size rounds to an
    // odd whole number: 1.0 (16) gives -1, 1.5 (24) and 2.0 (32) give 1.
    r.fSign = ((r.uiFixed >> 3) & 1) != ((r.uiFixed >> 4) & 1) ? -1.0f : 1.0f;
    return r;
}

float ClampLineWidth(float w) {
    // The negated test also sends NaN to the upper limit.
    if (!(w <= 8192.0f)) return 8192.0f;
    return w > 0.0f ? w : 0.0f;
}

MUINT32 FillModeCode(MUINT32 uiMode, float fWidth, bool bLastPixel) {
    switch (uiMode) {
    case kFillLine: return fWidth >= kWideLine ? (bLastPixel ? 4 : 3) : (bLastPixel ? 2 : 1);
    case kFillSolid: return 0;
    case kFillPoint: return 5;
    default: return 0xFFFFFFFFu;
    }
}

MUINT32 GuardBandExponent(MUINT32 n) {
    // Zero must not reach __builtin_clz, whose result is undefined for it.
    if (n < 2) return 7;
    const MUINT32 l = 31 - static_cast<MUINT32>(__builtin_clz(n));  // floor(log2 n)
    return (l - 1) & 7;
}

MBOOL LayOutSetupCode(const ProgramChoice& c, const ProgramFragmentLibrary& lib, CodeLayout* out) {
    constexpr MUINT32 kLimit = 3071;
    MUINT32 first = c.uiFirst;
    // The second pass swaps only the first program for the fallback. An index outside the library
    // fails at once, without that retry.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The running total crosses the limit at some fragment of either program.
        MUINT32 total = 0, offsets[2] = {};
        bool over = false;
        const MUINT32 programs[2] = {first, c.uiSecond};
        for (MUINT32 j = 0; j < 2 && !over; ++j) {
            // Offsets count 8-byte units: after 48 bytes of first program the second starts at 6.
            offsets[j] = total >> 3;
            if (programs[j] >= ProgramFragmentLibrary::kPrograms) return MFALSE;
            for (const FragmentRef& f : lib.m_avFragments[programs[j]]) {
                total += f.uiBytes;
                if ((over = total > kLimit)) break;
            }
        }
        // The limit applies to the unrounded total, and the size is then rounded up to 32 bytes,
        // so 100 becomes 128. The output is written only on success.
        if (!over) {
            *out = CodeLayout{first, offsets[0], offsets[1], (total + 31) & ~31u};
            return MTRUE;
        }
        first = c.uiFallback;
    }
    return MFALSE;
}

}  // namespace setup
