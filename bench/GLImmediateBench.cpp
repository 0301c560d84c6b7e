// Immediate mode beside Mesa (OSMesa) in one run: vertices between glBegin
// and glEnd with a colour and a texture coordinate each (through the
// hardware path's generic emitter and a fixed-layout emitter; Mesa with
// GL_RASTERIZER_DISCARD), single attribute commands through the entry
// points and the sink key, the key read alone (the thread-local mirror
// beside pthread_getspecific), and compiling a 100k-element glDrawArrays
// into a display list beside Mesa's GL_COMPILE.
#include <benchmark/benchmark.h>

// glext.h declares callable prototypes only if this is defined when it is first included, and
// osmesa.h may pull it in through gl.h, so the define stands above all three.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Lists/GLDrawCompile.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "bench/GLBenchContext.h"

namespace {

// The GL side brought up once, and one context current on the calling thread.
GLContext* OurContext() {
    // The context is created once and kept for the rest of the run, so state set by one benchmark
    // is still there in the next.
    static GLContext* s_poContext = [] {
        BenchHeadlessGL();
        return tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    }();
    // Being current is a property of the thread, so it is checked on each call and not in the
    // static's initialiser; a thread that already has the record bound skips the switch.
    if (ThreadBoundRecord() != s_poContext->m_poCurrentRecord) tb::ICDMakeCurrent(s_poContext, 64, 48);
    return s_poContext;
}

// The hardware path in XYZ with a colour and unit 0 in the layout; with the
// secondary colour too the layout is none of the fixed ones.
void PrepareTriangles(bool bFixedLayout) {
    GLContext* poContext = OurContext();
    VertexPath* poPath = poContext->m_poDevice->GetVertexPath();
    AttributePresence oPresence;
    oPresence.texCoord[0] = true;
    // The secondary colour decides which emitter is measured: true for bFixedLayout leaves it out
    // and fits a fixed layout, false adds it and forces the generic one.
    oPresence.secondaryColor = !bFixedLayout;
    poPath->SetAttributePresence(oPresence);
    poPath->SetPositionMode(kPositionXYZ, 0);
    // Revalidate comes after the presence and the position mode, so the sink is brought up to date
    // with this layout and not the previous benchmark's.
    poContext->m_oAttribSink.Revalidate();
}

// The context and its 1024-byte buffer are static and shared by the Mesa benchmarks here, which
// therefore switch off again what they enable.
OSMesaContext MesaContext() {
    static unsigned char s_aucPixels[16 * 16 * 4];
    static OSMesaContext s_ctx = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    OSMesaMakeCurrent(s_ctx, s_aucPixels, GL_UNSIGNED_BYTE, 16, 16);
    return s_ctx;
}

template <class F>
F MesaProc(const char* pszName) {
    return reinterpret_cast<F>(OSMesaGetProcAddress(pszName));
}

// ---- Vertices in a primitive -------------------------------------------------------

void VerticesOurs(benchmark::State& state, bool bFixedLayout) {
    PrepareTriangles(bFixedLayout);
    GLfloat f = 0;
    // One primitive stays open over the whole loop, so glBegin and glEnd add almost nothing per
    // vertex. Three iterations make a triangle, and GL drops one or two vertices left over at the
    // end.
    GLEntry::glBegin(GL_TRIANGLES);
    for (auto _ : state) {
        GLEntry::glColor3f(f, 0.5f, 0.25f);
        GLEntry::glTexCoord2f(f, 1.0f);
        GLEntry::glVertex3f(f, 2.0f, 3.0f);
        // The step is a power of two, so the sum is exact: f is 1.0 after 1024 vertices. It stops
        // growing at 16384, after 2^24 vertices, where a float can no longer hold the step.
        f += 1.0f / 1024;
    }
    GLEntry::glEnd();
    state.SetItemsProcessed(state.iterations());
}
void BM_Vertex_GenericEmitter(benchmark::State& state) { VerticesOurs(state, false); }
void BM_Vertex_FixedLayoutEmitter(benchmark::State& state) { VerticesOurs(state, true); }

void BM_Vertex_OSMesa(benchmark::State& state) {
    MesaContext();
    // glEnable is not allowed between glBegin and glEnd, so the discard is set before the
    // primitive opens and cleared after it closes.
    glEnable(GL_RASTERIZER_DISCARD);
    auto pfnColor3f = MesaProc<void (*)(GLfloat, GLfloat, GLfloat)>("glColor3f");
    auto pfnTexCoord2f = MesaProc<void (*)(GLfloat, GLfloat)>("glTexCoord2f");
    auto pfnVertex3f = MesaProc<void (*)(GLfloat, GLfloat, GLfloat)>("glVertex3f");
    GLfloat f = 0;
    glBegin(GL_TRIANGLES);
    // A primitive Mesa refused would time vertices outside glBegin/glEnd.
    if (glGetError() != GL_NO_ERROR) state.SkipWithError("Mesa refused glBegin");
    // After SkipWithError this loop runs no iteration, but control still reaches glEnd and
    // glDisable, so the shared context is left as it was found.
    for (auto _ : state) {
        pfnColor3f(f, 0.5f, 0.25f);
        pfnTexCoord2f(f, 1.0f);
        pfnVertex3f(f, 2.0f, 3.0f);
        f += 1.0f / 1024;
    }
    glEnd();
    glDisable(GL_RASTERIZER_DISCARD);
    state.SetItemsProcessed(state.iterations());
}

// ---- Single attribute commands ---------------------------------------------------------

const GLfloat kAttribute[4] = {0.1f, 0.2f, 0.3f, 0.4f};

// Name builds the benchmark names, the looked-up string and the ARGS_OF_ macro; Call is our call
// in full. The Mesa pointer takes its type from our entry point, so both sides are called with one
// signature. ARGS_OF_ carries its own parentheses: for Color3f, (pfn) ARGS_OF_Color3f becomes
// (pfn)(0.1f, 0.2f, 0.3f). The macro also registers both benchmarks, which is why they are absent
// from the list at the end.
#define R7V_ATTRIBUTE_BENCH(Name, Call)                                \
    void BM_##Name(benchmark::State& state) {                          \
        OurContext()->m_oAttribSink.Revalidate();                      \
        for (auto _ : state) GLEntry::Call;                            \
        state.SetItemsProcessed(state.iterations());                   \
    }                                                                  \
    void BM_##Name##_OSMesa(benchmark::State& state) {                 \
        MesaContext();                                                 \
        auto pfn = MesaProc<decltype(&GLEntry::gl##Name)>("gl" #Name); \
        for (auto _ : state) (pfn) ARGS_OF_##Name;                     \
        state.SetItemsProcessed(state.iterations());                   \
    }                                                                  \
    BENCHMARK(BM_##Name);                                              \
    BENCHMARK(BM_##Name##_OSMesa);

#define ARGS_OF_Color3f (0.1f, 0.2f, 0.3f)
#define ARGS_OF_Color4ub (10, 20, 30, 255)
#define ARGS_OF_Normal3f (0.0f, 0.6f, 0.8f)
#define ARGS_OF_TexCoord2f (0.25f, 0.75f)
#define ARGS_OF_MultiTexCoord2f (GL_TEXTURE3, 0.25f, 0.75f)
// The v form reads four floats through the pointer, so kAttribute must have four elements.
#define ARGS_OF_VertexAttrib4fv (3, kAttribute)
R7V_ATTRIBUTE_BENCH(Color3f, glColor3f ARGS_OF_Color3f)
R7V_ATTRIBUTE_BENCH(Color4ub, glColor4ub ARGS_OF_Color4ub)
R7V_ATTRIBUTE_BENCH(Normal3f, glNormal3f ARGS_OF_Normal3f)
R7V_ATTRIBUTE_BENCH(TexCoord2f, glTexCoord2f ARGS_OF_TexCoord2f)
R7V_ATTRIBUTE_BENCH(MultiTexCoord2f, glMultiTexCoord2f ARGS_OF_MultiTexCoord2f)
R7V_ATTRIBUTE_BENCH(VertexAttrib4fv, glVertexAttrib4fv ARGS_OF_VertexAttrib4fv)

// ---- The key read --------------------------------------------------------------------------

void BM_SinkKey_Mirror(benchmark::State& state) {
    // The context is made current first, so that the thread has a sink bound when the key is read;
    // the pthread variant does the same and differs only in the read.
    OurContext();
    for (auto _ : state) benchmark::DoNotOptimize(ThreadAttribSink());
    state.SetItemsProcessed(state.iterations());
}
void BM_SinkKey_Getspecific(benchmark::State& state) {
    OurContext();
    for (auto _ : state) benchmark::DoNotOptimize(pthread_getspecific(AttribSinkKey));
    state.SetItemsProcessed(state.iterations());
}

// ---- A 100k-element glDrawArrays compiled ---------------------------------------------------

constexpr GLsizei kElements = 100000;

struct ElementArrays {
    ElementArrays() : vertices(3 * kElements), colours(4 * kElements) {
        // 97 is not a multiple of 3, so the coordinates shift from vertex to vertex: vertex 0 is
        // (0, 1, 2), vertex 32 is (96, 0, 1). The colours wrap at 256 and so repeat every 64
        // elements.
        for (size_t i = 0; i < vertices.size(); ++i) vertices[i] = static_cast<GLfloat>(i % 97);
        for (size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<GLubyte>(i);
    }
    std::vector<GLfloat> vertices;
    std::vector<GLubyte> colours;
};
// The arrays are filled on the first call; both callers make it before their loop, so the filling
// is not timed.
const ElementArrays& Arrays() {
    static const ElementArrays s_oArrays;
    return s_oArrays;
}

void BM_CompileDrawArrays(benchmark::State& state) {
    GLContext* poContext = OurContext();
    ClientArraySet oArrays;
    // 12 and 4 are the bytes of one packed element, three floats and four unsigned bytes, which
    // matches the stride 0 given to Mesa.
    oArrays.vertex = {1, 3, GL_FLOAT, 12, Arrays().vertices.data(), 0, 0};
    oArrays.color = {1, 4, GL_UNSIGNED_BYTE, 4, Arrays().colours.data(), 0, 0};
    DisplayListCompileSink oSink;
    GLDrawCompile oCompile(&poContext->m_oExec, &oArrays);
    for (auto _ : state) {
        // Each iteration compiles into a new list and deletes it, so allocation and release are
        // part of the time and memory does not grow with the iteration count.
        DisplayList* poList = MNew<DisplayList>();
        oCompile.SetTargetList(poList, 0, &oSink);
        oCompile.DrawArrays(GL_TRIANGLES, 0, kElements);
        MDelete(poList);
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}

void BM_CompileDrawArrays_OSMesa(benchmark::State& state) {
    MesaContext();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, Arrays().vertices.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, Arrays().colours.data());
    const GLuint uiList = glGenLists(1);
    for (auto _ : state) {
        // GL_COMPILE records without drawing. Reusing one name makes each glEndList replace the
        // previous list, so Mesa's loop pays for discarding a list too.
        glNewList(uiList, GL_COMPILE);
        glDrawArrays(GL_TRIANGLES, 0, kElements);
        glEndList();
    }
    glDeleteLists(uiList, 1);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    state.SetItemsProcessed(state.iterations() * kElements);
}

BENCHMARK(BM_Vertex_GenericEmitter);
BENCHMARK(BM_Vertex_FixedLayoutEmitter);
BENCHMARK(BM_Vertex_OSMesa);
BENCHMARK(BM_SinkKey_Mirror);
BENCHMARK(BM_SinkKey_Getspecific);
// The unit changes how the time is printed, not how it is measured.
BENCHMARK(BM_CompileDrawArrays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileDrawArrays_OSMesa)->Unit(benchmark::kMillisecond);

}  // namespace
