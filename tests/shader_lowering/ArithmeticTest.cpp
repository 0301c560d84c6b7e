// Source preparation, the basic arithmetic builders and the sample-node
// factory: the step lists the lowering makes, and what they compute on the
// shader-unit model.
#include "tests/shader_lowering/LoweringKit.h"

namespace {

using namespace lowertest;

constexpr uint32_t kUnary = kTraceUnary, kBinary = kTraceBinary, kTernary = kTraceMulMinMax, kTernaryB = kTraceTernaryB;
constexpr uint32_t kLoad = 0xFFFF;
constexpr uint32_t T(uint32_t k) { return 0x8000 + 2 * k; }  // the k-th temporary of an instruction

// ---- sample-node factory

TEST_F(LoweringTest, SampleNodeFields) {
    CgSamplerBinding b0 = {0x1F, {1, 2, 3}}, b1 = {5, {7, 8, 9}}, b2 = {0x1F, {4, 5, 6}};
    ASSERT_TRUE(ctx->m_vSamplerBindings.PushBack(b0) && ctx->m_vSamplerBindings.PushBack(b1) &&
                ctx->m_vSamplerBindings.PushBack(b2));
    // A constant-store load into 0x8006: unit with both part bits and no
    // swizzle, the last binding of slot 0x1F copied, flags 0.
    CodeGenInstr r = Record(1, 0, 0x0000FFFA, 0x70E4001F);
    ctx->EmitSampleNode(r, 0x8006, 0, 0, 0, 0, 0, 0);
    ASSERT_EQ(ctx->CurrentBlock()->ChildCount(), 1);
    auto* s = static_cast<CodeGenSampleInstr*>(ctx->CurrentBlock()->Child(0));
    EXPECT_EQ(s->m_uiDest, 0x0C008006u);
    EXPECT_EQ(s->m_uiResource, 0x7C00001Fu);
    EXPECT_EQ(s->m_usSampleFlags, 0u);
    EXPECT_EQ(s->m_uiCoord0, 0x0000FFFAu);
    EXPECT_EQ(s->m_uiCoord1, 0x0000FFFBu);
    EXPECT_EQ(s->m_auiResourceInfo[0], 0x1Fu);
    EXPECT_EQ(s->m_auiResourceInfo[3], 6u);
    // An address of kind 0 copies no input declaration.
    EXPECT_EQ(s->m_auiCoordInfo[0], 0u);
    EXPECT_EQ(s->m_uiDescriptor0, 0u);

    // Slice 3 into 0x8010 writes 0x8016; flags in their bits; an input
    // address copies its declaration and both descriptors.
    CgDeclRecord decl = {3, {11, 12}, 13};
    ASSERT_TRUE(ctx->m_vType10Decls.PushBack(decl));
    ctx->m_auiDeclTable[3][0] = 0x1230;
    ctx->m_auiDeclTable[3][1] = 0x4560;
    r = Record(1, 0, 0x10000006, 0x70000005);
    ctx->EmitSampleNode(r, 0x8010, 1, 1, 0, 1, 1, 3);
    s = static_cast<CodeGenSampleInstr*>(ctx->CurrentBlock()->Child(1));
    EXPECT_EQ(s->m_uiDest, 0x0C008016u);
    EXPECT_EQ(s->m_usSampleFlags, 0x17u | (3u << 5));
    EXPECT_EQ(s->m_auiCoordInfo[0], 3u);
    EXPECT_EQ(s->m_auiCoordInfo[3], 13u);
    EXPECT_EQ(s->m_uiDescriptor0, 0x1230u);
    EXPECT_EQ(s->m_uiDescriptor1, 0x4560u);
    EXPECT_EQ(s->m_auiResourceInfo[1], 7u);
    // An input register beyond the descriptor table reads no descriptor.
    r = Record(1, 0, 0x10000200, 0x70000005);
    ctx->EmitSampleNode(r, 0x8010, 0, 0, 0, 0, 0, 0);
    s = static_cast<CodeGenSampleInstr*>(ctx->CurrentBlock()->Child(2));
    EXPECT_EQ(s->m_uiDescriptor0, 0u);
    EXPECT_FALSE(ctx->HasFailed());
}

// ---- step lists of the edge cases

TEST_F(LoweringTest, OverlapAndMoveSteps) {
    const uint32_t t0 = T(3);  // after the three address temporaries
    struct Row {
        const char* what;
        void (CodeGenContext::*emit)(CodeGenInstr&);
        CodeGenInstr rec;
        std::vector<Step> steps;
    };
    CodeGenInstr sat = Record(2, D(0, 0x1) | 0x00100000, R(1, 0x00), R(0, 0x55));
    sat.m_uiModeWord = 1;
    CodeGenInstr movTag = Record(1, D(0, 0x3), R(0, 0xE1));
    movTag.m_uiModeWord = 1;
    const Row rows[] = {
        {"MOV r0.xy = r0.yx",
         &CodeGenContext::EmitMov,
         movTag,
         {{kUnary, 1, t0 | 0x30000, R(0, 0xE1), 0, 0}, {kUnary, 1, D(0, 0x3), t0 | 0xE40000, 0, 0}}},
        {"ADD r0.x = r1.x + r0.y",
         &CodeGenContext::EmitAdd,
         Record(2, D(0, 0x1), R(1, 0x00), R(0, 0x55)),
         {{kBinary, 2, t0 | 0x10000, R(1, 0x00), R(0, 0x55), 0}, {kUnary, 1, D(0, 0x1), t0 | 0xE40000, R(0, 0x55), 0}}},
        {"ADD r0.x = r1.x + r2.y",
         &CodeGenContext::EmitAdd,
         Record(2, D(0, 0x1), R(1, 0x00), R(2, 0x55)),
         {{kBinary, 2, D(0, 0x1), R(1, 0x00), R(2, 0x55), 0}}},
        {"saturating ADD into itself",
         &CodeGenContext::EmitAdd,
         sat,
         {{kBinary, 2, t0 | 0x00110000, R(1, 0x00), R(0, 0x55), 0},
          {kUnary, 1, D(0, 0x1), t0 | 0xE40000, R(0, 0x55), 0}}},
        {"|r1.xxzz| moved with mask xz",
         &CodeGenContext::EmitAdd,
         Record(2, D(0, 0xF), Abs(R(1, 0xA0)), R(2)),
         {{kUnary, 1, t0 | 0x50000, Abs(R(1)), R(2), 0}, {kBinary, 2, D(0, 0xF), t0 | 0xA00000, R(2), 0}}},
        {"|r1| moved with the destination's mask",
         &CodeGenContext::EmitAdd,
         Record(2, D(0, 0x6), Abs(R(1)), R(2)),
         {{kUnary, 1, t0 | 0x60000, Abs(R(1)), R(2), 0}, {kBinary, 2, D(0, 0x6), t0 | 0xE40000, R(2), 0}}},
        {"MUL of two constants",
         &CodeGenContext::EmitMul,
         Record(5, D(0, 0x3), Neg(C(1, 0x00)), C(2)),
         {{kUnary, 1, t0 | 0x10000, C(1), C(2), 0},
          {kTernary, 5, D(0, 0x3), Neg(R(3, 0x00) & ~0xFFFFu) | t0, C(2), 0}}},
        {"reader MAX with saturation",
         &CodeGenContext::EmitReaderMinMax,
         Record(11, D(0, 0x3) | 0x00100000, R(1), R(2)),
         {{kTernary, 11, D(0, 0x3), R(1), R(2), 0}, {kUnary, 1, D(0, 0x3) | 0x00100000, R(0), R(2), 0}}},
        {"reader MAX without flags",
         &CodeGenContext::EmitReaderMinMax,
         Record(11, D(0, 0x3), R(1), R(2)),
         {{kTernary, 11, D(0, 0x3), R(1), R(2), 0}}},
    };
    for (const Row& row : rows) {
        Restart();
        CodeGenInstr rec = row.rec;
        (ctx->*row.emit)(rec);
        EXPECT_EQ(Steps(), row.steps) << row.what;
    }
    // The overlap temporary starts six above the counter: the relative-source
    // step reserves its three temporaries on every call.
    Restart();
    CodeGenInstr rec = Record(2, D(0, 0x1), R(1, 0x00), R(0, 0x55));
    ctx->EmitAdd(rec);
    EXPECT_EQ(ctx->m_uiNextTemporary, 0x8008u);
}

TEST_F(LoweringTest, TagWordsOnlyOnTheFinalMove) {
    CodeGenInstr rec = Record(1, D(0, 0x3), R(0, 0xE1));
    rec.m_uiModeWord = 1;
    rec.m_uiPredicated = 1;
    rec.m_uiPredicate = 0x60000000;
    ctx->EmitMov(rec);
    const auto& ev = m->Events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].rec.m_uiModeWord | ev[0].rec.m_uiPredicated, 0u);
    EXPECT_EQ(ev[1].rec.m_uiModeWord, 1u);
    EXPECT_EQ(ev[1].rec.m_uiPredicated, 1u);
}

