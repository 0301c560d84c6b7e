// The CPU geometry-shader stage: modules and handles, stage state and key,
// the interpreter, input windows, emission and stream output, over
// host-memory vertex stores and stream buffers whose locks can fail.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string.h>

#include <functional>
#include <vector>

#include "shader/sw/GsEmulator.h"
#include "shader/sw/GsStageState.h"
#include "shader/sw/ShaderMath.h"
#include "tests/shader_store/StoreSupport.h"
#include "tests/shader_sw/HostBuffer.h"
#include "testbed/sm4/HostTexture.h"
#include "testbed/sm4/Sm4Builder.h"

namespace {

using namespace sm4tb;

using swtest::HostBuffer;

// Planar layout: K vertices per plane of a store of S bytes with N registers.
MUINT32 Capacity(MUINT32 bytes, MUINT32 n) { return bytes / (16 * n + 4) / 64 * 64; }

// Fixture for the tests below. Each one gets a fresh emulator, a 64 KiB input and output store,
// and four counters that the emulator reaches by pointer. The usual order is Create, SetShader,
// FillInput, Run, FinishRun and then Out.
class Gs : public storetest::WithCountingAllocator {
protected:
    // The emulator is created after the base SetUp and deleted before the base TearDown, so its
    // lifetime lies inside that of the counting allocator's fixture.
    void SetUp() override {
        WithCountingAllocator::SetUp();
        Crc32::BuildTable();
        gs = MNew<GsEmulator>();
        ASSERT_NE(gs, nullptr);
        ASSERT_TRUE(gs->AllocateRegisters());
        // The emulator keeps addresses of fixture members, so a test reads the statistics directly
        // and restarts them by assigning zero, as StreamOutputLayouts does between its two draws.
        gs->m_oCounters = {&soWritten, &soNeeded, &gsPrims, &gsInvocations};
    }
    void TearDown() override {
        delete gs;
        WithCountingAllocator::TearDown();
    }
    // Builds a module under handle h. With a null b the token pointer is null and the length is 0,
    // which asks for a module that has only a stream-output declaration. h is a by-value copy
    // whose address is passed on, so the caller's handle does not change.
    MBOOL Create(MUINT32 h, const Builder* b, std::vector<StreamOutputDeclEntry> decl = {}, MUINT32 stride = 0) {
        std::vector<uint32_t> t;
        if (b != nullptr) t = b->Tokens();
        MUINT32 size = 0;
        const MBOOL r =
            gs->CreateSm40Shader(&h, b != nullptr ? t.data() : nullptr, &size, decl.data(),
                                 static_cast<MUINT32>(decl.size()), stride, static_cast<MUINT32>(t.size() * 4));
        if (r && b != nullptr) {
            // On success the reported size must equal the length of the token stream in bytes, 4
            // per token. It is not checked after a refusal or when there is no program.
            EXPECT_EQ(size, t.size() * 4);
        }
        return r;
    }
    // An input store of n vertices with registers 0..regs-1; register r of
    // vertex v holds (v, r, v + 0.5, 1) as floats.
    void FillInput(MUINT32 n, MUINT32 regs) {
        layout.uiCount = regs;
        // One layout element per register. Its third value is 16 * r, so register 2 gets 32.
        for (MUINT32 r = 0; r < regs; ++r)
            layout.aElements[r] = {static_cast<MUINT8>(r), {}, static_cast<MUINT16>(r << 4), 0};
        // Vertices per plane, which is also the distance between planes. For 65536 bytes and one
        // register, 65536 / 20 = 3276, rounded down to a multiple of 64 gives 3264.
        const MUINT32 k = Capacity(input.GetSize(), regs);
        // With n no larger than a plane, the copies below cannot run from register r's plane into
        // that of register r + 1.
        ASSERT_GE(k, n);
        for (MUINT32 r = 0; r < regs; ++r)
            for (MUINT32 v = 0; v < n; ++v) {
                const float f[4] = {float(v), float(r), float(v) + 0.5f, 1.0f};
                memcpy(input.data.data() + (size_t(r) * k + v) * 16, f, 16);
            }
        // Only pointers are handed over, to members that live as long as the fixture. Tests can
        // therefore still change the buffers afterwards, for example by setting failLock.
        gs->SetInputBuffer(&input);
        gs->SetInputLayout(&layout);
        gs->SetOutputBuffer(&output);
    }
    // Register of output record k of vertex v in the output store.
    const float* Out(MUINT32 k, MUINT32 v) const {
        // The record count comes from the module under handle 1, so a test that reads results
        // through Out must create its module there. The count includes the records for registers
        // 32 and 33: a module that declares just o0 as position has 3, and a plane then holds
        // 65536 / 52 = 1260, rounded down to 1216 vertices.
        const MUINT32 n = gs->FindModule(1)->aOutputs.Size();
        const MUINT32 cap = Capacity(const_cast<HostBuffer&>(output).GetSize(), n);
        return reinterpret_cast<const float*>(output.data.data() + (size_t(k) * cap + v) * 16);
    }
    // Owned by the fixture: created in SetUp, deleted in TearDown.
    GsEmulator* gs = nullptr;
    HostBuffer input{64 * 1024}, output{64 * 1024};
    GsInputLayout layout{};
    // The two stream-output counters count primitives, not vertices: nine vertices of a triangle
    // list raise soNeeded by 3.
    MUINT64 soWritten = 0, soNeeded = 0, gsPrims = 0, gsInvocations = 0;
};

// A pass-through program: for each window position, o0 = v[k][0]; EMIT.
Builder PassThrough(uint32_t inputPrimitive, uint32_t verts, uint32_t topology, uint32_t maxOut) {
    // Program type 2 is a geometry program; ViewportIndexChangeSuspendsTheRun passes 1 for a
    // vertex program.
    Builder b(2);
    // The primitive and topology values go into the opcode token from bit 11 up. Input primitives
    // used here are 1 point, 2 line, 3 triangle, 6 line with adjacency and 7 triangle with
    // adjacency; output topologies are 1 points, 3 line strip and 5 triangle strip.
    b.Op(kSm4DclGsInputPrimitive, {}, inputPrimitive << 11)
        .Op(kSm4DclGsOutputTopology, {}, topology << 11)
        .Op(kSm4DclMaxOutputVertexCount, {}, 0, {maxOut})
        .DclTemps(1)
        .Op(kSm4DclInput, {V2(verts, 0)})
        .DclOutputSiv(O(0), 1);
    // One EMIT per window position, in window order. With point output the vertices sent are thus
    // a direct record of the windows, provided maxOut is at least verts.
    for (uint32_t k = 0; k < verts; ++k) b.Op(kSm4Mov, {O(0), V2(k, 0).Swz("xyzw")}).Op(kSm4Emit);
    b.Op(kSm4Ret);
    return b;
}

// ---- modules and handles

TEST_F(Gs, ModulesHandlesAndSelection) {
    // Handle 0 is a valid request for no shader and succeeds, while an unknown handle fails.
    // Neither leaves a module selected.
    EXPECT_TRUE(gs->SetShader(0));
    EXPECT_FALSE(gs->HasShader());
    EXPECT_FALSE(gs->SetShader(7));
    EXPECT_FALSE(gs->HasShader());
    // A stream-output-only module.
    std::vector<StreamOutputDeclEntry> decl = {{0, 1, 5, 0}, {0, 2, 14, 0}};
    ASSERT_TRUE(Create(3, nullptr, decl, 32));
    ASSERT_TRUE(gs->SetShader(3));
    EXPECT_TRUE(gs->HasShader());
    EXPECT_FALSE(gs->HasProgram());
    const GsModule* m = gs->FindModule(3);
    ASSERT_NE(m, nullptr);
    // Mask 5 is x and z, which has a gap, and yields 0 bytes. Mask 14 is y, z and w, a contiguous
    // run of three components, so 3 * 4 = 12.
    EXPECT_EQ(m->aDecl[0].uiBytes, 0u);
    EXPECT_EQ(m->aDecl[1].uiBytes, 12u);
    // Both entries name slot 0, hence a single buffer. Module 4 below uses slots 0 and 1 and must
    // report 0.
    EXPECT_EQ(m->bSingleBuffer, 1u);
    EXPECT_EQ(m->uiStreamStride, 32u);
    std::vector<StreamOutputDeclEntry> two = {{0, 1, 15, 0}, {1, 2, 7, 0}};
    ASSERT_TRUE(Create(4, nullptr, two, 0));
    EXPECT_EQ(gs->FindModule(4)->bSingleBuffer, 0u);

    // Outputs: a repeated DCL_OUTPUT adds one record; 32 and 33 come last.
    Builder b = PassThrough(1, 1, 1, 1);
    // These declarations land after the RET that PassThrough appended and are still collected. The
    // five records are o0, o2 once, o3, then 32 and 33.
    b.DclOutput(O(2)).DclOutput(O(2)).Op(kSm4DclOutputSgv, {O(3).Mask(1)}, 0, {7});
    ASSERT_TRUE(Create(5, &b));
    m = gs->FindModule(5);
    ASSERT_EQ(m->aOutputs.Size(), 5u);
    EXPECT_EQ(m->aOutputs[m->aOutputs.Size() - 2].uiRegister, 32u);
    EXPECT_EQ(m->aOutputs[m->aOutputs.Size() - 2].uiUsage, 9u);
    EXPECT_EQ(m->aOutputs[m->aOutputs.Size() - 1].uiRegister, 33u);
    EXPECT_EQ(m->aOutputs[m->aOutputs.Size() - 1].uiUsage, 16u);
    EXPECT_EQ(m->aOutputs[m->aOutputs.Size() - 1].uiMask, 1u);
    EXPECT_TRUE(gs->ModuleWritesPosition(5));
    EXPECT_EQ(m->GetOutputPrimitiveType(), 0u);

    // Deleting the current module leaves none current; unknown handles fail.
    ASSERT_TRUE(gs->SetShader(5));
    EXPECT_TRUE(gs->DeleteShader(5));
    EXPECT_FALSE(gs->HasShader());
    EXPECT_FALSE(gs->DeleteShader(5));
    // Creating over a used handle replaces the module and clears the selection.
    ASSERT_TRUE(gs->SetShader(3));
    // The handle is the one currently selected, so this shows that replacing a module drops the
    // selection even though the number stays valid. The module also changes from stream output
    // alone to one with a program.
    ASSERT_TRUE(Create(3, &b));
    EXPECT_FALSE(gs->HasShader());
    EXPECT_TRUE(gs->FindModule(3)->HasProgram());
    // A stream the parser refuses creates nothing.
    Builder bad(2);
    bad.Op(107);
    EXPECT_FALSE(Create(9, &bad));
    EXPECT_EQ(gs->FindModule(9), nullptr);
    // The viewport rectangle without a current index is empty.
    MINT32 r[4] = {1, 1, 1, 1};
    gs->GetViewportRect(r);
    EXPECT_EQ(r[0] | r[1] | r[2] | r[3], 0);
}

TEST_F(Gs, CreationFailuresLeakNothing) {
    Builder b = PassThrough(3, 3, 5, 3);
    std::vector<StreamOutputDeclEntry> decl = {{0, 0, 15, 0}};
    // The handle map keeps its storage once it has had an entry.
    ASSERT_TRUE(Create(1, &b, decl, 16));
    ASSERT_TRUE(gs->DeleteShader(1));
    const size_t base = Live();
    bool passed = false;
    // The ration grows by one per round, so creation is cut off a little later each time until it
    // succeeds. The limit of 200 only stops the loop if that never happens, and the check after
    // the loop then fails.
    for (long ration = 0; ration < 200 && !passed; ++ration) {
        Ration(ration);
        passed = Create(1, &b, decl, 16) != 0;
        // The ration is lifted before the deletion and the checks, so that these run without it.
        Ration(-1);
        if (passed) {
            EXPECT_TRUE(gs->DeleteShader(1));
        }
        // A refused creation must give back what it had taken so far, and a successful one must do
        // so through DeleteShader. Both end at the same live count.
        EXPECT_EQ(Live(), base) << ration;
    }
    EXPECT_TRUE(passed);
}

// ---- stage state

TEST_F(Gs, StateMergeAndKey) {
    GsStateBlock cur, in;
    cur.Init();
    in.Init();
    // Merging two freshly initialised blocks finds no difference and so raises no flag.
    GsStateBlock::Merge(&cur, in);
    EXPECT_EQ(cur.uiFlags, 0u);
    // One differing field in one target is enough to raise the targets flag.
    in.aTargets[3].uiOffset = 12;
    GsStateBlock::Merge(&cur, in);
    EXPECT_EQ(cur.uiFlags, GsStateBlock::kTargetsChanged);
    // Viewports are copied only when the incoming block says so.
    in.aViewports[0].aiRect[2] = 640;
    // The incoming viewport differs, but its flag is not set yet, so the merge below must leave
    // the count at 0. The same data goes through once kViewportsGiven is set.
    in.uiViewportCount = 1;
    GsStateBlock::Merge(&cur, in);
    EXPECT_EQ(cur.uiViewportCount, 0u);
    in.uiFlags = GsStateBlock::kViewportsGiven;
    GsStateBlock::Merge(&cur, in);
    EXPECT_EQ(cur.uiViewportCount, 1u);
    EXPECT_EQ(cur.aViewports[0].aiRect[2], 640);
    // A new pipeline copies the whole state, viewports and rectangles
    // included, though the source no longer flags them as given.
    GsStageState context, fresh;
    context.oBlock.Init();
    fresh.oBlock.Init();
    // The values sit in the second slots with counts of 2, so a copy that took only the first
    // viewport or rectangle would be noticed.
    context.oBlock.aViewports[1].aiRect[3] = 480;
    context.oBlock.aaiScissor[1][2] = 32;
    context.oBlock.uiViewportCount = context.oBlock.uiScissorCount = 2;
    fresh.CopyFrom(context);
    EXPECT_EQ(fresh.oBlock.uiViewportCount, 2u);
    EXPECT_EQ(fresh.oBlock.uiScissorCount, 2u);
    EXPECT_EQ(fresh.oBlock.aViewports[1].aiRect[3], 480);
    EXPECT_EQ(fresh.oBlock.aaiScissor[1][2], 32);

    // The key: the running CRC (zlib's crc32 complemented) of handle, module
    // address, output type and the five target buffers.
    Builder b = PassThrough(1, 1, 1, 1);
    ASSERT_TRUE(Create(2, &b));
    cur.uiProgram = 2;
    cur.uiOutputType = 5;
    // The shader flag makes UpdateKey compute a key; the last part of this test shows that other
    // flags leave the key as it was.
    cur.uiFlags = GsStateBlock::kShaderChanged;
    MUINT32 key = 0;
    ASSERT_TRUE(cur.UpdateKey(&key, gs));
    // The hashed bytes are rebuilt piece by piece without padding: handle at 0, module address at
    // 4, output type at 12 and the five buffer pointers at 16, 24, 32, 40 and 48, 56 bytes in
    // total. The layout relies on 8-byte pointers.
    std::vector<uint8_t> bytes(4 + 8 + 4 + 5 * 8);
    const void* mod = gs->FindModule(2);
    memcpy(bytes.data(), &cur.uiProgram, 4);
    memcpy(bytes.data() + 4, &mod, 8);
    memcpy(bytes.data() + 12, &cur.uiOutputType, 4);
    for (int i = 0; i < 5; ++i) memcpy(bytes.data() + 16 + 8 * i, &cur.aTargets[i].poBuffer, 8);
    EXPECT_EQ(key, ~static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size()))));
    // The same handle over another module changes the key.
    ASSERT_TRUE(Create(2, &b));
    MUINT32 key2 = key;
    ASSERT_TRUE(cur.UpdateKey(&key2, gs));
    // The old module has been replaced, so mod is only compared as an address here. The allocator
    // may hand the same address out again, and then the hashed bytes are the same and an equal key
    // is correct.
    if (gs->FindModule(2) != mod) {
        EXPECT_NE(key2, key);
    }
    // Without the two flags the key stays.
    cur.uiFlags = GsStateBlock::kViewportsGiven;
    // 77 is an arbitrary marker: if it survives, the key was not written.
    MUINT32 key3 = 77;
    ASSERT_TRUE(cur.UpdateKey(&key3, gs));
    EXPECT_EQ(key3, 77u);
}

