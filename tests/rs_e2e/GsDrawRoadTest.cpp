// A real draw handed over to the CPU geometry stage on the simulated board,
// through LinuxServices with both requesters: a strip draw whose
// shader-model-4.0 vertex program the code generator gives back (the store
// substitutes its fallback program, the link marks the pipeline for the CPU)
// runs that program on the CPU (from a board stream and a board constant
// buffer) into the draw engine's vertex-stage store; the selected module reads it
// as its input and writes stream output into a board stream buffer;
// without a target its output is drawn in batches. Everything is read back from board memory at
// the resources' addresses.
#include <cstring>

#include "WDDM/Context/RsPipeline.h"
#include "WDDM/Draw/RsDrawPacketBuilder.h"
#include "shader/frontend/VertexDeclaration.h"
#include "shader/program/ShaderStore.h"
#include "shader/sw/GsEmulator.h"
#include "shader/sw/Sm4BindingInfo.h"
#include "testbed/render/DrawRoad.h"
#include "testbed/sm4/CpuVertexCompile.h"
#include "testbed/sm4/Sm4Builder.h"
#include "tests/rs_e2e/RoadFixture.h"

namespace {

using namespace sm4tb;
using rsroad::Mode;
using rsroad::Road;
using sm4tb::CpuVertexCompileHooks;

constexpr MUINT32 kStripMode = 5;  // GL mode
constexpr float kStrip[5][2] = {{0.0f, 0.0f}, {0.5f, 0.0f}, {0.0f, 0.5f}, {0.5f, 0.5f}, {0.0f, 0.9f}};

// o0 = v0 x (cb0[0].x x vertex id + cb0[0].y).
Builder VertexProgram() {
    Builder b(1);
    b.DclConstantBuffer(0, 1)
        .DclInput(V(0))
        .Op(kSm4DclInputSgv, {V(1).Mask(1)}, 0, {6})
        .DclOutputSiv(O(0), 1)
        .DclTemps(1)
        .Op(kSm4UtoF, {R(0).Mask(1), V(1).Swz("x")})
        .Op(kSm4Mad, {R(0).Mask(1), R(0).Swz("x"), CB(0, 0).Swz("x"), CB(0, 0).Swz("y")})
        .Op(kSm4Mul, {O(0), V(0).Swz("xyzw"), R(0).Swz("xxxx")})
        .Op(kSm4Ret);
    return b;
}

// Triangles in, triangle strips out: each corner's v[k][0] + (0, 0, 0.25, 0).
Builder GeometryProgram() {
    Builder b(2);
    b.Op(kSm4DclGsInputPrimitive, {}, 3u << 11)
        .Op(kSm4DclGsOutputTopology, {}, 5u << 11)
        .Op(kSm4DclMaxOutputVertexCount, {}, 0, {3})
        .Op(kSm4DclInput, {V2(3, 0)})
        .DclOutputSiv(O(0), 1);
    for (uint32_t k = 0; k < 3; ++k) b.Op(kSm4Add, {O(0), V2(k, 0).Swz("xyzw"), ImmF(0, 0, 0.25f, 0)}).Op(kSm4Emit);
    b.Op(kSm4Ret);
    return b;
}

class GsDrawRoadTest : public Road {
protected:
    void Finish() override {
        for (RsDrawResource* r : {vertices, constants, colour, so}) RsDrawResource::Drop(r);
        if (draw != nullptr) {
            EXPECT_EQ(draw->Shutdown(), 0) << "allocations left behind";
        }
        draw.reset();
    }
    const std::uint8_t* AtBoardAddress(RsDrawResource* r, MUINT32 bytes) {
        SurfaceAddress a = kDefaultSurfaceAddress;
        if (r == nullptr || !r->GetAddress(0, &a) || r->GetTagRecord() == nullptr) return nullptr;
        return memory(r->GetTagRecord()->m_uiBaseAddress + a.Field(), bytes);
    }
    void Write(RsDrawResource* r, const void* data, size_t bytes) {
        RsDrawLock l{0, 0, 0, nullptr, 0};
        ASSERT_EQ(r->Lock(&l), 1u);
        ASSERT_NE(l.pvData, nullptr);
        std::memcpy(l.pvData, data, bytes);
        r->Unlock();
    }

