// CPU texture load and sampling of geometry shaders: address modes, cube
// faces and edges, point and linear filtering, mip selection, explicit
// derivatives, comparison, loads, resource queries, mappings and the
// failures that yield zeros. Textures live in host memory (HostTexture).
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include "shader/sw/CpuTexture.h"
#include "tests/shader_common/AllocatorFixture.h"
#include "testbed/sm4/HostTexture.h"

namespace {

using swtest::HostTexture;

MUINT32 B(float f) {
    MUINT32 u;
    memcpy(&u, &f, 4);
    return u;
}
float Fl(MUINT32 u) {
    float f;
    memcpy(&f, &u, 4);
    return f;
}

constexpr MUINT32 kPoint = 1, kLinear = 2;
constexpr MUINT32 kWrap = 1, kMirror = 2, kClamp = 3, kBorder = 4, kMirrorOnce = 5;

struct SamplerDesc {
    MUINT32 mag = kLinear, min = kLinear, mip = kLinear;
    MUINT32 u = kClamp, v = kClamp, w = kClamp;
    MUINT32 compare = 0, function = 0;
    float bias = 0, minLod = 0, maxLod = 1000;
    float border[4] = {0, 0, 0, 0};
};

class Sampling : public shadertest::WithAllocator {
protected:
    void SetUp() override {
        WithAllocator::SetUp();
        tex.Reset();
    }
    void TearDown() override {
        tex.ReleaseMappings();
        WithAllocator::TearDown();
    }
    void Sampler(MUINT32 reg, const SamplerDesc& d) {
        MUINT32 w[8];
        w[0] = d.mag | d.min << 4 | d.mip << 8 | d.u << 10 | d.v << 13 | d.w << 16 | d.compare << 24 | d.function << 25;
        w[1] = B(d.bias);
        w[2] = B(d.minLod);
        w[3] = B(d.maxLod);
        for (int k = 0; k < 4; ++k) w[4 + k] = B(d.border[k]);
        ASSERT_TRUE(tex.SetSampler(reg, w));
    }
    void Bind(MUINT32 reg, HostTexture* t, MUINT32 dim) {
        ASSERT_TRUE(tex.SetResource(reg, t));
        tex.DeclareResource(reg, dim);
    }
    // An operand block for view 0, sampler 0.
    CpuOperandBlock Block(float x, float y = 0, float z = 0, float w = 0) {
        CpuOperandBlock b{};
        b.a[0].v[0] = B(x);
        b.a[0].v[1] = B(y);
        b.a[0].v[2] = B(z);
        b.a[0].v[3] = B(w);
        return b;
    }
    float SampleL(float x, float y, float lod, MUINT32 k = 0, float z = 0) {
        CpuOperandBlock b = Block(x, y, z);
        b.a[3].v[3] = B(lod);
        tex.SampleL(b);
        return Fl(b.a[CpuOperandBlock::kResult].v[k]);
    }
    CpuTextureBindings tex;
};

// A 4 x 4 texture with three levels; texel (x, y) of level 0 holds x + 4y
// in every component.
class Sampling2d : public Sampling {
protected:
    void SetUp() override {
        Sampling::SetUp();
        for (MUINT32 y = 0; y < 4; ++y)
            for (MUINT32 x = 0; x < 4; ++x)
                for (MUINT32 k = 0; k < 4; ++k) t.SetF(0, 0, x, y, 0, k, float(x + 4 * y));
        t.FillLevel(0, 1, 100.0f);
        Bind(0, &t, 3);
    }
    HostTexture t{22, 4, 4, 4, 1, 3};
};

TEST(SamplingRules, AddressModes) {
    struct Row {
        MUINT32 mode, size;
        MINT32 c, expect;
        MUINT32 border;
    };
    const Row rows[] = {
        {kWrap, 4, -1, 3, 0},
        {kWrap, 4, 5, 1, 0},
        {kWrap, 4, -9, 3, 0},
        {kMirror, 4, -1, 0, 0},
        {kMirror, 4, 4, 3, 0},
        {kMirror, 4, 8, 0, 0},
        {kMirror, 4, -5, 3, 0},
        {kMirrorOnce, 4, -3, 2, 0},
        {kMirrorOnce, 4, 9, 3, 0},
        {kClamp, 4, -7, 0, 0},
        {kClamp, 4, 9, 3, 0},
        {kBorder, 4, -1, -1, 1},
        {kBorder, 4, 4, 4, 1},
        {0, 4, 6, 6, 0},
        {7, 4, -2, -2, 0},
        // Inside the level nothing changes, whatever the mode.
        {kBorder, 4, 2, 2, 0},
        {kWrap, 4, 3, 3, 0},
        {kMirror, 1, 0, 0, 0},
        {kWrap, 4, -2147483647 - 1, 0, 0},
    };
    for (const Row& r : rows) {
        MINT32 out = 12345;
        EXPECT_EQ(CpuSamplerState::ApplyAddressMode(r.mode, r.size, r.c, &out), r.border) << r.mode << " " << r.c;
        if (!r.border) {
            EXPECT_EQ(out, r.expect) << r.mode << " " << r.c;
        }
    }
}

TEST(SamplingRules, CubeFaceProjection) {
    struct Row {
        float x, y, z;
        MUINT32 face;
        float s, t;
    };
    const Row rows[] = {
        {1, 1, 0, 2, 1.0f, 0.5f},  // ties go to y
        {1, 1, 1, 4, 1.0f, 0.0f},  // and to z over both
        {-0.0f, 0, -0.0f, 4, 0.5f, 0.5f},  {-2, 1, 0.5f, 1, 0.625f, 0.25f},  {2, 0.5f, -1, 0, 0.75f, 0.375f},
        {0.5f, -4, 1, 3, 0.5625f, 0.375f}, {-1, 0.5f, -2, 5, 0.75f, 0.375f},
    };
    for (const Row& r : rows) {
        CpuResourceView v;
        v.Reset();
        const MUINT32 d[3] = {B(r.x), B(r.y), B(r.z)};
        v.ProjectCube(d, nullptr, nullptr);
        EXPECT_EQ(v.m_uiFace, r.face) << r.x << " " << r.y << " " << r.z;
        EXPECT_EQ(Fl(v.m_uiFaceS), r.s) << r.x << " " << r.y << " " << r.z;
        EXPECT_EQ(Fl(v.m_uiFaceT), r.t) << r.x << " " << r.y << " " << r.z;
    }
    // A reset view holds the zero direction's projection.
    CpuResourceView v;
    v.Reset();
    EXPECT_EQ(v.m_uiFace, 4u);
    EXPECT_EQ(Fl(v.m_uiFaceS), 0.5f);
}

// The 24 crossings of a face of size 4, the other coordinate 1.
TEST(SamplingRules, CubeEdgeCrossings) {
    struct Row {
        MUINT32 face, axis;
        bool high;
        MUINT32 newFace, u, v;
    };
    const Row rows[] = {
        {0, 0, true, 5, 0, 1}, {0, 0, false, 4, 3, 1}, {0, 1, true, 3, 3, 1}, {0, 1, false, 2, 3, 2},
        {1, 0, true, 4, 0, 1}, {1, 0, false, 5, 3, 1}, {1, 1, true, 3, 0, 2}, {1, 1, false, 2, 0, 1},
        {2, 0, true, 0, 2, 0}, {2, 0, false, 1, 1, 0}, {2, 1, true, 4, 1, 0}, {2, 1, false, 5, 2, 0},
        {3, 0, true, 0, 1, 3}, {3, 0, false, 1, 2, 3}, {3, 1, true, 5, 2, 3}, {3, 1, false, 4, 1, 3},
        {4, 0, true, 0, 0, 1}, {4, 0, false, 1, 3, 1}, {4, 1, true, 3, 1, 0}, {4, 1, false, 2, 1, 3},
        {5, 0, true, 1, 0, 1}, {5, 0, false, 0, 3, 1}, {5, 1, true, 3, 2, 3}, {5, 1, false, 2, 2, 0},
    };
    CpuResourceView view;
    for (const Row& r : rows) {
        MUINT32 c[2] = {1, 1};
        c[r.axis] = r.high ? 4 : 5;
        EXPECT_EQ(view.CrossCubeEdge(4, r.face, r.axis, c), r.newFace) << r.face << " " << r.axis << " " << r.high;
        EXPECT_EQ(c[0], r.u) << r.face << " " << r.axis << " " << r.high;
        EXPECT_EQ(c[1], r.v) << r.face << " " << r.axis << " " << r.high;
    }
    MUINT32 out;
    EXPECT_EQ(CubeEdgeCoordinate(4, -1, &out), 1u);
    EXPECT_EQ(out, 5u);
    EXPECT_EQ(CubeEdgeCoordinate(4, 4, &out), 1u);
    EXPECT_EQ(out, 4u);
    EXPECT_EQ(CubeEdgeCoordinate(4, 3, &out), 0u);
    EXPECT_EQ(out, 3u);
}

TEST_F(Sampling2d, PointAndLinearByAddressMode) {
    SamplerDesc d;
    d.mag = d.min = kPoint;
    Sampler(0, d);
    EXPECT_EQ(SampleL(0.375f, 0.625f, 0), 9.0f);  // texel (1, 2)
    d.mag = d.min = kLinear;
    Sampler(0, d);
    EXPECT_EQ(SampleL(0.25f, 0.25f, 0), 2.5f);    // (0 + 1 + 4 + 5) / 4
    EXPECT_EQ(SampleL(0.375f, 0.625f, 0), 9.0f);  // a texel centre
    // At the corner the footprint leaves the texture: clamp, wrap, mirror,
    // border.
    EXPECT_EQ(SampleL(0, 0, 0), 0.0f);
    d.u = d.v = kWrap;
    Sampler(0, d);
    EXPECT_EQ(SampleL(0, 0, 0), 7.5f);  // (15 + 3 + 12 + 0) / 4
    d.u = d.v = kMirror;
    Sampler(0, d);
    EXPECT_EQ(SampleL(0, 0, 0), 0.0f);
    d.u = d.v = kBorder;
    d.border[0] = 100;
    d.border[3] = 8;
    Sampler(0, d);
    EXPECT_EQ(SampleL(0, 0, 0, 0), 75.0f);  // three border texels and texel 0
    EXPECT_EQ(SampleL(0, 0, 0, 3), 6.0f);
    // Point sampling off the texture in border mode returns the border as it is.
    d.mag = d.min = kPoint;
    Sampler(0, d);
    EXPECT_EQ(SampleL(-0.5f, 0.5f, 0, 0), 100.0f);
}

TEST_F(Sampling2d, ComparisonAtLevelZero) {
    SamplerDesc d;
    d.u = d.v = kBorder;
    d.border[0] = 100;
    d.compare = 1;
    d.function = 2;  // less: reference < texel
    Sampler(0, d);
    CpuOperandBlock b = Block(0, 0, 0, 7);  // the level given is replaced by 0
    b.a[3].v[0] = B(50);
    tex.SampleCLz(b);
    // The border texels compare like texels: 50 < 100 three times, 50 < 0 not.
    EXPECT_EQ(Fl(b.a[8].v[0]), 0.75f);
    EXPECT_EQ(b.a[0].v[3], 0u);
    const MUINT32 rows[][3] = {{1, 5, 0}, {8, 5, 1}, {3, 9, 1}, {6, 9, 0}, {7, 9, 1}, {5, 9, 0}, {4, 9, 1}, {0, 9, 9}};
    d.u = d.v = kClamp;
    d.mag = d.min = kPoint;
    for (const auto& r : rows) {
        d.function = r[0];
        Sampler(0, d);
        CpuOperandBlock c = Block(0.375f, 0.625f);  // texel 9
        c.a[3].v[0] = B(float(r[1]));
        tex.SampleCLz(c);
        EXPECT_EQ(Fl(c.a[8].v[0]), float(r[2])) << r[0];
    }
}

TEST_F(Sampling, MipSelection) {
    HostTexture t(22, 4, 16, 16, 1, 5);
    for (MUINT32 l = 0; l < 5; ++l) t.FillLevel(0, l, float(l));
    Bind(0, &t, 3);
    struct Row {
        const char* name;
        MUINT32 mip;
        float bias, minLod, maxLod, lod, expect;
        std::vector<MUINT32> levels;
    };
    const float nan = nanf("");
    const Row rows[] = {
        {"whole level, linear mip", kLinear, 0, 0, 1000, 2.0f, 2.0f, {2}},
        {"between levels", kLinear, 0, 0, 1000, 2.25f, 2.25f, {2, 3}},
        {"nearest level rounds", kPoint, 0, 0, 1000, 1.5f, 2.0f, {2}},
        {"bias", kLinear, 1, 0, 1000, 1.5f, 2.5f, {2, 3}},
        {"not a number takes the maximum, clamped to the last level", kLinear, 0, 0, 1000, nan, 4.0f, {4}},
        {"not a number at a maximum of 3", kLinear, 0, 0, 3, nan, 3.0f, {3}},
        {"minimum", kLinear, 0, 1, 1000, -3.0f, 1.0f, {1}},
        {"below 0", kLinear, 0, -5, 1000, -3.0f, 0.0f, {0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SamplerDesc d;
        d.mip = r.mip;
        d.bias = r.bias;
        d.minLod = r.minLod;
        d.maxLod = r.maxLod;
        Sampler(0, d);
        tex.ReleaseMappings();
        t.lockedSubresources.clear();
        EXPECT_EQ(SampleL(0.5f, 0.5f, r.lod), r.expect);
        EXPECT_EQ(t.lockedSubresources, r.levels);
    }
    EXPECT_EQ(t.held, 1);
    tex.ReleaseMappings();
    EXPECT_EQ(t.held, 0);
}

TEST_F(Sampling, ExplicitDerivatives) {
    HostTexture t(22, 4, 16, 16, 1, 5);
    for (MUINT32 l = 0; l < 5; ++l) t.FillLevel(0, l, float(l));
    Bind(0, &t, 3);
    SamplerDesc d;
    d.mip = kPoint;
    Sampler(0, d);
    struct Row {
        float dx0, dx1, dy0, dy1, level;
    };
    // Derivatives in texture units; the footprint is 16 times larger.
    const Row rows[] = {{0.25f, 0, 0, 0.25f, 2}, {0.125f, 0, 0, 0.0625f, 1}, {0, 0, 0, 0, 0}, {0.5f, 0, 0, 0, 3}};
    for (const Row& r : rows) {
        CpuOperandBlock b = Block(0.5f, 0.5f);
        b.a[3].v[0] = B(r.dx0);
        b.a[3].v[1] = B(r.dx1);
        b.a[4].v[0] = B(r.dy0);
        b.a[4].v[1] = B(r.dy1);
        tex.SampleD(b);
        EXPECT_EQ(Fl(b.a[8].v[0]), r.level) << r.dx0 << " " << r.dx1;
    }
}

TEST_F(Sampling, CubeCornerTakesTheAverageOfItsNeighbours) {
    HostTexture t(22, 4, 2, 2, 1, 1, 6);
    for (MUINT32 f = 0; f < 6; ++f) t.FillLevel(f, 0, float(f + 1));
    Bind(0, &t, 6);
    Sampler(0, SamplerDesc{});
    // Face 4 at (0.125, 0.125): the footprint covers the face's corner texel
    // (weight 9/16), its neighbours on faces 1 and 2 (3/16 each) and the
    // missing corner (1/16), which takes the average of the three.
    const float got = SampleL(-0.75f, 0.75f, 0, 0, 1.0f);
    EXPECT_FLOAT_EQ(got, 5 * 0.5625f + 2 * 0.1875f + 3 * 0.1875f + (2 + 3 + 5) * 0.0625f / 3);
    // A direction at the centre of a face reads that face only.
    EXPECT_EQ(SampleL(0.0f, 0.0f, 0, 0, -1.0f), 6.0f);
}

TEST_F(Sampling2d, LoadsStayInsideTheLevel) {
    auto load = [&](MUINT32 x, MUINT32 y, MUINT32 level, MINT32 du = 0) {
        CpuOperandBlock b{};
        b.a[0].v[0] = x;
        b.a[0].v[1] = y;
        b.a[0].v[3] = level;
        b.a[2].v[0] = static_cast<MUINT32>(du);
        tex.Load(b);
        return Fl(b.a[8].v[0]);
    };
    EXPECT_EQ(load(1, 2, 0), 9.0f);
    EXPECT_EQ(load(1, 2, 0, 2), 11.0f);
    EXPECT_EQ(load(1, 2, 0, 3), 0.0f);  // off the level: zeros, never a wrapped texel
    EXPECT_EQ(load(0, 0, 0, -1), 0.0f);
    EXPECT_EQ(load(1, 1, 1), 100.0f);
    EXPECT_EQ(load(2, 0, 1), 0.0f);  // level 1 is 2 x 2
    EXPECT_EQ(load(0, 0, 3), 0.0f);  // no level 3
    // The same level is mapped once; another level is remapped.
    tex.ReleaseMappings();
    t.lockedSubresources.clear();
    load(0, 0, 1);
    load(1, 0, 1);
    load(0, 1, 0);
    EXPECT_EQ(t.lockedSubresources, (std::vector<MUINT32>{1, 0}));
    EXPECT_EQ(t.held, 1);
}

TEST_F(Sampling2d, FailedLocksAndUnreadableViewsGiveZeros) {
    Sampler(0, SamplerDesc{});
    t.failLocks = true;
    EXPECT_EQ(SampleL(0.375f, 0.625f, 0), 0.0f);
    t.failLocks = false;
    EXPECT_EQ(SampleL(0.375f, 0.625f, 0), 9.0f);  // the next fetch locks again
    // Registers out of range, unbound views and unread formats.
    CpuOperandBlock b = Block(0.375f, 0.625f);
    b.a[1].v[0] = 200;
    b.a[8].v[0] = 77;
    tex.SampleL(b);
    EXPECT_EQ(b.a[8].v[0], 0u);
    b = Block(0.375f, 0.625f);
    b.a[2].v[0] = 16;
    tex.SampleL(b);
    EXPECT_EQ(b.a[8].v[0], 0u);
    EXPECT_FALSE(tex.SetResource(128, &t));
    HostTexture bytes(12, 1, 4, 4, 1, 1);  // a format the views do not read
    Bind(1, &bytes, 3);
    for (MUINT32 op = 0; op < 4; ++op) {
        CpuOperandBlock c = Block(0.375f, 0.625f);
        c.a[1].v[0] = 1;
        c.a[8].v[1] = 77;
        if (op == 0) tex.SampleL(c);
        if (op == 1) tex.SampleD(c);
        if (op == 2) tex.SampleCLz(c);
        if (op == 3) tex.Load(c);
        for (MUINT32 k = 0; k < 4; ++k) EXPECT_EQ(c.a[8].v[k], 0u) << op;
    }
    CpuOperandBlock r{};
    r.a[1].v[0] = 1;
    tex.ResInfo(r, 0);
    for (MUINT32 k = 0; k < 4; ++k) EXPECT_EQ(r.a[8].v[k], 0u);
}

TEST_F(Sampling, ResourceQueries) {
    HostTexture t(22, 4, 64, 32, 1, 7);
    Bind(0, &t, 8);  // declared as a 2-D array
    auto query = [&](MUINT32 level, MUINT32 type) {
        CpuOperandBlock b{};
        b.a[0].v[0] = level;
        tex.ResInfo(b, type);
        return std::vector<MUINT32>(b.a[8].v, b.a[8].v + 4);
    };
    EXPECT_EQ(query(1, 2), (std::vector<MUINT32>{32, 16, 1, 7}));
    EXPECT_EQ(query(6, 2), (std::vector<MUINT32>{1, 1, 1, 7}));
    EXPECT_EQ(query(1, 0), (std::vector<MUINT32>{B(32), B(16), B(1), B(7)}));
    EXPECT_EQ(query(1, 1), (std::vector<MUINT32>{B(1.0f / 32), B(1.0f / 16), B(1), B(7)}));
    EXPECT_EQ(query(7, 0), (std::vector<MUINT32>{0, 0, 0, B(7)}));
    EXPECT_EQ(query(7, 1), (std::vector<MUINT32>{0x7F800000u, 0x7F800000u, 0, B(7)}));
    tex.DeclareResource(0, 5);  // 3-D
    EXPECT_EQ(query(2, 2), (std::vector<MUINT32>{16, 8, 1, 7}));
}

TEST_F(Sampling, IntegerClassesConvertFloatTexels) {
    HostTexture t(126, 1, 2, 2, 1, 1);
    t.SetF(0, 0, 1, 0, 0, 0, -2.75f);
    t.formatClass = 1;
    Bind(0, &t, 3);
    CpuOperandBlock b{};
    b.a[0].v[0] = 1;
    tex.Load(b);
    EXPECT_EQ(b.a[8].v[0], static_cast<MUINT32>(-2));
    // Missing components read as 0, 0, 1.
    EXPECT_EQ(b.a[8].v[1], 0u);
    EXPECT_EQ(b.a[8].v[3], B(1.0f));
    t.formatClass = 4;
    tex.ReleaseMappings();
    Bind(0, &t, 3);
    b.a[0].v[0] = 1;
    tex.Load(b);
    EXPECT_EQ(b.a[8].v[0], B(-2.75f));
    // The floating-point formats of the render core keep their bits too.
    t.formatClass = kFloatFormatClass;
    tex.ReleaseMappings();
    Bind(0, &t, 3);
    b.a[0].v[0] = 1;
    tex.Load(b);
    EXPECT_EQ(b.a[8].v[0], B(-2.75f));
}

}  // namespace
