// The software path in GL_RENDER on the simulated board: the processed
// vertices its stages write into the board's vertex DMA buffer, read back
// with the range draws handed to the device, for polygon modes by facing
// (the two-mode driver's runs), clipping, polygon offset, sized points
// snapped to pixel centres or corners, polygons as points outside a user
// plane, wide lines as quads and line stipple along strips and lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Vertex/GLBufferSetPool.h"
#include "Common/ICD/GL/Vertex/SoftwareVertexPath.h"
#include "gl_immediate/ImmediateSupport.h"
#include "gl_vertex/BoardRoad.h"
#include "gl_vertex/BoardVertexLink.h"
#include "gl_vertex/RangeDevice.h"
#include "tests/rs_e2e/RoadFixture.h"

namespace {

using vertexrig::RangeDevice;
using Range = RangeDevice::Range;
using rsroad::Mode;

using Out = std::vector<GLfloat>;  // one processed vertex: x, y, z, 1/w, r, g, b, a, then the sets

class SwRenderRoad : public rsroad::Road {
protected:
    void Finish() override {
        if (path != nullptr) path->AttachBufferSet(nullptr);
        if (set != nullptr) set->m_oVertices.Clear();
        context.reset();
        if (glUp) vertexrig::EndGlSide();
        board.reset();
        WGLICDLink::Instance() = WGLICDLink();
    }
    // The board, the GL side with one context current, and the context's
    // software path writing into the board's vertex buffer.
    void Start() {
        board = std::make_unique<BoardVertexLink>(services, memory);
        ASSERT_TRUE(board->Start());
        gltest::AddPixelFormats();
        WGLICDLink::Instance().m_oPrimaryCaps = gltest::FullCaps();
        WGLICDLink::Instance().SetDevice(&gltest::TestLink());
        glUp = true;
        ASSERT_TRUE(BringUpDispatch(gltest::FullCaps(), 1, 1));
        context = std::make_unique<gltest::TestContext>();
        ASSERT_TRUE(context->MakeCurrent());
        path = context->Device()->GetSoftwareVertexPath();
        set = context->Get()->m_poBufferSet;
        ASSERT_NE(set, nullptr);
        // The board's vertex buffer in place of the one the set took on the link.
        set->m_oVertices.Release();
        set->m_oVertices.Assign(board->vertices);
        path->AttachBufferSet(set);
        path->SetOutputDevice(&device);
        GLEntry::glViewport(0, 0, 64, 64);
        path->Validate();
        yBase = path->viewport.topY - 64.0f;
    }
    // One primitive through the path in GL_RENDER; the window positions are
    // given from the viewport's top left corner and taken back to object
    // coordinates through the 64 x 64 viewport (window y grows downwards
    // from the viewport's top, which lies at yBase on the target).
    void Draw(MUINT32 uiMode, const std::vector<std::array<GLfloat, 3>>& window) {
        path->Validate();
        device.ranges.clear();
        path->Begin(uiMode);
        for (const auto& w : window) path->Vertex4f(w[0] / 32.0f - 1.0f, 1.0f - w[1] / 32.0f, 2.0f * w[2] - 1.0f, 1.0f);
        path->End();
    }
    // The processed vertices of every range, in order, with their codes.
    std::vector<Out> Vertices(std::vector<MUINT32>* pCodes = nullptr) {
        std::vector<Out> v;
        const MUINT32 n = path->format.size / 4;
        for (const Range& r : device.ranges) {
            for (MUINT32 k = r.first; k < r.end; ++k) {
                Out o(n);
                std::memcpy(o.data(), path->views[0].dma.Start() + r.base + size_t(k) * path->format.size, n * 4);
                o[1] -= yBase;
                v.push_back(o);
            }
            if (pCodes != nullptr) pCodes->push_back(r.code);
        }
        return v;
    }