TEST_F(LoweringTest, MadInputPairInVertexProgramsOnly) {
    for (int stage : {1, 0}) {
        Restart();
        ctx->m_iProgramKind = stage;
        CodeGenInstr rec = Record(4, D(0, 0xF), I(1), I(2), R(3));
        ctx->EmitMad(rec);
        const auto steps = Steps();
        if (stage == 1) {
            ASSERT_EQ(steps.size(), 2u);
            EXPECT_EQ(steps[0], (Step{kUnary, 1, T(3) | 0xF0000, I(1), I(2), R(3)}));
            EXPECT_EQ(steps[1].s0, T(3) | 0xE40000);
        } else {
            ASSERT_EQ(steps.size(), 1u);
            EXPECT_EQ(steps[0].s0, I(1));
        }
    }
}

TEST_F(LoweringTest, AddressRegisterMove) {
    // Version 2.0: ADD t2 = s + 0.5, MOVA t1 = t2, MAD a0 = t1 x 1/2048 + 1/4096.
    ctx->m_uiVersion = 0x200;
    CodeGenInstr rec = Record(1, 0x0001FFFA, R(1, 0x00));
    ctx->EmitMov(rec);
    auto steps = Steps();
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0], (Step{kBinary, 2, T(4) | 0x10000, R(1, 0x00), 0x20FFF9C2, 0}));
    EXPECT_EQ(steps[1], (Step{kUnary, 46, T(3) | 0x10000, T(4) | 0xE40000, 0, 0}));
    EXPECT_EQ(steps[2], (Step{kTernaryB, 4, 0x0001FFFA, T(3) | 0xE40000, 0x2000F9EA, 0x2055F9EA}));
    for (float s : {2.3f, 2.5f, -0.7f, 7.0f}) {
        m->Set(0, 1, {{s, 0, 0, 0}});
        RunClean();
        EXPECT_EQ(m->Lane(0, 0xFFFA, 0), std::floor(s + 0.5f) / 2048.0f + 1.0f / 4096.0f) << s;
        Restart();
        ctx->m_uiVersion = 0x200;
        rec = Record(1, 0x0001FFFA, R(1, 0x00));
        ctx->EmitMov(rec);
    }
    // Version 1.1: no rounding step; MOVA reads s.
    Restart();
    ctx->m_uiVersion = 0x101;
    rec = Record(1, 0x0001FFFA, Neg(R(1, 0x00)));
    ctx->EmitMov(rec);
    steps = Steps();
    ASSERT_EQ(steps.size(), 3u);  // the negate move, MOVA, MAD
    EXPECT_EQ(steps[1].opcode, 46u);
    m->Set(0, 1, {{2.5f, 0, 0, 0}});
    RunClean();
    EXPECT_EQ(m->Lane(0, 0xFFFA, 0), -3.0f / 2048.0f + 1.0f / 4096.0f);
}