TEST_F(Gs, PerDrawUpdateSelectsAndFlags) {
    Builder b = PassThrough(1, 1, 5, 4);
    ASSERT_TRUE(Create(6, &b));
    GsStageState st;
    st.oBlock.Init();
    st.oBlock.uiProgram = 6;
    st.uiStageFlags = GsStageState::kApplyAll;
    MUINT32 drawWord = 0;
    // The first update selects handle 6 and sets 0x4000 in the draw word. A second update with the
    // same state leaves a cleared word at 0, so the bit reports a change, not the presence of a
    // shader.
    ASSERT_TRUE(gs->UpdateFromState(&st, &drawWord));
    EXPECT_TRUE(gs->HasShader());
    EXPECT_EQ(drawWord, 0x4000u);
    drawWord = 0;
    ASSERT_TRUE(gs->UpdateFromState(&st, &drawWord));
    EXPECT_EQ(drawWord, 0u);
    ASSERT_TRUE(gs->RefreshOutputPrimitiveType(&st));
    // Output topology 5 from the module's declaration reaches both the key and the state block.
    EXPECT_EQ(st.oKey.auiWord[2], 5u);
    EXPECT_EQ(st.oKey.auiWord[3], 1u);
    EXPECT_EQ(st.oBlock.uiOutputType, 5u);
}

