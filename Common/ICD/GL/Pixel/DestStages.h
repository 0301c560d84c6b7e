// Destination-format stages: the colour readers and writers of the 22 colour
// groups, generated from one table of texel layouts, and the depth and stencil
// stages of the depth groups, from tables of their fields. Texels are
// little-endian words read and written byte-wise, so any alignment is safe.
#pragma once

#include <emmintrin.h>

#include <cstring>
#include <iterator>

#include "Common/ICD/GL/Pixel/HalfFloat.h"
#include "Common/ICD/GL/Pixel/PixelConvert.h"
#include "Common/ICD/GL/Pixel/PixelPipelineBase.h"

// ---------------------------------------------------------------------------
// Span walking shared by every stage: source element i goes to destination i,
// or to count - 1 - i when reverse is set; a count below 1 converts nothing.
template <MUINT32 InSize, MUINT32 OutSize, class Fn>
inline void ConvertSpan(const void* pvSource, void* pvDest, MINT32 iCount, MUINT8 ucReverse, Fn fn) {
    const MUINT8* s = static_cast<const MUINT8*>(pvSource);
    MUINT8* d = static_cast<MUINT8*>(pvDest);
    if (!ucReverse) {
        for (MINT32 i = 0; i < iCount; ++i)
            fn(s + static_cast<MUINT64>(i) * InSize, d + static_cast<MUINT64>(i) * OutSize);
    } else {
        for (MINT32 i = 0; i < iCount; ++i)
            fn(s + static_cast<MUINT64>(i) * InSize, d + static_cast<MUINT64>(iCount - 1 - i) * OutSize);
    }
}

inline FloatQuad LoadQuad(const MUINT8* p) { return LoadUnaligned<FloatQuad>(p); }
inline void StoreQuad(MUINT8* p, const FloatQuad& q) { StoreUnaligned(p, q); }

// ClampUnitFloat on the four components at once, after q + 0.0 (which turns
// -0.0 into +0.0) when PositiveZero is set. maxps and minps answer their
// second operand where either is a NaN or both are zeros, so with v second a
// NaN passes unchanged and -0.0 stays -0.0, as ClampUnitFloat gives them.
template <bool PositiveZero = false>
inline __m128 ClampUnitLanes(__m128 v) {
    if constexpr (PositiveZero) v = _mm_add_ps(v, _mm_setzero_ps());
    return _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), v));
}
template <bool PositiveZero = false>
inline void ClampUnitQuad(FloatQuad& q) {
    _mm_storeu_ps(q.c, ClampUnitLanes<PositiveZero>(_mm_loadu_ps(q.c)));
}

// ---------------------------------------------------------------------------
// Colour groups, in the order of every block of builders.
enum class TexelKind : MUINT8 { Fixed, Float32, Half16 };

struct TexelField {
    MUINT8 comp;   // the quad component the writer stores (kQuadA .. kQuadR)
    MUINT8 shift;  // fixed: first bit in the texel word; float and half: element index
    MUINT8 width;  // fixed: bits; float and half: unused
};

// Where a reader takes each quad component from: a field, or a constant.
enum : MINT8 { kFillZero = -1, kFillOne = -2 };

struct ColorGroupLayout {
    MUINT32 code;  // first destination code of the group
    TexelKind kind;
    MUINT8 texelBytes;
    MUINT8 fieldCount;
    TexelField fields[4];
    MINT8 readFrom[4];  // per quad component A, B, G, R: field index or fill
};