// ---- relative sources

TEST_F(LoweringTest, RelativeSourceOfTheIntermediateForm) {
    // c5 indexed by a0.x (version 1.1): ADD T0.x = a0.x + c[0xFA0A].y, the
    // load, and the source reads the loaded register.
    ctx->m_uiVersion = 0x101;
    CodeGenInstr rec = Record(1, D(0, 0xF), C(5));
    rec.m_auiSrcIndex[0] = 0x0000FFFA;
    ctx->EmitMov(rec);
    auto steps = Steps();
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0], (Step{kBinary, 2, T(0) | 0x10000, 0x0000FFFA, 0x2055FA0A, 0}));
    EXPECT_EQ(steps[1].form, kLoad);
    EXPECT_EQ(steps[2], (Step{kUnary, 1, D(0, 0xF), T(3) | 0xE40000, 0, 0}));
    m->LoadConstantBases(16, 1.0f);
    for (int k = 0; k < 4; ++k) m->constantStore[5 + k] = {{float(k), 10.0f + k, 20.0f + k, 30.0f + k}};
    m->SetLane(0, 0xFFFA, 0, 2.0f);
    RunClean();
    const Vec4 v = m->Get(0, 0);
    EXPECT_EQ(v.v[0], 2.0f);
    EXPECT_EQ(v.v[3], 32.0f);

    // The address carries the position alone: lane y of its temporary, which
    // an earlier instruction (a lookup's coordinates) left at 1, is no bank
    // row, and the load reads the one row.
    Restart();
    ctx->m_uiVersion = 0x101;
    ASSERT_TRUE(ctx->ReaderPrologue(nullptr));
    rec = Record(1, D(0, 0xF), C(5));
    rec.m_auiSrcIndex[0] = 0x0000FFFA;
    ctx->EmitMov(rec);
    m->LoadConstantBases(16, 1.0f);
    for (int k = 0; k < 4; ++k) m->constantStore[5 + k] = {{float(k), 10.0f + k, 20.0f + k, 30.0f + k}};
    m->SetLane(0, 0xFFFA, 0, 1.0f);
    m->SetLane(0, T(0), 1, 1.0f);
    RunClean();
    EXPECT_EQ(m->Get(0, 0).v[3], 31.0f);

    // c0 indexed the same way with index swizzle 0: the load alone, from a0.
    Restart();
    ctx->m_uiVersion = 0x101;
    rec = Record(1, D(0, 0xF), C(0));
    rec.m_auiSrcIndex[0] = 0x0000FFFA;
    ctx->EmitMov(rec);
    steps = Steps();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].form, kLoad);
    EXPECT_EQ(static_cast<CodeGenSampleInstr*>(m->Events()[0].node)->m_uiCoord0, 0x0000FFFAu);
}

