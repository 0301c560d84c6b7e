// Display lists beside Mesa (OSMesa) in one run: walking a list of a million
// state-only nodes (colour, normal, texture coordinate and matrix nodes),
// and compiling state commands into a list.
#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>

#include <cstring>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Lists/ListCodec.h"
#include "bench/GLBenchContext.h"

namespace {

constexpr int kNodes = 1 << 20;
constexpr GLuint kWalkList = 1, kCompileList = 2;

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

BENCHMARK(BM_WalkStateList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkStateList_OSMesa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileStateCommands)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompileStateCommands_OSMesa)->Unit(benchmark::kMicrosecond);

}  // namespace
