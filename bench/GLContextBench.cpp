// GL context state beside OSMesa in one run: a glEnable/glDisable pair
// between draws (the capability journal lets ours skip validation), the
// pair alone, glRotatef and glMultMatrixf, and glPushAttrib/glPopAttrib of
// every attribute group.
#include <benchmark/benchmark.h>

#include <GL/osmesa.h>

#include <vector>

#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "bench/GLBenchContext.h"

namespace {

// One of our contexts current on the calling thread, on the headless link
// brought up once for the process.
struct OurContextThread {
    OurContextThread() {
        BenchHeadlessGL();
        context = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
        tb::ICDMakeCurrent(context, 64, 48);
    }
    ~OurContextThread() {
        tb::ICDMakeCurrent(nullptr, 0, 0);
        tb::ICDDeleteContext(context);
    }
    GLContext* context;
};

// Mesa's counterpart, with the same 64 x 48 drawable. OSMesa renders straight into the caller's
// memory, 64 * 48 * 4 = 12288 bytes here, so the destructor releases the context before the buffer
// is freed.
struct MesaContextThread {
    MesaContextThread() : buffer(64 * 48 * 4) {
        context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
        OSMesaMakeCurrent(context, buffer.data(), 0x1401, 64, 48);
    }
    ~MesaContextThread() {
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        OSMesaDestroyContext(context);
    }
    std::vector<unsigned char> buffer;
    OSMesaContext context;
};

// The GL functions of one side.
struct Procs {
    // The order of these fields matters: OurProcs and MesaProcs fill them by position, and enable,
    // disable and begin share one type, so a swap among them would still compile.
    void (*enable)(GLenum);
    void (*disable)(GLenum);
    void (*begin)(GLenum);
    void (*vertex3f)(GLfloat, GLfloat, GLfloat);
    void (*end)();
    void (*rotatef)(GLfloat, GLfloat, GLfloat, GLfloat);
    void (*multMatrixf)(const GLfloat*);
    void (*loadIdentity)();
    void (*pushAttrib)(GLbitfield);
    void (*popAttrib)();
};

Procs OurProcs() {
    return {GLEntry::glEnable,     GLEntry::glDisable,  GLEntry::glBegin,       GLEntry::glVertex3f,
            GLEntry::glEnd,        GLEntry::glRotatef,  GLEntry::glMultMatrixf, GLEntry::glLoadIdentity,
            GLEntry::glPushAttrib, GLEntry::glPopAttrib};
}

template <class F>
F Mesa(const char* pszName) {
    return reinterpret_cast<F>(OSMesaGetProcAddress(pszName));
}
Procs MesaProcs() {
    return {Mesa<void (*)(GLenum)>("glEnable"),
            Mesa<void (*)(GLenum)>("glDisable"),
            Mesa<void (*)(GLenum)>("glBegin"),
            Mesa<void (*)(GLfloat, GLfloat, GLfloat)>("glVertex3f"),
            Mesa<void (*)()>("glEnd"),
            Mesa<void (*)(GLfloat, GLfloat, GLfloat, GLfloat)>("glRotatef"),
            Mesa<void (*)(const GLfloat*)>("glMultMatrixf"),
            Mesa<void (*)()>("glLoadIdentity"),
            Mesa<void (*)(GLbitfield)>("glPushAttrib"),
            Mesa<void (*)()>("glPopAttrib")};
}

// A point outside the viewport: the draw costs its submission only.
void DrawPoint(const Procs& p) {
    p.begin(0);
    // With the matrices still identity, x = y = 10 lies beyond the clip limit of 1, so the point
    // is clipped and no pixel is drawn.
    p.vertex3f(10.0f, 10.0f, 0.0f);
    p.end();
}

// Building a Side makes its context current, and its destructor takes it away. The calls through p
// act on that current context, so oSide is not named again but has to stay in scope.
template <class Side>
void EnablePairBetweenDraws(benchmark::State& state, Procs p) {
    Side oSide;
    // One draw before the timing, so that a new context's first validation is not counted.
    DrawPoint(p);
    for (auto _ : state) {
        // The pair leaves the capability as the last draw saw it, so the next draw has no net
        // change to take up.
        p.enable(0x0BE2);
        p.disable(0x0BE2);
        DrawPoint(p);
    }
    state.SetItemsProcessed(state.iterations());
}

template <class Side>
void EnablePair(benchmark::State& state, Procs p) {
    Side oSide;
    for (auto _ : state) {
        p.enable(0x0B71);
        p.disable(0x0B71);
    }
    state.SetItemsProcessed(state.iterations());
}

template <class Side>
void Rotatef(benchmark::State& state, Procs p) {
    Side oSide;
    GLfloat fAngle = 0.0f;
    for (auto _ : state) {
        p.rotatef(fAngle, 0.3f, 0.5f, 0.8f);
        fAngle += 1.0f;
        // Angles 0 to 360 are used and 361 resets, so the identity is loaded once in 361
        // rotations. This keeps rounding errors from building up in the matrix; its cost stays in
        // the timing.
        if (fAngle > 360.0f) {
            fAngle = 0.0f;
            p.loadIdentity();
        }
    }
    state.SetItemsProcessed(state.iterations());
}

template <class Side>
void MultMatrixf(benchmark::State& state, Procs p) {
    Side oSide;
    // Column-major, so element 12 is the x translation: each call adds 0.001 to it, about 1 after
    // 1000 calls, while the rest stays the identity.
    const GLfloat afMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.001f, 0, 0, 1};
    for (auto _ : state) p.multMatrixf(afMatrix);
    state.SetItemsProcessed(state.iterations());
}

