// r7v-run step of a GL scene drawn by the board: a smooth-shaded triangle
// crossing a flat quad in depth, with the depth test on, drawn through the
// GL entry points into a 64 x 64 double-buffered window on the simulated
// board, whose 3D path runs the vertex passes and the pixel pass on its own
// shader unit. The window is read back with glReadPixels and compared pixel
// by pixel with the same calls on OSMesa, then written as a PNG. Every draw
// packet the board met must be drawn: one recorded undrawn fails the step.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Common/ICD/GL/API/GLEntryCalls.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Vertex/GLBufferSetPool.h"
#include "Common/ICD/GL/Vertex/GenericVertexPath.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "Common/ICD/GL/Vertex/VertexPath.h"
#include "testbed/board/BoardGlCapabilities.h"
#include "testbed/gl/HeadlessCoreLink.h"
#include "testbed/glboard/BoardGL.h"
#include "testbed/render/StreamDecoder.h"
#include "testbed/run/RunSteps.h"
#include "testbed/run/ScreenRoad.h"

namespace tb {
namespace {

constexpr int kSide = 64;

// The calls of the scene, once for OSMesa and once for the driver's entry
// points, so that both sides run the same scene text.
struct Mesa {
    static constexpr auto glBegin = &::glBegin;
    static constexpr auto glClear = &::glClear;
    static constexpr auto glClearColor = &::glClearColor;
    static constexpr auto glClearDepth = &::glClearDepth;
    static constexpr auto glColor3f = &::glColor3f;
    static constexpr auto glDepthFunc = &::glDepthFunc;
    static constexpr auto glDisable = &::glDisable;
    static constexpr auto glEnable = &::glEnable;
    static constexpr auto glEnd = &::glEnd;
    static constexpr auto glShadeModel = &::glShadeModel;
    static constexpr auto glVertex3f = &::glVertex3f;
};
struct Board {
    static constexpr auto glBegin = &GLEntry::glBegin;
    static constexpr auto glClear = &GLEntry::glClear;
    static constexpr auto glClearColor = &GLEntry::glClearColor;
    static constexpr auto glClearDepth = &GLEntry::glClearDepth;
    static constexpr auto glColor3f = &GLEntry::glColor3f;
    static constexpr auto glDepthFunc = &GLEntry::glDepthFunc;
    static constexpr auto glDisable = &GLEntry::glDisable;
    static constexpr auto glEnable = &GLEntry::glEnable;
    static constexpr auto glEnd = &GLEntry::glEnd;
    static constexpr auto glShadeModel = &GLEntry::glShadeModel;
    static constexpr auto glVertex3f = &GLEntry::glVertex3f;
};

// In clip coordinates (identity transforms): a dark blue quad at depth 0
// drawn flat, then a smooth red-green-blue triangle whose depth runs from
// -0.5 (near, lower left) to 0.5 (far, top), so that its top half lies
// behind the quad; depth test LESS after a colour and depth clear.
template <class G>
void Scene() {
    G::glClearColor(0, 0, 0, 1);
    G::glClearDepth(1.0);
    G::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    G::glEnable(GL_DEPTH_TEST);
    G::glDepthFunc(GL_LESS);
    G::glShadeModel(GL_FLAT);
    G::glBegin(GL_QUADS);
    G::glColor3f(0.2f, 0.3f, 0.8f);
    G::glVertex3f(-0.6f, -0.1f, 0.0f), G::glVertex3f(0.7f, -0.1f, 0.0f);
    G::glVertex3f(0.7f, 0.8f, 0.0f), G::glVertex3f(-0.6f, 0.8f, 0.0f);
    G::glEnd();
    G::glShadeModel(GL_SMOOTH);
    G::glBegin(GL_TRIANGLES);
    G::glColor3f(1, 0, 0), G::glVertex3f(-0.85f, -0.85f, -0.5f);
    G::glColor3f(0, 1, 0), G::glVertex3f(0.8f, -0.6f, -0.2f);
    G::glColor3f(0, 0.5f, 1), G::glVertex3f(-0.05f, 0.9f, 0.5f);
    G::glEnd();
    G::glDisable(GL_DEPTH_TEST);
}

using Image = std::vector<GLubyte>;

Image MesaPicture() {
    Image out(size_t(kSide) * kSide * 4);
    OSMesaContext mesa = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
    if (mesa == nullptr) return {};
    if (!OSMesaMakeCurrent(mesa, out.data(), GL_UNSIGNED_BYTE, kSide, kSide)) {
        OSMesaDestroyContext(mesa);
        return {};
    }
    glViewport(0, 0, kSide, kSide);
    Scene<Mesa>();
    glFinish();
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    OSMesaDestroyContext(mesa);
    return out;
}

// The board's draw: the vertex paths build their vertices in a vertex
// buffer over DMA memory the board reads, the draw table is flushed and
// the command buffer submitted and decoded as the engine read it.
bool BoardDraw(BoardGL& board, GLContext* context) {
    GLDmaBuffer vertices, mirror, list;
    for (GLDmaBuffer* b : {&vertices, &mirror, &list}) {
        b->Init();
        b->SetKind(1);
    }
    constexpr MUINT32 kSystemMemory = 2;
    bool ok = vertices.Map(kBufferSetVertices.usage, 1u << 20, 1) == 1u && list.Map(kSystemMemory, 1u << 18, 1) == 1u;
    GlDeviceAggregate* device = context->m_poDevice;
    if (ok) {
        LinkVertexBufferDevice link(board.Core(), device->CoreRecord());
        link.SetVertexSource(&vertices, 0);
        VertexBuffer buffer(&link, &vertices, &mirror, &list);
        ok = buffer.IsUsable();
        if (ok) {
            buffer.AttachContext(context);
            device->GetVertexPath()->AttachVertexBuffer(&buffer);
            device->GetGenericVertexPath()->AttachVertexBuffer(&buffer);
            Scene<Board>();
            context->m_poCurrentRecord->drawTable->Flush();
            device->GetVertexPath()->AttachVertexBuffer(nullptr);
            device->GetGenericVertexPath()->AttachVertexBuffer(nullptr);
            render::StreamDecoder decoder;
            ok = board.SubmitAndDecode(&decoder);
            if (!ok) std::printf("   the command buffer: %s\n", decoder.Error().c_str());
        }
    }
    vertices.Release();
    list.Release();
    return ok;
}

// The window as a PNG, top row first: glReadPixels gives the bottom row
// first, which a negative row stride (in components) tells libpng; the
// buffer is still given by its first row in memory.
bool WritePicture(const Image& rgba, const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kSide;
    image.height = kSide;
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), -kSide * 4, nullptr) != 0;
}

}  // namespace

