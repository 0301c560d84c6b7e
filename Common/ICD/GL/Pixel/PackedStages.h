// Stages of the twenty packed client layouts, all from one table: unpack into
// FloatQuads, the pack and luminance-sum writers of readback, byte order, and
// the direct stages that turn a packed pixel into the texel of any colour
// group in one pass, bit for bit as unpack followed by the group's writer.
// Layouts equal to a group's texel use that group's reader and writer.
#pragma once

#include <bit>
#include <utility>

#include "Common/ICD/GL/Pixel/ClientStages.h"

// One packed layout: a GL type, whether it is the GL_RGBA variant of that type,
// the pixel size, and the lowest bit and width of R, G, B, A (width 0: the
// layout has no such field; a missing alpha reads as 1.0).
struct PackedLayout {
    GLenum type;
    MUINT8 rgba;  // 1: the type's GL_RGBA variant, 0: every other format
    MUINT8 bytes;
    MUINT8 lo[4];  // R, G, B, A
    MUINT8 width[4];
    MUINT8 swapBytes;  // bytes reversed per pixel by the byte-order stage (1: copy)
};

constexpr MUINT32 kPackedLayouts = 20;
// clang-format off
inline constexpr PackedLayout kPackedLayoutTable[kPackedLayouts] = {
    //  type    rgba bytes  lo R, G, B, A         width R, G, B, A   swap
    {0x8032, 0, 1, { 5,  2,  0,  0}, { 3,  3, 2, 0}, 1},  // Packed332
    {0x8362, 0, 1, { 0,  3,  6,  0}, { 3,  3, 2, 0}, 1},  // Packed233Rev
    {0x8363, 0, 2, {11,  5,  0,  0}, { 5,  6, 5, 0}, 2},  // Packed565
    {0x8364, 0, 2, { 0,  5, 11,  0}, { 5,  6, 5, 0}, 2},  // Packed565Rev
    {0x8033, 0, 2, { 4,  8, 12,  0}, { 4,  4, 4, 4}, 2},  // Packed4444
    {0x8033, 1, 2, {12,  8,  4,  0}, { 4,  4, 4, 4}, 2},  // Packed4444Rgba
    {0x8365, 0, 2, { 8,  4,  0, 12}, { 4,  4, 4, 4}, 2},  // Packed4444Rev
    {0x8365, 1, 2, { 0,  4,  8, 12}, { 4,  4, 4, 4}, 2},  // Packed4444RevRgba
    {0x8034, 0, 2, { 1,  6, 11,  0}, { 5,  5, 5, 1}, 2},  // Packed5551
    {0x8034, 1, 2, {11,  6,  1,  0}, { 5,  5, 5, 1}, 2},  // Packed5551Rgba
    {0x8366, 0, 2, {10,  5,  0, 15}, { 5,  5, 5, 1}, 2},  // Packed1555Rev
    {0x8366, 1, 2, { 0,  5, 10, 15}, { 5,  5, 5, 1}, 2},  // Packed1555RevRgba
    {0x8035, 0, 4, { 8, 16, 24,  0}, { 8,  8, 8, 8}, 4},  // Packed8888
    {0x8035, 1, 4, {24, 16,  8,  0}, { 8,  8, 8, 8}, 4},  // Packed8888Rgba
    {0x8367, 0, 4, {16,  8,  0, 24}, { 8,  8, 8, 8}, 1},  // Packed8888Rev (also UNSIGNED_BYTE BGRA)
    {0x8367, 1, 4, { 0,  8, 16, 24}, { 8,  8, 8, 8}, 4},  // Packed8888RevRgba
    {0x8036, 0, 4, { 2, 12, 22,  0}, {10, 10, 10, 2}, 4}, // Packed1010102
    {0x8036, 1, 4, {22, 12,  2,  0}, {10, 10, 10, 2}, 4}, // Packed1010102Rgba
    {0x8368, 0, 4, {20, 10,  0, 30}, {10, 10, 10, 2}, 4}, // Packed2101010Rev
    {0x8368, 1, 4, { 0, 10, 20, 30}, {10, 10, 10, 2}, 4}, // Packed2101010RevRgba
};
// clang-format on
enum : MUINT32 {
    kPacked332,
    kPacked233Rev,
    kPacked565,
    kPacked565Rev,
    kPacked4444,
    kPacked4444Rgba,
    kPacked4444RevL,
    kPacked4444RevRgba,
    kPacked5551,
    kPacked5551Rgba,
    kPacked1555RevL,
    kPacked1555RevRgba,
    kPacked8888,
    kPacked8888Rgba,
    kPacked8888RevL,
    kPacked8888RevRgba,
    kPacked1010102,
    kPacked1010102Rgba,
    kPacked2101010RevL,
    kPacked2101010RevRgba
};