// ---- input windows

TEST_F(Gs, InputWindows) {
    struct Row {
        const char* name;
        // t and count are what Run receives. Adjacency comes from the input primitive rather than
        // from t: t 6 walks a plain triangle strip for primitive 3 and an adjacency strip for
        // primitive 7.
        uint32_t inputPrimitive, verts, t, count;
        // The vertex numbers of each invocation, in the order the program sees them as v[0], v[1]
        // and so on.
        std::vector<std::vector<uint32_t>> windows;
    };
    // A plain strip of 5 gives 3 triangles, the second as 1, 3, 2 to keep the winding. An
    // adjacency strip gives count / 2 - 2 triangles, so 10 vertices make 3 and 6 make 1. Even
    // positions of such a window hold the triangle itself and odd ones its neighbours: the first
    // has 0, 2, 4 and the turned second has 2, 6, 4.
    const Row rows[] = {
        {"triangle strip", 3, 3, 6, 5, {{0, 1, 2}, {1, 3, 2}, {2, 3, 4}}},
        {"triangle list ignores the seventh", 3, 3, 5, 7, {{0, 1, 2}, {3, 4, 5}}},
        {"line strip", 2, 2, 3, 3, {{0, 1}, {1, 2}}},
        {"triangle adjacency strip", 7, 6, 6, 10, {{0, 1, 2, 6, 4, 3}, {2, 5, 6, 8, 4, 0}, {4, 2, 6, 9, 8, 7}}},
        {"triangle adjacency strip of one", 7, 6, 6, 6, {{0, 1, 2, 5, 4, 3}}},
        {"line adjacency list", 6, 4, 2, 8, {{0, 1, 2, 3}, {4, 5, 6, 7}}},
        {"too few for a strip", 3, 3, 6, 2, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Builder b = PassThrough(r.inputPrimitive, r.verts, 1, r.verts);
        ASSERT_TRUE(Create(1, &b));
        // Needed in each round, because Create over handle 1 clears the selection.
        ASSERT_TRUE(gs->SetShader(1));
        FillInput(16, 1);
        MUINT32 count = r.count;
        ASSERT_TRUE(gs->Run(r.t, &count));
        // Run counts down the vertices still to be processed. It reaches 0 even when some form no
        // primitive, such as the seventh vertex of the list or a strip that is too short.
        EXPECT_EQ(count, 0u);
        ASSERT_TRUE(gs->FinishRun());
        size_t v = 0;
        for (const auto& w : r.windows)
            for (uint32_t idx : w) {
                // Component x of input register 0 is the vertex number, so the output read in
                // order is the windows laid end to end.
                EXPECT_EQ(Out(0, static_cast<MUINT32>(v))[0], float(idx)) << v;
                ++v;
            }
        EXPECT_EQ(gs->VerticesSent(), v);
        // Both counts add up over the rows, so a lock left open by one row shows in the following
        // ones too.
        EXPECT_EQ(input.locks, input.unlocks);
    }
}

// ---- emission

TEST_F(Gs, EmissionByTopology) {
    struct Row {
        uint32_t topology, emits, maxOut;
        std::vector<uint32_t> vertices;  // emitted index per vertex sent
    };
    // Strips are sent as separate primitives: 3 emits of a line strip become 2 lines of 2
    // vertices, and 4 emits of a triangle strip become 2 triangles of 3. The limit of 8 does not
    // bite in the first two rows; in the last, 3 of the 5 emitted points get through.
    const Row rows[] = {
        {3, 3, 8, {0, 1, 1, 2}},        // line strip: two lines
        {5, 4, 8, {0, 1, 2, 1, 3, 2}},  // triangle strip, second one rotated
        {1, 5, 3, {0, 1, 2}},           // MaxOut holds the rest back
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.topology);
        Builder b(2);
        b.Op(kSm4DclGsInputPrimitive, {}, 1u << 11)
            .Op(kSm4DclGsOutputTopology, {}, r.topology << 11)
            .Op(kSm4DclMaxOutputVertexCount, {}, 0, {r.maxOut})
            .DclTemps(1)
            .DclOutputSiv(O(0), 1)
            .Op(kSm4Mov, {R(0), ImmF(0, 0, 0, 1)});
        // r0.x counts the emits and is raised after each one, so vertex e carries x = e and the
        // output shows which emit it came from.
        for (uint32_t e = 0; e < r.emits; ++e)
            b.Op(kSm4Mov, {O(0), R(0).Swz("xyzw")}).Op(kSm4Emit).Op(kSm4Add, {R(0).Mask(1), R(0).Swz("x"), ImmF(1)});
        b.Op(kSm4Ret);
        ASSERT_TRUE(Create(1, &b));
        ASSERT_TRUE(gs->SetShader(1));
        FillInput(4, 1);
        MUINT32 count = 1;
        ASSERT_TRUE(gs->Run(0, &count));
        ASSERT_TRUE(gs->FinishRun());
        // Stops the test before the loop reads vertices that were not sent.
        ASSERT_EQ(gs->VerticesSent(), r.vertices.size());
        for (size_t v = 0; v < r.vertices.size(); ++v)
            EXPECT_EQ(Out(0, static_cast<MUINT32>(v))[0], float(r.vertices[v])) << v;
    }
}