constexpr MUINT32 kColorGroups = 22;
// clang-format off
inline constexpr ColorGroupLayout kColorGroupLayouts[kColorGroups] = {
    //  code  kind                texel fields  writer fields (comp, shift, width)                                       reader A, B, G, R
    {  28, TexelKind::Fixed,   1, 1, {{kQuadA, 0, 8}},                                                         {0, kFillZero, kFillZero, kFillZero}},
    {  50, TexelKind::Fixed,   1, 1, {{kQuadR, 0, 8}},                                                         {kFillOne, 0, 0, 0}},
    {  53, TexelKind::Fixed,   2, 1, {{kQuadR, 0, 16}},                                                        {kFillOne, 0, 0, 0}},
    {  51, TexelKind::Fixed,   2, 2, {{kQuadR, 0, 8}, {kQuadA, 8, 8}},                                         {1, 0, 0, 0}},
    {  90, TexelKind::Fixed,   2, 2, {{kQuadR, 0, 8}, {kQuadR, 8, 8}},                                         {1, 0, 0, 0}},
    {  26, TexelKind::Fixed,   2, 4, {{kQuadA, 12, 4}, {kQuadR, 8, 4}, {kQuadG, 4, 4}, {kQuadB, 0, 4}},        {0, 3, 2, 1}},
    {  24, TexelKind::Fixed,   2, 4, {{kQuadA, 15, 1}, {kQuadR, 10, 5}, {kQuadG, 5, 5}, {kQuadB, 0, 5}},       {0, 3, 2, 1}},
    {  23, TexelKind::Fixed,   2, 3, {{kQuadR, 11, 5}, {kQuadG, 5, 6}, {kQuadB, 0, 5}},                        {kFillOne, 2, 1, 0}},
    {  20, TexelKind::Fixed,   4, 4, {{kQuadB, 0, 8}, {kQuadG, 8, 8}, {kQuadR, 16, 8}, {kQuadA, 24, 8}},       {3, 0, 1, 2}},
    {  31, TexelKind::Fixed,   4, 4, {{kQuadR, 0, 8}, {kQuadG, 8, 8}, {kQuadB, 16, 8}, {kQuadA, 24, 8}},       {3, 2, 1, 0}},
    {  40, TexelKind::Fixed,   4, 4, {{kQuadA, 30, 2}, {kQuadR, 20, 10}, {kQuadG, 10, 10}, {kQuadB, 0, 10}},   {0, 3, 2, 1}},
    {  42, TexelKind::Fixed,   4, 4, {{kQuadA, 30, 2}, {kQuadB, 20, 10}, {kQuadG, 10, 10}, {kQuadR, 0, 10}},   {0, 1, 2, 3}},
    { 103, TexelKind::Half16,  8, 4, {{kQuadR, 0, 0}, {kQuadG, 1, 0}, {kQuadB, 2, 0}, {kQuadA, 3, 0}},         {3, 2, 1, 0}},
    { 104, TexelKind::Float32, 16, 4, {{kQuadR, 0, 0}, {kQuadG, 1, 0}, {kQuadB, 2, 0}, {kQuadA, 3, 0}},        {3, 2, 1, 0}},
    // The one- and two-channel floats lie in texels of four halves or
    // floats, red to alpha, as the board's float formats read them: each
    // channel of the base format's colour in its element (luminance in red,
    // green and blue, intensity in all four); the writers give the
    // elements no channel writes their constant (WriteConstantElements).
    { 108, TexelKind::Float32, 16, 1, {{kQuadA, 3, 0}},                                                        {0, kFillZero, kFillZero, kFillZero}},
    { 112, TexelKind::Float32, 16, 3, {{kQuadR, 0, 0}, {kQuadR, 1, 0}, {kQuadR, 2, 0}},                        {kFillOne, 0, 0, 0}},
    // Intensity: the stored value in all four components.
    { 110, TexelKind::Float32, 16, 4, {{kQuadR, 0, 0}, {kQuadR, 1, 0}, {kQuadR, 2, 0}, {kQuadR, 3, 0}},        {0, 0, 0, 0}},
    { 114, TexelKind::Float32, 16, 4, {{kQuadR, 0, 0}, {kQuadR, 1, 0}, {kQuadR, 2, 0}, {kQuadA, 3, 0}},        {3, 0, 0, 0}},
    { 107, TexelKind::Half16,  8, 1, {{kQuadA, 3, 0}},                                                         {0, kFillZero, kFillZero, kFillZero}},
    { 111, TexelKind::Half16,  8, 3, {{kQuadR, 0, 0}, {kQuadR, 1, 0}, {kQuadR, 2, 0}},                         {kFillOne, 0, 0, 0}},
    { 109, TexelKind::Half16,  8, 4, {{kQuadR, 0, 0}, {kQuadR, 1, 0}, {kQuadR, 2, 0}, {kQuadR, 3, 0}},         {0, 0, 0, 0}},
    { 113, TexelKind::Half16,  8, 4, {{kQuadR, 0, 0}, {kQuadR, 1, 0}, {kQuadR, 2, 0}, {kQuadA, 3, 0}},         {3, 0, 0, 0}},
};
// clang-format on
static_assert(kColorGroupLayouts[7].code == 23 && kColorGroupLayouts[21].code == 113);