// The quad component of field index c (R, G, B, A).
inline constexpr MUINT8 kPackedFieldComp[4] = {kQuadR, kQuadG, kQuadB, kQuadA};

constexpr bool PackedLayoutSound(const PackedLayout& L) {
    // Fields inside the pixel, disjoint, covering every bit.
    MUINT32 uiBits = 0, uiTotal = 0;
    for (MUINT32 c = 0; c < 4; ++c) {
        if (L.width[c] == 0) continue;
        const MUINT32 uiField = static_cast<MUINT32>(FieldMask(L.width[c]) << L.lo[c]);
        if ((uiBits & uiField) != 0 || L.lo[c] + L.width[c] > 8u * L.bytes) return false;
        uiBits |= uiField;
        uiTotal += L.width[c];
    }
    return uiTotal == 8u * L.bytes;
}
constexpr bool AllPackedLayoutsSound() {
    for (const PackedLayout& L : kPackedLayoutTable)
        if (!PackedLayoutSound(L)) return false;
    // The divisors per row: 7 7 3, 31 63 31, 15 x 4, 31 31 31 1, 255 x 4, 1023 x 3 and 3.
    constexpr MUINT8 kWidths[6][4] = {{3, 3, 2, 0}, {5, 6, 5, 0}, {4, 4, 4, 4},
                                      {5, 5, 5, 1}, {8, 8, 8, 8}, {10, 10, 10, 2}};
    for (MUINT32 v = 0; v < kPackedLayouts; ++v) {
        const MUINT32 uiRow = v < 2 ? 0 : v < 4 ? 1 : 2 + (v - 4) / 4;
        for (MUINT32 c = 0; c < 4; ++c)
            if (kPackedLayoutTable[v].width[c] != kWidths[uiRow][c]) return false;
    }
    return true;
}
static_assert(AllPackedLayoutsSound());
// The rows of the examples: 3_3_2 byte 0x20 is red 1 (R at bits 5-7); a
// 5_5_5_1 GL_BGRA word 0xF800 is all blue; 2_10_10_10_REV GL_RGBA keeps alpha
// in bits 30-31; the four types without alpha have no alpha field.
static_assert(((0x20 >> kPackedLayoutTable[kPacked332].lo[0]) & 7) == 1);
static_assert(kPackedLayoutTable[kPacked5551].lo[2] == 11 && kPackedLayoutTable[kPacked5551].width[2] == 5);
static_assert(kPackedLayoutTable[kPacked2101010RevRgba].lo[3] == 30);
static_assert(kPackedLayoutTable[kPacked332].width[3] == 0 && kPackedLayoutTable[kPacked565Rev].width[3] == 0);

// The colour group whose texel is a layout's pixel, or -1: its reader is the
// layout's unpack stage and its writer the layout's pack writer.
constexpr MINT32 SameTexelGroup(MUINT32 v) {
    const PackedLayout& L = kPackedLayoutTable[v];
    for (MUINT32 g = 0; g < kColorGroups; ++g) {
        const ColorGroupLayout& G = kColorGroupLayouts[g];
        if (G.kind != TexelKind::Fixed || G.texelBytes != L.bytes) continue;
        MUINT32 uiFields = 0;
        bool bSame = true;
        for (MUINT32 c = 0; c < 4; ++c) {
            if (L.width[c] == 0) continue;
            ++uiFields;
            bool bFound = false;
            for (MUINT32 f = 0; f < G.fieldCount; ++f)
                if (G.fields[f].comp == kPackedFieldComp[c] && G.fields[f].shift == L.lo[c] &&
                    G.fields[f].width == L.width[c])
                    bFound = true;
            bSame = bSame && bFound;
        }
        if (bSame && uiFields == G.fieldCount) return static_cast<MINT32>(g);
    }
    return -1;
}
// The seven layouts of the framework's readers and writers: 565 is group 23,
// 4444_REV 26, 1555_REV 24, 8888_REV 20, 8888_REV RGBA 31, 2_10_10_10_REV 40
// and its RGBA form 42.
static_assert(SameTexelGroup(kPacked565) == ColorGroupOf(23) && SameTexelGroup(kPacked4444RevL) == ColorGroupOf(26) &&
              SameTexelGroup(kPacked1555RevL) == ColorGroupOf(24) &&
              SameTexelGroup(kPacked8888RevL) == ColorGroupOf(20) &&
              SameTexelGroup(kPacked8888RevRgba) == ColorGroupOf(31) &&
              SameTexelGroup(kPacked2101010RevL) == ColorGroupOf(40) &&
              SameTexelGroup(kPacked2101010RevRgba) == ColorGroupOf(42));
