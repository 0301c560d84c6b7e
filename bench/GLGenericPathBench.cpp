// The generic vertex path with a GLSL program current (position, colour and
// a generic pair): immediate-mode vertices through the entry points, and
// the copy-mode conversion of client arrays into the program's array
// vertex, beside memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "bench/GLBenchContext.h"
#include "testbed/gl/GlslProgramLink.h"

namespace {

namespace E = GLEntry;

constexpr MUINT32 kBatch = 4096;
constexpr char kVertexText[] =
    "attribute vec2 a;\n"
    "void main() { gl_Position = gl_Vertex + gl_Color + vec4(a, 0.0, 0.0); }";
constexpr char kFragmentText[] = "void main() { gl_FragColor = vec4(1.0); }";

struct GenericBench {
    GLContext* context = nullptr;
    GenericVertexPath* path = nullptr;
    std::vector<GLfloat> positions = std::vector<GLfloat>(4 * kBatch, 0.5f);
    std::vector<MUINT8> colours = std::vector<MUINT8>(4 * kBatch, 200);
    std::vector<GLfloat> pairs = std::vector<GLfloat>(2 * kBatch, 0.25f);
};

GenericBench& Bench() {
    static GenericBench s = [] {
        GenericBench b;
        BenchHeadlessGL();
        ShBuildBuiltInTables();
        ShStartup();
        b.context = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
        tb::ICDMakeCurrent(b.context, 64, 48);
        const GLuint p = tb::gl::LinkedProgram({{0x8B31, kVertexText}, {0x8B30, kFragmentText}}, {{4, "a"}});
        E::glUseProgram(p);
        b.context->m_oSelection.m_uiModeBits = kModeBitGeneric;
        VertexPath::ApplyRenderModeBits(&b.context->m_oSelection);
        b.path = b.context->m_poDevice->GetGenericVertexPath();
        E::glVertexPointer(4, 0x1406, 0, b.positions.data());
        E::glColorPointer(4, 0x1401, 0, b.colours.data());
        E::glVertexAttribPointer(4, 2, 0x1406, 0, 0, b.pairs.data());
        E::glEnableClientState(0x8074);
        E::glEnableClientState(0x8076);
        E::glEnableVertexAttribArray(4);
        b.context->m_poDevice->GetGenericDrawFront()->Validate();
        return b;
    }();
    if (ThreadBoundRecord() != s.context->m_poCurrentRecord) tb::ICDMakeCurrent(s.context, 64, 48);
    return s;
}

// Vertices written in the program's layout (the path has no vertex buffer
// here: each is built and dropped, so this is the entry and copy cost).
void BM_GenericPath_Vertex3f(benchmark::State& state) {
    Bench();
    for (auto _ : state) {
        E::glBegin(0);
        for (MUINT32 k = 0; k < kBatch; ++k) E::glVertex3f(GLfloat(k), 1.0f, 2.0f);
        E::glEnd();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// Client arrays converted into 28-byte array vertices.
void BM_GenericPath_ConvertClientArrays(benchmark::State& state) {
    GenericBench& b = Bench();
    const MUINT32 uiSize = b.path->m_oArrayFormat.vertexSize;
    std::vector<MUINT8> out(size_t(kBatch) * (uiSize != 0 ? uiSize : 28));
    for (auto _ : state) {
        b.path->ConvertSourceRange(out.data(), 0, kBatch);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetBytesProcessed(state.iterations() * kBatch * uiSize);
}

void BM_GenericPath_MemcpyArrayVertices(benchmark::State& state) {
    std::vector<MUINT8> from(size_t(kBatch) * 28, 1), to(size_t(kBatch) * 28);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetBytesProcessed(state.iterations() * kBatch * 28);
}

}  // namespace

BENCHMARK(BM_GenericPath_Vertex3f);
BENCHMARK(BM_GenericPath_ConvertClientArrays);
BENCHMARK(BM_GenericPath_MemcpyArrayVertices);