// The codes of each group (a code outside every group has no pipeline).
inline constexpr MUINT32 kColorGroupCodes[kColorGroups][3] = {
    {28},     {50, 54},   {53, 55},   {51},  {90},  {26},  {24, 25}, {23},  {20, 21, 22}, {31, 32}, {40, 41},
    {42, 43}, {103, 105}, {104, 106}, {108}, {112}, {110}, {114},    {107}, {111},        {109},    {113},
};
// Position of a colour code's group, or -1.
constexpr MINT32 ColorGroupOf(MUINT32 uiCode) {
    for (MUINT32 g = 0; g < kColorGroups; ++g)
        for (MUINT32 c : kColorGroupCodes[g])
            if (c != 0 && c == uiCode) return static_cast<MINT32>(g);
    return -1;
}
static_assert(ColorGroupOf(21) == 8 && ColorGroupOf(105) == 12 && ColorGroupOf(27) == -1 && ColorGroupOf(0) == -1);

constexpr bool IsFixedGroup(MUINT32 uiGroup) { return kColorGroupLayouts[uiGroup].kind == TexelKind::Fixed; }

// The colour-renderable formats of no alpha: BGR8, RGB5, RGB8, the two
// 10-bit RGB orders and RGB of halves and of floats. The board keeps them in
// the texels of their group all the same, whose alpha field draws and clears
// may write: the buffer's alpha is 1 nonetheless (GL 2.0 4.1.8, 4.3.2).
inline constexpr MUINT32 kNoAlphaColorCodes[] = {22, 23, 32, 41, 43, 105, 106};
constexpr bool IsNoAlphaColorCode(MUINT32 uiCode) {
    for (MUINT32 c : kNoAlphaColorCodes)
        if (c == uiCode) return true;
    return false;
}
static_assert(std::size(kNoAlphaColorCodes) == 7 && IsNoAlphaColorCode(105) && !IsNoAlphaColorCode(21));

// Sets the alpha field of uiCount texels of a colour code to one (all bits
// of a fixed field, 1.0 of a float or half element); a code of no alpha
// field or of no group is left as it is.
inline void SetAlphaFieldsToOne(MUINT8* pucTexels, MUINT64 ullCount, MUINT32 uiCode) {
    const MINT32 iGroup = ColorGroupOf(uiCode);
    if (iGroup < 0) return;
    const ColorGroupLayout& L = kColorGroupLayouts[iGroup];
    for (MUINT32 f = 0; f < L.fieldCount; ++f) {
        const TexelField& F = L.fields[f];
        if (F.comp != kQuadA) continue;
        for (MUINT64 i = 0; i < ullCount; ++i) {
            MUINT8* t = pucTexels + i * L.texelBytes;
            if (L.kind == TexelKind::Float32) {
                StoreUnaligned(t + 4 * F.shift, 1.0f);
            } else if (L.kind == TexelKind::Half16) {
                StoreUnaligned(t + 2 * F.shift, static_cast<MUINT16>(0x3C00u));
            } else {
                MUINT32 uiWord = 0;
                std::memcpy(&uiWord, t, L.texelBytes);
                uiWord |= static_cast<MUINT32>(FieldMask(F.width)) << F.shift;
                std::memcpy(t, &uiWord, L.texelBytes);
            }
        }
    }
}