constexpr MUINT32 CountSameTexelLayouts() {
    MUINT32 n = 0;
    for (MUINT32 v = 0; v < kPackedLayouts; ++v) n += SameTexelGroup(v) >= 0 ? 1 : 0;
    return n;
}
static_assert(CountSameTexelLayouts() == 7);

template <MUINT32 V>
inline MUINT32 LoadPackedPixel(const MUINT8* p) {
    constexpr MUINT32 B = kPackedLayoutTable[V].bytes;
    if constexpr (B == 1)
        return p[0];
    else if constexpr (B == 2)
        return LoadUnaligned<MUINT16>(p);
    else
        return LoadUnaligned<MUINT32>(p);
}
template <MUINT32 V>
inline void StorePackedPixel(MUINT8* p, MUINT32 w) {
    constexpr MUINT32 B = kPackedLayoutTable[V].bytes;
    if constexpr (B == 1)
        p[0] = static_cast<MUINT8>(w);
    else if constexpr (B == 2)
        StoreUnaligned(p, static_cast<MUINT16>(w));
    else
        StoreUnaligned(p, w);
}

// One packed pixel to a quad: each field k / (2^n - 1) (a 1-bit field k
// itself), a missing alpha 1.0.
template <MUINT32 V>
inline FloatQuad UnpackPackedPixel(MUINT32 w) {
    constexpr PackedLayout L = kPackedLayoutTable[V];
    FloatQuad q{{1.0f, 0.0f, 0.0f, 0.0f}};
    for (MUINT32 c = 0; c < 4; ++c)
        if (L.width[c] != 0) q.c[kPackedFieldComp[c]] = FieldToUnit((w >> L.lo[c]) & FieldMask(L.width[c]), L.width[c]);
    return q;
}

template <MUINT32 V>
class PackedToQuadStage final : public PixelConverter {
public:
    using PixelConverter::PixelConverter;
    void process(const void* pvSource, void* pvDest, MUINT8 ucReverse) override {
        ConvertSpan<kPackedLayoutTable[V].bytes, sizeof(FloatQuad)>(
            pvSource, pvDest, count, ucReverse,
            [](const MUINT8* s, MUINT8* d) { StoreQuad(d, UnpackPackedPixel<V>(LoadPackedPixel<V>(s))); });
    }
};

// The writers' rule per field of layout V (out-of-range values saturate, NaN
// gives 0), with 2^n - 1 per quad component.
template <MUINT32 V>
inline constexpr QuadFieldScales kPackedFieldScales = [] {
    constexpr PackedLayout L = kPackedLayoutTable[V];
    QuadFieldScales o{};
    for (MUINT32 c = 0; c < 4; ++c)
        if (L.width[c] != 0) {
            o.scale[kPackedFieldComp[c]] = FieldScale(L.width[c]);
            o.high[kPackedFieldComp[c]] = static_cast<double>(FieldMask(L.width[c]));
        }
    return o;
}();

// One quad to a packed pixel: every field written.
template <MUINT32 V>
inline void PackPackedPixel(const FloatQuad& q, MUINT8* d) {
    constexpr PackedLayout L = kPackedLayoutTable[V];
    MUINT32 auiCode[4];
    UnitsToFields4(q.c, kPackedFieldScales<V>, auiCode);
    MUINT32 w = 0;
    for (MUINT32 c = 0; c < 4; ++c)
        if (L.width[c] != 0) w |= auiCode[kPackedFieldComp[c]] << L.lo[c];
    StorePackedPixel<V>(d, w);
}

// Quads to packed pixels.
template <MUINT32 V>
class QuadToPackedStage final : public PixelConverter {
public:
    using PixelConverter::PixelConverter;
    void process(const void* pvSource, void* pvDest, MUINT8 ucReverse) override {
        ConvertSpan<sizeof(FloatQuad), kPackedLayoutTable[V].bytes>(
            pvSource, pvDest, count, ucReverse, [](const MUINT8* s, MUINT8* d) { PackPackedPixel<V>(LoadQuad(s), d); });
    }
};

