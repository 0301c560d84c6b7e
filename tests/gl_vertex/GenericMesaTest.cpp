// The generic vertex path beside Mesa. A GLSL program whose vertex shader
// passes its position on and copies its generic input a (location 4) to
// texture coordinate 0 runs on OSMesa in feedback mode (GL_4D_COLOR_TEXTURE,
// 2 x 2 viewport); ours runs the same program's input list on the simulated
// board, where the rig reads every listed vertex back from the DMA memory.
// Our vertices are decoded by the element types of the layout they were
// built in (the program's vertex in immediate mode, the array layout in
// array draws), taken to window coordinates as GL 2.0 does and assembled
// into the primitives of their list codes; points, directed segments and
// triangles in their winding must equal Mesa's, positions and coordinates
// exact. Quads compare corners and total signed area.
//
// Normalised elements of 8 and 16 bits reach the program as c / (2^b - 1)
// unsigned and c / (2^(b-1) - 1), at least -1, signed: the rule under which
// the layout's padding (0, and the largest value for a missing fourth
// component) means 0 and 1, and Mesa's rule for arrays. Immediate-mode
// values and 32-bit arrays are floats in our vertex, converted by GL 2.0's
// rule, (2c + 1) / (2^b - 1) signed and c / (2^b - 1) unsigned; where Mesa
// differs (signed values, and unsigned ints, which it divides in single
// precision) its side draws those floats, in double rounded once, and ours
// the integers.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <functional>
#include <string>

#include "gl_vertex/GenericRoadRig.h"
#include "gl_vertex/GlPrimitives.h"
#include "gl_vertex/MesaFeedback.h"