// The byte of a texel that holds the field feeding quad component c.
constexpr MINT32 FieldByteOf(const ColorGroupLayout& L, MUINT8 c) {
    for (MUINT32 f = 0; f < L.fieldCount; ++f)
        if (L.fields[f].comp == c) return L.fields[f].shift / 8;
    return -1;
}

// Per quad component, the 2^n - 1 of the field that takes it (every field
// of one component has one width).
template <MUINT32 G>
inline constexpr QuadFieldScales kGroupFieldScales = [] {
    constexpr ColorGroupLayout L = kColorGroupLayouts[G];
    QuadFieldScales o{};
    for (MUINT32 f = 0; f < L.fieldCount; ++f) {
        o.scale[L.fields[f].comp] = FieldScale(L.fields[f].width);
        o.high[L.fields[f].comp] = static_cast<double>(FieldMask(L.fields[f].width));
    }
    return o;
}();

// Four halves, one in the low 16 bits of each lane, stored as eight bytes:
// offset into the signed range, saturating pack (which then keeps every
// value), offset back.
inline void StoreHalves4(MUINT8* t, __m128i h) {
    const __m128i v = _mm_sub_epi32(h, _mm_set1_epi32(0x8000));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(t), _mm_xor_si128(_mm_packs_epi32(v, v), _mm_set1_epi16(-0x8000)));
}

// The elements of a float or half texel that no field writes take the
// constant of the base format's expansion: alpha one, colour zero (an alpha
// texel's red, green and blue; a luminance texel's alpha), so every element
// of the texel is written and none keeps the destination's old bits.
template <MUINT32 G>
inline void WriteConstantElements(MUINT8* t) {
    constexpr ColorGroupLayout L = kColorGroupLayouts[G];
    static_assert(L.kind != TexelKind::Fixed);
    constexpr MUINT32 kElements = L.kind == TexelKind::Float32 ? L.texelBytes / 4u : L.texelBytes / 2u;
    constexpr MUINT32 kWritten = [] {
        MUINT32 m = 0;
        for (MUINT32 f = 0; f < kColorGroupLayouts[G].fieldCount; ++f) m |= 1u << kColorGroupLayouts[G].fields[f].shift;
        return m;
    }();
    for (MUINT32 e = 0; e < kElements; ++e) {
        if (kWritten & (1u << e)) continue;
        if constexpr (L.kind == TexelKind::Float32)
            StoreUnaligned(t + 4 * e, e == 3 ? 1.0f : 0.0f);
        else
            StoreUnaligned(t + 2 * e, static_cast<MUINT16>(e == 3 ? 0x3C00u : 0u));
    }
}