// ReadPixels' luminance writers: S = (R + G) + B in single precision, clamped
// to [0, 1], into the red field; alpha as the pack writer; green and blue keep
// the bits client memory held.
template <MUINT32 V>
class QuadToPackedSumStage final : public PixelConverter {
public:
    using PixelConverter::PixelConverter;
    void process(const void* pvSource, void* pvDest, MUINT8 ucReverse) override {
        ConvertSpan<sizeof(FloatQuad), kPackedLayoutTable[V].bytes>(
            pvSource, pvDest, count, ucReverse, [](const MUINT8* s, MUINT8* d) {
                constexpr PackedLayout L = kPackedLayoutTable[V];
                FloatQuad q = LoadQuad(s);
                const GLfloat fRg = q.c[kQuadR] + q.c[kQuadG];
                q.c[kQuadR] = ClampUnitFloat(fRg + q.c[kQuadB]);
                MUINT32 auiCode[4];
                UnitsToFields4(q.c, kPackedFieldScales<V>, auiCode);
                MUINT32 uiKeep = static_cast<MUINT32>(FieldMask(L.width[1]) << L.lo[1]) |
                                 static_cast<MUINT32>(FieldMask(L.width[2]) << L.lo[2]);
                MUINT32 w = (LoadPackedPixel<V>(d) & uiKeep) | (auiCode[kQuadR] << L.lo[0]);
                if constexpr (L.width[3] != 0) w |= auiCode[kQuadA] << L.lo[3];
                StorePackedPixel<V>(d, w);
            });
    }
};

// Byte order of whole pixels: reversed in pixels of N bytes; N of 1 copies.
template <MUINT32 N>
class PixelSwapStage final : public ByteSwapStage {
public:
    PixelSwapStage(MINT32 iCount, void* pvBuffer) : ByteSwapStage(iCount), buffer(pvBuffer) {}
    ~PixelSwapStage() override { ReleaseSpan(buffer); }
    bool ReordersBytes() const override { return N > 1; }

    const void* get(const void* pvClient) override {
        if (count < 1) return buffer;
        const MUINT8* s = static_cast<const MUINT8*>(pvClient);
        MUINT8* d = static_cast<MUINT8*>(buffer);
        const MUINT64 n = static_cast<MUINT64>(count);
        if constexpr (N == 1)
            CopyPixelBytes(d, s, n);
        else
            Reverse(s, d, n);
        return buffer;
    }
    void swapInPlace(void* pvClient) override {
        if constexpr (N != 1) {
            if (count < 1) return;
            MUINT8* p = static_cast<MUINT8*>(pvClient);
            Reverse(p, p, static_cast<MUINT64>(count));
        } else {
            (void)pvClient;
        }
    }

    void* buffer;

private:
    static void Reverse(const MUINT8* s, MUINT8* d, MUINT64 n) { ReverseElementBytes<N>(s, d, n); }
};
// The copying stage of 4-byte pixels whose bytes are separate components.
class PixelCopy4Stage final : public ByteSwapStage {
public:
    PixelCopy4Stage(MINT32 iCount, void* pvBuffer) : ByteSwapStage(iCount), buffer(pvBuffer) {}
    ~PixelCopy4Stage() override { ReleaseSpan(buffer); }
    bool ReordersBytes() const override { return false; }
    const void* get(const void* pvClient) override {
        if (count > 0) CopyPixelBytes(buffer, pvClient, static_cast<MUINT64>(count) * 4);
        return buffer;
    }
    void swapInPlace(void*) override {}

    void* buffer;
};

template <MUINT32 V>
using PackedSwapStage =
    std::conditional_t<kPackedLayoutTable[V].swapBytes == 1,
                       std::conditional_t<kPackedLayoutTable[V].bytes == 1, PixelSwapStage<1>, PixelCopy4Stage>,
                       PixelSwapStage<kPackedLayoutTable[V].swapBytes>>;

// ---------------------------------------------------------------------------
// Direct stages. Every texel field takes one layout field (or the constant of
// a missing component); its code is the writer's code of the reader's value,
// so it comes from a table over the field's values, and a field of the
// texel's own width passes unchanged. A layout that is the texel copies words.

// The writer's n-bit code of every value of a w-bit field.
template <MUINT32 W, MUINT32 N>
inline constexpr auto kFieldRecode = [] {
    struct {
        MUINT16 v[1u << W];
    } t{};
    for (MUINT32 k = 0; k < (1u << W); ++k)
        t.v[k] = static_cast<MUINT16>(UnitToField(kUnitTable.v[(1u << W) - 2 + k], N) & FieldMask(N));
    return t;
}();
// The half of every value of a w-bit field.
template <MUINT32 W>
inline constexpr auto kFieldHalf = [] {
    struct {
        MUINT16 v[1u << W];
    } t{};
    for (MUINT32 k = 0; k < (1u << W); ++k)
        t.v[k] = FloatBitsToHalf(std::bit_cast<MUINT32>(kUnitTable.v[(1u << W) - 2 + k]));
    return t;
}();
// A value passes unchanged through reader and writer of one width.
constexpr bool RecodeIsIdentity() {
    for (MUINT32 w = 1; w <= kUnitTableBits; ++w)
        for (MUINT32 k = 0; k < (1u << w); ++k)
            if (UnitToField(kUnitTable.v[(1u << w) - 2 + k], w) != k) return false;
    return true;
}
static_assert(RecodeIsIdentity());

