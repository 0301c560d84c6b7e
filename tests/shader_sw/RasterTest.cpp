// The CPU primitive processing after a geometry-shader run: declaration
// parsing, list and strip assembly, cull and clip distances, frustum
// clipping, viewports and batches; then triangle set-up (snapping, facing,
// depth bias) and scan conversion, whose coverage is compared with a
// brute-force edge-function rasterizer under the top-left rule.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

#include "WDDM/Interface/RsDrawDevice.h"
#include "shader/sw/CpuVertexProcessor.h"
#include "tests/shader_common/AllocatorFixture.h"

namespace {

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

ScreenVertex SV(float x, float y, float z = 0.5f, float rhw = 1.0f) { return {{B(x), B(y), B(z), B(rhw), 0, 0}}; }

// Records what the rasterizer emits.
class Recorder : public CpuTriangleSink {
public:
    MBOOL ReserveOutput(MUINT32 n) override {
        reserved += n;
        return failReserve ? MFALSE : MTRUE;
    }
    void EmitTriangle(const ScreenVertex* s) override { triangles.push_back({s[0], s[1], s[2]}); }
    struct Tri {
        ScreenVertex v[3];
    };
    std::vector<Tri> triangles;
    MUINT32 reserved = 0;
    bool failReserve = false;
};

class Raster : public ::testing::Test {
protected:
    void SetUp() override {
        r.SetSink(&rec);
        r.SetDepthRange(B(0.0f), B(1.0f));
        r.SetState(0, 0, 0, 0, 0, 0);
    }
    CpuTriangleRasterizer r;
    Recorder rec;
};

TEST(RasterRules, FixedPoint) {
    struct Row {
        MUINT32 bits;
        MINT32 fixed;
    };
    const Row rows[] = {
        {0x7FC00000u, 0},  // NaN
        {B(32767.99609375f), 0x7FFFFF},
        {0x7F800000u, 0x7FFFFF},
        {0x46FFFFFDu, 0x7FFFFE},
        {B(1.0f / 1024), 0},
        {B(1.0f / 512), 0},  // 0.5 rounds to even
        {B(3.0f / 512), 2},
        {B(2.5f / 256), 2},
        {B(-2.5f / 256), -2},
        {B(3.5f / 256), 4},
        {B(10.00390625f), 2561},
        {B(-1.25f), -320},
        {B(-65535.0f), -65535 * 256},
        {B(-65536.0f), -0x1000000},
        {B(-1e9f), -0x1000000},
        {0xFF800000u, -0x1000000},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CpuTriangleRasterizer::FloatToFixed24_8(row.bits), row.fixed) << std::hex << row.bits;
    EXPECT_EQ(Fl(CpuTriangleRasterizer::Fixed24_8ToFloat(2561)), 10.00390625f);
    EXPECT_EQ(Fl(CpuTriangleRasterizer::Fixed24_8ToFloat(-320)), -1.25f);
    EXPECT_EQ(CpuTriangleRasterizer::Fixed48_16ToDouble(-(MINT64{3} << 15)), -1.5);
}

TEST_F(Raster, GridTrianglesAreEmittedAsTheyAre) {
    ASSERT_TRUE(r.DrawTriangle(SV(20, 10), SV(10, 20), SV(10, 10)));
    ASSERT_EQ(rec.triangles.size(), 1u);
    const float want[3][2] = {{10, 10}, {20, 10}, {10, 20}};  // rotated, never reflected
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(Fl(rec.triangles[0].v[k].v[0]), want[k][0]);
        EXPECT_EQ(Fl(rec.triangles[0].v[k].v[1]), want[k][1]);
    }
    EXPECT_EQ(rec.reserved, 3u);
}

