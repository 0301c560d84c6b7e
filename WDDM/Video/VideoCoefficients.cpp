/*
 * Computes colour conversion, scaler filter and scaling step values, storing results through
 * arguments the caller supplies. ColorMatrix merges picture controls with a YUV or RGB conversion
 * and packs matrix, offsets and range limits into a register block. ScalerFilter fills tap tables
 * through Choose, from stored data or a normalised Gaussian, and WritePairs then turns them into
 * register and value pairs. VideoScaling works separately, deriving a fixed-point source step and
 * a chunk width.
 */
#include "WDDM/Video/VideoCoefficients.h"

#include <cmath>

#include "core/runtime/FixedPoint.h"

namespace ColorMatrix {

const float kYuvToRgb601[9] = {1.164f, 0.0f, 1.596f, 1.164f, -0.392f, -0.813f, 1.164f, 2.017f, 0.0f};
// The chroma rows sum to 0, so a grey input gives no chroma. The luma row sums to 0.859, the
// limited-range span 219/255.
const float kRgbToYuv601[9] = {0.257f, 0.504f, 0.098f, -0.148f, -0.291f, 0.439f, 0.439f, -0.368f, -0.071f};
const float kYuvToRgb709[9] = {1.164f, 0.0f, 1.793f, 1.164f, -0.213f, -0.533f, 1.164f, 2.112f, 0.0f};
const float kRgbToYuv709[9] = {0.183f, 0.614f, 0.062f, -0.101f, -0.339f, 0.439f, 0.439f, -0.399f, -0.040f};

namespace {

// Nine floats row by row (rows are output components).
Mat3f Rows(const float* v) {
    Mat3f m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m.At(r, c) = v[3 * r + c];
    return m;
}

// Removes the YUV zero points at ten-bit scale: 64 is 16 times 4 and 512 is 128 times 4.
const Vec3f kVideoBias(-64.0f, -512.0f, -512.0f);

Vec3f Add(const Vec3f& a, const Vec3f& b) { return Vec3f(a.x + b.x, a.y + b.y, a.z + b.z); }
Vec3f Sub(const Vec3f& a, const Vec3f& b) { return Vec3f(a.x - b.x, a.y - b.y, a.z - b.z); }

}  // namespace

// Builds an adjustment for YUV whose zero points are already removed. Contrast scales all three
// components, saturation only the chroma pair, and hue, in radians, rotates that pair. Brightness
// is a luma offset, multiplied by 4 for the ten-bit scale.
void BuildProcAmp(const Controls& c, Mat3f* P, Vec3f* o) {
    const float g = c.fContrast * c.fSaturation;
    const double s = std::sin(static_cast<double>(c.fHue)), k = std::cos(static_cast<double>(c.fHue));
    const float gc = static_cast<float>(g * k), gs = static_cast<float>(g * s);
    // 0 - gs keeps a zero sine positive (a negative zero would pack as -0).
    const float v[9] = {c.fContrast, 0, 0, 0, gc, gs, 0, 0.0f - gs, gc};
    *P = Rows(v);
    *o = Vec3f(4.0f * c.fBrightness, 0.0f, 0.0f);
}

void Pack(ColorMatrixRegisters* b, const Mat3f& K, const Vec3f& off) {
    for (int i = 0; i < 9; ++i) {
        const MUINT32 v = FloatToFixed(K.At(i / 3, i % 3), 3, 9, MFALSE) & 0x1FFF;
        // Only the low 13 bits are replaced. The upper bits survive, so the block must hold
        // meaningful contents before packing.
        b->ausCoefficient[i] = static_cast<MUINT16>((b->ausCoefficient[i] & ~0x1FFFu) | v);
    }
    const float o[3] = {off.x, off.y, off.z};
    for (int i = 0; i < 3; ++i)
        b->auiOffset[i] = (b->auiOffset[i] & ~0x3FFFFFu) | (FloatToFixed(o[i], 13, 9, MTRUE) & 0x3FFFFFu);
}

void PackIdentity(ColorMatrixRegisters* b) {
    Mat3f I;
    I.SetIdentity();
    Pack(b, I, Vec3f(0.0f, 0.0f, 0.0f));
}

void SetRange(ColorMatrixRegisters* b, const MUINT32 lo[3], const MUINT32 hi[3]) {
    auto word = [](MUINT32 w, const MUINT32 t[3]) {
        // The fields are bits 0 to 9, 12 to 19 and 22 to 29. Limits 16, 128, 240 give 0x40,
        // 0x80000 and 0x3C000000, together 0x3C080040. Only the first limit is widened to ten
        // bits.
        const MUINT32 mask = 0x3FF | 0xFFu << 12 | 0xFFu << 22;
        return (w & ~mask) | ((t[0] * 4) & 0x3FF) | (t[1] & 0xFF) << 12 | (t[2] & 0xFF) << 22;
    };
    b->uiRangeLow = word(b->uiRangeLow, lo);
    b->uiRangeHigh = word(b->uiRangeHigh, hi);
}

void SetYuvToYuv(ColorMatrixRegisters* b, const Controls& c) {
    Mat3f P;
    Vec3f o;
    BuildProcAmp(c, &P, &o);
    // Expands P * (in + bias) - bias + o into one matrix and one offset. With contrast 1.1 the
    // luma offset is -70.4 + 64 = -6.4, so black at 64 stays at 64.
    Pack(b, P, Add(Sub(P * kVideoBias, kVideoBias), o));
}

void SetYuvToRgb(ColorMatrixRegisters* b, const Controls& c, const float* table) {
    Mat3f P;
    Vec3f o;
    BuildProcAmp(c, &P, &o);
    const Mat3f R = Rows(table), K = R * P;
    // Brightness is added in YUV space, before the conversion, so its offset has to pass through R
    // as well.
    Pack(b, K, Add(K * kVideoBias, R * o));
}

void SetRgbToYuv(ColorMatrixRegisters* b, const Controls& c, const float* table) {
    Mat3f P;
    Vec3f o;
    BuildProcAmp(c, &P, &o);
    // The controls act before the zero points are added back, so contrast does not move black or
    // neutral chroma.
    Pack(b, P * Rows(table), Add(Vec3f(64.0f, 512.0f, 512.0f), o));
}

void SetRgbToRgb(ColorMatrixRegisters* b, const Controls& c, const float* toYuv, const float* toRgb) {
    Mat3f P;
    Vec3f o;
    BuildProcAmp(c, &P, &o);
    const Mat3f R = Rows(toRgb);
    // The intermediate YUV never receives its zero points, so none have to be removed and
    // brightness gives the only offset.
    Pack(b, R * P * Rows(toYuv), R * o);
}

MBOOL SetConversion(ColorMatrixRegisters* b, MUINT32 kind, MUINT32 destClass, const Controls& c, const MUINT32 lo[3],
                    const MUINT32 hi[3]) {
    // destClass matters for kind 0 only. An unknown kind leaves the matrix and offsets as they
    // were, yet the range is still written and the call succeeds.
    switch (kind) {
    case 0:
        if (destClass == 8)
            SetYuvToYuv(b, c);
        else
            SetRgbToRgb(b, c, kRgbToYuv601, kYuvToRgb601);
        break;
    case 1: SetYuvToRgb(b, c, kYuvToRgb601); break;
    case 2: SetRgbToYuv(b, c, kRgbToYuv601); break;
    case 3: SetYuvToRgb(b, c, kYuvToRgb709); break;
    case 4: SetRgbToYuv(b, c, kRgbToYuv709); break;
    default: break;
    }
    SetRange(b, lo, hi);
    return MTRUE;
}

}  // namespace ColorMatrix

