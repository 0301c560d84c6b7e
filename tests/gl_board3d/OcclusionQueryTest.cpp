// GL_SAMPLES_PASSED queries through the GL entry points on a board window,
// beside the same calls on OSMesa: a query counts the samples of its draws
// that pass the scissor, alpha, stencil and depth tests and that the pixel
// program keeps, as OSMesa's count of the same scene, on every road.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Common/ICD/GL/API/GLEntryCalls.h"
#include "gl_board3d/BoardRoads.h"
#include "gl_board3d/GlslProgram.h"
#include "testbed/render/StreamDecoder.h"
#include "tests/OSMesaContext.h"

// A namespace of its own: the unity build joins this file with the other
// scene tables.
namespace ctxtest::occlusion {
namespace {

constexpr int kSide = 64;

// clang-format off
#define R7V_QUERY_CALLS(X)                                                                                          \
    X(glAlphaFunc) X(glBegin) X(glClear) X(glClearColor) X(glClearDepth) X(glClearStencil) X(glColor4f)          \
    X(glColorMask) X(glDepthFunc) X(glDisable) X(glEnable) X(glEnd) X(glScissor) X(glStencilFunc) X(glStencilOp)  \
    X(glVertex3f) X(glGenQueries) X(glBeginQuery) X(glEndQuery) X(glGetQueryObjectuiv) X(glDeleteQueries)        \
    X(glCreateShader) X(glShaderSource) X(glCompileShader) X(glCreateProgram) X(glAttachShader) X(glLinkProgram) \
    X(glUseProgram) X(glDeleteShader) X(glDeleteProgram) X(glGenProgramsARB) X(glBindProgramARB)                 \
    X(glProgramStringARB) X(glDeleteProgramsARB)
// clang-format on
struct Mesa {
#define R7V_MESA_CALL(n) static constexpr auto n = &::n;
    R7V_QUERY_CALLS(R7V_MESA_CALL)
#undef R7V_MESA_CALL
};
struct Board {
#define R7V_BOARD_CALL(n) static constexpr auto n = &GLEntry::n;
    R7V_QUERY_CALLS(R7V_BOARD_CALL)
#undef R7V_BOARD_CALL
};
#undef R7V_QUERY_CALLS

// A quad in clip coordinates (the transform is the identity) at depth z.
template <class G>
void Quad(float x0, float y0, float x1, float y1, float z, float alpha = 1) {
    G::glColor4f(0.5f, 0.75f, 0.25f, alpha);
    G::glBegin(GL_QUADS);
    G::glVertex3f(x0, y0, z), G::glVertex3f(x1, y0, z), G::glVertex3f(x1, y1, z), G::glVertex3f(x0, y1, z);
    G::glEnd();
}

// Every scene starts from a black window, depth 1, stencil 0, and runs its
// draws between glBeginQuery and glEndQuery of query q; draws before the
// query set the buffers up and are not counted.
template <class G>
void Start() {
    G::glClearColor(0, 0, 0, 1);
    G::glClearDepth(1.0);
    G::glClearStencil(0);
    G::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// A 24 x 32 pixel quad: 768 samples.
template <class G>
void PlainQuad(GLuint q) {
    Start<G>();
    G::glBeginQuery(GL_SAMPLES_PASSED, q);
    Quad<G>(-0.5f, -0.5f, 0.25f, 0.5f, 0);
    G::glEndQuery(GL_SAMPLES_PASSED);
}
// The same quad drawn behind a nearer one that covers it: none pass.
template <class G>
void HiddenQuad(GLuint q) {
    Start<G>();
    G::glEnable(GL_DEPTH_TEST);
    Quad<G>(-0.75f, -0.75f, 0.75f, 0.75f, -0.5f);
    G::glBeginQuery(GL_SAMPLES_PASSED, q);
    Quad<G>(-0.5f, -0.5f, 0.25f, 0.5f, 0.5f);
    G::glEndQuery(GL_SAMPLES_PASSED);
    G::glDisable(GL_DEPTH_TEST);
}
// Half of the quad behind the nearer one: the other half passes.
template <class G>
void HalfHiddenQuad(GLuint q) {
    Start<G>();
    G::glEnable(GL_DEPTH_TEST);
    Quad<G>(-1, -1, -0.125f, 1, -0.5f);
    G::glBeginQuery(GL_SAMPLES_PASSED, q);
    Quad<G>(-0.5f, -0.5f, 0.25f, 0.5f, 0.5f);
    G::glEndQuery(GL_SAMPLES_PASSED);
    G::glDisable(GL_DEPTH_TEST);
}
// Of two quads under the alpha test, the one at alpha 0.25 is discarded.
template <class G>
void AlphaTestedQuads(GLuint q) {
    Start<G>();
    G::glEnable(GL_ALPHA_TEST);
    G::glAlphaFunc(GL_GREATER, 0.5f);
    G::glBeginQuery(GL_SAMPLES_PASSED, q);
    Quad<G>(-1, -1, 0, 0, 0, 0.25f);
    Quad<G>(0, 0, 0.5f, 0.75f, 0, 0.75f);
    G::glEndQuery(GL_SAMPLES_PASSED);
    G::glDisable(GL_ALPHA_TEST);
}
// Colour writes off: the samples still pass and count.
template <class G>
void MaskedQuad(GLuint q) {
    Start<G>();
    G::glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    G::glBeginQuery(GL_SAMPLES_PASSED, q);
    Quad<G>(-0.5f, -0.5f, 0.25f, 0.5f, 0);
    G::glEndQuery(GL_SAMPLES_PASSED);
    G::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}
// The stencil test keeps the samples of a scissored first quad's stencil.
template <class G>
void StencilledQuad(GLuint q) {
    Start<G>();
    G::glEnable(GL_STENCIL_TEST);
    G::glStencilFunc(GL_ALWAYS, 1, 0xFF);
    G::glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    G::glEnable(GL_SCISSOR_TEST);
    G::glScissor(0, 0, 28, 64);
    Quad<G>(-1, -1, 1, 1, 0);
    G::glDisable(GL_SCISSOR_TEST);
    G::glStencilFunc(GL_EQUAL, 1, 0xFF);
    G::glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    G::glBeginQuery(GL_SAMPLES_PASSED, q);
    Quad<G>(-0.5f, -0.5f, 0.25f, 0.5f, 0);
    G::glEndQuery(GL_SAMPLES_PASSED);
    G::glDisable(GL_STENCIL_TEST);
}
// The scissor box cuts the quad.
template <class G>
void ScissoredQuad(GLuint q) {
    Start<G>();
    G::glEnable(GL_SCISSOR_TEST);
    G::glScissor(20, 20, 10, 7);
    G::glBeginQuery(GL_SAMPLES_PASSED, q);
    Quad<G>(-0.5f, -0.5f, 0.25f, 0.5f, 0);
    G::glEndQuery(GL_SAMPLES_PASSED);
    G::glDisable(GL_SCISSOR_TEST);
}
// A query around no draw counts nothing.
template <class G>
void NoDraw(GLuint q) {
    Start<G>();
    G::glBeginQuery(GL_SAMPLES_PASSED, q);
    G::glEndQuery(GL_SAMPLES_PASSED);
}
// An ARB fragment program that kills the samples of alpha below 0.5: of
// the two quads only the one at alpha 0.75 counts.
template <class G>
void KillingProgram(GLuint q) {
    Start<G>();
    static const char kText[] =
        "!!ARBfp1.0\n"
        "TEMP t;\n"
        "SUB t, fragment.color.wwww, {0.5, 0.5, 0.5, 0.5};\n"
        "KIL t;\n"
        "MOV result.color, fragment.color;\n"
        "END\n";
    const GLuint p = ArbFragmentUse<G>(kText);
    G::glBeginQuery(GL_SAMPLES_PASSED, q);
    Quad<G>(-1, -1, 0, 0, 0, 0.25f);
    Quad<G>(0, 0, 0.5f, 0.75f, 0, 0.75f);
    G::glEndQuery(GL_SAMPLES_PASSED);
    ArbFragmentEnd<G>(p);
}
// A GLSL program, discarding the left half of the quad or keeping it all.
template <class G, bool bDiscard>
void GlslQuad(GLuint q) {
    Start<G>();
    const GLchar* vs = "varying vec2 place; void main() { place = gl_Vertex.xy; gl_Position = gl_Vertex; }";
    const GLchar* fs = bDiscard ? "varying vec2 place;\n"
                                  "void main() {\n"
                                  "  if (place.x < 0.0) discard;\n"
                                  "  gl_FragColor = vec4(0.5, 0.25, 1.0, 1.0);\n"
                                  "}\n"
                                : "void main() { gl_FragColor = vec4(0.5, 0.25, 1.0, 1.0); }\n";
    const GLuint p = GlslUse<G>(vs, fs);
    G::glBeginQuery(GL_SAMPLES_PASSED, q);
    Quad<G>(-0.5f, -0.5f, 0.25f, 0.5f, 0);
    G::glEndQuery(GL_SAMPLES_PASSED);
    GlslEnd<G>(p);
}

template <class G>
void GlslProgram(GLuint q) {
    GlslQuad<G, false>(q);
}
template <class G>
void DiscardingProgram(GLuint q) {
    GlslQuad<G, true>(q);
}

// A scene, the count its geometry gives, and why the board may refuse its
// draws (null: the board draws it).
struct QueryScene {
    const char* name;
    void (*mesa)(GLuint);
    void (*board)(GLuint);
    GLuint samples;
    const char* refused = nullptr;
};
const QueryScene kScenes[] = {
    {"PlainQuad", &PlainQuad<Mesa>, &PlainQuad<Board>, 768},
    {"HiddenQuad", &HiddenQuad<Mesa>, &HiddenQuad<Board>, 0},
    {"HalfHiddenQuad", &HalfHiddenQuad<Mesa>, &HalfHiddenQuad<Board>, 384},
    {"AlphaTestedQuads", &AlphaTestedQuads<Mesa>, &AlphaTestedQuads<Board>, 384},
    {"MaskedQuad", &MaskedQuad<Mesa>, &MaskedQuad<Board>, 768},
    {"StencilledQuad", &StencilledQuad<Mesa>, &StencilledQuad<Board>, 384},
    {"ScissoredQuad", &ScissoredQuad<Mesa>, &ScissoredQuad<Board>, 70},
    {"NoDraw", &NoDraw<Mesa>, &NoDraw<Board>, 0},
    {"GlslProgram", &GlslProgram<Mesa>, &GlslProgram<Board>, 768},
    {"KillingProgram", &KillingProgram<Mesa>, &KillingProgram<Board>, 384},
    {"DiscardingProgram", &DiscardingProgram<Mesa>, &DiscardingProgram<Board>, 256},
};

// OSMesa's count of the scene.
GLuint MesaCount(const QueryScene& s) {
    std::vector<unsigned char> out(size_t(kSide) * kSide * 4);
    mesapeer::MesaContext mesa(OSMESA_RGBA, 24, 8);
    if (!mesa.MakeCurrent(out.data(), GL_UNSIGNED_BYTE, kSide, kSide)) return ~0u;
    glViewport(0, 0, kSide, kSide);
    GLuint q = 0;
    glGenQueries(1, &q);
    s.mesa(q);
    GLuint n = ~0u;
    glGetQueryObjectuiv(q, GL_QUERY_RESULT, &n);
    glDeleteQueries(1, &q);
    return n;
}

class OcclusionQuery : public BoardRoadTest<kSide> {
protected:
    // Draws the scene on the board and answers its query's count; a draw
    // the board did not carry out fails the test unless the scene says why
    // the board refuses it, and then answers nothing.
    std::optional<GLuint> BoardCount(const QueryScene& s) {
        GLuint q = 0;
        GLEntry::glGenQueries(1, &q);
        const std::uint64_t undrawnBefore = m_oBoard.Undrawn3d();
        DrawThroughDmaBuffer(
            {.bindTarget = false, .generic = true, .mirrorVertices = GetParam().secondAdapter}, [&] { s.board(q); },
            [&] {
                tb::render::StreamDecoder d;
                EXPECT_TRUE(m_oBoard.SubmitAndDecode(&d)) << d.Error();
            });
        GLEntry::glFinish();
        const bool undrawn = m_oBoard.Undrawn3d() != undrawnBefore;
        if (s.refused == nullptr) {
            EXPECT_FALSE(undrawn) << m_oBoard.Undrawn3dReason();
        }
        GLuint available = 0, n = ~0u;
        // The board has run the draws: the count is there to be had.
        GLEntry::glGetQueryObjectuiv(q, GL_QUERY_RESULT_AVAILABLE, &available);
        EXPECT_EQ(available, 1u);
        if (available != 0) GLEntry::glGetQueryObjectuiv(q, GL_QUERY_RESULT, &n);
        GLEntry::glDeleteQueries(1, &q);
        EXPECT_EQ(m_poContext->m_oExec.glGetError(), 0u);
        if (undrawn && s.refused != nullptr) {
            std::printf("%-20s undrawn, as listed (%s): %s\n", s.name, s.refused, m_oBoard.Undrawn3dReason().c_str());
            return std::nullopt;
        }
        return n;
    }
};

// Each scene's count equals OSMesa's, which is the count the scene's
// geometry gives.
TEST_P(OcclusionQuery, CountsTheSamplesOSMesaCounts) {
    for (const QueryScene& s : kScenes) {
        SCOPED_TRACE(s.name);
        const GLuint want = MesaCount(s);
        EXPECT_EQ(want, s.samples) << "OSMesa";
        const std::optional<GLuint> got = BoardCount(s);
        if (got.has_value()) {
            EXPECT_EQ(*got, want);
        }
    }
}

// The count of a plain quad is the number of pixels the draw changed, read
// back from the window; a second query on the same object counts afresh.
TEST_P(OcclusionQuery, ACountIsThePixelsTheDrawChangedAndEachQueryCountsAfresh) {
    const QueryScene& plain = kScenes[0];
    const GLuint first = BoardCount(plain).value_or(~0u);
    std::vector<unsigned char> got(size_t(kSide) * kSide * 4);
    GLEntry::glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
    GLuint changed = 0;
    for (int i = 0; i < kSide * kSide; ++i) changed += got[4 * i] != 0 || got[4 * i + 1] != 0 || got[4 * i + 2] != 0;
    EXPECT_EQ(first, changed);
    EXPECT_EQ(BoardCount(plain), first);
    EXPECT_EQ(BoardCount(kScenes[1]), 0u);
}

INSTANTIATE_TEST_SUITE_P(Roads, OcclusionQuery, kRoads, RoadName);

}  // namespace
}  // namespace ctxtest::occlusion
