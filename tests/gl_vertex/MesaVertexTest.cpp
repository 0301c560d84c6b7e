// The hardware vertex path beside Mesa. The same GL commands run on OSMesa in
// feedback mode (GL_4D_COLOR_TEXTURE through a 2 x 2 viewport, identity
// matrices, every vertex inside the clip volume, unit 0 textured) and
// through our entry points onto the simulated board, where the primitives
// are decoded from the lists and vertex bytes the render core received, by
// the vertex record it holds. Ours are taken to window coordinates as GL
// 2.0 does and compared with Mesa's: points, directed segments and
// triangles in their winding; positions and coordinates exact, colours
// clamped, normalised values within one step of a float. Cases that draw
// quads compare the triangles' corners and their total signed area (the
// two sides split a quad along different diagonals). With GL_NORMAL_MAP
// generation Mesa reports each vertex's normal as its (s, t, r), which ours
// carries in its normal. (Mesa's feedback reports coordinates without
// their generation: its side takes the normal into unit 0's (s, t, r) by a
// vertex shader that passes everything else on as the fixed path does.)
//
// Mesa's array draws of signed normalised types follow a later rule than
// GL 2.0's (2c + 1) / (2^b - 1), and it divides unsigned ints in single
// precision: in those rows Mesa draws the floats of GL 2.0's formula (in
// double, rounded once) while ours draws the integers.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <functional>
#include <numeric>

#include "gl_vertex/MesaFeedback.h"
#include "gl_vertex/VertexRoadRig.h"

