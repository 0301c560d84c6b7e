// GL scenes drawn through the GL entry points into a board window and read
// back with glReadPixels, beside the same calls on OSMesa. Each scene states
// how many pixels may differ by more than 1, 2 and 8 in any channel, and why.
// A scene whose draws the board cannot carry out yet must say so loudly: the
// board records the draw and its reason, and the table lists it as undrawn
// instead of comparing a picture the board never made.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "Common/ICD/GL/API/GLEntryCalls.h"
#include "gl_board3d/BoardRoads.h"
#include "gl_board3d/GlslProgram.h"
#include "testbed/render/StreamDecoder.h"
#include "tests/OSMesaContext.h"
#include "testbed/shaderunit/BoardUnit.h"

namespace ctxtest {
namespace {

constexpr int kSide = 64;

// The calls the scenes make, once for OSMesa and once for the driver's
// entry points, so that both sides run the same scene text.
// clang-format off
#define R7V_SCENE_CALLS(X)                                                                                          \
    X(glAlphaFunc) X(glBegin) X(glBitmap) X(glBlendFunc) X(glClear) X(glClearColor) X(glClearDepth) X(glColor3f)    \
    X(glColor4f) X(glColorMask) X(glCopyPixels) X(glDepthFunc) X(glDisable) X(glDrawPixels) X(glEnable) X(glEnd)    \
    X(glLineWidth) X(glPixelStorei) X(glPixelZoom) X(glPointSize) X(glRasterPos2i) X(glScissor) X(glShadeModel)    \
    X(glVertex2f) X(glVertex3f) X(glBindTexture) X(glGenTextures) X(glTexImage2D) X(glTexParameteri)             \
    X(glTexEnvi) X(glTexCoord2f) X(glDeleteTextures) X(glCreateShader) X(glShaderSource) X(glCompileShader)      \
    X(glCreateProgram) X(glAttachShader) X(glLinkProgram) X(glUseProgram) X(glGetUniformLocation) X(glUniform4f) \
    X(glDeleteShader) X(glDeleteProgram) X(glCullFace) X(glFrontFace)                                            \
    X(glStencilFunc) X(glStencilOp) X(glStencilMask) X(glClearStencil) X(glBlendEquation) X(glBlendColor)           \
    X(glLogicOp) X(glBlendFuncSeparate) X(glFogi) X(glFogf) X(glFogfv) X(glGenBuffers) X(glBindBuffer)             \
    X(glBufferData) X(glDeleteBuffers) X(glVertexPointer) X(glColorPointer) X(glEnableClientState)                  \
    X(glDisableClientState) X(glDrawElements) X(glDrawArrays) X(glGenLists) X(glNewList) X(glEndList) X(glCallList) \
    X(glDeleteLists) X(glLightfv) X(glMaterialfv) X(glNormal3f)                                                     \
    X(glLightModeli) X(glFogCoordf) X(glGenFramebuffersEXT) X(glBindFramebufferEXT) X(glDeleteFramebuffersEXT)    \
    X(glGenRenderbuffersEXT) X(glBindRenderbufferEXT) X(glRenderbufferStorageEXT) X(glDeleteRenderbuffersEXT)       \
    X(glFramebufferRenderbufferEXT) X(glDrawBuffers) X(glReadBuffer) X(glReadPixels) X(glViewport)               \
    X(glFramebufferTexture2DEXT) X(glMatrixMode) X(glLoadIdentity) X(glOrtho) X(glTranslatef) X(glRotatef)
// clang-format on
// A call set: each entry point of a list as OSMesa's (Mesa...) and as the
// driver's (Board...), the scenes calling G::gl... through either.
#define R7V_MESA_CALL(n) static constexpr auto n = &::n;
#define R7V_BOARD_CALL(n) static constexpr auto n = &GLEntry::n;
struct Mesa {
    R7V_SCENE_CALLS(R7V_MESA_CALL)
};
struct Board {
    R7V_SCENE_CALLS(R7V_BOARD_CALL)
};
// The call sets Mesa<name> and Board<name>, derived from the two bases,
// with the entry points of the list CALLS beside theirs.
#define R7V_CALL_SET(name, mesaBase, boardBase, CALLS) \
    struct Mesa##name : mesaBase {                     \
        CALLS(R7V_MESA_CALL)                           \
    };                                                 \
    struct Board##name : boardBase {                   \
        CALLS(R7V_BOARD_CALL)                          \
    };
#undef R7V_SCENE_CALLS

// Every scene starts from a black window (alpha 1), depth 1, an identity
// transform, so that vertices are given in clip coordinates.
template <class G>
void Black() {
    G::glClearColor(0, 0, 0, 1);
    G::glClearDepth(1.0);
    G::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

template <class G>
void ClearColour() {
    G::glClearColor(0.2f, 0.4f, 0.6f, 0.8f);
    G::glClear(GL_COLOR_BUFFER_BIT);
}
template <class G>
void ScissoredClear() {
    Black<G>();
    G::glEnable(GL_SCISSOR_TEST);
    G::glScissor(10, 5, 30, 21);
    G::glClearColor(1, 0, 0, 1);
    G::glClear(GL_COLOR_BUFFER_BIT);
    G::glDisable(GL_SCISSOR_TEST);
}
template <class G>
void MaskedClear() {
    G::glClearColor(0.2f, 0.4f, 0.6f, 0.8f);
    G::glClear(GL_COLOR_BUFFER_BIT);
    G::glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    G::glClearColor(1, 1, 1, 1);
    G::glClear(GL_COLOR_BUFFER_BIT);
    G::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}
template <class G>
void ScissoredMaskedClears() {
    Black<G>();
    G::glEnable(GL_SCISSOR_TEST);
    G::glScissor(0, 0, 40, 40);
    G::glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
    G::glClearColor(1, 1, 1, 0);
    G::glClear(GL_COLOR_BUFFER_BIT);
    G::glScissor(20, 20, 44, 44);
    G::glColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_FALSE);
    G::glClear(GL_COLOR_BUFFER_BIT);
    G::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    G::glDisable(GL_SCISSOR_TEST);
}

// The draws: each in clip coordinates over the black window.
template <class G>
void SmoothTriangle() {
    Black<G>();
    G::glShadeModel(GL_SMOOTH);
    G::glBegin(GL_TRIANGLES);
    G::glColor3f(1, 0, 0), G::glVertex2f(-0.83f, -0.85f);
    G::glColor3f(0, 1, 0), G::glVertex2f(0.82f, -0.62f);
    G::glColor3f(0, 0.5f, 1), G::glVertex2f(-0.04f, 0.86f);
    G::glEnd();
}
template <class G>
void FlatQuads() {
    Black<G>();
    G::glShadeModel(GL_FLAT);
    G::glBegin(GL_QUADS);
    G::glColor3f(1, 0, 0), G::glVertex2f(-0.9f, -0.9f), G::glVertex2f(-0.1f, -0.9f);
    G::glColor3f(0, 1, 0), G::glVertex2f(-0.1f, -0.1f), G::glColor3f(1, 1, 0), G::glVertex2f(-0.9f, -0.1f);
    G::glColor3f(0, 0, 1), G::glVertex2f(0.1f, 0.1f), G::glVertex2f(0.9f, 0.2f);
    G::glVertex2f(0.8f, 0.9f), G::glColor3f(0, 1, 1), G::glVertex2f(0.2f, 0.8f);
    G::glEnd();
    G::glShadeModel(GL_SMOOTH);
}
template <class G>
void FanAndPolygon() {
    Black<G>();
    G::glBegin(GL_TRIANGLE_FAN);
    G::glColor3f(1, 1, 1), G::glVertex2f(-0.5f, -0.5f);
    G::glColor3f(1, 0, 0), G::glVertex2f(0.1f, -0.9f);
    G::glColor3f(0, 1, 0), G::glVertex2f(0.2f, -0.3f);
    G::glColor3f(0, 0, 1), G::glVertex2f(-0.1f, 0.1f);
    G::glColor3f(1, 0, 1), G::glVertex2f(-0.8f, 0.0f);
    G::glEnd();
    G::glBegin(GL_POLYGON);
    G::glColor3f(1, 1, 0), G::glVertex2f(0.3f, 0.3f), G::glVertex2f(0.9f, 0.4f), G::glVertex2f(0.8f, 0.9f);
    G::glColor3f(0, 1, 1), G::glVertex2f(0.5f, 0.95f), G::glVertex2f(0.25f, 0.7f);
    G::glEnd();
}
template <class G>
void StripAndLines() {
    Black<G>();
    G::glBegin(GL_TRIANGLE_STRIP);
    for (int k = 0; k < 6; ++k) {
        G::glColor3f(k / 5.0f, 1 - k / 5.0f, 0.5f);
        G::glVertex2f(-0.9f + 0.3f * k, (k & 1) ? -0.2f : -0.8f);
    }
    G::glEnd();
    G::glColor3f(1, 1, 1);
    G::glBegin(GL_LINE_STRIP);
    G::glVertex2f(-0.9f, 0.1f), G::glVertex2f(-0.3f, 0.8f), G::glVertex2f(0.4f, 0.2f), G::glVertex2f(0.9f, 0.9f);
    G::glEnd();
    G::glBegin(GL_LINES);
    G::glVertex2f(-0.8f, 0.95f), G::glVertex2f(0.85f, 0.45f);
    G::glEnd();
}
template <class G>
void Points() {
    Black<G>();
    G::glPointSize(3);
    G::glBegin(GL_POINTS);
    for (int k = 0; k < 12; ++k) {
        G::glColor3f(1, k / 11.0f, 0);
        G::glVertex2f(-0.9f + 0.15f * k, 0.7f * ((k % 5) / 4.0f) - 0.4f);
    }
    G::glEnd();
    G::glPointSize(1);
}
// Culling by facing (GL 2.0 2.14.1, 3.5.1): of a counter-clockwise and a
// clockwise triangle, back faces culled, then front faces, then back
// faces with the clockwise ones front.
template <class G>
void CulledTriangles() {
    Black<G>();
    G::glEnable(GL_CULL_FACE);
    const auto pair = [](float y) {
        G::glBegin(GL_TRIANGLES);
        G::glColor3f(1, 0, 0), G::glVertex2f(-0.9f, y), G::glVertex2f(-0.1f, y), G::glVertex2f(-0.5f, y + 0.5f);
        G::glColor3f(0, 1, 0), G::glVertex2f(0.1f, y), G::glVertex2f(0.5f, y + 0.5f), G::glVertex2f(0.9f, y);
        G::glEnd();
    };
    pair(-0.95f);
    G::glCullFace(GL_FRONT);
    pair(-0.3f);
    G::glCullFace(GL_BACK);
    G::glFrontFace(GL_CW);
    pair(0.35f);
    G::glFrontFace(GL_CCW);
    G::glDisable(GL_CULL_FACE);
}
// Two triangles crossing in depth, the depth test LESS after a colour and
// depth clear.
template <class G>
void DepthTest() {
    Black<G>();
    G::glEnable(GL_DEPTH_TEST);
    G::glDepthFunc(GL_LESS);
    G::glBegin(GL_TRIANGLES);
    G::glColor3f(1, 0, 0), G::glVertex3f(-0.9f, -0.9f, -0.5f), G::glVertex3f(0.9f, -0.7f, 0.5f),
        G::glVertex3f(0.0f, 0.9f, 0.0f);
    G::glColor3f(0, 0, 1), G::glVertex3f(-0.9f, 0.6f, 0.5f), G::glVertex3f(0.9f, 0.8f, -0.5f),
        G::glVertex3f(0.1f, -0.9f, 0.0f);
    G::glEnd();
    G::glDisable(GL_DEPTH_TEST);
}
template <class G>
void ScissoredMaskedTriangle() {
    Black<G>();
    G::glEnable(GL_SCISSOR_TEST);
    G::glScissor(8, 12, 40, 30);
    G::glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
    G::glColor3f(1, 1, 1);
    G::glBegin(GL_TRIANGLES);
    G::glVertex2f(-0.9f, -0.9f), G::glVertex2f(0.9f, -0.8f), G::glVertex2f(0.1f, 0.9f);
    G::glEnd();
    G::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    G::glDisable(GL_SCISSOR_TEST);
}
template <class G>
void BlendAndAlphaTest() {
    Black<G>();
    G::glColor3f(0, 0, 1);
    G::glBegin(GL_TRIANGLES);
    G::glVertex2f(-0.9f, -0.9f), G::glVertex2f(0.9f, -0.9f), G::glVertex2f(0.0f, 0.9f);
    G::glEnd();
    G::glEnable(GL_BLEND);
    G::glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    G::glEnable(GL_ALPHA_TEST);
    G::glAlphaFunc(GL_GREATER, 0.3f);
    G::glBegin(GL_TRIANGLES);
    G::glColor4f(1, 0, 0, 0.0f), G::glVertex2f(-0.9f, 0.9f);
    G::glColor4f(1, 0, 0, 1.0f), G::glVertex2f(0.9f, 0.8f);
    G::glColor4f(1, 0, 0, 0.6f), G::glVertex2f(0.0f, -0.9f);
    G::glEnd();
    G::glDisable(GL_ALPHA_TEST);
    G::glDisable(GL_BLEND);
}

// The pixel paths: an image, a copy of part of the window, a bitmap.
const std::vector<GLubyte>& Pattern() {
    static const std::vector<GLubyte> p = [] {
        std::vector<GLubyte> v(16 * 12 * 4);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
                GLubyte* e = &v[4 * (y * 16 + x)];
                e[0] = GLubyte(16 * x), e[1] = GLubyte(20 * y), e[2] = GLubyte((x ^ y) * 15),
                e[3] = GLubyte(255 - 8 * x);
            }
        return v;
    }();
    return p;
}
template <class G>
void DrawPixels() {
    Black<G>();
    G::glRasterPos2i(0, 0);  // the window's centre
    G::glDrawPixels(16, 12, GL_RGBA, GL_UNSIGNED_BYTE, Pattern().data());
}
template <class G>
void DrawPixelsZoomed() {
    Black<G>();
    G::glRasterPos2i(-1, -1);
    G::glPixelZoom(2, 3);
    G::glDrawPixels(16, 12, GL_RGBA, GL_UNSIGNED_BYTE, Pattern().data());
    G::glPixelZoom(1, 1);
}
template <class G>
void CopyPixels() {
    DrawPixels<G>();
    G::glRasterPos2i(-1, -1);
    G::glCopyPixels(32, 32, 16, 12, GL_COLOR);
}
template <class G>
void Bitmap() {
    static const GLubyte bits[16] = {0xFF, 0x81, 0x81, 0xBD, 0xA5, 0xA5, 0xBD, 0x81,
                                     0x81, 0xFF, 0x18, 0x3C, 0x7E, 0xFF, 0x00, 0xAA};
    Black<G>();
    G::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    G::glColor3f(1, 0.5f, 0);
    G::glRasterPos2i(0, 0);
    G::glBitmap(8, 16, 0, 0, 10, 0, bits);
    G::glBitmap(8, 16, 0, 0, 0, 0, bits);
    G::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// A black window and a bound 4 x 4 RGBA texture of distinct texels,
// nearest-filtered.
template <class G>
GLuint BlackAndNearestTexture4x4() {
    static const GLubyte texels[4 * 4 * 4] = {
        255, 0,   0,   255, 0,   255, 0,   255, 0,   0,   255, 255, 255, 255, 255, 255, 255, 255, 0,   255, 0,  255,
        255, 255, 255, 0,   255, 255, 128, 128, 128, 255, 64,  0,   0,   255, 0,   64,  0,   255, 0,   0,   64, 255,
        192, 192, 192, 255, 10,  20,  30,  255, 40,  50,  60,  255, 70,  80,  90,  255, 100, 110, 120, 255};
    Black<G>();
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return name;
}
// A 4 x 4 texture, nearest-filtered and modulated by the vertex colour,
// on a quad whose texels cover whole pixel blocks.
template <class G>
void TexturedQuad() {
    const GLuint name = BlackAndNearestTexture4x4<G>();
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    G::glEnable(GL_TEXTURE_2D);
    G::glColor3f(1, 1, 0.5f);
    G::glBegin(GL_QUADS);
    G::glTexCoord2f(0, 0), G::glVertex2f(-0.75f, -0.75f);
    G::glTexCoord2f(1, 0), G::glVertex2f(0.75f, -0.75f);
    G::glTexCoord2f(1, 1), G::glVertex2f(0.75f, 0.75f);
    G::glTexCoord2f(0, 1), G::glVertex2f(-0.75f, 0.75f);
    G::glEnd();
    G::glDisable(GL_TEXTURE_2D);
    G::glDeleteTextures(1, &name);
}
// One triangle drawn by a GLSL program of the two sources, with each named
// uniform vec4 set after glUseProgram.
struct Uniform4 {
    const char* name;
    GLfloat v[4];
};
template <class G>
void GlslTriangle(const GLchar* vs, const GLchar* fs, std::initializer_list<Uniform4> uniforms) {
    Black<G>();
    const GLuint p = GlslUse<G>(vs, fs);
    for (const Uniform4& u : uniforms)
        G::glUniform4f(G::glGetUniformLocation(p, u.name), u.v[0], u.v[1], u.v[2], u.v[3]);
    G::glBegin(GL_TRIANGLES);
    G::glVertex2f(-0.9f, -0.85f), G::glVertex2f(0.85f, -0.6f), G::glVertex2f(-0.1f, 0.9f);
    G::glEnd();
    GlslEnd<G>(p);
}

// The n draw buffers of a framebuffer object drawn by one GLSL program
// over a smooth triangle, then read back and drawn side by side into the
// window (two buffers in halves, four in quarters): a program writing
// gl_FragData gives buffer k its element k (GLSL 1.10 7.2), one writing
// gl_FragColor every buffer its one colour (GL 2.0 4.2.1). With Loop, a
// for loop writes gl_FragData[i] from element i of a uniform array (as
// piglit's fbo-drawbuffers-maxtargets does), the counter a constant-index
// expression (GLSL 1.10 appendix A).
template <class G, int N, bool FragData, bool Loop = false>
void DrawBufferOutputs() {
    Black<G>();
    const GLsizei w = kSide / 2, h = N == 2 ? kSide : kSide / 2;
    GLuint fb = 0, rb[4] = {};
    GLenum buffers[4] = {};
    G::glGenFramebuffersEXT(1, &fb);
    G::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fb);
    G::glGenRenderbuffersEXT(N, rb);
    for (int k = 0; k < N; ++k) {
        G::glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, rb[k]);
        G::glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, w, h);
        buffers[k] = GL_COLOR_ATTACHMENT0_EXT + k;
        G::glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, buffers[k], GL_RENDERBUFFER_EXT, rb[k]);
    }
    G::glDrawBuffers(N, buffers);
    G::glViewport(0, 0, w, h);
    G::glClearColor(0.25f, 0.5f, 0.75f, 1);
    G::glClear(GL_COLOR_BUFFER_BIT);
    const std::string loop = "uniform vec4 colors[" + std::to_string(N) +
                             "];\n"
                             "void main() {\n"
                             "    for (int i = 0; i < " +
                             std::to_string(N) +
                             "; i++)\n"
                             "        gl_FragData[i] = gl_Color * colors[i] + vec4(0.0, 0.0, 0.25 * float(i), 0.0);\n"
                             "}\n";
    const GLuint p = GlslUse<G>("void main() { gl_FrontColor = gl_Color; gl_Position = gl_Vertex; }\n",
                                Loop       ? loop.c_str()
                                : FragData ? "void main() {\n"
                                             "    gl_FragData[0] = gl_Color;\n"
                                             "    gl_FragData[1] = vec4(1.0 - gl_Color.rgb, 1.0);\n"
                                             "    gl_FragData[2] = gl_Color.bgra;\n"
                                             "    gl_FragData[3] = vec4(gl_Color.g, 0.5, gl_Color.r, 1.0);\n"
                                             "}\n"
                                           : "void main() { gl_FragColor = gl_Color.gbra; }\n");
    for (int k = 0; Loop && k < N; ++k)
        G::glUniform4f(G::glGetUniformLocation(p, ("colors[" + std::to_string(k) + "]").c_str()), 1.0f - 0.25f * k,
                       0.5f + 0.25f * k, 1.0f, 1.0f);
    G::glBegin(GL_TRIANGLES);
    G::glColor3f(1, 0, 0), G::glVertex2f(-0.9f, -0.85f);
    G::glColor3f(0, 1, 0), G::glVertex2f(0.85f, -0.6f);
    G::glColor3f(0, 0, 1), G::glVertex2f(-0.1f, 0.9f);
    G::glEnd();
    GlslEnd<G>(p);
    std::vector<GLubyte> pixels[4];
    for (int k = 0; k < N; ++k) {
        pixels[k].assign(std::size_t(w) * h * 4, 0);
        G::glReadBuffer(buffers[k]);
        G::glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels[k].data());
    }
    G::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    G::glDeleteFramebuffersEXT(1, &fb);
    G::glDeleteRenderbuffersEXT(N, rb);
    G::glViewport(0, 0, kSide, kSide);
    G::glColor4f(1, 1, 1, 1);
    for (int k = 0; k < N; ++k) {
        G::glRasterPos2i(k % 2 - 1, k / 2 - 1);
        G::glDrawPixels(w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels[k].data());
    }
}

// The bitmap the framebuffer-object scenes draw: 16 x 8, two bytes a row,
// the first a diagonal beside a set last bit, the second a run of four bits
// shifted by the row: no two rows alike.
std::array<GLubyte, 16> ObjectBitmap() {
    std::array<GLubyte, 16> bits{};
    for (int r = 0; r < 8; ++r) bits[2 * r] = GLubyte(0x80 >> r | 0x01), bits[2 * r + 1] = GLubyte(0x0F << (r % 5));
    return bits;
}

// Reads of a framebuffer object of renderbuffers, 32 x 24, drawn back into
// the window through the client (colour left, alpha as grey right):
// 0 gl_FragCoord written as colour: window coordinates with the origin at
// the lower left in an object as in a window (GL 2.0 3.11, GLSL 1.10 7.2);
// 1 a GL_RGB8 colour buffer cleared with alpha 0.5 and blended with
// GL_DST_ALPHA / GL_ONE_MINUS_DST_ALPHA and back: a buffer with no alpha
// gives the destination alpha 1 (4.1.8; its colour alone is shown);
// 2 and 3 no colour buffer (GL_NONE draw and read buffers), a depth buffer
// under an alpha-tested smooth quad, fixed-function and by a GLSL program:
// the alpha test still runs on the fragment's alpha and the depth of the
// fragments that pass is written (4.1.4), read back as grey;
// 4 the culled triangles: the facing of a polygon comes from its signed
// area in window coordinates, whose origin is the lower left in an object
// as in a window (2.14.1, 3.5.1); 5 gl_FrontFacing of a counter-clockwise
// and a clockwise triangle, counter-clockwise front then clockwise front,
// without culling and culling the faces that are not front, by the same
// rule (GLSL 1.10 7.2); 6 bitmaps of rows unlike each other, one whole,
// one under the scissor box: row 0 of a bitmap is its bottom row, at the
// raster position (3.7), in an object as in a window.
template <class G, int Variant>
void FramebufferObjectReads() {
    Black<G>();
    constexpr GLsizei w = 32, h = 24;
    GLuint fb = 0, rb = 0;
    G::glGenFramebuffersEXT(1, &fb);
    G::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fb);
    G::glGenRenderbuffersEXT(1, &rb);
    G::glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, rb);
    const bool bDepth = Variant == 2 || Variant == 3;
    G::glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT,
                                bDepth         ? GL_DEPTH_COMPONENT24
                                : Variant == 1 ? GL_RGB8
                                               : GL_RGBA8,
                                w, h);
    G::glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, bDepth ? GL_DEPTH_ATTACHMENT_EXT : GL_COLOR_ATTACHMENT0_EXT,
                                    GL_RENDERBUFFER_EXT, rb);
    if (bDepth) {
        const GLenum none = GL_NONE;
        G::glDrawBuffers(1, &none);
        G::glReadBuffer(GL_NONE);
    }
    G::glViewport(0, 0, w, h);
    G::glClearColor(0.25f, 0.5f, 0.75f, 0.5f);
    G::glClearDepth(1.0);
    G::glClear(bDepth ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT);
    GLuint p = 0;
    if (Variant == 0)
        p = GlslUse<G>("void main() { gl_Position = gl_Vertex; }\n",
                       "void main() { gl_FragColor = vec4(gl_FragCoord.xy / vec2(32.0, 24.0), 0.25, 1.0); }\n");
    if (Variant == 1) {
        G::glEnable(GL_BLEND);
        G::glBlendFunc(GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA);
    }
    if (bDepth) {
        G::glEnable(GL_DEPTH_TEST);
        G::glEnable(GL_ALPHA_TEST);
        G::glAlphaFunc(GL_GREATER, 0.5f);
    }
    if (Variant == 3)
        p = GlslUse<G>("void main() { gl_FrontColor = gl_Color; gl_Position = gl_Vertex; }\n",
                       "void main() { gl_FragColor = gl_Color; }\n");
    // Two triangles of one plane of depth, z = 0.3 x + 0.2 y.
    G::glShadeModel(GL_SMOOTH);
    if (Variant < 4) {
        G::glBegin(GL_TRIANGLES);
        G::glColor4f(1, 0, 0, 0), G::glVertex3f(-0.9f, -0.85f, -0.44f);
        G::glColor4f(0, 1, 0, 1), G::glVertex3f(0.85f, -0.6f, 0.135f);
        G::glColor4f(0, 0, 1, 1), G::glVertex3f(0.9f, 0.8f, 0.43f);
        G::glColor4f(1, 0, 0, 0), G::glVertex3f(-0.9f, -0.85f, -0.44f);
        G::glColor4f(0, 0, 1, 1), G::glVertex3f(0.9f, 0.8f, 0.43f);
        G::glColor4f(1, 1, 0, 0), G::glVertex3f(-0.8f, 0.9f, -0.06f);
        G::glEnd();
    } else if (Variant == 4) {
        CulledTriangles<G>();
    } else if (Variant == 6) {
        const std::array<GLubyte, 16> bitmap = ObjectBitmap();
        const GLubyte* bits = bitmap.data();
        G::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        G::glColor3f(1, 0.5f, 0);
        // The raster position from the lower left corner to (4, 6), then (19, 13).
        G::glRasterPos2i(-1, -1);
        G::glBitmap(0, 0, 0, 0, 4, 6, nullptr);
        G::glBitmap(16, 8, 0, 0, 15, 7, bits);
        G::glEnable(GL_SCISSOR_TEST);
        G::glScissor(20, 14, 9, 5);
        G::glColor3f(0, 1, 1);
        G::glRasterPos2i(-1, -1);
        G::glBitmap(0, 0, 0, 0, 19, 13, nullptr);
        G::glBitmap(16, 8, 0, 0, 0, 0, bits);
        G::glDisable(GL_SCISSOR_TEST);
        G::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    } else {
        p = GlslUse<G>("void main() { gl_Position = gl_Vertex; }\n",
                       "void main() {\n"
                       "    if (gl_FrontFacing) gl_FragColor = vec4(gl_FragCoord.xy / 32.0, 0.25, 1.0);\n"
                       "    else gl_FragColor = vec4(1.0, 0.0, 0.75, 1.0);\n"
                       "}\n");
        // Without culling, then culling the faces that the front winding
        // does not name.
        G::glEnable(GL_CULL_FACE);
        for (int k = 0; k < 4; ++k) {
            const GLenum front = k % 2 == 0 ? GL_CCW : GL_CW;
            const float y = k % 2 == 0 ? -0.9f : 0.1f, x = k < 2 ? -0.95f : 0.05f;
            if (k < 2) G::glDisable(GL_CULL_FACE);
            G::glFrontFace(front);
            G::glCullFace(front == GL_CCW ? GL_BACK : GL_FRONT);
            G::glBegin(GL_TRIANGLES);
            G::glVertex2f(x, y), G::glVertex2f(x + 0.4f, y), G::glVertex2f(x + 0.2f, y + 0.8f);
            G::glVertex2f(x + 0.5f, y), G::glVertex2f(x + 0.7f, y + 0.8f), G::glVertex2f(x + 0.9f, y);
            G::glEnd();
            G::glEnable(GL_CULL_FACE);
        }
        G::glDisable(GL_CULL_FACE);
        G::glCullFace(GL_BACK);
        G::glFrontFace(GL_CCW);
    }
    if (Variant == 1) {
        G::glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA);
        G::glColor4f(0.5f, 0.25f, 1, 0.25f);
        G::glBegin(GL_QUADS);
        G::glVertex2f(-1, 0), G::glVertex2f(1, 0), G::glVertex2f(1, 1), G::glVertex2f(-1, 1);
        G::glEnd();
        G::glBlendFunc(GL_ONE, GL_ZERO);
        G::glDisable(GL_BLEND);
    }
    if (p != 0) GlslEnd<G>(p);
    if (bDepth) {
        G::glDisable(GL_ALPHA_TEST);
        G::glAlphaFunc(GL_ALWAYS, 0);
        G::glDisable(GL_DEPTH_TEST);
    }
    G::glColor4f(1, 1, 1, 1);
    std::vector<GLubyte> pixels(std::size_t(w) * h * 4, 0);
    std::vector<GLfloat> depths(std::size_t(w) * h, 0.0f);
    if (bDepth)
        G::glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
    else
        G::glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    G::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    G::glDeleteFramebuffersEXT(1, &fb);
    G::glDeleteRenderbuffersEXT(1, &rb);
    G::glViewport(0, 0, kSide, kSide);
    G::glClearDepth(1.0);
    // Colour beside alpha, or the depth as grey.
    std::vector<GLubyte> shown(std::size_t(2 * w) * h * 4, 255);
    for (GLsizei y = 0; y < h; ++y)
        for (GLsizei x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            GLubyte* left = &shown[(std::size_t(y) * 2 * w + x) * 4];
            GLubyte* right = left + std::size_t(w) * 4;
            const GLubyte a = bDepth ? GLubyte(depths[i] * 255.0f + 0.5f) : Variant == 1 ? 255 : pixels[i * 4 + 3];
            for (int c = 0; c < 3; ++c) {
                left[c] = bDepth ? a : pixels[i * 4 + c];
                right[c] = a;
            }
        }
    G::glRasterPos2i(-1, -1);
    G::glDrawPixels(2 * w, h, GL_RGBA, GL_UNSIGNED_BYTE, shown.data());
}

// A framebuffer object of two kSide x kSide textures with nearest
// filters, bound and its viewport set: names[0] a depth texture of the
// given format, names[1] an RGBA8 colour texture. Returns the object.
template <class G>
GLuint BindDepthAndColourObject(GLenum eDepthFormat, GLuint names[2]) {
    G::glGenTextures(2, names);
    for (int k = 0; k < 2; ++k) {
        G::glBindTexture(GL_TEXTURE_2D, names[k]);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        if (k == 0)
            G::glTexImage2D(GL_TEXTURE_2D, 0, eDepthFormat, kSide, kSide, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        else
            G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    GLuint fb = 0;
    G::glGenFramebuffersEXT(1, &fb);
    G::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fb);
    G::glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, names[1], 0);
    G::glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, names[0], 0);
    G::glViewport(0, 0, kSide, kSide);
    return fb;
}

// The depth of a draw into a GL_DEPTH_COMPONENT24 texture through a
// framebuffer object, read back by a GLSL program that draws the same
// triangles into the window: at each pixel the texel under it holds the
// window depth of the fragment there (GL 2.0 2.11.1, 3.8.14: the depth
// read as luminance, red the depth), as gl_FragCoord.z does (GLSL 1.10
// 7.2). Red shows their difference times 2^13, under one step of the
// colour for a few steps of a 24-bit depth (OSMesa's own differ by up to
// four), some 16 steps for a depth read at 16 bits and full for one read
// at 8; green the texel's depth, blue gl_FragCoord.z. Variant 1 has no
// vertex shader: the fixed-function vertex stage transforms the triangles
// for both draws, through a projection and modelview that are not the
// identity, so that their window positions are no short binary fractions:
// the draw into the object and the one into the window, whose rows run the
// other way, must snap each vertex alike.
// A texture of 16 or 32 bits of depth holds the depth at its own
// precision (GL 2.0 4.1.5).
template <class G, GLenum kFormat, int Variant>
void DepthTextureAgainstFragCoord() {
    Black<G>();
    GLuint names[2] = {0, 0};
    GLuint fb = BindDepthAndColourObject<G>(kFormat, names);
    G::glClearDepth(1.0);
    G::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    G::glEnable(GL_DEPTH_TEST);
    if (Variant == 1) {
        G::glMatrixMode(GL_PROJECTION);
        G::glLoadIdentity();
        G::glOrtho(-1.0, 1.0, -1.0, 1.0, 0.5, 3.0);
        G::glMatrixMode(GL_MODELVIEW);
        G::glLoadIdentity();
        G::glTranslatef(0.0f, 0.0f, -1.75f);
        G::glRotatef(20.0f, 1.0f, 0.3f, 0.0f);
    }
    const auto draw = [] {
        G::glBegin(GL_TRIANGLES);
        G::glVertex3f(-0.9f, -0.85f, -0.7f), G::glVertex3f(0.85f, -0.6f, 0.2f), G::glVertex3f(0.9f, 0.8f, 0.6f);
        G::glVertex3f(-0.9f, -0.85f, -0.7f), G::glVertex3f(0.9f, 0.8f, 0.6f), G::glVertex3f(-0.8f, 0.9f, -0.1f);
        G::glEnd();
    };
    draw();
    G::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    G::glDeleteFramebuffersEXT(1, &fb);
    G::glBindTexture(GL_TEXTURE_2D, names[0]);
    // Red: the difference times 2^13; for a 16-bit depth times 2^10, a step
    // of its depth 4 steps of the colour.
    const std::string fs = std::string(
                               "uniform sampler2D zTex;\n"
                               "void main() {\n"
                               "    float z = texture2D(zTex, gl_FragCoord.xy / 64.0).r;\n"
                               "    gl_FragColor = vec4(") +
                           (kFormat == GL_DEPTH_COMPONENT16 ? "1024.0" : "8192.0") +
                           " * abs(z - gl_FragCoord.z), z, gl_FragCoord.z, 1.0);\n"
                           "}\n";
    const GLuint p = Variant == 1 ? GlslStageUse<G>(GL_FRAGMENT_SHADER, fs.c_str())
                                  : GlslUse<G>("void main() { gl_Position = gl_Vertex; }\n", fs.c_str());
    draw();
    GlslEnd<G>(p);
    if (Variant == 1) {
        G::glMatrixMode(GL_PROJECTION);
        G::glLoadIdentity();
        G::glMatrixMode(GL_MODELVIEW);
        G::glLoadIdentity();
    }
    G::glDisable(GL_DEPTH_TEST);
    G::glBindTexture(GL_TEXTURE_2D, 0);
    G::glDeleteTextures(2, names);
}

// The depth test of a framebuffer object whose depth attachment is a
// texture of 16 or 32 bits of depth compares at that precision (GL 2.0
// 4.1.5, the depth converted to the buffer's fixed point by 2.11.1): a red
// quad at window depth 0.5, then under GL_LEQUAL a green one 4 x 10^-6
// behind it, which a 16-bit buffer holds at the same depth (it passes) and
// a 24- or 32-bit one behind (it fails), and a blue one 4 x 10^-4 in front
// over part of both, which passes at every precision; the object's colour
// texture is then drawn into the window.
template <class G, GLenum kFormat>
void DepthTestAtTheAttachmentsPrecision() {
    Black<G>();
    GLuint names[2] = {0, 0};
    GLuint fb = BindDepthAndColourObject<G>(kFormat, names);
    G::glClearColor(0, 0, 0, 1);
    G::glClearDepth(1.0);
    G::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    G::glEnable(GL_DEPTH_TEST);
    G::glDepthFunc(GL_LEQUAL);
    // Window depth (z + 1) / 2: z = 0 is 0.5.
    const auto quad = [](float x0, float y0, float x1, float y1, float z) {
        G::glBegin(GL_QUADS);
        G::glVertex3f(x0, y0, z), G::glVertex3f(x1, y0, z), G::glVertex3f(x1, y1, z), G::glVertex3f(x0, y1, z);
        G::glEnd();
    };
    G::glColor3f(1, 0, 0);
    quad(-0.8f, -0.8f, 0.8f, 0.8f, 0.0f);
    G::glColor3f(0, 1, 0);
    quad(-0.6f, -0.6f, 0.9f, 0.6f, 8e-6f);
    G::glColor3f(0, 0, 1);
    quad(-0.2f, -0.9f, 0.2f, 0.9f, -8e-4f);
    G::glDepthFunc(GL_LESS);
    G::glDisable(GL_DEPTH_TEST);
    G::glColor3f(1, 1, 1);
    G::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    G::glDeleteFramebuffersEXT(1, &fb);
    G::glViewport(0, 0, kSide, kSide);
    G::glBindTexture(GL_TEXTURE_2D, names[1]);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    G::glEnable(GL_TEXTURE_2D);
    G::glBegin(GL_QUADS);
    G::glTexCoord2f(0, 0), G::glVertex2f(-1, -1);
    G::glTexCoord2f(1, 0), G::glVertex2f(1, -1);
    G::glTexCoord2f(1, 1), G::glVertex2f(1, 1);
    G::glTexCoord2f(0, 1), G::glVertex2f(-1, 1);
    G::glEnd();
    G::glDisable(GL_TEXTURE_2D);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    G::glBindTexture(GL_TEXTURE_2D, 0);
    G::glDeleteTextures(2, names);
}

// Bitmaps into a 512 x 512 texture of a framebuffer object, one in the
// middle, one across its top right corner and one across its left edge
// from a raster x of -3.5, each read back as a block and pixel by pixel,
// and the reads drawn side by side into the window: row 0 of a bitmap is
// its bottom row and its lower left corner at floor(raster x), floor(raster
// y) (GL 2.0 3.7), and a read of one pixel returns the pixel at its place
// (4.3.2), wherever it lies in a large image.
template <class G>
void BitmapsIntoLargeObject() {
    Black<G>();
    constexpr GLsizei kTarget = 512, w = 32, h = 16;
    GLuint fb = 0, name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTarget, kTarget, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    G::glBindTexture(GL_TEXTURE_2D, 0);
    G::glGenFramebuffersEXT(1, &fb);
    G::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fb);
    G::glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, name, 0);
    G::glViewport(0, 0, kTarget, kTarget);
    G::glClearColor(0, 0, 0, 1);
    G::glClear(GL_COLOR_BUFFER_BIT);
    const std::array<GLubyte, 16> bitmap = ObjectBitmap();
    const GLubyte* bits = bitmap.data();
    G::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The raster position from the lower left corner to (224, 229), then
    // (500, 506): the second bitmap is cut at the top and right edges.
    G::glColor3f(1, 0.5f, 0);
    G::glRasterPos2i(-1, -1);
    G::glBitmap(0, 0, 0, 0, 224, 229, nullptr);
    G::glBitmap(16, 8, 0, 0, 276, 277, bits);
    G::glColor3f(0, 1, 1);
    G::glBitmap(16, 8, 0, 0, -503.5f, -206, bits);
    // At (-3.5, 300): the first column is at floor(-3.5) = -4.
    G::glColor3f(1, 0, 1);
    G::glBitmap(16, 8, 0, 0, 0, 0, bits);
    G::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    constexpr GLint kCorners[3][2] = {{216, 225}, {kTarget - w, kTarget - h}, {0, 296}};
    std::vector<GLubyte> shown(std::size_t(2 * w) * 3 * h * 4, 0);
    for (int k = 0; k < 3; ++k) {
        std::vector<GLubyte> block(std::size_t(w) * h * 4, 0);
        G::glReadPixels(kCorners[k][0], kCorners[k][1], w, h, GL_RGBA, GL_UNSIGNED_BYTE, block.data());
        for (GLsizei y = 0; y < h; ++y)
            for (GLsizei x = 0; x < w; ++x) {
                GLfloat rgb[3] = {0.5f, 0.5f, 0.5f};
                G::glReadPixels(kCorners[k][0] + x, kCorners[k][1] + y, 1, 1, GL_RGB, GL_FLOAT, rgb);
                GLubyte* left = &shown[((std::size_t(k) * h + y) * 2 * w + x) * 4];
                GLubyte* right = left + std::size_t(w) * 4;
                for (int c = 0; c < 4; ++c) left[c] = block[(std::size_t(y) * w + x) * 4 + c];
                for (int c = 0; c < 3; ++c) right[c] = GLubyte(rgb[c] * 255.0f + 0.5f);
                right[3] = 255;
            }
    }
    G::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    G::glDeleteFramebuffersEXT(1, &fb);
    G::glDeleteTextures(1, &name);
    G::glViewport(0, 0, kSide, kSide);
    G::glColor4f(1, 1, 1, 1);
    G::glRasterPos2i(-1, -1);
    G::glDrawPixels(2 * w, 3 * h, GL_RGBA, GL_UNSIGNED_BYTE, shown.data());
}

// A GLSL program: a uniform colour and a varying from the vertex position.
template <class G>
void GlslProgram() {
    GlslTriangle<G>(
        "varying vec2 place;\n"
        "void main() { place = gl_Vertex.xy; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
        "uniform vec4 tint;\n"
        "varying vec2 place;\n"
        "void main() { gl_FragColor = vec4(tint.rg * (place * 0.5 + 0.5), tint.b, 1.0); }\n",
        {{"tint", {1.0f, 0.75f, 0.25f, 1.0f}}});
}

// A uniform vec4 read whole and by swizzle in the pixel program, beside a
// varying the vertex program builds from a second uniform by swizzle.
template <class G>
void GlslUniformVectors() {
    GlslTriangle<G>(
        "uniform vec4 shift;\n"
        "varying vec4 shade;\n"
        "void main() { shade = shift.wzyx * 0.5 + 0.25; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
        "uniform vec4 tint;\n"
        "varying vec4 shade;\n"
        "void main() { gl_FragColor = tint * 0.5 + vec4(tint.yx, shade.zw) * 0.5; }\n",
        {{"tint", {0.2f, 0.4f, 0.6f, 0.8f}}, {"shift", {0.1f, 0.3f, 0.5f, 0.7f}}});
}

// A GLSL varying across quads (GL 2.0 2.6.1, 3.5): a quad is a polygon whose
// varyings are interpolated across it, never one vertex's value over the
// whole quad. The colour of each vertex is an affine function of its
// position, so that any split into triangles shades alike; one varying comes
// from gl_Color, one from gl_Vertex. Two quads by glBegin/glEnd, by
// glDrawArrays and glDrawElements from buffer objects, a quad strip of two
// quads, and the triangle fans of the same vertices.
enum class QuadRoute : int { Begin, Arrays, Elements, Strip, Fans, AttribBegin, AttribArrays, Clipped };
template <class G, QuadRoute kRoute>
void GlslVaryingAcrossQuads() {
    // Corners in GL_QUADS order; the strip takes the same corners as
    // (bottom, top) pairs: quads (0, 1, 3, 2) and (2, 3, 5, 4).
    static const GLfloat quads[8][2] = {{-0.9f, -0.8f}, {-0.1f, -0.9f}, {-0.05f, 0.85f}, {-0.85f, 0.7f},
                                        {0.1f, -0.7f},  {0.9f, -0.85f}, {0.8f, 0.9f},    {0.05f, 0.6f}};
    static const GLfloat strip[6][2] = {{-0.9f, -0.8f}, {-0.85f, 0.7f}, {0.0f, -0.9f},
                                        {0.05f, 0.85f}, {0.9f, -0.7f},  {0.8f, 0.9f}};
    const bool bStrip = kRoute == QuadRoute::Strip;
    const GLfloat(*xy)[2] = bStrip ? strip : quads;
    const int n = bStrip ? 6 : 8;
    GLfloat data[8 * 5];
    // Clipped: the quads reach past the view volume on every side, their
    // colours those of the corners unscaled.
    const GLfloat scale = kRoute == QuadRoute::Clipped ? 1.7f : 1.0f;
    for (int i = 0; i < n; ++i) {
        const GLfloat x = xy[i][0], y = xy[i][1];
        GLfloat* v = &data[5 * i];
        v[0] = scale * x, v[1] = scale * y;
        v[2] = 0.5f + 0.45f * x, v[3] = 0.5f + 0.4f * y, v[4] = 0.3f + 0.2f * x - 0.25f * y;
    }
    const auto vertex = [&data](int i) {
        G::glColor3f(data[5 * i + 2], data[5 * i + 3], data[5 * i + 4]);
        G::glVertex2f(data[5 * i], data[5 * i + 1]);
    };
    Black<G>();
    constexpr bool kAttrib = kRoute == QuadRoute::AttribBegin || kRoute == QuadRoute::AttribArrays;
    const GLchar* fs =
        "varying vec3 shade;\n"
        "varying float across;\n"
        "void main() { gl_FragColor = vec4(shade.rg, shade.b * 0.5 + across * 0.5, 1.0); }\n";
    const GLuint p = GlslUse<G>(
        kAttrib ? "attribute vec3 colour;\n"
                  "attribute vec2 pos;\n"
                  "varying vec3 shade;\n"
                  "varying float across;\n"
                  "void main() { shade = colour; across = pos.x * 0.3 + pos.y * 0.2 + 0.5;\n"
                  "              gl_Position = vec4(pos, 0.0, 1.0); }\n"
                : "varying vec3 shade;\n"
                  "varying float across;\n"
                  "void main() { shade = gl_Color.rgb; across = gl_Vertex.x * 0.3 + gl_Vertex.y * 0.2 + 0.5;\n"
                  "              gl_Position = gl_Vertex; }\n",
        fs);
    if constexpr (kAttrib) {
        G::glBindAttribLocation(p, 0, "pos");
        G::glBindAttribLocation(p, 4, "colour");
        G::glLinkProgram(p);
        G::glUseProgram(p);
    }
    if constexpr (kRoute == QuadRoute::AttribBegin) {
        G::glBegin(GL_QUADS);
        for (int i = 0; i < n; ++i)
            G::glVertexAttrib4f(4, data[5 * i + 2], data[5 * i + 3], data[5 * i + 4], 1.0f),
                G::glVertexAttrib2f(0, data[5 * i], data[5 * i + 1]);
        G::glEnd();
    } else if constexpr (kRoute == QuadRoute::AttribArrays) {
        GLuint name = 0;
        G::glGenBuffers(1, &name);
        G::glBindBuffer(GL_ARRAY_BUFFER, name);
        G::glBufferData(GL_ARRAY_BUFFER, sizeof data, data, GL_STATIC_DRAW);
        G::glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(GLfloat), nullptr);
        G::glVertexAttribPointer(4, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(GLfloat),
                                 reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
        G::glEnableVertexAttribArray(0);
        G::glEnableVertexAttribArray(4);
        G::glDrawArrays(GL_QUADS, 0, 8);
        G::glDisableVertexAttribArray(0);
        G::glDisableVertexAttribArray(4);
        G::glBindBuffer(GL_ARRAY_BUFFER, 0);
        G::glDeleteBuffers(1, &name);
    } else if (kRoute == QuadRoute::Begin || kRoute == QuadRoute::Strip || kRoute == QuadRoute::Clipped) {
        G::glBegin(bStrip ? GL_QUAD_STRIP : GL_QUADS);
        for (int i = 0; i < n; ++i) vertex(i);
        G::glEnd();
    } else if (kRoute == QuadRoute::Fans) {
        for (int q = 0; q < 2; ++q) {
            G::glBegin(GL_TRIANGLE_FAN);
            for (int i = 4 * q; i < 4 * q + 4; ++i) vertex(i);
            G::glEnd();
        }
    } else {
        static const GLushort indices[8] = {4, 5, 6, 7, 0, 1, 2, 3};
        GLuint names[2] = {0, 0};
        G::glGenBuffers(2, names);
        G::glBindBuffer(GL_ARRAY_BUFFER, names[0]);
        G::glBufferData(GL_ARRAY_BUFFER, sizeof data, data, GL_STATIC_DRAW);
        G::glVertexPointer(2, GL_FLOAT, 5 * sizeof(GLfloat), nullptr);
        G::glColorPointer(3, GL_FLOAT, 5 * sizeof(GLfloat), reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
        G::glEnableClientState(GL_VERTEX_ARRAY);
        G::glEnableClientState(GL_COLOR_ARRAY);
        if (kRoute == QuadRoute::Arrays) {
            G::glDrawArrays(GL_QUADS, 0, 8);
        } else {
            G::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, names[1]);
            G::glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
            G::glDrawElements(GL_QUADS, 8, GL_UNSIGNED_SHORT, nullptr);
            G::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        }
        G::glDisableClientState(GL_COLOR_ARRAY);
        G::glDisableClientState(GL_VERTEX_ARRAY);
        G::glBindBuffer(GL_ARRAY_BUFFER, 0);
        G::glDeleteBuffers(2, names);
    }
    GlslEnd<G>(p);
}

// A vertex program that reads no attribute, its position a uniform: GL
// draws one vertex per glVertex or array element whatever the program
// reads (GL 2.0 2.7, 2.8), here a 5-pixel point at the uniform's place,
// by glBegin/glEnd and by glDrawArrays.
template <class G, bool kArrays>
void GlslPointOfNoAttribute() {
    static const GLfloat xy[2] = {0.0f, 0.0f};
    Black<G>();
    const GLuint p = GlslUse<G>(
        "uniform vec4 place;\n"
        "void main() { gl_Position = place; }\n",
        "void main() { gl_FragColor = vec4(0.2, 0.9, 0.4, 1.0); }\n");
    G::glPointSize(5.0f);
    const GLfloat places[2][2] = {{0.5f, 0.5f}, {-0.4f, -0.6f}};
    for (const auto& at : places) {
        G::glUniform4f(G::glGetUniformLocation(p, "place"), at[0], at[1], 0.0f, 1.0f);
        if (kArrays) {
            G::glVertexPointer(2, GL_FLOAT, 0, xy);
            G::glEnableClientState(GL_VERTEX_ARRAY);
            G::glDrawArrays(GL_POINTS, 0, 1);
            G::glDisableClientState(GL_VERTEX_ARRAY);
        } else {
            G::glBegin(GL_POINTS);
            G::glVertex2f(xy[0], xy[1]);
            G::glEnd();
        }
    }
    G::glPointSize(1.0f);
    GlslEnd<G>(p);
}

// ---- Clipping, user clip planes, line, polygon and point rasterisation,
// viewport and depth range.
// clang-format off
#define R7V_RASTER_CALLS(X)                                                                                         \
    X(glClipPlane) X(glLineStipple) X(glPolygonMode) X(glPolygonOffset) X(glViewport) X(glDepthRange)              \
    X(glVertex4f) X(glMatrixMode) X(glLoadIdentity) X(glFrustum) X(glTranslatef) X(glPointParameterf)            \
    X(glPointParameterfv)
// clang-format on
R7V_CALL_SET(Raster, Mesa, Board, R7V_RASTER_CALLS)
#undef R7V_RASTER_CALLS

// Triangles partly outside the view volume: across the near and far
// planes (z beyond w), across the sides, and one behind the eye at a
// vertex (w < 0), all given in clip coordinates.
template <class G>
void ClippedTriangles() {
    Black<G>();
    G::glBegin(GL_TRIANGLES);
    G::glColor3f(1, 0, 0), G::glVertex4f(-0.9f, -0.9f, -2.5f, 1.0f);
    G::glColor3f(0, 1, 0), G::glVertex4f(0.2f, -0.8f, 0.5f, 1.0f);
    G::glColor3f(0, 0, 1), G::glVertex4f(-0.5f, 0.1f, 2.0f, 1.0f);
    G::glColor3f(1, 1, 0), G::glVertex4f(0.3f, -0.2f, 0.0f, 1.0f);
    G::glColor3f(0, 1, 1), G::glVertex4f(1.7f, 0.1f, 0.0f, 1.0f);
    G::glColor3f(1, 0, 1), G::glVertex4f(0.6f, 1.6f, 0.0f, 1.0f);
    G::glColor3f(1, 1, 1), G::glVertex4f(-0.8f, 0.3f, 0.0f, 1.0f);
    G::glColor3f(1, 0.5f, 0), G::glVertex4f(-0.2f, 0.9f, 0.0f, 1.0f);
    G::glColor3f(0, 0.5f, 1), G::glVertex4f(0.4f, 0.5f, 0.0f, -1.0f);
    G::glEnd();
}
// A perspective frustum whose near plane cuts a quad that reaches behind
// the eye.
template <class G>
void FrustumNearPlane() {
    Black<G>();
    G::glMatrixMode(GL_PROJECTION);
    G::glLoadIdentity();
    G::glFrustum(-0.1, 0.1, -0.1, 0.1, 0.1, 10.0);
    G::glBegin(GL_QUADS);
    G::glColor3f(1, 0, 0), G::glVertex3f(-0.5f, -0.3f, 0.5f);
    G::glColor3f(0, 1, 0), G::glVertex3f(0.5f, -0.3f, 0.5f);
    G::glColor3f(0, 0, 1), G::glVertex3f(0.5f, -0.3f, -3.0f);
    G::glColor3f(1, 1, 0), G::glVertex3f(-0.5f, -0.3f, -3.0f);
    G::glEnd();
    G::glLoadIdentity();
    G::glMatrixMode(GL_MODELVIEW);
}
// Across w = 0 in clip coordinates: lines with one end behind the eye
// (w < 0), cut where they leave the view volume, and a triangle wholly
// behind it (-w <= x <= w holds for no point with w < 0 but the origin),
// which leaves nothing; a triangle with two vertices behind the eye keeps
// the part in front. Under a GLSL program too, whose clip position is the
// vertex itself.
constexpr const GLchar* kVertexAsIsVs = "void main() { gl_FrontColor = gl_Color; gl_Position = gl_Vertex; }\n";
constexpr const GLchar* kColourAsIsFs = "void main() { gl_FragColor = gl_Color; }\n";
template <class G, bool kGlsl = false>
void AcrossWZero() {
    Black<G>();
    const GLuint p = kGlsl ? GlslUse<G>(kVertexAsIsVs, kColourAsIsFs) : 0;
    G::glBegin(GL_LINES);
    G::glColor3f(1, 0, 0), G::glVertex4f(-0.6f, -0.7f, 0.0f, 1.0f);
    G::glColor3f(0, 1, 0), G::glVertex4f(0.5f, 0.4f, 0.0f, -1.0f);
    G::glColor3f(0, 0, 1), G::glVertex4f(0.3f, 0.8f, 0.2f, -0.5f);
    G::glColor3f(1, 1, 0), G::glVertex4f(0.7f, -0.2f, -0.1f, 1.5f);
    G::glEnd();
    G::glBegin(GL_TRIANGLES);
    G::glColor3f(1, 1, 1), G::glVertex4f(-0.5f, -0.5f, 0.0f, -1.0f);
    G::glColor3f(1, 0, 1), G::glVertex4f(0.5f, -0.5f, 0.0f, -1.0f);
    G::glColor3f(0, 1, 1), G::glVertex4f(0.0f, 0.5f, 0.0f, -1.0f);
    G::glColor3f(1, 0.5f, 0), G::glVertex4f(-0.8f, 0.2f, 0.1f, 1.0f);
    G::glColor3f(0, 0.5f, 1), G::glVertex4f(0.2f, 0.9f, 0.0f, -0.5f);
    G::glColor3f(0.5f, 1, 0), G::glVertex4f(-0.1f, -0.9f, 0.3f, -2.0f);
    G::glEnd();
    if (kGlsl) GlslEnd<G>(p);
}
// Vertices at w = 0 in clip coordinates (GL 2.0 2.12: -w <= x, y, z <= w
// leaves at w = 0 only the origin, which has no window position) and
// behind the eye: points at w = 0 and w < 0 are dropped, one inside
// drawn; lines and triangles through a w = 0 vertex are cut where they
// leave the view volume towards it; a triangle whose vertices all lie at
// w = 0 or behind the eye leaves nothing. Under a GLSL program, the
// clipped vertices at w = 0 are the program's.
template <class G, bool kGlsl = false>
void AtWZero() {
    Black<G>();
    const GLuint p = kGlsl ? GlslUse<G>(kVertexAsIsVs, kColourAsIsFs) : 0;
    G::glPointSize(3);
    G::glBegin(GL_POINTS);
    G::glColor3f(1, 1, 1), G::glVertex4f(0.0f, 0.0f, 0.0f, 0.0f);
    G::glColor3f(1, 0, 0), G::glVertex4f(0.3f, 0.2f, 0.0f, 0.0f);
    G::glColor3f(0, 1, 0), G::glVertex4f(0.2f, -0.2f, 0.1f, -1.0f);
    G::glColor3f(0, 0, 1), G::glVertex4f(-0.7f, 0.8f, 0.0f, 1.0f);
    G::glEnd();
    G::glPointSize(1);
    G::glBegin(GL_LINES);
    G::glColor3f(1, 0, 0), G::glVertex4f(-0.6f, -0.7f, 0.0f, 1.0f);
    G::glColor3f(0, 1, 0), G::glVertex4f(0.5f, 0.3f, 0.0f, 0.0f);
    G::glColor3f(0, 0, 1), G::glVertex4f(-0.4f, 0.6f, 0.2f, 0.0f);
    G::glColor3f(1, 1, 0), G::glVertex4f(0.7f, -0.2f, -0.1f, 1.5f);
    G::glColor3f(1, 0, 1), G::glVertex4f(0.3f, 0.1f, 0.0f, 0.0f);
    G::glColor3f(0, 1, 1), G::glVertex4f(-0.2f, 0.4f, 0.0f, -1.0f);
    G::glEnd();
    G::glBegin(GL_TRIANGLES);
    G::glColor3f(1, 0.5f, 0), G::glVertex4f(-0.8f, -0.8f, 0.1f, 1.0f);
    G::glColor3f(0, 0.5f, 1), G::glVertex4f(0.1f, -0.9f, 0.0f, 1.0f);
    G::glColor3f(0.5f, 1, 0), G::glVertex4f(0.4f, 0.6f, 0.0f, 0.0f);
    G::glColor3f(1, 1, 1), G::glVertex4f(0.6f, -0.5f, 0.0f, 1.0f);
    G::glColor3f(1, 0, 1), G::glVertex4f(-0.3f, 0.2f, 0.1f, 0.0f);
    G::glColor3f(0, 1, 1), G::glVertex4f(0.2f, 0.9f, -0.2f, 0.0f);
    G::glColor3f(1, 0, 0), G::glVertex4f(-0.5f, -0.5f, 0.0f, 0.0f);
    G::glColor3f(0, 1, 0), G::glVertex4f(0.5f, -0.5f, 0.0f, -1.0f);
    G::glColor3f(0, 0, 1), G::glVertex4f(0.0f, 0.5f, 0.0f, 0.0f);
    G::glEnd();
    if (kGlsl) GlslEnd<G>(p);
}
// Two user clip planes (GL 2.0 2.11) on a smooth triangle.
template <class G>
void UserClipPlanes() {
    static const GLdouble a[4] = {1.0, 0.5, 0.0, 0.2}, b[4] = {-0.3, -1.0, 0.0, 0.6};
    Black<G>();
    G::glClipPlane(GL_CLIP_PLANE0, a);
    G::glClipPlane(GL_CLIP_PLANE3, b);
    G::glEnable(GL_CLIP_PLANE0);
    G::glEnable(GL_CLIP_PLANE3);
    G::glBegin(GL_TRIANGLES);
    G::glColor3f(1, 0, 0), G::glVertex2f(-0.9f, -0.9f);
    G::glColor3f(0, 1, 0), G::glVertex2f(0.9f, -0.7f);
    G::glColor3f(0, 0, 1), G::glVertex2f(-0.2f, 0.9f);
    G::glEnd();
    G::glDisable(GL_CLIP_PLANE0);
    G::glDisable(GL_CLIP_PLANE3);
}
// User clip planes (GL 2.0 2.11) of n planes, planes 0 up, on triangles
// (a smooth fan over most of the window), lines (a list and a strip
// crossing the planes) or points (a grid, each point kept or dropped
// whole). The planes cut every side of the window; the sixth only at its
// corner.
constexpr GLdouble kUserPlanes[6][4] = {{1.0, 0.5, 0.0, 0.55}, {-0.3, -1.0, 0.0, 0.6}, {-1.0, 0.2, 0.0, 0.7},
                                        {0.4, 1.0, 0.0, 0.65}, {0.0, 0.0, -1.0, 0.3},  {-1.0, -1.0, 0.0, 1.3}};
template <class G, GLenum kPrimitive, int kPlanes>
void UserClipPlaneSet() {
    Black<G>();
    for (int k = 0; k < kPlanes; ++k) {
        G::glClipPlane(GL_CLIP_PLANE0 + k, kUserPlanes[k]);
        G::glEnable(GL_CLIP_PLANE0 + k);
    }
    if (kPrimitive == GL_TRIANGLES) {
        G::glBegin(GL_TRIANGLE_FAN);
        G::glColor3f(1, 1, 1), G::glVertex3f(0.05f, -0.02f, 0.0f);
        G::glColor3f(1, 0, 0), G::glVertex3f(-0.95f, -0.9f, -0.5f);
        G::glColor3f(0, 1, 0), G::glVertex3f(0.93f, -0.97f, 0.2f);
        G::glColor3f(0, 0, 1), G::glVertex3f(0.96f, 0.91f, 0.9f);
        G::glColor3f(1, 1, 0), G::glVertex3f(-0.9f, 0.94f, 0.6f);
        G::glColor3f(1, 0, 0), G::glVertex3f(-0.95f, -0.9f, -0.5f);
        G::glEnd();
    } else if (kPrimitive == GL_LINES) {
        G::glBegin(GL_LINES);
        G::glColor3f(1, 0, 0), G::glVertex2f(-0.93f, -0.41f), G::glColor3f(0, 1, 0), G::glVertex2f(0.94f, 0.37f);
        G::glColor3f(0, 0, 1), G::glVertex2f(-0.31f, -0.96f), G::glColor3f(1, 1, 0), G::glVertex2f(0.22f, 0.95f);
        G::glColor3f(1, 0, 1), G::glVertex2f(0.63f, -0.91f), G::glColor3f(0, 1, 1), G::glVertex2f(0.83f, -0.62f);
        G::glEnd();
        G::glBegin(GL_LINE_STRIP);
        G::glColor3f(1, 1, 1), G::glVertex2f(-0.97f, 0.81f), G::glColor3f(1, 0.5f, 0), G::glVertex2f(0.12f, 0.43f);
        G::glColor3f(0, 0.5f, 1), G::glVertex2f(0.91f, 0.88f), G::glColor3f(0.5f, 1, 0), G::glVertex2f(0.71f, -0.2f);
        G::glEnd();
    } else {
        G::glBegin(GL_POINTS);
        for (int i = 0; i < 15; ++i)
            for (int j = 0; j < 15; ++j)
                G::glColor3f(i / 14.0f, j / 14.0f, 0.5f), G::glVertex2f(-0.94f + 0.1325f * i, -0.91f + 0.131f * j);
        G::glEnd();
    }
    for (int k = 0; k < kPlanes; ++k) G::glDisable(GL_CLIP_PLANE0 + k);
}
// Whether a segment between window positions keeps at least `margin`
// pixels from the cases GL 2.0 3.4.1 leaves to a perturbation of the ends:
// at each column (row, for a y-major segment) centre it passes, from a
// pixel corner, where it would touch two diamonds at their shared vertex;
// each end from its pixel's diamond's edge.
bool ClearOfDiamondTies(double ax, double ay, double bx, double by, double margin) {
    const bool xMajor = std::fabs(bx - ax) >= std::fabs(by - ay);
    const double M0 = xMajor ? ax : ay, M1 = xMajor ? bx : by, m0 = xMajor ? ay : ax, m1 = xMajor ? by : bx;
    for (double c = std::floor(std::min(M0, M1)) + 0.5; c <= std::max(M0, M1); c += 1) {
        const double m = m0 + (c - M0) * (m1 - m0) / (M1 - M0);
        if (std::fabs(m - std::round(m)) < margin) return false;
    }
    for (const double* e : {&ax, &bx}) {
        const double x = *e, y = e == &ax ? ay : by;
        const double d = std::fabs(x - std::floor(x) - 0.5) + std::fabs(y - std::floor(y) - 0.5);
        if (std::fabs(d - 0.5) < margin) return false;
    }
    return true;
}
// Lines of width 1 with their ends at random sub-pixel positions inside
// the window, on the 1/256 grid the board snaps to: a list and a strip,
// each segment (the strip) in a colour of its own. Each end's pixel
// follows from where in its pixel the end lies (the diamond-exit rule).
// Segments within 1/256 of a pixel of a case GL leaves to the
// implementation are drawn again from the generator.
template <class G, unsigned kSeed>
void LinesAtRandomSubPixelEnds() {
    Black<G>();
    std::mt19937 gen(kSeed);
    std::uniform_int_distribution<int> pos(2 * 256, 62 * 256);
    std::uniform_real_distribution<float> unit(0.05f, 1.0f);
    const auto end = [&] { return float(pos(gen)) / 256.0f; };
    for (const bool strip : {false, true}) {
        // Window positions, each segment clear of the ties.
        std::vector<float> xy = {end(), end()};
        while (xy.size() < (strip ? 26u : 48u)) {
            if (!strip && xy.size() % 4 == 0) xy.push_back(end()), xy.push_back(end());
            const float x = end(), y = end();
            const size_t n = xy.size();
            if (!ClearOfDiamondTies(xy[n - 2], xy[n - 1], x, y, 1.0 / 256)) continue;
            xy.push_back(x), xy.push_back(y);
        }
        G::glBegin(strip ? GL_LINE_STRIP : GL_LINES);
        for (size_t k = 0; k < xy.size(); k += 2) {
            if (k == 0 || (!strip && k % 4 == 0)) {
                const float r = unit(gen), g = unit(gen), b = unit(gen);
                G::glColor3f(r, g, b);
            }
            G::glVertex2f(xy[k] / (kSide / 2) - 1, xy[k + 1] / (kSide / 2) - 1);
        }
        G::glEnd();
    }
}
// Planes under a perspective frustum: GL keeps them in eye coordinates,
// the draw cuts in clip space by the planes the projection carries there.
template <class G>
void UserClipPlanesUnderAFrustum() {
    static const GLdouble a[4] = {1.0, 0.3, 0.0, 0.05}, b[4] = {0.0, -1.0, -0.2, -0.1};
    Black<G>();
    G::glMatrixMode(GL_PROJECTION);
    G::glLoadIdentity();
    G::glFrustum(-0.1, 0.1, -0.1, 0.1, 0.1, 10.0);
    G::glMatrixMode(GL_MODELVIEW);
    G::glClipPlane(GL_CLIP_PLANE1, a);
    G::glClipPlane(GL_CLIP_PLANE4, b);
    G::glEnable(GL_CLIP_PLANE1);
    G::glEnable(GL_CLIP_PLANE4);
    G::glBegin(GL_TRIANGLES);
    G::glColor3f(1, 0, 0), G::glVertex3f(-0.5f, -0.45f, -0.6f);
    G::glColor3f(0, 1, 0), G::glVertex3f(0.6f, -0.5f, -0.8f);
    G::glColor3f(0, 0, 1), G::glVertex3f(0.1f, 0.9f, -1.5f);
    G::glEnd();
    G::glDisable(GL_CLIP_PLANE1);
    G::glDisable(GL_CLIP_PLANE4);
    G::glMatrixMode(GL_PROJECTION);
    G::glLoadIdentity();
    G::glMatrixMode(GL_MODELVIEW);
}
// A plane through two of a triangle's vertices (x = 0.25: on the plane is
// inside) and one through a vertex of a second triangle only (y = -0.5),
// which cuts nothing from it but the point itself.
template <class G>
void UserClipPlaneThroughVertices() {
    static const GLdouble a[4] = {-1.0, 0.0, 0.0, 0.25}, b[4] = {0.0, -1.0, 0.0, -0.5};
    Black<G>();
    G::glClipPlane(GL_CLIP_PLANE2, a);
    G::glEnable(GL_CLIP_PLANE2);
    G::glBegin(GL_TRIANGLES);
    G::glColor3f(1, 0, 0), G::glVertex2f(0.25f, -0.8f);
    G::glColor3f(0, 1, 0), G::glVertex2f(0.25f, 0.7f);
    G::glColor3f(0, 0, 1), G::glVertex2f(-0.85f, 0.1f);
    G::glColor3f(1, 1, 0), G::glVertex2f(0.25f, -0.3f);
    G::glColor3f(0, 1, 1), G::glVertex2f(0.9f, 0.5f);
    G::glColor3f(1, 0, 1), G::glVertex2f(-0.4f, -0.6f);
    G::glEnd();
    G::glDisable(GL_CLIP_PLANE2);
    G::glClipPlane(GL_CLIP_PLANE5, b);
    G::glEnable(GL_CLIP_PLANE5);
    G::glBegin(GL_TRIANGLES);
    G::glColor3f(1, 1, 1), G::glVertex2f(0.3f, -0.5f);
    G::glColor3f(0.5f, 0, 1), G::glVertex2f(0.95f, -0.9f);
    G::glColor3f(1, 0.5f, 0), G::glVertex2f(0.7f, -0.95f);
    G::glEnd();
    G::glDisable(GL_CLIP_PLANE5);
}
// A GLSL vertex program's gl_ClipVertex (GL 2.0 2.11): the planes test it
// in eye coordinates, not the position; here it is the vertex with x and y
// exchanged, so that a cut by the position would fall elsewhere.
template <class G>
void GlslClipVertex() {
    static const GLdouble a[4] = {1.0, 0.5, 0.0, 0.3}, b[4] = {-0.3, -1.0, 0.0, 0.6};
    G::glClipPlane(GL_CLIP_PLANE0, a);
    G::glClipPlane(GL_CLIP_PLANE2, b);
    G::glEnable(GL_CLIP_PLANE0);
    G::glEnable(GL_CLIP_PLANE2);
    GlslTriangle<G>(
        "varying vec2 place;\n"
        "void main() {\n"
        "    place = gl_Vertex.xy;\n"
        "    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
        "    gl_ClipVertex = gl_ModelViewMatrix * vec4(gl_Vertex.yx, gl_Vertex.zw);\n"
        "}\n",
        "varying vec2 place;\n"
        "void main() { gl_FragColor = vec4(place * 0.5 + 0.5, 0.5, 1.0); }\n",
        {});
    G::glDisable(GL_CLIP_PLANE0);
    G::glDisable(GL_CLIP_PLANE2);
}
// The common form of a clip vertex, the eye-space position beside
// ftransform(), under a perspective frustum and a moved model view: the
// planes stay in eye coordinates and the cut falls where the eye-space
// distance, interpolated along an edge, is 0. A triangle and a line strip,
// each cut by both planes; a point of each side of one plane. kArb: the
// same under a position-invariant ARB vertex program, which the planes clip
// in eye coordinates as they clip the fixed-function stage.
template <class G, bool kArb = false>
void GlslClipVertexUnderAFrustum() {
    static const GLdouble a[4] = {1.0, 0.4, 0.0, 0.1}, b[4] = {-0.2, -1.0, -0.3, -0.2};
    Black<G>();
    G::glMatrixMode(GL_PROJECTION);
    G::glLoadIdentity();
    G::glFrustum(-0.1, 0.1, -0.1, 0.1, 0.1, 10.0);
    G::glMatrixMode(GL_MODELVIEW);
    G::glLoadIdentity();
    G::glTranslatef(0.05f, -0.1f, -1.0f);
    G::glClipPlane(GL_CLIP_PLANE1, a);
    G::glClipPlane(GL_CLIP_PLANE5, b);
    G::glEnable(GL_CLIP_PLANE1);
    G::glEnable(GL_CLIP_PLANE5);
    static const char kArbVertex[] =
        "!!ARBvp1.0\n"
        "OPTION ARB_position_invariant;\n"
        "MOV result.color, vertex.color;\n"
        "END\n";
    GLuint p = 0;
    if constexpr (kArb) {
        G::glGenProgramsARB(1, &p);
        G::glBindProgramARB(GL_VERTEX_PROGRAM_ARB, p);
        G::glProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(sizeof kArbVertex - 1),
                              kArbVertex);
        G::glEnable(GL_VERTEX_PROGRAM_ARB);
    } else {
        p = GlslUse<G>(
            "varying vec3 shade;\n"
            "void main() {\n"
            "    shade = gl_Color.rgb;\n"
            "    gl_Position = ftransform();\n"
            "    gl_ClipVertex = gl_ModelViewMatrix * gl_Vertex;\n"
            "}\n",
            "varying vec3 shade;\n"
            "void main() { gl_FragColor = vec4(shade, 1.0); }\n");
    }
    G::glBegin(GL_TRIANGLES);
    G::glColor3f(1, 0, 0), G::glVertex3f(-0.5f, -0.45f, 0.4f);
    G::glColor3f(0, 1, 0), G::glVertex3f(0.6f, -0.5f, 0.2f);
    G::glColor3f(0, 0, 1), G::glVertex3f(0.1f, 0.9f, -0.5f);
    G::glEnd();
    G::glBegin(GL_LINE_STRIP);
    G::glColor3f(1, 1, 0), G::glVertex3f(-0.9f, 0.6f, 0.0f);
    G::glColor3f(0, 1, 1), G::glVertex3f(0.8f, 0.7f, 0.3f);
    G::glColor3f(1, 0, 1), G::glVertex3f(-0.3f, -0.9f, -0.2f);
    G::glEnd();
    G::glPointSize(3);
    G::glBegin(GL_POINTS);
    G::glColor3f(1, 1, 1), G::glVertex3f(-0.8f, -0.8f, 0.0f), G::glVertex3f(0.7f, -0.8f, 0.0f);
    G::glEnd();
    G::glPointSize(1);
    if constexpr (kArb) {
        G::glDisable(GL_VERTEX_PROGRAM_ARB);
        G::glBindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);
        G::glDeleteProgramsARB(1, &p);
    } else {
        GlslEnd<G>(p);
    }
    G::glDisable(GL_CLIP_PLANE1);
    G::glDisable(GL_CLIP_PLANE5);
    G::glLoadIdentity();
    G::glMatrixMode(GL_PROJECTION);
    G::glLoadIdentity();
    G::glMatrixMode(GL_MODELVIEW);
}
template <class G>
void WideLineList() {
    Black<G>();
    G::glLineWidth(3);
    G::glBegin(GL_LINES);
    G::glColor3f(1, 0, 0), G::glVertex2f(-0.9f, -0.8f), G::glColor3f(0, 1, 0), G::glVertex2f(0.8f, -0.3f);
    G::glColor3f(1, 1, 0), G::glVertex2f(-0.6f, -0.1f), G::glVertex2f(-0.3f, 0.9f);
    G::glEnd();
    G::glLineWidth(1);
}
template <class G>
void WideLineStrip() {
    Black<G>();
    G::glLineWidth(4);
    G::glBegin(GL_LINE_STRIP);
    G::glColor3f(0, 1, 1), G::glVertex2f(0.0f, 0.0f), G::glVertex2f(0.7f, 0.2f), G::glVertex2f(0.4f, 0.85f);
    G::glEnd();
    G::glLineWidth(1);
}
template <class G>
void StippledLines() {
    Black<G>();
    G::glEnable(GL_LINE_STIPPLE);
    G::glLineStipple(1, 0x0F0F);
    G::glColor3f(1, 1, 1);
    G::glBegin(GL_LINE_STRIP);
    G::glVertex2f(-0.9f, -0.8f), G::glVertex2f(0.8f, -0.5f), G::glVertex2f(0.1f, 0.3f);
    G::glEnd();
    G::glLineStipple(3, 0x5F3B);
    G::glColor3f(1, 0.5f, 0);
    G::glBegin(GL_LINES);
    G::glVertex2f(-0.85f, 0.6f), G::glVertex2f(0.9f, 0.75f);
    G::glVertex2f(-0.7f, -0.3f), G::glVertex2f(-0.5f, 0.9f);
    G::glEnd();
    G::glDisable(GL_LINE_STIPPLE);
}
// A stippled loop of one glBegin: the pattern runs on from segment to
// segment and into the closing one. Its corners lie on pixel centres, so
// that a peer that cuts the segment into the pattern's runs by length
// along the major axis cuts it where GL's fragment count does.
template <class G>
void StippledLineLoop() {
    Black<G>();
    G::glEnable(GL_LINE_STIPPLE);
    G::glLineStipple(2, 0x3F27);
    G::glColor3f(1, 1, 0.5f);
    G::glBegin(GL_LINE_LOOP);
    G::glVertex2f(-0.828125f, -0.703125f), G::glVertex2f(0.671875f, -0.796875f), G::glVertex2f(0.546875f, 0.609375f),
        G::glVertex2f(-0.609375f, 0.796875f);
    G::glEnd();
    G::glDisable(GL_LINE_STIPPLE);
}
template <class G>
void PolygonModeLine() {
    Black<G>();
    G::glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    G::glBegin(GL_TRIANGLES);
    G::glColor3f(1, 0, 0), G::glVertex2f(-0.9f, -0.9f);
    G::glColor3f(0, 1, 0), G::glVertex2f(0.7f, -0.6f);
    G::glColor3f(0, 0, 1), G::glVertex2f(-0.3f, 0.8f);
    G::glEnd();
    G::glPolygonMode(GL_FRONT, GL_FILL);
    G::glBegin(GL_TRIANGLES);
    G::glColor3f(1, 1, 0), G::glVertex2f(0.2f, 0.1f), G::glVertex2f(0.9f, 0.9f), G::glVertex2f(0.85f, 0.2f);
    G::glEnd();
    G::glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}
// Polygons of more than three vertices, strips and fans drawn as lines
// and points (GL 2.0 3.5.4): a quad's, a quad strip's and a polygon's
// inner edges are not drawn, and each of their vertices once; each
// triangle of a strip or fan is a polygon of its own. Vertices a colour
// each, so that an edge drawn from the wrong pair shows.
template <class G>
void PolygonShapes(GLenum mode) {
    static const GLfloat kColour[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}};
    const auto shape = [&](GLenum prim, std::initializer_list<std::pair<GLfloat, GLfloat>> at) {
        G::glBegin(prim);
        int i = 0;
        for (const auto& [x, y] : at) {
            const GLfloat* c = kColour[i++ % 6];
            G::glColor3f(c[0], c[1], c[2]), G::glVertex2f(x, y);
        }
        G::glEnd();
    };
    // Each set has front-facing (counter-clockwise) and back-facing shapes:
    // the first quad and the polygon face front, the second quad and the
    // quad strip back; the first fan faces front, the strip, the second fan
    // and the polygon back.
    if (mode == GL_QUADS) {
        shape(GL_QUADS, {{-0.87f, -0.83f},
                         {-0.13f, -0.71f},
                         {-0.21f, -0.09f},
                         {-0.79f, -0.17f},
                         {0.61f, 0.13f},
                         {0.11f, 0.19f},
                         {0.17f, 0.83f},
                         {0.73f, 0.77f}});
        shape(GL_QUAD_STRIP,
              {{0.09f, -0.87f}, {0.13f, -0.31f}, {0.47f, -0.81f}, {0.43f, -0.27f}, {0.89f, -0.73f}, {0.83f, -0.19f}});
        shape(GL_POLYGON, {{-0.67f, 0.09f}, {-0.29f, 0.21f}, {-0.19f, 0.61f}, {-0.53f, 0.89f}, {-0.91f, 0.53f}});
    } else {
        shape(GL_TRIANGLE_STRIP,
              {{-0.89f, -0.87f}, {-0.81f, -0.29f}, {-0.41f, -0.83f}, {-0.33f, -0.21f}, {0.07f, -0.77f}});
        shape(GL_TRIANGLE_FAN, {{0.53f, -0.49f}, {0.17f, -0.87f}, {0.91f, -0.81f}, {0.87f, -0.13f}, {0.23f, -0.09f}});
        shape(GL_TRIANGLE_FAN, {{-0.47f, 0.51f}, {-0.89f, 0.13f}, {-0.83f, 0.89f}, {-0.11f, 0.91f}, {-0.07f, 0.17f}});
        shape(GL_POLYGON, {{0.11f, 0.13f}, {0.19f, 0.79f}, {0.59f, 0.91f}, {0.89f, 0.57f}, {0.73f, 0.09f}});
    }
}
// Both faces in one mode, or front and back in modes of their own.
template <class G, GLenum kFront, GLenum kBack, GLenum kShapes>
void PolygonModesOnShapes() {
    Black<G>();
    G::glPointSize(2);
    G::glPolygonMode(GL_FRONT, kFront);
    G::glPolygonMode(GL_BACK, kBack);
    PolygonShapes<G>(kShapes);
    G::glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    G::glPointSize(1);
}
// A fan reaching past the window's left and bottom sides, drawn as lines
// and as points: the view volume cuts its triangles; with a quad and a
// polygon past the far plane, whose cut triangles draw only their
// polygon's edges and the edges clipping makes (GL 2.0 2.12).
template <class G, GLenum kMode, bool kWithQuads = false>
void PolygonModesClipped() {
    Black<G>();
    G::glPointSize(2);
    G::glPolygonMode(GL_FRONT_AND_BACK, kMode);
    G::glBegin(GL_TRIANGLE_FAN);
    G::glColor3f(1, 0, 0), G::glVertex2f(-0.53f, -0.47f);
    G::glColor3f(0, 1, 0), G::glVertex2f(-1.37f, -0.91f);
    G::glColor3f(0, 0, 1), G::glVertex2f(0.21f, -1.29f);
    G::glColor3f(1, 1, 0), G::glVertex2f(0.33f, 0.11f);
    G::glColor3f(0, 1, 1), G::glVertex2f(-0.97f, 0.39f);
    G::glEnd();
    if (kWithQuads) {
        // A quad cut by the far plane through both its triangles, and a
        // polygon cut by it across its inner edges: the cuts lie inside
        // the window.
        G::glBegin(GL_QUADS);
        G::glColor3f(1, 0, 1), G::glVertex3f(0.41f, -0.93f, -0.5f);
        G::glColor3f(1, 1, 1), G::glVertex3f(0.93f, -0.79f, 1.9f);
        G::glColor3f(1, 0.5f, 0), G::glVertex3f(0.89f, -0.13f, 1.7f);
        G::glColor3f(0, 0.5f, 1), G::glVertex3f(0.47f, -0.21f, -0.3f);
        G::glEnd();
        G::glBegin(GL_POLYGON);
        G::glColor3f(1, 0, 0), G::glVertex3f(0.13f, 0.19f, -0.8f);
        G::glColor3f(0, 1, 0), G::glVertex3f(0.91f, 0.07f, 0.2f);
        G::glColor3f(0, 0, 1), G::glVertex3f(0.87f, 0.61f, 1.6f);
        G::glColor3f(1, 1, 0), G::glVertex3f(0.53f, 0.91f, 1.9f);
        G::glColor3f(0, 1, 1), G::glVertex3f(0.19f, 0.89f, 0.4f);
        G::glEnd();
    }
    G::glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    G::glPointSize(1);
}
template <class G>
void PolygonModePoint() {
    Black<G>();
    G::glPointSize(3);
    G::glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
    G::glBegin(GL_QUADS);
    G::glColor3f(1, 0, 0), G::glVertex2f(-0.8f, -0.8f);
    G::glColor3f(0, 1, 0), G::glVertex2f(0.6f, -0.7f);
    G::glColor3f(0, 0, 1), G::glVertex2f(0.5f, 0.7f);
    G::glColor3f(1, 1, 1), G::glVertex2f(-0.6f, 0.5f);
    G::glEnd();
    G::glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    G::glPointSize(1);
}
// A triangle drawn again on the same plane, pulled forward by polygon
// offset so that it passes a LESS depth test; a third time, pushed back, it
// fails. A sloped triangle is offset by the slope factor alone, a level one
// by the units alone.
template <class G>
void PolygonOffsetDepth() {
    Black<G>();
    G::glEnable(GL_DEPTH_TEST);
    G::glDepthFunc(GL_LESS);
    const auto tris = [] {
        G::glBegin(GL_TRIANGLES);
        G::glVertex3f(-0.9f, -0.9f, -0.4f), G::glVertex3f(0.3f, -0.6f, 0.3f), G::glVertex3f(-0.5f, 0.9f, 0.1f);
        G::glEnd();
    };
    const auto level = [] {
        G::glBegin(GL_TRIANGLES);
        G::glVertex3f(0.1f, -0.8f, 0.25f), G::glVertex3f(0.9f, -0.7f, 0.25f), G::glVertex3f(0.6f, 0.9f, 0.25f);
        G::glEnd();
    };
    G::glColor3f(0, 0, 1);
    tris(), level();
    G::glEnable(GL_POLYGON_OFFSET_FILL);
    G::glColor3f(1, 0, 0);
    G::glPolygonOffset(-1.0f, 0.0f), tris();
    G::glPolygonOffset(0.0f, -2.0f), level();
    G::glColor3f(0, 1, 0);
    G::glPolygonOffset(1.0f, 0.0f), tris();
    G::glPolygonOffset(0.0f, 2.0f), level();
    G::glDisable(GL_POLYGON_OFFSET_FILL);
    G::glDisable(GL_DEPTH_TEST);
}
// Level triangles near the near plane, half-way and near the far plane,
// each drawn again on its own plane pulled forward by one unit of polygon
// offset, which must pass a LESS depth test (the unit is a difference the
// depth buffer resolves, GL 2.0 3.5.5), then pushed back by one, which
// must fail.
template <class G>
void PolygonOffsetOneUnit() {
    Black<G>();
    G::glEnable(GL_DEPTH_TEST);
    G::glDepthFunc(GL_LESS);
    const auto level = [](float x, float z) {
        G::glBegin(GL_TRIANGLES);
        G::glVertex3f(x, -0.8f, z), G::glVertex3f(x + 0.55f, -0.7f, z), G::glVertex3f(x + 0.2f, 0.9f, z);
        G::glEnd();
    };
    const float places[3][2] = {{-0.9f, -0.9993f}, {-0.3f, 0.0137f}, {0.3f, 0.9991f}};
    G::glColor3f(0, 0, 1);
    for (const auto& p : places) level(p[0], p[1]);
    G::glEnable(GL_POLYGON_OFFSET_FILL);
    G::glColor3f(1, 0, 0);
    G::glPolygonOffset(0.0f, -1.0f);
    for (const auto& p : places) level(p[0], p[1]);
    G::glColor3f(0, 1, 0);
    G::glPolygonOffset(0.0f, 1.0f);
    for (const auto& p : places) level(p[0], p[1]);
    G::glPolygonOffset(0.0f, 0.0f);
    G::glDisable(GL_POLYGON_OFFSET_FILL);
    G::glDisable(GL_DEPTH_TEST);
}
template <class G>
void PointSizes() {
    Black<G>();
    const float sizes[] = {1, 2, 4, 5, 7.6f};
    for (int k = 0; k < 5; ++k) {
        G::glPointSize(sizes[k]);
        G::glBegin(GL_POINTS);
        G::glColor3f(1, 0.2f * k, 0), G::glVertex2f(-0.8f + 0.35f * k, -0.5f + 0.2f * k);
        G::glColor3f(0, 1, 0.2f * k), G::glVertex2f(-0.75f + 0.35f * k, 0.6f - 0.1f * k);
        G::glEnd();
    }
    G::glPointSize(1);
}
// Points whose size GL 2.0 3.3 derives from their eye distance d: size x
// sqrt(1 / (a + b d + c d^2)), clamped to the point size range, then
// rounded. Under a narrow frustum the points lie near the eye's axis,
// where the distance and the depth's magnitude differ by far less than a
// rounding step: sizes of about 6.1, 3.9 and 2.4 unclamped; then the same
// points under a minimum of 3 and a maximum of 5; then a point of size 9
// at d = 6 under attenuation (1, 100, 100), clamped up to a minimum of 1.
template <class G>
void PointAttenuation() {
    Black<G>();
    G::glMatrixMode(GL_PROJECTION);
    G::glLoadIdentity();
    G::glFrustum(-0.1, 0.1, -0.1, 0.1, 1, 30);
    G::glMatrixMode(GL_MODELVIEW);
    G::glLoadIdentity();
    const GLfloat atten[3] = {1, 0.25f, 0.05f};
    G::glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, atten);
    G::glPointSize(8);
    const float z[3] = {-2, -6, -12};
    for (int k = 0; k < 3; ++k) {
        const float d = -z[k];
        G::glBegin(GL_POINTS);
        G::glColor3f(1, 0.3f * k, 0), G::glVertex3f(-0.07f * d, (0.06f - 0.04f * k) * d, z[k]);
        G::glEnd();
        G::glPointParameterf(GL_POINT_SIZE_MIN, 3);
        G::glPointParameterf(GL_POINT_SIZE_MAX, 5);
        G::glBegin(GL_POINTS);
        G::glColor3f(0, 1, 0.3f * k), G::glVertex3f(0.0f, (0.06f - 0.04f * k) * d, z[k]);
        G::glEnd();
        G::glPointParameterf(GL_POINT_SIZE_MIN, 1);
        G::glPointParameterf(GL_POINT_SIZE_MAX, 64);
    }
    const GLfloat steep[3] = {1, 100, 100};
    G::glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, steep);
    G::glPointSize(9);
    G::glBegin(GL_POINTS);
    G::glColor3f(0, 0.5f, 1), G::glVertex3f(0.42f, -0.42f, -6);
    G::glEnd();
    const GLfloat none[3] = {1, 0, 0};
    G::glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, none);
    G::glPointSize(1);
    G::glMatrixMode(GL_PROJECTION);
    G::glLoadIdentity();
    G::glMatrixMode(GL_MODELVIEW);
}
// Points a GLSL vertex program sizes through gl_PointSize, from each
// vertex's alpha: with GL_VERTEX_PROGRAM_POINT_SIZE enabled the program's
// sizes (3, 6 and about 1.6), and with it disabled the point size state's
// (4) for the same points (GL 2.0 3.3).
template <class G>
void GlslPointSize() {
    Black<G>();
    const GLuint p = GlslUse<G>(
        "void main() { gl_FrontColor = vec4(gl_Color.rgb, 1.0); gl_PointSize = gl_Color.a * 10.0;\n"
        "  gl_Position = gl_Vertex; }\n",
        "void main() { gl_FragColor = gl_Color; }\n");
    G::glPointSize(4);
    const float alphas[3] = {0.3f, 0.6f, 0.16f};
    for (int on = 1; on >= 0; --on) {
        if (on)
            G::glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
        else
            G::glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
        G::glBegin(GL_POINTS);
        for (int k = 0; k < 3; ++k)
            G::glColor4f(float(on), 0.3f * float(k + 1), 1.0f - float(on), alphas[k]),
                G::glVertex2f(-0.6f + 0.6f * float(k), on ? 0.45f : -0.45f);
        G::glEnd();
    }
    G::glPointSize(1);
    GlslEnd<G>(p);
}
// A smaller viewport and a narrower depth range, with the depth test: the
// first triangle reaches past the viewport's sides, which clip it (the
// window around the viewport stays black); the second lies behind the
// first in its own range.
template <class G>
void ViewportDepthRange() {
    Black<G>();
    G::glEnable(GL_DEPTH_TEST);
    G::glViewport(8, 4, 40, 48);
    G::glDepthRange(0.2, 0.7);
    G::glColor3f(1, 0, 0);
    G::glBegin(GL_TRIANGLES);
    G::glVertex3f(-0.9f, -0.9f, 0.2f), G::glVertex3f(1.4f, -0.7f, 0.2f), G::glVertex3f(0.0f, 1.3f, 0.2f);
    G::glEnd();
    G::glDepthRange(0.0, 1.0);
    G::glColor3f(0, 1, 0);
    G::glBegin(GL_TRIANGLES);
    G::glVertex3f(-0.5f, -0.95f, 0.1f), G::glVertex3f(1.0f, 0.9f, 0.1f), G::glVertex3f(-0.95f, 0.5f, 0.1f);
    G::glEnd();
    G::glViewport(0, 0, kSide, kSide);
    G::glDisable(GL_DEPTH_TEST);
}
// One triangle drawn four times with nothing but the viewport changed
// between the draws, so that all four draws share one pipeline: each lands
// in its own viewport (of its own width and height, given out of order),
// none in another draw's. Immediate mode or glDrawArrays; fixed-function
// or under a GLSL program (whose pipeline refreshes its set-up constants
// for every draw).
constexpr const GLchar* kPassThroughVs = "void main() { gl_FrontColor = gl_Color; gl_Position = ftransform(); }\n";
constexpr const GLchar* kPassThroughFs = "void main() { gl_FragColor = gl_Color; }\n";
template <class G, bool kArrays, bool kGlsl = false>
void ViewportForEachDraw() {
    static const GLfloat tri[6] = {-0.8f, -0.8f, 0.8f, -0.6f, -0.2f, 0.9f};
    Black<G>();
    const GLuint p = kGlsl ? GlslUse<G>(kPassThroughVs, kPassThroughFs) : 0;
    G::glColor3f(1, 1, 1);
    if (kArrays) {
        G::glVertexPointer(2, GL_FLOAT, 0, tri);
        G::glEnableClientState(GL_VERTEX_ARRAY);
    }
    for (int i : {2, 0, 3, 1}) {
        G::glViewport(16 * i, 4 * i, 16 + (i & 1), 20 + 8 * i);
        if (kArrays) {
            G::glDrawArrays(GL_TRIANGLES, 0, 3);
        } else {
            G::glBegin(GL_TRIANGLES);
            for (int k = 0; k < 3; ++k) G::glVertex2f(tri[2 * k], tri[2 * k + 1]);
            G::glEnd();
        }
    }
    if (kArrays) G::glDisableClientState(GL_VERTEX_ARRAY);
    if (kGlsl) GlslEnd<G>(p);
    G::glViewport(0, 0, kSide, kSide);
}
// Overlapping viewports, each draw with its own depth range, under the
// depth test: which quad covers another depends on each draw's range
// (a far quad in a near range wins over a near quad in a far range).
template <class G, bool kGlsl = false>
void ViewportsAndDepthRangesBetweenDraws() {
    Black<G>();
    const GLuint p = kGlsl ? GlslUse<G>(kPassThroughVs, kPassThroughFs) : 0;
    G::glEnable(GL_DEPTH_TEST);
    const struct {
        GLint x, y;
        GLsizei w, h;
        GLclampd n, f;
        GLfloat z, r, g, b;
    } draws[] = {{4, 4, 40, 40, 0.5, 1.0, -0.5f, 1, 0, 0},
                 {20, 16, 40, 44, 0.0, 0.5, 0.5f, 0, 1, 0},
                 {10, 24, 24, 36, 0.0, 0.2, 0.9f, 0, 0, 1},
                 {0, 0, 64, 20, 0.6, 0.9, -0.9f, 1, 1, 0}};
    for (const auto& d : draws) {
        G::glViewport(d.x, d.y, d.w, d.h);
        G::glDepthRange(d.n, d.f);
        G::glColor3f(d.r, d.g, d.b);
        G::glBegin(GL_QUADS);
        G::glVertex3f(-0.9f, -0.9f, d.z), G::glVertex3f(0.9f, -0.9f, d.z);
        G::glVertex3f(0.9f, 0.9f, d.z), G::glVertex3f(-0.9f, 0.9f, d.z);
        G::glEnd();
    }
    if (kGlsl) GlslEnd<G>(p);
    G::glDepthRange(0.0, 1.0);
    G::glViewport(0, 0, kSide, kSide);
    G::glDisable(GL_DEPTH_TEST);
}
// Texturing scenes.
// A 4 x 4 RGBA image whose channels all differ between texels, alpha too.
const GLubyte* Texels4x4() {
    static const std::vector<GLubyte> v = [] {
        std::vector<GLubyte> t(4 * 4 * 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                GLubyte* e = &t[4 * (4 * y + x)];
                e[0] = GLubyte(60 * x + 15), e[1] = GLubyte(70 * y + 10), e[2] = GLubyte(255 - 50 * (x + y)),
                e[3] = GLubyte(255 - 40 * x);
            }
        return t;
    }();
    return v.data();
}
// A texture of the image, its filters and wrap modes, bound and enabled.
template <class G>
GLuint Texture4x4(GLint filter, GLint wrapS, GLint wrapT, GLint env) {
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, Texels4x4());
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, env);
    G::glEnable(GL_TEXTURE_2D);
    return name;
}
// A quad over window x0..x1, y0..y1 (clip coordinates) with texture
// coordinates s0..s1, t0..t1.
template <class G>
void TexturedRect(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1) {
    G::glBegin(GL_QUADS);
    G::glTexCoord2f(s0, t0), G::glVertex2f(x0, y0);
    G::glTexCoord2f(s1, t0), G::glVertex2f(x1, y0);
    G::glTexCoord2f(s1, t1), G::glVertex2f(x1, y1);
    G::glTexCoord2f(s0, t1), G::glVertex2f(x0, y1);
    G::glEnd();
}
// The four rectangles of the trilinear scenes, one a quarter of the window
// each: coordinates from 0 to `first`, 6, 8.5 and 60 texture widths (each
// times `scale`), so that the levels chosen run from magnified or level 0
// up to the smallest.
template <class G>
void TrilinearRects(float first, float scale = 1) {
    TexturedRect<G>(-0.9f, -0.9f, 0, 0, 0, 0, first * scale, first * scale);
    TexturedRect<G>(0, -0.9f, 0.9f, 0, 0, 0, 6 * scale, 6 * scale);
    TexturedRect<G>(-0.9f, 0, 0, 0.9f, 0, 0, 8.5f * scale, 8.5f * scale);
    TexturedRect<G>(0, 0, 0.9f, 0.9f, 0, 0, 60 * scale, 60 * scale);
}
template <class G>
void EndTexture(GLuint name) {
    G::glDisable(GL_TEXTURE_2D);
    G::glDeleteTextures(1, &name);
}
// The bound texture, nearest-filtered, replacing the colour over window
// x0..x1, y0..y1 (clip coordinates), then deleted.
template <class G>
void ReplaceNearestOver(GLuint name, float x0, float y0, float x1, float y1) {
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    G::glEnable(GL_TEXTURE_2D);
    TexturedRect<G>(x0, y0, x1, y1, 0, 0, 1, 1);
    EndTexture<G>(name);
}

// Linear filtering magnified, s clamped to the edge and t repeated, with
// coordinates from -0.5 to 1.5; then nearest with both clamped to the edge.
template <class G>
void TextureWrapAndFilter() {
    Black<G>();
    GLuint name = Texture4x4<G>(GL_LINEAR, GL_CLAMP_TO_EDGE, GL_REPEAT, GL_REPLACE);
    TexturedRect<G>(-0.9f, -0.9f, 0.9f, 0.1f, -0.5f, -0.5f, 1.5f, 1.5f);
    EndTexture<G>(name);
    name = Texture4x4<G>(GL_NEAREST, GL_REPEAT, GL_CLAMP_TO_EDGE, GL_REPLACE);
    TexturedRect<G>(-0.9f, 0.2f, 0.9f, 0.9f, -0.75f, -0.3f, 1.75f, 1.3f);
    EndTexture<G>(name);
}
// Mirrored repeat on both axes, nearest.
template <class G>
void TextureMirrored() {
    Black<G>();
    const GLuint name = Texture4x4<G>(GL_NEAREST, GL_MIRRORED_REPEAT, GL_MIRRORED_REPEAT, GL_REPLACE);
    TexturedRect<G>(-0.9f, -0.9f, 0.9f, 0.9f, -1.0f, -1.0f, 2.0f, 2.0f);
    EndTexture<G>(name);
}
// Luminance, alpha and luminance-alpha images, modulated.
template <class G>
void TextureLuminanceAlpha() {
    Black<G>();
    static const GLubyte bytes[32] = {0,   40,  80,  120, 160, 200, 240, 255, 30,  60,  90,  120, 150, 180, 210, 250,
                                      255, 200, 150, 100, 50,  0,   25,  75,  125, 175, 225, 5,   15,  35,  55,  95};
    const GLenum formats[3] = {GL_LUMINANCE, GL_ALPHA, GL_LUMINANCE_ALPHA};
    G::glColor4f(0.9f, 0.5f, 0.7f, 1.0f);
    for (int k = 0; k < 3; ++k) {
        GLuint name = 0;
        G::glGenTextures(1, &name);
        G::glBindTexture(GL_TEXTURE_2D, name);
        G::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        G::glTexImage2D(GL_TEXTURE_2D, 0, GLint(formats[k]), 4, 4, 0, formats[k], GL_UNSIGNED_BYTE, bytes);
        G::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        G::glEnable(GL_TEXTURE_2D);
        const float y0 = -0.9f + 0.6f * k;
        TexturedRect<G>(-0.9f, y0, 0.9f, y0 + 0.5f, 0, 0, 1, 1);
        EndTexture<G>(name);
    }
    G::glColor4f(1, 1, 1, 1);
}
// One texture environment mode on a quad, over a colour with an alpha
// below 1.
template <class G, GLint kMode>
void TextureEnv() {
    Black<G>();
    const GLuint name = Texture4x4<G>(GL_NEAREST, GL_REPEAT, GL_REPEAT, kMode);
    G::glColor4f(0.8f, 0.6f, 0.4f, 0.7f);
    TexturedRect<G>(-0.9f, -0.9f, 0.9f, 0.9f, 0, 0, 1, 1);
    EndTexture<G>(name);
    G::glColor4f(1, 1, 1, 1);
}
template <class G>
void TextureModulate() {
    TextureEnv<G, GL_MODULATE>();
}
// Trilinear filtering over a mipmap chain, or another minification
// filter, the chain bounded by a maximum level where one is given: four
// quads minify the 16 x 16 texture to levels of detail of about 0.22,
// 1.74, 2.24 and 5 (past the last level), away from the places where the
// nearest level changes and from texel edges at pixel centres. With
// kMagnifyFirst the first quad magnifies instead.
template <class G, GLenum kMin = GL_LINEAR_MIPMAP_LINEAR, GLenum kMag = GL_LINEAR, int kMaxLevel = -1,
          bool kMagnifyFirst = false>
void TextureTrilinear() {
    Black<G>();
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    std::vector<GLubyte> level(16 * 16 * 4);
    for (int l = 0, n = 16; n >= 1; ++l, n /= 2) {
        for (int i = 0; i < n * n; ++i) {
            GLubyte* e = &level[4 * i];
            e[0] = GLubyte(50 * l), e[1] = GLubyte(255 - 50 * l), e[2] = GLubyte((i * 37) & 255), e[3] = 255;
        }
        G::glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA, n, n, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
    }
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, kMin);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, kMag);
    if (kMaxLevel >= 0) G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, kMaxLevel);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    G::glEnable(GL_TEXTURE_2D);
    const float first = kMagnifyFirst ? 0.9f : 2.1f;
    TrilinearRects<G>(first);
    EndTexture<G>(name);
}

template <class G>
void TextureMipNearestOfNearest() {
    TextureTrilinear<G, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST>();
}
template <class G>
void TextureMipLinearOfNearest() {
    TextureTrilinear<G, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR>();
}
template <class G>
void TextureMipNearestOfLinear() {
    TextureTrilinear<G, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, -1, true>();
}
template <class G>
void TextureMipNearestMagnifiedLinear() {
    TextureTrilinear<G, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR, -1, true>();
}
// A 16 x 16 image of distinct texels, no mipmaps, under a magnification
// and a minification filter that differ: the first quad is magnified
// (level of detail -1), the other three are minified to levels of detail
// of about 1.32, 1.81 and 2.17, each sampling the single image by the
// filter its level of detail picks. The quads' scales put every pixel
// centre a quarter texel or more from a texel's edge and from its centre.
// A bias of kBias moves each level of detail before it picks.
template <class G, GLenum kMag, GLenum kMin, int kBias = 0>
void TextureOneLevelTwoFilters() {
    Black<G>();
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    std::vector<GLubyte> level(16 * 16 * 4);
    for (int i = 0; i < 16 * 16; ++i) {
        GLubyte* e = &level[4 * i];
        e[0] = GLubyte((i * 53) & 255), e[1] = GLubyte(255 - ((i * 29) & 255)), e[2] = GLubyte((i * 37) & 255);
        e[3] = 255;
    }
    G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, kMin);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, kMag);
    if (kBias != 0) G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, kBias);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    G::glEnable(GL_TEXTURE_2D);
    TexturedRect<G>(-0.9f, -0.9f, 0, 0, 0, 0, 0.9f, 0.9f);
    TexturedRect<G>(0, -0.9f, 0.9f, 0, 0, 0, 4.5f, 4.5f);
    TexturedRect<G>(-0.9f, 0, 0, 0.9f, 0, 0, 6.3f, 6.3f);
    TexturedRect<G>(0, 0, 0.9f, 0.9f, 0, 0, 8.1f, 8.1f);
    EndTexture<G>(name);
}
template <class G>
void TextureOneLevelLinearMagnified() {
    TextureOneLevelTwoFilters<G, GL_LINEAR, GL_NEAREST>();
}
template <class G>
void TextureOneLevelLinearMinified() {
    TextureOneLevelTwoFilters<G, GL_NEAREST, GL_LINEAR>();
}
// A bias of -2: the quads at 1.32 and 1.81 are magnified, the one at 2.17
// stays minified.
template <class G>
void TextureOneLevelBiased() {
    TextureOneLevelTwoFilters<G, GL_LINEAR, GL_NEAREST, -2>();
}
template <class G>
void TextureMipUpToLevel2() {
    TextureTrilinear<G, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 2>();
}
// The chain above (of level 0 kSize x kSize), bound, filtered trilinearly
// and enabled.
template <class G, int kSize = 16, GLenum kInternal = GL_RGBA>
GLuint TrilinearChain() {
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    std::vector<GLubyte> level(kSize * kSize * 4);
    for (int l = 0, n = kSize; n >= 1; ++l, n /= 2) {
        for (int i = 0; i < n * n; ++i) {
            GLubyte* e = &level[4 * i];
            e[0] = GLubyte(50 * l), e[1] = GLubyte(255 - 50 * l), e[2] = GLubyte((i * 37) & 255), e[3] = 255;
        }
        G::glTexImage2D(GL_TEXTURE_2D, l, GLint(kInternal), n, n, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
    }
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    G::glEnable(GL_TEXTURE_2D);
    return name;
}
// The trilinear chain above under one level-of-detail state: the texture's
// bias, its bias with the texture environment's, a minimum and a maximum
// level of detail, or a base level (the chain from the 8 x 8 level on).
enum class MipLod { Bias, EnvBias, MinMax, BaseLevel };
template <class G, MipLod kLod>
void TextureMipLod() {
    Black<G>();
    const GLuint name = TrilinearChain<G>();
    switch (kLod) {
    case MipLod::Bias: G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, 1); break;
    case MipLod::EnvBias:
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, 1);
        G::glTexEnvi(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, -2);
        break;
    case MipLod::MinMax:
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, 1);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, 2);
        break;
    case MipLod::BaseLevel: G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 1); break;
    }
    TrilinearRects<G>(2.1f);
    if (kLod == MipLod::EnvBias) G::glTexEnvi(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, 0);
    EndTexture<G>(name);
}
template <class G>
void TextureMipBias() {
    TextureMipLod<G, MipLod::Bias>();
}
template <class G>
void TextureMipEnvBias() {
    TextureMipLod<G, MipLod::EnvBias>();
}
template <class G>
void TextureMipMinMaxLod() {
    TextureMipLod<G, MipLod::MinMax>();
}
template <class G>
void TextureMipBaseLevel() {
    TextureMipLod<G, MipLod::BaseLevel>();
}
// A chain of kSize x kSize texels from level 0, whose levels over 16 x 16
// lie in tiles of their own before the packed small levels: five quads
// minify it to levels of detail of about 0.3, 1.7, 2.3, 3.6 and past its
// last level.
// In kInternal other than GL_RGBA the levels are kept as that format's
// halves or floats.
template <class G, int kSize, GLenum kInternal = GL_RGBA>
void TextureMipTiled() {
    Black<G>();
    const GLuint name = TrilinearChain<G, kSize, kInternal>();
    const float k = 28.8f / kSize;
    TexturedRect<G>(-0.9f, -0.9f, 0, 0, 0, 0, k * 1.23f, k * 1.23f);
    TexturedRect<G>(0, -0.9f, 0.9f, 0, 0, 0, k * 3.25f, k * 3.25f);
    TexturedRect<G>(-0.9f, 0, 0, 0.9f, 0, 0, k * 4.92f, k * 4.92f);
    TexturedRect<G>(0, 0, 0.9f, 0.45f, 0, 0, k * 12.1f, k * 6.05f);
    TexturedRect<G>(0, 0.45f, 0.9f, 0.9f, 0, 0, k * 2048, k * 1024);
    EndTexture<G>(name);
}
template <class G>
void TextureMipTiled64() {
    TextureMipTiled<G, 64>();
}
template <class G>
void TextureMipTiled256() {
    TextureMipTiled<G, 256>();
}
// A chain whose levels are each of one colour on quads turned by 17 to 60
// degrees: the texel-space derivatives point
// along no axis, where GL's rho (the larger length of the two derivative
// vectors) and its lower bound max(m_u, m_v) part by up to half a level.
template <class G>
void TextureMipSkewed() {
    Black<G>();
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    std::vector<GLubyte> level(64 * 64 * 4);
    for (int l = 0, n = 64; n >= 1; ++l, n /= 2) {
        for (int i = 0; i < n * n; ++i) {
            GLubyte* e = &level[4 * i];
            e[0] = GLubyte(36 * l), e[1] = GLubyte(250 - 36 * l), e[2] = GLubyte(40 + 20 * l), e[3] = 255;
        }
        G::glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA, n, n, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
    }
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    G::glEnable(GL_TEXTURE_2D);
    // Quad k: centre (cx, cy), turned by a, texture coordinates scaled by
    // (su, sv) along its own axes.
    const float quads[4][5] = {{-0.4531f, -0.4469f, 0.5236f, 3, 3},
                               {0.4469f, -0.4531f, 0.7854f, 7, 7},
                               {-0.4469f, 0.4531f, 0.3f, 13, 9},
                               {0.4531f, 0.4469f, 1.0472f, 30, 30}};
    for (const auto& q : quads) {
        const float c = std::cos(q[2]), sn = std::sin(q[2]), h = 0.3f;
        G::glBegin(GL_QUADS);
        const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& k : corner) {
            G::glTexCoord2f((k[0] + 1) / 2 * q[3], (k[1] + 1) / 2 * q[4]);
            G::glVertex2f(q[0] + h * (c * k[0] - sn * k[1]), q[1] + h * (sn * k[0] + c * k[1]));
        }
        G::glEnd();
    }
    EndTexture<G>(name);
}
// A chain of kWidth x kHeight texels of another internal format (16- or
// 8-bit texels in board memory), level l of one colour (for luminance its
// grey), minified over four quads to levels of detail of about 0.6, 1.8,
// 3.3 and past the last level.
template <class G, int kWidth, int kHeight, GLenum kFormat>
void TextureMipChainOf() {
    Black<G>();
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    std::vector<GLubyte> level(std::size_t{kWidth} * kHeight * 4);
    for (int l = 0, w = kWidth, h = kHeight;; ++l, w = std::max(w / 2, 1), h = std::max(h / 2, 1)) {
        for (int i = 0; i < w * h; ++i) {
            GLubyte* e = &level[4 * i];
            e[0] = GLubyte(30 * l), e[1] = GLubyte(240 - 30 * l), e[2] = GLubyte(60 + 20 * l), e[3] = 255;
        }
        G::glTexImage2D(GL_TEXTURE_2D, l, GLint(kFormat), w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
        if (w == 1 && h == 1) break;
    }
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    G::glEnable(GL_TEXTURE_2D);
    const float k = 28.8f / kWidth;
    TexturedRect<G>(-0.9f, -0.9f, 0, 0, 0, 0, k * 1.52f, k * 1.52f * kWidth / kHeight);
    TexturedRect<G>(0, -0.9f, 0.9f, 0, 0, 0, k * 3.48f, k * 3.48f * kWidth / kHeight);
    TexturedRect<G>(-0.9f, 0, 0, 0.9f, 0, 0, k * 9.85f, k * 9.85f * kWidth / kHeight);
    TexturedRect<G>(0, 0, 0.9f, 0.9f, 0, 0, k * 1024, k * 1024 * kWidth / kHeight);
    EndTexture<G>(name);
}
template <class G>
void TextureMipChain16Bit() {
    TextureMipChainOf<G, 64, 32, GL_RGB5>();
}
template <class G>
void TextureMipChain8Bit() {
    TextureMipChainOf<G, 128, 64, GL_LUMINANCE8>();
}
// The chain on a triangle drawn as lines, its corners in the first half of
// their pixels: its edges take the coordinates' step along their major
// axis, as lines do.
template <class G>
void TextureMipPolygonModes() {
    Black<G>();
    const GLuint name = TrilinearChain<G>();
    G::glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    G::glBegin(GL_TRIANGLES);
    G::glTexCoord2f(0, 0), G::glVertex2f(-0.8375f, -0.865625f);
    G::glTexCoord2f(9, 1), G::glVertex2f(0.821875f, -0.68125f);
    G::glTexCoord2f(2, 6), G::glVertex2f(-0.371875f, 0.73125f);
    G::glEnd();
    G::glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    EndTexture<G>(name);
}
// The chain on wide points: a point's fragments all take its vertex's
// coordinates, so its level of detail is the smallest the clamp allows,
// level 0 magnified, then level 1 and past under minimum levels of detail.
template <class G>
void TextureMipPoints() {
    Black<G>();
    const GLuint name = TrilinearChain<G>();
    G::glPointSize(5);
    for (int pass = 0; pass < 3; ++pass) {
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, pass == 0 ? -1000 : pass);
        G::glBegin(GL_POINTS);
        for (int k = 0; k < 6; ++k) {
            G::glTexCoord2f(0.13f * k + 0.02f, 0.31f * pass + 0.1f);
            G::glVertex2f(-0.8f + 0.3f * k, -0.7f + 0.6f * pass);
        }
        G::glEnd();
    }
    G::glPointSize(1);
    EndTexture<G>(name);
}
// The chain on lines of widths 1 and 3, along x and along y: the level of
// detail of a line is its coordinates' step from one column (row) of its
// major axis to the next, here about 0.7, 1.6 and 2.4 levels, t held at
// a texel row's centre. The ends lie in the first half of their pixels,
// where the diamond-exit rule and the board's column rule agree.
template <class G>
void TextureMipLines() {
    Black<G>();
    const GLuint name = TrilinearChain<G>();
    const float repeats[3] = {5.9f, 11.0f, 19.0f};
    for (int w = 1; w <= 3; w += 2) {
        G::glLineWidth(float(w));
        G::glBegin(GL_LINES);
        for (int k = 0; k < 3; ++k) {
            const float y = w == 1 ? -0.85f + 0.1f * k : -0.45f + 0.15f * k, t = (2 * k + 1) / 32.0f;
            G::glTexCoord2f(0, t), G::glVertex2f(-0.9f, y);
            G::glTexCoord2f(repeats[k], t), G::glVertex2f(0.884f, y);
            const float x = w == 1 ? 0.1f + 0.1f * k : 0.45f + 0.15f * k;
            G::glTexCoord2f(t, 0), G::glVertex2f(x, 0.04f);
            G::glTexCoord2f(t, repeats[k] / 2), G::glVertex2f(x, 0.95f);
        }
        G::glEnd();
    }
    G::glLineWidth(1);
    EndTexture<G>(name);
}

// The output stage's tests and writes, as the driver programs them.
// A quad over the whole window in one colour.
template <class G>
void WindowQuad(float r, float g, float b) {
    G::glColor3f(r, g, b);
    G::glBegin(GL_QUADS);
    G::glVertex2f(-1, -1), G::glVertex2f(1, -1), G::glVertex2f(1, 1), G::glVertex2f(-1, 1);
    G::glEnd();
}
// A triangle writes stencil 1 where it draws; a scissored stencil clear
// under the write mask 0xF0 sets the high nibble to 0xA in its box; quads
// then draw where the stencil equals 0xA1 (red), where its low nibble is 1
// (blue, incrementing it) and where it is 2 (white): each colour shows a
// stencil value GL 2.0 4.1.5 and 4.2.2 give.
template <class G>
void StencilTestAndMaskedClear() {
    Black<G>();
    G::glClearStencil(0);
    G::glClear(GL_STENCIL_BUFFER_BIT);
    G::glEnable(GL_STENCIL_TEST);
    G::glStencilFunc(GL_ALWAYS, 1, 0xFF);
    G::glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    G::glColor3f(0, 1, 0);
    G::glBegin(GL_TRIANGLES);
    G::glVertex2f(-0.9f, -0.9f), G::glVertex2f(0.9f, -0.7f), G::glVertex2f(-0.2f, 0.9f);
    G::glEnd();
    G::glEnable(GL_SCISSOR_TEST);
    G::glScissor(16, 8, 40, 40);
    G::glStencilMask(0xF0);
    G::glClearStencil(0xA5);
    G::glClear(GL_STENCIL_BUFFER_BIT);
    G::glDisable(GL_SCISSOR_TEST);
    G::glStencilMask(0xFF);
    G::glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    G::glStencilFunc(GL_EQUAL, 0xA1, 0xFF);
    WindowQuad<G>(1, 0, 0);
    G::glStencilFunc(GL_EQUAL, 0x01, 0x0F);
    G::glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    G::glBegin(GL_TRIANGLES);
    G::glColor3f(0, 0, 1), G::glVertex2f(-1, 0), G::glVertex2f(1, 0), G::glVertex2f(0, 1);
    G::glEnd();
    G::glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    G::glStencilFunc(GL_EQUAL, 0x02, 0xFF);
    WindowQuad<G>(1, 1, 1);
    G::glDisable(GL_STENCIL_TEST);
}

// A quad of one colour over the window's columns x0 to x1 (clip
// coordinates), rows -1 to 1.
template <class G>
void Band(float x0, float x1, float r, float g, float b, float a) {
    G::glColor4f(r, g, b, a);
    G::glBegin(GL_QUADS);
    G::glVertex2f(x0, -1), G::glVertex2f(x1, -1), G::glVertex2f(x1, 1), G::glVertex2f(x0, 1);
    G::glEnd();
}
// A smooth triangle under bands blended in other ways: additive, reverse
// subtract, minimum, maximum, the constant colour, the destination colour
// and separate alpha factors.
template <class G>
void BlendModes() {
    SmoothTriangle<G>();
    G::glEnable(GL_BLEND);
    G::glBlendFunc(GL_ONE, GL_ONE);
    Band<G>(-1, -0.75f, 0.25f, 0.5f, 0.125f, 0.5f);
    G::glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
    Band<G>(-0.75f, -0.5f, 0.25f, 0.5f, 0.125f, 0.5f);
    G::glBlendEquation(GL_MIN);
    Band<G>(-0.5f, -0.25f, 0.5f, 0.25f, 0.75f, 0.5f);
    G::glBlendEquation(GL_MAX);
    Band<G>(-0.25f, 0, 0.5f, 0.25f, 0.75f, 0.5f);
    G::glBlendEquation(GL_FUNC_ADD);
    G::glBlendColor(0.25f, 0.5f, 0.75f, 0.5f);
    G::glBlendFunc(GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR);
    Band<G>(0, 0.25f, 1, 1, 1, 1);
    G::glBlendFunc(GL_DST_COLOR, GL_ZERO);
    Band<G>(0.25f, 0.5f, 0.5f, 1, 0.25f, 1);
    G::glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
    Band<G>(0.5f, 0.75f, 1, 1, 0, 0.25f);
    G::glBlendEquation(GL_FUNC_SUBTRACT);
    G::glBlendFunc(GL_ONE, GL_ONE);
    Band<G>(0.75f, 1, 0.25f, 0.125f, 0.5f, 0);
    G::glBlendEquation(GL_FUNC_ADD);
    G::glBlendFunc(GL_ONE, GL_ZERO);
    G::glDisable(GL_BLEND);
}
// The logic operations over a smooth triangle, one band each.
template <class G>
void LogicOps() {
    SmoothTriangle<G>();
    G::glEnable(GL_COLOR_LOGIC_OP);
    const GLenum ops[] = {GL_XOR, GL_AND, GL_OR_REVERSE, GL_INVERT, GL_NAND, GL_COPY_INVERTED, GL_EQUIV, GL_CLEAR};
    for (int k = 0; k < 8; ++k) {
        G::glLogicOp(ops[k]);
        Band<G>(-1 + 0.25f * k, -0.75f + 0.25f * k, 0.6f, 0.2f, 0.8f, 0.4f);
    }
    G::glLogicOp(GL_COPY);
    G::glDisable(GL_COLOR_LOGIC_OP);
}

// Fog in its three modes over triangles whose depth runs from the near to
// the far plane (with the identity transform the eye distance is -z).
template <class G>
void Fog() {
    Black<G>();
    const GLfloat colour[4] = {0.5f, 0.25f, 0.75f, 1};
    G::glFogfv(GL_FOG_COLOR, colour);
    G::glFogf(GL_FOG_START, -0.5f);
    G::glFogf(GL_FOG_END, 0.75f);
    G::glFogf(GL_FOG_DENSITY, 1.5f);
    G::glEnable(GL_FOG);
    const GLint modes[3] = {GL_LINEAR, GL_EXP, GL_EXP2};
    for (int k = 0; k < 3; ++k) {
        G::glFogi(GL_FOG_MODE, modes[k]);
        const float y = -0.95f + 0.65f * k;
        G::glBegin(GL_TRIANGLES);
        G::glColor3f(1, 1, 0), G::glVertex3f(-0.95f, y, 0.9f);
        G::glColor3f(0, 1, 1), G::glVertex3f(0.95f, y, -0.9f);
        G::glColor3f(1, 0, 1), G::glVertex3f(0, y + 0.6f, 0);
        G::glEnd();
    }
    G::glDisable(GL_FOG);
}
// Vertex and colour arrays in a buffer object, drawn by glDrawArrays and
// by glDrawElements with the indices in a second buffer object.
template <class G>
void BufferObjects() {
    Black<G>();
    static const GLfloat vertices[] = {-0.9f, -0.9f, 0.9f, -0.8f, 0.0f, 0.0f, -0.9f, 0.1f, 0.7f, 0.2f, 0.9f, 0.9f};
    static const GLfloat colours[] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 1};
    static const GLushort indices[] = {3, 4, 5, 0, 5, 3};
    GLuint names[2] = {0, 0};
    G::glGenBuffers(2, names);
    G::glBindBuffer(GL_ARRAY_BUFFER, names[0]);
    G::glBufferData(GL_ARRAY_BUFFER, sizeof vertices + sizeof colours, nullptr, GL_STATIC_DRAW);
    std::vector<GLubyte> data(sizeof vertices + sizeof colours);
    std::memcpy(data.data(), vertices, sizeof vertices);
    std::memcpy(data.data() + sizeof vertices, colours, sizeof colours);
    G::glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size()), data.data(), GL_STATIC_DRAW);
    G::glVertexPointer(2, GL_FLOAT, 0, nullptr);
    G::glColorPointer(3, GL_FLOAT, 0, reinterpret_cast<const void*>(sizeof vertices));
    G::glEnableClientState(GL_VERTEX_ARRAY);
    G::glEnableClientState(GL_COLOR_ARRAY);
    G::glDrawArrays(GL_TRIANGLES, 0, 3);
    G::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, names[1]);
    G::glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    G::glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    G::glDisableClientState(GL_COLOR_ARRAY);
    G::glDisableClientState(GL_VERTEX_ARRAY);
    G::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    G::glBindBuffer(GL_ARRAY_BUFFER, 0);
    G::glDeleteBuffers(2, names);
}
// glBufferSubData beside the scene calls, for buffers filled piece by piece.
#define R7V_SUB_DATA_CALLS(X) X(glBufferSubData)
R7V_CALL_SET(SubData, Mesa, Board, R7V_SUB_DATA_CALLS)
#undef R7V_SUB_DATA_CALLS
// One buffer object bound as both the vertex and the element buffer, as
// piglit's combined-vertex-index has it: interleaved positions and colours
// first, the 16-bit indices of a fan after them, each stored through its
// own target. The indices take fewer bytes than the colours lie into the
// stride, so the last vertex's colour ends less than a stride before the
// buffer does: it is still inside, and the fan starts there.
template <class G>
void VerticesAndIndicesInOneBuffer() {
    Black<G>();
    static const GLfloat kVertices[4][6] = {{-0.8f, -0.7f, 0.0f, 0.9f, 0.2f, 0.1f},
                                            {0.7f, 0.6f, 0.0f, 0.2f, 0.8f, 0.3f},
                                            {0.6f, -0.8f, 0.0f, 0.1f, 0.3f, 0.9f},
                                            {-0.7f, 0.8f, 0.0f, 0.8f, 0.8f, 0.2f}};
    static const GLushort kIndices[4] = {3, 1, 2, 0};
    static_assert(sizeof kIndices < 3 * sizeof(GLfloat));
    GLuint buffer = 0;
    G::glGenBuffers(1, &buffer);
    G::glBindBuffer(GL_ARRAY_BUFFER, buffer);
    G::glBufferData(GL_ARRAY_BUFFER, sizeof kVertices + sizeof kIndices, nullptr, GL_STATIC_DRAW);
    G::glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof kVertices, kVertices);
    G::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    G::glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, sizeof kVertices, sizeof kIndices, kIndices);
    G::glVertexPointer(3, GL_FLOAT, sizeof kVertices[0], nullptr);
    G::glColorPointer(3, GL_FLOAT, sizeof kVertices[0], reinterpret_cast<const void*>(3 * sizeof(GLfloat)));
    G::glEnableClientState(GL_VERTEX_ARRAY);
    G::glEnableClientState(GL_COLOR_ARRAY);
    G::glDrawElements(GL_TRIANGLE_FAN, 4, GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(sizeof kVertices));
    G::glDisableClientState(GL_COLOR_ARRAY);
    G::glDisableClientState(GL_VERTEX_ARRAY);
    G::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    G::glBindBuffer(GL_ARRAY_BUFFER, 0);
    G::glDeleteBuffers(1, &buffer);
}
// A fan, a polygon and a line loop of more vertices than one batch of the
// vertex store holds, from a buffer object and from vertex 5 on: every
// batch after the first shares the primitive's first vertex (the fan's
// centre, the loop's closing end) with the first. The fan and the polygon
// tile a disc (white centre, the rim's colour turning with the angle); the
// loop runs back and forth over one segment and closes with a diagonal.
template <class G, GLenum Mode>
void LongSharedVertexPrimitive() {
    Black<G>();
    constexpr int kFirst = 5, kCount = 25000;
    std::vector<GLfloat> xy(2 * (kFirst + kCount), 0.0f), rgb(3 * (kFirst + kCount), 0.5f);
    for (int i = 0; i < kCount; ++i) {
        GLfloat* p = &xy[2 * (kFirst + i)];
        GLfloat* c = &rgb[3 * (kFirst + i)];
        if (Mode == GL_LINE_LOOP) {
            // Red start, yellow back and forth, blue last vertex.
            const bool ends = i == 0 || i == kCount - 1;
            p[0] = ends ? -0.8f : (i % 2 ? -0.6f : 0.7f), p[1] = ends ? (i == 0 ? -0.8f : 0.8f) : -0.3f;
            c[0] = i == kCount - 1 ? 0.0f : 1.0f, c[1] = ends ? 0.0f : 1.0f, c[2] = i == kCount - 1 ? 1.0f : 0.0f;
            continue;
        }
        const float t = i == 0 ? 0.0f : 6.2831853f * float(i - 1) / float(kCount - 2);
        p[0] = i == 0 ? 0.0f : 0.85f * std::cos(t), p[1] = i == 0 ? 0.0f : 0.85f * std::sin(t);
        c[0] = i == 0 ? 1.0f : 0.5f + 0.5f * std::cos(t), c[1] = i == 0 ? 1.0f : 0.5f + 0.5f * std::sin(t);
        c[2] = i == 0 ? 1.0f : 0.25f;
    }
    const GLsizeiptr xyBytes = GLsizeiptr(xy.size() * sizeof(GLfloat)), rgbBytes = GLsizeiptr(rgb.size() * 4);
    GLuint name = 0;
    G::glGenBuffers(1, &name);
    G::glBindBuffer(GL_ARRAY_BUFFER, name);
    std::vector<GLubyte> data(size_t(xyBytes + rgbBytes));
    std::memcpy(data.data(), xy.data(), size_t(xyBytes));
    std::memcpy(data.data() + xyBytes, rgb.data(), size_t(rgbBytes));
    G::glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size()), data.data(), GL_STATIC_DRAW);
    G::glVertexPointer(2, GL_FLOAT, 0, nullptr);
    G::glColorPointer(3, GL_FLOAT, 0, reinterpret_cast<const void*>(xyBytes));
    G::glEnableClientState(GL_VERTEX_ARRAY);
    G::glEnableClientState(GL_COLOR_ARRAY);
    G::glDrawArrays(Mode, kFirst, kCount);
    G::glDisableClientState(GL_COLOR_ARRAY);
    G::glDisableClientState(GL_VERTEX_ARRAY);
    G::glBindBuffer(GL_ARRAY_BUFFER, 0);
    G::glDeleteBuffers(1, &name);
}
// A display list of a triangle and a colour change, called twice.
template <class G>
void DisplayList() {
    Black<G>();
    const GLuint list = G::glGenLists(1);
    G::glNewList(list, GL_COMPILE);
    G::glBegin(GL_TRIANGLES);
    G::glColor3f(1, 0.5f, 0), G::glVertex2f(-0.9f, -0.9f);
    G::glColor3f(0, 0.5f, 1), G::glVertex2f(0.1f, -0.9f), G::glVertex2f(-0.4f, 0.1f);
    G::glEnd();
    G::glEndList();
    G::glCallList(list);
    G::glColor3f(0, 1, 0);
    G::glBegin(GL_TRIANGLES);
    G::glVertex2f(0.2f, 0.2f), G::glVertex2f(0.9f, 0.3f), G::glVertex2f(0.5f, 0.9f);
    G::glEnd();
    G::glCallList(list);
    G::glDeleteLists(list, 1);
}
// GL's defaults for lights 0 to 2, the material and the light model, set
// at the end of every lighting scene (defined below).
template <class G>
void DefaultLights();
// Fixed-function lighting: one directional light, its ambient and diffuse
// terms (GL 2.0 2.14.1), on triangles whose normals vary per vertex.
template <class G>
void Lighting() {
    Black<G>();
    const GLfloat ambient[4] = {0.1f, 0.1f, 0.2f, 1}, diffuse[4] = {0.8f, 0.6f, 0.4f, 1},
                  direction[4] = {0.3f, 0.4f, 1, 0}, material[4] = {0.9f, 0.9f, 0.9f, 1}, shininess[1] = {20};
    G::glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    G::glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    G::glLightfv(GL_LIGHT0, GL_POSITION, direction);
    G::glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, material);
    G::glMaterialfv(GL_FRONT, GL_SHININESS, shininess);
    G::glEnable(GL_LIGHT0);
    G::glEnable(GL_LIGHTING);
    G::glBegin(GL_TRIANGLES);
    G::glNormal3f(0, 0, 1), G::glVertex2f(-0.9f, -0.9f);
    G::glNormal3f(0.4f, 0, 0.9f), G::glVertex2f(0.9f, -0.8f);
    G::glNormal3f(-0.3f, 0.5f, 0.8f), G::glVertex2f(0, 0.1f);
    G::glNormal3f(0, 0, 1), G::glVertex2f(-0.8f, 0.2f), G::glVertex2f(-0.2f, 0.9f);
    G::glNormal3f(0.2f, 0.2f, 0.95f), G::glVertex2f(0.8f, 0.3f);
    G::glEnd();
    DefaultLights<G>();
}

// Lighting with more than one light and the separate specular colour: two
// directional lights whose colours add (GL 2.0 2.14.1), and the light model's
// GL_SEPARATE_SPECULAR_COLOR, whose secondary colour the colour sum adds after
// the primary (GL 2.0 3.9).
template <class G>
void LitTriangles() {
    G::glBegin(GL_TRIANGLES);
    G::glNormal3f(0, 0, 1), G::glVertex2f(-0.9f, -0.9f);
    G::glNormal3f(0.4f, 0, 0.9f), G::glVertex2f(0.9f, -0.8f);
    G::glNormal3f(-0.3f, 0.5f, 0.8f), G::glVertex2f(0, 0.1f);
    G::glNormal3f(0, 0, 1), G::glVertex2f(-0.8f, 0.2f), G::glVertex2f(-0.2f, 0.9f);
    G::glNormal3f(0.2f, 0.2f, 0.95f), G::glVertex2f(0.8f, 0.3f);
    G::glEnd();
}
template <class G>
void LightingTwoLights() {
    Black<G>();
    const GLfloat ambient[4] = {0.1f, 0.1f, 0.2f, 1}, diffuse0[4] = {0.5f, 0.3f, 0.2f, 1},
                  diffuse1[4] = {0.1f, 0.3f, 0.4f, 1}, direction0[4] = {0.3f, 0.4f, 1, 0},
                  direction1[4] = {-0.6f, 0.1f, 0.8f, 0}, material[4] = {0.9f, 0.8f, 0.7f, 1}, shininess[1] = {20};
    G::glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    G::glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse0);
    G::glLightfv(GL_LIGHT0, GL_POSITION, direction0);
    G::glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse1);
    G::glLightfv(GL_LIGHT1, GL_POSITION, direction1);
    G::glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, material);
    G::glMaterialfv(GL_FRONT, GL_SHININESS, shininess);
    G::glEnable(GL_LIGHT0);
    G::glEnable(GL_LIGHT1);
    G::glEnable(GL_LIGHTING);
    LitTriangles<G>();
    DefaultLights<G>();
}
template <class G>
void LightingSeparateSpecular() {
    Black<G>();
    // Light 0's ambient is set too: the board's context keeps it from the
    // scenes before.
    const GLfloat ambient[4] = {0.05f, 0.1f, 0.1f, 1}, diffuse[4] = {0.8f, 0.6f, 0.4f, 1},
                  direction[4] = {0.3f, 0.4f, 1, 0}, material[4] = {0.9f, 0.9f, 0.9f, 1}, shininess[1] = {20};
    G::glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    G::glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    G::glLightfv(GL_LIGHT0, GL_POSITION, direction);
    G::glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, material);
    G::glMaterialfv(GL_FRONT, GL_SHININESS, shininess);
    G::glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    G::glEnable(GL_LIGHT0);
    G::glEnable(GL_LIGHTING);
    LitTriangles<G>();
    DefaultLights<G>();
}

// ---- A texture environment over a translucent colour.
template <class G>
void TextureAdd() {
    TextureEnv<G, GL_ADD>();
}

// Texel formats beyond four bytes a texel: one quad per texture, each
// texture one GL format, modulated by a colour whose channels all differ.
template <class G>
void TextureFormats(const GLenum* formats, int count) {
    Black<G>();
    static const GLubyte bytes[32] = {0,   40,  80,  120, 160, 200, 240, 255, 30,  60,  90,  120, 150, 180, 210, 250,
                                      255, 200, 150, 100, 50,  0,   25,  75,  125, 175, 225, 5,   15,  35,  55,  95};
    G::glColor4f(0.9f, 0.5f, 0.7f, 0.8f);
    for (int k = 0; k < count; ++k) {
        const GLenum client = formats[k] == GL_INTENSITY ? GL_LUMINANCE : formats[k];
        GLuint name = 0;
        G::glGenTextures(1, &name);
        G::glBindTexture(GL_TEXTURE_2D, name);
        G::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        G::glTexImage2D(GL_TEXTURE_2D, 0, GLint(formats[k]), 4, 4, 0, client, GL_UNSIGNED_BYTE, bytes);
        G::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        G::glEnable(GL_TEXTURE_2D);
        const float y0 = -0.9f + 1.8f / float(count) * float(k);
        TexturedRect<G>(-0.9f, y0, 0.9f, y0 + 1.8f / float(count) - 0.1f, 0, 0, 1, 1);
        EndTexture<G>(name);
    }
    G::glColor4f(1, 1, 1, 1);
}
template <class G>
void TextureLuminanceFormats() {
    const GLenum formats[2] = {GL_LUMINANCE, GL_LUMINANCE_ALPHA};
    TextureFormats<G>(formats, 2);
}
template <class G>
void TextureIntensity() {
    const GLenum formats[1] = {GL_INTENSITY};
    TextureFormats<G>(formats, 1);
}

// An intensity texture of internal format kFormat under GL_BLEND, blended
// by its alpha over a grey background: the left half inside the image, the
// right half past it, clamped to a border colour whose alpha differs from
// its red (an intensity texture takes the border's red as all four
// channels).
template <class G, GLenum kFormat>
void IntensityBlendAndBorder() {
    G::glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    G::glClear(GL_COLOR_BUFFER_BIT);
    G::glClearColor(0, 0, 0, 0);
    static const GLubyte bytes[16] = {0, 40, 80, 120, 160, 200, 240, 255, 30, 60, 90, 120, 150, 180, 210, 250};
    static const GLfloat border[4] = {0.2f, 0.6f, 1.0f, 0.8f}, env[4] = {0.3f, 0.9f, 0.1f, 0.7f};
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    G::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    G::glTexImage2D(GL_TEXTURE_2D, 0, GLint(kFormat), 4, 4, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, bytes);
    G::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    G::glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
    G::glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, env);
    G::glEnable(GL_TEXTURE_2D);
    G::glEnable(GL_BLEND);
    G::glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    G::glColor4f(0.9f, 0.5f, 0.7f, 0.6f);
    TexturedRect<G>(-0.9f, -0.9f, -0.05f, 0.9f, 0, 0, 1, 1);
    TexturedRect<G>(0.05f, -0.9f, 0.9f, 0.9f, 1.2f, -0.5f, 2.0f, 1.5f);
    G::glDisable(GL_BLEND);
    G::glColor4f(1, 1, 1, 1);
    EndTexture<G>(name);
}

// Clamp to the border: the texture's border colour outside [0, 1].
template <class G>
void TextureBorder() {
    Black<G>();
    const GLuint name = Texture4x4<G>(GL_NEAREST, GL_CLAMP_TO_BORDER, GL_CLAMP_TO_BORDER, GL_REPLACE);
    const GLfloat border[4] = {0.2f, 0.6f, 1.0f, 0.4f};
    if constexpr (std::is_same_v<G, Mesa>)
        ::glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    else
        GLEntry::glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    TexturedRect<G>(-0.9f, -0.9f, 0.9f, 0.9f, -0.5f, -0.5f, 1.5f, 1.5f);
    EndTexture<G>(name);
}

// ---- The specular term of one directional light: a material specular
// colour and a shininess of 0 (GL's default: the term is the light's
// specular times the material's wherever N.L is above 0) and of 20
// (GL 2.0 2.14.1).
template <class G>
void LightingSpecular(GLfloat shininess) {
    Black<G>();
    const GLfloat ambient[4] = {0.05f, 0.1f, 0.1f, 1}, diffuse[4] = {0.5f, 0.4f, 0.3f, 1},
                  specular[4] = {0.6f, 0.5f, 0.7f, 1}, direction[4] = {0.3f, 0.4f, 1, 0},
                  material[4] = {0.6f, 0.6f, 0.6f, 1}, shine[4] = {0.5f, 0.3f, 0.2f, 1};
    G::glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    G::glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    G::glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    G::glLightfv(GL_LIGHT0, GL_POSITION, direction);
    G::glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, material);
    G::glMaterialfv(GL_FRONT, GL_SPECULAR, shine);
    G::glMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    G::glEnable(GL_LIGHT0);
    G::glEnable(GL_LIGHTING);
    LitTriangles<G>();
    // GL's defaults again for the scenes after.
    DefaultLights<G>();
}
template <class G>
void LightingSpecularShininess0() {
    LightingSpecular<G>(0);
}
template <class G>
void LightingSpecularShininess20() {
    LightingSpecular<G>(20);
}

// ---- Lights at positions with attenuation and the separate specular
// colour under a texture.
// GL's defaults for lights 0 to 2 and the material, restored after each
// scene: the board's context keeps its state from one scene to the next.
// GL's defaults for light l, disabled.
template <class G>
void DefaultLight(GLenum l) {
    const GLfloat black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1}, z[4] = {0, 0, 1, 0}, down[3] = {0, 0, -1}, zero = 0,
                  one = 1, cutoff = 180;
    G::glLightfv(l, GL_AMBIENT, black);
    G::glLightfv(l, GL_DIFFUSE, l == GL_LIGHT0 ? white : black);
    G::glLightfv(l, GL_SPECULAR, l == GL_LIGHT0 ? white : black);
    G::glLightfv(l, GL_POSITION, z);
    G::glLightfv(l, GL_SPOT_DIRECTION, down);
    G::glLightfv(l, GL_SPOT_EXPONENT, &zero);
    G::glLightfv(l, GL_SPOT_CUTOFF, &cutoff);
    G::glLightfv(l, GL_CONSTANT_ATTENUATION, &one);
    G::glLightfv(l, GL_LINEAR_ATTENUATION, &zero);
    G::glLightfv(l, GL_QUADRATIC_ATTENUATION, &zero);
    G::glDisable(l);
}
template <class G>
void DefaultLights() {
    const GLfloat black[4] = {0, 0, 0, 1}, dark[4] = {0.2f, 0.2f, 0.2f, 1}, light[4] = {0.8f, 0.8f, 0.8f, 1}, zero = 0;
    for (GLenum l : {GL_LIGHT0, GL_LIGHT1, GL_LIGHT2}) DefaultLight<G>(l);
    G::glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, dark);
    G::glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, light);
    G::glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    G::glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    G::glMaterialfv(GL_FRONT_AND_BACK, GL_SHININESS, &zero);
    G::glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    G::glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
    G::glDisable(GL_LIGHTING);
}
// A grid of triangles whose normals turn across the window, so that the
// lit colour changes from vertex to vertex.
template <class G>
void LitGrid() {
    G::glBegin(GL_TRIANGLES);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            const float x0 = -0.95f + 0.48f * i, y0 = -0.95f + 0.48f * j, x1 = x0 + 0.44f, y1 = y0 + 0.44f;
            const auto v = [](float x, float y) {
                G::glNormal3f(0.6f * x, 0.5f * y, 0.8f);
                G::glVertex2f(x, y);
            };
            v(x0, y0), v(x1, y0), v(x0, y1);
            v(x1, y0), v(x1, y1), v(x0, y1);
        }
    G::glEnd();
}
// Two point lights in front of the window, each with its own constant,
// linear and quadratic attenuation, beside a directional one (GL 2.0
// 2.14.1).
template <class G>
void LightingAttenuatedLights() {
    Black<G>();
    const GLfloat ambient[4] = {0.05f, 0.05f, 0.1f, 1}, diffuse0[4] = {0.9f, 0.5f, 0.2f, 1},
                  diffuse1[4] = {0.2f, 0.6f, 0.9f, 1}, diffuse2[4] = {0.2f, 0.2f, 0.2f, 1},
                  position0[4] = {-0.6f, -0.4f, 0.8f, 1}, position1[4] = {0.7f, 0.5f, 1.2f, 1},
                  direction2[4] = {0, 0.3f, 1, 0}, material[4] = {0.9f, 0.9f, 0.8f, 1};
    const GLfloat c0 = 0.5f, l0 = 0.8f, q0 = 0.3f, c1 = 0.2f, l1 = 0.1f, q1 = 1.1f;
    G::glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    G::glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse0);
    G::glLightfv(GL_LIGHT0, GL_POSITION, position0);
    G::glLightfv(GL_LIGHT0, GL_CONSTANT_ATTENUATION, &c0);
    G::glLightfv(GL_LIGHT0, GL_LINEAR_ATTENUATION, &l0);
    G::glLightfv(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, &q0);
    G::glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse1);
    G::glLightfv(GL_LIGHT1, GL_POSITION, position1);
    G::glLightfv(GL_LIGHT1, GL_CONSTANT_ATTENUATION, &c1);
    G::glLightfv(GL_LIGHT1, GL_LINEAR_ATTENUATION, &l1);
    G::glLightfv(GL_LIGHT1, GL_QUADRATIC_ATTENUATION, &q1);
    G::glLightfv(GL_LIGHT2, GL_DIFFUSE, diffuse2);
    G::glLightfv(GL_LIGHT2, GL_POSITION, direction2);
    G::glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, material);
    G::glEnable(GL_LIGHT0);
    G::glEnable(GL_LIGHT1);
    G::glEnable(GL_LIGHT2);
    G::glEnable(GL_LIGHTING);
    LitGrid<G>();
    DefaultLights<G>();
}
// One light with a specular term on a white-ish material with shininess 4,
// and the 4 x 4 image modulating, bound: the lit textured quads below.
template <class G>
GLuint LitTexturedState() {
    const GLfloat diffuse[4] = {0.7f, 0.6f, 0.5f, 1}, specular[4] = {0.9f, 0.8f, 0.7f, 1},
                  direction[4] = {0.2f, 0.1f, 1, 0}, material[4] = {0.8f, 0.8f, 0.8f, 1},
                  shine[4] = {0.7f, 0.6f, 0.9f, 1};
    const GLfloat shininess = 4;
    G::glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    G::glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    G::glLightfv(GL_LIGHT0, GL_POSITION, direction);
    G::glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, material);
    G::glMaterialfv(GL_FRONT, GL_SPECULAR, shine);
    G::glMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    G::glEnable(GL_LIGHT0);
    G::glEnable(GL_LIGHTING);
    return Texture4x4<G>(GL_NEAREST, GL_REPEAT, GL_REPEAT, GL_MODULATE);
}
// A lit, textured quad over window x0..x1, the window's height.
template <class G>
void LitTexturedQuad(float x0, float x1) {
    G::glBegin(GL_QUADS);
    G::glNormal3f(-0.3f, -0.2f, 0.9f), G::glTexCoord2f(0, 0), G::glVertex2f(x0, -0.9f);
    G::glNormal3f(0.3f, -0.2f, 0.9f), G::glTexCoord2f(1, 0), G::glVertex2f(x1, -0.9f);
    G::glNormal3f(0.3f, 0.1f, 0.9f), G::glTexCoord2f(1, 1), G::glVertex2f(x1, 0.9f);
    G::glNormal3f(-0.3f, 0.1f, 0.9f), G::glTexCoord2f(0, 1), G::glVertex2f(x0, 0.9f);
    G::glEnd();
}
// The separate specular colour under a modulating texture: the texture
// darkens the primary colour only, the specular highlight is added after it
// with the primary alpha kept (GL 2.0 2.14.1, 3.9).
template <class G>
void LightingSeparateSpecularTextured() {
    Black<G>();
    const GLuint name = LitTexturedState<G>();
    G::glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    LitTexturedQuad<G>(-0.9f, 0.9f);
    EndTexture<G>(name);
    DefaultLights<G>();
}

// ---- Lit draws after other lit draws: the second draw's vertex program
// differs from the first's in its outputs.
// The same lit, textured quad with the separate specular colour, then with
// the single colour, at the side.
template <class G>
void LightingSeparateThenSingleTextured() {
    Black<G>();
    const GLuint name = LitTexturedState<G>();
    G::glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    LitTexturedQuad<G>(-0.9f, -0.05f);
    G::glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
    LitTexturedQuad<G>(0.05f, 0.9f);
    EndTexture<G>(name);
    DefaultLights<G>();
}

// A spot light aimed into the window: its cone's cutoff leaves the corners
// unlit, its exponent darkens the cone towards its edge; a second, with a
// specular term, at a cutoff of 90.
template <class G>
void LightingSpot() {
    Black<G>();
    const GLfloat diffuse0[4] = {1, 0.8f, 0.5f, 1}, position0[4] = {0.1f, -0.1f, 1.5f, 1}, aim0[3] = {-0.1f, 0.05f, -1},
                  diffuse1[4] = {0.2f, 0.4f, 0.6f, 1}, specular1[4] = {0.5f, 0.5f, 0.3f, 1},
                  position1[4] = {-0.9f, 0.8f, 0.6f, 1}, aim1[3] = {1, -0.8f, -0.5f}, material[4] = {1, 1, 1, 1},
                  shine[4] = {0.6f, 0.6f, 0.6f, 1};
    const GLfloat cutoff0 = 30, exponent0 = 6, cutoff1 = 90, exponent1 = 1.5f, shininess = 10;
    G::glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse0);
    G::glLightfv(GL_LIGHT0, GL_POSITION, position0);
    G::glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, aim0);
    G::glLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, &cutoff0);
    G::glLightfv(GL_LIGHT0, GL_SPOT_EXPONENT, &exponent0);
    G::glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse1);
    G::glLightfv(GL_LIGHT1, GL_SPECULAR, specular1);
    G::glLightfv(GL_LIGHT1, GL_POSITION, position1);
    G::glLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, aim1);
    G::glLightfv(GL_LIGHT1, GL_SPOT_CUTOFF, &cutoff1);
    G::glLightfv(GL_LIGHT1, GL_SPOT_EXPONENT, &exponent1);
    G::glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, material);
    G::glMaterialfv(GL_FRONT, GL_SPECULAR, shine);
    G::glMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    G::glEnable(GL_LIGHT0);
    G::glEnable(GL_LIGHT1);
    G::glEnable(GL_LIGHTING);
    LitGrid<G>();
    DefaultLights<G>();
}

// Two lit triangles over window x0..x1, the window's height.
template <class G>
void LitTriangles(float x0, float x1) {
    G::glBegin(GL_TRIANGLES);
    G::glNormal3f(-0.3f, -0.2f, 0.9f), G::glVertex2f(x0, -0.9f);
    G::glNormal3f(0.3f, -0.2f, 0.9f), G::glVertex2f(x1, -0.9f);
    G::glNormal3f(-0.3f, 0.1f, 0.9f), G::glVertex2f(x0, 0.9f);
    G::glNormal3f(0.3f, -0.2f, 0.9f), G::glVertex2f(x1, -0.9f);
    G::glNormal3f(0.3f, 0.1f, 0.9f), G::glVertex2f(x1, 0.9f);
    G::glNormal3f(-0.3f, 0.1f, 0.9f), G::glVertex2f(x0, 0.9f);
    G::glEnd();
}
// One light changed between two draws, its kind kept: the second draw is
// lit by the light's new colour, direction and cone.
template <class G>
void LightingLightChangedBetweenDraws() {
    Black<G>();
    const GLfloat diffuse0[4] = {0.9f, 0.3f, 0.1f, 1}, diffuse1[4] = {0.1f, 0.5f, 0.9f, 1}, z[4] = {0, 0, 1, 0},
                  slanted[4] = {0.5f, 0.2f, 1, 0}, material[4] = {1, 1, 1, 1}, near[4] = {0.2f, 0.1f, 1.2f, 1},
                  aim[3] = {0, 0, -1};
    const GLfloat cutoff = 25, exponent = 4;
    G::glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse0);
    G::glLightfv(GL_LIGHT0, GL_POSITION, z);
    G::glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, material);
    G::glEnable(GL_LIGHT0);
    G::glEnable(GL_LIGHTING);
    LitTriangles<G>(-0.9f, -0.35f);
    G::glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse1);
    G::glLightfv(GL_LIGHT0, GL_POSITION, slanted);
    LitTriangles<G>(-0.3f, 0.25f);
    // A spot light, then the same light with a narrower cone.
    G::glLightfv(GL_LIGHT0, GL_POSITION, near);
    G::glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, aim);
    LitTriangles<G>(0.3f, 0.55f);
    G::glLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, &cutoff);
    G::glLightfv(GL_LIGHT0, GL_SPOT_EXPONENT, &exponent);
    LitTriangles<G>(0.6f, 0.9f);
    DefaultLights<G>();
}
// Directional lights with cones (GL 2.0 2.14.1): the direction to the light
// is the same at every vertex, so its cone lights the whole draw by one
// factor or leaves it unlit, ambient term and all.
template <class G>
void LightingDirectionalSpot() {
    Black<G>();
    const GLfloat diffuse0[4] = {1, 0.8f, 0.5f, 1}, ambient0[4] = {0.1f, 0.1f, 0.3f, 1}, position0[4] = {0, 0, 1, 0},
                  aim0[3] = {0, 0.6f, -0.8f}, diffuse1[4] = {0.2f, 0.6f, 0.2f, 1}, ambient1[4] = {0.3f, 0.1f, 0.1f, 1},
                  position1[4] = {0.2f, 0.3f, 1, 0}, aim1[3] = {1, 0, 0}, material[4] = {1, 1, 1, 1};
    const GLfloat cutoff0 = 45, exponent0 = 3, cutoff1 = 60;
    G::glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse0);
    G::glLightfv(GL_LIGHT0, GL_AMBIENT, ambient0);
    G::glLightfv(GL_LIGHT0, GL_POSITION, position0);
    G::glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, aim0);
    G::glLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, &cutoff0);
    G::glLightfv(GL_LIGHT0, GL_SPOT_EXPONENT, &exponent0);
    G::glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse1);
    G::glLightfv(GL_LIGHT1, GL_AMBIENT, ambient1);
    G::glLightfv(GL_LIGHT1, GL_POSITION, position1);
    G::glLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, aim1);
    G::glLightfv(GL_LIGHT1, GL_SPOT_CUTOFF, &cutoff1);
    G::glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, material);
    G::glEnable(GL_LIGHT0);
    G::glEnable(GL_LIGHT1);
    G::glEnable(GL_LIGHTING);
    LitGrid<G>();
    DefaultLights<G>();
}

// ---- Many lights of mixed kinds: directional, attenuated point lights and
// spot lights with specular terms, on the grid of triangles and on points.
// Light i's values, the same on both sides.
struct MixedLight {
    GLfloat ambient[4], diffuse[4], specular[4], position[4], aim[3];
    GLfloat exponent, cutoff, constant, linear, quadratic;
};
inline MixedLight MixedLightAt(int i) {
    const float f = 0.1f * float(i);
    MixedLight l{{0.02f + 0.01f * f, 0.02f, 0.03f, 1},
                 {0.25f + f, 0.35f - 0.3f * f, 0.15f + 0.5f * f, 1},
                 {0.2f, 0.15f + f, 0.1f, 1},
                 {0, 0, 1, 0},
                 {0, 0, -1},
                 0,
                 180,
                 1,
                 0,
                 0};
    switch (i % 3) {
    case 0:  // directional
        l.position[0] = -0.4f + f, l.position[1] = 0.3f - f, l.position[2] = 1;
        break;
    case 1:  // a point light in front of the window, attenuated
        l.position[0] = 0.6f - 2 * f, l.position[1] = -0.5f + f, l.position[2] = 0.9f, l.position[3] = 1;
        l.constant = 0.6f, l.linear = 0.2f + f, l.quadratic = 0.3f;
        break;
    default:  // a spot light aimed into the window
        l.position[0] = -0.2f + f, l.position[1] = 0.1f, l.position[2] = 1.5f, l.position[3] = 1;
        l.aim[0] = 0.1f - f, l.aim[1] = -0.2f, l.aim[2] = -1;
        l.exponent = 2 + 4 * f, l.cutoff = 35 + 10 * f, l.linear = 0.1f;
        break;
    }
    return l;
}
// Lights 0 to n-1 set and enabled (with spots, every one a spot light of
// its own cone); GL's defaults again after the draw.
template <class G>
void EnableMixedLights(int n, bool spots = false) {
    const GLfloat specular[4] = {0.6f, 0.6f, 0.5f, 1}, material[4] = {0.9f, 0.85f, 0.8f, 1}, shininess = 12;
    for (int i = 0; i < n; ++i) {
        const GLenum e = GLenum(GL_LIGHT0 + i);
        const MixedLight l = MixedLightAt(spots ? 3 * i + 2 : i);
        G::glLightfv(e, GL_AMBIENT, l.ambient);
        G::glLightfv(e, GL_DIFFUSE, l.diffuse);
        G::glLightfv(e, GL_SPECULAR, l.specular);
        G::glLightfv(e, GL_POSITION, l.position);
        G::glLightfv(e, GL_SPOT_DIRECTION, l.aim);
        G::glLightfv(e, GL_SPOT_EXPONENT, &l.exponent);
        G::glLightfv(e, GL_SPOT_CUTOFF, &l.cutoff);
        G::glLightfv(e, GL_CONSTANT_ATTENUATION, &l.constant);
        G::glLightfv(e, GL_LINEAR_ATTENUATION, &l.linear);
        G::glLightfv(e, GL_QUADRATIC_ATTENUATION, &l.quadratic);
        G::glEnable(e);
    }
    G::glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, material);
    G::glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    G::glMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    G::glEnable(GL_LIGHTING);
}
template <class G>
void DefaultMixedLights() {
    for (GLenum e = GL_LIGHT3; e <= GL_LIGHT7; ++e) DefaultLight<G>(e);
    DefaultLights<G>();
}
// A grid of points with turning normals, at pixel centres.
template <class G>
void LitPoints() {
    G::glPointSize(3);
    G::glBegin(GL_POINTS);
    for (int j = 0; j < 12; ++j)
        for (int i = 0; i < 12; ++i) {
            const float x = -0.9f + (0.15f * i), y = -0.9f + (0.15f * j);
            G::glNormal3f(0.6f * x, 0.5f * y, 0.8f);
            G::glVertex2f(x, y);
        }
    G::glEnd();
    G::glPointSize(1);
}
template <class G, int N>
void LightingMixedLightsOnTriangles() {
    Black<G>();
    EnableMixedLights<G>(N);
    LitGrid<G>();
    DefaultMixedLights<G>();
}
template <class G, int N>
void LightingMixedLightsOnPoints() {
    Black<G>();
    EnableMixedLights<G>(N);
    LitPoints<G>();
    DefaultMixedLights<G>();
}
// A grid of lines of width 1 with turning normals, their ends at (0.9, 0.9)
// within a pixel, inside no pixel's diamond, so that no end is a matter of
// the rasteriser's choice.
template <class G>
void LitLines() {
    G::glBegin(GL_LINES);
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 4; ++i) {
            // Window (3.9 + 14 i, 3.9 + 6 j) to 9 columns right, 2 rows up.
            const float x = (3.9f + 14.0f * float(i)) / 32.0f - 1.0f, y = (3.9f + 6.0f * float(j)) / 32.0f - 1.0f;
            G::glNormal3f(0.6f * x, 0.5f * y, 0.8f);
            G::glVertex2f(x, y);
            G::glNormal3f(-0.4f * x, 0.3f, 0.85f);
            G::glVertex2f(x + 9.0f / 32.0f, y + 2.0f / 32.0f);
        }
    G::glEnd();
}
template <class G, int N>
void LightingMixedLightsOnLines() {
    Black<G>();
    EnableMixedLights<G>(N);
    LitLines<G>();
    DefaultMixedLights<G>();
}
template <class G, int N>
void LightingSpotLightsOnPoints() {
    Black<G>();
    EnableMixedLights<G>(N, true);
    LitPoints<G>();
    DefaultMixedLights<G>();
}
template <class G, int N>
void LightingSpotLightsOnLines() {
    Black<G>();
    EnableMixedLights<G>(N, true);
    LitLines<G>();
    DefaultMixedLights<G>();
}
// One directional light and one attenuated point light with a spot exponent
// and no cone, on points.
template <class G>
void LightingDirectionalAndPointOnPoints() {
    Black<G>();
    const GLfloat diffuse0[4] = {0.8f, 0.6f, 0.3f, 1}, position0[4] = {0.2f, 0.3f, 1, 0},
                  diffuse1[4] = {0.3f, 0.5f, 0.9f, 1}, position1[4] = {-0.3f, 0.4f, 1, 1},
                  material[4] = {0.9f, 0.9f, 0.9f, 1};
    const GLfloat linear = 0.1f, quadratic = 0.05f, exponent = 2;
    G::glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse0);
    G::glLightfv(GL_LIGHT0, GL_POSITION, position0);
    G::glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse1);
    G::glLightfv(GL_LIGHT1, GL_POSITION, position1);
    G::glLightfv(GL_LIGHT1, GL_LINEAR_ATTENUATION, &linear);
    G::glLightfv(GL_LIGHT1, GL_QUADRATIC_ATTENUATION, &quadratic);
    G::glLightfv(GL_LIGHT1, GL_SPOT_EXPONENT, &exponent);
    G::glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, material);
    G::glEnable(GL_LIGHT0);
    G::glEnable(GL_LIGHT1);
    G::glEnable(GL_LIGHTING);
    LitPoints<G>();
    DefaultLights<G>();
}

// ---- The pixel paths under pixel transfer, texture images copied from the
// window, textured draws after a submission, polygon mode back to fill, and
// every texture environment on every base format.
// The calls these scenes make beyond the list above, for either side.
template <class G>
struct Extra {
    static constexpr bool kMesa = std::is_base_of_v<Mesa, G>;
    static void PixelTransferf(GLenum e, GLfloat v) {
        if constexpr (kMesa)
            ::glPixelTransferf(e, v);
        else
            GLEntry::glPixelTransferf(e, v);
    }
    static void TexEnvfv(GLenum e, const GLfloat* v) {
        if constexpr (kMesa)
            ::glTexEnvfv(GL_TEXTURE_ENV, e, v);
        else
            GLEntry::glTexEnvfv(GL_TEXTURE_ENV, e, v);
    }
    static void CopyTexSubImage2D(GLint xo, GLint yo, GLint x, GLint y, GLsizei w, GLsizei h) {
        if constexpr (kMesa)
            ::glCopyTexSubImage2D(GL_TEXTURE_2D, 0, xo, yo, x, y, w, h);
        else
            GLEntry::glCopyTexSubImage2D(GL_TEXTURE_2D, 0, xo, yo, x, y, w, h);
    }
    static void Flush() {
        if constexpr (kMesa)
            ::glFlush();
        else
            GLEntry::glFlush();
    }
    static void PolygonMode(GLenum face, GLenum mode) {
        if constexpr (kMesa)
            ::glPolygonMode(face, mode);
        else
            GLEntry::glPolygonMode(face, mode);
    }
    static void Scalef(GLfloat x, GLfloat y, GLfloat z) {
        if constexpr (kMesa)
            ::glScalef(x, y, z);
        else
            GLEntry::glScalef(x, y, z);
    }
    static void LoadIdentity() {
        if constexpr (kMesa)
            ::glLoadIdentity();
        else
            GLEntry::glLoadIdentity();
    }
    static void Viewport(GLint x, GLint y, GLsizei w, GLsizei h) {
        if constexpr (kMesa)
            ::glViewport(x, y, w, h);
        else
            GLEntry::glViewport(x, y, w, h);
    }
    static void GetTexImage(GLenum format, GLenum type, void* pixels) {
        if constexpr (kMesa)
            ::glGetTexImage(GL_TEXTURE_2D, 0, format, type, pixels);
        else
            GLEntry::glGetTexImage(GL_TEXTURE_2D, 0, format, type, pixels);
    }
    // A framebuffer object whose colour image is level 0 of a 2D texture,
    // bound; 0 unbinds and deletes it.
    static GLuint BindTextureFramebuffer(GLuint texture) {
        GLuint name = 0;
        if constexpr (kMesa) {
            ::glGenFramebuffersEXT(1, &name);
            ::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, name);
            ::glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
        } else {
            GLEntry::glGenFramebuffersEXT(1, &name);
            GLEntry::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, name);
            GLEntry::glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
        }
        return name;
    }
    static void GenerateMipmap() {
        if constexpr (kMesa)
            ::glGenerateMipmapEXT(GL_TEXTURE_2D);
        else
            GLEntry::glGenerateMipmapEXT(GL_TEXTURE_2D);
    }
    static void DeleteFramebuffer(GLuint name) {
        if constexpr (kMesa) {
            ::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
            ::glDeleteFramebuffersEXT(1, &name);
        } else {
            GLEntry::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
            GLEntry::glDeleteFramebuffersEXT(1, &name);
        }
    }
};
// Normals under a model-view scale of one half: as given, twice their length
// after the transform; normalised; rescaled (GL 2.0 2.11.3).
template <class G>
void LightingNormalizedAndRescaledNormals() {
    Black<G>();
    const GLfloat diffuse[4] = {0.3f, 0.35f, 0.25f, 1}, slanted[4] = {0.3f, 0.2f, 1, 0}, material[4] = {1, 1, 1, 1};
    G::glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    G::glLightfv(GL_LIGHT0, GL_POSITION, slanted);
    G::glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, material);
    G::glEnable(GL_LIGHT0);
    G::glEnable(GL_LIGHTING);
    Extra<G>::Scalef(0.5f, 0.5f, 0.5f);
    const auto strip = [](float x0, float x1) {
        G::glBegin(GL_TRIANGLES);
        G::glNormal3f(-0.3f, -0.2f, 0.93f), G::glVertex2f(x0, -1.8f);
        G::glNormal3f(0.3f, -0.2f, 0.93f), G::glVertex2f(x1, -1.8f);
        G::glNormal3f(-0.3f, 0.1f, 0.95f), G::glVertex2f(x0, 1.8f);
        G::glNormal3f(0.3f, -0.2f, 0.93f), G::glVertex2f(x1, -1.8f);
        G::glNormal3f(0.3f, 0.1f, 0.95f), G::glVertex2f(x1, 1.8f);
        G::glNormal3f(-0.3f, 0.1f, 0.95f), G::glVertex2f(x0, 1.8f);
        G::glEnd();
    };
    strip(-1.8f, -0.65f);
    G::glEnable(GL_NORMALIZE);
    strip(-0.55f, 0.55f);
    G::glDisable(GL_NORMALIZE);
    G::glEnable(GL_RESCALE_NORMAL);
    strip(0.65f, 1.8f);
    G::glDisable(GL_RESCALE_NORMAL);
    Extra<G>::LoadIdentity();
    DefaultLights<G>();
}

// GL's pixel-transfer defaults again: scales 1, biases 0, no colour maps.
template <class G>
void PixelTransferDefaults() {
    for (GLenum e : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE}) Extra<G>::PixelTransferf(e, 1);
    for (GLenum e : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS}) Extra<G>::PixelTransferf(e, 0);
    Extra<G>::PixelTransferf(GL_MAP_COLOR, 0);
}
// Colour scales within [0, 1]: the image's texels times the scales.
template <class G>
void DrawPixelsScaled() {
    Black<G>();
    Extra<G>::PixelTransferf(GL_RED_SCALE, 0.5f);
    Extra<G>::PixelTransferf(GL_GREEN_SCALE, 0.75f);
    Extra<G>::PixelTransferf(GL_ALPHA_SCALE, 0.25f);
    G::glRasterPos2i(-1, 0);
    G::glPixelZoom(2, 1);
    G::glDrawPixels(16, 12, GL_RGBA, GL_UNSIGNED_BYTE, Pattern().data());
    G::glPixelZoom(1, 1);
    PixelTransferDefaults<G>();
}
// Scales past 1 and biases, some negative: the sums clamped to [0, 1].
template <class G>
void DrawPixelsScaledAndBiased() {
    Black<G>();
    Extra<G>::PixelTransferf(GL_RED_SCALE, 1.5f);
    Extra<G>::PixelTransferf(GL_RED_BIAS, -0.25f);
    Extra<G>::PixelTransferf(GL_GREEN_BIAS, 0.375f);
    Extra<G>::PixelTransferf(GL_BLUE_SCALE, 0.5f);
    Extra<G>::PixelTransferf(GL_ALPHA_BIAS, -0.5f);
    G::glRasterPos2i(0, -1);
    G::glDrawPixels(16, 12, GL_RGBA, GL_UNSIGNED_BYTE, Pattern().data());
    PixelTransferDefaults<G>();
}
// glCopyPixels under pixel transfer: a red scale, a green bias and a zoom
// of 1 x 2 apply to the copied pixels as to drawn ones.
template <class G>
void CopyPixelsTransferred() {
    DrawPixels<G>();
    Extra<G>::PixelTransferf(GL_RED_SCALE, 0.5f);
    Extra<G>::PixelTransferf(GL_GREEN_BIAS, 0.25f);
    G::glPixelZoom(1, 2);
    G::glRasterPos2i(-1, -1);
    G::glCopyPixels(32, 32, 16, 12, GL_COLOR);
    G::glPixelZoom(1, 1);
    PixelTransferDefaults<G>();
}
// Luminance-alpha and RGB images: luminance to red, green and blue.
template <class G>
void DrawPixelsFormats() {
    Black<G>();
    G::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    G::glRasterPos2i(-1, -1);
    G::glDrawPixels(16, 12, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, Pattern().data());
    G::glRasterPos2i(0, 0);
    G::glDrawPixels(16, 12, GL_RGB, GL_UNSIGNED_BYTE, Pattern().data());
    G::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}
// A luminance-alpha texture, whose texels the window's pixels reach
// through the client copy, copied from the window right after the draws
// that made them; its texels are read back.
template <class G>
void CopyTexSubImageLuminanceAlpha(GLubyte texels[32]) {
    SmoothTriangle<G>();
    static const GLubyte bytes[32] = {0,   40,  80,  120, 160, 200, 240, 255, 30,  60,  90,  120, 150, 180, 210, 250,
                                      255, 200, 150, 100, 50,  0,   25,  75,  125, 175, 225, 5,   15,  35,  55,  95};
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    G::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    G::glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, 4, 4, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, bytes);
    G::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    G::glEnable(GL_TEXTURE_2D);
    Extra<G>::CopyTexSubImage2D(1, 1, 30, 28, 2, 3);
    G::glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if constexpr (Extra<G>::kMesa)
        ::glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, texels);
    else
        GLEntry::glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, texels);
    G::glPixelStorei(GL_PACK_ALIGNMENT, 4);
    EndTexture<G>(name);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}
// An RGBA8 texture defined without texels is cleared through a framebuffer
// object and, with kDraw, a flat quad is drawn over part of it; its image is
// then what was rendered (EXT_framebuffer_object): glGetTexImage returns it
// and a nearest-filtered quad in the window samples it.
constexpr int kRenderedSide = 16;
template <class G, bool kDraw>
void TextureRenderedThroughAFramebuffer(GLubyte texels[kRenderedSide * kRenderedSide * 4]) {
    Black<G>();
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kRenderedSide, kRenderedSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const GLuint framebuffer = Extra<G>::BindTextureFramebuffer(name);
    Extra<G>::Viewport(0, 0, kRenderedSide, kRenderedSide);
    G::glClearColor(0.2f, 0.4f, 0.6f, 0.8f);
    G::glClear(GL_COLOR_BUFFER_BIT);
    if (kDraw) {
        G::glColor4f(1, 0.5f, 0.25f, 1);
        G::glBegin(GL_QUADS);
        G::glVertex2f(-1, -1), G::glVertex2f(0, -1), G::glVertex2f(0, 0.5f), G::glVertex2f(-1, 0.5f);
        G::glEnd();
        G::glColor4f(1, 1, 1, 1);
    }
    Extra<G>::DeleteFramebuffer(framebuffer);
    Extra<G>::Viewport(0, 0, kSide, kSide);
    G::glClearColor(0, 0, 0, 1);
    Extra<G>::GetTexImage(GL_RGBA, GL_UNSIGNED_BYTE, texels);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    G::glEnable(GL_TEXTURE_2D);
    TexturedRect<G>(-0.75f, -0.75f, 0.75f, 0.75f, 0, 0, 1, 1);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    EndTexture<G>(name);
}
// glGenerateMipmapEXT on the bound texture, whose levels quads of 8 and 4
// pixels of the 64-pixel window then sample with GL_REPLACE; the texture
// is deleted after.
template <class G>
void DrawGeneratedLevels(GLuint name) {
    Extra<G>::GenerateMipmap();
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    G::glEnable(GL_TEXTURE_2D);
    // 8 and 4 pixels of the 64-pixel window.
    TexturedRect<G>(-0.75f, -0.75f, -0.5f, -0.5f, 0, 0, 1, 1);
    TexturedRect<G>(0.25f, 0.25f, 0.375f, 0.375f, 0, 0, 1, 1);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    EndTexture<G>(name);
}
// The levels glGenerateMipmapEXT builds from a base level cleared through a
// framebuffer object (blue, its lower half red on the left and green on the
// right) hold the cleared colours: quads of a half and a quarter of the
// texture's size in the window sample levels 1 and 2.
template <class G>
void MipmapsGeneratedFromARenderedLevel() {
    Black<G>();
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    for (int l = 0, d = kRenderedSide; d > 0; ++l, d /= 2)
        G::glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA8, d, d, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const GLuint framebuffer = Extra<G>::BindTextureFramebuffer(name);
    G::glClearColor(0, 0, 1, 1);
    G::glClear(GL_COLOR_BUFFER_BIT);
    G::glEnable(GL_SCISSOR_TEST);
    G::glScissor(0, 0, kRenderedSide / 2, kRenderedSide / 2);
    G::glClearColor(1, 0, 0, 1);
    G::glClear(GL_COLOR_BUFFER_BIT);
    G::glScissor(kRenderedSide / 2, 0, kRenderedSide / 2, kRenderedSide / 2);
    G::glClearColor(0, 1, 0, 1);
    G::glClear(GL_COLOR_BUFFER_BIT);
    G::glDisable(GL_SCISSOR_TEST);
    Extra<G>::DeleteFramebuffer(framebuffer);
    G::glClearColor(0, 0, 0, 1);
    DrawGeneratedLevels<G>(name);
}
// glGenerateMipmapEXT on a texture of a one- or two-channel base format or
// of a low-precision one, its base level given by glTexImage2D: red, green,
// blue and white quadrants, alpha full in the first and third and zero in
// the others (values every format holds exactly). The board builds the
// levels in the texture's own format; quads of the window sample levels 1
// and 2 with GL_REPLACE, which gives the base format's channels (GL 2.0
// 3.8.13: alpha (0, 0, 0, A) as (Cf, A), luminance (L, L, L, 1), intensity
// (I, I, I, I)).
template <class G>
void MipmapsGeneratedInAFormat(GLenum eFormat) {
    static constexpr GLubyte kQuadrants[4][4] = {
        {255, 0, 0, 255}, {0, 255, 0, 0}, {0, 0, 255, 255}, {255, 255, 255, 0}};
    Black<G>();
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    std::vector<GLubyte> texels(size_t(kRenderedSide) * kRenderedSide * 4);
    for (int y = 0; y < kRenderedSide; ++y)
        for (int x = 0; x < kRenderedSide; ++x)
            std::memcpy(&texels[(size_t(y) * kRenderedSide + x) * 4],
                        kQuadrants[(x >= kRenderedSide / 2 ? 1 : 0) + (y >= kRenderedSide / 2 ? 2 : 0)], 4);
    G::glTexImage2D(GL_TEXTURE_2D, 0, GLint(eFormat), kRenderedSide, kRenderedSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                    texels.data());
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    DrawGeneratedLevels<G>(name);
}
// ---- One image of a texture rendered through a framebuffer object: a
// level of a mipmapped 2D texture or a level of a cube-map face is the
// colour image (with a depth texture's level of the same size as the depth
// image for the depth cases), cleared and drawn over, then read back with
// glReadPixels while bound and with glGetTexImage for every level and face
// of the textures afterwards, and sampled in the window level by level
// (EXT_framebuffer_object 4.4.2: only the attached image changes).
#define R7V_IMAGE_CALLS(X) X(glGetTexImage) X(glTexCoord3f) X(glCheckFramebufferStatusEXT) X(glCopyTexImage2D)
R7V_CALL_SET(Images, Mesa, Board, R7V_IMAGE_CALLS)
#undef R7V_IMAGE_CALLS
struct AttachedImageCase {
    const char* name;
    GLenum target;  // GL_TEXTURE_2D or a cube face
    GLint level;
    bool depth;  // a depth texture's level beside it
    // The base and maximum level held at the attached level while it is
    // rendered, put back afterwards (the storage is rebuilt twice).
    bool baseAtLevel = false;
};
constexpr int kImageSide = 64;
// Level l's flat colour before the rendering; a cube face's levels add the face.
void ImageLevelColour(int level, int face, GLubyte* rgba) {
    static constexpr GLubyte kLevels[7][3] = {{200, 40, 40},  {40, 200, 40},  {40, 40, 200},  {200, 200, 40},
                                              {40, 200, 200}, {200, 40, 200}, {120, 120, 120}};
    for (int c = 0; c < 3; ++c) rgba[c] = GLubyte(kLevels[level][c] + 8 * face);
    rgba[3] = 255;
}
template <class G>
void TextureImageRenderedThroughAFramebuffer(const AttachedImageCase& c, std::vector<GLubyte>* out) {
    const bool bCube = c.target != GL_TEXTURE_2D;
    const GLenum eBind = bCube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    const int iFaces = bCube ? 6 : 1, iSide = bCube ? kImageSide / 2 : kImageSide;
    const int iLevels = bCube ? 6 : 7;
    Black<G>();
    GLuint names[2] = {0, 0};
    G::glGenTextures(2, names);
    G::glBindTexture(eBind, names[0]);
    std::vector<GLubyte> texels(size_t(iSide) * iSide * 4);
    for (int f = 0; f < iFaces; ++f)
        for (int l = 0, d = iSide; l < iLevels; ++l, d /= 2) {
            for (int i = 0; i < d * d; ++i) ImageLevelColour(l, f, &texels[size_t(i) * 4]);
            G::glTexImage2D(bCube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + f : GL_TEXTURE_2D, l, GL_RGBA8, d, d, 0, GL_RGBA,
                            GL_UNSIGNED_BYTE, texels.data());
        }
    G::glTexParameteri(eBind, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    G::glTexParameteri(eBind, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The depth texture's levels: 1.0, the attached one 0.25, so that a draw
    // that met another level's depth would pass where it must fail.
    if (c.depth) {
        G::glBindTexture(GL_TEXTURE_2D, names[1]);
        std::vector<GLfloat> depths(size_t(iSide) * iSide);
        for (int l = 0, d = iSide; l < iLevels; ++l, d /= 2) {
            std::fill(depths.begin(), depths.end(), l == c.level ? 0.25f : 1.0f);
            G::glTexImage2D(GL_TEXTURE_2D, l, GL_DEPTH_COMPONENT24, d, d, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                            depths.data());
        }
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        G::glBindTexture(eBind, names[0]);
    }
    if (c.baseAtLevel) {
        G::glTexParameteri(eBind, GL_TEXTURE_BASE_LEVEL, c.level);
        G::glTexParameteri(eBind, GL_TEXTURE_MAX_LEVEL, c.level);
    }
    GLuint framebuffer = 0;
    G::glGenFramebuffersEXT(1, &framebuffer);
    G::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    G::glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, c.target, names[0], c.level);
    if (c.depth)
        G::glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, names[1], c.level);
    const GLenum eStatus = G::glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    // 1 complete, 2 unsupported, 0 anything else.
    out->push_back(GLubyte(eStatus == GL_FRAMEBUFFER_COMPLETE_EXT      ? 1
                           : eStatus == GL_FRAMEBUFFER_UNSUPPORTED_EXT ? 2
                                                                       : 0));
    const int w = iSide >> c.level;
    Extra<G>::Viewport(0, 0, w, w);
    G::glClearColor(0.2f, 0.4f, 0.6f, 0.8f);
    G::glClear(GL_COLOR_BUFFER_BIT);
    if (c.depth) {
        // Depth 0.5 fails against the level's 0.25 but passes on the right
        // half, cleared to 1.0.
        G::glEnable(GL_DEPTH_TEST);
        G::glDepthFunc(GL_LESS);
        G::glEnable(GL_SCISSOR_TEST);
        G::glScissor(w / 2, 0, w - w / 2, w);
        G::glClear(GL_DEPTH_BUFFER_BIT);
        G::glDisable(GL_SCISSOR_TEST);
    }
    // The top edge at 0.8 of the height meets no pixel's centre at any level
    // (a 2 x 2 level's 0.75 would, where the two rasterizers' tie rules differ).
    G::glColor4f(1, 0.5f, 0.25f, 1);
    G::glBegin(GL_QUADS);
    G::glVertex2f(-1, -1), G::glVertex2f(c.depth ? 1.0f : 0.0f, -1), G::glVertex2f(c.depth ? 1.0f : 0.0f, 0.6f),
        G::glVertex2f(-1, 0.6f);
    G::glEnd();
    G::glColor4f(1, 1, 1, 1);
    G::glDisable(GL_DEPTH_TEST);
    const size_t uiImageBytes = size_t(w) * w * 4;
    out->resize(out->size() + uiImageBytes);
    G::glReadPixels(0, 0, w, w, GL_RGBA, GL_UNSIGNED_BYTE, out->data() + out->size() - uiImageBytes);
    // The same image copied into a texture of its own (GL 2.0 3.8.2).
    GLuint copy = 0;
    G::glGenTextures(1, &copy);
    G::glBindTexture(GL_TEXTURE_2D, copy);
    G::glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, w, w, 0);
    out->resize(out->size() + uiImageBytes);
    G::glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out->data() + out->size() - uiImageBytes);
    G::glDeleteTextures(1, &copy);
    G::glBindTexture(eBind, names[0]);
    Extra<G>::DeleteFramebuffer(framebuffer);
    if (c.baseAtLevel) {
        G::glTexParameteri(eBind, GL_TEXTURE_BASE_LEVEL, 0);
        G::glTexParameteri(eBind, GL_TEXTURE_MAX_LEVEL, 1000);
    }
    Extra<G>::Viewport(0, 0, kSide, kSide);
    // Every level of every face as glGetTexImage returns it.
    for (int f = 0; f < iFaces; ++f)
        for (int l = 0, d = iSide; l < iLevels; ++l, d /= 2) {
            const size_t uiBytes = size_t(d) * d * 4;
            out->resize(out->size() + uiBytes);
            G::glGetTexImage(bCube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + f : GL_TEXTURE_2D, l, GL_RGBA, GL_UNSIGNED_BYTE,
                             out->data() + out->size() - uiBytes);
        }
    if (c.depth) {
        G::glBindTexture(GL_TEXTURE_2D, names[1]);
        for (int l = 0, d = iSide; l < iLevels; ++l, d /= 2) {
            const size_t uiBytes = size_t(d) * d;
            out->resize(out->size() + uiBytes);
            G::glGetTexImage(GL_TEXTURE_2D, l, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE,
                             out->data() + out->size() - uiBytes);
        }
        G::glBindTexture(eBind, names[0]);
    }
    // The window samples each level of each face: an 8 x 8 quad over the
    // whole image with the level of detail held at the level (GL 2.0
    // 3.8.8); a cube map's quads look at every texel of their face.
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    G::glEnable(eBind);
    const float fPixel = 2.0f / kSide;
    for (int l = 0; l < iLevels; ++l) {
        G::glTexParameteri(eBind, GL_TEXTURE_MIN_LOD, l);
        G::glTexParameteri(eBind, GL_TEXTURE_MAX_LOD, l);
        for (int f = 0; f < iFaces; ++f) {
            const float x0 = -1 + fPixel * float(9 * l), y0 = -1 + fPixel * float(9 * f);
            const float x1 = x0 + 8 * fPixel, y1 = y0 + 8 * fPixel;
            if (!bCube) {
                TexturedRect<G>(x0, y0, x1, y1, 0, 0, 1, 1);
                continue;
            }
            // The face's major axis and the two axes across it, the corners
            // just inside the face's edges.
            static constexpr float kAxes[6][3][3] = {
                {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
                {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},   {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
                {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}}};
            const auto corner = [&](float u, float v, float x, float y) {
                const float(*a)[3] = kAxes[f];
                G::glTexCoord3f(a[0][0] + u * a[1][0] + v * a[2][0], a[0][1] + u * a[1][1] + v * a[2][1],
                                a[0][2] + u * a[1][2] + v * a[2][2]);
                G::glVertex2f(x, y);
            };
            const float e = 0.99f;
            G::glBegin(GL_QUADS);
            corner(-e, e, x0, y0), corner(e, e, x1, y0), corner(e, -e, x1, y1), corner(-e, -e, x0, y1);
            G::glEnd();
        }
    }
    G::glDisable(eBind);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    G::glDeleteTextures(2, names);
}
// ---- Slices of a 3D texture rendered through a framebuffer object
// (glFramebufferTexture3DEXT, EXT_framebuffer_object 4.4.2.3): each slice
// named is attached in its turn, cleared to a colour of its own and drawn
// over on its lower left, and read back with glReadPixels while bound; then
// glGetTexImage returns every slice of every level, and the window samples
// each slice of level 0 on a quad of its own. Only the attached slices
// change.
#define R7V_SLICE_CALLS(X) \
    X(glGetTexImage) X(glTexCoord3f) X(glCheckFramebufferStatusEXT) X(glTexImage3D) X(glFramebufferTexture3DEXT)
R7V_CALL_SET(Slices, Mesa, Board, R7V_SLICE_CALLS)
#undef R7V_SLICE_CALLS
struct AttachedSliceCase {
    const char* name;
    int side, depth;  // level 0's size
    bool mipmapped;   // every level down to 1 x 1 x 1, else level 0 alone
    std::vector<int> slices;
    bool noTexels = false;       // glTexImage3D without texels (every slice is then cleared)
    bool readWhileBound = true;  // glReadPixels after each slice's draw
    // The filters set only after the drawing: the texture is drawn into while
    // incomplete (a mipmap filter over one level).
    bool filtersAfter = false;
};
template <class G>
void VolumeSlicesRenderedThroughAFramebuffer(const AttachedSliceCase& c, std::vector<GLubyte>* out) {
    Black<G>();
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_3D, name);
    int levels = 1;
    for (int w = c.side, d = c.depth; c.mipmapped && (w > 1 || d > 1); w = std::max(w / 2, 1), d = std::max(d / 2, 1))
        ++levels;
    // Slice z of level l: a flat colour of its own.
    const auto colour = [](int l, int z, GLubyte* rgba) {
        rgba[0] = GLubyte(40 + 20 * z), rgba[1] = GLubyte(200 - 30 * l), rgba[2] = GLubyte(60 + 10 * (z + l));
        rgba[3] = 255;
    };
    for (int l = 0, w = c.side, d = c.depth; l < levels; ++l, w = std::max(w / 2, 1), d = std::max(d / 2, 1)) {
        std::vector<GLubyte> texels(size_t(w) * w * d * 4);
        for (int z = 0; z < d; ++z)
            for (int i = 0; i < w * w; ++i) colour(l, z, &texels[(size_t(z) * w * w + i) * 4]);
        G::glTexImage3D(GL_TEXTURE_3D, l, GL_RGBA8, w, w, d, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                        c.noTexels ? nullptr : texels.data());
    }
    const auto filters = [&] {
        G::glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, c.mipmapped ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
        G::glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    };
    if (!c.filtersAfter) filters();
    GLuint framebuffer = 0;
    G::glGenFramebuffersEXT(1, &framebuffer);
    G::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    const int w = c.side;
    Extra<G>::Viewport(0, 0, w, w);
    for (const int z : c.slices) {
        G::glFramebufferTexture3DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_3D, name, 0, z);
        out->push_back(G::glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT ? 1 : 0);
        G::glClearColor(0.1f * float(z), 0.4f, 0.6f, 0.8f);
        G::glClear(GL_COLOR_BUFFER_BIT);
        G::glColor4f(1, 0.5f, 0.05f * float(z), 1);
        G::glBegin(GL_QUADS);
        G::glVertex2f(-1, -1), G::glVertex2f(0, -1), G::glVertex2f(0, 0.5f), G::glVertex2f(-1, 0.5f);
        G::glEnd();
        if (!c.readWhileBound) continue;
        const size_t bytes = size_t(w) * w * 4;
        out->resize(out->size() + bytes);
        G::glReadPixels(0, 0, w, w, GL_RGBA, GL_UNSIGNED_BYTE, out->data() + out->size() - bytes);
    }
    G::glColor4f(1, 1, 1, 1);
    Extra<G>::DeleteFramebuffer(framebuffer);
    if (c.filtersAfter) filters();
    Extra<G>::Viewport(0, 0, kSide, kSide);
    for (int l = 0, lw = c.side, d = c.depth; l < levels; ++l, lw = std::max(lw / 2, 1), d = std::max(d / 2, 1)) {
        const size_t bytes = size_t(lw) * lw * d * 4;
        out->resize(out->size() + bytes);
        G::glGetTexImage(GL_TEXTURE_3D, l, GL_RGBA, GL_UNSIGNED_BYTE, out->data() + out->size() - bytes);
    }
    // An 8 x 8 quad a slice, r at the slice's middle.
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    G::glEnable(GL_TEXTURE_3D);
    const float fPixel = 2.0f / kSide;
    for (int z = 0; z < c.depth; ++z) {
        const float x0 = -1 + fPixel * float(9 * (z % 7)), y0 = -1 + fPixel * float(9 * (z / 7));
        const float x1 = x0 + 8 * fPixel, y1 = y0 + 8 * fPixel, r = (float(z) + 0.5f) / float(c.depth);
        G::glBegin(GL_QUADS);
        G::glTexCoord3f(0, 0, r), G::glVertex2f(x0, y0);
        G::glTexCoord3f(1, 0, r), G::glVertex2f(x1, y0);
        G::glTexCoord3f(1, 1, r), G::glVertex2f(x1, y1);
        G::glTexCoord3f(0, 1, r), G::glVertex2f(x0, y1);
        G::glEnd();
    }
    G::glDisable(GL_TEXTURE_3D);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    G::glDeleteTextures(1, &name);
}
// ---- GL_GENERATE_MIPMAP: the levels below the base are built from it
// when glTexImage2D, glTexSubImage2D or glCopyTexImage2D gives the base
// level. The 8 x 8 base holds four quadrants, each a checker of its colour
// 40 above and below in every channel, so that its 2 x 2 averages are the
// quadrant's colour exactly: level 1, drawn as the base (base level 1,
// nearest filter), shows the four flat quadrants where level 0 shows the
// checker and a level the generation missed shows black.
#define R7V_GENERATE_CALLS(X) X(glCopyTexImage2D) X(glTexSubImage2D)
R7V_CALL_SET(Generate, Mesa, Board, R7V_GENERATE_CALLS)
#undef R7V_GENERATE_CALLS
enum class GenerateBy { Image, SubImage, Copy };
template <class G, GenerateBy kBy>
void GeneratedMipmapLevel1() {
    static constexpr GLubyte kQuadrants[4][3] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {200, 200, 40}};
    GLubyte texels[8 * 8 * 4];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const GLubyte* q = kQuadrants[(y / 4) * 2 + x / 4];
            const int d = (x + y) % 2 != 0 ? 40 : -40;
            for (int c = 0; c < 3; ++c) texels[(y * 8 + x) * 4 + c] = GLubyte(q[c] + d);
            texels[(y * 8 + x) * 4 + 3] = 255;
        }
    Black<G>();
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    G::glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    if (kBy == GenerateBy::Image) {
        G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    } else if (kBy == GenerateBy::SubImage) {
        // A grey base first (its levels generated too), then the texels
        // over all of it: the levels follow the second image.
        GLubyte grey[8 * 8 * 4];
        std::memset(grey, 128, sizeof grey);
        G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, grey);
        G::glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    } else {
        // The texels drawn into the window's corner, copied from there.
        G::glRasterPos2i(-1, -1);
        G::glDrawPixels(8, 8, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        G::glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, 8, 8, 0);
        Black<G>();
    }
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 1);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    G::glEnable(GL_TEXTURE_2D);
    // 32 x 32 pixels: 8 for each texel of the 4 x 4 level.
    TexturedRect<G>(-0.5f, -0.5f, 0.5f, 0.5f, 0, 0, 1, 1);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    EndTexture<G>(name);
}
template <class G, bool kDraw>
void WindowSamplingARenderedTexture() {
    GLubyte texels[kRenderedSide * kRenderedSide * 4];
    TextureRenderedThroughAFramebuffer<G, kDraw>(texels);
}
// Textured draws on each side of a submission of the command buffer.
template <class G>
void TexturedDrawsAroundAFlush() {
    Black<G>();
    const GLuint name = Texture4x4<G>(GL_NEAREST, GL_REPEAT, GL_REPEAT, GL_MODULATE);
    G::glColor4f(1, 0.5f, 1, 1);
    TexturedRect<G>(-0.9f, -0.9f, -0.1f, -0.1f, 0, 0, 1, 1);
    Extra<G>::Flush();
    TexturedRect<G>(0.1f, 0.1f, 0.9f, 0.9f, 0, 0, 2, 2);
    Extra<G>::Flush();
    G::glColor4f(1, 1, 1, 1);
    TexturedRect<G>(-0.9f, 0.1f, -0.1f, 0.9f, 1, 1, 0, 0);
    EndTexture<G>(name);
}
// The same quad drawn as lines, then filled: fill must cover its inside.
template <class G>
void PolygonModeBackToFill() {
    Black<G>();
    Extra<G>::PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    G::glColor3f(1, 0, 0);
    G::glBegin(GL_TRIANGLES);
    G::glVertex2f(-0.9f, -0.9f), G::glVertex2f(0.8f, -0.7f), G::glVertex2f(-0.2f, 0.9f);
    G::glEnd();
    Extra<G>::PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    G::glColor3f(0, 1, 0);
    G::glBegin(GL_TRIANGLES);
    G::glVertex2f(-0.5f, -0.5f), G::glVertex2f(0.9f, -0.2f), G::glVertex2f(0.3f, 0.8f);
    G::glEnd();
}
// Draws after glCopyTexSubImage2D into an RGBA texture (a copy on the
// board) or a luminance-alpha one (the client copy): an untextured
// triangle, then quads sampling the copied texture and, after a flush,
// another texture.
template <class G, GLenum kFormat>
void DrawsAfterATextureCopy() {
    SmoothTriangle<G>();
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    G::glTexImage2D(GL_TEXTURE_2D, 0, kFormat, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, Texels4x4());
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    Extra<G>::CopyTexSubImage2D(1, 1, 30, 28, 2, 3);
    G::glColor3f(1, 1, 0);
    G::glBegin(GL_TRIANGLES);
    G::glVertex2f(0.2f, 0.3f), G::glVertex2f(0.9f, 0.4f), G::glVertex2f(0.5f, 0.9f);
    G::glEnd();
    G::glEnable(GL_TEXTURE_2D);
    TexturedRect<G>(-0.9f, -0.9f, -0.1f, -0.1f, 0, 0, 1, 1);
    Extra<G>::Flush();
    EndTexture<G>(name);
    G::glColor4f(1, 0.5f, 1, 1);
    name = Texture4x4<G>(GL_NEAREST, GL_REPEAT, GL_REPEAT, GL_MODULATE);
    TexturedRect<G>(-0.9f, 0.1f, -0.1f, 0.9f, 0, 0, 2, 2);
    EndTexture<G>(name);
    G::glColor4f(1, 1, 1, 1);
}
// A texture environment on a 4 x 4 texture of one base format, over a
// translucent colour, with an environment colour whose channels differ.
// The image's bytes come from Texels4x4: red for luminance and intensity,
// alpha for alpha.
template <class G, GLint kMode, GLenum kFormat>
void TextureEnvFormat() {
    Black<G>();
    const GLubyte* rgba = Texels4x4();
    std::vector<GLubyte> image;
    for (int i = 0; i < 16; ++i) {
        const GLubyte* e = rgba + 4 * i;
        switch (kFormat) {
        case GL_RGB: image.insert(image.end(), {e[0], e[1], e[2]}); break;
        case GL_RGBA: image.insert(image.end(), {e[0], e[1], e[2], e[3]}); break;
        case GL_LUMINANCE_ALPHA: image.insert(image.end(), {e[0], e[3]}); break;
        case GL_ALPHA: image.push_back(e[3]); break;
        default: image.push_back(e[0]); break;  // luminance, intensity
        }
    }
    const GLenum client = kFormat == GL_INTENSITY ? GL_LUMINANCE : kFormat;
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    G::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    G::glTexImage2D(GL_TEXTURE_2D, 0, GLint(kFormat), 4, 4, 0, client, GL_UNSIGNED_BYTE, image.data());
    G::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, kMode);
    const GLfloat envColour[4] = {0.3f, 0.9f, 0.5f, 0.6f}, black[4] = {0, 0, 0, 0};
    Extra<G>::TexEnvfv(GL_TEXTURE_ENV_COLOR, envColour);
    G::glEnable(GL_TEXTURE_2D);
    G::glColor4f(0.8f, 0.6f, 0.4f, 0.7f);
    TexturedRect<G>(-0.9f, -0.9f, 0.9f, 0.9f, 0, 0, 1, 1);
    EndTexture<G>(name);
    Extra<G>::TexEnvfv(GL_TEXTURE_ENV_COLOR, black);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    G::glColor4f(1, 1, 1, 1);
}

// A texture environment over a grey window, blended by the fragment's
// alpha: a 64 x 4 texture given as float RGBA into one base format, under
// four flat-shaded quad strips of eight quads, one strip a texel row. Each
// quad takes its last vertex's colour, and its texture coordinates are
// interpolated: each pixel column samples a texel column of its own. The
// texture object was drawn once as GL_ALPHA before its image is given anew,
// as a program reusing one texture for every format does. Texel, vertex
// and environment colours come from a generator seeded by the pair; the
// channels lie on the 1/255 grid, so each side starts from the same bytes.
template <class G, GLint kMode, GLenum kFormat>
void TextureEnvBlendedOverGrey() {
    std::mt19937 gen(static_cast<unsigned>(kMode) * 31u + static_cast<unsigned>(kFormat));
    std::uniform_int_distribution<int> byte(0, 255);
    const auto channel = [&] { return float(byte(gen)) / 255.0f; };
    G::glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
    G::glClear(GL_COLOR_BUFFER_BIT);
    std::vector<GLfloat> texels(64 * 4 * 4);
    for (GLfloat& c : texels) c = channel();
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, kMode);
    G::glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, 64, 4, 0, GL_RGBA, GL_FLOAT, texels.data());
    G::glEnable(GL_TEXTURE_2D);
    TexturedRect<G>(-1, -1, 1, 1, 0, 0, 1, 1);
    G::glClear(GL_COLOR_BUFFER_BIT);
    G::glTexImage2D(GL_TEXTURE_2D, 0, GLint(kFormat), 64, 4, 0, GL_RGBA, GL_FLOAT, texels.data());
    const GLfloat envColour[4] = {channel(), channel(), channel(), channel()}, black[4] = {0, 0, 0, 0};
    Extra<G>::TexEnvfv(GL_TEXTURE_ENV_COLOR, envColour);
    G::glEnable(GL_TEXTURE_2D);
    G::glEnable(GL_BLEND);
    G::glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    G::glShadeModel(GL_FLAT);
    for (int y = 0; y < 4; ++y) {
        const float y0 = -1 + y * 0.5f, t = (y + 0.5f) / 4;
        G::glBegin(GL_QUAD_STRIP);
        for (int x = 0; x <= 8; ++x) {
            const float x0 = -1 + x * 0.25f, s = x / 8.0f;
            G::glTexCoord2f(s, t);
            for (const float y1 : {y0, y0 + 0.5f}) {
                G::glColor4f(channel(), channel(), channel(), channel());
                G::glVertex2f(x0, y1);
            }
        }
        G::glEnd();
    }
    G::glShadeModel(GL_SMOOTH);
    G::glDisable(GL_BLEND);
    EndTexture<G>(name);
    Extra<G>::TexEnvfv(GL_TEXTURE_ENV_COLOR, black);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    G::glColor4f(1, 1, 1, 1);
}

// Two strips, each its own glBegin/glEnd, one after the other: the
// vertex buffer sends both ranges in one list entry.
template <class G>
void TwoStripsInARow() {
    Black<G>();
    G::glBegin(GL_TRIANGLE_STRIP);
    G::glColor3f(1, 0, 0), G::glVertex2f(-0.9f, -0.9f), G::glVertex2f(-0.9f, -0.05f), G::glVertex2f(0.9f, -0.9f);
    G::glColor3f(1, 0.5f, 0), G::glVertex2f(0.9f, -0.05f);
    G::glEnd();
    G::glBegin(GL_TRIANGLE_STRIP);
    G::glColor3f(0, 1, 0), G::glVertex2f(-0.9f, 0.05f), G::glVertex2f(-0.9f, 0.9f), G::glVertex2f(0.9f, 0.05f);
    G::glEnd();
}

// ---- GLSL programs beyond uniforms and varyings: functions, loops, a
// sampler, built-in uniforms of the transform and of the lights.
// clang-format off
#define R7V_GLSL_CALLS(X) X(glUniform1i) X(glUniform1f) X(glMatrixMode) X(glLoadIdentity) X(glRotatef) X(glScalef)
// clang-format on
R7V_CALL_SET(Glsl, Mesa, Board, R7V_GLSL_CALLS)
#undef R7V_GLSL_CALLS

// A function called from a counted loop in the pixel program; the vertex
// program calls a function with an out parameter and runs a loop bounded
// by a uniform. The weight keeps every pixel centre clear of the ramps'
// steps (where place.x + place.y times 1, 2 or 3 is a whole number), so
// that no last-bit difference of the interpolated place decides a step.
template <class G>
void GlslLoopsAndFunctions() {
    Black<G>();
    const GLuint p = GlslUse<G>(
        "uniform int steps;\n"
        "uniform float weight;\n"
        "varying vec2 place;\n"
        "void split(in vec4 v, out vec2 xy) { xy = v.xy * 0.5 + 0.5; }\n"
        "void main() {\n"
        "  split(gl_Vertex, place);\n"
        "  float a = 0.0;\n"
        "  for (int j = 0; j < steps; j++) a += weight;\n"
        "  place += a;\n"
        "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
        "}\n",
        "varying vec2 place;\n"
        "float ramp(float x, float k) { return fract(x * k) * 0.25; }\n"
        "void main() {\n"
        "  vec3 c = vec3(0.0);\n"
        "  for (int i = 0; i < 3; i++) c[i] = ramp(place.x + place.y, float(i + 1));\n"
        "  gl_FragColor = vec4(c, 1.0);\n"
        "}\n");
    G::glUniform1i(G::glGetUniformLocation(p, "steps"), 5);
    G::glUniform1f(G::glGetUniformLocation(p, "weight"), 0.06f);
    G::glBegin(GL_TRIANGLES);
    G::glVertex2f(-0.9f, -0.85f), G::glVertex2f(0.85f, -0.6f), G::glVertex2f(-0.1f, 0.9f);
    G::glEnd();
    GlslEnd<G>(p);
}
// A sampler: the 4 x 4 image sampled nearest and repeated through texture
// coordinates the vertex program scales, modulated by a varying colour.
template <class G>
void GlslSampler() {
    Black<G>();
    const GLuint name = Texture4x4<G>(GL_NEAREST, GL_REPEAT, GL_REPEAT, GL_REPLACE);
    G::glDisable(GL_TEXTURE_2D);
    const GLuint p = GlslUse<G>(
        "varying vec2 st;\n"
        "void main() { st = gl_MultiTexCoord0.st * 2.0; gl_FrontColor = gl_Color;\n"
        "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
        "uniform sampler2D image;\n"
        "varying vec2 st;\n"
        "void main() { gl_FragColor = texture2D(image, st) * gl_Color; }\n");
    G::glUniform1i(G::glGetUniformLocation(p, "image"), 0);
    G::glColor4f(1.0f, 0.5f, 1.0f, 1.0f);
    TexturedRect<G>(-0.8f, -0.8f, 0.8f, 0.8f, 0.0f, 0.0f, 1.0f, 1.0f);
    GlslEnd<G>(p);
    G::glColor4f(1, 1, 1, 1);
    G::glDeleteTextures(1, &name);
}
// The trilinear chain under a GLSL sampler (of unit 0, its default), from
// level 0 or from base level 1.
template <class G, int kBaseLevel>
void GlslMipmaps() {
    Black<G>();
    const GLuint name = TrilinearChain<G>();
    if (kBaseLevel != 0) G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, kBaseLevel);
    G::glDisable(GL_TEXTURE_2D);
    const GLuint p = GlslUse<G>(
        "varying vec2 st;\n"
        "void main() { st = gl_MultiTexCoord0.st; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
        "uniform sampler2D image;\n"
        "varying vec2 st;\n"
        "void main() { gl_FragColor = texture2D(image, st); }\n");
    TrilinearRects<G>(2.1f);
    GlslEnd<G>(p);
    G::glDeleteTextures(1, &name);
}
template <class G>
void GlslMipmapsFromLevel0() {
    GlslMipmaps<G, 0>();
}
template <class G>
void GlslMipmapsFromBaseLevel1() {
    GlslMipmaps<G, 1>();
}
// The built-in uniforms: the model-view-projection matrix of a rotated and
// scaled model view, the normal matrix, and a light's and the front
// material's colours with a diffuse term in the vertex program.
template <class G>
void GlslBuiltInUniforms() {
    Black<G>();
    G::glMatrixMode(GL_MODELVIEW);
    G::glLoadIdentity();
    G::glRotatef(30.0f, 0.0f, 0.0f, 1.0f);
    G::glScalef(0.8f, 0.9f, 1.0f);
    const GLfloat diffuse[4] = {0.9f, 0.7f, 0.5f, 1.0f}, ambient[4] = {0.1f, 0.2f, 0.05f, 1.0f},
                  position[4] = {0.3f, 0.4f, 1.0f, 0.0f}, material[4] = {0.8f, 1.0f, 0.6f, 1.0f};
    G::glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    G::glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    G::glLightfv(GL_LIGHT0, GL_POSITION, position);
    G::glMaterialfv(GL_FRONT, GL_DIFFUSE, material);
    const GLuint p = GlslUse<G>(
        "void main() {\n"
        "  vec3 n = normalize(gl_NormalMatrix * gl_Normal);\n"
        "  vec3 l = normalize(gl_LightSource[0].position.xyz);\n"
        "  float d = max(dot(n, l), 0.0);\n"
        "  gl_FrontColor = gl_LightSource[0].ambient + d * gl_LightSource[0].diffuse * gl_FrontMaterial.diffuse;\n"
        "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
        "}\n",
        "void main() { gl_FragColor = gl_Color; }\n");
    G::glBegin(GL_TRIANGLES);
    G::glNormal3f(0.0f, 0.0f, 1.0f), G::glVertex2f(-0.9f, -0.8f);
    G::glNormal3f(0.6f, 0.0f, 0.8f), G::glVertex2f(0.9f, -0.7f);
    G::glNormal3f(0.0f, 0.6f, 0.8f), G::glVertex2f(0.0f, 0.9f);
    G::glEnd();
    GlslEnd<G>(p);
    G::glLoadIdentity();
    DefaultLights<G>();
}

// Counted loops of the pixel program: a sum of a varying over a loop of
// three passes, and a loop bounded by a uniform (five passes) whose count
// the draw loads.
template <class G>
void GlslCountedPixelLoop() {
    GlslTriangle<G>(
        "varying vec2 place;\n"
        "void main() { place = gl_Vertex.xy * 0.5 + 0.5; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
        "varying vec2 place;\n"
        "void main() {\n"
        "  float s = 0.0;\n"
        "  for (int i = 0; i < 3; i++) s += place.x * 0.25;\n"
        "  gl_FragColor = vec4(s, place.y, 0.0, 1.0);\n"
        "}\n",
        {});
}
// A counted pixel loop writing a vector's components by the loop index,
// each pass a value of its own, then the vector read whole.
template <class G>
void GlslLoopWithIndexedWrite() {
    GlslTriangle<G>(
        "varying vec2 place;\n"
        "void main() { place = gl_Vertex.xy * 0.5 + 0.5; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
        "varying vec2 place;\n"
        "void main() {\n"
        "  vec3 c = vec3(0.0);\n"
        "  for (int i = 0; i < 3; i++) c[i] = place.x * float(i + 1) * 0.25 + place.y * 0.125;\n"
        "  gl_FragColor = vec4(c, 1.0);\n"
        "}\n",
        {});
}
template <class G>
void GlslUniformBoundedPixelLoop() {
    Black<G>();
    const GLuint p = GlslUse<G>(
        "varying vec2 place;\n"
        "void main() { place = gl_Vertex.xy * 0.5 + 0.5; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
        "uniform int steps;\n"
        "uniform float weight;\n"
        "varying vec2 place;\n"
        "void main() {\n"
        "  float a = 0.0;\n"
        "  for (int j = 0; j < steps; j++) a += weight * place.x;\n"
        "  gl_FragColor = vec4(a, place.y, 0.5, 1.0);\n"
        "}\n");
    G::glUniform1i(G::glGetUniformLocation(p, "steps"), 5);
    G::glUniform1f(G::glGetUniformLocation(p, "weight"), 0.125f);
    G::glBegin(GL_TRIANGLES);
    G::glVertex2f(-0.9f, -0.85f), G::glVertex2f(0.85f, -0.6f), G::glVertex2f(-0.1f, 0.9f);
    G::glEnd();
    GlslEnd<G>(p);
}

// Swizzles and packed varyings in the pixel program: a vec4 varying read
// reversed and read whole, a vec2 varying placed in the z, w half of a
// vector and written into one component, and a float beside a vec2.
template <class G>
void GlslVaryingPair(const GLchar* vs, const GLchar* fs) {
    Black<G>();
    const GLuint p = GlslUse<G>(vs, fs);
    G::glBegin(GL_TRIANGLES);
    G::glVertex2f(-0.9f, -0.85f), G::glVertex2f(0.85f, -0.6f), G::glVertex2f(-0.1f, 0.9f);
    G::glEnd();
    GlslEnd<G>(p);
}
constexpr const GLchar* kPlaceVertex =
    "varying vec2 place;\n"
    "void main() { place = gl_Vertex.xy * 0.5 + 0.5; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n";
constexpr const GLchar* kShadeVertex =
    "varying vec4 shade;\n"
    "void main() { shade = vec4(gl_Vertex.xy * 0.5 + 0.5, 0.75 - gl_Vertex.x * 0.25, 0.625);\n"
    "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n";
template <class G>
void GlslVaryingReversed() {
    GlslVaryingPair<G>(kShadeVertex, "varying vec4 shade;\nvoid main() { gl_FragColor = shade.wzyx; }\n");
}
template <class G>
void GlslVaryingWhole() {
    GlslVaryingPair<G>(kShadeVertex, "varying vec4 shade;\nvoid main() { gl_FragColor = shade; }\n");
}
template <class G>
void GlslVaryingInTheUpperHalf() {
    GlslVaryingPair<G>(kPlaceVertex, "varying vec2 place;\nvoid main() { gl_FragColor = vec4(0.5, 1.0, place.yx); }\n");
}
template <class G>
void GlslVaryingIntoOneComponent() {
    GlslVaryingPair<G>(kPlaceVertex,
                       "varying vec2 place;\n"
                       "void main() { vec4 c = vec4(0.25, place.y, 0.0, 1.0); c.z = place.x; gl_FragColor = c; }\n");
}
template <class G>
void GlslFloatBesideAVec2() {
    GlslVaryingPair<G>(
        "varying vec2 place;\n"
        "varying float f;\n"
        "void main() { place = gl_Vertex.xy * 0.5 + 0.5; f = 0.5 - gl_Vertex.y * 0.25;\n"
        "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
        "varying vec2 place;\nvarying float f;\nvoid main() { gl_FragColor = vec4(place, f, 1.0); }\n");
}

// One fog mode, its distance from the depth or from the fog coordinate,
// over three triangles. GL lets the fog factor be computed at the
// vertices and interpolated (GL 2.0 3.10), which equals the factor of
// each fragment where the factor is linear in the distance and stays
// within [0, 1]: the linear mode's distances vary across a triangle
// within the start and end; the exponential modes keep one distance a
// triangle, a different one on each.
template <class G, GLint mode, GLint source>
void FogMode() {
    Black<G>();
    const GLfloat colour[4] = {0.5f, 0.25f, 0.75f, 1};
    G::glFogfv(GL_FOG_COLOR, colour);
    G::glFogf(GL_FOG_START, 0.0f);
    G::glFogf(GL_FOG_END, 1.0f);
    G::glFogf(GL_FOG_DENSITY, 1.5f);
    G::glFogi(GL_FOG_MODE, mode);
    G::glFogi(GL_FOG_COORD_SRC, source);
    G::glEnable(GL_FOG);
    const bool linear = mode == GL_LINEAR;
    for (int k = 0; k < 3; ++k) {
        const float y = -0.95f + 0.65f * k, d = 0.2f + 0.3f * k;
        // The distances of the three vertices: the eye distance is -z
        // under the identity transform.
        const float c[3] = {linear ? 0.1f : d, linear ? 0.9f : d, linear ? 0.5f : d};
        const float x[3] = {-0.95f, 0.95f, 0}, dy[3] = {0, 0, 0.6f};
        const float rgb[3][3] = {{1, 1, 0}, {0, 1, 1}, {1, 0, 1}};
        G::glBegin(GL_TRIANGLES);
        for (int v = 0; v < 3; ++v) {
            G::glColor3f(rgb[v][0], rgb[v][1], rgb[v][2]);
            G::glFogCoordf(c[v]);
            G::glVertex3f(x[v], y + dy[v], source == GL_FRAGMENT_DEPTH ? -c[v] : 0.5f - 0.3f * v);
        }
        G::glEnd();
    }
    G::glFogi(GL_FOG_COORD_SRC, GL_FRAGMENT_DEPTH);
    G::glDisable(GL_FOG);
}

// Two-sided lighting: the back faces take the back material and the
// normal turned round; a counter-clockwise and a clockwise triangle of each
// row, lit once with the light model's two sides and once without, with
// front the winding glFrontFace names. With separate specular the back
// material's own specular colour reaches the secondary colour.
template <class G, GLenum front, bool separate>
void LightingTwoSided() {
    Black<G>();
    G::glFrontFace(front);
    const GLfloat diffuse[4] = {0.9f, 0.8f, 0.6f, 1}, position[4] = {0.2f, 0.3f, 1, 0},
                  ambient[4] = {0.1f, 0.1f, 0.1f, 1}, frontColour[4] = {0.9f, 0.3f, 0.2f, 1},
                  back[4] = {0.2f, 0.4f, 0.9f, 1}, backEmission[4] = {0.1f, 0, 0.1f, 1},
                  specular[4] = {0.6f, 0.5f, 0.4f, 1}, frontShine[4] = {0.5f, 0.5f, 0.5f, 1},
                  backShine[4] = {0.2f, 0.6f, 0.3f, 1};
    const GLfloat shininess = 4;
    G::glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    G::glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    G::glLightfv(GL_LIGHT0, GL_POSITION, position);
    G::glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, frontColour);
    G::glMaterialfv(GL_BACK, GL_AMBIENT_AND_DIFFUSE, back);
    G::glMaterialfv(GL_BACK, GL_EMISSION, backEmission);
    if (separate) {
        G::glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
        G::glMaterialfv(GL_FRONT, GL_SPECULAR, frontShine);
        G::glMaterialfv(GL_BACK, GL_SPECULAR, backShine);
        G::glMaterialfv(GL_FRONT_AND_BACK, GL_SHININESS, &shininess);
        G::glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    }
    G::glEnable(GL_LIGHT0);
    G::glEnable(GL_LIGHTING);
    const auto pair = [](float y, float nz) {
        G::glBegin(GL_TRIANGLES);
        G::glNormal3f(0.2f, 0.1f, nz), G::glVertex2f(-0.9f, y);
        G::glNormal3f(-0.3f, 0.2f, nz), G::glVertex2f(-0.1f, y);
        G::glNormal3f(0.1f, -0.4f, nz), G::glVertex2f(-0.5f, y + 0.8f);
        G::glNormal3f(0.2f, 0.1f, nz), G::glVertex2f(0.1f, y);
        G::glNormal3f(-0.3f, 0.2f, nz), G::glVertex2f(0.5f, y + 0.8f);
        G::glNormal3f(0.1f, -0.4f, nz), G::glVertex2f(0.9f, y);
        G::glEnd();
    };
    G::glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    pair(-0.95f, 0.9f), pair(-0.05f, -0.9f);
    G::glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    G::glBegin(GL_TRIANGLES);
    G::glNormal3f(0, 0, -1), G::glVertex2f(-0.2f, 0.85f), G::glVertex2f(0.2f, 0.99f), G::glVertex2f(0.6f, 0.85f);
    G::glEnd();
    G::glFrontFace(GL_CCW);
    DefaultLights<G>();
}

// Every pair of blend factors under one equation and one source factor: a
// column per destination factor, a row per source and destination colour.
// The destination rows are drawn first without blending, then each column
// blends its quads with the pair. The colours carry alpha below 1 so that
// the alpha factors, the saturation and the constant colour all differ.
constexpr GLenum kDestinationFactors[] = {GL_ZERO,           GL_ONE,
                                          GL_SRC_COLOR,      GL_ONE_MINUS_SRC_COLOR,
                                          GL_DST_COLOR,      GL_ONE_MINUS_DST_COLOR,
                                          GL_SRC_ALPHA,      GL_ONE_MINUS_SRC_ALPHA,
                                          GL_DST_ALPHA,      GL_ONE_MINUS_DST_ALPHA,
                                          GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR,
                                          GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA};
struct BlendColourPair {
    float src[4], dst[4];
};
constexpr BlendColourPair kBlendColours[] = {
    {{1, 1, 1, 1}, {0, 0, 0, 1}},
    {{1, 1, 1, 1}, {0, 0, 0, 0}},
    {{0.8f, 0.4f, 0.2f, 0.6f}, {0.2f, 0.6f, 1, 0.4f}},
    {{0.2f, 0.6f, 1, 0.2f}, {1, 0.4f, 0, 0.8f}},
    {{0.6f, 0.2f, 0.4f, 0.8f}, {0.4f, 0.8f, 0.6f, 0.2f}},
    {{0, 0.4f, 0.8f, 0.4f}, {0.8f, 0.2f, 0.4f, 1}},
    {{1, 0, 0.6f, 0}, {0.6f, 1, 0.2f, 0.6f}},
    {{0.4f, 1, 0, 1}, {1, 1, 1, 0.4f}},
};
template <class G, GLenum kEquation, GLenum kSource>
void BlendFactorPairs() {
    Black<G>();
    constexpr float kCell = 2.0f / 16;
    const auto quad = [](int col, int row, const float* c) {
        const float x0 = -1 + kCell * col, y0 = -1 + kCell * row;
        G::glColor4f(c[0], c[1], c[2], c[3]);
        G::glVertex2f(x0, y0), G::glVertex2f(x0 + kCell, y0), G::glVertex2f(x0 + kCell, y0 + kCell),
            G::glVertex2f(x0, y0 + kCell);
    };
    G::glBegin(GL_QUADS);
    for (int row = 0; row < int(std::size(kBlendColours)); ++row)
        for (int col = 0; col < int(std::size(kDestinationFactors)); ++col) quad(col, row, kBlendColours[row].dst);
    G::glEnd();
    G::glEnable(GL_BLEND);
    G::glBlendColor(0.2f, 0.6f, 0.8f, 0.4f);
    G::glBlendEquation(kEquation);
    for (int col = 0; col < int(std::size(kDestinationFactors)); ++col) {
        G::glBlendFunc(kSource, kDestinationFactors[col]);
        G::glBegin(GL_QUADS);
        for (int row = 0; row < int(std::size(kBlendColours)); ++row) quad(col, row, kBlendColours[row].src);
        G::glEnd();
    }
    G::glBlendEquation(GL_FUNC_ADD);
    G::glBlendFunc(GL_ONE, GL_ZERO);
    G::glDisable(GL_BLEND);
}

// ---- Pixel programs that kill: GLSL discard on a varying, on a uniform
// and on the colour's alpha (with and without the alpha test), and an ARB
// fragment program's KIL, each over a smooth triangle's colours.
// clang-format off
#define R7V_KILL_CALLS(X) X(glGenProgramsARB) X(glBindProgramARB) X(glProgramStringARB) X(glDeleteProgramsARB)
// clang-format on
R7V_CALL_SET(Kill, Mesa, Board, R7V_KILL_CALLS)
#undef R7V_KILL_CALLS

// A triangle whose colour (alpha too) changes across it, drawn by the
// current program over a band the program leaves where it kills.
template <class G>
void KillTriangle() {
    G::glClearColor(0.125f, 0.25f, 0.5f, 1);
    G::glClear(GL_COLOR_BUFFER_BIT);
    G::glShadeModel(GL_SMOOTH);
    G::glBegin(GL_TRIANGLES);
    G::glColor4f(1, 0, 0, 0), G::glVertex2f(-0.83f, -0.85f);
    G::glColor4f(0, 1, 0, 1), G::glVertex2f(0.82f, -0.62f);
    G::glColor4f(0, 0.5f, 1, 0.75f), G::glVertex2f(-0.04f, 0.86f);
    G::glEnd();
}
template <class G>
void KillingGlsl(const GLchar* fs, std::initializer_list<Uniform4> uniforms) {
    const GLuint p = GlslUse<G>(
        "varying vec2 place;\n"
        "void main() {\n"
        "  place = gl_Vertex.xy; gl_FrontColor = gl_Color;\n"
        "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
        "}\n",
        fs);
    for (const Uniform4& u : uniforms)
        G::glUniform4f(G::glGetUniformLocation(p, u.name), u.v[0], u.v[1], u.v[2], u.v[3]);
    KillTriangle<G>();
    GlslEnd<G>(p);
}
template <class G>
void GlslDiscardOnAVarying() {
    KillingGlsl<G>(
        "varying vec2 place;\n"
        "void main() {\n"
        "  if (place.x + 0.5 * place.y < 0.0) discard;\n"
        "  gl_FragColor = vec4(gl_Color.rgb, 1.0);\n"
        "}\n",
        {});
}
// The uniform keeps one triangle whole and discards all of the second.
template <class G>
void GlslDiscardOnAUniform() {
    const GLchar* fs =
        "uniform vec4 cut;\n"
        "void main() {\n"
        "  if (cut.x > 0.5) discard;\n"
        "  gl_FragColor = vec4(gl_Color.rgb, 1.0) * cut.y;\n"
        "}\n";
    KillingGlsl<G>(fs, {{"cut", {0, 1, 0, 0}}});
    const GLuint p = GlslUse<G>("void main() { gl_FrontColor = gl_Color; gl_Position = ftransform(); }\n", fs);
    G::glUniform4f(G::glGetUniformLocation(p, "cut"), 1, 0.5f, 0, 0);
    G::glBegin(GL_TRIANGLES);
    G::glColor4f(1, 1, 1, 1), G::glVertex2f(-1, -1), G::glVertex2f(1, -1), G::glVertex2f(1, 1);
    G::glEnd();
    GlslEnd<G>(p);
}
template <class G>
void GlslDiscardOnAlpha() {
    KillingGlsl<G>(
        "void main() {\n"
        "  if (gl_Color.a < 0.5) discard;\n"
        "  gl_FragColor = gl_Color;\n"
        "}\n",
        {});
}
// A program that discards under the fixed alpha test: a fragment is kept
// only when both keep it.
template <class G>
void GlslDiscardUnderTheAlphaTest() {
    G::glEnable(GL_ALPHA_TEST);
    G::glAlphaFunc(GL_LESS, 0.625f);
    KillingGlsl<G>(
        "varying vec2 place;\n"
        "void main() {\n"
        "  if (place.x + 0.5 * place.y < 0.0) discard;\n"
        "  gl_FragColor = gl_Color;\n"
        "}\n",
        {});
    G::glAlphaFunc(GL_ALWAYS, 0);
    G::glDisable(GL_ALPHA_TEST);
}
// KIL kills where any component of its operand is below 0.
template <class G>
void ArbKil() {
    static const char kText[] =
        "!!ARBfp1.0\n"
        "TEMP t;\n"
        "SUB t, fragment.color, {0.3, 0.2, -1, -1};\n"
        "KIL t;\n"
        "MOV result.color, fragment.color;\n"
        "END\n";
    const GLuint p = ArbFragmentUse<G>(kText);
    KillTriangle<G>();
    ArbFragmentEnd<G>(p);
}

// A pixel program under the fixed-function vertex stage reads the fog
// coordinate (GL 2.0 section 3.10, ARB_fragment_program's fragment.fogcoord):
// the vertex's own or the eye distance, by the coordinate's source, with
// fog on or off, into red; the vertex colours must not show through. With
// fog on the program's own colour is not fogged.
template <class G, GLint source, bool fogOn, bool glsl>
void PixelProgramReadsFogCoordinate() {
    Black<G>();
    G::glFogi(GL_FOG_COORD_SRC, source);
    G::glFogi(GL_FOG_MODE, GL_LINEAR);
    G::glFogf(GL_FOG_START, 0.0f);
    G::glFogf(GL_FOG_END, 1.0f);
    if (fogOn) G::glEnable(GL_FOG);
    GLuint p = 0;
    if (glsl)
        p = GlslStageUse<G>(GL_FRAGMENT_SHADER,
                            "void main() { gl_FragColor = vec4(gl_FogFragCoord, 0.0, 0.0, 1.0); }\n");
    else
        p = ArbFragmentUse<G>("!!ARBfp1.0\nMOV result.color, fragment.fogcoord;\nEND\n");
    const float c[3] = {0.1f, 0.9f, 0.5f};
    G::glBegin(GL_TRIANGLES);
    for (int k = 0; k < 2; ++k)
        for (int v = 0; v < 3; ++v) {
            G::glColor3f(0, 1, 1);
            const float d = k == 0 ? c[v] : 0.8f - 0.3f * v;
            G::glFogCoordf(d);
            G::glVertex3f(v == 1 ? 0.9f : -0.9f, (k == 0 ? -0.9f : 0.05f) + (v == 2 ? 0.85f : 0.0f),
                          source == GL_FRAGMENT_DEPTH ? (k == 0 ? -d : d) : 0.25f);
        }
    G::glEnd();
    if (glsl)
        GlslEnd<G>(p);
    else
        ArbFragmentEnd<G>(p);
    G::glDisable(GL_FOG);
    G::glFogi(GL_FOG_COORD_SRC, GL_FRAGMENT_DEPTH);
}

// A vertex program that writes every output GL 2.0 gives it beside the
// position: the primary and secondary colours, the fog coordinate and the
// eight texture coordinates (ARB_vertex_program 2.14.1.4; GLSL's
// gl_FrontColor, gl_FrontSecondaryColor, gl_FogFragCoord and gl_TexCoord),
// each a different affine map of the vertex colour with its components
// rotated. The pixel program reads all of them, or only the primary colour,
// the fog coordinate and the last texture coordinate, maps each back and
// adds up how far it lies from the interpolated primary colour: where the
// sum passes 0.1 (a lost, swapped or misread output) the triangle is black,
// elsewhere the smooth primary colour; rounding of an 8-bit colour stays
// well below it. kSame: every output is the vertex colour itself.
enum class OutputReads { kAll, kSome };
struct TenOutputMap {
    float a, b;
    const char* rot;  // the components of the colour the output carries
};
inline TenOutputMap TenOutput(int n, bool same) {
    // 0: primary, 1: secondary, 2: fog, 3 + k: texture coordinate k.
    static const char* const kRot[4] = {"xyzw", "yzwx", "zwxy", "wxyz"};
    if (same || n == 0) return {1.0f, 0.0f, "xyzw"};
    if (n == 1) return {0.5f, 0.25f, "zxyw"};
    if (n == 2) return {0.5f, 0.125f, "yyyy"};
    const int k = n - 3;
    return {(k % 2 == 0 ? 1.0f : -1.0f) * (0.5f + 0.25f * float(k)), float(k) - 3.5f, kRot[k % 4]};
}
inline bool TenOutputRead(int n, OutputReads reads) {
    return reads == OutputReads::kAll || n == 0 || n == 2 || n == 10;
}
template <class G, bool kGlsl, OutputReads kReads, bool kSame = false>
void TenVertexOutputs() {
    static const char* const kArbOut[3] = {"result.color", "result.color.secondary", "result.fogcoord"};
    static const char* const kArbIn[3] = {"fragment.color", "fragment.color.secondary", "fragment.fogcoord"};
    static const char* const kGlslOut[3] = {"gl_FrontColor", "gl_FrontSecondaryColor", "gl_FogFragCoord"};
    static const char* const kGlslIn[3] = {"gl_Color", "gl_SecondaryColor", "vec4(gl_FogFragCoord)"};
    std::string vs, fs;
    char b[256];
    if (kGlsl) {
        vs = "void main() {\n  gl_Position = gl_Vertex;\n";
        fs = "void main() {\n  vec4 e = vec4(0.0);\n";
    } else {
        vs = "!!ARBvp1.0\nATTRIB c = vertex.color;\nMOV result.position, vertex.position;\n";
        fs = "!!ARBfp1.0\nTEMP e, t;\nMOV e, {0, 0, 0, 0};\n";
    }
    for (int n = 0; n < 11; ++n) {
        const TenOutputMap m = TenOutput(n, kSame);
        const std::string out = n < 3 ? (kGlsl ? kGlslOut : kArbOut)[n]
                                      : (kGlsl ? "gl_TexCoord[" : "result.texcoord[") + std::to_string(n - 3) + "]";
        const std::string in = n < 3 ? (kGlsl ? kGlslIn : kArbIn)[n]
                                     : (kGlsl ? "gl_TexCoord[" : "fragment.texcoord[") + std::to_string(n - 3) + "]";
        // The fog coordinate is one component: its x carries the map.
        const char* const mask = n == 2 ? (kGlsl ? "" : ".x") : "";
        const std::string first(1, m.rot[0]), rot = n == 2 ? first : std::string(m.rot);
        if (kGlsl)
            std::snprintf(b, sizeof b, "  %s = gl_Color.%s * %.4f + %.4f;\n", out.c_str(), rot.c_str(), m.a, m.b);
        else
            std::snprintf(b, sizeof b, "MAD %s%s, c.%s, {%.4f, %.4f, %.4f, %.4f}, {%.4f, %.4f, %.4f, %.4f};\n",
                          out.c_str(), mask, m.rot, m.a, m.a, m.a, m.a, m.b, m.b, m.b, m.b);
        vs += b;
        if (!TenOutputRead(n, kReads)) continue;
        const float ia = 1.0f / m.a, ib = -m.b / m.a;
        // Only the fog coordinate's x is compared.
        const char* const cmp = n == 2 ? "x" : "xyzw";
        if (kGlsl)
            std::snprintf(b, sizeof b, "  e.%s += abs((%s).%s * %.6f + %.6f - gl_Color.%s);\n", cmp, in.c_str(), cmp,
                          ia, ib, rot.c_str());
        else
            std::snprintf(b, sizeof b,
                          "MAD t, %s, {%.6f, %.6f, %.6f, %.6f}, {%.6f, %.6f, %.6f, %.6f};\n"
                          "SUB t, t, fragment.color.%s;\nABS t, t;\nADD e.%s, e, t;\n",
                          in.c_str(), ia, ia, ia, ia, ib, ib, ib, ib,
                          n == 2 ? (first + first + first + first).c_str() : m.rot, cmp);
        fs += b;
    }
    if (kGlsl) {
        vs += "}\n";
        fs += "  gl_FragColor = vec4(gl_Color.rgb * step(dot(e, vec4(1.0)), 0.1), 1.0);\n}\n";
    } else {
        vs += "END\n";
        fs +=
            "DP4 t.x, e, {1, 1, 1, 1};\nSLT t.x, t.x, {0.1, 0.1, 0.1, 0.1};\n"
            "MUL result.color.xyz, fragment.color, t.x;\nMOV result.color.w, 1;\nEND\n";
    }
    Black<G>();
    GLuint p = 0, v = 0;
    if (kGlsl) {
        p = GlslUse<G>(vs.c_str(), fs.c_str());
    } else {
        G::glGenProgramsARB(1, &v);
        G::glBindProgramARB(GL_VERTEX_PROGRAM_ARB, v);
        G::glProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(vs.size()), vs.c_str());
        G::glEnable(GL_VERTEX_PROGRAM_ARB);
        p = ArbFragmentUse<G>(fs.c_str());
    }
    G::glShadeModel(GL_SMOOTH);
    G::glBegin(GL_TRIANGLES);
    G::glColor4f(0.9f, 0.1f, 0.3f, 0.2f), G::glVertex2f(-0.85f, -0.8f);
    G::glColor4f(0.2f, 0.8f, 0.1f, 0.9f), G::glVertex2f(0.9f, -0.6f);
    G::glColor4f(0.1f, 0.4f, 0.95f, 0.6f), G::glVertex2f(-0.1f, 0.9f);
    G::glEnd();
    if (kGlsl) {
        GlslEnd<G>(p);
    } else {
        ArbFragmentEnd<G>(p);
        G::glDisable(GL_VERTEX_PROGRAM_ARB);
        G::glBindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);
        G::glDeleteProgramsARB(1, &v);
    }
}

// Two KIL instructions, the second on a value the first one's test leaves
// behind: the program splits into sub-programs that hand the kill and the
// colour on to each other.
template <class G, int kSecondOnProduct>
void ArbTwoKils() {
    static const char kOnColour[] =
        "!!ARBfp1.0\n"
        "TEMP t, u;\n"
        "SUB t, fragment.color, {0.3, 0.2, -1, -1};\n"
        "KIL t;\n"
        "SUB u, {0.85, 0.9, 2, 2}, fragment.color;\n"
        "KIL u;\n"
        "MOV result.color, fragment.color;\n"
        "END\n";
    static const char kOnProduct[] =
        "!!ARBfp1.0\n"
        "TEMP t, u;\n"
        "SUB t, fragment.color, {0.2, 0.1, -1, -1};\n"
        "KIL t.xyyy;\n"
        "MUL u, t, {2, 2, 1, 1};\n"
        "SUB u, {0.9, 1, 1, 1}, u.yxzw;\n"
        "KIL u;\n"
        "MAD result.color, t, {0.5, 1, 1, 0}, {0.25, 0, 0, 1};\n"
        "END\n";
    const GLuint p = ArbFragmentUse<G>(kSecondOnProduct ? kOnProduct : kOnColour);
    KillTriangle<G>();
    ArbFragmentEnd<G>(p);
}

// ---- Rectangle textures: a 5 x 3 image addressed in texels, [0, 5] x
// [0, 3], past its edges on every side, under fixed function, an ARB
// fragment program (TEX and TXP on RECT) and GLSL (texture2DRect and
// texture2DRectProj); each of the wrap modes a rectangle allows, with a
// border colour of its own, nearest and linear.
// clang-format off
#define R7V_RECT_CALLS(X) X(glTexCoord4f) X(glTexParameterfv) X(glTexCoordPointer)
// clang-format on
R7V_CALL_SET(Rect, MesaKill, BoardKill, R7V_RECT_CALLS)
#undef R7V_RECT_CALLS
enum RectangleRoad {
    kRectFixed,
    kRectFixedArrays,
    kRectFixedProjected,
    kRectArb,
    kRectArbProjected,
    kRectGlsl,
    kRectGlslProjected
};
constexpr int RectangleAllowance(int road, GLint filter) {
    return filter == GL_NEAREST &&
           (road == kRectFixedProjected || road == kRectArbProjected || road == kRectGlslProjected);
}
template <class G, int kRoad, GLint kFilter, GLint kWrap>
void RectangleTexture() {
    Black<G>();
    constexpr int kW = 5, kH = 3;
    GLubyte texels[kW * kH * 4];
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            GLubyte* e = &texels[4 * (kW * y + x)];
            e[0] = GLubyte(50 * x + 20), e[1] = GLubyte(110 * y + 15), e[2] = GLubyte(240 - 30 * (x + y)),
            e[3] = GLubyte(255 - 35 * x - 10 * y);
        }
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_RECTANGLE_ARB, name);
    G::glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    G::glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, kFilter);
    G::glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, kFilter);
    G::glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, kWrap);
    G::glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, kWrap);
    static const GLfloat border[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    G::glTexParameterfv(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_BORDER_COLOR, border);
    const bool projected = kRoad == kRectFixedProjected || kRoad == kRectArbProjected || kRoad == kRectGlslProjected;
    GLuint program = 0;
    const bool fixed = kRoad == kRectFixed || kRoad == kRectFixedArrays || kRoad == kRectFixedProjected;
    if (fixed) {
        G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        G::glEnable(GL_TEXTURE_RECTANGLE_ARB);
    } else if (kRoad == kRectArb || kRoad == kRectArbProjected) {
        program = ArbFragmentUse<G>(
            projected ? "!!ARBfp1.0\nTXP result.color, fragment.texcoord[0], texture[0], RECT;\nEND\n"
                      : "!!ARBfp1.0\nTEX result.color, fragment.texcoord[0], texture[0], RECT;\nEND\n");
    } else {
        program = GlslUse<G>(
            "varying vec4 st;\n"
            "void main() { st = gl_MultiTexCoord0; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
            projected ? "uniform sampler2DRect image;\n"
                        "varying vec4 st;\n"
                        "void main() { gl_FragColor = texture2DRectProj(image, st.xyw); }\n"
                      : "uniform sampler2DRect image;\n"
                        "varying vec4 st;\n"
                        "void main() { gl_FragColor = texture2DRect(image, st.xy); }\n");
    }
    // s from -1.7 to 6.6 and t from -1.3 to 4.4: inside and past each
    // edge; projected, each corner's coordinates times its own q.
    static const float corners[4][4] = {
        {-0.9f, -0.9f, -1.7f, -1.3f}, {0.9f, -0.9f, 6.6f, -1.3f}, {0.9f, 0.9f, 6.6f, 4.4f}, {-0.9f, 0.9f, -1.7f, 4.4f}};
    // Two triangles, not a quad: a q that is not planar over the quad
    // interpolates by the diagonal a quad is split along.
    static const float q[4] = {1.0f, 2.0f, 0.75f, 1.5f};
    if (kRoad == kRectFixedArrays) {
        // The corners from a buffer object through the fixed-function
        // arrays, as a strip.
        float v[4][4];
        for (int i = 0; i < 4; ++i) {
            const int k = i < 2 ? i : 5 - i;  // 0, 1, 3, 2
            v[i][0] = corners[k][0], v[i][1] = corners[k][1], v[i][2] = corners[k][2], v[i][3] = corners[k][3];
        }
        GLuint buffer = 0;
        G::glGenBuffers(1, &buffer);
        G::glBindBuffer(GL_ARRAY_BUFFER, buffer);
        G::glBufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STATIC_DRAW);
        G::glVertexPointer(2, GL_FLOAT, 16, nullptr);
        G::glTexCoordPointer(2, GL_FLOAT, 16, reinterpret_cast<const void*>(8));
        G::glEnableClientState(GL_VERTEX_ARRAY);
        G::glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        G::glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        G::glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        G::glDisableClientState(GL_VERTEX_ARRAY);
        G::glBindBuffer(GL_ARRAY_BUFFER, 0);
        G::glDeleteBuffers(1, &buffer);
    }
    if (kRoad != kRectFixedArrays) G::glBegin(GL_TRIANGLES);
    for (int k : {0, 1, 2, 0, 2, 3}) {
        if (kRoad == kRectFixedArrays) break;
        const float w = projected ? q[k] : 1.0f;
        G::glTexCoord4f(corners[k][2] * w, corners[k][3] * w, 0, w);
        G::glVertex2f(corners[k][0], corners[k][1]);
    }
    if (kRoad != kRectFixedArrays) G::glEnd();
    if (fixed)
        G::glDisable(GL_TEXTURE_RECTANGLE_ARB);
    else if (kRoad == kRectArb || kRoad == kRectArbProjected)
        ArbFragmentEnd<G>(program);
    else
        GlslEnd<G>(program);
    G::glDeleteTextures(1, &name);
}

// ---- ARB fragment programs that sample units other than the first ones:
// 2 x 2 images on units 1 and 3 (units 0 and 2 hold none), a quad drawn by
// a program that samples unit 1 alone and one by a program that samples
// unit 3 alone.
// clang-format off
#define R7V_ARB_UNIT_CALLS(X) X(glActiveTexture) X(glMultiTexCoord2f)
// clang-format on
R7V_CALL_SET(ArbUnits, MesaKill, BoardKill, R7V_ARB_UNIT_CALLS)
#undef R7V_ARB_UNIT_CALLS
template <class G>
void ArbSamplesOfUnitsOneAndThree() {
    static const GLubyte texels[2][16] = {{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255},
                                          {10, 200, 30, 255, 90, 60, 250, 255, 200, 100, 0, 255, 0, 50, 150, 255}};
    static const GLenum units[2] = {GL_TEXTURE1, GL_TEXTURE3};
    Black<G>();
    GLuint names[2] = {};
    G::glGenTextures(2, names);
    for (int i = 0; i < 2; ++i) {
        G::glActiveTexture(units[i]);
        G::glBindTexture(GL_TEXTURE_2D, names[i]);
        G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels[i]);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    G::glActiveTexture(GL_TEXTURE0);
    // Each program samples one unit through its only sampler.
    for (int i = 0; i < 2; ++i) {
        const std::string text = "!!ARBfp1.0\nTEX result.color, fragment.texcoord[0], texture[" +
                                 std::to_string(units[i] - GL_TEXTURE0) + "], 2D;\nEND\n";
        const GLuint p = ArbFragmentUse<G>(text.c_str());
        const float x0 = i == 0 ? -0.9f : 0.05f;
        TexturedRect<G>(x0, -0.8f, x0 + 0.85f, 0.8f, 0.0f, 0.0f, 1.0f, 1.0f);
        ArbFragmentEnd<G>(p);
    }
    G::glDeleteTextures(2, names);
}

// An ARB fragment program of five samplers, more than the four units of
// fixed function: units 0 to 4 each bound a 2 x 2 image of one colour of
// its own, the program's colour a weighted sum of the five samples (in the
// order trinity's lighting program names them: 1, 0, 2, 3, 4), each of the
// coordinate set of its unit.
template <class G>
void ArbSamplesOfFiveUnits() {
    Black<G>();
    GLuint names[5] = {};
    G::glGenTextures(5, names);
    for (int u = 0; u < 5; ++u) {
        GLubyte texels[16];
        for (int t = 0; t < 4; ++t) {
            texels[4 * t] = GLubyte(40 * u + 30), texels[4 * t + 1] = GLubyte(200 - 35 * u);
            texels[4 * t + 2] = GLubyte(60 + 25 * u), texels[4 * t + 3] = 255;
        }
        G::glActiveTexture(GLenum(GL_TEXTURE0 + u));
        G::glBindTexture(GL_TEXTURE_2D, names[u]);
        G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    G::glActiveTexture(GL_TEXTURE0);
    const GLuint p = ArbFragmentUse<G>(
        "!!ARBfp1.0\n"
        "TEMP a, b, c, d, e, sum;\n"
        "TEX a, fragment.texcoord[1], texture[1], 2D;\n"
        "TEX b, fragment.texcoord[0], texture[0], 2D;\n"
        "TEX c, fragment.texcoord[2], texture[2], 2D;\n"
        "TEX d, fragment.texcoord[3], texture[3], 2D;\n"
        "TEX e, fragment.texcoord[4], texture[4], 2D;\n"
        "MUL sum, a, 0.5;\n"
        "MAD sum, b, 0.25, sum;\n"
        "MAD sum, c, 0.125, sum;\n"
        "MAD sum, d, 0.0625, sum;\n"
        "MAD result.color, e, 0.0625, sum;\n"
        "END\n");
    // Texture coordinate set u for unit u: each set the quad's corners.
    static const float corners[4][2] = {{-0.9f, -0.8f}, {0.9f, -0.8f}, {0.9f, 0.8f}, {-0.9f, 0.8f}};
    static const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    G::glBegin(GL_QUADS);
    for (int v = 0; v < 4; ++v) {
        for (int u = 0; u < 5; ++u) G::glMultiTexCoord2f(GLenum(GL_TEXTURE0 + u), st[v][0], st[v][1]);
        G::glVertex2f(corners[v][0], corners[v][1]);
    }
    G::glEnd();
    ArbFragmentEnd<G>(p);
    G::glDeleteTextures(5, names);
}

// 2 x 2 images of their own, nearest-filtered, on units 0 to count - 1:
// every texel differs from the same texel of every other unit.
template <class G>
void DistinctImagesOnUnits(GLuint* names, int count) {
    G::glGenTextures(count, names);
    for (int u = 0; u < count; ++u) {
        GLubyte texels[16];
        for (int t = 0; t < 4; ++t) {
            texels[4 * t] = GLubyte(36 * u + 50 * t + 10), texels[4 * t + 1] = GLubyte(220 - 28 * u - 20 * t);
            texels[4 * t + 2] = GLubyte((u * 71 + t * 45) % 256), texels[4 * t + 3] = 255;
        }
        G::glActiveTexture(GLenum(GL_TEXTURE0 + u));
        G::glBindTexture(GL_TEXTURE_2D, names[u]);
        G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    G::glActiveTexture(GL_TEXTURE0);
}

// An ARB fragment program that samples units 0 and 1 at one coordinate set,
// fragment.texcoord[0]: the second TEX reads unit 1's image at the same
// place as the first reads unit 0's.
template <class G>
void ArbTwoUnitsAtOneCoordinateSet() {
    Black<G>();
    GLuint names[2] = {};
    DistinctImagesOnUnits<G>(names, 2);
    const GLuint p = ArbFragmentUse<G>(
        "!!ARBfp1.0\n"
        "TEMP a, b;\n"
        "TEX a, fragment.texcoord[0], texture[0], 2D;\n"
        "TEX b, fragment.texcoord[0], texture[1], 2D;\n"
        "MUL a, a, 0.5;\n"
        "MAD result.color, b, 0.5, a;\n"
        "END\n");
    TexturedRect<G>(-0.9f, -0.8f, 0.9f, 0.8f, 0.0f, 0.0f, 1.0f, 1.0f);
    ArbFragmentEnd<G>(p);
    G::glDeleteTextures(2, names);
}

// An ARB fragment program that reads coordinate sets 4 to 7 under the
// fixed-function vertex stage, which passes each glMultiTexCoord set on.
// Each set holds values of its own (s runs across the quad), and the
// program's colour is made of all four.
template <class G>
void ArbCoordinateSetsFourToSeven() {
    Black<G>();
    const GLuint p = ArbFragmentUse<G>(
        "!!ARBfp1.0\n"
        "TEMP c;\n"
        "MOV c, fragment.texcoord[4];\n"
        "MOV c.y, fragment.texcoord[5].y;\n"
        "MUL c.z, fragment.texcoord[6].x, 0.5;\n"
        "MAD c.z, fragment.texcoord[7].y, 0.5, c.z;\n"
        "MOV c.w, 1.0;\n"
        "MOV result.color, c;\n"
        "END\n");
    static const float corners[4][2] = {{-0.9f, -0.8f}, {0.9f, -0.8f}, {0.9f, 0.8f}, {-0.9f, 0.8f}};
    static const float s[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    G::glBegin(GL_QUADS);
    for (int v = 0; v < 4; ++v) {
        G::glMultiTexCoord2f(GL_TEXTURE4, s[v], 0.25f);
        G::glMultiTexCoord2f(GL_TEXTURE5, 0.0f, 0.75f);
        G::glMultiTexCoord2f(GL_TEXTURE6, 0.625f, 0.0f);
        G::glMultiTexCoord2f(GL_TEXTURE7, 0.0f, 0.875f);
        G::glVertex2f(corners[v][0], corners[v][1]);
    }
    G::glEnd();
    ArbFragmentEnd<G>(p);
}

// A long chain of multiply-adds on the interpolated colour, which no
// folding shortens: the program splits into sub-programs where its words
// outgrow one, each handing its value on to the next.
// Each step keeps the running value times the factor; the colour is the
// last one times the scale, its alpha 0.
std::string ArbLongChainText(int iSteps, const char* pszFactor, const char* pszScale) {
    std::string text = "!!ARBfp1.0\nTEMP r;\nMOV r, fragment.color;\n";
    for (int i = 0; i < iSteps; ++i)
        text += std::string("MAD r, r, {") + pszFactor + ", " + pszFactor + ", " + pszFactor +
                ", 1}, fragment.color.yzxw;\n";
    return text + "MUL result.color, r, {" + pszScale + ", " + pszScale + ", " + pszScale + ", 0};\nEND\n";
}
// The chain's colour converges on the interpolated one's green, blue and
// red (4 x 0.25 of each).
template <class G, int kSteps>
void ArbLongChain() {
    const GLuint p = ArbFragmentUse<G>(ArbLongChainText(kSteps, "0.75", "0.25").c_str());
    KillTriangle<G>();
    ArbFragmentEnd<G>(p);
}

// A program of kSteps dependent ALU instructions, each adding 1/16 to one
// channel of the running value with its channels rotated: every step's
// value is a literal fold of the one before, so the compiler keeps one
// literal constant register per step.
std::string ArbRotatingAddsText(int iSteps) {
    static const char* const kAdded[4] = {"0.0625, 0, 0, 0", "0, 0.0625, 0, 0", "0, 0, 0.0625, 0", "0, 0, 0, 0.0625"};
    std::string text = "!!ARBfp1.0\nTEMP r;\nMOV r, 0;\n";
    for (int i = 0; i + 1 < iSteps; ++i) text += std::string("ADD r, r.wxyz, {") + kAdded[i % 4] + "};\n";
    return text + "ADD result.color, r.wxyz, {" + kAdded[(iSteps - 1) % 4] + "};\nEND\n";
}
template <class G, int kSteps>
void ArbRotatingAdds() {
    const GLuint p = ArbFragmentUse<G>(ArbRotatingAddsText(kSteps).c_str());
    KillTriangle<G>();
    ArbFragmentEnd<G>(p);
}

// A triangle of client indices under the chain's sub-programs, drawn after
// textured quads and chained triangles that fill much of the command
// buffer's patch list. The batch's indices lie in the command buffer before
// its passes' state: a buffer submitted between its passes leaves the later
// passes naming the next buffer's words in place of the indices.
// clang-format off
#define R7V_CHAIN_CALLS(X) X(glFinish) X(glDrawRangeElements) X(glMultiDrawElements)
// clang-format on
R7V_CALL_SET(Chain, MesaKill, BoardKill, R7V_CHAIN_CALLS)
#undef R7V_CHAIN_CALLS
// Client arrays of 2D vertices and RGB colours enabled around `draw`.
template <class G, class Draw>
void DrawColouredArrays(const GLfloat* vertices, const GLfloat* colours, Draw draw) {
    G::glVertexPointer(2, GL_FLOAT, 0, vertices);
    G::glColorPointer(3, GL_FLOAT, 0, colours);
    G::glEnableClientState(GL_VERTEX_ARRAY);
    G::glEnableClientState(GL_COLOR_ARRAY);
    draw();
    G::glDisableClientState(GL_COLOR_ARRAY);
    G::glDisableClientState(GL_VERTEX_ARRAY);
}
template <class G, int kTextures, int kChained, int kSteps, bool kFinishFirst>
void ChainedElementsAfterManyPatches() {
    Black<G>();
    // Textured quads along the top, each with a texture of its own.
    GLuint tex[8] = {};
    static_assert(kTextures <= 8);
    G::glGenTextures(kTextures, tex);
    G::glEnable(GL_TEXTURE_2D);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    for (int i = 0; i < kTextures; ++i) {
        const GLubyte texel[4] = {GLubyte(40 + 25 * i), GLubyte(200 - 20 * i), GLubyte(90 + 15 * i), 255};
        G::glBindTexture(GL_TEXTURE_2D, tex[i]);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        const float x = -0.95f + 0.24f * float(i);
        G::glBegin(GL_QUADS);
        G::glTexCoord2f(0.5f, 0.5f), G::glVertex2f(x, 0.75f), G::glVertex2f(x + 0.2f, 0.75f);
        G::glVertex2f(x + 0.2f, 0.95f), G::glVertex2f(x, 0.95f);
        G::glEnd();
    }
    G::glDisable(GL_TEXTURE_2D);
    const GLuint p = ArbFragmentUse<G>(ArbLongChainText(kSteps, "0.75", "0.25").c_str());
    // Chained triangles along the bottom, each its own draw.
    for (int i = 0; i < kChained; ++i) {
        const float x = -0.95f + 0.24f * float(i);
        G::glBegin(GL_TRIANGLES);
        G::glColor3f(1, 0.2f * float(i % 5), 0.5f), G::glVertex2f(x, -0.95f);
        G::glColor3f(0.3f, 1, 0.1f), G::glVertex2f(x + 0.2f, -0.95f);
        G::glColor3f(0.2f, 0.4f, 1), G::glVertex2f(x + 0.1f, -0.75f);
        G::glEnd();
    }
    // The triangle (0 1 2); vertex 3 lies where a triangle of other indices
    // would reach.
    static const GLfloat kVertices[4][2] = {{-0.7f, -0.6f}, {0.7f, -0.6f}, {0.1f, 0.6f}, {-0.7f, 0.6f}};
    static const GLfloat kColours[4][3] = {{1, 0.1f, 0.2f}, {0.2f, 1, 0.3f}, {0.1f, 0.3f, 1}, {0.9f, 0.9f, 0.1f}};
    static const GLushort kIndices[3] = {0, 1, 2};
    if (kFinishFirst) G::glFinish();
    DrawColouredArrays<G>(kVertices[0], kColours[0],
                          [] { G::glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, kIndices); });
    ArbFragmentEnd<G>(p);
    G::glDeleteTextures(kTextures, tex);
    // Indexed draws may wait in the device's queue: glFinish sends them
    // before the board's stream is decoded.
    G::glFinish();
}

// Primitives of one draw that cover the same pixels, under a program split
// into sub-programs: each primitive's fragments hand their own values from
// one sub-program to the next, whatever a later primitive of the draw
// covers. The chain keeps 0.98 of its running value a step: a value handed
// on still counts for about two thirds of the colour at the end.
std::string ArbSlowChainText() { return ArbLongChainText(60, "0.98", "0.02"); }
// What `draw` draws under the fragment program `pszText`, added
// (GL_ONE, GL_ONE) over black.
template <class G, class Draw>
void AddedUnderArbProgram(const char* pszText, Draw draw) {
    Black<G>();
    const GLuint p = ArbFragmentUse<G>(pszText);
    G::glEnable(GL_BLEND);
    G::glBlendFunc(GL_ONE, GL_ONE);
    draw();
    G::glBlendFunc(GL_ONE, GL_ZERO);
    G::glDisable(GL_BLEND);
    ArbFragmentEnd<G>(p);
}
// Four quads of one glBegin, added (GL_ONE, GL_ONE): where they overlap,
// each quad's colour counts once.
template <class G>
void OverlappingQuadsAddedInSubPrograms() {
    static const GLfloat kQuads[4][7] = {{-0.83f, -0.79f, 0.41f, 0.37f, 0.2f, 0.1f, 0.3f},
                                         {-0.37f, -0.53f, 0.77f, 0.61f, 0.15f, 0.25f, 0.1f},
                                         {-0.61f, -0.19f, 0.29f, 0.86f, 0.3f, 0.05f, 0.2f},
                                         {-0.13f, -0.89f, 0.53f, 0.13f, 0.1f, 0.3f, 0.15f}};
    AddedUnderArbProgram<G>(ArbSlowChainText().c_str(), [] {
        G::glBegin(GL_QUADS);
        for (const GLfloat* q : kQuads) {
            G::glColor3f(q[4], q[5], q[6]);
            G::glVertex2f(q[0], q[1]), G::glVertex2f(q[2], q[1]), G::glVertex2f(q[2], q[3]), G::glVertex2f(q[0], q[3]);
        }
        G::glEnd();
    });
}
// A quad strip of one glDrawArrays folded back over itself, added: where
// its second quad lies over its first, each counts once, in its own
// colours.
template <class G>
void FoldedQuadStripInSubPrograms() {
    static const GLfloat kVertices[6][2] = {{-0.83f, -0.71f}, {-0.83f, 0.69f},  {0.61f, -0.71f},
                                            {0.61f, 0.69f},   {-0.41f, -0.43f}, {-0.41f, 0.47f}};
    static const GLfloat kColours[6][3] = {{0.2f, 0.5f, 0.3f}, {0.4f, 0.6f, 0.1f}, {0.3f, 0.4f, 0.2f},
                                           {0.5f, 0.3f, 0.2f}, {0.6f, 0.1f, 0.4f}, {0.5f, 0.2f, 0.6f}};
    AddedUnderArbProgram<G>(ArbSlowChainText().c_str(), [] {
        DrawColouredArrays<G>(kVertices[0], kColours[0], [] { G::glDrawArrays(GL_QUAD_STRIP, 0, 6); });
    });
}
// Overlapping triangles of one glDrawElements, added, their 16-bit indices
// in an element buffer. The driver leaves such a batch whole (its indices
// lie in the command buffer); the board refuses it where the triangles
// overlap.
template <class G>
void OverlappingIndexedTrianglesInSubPrograms() {
    static const GLfloat kVertices[6][2] = {{-0.89f, -0.83f}, {0.71f, -0.61f}, {-0.27f, 0.87f},
                                            {-0.53f, 0.77f},  {0.19f, -0.91f}, {0.83f, 0.59f}};
    static const GLfloat kColours[6][3] = {{0.2f, 0.5f, 0.3f}, {0.4f, 0.1f, 0.3f}, {0.3f, 0.4f, 0.1f},
                                           {0.5f, 0.2f, 0.2f}, {0.1f, 0.3f, 0.5f}, {0.3f, 0.2f, 0.4f}};
    static const GLushort kIndices[6] = {0, 1, 2, 5, 4, 3};
    AddedUnderArbProgram<G>(ArbSlowChainText().c_str(), [] {
        DrawColouredArrays<G>(kVertices[0], kColours[0], [] {
            GLuint buffer = 0;
            G::glGenBuffers(1, &buffer);
            G::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
            G::glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof kIndices, kIndices, GL_STATIC_DRAW);
            G::glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
            G::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            G::glDeleteBuffers(1, &buffer);
        });
    });
}
// A triangle strip of 32-bit client indices folded back over itself, as
// the folded quad strip is: its last two triangles lie over its first two,
// and each triangle's colours count once where they overlap. The vertices
// lie in the array in reverse, so that the strip's order is the indices'.
template <class G>
void FoldedIndexedStripInSubPrograms() {
    static const GLfloat kVertices[6][2] = {{-0.41f, 0.47f}, {-0.41f, -0.43f}, {0.61f, 0.69f},
                                            {0.61f, -0.71f}, {-0.83f, 0.69f},  {-0.83f, -0.71f}};
    static const GLfloat kColours[6][3] = {{0.5f, 0.2f, 0.6f}, {0.6f, 0.1f, 0.4f}, {0.5f, 0.3f, 0.2f},
                                           {0.3f, 0.4f, 0.2f}, {0.4f, 0.6f, 0.1f}, {0.2f, 0.5f, 0.3f}};
    static const GLuint kIndices[6] = {5, 4, 3, 2, 1, 0};
    AddedUnderArbProgram<G>(ArbSlowChainText().c_str(), [] {
        DrawColouredArrays<G>(kVertices[0], kColours[0],
                              [] { G::glDrawElements(GL_TRIANGLE_STRIP, 6, GL_UNSIGNED_INT, kIndices); });
    });
}
// A triangle strip of one glDrawArrays folded back over itself: its first
// two triangles wind clockwise, its last two, over them, counter-clockwise,
// so that culling back faces keeps only the last two, and an odd triangle
// drawn with the even winding turns the wrong way.
template <class G, bool kCullBack>
void FoldedTriangleStripInSubPrograms() {
    static const GLfloat kVertices[6][2] = {{-0.83f, -0.71f}, {-0.83f, 0.69f},  {0.61f, -0.71f},
                                            {0.61f, 0.69f},   {-0.41f, -0.43f}, {-0.41f, 0.47f}};
    static const GLfloat kColours[6][3] = {{0.2f, 0.5f, 0.3f}, {0.4f, 0.6f, 0.1f}, {0.3f, 0.4f, 0.2f},
                                           {0.5f, 0.3f, 0.2f}, {0.6f, 0.1f, 0.4f}, {0.5f, 0.2f, 0.6f}};
    AddedUnderArbProgram<G>(ArbSlowChainText().c_str(), [] {
        if (kCullBack) G::glEnable(GL_CULL_FACE), G::glCullFace(GL_BACK);
        DrawColouredArrays<G>(kVertices[0], kColours[0], [] { G::glDrawArrays(GL_TRIANGLE_STRIP, 0, 6); });
        G::glDisable(GL_CULL_FACE);
    });
}
// Line strips and loops of one glDrawArrays that cross themselves, added:
// where two segments cross, each counts once. A stippled strip's pattern
// runs on from segment to segment.
#define R7V_KILL_LINES_CALLS(X) X(glLineStipple)
R7V_CALL_SET(KillLines, MesaKill, BoardKill, R7V_KILL_LINES_CALLS)
#undef R7V_KILL_LINES_CALLS
template <class G, GLenum kMode, bool kStippled>
void SelfCrossingLinesInSubPrograms() {
    static const GLfloat kVertices[5][2] = {
        {-0.87f, -0.79f}, {0.83f, 0.71f}, {0.79f, -0.67f}, {-0.81f, 0.77f}, {-0.13f, -0.91f}};
    static const GLfloat kColours[5][3] = {
        {0.4f, 0.2f, 0.3f}, {0.2f, 0.5f, 0.1f}, {0.3f, 0.1f, 0.5f}, {0.5f, 0.4f, 0.2f}, {0.1f, 0.3f, 0.4f}};
    AddedUnderArbProgram<G>(ArbSlowChainText().c_str(), [] {
        if (kStippled) G::glEnable(GL_LINE_STIPPLE), G::glLineStipple(2, 0x3F27);
        DrawColouredArrays<G>(kVertices[0], kColours[0], [] { G::glDrawArrays(kMode, 0, 5); });
        G::glDisable(GL_LINE_STIPPLE);
    });
}
// A stippled line strip or loop of one glDrawArrays round a convex
// outline, so that no two of its segments meet but at their shared
// vertices; added under the sub-programs. The pattern, three fragments a
// bit, runs on from segment to segment and, for the loop, into its closing
// segment. The corners lie on pixel centres, as the stippled loop's, and
// each segment's extent along its major axis is odd, so that no fragment
// centre lies halfway between two pixels on the minor axis.
template <class G, GLenum kMode>
void StippledOutlineInSubPrograms() {
    static const GLfloat kVertices[5][2] = {{-0.796875f, -0.734375f},
                                            {0.734375f, -0.828125f},
                                            {0.828125f, 0.265625f},
                                            {-0.015625f, 0.828125f},
                                            {-0.859375f, 0.171875f}};
    static const GLfloat kColours[5][3] = {
        {0.4f, 0.2f, 0.3f}, {0.2f, 0.5f, 0.1f}, {0.3f, 0.1f, 0.5f}, {0.5f, 0.4f, 0.2f}, {0.1f, 0.3f, 0.4f}};
    AddedUnderArbProgram<G>(ArbSlowChainText().c_str(), [] {
        G::glEnable(GL_LINE_STIPPLE), G::glLineStipple(3, 0x5F3B);
        DrawColouredArrays<G>(kVertices[0], kColours[0], [] { G::glDrawArrays(kMode, 0, 5); });
        G::glDisable(GL_LINE_STIPPLE);
    });
}
// Where a draw's indices come from: an element buffer of 16-bit indices
// (glDrawElements), 8-bit client indices through glDrawRangeElements, or
// 32-bit client indices (glDrawElements).
enum class IndexSource { kElementBuffer16, kClientRange8, kClient32 };
template <class G, IndexSource kSource, GLsizei kCount>
void DrawIndicesFrom(GLenum eMode, const GLuint (&indices)[kCount]) {
    if (kSource == IndexSource::kClient32) return G::glDrawElements(eMode, kCount, GL_UNSIGNED_INT, indices);
    if (kSource == IndexSource::kClientRange8) {
        GLubyte bytes[kCount];
        GLuint highest = 0;
        for (GLsizei i = 0; i < kCount; ++i) {
            bytes[i] = static_cast<GLubyte>(indices[i]);
            highest = indices[i] > highest ? indices[i] : highest;
        }
        return G::glDrawRangeElements(eMode, 0, highest, kCount, GL_UNSIGNED_BYTE, bytes);
    }
    GLushort shorts[kCount];
    for (GLsizei i = 0; i < kCount; ++i) shorts[i] = static_cast<GLushort>(indices[i]);
    GLuint buffer = 0;
    G::glGenBuffers(1, &buffer);
    G::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    G::glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof shorts, shorts, GL_STATIC_DRAW);
    G::glDrawElements(eMode, kCount, GL_UNSIGNED_SHORT, nullptr);
    G::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    G::glDeleteBuffers(1, &buffer);
}
// An indexed triangle strip whose second triangle folds back over its
// first across their shared edge, then a third over both: the first and
// third wind counter-clockwise, the second, odd one, clockwise (GL 2.0
// 2.6.1), so culling back faces drops it and an odd triangle drawn in the
// even winding turns the wrong way. The vertices lie in the array out of
// the strip's order.
template <class G, IndexSource kSource, bool kCullBack>
void FoldedIndexedStripOverItsSharedEdge() {
    static const GLfloat kVertices[5][2] = {
        {-0.45f, -0.25f}, {0.65f, -0.75f}, {0.35f, 0.45f}, {-0.85f, -0.75f}, {-0.15f, 0.85f}};
    static const GLfloat kColours[5][3] = {
        {0.5f, 0.1f, 0.3f}, {0.2f, 0.4f, 0.1f}, {0.1f, 0.3f, 0.4f}, {0.3f, 0.2f, 0.5f}, {0.4f, 0.5f, 0.2f}};
    static const GLuint kIndices[5] = {3, 1, 4, 0, 2};
    AddedUnderArbProgram<G>(ArbSlowChainText().c_str(), [] {
        if (kCullBack) G::glEnable(GL_CULL_FACE), G::glCullFace(GL_BACK);
        DrawColouredArrays<G>(kVertices[0], kColours[0],
                              [] { DrawIndicesFrom<G, kSource>(GL_TRIANGLE_STRIP, kIndices); });
        G::glDisable(GL_CULL_FACE);
    });
}
// An indexed triangle strip of five vertices, added (no sub-programs: one
// batch): its odd count ends on a whole triangle, the third, which GL
// draws as the other two (GL 2.0 2.6.1); flat shaded, each triangle takes
// the colour of its last vertex (GL 2.0 2.14.7).
template <class G, IndexSource kSource, bool kFlat>
void IndexedStripOfAnOddCount() {
    static const GLfloat kVertices[5][2] = {
        {-0.85f, -0.75f}, {0.65f, -0.75f}, {-0.15f, 0.85f}, {-0.45f, -0.25f}, {0.35f, 0.45f}};
    static const GLfloat kColours[5][3] = {
        {0.3f, 0.2f, 0.5f}, {0.2f, 0.4f, 0.1f}, {0.4f, 0.5f, 0.2f}, {0.5f, 0.1f, 0.3f}, {0.1f, 0.3f, 0.4f}};
    static const GLuint kIndices[5] = {0, 1, 2, 3, 4};
    Black<G>();
    G::glEnable(GL_BLEND);
    G::glBlendFunc(GL_ONE, GL_ONE);
    if (kFlat) G::glShadeModel(GL_FLAT);
    DrawColouredArrays<G>(kVertices[0], kColours[0], [] { DrawIndicesFrom<G, kSource>(GL_TRIANGLE_STRIP, kIndices); });
    G::glShadeModel(GL_SMOOTH);
    G::glBlendFunc(GL_ONE, GL_ZERO);
    G::glDisable(GL_BLEND);
}
// Indexed line strips and loops that cross themselves (the vertices of the
// range rows, out of order in the array), added: where two segments cross,
// each counts once, the loop's closing segment too.
template <class G, GLenum kMode, IndexSource kSource>
void SelfCrossingIndexedLinesInSubPrograms() {
    static const GLfloat kVertices[5][2] = {
        {0.79f, -0.67f}, {-0.13f, -0.91f}, {-0.87f, -0.79f}, {-0.81f, 0.77f}, {0.83f, 0.71f}};
    static const GLfloat kColours[5][3] = {
        {0.3f, 0.1f, 0.5f}, {0.1f, 0.3f, 0.4f}, {0.4f, 0.2f, 0.3f}, {0.5f, 0.4f, 0.2f}, {0.2f, 0.5f, 0.1f}};
    static const GLuint kIndices[5] = {2, 4, 0, 3, 1};
    AddedUnderArbProgram<G>(ArbSlowChainText().c_str(), [] {
        DrawColouredArrays<G>(kVertices[0], kColours[0], [] { DrawIndicesFrom<G, kSource>(kMode, kIndices); });
    });
}
// Flat-shaded primitives of one draw under a fragment stage split into
// sub-programs, added over black: every sub-program reads the colour, and
// each fragment of a primitive takes the colour of its provoking vertex in
// all of them (GL 2.0 2.14.7): the last vertex of a line, vertex i + 2 of a
// strip's or a fan's triangle i, the first of a polygon. Every vertex has a
// colour of its own, so that a colour interpolated in any sub-program, or
// taken from another vertex, shows. The strips fold back over themselves
// (FoldedTriangleStripInSubPrograms). kArb draws the chain as an ARB
// fragment program reading fragment.color in place of the GLSL shader
// reading gl_Color: both compute the same.
enum class FlatDraw { kArrays, kRange8, kElementBuffer16 };
template <class G, GLenum kMode, FlatDraw kDraw, bool kArb>
void FlatShadedInSubPrograms() {
    static const GLfloat kFolded[6][2] = {{-0.83f, -0.71f}, {-0.83f, 0.69f},  {0.61f, -0.71f},
                                          {0.61f, 0.69f},   {-0.41f, -0.43f}, {-0.41f, 0.47f}};
    // A convex hexagon, counter-clockwise, for fans and polygons.
    static const GLfloat kHexagon[6][2] = {{-0.8f, -0.1f}, {-0.4f, -0.85f}, {0.45f, -0.8f},
                                           {0.85f, 0.05f}, {0.4f, 0.8f},    {-0.45f, 0.75f}};
    static const GLfloat kColours[6][3] = {{0.9f, 0.1f, 0.2f}, {0.1f, 0.8f, 0.3f}, {0.2f, 0.3f, 0.9f},
                                           {0.8f, 0.7f, 0.1f}, {0.1f, 0.6f, 0.7f}, {0.7f, 0.2f, 0.8f}};
    static const GLuint kIndices[6] = {0, 1, 2, 3, 4, 5};
    const auto draw = [] {
        const bool fan = kMode == GL_TRIANGLE_FAN || kMode == GL_POLYGON;
        G::glShadeModel(GL_FLAT);
        DrawColouredArrays<G>(fan ? kHexagon[0] : kFolded[0], kColours[0], [] {
            if (kDraw == FlatDraw::kArrays) return G::glDrawArrays(kMode, 0, 6);
            constexpr IndexSource kSource =
                kDraw == FlatDraw::kRange8 ? IndexSource::kClientRange8 : IndexSource::kElementBuffer16;
            DrawIndicesFrom<G, kSource>(kMode, kIndices);
        });
        G::glShadeModel(GL_SMOOTH);
    };
    if (kArb) return AddedUnderArbProgram<G>(ArbSlowChainText().c_str(), draw);
    std::string fs = "void main() {\n  vec4 r = gl_Color;\n";
    for (int i = 0; i < 60; ++i) fs += "  r = r * vec4(0.98, 0.98, 0.98, 1.0) + gl_Color.yzxw;\n";
    fs += "  gl_FragColor = r * vec4(0.02, 0.02, 0.02, 0.0);\n}\n";
    Black<G>();
    const GLuint p = GlslUse<G>("void main() { gl_FrontColor = gl_Color; gl_Position = ftransform(); }\n", fs.c_str());
    G::glEnable(GL_BLEND);
    G::glBlendFunc(GL_ONE, GL_ONE);
    draw();
    G::glBlendFunc(GL_ONE, GL_ZERO);
    G::glDisable(GL_BLEND);
    GlslEnd<G>(p);
}
// Overlapping triangles of 16-bit client indices through glDrawRangeElements,
// then of 8-bit ones through glMultiDrawElements (two lists, each of two
// triangles over each other), added.
template <class G>
void OverlappingRangeAndMultiDrawElementsInSubPrograms() {
    static const GLfloat kVertices[8][2] = {{-0.91f, -0.87f}, {0.67f, -0.59f}, {-0.31f, 0.89f},  {-0.57f, 0.73f},
                                            {0.23f, -0.93f},  {0.81f, 0.61f},  {-0.79f, -0.11f}, {0.47f, 0.17f}};
    static const GLfloat kColours[8][3] = {{0.2f, 0.3f, 0.1f}, {0.1f, 0.2f, 0.3f}, {0.3f, 0.1f, 0.2f},
                                           {0.2f, 0.2f, 0.1f}, {0.1f, 0.3f, 0.2f}, {0.3f, 0.2f, 0.1f},
                                           {0.1f, 0.1f, 0.3f}, {0.2f, 0.1f, 0.2f}};
    static const GLushort kRange[6] = {0, 1, 2, 5, 4, 3};
    static const GLubyte kFirst[6] = {6, 1, 3, 7, 0, 2}, kSecond[6] = {4, 5, 6, 2, 7, 0};
    AddedUnderArbProgram<G>(ArbSlowChainText().c_str(), [] {
        DrawColouredArrays<G>(kVertices[0], kColours[0], [] {
            G::glDrawRangeElements(GL_TRIANGLES, 0, 5, 6, GL_UNSIGNED_SHORT, kRange);
            const GLsizei counts[2] = {6, 6};
            const void* const lists[2] = {kFirst, kSecond};
            G::glMultiDrawElements(GL_TRIANGLES, counts, GL_UNSIGNED_BYTE, lists, 2);
        });
    });
}
// Two KILs over triangles of one glBegin: the second triangle, killed,
// covers part of the first, which stays whole; the third, kept, is added
// over both.
template <class G>
void OverlappingTrianglesKilledInSubPrograms() {
    static const char kText[] =
        "!!ARBfp1.0\n"
        "TEMP t, u;\n"
        "SUB t, fragment.color, {0.3, 0.2, -1, -1};\n"
        "KIL t;\n"
        "SUB u, {0.85, 0.9, 2, 2}, fragment.color;\n"
        "KIL u;\n"
        "MOV result.color, fragment.color;\n"
        "END\n";
    AddedUnderArbProgram<G>(kText, [] {
        G::glBegin(GL_TRIANGLES);
        G::glColor3f(0.5f, 0.4f, 0.2f);
        G::glVertex2f(-0.87f, -0.81f), G::glVertex2f(0.79f, -0.73f), G::glVertex2f(-0.11f, 0.83f);
        G::glColor3f(0.1f, 0.5f, 0.3f);
        G::glVertex2f(-0.47f, -0.93f), G::glVertex2f(0.43f, 0.11f), G::glVertex2f(-0.77f, 0.59f);
        G::glColor3f(0.35f, 0.3f, 0.6f);
        G::glVertex2f(-0.21f, -0.37f), G::glVertex2f(0.91f, 0.27f), G::glVertex2f(0.07f, 0.89f);
        G::glEnd();
    });
}

// A long chain of dependent multiply-adds, split into sub-programs, under the
// depth test: GL_LESS over a cleared depth and over a fixed-function quad
// drawn first at window depth 0.5 on the left. The program's triangle
// slopes from window depth 0.2 on the left to 0.8 on the right, so that it
// wins over the quad where it lies in front of it and over the cleared
// depth everywhere else. The program writes no depth of its own: its last
// sub-program may keep a temporary in register 33, where a program that
// writes depth leaves it, and each fragment keeps its interpolated depth.
template <class G>
void LongChainUnderTheDepthTest(const char* pszArb, int iDepthAfter = -1) {
    Black<G>();
    G::glEnable(GL_DEPTH_TEST);
    G::glDepthFunc(GL_LESS);
    G::glColor4f(0.5f, 0.5f, 0.5f, 1);
    G::glBegin(GL_QUADS);
    G::glVertex3f(-0.9f, -0.9f, 0), G::glVertex3f(0.2f, -0.9f, 0), G::glVertex3f(0.2f, 0.9f, 0);
    G::glVertex3f(-0.9f, 0.9f, 0);
    G::glEnd();
    GLuint p = 0;
    if (pszArb != nullptr) {
        p = ArbFragmentUse<G>(pszArb);
    } else {
        // The chain's x converges on four times the green: a depth taken
        // from it after iDepthAfter steps runs from 0.1 to 0.9 with the
        // green, across the quad's 0.5.
        std::string fs = "void main() {\n  vec4 r = gl_Color;\n";
        for (int i = 0; i < 60; ++i) {
            if (i == iDepthAfter) fs += "  gl_FragDepth = 0.1 + 0.2 * r.x;\n";
            fs += "  r = r * vec4(0.75, 0.75, 0.75, 1.0) + gl_Color.yzxw;\n";
        }
        if (iDepthAfter >= 60) fs += "  gl_FragDepth = 0.1 + 0.2 * r.x;\n";
        fs += "  gl_FragColor = r * vec4(0.25, 0.25, 0.25, 0.0);\n}\n";
        p = GlslUse<G>("void main() { gl_FrontColor = gl_Color; gl_Position = ftransform(); }\n", fs.c_str());
    }
    G::glBegin(GL_TRIANGLES);
    G::glColor4f(1, 0, 0, 0), G::glVertex3f(-0.83f, -0.85f, -0.6f);
    G::glColor4f(0, 1, 0, 1), G::glVertex3f(0.82f, -0.62f, 0.6f);
    G::glColor4f(0, 0.5f, 1, 0.75f), G::glVertex3f(-0.04f, 0.86f, 0);
    G::glEnd();
    if (pszArb != nullptr)
        ArbFragmentEnd<G>(p);
    else
        GlslEnd<G>(p);
    G::glDisable(GL_DEPTH_TEST);
}
template <class G>
void ArbLongChainUnderTheDepthTest() {
    std::string text = "!!ARBfp1.0\nTEMP r;\nMOV r, fragment.color;\n";
    for (int i = 0; i < 60; ++i) text += "MAD r, r, {0.75, 0.75, 0.75, 1}, fragment.color.yzxw;\n";
    text += "MUL result.color, r, {0.25, 0.25, 0.25, 0};\nEND\n";
    LongChainUnderTheDepthTest<G>(text.c_str());
}
template <class G>
void GlslLongChainUnderTheDepthTest() {
    LongChainUnderTheDepthTest<G>(nullptr);
}
// The same chain giving the fragment's depth after kAfter of its steps:
// at the end, the last sub-program writes it from the running value handed
// on; half-way, the depth an earlier sub-program computes is handed on to
// the last one with the running value.
template <class G, int kAfter>
void GlslLongChainWritingItsDepth() {
    LongChainUnderTheDepthTest<G>(nullptr, kAfter);
}

// A program that writes the fragment's depth: the quad drawn after it
// passes the depth test only where the program's depth (0.25) is not in
// front of it, whatever the triangle's own depth.
template <class G>
void GlslFragDepth() {
    G::glEnable(GL_DEPTH_TEST);
    G::glClearDepth(1.0);
    G::glClear(GL_DEPTH_BUFFER_BIT);
    KillingGlsl<G>("void main() { gl_FragColor = gl_Color; gl_FragDepth = 0.25; }\n", {});
    G::glColor4f(1, 1, 1, 1);
    G::glBegin(GL_QUADS);
    G::glVertex3f(-1, -1, -0.2f), G::glVertex3f(1, -1, -0.2f), G::glVertex3f(1, 1, 0.2f), G::glVertex3f(-1, 1, 0.2f);
    G::glEnd();
    G::glDisable(GL_DEPTH_TEST);
}
// A program's depth, then draws that write nothing (every fragment
// discarded, or killed by the alpha test), then the first program again at
// a nearer and at a farther depth: the farther quad loses the depth test to
// the nearer one, whatever depth the quads' vertices give.
template <class G>
void GlslFragDepthAcrossKilledDraws() {
    static const GLchar kVs[] = "void main() { gl_FrontColor = gl_Color; gl_Position = ftransform(); }\n";
    const auto quad = [](GLfloat r, GLfloat g, GLfloat b, GLfloat z) {
        G::glColor4f(r, g, b, 1);
        G::glBegin(GL_QUADS);
        G::glVertex3f(-0.75f, -0.75f, z), G::glVertex3f(0.75f, -0.75f, z), G::glVertex3f(0.75f, 0.75f, z);
        G::glVertex3f(-0.75f, 0.75f, z);
        G::glEnd();
    };
    G::glClearColor(0, 0, 0, 1);
    G::glClearDepth(1.0);
    G::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    G::glEnable(GL_DEPTH_TEST);
    G::glDepthFunc(GL_LESS);
    const GLuint depth = GlslUse<G>(kVs,
                                    "uniform float zval;\n"
                                    "void main() { gl_FragColor = vec4(gl_Color.rgb, 1.0); gl_FragDepth = zval; }\n");
    const GLint zval = G::glGetUniformLocation(depth, "zval");
    G::glUniform1f(zval, 0.8f);
    quad(1, 0, 0, 0.3f);
    const GLuint discarding = GlslUse<G>(kVs,
                                         "void main() {\n"
                                         "  if (gl_Color.r > 0.25) discard;\n"
                                         "  gl_FragColor = vec4(gl_Color.rgb, 1.0);\n"
                                         "}\n");
    quad(1, 1, 0, -0.5f);
    const GLuint transparent = GlslUse<G>(kVs, "void main() { gl_FragColor = vec4(gl_Color.rgb, 0.0); }\n");
    G::glEnable(GL_ALPHA_TEST);
    G::glAlphaFunc(GL_GREATER, 0.5f);
    quad(1, 0, 1, -0.5f);
    G::glDisable(GL_ALPHA_TEST);
    G::glUseProgram(depth);
    G::glUniform1f(zval, 0.5f);
    quad(0, 1, 0, 0.3f);
    G::glUniform1f(zval, 0.9f);
    quad(0, 0, 1, -0.5f);
    GlslEnd<G>(transparent);
    GlslEnd<G>(discarding);
    GlslEnd<G>(depth);
    G::glAlphaFunc(GL_ALWAYS, 0);
    G::glDisable(GL_DEPTH_TEST);
}
// A program writes a depth of 0.6 (from a literal, beside its own) over a
// quad whose vertices lie at 0.95; fixed-function quads follow at 0.3 on
// the left and at 0.8 on the right. Under GL_LESS only the left one wins:
// a stored 0 would keep both out, the vertices' depth would let both in.
template <class G>
void GlslFragDepthBetweenLaterQuads() {
    const auto quad = [](GLfloat x0, GLfloat x1, GLfloat windowDepth) {
        const GLfloat z = 2 * windowDepth - 1;
        G::glBegin(GL_QUADS);
        G::glVertex3f(x0, -0.75f, z), G::glVertex3f(x1, -0.75f, z), G::glVertex3f(x1, 0.75f, z);
        G::glVertex3f(x0, 0.75f, z);
        G::glEnd();
    };
    Black<G>();
    G::glEnable(GL_DEPTH_TEST);
    G::glDepthFunc(GL_LESS);
    const GLuint p = GlslUse<G>("void main() { gl_FrontColor = gl_Color; gl_Position = ftransform(); }\n",
                                "void main() { gl_FragColor = vec4(gl_Color.rgb * 0.5, 1.0); gl_FragDepth = 0.6; }\n");
    G::glColor4f(1, 0, 0, 1);
    quad(-0.9f, 0.9f, 0.95f);
    GlslEnd<G>(p);
    G::glColor4f(0, 1, 0, 1);
    quad(-0.7f, -0.1f, 0.3f);
    G::glColor4f(0, 0, 1, 1);
    quad(0.1f, 0.7f, 0.8f);
    G::glDisable(GL_DEPTH_TEST);
}
// ---- A texture with a border of one texel: four quadrants of 16 x 16
// pixels in red, green, blue and white inside a grey ring, made a 34 x 34
// image with its border by glCopyTexImage2D or given as such to
// glTexImage2D, then drawn nearest-filtered and repeated (its border
// texels unread) on a quad of 30 x 30 pixels.
#define R7V_BORDER_CALLS(X) X(glCopyTexImage2D) X(glTexParameterfv) X(glTexSubImage2D)
R7V_CALL_SET(Border, Mesa, Board, R7V_BORDER_CALLS)
#undef R7V_BORDER_CALLS
template <class G, bool kCopy>
void TextureWithABorder() {
    static constexpr GLubyte kQuadrants[4][4] = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {255, 255, 255, 0}};
    G::glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
    G::glClear(GL_COLOR_BUFFER_BIT);
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (kCopy) {
        // Window pixels 2 to 34 hold the quadrants; the copy from (1, 1)
        // takes the grey ring around them as the border.
        const auto quadrant = [](int q) {
            const auto c = [](int p) { return GLfloat(p) / 32 - 1; };
            const int x0 = 2 + 16 * (q % 2), y0 = 2 + 16 * (q / 2);
            G::glColor4f(kQuadrants[q][0] / 255.0f, kQuadrants[q][1] / 255.0f, kQuadrants[q][2] / 255.0f, 0);
            G::glBegin(GL_QUADS);
            G::glVertex2f(c(x0), c(y0)), G::glVertex2f(c(x0 + 16), c(y0)), G::glVertex2f(c(x0 + 16), c(y0 + 16));
            G::glVertex2f(c(x0), c(y0 + 16));
            G::glEnd();
        };
        for (int q = 0; q < 4; ++q) quadrant(q);
        G::glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 34, 34, 1);
    } else {
        static GLubyte image[34 * 34 * 4];
        for (int y = 0; y < 34; ++y)
            for (int x = 0; x < 34; ++x) {
                const bool border = x == 0 || y == 0 || x == 33 || y == 33;
                const GLubyte* q = kQuadrants[(y >= 17 ? 2 : 0) + (x >= 17 ? 1 : 0)];
                for (int k = 0; k < 4; ++k) image[4 * (34 * y + x) + k] = border ? 128 : q[k];
            }
        G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 34, 34, 1, GL_RGBA, GL_UNSIGNED_BYTE, image);
    }
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    G::glEnable(GL_TEXTURE_2D);
    G::glBegin(GL_QUADS);
    G::glTexCoord2f(0, 0), G::glVertex2f(0.0625f, 0.0625f);
    G::glTexCoord2f(1, 0), G::glVertex2f(1, 0.0625f);
    G::glTexCoord2f(1, 1), G::glVertex2f(1, 1);
    G::glTexCoord2f(0, 1), G::glVertex2f(0.0625f, 1);
    G::glEnd();
    EndTexture<G>(name);
    G::glColor4f(1, 1, 1, 1);
}
// ---- The border texels themselves: an 8 x 8 image of four quadrants
// (red, green, blue, white) given with a border of one texel whose four
// sides and four corners have colours of their own, and a border colour
// unlike all of them. A quad of 48 x 48 pixels reads s and t from -0.25 to
// 1.25 (4 pixels a texel): linear under GL_CLAMP, which clamps s and t to
// [0, 1] and so mixes the border texels in along the image's edges and
// keeps them mixed past it, or nearest under GL_CLAMP_TO_BORDER, which
// clamps them to [-1/16, 17/16]: the border texels past the image's edge,
// never the border colour.
// OSMesa drops the border texels of an image given with a border, so the
// reference (kBorderless) draws the same texels as a 10 x 10 image without
// a border, read at s' = (8 s + 1) / 10 (texel i of the bordered image is
// texel i + 1 of it): nearest under GL_CLAMP_TO_EDGE, whose clamp to
// [1/20, 19/20] is GL_CLAMP_TO_BORDER's of the bordered image; linear with
// GL_CLAMP's clamp of s and t to [0, 1] drawn as quads of constant s' or t'
// (1/10 or 9/10) outside the image's part of the quad. With kSubImage a
// glTexSubImage2D then replaces the bottom border row, corners and all
// (row -1 from column -1, 10 texels; row 0 of the borderless image).
template <class G, bool kToBorder, bool kBorderless, bool kSubImage = false>
void BorderTexels() {
    static constexpr GLubyte kQuadrants[4][4] = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    // Left, right, bottom and top sides, then the corners (0, 0), (9, 0),
    // (0, 9) and (9, 9).
    static constexpr GLubyte kSides[4][4] = {
        {255, 128, 0, 255}, {0, 128, 255, 255}, {128, 0, 255, 255}, {255, 255, 0, 255}};
    static constexpr GLubyte kCorners[4][4] = {
        {64, 64, 64, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}, {160, 96, 32, 255}};
    static const GLfloat kBorderColour[4] = {0.2f, 0.6f, 0.4f, 1.0f};
    G::glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
    G::glClear(GL_COLOR_BUFFER_BIT);
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    const GLint filter = kToBorder ? GL_NEAREST : GL_LINEAR;
    const GLint wrap = kBorderless ? GL_CLAMP_TO_EDGE : kToBorder ? GL_CLAMP_TO_BORDER : GL_CLAMP;
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    G::glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, kBorderColour);
    static GLubyte image[10 * 10 * 4];
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool sx = x == 0 || x == 9, sy = y == 0 || y == 9;
            const GLubyte* c = sx && sy ? kCorners[(x == 9 ? 1 : 0) + (y == 9 ? 2 : 0)]
                               : sx     ? kSides[x == 9 ? 1 : 0]
                               : sy     ? kSides[y == 9 ? 3 : 2]
                                        : kQuadrants[(y >= 5 ? 2 : 0) + (x >= 5 ? 1 : 0)];
            for (int k = 0; k < 4; ++k) image[4 * (10 * y + x) + k] = c[k];
        }
    G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 10, 10, kBorderless ? 0 : 1, GL_RGBA, GL_UNSIGNED_BYTE, image);
    if (kSubImage) {
        GLubyte row[10 * 4];
        for (int x = 0; x < 10; ++x)
            row[4 * x] = 32, row[4 * x + 1] = GLubyte(200 - 10 * x), row[4 * x + 2] = 120, row[4 * x + 3] = 255;
        const GLint at = kBorderless ? 0 : -1;
        G::glTexSubImage2D(GL_TEXTURE_2D, 0, at, at, 10, 1, GL_RGBA, GL_UNSIGNED_BYTE, row);
    }
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    G::glEnable(GL_TEXTURE_2D);
    // A quad over x0..x1, y0..y1 reading s0..s1, t0..t1.
    const auto quad = [](GLfloat x0, GLfloat x1, GLfloat y0, GLfloat y1, GLfloat s0, GLfloat s1, GLfloat t0,
                         GLfloat t1) {
        G::glBegin(GL_QUADS);
        G::glTexCoord2f(s0, t0), G::glVertex2f(x0, y0);
        G::glTexCoord2f(s1, t0), G::glVertex2f(x1, y0);
        G::glTexCoord2f(s1, t1), G::glVertex2f(x1, y1);
        G::glTexCoord2f(s0, t1), G::glVertex2f(x0, y1);
        G::glEnd();
    };
    if (!kBorderless) {
        quad(-0.75f, 0.75f, -0.75f, 0.75f, -0.25f, 1.25f, -0.25f, 1.25f);
    } else if (kToBorder) {
        quad(-0.75f, 0.75f, -0.75f, 0.75f, -0.1f, 1.1f, -0.1f, 1.1f);
    } else {
        // s = 0 and s = 1 fall on x = -0.5 and x = 0.5, pixel edges.
        static constexpr GLfloat kEdge[4] = {-0.75f, -0.5f, 0.5f, 0.75f};
        static constexpr GLfloat kFrom[3] = {0.1f, 0.1f, 0.9f}, kTo[3] = {0.1f, 0.9f, 0.9f};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                quad(kEdge[i], kEdge[i + 1], kEdge[j], kEdge[j + 1], kFrom[i], kTo[i], kFrom[j], kTo[j]);
    }
    EndTexture<G>(name);
    G::glColor4f(1, 1, 1, 1);
}
// ---- A vertex program that writes both faces' colours and secondary
// colours and reads no vertex input but the position: its outputs split
// across sub-programs, one of which fetches nothing. Two-sided colour off
// or on; the pixel program shows the primary colour in the upper half and
// the secondary in the lower, a front-facing quad on the left and a
// back-facing one on the right.
template <class G, bool kTwoSide>
void GlslFaceColours() {
    Black<G>();
    const GLuint p = GlslUse<G>(
        "void main() { gl_Position = gl_Vertex;\n"
        "  gl_FrontColor = vec4(0.0, 0.5, 0.0, 0.0);\n"
        "  gl_BackColor = vec4(0.0, 0.0, 0.5, 0.0);\n"
        "  gl_FrontSecondaryColor = vec4(0.0, 0.25, 0.0, 0.0);\n"
        "  gl_BackSecondaryColor = vec4(0.0, 0.0, 0.25, 0.0);\n"
        "}\n",
        "uniform bool secondary;\n"
        "void main() { gl_FragColor = secondary ? gl_SecondaryColor : gl_Color; }\n");
    const GLint secondary = G::glGetUniformLocation(p, "secondary");
    if (kTwoSide) G::glEnable(GL_VERTEX_PROGRAM_TWO_SIDE);
    const auto quad = [](GLfloat x0, GLfloat y0, GLfloat x1, GLfloat y1) {
        G::glBegin(GL_QUADS);
        G::glVertex2f(x0, y0), G::glVertex2f(x1, y0), G::glVertex2f(x1, y1), G::glVertex2f(x0, y1);
        G::glEnd();
    };
    for (int s = 0; s < 2; ++s) {
        G::glUniform1i(secondary, s);
        const GLfloat y0 = s ? -0.9f : 0.1f, y1 = s ? -0.1f : 0.9f;
        quad(-0.9f, y0, -0.1f, y1);
        quad(0.9f, y0, 0.1f, y1);
    }
    G::glDisable(GL_VERTEX_PROGRAM_TWO_SIDE);
    GlslEnd<G>(p);
}
// ---- Projected texture coordinates: the 4 x 4 texture of the textured
// quad, sampled at (s / q, t / q). The first scene gives q at each vertex,
// the same q on all four corners of one quad and a different q at each
// corner of a second (the division happens per fragment, so the second
// quad is drawn in perspective); the second
// makes q with the texture matrix from s and t given with q = 1.
// clang-format off
#define R7V_PROJECTED_CALLS(X) X(glTexCoord4f) X(glMatrixMode) X(glLoadMatrixf) X(glLoadIdentity)
// clang-format on
R7V_CALL_SET(Projected, Mesa, Board, R7V_PROJECTED_CALLS)
#undef R7V_PROJECTED_CALLS

template <class G>
void ProjectedTexCoordQuad(bool bMatrix) {
    const GLuint name = BlackAndNearestTexture4x4<G>();
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    G::glEnable(GL_TEXTURE_2D);
    G::glColor3f(1, 1, 1);
    if (bMatrix) {
        // q = 1 + s / 2 + t / 4 and s, t doubled: a projective last row.
        static const GLfloat m[16] = {2, 0, 0, 0.5f, 0, 2, 0, 0.25f, 0, 0, 1, 0, 0, 0, 0, 1};
        G::glMatrixMode(GL_TEXTURE);
        G::glLoadMatrixf(m);
        G::glBegin(GL_QUADS);
        G::glTexCoord2f(0, 0), G::glVertex2f(-0.8f, -0.8f);
        G::glTexCoord2f(1, 0), G::glVertex2f(0.8f, -0.8f);
        G::glTexCoord2f(1, 1), G::glVertex2f(0.8f, 0.8f);
        G::glTexCoord2f(0, 1), G::glVertex2f(-0.8f, 0.8f);
        G::glEnd();
        G::glLoadIdentity();
        G::glMatrixMode(GL_MODELVIEW);
    } else {
        G::glBegin(GL_QUADS);
        G::glTexCoord4f(0, 0, 0, 2), G::glVertex2f(-0.9f, -0.9f);
        G::glTexCoord4f(2, 0, 0, 2), G::glVertex2f(-0.1f, -0.9f);
        G::glTexCoord4f(2, 2, 0, 2), G::glVertex2f(-0.1f, 0.9f);
        G::glTexCoord4f(0, 2, 0, 2), G::glVertex2f(-0.9f, 0.9f);
        // s, t and q are affine over the second quad (q = 0.5 + 2.5 x + 0.5 y
        // in the quad's own unit square), so either diagonal splits it into
        // triangles of the same values.
        G::glTexCoord4f(0, 0, 0, 0.5f), G::glVertex2f(0.1f, -0.9f);
        G::glTexCoord4f(3, 0, 0, 3), G::glVertex2f(0.9f, -0.9f);
        G::glTexCoord4f(3, 1, 0, 3.5f), G::glVertex2f(0.9f, 0.9f);
        G::glTexCoord4f(0, 1, 0, 1), G::glVertex2f(0.1f, 0.9f);
        G::glEnd();
    }
    G::glDisable(GL_TEXTURE_2D);
    G::glDeleteTextures(1, &name);
}
template <class G>
void ProjectedTexCoords() {
    ProjectedTexCoordQuad<G>(false);
}
template <class G>
void ProjectedByTheTextureMatrix() {
    ProjectedTexCoordQuad<G>(true);
}

// ---- Draws in a row: sixteen small triangles from client arrays, each by
// its own glDrawElements of three indices past the first, colours from an
// interleaved array. Each draw writes its indices into the command buffer
// before its passes' state; a buffer that fills while that state is written
// must not leave the draw naming indices the next buffer overwrites.
// clang-format off
#define R7V_FLUSH_CALLS(X) X(glFinish)
// clang-format on
R7V_CALL_SET(Flush, Mesa, Board, R7V_FLUSH_CALLS)
#undef R7V_FLUSH_CALLS

template <class G>
void ManyElementDraws() {
    Black<G>();
    static GLfloat v[16 * 3][5];
    static GLushort idx[16 * 3];
    for (int i = 0; i < 16; ++i) {
        const float x = -0.95f + 0.48f * float(i % 4), y = -0.95f + 0.48f * float(i / 4);
        const float corners[3][2] = {{x, y}, {x + 0.4f, y}, {x + 0.2f, y + 0.4f}};
        for (int k = 0; k < 3; ++k) {
            GLfloat* e = v[3 * i + k];
            e[0] = corners[k][0], e[1] = corners[k][1];
            e[2] = float(i & 1), e[3] = float((i >> 1) & 1), e[4] = i < 8 ? 1.0f : 0.5f;
            idx[3 * i + k] = GLushort(3 * i + k);
        }
    }
    G::glVertexPointer(2, GL_FLOAT, sizeof v[0], &v[0][0]);
    G::glColorPointer(3, GL_FLOAT, sizeof v[0], &v[0][2]);
    G::glEnableClientState(GL_VERTEX_ARRAY);
    G::glEnableClientState(GL_COLOR_ARRAY);
    for (int i = 0; i < 16; ++i) G::glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, idx + 3 * i);
    G::glDisableClientState(GL_COLOR_ARRAY);
    G::glDisableClientState(GL_VERTEX_ARRAY);
    // The last draws may wait in the device's queue of indexed draws, which
    // glFlush leaves for a back buffer: glFinish sends them before the
    // board's stream is decoded.
    G::glFinish();
}

// ---- Cube maps, three-dimensional textures and block-compressed images.
// clang-format off
#define R7V_TEXTURE_KIND_CALLS(X) X(glTexImage3D) X(glCompressedTexImage2D) X(glTexGeni) X(glTexCoord3f) X(glTexParameterfv) X(glUniform1i) X(glTexEnvfv)
// clang-format on
R7V_CALL_SET(Kinds, Mesa, Board, R7V_TEXTURE_KIND_CALLS)
#undef R7V_TEXTURE_KIND_CALLS

// The border colour of a texture first drawn with repeated coordinates,
// then clamped to its border: the colour given before any mode read it is
// the one the clamped quad shows.
template <class G>
void TextureBorderAfterRepeat() {
    Black<G>();
    const GLuint name = Texture4x4<G>(GL_NEAREST, GL_REPEAT, GL_REPEAT, GL_REPLACE);
    const GLfloat border[4] = {0.2f, 0.6f, 1.0f, 0.4f};
    G::glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    TexturedRect<G>(-0.9f, -0.9f, -0.05f, 0.9f, -0.5f, -0.5f, 1.5f, 1.5f);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    TexturedRect<G>(0.05f, -0.9f, 0.9f, 0.9f, -0.5f, -0.5f, 1.5f, 1.5f);
    EndTexture<G>(name);
}

// A 4 x 4 x 4 volume whose texels differ in every channel along each axis,
// so that a sample taken from the wrong slice or blended over the wrong
// pair of slices shows in blue and alpha.
template <class G>
GLuint Volume4x4x4(GLint filter, GLint wrapR) {
    static const auto texels = [] {
        std::vector<GLubyte> v(4 * 4 * 4 * 4);
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) {
                    GLubyte* p = &v[size_t(((k * 4 + j) * 4 + i) * 4)];
                    p[0] = GLubyte(20 + 70 * i), p[1] = GLubyte(15 + 60 * j + 10 * k);
                    p[2] = GLubyte(30 + 75 * k), p[3] = GLubyte(255 - 50 * k - 5 * i);
                }
        return v;
    }();
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_3D, name);
    G::glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA, 4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    G::glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, filter);
    G::glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, filter);
    G::glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, wrapR);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    return name;
}
// A quad of s and t from 0 to 1 whose r runs from r0 on its left to r1 on
// its right.
template <class G>
void VolumeRect(float x0, float y0, float x1, float y1, float r0, float r1) {
    G::glBegin(GL_QUADS);
    G::glTexCoord3f(0, 0, r0), G::glVertex2f(x0, y0);
    G::glTexCoord3f(1, 0, r1), G::glVertex2f(x1, y0);
    G::glTexCoord3f(1, 1, r1), G::glVertex2f(x1, y1);
    G::glTexCoord3f(0, 1, r0), G::glVertex2f(x0, y1);
    G::glEnd();
}
// Linear filtering across slices: quads at fixed r between and on slice
// centres, and one whose r crosses every slice and the repeat seam.
template <class G>
void VolumeTrilinear() {
    Black<G>();
    const GLuint name = Volume4x4x4<G>(GL_LINEAR, GL_REPEAT);
    G::glEnable(GL_TEXTURE_3D);
    const float r[4] = {0.05f, 0.375f, 0.6f, 0.9f};
    for (int k = 0; k < 4; ++k) VolumeRect<G>(-0.9f + 0.45f * k, 0.1f, -0.5f + 0.45f * k, 0.9f, r[k], r[k]);
    VolumeRect<G>(-0.9f, -0.9f, 0.9f, -0.1f, -0.25f, 1.25f);
    G::glDisable(GL_TEXTURE_3D);
    G::glDeleteTextures(1, &name);
}
// Nearest slices under each wrap mode of r, r from -1 to 2 across a strip.
template <class G>
void VolumeWrapModes() {
    Black<G>();
    const GLint modes[4] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, GL_CLAMP_TO_BORDER};
    const GLfloat border[4] = {0.8f, 0.2f, 0.4f, 0.6f};
    for (int m = 0; m < 4; ++m) {
        const GLuint name = Volume4x4x4<G>(GL_NEAREST, modes[m]);
        G::glTexParameterfv(GL_TEXTURE_3D, GL_TEXTURE_BORDER_COLOR, border);
        G::glEnable(GL_TEXTURE_3D);
        VolumeRect<G>(-0.9f, -0.9f + 0.45f * m, 0.9f, -0.5f + 0.45f * m, -1.0f, 2.0f);
        G::glDisable(GL_TEXTURE_3D);
        G::glDeleteTextures(1, &name);
    }
}

// A cube map of 2 x 2 faces, each face's texels its own colours, so that a
// wrong face or a face read turned shows.
template <class G>
GLuint CubeMap2x2() {
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    for (int f = 0; f < 6; ++f) {
        GLubyte texels[16];
        for (int i = 0; i < 4; ++i) {
            texels[4 * i + 0] = GLubyte(f & 1 ? 200 : 40 + 30 * i);
            texels[4 * i + 1] = GLubyte(f & 2 ? 220 - 40 * i : 30);
            texels[4 * i + 2] = GLubyte(f & 4 ? 240 : 20 + 50 * f + 10 * i);
            texels[4 * i + 3] = GLubyte(255 - 20 * f - 5 * i);
        }
        G::glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                        texels);
    }
    G::glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    G::glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    return name;
}
// Six quads, one toward each face's major axis, their directions spread
// over the face so that each of its texels is read.
template <class G>
void CubeFaceQuads() {
    for (int f = 0; f < 6; ++f) {
        const int axis = f / 2;
        const float sign = f & 1 ? -1.0f : 1.0f;
        const float x0 = -0.9f + 0.6f * (f % 3), y0 = f < 3 ? 0.05f : -0.9f;
        // The fourth corner is the second and the fourth less the first:
        // the directions are affine over the quad, so either diagonal
        // splits it into triangles of the same values.
        const float corner[4][2] = {{-0.8f, -0.7f}, {0.7f, -0.8f}, {0.75f, 0.7f}, {-0.75f, 0.8f}};
        const float place[4][2] = {{0, 0}, {0.5f, 0}, {0.5f, 0.8f}, {0, 0.8f}};
        G::glBegin(GL_QUADS);
        for (int v = 0; v < 4; ++v) {
            float d[3];
            d[axis] = sign, d[(axis + 1) % 3] = corner[v][0], d[(axis + 2) % 3] = corner[v][1];
            G::glTexCoord3f(d[0], d[1], d[2]);
            G::glVertex2f(x0 + place[v][0], y0 + place[v][1]);
        }
        G::glEnd();
    }
}
template <class G>
void CubeMapDirections() {
    Black<G>();
    const GLuint name = CubeMap2x2<G>();
    G::glEnable(GL_TEXTURE_CUBE_MAP);
    CubeFaceQuads<G>();
    G::glDisable(GL_TEXTURE_CUBE_MAP);
    G::glDeleteTextures(1, &name);
}
// The bw x bw blocks of face f of level l of a block-compressed cube map
// (16 bytes a block with alpha, else 8), each block's end points and codes
// from the face, the level and the block.
std::vector<GLubyte> CubeFaceBlocks(bool alpha, int bw, int f, int l) {
    const int blockBytes = alpha ? 16 : 8;
    std::vector<GLubyte> blocks(size_t(bw * bw * blockBytes));
    for (int by = 0; by < bw; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            GLubyte* b = &blocks[size_t((by * bw + bx) * blockBytes)];
            if (alpha) {
                b[0] = GLubyte(0xF0 - 20 * f - 3 * l), b[1] = GLubyte(0x10 + 8 * (bx & 7) + 5 * l);
                for (int k = 2; k < 8; ++k) b[k] = GLubyte((bx * 29 + by * 53 + k * 17 + f * 7 + l * 41) & 255);
                b += 8;
            }
            // c0 above c1 as 16-bit numbers: four colours.
            const unsigned c0 =
                unsigned(31 - 4 * f) << 11 | unsigned((bx * 2 + by + 9 * l) & 63) << 5 | unsigned(f * 5);
            const unsigned c1 = unsigned((f * 5 + by + 3 * l) & 15) << 6 | unsigned((bx + 3 * by + 7 * l) & 31);
            b[0] = GLubyte(c0 & 255), b[1] = GLubyte(c0 >> 8), b[2] = GLubyte(c1 & 255), b[3] = GLubyte(c1 >> 8);
            for (int k = 4; k < 8; ++k) b[k] = GLubyte((bx * 37 + by * 11 + k * 71 + f * 13 + l * 23) & 255);
        }
    return blocks;
}
// A block-compressed cube map of kSide x kSide faces, every block of every
// face colours of its own (end points from the face and the block, codes
// from both), nearest-filtered and drawn by the six quads of the directions
// scene: a face read from another face's place, or a block from another
// block's, shows. Faces of 8 texels lie in the smallest tile block, of 64 in
// thin tiles and of 128 in large ones.
template <class G, GLenum kFormat, int kSide>
void CompressedCubeMap() {
    Black<G>();
    const bool alpha = kFormat != GL_COMPRESSED_RGB_S3TC_DXT1_EXT && kFormat != GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    const int bw = (kSide + 3) / 4;
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    for (int f = 0; f < 6; ++f) {
        const std::vector<GLubyte> blocks = CubeFaceBlocks(alpha, bw, f, 0);
        G::glCompressedTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 0, kFormat, kSide, kSide, 0,
                                  GLsizei(blocks.size()), blocks.data());
    }
    G::glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    G::glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    G::glEnable(GL_TEXTURE_CUBE_MAP);
    CubeFaceQuads<G>();
    G::glDisable(GL_TEXTURE_CUBE_MAP);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    G::glDeleteTextures(1, &name);
}
// A mipmapped block-compressed cube map of 32 x 32 faces, every level of
// every face blocks of its own, drawn by the six quads of the directions
// scene into four quarters of the window, each quarter's level of detail
// held to one level by the minimum and maximum LOD: level 0 (its faces
// one after another, each in tiles of its own), level 1 (16 x 16, the
// first level packed in one block a face), level 3 (4 x 4, at its place in
// the packed block) and level 5 (1 x 1, the last place of the block). A
// face, a level or a block read from another's place shows.
template <class G, GLenum kFormat>
void MipmappedCompressedCubeMap() {
    constexpr int kFace = 32, kLevels = 6;
    Black<G>();
    const bool alpha = kFormat != GL_COMPRESSED_RGB_S3TC_DXT1_EXT && kFormat != GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    for (int l = 0; l < kLevels; ++l) {
        const int side = kFace >> l, bw = (side + 3) / 4;
        for (int f = 0; f < 6; ++f) {
            const std::vector<GLubyte> blocks = CubeFaceBlocks(alpha, bw, f, l);
            G::glCompressedTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), l, kFormat, side, side, 0,
                                      GLsizei(blocks.size()), blocks.data());
        }
    }
    G::glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    G::glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    G::glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    G::glEnable(GL_TEXTURE_CUBE_MAP);
    // The directions turned a little, so that no pixel centre's s or t
    // falls on an edge between texels, which either side may take.
    G::glMatrixMode(GL_TEXTURE);
    G::glRotatef(4.0f, 0.3f, 0.5f, 0.8f);
    G::glMatrixMode(GL_MODELVIEW);
    const int levels[4] = {0, 1, 3, 5};
    for (int q = 0; q < 4; ++q) {
        G::glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_LOD, levels[q]);
        G::glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LOD, levels[q]);
        G::glViewport(kSide / 2 * (q & 1), kSide / 2 * (q >> 1), kSide / 2, kSide / 2);
        CubeFaceQuads<G>();
    }
    G::glViewport(0, 0, kSide, kSide);
    G::glMatrixMode(GL_TEXTURE);
    G::glLoadIdentity();
    G::glMatrixMode(GL_MODELVIEW);
    G::glDisable(GL_TEXTURE_CUBE_MAP);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    G::glDeleteTextures(1, &name);
}
template <class G>
void MipmappedCompressedCubeMapDxt1() {
    MipmappedCompressedCubeMap<G, GL_COMPRESSED_RGB_S3TC_DXT1_EXT>();
}
template <class G>
void MipmappedCompressedCubeMapDxt5() {
    MipmappedCompressedCubeMap<G, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT>();
}
template <class G>
void CompressedCubeMapDxt1Of8() {
    CompressedCubeMap<G, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8>();
}
template <class G>
void CompressedCubeMapDxt3Of64() {
    CompressedCubeMap<G, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 64>();
}
template <class G>
void CompressedCubeMapDxt5Of128() {
    CompressedCubeMap<G, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 128>();
}
// Texture coordinates generated from the eye-space normal (GL_NORMAL_MAP)
// or its reflection of the eye direction (GL_REFLECTION_MAP): a grid of
// quads whose normals turn toward every face.
template <class G>
void CubeMapTexGen(GLint mode) {
    Black<G>();
    const GLuint name = CubeMap2x2<G>();
    for (GLenum c : {GL_S, GL_T, GL_R}) G::glTexGeni(c, GL_TEXTURE_GEN_MODE, mode);
    G::glEnable(GL_TEXTURE_GEN_S), G::glEnable(GL_TEXTURE_GEN_T), G::glEnable(GL_TEXTURE_GEN_R);
    G::glEnable(GL_TEXTURE_CUBE_MAP);
    // Triangles, so that the per-vertex coordinates are interpolated alike
    // whatever the split of a polygon.
    G::glBegin(GL_TRIANGLES);
    for (int q = 0; q < 18; ++q) {
        const float x0 = -0.9f + 0.6f * float(q % 6 / 2), y0 = -0.9f + 0.6f * float(q / 6);
        const float place[2][3][2] = {{{0, 0}, {0.5f, 0}, {0, 0.5f}}, {{0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}}};
        for (int v = 0; v < 3; ++v) {
            // Unit normals spread around the sphere, each triangle its own turn.
            const float a = 0.35f * float(q) + 1.3f * float(v), b = -1.2f + 0.15f * float(q) + 0.4f * float(v & 1);
            G::glNormal3f(std::cos(b) * std::cos(a), std::cos(b) * std::sin(a), std::sin(b));
            G::glVertex3f(x0 + place[q & 1][v][0], y0 + place[q & 1][v][1], -0.5f);
        }
    }
    G::glEnd();
    G::glDisable(GL_TEXTURE_CUBE_MAP);
    G::glDisable(GL_TEXTURE_GEN_S), G::glDisable(GL_TEXTURE_GEN_T), G::glDisable(GL_TEXTURE_GEN_R);
    G::glNormal3f(0, 0, 1);
    G::glDeleteTextures(1, &name);
}
template <class G>
void CubeMapNormalMap() {
    CubeMapTexGen<G>(GL_NORMAL_MAP);
}
template <class G>
void CubeMapReflectionMap() {
    CubeMapTexGen<G>(GL_REFLECTION_MAP);
}
// A GLSL samplerCube read at the interpolated texture coordinates.
template <class G>
void GlslSamplerCube() {
    Black<G>();
    const GLuint name = CubeMap2x2<G>();
    const GLuint p = GlslUse<G>(
        "varying vec3 direction;\n"
        "void main() { direction = gl_MultiTexCoord0.xyz;\n"
        "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
        "uniform samplerCube cube;\n"
        "varying vec3 direction;\n"
        "void main() { gl_FragColor = textureCube(cube, direction); }\n");
    G::glUniform1i(G::glGetUniformLocation(p, "cube"), 0);
    CubeFaceQuads<G>();
    GlslEnd<G>(p);
    G::glDeleteTextures(1, &name);
}
// Two textures, incomplete: the first, bound to GL_TEXTURE_2D, of a 4 x 4
// level 0 alone under the default mipmap filter; the second given no image.
template <class G>
void IncompleteTextures(GLuint (&names)[2]) {
    G::glGenTextures(2, names);
    const GLubyte texels[4 * 4 * 4] = {200, 100, 50, 25};
    G::glBindTexture(GL_TEXTURE_2D, names[0]);
    G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
}
// GLSL samplers of incomplete textures read (0, 0, 0, 1), written as
// .abgr so that it shows red: a sampler2D of a level 0 alone under the
// default mipmap filter, then of a texture given no image; a samplerCube
// of one face alone, then of six faces one of which has another size.
template <class G>
void GlslSampler2dOfIncompleteTextures() {
    Black<G>();
    GLuint names[2] = {};
    IncompleteTextures<G>(names);
    const GLuint p = GlslUse<G>(
        "varying vec2 st;\n"
        "void main() { st = gl_MultiTexCoord0.st; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
        "uniform sampler2D image;\n"
        "varying vec2 st;\n"
        "void main() { gl_FragColor = texture2D(image, st) * vec4(0.5, 0.75, 1.0, 0.5) + vec4(0.25, 0.125, 0.5, 0.0); }\n");
    G::glUniform1i(G::glGetUniformLocation(p, "image"), 0);
    TexturedRect<G>(-0.9f, -0.9f, 0.9f, -0.05f, 0, 0, 1, 1);
    G::glBindTexture(GL_TEXTURE_2D, names[1]);
    TexturedRect<G>(-0.9f, 0.05f, 0.9f, 0.9f, 0, 0, 1, 1);
    GlslEnd<G>(p);
    G::glDeleteTextures(2, names);
}
template <class G>
void GlslSamplerCubeOfIncompleteTextures() {
    Black<G>();
    GLuint names[2] = {};
    G::glGenTextures(2, names);
    const GLubyte texels[4 * 4 * 4] = {200, 100, 50, 25};
    G::glBindTexture(GL_TEXTURE_CUBE_MAP, names[0]);
    G::glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    G::glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    G::glBindTexture(GL_TEXTURE_CUBE_MAP, names[1]);
    for (int f = 0; f < 6; ++f) {
        const GLsizei side = f == 4 ? 4 : 2;
        G::glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 0, GL_RGBA, side, side, 0, GL_RGBA,
                        GL_UNSIGNED_BYTE, texels);
    }
    G::glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    const GLuint p = GlslUse<G>(
        "varying vec3 direction;\n"
        "void main() { direction = gl_MultiTexCoord0.xyz;\n"
        "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
        "uniform samplerCube cube;\n"
        "varying vec3 direction;\n"
        "void main() { gl_FragColor = textureCube(cube, direction) * vec4(0.5, 0.75, 1.0, 0.5) + vec4(0.25, 0.125, 0.5, 0.0); }\n");
    G::glUniform1i(G::glGetUniformLocation(p, "cube"), 0);
    for (int k = 0; k < 2; ++k) {
        G::glBindTexture(GL_TEXTURE_CUBE_MAP, names[k]);
        const float y0 = k == 0 ? -0.9f : 0.05f;
        G::glBegin(GL_QUADS);
        G::glTexCoord3f(1, -0.5f, -0.5f), G::glVertex2f(-0.9f, y0);
        G::glTexCoord3f(1, 0.5f, -0.5f), G::glVertex2f(0.0f, y0);
        G::glTexCoord3f(0.2f, 0.5f, 1), G::glVertex2f(0.0f, y0 + 0.85f);
        G::glTexCoord3f(0.2f, -0.5f, 1), G::glVertex2f(-0.9f, y0 + 0.85f);
        // A direction of no length, as well.
        G::glTexCoord3f(0, 0, 0), G::glVertex2f(0.05f, y0);
        G::glVertex2f(0.9f, y0), G::glVertex2f(0.9f, y0 + 0.85f), G::glVertex2f(0.05f, y0 + 0.85f);
        G::glEnd();
    }
    GlslEnd<G>(p);
    G::glDeleteTextures(2, names);
}
// Samples whose coordinates the pixel program computes before it samples:
// textureCube at a constant direction (GLSL 1.10 leaves a direction of no
// length undefined: this one has a major axis), at directions a uniform
// gives, one quad toward each face and its texels, scaled so that the
// face's s and t are divided by the major axis, and at a constant
// direction into an incomplete cube map, which reads (0, 0, 0, 1).
template <class G>
void GlslSamplerCubeAtComputedDirections() {
    Black<G>();
    const GLuint name = CubeMap2x2<G>();
    GLuint incomplete = 0;
    G::glGenTextures(1, &incomplete);
    const GLuint constant = GlslUse<G>("void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
                                       "uniform samplerCube cube;\n"
                                       "void main() { gl_FragColor = textureCube(cube, vec3(1.0, 0.5, -0.25)); }\n");
    G::glUniform1i(G::glGetUniformLocation(constant, "cube"), 0);
    TexturedRect<G>(-0.9f, 0.6f, -0.4f, 0.9f, 0, 0, 1, 1);
    G::glBindTexture(GL_TEXTURE_CUBE_MAP, incomplete);
    const GLubyte texel[4] = {200, 100, 50, 25};
    G::glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    G::glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    TexturedRect<G>(-0.3f, 0.6f, 0.2f, 0.9f, 0, 0, 1, 1);
    GlslEnd<G>(constant);
    G::glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    const GLuint turned = GlslUse<G>(
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
        "uniform samplerCube cube;\n"
        "uniform vec4 towards;\n"
        "void main() { gl_FragColor = textureCube(cube, towards.xyz * towards.w + vec3(0.0, 0.0, 0.0625)); }\n");
    G::glUniform1i(G::glGetUniformLocation(turned, "cube"), 0);
    const GLint towards = G::glGetUniformLocation(turned, "towards");
    // Each face's major axis with its s and t off the middle, four ways.
    for (int f = 0; f < 6; ++f)
        for (int k = 0; k < 4; ++k) {
            float d[3] = {0, 0, 0};
            d[f / 2] = f & 1 ? -1.0f : 1.0f;
            d[(f / 2 + 1) % 3] = k & 1 ? 0.5f : -0.375f;
            d[(f / 2 + 2) % 3] = k & 2 ? 0.625f : -0.25f;
            G::glUniform4f(towards, d[0], d[1], d[2], 0.5f + 0.5f * float(k));
            const float x0 = -0.9f + 0.3f * float(f), y0 = -0.9f + 0.35f * float(k);
            TexturedRect<G>(x0, y0, x0 + 0.25f, y0 + 0.3f, 0, 0, 1, 1);
        }
    GlslEnd<G>(turned);
    G::glDeleteTextures(1, &incomplete);
    G::glDeleteTextures(1, &name);
}
// The program of `pszVertex` and `pszFragment`, its sampler `pszSampler`
// of unit 0, over a quad of texture coordinates 0 to 1; then the texture
// `name` deleted.
template <class G>
void GlslSampledRect(GLuint name, const char* pszVertex, const char* pszFragment, const char* pszSampler) {
    const GLuint p = GlslUse<G>(pszVertex, pszFragment);
    G::glUniform1i(G::glGetUniformLocation(p, pszSampler), 0);
    TexturedRect<G>(-0.9f, -0.9f, 0.9f, 0.9f, 0, 0, 1, 1);
    GlslEnd<G>(p);
    G::glDeleteTextures(1, &name);
}
// A sampler2D read at coordinates each fragment computes from a varying:
// scaled and moved, so that the image repeats over the quad, and
// swizzled, so that s and t change places.
template <class G>
void GlslSampler2dAtComputedCoordinates() {
    Black<G>();
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    GLubyte texels[4 * 4 * 4];
    for (int i = 0; i < 16; ++i) {
        texels[4 * i + 0] = GLubyte(15 * i + 10), texels[4 * i + 1] = GLubyte(250 - 13 * i);
        texels[4 * i + 2] = GLubyte(i & 5 ? 220 : 40), texels[4 * i + 3] = GLubyte(255 - 7 * i);
    }
    G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    GlslSampledRect<G>(
        name,
        "varying vec2 st;\n"
        "void main() { st = gl_MultiTexCoord0.st; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
        "uniform sampler2D image;\n"
        "varying vec2 st;\n"
        "void main() { gl_FragColor = texture2D(image, st.ts * vec2(2.0, 3.0) - vec2(0.3, 0.1)); }\n",
        "image");
}
// Swizzles of texture samples that move components between the sample's
// halves (x, y and z, w), one quad each, of a texture of four distinct
// components and of one without an image (read as (0, 0, 0, 1)): a
// component written from the wrong half shows.
template <class G>
void GlslSwizzlesAcrossTheHalvesOfSamples() {
    Black<G>();
    GLuint names[2] = {};
    G::glGenTextures(2, names);
    const GLubyte texel[4] = {64, 128, 192, 255};
    G::glBindTexture(GL_TEXTURE_2D, names[0]);
    G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const char* const colours[] = {
        "texture2D(image, st).abgr",
        "texture2D(image, st).wzyx",
        "texture2D(image, st).zwxy",
        "texture2D(image, st).bgra",
        "texture2D(image, st).zyxw * 0.5 + vec4(0.25, 0.125, 0.0625, 0.0)",
    };
    for (int k = 0; k < 5; ++k) {
        const std::string fs =
            std::string("uniform sampler2D image;\nvarying vec2 st;\nvoid main() { gl_FragColor = ") + colours[k] +
            "; }\n";
        const GLuint p = GlslUse<G>(
            "varying vec2 st;\n"
            "void main() { st = gl_MultiTexCoord0.st;\n"
            "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
            fs.c_str());
        G::glUniform1i(G::glGetUniformLocation(p, "image"), 0);
        const float x0 = -0.9f + 0.36f * float(k);
        for (int n = 0; n < 2; ++n) {
            G::glBindTexture(GL_TEXTURE_2D, names[n]);
            const float y0 = n == 0 ? -0.9f : 0.05f;
            TexturedRect<G>(x0, y0, x0 + 0.32f, y0 + 0.85f, 0, 0, 1, 1);
        }
        GlslEnd<G>(p);
    }
    G::glDeleteTextures(2, names);
}
// Varyings the two stages meet in different orders: the vertex program
// writes v before st, the pixel program samples at st before it reads v
// (and the second quad's program reads only st, the vertex program still
// writing v): each varying reaches the program under its own name.
template <class G>
void GlslVaryingsMetInAnotherOrder() {
    Black<G>();
    GLuint name = 0;
    G::glGenTextures(1, &name);
    const GLubyte texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    G::glBindTexture(GL_TEXTURE_2D, name);
    G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const char* const colours[] = {
        "texture2D(image, st) * 0.5 + v.wzyx * 0.5",
        "texture2D(image, st)",
    };
    for (int k = 0; k < 2; ++k) {
        const std::string fs =
            std::string("uniform sampler2D image;\nvarying vec4 v;\nvarying vec2 st;\nvoid main() { gl_FragColor = ") +
            colours[k] + "; }\n";
        const GLuint p = GlslUse<G>(
            "varying vec4 v;\n"
            "varying vec2 st;\n"
            "void main() { v = gl_Color; st = gl_MultiTexCoord0.st;\n"
            "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
            fs.c_str());
        G::glUniform1i(G::glGetUniformLocation(p, "image"), 0);
        const float x0 = k == 0 ? -0.9f : 0.05f;
        G::glColor4f(0.125f, 0.375f, 0.625f, 0.875f);
        TexturedRect<G>(x0, -0.9f, x0 + 0.85f, 0.9f, 0, 0, 1, 1);
        GlslEnd<G>(p);
    }
    G::glDeleteTextures(1, &name);
}
// A GLSL sampler3D under linear filtering, r from the texture coordinates.
template <class G>
void GlslSampler3d() {
    Black<G>();
    const GLuint name = Volume4x4x4<G>(GL_LINEAR, GL_CLAMP_TO_EDGE);
    const GLuint p = GlslUse<G>(
        "varying vec3 str;\n"
        "void main() { str = gl_MultiTexCoord0.xyz;\n"
        "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
        "uniform sampler3D volume;\n"
        "varying vec3 str;\n"
        "void main() { gl_FragColor = texture3D(volume, str); }\n");
    G::glUniform1i(G::glGetUniformLocation(p, "volume"), 0);
    VolumeRect<G>(-0.9f, -0.9f, 0.9f, 0.9f, -0.1f, 1.1f);
    GlslEnd<G>(p);
    G::glDeleteTextures(1, &name);
}

// The 16-bit texel formats with alpha: four bits a channel, and five a
// colour channel with one of alpha.
template <class G>
void TextureSixteenBitAlphaFormats() {
    Black<G>();
    std::vector<GLubyte> texels(4 * 4 * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = GLubyte(i * 37 % 256);
    const GLenum formats[2] = {GL_RGBA4, GL_RGB5_A1};
    for (int k = 0; k < 2; ++k) {
        GLuint name = 0;
        G::glGenTextures(1, &name);
        G::glBindTexture(GL_TEXTURE_2D, name);
        G::glTexImage2D(GL_TEXTURE_2D, 0, GLint(formats[k]), 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        ReplaceNearestOver<G>(name, -0.9f + 0.9f * k, -0.9f, -0.1f + 0.9f * k, 0.9f);
    }
}
// Block-compressed images given compressed: two blocks of 4 x 4 texels
// side by side in each of the three forms (and the first form's colour-only
// and one-bit-alpha readings), the blocks choosing every code: four
// colours and three with transparent black in the first form, explicit
// four-bit alpha in the second, both interpolated alpha orders in the
// third. With kBorder the coordinates reach past the image, clamped to a
// border colour.
template <class G, bool kBorder = false>
void CompressedBlocks() {
    Black<G>();
    // Colour blocks: end points 0xF81F > 0x07E0 (four colours) and
    // 0x001F <= 0xFFE0 (three and transparent black), every code.
    static const GLubyte dxt1[16] = {0x1F, 0xF8, 0xE0, 0x07, 0xE4, 0x1B, 0x4E, 0xB1,
                                     0x1F, 0x00, 0xE0, 0xFF, 0x1B, 0xE4, 0xB1, 0x4E};
    static const GLubyte dxt3[32] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x00, 0xF8, 0x1F,
                                     0x00, 0xE4, 0x1B, 0x4E, 0xB1, 0xFF, 0xEE, 0xDD, 0xCC, 0x33, 0x22,
                                     0x11, 0x00, 0xE0, 0x07, 0x1F, 0xF8, 0x1B, 0xE4, 0xB1, 0x4E};
    static const GLubyte dxt5[32] = {0xF0, 0x20, 0x88, 0xC6, 0xFA, 0x05, 0x39, 0x77, 0x00, 0xF8, 0x1F,
                                     0x00, 0xE4, 0x1B, 0x4E, 0xB1, 0x30, 0xD0, 0x88, 0xC6, 0xFA, 0x05,
                                     0x39, 0x77, 0xE0, 0x07, 0x1F, 0xF8, 0x1B, 0xE4, 0xB1, 0x4E};
    const struct {
        GLenum format;
        const GLubyte* blocks;
        GLsizei bytes;
    } kForms[4] = {{GL_COMPRESSED_RGB_S3TC_DXT1_EXT, dxt1, 16},
                   {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, dxt1, 16},
                   {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, dxt3, 32},
                   {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, dxt5, 32}};
    for (int k = 0; k < 4; ++k) {
        GLuint name = 0;
        G::glGenTextures(1, &name);
        G::glBindTexture(GL_TEXTURE_2D, name);
        G::glCompressedTexImage2D(GL_TEXTURE_2D, 0, kForms[k].format, 8, 4, 0, kForms[k].bytes, kForms[k].blocks);
        if (kBorder) {
            // Coordinates from -0.5 to 1.5, clamped to a border colour:
            // the left half nearest, the right half linear (where the
            // edge texels blend with the border).
            static const GLfloat border[4] = {0.2f, 0.6f, 0.9f, 0.4f};
            G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
            G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
            G::glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
            G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
            G::glEnable(GL_TEXTURE_2D);
            const float y0 = -0.9f + 0.45f * k, y1 = -0.5f + 0.45f * k;
            for (int half = 0; half < 2; ++half) {
                const GLint filter = half == 0 ? GL_NEAREST : GL_LINEAR;
                G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
                G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
                TexturedRect<G>(half == 0 ? -0.9f : 0.05f, y0, half == 0 ? -0.05f : 0.9f, y1, -0.5f, -0.5f, 1.5f, 1.5f);
            }
            EndTexture<G>(name);
        } else {
            ReplaceNearestOver<G>(name, -0.9f, -0.9f + 0.45f * k, 0.9f, -0.5f + 0.45f * k);
        }
    }
}

// The first form's two readings given compressed and sampled by a GLSL
// pixel program, which shows the sample's alpha in blue: the colour-only
// reading has no alpha (1 for every texel, code 3 of a three-colour block
// opaque black), the one-bit-alpha reading's code 3 is transparent.
template <class G>
void CompressedDxt1AlphaUnderGlsl() {
    Black<G>();
    static const GLubyte dxt1[16] = {0x1F, 0xF8, 0xE0, 0x07, 0xE4, 0x1B, 0x4E, 0xB1,
                                     0x1F, 0x00, 0xE0, 0xFF, 0x1B, 0xE4, 0xB1, 0x4E};
    const GLenum forms[2] = {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT};
    for (int k = 0; k < 2; ++k) {
        GLuint name = 0;
        G::glGenTextures(1, &name);
        G::glBindTexture(GL_TEXTURE_2D, name);
        G::glCompressedTexImage2D(GL_TEXTURE_2D, 0, forms[k], 8, 4, 0, 16, dxt1);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        const GLuint p = GlslUse<G>(
            "varying vec2 st;\n"
            "void main() { st = gl_MultiTexCoord0.st; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
            "uniform sampler2D image;\n"
            "varying vec2 st;\n"
            "void main() { vec4 t = texture2D(image, st); gl_FragColor = vec4(t.r, t.g, t.a, 1.0); }\n");
        G::glUniform1i(G::glGetUniformLocation(p, "image"), 0);
        TexturedRect<G>(-0.9f, k == 0 ? -0.9f : 0.05f, 0.9f, k == 0 ? -0.05f : 0.9f, 0, 0, 1, 1);
        GlslEnd<G>(p);
        G::glDeleteTextures(1, &name);
    }
}
// Block-compressed formats as the internal format of an uncompressed image
// the driver encodes: each 4 x 4 block one colour that 5:6:5 holds exactly
// (and one alpha 4 bits hold), which every encoder keeps as it is. Where
// the first form's one-bit alpha turns transparent is the encoder's choice:
// its image has alphas of 0 and 255 only.
template <class G>
void CompressedByTheDriver() {
    Black<G>();
    std::vector<GLubyte> texels(8 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const int b = (y / 4) * 2 + x / 4;
            GLubyte* p = &texels[size_t((y * 8 + x) * 4)];
            p[0] = GLubyte(b & 1 ? 0xFF : 0x42), p[1] = GLubyte(b & 2 ? 0x82 : 0x20), p[2] = GLubyte(0x08 * (3 + b));
            p[3] = GLubyte(0x11 * (15 - 4 * b));
        }
    const GLenum forms[4] = {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
                             GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT};
    for (int k = 0; k < 4; ++k) {
        GLuint name = 0;
        G::glGenTextures(1, &name);
        G::glBindTexture(GL_TEXTURE_2D, name);
        std::vector<GLubyte> image = texels;
        if (forms[k] == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT)
            for (size_t i = 3; i < image.size(); i += 4) image[i] = image[i] >= 0x80 ? 0xFF : 0;
        G::glTexImage2D(GL_TEXTURE_2D, 0, GLint(forms[k]), 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
        ReplaceNearestOver<G>(name, -0.9f + 0.45f * k, -0.9f, -0.5f + 0.45f * k, 0.9f);
    }
}
// The bound 128 x 128 chain `name` filtered trilinearly over the trilinear
// scene's rectangles (its coordinates over a texture eight times as wide),
// then deleted.
template <class G>
void DrawChainTrilinearly(GLuint name) {
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    G::glEnable(GL_TEXTURE_2D);
    TrilinearRects<G>(2.1f, 1.0f / 8);
    EndTexture<G>(name);
}
// A block-compressed mipmap chain from 128 x 128 down to 1 x 1, each level
// given compressed and filtered trilinearly over the four quads of the
// trilinear scene above (the same levels of detail). Each level's blocks
// take end points of their own level's colour and codes that change from
// block to block (DXT1 in its four-colour order; DXT5 with interpolated
// alpha), so a block read from the wrong place, or a level read from
// another's, shows. The large levels lie in large tiles, the middle ones in
// thin tiles and the small ones packed in one tile block.
template <class G, GLenum kFormat>
void CompressedMipChain() {
    Black<G>();
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    const bool alpha = kFormat != GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
    const int blockBytes = alpha ? 16 : 8;
    std::vector<GLubyte> blocks;
    for (int l = 0, n = 128; n >= 1; ++l, n /= 2) {
        const int bw = (n + 3) / 4;
        blocks.assign(size_t(bw * bw * blockBytes), 0);
        for (int by = 0; by < bw; ++by)
            for (int bx = 0; bx < bw; ++bx) {
                GLubyte* b = &blocks[size_t((by * bw + bx) * blockBytes)];
                if (alpha) {
                    // Alpha end points 0xF0 - 16 l > 0x10 + 8 bx: the
                    // eight-value order; three-bit codes from the block.
                    b[0] = GLubyte(0xF0 - 16 * l), b[1] = GLubyte(0x10 + 8 * (bx & 7));
                    for (int k = 2; k < 8; ++k) b[k] = GLubyte((bx * 29 + by * 53 + k * 17 + l * 7) & 255);
                    b += 8;
                }
                // Colour end points: c0 (level's red, block's green) above
                // c1 (block's blue) as 16-bit numbers.
                const unsigned c0 = unsigned(31 - 3 * l) << 11 | unsigned((bx * 2 + by) & 63) << 5 | 4u;
                const unsigned c1 = unsigned((l * 5 + by) & 15) << 6 | unsigned((bx + 3 * by) & 31);
                b[0] = GLubyte(c0 & 255), b[1] = GLubyte(c0 >> 8), b[2] = GLubyte(c1 & 255), b[3] = GLubyte(c1 >> 8);
                for (int k = 4; k < 8; ++k) b[k] = GLubyte((bx * 37 + by * 11 + k * 71 + l * 13) & 255);
            }
        G::glCompressedTexImage2D(GL_TEXTURE_2D, l, kFormat, n, n, 0, GLsizei(blocks.size()), blocks.data());
    }
    DrawChainTrilinearly<G>(name);
}
// The chain above encoded by the driver from an uncompressed image of
// GL_RGB: each 4 x 4 block one colour that 5:6:5 holds exactly (which
// every encoder keeps as it is), the colours changing from block to block
// and from level to level.
template <class G>
void CompressedMipChainByTheDriver() {
    Black<G>();
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    std::vector<GLubyte> texels;
    for (int l = 0, n = 128; n >= 1; ++l, n /= 2) {
        texels.assign(size_t(n * n * 3), 0);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const int bx = x / 4, by = y / 4;
                GLubyte* p = &texels[size_t((y * n + x) * 3)];
                p[0] = GLubyte(0x08 * (31 - 3 * l)), p[1] = GLubyte(0x04 * ((bx * 2 + by) & 63));
                p[2] = GLubyte(0x08 * ((bx + 3 * by + l) & 31));
            }
        G::glTexImage2D(GL_TEXTURE_2D, l, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, n, n, 0, GL_RGB, GL_UNSIGNED_BYTE,
                        texels.data());
    }
    DrawChainTrilinearly<G>(name);
}
template <class G>
void CompressedMipChainDxt1() {
    CompressedMipChain<G, GL_COMPRESSED_RGB_S3TC_DXT1_EXT>();
}
template <class G>
void CompressedMipChainDxt5() {
    CompressedMipChain<G, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT>();
}
// Derivatives in a GLSL pixel program: of varyings (constant across the
// triangle), of a product of two (which changes from row to row and from
// column to column: the differences are taken on the fragment's own row
// and column, as OSMesa takes them) and of a derivative. A second triangle
// takes them of gl_FragCoord.
template <class G>
void GlslDerivativesOfAVarying() {
    GlslTriangle<G>(
        "varying vec2 place;\n"
        "void main() { place = gl_Vertex.xy * 8.0; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
        "varying vec2 place;\n"
        "void main() {\n"
        "    float q = place.x * place.y;\n"
        "    vec2 d = vec2(dFdx(place.x), dFdy(place.y)) * 2.0;\n"
        "    float w = fwidth(q) * 0.5 + dFdx(dFdy(q));\n"
        "    gl_FragColor = vec4(d.x - dFdy(place.x), d.y + dFdx(place.y), w,\n"
        "                        0.5 + dFdx(q) - dFdy(q * place.x) * 0.25);\n"
        "}\n",
        {});
}
template <class G>
void GlslDerivativesOfTheFragCoord() {
    GlslTriangle<G>("void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
                    "void main() {\n"
                    "    vec2 p = gl_FragCoord.xy;\n"
                    "    gl_FragColor = vec4(dFdx(p.x * p.x) / 128.0, dFdy(p.y * p.y) / 128.0,\n"
                    "                        fwidth(p.x * p.y) / 128.0, dFdx(p.x) * 0.5 + dFdy(p.x));\n"
                    "}\n",
                    {});
}

// ---- Accumulation: the window's pixels gathered into the accumulation
// buffer by GL_LOAD and GL_ACCUM, scaled by GL_MULT, moved by GL_ADD and
// written back by GL_RETURN, each under the scissor box, and the buffer's
// own clears. The board's accumulation buffer holds half floats, OSMesa's
// sixteen-bit signed fixed point; GL 2.0 4.2.4 leaves the precision to the
// implementation.
template <class G>
struct AccumCalls {
    static void Accum(GLenum op, GLfloat value) {
        if constexpr (std::is_same_v<G, Mesa>)
            ::glAccum(op, value);
        else
            GLEntry::glAccum(op, value);
    }
    static void ClearAccum(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
        if constexpr (std::is_same_v<G, Mesa>)
            ::glClearAccum(r, g, b, a);
        else
            GLEntry::glClearAccum(r, g, b, a);
    }
};
// A quad of one colour with its own alpha.
template <class G>
void AccumQuad(float x0, float y0, float x1, float y1, float r, float g, float b, float a) {
    G::glColor4f(r, g, b, a);
    G::glBegin(GL_QUADS);
    G::glVertex2f(x0, y0), G::glVertex2f(x1, y0), G::glVertex2f(x1, y1), G::glVertex2f(x0, y1);
    G::glEnd();
}
// Half the smooth triangle and half the flat quads, their average returned.
template <class G>
void AccumLoadAccumReturn() {
    SmoothTriangle<G>();
    AccumCalls<G>::Accum(GL_LOAD, 0.5f);
    FlatQuads<G>();
    AccumCalls<G>::Accum(GL_ACCUM, 0.5f);
    AccumCalls<G>::Accum(GL_RETURN, 1.0f);
}
// The triangle loaded whole, scaled by 3/4 and moved up by 1/8 (the black
// around it too), returned.
template <class G>
void AccumMultAdd() {
    SmoothTriangle<G>();
    AccumCalls<G>::Accum(GL_LOAD, 1.0f);
    AccumCalls<G>::Accum(GL_MULT, 0.75f);
    AccumCalls<G>::Accum(GL_ADD, 0.125f);
    AccumCalls<G>::Accum(GL_RETURN, 1.0f);
}
// Values the return takes past 1 and below 0: the triangle at a quarter
// returned times 3 (its brighter channels clamped to 1); then moved down by
// 3/16, negative where it was dim, returned times 2 into the left half
// (negative sums write 0); and returned times -1 into the top quarter,
// where every channel is clamped to 0.
template <class G>
void AccumReturnPastOneAndNegative() {
    SmoothTriangle<G>();
    AccumCalls<G>::Accum(GL_LOAD, 0.25f);
    AccumCalls<G>::Accum(GL_RETURN, 3.0f);
    AccumCalls<G>::Accum(GL_ADD, -0.1875f);
    G::glEnable(GL_SCISSOR_TEST);
    G::glScissor(0, 0, 32, 64);
    AccumCalls<G>::Accum(GL_RETURN, 2.0f);
    G::glScissor(0, 48, 64, 16);
    AccumCalls<G>::Accum(GL_RETURN, -1.0f);
    G::glDisable(GL_SCISSOR_TEST);
}
// Motion blur: five frames of a quad moving right and up over a smooth
// triangle, each frame cleared (colour and depth) and drawn, gathered at a
// fifth each, the first one loaded.
template <class G>
void AccumMotionBlur() {
    for (int k = 0; k < 5; ++k) {
        SmoothTriangle<G>();
        const float dx = 0.11f * k, dy = 0.07f * k;
        AccumQuad<G>(-0.7f + dx, -0.6f + dy, -0.1f + dx, 0.1f + dy, 1, 0.9f, 0.2f, 0.5f);
        AccumCalls<G>::Accum(k == 0 ? GL_LOAD : GL_ACCUM, 0.2f);
    }
    AccumCalls<G>::Accum(GL_RETURN, 1.0f);
}
// The scissor box bounds every operation: the triangle loaded whole, the
// quads gathered into one box, the sum scaled in an overlapping one, moved
// in a third, and returned through a fourth with green writes off. Every
// entry stays within [-1, 1], the range GL gives the buffer.
template <class G>
void AccumUnderAScissor() {
    SmoothTriangle<G>();
    AccumCalls<G>::Accum(GL_LOAD, 0.5f);
    FlatQuads<G>();
    G::glEnable(GL_SCISSOR_TEST);
    G::glScissor(8, 6, 40, 30);
    AccumCalls<G>::Accum(GL_ACCUM, 0.5f);
    G::glScissor(20, 20, 40, 40);
    AccumCalls<G>::Accum(GL_MULT, 0.75f);
    G::glScissor(0, 30, 30, 34);
    AccumCalls<G>::Accum(GL_ADD, -0.25f);
    G::glScissor(4, 2, 56, 58);
    G::glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
    AccumCalls<G>::Accum(GL_RETURN, 1.0f);
    G::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    G::glDisable(GL_SCISSOR_TEST);
}
// glClear of the colour, depth and accumulation buffers in one call, a
// depth-tested draw gathered onto the cleared values, another clear of the
// accumulation buffer alone inside a scissor box, and the sums returned.
// The clear values are clamped to [-1, 1] (alpha 2 to 1, halved before the
// draw is gathered onto it).
template <class G>
void AccumClears() {
    AccumCalls<G>::ClearAccum(0.25f, -0.5f, 0.75f, 2.0f);
    G::glClearColor(0.1f, 0.2f, 0.3f, 1);
    G::glClearDepth(1.0);
    G::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ACCUM_BUFFER_BIT);
    G::glEnable(GL_DEPTH_TEST);
    G::glBegin(GL_TRIANGLES);
    G::glColor3f(1, 0.5f, 0), G::glVertex3f(-0.9f, -0.9f, 0.5f), G::glVertex3f(0.9f, -0.8f, -0.5f),
        G::glVertex3f(0, 0.9f, 0);
    G::glColor3f(0, 1, 1), G::glVertex3f(-0.8f, 0.8f, -0.2f), G::glVertex3f(0.8f, 0.9f, 0.6f),
        G::glVertex3f(0.1f, -0.9f, 0.1f);
    G::glEnd();
    G::glDisable(GL_DEPTH_TEST);
    AccumCalls<G>::Accum(GL_MULT, 0.5f);
    AccumCalls<G>::Accum(GL_ACCUM, 0.5f);
    AccumCalls<G>::ClearAccum(-0.25f, 0.5f, 0.125f, 0.5f);
    G::glEnable(GL_SCISSOR_TEST);
    G::glScissor(10, 40, 30, 20);
    G::glClear(GL_ACCUM_BUFFER_BIT);
    G::glDisable(GL_SCISSOR_TEST);
    AccumCalls<G>::Accum(GL_RETURN, 1.0f);
    AccumCalls<G>::ClearAccum(0, 0, 0, 0);
}

// ---- The pixel paths under the rest of pixel transfer: colour maps after
// scale and bias, colour indices shifted, offset and looked up in the index
// maps, a copy through the maps under a mirroring zoom, and bitmaps, which
// no pixel-transfer setting nor the zoom changes.
template <class G>
struct PixelCalls {
    static void Transferi(GLenum e, GLint v) {
        if constexpr (std::is_same_v<G, Mesa>)
            ::glPixelTransferi(e, v);
        else
            GLEntry::glPixelTransferi(e, v);
    }
    static void Mapfv(GLenum map, GLsizei n, const GLfloat* v) {
        if constexpr (std::is_same_v<G, Mesa>)
            ::glPixelMapfv(map, n, v);
        else
            GLEntry::glPixelMapfv(map, n, v);
    }
};
// Colour maps of 256 entries, one for each byte of an image, so that the
// index GL rounds to is the byte itself: red squared, green reversed, blue
// a ramp twice as steep, alpha the square root (neighbouring entries a few
// steps apart, so that a component rounding to the next index moves little).
const std::vector<GLfloat>& ColourMapEntries() {
    static const std::vector<GLfloat> maps = [] {
        std::vector<GLfloat> v(4 * 256);
        for (int k = 0; k < 256; ++k) {
            v[k] = k * k / 65025.0f;
            v[256 + k] = (255 - k) / 255.0f;
            v[512 + k] = std::min(2 * k, 255) / 255.0f;
            v[768 + k] = std::sqrt(k / 255.0f);
        }
        return v;
    }();
    return maps;
}
// Pixel transfer of RGBA floats by GL's rule: each component scaled,
// biased, clamped to [0, 1] and replaced by its map's entry at the nearest
// index.
std::vector<GLfloat> TransferredByGlRule(std::vector<GLfloat> v, const GLfloat scale[4], const GLfloat bias[4]) {
    const std::vector<GLfloat>& maps = ColourMapEntries();
    for (size_t i = 0; i < v.size(); ++i) {
        const int c = int(i % 4);
        const float x = std::clamp(v[i] * scale[c] + bias[c], 0.0f, 1.0f);
        v[i] = maps[256 * c + int(std::lround(x * 255.0f))];
    }
    return v;
}
std::vector<GLfloat> PatternAsFloats() {
    std::vector<GLfloat> v(Pattern().size());
    for (size_t i = 0; i < v.size(); ++i) v[i] = Pattern()[i] / 255.0f;
    return v;
}
// The colour maps on, after the given scales and biases. OSMesa's
// glDrawPixels and glCopyPixels look the blue and alpha maps up by other
// components than their own (identity maps turn blue into red and alpha
// into green): its side of these scenes draws images transferred by GL's
// rule, with the pixel-transfer state at its defaults.
template <class G>
void ColourMapsOn(const GLfloat scale[4], const GLfloat bias[4]) {
    if constexpr (std::is_same_v<G, Mesa>) return;
    const std::vector<GLfloat>& maps = ColourMapEntries();
    const GLenum names[4] = {GL_PIXEL_MAP_R_TO_R, GL_PIXEL_MAP_G_TO_G, GL_PIXEL_MAP_B_TO_B, GL_PIXEL_MAP_A_TO_A};
    const GLenum scales[4] = {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE};
    const GLenum biases[4] = {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS};
    for (int c = 0; c < 4; ++c) {
        PixelCalls<G>::Mapfv(names[c], 256, &maps[256 * c]);
        Extra<G>::PixelTransferf(scales[c], scale[c]);
        Extra<G>::PixelTransferf(biases[c], bias[c]);
    }
    Extra<G>::PixelTransferf(GL_MAP_COLOR, 1);
}
template <class G>
void DefaultMaps() {
    const GLfloat zero = 0, one = 1;
    for (GLenum m : {GL_PIXEL_MAP_R_TO_R, GL_PIXEL_MAP_G_TO_G, GL_PIXEL_MAP_B_TO_B, GL_PIXEL_MAP_A_TO_A})
        PixelCalls<G>::Mapfv(m, 1, &zero);
    for (GLenum m : {GL_PIXEL_MAP_I_TO_R, GL_PIXEL_MAP_I_TO_G, GL_PIXEL_MAP_I_TO_B, GL_PIXEL_MAP_I_TO_A})
        PixelCalls<G>::Mapfv(m, 1, m == GL_PIXEL_MAP_I_TO_A ? &one : &zero);
    PixelCalls<G>::Transferi(GL_INDEX_SHIFT, 0);
    PixelCalls<G>::Transferi(GL_INDEX_OFFSET, 0);
    PixelTransferDefaults<G>();
}
// An image through the colour maps, once as given and once scaled and
// biased first (the maps index the clamped results), zoomed by 2 x 2.
template <class G>
void DrawPixelsColourMaps() {
    static const GLfloat one[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 0};
    static const GLfloat scale[4] = {1.5f, 1, 0.5f, 1.25f}, bias[4] = {0, -0.25f, 0.125f, -0.5f};
    Black<G>();
    const auto draw = [&](const GLfloat* s, const GLfloat* b) {
        ColourMapsOn<G>(s, b);
        if constexpr (std::is_same_v<G, Mesa>)
            G::glDrawPixels(16, 12, GL_RGBA, GL_FLOAT, TransferredByGlRule(PatternAsFloats(), s, b).data());
        else
            G::glDrawPixels(16, 12, GL_RGBA, GL_UNSIGNED_BYTE, Pattern().data());
    };
    G::glRasterPos2i(-1, -1);
    draw(one, none);
    G::glRasterPos2i(0, 0);
    G::glPixelZoom(2, 2);
    draw(scale, bias);
    G::glPixelZoom(1, 1);
    DefaultMaps<G>();
}
// Colour indices through index maps of 16 entries: as given, shifted left
// by one and offset by 3, shifted right by two and offset by -1 (the index
// masked to the map's size), the last zoomed by 3 x 1. OSMesa draws colour
// indices without the shift and offset: it is given the indices with them
// applied by GL's rule instead (masking to the map's 4 bits commutes with
// keeping 8).
template <class G>
void DrawPixelsColourIndices() {
    constexpr bool kMesa = std::is_same_v<G, Mesa>;
    Black<G>();
    GLfloat r[16], g[16], b[16], a[16];
    for (int k = 0; k < 16; ++k)
        r[k] = k / 15.0f, g[k] = ((k * 7) % 16) / 15.0f, b[k] = (k & 1) ? 0.8f : 0.1f, a[k] = 1 - k / 30.0f;
    PixelCalls<G>::Mapfv(GL_PIXEL_MAP_I_TO_R, 16, r);
    PixelCalls<G>::Mapfv(GL_PIXEL_MAP_I_TO_G, 16, g);
    PixelCalls<G>::Mapfv(GL_PIXEL_MAP_I_TO_B, 16, b);
    PixelCalls<G>::Mapfv(GL_PIXEL_MAP_I_TO_A, 16, a);
    static const std::vector<GLubyte> indices = [] {
        std::vector<GLubyte> v(16 * 12);
        for (int k = 0; k < 16 * 12; ++k) v[k] = GLubyte((k * 37 + k / 16 * 5) & 0xFF);
        return v;
    }();
    const auto transferred = [](int shift, int offset) {
        std::vector<GLubyte> v(indices.size());
        for (size_t k = 0; k < v.size(); ++k)
            v[k] = GLubyte(((shift >= 0 ? indices[k] << shift : indices[k] >> -shift) + offset) & 0xFF);
        return v;
    };
    const auto draw = [&](int shift, int offset) {
        PixelCalls<G>::Transferi(GL_INDEX_SHIFT, kMesa ? 0 : shift);
        PixelCalls<G>::Transferi(GL_INDEX_OFFSET, kMesa ? 0 : offset);
        G::glDrawPixels(16, 12, GL_COLOR_INDEX, GL_UNSIGNED_BYTE,
                        kMesa ? transferred(shift, offset).data() : indices.data());
    };
    G::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    G::glRasterPos2i(-1, -1);
    draw(0, 0);
    G::glRasterPos2i(0, -1);
    draw(1, 3);
    G::glRasterPos2i(-1, 0);
    G::glPixelZoom(3, 1);
    draw(-2, -1);
    G::glPixelZoom(1, 1);
    G::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    DefaultMaps<G>();
}
// A copy through the colour maps after scales and a bias, under a zoom of
// -2 x 1 that mirrors it leftwards from the raster position; OSMesa's side
// reads the pixels back and draws them transferred by GL's rule.
template <class G>
void CopyPixelsThroughMaps() {
    static const GLfloat scale[4] = {0.75f, 1.25f, 1, 1}, bias[4] = {0, 0, 0.25f, 0};
    DrawPixels<G>();
    ColourMapsOn<G>(scale, bias);
    G::glPixelZoom(-2, 1);
    G::glRasterPos2i(0, -1);
    if constexpr (std::is_same_v<G, Mesa>) {
        std::vector<GLfloat> v(16 * 12 * 4);
        ::glReadPixels(32, 32, 16, 12, GL_RGBA, GL_FLOAT, v.data());
        G::glDrawPixels(16, 12, GL_RGBA, GL_FLOAT, TransferredByGlRule(v, scale, bias).data());
    } else {
        G::glCopyPixels(32, 32, 16, 12, GL_COLOR);
    }
    G::glPixelZoom(1, 1);
    DefaultMaps<G>();
}
// Zooms that are not whole or are negative: an image at 1.4 x 0.6, one
// mirrored at -1 x -2, and a copy of the first at 2.4 x -1.4. Each pixel
// covers the window pixels whose centres lie in its zoomed rectangle; at
// these zooms no centre lies on a rectangle's edge (OSMesa gives a centre
// on an edge to the other pixel than GL 2.0 3.6.4 does, which takes the
// left and bottom edges in: see the test of 1.5 x 0.75 below).
template <class G>
void PixelZoomsFractionalAndNegative() {
    Black<G>();
    G::glRasterPos2i(-1, -1);
    G::glPixelZoom(1.4f, 0.6f);
    G::glDrawPixels(16, 12, GL_RGBA, GL_UNSIGNED_BYTE, Pattern().data());
    G::glRasterPos2i(0, 0);
    G::glPixelZoom(-1, -2);
    G::glDrawPixels(16, 12, GL_RGBA, GL_UNSIGNED_BYTE, Pattern().data());
    G::glRasterPos2i(0, 0);
    G::glPixelZoom(2.4f, -1.4f);
    G::glCopyPixels(0, 0, 12, 9, GL_COLOR);
    G::glPixelZoom(1, 1);
}
// Bitmaps under scales, biases, colour maps and a zoom: set bits take the
// raster colour as given, one window pixel each.
template <class G>
void BitmapUnderPixelTransfer() {
    static const GLfloat scale[4] = {0.25f, 1, 1, 0.5f}, bias[4] = {0, 0.5f, 0, 0};
    Black<G>();
    ColourMapsOn<G>(scale, bias);
    G::glPixelZoom(3, 2);
    G::glColor3f(0.8f, 0.4f, 0.2f);
    G::glRasterPos2i(0, 0);
    static const GLubyte bits[32] = {0xFF, 0x81, 0xBD, 0xA5, 0xA5, 0xBD, 0x81, 0xFF, 0x18, 0x3C, 0x7E,
                                     0xFF, 0xFF, 0x7E, 0x3C, 0x18, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55,
                                     0xAA, 0x55, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0};
    G::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    G::glBitmap(8, 32, 0, 0, 12, 0, bits);
    G::glBitmap(16, 16, 4, 4, 0, 0, bits);
    G::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    G::glPixelZoom(1, 1);
    DefaultMaps<G>();
}

// ---- Two-sided stencil: each face's function, operations and masks of
// GL 2.0's separate stencil calls, chosen by the winding the front face
// names, and again after glFrontFace names the other.
// clang-format off
#define R7V_STENCIL_FACE_CALLS(X) X(glStencilFuncSeparate) X(glStencilOpSeparate) X(glStencilMaskSeparate)
// clang-format on
R7V_CALL_SET(StencilFaces, Mesa, Board, R7V_STENCIL_FACE_CALLS)
#undef R7V_STENCIL_FACE_CALLS

// A quad over x0..x1, y0..y1 (clip coordinates), counter-clockwise or
// clockwise in the window.
template <class G>
void WoundQuad(float x0, float x1, float y0, float y1, bool clockwise) {
    G::glBegin(GL_QUADS);
    if (clockwise)
        G::glVertex2f(x0, y0), G::glVertex2f(x0, y1), G::glVertex2f(x1, y1), G::glVertex2f(x1, y0);
    else
        G::glVertex2f(x0, y0), G::glVertex2f(x1, y0), G::glVertex2f(x1, y1), G::glVertex2f(x0, y1);
    G::glEnd();
}
// Over stencil 0x35, the front face replaces with 0x0C under the write
// mask 0x0F (0x3C); the back face, where the stencil equals 0x3A under the
// value mask 0xF0, inverts under the write mask 0xF0 (0xC5), and where it
// fails zeroes under that mask (0x05, a second back quad). Each band shows
// both windings under `front`, then under the other winding as front; the
// stencil values then select red (0x3C), green (0xC5), blue (0x05) and
// white (0x35, untouched).
template <class G, GLenum front>
void TwoSidedStencil() {
    Black<G>();
    G::glClearStencil(0x35);
    G::glClear(GL_STENCIL_BUFFER_BIT);
    G::glEnable(GL_STENCIL_TEST);
    G::glStencilFuncSeparate(GL_FRONT, GL_ALWAYS, 0x0C, 0xFF);
    G::glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_REPLACE);
    G::glStencilMaskSeparate(GL_FRONT, 0x0F);
    G::glStencilFuncSeparate(GL_BACK, GL_EQUAL, 0x3A, 0xF0);
    G::glStencilOpSeparate(GL_BACK, GL_ZERO, GL_KEEP, GL_INVERT);
    G::glStencilMaskSeparate(GL_BACK, 0xF0);
    G::glColor3f(0.5f, 0.5f, 0.5f);
    for (const GLenum f : {front, front == GL_CCW ? GLenum(GL_CW) : GLenum(GL_CCW)}) {
        G::glFrontFace(f);
        const float y = f == front ? -0.9f : 0.1f;
        const bool cw = f == GL_CW;
        WoundQuad<G>(-0.9f, -0.3f, y, y + 0.7f, cw);
        WoundQuad<G>(-0.2f, 0.4f, y, y + 0.7f, !cw);
        WoundQuad<G>(0.5f, 0.9f, y, y + 0.7f, !cw), WoundQuad<G>(0.5f, 0.9f, y, y + 0.7f, !cw);
    }
    G::glFrontFace(GL_CCW);
    G::glStencilMask(0xFF);
    G::glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    const struct {
        GLint value;
        float r, g, b;
    } shown[] = {{0x3C, 1, 0, 0}, {0xC5, 0, 1, 0}, {0x05, 0, 0, 1}, {0x35, 1, 1, 1}};
    for (const auto& v : shown) {
        G::glStencilFunc(GL_EQUAL, v.value, 0xFF);
        WindowQuad<G>(v.r, v.g, v.b);
    }
    G::glDisable(GL_STENCIL_TEST);
}

// ---- Two-sided lighting with separate specular on a textured draw: the
// front and back primary and secondary colours and the texture
// coordinates, nine interpolated values beside the position. The 2 x 2
// texture is sampled at one texel's centre; the secondary colour adds
// after the texture.
template <class G, GLenum front>
void LightingTwoSidedSeparateTextured() {
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    static const GLubyte texels[16] = {200, 160, 120, 255, 40, 40, 40, 255, 40, 40, 40, 255, 40, 40, 40, 255};
    G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    G::glEnable(GL_TEXTURE_2D);
    G::glTexCoord2f(0.25f, 0.25f);
    LightingTwoSided<G, front, true>();
    G::glDisable(GL_TEXTURE_2D);
    G::glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
    G::glDeleteTextures(1, &name);
}

// Material changes between glBegin and glEnd (GL 2.0 2.6.3 allows them; each
// vertex is lit with the material current when it is given): two flat quads
// of one primitive, the first lit red, the second green, for several
// material terms, given once per quad or before every vertex, at once and
// compiled into a list. A change after a quad's first vertex splits the
// primitive onto the software vertex path.
template <class G>
void MaterialQuads(GLenum eFace, GLenum eTerm, bool bEveryVertex, float fBottom) {
    const GLfloat red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    G::glBegin(GL_QUADS);
    for (int q = 0; q < 2; ++q) {
        const float x0 = q == 0 ? -0.9f : 0.1f, x1 = x0 + 0.8f, y0 = fBottom + 0.02f * q, y1 = y0 + 0.25f;
        const GLfloat* colour = q == 0 ? red : green;
        G::glMaterialfv(eFace, eTerm, colour);
        G::glNormal3f(0, 0, 1), G::glVertex2f(x0, y0);
        if (bEveryVertex) G::glMaterialfv(eFace, eTerm, colour);
        G::glVertex2f(x1, y0);
        if (bEveryVertex) G::glMaterialfv(eFace, eTerm, colour);
        G::glVertex2f(x1, y1);
        if (bEveryVertex) G::glMaterialfv(eFace, eTerm, colour);
        G::glVertex2f(x0, y1);
    }
    G::glEnd();
}
template <class G>
void MaterialsInsideAPrimitive() {
    const GLfloat white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1}, front[4] = {0, 0, 1, 0};
    // The term, whether the material is given before every vertex and
    // whether the primitive is compiled into a list.
    const struct {
        GLenum term;
        bool everyVertex, list;
    } cases[] = {{GL_AMBIENT, false, false}, {GL_DIFFUSE, true, false}, {GL_EMISSION, true, false},
                 {GL_AMBIENT, false, true},  {GL_DIFFUSE, true, true},  {GL_EMISSION, false, true}};
    Black<G>();
    for (int k = 0; k < 6; ++k) {
        G::glLightfv(GL_LIGHT0, GL_AMBIENT, white);
        G::glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        G::glLightfv(GL_LIGHT0, GL_SPECULAR, black);
        G::glLightfv(GL_LIGHT0, GL_POSITION, front);
        for (GLenum t : {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION})
            G::glMaterialfv(GL_FRONT_AND_BACK, t, black);
        G::glEnable(GL_LIGHT0);
        G::glEnable(GL_LIGHTING);
        G::glShadeModel(GL_FLAT);
        const bool bList = cases[k].list;
        GLuint list = 0;
        if (bList) {
            list = G::glGenLists(1);
            G::glNewList(list, GL_COMPILE);
        }
        MaterialQuads<G>(GL_FRONT_AND_BACK, cases[k].term, cases[k].everyVertex, -0.95f + 0.32f * k);
        if (bList) {
            G::glEndList();
            G::glCallList(list);
            G::glDeleteLists(list, 1);
        }
        G::glShadeModel(GL_SMOOTH);
        G::glDisable(GL_LIGHTING);
        G::glDisable(GL_LIGHT0);
    }
    // Light 0's terms and the last material (an emission) back to GL's
    // defaults for the scenes after this one.
    DefaultLights<G>();
}

// ---- One-dimensional textures and texel formats the board reads.
// clang-format off
#define R7V_ONE_D_CALLS(X) X(glTexImage1D) X(glCopyTexImage1D) X(glTexCoord1f) X(glTexCoord4f) X(glTexParameterfv)
// clang-format on
R7V_CALL_SET(OneD, Mesa, Board, R7V_ONE_D_CALLS)
#undef R7V_ONE_D_CALLS

// A 1D texture of `width` texels of `format`, every channel different along
// s, filtered by `filter`, s and t (which a 1D texture does not read)
// wrapped alike by `wrap`, the border colour set, replacing the colour.
template <class G>
GLuint Texture1d(GLint format, GLsizei width, GLint filter, GLint wrap) {
    std::vector<GLubyte> texels(size_t(width) * 4);
    for (GLsizei i = 0; i < width; ++i) {
        GLubyte* p = &texels[size_t(i) * 4];
        p[0] = GLubyte(10 + 15 * i), p[1] = GLubyte(250 - 13 * i), p[2] = GLubyte(i * 67 % 256);
        p[3] = GLubyte(255 - 9 * i);
    }
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_1D, name);
    G::glTexImage1D(GL_TEXTURE_1D, 0, format, width, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    G::glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, filter);
    G::glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, filter);
    G::glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, wrap);
    G::glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_T, wrap);
    const GLfloat border[4] = {0.9f, 0.3f, 0.6f, 0.2f};
    G::glTexParameterfv(GL_TEXTURE_1D, GL_TEXTURE_BORDER_COLOR, border);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    G::glEnable(GL_TEXTURE_1D);
    return name;
}
// A strip whose s runs from s0 on its left to s1 on its right, given as
// (s q, 0, 0, q) when projected.
template <class G>
void Strip1d(float y0, float y1, float s0, float s1, float q) {
    G::glBegin(GL_QUADS);
    for (int k = 0; k < 4; ++k) {
        const float s = k == 0 || k == 3 ? s0 : s1;
        if (q == 1)
            G::glTexCoord1f(s);
        else
            G::glTexCoord4f(s * q, 0, 0, q);
        G::glVertex2f(k == 0 || k == 3 ? -0.9f : 0.9f, k < 2 ? y0 : y1);
    }
    G::glEnd();
}
// The five wrap modes, one strip each, s from -1 to 2 over 16 RGBA texels
// (one row, one level: the one-dimensional image kind) and over 6 luminance
// texels (a width the kind does not take: a plain image of one row).
template <class G, GLint kFilter, int kProjected>
void Texture1dWrapModes() {
    Black<G>();
    const GLint modes[5] = {GL_REPEAT, GL_CLAMP, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_BORDER, GL_MIRRORED_REPEAT};
    for (int m = 0; m < 5; ++m) {
        for (int k = 0; k < 2; ++k) {
            const GLuint name = Texture1d<G>(k == 0 ? GL_RGBA : GL_LUMINANCE, k == 0 ? 16 : 6, kFilter, modes[m]);
            const float y0 = -0.95f + 0.38f * m + 0.19f * k;
            Strip1d<G>(y0, y0 + 0.17f, -1.0f, 2.0f, kProjected ? 2.5f : 1.0f);
            G::glDisable(GL_TEXTURE_1D);
            G::glDeleteTextures(1, &name);
        }
    }
}
// glCopyTexImage1D of a row across four colours of alpha 0.4, then drawn
// nearest and linear; copied as GL_RGBA, and as GL_RGB, whose texels have no
// alpha: GL_REPLACE keeps the fragment's.
template <class G, GLenum kInternal>
void CopyTexImage1d() {
    Black<G>();
    const float colours[4][3] = {{0.8f, 0.2f, 0.4f}, {0.1f, 0.9f, 0.3f}, {0.5f, 0.5f, 1.0f}, {1.0f, 0.6f, 0.0f}};
    for (int k = 0; k < 4; ++k) {
        G::glColor4f(colours[k][0], colours[k][1], colours[k][2], 0.4f);
        G::glBegin(GL_QUADS);
        const float x0 = -1.0f + 0.25f * k;
        G::glVertex2f(x0, -1.0f), G::glVertex2f(x0 + 0.25f, -1.0f), G::glVertex2f(x0 + 0.25f, -0.5f),
            G::glVertex2f(x0, -0.5f);
        G::glEnd();
    }
    G::glColor3f(1, 1, 1);
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_1D, name);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    G::glEnable(GL_TEXTURE_1D);
    for (int k = 0; k < 2; ++k) {
        // The second copy into the same texture takes the format asked.
        G::glCopyTexImage1D(GL_TEXTURE_1D, 0, k == 0 ? GL_RGBA : kInternal, 2, 4, 32, 0);
        const GLint filter = k == 0 ? GL_NEAREST : GL_LINEAR;
        G::glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, filter);
        G::glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, filter);
        Strip1d<G>(0.0f + 0.5f * k, 0.4f + 0.5f * k, 0.0f, 1.0f, 1.0f);
    }
    G::glDisable(GL_TEXTURE_1D);
    G::glDeleteTextures(1, &name);
}

// An ARB fragment program of kSamples dependent samples of one 1D texture
// of 16 nearest texels: the first at the strip's s, each later one at the
// red of the texel before.
// clang-format off
#define R7V_ONE_D_ARB_CALLS(X) X(glGenProgramsARB) X(glBindProgramARB) X(glProgramStringARB) X(glDeleteProgramsARB)
// clang-format on
R7V_CALL_SET(OneDArb, MesaOneD, BoardOneD, R7V_ONE_D_ARB_CALLS)
#undef R7V_ONE_D_ARB_CALLS
template <class G, int kSamples>
void ArbDependentSamples1d() {
    Black<G>();
    std::string text = "!!ARBfp1.0\nTEMP r;\nTEX r, fragment.texcoord[0], texture[0], 1D;\n";
    for (int i = 1; i < kSamples; ++i) text += "TEX r, r, texture[0], 1D;\n";
    const GLuint name = Texture1d<G>(GL_RGBA, 16, GL_NEAREST, GL_CLAMP_TO_EDGE);
    const GLuint p = ArbFragmentUse<G>((text + "MOV result.color, r;\nEND\n").c_str());
    Strip1d<G>(-0.9f, 0.9f, 0.0f, 1.0f, 1.0f);
    ArbFragmentEnd<G>(p);
    G::glDisable(GL_TEXTURE_1D);
    G::glDeleteTextures(1, &name);
}

// GL_LUMINANCE16 (texel format 80) from RGBA bytes: nearest and repeated on
// the left, linear and clamped to the border on the right.
template <class G>
void TextureLuminance16() {
    Black<G>();
    std::vector<GLubyte> texels(4 * 4 * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = GLubyte(i * 53 % 256);
    for (int k = 0; k < 2; ++k) {
        GLuint name = 0;
        G::glGenTextures(1, &name);
        G::glBindTexture(GL_TEXTURE_2D, name);
        G::glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE16, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        const GLint filter = k == 0 ? GL_NEAREST : GL_LINEAR, wrap = k == 0 ? GL_REPEAT : GL_CLAMP_TO_BORDER;
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        const GLfloat border[4] = {0.7f, 0.1f, 0.2f, 0.5f};
        G::glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
        G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        G::glEnable(GL_TEXTURE_2D);
        TexturedRect<G>(-0.9f + 0.9f * k, -0.9f, -0.05f + 0.9f * k, 0.9f, -0.25f, -0.25f, 1.25f, 1.25f);
        EndTexture<G>(name);
    }
}
// A GLSL sampler2D of a GL_DEPTH_COMPONENT16 texture (texel format 92),
// nearest: the depth as luminance, (d, d, d, 1).
template <class G>
void GlslSamplerOfDepth16() {
    Black<G>();
    std::vector<GLushort> depths(8 * 4);
    for (size_t i = 0; i < depths.size(); ++i) depths[i] = GLushort(i * 2113 % 65536);
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    G::glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, 8, 4, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT,
                    depths.data());
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    GlslSampledRect<G>(name,
                       "varying vec2 st;\n"
                       "void main() { st = gl_MultiTexCoord0.xy;\n"
                       "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
                       "uniform sampler2D depth;\n"
                       "varying vec2 st;\n"
                       "void main() { gl_FragColor = texture2D(depth, st); }\n",
                       "depth");
}

// Packed client pixel types given to a GL_RGBA8 texture, one strip each
// (with the client's byte swap in the second half of the table): every
// texel's components differ, so a component read from the wrong field or
// the wrong end of the word shows.
template <class G>
void TexturePackedClientTypes() {
    Black<G>();
    static const std::uint32_t kWords[4] = {0x12345678u, 0x9ABCDEF0u, 0x0F1E2D3Cu, 0xC3B4A596u};
    struct Pair {
        GLenum format, type;
        int bytes;
        GLint swap;
    };
    static const Pair kPairs[] = {
        {GL_BGRA, GL_UNSIGNED_BYTE, 4, 0},
        {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, 4, 0},
        {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, 0},
        {GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, 4, 0},
        {GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, 0},
        {GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, 0},
        {GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, 0},
        {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, 0},
        {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, 4, 1},
        {GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, 1},
    };
    constexpr int kPairCount = int(sizeof kPairs / sizeof kPairs[0]);
    for (int k = 0; k < kPairCount; ++k) {
        GLubyte data[16];
        for (int i = 0; i < 4; ++i) {
            if (kPairs[k].bytes == 4)
                std::memcpy(&data[4 * i], &kWords[i], 4);
            else {
                const GLushort h = GLushort(kWords[i] >> (8 * (i % 2)));
                std::memcpy(&data[2 * i], &h, 2);
            }
        }
        G::glPixelStorei(GL_UNPACK_SWAP_BYTES, kPairs[k].swap);
        G::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        GLuint name = 0;
        G::glGenTextures(1, &name);
        G::glBindTexture(GL_TEXTURE_2D, name);
        G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 1, 0, kPairs[k].format, kPairs[k].type, data);
        G::glPixelStorei(GL_UNPACK_SWAP_BYTES, 0);
        G::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        const float y0 = -0.95f + 1.9f * float(k) / kPairCount;
        ReplaceNearestOver<G>(name, -0.9f, y0, 0.9f, y0 + 1.9f / kPairCount - 0.02f);
    }
}

// Packed client pixel types given to a 4 x 4 texture of `internal`, one
// strip each, bytes swapped in the last two: a two-dimensional image (the
// one-row images above take another layout), whose texels' components all
// differ, so a component read from the wrong field or the wrong end of the
// word, or an alpha an RGB texture should not keep, shows. With `oneName`
// every strip re-gives the image of one texture, whose storage follows the
// client's order (GL_BGRA data keeps its own), drawn after each; every
// other strip in `other` when it is given. The texture environment is
// `env`; the colour is white, its alpha 0.6.
template <class G, GLint internal, bool oneName = false, GLint other = 0, GLint env = GL_REPLACE>
void TexturePackedClientTypes4x4() {
    Black<G>();
    struct Pair {
        GLenum format, type;
        int bytes;
        GLint swap;
    };
    static const Pair kPairs[] = {
        {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, 4, 0},
        {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, 0},
        {GL_BGRA, GL_UNSIGNED_BYTE, 4, 0},
        {GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, 4, 0},
        {GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4, 2, 0},
        {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 2, 0},
        {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, 0},
        {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, 1},
        {GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, 1},
    };
    constexpr int kPairCount = int(sizeof kPairs / sizeof kPairs[0]);
    std::uint32_t seed = 0x2545F491u + std::uint32_t(internal);
    for (int k = 0; k < kPairCount; ++k) {
        GLubyte data[64];
        for (GLubyte& b : data) b = GLubyte((seed = seed * 1103515245u + 12345u) >> 24);
        G::glPixelStorei(GL_UNPACK_SWAP_BYTES, kPairs[k].swap);
        G::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        GLuint name = 0;
        if (oneName) name = 1;
        if (!oneName) G::glGenTextures(1, &name);
        G::glBindTexture(GL_TEXTURE_2D, name);
        const GLint format = other != 0 && k % 2 == 1 ? other : internal;
        G::glTexImage2D(GL_TEXTURE_2D, 0, format, 4, 4, 0, kPairs[k].format, kPairs[k].type, data);
        G::glPixelStorei(GL_UNPACK_SWAP_BYTES, 0);
        G::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        const float y0 = -0.95f + 1.9f * float(k) / kPairCount, y1 = y0 + 1.9f / kPairCount - 0.02f;
        // The fragment's alpha is the texel's under GL_REPLACE; blending
        // by it shows the alpha in the colour.
        G::glEnable(GL_BLEND);
        G::glBlendFunc(GL_SRC_ALPHA, GL_ZERO);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, env);
        G::glColor4f(1, 1, 1, 0.6f);
        G::glEnable(GL_TEXTURE_2D);
        TexturedRect<G>(-0.9f, y0, 0.9f, y1, 0, 0, 1, 1);
        G::glDisable(GL_TEXTURE_2D);
        G::glColor4f(1, 1, 1, 1);
        if (!oneName) G::glDeleteTextures(1, &name);
        G::glDisable(GL_BLEND);
    }
    if (oneName) {
        const GLuint name = 1;
        G::glDeleteTextures(1, &name);
    }
}

// The border colour of textures of each base format, clamped to the border
// around a 2 x 2 image, one strip each: GL takes the colour as the base
// format, so an RGB border's alpha is 1, a luminance border (R, R, R, 1),
// an intensity border R in all four, an alpha border only its alpha. The
// texture environment is `env`.
template <class G, GLint env = GL_REPLACE>
void TextureBorderByBaseFormat() {
    Black<G>();
    static const GLint kFormats[] = {GL_RGBA8,      GL_RGB8,       GL_ALPHA8, GL_LUMINANCE8, GL_LUMINANCE8_ALPHA8,
                                     GL_INTENSITY8, GL_LUMINANCE16};
    constexpr int kCount = int(sizeof kFormats / sizeof kFormats[0]);
    static const GLubyte kTexels[16] = {200, 40, 90, 250, 30, 180, 220, 60, 120, 10, 240, 170, 70, 140, 20, 100};
    static const GLfloat kBorder[4] = {0.1f, 0.9f, 0.5f, 0.8f};
    for (int k = 0; k < kCount; ++k) {
        GLuint name = 0;
        G::glGenTextures(1, &name);
        G::glBindTexture(GL_TEXTURE_2D, name);
        G::glTexImage2D(GL_TEXTURE_2D, 0, kFormats[k], 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
        G::glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, kBorder);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, env);
        G::glEnable(GL_TEXTURE_2D);
        const float y0 = -0.95f + 1.9f * float(k) / kCount;
        TexturedRect<G>(-0.9f, y0, 0.9f, y0 + 1.9f / kCount - 0.04f, -0.55f, -0.55f, 1.55f, 1.55f);
        EndTexture<G>(name);
    }
}

// The bound volume drawn nearest in four bands of r, each a quad of s and
// t across the slices between, then deleted. Bands 0.335 tall keep every
// pixel centre a tenth of a texel from a row's edge for 16 or 32 rows.
template <class G>
void DrawVolumeBands(GLuint name, float fBandHeight = 0.335f) {
    G::glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    G::glEnable(GL_TEXTURE_3D);
    for (int band = 0; band < 4; ++band) {
        const float y0 = -0.93f + 0.47f * band, y1 = y0 + fBandHeight, r0 = band / 4.0f, r1 = (band + 1) / 4.0f;
        G::glBegin(GL_QUADS);
        G::glTexCoord3f(0, 0, r0), G::glVertex2f(-0.93f, y0);
        G::glTexCoord3f(1, 0, r1), G::glVertex2f(0.91f, y0);
        G::glTexCoord3f(1, 1, r1), G::glVertex2f(0.91f, y1);
        G::glTexCoord3f(0, 1, r0), G::glVertex2f(-0.93f, y1);
        G::glEnd();
    }
    G::glDisable(GL_TEXTURE_3D);
    G::glDeleteTextures(1, &name);
}
// A volume of 32 slices, which lies in large tiles: each texel of
// every slice differs, read nearest with s, t and r across a quad.
template <class G, int kWidth, int kHeight, int kDepth>
void VolumeInLargeTiles() {
    Black<G>();
    std::vector<GLubyte> texels(std::size_t{kWidth} * kHeight * kDepth * 4);
    for (int k = 0; k < kDepth; ++k)
        for (int j = 0; j < kHeight; ++j)
            for (int i = 0; i < kWidth; ++i) {
                GLubyte* p = &texels[size_t(((k * kHeight + j) * kWidth + i) * 4)];
                p[0] = GLubyte(8 * k + 3), p[1] = GLubyte(16 * j + 5), p[2] = GLubyte(32 * i + 7), p[3] = 255;
            }
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_3D, name);
    G::glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA, kWidth, kHeight, kDepth, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // No pixel centre of bands 0.43 tall falls on a texel's edge at 4 rows.
    DrawVolumeBands<G>(name, 0.43f);
}

// ---- Texture units past the fragment stage's 16, and positions through
// generic attribute 0.
// clang-format off
#define R7V_UNIT_CALLS(X)                                                                                          \
    X(glActiveTexture) X(glUniform1i) X(glVertexAttribPointer) X(glEnableVertexAttribArray)                        \
    X(glDisableVertexAttribArray)
// clang-format on
R7V_CALL_SET(Units, Mesa, Board, R7V_UNIT_CALLS)
#undef R7V_UNIT_CALLS
// A sampler set to units 17, 19 and 3 in turn (units glActiveTexture
// selects past the fragment stage's 16, and one below), a quad drawn at
// each; each unit is bound a 2 x 2 texture of its own, nearest-filtered.
template <class G>
void GlslSamplersOfUnitsPastSixteen() {
    static const GLubyte texels[3][16] = {{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255},
                                          {0, 255, 255, 255, 255, 0, 255, 255, 128, 128, 128, 255, 64, 32, 16, 255},
                                          {10, 200, 30, 255, 90, 60, 250, 255, 200, 100, 0, 255, 0, 50, 150, 255}};
    static const GLint units[3] = {17, 19, 3};
    Black<G>();
    GLuint names[3] = {};
    G::glGenTextures(3, names);
    for (int i = 0; i < 3; ++i) {
        G::glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(units[i]));
        G::glBindTexture(GL_TEXTURE_2D, names[i]);
        G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels[i]);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    G::glActiveTexture(GL_TEXTURE0);
    const GLuint p = GlslUse<G>(
        "varying vec2 st;\n"
        "void main() { st = gl_MultiTexCoord0.st; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
        "uniform sampler2D image;\n"
        "varying vec2 st;\n"
        "void main() { gl_FragColor = texture2D(image, st); }\n");
    for (int i = 0; i < 3; ++i) {
        G::glUniform1i(G::glGetUniformLocation(p, "image"), units[i]);
        const float x0 = -0.9f + 0.6f * static_cast<float>(i);
        TexturedRect<G>(x0, -0.8f, x0 + 0.5f, 0.8f, 0.0f, 0.0f, 1.0f, 1.0f);
    }
    GlslEnd<G>(p);
    G::glDeleteTextures(3, names);
}
// Two triangles whose positions come from the array of generic attribute
// 0, which is gl_Vertex, coloured by the current colour.
template <class G>
void GlslPositionsFromGenericAttributeZero() {
    static const GLfloat positions[] = {-0.9f, -0.8f, 0.7f, -0.9f, -0.1f, 0.2f, -0.6f, 0.9f, 0.1f, 0.3f, 0.85f, 0.8f};
    Black<G>();
    const GLuint p = GlslUse<G>(
        "void main() { gl_FrontColor = gl_Color; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
        "void main() { gl_FragColor = gl_Color; }\n");
    G::glColor4f(0.25f, 0.75f, 0.5f, 1.0f);
    G::glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
    G::glEnableVertexAttribArray(0);
    G::glDrawArrays(GL_TRIANGLES, 0, 6);
    G::glDisableVertexAttribArray(0);
    GlslEnd<G>(p);
    G::glColor4f(1, 1, 1, 1);
}
// A sampler array of kCount elements, each set to a unit of its own
// bound a 2 x 2 texture of one colour; a loop over the elements keeps the
// sample of the one a uniform names (as piglit's max-samplers does). A
// quad for each index and one for an index no element has (its colour
// stays the varying's). With a kUniformBound above 0 the loop runs to a
// uniform's value (set to kUniformBound) rather than to the constant.
template <class G, int kCount, int kUniformBound = 0>
void GlslSamplerArrayByALoopCounter() {
    static_assert(kCount >= 1 && kCount <= 16);
    Black<G>();
    GLuint names[kCount] = {};
    G::glGenTextures(kCount, names);
    for (int k = 0; k < kCount; ++k) {
        GLubyte texels[16];
        for (int t = 0; t < 4; ++t) {
            texels[4 * t] = GLubyte(40 + 50 * (k % 4)), texels[4 * t + 1] = GLubyte(200 - 60 * (k / 4));
            texels[4 * t + 2] = GLubyte(16 * k + 8), texels[4 * t + 3] = 255;
        }
        // Element k reads unit (k + 3) mod kCount, not unit k.
        G::glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>((k + 3) % kCount));
        G::glBindTexture(GL_TEXTURE_2D, names[k]);
        G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    G::glActiveTexture(GL_TEXTURE0);
    const std::string fs = "#define NUM " + std::to_string(kCount) +
                           "\n"
                           "uniform sampler2D tex[NUM];\n"
                           "uniform int index;\n"
                           "uniform int count;\n"
                           "varying vec3 base;\n"
                           "void main() {\n"
                           "    int i;\n"
                           "    vec3 c = vec3(0.0);\n"
                           "    for (i = 0; i < " +
                           std::string(kUniformBound > 0 ? "count" : "NUM") +
                           "; i++)\n"
                           "        if (i == index) c = texture2D(tex[i], vec2(0.5), 0.0).xyz;\n"
                           "    gl_FragColor = vec4(c + base, 1.0);\n"
                           "}\n";
    const GLuint p = GlslUse<G>(
        "varying vec3 base;\n"
        "void main() { base = vec3(0.0, 0.0, 0.125); gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
        fs.c_str());
    for (int k = 0; k < kCount; ++k)
        G::glUniform1i(G::glGetUniformLocation(p, ("tex[" + std::to_string(k) + "]").c_str()), (k + 3) % kCount);
    if (kUniformBound > 0) G::glUniform1i(G::glGetUniformLocation(p, "count"), kUniformBound);
    for (int k = 0; k <= kCount; ++k) {
        G::glUniform1i(G::glGetUniformLocation(p, "index"), k);
        const float x0 = -0.95f + 1.9f * static_cast<float>(k) / static_cast<float>(kCount + 1);
        TexturedRect<G>(x0, -0.8f, x0 + 1.5f / static_cast<float>(kCount + 1), 0.8f, 0.0f, 0.0f, 1.0f, 1.0f);
    }
    GlslEnd<G>(p);
    G::glDeleteTextures(kCount, names);
}

// kCount samplers, each set to a unit of its own bound a 2 x 2 texture of
// its own, sampled by one pixel program at coordinates it computes from the
// interpolated ones; the samples of every unit but the one a uniform names
// are summed, each weighted 1 / kCount (max-samplers' lookups, each under
// its own test, without its loop). A sample under a test is written at its
// program's close, so the program splits into about a sub-program per
// unit: more passes than a pipeline holds in place. A quad for each index
// and one for an index no unit has.
template <class G, int kCount>
void GlslSamplesOfEveryUnit() {
    static_assert(kCount >= 1 && kCount <= 16);
    Black<G>();
    GLuint names[kCount] = {};
    G::glGenTextures(kCount, names);
    for (int k = 0; k < kCount; ++k) {
        GLubyte texels[16];
        for (int t = 0; t < 4; ++t) {
            texels[4 * t] = GLubyte(16 * k + 8 * (t & 1)), texels[4 * t + 1] = GLubyte(250 - 15 * k);
            texels[4 * t + 2] = GLubyte((k * 97 + t * 40) % 256), texels[4 * t + 3] = 255;
        }
        G::glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(k));
        G::glBindTexture(GL_TEXTURE_2D, names[k]);
        G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    G::glActiveTexture(GL_TEXTURE0);
    std::string fs = "uniform int index;\nvarying vec2 st;\n";
    for (int k = 0; k < kCount; ++k) fs += "uniform sampler2D s" + std::to_string(k) + ";\n";
    fs += "void main() {\n    vec3 c = vec3(0.0);\n    vec2 at = st * 0.5 + 0.25;\n";
    for (int k = 0; k < kCount; ++k)
        fs += "    if (index != " + std::to_string(k) + ") c += texture2D(s" + std::to_string(k) + ", at).rgb;\n";
    fs += "    gl_FragColor = vec4(c / " + std::to_string(kCount) + ".0, 1.0);\n}\n";
    const GLuint p = GlslUse<G>(
        "varying vec2 st;\n"
        "void main() { st = gl_MultiTexCoord0.st; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
        fs.c_str());
    for (int k = 0; k < kCount; ++k) G::glUniform1i(G::glGetUniformLocation(p, ("s" + std::to_string(k)).c_str()), k);
    for (int k = 0; k <= kCount; ++k) {
        G::glUniform1i(G::glGetUniformLocation(p, "index"), k);
        const float x0 = -0.95f + 1.9f * static_cast<float>(k) / static_cast<float>(kCount + 1);
        TexturedRect<G>(x0, -0.8f, x0 + 1.5f / static_cast<float>(kCount + 1), 0.8f, 0.0f, 0.0f, 1.0f, 1.0f);
    }
    GlslEnd<G>(p);
    G::glDeleteTextures(kCount, names);
}

// A GLSL pixel program that samples kCount units at one varying, as
// texture2D(a, st) + texture2D(b, st) does: each unit reads its own image at
// the same place. With kLoopStep, the samplers are an array and a for loop
// from kLoopStart by kLoopStep sums the elements it meets (GLSL 1.10
// appendix A: a loop's counter indexes a sampler array), each weighted by
// the share of its pass.
template <class G, int kCount, int kLoopStep = 0, int kLoopStart = 0>
void GlslUnitsAtOneVarying() {
    static_assert(kCount == 2 || kCount == 4);
    static_assert(kLoopStep >= 0 && kLoopStart >= 0 && kLoopStart < kCount);
    Black<G>();
    GLuint names[kCount] = {};
    DistinctImagesOnUnits<G>(names, kCount);
    std::string fs = "varying vec2 st;\n";
    const int passes = kLoopStep != 0 ? (kCount - kLoopStart + kLoopStep - 1) / kLoopStep : kCount;
    if (kLoopStep != 0) {
        fs += "uniform sampler2D s[" + std::to_string(kCount) + "];\nvoid main() {\n    vec4 c = vec4(0.0);\n";
        fs += "    for (int i = " + std::to_string(kLoopStart) + "; i < " + std::to_string(kCount) +
              "; i += " + std::to_string(kLoopStep) + ") c += texture2D(s[i], st);\n";
    } else {
        for (int k = 0; k < kCount; ++k) fs += "uniform sampler2D s" + std::to_string(k) + ";\n";
        fs += "void main() {\n    vec4 c = vec4(0.0);\n";
        for (int k = 0; k < kCount; ++k) fs += "    c += texture2D(s" + std::to_string(k) + ", st);\n";
    }
    fs += "    gl_FragColor = c * " + std::string(passes == 2 ? "0.5" : passes == 4 ? "0.25" : "1.0") + ";\n}\n";
    const GLuint p = GlslUse<G>(
        "varying vec2 st;\n"
        "void main() { st = gl_MultiTexCoord0.st; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
        fs.c_str());
    for (int k = 0; k < kCount; ++k)
        G::glUniform1i(G::glGetUniformLocation(
                           p, (kLoopStep != 0 ? "s[" + std::to_string(k) + "]" : "s" + std::to_string(k)).c_str()),
                       k);
    TexturedRect<G>(-0.9f, -0.8f, 0.9f, 0.8f, 0.0f, 0.0f, 1.0f, 1.0f);
    GlslEnd<G>(p);
    G::glDeleteTextures(kCount, names);
}

// A vertex program's sample beside a pixel program's (as piglit's
// fragment-and-vertex-texturing has): the vertex program reads unit 0 with
// texture2DLod, once at the image's centre and once at a place each vertex
// gives, and the pixel program adds a biased sample of unit 1. Each vertex
// of the triangle reads its own texel of the 4 x 4 image, which the
// varying then blends. With a level (in quarters) the image has two more
// levels of one colour each, and the vertex samples read the level the
// argument gives: its nearest level, or the two around it blended.
template <class G, int kQuarters = 0, GLint kMinFilter = GL_NEAREST>
void GlslVertexAndPixelSamples() {
    Black<G>();
    G::glActiveTexture(GL_TEXTURE0);
    const GLuint image = Texture4x4<G>(GL_NEAREST, GL_REPEAT, GL_REPEAT, GL_REPLACE);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, kMinFilter);
    if (kMinFilter != GL_NEAREST) {
        static const GLubyte kLevel1[16] = {200, 40, 90, 255, 200, 40, 90, 255, 200, 40, 90, 255, 200, 40, 90, 255};
        static const GLubyte kLevel2[4] = {30, 220, 160, 255};
        G::glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kLevel1);
        G::glTexImage2D(GL_TEXTURE_2D, 2, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, kLevel2);
    }
    G::glDisable(GL_TEXTURE_2D);
    G::glActiveTexture(GL_TEXTURE1);
    static const GLubyte kGreen[16] = {0, 128, 0, 255, 0, 128, 0, 255, 0, 128, 0, 255, 0, 128, 0, 255};
    GLuint green = 0;
    G::glGenTextures(1, &green);
    G::glBindTexture(GL_TEXTURE_2D, green);
    G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kGreen);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    G::glActiveTexture(GL_TEXTURE0);
    char vs[400];
    if (kQuarters < 0)
        std::snprintf(vs, sizeof vs,
                      "uniform sampler2D vertexImage;\n"
                      "varying vec3 centre, own;\n"
                      "void main() {\n"
                      "    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
                      "    centre = texture2D(vertexImage, vec2(0.5)).xyz * 0.5;\n"
                      "    own = texture2D(vertexImage, gl_MultiTexCoord0.st).xyz * 0.5;\n"
                      "}\n");
    else
        std::snprintf(vs, sizeof vs,
                      "uniform sampler2D vertexImage;\n"
                      "varying vec3 centre, own;\n"
                      "void main() {\n"
                      "    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
                      "    centre = texture2DLod(vertexImage, vec2(0.5), %.2f).xyz * 0.5;\n"
                      "    own = texture2DLod(vertexImage, gl_MultiTexCoord0.st, %.2f).xyz * 0.5;\n"
                      "}\n",
                      kQuarters / 4.0, kQuarters / 4.0);
    const GLuint p = GlslUse<G>(
        vs,
        "uniform sampler2D pixelImage;\n"
        "varying vec3 centre, own;\n"
        "void main() {\n"
        "    gl_FragColor = vec4(texture2D(pixelImage, vec2(0.5), 0.0).xyz + centre * 0.5 + own * 0.5, 1.0);\n"
        "}\n");
    G::glUniform1i(G::glGetUniformLocation(p, "vertexImage"), 0);
    G::glUniform1i(G::glGetUniformLocation(p, "pixelImage"), 1);
    G::glBegin(GL_TRIANGLES);
    G::glTexCoord2f(0.1f, 0.1f), G::glVertex2f(-0.9f, -0.85f);
    G::glTexCoord2f(0.6f, 0.35f), G::glVertex2f(0.85f, -0.6f);
    G::glTexCoord2f(0.35f, 0.85f), G::glVertex2f(-0.1f, 0.9f);
    G::glEnd();
    GlslEnd<G>(p);
    G::glDeleteTextures(1, &image);
    G::glDeleteTextures(1, &green);
}

// A vertex shader sampling two textures, naming no level: texture2D of
// unit 0 at a constant coordinate, and texture2DProj of unit 1 at an
// attribute as it is, whose q differs at each vertex (2, 4 and 0.5), both
// nearest at texel centres away from the edges.
// clang-format off
#define R7V_VTEX_CALLS(X) \
    X(glActiveTexture) X(glUniform1i) X(glBindAttribLocation) X(glVertexAttrib4f) X(glMultiTexCoord4f)
// clang-format on
R7V_CALL_SET(VertexTextures, Mesa, Board, R7V_VTEX_CALLS)
#undef R7V_VTEX_CALLS
template <class G>
void GlslVertexSamplesOfTwoUnits() {
    Black<G>();
    G::glActiveTexture(GL_TEXTURE0);
    const GLuint image = Texture4x4<G>(GL_NEAREST, GL_REPEAT, GL_REPEAT, GL_REPLACE);
    G::glDisable(GL_TEXTURE_2D);
    G::glActiveTexture(GL_TEXTURE1);
    static const GLubyte kQuads[16] = {240, 20, 20, 255, 20, 240, 20, 255, 20, 20, 240, 255, 240, 240, 20, 255};
    GLuint quads = 0;
    G::glGenTextures(1, &quads);
    G::glBindTexture(GL_TEXTURE_2D, quads);
    G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kQuads);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    G::glActiveTexture(GL_TEXTURE0);
    const GLuint p = GlslUse<G>(
        "uniform sampler2D first, second;\n"
        "attribute vec4 coord;\n"
        "varying vec3 fromFirst, fromSecond;\n"
        "void main() {\n"
        "    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
        "    fromFirst = texture2D(first, vec2(0.6, 0.35)).xyz;\n"
        "    fromSecond = texture2DProj(second, coord).xyz;\n"
        "}\n",
        "varying vec3 fromFirst, fromSecond;\n"
        "void main() { gl_FragColor = vec4(fromFirst * 0.5 + fromSecond * 0.5, 1.0); }\n");
    G::glBindAttribLocation(p, 1, "coord");
    G::glLinkProgram(p);
    G::glUseProgram(p);
    G::glUniform1i(G::glGetUniformLocation(p, "first"), 0);
    G::glUniform1i(G::glGetUniformLocation(p, "second"), 1);
    G::glBegin(GL_TRIANGLES);
    // coord / q: (0.2, 0.3), (0.8, 0.1) and (0.6, 0.9), one quarter each.
    G::glVertexAttrib4f(1, 0.4f, 0.6f, 0.0f, 2.0f);
    G::glTexCoord2f(0.1f, 0.1f), G::glVertex2f(-0.9f, -0.85f);
    G::glVertexAttrib4f(1, 3.2f, 0.4f, 0.0f, 4.0f);
    G::glTexCoord2f(0.6f, 0.35f), G::glVertex2f(0.85f, -0.6f);
    G::glVertexAttrib4f(1, 0.3f, 0.45f, 0.0f, 0.5f);
    G::glTexCoord2f(0.35f, 0.85f), G::glVertex2f(-0.1f, 0.9f);
    G::glEnd();
    GlslEnd<G>(p);
    G::glDeleteTextures(1, &image);
    G::glDeleteTextures(1, &quads);
}

// A vertex shader whose samples read attributes as they are, with the
// position beside them: texture2D on units 0 and 1 at one attribute (s, t
// and t, s), at two attributes (texture coordinate sets 0 and 1), or one
// texture2DProj at a vec4 attribute, q differing at each vertex. Every
// coordinate lies at a texel centre's side away from the edges, nearest.
enum class VertexSampleFeed { kOneAttribute, kTwoAttributes, kProjected };
template <class G, VertexSampleFeed kFeed>
void GlslVertexSamplesAtAttributes() {
    Black<G>();
    G::glActiveTexture(GL_TEXTURE0);
    const GLuint image = Texture4x4<G>(GL_NEAREST, GL_REPEAT, GL_REPEAT, GL_REPLACE);
    G::glDisable(GL_TEXTURE_2D);
    G::glActiveTexture(GL_TEXTURE1);
    static const GLubyte kQuads[16] = {240, 20, 20, 255, 20, 240, 20, 255, 20, 20, 240, 255, 240, 240, 20, 255};
    GLuint quads = 0;
    G::glGenTextures(1, &quads);
    G::glBindTexture(GL_TEXTURE_2D, quads);
    G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kQuads);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    G::glActiveTexture(GL_TEXTURE0);
    // The samples of each feed, in the enumeration's order.
    static const char* const kSamples[] = {
        "    fromFirst = texture2D(first, gl_MultiTexCoord0.st).xyz;\n"
        "    fromSecond = texture2D(second, gl_MultiTexCoord0.ts).xyz;\n",
        "    fromFirst = texture2D(first, gl_MultiTexCoord0.st).xyz;\n"
        "    fromSecond = texture2D(second, gl_MultiTexCoord1.st).xyz;\n",
        "    fromFirst = texture2DProj(first, gl_MultiTexCoord0).xyz;\n"
        "    fromSecond = vec3(0.25);\n",
    };
    static const char kHead[] =
        "uniform sampler2D first, second;\n"
        "varying vec3 fromFirst, fromSecond;\n"
        "void main() {\n"
        "    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n";
    const std::string vs = std::string(kHead) + kSamples[static_cast<int>(kFeed)] + "}\n";
    const GLuint p = GlslUse<G>(vs.c_str(),
                                "varying vec3 fromFirst, fromSecond;\n"
                                "void main() { gl_FragColor = vec4(fromFirst * 0.5 + fromSecond * 0.5, 1.0); }\n");
    G::glUniform1i(G::glGetUniformLocation(p, "first"), 0);
    G::glUniform1i(G::glGetUniformLocation(p, "second"), 1);
    // {s, t} of set 0, {s, t} of set 1, q of set 0, the vertex.
    static const GLfloat kVertices[3][7] = {{0.1f, 0.35f, 0.6f, 0.85f, 2.0f, -0.9f, -0.85f},
                                            {0.6f, 0.1f, 0.35f, 0.35f, 4.0f, 0.85f, -0.6f},
                                            {0.85f, 0.6f, 0.1f, 0.6f, 0.5f, -0.1f, 0.9f}};
    G::glBegin(GL_TRIANGLES);
    for (const GLfloat* v : kVertices) {
        const GLfloat q = kFeed == VertexSampleFeed::kProjected ? v[4] : 1.0f;
        G::glMultiTexCoord4f(GL_TEXTURE1, v[2], v[3], 0.0f, 1.0f);
        G::glMultiTexCoord4f(GL_TEXTURE0, v[0] * q, v[1] * q, 0.0f, q);
        G::glVertex2f(v[5], v[6]);
    }
    G::glEnd();
    GlslEnd<G>(p);
    G::glDeleteTextures(1, &image);
    G::glDeleteTextures(1, &quads);
}

// ---- An attribute bound to GL index 0, which is the vertex: fed by
// glVertexAttribPointer(0), by glVertexAttrib(0) between glBegin and glEnd,
// or by the vertex array; a matrix bound there, its second column at index 1.
// clang-format off
#define R7V_ATTR0_CALLS(X)                                                                                         \
    X(glBindAttribLocation) X(glVertexAttrib2f) X(glVertexAttrib4f) X(glVertexAttribPointer)                        \
    X(glEnableVertexAttribArray) X(glDisableVertexAttribArray)
// clang-format on
R7V_CALL_SET(Attr0, Mesa, Board, R7V_ATTR0_CALLS)
#undef R7V_ATTR0_CALLS
enum class Attr0Feed { kAttribArray, kImmediate, kVertexArray, kMatrix };
template <class G, Attr0Feed kFeed>
void GlslAttributeBoundToIndexZero() {
    static const GLfloat positions[] = {-0.9f, -0.8f, 0.7f, -0.9f, -0.1f, 0.2f, -0.6f, 0.9f, 0.1f, 0.3f, 0.85f, 0.8f};
    static const GLfloat shades[] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 0.5f, 0.25f, 1};
    // The matrix's second column moves the first by (0.05, -0.1).
    static const GLfloat shifts[] = {0.05f, -0.1f, 0.05f, -0.1f, 0.05f, -0.1f,
                                     0.05f, -0.1f, 0.05f, -0.1f, 0.05f, -0.1f};
    Black<G>();
    const bool bMatrix = kFeed == Attr0Feed::kMatrix;
    // The position is declared after the shade, so that the compiler's own
    // input order does not put it first.
    const GLuint p = GlslUse<G>(bMatrix ? "attribute vec4 shade; attribute mat2 pos; varying vec4 v;\n"
                                          "void main() { v = shade; gl_Position = vec4(pos[0] + pos[1], 0.0, 1.0); }\n"
                                        : "attribute vec4 shade; attribute vec2 pos; varying vec4 v;\n"
                                          "void main() { v = shade; gl_Position = vec4(pos, 0.0, 1.0); }\n",
                                "varying vec4 v;\nvoid main() { gl_FragColor = v; }\n");
    G::glBindAttribLocation(p, 0, "pos");
    G::glBindAttribLocation(p, 3, "shade");
    G::glLinkProgram(p);
    G::glUseProgram(p);
    switch (kFeed) {
    case Attr0Feed::kAttribArray:
    case Attr0Feed::kMatrix:
        G::glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
        G::glEnableVertexAttribArray(0);
        G::glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, 0, shades);
        G::glEnableVertexAttribArray(3);
        if (bMatrix) {
            G::glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, shifts);
            G::glEnableVertexAttribArray(1);
        }
        G::glDrawArrays(GL_TRIANGLES, 0, 6);
        G::glDisableVertexAttribArray(0);
        G::glDisableVertexAttribArray(1);
        G::glDisableVertexAttribArray(3);
        break;
    case Attr0Feed::kImmediate:
        // glVertexAttrib(0) gives the vertex, after the shade it takes.
        G::glBegin(GL_TRIANGLES);
        for (int i = 0; i < 6; ++i) {
            G::glVertexAttrib4f(3, shades[4 * i], shades[4 * i + 1], shades[4 * i + 2], shades[4 * i + 3]);
            G::glVertexAttrib2f(0, positions[2 * i], positions[2 * i + 1]);
        }
        G::glEnd();
        break;
    case Attr0Feed::kVertexArray:
        // The shade is the current value of attribute 3.
        G::glVertexAttrib4f(3, 0.25f, 0.75f, 0.5f, 1.0f);
        G::glVertexPointer(2, GL_FLOAT, 0, positions);
        G::glEnableClientState(GL_VERTEX_ARRAY);
        G::glDrawArrays(GL_TRIANGLES, 0, 6);
        G::glDisableClientState(GL_VERTEX_ARRAY);
        break;
    }
    G::glVertexAttrib4f(3, 0, 0, 0, 1);
    GlslEnd<G>(p);
}

// Texels of a volume whose slices each differ: r in the red, t in the
// green, s in the blue, offset by seed.
std::vector<GLubyte> VolumeTexels(int w, int h, int d, int seed) {
    std::vector<GLubyte> texels(std::size_t(w) * h * d * 4);
    for (int k = 0; k < d; ++k)
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                GLubyte* p = &texels[size_t(((k * h + j) * w + i) * 4)];
                p[0] = GLubyte(seed + 15 * k + 3), p[1] = GLubyte(seed + 13 * j + 5), p[2] = GLubyte(seed + 7 * i + 7);
                p[3] = 255;
            }
    return texels;
}

// A 16 x 16 x 16 volume, then a box of other texels written into it
// across the slices past its first 4096 bytes, once with glTexSubImage3D
// and once with glCopyTexSubImage3D from a shaded quad into two slices.
// A whole volume given at once.
// In kInternal other than GL_RGBA the bytes are kept as that format's
// halves or floats.
template <class G, int kWidth, int kHeight, int kDepth, GLenum kInternal = GL_RGBA>
void VolumeWhole() {
    Black<G>();
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_3D, name);
    const std::vector<GLubyte> texels = VolumeTexels(kWidth, kHeight, kDepth, 0);
    G::glTexImage3D(GL_TEXTURE_3D, 0, GLint(kInternal), kWidth, kHeight, kDepth, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                    texels.data());
    DrawVolumeBands<G>(name);
}

#define R7V_VOLUME_CALLS(X) X(glTexSubImage3D) X(glCopyTexSubImage3D)
R7V_CALL_SET(Volume, MesaKinds, BoardKinds, R7V_VOLUME_CALLS)
#undef R7V_VOLUME_CALLS
template <class G, bool kCopy, GLenum kInternal = GL_RGBA>
void VolumeSubImage() {
    Black<G>();
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_3D, name);
    const std::vector<GLubyte> whole = VolumeTexels(16, 16, 16, 0);
    G::glTexImage3D(GL_TEXTURE_3D, 0, GLint(kInternal), 16, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, whole.data());
    if (!kCopy) {
        const std::vector<GLubyte> box = VolumeTexels(7, 12, 10, 101);
        G::glTexSubImage3D(GL_TEXTURE_3D, 0, 4, 2, 6, 7, 12, 10, GL_RGBA, GL_UNSIGNED_BYTE, box.data());
    } else {
        // Colours linear in x and y: either split of the quad shades alike.
        G::glShadeModel(GL_SMOOTH);
        G::glBegin(GL_QUADS);
        G::glColor3f(0.9f, 0, 0.2f), G::glVertex2f(-1, -1);
        G::glColor3f(0.1f, 0.6f, 0.4f), G::glVertex2f(-0.5f, -1);
        G::glColor3f(0.1f, 0.9f, 0.9f), G::glVertex2f(-0.5f, -0.5f);
        G::glColor3f(0.9f, 0.3f, 0.7f), G::glVertex2f(-1, -0.5f);
        G::glEnd();
        G::glColor3f(1, 1, 1);
        G::glCopyTexSubImage3D(GL_TEXTURE_3D, 0, 2, 3, 12, 2, 1, 10, 9);
        G::glCopyTexSubImage3D(GL_TEXTURE_3D, 0, 5, 1, 9, 4, 6, 11, 13);
        G::glClear(GL_COLOR_BUFFER_BIT);
    }
    DrawVolumeBands<G>(name);
}

// Four floats a texel on the 1/16 grid in [-2, 6), exact as halves, from
// a generator seeded by seed.
std::vector<GLfloat> FloatTexels(std::size_t texels, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> step(0, 127);
    std::vector<GLfloat> out(texels * 4);
    for (GLfloat& c : out) c = float(step(gen)) / 16.0f - 2.0f;
    return out;
}
// A volume of kInternal floats read by a GLSL sampler3D whose program maps
// [-2, 6] onto [0, 1], so that a texel clamped before it reaches the
// program shows: nearest on the left, linear on the right, each in four
// bands whose r crosses a quarter of the slices from left to right, so
// that every slice is read and a slice read from another's place shows.
template <class G, GLenum kInternal, int kWidth, int kHeight, int kDepth>
void GlslFloatVolume() {
    Black<G>();
    const std::vector<GLfloat> texels =
        FloatTexels(std::size_t{kWidth} * kHeight * kDepth, unsigned(kInternal) + kWidth * kHeight * kDepth);
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_3D, name);
    G::glTexImage3D(GL_TEXTURE_3D, 0, GLint(kInternal), kWidth, kHeight, kDepth, 0, GL_RGBA, GL_FLOAT, texels.data());
    const GLuint p = GlslUse<G>(
        "varying vec3 str;\n"
        "void main() { str = gl_MultiTexCoord0.xyz;\n"
        "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
        "uniform sampler3D volume;\n"
        "varying vec3 str;\n"
        "void main() { gl_FragColor = texture3D(volume, str) * 0.125 + 0.25; }\n");
    G::glUniform1i(G::glGetUniformLocation(p, "volume"), 0);
    for (int k = 0; k < 2; ++k) {
        const GLint filter = k == 0 ? GL_NEAREST : GL_LINEAR;
        G::glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, filter);
        G::glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, filter);
        for (int band = 0; band < 4; ++band)
            VolumeRect<G>(-1.0f + k, -1.0f + 0.5f * band, float(k), -0.5f + 0.5f * band, band / 4.0f,
                          (band + 1) / 4.0f);
    }
    GlslEnd<G>(p);
    G::glDeleteTextures(1, &name);
}

// Draws the list's indices, 16 or 32 bits wide, from an element buffer or
// client memory, over a buffer object holding the vertices' positions (x, y)
// and then their colours (r, g, b).
template <class G, GLenum Type, bool Bound>
void DrawIndexedColouredArrays(GLenum mode, const std::vector<GLfloat>& xyrgb, int vertices,
                               const std::vector<GLuint>& list) {
    std::vector<GLubyte> indices(list.size() * (Type == GL_UNSIGNED_INT ? 4 : 2));
    for (size_t i = 0; i < list.size(); ++i) {
        if (Type == GL_UNSIGNED_INT) {
            std::memcpy(&indices[4 * i], &list[i], 4);
        } else {
            const GLushort h = GLushort(list[i]);
            std::memcpy(&indices[2 * i], &h, 2);
        }
    }
    GLuint names[2] = {};
    G::glGenBuffers(2, names);
    G::glBindBuffer(GL_ARRAY_BUFFER, names[0]);
    G::glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(xyrgb.size() * sizeof(GLfloat)), xyrgb.data(), GL_STATIC_DRAW);
    G::glVertexPointer(2, GL_FLOAT, 0, nullptr);
    G::glColorPointer(3, GL_FLOAT, 0, reinterpret_cast<const void*>(2 * sizeof(GLfloat) * vertices));
    G::glEnableClientState(GL_VERTEX_ARRAY);
    G::glEnableClientState(GL_COLOR_ARRAY);
    const void* at = indices.data();
    if (Bound) {
        G::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, names[1]);
        G::glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size()), indices.data(), GL_STATIC_DRAW);
        at = nullptr;
    }
    G::glDrawElements(mode, GLsizei(list.size()), Type, at);
    G::glDisableClientState(GL_COLOR_ARRAY);
    G::glDisableClientState(GL_VERTEX_ARRAY);
    G::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    G::glBindBuffer(GL_ARRAY_BUFFER, 0);
    G::glDeleteBuffers(2, names);
}

// Indexed draws whose few indices lie far apart in a buffer object of
// 30000 vertices: one batch names vertices 0 to 29999, more than the vertex
// store holds. The indices come from an element buffer or from client
// memory, 16 or 32 bits wide, some of them repeated; drawn by the fixed
// function or by a GLSL program that passes the colour on.
template <class G, GLenum Mode, GLenum Type, bool Bound, bool Glsl = false>
void WideIndexedPrimitive() {
    Black<G>();
    const GLuint program = Glsl ? GlslUse<G>("void main() { gl_FrontColor = gl_Color; gl_Position = gl_Vertex; }\n",
                                             "void main() { gl_FragColor = gl_Color; }\n")
                                : 0;
    constexpr int kVertices = 30000;
    std::vector<GLfloat> xyrgb(5 * kVertices, 0.25f);
    const auto Put = [&](int v, GLfloat x, GLfloat y, GLfloat r, GLfloat g, GLfloat b) {
        GLfloat* p = &xyrgb[2 * size_t(v)];
        GLfloat* c = &xyrgb[2 * size_t(kVertices) + 3 * size_t(v)];
        p[0] = x, p[1] = y, c[0] = r, c[1] = g, c[2] = b;
    };
    Put(0, -0.9f, -0.9f, 1, 0, 0), Put(1, 0.1f, -0.9f, 0, 1, 0), Put(2, -0.4f, 0.1f, 0, 0, 1);
    Put(29997, 0.2f, 0.2f, 1, 1, 0), Put(29998, 0.9f, 0.3f, 0, 1, 1), Put(29999, 0.5f, 0.9f, 1, 0, 1);
    std::vector<GLuint> list;
    if (Mode == GL_TRIANGLES)
        list = {0, 1, 2, 29997, 29998, 29999, 2, 1, 29997};
    else if (Mode == GL_TRIANGLE_STRIP)
        list = {0, 1, 2, 29997, 29998, 29999};
    else if (Mode == GL_TRIANGLE_FAN)
        list = {2, 0, 1, 29998, 29999, 2};
    else
        list = {0, 1, 29998, 29999, 29997, 29997, 2};
    DrawIndexedColouredArrays<G, Type, Bound>(Mode, xyrgb, kVertices, list);
    if (Glsl) GlslEnd<G>(program);
}

// Indexed triangles compact overall but wide in every batch: two bands of
// 2100 quads each, the first on vertices 0 to 4201, the second on vertices
// 20000 to 24201 of a 24202-vertex buffer, drawn in runs of 100 quads taken
// from each band in turn. The list's 25200 indices span fewer vertices than
// their count, yet any run of them longer than one band's run reaches both
// bands, further apart than the vertex store holds. The colours run
// linearly over each band, so the thin quads fill it as one quad would.
// Drawn by the fixed function or by a GLSL program that passes the colour
// on.
template <class G, GLenum Type, bool Bound, bool Glsl = false>
void BandsOfFarApartQuads() {
    Black<G>();
    const GLuint program = Glsl ? GlslUse<G>("void main() { gl_FrontColor = gl_Color; gl_Position = gl_Vertex; }\n",
                                             "void main() { gl_FragColor = gl_Color; }\n")
                                : 0;
    constexpr int kQuads = 2100, kRun = 100, kSecond = 20000, kVertices = kSecond + 2 * (kQuads + 1);
    std::vector<GLfloat> xyrgb(5 * size_t(kVertices), 0.0f);
    for (int band = 0; band < 2; ++band) {
        for (int i = 0; i <= kQuads; ++i) {
            for (int row = 0; row < 2; ++row) {
                const size_t v = size_t(band * kSecond + 2 * i + row);
                const GLfloat u = GLfloat(i) / kQuads;
                xyrgb[2 * v] = -0.9f + 1.8f * u;
                xyrgb[2 * v + 1] = band == 0 ? (row == 0 ? -0.9f : -0.1f) : (row == 0 ? 0.1f : 0.9f);
                GLfloat* c = &xyrgb[2 * size_t(kVertices) + 3 * v];
                c[0] = u, c[1] = row == 0 ? 0.2f : 0.8f, c[2] = band == 0 ? 0.3f : 1.0f - u;
            }
        }
    }
    std::vector<GLuint> list;
    for (int run = 0; run < kQuads / kRun; ++run) {
        for (int band = 0; band < 2; ++band) {
            for (int q = run * kRun; q < (run + 1) * kRun; ++q) {
                const GLuint a = GLuint(band * kSecond + 2 * q);
                for (GLuint k : {a, a + 1, a + 2, a + 1, a + 3, a + 2}) list.push_back(k);
            }
        }
    }
    DrawIndexedColouredArrays<G, Type, Bound>(GL_TRIANGLES, xyrgb, kVertices, list);
    if (Glsl) GlslEnd<G>(program);
}

// One primitive whose indices name vertices as far apart as the buffer's
// whole length, its indices no more spread than their count: a strip that
// zigzags between the two ends of a 30000-vertex buffer (vertex i on the
// bottom edge, vertex 29999 - i above it, so the strip is one band), or a
// fan whose centre is the buffer's last vertex and whose rim is every
// vertex before it (a half disc). Every triangle spans more vertices than
// the vertex store holds. Drawn by the fixed function or by a GLSL program
// that passes the colour on.
template <class G, GLenum Mode, GLenum Type, bool Bound, bool Glsl = false>
void WholeBufferWidePrimitive() {
    Black<G>();
    const GLuint program = Glsl ? GlslUse<G>("void main() { gl_FrontColor = gl_Color; gl_Position = gl_Vertex; }\n",
                                             "void main() { gl_FragColor = gl_Color; }\n")
                                : 0;
    constexpr int kVertices = 30000, kHalf = kVertices / 2;
    std::vector<GLfloat> xyrgb(5 * size_t(kVertices), 0.0f);
    const auto Put = [&](int v, GLfloat x, GLfloat y, GLfloat r, GLfloat g, GLfloat b) {
        GLfloat* p = &xyrgb[2 * size_t(v)];
        GLfloat* c = &xyrgb[2 * size_t(kVertices) + 3 * size_t(v)];
        p[0] = x, p[1] = y, c[0] = r, c[1] = g, c[2] = b;
    };
    std::vector<GLuint> list;
    if (Mode == GL_TRIANGLE_STRIP) {
        for (int i = 0; i < kHalf; ++i) {
            const GLfloat u = GLfloat(i) / (kHalf - 1), x = -0.9f + 1.8f * u;
            Put(i, x, -0.8f, u, 0.2f, 0.3f), Put(kVertices - 1 - i, x, 0.7f, u, 0.8f, 1.0f - u);
            list.push_back(GLuint(i)), list.push_back(GLuint(kVertices - 1 - i));
        }
    } else {
        Put(kVertices - 1, 0.0f, -0.85f, 1, 1, 1);
        list.push_back(kVertices - 1);
        for (int i = 0; i < kVertices - 1; ++i) {
            const float t = 3.14159265f * float(i) / float(kVertices - 2);
            Put(i, 0.9f * std::cos(t), -0.85f + 1.7f * std::sin(t), 0.5f + 0.5f * std::cos(t), 0.3f, 1.0f - t / 4);
            list.push_back(GLuint(i));
        }
    }
    DrawIndexedColouredArrays<G, Type, Bound>(Mode, xyrgb, kVertices, list);
    if (Glsl) GlslEnd<G>(program);
}

// One buffer object bound both as the array buffer and as the element
// buffer: four vertices (x, y, z, w) and after them the four 32-bit indices
// of a fan over them. The object is bound to GL_ELEMENT_ARRAY_BUFFER last
// when its store is made through GL_ARRAY_BUFFER. Drawn by the fixed
// function, under a GLSL vertex shader alone (the fixed function colours
// the fragments) or with a fragment shader too.
enum class OneBufferShaders { None, VertexOnly, Both };
template <class G, OneBufferShaders Shaders, bool OneBuffer>
void IndicesAfterVerticesInOneBuffer() {
    Black<G>();
    const GLchar* vs = "void main() { gl_Position = gl_Vertex; gl_FrontColor = gl_Color; }\n";
    GLuint program = 0;
    if (Shaders == OneBufferShaders::VertexOnly) {
        program = GlslStageUse<G>(GL_VERTEX_SHADER, vs);
    } else if (Shaders == OneBufferShaders::Both) {
        program = GlslUse<G>(vs, "void main() { gl_FragColor = gl_Color; }\n");
    }
    static const GLfloat kXyzw[16] = {-0.75f, -0.75f, 0, 1, 0.75f,  -0.75f, 0, 1,
                                      0.75f,  0.75f,  0, 1, -0.75f, 0.75f,  0, 1};
    static const GLuint kFan[4] = {0, 1, 2, 3};
    GLuint names[2] = {};
    G::glGenBuffers(2, names);
    const GLuint elements = OneBuffer ? names[0] : names[1];
    G::glBindBuffer(GL_ARRAY_BUFFER, names[0]);
    G::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elements);
    GLubyte bytes[sizeof kXyzw + sizeof kFan];
    std::memcpy(bytes, kXyzw, sizeof kXyzw);
    std::memcpy(bytes + sizeof kXyzw, kFan, sizeof kFan);
    G::glBufferData(GL_ARRAY_BUFFER, OneBuffer ? sizeof bytes : sizeof kXyzw, bytes, GL_STREAM_DRAW);
    GLintptr at = sizeof kXyzw;
    if (!OneBuffer) {
        G::glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof kFan, kFan, GL_STATIC_DRAW);
        at = 0;
    }
    G::glColor3f(0.25f, 1.0f, 0.5f);
    G::glEnableClientState(GL_VERTEX_ARRAY);
    G::glVertexPointer(4, GL_FLOAT, 0, nullptr);
    G::glDrawElements(GL_TRIANGLE_FAN, 4, GL_UNSIGNED_INT, reinterpret_cast<const void*>(at));
    G::glDisableClientState(GL_VERTEX_ARRAY);
    G::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    G::glBindBuffer(GL_ARRAY_BUFFER, 0);
    G::glDeleteBuffers(2, names);
    G::glColor3f(1, 1, 1);
    if (program != 0) GlslEnd<G>(program);
}

// An indexed triangle over buffer objects (its indices in an element
// buffer), then both buffers unbound and the arrays pointed at client
// memory: the next indexed draw, 16 or 32 bits wide, by glDrawElements or
// glDrawRangeElements, reads its indices and vertices from client memory.
// It is the scene's last draw, an indexed record queued with the vertex
// buffer's device: both triangles are drawn.
template <class G, GLenum Type, bool Range>
void ClientIndicesAfterBufferObjects() {
    Black<G>();
    const std::vector<GLfloat> xyrgb = {-0.9f, -0.9f, -0.1f, -0.8f, -0.6f, -0.1f, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    DrawIndexedColouredArrays<G, GL_UNSIGNED_SHORT, true>(GL_TRIANGLES, xyrgb, 3, {0, 1, 2});
    static const GLfloat kXy[6] = {0.1f, 0.1f, 0.9f, 0.2f, 0.5f, 0.9f};
    static const GLfloat kRgb[9] = {1, 1, 0, 0, 1, 1, 1, 0, 1};
    static const GLushort kShort[3] = {0, 1, 2};
    static const GLuint kInt[3] = {0, 1, 2};
    const void* indices = Type == GL_UNSIGNED_INT ? static_cast<const void*>(kInt) : kShort;
    G::glBindBuffer(GL_ARRAY_BUFFER, 0);
    G::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    G::glVertexPointer(2, GL_FLOAT, 0, kXy);
    G::glColorPointer(3, GL_FLOAT, 0, kRgb);
    G::glEnableClientState(GL_VERTEX_ARRAY);
    G::glEnableClientState(GL_COLOR_ARRAY);
    if (Range)
        G::glDrawRangeElements(GL_TRIANGLES, 0, 2, 3, Type, indices);
    else
        G::glDrawElements(GL_TRIANGLES, 3, Type, indices);
    G::glDisableClientState(GL_COLOR_ARRAY);
    G::glDisableClientState(GL_VERTEX_ARRAY);
}

// ---- Texture-coordinate sets: a unit textured after units left off, and
// an ARB fragment program reading sets no unit samples, each set given or
// generated.
// clang-format off
#define R7V_TEXSET_CALLS(X) X(glActiveTexture) X(glMultiTexCoord2f) X(glTexGeni) X(glTexGenfv)
// clang-format on
R7V_CALL_SET(TexSets, MesaKill, BoardKill, R7V_TEXSET_CALLS)
#undef R7V_TEXSET_CALLS

// A quad over window pixels 4..60 on both axes whose coordinates differ on
// each of units 0 to 3: unit k's run from (0.25k, 0.5k) across one repeat
// of a 4 x 4 texture, so that a set taken from another unit, or none, draws
// another picture. Texel edges fall between pixel centres.
template <class G>
void QuadOfFourCoordinateSets() {
    static const float kCorner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    G::glBegin(GL_QUADS);
    for (const auto& c : kCorner) {
        for (int k = 0; k < 4; ++k) G::glMultiTexCoord2f(GLenum(GL_TEXTURE0 + k), c[0] + 0.25f * k, c[1] + 0.5f * k);
        G::glVertex2f(-0.875f + 1.75f * c[0], -0.875f + 1.75f * c[1]);
    }
    G::glEnd();
}
// Object-linear generation of s and t on the active unit from the quad's
// x and y, so that the generated set differs from every given one.
template <class G>
void GenerateObjectLinear(bool on) {
    static const GLfloat kS[4] = {-0.5f, 0, 0, 0.5f}, kT[4] = {0, 0.25f, 0, 0.5f};
    if (on) {
        G::glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        G::glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        G::glTexGenfv(GL_S, GL_OBJECT_PLANE, kS);
        G::glTexGenfv(GL_T, GL_OBJECT_PLANE, kT);
        G::glEnable(GL_TEXTURE_GEN_S), G::glEnable(GL_TEXTURE_GEN_T);
    } else {
        G::glDisable(GL_TEXTURE_GEN_S), G::glDisable(GL_TEXTURE_GEN_T);
    }
}
// Only unit kUnit is textured (replace, nearest, repeated); the units below
// it are off. With kGenerated its coordinates are generated.
template <class G, int kUnit, bool kGenerated>
void TextureOnOneUnitOnly() {
    Black<G>();
    G::glActiveTexture(GLenum(GL_TEXTURE0 + kUnit));
    const GLuint name = Texture4x4<G>(GL_NEAREST, GL_REPEAT, GL_REPEAT, GL_REPLACE);
    GenerateObjectLinear<G>(kGenerated);
    QuadOfFourCoordinateSets<G>();
    GenerateObjectLinear<G>(false);
    EndTexture<G>(name);
    G::glActiveTexture(GL_TEXTURE0);
}
// A fragment program that writes sets 0 and 1 as the colour (s0, t0, t1,
// s1), no unit enabled: an ARB program, or a GLSL program of a fragment
// shader alone (the vertex stage stays fixed-function). With kGenerated
// both sets are generated (set 1 eye-linear, which under the identity
// transforms gives the object-linear values).
template <class G, bool kGenerated, bool kGlsl>
void FragmentProgramTexCoords() {
    static const char kArb[] =
        "!!ARBfp1.0\n"
        "MOV result.color.xy, fragment.texcoord[0];\n"
        "MOV result.color.zw, fragment.texcoord[1].xxyx;\n"
        "END\n";
    static const GLchar* const kGlslText =
        "void main() { gl_FragColor = vec4(gl_TexCoord[0].xy, gl_TexCoord[1].yx); }\n";
    Black<G>();
    static const GLfloat kS1[4] = {0, 0.5f, 0, 0.5f}, kT1[4] = {0.25f, 0, 0, 0.75f};
    if (kGenerated) {
        GenerateObjectLinear<G>(true);
        G::glActiveTexture(GL_TEXTURE1);
        G::glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
        G::glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
        G::glTexGenfv(GL_S, GL_EYE_PLANE, kS1);
        G::glTexGenfv(GL_T, GL_EYE_PLANE, kT1);
        G::glEnable(GL_TEXTURE_GEN_S), G::glEnable(GL_TEXTURE_GEN_T);
        G::glActiveTexture(GL_TEXTURE0);
    }
    GLuint p = 0;
    if (kGlsl) {
        p = GlslStageUse<G>(GL_FRAGMENT_SHADER, kGlslText);
    } else {
        p = ArbFragmentUse<G>(kArb);
    }
    // Coordinates inside [0, 1] on both sets.
    static const float kCorner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    G::glBegin(GL_QUADS);
    for (const auto& c : kCorner) {
        G::glMultiTexCoord2f(GL_TEXTURE0, 0.1f + 0.8f * c[0], 0.9f - 0.6f * c[1]);
        G::glMultiTexCoord2f(GL_TEXTURE1, 0.7f - 0.4f * c[1], 0.2f + 0.7f * c[0]);
        G::glVertex2f(-0.875f + 1.75f * c[0], -0.875f + 1.75f * c[1]);
    }
    G::glEnd();
    if (kGlsl)
        GlslEnd<G>(p);
    else
        ArbFragmentEnd<G>(p);
    if (kGenerated) {
        GenerateObjectLinear<G>(false);
        G::glActiveTexture(GL_TEXTURE1);
        GenerateObjectLinear<G>(false);
        G::glActiveTexture(GL_TEXTURE0);
    }
}

// A GLSL fragment shader alone that reads coordinate sets past the first
// four under the fixed-function vertex stage (GL 2.0 sections 2.11.2 and
// 2.11.4): set 4 from a texture-coordinate array (s across the quad), set
// 5 the current value (0.2, 0.6) through its texture matrix (t times 0.5
// plus 0.2: 0.5), set 6's s generated object-linear from x (0.25 x + 0.5).
// clang-format off
#define R7V_HIGH_SET_CALLS(X) X(glClientActiveTexture) X(glTexCoordPointer) X(glScalef)
// clang-format on
R7V_CALL_SET(HighSets, MesaTexSets, BoardTexSets, R7V_HIGH_SET_CALLS)
#undef R7V_HIGH_SET_CALLS
template <class G>
void GlslCoordinateSetsPastFour() {
    Black<G>();
    static const GLfloat kCorners[4][2] = {{-0.9f, -0.8f}, {0.9f, -0.8f}, {0.9f, 0.8f}, {-0.9f, 0.8f}};
    static const GLfloat kSet4[4][2] = {{0.0f, 0.5f}, {1.0f, 0.5f}, {1.0f, 0.5f}, {0.0f, 0.5f}};
    static const GLfloat kPlane6[4] = {0.25f, 0.0f, 0.0f, 0.5f};
    G::glEnableClientState(GL_VERTEX_ARRAY);
    G::glVertexPointer(2, GL_FLOAT, 0, kCorners);
    G::glClientActiveTexture(GL_TEXTURE4);
    G::glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    G::glTexCoordPointer(2, GL_FLOAT, 0, kSet4);
    G::glMultiTexCoord2f(GL_TEXTURE5, 0.2f, 0.6f);
    G::glActiveTexture(GL_TEXTURE5);
    G::glMatrixMode(GL_TEXTURE);
    G::glLoadIdentity();
    G::glTranslatef(0.0f, 0.2f, 0.0f);
    G::glScalef(1.0f, 0.5f, 1.0f);
    G::glMatrixMode(GL_MODELVIEW);
    G::glActiveTexture(GL_TEXTURE6);
    G::glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    G::glTexGenfv(GL_S, GL_OBJECT_PLANE, kPlane6);
    G::glEnable(GL_TEXTURE_GEN_S);
    G::glActiveTexture(GL_TEXTURE0);
    const GLuint p = GlslStageUse<G>(
        GL_FRAGMENT_SHADER,
        "void main() { gl_FragColor = vec4(gl_TexCoord[4].s, gl_TexCoord[5].t, gl_TexCoord[6].s, 1.0); }\n");
    G::glDrawArrays(GL_QUADS, 0, 4);
    GlslEnd<G>(p);
    G::glActiveTexture(GL_TEXTURE6);
    G::glDisable(GL_TEXTURE_GEN_S);
    G::glActiveTexture(GL_TEXTURE5);
    G::glMatrixMode(GL_TEXTURE);
    G::glLoadIdentity();
    G::glMatrixMode(GL_MODELVIEW);
    G::glActiveTexture(GL_TEXTURE0);
    G::glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    G::glClientActiveTexture(GL_TEXTURE0);
    G::glDisableClientState(GL_VERTEX_ARRAY);
}

// An ARB fragment program that reads sets 4 to 6 generated from the
// normal and the eye position under a model-view matrix that halves every
// axis (GL 2.0 sections 2.11.3 and 2.11.4): set 4 normal-mapped, set 5
// sphere-mapped, set 6's s eye-linear (its plane given under that matrix).
// The normals are of unit length, the eye-space ones of length 2 unless
// normalised or rescaled. The left quad is drawn with the normal handling
// kLeft, the right one with kRight (0 none, 1 GL_NORMALIZE, 2
// GL_RESCALE_NORMAL), so that the change between them is seen too.
template <class G>
void SetNormalHandling(int iMode) {
    if (iMode == 1)
        G::glEnable(GL_NORMALIZE);
    else
        G::glDisable(GL_NORMALIZE);
    if (iMode == 2)
        G::glEnable(GL_RESCALE_NORMAL);
    else
        G::glDisable(GL_RESCALE_NORMAL);
}
template <class G, int kLeft, int kRight>
void ArbGeneratedSetsPastFour() {
    Black<G>();
    static const GLfloat kPlane6[4] = {0.25f, 0.0f, 0.0f, 0.5f};
    static const GLfloat kNormals[4][3] = {
        {0.0f, 0.0f, 1.0f}, {0.6f, 0.0f, 0.8f}, {0.0f, 0.6f, 0.8f}, {-0.6f, 0.0f, 0.8f}};
    G::glMatrixMode(GL_MODELVIEW);
    G::glScalef(0.5f, 0.5f, 0.5f);
    G::glActiveTexture(GL_TEXTURE4);
    for (GLenum c : {GL_S, GL_T, GL_R}) G::glTexGeni(c, GL_TEXTURE_GEN_MODE, GL_NORMAL_MAP);
    for (GLenum e : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R}) G::glEnable(e);
    G::glActiveTexture(GL_TEXTURE5);
    for (GLenum c : {GL_S, GL_T}) G::glTexGeni(c, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    for (GLenum e : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T}) G::glEnable(e);
    G::glActiveTexture(GL_TEXTURE6);
    G::glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    G::glTexGenfv(GL_S, GL_EYE_PLANE, kPlane6);
    G::glEnable(GL_TEXTURE_GEN_S);
    G::glActiveTexture(GL_TEXTURE0);
    const GLuint p = ArbFragmentUse<G>(
        "!!ARBfp1.0\n"
        "TEMP c;\n"
        "MAD c.x, fragment.texcoord[4].x, 0.25, 0.5;\n"
        "MAD c.y, fragment.texcoord[4].z, 0.25, fragment.texcoord[5].y;\n"
        "MUL c.y, c.y, 0.5;\n"
        "MOV c.z, fragment.texcoord[6].x;\n"
        "MOV c.w, 1.0;\n"
        "MOV result.color, c;\n"
        "END\n");
    for (int half = 0; half < 2; ++half) {
        SetNormalHandling<G>(half == 0 ? kLeft : kRight);
        const GLfloat x0 = half == 0 ? -1.8f : 0.0f;
        const GLfloat kCorners[4][2] = {{x0, -1.6f}, {x0 + 1.8f, -1.6f}, {x0 + 1.8f, 1.6f}, {x0, 1.6f}};
        // Two triangles each way named: the sets vary across a quad
        // otherwise than in a plane, so its split into triangles shows.
        G::glBegin(GL_TRIANGLES);
        for (int v : {0, 1, 2, 0, 2, 3}) {
            G::glNormal3f(kNormals[v][0], kNormals[v][1], kNormals[v][2]);
            G::glVertex2f(kCorners[v][0], kCorners[v][1]);
        }
        G::glEnd();
    }
    ArbFragmentEnd<G>(p);
    SetNormalHandling<G>(0);
    for (GLenum u : {GL_TEXTURE4, GL_TEXTURE5, GL_TEXTURE6}) {
        G::glActiveTexture(u);
        for (GLenum e : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R}) G::glDisable(e);
    }
    G::glActiveTexture(GL_TEXTURE0);
    G::glLoadIdentity();
    G::glNormal3f(0.0f, 0.0f, 1.0f);
}

// ---- The window depth and 1/w of a fragment program's position, and a
// draw buffer of GL_NONE.
// clang-format off
#define R7V_FRAGDEPTH_CALLS(X)                                                                                    \
    X(glVertex4f) X(glDepthRange) X(glDrawBuffer) X(glGetIntegerv) X(glProgramStringARB) X(glBindProgramARB)     \
    X(glGenProgramsARB) X(glDeleteProgramsARB)
// clang-format on
R7V_CALL_SET(FragDepth, Mesa, Board, R7V_FRAGDEPTH_CALLS)
#undef R7V_FRAGDEPTH_CALLS

// Two triangles given in clip coordinates whose w differs at each vertex
// (1.2 to 2.5), so that the window depth and 1/w change across each
// perspective-correctly; the second under the depth range [0.25, 0.75].
template <class G>
void TrianglesOfVaryingDepth() {
    const auto vertex = [](float x, float y, float z, float w) { G::glVertex4f(x * w, y * w, z * w, w); };
    G::glBegin(GL_TRIANGLES);
    vertex(-0.9f, -0.9f, -0.6f, 1.2f), vertex(0.5f, -0.8f, 0.3f, 2.5f), vertex(-0.7f, 0.6f, 0.8f, 1.8f);
    G::glEnd();
    G::glDepthRange(0.25, 0.75);
    G::glBegin(GL_TRIANGLES);
    vertex(0.9f, -0.2f, 0.7f, 1.3f), vertex(0.8f, 0.9f, -0.4f, 2.4f), vertex(-0.4f, 0.85f, 0.1f, 1.6f);
    G::glEnd();
    G::glDepthRange(0.0, 1.0);
}
// The fragment's window depth as red and its 1/w as green, from a GLSL
// program of a fragment shader alone or an ARB fragment program, both
// under the fixed-function vertex stage, or an ARB fragment program under
// an ARB vertex program (GL 2.0 3.11.2; ARB_fragment_program's
// fragment.position is (x, y, z, 1/w)). A program of the same kind that
// reads no position draws before it.
enum class DepthReader { kGlslAlone, kArbFixed, kArbUnderArbVertex };
template <class G, DepthReader kReader>
void FragmentPositionDepth() {
    static const GLchar* const kGlslText =
        "void main() { gl_FragColor = vec4(gl_FragCoord.z, gl_FragCoord.w, 0.5, 1.0); }\n";
    static const char kArbFragment[] =
        "!!ARBfp1.0\n"
        "MOV result.color, {0, 0, 0.5, 1};\n"
        "MOV result.color.x, fragment.position.z;\n"
        "MOV result.color.y, fragment.position.w;\n"
        "END\n";
    static const char kArbVertex[] =
        "!!ARBvp1.0\n"
        "MOV result.position, vertex.position;\n"
        "END\n";
    Black<G>();
    // First a program of the same kind that reads no position, over the
    // top-left corner, so that the reading one follows another program.
    static const GLchar* const kGlslPlain = "void main() { gl_FragColor = vec4(0.25, 0.75, 0.5, 1.0); }\n";
    static const char kArbPlain[] = "!!ARBfp1.0\nMOV result.color, {0.25, 0.75, 0.5, 1};\nEND\n";
    GLuint p = 0, v = 0;
    if (kReader == DepthReader::kGlslAlone) {
        p = GlslStageUse<G>(GL_FRAGMENT_SHADER, kGlslPlain);
    } else {
        p = ArbFragmentUse<G>(kArbPlain);
    }
    G::glBegin(GL_TRIANGLES);
    G::glVertex2f(-1, 0.75f), G::glVertex2f(-0.75f, 1), G::glVertex2f(-1, 1);
    G::glEnd();
    if (kReader == DepthReader::kGlslAlone)
        GlslEnd<G>(p);
    else
        ArbFragmentEnd<G>(p);
    if (kReader == DepthReader::kGlslAlone) {
        p = GlslStageUse<G>(GL_FRAGMENT_SHADER, kGlslText);
    } else {
        p = ArbFragmentUse<G>(kArbFragment);
    }
    if (kReader == DepthReader::kArbUnderArbVertex) {
        G::glGenProgramsARB(1, &v);
        G::glBindProgramARB(GL_VERTEX_PROGRAM_ARB, v);
        G::glProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(sizeof kArbVertex - 1),
                              kArbVertex);
        G::glEnable(GL_VERTEX_PROGRAM_ARB);
    }
    TrianglesOfVaryingDepth<G>();
    if (kReader == DepthReader::kArbUnderArbVertex) {
        G::glDisable(GL_VERTEX_PROGRAM_ARB);
        G::glBindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);
        G::glDeleteProgramsARB(1, &v);
    }
    if (kReader == DepthReader::kGlslAlone)
        GlslEnd<G>(p);
    else
        ArbFragmentEnd<G>(p);
}
// LIT in an ARB vertex or fragment program over bands of given colours,
// each the (x, y, -, w) operand: result (1, max(x, 0), z, 1) with z =
// max(y, 0) to the power w where x > 0, else 0, and 0 to the power 0 = 1
// (ARB_vertex_program 2.14.5.6, ARB_fragment_program 3.11.5.6). The
// program draws the result's y and z as red and green. kZeroToZero: one
// band of (0.65, 0, -, 0) alone, whose z OSMesa gives as 0.
template <class G, bool kFragment, bool kZeroToZero = false>
void ArbLitBands() {
    static const char kVertex[] =
        "!!ARBvp1.0\n"
        "TEMP t;\n"
        "LIT t, vertex.color;\n"
        "MAD result.color, t.yzxw, {1, 1, 0.5, 1}, {0, 0, 0, 0};\n"
        "MOV result.position, vertex.position;\n"
        "END\n";
    static const char kFragmentText[] =
        "!!ARBfp1.0\n"
        "TEMP t;\n"
        "LIT t, fragment.color;\n"
        "MAD result.color, t.yzxw, {1, 1, 0.5, 1}, {0, 0, 0, 0};\n"
        "END\n";
    Black<G>();
    GLuint p = 0;
    if (kFragment) {
        p = ArbFragmentUse<G>(kFragmentText);
    } else {
        G::glGenProgramsARB(1, &p);
        G::glBindProgramARB(GL_VERTEX_PROGRAM_ARB, p);
        G::glProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(sizeof kVertex - 1), kVertex);
        G::glEnable(GL_VERTEX_PROGRAM_ARB);
    }
    // (x, y, -, w): 0 to the power 0.5, 0.5 to the power 1, 0.25 to the
    // power 0.5, a negative x, a negative y.
    static const float kOperands[][4] = {{0.4f, 0.0f, 0.0f, 0.5f},
                                         {0.5f, 0.5f, 0.0f, 1.0f},
                                         {0.8f, 0.25f, 0.0f, 0.5f},
                                         {-0.5f, 0.7f, 0.0f, 1.0f},
                                         {0.3f, -0.6f, 0.0f, 0.5f}};
    static const float kZero[][4] = {{0.65f, 0.0f, 0.0f, 0.0f}};
    const float(*const operands)[4] = kZeroToZero ? kZero : kOperands;
    const int n = kZeroToZero ? 1 : int(sizeof kOperands / sizeof kOperands[0]);
    for (int i = 0; i < n; ++i) {
        const float y0 = -1.0f + 2.0f * float(i) / float(n), y1 = -1.0f + 2.0f * float(i + 1) / float(n);
        G::glColor4f(operands[i][0], operands[i][1], operands[i][2], operands[i][3]);
        G::glBegin(GL_QUADS);
        G::glVertex2f(-1, y0), G::glVertex2f(1, y0), G::glVertex2f(1, y1), G::glVertex2f(-1, y1);
        G::glEnd();
    }
    if (kFragment) {
        ArbFragmentEnd<G>(p);
    } else {
        G::glDisable(GL_VERTEX_PROGRAM_ARB);
        G::glBindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);
        G::glDeleteProgramsARB(1, &p);
    }
}
// glDepthRange(n, n) under a viewport one pixel high, as piglit's
// fbo-depth-tex1d draws into a one-texel-high image: every fragment takes
// the depth n. A triangle reaching past the row's ends (clipped in x and
// y) writes depth 0 along row 20; a quad over the whole window at depth
// 0.5 then passes the LESS test everywhere but there, and a last
// triangle, cut by the left edge, at depth 0.25 over part of both.
template <class G>
void DepthRangeOfNoExtent() {
    Black<G>();
    G::glEnable(GL_DEPTH_TEST);
    G::glDepthFunc(GL_LESS);
    G::glViewport(0, 20, kSide, 1);
    G::glDepthRange(0.0, 0.0);
    G::glBegin(GL_TRIANGLES);
    G::glColor3f(0.9f, 0.2f, 0.1f), G::glVertex2f(-1.6f, -3.0f), G::glVertex2f(1.7f, -2.5f), G::glVertex2f(0.1f, 4.0f);
    G::glEnd();
    G::glViewport(0, 0, kSide, kSide);
    G::glDepthRange(0.5, 0.5);
    G::glBegin(GL_QUADS);
    G::glColor3f(0.1f, 0.7f, 0.3f), G::glVertex2f(-1, -1), G::glVertex2f(1, -1), G::glVertex2f(1, 1),
        G::glVertex2f(-1, 1);
    G::glEnd();
    G::glDepthRange(0.25, 0.25);
    G::glBegin(GL_TRIANGLES);
    G::glColor3f(0.2f, 0.3f, 0.9f), G::glVertex2f(-1.5f, -0.8f), G::glVertex2f(0.6f, -0.5f), G::glVertex2f(-0.2f, 0.9f);
    G::glEnd();
    G::glDepthRange(0.0, 1.0);
    G::glDisable(GL_DEPTH_TEST);
}
// Triangles reaching past the near and the far plane (z beyond w, in
// clip coordinates) under glDepthRange(0.5, 0.5): GL clips them against
// -w <= z <= w before the depth range maps what is left to the one depth
// 0.5, so each is cut where its z crosses w or -w, one of them at both
// planes and one behind the eye's w too. A grey quad at depth 0.6 under
// the LESS test then covers all but what was drawn, which shows that the
// parts cut away wrote no depth either.
template <class G, bool kGlsl = false>
void DepthRangeOfNoExtentClipsInZ() {
    Black<G>();
    const GLuint p = kGlsl ? GlslUse<G>(kPassThroughVs, kPassThroughFs) : 0;
    G::glEnable(GL_DEPTH_TEST);
    G::glDepthFunc(GL_LESS);
    G::glDepthRange(0.5, 0.5);
    G::glBegin(GL_TRIANGLES);
    // Past the near plane at its left corner.
    G::glColor3f(1, 0, 0), G::glVertex4f(-0.9f, -0.9f, -3.0f, 1.0f);
    G::glColor3f(0, 1, 0), G::glVertex4f(0.1f, -0.8f, 0.2f, 1.0f);
    G::glColor3f(0, 0, 1), G::glVertex4f(-0.6f, -0.1f, -0.4f, 1.0f);
    // Past the far plane at its right corner.
    G::glColor3f(1, 1, 0), G::glVertex4f(0.2f, -0.9f, 0.1f, 1.0f);
    G::glColor3f(0, 1, 1), G::glVertex4f(0.9f, -0.6f, 2.5f, 1.0f);
    G::glColor3f(1, 0, 1), G::glVertex4f(0.4f, -0.1f, 0.6f, 1.0f);
    // Across both: z from -2 to 2 over its width.
    G::glColor3f(1, 0.5f, 0), G::glVertex4f(-0.9f, 0.1f, -2.0f, 1.0f);
    G::glColor3f(0, 0.5f, 1), G::glVertex4f(0.9f, 0.2f, 2.0f, 1.0f);
    G::glColor3f(0.5f, 1, 0), G::glVertex4f(0.0f, 0.5f, 0.0f, 1.0f);
    // In perspective (w from 0.5 to 2): past the near plane at w = 0.5.
    G::glColor3f(1, 1, 1), G::glVertex4f(-0.4f, 0.35f, -1.5f, 0.5f);
    G::glColor3f(0.2f, 0.6f, 0.9f), G::glVertex4f(1.6f, 1.2f, 1.0f, 2.0f);
    G::glColor3f(0.9f, 0.3f, 0.5f), G::glVertex4f(-1.2f, 1.8f, 0.0f, 2.0f);
    G::glEnd();
    G::glDepthRange(0.6, 0.6);
    G::glColor3f(0.3f, 0.3f, 0.3f);
    G::glBegin(GL_QUADS);
    G::glVertex2f(-1, -1), G::glVertex2f(1, -1), G::glVertex2f(1, 1), G::glVertex2f(-1, 1);
    G::glEnd();
    if (kGlsl) GlslEnd<G>(p);
    G::glDepthRange(0.0, 1.0);
    G::glDisable(GL_DEPTH_TEST);
}
// An ARB vertex program reading a constant array of 128 vectors through
// ARL, as piglit's vp-arl-constant-array-huge-varying does: too many for
// the program's constant registers, the array is read from the
// constant-buffer texture by a vertex-stage sample that names no level.
// Each band's texture coordinate s picks its entry, and each vertex's of
// a triangle over them.
template <class G>
void ArbConstantArrayThroughAddress() {
    std::string text = "!!ARBvp1.0\nPARAM vals[128] = {";
    for (int i = 0; i < 128; ++i) {
        char b[80];
        std::snprintf(b, sizeof b, "%s{%g, %g, %g, 1}", i != 0 ? ", " : "", i / 128.0, (127 - i) / 128.0,
                      (i * 37 % 128) / 128.0);
        text += b;
    }
    text +=
        "};\n"
        "ADDRESS A0;\n"
        "ARL A0.x, vertex.texcoord[0].x;\n"
        "MOV result.color, vals[A0.x];\n"
        "MOV result.position, vertex.position;\n"
        "END\n";
    Black<G>();
    GLuint p = 0;
    G::glGenProgramsARB(1, &p);
    G::glBindProgramARB(GL_VERTEX_PROGRAM_ARB, p);
    G::glProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(text.size()), text.c_str());
    G::glEnable(GL_VERTEX_PROGRAM_ARB);
    // A band an entry, from the array's start, middle and end, 0.5 past
    // its index so that ARL's floor takes it.
    static const float kEntries[8] = {0.5f, 127.5f, 64.5f, 3.5f, 100.5f, 17.5f, 126.5f, 45.5f};
    for (int k = 0; k < 8; ++k) {
        const float y0 = -1.0f + 0.125f * float(k), y1 = y0 + 0.125f;
        G::glTexCoord2f(kEntries[k], 0);
        G::glBegin(GL_QUADS);
        G::glVertex2f(-0.9f, y0), G::glVertex2f(0.9f, y0), G::glVertex2f(0.9f, y1), G::glVertex2f(-0.9f, y1);
        G::glEnd();
    }
    // A triangle whose vertices read three entries, blended between them.
    G::glBegin(GL_TRIANGLES);
    G::glTexCoord2f(5.5f, 0), G::glVertex2f(-0.9f, 0.1f);
    G::glTexCoord2f(120.5f, 0), G::glVertex2f(0.85f, 0.2f);
    G::glTexCoord2f(66.5f, 0), G::glVertex2f(-0.1f, 0.95f);
    G::glEnd();
    G::glDisable(GL_VERTEX_PROGRAM_ARB);
    G::glBindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);
    G::glDeleteProgramsARB(1, &p);
}
// A red quad drawn with the draw buffer GL_NONE writes no colour, but its
// depth and stencil (GL 2.0 4.2.1): a green quad drawn after with GL_EQUAL
// at the same depth shows where its depth went, a blue one with GL_LESS
// behind it fills the rest, and a yellow band where the stencil is 1 shows
// its stencil.
template <class G>
void DrawBufferNoneWritesDepthAndStencil() {
    Black<G>();
    G::glClearStencil(0);
    G::glClear(GL_STENCIL_BUFFER_BIT);
    GLint iDrawBuffer = 0;
    G::glGetIntegerv(GL_DRAW_BUFFER, &iDrawBuffer);
    G::glEnable(GL_DEPTH_TEST);
    G::glDepthFunc(GL_LESS);
    G::glEnable(GL_STENCIL_TEST);
    G::glStencilFunc(GL_ALWAYS, 1, 0xFF);
    G::glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    G::glDrawBuffer(GL_NONE);
    G::glColor3f(1, 0, 0);
    G::glBegin(GL_TRIANGLES);
    G::glVertex3f(-0.8f, -0.8f, 0.0f), G::glVertex3f(0.7f, -0.6f, 0.0f), G::glVertex3f(-0.3f, 0.8f, 0.0f);
    G::glEnd();
    G::glDrawBuffer(GLenum(iDrawBuffer));
    G::glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    G::glStencilFunc(GL_ALWAYS, 0, 0xFF);
    G::glDepthFunc(GL_EQUAL);
    G::glColor3f(0, 1, 0);
    G::glBegin(GL_QUADS);
    G::glVertex3f(-1, -1, 0), G::glVertex3f(1, -1, 0), G::glVertex3f(1, 0.2f, 0), G::glVertex3f(-1, 0.2f, 0);
    G::glEnd();
    G::glDepthFunc(GL_LESS);
    G::glColor3f(0, 0, 1);
    G::glBegin(GL_QUADS);
    G::glVertex3f(-1, -1, 0.5f), G::glVertex3f(1, -1, 0.5f), G::glVertex3f(1, 0.2f, 0.5f),
        G::glVertex3f(-1, 0.2f, 0.5f);
    G::glEnd();
    G::glDisable(GL_DEPTH_TEST);
    G::glStencilFunc(GL_EQUAL, 1, 0xFF);
    G::glColor3f(1, 1, 0);
    G::glBegin(GL_QUADS);
    G::glVertex2f(-1, 0.2f), G::glVertex2f(1, 0.2f), G::glVertex2f(1, 1), G::glVertex2f(-1, 1);
    G::glEnd();
    G::glDisable(GL_STENCIL_TEST);
    G::glStencilFunc(GL_ALWAYS, 0, 0xFF);
}

// A GLSL program's gl_FragColor added (GL_ONE, GL_ONE) to each draw
// buffer: with glDrawBuffers of a GL_NONE entry and the window's buffer,
// first or second, once into the window's buffer (GL 2.0 4.2.1); with
// glDrawBuffer(GL_NONE), and a colour clear under it, into none.
template <class G>
void DrawBuffersWithANoneEntry() {
    Black<G>();
    GLint iDrawBuffer = 0;
    G::glGetIntegerv(GL_DRAW_BUFFER, &iDrawBuffer);
    const GLenum eLeft = iDrawBuffer == GL_FRONT  ? GLenum(GL_FRONT_LEFT)
                         : iDrawBuffer == GL_BACK ? GLenum(GL_BACK_LEFT)
                                                  : GLenum(iDrawBuffer);
    const GLuint p = GlslUse<G>("void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
                                "void main() { gl_FragColor = vec4(0.25, 0.5, 0.125, 1.0); }\n");
    G::glEnable(GL_BLEND);
    G::glBlendFunc(GL_ONE, GL_ONE);
    const GLenum aeNoneFirst[2] = {GL_NONE, eLeft}, aeNoneSecond[2] = {eLeft, GL_NONE};
    G::glDrawBuffers(2, aeNoneFirst);
    G::glBegin(GL_TRIANGLES);
    G::glVertex2f(-0.9f, -0.9f), G::glVertex2f(0.6f, -0.8f), G::glVertex2f(-0.5f, 0.7f);
    G::glEnd();
    G::glDrawBuffers(2, aeNoneSecond);
    G::glBegin(GL_TRIANGLES);
    G::glVertex2f(0.9f, -0.6f), G::glVertex2f(0.7f, 0.9f), G::glVertex2f(-0.7f, 0.2f);
    G::glEnd();
    G::glDrawBuffer(GL_NONE);
    G::glBegin(GL_TRIANGLES);
    G::glVertex2f(-0.9f, 0.9f), G::glVertex2f(0.9f, 0.9f), G::glVertex2f(0, -0.9f);
    G::glEnd();
    G::glClearColor(1, 1, 1, 1);
    G::glClear(GL_COLOR_BUFFER_BIT);
    G::glClearColor(0, 0, 0, 1);
    G::glDrawBuffer(GLenum(iDrawBuffer));
    G::glDisable(GL_BLEND);
    G::glBlendFunc(GL_ONE, GL_ZERO);
    GlslEnd<G>(p);
}

// ---- Culling both faces: every polygon culled, lines and points drawn.
// clang-format off
#define R7V_CULL_CALLS(X)                                                                                         \
    X(glRectf) X(glDrawRangeElements) X(glMultiDrawArrays) X(glMap1f) X(glMapGrid1f) X(glEvalMesh1) X(glMap2f)    \
    X(glMapGrid2f) X(glEvalMesh2)
// clang-format on
R7V_CALL_SET(Cull, MesaRaster, BoardRaster, R7V_CULL_CALLS)
// Line loops that start past the array's first vertex (glDrawArrays from
// vertex 2, of four and of five vertices) and one in glBegin/glEnd after
// a triangle: each closes to its own first vertex (GL 2.0 2.6.1), not to
// vertex 0 of the array or of the vertices given before it.
template <class G>
void LineLoopsPastTheFirstVertex() {
    Black<G>();
    static const GLfloat kAt[] = {0.93f,  0.91f, 0.89f, -0.93f, -0.83f, -0.79f, 0.71f,
                                  -0.67f, 0.59f, 0.73f, -0.77f, 0.61f,  -0.11f, 0.07f};
    G::glVertexPointer(2, GL_FLOAT, 0, kAt);
    G::glEnableClientState(GL_VERTEX_ARRAY);
    G::glColor3f(1, 0.5f, 0);
    G::glDrawArrays(GL_LINE_LOOP, 2, 4);
    G::glColor3f(0, 1, 0.5f);
    G::glDrawArrays(GL_LINE_LOOP, 2, 5);
    G::glDisableClientState(GL_VERTEX_ARRAY);
    G::glColor3f(0.5f, 0.5f, 1);
    G::glBegin(GL_TRIANGLES);
    G::glVertex2f(0.95f, -0.95f), G::glVertex2f(0.97f, -0.5f), G::glVertex2f(0.6f, -0.95f);
    G::glEnd();
    G::glBegin(GL_LINE_LOOP);
    G::glVertex2f(-0.5f, -0.3f), G::glVertex2f(0.3f, -0.45f), G::glVertex2f(0.2f, 0.4f), G::glVertex2f(-0.4f, 0.35f),
        G::glVertex2f(-0.6f, 0.0f);
    G::glEnd();
}
#undef R7V_CULL_CALLS

// glCullFace(GL_FRONT_AND_BACK) culls every polygon of either facing
// whatever its polygon mode (GL 2.0 3.5.1), through every way of drawing
// one: glBegin/glEnd, glRect, the array draws, a display list and an
// evaluator mesh. Lines and points, and a mesh of lines, are drawn.
template <class G, GLenum kFront, GLenum kBack, bool kGlsl = false>
void CullsEveryPolygon() {
    Black<G>();
    // The vertex shader's draws go their own way through the driver.
    const GLuint program = kGlsl ? GlslUse<G>("void main() { gl_Position = ftransform(); gl_FrontColor = gl_Color; }\n",
                                              "void main() { gl_FragColor = gl_Color; }\n")
                                 : 0;
    G::glPointSize(2);
    G::glEnable(GL_CULL_FACE);
    G::glCullFace(GL_FRONT_AND_BACK);
    G::glPolygonMode(GL_FRONT, kFront);
    G::glPolygonMode(GL_BACK, kBack);
    PolygonShapes<G>(GL_QUADS);
    PolygonShapes<G>(GL_TRIANGLES);
    G::glColor3f(1, 1, 1);
    G::glRectf(-0.61f, -0.57f, 0.43f, 0.39f);
    G::glRectf(0.47f, 0.41f, -0.53f, -0.49f);
    static const GLfloat kAt[] = {-0.83f, -0.79f, 0.71f, -0.67f, 0.59f, 0.73f, -0.77f, 0.61f, -0.11f, 0.07f};
    static const GLubyte kQuad[] = {0, 1, 2, 3}, kFan[] = {4, 0, 1, 2, 3}, kPoints[] = {1, 3, 4};
    const GLint first[] = {0, 1};
    const GLsizei count[] = {4, 4};
    G::glVertexPointer(2, GL_FLOAT, 0, kAt);
    G::glEnableClientState(GL_VERTEX_ARRAY);
    G::glColor3f(0, 1, 0);
    G::glDrawArrays(GL_TRIANGLES, 0, 3);
    G::glDrawElements(GL_QUADS, 4, GL_UNSIGNED_BYTE, kQuad);
    G::glDrawRangeElements(GL_TRIANGLE_FAN, 0, 4, 5, GL_UNSIGNED_BYTE, kFan);
    G::glMultiDrawArrays(GL_POLYGON, first, count, 2);
    G::glColor3f(1, 0.5f, 0);
    G::glDrawArrays(GL_LINE_LOOP, 0, 4);
    G::glDrawElements(GL_POINTS, 3, GL_UNSIGNED_BYTE, kPoints);
    G::glDisableClientState(GL_VERTEX_ARRAY);
    const GLuint list = G::glGenLists(1);
    G::glNewList(list, GL_COMPILE);
    G::glBegin(GL_QUADS);
    G::glColor3f(0, 0, 1), G::glVertex2f(-0.41f, -0.93f), G::glVertex2f(0.37f, -0.89f);
    G::glColor3f(1, 0, 1), G::glVertex2f(0.31f, 0.23f), G::glVertex2f(-0.29f, 0.19f);
    G::glEnd();
    G::glBegin(GL_LINE_STRIP);
    G::glColor3f(0, 1, 1), G::glVertex2f(-0.93f, 0.29f), G::glVertex2f(-0.13f, 0.83f);
    G::glColor3f(1, 1, 0), G::glVertex2f(0.89f, 0.37f);
    G::glEnd();
    G::glEndList();
    G::glCallList(list);
    G::glDeleteLists(list, 1);
    static const GLfloat kPatch[] = {-0.71f, -0.63f, 0, 0.67f, -0.59f, 0, -0.69f, 0.57f, 0, 0.63f, 0.61f, 0};
    G::glMap2f(GL_MAP2_VERTEX_3, 0, 1, 3, 2, 0, 1, 6, 2, kPatch);
    G::glEnable(GL_MAP2_VERTEX_3);
    G::glMapGrid2f(3, 0, 1, 3, 0, 1);
    G::glColor3f(1, 0, 0);
    G::glEvalMesh2(GL_FILL, 0, 3, 0, 3);
    G::glDisable(GL_MAP2_VERTEX_3);
    static const GLfloat kCurve[] = {-0.87f, -0.33f, 0, 0.81f, -0.41f, 0};
    G::glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 2, kCurve);
    G::glEnable(GL_MAP1_VERTEX_3);
    G::glMapGrid1f(4, 0, 1);
    G::glColor3f(0.5f, 1, 0.5f);
    G::glEvalMesh1(GL_LINE, 0, 4);
    G::glEvalMesh1(GL_POINT, 0, 4);
    G::glDisable(GL_MAP1_VERTEX_3);
    G::glBegin(GL_LINES);
    G::glColor3f(1, 0, 0), G::glVertex2f(-0.91f, 0.93f), G::glColor3f(0, 0, 1), G::glVertex2f(0.87f, 0.71f);
    G::glEnd();
    G::glBegin(GL_POINTS);
    G::glColor3f(1, 1, 1), G::glVertex2f(0.13f, -0.17f), G::glVertex2f(-0.37f, 0.47f);
    G::glEnd();
    G::glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    G::glCullFace(GL_BACK);
    G::glDisable(GL_CULL_FACE);
    G::glPointSize(1);
    if (kGlsl) GlslEnd<G>(program);
}

// Depth textures: each depth texture mode, the comparison of r with the
// depth under each function, the GLSL shadow samplers, and a stage that
// samples a depth texture between colour ones.
// clang-format off
#define R7V_DEPTH_TEXTURE_CALLS(X) X(glTexCoord3f) X(glTexCoord4f) X(glTexParameterfv) X(glUniform1i) X(glTexImage1D) X(glTexEnvfv) \
    X(glGenProgramsARB) X(glBindProgramARB) X(glProgramStringARB) X(glDeleteProgramsARB)
// clang-format on
R7V_CALL_SET(DepthTex, Mesa, Board, R7V_DEPTH_TEXTURE_CALLS)
#undef R7V_DEPTH_TEXTURE_CALLS

// An 8 x 4 depth texture of `internal` format (a 1D one of 8 texels when
// oneD) whose depths step across s from 0 to 65535, each row of t its
// own order, filtered by `filter`.
template <class G>
GLuint DepthTexture16(GLint filter, bool oneD = false, GLint internal = GL_DEPTH_COMPONENT16, bool floats = false,
                      GLenum target2D = GL_TEXTURE_2D) {
    static const GLushort kColumn[8] = {0, 9000, 21000, 30000, 38000, 47000, 58000, 65535};
    std::vector<GLushort> depths(8 * 4);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 8; ++i) depths[size_t(j) * 8 + size_t(i)] = kColumn[(i + 3 * j) % 8];
    const GLenum target = oneD ? GL_TEXTURE_1D : target2D;
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(target, name);
    std::vector<GLfloat> asFloats(depths.begin(), depths.end());
    for (GLfloat& f : asFloats) f /= 65535.0f;
    if (floats)
        G::glTexImage2D(target, 0, internal, 8, 4, 0, GL_DEPTH_COMPONENT, GL_FLOAT, asFloats.data());
    else if (oneD)
        G::glTexImage1D(target, 0, internal, 8, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, depths.data());
    else
        G::glTexImage2D(target, 0, internal, 8, 4, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, depths.data());
    G::glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
    G::glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
    return name;
}
// A rectangle whose s and t run 0 to sMax and tMax and whose r runs from
// r0 at its bottom to r1 at its top; given as (s q, t q, r q, q) when q is
// not 1.
template <class G>
void DepthRect(float x0, float y0, float x1, float y1, float r0, float r1, float q = 1, float sMax = 1,
               float tMax = 1) {
    G::glBegin(GL_QUADS);
    const float x[4] = {x0, x1, x1, x0}, y[4] = {y0, y0, y1, y1},
                st[4][2] = {{0, 0}, {sMax, 0}, {sMax, tMax}, {0, tMax}};
    for (int k = 0; k < 4; ++k) {
        const float r = k < 2 ? r0 : r1;
        if (q == 1)
            G::glTexCoord3f(st[k][0], st[k][1], r);
        else
            G::glTexCoord4f(st[k][0] * q, st[k][1] * q, r * q, q);
        G::glVertex2f(x[k], y[k]);
    }
    G::glEnd();
}
// Fixed function: one band per depth texture mode (luminance, intensity,
// alpha), under the environment kEnv (replacing, blending against the
// environment colour, or modulating) a colour whose every channel
// differs, so that each channel shows whether it came from the depth or
// from the colour.
template <class G, GLint kFilter, GLint kInternal = GL_DEPTH_COMPONENT16, GLint kEnv = GL_REPLACE, bool kFloats = false>
void DepthTextureModes() {
    Black<G>();
    const GLuint name = DepthTexture16<G>(kFilter, false, kInternal, kFloats);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, kEnv);
    const GLfloat envColour[4] = {0.0f, 1.0f, 0.5f, 0.875f};
    G::glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColour);
    G::glEnable(GL_TEXTURE_2D);
    G::glColor4f(0.25f, 0.5f, 0.75f, 0.375f);
    const GLint modes[3] = {GL_LUMINANCE, GL_INTENSITY, GL_ALPHA};
    for (int k = 0; k < 3; ++k) {
        G::glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, modes[k]);
        const float y = -0.95f + 0.64f * float(k);
        DepthRect<G>(-0.95f, y, 0.95f, y + 0.6f, 0, 0);
    }
    EndTexture<G>(name);
}
// Depth textures of 16, 24 and 32 bits, and the 16-bit one again, one band
// each in one unit, clamped to one border colour past their images:
// nearest on the left, linear on the right. Each format keeps its border in
// a form of its own, so each band shows whether the border was converted
// for the texture it is drawn with.
template <class G>
void DepthTextureBorders() {
    Black<G>();
    G::glColor4f(1, 1, 1, 0.5f);  // the alpha replacing leaves
    static const GLfloat border[4] = {0.3f, 0.9f, 0.1f, 0.6f};
    const GLint formats[4] = {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT16};
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    for (int k = 0; k < 4; ++k) {
        const float y0 = -0.95f + 0.48f * float(k), y1 = y0 + 0.44f;
        for (int half = 0; half < 2; ++half) {
            const GLuint name = DepthTexture16<G>(half == 0 ? GL_NEAREST : GL_LINEAR, false, formats[k]);
            G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
            G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
            G::glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
            G::glEnable(GL_TEXTURE_2D);
            TexturedRect<G>(half == 0 ? -0.95f : 0.05f, y0, half == 0 ? -0.05f : 0.95f, y1, -0.5f, -0.5f, 1.5f, 1.5f);
            EndTexture<G>(name);
        }
    }
    G::glColor4f(1, 1, 1, 1);
}
// A compared 16-bit depth texture read past its image (s and t from -0.5
// to 1.5): the border colour's red is the border's depth, and the unit
// compares r with it as with a texel's depth (r from -0.25 to 1.25 up each
// band, across the border's 0.3 and the texels' depths). The top row
// clamps to the border, nearest; the bottom row is GL_CLAMP, linear, the
// border's comparison weighted with the edge texels'. One band for each
// of four comparison functions.
template <class G>
void DepthTextureComparedAtItsBorder() {
    Black<G>();
    static const GLfloat border[4] = {0.3f, 0.9f, 0.1f, 0.6f};
    static const GLint kFuncs[4] = {GL_LESS, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL};
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    G::glMatrixMode(GL_TEXTURE);
    G::glTranslatef(-0.5f, -0.5f, 0.0f);
    G::glMatrixMode(GL_MODELVIEW);
    for (int row = 0; row < 2; ++row) {
        const GLint wrap = row == 0 ? GL_CLAMP_TO_BORDER : GL_CLAMP;
        const GLuint name = DepthTexture16<G>(row == 0 ? GL_NEAREST : GL_LINEAR);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        G::glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
        G::glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
        G::glEnable(GL_TEXTURE_2D);
        const float y0 = row == 0 ? 0.02f : -0.96f;
        for (int k = 0; k < 4; ++k) {
            G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, kFuncs[k]);
            const float x = -0.96f + 0.48f * float(k);
            DepthRect<G>(x, y0, x + 0.46f, y0 + 0.94f, -0.25f, 1.25f, 1, 2, 2);
        }
        EndTexture<G>(name);
    }
    G::glMatrixMode(GL_TEXTURE);
    G::glLoadIdentity();
    G::glMatrixMode(GL_MODELVIEW);
}
// A compared mipmapped 16-bit depth texture: levels of 8 x 4, 4 x 2, 2 x 1
// and 1 x 1, each level's depths its own, compared at level 1 (left half)
// and level 2 (right half), held there by the minimum and maximum LOD.
// A level read with another level's depths shows.
template <class G>
void DepthTextureComparedAtLevels() {
    Black<G>();
    static const GLushort kDepths[] = {
        0,     9000,  21000, 30000, 38000, 47000, 58000, 65535, 47000, 0,     30000, 58000, 9000, 65535, 38000, 21000,
        21000, 58000, 0,     47000, 30000, 9000,  65535, 38000, 65535, 30000, 9000,  21000, 0,    38000, 58000, 47000,
    };
    static const GLushort kLevel1[8] = {52000, 3000, 41000, 17000, 26000, 61000, 12000, 45000};
    static const GLushort kLevel2[2] = {15000, 50000};
    static const GLushort kLevel3[1] = {33000};
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    G::glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, 8, 4, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, kDepths);
    G::glTexImage2D(GL_TEXTURE_2D, 1, GL_DEPTH_COMPONENT16, 4, 2, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, kLevel1);
    G::glTexImage2D(GL_TEXTURE_2D, 2, GL_DEPTH_COMPONENT16, 2, 1, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, kLevel2);
    G::glTexImage2D(GL_TEXTURE_2D, 3, GL_DEPTH_COMPONENT16, 1, 1, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, kLevel3);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    G::glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    G::glEnable(GL_TEXTURE_2D);
    for (int half = 0; half < 2; ++half) {
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, 1 + half);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, 1 + half);
        const float x = half == 0 ? -0.95f : 0.05f;
        DepthRect<G>(x, -0.95f, x + 0.9f, 0.95f, -0.1f, 1.1f);
    }
    EndTexture<G>(name);
}
// GL_COMBINE: the texture times the constant colour, by the texture's
// colour or its alpha (kOperand), one band per depth texture mode.
template <class G, GLint kOperand>
void DepthTextureCombined() {
    Black<G>();
    const GLuint name = DepthTexture16<G>(GL_NEAREST, false, GL_DEPTH_COMPONENT24);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_CONSTANT);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_CONSTANT);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, kOperand);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
    const GLfloat constant[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    G::glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
    G::glEnable(GL_TEXTURE_2D);
    const GLint modes[3] = {GL_LUMINANCE, GL_INTENSITY, GL_ALPHA};
    for (int k = 0; k < 3; ++k) {
        G::glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, modes[k]);
        const float y = -0.95f + 0.64f * float(k);
        DepthRect<G>(-0.95f, y, 0.95f, y + 0.6f, 0, 0);
    }
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    EndTexture<G>(name);
}
// One band from y0 to y1 for each comparison function, GL_NEVER to
// GL_ALWAYS left to right, its r running from -0.25 to 1.25 upwards, its s
// and t over [0, sMax] x [0, tMax].
template <class G>
void CompareBands(GLenum eTarget, float y0, float y1, float sMax = 1, float tMax = 1) {
    static const GLint kFuncs[8] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                    GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    for (int k = 0; k < 8; ++k) {
        G::glTexParameteri(eTarget, GL_TEXTURE_COMPARE_FUNC, kFuncs[k]);
        const float x = -0.96f + 0.24f * float(k);
        DepthRect<G>(x, y0, x + 0.22f, y1, -0.25f, 1.25f, 1, sMax, tMax);
    }
}
// Fixed function: r against the depth under every comparison function, one
// band each; r runs from -0.25 to 1.25 up each band, so that it is clamped
// to 0 and 1 at either end, where it equals the texels of depth 0 and 1.
// The result is read as luminance, intensity or alpha by `kMode`.
template <class G, GLint kFilter, GLint kMode, GLint kInternal = GL_DEPTH_COMPONENT16>
void DepthTextureCompared() {
    Black<G>();
    const GLuint name = DepthTexture16<G>(kFilter, false, kInternal);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
    G::glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, kMode);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    G::glEnable(GL_TEXTURE_2D);
    G::glColor4f(0.25f, 0.5f, 0.75f, 0.375f);
    CompareBands<G>(GL_TEXTURE_2D, -0.95f, 0.95f);
    EndTexture<G>(name);
}
// Who samples a compared depth texture: the fixed texture environment, an
// ARB fragment program (SHADOW2D or SHADOWRECT) or a GLSL fragment shader
// (shadow2D or shadow2DRect).
enum class ShadowSampler { Fixed, Arb, Glsl };
// The comparisons of DepthTextureCompared on a 2D or a rectangle texture
// (whose s and t run over its 8 x 4 texels), sampled by kSampler and read
// by the depth texture mode kMode. The program writes what it samples
// unchanged, as GL_REPLACE does; the bands' r stays clear of the depths
// by more than the interpolators' error at every pixel centre.
template <class G, GLenum kTarget, ShadowSampler kSampler, GLint kMode>
void DepthTextureComparedBy() {
    Black<G>();
    const bool rect = kTarget == GL_TEXTURE_RECTANGLE_ARB;
    const GLuint name = DepthTexture16<G>(GL_NEAREST, false, GL_DEPTH_COMPONENT16, false, kTarget);
    G::glTexParameteri(kTarget, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
    G::glTexParameteri(kTarget, GL_DEPTH_TEXTURE_MODE, kMode);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    G::glColor4f(0.25f, 0.5f, 0.75f, 0.375f);
    GLuint program = 0;
    if (kSampler == ShadowSampler::Fixed) {
        G::glEnable(kTarget);
    } else if (kSampler == ShadowSampler::Arb) {
        program = ArbFragmentUse<G>(rect ? "!!ARBfp1.0\n"
                                           "OPTION ARB_fragment_program_shadow;\n"
                                           "TEX result.color, fragment.texcoord[0], texture[0], SHADOWRECT;\n"
                                           "END\n"
                                         : "!!ARBfp1.0\n"
                                           "OPTION ARB_fragment_program_shadow;\n"
                                           "TEX result.color, fragment.texcoord[0], texture[0], SHADOW2D;\n"
                                           "END\n");
    } else {
        program = GlslUse<G>(
            "varying vec4 c;\n"
            "void main() { c = gl_MultiTexCoord0;\n"
            "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
            rect ? "uniform sampler2DRectShadow d;\n"
                   "varying vec4 c;\n"
                   "void main() { gl_FragColor = shadow2DRect(d, c.xyz); }\n"
                 : "uniform sampler2DShadow d;\n"
                   "varying vec4 c;\n"
                   "void main() { gl_FragColor = shadow2D(d, c.xyz); }\n");
        G::glUniform1i(G::glGetUniformLocation(program, "d"), 0);
    }
    CompareBands<G>(kTarget, -0.91f, 0.41f, rect ? 8.0f : 1.0f, rect ? 4.0f : 1.0f);
    if (kSampler == ShadowSampler::Fixed) G::glDisable(kTarget);
    if (kSampler == ShadowSampler::Arb) ArbFragmentEnd<G>(program);
    if (kSampler == ShadowSampler::Glsl) GlslEnd<G>(program);
    G::glDeleteTextures(1, &name);
}
// A colour texture with a border colour, then a depth texture and a
// colour texture of default parameters, on one stage: the depth texture is
// read by its depth mode and the colour texture after it as a colour.
template <class G>
void DepthTextureBetweenColourTextures() {
    Black<G>();
    std::vector<GLubyte> texels(4 * 4 * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = GLubyte(40 + i * 37 % 200);
    GLuint colour[2] = {0, 0};
    G::glGenTextures(2, colour);
    for (int k = 0; k < 2; ++k) {
        G::glBindTexture(GL_TEXTURE_2D, colour[k]);
        G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    const GLfloat border[4] = {0.7f, 0.1f, 0.2f, 0.5f};
    G::glBindTexture(GL_TEXTURE_2D, colour[0]);
    G::glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    const GLuint depth = DepthTexture16<G>(GL_NEAREST);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    G::glEnable(GL_TEXTURE_2D);
    G::glColor4f(0.25f, 0.5f, 0.75f, 0.375f);
    const GLuint order[3] = {colour[0], depth, colour[1]};
    for (int k = 0; k < 3; ++k) {
        G::glBindTexture(GL_TEXTURE_2D, order[k]);
        const float y = -0.95f + 0.64f * float(k);
        DepthRect<G>(-0.95f, y, 0.95f, y + 0.6f, 0, 0);
    }
    G::glDisable(GL_TEXTURE_2D);
    G::glDeleteTextures(2, colour);
    G::glDeleteTextures(1, &depth);
}
// GLSL: texture2D of a depth texture after a colour texture with a
// border colour, read as intensity; then shadow2D and shadow2DProj of it
// compared by GL_LEQUAL and shadow1D of a 1D depth texture by GL_GREATER,
// r running across each band as in DepthTextureCompared; no pixel centre's
// r lies within 0.008 of a depth, where the interpolators' precision
// would decide.
template <class G>
void GlslShadowSamplers() {
    Black<G>();
    std::vector<GLubyte> texels(4 * 4 * 4, 200);
    GLuint colour = 0;
    G::glGenTextures(1, &colour);
    G::glBindTexture(GL_TEXTURE_2D, colour);
    G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    const GLfloat border[4] = {0.7f, 0.1f, 0.2f, 0.5f};
    G::glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    G::glEnable(GL_TEXTURE_2D);
    DepthRect<G>(-0.95f, 0.8f, 0.95f, 0.95f, 0, 0);
    G::glDisable(GL_TEXTURE_2D);
    const GLchar* vs =
        "varying vec4 c;\n"
        "void main() { c = gl_MultiTexCoord0;\n"
        "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n";
    const GLuint depth = DepthTexture16<G>(GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_INTENSITY);
    GLuint p = GlslUse<G>(vs,
                          "uniform sampler2D d;\n"
                          "varying vec4 c;\n"
                          "void main() { gl_FragColor = texture2D(d, c.xy); }\n");
    G::glUniform1i(G::glGetUniformLocation(p, "d"), 0);
    DepthRect<G>(-0.95f, 0.45f, 0.95f, 0.75f, 0, 0);
    GlslEnd<G>(p);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    G::glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
    p = GlslUse<G>(vs,
                   "uniform sampler2DShadow d;\n"
                   "varying vec4 c;\n"
                   "void main() { gl_FragColor = shadow2D(d, c.xyz); }\n");
    G::glUniform1i(G::glGetUniformLocation(p, "d"), 0);
    DepthRect<G>(-0.95f, -0.91f, -0.35f, 0.41f, -0.25f, 1.25f);
    GlslEnd<G>(p);
    p = GlslUse<G>(vs,
                   "uniform sampler2DShadow d;\n"
                   "varying vec4 c;\n"
                   "void main() { gl_FragColor = shadow2DProj(d, c); }\n");
    G::glUniform1i(G::glGetUniformLocation(p, "d"), 0);
    DepthRect<G>(-0.3f, -0.91f, 0.3f, 0.41f, -0.25f, 1.25f, 2.0f);
    GlslEnd<G>(p);
    const GLuint line = DepthTexture16<G>(GL_NEAREST, true);
    G::glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
    G::glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_COMPARE_FUNC, GL_GREATER);
    G::glTexParameteri(GL_TEXTURE_1D, GL_DEPTH_TEXTURE_MODE, GL_ALPHA);
    p = GlslUse<G>(vs,
                   "uniform sampler1DShadow d;\n"
                   "varying vec4 c;\n"
                   "void main() { gl_FragColor = shadow1D(d, c.xyz) + vec4(0.25, 0.5, 0.75, 0.0); }\n");
    G::glUniform1i(G::glGetUniformLocation(p, "d"), 0);
    DepthRect<G>(0.35f, -0.91f, 0.95f, 0.41f, -0.25f, 1.25f);
    GlslEnd<G>(p);
    G::glDeleteTextures(1, &line);
    G::glDeleteTextures(1, &depth);
    G::glDeleteTextures(1, &colour);
}

// ---- Polygons drawn as lines and points past one vertex batch, and lines
// under a point polygon mode.
// How a polygon of many vertices reaches the driver: an array draw, vertices
// one by one, vertices one by one after enough points that the polygon
// starts near the end of a batch, and the last under a GLSL vertex shader;
// the multiple draw adds a triangle of the first three vertices.
enum class OutlineDraw { Arrays, MultiArrays, Immediate, ImmediateLate, GlslLate };

// A convex polygon of kCount vertices on a circle, its first vertex the
// rightmost, drawn with both faces in kFaceMode (GL 2.0 3.5.4): as lines only
// its boundary edges, as points each vertex once. The points add a small
// colour each, so a vertex drawn twice shows; a polygon split into batches
// must not show the edges or points where it is split.
template <class G, GLenum kFaceMode, OutlineDraw kDraw, int kCount>
void LargePolygonOutline() {
    Black<G>();
    const bool bPoints = kFaceMode == GL_POINT;
    const float fStep = bPoints ? 2.0f / 255.0f : 1.0f;
    const GLuint program = kDraw == OutlineDraw::GlslLate
                               ? GlslUse<G>("void main() { gl_Position = gl_Vertex; gl_FrontColor = gl_Color; }\n",
                                            "void main() { gl_FragColor = gl_Color; }\n")
                               : 0;
    if (bPoints) {
        G::glEnable(GL_BLEND);
        G::glBlendFunc(GL_ONE, GL_ONE);
    }
    G::glPolygonMode(GL_FRONT_AND_BACK, kFaceMode);
    if (kDraw == OutlineDraw::ImmediateLate || kDraw == OutlineDraw::GlslLate) {
        // Points outside the view volume fill most of a batch first.
        G::glBegin(GL_POINTS);
        for (int i = 0; i < 2000; ++i) G::glVertex2f(3.0f, 3.0f);
        G::glEnd();
    }
    std::vector<GLfloat> xy(2 * size_t(kCount));
    for (int i = 0; i < kCount; ++i) {
        const double t = 6.283185307179586 * double(i) / double(kCount);
        xy[2 * size_t(i)] = GLfloat(0.83 * std::cos(t)), xy[2 * size_t(i) + 1] = GLfloat(0.79 * std::sin(t));
    }
    G::glColor3f(fStep, fStep, bPoints ? fStep : 0.0f);
    if constexpr (kDraw == OutlineDraw::Arrays) {
        G::glVertexPointer(2, GL_FLOAT, 0, xy.data());
        G::glEnableClientState(GL_VERTEX_ARRAY);
        G::glDrawArrays(GL_POLYGON, 0, kCount);
        G::glDisableClientState(GL_VERTEX_ARRAY);
    } else if constexpr (kDraw == OutlineDraw::MultiArrays) {
        const GLint first[] = {0, 0};
        const GLsizei count[] = {3, kCount};
        G::glVertexPointer(2, GL_FLOAT, 0, xy.data());
        G::glEnableClientState(GL_VERTEX_ARRAY);
        G::glMultiDrawArrays(GL_POLYGON, first, count, 2);
        G::glDisableClientState(GL_VERTEX_ARRAY);
    } else {
        G::glBegin(GL_POLYGON);
        for (int i = 0; i < kCount; ++i) G::glVertex2f(xy[2 * size_t(i)], xy[2 * size_t(i) + 1]);
        G::glEnd();
    }
    G::glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    G::glColor3f(1, 1, 1);
    if (bPoints) G::glDisable(GL_BLEND);
    if (program != 0) GlslEnd<G>(program);
}

// GL_LINES are not polygons: the polygon mode leaves them alone (GL 2.0
// 3.4, 3.5.4) and their colours interpolate, also while the software vertex
// path draws them (here for three lights, past the board's vertex program)
// and a face is drawn as points.
template <class G, GLenum kFront, GLenum kBack>
void LinesUnderAPointPolygonMode() {
    // GL's lights (OSMesa draws each scene in a context of its own).
    DefaultMixedLights<G>();
    Black<G>();
    EnableMixedLights<G>(3);
    G::glPolygonMode(GL_FRONT, kFront);
    G::glPolygonMode(GL_BACK, kBack);
    LitLines<G>();
    G::glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    DefaultMixedLights<G>();
}
// ---- Generic attribute arrays of 8- and 16-bit integers, of every size,
// as they are and normalised, tightly packed and padded, from client
// memory and from a buffer object.
// clang-format off
#define R7V_ATTRIB_CALLS(X)                                                                                        \
    X(glVertexAttribPointer) X(glEnableVertexAttribArray) X(glDisableVertexAttribArray) X(glGetAttribLocation)     \
    X(glUniform1f)
// clang-format on
R7V_CALL_SET(Attribs, Mesa, Board, R7V_ATTRIB_CALLS)
#undef R7V_ATTRIB_CALLS
// A GL type's width in bytes and the range of its values.
struct AttribType {
    GLenum type;
    int bytes, lowest, highest;
};
constexpr AttribType kAttribTypes[] = {{GL_BYTE, 1, -128, 127},
                                       {GL_UNSIGNED_BYTE, 1, 0, 255},
                                       {GL_SHORT, 2, -32768, 32767},
                                       {GL_UNSIGNED_SHORT, 2, 0, 65535}};
constexpr const AttribType& AttribTypeOf(GLenum type) {
    for (const AttribType& t : kAttribTypes)
        if (t.type == type) return t;
    return kAttribTypes[0];
}
// Sixteen arrays of one type: sizes 1 to 4, each tightly packed and with 4
// bytes of padding after every element, each from client memory and from a
// buffer object. Array k draws 32 points from a float position array, one
// on every other pixel of rows 4k to 4k + 3, one row for each component x
// to w. The vertex program takes the component to an integer from 0 to
// 65535 and shows it as three base-64 digits, each 4 steps of its channel,
// so that a value one step off shows. The first vertices hold the type's
// extremes, 0 and -1 (or 1), in every component; the rest are random,
// seeded.
template <class G, GLenum kType, GLboolean kNormalised>
void GenericAttribArrays() {
    constexpr AttribType t = AttribTypeOf(kType);
    constexpr int kPoints = 32;
    const float range = float(t.highest - t.lowest), signedLargest = float(t.highest);
    // The component back to its integer c and moved to start at 0: a
    // normalised value is c / (2^b - 1) unsigned and c / (2^(b-1) - 1)
    // signed, -128 and -32768 reading -1.
    const float scale = kNormalised ? (t.lowest < 0 ? signedLargest : range) : 1.0f;
    const float bias = float(-t.lowest);
    Black<G>();
    const GLuint p = GlslUse<G>(
        "attribute vec4 a;\n"
        "uniform vec4 pick;\n"
        "uniform float scale, bias, row;\n"
        "varying vec4 shade;\n"
        "void main() {\n"
        "    float v = floor(dot(a, pick) * scale + bias + 0.5);\n"
        "    float d2 = floor(v / 4096.0), d1 = floor((v - 4096.0 * d2) / 64.0);\n"
        "    shade = vec4(d2, d1, v - 4096.0 * d2 - 64.0 * d1, 63.0) * 4.0 / 255.0;\n"
        "    gl_Position = vec4(gl_Vertex.x, gl_Vertex.y + row, 0.0, 1.0);\n"
        "}\n",
        "varying vec4 shade;\n"
        "void main() { gl_FragColor = shade; }\n");
    G::glUniform1f(G::glGetUniformLocation(p, "scale"), scale);
    G::glUniform1f(G::glGetUniformLocation(p, "bias"), bias);
    const GLuint a = GLuint(G::glGetAttribLocation(p, "a"));
    GLfloat positions[2 * kPoints];
    for (int i = 0; i < kPoints; ++i) {
        positions[2 * i] = (2.0f * float(i) + 0.5f) * 2.0f / kSide - 1.0f;
        positions[2 * i + 1] = 0.5f * 2.0f / kSide - 1.0f;
    }
    G::glVertexPointer(2, GL_FLOAT, 0, positions);
    G::glEnableClientState(GL_VERTEX_ARRAY);
    GLuint buffer = 0;
    G::glGenBuffers(1, &buffer);
    std::mt19937 gen(0x5EEDu + kType * 2u + kNormalised);
    std::uniform_int_distribution<int> any(t.lowest, t.highest);
    const int extremes[4] = {t.lowest, t.highest, 0, t.lowest < 0 ? -1 : 1};
    for (int k = 0; k < 16; ++k) {
        const int size = k % 4 + 1;
        const bool padded = (k / 4) % 2 != 0, fromBuffer = k / 8 != 0;
        const int stride = size * t.bytes + (padded ? 4 : 0);
        std::vector<GLubyte> bytes(std::size_t(kPoints) * stride);
        for (int i = 0; i < kPoints; ++i)
            for (int c = 0; c < size; ++c) {
                const int v = i < 4 ? extremes[(i + c) % 4] : any(gen);
                if (t.bytes == 1) {
                    bytes[std::size_t(i) * stride + c] = GLubyte(v);
                } else {
                    const std::uint16_t h = std::uint16_t(v);
                    std::memcpy(&bytes[std::size_t(i) * stride + 2 * c], &h, 2);
                }
            }
        const GLvoid* at = bytes.data();
        if (fromBuffer) {
            G::glBindBuffer(GL_ARRAY_BUFFER, buffer);
            G::glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes.size()), bytes.data(), GL_STATIC_DRAW);
            at = nullptr;
        }
        G::glVertexAttribPointer(a, size, kType, kNormalised, padded ? stride : 0, at);
        G::glBindBuffer(GL_ARRAY_BUFFER, 0);
        G::glEnableVertexAttribArray(a);
        for (int c = 0; c < 4; ++c) {
            G::glUniform4f(G::glGetUniformLocation(p, "pick"), float(c == 0), float(c == 1), float(c == 2),
                           float(c == 3));
            G::glUniform1f(G::glGetUniformLocation(p, "row"), float(4 * k + c) * 2.0f / kSide);
            G::glDrawArrays(GL_POINTS, 0, kPoints);
        }
        G::glDisableVertexAttribArray(a);
    }
    G::glDeleteBuffers(1, &buffer);
    G::glDisableClientState(GL_VERTEX_ARRAY);
    GlslEnd<G>(p);
}
// Fixed-function colour arrays of the 8- and 16-bit types, sizes 3 and 4,
// tightly packed and padded: the colours are normalised as the arrays'
// types are (the fetch's fixed-function forms for the signed ones), 32
// points to a row, every other pixel of every fourth row.
template <class G>
void ColourArraysOfBytesAndShorts() {
    constexpr int kPoints = 32;
    Black<G>();
    GLfloat positions[2 * kPoints];
    for (int i = 0; i < kPoints; ++i) positions[2 * i] = (2.0f * float(i) + 0.5f) * 2.0f / kSide - 1.0f;
    G::glVertexPointer(2, GL_FLOAT, 0, positions);
    G::glEnableClientState(GL_VERTEX_ARRAY);
    G::glEnableClientState(GL_COLOR_ARRAY);
    std::mt19937 gen(0xC01u);
    int row = 0;
    for (const AttribType& t : kAttribTypes)
        for (int k = 0; k < 4; ++k, ++row) {
            const int size = 3 + k % 2, stride = size * t.bytes + (k / 2 != 0 ? 4 : 0);
            std::uniform_int_distribution<int> any(t.lowest, t.highest);
            std::vector<GLubyte> bytes(std::size_t(kPoints) * stride);
            for (int i = 0; i < kPoints; ++i)
                for (int c = 0; c < size; ++c) {
                    const int v = i < 2 ? (i == 0 ? t.lowest : t.highest) : any(gen);
                    if (t.bytes == 1) {
                        bytes[std::size_t(i) * stride + c] = GLubyte(v);
                    } else {
                        const std::uint16_t h = std::uint16_t(v);
                        std::memcpy(&bytes[std::size_t(i) * stride + 2 * c], &h, 2);
                    }
                }
            for (int i = 0; i < kPoints; ++i) positions[2 * i + 1] = (4.0f * float(row) + 0.5f) * 2.0f / kSide - 1.0f;
            G::glColorPointer(size, t.type, k / 2 != 0 ? stride : 0, bytes.data());
            G::glDrawArrays(GL_POINTS, 0, kPoints);
        }
    G::glDisableClientState(GL_COLOR_ARRAY);
    G::glDisableClientState(GL_VERTEX_ARRAY);
}
// A buffer deleted behind its arrays, then its name reused: a fan drawn by
// the fixed function from a buffer object, the colour array disabled and
// the buffer deleted while bound, the vertex array left enabled; then a
// GLSL program's fan whose position and generic colour attribute come from
// a new buffer, which gets the deleted one's name.
template <class G>
void ArraysOfADeletedBufferThenItsName() {
    // Four positions (x, y), then four colours (r, g, b).
    static const GLfloat left[] = {-0.9f, -0.8f, -0.1f, -0.9f, -0.2f, 0.7f, -0.8f, 0.9f,  //
                                   1,     0,     0,     0,     1,     0,    0,     0,    1, 1, 1, 0};
    static const GLfloat right[] = {0.1f, -0.9f, 0.9f, -0.7f, 0.8f, 0.9f, 0.2f, 0.6f,  //
                                    0,    1,     1,    1,     0,    1,    0.5f, 0.5f, 0.5f, 1, 0.25f, 0};
    const void* colours = reinterpret_cast<const void*>(8 * sizeof(GLfloat));
    Black<G>();
    GLuint name = 0;
    G::glGenBuffers(1, &name);
    G::glBindBuffer(GL_ARRAY_BUFFER, name);
    G::glBufferData(GL_ARRAY_BUFFER, sizeof left, left, GL_STATIC_DRAW);
    G::glVertexPointer(2, GL_FLOAT, 0, nullptr);
    G::glColorPointer(3, GL_FLOAT, 0, colours);
    G::glEnableClientState(GL_VERTEX_ARRAY);
    G::glEnableClientState(GL_COLOR_ARRAY);
    G::glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    G::glDisableClientState(GL_COLOR_ARRAY);
    G::glDeleteBuffers(1, &name);
    const GLuint p = GlslUse<G>(
        "attribute vec3 shade;\n"
        "varying vec3 c;\n"
        "void main() { c = shade; gl_Position = gl_Vertex; }\n",
        "varying vec3 c;\n"
        "void main() { gl_FragColor = vec4(c, 1.0); }\n");
    const GLint shade = G::glGetAttribLocation(p, "shade");
    G::glGenBuffers(1, &name);
    G::glBindBuffer(GL_ARRAY_BUFFER, name);
    G::glBufferData(GL_ARRAY_BUFFER, sizeof right, right, GL_STATIC_DRAW);
    G::glVertexPointer(2, GL_FLOAT, 0, nullptr);
    G::glVertexAttribPointer(GLuint(shade), 3, GL_FLOAT, GL_FALSE, 0, colours);
    G::glEnableVertexAttribArray(GLuint(shade));
    G::glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    G::glDisableVertexAttribArray(GLuint(shade));
    G::glDisableClientState(GL_VERTEX_ARRAY);
    GlslEnd<G>(p);
    G::glBindBuffer(GL_ARRAY_BUFFER, 0);
    G::glDeleteBuffers(1, &name);
}
#define R7V_ATTRIB_SCENE(type, normalised) \
    &GenericAttribArrays<MesaAttribs, type, normalised>, &GenericAttribArrays<BoardAttribs, type, normalised>

// ---- Mipmapped cube maps and volumes.
// A cube map of kSize x kSize faces and its whole chain: each level's red
// and green its own, blue the face's and a pattern of the texel, so that a
// level read from another level's or another face's place shows. In
// kInternal other than GL_RGBA the levels are kept as its halves or floats.
template <class G, int kSize = 64, GLenum kInternal = GL_RGBA>
GLuint CubeMapChain(GLint minFilter, GLint magFilter) {
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    std::vector<GLubyte> level(std::size_t{kSize} * kSize * 4);
    for (int f = 0; f < 6; ++f)
        for (int l = 0, n = kSize; n >= 1; ++l, n /= 2) {
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    GLubyte* e = &level[std::size_t(j * n + i) * 4];
                    e[0] = GLubyte(35 * l + 10), e[1] = GLubyte(250 - 35 * l),
                    e[2] = GLubyte(30 * f + 8 * ((i + 2 * j) % 4));
                    e[3] = GLubyte(255 - 12 * f);
                }
            G::glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), l, GLint(kInternal), n, n, 0, GL_RGBA,
                            GL_UNSIGNED_BYTE, level.data());
        }
    G::glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, minFilter);
    G::glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, magFilter);
    G::glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    G::glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    return name;
}
// Quads toward each face's major axis, the direction's other two
// components spread over the face by `span`: each face once about 15
// pixels wide and once about 6, so that the levels of detail reach from
// the first level past the fourth. With kBiased each direction's w is
// `bias` (glTexCoord4f), for TXB.
template <class G, bool kBiased = false>
void CubeChainQuads(float bias = 0) {
    const float spans[6] = {0.3f, 0.45f, 0.7f, 0.97f, 0.55f, 0.85f};
    for (int f = 0; f < 6; ++f) {
        const int axis = f / 2;
        const float sign = f & 1 ? -1.0f : 1.0f;
        for (int q = 0; q < 2; ++q) {
            const float x0 = -0.95f + 0.64f * (f % 3) + (q ? 0.4f : 0), y0 = (f < 3 ? 0.05f : -0.9f) + (q ? 0.5f : 0);
            const float side = q ? 0.19f : 0.47f, span = q ? 0.93f : spans[f];
            const float corner[4][2] = {{-span, -span}, {span, -span}, {span, span}, {-span, span}};
            const float place[4][2] = {{0, 0}, {side, 0}, {side, side}, {0, side}};
            G::glBegin(GL_QUADS);
            for (int v = 0; v < 4; ++v) {
                float d[3];
                d[axis] = sign, d[(axis + 1) % 3] = corner[v][0], d[(axis + 2) % 3] = corner[v][1];
                if constexpr (kBiased)
                    G::glTexCoord4f(d[0], d[1], d[2], bias);
                else
                    G::glTexCoord3f(d[0], d[1], d[2]);
                G::glVertex2f(x0 + place[v][0], y0 + place[v][1]);
            }
            G::glEnd();
        }
    }
}
template <class G, GLint kMin, GLint kMag = GL_LINEAR, GLenum kInternal = GL_RGBA>
void CubeMapMipmaps() {
    Black<G>();
    const GLuint name = CubeMapChain<G, 64, kInternal>(kMin, kMag);
    G::glEnable(GL_TEXTURE_CUBE_MAP);
    CubeChainQuads<G>();
    G::glDisable(GL_TEXTURE_CUBE_MAP);
    G::glDeleteTextures(1, &name);
}
// A volume of kWidth x kHeight x kDepth and its whole chain (each extent
// halved down to 1): each level's red and green its own, blue the slice's
// and alpha a pattern of the texel, so that a level or a slice read from
// another's place shows.
template <class G, int kWidth, int kHeight, int kDepth, GLenum kInternal = GL_RGBA>
GLuint VolumeChain(GLint minFilter, GLint magFilter) {
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_3D, name);
    std::vector<GLubyte> level(std::size_t{kWidth} * kHeight * kDepth * 4);
    for (int l = 0, w = kWidth, h = kHeight, d = kDepth;; ++l) {
        for (int k = 0; k < d; ++k)
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i) {
                    GLubyte* e = &level[std::size_t((k * h + j) * w + i) * 4];
                    e[0] = GLubyte(35 * l + 10), e[1] = GLubyte(250 - 35 * l), e[2] = GLubyte(20 + 200 * k / d);
                    e[3] = GLubyte(255 - 10 * ((i + 2 * j) % 4));
                }
        G::glTexImage3D(GL_TEXTURE_3D, l, GLint(kInternal), w, h, d, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
        if (w == 1 && h == 1 && d == 1) break;
        w = std::max(w / 2, 1), h = std::max(h / 2, 1), d = std::max(d / 2, 1);
    }
    G::glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, minFilter);
    G::glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, magFilter);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    return name;
}
// Four quads at fixed r minifying the volume's s and t to levels of detail
// of about 0.22, 1.74, 2.24 (for 16 texels across) and past the last level.
template <class G, int kWidth, int kHeight, int kDepth, GLint kMin, GLint kMag = GL_LINEAR, GLenum kInternal = GL_RGBA>
void VolumeMipmaps() {
    Black<G>();
    const GLuint name = VolumeChain<G, kWidth, kHeight, kDepth, kInternal>(kMin, kMag);
    G::glEnable(GL_TEXTURE_3D);
    const float spans[4] = {2.1f, 6, 8.5f, 60}, r[4] = {0.3f, 0.55f, 0.8f, 0.1f};
    for (int q = 0; q < 4; ++q) {
        const float x0 = q % 2 ? 0 : -0.9f, y0 = q / 2 ? 0 : -0.9f, x1 = x0 + 0.9f, y1 = y0 + 0.9f;
        const float s = spans[q] * 16.0f / kWidth, t = spans[q] * 16.0f / kHeight;
        G::glBegin(GL_QUADS);
        G::glTexCoord3f(0, 0, r[q]), G::glVertex2f(x0, y0);
        G::glTexCoord3f(s, 0, r[q]), G::glVertex2f(x1, y0);
        G::glTexCoord3f(s, t, r[q]), G::glVertex2f(x1, y1);
        G::glTexCoord3f(0, t, r[q]), G::glVertex2f(x0, y1);
        G::glEnd();
    }
    G::glDisable(GL_TEXTURE_3D);
    G::glDeleteTextures(1, &name);
}

// clang-format off
#define R7V_BIAS_CALLS(X) X(glTexCoord3f) X(glTexCoord4f) X(glUniform1f)
// clang-format on
R7V_CALL_SET(Bias, MesaKill, BoardKill, R7V_BIAS_CALLS)
#undef R7V_BIAS_CALLS

// ---- Biased samples: GLSL's texture2D and textureCube with a bias, and an
// ARB fragment program's TXB, whose bias is the coordinates' w. Each level
// of the chains has its own red and green, so the level a bias picks shows.
// kBias is the bias in quarters; kUniform takes it from a uniform. Without
// kMipmapped the textures are of one level, nearest-filtered both ways (a
// bias changes nothing there), the 4 x 4 image and the 2 x 2 cube map.

// The program of a vertex shader `pszVertex` and a fragment shader from
// `pszFragmentFormat`, its %s the bias: kBias quarters as a constant, or
// with kUniform the uniform "bias", set to it.
template <class G, int kBias, bool kUniform>
GLuint GlslBiasUse(const char* pszVertex, const char* pszFragmentFormat) {
    char fs[256];
    std::snprintf(fs, sizeof fs, pszFragmentFormat, kUniform ? "bias" : std::to_string(kBias / 4.0).c_str());
    const GLuint p = GlslUse<G>(pszVertex, fs);
    if (kUniform) G::glUniform1f(G::glGetUniformLocation(p, "bias"), kBias / 4.0f);
    return p;
}
template <class G, int kBias, bool kUniform = false, bool kMipmapped = true>
void GlslBias2d() {
    Black<G>();
    const GLuint name = kMipmapped ? TrilinearChain<G>() : Texture4x4<G>(GL_NEAREST, GL_REPEAT, GL_REPEAT, GL_REPLACE);
    G::glDisable(GL_TEXTURE_2D);
    const GLuint p = GlslBiasUse<G, kBias, kUniform>(
        "varying vec2 st;\n"
        "void main() { st = gl_MultiTexCoord0.st; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
        "uniform sampler2D image;\nuniform float bias;\nvarying vec2 st;\n"
        "void main() { gl_FragColor = texture2D(image, st, %s); }\n");
    if (!kMipmapped) {
        TexturedRect<G>(-0.8f, -0.8f, 0.8f, 0.8f, 0.0f, 0.0f, 2.0f, 2.0f);
    } else {
        TexturedRect<G>(-0.9f, -0.9f, 0, 0, 0, 0, 2.1f, 2.1f);
        TexturedRect<G>(0, -0.9f, 0.9f, 0, 0, 0, 6, 6);
        TexturedRect<G>(-0.9f, 0, 0, 0.9f, 0, 0, 8.5f, 8.5f);
        TexturedRect<G>(0, 0, 0.9f, 0.9f, 0, 0, 60, 60);
    }
    GlslEnd<G>(p);
    G::glDeleteTextures(1, &name);
}
template <class G, int kBias, bool kUniform = false, bool kMipmapped = true>
void GlslBiasCube() {
    Black<G>();
    const GLuint name = kMipmapped ? CubeMapChain<G>(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR) : CubeMap2x2<G>();
    const GLuint p = GlslBiasUse<G, kBias, kUniform>(
        "varying vec3 direction;\n"
        "void main() { direction = gl_MultiTexCoord0.xyz; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
        "uniform samplerCube cube;\nuniform float bias;\nvarying vec3 direction;\n"
        "void main() { gl_FragColor = textureCube(cube, direction, %s); }\n");
    if (kMipmapped)
        CubeChainQuads<G>();
    else
        CubeFaceQuads<G>();
    GlslEnd<G>(p);
    G::glDeleteTextures(1, &name);
}
// TXB at the interpolated coordinates, w the bias: over the 2D chain, four
// quads of the trilinear scene's spans, each of its own bias (-1, 0.5, 2
// and 1.25 at one corner running to 0 at the opposite one); then over the
// cube chain with a bias of 1.5.
template <class G, bool kCube>
void ArbTxb() {
    Black<G>();
    static const char k2d[] =
        "!!ARBfp1.0\n"
        "TXB result.color, fragment.texcoord[0], texture[0], 2D;\n"
        "END\n";
    static const char kCubeText[] =
        "!!ARBfp1.0\n"
        "TXB result.color, fragment.texcoord[0], texture[0], CUBE;\n"
        "END\n";
    const GLuint name = kCube ? CubeMapChain<G>(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR) : TrilinearChain<G>();
    G::glDisable(GL_TEXTURE_2D);
    const GLuint p = ArbFragmentUse<G>(kCube ? kCubeText : k2d);
    if (kCube) {
        CubeChainQuads<G, true>(1.5f);
    } else {
        const float spans[4] = {2.1f, 6, 8.5f, 60}, bias[4][2] = {{-1, -1}, {0.5f, 0.5f}, {2, 2}, {1.25f, 0}};
        for (int q = 0; q < 4; ++q) {
            const float x0 = q % 2 ? 0 : -0.9f, y0 = q / 2 ? 0 : -0.9f, x1 = x0 + 0.9f, y1 = y0 + 0.9f, n = spans[q];
            G::glBegin(GL_QUADS);
            G::glTexCoord4f(0, 0, 0, bias[q][0]), G::glVertex2f(x0, y0);
            G::glTexCoord4f(n, 0, 0, (bias[q][0] + bias[q][1]) / 2), G::glVertex2f(x1, y0);
            G::glTexCoord4f(n, n, 0, bias[q][1]), G::glVertex2f(x1, y1);
            G::glTexCoord4f(0, n, 0, (bias[q][0] + bias[q][1]) / 2), G::glVertex2f(x0, y1);
            G::glEnd();
        }
    }
    ArbFragmentEnd<G>(p);
    G::glTexCoord4f(0, 0, 0, 1);
    G::glDeleteTextures(1, &name);
}

// A 16 x 4 texture of seeded random byte colours bound to GL_TEXTURE_2D
// with nearest filters, its texels in `texels`, over a cleared window.
template <class G>
GLuint RandomTexelTexture(unsigned seed, std::vector<GLfloat>& texels) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    texels.assign(16 * 4 * 4, 0.0f);
    for (GLfloat& c : texels) c = float(byte(gen)) / 255.0f;
    G::glClearColor(0.25f, 0.5f, 0.75f, 0.5f);
    G::glClear(GL_COLOR_BUFFER_BIT);
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return name;
}
// The texels given in kFirst and drawn over the window, then cleared (when
// kFirst is not 0), and given again in kFormat and drawn inside the window.
template <class G, GLenum kFirst, GLenum kFormat>
void DrawTexelsInFormat(const std::vector<GLfloat>& texels) {
    if (kFirst != 0) {
        G::glTexImage2D(GL_TEXTURE_2D, 0, GLint(kFirst), 16, 4, 0, GL_RGBA, GL_FLOAT, texels.data());
        TexturedRect<G>(-1, -1, 1, 1, 0, 0, 1, 1);
        G::glClear(GL_COLOR_BUFFER_BIT);
    }
    G::glTexImage2D(GL_TEXTURE_2D, 0, GLint(kFormat), 16, 4, 0, GL_RGBA, GL_FLOAT, texels.data());
    TexturedRect<G>(-0.9f, -0.9f, 0.9f, 0.9f, 0, 0, 1, 1);
}

// A texel of one base format read whole by a GLSL texture2D, its four
// channels written as they come. The 16 x 4 image is given as float RGBA
// on the 1/255 grid from a generator seeded by the formats. With kFirst
// other than 0 the texture object was drawn once in the kFirst format
// before its image is given anew in kFormat, as a program reusing one
// texture for every format does: what the sampler keeps of the first
// format must not show in the second.
template <class G, GLenum kFirst, GLenum kFormat>
void GlslTexelOfBaseFormat() {
    std::vector<GLfloat> texels;
    const GLuint name =
        RandomTexelTexture<G>(static_cast<unsigned>(kFormat) * 7u + static_cast<unsigned>(kFirst), texels);
    const GLuint p = GlslUse<G>(
        "varying vec2 st;\n"
        "void main() { st = gl_MultiTexCoord0.st; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
        "uniform sampler2D image;\n"
        "varying vec2 st;\n"
        "void main() { gl_FragColor = texture2D(image, st); }\n");
    DrawTexelsInFormat<G, kFirst, kFormat>(texels);
    GlslEnd<G>(p);
    G::glDeleteTextures(1, &name);
}

// ---- Edge flags (GL 2.0 2.6.2, 3.5.4): polygons drawn as lines leave
// the edges flagged off undrawn, as points the vertices flagged off.
// clang-format off
#define R7V_EDGE_CALLS(X)                                                                                          \
    X(glEdgeFlag) X(glEdgeFlagPointer) X(glGenProgramsARB) X(glBindProgramARB) X(glProgramStringARB)               \
    X(glDeleteProgramsARB)
// clang-format on
R7V_CALL_SET(Edge, MesaRaster, BoardRaster, R7V_EDGE_CALLS)
#undef R7V_EDGE_CALLS
// How the flagged vertices reach the driver. Elements: the arrays in a
// buffer object, drawn by glDrawElements with each primitive's vertices
// rotated (the same edges and flags, a flag read by draw position would
// be another vertex's).
enum class EdgeSource { Immediate, List, Array, Elements };
// Under kMode (GL_LINE or GL_POINT) on both faces: two triangles, a quad
// and a polygon, their vertices a colour each, with every other vertex
// flagged off. The first flag of GL_FALSE comes inside the first glBegin,
// after a whole triangle, so that a primitive already open meets it. Under
// a GLSL vertex shader or an ARB vertex program (edge flags pass either
// by), the program moves the vertices and swaps their red and blue, so
// that what is drawn shows it ran.
enum class EdgeStage { Fixed, Glsl, Arb };
template <class G, GLenum kMode, EdgeSource kSource, EdgeStage kStage = EdgeStage::Fixed>
void EdgeFlaggedPolygons() {
    constexpr bool kGlsl = kStage == EdgeStage::Glsl;
    struct V {
        GLfloat x, y, r, g, b;
        GLboolean edge;
    };
    static const V kTriangles[] = {
        {-0.9f, -0.9f, 1, 0, 0, GL_TRUE}, {-0.1f, -0.85f, 0, 1, 0, GL_TRUE}, {-0.5f, -0.2f, 0, 0, 1, GL_TRUE},
        {0.1f, -0.9f, 1, 1, 0, GL_FALSE}, {0.9f, -0.8f, 0, 1, 1, GL_TRUE},   {0.4f, -0.1f, 1, 0, 1, GL_FALSE},
    };
    static const V kQuad[] = {{-0.9f, 0.05f, 1, 0, 0, GL_TRUE},
                              {-0.15f, 0.1f, 0, 1, 0, GL_FALSE},
                              {-0.2f, 0.85f, 0, 0, 1, GL_TRUE},
                              {-0.85f, 0.8f, 1, 1, 0, GL_FALSE}};
    static const V kPolygon[] = {{0.1f, 0.1f, 1, 0, 0, GL_FALSE},
                                 {0.6f, 0.05f, 0, 1, 0, GL_TRUE},
                                 {0.9f, 0.5f, 0, 0, 1, GL_FALSE},
                                 {0.55f, 0.9f, 1, 1, 0, GL_TRUE},
                                 {0.15f, 0.7f, 0, 1, 1, GL_TRUE}};
    const auto immediate = [](GLenum prim, const V* v, int n) {
        G::glBegin(prim);
        for (int i = 0; i < n; ++i) {
            G::glEdgeFlag(v[i].edge);
            G::glColor3f(v[i].r, v[i].g, v[i].b), G::glVertex2f(v[i].x, v[i].y);
        }
        G::glEnd();
    };
    const auto arrays = [](GLenum prim, const V* v, int n) {
        G::glVertexPointer(2, GL_FLOAT, sizeof(V), &v[0].x);
        G::glColorPointer(3, GL_FLOAT, sizeof(V), &v[0].r);
        G::glEdgeFlagPointer(sizeof(V), &v[0].edge);
        G::glEnableClientState(GL_VERTEX_ARRAY), G::glEnableClientState(GL_COLOR_ARRAY);
        G::glEnableClientState(GL_EDGE_FLAG_ARRAY);
        G::glDrawArrays(prim, 0, n);
        G::glDisableClientState(GL_VERTEX_ARRAY), G::glDisableClientState(GL_COLOR_ARRAY);
        G::glDisableClientState(GL_EDGE_FLAG_ARRAY);
    };
    const auto elements = [](GLenum prim, const V* v, int n) {
        GLuint buffer = 0;
        G::glGenBuffers(1, &buffer);
        G::glBindBuffer(GL_ARRAY_BUFFER, buffer);
        G::glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(n * sizeof(V)), v, GL_STATIC_DRAW);
        G::glVertexPointer(2, GL_FLOAT, sizeof(V), reinterpret_cast<const void*>(offsetof(V, x)));
        G::glColorPointer(3, GL_FLOAT, sizeof(V), reinterpret_cast<const void*>(offsetof(V, r)));
        G::glEdgeFlagPointer(sizeof(V), reinterpret_cast<const void*>(offsetof(V, edge)));
        G::glBindBuffer(GL_ARRAY_BUFFER, 0);
        G::glEnableClientState(GL_VERTEX_ARRAY), G::glEnableClientState(GL_COLOR_ARRAY);
        G::glEnableClientState(GL_EDGE_FLAG_ARRAY);
        const int shift = prim == GL_TRIANGLES ? 3 : prim == GL_QUADS ? 1 : 2;
        GLushort indices[8];
        for (int i = 0; i < n; ++i) indices[i] = GLushort((i + shift) % n);
        G::glDrawElements(prim, n, GL_UNSIGNED_SHORT, indices);
        G::glDisableClientState(GL_VERTEX_ARRAY), G::glDisableClientState(GL_COLOR_ARRAY);
        G::glDisableClientState(GL_EDGE_FLAG_ARRAY);
        G::glDeleteBuffers(1, &buffer);
    };
    const auto draw = [&](GLenum prim, const V* v, int n) {
        if (kSource == EdgeSource::Elements)
            elements(prim, v, n);
        else if (kSource == EdgeSource::Array)
            arrays(prim, v, n);
        else
            immediate(prim, v, n);
    };
    Black<G>();
    G::glPolygonMode(GL_FRONT_AND_BACK, kMode);
    if (kMode == GL_POINT) G::glPointSize(3);
    const GLuint program = kGlsl ? GlslUse<G>(
                                       "void main() {\n"
                                       "  gl_FrontColor = gl_Color.bgra;\n"
                                       "  gl_Position = vec4(gl_Vertex.xy * 0.95 + vec2(0.02, -0.03), 0.0, 1.0);\n"
                                       "}\n",
                                       "void main() { gl_FragColor = gl_Color; }\n")
                                 : 0;
    static const char kArbVertex[] =
        "!!ARBvp1.0\n"
        "MAD result.position, vertex.position, {0.95, 0.95, 0, 0}, {0.02, -0.03, 0, 1};\n"
        "MOV result.color, vertex.color.zyxw;\n"
        "END\n";
    GLuint arb = 0;
    if (kStage == EdgeStage::Arb) {
        G::glGenProgramsARB(1, &arb);
        G::glBindProgramARB(GL_VERTEX_PROGRAM_ARB, arb);
        G::glProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(sizeof kArbVertex - 1),
                              kArbVertex);
        G::glEnable(GL_VERTEX_PROGRAM_ARB);
    }
    GLuint list = 0;
    if (kSource == EdgeSource::List) {
        list = G::glGenLists(1);
        G::glNewList(list, GL_COMPILE);
    }
    draw(GL_TRIANGLES, kTriangles, 6);
    draw(GL_QUADS, kQuad, 4);
    draw(GL_POLYGON, kPolygon, 5);
    if (kSource == EdgeSource::List) {
        G::glEndList();
        G::glCallList(list);
        G::glDeleteLists(list, 1);
    }
    if (kGlsl) GlslEnd<G>(program);
    if (kStage == EdgeStage::Arb) {
        G::glDisable(GL_VERTEX_PROGRAM_ARB);
        G::glBindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);
        G::glDeleteProgramsARB(1, &arb);
    }
    G::glEdgeFlag(GL_TRUE);
    G::glPointSize(1);
    G::glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// Two quads and a hexagon drawn as points, every vertex flagged on, each
// adding a small colour: a vertex drawn once in each triangle the quad or
// polygon is split into shows brighter than one drawn once.
template <class G>
void QuadsAsAdditivePoints() {
    Black<G>();
    G::glEnable(GL_BLEND);
    G::glBlendFunc(GL_ONE, GL_ONE);
    G::glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
    G::glPointSize(3);
    G::glColor3f(0.25f, 0.25f, 0.25f);
    G::glBegin(GL_QUADS);
    for (const GLfloat y : {-0.9f, -0.35f}) {
        G::glVertex2f(-0.8f, y), G::glVertex2f(-0.2f, y);
        G::glVertex2f(-0.25f, y + 0.4f), G::glVertex2f(-0.75f, y + 0.45f);
    }
    G::glEnd();
    G::glBegin(GL_POLYGON);
    for (int i = 0; i < 6; ++i) {
        const double t = 1.0471975511965976 * i;
        G::glVertex2f(GLfloat(0.45 + 0.4 * std::cos(t)), GLfloat(0.4 * std::sin(t)));
    }
    G::glEnd();
    G::glPointSize(1);
    G::glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    G::glDisable(GL_BLEND);
    G::glColor3f(1, 1, 1);
}

// ---- Derivatives on lines and points (GL 2.0 3.8.8, GLSL 1.10 8.8): along
// a line the difference between the quad's two columns (rows) of its major
// axis, none across it; on a point none. Lines x-major, y-major and
// diagonal, of widths 1 and 3, a triangle drawn as lines, and points.
template <class G>
void GlslDerivativesOnLinesAndPoints() {
    Black<G>();
    const GLuint p = GlslUse<G>(
        "varying vec2 place;\n"
        "void main() { place = gl_Vertex.xy * 8.0; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
        "varying vec2 place;\n"
        "void main() {\n"
        "    float q = place.x * place.y;\n"
        "    gl_FragColor = vec4(0.25 + dFdx(place.x) + dFdy(place.x), 0.25 + dFdx(place.y) + dFdy(place.y),\n"
        "                        0.5 + dFdx(q) * 0.25 - dFdy(q) * 0.125, fwidth(place.x + place.y));\n"
        "}\n");
    for (const GLfloat width : {1.0f, 3.0f}) {
        G::glLineWidth(width);
        const GLfloat o = width == 1 ? 0 : 0.1f;
        G::glBegin(GL_LINES);
        G::glVertex2f(-0.9f, -0.8f + o), G::glVertex2f(0.85f, -0.55f + o);  // x-major, rising
        G::glVertex2f(-0.8f + o, 0.9f), G::glVertex2f(-0.6f + o, -0.3f);    // y-major, going down
        G::glVertex2f(-0.3f + o, -0.2f), G::glVertex2f(0.4f + o, 0.4f);     // nearly diagonal
        G::glEnd();
    }
    G::glLineWidth(1);
    G::glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    G::glBegin(GL_TRIANGLES);
    G::glVertex2f(0.3f, -0.3f), G::glVertex2f(0.9f, 0.1f), G::glVertex2f(0.5f, 0.3f);
    G::glEnd();
    G::glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    G::glPointSize(4);
    G::glBegin(GL_POINTS);
    G::glVertex2f(0.6f, 0.7f), G::glVertex2f(0.85f, 0.85f), G::glVertex2f(-0.2f, 0.75f);
    G::glEnd();
    G::glPointSize(1);
    GlslEnd<G>(p);
}

// ---- Programs and fixed function over incomplete textures: an ARB
// fragment program samples (0, 0, 0, 1) from a texture that is incomplete
// (a level 0 alone under the default mipmap filter, no image, a cube map of
// one face) and takes the target its instruction names whatever the unit
// enables; fixed function leaves a unit whose texture is incomplete as if
// texturing were off for it.
#define R7V_ARB_KINDS_CALLS(X) X(glTexCoord3f)
R7V_CALL_SET(ArbKinds, MesaKill, BoardKill, R7V_ARB_KINDS_CALLS)
#undef R7V_ARB_KINDS_CALLS
template <class G>
void ArbProgramOverIncompleteTextures() {
    Black<G>();
    GLuint names[4] = {};
    G::glGenTextures(4, names);
    GLubyte texels[4 * 4 * 4];
    for (int i = 0; i < 16; ++i) {
        texels[4 * i] = GLubyte(200 - 9 * i), texels[4 * i + 1] = GLubyte(40 + 11 * i);
        texels[4 * i + 2] = GLubyte(120), texels[4 * i + 3] = GLubyte(60 + 8 * i);
    }
    G::glBindTexture(GL_TEXTURE_2D, names[0]);
    G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    G::glBindTexture(GL_TEXTURE_2D, names[2]);
    G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    G::glBindTexture(GL_TEXTURE_CUBE_MAP, names[3]);
    G::glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    G::glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // Texel times (0.5, 0.75, 1, 0.5) plus (0.25, 0.125, 0.5, 0): (0, 0, 0, 1)
    // reads (0.25, 0.125, 0.5, 0.5).
    const GLuint p = ArbFragmentUse<G>(
        "!!ARBfp1.0\n"
        "TEMP t;\n"
        "TEX t, fragment.texcoord[0], texture[0], 2D;\n"
        "MAD result.color, t, {0.5, 0.75, 1, 0.5}, {0.25, 0.125, 0.5, 0};\n"
        "END\n");
    // No unit enabled: a level 0 alone under the mipmap filter, then no image,
    // then a complete texture (which the program reads).
    G::glBindTexture(GL_TEXTURE_2D, names[0]);
    TexturedRect<G>(-0.9f, -0.9f, -0.05f, -0.05f, 0, 0, 1, 1);
    G::glBindTexture(GL_TEXTURE_2D, names[1]);
    TexturedRect<G>(0.05f, -0.9f, 0.9f, -0.05f, 0, 0, 1, 1);
    G::glBindTexture(GL_TEXTURE_2D, names[2]);
    TexturedRect<G>(-0.9f, 0.05f, -0.05f, 0.9f, 0, 0, 1, 1);
    ArbFragmentEnd<G>(p);
    // A cube map of one face, on unit 0 enabled as a cube map.
    const GLuint q = ArbFragmentUse<G>(
        "!!ARBfp1.0\n"
        "TEMP t;\n"
        "TEX t, fragment.texcoord[0], texture[0], CUBE;\n"
        "MAD result.color, t, {0.5, 0.75, 1, 0.5}, {0.25, 0.125, 0.5, 0};\n"
        "END\n");
    G::glEnable(GL_TEXTURE_CUBE_MAP);
    G::glBegin(GL_QUADS);
    G::glTexCoord3f(1, -0.5f, -0.5f), G::glVertex2f(0.05f, 0.05f);
    G::glTexCoord3f(1, 0.5f, -0.5f), G::glVertex2f(0.9f, 0.05f);
    G::glTexCoord3f(1, 0.5f, 0.5f), G::glVertex2f(0.9f, 0.9f);
    G::glTexCoord3f(1, -0.5f, 0.5f), G::glVertex2f(0.05f, 0.9f);
    G::glEnd();
    G::glDisable(GL_TEXTURE_CUBE_MAP);
    ArbFragmentEnd<G>(q);
    G::glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    G::glBindTexture(GL_TEXTURE_2D, 0);
    G::glDeleteTextures(4, names);
}
// An ARB fragment program over one-dimensional and volume targets of no
// image (the default textures of unit 0): both read (0, 0, 0, 1).
template <class G>
void ArbProgramOverImagelessTargets() {
    Black<G>();
    int k = 0;
    for (const char* target : {"1D", "3D"}) {
        const std::string text = std::string("!!ARBfp1.0\nTEMP t;\nTEX t, fragment.texcoord[0], texture[0], ") +
                                 target + ";\nMAD result.color, t, {0.5, 0.75, 1, 0.5}, {0.25, 0.125, 0.5, 0};\nEND\n";
        const GLuint p = ArbFragmentUse<G>(text.c_str());
        const float x0 = k++ == 0 ? -0.9f : 0.05f;
        TexturedRect<G>(x0, -0.9f, x0 + 0.85f, 0.9f, 0, 0, 1, 1);
        ArbFragmentEnd<G>(p);
    }
}
// Fixed function: unit 0 enabled over a level 0 alone under the default
// mipmap filter, then over no image: the quads take their colour as it is.
template <class G>
void FixedFunctionOverIncompleteTextures() {
    Black<G>();
    GLuint names[2] = {};
    IncompleteTextures<G>(names);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    G::glEnable(GL_TEXTURE_2D);
    G::glColor4f(0.75f, 0.5f, 0.25f, 1);
    TexturedRect<G>(-0.9f, -0.9f, 0.9f, -0.05f, 0, 0, 1, 1);
    G::glBindTexture(GL_TEXTURE_2D, names[1]);
    G::glColor4f(0.25f, 0.5f, 1, 1);
    TexturedRect<G>(-0.9f, 0.05f, 0.9f, 0.9f, 0, 0, 1, 1);
    G::glDisable(GL_TEXTURE_2D);
    G::glBindTexture(GL_TEXTURE_2D, 0);
    G::glDeleteTextures(2, names);
    G::glColor4f(1, 1, 1, 1);
}

// A GLSL program of no shaders leaves the fragments to fixed function,
// which textures by the enabled units; then the same quad without a program.
template <class G>
void FixedFunctionFragmentsUnderAnEmptyProgram() {
    Black<G>();
    const GLuint name = Texture4x4<G>(GL_NEAREST, GL_REPEAT, GL_REPEAT, GL_MODULATE);
    const GLuint program = G::glCreateProgram();
    G::glLinkProgram(program);
    G::glColor4f(0.75f, 1, 0.5f, 1);
    G::glUseProgram(program);
    TexturedRect<G>(-0.9f, -0.9f, 0.9f, -0.05f, 0, 0, 2, 1);
    G::glUseProgram(0);
    TexturedRect<G>(-0.9f, 0.05f, 0.9f, 0.9f, 0, 0, 2, 1);
    G::glDeleteProgram(program);
    EndTexture<G>(name);
    G::glColor4f(1, 1, 1, 1);
}

// A logic operation on colours of whole bytes: the destination in columns
// of bytes, then the source in rows of bytes over them under `op`; Masked
// writes red, blue and alpha only, Blended has blending on as well, which
// the logic operation overrides (GL 2.0 4.1.10).
template <class G, GLenum Op, int Variant>
void LogicOpOnBytes() {
    static constexpr GLubyte kBytes[8][4] = {{0, 255, 128, 1},   {255, 0, 127, 254}, {141, 129, 85, 170},
                                             {200, 54, 1, 128},  {2, 253, 170, 85},  {129, 141, 255, 0},
                                             {85, 170, 200, 31}, {254, 1, 64, 192}};
    G::glClearColor(0, 0, 0, 0);
    G::glClear(GL_COLOR_BUFFER_BIT);
    for (int k = 0; k < 8; ++k) {
        const GLubyte* c = kBytes[k];
        G::glColor4f(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
        G::glBegin(GL_QUADS);
        const float x0 = -1 + 0.25f * k, x1 = x0 + 0.25f;
        G::glVertex2f(x0, -1), G::glVertex2f(x1, -1), G::glVertex2f(x1, 1), G::glVertex2f(x0, 1);
        G::glEnd();
    }
    G::glEnable(GL_COLOR_LOGIC_OP);
    G::glLogicOp(Op);
    if (Variant == 1) G::glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
    if (Variant == 2) {
        G::glEnable(GL_BLEND);
        G::glBlendFunc(GL_ONE, GL_ONE);
    }
    for (int k = 0; k < 8; ++k) {
        const GLubyte* c = kBytes[(k + 3) % 8];
        G::glColor4f(c[3] / 255.0f, c[2] / 255.0f, c[1] / 255.0f, c[0] / 255.0f);
        G::glBegin(GL_QUADS);
        const float y0 = -1 + 0.25f * k, y1 = y0 + 0.25f;
        G::glVertex2f(-1, y0), G::glVertex2f(1, y0), G::glVertex2f(1, y1), G::glVertex2f(-1, y1);
        G::glEnd();
    }
    G::glBlendFunc(GL_ONE, GL_ZERO);
    G::glDisable(GL_BLEND);
    G::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    G::glLogicOp(GL_COPY);
    G::glDisable(GL_COLOR_LOGIC_OP);
}

// A float texture read by GLSL, its numbers outside [0, 1] kept: an 8 x 4
// image of values on the 1/16 grid in [-2, 6) (exact as halves), given as
// floats of the client format, drawn magnified nearest on the left and
// linear on the right; the program maps [-2, 6] onto [0, 1], so a texel
// clamped to [0, 1] before it reaches the program shows, and so do the
// channels each base format fills. Clamped to the border (kWrap), the
// image is drawn with a margin of the border colour around it, which the
// base format reads as it reads a texel.
template <class G, GLenum kInternal, GLenum kClient, GLint kWrap = GL_CLAMP_TO_EDGE>
void GlslFloatTexture() {
    const int channels = kClient == GL_RGBA ? 4 : kClient == GL_RGB ? 3 : kClient == GL_LUMINANCE_ALPHA ? 2 : 1;
    std::mt19937 gen(static_cast<unsigned>(kInternal) * 3u + static_cast<unsigned>(kClient));
    std::uniform_int_distribution<int> step(0, 127);
    std::vector<GLfloat> texels(8 * 4 * static_cast<size_t>(channels));
    for (GLfloat& c : texels) c = float(step(gen)) / 16.0f - 2.0f;
    G::glClearColor(0.25f, 0.5f, 0.75f, 0.5f);
    G::glClear(GL_COLOR_BUFFER_BIT);
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, kWrap);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, kWrap);
    const GLfloat border[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    if constexpr (std::is_same_v<G, Mesa>)
        ::glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    else
        GLEntry::glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    G::glTexImage2D(GL_TEXTURE_2D, 0, GLint(kInternal), 8, 4, 0, kClient, GL_FLOAT, texels.data());
    const float lo = kWrap == GL_CLAMP_TO_EDGE ? 0.0f : -0.25f, hi = 1 - lo;
    const GLuint p = GlslUse<G>(
        "varying vec2 st;\n"
        "void main() { st = gl_MultiTexCoord0.st; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
        "uniform sampler2D image;\n"
        "varying vec2 st;\n"
        "void main() { gl_FragColor = texture2D(image, st) * 0.125 + 0.25; }\n");
    for (int k = 0; k < 2; ++k) {
        const GLint filter = k == 0 ? GL_NEAREST : GL_LINEAR;
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        TexturedRect<G>(k == 0 ? -0.95f : 0.05f, -0.9f, k == 0 ? -0.05f : 0.95f, 0.9f, lo, lo, hi, hi);
    }
    GlslEnd<G>(p);
    G::glDeleteTextures(1, &name);
}

// A texel of one base format through GL_COMBINE: the colour function
// kFunction of the texture's colour under kOperand and the primary colour,
// and the alpha function GL_REPLACE of the texture's alpha under
// kAlphaOperand. An alpha texture's colour is (0, 0, 0), a luminance
// texture's alpha 1 and an intensity texture's I in every channel. With
// kFirst other than 0 the texture is drawn once in the kFirst format
// before its image is given anew, as in the GLSL texel scenes.
template <class G, GLenum kFormat, GLenum kFunction, GLenum kOperand, GLenum kAlphaOperand = GL_SRC_ALPHA,
          GLenum kFirst = 0>
void CombinedTexelOfBaseFormat() {
    std::vector<GLfloat> texels;
    const GLuint name =
        RandomTexelTexture<G>(static_cast<unsigned>(kFormat) * 11u + static_cast<unsigned>(kOperand), texels);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GLint(kFunction));
    G::glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GLint(kOperand));
    G::glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GLint(kAlphaOperand));
    G::glEnable(GL_TEXTURE_2D);
    G::glColor4f(0.75f, 0.5f, 0.25f, 0.5f);
    DrawTexelsInFormat<G, kFirst, kFormat>(texels);
    // GL's defaults again for the scenes after this one.
    G::glColor4f(1, 1, 1, 1);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PREVIOUS);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    EndTexture<G>(name);
}

// A framebuffer object whose colour image is a float texture (halves or
// floats, GL_ARB_texture_float) drawn into over its clear colour, then
// read back as floats and drawn into the window: Variant 0 a smooth
// triangle; 1 the triangle blended by its alpha, then a quad added over
// the top half (GL 2.0 4.1.8, the destination read as the texture holds
// it); 2 the triangle under a colour mask of red and alpha (4.2.2: green
// and blue keep the clear colour); 3 the triangle drawn by a GLSL
// program; 4 the smooth triangle, the texture then drawn into the window
// (replace, nearest, a texel a pixel) in place of the read-back. Every
// colour and every blend result lies in [0, 1], where GL 2.0's clamping
// and OSMesa's unclamped float buffers agree.
template <class G, GLenum kInternal, int Variant>
void FloatTargetDraw() {
    Black<G>();
    constexpr GLsizei w = 48, h = 40;
    GLuint fb = 0, name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    G::glTexImage2D(GL_TEXTURE_2D, 0, GLint(kInternal), w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
    G::glBindTexture(GL_TEXTURE_2D, 0);
    G::glGenFramebuffersEXT(1, &fb);
    G::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fb);
    G::glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, name, 0);
    G::glViewport(0, 0, w, h);
    G::glClearColor(0.25f, 0.5f, 0.75f, 0.5f);
    G::glClear(GL_COLOR_BUFFER_BIT);
    GLuint p = 0;
    if (Variant == 1) {
        G::glEnable(GL_BLEND);
        G::glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    if (Variant == 2) G::glColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_TRUE);
    if (Variant == 3)
        p = GlslUse<G>("void main() { gl_FrontColor = gl_Color; gl_Position = gl_Vertex; }\n",
                       "void main() { gl_FragColor = vec4(gl_Color.gbr, 1.0 - gl_Color.a); }\n");
    G::glShadeModel(GL_SMOOTH);
    G::glBegin(GL_TRIANGLES);
    G::glColor4f(1, 0, 0, 1), G::glVertex2f(-0.9f, -0.85f);
    G::glColor4f(0, 1, 0, 0.5f), G::glVertex2f(0.85f, -0.6f);
    G::glColor4f(0, 0.5f, 1, 0.25f), G::glVertex2f(-0.1f, 0.9f);
    G::glEnd();
    if (Variant == 1) {
        G::glBlendFunc(GL_ONE, GL_ONE);
        G::glColor4f(0.125f, 0.25f, 0.0625f, 0.25f);
        G::glBegin(GL_QUADS);
        G::glVertex2f(-1, 0), G::glVertex2f(1, 0), G::glVertex2f(1, 1), G::glVertex2f(-1, 1);
        G::glEnd();
        G::glBlendFunc(GL_ONE, GL_ZERO);
        G::glDisable(GL_BLEND);
    }
    if (Variant == 3) GlslEnd<G>(p);
    G::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    G::glColor4f(1, 1, 1, 1);
    std::vector<GLfloat> texels(std::size_t(w) * h * 4, 9.0f);
    if (Variant != 4) G::glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, texels.data());
    G::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    G::glDeleteFramebuffersEXT(1, &fb);
    G::glViewport(0, 0, kSide, kSide);
    if (Variant == 4) {
        G::glBindTexture(GL_TEXTURE_2D, name);
        G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        G::glEnable(GL_TEXTURE_2D);
        TexturedRect<G>(-1, -1, 0.5f, 0.25f, 0, 0, 1, 1);
        G::glDisable(GL_TEXTURE_2D);
        G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        G::glBindTexture(GL_TEXTURE_2D, 0);
    } else {
        G::glRasterPos2i(-1, -1);
        G::glDrawPixels(w, h, GL_RGBA, GL_FLOAT, texels.data());
    }
    G::glDeleteTextures(1, &name);
}

// ---- Point sprites (GL 2.0 3.3.1): with GL_POINT_SPRITE on, a unit whose
// GL_COORD_REPLACE is set takes s from 0 at the point's left side to 1 at
// its right and t from its top (GL_UPPER_LEFT) or its bottom
// (GL_LOWER_LEFT); a unit without it keeps the vertex's coordinates.
// clang-format off
#define R7V_SPRITE_CALLS(X)                                                                                        \
    X(glActiveTexture) X(glMultiTexCoord2f) X(glPointParameterf)
// clang-format on
R7V_CALL_SET(Sprite, Mesa, Board, R7V_SPRITE_CALLS)
#undef R7V_SPRITE_CALLS

// The 4 x 4 image across sprites of sizes 8 and 16 (two and four pixels a
// texel, so no pixel centre falls on a texel edge), centred on pixel
// corners; the vertices' own coordinates would all read one texel.
template <class G, GLenum kOrigin>
void PointSprites() {
    Black<G>();
    const GLuint image = Texture4x4<G>(GL_NEAREST, GL_REPEAT, GL_REPEAT, GL_REPLACE);
    G::glEnable(GL_POINT_SPRITE);
    G::glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_TRUE);
    G::glPointParameterf(GL_POINT_SPRITE_COORD_ORIGIN, GLfloat(kOrigin));
    const float sizes[2] = {8, 16}, at[2][2] = {{-0.625f, 0.375f}, {0.25f, -0.25f}};
    for (int k = 0; k < 2; ++k) {
        G::glPointSize(sizes[k]);
        G::glBegin(GL_POINTS);
        G::glTexCoord2f(0.9f, 0.1f), G::glVertex2f(at[k][0], at[k][1]);
        G::glEnd();
    }
    G::glPointParameterf(GL_POINT_SPRITE_COORD_ORIGIN, GLfloat(GL_UPPER_LEFT));
    G::glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_FALSE);
    G::glDisable(GL_POINT_SPRITE);
    G::glPointSize(1);
    G::glDisable(GL_TEXTURE_2D);
    G::glDeleteTextures(1, &image);
}
// Unit 0 replaced, unit 1 not: unit 1 modulates each sprite by the texel
// of a 2 x 2 image its vertex names. Then, with GL_POINT_SPRITE off and
// unit 0's GL_COORD_REPLACE still set, a point reads unit 0's texel at its
// vertex's coordinates alone.
template <class G>
void PointSpritesOneUnitReplaced() {
    Black<G>();
    G::glActiveTexture(GL_TEXTURE0);
    const GLuint image = Texture4x4<G>(GL_NEAREST, GL_REPEAT, GL_REPEAT, GL_REPLACE);
    G::glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_TRUE);
    G::glActiveTexture(GL_TEXTURE1);
    static const GLubyte kTints[16] = {255, 255, 255, 255, 255, 128, 0, 255, 0, 255, 255, 255, 128, 128, 255, 255};
    GLuint tints = 0;
    G::glGenTextures(1, &tints);
    G::glBindTexture(GL_TEXTURE_2D, tints);
    G::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTints);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    G::glEnable(GL_TEXTURE_2D);
    G::glEnable(GL_POINT_SPRITE);
    const float sizes[2] = {8, 16}, at[2][2] = {{-0.625f, 0.375f}, {0.25f, -0.25f}};
    const float tint[2][2] = {{0.75f, 0.25f}, {0.25f, 0.75f}};
    for (int k = 0; k < 2; ++k) {
        G::glPointSize(sizes[k]);
        G::glBegin(GL_POINTS);
        G::glMultiTexCoord2f(GL_TEXTURE0, 0.1f, 0.9f);
        G::glMultiTexCoord2f(GL_TEXTURE1, tint[k][0], tint[k][1]);
        G::glVertex2f(at[k][0], at[k][1]);
        G::glEnd();
    }
    G::glDisable(GL_POINT_SPRITE);
    G::glPointSize(6);
    G::glBegin(GL_POINTS);
    G::glMultiTexCoord2f(GL_TEXTURE0, 0.6f, 0.4f);
    G::glMultiTexCoord2f(GL_TEXTURE1, 0.25f, 0.25f);
    G::glVertex2f(-0.5f, -0.5f);
    G::glEnd();
    G::glPointSize(1);
    G::glDisable(GL_TEXTURE_2D);
    G::glActiveTexture(GL_TEXTURE0);
    G::glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_FALSE);
    G::glDisable(GL_TEXTURE_2D);
    G::glDeleteTextures(1, &tints);
    G::glDeleteTextures(1, &image);
}
// An RGB texture (kInternal: 8-bit or halves) whose texels carry an alpha
// field all the same: an upload, a scissored clear to alpha 0 and a draw
// blended by its alpha through a framebuffer object give that field 1, 0
// and the blend's alphas. The texture is then drawn on a grey window,
// blended by the alpha the sampling gives, which for an RGB texture is 1
// (GL 2.0 3.8.13, table 3.21): Variant 0 GL_COMBINE whose alpha is the
// texture source's alpha (3.8.14); 1 GL_MODULATE (alpha the primary
// colour's); 2 a GLSL texture2D; 3 an ARB fragment program's TEX.
template <class G, GLenum kInternal, int Variant>
void RgbTextureDrawnThroughAFramebuffer() {
    constexpr GLsizei w = 32, h = 32;
    std::vector<GLubyte> image(std::size_t(w) * h * 3);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = GLubyte((i * 37 + (i / 3) * 11) & 0xFF);
    GLuint fb = 0, name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    G::glTexImage2D(GL_TEXTURE_2D, 0, GLint(kInternal), w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, image.data());
    G::glBindTexture(GL_TEXTURE_2D, 0);
    G::glGenFramebuffersEXT(1, &fb);
    G::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fb);
    G::glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, name, 0);
    G::glViewport(0, 0, w, h);
    // The left half cleared to alpha 0; the right half keeps the upload.
    G::glEnable(GL_SCISSOR_TEST);
    G::glScissor(0, 0, w / 2, h);
    G::glClearColor(0.25f, 0.5f, 0.75f, 0.0f);
    G::glClear(GL_COLOR_BUFFER_BIT);
    G::glDisable(GL_SCISSOR_TEST);
    G::glEnable(GL_BLEND);
    G::glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    G::glShadeModel(GL_SMOOTH);
    G::glBegin(GL_TRIANGLES);
    G::glColor4f(1, 0, 0, 0.5f), G::glVertex2f(-0.9f, -0.85f);
    G::glColor4f(0, 1, 0, 0.75f), G::glVertex2f(0.85f, -0.6f);
    G::glColor4f(0, 0.5f, 1, 0.25f), G::glVertex2f(-0.1f, 0.9f);
    G::glEnd();
    G::glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    G::glDeleteFramebuffersEXT(1, &fb);
    G::glViewport(0, 0, kSide, kSide);
    G::glClearColor(0.5f, 0.5f, 0.5f, 1);
    G::glClear(GL_COLOR_BUFFER_BIT);
    G::glClearColor(0, 0, 0, 1);
    G::glBindTexture(GL_TEXTURE_2D, name);
    GLuint p = 0;
    if (Variant == 0) {
        G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        G::glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
        G::glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
        G::glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
        G::glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
        G::glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    }
    if (Variant == 0 || Variant == 1) G::glEnable(GL_TEXTURE_2D);
    if (Variant == 2)
        p = GlslUse<G>(
            "varying vec2 st;\n"
            "void main() { st = gl_MultiTexCoord0.st; gl_Position = gl_Vertex; }\n",
            "uniform sampler2D image;\n"
            "varying vec2 st;\n"
            "void main() { gl_FragColor = texture2D(image, st); }\n");
    if (Variant == 3)
        p = ArbFragmentUse<G>("!!ARBfp1.0\nTEX result.color, fragment.texcoord[0], texture[0], 2D;\nEND\n");
    G::glColor4f(1, 1, 1, 0.75f);
    // A texel a pixel, at the texel centres.
    TexturedRect<G>(-1, -1, -1 + 2.0f * w / kSide, -1 + 2.0f * h / kSide, 0, 0, 1, 1);
    G::glColor4f(1, 1, 1, 1);
    if (Variant == 2) GlslEnd<G>(p);
    if (Variant == 3) ArbFragmentEnd<G>(p);
    G::glBlendFunc(GL_ONE, GL_ZERO);
    G::glDisable(GL_BLEND);
    G::glDisable(GL_TEXTURE_2D);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    G::glBindTexture(GL_TEXTURE_2D, 0);
    G::glDeleteTextures(1, &name);
}

// A pixel program of N texture reads, each at coordinates the read before
// it gave: a read waits for a sub-program of its own, so the pipeline takes
// N pixel programs beside the vertex stage's.
template <class G, int N>
void GlslChainOfDependentReads() {
    static const std::string fs = [] {
        static const char* const kSwizzles[] = {"xy", "yz", "zw", "wx"};
        std::string t =
            "uniform sampler2D image;\nvarying vec2 place;\nvoid main() {\n"
            "    vec4 c = texture2D(image, place);\n";
        for (int i = 1; i < N; ++i) t += std::string("    c = texture2D(image, c.") + kSwizzles[(i - 1) % 4] + ");\n";
        return t + "    gl_FragColor = c;\n}\n";
    }();
    const GLuint name = Texture4x4<G>(GL_NEAREST, GL_REPEAT, GL_REPEAT, GL_REPLACE);
    G::glDisable(GL_TEXTURE_2D);
    GlslTriangle<G>(
        "varying vec2 place;\n"
        "void main() { place = gl_Vertex.xy; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
        fs.c_str(), {});
    G::glDeleteTextures(1, &name);
}

// Defined with the tests of draws the board cannot hold.
template <class G, bool kUniformBound = false>
void GlslVertexLoopOfSamples();
template <class G>
void GlslUniformBoundLoopOfSubPrograms(GLint iLeft, GLint iRight);
template <class G>
void GlslUniformBoundLoopOfSubProgramsDrawnTwice() {
    GlslUniformBoundLoopOfSubPrograms<G>(3, 10);
}
// Past the 32 copies a loop of sub-programs is written out to.
template <class G>
void GlslUniformBoundLoopOfSubProgramsPastTheBound() {
    GlslUniformBoundLoopOfSubPrograms<G>(33, 40);
}

// ---- ARB programs given new text while bound and in use (ARB_vertex_program
// and ARB_fragment_program: glProgramStringARB on the bound name replaces
// the program; the next draw runs the new text against the current state).
// A first text draws the left triangle; the same name, still bound and
// enabled, is loaded with a second text that reads parameters and state the
// first never read, all set before the load, and draws the right one. A new
// text whose uniforms were left unfilled draws black, at the wrong place or
// not at all.
// clang-format off
#define R7V_RELINK_CALLS(X) X(glProgramLocalParameter4fARB) X(glProgramEnvParameter4fARB)
// clang-format on
R7V_CALL_SET(Relink, MesaKill, BoardKill, R7V_RELINK_CALLS)
#undef R7V_RELINK_CALLS

// The texts' two triangles, smooth, over a black window.
template <class G>
void RelinkTriangle(bool bRight) {
    const float x = bRight ? 0.1f : -0.95f;
    G::glShadeModel(GL_SMOOTH);
    G::glBegin(GL_TRIANGLES);
    G::glColor4f(0.5f, 0.25f, 0.125f, 1), G::glVertex2f(x, -0.8f);
    G::glColor4f(0.125f, 0.5f, 0.25f, 1), G::glVertex2f(x + 0.8f, -0.7f);
    G::glColor4f(0.25f, 0.125f, 0.5f, 1), G::glVertex2f(x + 0.3f, 0.8f);
    G::glEnd();
}
template <class G>
void RelinkLoad(GLenum eTarget, const char* pszText) {
    G::glProgramStringARB(eTarget, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(std::strlen(pszText)), pszText);
}
// A new program of eTarget given pszFirst, enabled, afterFirst's
// parameters set, drawn on the left; then given pszSecond while bound (the
// stage disabled over the load when bDisabled), afterSecond's parameters
// set, drawn on the right; then deleted.
template <class G, class First, class Second>
void RelinkDrawTwice(GLenum eTarget, const char* pszFirst, const char* pszSecond, bool bDisabled, First afterFirst,
                     Second afterSecond) {
    GLuint p = 0;
    G::glGenProgramsARB(1, &p);
    G::glBindProgramARB(eTarget, p);
    RelinkLoad<G>(eTarget, pszFirst);
    G::glEnable(eTarget);
    afterFirst();
    RelinkTriangle<G>(false);
    if (bDisabled) G::glDisable(eTarget);
    RelinkLoad<G>(eTarget, pszSecond);
    if (bDisabled) G::glEnable(eTarget);
    afterSecond();
    RelinkTriangle<G>(true);
    G::glDisable(eTarget);
    G::glBindProgramARB(eTarget, 0);
    G::glDeleteProgramsARB(1, &p);
}
template <class G>
void RelinkIdentityMatrices() {
    for (GLenum e : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) G::glMatrixMode(e), G::glLoadIdentity();
}

// The vertex stage: the first text transforms by state.matrix.mvp; the
// second by state.matrix.modelview, then state.matrix.projection, and adds
// program.local[1] to the colour (kMore: it also reads the texture matrix,
// four local and three environment parameters, a material, a light
// product and the light model's ambient term, more uniforms than the first).
// kDisabled: the stage is disabled over the load and enabled after it, so
// that the new text starts drawing at the enable rather than at the load.
template <class G, bool kMore, bool kDisabled = false>
void ArbVertexProgramGivenNewTextWhileBound() {
    static const char kMvp[] =
        "!!ARBvp1.0\n"
        "PARAM m[4] = { state.matrix.mvp };\n"
        "DP4 result.position.x, m[0], vertex.position;\n"
        "DP4 result.position.y, m[1], vertex.position;\n"
        "DP4 result.position.z, m[2], vertex.position;\n"
        "DP4 result.position.w, m[3], vertex.position;\n"
        "MOV result.color, vertex.color;\n"
        "END\n";
    static const char kTwoMatrices[] =
        "!!ARBvp1.0\n"
        "PARAM mv[4] = { state.matrix.modelview };\n"
        "PARAM pr[4] = { state.matrix.projection };\n"
        "TEMP e;\n"
        "DP4 e.x, mv[0], vertex.position;\n"
        "DP4 e.y, mv[1], vertex.position;\n"
        "DP4 e.z, mv[2], vertex.position;\n"
        "DP4 e.w, mv[3], vertex.position;\n"
        "DP4 result.position.x, pr[0], e;\n"
        "DP4 result.position.y, pr[1], e;\n"
        "DP4 result.position.z, pr[2], e;\n"
        "DP4 result.position.w, pr[3], e;\n"
        "ADD result.color, vertex.color, program.local[1];\n"
        "END\n";
    static const char kMany[] =
        "!!ARBvp1.0\n"
        "PARAM mv[4] = { state.matrix.modelview };\n"
        "PARAM pr[4] = { state.matrix.projection };\n"
        "PARAM tx[4] = { state.matrix.texture[0] };\n"
        "PARAM l[4] = { program.local[0..3] };\n"
        "PARAM v[3] = { program.env[4..6] };\n"
        "TEMP e, c, t;\n"
        "DP4 e.x, mv[0], vertex.position;\n"
        "DP4 e.y, mv[1], vertex.position;\n"
        "DP4 e.z, mv[2], vertex.position;\n"
        "DP4 e.w, mv[3], vertex.position;\n"
        "DP4 result.position.x, pr[0], e;\n"
        "DP4 result.position.y, pr[1], e;\n"
        "DP4 result.position.z, pr[2], e;\n"
        "DP4 result.position.w, pr[3], e;\n"
        "MUL c, vertex.color, l[0];\n"
        "MAD c, l[1], state.material.ambient, c;\n"
        "MAD c, l[2], state.lightprod[0].diffuse, c;\n"
        "MAD c, l[3], state.lightmodel.ambient, c;\n"
        "ADD c, c, v[0];\n"
        "ADD c, c, v[1];\n"
        "ADD c, c, v[2];\n"
        "DP4 t.x, tx[0], {0, 0, 0, 1};\n"
        "DP4 t.y, tx[1], {0, 0, 0, 1};\n"
        "DP4 t.z, tx[2], {0, 0, 0, 1};\n"
        "ADD result.color.xyz, c, t;\n"
        "MOV result.color.w, c.w;\n"
        "END\n";
    Black<G>();
    G::glMatrixMode(GL_PROJECTION);
    G::glOrtho(-1.25, 1.25, -1.5, 1.25, -2.0, 2.0);
    G::glMatrixMode(GL_TEXTURE);
    G::glTranslatef(0.125f, 0.0625f, 0.1875f);
    G::glMatrixMode(GL_MODELVIEW);
    G::glTranslatef(0.125f, -0.1f, 0.0f);
    G::glRotatef(12.0f, 0.0f, 0.0f, 1.0f);
    G::glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 4, 0.0625f, 0.0f, 0.0f, 0.0f);
    G::glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 5, 0.0f, 0.09375f, 0.0f, 0.0f);
    G::glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 6, 0.0f, 0.0f, 0.125f, 0.0f);
    RelinkDrawTwice<G>(
        GL_VERTEX_PROGRAM_ARB, kMvp, kMore ? kMany : kTwoMatrices, kDisabled,
        [] { G::glProgramLocalParameter4fARB(GL_VERTEX_PROGRAM_ARB, 1, 0.25f, 0.125f, 0.0625f, 0.0f); },
        [] {
            if (!kMore) return;
            G::glProgramLocalParameter4fARB(GL_VERTEX_PROGRAM_ARB, 0, 0.75f, 0.5f, 0.625f, 1.0f);
            G::glProgramLocalParameter4fARB(GL_VERTEX_PROGRAM_ARB, 2, 0.25f, 0.125f, 0.1875f, 0.0f);
            G::glProgramLocalParameter4fARB(GL_VERTEX_PROGRAM_ARB, 3, 0.125f, 0.25f, 0.0f, 0.0f);
        });
    RelinkIdentityMatrices<G>();
}

// The pixel stage under the fixed-function vertex stage: the first text
// scales the colour by a literal (kMore: by program.local[0]); the second
// multiplies it by program.env[2] and adds state.fog.color (kMore: it also
// reads four local and two more environment parameters, the light model's
// ambient term, the depth range and a row of the model-view matrix).
// kDisabled as for the vertex stage.
template <class G, bool kMore, bool kDisabled = false>
void ArbFragmentProgramGivenNewTextWhileBound() {
    static const char kScale[] = "!!ARBfp1.0\nMUL result.color, fragment.color, {0.5, 1, 0.75, 1};\nEND\n";
    static const char kLocal[] = "!!ARBfp1.0\nMUL result.color, fragment.color, program.local[0];\nEND\n";
    static const char kEnvFog[] =
        "!!ARBfp1.0\n"
        "PARAM e = program.env[2];\n"
        "MAD result.color, fragment.color, e, state.fog.color;\n"
        "END\n";
    static const char kMany[] =
        "!!ARBfp1.0\n"
        "PARAM l[4] = { program.local[0..3] };\n"
        "PARAM v[3] = { program.env[0..2] };\n"
        "PARAM m = state.matrix.modelview.row[0];\n"
        "TEMP c;\n"
        "MUL c, fragment.color, l[0];\n"
        "MAD c, v[2], state.fog.color, c;\n"
        "MAD c, l[1], state.lightmodel.ambient, c;\n"
        "MAD c, l[2], state.depth.range, c;\n"
        "MAD c, l[3], m.wwww, c;\n"
        "ADD c, c, v[0];\n"
        "ADD result.color, c, v[1];\n"
        "END\n";
    Black<G>();
    G::glMatrixMode(GL_MODELVIEW);
    G::glTranslatef(0.0625f, 0.0f, 0.0f);
    const GLfloat fog[4] = {0.125f, 0.25f, 0.375f, 0.5f};
    G::glFogfv(GL_FOG_COLOR, fog);
    G::glProgramEnvParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 0, 0.0625f, 0.0f, 0.0f, 0.0f);
    G::glProgramEnvParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 1, 0.0f, 0.0625f, 0.03125f, 0.0f);
    G::glProgramEnvParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 2, 0.75f, 0.5f, 1.0f, 0.25f);
    RelinkDrawTwice<G>(
        GL_FRAGMENT_PROGRAM_ARB, kMore ? kLocal : kScale, kMore ? kMany : kEnvFog, kDisabled,
        [] { G::glProgramLocalParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 0, 0.5f, 0.75f, 1.0f, 1.0f); },
        [] {
            if (!kMore) return;
            G::glProgramLocalParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 0, 0.75f, 0.5f, 0.625f, 0.5f);
            G::glProgramLocalParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 1, 0.5f, 0.25f, 0.125f, 0.5f);
            G::glProgramLocalParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 2, 0.0f, 0.125f, 0.0625f, 0.0f);
            G::glProgramLocalParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 3, 1.0f, 0.0f, 1.5f, 0.0f);
        });
    const GLfloat none[4] = {0, 0, 0, 0};
    G::glFogfv(GL_FOG_COLOR, none);
    RelinkIdentityMatrices<G>();
}

// The pixel stage's second text reads what the driver feeds from its own
// built-in state rather than from a parameter: fragment.position (kFog
// false), whose window y and depth depend on the target's height and the
// depth range, or the linear fog of OPTION ARB_fog_linear (kFog true); the
// first text reads neither.
template <class G, bool kFog>
void ArbFragmentProgramGivenBuiltInTextWhileBound() {
    static const char kPlain[] = "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n";
    static const char kPosition[] =
        "!!ARBfp1.0\n"
        "MAD result.color, fragment.position, {0.0078125, 0.0078125, 0.5, 0}, fragment.color;\n"
        "END\n";
    static const char kLinearFog[] =
        "!!ARBfp1.0\n"
        "OPTION ARB_fog_linear;\n"
        "MOV result.color, fragment.color;\n"
        "END\n";
    Black<G>();
    const GLfloat fog[4] = {0.25f, 0.75f, 0.5f, 1.0f};
    G::glFogfv(GL_FOG_COLOR, fog);
    G::glFogi(GL_FOG_MODE, GL_LINEAR);
    G::glFogf(GL_FOG_START, -1.0f);
    G::glFogf(GL_FOG_END, 1.0f);
    RelinkDrawTwice<G>(
        GL_FRAGMENT_PROGRAM_ARB, kPlain, kFog ? kLinearFog : kPosition, false, [] {}, [] {});
    const GLfloat none[4] = {0, 0, 0, 0};
    G::glFogfv(GL_FOG_COLOR, none);
    G::glFogi(GL_FOG_MODE, GL_EXP);
    G::glFogf(GL_FOG_START, 0.0f);
    G::glFogf(GL_FOG_END, 1.0f);
}

// A GLSL program in use linked again after new sources were compiled into
// its shaders (GL 2.0 section 2.15.2: a successful link of the program in
// use makes its new code current): the second sources read built-in
// uniforms the first never read, the matrices, the fog colour and
// gl_FragCoord, all set before the link.
template <class G>
void GlslProgramLinkedAgainWhileInUse() {
    const GLchar* const kVertex[2] = {"void main() { gl_FrontColor = gl_Color; gl_Position = gl_Vertex; }\n",
                                      "void main() {\n"
                                      "  gl_FrontColor = gl_Color;\n"
                                      "  gl_Position = gl_ProjectionMatrix * (gl_ModelViewMatrix * gl_Vertex);\n"
                                      "}\n"};
    const GLchar* const kFragment[2] = {
        "void main() { gl_FragColor = gl_Color; }\n",
        "void main() {\n"
        "  gl_FragColor = gl_Color + 0.5 * gl_Fog.color + vec4(gl_FragCoord.xy / 128.0, gl_FragCoord.z * 0.25, 0.0);\n"
        "}\n"};
    Black<G>();
    G::glMatrixMode(GL_PROJECTION);
    G::glOrtho(-1.25, 1.25, -1.5, 1.25, -2.0, 2.0);
    G::glMatrixMode(GL_MODELVIEW);
    G::glTranslatef(0.125f, -0.1f, 0.0f);
    G::glRotatef(12.0f, 0.0f, 0.0f, 1.0f);
    const GLfloat fog[4] = {0.125f, 0.25f, 0.375f, 0.5f};
    G::glFogfv(GL_FOG_COLOR, fog);
    const GLuint vs = G::glCreateShader(GL_VERTEX_SHADER), fs = G::glCreateShader(GL_FRAGMENT_SHADER);
    const GLuint p = G::glCreateProgram();
    G::glAttachShader(p, vs);
    G::glAttachShader(p, fs);
    for (int k = 0; k < 2; ++k) {
        G::glShaderSource(vs, 1, &kVertex[k], nullptr);
        G::glShaderSource(fs, 1, &kFragment[k], nullptr);
        G::glCompileShader(vs);
        G::glCompileShader(fs);
        G::glLinkProgram(p);
        if (k == 0) G::glUseProgram(p);
        RelinkTriangle<G>(k == 1);
    }
    G::glUseProgram(0);
    G::glDeleteShader(vs);
    G::glDeleteShader(fs);
    G::glDeleteProgram(p);
    const GLfloat none[4] = {0, 0, 0, 0};
    G::glFogfv(GL_FOG_COLOR, none);
    RelinkIdentityMatrices<G>();
}

// ---- Sets past the first four under the fixed-function vertex stage
// with lighting and with point-size attenuation (GL 2.0 sections 2.14.1
// and 3.3): the fragment stage reads set 5 or 6 beside the lit colours or
// the attenuated points.
// clang-format off
#define R7V_LIT_SET_CALLS(X) X(glColorMaterial) X(glFrustum) X(glPointParameterf) X(glPointParameterfv) X(glLightModelfv) \
    X(glMultiTexCoord3f)
// clang-format on
R7V_CALL_SET(LitSets, MesaHighSets, BoardHighSets, R7V_LIT_SET_CALLS)
#undef R7V_LIT_SET_CALLS
// A 3 x 4 grid of triangles over window x0..x1, y -0.9..0.9, whose
// normals turn across it (negated on back faces), each vertex with a
// colour and a set-5 coordinate of its own. bBack winds them clockwise.
template <class G>
void LitSetGrid(float x0, float x1, bool bBack) {
    const float w = (x1 - x0) / 3.0f, h = 1.8f / 4.0f;
    const auto v = [&](float x, float y) {
        const float s = (x - x0) / (x1 - x0), t = (y + 0.9f) / 1.8f, n = bBack ? -1.0f : 1.0f;
        G::glColor4f(0.3f + 0.6f * s, 0.8f - 0.5f * t, 0.4f + 0.3f * s * t, 0.75f);
        G::glNormal3f(n * (0.7f * s - 0.35f), n * (0.5f * t - 0.25f), n * 0.85f);
        G::glMultiTexCoord2f(GL_TEXTURE5, s, 1.0f - 0.5f * t);
        G::glVertex2f(x, y);
    };
    G::glBegin(GL_TRIANGLES);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 3; ++i) {
            const float ax = x0 + w * float(i), ay = -0.9f + h * float(j), bx = ax + w, by = ay + h;
            if (bBack) {
                v(ax, ay), v(ax, by), v(bx, ay);
                v(bx, ay), v(ax, by), v(bx, by);
            } else {
                v(ax, ay), v(bx, ay), v(ax, by);
                v(bx, ay), v(bx, by), v(ax, by);
            }
        }
    G::glEnd();
}
// GL's defaults again for what the lit scenes of sets past four change
// beside the lights: colour material, the current colour, normal and sets.
template <class G>
void DefaultLitSets() {
    G::glDisable(GL_COLOR_MATERIAL);
    G::glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1};
    G::glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    G::glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
    DefaultLights<G>();
    G::glColor4f(1, 1, 1, 1);
    G::glNormal3f(0, 0, 1);
    G::glMultiTexCoord2f(GL_TEXTURE5, 0, 0);
    G::glMultiTexCoord2f(GL_TEXTURE6, 0, 0);
}
// The lights and materials of the two-sided lit grids: a directional
// light with a specular term, a spot light with its cone, exponent and
// three attenuations, a back material of its own, the separate specular
// colour and the front diffuse material tracking the vertex colour.
template <class G>
void TwoSidedLitState() {
    const GLfloat ambient0[4] = {0.05f, 0.05f, 0.1f, 1}, diffuse0[4] = {0.6f, 0.5f, 0.4f, 1},
                  specular0[4] = {0.7f, 0.7f, 0.6f, 1}, position0[4] = {0.3f, 0.2f, 1, 0},
                  diffuse1[4] = {0.3f, 0.6f, 0.8f, 1}, specular1[4] = {0.5f, 0.4f, 0.3f, 1},
                  position1[4] = {-0.2f, 0.1f, 1.2f, 1}, aim1[3] = {0.1f, -0.1f, -1},
                  frontSpecular[4] = {0.6f, 0.6f, 0.6f, 1}, backAmbient[4] = {0.3f, 0.1f, 0.1f, 1},
                  backDiffuse[4] = {0.9f, 0.3f, 0.5f, 0.5f}, backSpecular[4] = {0.4f, 0.5f, 0.6f, 1},
                  backEmission[4] = {0.05f, 0, 0.1f, 1};
    const GLfloat cutoff1 = 50, exponent1 = 3, c1 = 0.6f, l1 = 0.3f, q1 = 0.2f, frontShininess = 8, backShininess = 20;
    G::glLightfv(GL_LIGHT0, GL_AMBIENT, ambient0);
    G::glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse0);
    G::glLightfv(GL_LIGHT0, GL_SPECULAR, specular0);
    G::glLightfv(GL_LIGHT0, GL_POSITION, position0);
    G::glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse1);
    G::glLightfv(GL_LIGHT1, GL_SPECULAR, specular1);
    G::glLightfv(GL_LIGHT1, GL_POSITION, position1);
    G::glLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, aim1);
    G::glLightfv(GL_LIGHT1, GL_SPOT_CUTOFF, &cutoff1);
    G::glLightfv(GL_LIGHT1, GL_SPOT_EXPONENT, &exponent1);
    G::glLightfv(GL_LIGHT1, GL_CONSTANT_ATTENUATION, &c1);
    G::glLightfv(GL_LIGHT1, GL_LINEAR_ATTENUATION, &l1);
    G::glLightfv(GL_LIGHT1, GL_QUADRATIC_ATTENUATION, &q1);
    G::glMaterialfv(GL_FRONT, GL_SPECULAR, frontSpecular);
    G::glMaterialfv(GL_FRONT, GL_SHININESS, &frontShininess);
    G::glMaterialfv(GL_BACK, GL_AMBIENT, backAmbient);
    G::glMaterialfv(GL_BACK, GL_DIFFUSE, backDiffuse);
    G::glMaterialfv(GL_BACK, GL_SPECULAR, backSpecular);
    G::glMaterialfv(GL_BACK, GL_EMISSION, backEmission);
    G::glMaterialfv(GL_BACK, GL_SHININESS, &backShininess);
    G::glColorMaterial(GL_FRONT, GL_DIFFUSE);
    G::glEnable(GL_COLOR_MATERIAL);
    G::glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    G::glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    G::glEnable(GL_LIGHT0);
    G::glEnable(GL_LIGHT1);
    G::glEnable(GL_LIGHTING);
}
// Two lights, a directional one with a specular term and a spot light
// with its cone, exponent and three attenuations, light a grid of front
// faces on the left and of back faces on the right: two-sided lighting
// with the back material and the negated normal, the separate specular
// colour, and the front diffuse material tracking the vertex colour. The
// ARB fragment program mixes the primary and secondary colours with set 5.
template <class G>
void ArbLitSetsPastFour() {
    Black<G>();
    TwoSidedLitState<G>();
    const GLuint p = ArbFragmentUse<G>(
        "!!ARBfp1.0\n"
        "TEMP c;\n"
        "MUL c, fragment.color, 0.4;\n"
        "MAD c.xyz, fragment.color.secondary, 0.3, c;\n"
        "MAD c.xyz, fragment.texcoord[5], 0.3, c;\n"
        "MOV result.color, c;\n"
        "END\n");
    LitSetGrid<G>(-0.95f, -0.05f, false);
    LitSetGrid<G>(0.05f, 0.95f, true);
    ArbFragmentEnd<G>(p);
    DefaultLitSets<G>();
}
// Lit draws with a GLSL fragment shader alone that reads set 5, one light
// changed between them (GL 2.0 section 2.14.1): its colour and direction,
// then its kind (a point light with linear attenuation), then a specular
// term seen by a local viewer, and a second light enabled. The shader
// reads the secondary colour too, (0, 0, 0) under GL_SINGLE_COLOR.
template <class G>
void GlslLitSetsLightChanged() {
    Black<G>();
    const GLfloat diffuse0[4] = {0.9f, 0.4f, 0.2f, 1}, diffuse1[4] = {0.2f, 0.5f, 0.9f, 1}, z[4] = {0, 0, 1, 0},
                  slanted[4] = {0.5f, 0.2f, 1, 0}, near[4] = {0.3f, -0.1f, 0.8f, 1},
                  specular[4] = {0.8f, 0.7f, 0.6f, 1}, shine[4] = {0.5f, 0.5f, 0.4f, 1}, other[4] = {-0.4f, 0.3f, 1, 0},
                  otherDiffuse[4] = {0.1f, 0.3f, 0.1f, 1};
    const GLfloat linear = 0.7f, shininess = 12;
    G::glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse0);
    G::glLightfv(GL_LIGHT0, GL_POSITION, z);
    G::glEnable(GL_LIGHT0);
    G::glEnable(GL_LIGHTING);
    const GLuint p = GlslStageUse<G>(
        GL_FRAGMENT_SHADER,
        "void main() {\n"
        "  gl_FragColor = vec4(0.7 * gl_Color.rgb + 0.3 * gl_TexCoord[5].stp + gl_SecondaryColor.rgb, 1.0);\n"
        "}\n");
    LitSetGrid<G>(-0.95f, -0.5f, false);
    G::glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse1);
    G::glLightfv(GL_LIGHT0, GL_POSITION, slanted);
    LitSetGrid<G>(-0.475f, -0.025f, false);
    G::glLightfv(GL_LIGHT0, GL_POSITION, near);
    G::glLightfv(GL_LIGHT0, GL_LINEAR_ATTENUATION, &linear);
    LitSetGrid<G>(0.025f, 0.475f, false);
    G::glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    G::glMaterialfv(GL_FRONT, GL_SPECULAR, shine);
    G::glMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    G::glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    G::glLightfv(GL_LIGHT1, GL_DIFFUSE, otherDiffuse);
    G::glLightfv(GL_LIGHT1, GL_POSITION, other);
    G::glEnable(GL_LIGHT1);
    LitSetGrid<G>(0.5f, 0.95f, false);
    GlslEnd<G>(p);
    DefaultLitSets<G>();
}
// Points whose size is attenuated by their eye distance (GL 2.0 section
// 3.3, as in the attenuated points above: about 6.1, 3.9 and 2.4, then the
// same under a minimum of 3 and a maximum of 5), read by an ARB fragment
// program that mixes their colour with set 6; then points of the size
// state's 3 with GL_VERTEX_PROGRAM_POINT_SIZE on, which has no effect
// without a vertex program.
template <class G>
void ArbAttenuatedPointsSetSix() {
    Black<G>();
    G::glMatrixMode(GL_PROJECTION);
    G::glLoadIdentity();
    G::glFrustum(-0.1, 0.1, -0.1, 0.1, 1, 30);
    G::glMatrixMode(GL_MODELVIEW);
    G::glLoadIdentity();
    const GLuint p = ArbFragmentUse<G>(
        "!!ARBfp1.0\n"
        "TEMP c;\n"
        "MUL c, fragment.texcoord[6], 0.5;\n"
        "MAD c.xyz, fragment.color, 0.5, c;\n"
        "MOV c.w, 1.0;\n"
        "MOV result.color, c;\n"
        "END\n");
    const GLfloat atten[3] = {1, 0.25f, 0.05f}, none[3] = {1, 0, 0};
    G::glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, atten);
    G::glPointSize(8);
    const float z[3] = {-2, -6, -12};
    for (int k = 0; k < 3; ++k) {
        const float d = -z[k];
        G::glBegin(GL_POINTS);
        G::glColor3f(1, 0.3f * float(k), 0);
        G::glMultiTexCoord2f(GL_TEXTURE6, 0.2f * float(k), 0.9f);
        G::glVertex3f(-0.07f * d, (0.06f - 0.04f * float(k)) * d, z[k]);
        G::glEnd();
        G::glPointParameterf(GL_POINT_SIZE_MIN, 3);
        G::glPointParameterf(GL_POINT_SIZE_MAX, 5);
        G::glBegin(GL_POINTS);
        G::glColor3f(0, 1, 0.3f * float(k));
        G::glMultiTexCoord2f(GL_TEXTURE6, 0.8f, 0.3f * float(k));
        G::glVertex3f(0.0f, (0.06f - 0.04f * float(k)) * d, z[k]);
        G::glEnd();
        G::glPointParameterf(GL_POINT_SIZE_MIN, 1);
        G::glPointParameterf(GL_POINT_SIZE_MAX, 64);
    }
    G::glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, none);
    G::glPointSize(3);
    G::glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    G::glBegin(GL_POINTS);
    for (int k = 0; k < 3; ++k) {
        G::glColor3f(0.2f, 0.4f, 1);
        G::glMultiTexCoord2f(GL_TEXTURE6, 0.9f, 0.25f * float(k));
        G::glVertex3f(0.5f, (0.5f - 0.4f * float(k)), -4.0f);
    }
    G::glEnd();
    G::glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    G::glPointSize(1);
    G::glPointParameterf(GL_POINT_SIZE_MAX, 2048);
    ArbFragmentEnd<G>(p);
    G::glMatrixMode(GL_PROJECTION);
    G::glLoadIdentity();
    G::glMatrixMode(GL_MODELVIEW);
    DefaultLitSets<G>();
}

// ---- Two-sided lit colours read by the fragment stage: the lights of
// the grids above on front faces (left) and back faces (right), read by a
// GLSL fragment shader or an ARB fragment program (GL 2.0 section 2.14.1:
// back faces take the back material's colours, front faces the front's).
// The first two texts read the colours once each and leave set 5 unread;
// the last two read the primary colour twice with two swizzles beside
// set 5. The alpha is the primary colour's: the vertex colour's 0.75 on
// front faces, the back diffuse 0.5 on back faces.
struct TwoSidedReader {
    bool glsl;
    const char* text;
};
constexpr TwoSidedReader kTwoSidedReaders[] = {
    {true, "void main() { gl_FragColor = 0.6 * gl_Color + vec4(0.4 * gl_SecondaryColor.rgb, 0.0); }\n"},
    {false,
     "!!ARBfp1.0\n"
     "TEMP c;\n"
     "MUL c, fragment.color, 0.6;\n"
     "MAD c.xyz, fragment.color.secondary, 0.4, c;\n"
     "MOV result.color, c;\n"
     "END\n"},
    {false,
     "!!ARBfp1.0\n"
     "TEMP c;\n"
     "ADD c, fragment.color, fragment.color.secondary;\n"
     "MUL c.xyz, c, 0.5;\n"
     "MAD c.xyz, fragment.texcoord[5], 0.2, c;\n"
     "MOV c.w, fragment.color.w;\n"
     "MOV result.color, c;\n"
     "END\n"},
    {true,
     "void main() {\n"
     "  gl_FragColor = vec4(0.5 * (gl_Color.rgb + gl_SecondaryColor.rgb) + 0.2 * gl_TexCoord[5].stp, gl_Color.a);\n"
     "}\n"},
};
template <class G, int kReader>
void TwoSidedLitColoursRead() {
    Black<G>();
    TwoSidedLitState<G>();
    const TwoSidedReader& r = kTwoSidedReaders[kReader];
    const GLuint p = r.glsl ? GlslStageUse<G>(GL_FRAGMENT_SHADER, r.text) : ArbFragmentUse<G>(r.text);
    LitSetGrid<G>(-0.95f, -0.05f, false);
    LitSetGrid<G>(0.05f, 0.95f, true);
    if (r.glsl)
        GlslEnd<G>(p);
    else
        ArbFragmentEnd<G>(p);
    DefaultLitSets<G>();
}
// An application's ARB vertex program writing both faces' colours under
// GL_VERTEX_PROGRAM_TWO_SIDE (GL 2.0 section 2.14.1 as the vertex program
// extension applies it): a front-facing quad on the left, a back-facing one
// on the right, read by a fragment program that takes the primary colour
// twice with two swizzles.
template <class G>
void ArbVertexProgramTwoSidedColoursReadTwice() {
    Black<G>();
    static const char kVertex[] =
        "!!ARBvp1.0\n"
        "MOV result.position, vertex.position;\n"
        "MOV result.color.front.primary, {0.2, 0.6, 0.3, 0.75};\n"
        "MOV result.color.back.primary, {0.7, 0.1, 0.4, 0.5};\n"
        "MOV result.color.front.secondary, {0.3, 0.1, 0.2, 1.0};\n"
        "MOV result.color.back.secondary, {0.1, 0.3, 0.4, 1.0};\n"
        "END\n";
    GLuint v = 0;
    G::glGenProgramsARB(1, &v);
    G::glBindProgramARB(GL_VERTEX_PROGRAM_ARB, v);
    G::glProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(sizeof kVertex - 1), kVertex);
    G::glEnable(GL_VERTEX_PROGRAM_ARB);
    G::glEnable(GL_VERTEX_PROGRAM_TWO_SIDE);
    const GLuint p = ArbFragmentUse<G>(
        "!!ARBfp1.0\n"
        "TEMP c;\n"
        "ADD c, fragment.color, fragment.color.secondary;\n"
        "MOV c.w, fragment.color.w;\n"
        "MOV result.color, c;\n"
        "END\n");
    G::glBegin(GL_QUADS);
    G::glVertex2f(-0.9f, -0.8f), G::glVertex2f(-0.1f, -0.8f), G::glVertex2f(-0.1f, 0.8f), G::glVertex2f(-0.9f, 0.8f);
    G::glVertex2f(0.9f, -0.8f), G::glVertex2f(0.1f, -0.8f), G::glVertex2f(0.1f, 0.8f), G::glVertex2f(0.9f, 0.8f);
    G::glEnd();
    ArbFragmentEnd<G>(p);
    G::glDisable(GL_VERTEX_PROGRAM_TWO_SIDE);
    G::glDisable(GL_VERTEX_PROGRAM_ARB);
    G::glBindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);
    G::glDeleteProgramsARB(1, &v);
}
// Points sized by their eye distance (GL 2.0 section 3.3, as in the
// attenuated points above) read by an ARB fragment program that mixes
// their colour with sets 4 to 7, each point's sets of its own.
template <class G>
void ArbAttenuatedPointsSetsFourToSeven() {
    Black<G>();
    G::glMatrixMode(GL_PROJECTION);
    G::glLoadIdentity();
    G::glFrustum(-0.1, 0.1, -0.1, 0.1, 1, 30);
    G::glMatrixMode(GL_MODELVIEW);
    G::glLoadIdentity();
    const GLuint p = ArbFragmentUse<G>(
        "!!ARBfp1.0\n"
        "TEMP c;\n"
        "MUL c, fragment.texcoord[4], 0.25;\n"
        "MAD c, fragment.texcoord[5].yzxw, 0.25, c;\n"
        "MAD c, fragment.texcoord[6].zxyw, 0.25, c;\n"
        "MAD c, fragment.texcoord[7], 0.25, c;\n"
        "MOV c.w, fragment.color.y;\n"
        "MOV result.color, c;\n"
        "END\n");
    const GLfloat atten[3] = {1, 0.25f, 0.05f}, none[3] = {1, 0, 0};
    G::glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, atten);
    G::glPointSize(8);
    const float z[3] = {-2, -6, -12};
    G::glBegin(GL_POINTS);
    for (int k = 0; k < 3; ++k) {
        const float d = -z[k], t = 0.3f * float(k);
        G::glColor3f(1, 0.25f + t, 0);
        for (int u = 0; u < 4; ++u)
            G::glMultiTexCoord3f(GLenum(GL_TEXTURE4 + u), 0.2f * float(u) + t, 0.9f - t, 0.1f + 0.2f * float(u));
        G::glVertex3f((-0.07f + 0.05f * float(k)) * d, (0.06f - 0.04f * float(k)) * d, z[k]);
    }
    G::glEnd();
    G::glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, none);
    G::glPointSize(1);
    for (int u = 0; u < 4; ++u) G::glMultiTexCoord3f(GLenum(GL_TEXTURE4 + u), 0, 0, 0);
    ArbFragmentEnd<G>(p);
    G::glMatrixMode(GL_PROJECTION);
    G::glLoadIdentity();
    G::glMatrixMode(GL_MODELVIEW);
    DefaultLitSets<G>();
}

struct SceneCase {
    const char* name;
    void (*mesa)();
    void (*board)();
    int over1, over2, over8;
    const char* why;
};

#define R7V_SCENE(fn) &fn<Mesa>, &fn<Board>
#define R7V_LONG_SCENE(mode) &LongSharedVertexPrimitive<Mesa, mode>, &LongSharedVertexPrimitive<Board, mode>
const SceneCase kScenes[] = {
    {"clear colour", R7V_SCENE(ClearColour), 0, 0, 0, "a clear writes the clear colour exactly"},
    {"scissored clear", R7V_SCENE(ScissoredClear), 0, 0, 0, "the scissor box is exact"},
    {"colour-masked clear", R7V_SCENE(MaskedClear), 0, 0, 0, "masked channels keep their values exactly"},
    {"scissored, masked clears", R7V_SCENE(ScissoredMaskedClears), 0, 0, 0, "mask and box are exact"},
    {"smooth triangle", R7V_SCENE(SmoothTriangle), 0, 0, 0,
     "coverage by the same rule; interpolated colours may round one step apart"},
    {"flat quads", R7V_SCENE(FlatQuads), 0, 0, 0, "flat colour of the quad's last vertex, coverage by the same rule"},
    {"fan and polygon", R7V_SCENE(FanAndPolygon), 0, 0, 0, "coverage by the same rule; colours round one step apart"},
    {"strip and lines", R7V_SCENE(StripAndLines), 8, 8, 8,
     "lines: GL allows the diamond-exit rule to pick other pixels at the ends of a segment"},
    {"culled triangles", R7V_SCENE(CulledTriangles), 0, 0, 0, "facing from the same signed area; coverage exact"},
    {"points", R7V_SCENE(Points), 0, 0, 0, "a 3-pixel point covers the same square"},
    {"a depth range of no extent in a row of one pixel", &DepthRangeOfNoExtent<MesaFragDepth>,
     &DepthRangeOfNoExtent<BoardFragDepth>, 0, 0, 0,
     "every fragment at the range's one depth; clipped at the row's ends and the window's left edge"},
    {"depth test", R7V_SCENE(DepthTest), 8, 8, 8,
     "where the two planes meet, depths within rounding of each other may order either way"},
    {"scissored, masked triangle", R7V_SCENE(ScissoredMaskedTriangle), 0, 0, 0, "mask and box are exact"},
    {"blend and alpha test", R7V_SCENE(BlendAndAlphaTest), 10, 10, 10,
     "blended colours are exact; only fragments at the alpha reference differ: OSMesa passes alpha 77 / 255, "
     "which GL's fixed-point test (the reference 0.3 rounds to 77) fails as the board does; the driver's program "
     "truncates 255 x alpha (no window offset), failing alphas from 77.5 / 255 to 78 / 255 that rounding passes"},
    {"glDrawPixels", R7V_SCENE(DrawPixels), 0, 0, 0, "an unscaled image lands texel for pixel"},
    {"glDrawPixels zoomed", R7V_SCENE(DrawPixelsZoomed), 0, 0, 0, "whole zoom factors cover whole pixel blocks"},
    {"glCopyPixels", R7V_SCENE(CopyPixels), 0, 0, 0, "a copy moves pixels unchanged"},
    {"glBitmap", R7V_SCENE(Bitmap), 0, 0, 0, "set bits take the raster colour exactly"},
    {"textured quad", R7V_SCENE(TexturedQuad), 0, 0, 0,
     "nearest texels at texel centres away from their edges; modulation rounds alike"},
    {"gl_FragData, 2 draw buffers", &DrawBufferOutputs<Mesa, 2, true>, &DrawBufferOutputs<Board, 2, true>, 0, 0, 0,
     "each draw buffer takes its own element; coverage by the same rule"},
    {"gl_FragData, 4 draw buffers", &DrawBufferOutputs<Mesa, 4, true>, &DrawBufferOutputs<Board, 4, true>, 0, 0, 0,
     "each draw buffer takes its own element; coverage by the same rule"},
    {"gl_FragColor, 2 draw buffers", &DrawBufferOutputs<Mesa, 2, false>, &DrawBufferOutputs<Board, 2, false>, 0, 0, 0,
     "the one colour reaches both buffers; coverage by the same rule"},
    {"gl_FragCoord into a framebuffer object", &FramebufferObjectReads<Mesa, 0>, &FramebufferObjectReads<Board, 0>, 0,
     0, 0, "window coordinates from the lower left, as in a window; coverage by the same rule"},
    {"destination-alpha blends into a GL_RGB8 renderbuffer", &FramebufferObjectReads<Mesa, 1>,
     &FramebufferObjectReads<Board, 1>, 0, 0, 0, "a buffer with no alpha blends and reads alpha 1"},
    {"an alpha-tested draw into a depth-only framebuffer object", &FramebufferObjectReads<Mesa, 2>,
     &FramebufferObjectReads<Board, 2>, 8, 8, 8,
     "the depth of the fragments the alpha test passes is written; fragments at the reference may pass or fail"},
    {"an alpha-tested GLSL draw into a depth-only framebuffer object", &FramebufferObjectReads<Mesa, 3>,
     &FramebufferObjectReads<Board, 3>, 8, 8, 8,
     "the depth of the fragments the alpha test passes is written; fragments at the reference may pass or fail"},
    {"culled triangles into a framebuffer object", &FramebufferObjectReads<Mesa, 4>, &FramebufferObjectReads<Board, 4>,
     0, 0, 0, "facing from the same signed area, window coordinates from the lower left; coverage exact"},
    {"gl_FrontFacing in a framebuffer object", &FramebufferObjectReads<Mesa, 5>, &FramebufferObjectReads<Board, 5>, 0,
     0, 0, "facing from the same signed area, window coordinates from the lower left; coverage by the same rule"},
    {"bitmaps into a framebuffer object", &FramebufferObjectReads<Mesa, 6>, &FramebufferObjectReads<Board, 6>, 0, 0, 0,
     "row 0 at the raster position, window coordinates from the lower left; exact"},
#define R7V_RGB_FBO(internal, v)                                \
    &RgbTextureDrawnThroughAFramebuffer<MesaKill, internal, v>, \
        &RgbTextureDrawnThroughAFramebuffer<BoardKill, internal, v>
    {"an RGB8 texture drawn through a framebuffer object, GL_COMBINE texture alpha", R7V_RGB_FBO(GL_RGB8, 0), 8, 8, 8,
     "an RGB texture's alpha is 1 whatever the clears and draws wrote; the blended triangle's edge and colours may "
     "round apart"},
    {"an RGB8 texture drawn through a framebuffer object, GL_MODULATE", R7V_RGB_FBO(GL_RGB8, 1), 8, 8, 8,
     "an RGB texture's alpha is 1 whatever the clears and draws wrote; the blended triangle's edge and colours may "
     "round apart"},
    {"an RGB8 texture drawn through a framebuffer object, GLSL texture2D", R7V_RGB_FBO(GL_RGB8, 2), 8, 8, 8,
     "an RGB texture's alpha is 1 whatever the clears and draws wrote; the blended triangle's edge and colours may "
     "round apart"},
    {"an RGB8 texture drawn through a framebuffer object, ARB TEX", R7V_RGB_FBO(GL_RGB8, 3), 8, 8, 8,
     "an RGB texture's alpha is 1 whatever the clears and draws wrote; the blended triangle's edge and colours may "
     "round apart"},
    {"an RGB16F texture drawn through a framebuffer object, GL_COMBINE texture alpha", R7V_RGB_FBO(GL_RGB16F_ARB, 0), 8,
     8, 8,
     "an RGB texture's alpha is 1 whatever the clears and draws wrote; the blended triangle's edge and colours may "
     "round apart"},
#undef R7V_RGB_FBO
    {"a depth texture drawn through a framebuffer object against gl_FragCoord.z",
     &DepthTextureAgainstFragCoord<Mesa, GL_DEPTH_COMPONENT24, 0>,
     &DepthTextureAgainstFragCoord<Board, GL_DEPTH_COMPONENT24, 0>, 0, 0, 0,
     "the texel under each pixel holds the depth gl_FragCoord.z gives there, within a few 24-bit steps"},
    {"a depth texture drawn through a framebuffer object against gl_FragCoord.z, no vertex shader",
     &DepthTextureAgainstFragCoord<Mesa, GL_DEPTH_COMPONENT24, 1>,
     &DepthTextureAgainstFragCoord<Board, GL_DEPTH_COMPONENT24, 1>, 0, 0, 0,
     "the texel under each pixel holds the depth gl_FragCoord.z gives there, within a few 24-bit steps"},
    {"a 16-bit depth texture drawn through a framebuffer object against gl_FragCoord.z",
     &DepthTextureAgainstFragCoord<Mesa, GL_DEPTH_COMPONENT16, 0>,
     &DepthTextureAgainstFragCoord<Board, GL_DEPTH_COMPONENT16, 0>, 320, 0, 0,
     "the texel under each pixel holds gl_FragCoord.z at 16 bits; OSMesa's lies up to half a 16-bit step (2 of "
     "red) further from it at some pixels"},
    {"a 32-bit depth texture drawn through a framebuffer object against gl_FragCoord.z",
     &DepthTextureAgainstFragCoord<Mesa, GL_DEPTH_COMPONENT32, 0>,
     &DepthTextureAgainstFragCoord<Board, GL_DEPTH_COMPONENT32, 0>, 0, 0, 0,
     "the texel under each pixel holds gl_FragCoord.z at 32 bits"},
    {"the depth test of a 16-bit depth texture attached",
     &DepthTestAtTheAttachmentsPrecision<Mesa, GL_DEPTH_COMPONENT16>,
     &DepthTestAtTheAttachmentsPrecision<Board, GL_DEPTH_COMPONENT16>, 0, 0, 0,
     "depths 4 x 10^-6 apart are one 16-bit depth: the later quad passes GL_LEQUAL"},
    {"the depth test of a 24-bit depth texture attached",
     &DepthTestAtTheAttachmentsPrecision<Mesa, GL_DEPTH_COMPONENT24>,
     &DepthTestAtTheAttachmentsPrecision<Board, GL_DEPTH_COMPONENT24>, 0, 0, 0,
     "depths 4 x 10^-6 apart are some 67 24-bit steps: the later quad fails"},
    {"the depth test of a 32-bit depth texture attached",
     &DepthTestAtTheAttachmentsPrecision<Mesa, GL_DEPTH_COMPONENT32>,
     &DepthTestAtTheAttachmentsPrecision<Board, GL_DEPTH_COMPONENT32>, 0, 0, 0,
     "depths 4 x 10^-6 apart are far apart at 32 bits: the later quad fails"},
    {"bitmaps into a 512 x 512 texture object, read by blocks and by pixels", R7V_SCENE(BitmapsIntoLargeObject), 0, 0,
     0, "row 0 at the raster position rounded down, cut at the edges; a read of one pixel finds its pixel; exact"},
    {"GLSL uniform and varying", R7V_SCENE(GlslProgram), 0, 0, 0,
     "coverage by the same rule; the varying may round one step apart"},
    {"GLSL uniform vectors", R7V_SCENE(GlslUniformVectors), 0, 0, 0,
     "coverage by the same rule; constant channels are exact, the varying may round one step apart"},
    {"GLSL varyings across GL_QUADS by glBegin", &GlslVaryingAcrossQuads<Mesa, QuadRoute::Begin>,
     &GlslVaryingAcrossQuads<Board, QuadRoute::Begin>, 0, 0, 0,
     "each varying interpolated across the quad; coverage by the same rule, the varyings may round one step apart"},
    {"GLSL varyings across GL_QUADS by glDrawArrays from a buffer object",
     &GlslVaryingAcrossQuads<Mesa, QuadRoute::Arrays>, &GlslVaryingAcrossQuads<Board, QuadRoute::Arrays>, 0, 0, 0,
     "as by glBegin"},
    {"GLSL varyings across GL_QUADS by glDrawElements from buffer objects",
     &GlslVaryingAcrossQuads<Mesa, QuadRoute::Elements>, &GlslVaryingAcrossQuads<Board, QuadRoute::Elements>, 0, 0, 0,
     "as by glBegin"},
    {"GLSL varyings across GL_QUADS cut by the view volume", &GlslVaryingAcrossQuads<Mesa, QuadRoute::Clipped>,
     &GlslVaryingAcrossQuads<Board, QuadRoute::Clipped>, 0, 0, 0, "as by glBegin, new vertices on the planes"},
    {"GLSL varyings across GL_QUAD_STRIP", &GlslVaryingAcrossQuads<Mesa, QuadRoute::Strip>,
     &GlslVaryingAcrossQuads<Board, QuadRoute::Strip>, 0, 0, 0, "as by glBegin"},
    {"GLSL varyings from generic attributes across GL_QUADS by glBegin",
     &GlslVaryingAcrossQuads<MesaAttr0, QuadRoute::AttribBegin>,
     &GlslVaryingAcrossQuads<BoardAttr0, QuadRoute::AttribBegin>, 0, 0, 0, "as by glBegin"},
    {"GLSL varyings from generic attributes across GL_QUADS by glDrawArrays from a buffer object",
     &GlslVaryingAcrossQuads<MesaAttr0, QuadRoute::AttribArrays>,
     &GlslVaryingAcrossQuads<BoardAttr0, QuadRoute::AttribArrays>, 0, 0, 0, "as by glBegin"},
    {"GLSL varyings across triangle fans of the quads' corners", &GlslVaryingAcrossQuads<Mesa, QuadRoute::Fans>,
     &GlslVaryingAcrossQuads<Board, QuadRoute::Fans>, 0, 0, 0, "as by glBegin"},
    {"GLSL point of a vertex program reading no attribute, by glBegin", &GlslPointOfNoAttribute<Mesa, false>,
     &GlslPointOfNoAttribute<Board, false>, 0, 0, 0, "one square point per vertex at the uniform's place, exact"},
    {"GLSL point of a vertex program reading no attribute, by glDrawArrays", &GlslPointOfNoAttribute<Mesa, true>,
     &GlslPointOfNoAttribute<Board, true>, 0, 0, 0, "as by glBegin"},
// Clipping, user clip planes, lines, polygon modes and offset, points,
// viewport and depth range.
#define R7V_RASTER_SCENE(fn) &fn<MesaRaster>, &fn<BoardRaster>
    {"clipped triangles", R7V_RASTER_SCENE(ClippedTriangles), 0, 0, 0,
     "cut at the near, far and side planes and behind the eye: new vertices on the planes, coverage by one rule"},
    {"frustum near plane", R7V_RASTER_SCENE(FrustumNearPlane), 0, 0, 0,
     "a quad cut by the near plane of a perspective frustum; inputs over w on both sides"},
    {"user clip planes", R7V_RASTER_SCENE(UserClipPlanes), 0, 0, 0,
     "the planes cut the triangle in clip space as the view volume does"},
    {"wide line list", R7V_RASTER_SCENE(WideLineList), 8, 8, 8,
     "a wide segment's end columns: GL lets the width-1 line it replicates end off the diamond-exit rule"},
    {"wide line strip", R7V_RASTER_SCENE(WideLineStrip), 8, 8, 8, "as the wide line list"},
    {"stippled lines", R7V_RASTER_SCENE(StippledLines), 8, 8, 8,
     "as the lines of width 1; the pattern itself is exact"},
    {"stippled line loop", R7V_RASTER_SCENE(StippledLineLoop), 0, 0, 0,
     "the pattern runs on into the closing segment; exact, its corners on pixel centres"},
    {"polygon mode line", R7V_RASTER_SCENE(PolygonModeLine), 8, 8, 8, "the edges are lines of width 1"},
    {"polygon mode point", R7V_RASTER_SCENE(PolygonModePoint), 0, 0, 0,
     "3-pixel points at the vertices cover the same squares"},
    {"polygon offset", R7V_RASTER_SCENE(PolygonOffsetDepth), 0, 0, 0,
     "the offsets are far larger than the depth rounding: every pixel decided alike"},
    {"polygon offset of one unit", R7V_RASTER_SCENE(PolygonOffsetOneUnit), 0, 0, 0,
     "one unit is a depth difference both resolve at every depth: every pixel decided alike"},
    {"point sizes", R7V_RASTER_SCENE(PointSizes), 0, 0, 0, "whole and fractional sizes round to the same squares"},
    {"attenuated points", R7V_RASTER_SCENE(PointAttenuation), 0, 0, 0,
     "the sizes derived from the eye distance, clamped to the size range, round to the same squares"},
    {"point sprites, upper-left origin", &PointSprites<MesaSprite, GL_UPPER_LEFT>,
     &PointSprites<BoardSprite, GL_UPPER_LEFT>, 0, 0, 0,
     "s runs from the left side, t from the top: each pixel centre reads one texel away from its edges"},
    {"point sprites, lower-left origin", &PointSprites<MesaSprite, GL_LOWER_LEFT>,
     &PointSprites<BoardSprite, GL_LOWER_LEFT>, 0, 0, 0, "t runs from the bottom: the image upside down"},
    {"point sprites, unit 0 replaced and unit 1 not", &PointSpritesOneUnitReplaced<MesaSprite>,
     &PointSpritesOneUnitReplaced<BoardSprite>, 0, 0, 0,
     "unit 1 keeps the vertex's texel across the sprite; with sprites off unit 0 reads its vertex's texel alone"},
    {"GLSL gl_PointSize", R7V_RASTER_SCENE(GlslPointSize), 0, 0, 0,
     "the program's sizes with GL_VERTEX_PROGRAM_POINT_SIZE, the point size state's without, round to the same "
     "squares"},
    {"viewport and depth range", R7V_RASTER_SCENE(ViewportDepthRange), 0, 0, 0,
     "both triangles clipped to the smaller viewport; the second wins by its depth range"},
#undef R7V_RASTER_SCENE
    // Texturing: each texture sampled by the board's texture units.
    {"texture wrap and filter", R7V_SCENE(TextureWrapAndFilter), 0, 0, 0,
     "nearest texels by GL's rules are exact; linear weights may round one step apart"},
    {"texture mirrored repeat", R7V_SCENE(TextureMirrored), 0, 0, 0, "nearest texels by GL's rules are exact"},
    {"luminance and alpha textures", R7V_SCENE(TextureLuminanceAlpha), 0, 0, 0,
     "texels expand to their channels exactly"},
    {"texture modulate", R7V_SCENE(TextureModulate), 0, 0, 0, "texel times colour rounds alike"},
    {"trilinear mipmaps", R7V_SCENE(TextureTrilinear), 8, 0, 0,
     "whole levels of distinct colours; level blends may round one step apart, a few two steps"},
    // The output stage's tests and writes.
    {"stencil test and masked clear", R7V_SCENE(StencilTestAndMaskedClear), 0, 0, 0,
     "stencil values are exact; coverage by the same rule"},
    {"blend modes", R7V_SCENE(BlendModes), 0, 0, 0, "blended colours round alike"},
    {"logic op", R7V_SCENE(LogicOps), 2, 2, 0,
     "logic operations on the bytes are exact; where a smooth colour lies at a byte's rounding boundary the "
     "interpolation may give a source byte one apart, which the bitwise operation carries into other bits"},
    {"fog", R7V_SCENE(Fog), 1600, 1500, 700,
     "the board computes the fog factor at the vertices, clamped there, and interpolates it (GL 2.0 3.10 allows "
     "it); OSMesa clamps each fragment's: they part where a triangle's distances run past the start or end"},
    {"buffer objects", R7V_SCENE(BufferObjects), 0, 0, 0, "the same vertices as immediate mode; coverage exact"},
    {"vertices and indices in one buffer object", &VerticesAndIndicesInOneBuffer<MesaSubData>,
     &VerticesAndIndicesInOneBuffer<BoardSubData>, 0, 0, 0,
     "the fan's last vertex read, its colour ending less than a stride before the buffer's end"},
    {"display list", R7V_SCENE(DisplayList), 0, 0, 0, "a list replays its calls; coverage exact"},
    {"lighting, one directional light", R7V_SCENE(Lighting), 0, 0, 0,
     "lit colours per vertex, interpolated as the smooth triangle; coverage exact"},
    // More lights and the separate specular colour.
    {"lighting, two directional lights", R7V_SCENE(LightingTwoLights), 0, 0, 0,
     "the two lights' terms add per vertex, interpolated as the smooth triangle; coverage exact"},
    {"lighting, separate specular colour", R7V_SCENE(LightingSeparateSpecular), 0, 0, 0,
     "the primary colour as the single-colour scene; the black material specular makes the secondary 0"},
    // A texture environment over a translucent colour.
    {"texture add", R7V_SCENE(TextureAdd), 0, 0, 0,
     "texel plus colour, clamped, and texel times alpha: exact sums and products"},
    // Texel formats of one and two bytes a texel.
    {"luminance and luminance-alpha textures", R7V_SCENE(TextureLuminanceFormats), 0, 0, 0,
     "byte channels expand to the texture's channels exactly; modulation rounds alike"},
    {"intensity texture", R7V_SCENE(TextureIntensity), 0, 0, 0,
     "a byte expands to all four channels exactly; modulation rounds alike"},
    {"texture clamped to its border colour", R7V_SCENE(TextureBorder), 0, 0, 0,
     "nearest texels and the border's bytes are exact"},
    // The specular term.
    {"lighting, specular, shininess 0", R7V_SCENE(LightingSpecularShininess0), 0, 0, 0,
     "the specular term is the light's times the material's where N.L > 0; coverage exact"},
    {"lighting, specular, shininess 20", R7V_SCENE(LightingSpecularShininess20), 0, 0, 0,
     "(N.H)^20 times the light's and the material's specular; coverage exact"},
    // Lights at positions with attenuation, the separate specular colour
    // under a texture.
    {"lighting, attenuated point lights", R7V_SCENE(LightingAttenuatedLights), 0, 0, 0,
     "each light's distance and attenuation per vertex, interpolated as the smooth triangle; coverage exact"},
    {"lighting, separate specular, textured", R7V_SCENE(LightingSeparateSpecularTextured), 0, 0, 0,
     "the texture modulates the primary colour, the secondary's rgb is added after it; coverage exact"},
    // The pixel paths under pixel transfer, texture images copied from the
    // window, textured draws around submissions, fill after lines, and every
    // texture environment on every base format (GL leaves GL_DECAL undefined
    // on textures without red, green and blue: no rows).
    {"glDrawPixels scaled", R7V_SCENE(DrawPixelsScaled), 0, 0, 0,
     "scales within [0, 1] times the image's bytes round alike; zoom 2 across covers whole pixel pairs"},
    {"glDrawPixels scaled, biased", R7V_SCENE(DrawPixelsScaledAndBiased), 0, 0, 0,
     "scale, bias and clamp per channel round alike"},
    {"glDrawPixels LA and RGB", R7V_SCENE(DrawPixelsFormats), 0, 0, 0,
     "luminance to red, green and blue; a missing alpha is 1"},
    {"textured draws around flushes", R7V_SCENE(TexturedDrawsAroundAFlush), 0, 0, 0,
     "each quad samples the texture whatever was submitted before it"},
    {"polygon mode back to fill", R7V_SCENE(PolygonModeBackToFill), 8, 8, 8,
     "the line triangle's edges as the polygon mode line scene; the filled one covers by the same rule"},
#define R7V_ENV_ROW(mode, format)                      \
    {"texture env " #mode " on " #format,              \
     &TextureEnvFormat<Mesa, GL_##mode, GL_##format>,  \
     &TextureEnvFormat<Board, GL_##mode, GL_##format>, \
     0,                                                \
     0,                                                \
     0,                                                \
     "nearest texels; the environment's sums, products and blends of bytes round alike"},
#define R7V_ENV_ROWS(mode)       \
    R7V_ENV_ROW(mode, ALPHA)     \
    R7V_ENV_ROW(mode, LUMINANCE) \
    R7V_ENV_ROW(mode, LUMINANCE_ALPHA) R7V_ENV_ROW(mode, INTENSITY) R7V_ENV_ROW(mode, RGB) R7V_ENV_ROW(mode, RGBA)
    R7V_ENV_ROWS(REPLACE) R7V_ENV_ROWS(MODULATE) R7V_ENV_ROWS(BLEND) R7V_ENV_ROWS(ADD) R7V_ENV_ROW(DECAL, RGB)
#undef R7V_ENV_ROWS
#undef R7V_ENV_ROW
    // Primitives of one list entry.
    {"two strips in a row", R7V_SCENE(TwoStripsInARow), 0, 0, 0,
     "each strip's triangles where OSMesa draws them; coverage by the same rule"},
// GLSL functions, loops, samplers and built-in uniforms.
#define R7V_GLSL_SCENE(fn) &fn<MesaGlsl>, &fn<BoardGlsl>
    {"GLSL loops and functions", R7V_GLSL_SCENE(GlslLoopsAndFunctions), 0, 0, 0,
     "the same single-precision operations on each side; coverage exact"},
#undef R7V_GLSL_SCENE
    // Lit draws after other lit draws.
    {"lighting, separate then single colour, textured", R7V_SCENE(LightingSeparateThenSingleTextured), 200, 12, 0,
     "each draw's vertex passes hand on their own values; the single colour's sum under the texture rounds up to 3 "
     "steps apart on a few pixels"},
    {"lighting, spot lights", R7V_SCENE(LightingSpot), 0, 0, 0,
     "cutoff and exponent per vertex; a vertex outside a cone is unlit by it; coverage exact"},
    // Draws after a texture image copied from the window, by the board's
    // copy and by the client copy.
    {"draws after a board copy", &DrawsAfterATextureCopy<Mesa, GL_RGBA>, &DrawsAfterATextureCopy<Board, GL_RGBA>, 0, 0,
     0, "the copied texels are the window's bytes; the draws after it as the smooth triangle and the textured quads"},
    {"draws after a client copy", &DrawsAfterATextureCopy<Mesa, GL_LUMINANCE_ALPHA>,
     &DrawsAfterATextureCopy<Board, GL_LUMINANCE_ALPHA>, 0, 0, 0, "as the draws after a board copy"},
    // A texture rendered through a framebuffer object, sampled in the window.
    {"texture cleared through a framebuffer", &WindowSamplingARenderedTexture<Mesa, false>,
     &WindowSamplingARenderedTexture<Board, false>, 0, 0, 0, "the texels are the clear colour exactly"},
    {"texture drawn through a framebuffer", &WindowSamplingARenderedTexture<Mesa, true>,
     &WindowSamplingARenderedTexture<Board, true>, 0, 0, 0, "the flat quad's coverage and colour are exact"},
    // A light changed between draws; directional lights with cones.
    {"lighting, a light changed between draws", R7V_SCENE(LightingLightChangedBetweenDraws), 0, 0, 0,
     "each draw lit by the light as it stands at that draw; coverage exact"},
    {"lighting, directional spot lights", R7V_SCENE(LightingDirectionalSpot), 0, 0, 0,
     "one cone factor for the whole draw, or nothing outside the cone; coverage exact"},
    {"lighting, normalised and rescaled normals", R7V_SCENE(LightingNormalizedAndRescaledNormals), 0, 0, 0,
     "normals of nearly unit length twice as long after the scale, then of unit length; coverage exact"},
    // GL_DECAL on a texture with alpha: the program reads the colour's z
    // and w first, and the set-up hands it the colour's halves exchanged.
    {"texture env DECAL on RGBA", &TextureEnvFormat<Mesa, GL_DECAL, GL_RGBA>,
     &TextureEnvFormat<Board, GL_DECAL, GL_RGBA>, 0, 0, 0, "nearest texels; Cf (1 - At) + Ct At and Af round alike"},
    {"glCopyPixels scaled, biased", R7V_SCENE(CopyPixelsTransferred), 0, 0, 0,
     "the copied pixels take the scale and the bias, clamped, as drawn ones; the zoom covers whole pixel pairs"},
// GLSL programs that read attributes besides gl_Vertex, drawn after other
// programs of the context, and pixel programs with counted loops, swizzles
// across the halves of a vector and packed varyings.
#define R7V_GLSL_SCENE(fn) &fn<MesaGlsl>, &fn<BoardGlsl>
    {"GLSL sampler", R7V_GLSL_SCENE(GlslSampler), 0, 0, 0, "nearest texels times the colour round alike"},
    {"GLSL a chain of nine dependent texture reads", &GlslChainOfDependentReads<MesaGlsl, 9>,
     &GlslChainOfDependentReads<BoardGlsl, 9>, 0, 0, 0,
     "nine pixel programs beside the vertex stage's; nearest texels of 8-bit coordinates, which lie on no texel edge"},
    {"GLSL built-in uniforms", R7V_GLSL_SCENE(GlslBuiltInUniforms), 0, 0, 0,
     "the built-in matrices and light colours are GL's state; coverage exact"},
    {"GLSL counted pixel loop", R7V_GLSL_SCENE(GlslCountedPixelLoop), 0, 0, 0,
     "three passes of one single-precision sum on each side; coverage exact"},
    {"GLSL uniform-bounded pixel loop", R7V_GLSL_SCENE(GlslUniformBoundedPixelLoop), 0, 0, 0,
     "the uniform's count of passes; the same single-precision sums on each side"},
#undef R7V_GLSL_SCENE
// Varyings read across the halves of a vector, read whole, and packed.
#define R7V_GLSL_SCENE(fn) &fn<MesaGlsl>, &fn<BoardGlsl>
    {"GLSL varying reversed", R7V_GLSL_SCENE(GlslVaryingReversed), 0, 0, 0, "interpolated alike; coverage exact"},
    {"GLSL varying read whole", R7V_GLSL_SCENE(GlslVaryingWhole), 0, 0, 0, "interpolated alike; coverage exact"},
    {"GLSL varying in the upper half", R7V_GLSL_SCENE(GlslVaryingInTheUpperHalf), 0, 0, 0,
     "interpolated alike; coverage exact"},
    {"GLSL varying into one component", R7V_GLSL_SCENE(GlslVaryingIntoOneComponent), 0, 0, 0,
     "interpolated alike; coverage exact"},
    {"GLSL float beside a vec2", R7V_GLSL_SCENE(GlslFloatBesideAVec2), 0, 0, 0, "interpolated alike; coverage exact"},
#undef R7V_GLSL_SCENE
// Fog in each mode, its distance from the depth and from the fog
// coordinate.
#define R7V_FOG_ROW(mode, source)                                                                                     \
    {                                                                                                                 \
        "fog " #mode " by " #source, &FogMode<Mesa, GL_##mode, GL_##source>, &FogMode<Board, GL_##mode, GL_##source>, \
            0, 0, 0, "the factor at the vertices, interpolated, is the fragments' own here; its blend rounds alike"   \
    }
    R7V_FOG_ROW(LINEAR, FRAGMENT_DEPTH),
    R7V_FOG_ROW(EXP, FRAGMENT_DEPTH),
    R7V_FOG_ROW(EXP2, FRAGMENT_DEPTH),
    R7V_FOG_ROW(LINEAR, FOG_COORD),
    R7V_FOG_ROW(EXP, FOG_COORD),
    R7V_FOG_ROW(EXP2, FOG_COORD),
#undef R7V_FOG_ROW
// Pixel programs that kill or write the depth.
#define R7V_KILL_SCENE(fn) &fn<MesaKill>, &fn<BoardKill>
    {"GLSL discard on a varying", R7V_KILL_SCENE(GlslDiscardOnAVarying), 0, 0, 0,
     "a discarded fragment keeps the clear colour; the condition on the interpolated position decides alike"},
    {"GLSL discard on a uniform", R7V_KILL_SCENE(GlslDiscardOnAUniform), 0, 0, 0,
     "the uniform keeps the first triangle whole and discards every fragment of the second"},
    {"GLSL discard on alpha", R7V_KILL_SCENE(GlslDiscardOnAlpha), 0, 0, 0,
     "kept where the interpolated alpha is at least 0.5, decided alike"},
    {"GLSL discard under the alpha test", R7V_KILL_SCENE(GlslDiscardUnderTheAlphaTest), 2, 2, 2,
     "kept only where the program and the alpha test both keep it; only fragments at the alpha reference differ, "
     "where the driver's program truncates 255 x alpha (as in the blend and alpha test scene)"},
    {"ARB fragment program KIL", R7V_KILL_SCENE(ArbKil), 1, 1, 1,
     "KIL kills where red is below 0.3 or green below 0.2; a fragment whose interpolated red lies within "
     "rounding of 0.3 may be kept on one side only"},
#define R7V_FOG_COORDINATE_ROW(text, source, fogOn, glsl)                                                        \
    {                                                                                                            \
        text, &PixelProgramReadsFogCoordinate<MesaKill, GL_##source, fogOn, glsl>,                               \
            &PixelProgramReadsFogCoordinate<BoardKill, GL_##source, fogOn, glsl>, 1, 1, 1,                       \
            "the interpolated coordinate, into red; rounding of the interpolation may differ by 1 at few pixels" \
    }
    R7V_FOG_COORDINATE_ROW("ARB fragment.fogcoord from glFogCoord, fog off", FOG_COORD, false, false),
    R7V_FOG_COORDINATE_ROW("ARB fragment.fogcoord from glFogCoord, fog on", FOG_COORD, true, false),
    R7V_FOG_COORDINATE_ROW("ARB fragment.fogcoord from the depth, fog off", FRAGMENT_DEPTH, false, false),
    R7V_FOG_COORDINATE_ROW("ARB fragment.fogcoord from the depth, fog on", FRAGMENT_DEPTH, true, false),
    R7V_FOG_COORDINATE_ROW("GLSL gl_FogFragCoord from glFogCoord, fog off", FOG_COORD, false, true),
    R7V_FOG_COORDINATE_ROW("GLSL gl_FogFragCoord from the depth, fog on", FRAGMENT_DEPTH, true, true),
#undef R7V_FOG_COORDINATE_ROW
    {"GLSL writes gl_FragDepth", R7V_KILL_SCENE(GlslFragDepth), 0, 0, 0,
     "the program's depth decides the later quad's depth test; coverage by the same rule"},
#undef R7V_KILL_SCENE
// Rectangle textures on each road, filter and wrap mode.
#define R7V_RECT_SCENE(road, filter, wrap)                     \
    &RectangleTexture<MesaRect, road, GL_##filter, GL_##wrap>, \
        &RectangleTexture<BoardRect, road, GL_##filter, GL_##wrap>
#define R7V_RECT_ROW(text, road, filter, wrap)                                                                          \
    {                                                                                                                   \
        "rectangle " text " " #filter " " #wrap, R7V_RECT_SCENE(road, filter, wrap),                                    \
            RectangleAllowance(road, GL_##filter), RectangleAllowance(road, GL_##filter),                               \
            RectangleAllowance(road, GL_##filter),                                                                      \
            "texels addressed in [0, width] x [0, height]; past the edge the wrap mode's edge texel or border colour; " \
            "a projected nearest sample that lands on a texel boundary may round s / q to either side (one pixel)"      \
    }
#define R7V_RECT_ROWS(text, road)                                                                    \
    R7V_RECT_ROW(text, road, NEAREST, CLAMP), R7V_RECT_ROW(text, road, NEAREST, CLAMP_TO_EDGE),      \
        R7V_RECT_ROW(text, road, NEAREST, CLAMP_TO_BORDER), R7V_RECT_ROW(text, road, LINEAR, CLAMP), \
        R7V_RECT_ROW(text, road, LINEAR, CLAMP_TO_EDGE), R7V_RECT_ROW(text, road, LINEAR, CLAMP_TO_BORDER)
    R7V_RECT_ROWS("fixed", kRectFixed),
    R7V_RECT_ROWS("fixed arrays", kRectFixedArrays),
    R7V_RECT_ROWS("fixed projected", kRectFixedProjected),
    R7V_RECT_ROWS("ARB TEX", kRectArb),
    R7V_RECT_ROWS("ARB TXP", kRectArbProjected),
    R7V_RECT_ROWS("GLSL", kRectGlsl),
    R7V_RECT_ROWS("GLSL proj", kRectGlslProjected),
#undef R7V_RECT_ROWS
#undef R7V_RECT_ROW
#undef R7V_RECT_SCENE
// Projected texture coordinates.
#define R7V_PROJECTED_SCENE(fn) &fn<MesaProjected>, &fn<BoardProjected>
    {"glTexCoord4f with q", R7V_PROJECTED_SCENE(ProjectedTexCoords), 0, 0, 0,
     "the texture is sampled at s / q, t / q per fragment, nearest texels"},
    {"texture matrix making q", R7V_PROJECTED_SCENE(ProjectedByTheTextureMatrix), 0, 0, 0,
     "the texture matrix's last row gives q; the coordinates are divided by it"},
#undef R7V_PROJECTED_SCENE
    // Draws in a row.
    {"glDrawElements one triangle at a time", &ManyElementDraws<MesaFlush>, &ManyElementDraws<BoardFlush>, 0, 0, 0,
     "every draw's triangle where OSMesa draws it; coverage by the same rule"},
// Two-sided lighting under each winding, with one colour and with
// separate specular.
#define R7V_TWO_SIDED_ROW(name, front, separate)                                                            \
    {                                                                                                       \
        name, &LightingTwoSided<Mesa, front, separate>, &LightingTwoSided<Board, front, separate>, 0, 0, 0, \
            "back faces take the back material and the turned normal; facing from the same signed area"     \
    }
    R7V_TWO_SIDED_ROW("lighting, two-sided", GL_CCW, false),
    R7V_TWO_SIDED_ROW("lighting, two-sided, clockwise front", GL_CW, false),
    R7V_TWO_SIDED_ROW("lighting, two-sided, separate specular", GL_CCW, true),
    R7V_TWO_SIDED_ROW("lighting, two-sided, separate specular, clockwise front", GL_CW, true),
#undef R7V_TWO_SIDED_ROW
    // Mipmapped sampling: each level read where the allocation laid it out,
    // the chain bounded by its level count and the maximum level.
    {"mipmaps nearest of nearest", R7V_SCENE(TextureMipNearestOfNearest), 0, 0, 0,
     "the nearest texel of the nearest level is exact"},
    {"mipmaps linear of nearest", R7V_SCENE(TextureMipLinearOfNearest), 0, 0, 0,
     "linear weights within the nearest level round alike"},
    // Under a linear magnification filter GL 2.0 3.8.8 puts the switch to
    // the nearest-texel minification filters at a level of detail of 0.5;
    // OSMesa minifies from 0: these rows magnify or minify past 0.5 only.
    {"mipmaps nearest of linear", R7V_SCENE(TextureMipNearestOfLinear), 0, 0, 0,
     "two levels' nearest texels blended by the level of detail's fraction round alike"},
    {"mipmaps under a linear magnification", R7V_SCENE(TextureMipNearestMagnifiedLinear), 0, 0, 0,
     "the magnified quad's linear texels and the nearest level's texels past it are alike"},
    {"one level, magnified linear, minified nearest", R7V_SCENE(TextureOneLevelLinearMagnified), 0, 0, 0,
     "the magnified quad's linear texels and the minified quads' nearest ones are alike"},
    {"one level, magnified nearest, minified linear", R7V_SCENE(TextureOneLevelLinearMinified), 0, 0, 0,
     "the magnified quad's nearest texels and the minified quads' linear ones are alike"},
    {"one level, two filters, a bias of -2", R7V_SCENE(TextureOneLevelBiased), 0, 0, 0,
     "the bias moves two quads from minified to magnified: linear and nearest texels alike"},
    {"mipmaps up to level 2", R7V_SCENE(TextureMipUpToLevel2), 40, 0, 0,
     "past level 2 the maximum level is sampled alone; level blends may round two steps apart"},
    // Lit draws of many lights of mixed kinds, and two lights on points.
    {"lighting, four mixed lights", &LightingMixedLightsOnTriangles<Mesa, 4>, &LightingMixedLightsOnTriangles<Board, 4>,
     0, 0, 0, "every light's terms add per vertex; coverage exact"},
    {"lighting, six mixed lights", &LightingMixedLightsOnTriangles<Mesa, 6>, &LightingMixedLightsOnTriangles<Board, 6>,
     0, 0, 0, "every light's terms add per vertex; coverage exact"},
    {"lighting, eight mixed lights", &LightingMixedLightsOnTriangles<Mesa, 8>,
     &LightingMixedLightsOnTriangles<Board, 8>, 0, 0, 0, "every light's terms add per vertex; coverage exact"},
    {"lighting, three mixed lights on points", &LightingMixedLightsOnPoints<Mesa, 3>,
     &LightingMixedLightsOnPoints<Board, 3>, 0, 0, 0, "each point lit at its vertex; coverage exact"},
    {"lighting, a directional and a point light on points", R7V_SCENE(LightingDirectionalAndPointOnPoints), 0, 0, 0,
     "each point lit at its vertex; coverage exact"},
    // Three lights and more on points and lines, spot lights among them.
    {"lighting, three spot lights on points", &LightingSpotLightsOnPoints<Mesa, 3>,
     &LightingSpotLightsOnPoints<Board, 3>, 0, 0, 0, "each point lit at its vertex; coverage exact"},
    {"lighting, three spot lights on lines", &LightingSpotLightsOnLines<Mesa, 3>, &LightingSpotLightsOnLines<Board, 3>,
     0, 0, 0, "each line's colour interpolated from its lit ends; coverage exact"},
    {"lighting, three mixed lights on lines", &LightingMixedLightsOnLines<Mesa, 3>,
     &LightingMixedLightsOnLines<Board, 3>, 0, 0, 0,
     "each line's colour interpolated from its lit ends; coverage exact"},
    {"lighting, four mixed lights on points", &LightingMixedLightsOnPoints<Mesa, 4>,
     &LightingMixedLightsOnPoints<Board, 4>, 0, 0, 0, "each point lit at its vertex; coverage exact"},
    {"lighting, five spot lights on lines", &LightingSpotLightsOnLines<Mesa, 5>, &LightingSpotLightsOnLines<Board, 5>,
     0, 0, 0, "each line's colour interpolated from its lit ends; coverage exact"},
    // A directional and an attenuated point light on lines: the fixed-function
    // program's pieces hand on a value whose number is an attribute's.
    {"lighting, two mixed lights on lines", &LightingMixedLightsOnLines<Mesa, 2>, &LightingMixedLightsOnLines<Board, 2>,
     0, 0, 0, "each line's colour interpolated from its lit ends; coverage exact"},
    // A pixel loop that writes a vector by its index.
    {"GLSL loop with indexed write", &GlslLoopWithIndexedWrite<MesaGlsl>, &GlslLoopWithIndexedWrite<BoardGlsl>, 0, 0, 0,
     "each pass writes its own component; the same single-precision sums on each side"},
    // The level of detail biased and clamped, and a chain from its base level.
    {"mipmaps, a bias", R7V_SCENE(TextureMipBias), 8, 0, 0, "lambda + 1; level blends round two steps apart"},
    {"mipmaps, texture and environment biases", R7V_SCENE(TextureMipEnvBias), 8, 0, 0,
     "the two biases add (lambda - 1); level blends round two steps apart"},
    {"mipmaps, a minimum and a maximum level of detail", R7V_SCENE(TextureMipMinMaxLod), 40, 0, 0,
     "lambda clamped to [1, 2]; level blends round two steps apart"},
    {"mipmaps from base level 1", R7V_SCENE(TextureMipBaseLevel), 8, 0, 0,
     "lambda of the 8 x 8 base level; level blends round two steps apart"},
    {"mipmaps, a tiled 64 x 64 chain", R7V_SCENE(TextureMipTiled64), 8, 0, 0,
     "levels in their tiles, then the packed tail; level blends round two steps apart"},
    {"mipmaps, a tiled 256 x 256 chain", R7V_SCENE(TextureMipTiled256), 8, 0, 0,
     "levels in their tiles, then the packed tail; level blends round two steps apart"},
    // Derivatives along no axis: the board takes rho by GL 2.0 3.8.8's eq.
    // 3.20 (the larger length of the two derivative vectors), as OSMesa
    // does; the approximation max(m_u, m_v) the same section allows would
    // put the quad at 45 degrees half a level lower.
    {"mipmaps on turned quads", R7V_SCENE(TextureMipSkewed), 2, 2, 2,
     "the levels blend alike; a pixel centre within the sub-pixel precision of a turned edge may fall either side"},
    {"mipmaps generated by glTexImage2D", &GeneratedMipmapLevel1<MesaGenerate, GenerateBy::Image>,
     &GeneratedMipmapLevel1<BoardGenerate, GenerateBy::Image>, 0, 0, 0,
     "GL_GENERATE_MIPMAP: level 1 holds the base level's 2 x 2 averages, exact here"},
    {"mipmaps generated by glTexSubImage2D", &GeneratedMipmapLevel1<MesaGenerate, GenerateBy::SubImage>,
     &GeneratedMipmapLevel1<BoardGenerate, GenerateBy::SubImage>, 0, 0, 0,
     "GL_GENERATE_MIPMAP: level 1 follows the base level's new texels"},
    {"mipmaps generated by glCopyTexImage2D", &GeneratedMipmapLevel1<MesaGenerate, GenerateBy::Copy>,
     &GeneratedMipmapLevel1<BoardGenerate, GenerateBy::Copy>, 0, 0, 0,
     "GL_GENERATE_MIPMAP: level 1 holds the averages of the texels copied from the window"},
    {"GLSL mipmaps", R7V_SCENE(GlslMipmapsFromLevel0), 8, 0, 0,
     "the chain under a sampler as under the texture unit; level blends round two steps apart"},
    {"GLSL mipmaps from base level 1", R7V_SCENE(GlslMipmapsFromBaseLevel1), 8, 0, 0,
     "the chain from its 8 x 8 level under a sampler; level blends round two steps apart"},
    {"mipmaps, a 64 x 32 chain of 16-bit texels", R7V_SCENE(TextureMipChain16Bit), 4096, 4096, 0,
     "the board keeps GL_RGB5 in 5:6:5 texels, OSMesa in more bits (GL 2.0 3.8.1 leaves the internal "
     "resolution open): colours a few steps apart, none past 8"},
    {"mipmaps, a 128 x 64 chain of 8-bit texels", R7V_SCENE(TextureMipChain8Bit), 8, 0, 0,
     "levels of one grey; level blends round two steps apart"},
    {"mipmaps on a polygon drawn as lines", &TextureMipPolygonModes<MesaRaster>, &TextureMipPolygonModes<BoardRaster>,
     8, 1, 1,
     "edges as lines along their major axis; level blends round two steps apart; one pixel at the first corner, "
     "where two edges meet, takes another level (not traced)"},
    {"mipmaps on wide points", R7V_SCENE(TextureMipPoints), 0, 0, 0,
     "no coordinate differences across a point: the minimum level of detail"},
    {"mipmaps on lines", R7V_SCENE(TextureMipLines), 8, 0, 0,
     "the coordinates' step along the major axis; level blends round two steps apart"},
    // User clip planes: one, two and six planes on triangles, lines and
    // points, planes carried into clip space by a frustum, planes through
    // vertices.
    {"user clip plane, one, triangles", &UserClipPlaneSet<MesaRaster, GL_TRIANGLES, 1>,
     &UserClipPlaneSet<BoardRaster, GL_TRIANGLES, 1>, 0, 0, 0, "cut in clip space as the view volume cuts"},
    {"user clip planes, two, triangles", &UserClipPlaneSet<MesaRaster, GL_TRIANGLES, 2>,
     &UserClipPlaneSet<BoardRaster, GL_TRIANGLES, 2>, 0, 0, 0, "cut in clip space as the view volume cuts"},
    {"user clip planes, six, triangles", &UserClipPlaneSet<MesaRaster, GL_TRIANGLES, 6>,
     &UserClipPlaneSet<BoardRaster, GL_TRIANGLES, 6>, 0, 0, 0, "cut in clip space as the view volume cuts"},
    {"user clip plane, one, lines", &UserClipPlaneSet<MesaRaster, GL_LINES, 1>,
     &UserClipPlaneSet<BoardRaster, GL_LINES, 1>, 0, 0, 0,
     "cut ends inside pixels' diamonds, their pixels by the diamond-exit rule"},
    {"user clip planes, six, lines", &UserClipPlaneSet<MesaRaster, GL_LINES, 6>,
     &UserClipPlaneSet<BoardRaster, GL_LINES, 6>, 0, 0, 0, "as one plane on lines, at each cut end"},
    {"user clip planes, two, points", &UserClipPlaneSet<MesaRaster, GL_POINTS, 2>,
     &UserClipPlaneSet<BoardRaster, GL_POINTS, 2>, 0, 0, 0, "each point kept or dropped whole"},
    {"user clip planes, six, points", &UserClipPlaneSet<MesaRaster, GL_POINTS, 6>,
     &UserClipPlaneSet<BoardRaster, GL_POINTS, 6>, 0, 0, 0, "each point kept or dropped whole"},
    {"user clip planes under a frustum", &UserClipPlanesUnderAFrustum<MesaRaster>,
     &UserClipPlanesUnderAFrustum<BoardRaster>, 0, 0, 0, "eye-space planes cut in clip space"},
    {"user clip plane through vertices", &UserClipPlaneThroughVertices<MesaRaster>,
     &UserClipPlaneThroughVertices<BoardRaster>, 0, 0, 0, "a vertex on the plane is inside"},
    {"across w = 0", &AcrossWZero<MesaRaster>, &AcrossWZero<BoardRaster>, 0, 0, 0,
     "lines and a triangle cut where they leave the view volume towards w < 0; behind the eye nothing"},
    {"user clip planes on GLSL gl_ClipVertex", &GlslClipVertex<MesaRaster>, &GlslClipVertex<BoardRaster>, 0, 0, 0,
     "cut by the clip vertex, not the position; the varying may round one step apart"},
    // Programs that write the depth, discard or are killed by the alpha test.
    {"GLSL gl_FragDepth across killed draws", &GlslFragDepthAcrossKilledDraws<MesaGlsl>,
     &GlslFragDepthAcrossKilledDraws<BoardGlsl>, 0, 0, 0,
     "killed fragments write no depth; each quad's depth test takes the program's depth of that draw"},
    {"GLSL gl_FragDepth between later quads", &GlslFragDepthBetweenLaterQuads<MesaGlsl>,
     &GlslFragDepthBetweenLaterQuads<BoardGlsl>, 0, 0, 0,
     "the written depth, not 0 nor the vertices' depth, decides which later quad wins"},
    // Textures with a border.
    {"glTexImage2D with a border", &TextureWithABorder<MesaBorder, false>, &TextureWithABorder<BoardBorder, false>, 0,
     0, 0, "the image's own texels, nearest, whatever the border texels stored beside them"},
    {"glCopyTexImage2D with a border", &TextureWithABorder<MesaBorder, true>, &TextureWithABorder<BoardBorder, true>, 0,
     0, 0, "the copied quadrants inside the copied ring, nearest"},
// clang-format off
    // Cube maps, three-dimensional textures, block-compressed images and the border colour.
#define R7V_KINDS_ROW(name, fn, over1, over2, over8, why) {name, &fn<MesaKinds>, &fn<BoardKinds>, over1, over2, over8, why}
    R7V_KINDS_ROW("border colour once a wrap mode reads it", TextureBorderAfterRepeat, 0, 0, 0, "the border colour given while the coordinates repeated is the one the clamped quad shows"),
    R7V_KINDS_ROW("3D texture, linear across slices", VolumeTrilinear, 0, 0, 0, "eight texels around (s, t, r) of the slices as the allocation lays them out, r repeated; weights round alike"),
    R7V_KINDS_ROW("3D texture, r wrap modes", VolumeWrapModes, 0, 0, 0, "the nearest slice of r under each wrap mode, and the border colour past clamping to it"),
    R7V_KINDS_ROW("GLSL sampler3D", GlslSampler3d, 0, 0, 0, "texture3D reads r from the program's coordinates; weights round alike"),
    R7V_KINDS_ROW("cube map, directions", CubeMapDirections, 0, 0, 0, "the face of the major axis, its s and t by GL's table of the faces; nearest texels are exact"),
    R7V_KINDS_ROW("DXT1 cube map of 8 x 8 faces", CompressedCubeMapDxt1Of8, 0, 0, 0, "each face's blocks where the allocation lays the faces out, one after another, each in a tile block of its own; nearest texels are exact"),
    R7V_KINDS_ROW("DXT3 cube map of 64 x 64 faces", CompressedCubeMapDxt3Of64, 0, 0, 0, "16-byte blocks of faces in thin tiles, one face after another; nearest texels are exact"),
    R7V_KINDS_ROW("DXT5 cube map of 128 x 128 faces", CompressedCubeMapDxt5Of128, 8, 4, 4, "16-byte blocks of faces in large tiles, one face after another; nearest texels are exact but for a few pixels whose s or t falls on the edge between two of the 128 texels, which take the other"),
    R7V_KINDS_ROW("cube map, normal map texgen", CubeMapNormalMap, 0, 0, 0, "the eye-space normal is the direction; nearest texels are exact"),
    R7V_KINDS_ROW("cube map, reflection map texgen", CubeMapReflectionMap, 2, 2, 2, "the normal's reflection of the eye direction; a pixel whose direction lies on the edge of two faces may take the other"),
    R7V_KINDS_ROW("GLSL samplerCube", GlslSamplerCube, 0, 0, 0, "textureCube of the interpolated direction; nearest texels are exact"),
    R7V_KINDS_ROW("DXT1, DXT3 and DXT5 given compressed", CompressedBlocks, 0, 0, 0, "every code of every block form decodes alike; the images go up through the 2D engine's block copies"),
    R7V_KINDS_ROW("DXT1 colour-only and one-bit alpha under a GLSL sampler", CompressedDxt1AlphaUnderGlsl, 0, 0, 0, "alpha 1 for every colour-only code; code 3 of a three-colour block transparent with one-bit alpha"),
    {"GL_INTENSITY8 under GL_BLEND, and its border", &IntensityBlendAndBorder<MesaKinds, GL_INTENSITY8>, &IntensityBlendAndBorder<BoardKinds, GL_INTENSITY8>, 0, 0, 0, "the intensity in all four channels, blended by its alpha; the border's red as the intensity"},
    {"GL_COMPRESSED_INTENSITY under GL_BLEND, and its border", &IntensityBlendAndBorder<MesaKinds, GL_COMPRESSED_INTENSITY>, &IntensityBlendAndBorder<BoardKinds, GL_COMPRESSED_INTENSITY>, 0, 0, 0, "an intensity texture whatever its storage: the intensity in all four channels, the border's red as the intensity"},
    {"DXT1, DXT3 and DXT5 clamped to a border colour", &CompressedBlocks<MesaKinds, true>, &CompressedBlocks<BoardKinds, true>, 0, 0, 0, "the border colour in the block formats' border form, nearest and blended with the edge texels"},
    R7V_KINDS_ROW("DXT1, DXT3 and DXT5 the driver encodes", CompressedByTheDriver, 0, 0, 0, "blocks of one colour 5:6:5 holds exactly encode to it, and their alpha to its 4 or 8 bits"),
    R7V_KINDS_ROW("DXT1 mipmaps of 128 x 128, trilinear", CompressedMipChainDxt1, 19, 0, 0, "8-byte blocks in large tiles, thin tiles and the packed tile block of the small levels; level blends round up to two steps apart where a level of detail lies near a weight's rounding"),
    R7V_KINDS_ROW("DXT1 mipmaps of 128 x 128 the driver encodes", CompressedMipChainByTheDriver, 8, 0, 0, "blocks of one colour 5:6:5 holds exactly encode to it at every level; level blends may round one step apart"),
    R7V_KINDS_ROW("DXT5 mipmaps of 128 x 128, trilinear", CompressedMipChainDxt5, 165, 0, 0, "16-byte blocks in large tiles, thin tiles and the packed tile block of the small levels; level blends round up to two steps apart, most in the alpha, whose codes change from texel to texel"),
    R7V_KINDS_ROW("RGBA4 and RGB5_A1 textures", TextureSixteenBitAlphaFormats, 0, 0, 0, "texel formats 70 and 74 widen each field by repeating its top bits, as OSMesa reads them"),
    // Lines at random sub-pixel ends, and GLSL samplers of incomplete textures.
    {"lines at random sub-pixel ends, seed 1", &LinesAtRandomSubPixelEnds<MesaRaster, 1>, &LinesAtRandomSubPixelEnds<BoardRaster, 1>, 0, 0, 0, "each line's pixels by the diamond-exit rule, the pixels of its ends too"},
    {"lines at random sub-pixel ends, seed 2", &LinesAtRandomSubPixelEnds<MesaRaster, 2>, &LinesAtRandomSubPixelEnds<BoardRaster, 2>, 0, 0, 0, "each line's pixels by the diamond-exit rule, the pixels of its ends too"},
    {"lines at random sub-pixel ends, seed 3", &LinesAtRandomSubPixelEnds<MesaRaster, 3>, &LinesAtRandomSubPixelEnds<BoardRaster, 3>, 0, 0, 0, "each line's pixels by the diamond-exit rule, the pixels of its ends too"},
    R7V_KINDS_ROW("GLSL sampler2D of incomplete textures", GlslSampler2dOfIncompleteTextures, 0, 0, 0, "an incomplete texture, and one without an image, sample as (0, 0, 0, 1)"),
    R7V_KINDS_ROW("GLSL samplerCube of incomplete textures", GlslSamplerCubeOfIncompleteTextures, 0, 0, 0, "a cube map missing faces, and one of faces of two sizes, sample as (0, 0, 0, 1)"),
    R7V_KINDS_ROW("GLSL samplerCube at computed directions", GlslSamplerCubeAtComputedDirections, 0, 0, 0, "a constant direction and ones a uniform gives, which a sub-program before the sample computes; nearest texels are exact"),
    R7V_KINDS_ROW("GLSL sampler2D at computed coordinates", GlslSampler2dAtComputedCoordinates, 0, 0, 0, "each fragment's coordinates computed from its varying before the sample; nearest texels are exact"),
    // Quads, quad strips, polygons, strips and fans drawn as lines and points, front and back modes apart.
    {"quads, quad strip, polygon as lines", &PolygonModesOnShapes<MesaRaster, GL_LINE, GL_LINE, GL_QUADS>, &PolygonModesOnShapes<BoardRaster, GL_LINE, GL_LINE, GL_QUADS>, 2, 2, 0, "no diagonal drawn; one pixel where a quad strip's edges meet at a vertex keeps another edge's colour: OSMesa leaves the last pixel of a segment off the diamond-exit rule there, as GL 2.0 3.4.1 allows"},
    {"quads, quad strip, polygon as points", &PolygonModesOnShapes<MesaRaster, GL_POINT, GL_POINT, GL_QUADS>, &PolygonModesOnShapes<BoardRaster, GL_POINT, GL_POINT, GL_QUADS>, 0, 0, 0, "each vertex once, in its own colour"},
    {"strips, fans, polygon as lines", &PolygonModesOnShapes<MesaRaster, GL_LINE, GL_LINE, GL_TRIANGLES>, &PolygonModesOnShapes<BoardRaster, GL_LINE, GL_LINE, GL_TRIANGLES>, 0, 0, 0, "every triangle's three edges; no edge lies at 45 degrees, where OSMesa's rounding picks the major axis"},
    {"strips, fans, polygon as points", &PolygonModesOnShapes<MesaRaster, GL_POINT, GL_POINT, GL_TRIANGLES>, &PolygonModesOnShapes<BoardRaster, GL_POINT, GL_POINT, GL_TRIANGLES>, 0, 0, 0, "every triangle's three vertices in their own colours"},
    {"quads front lines, back points", &PolygonModesOnShapes<MesaRaster, GL_LINE, GL_POINT, GL_QUADS>, &PolygonModesOnShapes<BoardRaster, GL_LINE, GL_POINT, GL_QUADS>, 0, 0, 0, "each face in its own mode; the points take their own vertex's colour, the lines interpolate"},
    {"strips and fans front points, back lines", &PolygonModesOnShapes<MesaRaster, GL_POINT, GL_LINE, GL_TRIANGLES>, &PolygonModesOnShapes<BoardRaster, GL_POINT, GL_LINE, GL_TRIANGLES>, 0, 0, 0, "each face in its own mode; the points take their own vertex's colour, the lines interpolate"},
    {"strips and fans front filled, back lines", &PolygonModesOnShapes<MesaRaster, GL_FILL, GL_LINE, GL_TRIANGLES>, &PolygonModesOnShapes<BoardRaster, GL_FILL, GL_LINE, GL_TRIANGLES>, 0, 0, 0, "front faces filled by the same rule, back faces' edges as lines"},
    {"quads front points, back filled", &PolygonModesOnShapes<MesaRaster, GL_POINT, GL_FILL, GL_QUADS>, &PolygonModesOnShapes<BoardRaster, GL_POINT, GL_FILL, GL_QUADS>, 0, 0, 0, "front quads' vertices once each, back quads filled"},
    {"fan cut by the window's sides, as lines", &PolygonModesClipped<MesaRaster, GL_LINE>, &PolygonModesClipped<BoardRaster, GL_LINE>, 0, 0, 0, "the edges clipping makes on the window's sides are drawn too (GL 2.0 2.12)"},
    {"fan cut by the window's sides, as points", &PolygonModesClipped<MesaRaster, GL_POINT>, &PolygonModesClipped<BoardRaster, GL_POINT>, 2, 2, 2, "one point: the vertex where an edge leaves the view volume starts the edge clipping makes, a boundary edge whose first vertex GL 2.0 2.12 and 3.5.4 draw; OSMesa flags such edges non-boundary and leaves the point out"},
    {"fan cut by the window's sides, quad and polygon by the far plane, as lines", &PolygonModesClipped<MesaRaster, GL_LINE, true>, &PolygonModesClipped<BoardRaster, GL_LINE, true>, 45, 44, 43, "the edges clipping makes along the far plane: boundary edges by GL 2.0 2.12, drawn; OSMesa flags them non-boundary and leaves them out (the pixels of those two edges); no diagonal or inner edge is drawn on either"},
    {"fan cut by the window's sides, quad and polygon by the far plane, as points", &PolygonModesClipped<MesaRaster, GL_POINT, true>, &PolygonModesClipped<BoardRaster, GL_POINT, true>, 10, 10, 10, "as the fan alone, and one point more each for the quad and the polygon where an edge leaves through the far plane; no vertex on a diagonal is drawn"},
#undef R7V_KINDS_ROW
    // One-dimensional textures and texel formats the board reads.
    {"1D texture, nearest, wrap modes", &Texture1dWrapModes<MesaOneD, GL_NEAREST, 0>, &Texture1dWrapModes<BoardOneD, GL_NEAREST, 0>, 0, 0, 0, "the texel of s under each wrap mode, and the border colour past clamping; t, which a 1D texture does not read, wrapped alike"},
    {"1D texture, linear, wrap modes", &Texture1dWrapModes<MesaOneD, GL_LINEAR, 0>, &Texture1dWrapModes<BoardOneD, GL_LINEAR, 0>, 0, 0, 0, "the two texels around s under each wrap mode, the border colour blended in by GL_CLAMP; t not read; weights round alike"},
    {"1D texture, projected, wrap modes", &Texture1dWrapModes<MesaOneD, GL_LINEAR, 1>, &Texture1dWrapModes<BoardOneD, GL_LINEAR, 1>, 0, 0, 0, "s divided by q before it is wrapped; weights round alike"},
    {"glCopyTexImage1D", &CopyTexImage1d<MesaOneD, GL_RGBA>, &CopyTexImage1d<BoardOneD, GL_RGBA>, 0, 0, 0, "a copied row of four colours, drawn nearest and linear"},
    {"glCopyTexImage1D as GL_RGB", &CopyTexImage1d<MesaOneD, GL_RGB>, &CopyTexImage1d<BoardOneD, GL_RGB>, 0, 0, 0, "the copied row without its alpha: the replaced colour keeps the fragment's alpha"},
    {"GL_LUMINANCE16 texture", &TextureLuminance16<MesaOneD>, &TextureLuminance16<BoardOneD>, 0, 0, 0, "texel format 80: the luminance's 16 bits to the nearest byte, the border's luminance past clamping"},
    {"packed client types into GL_RGBA8", &TexturePackedClientTypes<MesaOneD>, &TexturePackedClientTypes<BoardOneD>, 0, 0, 0, "each packed type's fields as GL 2.0 3.6.4 orders them for its format, swapped bytes too"},
    {"3D texture of 8 x 4 x 32, large tiles", &VolumeInLargeTiles<MesaKinds, 8, 4, 32>, &VolumeInLargeTiles<BoardKinds, 8, 4, 32>, 0, 0, 0, "every slice's texels where the allocation lays out a volume of 32 slices"},
    {"GLSL sampler2D of a 16-bit depth texture", &GlslSamplerOfDepth16<MesaKinds>, &GlslSamplerOfDepth16<BoardKinds>, 0, 0, 0, "texel format 92: the depth read as luminance, (d, d, d, 1)"},
    // An alpha texture's texel is (0, 0, 0, A) in GLSL and under GL_COMBINE, fresh and after other formats.
#define R7V_GLSL_TEXEL_ROW(name, first, format) {name, &GlslTexelOfBaseFormat<Mesa, first, format>, &GlslTexelOfBaseFormat<Board, first, format>, 0, 0, 0, "an alpha texture's texel is (0, 0, 0, A), whatever format the texture had before"}
#define R7V_COMBINED_ROW(name, ...) {name, &CombinedTexelOfBaseFormat<Mesa, __VA_ARGS__>, &CombinedTexelOfBaseFormat<Board, __VA_ARGS__>, 0, 0, 0, "GL_COMBINE reads the texel as its base format gives it: alpha (0, 0, 0, A), luminance (L, L, L, 1), intensity (I, I, I, I)"}
    R7V_GLSL_TEXEL_ROW("GLSL texel of ALPHA", 0, GL_ALPHA),
    R7V_GLSL_TEXEL_ROW("GLSL texel of ALPHA re-given after LUMINANCE", GL_LUMINANCE, GL_ALPHA),
    R7V_GLSL_TEXEL_ROW("GLSL texel of ALPHA re-given after INTENSITY", GL_INTENSITY, GL_ALPHA),
    R7V_GLSL_TEXEL_ROW("GLSL texel of ALPHA re-given after RGBA", GL_RGBA, GL_ALPHA),
    R7V_COMBINED_ROW("combined REPLACE of an ALPHA texture's colour", GL_ALPHA, GL_REPLACE, GL_SRC_COLOR),
    R7V_COMBINED_ROW("combined REPLACE of an ALPHA texture's colour complement", GL_ALPHA, GL_REPLACE, GL_ONE_MINUS_SRC_COLOR, GL_ONE_MINUS_SRC_ALPHA),
    R7V_COMBINED_ROW("combined MODULATE of an ALPHA texture's colour", GL_ALPHA, GL_MODULATE, GL_SRC_COLOR),
    R7V_COMBINED_ROW("combined ADD of an ALPHA texture's colour complement", GL_ALPHA, GL_ADD, GL_ONE_MINUS_SRC_COLOR),
    R7V_COMBINED_ROW("combined REPLACE of a LUMINANCE texture's colour", GL_LUMINANCE, GL_REPLACE, GL_SRC_COLOR),
    R7V_COMBINED_ROW("combined REPLACE of a LUMINANCE texture's alpha complement", GL_LUMINANCE, GL_REPLACE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_ALPHA),
    R7V_COMBINED_ROW("combined MODULATE of a LUMINANCE texture's colour", GL_LUMINANCE, GL_MODULATE, GL_SRC_COLOR),
    R7V_COMBINED_ROW("combined REPLACE of an INTENSITY texture's colour", GL_INTENSITY, GL_REPLACE, GL_SRC_COLOR),
    R7V_COMBINED_ROW("combined MODULATE of an INTENSITY texture's colour complement", GL_INTENSITY, GL_MODULATE, GL_ONE_MINUS_SRC_COLOR, GL_ONE_MINUS_SRC_ALPHA),
    R7V_COMBINED_ROW("combined REPLACE of a LUMINANCE_ALPHA texture's colour", GL_LUMINANCE_ALPHA, GL_REPLACE, GL_SRC_COLOR),
    R7V_COMBINED_ROW("combined REPLACE of an RGB texture's colour", GL_RGB, GL_REPLACE, GL_SRC_COLOR),
    R7V_COMBINED_ROW("combined REPLACE of an ALPHA texture's colour, re-given after RGBA", GL_ALPHA, GL_REPLACE, GL_SRC_COLOR, GL_SRC_ALPHA, GL_RGBA),
    R7V_COMBINED_ROW("combined REPLACE of a LUMINANCE texture's colour, re-given after ALPHA", GL_LUMINANCE, GL_REPLACE, GL_SRC_COLOR, GL_SRC_ALPHA, GL_ALPHA),
#undef R7V_COMBINED_ROW
#undef R7V_GLSL_TEXEL_ROW
    // clang-format on
    // Derivatives in GLSL pixel programs, across each fragment's 2x2 quad.
    {"GLSL derivatives of varyings", R7V_SCENE(GlslDerivativesOfAVarying), 0, 0, 0,
     "the differences on the fragment's row and column, helper fragments on the triangle's plane, round alike"},
    {"GLSL derivatives of gl_FragCoord", R7V_SCENE(GlslDerivativesOfTheFragCoord), 0, 0, 0,
     "the differences of the window position's squares and product on the fragment's row and column"},
    // Both faces' colours of a vertex program, two-sided colour off and on.
    {"GLSL face colours, one side", &GlslFaceColours<MesaGlsl, false>, &GlslFaceColours<BoardGlsl, false>, 0, 0, 0,
     "both quads show the front colours; the sub-program fetching nothing still runs once a vertex"},
    {"GLSL face colours, two-sided", &GlslFaceColours<MesaGlsl, true>, &GlslFaceColours<BoardGlsl, true>, 0, 0, 0,
     "the front-facing quad shows the front colours, the back-facing one the back colours"},
    // Accumulation through the GL entry points. Tolerances: the board's
    // half floats hold 11 significant bits and round down when stored, OSMesa
    // keeps 16-bit fixed point; a returned byte may fall one step apart.
    {"glAccum LOAD, ACCUM and RETURN", R7V_SCENE(AccumLoadAccumReturn), 0, 0, 0,
     "halves of two pictures summed; a returned byte may round one step apart"},
    {"glAccum MULT and ADD", R7V_SCENE(AccumMultAdd), 0, 0, 0,
     "the buffer scaled and moved in place; a returned byte may round one step apart"},
    {"glAccum RETURN past 1 and negative", R7V_SCENE(AccumReturnPastOneAndNegative), 0, 0, 0,
     "returned values clamped to [0, 1]; negative entries kept until returned"},
    {"glAccum motion blur of five frames", R7V_SCENE(AccumMotionBlur), 0, 0, 0,
     "five fifths summed; each stored sum may lose a half-float step"},
    {"glAccum under a scissor", R7V_SCENE(AccumUnderAScissor), 0, 0, 0,
     "every operation bounded by the box; the return's colour mask kept"},
    {"glClear of the accumulation buffer", R7V_SCENE(AccumClears), 0, 0, 0,
     "clear values clamped to [-1, 1], one clear with colour and depth, one scissored"},
    // The pixel paths under colour maps, index shift, offset and maps, and zoom.
    {"glDrawPixels through colour maps", R7V_SCENE(DrawPixelsColourMaps), 0, 0, 0,
     "the maps' entries, indexed by the clamped components; map values round alike"},
    {"glDrawPixels of colour indices", R7V_SCENE(DrawPixelsColourIndices), 0, 0, 0,
     "indices shifted, offset and masked to the maps' size select the same entries"},
    {"glCopyPixels through colour maps, mirrored", R7V_SCENE(CopyPixelsThroughMaps), 0, 0, 0,
     "a negative zoom mirrors whole pixel columns; map values round alike"},
    {"glBitmap under pixel transfer and zoom", R7V_SCENE(BitmapUnderPixelTransfer), 0, 0, 0,
     "bitmaps take neither pixel transfer nor the zoom"},
    {"glDrawPixels and glCopyPixels, fractional and negative zooms", R7V_SCENE(PixelZoomsFractionalAndNegative), 0, 0,
     0, "a zoomed pixel covers the window pixels whose centres lie in its rectangle"},
// Two-sided stencil under each winding named front.
#define R7V_STENCIL_FACES_ROW(name, front)                                                                    \
    {                                                                                                         \
        name, &TwoSidedStencil<MesaStencilFaces, front>, &TwoSidedStencil<BoardStencilFaces, front>, 0, 0, 0, \
            "each face's function, operations and masks by the winding glFrontFace names; values exact"       \
    }
    R7V_STENCIL_FACES_ROW("two-sided stencil, separate faces", GL_CCW),
    R7V_STENCIL_FACES_ROW("two-sided stencil, separate faces, clockwise front", GL_CW),
#undef R7V_STENCIL_FACES_ROW
// Two-sided separate specular on a textured draw under each winding.
#define R7V_TWO_SIDED_TEXTURED_ROW(name, front)                                                                      \
    {                                                                                                                \
        name, &LightingTwoSidedSeparateTextured<Mesa, front>, &LightingTwoSidedSeparateTextured<Board, front>, 0, 0, \
            0, "both faces' two colours and the texture coordinates interpolated; the texel exact"                   \
    }
    R7V_TWO_SIDED_TEXTURED_ROW("lighting, two-sided, separate specular, textured", GL_CCW),
    R7V_TWO_SIDED_TEXTURED_ROW("lighting, two-sided, separate specular, textured, clockwise front", GL_CW),
#undef R7V_TWO_SIDED_TEXTURED_ROW
    {"materials between glBegin and glEnd", R7V_SCENE(MaterialsInsideAPrimitive), 0, 0, 0,
     "each quad lit with the material given before its vertices, at once and from a list"},
    {"triangle fan of 25000 vertices", R7V_LONG_SCENE(GL_TRIANGLE_FAN), 0, 0, 0, "a disc of thin triangles"},
    {"polygon of 25000 vertices", R7V_LONG_SCENE(GL_POLYGON), 0, 0, 0, "a disc of thin triangles"},
    {"line loop of 25000 vertices", R7V_LONG_SCENE(GL_LINE_LOOP), 0, 0, 0, "one segment again and again, a diagonal"},
    {"line loops from past the first vertex", R7V_SCENE(LineLoopsPastTheFirstVertex), 2, 2, 2,
     "each loop closes to its own first vertex; 2 pixels where a y-major closing segment passes midway between two "
     "pixel centres, which the two sides round apart"},
// clang-format off
    // Swizzles of GLSL samples across the sample's two halves.
#define R7V_KINDS_ROW(name, fn, over1, over2, over8, why) {name, &fn<MesaKinds>, &fn<BoardKinds>, over1, over2, over8, why}
    R7V_KINDS_ROW("GLSL swizzles across the halves of samples", GlslSwizzlesAcrossTheHalvesOfSamples, 0, 0, 0, "each component of a swizzled sample, of a texture and of one without an image, comes from the one it names"),
    R7V_KINDS_ROW("GLSL varyings met in another order", GlslVaryingsMetInAnotherOrder, 0, 0, 0, "each varying the pixel program reads is the one the vertex program wrote under that name"),
#undef R7V_KINDS_ROW
    // Volumes whose slices lie past the first page of the upload's staging copy.
    {"3D texture of 1 x 16 x 16", &VolumeWhole<MesaKinds, 1, 16, 16>, &VolumeWhole<BoardKinds, 1, 16, 16>, 0, 0, 0, "every slice's texels, the slices past the staging copy's first page too"},
    {"3D texture of 16 x 16 x 16", &VolumeWhole<MesaKinds, 16, 16, 16>, &VolumeWhole<BoardKinds, 16, 16, 16>, 0, 0, 0, "every slice's texels, the slices past the staging copy's first page too"},
    {"3D texture of 32 x 32 x 32", &VolumeWhole<MesaKinds, 32, 32, 32>, &VolumeWhole<BoardKinds, 32, 32, 32>, 0, 0, 0, "every slice's texels of a volume of 128 KB"},
    {"glTexSubImage3D past the first slices", &VolumeSubImage<MesaVolume, false>, &VolumeSubImage<BoardVolume, false>, 0, 0, 0, "the box's texels in slices 6 to 15, the rest of the volume kept"},
    {"glCopyTexSubImage3D past the first slices", &VolumeSubImage<MesaVolume, true>, &VolumeSubImage<BoardVolume, true>, 0, 0, 0, "the framebuffer's rectangles in slices 12 and 9, the rest of the volume kept"},
    // Indexed draws whose indices in one batch span more vertices than the vertex store holds.
#define R7V_WIDE_ROW(name, mode, type, bound) {name, &WideIndexedPrimitive<Mesa, mode, type, bound>, &WideIndexedPrimitive<Board, mode, type, bound>, 0, 0, 0, "the few vertices the indices name, however far apart"}
    R7V_WIDE_ROW("wide 16-bit indexed triangles, element buffer", GL_TRIANGLES, GL_UNSIGNED_SHORT, true),
    R7V_WIDE_ROW("wide 32-bit indexed triangles, element buffer", GL_TRIANGLES, GL_UNSIGNED_INT, true),
    R7V_WIDE_ROW("wide 16-bit indexed triangles, client indices", GL_TRIANGLES, GL_UNSIGNED_SHORT, false),
    R7V_WIDE_ROW("wide 32-bit indexed triangles, client indices", GL_TRIANGLES, GL_UNSIGNED_INT, false),
    R7V_WIDE_ROW("wide 16-bit indexed strip, element buffer", GL_TRIANGLE_STRIP, GL_UNSIGNED_SHORT, true),
    R7V_WIDE_ROW("wide 32-bit indexed strip, client indices", GL_TRIANGLE_STRIP, GL_UNSIGNED_INT, false),
    R7V_WIDE_ROW("wide 16-bit indexed fan, client indices", GL_TRIANGLE_FAN, GL_UNSIGNED_SHORT, false),
    R7V_WIDE_ROW("wide 32-bit indexed fan, element buffer", GL_TRIANGLE_FAN, GL_UNSIGNED_INT, true),
    R7V_WIDE_ROW("wide 16-bit indexed line loop, element buffer", GL_LINE_LOOP, GL_UNSIGNED_SHORT, true),
    R7V_WIDE_ROW("wide 32-bit indexed line strip, client indices", GL_LINE_STRIP, GL_UNSIGNED_INT, false),
#undef R7V_WIDE_ROW
#define R7V_WIDE_GLSL_ROW(name, mode, type, bound) {name, &WideIndexedPrimitive<Mesa, mode, type, bound, true>, &WideIndexedPrimitive<Board, mode, type, bound, true>, 0, 0, 0, "the few vertices the indices name, however far apart"}
    R7V_WIDE_GLSL_ROW("GLSL wide 16-bit indexed triangles, element buffer", GL_TRIANGLES, GL_UNSIGNED_SHORT, true),
    R7V_WIDE_GLSL_ROW("GLSL wide 32-bit indexed fan, client indices", GL_TRIANGLE_FAN, GL_UNSIGNED_INT, false),
    R7V_WIDE_GLSL_ROW("GLSL wide 16-bit indexed line loop, client indices", GL_LINE_LOOP, GL_UNSIGNED_SHORT, false),
#undef R7V_WIDE_GLSL_ROW
    // clang-format on
    // Clip vertices other than the position, and vertices at w = 0.
    {"GLSL gl_ClipVertex under a frustum", &GlslClipVertexUnderAFrustum<MesaRaster>,
     &GlslClipVertexUnderAFrustum<BoardRaster>, 1, 0, 0,
     "eye-space planes cut where the clip vertex's distance, interpolated along the edge, is 0; a varying rounds "
     "two steps apart at one pixel"},
    {"user clip planes under a position-invariant ARB vertex program", &GlslClipVertexUnderAFrustum<MesaEdge, true>,
     &GlslClipVertexUnderAFrustum<BoardEdge, true>, 1, 0, 0,
     "the planes cut the program's vertices in eye coordinates, as under the fixed-function stage"},
    {"at w = 0", &AtWZero<MesaRaster>, &AtWZero<BoardRaster>, 0, 0, 0,
     "points at w = 0 or behind the eye dropped; lines and triangles cut short of w = 0"},
    {"GLSL vertex and pixel samples", &GlslVertexAndPixelSamples<MesaUnits>, &GlslVertexAndPixelSamples<BoardUnits>, 0,
     0, 0,
     "the vertex program's samples of unit 0 at the centre and at each vertex's place, beside the pixel program's "
     "biased sample of unit 1"},
    {"GLSL vertex samples at level 1", &GlslVertexAndPixelSamples<MesaUnits, 4, GL_NEAREST_MIPMAP_NEAREST>,
     &GlslVertexAndPixelSamples<BoardUnits, 4, GL_NEAREST_MIPMAP_NEAREST>, 0, 0, 0,
     "texture2DLod's level 1 of a mipmapped image: its nearest level, level 1"},
    {"GLSL vertex samples between levels", &GlslVertexAndPixelSamples<MesaUnits, 6, GL_NEAREST_MIPMAP_LINEAR>,
     &GlslVertexAndPixelSamples<BoardUnits, 6, GL_NEAREST_MIPMAP_LINEAR>, 0, 0, 0,
     "texture2DLod's level 1.5: levels 1 and 2 blended half and half"},
    {"GLSL vertex samples that name no level", &GlslVertexAndPixelSamples<MesaUnits, -1, GL_NEAREST_MIPMAP_LINEAR>,
     &GlslVertexAndPixelSamples<BoardUnits, -1, GL_NEAREST_MIPMAP_LINEAR>, 0, 0, 0,
     "texture2D in a vertex shader of a mipmapped image: level 0, a vertex having no derivatives"},
    {"ARB samples of units 1 and 3", &ArbSamplesOfUnitsOneAndThree<MesaArbUnits>,
     &ArbSamplesOfUnitsOneAndThree<BoardArbUnits>, 0, 0, 0,
     "each TEX reads the texture of the unit it names, whichever units the program leaves out"},
    {"ARB samples of five units", &ArbSamplesOfFiveUnits<MesaArbUnits>, &ArbSamplesOfFiveUnits<BoardArbUnits>, 0, 0, 0,
     "the fifth sampler reads its unit's texture too, past the four units of fixed function"},
    {"GLSL vertex samples of two units, one projected at an attribute",
     &GlslVertexSamplesOfTwoUnits<MesaVertexTextures>, &GlslVertexSamplesOfTwoUnits<BoardVertexTextures>, 0, 0, 0,
     "texture2D at a constant, texture2DProj at a vertex's own input: level 0, s / q and t / q"},
    {"GLSL vertex samples of two units at one attribute as it is",
     &GlslVertexSamplesAtAttributes<MesaVertexTextures, VertexSampleFeed::kOneAttribute>,
     &GlslVertexSamplesAtAttributes<BoardVertexTextures, VertexSampleFeed::kOneAttribute>, 0, 0, 0,
     "texture2D at gl_MultiTexCoord0.st and .ts beside the position: each unit's texels at the vertex's own place"},
    {"GLSL vertex samples of two units at two attributes as they are",
     &GlslVertexSamplesAtAttributes<MesaVertexTextures, VertexSampleFeed::kTwoAttributes>,
     &GlslVertexSamplesAtAttributes<BoardVertexTextures, VertexSampleFeed::kTwoAttributes>, 0, 0, 0,
     "texture2D at gl_MultiTexCoord0.st and gl_MultiTexCoord1.st beside the position"},
    {"GLSL vertex sample projected at a vec4 attribute as it is",
     &GlslVertexSamplesAtAttributes<MesaVertexTextures, VertexSampleFeed::kProjected>,
     &GlslVertexSamplesAtAttributes<BoardVertexTextures, VertexSampleFeed::kProjected>, 0, 0, 0,
     "texture2DProj at gl_MultiTexCoord0, q = 2, 4 and 0.5, beside the position: s / q and t / q"},
    {"ARB two units at one coordinate set", &ArbTwoUnitsAtOneCoordinateSet<MesaArbUnits>,
     &ArbTwoUnitsAtOneCoordinateSet<BoardArbUnits>, 0, 0, 0,
     "two TEX of fragment.texcoord[0] on units 0 and 1: each unit's texels at the same place, averaged"},
    {"GLSL two units at one varying", &GlslUnitsAtOneVarying<MesaUnits, 2>, &GlslUnitsAtOneVarying<BoardUnits, 2>, 0, 0,
     0, "texture2D(s0, st) + texture2D(s1, st): each unit's nearest texels at the same place"},
    {"GLSL four units at one varying", &GlslUnitsAtOneVarying<MesaUnits, 4>, &GlslUnitsAtOneVarying<BoardUnits, 4>, 0,
     0, 0, "four samplers at one varying, each unit's nearest texels at the same place"},
    {"ARB coordinate sets 4 to 7", &ArbCoordinateSetsFourToSeven<MesaArbUnits>,
     &ArbCoordinateSetsFourToSeven<BoardArbUnits>, 0, 0, 0,
     "fragment.texcoord[4] to [7] read the sets glMultiTexCoord gave, past the first four"},
    {"GLSL coordinate sets 4 to 6 under the fixed-function stage", &GlslCoordinateSetsPastFour<MesaHighSets>,
     &GlslCoordinateSetsPastFour<BoardHighSets>, 0, 0, 0,
     "gl_TexCoord[4] from an array, [5] through its texture matrix, [6] generated object-linear"},
    {"ARB sets 4 to 6 generated, plain then normalised", &ArbGeneratedSetsPastFour<MesaHighSets, 0, 1>,
     &ArbGeneratedSetsPastFour<BoardHighSets, 0, 1>, 0, 0, 0,
     "normal map, sphere map and eye-linear sets under a halving model-view, GL_NORMALIZE on for the right half"},
    {"ARB sets 4 to 6 generated, rescaled then plain", &ArbGeneratedSetsPastFour<MesaHighSets, 2, 0>,
     &ArbGeneratedSetsPastFour<BoardHighSets, 2, 0>, 0, 0, 0,
     "the same sets, GL_RESCALE_NORMAL on for the left half only"},
    {"GLSL a sampler of units 17, 19 and 3", &GlslSamplersOfUnitsPastSixteen<MesaUnits>,
     &GlslSamplersOfUnitsPastSixteen<BoardUnits>, 0, 0, 0,
     "the sampler reads the texture of the unit glUniform1i named, past 16 too"},
    {"GLSL positions from generic attribute 0", &GlslPositionsFromGenericAttributeZero<MesaUnits>,
     &GlslPositionsFromGenericAttributeZero<BoardUnits>, 0, 0, 0,
     "attribute 0's array is the vertex array: both triangles drawn"},
    // clang-format off
    // Texture-coordinate sets: a unit after units left off, and an ARB fragment program's sets.
    {"unit 1 textured, unit 0 off", &TextureOnOneUnitOnly<MesaTexSets, 1, false>, &TextureOnOneUnitOnly<BoardTexSets, 1, false>, 0, 0, 0, "unit 1 samples by its own coordinates, not unit 0's nor none"},
    {"unit 2 textured, units 0 and 1 off", &TextureOnOneUnitOnly<MesaTexSets, 2, false>, &TextureOnOneUnitOnly<BoardTexSets, 2, false>, 0, 0, 0, "unit 2 samples by its own coordinates"},
    {"unit 1 textured, unit 0 off, generated", &TextureOnOneUnitOnly<MesaTexSets, 1, true>, &TextureOnOneUnitOnly<BoardTexSets, 1, true>, 0, 0, 0, "unit 1 samples by the coordinates it generates"},
    {"ARB fragment program reads two sets", &FragmentProgramTexCoords<MesaTexSets, false, false>, &FragmentProgramTexCoords<BoardTexSets, false, false>, 0, 0, 0, "the given sets 0 and 1 reach the program with no unit enabled; interpolated values round alike"},
    {"ARB fragment program reads two generated sets", &FragmentProgramTexCoords<MesaTexSets, true, false>, &FragmentProgramTexCoords<BoardTexSets, true, false>, 0, 0, 0, "the object- and eye-linear sets reach the program in place of the given ones"},
    {"GLSL fragment shader alone reads two sets", &FragmentProgramTexCoords<MesaTexSets, false, true>, &FragmentProgramTexCoords<BoardTexSets, false, true>, 0, 0, 0, "gl_TexCoord[0] and [1] from the fixed-function vertex stage, no unit enabled"},
    {"GLSL fragment shader alone reads two generated sets", &FragmentProgramTexCoords<MesaTexSets, true, true>, &FragmentProgramTexCoords<BoardTexSets, true, true>, 0, 0, 0, "the generated sets reach gl_TexCoord[0] and [1]"},
    {"GLSL fragment shader alone reads gl_FragCoord.z and .w", &FragmentPositionDepth<MesaFragDepth, DepthReader::kGlslAlone>, &FragmentPositionDepth<BoardFragDepth, DepthReader::kGlslAlone>, 0, 0, 0, "the window depth and 1/w under the fixed-function vertex stage, two depth ranges"},
    {"ARB fragment program reads fragment.position.z and .w", &FragmentPositionDepth<MesaFragDepth, DepthReader::kArbFixed>, &FragmentPositionDepth<BoardFragDepth, DepthReader::kArbFixed>, 0, 0, 0, "the window depth and 1/w under the fixed-function vertex stage"},
    {"ARB fragment program reads fragment.position.z and .w under an ARB vertex program", &FragmentPositionDepth<MesaFragDepth, DepthReader::kArbUnderArbVertex>, &FragmentPositionDepth<BoardFragDepth, DepthReader::kArbUnderArbVertex>, 0, 0, 0, "the vertex program's clip z and w reach the fragment program"},
    {"ARB vertex program LIT", &ArbLitBands<MesaFragDepth, false>, &ArbLitBands<BoardFragDepth, false>, 0, 0, 0, "LIT's y and z per band"},
    {"ARB vertex program constant array of 128 through ARL", &ArbConstantArrayThroughAddress<MesaFragDepth>, &ArbConstantArrayThroughAddress<BoardFragDepth>, 0, 0, 0, "each vertex's entry of the array, read from the constant-buffer texture at its base level"},
    {"ARB fragment program LIT", &ArbLitBands<MesaFragDepth, true>, &ArbLitBands<BoardFragDepth, true>, 0, 0, 0, "LIT's y and z per band"},
    {"draw buffer GL_NONE writes depth and stencil, no colour", &DrawBufferNoneWritesDepthAndStencil<MesaFragDepth>, &DrawBufferNoneWritesDepthAndStencil<BoardFragDepth>, 0, 0, 0, "the quad drawn to no buffer leaves no colour; its depth and stencil show exactly"},
    {"draw buffers of a GL_NONE entry and the window's", &DrawBuffersWithANoneEntry<MesaFragDepth>, &DrawBuffersWithANoneEntry<BoardFragDepth>, 0, 0, 0, "gl_FragColor added once where a draw buffer is GL_NONE, never under glDrawBuffer(GL_NONE)"},
    // clang-format on
    // clang-format off
    // Culling both faces: polygons filled, as lines and as points all culled; lines and points drawn.
    {"both faces culled, polygons filled", &CullsEveryPolygon<MesaCull, GL_FILL, GL_FILL>, &CullsEveryPolygon<BoardCull, GL_FILL, GL_FILL>, 0, 0, 0, "no polygon of any draw path drawn; the lines, points and the mesh of lines drawn alike"},
    {"both faces culled, front as lines, back as points", &CullsEveryPolygon<MesaCull, GL_LINE, GL_POINT>, &CullsEveryPolygon<BoardCull, GL_LINE, GL_POINT>, 0, 0, 0, "polygons drawn as lines or points are polygons for culling: none drawn"},
    {"both faces culled, front as points, back as lines", &CullsEveryPolygon<MesaCull, GL_POINT, GL_LINE>, &CullsEveryPolygon<BoardCull, GL_POINT, GL_LINE>, 0, 0, 0, "polygons drawn as lines or points are polygons for culling: none drawn"},
    {"both faces culled under a GLSL vertex shader", &CullsEveryPolygon<MesaCull, GL_LINE, GL_FILL, true>, &CullsEveryPolygon<BoardCull, GL_LINE, GL_FILL, true>, 0, 0, 0, "the shader's draws cull every polygon too; its lines and points drawn alike"},
    // Indexed triangles compact overall whose every batch would reach two bands far apart.
#define R7V_BANDS_ROW(name, type, bound) {name, &BandsOfFarApartQuads<Mesa, type, bound>, &BandsOfFarApartQuads<Board, type, bound>, 0, 0, 0, "batches cut where their indices would span more vertices than the store holds"}
    R7V_BANDS_ROW("banded 16-bit indexed triangles, element buffer", GL_UNSIGNED_SHORT, true),
    R7V_BANDS_ROW("banded 32-bit indexed triangles, client indices", GL_UNSIGNED_INT, false),
#undef R7V_BANDS_ROW
    // clang-format on
    // clang-format off
    // An attribute bound to GL index 0 reads the vertex, however it is given.
    {"GLSL attribute bound to index 0, attribute arrays", &GlslAttributeBoundToIndexZero<MesaAttr0, Attr0Feed::kAttribArray>, &GlslAttributeBoundToIndexZero<BoardAttr0, Attr0Feed::kAttribArray>, 0, 0, 0, "glVertexAttribPointer(0) places the triangles the attribute bound to 0 reads"},
    {"GLSL attribute bound to index 0, glVertexAttrib", &GlslAttributeBoundToIndexZero<MesaAttr0, Attr0Feed::kImmediate>, &GlslAttributeBoundToIndexZero<BoardAttr0, Attr0Feed::kImmediate>, 0, 0, 0, "glVertexAttrib(0) between glBegin and glEnd gives each vertex"},
    {"GLSL attribute bound to index 0, the vertex array", &GlslAttributeBoundToIndexZero<MesaAttr0, Attr0Feed::kVertexArray>, &GlslAttributeBoundToIndexZero<BoardAttr0, Attr0Feed::kVertexArray>, 0, 0, 0, "glVertexPointer feeds the attribute bound to 0"},
    {"GLSL matrix bound to index 0", &GlslAttributeBoundToIndexZero<MesaAttr0, Attr0Feed::kMatrix>, &GlslAttributeBoundToIndexZero<BoardAttr0, Attr0Feed::kMatrix>, 0, 0, 0, "its first column is the vertex, its second generic attribute 1"},
    // Depth textures: the depth texture modes, comparisons, the GLSL shadow samplers, a depth stage between colour ones.
    {"depth texture modes, nearest", &DepthTextureModes<MesaDepthTex, GL_NEAREST>, &DepthTextureModes<BoardDepthTex, GL_NEAREST>, 0, 0, 0, "the depth read as (d, d, d, 1), (d, d, d, d) and (0, 0, 0, d), replacing the colour's channels it gives"},
    {"depth texture modes, linear", &DepthTextureModes<MesaDepthTex, GL_LINEAR>, &DepthTextureModes<BoardDepthTex, GL_LINEAR>, 0, 0, 0, "the depths filtered, then read by the mode"},
    {"depth textures of three sizes clamped to a border colour", &DepthTextureBorders<MesaDepthTex>, &DepthTextureBorders<BoardDepthTex>, 0, 0, 0, "the border's red as the depth, read as luminance, for each format in turn in one unit; linear blends it with the edge depths"},
    {"depth texture compared, nearest, luminance", &DepthTextureCompared<MesaDepthTex, GL_NEAREST, GL_LUMINANCE>, &DepthTextureCompared<BoardDepthTex, GL_NEAREST, GL_LUMINANCE>, 0, 0, 0, "r clamped to 0 and 1, compared with the depth by each function: 0 or 1"},
    {"depth texture compared, nearest, alpha", &DepthTextureCompared<MesaDepthTex, GL_NEAREST, GL_ALPHA>, &DepthTextureCompared<BoardDepthTex, GL_NEAREST, GL_ALPHA>, 0, 0, 0, "the comparison's result read as alpha"},
    {"depth texture compared, linear, intensity", &DepthTextureCompared<MesaDepthTex, GL_LINEAR, GL_INTENSITY>, &DepthTextureCompared<BoardDepthTex, GL_LINEAR, GL_INTENSITY>, 0, 0, 0, "each of the four texels compared, the results weighted as the filter weighs texels"},
    {"depth texture modes, blended", &DepthTextureModes<MesaDepthTex, GL_NEAREST, GL_DEPTH_COMPONENT24, GL_BLEND>, &DepthTextureModes<BoardDepthTex, GL_NEAREST, GL_DEPTH_COMPONENT24, GL_BLEND>, 0, 0, 0, "GL_BLEND mixes the colour and the environment colour by the depth read as luminance or intensity; alpha mixes only the alpha"},
    {"depth texture modes, modulated", &DepthTextureModes<MesaDepthTex, GL_NEAREST, GL_DEPTH_COMPONENT24, GL_MODULATE>, &DepthTextureModes<BoardDepthTex, GL_NEAREST, GL_DEPTH_COMPONENT24, GL_MODULATE>, 0, 0, 0, "the colour times the depth read by each mode"},
    {"depth texture combined by colour", &DepthTextureCombined<MesaDepthTex, GL_SRC_COLOR>, &DepthTextureCombined<BoardDepthTex, GL_SRC_COLOR>, 0, 0, 0, "GL_COMBINE: the depth's colour by its mode times the constant"},
    {"depth texture combined by alpha", &DepthTextureCombined<MesaDepthTex, GL_SRC_ALPHA>, &DepthTextureCombined<BoardDepthTex, GL_SRC_ALPHA>, 0, 0, 0, "GL_COMBINE: the depth's alpha by its mode (1, d, d) times the constant"},
    {"depth texture of float depths", &DepthTextureModes<MesaDepthTex, GL_NEAREST, GL_DEPTH_COMPONENT, GL_REPLACE, true>, &DepthTextureModes<BoardDepthTex, GL_NEAREST, GL_DEPTH_COMPONENT, GL_REPLACE, true>, 0, 0, 0, "depths given as floats, 1.0 among them"},
    {"depth texture modes, 24-bit", &DepthTextureModes<MesaDepthTex, GL_LINEAR, GL_DEPTH_COMPONENT24>, &DepthTextureModes<BoardDepthTex, GL_LINEAR, GL_DEPTH_COMPONENT24>, 0, 0, 0, "texel format 125: the depth in the top 24 bits, read as format 92 is"},
    {"depth texture compared, 24-bit", &DepthTextureCompared<MesaDepthTex, GL_NEAREST, GL_LUMINANCE, GL_DEPTH_COMPONENT24>, &DepthTextureCompared<BoardDepthTex, GL_NEAREST, GL_LUMINANCE, GL_DEPTH_COMPONENT24>, 0, 0, 0, "the 24-bit depths compared"},
    {"depth texture between colour textures", &DepthTextureBetweenColourTextures<MesaDepthTex>, &DepthTextureBetweenColourTextures<BoardDepthTex>, 0, 0, 0, "the depth read as luminance, and the colour texture after it as its colour"},
    {"GLSL shadow samplers", &GlslShadowSamplers<MesaDepthTex>, &GlslShadowSamplers<BoardDepthTex>, 0, 0, 0, "texture2D of a depth texture read as intensity after a border colour; shadow2D, shadow2DProj and shadow1D compared"},
    {"2D depth texture compared, ARB program, luminance", &DepthTextureComparedBy<MesaDepthTex, GL_TEXTURE_2D, ShadowSampler::Arb, GL_LUMINANCE>, &DepthTextureComparedBy<BoardDepthTex, GL_TEXTURE_2D, ShadowSampler::Arb, GL_LUMINANCE>, 0, 0, 0, "every function's result c of r against the depth read as (c, c, c, 1)"},
    {"2D depth texture compared, ARB program, intensity", &DepthTextureComparedBy<MesaDepthTex, GL_TEXTURE_2D, ShadowSampler::Arb, GL_INTENSITY>, &DepthTextureComparedBy<BoardDepthTex, GL_TEXTURE_2D, ShadowSampler::Arb, GL_INTENSITY>, 0, 0, 0, "every function's result c of r against the depth read as (c, c, c, c)"},
    // No ARB program row in the depth mode GL_ALPHA: OSMesa there writes
    // white where the comparison passes now and then (as if the program
    // kept the mode of the row before it), while GL_ALPHA gives (0, 0, 0, c),
    // which the board draws, as OSMesa does in GLSL.
    {"2D depth texture compared, GLSL, luminance", &DepthTextureComparedBy<MesaDepthTex, GL_TEXTURE_2D, ShadowSampler::Glsl, GL_LUMINANCE>, &DepthTextureComparedBy<BoardDepthTex, GL_TEXTURE_2D, ShadowSampler::Glsl, GL_LUMINANCE>, 0, 0, 0, "every function's result c of r against the depth read as (c, c, c, 1)"},
    {"2D depth texture compared, GLSL, intensity", &DepthTextureComparedBy<MesaDepthTex, GL_TEXTURE_2D, ShadowSampler::Glsl, GL_INTENSITY>, &DepthTextureComparedBy<BoardDepthTex, GL_TEXTURE_2D, ShadowSampler::Glsl, GL_INTENSITY>, 0, 0, 0, "every function's result c of r against the depth read as (c, c, c, c)"},
    {"2D depth texture compared, GLSL, alpha", &DepthTextureComparedBy<MesaDepthTex, GL_TEXTURE_2D, ShadowSampler::Glsl, GL_ALPHA>, &DepthTextureComparedBy<BoardDepthTex, GL_TEXTURE_2D, ShadowSampler::Glsl, GL_ALPHA>, 0, 0, 0, "every function's result c of r against the depth read as (0, 0, 0, c)"},
    {"rectangle depth texture compared, fixed function, luminance", &DepthTextureComparedBy<MesaDepthTex, GL_TEXTURE_RECTANGLE_ARB, ShadowSampler::Fixed, GL_LUMINANCE>, &DepthTextureComparedBy<BoardDepthTex, GL_TEXTURE_RECTANGLE_ARB, ShadowSampler::Fixed, GL_LUMINANCE>, 0, 0, 0, "every function's result c of r against the depth read as (c, c, c, 1)"},
    {"rectangle depth texture compared, fixed function, intensity", &DepthTextureComparedBy<MesaDepthTex, GL_TEXTURE_RECTANGLE_ARB, ShadowSampler::Fixed, GL_INTENSITY>, &DepthTextureComparedBy<BoardDepthTex, GL_TEXTURE_RECTANGLE_ARB, ShadowSampler::Fixed, GL_INTENSITY>, 0, 0, 0, "every function's result c of r against the depth read as (c, c, c, c)"},
    {"rectangle depth texture compared, fixed function, alpha", &DepthTextureComparedBy<MesaDepthTex, GL_TEXTURE_RECTANGLE_ARB, ShadowSampler::Fixed, GL_ALPHA>, &DepthTextureComparedBy<BoardDepthTex, GL_TEXTURE_RECTANGLE_ARB, ShadowSampler::Fixed, GL_ALPHA>, 0, 0, 0, "every function's result c of r against the depth read as (0, 0, 0, c)"},
    {"rectangle depth texture compared, ARB program, luminance", &DepthTextureComparedBy<MesaDepthTex, GL_TEXTURE_RECTANGLE_ARB, ShadowSampler::Arb, GL_LUMINANCE>, &DepthTextureComparedBy<BoardDepthTex, GL_TEXTURE_RECTANGLE_ARB, ShadowSampler::Arb, GL_LUMINANCE>, 0, 0, 0, "every function's result c of r against the depth read as (c, c, c, 1)"},
    {"rectangle depth texture compared, ARB program, intensity", &DepthTextureComparedBy<MesaDepthTex, GL_TEXTURE_RECTANGLE_ARB, ShadowSampler::Arb, GL_INTENSITY>, &DepthTextureComparedBy<BoardDepthTex, GL_TEXTURE_RECTANGLE_ARB, ShadowSampler::Arb, GL_INTENSITY>, 0, 0, 0, "every function's result c of r against the depth read as (c, c, c, c)"},
    {"rectangle depth texture compared, GLSL, luminance", &DepthTextureComparedBy<MesaDepthTex, GL_TEXTURE_RECTANGLE_ARB, ShadowSampler::Glsl, GL_LUMINANCE>, &DepthTextureComparedBy<BoardDepthTex, GL_TEXTURE_RECTANGLE_ARB, ShadowSampler::Glsl, GL_LUMINANCE>, 0, 0, 0, "every function's result c of r against the depth read as (c, c, c, 1)"},
    {"rectangle depth texture compared, GLSL, intensity", &DepthTextureComparedBy<MesaDepthTex, GL_TEXTURE_RECTANGLE_ARB, ShadowSampler::Glsl, GL_INTENSITY>, &DepthTextureComparedBy<BoardDepthTex, GL_TEXTURE_RECTANGLE_ARB, ShadowSampler::Glsl, GL_INTENSITY>, 0, 0, 0, "every function's result c of r against the depth read as (c, c, c, c)"},
    {"rectangle depth texture compared, GLSL, alpha", &DepthTextureComparedBy<MesaDepthTex, GL_TEXTURE_RECTANGLE_ARB, ShadowSampler::Glsl, GL_ALPHA>, &DepthTextureComparedBy<BoardDepthTex, GL_TEXTURE_RECTANGLE_ARB, ShadowSampler::Glsl, GL_ALPHA>, 0, 0, 0, "every function's result c of r against the depth read as (0, 0, 0, c)"},
    // Packed client types into two-dimensional textures of each colour texel format.
    {"packed client types into a 4 x 4 GL_RGBA8", &TexturePackedClientTypes4x4<MesaOneD, GL_RGBA8>, &TexturePackedClientTypes4x4<BoardOneD, GL_RGBA8>, 0, 0, 0, "each packed type's fields as GL 2.0 3.6.4 orders them for its format, swapped bytes too; the colour scaled by its alpha"},
    {"packed client types into a 4 x 4 GL_RGB8", &TexturePackedClientTypes4x4<MesaOneD, GL_RGB8>, &TexturePackedClientTypes4x4<BoardOneD, GL_RGB8>, 0, 0, 0, "as GL_RGBA8, the alpha 1 (an RGB texture keeps none)"},
    {"packed client types into a 4 x 4 GL_RGB5_A1", &TexturePackedClientTypes4x4<MesaOneD, GL_RGB5_A1>, &TexturePackedClientTypes4x4<BoardOneD, GL_RGB5_A1>, 0, 0, 0, "five bits of each colour and one of alpha"},
    {"packed client types into a 4 x 4 GL_RGBA4", &TexturePackedClientTypes4x4<MesaOneD, GL_RGBA4>, &TexturePackedClientTypes4x4<BoardOneD, GL_RGBA4>, 0, 0, 0, "four bits of each component"},
    {"packed client types into a 4 x 4 GL_RGB8, modulated", &TexturePackedClientTypes4x4<MesaOneD, GL_RGB8, false, 0, GL_MODULATE>, &TexturePackedClientTypes4x4<BoardOneD, GL_RGB8, false, 0, GL_MODULATE>, 0, 0, 0, "the colour times the texel's, the alpha the fragment's (an RGB texture keeps none)"},
    {"glCopyTexImage1D as GL_COMPRESSED_RGB", &CopyTexImage1d<MesaOneD, GL_COMPRESSED_RGB>, &CopyTexImage1d<BoardOneD, GL_COMPRESSED_RGB>, 0, 0, 0, "kept uncompressed on a 1D texture, still without alpha: the replaced colour keeps the fragment's"},
    {"border colour of each base format", &TextureBorderByBaseFormat<MesaOneD>, &TextureBorderByBaseFormat<BoardOneD>, 0, 0, 0, "the border colour taken as the texture's base format (GL 2.0 3.8.8): RGB alpha 1, luminance (R, R, R, 1), intensity R, alpha only A"},
    {"border colour of each base format, modulated", &TextureBorderByBaseFormat<MesaOneD, GL_MODULATE>, &TextureBorderByBaseFormat<BoardOneD, GL_MODULATE>, 0, 0, 0, "as replaced, the alpha the fragment's times the border's as its base format reads it: 1 for luminance"},
    {"packed client types re-given to one 4 x 4 GL_RGBA8", &TexturePackedClientTypes4x4<MesaOneD, GL_RGBA8, true>, &TexturePackedClientTypes4x4<BoardOneD, GL_RGBA8, true>, 0, 0, 0, "each image re-given to one texture is read in its own storage's order, GL_BGRA data's too"},
    {"packed client types re-given to one 4 x 4 texture, GL_RGB5_A1 and GL_RGBA4 by turns", &TexturePackedClientTypes4x4<MesaOneD, GL_RGB5_A1, true, GL_RGBA4>, &TexturePackedClientTypes4x4<BoardOneD, GL_RGB5_A1, true, GL_RGBA4>, 0, 0, 0, "each image read in its own 16-bit format, not the one it replaced"},
    // clang-format on
    // clang-format off
    // Polygons past one vertex batch drawn as lines and points, and lines under a point polygon mode.
    {"polygon of 9000 vertices as lines, glDrawArrays", &LargePolygonOutline<MesaRaster, GL_LINE, OutlineDraw::Arrays, 9000>, &LargePolygonOutline<BoardRaster, GL_LINE, OutlineDraw::Arrays, 9000>, 0, 0, 0, "only the boundary edges: no chord where the polygon would be split into batches"},
    {"polygon of 9000 vertices as lines, glMultiDrawArrays", &LargePolygonOutline<MesaCull, GL_LINE, OutlineDraw::MultiArrays, 9000>, &LargePolygonOutline<BoardCull, GL_LINE, OutlineDraw::MultiArrays, 9000>, 0, 0, 0, "only the boundary edges of each polygon, the small one before the large one"},
    {"polygon of 9000 vertices as lines, glBegin", &LargePolygonOutline<MesaRaster, GL_LINE, OutlineDraw::Immediate, 9000>, &LargePolygonOutline<BoardRaster, GL_LINE, OutlineDraw::Immediate, 9000>, 0, 0, 0, "only the boundary edges: no chord where the polygon would be split into batches"},
    {"lines, front polygon mode points, software vertex path", &LinesUnderAPointPolygonMode<MesaRaster, GL_POINT, GL_LINE>, &LinesUnderAPointPolygonMode<BoardRaster, GL_POINT, GL_LINE>, 0, 0, 0, "lines are not polygons: their colours interpolate whatever the polygon modes"},
    {"lines, both polygon modes points, software vertex path", &LinesUnderAPointPolygonMode<MesaRaster, GL_POINT, GL_POINT>, &LinesUnderAPointPolygonMode<BoardRaster, GL_POINT, GL_POINT>, 0, 0, 0, "lines are not polygons: their colours interpolate whatever the polygon modes"},
    {"polygon of 1000 vertices as lines, late in a batch", &LargePolygonOutline<MesaRaster, GL_LINE, OutlineDraw::ImmediateLate, 1000>, &LargePolygonOutline<BoardRaster, GL_LINE, OutlineDraw::ImmediateLate, 1000>, 0, 0, 0, "a polygon that fits a batch is not split where it meets the batch's end"},
    {"polygon of 1000 vertices as points, late in a batch", &LargePolygonOutline<MesaRaster, GL_POINT, OutlineDraw::ImmediateLate, 1000>, &LargePolygonOutline<BoardRaster, GL_POINT, OutlineDraw::ImmediateLate, 1000>, 10, 0, 0, "each vertex once; pairs of neighbouring pixels one point apart, as for 9000 vertices"},
    {"polygon of 1000 vertices as lines, late in a batch, GLSL", &LargePolygonOutline<MesaRaster, GL_LINE, OutlineDraw::GlslLate, 1000>, &LargePolygonOutline<BoardRaster, GL_LINE, OutlineDraw::GlslLate, 1000>, 0, 0, 0, "the vertex shader's polygon is not split at the batch's end either"},
// clang-format on
// clang-format off
    // Mipmapped cube maps and volumes.
#define R7V_CUBE_MIP(min, mag) &CubeMapMipmaps<MesaKinds, min, mag>, &CubeMapMipmaps<BoardKinds, min, mag>
#define R7V_VOLUME_MIP(w, h, d, min, mag) &VolumeMipmaps<MesaKinds, w, h, d, min, mag>, &VolumeMipmaps<BoardKinds, w, h, d, min, mag>
    {"cube map mipmaps, trilinear", R7V_CUBE_MIP(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR), 0, 0, 0, "each face's levels where the allocation lays them out, the level of detail from the face's s and t"},
    {"cube map mipmaps, nearest of nearest", R7V_CUBE_MIP(GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST), 0, 0, 0, "the nearest level of each face, its nearest texel"},
    {"3D texture mipmaps 16 x 16 x 16, trilinear", R7V_VOLUME_MIP(16, 16, 16, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR), 0, 0, 0, "each level's slices where the allocation lays them out"},
    {"3D texture mipmaps 16 x 16 x 16, nearest of nearest", R7V_VOLUME_MIP(16, 16, 16, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST), 0, 0, 0, "the nearest level, its nearest texel"},
    {"3D texture mipmaps 32 x 16 x 4, trilinear", R7V_VOLUME_MIP(32, 16, 4, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR), 0, 0, 0, "a chain whose depth reaches 1 before its width"},
    {"3D texture mipmaps 16 x 16 x 32, linear of nearest", R7V_VOLUME_MIP(16, 16, 32, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR), 0, 0, 0, "a volume of 32 slices, in large tiles"},
#define R7V_CUBE_MIP_OF(internal) &CubeMapMipmaps<MesaKinds, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, internal>, &CubeMapMipmaps<BoardKinds, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, internal>
#define R7V_VOLUME_MIP_OF(w, h, d, internal) &VolumeMipmaps<MesaKinds, w, h, d, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, internal>, &VolumeMipmaps<BoardKinds, w, h, d, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, internal>
    {"cube map mipmaps of GL_RGBA16F, trilinear", R7V_CUBE_MIP_OF(GL_RGBA16F_ARB), 0, 0, 0, "each face's levels of halves where the allocation lays them out"},
    {"cube map mipmaps of GL_RGBA32F, trilinear", R7V_CUBE_MIP_OF(GL_RGBA32F_ARB), 0, 0, 0, "each face's levels of floats where the allocation lays them out, in large tiles"},
    {"3D texture mipmaps 16 x 16 x 16 of GL_RGBA16F, trilinear", R7V_VOLUME_MIP_OF(16, 16, 16, GL_RGBA16F_ARB), 0, 0, 0, "each level's slices of halves where the allocation lays them out"},
    {"3D texture mipmaps 32 x 16 x 4 of GL_RGBA16F, trilinear", R7V_VOLUME_MIP_OF(32, 16, 4, GL_RGBA16F_ARB), 0, 0, 0, "a chain of halves whose depth reaches 1 before its width"},
    {"3D texture mipmaps 16 x 16 x 16 of GL_RGBA32F, trilinear", R7V_VOLUME_MIP_OF(16, 16, 16, GL_RGBA32F_ARB), 0, 0, 0, "each level's slices of floats where the allocation lays them out, in large tiles"},
#undef R7V_VOLUME_MIP_OF
#undef R7V_CUBE_MIP_OF
#undef R7V_VOLUME_MIP
#undef R7V_CUBE_MIP
    // Biased samples: the bias, from the coordinates' w, added to the unit's before the clamp.
    {"GLSL texture2D, a bias of -1", &GlslBias2d<MesaBias, -4>, &GlslBias2d<BoardBias, -4>, 0, 0, 0, "the trilinear scene's levels of detail less one, from the quads' computed coordinates"},
    {"GLSL texture2D, a bias of 0.5", &GlslBias2d<MesaBias, 2>, &GlslBias2d<BoardBias, 2>, 2, 0, 0, "the trilinear scene's levels of detail plus 0.5, from the quads' computed coordinates; two level blends round two steps apart (GL allows lambda approximations)"},
    {"GLSL texture2D, a bias of 2", &GlslBias2d<MesaBias, 8>, &GlslBias2d<BoardBias, 8>, 0, 0, 0, "the trilinear scene's levels of detail plus 2, the last two quads at the last level"},
    {"GLSL texture2D, a bias from a uniform", &GlslBias2d<MesaBias, 6, true>, &GlslBias2d<BoardBias, 6, true>, 0, 0, 0, "a uniform's 1.5 added to the levels of detail"},
    {"GLSL textureCube, a bias of -1", &GlslBiasCube<MesaBias, -4>, &GlslBiasCube<BoardBias, -4>, 0, 0, 0, "each face's levels of detail less one"},
    {"GLSL textureCube, a bias of 0.5", &GlslBiasCube<MesaBias, 2>, &GlslBiasCube<BoardBias, 2>, 0, 0, 0, "each face's levels of detail plus 0.5"},
    {"GLSL textureCube, a bias of 2", &GlslBiasCube<MesaBias, 8>, &GlslBiasCube<BoardBias, 8>, 0, 0, 0, "each face's levels of detail plus 2"},
    {"GLSL textureCube, a bias from a uniform", &GlslBiasCube<MesaBias, 6, true>, &GlslBiasCube<BoardBias, 6, true>, 0, 0, 0, "a uniform's 1.5 added to each face's levels of detail"},
    {"ARB fragment program TXB, 2D", &ArbTxb<MesaBias, false>, &ArbTxb<BoardBias, false>, 1, 0, 0, "w, interpolated, added to the level of detail: -1, 0.5, 2 and 1.25 running to 0; one level blend rounds two steps apart (GL allows lambda approximations)"},
    {"GLSL texture2D, a bias, one level", &GlslBias2d<MesaBias, 4, false, false>, &GlslBias2d<BoardBias, 4, false, false>, 0, 0, 0, "a biased sample of one nearest level: the nearest texel at any level of detail"},
    {"GLSL textureCube, a bias, one level", &GlslBiasCube<MesaBias, 4, false, false>, &GlslBiasCube<BoardBias, 4, false, false>, 0, 0, 0, "a biased cube sample of one nearest level: each face's nearest texel at any level of detail"},
    {"ARB fragment program TXB, cube map", &ArbTxb<MesaBias, true>, &ArbTxb<BoardBias, true>, 0, 0, 0, "w's 1.5 added to each face's levels of detail"},
    // clang-format on
    // clang-format off
    // Generic attribute arrays of bytes and shorts: sizes 1 to 4, tight and padded, client memory and a buffer object.
    {"generic attribute arrays of GL_BYTE", R7V_ATTRIB_SCENE(GL_BYTE, GL_FALSE), 0, 0, 0, "each value reaches the program as its integer"},
    {"generic attribute arrays of GL_BYTE, normalised", R7V_ATTRIB_SCENE(GL_BYTE, GL_TRUE), 0, 0, 0, "c / 127, -128 reading -1"},
    {"generic attribute arrays of GL_UNSIGNED_BYTE", R7V_ATTRIB_SCENE(GL_UNSIGNED_BYTE, GL_FALSE), 0, 0, 0, "each value reaches the program as its integer"},
    {"generic attribute arrays of GL_UNSIGNED_BYTE, normalised", R7V_ATTRIB_SCENE(GL_UNSIGNED_BYTE, GL_TRUE), 0, 0, 0, "c / 255"},
    {"generic attribute arrays of GL_SHORT", R7V_ATTRIB_SCENE(GL_SHORT, GL_FALSE), 0, 0, 0, "each value reaches the program as its integer"},
    {"generic attribute arrays of GL_SHORT, normalised", R7V_ATTRIB_SCENE(GL_SHORT, GL_TRUE), 0, 0, 0, "c / 32767, -32768 reading -1"},
    {"generic attribute arrays of GL_UNSIGNED_SHORT", R7V_ATTRIB_SCENE(GL_UNSIGNED_SHORT, GL_FALSE), 0, 0, 0, "each value reaches the program as its integer"},
    {"generic attribute arrays of GL_UNSIGNED_SHORT, normalised", R7V_ATTRIB_SCENE(GL_UNSIGNED_SHORT, GL_TRUE), 0, 0, 0, "c / 65535"},
    {"arrays of a deleted buffer, then its name reused", &ArraysOfADeletedBufferThenItsName<MesaAttribs>,
     &ArraysOfADeletedBufferThenItsName<BoardAttribs>, 0, 0, 0,
     "both fans drawn from their own buffer's vertices; coverage exact"},
    {"colour arrays of bytes and shorts", R7V_SCENE(ColourArraysOfBytesAndShorts), 0, 0, 0, "each type normalised, negative values reading 0"},
    // clang-format on
    // clang-format off
    // The texture environment of every mode and base format over a grey window, blended by the fragment's alpha.
    {"texture env REPLACE on ALPHA over grey", &TextureEnvBlendedOverGrey<Mesa, GL_REPLACE, GL_ALPHA>, &TextureEnvBlendedOverGrey<Board, GL_REPLACE, GL_ALPHA>, 0, 0, 0, "texels from float RGBA, an RGB one opaque; GL's environment over the quad's last colour, coordinates interpolated"},
    {"texture env REPLACE on LUMINANCE over grey", &TextureEnvBlendedOverGrey<Mesa, GL_REPLACE, GL_LUMINANCE>, &TextureEnvBlendedOverGrey<Board, GL_REPLACE, GL_LUMINANCE>, 0, 0, 0, "texels from float RGBA, an RGB one opaque; GL's environment over the quad's last colour, coordinates interpolated"},
    {"texture env REPLACE on LUMINANCE_ALPHA over grey", &TextureEnvBlendedOverGrey<Mesa, GL_REPLACE, GL_LUMINANCE_ALPHA>, &TextureEnvBlendedOverGrey<Board, GL_REPLACE, GL_LUMINANCE_ALPHA>, 0, 0, 0, "texels from float RGBA, an RGB one opaque; GL's environment over the quad's last colour, coordinates interpolated"},
    {"texture env REPLACE on INTENSITY over grey", &TextureEnvBlendedOverGrey<Mesa, GL_REPLACE, GL_INTENSITY>, &TextureEnvBlendedOverGrey<Board, GL_REPLACE, GL_INTENSITY>, 0, 0, 0, "texels from float RGBA, an RGB one opaque; GL's environment over the quad's last colour, coordinates interpolated"},
    {"texture env REPLACE on RGB over grey", &TextureEnvBlendedOverGrey<Mesa, GL_REPLACE, GL_RGB>, &TextureEnvBlendedOverGrey<Board, GL_REPLACE, GL_RGB>, 0, 0, 0, "texels from float RGBA, an RGB one opaque; GL's environment over the quad's last colour, coordinates interpolated"},
    {"texture env REPLACE on RGBA over grey", &TextureEnvBlendedOverGrey<Mesa, GL_REPLACE, GL_RGBA>, &TextureEnvBlendedOverGrey<Board, GL_REPLACE, GL_RGBA>, 0, 0, 0, "texels from float RGBA, an RGB one opaque; GL's environment over the quad's last colour, coordinates interpolated"},
    {"texture env MODULATE on ALPHA over grey", &TextureEnvBlendedOverGrey<Mesa, GL_MODULATE, GL_ALPHA>, &TextureEnvBlendedOverGrey<Board, GL_MODULATE, GL_ALPHA>, 0, 0, 0, "texels from float RGBA, an RGB one opaque; GL's environment over the quad's last colour, coordinates interpolated"},
    {"texture env MODULATE on LUMINANCE over grey", &TextureEnvBlendedOverGrey<Mesa, GL_MODULATE, GL_LUMINANCE>, &TextureEnvBlendedOverGrey<Board, GL_MODULATE, GL_LUMINANCE>, 0, 0, 0, "texels from float RGBA, an RGB one opaque; GL's environment over the quad's last colour, coordinates interpolated"},
    {"texture env MODULATE on LUMINANCE_ALPHA over grey", &TextureEnvBlendedOverGrey<Mesa, GL_MODULATE, GL_LUMINANCE_ALPHA>, &TextureEnvBlendedOverGrey<Board, GL_MODULATE, GL_LUMINANCE_ALPHA>, 0, 0, 0, "texels from float RGBA, an RGB one opaque; GL's environment over the quad's last colour, coordinates interpolated"},
    {"texture env MODULATE on INTENSITY over grey", &TextureEnvBlendedOverGrey<Mesa, GL_MODULATE, GL_INTENSITY>, &TextureEnvBlendedOverGrey<Board, GL_MODULATE, GL_INTENSITY>, 0, 0, 0, "texels from float RGBA, an RGB one opaque; GL's environment over the quad's last colour, coordinates interpolated"},
    {"texture env MODULATE on RGB over grey", &TextureEnvBlendedOverGrey<Mesa, GL_MODULATE, GL_RGB>, &TextureEnvBlendedOverGrey<Board, GL_MODULATE, GL_RGB>, 0, 0, 0, "texels from float RGBA, an RGB one opaque; GL's environment over the quad's last colour, coordinates interpolated"},
    {"texture env MODULATE on RGBA over grey", &TextureEnvBlendedOverGrey<Mesa, GL_MODULATE, GL_RGBA>, &TextureEnvBlendedOverGrey<Board, GL_MODULATE, GL_RGBA>, 0, 0, 0, "texels from float RGBA, an RGB one opaque; GL's environment over the quad's last colour, coordinates interpolated"},
    {"texture env DECAL on RGB over grey", &TextureEnvBlendedOverGrey<Mesa, GL_DECAL, GL_RGB>, &TextureEnvBlendedOverGrey<Board, GL_DECAL, GL_RGB>, 0, 0, 0, "texels from float RGBA, an RGB one opaque; GL's environment over the quad's last colour, coordinates interpolated"},
    {"texture env DECAL on RGBA over grey", &TextureEnvBlendedOverGrey<Mesa, GL_DECAL, GL_RGBA>, &TextureEnvBlendedOverGrey<Board, GL_DECAL, GL_RGBA>, 0, 0, 0, "texels from float RGBA, an RGB one opaque; GL's environment over the quad's last colour, coordinates interpolated"},
    {"texture env BLEND on ALPHA over grey", &TextureEnvBlendedOverGrey<Mesa, GL_BLEND, GL_ALPHA>, &TextureEnvBlendedOverGrey<Board, GL_BLEND, GL_ALPHA>, 0, 0, 0, "texels from float RGBA, an RGB one opaque; GL's environment over the quad's last colour, coordinates interpolated"},
    {"texture env BLEND on LUMINANCE over grey", &TextureEnvBlendedOverGrey<Mesa, GL_BLEND, GL_LUMINANCE>, &TextureEnvBlendedOverGrey<Board, GL_BLEND, GL_LUMINANCE>, 0, 0, 0, "texels from float RGBA, an RGB one opaque; GL's environment over the quad's last colour, coordinates interpolated"},
    {"texture env BLEND on LUMINANCE_ALPHA over grey", &TextureEnvBlendedOverGrey<Mesa, GL_BLEND, GL_LUMINANCE_ALPHA>, &TextureEnvBlendedOverGrey<Board, GL_BLEND, GL_LUMINANCE_ALPHA>, 0, 0, 0, "texels from float RGBA, an RGB one opaque; GL's environment over the quad's last colour, coordinates interpolated"},
    {"texture env BLEND on INTENSITY over grey", &TextureEnvBlendedOverGrey<Mesa, GL_BLEND, GL_INTENSITY>, &TextureEnvBlendedOverGrey<Board, GL_BLEND, GL_INTENSITY>, 0, 0, 0, "texels from float RGBA, an RGB one opaque; GL's environment over the quad's last colour, coordinates interpolated"},
    {"texture env BLEND on RGB over grey", &TextureEnvBlendedOverGrey<Mesa, GL_BLEND, GL_RGB>, &TextureEnvBlendedOverGrey<Board, GL_BLEND, GL_RGB>, 0, 0, 0, "texels from float RGBA, an RGB one opaque; GL's environment over the quad's last colour, coordinates interpolated"},
    {"texture env BLEND on RGBA over grey", &TextureEnvBlendedOverGrey<Mesa, GL_BLEND, GL_RGBA>, &TextureEnvBlendedOverGrey<Board, GL_BLEND, GL_RGBA>, 0, 0, 0, "texels from float RGBA, an RGB one opaque; GL's environment over the quad's last colour, coordinates interpolated"},
    {"texture env ADD on ALPHA over grey", &TextureEnvBlendedOverGrey<Mesa, GL_ADD, GL_ALPHA>, &TextureEnvBlendedOverGrey<Board, GL_ADD, GL_ALPHA>, 0, 0, 0, "texels from float RGBA, an RGB one opaque; GL's environment over the quad's last colour, coordinates interpolated"},
    {"texture env ADD on LUMINANCE over grey", &TextureEnvBlendedOverGrey<Mesa, GL_ADD, GL_LUMINANCE>, &TextureEnvBlendedOverGrey<Board, GL_ADD, GL_LUMINANCE>, 0, 0, 0, "texels from float RGBA, an RGB one opaque; GL's environment over the quad's last colour, coordinates interpolated"},
    {"texture env ADD on LUMINANCE_ALPHA over grey", &TextureEnvBlendedOverGrey<Mesa, GL_ADD, GL_LUMINANCE_ALPHA>, &TextureEnvBlendedOverGrey<Board, GL_ADD, GL_LUMINANCE_ALPHA>, 0, 0, 0, "texels from float RGBA, an RGB one opaque; GL's environment over the quad's last colour, coordinates interpolated"},
    {"texture env ADD on INTENSITY over grey", &TextureEnvBlendedOverGrey<Mesa, GL_ADD, GL_INTENSITY>, &TextureEnvBlendedOverGrey<Board, GL_ADD, GL_INTENSITY>, 0, 0, 0, "texels from float RGBA, an RGB one opaque; GL's environment over the quad's last colour, coordinates interpolated"},
    {"texture env ADD on RGB over grey", &TextureEnvBlendedOverGrey<Mesa, GL_ADD, GL_RGB>, &TextureEnvBlendedOverGrey<Board, GL_ADD, GL_RGB>, 0, 0, 0, "texels from float RGBA, an RGB one opaque; GL's environment over the quad's last colour, coordinates interpolated"},
    {"texture env ADD on RGBA over grey", &TextureEnvBlendedOverGrey<Mesa, GL_ADD, GL_RGBA>, &TextureEnvBlendedOverGrey<Board, GL_ADD, GL_RGBA>, 0, 0, 0, "texels from float RGBA, an RGB one opaque; GL's environment over the quad's last colour, coordinates interpolated"},
    {"GLSL texel of LUMINANCE", &GlslTexelOfBaseFormat<Mesa, 0, GL_LUMINANCE>, &GlslTexelOfBaseFormat<Board, 0, GL_LUMINANCE>, 0, 0, 0, "each channel of the texel as GL's base format gives it: luminance (L, L, L, 1), intensity (I, I, I, I), RGB (R, G, B, 1)"},
    {"GLSL texel of LUMINANCE_ALPHA", &GlslTexelOfBaseFormat<Mesa, 0, GL_LUMINANCE_ALPHA>, &GlslTexelOfBaseFormat<Board, 0, GL_LUMINANCE_ALPHA>, 0, 0, 0, "each channel of the texel as GL's base format gives it: luminance (L, L, L, 1), intensity (I, I, I, I), RGB (R, G, B, 1)"},
    {"GLSL texel of INTENSITY", &GlslTexelOfBaseFormat<Mesa, 0, GL_INTENSITY>, &GlslTexelOfBaseFormat<Board, 0, GL_INTENSITY>, 0, 0, 0, "each channel of the texel as GL's base format gives it: luminance (L, L, L, 1), intensity (I, I, I, I), RGB (R, G, B, 1)"},
    {"GLSL texel of RGB", &GlslTexelOfBaseFormat<Mesa, 0, GL_RGB>, &GlslTexelOfBaseFormat<Board, 0, GL_RGB>, 0, 0, 0, "each channel of the texel as GL's base format gives it: luminance (L, L, L, 1), intensity (I, I, I, I), RGB (R, G, B, 1)"},
    {"GLSL texel of RGBA", &GlslTexelOfBaseFormat<Mesa, 0, GL_RGBA>, &GlslTexelOfBaseFormat<Board, 0, GL_RGBA>, 0, 0, 0, "each channel of the texel as GL's base format gives it: luminance (L, L, L, 1), intensity (I, I, I, I), RGB (R, G, B, 1)"},
    {"GLSL texel of LUMINANCE re-given after ALPHA", &GlslTexelOfBaseFormat<Mesa, GL_ALPHA, GL_LUMINANCE>, &GlslTexelOfBaseFormat<Board, GL_ALPHA, GL_LUMINANCE>, 0, 0, 0, "each channel of the texel as GL's base format gives it: luminance (L, L, L, 1), intensity (I, I, I, I), RGB (R, G, B, 1)"},
    {"GLSL texel of LUMINANCE_ALPHA re-given after ALPHA", &GlslTexelOfBaseFormat<Mesa, GL_ALPHA, GL_LUMINANCE_ALPHA>, &GlslTexelOfBaseFormat<Board, GL_ALPHA, GL_LUMINANCE_ALPHA>, 0, 0, 0, "each channel of the texel as GL's base format gives it: luminance (L, L, L, 1), intensity (I, I, I, I), RGB (R, G, B, 1)"},
    {"GLSL texel of INTENSITY re-given after ALPHA", &GlslTexelOfBaseFormat<Mesa, GL_ALPHA, GL_INTENSITY>, &GlslTexelOfBaseFormat<Board, GL_ALPHA, GL_INTENSITY>, 0, 0, 0, "each channel of the texel as GL's base format gives it: luminance (L, L, L, 1), intensity (I, I, I, I), RGB (R, G, B, 1)"},
    {"GLSL texel of RGB re-given after ALPHA", &GlslTexelOfBaseFormat<Mesa, GL_ALPHA, GL_RGB>, &GlslTexelOfBaseFormat<Board, GL_ALPHA, GL_RGB>, 0, 0, 0, "each channel of the texel as GL's base format gives it: luminance (L, L, L, 1), intensity (I, I, I, I), RGB (R, G, B, 1)"},
    {"GLSL texel of RGBA re-given after ALPHA", &GlslTexelOfBaseFormat<Mesa, GL_ALPHA, GL_RGBA>, &GlslTexelOfBaseFormat<Board, GL_ALPHA, GL_RGBA>, 0, 0, 0, "each channel of the texel as GL's base format gives it: luminance (L, L, L, 1), intensity (I, I, I, I), RGB (R, G, B, 1)"},
    // The banded triangles under a GLSL program, every index size and source.
#define R7V_GLSL_BANDS_ROW(name, type, bound) {name, &BandsOfFarApartQuads<Mesa, type, bound, true>, &BandsOfFarApartQuads<Board, type, bound, true>, 0, 0, 0, "each batch of a GLSL draw reads the indices the driver wrote for it"}
    R7V_GLSL_BANDS_ROW("GLSL banded 16-bit indexed triangles, element buffer", GL_UNSIGNED_SHORT, true),
    R7V_GLSL_BANDS_ROW("GLSL banded 32-bit indexed triangles, element buffer", GL_UNSIGNED_INT, true),
    R7V_GLSL_BANDS_ROW("GLSL banded 16-bit indexed triangles, client indices", GL_UNSIGNED_SHORT, false),
    R7V_GLSL_BANDS_ROW("GLSL banded 32-bit indexed triangles, client indices", GL_UNSIGNED_INT, false),
#undef R7V_GLSL_BANDS_ROW
    {"glCopyTexImage1D as GL_RGBA16F", &CopyTexImage1d<MesaOneD, GL_RGBA16F_ARB>, &CopyTexImage1d<BoardOneD, GL_RGBA16F_ARB>, 0, 0, 0, "the copied row kept as half floats, its alpha with it"},
    {"glCopyTexImage1D as GL_RGBA32F", &CopyTexImage1d<MesaOneD, GL_RGBA32F_ARB>, &CopyTexImage1d<BoardOneD, GL_RGBA32F_ARB>, 0, 0, 0, "the copied row kept as floats, its alpha with it"},
    // ARB fragment programs split into sub-programs that hand each other values.
    {"ARB fragment program, two KILs", &ArbTwoKils<MesaKill, 0>, &ArbTwoKils<BoardKill, 0>, 1, 1, 1, "kept where red is at least 0.3 and below 0.85 and green at least 0.2 and below 0.9; a fragment within rounding of an edge may be kept on one side only"},
    {"ARB fragment program, a chain of 60 multiply-adds", &ArbLongChain<MesaKill, 60>, &ArbLongChain<BoardKill, 60>, 0, 0, 0, "three sub-programs, each handing the running value on; the same single-precision operations on each side; coverage exact"},
    {"ARB fragment program, 5 dependent 1D samples", &ArbDependentSamples1d<MesaOneDArb, 5>, &ArbDependentSamples1d<BoardOneDArb, 5>, 0, 0, 0, "five sub-programs, one per sample; nearest texels, each sample at the red of the one before; coverage exact"},
    {"ARB fragment program of 689 rotating adds", &ArbRotatingAdds<MesaKill, 689>, &ArbRotatingAdds<BoardKill, 689>, 0, 0, 0, "one literal constant register per step, as many as the program's registers hold; the folded sums saturate alike"},
    {"ARB fragment program, two KILs, the second on a product", &ArbTwoKils<MesaKill, 1>, &ArbTwoKils<BoardKill, 1>, 1, 1, 1, "the second test and the colour from the first test's difference; a fragment within rounding of an edge may be kept on one side only"},
    {"ARB fragment program, overlapping quads added", &OverlappingQuadsAddedInSubPrograms<MesaKill>, &OverlappingQuadsAddedInSubPrograms<BoardKill>, 0, 0, 0, "four quads of one glBegin, each handing its own running value from sub-program to sub-program where they overlap"},
    {"ARB fragment program, a folded quad strip", &FoldedQuadStripInSubPrograms<MesaKill>, &FoldedQuadStripInSubPrograms<BoardKill>, 0, 0, 0, "where the strip's second quad folds back over its first, each quad's colours count once"},
    {"ARB fragment program, client indices after many patches", &ChainedElementsAfterManyPatches<MesaChain, 8, 6, 60, false>, &ChainedElementsAfterManyPatches<BoardChain, 8, 6, 60, false>, 0, 0, 0, "the triangle of the indices given, with the quads and triangles before it; coverage exact"},
    {"ARB fragment program of 120 steps, client indices after many patches", &ChainedElementsAfterManyPatches<MesaChain, 8, 6, 120, false>, &ChainedElementsAfterManyPatches<BoardChain, 8, 6, 120, false>, 0, 0, 0, "five sub-programs; the triangle of the indices given, with the quads and triangles before it; coverage exact"},
    {"ARB fragment program of 120 steps, client indices in a new buffer", &ChainedElementsAfterManyPatches<MesaChain, 0, 0, 120, true>, &ChainedElementsAfterManyPatches<BoardChain, 0, 0, 120, true>, 0, 0, 0, "five sub-programs, whose state takes more patches than a first buffer's lists hold; the triangle of the indices given"},
    {"ARB fragment program, overlapping triangles of an element buffer", &OverlappingIndexedTrianglesInSubPrograms<MesaKill>, &OverlappingIndexedTrianglesInSubPrograms<BoardKill>, 0, 0, 0, "a batch a triangle: where the two overlap, each hands its own running value from sub-program to sub-program"},
    {"ARB fragment program, a folded triangle strip", &FoldedTriangleStripInSubPrograms<MesaKill, false>, &FoldedTriangleStripInSubPrograms<BoardKill, false>, 0, 0, 0, "a batch a triangle, each odd one in GL's winding; where the last two fold back over the first two, each triangle's colours count once"},
    {"ARB fragment program, a folded triangle strip, back faces culled", &FoldedTriangleStripInSubPrograms<MesaKill, true>, &FoldedTriangleStripInSubPrograms<BoardKill, true>, 0, 0, 0, "only the last two triangles, which face the viewer, are drawn"},
    {"ARB fragment program, a self-crossing line strip", &SelfCrossingLinesInSubPrograms<MesaKillLines, GL_LINE_STRIP, false>, &SelfCrossingLinesInSubPrograms<BoardKillLines, GL_LINE_STRIP, false>, 8, 8, 8, "a batch a segment; where segments cross, each counts once; lines of width 1"},
    {"ARB fragment program, a self-crossing line loop", &SelfCrossingLinesInSubPrograms<MesaKillLines, GL_LINE_LOOP, false>, &SelfCrossingLinesInSubPrograms<BoardKillLines, GL_LINE_LOOP, false>, 8, 8, 8, "a batch a segment, the last closing the loop; where segments cross, each counts once; lines of width 1"},
    {"ARB fragment program, a self-crossing stippled line strip", &SelfCrossingLinesInSubPrograms<MesaKillLines, GL_LINE_STRIP, true>, &SelfCrossingLinesInSubPrograms<BoardKillLines, GL_LINE_STRIP, true>, 8, 8, 8, "the board starts the stipple count anew with each batch: the strip stays one batch so that its pattern runs on, and where its segments cross they share link entries"},
    {"ARB fragment program, a self-crossing stippled line loop", &SelfCrossingLinesInSubPrograms<MesaKillLines, GL_LINE_LOOP, true>, &SelfCrossingLinesInSubPrograms<BoardKillLines, GL_LINE_LOOP, true>, 8, 8, 8, "as the self-crossing stippled strip: the loop stays one batch, and where its segments cross they share link entries"},
    {"ARB fragment program, a stippled line strip round an outline", &StippledOutlineInSubPrograms<MesaKillLines, GL_LINE_STRIP>, &StippledOutlineInSubPrograms<BoardKillLines, GL_LINE_STRIP>, 0, 0, 0, "one batch, its segments meeting only at their shared vertices; the pattern runs on at factor 3"},
    {"ARB fragment program, a stippled line loop round an outline", &StippledOutlineInSubPrograms<MesaKillLines, GL_LINE_LOOP>, &StippledOutlineInSubPrograms<BoardKillLines, GL_LINE_LOOP>, 0, 0, 0, "one batch; the pattern runs on into the closing segment"},
    {"ARB fragment program, a folded strip of 32-bit client indices", &FoldedIndexedStripInSubPrograms<MesaChain>, &FoldedIndexedStripInSubPrograms<BoardChain>, 0, 0, 0, "two triangles a batch, each batch after the first continuing the strip with its winding; where the last two fold back over the first two, each counts once"},
    {"ARB fragment program, a strip of an element buffer folded over its shared edge", &FoldedIndexedStripOverItsSharedEdge<MesaChain, IndexSource::kElementBuffer16, false>, &FoldedIndexedStripOverItsSharedEdge<BoardChain, IndexSource::kElementBuffer16, false>, 0, 0, 0, "a batch a triangle, the odd one in GL's winding; where the second folds back over the first, each counts once"},
    {"ARB fragment program, a strip of an element buffer folded over its shared edge, back faces culled", &FoldedIndexedStripOverItsSharedEdge<MesaChain, IndexSource::kElementBuffer16, true>, &FoldedIndexedStripOverItsSharedEdge<BoardChain, IndexSource::kElementBuffer16, true>, 0, 0, 0, "the odd triangle, which winds clockwise, is culled"},
    {"ARB fragment program, a strip of 8-bit client indices folded over its shared edge, back faces culled", &FoldedIndexedStripOverItsSharedEdge<MesaChain, IndexSource::kClientRange8, true>, &FoldedIndexedStripOverItsSharedEdge<BoardChain, IndexSource::kClientRange8, true>, 0, 0, 0, "glDrawRangeElements; the odd triangle, which winds clockwise, is culled"},
    {"ARB fragment program, a strip of 32-bit client indices folded over its shared edge", &FoldedIndexedStripOverItsSharedEdge<MesaChain, IndexSource::kClient32, false>, &FoldedIndexedStripOverItsSharedEdge<BoardChain, IndexSource::kClient32, false>, 0, 0, 0, "a batch a triangle, the odd one in GL's winding; where the second folds back over the first, each counts once"},
    {"triangle strip of five indices of an element buffer", &IndexedStripOfAnOddCount<MesaChain, IndexSource::kElementBuffer16, false>, &IndexedStripOfAnOddCount<BoardChain, IndexSource::kElementBuffer16, false>, 0, 0, 0, "one batch: the strip's odd count ends on a whole triangle, which is drawn"},
    {"triangle strip of five 32-bit client indices, flat shaded", &IndexedStripOfAnOddCount<MesaChain, IndexSource::kClient32, true>, &IndexedStripOfAnOddCount<BoardChain, IndexSource::kClient32, true>, 0, 0, 0, "one batch, its last triangle drawn; each triangle in the colour of its last vertex"},
    {"ARB fragment program, a self-crossing line strip of an element buffer", &SelfCrossingIndexedLinesInSubPrograms<MesaChain, GL_LINE_STRIP, IndexSource::kElementBuffer16>, &SelfCrossingIndexedLinesInSubPrograms<BoardChain, GL_LINE_STRIP, IndexSource::kElementBuffer16>, 8, 8, 8, "a batch a segment; where segments cross, each counts once; lines of width 1"},
    {"ARB fragment program, a self-crossing line strip of 8-bit client indices", &SelfCrossingIndexedLinesInSubPrograms<MesaChain, GL_LINE_STRIP, IndexSource::kClientRange8>, &SelfCrossingIndexedLinesInSubPrograms<BoardChain, GL_LINE_STRIP, IndexSource::kClientRange8>, 8, 8, 8, "glDrawRangeElements, a batch a segment; where segments cross, each counts once; lines of width 1"},
    {"ARB fragment program, a self-crossing line loop of an element buffer", &SelfCrossingIndexedLinesInSubPrograms<MesaChain, GL_LINE_LOOP, IndexSource::kElementBuffer16>, &SelfCrossingIndexedLinesInSubPrograms<BoardChain, GL_LINE_LOOP, IndexSource::kElementBuffer16>, 8, 8, 8, "a batch a segment, the closing one from the first index; where segments cross, each counts once; lines of width 1"},
    {"ARB fragment program, a self-crossing line loop of 32-bit client indices", &SelfCrossingIndexedLinesInSubPrograms<MesaChain, GL_LINE_LOOP, IndexSource::kClient32>, &SelfCrossingIndexedLinesInSubPrograms<BoardChain, GL_LINE_LOOP, IndexSource::kClient32>, 8, 8, 8, "a batch a segment, the closing one from the first index; where segments cross, each counts once; lines of width 1"},
    {"ARB fragment program, overlapping triangles of glDrawRangeElements and glMultiDrawElements", &OverlappingRangeAndMultiDrawElementsInSubPrograms<MesaChain>, &OverlappingRangeAndMultiDrawElementsInSubPrograms<BoardChain>, 4, 0, 0, "16-bit and widened 8-bit client indices, a batch a triangle; each triangle's colours count once where they overlap; up to six triangles added over a pixel, each sum rounded to 8 bits on its own, so a few pixels are 2 apart"},
    {"GLSL chain, a flat-shaded folded triangle strip", &FlatShadedInSubPrograms<MesaChain, GL_TRIANGLE_STRIP, FlatDraw::kArrays, false>, &FlatShadedInSubPrograms<BoardChain, GL_TRIANGLE_STRIP, FlatDraw::kArrays, false>, 0, 0, 0, "a shader split into sub-programs that all read gl_Color, a batch a triangle: each triangle in the colour of its last vertex in every sub-program, the odd ones too"},
    {"GLSL chain, a flat-shaded folded strip of glDrawRangeElements", &FlatShadedInSubPrograms<MesaChain, GL_TRIANGLE_STRIP, FlatDraw::kRange8, false>, &FlatShadedInSubPrograms<BoardChain, GL_TRIANGLE_STRIP, FlatDraw::kRange8, false>, 0, 0, 0, "8-bit client indices: each triangle in the colour of its last vertex"},
    {"GLSL chain, a flat-shaded folded strip of an element buffer", &FlatShadedInSubPrograms<MesaChain, GL_TRIANGLE_STRIP, FlatDraw::kElementBuffer16, false>, &FlatShadedInSubPrograms<BoardChain, GL_TRIANGLE_STRIP, FlatDraw::kElementBuffer16, false>, 0, 0, 0, "16-bit indices of a buffer: each triangle in the colour of its last vertex"},
    {"GLSL chain, a flat-shaded triangle fan", &FlatShadedInSubPrograms<MesaChain, GL_TRIANGLE_FAN, FlatDraw::kArrays, false>, &FlatShadedInSubPrograms<BoardChain, GL_TRIANGLE_FAN, FlatDraw::kArrays, false>, 0, 0, 0, "a batch a triangle, each after the first naming the centre apart from its rim vertices: every triangle drawn, in the colour of its last vertex"},
    {"GLSL chain, a flat-shaded triangle fan of glDrawRangeElements", &FlatShadedInSubPrograms<MesaChain, GL_TRIANGLE_FAN, FlatDraw::kRange8, false>, &FlatShadedInSubPrograms<BoardChain, GL_TRIANGLE_FAN, FlatDraw::kRange8, false>, 0, 0, 0, "8-bit client indices: every triangle in the colour of its last vertex"},
    {"GLSL chain, a flat-shaded polygon", &FlatShadedInSubPrograms<MesaChain, GL_POLYGON, FlatDraw::kArrays, false>, &FlatShadedInSubPrograms<BoardChain, GL_POLYGON, FlatDraw::kArrays, false>, 0, 0, 0, "the whole polygon in the colour of its first vertex"},
    {"GLSL chain, a flat-shaded line strip", &FlatShadedInSubPrograms<MesaChain, GL_LINE_STRIP, FlatDraw::kArrays, false>, &FlatShadedInSubPrograms<BoardChain, GL_LINE_STRIP, FlatDraw::kArrays, false>, 0, 0, 0, "a batch a segment, each in the colour of its last vertex; lines of width 1"},
    {"GLSL chain, a flat-shaded folded quad strip", &FlatShadedInSubPrograms<MesaChain, GL_QUAD_STRIP, FlatDraw::kArrays, false>, &FlatShadedInSubPrograms<BoardChain, GL_QUAD_STRIP, FlatDraw::kArrays, false>, 0, 0, 0, "each quad in the colour of its last vertex, where the second folds back over the first too"},
    {"GLSL chain, a flat-shaded line loop of an element buffer", &FlatShadedInSubPrograms<MesaChain, GL_LINE_LOOP, FlatDraw::kElementBuffer16, false>, &FlatShadedInSubPrograms<BoardChain, GL_LINE_LOOP, FlatDraw::kElementBuffer16, false>, 0, 0, 0, "a batch a segment, each in the colour of its last vertex, the closing one in the first vertex's; lines of width 1"},
    {"ARB chain, a flat-shaded folded triangle strip", &FlatShadedInSubPrograms<MesaChain, GL_TRIANGLE_STRIP, FlatDraw::kArrays, false>, &FlatShadedInSubPrograms<BoardChain, GL_TRIANGLE_STRIP, FlatDraw::kArrays, true>, 0, 0, 0, "the board runs the chain as an ARB program reading fragment.color, OSMesa as the GLSL shader (its ARB path colours flat triangles by their first vertex): each triangle in the colour of its last vertex"},
    {"ARB chain, a flat-shaded triangle fan", &FlatShadedInSubPrograms<MesaChain, GL_TRIANGLE_FAN, FlatDraw::kArrays, false>, &FlatShadedInSubPrograms<BoardChain, GL_TRIANGLE_FAN, FlatDraw::kArrays, true>, 0, 0, 0, "the ARB program on the board, the GLSL shader on OSMesa: every triangle drawn, in the colour of its last vertex"},
    {"ARB fragment program, two KILs on overlapping triangles", &OverlappingTrianglesKilledInSubPrograms<MesaKill>, &OverlappingTrianglesKilledInSubPrograms<BoardKill>, 0, 0, 0, "a killed triangle over a kept one kills none of its fragments"},
    {"ARB fragment program, 16 dependent 1D samples", &ArbDependentSamples1d<MesaOneDArb, 16>, &ArbDependentSamples1d<BoardOneDArb, 16>, 0, 0, 0, "a sub-program per sample and the vertex stage's three, 19 passes; nearest texels, each sample at the red of the one before; coverage exact"},
    {"ARB fragment program, a chain of 520 multiply-adds", &ArbLongChain<MesaKill, 520>, &ArbLongChain<BoardKill, 520>, 0, 0, 0, "about twenty sub-programs, more passes than a pipeline holds in place; the same single-precision operations on each side; coverage exact"},
    {"GLSL a chain of 24 dependent texture reads", &GlslChainOfDependentReads<MesaGlsl, 24>,
     &GlslChainOfDependentReads<BoardGlsl, 24>, 0, 0, 0,
     "24 pixel programs beside the vertex stage's, more passes than a pipeline holds in place"},
    {"GLSL samples of all 16 units, each under a test, summed", &GlslSamplesOfEveryUnit<MesaUnits, 16>,
     &GlslSamplesOfEveryUnit<BoardUnits, 16>, 0, 0, 0,
     "nearest texels of every unit but the named one, summed in single precision on both sides; a pass per unit"},
    // The same chain under the depth test, over a cleared depth and an earlier quad.
    {"ARB fragment program, a chain of 60 multiply-adds under the depth test", &ArbLongChainUnderTheDepthTest<MesaKill>, &ArbLongChainUnderTheDepthTest<BoardKill>, 0, 0, 0, "the last sub-program writes no depth: each fragment keeps its interpolated depth"},
    {"GLSL chain of 60 multiply-adds under the depth test", &GlslLongChainUnderTheDepthTest<MesaKill>, &GlslLongChainUnderTheDepthTest<BoardKill>, 0, 0, 0, "the last sub-program writes no depth: each fragment keeps its interpolated depth"},
    {"edge flags, immediate polygons as lines", &EdgeFlaggedPolygons<MesaEdge, GL_LINE, EdgeSource::Immediate>, &EdgeFlaggedPolygons<BoardEdge, GL_LINE, EdgeSource::Immediate>, 8, 8, 8, "an edge whose first vertex is flagged off is not drawn; lines of width 1"},
    {"edge flags, immediate polygons as points", &EdgeFlaggedPolygons<MesaEdge, GL_POINT, EdgeSource::Immediate>, &EdgeFlaggedPolygons<BoardEdge, GL_POINT, EdgeSource::Immediate>, 0, 0, 0, "a vertex flagged off is not drawn; 3-pixel points"},
    {"edge flags, a display list's polygons as lines", &EdgeFlaggedPolygons<MesaEdge, GL_LINE, EdgeSource::List>, &EdgeFlaggedPolygons<BoardEdge, GL_LINE, EdgeSource::List>, 8, 8, 8, "the list keeps each vertex's flag"},
    {"edge flags, an edge-flag array's polygons as lines", &EdgeFlaggedPolygons<MesaEdge, GL_LINE, EdgeSource::Array>, &EdgeFlaggedPolygons<BoardEdge, GL_LINE, EdgeSource::Array>, 8, 8, 8, "each vertex's flag from the array"},
    {"edge flags, an edge-flag array's polygons as points", &EdgeFlaggedPolygons<MesaEdge, GL_POINT, EdgeSource::Array>, &EdgeFlaggedPolygons<BoardEdge, GL_POINT, EdgeSource::Array>, 0, 0, 0, "each vertex's flag from the array"},
    {"edge flags under a GLSL vertex shader, immediate polygons as lines", &EdgeFlaggedPolygons<MesaEdge, GL_LINE, EdgeSource::Immediate, EdgeStage::Glsl>, &EdgeFlaggedPolygons<BoardEdge, GL_LINE, EdgeSource::Immediate, EdgeStage::Glsl>, 8, 8, 8, "the flags pass the shader by: each polygon drawn as the segments of its flagged edges, the first flag of GL_FALSE coming inside an open primitive"},
    {"edge flags under a GLSL vertex shader, immediate polygons as points", &EdgeFlaggedPolygons<MesaEdge, GL_POINT, EdgeSource::Immediate, EdgeStage::Glsl>, &EdgeFlaggedPolygons<BoardEdge, GL_POINT, EdgeSource::Immediate, EdgeStage::Glsl>, 0, 0, 0, "each polygon drawn as the points of its flagged vertices"},
    {"edge flags under a GLSL vertex shader, a display list's polygons as lines", &EdgeFlaggedPolygons<MesaEdge, GL_LINE, EdgeSource::List, EdgeStage::Glsl>, &EdgeFlaggedPolygons<BoardEdge, GL_LINE, EdgeSource::List, EdgeStage::Glsl>, 8, 8, 8, "the list keeps each vertex's flag"},
    {"edge flags under a GLSL vertex shader, an edge-flag array's polygons as lines", &EdgeFlaggedPolygons<MesaEdge, GL_LINE, EdgeSource::Array, EdgeStage::Glsl>, &EdgeFlaggedPolygons<BoardEdge, GL_LINE, EdgeSource::Array, EdgeStage::Glsl>, 8, 8, 8, "each vertex's flag from the array"},
    {"edge flags under a GLSL vertex shader, an edge-flag array's polygons as points", &EdgeFlaggedPolygons<MesaEdge, GL_POINT, EdgeSource::Array, EdgeStage::Glsl>, &EdgeFlaggedPolygons<BoardEdge, GL_POINT, EdgeSource::Array, EdgeStage::Glsl>, 0, 0, 0, "each vertex's flag from the array"},
    {"edge flags under a GLSL vertex shader, buffer-object polygons of glDrawElements as lines", &EdgeFlaggedPolygons<MesaEdge, GL_LINE, EdgeSource::Elements, EdgeStage::Glsl>, &EdgeFlaggedPolygons<BoardEdge, GL_LINE, EdgeSource::Elements, EdgeStage::Glsl>, 8, 8, 8, "each vertex's flag from the array in the buffer object, by its index"},
    {"edge flags under a GLSL vertex shader, buffer-object polygons of glDrawElements as points", &EdgeFlaggedPolygons<MesaEdge, GL_POINT, EdgeSource::Elements, EdgeStage::Glsl>, &EdgeFlaggedPolygons<BoardEdge, GL_POINT, EdgeSource::Elements, EdgeStage::Glsl>, 0, 0, 0, "each vertex's flag from the array in the buffer object, by its index"},
    {"edge flags under an ARB vertex program, immediate polygons as lines", &EdgeFlaggedPolygons<MesaEdge, GL_LINE, EdgeSource::Immediate, EdgeStage::Arb>, &EdgeFlaggedPolygons<BoardEdge, GL_LINE, EdgeSource::Immediate, EdgeStage::Arb>, 8, 8, 8, "the flags pass the program by, as they pass a GLSL vertex shader"},
    {"edge flags under an ARB vertex program, an edge-flag array's polygons as points", &EdgeFlaggedPolygons<MesaEdge, GL_POINT, EdgeSource::Array, EdgeStage::Arb>, &EdgeFlaggedPolygons<BoardEdge, GL_POINT, EdgeSource::Array, EdgeStage::Arb>, 0, 0, 0, "each vertex's flag from the array"},
    {"quads as additive points", &QuadsAsAdditivePoints<MesaRaster>, &QuadsAsAdditivePoints<BoardRaster>, 0, 0, 0, "each vertex of a quad or polygon once, after the edge flags above also on the software vertex path"},
    {"ARB fragment program over incomplete textures", &ArbProgramOverIncompleteTextures<MesaArbKinds>, &ArbProgramOverIncompleteTextures<BoardArbKinds>, 0, 0, 0, "an incomplete texture reads (0, 0, 0, 1); the instruction's target is sampled whatever the unit enables"},
    {"ARB fragment program over imageless 1D and 3D targets", &ArbProgramOverImagelessTargets<MesaKill>, &ArbProgramOverImagelessTargets<BoardKill>, 0, 0, 0, "each target's incomplete texture reads (0, 0, 0, 1)"},
    {"fixed function over incomplete textures", &FixedFunctionOverIncompleteTextures<Mesa>, &FixedFunctionOverIncompleteTextures<Board>, 0, 0, 0, "a unit whose texture is incomplete is as if texturing were off"},
    {"GLSL derivatives on lines and points", &GlslDerivativesOnLinesAndPoints<MesaRaster>, &GlslDerivativesOnLinesAndPoints<BoardRaster>, 8, 8, 8, "along a line the difference of the quad's two columns (rows), none across it or on a point"},
    {"fixed-function fragments under an empty GLSL program", R7V_SCENE(FixedFunctionFragmentsUnderAnEmptyProgram), 0, 0, 0, "a program of no shaders textures by the enabled units"},
    // One primitive wider than the vertex store, over a buffer's whole length.
#define R7V_WHOLE_BUFFER_ROW(name, mode, type, bound, glsl) {name, &WholeBufferWidePrimitive<Mesa, mode, type, bound, glsl>, &WholeBufferWidePrimitive<Board, mode, type, bound, glsl>, 0, 0, 0, "each vertex its index names, in index order, however far apart they lie"}
    R7V_WHOLE_BUFFER_ROW("strip zigzagging over a whole buffer, 16-bit, element buffer", GL_TRIANGLE_STRIP, GL_UNSIGNED_SHORT, true, false),
    R7V_WHOLE_BUFFER_ROW("strip zigzagging over a whole buffer, 32-bit, client indices", GL_TRIANGLE_STRIP, GL_UNSIGNED_INT, false, false),
    R7V_WHOLE_BUFFER_ROW("fan centred on a buffer's last vertex, 16-bit, client indices", GL_TRIANGLE_FAN, GL_UNSIGNED_SHORT, false, false),
    R7V_WHOLE_BUFFER_ROW("GLSL strip zigzagging over a whole buffer, 32-bit, element buffer", GL_TRIANGLE_STRIP, GL_UNSIGNED_INT, true, true),
#undef R7V_WHOLE_BUFFER_ROW
    {"polygon of 9000 vertices as points, glBegin", &LargePolygonOutline<MesaRaster, GL_POINT, OutlineDraw::Immediate, 9000>, &LargePolygonOutline<BoardRaster, GL_POINT, OutlineDraw::Immediate, 9000>, 60, 0, 0, "each vertex once, in whichever batch it falls; pairs of neighbouring pixels one point apart"},
    {"polygon of 9000 vertices as points, glDrawArrays", &LargePolygonOutline<MesaRaster, GL_POINT, OutlineDraw::Arrays, 9000>, &LargePolygonOutline<BoardRaster, GL_POINT, OutlineDraw::Arrays, 9000>, 60, 0, 0, "each vertex once, in whichever batch it falls; pairs of neighbouring pixels one point apart"},
    // Viewports and depth ranges changed between the draws of one pipeline.
    {"a viewport for each draw", &ViewportForEachDraw<MesaRaster, false>, &ViewportForEachDraw<BoardRaster, false>, 0, 0, 0, "each draw in its own viewport, none in another's"},
    {"a viewport for each array draw", &ViewportForEachDraw<MesaRaster, true>, &ViewportForEachDraw<BoardRaster, true>, 0, 0, 0, "each draw in its own viewport, none in another's"},
    {"viewports and depth ranges between draws", &ViewportsAndDepthRangesBetweenDraws<MesaRaster>, &ViewportsAndDepthRangesBetweenDraws<BoardRaster>, 0, 0, 0, "each draw mapped by its own viewport and depth range"},
    {"a viewport for each GLSL draw", &ViewportForEachDraw<MesaRaster, false, true>, &ViewportForEachDraw<BoardRaster, false, true>, 0, 0, 0, "each draw in its own viewport, none in another's"},
    {"a viewport for each GLSL array draw", &ViewportForEachDraw<MesaRaster, true, true>, &ViewportForEachDraw<BoardRaster, true, true>, 0, 0, 0, "each draw in its own viewport, none in another's"},
    {"GLSL viewports and depth ranges between draws", &ViewportsAndDepthRangesBetweenDraws<MesaRaster, true>, &ViewportsAndDepthRangesBetweenDraws<BoardRaster, true>, 0, 0, 0, "each draw mapped by its own viewport and depth range"},
    // GL's sixteen logic operations on bytes, under a colour mask and over blending.
#define R7V_LOGIC_BYTES_ROW(name, op, variant) {name, &LogicOpOnBytes<Mesa, op, variant>, &LogicOpOnBytes<Board, op, variant>, 0, 0, 0, "each operation on the source and destination bytes, exact"}
    R7V_LOGIC_BYTES_ROW("logic op on bytes, CLEAR", GL_CLEAR, 0),
    R7V_LOGIC_BYTES_ROW("logic op on bytes, AND", GL_AND, 0),
    R7V_LOGIC_BYTES_ROW("logic op on bytes, AND_REVERSE", GL_AND_REVERSE, 0),
    R7V_LOGIC_BYTES_ROW("logic op on bytes, COPY", GL_COPY, 0),
    R7V_LOGIC_BYTES_ROW("logic op on bytes, AND_INVERTED", GL_AND_INVERTED, 0),
    R7V_LOGIC_BYTES_ROW("logic op on bytes, NOOP", GL_NOOP, 0),
    R7V_LOGIC_BYTES_ROW("logic op on bytes, XOR", GL_XOR, 0),
    R7V_LOGIC_BYTES_ROW("logic op on bytes, OR", GL_OR, 0),
    R7V_LOGIC_BYTES_ROW("logic op on bytes, NOR", GL_NOR, 0),
    R7V_LOGIC_BYTES_ROW("logic op on bytes, EQUIV", GL_EQUIV, 0),
    R7V_LOGIC_BYTES_ROW("logic op on bytes, INVERT", GL_INVERT, 0),
    R7V_LOGIC_BYTES_ROW("logic op on bytes, OR_REVERSE", GL_OR_REVERSE, 0),
    R7V_LOGIC_BYTES_ROW("logic op on bytes, COPY_INVERTED", GL_COPY_INVERTED, 0),
    R7V_LOGIC_BYTES_ROW("logic op on bytes, OR_INVERTED", GL_OR_INVERTED, 0),
    R7V_LOGIC_BYTES_ROW("logic op on bytes, NAND", GL_NAND, 0),
    R7V_LOGIC_BYTES_ROW("logic op on bytes, SET", GL_SET, 0),
    R7V_LOGIC_BYTES_ROW("logic op on bytes, XOR under a colour mask", GL_XOR, 1),
    R7V_LOGIC_BYTES_ROW("logic op on bytes, AND_REVERSE over blending", GL_AND_REVERSE, 2),
#undef R7V_LOGIC_BYTES_ROW
    {"glCopyTexImage1D as GL_RGB16F", &CopyTexImage1d<MesaOneD, GL_RGB16F_ARB>, &CopyTexImage1d<BoardOneD, GL_RGB16F_ARB>, 0, 0, 0, "the copied row kept as half floats without its alpha: the replaced colour keeps the fragment's"},
    {"glCopyTexImage1D as GL_RGB32F", &CopyTexImage1d<MesaOneD, GL_RGB32F_ARB>, &CopyTexImage1d<BoardOneD, GL_RGB32F_ARB>, 0, 0, 0, "the copied row kept as floats without its alpha: the replaced colour keeps the fragment's"},
    {"a smooth triangle into a GL_RGBA16F texture", &FloatTargetDraw<Mesa, GL_RGBA16F_ARB, 0>, &FloatTargetDraw<Board, GL_RGBA16F_ARB, 0>, 0, 0, 0, "the colours stored as halves through a framebuffer object, read back as floats"},
    {"a smooth triangle into a GL_RGBA32F texture", &FloatTargetDraw<Mesa, GL_RGBA32F_ARB, 0>, &FloatTargetDraw<Board, GL_RGBA32F_ARB, 0>, 0, 0, 0, "the colours stored as floats through a framebuffer object, read back as floats"},
    {"blending into a GL_RGBA16F texture", &FloatTargetDraw<Mesa, GL_RGBA16F_ARB, 1>, &FloatTargetDraw<Board, GL_RGBA16F_ARB, 1>, 0, 0, 0, "source-alpha and additive blends over halves, the destination read as halves"},
    {"blending into a GL_RGBA32F texture", &FloatTargetDraw<Mesa, GL_RGBA32F_ARB, 1>, &FloatTargetDraw<Board, GL_RGBA32F_ARB, 1>, 0, 0, 0, "source-alpha and additive blends over floats, the destination read as floats"},
    {"a masked draw into a GL_RGBA16F texture", &FloatTargetDraw<Mesa, GL_RGBA16F_ARB, 2>, &FloatTargetDraw<Board, GL_RGBA16F_ARB, 2>, 0, 0, 0, "red and alpha written as halves, green and blue keep the clear colour"},
    {"a masked draw into a GL_RGBA32F texture", &FloatTargetDraw<Mesa, GL_RGBA32F_ARB, 2>, &FloatTargetDraw<Board, GL_RGBA32F_ARB, 2>, 0, 0, 0, "red and alpha written as floats, green and blue keep the clear colour"},
    {"GLSL into a GL_RGBA16F texture", &FloatTargetDraw<Mesa, GL_RGBA16F_ARB, 3>, &FloatTargetDraw<Board, GL_RGBA16F_ARB, 3>, 0, 0, 0, "a program's colour stored as halves"},
    {"GLSL into a GL_RGBA32F texture", &FloatTargetDraw<Mesa, GL_RGBA32F_ARB, 3>, &FloatTargetDraw<Board, GL_RGBA32F_ARB, 3>, 0, 0, 0, "a program's colour stored as floats"},
    {"a GL_RGBA16F texture drawn into, then drawn", &FloatTargetDraw<Mesa, GL_RGBA16F_ARB, 4>, &FloatTargetDraw<Board, GL_RGBA16F_ARB, 4>, 0, 0, 0, "the halves a draw left sampled by the next draw"},
    {"GLSL GL_RGBA16F texture", &GlslFloatTexture<Mesa, GL_RGBA16F_ARB, GL_RGBA>, &GlslFloatTexture<Board, GL_RGBA16F_ARB, GL_RGBA>, 0, 0, 0, "texels outside [0, 1] read unclamped, nearest and linear"},
    {"GLSL GL_RGBA32F texture", &GlslFloatTexture<Mesa, GL_RGBA32F_ARB, GL_RGBA>, &GlslFloatTexture<Board, GL_RGBA32F_ARB, GL_RGBA>, 0, 0, 0, "texels outside [0, 1] read unclamped, nearest and linear"},
    {"GLSL GL_RGB16F texture", &GlslFloatTexture<Mesa, GL_RGB16F_ARB, GL_RGB>, &GlslFloatTexture<Board, GL_RGB16F_ARB, GL_RGB>, 0, 0, 0, "RGB halves read unclamped, alpha one"},
    {"GLSL GL_RGB32F texture", &GlslFloatTexture<Mesa, GL_RGB32F_ARB, GL_RGB>, &GlslFloatTexture<Board, GL_RGB32F_ARB, GL_RGB>, 0, 0, 0, "RGB floats read unclamped, alpha one"},
    {"GLSL GL_RGBA32F texture, border", &GlslFloatTexture<Mesa, GL_RGBA32F_ARB, GL_RGBA, GL_CLAMP_TO_BORDER>, &GlslFloatTexture<Board, GL_RGBA32F_ARB, GL_RGBA, GL_CLAMP_TO_BORDER>, 0, 0, 0, "the border colour as its floats"},
    {"GLSL GL_ALPHA16F texture", &GlslFloatTexture<Mesa, GL_ALPHA16F_ARB, GL_ALPHA>, &GlslFloatTexture<Board, GL_ALPHA16F_ARB, GL_ALPHA>, 0, 0, 0, "alpha alone, colour zero"},
    {"GLSL GL_ALPHA32F texture", &GlslFloatTexture<Mesa, GL_ALPHA32F_ARB, GL_ALPHA>, &GlslFloatTexture<Board, GL_ALPHA32F_ARB, GL_ALPHA>, 0, 0, 0, "alpha alone, colour zero"},
    {"GLSL GL_LUMINANCE16F texture", &GlslFloatTexture<Mesa, GL_LUMINANCE16F_ARB, GL_LUMINANCE>, &GlslFloatTexture<Board, GL_LUMINANCE16F_ARB, GL_LUMINANCE>, 0, 0, 0, "luminance in red, green and blue, alpha one"},
    {"GLSL GL_LUMINANCE32F texture", &GlslFloatTexture<Mesa, GL_LUMINANCE32F_ARB, GL_LUMINANCE>, &GlslFloatTexture<Board, GL_LUMINANCE32F_ARB, GL_LUMINANCE>, 0, 0, 0, "luminance in red, green and blue, alpha one"},
    {"GLSL GL_LUMINANCE_ALPHA16F texture", &GlslFloatTexture<Mesa, GL_LUMINANCE_ALPHA16F_ARB, GL_LUMINANCE_ALPHA>, &GlslFloatTexture<Board, GL_LUMINANCE_ALPHA16F_ARB, GL_LUMINANCE_ALPHA>, 0, 0, 0, "luminance in red, green and blue, its alpha"},
    {"GLSL GL_LUMINANCE_ALPHA32F texture", &GlslFloatTexture<Mesa, GL_LUMINANCE_ALPHA32F_ARB, GL_LUMINANCE_ALPHA>, &GlslFloatTexture<Board, GL_LUMINANCE_ALPHA32F_ARB, GL_LUMINANCE_ALPHA>, 0, 0, 0, "luminance in red, green and blue, its alpha"},
    {"GLSL GL_INTENSITY16F texture", &GlslFloatTexture<Mesa, GL_INTENSITY16F_ARB, GL_LUMINANCE>, &GlslFloatTexture<Board, GL_INTENSITY16F_ARB, GL_LUMINANCE>, 0, 0, 0, "intensity in all four channels"},
    {"GLSL GL_INTENSITY32F texture", &GlslFloatTexture<Mesa, GL_INTENSITY32F_ARB, GL_LUMINANCE>, &GlslFloatTexture<Board, GL_INTENSITY32F_ARB, GL_LUMINANCE>, 0, 0, 0, "intensity in all four channels"},
    {"GLSL GL_ALPHA16F texture, border", &GlslFloatTexture<Mesa, GL_ALPHA16F_ARB, GL_ALPHA, GL_CLAMP_TO_BORDER>, &GlslFloatTexture<Board, GL_ALPHA16F_ARB, GL_ALPHA, GL_CLAMP_TO_BORDER>, 0, 0, 0, "the border colour read as an alpha texel: colour zero"},
    {"GLSL GL_LUMINANCE_ALPHA32F texture, border", &GlslFloatTexture<Mesa, GL_LUMINANCE_ALPHA32F_ARB, GL_LUMINANCE_ALPHA, GL_CLAMP_TO_BORDER>, &GlslFloatTexture<Board, GL_LUMINANCE_ALPHA32F_ARB, GL_LUMINANCE_ALPHA, GL_CLAMP_TO_BORDER>, 0, 0, 0, "the border's red as luminance, its alpha"},
    // Volumes and mipmap chains of 64- and 128-bit texels.
    {"3D texture of 4 x 4 x 4 as GL_RGBA16F", &VolumeWhole<MesaKinds, 4, 4, 4, GL_RGBA16F_ARB>, &VolumeWhole<BoardKinds, 4, 4, 4, GL_RGBA16F_ARB>, 0, 0, 0, "every slice's texels as halves, nearest"},
    {"3D texture of 16 x 16 x 16 as GL_RGBA16F", &VolumeWhole<MesaKinds, 16, 16, 16, GL_RGBA16F_ARB>, &VolumeWhole<BoardKinds, 16, 16, 16, GL_RGBA16F_ARB>, 0, 0, 0, "every slice's texels as halves, nearest"},
    {"3D texture of 16 x 16 x 16 as GL_RGBA32F", &VolumeWhole<MesaKinds, 16, 16, 16, GL_RGBA32F_ARB>, &VolumeWhole<BoardKinds, 16, 16, 16, GL_RGBA32F_ARB>, 0, 0, 0, "every slice's texels as floats, nearest"},
    {"3D texture of 32 x 32 x 32 as GL_RGBA16F", &VolumeWhole<MesaKinds, 32, 32, 32, GL_RGBA16F_ARB>, &VolumeWhole<BoardKinds, 32, 32, 32, GL_RGBA16F_ARB>, 0, 0, 0, "every slice's texels as halves in large tiles, nearest"},
    {"3D texture of 32 x 32 x 32 as GL_RGBA32F", &VolumeWhole<MesaKinds, 32, 32, 32, GL_RGBA32F_ARB>, &VolumeWhole<BoardKinds, 32, 32, 32, GL_RGBA32F_ARB>, 0, 0, 0, "every slice's texels as floats in large tiles, nearest"},
    {"GLSL GL_RGBA16F volume of 4 x 4 x 4", &GlslFloatVolume<MesaKinds, GL_RGBA16F_ARB, 4, 4, 4>, &GlslFloatVolume<BoardKinds, GL_RGBA16F_ARB, 4, 4, 4>, 0, 0, 0, "halves outside [0, 1] read unclamped across the slices, nearest and linear"},
    {"GLSL GL_RGBA16F volume of 16 x 16 x 8", &GlslFloatVolume<MesaKinds, GL_RGBA16F_ARB, 16, 16, 8>, &GlslFloatVolume<BoardKinds, GL_RGBA16F_ARB, 16, 16, 8>, 0, 0, 0, "halves outside [0, 1] read unclamped across the slices, nearest and linear"},
    {"GLSL GL_RGBA16F volume of 32 x 16 x 32", &GlslFloatVolume<MesaKinds, GL_RGBA16F_ARB, 32, 16, 32>, &GlslFloatVolume<BoardKinds, GL_RGBA16F_ARB, 32, 16, 32>, 0, 0, 0, "halves outside [0, 1] read unclamped across the slices in large tiles, nearest and linear"},
    {"GLSL GL_RGBA32F volume of 4 x 4 x 4", &GlslFloatVolume<MesaKinds, GL_RGBA32F_ARB, 4, 4, 4>, &GlslFloatVolume<BoardKinds, GL_RGBA32F_ARB, 4, 4, 4>, 0, 0, 0, "floats outside [0, 1] read unclamped across the slices, nearest and linear"},
    {"GLSL GL_RGBA32F volume of 16 x 16 x 8", &GlslFloatVolume<MesaKinds, GL_RGBA32F_ARB, 16, 16, 8>, &GlslFloatVolume<BoardKinds, GL_RGBA32F_ARB, 16, 16, 8>, 0, 0, 0, "floats outside [0, 1] read unclamped across the slices, nearest and linear"},
    {"GLSL GL_RGBA32F volume of 32 x 16 x 32", &GlslFloatVolume<MesaKinds, GL_RGBA32F_ARB, 32, 16, 32>, &GlslFloatVolume<BoardKinds, GL_RGBA32F_ARB, 32, 16, 32>, 0, 0, 0, "floats outside [0, 1] read unclamped across the slices in large tiles, nearest and linear"},
    {"glTexSubImage3D into a GL_RGBA16F volume", &VolumeSubImage<MesaVolume, false, GL_RGBA16F_ARB>, &VolumeSubImage<BoardVolume, false, GL_RGBA16F_ARB>, 0, 0, 0, "the box's texels as halves in slices 6 to 15, the rest of the volume kept"},
    {"glCopyTexSubImage3D into a GL_RGBA16F volume", &VolumeSubImage<MesaVolume, true, GL_RGBA16F_ARB>, &VolumeSubImage<BoardVolume, true, GL_RGBA16F_ARB>, 0, 0, 0, "the framebuffer's rectangles as halves in slices 12 and 9, the rest of the volume kept"},
    {"glCopyTexSubImage3D into a GL_RGBA32F volume", &VolumeSubImage<MesaVolume, true, GL_RGBA32F_ARB>, &VolumeSubImage<BoardVolume, true, GL_RGBA32F_ARB>, 0, 0, 0, "the framebuffer's rectangles as floats in slices 12 and 9, the rest of the volume kept"},
    {"mipmaps, a 16 x 16 chain as GL_RGBA16F", &TextureMipTiled<Mesa, 16, GL_RGBA16F_ARB>, &TextureMipTiled<Board, 16, GL_RGBA16F_ARB>, 0, 0, 0, "the packed levels of halves, their blends rounding alike"},
    {"mipmaps, a 16 x 16 chain as GL_RGBA32F", &TextureMipTiled<Mesa, 16, GL_RGBA32F_ARB>, &TextureMipTiled<Board, 16, GL_RGBA32F_ARB>, 0, 0, 0, "the packed levels of floats, their blends rounding alike"},
    {"mipmaps, a 64 x 64 chain as GL_RGBA16F", &TextureMipTiled<Mesa, 64, GL_RGBA16F_ARB>, &TextureMipTiled<Board, 64, GL_RGBA16F_ARB>, 0, 0, 0, "levels of halves in their tiles, then the packed tail, their blends rounding alike"},
    {"mipmaps, a 64 x 64 chain as GL_RGBA32F", &TextureMipTiled<Mesa, 64, GL_RGBA32F_ARB>, &TextureMipTiled<Board, 64, GL_RGBA32F_ARB>, 0, 0, 0, "levels of floats in large tiles, then the packed tail in large tiles too, their blends rounding alike"},
    {"mipmaps, a 256 x 256 chain as GL_RGBA16F", &TextureMipTiled<Mesa, 256, GL_RGBA16F_ARB>, &TextureMipTiled<Board, 256, GL_RGBA16F_ARB>, 0, 0, 0, "levels of halves in large tiles, then the packed tail, their blends rounding alike"},
    {"mipmaps, a 128 x 128 chain as GL_RGBA32F", &TextureMipTiled<Mesa, 128, GL_RGBA32F_ARB>, &TextureMipTiled<Board, 128, GL_RGBA32F_ARB>, 0, 0, 0, "levels of floats in large tiles, then the packed tail, their blends rounding alike"},
    // One buffer object holding both the vertices and the indices after them.
#define R7V_ONE_BUFFER_ROW(name, shaders, one) {name, &IndicesAfterVerticesInOneBuffer<Mesa, OneBufferShaders::shaders, one>, &IndicesAfterVerticesInOneBuffer<Board, OneBufferShaders::shaders, one>, 0, 0, 0, "the fan's vertices and indices read from one buffer, coloured by the current colour"}
    R7V_ONE_BUFFER_ROW("GLSL vertex shader alone, indices after the vertices in one buffer", VertexOnly, true),
    R7V_ONE_BUFFER_ROW("GLSL vertex shader alone, indices in a buffer of their own", VertexOnly, false),
    R7V_ONE_BUFFER_ROW("GLSL program, indices after the vertices in one buffer", Both, true),
    R7V_ONE_BUFFER_ROW("fixed function, indices after the vertices in one buffer", None, true),
#undef R7V_ONE_BUFFER_ROW
    // Client indices over client arrays right after an indexed draw over buffer objects.
#define R7V_CLIENT_AFTER_ROW(name, type, range) {name, &ClientIndicesAfterBufferObjects<MesaCull, type, range>, &ClientIndicesAfterBufferObjects<BoardCull, type, range>, 0, 0, 0, "the last draw's queued record drawn too, from client memory: both triangles"}
    R7V_CLIENT_AFTER_ROW("16-bit client indices after buffer objects", GL_UNSIGNED_SHORT, false),
    R7V_CLIENT_AFTER_ROW("32-bit client indices after buffer objects", GL_UNSIGNED_INT, false),
    R7V_CLIENT_AFTER_ROW("16-bit client range after buffer objects", GL_UNSIGNED_SHORT, true),
#undef R7V_CLIENT_AFTER_ROW
    // clang-format on
    // Loops whose counter indexes draw buffers and samplers (GLSL 1.10
    // appendix A), copied out pass by pass; last, so that the state the
    // scenes above leave their successors stays as it was.
    {"gl_FragData by a loop counter, 2 draw buffers", &DrawBufferOutputs<Mesa, 2, true, true>,
     &DrawBufferOutputs<Board, 2, true, true>, 0, 0, 0,
     "buffer k takes the colour times element k of the uniform array; coverage by the same rule"},
    {"GLSL four units of a sampler array summed by a loop", &GlslUnitsAtOneVarying<MesaUnits, 4, 1>,
     &GlslUnitsAtOneVarying<BoardUnits, 4, 1>, 0, 0, 0,
     "texture2D(s[i], st) for i from 0 to 3: each unit's nearest texels at the same place"},
    {"GLSL units 1 and 3 of a sampler array by a loop of step 2", &GlslUnitsAtOneVarying<MesaUnits, 4, 2, 1>,
     &GlslUnitsAtOneVarying<BoardUnits, 4, 2, 1>, 0, 0, 0,
     "for (int i = 1; i < 4; i += 2): the nearest texels of units 1 and 3 at the same place, averaged"},
    {"GLSL a sampler array by a loop counter, 16 units", &GlslSamplerArrayByALoopCounter<MesaUnits, 16>,
     &GlslSamplerArrayByALoopCounter<BoardUnits, 16>, 0, 0, 0,
     "the sample of the element the uniform names, one quad an index, each unit's one colour"},
    {"GLSL vertex loop of samples", &GlslVertexLoopOfSamples<MesaGlsl>, &GlslVertexLoopOfSamples<BoardGlsl>, 0, 0, 0,
     "three texture2DLod of one unit at places the counter gives, summed in the vertex program; nearest texels"},
    // ARB programs given a new text while bound and in use; last, as above.
    {"ARB vertex program given new text while bound", &ArbVertexProgramGivenNewTextWhileBound<MesaRelink, false>,
     &ArbVertexProgramGivenNewTextWhileBound<BoardRelink, false>, 0, 0, 0,
     "the second text's model-view, projection and local parameter current at its first draw"},
    {"ARB fragment program given new text while bound", &ArbFragmentProgramGivenNewTextWhileBound<MesaRelink, false>,
     &ArbFragmentProgramGivenNewTextWhileBound<BoardRelink, false>, 0, 0, 0,
     "the second text's environment parameter and fog colour current at its first draw"},
    {"ARB vertex program given a text of more parameters while bound",
     &ArbVertexProgramGivenNewTextWhileBound<MesaRelink, true>,
     &ArbVertexProgramGivenNewTextWhileBound<BoardRelink, true>, 0, 0, 0,
     "every matrix, parameter, material and light term of the longer text current at its first draw"},
    {"ARB fragment program given a text of more parameters while bound",
     &ArbFragmentProgramGivenNewTextWhileBound<MesaRelink, true>,
     &ArbFragmentProgramGivenNewTextWhileBound<BoardRelink, true>, 0, 0, 0,
     "every parameter and state term of the longer text current at its first draw"},
    {"ARB vertex program given new text while bound and disabled, then enabled",
     &ArbVertexProgramGivenNewTextWhileBound<MesaRelink, true, true>,
     &ArbVertexProgramGivenNewTextWhileBound<BoardRelink, true, true>, 0, 0, 0,
     "the longer text's uniforms current at the draw after the enable"},
    {"ARB fragment program given new text while bound and disabled, then enabled",
     &ArbFragmentProgramGivenNewTextWhileBound<MesaRelink, false, true>,
     &ArbFragmentProgramGivenNewTextWhileBound<BoardRelink, false, true>, 0, 0, 0,
     "the environment parameter and fog colour current at the draw after the enable"},
    {"ARB fragment program given a text reading fragment.position while bound",
     &ArbFragmentProgramGivenBuiltInTextWhileBound<MesaRelink, false>,
     &ArbFragmentProgramGivenBuiltInTextWhileBound<BoardRelink, false>, 0, 0, 0,
     "the window position and depth of each fragment at the new text's first draw"},
    {"ARB fragment program given a text of linear fog while bound",
     &ArbFragmentProgramGivenBuiltInTextWhileBound<MesaRelink, true>,
     &ArbFragmentProgramGivenBuiltInTextWhileBound<BoardRelink, true>, 0, 0, 0,
     "the fog colour blended by the fog start and end at the new text's first draw"},
    {"GLSL program linked again while in use", &GlslProgramLinkedAgainWhileInUse<MesaRelink>,
     &GlslProgramLinkedAgainWhileInUse<BoardRelink>, 0, 0, 0,
     "the new code's matrices, fog colour and window position current at its first draw"},
    {"GLSL chain of 60 multiply-adds writing gl_FragDepth", &GlslLongChainWritingItsDepth<MesaKill, 60>,
     &GlslLongChainWritingItsDepth<BoardKill, 60>, 0, 0, 0,
     "several sub-programs, the last one writing the depth the chain gives, from 0.1 to 0.9 across the quad's 0.5"},
    {"GLSL chain of 60 multiply-adds writing gl_FragDepth half-way", &GlslLongChainWritingItsDepth<MesaKill, 30>,
     &GlslLongChainWritingItsDepth<BoardKill, 30>, 0, 0, 0,
     "the depth of the thirtieth step, from 0.1 to 0.9, handed on through the later sub-programs to the last"},
    {"ARB set 5, lit two-sided by two lights, separate specular, colour material", &ArbLitSetsPastFour<MesaLitSets>,
     &ArbLitSetsPastFour<BoardLitSets>, 0, 0, 0,
     "fragment.texcoord[5] beside the primary and secondary colours of both faces' lighting"},
    {"GLSL set 5, lit, a light changed between draws", &GlslLitSetsLightChanged<MesaLitSets>,
     &GlslLitSetsLightChanged<BoardLitSets>, 0, 0, 0,
     "gl_TexCoord[5] beside the colour of each draw's light: new colour and direction, a point light, a local viewer"},
    {"ARB set 6 on attenuated points", &ArbAttenuatedPointsSetSix<MesaLitSets>,
     &ArbAttenuatedPointsSetSix<BoardLitSets>, 0, 0, 0,
     "fragment.texcoord[6] on points sized by their eye distance, then of the size state's 3"},
    // A depth range of no extent still clips in z.
    {"a depth range of no extent clips past near and far", &DepthRangeOfNoExtentClipsInZ<MesaRaster>,
     &DepthRangeOfNoExtentClipsInZ<BoardRaster>, 0, 0, 0,
     "cut where z crosses -w and w, in clip space as GL clips; every fragment at the one depth, then covered at 0.6"},
    {"GLSL depth range of no extent clips past near and far", &DepthRangeOfNoExtentClipsInZ<MesaRaster, true>,
     &DepthRangeOfNoExtentClipsInZ<BoardRaster, true>, 0, 0, 0,
     "as above through ftransform: the program's clip position, in the clipping copy its vertex set writes before "
     "the window position, is cut, not the window depth"},
    // Mipmapped block-compressed cube maps.
    {"mipmapped DXT1 cube map at four levels", &MipmappedCompressedCubeMapDxt1<MesaKinds>,
     &MipmappedCompressedCubeMapDxt1<BoardKinds>, 1, 1, 1,
     "each level's faces where the allocation lays them out, large ones each in tiles of their own, small ones "
     "packed a block a face; nearest texels of the one level the LOD clamp leaves are exact but for one pixel "
     "whose t lies within rounding of an edge between two texels, which takes the other"},
    {"mipmapped DXT5 cube map at four levels", &MipmappedCompressedCubeMapDxt5<MesaKinds>,
     &MipmappedCompressedCubeMapDxt5<BoardKinds>, 5, 1, 1,
     "as the DXT1 row with 16-byte blocks, whose tiles and packed blocks align otherwise: the same pixel on an "
     "edge between texels, and at four pixels of the upper quads' top rows an alpha 2 apart"},
    // A compared depth texture read at its border colour.
    {"compared depth texture at its border colour", &DepthTextureComparedAtItsBorder<MesaDepthTex>,
     &DepthTextureComparedAtItsBorder<BoardDepthTex>, 0, 0, 0,
     "r compared with the border's depth as with a texel's, nearest past the image and linear under GL_CLAMP; "
     "r stays clear of every depth at the pixel centres"},
    {"compared depth texture at levels 1 and 2", &DepthTextureComparedAtLevels<MesaDepthTex>,
     &DepthTextureComparedAtLevels<BoardDepthTex>, 0, 0, 0,
     "r compared with the depths of the one level the LOD clamp leaves, each level's own: 0 or 1"},
    {"GLSL loop of sub-programs to a uniform, drawn with two counts",
     &GlslUniformBoundLoopOfSubProgramsDrawnTwice<MesaGlsl>, &GlslUniformBoundLoopOfSubProgramsDrawnTwice<BoardGlsl>, 0,
     0, 0, "the left triangle after 3 passes of the loop, the right one after 10, each from its own count"},
    {"GLSL a sampler array by a loop counter to a uniform, 16 units",
     &GlslSamplerArrayByALoopCounter<MesaUnits, 16, 16>, &GlslSamplerArrayByALoopCounter<BoardUnits, 16, 16>, 0, 0, 0,
     "each quad the colour of the texture its index names, the loop's 16 passes from the uniform"},
    {"GLSL two-sided lit colours, front and back faces", &TwoSidedLitColoursRead<MesaLitSets, 0>,
     &TwoSidedLitColoursRead<BoardLitSets, 0>, 0, 0, 0,
     "gl_Color and gl_SecondaryColor of each face's lighting: the front material's on front faces, the back's on back"},
    {"ARB two-sided lit colours, front and back faces", &TwoSidedLitColoursRead<MesaLitSets, 1>,
     &TwoSidedLitColoursRead<BoardLitSets, 1>, 0, 0, 0,
     "fragment.color and its secondary of each face's lighting: the front material's on front faces, the back's on back"},
    {"ARB two-sided lit colour read twice with two swizzles, set 5", &TwoSidedLitColoursRead<MesaLitSets, 2>,
     &TwoSidedLitColoursRead<BoardLitSets, 2>, 0, 0, 0,
     "fragment.color whole and its alpha alone, of the face's lighting, beside fragment.texcoord[5]"},
    {"GLSL two-sided lit colour read twice with two swizzles, set 5", &TwoSidedLitColoursRead<MesaLitSets, 3>,
     &TwoSidedLitColoursRead<BoardLitSets, 3>, 0, 0, 0,
     "gl_Color.rgb and gl_Color.a of the face's lighting, beside gl_TexCoord[5]"},
    {"ARB vertex program two-sided colours read twice with two swizzles",
     &ArbVertexProgramTwoSidedColoursReadTwice<MesaLitSets>, &ArbVertexProgramTwoSidedColoursReadTwice<BoardLitSets>, 0,
     0, 0, "constant colours of each face, exact: the front pair on the left quad, the back pair on the right"},
    {"ARB sets 4 to 7 on attenuated points", &ArbAttenuatedPointsSetsFourToSeven<MesaLitSets>,
     &ArbAttenuatedPointsSetsFourToSeven<BoardLitSets>, 0, 0, 0,
     "fragment.texcoord[4] to [7] on points sized by their eye distance"},
    // Vertices at w = 0 and behind the eye under a GLSL vertex program.
    {"GLSL at w = 0", &AtWZero<MesaRaster, true>, &AtWZero<BoardRaster, true>, 0, 0, 0,
     "as the fixed-function row: the program's vertices at w = 0 clipped on the clipping copy of its positions"},
    {"GLSL across w = 0", &AcrossWZero<MesaRaster, true>, &AcrossWZero<BoardRaster, true>, 0, 0, 0,
     "as the fixed-function row: the program's vertices behind the eye cut where they leave the view volume"},
    // The border texels of a texture with a border, where the image ends.
    {"border texels, linear under GL_CLAMP", &BorderTexels<MesaBorder, false, true>,
     &BorderTexels<BoardBorder, false, false>, 0, 0, 0,
     "within 1 (the weights' rounding): at and past the edge the edge texels half and half with the border"},
    {"border texels, nearest to the border", &BorderTexels<MesaBorder, true, true>,
     &BorderTexels<BoardBorder, true, false>, 0, 0, 0,
     "nearest, exact: the border texels at and past the edge, never the border colour"},
    {"border texels, nearest to the border, bottom row replaced", &BorderTexels<MesaBorder, true, true, true>,
     &BorderTexels<BoardBorder, true, false, true>, 0, 0, 0,
     "as the row before, with the bottom border row of glTexSubImage2D at (-1, -1), exact"},
};

// Vertex programs that write all ten outputs beside the position, read by
// the pixel program wholly or in part. Their pipelines take ten passes or
// more: the vertex program's own programs, the output programs (four
// outputs each) and the pixel program's.
const SceneCase kTenOutputScenes[] = {
#define R7V_TEN_OUTPUTS_ROW(text, glsl, reads, same)                                                            \
    {                                                                                                           \
        text, &TenVertexOutputs<MesaKill, glsl, OutputReads::reads, same>,                                      \
            &TenVertexOutputs<BoardKill, glsl, OutputReads::reads, same>, 1, 1, 1,                              \
            "every output reaches the pixel program: the smooth primary colour; rounding of the interpolation " \
            "may differ by 1 at few pixels"                                                                     \
    }
    R7V_TEN_OUTPUTS_ROW("ARB vp ten outputs, all read", false, kAll, false),
    R7V_TEN_OUTPUTS_ROW("ARB vp ten outputs, some read", false, kSome, false),
    R7V_TEN_OUTPUTS_ROW("ARB vp colour to ten outputs", false, kAll, true),
    R7V_TEN_OUTPUTS_ROW("GLSL ten outputs, all read", true, kAll, false),
    R7V_TEN_OUTPUTS_ROW("GLSL ten outputs, some read", true, kSome, false),
#undef R7V_TEN_OUTPUTS_ROW
};
// The row of the table of that name.
const SceneCase& Scene(const char* name) {
    const SceneCase* s = std::find_if(std::begin(kScenes), std::end(kScenes),
                                      [&](const SceneCase& c) { return std::string(c.name) == name; });
    return s != std::end(kScenes) ? *s : kScenes[0];
}
#undef R7V_SCENE
#undef R7V_LONG_SCENE

// Every pair of blend factors under every blend equation, one scene per
// equation and source factor. A context that has drawn a few hundred blend
// states refuses later draws with GL_OUT_OF_MEMORY (its pipelines keep their
// programs), so each equation's scenes run in a context of their own.
// clang-format off
#define R7V_BLEND_ROW(eq, src)                                                                     \
    {"blend " #eq " " #src, &BlendFactorPairs<Mesa, GL_##eq, GL_##src>,                           \
     &BlendFactorPairs<Board, GL_##eq, GL_##src>, 0, 0, 0,                                         \
     "each factor pair over eight colour pairs; products of bytes round one step apart at most"},
#define R7V_BLEND_ROWS(eq)                                                                         \
    R7V_BLEND_ROW(eq, ZERO) R7V_BLEND_ROW(eq, ONE) R7V_BLEND_ROW(eq, SRC_COLOR)                   \
    R7V_BLEND_ROW(eq, ONE_MINUS_SRC_COLOR) R7V_BLEND_ROW(eq, DST_COLOR)                            \
    R7V_BLEND_ROW(eq, ONE_MINUS_DST_COLOR) R7V_BLEND_ROW(eq, SRC_ALPHA)                            \
    R7V_BLEND_ROW(eq, ONE_MINUS_SRC_ALPHA) R7V_BLEND_ROW(eq, DST_ALPHA)                            \
    R7V_BLEND_ROW(eq, ONE_MINUS_DST_ALPHA) R7V_BLEND_ROW(eq, CONSTANT_COLOR)                       \
    R7V_BLEND_ROW(eq, ONE_MINUS_CONSTANT_COLOR) R7V_BLEND_ROW(eq, CONSTANT_ALPHA)                  \
    R7V_BLEND_ROW(eq, ONE_MINUS_CONSTANT_ALPHA) R7V_BLEND_ROW(eq, SRC_ALPHA_SATURATE)
const SceneCase kBlendScenes[] = {
    R7V_BLEND_ROWS(FUNC_ADD)
    R7V_BLEND_ROWS(FUNC_SUBTRACT)
    R7V_BLEND_ROWS(FUNC_REVERSE_SUBTRACT)
    // The minimum and maximum ignore the factors.
    R7V_BLEND_ROW(MIN, ONE_MINUS_SRC_ALPHA) R7V_BLEND_ROW(MIN, SRC_ALPHA_SATURATE)
    R7V_BLEND_ROW(MAX, ONE_MINUS_DST_COLOR) R7V_BLEND_ROW(MAX, SRC_ALPHA_SATURATE)
};
// clang-format on
#undef R7V_BLEND_ROWS
#undef R7V_BLEND_ROW

using Image = std::vector<GLubyte>;

Image MesaPicture(const SceneCase& s) {
    Image out(size_t(kSide) * kSide * 4);
    mesapeer::MesaContext mesa(OSMESA_RGBA, 24, 8, 16);
    if (!mesa.MakeCurrent(out.data(), GL_UNSIGNED_BYTE, kSide, kSide)) return {};
    glViewport(0, 0, kSide, kSide);
    s.mesa();
    glFinish();
    return out;
}

// The table runs on every road (BoardRoads.h): the same scenes, the same
// tolerances, in a pixel format with an accumulation buffer as OSMesa's.
class GlSceneTable : public BoardRoadTest<kSide, tb::kFormatDoubleAccum> {
protected:
    // Submits the command buffer and decodes the board's stream, failing
    // the test where the board refuses it.
    void DecodeSubmitted() {
        tb::render::StreamDecoder d;
        ASSERT_TRUE(m_oBoard.SubmitAndDecode(&d)) << d.Error();
    }
    // Each scene of `names` drawn in turn, in one context: each is drawn,
    // and as OSMesa draws it.
    void DrawEach(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            SCOPED_TRACE(name);
            int drawn = 0;
            DrawScene(Scene(name), &drawn);
            if (HasFatalFailure()) return;
            EXPECT_EQ(drawn, 1);
        }
    }
    // Each scene of `names` drawn right after the scene `pszFirst`, in one
    // context: both are drawn, and as OSMesa draws them.
    void DrawEachAfter(const char* pszFirst, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            SCOPED_TRACE(name);
            int drawn = 0;
            DrawScene(Scene(pszFirst), &drawn);
            if (HasFatalFailure()) return;
            DrawScene(Scene(name), &drawn);
            if (HasFatalFailure()) return;
            EXPECT_EQ(drawn, 2);
        }
    }
    // Draws one scene on the board and on OSMesa: undrawn, it is recorded
    // with the board's reason; drawn, it agrees within its tolerance and
    // counts in drawn.
    void DrawScene(const SceneCase& s, int* drawn) {
        SCOPED_TRACE(std::string(s.name) + ": " + s.why);
        const Image want = MesaPicture(s);
        ASSERT_EQ(want.size(), size_t(kSide) * kSide * 4) << "OSMesa made no context";
        const std::uint64_t undrawnBefore = m_oBoard.Undrawn3d(), drawsBefore = m_oBoard.Draws3d();
        const std::uint64_t unrunBefore = m_oBoard.Unrun();
        // The pixel paths submit command buffers of their own on the way;
        // the last one is submitted here.
        DrawThroughDmaBuffer(
            {.bindTarget = false, .generic = true, .mirrorVertices = GetParam().secondAdapter}, [&] { s.board(); },
            [&] { DecodeSubmitted(); });
        if (HasFatalFailure()) return;
        GLEntry::glFinish();
        ASSERT_EQ(m_poContext->m_oExec.glGetError(), 0u);
        const std::uint64_t undrawn = m_oBoard.Undrawn3d() - undrawnBefore, met = m_oBoard.Draws3d() - drawsBefore;
        // Work besides draw packets the board stepped over (a program quad
        // its pixel unit cannot run, on the road whose board goes on past
        // it) leaves pixels unwritten as surely as an undrawn packet.
        const std::uint64_t unrun = m_oBoard.Unrun() - unrunBefore;
        ASSERT_EQ(unrun, undrawn) << m_oBoard.UnrunReason();
        if (undrawn != 0) {
            // Loud: the reason names the draw and what the board is missing.
            const std::string why = m_oBoard.Undrawn3dReason();
            EXPECT_NE(why.find("draw "), std::string::npos) << why;
            std::printf("%-28s undrawn %3u of %3u draw packets: %s\n", s.name, unsigned(undrawn), unsigned(met),
                        why.c_str());
            return;
        }
        ++*drawn;
        Image got(size_t(kSide) * kSide * 4);
        GLEntry::glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
        ASSERT_EQ(m_poContext->m_oExec.glGetError(), 0u);
        int over[3] = {0, 0, 0};
        std::string first;
        for (int i = 0; i < kSide * kSide; ++i) {
            int d = 0;
            for (int k = 0; k < 4; ++k) d = std::max(d, std::abs(int(got[4 * i + k]) - int(want[4 * i + k])));
            if (d > 1 && first.empty()) {
                char b[160];
                std::snprintf(b, sizeof b, "(%d, %d): OSMesa %d,%d,%d,%d board %d,%d,%d,%d", i % kSide, i / kSide,
                              want[4 * i], want[4 * i + 1], want[4 * i + 2], want[4 * i + 3], got[4 * i],
                              got[4 * i + 1], got[4 * i + 2], got[4 * i + 3]);
                first = b;
            }
            over[0] += d > 1, over[1] += d > 2, over[2] += d > 8;
        }
        std::printf("%-28s drawn  >1 %4d  >2 %4d  >8 %4d  %s\n", s.name, over[0], over[1], over[2], first.c_str());
        EXPECT_LE(over[0], s.over1) << first;
        EXPECT_LE(over[1], s.over2) << first;
        EXPECT_LE(over[2], s.over8) << first;
    }
    // The blend scenes of the equations named by prefix, in this test's
    // context: every one is drawn and agrees with OSMesa.
    void DrawBlendScenes(const std::string& prefix, int want) {
        int drawn = 0, rows = 0;
        for (const SceneCase& s : kBlendScenes) {
            if (std::string(s.name).rfind(prefix, 0) != 0) continue;
            ++rows;
            DrawScene(s, &drawn);
            if (HasFatalFailure()) return;
        }
        EXPECT_EQ(rows, want) << prefix;
        EXPECT_EQ(drawn, rows) << prefix;
    }
    // The first lighting state of the board's context that differs from
    // GL's initial one (lights, materials, light model), or "": the scenes
    // share one context here, while OSMesa draws each in a new one.
    std::string LightingLeftSet() {
        GLApiExec& gl = m_poContext->m_oExec;
        const auto differs = [](const GLfloat* got, std::initializer_list<GLfloat> want) {
            int i = 0;
            for (GLfloat w : want)
                if (got[i++] != w) return true;
            return false;
        };
        const auto show = [](const char* what, int index, const GLfloat* v, int n) {
            std::string out = std::string(what) + " " + std::to_string(index) + " is";
            for (int i = 0; i < n; ++i) out += " " + std::to_string(v[i]);
            return out;
        };
        if (gl.glIsEnabled(GL_LIGHTING)) return "GL_LIGHTING enabled";
        if (gl.glIsEnabled(GL_COLOR_MATERIAL)) return "GL_COLOR_MATERIAL enabled";
        GLfloat v[4];
        for (int l = 0; l < 8; ++l) {
            const GLenum e = GLenum(GL_LIGHT0 + l);
            const GLfloat on = l == 0 ? 1.0f : 0.0f;
            if (gl.glIsEnabled(e)) return "light " + std::to_string(l) + " enabled";
            const struct {
                GLenum pname;
                int n;
                std::initializer_list<GLfloat> want;
                const char* name;
            } terms[] = {{GL_AMBIENT, 4, {0, 0, 0, 1}, "ambient of light"},
                         {GL_DIFFUSE, 4, {on, on, on, 1}, "diffuse of light"},
                         {GL_SPECULAR, 4, {on, on, on, 1}, "specular of light"},
                         {GL_POSITION, 4, {0, 0, 1, 0}, "position of light"},
                         {GL_SPOT_DIRECTION, 3, {0, 0, -1}, "spot direction of light"},
                         {GL_SPOT_EXPONENT, 1, {0}, "spot exponent of light"},
                         {GL_SPOT_CUTOFF, 1, {180}, "spot cutoff of light"},
                         {GL_CONSTANT_ATTENUATION, 1, {1}, "constant attenuation of light"},
                         {GL_LINEAR_ATTENUATION, 1, {0}, "linear attenuation of light"},
                         {GL_QUADRATIC_ATTENUATION, 1, {0}, "quadratic attenuation of light"}};
            for (const auto& t : terms) {
                gl.glGetLightfv(e, t.pname, v);
                if (differs(v, t.want)) return show(t.name, l, v, t.n);
            }
        }
        for (GLenum face : {GL_FRONT, GL_BACK}) {
            const int f = face == GL_FRONT ? 0 : 1;
            const struct {
                GLenum pname;
                int n;
                std::initializer_list<GLfloat> want;
                const char* name;
            } terms[] = {{GL_AMBIENT, 4, {0.2f, 0.2f, 0.2f, 1}, "material ambient of face"},
                         {GL_DIFFUSE, 4, {0.8f, 0.8f, 0.8f, 1}, "material diffuse of face"},
                         {GL_SPECULAR, 4, {0, 0, 0, 1}, "material specular of face"},
                         {GL_EMISSION, 4, {0, 0, 0, 1}, "material emission of face"},
                         {GL_SHININESS, 1, {0}, "material shininess of face"}};
            for (const auto& t : terms) {
                gl.glGetMaterialfv(face, t.pname, v);
                if (differs(v, t.want)) return show(t.name, f, v, t.n);
            }
        }
        gl.glGetFloatv(GL_LIGHT_MODEL_AMBIENT, v);
        if (differs(v, {0.2f, 0.2f, 0.2f, 1})) return show("light model ambient", 0, v, 4);
        GLint i[3] = {0, 0, 0};
        gl.glGetIntegerv(GL_LIGHT_MODEL_LOCAL_VIEWER, &i[0]);
        gl.glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &i[1]);
        gl.glGetIntegerv(GL_LIGHT_MODEL_COLOR_CONTROL, &i[2]);
        if (i[0] != GL_FALSE || i[1] != GL_FALSE || i[2] != GL_SINGLE_COLOR)
            return "light model local viewer " + std::to_string(i[0]) + ", two-sided " + std::to_string(i[1]) +
                   ", colour control " + std::to_string(i[2]);
        return "";
    }
    // Draws fnBoard on the board and expects it drawn without a GL error,
    // every channel of the window within 1 of want's.
    template <class Draw>
    void ExpectDrawnLike(Draw fnBoard, const Image& want, const char* pszWhich = "") {
        const std::uint64_t undrawnBefore = m_oBoard.Undrawn3d();
        DrawThroughDmaBuffer({.bindTarget = false, .generic = true}, fnBoard, [&] { DecodeSubmitted(); });
        if (HasFatalFailure()) return;
        GLEntry::glFinish();
        EXPECT_EQ(m_poContext->m_oExec.glGetError(), GLenum(GL_NO_ERROR)) << pszWhich;
        ASSERT_EQ(m_oBoard.Undrawn3d(), undrawnBefore) << pszWhich << m_oBoard.Undrawn3dReason();
        Image got(size_t(kSide) * kSide * 4);
        GLEntry::glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
        int over1 = 0;
        std::string first;
        for (size_t i = 0; i < got.size(); ++i) {
            const bool off = std::abs(int(got[i]) - int(want[i])) > 1;
            over1 += off;
            if (off && first.empty())
                first = "first at (" + std::to_string(i / 4 % kSide) + ", " + std::to_string(i / 4 / kSide) +
                        ") channel " + std::to_string(i % 4) + ": " + std::to_string(got[i]) + " not " +
                        std::to_string(want[i]);
        }
        EXPECT_EQ(over1, 0) << pszWhich << first;
    }
    // Renders into a framebuffer object on OSMesa and on the board
    // (render(side, out) with side a MesaSide or a BoardSide, gathering its
    // read-backs into out, whose byte 0 says the framebuffer was complete):
    // the board's window is expected drawn like OSMesa's and every byte
    // gathered within 1 of OSMesa's.
    template <class MesaSide, class BoardSide, class Render>
    void ExpectRenderedLikeMesa(const char* pszName, Render render) {
        std::vector<GLubyte> want, got;
        Image window(size_t(kSide) * kSide * 4);
        {
            mesapeer::MesaContext mesa(OSMESA_RGBA, 24, 8);
            ASSERT_TRUE(mesa.MakeCurrent(window.data(), GL_UNSIGNED_BYTE, kSide, kSide));
            glViewport(0, 0, kSide, kSide);
            render(MesaSide{}, &want);
            glFinish();
        }
        ASSERT_EQ(want.at(0), 1) << "OSMesa's framebuffer is complete";
        ExpectDrawnLike([&] { render(BoardSide{}, &got); }, window, pszName);
        if (HasFatalFailure()) return;
        ASSERT_EQ(got.size(), want.size());
        int wrong = 0;
        std::string first;
        for (size_t i = 0; i < want.size(); ++i) {
            if (std::abs(int(got[i]) - int(want[i])) <= 1) continue;
            if (wrong++ == 0)
                first = "byte " + std::to_string(i) + ": " + std::to_string(got[i]) + " not " + std::to_string(want[i]);
        }
        EXPECT_EQ(wrong, 0) << pszName << ": " << first;
    }
};

// Every scene is drawn on the board, or each of its draws the board could
// not carry out is recorded with the reason; the drawn ones agree with
// OSMesa within their tolerance, the bulk of each equal.
TEST_P(GlSceneTable, EveryDrawnSceneAgreesWithOSMesaAndTheRestAreRecordedUndrawn) {
    int drawn = 0;
    for (const SceneCase& s : kScenes) {
        DrawScene(s, &drawn);
        if (HasFatalFailure()) return;
        // A scene that leaves lighting state set changes the scenes after
        // it on the board only: each restores GL's defaults.
        EXPECT_EQ(LightingLeftSet(), "") << "after " << s.name;
    }
    // Every scene drawn when this table was last extended; a scene that
    // stops drawing shows here as well as in its own row.
    EXPECT_GE(drawn, 733);
}

TEST_P(GlSceneTable, TenVertexOutputsReachThePixelProgram) {
    int drawn = 0;
    for (const SceneCase& s : kTenOutputScenes) {
        DrawScene(s, &drawn);
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(drawn, int(std::size(kTenOutputScenes)));
}

TEST_P(GlSceneTable, EveryBlendFactorPairAddedAgreesWithOSMesa) { DrawBlendScenes("blend FUNC_ADD ", 15); }
TEST_P(GlSceneTable, EveryBlendFactorPairSubtractedAgreesWithOSMesa) { DrawBlendScenes("blend FUNC_SUBTRACT ", 15); }
TEST_P(GlSceneTable, EveryBlendFactorPairReverseSubtractedAgreesWithOSMesa) {
    DrawBlendScenes("blend FUNC_REVERSE_SUBTRACT ", 15);
}
TEST_P(GlSceneTable, TheMinimumAndMaximumIgnoreTheBlendFactors) {
    DrawBlendScenes("blend MIN ", 2);
    DrawBlendScenes("blend MAX ", 2);
}
// The added and subtracted blend scenes in one context: some three hundred
// distinct blend states, each a pipeline of its own, and every later draw
// still drawn and right.
TEST_P(GlSceneTable, TheAddedAndSubtractedBlendScenesDrawInOneContext) {
    DrawBlendScenes("blend FUNC_ADD ", 15);
    DrawBlendScenes("blend FUNC_SUBTRACT ", 15);
}

// Lit draws of four to eight lights of mixed kinds on triangles, of three
// lights and more on points and lines, and of a directional and a point
// light on points, the first draws of their context: each is drawn, with
// no error, as OSMesa draws it.
TEST_P(GlSceneTable, LitDrawsOfManyLightsAndOfPointsAreDrawn) {
    DrawEach({"lighting, four mixed lights", "lighting, six mixed lights", "lighting, eight mixed lights",
              "lighting, three mixed lights on points", "lighting, three spot lights on points",
              "lighting, three spot lights on lines", "lighting, four mixed lights on points",
              "lighting, five spot lights on lines", "lighting, a directional and a point light on points"});
}

// A GLSL program that reads the texture coordinates, the colour, the normal
// and the built-in uniforms, drawn first in its context, is drawn and
// agrees with OSMesa.
TEST_P(GlSceneTable, GlslSamplerDrawnFirstAgreesWithOSMesa) {
    int drawn = 0;
    DrawScene(Scene("GLSL sampler"), &drawn);
    EXPECT_EQ(drawn, 1);
}
// Pixel programs split into sub-programs that hand each other values
// through the pixel link store: each is drawn, as OSMesa draws it, drawn
// first in its context and after the scene before it.
// LIT of (0.65, 0, -, 0) in either ARB language: 0 to the power 0 is 1
// (ARB_vertex_program 2.14.5.6, ARB_fragment_program 3.11.5.6), so every
// pixel is (0.65, 1, 0.5, 1); OSMesa gives 0 there, so the board's picture
// is checked against the extensions' value.
TEST_P(GlSceneTable, ArbLitGivesOneForZeroToThePowerZero) {
    for (const bool bFragment : {false, true}) {
        SCOPED_TRACE(bFragment ? "fragment program" : "vertex program");
        DrawThroughDmaBuffer(
            {.bindTarget = false, .generic = true, .mirrorVertices = GetParam().secondAdapter},
            [&] {
                if (bFragment)
                    ArbLitBands<BoardFragDepth, true, true>();
                else
                    ArbLitBands<BoardFragDepth, false, true>();
            },
            [&] { DecodeSubmitted(); });
        if (HasFatalFailure()) return;
        GLEntry::glFinish();
        Image got(size_t(kSide) * kSide * 4);
        GLEntry::glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
        ASSERT_EQ(m_poContext->m_oExec.glGetError(), 0u);
        int wrong = 0;
        for (int i = 0; i < kSide * kSide; ++i)
            wrong +=
                std::abs(int(got[4 * i]) - 166) > 1 || got[4 * i + 1] != 255 || std::abs(int(got[4 * i + 2]) - 128) > 1;
        EXPECT_EQ(wrong, 0) << "first pixel " << int(got[0]) << "," << int(got[1]) << "," << int(got[2]);
    }
}
TEST_P(GlSceneTable, PixelSubProgramsThatHandEachOtherValuesAreDrawn) {
    DrawEach({"ARB fragment program, two KILs",
              "smooth triangle",
              "ARB fragment program, two KILs, the second on a product",
              "ARB fragment program, a chain of 60 multiply-adds",
              "ARB fragment program, overlapping quads added",
              "ARB fragment program, a folded quad strip",
              "ARB fragment program, two KILs on overlapping triangles",
              "ARB fragment program, overlapping triangles of an element buffer",
              "ARB fragment program, a folded strip of 32-bit client indices",
              "ARB fragment program, a folded triangle strip",
              "ARB fragment program, a folded triangle strip, back faces culled",
              "ARB fragment program, a self-crossing line strip",
              "ARB fragment program, a self-crossing line loop",
              "ARB fragment program, a strip of an element buffer folded over its shared edge",
              "ARB fragment program, a strip of an element buffer folded over its shared edge, back faces culled",
              "ARB fragment program, a strip of 8-bit client indices folded over its shared edge, back faces culled",
              "ARB fragment program, a strip of 32-bit client indices folded over its shared edge",
              "ARB fragment program, a self-crossing line strip of an element buffer",
              "ARB fragment program, a self-crossing line strip of 8-bit client indices",
              "ARB fragment program, a self-crossing line loop of an element buffer",
              "ARB fragment program, a self-crossing line loop of 32-bit client indices",
              "ARB fragment program, overlapping triangles of glDrawRangeElements and glMultiDrawElements",
              "GLSL chain, a flat-shaded triangle fan",
              "ARB chain, a flat-shaded folded triangle strip",
              "ARB fragment program, two KILs"});
}
// An indexed draw under sub-programs whose passes' state takes more patches
// than the context's first command buffer lists, drawn first in its context
// and after the draws that partly fill the lists: its passes read the
// indices the draw gave.
TEST_P(GlSceneTable, ClientIndicesUnderManySubProgramsAreDrawnFirstInTheirContext) {
    DrawEach({"ARB fragment program of 120 steps, client indices in a new buffer",
              "ARB fragment program, client indices after many patches",
              "ARB fragment program of 120 steps, client indices after many patches"});
}
// The longest program of rotating adds whose literal constants the
// program's constant registers hold is drawn as OSMesa draws it; one step
// more is refused by glProgramStringARB (GL_INVALID_OPERATION with an error
// string, the program left as it was) rather than drawn with its last
// constants read as zero.
TEST_P(GlSceneTable, ArbProgramOfMoreConstantsThanTheRegistersIsRefused) {
    int drawn = 0;
    DrawScene(Scene("ARB fragment program of 689 rotating adds"), &drawn);
    if (HasFatalFailure()) return;
    EXPECT_EQ(drawn, 1);
    GLApiExec& gl = m_poContext->m_oExec;
    const std::string text = ArbRotatingAddsText(690);
    GLuint p = 0;
    gl.glGenProgramsARB(1, &p);
    gl.glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, p);
    gl.glProgramStringARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(text.size()), text.c_str());
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_OPERATION));
    const GLubyte* log = GLEntry::glGetString(GL_PROGRAM_ERROR_STRING_ARB);
    ASSERT_NE(log, nullptr);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(log)), "");
    GLint length = -1;
    gl.glGetProgramivARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_LENGTH_ARB, &length);
    EXPECT_EQ(length, 0);
    gl.glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, 0);
    gl.glDeleteProgramsARB(1, &p);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
}
TEST_P(GlSceneTable, GlslBuiltInUniformsDrawnFirstAgreeWithOSMesa) {
    int drawn = 0;
    DrawScene(Scene("GLSL built-in uniforms"), &drawn);
    EXPECT_EQ(drawn, 1);
}

// A GLSL program drawn after another one in the same context reads its own
// vertex streams: the texture coordinates, the colour and the normal of
// its draw, not the inputs the program before it read. Each distinct input
// list of the context, the second one too, reaches the board as the
// declaration of its vertex shader.
TEST_P(GlSceneTable, AGlslProgramAfterAnotherReadsItsOwnAttributes) {
    int drawn = 0;
    for (const char* name :
         {"GLSL uniform vectors", "GLSL sampler", "GLSL sampler", "smooth triangle", "GLSL built-in uniforms"}) {
        DrawScene(Scene(name), &drawn);
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(drawn, 5);
}

// A texture made after the one sampled before it was deleted may take the
// deleted surface's handle: the draw must still sample the new texture,
// not the context's default one (the board refuses the default's format).
TEST_P(GlSceneTable, ATextureMadeAfterADeletedOneIsTheOneItsDrawsSample) {
    const Image want = MesaPicture({"", &TextureWrapAndFilter<Mesa>, nullptr, 0, 0, 0, ""});
    ASSERT_EQ(want.size(), size_t(kSide) * kSide * 4);
    const std::uint64_t undrawnBefore = m_oBoard.Undrawn3d();
    DrawThroughDmaBuffer(
        {.bindTarget = false, .generic = true}, [&] { TextureWrapAndFilter<Board>(); }, [&] { DecodeSubmitted(); });
    if (HasFatalFailure()) return;
    GLEntry::glFinish();
    ASSERT_EQ(m_oBoard.Undrawn3d(), undrawnBefore) << m_oBoard.Undrawn3dReason();
    Image got(size_t(kSide) * kSide * 4);
    GLEntry::glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
    int over1 = 0;
    for (size_t i = 0; i < got.size(); ++i) over1 += std::abs(int(got[i]) - int(want[i])) > 1;
    EXPECT_EQ(over1, 0);
}

// A vertex program whose loop samples a texture three times. With
// kUniformBound the loop runs to a uniform's value (3): the samples cut the
// loop's body, so the loop repeats whole sub-programs, and the passes,
// which run each sub-program once, would run it once. To the literal 3 the
// loop is copied out and drawn. (OSMesa draws the three samples' sum.)
template <class G, bool kUniformBound>
void GlslVertexLoopOfSamples() {
    Black<G>();
    const GLuint name = Texture4x4<G>(GL_NEAREST, GL_REPEAT, GL_REPEAT, GL_REPLACE);
    G::glDisable(GL_TEXTURE_2D);
    const GLuint p =
        GlslUse<G>(kUniformBound ? "uniform sampler2D image;\n"
                                   "uniform int count;\n"
                                   "varying vec4 c;\n"
                                   "void main() {\n"
                                   "    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
                                   "    c = vec4(0.0);\n"
                                   "    for (int i = 0; i < count; i++)\n"
                                   "        c += texture2DLod(image, vec2(0.25 * float(i) + 0.1, 0.6), 0.0) * 0.25;\n"
                                   "}\n"
                                 : "uniform sampler2D image;\n"
                                   "varying vec4 c;\n"
                                   "void main() {\n"
                                   "    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
                                   "    c = vec4(0.0);\n"
                                   "    for (int i = 0; i < 3; i++)\n"
                                   "        c += texture2DLod(image, vec2(0.25 * float(i) + 0.1, 0.6), 0.0) * 0.25;\n"
                                   "}\n",
                   "varying vec4 c;\n"
                   "void main() { gl_FragColor = c; }\n");
    if (kUniformBound) G::glUniform1i(G::glGetUniformLocation(p, "count"), 3);
    G::glBegin(GL_TRIANGLES);
    G::glVertex2f(-0.9f, -0.85f), G::glVertex2f(0.85f, -0.6f), G::glVertex2f(-0.1f, 0.9f);
    G::glEnd();
    GlslEnd<G>(p);
    G::glDeleteTextures(1, &name);
}

// A fragment loop bounded by a uniform that carries more values around its
// back edge than the general registers hold, so that it repeats whole
// sub-programs. Drawn twice, with the uniform at iLeft and then at iRight:
// each triangle shows its own count of passes (a pipeline built for one
// count is not the other's).
template <class G>
void GlslUniformBoundLoopOfSubPrograms(GLint iLeft, GLint iRight) {
    Black<G>();
    std::string fs =
        "uniform int n;\n"
        "varying vec4 c;\n"
        "void main() {\n"
        "    float a = 0.0;\n";
    for (int k = 0; k < 13; ++k) fs += "    vec4 a" + std::to_string(k) + " = c * " + std::to_string(k + 1) + ".0;\n";
    fs +=
        "    for (int i = 0; i < n; ++i) {\n"
        "        a += 0.0625;\n";
    for (int k = 0; k < 13; ++k)
        fs += "        a" + std::to_string(k) + " = a" + std::to_string(k) + " * 0.5 + vec4(0.03125 * " +
              std::to_string(k + 1) + ".0);\n";
    fs += "    }\n    vec4 s = (a0";
    for (int k = 1; k < 13; ++k) fs += " + a" + std::to_string(k);
    fs +=
        ") * 0.0625;\n"
        "    gl_FragColor = vec4(a, s.yzw);\n"
        "}\n";
    const GLuint p = GlslUse<G>(
        "varying vec4 c;\n"
        "void main() { c = gl_Color; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
        fs.c_str());
    const GLint n = G::glGetUniformLocation(p, "n");
    for (const GLint count : {iLeft, iRight}) {
        const GLfloat x = count == iLeft ? -0.9f : 0.05f;
        G::glUniform1i(n, count);
        G::glBegin(GL_TRIANGLES);
        G::glColor4f(0.1f, 0.2f, 0.05f, 1), G::glVertex2f(x, -0.85f);
        G::glColor4f(0.02f, 0.15f, 0.3f, 1), G::glVertex2f(x + 0.85f, -0.6f);
        G::glColor4f(0.25f, 0.05f, 0.1f, 1), G::glVertex2f(x + 0.4f, 0.9f);
        G::glEnd();
    }
    GlslEnd<G>(p);
}

// A draw the hardware cannot hold is lost alone: GL records
// GL_OUT_OF_MEMORY for it (not enough resources to execute the command),
// and the context's next draws, here a fixed-function triangle and then an
// ordinary GLSL one, are drawn as OSMesa draws them.
TEST_P(GlSceneTable, ADrawTheHardwareCannotHoldIsAGlErrorAndTheNextDrawsAreDrawn) {
    auto onBoard = [&](void (*scene)()) {
        DrawThroughDmaBuffer({.bindTarget = false, .generic = true}, scene, [&] { DecodeSubmitted(); });
        GLEntry::glFinish();
    };
    // A vertex loop of sub-programs, which the passes would run once, and a
    // fragment one run more often than its group is written out.
    for (void (*scene)() :
         {&GlslVertexLoopOfSamples<BoardGlsl, true>, &GlslUniformBoundLoopOfSubProgramsPastTheBound<BoardGlsl>}) {
        const std::uint64_t undrawnBefore = m_oBoard.Undrawn3d();
        onBoard(scene);
        if (HasFatalFailure()) return;
        EXPECT_EQ(m_poContext->m_oExec.glGetError(), GLenum(GL_OUT_OF_MEMORY));
        EXPECT_EQ(m_poContext->m_oExec.glGetError(), GLenum(GL_NO_ERROR)) << "the error is recorded once";
        EXPECT_EQ(m_oBoard.Undrawn3d(), undrawnBefore) << "nothing reaches the board";
    }
    for (const SceneCase& s : {SceneCase{"smooth", &SmoothTriangle<Mesa>, &SmoothTriangle<Board>, 0, 0, 0, ""},
                               SceneCase{"glsl", &GlslProgram<Mesa>, &GlslProgram<Board>, 0, 0, 0, ""}}) {
        SCOPED_TRACE(s.name);
        const Image want = MesaPicture(s);
        ASSERT_EQ(want.size(), size_t(kSide) * kSide * 4);
        const std::uint64_t undrawnBefore = m_oBoard.Undrawn3d();
        onBoard(s.board);
        if (HasFatalFailure()) return;
        EXPECT_EQ(m_poContext->m_oExec.glGetError(), GLenum(GL_NO_ERROR));
        ASSERT_EQ(m_oBoard.Undrawn3d(), undrawnBefore) << m_oBoard.Undrawn3dReason();
        Image got(size_t(kSide) * kSide * 4);
        GLEntry::glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
        int over1 = 0;
        for (size_t i = 0; i < got.size(); ++i) over1 += std::abs(int(got[i]) - int(want[i])) > 1;
        EXPECT_EQ(over1, 0);
    }
}

// The first draw of a fresh context is a GLSL one: it must find the
// viewport the context starts with, as a draw after a fixed-function one
// does, and be drawn as OSMesa draws it.
TEST_P(GlSceneTable, AGlslDrawThatIsTheContextsFirstIsPlacedInItsViewport) {
    const Image want = MesaPicture({"", &GlslProgram<Mesa>, nullptr, 0, 0, 0, ""});
    ASSERT_EQ(want.size(), size_t(kSide) * kSide * 4);
    ExpectDrawnLike(&GlslProgram<Board>, want);
}

// The pixel paths draw textured quads whose stage combines the image with
// the quad's colour, and GL_BLEND reads the environment colour as a stage
// constant: these scenes of the table must be drawn, not only recorded
// undrawn, and equal OSMesa's pictures.
TEST_P(GlSceneTable, ThePixelPathsAndTheBlendEnvironmentAreDrawnAsOSMesaDrawsThem) {
    for (const char* name : {"glDrawPixels", "glDrawPixels zoomed", "glCopyPixels", "glDrawPixels scaled",
                             "glDrawPixels LA and RGB", "texture env BLEND on LUMINANCE", "texture env BLEND on RGB"}) {
        SCOPED_TRACE(name);
        const SceneCase* s = std::find_if(std::begin(kScenes), std::end(kScenes),
                                          [&](const SceneCase& c) { return std::string(c.name) == name; });
        ASSERT_NE(s, std::end(kScenes));
        const Image want = MesaPicture(*s);
        ASSERT_EQ(want.size(), size_t(kSide) * kSide * 4);
        ExpectDrawnLike(s->board, want);
        if (HasFatalFailure()) return;
    }
}

// An image zoomed by 1.5 x 2 from window (0, 0): a window pixel whose
// centre lies on the left edge of a zoomed pixel's rectangle is that
// pixel's (GL 2.0 3.6.4), so column 1 (centre 1.5) shows image column 1,
// column 4 (centre 4.5) image column 3. The picture is made here by that
// rule: OSMesa gives such a centre to the pixel before the edge.
template <class G>
void DrawPixelsZoomedOntoPixelCentres() {
    Black<G>();
    G::glRasterPos2i(-1, -1);
    G::glPixelZoom(1.5f, 2);
    G::glDrawPixels(16, 12, GL_RGBA, GL_UNSIGNED_BYTE, Pattern().data());
    G::glPixelZoom(1, 1);
}
TEST_P(GlSceneTable, AZoomedPixelTakesTheCentresOnItsLeftEdge) {
    Image want(size_t(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const int n = int(std::floor((x + 0.5) / 1.5)), m = y / 2;
            GLubyte* w = &want[4 * (size_t(y) * kSide + x)];
            if (n < 16 && m < 12)
                std::memcpy(w, &Pattern()[4 * (size_t(m) * 16 + n)], 4);
            else
                w[0] = w[1] = w[2] = 0, w[3] = 255;
        }
    ExpectDrawnLike(&DrawPixelsZoomedOntoPixelCentres<Board>, want);
}

// glCopyTexSubImage2D into a texture that takes the client copy reads the
// window after the draws before it are carried out: the copied texels are
// the triangle's pixels, as OSMesa copies them.
TEST_P(GlSceneTable, ACopiedTextureImageHoldsThePixelsOfTheDrawsBeforeIt) {
    GLubyte want[32] = {}, got[32] = {};
    {
        Image window(size_t(kSide) * kSide * 4);
        mesapeer::MesaContext mesa(OSMESA_RGBA, 24, 8);
        ASSERT_TRUE(mesa.MakeCurrent(window.data(), GL_UNSIGNED_BYTE, kSide, kSide));
        glViewport(0, 0, kSide, kSide);
        CopyTexSubImageLuminanceAlpha<Mesa>(want);
        glFinish();
    }
    DrawThroughDmaBuffer(
        {.bindTarget = false, .generic = true}, [&] { CopyTexSubImageLuminanceAlpha<Board>(got); },
        [&] { DecodeSubmitted(); });
    if (HasFatalFailure()) return;
    EXPECT_EQ(m_poContext->m_oExec.glGetError(), GLenum(GL_NO_ERROR));
    for (int i = 0; i < 32; ++i) EXPECT_NEAR(int(got[i]), int(want[i]), 1) << "byte " << i;
}

// A texture's image after a clear and a draw through a framebuffer object
// is what was rendered: glGetTexImage returns OSMesa's texels, and a later
// draw in the window samples them as OSMesa does.
TEST_P(GlSceneTable, ATextureRenderedThroughAFramebufferIsReadBackAndSampled) {
    constexpr size_t kBytes = size_t(kRenderedSide) * kRenderedSide * 4;
    const struct {
        const char* name;
        void (*mesa)(GLubyte*);
        void (*board)(GLubyte*);
    } cases[] = {
        {"cleared", &TextureRenderedThroughAFramebuffer<Mesa, false>,
         &TextureRenderedThroughAFramebuffer<Board, false>},
        {"cleared and drawn", &TextureRenderedThroughAFramebuffer<Mesa, true>,
         &TextureRenderedThroughAFramebuffer<Board, true>},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GLubyte> want(kBytes, 7), got(kBytes, 7);
        Image window(size_t(kSide) * kSide * 4);
        {
            mesapeer::MesaContext mesa(OSMESA_RGBA, 24, 8);
            ASSERT_TRUE(mesa.MakeCurrent(window.data(), GL_UNSIGNED_BYTE, kSide, kSide));
            glViewport(0, 0, kSide, kSide);
            c.mesa(want.data());
            glFinish();
        }
        ExpectDrawnLike([&] { c.board(got.data()); }, window, c.name);
        if (HasFatalFailure()) return;
        int wrong = 0;
        std::string first;
        for (size_t i = 0; i < kBytes; ++i) {
            if (std::abs(int(got[i]) - int(want[i])) <= 1) continue;
            if (wrong++ == 0)
                first = "texel " + std::to_string(i / 4) + " channel " + std::to_string(i % 4) + ": " +
                        std::to_string(got[i]) + " not " + std::to_string(want[i]);
        }
        EXPECT_EQ(wrong, 0) << first;
    }
}

// Clears and draws into one level of a mipmapped 2D texture, one face (and
// level) of a cube map, and with a depth texture's level as the depth
// image, change that image alone: the framebuffer's pixels, every level and
// face glGetTexImage returns and the window that samples them agree with
// OSMesa's.
TEST_P(GlSceneTable, OnlyTheAttachedLevelOrFaceTakesTheRendering) {
    static constexpr AttachedImageCase kCases[] = {
        {"2D level 0", GL_TEXTURE_2D, 0, false},
        {"2D level 1", GL_TEXTURE_2D, 1, false},
        {"2D level 2", GL_TEXTURE_2D, 2, false},
        // The levels packed beside each other in one tile block.
        {"2D level 3", GL_TEXTURE_2D, 3, false},
        {"2D level 4", GL_TEXTURE_2D, 4, false},
        {"2D level 5", GL_TEXTURE_2D, 5, false},
        {"2D level 6 (1 x 1)", GL_TEXTURE_2D, 6, false},
        {"cube +X", GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, false},
        {"cube -X", GL_TEXTURE_CUBE_MAP_NEGATIVE_X, 0, false},
        {"cube +Y", GL_TEXTURE_CUBE_MAP_POSITIVE_Y, 0, false},
        {"cube -Y", GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 0, false},
        {"cube +Z", GL_TEXTURE_CUBE_MAP_POSITIVE_Z, 0, false},
        {"cube -Z", GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, false},
        {"cube +Y level 1", GL_TEXTURE_CUBE_MAP_POSITIVE_Y, 1, false},
        {"cube +X level 2", GL_TEXTURE_CUBE_MAP_POSITIVE_X, 2, false},
        {"cube -Y level 3", GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 3, false},
        {"cube +Z level 4", GL_TEXTURE_CUBE_MAP_POSITIVE_Z, 4, false},
        {"cube -Z level 5 (1 x 1)", GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 5, false},
        {"2D level 4 as the base level", GL_TEXTURE_2D, 4, false, true},
        {"2D level 1 over depth level 1", GL_TEXTURE_2D, 1, true},
        {"2D level 1 as the base level", GL_TEXTURE_2D, 1, false, true},
        {"cube -Z level 1 as the base level", GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 1, false, true},
    };
    for (const AttachedImageCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ExpectRenderedLikeMesa<MesaImages, BoardImages>(c.name, [&](auto side, std::vector<GLubyte>* out) {
            TextureImageRenderedThroughAFramebuffer<decltype(side)>(c, out);
        });
        if (HasFatalFailure()) return;
    }
}

// Clears and draws into slices of a 3D texture's level 0 change those
// slices alone: the framebuffer's pixels, every slice glGetTexImage returns
// and the window that samples them agree with OSMesa's.
TEST_P(GlSceneTable, OnlyTheAttachedSliceTakesTheRendering) {
    const AttachedSliceCase kCases[] = {
        {"32 x 32 x 8, mipmapped, slices 0, 3 and 7", 32, 8, true, {0, 3, 7}},
        {"16 x 16 x 4, one level, slices 2 and 1", 16, 4, false, {2, 1}},
        {"64 x 64 x 2, one level, slice 1 twice", 64, 2, false, {1, 0, 1}},
        {"32 x 32 x 6, one level, every slice", 32, 6, false, {0, 1, 2, 3, 4, 5}},
        {"32 x 32 x 6, one level without texels, every slice", 32, 6, false, {0, 1, 2, 3, 4, 5}, true},
        {"32 x 32 x 6, every slice drawn before any is read", 32, 6, false, {0, 1, 2, 3, 4, 5}, true, false},
        // Texels given to an incomplete texture wait for it to be complete;
        // what was drawn into it meanwhile stays over them.
        {"32 x 32 x 4, drawn while incomplete", 32, 4, false, {0, 2, 3}, false, false, true},
        {"32 x 32 x 4 without texels, drawn while incomplete", 32, 4, false, {0, 1, 2, 3}, true, false, true},
    };
    for (const AttachedSliceCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ExpectRenderedLikeMesa<MesaSlices, BoardSlices>(c.name, [&](auto side, std::vector<GLubyte>* out) {
            VolumeSlicesRenderedThroughAFramebuffer<decltype(side)>(c, out);
        });
        if (HasFatalFailure()) return;
    }
}

// A small depth level that the storage packs beside others in one tile
// block has no depth target of its own on the board (colour levels are
// drawn through a stand-in, depth ones are not): the framebuffer object is
// refused as unsupported (EXT_framebuffer_object 4.4.4), the clear and the
// draw fail with GL_INVALID_FRAMEBUFFER_OPERATION_EXT, and every level of
// the colour texture keeps the texels it was given.
TEST_P(GlSceneTable, ALevelTheBoardCannotDrawIsRefusedAndKeepsItsTexels) {
    const AttachedImageCase c = {"2D level 3 over depth level 3", GL_TEXTURE_2D, 3, true};
    std::vector<GLubyte> got;
    DrawThroughDmaBuffer(
        {.bindTarget = false, .generic = true}, [&] { TextureImageRenderedThroughAFramebuffer<BoardImages>(c, &got); },
        [&] { DecodeSubmitted(); });
    if (HasFatalFailure()) return;
    EXPECT_EQ(m_poContext->m_oExec.glGetError(), GLenum(GL_INVALID_FRAMEBUFFER_OPERATION_EXT));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], 2) << "the status is GL_FRAMEBUFFER_UNSUPPORTED_EXT";
    const int w = kImageSide >> c.level;
    size_t at = 1 + 2 * size_t(w) * w * 4;
    int wrong = 0;
    for (int l = 0, d = kImageSide; l < 7; ++l, d /= 2)
        for (int i = 0; i < d * d; ++i, at += 4) {
            GLubyte rgba[4];
            ImageLevelColour(l, 0, rgba);
            ASSERT_LE(at + 4, got.size());
            wrong += std::memcmp(&got[at], rgba, 4) != 0;
        }
    EXPECT_EQ(wrong, 0) << "texels changed";
}

// glGenerateMipmapEXT builds the levels below a base level cleared through a
// framebuffer object from the cleared texels, which the window's quads
// sample as OSMesa does.
TEST_P(GlSceneTable, MipmapsGeneratedFromARenderedLevelHoldItsTexels) {
    Image want(size_t(kSide) * kSide * 4);
    {
        mesapeer::MesaContext mesa(OSMESA_RGBA, 24, 8);
        ASSERT_TRUE(mesa.MakeCurrent(want.data(), GL_UNSIGNED_BYTE, kSide, kSide));
        glViewport(0, 0, kSide, kSide);
        MipmapsGeneratedFromARenderedLevel<Mesa>();
        glFinish();
    }
    ExpectDrawnLike(&MipmapsGeneratedFromARenderedLevel<Board>, want);
}

// The levels glGenerateMipmapEXT builds in the alpha, luminance,
// luminance-alpha and intensity formats and in the packed 16-bit and 8-bit
// colour formats hold the base level's texels, sampled as OSMesa samples
// them.
TEST_P(GlSceneTable, MipmapsGeneratedInEveryFormatHoldTheBaseLevelsTexels) {
    static constexpr struct {
        const char* name;
        GLenum format;
    } kFormats[] = {
        {"GL_ALPHA8", GL_ALPHA8},
        {"GL_LUMINANCE8", GL_LUMINANCE8},
        {"GL_LUMINANCE8_ALPHA8", GL_LUMINANCE8_ALPHA8},
        {"GL_INTENSITY8", GL_INTENSITY8},
        {"GL_R3_G3_B2", GL_R3_G3_B2},
        {"GL_RGB5", GL_RGB5},
        {"GL_RGBA4", GL_RGBA4},
        {"GL_RGB5_A1", GL_RGB5_A1},
        {"GL_RGBA32F", GL_RGBA32F_ARB},
        {"GL_RGBA16F", GL_RGBA16F_ARB},
        {"GL_RGB16F", GL_RGB16F_ARB},
        {"GL_LUMINANCE16F", GL_LUMINANCE16F_ARB},
    };
    for (const auto& f : kFormats) {
        SCOPED_TRACE(f.name);
        Image want(size_t(kSide) * kSide * 4);
        {
            mesapeer::MesaContext mesa(OSMESA_RGBA, 24, 8);
            ASSERT_TRUE(mesa.MakeCurrent(want.data(), GL_UNSIGNED_BYTE, kSide, kSide));
            glViewport(0, 0, kSide, kSide);
            MipmapsGeneratedInAFormat<Mesa>(f.format);
            glFinish();
        }
        ExpectDrawnLike([&] { MipmapsGeneratedInAFormat<Board>(f.format); }, want, f.name);
        if (HasFatalFailure()) return;
    }
}

// A quad drawn over the smooth triangle without a clear between them.
template <class G>
void QuadOverTheTriangle() {
    G::glShadeModel(GL_FLAT);
    G::glBegin(GL_QUADS);
    G::glColor3f(0.2f, 0.9f, 0.4f);
    G::glVertex2f(-0.5f, -0.5f), G::glVertex2f(0.6f, -0.5f), G::glVertex2f(0.6f, 0.4f), G::glVertex2f(-0.5f, 0.4f);
    G::glEnd();
    G::glShadeModel(GL_SMOOTH);
}
template <class G>
void SmoothTriangleThenQuad() {
    SmoothTriangle<G>();
    QuadOverTheTriangle<G>();
}

// A read-back between two draws into the window: the second read-back
// shows the draw made after the first one, not what the first one saw.
TEST_P(GlSceneTable, AReadBackAfterADrawThatFollowedAReadBackShowsThatDraw) {
    const Image wantFirst = MesaPicture({"", &SmoothTriangle<Mesa>, nullptr, 0, 0, 0, ""});
    const Image wantSecond = MesaPicture({"", &SmoothTriangleThenQuad<Mesa>, nullptr, 0, 0, 0, ""});
    ASSERT_EQ(wantFirst.size(), size_t(kSide) * kSide * 4);
    ASSERT_EQ(wantSecond.size(), size_t(kSide) * kSide * 4);
    ExpectDrawnLike(&SmoothTriangle<Board>, wantFirst, "the first read-back: ");
    if (HasFatalFailure()) return;
    ExpectDrawnLike(&QuadOverTheTriangle<Board>, wantSecond, "the read-back after the second draw: ");
}

// The window read back again and again, with a draw and no clear between
// the reads: each read sees the draw before it, however many reads the
// window had (the CPU's copy of the window is not reused after the board
// draws into it).
TEST_P(GlSceneTable, EveryReadOfTheWindowSeesTheDrawsBeforeIt) {
    for (int k = 0; k < 30; ++k) {
        const GLubyte shade = GLubyte(40 + 7 * k);
        DrawThroughDmaBuffer(
            {.bindTarget = false, .generic = true},
            [&] {
                if (k == 0) Black<Board>();
                GLEntry::glColor3ub(shade, GLubyte(255 - shade), 128);
                GLEntry::glBegin(GL_TRIANGLES);
                GLEntry::glVertex2f(-0.8f, -0.8f), GLEntry::glVertex2f(0.8f, -0.8f), GLEntry::glVertex2f(0, 0.8f);
                GLEntry::glEnd();
            },
            [&] { DecodeSubmitted(); });
        if (HasFatalFailure()) return;
        GLEntry::glFinish();
        GLubyte centre[4] = {};
        GLEntry::glReadPixels(kSide / 2, kSide / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
        ASSERT_EQ(m_poContext->m_oExec.glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(int(centre[0]), int(shade)) << "read " << k;
        EXPECT_EQ(int(centre[1]), 255 - int(shade)) << "read " << k;
        EXPECT_EQ(int(centre[2]), 128) << "read " << k;
    }
}

// Fixed-function draws that take the software vertex path (both faces
// culled, lines and points lit by three lights and more) right after a GLSL
// program's draws, in one context: the processed vertices go through no
// vertex shader the program left bound, and every line and point is drawn.
TEST_P(GlSceneTable, SoftwareVertexPathDrawsAfterAGlslProgramAreDrawn) {
    DrawEachAfter("GLSL uniform and varying",
                  {"both faces culled, polygons filled", "both faces culled, front as lines, back as points",
                   "both faces culled, front as points, back as lines", "lighting, three spot lights on lines",
                   "lighting, three mixed lights on points"});
}

// A software-path draw (lines lit by three lights), then buffer-object
// draws whose buffers are deleted after them, then the software-path draw
// again, in one context: the last draw reads the streams it sets itself,
// not the deleted buffers' ones, and is drawn as OSMesa draws it.
TEST_P(GlSceneTable, ASoftwarePathDrawAfterDeletedBufferObjectsIsDrawn) {
    int drawn = 0;
    for (const char* name :
         {"lighting, three mixed lights on lines", "buffer objects", "lighting, three mixed lights on lines"}) {
        DrawScene(Scene(name), &drawn);
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(drawn, 3);
}

// Polygons drawn as points after a GL_FALSE edge flag in the context,
// which sends them down the software vertex path: each vertex of a polygon
// or a quad is drawn once (additive points show a vertex drawn twice), also
// where a large polygon is split into batches, and as OSMesa draws it.
TEST_P(GlSceneTable, PointPolygonsAfterAFlaggedOffEdgeDrawEachVertexOnce) {
    DrawEachAfter("edge flags, immediate polygons as points",
                  {"polygon of 9000 vertices as points, glBegin", "polygon of 9000 vertices as points, glDrawArrays",
                   "polygon of 1000 vertices as points, late in a batch", "quads as additive points"});
}

// Polygons drawn as outlines under a vertex shader in a context that has
// seen no edge flag of GL_FALSE yet: the first comes inside an open
// glBegin(GL_TRIANGLES), after a whole triangle; from there the polygons
// are drawn as their flagged edges, the whole triangle before it as it
// is. The lines first, then the points after the flags are known.
TEST_P(GlSceneTable, FirstFalseEdgeFlagUnderAVertexShaderInsideAPrimitive) {
    int drawn = 0;
    for (const char* name : {"edge flags under a GLSL vertex shader, immediate polygons as lines",
                             "edge flags under a GLSL vertex shader, immediate polygons as points"}) {
        DrawScene(Scene(name), &drawn);
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(drawn, 2);
}
TEST_P(GlSceneTable, FirstFalseEdgeFlagUnderAVertexShaderInsideAPrimitiveAsPoints) {
    int drawn = 0;
    DrawScene(Scene("edge flags under a GLSL vertex shader, immediate polygons as points"), &drawn);
    EXPECT_EQ(drawn, 1);
}

// A program whose fragment stage splits into sub-programs that its loop
// repeats (sixteen samplers selected by the counter of a loop that runs to
// a uniform, as piglit's max-samplers has but for its constant bound), 33
// passes, more than the loop's group is written out to: each draw records
// GL_OUT_OF_MEMORY and writes nothing, and the next program of the
// context is drawn as OSMesa draws it.
TEST_P(GlSceneTable, AProgramOfMorePassesThanTheBoardHoldsIsRefusedAndLosesNothing) {
    const std::uint64_t undrawnBefore = m_oBoard.Undrawn3d(), drawsBefore = m_oBoard.Draws3d();
    DrawThroughDmaBuffer(
        {.bindTarget = false, .generic = true}, [&] { GlslSamplerArrayByALoopCounter<BoardUnits, 16, 33>(); },
        [&] { DecodeSubmitted(); });
    if (HasFatalFailure()) return;
    GLEntry::glFinish();
    EXPECT_EQ(m_poContext->m_oExec.glGetError(), GLenum(GL_OUT_OF_MEMORY));
    EXPECT_EQ(m_poContext->m_oExec.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(m_oBoard.Undrawn3d(), undrawnBefore) << m_oBoard.Undrawn3dReason();
    Image got(size_t(kSide) * kSide * 4);
    GLEntry::glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
    int written = 0;
    for (size_t i = 0; i < got.size(); i += 4)
        written += got[i] != 0 || got[i + 1] != 0 || got[i + 2] != 0 || got[i + 3] != 255;
    EXPECT_EQ(written, 0) << "of " << kSide * kSide << " pixels, after " << m_oBoard.Draws3d() - drawsBefore
                          << " draw packets";
    const SceneCase& next = Scene("GLSL a sampler of units 17, 19 and 3");
    ExpectDrawnLike(next.board, MesaPicture(next), next.name);
}

// A GLSL program's front diffuse given between glBegin and glEnd, after an
// earlier draw, directly or from a display list called there: four quads
// side by side, each coloured by the material plus a quarter of blue.
// Under a vertex shader GL lets such a change wait until glEnd, so the
// second quad takes the material of its glBegin or the one given inside;
// it is drawn either way, the quad before it keeps the material it was
// given under, and the next quad takes the one given inside.
TEST_P(GlSceneTable, AGlslMaterialGivenInsideBeginAndEndLosesNoPrimitive) {
    static const GLfloat kRed[4] = {1, 0, 0, 1}, kGreen[4] = {0, 1, 0, 1}, kBlue[4] = {0, 0, 1, 1};
    for (const bool bList : {false, true}) {
        SCOPED_TRACE(bList ? "from a display list" : "directly");
        GLuint list = 0, program = 0;
        const auto quad = [&](int k, bool bInside) {
            Board::glBegin(GL_QUADS);
            for (int v = 0; v < 4; ++v) {
                if (bInside && bList) Board::glCallList(list);
                if (bInside && !bList) Board::glMaterialfv(GL_FRONT, GL_DIFFUSE, kGreen);
                const float x = -1.0f + 0.5f * float(k) + (v == 1 || v == 2 ? 0.5f : 0.0f);
                Board::glVertex2f(x, v >= 2 ? 1.0f : -1.0f);
            }
            Board::glEnd();
        };
        DrawThroughDmaBuffer(
            {.bindTarget = false, .generic = true},
            [&] {
                Black<Board>();
                list = Board::glGenLists(1);
                Board::glNewList(list, GL_COMPILE);
                Board::glMaterialfv(GL_FRONT, GL_DIFFUSE, kGreen);
                Board::glEndList();
                program = GlslUse<Board>(
                    "void main() { gl_FrontColor = gl_FrontMaterial.diffuse + vec4(0.0, 0.0, 0.25, 0.0);"
                    " gl_Position = gl_Vertex; }\n",
                    "void main() { gl_FragColor = gl_Color; }\n");
                Board::glMaterialfv(GL_FRONT, GL_DIFFUSE, kRed);
                quad(0, false);
                quad(1, true);
                quad(2, false);
                Board::glMaterialfv(GL_FRONT, GL_DIFFUSE, kBlue);
                quad(3, false);
            },
            [&] { DecodeSubmitted(); });
        if (HasFatalFailure()) return;
        GLEntry::glFinish();
        GLubyte row[kSide * 4] = {};
        GLEntry::glReadPixels(0, kSide / 2, kSide, 1, GL_RGBA, GL_UNSIGNED_BYTE, row);
        EXPECT_EQ(m_poContext->m_oExec.glGetError(), GLenum(GL_NO_ERROR));
        const auto at = [&](int k) {
            const GLubyte* p = row + (kSide / 8 + k * kSide / 4) * 4;
            return std::array<int, 3>{p[0], p[1], p[2]};
        };
        const auto near = [](std::array<int, 3> got, std::array<int, 3> want) {
            for (int c = 0; c < 3; ++c)
                if (std::abs(got[c] - want[c]) > 1) return false;
            return true;
        };
        const auto show = [](std::array<int, 3> v) {
            return std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]);
        };
        EXPECT_TRUE(near(at(0), {255, 0, 64})) << "the first quad keeps red: " << show(at(0));
        EXPECT_TRUE(near(at(1), {255, 0, 64}) || near(at(1), {0, 255, 64}))
            << "the second quad is drawn, red or green: " << show(at(1));
        EXPECT_TRUE(near(at(2), {0, 255, 64})) << "the third quad takes green: " << show(at(2));
        EXPECT_TRUE(near(at(3), {0, 0, 255})) << "the fourth quad takes blue: " << show(at(3));
        GlslEnd<Board>(program);
        Board::glDeleteLists(list, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, GlSceneTable, kRoads, RoadName);

}  // namespace
}  // namespace ctxtest
