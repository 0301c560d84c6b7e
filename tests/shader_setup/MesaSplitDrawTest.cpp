// Strips, fans and loops of client indices cut into small batches by the
// index rewriters, as the draw path cuts them (even batches of a strip, the
// repeated vertices counted into each continued batch), beside Mesa: every
// batch drawn on its own describes, in order and with its winding, the
// primitives Mesa's feedback gives for the whole draw. Each vertex has a
// window position of its own, so that Mesa's feedback names the vertices.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/shader_setup/RewriterDraw.h"
#include "tests/OSMesaContext.h"

namespace {

using rewriter::Draw;
using rewriter::Prim;

constexpr int kSize = 64;
constexpr MUINT32 kVertices = 160;
constexpr MUINT16 kRestart = 0xFFFF;

// Vertex v at its own pixel centre of the 64 x 64 window.
std::vector<GLfloat> Positions() {
    std::vector<GLfloat> p;
    std::vector<bool> used(kSize * kSize, false);
    MUINT32 seed = 12345;
    while (p.size() < 2 * kVertices) {
        seed = seed * 1103515245u + 12345u;
        const int x = static_cast<int>((seed >> 8) % kSize), y = static_cast<int>((seed >> 20) % kSize);
        if (used[y * kSize + x]) continue;
        used[y * kSize + x] = true;
        p.push_back(x + 0.5f);
        p.push_back(y + 0.5f);
    }
    return p;
}

// A triangle from any of its vertices: the rotation that puts the smallest
// first, which keeps its winding.
std::vector<MUINT32> Canonical(std::vector<MUINT32> t) {
    if (t.size() == 3) std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    return t;
}

class MesaSplitDraw : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mesa.Create(OSMESA_RGBA, 16));
        ASSERT_TRUE(mesa.MakeCurrent(frame.data(), GL_UNSIGNED_BYTE, kSize, kSize));
        positions = Positions();
        for (MUINT32 v = 0; v < kVertices; ++v)
            at[{static_cast<int>(positions[2 * v]), static_cast<int>(positions[2 * v + 1])}] = v;
        const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        restartable = ext != nullptr && std::strstr(ext, "GL_NV_primitive_restart") != nullptr;
    }
    // Mesa's feedback of the unsplit draw, as vertex numbers.
    Prim Mesa(GLenum mode, const std::vector<MUINT16>& idx, bool restart = false) {
        std::vector<GLfloat> b(1 << 16);
        glViewport(0, 0, kSize, kSize);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kSize, 0, kSize, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_CULL_FACE);
        glFeedbackBuffer(static_cast<GLsizei>(b.size()), GL_2D, b.data());
        glRenderMode(GL_FEEDBACK);
        if (restart) {
            glEnableClientState(GL_PRIMITIVE_RESTART_NV);
            glPrimitiveRestartIndexNV(kRestart);
        }
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, positions.data());
        glDrawElements(mode, static_cast<GLsizei>(idx.size()), GL_UNSIGNED_SHORT, idx.data());
        glDisableClientState(GL_VERTEX_ARRAY);
        if (restart) glDisableClientState(GL_PRIMITIVE_RESTART_NV);
        const GLint n = glRenderMode(GL_RENDER);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        Prim p;
        const auto vertex = [&](GLint& i) {
            const auto k = at.find({static_cast<int>(std::floor(b[i])), static_cast<int>(std::floor(b[i + 1]))});
            i += 2;
            if (k == at.end()) {
                ADD_FAILURE() << "a feedback vertex names no vertex";
                return MUINT32{0xFFFFFFFFu};
            }
            return k->second;
        };
        for (GLint i = 0; i < n;) {
            const GLenum token = static_cast<GLenum>(b[i++]);
            if (token == GL_POLYGON_TOKEN) {
                const GLint m = static_cast<GLint>(b[i++]);
                std::vector<MUINT32> poly;
                for (GLint k = 0; k < m; ++k) poly.push_back(vertex(i));
                p.push_back(Canonical(poly));
            } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
                const MUINT32 a = vertex(i);
                p.push_back({a, vertex(i)});
            } else {
                ADD_FAILURE() << "token " << token;
                break;
            }
        }
        return p;
    }

    std::vector<GLubyte> frame = std::vector<GLubyte>(kSize * kSize * 4);
    mesapeer::MesaContext mesa;
    std::vector<GLfloat> positions;
    std::map<std::pair<int, int>, MUINT32> at;
    bool restartable = false;
};

