// r7v-run step of the CPU geometry-shader stage on the render core's device:
// on the simulated board at hardware level 6 with extended constants off
// (the configuration that gives the stage its registers), a module made
// from builder tokens (stream-output declaration, a constant buffer, a
// texture and a sampler) is created through the render context, selected
// and given an appending stream-output target in board memory. A strip of
// five vertices in a board vertex store runs through it twice: the stream
// buffer, read back from the board, holds both draws' vertices one after the
// other. The triangles then pass through the CPU primitive processing,
// which hands its slivers over in batches; a change of viewport index
// inside the strip splits the run. Then a real strip draw hands over to the
// stage: its vertex program, which the code generator gives back to the
// store, runs on the CPU from a board stream and a board constant buffer into the draw engine's vertex-stage store,
// which the stage reads, and the output is drawn in batches. Without a module the stage stays out of the way.
#include <cstdio>
#include <cstring>
#include <vector>

#include "WDDM/Context/RsContext.h"
#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Context/RsPipeline.h"
#include "WDDM/Draw/RsDrawEngine.h"
#include "WDDM/Draw/RsDrawPacketBuilder.h"
#include "WDDM/RsDrawLink.h"
#include "WDDM/Resources/RsTexture.h"
#include "shader/frontend/VertexDeclaration.h"
#include "shader/program/ShaderStore.h"
#include "shader/sw/CpuVertexProcessor.h"
#include "shader/sw/GsEmulator.h"
#include "shader/sw/GsStageState.h"
#include "shader/sw/Sm4BindingInfo.h"
#include "testbed/render/DrawRoad.h"
#include "testbed/run/RenderBoards.h"
#include "testbed/run/RunSteps.h"
#include "testbed/sm4/CpuVertexCompile.h"
#include "testbed/sm4/Sm4Builder.h"