template <MUINT32 G>
inline void WriteTexel(const FloatQuad& q, MUINT8* t) {
    constexpr ColorGroupLayout L = kColorGroupLayouts[G];
    if constexpr (L.kind == TexelKind::Fixed) {
        MUINT32 auiCode[4];
        UnitsToFields4(q.c, kGroupFieldScales<G>, auiCode);
        MUINT32 uiWord = 0;
        for (MUINT32 f = 0; f < L.fieldCount; ++f) uiWord |= auiCode[L.fields[f].comp] << L.fields[f].shift;
        if constexpr (L.texelBytes == 1)
            t[0] = static_cast<MUINT8>(uiWord);
        else if constexpr (L.texelBytes == 2)
            StoreUnaligned(t, static_cast<MUINT16>(uiWord));
        else
            StoreUnaligned(t, uiWord);
    } else if constexpr (L.kind == TexelKind::Float32) {
        for (MUINT32 f = 0; f < L.fieldCount; ++f) StoreUnaligned(t + 4 * L.fields[f].shift, q.c[L.fields[f].comp]);
        WriteConstantElements<G>(t);
    } else {
        // The four components converted at once.
        const __m128i h = FloatBitsToHalf4(_mm_castps_si128(_mm_loadu_ps(q.c)));
        if constexpr (L.fieldCount == 4) {
            // Element e takes the half of its field's component.
            constexpr int kOrder =
                L.fields[0].comp | L.fields[1].comp << 2 | L.fields[2].comp << 4 | L.fields[3].comp << 6;
            static_assert(L.fields[0].shift == 0 && L.fields[1].shift == 1 && L.fields[2].shift == 2 &&
                          L.fields[3].shift == 3);
            StoreHalves4(t, _mm_shuffle_epi32(h, kOrder));
        } else {
            alignas(16) MUINT32 auiHalf[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(auiHalf), h);
            for (MUINT32 f = 0; f < L.fieldCount; ++f)
                StoreUnaligned(t + 2 * L.fields[f].shift, static_cast<MUINT16>(auiHalf[L.fields[f].comp]));
            WriteConstantElements<G>(t);
        }
    }
}

// A texel of four 8-bit fields, one per byte: the four quotients at once (a
// single-precision division of exact operands is the correctly rounded
// quotient, which every 8-bit field's double quotient rounds to as well).
template <MUINT32 G>
constexpr bool IsFourByteFields() {
    constexpr ColorGroupLayout L = kColorGroupLayouts[G];
    if (L.kind != TexelKind::Fixed || L.fieldCount != 4 || L.texelBytes != 4) return false;
    for (MUINT32 f = 0; f < 4; ++f)
        if (L.fields[f].width != 8 || L.fields[f].shift % 8 != 0 ||
            L.readFrom[L.fields[f].comp] != static_cast<MINT8>(f))
            return false;
    return true;
}
constexpr bool ByteQuotientsAreFloatDivisions() {
    for (MUINT32 v = 0; v < 256; ++v)
        if (kUnitTable.v[254 + v] != static_cast<GLfloat>(v) / 255.0f) return false;
    return true;
}
static_assert(ByteQuotientsAreFloatDivisions());

template <MUINT32 G>
inline FloatQuad ReadTexel(const MUINT8* t) {
    constexpr ColorGroupLayout L = kColorGroupLayouts[G];
    if constexpr (IsFourByteFields<G>()) {
        // Lane c of the quad takes the byte of the field that feeds component c.
        const __m128i zero = _mm_setzero_si128();
        const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(LoadUnaligned<MUINT32>(t)));
        const __m128i lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
        constexpr int kOrder = FieldByteOf(L, kQuadA) | FieldByteOf(L, kQuadB) << 2 | FieldByteOf(L, kQuadG) << 4 |
                               FieldByteOf(L, kQuadR) << 6;
        const __m128 q = _mm_div_ps(_mm_cvtepi32_ps(_mm_shuffle_epi32(lanes, kOrder)), _mm_set1_ps(255.0f));
        FloatQuad o;
        _mm_storeu_ps(o.c, q);
        return o;
    }
    GLfloat afField[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if constexpr (L.kind == TexelKind::Fixed) {
        const MUINT32 uiWord = LoadTexelWord<L.texelBytes>(t);
        for (MUINT32 f = 0; f < L.fieldCount; ++f)
            afField[f] = FieldToUnit((uiWord >> L.fields[f].shift) & static_cast<MUINT32>(FieldMask(L.fields[f].width)),
                                     L.fields[f].width);
    } else if constexpr (L.kind == TexelKind::Float32) {
        for (MUINT32 f = 0; f < L.fieldCount; ++f) afField[f] = LoadUnaligned<GLfloat>(t + 4 * L.fields[f].shift);
    } else {
        // Every half of the texel converted at once.
        MUINT64 uiHalves = 0;
        std::memcpy(&uiHalves, t, L.texelBytes);
        GLfloat afElement[4];
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(afElement),
            HalfToFloat4(_mm_unpacklo_epi16(_mm_cvtsi64_si128(static_cast<long long>(uiHalves)), _mm_setzero_si128())));
        for (MUINT32 f = 0; f < L.fieldCount; ++f) afField[f] = afElement[L.fields[f].shift];
    }
    FloatQuad q;
    for (MUINT32 c = 0; c < 4; ++c) {
        const MINT8 iFrom = L.readFrom[c];
        q.c[c] = iFrom == kFillZero ? 0.0f : iFrom == kFillOne ? 1.0f : afField[iFrom];
    }
    return q;
}