// The layout field (0-3 for R, G, B, A) that feeds quad component c, or -1.
constexpr MINT32 PackedFieldOf(MUINT32 v, MUINT8 c) {
    for (MUINT32 f = 0; f < 4; ++f)
        if (kPackedFieldComp[f] == c && kPackedLayoutTable[v].width[f] != 0) return static_cast<MINT32>(f);
    return -1;
}

template <MUINT32 V, MUINT32 G>
inline void PackedDirectTexel(const MUINT8* s, MUINT8* d) {
    constexpr PackedLayout P = kPackedLayoutTable[V];
    constexpr ColorGroupLayout L = kColorGroupLayouts[G];
    const MUINT32 w = LoadPackedPixel<V>(s);
    [&]<MUINT32... f>(std::integer_sequence<MUINT32, f...>) {
        constexpr MINT32 aiField[] = {PackedFieldOf(V, L.fields[f].comp)...};
        if constexpr (L.kind == TexelKind::Fixed) {
            auto code = [&]<MUINT32 k>() -> MUINT32 {
                constexpr TexelField T = L.fields[k];
                if constexpr (aiField[k] < 0) {
                    return (UnitToField(MissingComponent(T.comp), T.width) & FieldMask(T.width)) << T.shift;
                } else {
                    constexpr MUINT32 W = P.width[aiField[k]], Lo = P.lo[aiField[k]];
                    const MUINT32 k0 = (w >> Lo) & static_cast<MUINT32>(FieldMask(W));
                    if constexpr (W == T.width)
                        return k0 << T.shift;
                    else
                        return static_cast<MUINT32>(kFieldRecode<W, T.width>.v[k0]) << T.shift;
                }
            };
            const MUINT32 uiTexel = (0u | ... | code.template operator()<f>());
            if constexpr (L.texelBytes == 1)
                d[0] = static_cast<MUINT8>(uiTexel);
            else if constexpr (L.texelBytes == 2)
                StoreUnaligned(d, static_cast<MUINT16>(uiTexel));
            else
                StoreUnaligned(d, uiTexel);
        } else {
            auto value = [&]<MUINT32 k>() -> GLfloat {
                if constexpr (aiField[k] < 0) {
                    return MissingComponent(L.fields[k].comp);
                } else {
                    constexpr MUINT32 W = P.width[aiField[k]], Lo = P.lo[aiField[k]];
                    return kUnitTable.v[(1u << W) - 2 + ((w >> Lo) & static_cast<MUINT32>(FieldMask(W)))];
                }
            };
            auto half = [&]<MUINT32 k>() -> MUINT16 {
                if constexpr (aiField[k] < 0) {
                    return FloatBitsToHalf(std::bit_cast<MUINT32>(MissingComponent(L.fields[k].comp)));
                } else {
                    constexpr MUINT32 W = P.width[aiField[k]], Lo = P.lo[aiField[k]];
                    return kFieldHalf<W>.v[(w >> Lo) & static_cast<MUINT32>(FieldMask(W))];
                }
            };
            if constexpr (L.kind == TexelKind::Float32)
                (StoreUnaligned(d + 4 * L.fields[f].shift, value.template operator()<f>()), ...);
            else
                (StoreUnaligned(d + 2 * L.fields[f].shift, half.template operator()<f>()), ...);
            WriteConstantElements<G>(d);
        }
    }
    (std::make_integer_sequence<MUINT32, kColorGroupLayouts[G].fieldCount>{});
}

// Readback of fixed-point group G into layout V field by field: every layout
// field takes the texel field its quad component reads from (or the code of
// the reader's constant), recoded through the writer's code of the reader's
// value of that field. Fixed-point texels read into [0, 1], so the clamp
// leaves them, and the table holds fields of up to ten bits.
constexpr bool PackedReadbackByFields(MUINT32 g, MUINT32 v) {
    const ColorGroupLayout& L = kColorGroupLayouts[g];
    if (L.kind != TexelKind::Fixed) return false;
    const PackedLayout& P = kPackedLayoutTable[v];
    for (MUINT32 c = 0; c < 4; ++c) {
        if (P.width[c] == 0) continue;
        const MINT8 iFrom = L.readFrom[kPackedFieldComp[c]];
        if (iFrom >= 0 && L.fields[iFrom].width > kUnitTableBits) return false;
    }
    return true;
}

