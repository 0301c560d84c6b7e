// More distinct draw states in one context than the draw engine keeps
// pipelines for, or than the board has memory for: the engine evicts cached
// pipelines whose draws are still in the command buffer, and every draw
// must still come out as OSMesa draws it.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Common/ICD/GL/API/GLEntryCalls.h"
#include "WDDM/Draw/RsDrawEngine.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "gl_pixelengine/BoardContextTest.h"
#include "testbed/render/StreamDecoder.h"
#include "tests/OSMesaContext.h"

// A namespace of its own: the unity build joins this file with the scene
// tables.
namespace ctxtest::pipelinecache {
namespace {

constexpr int kSide = 64;

// clang-format off
#define R7V_CACHE_CALLS(X)                                                                                 \
    X(glBegin) X(glBlendColor) X(glBlendEquation) X(glBlendFunc) X(glClear) X(glClearColor) X(glColor4f) \
    X(glColorMask) X(glDisable) X(glEnable) X(glEnd) X(glVertex2f)
// clang-format on
struct Mesa {
#define R7V_MESA_CALL(n) static constexpr auto n = &::n;
    R7V_CACHE_CALLS(R7V_MESA_CALL)
#undef R7V_MESA_CALL
};
struct Board {
#define R7V_BOARD_CALL(n) static constexpr auto n = &GLEntry::n;
    R7V_CACHE_CALLS(R7V_BOARD_CALL)
#undef R7V_BOARD_CALL
};
#undef R7V_CACHE_CALLS

constexpr GLenum kEquations[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT};
constexpr GLenum kSources[] = {GL_ZERO,
                               GL_ONE,
                               GL_SRC_COLOR,
                               GL_ONE_MINUS_SRC_COLOR,
                               GL_DST_COLOR,
                               GL_ONE_MINUS_DST_COLOR,
                               GL_SRC_ALPHA,
                               GL_ONE_MINUS_SRC_ALPHA,
                               GL_DST_ALPHA,
                               GL_ONE_MINUS_DST_ALPHA,
                               GL_CONSTANT_COLOR,
                               GL_ONE_MINUS_CONSTANT_COLOR,
                               GL_CONSTANT_ALPHA,
                               GL_ONE_MINUS_CONSTANT_ALPHA,
                               GL_SRC_ALPHA_SATURATE};
// GL 2.0 takes every source factor but the saturation as a destination factor.
constexpr int kDestinations = int(std::size(kSources)) - 1;
constexpr int kBlends = int(std::size(kEquations)) * int(std::size(kSources)) * kDestinations;
// Each blend state with the alpha channel written and kept; with two masks
// more, the red channel kept too.
constexpr GLboolean kMasks[4][2] = {{GL_TRUE, GL_TRUE}, {GL_TRUE, GL_FALSE}, {GL_FALSE, GL_TRUE}, {GL_FALSE, GL_FALSE}};
constexpr int kStates = kBlends * 2, kMoreStates = kBlends * 4;
static_assert(kStates > int(RsDrawEngine::kMaxPipelines), "the states outnumber the cached pipelines");
static_assert(kMoreStates >= 2000 && kMoreStates <= kSide * kSide, "one pixel a state");

// Every state draws one pixel of its own, its colour blended over the
// cleared window: no draw reads another's result, so each pixel is one
// blend as OSMesa computes it.
template <class G>
void EveryBlendStateOnePixelEach(int masks) {
    G::glClearColor(0.25f, 0.5f, 0.75f, 0.6f);
    G::glClear(GL_COLOR_BUFFER_BIT);
    G::glEnable(GL_BLEND);
    G::glBlendColor(0.2f, 0.6f, 0.8f, 0.4f);
    constexpr float kCell = 2.0f / kSide;
    int i = 0;
    for (GLenum eq : kEquations)
        for (GLenum src : kSources)
            for (int d = 0; d < kDestinations; ++d)
                for (int m = 0; m < masks; ++m) {
                    G::glBlendEquation(eq);
                    G::glBlendFunc(src, kSources[d]);
                    G::glColorMask(kMasks[m][0], GL_TRUE, GL_TRUE, kMasks[m][1]);
                    const float x0 = -1 + kCell * float(i % kSide), y0 = -1 + kCell * float(i / kSide);
                    G::glColor4f(float(i * 37 % 256) / 255, float(i * 91 % 256) / 255, float(i * 53 % 256) / 255,
                                 float(i * 29 % 256) / 255);
                    G::glBegin(GL_QUADS);
                    G::glVertex2f(x0, y0), G::glVertex2f(x0 + kCell, y0), G::glVertex2f(x0 + kCell, y0 + kCell),
                        G::glVertex2f(x0, y0 + kCell);
                    G::glEnd();
                    ++i;
                }
    G::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    G::glBlendEquation(GL_FUNC_ADD);
    G::glBlendFunc(GL_ONE, GL_ZERO);
    G::glDisable(GL_BLEND);
}

using Image = std::vector<GLubyte>;

Image MesaPicture(int masks) {
    Image out(size_t(kSide) * kSide * 4);
    mesapeer::MesaContext mesa(OSMESA_RGBA, 24, 8);
    if (!mesa.MakeCurrent(out.data(), GL_UNSIGNED_BYTE, kSide, kSide)) return {};
    glViewport(0, 0, kSide, kSide);
    EveryBlendStateOnePixelEach<Mesa>(masks);
    glFinish();
    return out;
}

class PipelineCache : public BoardContextTest {
protected:
    // All states in one command buffer, each pixel compared with OSMesa.
    void DrawAndCompare(int masks) {
        const Image want = MesaPicture(masks);
        ASSERT_EQ(want.size(), size_t(kSide) * kSide * 4) << "OSMesa made no context";
        const std::uint64_t undrawnBefore = m_oBoard.Undrawn3d();
        DrawThroughDmaBuffer(
            {.bindTarget = false, .generic = true}, [&] { EveryBlendStateOnePixelEach<Board>(masks); },
            [&] {
                tb::render::StreamDecoder d;
                ASSERT_TRUE(m_oBoard.SubmitAndDecode(&d)) << d.Error();
            });
        if (HasFatalFailure()) return;
        GLEntry::glFinish();
        ASSERT_EQ(m_poContext->m_oExec.glGetError(), GLenum(GL_NO_ERROR));
        ASSERT_EQ(m_oBoard.Undrawn3d(), undrawnBefore) << m_oBoard.Undrawn3dReason();
        Image got(size_t(kSide) * kSide * 4);
        GLEntry::glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
        int wrong = 0;
        std::string first;
        for (int i = 0; i < kSide * kSide; ++i) {
            int d = 0;
            for (int k = 0; k < 4; ++k) d = std::max(d, std::abs(int(got[4 * i + k]) - int(want[4 * i + k])));
            if (d <= 1) continue;
            if (wrong++ == 0) {
                char b[160];
                std::snprintf(b, sizeof b, "state %d: OSMesa %d,%d,%d,%d board %d,%d,%d,%d", i, want[4 * i],
                              want[4 * i + 1], want[4 * i + 2], want[4 * i + 3], got[4 * i], got[4 * i + 1],
                              got[4 * i + 2], got[4 * i + 3]);
                first = b;
            }
        }
        EXPECT_EQ(wrong, 0) << first;
    }
};

// A direct board with memory for more pipelines than the engine keeps
// (each holds three stream buffers of board memory): the pipelines
// evicted at the bound to make room for later ones have their draws still
// unsubmitted.
TEST_F(PipelineCache, StatesPastTheCacheBoundDrawnInOneBatchAgreeWithOSMesa) {
    m_oBoard.SetBoardMemory(1536u << 20);
    ASSERT_NO_FATAL_FAILURE(StartContext(tb::kFormatDoubleD24S8, kSide, kSide));
    DrawAndCompare(2);
}

// The default board holds the buffers of some 500 pipelines, fewer than
// the cache keeps: a pipeline that finds no memory is built again after
// the least recently used are given up, and every state still draws.
TEST_F(PipelineCache, StatesPastTheBoardsMemoryDrawnInOneBatchAgreeWithOSMesa) {
    ASSERT_NO_FATAL_FAILURE(StartContext(tb::kFormatDoubleD24S8, kSide, kSide));
    DrawAndCompare(4);
}

// A draw still in the command buffer when the context's pipelines and
// resources go (the device shutting down, or the holder resetting them)
// reads them when it is submitted: it is submitted first, and the board
// carries it out.
class PendingDraws : public PipelineCache, public ::testing::WithParamInterface<bool> {};

TEST_P(PendingDraws, AreSubmittedBeforeTheirPipelinesGo) {
    ASSERT_NO_FATAL_FAILURE(StartContext(tb::kFormatDoubleD24S8, kSide, kSide));
    GLEntry::glClear(GL_COLOR_BUFFER_BIT);
    GLEntry::glFinish();
    const std::uint64_t draws = m_oBoard.Draws3d(), undrawn = m_oBoard.Undrawn3d();
    DrawThroughDmaBuffer(
        {.bindTarget = false, .generic = true},
        [&] {
            GLEntry::glColor4f(1.0f, 0.5f, 0.25f, 1.0f);
            GLEntry::glBegin(GL_QUADS);
            GLEntry::glVertex2f(-1, -1), GLEntry::glVertex2f(1, -1), GLEntry::glVertex2f(1, 1),
                GLEntry::glVertex2f(-1, 1);
            GLEntry::glEnd();
        },
        [&] {
            ASSERT_FALSE(m_oBoard.Core()->GetMainWriter()->IsEmpty()) << "the draw waits in the command buffer";
            ASSERT_EQ(m_oBoard.Draws3d(), draws);
            if (GetParam()) {
                ASSERT_TRUE(m_oBoard.Core()->Holder()->Reset(1));
                GLEntry::glFinish();
            } else {
                m_oBoard.Core()->Shutdown();
            }
            EXPECT_GT(m_oBoard.Draws3d(), draws);
            EXPECT_EQ(m_oBoard.Undrawn3d(), undrawn) << m_oBoard.Undrawn3dReason();
        });
    if (HasFatalFailure() || !GetParam()) return;
    GLubyte got[4] = {};
    GLEntry::glReadPixels(kSide / 2, kSide / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, got);
    EXPECT_EQ(std::vector<int>(got, got + 4), (std::vector<int>{255, 128, 64, 255}));
}

INSTANTIATE_TEST_SUITE_P(HolderResetAndShutdown, PendingDraws, ::testing::Bool(),
                         [](const auto& i) { return i.param ? "Reset" : "Shutdown"; });

}  // namespace
}  // namespace ctxtest::pipelinecache
