// GL entry points beside OSMesa's in one run: calls per second of glColor4f
// (through the attribute-sink key) and glGetError (through the record key)
// on threads without a context, of glColor4f into a sink that stores it and
// glVertex3fv into a path that counts it on threads with one, on 1 and 4
// threads; and GetProcAddress beside OSMesaGetProcAddress.
#include <benchmark/benchmark.h>

#include <GL/osmesa.h>

#include <vector>

#include "Common/ICD/GL/API/ExtensionRegistry.h"
#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDispatchBringUp.h"
#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/API/NullGlCommands.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "core/runtime/GlobalAllocator.h"

namespace {

// The GL side brought up once for every benchmark of this file.
void BringUpOnce() {
    // Benchmark threads can arrive here four at a time; the initialiser of a function-local static
    // runs once and holds the other threads until it returns, so none of them reaches an entry
    // point during the bring-up.
    static const bool s_bUp = [] {
        GlobalAllocator::Acquire();
        AdapterCaps oCaps;
        oCaps.valid = 1;
        oCaps.featureLevel = 6;
        return BringUpDispatch(oCaps, 1, 1);
    }();
    (void)s_bUp;
}

// A sink whose glColor4f stores the colour, as an immediate-mode sink keeps
// the current colour.
class StoringSink final : public AttributeSinkTable {
public:
    StoringSink() {
        Clear();
        FillSinkEntries<StoringSink>(*this);
        // The table entry is a pointer to member of a base class, so the derived member needs the
        // cast; a call through it is valid because the object is a StoringSink. It is assigned
        // after the fill, so it stands whatever the fill put there.
        Color4f = static_cast<decltype(Color4f)>(&StoringSink::StoreColour4f);
    }
    template <class... A>
    void Handle(A...) {}
    void StoreColour4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
        colour[0] = r;
        colour[1] = g;
        colour[2] = b;
        colour[3] = a;
    }
    GLfloat colour[4] = {};
};

// A vertex path that counts the vertices it is given.
class CountingPath final : public GLInertDrawTable {
public:
    CountingPath() { FillDrawEntries<CountingPath>(entries); }
    // Member and the arguments go unused: a command routed here adds one whatever it carries, so
    // three calls of glVertex3fv leave vertices at 3.
    template <auto Member, class... A>
    void Handle(A...) {
        vertices += 1;
    }
    MUINT64 vertices = 0;
};

// This thread's record with the storing sink and the counting path.
struct ThreadWithContext {
    // Members are constructed before this body runs, so Init gets the addresses of a finished path
    // and sink. The thread then holds a pointer to record, so the object must stay where it is
    // while bound.
    ThreadWithContext() {
        record.Init(&path, NullGlCommands::Instance(), &sink);
        BindCurrentContext(&record);
    }
    // The default record is bound again before the members are destroyed; otherwise the thread
    // would keep pointing at a dead stack object, and later runs without a context would dispatch
    // into it.
    ~ThreadWithContext() { BindCurrentContext(&DefaultCurrentRecord); }
    StoringSink sink;
    CountingPath path;
    GLCurrentRecord record{};
};

// An OSMesa context current on this thread.
struct OSMesaThread {
    // 16 x 16 pixels of four bytes make 1024 bytes. OSMesa draws straight into this memory, so it
    // has to exist before the context is made current.
    OSMesaThread() : buffer(16 * 16 * 4) {
        context = OSMesaCreateContextExt(OSMESA_RGBA, 0, 0, 0, nullptr);
        OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, 16, 16);
    }
    // The context is released from the thread before it is destroyed, and the buffer is freed
    // after both, when the members go.
    ~OSMesaThread() {
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        OSMesaDestroyContext(context);
    }
    std::vector<unsigned char> buffer;
    OSMesaContext context;
};

// F must match the command's real signature, since the cast hides a mismatch from the compiler.
template <class F>
F PeerProc(const char* pszName) {
    return reinterpret_cast<F>(OSMesaGetProcAddress(pszName));
}

