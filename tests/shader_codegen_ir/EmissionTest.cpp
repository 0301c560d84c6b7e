// The hardware nodes in the pass form and at emission: the records the walk
// builds, the registers a record gives back, the word sequences the record's
// flags ask for, and the extended node's seven words.
#include "tests/shader_codegen_ir/CodeGenKit.h"

#include <random>

namespace {

using namespace cgtest;

class EmissionTest : public CodeGenTest {
protected:
    // The records of one node walked at the top level (or inside a
    // conditional whose top word is `top`).
    void Build(RefCounted* node, PassContext& P, MUINT32 top = 0) {
        // A node on the test's stack gets a reference of its own, so that
        // the records releasing theirs never destroy it.
        if (node->RefCount() == 0) node->AddRef();
        P.m_pContext = ctx;
        if (top != 0) {
            ASSERT_EQ(P.PushCond(top), 1u);
        }
        ASSERT_EQ(node->Accept(P), 1u);
    }
};

TEST_F(EmissionTest, OperandOrderAndImplicitSource) {
    CodeGenHwInstr n;
    n.m_uiSrcB = 0x0C000004;
    n.m_uiSrcE = 0x2400F9C2;
    n.m_ausModifier[kSrcB] = 0x6;
    n.m_ucSelector = 26;  // reads p0 half 1 lane 0
    n.m_uiDest = 0x04000010;
    PassContext P;
    Build(&n, P);
    ASSERT_EQ(P.m_passForm.Size(), 1u);
    const IrInstr& I = P.m_passForm[0];
    ASSERT_EQ(I.OperandCount(), 3u);
    EXPECT_EQ(I.Operand(0), 0x0C000004u);
    EXPECT_EQ(I.Operand(1), 0x2400F9C2u);
    EXPECT_EQ(I.Operand(2), 0x64000001u);
    EXPECT_EQ(I.m_operands.Entry(0).m_uiFlags & 0xF, 0x6u);
    EXPECT_EQ(I.OpenEntry().m_uiFlags & 0xF, 0x4u);  // the selector mask lands on the open entry
    EXPECT_EQ(I.m_uiDest, 0x04000010u);
    EXPECT_EQ(I.m_pNode, &n);
}

TEST_F(EmissionTest, ConditionalWritesMerge) {
    for (OperandWord dest : {0x0C000010u, 0x3C000002u}) {
        CodeGenHwInstr n;
        n.m_ucSelector = kLaneCodeBoth;
        n.m_uiDest = dest;
        n.m_ucStatus = kStatusConditional;
        PassContext P;
        Build(&n, P);
        const IrInstr& I = P.m_passForm[0];
        EXPECT_EQ(I.m_uiConditional, 1u);
        if (OperandKindOf(dest) == kKindOutput) {
            EXPECT_EQ(I.GetMergeOperand(), kEmptyOperand);
        } else {
            EXPECT_EQ(I.GetMergeOperand(), dest);
            EXPECT_EQ(I.m_operands.Entry(I.m_usMergeEntry).m_uiFlags & 0xF, 14u);
        }
    }
    // A mode-2 node inside a conditional whose top word is 0 reads the
    // second predicate register and merges; with a nonzero top word not.
    for (MUINT32 top : {0u, 1u}) {
        CodeGenHwInstr n;
        n.m_ucSelector = kLaneCodeBoth;
        n.m_uiDest = 0x0C000010;
        n.m_ucStatus = kStatusMode2;
        PassContext P;
        Build(&n, P, top);
        const IrInstr& I = P.m_passForm[0];
        EXPECT_EQ(I.m_uiMergeFlag, top == 0 ? 1u : 0u);
        EXPECT_EQ(I.OperandCount(), top == 0 ? 2u : 0u);
        if (top == 0) {
            EXPECT_EQ(I.Operand(0), 0xD8000000u);
            EXPECT_EQ(I.m_operands.Entry(0).m_uiFlags & 0xF, 15u);
            EXPECT_EQ(I.GetMergeOperand(), 0x0C000010u);
        }
    }
}

TEST_F(EmissionTest, LoopCounterOperandsAndOutputLanes) {
    CodeGenHwInstr n;
    n.m_uiSrcA = 0x5C00C002;  // output class, register 2
    n.m_uiDest = 0x0C00FFDA;  // both lanes of output 1
    PassContext P;
    ASSERT_EQ(P.PushCounter(3), 1u);
    Build(&n, P);
    EXPECT_EQ(P.m_passForm[0].Operand(0), 0x0C00FFE0u);
    EXPECT_EQ(P.m_ullOutputLanes, 0x30u);
    // The clamp at 0xFFFF.
    CodeGenHwInstr m;
    m.m_uiSrcA = 0x5400FFF0;
    PassContext Q;
    ASSERT_EQ(Q.PushCounter(200), 1u);
    Build(&m, Q);
    EXPECT_EQ(Q.m_passForm[0].Operand(0), 0x0400FFFFu);
}

TEST_F(EmissionTest, KindsAndSecondRecords) {
    // A predicate-reading secondary of unit 9: a second record writing the
    // second predicate register from the first's destination.
    CodeGenHwInstr p;
    p.SetUnit(9);
    p.SetSecondaryOp(131);
    p.m_uiDest = 0x0C00FFFF;
    PassContext P;
    Build(&p, P);
    ASSERT_EQ(P.m_passForm.Size(), 2u);
    EXPECT_EQ(P.m_passForm[0].Operand(P.m_passForm[0].OperandCount() - 1), 0xD8000000u);
    EXPECT_EQ(P.m_passForm[1].m_uiKind, 16u);
    EXPECT_EQ(P.m_passForm[1].m_uiDest, 0xDC000000u);
    EXPECT_EQ(P.m_passForm[1].Operand(0), 0x0C00FFFFu);
    EXPECT_EQ(P.m_passForm[1].m_pNode, nullptr);
    // Unit 10 without an operation: kind 10; a copy form: kind 4 or 17.
    CodeGenHwInstr s;
    s.SetUnit(10);
    PassContext Q;
    Build(&s, Q);
    EXPECT_EQ(Q.m_passForm[0].m_uiKind, 10u);
    CodeGenHwInstr c;
    c.SetUnit(4);
    c.SetOpcode(20);
    c.m_uiControl |= (1u << 9) | (1u << 13);
    c.m_ucSelector = 29;
    c.m_ucStatus = kStatusMode2;
    for (MUINT32 top : {0u, 1u}) {
        PassContext R;
        Build(&c, R, top);
        EXPECT_EQ(R.m_passForm[0].m_uiKind, top != 0 ? 4u : 17u);
    }
    // A sample of dimension 3: two records, the destination's halves.
    CodeGenSampleInstr smp;
    smp.m_auiResourceInfo[3] = 3u << 6;
    smp.m_uiCoord0 = 0x10000004;
    smp.m_uiCoord1 = 0x10000005;
    smp.m_uiResource = 0x7C000002;
    smp.m_uiDest = 0x0C000020;
    PassContext S;
    Build(&smp, S);
    ASSERT_EQ(S.m_passForm.Size(), 2u);
    for (MUINT32 i = 0; i < 2; ++i) {
        const IrInstr& I = S.m_passForm[i];
        EXPECT_EQ(I.m_uiKind, 1u);
        EXPECT_EQ(I.Operand(0), 0x1C000004u);
        EXPECT_EQ(I.Operand(1), 0x14000005u);
        EXPECT_EQ(I.Operand(2), 0x7C000002u);
        EXPECT_EQ(I.m_uiDest, 0x0C000020u + i);
        EXPECT_EQ(I.m_uiPairing, i == 0 ? 1u : 0u);
    }
}

// ---- emission

TEST_F(EmissionTest, RegistersOfTheRecord) {
    Program program;
    // srcA absent, srcB present: srcB takes operand 0; the implicit source
    // after srcE takes the next one, and another half remaps the selector.
    CodeGenHwInstr n;
    n.m_uiSrcB = 0x0C000004;
    n.m_uiSrcE = 0x2400F9C2;
    n.m_ucSelector = 24;  // p0 half 0, lane 0
    n.m_uiDest = 0x0C000010;
    IrInstrTemp I;
    I->m_uiDest = 0x0C000005;
    I->AddOperand(0x0C000009);
    I->AddOperand(0x2400F9C4);
    I->AddOperand(0x64000001);  // the predicate moved to half 1
    ASSERT_EQ(n.Expand(*program, I.Get()), 1u);
    const WordFields f = DecodeWord(program.Word(0));
    EXPECT_EQ(f.rB, 9u);
    EXPECT_EQ(f.rC, 0xF9C4u & 0x7F);
    EXPECT_EQ(f.rDest, 5u);
    EXPECT_EQ(f.selector & 31, 26u);
    EXPECT_EQ(n.m_uiSrcB, 0x0C000004u);  // the node itself never changes
}

TEST_F(EmissionTest, SelectSplitAndPadding) {
    CodeGenHwInstr n;
    n.SetUnit(10);
    n.SetOpcode(25);
    n.m_uiSrcB = 0x08000006;  // lane 1
    n.m_uiSrcC = 0x0C000008;
    n.m_uiDest = 0x0C000010;
    IrInstrTemp I;
    I->m_uiDest = 0x0C000010;
    I->AddOperand(0x08000006);
    I->AddOperand(0x0C000008);
    I->m_uiModeCopy = 1;
    Program program;
    ASSERT_EQ(n.Expand(*program, I.Get()), 1u);
    ASSERT_EQ(program->m_uiWordCount, 2u);
    const WordFields a = DecodeWord(program.Word(0)), b = DecodeWord(program.Word(1));
    EXPECT_EQ(a.selector & 31, 30u);
    EXPECT_EQ(a.rC, 6u);
    EXPECT_EQ(b.selector & 31, 29u);
    EXPECT_EQ(b.rC, 8u);
    EXPECT_EQ(a.opcode, 20u);
    EXPECT_EQ(a.unit, 10u);

    // The secondary 136/137 flag: two identical empty unit-10 words first.
    CodeGenHwInstr d;
    d.SetUnit(8);
    d.SetSecondaryOp(136);
    IrInstrTemp J;
    J->m_uiSecondaryOp = 1;
    Program p2;
    ASSERT_EQ(d.Expand(*p2, J.Get()), 1u);
    ASSERT_EQ(p2->m_uiWordCount, 3u);
    EXPECT_EQ(p2.Word(0), 0xA000000FFFFF8000ull);
    EXPECT_EQ(p2.Word(1), p2.Word(0));
    EXPECT_EQ(p2->m_ucFlags & kHwFlagNoOptimize, kHwFlagNoOptimize);
}

TEST_F(EmissionTest, DestinationMaskAndModeRemaps) {
    CodeGenHwInstr n;
    n.m_ucDestMask = 1;  // p0 half 0, lane 0
    n.m_ucPlacement = kPlaceDest;
    IrInstrTemp I;
    I->m_uiDest = 0x64000001;
    Program program;
    ASSERT_EQ(n.Expand(*program, I.Get()), 1u);
    EXPECT_EQ(DecodeWord(program.Word(0)).rDest, 4u);

    for (uint32_t unit : {10u, 5u}) {
        CodeGenHwInstr m;
        m.SetUnit(unit);
        if (unit == 5) m.m_ucStatus = kStatusMode2;
        IrInstrTemp K;
        K->m_uiMergeFlag = unit == 10 ? 1 : 0;
        Program p;
        ASSERT_EQ(m.Expand(*p, K.Get()), 1u);
        EXPECT_EQ(DecodeWord(p.Word(0)).unit, unit == 10 ? 4u : 11u);
    }
}

TEST_F(EmissionTest, ExtendedNodeSequence) {
    CodeGenInstr R = Record(0, Dest(3, 0x4), Temp(5), Temp(6));
    CodeGenHwInstrEx* head = CodeGenHwInstrEx::Create();
    CodeGenHwInstrEx* comp = CodeGenHwInstrEx::Create();
    head->InitHead(R);
    comp->InitComponent(R);
    EXPECT_EQ(comp->m_uiDest, 0x04040007u);  // z: the second half, lane 0 (the mask kept)
    EXPECT_EQ(comp->m_ucSelector & 31, 29u);
    PassContext P;
    Build(head, P);
    Build(comp, P);
    ASSERT_EQ(P.m_passForm.Size(), 2u);
    EXPECT_EQ(P.m_passForm[0].m_uiKind, 31u);
    EXPECT_EQ(P.m_passForm[1].m_uiKind, 32u);
    Program program;
    ASSERT_EQ(head->Expand(*program, P.m_passForm[0]), 1u);
    EXPECT_EQ(program->m_uiWordCount, 0u);
    ASSERT_EQ(comp->Expand(*program, P.m_passForm[1]), 1u);
    ASSERT_EQ(program->m_uiWordCount, 7u);
    EXPECT_EQ(program->m_usEmissionMark, 0);
    EXPECT_EQ(program->m_ucMarkedIndex, 1);
    EXPECT_EQ(program->m_ucGroupLength, 7);
    EXPECT_EQ(program->m_ucFlags & kHwFlagNoOptimize, kHwFlagNoOptimize);
    const WordFields w2 = DecodeWord(program.Word(1)), w7 = DecodeWord(program.Word(6));
    EXPECT_EQ(w2.rDest, 61u);
    EXPECT_EQ(w2.selector & 31, 29u);
    EXPECT_EQ(w7.rDest, 33u);
    EXPECT_EQ(w7.selector & 31, 29u);
    EXPECT_EQ(w7.rC, 12u);  // the second source
    for (int i = 3; i < 6; ++i) EXPECT_EQ(program.Word(i), program.Word(2));
    EXPECT_EQ(DecodeWord(program.Word(2)).rDest, 7u);
    EXPECT_EQ(DecodeWord(program.Word(2)).rC, 33u);
    EXPECT_EQ(DecodeWord(program.Word(0)).rDest, 12u);
    head->Release();
    comp->Release();
    // w alone: lane 1 and selector 30; x: the register itself, lane 0.
    for (uint32_t mask : {0x8u, 0x1u}) {
        CodeGenHwInstrEx e;
        e.InitComponent(Record(0, Dest(3, mask), Temp(5), Temp(6)));
        EXPECT_EQ(e.m_uiDest, mask == 8 ? 0x08080007u : 0x04010006u);
        EXPECT_EQ(e.m_ucSelector & 31, mask == 8 ? 30u : 29u);
    }
    // A full program stops the sequence with 0.
    Program full;
    for (int i = 0; i < 253; ++i) full->AppendInstruction(0);
    CodeGenHwInstrEx f;
    f.InitComponent(R);
    IrInstrTemp I;
    EXPECT_EQ(f.Expand(*full, I.Get()), 0u);
}

// A node walked into its record and expanded with it unchanged writes what
// its own encoder writes: random programs from the appenders.
TEST_F(EmissionTest, ExpandOfAnUnchangedRecordIsTheEncoding) {
    std::mt19937 rng(9);
    using Appender = void (CodeGenContext::*)(CodeGenInstr&);
    const struct {
        Appender a;
        uint32_t op;
    } forms[] = {{&CodeGenContext::AppendUnary, 1},
                 {&CodeGenContext::AppendUnary, 92},
                 {&CodeGenContext::AppendMulMinMax, 5},
                 {&CodeGenContext::AppendMulMinMax, 11},
                 {&CodeGenContext::AppendBinary, 3},
                 {&CodeGenContext::AppendTernaryB, 4},
                 {&CodeGenContext::AppendTernaryB, 88},
                 {&CodeGenContext::AppendSetPredicate, 94},
                 {&CodeGenContext::AppendDot, 90},
                 {&CodeGenContext::AppendLogicOp, 0},
                 {&CodeGenContext::EmitTempSequence2, 6},
                 {&CodeGenContext::EmitTempSequenceLog, 15},
                 {&CodeGenContext::EmitTempSequenceSinOrCos, 286},
                 {&CodeGenContext::EmitTempSequenceCrs, 33}};
    for (int round = 0; round < 300; ++round) {
        ctx->Reset();
        for (int k = 0; k < 12; ++k) {
            const auto& f = forms[rng() % (sizeof forms / sizeof forms[0])];
            CodeGenInstr rec;
            rec.m_uiOpcode = f.op;
            rec.m_uiControl = ((rng() % 7) << 16) | (rng() % 16);
            // A predicate destination names the hardware's predicate p0: a
            // node stands for its record's predicate register, and the
            // expansion of one that lies elsewhere moves the node's mask.
            const MUINT32 reg = 2 * (rng() % 8);
            rec.m_auiDest[0] = ((1 + rng() % 15) << 16) | (f.op == 94 ? 0x60000000u : reg);
            for (int s = 0; s < 3; ++s)
                rec.m_auiSrc[s] = (rng() % 4 == 0 ? 0x20000000u : 0u) | ((rng() % 256) << 16) | (0x20 + 4 * s);
            rec.m_uiModeWord = rng() % 2;
            if (rng() % 3 == 0) {
                rec.m_uiPredicated = 1;
                rec.m_uiPredicate = 0x60E40000;
            }
            (ctx->*f.a)(rec);
            switch (rng() % 6) {
            case 0: ctx->AppendJump(0, 1, rng() % 40); break;
            case 1: ctx->AppendBoolBranch(rng() % 16, 1); break;
            case 2: ctx->AppendFlowOpen(rng() % 16, 1, static_cast<MINT32>(rng() % 3), nullptr); break;
            case 3: ctx->AppendSpecialAccumulate(0x30, 0, 0, rng() % 2); break;
            default: break;
            }
        }
        PassContext P;
        P.m_pContext = ctx;
        ASSERT_EQ(ctx->FirstBlock()->Accept(P), 1u);
        for (MUINT32 i = 0; i < P.m_passForm.Size(); ++i) {
            const IrInstr& I = P.m_passForm[i];
            if (I.m_pNode == nullptr) continue;
            Program expanded, encoded;
            ASSERT_EQ(I.m_pNode->Expand(*expanded, I), 1u);
            ASSERT_EQ(I.m_pNode->Encode(*encoded), 1u);
            // A secondary 136/137 operation is preceded by its two pad words.
            const MUINT32 pad = I.m_uiSecondaryOp != 0 ? 2 : 0;
            ASSERT_EQ(expanded->m_uiWordCount, encoded->m_uiWordCount + pad) << "record " << i;
            for (MUINT32 w = 0; w < encoded->m_uiWordCount; ++w)
                ASSERT_EQ(expanded.Word(w + pad), encoded.Word(w))
                    << "round " << round << " record " << i << std::hex << " word " << encoded.Word(w);
        }
    }
}

}  // namespace
