// Texture level records: derived sizes, storage sizes of plain and block
// formats, the dirty box and its reset limits.
#include <gtest/gtest.h>

#include <cstring>

#include "Common/ICD/GL/Texture/DxtEncoder.h"
#include "Common/ICD/GL/Texture/TextureImage.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"

namespace {

// Checks TextureImage level records directly, without GL commands. The tests build a format
// description, prepare a level with Init, give it sizes with Define and read back the fields
// derived from them. The storage test goes on through AllocateData, ClearData and FreeData, in
// that order. The dirty box test also depends on the adapter caps held by WGLICDLink::Instance(),
// which are shared state that it changes and puts back.
TexelFormatDesc Desc(MUINT32 code) {
    TexelFormatDesc d;
    TexelFormatDesc::Build(&d, code, 0);
    return d;
}

// Sizes passed to Define, then the values expected from it. An inner size is the size less the
// border on both sides, so 18 with border 1 gives 16, while a size of 0 stays 0. maxLog2 is the
// rounded-down logarithm of the largest inner size: 1000 gives 9, since 512 <= 1000 < 1024.
struct LevelCase {
    GLint w, h, d, border;
    GLint innerW, innerH, innerD, maxLog2;
};

TEST(TextureImage, DefineDerivesInnerSizesAndLog) {
    const TexelFormatDesc rgba = Desc(31);
    const LevelCase cases[] = {
        {1, 1, 1, 0, 1, 1, 1, 0},     {1024, 512, 1, 0, 1024, 512, 1, 10},
        {2, 2, 1, 1, 0, 0, -1, 0},  // inner 0 counts 0; depth 1 with border 1 is -1
        {1, 1, 1, 1, -1, -1, -1, -1}, {0, 0, 0, 0, 0, 0, 0, 0},
        {18, 6, 0, 1, 16, 4, 0, 4},   {1000, 3, 1, 0, 1000, 3, 1, 9},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.d << " border " << c.border);
        TextureImage level;
        level.Init();
        // Set beforehand so that the check for 0 below proves Define clears it.
        level.proxyRejected = 1;
        level.Define(&rgba, c.w, c.h, c.d, c.border, 0x8058);
        EXPECT_EQ(level.innerWidth, c.innerW);
        EXPECT_EQ(level.innerHeight, c.innerH);
        EXPECT_EQ(level.innerDepth, c.innerD);
        EXPECT_EQ(level.maxLog2, c.maxLog2);
        EXPECT_EQ(level.proxyRejected, 0);
        EXPECT_EQ(level.hasClientData, 1);
        EXPECT_EQ(level.dirtyValid, 0u);
    }
}

TEST(TextureImage, StorageOfPlainAndBlockLevels) {
    struct Case {
        MUINT32 code;
        GLenum internal;
        GLint w, h, d;
        MUINT64 size, row, slice;
    };
    // Plain rows are packed without padding: 5 texels of 4 bytes give a row of 20, and 3 rows give
    // 60. Block formats round up to 4x4 blocks: 9x5 takes 3 by 2 blocks of 16 bytes, so a row is
    // 48 and the level 96.
    const Case cases[] = {
        {31, 0x8058, 5, 3, 1, 60, 20, 60},
        {31, 0x8058, 7, 0, 0, 28, 28, 28},  // height and depth 0: exactly one row
        {23, 0x8D62, 3, 3, 2, 36, 6, 18},
        {50, 0x8040, 3, 1, 1, 3, 3, 3},
        {68, dxt::kRgbaDxt1, 2, 2, 1, 8, 8, 8},  // one block
        {72, dxt::kRgbaDxt5, 8, 4, 1, 32, 32, 32},
        {70, dxt::kRgbaDxt3, 9, 5, 1, 96, 48, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " " << c.w << "x" << c.h);
        const TexelFormatDesc desc = Desc(c.code);
        TextureImage level;
        level.Init();
        level.Define(&desc, c.w, c.h, c.d, 0, c.internal);
        // A fatal check, because the memset below writes through level.data.
        ASSERT_TRUE(level.AllocateData());
        EXPECT_EQ(level.dataSize, c.size);
        EXPECT_EQ(level.rowPitch, c.row);
        EXPECT_EQ(level.slicePitch, c.slice);
        std::memset(level.data, 0x5A, level.dataSize);
        level.ClearData();
        EXPECT_EQ(level.data[level.dataSize - 1], level.isCompressed ? 0x5A : 0) << "compressed data stays";
        level.FreeData();
    }
}