namespace {

using namespace genericroad;
using namespace glprim;
using namespace mesafb;

// clang-format off
#define R7V_GENERIC_COMMANDS(X)                                                                                     \
    X(Begin) X(End) X(Vertex3f) X(VertexAttrib1s) X(VertexAttrib1f) X(VertexAttrib1d) X(VertexAttrib2s)             \
    X(VertexAttrib2f) X(VertexAttrib2d) X(VertexAttrib3s) X(VertexAttrib3f) X(VertexAttrib3d) X(VertexAttrib4s)      \
    X(VertexAttrib4f) X(VertexAttrib4d) X(VertexAttrib1sv) X(VertexAttrib1fv) X(VertexAttrib1dv) X(VertexAttrib2sv)  \
    X(VertexAttrib2fv) X(VertexAttrib2dv) X(VertexAttrib3sv) X(VertexAttrib3fv) X(VertexAttrib3dv) X(VertexAttrib4sv) \
    X(VertexAttrib4fv) X(VertexAttrib4dv) X(VertexAttrib4bv) X(VertexAttrib4ubv) X(VertexAttrib4usv)                 \
    X(VertexAttrib4iv) X(VertexAttrib4uiv) X(VertexAttrib4Nbv) X(VertexAttrib4Nubv) X(VertexAttrib4Nsv)             \
    X(VertexAttrib4Nusv) X(VertexAttrib4Niv) X(VertexAttrib4Nuiv) X(VertexAttrib4Nub) X(VertexAttribPointer)         \
    X(EnableVertexAttribArray) X(DisableVertexAttribArray) X(VertexPointer) X(EnableClientState)                    \
    X(DisableClientState) X(ArrayElement) X(DrawArrays) X(DrawElements) X(DrawRangeElements) X(GenBuffers)          \
    X(BindBuffer) X(BufferData) X(DeleteBuffers) X(Map1f) X(Map2f) X(MapGrid1f) X(MapGrid2f) X(EvalMesh1)           \
    X(EvalMesh2) X(Rectf) X(Rectdv) X(Recti) X(Rectsv) X(EvalCoord1f) X(EvalCoord1d) X(EvalCoord2f) X(EvalPoint1) X(EvalPoint2) X(Enable) X(Disable)
// clang-format on

struct Gl {
// The list macro expands to one pointer per command, typed from our entry point, so both sides
// share one signature and a case can call g.N(...) without knowing which implementation it drives.
// A command that a case needs must first be added to the list.
#define R7V_GENERIC_MEMBER(N) decltype(&GLEntry::gl##N) N;
    R7V_GENERIC_COMMANDS(R7V_GENERIC_MEMBER)
#undef R7V_GENERIC_MEMBER
};
Gl OurGl() {
    Gl g;
#define R7V_GENERIC_OURS(N) g.N = &GLEntry::gl##N;
    R7V_GENERIC_COMMANDS(R7V_GENERIC_OURS)
#undef R7V_GENERIC_OURS
    return g;
}
// Mesa's pointers are looked up by name, "gl" plus the list's word, and cast to the type of our
// entry point of the same name. The cast checks nothing, so the two signatures have to agree.
Gl MesaGl() {
    Gl g;
#define R7V_GENERIC_THEIRS(N) g.N = reinterpret_cast<decltype(g.N)>(OSMesaGetProcAddress("gl" #N));
    R7V_GENERIC_COMMANDS(R7V_GENERIC_THEIRS)
#undef R7V_GENERIC_THEIRS
    return g;
}

// The location is not 0 because setting attribute 0 inside glBegin/glEnd emits a vertex, while
// setting this one only changes a current value.
constexpr GLuint kA = 4;  // the generic input's location
// No matrix is applied, so the positions in the cases are clip coordinates already. The colour is
// the constant 1, which is why RunOurs can fill in four ones instead of decoding a colour.
constexpr char kPassOn[] =
    "attribute vec4 a;\n"
    "void main() { gl_Position = gl_Vertex; gl_FrontColor = vec4(1.0); gl_TexCoord[0] = a; }";

// A case: its commands (bMesa: on Mesa's side), whether its vertices are
// array draws' (else immediate mode's), whether it draws quads.
struct Case {
    std::string name;
    // Called once for each side with that side's table. It must issue the same drawing on both and
    // branch on bMesa only where the two need different input for the same expected floats.
    std::function<void(const Gl&, bool bMesa)> run;
    // Selects the layout in which RunOurs decodes the vertices. glArrayElement cases leave it
    // false, since they build the program's vertex.
    bool arrays = false;
    bool quads = false;
    bool near = false;  // coordinates within one float step (Mesa's own rounding of normalised values)
};

// An element of our vertex as the program's input receives it: floats as
// they are, integers as values, normalised ones as above.
Quad ReadElement(const std::vector<MUINT8>& v, const VertexInputElement& e) {
    // These are GL's defaults for missing components: a two-component element holding (5, -6) is
    // read as (5, -6, 0, 1).
    Quad q = {0, 0, 0, 1};
    const MUINT8* p = v.data() + e.offset;
    // The first argument serves only for its type. iNorm is 0 for plain values, positive for
    // unsigned normalised and negative for signed normalised components.
    auto take = [&](auto zero, MUINT32 n, int iNorm) {
        using T = decltype(zero);
        for (MUINT32 k = 0; k < n; ++k) {
            T c;
            std::memcpy(&c, p + k * sizeof(T), sizeof(T));
            // Despite its name this is 2^b and not b: 256 for a byte, 65536 for a short.
            const double bits = std::ldexp(1.0, 8 * int(sizeof(T)));
            // For bytes, unsigned 255 gives 255 / 255 = 1 and signed 127 gives 127 / 127 = 1.
            // Signed -128 gives -128 / 127, which lies below -1 and is raised to it.
            const double d = iNorm == 0  ? double(c)
                             : iNorm > 0 ? double(c) / (bits - 1)
                                         : std::max(double(c) / (bits / 2 - 1), -1.0);
            // The quotient is formed in double and rounded to float here, once. Dividing in single
            // precision could differ in the last bit and break the exact comparisons.
            q[k] = static_cast<GLfloat>(d);
        }
    };
    switch (e.type) {
    case 0:
    case 1:
    case 2:
    // Codes 0 to 3 are one to four floats, so the count is the code plus one.
    case 3: take(GLfloat{}, e.type + 1u, 0); break;
    case 5: take(GLubyte{}, 4, 0); break;
    case 8: take(GLubyte{}, 4, 1); break;
    case 18: take(GLbyte{}, 4, 0); break;
    case 19: take(GLbyte{}, 4, -1); break;
    case 6: take(GLshort{}, 2, 0); break;
    case 7: take(GLshort{}, 4, 0); break;
    case 9: take(GLshort{}, 2, -1); break;
    case 10: take(GLshort{}, 4, -1); break;
    case 20: take(GLushort{}, 2, 0); break;
    case 21: take(GLushort{}, 4, 0); break;
    case 11: take(GLushort{}, 2, 1); break;
    case 12: take(GLushort{}, 4, 1); break;
    // An unlisted code fails the test but does not stop it; the caller still gets (0, 0, 0, 1).
    default: ADD_FAILURE() << "element type " << int(e.type);
    }
    return q;
}

// The twelve floats are four of position, four of colour and four of texture coordinate. With
// bNear only the last four may differ, and by no more than adjacent floats; position and colour
// stay exact.
bool Same(const Fb& a, const Fb& b, bool bNear = false) {
    for (int c = 0; c < 12; ++c) {
        // The comparison is by value and not by bits, so 0 and -0 count as equal.
        if (a[c] == b[c]) continue;
        // nextafter moves one float from a towards b; if that does not land on b, the two are more
        // than one step apart. A NaN on either side also ends here as a difference.
        if (!bNear || c < 8 || std::nextafter(a[c], b[c]) != b[c]) return false;
    }
    return true;
}
class GenericMesa : public GenericRoad, protected FreshMesaCase {
protected:
    template <class F>
    static F Proc(const char* pszName) {
        return reinterpret_cast<F>(OSMesaGetProcAddress(pszName));
    }
    // Builds the pass-on program in the new context and collects what the case draws there through
    // feedback. There is only a vertex shader; GL 2.0 keeps its fixed fragment stage for such a
    // program.
    Drawn RunMesa(const Case& c) {
        // A fresh context for each case: no current value carries over.
        FreshMesa();
        const char* psz = kPassOn;
        const GLuint v = Proc<PFNGLCREATESHADERPROC>("glCreateShader")(GL_VERTEX_SHADER);
        Proc<PFNGLSHADERSOURCEPROC>("glShaderSource")(v, 1, &psz, nullptr);
        Proc<PFNGLCOMPILESHADERPROC>("glCompileShader")(v);
        const GLuint p = Proc<PFNGLCREATEPROGRAMPROC>("glCreateProgram")();
        Proc<PFNGLATTACHSHADERPROC>("glAttachShader")(p, v);
        // A bound location takes effect at the next link, so this has to come before
        // glLinkProgram. Otherwise the linker chooses the location itself and the cases' writes to
        // kA may miss a.
        Proc<PFNGLBINDATTRIBLOCATIONPROC>("glBindAttribLocation")(p, kA, "a");
        Proc<PFNGLLINKPROGRAMPROC>("glLinkProgram")(p);
        Proc<PFNGLUSEPROGRAMPROC>("glUseProgram")(p);
        static const Gl s_oMesa = MesaGl();
        return MesaFeedback([&] { c.run(s_oMesa, true); });
    }
    // Runs the case on the simulated board and rebuilds from the captured vertices the primitives
    // that Mesa's feedback reports. Each captured range carries a list code, which says how its
    // vertices are assembled.
    Drawn RunOurs(const Case& c) {
        static const Gl s_oOurs = OurGl();
        // All three records are emptied together: the ranges index into vertices and fetched, so
        // entries left from an earlier case would be decoded as this one's.
        device->vertices.clear();
        device->fetched.clear();
        device->ranges.clear();
        c.run(s_oOurs, false);
        // The captures are read only after glFinish, which completes the commands still pending.
        // Without it the last primitives could be absent from the ranges.
        E::glFinish();
        EXPECT_EQ(E::glGetError(), 0u);
        // The layout the vertices were built in (fetched ones: the rig's quadruples).
        const VertexInputElement* e = program->Declaration().data();
        MUINT32 n = MUINT32(program->Declaration().size());
        // The layout is read once, after the whole case has run, and serves all its ranges that
        // were not fetched. An array case must therefore keep to one layout for all its draws.
        if (c.arrays) e = path->m_poElements, n = path->m_uiSourceCount;
        // Returns the first element with the given usage, or null. Usage 0 is looked up for the
        // position and 15 for a.
        auto find = [](const VertexInputElement* pe, MUINT32 m, MUINT8 ucUsage) -> const VertexInputElement* {
            for (MUINT32 i = 0; i < m; ++i)
                if (pe[i].usage == ucUsage) return &pe[i];
            return nullptr;
        };
        Drawn d;
        for (const CapturingLinkDevice::Range& r : device->ranges) {
            std::vector<Fb> v;
            for (size_t i = r.first; i < r.end; ++i) {
                // The choice is made for each vertex, so one range may mix fetched vertices with
                // vertices in the program's or the arrays' layout.
                const bool f = device->fetched[i];
                const VertexInputElement* position = f ? &kFetched[0] : find(e, n, 0);
                const VertexInputElement* a = f ? &kFetched[2] : find(e, n, 15);
                if (position == nullptr || a == nullptr) {
                    ADD_FAILURE() << "the layout lacks the position or a";
                    return d;
                }
                const Quad p = ReadElement(device->vertices[i], *position), t = ReadElement(device->vertices[i], *a);
                // The 2 x 2 viewport has half-width 1, so x / w + 1 is the window x: x = 1 with w
                // = 2 gives 1.5. Depth maps -1 to 1 onto 0 to 1. The fourth value stays the
                // undivided w, as feedback reports it.
                v.push_back({p[0] / p[3] + 1.0f, p[1] / p[3] + 1.0f, (p[2] / p[3] + 1.0f) * 0.5f, p[3], 1, 1, 1, 1,
                             t[0], t[1], t[2], t[3]});
            }
            std::vector<std::vector<Fb>> prims;
            // The expectation does not return, so a code without a shape is reported and the
            // remaining ranges are still decoded.
            EXPECT_NE(HwShape(r.code), kNone) << "code " << r.code;
            Decompose(HwShape(r.code), v, &prims);
            for (auto& x : prims) AddPrim(&d, x);
        }
        return d;
    }
    void Compare(const Case& c) {
        SCOPED_TRACE(c.name);
        const Drawn theirs = RunMesa(c), ours = RunOurs(c);
        // This comparer follows the case's tolerance, while the last argument below is exact for
        // all cases. Both are passed so that the tolerance stays confined to the first.
        const auto near = [&](const Fb& x, const Fb& y) { return Same(x, y, c.near); };
        ExpectDrawnSame(ours, theirs, c.quads, near, [](const Fb& x, const Fb& y) { return Same(x, y); });
    }
    void CompareAll(const std::vector<Case>& cases) {
        // The program is set up once for all cases. Unlike Mesa's side, ours gets no fresh context
        // between them, so a case has to set a before its first vertex and turn off whatever it
        // enables.
        Start(kPassOn);
        // A fatal failure inside Start leaves only Start, so it has to be tested here before any
        // case runs.
        if (HasFatalFailure()) return;
        for (const Case& c : cases) Compare(c);
        // Checked once after the loop, so a device error fails the test without telling which case
        // caused it.
        EXPECT_FALSE(board->DeviceError());
    }
};

// ---- Immediate mode ---------------------------------------------------------------

// Vertex i of n: distinct x inside the clip volume.
void At(const Gl& g, MUINT32 i, MUINT32 n) {
    // Vertex 5 of 8 is at x = -0.9375 + 1.875 * 5 / 8 = 0.234375, y = 2 * 0.5 - 0.5 = 0.5, z =
    // 0.25 - 0.375 = -0.125. Staying inside the volume matters because clipping would add or drop
    // vertices in Mesa's feedback.
    g.Vertex3f(-0.9375f + 1.875f * GLfloat(i) / GLfloat(n), GLfloat(i % 3) * 0.5f - 0.5f,
               GLfloat(i % 4) * 0.25f - 0.375f);
}
void Primitive(const Gl& g, GLenum mode, MUINT32 n) {
    g.Begin(mode);
    for (MUINT32 i = 0; i < n; ++i) {
        // The attribute precedes the position because the position call emits the vertex with the
        // values current at that moment. Vertex 6 gets (0.75, -0.5, 1.5, 1).
        g.VertexAttrib4f(kA, GLfloat(i % 16) * 0.125f, 0.5f - GLfloat(i % 5), GLfloat(i) * 0.25f,
                         1.0f + GLfloat(i % 2));
        At(g, i, n);
    }
    g.End();
}

// GL 2.0's float of a normalised integer of b bits, in double rounded once.
GLfloat Norm(double c, int b, bool bSigned) {
    const double m = std::ldexp(1.0, b) - 1;
    return static_cast<GLfloat>(bSigned ? (2 * c + 1) / m : c / m);
}

std::vector<Case> ImmediateCases() {
    std::vector<Case> c;
    c.push_back({"every glVertexAttrib form", [](const Gl& g, bool bMesa) {
                     const GLshort s[4] = {-3, 7, 2, -1};
                     const GLfloat f[4] = {0.3f, -0.75f, 1e-30f, 2.5f};
                     // The third value is too small for a float and becomes a zero on conversion;
                     // 0.1 and 1/3 need rounding.
                     const GLdouble d[4] = {0.1, 1.0 / 3.0, -1e-50, 2.25};
                     const GLbyte b[4] = {-128, -1, 0, 127};
                     const GLubyte ub[4] = {0, 1, 128, 255};
                     const GLushort us[4] = {0, 1, 40000, 65535};
                     const GLshort ns[4] = {-32768, -1, 12345, 32767};
                     // The smallest int is written as a difference because 2147483648 does not fit
                     // an int, so negating it would start from a wider type.
                     const GLint i[4] = {-2147483647 - 1, -5, 100000, 2147483647};
                     const GLuint ui[4] = {0, 3, 12345678u, 0xFFFFFFFFu};
                     // The lambdas refer to the arrays above by reference and run before these go
                     // out of scope. Forms with fewer than four components read only the front of
                     // an array.
                     std::vector<std::function<void()>> forms = {
                         [&] { g.VertexAttrib1s(kA, -4); },
                         [&] { g.VertexAttrib1f(kA, 0.625f); },
                         [&] { g.VertexAttrib1d(kA, 0.2); },
                         [&] { g.VertexAttrib2s(kA, 5, -6); },
                         [&] { g.VertexAttrib2f(kA, 0.25f, -0.5f); },
                         [&] { g.VertexAttrib2d(kA, 0.7, -0.9); },
                         [&] { g.VertexAttrib3s(kA, 1, 2, 3); },
                         [&] { g.VertexAttrib3f(kA, 1.5f, -2.5f, 3.5f); },
                         [&] { g.VertexAttrib3d(kA, 0.3, 0.6, 0.9); },
                         [&] { g.VertexAttrib4s(kA, 9, -8, 7, -6); },
                         [&] { g.VertexAttrib4f(kA, 0.5f, 0.25f, 0.125f, 2.0f); },
                         [&] { g.VertexAttrib4d(kA, 1.1, -2.2, 3.3, 4.4); },
                         [&] { g.VertexAttrib1sv(kA, s); },
                         [&] { g.VertexAttrib1fv(kA, f); },
                         [&] { g.VertexAttrib1dv(kA, d); },
                         [&] { g.VertexAttrib2sv(kA, s); },
                         [&] { g.VertexAttrib2fv(kA, f); },
                         [&] { g.VertexAttrib2dv(kA, d); },
                         [&] { g.VertexAttrib3sv(kA, s); },
                         [&] { g.VertexAttrib3fv(kA, f); },
                         [&] { g.VertexAttrib3dv(kA, d); },
                         [&] { g.VertexAttrib4sv(kA, s); },
                         [&] { g.VertexAttrib4fv(kA, f); },
                         [&] { g.VertexAttrib4dv(kA, d); },
                         [&] { g.VertexAttrib4bv(kA, b); },
                         [&] { g.VertexAttrib4ubv(kA, ub); },
                         [&] { g.VertexAttrib4usv(kA, us); },
                         [&] { g.VertexAttrib4iv(kA, i); },
                         [&] { g.VertexAttrib4uiv(kA, ui); },
                         [&] { g.VertexAttrib4Nubv(kA, ub); },
                         [&] { g.VertexAttrib4Nusv(kA, us); },
                         [&] { g.VertexAttrib4Nub(kA, 255, 0, 17, 200); },
                         // Mesa's rule for these differs: its side takes GL 2.0's floats.
                         [&] {
                             if (!bMesa) return g.VertexAttrib4Nbv(kA, b);
                             g.VertexAttrib4f(kA, Norm(b[0], 8, true), Norm(b[1], 8, true), Norm(b[2], 8, true),
                                              Norm(b[3], 8, true));
                         },
                         [&] {
                             if (!bMesa) return g.VertexAttrib4Nsv(kA, ns);
                             g.VertexAttrib4f(kA, Norm(ns[0], 16, true), Norm(ns[1], 16, true), Norm(ns[2], 16, true),
                                              Norm(ns[3], 16, true));
                         },
                         [&] {
                             if (!bMesa) return g.VertexAttrib4Niv(kA, i);
                             g.VertexAttrib4f(kA, Norm(i[0], 32, true), Norm(i[1], 32, true), Norm(i[2], 32, true),
                                              Norm(i[3], 32, true));
                         },
                         [&] {
                             // Both sides start from the same integers: ours converts them itself,
                             // Mesa gets the finished floats. The largest value, 0xFFFFFFFF,
                             // divides by itself to give exactly 1.
                             if (!bMesa) return g.VertexAttrib4Nuiv(kA, ui);
                             g.VertexAttrib4f(kA, Norm(ui[0], 32, false), Norm(ui[1], 32, false),
                                              Norm(ui[2], 32, false), Norm(ui[3], 32, false));
                         },
                     };
                     g.Begin(GL_POINTS);
                     // One point per form, so a wrong conversion shows up in one point alone. The
                     // number of forms also sets the spacing in x.
                     for (MUINT32 k = 0; k < forms.size(); ++k) {
                         forms[k]();
                         At(g, k, MUINT32(forms.size()));
                     }
                     g.End();
                 }});
    c.push_back({"every mode but the quads", [](const Gl& g, bool) {
                     // Indexed by the mode's own value, hence the entries for 7 and 8, the quad
                     // modes, which the loop leaves out. Mode 4, triangles, takes 9 vertices and
                     // gives three of them.
                     const MUINT32 counts[10] = {5, 8, 7, 6, 9, 8, 7, 10, 10, 6};
                     for (GLenum m : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 9u}) Primitive(g, m, counts[m]);
                 }});
    c.push_back({"quads and quad strips",
                 [](const Gl& g, bool) {
                     // Twelve vertices make three separate quads; the ten of the strip make four
                     // joined ones.
                     Primitive(g, GL_QUADS, 12);
                     Primitive(g, GL_QUAD_STRIP, 10);
                 },
                 false, true});
    c.push_back({"location 0 provokes the vertex", [](const Gl& g, bool) {
                     const GLfloat f[4] = {0.5f, -0.25f, 0.75f, 1.0f};
                     const GLshort s[3] = {0, 1, 0};
                     const GLdouble d[2] = {-0.5, 0.375};
                     g.Begin(GL_TRIANGLE_STRIP);
                     // Each line sets a first and then attribute 0, which emits the vertex. In the
                     // reverse order every vertex would carry the coordinate meant for the one
                     // before. The shorter forms of attribute 0 leave z at 0 and w at 1.
                     g.VertexAttrib2f(kA, 1, 2), g.VertexAttrib4fv(0, f);
                     g.VertexAttrib2f(kA, 3, 4), g.VertexAttrib3sv(0, s);
                     g.VertexAttrib2f(kA, 5, 6), g.VertexAttrib2dv(0, d);
                     g.VertexAttrib2f(kA, 7, 8), g.VertexAttrib3f(0, 0.25f, 0.5f, -0.5f);
                     g.End();
                 }});
    c.push_back({"a long strip and loop across buffer wraps", [](const Gl& g, bool) {
                     for (GLenum m : {GL_TRIANGLE_STRIP, GL_LINE_LOOP}) {
                         g.Begin(m);
                         for (MUINT32 i = 0; i < 9000; ++i) {
                             // a changes only every 40 vertices, so the value must persist in
                             // between, also where a buffer ends. Vertex 4321 still has the value
                             // set at 4320: (4320 % 7, 0.5, 4) = (1, 0.5, 4).
                             if (i % 40 == 0) g.VertexAttrib3f(kA, GLfloat(i % 7), 0.5f, GLfloat(i / 1000));
                             g.Vertex3f(-0.9f + 1.8f * GLfloat(i % 1000) / 1000.0f,
                                        -0.875f + 0.125f * GLfloat(i / 1000), GLfloat(i % 3) * 0.25f - 0.25f);
                         }
                         // Ending the loop adds the segment from vertex 8999 back to vertex 0, so
                         // the first vertex must still be known after all the wraps.
                         g.End();
                     }
                 }});
    c.push_back({"glRect forms",
                 [](const Gl& g, bool) {
                     const GLdouble d[4] = {0.5, 0.5, -0.75, -0.5};
                     // From (0, 0) to (1, -1) only y runs backwards, so this rectangle winds
                     // clockwise and its signed area is negative. In the double form above both
                     // axes are reversed, which leaves the area positive.
                     const GLshort s[4] = {0, 0, 1, -1};
                     g.VertexAttrib4f(kA, 0.25f, 0.5f, 0.75f, 2.0f);
                     g.Rectf(-0.5f, -0.25f, 0.25f, 0.75f);
                     g.Rectdv(d, d + 2);
                     g.VertexAttrib2f(kA, -1.0f, 3.0f);
                     g.Recti(-1, 0, 0, 1);
                     g.Rectsv(s, s + 2);
                 },
                 false, true});
    c.push_back({"evaluator coordinates and meshes", [](const Gl& g, bool) {
                     const GLfloat line[9] = {-0.75f, -0.5f, 0.0f, 0.0f, 0.5f, 0.25f, 0.75f, -0.25f, -0.5f};
                     const GLfloat patch[12] = {-0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.25f,
                                                -0.5f, 0.5f,  0.5f, 0.5f, 0.5f,  -0.25f};
                     g.VertexAttrib4f(kA, 0.25f, -1.5f, 2.0f, 0.5f);
                     // Three control points make a quadratic curve. At u = 0.5 the weights are
                     // 0.25, 0.5 and 0.25, giving (0, 0.0625, 0). No other map is enabled, so the
                     // vertices take the current a.
                     g.Map1f(GL_MAP1_VERTEX_3, 0, 1, 3, 3, line);
                     g.Enable(GL_MAP1_VERTEX_3);
                     g.Begin(GL_LINE_STRIP);
                     g.EvalCoord1f(0.0f), g.EvalCoord1d(0.25), g.EvalCoord1f(0.5f), g.EvalCoord1f(1.0f);
                     g.End();
                     // Four grid steps put point i at u = i / 4. The point mesh gives five points,
                     // the line mesh from 1 to 3 gives two segments, and glEvalPoint1(2) lands on
                     // u = 0.5.
                     g.MapGrid1f(4, 0, 1);
                     g.EvalMesh1(GL_POINT, 0, 4);
                     g.EvalMesh1(GL_LINE, 1, 3);
                     g.Begin(GL_POINTS);
                     g.EvalPoint1(2);
                     g.End();
                     g.Disable(GL_MAP1_VERTEX_3);
                     g.VertexAttrib2f(kA, 3.0f, 0.125f);
                     // Order 2 in both directions makes a bilinear patch: neighbours in u are 3
                     // floats apart and in v 6. At (0.5, 0.25) it gives (0, -0.25, 0.125).
                     g.Map2f(GL_MAP2_VERTEX_3, 0, 1, 3, 2, 0, 1, 6, 2, patch);
                     g.Enable(GL_MAP2_VERTEX_3);
                     g.Begin(GL_TRIANGLES);
                     g.EvalCoord2f(0.0f, 0.0f), g.EvalCoord2f(0.5f, 0.25f), g.EvalCoord2f(1.0f, 1.0f);
                     g.End();
                     g.MapGrid2f(2, 0, 1, 2, 0, 1);
                     g.EvalMesh2(GL_POINT, 0, 2, 0, 2);
                     // One cell in line mode gives lines along both directions, four segments in
                     // all, with the two grid directions drawn separately.
                     g.EvalMesh2(GL_LINE, 0, 1, 0, 1);
                     g.Begin(GL_POINTS);
                     g.EvalPoint2(1, 2);
                     g.End();
                     g.Disable(GL_MAP2_VERTEX_3);
                 }});
    c.push_back({"evaluator filled meshes",
                 [](const Gl& g, bool) {
                     const GLfloat patch[12] = {-0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.25f,
                                                -0.5f, 0.5f,  0.5f, 0.5f, 0.5f,  -0.25f};
                     g.VertexAttrib4f(kA, 0.5f, 0.5f, 0.5f, 2.0f);
                     g.Map2f(GL_MAP2_VERTEX_3, 0, 1, 3, 2, 0, 1, 6, 2, patch);
                     g.Enable(GL_MAP2_VERTEX_3);
                     g.MapGrid2f(3, 0, 1, 2, 0, 1);
                     // The 3 x 2 grid is filled as strips of quads, six in all, so this case is
                     // compared by the rule for quads.
                     g.EvalMesh2(GL_FILL, 0, 3, 0, 2);
                     g.Disable(GL_MAP2_VERTEX_3);
                 },
                 false, true});
    return c;
}

