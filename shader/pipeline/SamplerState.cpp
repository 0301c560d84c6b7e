#include "shader/pipeline/SamplerState.h"

#include <math.h>
#include <string.h>

using namespace SamplerTables;

// ---------------------------------------------------------------------------
// Filters

FilterChoice SelectFilterCodes(const FilterInput& in) {
    FilterChoice c{};
    const MUINT32 limit = in.bFilterExtension ? 8 : 7;
    auto lim = [](MUINT32 v, MUINT32 l) { return v < l ? v : l; };
    if (in.uiFlags2 & 8) {
        c.auiField[0] = c.auiField[1] = c.auiField[2] = 1;
        c.auiCode[0] = kMagnification[1];
        c.auiCode[1] = kMinification[1];
        c.auiCode[2] = kMip[1];
    } else {
        MUINT32 f[3] = {in.uiMagnification & 15, (in.uiMinification & 7) * 2 + (in.uiMinificationLow & 1),
                        in.uiMip & 3};
        if (!in.bSamplerMode) {
            for (MUINT32 i = 0; i < 3; ++i)
                if (in.aucOverride[i] != 255) f[i] = in.aucOverride[i];
            if ((in.uiFlags2 & 16) && in.bLevelFieldMatches) f[1] = f[0];
        }
        c.auiField[0] = lim(f[0], limit);
        c.auiField[1] = lim(f[1], limit);
        c.auiField[2] = lim(f[2], 2);
        const MUINT8* tables[3] = {kMagnification, kMinification, kMip};
        for (MUINT32 i = 0; i < 3; ++i)
            c.auiCode[i] = in.bSamplerMode && in.aucOverride[i] != 255 ? in.aucOverride[i] : tables[i][c.auiField[i]];
    }
    // Anisotropic filtering only with an anisotropy of 2 or more (or the
    // sampler mode), and never for flag e.
    if (!((in.uiMaxAnisotropy >= 2 || in.bSamplerMode) && !in.bFlagE))
        for (MUINT32 i = 0; i < 2; ++i)
            if (c.auiCode[i] == 3) c.auiCode[i] = 2;
    if (in.bThreeDimensional)
        for (MUINT32 i = 0; i < 2; ++i)
            if (c.auiCode[i] == 5 || c.auiCode[i] == 6) c.auiCode[i] = 4;
    c.bNeedsKernel = c.auiCode[0] == 4 || c.auiCode[1] == 4;
    return c;
}

// ---------------------------------------------------------------------------
// Level of detail

namespace {
// x 32 to an integer, clamped; NaN gives 0 (or the low end when 0 is out of range).
MINT32 Scaled(float v, MINT32 lo, MINT32 hi) {
    const float s = v * 32.0f;
    if (s != s) return lo > 0 ? lo : 0;
    if (!(s > static_cast<float>(lo))) return lo;
    if (s >= static_cast<float>(hi)) return hi;
    return static_cast<MINT32>(s);
}
}  // namespace

LodFields ComputeLod(const LodInput& in) {
    if (in.uiFlags2 & 0xC) return LodFields{0, 511, 0, 0};
    const float base = static_cast<float>(in.iBase);
    float lo = base + in.fFirstOffset;
    if (!(lo > base)) lo = base;  // max(base, base + first offset)
    float hi = base + in.fSecondOffset;
    if (static_cast<float>(in.iLimit) < hi) hi = static_cast<float>(in.iLimit);
    if (in.bFixedFunction) {
        lo -= base;
        hi -= base;
    }
    // The maximum level of detail also keeps a minified sample from levels
    // the storage does not have. The level count is the storage's, whose
    // first level is the one the unit addresses: under the fixed function
    // that is the base level, so the bound applies to the reduced maximum.
    // A storage of one level is not bounded: the unit reads its one level
    // whatever the level of detail, and a maximum of 0 would make every
    // sample magnified, where the level of detail chooses between
    // magnification and minification filters that differ.
    if (in.uiLevelCount > 1 && static_cast<float>(in.uiLevelCount - 1) < hi)
        hi = static_cast<float>(in.uiLevelCount - 1);
    float bias = in.fBias;
    if ((in.uiFlags2 & 16) && in.bLevelFieldMatches) bias -= static_cast<float>(in.uiLevelCount) - 1.0f;
    LodFields f;
    f.uiMinimum = static_cast<MUINT32>(Scaled(lo, 0, 511));
    f.uiMaximum = static_cast<MUINT32>(Scaled(hi, 0, 511));
    f.iBias = Scaled(bias, -512, 511);
    f.bEnable = f.iBias != 0 || f.uiMinimum != 0 || f.uiMaximum != 511;
    return f;
}

// ---------------------------------------------------------------------------
// Border colours

