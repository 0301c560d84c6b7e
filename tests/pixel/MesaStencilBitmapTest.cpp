// Stencil drawing, depth readback and glBitmap beside Mesa through OSMesa:
// glDrawPixels of stencil indices at zooms 1, 2 and 0.5 under a scissor box
// and a write mask, glReadPixels of depth with scale and bias, and glBitmap
// rows with skip pixels and LSB-first bit order.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/Pixel/DepthIndexPipelines.h"
#include "Common/ICD/GL/Pixel/DepthStencilStages.h"
#include "Common/ICD/GL/Pixel/PixelRequest.h"
#include "PixelTestSupport.h"
#include "tests/OSMesaContext.h"

using namespace pixeltest;

namespace {

constexpr int W = 32, H = 24;

class Points final : public GLInertDrawTable, public PixelColorSink {
public:
    Points() {
        entries.Vertex4f = static_cast<void (GLDrawTable::*)(GLfloat, GLfloat, GLfloat, GLfloat)>(&Points::OnVertex);
    }
    void OnVertex(GLfloat x, GLfloat y, GLfloat, GLfloat) { at.insert({static_cast<int>(x), static_cast<int>(y)}); }
    void Color4f(GLfloat, GLfloat, GLfloat, GLfloat) override {}
    std::set<std::pair<int, int>> at;
};

// Depth scale and bias, index shift and offset, and S_TO_S on or off.
struct DepthStencilSetting {
    float scale, bias;
    int shift, offset;
    bool stencilMap;
};
constexpr DepthStencilSetting kIdentitySetting = {1.0f, 0.0f, 0, 0, false};
constexpr DepthStencilSetting kDepthStencilSettings[] = {
    {0.5f, 0.25f, 0, 0, false}, {2.0f, -0.5f, 1, 3, false}, {1.0f, 0.0f, -2, 1, true}, {-1.0f, 1.0f, 3, -7, true}};

class MesaDrawTest : public PixelTest {
public:
    void SetUp() override {
        PixelTest::SetUp();
        ready = context.Create(OSMESA_RGBA, 24, 8) && context.MakeCurrent(frame.data(), GL_UNSIGNED_BYTE, W, H);
        if (!ready) return;
        glViewport(0, 0, W, H);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, W, 0, H, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
    }
    void TearDown() override {
        context.Reset();
        PixelTest::TearDown();
    }
    // Sets one transfer setting in Mesa and in our state alike.
    void Apply(const DepthStencilSetting& s) {
        static const GLuint map[4] = {3, 2, 1, 0};
        glPixelTransferf(GL_DEPTH_SCALE, s.scale);
        glPixelTransferf(GL_DEPTH_BIAS, s.bias);
        glPixelTransferi(GL_INDEX_SHIFT, s.shift);
        glPixelTransferi(GL_INDEX_OFFSET, s.offset);
        glPixelMapuiv(GL_PIXEL_MAP_S_TO_S, 4, map);
        glPixelTransferi(GL_MAP_STENCIL, s.stencilMap);
        mode->SetTransfer(GL_DEPTH_SCALE, s.scale);
        mode->SetTransfer(GL_DEPTH_BIAS, s.bias);
        mode->SetTransfer(GL_INDEX_SHIFT, static_cast<GLint>(s.shift));
        mode->SetTransfer(GL_INDEX_OFFSET, static_cast<GLint>(s.offset));
        mode->SetMap(GL_PIXEL_MAP_S_TO_S, 4, map);
        mode->SetTransfer(GL_MAP_STENCIL, static_cast<GLint>(s.stencilMap));
    }
    mesapeer::MesaContext context;
    bool ready = false;
    std::vector<uint8_t> frame = std::vector<uint8_t>(W * H * 4);
    PixelStoreHalf store;
};

TEST_F(MesaDrawTest, StencilDrawsEqualGlDrawPixels) {
    if (!ready) GTEST_SKIP() << "no OSMesa context";
    constexpr int kw = 7, kh = 5;
    std::vector<uint8_t> image(kw * kh);
    for (int i = 0; i < kw * kh; ++i) image[i] = static_cast<uint8_t>(0x11 * (i % 15) + i);
    struct Case {
        float zoom;
        bool scissor;
        MUINT32 mask;
    };
    const Case cases[] = {{1.0f, false, 0xFF}, {2.0f, false, 0xFF}, {0.5f, false, 0xFF},
                          {1.0f, true, 0x3C},  {2.0f, true, 0xFF},  {0.5f, true, 0xF0}};
    for (const Case& c : cases) {
        // Mesa.
        glDisable(GL_SCISSOR_TEST);
        glStencilMask(0xFF);
        glClearStencil(0);
        glClear(GL_STENCIL_BUFFER_BIT);
        if (c.scissor) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(5, 4, 9, 6);
        }
        glStencilMask(c.mask);
        glPixelZoom(c.zoom, c.zoom);
        glRasterPos2i(3, 2);
        glDrawPixels(kw, kh, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, image.data());
        glDisable(GL_SCISSOR_TEST);
        std::vector<uint8_t> mesa(W * H);
        glReadPixels(0, 0, W, H, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, mesa.data());

        // Ours, into an 8-bit stencil surface.
        std::vector<uint8_t> ours(W * H, 0);
        MUINT32 mask = c.mask;
        PixelScissor scissor;
        if (c.scissor) scissor = {1, 5, 4, 9, 6};
        const MINT32 viewport[4] = {0, 0, W, H};
        GLfloat raster[4] = {3, 2, 0, 1};
        Points points;
        PixelDrawTarget target{&points, &points, 0};
        mode->SetZoom(c.zoom, c.zoom);
        PixelRequest r;
        r.initFull(&store, mode, &mask, &scissor, viewport, W, raster, W, H, &target, 0);
        PixelPipeline* p = CreatePixelPipeline(&r, kw, 0x1901, GL_UNSIGNED_BYTE, 50, 4);
        ASSERT_NE(p, nullptr);
        for (int row = 0; row < kh; ++row) p->run(image.data() + row * kw, ours.data() + (2 + row) * W + 3);
        delete p;
        // GL 2.0 (3.6.5): source pixel (i, j) covers the window pixels whose
        // centres lie in [xr + zx i, xr + zx (i + 1)) x [yr + zy j, yr + zy (j + 1)).
        std::vector<uint8_t> gl(W * H, 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                if (c.scissor && !(x >= 5 && x < 14 && y >= 4 && y < 10)) continue;
                const int i = static_cast<int>(std::floor((x + 0.5 - 3) / c.zoom));
                const int j = static_cast<int>(std::floor((y + 0.5 - 2) / c.zoom));
                if (i >= 0 && i < kw && j >= 0 && j < kh)
                    gl[y * W + x] = static_cast<uint8_t>(image[j * kw + i] & c.mask);
            }
        // Mesa picks the columns of a zoom below 1 from the pixels' left
        // edges, not their centres (its rows follow the centres): zoom 0.5
        // is checked against the rule alone.
        for (int i = 0; i < W * H; ++i) {
            ASSERT_EQ(ours[i], gl[i]) << "zoom " << c.zoom << " scissor " << c.scissor << " at " << i % W << ","
                                      << i / W;
            if (c.zoom >= 1.0f) {
                ASSERT_EQ(ours[i], mesa[i])
                    << "zoom " << c.zoom << " scissor " << c.scissor << " at " << i % W << "," << i / W;
            }
        }
    }
    mode->SetZoom(1.0f, 1.0f);
}