TEST_P(GenericMesa, ImmediateModeAndEvaluatorsGiveMesasVertices) { CompareAll(ImmediateCases()); }

// ---- Arrays ------------------------------------------------------------------------

constexpr GLenum kTypes[8] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT,
                              GL_INT,  GL_UNSIGNED_INT,  GL_FLOAT, GL_DOUBLE};
int Bits(GLenum t) { return 8 * int(Bytes(t)); }

// Component k of element i of a of type t: across the type's range when
// normalised, small integers or dyadic floats otherwise.
double Value(GLenum t, bool bNormalised, MUINT32 i, MUINT32 k) {
    const MUINT32 v = (i * 37 + k * 101 + 11) % 251;
    if (t == GL_FLOAT || t == GL_DOUBLE) return (double(v) - 125.0) / 64.0;
    if (!bNormalised) return double(MINT32(v % 41) - (Signed(t) ? 20 : 0));
    const double span = std::ldexp(1.0, Bits(t)) - 1;
    // v = 0 and v = 250 reach the two ends of the type's range. For a signed byte, v = 11 gives
    // floor(11 / 250 * 255) = 11, and subtracting 128 gives -117.
    const double u = std::floor(double(v) / 250.0 * span);
    return Signed(t) ? u - std::ldexp(1.0, Bits(t) - 1) : u;
}