namespace vertexroad {
namespace {

using rsroad::Mode;
using namespace mesafb;

// The GL commands of the cases, bound to Mesa's or our entry points.
// clang-format off
#define R7V_MESA_COMMANDS(X)                                                                                         \
    X(Begin) X(End) X(Vertex2s) X(Vertex2i) X(Vertex2f) X(Vertex2d) X(Vertex2sv) X(Vertex2iv) X(Vertex2fv)            \
    X(Vertex2dv) X(Vertex3s) X(Vertex3i) X(Vertex3f) X(Vertex3d) X(Vertex3sv) X(Vertex3iv) X(Vertex3fv) X(Vertex3dv)  \
    X(Vertex4s) X(Vertex4i) X(Vertex4f) X(Vertex4d) X(Vertex4sv) X(Vertex4iv) X(Vertex4fv) X(Vertex4dv) X(Color3f)    \
    X(Color4f) X(Color3ub) X(Color4ub) X(Color3b) X(Color4b) X(Color3s) X(Color4us) X(Color4i) X(Color3ui) X(Color4d) \
    X(TexCoord1f) X(TexCoord2f) X(TexCoord3f) X(TexCoord4f) X(Normal3f) X(Enable) X(Disable) X(TexGeni) X(Rectf)      \
    X(Rectd) X(Recti) X(Rects) X(Rectfv) X(Rectdv) X(Rectiv) X(Rectsv) X(Map1f) X(Map2f) X(MapGrid1f) X(MapGrid2f)    \
    X(EvalMesh1) X(EvalMesh2) X(EvalCoord1f) X(EvalCoord1d) X(EvalCoord2f) X(EvalPoint1) X(EvalPoint2)                \
    X(VertexPointer) X(ColorPointer) X(NormalPointer) X(TexCoordPointer) X(EnableClientState) X(DisableClientState)   \
    X(ArrayElement) X(DrawArrays) X(DrawElements) X(DrawRangeElements) X(MultiDrawArrays) X(MultiDrawElements)        \
    X(InterleavedArrays) X(GenBuffers) X(BindBuffer) X(BufferData) X(DeleteBuffers)
// clang-format on

struct Gl {
#define R7V_MESA_MEMBER(N) decltype(&GLEntry::gl##N) N;
    R7V_MESA_COMMANDS(R7V_MESA_MEMBER)
#undef R7V_MESA_MEMBER
};
Gl OurGl() {
    Gl g;
#define R7V_MESA_OURS(N) g.N = &GLEntry::gl##N;
    R7V_MESA_COMMANDS(R7V_MESA_OURS)
#undef R7V_MESA_OURS
    return g;
}
Gl MesaGl() {
    Gl g;
#define R7V_MESA_THEIRS(N) g.N = reinterpret_cast<decltype(g.N)>(OSMesaGetProcAddress("gl" #N));
    R7V_MESA_COMMANDS(R7V_MESA_THEIRS)
#undef R7V_MESA_THEIRS
    return g;
}

// A case: its commands (bMesa: on Mesa's side, which takes GL 2.0's floats
// where Mesa's rule differs), whether it draws quads, whether the normals
// are generated into the coordinates.
struct Case {
    const char* name;
    std::function<void(const Gl&, bool bMesa)> run;
    bool quads = false;
    bool normals = false;
};

// One of our decoded vertices in window coordinates through the 2 x 2
// viewport: x / w + 1, y / w + 1, (z / w + 1) / 2, w; the colour clamped to
// [0, 1]; unit 0's coordinates, or the normal with unit 0's q.
Fb Window(const Attributes& a, bool bNormals) {
    const GLfloat w = a[kWriterPosition][3];
    Fb f{a[kWriterPosition][0] / w + 1.0f, a[kWriterPosition][1] / w + 1.0f, (a[kWriterPosition][2] / w + 1.0f) * 0.5f,
         w};
    for (int c = 0; c < 4; ++c) f[4 + c] = std::clamp(a[kWriterColor][c], 0.0f, 1.0f);
    for (int c = 0; c < 4; ++c) f[8 + c] = a[kWriterTexCoord0][c];
    if (bNormals)
        for (int c = 0; c < 3; ++c) f[8 + c] = a[kWriterNormal][c];
    return f;
}

// Within one float step for colours, exact for the rest.
bool Same(const Fb& a, const Fb& b) {
    for (int c = 0; c < 12; ++c) {
        if (c >= 4 && c < 8) {
            if (std::fabs(a[c] - b[c]) > std::nextafter(std::max(a[c], b[c]), 2.0f) - std::max(a[c], b[c]))
                return false;
        } else if (!(a[c] == b[c])) {
            return false;
        }
    }
    return true;
}

class MesaVertex : public VertexRoad, protected FreshMesaCase {
protected:
    // Both sides start a case from the same current values, unit 0 textured.
    static void Prepare(const Gl& g) {
        g.Enable(GL_TEXTURE_2D);
        g.Color4f(1.0f, 1.0f, 1.0f, 1.0f);
        g.TexCoord4f(0.0f, 0.0f, 0.0f, 1.0f);
        g.Normal3f(0.0f, 0.0f, 1.0f);
    }
    // Mesa's program of the normal cases: the position and colour as the
    // fixed path passes them with identity matrices, the normal as (s, t, r).
    static GLuint NormalProgram() {
        static const char* const s_pszVertex =
            "void main() { gl_Position = gl_Vertex; gl_FrontColor = gl_Color;\n"
            "  gl_TexCoord[0] = vec4(gl_Normal, gl_MultiTexCoord0.q); }\n";
        auto create = reinterpret_cast<PFNGLCREATESHADERPROC>(OSMesaGetProcAddress("glCreateShader"));
        auto source = reinterpret_cast<PFNGLSHADERSOURCEPROC>(OSMesaGetProcAddress("glShaderSource"));
        auto compile = reinterpret_cast<PFNGLCOMPILESHADERPROC>(OSMesaGetProcAddress("glCompileShader"));
        auto program = reinterpret_cast<PFNGLCREATEPROGRAMPROC>(OSMesaGetProcAddress("glCreateProgram"));
        auto attach = reinterpret_cast<PFNGLATTACHSHADERPROC>(OSMesaGetProcAddress("glAttachShader"));
        auto link = reinterpret_cast<PFNGLLINKPROGRAMPROC>(OSMesaGetProcAddress("glLinkProgram"));
        const GLuint v = create(GL_VERTEX_SHADER);
        source(v, 1, &s_pszVertex, nullptr);
        compile(v);
        const GLuint p = program();
        attach(p, v);
        link(p);
        return p;
    }
    Drawn RunMesa(const Case& c) {
        // A fresh context for each case: Mesa keeps a wider attribute's old
        // components after a narrower command of a later primitive.
        FreshMesa();
        static const Gl s_oMesa = MesaGl();
        return MesaFeedback([&] {
            Prepare(s_oMesa);
            auto use = reinterpret_cast<PFNGLUSEPROGRAMPROC>(OSMesaGetProcAddress("glUseProgram"));
            if (c.normals) use(NormalProgram());
            c.run(s_oMesa, true);
        });
    }
    Drawn RunOurs(const Case& c) {
        static const Gl s_oOurs = OurGl();
        device->attributePrims.clear();
        GLEntry::glViewport(0, 0, 2, 2);
        Prepare(s_oOurs);
        // The normals ride on our vertices while GL_NORMAL_MAP generation is on.
        if (c.normals) {
            for (GLenum e : {GL_S, GL_T, GL_R}) GLEntry::glTexGeni(e, GL_TEXTURE_GEN_MODE, GL_NORMAL_MAP);
            for (GLenum e : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R}) GLEntry::glEnable(e);
        }
        c.run(s_oOurs, false);
        GLEntry::glFinish();
        EXPECT_EQ(GLEntry::glGetError(), 0u);
        for (GLenum e : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R}) GLEntry::glDisable(e);
        Drawn d;
        for (const std::vector<Attributes>& p : device->attributePrims) {
            std::vector<Fb> v;
            for (const Attributes& a : p) v.push_back(Window(a, c.normals));
            AddPrim(&d, v);
        }
        EXPECT_EQ(device->badCodes, 0u);
        EXPECT_EQ(device->badRecords, 0u);
        return d;
    }
    void Compare(const Case& c) {
        SCOPED_TRACE(c.name);
        const Drawn theirs = RunMesa(c), ours = RunOurs(c);
        ExpectDrawnSame(ours, theirs, c.quads, Same, Same);
    }
    void CompareAll(const std::vector<Case>& cases) {
        Start();
        if (HasFatalFailure()) return;
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE("case " + std::to_string(i));
            Compare(cases[i]);
        }
        EXPECT_FALSE(board->DeviceError());
    }
};

