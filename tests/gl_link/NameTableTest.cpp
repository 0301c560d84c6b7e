// Display-list names, parameter value counts and client image sizes.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <vector>

#include "Common/ICD/OS/Lists/GLNameTable.h"

namespace {

// The allocator is acquired before the table is set up and released only after the table is
// destroyed, so the table's memory goes back while the allocator still holds it. Each test starts
// with a fresh table.
class NameTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalAllocator::Acquire();
        GLNameTable::Init(&t);
    }
    void TearDown() override {
        GLNameTable::Destroy(&t);
        GlobalAllocator::Release();
    }
    // Both ends of a pair are inclusive: {1, 9} means nine free names. The order is the table's
    // own, so a comparison also checks how the ranges are sorted and merged.
    std::vector<std::pair<MUINT32, MUINT32>> Ranges() {
        std::vector<std::pair<MUINT32, MUINT32>> r;
        for (MUINT32 i = 0; i < t.RangeCount(); ++i) r.emplace_back(t.RangeAt(i).uiFirst, t.RangeAt(i).uiLast);
        return r;
    }
    // Makes a name count as used: marking it adjusts the mark and the free ranges, and the entry
    // makes IsName answer true. The ASSERT leaves only this helper, so a calling test runs on
    // after a failure.
    void Define(MUINT32 name) {
        GLNameTable::MarkDefined(&t, name);
        ASSERT_NE(GLNameTable::FindOrCreate(&t, name, true), nullptr);
    }
    GLNameTable t;
};

// The mark is the highest name given out. It starts at 0, so three names are 1-3 and the next two
// are 4-5. An empty request returns 0, the value that also reports failure, and moves nothing.
TEST_F(NameTableTest, RangesFromAFreshTable) {
    EXPECT_EQ(GLNameTable::GenRange(&t, 0), 0u);
    EXPECT_EQ(GLNameTable::GenRange(&t, 3), 1u);
    EXPECT_EQ(t.Mark(), 3u);
    EXPECT_EQ(GLNameTable::GenRange(&t, 2), 4u);
    EXPECT_EQ(t.Mark(), 5u);
}

// The mark jumps from 0 to 10, and the names passed over become one free range. Asking for nine
// fits that range exactly, so it disappears instead of staying behind empty.
TEST_F(NameTableTest, DefiningAboveTheMarkFreesTheGap) {
    Define(10);
    EXPECT_EQ(Ranges(), (std::vector<std::pair<MUINT32, MUINT32>>{{1, 9}}));
    EXPECT_EQ(t.Mark(), 10u);
    EXPECT_TRUE(GLNameTable::IsName(&t, 10));
    EXPECT_EQ(GLNameTable::GenRange(&t, 9), 1u);
    EXPECT_TRUE(Ranges().empty());
}

TEST_F(NameTableTest, NamesInUseSplitAFreeRange) {
    Define(10);
    Define(4);  // inside the free range [1, 9]: stays there, skipped by the in-use test
    EXPECT_EQ(GLNameTable::GenRange(&t, 5), 5u) << "1-3 are too few, 4 is in use";
    // Names 5-9 were taken and the remainder ends before 4, so a name in use is no longer inside a
    // free range.
    EXPECT_EQ(Ranges(), (std::vector<std::pair<MUINT32, MUINT32>>{{1, 3}}));
    EXPECT_EQ(GLNameTable::GenRange(&t, 2), 1u);
}

TEST_F(NameTableTest, DeleteRangeClampsAtTheMarkAndLowersIt) {
    EXPECT_EQ(GLNameTable::GenRange(&t, 8), 1u);
    Define(6);
    // The second number is a count: 5-14 is cut to 5-8 at the mark. Because the deleted names
    // reach the mark, it drops to 4 and no free range is recorded.
    GLNameTable::DeleteRange(&t, 5, 10);
    EXPECT_EQ(t.Mark(), 4u);
    EXPECT_TRUE(Ranges().empty());
    EXPECT_FALSE(GLNameTable::IsName(&t, 6)) << "its entry was deleted";
    GLNameTable::DeleteRange(&t, 50, 3);  // above the mark: nothing
    EXPECT_EQ(t.Mark(), 4u);
}

TEST_F(NameTableTest, AdjacentFreeRangesMergeOnlyFromBelow) {
    // The mark at 20 stays above every name deleted below, so those names go to the free ranges
    // instead of lowering the mark.
    EXPECT_EQ(GLNameTable::GenRange(&t, 20), 1u);
    GLNameTable::DeleteRange(&t, 1, 3);
    GLNameTable::DeleteRange(&t, 4, 3);
    EXPECT_EQ(Ranges(), (std::vector<std::pair<MUINT32, MUINT32>>{{1, 6}}));
    // These names are free already. Deleting them again must not list them twice, or a second {1,
    // 6} would still show in the last comparison.
    GLNameTable::DeleteRange(&t, 1, 6);
    EXPECT_EQ(GLNameTable::GenRange(&t, 6), 1u);
    GLNameTable::DeleteRange(&t, 4, 3);
    GLNameTable::DeleteRange(&t, 1, 3);
    EXPECT_EQ(Ranges(), (std::vector<std::pair<MUINT32, MUINT32>>{{1, 3}, {4, 6}}))
        << "a range right after stays apart";
}

