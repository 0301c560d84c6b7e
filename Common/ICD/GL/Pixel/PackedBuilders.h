// Builders of the packed types' pipelines: per type, one builder for each
// colour group (client data in any format but GL_RGBA), and for the eight
// types with alpha one GL_RGBA builder, which picks the group's constructor
// from its table. Both are the colour builder template over the packed
// client policy of one layout; the 8_8_8_8_REV block also serves
// GL_UNSIGNED_BYTE data in GL_BGRA order.
//
// The factory's tables reach the builders through the declarations below;
// the instances are made in the translation units PackedBuilders<Types>.cpp
// through R7V_PACKED_BUILDERS.
#pragma once

#include "Common/ICD/GL/Pixel/PixelRequest.h"

namespace pixelbuild {

// One packed type: its GL type, the layout of its data in every format but
// GL_RGBA (GL_RGB for the four without alpha, else GL_BGRA order), the
// layout of its GL_RGBA data (-1: the type has no GL_RGBA builder), and the
// bytes of a pixel.
struct PackedTypeRow {
    GLenum type;
    MUINT8 layout;
    MINT8 rgbaLayout;
    MUINT8 bytes;
};

// The builder of packed type T (its position in kPackedTypeEnums) and group G.
template <MUINT32 T, MUINT32 G>
PixelPipeline* PackedColor(const PixelRequest* r, MUINT32, MUINT32);
// The GL_RGBA builder of packed type T.
template <MUINT32 T>
PixelPipeline* PackedRgba(const PixelRequest* r, MUINT32, MUINT32);

}  // namespace pixelbuild

#ifdef R7V_PACKED_BUILDERS_DEFINE

#include <type_traits>

#include "Common/ICD/GL/Pixel/ColorBuilders.h"
#include "Common/ICD/GL/Pixel/PackedStages.h"

namespace pixelbuild {

// clang-format off
inline constexpr PackedTypeRow kPackedTypeRows[kPackedTypes] = {
    {0x8032, kPacked332,         -1,                    1},  // 3_3_2
    {0x8362, kPacked233Rev,      -1,                    1},  // 2_3_3_REV
    {0x8363, kPacked565,         -1,                    2},  // 5_6_5
    {0x8364, kPacked565Rev,      -1,                    2},  // 5_6_5_REV
    {0x8033, kPacked4444,        kPacked4444Rgba,       2},  // 4_4_4_4
    {0x8365, kPacked4444RevL,    kPacked4444RevRgba,    2},  // 4_4_4_4_REV
    {0x8034, kPacked5551,        kPacked5551Rgba,       2},  // 5_5_5_1
    {0x8366, kPacked1555RevL,    kPacked1555RevRgba,    2},  // 1_5_5_5_REV
    {0x8035, kPacked8888,        kPacked8888Rgba,       4},  // 8_8_8_8
    {0x8367, kPacked8888RevL,    kPacked8888RevRgba,    4},  // 8_8_8_8_REV
    {0x8036, kPacked1010102,     kPacked1010102Rgba,    4},  // 10_10_10_2
    {0x8368, kPacked2101010RevL, kPacked2101010RevRgba, 4},  // 2_10_10_10_REV
};
// clang-format on

constexpr bool PackedTypeRowsSound() {
    MUINT32 uiRgba = 0;
    for (MUINT32 t = 0; t < kPackedTypes; ++t) {
        const PackedTypeRow& R = kPackedTypeRows[t];
        const PackedLayout& L = kPackedLayoutTable[R.layout];
        if (R.type != kPackedTypeEnums[t] || L.type != R.type || L.rgba != 0 || L.bytes != R.bytes) return false;
        // The first four types carry no alpha and have no GL_RGBA builder.
        if ((R.rgbaLayout >= 0) != (L.width[3] != 0) || (R.rgbaLayout >= 0) != (t >= 4)) return false;
        if (R.rgbaLayout >= 0) {
            const PackedLayout& A = kPackedLayoutTable[R.rgbaLayout];
            if (A.type != R.type || A.rgba != 1 || A.bytes != R.bytes) return false;
            ++uiRgba;
        }
    }
    return uiRgba == 8;
}
static_assert(PackedTypeRowsSound());

// The packed client policy of layout V: the layout's unpack and pack stages
// (a group's reader and writer where the layout is that group's texel), its
// luminance-sum writer, its byte-order stage, its direct upload stages and
// its direct readback stages (none for the luminance sum).
template <MUINT32 V>
struct PackedClient {
    using Reader = PackedUnpackStage<V>;
    using Writer = PackedPackStage<V>;
    using SumWriter = QuadToPackedSumStage<V>;
    using Swap = PackedSwapStage<V>;
    template <MUINT32 G>
    using Direct = PackedDirectStage<V, G>;
    static constexpr MUINT32 kPixelBytes = kPackedLayoutTable[V].bytes;
    static constexpr bool kSwapDirect = true;