struct ArrayRow {
    GLenum type;
    MUINT32 size;
    bool normalised;
};

// The indices and ranges in the draws below must stay under this count.
constexpr MUINT32 kElements = 6;

// The bound arrays: positions as floats, a of the row's type (for Mesa,
// GL 2.0's floats of normalised 32-bit integers), both from client memory or one
// buffer object with the data at an offset.
struct Bound {
    // Client arrays point into this storage, so the Bound must live until the draws are done.
    // Returning it keeps the pointers valid because a vector hands over its storage when moved; a
    // copy would not.
    std::vector<MUINT8> data;
    GLuint buffer = 0;
};
// Lays out the elements, sets both array pointers and enables them. The caller draws while the
// result is alive and then calls Unbind.
Bound BindArrays(const Gl& g, bool bMesa, const ArrayRow& r, bool bBuffer) {
    const bool bFloats = bMesa && r.normalised && (r.type == GL_INT || r.type == GL_UNSIGNED_INT);
    const GLenum t = bFloats ? GL_FLOAT : r.type;
    // Element: the position (3 floats), then a, then 4 bytes of padding;
    // a and the element start at multiples of their components' size, as GL
    // asks of an application's arrays.
    const MUINT32 align = std::max<MUINT32>(4, Bytes(t)), at = (12 + Bytes(t) - 1) / Bytes(t) * Bytes(t);
    // A row of three doubles has align 8, a at 16 and a stride of 48, since 16 + 24 + 4 = 44 is
    // rounded up. A row of one byte has a at 12 and a stride of 20.
    const MUINT32 stride = (at + r.size * Bytes(t) + 4 + align - 1) / align * align, offset = bBuffer ? 64 : 0;
    Bound b;
    // Padding and the lead before the offset hold a nonzero pattern, so a read from the wrong
    // place does not pass for a default of 0.
    b.data.assign(offset + stride * kElements, 0xA5);
    for (MUINT32 i = 0; i < kElements; ++i) {
        MUINT8* e = &b.data[offset + i * stride];
        const GLfloat p[3] = {-0.75f + 0.25f * GLfloat(i), GLfloat(i % 3) * 0.5f - 0.5f, 0.125f * GLfloat(i % 2)};
        std::memcpy(e, p, 12);
        for (MUINT32 k = 0; k < r.size; ++k) {
            // The value is computed from the row's type and not from t, so where Mesa gets floats
            // they stem from the same integers as ours.
            const double v = Value(r.type, r.normalised, i, k);
            MUINT8* q = e + at + k * Bytes(t);
            if (bFloats) {
                const GLfloat f = Norm(v, Bits(r.type), Signed(r.type));
                std::memcpy(q, &f, sizeof f);
            } else {
                PutComponent(t, v, q);
            }
        }
    }
    const MUINT8* base = b.data.data() + offset;
    if (bBuffer) {
        g.GenBuffers(1, &b.buffer);
        g.BindBuffer(GL_ARRAY_BUFFER, b.buffer);
        g.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(b.data.size()), b.data.data(), GL_STATIC_DRAW);
        // With a buffer bound, the pointer arguments are byte offsets into it. The buffer must be
        // bound when the pointers are set, because each array records the binding of that moment.
        base = reinterpret_cast<const MUINT8*>(uintptr_t{offset});
    }
    g.VertexPointer(3, GL_FLOAT, static_cast<GLsizei>(stride), base);
    // Values that are already converted must not be normalised again, so the flag is off for them.
    g.VertexAttribPointer(kA, static_cast<GLint>(r.size), t, bFloats ? GL_FALSE : GLboolean(r.normalised),
                          static_cast<GLsizei>(stride), base + at);
    g.EnableClientState(GL_VERTEX_ARRAY);
    g.EnableVertexAttribArray(kA);
    // The arrays keep the buffer they recorded, so clearing the binding does not detach them.
    if (bBuffer) g.BindBuffer(GL_ARRAY_BUFFER, 0);
    return b;
}
// Our side keeps its state from case to case, so an array left enabled would feed the next case
// from storage that is gone.
void Unbind(const Gl& g, Bound& b) {
    g.DisableClientState(GL_VERTEX_ARRAY);
    g.DisableVertexAttribArray(kA);
    if (b.buffer != 0) g.DeleteBuffers(1, &b.buffer);
}