TEST_F(Gs, ViewportTransformAndClipCode) {
    Builder b(2);
    b.Op(kSm4DclGsInputPrimitive, {}, 1u << 11)
        .Op(kSm4DclGsOutputTopology, {}, 1u << 11)
        .Op(kSm4DclMaxOutputVertexCount, {}, 0, {2})
        .DclOutputSiv(O(0), 1)
        .Op(kSm4Mov, {O(0), ImmF(1, -1, 0.5f, 2)})
        .Op(kSm4Emit)
        .Op(kSm4Mov, {O(0), ImmF(3, 0, -1, 2)})
        .Op(kSm4Emit)
        .Op(kSm4Ret);
    ASSERT_TRUE(Create(1, &b));
    ASSERT_TRUE(gs->SetShader(1));
    // The first four numbers are x, y, width and height, followed by the depth range. Half sizes
    // are 320 and 240, so the centre lies at 10 + 320 = 330 and 20 + 240 = 260.
    const GsStateBlock::Viewport vp = {{10, 20, 640, 480}, 0.0f, 1.0f};
    gs->SetViewports(1, &vp);
    FillInput(1, 1);
    MUINT32 count = 1;
    ASSERT_TRUE(gs->Run(0, &count));
    ASSERT_TRUE(gs->FinishRun());
    // Screen position: x = 0.5 * 320 + 330 + 0.029296875 (point list), y = -0.5 * -240 + 260.
    const float* s = Out(1, 0);
    EXPECT_EQ(s[0], 490.0f + 0.029296875f);
    EXPECT_EQ(s[1], 380.0f + 0.029296875f);
    // Depth is 0.5 / 2 = 0.25, unchanged by a depth range of 0 to 1. The fourth component holds 1
    // / w = 0.5, not w.
    EXPECT_EQ(s[2], 0.25f);
    EXPECT_EQ(s[3], 0.5f);
    uint32_t clip0, clip1;
    // The clip code is an integer stored in a float plane, so its bits are copied instead of
    // converting the value.
    memcpy(&clip0, Out(2, 0), 4);
    memcpy(&clip1, Out(2, 1), 4);
    EXPECT_EQ(clip0, 0u);
    EXPECT_EQ(clip1, 1u | 128u);  // x > w, z < 0
    MINT32 rect[4];
    // The rectangle comes back as edges, not sizes: 10 + 640 = 650 and 20 + 480 = 500.
    gs->GetViewportRect(rect);
    EXPECT_EQ(rect[0], 10);
    EXPECT_EQ(rect[1], 20);
    EXPECT_EQ(rect[2], 650);
    EXPECT_EQ(rect[3], 500);
}