TEST_F(Raster, OffGridTrianglesAreScanConverted) {
    const float d = 1.0f / 256;
    ASSERT_TRUE(r.DrawTriangle(SV(10 + d, 10), SV(20 + d, 10), SV(10 + d, 20)));
    ASSERT_EQ(rec.triangles.size(), 10u);  // rows with centres 10.5 to 19.5
    const ScreenVertex* t = rec.triangles[0].v;
    const float want[3][2] = {{10.5f, 10.5f}, {20.5f, 10.5f}, {10.5f, 11.0f}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(Fl(t[k].v[0]), want[k][0]);
        EXPECT_EQ(Fl(t[k].v[1]), want[k][1]);
        EXPECT_EQ(Fl(t[k].v[2]), 0.5f);
        EXPECT_EQ(Fl(t[k].v[3]), 1.0f);
    }
    // The last row (centre 19.5) covers pixel 10 only.
    EXPECT_EQ(Fl(rec.triangles[9].v[0].v[1]), 19.5f);
    EXPECT_EQ(Fl(rec.triangles[9].v[1].v[0]), 11.5f);
    // The same triangle on the grid with the force-scan flag: the same rows.
    rec.triangles.clear();
    r.SetState(0, 0, 0, 0, 0, 1);
    // The row at 19.5 has its only centre on the right edge: 9 rows.
    ASSERT_TRUE(r.DrawTriangle(SV(10, 10), SV(20, 10), SV(10, 20)));
    EXPECT_EQ(rec.triangles.size(), 9u);
    // No room: the draw reports it.
    rec.failReserve = true;
    EXPECT_FALSE(r.DrawTriangle(SV(10, 10), SV(20, 10), SV(10, 20)));
}

TEST_F(Raster, DegenerateAndCulledTrianglesAreHandled) {
    EXPECT_TRUE(r.DrawTriangle(SV(0, 0), SV(5, 5), SV(10, 10)));          // collinear
    EXPECT_TRUE(r.DrawTriangle(SV(0, 0), SV(0.001f, 0), SV(0, 0.001f)));  // nothing left after snapping
    EXPECT_TRUE(rec.triangles.empty());
    r.SetState(2, 0, 0, 0, 0, 0);
    EXPECT_TRUE(r.DrawTriangle(SV(0, 0), SV(10, 0), SV(0, 10)));  // clockwise on the screen: dropped
    EXPECT_TRUE(rec.triangles.empty());
    EXPECT_TRUE(r.DrawTriangle(SV(0, 0), SV(0, 10), SV(10, 0)));
    EXPECT_EQ(rec.triangles.size(), 1u);
    r.SetState(3, 0, 0, 0, 0, 0);
    EXPECT_TRUE(r.DrawTriangle(SV(0, 0), SV(0, 10), SV(10, 0)));  // counter-clockwise: dropped
    EXPECT_EQ(rec.triangles.size(), 1u);
    EXPECT_TRUE(r.DrawTriangle(SV(0, 0), SV(10, 0), SV(0, 10)));
    EXPECT_EQ(rec.triangles.size(), 2u);
}

