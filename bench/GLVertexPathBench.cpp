// The vertex paths in one run, each row beside its peer:
// - immediate-mode vertices through the entry points (the position alone;
//   with a colour; with every attribute the hardware layout carries) beside
//   Mesa's same commands (GL_RASTERIZER_DISCARD);
// - the hardware path's glDrawArrays through a layout's fast copy routine
//   and through a layout only the table-0 emitter copies, and its
//   glDrawElements of 32-bit indices through the fast routine's indexed twin;
// - the copy routines alone (fast, indexed twin, table-0 emitter of the same
//   layout) beside memcpy of the bytes they write;
// - the generic path's vertices of a GLSL program (immediate mode, client
//   arrays, a buffer object) beside Mesa's same draws of the same program
//   through a 1 x 1 viewport, each batch ended by glFinish;
// - the software path's output of processed vertices (a list of indices at
//   a time, and one call per vertex) beside memcpy of the same bytes.
#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <vector>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Vertex/GLBufferSetPool.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "bench/GLBenchContext.h"
#include "bench/GLBoardLink.h"

namespace {

namespace E = GLEntry;

constexpr MUINT32 kBatch = 4096;

// Our side on a simulated board (direct requester): the context's buffer
// set gives the vertex paths a vertex buffer whose lists reach the board's
// render core.
struct BoardSide {
    BoardSide() {
        context = link.Up() ? tb::ICDCreateContext(tb::kFormatDoubleD24S8) : nullptr;
        ready = context != nullptr && tb::ICDMakeCurrent(context, 64, 48) &&
                context->m_poDevice->GetVertexPath()->AttachedVertexBuffer() != nullptr;
    }
    ~BoardSide() {
        if (context == nullptr) return;
        tb::ICDMakeCurrent(nullptr, 0, 0);
        tb::ICDDeleteContext(context);
    }
    // The headless GL side is brought up before the board's link takes its
    // place; another benchmark's headless context may be current.
    static bool Headless() {
        BenchHeadlessGL();
        tb::ICDMakeCurrent(nullptr, 0, 0);
        return true;
    }
    bool headless = Headless();
    bench::BoardLink link;
    GLContext* context = nullptr;
    bool ready = false;
};

OSMesaContext MesaContext(GLsizei iSize = 16) {
    static unsigned char s_aucPixels[16 * 16 * 4];
    static OSMesaContext s_ctx = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    OSMesaMakeCurrent(s_ctx, s_aucPixels, GL_UNSIGNED_BYTE, iSize, iSize);
    return s_ctx;
}
template <class F>
F MesaProc(const char* pszName) {
    return reinterpret_cast<F>(OSMesaGetProcAddress(pszName));
}

// ---- Immediate mode -----------------------------------------------------------------

enum class Attribs { Position, Colour, All };

// The commands of one vertex through a table of entry points (ours or Mesa's).
struct ImmediateGl {
    void (*color4f)(GLfloat, GLfloat, GLfloat, GLfloat);
    void (*secondary3f)(GLfloat, GLfloat, GLfloat);
    void (*normal3f)(GLfloat, GLfloat, GLfloat);
    void (*multiTex2f)(GLenum, GLfloat, GLfloat);
    void (*fog1f)(GLfloat);
    void (*vertex3f)(GLfloat, GLfloat, GLfloat);
};
template <Attribs A>
void Vertices(benchmark::State& state, const ImmediateGl& g, void (*begin)(GLenum), void (*end)()) {
    GLfloat f = 0;
    for (auto _ : state) {
        begin(GL_TRIANGLES);
        for (MUINT32 k = 0; k < 3 * 1024; ++k) {
            if constexpr (A != Attribs::Position) g.color4f(f, 0.5f, 0.25f, 0.75f);
            if constexpr (A == Attribs::All) {
                g.secondary3f(0.25f, f, 0.5f);
                g.normal3f(0.0f, 0.6f, f);
                g.multiTex2f(GL_TEXTURE0, f, 1.0f);
                g.multiTex2f(GL_TEXTURE1, 1.0f, f);
                g.fog1f(f);
            }
            g.vertex3f(f, 2.0f, 3.0f);
            f += 1.0f / 1024;
        }
        end();
    }
    state.SetItemsProcessed(state.iterations() * 3 * 1024);
}

template <Attribs A>
void BM_ImmediateVertices(benchmark::State& state) {
    BoardSide side;
    if (!side.ready) return state.SkipWithError("no board");
    GLContext* c = side.context;
    AttributePresence p;
    p.color = A != Attribs::Position;
    if constexpr (A == Attribs::All) {
        p.normal = p.secondaryColor = p.fogCoord = true;
        p.texCoord[0] = p.texCoord[1] = true;
    }
    c->m_poDevice->GetVertexPath()->SetAttributePresence(p);
    c->m_oAttribSink.Revalidate();
    const ImmediateGl g = {E::glColor4f,         E::glSecondaryColor3f, E::glNormal3f,
                           E::glMultiTexCoord2f, E::glFogCoordf,        E::glVertex3f};
    Vertices<A>(state, g, E::glBegin, E::glEnd);
}
template <Attribs A>
void BM_ImmediateVertices_OSMesa(benchmark::State& state) {
    MesaContext();
    glEnable(GL_RASTERIZER_DISCARD);
    const ImmediateGl g = {MesaProc<void (*)(GLfloat, GLfloat, GLfloat, GLfloat)>("glColor4f"),
                           MesaProc<void (*)(GLfloat, GLfloat, GLfloat)>("glSecondaryColor3f"),
                           MesaProc<void (*)(GLfloat, GLfloat, GLfloat)>("glNormal3f"),
                           MesaProc<void (*)(GLenum, GLfloat, GLfloat)>("glMultiTexCoord2f"),
                           MesaProc<void (*)(GLfloat)>("glFogCoordf"),
                           MesaProc<void (*)(GLfloat, GLfloat, GLfloat)>("glVertex3f")};
    Vertices<A>(state, g, glBegin, glEnd);
    glDisable(GL_RASTERIZER_DISCARD);
}
BENCHMARK(BM_ImmediateVertices<Attribs::Position>);
BENCHMARK(BM_ImmediateVertices_OSMesa<Attribs::Position>);
BENCHMARK(BM_ImmediateVertices<Attribs::Colour>);
BENCHMARK(BM_ImmediateVertices_OSMesa<Attribs::Colour>);
BENCHMARK(BM_ImmediateVertices<Attribs::All>);
BENCHMARK(BM_ImmediateVertices_OSMesa<Attribs::All>);

// ---- Hardware array draws ------------------------------------------------------------

// Client arrays of kBatch elements: position and normal (a layout with a
// fast routine and an indexed twin), and with a fog coordinate too (a layout
// only the table-0 emitter copies).
struct ArrayBench {
    std::vector<GLfloat> positions = std::vector<GLfloat>(3 * kBatch), normals = std::vector<GLfloat>(3 * kBatch),
                         fog = std::vector<GLfloat>(kBatch);
    std::vector<GLuint> indices = std::vector<GLuint>(kBatch);
    ArrayBench() {
        for (MUINT32 i = 0; i < kBatch; ++i) {
            for (MUINT32 k = 0; k < 3; ++k) positions[3 * i + k] = normals[3 * i + k] = GLfloat(i + k) / kBatch;
            fog[i] = GLfloat(i);
            indices[i] = (i * 2053u) % kBatch;
        }
    }
};
ArrayBench& Arrays() {
    static ArrayBench s;
    return s;
}

// The hardware path of our context with the arrays bound and validated;
// null when the path has no vertex buffer to copy into.
VertexPath* PrepareArrays(GLContext* c, bool bFog) {
    VertexPath* path = c->m_poDevice->GetVertexPath();
    ArrayBench& a = Arrays();
    AttributePresence p;
    p.normal = true;
    p.color = false;
    p.fogCoord = bFog;
    path->SetAttributePresence(p);
    E::glVertexPointer(3, GL_FLOAT, 0, a.positions.data());
    E::glNormalPointer(GL_FLOAT, 0, a.normals.data());
    E::glFogCoordPointer(GL_FLOAT, 0, a.fog.data());
    E::glEnableClientState(GL_VERTEX_ARRAY);
    E::glEnableClientState(GL_NORMAL_ARRAY);
    if (bFog)
        E::glEnableClientState(GL_FOG_COORDINATE_ARRAY);
    else
        E::glDisableClientState(GL_FOG_COORDINATE_ARRAY);
    path->Validate();
    path->SetupCopyLayout();
    return path->AttachedVertexBuffer() != nullptr && path->ResolveArraySources() ? path : nullptr;
}

void BM_DrawArrays(benchmark::State& state, bool bFog) {
    BoardSide side;
    if (!side.ready) return state.SkipWithError("no board");
    VertexPath* path = PrepareArrays(side.context, bFog);
    if (path == nullptr) return state.SkipWithError("no vertex buffer");
    if ((path->m_oArrays.fastRow != 0) == bFog) return state.SkipWithError("not the layout wanted");
    for (auto _ : state) (path->*path->entries.DrawArrays)(GL_TRIANGLES, 0, kBatch - kBatch % 3);
    state.SetItemsProcessed(state.iterations() * (kBatch - kBatch % 3));
}
void BM_DrawArrays_FastRoutine(benchmark::State& state) { BM_DrawArrays(state, false); }
void BM_DrawArrays_TableEmitter(benchmark::State& state) { BM_DrawArrays(state, true); }
BENCHMARK(BM_DrawArrays_FastRoutine);
BENCHMARK(BM_DrawArrays_TableEmitter);

void BM_DrawElements32_IndexedTwin(benchmark::State& state) {
    BoardSide side;
    if (!side.ready) return state.SkipWithError("no board");
    VertexPath* path = PrepareArrays(side.context, false);
    if (path == nullptr) return state.SkipWithError("no vertex buffer");
    if (path->m_oArrays.indexed == nullptr) return state.SkipWithError("the layout has no twin");
    const GLuint* idx = Arrays().indices.data();
    for (auto _ : state) (path->*path->entries.DrawElements)(GL_TRIANGLES, kBatch - kBatch % 3, GL_UNSIGNED_INT, idx);
    state.SetItemsProcessed(state.iterations() * (kBatch - kBatch % 3));
}
BENCHMARK(BM_DrawElements32_IndexedTwin);

// The copy routines alone into a plain destination.
enum class Copy { Fast, Twin, Table };
template <Copy K>
void BM_CopyRoutine(benchmark::State& state) {
    BoardSide side;
    if (!side.ready) return state.SkipWithError("no board");
    VertexPath* path = PrepareArrays(side.context, false);
    if (path == nullptr || path->m_oArrays.routine == nullptr || path->m_oArrays.indexed == nullptr)
        return state.SkipWithError("no fast routine");
    ArrayDrawState& s = path->m_oArrays;
    const ArrayCopyRoutine pfnFast = s.routine, pfnTwin = s.indexed;
    if constexpr (K == Copy::Table) path->UseTableEmitter();
    const MUINT32 uiSize = s.copy.vertexSize;
    std::vector<MUINT8> out(size_t(uiSize) * kBatch + 64);
    s.copy.indices = Arrays().indices.data();
    for (auto _ : state) {
        if constexpr (K == Copy::Fast)
            pfnFast(s.copy, out.data(), 0, kBatch);
        else if constexpr (K == Copy::Twin)
            pfnTwin(s.copy, out.data(), 0, kBatch);
        else
            path->EmitArrayElements(out.data(), 0, kBatch);
        benchmark::ClobberMemory();
    }
    s.copy.indices = nullptr;
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetBytesProcessed(state.iterations() * kBatch * uiSize);
}
void BM_CopyRoutine_Memcpy(benchmark::State& state) {
    constexpr MUINT32 kSize = 24;  // the position and the normal
    std::vector<MUINT8> from(size_t(kSize) * kBatch, 1), to(size_t(kSize) * kBatch);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetBytesProcessed(state.iterations() * kBatch * kSize);
}
BENCHMARK(BM_CopyRoutine<Copy::Fast>);
BENCHMARK(BM_CopyRoutine<Copy::Twin>);
BENCHMARK(BM_CopyRoutine<Copy::Table>);
BENCHMARK(BM_CopyRoutine_Memcpy);

// ---- The generic path beside Mesa -----------------------------------------------------

constexpr char kVertexText[] =
    "attribute vec2 a;\n"
    "void main() { gl_Position = gl_Vertex + gl_Color + vec4(a, 0.0, 0.0); }";
constexpr char kFragmentText[] = "void main() { gl_FragColor = vec4(1.0); }";

// The program's arrays: position, colour bytes, the generic pair.
struct GenericArrays {
    std::vector<GLfloat> positions = std::vector<GLfloat>(3 * kBatch, 0.5f);
    std::vector<GLubyte> colours = std::vector<GLubyte>(4 * kBatch, 200);
    std::vector<GLfloat> pairs = std::vector<GLfloat>(2 * kBatch, 0.25f);
};
GenericArrays& GenericData() {
    static GenericArrays s;
    return s;
}

// The entries one side's draws use.
struct ProgramGl {
    void (*begin)(GLenum);
    void (*end)();
    void (*vertexAttrib2f)(GLuint, GLfloat, GLfloat);
    void (*vertex3f)(GLfloat, GLfloat, GLfloat);
    void (*vertexPointer)(GLint, GLenum, GLsizei, const void*);
    void (*colorPointer)(GLint, GLenum, GLsizei, const void*);
    void (*attribPointer)(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*);
    void (*enableClientState)(GLenum);
    void (*enableAttrib)(GLuint);
    void (*drawArrays)(GLenum, GLint, GLsizei);
    void (*genBuffers)(GLsizei, GLuint*);
    void (*bindBuffer)(GLenum, GLuint);
    void (*bufferData)(GLenum, GLsizeiptr, const void*, GLenum);
    void (*finish)();
    GLuint (*createShader)(GLenum);
    void (*shaderSource)(GLuint, GLsizei, const GLchar* const*, const GLint*);
    void (*compileShader)(GLuint);
    GLuint (*createProgram)();
    void (*attachShader)(GLuint, GLuint);
    void (*bindAttribLocation)(GLuint, GLuint, const GLchar*);
    void (*linkProgram)(GLuint);
    void (*useProgram)(GLuint);
};
ProgramGl OurProgramGl() {
    return {E::glBegin,
            E::glEnd,
            E::glVertexAttrib2f,
            E::glVertex3f,
            E::glVertexPointer,
            E::glColorPointer,
            E::glVertexAttribPointer,
            E::glEnableClientState,
            E::glEnableVertexAttribArray,
            E::glDrawArrays,
            E::glGenBuffers,
            E::glBindBuffer,
            E::glBufferData,
            E::glFinish,
            E::glCreateShader,
            E::glShaderSource,
            E::glCompileShader,
            E::glCreateProgram,
            E::glAttachShader,
            E::glBindAttribLocation,
            E::glLinkProgram,
            E::glUseProgram};
}
ProgramGl MesaProgramGl() {
    ProgramGl g;
#define R7V_MESA_ENTRY(member, name) g.member = MesaProc<decltype(g.member)>(name)
    R7V_MESA_ENTRY(begin, "glBegin");
    R7V_MESA_ENTRY(end, "glEnd");
    R7V_MESA_ENTRY(vertexAttrib2f, "glVertexAttrib2f");
    R7V_MESA_ENTRY(vertex3f, "glVertex3f");
    R7V_MESA_ENTRY(vertexPointer, "glVertexPointer");
    R7V_MESA_ENTRY(colorPointer, "glColorPointer");
    R7V_MESA_ENTRY(attribPointer, "glVertexAttribPointer");
    R7V_MESA_ENTRY(enableClientState, "glEnableClientState");
    R7V_MESA_ENTRY(enableAttrib, "glEnableVertexAttribArray");
    R7V_MESA_ENTRY(drawArrays, "glDrawArrays");
    R7V_MESA_ENTRY(genBuffers, "glGenBuffers");
    R7V_MESA_ENTRY(bindBuffer, "glBindBuffer");
    R7V_MESA_ENTRY(bufferData, "glBufferData");
    R7V_MESA_ENTRY(finish, "glFinish");
    R7V_MESA_ENTRY(createShader, "glCreateShader");
    R7V_MESA_ENTRY(shaderSource, "glShaderSource");
    R7V_MESA_ENTRY(compileShader, "glCompileShader");
    R7V_MESA_ENTRY(createProgram, "glCreateProgram");
    R7V_MESA_ENTRY(attachShader, "glAttachShader");
    R7V_MESA_ENTRY(bindAttribLocation, "glBindAttribLocation");
    R7V_MESA_ENTRY(linkProgram, "glLinkProgram");
    R7V_MESA_ENTRY(useProgram, "glUseProgram");
#undef R7V_MESA_ENTRY
    return g;
}

// The program made current, the arrays bound (from the buffer object, or
// client memory).
void UseProgram(const ProgramGl& g) {
    const GLuint p = g.createProgram();
    const std::pair<GLenum, const char*> shaders[] = {{GL_VERTEX_SHADER, kVertexText},
                                                      {GL_FRAGMENT_SHADER, kFragmentText}};
    for (auto [eType, psz] : shaders) {
        const GLuint sh = g.createShader(eType);
        g.shaderSource(sh, 1, &psz, nullptr);
        g.compileShader(sh);
        g.attachShader(p, sh);
    }
    g.bindAttribLocation(p, 4, "a");
    g.linkProgram(p);
    g.useProgram(p);
}
void BindProgramArrays(const ProgramGl& g, bool bBuffer) {
    GenericArrays& a = GenericData();
    const MUINT8* base[3] = {reinterpret_cast<const MUINT8*>(a.positions.data()), a.colours.data(),
                             reinterpret_cast<const MUINT8*>(a.pairs.data())};
    if (bBuffer) {
        const size_t sizes[3] = {a.positions.size() * 4, a.colours.size(), a.pairs.size() * 4};
        std::vector<MUINT8> all;
        for (MUINT32 k = 0; k < 3; ++k) {
            const MUINT8* from = base[k];
            base[k] = reinterpret_cast<const MUINT8*>(uintptr_t(all.size()));
            all.insert(all.end(), from, from + sizes[k]);
        }
        GLuint name = 0;
        g.genBuffers(1, &name);
        g.bindBuffer(GL_ARRAY_BUFFER, name);
        g.bufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(all.size()), all.data(), GL_STATIC_DRAW);
    }
    g.vertexPointer(3, GL_FLOAT, 0, base[0]);
    g.colorPointer(4, GL_UNSIGNED_BYTE, 0, base[1]);
    g.attribPointer(4, 2, GL_FLOAT, GL_FALSE, 0, base[2]);
    g.enableClientState(GL_VERTEX_ARRAY);
    g.enableClientState(GL_COLOR_ARRAY);
    g.enableAttrib(4);
    if (bBuffer) g.bindBuffer(GL_ARRAY_BUFFER, 0);
}