    static constexpr MUINT32 kVertexHandle = 0x21, kDeclarationHandle = 0x23;
    static constexpr VertexElement9 kInputV0[2] = {{0, 0, 3, 0, 14, 0}, {0xFF, 0, 17, 0, 0, 0}};
    Sm4BindingInfo binding;  // the vertex shader object keeps a pointer to it
    std::unique_ptr<tb::render::DrawRoad> draw;
    RsDrawResource *vertices = nullptr, *constants = nullptr, *colour = nullptr, *so = nullptr;
};

TEST_P(GsDrawRoadTest, AStripDrawRunsItsVertexProgramAndTheStageOnTheCpu) {
    draw = std::make_unique<tb::render::DrawRoad>(services, memory, tick);
    ASSERT_TRUE(draw->Start(6));
    RsDrawLink& link = draw->Link();
    vertices = link.CreateStreamBuffer(64 * 16, 3);
    constants = link.CreateBuffer(256, 3);
    colour = link.CreateTexture(64, 64, 1, 1, 12, 3);
    so = link.CreateStreamBuffer(4096, 3);
    ASSERT_TRUE(vertices != nullptr && constants != nullptr && colour != nullptr && so != nullptr);
    float stream[5][4];
    for (MUINT32 v = 0; v < 5; ++v) {
        const float e[4] = {kStrip[v][0], kStrip[v][1], 0.5f, 1.0f};
        std::memcpy(stream[v], e, 16);
    }
    Write(vertices, stream, sizeof stream);
    const float weight[4] = {0.25f, 1.0f, 0.0f, 0.0f};
    Write(constants, weight, sizeof weight);
    std::vector<MUINT8> zeros(4096, 0);
    Write(so, zeros.data(), zeros.size());

    RsContext& c = draw->Context();
    const std::vector<uint32_t> gt = GeometryProgram().Tokens();
    StreamOutputDeclEntry decl[1] = {{0, 0, 15, 0}};
    ASSERT_EQ(c.CreateGeometryProgram(7, gt.data(), static_cast<MUINT32>(gt.size() * 4), decl, 1, 16), 0u);
    c.SetGeometryProgram(7);
    ASSERT_TRUE(c.SetStreamOutputTarget(0, so, 0));
    c.SetStreamBuffer(0, vertices);
    c.SetStreamStride(0, 16, 0);
    c.SetUserWord(0, constants);
    c.SetRenderTarget(0, colour);
    c.SetDrawInstance(1, 0);
    c.SetPrimitiveType(RsDrawEngine::kModeToType[kStripMode]);
    c.SetRenderState(22, 1);  // no culling
    c.SetViewport(0, 0, 0, 64, 64, 0.0f, 1.0f);
    c.SetViewportCount(1);

    // The vertex program is created as the application's: the code
    // generator gives it back, so the store keeps the fallback program with
    // the program's tokens and binding information.
    ShaderStore& store = *draw->Holder().Store();
    store.SetCompileHooks(CpuVertexCompileHooks());
    const std::vector<uint32_t> vt = VertexProgram().Tokens();
    MUINT32 handle = kVertexHandle;
    ASSERT_EQ(store.CreateVertexShader(2, &handle, static_cast<MUINT32>(vt.size() * 4), vt.data(), 0, nullptr, nullptr,
                                       nullptr, &binding),
              0u);
    ASSERT_EQ(handle, kVertexHandle);
    c.SetVertexProgram(handle);
    // Stream 0 feeds input register v0: a float4 under usage 14, index 0.
    ASSERT_TRUE(store.CreateVertexDeclaration(kDeclarationHandle, kInputV0, 2));
    ASSERT_TRUE(c.SetVertexShader(kDeclarationHandle));

    RsDrawEngine& e = draw->Engine();
    const MUINT32 list[2] = {0, 5};
    ASSERT_TRUE(e.DrawB(list, 1));
    GsEmulator* gs = draw->Holder().Emulator();
    ASSERT_TRUE(gs != nullptr && gs->HasShader()) << "the draw selected module 7";
    RsDrawPacketBuilder* pb = e.Builder();
    RsPipeline* p = pb->Pipeline();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Draw().bCpuVertex, 1u) << "the link marked the pipeline for CPU vertex processing";
    ASSERT_NE(p->Draw().poSm4Program, nullptr) << "the draw parsed the stored tokens";
    ASSERT_TRUE(draw->SubmitAndWait());