TEST_F(Gs, ViewportIndexChangeSuspendsTheRun) {
    // Each input point emits a point whose viewport index is its vertex number / 2.
    Builder b(2);
    // The index is the vertex number converted to an integer and shifted right by one, giving 0,
    // 0, 1, 1, 2 for the five points. A Run sends points of one index only, so the draw takes
    // three calls with 2, 2 and 1 vertices.
    b.Op(kSm4DclGsInputPrimitive, {}, 1u << 11)
        .Op(kSm4DclGsOutputTopology, {}, 1u << 11)
        .Op(kSm4DclMaxOutputVertexCount, {}, 0, {1})
        .DclTemps(1)
        .Op(kSm4DclInput, {V2(1, 0)})
        .DclOutputSiv(O(0), 1)
        .Op(kSm4DclOutputSiv, {O(1).Mask(1)}, 0, {5})
        .Op(kSm4FtoU, {R(0).Mask(1), V2(0, 0).Swz("x")})
        .Op(kSm4UShr, {O(1).Mask(1), R(0).Swz("x"), ImmU(1)})
        .Op(kSm4Mov, {O(0), V2(0, 0).Swz("xyzw")})
        .Op(kSm4Emit)
        .Op(kSm4Ret);
    ASSERT_TRUE(Create(1, &b));
    ASSERT_TRUE(gs->SetShader(1));
    FillInput(5, 1);
    MUINT32 count = 5;
    std::vector<MUINT32> sent, index;
    // A vertex program asked to run inside the suspended run is refused: the
    // two share the register block.
    Builder vb(1);
    vb.DclOutput(O(0)).Op(kSm4Mov, {O(0), ImmF(1, 2, 3, 4)}).Op(kSm4Ret);
    const std::vector<uint32_t> vt = vb.Tokens();
    Sm4Program vp;
    ASSERT_TRUE(vp.Parse(vt.data(), static_cast<MUINT32>(vt.size() * 4)));
    // Room for exactly one output register of one vertex, matching the plane count and capacity of
    // 1 set below.
    float plane[4] = {};
    CpuVertexRun vr{};
    vr.poProgram = &vp;
    vr.uiPlaneCount = vr.uiCapacity = 1;
    vr.apPlane[0] = reinterpret_cast<MUINT8*>(plane);
    // Resuming means calling Run again with the same count variable, which keeps what is left. The
    // bound of 6 ends the loop if a run makes no progress.
    for (int call = 0; call < 6 && count != 0; ++call) {
        ASSERT_TRUE(gs->Run(0, &count));
        ASSERT_TRUE(gs->FinishRun());
        sent.push_back(gs->VerticesSent());
        index.push_back(gs->GetViewportIndex());
        // FinishRun has already been called at this point, and the vertex program is still
        // refused: the suspension lasts until the count reaches 0.
        if (call == 0) {
            EXPECT_FALSE(gs->RunVertexProgram(vr));
        }
    }
    EXPECT_TRUE(gs->RunVertexProgram(vr)) << "after the run";
    EXPECT_EQ(plane[3], 4.0f);
    EXPECT_EQ(sent, (std::vector<MUINT32>{2, 2, 1}));
    EXPECT_EQ(index, (std::vector<MUINT32>{0, 1, 2}));
    EXPECT_TRUE(gs->WritesSelectorOutputs());
    // One lock for three calls shows that the input store stays locked across the suspension and
    // is released at its end.
    EXPECT_EQ(input.locks, 1);
    EXPECT_EQ(input.unlocks, 1);
}

// ---- the interpreter