TEST_F(Raster, DepthBias) {
    struct Row {
        const char* name;
        MUINT32 floatMode;
        float constant, slope, clamp;
        float depths[3];
        float want[3];
    };
    const Row rows[] = {
        {"floating-point unit of 0.5 is 2^-24",
         1,
         2,
         0,
         0,
         {0.5f, 0.5f, 0.5f},
         {0.5f + 2.0f / 16777216, 0.5f + 2.0f / 16777216, 0.5f + 2.0f / 16777216}},
        {"clamped", 0, 0.01f, 0, 0.001f, {0.5f, 0.5f, 0.5f}, {0.501f, 0.501f, 0.501f}},
        {"negative clamp", 0, -0.01f, 0, -0.001f, {0.5f, 0.5f, 0.5f}, {0.499f, 0.499f, 0.499f}},
        {"pushed past the maximum", 0, 0.01f, 0, 0, {0.5f, 0.995f, 0.5f}, {0.51f, 1.0f, 0.51f}},
        {"slope: dz/dx 0.01 per pixel", 0, 0, 2, 0, {0.5f, 0.6f, 0.5f}, {0.52f, 0.62f, 0.52f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rec.triangles.clear();
        r.SetState(0, row.floatMode, B(row.constant), B(row.slope), B(row.clamp), 0);
        ASSERT_TRUE(r.DrawTriangle(SV(0, 0, row.depths[0]), SV(10, 0, row.depths[1]), SV(0, 10, row.depths[2])));
        ASSERT_EQ(rec.triangles.size(), 1u);
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(Fl(rec.triangles[0].v[k].v[2]), row.want[k]) << k;
    }
    // A zero constant and slope leave the bias off; a NaN turns it on.
    r.SetState(0, 0, 0, 0x80000000u, 0, 0);
    EXPECT_EQ(r.Flags() & 8, 0u);
    r.SetState(0, 0, 0x7FC00000u, 0, 0, 0);
    EXPECT_EQ(r.Flags() & 8, 8u);
}

// Coverage against a brute-force rasterizer: a pixel is covered when its
// centre is inside all three edges, or on an edge that is a top or left
// edge (24.8 fixed point throughout).
std::set<std::pair<int, int>> Reference(const MINT64 (&x)[3], const MINT64 (&y)[3]) {
    MINT64 X[3] = {x[0], x[1], x[2]}, Y[3] = {y[0], y[1], y[2]};
    const MINT64 area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    std::set<std::pair<int, int>> out;
    if (area == 0) return out;
    if (area < 0) {
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
    }
    for (int j = -2; j < 40; ++j)
        for (int i = -2; i < 40; ++i) {
            const MINT64 px = i * 256 + 128, py = j * 256 + 128;
            bool in = true;
            for (int e = 0; e < 3 && in; ++e) {
                const int a = e, b = (e + 1) % 3;
                const MINT64 dx = X[b] - X[a], dy = Y[b] - Y[a];
                const MINT64 E = dx * (py - Y[a]) - dy * (px - X[a]);
                in = E > 0 || (E == 0 && (dy < 0 || (dy == 0 && dx > 0)));
            }
            if (in) out.insert({i, j});
        }
    return out;
}

TEST_F(Raster, CoverageMatchesTheTopLeftRule) {
    std::mt19937 rng(36);
    r.SetState(0, 0, 0, 0, 0, 1);
    int compared = 0;
    for (int n = 0; n < 400; ++n) {
        MINT64 x[3], y[3];
        for (int k = 0; k < 3; ++k) {
            // Half of the coordinates on pixel centres and half-pixels, for ties.
            const bool coarse = (rng() & 1) != 0;
            x[k] = coarse ? MINT64(rng() % 64) * 128 : MINT64(rng() % (32 * 256));
            y[k] = coarse ? MINT64(rng() % 64) * 128 : MINT64(rng() % (32 * 256));
        }
        rec.triangles.clear();
        ASSERT_TRUE(r.DrawTriangle(SV(x[0] / 256.0f, y[0] / 256.0f), SV(x[1] / 256.0f, y[1] / 256.0f),
                                   SV(x[2] / 256.0f, y[2] / 256.0f)));
        const MINT64 area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        std::set<std::pair<int, int>> got;
        for (const Recorder::Tri& t : rec.triangles) {
            const float xl = Fl(t.v[0].v[0]), xr = Fl(t.v[1].v[0]), yc = Fl(t.v[1].v[1]);
            for (float c = xl; c < xr; c += 1.0f) got.insert({int(floorf(c)), int(floorf(yc))});
            // Every sliver keeps the winding of its triangle.
            const float a = (Fl(t.v[1].v[0]) - Fl(t.v[0].v[0])) * (Fl(t.v[2].v[1]) - Fl(t.v[0].v[1])) -
                            (Fl(t.v[2].v[0]) - Fl(t.v[0].v[0])) * (Fl(t.v[1].v[1]) - Fl(t.v[0].v[1]));
            EXPECT_EQ(a > 0, area > 0);
        }
        EXPECT_EQ(got, Reference(x, y)) << n;
        compared += area != 0;
    }
    EXPECT_GT(compared, 350);
}

// ---------------------------------------------------------------------------
// The processor over host vertex stores

class HostStore : public RsDrawResource {
public:
    explicit HostStore(size_t bytes) : data(bytes, 0) {}
    MUINT32 Lock(RsDrawLock* l) override {
        lockFlags.push_back(l->uiFlags);
        if (failLock) return 0;
        ++held;
        l->pvData = data.data();
        return 1;
    }
    MBOOL Unlock() override {
        --held;
        return MTRUE;
    }
    MUINT32 GetSize() override { return static_cast<MUINT32>(data.size()); }
    std::vector<uint8_t> data;
    std::vector<MUINT32> lockFlags;
    bool failLock = false;
    int held = 0;
};

MUINT32 Capacity(MUINT32 bytes, MUINT32 n) { return bytes / (16 * n + 4) / 64 * 64; }

class Target : public CpuBatchTarget {
public:
    RsDrawResource* OutputStore() override { return &out; }
    void DrawBatch(RsDrawResource* s, MUINT32 n) override {
        EXPECT_EQ(s, &out);
        EXPECT_EQ(out.held, 0);  // drawn unlocked
        batches.push_back(n);
        // Register r of each vertex, as drawn.
        const MUINT32 k = Capacity(out.GetSize(), registers);
        std::vector<std::vector<float>> verts;
        for (MUINT32 v = 0; v < n; ++v) {
            std::vector<float> f(4 * registers);
            for (MUINT32 r = 0; r < registers; ++r) memcpy(&f[4 * r], out.data.data() + (size_t(r) * k + v) * 16, 16);
            verts.push_back(f);
        }
        drawn.push_back(verts);
    }
    void PrimitiveHook() override { ++hooks; }
    MUINT64* TriangleCounter() override { return &triangles; }
    HostStore out{64 * 1024};
    MUINT32 registers = 4;
    std::vector<MUINT32> batches;
    std::vector<std::vector<std::vector<float>>> drawn;
    int hooks = 0;
    MUINT64 triangles = 0;
};

// Registers: 0 position, 1 screen position, 2 barycentrics, 3 colour; more
// entries are appended by the tests.
class Processor : public shadertest::WithAllocator {
protected:
    void SetUp() override {
        WithAllocator::SetUp();
        ASSERT_TRUE(p.Init(&target));
        decl = {0};
        Entry(0, 0);
        Entry(1, 9);
        Entry(2, 16);
        Entry(3, 14);
        CpuDrawState s{};
        s.uiViewportCount = 1;
        s.aViewports[0] = {0, 0, 200, 200, 0.0f, 1.0f};
        s.oRasterizer.bDepthClip = 1;
        state = s;
        p.ProcessVertices(state);
    }
    void Entry(MUINT32 reg, MUINT32 usage, MUINT32 mask = 15) {
        decl[0] += 1;
        CpuDeclEntry e{static_cast<MUINT8>(reg), 0, static_cast<MUINT16>(usage << 5), static_cast<MUINT8>(mask), {}};
        MUINT32 w[2];
        memcpy(w, &e, 8);
        decl.push_back(w[0]);
        decl.push_back(w[1]);
    }
    // Vertex v: position for screen (sx, sy) in the 200 x 200 viewport at
    // depth z, colour (v, 0, 0, 0); further registers from extra.
    void Vertex(MUINT32 v, float sx, float sy, float z = 0.5f, std::vector<std::vector<float>> extra = {}) {
        const MUINT32 regs = decl[0], k = Capacity(in.GetSize(), regs);
        const float pos[4] = {sx / 100 - 1, 1 - sy / 100, z, 1};
        const float colour[4] = {float(v), 0, 0, 0};
        memcpy(in.data.data() + (size_t(0) * k + v) * 16, pos, 16);
        memcpy(in.data.data() + (size_t(3) * k + v) * 16, colour, 16);
        for (size_t e = 0; e < extra.size(); ++e) memcpy(in.data.data() + ((4 + e) * k + v) * 16, extra[e].data(), 16);
    }
    MBOOL Run(MUINT32 type, MUINT32 n, MUINT32 limit = 0) {
        target.registers = decl[0];
        return p.Run(type, 0, n, &in, decl.data(), nullptr, limit);
    }
    // The screen positions of every drawn vertex.
    std::vector<std::pair<float, float>> Positions() const {
        std::vector<std::pair<float, float>> out;
        for (const auto& batch : target.drawn)
            for (const auto& v : batch) out.push_back({v[4], v[5]});
        return out;
    }
    CpuVertexProcessor p;
    Target target;
    HostStore in{64 * 1024};
    std::vector<MUINT32> decl;
    CpuDrawState state{};
};

TEST_F(Processor, ViewportTransform) {
    CpuDrawState s = state;
    s.aViewports[0] = {0, 0, 640, 480, 0.0f, 1.0f};
    p.ProcessVertices(s);
    p.m_oClipper.SelectViewport(0);
    ClipVertex c{};
    c.v[0] = B(0);
    c.v[1] = B(0);
    c.v[2] = B(0.5f);
    c.v[3] = B(1);
    const ScreenVertex v = p.m_oClipper.ToScreen(c);
    EXPECT_EQ(Fl(v.v[0]), 320.0f);
    EXPECT_EQ(Fl(v.v[1]), 240.0f);
    EXPECT_EQ(Fl(v.v[2]), 0.5f);
    // A viewport index past the count puts everything at 0.
    p.m_oClipper.SelectViewport(1);
    EXPECT_EQ(p.m_oClipper.ToScreen(c).v[0], 0u);
}

TEST_F(Processor, ListsAndStrips) {
    // A list of 7 vertices: two triangles, the 7th dropped.
    for (MUINT32 v = 0; v < 7; ++v) Vertex(v, 100 + 25 * (v % 3 == 1), 100 + 25 * (v % 3 == 2));
    ASSERT_TRUE(Run(5, 7));
    EXPECT_EQ(target.batches, (std::vector<MUINT32>{6}));
    EXPECT_EQ(target.triangles, 2u);
    EXPECT_EQ(target.hooks, 1);
    EXPECT_EQ(target.out.lockFlags.back(), 10u);
    EXPECT_EQ(in.lockFlags.back(), 1u);
    EXPECT_EQ(in.held + target.out.held, 0);

    // A strip of 5: (0, 1, 2), (1, 3, 2), (2, 3, 4), each emitted from its
    // vertex with the smallest x (then y).
    target.batches.clear();
    target.drawn.clear();
    const float sv[5][2] = {{100, 100}, {150, 100}, {100, 150}, {150, 150}, {125, 175}};
    for (MUINT32 v = 0; v < 5; ++v) Vertex(v, sv[v][0], sv[v][1]);
    ASSERT_TRUE(Run(6, 5));
    const int order[9] = {0, 1, 2, 2, 1, 3, 2, 3, 4};
    const auto got = Positions();
    ASSERT_EQ(got.size(), 9u);
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(got[k].first, sv[order[k]][0]) << k;
        EXPECT_EQ(got[k].second, sv[order[k]][1]) << k;
    }
    // Each emitted vertex carries the attributes of one input vertex, and the
    // barycentric register the origin's code.
    const auto& first = target.drawn[0][0];
    EXPECT_EQ(first[12], 0.0f);  // colour of vertex 0
    EXPECT_EQ(first[8] + first[9], 0.0f);
}

TEST_F(Processor, OriginVertexAndBarycentrics) {
    p.ProcessVertices(state);
    ASSERT_TRUE(Run(5, 0));  // sets up the run's layout
    CpuPrimitiveAssembler& a = p.m_oAssembler;
    const float xy[3][2] = {{0.5f, 0}, {-0.25f, 1}, {-0.25f, 2}};
    for (int k = 0; k < 3; ++k) {
        memset(a.m_aRing[k], 0, sizeof a.m_aRing[k]);
        a.m_aRing[k][0][0] = B(xy[k][0]);
        a.m_aRing[k][0][1] = B(xy[k][1]);
        a.m_aRing[k][0][3] = B(1);
    }
    ClipVertex r[3];
    a.BuildClipVertices(0, r);
    EXPECT_EQ(a.m_uiOrigin, 2u);
    const float want[3][2] = {{1, 0}, {0, 1}, {0, 0}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(Fl(r[k].v[ClipVertex::kB0]), want[k][0]) << k;
        EXPECT_EQ(Fl(r[k].v[ClipVertex::kB1]), want[k][1]) << k;
    }
    // The origin code travels into the emitted barycentric register.
    target.drawn.clear();
    // x / w (0.5, -0.25, -0.25), y / w (0, 0.25, 0.5).
    Vertex(0, 150, 100);
    Vertex(1, 75, 75);
    Vertex(2, 75, 50);
    ASSERT_TRUE(Run(5, 3));
    ASSERT_EQ(target.drawn.size(), 1u);
    MUINT32 code;
    memcpy(&code, &target.drawn[0][0][10], 4);
    EXPECT_EQ(code, 2u << 28);
}

TEST_F(Processor, ClippingAndCulling) {
    struct Row {
        const char* name;
        float v[3][3];  // screen x, y, z
        MUINT32 depthClip;
        MUINT64 triangles;
    };
    const Row rows[] = {
        {"inside", {{100, 100, 0.5f}, {150, 100, 0.5f}, {100, 150, 0.5f}}, 1, 1},
        {"all beyond x = w", {{250, 100, 0.5f}, {300, 100, 0.5f}, {250, 150, 0.5f}}, 1, 0},
        {"one vertex beyond x = w: a quadrilateral", {{150, 100, 0.5f}, {250, 100, 0.5f}, {150, 150, 0.5f}}, 1, 2},
        {"two beyond x = w: a triangle", {{150, 100, 0.5f}, {250, 100, 0.5f}, {250, 150, 0.5f}}, 1, 1},
        {"behind the far plane", {{100, 100, 2}, {150, 100, 2}, {100, 150, 2}}, 1, 0},
        {"behind the far plane without depth clip", {{100, 100, 2}, {150, 100, 2}, {100, 150, 2}}, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        state.oRasterizer.bDepthClip = row.depthClip;
        p.ProcessVertices(state);
        target.triangles = 0;
        for (MUINT32 v = 0; v < 3; ++v) Vertex(v, row.v[v][0], row.v[v][1], row.v[v][2]);
        ASSERT_TRUE(Run(5, 3));
        EXPECT_EQ(target.triangles, row.triangles);
    }
}

TEST_F(Processor, ClipAndCullDistances) {
    Entry(4, 18, 1);  // clip distance in register 4's x
    Entry(5, 19, 3);  // cull distances in register 5's x and y
    struct Row {
        const char* name;
        float clip[3], cullX[3];
        MUINT64 triangles;
    };
    const float nan = nanf("");
    const Row rows[] = {
        {"all positive", {1, 1, 1}, {1, 1, 1}, 1},
        {"cull negative at all three", {1, 1, 1}, {-1, -2, -3}, 0},
        {"cull NaN counts as negative", {1, 1, 1}, {-1, nan, -3}, 0},
        {"cull negative at two: kept, never clipped", {1, 1, 1}, {-1, -1, 1}, 1},
        {"clip NaN drops", {1, nan, 1}, {1, 1, 1}, 0},
        {"clip negative at one: clipped into two", {-1, 1, 1}, {1, 1, 1}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        target.triangles = 0;
        const float sv[3][2] = {{100, 100}, {150, 100}, {100, 150}};
        for (MUINT32 v = 0; v < 3; ++v)
            Vertex(v, sv[v][0], sv[v][1], 0.5f, {{row.clip[v], 0, 0, 0}, {row.cullX[v], 1, 0, 0}});
        ASSERT_TRUE(Run(5, 3));
        EXPECT_EQ(target.triangles, row.triangles);
    }
    // The first clip register doubles as the barycentric-step register.
    target.drawn.clear();
    for (MUINT32 v = 0; v < 3; ++v)
        Vertex(v, v == 1 ? 150.0f : 100.0f, v == 2 ? 150.0f : 100.0f, 0.5f, {{1, 0, 0, 7}, {1, 1, 0, 0}});
    ASSERT_TRUE(Run(5, 3));
    ASSERT_EQ(target.drawn.size(), 1u);
    const auto& v0 = target.drawn[0][0];
    EXPECT_EQ(v0[16 + 3], 7.0f);                              // w kept
    EXPECT_NEAR(fabsf(v0[16]) + fabsf(v0[17]), 1.0f, 1e-5f);  // one unit step of (b0, b1)
}

TEST_F(Processor, StepRegisterFallsBackToThePosition) {
    for (MUINT32 v = 0; v < 3; ++v) Vertex(v, v == 1 ? 150.0f : 100.0f, v == 2 ? 150.0f : 100.0f);
    ASSERT_TRUE(Run(5, 3));
    ASSERT_EQ(target.drawn.size(), 1u);
    // Vertex 0 is the origin (0, 0), vertex 1 (1, 0): the step written over
    // the position's x and y is (1, 0); its z and w stay.
    const auto& v0 = target.drawn[0][0];
    EXPECT_NEAR(v0[0], 1.0f, 1e-5f);
    EXPECT_NEAR(v0[1], 0.0f, 1e-5f);
    EXPECT_EQ(v0[2], 0.5f);
    EXPECT_EQ(v0[3], 1.0f);
}

TEST_F(Processor, Batches) {
    for (MUINT32 t = 0; t < 21; ++t) {
        Vertex(3 * t, 100, 100);
        Vertex(3 * t + 1, 150, 100);
        Vertex(3 * t + 2, 100, 150);
    }
    ASSERT_TRUE(Run(5, 63, 1));
    EXPECT_EQ(target.batches, (std::vector<MUINT32>{60, 3}));
    EXPECT_EQ(target.hooks, 2);
    // Without the limit one batch holds them all.
    target.batches.clear();
    ASSERT_TRUE(Run(5, 63, 0));
    EXPECT_EQ(target.batches, (std::vector<MUINT32>{63}));
    // An output store whose planes hold 64 vertices: batches of at most 63
    // (whole triangles), whatever the limit.
    target.out.data.assign(64 * (16 * 4 + 4), 0);
    target.batches.clear();
    ASSERT_TRUE(Run(5, 63, 0));
    EXPECT_EQ(target.batches, (std::vector<MUINT32>{63}));
    for (MUINT32 t = 21; t < 30; ++t) {
        Vertex(3 * t, 100, 100);
        Vertex(3 * t + 1, 150, 100);
        Vertex(3 * t + 2, 100, 150);
    }
    target.batches.clear();
    ASSERT_TRUE(Run(5, 90, 0));
    EXPECT_EQ(target.batches, (std::vector<MUINT32>{63, 27}));
    target.out.data.assign(16, 0);  // room for no vertex: nothing is drawn
    target.batches.clear();
    EXPECT_FALSE(Run(5, 3, 1));
    EXPECT_TRUE(target.batches.empty());
}

TEST_F(Processor, RefusedRunsDrawNothing) {
    for (MUINT32 v = 0; v < 3; ++v) Vertex(v, v == 1 ? 150.0f : 100.0f, v == 2 ? 150.0f : 100.0f);
    EXPECT_FALSE(Run(4, 3));       // not a list or strip
    EXPECT_FALSE(Run(5, 100000));  // more vertices than the input planes hold
    target.out.failLock = true;
    EXPECT_FALSE(Run(5, 3));
    target.out.failLock = false;
    in.failLock = true;
    EXPECT_FALSE(Run(5, 3));
    in.failLock = false;
    EXPECT_EQ(target.out.held, 0);
    EXPECT_TRUE(target.batches.empty());
    // Declarations: a third clip register, no position, a register past the entries.
    std::vector<MUINT32> keep = decl;
    Entry(4, 18, 1);
    Entry(5, 18, 1);
    Entry(6, 18, 1);
    EXPECT_FALSE(Run(5, 3));
    decl = {0};
    Entry(1, 9);
    Entry(2, 16);
    Entry(3, 14);
    EXPECT_FALSE(Run(5, 3));
    decl = {0};
    Entry(0, 0);
    Entry(9, 9);
    Entry(2, 16);
    EXPECT_FALSE(Run(5, 3));
    decl = keep;
    EXPECT_TRUE(Run(5, 3));
    EXPECT_EQ(target.batches.size(), 1u);
}

}  // namespace