// ---- Immediate mode ---------------------------------------------------------------

// Vertex i of a primitive: distinct x, inside the clip volume.
void Attribs(const Gl& g, MUINT32 i) {
    g.Color4f(GLfloat(i % 9) / 8.0f, 1.0f - GLfloat(i % 5) / 4.0f, 0.5f, 0.75f);
    g.TexCoord2f(GLfloat(i % 16) * 0.125f, 0.5f);
    g.Normal3f(0.25f * GLfloat(i % 8) - 1.0f, 0.5f, -0.25f);
}
void At(const Gl& g, MUINT32 i, MUINT32 n) {
    const GLfloat x = -0.9375f + 1.875f * GLfloat(i) / GLfloat(n);
    g.Vertex3f(x, GLfloat(i % 3) * 0.5f - 0.5f, GLfloat(i % 4) * 0.25f - 0.375f);
}
void Primitive(const Gl& g, GLenum mode, MUINT32 n) {
    g.Begin(mode);
    for (MUINT32 i = 0; i < n; ++i) {
        Attribs(g, i);
        At(g, i, n);
    }
    g.End();
}

const MUINT32 kCounts[10] = {5, 8, 7, 6, 9, 8, 7, 10, 10, 6};

std::vector<Case> ImmediateCases() {
    std::vector<Case> c;
    c.push_back({"every mode but the quads", [](const Gl& g, bool) {
                     for (GLenum m : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 9u}) Primitive(g, m, kCounts[m]);
                 }});
    c.push_back({"quads and quad strips",
                 [](const Gl& g, bool) {
                     Primitive(g, GL_QUADS, 10);
                     Primitive(g, GL_QUAD_STRIP, 10);
                 },
                 true});
    c.push_back({"normals by GL_NORMAL_MAP generation",
                 [](const Gl& g, bool) {
                     for (GLenum m : {0u, 1u, 4u, 5u, 6u}) Primitive(g, m, kCounts[m]);
                 },
                 false, true});
    c.push_back(
        {"every glVertex form", [](const Gl& g, bool) {
             const GLshort s2[2] = {1, -1}, s3[3] = {0, 1, 0}, s4[4] = {1, 1, -1, 2};
             const GLint i2[2] = {-1, 0}, i3[3] = {1, 0, -1}, i4[4] = {0, -1, 1, 2};
             // x of many bits (doubles narrowed to nearest); y and z of few, so
             // that both sides' window arithmetic is exact.
             const GLfloat f2[2] = {0.3f, -0.75f}, f3[3] = {-0.6f, 0.25f, 0.875f}, f4[4] = {0.5f, 1.5f, -1.0f, 2.0f};
             const GLdouble d2[2] = {0.1, 0.625}, d3[3] = {-0.3, -0.875, 0.5}, d4[4] = {1.2, -0.5, 0.25, 2.0};
             g.Begin(GL_POINTS);
             g.Vertex2s(-1, 1), g.Vertex2i(0, 1), g.Vertex2f(0.25f, -0.125f), g.Vertex2d(-0.2, 0.375);
             g.Vertex2sv(s2), g.Vertex2iv(i2), g.Vertex2fv(f2), g.Vertex2dv(d2);
             g.Vertex3s(1, 0, 1), g.Vertex3i(-1, -1, 0), g.Vertex3f(0.5f, 0.5f, -0.5f), g.Vertex3d(0.9, -0.125, 0.25);
             g.Vertex3sv(s3), g.Vertex3iv(i3), g.Vertex3fv(f3), g.Vertex3dv(d3);
             g.Vertex4s(1, -1, 0, 2), g.Vertex4i(-2, 1, 1, 4), g.Vertex4f(0.5f, 0.25f, 0.75f, 1.0f);
             g.Vertex4d(0.2, 0.375, -0.25, 0.5);
             g.Vertex4sv(s4), g.Vertex4iv(i4), g.Vertex4fv(f4), g.Vertex4dv(d4);
             g.End();
         }});
    c.push_back({"w other than 1 inside a primitive", [](const Gl& g, bool) {
                     const GLfloat w[4] = {1.0f, 2.0f, 0.5f, 4.0f};
                     for (GLenum m : {GL_TRIANGLE_STRIP, GL_LINE_LOOP, GL_TRIANGLE_FAN}) {
                         g.Begin(m);
                         for (MUINT32 i = 0; i < 9; ++i) {
                             Attribs(g, i);
                             const GLfloat k = w[(i / 3) % 4];
                             g.Vertex4f(k * (-0.875f + 0.1875f * GLfloat(i)), k * (GLfloat(i % 2) - 0.5f), k * 0.25f,
                                        k);
                         }
                         g.End();
                     }
                 }});
    for (GLenum m : {GL_TRIANGLE_STRIP, GL_LINE_LOOP, GL_POLYGON, GL_TRIANGLES})
        c.push_back({"attribute changes inside a primitive", [m](const Gl& g, bool bMesa) {
                         {
                             // Mesa's feedback of a line loop whose attributes
                             // widen inside it joins the vertex before the
                             // widening to the one after it: its side gives the
                             // loop the four-component forms throughout.
                             const bool wide = bMesa && m == GL_LINE_LOOP;
                             g.Begin(m);
                             for (MUINT32 i = 0; i < 9; ++i) {
                                 // Three-component colours first, then four; two
                                 // coordinates, then four.
                                 if (i < 4 && !wide)
                                     g.Color3f(0.125f * GLfloat(i), 0.5f, 1.0f);
                                 else if (i < 4)
                                     g.Color4f(0.125f * GLfloat(i), 0.5f, 1.0f, 1.0f);
                                 else
                                     g.Color4f(0.125f * GLfloat(i), 0.25f, 0.5f, 0.5f);
                                 if (i < 6 && !wide)
                                     g.TexCoord2f(GLfloat(i), 0.25f);
                                 else if (i < 6)
                                     g.TexCoord4f(GLfloat(i), 0.25f, 0.0f, 1.0f);
                                 else
                                     g.TexCoord4f(GLfloat(i), 0.25f, 0.5f, 2.0f);
                                 At(g, i, 9);
                             }
                             g.End();
                         }
                     }});
    c.push_back({"normalised colour commands", [](const Gl& g, bool) {
                     g.Begin(GL_POINTS);
                     g.Color3ub(255, 128, 1), g.Vertex2f(-0.75f, 0.0f);
                     g.Color4ub(0, 7, 200, 99), g.Vertex2f(-0.5f, 0.0f);
                     g.Color3b(127, -128, 5), g.Vertex2f(-0.25f, 0.0f);
                     g.Color4b(-1, 0, 64, 100), g.Vertex2f(0.0f, 0.0f);
                     g.Color3s(32767, -300, 12345), g.Vertex2f(0.25f, 0.0f);
                     g.Color4us(65535, 1, 40000, 777), g.Vertex2f(0.5f, 0.0f);
                     g.Color4i(0x7FFFFFFF, 100000, -5, 1 << 30), g.Vertex2f(0.75f, 0.0f);
                     g.Color3ui(0xFFFFFFFFu, 12345678u, 3u), g.Vertex2f(0.875f, 0.25f);
                     g.Color4d(0.3, 1.5, -0.5, 0.6), g.Vertex2f(0.875f, -0.25f);
                     g.End();
                 }});
    // Together more vertices than the vertex DMA buffer holds: it wraps too.
    const std::pair<GLenum, MUINT32> runs[] = {{GL_TRIANGLE_STRIP, 5000}, {GL_LINE_LOOP, 4500}, {GL_TRIANGLE_FAN, 4200},
                                               {GL_POINTS, 6000},         {GL_TRIANGLES, 7000}, {GL_LINE_STRIP, 4400},
                                               {GL_QUADS, 4800},          {GL_POLYGON, 4100},   {GL_QUAD_STRIP, 4600}};
    for (const auto& [m, n] : runs)
        c.push_back({"long primitives across buffer wraps",
                     [m = m, n = n](const Gl& g, bool) {
                         g.Begin(m);
                         for (MUINT32 i = 0; i < n; ++i) {
                             if (i % 50 == 0) g.Color4f(GLfloat(i % 7) / 6.0f, 0.5f, 0.25f, 1.0f);
                             g.Vertex3f(-0.9f + 1.8f * GLfloat(i % 1000) / 1000.0f,
                                        -0.875f + 0.125f * GLfloat(i / 1000), GLfloat(i % 3) * 0.25f - 0.25f);
                         }
                         g.End();
                     },
                     m == GL_QUADS || m == GL_QUAD_STRIP});
    return c;
}