    // The vertex program's outputs at the vertex-stage store's board address:
    // o0 of vertex v in plane 0.
    const std::uint8_t* staged = AtBoardAddress(pb->apOutput[1], RsDrawPacketBuilder::kOutputBufferBytes);
    ASSERT_NE(staged, nullptr);
    float want[5][4];
    for (MUINT32 v = 0; v < 5; ++v) {
        const float w = 0.25f * float(v) + 1.0f;
        const float o[4] = {kStrip[v][0] * w, kStrip[v][1] * w, 0.5f * w, w};
        std::memcpy(want[v], o, 16);
        EXPECT_EQ(std::memcmp(staged + 16 * v, want[v], 16), 0) << "vertex " << v;
    }
    // The stage's stream output at the buffer's board address: the strip's
    // triangles (0 1 2), (1 3 2), (2 3 4), each corner moved by (0, 0, 0.25, 0).
    EXPECT_EQ(so->GetStreamOffset(), 9u * 16);
    const std::uint8_t* out = AtBoardAddress(so, 4096);
    ASSERT_NE(out, nullptr);
    const int order[9] = {0, 1, 2, 1, 3, 2, 2, 3, 4};
    for (int i = 0; i < 9; ++i) {
        float o[4];
        std::memcpy(o, want[order[i]], 16);
        o[2] += 0.25f;
        EXPECT_EQ(std::memcmp(out + 16 * i, o, 16), 0) << "stream-output vertex " << i;
    }
    // The same draw again appends behind the first one's vertices.
    ASSERT_TRUE(e.DrawB(list, 1));
    ASSERT_EQ(pb->Pipeline(), p);
    ASSERT_TRUE(draw->SubmitAndWait());
    EXPECT_EQ(so->GetStreamOffset(), 18u * 16);
    out = AtBoardAddress(so, 4096);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::memcmp(out + 9 * 16, out, 9 * 16), 0) << "the appended triangles";
    // Without a stream-output target the stage's triangles go through the
    // CPU primitive processing and are drawn in batches.
    // The target is part of the program key: a new pipeline, which the
    // link marks for the CPU too.
    c.SetStreamOutputTarget(0, nullptr, 0);
    const MUINT32 batches = pb->uiEmulationBatches;
    ASSERT_TRUE(e.DrawB(list, 1));
    RsPipeline* q = pb->Pipeline();
    ASSERT_TRUE(q != nullptr && q != p);
    EXPECT_EQ(q->Draw().bCpuVertex, 1u);
    EXPECT_GT(pb->uiEmulationBatches, batches) << "the stage's output drawn in batches";
    EXPECT_EQ(so->GetStreamOffset(), 18u * 16) << "nothing more appended";
    ASSERT_TRUE(draw->SubmitAndWait());
    c.SetUserWord(0, nullptr);
    c.SetStreamBuffer(0, nullptr);
    c.SetRenderTarget(0, nullptr);
    c.DeleteGeometryProgram(7);
    EXPECT_TRUE(c.DeleteVertexProgram(kVertexHandle));
}

INSTANTIATE_TEST_SUITE_P(BothRequesters, GsDrawRoadTest, ::testing::Values(Mode::Direct, Mode::Kernel),
                         rsroad::ModeName);

}  // namespace
