// Display lists beside Mesa (OSMesa) in one run: walking a list of a million
// state-only nodes (colour, normal, texture coordinate and matrix nodes),
// compiling state commands into a list, and a list of 10k lit triangles
// walked node by node (untracked) and replayed as a batch after its first
// execution rebuilt it (tracked, batches kept in system memory).
#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>

#include <cstring>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Lists/DisplayList.h"
#include "Common/ICD/GL/Lists/ListCodec.h"
#include "bench/GLBenchContext.h"
#include "bench/GLBoardContext.h"

namespace {

constexpr int kNodes = 1 << 20;
constexpr GLuint kWalkList = 1, kCompileList = 2, kTriangleList = 3, kBatchList = 4;

GLContext* OurContext() {
    static GLContext* s_poContext = [] {
        BenchHeadlessGL();
        return tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    }();
    if (ThreadBoundRecord() != s_poContext->m_poCurrentRecord) tb::ICDMakeCurrent(s_poContext, 64, 48);
    return s_poContext;
}

OSMesaContext MesaContext() {
    static unsigned char s_aucPixels[16 * 16 * 4];
    static OSMesaContext s_ctx = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    OSMesaMakeCurrent(s_ctx, s_aucPixels, GL_UNSIGNED_BYTE, 16, 16);
    return s_ctx;
}

const GLfloat kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The node of an attribute command, written as its compile form writes it.
template <class... A>
void AttributeNode(DisplayList* poList, DisplayListOpcode eOpcode, A... values) {
    MUINT32* p = poList->AllocNode(listnode::HeaderOf(eOpcode));
    listcodec::Pack(reinterpret_cast<MUINT8*>(p), 0, values...);
}

// A quarter each of colour, normal, texture-coordinate and matrix nodes.
void BuildWalkList() {
    static bool s_bBuilt = false;
    if (s_bBuilt) return;
    s_bBuilt = true;
    GLEntry::glNewList(kWalkList, GL_COMPILE);
    GLDisplayListCompiler& oCompiler = OurContext()->m_oListCompiler;
    for (int i = 0; i < kNodes / 4; ++i) {
        const GLfloat f = static_cast<GLfloat>(i & 255) / 255.0f;
        AttributeNode(oCompiler.CompileList(), DlOpColor4fv, f, f, f, 1.0f);
        AttributeNode(oCompiler.CompileList(), DlOpNormal3fv, 0.0f, f, 1.0f);
        AttributeNode(oCompiler.CompileList(), DlOpTexCoord2fv, f, 1.0f - f);
        GLEntry::glMultMatrixf(kIdentity);
    }
    GLEntry::glEndList();
}

void BM_WalkStateList(benchmark::State& state) {
    OurContext();
    BuildWalkList();
    GLEntry::glMatrixMode(GL_MODELVIEW);
    for (auto _ : state) GLEntry::glCallList(kWalkList);
    state.SetItemsProcessed(state.iterations() * kNodes);
}

void BM_WalkStateList_OSMesa(benchmark::State& state) {
    MesaContext();
    static const GLuint s_uiList = [] {
        const GLuint uiList = glGenLists(1);
        glNewList(uiList, GL_COMPILE);
        for (int i = 0; i < kNodes / 4; ++i) {
            const GLfloat f = static_cast<GLfloat>(i & 255) / 255.0f;
            glColor4f(f, f, f, 1.0f);
            glNormal3f(0.0f, f, 1.0f);
            glTexCoord2f(f, 1.0f - f);
            glMultMatrixf(kIdentity);
        }
        glEndList();
        return uiList;
    }();
    glMatrixMode(GL_MODELVIEW);
    for (auto _ : state) glCallList(s_uiList);
    state.SetItemsProcessed(state.iterations() * kNodes);
}

// State commands compiled into a list: four per round.
constexpr int kRounds = 4096;

void BM_CompileStateCommands(benchmark::State& state) {
    OurContext();
    for (auto _ : state) {
        GLEntry::glNewList(kCompileList, GL_COMPILE);
        for (int i = 0; i < kRounds; ++i) {
            GLEntry::glMultMatrixf(kIdentity);
            GLEntry::glTranslatef(1.0f, 2.0f, 3.0f);
            GLEntry::glBlendFunc(GL_ONE, GL_ZERO);
            GLEntry::glLineWidth(static_cast<GLfloat>(i & 7) + 1.0f);
        }
        GLEntry::glEndList();
    }
    state.SetItemsProcessed(state.iterations() * kRounds * 4);
}

void BM_CompileStateCommands_OSMesa(benchmark::State& state) {
    MesaContext();
    const GLuint uiList = glGenLists(1);
    for (auto _ : state) {
        glNewList(uiList, GL_COMPILE);
        for (int i = 0; i < kRounds; ++i) {
            glMultMatrixf(kIdentity);
            glTranslatef(1.0f, 2.0f, 3.0f);
            glBlendFunc(GL_ONE, GL_ZERO);
            glLineWidth(static_cast<GLfloat>(i & 7) + 1.0f);
        }
        glEndList();
    }
    glDeleteLists(uiList, 1);
    state.SetItemsProcessed(state.iterations() * kRounds * 4);
}

// 10k small triangles in one glBegin/glEnd, a normal and a vertex each corner.
constexpr int kTriangles = 10000;

template <class Normal, class Vertex>
void TriangleCommands(Normal normal, Vertex vertex) {
    for (int i = 0; i < kTriangles; ++i) {
        const GLfloat x = static_cast<GLfloat>(i % 100) / 50.0f - 1.0f,
                      y = static_cast<GLfloat>(i / 100) / 50.0f - 1.0f;
        normal(0.0f, 0.0f, 1.0f);
        vertex(x, y, 0.0f);
        normal(0.0f, 0.6f, 0.8f);
        vertex(x + 0.01f, y, 0.0f);
        normal(0.6f, 0.0f, 0.8f);
        vertex(x, y + 0.01f, 0.0f);
    }
}

// Compiles the triangles into list n and runs it once under an option byte
// of the list configuration (a tracked list is rebuilt at that first run).
void CompileTriangles(GLuint uiList, MUINT8 ucOptions) {
    const DisplayListOptions oSaved = g_oDisplayListOptions;
    g_oDisplayListOptions.optionByte = ucOptions;
    GLEntry::glNewList(uiList, GL_COMPILE);
    GLEntry::glBegin(GL_TRIANGLES);
    TriangleCommands(GLEntry::glNormal3f, GLEntry::glVertex3f);
    GLEntry::glEnd();
    GLEntry::glEndList();
    GLEntry::glCallList(uiList);
    GLEntry::glFlush();
    g_oDisplayListOptions = oSaved;
}

// Whether list n holds a geometry batch node.
bool HoldsBatch(GLuint uiList) {
    GLNameTable* poNames = &OurContext()->m_oListCompiler.ListTable()->names;
    const DisplayListEntry* poEntry =
        GLNameTable::IsName(poNames, uiList) ? GLNameTable::Find(poNames, uiList) : nullptr;
    const DisplayList* poList = poEntry != nullptr ? static_cast<const DisplayList*>(poEntry->poList) : nullptr;
    if (poList == nullptr) return false;
    for (const MUINT32* p = poList->FirstNode(); p != nullptr; p = DisplayList::NextNode(p))
        if (p[0] != listnode::kNextBlock && listnode::Opcode(p[0]) == DlOpGeometryBatch) return true;
    return false;
}

// Untracked: every execution walks the nodes.
void BM_WalkTriangleList(benchmark::State& state) {
    OurContext();
    static const bool s_bBuilt = (CompileTriangles(kTriangleList, 1), true);
    (void)s_bBuilt;
    for (auto _ : state) {
        GLEntry::glCallList(kTriangleList);
        GLEntry::glFlush();
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}

// Tracked, batches out of video memory: the first call rebuilds the list into
// a batch, later calls replay it.
void BM_ReplayTriangleBatch(benchmark::State& state) {
    OurContext();
    static const bool s_bBuilt = (CompileTriangles(kBatchList, 2), true);
    (void)s_bBuilt;
    if (!HoldsBatch(kBatchList)) {
        state.SkipWithError("the first execution left no batch");
        return;
    }
    for (auto _ : state) {
        GLEntry::glCallList(kBatchList);
        GLEntry::glFlush();
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}

// Tracked, batches in video memory, on a simulated board: the first call
// rebuilds the list, the second makes the batch's list buffer, later calls
// draw it from there (one draw of the stored vertices and the current
// attributes of the last vertex handed back); each call's commands are
// then submitted and the simulated engine let run, out of the timing.
void BM_DrawTriangleListFromVideoMemory(benchmark::State& state) {
    GLBoardRig rig;
    BoardContext c;
    if (!c.Start(rig)) return state.SkipWithError("a context on the simulated board");
    constexpr GLuint kVideoList = 5;
    CompileTriangles(kVideoList, 0);
    rig.Submit(c.record);
    GLEntry::glCallList(kVideoList);
    GLEntry::glFinish();
    for (auto _ : state) {
        GLEntry::glCallList(kVideoList);
        GLEntry::glFinish();
        state.PauseTiming();
        rig.Submit(c.record);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}

void BM_TriangleList_OSMesa(benchmark::State& state) {
    MesaContext();
    static const GLuint s_uiList = [] {
        const GLuint uiList = glGenLists(1);
        glNewList(uiList, GL_COMPILE);
        glBegin(GL_TRIANGLES);
        TriangleCommands(glNormal3f, glVertex3f);
        glEnd();
        glEndList();
        return uiList;
    }();
    for (auto _ : state) {
        glCallList(s_uiList);
        glFlush();
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}

BENCHMARK(BM_WalkStateList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkStateList_OSMesa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileStateCommands)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompileStateCommands_OSMesa)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WalkTriangleList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplayTriangleBatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawTriangleListFromVideoMemory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TriangleList_OSMesa)->Unit(benchmark::kMicrosecond);

}  // namespace