TEST(TextureImage, StorageThatCannotBeHeldFails) {
    const TexelFormatDesc rgba32f = Desc(104);  // 16 bytes a texel
    TextureImage level;
    level.Init();
    // 16320 * 16320 * 2 * 16 is 8522956800 bytes, more than 32 bits can hold. A failed allocation
    // must leave neither a size nor a pointer behind.
    level.Define(&rgba32f, 16320, 16320, 2, 0, 0x8814);  // 8 GB
    EXPECT_FALSE(level.AllocateData());
    EXPECT_EQ(level.dataSize, 0u);
    EXPECT_EQ(level.data, nullptr);
}

TEST(TextureImage, DirtyBoxGrowsFromEmptyAndResetsToTheLimit) {
    const TexelFormatDesc rgba = Desc(31);
    AdapterCaps& caps = WGLICDLink::Instance().m_oPrimaryCaps;
    const AdapterCaps saved = caps;
    for (bool reduced : {false, true}) {
        caps.valid = 1;
        caps.reducedTextureSize = reduced;
        const GLint m = reduced ? 8192 : 16320;
        TextureImage level;
        level.Init();
        EXPECT_EQ(level.dirtyBox, (TexelBox{0, 0, 0, 0, 1, 1}));
        level.Define(&rgba, 64, 32, 1, 0, 0x8058);
        // The reset box is inverted, with minima at the upper limit and maxima at the negative
        // one.
        EXPECT_EQ(level.dirtyBox, (TexelBox{m, m, 1024, -m, -m, -1024}));
        // An empty box stores the rectangle unchanged, even inside the reset values.
        level.UnionDirtyRect(4, 5, 6, 7);
        EXPECT_EQ(level.dirtyBox, (TexelBox{4, 5, 0, 6, 7, 1}));
        level.UnionDirtyRange(1, 3);
        EXPECT_EQ(level.dirtyBox, (TexelBox{1, 0, 0, 6, 7, 1}));
        // The arguments are two corners, not an origin and a size. Each side of the box moves only
        // outwards, so the minima 1, 0, 0 stay and the maxima grow to 40, 8, 5.
        level.UnionDirtyVolume(2, 2, 3, 40, 8, 5);
        EXPECT_EQ(level.dirtyBox, (TexelBox{1, 0, 0, 40, 8, 5}));
        level.MarkAllDirty();
        EXPECT_EQ(level.dirtyBox, (TexelBox{0, 0, 0, 64, 32, 1}));
        level.ResetDirtyBox();
        EXPECT_EQ(level.dirtyValid, 0u);
        level.Define(&rgba, 8, 0, 0, 0, 0x8058);
        // Height and depth 0 count as 1 here, so the box still covers one row.
        level.MarkAllDirty();
        EXPECT_EQ(level.dirtyBox, (TexelBox{0, 0, 0, 8, 1, 1}));
    }
    caps = saved;
}

TEST(TextureImage, EmptyByTarget) {
    const TexelFormatDesc rgba = Desc(31);
    TextureImage level;
    level.Init();
    EXPECT_EQ(level.DestFormat(), 50u);
    EXPECT_EQ(level.internalFormat, 0x8040u);
    // Only the width is set, which is enough for the 1-D target; the others also need a height,
    // and the 3-D one a depth.
    level.Define(&rgba, 4, 0, 0, 0, 0x8058);
    EXPECT_FALSE(level.IsEmpty(0x0DE0));
    for (GLenum target : {0x0DE1u, 0x84F5u, 0x8513u, 0x806Fu}) EXPECT_TRUE(level.IsEmpty(target)) << target;
    EXPECT_FALSE(level.IsEmpty(0x1234));
    level.Define(&rgba, 4, 4, 0, 0, 0x8058);
    EXPECT_FALSE(level.IsEmpty(0x0DE1));
    EXPECT_TRUE(level.IsEmpty(0x806F));
}

}  // namespace