// FloatQuads to texels of group G.
template <MUINT32 G>
class QuadToDestStage final : public PixelConverter {
public:
    using PixelConverter::PixelConverter;
    static constexpr MUINT32 kTexelBytes = kColorGroupLayouts[G].texelBytes;
    void process(const void* pvSource, void* pvDest, MUINT8 ucReverse) override {
        ConvertSpan<sizeof(FloatQuad), kTexelBytes>(pvSource, pvDest, count, ucReverse,
                                                    [](const MUINT8* s, MUINT8* d) { WriteTexel<G>(LoadQuad(s), d); });
    }
};

// Texels of group G to FloatQuads.
template <MUINT32 G>
class DestToQuadStage final : public PixelConverter {
public:
    using PixelConverter::PixelConverter;
    static constexpr MUINT32 kTexelBytes = kColorGroupLayouts[G].texelBytes;
    void process(const void* pvSource, void* pvDest, MUINT8 ucReverse) override {
        ConvertSpan<kTexelBytes, sizeof(FloatQuad)>(pvSource, pvDest, count, ucReverse,
                                                    [](const MUINT8* s, MUINT8* d) { StoreQuad(d, ReadTexel<G>(s)); });
    }
};

// clang-format off
#define R7V_COLOR_GROUP_STAGES(X)                                                                      \
    X(0, Dest28ToQuad, QuadToDest28) X(1, Dest50ToQuad, QuadToDest50) X(2, Dest53ToQuad, QuadToDest53)   \
    X(3, Dest51ToQuad, QuadToDest51) X(4, Dest90ToQuad, QuadToDest90)                                    \
    X(5, Packed4444RevToQuad, QuadToDest26) X(6, Packed1555RevToQuad, QuadToDest24)                      \
    X(7, Packed565ToQuad, QuadToDest23) X(8, Packed8888RevToQuad, QuadToDest20)                          \
    X(9, Dest31ToQuad, QuadToDest31) X(10, Packed2101010RevToQuad, QuadToDest40)                         \
    X(11, Dest42ToQuad, QuadToDest42) X(12, Dest103ToQuad, QuadToDest103)                                \
    X(13, Dest104ToQuad, QuadToDest104) X(14, Dest108ToQuad, QuadToDest108)                              \
    X(15, Dest112ToQuad, QuadToDest112) X(16, Dest110ToQuad, QuadToDest110)                              \
    X(17, Dest114ToQuad, QuadToDest114) X(18, Dest107ToQuad, QuadToDest107)                              \
    X(19, Dest111ToQuad, QuadToDest111) X(20, Dest109ToQuad, QuadToDest109) X(21, Dest113ToQuad, QuadToDest113)
// clang-format on
// clang-format off
#define R7V_COLOR_GROUP_ALIAS(G, Reader, Writer) \
    using Reader = DestToQuadStage<G>;           \
    using Writer = QuadToDestStage<G>;
// clang-format on
R7V_COLOR_GROUP_STAGES(R7V_COLOR_GROUP_ALIAS)
#undef R7V_COLOR_GROUP_ALIAS

