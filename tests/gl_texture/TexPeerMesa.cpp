// Mesa's side of the image-command comparisons.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>
#include <vector>

#include "TexPeer.h"
#include "tests/OSMesaContext.h"

namespace texpeer {
namespace {

// Mesa's entry points are put behind the plain function table by wrapping each GL call in a
// captureless lambda, which converts to the pointer type the table asks for. MesaOpen sizes the
// frame, creates the context, makes it current over that frame and hands out the table; MesaClose
// drops the context. The context and the frame are shared by the whole file, so one Mesa window
// exists at a time. The table's calls act on the current context, so they belong between a
// successful MesaOpen and MesaClose.
mesapeer::MesaContext g_context;
std::vector<unsigned char> g_frame;

// The entries are matched to the members of Api by position, so both must keep one order.
// Neighbours of the same signature, such as Enable and Disable, would swap without a compile
// error.
const Api kMesa = {
    [](Enum p, int v) { glPixelStorei(p, v); },
    [](Enum t, unsigned n) { glBindTexture(t, n); },
    [](int n, const unsigned* names) { glDeleteTextures(n, names); },
    [](Enum t, int l, int f, int w, int b, Enum fo, Enum ty, const void* p) { glTexImage1D(t, l, f, w, b, fo, ty, p); },
    [](Enum t, int l, int f, int w, int h, int b, Enum fo, Enum ty, const void* p) {
        glTexImage2D(t, l, f, w, h, b, fo, ty, p);
    },
    [](Enum t, int l, int f, int w, int h, int d, int b, Enum fo, Enum ty, const void* p) {
        glTexImage3D(t, l, f, w, h, d, b, fo, ty, p);
    },
    [](Enum t, int l, int x, int w, Enum fo, Enum ty, const void* p) { glTexSubImage1D(t, l, x, w, fo, ty, p); },
    [](Enum t, int l, int x, int y, int w, int h, Enum fo, Enum ty, const void* p) {
        glTexSubImage2D(t, l, x, y, w, h, fo, ty, p);
    },
    [](Enum t, int l, int x, int y, int z, int w, int h, int d, Enum fo, Enum ty, const void* p) {
        glTexSubImage3D(t, l, x, y, z, w, h, d, fo, ty, p);
    },
    [](Enum t, int l, Enum f, int x, int y, int w, int b) { glCopyTexImage1D(t, l, f, x, y, w, b); },
    [](Enum t, int l, Enum f, int x, int y, int w, int h, int b) { glCopyTexImage2D(t, l, f, x, y, w, h, b); },
    [](Enum t, int l, int xo, int x, int y, int w) { glCopyTexSubImage1D(t, l, xo, x, y, w); },
    [](Enum t, int l, int xo, int yo, int x, int y, int w, int h) { glCopyTexSubImage2D(t, l, xo, yo, x, y, w, h); },
    [](Enum t, int l, int xo, int yo, int zo, int x, int y, int w, int h) {
        glCopyTexSubImage3D(t, l, xo, yo, zo, x, y, w, h);
    },
    [](Enum t, int l, Enum f, Enum ty, void* p) { glGetTexImage(t, l, f, ty, p); },
    [](Enum t, int l, Enum p, int* v) { glGetTexLevelParameteriv(t, l, p, v); },
    []() -> Enum { return glGetError(); },
    [](float r, float g, float b, float a) { glClearColor(r, g, b, a); },
    [](int x, int y, int w, int h) { glScissor(x, y, w, h); },
    [](Enum c) { glEnable(c); },
    [](Enum c) { glDisable(c); },
    [](unsigned m) { glClear(m); },
    []() { glFinish(); },
};

}  // namespace

const Api* MesaOpen(int w, int h) {
    // The cast comes first so that the product is formed in size_t, not int; 64 x 32 gives 8192
    // bytes. OSMesa draws straight into this memory, so the vector must not be resized while the
    // context is current.
    g_frame.assign(static_cast<size_t>(w) * h * 4, 0);
    if (!g_context.Create(OSMESA_RGBA, 0)) return nullptr;
    // On failure the context already exists, so it is dropped before nullptr is returned.
    if (!g_context.MakeCurrent(g_frame.data(), GL_UNSIGNED_BYTE, w, h)) {
        MesaClose();
        return nullptr;
    }
    return &kMesa;
}

// The frame keeps its memory, so the buffer is still there while the context goes.
void MesaClose() { g_context.Reset(); }

}  // namespace texpeer
