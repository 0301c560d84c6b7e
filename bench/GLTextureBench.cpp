// Texture images beside Mesa (OSMesa): a 1024 x 1024 RGBA8 glTexImage2D
// and a 64 x 64 glTexSubImage2D into it, ours on the simulated board once
// as the command alone (the client copy converted) and once with the
// validation that writes the changed box into the texture's board storage,
// Mesa's as the command (its software rasteriser keeps the texture in
// client memory, so the command is all it does). The board's storage is
// tiled: validation goes through the simulated engine's copy, whose cost on
// the host is part of the validated figures.
#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>

#include <memory>
#include <vector>

#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "bench/GLBenchContext.h"
#include "bench/GLPixelBoardContext.h"

namespace {

constexpr GLsizei kSide = 1024, kSub = 64;

const std::vector<GLubyte>& Image() {
    static const std::vector<GLubyte> s_image = [] {
        std::vector<GLubyte> v(size_t(kSide) * kSide * 4);
        for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<GLubyte>(i * 7 + (i >> 12));
        return v;
    }();
    return s_image;
}

// A context on the simulated board for the length of one benchmark; the
// texture the benchmark defines goes with it.
struct BoardContext : PixelBoardContext {
    BoardContext() : PixelBoardContext(64, 48) {}
    ~BoardContext() {
        if (Context() == nullptr) return;
        const GLuint uiName = 1;
        GLEntry::glDeleteTextures(1, &uiName);
    }
    TextureObject* Bound() const { return Context()->m_oExec.Texture().ObjectOfTarget(GL_TEXTURE_2D); }
};

void DefineTexture() {
    GLEntry::glBindTexture(GL_TEXTURE_2D, 1);
    GLEntry::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    GLEntry::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, Image().data());
}

void TexImage(benchmark::State& state, bool bValidate) {
    BoardContext oBoard;
    if (oBoard.Context() == nullptr) return state.SkipWithError("no context on the simulated board");
    DefineTexture();
    if (bValidate && oBoard.Bound()->Validate() == 0) return state.SkipWithError("validation failed");
    for (auto _ : state) {
        GLEntry::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, Image().data());
        if (bValidate) oBoard.Bound()->Validate();
    }
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 4);
}

void TexSubImage(benchmark::State& state, bool bValidate) {
    BoardContext oBoard;
    if (oBoard.Context() == nullptr) return state.SkipWithError("no context on the simulated board");
    DefineTexture();
    if (oBoard.Bound()->Validate() == 0) return state.SkipWithError("validation failed");
    GLint x = 0;
    for (auto _ : state) {
        GLEntry::glTexSubImage2D(GL_TEXTURE_2D, 0, x, x, kSub, kSub, GL_RGBA, GL_UNSIGNED_BYTE, Image().data());
        if (bValidate) oBoard.Bound()->Validate();
        x = (x + kSub) % kSide;
    }
    state.SetBytesProcessed(state.iterations() * kSub * kSub * 4);
}

void BM_TexImage2D1024(benchmark::State& state) { TexImage(state, false); }
void BM_TexImage2D1024Validated(benchmark::State& state) { TexImage(state, true); }
void BM_TexSubImage2D64(benchmark::State& state) { TexSubImage(state, false); }
void BM_TexSubImage2D64Validated(benchmark::State& state) { TexSubImage(state, true); }

OSMesaContext MesaContext() {
    static unsigned char s_aucPixels[16 * 16 * 4];
    static OSMesaContext s_ctx = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    OSMesaMakeCurrent(s_ctx, s_aucPixels, GL_UNSIGNED_BYTE, 16, 16);
    return s_ctx;
}

void BM_TexImage2D1024_OSMesa(benchmark::State& state) {
    MesaContext();
    GLuint uiName = 0;
    glGenTextures(1, &uiName);
    glBindTexture(GL_TEXTURE_2D, uiName);
    for (auto _ : state) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, Image().data());
        glFinish();
    }
    glDeleteTextures(1, &uiName);
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 4);
}

void BM_TexSubImage2D64_OSMesa(benchmark::State& state) {
    MesaContext();
    GLuint uiName = 0;
    glGenTextures(1, &uiName);
    glBindTexture(GL_TEXTURE_2D, uiName);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, Image().data());
    GLint x = 0;
    for (auto _ : state) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, x, kSub, kSub, GL_RGBA, GL_UNSIGNED_BYTE, Image().data());
        glFinish();
        x = (x + kSub) % kSide;
    }
    glDeleteTextures(1, &uiName);
    state.SetBytesProcessed(state.iterations() * kSub * kSub * 4);
}

BENCHMARK(BM_TexImage2D1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TexImage2D1024Validated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TexImage2D1024_OSMesa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TexSubImage2D64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TexSubImage2D64Validated)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TexSubImage2D64_OSMesa)->Unit(benchmark::kMicrosecond);

}  // namespace