// The primitives of the batches, each drawn as a strip, fan or line strip
// of its own.
Prim Batched(MUINT32 type, const std::vector<MUINT16>& idx, MUINT32 firstBatch, MUINT32 batch, bool closeLoop,
             bool restart) {
    Draw<MUINT16> d(type, idx);
    d.s.m_uiCloseLoop = closeLoop ? 1 : 0;
    Prim got;
    const MUINT32 repeated = type == 4 ? 1 : 2;
    for (int b = 0; d.s.m_uiRemaining != 0 && b < 1000; ++b) {
        const MUINT32 n = b == 0 || d.s.m_uiFreshStart != 0 ? firstBatch : batch + repeated;
        const std::vector<MUINT32> w = d.template Batch<MUINT16>(
            restart ? &RsDrawSubmitter::RewriteIndices16Restart : &RsDrawSubmitter::RewriteIndices16, n);
        for (const std::vector<MUINT32>& p : rewriter::Primitives(type, w)) got.push_back(Canonical(p));
    }
    EXPECT_EQ(d.s.m_uiRemaining, 0u);
    return got;
}

std::vector<MUINT16> Shuffled(MUINT32 n, MUINT32 seed) {
    std::vector<MUINT16> v(n);
    for (MUINT32 i = 0; i < n; ++i) {
        seed = seed * 69069u + 1u;
        v[i] = static_cast<MUINT16>((seed >> 16) % kVertices);
    }
    return v;
}

TEST_F(MesaSplitDraw, StripsFansAndLoopsKeepTheirPrimitives) {
    struct Row {
        const char* name;
        GLenum mode;
        MUINT32 type, count, firstBatch, batch;
        bool closeLoop;
    };
    // Strip batches take an even count of new vertices, as the draw path
    // rounds them; fans and line strips any count.
    const Row rows[] = {
        {"strip, batches of 6", GL_TRIANGLE_STRIP, 6, 41, 6, 6, false},
        {"strip, batches of 4", GL_TRIANGLE_STRIP, 6, 30, 8, 4, false},
        {"fan, batches of 5", GL_TRIANGLE_FAN, 7, 33, 5, 5, false},
        {"fan, batches of 3", GL_TRIANGLE_FAN, 7, 20, 3, 3, false},
        {"line strip, batches of 4", GL_LINE_STRIP, 4, 27, 4, 4, false},
        {"line loop, batches of 3", GL_LINE_LOOP, 4, 19, 3, 3, true},
        {"line loop in one batch", GL_LINE_LOOP, 4, 12, 12, 12, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::vector<MUINT16> idx = Shuffled(r.count, r.count * 7 + r.batch);
        const Prim mesa = Mesa(r.mode, idx);
        ASSERT_FALSE(mesa.empty());
        EXPECT_EQ(Batched(r.type, idx, r.firstBatch, r.batch, r.closeLoop, false), mesa);
    }
}

// A strip with restart indices through the restart rewriter, beside Mesa's
// primitive restart: each restart begins a new strip in a new batch.
TEST_F(MesaSplitDraw, RestartIndicesBeginNewStrips) {
    if (!restartable) GTEST_SKIP() << "Mesa offers no primitive restart here";
    std::vector<MUINT16> idx = Shuffled(40, 99);
    idx[9] = idx[22] = idx[23] = kRestart;
    const Prim mesa = Mesa(GL_TRIANGLE_STRIP, idx, true);
    ASSERT_FALSE(mesa.empty());
    EXPECT_EQ(Batched(6, idx, 6, 6, false, true), mesa);
}

}  // namespace