    // The format check lets no luminance format reach a packed type; a
    // request that has one anyway writes ReadPixels' sum in mode 3.
    static bool Sum(const PixelRequest* r) {
        return r->pipelineMode == 3 && (r->format == glenum::LUMINANCE || r->format == glenum::LUMINANCE_ALPHA);
    }
    static PixelConverter* NewWriter(MINT32 n, bool bSum) {
        if (bSum) return MNew<SumWriter>(n);
        return MNew<Writer>(n);
    }
    static constexpr bool HasReadbackDirect(bool bSum) { return !bSum; }
    template <MUINT32 G>
    static ReadbackDirectConverter* NewReadbackDirect(MINT32 n, bool) {
        return MNew<PackedReadbackDirectStage<G, V>>(n);
    }
    static ByteSwapStage* ByteOrder(const PixelRequest* r, MINT32 n, bool bBuffer) {
        // 8_8_8_8_REV words swap as whole 32-bit pixels; the same bytes
        // given as GL_UNSIGNED_BYTE components keep their order.
        if constexpr (V == kPacked8888RevL)
            if (r->type == glenum::UNSIGNED_INT_8_8_8_8_REV)
                return ClientByteOrder<Packed8888RevWordSwap>(r, n, kPixelBytes, bBuffer);
        return ClientByteOrder<Swap>(r, n, kPixelBytes, bBuffer);
    }
};

template <MUINT32 T, MUINT32 G>
PixelPipeline* PackedColor(const PixelRequest* r, MUINT32, MUINT32) {
    return ColorBuilder<PackedClient<kPackedTypeRows[T].layout>, G>(r);
}

// The constructors of a GL_RGBA builder: upload and readback per group, the
// direct upload per group, one unpack.
struct PackedRgbaConstructors {
    PipelineInit upload[kColorGroups];
    PipelineInit readback[kColorGroups];
    PipelineInit direct[kColorGroups];
    PipelineInit unpack;
};
template <MUINT32 V, std::size_t... G>
constexpr PackedRgbaConstructors MakeRgbaConstructors(std::index_sequence<G...>) {
    using C = PackedClient<V>;
    return {{&InitQuadUpload<C, G>...}, {&InitReadback<C, G>...}, {&InitDirectUpload<C, G>...}, &InitUnpack<C>};
}
template <MUINT32 T>
inline constexpr PackedRgbaConstructors kPackedRgbaConstructors =
    MakeRgbaConstructors<static_cast<MUINT32>(kPackedTypeRows[T].rgbaLayout)>(std::make_index_sequence<kColorGroups>{});

// 22 upload and 22 readback constructors per group and one unpack constructor:
// 45 per type, 360 over the eight types with alpha.
inline constexpr MUINT32 kPackedRgbaConstructorsPerType =
    sizeof(PackedRgbaConstructors::upload) / sizeof(PipelineInit) +
    sizeof(PackedRgbaConstructors::readback) / sizeof(PipelineInit) + 1;
static_assert(kPackedRgbaConstructorsPerType * 8 == 360);
// 22 builders for each of the twelve types.
static_assert(kPackedTypes * kColorGroups == 264);

template <MUINT32 T>
PixelPipeline* PackedRgba(const PixelRequest* r, MUINT32, MUINT32) {
    static_assert(kPackedTypeRows[T].rgbaLayout >= 0, "a type without alpha has no GL_RGBA builder");
    const MINT32 iGroup = ColorGroupOf(r->destFormat);
    if (iGroup < 0) return nullptr;
    const PackedRgbaConstructors& c = kPackedRgbaConstructors<T>;
    return BuildColorPipeline(r, {c.upload[iGroup], c.direct[iGroup], c.readback[iGroup], c.unpack, nullptr});
}

// The examples: the 8_8_8_8_REV block's group-20 direct stage copies words;
// its GL_RGBA data reads and writes as group 31's texel; 5_6_5 is group 23's
// texel, 4_4_4_4_REV group 26's, 1_5_5_5_REV group 24's, 2_10_10_10_REV
// group 40's and in GL_RGBA group 42's.
static_assert(PackedClient<kPackedTypeRows[kPacked8888Rev].layout>::Direct<ColorGroupOf(20)>::kWordCopy);
static_assert(std::is_same_v<PackedClient<kPacked8888RevRgba>::Reader, Dest31ToQuad> &&
              std::is_same_v<PackedClient<kPacked8888RevRgba>::Writer, QuadToDest31>);
static_assert(std::is_same_v<PackedClient<kPacked565>::Reader, Packed565ToQuad> &&
              std::is_same_v<PackedClient<kPacked565>::Writer, QuadToDest23> &&
              std::is_same_v<PackedClient<kPacked4444RevL>::Writer, QuadToDest26> &&
              std::is_same_v<PackedClient<kPacked1555RevL>::Reader, Packed1555RevToQuad> &&
              std::is_same_v<PackedClient<kPacked2101010RevL>::Writer, QuadToDest40> &&
              std::is_same_v<PackedClient<kPacked2101010RevRgba>::Reader, Dest42ToQuad>);
static_assert(std::is_same_v<PackedClient<kPacked332>::Reader, Packed332ToQuad> &&
              std::is_same_v<PackedClient<kPacked4444Rgba>::Writer, QuadToPacked4444Rgba> &&
              std::is_same_v<PackedClient<kPacked1010102>::SumWriter, QuadToPacked1010102Sum>);

}  // namespace pixelbuild