// 0xFFFFFFF0 plus 15 is the largest 32-bit value. One more name would wrap to 0, so the request
// fails and leaves the mark where it was.
TEST_F(NameTableTest, TheNameSpaceDoesNotWrap) {
    EXPECT_EQ(GLNameTable::GenRange(&t, 0xFFFFFFF0u), 1u);
    EXPECT_EQ(GLNameTable::GenRange(&t, 15), 0xFFFFFFF1u) << "the mark reaches 0xFFFFFFFF exactly";
    EXPECT_EQ(t.Mark(), 0xFFFFFFFFu);
    EXPECT_EQ(GLNameTable::GenRange(&t, 1), 0u) << "past the top";
    EXPECT_EQ(t.Mark(), 0xFFFFFFFFu);
}

// A lookup alone creates an entry without a list, which does not make the number a name. Repeated
// lookups must return that same entry.
TEST_F(NameTableTest, LookupsOfUnknownNamesAddEmptyEntries) {
    DisplayListEntry* e = GLNameTable::Find(&t, 77);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->poList, nullptr);
    EXPECT_FALSE(GLNameTable::IsName(&t, 77));
    EXPECT_EQ(GLNameTable::Find(&t, 77), e);
    EXPECT_EQ(GLNameTable::Find(&t, 77 + 1024), GLNameTable::Find(&t, 77 + 1024)) << "same bucket, own entry";
    EXPECT_NE(GLNameTable::Find(&t, 77 + 1024), e);
}

// Counts are in values, not bytes: 16 for a matrix, 4 for a colour, 3 for a normal. A failing row
// prints its enum in hex, as the GL headers write it.
TEST(ParamValueCount, Table) {
    struct Row {
        MUINT32 e, n;
    } rows[] = {{GL_FOG_COLOR, 4},
                {GL_FOG_DENSITY, 1},
                {0x88C3, 16},
                {GL_CURRENT_NORMAL, 3},
                {GL_MODELVIEW_MATRIX, 16},
                {GL_MAP2_GRID_DOMAIN, 1},
                {GL_MAP1_GRID_SEGMENTS, 1},
                {GL_MAP2_GRID_SEGMENTS, 2},
                {GL_SPOT_DIRECTION, 3},
                {GL_COLOR_MATRIX, 16},
                {GL_POINT_DISTANCE_ATTENUATION, 3},
                {GL_ALIASED_LINE_WIDTH_RANGE, 2},
                {GL_CURRENT_RASTER_POSITION, 4},
                {GL_CURRENT_RASTER_INDEX, 1},
                {GL_COLOR_WRITEMASK, 4}};
    for (const Row& r : rows) EXPECT_EQ(ParamValueCount(r.e), r.n) << std::hex << r.e;
}

// ImageDesc is initialised from addresses, so the values live here as members, and an Image has to
// exist while its description is in use.
struct Image {
    MINT32 w, h, d = 1;
    MUINT32 format, type;
    PixelStoreUnpack store{0, 0, 0, 0, 0, 0, 4};
    const PixelStoreUnpack* pStore = &store;
    // After a plain copy, pStore still points at the source image's settings, and a skip set on
    // the copy would have no effect.
    ImageDesc Desc(bool threeD = false) {
        pStore = &store;  // this image's own settings, also in a copy
        ImageDesc i;
        if (threeD)
            i.InitWithDepthWord(&w, &h, &d, &format, &type, &pStore);
        else
            i.Init(&w, &h, &format, &type, &pStore);
        return i;
    }
};

TEST(ImageDesc, UnpackSizes) {
    Image rgb{3, 2, 1, GL_RGB, GL_UNSIGNED_BYTE};
    EXPECT_EQ(rgb.Desc().GetUnpackSize(), 24u) << "rows of 9 bytes padded to 12";
    Image skip = rgb;
    skip.store.iSkipRows = 1;
    skip.store.iSkipPixels = 2;
    // One skipped row and two image rows of 12 bytes, then two skipped pixels of 3 bytes: 42.
    EXPECT_EQ(skip.Desc().GetUnpackSize(), 3u * 12 + 2 * 3);
    Image rows = rgb;
    rows.store.iRowLength = 5;
    rows.store.iSkipPixels = 2;  // ignored with a row length
    // Five pixels of 3 bytes are 15, padded to 16.
    EXPECT_EQ(rows.Desc().GetUnpackSize(), 2u * 16);
    Image floats{3, 2, 1, GL_RGBA, GL_FLOAT};
    EXPECT_EQ(floats.Desc().GetUnpackSize(), 2u * 48) << "element size 4 is not below alignment 4";
    Image bitmap{10, 3, 1, 0, 0};
    ImageDesc b;
    b.InitBitmap(&bitmap.w, &bitmap.h, &bitmap.pStore);
    EXPECT_EQ(b.GetUnpackSize(), 3u * 4) << "rows of 10 bits padded to 32";
    // The row size itself is unpadded: 10 bits need 2 bytes.
    EXPECT_EQ(b.GetRowByteSize(), 2u);
    Image vol{4, 4, 2, GL_LUMINANCE, GL_UNSIGNED_BYTE};
    vol.store.iSkipImages = 1;
    // One skipped image and two real ones, each four rows of 4 bytes.
    EXPECT_EQ(vol.Desc(true).GetUnpackSize3D(), 3u * 16);
}