namespace ScalerFilter {

// Tap words: 12 fraction bits, sign in bit 12; the centre tap of phase 0
// holds 1.0 with one integer bit, and its tap 1 is a negative zero.
const MUINT32 kTable20[kTableWords] = {
    0x0000, 0x1000, 0x1000, 0x0000, 0x0000, 0x0000, 0x0000, 0x1025, 0x0FF7, 0x002E, 0x0000, 0x0000, 0x0000,
    0x1043, 0x0FDE, 0x0066, 0x1001, 0x0000, 0x0000, 0x105A, 0x0FB3, 0x00A8, 0x1001, 0x0000, 0x0000, 0x106B,
    0x0F78, 0x00F6, 0x1003, 0x0000, 0x0000, 0x1077, 0x0F2C, 0x0150, 0x1005, 0x0000, 0x0000, 0x107E, 0x0ECF,
    0x01B6, 0x1007, 0x0000, 0x0000, 0x1081, 0x0E61, 0x022A, 0x100A, 0x0000, 0x0000, 0x1081, 0x0DE3, 0x02AB,
    0x100D, 0x0000, 0x0000, 0x107E, 0x0D56, 0x0339, 0x1011, 0x0000, 0x0000, 0x1079, 0x0CBB, 0x03D4, 0x1016,
    0x0000, 0x0000, 0x1072, 0x0C12, 0x047C, 0x101C, 0x0000, 0x0000, 0x106A, 0x0B5E, 0x052E, 0x1022, 0x0000,
    0x0000, 0x1061, 0x0AA0, 0x05EA, 0x1029, 0x0000, 0x0000, 0x1057, 0x09DB, 0x06AE, 0x1032, 0x0000, 0x0000,
    0x104D, 0x0910, 0x0778, 0x103B, 0x0000, 0x0000, 0x1044, 0x0844, 0x0844, 0x1044, 0x0000,
};
const MUINT32 kTable16[kTableWords] = {
    0x0000, 0x1000, 0x1000, 0x0000, 0x0000, 0x0000, 0x0007, 0x1049, 0x0FF7, 0x0053, 0x1008, 0x0000, 0x000D,
    0x1089, 0x0FDE, 0x00B0, 0x1012, 0x0000, 0x0012, 0x10BF, 0x0FB4, 0x0117, 0x101E, 0x0000, 0x0016, 0x10ED,
    0x0F7A, 0x0187, 0x102B, 0x0001, 0x0018, 0x1112, 0x0F30, 0x0202, 0x103A, 0x0002, 0x001A, 0x112F, 0x0ED7,
    0x0285, 0x104A, 0x0003, 0x001B, 0x1145, 0x0E70, 0x0312, 0x105C, 0x0004, 0x001C, 0x1153, 0x0DFB, 0x03A6,
    0x106E, 0x0004, 0x001C, 0x115C, 0x0D7A, 0x0442, 0x1082, 0x0006, 0x001B, 0x115E, 0x0CEF, 0x04E5, 0x1097,
    0x0006, 0x001A, 0x115C, 0x0C59, 0x058D, 0x10AD, 0x0009, 0x0018, 0x1155, 0x0BBB, 0x063A, 0x10C3, 0x000B,
    0x0017, 0x114A, 0x0B15, 0x06EB, 0x10D9, 0x000C, 0x0015, 0x113C, 0x0A6A, 0x079F, 0x10EF, 0x000D, 0x0014,
    0x112C, 0x09BA, 0x0853, 0x1105, 0x0010, 0x0012, 0x1119, 0x0907, 0x0907, 0x1119, 0x0012,
};

// A normal density centred phase/32 of a sample to the right of x = 0. The leading factor is the
// same for each tap and cancels when Generate divides by the sum.
double Gaussian(double sigma, double x, MUINT32 phase) {
    const double d = x - phase / 32.0;
    return 1.0 / (2.5066283095076436 * sigma) * std::exp(-(d * d) / (2 * sigma * sigma));
}

// Bit k of the mask selects table k; tables whose bit is clear keep their contents.
void CopyTable(Tables& t, const MUINT32* src, MUINT32 mask) {
    for (MUINT32 k = 0; k < kTables; ++k)
        if (mask & (1u << k))
            for (MUINT32 i = 0; i < kTableWords; ++i) t[k][i] = src[i];
}

MBOOL LoadFixed(Tables& t, float p, MUINT32 mask) {
    // The parameter names a stored table and is matched exactly; another value fails without
    // writing anything.
    if (p == 20.0f)
        CopyTable(t, kTable20, mask);
    else if (p == 16.0f)
        CopyTable(t, kTable16, mask);
    else
        return MFALSE;
    return MTRUE;
}

MBOOL Generate(Tables& t, float sigma, MUINT32 mask) {
    MUINT32 table[kTableWords];
    constexpr double kUnit = 1.0 / 4096;
    for (MUINT32 p = 0; p < kPhases; ++p) {
        float g[kTaps], s = 0;
        for (MUINT32 i = 0; i < kTaps; ++i) {
            // Tap 2 sits on the sample at x = 0, so at phase 0 it carries the largest weight.
            g[i] = static_cast<float>(Gaussian(sigma, static_cast<double>(i) - 2, p));
            s += g[i];
        }
        // Taps in units of 2^-12, truncated after adding half a unit. The
        // centre tap keeps an integer bit at phase 0 only, tap 3 never has
        // one: a tap without it saturates at 4095 units (dropping the integer
        // part would turn a near-1.0 tap into 0 and the phase black).
        MINT32 u[kTaps], top[kTaps];
        for (MUINT32 i = 0; i < kTaps; ++i) {
            const double w = static_cast<double>(g[i] / s) + 1.0 / 8192;
            const bool integerBit = (i != 2 && i != 3) || p == 0;
            top[i] = integerBit ? 0x1FFF : 0xFFF;
            // A weight of 0.3 is 1228.8 units; the added half makes 1229.3, which truncates to
            // 1229.
            const MINT32 v = static_cast<MINT32>(std::floor(w * 4096));
            u[i] = v < top[i] ? v : top[i];
        }
        // Bring the sum to exactly 1.0 through the smallest tap that is not
        // zero and can still move.
        for (;;) {
            double sum = 0;
            for (MINT32 v : u) sum += v * kUnit;
            // The exact comparison is valid because the terms are small multiples of 2^-12, which
            // a double adds without rounding.
            if (sum == 1.0) break;
            const MINT32 step = sum > 1.0 ? -1 : 1;
            // The value kTaps means that no tap has been picked. Ties go to the lower index. Taps
            // of 10, 3988 and 100 units sum to 4098, so the first drops to 9 and then to 8.
            MUINT32 k = kTaps;
            for (MUINT32 i = 0; i < kTaps; ++i)
                if (u[i] != 0 && u[i] + step <= top[i] && (k == kTaps || u[i] < u[k])) k = i;
            // Ends the loop when nothing can move, for example a lone tap saturated at 4095 with
            // the rest zero; that phase then stays one unit short.
            if (k == kTaps) break;
            u[k] += step;
        }
        for (MUINT32 i = 0; i < kTaps; ++i) table[kTaps * p + i] = static_cast<MUINT32>(u[i]) & 0x1FFF;
    }
    CopyTable(t, table, mask);
    return MTRUE;
}

MBOOL Choose(Tables& t, MUINT32 option, const Choice c[3], MUINT32 sw, MUINT32 dw, MUINT32 sh, MUINT32 dh) {
    // The option bits override the per-table choices, the lowest set bit winning, and mask 7 fills
    // tables 0 to 2 alike.
    if (option & 1) return LoadFixed(t, 20.0f, 7);
    if (option & 2) return LoadFixed(t, 16.0f, 7);
    if (option & 4) return Generate(t, 1.25f, 7);
    for (MUINT32 k = 0; k < kTables; ++k) {
        // The first two tables follow the width ratio, the remaining one the height ratio. A ratio
        // above 1 means shrinking.
        const float r =
            k < 2 ? static_cast<float>(sw) / static_cast<float>(dw) : static_cast<float>(sh) / static_cast<float>(dh);
        MBOOL ok;
        switch (c[k].uiMode) {
        case 0: ok = LoadFixed(t, c[k].fParameter, 1u << k); break;
        case 1: ok = Generate(t, c[k].fParameter, 1u << k); break;
        case 2: {
            if (r <= 1.0f) {
                ok = LoadFixed(t, 20.0f, 1u << k);
            } else {
                // The blur widens with the reduction: a ratio of 3 gives sigma 1.2, and the cap of
                // 4 is reached at a ratio of 31.
                const float sigma = 1.0f + (r - 1.0f) / 10.0f;
                ok = Generate(t, sigma < 4.0f ? sigma : 4.0f, 1u << k);
            }
            break;
        }
        default: ok = MFALSE; break;
        }
        // Tables handled before the failing one have already been overwritten.
        if (!ok) return MFALSE;
    }
    return MTRUE;
}

// The caller's array needs kTables * (kTableWords + 1) rows, which is also the count returned. The
// index is written once per table, so the pairs must stay in this order.
MUINT32 WritePairs(const Tables& t, MUINT32 (*out)[2]) {
    MUINT32 n = 0;
    for (MUINT32 k = 0; k < kTables; ++k) {
        out[n][0] = kIndexRegister, out[n][1] = 256 * k, ++n;
        for (MUINT32 i = 0; i < kTableWords; ++i, ++n) {
            out[n][0] = kDataRegister;
            // The 13-bit tap moves to bits 4 to 16 and bit 31 is set: 0x1025 becomes 0x80010250.
            out[n][1] = (t[k][i] & 0x1FFF) << 4 | 0x80000000u;
        }
    }
    return n;
}

}  // namespace ScalerFilter

