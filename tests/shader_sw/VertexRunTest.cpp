// Vertex programs run on the CPU through the geometry-shader interpreter:
// a draw's vertices from its minimum to its maximum index, inputs fetched
// from streams (offsets, strides, short elements, per-instance streams,
// elements past the end), constants read from their mappings, outputs in
// the planar store the geometry stage reads; the run's refusals.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "shader/sw/GsEmulator.h"
#include "shader/sw/GsStageState.h"
#include "tests/shader_store/StoreSupport.h"
#include "testbed/sm4/Sm4Builder.h"

namespace {

using namespace sm4tb;

constexpr uint32_t kVertexId = 6, kPositionName = 1;
constexpr MUINT32 kCapacity = 64;

// o0 = v0 * cb0[0] + cb0[1] (position); o1 = v1; o2.x = the vertex id as a
// float, o2.y = cb0[7].x (past a two-element buffer: 0), o2.z = the sum of
// 0 .. id - 1 by a loop.
Builder Program() {
    Builder b(1);
    b.DclConstantBuffer(0, 8)
        .DclInput(V(0))
        .DclInput(V(1))
        .Op(kSm4DclInputSgv, {V(2).Mask(1)}, 0, {kVertexId})
        .DclOutputSiv(O(0), kPositionName)
        .DclOutput(O(1))
        .DclOutput(O(2))
        .DclTemps(3)
        .Op(kSm4Mad, {O(0), V(0).Swz("xyzw"), CB(0, 0).Swz("xyzw"), CB(0, 1).Swz("xyzw")})
        .Op(kSm4Mov, {O(1), V(1).Swz("xyzw")})
        .Op(kSm4UtoF, {O(2).Mask(1), V(2).Swz("x")})
        .Op(kSm4Mov, {O(2).Mask(2), CB(0, 7).Swz("x")})
        .Op(kSm4Mov, {R(0).Mask(1), ImmU(0)})
        .Op(kSm4Mov, {R(1).Mask(1), ImmU(0)})
        .Op(kSm4Loop)
        .Op(kSm4UGe, {R(2).Mask(1), R(1).Swz("x"), V(2).Swz("x")})
        .Op(kSm4BreakC, {R(2).Swz("x")}, Builder::Nz())
        .Op(kSm4IAdd, {R(0).Mask(1), R(0).Swz("x"), R(1).Swz("x")})
        .Op(kSm4IAdd, {R(1).Mask(1), R(1).Swz("x"), ImmU(1)})
        .Op(kSm4EndLoop)
        .Op(kSm4UtoF, {O(2).Mask(4), R(0).Swz("x")})
        .Op(kSm4Ret);
    return b;
}

class VertexRun : public storetest::WithCountingAllocator {
protected:
    void SetUp() override {
        WithCountingAllocator::SetUp();
        gs = MNew<GsEmulator>();
        ASSERT_NE(gs, nullptr);
        ASSERT_TRUE(gs->AllocateRegisters());
        planes.assign(3 * kCapacity * 4, -1.0f);
    }
    void TearDown() override {
        delete program;
        delete gs;
        WithCountingAllocator::TearDown();
    }
    void Parse(const Builder& b) {
        const std::vector<uint32_t> t = b.Tokens();
        program = MNew<Sm4Program>();
        ASSERT_NE(program, nullptr);
        ASSERT_TRUE(program->Parse(t.data(), static_cast<MUINT32>(t.size() * 4)));
    }
    // A run of vertices min..max over three planes and constant buffer 0.
    CpuVertexRun Run(MUINT32 min, MUINT32 max) {
        CpuVertexRun r{};
        r.poProgram = program;
        r.uiMinIndex = min;
        r.uiMaxIndex = max;
        r.uiPlaneCount = 3;
        r.uiCapacity = kCapacity;
        for (MUINT32 j = 0; j < 3; ++j) r.apPlane[j] = reinterpret_cast<MUINT8*>(&planes[size_t(j) * kCapacity * 4]);
        r.apConstants[0] = reinterpret_cast<const GsVec4*>(cb0);
        r.auiConstantCount[0] = 2;
        return r;
    }
    const float* Out(MUINT32 plane, MUINT32 k) const { return &planes[(size_t(plane) * kCapacity + k) * 4]; }