    std::unique_ptr<BoardVertexLink> board;
    std::unique_ptr<gltest::TestContext> context;
    SoftwareVertexPath* path = nullptr;
    GLBufferSet* set = nullptr;
    RangeDevice device;
    bool glUp = false;
    GLfloat yBase = 0.0f;
};

TEST_P(SwRenderRoad, PolygonModesByFacingDrawInBatchOrder) {
    Start();
    if (HasFatalFailure()) return;
    GLEntry::glPolygonMode(0x0405, 0x1B01);  // back faces as lines
    // Front, front, back, front (window y grows down: clockwise on screen is front).
    Draw(4, {{10, 10, 0.5f},
             {10, 20, 0.5f},
             {20, 10, 0.5f},
             {30, 10, 0.5f},
             {30, 20, 0.5f},
             {40, 10, 0.5f},
             {10, 40, 0.5f},
             {20, 40, 0.5f},
             {10, 50, 0.5f},
             {30, 40, 0.5f},
             {30, 50, 0.5f},
             {40, 40, 0.5f}});
    std::vector<MUINT32> codes;
    const std::vector<Out> v = Vertices(&codes);
    EXPECT_EQ(codes, (std::vector<MUINT32>{4, 1, 4}));
    ASSERT_EQ(v.size(), 6u + 6u + 3u) << "two triangles, three edges, one triangle";
    EXPECT_EQ(Out(v[0].begin(), v[0].begin() + 4), (Out{10, 10, 0.5f, 1}));
    EXPECT_EQ(Out(v[6].begin(), v[6].begin() + 2), (Out{10, 40}));
    EXPECT_EQ(Out(v[7].begin(), v[7].begin() + 2), (Out{20, 40}));
    EXPECT_EQ(Out(v[12].begin(), v[12].begin() + 2), (Out{30, 40}));
}

TEST_P(SwRenderRoad, AClippedTriangleBecomesAFanAndOffsetMovesDepth) {
    Start();
    if (HasFatalFailure()) return;
    // The first vertex lies past the far plane (window z 1.5).
    Draw(4, {{10, 10, 1.5f}, {10, 30, 0.5f}, {30, 10, 0.5f}});
    std::vector<MUINT32> codes;
    std::vector<Out> v = Vertices(&codes);
    ASSERT_EQ(v.size(), 6u) << "the quadrilateral left as two triangles";
    for (const Out& o : v) EXPECT_LE(o[2], 1.0f);
    EXPECT_EQ(codes.back(), 4u);
    // Units only: 4 x 2^-24 added to window z; factor and units 0 add nothing.
    GLEntry::glEnable(0x8037);  // GL_POLYGON_OFFSET_FILL
    for (const auto& [units, dz] : {std::pair{0.0f, 0.0f}, std::pair{4.0f, 4.0f * 5.9604645e-8f}}) {
        GLEntry::glPolygonOffset(0.0f, units);
        Draw(4, {{10, 10, 0.25f}, {10, 30, 0.25f}, {30, 10, 0.25f}});
        v = Vertices();
        ASSERT_EQ(v.size(), 3u);
        EXPECT_EQ(v[0][2], 0.25f + dz);
    }
}

TEST_P(SwRenderRoad, SizedPointsLandOnPixelCentresOrCorners) {
    Start();
    if (HasFatalFailure()) return;
    struct Row {
        GLfloat size, x, y;
    } rows[] = {{2.0f, 10.0f, 20.0f}, {3.0f, 10.5f, 19.5f}, {1.0f, 10.3f, 19.7f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.size);
        GLEntry::glPointSize(r.size);
        Draw(0, {{10.3f, 19.7f, 0.5f}});
        const std::vector<Out> v = Vertices();
        ASSERT_EQ(v.size(), 1u);
        EXPECT_NEAR(v[0][0], r.x, 1e-4);
        EXPECT_NEAR(v[0][1], r.y, 1e-4);
    }
}

TEST_P(SwRenderRoad, PolygonsAsPointsDropOnlyTheVertexOutsideAUserPlane) {
    Start();
    if (HasFatalFailure()) return;
    const GLdouble adPlane[4] = {-1, 0, 0, 0};  // object x <= 0: window x <= 32
    GLEntry::glClipPlane(0x3000, adPlane);
    GLEntry::glEnable(0x3000);
    GLEntry::glPolygonMode(0x0408, 0x1B00);
    Draw(4, {{10, 10, 0.5f}, {10, 20, 0.5f}, {40, 10, 0.5f}, {12, 12, 0.5f}, {12, 22, 0.5f}, {22, 12, 0.5f}});
    std::vector<MUINT32> codes;
    const std::vector<Out> v = Vertices(&codes);
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(codes, (std::vector<MUINT32>{0}));
    for (const Out& o : v) EXPECT_LE(o[0], 32.0f);
    EXPECT_EQ(v[4][0], 22.0f) << "the second triangle keeps its own vertices";
}

TEST_P(SwRenderRoad, WideLinesAreQuadsAcrossTheirMinorAxis) {
    Start();
    if (HasFatalFailure()) return;
    GLEntry::glLineWidth(2.0f);
    Draw(1, {{10, 10, 0.5f}, {20, 12, 0.5f}});  // x-major: the sides move by 1 in y
    std::vector<MUINT32> codes;
    const std::vector<Out> v = Vertices(&codes);
    EXPECT_EQ(codes, (std::vector<MUINT32>{9}));
    ASSERT_EQ(v.size(), 6u);
    const GLfloat want[6][2] = {{10, 9}, {20, 11}, {20, 13}, {20, 13}, {10, 11}, {10, 9}};
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(v[k][0], want[k][0], 1e-4) << k;
        EXPECT_NEAR(v[k][1], want[k][1], 1e-4) << k;
    }
}