TEST_F(MesaDrawTest, DepthReadbackUnderScaleAndBiasEqualsGlReadPixels) {
    if (!ready) GTEST_SKIP() << "no OSMesa context";
    // Depth values drawn into Mesa's 24-bit buffer, read back raw, then read
    // under a scale and bias both ways.
    std::vector<float> depth(W);
    for (int i = 0; i < W; ++i) depth[i] = static_cast<float>(i) / (W - 1);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glRasterPos2i(0, 0);
    glPixelZoom(1, 1);
    glDrawPixels(W, 1, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    glDisable(GL_DEPTH_TEST);
    std::vector<uint32_t> raw(W);
    glReadPixels(0, 0, W, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, raw.data());
    // The group-77 texel: the 24-bit depth over an 8-bit stencil.
    std::vector<uint32_t> texels(W);
    for (int i = 0; i < W; ++i) texels[i] = (raw[i] >> 8) << 8;
    struct Setting {
        float scale, bias;
    };
    for (const Setting s : {Setting{1.0f, 0.0f}, Setting{0.5f, 0.25f}, Setting{2.0f, -0.5f}, Setting{-1.0f, 1.0f}}) {
        glPixelTransferf(GL_DEPTH_SCALE, s.scale);
        glPixelTransferf(GL_DEPTH_BIAS, s.bias);
        mode->scale[4] = s.scale;
        mode->bias[4] = s.bias;
        mode->IsDefaultTransfer();
        std::vector<float> mesaF(W), oursF(W);
        std::vector<uint16_t> mesaS(W), oursS(W);
        glReadPixels(0, 0, W, 1, GL_DEPTH_COMPONENT, GL_FLOAT, mesaF.data());
        glReadPixels(0, 0, W, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, mesaS.data());
        // The mode-3 depth readback as its builders assemble it.
        auto readback = [&]<PlainType K>(void* pvOut) {
            auto* p = MNew<DepthReadbackPipeline>(&store, mode, W);
            p->destReader = MNew<DepthReadbackStage14Dest77>(W);
            p->clientWriter = MNew<FloatToClientDepthStage<K>>(W);
            p->scratch = static_cast<GLfloat*>(AllocPixelSpan(W, 4));
            p->byteOrder = MNew<NoByteSwap>(W);
            p->run(pvOut, texels.data());
            delete p;
        };
        readback.template operator()<PlainType::Float>(oursF.data());
        readback.template operator()<PlainType::Ushort>(oursS.data());
        for (int i = 0; i < W; ++i) {
            EXPECT_NEAR(oursF[i], mesaF[i], 1e-6f) << "scale " << s.scale << " bias " << s.bias << " pixel " << i;
            EXPECT_NEAR(oursS[i], mesaS[i], 1) << "scale " << s.scale << " bias " << s.bias << " pixel " << i;
        }
    }
    glPixelTransferf(GL_DEPTH_SCALE, 1.0f);
    glPixelTransferf(GL_DEPTH_BIAS, 0.0f);
}

TEST_F(MesaDrawTest, BitmapsWithSkipAndLsbFirstEqualGlBitmap) {
    if (!ready) GTEST_SKIP() << "no OSMesa context";
    constexpr int kw = 13, kh = 4, kStride = 2;
    const uint8_t bits[kh * kStride] = {0xA7, 0x3C, 0xFF, 0x01, 0x18, 0xE5, 0x80, 0x7E};
    for (int lsb = 0; lsb < 2; ++lsb) {
        for (int skip : {0, 3}) {
            const int w = kw - skip;
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            glColor4f(1, 1, 1, 1);
            glDisable(GL_SCISSOR_TEST);
            glPixelStorei(GL_UNPACK_LSB_FIRST, lsb);
            glPixelStorei(GL_UNPACK_SKIP_PIXELS, skip);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 16);
            glRasterPos2i(4, 3);
            glBitmap(w, kh, 0, 0, 0, 0, bits);
            glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            glPixelStorei(GL_UNPACK_LSB_FIRST, 0);
            std::vector<uint8_t> red(W * H);
            glReadPixels(0, 0, W, H, GL_RED, GL_UNSIGNED_BYTE, red.data());
            std::set<std::pair<int, int>> mesa;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    if (red[y * W + x] != 0) mesa.insert({x, y});

            store.skipPixels = skip;
            store.lsbFirst = static_cast<MUINT8>(lsb);
            GLfloat raster[4] = {4, 3, 0, 1};
            Points points;
            PixelDrawTarget target{&points, &points, 0};
            PixelRequest r;
            r.initWithRange(&store, mode, raster, &target);
            PixelPipeline* p = CreatePixelPipeline(&r, w, 0x1900, 0x1A00, 0, 5);
            ASSERT_NE(p, nullptr);
            for (int row = 0; row < kh; ++row) p->run(const_cast<uint8_t*>(bits + row * kStride), nullptr);
            delete p;
            EXPECT_EQ(points.at, mesa) << "lsb " << lsb << " skip " << skip;
        }
    }
    store.skipPixels = 0;
    store.lsbFirst = 0;
}

