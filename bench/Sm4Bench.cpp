// The shader-model-4.0 parser and the flattening walk beside vkd3d-shader's
// scan of the same program, a geometry-shader run per input primitive and a
// draw's vertex program run on the CPU.
#include <benchmark/benchmark.h>
#include <vkd3d_shader.h>

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "core/runtime/GlobalAllocator.h"
#include "shader/sw/CpuTexture.h"
#include "shader/sw/CpuVertexProcessor.h"
#include "shader/sw/GsEmulator.h"
#include "shader/sw/Sm4Flatten.h"
#include "shader/sw/Sm4Program.h"
#include "testbed/sm4/Sm4Builder.h"
#include "testbed/sm4/HostTexture.h"

namespace {

using namespace sm4tb;

// A program of 256 arithmetic instructions in a counted loop of 8.
Builder LoopProgram() {
    // The loop counter lives in r1.x and its limit in the first constant, so the program text
    // alone does not give the number of passes. BM_Sm4Flatten supplies 8; the parser and vkd3d
    // benchmarks supply no constants.
    Builder b(1);
    b.DclConstantBuffer(0, 16)
        .DclInput(V(0))
        .DclOutput(O(0))
        .DclTemps(8)
        .Op(kSm4Mov, {R(1).Mask(1), ImmU(0)})
        .Op(kSm4Loop)
        .Op(kSm4IGe, {R(2).Mask(1), R(1).Swz("x"), CB(0, 0).Swz("x")})
        .Op(kSm4BreakC, {R(2).Swz("x")}, Builder::Nz());
    // Every third instruction is a mad (86 of 256), the others are adds. Destinations rotate
    // through r3 to r6 and each reads a neighbour, which chains the results: i = 1 writes r4 from
    // r6 and constant 2. Temporaries stay below the declared 8 and constants at 1 to 8, within the
    // declared 16.
    for (int i = 0; i < 256; ++i)
        b.Op(i % 3 == 0 ? kSm4Mad : kSm4Add,
             i % 3 == 0 ? std::initializer_list<Operand>{R(3 + i % 4), R(3 + (i + 1) % 4).Swz("xyzw"),
                                                         CB(0, 1 + i % 8).Swz("yzwx"), V(0).Swz("xyzw")}
                        : std::initializer_list<Operand>{R(3 + i % 4), R(3 + (i + 2) % 4).Swz("xyzw"),
                                                         CB(0, 1 + i % 8).Swz("xyzw")});
    // The counter rises at the end of the body and is tested at the top, so a limit of 8 gives
    // eight full passes and a break on the ninth test.
    b.Op(kSm4IAdd, {R(1).Mask(1), R(1).Swz("x"), ImmU(1)})
        .Op(kSm4EndLoop)
        .Op(kSm4Mov, {O(0), R(3).Swz("xyzw")})
        .Op(kSm4Ret);
    return b;
}

// vkd3d-shader's notes on what it does not translate stay quiet.
const int kQuietVkd3d = setenv("VKD3D_SHADER_DEBUG", "none", 0);

// Declared first in a benchmark, so that it is destroyed last and the locals made after it can
// still free their memory.
struct Allocator {
    Allocator() { GlobalAllocator::Acquire(); }
    ~Allocator() { GlobalAllocator::Release(); }
};

void BM_Sm4Parse(benchmark::State& state) {
    Allocator a;
    const std::vector<uint32_t> t = LoopProgram().Tokens();
    for (auto _ : state) {
        // A new program for each iteration; its construction and destruction are part of the
        // measured time.
        Sm4Program p;
        benchmark::DoNotOptimize(p.Parse(t.data(), static_cast<MUINT32>(t.size() * 4)));
    }
    state.SetBytesProcessed(state.iterations() * t.size() * 4);
}
BENCHMARK(BM_Sm4Parse);

void BM_Vkd3dScan(benchmark::State& state) {
    // vkd3d takes the DXBC container, not the bare tokens, so the byte rate here also counts the
    // container's wrapping.
    const std::vector<uint8_t> c = LoopProgram().Container();
    vkd3d_shader_compile_info info = {};
    info.type = VKD3D_SHADER_STRUCTURE_TYPE_COMPILE_INFO;
    info.source = {c.data(), c.size()};
    info.source_type = VKD3D_SHADER_SOURCE_DXBC_TPF;
    info.target_type = VKD3D_SHADER_TARGET_SPIRV_BINARY;
    info.log_level = VKD3D_SHADER_LOG_NONE;
    for (auto _ : state) benchmark::DoNotOptimize(vkd3d_shader_scan(&info, nullptr));
    state.SetBytesProcessed(state.iterations() * c.size());
}
BENCHMARK(BM_Vkd3dScan);

void BM_Vkd3dCompile(benchmark::State& state) {
    const std::vector<uint8_t> c = LoopProgram().Container();
    vkd3d_shader_compile_info info = {};
    info.type = VKD3D_SHADER_STRUCTURE_TYPE_COMPILE_INFO;
    info.source = {c.data(), c.size()};
    info.source_type = VKD3D_SHADER_SOURCE_DXBC_TPF;
    info.target_type = VKD3D_SHADER_TARGET_SPIRV_BINARY;
    info.log_level = VKD3D_SHADER_LOG_NONE;
    for (auto _ : state) {
        // The output is allocated by each compile and must be freed each time, so the release is
        // timed too.
        vkd3d_shader_code out = {};
        benchmark::DoNotOptimize(vkd3d_shader_compile(&info, &out, nullptr));
        vkd3d_shader_free_shader_code(&out);
    }
}
BENCHMARK(BM_Vkd3dCompile);

void BM_Sm4Flatten(benchmark::State& state) {
    Allocator a;
    const std::vector<uint32_t> t = LoopProgram().Tokens();
    std::vector<uint32_t> cb(2048 * 4, 0);
    // Stored as an integer because the loop test is an integer comparison; it lands in constant 0,
    // component x.
    cb[0] = 8;
    // Fills constants 1 to 15 with float bits, from 0.25 at word 4 to 3.9375 at word 63. The copy
    // keeps the bit pattern, where an assignment would convert the value to an integer.
    for (int i = 4; i < 64; ++i) {
        const float f = float(i) / 16.0f;
        memcpy(&cb[i], &f, 4);
    }
    // Only the first window is set; the other fourteen are null.
    const MUINT32* windows[15] = {cb.data()};
    Sm4FlattenState* s = MNew<Sm4FlattenState>();
    for (auto _ : state) {
        // Parsing and resetting the state are kept out of the measured time. Both are repeated so
        // that each walk gets a newly parsed program and an untouched state.
        state.PauseTiming();
        Sm4Program p;
        p.Parse(t.data(), static_cast<MUINT32>(t.size() * 4));
        // Destroyed and rebuilt in the same storage, which avoids an allocation per iteration and
        // leaves a live object for the delete at the end. The windows pointer must be set again
        // afterwards, since the rebuilt state does not carry it over.
        s->~Sm4FlattenState();
        ::new (s) Sm4FlattenState();
        s->m_ppWindows = windows;
        state.ResumeTiming();
        benchmark::DoNotOptimize(p.Flatten(s));
    }
    delete s;
}
BENCHMARK(BM_Sm4Flatten)->Unit(benchmark::kMillisecond);

// A triangle list through a pass-through geometry shader emitting a strip.
void BM_GsRunTriangles(benchmark::State& state) {
    Allocator a;
    Builder b(2);
    b.Op(kSm4DclGsInputPrimitive, {}, 3u << 11)
        .Op(kSm4DclGsOutputTopology, {}, 5u << 11)
        .Op(kSm4DclMaxOutputVertexCount, {}, 0, {3})
        .Op(kSm4DclInput, {V2(3, 0)})
        .DclOutputSiv(O(0), 1);
    // One copy and one emit per input vertex, which reaches the declared maximum of three.
    for (uint32_t k = 0; k < 3; ++k) b.Op(kSm4Mov, {O(0), V2(k, 0).Swz("xyzw")}).Op(kSm4Emit);
    b.Op(kSm4Ret);
    const std::vector<uint32_t> t = b.Tokens();
    class Host : public RsDrawResource {
    public:
        explicit Host(size_t n) : d(n) {}
        // Hands out the vector's own storage without a copy, so the vector must not be resized
        // while the pointer is in use.
        MUINT32 Lock(RsDrawLock* l) override {
            l->pvData = d.data();
            return 1;
        }
        MUINT32 GetSize() override { return static_cast<MUINT32>(d.size()); }
        std::vector<float> d;
    } in(1 << 18), out(1 << 20);
    for (size_t i = 0; i < in.d.size(); ++i) in.d[i] = float(i % 7) + 0.5f;
    GsEmulator* gs = MNew<GsEmulator>();
    gs->AllocateRegisters();
    // The handle given here is the one SetShader selects below.
    MUINT32 h = 1;
    gs->CreateSm40Shader(&h, t.data(), nullptr, nullptr, 0, 0, static_cast<MUINT32>(t.size() * 4));
    gs->SetShader(1);
    const GsStateBlock::Viewport vp = {{0, 0, 640, 480}, 0, 1};
    gs->SetViewports(1, &vp);
    GsInputLayout layout{};
    layout.uiCount = 1;
    gs->SetInputBuffer(&in);
    gs->SetInputLayout(&layout);
    gs->SetOutputBuffer(&out);
    const MUINT32 vertices = 3 * 1000;
    for (auto _ : state) {
        // Run takes the count by pointer and the loop goes on until it reaches zero, so one call
        // may handle only part of the list. Each part is finished before the next starts, and the
        // count is refilled for every iteration.
        MUINT32 count = vertices;
        while (count != 0) {
            gs->Run(5, &count);
            gs->FinishRun();
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    delete gs;
}
BENCHMARK(BM_GsRunTriangles);

// A draw's vertex program on the CPU: 7,680 vertices (one full planar store
// of four outputs) through a transform of a 16-byte stream by a constant
// matrix, each vertex written to its planes.
void BM_CpuVertexRun(benchmark::State& state) {
    Allocator a;
    Builder b(1);
    b.DclConstantBuffer(0, 4)
        .DclInput(V(0))
        .DclOutputSiv(O(0), 1)
        .DclOutput(O(1))
        .DclTemps(1)
        .Op(kSm4Mul, {R(0), V(0).Swz("xxxx"), CB(0, 0).Swz("xyzw")})
        .Op(kSm4Mad, {R(0), V(0).Swz("yyyy"), CB(0, 1).Swz("xyzw"), R(0).Swz("xyzw")})
        .Op(kSm4Mad, {R(0), V(0).Swz("zzzz"), CB(0, 2).Swz("xyzw"), R(0).Swz("xyzw")})
        .Op(kSm4Mad, {O(0), V(0).Swz("wwww"), CB(0, 3).Swz("xyzw"), R(0).Swz("xyzw")})
        .Op(kSm4Mov, {O(1), V(0).Swz("xyzw")})
        .Op(kSm4Ret);
    const std::vector<uint32_t> t = b.Tokens();
    Sm4Program* program = MNew<Sm4Program>();
    program->Parse(t.data(), static_cast<MUINT32>(t.size() * 4));
    constexpr MUINT32 kVertices = 7680, kPlanes = 4;
    std::vector<float> stream(4 * kVertices), planes(4 * kVertices * kPlanes);
    for (size_t i = 0; i < stream.size(); ++i) stream[i] = float(i % 13) * 0.25f;
    // Each group of four is multiplied by one input component and the products are summed, so the
    // last group is the translation. The first vertex (0, 0.25, 0.5, 0.75) becomes (0.1875, 0.5,
    // 0.25, 0.75).
    const float matrix[16] = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0.5f, 0, 0.25f, 0, 0, 1};
    GsEmulator* gs = MNew<GsEmulator>();
    gs->AllocateRegisters();
    CpuVertexRun r{};
    r.poProgram = program;
    // The last valid index, not the count: 7679.
    r.uiMaxIndex = kVertices - 1;
    r.uiStreamCount = 1;
    r.aStreams[0] = {reinterpret_cast<const MUINT8*>(stream.data()), stream.size() * 4, 16, 16, 0, 0, 0};
    r.uiPlaneCount = kPlanes;
    r.uiCapacity = kVertices;
    // Planes lie end to end, each with four floats per vertex: plane 1 starts at float 30720.
    for (MUINT32 j = 0; j < kPlanes; ++j) r.apPlane[j] = reinterpret_cast<MUINT8*>(&planes[size_t(j) * 4 * kVertices]);
    r.apConstants[0] = reinterpret_cast<const GsVec4*>(matrix);
    r.auiConstantCount[0] = 4;
    for (auto _ : state) benchmark::DoNotOptimize(gs->RunVertexProgram(r));
    state.SetItemsProcessed(state.iterations() * kVertices);
    // The run block holds plain pointers into the program and the vectors, so these stay alive
    // until the last run is over.
    delete gs;
    delete program;
}
BENCHMARK(BM_CpuVertexRun);

// Bilinear explicit-level samples of an RGBA32F 256 x 256 texture, clamped,
// at coordinates spread over the texture.
void BM_SampleBilinear(benchmark::State& state) {
    Allocator a;
    swtest::HostTexture t(22, 4, 256, 256, 1, 1);
    // Each channel is a linear ramp in x and y, offset by its channel number.
    for (MUINT32 y = 0; y < 256; ++y)
        for (MUINT32 x = 0; x < 256; ++x)
            for (MUINT32 k = 0; k < 4; ++k) t.SetF(0, 0, x, y, 0, k, float(x + y + k));
    CpuTextureBindings tex;
    tex.Reset();
    tex.SetResource(0, &t);
    tex.DeclareResource(0, 3);
    const MUINT32 linear[8] = {2 | 2 << 4 | 2 << 8 | 3 << 10 | 3 << 13 | 3 << 16, 0, 0, 0x447A0000u, 0, 0, 0, 0};
    tex.SetSampler(0, linear);
    MUINT32 i = 0;
    for (auto _ : state) {
        CpuOperandBlock b{};
        // The two periods are different primes, so a coordinate pair repeats only after 251 * 241
        // = 60491 samples. Both values stay below 1.
        const float u = float(i % 251) / 251.0f, v = float(i % 241) / 241.0f;
        // The operands are copied as raw float bits into the first register of the block; the
        // result is read from register 8. The block is cleared for every sample, which is part of
        // the time.
        memcpy(&b.a[0].v[0], &u, 4);
        memcpy(&b.a[0].v[1], &v, 4);
        tex.SampleL(b);
        benchmark::DoNotOptimize(b.a[8].v[0]);
        ++i;
    }
    // Done while the texture that the bindings refer to still exists.
    tex.ReleaseMappings();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SampleBilinear);

// A list of 1000 triangles of about 40 pixels, a third of them crossing the
// right edge of a 640 x 480 viewport, clipped and scan-converted on the CPU.
void BM_ClipAndScan(benchmark::State& state) {
    Allocator a;
    class Store : public RsDrawResource {
    public:
        explicit Store(size_t n) : d(n) {}
        MUINT32 Lock(RsDrawLock* l) override {
            l->pvData = d.data();
            return 1;
        }
        MUINT32 GetSize() override { return static_cast<MUINT32>(d.size() * 4); }
        std::vector<float> d;
    };
    // Receives the batches but only adds up their vertices, so no drawing cost enters the
    // measurement.
    class Target : public CpuBatchTarget {
    public:
        RsDrawResource* OutputStore() override { return &out; }
        void DrawBatch(RsDrawResource*, MUINT32 n) override { drawn += n; }
        void PrimitiveHook() override {}
        MUINT64* TriangleCounter() override { return nullptr; }
        Store out{1 << 20};
        MUINT64 drawn = 0;
    } target;
    Store in(1 << 18);
    // The vertex capacity of the store, rounded down to a multiple of 64: 1048576 bytes / 52 =
    // 20164, which becomes 20160. It is also the distance in vertices between two register planes.
    const MUINT32 regs = 3, k = static_cast<MUINT32>(in.d.size() * 4) / (16 * regs + 4) / 64 * 64;
    for (MUINT32 v = 0; v < 3000; ++v) {
        const MUINT32 tri = v / 3, corner = v % 3;
        // Triangles sit on a grid of 3 columns and 5 rows with a small shift in x. Triangle 4 has
        // its first corner at x = 0.9 - 0.95 + 0.0052 = -0.0448 and y = 1.2 - 0.7 = 0.5.
        const float x0 = float(tri % 3) * 0.9f - 0.95f + 0.0013f * float(tri % 17), y0 = float(tri % 5) * 0.3f - 0.7f;
        const float pos[4] = {x0 + (corner == 1 ? 0.1f : 0), y0 + (corner == 2 ? 0.13f : 0), 0.5f, 1};
        // Only the plane of register 0 is written; the planes of registers 1 and 2 keep the zeros
        // of the vector.
        memcpy(&in.d[(size_t(0) * k + v) * 4], pos, 16);
    }
    // A leading count of 3, then the entries, with room for two words each.
    MUINT32 decl[1 + 2 * 3] = {3};
    const CpuDeclEntry e[3] = {{0, 0, 0, 15, {}}, {1, 0, 9 << 5, 15, {}}, {2, 0, 16 << 5, 15, {}}};
    memcpy(&decl[1], e, sizeof e);
    CpuVertexProcessor p;
    p.Init(&target);
    CpuDrawState s{};
    s.uiViewportCount = 1;
    s.aViewports[0] = {0, 0, 640, 480, 0.0f, 1.0f};
    s.oRasterizer.bDepthClip = 1;
    // The draw state is handed over once, before the first run; the timed loop then repeats only
    // Run.
    p.ProcessVertices(s);
    for (auto _ : state) benchmark::DoNotOptimize(p.Run(5, 0, 3000, &in, decl, nullptr, 0));
    state.SetItemsProcessed(state.iterations() * 1000);
    // The target adds up vertices over all iterations, so the division gives the average per run.
    state.counters["vertices/run"] = double(target.drawn) / double(state.iterations());
}
BENCHMARK(BM_ClipAndScan);

}  // namespace