    GsEmulator* gs = nullptr;
    Sm4Program* program = nullptr;
    std::vector<float> planes;
    float cb0[8] = {2, 3, 4, 0.5f, 1, -1, 0.25f, 0};  // scale, then offset
};

TEST_F(VertexRun, StreamsConstantsAndFlowPerVertex) {
    Parse(Program());
    // Stream 0: 12-byte positions at offset 8 with a 20-byte stride (w
    // missing: 1); stream 1: 8-byte pairs, 8 bytes apart (z, w missing: 0, 1),
    // four of them only, so vertex 6 reads past the end (zeros).
    std::vector<float> s0(8 / 4 + 5 * 7, 99.0f), s1(8, 0.0f);
    for (MUINT32 v = 0; v < 7; ++v) {
        const float p[3] = {float(v), float(v) + 0.5f, -float(v)};
        memcpy(&s0[2 + 5 * v], p, 12);
    }
    for (MUINT32 v = 0; v < 4; ++v) s1[2 * v] = 10.0f + float(v), s1[2 * v + 1] = 20.0f + float(v);
    CpuVertexRun r = Run(2, 6);
    r.uiStreamCount = 2;
    r.aStreams[0] = {reinterpret_cast<const MUINT8*>(s0.data()) + 8, s0.size() * 4 - 8, 20, 12, 0, 0, 0};
    r.aStreams[1] = {reinterpret_cast<const MUINT8*>(s1.data()), s1.size() * 4, 8, 8, 1, 0, 0};
    ASSERT_TRUE(gs->RunVertexProgram(r));
    for (MUINT32 k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const MUINT32 v = k + 2;
        const float pos[4] = {float(v) * 2 + 1, (float(v) + 0.5f) * 3 - 1, -float(v) * 4 + 0.25f, 1 * 0.5f + 0};
        EXPECT_EQ(0, memcmp(Out(0, k), pos, 16))
            << Out(0, k)[0] << " " << Out(0, k)[1] << " " << Out(0, k)[2] << " " << Out(0, k)[3];
        const float in1[4] = {v < 4 ? 10.0f + float(v) : 0.0f, v < 4 ? 20.0f + float(v) : 0.0f, 0, v < 4 ? 1.0f : 0.0f};
        EXPECT_EQ(0, memcmp(Out(1, k), in1, 16)) << "element past the stream's end reads zeros";
        const float ids[3] = {float(v), 0.0f, float(v * (v - 1) / 2)};
        EXPECT_EQ(0, memcmp(Out(2, k), ids, 12)) << Out(2, k)[0] << " " << Out(2, k)[1] << " " << Out(2, k)[2];
    }
    EXPECT_EQ(Out(0, 5)[0], -1.0f) << "nothing written past the range";
    // Without indices the ids count the draw's elements from 0.
    r.uiIdBase = 2;
    ASSERT_TRUE(gs->RunVertexProgram(r));
    for (MUINT32 k = 0; k < 5; ++k) {
        const float ids[3] = {float(k), 0.0f, float(k * (k - 1) / 2)};
        EXPECT_EQ(0, memcmp(Out(2, k), ids, 12)) << k;
    }
}

// A per-instance stream reads element instance / divisor (0 without a
// divisor); a geometry shader selected before the run stays selected.
TEST_F(VertexRun, PerInstanceStreamsAndTheSelectionKept) {
    Builder g(2);
    g.Op(kSm4DclGsInputPrimitive, {}, 1u << 11).Op(kSm4DclGsOutputTopology, {}, 1u << 11).Op(kSm4Ret);
    const std::vector<uint32_t> gt = g.Tokens();
    MUINT32 h = 4, size = 0;
    ASSERT_TRUE(gs->CreateSm40Shader(&h, gt.data(), &size, nullptr, 0, 0, static_cast<MUINT32>(gt.size() * 4)));
    ASSERT_TRUE(gs->SetShader(4));
    const GsModule* selected = gs->CurrentModule();

    Builder b(1);
    b.DclInput(V(3)).DclOutput(O(1)).Op(kSm4Mov, {O(1), V(3).Swz("xyzw")}).Op(kSm4Ret);
    Parse(b);
    const float inst[4][4] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}};
    for (const auto& [instance, divisor, element] :
         {std::tuple{5u, 2u, 2u}, std::tuple{5u, 0u, 0u}, std::tuple{3u, 1u, 3u}}) {
        SCOPED_TRACE(divisor);
        CpuVertexRun r = Run(0, 1);
        r.uiInstance = instance;
        r.uiStreamCount = 1;
        r.aStreams[0] = {reinterpret_cast<const MUINT8*>(inst), sizeof inst, 16, 16, 3, 1, divisor};
        ASSERT_TRUE(gs->RunVertexProgram(r));
        EXPECT_EQ(0, memcmp(Out(1, 0), inst[element], 16));
        EXPECT_EQ(0, memcmp(Out(1, 1), inst[element], 16));
        EXPECT_EQ(0, memcmp(Out(0, 0), GsVec4{}.v, 16)) << "outputs the program does not write are 0";
    }
    EXPECT_EQ(gs->CurrentModule(), selected);
}