TEST_F(Gs, InterpreterFlowAndArithmetic) {
    // Each case writes o0.x and emits one point; the expected bits are from
    // the operations' definitions.
    struct Row {
        const char* name;
        // Appends the instructions under test, which must leave their result in r1.x. The shared
        // tail copies it to o0 and emits.
        std::function<void(Builder&)> body;
        // Compared as raw bits, so integer results and patterns such as 0xFFFFFFFF need no
        // conversion.
        uint32_t expect;
    };
    const Row rows[] = {
        {"if nonzero on 0 takes else, nested else skipped",
         [](Builder& b) {
             // Skipping the outer branch has to count nested IFs. A skip that stopped at the first
             // ELSE would land in the inner one and give 2 instead of 3.
             b.Op(kSm4Mov, {R(0), ImmU(0, 0, 0, 0)})
                 .Op(kSm4If, {R(0).Swz("x")}, Builder::Nz())
                 .Op(kSm4If, {R(0).Swz("x")})
                 .Op(kSm4Mov, {R(1).Mask(1), ImmU(1)})
                 .Op(kSm4Else)
                 .Op(kSm4Mov, {R(1).Mask(1), ImmU(2)})
                 .Op(kSm4EndIf)
                 .Op(kSm4Else)
                 .Op(kSm4Mov, {R(1).Mask(1), ImmU(3)})
                 .Op(kSm4EndIf);
         },
         3},
        {"switch default before a matching case",
         [](Builder& b) {
             // The search must go past DEFAULT to the case for 4; taking DEFAULT as soon as it is
             // met would give 9.
             b.Op(kSm4Mov, {R(1).Mask(1), ImmU(0)})
                 .Op(kSm4Switch, {ImmU(4)})
                 .Op(kSm4Default)
                 .Op(kSm4Mov, {R(1).Mask(1), ImmU(9)})
                 .Op(kSm4Break)
                 .Op(kSm4Case, {ImmU(4)})
                 .Op(kSm4Mov, {R(1).Mask(1), ImmU(4)})
                 .Op(kSm4Break)
                 .Op(kSm4EndSwitch);
         },
         4},
        {"switch without match or default",
         [](Builder& b) {
             // With nothing to jump to, the whole body is skipped and r1.x keeps the 5 it had
             // before.
             b.Op(kSm4Mov, {R(1).Mask(1), ImmU(5)})
                 .Op(kSm4Switch, {ImmU(8)})
                 .Op(kSm4Case, {ImmU(4)})
                 .Op(kSm4Mov, {R(1).Mask(1), ImmU(4)})
                 .Op(kSm4Break)
                 .Op(kSm4EndSwitch);
         },
         5},
        {"loop counts to 6",
         [](Builder& b) {
             // The comparison yields a nonzero mask once r1.x is at least 6. The exit test comes
             // before the increment, so the loop leaves with exactly 6.
             b.Op(kSm4Mov, {R(1).Mask(1), ImmU(0)})
                 .Op(kSm4Loop)
                 .Op(kSm4IGe, {R(2).Mask(1), R(1).Swz("x"), ImmU(6)})
                 .Op(kSm4BreakC, {R(2).Swz("x")}, Builder::Nz())
                 .Op(kSm4IAdd, {R(1).Mask(1), R(1).Swz("x"), ImmU(1)})
                 .Op(kSm4EndLoop);
         },
         6},
        {"udiv by zero",
         [](Builder& b) {
             // The first destination is the quotient and the second the remainder. Division by
             // zero must give all ones.
             b.Op(kSm4UDiv, {R(1).Mask(1), R(2).Mask(1), ImmU(7), ImmU(0)});
         },
         0xFFFFFFFFu},
        {"imul high half",
         [](Builder& b) {
             // The first destination takes the high half: 2^30 * 4 = 2^32, so the high word is 1
             // and the low word 0.
             b.Op(kSm4IMul, {R(1).Mask(1), R(2).Mask(1), ImmU(1u << 30), ImmU(4)});
         },
         1},
        {"cb past its size reads zero",
         [](Builder& b) {
             // Only elements 0 and 1 of the buffer are set, so element 9 lies outside.
             b.Op(kSm4Mov, {R(1), CB(0, 9).Swz("xyzw")});
         },
         0},
        {"cb element",
         [](Builder& b) {
             // Element 1 is 10, 11, 12, 13, and the swizzle moves y, which is 11, into x.
             b.Op(kSm4Mov, {R(1), CB(0, 1).Swz("yxzw")});
         },
         11},
        {"icb element",
         [](Builder& b) {
             // Element 1 is the second group of four, 5 to 8, and the swizzle moves w, which is 8,
             // into x.
             b.CustomData(3, {1, 2, 3, 4, 5, 6, 7, 8}).Op(kSm4Mov, {R(1), ICB(1).Swz("wxyz")});
         },
         8},
        {"primitive id",
         [](Builder& b) {
             b.Op(kSm4Mov, {R(1).Mask(1), PrimId()});
         },
         0},
        {"indexable with relative index",
         [](Builder& b) {
             // The address is the constant 1 plus r3.x, also 1, which reaches element 2 where 42
             // was stored.
             b.DclIndexableTemp(0, 4)
                 .Op(kSm4Mov, {X(0, 2), ImmU(42, 0, 0, 0)})
                 .Op(kSm4Mov, {R(3).Mask(1), ImmU(1)})
                 .Op(kSm4Mov, {R(1), X(0, 1).Rel(1, R(3).Swz("x"), 1).Swz("xyzw")});
         },
         42},
        {"recursion stops at 32 calls",
         [](Builder& b) {
             b.Op(kSm4Mov, {R(1).Mask(1), ImmU(0)}).Op(kSm4Call, {L(0)});
         },
         32},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Builder b(2);
        b.Op(kSm4DclGsInputPrimitive, {}, 1u << 11)
            .Op(kSm4DclGsOutputTopology, {}, 1u << 11)
            .Op(kSm4DclMaxOutputVertexCount, {}, 0, {1})
            .DclTemps(4)
            .DclOutput(O(0));
        r.body(b);
        b.Op(kSm4Mov, {O(0), R(1).Swz("xxxx")}).Op(kSm4Emit).Op(kSm4Ret);
        // A subroutine that adds 1 to r1.x and calls itself. It stands after the main RET, so only
        // the recursion case enters it. The call at the depth limit is passed over, so the count
        // ends at 32 and the program still goes on to emit.
        b.Op(kSm4Label, {L(0)}).Op(kSm4IAdd, {R(1).Mask(1), R(1).Swz("x"), ImmU(1)}).Op(kSm4Call, {L(0)}).Op(kSm4Ret);
        ASSERT_TRUE(Create(1, &b));
        ASSERT_TRUE(gs->SetShader(1));
        const GsVec4 cb[2] = {{{0, 0, 0, 0}}, {{10, 11, 12, 13}}};
        ASSERT_TRUE(gs->SetConstants(0, 2, cb));
        gs->Registers()->uiPrimitiveId = 0;
        FillInput(1, 1);
        MUINT32 count = 1;
        ASSERT_TRUE(gs->Run(0, &count));
        ASSERT_TRUE(gs->FinishRun());
        ASSERT_EQ(gs->VerticesSent(), 1u);
        uint32_t got;
        memcpy(&got, Out(0, 0), 4);
        EXPECT_EQ(got, r.expect);
    }
}