TEST_P(SwRenderRoad, LineStippleContinuesAlongStripsAndRestartsForLines) {
    Start();
    if (HasFatalFailure()) return;
    GLEntry::glEnable(0x0B24);  // GL_LINE_STIPPLE
    GLEntry::glLineStipple(1, 0x0F0F);
    // Pixel centres from x 10.5 to 20.5 and on to 30.5: ten fragments each.
    const std::vector<std::array<GLfloat, 3>> line = {{10.5f, 8.5f, 0.5f}, {20.5f, 8.5f, 0.5f}, {30.5f, 8.5f, 0.5f}};
    constexpr GLfloat u = 1.0f / 16;
    for (MUINT32 uiMode : {3u, 1u}) {
        SCOPED_TRACE(uiMode);
        Draw(uiMode, uiMode == 3 ? line : std::vector<std::array<GLfloat, 3>>{line[0], line[1], line[1], line[2]});
        ASSERT_EQ(path->format.extraSet, 0);
        const std::vector<Out> v = Vertices();
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(v[0][3], 1.0f) << "q of the stippled line is 1";
        EXPECT_NEAR(v[0][8], 0.5f * u, 1e-6);
        EXPECT_NEAR(v[1][8], 10.5f * u, 1e-6);
        // The strip goes on from the counter; GL_LINES starts again.
        EXPECT_NEAR(v[2][8], uiMode == 3 ? 10.5f * u : 0.5f * u, 1e-6);
        EXPECT_NEAR(v[3][8], v[2][8] + 10 * u, 1e-6);
    }
}

// GL's diamond-exit rule (GL 2.0, 3.4.1) in double precision, in GL window
// coordinates (y up): the fragments whose open diamond the segment from
// a - (e, e^2) to b - (e, e^2) meets, but not the one b - (e, e^2) lies in.
std::vector<std::array<int, 2>> DiamondExitFragments(double ax, double ay, double bx, double by) {
    const double e = 1.0 / (1 << 20), e2 = e * e;
    ax -= e, bx -= e, ay -= e2, by -= e2;
    auto inside = [](double x, double y, double cx, double cy) { return std::fabs(x - cx) + std::fabs(y - cy) < 0.5; };
    // The open diamond is four half-planes sx (x - cx) + sy (y - cy) < 1/2;
    // along the segment each holds on an open interval of its parameter.
    auto meets = [&](double cx, double cy) {
        double lo = 0, hi = 1;
        for (int sx : {-1, 1})
            for (int sy : {-1, 1}) {
                const double g0 = sx * (ax - cx) + sy * (ay - cy), g1 = sx * (bx - cx) + sy * (by - cy) - g0;
                if (g1 == 0) {
                    if (!(g0 < 0.5)) return false;
                } else if (g1 > 0) {
                    hi = std::min(hi, (0.5 - g0) / g1);
                } else {
                    lo = std::max(lo, (0.5 - g0) / g1);
                }
            }
        return lo < hi;
    };
    std::vector<std::array<int, 2>> f;
    for (int x = int(std::floor(std::min(ax, bx))) - 1; x <= int(std::floor(std::max(ax, bx))) + 1; ++x)
        for (int y = int(std::floor(std::min(ay, by))) - 1; y <= int(std::floor(std::max(ay, by))) + 1; ++y)
            if (meets(x + 0.5, y + 0.5) && !inside(bx, by, x + 0.5, y + 0.5)) f.push_back({x, y});
    return f;
}