// Every allocation of a run failing in turn: the run fails or succeeds
// whole, and the emulator gives everything back.
TEST_F(VertexRun, AllocationFailuresLeakNothing) {
    Parse(Program());
    const size_t base = Live();
    bool passed = false;
    for (long ration = 0; ration < 100 && !passed; ++ration) {
        GsEmulator* e = MNew<GsEmulator>();
        ASSERT_NE(e, nullptr);
        ASSERT_TRUE(e->AllocateRegisters());
        Ration(ration);
        passed = e->RunVertexProgram(Run(0, 3)) != 0;
        Ration(-1);
        delete e;
        EXPECT_EQ(Live(), base) << ration;
    }
    EXPECT_TRUE(passed);
    const float ids[3] = {3.0f, 0.0f, 3.0f};
    EXPECT_EQ(0, memcmp(Out(2, 3), ids, 12));
}

TEST_F(VertexRun, RefusedRuns) {
    Parse(Program());
    Builder emits(1);
    emits.DclOutput(O(0)).Op(kSm4Mov, {O(0), ImmF(1, 2, 3, 4)}).Op(kSm4Emit).Op(kSm4Ret);
    const std::vector<uint32_t> et = emits.Tokens();
    Sm4Program emitting;
    ASSERT_TRUE(emitting.Parse(et.data(), static_cast<MUINT32>(et.size() * 4)));
    Builder samples(1);
    samples.DclResource(0, 3)
        .DclSampler(0)
        .DclOutput(O(0))
        .Op(kSm4SampleL, {O(0), ImmF(0.5f, 0.5f, 0, 0), T(0).Swz("xyzw"), S(0), ImmF(0)})
        .Op(kSm4Ret);
    const std::vector<uint32_t> st = samples.Tokens();
    Sm4Program sampling;
    ASSERT_TRUE(sampling.Parse(st.data(), static_cast<MUINT32>(st.size() * 4)));

    struct Row {
        const char* name;
        void (*change)(CpuVertexRun&);
    };
    static Sm4Program* s_emitting;
    static Sm4Program* s_sampling;
    s_emitting = &emitting;
    s_sampling = &sampling;
    const Row rows[] = {
        {"no program", [](CpuVertexRun& r) { r.poProgram = nullptr; }},
        {"minimum above maximum", [](CpuVertexRun& r) { r.uiMinIndex = 3, r.uiMaxIndex = 2; }},
        {"more vertices than the planes hold", [](CpuVertexRun& r) { r.uiMaxIndex = kCapacity; }},
        {"the whole index range", [](CpuVertexRun& r) { r.uiMinIndex = 0, r.uiMaxIndex = 0xFFFFFFFFu; }},
        {"a stream's register past the inputs",
         [](CpuVertexRun& r) { r.uiStreamCount = 1, r.aStreams[0].uiRegister = 32; }},
        {"an element of 20 bytes", [](CpuVertexRun& r) { r.uiStreamCount = 1, r.aStreams[0].uiElementBytes = 20; }},
        {"17 streams", [](CpuVertexRun& r) { r.uiStreamCount = 17; }},
        {"33 planes", [](CpuVertexRun& r) { r.uiPlaneCount = 33; }},
        {"a plane without memory", [](CpuVertexRun& r) { r.apPlane[2] = nullptr; }},
        {"an emission", [](CpuVertexRun& r) { r.poProgram = s_emitting; }},
        {"a texture sample", [](CpuVertexRun& r) { r.poProgram = s_sampling; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CpuVertexRun r = Run(0, 3);
        row.change(r);
        EXPECT_FALSE(gs->RunVertexProgram(r));
    }
    // Without a register block (devices that do not run programs on the
    // CPU) and through hooks without an emulator.
    GsEmulator bare;
    EXPECT_FALSE(bare.RunVertexProgram(Run(0, 3)));
    SwShaderHooks* hooks = SwShaderHooks::Create();
    ASSERT_NE(hooks, nullptr);
    EXPECT_FALSE(hooks->Run(nullptr, Run(0, 3)));
    EXPECT_TRUE(hooks->Run(gs, Run(0, 3))) << "the program runs again after the refusals";
    SwShaderHooks::Release(hooks);
}

}  // namespace