TEST_F(MesaDrawTest, DepthStencilReadbackAndDrawEqualMesa) {
    if (!ready) GTEST_SKIP() << "no OSMesa context";
    // 24_8 words drawn into Mesa's depth and stencil buffers, read raw: the
    // group-75 texels, which are the client layout.
    std::vector<uint32_t> words(W);
    uint32_t seed = 5;
    for (uint32_t& w : words) w = (seed = seed * 1103515245u + 12345u);
    words[0] = 0xFFFFFF00u;
    words[1] = 0x000000FFu;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glStencilMask(0xFF);
    glRasterPos2i(0, 0);
    glPixelZoom(1, 1);
    glDrawPixels(W, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, words.data());
    glDisable(GL_DEPTH_TEST);
    std::vector<uint32_t> texels(W);
    glReadPixels(0, 0, W, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, texels.data());
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Identity: Mesa's buffers keep the stencil and the depth within its
    // float step (its depth goes through a float); our upload keeps every word.
    for (int i = 0; i < W; ++i) {
        EXPECT_EQ(texels[i] & 0xFF, words[i] & 0xFF) << i;
        EXPECT_NEAR(static_cast<double>(texels[i] >> 8), static_cast<double>(words[i] >> 8), 1.0) << i;
    }
    PixelRequest r;
    r.init(&store, mode, nullptr);
    std::vector<uint32_t> up(W, 0);
    PixelPipeline* p = CreatePixelPipeline(&r, W, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 75, 1);
    ASSERT_NE(p, nullptr);
    p->run(words.data(), up.data());
    delete p;
    EXPECT_EQ(up, words);

    for (const DepthStencilSetting& s : kDepthStencilSettings) {
        Apply(s);
        std::vector<uint32_t> mesa(W), ours(W);
        glReadPixels(0, 0, W, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, mesa.data());
        p = CreatePixelPipeline(&r, W, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 75, 3);
        ASSERT_NE(p, nullptr);
        p->run(ours.data(), texels.data());
        delete p;
        for (int i = 0; i < W; ++i) {
            EXPECT_EQ(ours[i] & 0xFF, mesa[i] & 0xFF)
                << "stencil, setting " << &s - kDepthStencilSettings << " pixel " << i;
            // Depth within the single-precision step of the 24-bit field.
            EXPECT_NEAR(static_cast<double>(ours[i] >> 8), static_cast<double>(mesa[i] >> 8), 2.0)
                << "depth, setting " << &s - kDepthStencilSettings << " pixel " << i;
        }
    }
    Apply(kIdentitySetting);
}