template <class Side>
void PushPopAll(benchmark::State& state, Procs p) {
    Side oSide;
    for (auto _ : state) {
        // Popped in the same iteration, so these pushes never stack up and overflow the attribute
        // stack.
        p.pushAttrib(0xFFFFFFFF);
        p.popAttrib();
    }
    state.SetItemsProcessed(state.iterations());
}

// Both sides run the same template and differ only in context holder and function table, so each
// pair of rows times the same calls.
void BM_EnablePairBetweenDraws(benchmark::State& s) { EnablePairBetweenDraws<OurContextThread>(s, OurProcs()); }
void BM_EnablePairBetweenDraws_OSMesa(benchmark::State& s) {
    EnablePairBetweenDraws<MesaContextThread>(s, MesaProcs());
}
void BM_EnablePair(benchmark::State& s) { EnablePair<OurContextThread>(s, OurProcs()); }
void BM_EnablePair_OSMesa(benchmark::State& s) { EnablePair<MesaContextThread>(s, MesaProcs()); }
void BM_Rotatef(benchmark::State& s) { Rotatef<OurContextThread>(s, OurProcs()); }
void BM_Rotatef_OSMesa(benchmark::State& s) { Rotatef<MesaContextThread>(s, MesaProcs()); }
void BM_MultMatrixf(benchmark::State& s) { MultMatrixf<OurContextThread>(s, OurProcs()); }
void BM_MultMatrixf_OSMesa(benchmark::State& s) { MultMatrixf<MesaContextThread>(s, MesaProcs()); }
void BM_PushPopAttribAll(benchmark::State& s) { PushPopAll<OurContextThread>(s, OurProcs()); }
void BM_PushPopAttribAll_OSMesa(benchmark::State& s) { PushPopAll<MesaContextThread>(s, MesaProcs()); }

BENCHMARK(BM_EnablePairBetweenDraws);
BENCHMARK(BM_EnablePairBetweenDraws_OSMesa);
BENCHMARK(BM_EnablePair);
BENCHMARK(BM_EnablePair_OSMesa);
BENCHMARK(BM_Rotatef);
BENCHMARK(BM_Rotatef_OSMesa);
BENCHMARK(BM_MultMatrixf);
BENCHMARK(BM_MultMatrixf_OSMesa);
BENCHMARK(BM_PushPopAttribAll);
BENCHMARK(BM_PushPopAttribAll_OSMesa);

}  // namespace