TEST_F(LoweringTest, RelativeSourceOfShaderModel4) {
    // Constant register 5 indexed by r2.x: the two CMPs and the SUB of the
    // index, MAD T0.x = 1/2048 x T2.x + c[0xFA0A].y, MOV T0.y = c[0xFE08].x,
    // the load.
    ctx->m_uiVersion = 0x400;
    ctx->m_iProgramKind = 0;
    CodeGenInstr rec = Record(2, D(0, 0xF), C(5), R(1));
    rec.m_auiSrcIndex[0] = R(2, 0x00);
    ctx->EmitAdd(rec);
    const auto steps = Steps();
    ASSERT_EQ(steps.size(), 7u);
    EXPECT_EQ(steps[0], (Step{kTernaryB, 88, T(0) | 0x10000, R(3, 0x00), R(2, 0x00), 0x2055F9FC}));
    EXPECT_EQ(steps[1], (Step{kBinary, 3, T(1) | 0x10000, T(0), 0x20AAFA06, 0}));
    EXPECT_EQ(steps[2], (Step{kTernaryB, 88, T(2) | 0x10000, T(1), T(0), T(1)}));
    EXPECT_EQ(steps[3], (Step{kTernaryB, 4, T(0) | 0x10000, 0x2000F9EA, T(2), 0x2055FA0A}));
    EXPECT_EQ(steps[4], (Step{kUnary, 1, T(0) | 0x20000, 0x2000FE08, R(1), 0}));
    EXPECT_EQ(steps[5].form, kLoad);
    EXPECT_EQ(steps[6], (Step{kBinary, 2, D(0, 0xF), T(3) | 0xE40000, R(1), 0}));

    // On the model: index 3 reads c8; an index of 2048 or more wraps; a
    // following register that is not 0 makes the index 65535.
    const struct {
        float index, next;
        long reg;
    } cases[] = {{3, 0, 8}, {2048 + 4, 0, 9}, {1, 1, 5 + 65535 - 2048}};
    for (const auto& c : cases) {
        Restart();
        ctx->m_uiVersion = 0x400;
        rec = Record(2, D(0, 0xF), C(5), R(1));
        rec.m_auiSrcIndex[0] = R(2, 0x00);
        ctx->EmitAdd(rec);
        m->LoadConstantBases(16, 1.0f / 2048.0f);
        m->constantStore[c.reg] = {{1, 2, 3, 4}};
        m->Set(0, 1, {{10, 20, 30, 40}});
        m->Set(0, 2, {{c.index, 0, 0, 0}});
        m->Set(0, 3, {{c.next, 0, 0, 0}});
        RunClean();
        const Vec4 v = m->Get(0, 0);
        EXPECT_EQ(v.v[0], 11.0f) << c.index;
        EXPECT_EQ(v.v[3], 44.0f) << c.index;
    }
}