TEST_P(MesaVertex, ImmediateModeDrawsMesasPrimitives) { CompareAll(ImmediateCases()); }

// ---- Rectangles and evaluators ------------------------------------------------------

std::vector<Case> RectAndEvalCases() {
    std::vector<Case> c;
    c.push_back({"the eight glRect forms",
                 [](const Gl& g, bool) {
                     const GLfloat f[4] = {-0.5f, -0.25f, 0.25f, 0.75f};
                     const GLdouble d[4] = {0.5, 0.5, -0.75, -0.5};
                     const GLint i[4] = {-1, -1, 0, 1};
                     const GLshort s[4] = {1, 0, 0, -1};
                     g.Color4f(0.25f, 0.5f, 0.75f, 1.0f);
                     g.Rectf(0.125f, 0.25f, 0.875f, 0.5f), g.Rectd(-0.875, 0.125, -0.25, 0.625);
                     g.Recti(0, 0, 1, 1), g.Rects(-1, 0, 0, -1);
                     g.Rectfv(f, f + 2), g.Rectdv(d, d + 2), g.Rectiv(i, i + 2), g.Rectsv(s, s + 2);
                 },
                 true});
    c.push_back({"evaluator meshes, points and coordinates", [](const Gl& g, bool) {
                     const GLfloat line[6] = {-0.75f, -0.5f, 0.0f, 0.5f, 0.75f, 0.5f};
                     const GLfloat colours[8] = {1, 0, 0, 1, 0, 0.5f, 1, 0.5f};
                     const GLfloat tex[4] = {0, 0, 1, 0.5f};
                     g.Map1f(GL_MAP1_VERTEX_3, 0.0f, 1.0f, 3, 2, line);
                     g.Map1f(GL_MAP1_COLOR_4, 0.0f, 1.0f, 4, 2, colours);
                     g.Map1f(GL_MAP1_TEXTURE_COORD_2, 0.0f, 1.0f, 2, 2, tex);
                     for (GLenum e : {GL_MAP1_VERTEX_3, GL_MAP1_COLOR_4, GL_MAP1_TEXTURE_COORD_2}) g.Enable(e);
                     g.MapGrid1f(4, 0.0f, 1.0f);
                     g.EvalMesh1(GL_LINE, 0, 4);
                     g.EvalMesh1(GL_POINT, 1, 3);
                     g.Begin(GL_LINE_STRIP);
                     g.EvalCoord1f(0.25f), g.EvalCoord1d(0.5), g.EvalPoint1(4);
                     g.End();
                     const GLfloat plane[12] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, -0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
                     const GLfloat tex2[8] = {0, 0, 1, 0, 0, 1, 1, 1};
                     g.Map2f(GL_MAP2_VERTEX_3, 0.0f, 1.0f, 3, 2, 0.0f, 1.0f, 6, 2, plane);
                     g.Map2f(GL_MAP2_TEXTURE_COORD_2, 0.0f, 1.0f, 2, 2, 0.0f, 1.0f, 4, 2, tex2);
                     for (GLenum e : {GL_MAP2_VERTEX_3, GL_MAP2_TEXTURE_COORD_2}) g.Enable(e);
                     g.MapGrid2f(4, 0.0f, 1.0f, 2, 0.0f, 1.0f);
                     g.EvalMesh2(GL_LINE, 1, 3, 0, 2);
                     g.EvalMesh2(GL_POINT, 0, 4, 1, 2);
                     g.Begin(GL_TRIANGLES);
                     g.EvalCoord2f(0.25f, 0.5f), g.EvalPoint2(1, 0), g.EvalPoint2(2, 2);
                     g.End();
                     for (GLenum e : {GL_MAP1_VERTEX_3, GL_MAP1_COLOR_4, GL_MAP1_TEXTURE_COORD_2, GL_MAP2_VERTEX_3,
                                      GL_MAP2_TEXTURE_COORD_2})
                         g.Disable(e);
                 }});
    c.push_back({"a filled evaluator mesh",
                 [](const Gl& g, bool) {
                     const GLfloat plane[12] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, -0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
                     g.Map2f(GL_MAP2_VERTEX_3, 0.0f, 1.0f, 3, 2, 0.0f, 1.0f, 6, 2, plane);
                     g.Enable(GL_MAP2_VERTEX_3);
                     g.MapGrid2f(4, 0.0f, 1.0f, 2, 0.0f, 1.0f);
                     g.EvalMesh2(GL_FILL, 0, 4, 0, 2);
                     g.Disable(GL_MAP2_VERTEX_3);
                 },
                 true});
    return c;
}