namespace tb {
namespace {

using namespace sm4tb;

constexpr MUINT32 kStoreBytes = 0x80000;
MUINT32 Capacity(MUINT32 bytes, MUINT32 n) { return bytes / (16 * n + 4) / 64 * 64; }

// o0 = v[k][0] + cb0[0], o1 = the texel sampled at the texture's centre,
// o2.x = the viewport index: 1 for a triangle whose third vertex has w of 2
// or more (the strip's last), else 0; three emits per input triangle.
Builder RoadProgram() {
    Builder b(2);
    b.DclConstantBuffer(0, 1)
        .DclResource(0, 3)
        .DclSampler(0)
        .Op(kSm4DclGsInputPrimitive, {}, 3u << 11)
        .Op(kSm4DclGsOutputTopology, {}, 5u << 11)
        .Op(kSm4DclMaxOutputVertexCount, {}, 0, {3})
        .Op(kSm4DclInput, {V2(3, 0)})
        .DclOutputSiv(O(0), 1)
        .DclOutput(O(1))
        .DclOutputSiv(O(2).Mask(1), 5)
        .DclTemps(2)
        .Op(kSm4SampleL, {R(0), ImmF(0.5f, 0.5f, 0, 0), T(0).Swz("xyzw"), S(0), ImmF(0)})
        .Op(kSm4Ge, {R(1).Mask(1), V2(2, 0).Swz("w"), ImmF(2)})
        .Op(kSm4And, {R(1).Mask(1), R(1).Swz("x"), ImmU(1)});
    for (uint32_t k = 0; k < 3; ++k)
        b.Op(kSm4Add, {O(0), V2(k, 0).Swz("xyzw"), CB(0, 0).Swz("xyzw")})
            .Op(kSm4Mov, {O(1), R(0).Swz("xyzw")})
            .Op(kSm4Mov, {O(2).Mask(1), R(1).Swz("x")})
            .Op(kSm4Emit);
    b.Op(kSm4Ret);
    return b;
}

// Where the processing's batches go: counted and their vertices kept.
class BatchCounter : public CpuBatchTarget {
public:
    explicit BatchCounter(RsDrawResource* s) : store(s) {}
    RsDrawResource* OutputStore() override { return store; }
    void DrawBatch(RsDrawResource*, MUINT32 n) override { batches.push_back(n); }
    void PrimitiveHook() override { ++hooks; }
    MUINT64* TriangleCounter() override { return &triangles; }
    RsDrawResource* store;
    std::vector<MUINT32> batches;
    int hooks = 0;
    MUINT64 triangles = 0;
};

bool GsRoadSteps(RunServices* services, const render::RenderRoad::Memory& memory,
                 const render::RenderRoad::Tick& tick) {
    auto check = [](bool ok, const char* what) {
        if (!ok) std::printf("   %s: FAILED\n", what);
        return ok;
    };
    const MUINT32 before = services->LiveAllocations();
    render::DrawRoad road(services, memory, tick);
    if (!check(road.Start(6), "device at level 6, draw link, context and holder")) return false;
    GsEmulator* gs = road.Holder().Emulator();
    bool ok = check(gs != nullptr && gs->Registers() != nullptr, "the stage has its register block at level 6");
    std::printf("   level %u, extended constants %u: the stage %s\n", road.Device().Config().Word(0),
                road.Holder().ConfigWord(RsDeviceConfig::kExtendedConstants),
                gs != nullptr && gs->Registers() != nullptr ? "holds its registers" : "has no registers");
    RsContext& c = road.Context();
    RsDrawLink& link = road.Link();
    RsDrawResource* so = link.CreateStreamBuffer(4096, 3);
    RsDrawResource* input = link.CreateVec4Store(kStoreBytes, 3);
    RsDrawResource* output = link.CreateVec4Store(kStoreBytes, 3);
    RsDrawResource* processed = link.CreateVec4Store(kStoreBytes, 3);
    RsDrawResource* texture = link.CreateTexture(4, 4, 1, 1, 22, 3);
    ok = ok &&
         check(so != nullptr && input != nullptr && output != nullptr && processed != nullptr && texture != nullptr,
               "a stream buffer, three vertex stores and a 4x4 four-float texture");

    // Without a module nothing is selected and every draw takes the ordinary path.
    ok = ok && check(!gs->HasShader(), "no module: the draw engine's stage is not asked to run");

    // The module through the render context.
    Builder b = RoadProgram();
    const std::vector<uint32_t> tokens = b.Tokens();
    StreamOutputDeclEntry decl[2] = {{0, 0, 15, 0}, {0, 1, 15, 0}};
    if (ok) {
        ok = check(c.CreateGeometryProgram(7, tokens.data(), static_cast<MUINT32>(tokens.size() * 4), decl, 2, 32) == 0,
                   "module 7 created from builder tokens with a two-entry stream-output declaration");
        c.SetGeometryProgram(7);
        ok = ok && check(c.SetStreamOutputTarget(0, so, 0xFFFFFFFFu), "stream-output target 0 appends");
    }
    // Constants, texture and sampler.
    const float offset[4] = {-0.5f, 0.0f, 0.0f, 0.0f};
    GsVec4 cb;
    std::memcpy(cb.v, offset, 16);
    ok = ok && check(gs->SetConstants(0, 1, &cb), "constant buffer 0");
    if (ok) {
        RsDrawLock l{0, 0, 0, nullptr, 0};
        ok = check(texture->Lock(&l) == 1 && l.pvData != nullptr, "texture locked for writing");
        if (ok) {
            for (MUINT32 y = 0; y < 4; ++y)
                for (MUINT32 x = 0; x < 4; ++x) {
                    const float t[4] = {float(x), float(y), 0.25f, 1.0f};
                    std::memcpy(static_cast<std::uint8_t*>(l.pvData) + y * l.uiPitch + x * 16, t, 16);
                }
            texture->Unlock();
        }
        RsTexture* tex = static_cast<RsDrawObject*>(texture)->Texture();
        std::printf("   texture: format %u, %u x %u, %u level(s)\n", tex->GetFormat(), tex->GetWidth(),
                    tex->GetHeight(), tex->GetLevelCount());
        const MUINT32 pointClamp[8] = {
            1 | 1 << 4 | 1 << 8 | 3 << 10 | 3 << 13 | 3 << 16, 0, 0, 0x447A0000u, 0, 0, 0, 0};
        ok = ok &&
             check(gs->SetResource(0, static_cast<RsDrawObject*>(texture)->Texture()) && gs->SetSampler(0, pointClamp),
                   "texture and sampler bound to t0 and s0");
    }
    // The per-draw state application, as the pipeline runs it before a draw.
    GsStageState stage;
    if (ok) {
        c.SetViewport(0, 0, 0, 64, 64, 0.0f, 1.0f);
        c.SetViewport(1, 64, 0, 64, 64, 0.0f, 1.0f);
        c.SetViewportCount(2);
        stage.oBlock = *c.Geometry();
        MUINT32 drawWord = 0;
        ok = check(gs->RefreshOutputPrimitiveType(&stage) && gs->UpdateFromState(&stage, &drawWord),
                   "stage state applied");
        ok = ok && check(gs->HasShader() && (drawWord & 0x4000) != 0 && gs->GetOutputPrimitiveType() == 5,
                         "module 7 current (draw word bit 14 set), triangle output");
    }
    // A strip of five vertices: (x, y, 0.5, w) with w = the vertex number
    // + 1 doubling as the viewport selector.
    if (ok) {
        RsDrawLock l{0, 0, 0, nullptr, 0};
        ok = check(input->Lock(&l) == 1 && l.pvData != nullptr, "input store locked");
        if (ok) {
            const float strip[5][2] = {{0.0f, 0.0f}, {0.5f, 0.0f}, {0.0f, 0.5f}, {0.5f, 0.5f}, {0.0f, 0.9f}};
            for (MUINT32 v = 0; v < 5; ++v) {
                const float w = 1.0f + float(v) * 0.25f;
                const float p[4] = {strip[v][0] * w, strip[v][1] * w, 0.5f * w, w};
                std::memcpy(static_cast<std::uint8_t*>(l.pvData) + 16 * v, p, 16);
            }
            input->Unlock();
        }
    }
    GsInputLayout layout{};
    layout.uiCount = 1;
    layout.aElements[0] = {0, {}, 0, 0};
    BatchCounter target(processed);
    CpuVertexProcessor cpu;
    cpu.Init(&target);
    CpuDrawState state{};
    state.uiViewportCount = 2;
    state.aViewports[0] = {0, 0, 64, 64, 0.0f, 1.0f};
    state.aViewports[1] = {64, 0, 64, 64, 0.0f, 1.0f};
    state.oRasterizer.bDepthClip = 1;
    state.uiForceScanValue = 256;  // every triangle scan-converted into slivers
    cpu.ProcessVertices(state);
    const GsModule* m = gs != nullptr ? gs->CurrentModule() : nullptr;
    MUINT32 outDecl[1 + 2 * GsRegisters::kOutputs] = {};
    if (m != nullptr) {
        outDecl[0] = m->aOutputs.Size();
        for (MUINT32 i = 0; i < m->aOutputs.Size(); ++i) {
            const GsOutputRecord& o = m->aOutputs[i];
            const CpuDeclEntry e{static_cast<MUINT8>(o.uiPlane),
                                 0,
                                 static_cast<MUINT16>(o.uiUsage << 5),
                                 static_cast<MUINT8>(o.uiMask),
                                 {}};
            std::memcpy(&outDecl[1 + 2 * i], &e, 8);
        }
    }
    for (int draw = 0; ok && draw < 2; ++draw) {
        std::printf("   draw %d: a strip of 5 vertices\n", draw + 1);
        if (draw == 1) {
            // The second draw re-applies the appending target: the buffer's own offset stays.
            c.SetStreamOutputTarget(0, so, 0xFFFFFFFFu);
            stage.oBlock = *c.Geometry();
            stage.oBlock.uiFlags = GsStateBlock::kTargetsChanged;
            gs->UpdateFromState(&stage, nullptr);
        }
        ok = check(gs->MapStreamOutputBuffers(6), "stream output mapped");
        MUINT32 count = 5, runs = 0;
        while (ok && count != 0) {
            ok = check(gs->SetInputBuffer(input) && gs->SetInputLayout(&layout), "input store and layout");
            gs->SetOutputBuffer(output);
            ok = ok && check(gs->Run(6, &count) && gs->FinishRun(), "stage run");
            if (!ok) break;
            ++runs;
            const MUINT32 vi = gs->GetViewportIndex();
            std::printf("     run %u: %u vertices sent, type %u, viewport index %u, %u input vertices left\n", runs,
                        gs->VerticesSent(), gs->GetOutputPrimitiveType(), vi, count);
            // Registers 32 and 33 of the first vertex in the output store: screen position and clip code.
            RsDrawLock l{0, 0, 0, nullptr, 0};
            if (output->Lock(&l) == 1 && l.pvData != nullptr) {
                const MUINT32 n = m->aOutputs.Size(), cap = Capacity(kStoreBytes, n);
                float screen[4];
                MUINT32 clip;
                std::memcpy(screen, static_cast<std::uint8_t*>(l.pvData) + size_t(n - 2) * cap * 16, 16);
                std::memcpy(&clip, static_cast<std::uint8_t*>(l.pvData) + size_t(n - 1) * cap * 16, 4);
                output->Unlock();
                std::printf(
                    "     output vertex 0: register 32 (screen) %.3f %.3f %.3f %.3f, register 33 (clip code) 0x%X\n",
                    screen[0], screen[1], screen[2], screen[3], clip);
            }
            const size_t batchesBefore = target.batches.size();
            ok = check(cpu.Run(5, vi == GsEmulator::kNone ? 0 : vi, gs->VerticesSent(), output, outDecl, nullptr, 1),
                       "CPU primitive processing of the run");
            std::printf("     processing: %zu batch(es) of", target.batches.size() - batchesBefore);
            for (size_t i = batchesBefore; i < target.batches.size(); ++i) std::printf(" %u", target.batches[i]);
            std::printf(" sliver vertices\n");
        }
        gs->UnmapStreamOutputBuffers();
        ok = ok && check(runs == 2, "the viewport-index change split the draw into two runs");
        std::printf("     stream offset after the draw: %u bytes\n", so->GetStreamOffset());
    }
    ok = ok &&
         check(so->GetStreamOffset() == 2 * 9 * 32, "two draws of three triangles appended 18 vertices of 32 bytes");
    if (ok) {
        // The stream buffer read back from board memory.
        RsDrawLock l{0, 0, 0, nullptr, 0};
        ok = check(so->Lock(&l) == 1 && l.pvData != nullptr, "stream buffer locked for reading");
        if (ok) {
            const float* f = static_cast<const float*>(l.pvData);
            // Triangle order of a strip: (0 1 2), (1 3 2), (2 3 4); each
            // vertex o0 = position + (-0.5, 0, 0, 0), o1 = texel (2, 2).
            const int order[9] = {0, 1, 2, 1, 3, 2, 2, 3, 4};
            const float strip[5][2] = {{0.0f, 0.0f}, {0.5f, 0.0f}, {0.0f, 0.5f}, {0.5f, 0.5f}, {0.0f, 0.9f}};
            bool match = true;
            for (int d = 0; d < 2; ++d)
                for (int i = 0; i < 9; ++i) {
                    const int v = order[i];
                    const float w = 1.0f + float(v) * 0.25f;
                    const float want[8] = {
                        strip[v][0] * w - 0.5f, strip[v][1] * w, 0.5f * w, w, 2.0f, 2.0f, 0.25f, 1.0f};
                    match &= std::memcmp(f + (d * 9 + i) * 8, want, 32) == 0;
                }
            std::printf(
                "   stream buffer: first vertex %.3f %.3f %.3f %.3f | %.2f %.2f %.2f %.2f; vertex 10 (second draw) "
                "%.3f %.3f %.3f %.3f\n",
                f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[72], f[73], f[74], f[75]);
            so->Unlock();
            ok = check(match, "both draws' 18 vertices in strip order, positions moved by the constant, texel (2, 2)");
        }
    }
    std::printf("   processing: %zu batches, %llu triangles counted, %d hooks\n", target.batches.size(),
                static_cast<unsigned long long>(target.triangles), target.hooks);
    ok = ok && check(!target.batches.empty() && target.triangles == 6, "six triangles drawn as slivers in batches");
    // The draw engine's hand-off, from a real draw: with the module
    // selected, a strip draw whose vertex program runs on the CPU (the
    // program from builder tokens, stored with the fallback program, so the
    // link marks the draw's pipeline for the CPU) reads its vertices from
    // a board stream and its constants from a board buffer, writes the
    // engine's vertex-stage store; the geometry stage takes that store, runs
    // in two steps (the viewport-index change) into the engine's output
    // store, and the triangles' slivers are drawn through the CPU
    // processing as emulation output.
    RsDrawResource* vertices = link.CreateStreamBuffer(64 * 16, 3);
    RsDrawResource* constants = link.CreateBuffer(256, 3);
    RsDrawResource* colour = link.CreateTexture(64, 64, 1, 1, 12, 3);
    ok = ok && check(vertices != nullptr && constants != nullptr && colour != nullptr,
                     "a vertex stream, a constant buffer and a 64x64 target");
    const float strip[5][2] = {{0.0f, 0.0f}, {0.5f, 0.0f}, {0.0f, 0.5f}, {0.5f, 0.5f}, {0.0f, 0.9f}};
    if (ok) {
        // The stream: (x, y, 0.5, 1) per vertex; the constants: the weight's
        // slope and base, w = 0.25 x vertex id + 1.
        RsDrawLock l{0, 0, 0, nullptr, 0};
        ok = check(vertices->Lock(&l) == 1 && l.pvData != nullptr, "vertex stream locked");
        if (ok) {
            for (MUINT32 v = 0; v < 5; ++v) {
                const float e[4] = {strip[v][0], strip[v][1], 0.5f, 1.0f};
                std::memcpy(static_cast<std::uint8_t*>(l.pvData) + 16 * v, e, 16);
            }
            vertices->Unlock();
        }
        RsDrawLock k{0, 0, 0, nullptr, 0};
        ok = ok && check(constants->Lock(&k) == 1 && k.pvData != nullptr, "constant buffer locked");
        if (ok) {
            const float w[4] = {0.25f, 1.0f, 0.0f, 0.0f};
            std::memcpy(k.pvData, w, 16);
            constants->Unlock();
        }
    }
    // The vertex program as an application creates it: the code generator
    // gives it back, so the store keeps the fallback program with the
    // program's tokens and binding information, and the link marks the
    // draw's pipeline for CPU vertex processing. Stream 0 feeds v0.
    constexpr MUINT32 kVertexHandle = 0x21, kDeclarationHandle = 0x23;
    static constexpr VertexElement9 kInputV0[2] = {{0, 0, 3, 0, 14, 0}, {0xFF, 0, 17, 0, 0, 0}};
    Sm4BindingInfo binding;
    ShaderStore* store = road.Holder().Store();
    if (ok) {
        // o0 = v0 x (0.25 id + 1): the strip's homogeneous positions.
        Builder vb(1);
        vb.DclConstantBuffer(0, 1)
            .DclInput(V(0))
            .Op(kSm4DclInputSgv, {V(1).Mask(1)}, 0, {6})
            .DclOutputSiv(O(0), 1)
            .DclTemps(1)
            .Op(kSm4UtoF, {R(0).Mask(1), V(1).Swz("x")})
            .Op(kSm4Mad, {R(0).Mask(1), R(0).Swz("x"), CB(0, 0).Swz("x"), CB(0, 0).Swz("y")})
            .Op(kSm4Mul, {O(0), V(0).Swz("xyzw"), R(0).Swz("xxxx")})
            .Op(kSm4Ret);
        const std::vector<uint32_t> vt = vb.Tokens();
        ok = check(store != nullptr, "the holder's shader store");
        if (ok) store->SetCompileHooks(CpuVertexCompileHooks());
        MUINT32 handle = kVertexHandle;
        ok = ok && check(store->CreateVertexShader(2, &handle, static_cast<MUINT32>(vt.size() * 4), vt.data(), 0,
                                                   nullptr, nullptr, nullptr, &binding) == 0 &&
                             handle == kVertexHandle,
                         "the vertex program from builder tokens stored with the fallback program");
        ok = ok && check(store->CreateVertexDeclaration(kDeclarationHandle, kInputV0, 2) != 0,
                         "a declaration feeding v0 from stream 0");
        if (ok) {
            c.SetVertexProgram(kVertexHandle);
            c.SetVertexShader(kDeclarationHandle);
        }
    }
    if (ok) {
        RsDrawEngine& e = road.Engine();
        c.SetStreamBuffer(0, vertices);
        c.SetStreamStride(0, 16, 0);
        c.SetUserWord(0, constants);
        c.SetRenderTarget(0, colour);
        c.SetDrawInstance(1, 0);
        c.SetPrimitiveType(RsDrawEngine::kModeToType[5]);
        c.SetRenderState(22, 1);  // no culling: the strip's triangles face away in the viewport
        gs->SetStreamOutputTarget(0, nullptr, 0);
        const MUINT32 list[2] = {0, 5};
        ok = check(e.DrawB(list, 1), "a strip draw with the module selected builds its pipeline");
        RsDrawPacketBuilder* pb = e.Builder();
        RsPipeline* p = pb != nullptr ? pb->Pipeline() : nullptr;
        ok = ok && check(p != nullptr && p->Draw().bCpuVertex == 1 && p->Draw().poSm4Program != nullptr,
                         "the link marked the draw's pipeline for the CPU; the draw parsed the program");
        const MUINT32 n = ok ? p->Draw().uiVertexOutputCount : 0;
        const MUINT32 closed = ok ? pb->uiClosedDraws : 0, batches = ok ? pb->uiEmulationBatches : 0;
        ok = ok && check(e.DrawB(list, 1), "the same strip drawn on the CPU path");
        ok =
            ok && check(p == pb->Pipeline() && p->Draw().bCpuVertex == 1, "the draw kept its pipeline and CPU program");
        if (ok) {
            std::printf(
                "   %u vertex-stage outputs handed over; %u sliver batches drawn as emulation output, %u "
                "draws closed\n",
                n, pb->uiEmulationBatches - batches, (pb->uiClosedDraws - closed) / 2);
            ok = check(pb->uiEmulationBatches - batches >= 2, "both geometry steps drawn in batches");
        }
        // The vertex program's o0 of the strip's last vertex, read at the
        // vertex-stage store's board address: (0, 0.9, 0.5, 1) x 2.
        SurfaceAddress a = kDefaultSurfaceAddress;
        RsDrawResource* const staged = ok ? pb->apOutput[1] : nullptr;
        const std::uint8_t* board = nullptr;
        if (staged != nullptr && staged->GetAddress(0, &a) && staged->GetTagRecord() != nullptr)
            board =
                memory(staged->GetTagRecord()->m_uiBaseAddress + a.Field(), RsDrawPacketBuilder::kOutputBufferBytes);
        float last[4] = {0, 0, 0, 0};
        if (board != nullptr) std::memcpy(last, board + 16 * 4, 16);
        std::printf("   vertex-stage store at its board address: o0 of vertex 4 %.3f %.3f %.3f %.3f\n", last[0],
                    last[1], last[2], last[3]);
        const float wantLast[4] = {0.0f * 2.0f, 0.9f * 2.0f, 0.5f * 2.0f, 2.0f};
        ok = ok && check(board != nullptr && std::memcmp(last, wantLast, 16) == 0,
                         "the CPU-run vertex program's output in board memory");
        if (ok) {
            RsDrawResource* const engineOutput = pb->apOutput[2];
            // The second step's first vertex in the engine's output store, o0
            // in its plane of the planar store: vertex 2 of the strip + (-0.5, 0, 0, 0).
            MUINT32 plane = ~0u;
            for (MUINT32 i = 0; m != nullptr && i < m->aOutputs.Size(); ++i)
                if (m->aOutputs[i].uiRegister == 0 && m->aOutputs[i].uiUsage == 0) plane = m->aOutputs[i].uiPlane;
            float o0[4] = {0, 0, 0, 0};
            RsDrawLock z{0, 0, 0, nullptr, 0};
            const bool read = plane != ~0u && engineOutput->Lock(&z) == 1 && z.pvData != nullptr;
            if (read) {
                std::memcpy(o0,
                            static_cast<const std::uint8_t*>(z.pvData) +
                                size_t(plane) * Capacity(kStoreBytes, m->aOutputs.Size()) * 16,
                            16);
                engineOutput->Unlock();
            }
            std::printf("   the engine's output store: o0 of the last run's first vertex %.3f %.3f %.3f %.3f\n", o0[0],
                        o0[1], o0[2], o0[3]);
            const float want[4] = {0.0f - 0.5f, 0.5f * 1.5f, 0.5f * 1.5f, 1.5f};
            ok = check(read && std::memcmp(o0, want, 16) == 0, "the run's vertex in the engine's own output store");
        }
        c.SetUserWord(0, nullptr);
        c.SetStreamBuffer(0, nullptr);
        c.SetRenderTarget(0, nullptr);
    }
    if (store != nullptr) {
        c.SetVertexProgram(0);
        c.SetVertexShader(0);
        c.DeleteVertexProgram(kVertexHandle);
    }
    RsDrawResource::Drop(constants);
    for (RsDrawResource* r : {vertices, colour}) RsDrawResource::Drop(r);

    // Deleting the module clears the selection: draws are back on the ordinary path.
    c.DeleteGeometryProgram(7);
    stage.oBlock = *c.Geometry();
    if (gs != nullptr) gs->UpdateFromState(&stage, nullptr);
    ok = ok && check(!gs->HasShader(), "module deleted: nothing selected");
    if (gs != nullptr) {
        gs->SetResource(0, nullptr);
        gs->Textures().ReleaseMappings();
        gs->SetStreamOutputTarget(0, nullptr, 0);
    }
    for (RsDrawResource* r : {so, input, output, processed, texture}) RsDrawResource::Drop(r);
    const int left = road.Shutdown();
    std::printf("   allocations: %u before the device, %d of the road left after its shutdown\n", before, left);
    return check(ok && left == 0, "every allocation given back");
}

}  // namespace

bool RunGsRoad() { return RunOnRenderBoard(GsRoadSteps); }

}  // namespace tb