// ---- what the builders compute

TEST_F(LoweringTest, BuildersComputeTheirOperations) {
    const float nan = std::nanf("");
    const Vec4 r1 = {{1.5f, -2.25f, 0.0f, -0.0f}}, r2 = {{-3.0f, 4.0f, nan, 1e30f}};
    struct Row {
        const char* what;
        void (CodeGenContext::*emit)(CodeGenInstr&);
        CodeGenInstr rec;
        float (*fn)(float a, float b, float c);
    };
    const Row rows[] = {
        {"ADD", &CodeGenContext::EmitAdd, Record(2, D(0, 0xF), R(1), R(2)),
         [](float a, float b, float) { return a + b; }},
        {"SUB -|a| - b", &CodeGenContext::EmitAdd, Record(3, D(0, 0xF), 0x0CE40002, R(2)),
         [](float a, float b, float) { return -std::fabs(a) - b; }},
        {"ADD into a source", &CodeGenContext::EmitAdd, Record(2, D(1, 0xF), R(2, 0x1B), R(1, 0x4E)),
         [](float, float, float) { return 0.0f; }},
        {"MUL -a x |b|", &CodeGenContext::EmitMul, Record(5, D(0, 0xF), Neg(R(1)), Abs(R(2))),
         [](float a, float b, float) { return -a * std::fabs(b); }},
        {"MAD a x b + a", &CodeGenContext::EmitMad, Record(4, D(0, 0xF), R(1), R(2), Neg(R(1))),
         [](float a, float b, float) { return a * b - a; }},
        {"reader MIN -a, b", &CodeGenContext::EmitReaderMinMax, Record(10, D(0, 0xF), Neg(R(1)), R(2)),
         [](float a, float b, float) { return -a >= b ? b : -a; }},
        {"FRC of -a", &CodeGenContext::EmitFrc, Record(19, D(0, 0xF), Neg(R(1))),
         [](float a, float, float) { return -a - std::floor(-a); }},
        {"SGN of |b|", &CodeGenContext::EmitSgn, Record(34, D(0, 0xF), Abs(R(2))),
         [](float, float b, float) { return std::fabs(b) > 0 ? 1.0f : std::fabs(b); }},
        {"ABS", &CodeGenContext::EmitAbs, Record(35, D(0, 0xF), R(1)),
         [](float a, float, float) { return std::fabs(a); }},
    };
    for (const Row& row : rows) {
        Restart();
        CodeGenInstr rec = row.rec;
        (ctx->*row.emit)(rec);
        m->Set(0, 1, r1);
        m->Set(0, 2, r2);
        RunClean();
        if (row.rec.m_auiDest[0] == D(1, 0xF)) {
            // r1 = r2.wzyx + r1.zwxy: every node reads the sources as they were.
            const Vec4 v = m->Get(0, 1);
            for (int c = 0; c < 4; ++c) EXPECT_TRUE(Same(v.v[c], r2.v[3 - c] + r1.v[c ^ 2])) << row.what << c;
            continue;
        }
        const Vec4 v = m->Get(0, 0);
        for (int c = 0; c < 4; ++c)
            EXPECT_TRUE(Same(v.v[c], row.fn(r1.v[c], r2.v[c], 0.0f)))
                << row.what << " component " << c << ": " << v.v[c];
    }
}