TEST_P(MesaVertex, RectanglesAndEvaluatorsDrawMesasPrimitives) { CompareAll(RectAndEvalCases()); }

// ---- Arrays ------------------------------------------------------------------------

// Array data of one type: element i, component k of a value that the type
// holds exactly (integers small, floats dyadic).
template <class T>
std::vector<MUINT8> Elements(MUINT32 n, MUINT32 size, MUINT32 stride, T (*value)(MUINT32 i, MUINT32 k)) {
    std::vector<MUINT8> b(size_t(stride) * n, 0xA5);
    for (MUINT32 i = 0; i < n; ++i)
        for (MUINT32 k = 0; k < size; ++k) {
            const T v = value(i, k);
            std::memcpy(&b[i * stride + k * sizeof(T)], &v, sizeof(T));
        }
    return b;
}
constexpr GLenum kTypes[8] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT,
                              GL_INT,  GL_UNSIGNED_INT,  GL_FLOAT, GL_DOUBLE};

// Colour component k of element i as a value of type t, and GL 2.0's float of it.
double ColourValue(GLenum t, MUINT32 i, MUINT32 k) {
    const MUINT32 v = (i * 37 + k * 101 + 11) % 251;
    switch (t) {
    case GL_BYTE: return double(MINT32(v % 256) - 128);
    case GL_UNSIGNED_BYTE: return double(v);
    case GL_SHORT: return double(MINT32(v * 257) - 32768);
    case GL_UNSIGNED_SHORT: return double(v * 257);
    case GL_INT: return double(MINT64(v) * 17000000 - 2147483647);
    case GL_UNSIGNED_INT: return double(MUINT64(v) * 17000000);
    default: return double(v) / 256.0;
    }
}
double GlColour(GLenum t, double c) {
    switch (t) {
    case GL_BYTE: return (2 * c + 1) / 255.0;
    case GL_UNSIGNED_BYTE: return c / 255.0;
    case GL_SHORT: return (2 * c + 1) / 65535.0;
    case GL_UNSIGNED_SHORT: return c / 65535.0;
    case GL_INT: return (2 * c + 1) / 4294967295.0;
    case GL_UNSIGNED_INT: return c / 4294967295.0;
    default: return c;
    }
}
std::vector<MUINT8> Typed(GLenum t, MUINT32 n, MUINT32 size, MUINT32 stride,
                          double (*value)(GLenum, MUINT32, MUINT32)) {
    std::vector<MUINT8> b(size_t(stride) * n, 0xA5);
    for (MUINT32 i = 0; i < n; ++i)
        for (MUINT32 k = 0; k < size; ++k) PutComponent(t, value(t, i, k), &b[i * stride + k * Bytes(t)]);
    return b;
}
// Positions and coordinates: small values every type holds (inside the clip
// volume after the division by w for positions).
double PlainValue(GLenum t, MUINT32 i, MUINT32 k) {
    const bool bFloat = t == GL_FLOAT || t == GL_DOUBLE;
    if (k == 3) return bFloat ? 1.0 + double(i % 2) : 1.0 + double(i % 2);  // w of 1 or 2
    const MINT32 v = MINT32((i * 3 + k * 5) % 3) - 1;                       // -1, 0, 1
    return bFloat ? double(v) * 0.5 + double(i) * 0.0625 * (k == 0 ? 1 : 0) - 0.25 * (k == 0) : double(v);
}