MUINT16 FloatToHalfTruncated(MUINT32 f) {
    const MUINT32 sign = (f >> 16) & 0x8000, a = f & 0x7FFFFFFF;
    if (a >= 0x7F800000) return static_cast<MUINT16>(sign | 0x7C00 | (a > 0x7F800000 ? (a >> 13) & 0x3FF : 0));
    if (a > 0x477FE000) return static_cast<MUINT16>(sign | 0x7BFF);
    if (a > 0x387FFFFF) return static_cast<MUINT16>(sign | ((a - 0x38000000) >> 13));
    const MUINT32 shift = 113 - (a >> 23);
    if (shift >= 24) return static_cast<MUINT16>(sign);
    return static_cast<MUINT16>(sign | ((((a & 0x7FFFFF) | 0x800000) >> shift) >> 13));
}

namespace {

// How one channel is made from its byte b (a real value in the float path).
enum RuleKind : MUINT8 { kZero, kF, kH, kFloat, kHalf, kU16, kS16, kA74 };
struct Rule {
    RuleKind eKind;
    MUINT16 usDivisor;  // m of F(m) and H(m)
};
constexpr Rule Z{kZero, 0}, FL{kFloat, 0}, HF{kHalf, 0}, U16{kU16, 0}, S16{kS16, 0}, A74{kA74, 0};
constexpr Rule F(MUINT16 m) { return Rule{kF, m}; }
constexpr Rule H(MUINT16 m) { return Rule{kH, m}; }

enum : MUINT8 { kSwap = 1, kExtended = 2, kHighHalf = 4, kFloatPath = 8, kYuv = 16 };

struct FormatRow {
    MUINT8 aucFormats[3];  // 0 ends the list
    Rule red, green, blue, alpha;
    MUINT8 ucFlags;
};

// Register format -> channel rules. kFloatPath: the float colour is
// converted by the same rules; other formats take it through bytes.
constexpr FormatRow kRows[] = {
    {{16, 21, 23}, F(1408), F(1392), F(1408), F(1880), 0},
    {{48, 127}, F(1028), F(1028), F(1028), F(1028), 0},
    {{49}, F(1092), F(1092), F(1092), F(1092), 0},
    {{51, 100}, F(1028), F(1028), F(1028), F(1028), 0},
    {{52}, FL, FL, FL, FL, kHighHalf | kFloatPath},
    {{56}, U16, U16, U16, U16, kFloatPath},
    {{57}, S16, S16, S16, S16, kFloatPath},
    {{59, 117}, FL, FL, FL, FL, kHighHalf | kExtended | kFloatPath},
    {{60}, HF, HF, HF, HF, kFloatPath},
    {{63, 80, 120}, U16, U16, U16, U16, kExtended | kFloatPath},
    {{121}, S16, S16, S16, S16, kExtended | kFloatPath},
    {{70}, F(1092), F(1092), F(1092), F(1092), kSwap},
    {{74}, F(1058), F(1058), F(1058), A74, kSwap},
    {{78}, F(1058), F(1040), F(1058), F(1025), kSwap},
    {{81}, F(1028), F(1028), F(1028), F(1028), 0},
    {{84, 116}, HF, HF, HF, HF, kExtended | kFloatPath},
    {{85}, H(1092), H(1092), F(1040), F(1025), kFloatPath},
    {{88}, F(1028), F(1028), F(1028), F(1028), kYuv},
    {{89}, H(1032), H(1032), F(1025), F(1025), kFloatPath},
    {{92, 93}, U16, U16, U16, U16, kExtended | kFloatPath},
    {{101}, H(1032), H(1032), H(1032), H(1032), kFloatPath},
    {{102}, F(1028), F(1028), F(1028), F(1028), kSwap},
    {{104}, F(1025), F(1025), F(1025), F(1376), kFloatPath},
    {{106}, F(1025), F(1025), F(1025), F(1376), kSwap | kFloatPath},
    {{109}, H(1026), H(1026), H(1026), F(1376), kFloatPath},
    {{113, 123}, H(1032), H(1032), F(1028), F(1028), kFloatPath},  // 123 through the float path only
    {{124, 125}, FL, FL, FL, FL, kExtended | kFloatPath},
};

const FormatRow* FindRow(MUINT32 fmt, bool bFloatPath) {
    for (const FormatRow& r : kRows)
        for (MUINT8 f : r.aucFormats)
            if (f != 0 && f == fmt) return (fmt == 123 && !bFloatPath) ? nullptr : &r;
    return nullptr;
}

static_assert(sizeof kRows / sizeof kRows[0] == 27);

MUINT32 FloatBits(float f) {
    MUINT32 u;
    memcpy(&u, &f, 4);
    return u;
}

// One channel: b the byte (real in the float path), x the channel's float.
MUINT32 Apply(Rule r, double b, float x) {
    switch (r.eKind) {
    case kF: return static_cast<MUINT32>(static_cast<MINT64>(b * 1048576.0 / (255.0 * r.usDivisor)) * 64);
    case kH: return static_cast<MUINT32>(static_cast<MINT64>(b * 524288.0 / (255.0 * r.usDivisor)) * 64);
    case kFloat: return FloatBits(x);
    case kHalf: return FloatToHalfTruncated(FloatBits(x));
    case kU16: return static_cast<MUINT32>(static_cast<MINT64>(b * 65535.0 / 255.0));
    case kS16: return static_cast<MUINT32>(static_cast<MINT32>(b * 32767.0 / 255.0));
    case kA74: return static_cast<MUINT32>(static_cast<MINT64>(b * 1024.0 / 510.0) * 64);
    case kZero: break;
    }
    return 0;
}

// The channels as the rules read them: red, green, blue, alpha, each with
// its byte value and its float.
struct Channels {
    double b[4];
    float x[4];
};

BorderColour Convert(const BorderContext& ctx, const FormatRow* row, MUINT32 fmt, Channels c) {
    BorderColour out{};
    if (row == nullptr) return out;
    enum { R, G, B, A };
    if (row->ucFlags & kSwap) {
        double tb = c.b[R];
        c.b[R] = c.b[B];
        c.b[B] = tb;
        float tx = c.x[R];
        c.x[R] = c.x[B];
        c.x[B] = tx;
    }
    Rule rules[4] = {row->red, row->green, row->blue, row->alpha};
    bool greenSet = false;
    out.bExtended = (row->ucFlags & kExtended) != 0;
    out.bHighHalf = (row->ucFlags & kHighHalf) != 0;
    if (row->ucFlags & kYuv) {
        // Truncated to integers before the scaling.
        const double r = c.b[R], g = c.b[G], bl = c.b[B];
        const double y = floor(0.256862 * r + 0.504246 * g + 0.097999 * bl + 16);
        const double u = floor(-0.148234 * r - 0.290997 * g + 0.439231 * bl + 128);
        const double v = floor(0.439231 * r - 0.367758 * g - 0.071473 * bl + 128);
        c.b[R] = v;
        c.b[G] = u;
        c.b[B] = y;
    }
    if (ctx.bFixedFunction) {
        switch (fmt) {
        // The one-channel formats take green and blue from red; the alpha
        // stays the one the border colour was given, which the driver has
        // taken as the texture's base format (1 for luminance, the
        // intensity for intensity).
        case 48:
        case 127:
        case 63:
        case 80:
        case 49:
        case 81: c.b[G] = c.b[B] = c.b[R]; break;
        case 92:
        case 93:
            rules[R] = rules[B] = rules[A] = Z;
            c.b[G] = c.b[R];
            out.bExtended = 0;
            break;
        case 124:
        case 125: {
            rules[R] = rules[B] = rules[A] = Z;
            greenSet = true;
            if (ctx.bCompare) {
                const double scale = fmt == 125 ? 16777215.0 : 4294967295.0;
                out.auiChannel[3] = static_cast<MUINT32>(static_cast<MUINT64>(c.b[R] * scale / 255.0));
            } else {
                out.auiChannel[3] = FloatBits(c.x[R]);
                out.bHighHalf = 1;
            }
            break;
        }
        default: break;
        }
    }
    const MUINT32 red = Apply(rules[R], c.b[R], c.x[R]), green = Apply(rules[G], c.b[G], c.x[G]),
                  blue = Apply(rules[B], c.b[B], c.x[B]), alpha = Apply(rules[A], c.b[A], c.x[A]);
    out.auiChannel[0] = alpha;
    out.auiChannel[1] = blue;
    out.auiChannel[2] = red;
    if (!greenSet) out.auiChannel[3] = green;
    return out;
}

}  // namespace