// Failing the n-th allocation fails the context: never a shorter program.
TEST(LoweringAllocation, ArithmeticBuilders) {
    SweepAllocationFailures([](CodeGenContext& ctx) {
        ctx.m_uiVersion = 0x400;
        CodeGenInstr rec = MakeRecord(4, D(0, 0xF), C(5), C(2), R(0));
        rec.m_auiSrcIndex[0] = R(2, 0x00);
        ctx.EmitMad(rec);
        CodeGenInstr mov = MakeRecord(1, 0x0001FFFA, Abs(R(1)));
        ctx.EmitMov(mov);
    });
}

}  // namespace

namespace {

using namespace lowertest;

TEST_F(LoweringTest, ProgramStartAndEndMoves) {
    // The start clears the kill and the address register.
    ctx->EmitFixedMove();
    RunClean();
    EXPECT_EQ(m->Lane(0, 0xFFF9, 0), 0.0f);
    EXPECT_EQ(m->Lane(0, 0xFFFA, 1), 0.0f);

    // Kill only: ADD into 0xFFFE.y (kind 3), nothing into x.
    const struct {
        int kills, depthWrites;
        bool x, y;
    } rows[] = {{1, 0, false, true}, {1, 2, true, true}, {0, 1, true, false}, {0, 0, false, false}};
    for (const auto& r : rows) {
        Restart();
        ctx->m_iKillTestCount = r.kills;
        ctx->m_iDepthWriteCount = r.depthWrites;
        ctx->EmitDepthKillOutput();
        m->SetLane(0, 0xFFF9, 0, 1.0f);
        m->SetLane(0, 0xFFF9, 1, 0.0f);
        m->SetLane(0, 0xFFF8, 0, 0.25f);
        RunClean();
        EXPECT_EQ(m->Written(3, 0xFFFE, 0), r.x) << r.kills << r.depthWrites;
        EXPECT_EQ(m->Written(3, 0xFFFE, 1), r.y) << r.kills << r.depthWrites;
        if (r.y) {
            EXPECT_EQ(m->Lane(3, 0xFFFE, 1), 1.0f);
        }
        if (r.x) {
            EXPECT_EQ(m->Lane(3, 0xFFFE, 0), 0.25f);
        }
    }
    // The forced kill result: the zeroed kill register is added.
    Restart();
    ctx->EmitDepthKillInit();
    ctx->EmitDepthKillOutput();
    m->SetLane(0, 0xFFF9, 1, 0.0f);
    RunClean();
    EXPECT_EQ(m->Lane(3, 0xFFFE, 1), 0.0f);
}

TEST_F(LoweringTest, OutputMoves) {
    const struct {
        int stage;
        uint32_t version, masks0, masks1;
        std::vector<Step> steps;
    } rows[] = {
        // A vertex program's output 1 with mask x, z.
        {1, 0x300, 0x50, 0, {{kTraceUnary, 1, 0x30050002, 0x00A0FFDA, 0, 0}}},
        // A version-3.0 pixel program moves the whole register.
        {0, 0x300, 0x3, 0, {{kTraceUnary, 1, 0x300F0000, 0x00E4FFD8, 0, 0}}},
        // Shader model 4.0: the mask and its swizzle.
        {0, 0x400, 0x3, 0, {{kTraceUnary, 1, 0x30030000, 0x0054FFD8, 0, 0}}},
        // Output 15 of a pixel program is never moved; of a vertex program it is.
        {0, 0x400, 0, 0xF0000000, {}},
        {1, 0x400, 0, 0xF0000000, {{kTraceUnary, 1, 0x300F001E, 0x00E4FFF6, 0, 0}}},
    };
    for (const auto& r : rows) {
        Restart();
        ctx->m_iProgramKind = r.stage;
        ctx->m_uiVersion = r.version;
        ctx->m_auiOutputMasks[0] = r.masks0;
        ctx->m_auiOutputMasks[1] = r.masks1;
        ctx->EmitOutputMoves();
        EXPECT_EQ(Steps(), r.steps) << r.stage << " " << r.version;
    }
}

}  // namespace