// The other depth groups (16-bit, 32-bit, 15 over a stencil bit, 24 over a
// kept byte, 24 under a 7-bit stencil): texels that hold Mesa's depth at the
// group's width (the nearest field value) and its stencil in the group's
// stencil field (groups without one read stencil 0, so Mesa draws 0), read by
// ReadPixels under each setting, equal Mesa's glReadPixels: the stencil
// exactly, the depth within the group's step and the single-precision step.
TEST_F(MesaDrawTest, DepthStencilReadbackOfEveryDepthGroupEqualsMesa) {
    if (!ready) GTEST_SKIP() << "no OSMesa context";
    PixelRequest r;
    r.init(&store, mode, nullptr);
    for (const DepthStencilLayout& L : kDepthStencilLayouts) {
        std::vector<uint32_t> words(W), raw(W);
        uint32_t seed = L.code;
        for (uint32_t& w : words)
            w = (seed = seed * 1103515245u + 12345u) & (0xFFFFFF00u | ((1u << L.stencilWidth) - 1));
        words[0] = 0xFFFFFF00u;
        words[1] = 0;
        Apply(kIdentitySetting);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        glStencilMask(0xFF);
        glRasterPos2i(0, 0);
        glDrawPixels(W, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, words.data());
        glDisable(GL_DEPTH_TEST);
        glReadPixels(0, 0, W, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, raw.data());
        std::vector<uint8_t> texels(W * L.texelBytes);
        const double dMax = std::ldexp(1.0, L.depthWidth) - 1.0;
        for (int i = 0; i < W; ++i) {
            const uint64_t uiField = static_cast<uint64_t>(std::nearbyint((raw[i] >> 8) * dMax / 16777215.0));
            const uint64_t t = uiField << L.depthShift | static_cast<uint64_t>(raw[i] & 0xFF) << L.stencilShift;
            std::memcpy(&texels[i * L.texelBytes], &t, L.texelBytes);
        }
        const double dStep = 16777215.0 / dMax;
        for (const DepthStencilSetting& s : kDepthStencilSettings) {
            Apply(s);
            std::vector<uint32_t> mesa(W), ours(W);
            glReadPixels(0, 0, W, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, mesa.data());
            PixelPipeline* p = CreatePixelPipeline(&r, W, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, L.code, 3);
            ASSERT_NE(p, nullptr) << L.code;
            p->run(ours.data(), texels.data());
            delete p;
            for (int i = 0; i < W; ++i) {
                EXPECT_EQ(ours[i] & 0xFF, mesa[i] & 0xFF)
                    << "group " << L.code << " stencil, setting " << &s - kDepthStencilSettings << " pixel " << i;
                EXPECT_NEAR(static_cast<double>(ours[i] >> 8), static_cast<double>(mesa[i] >> 8),
                            2.0 + std::fabs(s.scale) * dStep)
                    << "group " << L.code << " depth, setting " << &s - kDepthStencilSettings << " pixel " << i;
            }
        }
    }
    Apply(kIdentitySetting);
}

}  // namespace