namespace VideoScaling {

MBOOL ComputeStep(MUINT32 n, MUINT32 m, MUINT32* puiStep, MUINT32* puiCorrection) {
    if (m == 0) return MFALSE;
    // From two outputs on, the first and last outputs are matched to the first and last source
    // samples, so intervals are counted instead of samples.
    const MUINT64 k = m >= 2 ? 1 : 0;
    // Keeps the unsigned subtraction below from wrapping when n is 0.
    if (n < k) return MFALSE;
    // The step has 16 fraction bits and is rounded down: n = 720 and m = 1280 give 719 * 65536 /
    // 1279 = 36841.
    const MUINT64 step = ((MUINT64(n) - k) << 16) / (MUINT64(m) - k);
    if (step < 1 || step > 0x1FFFFF) return MFALSE;
    MUINT32 correction = 0;
    // Tests whether the rounded-down steps still reach the last source sample. In the 720 to 1280
    // case they end 745 units of 2^-16 short.
    if (((MUINT64(m) - 1) * step >> 16) < MUINT64(n) - k) {
        const MINT64 e =
            static_cast<MINT64>(((MUINT64(n) - k) << 27) / (MUINT64(m) - k)) + 1 - static_cast<MINT64>(step << 11);
        // The step's lost fraction e, in units of 2^-27, is multiplied by m to estimate the whole
        // shortfall. Here e is 1193, giving 745 + 2 = 747.
        if (e > 0) correction = static_cast<MUINT32>((static_cast<MUINT64>(e) * m >> 11) + 2);
    }
    *puiStep = static_cast<MUINT32>(step);
    *puiCorrection = correction;
    return MTRUE;
}

MBOOL ChooseChunkWidth(MUINT32 w, MUINT32 uiLines, bool bYCbCr, MUINT32* puiChunk) {
    const MUINT32 m = uiLines > 16 ? uiLines : 16;
    // Guarantees a starting width above 32; on this return *puiChunk is not written.
    if (2 * m >= 336 - 32) return MFALSE;
    // A surface wider than one chunk must leave a last piece of at least m, so exact multiples are
    // rejected too, and YCbCr also needs an even width. With w = 620 and m = 16, 304 leaves 12,
    // 303 leaves 14 and 302 leaves 16, so 302 is chosen.
    MUINT32 c = 336 - 2 * m;
    // The search stops at the smallest valid chunk (no chunk of 0).
    if (c < w)
        while (c >= 32 && (w % c < m || (bYCbCr && (c & 1) != 0))) --c;
    *puiChunk = c;
    // An exhausted search ends at 31, which has been stored in *puiChunk although the call fails.
    return c >= 32 ? MTRUE : MFALSE;
}

}  // namespace VideoScaling
