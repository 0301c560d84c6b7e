// The hardware back end beside Mesa (OSMesa) in one run: a quad lit by
// light 0 with a material and a mipmapped RGBA8 texture in GL_MODULATE
// drawn into a 1 x 1 viewport with glFinish, with unchanged state, with one
// changed light per draw and across glPushAttrib/glPopAttrib; glReadPixels
// of a 512 x 512 RGBA8 window as GL_UNSIGNED_BYTE and GL_FLOAT (ours on a
// simulated board, where the pixel-blit escape refuses the read surface and
// the CPU read-back pipeline reads the locked surface; the first read of
// each run, which sets up the staging copy, is not timed), and of a 1 x 1
// window as GL_UNSIGNED_BYTE, the fixed cost of a read apart from its
// bandwidth; glDrawPixels of a 256 x 256 RGBA image (ours converted into a
// scratch surface drawn as a textured quad on the board).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <type_traits>

#include "bench/GLBoardLink.h"
#include "bench/GLSides.h"

namespace {

using bench::Procs;

void Scene(const Procs& p) {
    p.glViewport(0, 0, 1, 1);
    const GLfloat pos[4] = {1, 2, 3, 1}, diffuse[4] = {0.5f, 0.25f, 0.75f, 1}, mat[4] = {0.2f, 0.4f, 0.6f, 1};
    p.glLightfv(GL_LIGHT0, GL_POSITION, pos);
    p.glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    p.glEnable(GL_LIGHT0);
    p.glEnable(GL_LIGHTING);
    p.glMaterialfv(GL_FRONT, GL_DIFFUSE, mat);
    p.glMaterialf(GL_FRONT, GL_SHININESS, 16.0f);
    p.glMatrixMode(GL_PROJECTION);
    p.glScalef(2.0f, 0.5f, 1.0f);
    p.glMatrixMode(GL_MODELVIEW);
    p.glTranslatef(0.25f, 0.5f, 0.0f);
    p.glBindTexture(GL_TEXTURE_2D, 5);
    std::vector<GLubyte> texels(16 * 16 * 4, 0x80);
    for (GLint level = 0, n = 16; n >= 1; ++level, n /= 2)
        p.glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, n, n, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    p.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    p.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    p.glEnable(GL_TEXTURE_2D);
}

void Quad(const Procs& p) {
    static const GLfloat c[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    p.glBegin(GL_QUADS);
    p.glNormal3f(0, 0, 1);
    for (const auto& v : c) {
        p.glTexCoord2f(v[0] + 0.5f, v[1] + 0.5f);
        p.glVertex3f(v[0], v[1], 0);
    }
    p.glEnd();
    p.glFinish();
}

enum class Change { None, Light, PushPop };

template <class Side>
void Quads(benchmark::State& state, Procs p, Change eChange) {
    Side oSide(1, 1);
    Scene(p);
    Quad(p);
    const GLfloat a[4] = {0.5f, 0.25f, 0.75f, 1}, b[4] = {0.25f, 0.5f, 0.75f, 1};
    bool bFlip = false;
    for (auto _ : state) {
        if (eChange == Change::Light) p.glLightfv(GL_LIGHT0, GL_DIFFUSE, (bFlip = !bFlip) ? a : b);
        if (eChange == Change::PushPop) p.glPushAttrib(GL_ALL_ATTRIB_BITS);
        Quad(p);
        if (eChange == Change::PushPop) p.glPopAttrib();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_HwQuad_Unchanged(benchmark::State& s) { Quads<bench::OurSide>(s, bench::OurProcs(), Change::None); }
void BM_HwQuad_Unchanged_OSMesa(benchmark::State& s) { Quads<bench::MesaSide>(s, bench::MesaProcs(), Change::None); }
void BM_HwQuad_OneChange(benchmark::State& s) { Quads<bench::OurSide>(s, bench::OurProcs(), Change::Light); }
void BM_HwQuad_OneChange_OSMesa(benchmark::State& s) { Quads<bench::MesaSide>(s, bench::MesaProcs(), Change::Light); }
void BM_HwQuad_PushPopAttrib(benchmark::State& s) { Quads<bench::OurSide>(s, bench::OurProcs(), Change::PushPop); }
void BM_HwQuad_PushPopAttrib_OSMesa(benchmark::State& s) {
    Quads<bench::MesaSide>(s, bench::MesaProcs(), Change::PushPop);
}

// ---- Pixels on the board ------------------------------------------------------------

// Our side on a simulated board (direct requester): the link's surfaces are
// board surfaces; a read of 32-bit colour tries the pixel-blit escape
// first (which serves planar surfaces only) and a drawn image goes through
// a scratch surface on the board.
struct BoardSide {
    BoardSide(MINT32 iWidth, MINT32 iHeight) {
        context = link.Up() ? tb::ICDCreateContext(tb::kFormatDoubleD24S8) : nullptr;
        ready = context != nullptr && tb::ICDMakeCurrent(context, iWidth, iHeight);
    }
    ~BoardSide() {
        if (context == nullptr) return;
        tb::ICDMakeCurrent(nullptr, 0, 0);
        tb::ICDDeleteContext(context);
    }
    // The headless GL side is brought up before the board's link takes its place.
    bool headless = (BenchHeadlessGL(), true);
    bench::BoardLink link;
    GLContext* context = nullptr;
    bool ready = false;
};

// n x n pixels read from an n x n window: at 512 the copy's bandwidth
// dominates, at 1 the fixed cost of a call (the flush, the surface lock and
// unlock, the set-up of the conversion).
template <class Side, MINT32 n = 512>
void ReadPixels(benchmark::State& state, Procs p, GLenum eType) {
    Side oSide(n, n);
    if constexpr (std::is_same_v<Side, BoardSide>) {
        if (!oSide.ready) return state.SkipWithError("no board");
    }
    std::vector<GLubyte> out(static_cast<size_t>(n) * n * 16);
    // One read before the timed loop on either side: each run of the
    // benchmark starts on a fresh context, whose first read sets up the
    // surface's staging copy and waits for the board to copy the surface
    // into it (on the simulated board a 2-D copy done by the CPU, some
    // milliseconds, which would land in every run's mean). The loop times
    // the steady read, as on the Mesa side, which has no such first cost.
    p.glReadPixels(0, 0, n, n, GL_RGBA, eType, out.data());
    for (auto _ : state) {
        p.glReadPixels(0, 0, n, n, GL_RGBA, eType, out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}

template <class Side>
void DrawPixels(benchmark::State& state, Procs p) {
    constexpr MINT32 n = 256;
    Side oSide(n, n);
    if constexpr (std::is_same_v<Side, BoardSide>) {
        if (!oSide.ready) return state.SkipWithError("no board");
    }
    std::vector<GLubyte> image(size_t(n) * n * 4, 0x5A);
    p.glWindowPos2i(0, 0);
    for (auto _ : state) {
        p.glDrawPixels(n, n, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
        p.glFinish();
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}

void BM_HwReadPixels512_Rgba8(benchmark::State& s) { ReadPixels<BoardSide>(s, bench::OurProcs(), GL_UNSIGNED_BYTE); }
void BM_HwReadPixels512_Rgba8_OSMesa(benchmark::State& s) {
    ReadPixels<bench::MesaSide>(s, bench::MesaProcs(), GL_UNSIGNED_BYTE);
}
void BM_HwReadPixels1_Rgba8(benchmark::State& s) { ReadPixels<BoardSide, 1>(s, bench::OurProcs(), GL_UNSIGNED_BYTE); }
void BM_HwReadPixels1_Rgba8_OSMesa(benchmark::State& s) {
    ReadPixels<bench::MesaSide, 1>(s, bench::MesaProcs(), GL_UNSIGNED_BYTE);
}
void BM_HwReadPixels512_Float(benchmark::State& s) { ReadPixels<BoardSide>(s, bench::OurProcs(), GL_FLOAT); }
void BM_HwReadPixels512_Float_OSMesa(benchmark::State& s) {
    ReadPixels<bench::MesaSide>(s, bench::MesaProcs(), GL_FLOAT);
}
void BM_HwDrawPixels256_Rgba(benchmark::State& s) { DrawPixels<BoardSide>(s, bench::OurProcs()); }
void BM_HwDrawPixels256_Rgba_OSMesa(benchmark::State& s) { DrawPixels<bench::MesaSide>(s, bench::MesaProcs()); }

}  // namespace

BENCHMARK(BM_HwQuad_Unchanged);
BENCHMARK(BM_HwQuad_Unchanged_OSMesa);
BENCHMARK(BM_HwQuad_OneChange);
BENCHMARK(BM_HwQuad_OneChange_OSMesa);
BENCHMARK(BM_HwQuad_PushPopAttrib);
BENCHMARK(BM_HwQuad_PushPopAttrib_OSMesa);
BENCHMARK(BM_HwReadPixels512_Rgba8);
BENCHMARK(BM_HwReadPixels512_Rgba8_OSMesa);
BENCHMARK(BM_HwReadPixels1_Rgba8);
BENCHMARK(BM_HwReadPixels1_Rgba8_OSMesa);
BENCHMARK(BM_HwReadPixels512_Float);
BENCHMARK(BM_HwReadPixels512_Float_OSMesa);
BENCHMARK(BM_HwDrawPixels256_Rgba);
BENCHMARK(BM_HwDrawPixels256_Rgba_OSMesa);