// A size of 0 is the refusal. The volume would need 4096 cubed texels of 32 bytes, 2^41 in all.
TEST(ImageDesc, NegativeAndHugeSizesAreRefused) {
    Image neg{-3, 2, 1, GL_RGB, GL_UNSIGNED_BYTE};
    EXPECT_EQ(neg.Desc().GetUnpackSize(), 0u);
    Image badStore{3, 2, 1, GL_RGB, GL_UNSIGNED_BYTE};
    badStore.store.iSkipRows = -1;
    EXPECT_EQ(badStore.Desc().GetUnpackSize(), 0u);
    Image huge{65536, 65536, 1, GL_RGBA, GL_FLOAT};
    EXPECT_EQ(huge.Desc().GetUnpackSize(), 0u) << "64 GiB does not fit 32 bits";
    Image vol{4096, 4096, 4096, GL_RGBA, GL_DOUBLE};
    EXPECT_EQ(vol.Desc(true).GetUnpackSize3D(), 0u);
}

TEST(ImageDesc, FormatsAndTypesEqualTheHeaders) {
    struct F {
        MUINT32 format, components;
    } formats[] = {{GL_RGBA, 4},
                   {GL_BGRA, 4},
                   {GL_RGB, 3},
                   {GL_BGR, 3},
                   {GL_LUMINANCE_ALPHA, 2},
                   {GL_COLOR_INDEX, 1},
                   {GL_STENCIL_INDEX, 1},
                   {GL_DEPTH_COMPONENT, 1},
                   {GL_RED, 1},
                   {GL_GREEN, 1},
                   {GL_BLUE, 1},
                   {GL_ALPHA, 1},
                   {GL_LUMINANCE, 1},
                   {GL_INTENSITY, 0}};
    for (const F& f : formats) {
        MINT32 w = 1;
        MUINT32 type = GL_BYTE;
        ImageDesc i;
        // No store settings are given: the component count follows from the format alone.
        // GL_INTENSITY, an internal format and not a client one, yields 0.
        i.Set(&w, &f.format, &type, nullptr);
        EXPECT_EQ(i.GetComponentCount(), f.components) << std::hex << f.format;
    }
    // A packed type counts the whole pixel, so GL_UNSIGNED_SHORT_5_6_5 is 2 bytes for three
    // components.
    struct T {
        MUINT32 type, size;
    } types[] = {{GL_DOUBLE, 8},
                 {GL_INT, 4},
                 {GL_UNSIGNED_INT, 4},
                 {GL_FLOAT, 4},
                 {GL_4_BYTES, 4},
                 {GL_UNSIGNED_INT_8_8_8_8, 4},
                 {GL_UNSIGNED_INT_10_10_10_2, 4},
                 {GL_UNSIGNED_INT_8_8_8_8_REV, 4},
                 {GL_UNSIGNED_INT_2_10_10_10_REV, 4},
                 {GL_3_BYTES, 3},
                 {GL_SHORT, 2},
                 {GL_UNSIGNED_SHORT, 2},
                 {GL_2_BYTES, 2},
                 {GL_UNSIGNED_SHORT_4_4_4_4, 2},
                 {GL_UNSIGNED_SHORT_5_5_5_1, 2},
                 {GL_UNSIGNED_SHORT_5_6_5, 2},
                 {GL_UNSIGNED_SHORT_5_6_5_REV, 2},
                 {GL_UNSIGNED_SHORT_4_4_4_4_REV, 2},
                 {GL_UNSIGNED_SHORT_1_5_5_5_REV, 2},
                 {GL_BYTE, 1},
                 {GL_UNSIGNED_BYTE, 1},
                 {GL_BITMAP, 1},
                 {GL_UNSIGNED_BYTE_3_3_2, 1},
                 {GL_UNSIGNED_BYTE_2_3_3_REV, 1}};
    for (const T& t : types) EXPECT_EQ(GLTypeElementSize(t.type), t.size) << std::hex << t.type;
}

}  // namespace