template <MUINT32 G, MUINT32 V>
inline void PackedReadbackFieldPixel(const MUINT8* t, MUINT8* d) {
    constexpr ColorGroupLayout L = kColorGroupLayouts[G];
    constexpr PackedLayout P = kPackedLayoutTable[V];
    const MUINT32 uiWord = LoadTexelWord<L.texelBytes>(t);
    const MUINT32 w = [&]<MUINT32... c>(std::integer_sequence<MUINT32, c...>) {
        auto code = [&]<MUINT32 k>() -> MUINT32 {
            if constexpr (P.width[k] == 0) {
                return 0;
            } else {
                constexpr MINT8 iFrom = L.readFrom[kPackedFieldComp[k]];
                if constexpr (iFrom == kFillZero) {
                    return 0;
                } else if constexpr (iFrom == kFillOne) {
                    return static_cast<MUINT32>(FieldMask(P.width[k])) << P.lo[k];
                } else {
                    constexpr TexelField T = L.fields[iFrom];
                    const MUINT32 k0 = (uiWord >> T.shift) & static_cast<MUINT32>(FieldMask(T.width));
                    if constexpr (T.width == P.width[k])
                        return k0 << P.lo[k];
                    else
                        return static_cast<MUINT32>(kFieldRecode<T.width, P.width[k]>.v[k0]) << P.lo[k];
                }
            }
        };
        return (0u | ... | code.template operator()<c>());
    }
    (std::make_integer_sequence<MUINT32, 4>{});
    StorePackedPixel<V>(d, w);
}

// A readback by fields that only moves them: texel and pixel words of one
// size (two or four bytes), every field taken from a texel field of its own
// width or a constant. Eight or four pixels then convert in one register.
constexpr bool PackedReadbackMovesFields(MUINT32 g, MUINT32 v) {
    const ColorGroupLayout& L = kColorGroupLayouts[g];
    const PackedLayout& P = kPackedLayoutTable[v];
    if (!PackedReadbackByFields(g, v) || L.texelBytes != P.bytes || P.bytes < 2) return false;
    for (MUINT32 c = 0; c < 4; ++c) {
        if (P.width[c] == 0) continue;
        const MINT8 iFrom = L.readFrom[kPackedFieldComp[c]];
        if (iFrom >= 0 && L.fields[iFrom].width != P.width[c]) return false;
    }
    return true;
}

template <MUINT32 G, MUINT32 V>
inline __m128i PackedReadbackFieldLanes(__m128i x) {
    constexpr ColorGroupLayout L = kColorGroupLayouts[G];
    constexpr PackedLayout P = kPackedLayoutTable[V];
    constexpr bool k32 = P.bytes == 4;
    return [&]<MUINT32... c>(std::integer_sequence<MUINT32, c...>) {
        auto field = [&]<MUINT32 k>() -> __m128i {
            if constexpr (P.width[k] == 0) {
                return _mm_setzero_si128();
            } else {
                constexpr MINT8 iFrom = L.readFrom[kPackedFieldComp[k]];
                constexpr MUINT32 uiMask = static_cast<MUINT32>(FieldMask(P.width[k])) << P.lo[k];
                const __m128i mask =
                    k32 ? _mm_set1_epi32(static_cast<int>(uiMask)) : _mm_set1_epi16(static_cast<short>(uiMask));
                if constexpr (iFrom == kFillZero) {
                    return _mm_setzero_si128();
                } else if constexpr (iFrom == kFillOne) {
                    return mask;
                } else {
                    constexpr MUINT32 S = L.fields[iFrom].shift, Lo = P.lo[k];
                    __m128i m = x;
                    if constexpr (S > Lo)
                        m = k32 ? _mm_srli_epi32(x, S - Lo) : _mm_srli_epi16(x, S - Lo);
                    else if constexpr (S < Lo)
                        m = k32 ? _mm_slli_epi32(x, Lo - S) : _mm_slli_epi16(x, Lo - S);
                    return _mm_and_si128(m, mask);
                }
            }
        };
        __m128i o = _mm_setzero_si128();
        ((o = _mm_or_si128(o, field.template operator()<c>())), ...);
        return o;
    }
    (std::make_integer_sequence<MUINT32, 4>{});
}