enum class Draw { Immediate, ClientArrays, BufferObject };
template <Draw D>
void ProgramDraws(benchmark::State& state, const ProgramGl& g) {
    for (auto _ : state) {
        if constexpr (D == Draw::Immediate) {
            g.begin(GL_POINTS);
            for (MUINT32 k = 0; k < kBatch; ++k) {
                g.vertexAttrib2f(4, 0.25f, GLfloat(k));
                g.vertex3f(GLfloat(k), 1.0f, 2.0f);
            }
            g.end();
        } else {
            g.drawArrays(GL_POINTS, 0, kBatch);
        }
        g.finish();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// The program current on the generic path of the board side's context,
// building into the context's vertex buffer.
template <Draw D>
void BM_GenericPath(benchmark::State& state) {
    BoardSide side;
    if (!side.ready) return state.SkipWithError("no board");
    static const bool s_bCompiler = (ShBuildBuiltInTables(), ShStartup(), true);
    (void)s_bCompiler;
    GLContext* c = side.context;
    const ProgramGl g = OurProgramGl();
    UseProgram(g);
    c->m_oSelection.m_uiModeBits = kModeBitGeneric;
    VertexPath::ApplyRenderModeBits(&c->m_oSelection);
    GenericVertexPath* p = c->m_poDevice->GetGenericVertexPath();
    p->AttachVertexBuffer(c->m_poDevice->GetVertexPath()->AttachedVertexBuffer());
    if constexpr (D != Draw::Immediate) BindProgramArrays(g, D == Draw::BufferObject);
    c->m_poDevice->GetGenericDrawFront()->Validate();
    ProgramDraws<D>(state, g);
    p->AttachVertexBuffer(nullptr);
}
template <Draw D>
void BM_GenericPath_OSMesa(benchmark::State& state) {
    MesaContext(1);
    static const ProgramGl s_oMesa = MesaProgramGl();
    static const GLuint s_uiProgram = [] {
        UseProgram(s_oMesa);
        GLint p = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &p);
        return GLuint(p);
    }();
    s_oMesa.useProgram(s_uiProgram);
    glViewport(0, 0, 1, 1);
    if constexpr (D != Draw::Immediate) BindProgramArrays(s_oMesa, D == Draw::BufferObject);
    ProgramDraws<D>(state, s_oMesa);
    if (glGetError() != GL_NO_ERROR) state.SkipWithError("Mesa reported an error");
    s_oMesa.useProgram(0);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
}
BENCHMARK(BM_GenericPath<Draw::Immediate>);
BENCHMARK(BM_GenericPath_OSMesa<Draw::Immediate>);
BENCHMARK(BM_GenericPath<Draw::ClientArrays>);
BENCHMARK(BM_GenericPath_OSMesa<Draw::ClientArrays>);
BENCHMARK(BM_GenericPath<Draw::BufferObject>);
BENCHMARK(BM_GenericPath_OSMesa<Draw::BufferObject>);

// ---- The software path's output -----------------------------------------------------

// Processed vertices written in the output layout of position, colour,
// secondary colour and unit 0's coordinates (64 bytes each): a list of
// indices at a time, as the render stages write them, and one call per
// vertex.
template <bool kList>
void SwOutputEmit(benchmark::State& state) {
    BoardSide side;
    if (!side.ready) return state.SkipWithError("no board");
    // The software path of the context, on the context's buffer set.
    SoftwareVertexPath* path = side.context->m_poDevice->GetSoftwareVertexPath();
    SwOutputInputs r;
    r.separateSpecular = 1;
    r.textureEnabled[0] = 1;
    path->ApplyOutputFormat(r);
    const MUINT32 uiSize = path->format.size;
    std::vector<MUINT32> indices(kBatch);
    for (MUINT32 i = 0; i < kBatch; ++i) indices[i] = i;
    for (auto _ : state) {
        if (!path->EnsureCapacity(kBatch)) return state.SkipWithError("no output memory");
        if constexpr (kList)
            path->EmitProcessedVertices(indices.data(), kBatch, false, 0.0f, 1.0f, 0);
        else
            for (MUINT32 i = 0; i < kBatch; ++i) path->EmitProcessedVertex(i, false, 0.0f, 1.0f, 0);
        for (MUINT32 k = 0; k < 1u + path->mirrorInUse; ++k) path->views[k].firstIndex = path->views[k].nextIndex;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetBytesProcessed(state.iterations() * kBatch * uiSize);
}
void BM_SwOutput_EmitVertices(benchmark::State& state) { SwOutputEmit<true>(state); }
void BM_SwOutput_EmitVertexPerCall(benchmark::State& state) { SwOutputEmit<false>(state); }
void BM_SwOutput_Memcpy(benchmark::State& state) {
    constexpr MUINT32 kSize = 64;
    std::vector<MUINT8> from(size_t(kSize) * kBatch, 1), to(size_t(kSize) * kBatch);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetBytesProcessed(state.iterations() * kBatch * kSize);
}
BENCHMARK(BM_SwOutput_EmitVertices);
BENCHMARK(BM_SwOutput_EmitVertexPerCall);
BENCHMARK(BM_SwOutput_Memcpy);

}  // namespace
