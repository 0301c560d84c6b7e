// The five constant vectors of a sampler: buffer textures read as rows of
// 8192 texels, empty bindings, the level-of-detail range, and tiled
// addressing with its tile size and counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "shader/pipeline/SamplerConstants.h"

namespace {

// Each component starts at 9, a value the tests use as a marker: where a check still finds 9,
// ComputeSamplerConstants left that component unwritten.
struct Out {
    Vec4f s{9.0f, 9.0f, 9.0f, 9.0f}, r{9.0f, 9.0f, 9.0f, 9.0f}, z{9.0f, 9.0f, 9.0f, 9.0f}, l{9.0f, 9.0f, 9.0f, 9.0f},
        t{9.0f, 9.0f, 9.0f, 9.0f};
};
Out Compute(const SamplerConstInput& in) {
    Out o;
    ComputeSamplerConstants(in, &o.s, &o.r, &o.z, &o.l, &o.t);
    return o;
}
// Fields not set here stay zero, so the dimension is 0 and the buffer, fixed-selector and tiling
// inputs are off until a test sets them.
SamplerConstInput Texture(MUINT32 w, MUINT32 h, MUINT32 d) {
    SamplerConstInput in{};
    in.bTexture = true;
    in.uiWidth = w, in.uiHeight = h, in.uiDepth = d;
    in.uiLevels = 4, in.uiArraySize = 6;
    in.uiLevelLimit = 3;
    return in;
}

TEST(SamplerConstants, SizesSquaresAndReciprocals) {
    Out o = Compute(Texture(64, 32, 4));
    EXPECT_EQ(o.s.x, 4096.0f);
    EXPECT_EQ(o.s.y, 1024.0f);
    EXPECT_EQ(o.s.z, 16.0f);
    EXPECT_EQ(o.s.w, 9.0f);  // kept
    EXPECT_EQ(o.r.x, 1.0f / 64.0f);
    EXPECT_EQ(o.r.z, 0.25f);
    EXPECT_EQ(o.r.w, 9.0f);
    EXPECT_EQ(o.z.z, 6.0f);  // the array size
    EXPECT_EQ(o.z.w, 4.0f);
    SamplerConstInput volume = Texture(64, 32, 4);
    // Dimension 2 makes z.z report the depth, 4, instead of the array size, 6.
    volume.uiDimension = 2;
    EXPECT_EQ(Compute(volume).z.z, 4.0f);
    // A buffer texture 20000 texels wide is three rows of 8192.
    SamplerConstInput wide = Texture(20000, 1, 1);
    wide.bBuffer = true;
    o = Compute(wide);
    EXPECT_EQ(o.z.x, 8192.0f);
    // 20000 / 8192 is about 2.44, rounded up to 3 rows. The width becomes one full row, so s.x is
    // 8192 squared, and s.y keeps its marker.
    EXPECT_EQ(o.z.y, 3.0f);
    EXPECT_EQ(o.s.x, 67108864.0f);
    EXPECT_EQ(o.s.y, 9.0f);
    // One exactly 8192 wide stays one row.
    SamplerConstInput row = Texture(8192, 1, 1);
    row.bBuffer = true;
    o = Compute(row);
    EXPECT_EQ(o.z.y, 1.0f);
    EXPECT_EQ(o.s.x, 67108864.0f);
}

TEST(SamplerConstants, EmptyBindingAndLevelRange) {
    SamplerConstInput in{};
    in.uiSamplerWord = 0x12345678u;
    in.uiBaseLevel = 2, in.uiLevelLimit = 5;
    in.fLodLo = -1.0f, in.fLodHi = 10.0f;
    Out o = Compute(in);
    // With no texture the sizes are zero and the reciprocals are positive infinity, so a check for
    // finite values would be wrong here.
    EXPECT_TRUE(std::isinf(o.r.x) && o.r.x > 0 && std::isinf(o.r.z));
    EXPECT_EQ(o.r.w, 0.0f);
    EXPECT_EQ(o.z.x, 0.0f);
    EXPECT_EQ(o.s.w, 0.0f);
    MUINT32 bits;
    // The sampler word travels as a raw bit pattern in a float, so it is compared by its bits and
    // not by its numeric value.
    std::memcpy(&bits, &o.l.x, 4);
    EXPECT_EQ(bits, 0x12345678u);
    EXPECT_EQ(o.l.y, 0.5f);
    EXPECT_EQ(o.l.z, 2.0f);  // max(2 - 1, 2)
    EXPECT_EQ(o.l.w, 5.0f);  // min(2 + 10, 5)
    EXPECT_EQ(o.t.x, 9.0f);  // no tiled addressing: T untouched
    in.bFixedSelector = true;
    o = Compute(in);
    EXPECT_EQ(o.l.z, 0.0f);
    // The fixed selector makes the range relative to the base level: it starts at 0 and ends at 5
    // - 2 = 3.
    EXPECT_EQ(o.l.w, 3.0f);
}

TEST(SamplerConstants, TiledAddressing) {
    struct Case {
        MUINT8 n;
        float tile;  // 0: no tile fits
    };
    // From exponent 1 up the expected tile is 512 - 2^(n+1): 508 for 1, 256 for 7, and nothing
    // left at 8. Exponent 0 is the exception and keeps the full 512.
    for (const Case c : {Case{1, 508}, Case{0, 512}, Case{2, 504}, Case{7, 256}, Case{8, 0}, Case{20, 0}}) {
        SamplerConstInput in = Texture(1024, 100, 1);
        in.ucFlags = 0x10;
        in.ucTileExponent = c.n;
        const Out o = Compute(in);
        EXPECT_EQ(o.s.w, c.n - 0.5f) << int(c.n);
        EXPECT_EQ(o.r.z, 1.0f);  // at least 1/512, already above
        if (c.tile == 0) {
            EXPECT_EQ(o.r.w, 9.0f) << int(c.n);
            EXPECT_EQ(o.t.x, 9.0f) << int(c.n);
            continue;
        }
        EXPECT_EQ(o.r.w, c.tile) << int(c.n);
        // The count is the tile index of the last texel plus one: 1023 / 508 gives index 2, so 3
        // tiles, while 1023 / 512 gives index 1, so 2 tiles.
        EXPECT_EQ(o.t.x, std::floor(1023.0f / c.tile) + 1.0f) << int(c.n);
        EXPECT_EQ(o.t.y, std::floor(99.0f / c.tile) + 1.0f);
        EXPECT_EQ(o.t.z, 1.0f);
        EXPECT_EQ(o.t.w, 1.0f / c.tile);
    }
    // Reciprocals are raised to 1/512.
    SamplerConstInput big = Texture(4096, 2, 1);
    big.ucFlags = 0x10;
    big.ucTileExponent = 1;
    // 1/4096 lies below the floor of 1/512 and is raised to it; 1/2 is above it and stays.
    EXPECT_EQ(Compute(big).r.x, 0.001953125f);
    EXPECT_EQ(Compute(big).r.y, 0.5f);
}

}  // namespace