template <MUINT32 V, MUINT32 G>
class PackedDirectStage final : public PixelConverter {
public:
    using PixelConverter::PixelConverter;
    static constexpr MUINT32 kPixelBytes = kPackedLayoutTable[V].bytes;
    static constexpr MUINT32 kTexelBytes = kColorGroupLayouts[G].texelBytes;
    static constexpr bool kWordCopy = SameTexelGroup(V) == static_cast<MINT32>(G);
    void process(const void* pvSource, void* pvDest, MUINT8 ucReverse) override {
        if constexpr (kWordCopy) {
            if (!ucReverse) {
                if (count > 0) CopyPixelBytes(pvDest, pvSource, static_cast<MUINT64>(count) * kPixelBytes);
                return;
            }
            ConvertSpan<kPixelBytes, kTexelBytes>(pvSource, pvDest, count, ucReverse,
                                                  [](const MUINT8* s, MUINT8* d) { std::memcpy(d, s, kPixelBytes); });
        } else if constexpr (kPixelBytes == 1) {
            // A one-byte pixel has 256 texels: converted once, then copied.
            static const TexelTable s_oTable = [] {
                TexelTable t;
                for (MUINT32 b = 0; b < 256; ++b) {
                    const MUINT8 ucPixel = static_cast<MUINT8>(b);
                    PackedDirectTexel<V, G>(&ucPixel, t.texel[b]);
                }
                return t;
            }();
            ConvertSpan<kPixelBytes, kTexelBytes>(pvSource, pvDest, count, ucReverse, [](const MUINT8* s, MUINT8* d) {
                std::memcpy(d, s_oTable.texel[*s], kTexelBytes);
            });
        } else {
            ConvertSpan<kPixelBytes, kTexelBytes>(pvSource, pvDest, count, ucReverse, PackedDirectTexel<V, G>);
        }
    }

private:
    struct TexelTable {
        MUINT8 texel[256][kTexelBytes];
    };
};

// Texels of group G straight into packed pixels of layout V, for readbacks
// without transfer: the group's reader, the clamp, the layout's pack rule per
// pixel, as the quad route computes them; a copy where the layout is the
// group's texel; field codes moved and recoded where the group is fixed-point.
template <MUINT32 G, MUINT32 V>
class PackedReadbackDirectStage final : public ReadbackDirectConverter {
public:
    using ReadbackDirectConverter::ReadbackDirectConverter;
    static constexpr MUINT32 kPixelBytes = kPackedLayoutTable[V].bytes;
    static constexpr MUINT32 kTexelBytes = kColorGroupLayouts[G].texelBytes;
    static constexpr bool kCopy = SameTexelGroup(V) == static_cast<MINT32>(G);
    static constexpr bool kFieldCodes = !kCopy && PackedReadbackByFields(G, V);
    void process(const void* pvSource, void* pvDest, MUINT8 ucReverse) override {
        if constexpr (kCopy) {
            if (!ucReverse) {
                if (count > 0) CopyPixelBytes(pvDest, pvSource, static_cast<MUINT64>(count) * kPixelBytes);
                return;
            }
            ConvertSpan<kTexelBytes, kPixelBytes>(pvSource, pvDest, count, ucReverse,
                                                  [](const MUINT8* s, MUINT8* d) { std::memcpy(d, s, kPixelBytes); });
        } else if constexpr (kFieldCodes) {
            if (!ucReverse) {
                // Forward rows: where the fields only move, a register of
                // pixels at a time, the rest one by one.
                const MUINT8* s = static_cast<const MUINT8*>(pvSource);
                MUINT8* d = static_cast<MUINT8*>(pvDest);
                MINT32 i = 0;
                if constexpr (PackedReadbackMovesFields(G, V)) {
                    constexpr MINT32 kLanes = 16 / kPixelBytes;
                    for (; i + kLanes <= count; i += kLanes) {
                        const __m128i x = _mm_loadu_si128(
                            reinterpret_cast<const __m128i*>(s + static_cast<MUINT64>(i) * kTexelBytes));
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + static_cast<MUINT64>(i) * kPixelBytes),
                                         PackedReadbackFieldLanes<G, V>(x));
                    }
                }
                for (; i < count; ++i)
                    PackedReadbackFieldPixel<G, V>(s + static_cast<MUINT64>(i) * kTexelBytes,
                                                   d + static_cast<MUINT64>(i) * kPixelBytes);
                return;
            }
            ConvertSpan<kTexelBytes, kPixelBytes>(pvSource, pvDest, count, ucReverse, PackedReadbackFieldPixel<G, V>);
        } else {
            ConvertSpan<kTexelBytes, kPixelBytes>(pvSource, pvDest, count, ucReverse, Pixel);
        }
    }

private:
    static void Pixel(const MUINT8* s, MUINT8* d) {
        FloatQuad q = ReadTexel<G>(s);
        // Fixed-point texels read into [0, 1] already.
        if constexpr (!IsFixedGroup(G)) ClampUnitQuad(q);
        if constexpr (SameTexelGroup(V) >= 0)
            WriteTexel<static_cast<MUINT32>(SameTexelGroup(V))>(q, d);
        else
            PackPackedPixel<V>(q, d);
    }
};