constexpr MUINT32 kElements = 6;

// The drawing of kElements points from the bound arrays, by each array command.
void DrawEveryWay(const Gl& g) {
    g.DrawArrays(GL_POINTS, 0, kElements);
    const GLushort us[3] = {5, 1, 3};
    const GLubyte ub[2] = {2, 4};
    const GLuint ui[2] = {0, 5};
    g.DrawElements(GL_POINTS, 3, GL_UNSIGNED_SHORT, us);
    g.DrawElements(GL_LINES, 2, GL_UNSIGNED_BYTE, ub);
    g.DrawRangeElements(GL_LINES, 0, 5, 2, GL_UNSIGNED_INT, ui);
    const GLint firsts[2] = {0, 3};
    const GLsizei counts[2] = {3, 3};
    g.MultiDrawArrays(GL_TRIANGLES, firsts, counts, 2);
    const void* lists[2] = {us, ui};
    const GLsizei ecounts[2] = {2, 2};
    g.MultiDrawElements(GL_LINES, ecounts, GL_UNSIGNED_SHORT, lists, 1);
    g.Begin(GL_LINE_STRIP);
    for (GLint k : {4, 0, 2}) g.ArrayElement(k);
    g.End();
}

// Every type and size of the position, colour, coordinate and normal
// arrays, from client memory or from a buffer object (with its data at an
// offset), each drawn every way.
struct ArrayRow {
    GLenum array, type;
    MUINT32 size;
};
std::vector<ArrayRow> ArrayRows() {
    std::vector<ArrayRow> r;
    for (GLenum t : {GL_SHORT, GL_INT, GL_FLOAT, GL_DOUBLE})
        for (MUINT32 s = 2; s <= 4; ++s) r.push_back({GL_VERTEX_ARRAY, t, s});
    for (GLenum t : kTypes)
        for (MUINT32 s = 3; s <= 4; ++s) r.push_back({GL_COLOR_ARRAY, t, s});
    for (GLenum t : {GL_SHORT, GL_INT, GL_FLOAT, GL_DOUBLE})
        for (MUINT32 s = 1; s <= 4; ++s) r.push_back({GL_TEXTURE_COORD_ARRAY, t, s});
    for (GLenum t : {GL_BYTE, GL_SHORT, GL_INT, GL_FLOAT, GL_DOUBLE}) r.push_back({GL_NORMAL_ARRAY, t, 3});
    return r;
}