// The stipple coordinate s the stages give a strip's vertices samples, at
// the centre of every fragment GL's rule produces, the pattern position of
// that fragment's running count: ends starting inside a diamond past its
// centre, ending in a corner between diamonds or inside one, segments that
// produce no fragment, x- and y-major in both directions and the diagonal.
TEST_P(SwRenderRoad, LineStippleCountsTheDiamondExitFragments) {
    Start();
    if (HasFatalFailure()) return;
    GLEntry::glEnable(0x0B24);  // GL_LINE_STIPPLE
    // Window positions on the 1/16 grid from the viewport's top left.
    const std::vector<std::array<GLfloat, 3>> strip = {
        {10.6875f, 8.5625f, 0.5f},   // inside its diamond, past the centre
        {16.875f, 10.9375f, 0.5f},   // x-major to a corner between diamonds
        {15.3125f, 18.6875f, 0.5f},  // y-major downwards
        {7.5625f, 17.3125f, 0.5f},   // x-major leftwards, ending inside a diamond
        {9.1875f, 5.25f, 0.5f},      // y-major upwards
        {9.25f, 5.375f, 0.5f},       // inside the same diamond: no fragment
        {13.25f, 9.375f, 0.5f},      // the diagonal
        {21.8125f, 11.0625f, 0.5f},
    };
    for (GLint iRepeat : {1, 3}) {
        SCOPED_TRACE(iRepeat);
        GLEntry::glLineStipple(iRepeat, 0x0F0F);
        Draw(3, strip);
        const std::vector<Out> v = Vertices();
        ASSERT_EQ(v.size(), 2 * (strip.size() - 1));
        const double u = 1.0 / (16 * iRepeat);
        long k = 0;  // fragments of the strip so far
        for (size_t i = 0; i + 1 < strip.size(); ++i) {
            const Out& a = v[2 * i];
            const Out& b = v[2 * i + 1];
            ASSERT_EQ(a[0], strip[i][0]);
            ASSERT_EQ(a[1], strip[i][1]);
            // In GL window coordinates the viewport's rows run upwards.
            const std::vector<std::array<int, 2>> f = DiamondExitFragments(a[0], 64.0 - a[1], b[0], 64.0 - b[1]);
            const double dx = double(b[0]) - a[0], dy = double(b[1]) - a[1];
            const bool bXMajor = std::fabs(dx) > std::fabs(dy) || (std::fabs(dx) == std::fabs(dy) && dx * dy >= 0);
            // One fragment per pixel along the major axis, taken in travel order.
            std::vector<double> centres;
            for (const auto& p : f) centres.push_back(bXMajor ? p[0] + 0.5 : 64.0 - (p[1] + 0.5));
            std::sort(centres.begin(), centres.end());
            ASSERT_EQ(std::adjacent_find(centres.begin(), centres.end()), centres.end()) << "segment " << i;
            const double fA = bXMajor ? a[0] : a[1], fB = bXMajor ? b[0] : b[1];
            if (fB < fA) std::reverse(centres.begin(), centres.end());
            for (size_t j = 0; j < centres.size(); ++j) {
                const double s = a[8] + (double(b[8]) - a[8]) * (centres[j] - fA) / (fB - fA);
                EXPECT_EQ(long(std::floor(s / u + 1e-4)), k + long(j)) << "segment " << i << " fragment " << j;
                EXPECT_NEAR(s / u - std::floor(s / u + 1e-4), 0.5, 1e-3) << "sampled at the pattern position's centre";
            }
            k += long(centres.size());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Direct, SwRenderRoad, ::testing::Values(Mode::Direct), rsroad::ModeName);

}  // namespace