// ---------------------------------------------------------------------------
// Depth groups: a depth field of some bits at a shift in a 16- or 32-bit
// word; the writers keep the bits of the mask and clear the others.
struct DepthFieldLayout {
    MUINT32 code;
    MUINT8 wordBytes;
    MUINT8 shift;
    MUINT8 width;
    MUINT32 keep;
};
constexpr MUINT32 kDepthGroups = 6;
inline constexpr DepthFieldLayout kDepthLayouts[kDepthGroups] = {
    {80, 2, 0, 16, 0},            // DEPTH_COMPONENT16
    {73, 4, 0, 32, 0},            // DEPTH_COMPONENT32
    {74, 2, 1, 15, 0x1},          // 15-bit depth over a 1-bit stencil
    {75, 4, 8, 24, 0},            // 24-bit depth, low byte written as 0
    {77, 4, 8, 24, 0xFF},         // 24-bit depth over an 8-bit stencil
    {79, 4, 0, 24, 0xFF000000u},  // 24-bit depth under the stencil byte
};
constexpr MINT32 DepthGroupOf(MUINT32 uiCode) {
    if (uiCode == 81) return 0;
    for (MUINT32 g = 0; g < kDepthGroups; ++g)
        if (kDepthLayouts[g].code == uiCode) return static_cast<MINT32>(g);
    return -1;
}

template <class Word>
inline MUINT32 LoadWord(const MUINT8* p) {
    return LoadUnaligned<Word>(p);
}

// Depth texels to floats.
template <MUINT32 G>
class DepthTexelReader final : public PixelConverter {
public:
    using PixelConverter::PixelConverter;
    static constexpr DepthFieldLayout L = kDepthLayouts[G];
    void process(const void* pvSource, void* pvDest, MUINT8 ucReverse) override {
        ConvertSpan<L.wordBytes, 4>(pvSource, pvDest, count, ucReverse, [](const MUINT8* s, MUINT8* d) {
            const MUINT32 w = L.wordBytes == 2 ? LoadUnaligned<MUINT16>(s) : LoadUnaligned<MUINT32>(s);
            StoreUnaligned(d, FieldToUnit(static_cast<MUINT32>((w >> L.shift) & FieldMask(L.width)), L.width));
        });
    }
};

// Floats to depth texels, keeping the bits that belong to the stencil.
template <MUINT32 G>
class DepthTexelWriter final : public PixelConverter {
public:
    using PixelConverter::PixelConverter;
    static constexpr DepthFieldLayout L = kDepthLayouts[G];
    void process(const void* pvSource, void* pvDest, MUINT8 ucReverse) override {
        ConvertSpan<4, L.wordBytes>(pvSource, pvDest, count, ucReverse, [](const MUINT8* s, MUINT8* d) {
            const MUINT32 uiField = UnitToField(LoadUnaligned<GLfloat>(s), L.width);
            MUINT32 w = (uiField & static_cast<MUINT32>(FieldMask(L.width))) << L.shift;
            if constexpr (L.keep != 0)
                w |= (L.wordBytes == 2 ? LoadUnaligned<MUINT16>(d) : LoadUnaligned<MUINT32>(d)) & L.keep;
            if constexpr (L.wordBytes == 2)
                StoreUnaligned(d, static_cast<MUINT16>(w));
            else
                StoreUnaligned(d, w);
        });
    }
};

using DepthReadbackStage14Dest80 = DepthTexelReader<0>;
using DepthReadbackStage15Dest80 = DepthTexelWriter<0>;
using DepthReadbackStage14Dest73 = DepthTexelReader<1>;
using DepthReadbackStage15Dest73 = DepthTexelWriter<1>;
using DepthReadbackStage14Dest74 = DepthTexelReader<2>;
using DepthUploadStage15Dest74 = DepthTexelWriter<2>;
using DepthReadbackStage14Dest75 = DepthTexelReader<3>;
using DepthReadbackStage15Dest75 = DepthTexelWriter<3>;
using DepthReadbackStage14Dest77 = DepthTexelReader<4>;
using DepthUploadStage15Dest77 = DepthTexelWriter<4>;
using DepthReadbackStage14Dest79 = DepthTexelReader<5>;
using DepthReadbackStage15Dest79 = DepthTexelWriter<5>;