// ---------------------------------------------------------------------------
// The names of the layouts' classes. Unpack stages and pack writers of the
// seven layouts that are a group's texel are that group's reader and writer.
// clang-format off
#define R7V_PACKED_LAYOUT_NAMES(X)                                                                             \
    X(kPacked332, 332) X(kPacked233Rev, 233Rev) X(kPacked565, 565) X(kPacked565Rev, 565Rev)                  \
    X(kPacked4444, 4444) X(kPacked4444Rgba, 4444Rgba) X(kPacked4444RevL, 4444Rev)                            \
    X(kPacked4444RevRgba, 4444RevRgba) X(kPacked5551, 5551) X(kPacked5551Rgba, 5551Rgba)                     \
    X(kPacked1555RevL, 1555Rev) X(kPacked1555RevRgba, 1555RevRgba) X(kPacked8888, 8888)                      \
    X(kPacked8888Rgba, 8888Rgba) X(kPacked8888RevL, 8888Rev) X(kPacked8888RevRgba, 8888RevRgba)              \
    X(kPacked1010102, 1010102) X(kPacked1010102Rgba, 1010102Rgba) X(kPacked2101010RevL, 2101010Rev)          \
    X(kPacked2101010RevRgba, 2101010RevRgba)
// clang-format on

template <MUINT32 V>
using PackedUnpackStage =
    std::conditional_t<(SameTexelGroup(V) >= 0),
                       DestToQuadStage<static_cast<MUINT32>(SameTexelGroup(V) < 0 ? 0 : SameTexelGroup(V))>,
                       PackedToQuadStage<V>>;
template <MUINT32 V>
using PackedPackStage =
    std::conditional_t<(SameTexelGroup(V) >= 0),
                       QuadToDestStage<static_cast<MUINT32>(SameTexelGroup(V) < 0 ? 0 : SameTexelGroup(V))>,
                       QuadToPackedStage<V>>;

// clang-format off
#define R7V_PACKED_ALIASES(V, Name)                                \
    using QuadToPacked##Name##Sum = QuadToPackedSumStage<V>;       \
    using Packed##Name##Swap = PackedSwapStage<V>;
// clang-format on
R7V_PACKED_LAYOUT_NAMES(R7V_PACKED_ALIASES)
#undef R7V_PACKED_ALIASES
// Unpack and pack classes of their own for thirteen layouts; the other seven
// are the group readers and writers named in DestStages.h (Packed565ToQuad,
// QuadToDest23, ...), with Dest31ToQuad and Dest42ToQuad for the GL_RGBA forms
// of 8_8_8_8_REV and 2_10_10_10_REV.
// clang-format off
#define R7V_PACKED_OWN(X)                                                                                   \
    X(kPacked332, 332) X(kPacked233Rev, 233Rev) X(kPacked565Rev, 565Rev) X(kPacked4444, 4444)               \
    X(kPacked4444Rgba, 4444Rgba) X(kPacked4444RevRgba, 4444RevRgba) X(kPacked5551, 5551)                    \
    X(kPacked5551Rgba, 5551Rgba) X(kPacked1555RevRgba, 1555RevRgba) X(kPacked8888, 8888)                    \
    X(kPacked8888Rgba, 8888Rgba) X(kPacked1010102, 1010102) X(kPacked1010102Rgba, 1010102Rgba)
// clang-format on
// clang-format off
#define R7V_PACKED_OWN_ALIASES(V, Name)                  \
    using Packed##Name##ToQuad = PackedToQuadStage<V>;   \
    using QuadToPacked##Name = QuadToPackedStage<V>;
// clang-format on
R7V_PACKED_OWN(R7V_PACKED_OWN_ALIASES)
#undef R7V_PACKED_OWN_ALIASES
#undef R7V_PACKED_OWN

// GL_UNSIGNED_INT_8_8_8_8_REV with swap-bytes set: its element is the whole
// 32-bit pixel, so its bytes are reversed (the copying Packed8888RevSwap
// serves GL_UNSIGNED_BYTE in GL_BGRA order).
using Packed8888RevWordSwap = PixelSwapStage<4>;

// The 440 direct stages: Packed<V>ToDest<code>.
#define R7V_PACKED_DIRECT_ALIAS(V, Name, G, Code) using Packed##Name##ToDest##Code = PackedDirectStage<V, G>;
#define R7V_PACKED_DIRECT_LAYOUT(V, Name) R7V_COLOR_GROUP_CODES(R7V_PACKED_DIRECT_ALIAS, V, Name)
R7V_PACKED_LAYOUT_NAMES(R7V_PACKED_DIRECT_LAYOUT)
#undef R7V_PACKED_DIRECT_LAYOUT
#undef R7V_PACKED_DIRECT_ALIAS
static_assert(kPackedLayouts * kColorGroups == 440);
static_assert(PackedDirectStage<kPacked565, 7>::kWordCopy && PackedDirectStage<kPacked8888RevRgba, 9>::kWordCopy &&
              !PackedDirectStage<kPacked565Rev, 7>::kWordCopy);