// A load and an explicit-level sample from a bound texture, each result in
// the resource operand's component order; the draw leaves nothing mapped.
TEST_F(Gs, TextureInstructions) {
    swtest::HostTexture t(22, 4, 4, 4, 1, 1);
    // Channel k of texel (x, y) holds x + 4 * y + 100 * k, so a value tells both the texel and the
    // channel it was read from.
    for (MUINT32 y = 0; y < 4; ++y)
        for (MUINT32 x = 0; x < 4; ++x)
            for (MUINT32 k = 0; k < 4; ++k) t.SetF(0, 0, x, y, 0, k, float(x + 4 * y + 100 * k));
    Builder b(2);
    b.Op(kSm4DclGsInputPrimitive, {}, 1u << 11)
        .Op(kSm4DclGsOutputTopology, {}, 1u << 11)
        .Op(kSm4DclMaxOutputVertexCount, {}, 0, {1})
        .DclTemps(4)
        .DclResource(0, 3)
        .DclSampler(0)
        .DclOutput(O(0))
        .DclOutput(O(1))
        .Op(kSm4Ld, {R(1), ImmU(1, 2, 0, 0), T(0).Swz("wzyx")})
        .Op(kSm4SampleL, {R(2), ImmF(0.25f, 0.25f, 0, 0), T(0).Swz("xyzw"), S(0), ImmF(0)})
        .Op(kSm4Mov, {O(0), R(1).Swz("xyzw")})
        .Op(kSm4Mov, {O(1), R(2).Swz("xyzw")})
        .Op(kSm4Emit)
        .Op(kSm4Ret);
    ASSERT_TRUE(Create(1, &b));
    ASSERT_TRUE(gs->SetShader(1));
    ASSERT_TRUE(gs->SetResource(0, &t));
    const MUINT32 linearClamp[8] = {2 | 2 << 4 | 2 << 8 | 3 << 10 | 3 << 13 | 3 << 16, 0, 0, 0x447A0000u, 0, 0, 0, 0};
    ASSERT_TRUE(gs->SetSampler(0, linearClamp));
    FillInput(1, 1);
    MUINT32 count = 1;
    ASSERT_TRUE(gs->Run(0, &count));
    ASSERT_TRUE(gs->FinishRun());
    ASSERT_EQ(gs->VerticesSent(), 1u);
    const RecordArray<GsOutputRecord>& outs = gs->FindModule(1)->aOutputs;
    // 99 marks a register that was not found. The record is looked up by register and usage
    // because its position in the list need not equal the register number.
    MUINT32 record[2] = {99, 99};
    for (MUINT32 k = 0; k < outs.Size(); ++k)
        if (outs[k].uiUsage == kSm4UsageOther && outs[k].uiRegister < 2) record[outs[k].uiRegister] = k;
    ASSERT_NE(record[0], 99u);
    ASSERT_NE(record[1], 99u);
    const float* load = Out(record[0], 0);
    const float* sample = Out(record[1], 0);
    // The load reads texel (1, 2), whose first channel is 1 + 8 = 9. The operand's wzyx order puts
    // the fourth channel, 309, first and 9 last.
    EXPECT_EQ(load[0], 309.0f);
    EXPECT_EQ(load[3], 9.0f);
    // 0.25 * 4 = 1 lies on the corner shared by four texels, so the filter averages 0, 1, 4 and 5
    // to 2.5; the fourth channel is 300 higher.
    EXPECT_EQ(sample[0], 2.5f);
    EXPECT_EQ(sample[3], 302.5f);
    EXPECT_EQ(t.held, 0);
}

TEST_F(Gs, InterpreterRefusals) {
    const std::function<void(Builder&)> bodies[] = {
        [](Builder& b) {
            b.Op(kSm4Sample, {R(1), R(0).Swz("xyzw"), T(0).Swz("xyzw"), S(0)});
        },  // implicit level
        [](Builder& b) {
            b.Op(kSm4Mov, {O(34), ImmU(1, 1, 1, 1)});
        },  // output past 33
        [](Builder& b) {
            b.Op(kSm4DerivRtx, {R(1), R(0).Swz("xyzw")});
        },  // no derivatives
        [](Builder& b) {
            b.Op(kSm4Mov, {R(1), V2(0, 5).Swz("xyzw")});
        },  // input not supplied
    };
    for (const auto& body : bodies) {
        Builder b(2);
        b.Op(kSm4DclGsInputPrimitive, {}, 1u << 11)
            .Op(kSm4DclGsOutputTopology, {}, 1u << 11)
            .Op(kSm4DclMaxOutputVertexCount, {}, 0, {1})
            .DclTemps(2)
            .DclOutput(O(0));
        body(b);
        b.Op(kSm4Ret);
        // These programs are accepted at creation; the refusal comes from Run.
        ASSERT_TRUE(Create(1, &b));
        ASSERT_TRUE(gs->SetShader(1));
        FillInput(1, 1);
        MUINT32 count = 1;
        EXPECT_FALSE(gs->Run(0, &count));
        // FinishRun is called after a failed Run as well, before the next round replaces the
        // module.
        gs->FinishRun();
    }
    // An endless loop ends the invocation without more output.
    Builder b(2);
    b.Op(kSm4DclGsInputPrimitive, {}, 1u << 11)
        .Op(kSm4DclGsOutputTopology, {}, 1u << 11)
        .Op(kSm4DclMaxOutputVertexCount, {}, 0, {1})
        .DclOutput(O(0))
        .Op(kSm4Loop)
        .Op(kSm4EndLoop)
        .Op(kSm4Emit)
        .Op(kSm4Ret);
    ASSERT_TRUE(Create(1, &b));
    ASSERT_TRUE(gs->SetShader(1));
    FillInput(1, 1);
    MUINT32 count = 1;
    // A loop that does not end is not an error: Run succeeds, but the EMIT behind the loop is not
    // reached.
    EXPECT_TRUE(gs->Run(0, &count));
    EXPECT_EQ(gs->VerticesSent(), 0u);
    gs->FinishRun();
}

// ---- stream output