bool RunGLScene() {
    const Image want = MesaPicture();
    if (!Say(want.size() == size_t(kSide) * kSide * 4, "OSMesa draws the scene")) return false;
    HeadlessGL gl(BoardGlCapabilities());
    if (!Say(gl.Up(), "GL side up")) return false;
    bool ok = true;
    Image got(size_t(kSide) * kSide * 4);
    std::uint64_t met = 0, undrawn = 0, vertices = 0, fragments = 0;
    std::string why;
    {
        BoardGL board;
        ok = Say(board.Start(), "the board's 3D path with its vertex and pixel units");
        GLContext* context = ok ? ICDCreateContext(kFormatDoubleD24S8) : nullptr;
        ok = ok && Say(context != nullptr && ICDMakeCurrent(context, kSide, kSide),
                       "a double-buffered D24S8 context current on a 64 x 64 window");
        if (ok) {
            ok = Say(BoardDraw(board, context), "the scene drawn through the GL entry points and submitted");
            GLEntry::glFinish();
            met = board.Draws3d(), undrawn = board.Undrawn3d(), vertices = board.VerticesRun3d();
            fragments = board.FragmentsRun3d(), why = board.Undrawn3dReason();
            GLEntry::glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
            ok = Say(context->m_oExec.glGetError() == 0, "no GL error") && ok;
        }
        ICDMakeCurrent(nullptr, 0, 0);
        if (context != nullptr) ICDDeleteContext(context);
    }
    if (!ok) return false;
    std::printf(
        "   the board met %u draw packets, %u undrawn; its vertex passes ran %u vertices, its pixel pass %u "
        "fragments\n",
        unsigned(met), unsigned(undrawn), unsigned(vertices), unsigned(fragments));
    if (undrawn != 0) std::printf("   undrawn: %s\n", why.c_str());
    ok = Say(met >= 2 && undrawn == 0 && fragments > 0, "every draw packet drawn on the board") && ok;

    // Pixels whose largest channel difference is over 1, 2 and 8. Where
    // the two planes meet, depths within rounding of each other may order
    // either way; interpolated colours may round one step apart.
    int over[3] = {0, 0, 0}, lit = 0;
    std::string first;
    for (int i = 0; i < kSide * kSide; ++i) {
        int d = 0;
        for (int k = 0; k < 4; ++k) d = std::max(d, std::abs(int(got[4 * i + k]) - int(want[4 * i + k])));
        lit += got[4 * i] != 0 || got[4 * i + 1] != 0 || got[4 * i + 2] != 0;
        if (d > 1 && first.empty()) {
            char b[160];
            std::snprintf(b, sizeof b, "; first at (%d, %d): OSMesa %d,%d,%d,%d board %d,%d,%d,%d", i % kSide,
                          i / kSide, want[4 * i], want[4 * i + 1], want[4 * i + 2], want[4 * i + 3], got[4 * i],
                          got[4 * i + 1], got[4 * i + 2], got[4 * i + 3]);
            first = b;
        }
        over[0] += d > 1, over[1] += d > 2, over[2] += d > 8;
    }
    std::printf("   against OSMesa: %d of %d pixels lit; differing by more than 1: %d, 2: %d, 8: %d%s\n", lit,
                kSide * kSide, over[0], over[1], over[2], first.c_str());
    ok = Say(lit > kSide * kSide / 4 && over[0] <= 8 && over[1] <= 8 && over[2] <= 8,
             "the board's picture equals OSMesa's within 8 pixels where the planes meet") &&
         ok;
    const std::string path = std::string(RunOutputDir()) + "/gl-scene.png";
    if (Say(WritePicture(got, path), "the window written as a PNG"))
        NotePicture(path, "a smooth triangle through a depth-tested quad, drawn by the board's 3D path");
    else
        ok = false;
    return ok;
}

}  // namespace tb
