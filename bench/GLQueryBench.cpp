// The state queries beside OSMesa in one run: every recognised pname in turn
// in the four forms, and GL_MODELVIEW_MATRIX and GL_VIEWPORT alone; and
// glDrawPixels' RGB-to-RGBA widening of a 1024 x 1024 image beside a memcpy
// of the widened size.
#include <benchmark/benchmark.h>

#include <GL/osmesa.h>

#include <cstring>
#include <vector>

#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/Context/StateQueryTable.h"
#include "bench/GLBenchContext.h"

namespace {

// Each query benchmark builds a side object whose constructor makes a new context current, runs
// its loop, and lets the destructor detach and delete that context, so every run starts from a
// context of its own. The queries go through a table of function pointers, which lets one template
// time both sides. The Side type and the table are separate arguments and have to belong to the
// same side. The two pixel benchmarks bypass the table and report the same byte count, so their
// rates compare directly.
struct OurSide {
    OurSide() {
        BenchHeadlessGL();
        context = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
        tb::ICDMakeCurrent(context, 64, 48);
    }
    ~OurSide() {
        tb::ICDMakeCurrent(nullptr, 0, 0);
        tb::ICDDeleteContext(context);
    }
    GLContext* context;
};

struct MesaSide {
    MesaSide() : buffer(64 * 48 * 4) {
        context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
        OSMesaMakeCurrent(context, buffer.data(), 0x1401, 64, 48);
    }
    // The body runs before the members are destroyed, so the pixel buffer still exists while Mesa
    // is detached from it and the context is deleted.
    ~MesaSide() {
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        OSMesaDestroyContext(context);
    }
    std::vector<unsigned char> buffer;
    OSMesaContext context;
};

struct Getters {
    void (*b)(GLenum, GLboolean*);
    void (*i)(GLenum, GLint*);
    void (*f)(GLenum, GLfloat*);
    void (*d)(GLenum, GLdouble*);
    GLenum (*error)();
};

Getters Ours() {
    return {GLEntry::glGetBooleanv, GLEntry::glGetIntegerv, GLEntry::glGetFloatv, GLEntry::glGetDoublev,
            GLEntry::glGetError};
}

template <class F>
F Mesa(const char* pszName) {
    return reinterpret_cast<F>(OSMesaGetProcAddress(pszName));
}
Getters Theirs() {
    return {Mesa<void (*)(GLenum, GLboolean*)>("glGetBooleanv"), Mesa<void (*)(GLenum, GLint*)>("glGetIntegerv"),
            Mesa<void (*)(GLenum, GLfloat*)>("glGetFloatv"), Mesa<void (*)(GLenum, GLdouble*)>("glGetDoublev"),
            Mesa<GLenum (*)()>("glGetError")};
}

// Every pname of the table once in each form per iteration.
template <class Side>
void EveryPname(benchmark::State& state, Getters g) {
    Side oSide;
    // Sixteen elements hold a 4 x 4 matrix, the largest value these arrays have room for; a table
    // row with more components would be written past their end.
    GLboolean ab[16];
    GLint ai[16];
    GLfloat af[16];
    GLdouble ad[16];
    for (auto _ : state) {
        for (const statequery::Row& r : statequery::kTable) {
            g.b(r.pname, ab);
            g.i(r.pname, ai);
            g.f(r.pname, af);
            g.d(r.pname, ad);
        }
        // Takes up an error the queries may have raised, ignoring its value. The call is timed but
        // not counted as an item.
        g.error();
        benchmark::DoNotOptimize(ad);
    }
    // One item is one query: a table of 100 rows would count 400 per iteration.
    state.SetItemsProcessed(state.iterations() * statequery::kTable.size() * 4);
}

template <class Side>
void OnePname(benchmark::State& state, Getters g, GLenum ePname) {
    Side oSide;
    GLfloat af[16];
    for (auto _ : state) {
        g.f(ePname, af);
        benchmark::DoNotOptimize(af);
    }
    state.SetItemsProcessed(state.iterations());
}

// The table is built before the template's body runs, so the function pointers are fetched before
// this run's context exists.
void BM_GetEveryPnameFourForms(benchmark::State& s) { EveryPname<OurSide>(s, Ours()); }
void BM_GetEveryPnameFourForms_OSMesa(benchmark::State& s) { EveryPname<MesaSide>(s, Theirs()); }
void BM_GetModelViewMatrix(benchmark::State& s) { OnePname<OurSide>(s, Ours(), 0x0BA6); }
void BM_GetModelViewMatrix_OSMesa(benchmark::State& s) { OnePname<MesaSide>(s, Theirs(), 0x0BA6); }
void BM_GetViewport(benchmark::State& s) { OnePname<OurSide>(s, Ours(), 0x0BA2); }
void BM_GetViewport_OSMesa(benchmark::State& s) { OnePname<MesaSide>(s, Theirs(), 0x0BA2); }

constexpr GLsizei kSide = 1024;

void BM_DrawPixelsRgbWidening1024(benchmark::State& state) {
    OurSide oSide;
    // Three bytes per pixel give rows of 3072 bytes, 3145728 in all, while the rate below counts
    // the four-byte result, 4194304.
    std::vector<unsigned char> aucSource(kSide * kSide * 3, 0x40);
    GLEntry::glPixelStorei(0x0CF5, 1);
    for (auto _ : state) GLEntry::glDrawPixels(kSide, kSide, 0x1907, 0x1401, aucSource.data());
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 4);
}

void BM_MemcpyWidenedSize1024(benchmark::State& state) {
    std::vector<unsigned char> aucSource(kSide * kSide * 4, 0x40), aucDest(kSide * kSide * 4);
    for (auto _ : state) {
        std::memcpy(aucDest.data(), aucSource.data(), aucDest.size());
        benchmark::DoNotOptimize(aucDest.data());
    }
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 4);
}

BENCHMARK(BM_GetEveryPnameFourForms);
BENCHMARK(BM_GetEveryPnameFourForms_OSMesa);
BENCHMARK(BM_GetModelViewMatrix);
BENCHMARK(BM_GetModelViewMatrix_OSMesa);
BENCHMARK(BM_GetViewport);
BENCHMARK(BM_GetViewport_OSMesa);
BENCHMARK(BM_DrawPixelsRgbWidening1024);
BENCHMARK(BM_MemcpyWidenedSize1024);

}  // namespace