TEST_F(Gs, StreamOutputLayouts) {
    // {slot 0, r1.xy}, a 12-byte gap, {slot 0, r2.x}, stride 24.
    Builder b(2);
    b.Op(kSm4DclGsInputPrimitive, {}, 1u << 11)
        .Op(kSm4DclGsOutputTopology, {}, 1u << 11)
        .Op(kSm4DclMaxOutputVertexCount, {}, 0, {1})
        .DclOutput(O(1))
        .DclOutput(O(2))
        .Op(kSm4Mov, {O(1), ImmF(1, 2, 3, 4)})
        .Op(kSm4Mov, {O(2), ImmF(5, 6, 7, 8)})
        .Op(kSm4Emit)
        .Op(kSm4Ret);
    // Register 0xFFFFFFFF marks a gap whose mask gives its size, here three components or 12
    // bytes. r1.xy takes bytes 0 to 7, the gap 8 to 19 and r2.x 20 to 23, which fills the stride
    // of 24.
    std::vector<StreamOutputDeclEntry> decl = {{0, 1, 3, 0}, {0, 0xFFFFFFFFu, 7, 0}, {0, 2, 1, 0}};
    ASSERT_TRUE(Create(1, &b, decl, 24));
    ASSERT_TRUE(gs->SetShader(1));
    HostBuffer so(256);
    so.streamOffset = 8;  // a buffer that already holds data: writing appends
    gs->SetStreamOutputTarget(0, &so, 0);
    // Targets are mapped before Run and unmapped after FinishRun. The buffer's offset is read only
    // after that.
    ASSERT_TRUE(gs->MapStreamOutputBuffers(0));
    FillInput(3, 1);
    MUINT32 count = 3;
    ASSERT_TRUE(gs->Run(0, &count));
    ASSERT_TRUE(gs->FinishRun());
    gs->UnmapStreamOutputBuffers();
    EXPECT_EQ(so.streamOffset, 8u + 3 * 24);
    EXPECT_EQ(so.streamStride, 24u);
    for (int v = 0; v < 3; ++v) {
        // Index of the vertex's first 32-bit word; vertex 1 starts at byte 32, word 8. The last
        // component, at byte 20, is then word w + 5.
        const size_t w = (8 + 24 * v) / 4;
        EXPECT_EQ(so.Word(w), F(1));
        EXPECT_EQ(so.Word(w + 1), F(2));
        EXPECT_EQ(so.Word(w + 2), 0u);  // the hole
        EXPECT_EQ(so.Word(w + 5), F(5));
    }
    EXPECT_EQ(soWritten, 3u);
    EXPECT_EQ(soNeeded, 3u);

    // A buffer of 96 bytes with 16-byte vertices holds two triangles.
    Builder t = PassThrough(3, 3, 5, 3);
    std::vector<StreamOutputDeclEntry> one = {{0, 0, 15, 0}};
    ASSERT_TRUE(Create(1, &t, one, 16));
    ASSERT_TRUE(gs->SetShader(1));
    // 96 / 16 = 6 vertices, or two whole triangles, while the nine input vertices make three.
    // soNeeded counts the third triangle and soWritten does not.
    HostBuffer small(96);
    gs->SetStreamOutputTarget(0, &small, 0);
    ASSERT_TRUE(gs->MapStreamOutputBuffers(6));
    FillInput(9, 1);
    count = 9;
    // Cleared so that the counts belong to this draw alone.
    soWritten = soNeeded = 0;
    ASSERT_TRUE(gs->Run(5, &count));
    ASSERT_TRUE(gs->FinishRun());
    gs->UnmapStreamOutputBuffers();
    EXPECT_EQ(soWritten, 2u);
    EXPECT_EQ(soNeeded, 3u);
    EXPECT_EQ(small.streamOffset, 96u);
    EXPECT_EQ(gs->VerticesSent(), 9u);  // the drawn output is not limited
}

TEST_F(Gs, StreamOutputOnlyAndTwoBuffers) {
    // A line strip of 4 vertices through a stream-output-only module: 3 lines.
    std::vector<StreamOutputDeclEntry> decl = {{0, 0, 15, 0}};
    // Without a program the declaration's register 0 refers to the input, so the vertex numbers
    // from FillInput arrive in the buffer. The strip is written as separate lines, 6 vertices of
    // 16 bytes.
    ASSERT_TRUE(Create(1, nullptr, decl, 16));
    ASSERT_TRUE(gs->SetShader(1));
    HostBuffer so(1024);
    gs->SetStreamOutputTarget(0, &so, 0);
    ASSERT_TRUE(gs->MapStreamOutputBuffers(3));
    FillInput(4, 1);
    MUINT32 count = 4;
    ASSERT_TRUE(gs->Run(3, &count));
    ASSERT_TRUE(gs->FinishRun());
    gs->UnmapStreamOutputBuffers();
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(so.streamOffset, 6u * 16);
    const float expect[6] = {0, 1, 1, 2, 2, 3};
    for (int v = 0; v < 6; ++v) EXPECT_EQ(so.Word(4 * v), F(expect[v])) << v;
    EXPECT_EQ(soNeeded, 3u);
    EXPECT_EQ(soWritten, 3u);

    // Two buffers: each advances by its entry's size; the smaller bounds the count.
    std::vector<StreamOutputDeclEntry> two = {{0, 0, 15, 0}, {1, 0, 7, 0}};
    // The stride is 0 here, so the entry sizes set the step: 16 bytes in slot 0 and 12 in slot 1.
    ASSERT_TRUE(Create(2, nullptr, two, 0));
    ASSERT_TRUE(gs->SetShader(2));
    // The second buffer has room for 24 / 12 = 2 vertices, so 2 of the 5 points are written to
    // both, although the first could take 64.
    HostBuffer a(1024), b2(24);
    gs->SetStreamOutputTarget(0, &a, 0);
    gs->SetStreamOutputTarget(1, &b2, 0);
    ASSERT_TRUE(gs->MapStreamOutputBuffers(0));
    count = 5;
    ASSERT_TRUE(gs->Run(0, &count));
    ASSERT_TRUE(gs->FinishRun());
    gs->UnmapStreamOutputBuffers();
    EXPECT_EQ(a.streamOffset, 2u * 16);
    EXPECT_EQ(b2.streamOffset, 2u * 12);
    // A target without a buffer, or one whose lock fails, maps nothing.
    gs->SetStreamOutputTarget(1, nullptr, 0);
    EXPECT_FALSE(gs->MapStreamOutputBuffers(0));
    // Unmapping also follows a failed mapping.
    gs->UnmapStreamOutputBuffers();
    gs->SetStreamOutputTarget(1, &b2, 0);
    b2.failLock = true;
    EXPECT_FALSE(gs->MapStreamOutputBuffers(0));
    gs->UnmapStreamOutputBuffers();
}

TEST_F(Gs, LockFailuresFailTheRun) {
    Builder b = PassThrough(1, 1, 1, 1);
    ASSERT_TRUE(Create(1, &b));
    ASSERT_TRUE(gs->SetShader(1));
    FillInput(2, 1);
    output.failLock = true;
    MUINT32 count = 2;
    EXPECT_FALSE(gs->Run(0, &count));
    gs->FinishRun();
    // Output locking works again, so the next failure can only come from the input store.
    output.failLock = false;
    input.failLock = true;
    EXPECT_FALSE(gs->Run(0, &count));
    gs->FinishRun();
    // Without a module or registers nothing runs.
    EXPECT_TRUE(gs->SetShader(0));
    EXPECT_FALSE(gs->Run(0, &count));
}

}  // namespace