void DrawRow(const Gl& g, bool bMesa, const ArrayRow& r, bool bBuffer) {
    // Mesa draws GL 2.0's floats of the signed normalised values and of
    // unsigned ints (which Mesa divides in single precision).
    const bool bFloatForMesa = bMesa && (Signed(r.type) || r.type == GL_UNSIGNED_INT) &&
                               (r.array == GL_COLOR_ARRAY || r.array == GL_NORMAL_ARRAY);
    const GLenum t = bFloatForMesa ? GL_FLOAT : r.type;
    const MUINT32 stride = r.size * Bytes(t) + 4;
    std::vector<MUINT8> data;
    if (r.array == GL_COLOR_ARRAY || r.array == GL_NORMAL_ARRAY) {
        data = bFloatForMesa ? Typed(GL_FLOAT, kElements, r.size, stride, [](GLenum, MUINT32, MUINT32) { return 0.0; })
                             : Typed(t, kElements, r.size, stride, ColourValue);
        if (bFloatForMesa)
            for (MUINT32 i = 0; i < kElements; ++i)
                for (MUINT32 k = 0; k < r.size; ++k) {
                    const GLfloat f = static_cast<GLfloat>(GlColour(r.type, ColourValue(r.type, i, k)));
                    std::memcpy(&data[i * stride + 4 * k], &f, 4);
                }
    } else {
        data = Typed(t, kElements, r.size, stride, PlainValue);
    }
    // Every vertex's position from its own array (the one under test, or floats).
    const std::vector<MUINT8> positions = Typed(GL_FLOAT, kElements, 3, 12, [](GLenum, MUINT32 i, MUINT32 k) {
        return k == 0 ? -0.75 + 0.25 * i : k == 1 ? 0.25 : 0.0;
    });
    GLuint names[2] = {};
    constexpr MUINT32 kOffset = 64;
    const void* pvData = data.data();
    const void* pvPositions = positions.data();
    if (bBuffer) {
        g.GenBuffers(2, names);
        std::vector<MUINT8> b(kOffset, 0);
        b.insert(b.end(), data.begin(), data.end());
        g.BindBuffer(GL_ARRAY_BUFFER, names[0]);
        g.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(b.size()), b.data(), GL_STATIC_DRAW);
        pvData = reinterpret_cast<const void*>(uintptr_t{kOffset});
    }
    switch (r.array) {
    case GL_VERTEX_ARRAY: g.VertexPointer(static_cast<GLint>(r.size), t, static_cast<GLsizei>(stride), pvData); break;
    case GL_COLOR_ARRAY: g.ColorPointer(static_cast<GLint>(r.size), t, static_cast<GLsizei>(stride), pvData); break;
    case GL_NORMAL_ARRAY: g.NormalPointer(t, static_cast<GLsizei>(stride), pvData); break;
    default: g.TexCoordPointer(static_cast<GLint>(r.size), t, static_cast<GLsizei>(stride), pvData); break;
    }
    if (r.array != GL_VERTEX_ARRAY) {
        if (bBuffer) {
            g.BindBuffer(GL_ARRAY_BUFFER, names[1]);
            g.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(positions.size()), positions.data(), GL_STATIC_DRAW);
            pvPositions = nullptr;
        }
        g.VertexPointer(3, GL_FLOAT, 0, pvPositions);
        g.EnableClientState(GL_VERTEX_ARRAY);
    }
    if (bBuffer) g.BindBuffer(GL_ARRAY_BUFFER, 0);
    g.EnableClientState(r.array);
    g.Color4f(0.5f, 0.25f, 0.125f, 1.0f);
    g.TexCoord4f(0.5f, -0.5f, 0.25f, 2.0f);
    g.Normal3f(0.0f, 0.5f, 1.0f);
    DrawEveryWay(g);
    g.DisableClientState(r.array);
    g.DisableClientState(GL_VERTEX_ARRAY);
    if (bBuffer) g.DeleteBuffers(2, names);
}