BorderColour ConvertBorderColour(const BorderContext& ctx, const MUINT8* p, MUINT32 fmt) {
    // Memory order blue, green, red, alpha.
    Channels c;
    const MUINT8 bytes[4] = {p[2], p[1], p[0], p[3]};
    for (int i = 0; i < 4; ++i) {
        c.b[i] = bytes[i];
        c.x[i] = static_cast<float>(bytes[i]) / 255.0f;
    }
    return Convert(ctx, FindRow(fmt, false), fmt, c);
}

BorderColour ConvertBorderColourFloat(const BorderContext& ctx, const float* pf, MUINT32 fmt) {
    const float x[4] = {pf[2], pf[1], pf[0], pf[3]};  // red, green, blue, alpha
    const FormatRow* row = FindRow(fmt, true);
    if (row == nullptr || !(row->ucFlags & kFloatPath)) {
        // Through bytes: at or below 0 gives 0, at or above 1 gives 255.
        MUINT8 bytes[4];
        for (int i = 0; i < 4; ++i) {
            const float v = pf[i];
            bytes[i] = !(v > 0.0f) ? 0 : v >= 1.0f ? 255 : static_cast<MUINT8>(255.0f * v);
        }
        return ConvertBorderColour(ctx, bytes, fmt);
    }
    const bool signed16 = fmt == 57 || fmt == 121;
    Channels c;
    for (int i = 0; i < 4; ++i) {
        const float v = x[i];
        double b;
        if (v >= 1.0f)
            b = 255.0;
        else if (signed16)
            b = v <= -1.0f ? -255.0 : 255.0 * static_cast<double>(v);
        else
            b = v > 0.0f ? 255.0 * static_cast<double>(v) : 0.0;
        c.b[i] = b;
        c.x[i] = v;
    }
    return Convert(ctx, row, fmt, c);
}