void BM_Color4f_NoContext(benchmark::State& state) {
    BringUpOnce();
    for (auto _ : state) GLEntry::glColor4f(0.1f, 0.2f, 0.3f, 1.0f);
    // Each thread reports its own iterations and the library adds them, so a run on 4 threads
    // counts the calls of all four.
    state.SetItemsProcessed(state.iterations());
}
void BM_Color4f_NoContext_OSMesa(benchmark::State& state) {
    // The lookup stays outside the loop, which then times the call alone.
    auto pfnColor4f = PeerProc<void (*)(GLfloat, GLfloat, GLfloat, GLfloat)>("glColor4f");
    for (auto _ : state) pfnColor4f(0.1f, 0.2f, 0.3f, 1.0f);
    state.SetItemsProcessed(state.iterations());
}
void BM_GetError_NoContext(benchmark::State& state) {
    BringUpOnce();
    for (auto _ : state) benchmark::DoNotOptimize(GLEntry::glGetError());
    state.SetItemsProcessed(state.iterations());
}
void BM_GetError_NoContext_OSMesa(benchmark::State& state) {
    auto pfnGetError = PeerProc<GLenum (*)()>("glGetError");
    for (auto _ : state) benchmark::DoNotOptimize(pfnGetError());
    state.SetItemsProcessed(state.iterations());
}
void BM_Color4f_StoringSink(benchmark::State& state) {
    BringUpOnce();
    ThreadWithContext oThread;
    for (auto _ : state) GLEntry::glColor4f(0.1f, 0.2f, 0.3f, 1.0f);
    benchmark::DoNotOptimize(oThread.sink.colour);
    state.SetItemsProcessed(state.iterations());
}
void BM_Color4f_OSMesa(benchmark::State& state) {
    OSMesaThread oThread;
    auto pfnColor4f = PeerProc<void (*)(GLfloat, GLfloat, GLfloat, GLfloat)>("glColor4f");
    for (auto _ : state) pfnColor4f(0.1f, 0.2f, 0.3f, 1.0f);
    state.SetItemsProcessed(state.iterations());
}
void BM_Vertex3fv_CountingPath(benchmark::State& state) {
    BringUpOnce();
    ThreadWithContext oThread;
    const GLfloat afVertex[3] = {1, 2, 3};
    for (auto _ : state) GLEntry::glVertex3fv(afVertex);
    benchmark::DoNotOptimize(oThread.path.vertices);
    state.SetItemsProcessed(state.iterations());
}
void BM_Vertex3fv_OSMesa(benchmark::State& state) {
    OSMesaThread oThread;
    auto pfnBegin = PeerProc<void (*)(GLenum)>("glBegin");
    auto pfnEnd = PeerProc<void (*)()>("glEnd");
    auto pfnVertex3fv = PeerProc<void (*)(const GLfloat*)>("glVertex3fv");
    const GLfloat afVertex[3] = {1, 2, 3};
    // glVertex is defined only inside a primitive, so one glBegin spans the whole loop. With the
    // default identity matrices the point (1, 2, 3) has y and z beyond 1 and is clipped, so no
    // pixel is written.
    pfnBegin(GL_POINTS);
    for (auto _ : state) pfnVertex3fv(afVertex);
    pfnEnd();
    state.SetItemsProcessed(state.iterations());
}

const char* const kLookups[] = {"glGenBuffersARB",   "glUniform4fv",        "glBlendColorEXT", "glActiveTexture",
                                "glGetProgramivARB", "glVertexAttrib4Nubv", "glWindowPos3f",   "glNoSuchCommand"};

void BM_GetProcAddress(benchmark::State& state) {
    BringUpOnce();
    ExtensionRegistry* poRegistry = ExtensionRegistry::Instance();
    for (auto _ : state)
        for (const char* pszName : kLookups) benchmark::DoNotOptimize(poRegistry->GetProcAddress(pszName));
    // One iteration looks up all eight names, so 1000 iterations count as 8000 items.
    state.SetItemsProcessed(state.iterations() * std::size(kLookups));
}
void BM_GetProcAddress_OSMesa(benchmark::State& state) {
    for (auto _ : state)
        for (const char* pszName : kLookups) benchmark::DoNotOptimize(OSMesaGetProcAddress(pszName));
    state.SetItemsProcessed(state.iterations() * std::size(kLookups));
}

// Each Threads call adds a run, so this registers two: one on a single thread and one on four.
BENCHMARK(BM_Color4f_NoContext)->Threads(1)->Threads(4);
BENCHMARK(BM_Color4f_NoContext_OSMesa)->Threads(1)->Threads(4);
BENCHMARK(BM_GetError_NoContext)->Threads(1)->Threads(4);
BENCHMARK(BM_GetError_NoContext_OSMesa)->Threads(1)->Threads(4);
BENCHMARK(BM_Color4f_StoringSink)->Threads(1)->Threads(4);
BENCHMARK(BM_Color4f_OSMesa)->Threads(1)->Threads(4);
BENCHMARK(BM_Vertex3fv_CountingPath)->Threads(1)->Threads(4);
BENCHMARK(BM_Vertex3fv_OSMesa)->Threads(1)->Threads(4);
BENCHMARK(BM_GetProcAddress);
BENCHMARK(BM_GetProcAddress_OSMesa);

}  // namespace
