// The GL side's resource descriptions: format translation, flag bytes,
// kind and pool codes, and the size records of textures with borders, mip
// levels, cube faces and block-compressed formats.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLResourceDesc.h"
#include "shader/codegen/TextureUnits.h"

namespace {

using namespace GlResourceDesc;

// Every float format (103 to 114) lies in the RGBA halves (21) or floats (22);
// BGR8 (22) and RGB8 (32) lie in the 8-bit RGBA formats (12, 14), so that a
// clear of them writes the alpha byte one as it is given, not zero.
TEST(GlResourceDesc, FormatCodes) {
    constexpr MUINT32 kNone = 0xFFFFFFFFu;
    struct Row {
        MUINT32 code, format;
    } rows[] = {{21, 12},  {23, 10},  {20, 13},    {31, 14},    {32, 14},   {67, 0},      {72, 5},
                {100, 92}, {104, 22}, {27, kNone}, {19, kNone}, {0, kNone}, {103, 21},    {105, 21},
                {106, 22}, {107, 21}, {110, 22},   {113, 21},   {114, 22},  {115, kNone}, {22, 12}};
    for (const Row& r : rows) EXPECT_EQ(DestFormatToResourceFormat(r.code), r.format) << r.code;
}

// Only GL_ALPHA8, whose one byte the unit reads into colour and alpha alike,
// asks its samplers to convert the texel (to (0, 0, 0, A)), and only the
// colour-only DXT1 form, which the unit reads as one-bit-alpha DXT1, to set
// its alpha to 1: luminance, luminance-alpha, intensity, the colour formats
// and the DXT forms with alpha are delivered as their GL base format gives
// them.
TEST(GlResourceDesc, SamplingDescriptorByFormatCode) {
    struct Row {
        MUINT32 code, word;
    } rows[] = {{28, kConvertAlpha << 8}, {50, 0}, {53, 0}, {51, 0}, {90, 0}, {31, 0}, {32, 0}, {75, 0}, {0, 0},
                {68, kConvertOneAlpha},   {67, 0}, {70, 0}, {72, 0}};
    for (const Row& r : rows) EXPECT_EQ(SamplingDescriptorWord(r.code), r.word) << r.code;
}

// A texture keeps a clear value only when its format can hold it; anything
// else leaves the value all ones and the marker clear.
TEST(GlResourceDesc, ClearValueByFormat) {
    constexpr MUINT32 kAll = 0xFFFFFFFFu;
    struct Row {
        MUINT32 format, value, kept, marker;
    } rows[] = {{6, 0xFFFF, 0xFFFF, kAll},
                {10, 0x1234, 0x1234, kAll},
                {48, 0xFFFF, 0xFFFF, kAll},
                {8, 0x10000, kAll, 0},
                {12, 0xDEADBEEF, 0xDEADBEEF, kAll},
                {13, 0, 0, kAll},
                {43, 0xFF, 0xFF, kAll},
                {47, 0x100, kAll, 0},
                {44, 7, 7, kAll},
                {5, 1, kAll, 0},
                {11, 1, kAll, 0},
                {45, 1, kAll, 0},
                {49, 1, kAll, 0},
                {21, 0, kAll, 0}};
    for (const Row& r : rows) {
        const TextureClearValue v = ClearValueForFormat(r.format, r.value);
        EXPECT_EQ(v.value, r.kept) << r.format << " " << r.value;
        EXPECT_EQ(v.marker, r.marker) << r.format << " " << r.value;
    }
}

TEST(GlResourceDesc, KindPoolAndFlagBytes) {
    EXPECT_EQ(ResourcePoolCode(kFlagBuffer | kFlagClientMemory), 1u);
    EXPECT_EQ(ResourcePoolCode(kFlagBuffer | kFlagStatic), 3u);
    EXPECT_EQ(ResourcePoolCode(kFlagBuffer), 2u);
    EXPECT_EQ(ResourcePoolCode(kFlagDmaA), 4u);
    EXPECT_EQ(ResourcePoolCode(kFlagDmaA | kFlagStatic), 3u);
    EXPECT_EQ(ResourcePoolCode(kFlagDmaB), 1u);
    EXPECT_EQ(ResourcePoolCode(kFlagPlanar | kFlagDmaB), 2u) << "bit 8 first";
    EXPECT_EQ(ResourcePoolCode(0), 2u);
    EXPECT_EQ(ResourceKindCode(0, 0, 2), 16u);
    EXPECT_EQ(ResourceKindCode(kFlagPlanar, 0, 0), 15u);
    EXPECT_EQ(ResourceKindCode(kFlagDepth, 0, 0), 13u);
    EXPECT_EQ(ResourceKindCode(kFlagBuffer, 0, 0), 1u);
    EXPECT_EQ(ResourceKindCode(0, 0, 0), 17u);
    EXPECT_EQ(ResourceKindCode(0, 0, 5), 17u) << "type 5 is not among 2, 3, 4";
    EXPECT_EQ(BuildResourceFlagBytes(kFlagPlanar | kFlagDepth, 0, 0), 0x3u);
    EXPECT_EQ(BuildResourceFlagBytes(0, 0, 4), 0x30000u);
    EXPECT_EQ(BuildResourceFlagBytes(0, 0, 3), 0x50000u);
    EXPECT_EQ(BuildResourceFlagBytes(kFlagDmaA | kFlagDmaB, 0, 0), 0x180000u);
}

TEST(GlResourceDesc, BorderedMipmappedTexture) {
    SizeRecords r;
    ASSERT_TRUE(BuildSizeRecords(kFlagBorder | kFlagMipmapped, 2, 12, 5, 3, 1, 3, &r));
    ASSERT_EQ(r.uiCount, 4u);
    EXPECT_EQ(r.uiLevelField, 4u);
    const MUINT32 want[4][2] = {{3, 1}, {1, 1}, {1, 1}, {1, 1}};
    for (MUINT32 i = 0; i < 4; ++i) {
        EXPECT_EQ(r.aoRecords[i].uiWidth, want[i][0]) << i;
        EXPECT_EQ(r.aoRecords[i].uiHeight, want[i][1]) << i;
        EXPECT_EQ(r.aoRecords[i].uiPitch, 0u);
    }
}

TEST(GlResourceDesc, CubeFacesOneAfterAnother) {
    SizeRecords r;
    ASSERT_TRUE(BuildSizeRecords(kFlagMipmapped, 4, 12, 8, 8, 0, 1, &r));
    ASSERT_EQ(r.uiCount, 12u);
    for (MUINT32 f = 0; f < 6; ++f) {
        EXPECT_EQ(r.aoRecords[2 * f].uiWidth, 8u) << f;
        EXPECT_EQ(r.aoRecords[2 * f + 1].uiWidth, 4u) << f;
        EXPECT_EQ(r.aoRecords[2 * f].uiDepth, 1u) << "depth 0 counts as 1";
    }
    EXPECT_FALSE(BuildSizeRecords(kFlagMipmapped, 4, 12, 8, 8, 0, 32, &r)) << "33 levels do not fit";
}

TEST(GlResourceDesc, BlockCompressedPitches) {
    struct Row {
        MUINT32 format, width, pitch;
    } rows[] = {{1, 7, 16}, {0, 7, 16}, {5, 7, 32}, {3, 7, 32}, {0, 8, 16}, {3, 9, 48}};
    for (const Row& row : rows) {
        SizeRecords r;
        ASSERT_TRUE(BuildSizeRecords(0, 2, row.format, row.width, 7, 1, 0, &r));
        EXPECT_EQ(r.aoRecords[0].uiPitch, row.pitch) << row.format << " " << row.width;
        EXPECT_EQ(r.aoRecords[0].uiSize, 2 * row.pitch) << "height 7: two block rows";
    }
}

TEST(GlResourceDesc, OtherTypesKeepOneRecord) {
    SizeRecords r;
    ASSERT_TRUE(BuildSizeRecords(kFlagBuffer, 0, 92, 100, 1, 0, 5, &r));
    EXPECT_EQ(r.uiCount, 1u);
    EXPECT_EQ(r.uiLevelField, 0u);
    EXPECT_EQ(r.aoRecords[0].uiDepth, 0u);
    ASSERT_TRUE(BuildSizeRecords(0x08, 0, 92, 100, 1, 0, 5, &r));
    EXPECT_EQ(r.uiLevelField, 1u);
    EXPECT_EQ(r.aoRecords[0].uiDepth, 1u);
}

TEST(GlCopyClip, DestinationBoxBeyondTheSurface) {
    // 64x64 surfaces; the destination box reaches 16 pixels past the right edge.
    GlCopyRequest q{1, 2, {0, 0, 0, 32, 32, 1}, {48, 8, 0, 80, 40, 1}};
    Rect32 s{}, d{};
    ASSERT_TRUE(ClipSurfaceCopy(q, 64, 64, 64, 64, &s, &d));
    EXPECT_EQ(s, (Rect32{0, 0, 16, 32})) << "cut to the clipped size from the source's corner";
    EXPECT_EQ(d, (Rect32{48, 8, 64, 40})) << "lands at the destination box's corner";
}

// A destination box that starts before the surface gives up the same
// columns and rows of the source: each pixel lands where the box puts it,
// none before the surface's first (the copy never starts at a negative
// coordinate); extreme boxes clip without overflow.
TEST(GlCopyClip, DestinationBoxBeforeTheSurface) {
    struct Row {
        GlCopyRequest q;
        Rect32 source, destination;
    } rows[] = {
        {{1, 2, {10, 5, 0, 30, 25, 1}, {-8, 20, 0, 12, 40, 1}}, {18, 5, 30, 25}, {0, 20, 12, 40}},
        {{1, 2, {3, 20, 0, 23, 40, 1}, {12, -6, 0, 32, 14, 1}}, {3, 26, 23, 40}, {12, 0, 32, 14}},
        {{1, 2, {0, 0, 0, 40, 40, 1}, {-10, 40, 0, 30, 80, 1}}, {10, 0, 40, 24}, {0, 40, 30, 64}},
        {{1, 2, {0, 0, 0, 64, 64, 1}, {INT32_MIN, INT32_MIN, 0, 16, 16, 1}}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Row& r : rows) {
        Rect32 s{}, d{};
        const bool copies = ClipSurfaceCopy(r.q, 64, 64, 64, 64, &s, &d);
        EXPECT_EQ(copies, r.destination.right != 0) << r.q.aiDestinationBox[0];
        if (!copies) continue;
        EXPECT_EQ(s, r.source) << r.q.aiDestinationBox[0];
        EXPECT_EQ(d, r.destination) << r.q.aiDestinationBox[0];
    }
}

TEST(GlCopyClip, SourceOutsideCopiesNothing) {
    GlCopyRequest q{1, 2, {70, 0, 0, 90, 10, 1}, {0, 0, 0, 20, 10, 1}};
    Rect32 s{}, d{};
    EXPECT_FALSE(ClipSurfaceCopy(q, 64, 64, 64, 64, &s, &d));
    GlCopyRequest q2{1, 2, {0, 0, 0, 20, 10, 1}, {-30, 0, 0, -10, 10, 1}};
    EXPECT_FALSE(ClipSurfaceCopy(q2, 64, 64, 64, 64, &s, &d)) << "destination wholly outside";
}

TEST(GlEnums, EqualTheHeaders) {
    EXPECT_EQ(kGlFormatRgba, static_cast<MUINT32>(GL_RGBA));
    EXPECT_EQ(kGlFormatBgra, static_cast<MUINT32>(GL_BGRA));
}

TEST(GlDeviceOptions, GlValuesOverTheRenderCoreRecord) {
    RsDeviceConfig c;
    FillGlDeviceOptions(&c, 5, 9, 5, 1);
    EXPECT_EQ(c.Word(0), 5u);
    EXPECT_EQ(c.Word(1), 9u);
    EXPECT_EQ(c.Word(2), 5u);
    EXPECT_EQ(c.Word(3), 1u);
    EXPECT_EQ(c.Word(6), 0xFEFEFEFEu);
    EXPECT_EQ(c.Word(30), 0xFEFEFEFEu);
    EXPECT_EQ(c.Word(43), 704u);
    EXPECT_EQ(c.Word(52), 3u);
    EXPECT_EQ(c.Word(55), 0x200u);
    EXPECT_EQ(c.Word(59), 0x80000000u);
    EXPECT_EQ(c.Word(64), 1u);
    // Fields 66..70 of the GL record are the render core's 65..69, reached through the pointers.
    const MUINT32 tail[5] = {3, 35, 0, 3, 0};
    for (MUINT32 i = 0; i < 5; ++i) EXPECT_EQ(*c.Pointer(44 + i), tail[i]) << i;
}

}  // namespace