// Eight types, four sizes and both settings of the flag make 64 rows. For floats and doubles the
// flag has no effect on the values in GL.
std::vector<ArrayRow> Rows() {
    std::vector<ArrayRow> rows;
    for (GLenum t : kTypes)
        for (MUINT32 s = 1; s <= 4; ++s)
            for (bool n : {false, true}) rows.push_back({t, s, n});
    return rows;
}
std::string RowName(const char* what, const ArrayRow& r) {
    return std::string(what) + " type " + std::to_string(r.type) + " size " + std::to_string(r.size) +
           (r.normalised ? " normalised" : "");
}

// glArrayElement inside glBegin/glEnd builds the program's vertex.
TEST_P(GenericMesa, ArrayElementOfEveryTypeSizeAndNormalisationGivesMesasVertices) {
    std::vector<Case> cases;
    for (const ArrayRow& r : Rows())
        cases.push_back({RowName("glArrayElement", r),
                         [r](const Gl& g, bool bMesa) {
                             Bound b = BindArrays(g, bMesa, r, false);
                             g.Begin(GL_LINE_STRIP);
                             // The order is neither rising nor contiguous, so each element has to
                             // be fetched by its own index.
                             for (GLint i : {4, 0, 2, 5}) g.ArrayElement(i);
                             g.End();
                             Unbind(g, b);
                         },
                         false, false, r.normalised});
    CompareAll(cases);
}