std::vector<Case> ArrayCases(bool bBuffer) {
    std::vector<Case> c;
    for (const ArrayRow& r : ArrayRows()) {
        static std::vector<std::string> s_names;
        s_names.push_back(std::string(bBuffer ? "buffer object " : "client memory ") + std::to_string(r.array) +
                          " type " + std::to_string(r.type) + " size " + std::to_string(r.size));
        c.push_back({s_names.back().c_str(), [r, bBuffer](const Gl& g, bool bMesa) { DrawRow(g, bMesa, r, bBuffer); },
                     false, r.array == GL_NORMAL_ARRAY});
    }
    return c;
}

TEST_P(MesaVertex, ClientArraysOfEveryTypeAndSizeDrawMesasPrimitives) { CompareAll(ArrayCases(false)); }
TEST_P(MesaVertex, BufferObjectArraysOfEveryTypeAndSizeDrawMesasPrimitives) { CompareAll(ArrayCases(true)); }

// The fourteen interleaved formats, with padding in the stride.
TEST_P(MesaVertex, InterleavedFormatsDrawMesasPrimitives) {
    std::vector<Case> cases;
    for (GLenum f = GL_V2F; f <= GL_T4F_C4F_N3F_V4F; ++f) {
        static std::vector<std::string> s_names;
        s_names.push_back("interleaved format " + std::to_string(f));
        cases.push_back({s_names.back().c_str(), [f](const Gl& g, bool) {
                             // Up to 15 floats an element and 4 bytes of padding, every float a
                             // dyadic value inside the clip volume (the colour bytes too).
                             constexpr MUINT32 kStride = 64;
                             std::vector<MUINT8> b(kStride * kElements);
                             for (MUINT32 i = 0; i < b.size() / 4; ++i) {
                                 const GLfloat v = GLfloat(MINT32(i % 13) - 6) * 0.125f;
                                 std::memcpy(&b[4 * i], &v, 4);
                             }
                             // The vertex's w is the last of the element's floats of GL_T4F_C4F_N3F_V4F: keep it 1
                             // or 2.
                             if (f == GL_T4F_C4F_N3F_V4F || f == GL_T4F_V4F)
                                 for (MUINT32 i = 0; i < kElements; ++i) {
                                     const GLfloat w = 1.0f + GLfloat(i % 2);
                                     std::memcpy(&b[i * kStride + (f == GL_T4F_V4F ? 28 : 56)], &w, 4);
                                 }
                             g.InterleavedArrays(f, static_cast<GLsizei>(kStride), b.data());
                             g.Color4f(0.5f, 0.25f, 0.125f, 1.0f);
                             g.TexCoord4f(0.5f, -0.5f, 0.25f, 2.0f);
                             DrawEveryWay(g);
                             for (GLenum a : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY})
                                 g.DisableClientState(a);
                         }});
    }
    CompareAll(cases);
}

INSTANTIATE_TEST_SUITE_P(Direct, MesaVertex, ::testing::Values(Mode::Direct), rsroad::ModeName);

}  // namespace
}  // namespace vertexroad