// The instances of packed type T: its 22 group builders and, for a type with
// alpha, its GL_RGBA builder.
#define R7V_PB_PACKED(T, G) \
    template PixelPipeline* pixelbuild::PackedColor<T, G>(const PixelRequest*, MUINT32, MUINT32);
// clang-format off
#define R7V_PACKED_GROUP_BUILDERS(T)                                                                              \
    R7V_PB_PACKED(T, 0) R7V_PB_PACKED(T, 1) R7V_PB_PACKED(T, 2) R7V_PB_PACKED(T, 3) R7V_PB_PACKED(T, 4)             \
    R7V_PB_PACKED(T, 5) R7V_PB_PACKED(T, 6) R7V_PB_PACKED(T, 7) R7V_PB_PACKED(T, 8) R7V_PB_PACKED(T, 9)             \
    R7V_PB_PACKED(T, 10) R7V_PB_PACKED(T, 11) R7V_PB_PACKED(T, 12) R7V_PB_PACKED(T, 13) R7V_PB_PACKED(T, 14)        \
    R7V_PB_PACKED(T, 15) R7V_PB_PACKED(T, 16) R7V_PB_PACKED(T, 17) R7V_PB_PACKED(T, 18) R7V_PB_PACKED(T, 19)        \
    R7V_PB_PACKED(T, 20) R7V_PB_PACKED(T, 21)
// clang-format on
#define R7V_PACKED_RGBA_BUILDER(T) \
    template PixelPipeline* pixelbuild::PackedRgba<T>(const PixelRequest*, MUINT32, MUINT32);

#endif  // R7V_PACKED_BUILDERS_DEFINE