// Array draws, from client memory and from a buffer object.
TEST_P(GenericMesa, ArrayDrawsOfEveryTypeSizeAndNormalisationGiveMesasVertices) {
    std::vector<Case> cases;
    for (bool bBuffer : {false, true})
        for (const ArrayRow& r : Rows())
            cases.push_back({RowName(bBuffer ? "buffer object" : "client memory", r),
                             [r, bBuffer](const Gl& g, bool bMesa) {
                                 Bound b = BindArrays(g, bMesa, r, bBuffer);
                                 g.DrawArrays(GL_POINTS, 0, kElements);
                                 const GLushort us[4] = {5, 1, 3, 0};
                                 // The indices come from client memory even when the vertex data
                                 // is in a buffer object, since no element buffer is bound. The
                                 // segments run from 5 to 1 and from 3 to 0, and their direction
                                 // counts.
                                 g.DrawElements(GL_LINES, 4, GL_UNSIGNED_SHORT, us);
                                 const GLuint ui[3] = {2, 4, 1};
                                 // The range 1 to 4 must cover the indices used, here 2, 4 and 1;
                                 // GL leaves indices outside it undefined.
                                 g.DrawRangeElements(GL_TRIANGLES, 1, 4, 3, GL_UNSIGNED_INT, ui);
                                 // Starts at element 1, so a nonzero first is covered too:
                                 // elements 1 to 5 form three triangles.
                                 g.DrawArrays(GL_TRIANGLE_STRIP, 1, 5);
                                 Unbind(g, b);
                             },
                             true, false, r.normalised});
    CompareAll(cases);
}

// The parameterised tests above run only for the modes listed here, at present the direct one.
INSTANTIATE_TEST_SUITE_P(Direct, GenericMesa, ::testing::Values(Mode::Direct), rsroad::ModeName);

}  // namespace