// ---------------------------------------------------------------------------
// Stencil groups: the stencil field of a texel and the bits its writer keeps.
struct StencilFieldLayout {
    MUINT32 code;
    MUINT8 wordBytes;
    MUINT8 shift;
    MUINT8 width;
    MUINT32 keep;
};
constexpr MUINT32 kStencilGroups = 4;
inline constexpr StencilFieldLayout kStencilLayouts[kStencilGroups] = {
    {73, 2, 0, 1, 0xFFFE},        // 73, 74 and 80: bit 0 of a 16-bit texel
    {75, 4, 0, 8, 0},             // the low byte; the depth bits are cleared
    {79, 4, 24, 7, 0x80FFFFFFu},  // bits 24-30; depth and bit 31 kept
    {50, 1, 0, 8, 0},             // 8-bit stencil texels
};
constexpr MINT32 StencilGroupOf(MUINT32 uiCode) {
    switch (uiCode) {
    case 73:
    case 74:
    case 80: return 0;
    case 75: return 1;
    case 79: return 2;
    case 50: return 3;
    default: return -1;
    }
}

template <MUINT32 G>
class StencilTexelReader final : public PixelConverter {
public:
    using PixelConverter::PixelConverter;
    static constexpr StencilFieldLayout L = kStencilLayouts[G];
    void process(const void* pvSource, void* pvDest, MUINT8 ucReverse) override {
        ConvertSpan<L.wordBytes, 4>(pvSource, pvDest, count, ucReverse, [](const MUINT8* s, MUINT8* d) {
            MUINT32 w;
            if constexpr (L.wordBytes == 1)
                w = s[0];
            else if constexpr (L.wordBytes == 2)
                w = LoadUnaligned<MUINT16>(s);
            else
                w = LoadUnaligned<MUINT32>(s);
            StoreUnaligned(d, static_cast<MUINT32>((w >> L.shift) & FieldMask(L.width)));
        });
    }
};

template <MUINT32 G>
class StencilTexelWriter final : public PixelConverter {
public:
    using PixelConverter::PixelConverter;
    static constexpr StencilFieldLayout L = kStencilLayouts[G];
    void process(const void* pvSource, void* pvDest, MUINT8 ucReverse) override {
        ConvertSpan<4, L.wordBytes>(pvSource, pvDest, count, ucReverse, [](const MUINT8* s, MUINT8* d) {
            MUINT32 w = (LoadUnaligned<MUINT32>(s) & static_cast<MUINT32>(FieldMask(L.width))) << L.shift;
            if constexpr (L.keep != 0) {
                if constexpr (L.wordBytes == 2)
                    w |= LoadUnaligned<MUINT16>(d) & L.keep;
                else
                    w |= LoadUnaligned<MUINT32>(d) & L.keep;
            }
            if constexpr (L.wordBytes == 1)
                d[0] = static_cast<MUINT8>(w);
            else if constexpr (L.wordBytes == 2)
                StoreUnaligned(d, static_cast<MUINT16>(w));
            else
                StoreUnaligned(d, w);
        });
    }
};

using StencilReadbackStage14Dest73 = StencilTexelReader<0>;
using StencilUnpackStage15Dest73 = StencilTexelWriter<0>;
using StencilReadbackStage14Dest75 = StencilTexelReader<1>;
using StencilUnpackStage15Dest75 = StencilTexelWriter<1>;
using StencilReadbackStage14Dest79 = StencilTexelReader<2>;
using StencilUnpackStage15Dest79 = StencilTexelWriter<2>;
using StencilReadbackStage14Dest50 = StencilTexelReader<3>;
using StencilUnpackStage15Dest50 = StencilTexelWriter<3>;
