// Shader-model-4.0 relative addressing and value views: select chains,
// dropped and kept sources, the scatter of an indexed destination, the
// integer output conversion and the conversion planning.
#include "tests/shader_codegen_ir/CodeGenKit.h"

#include <set>

#include "shader/codegen/Sm4Input.h"
#include "shader/codegen/Sm4Views.h"

namespace {

using namespace cgtest;

class Sm4ViewTest : public CodeGenTest {
protected:
    static Sm4Instruction Instr(uint32_t op) {
        Sm4Instruction i = {};
        i.m_ucOpcode = static_cast<MUINT8>(op);
        return i;
    }
    static Sm4Operand Operand(uint32_t type, uint32_t index, uint32_t mask = 0xF) {
        Sm4Operand o = {};
        o.m_ucType = static_cast<MUINT8>(type);
        o.m_aIndex[0].m_uiValue = index;
        o.m_ucMask = static_cast<MUINT8>(mask);
        return o;
    }
    // The registers the nodes of the current block write.
    std::set<uint32_t> DestRegisters() const {
        std::set<uint32_t> s;
        for (const CodeGenHwInstr* n : HwNodes()) s.insert(n->m_uiDest & 0xFFFF);
        return s;
    }
};

// Over 100 reachable registers only 64 elements are compared.
TEST_F(Sm4ViewTest, SelectChainOfSixtyFourElements) {
    OperandWord src = 0x00E40010;  // element 0 at register 0x10
    OperandWord index = 0x00004020;
    ctx->ExpandIndexedSource(&src, &index, 0x1, 1, 0, 100);
    const auto nodes = HwNodes();
    ASSERT_EQ(nodes.size(), 2u + 64 * 2);  // the counter, the accumulator, then select and step per element
    EXPECT_EQ(index, kEmptyOperand);
    EXPECT_EQ(src, 0x00E48004u);  // the last accumulator written, read straight
    EXPECT_EQ(ctx->m_uiNextTemporary, 0x8008u);
    // The selects read elements 0 to 63 in order.
    for (uint32_t k = 0; k < 64; ++k) {
        const CodeGenHwInstr& sel = *nodes[2 + 2 * k];
        EXPECT_EQ(sel.GetOpcode(), 26u);
        EXPECT_EQ(sel.m_ucSelector >> 5, 4u);  // EQ
        bool reads = false;
        for (HwSrc f : {kSrcA, kSrcB, kSrcC}) reads |= (sel.Src(f) & 0xFFFF) == 0x10 + 2 * k;
        EXPECT_TRUE(reads) << k;
    }
    // The integer view: two parts per element.
    ctx->Reset();
    src = 0x00E40010;
    index = 0x00004020;
    ctx->ExpandIndexedSource(&src, &index, 0x1, 0, 1, 3);
    EXPECT_EQ(HwNodes().size(), 3u + 3 * 3);
}

TEST_F(Sm4ViewTest, RelativeSourcesKeptOrDropped) {
    ASSERT_EQ(ctx->m_mIndexableTemps.Insert(2, CgIndexableArray{0x1FF0, 8}), 1u);
    ctx->m_uiIcbBase = 0x2000F000;
    ctx->m_uiIcbEntries = 4;
    ctx->m_auiInputRanges[3] = 1;
    CodeGenInstr rec;
    Sm4Instruction in = Instr(0);
    // 0: an array absent from the map; 1: an input at number 32; 2: a
    // constant-buffer element; 3: the immediate constant buffer; 4 never.
    rec.m_auiSrc[0] = 0x00E41F00;
    in.m_aSrc[0] = Operand(kSm4IndexableTemp, 7);
    rec.m_auiSrc[1] = 0x00E40000 | (kSm4InputBase + 64);
    in.m_aSrc[1] = Operand(kSm4Input, 32);
    rec.m_auiSrc[2] = 0x20E41004;
    in.m_aSrc[2] = Operand(kSm4ConstantBuffer, 1);
    rec.m_auiSrc[3] = 0x20E4F002;
    in.m_aSrc[3] = Operand(kSm4ImmediateConstantBuffer, 0);
    rec.m_auiSrc[4] = 0x00E41FF2;
    for (int k = 0; k < 5; ++k) rec.m_auiSrcIndex[k] = 0x00004020;
    ctx->ExpandRelativeSources(rec, in, 0xF, 1, 0);
    EXPECT_EQ(rec.m_auiSrc[0], kEmptyOperand);
    EXPECT_EQ(rec.m_auiSrcIndex[0], kEmptyOperand);
    EXPECT_EQ(rec.m_auiSrc[1], kEmptyOperand);
    EXPECT_EQ(rec.m_auiSrc[2], 0x20E41004u);
    EXPECT_EQ(rec.m_auiSrcIndex[2], 0x00004020u);
    EXPECT_EQ(rec.m_auiSrc[3], 0x00E48000u);  // the temporary holding the chain's result
    EXPECT_EQ(rec.m_auiSrcIndex[3], kEmptyOperand);
    EXPECT_EQ(rec.m_auiSrc[4], 0x00E41FF2u);
    EXPECT_EQ(rec.m_auiSrcIndex[4], 0x00004020u);
    EXPECT_EQ(ctx->m_uiNextTemporary, 0x8000u + 2 + 8);
    // An input range: undeclared inputs move the first reachable one up.
    ctx->Reset();
    ctx->m_auiInputRanges[3] = ctx->m_auiInputRanges[4] = 1;
    CodeGenInstr r2;
    Sm4Instruction i2 = Instr(0);
    r2.m_auiSrc[0] = 0x00E40000 | (kSm4InputBase + 2);
    i2.m_aSrc[0] = Operand(kSm4Input, 1);
    r2.m_auiSrcIndex[0] = 0x00004020;
    ctx->ExpandRelativeSources(r2, i2, 0x1, 1, 0);
    EXPECT_EQ(r2.m_auiSrc[0], 0x00E48000u);
    bool readsInput3 = false;
    for (const CodeGenHwInstr* n : HwNodes())
        for (HwSrc f : {kSrcA, kSrcB, kSrcC}) readsInput3 |= (n->Src(f) & 0xFFFF) == kSm4InputBase + 6;
    EXPECT_TRUE(readsInput3);
}

TEST_F(Sm4ViewTest, ScatterWritesEveryReachableElement) {
    ASSERT_EQ(ctx->m_mIndexableTemps.Insert(1, CgIndexableArray{0x1FE0, 3}), 1u);
    ctx->ScatterIndexedDest(1, 0x000F1FE0, 0x00004040, 0x00E40050, 1, 0, 0);
    const std::set<uint32_t> d = DestRegisters();
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_TRUE(d.count(0x1FE0 + 2 * k)) << k;
        EXPECT_TRUE(d.count(0x1FE1 + 2 * k)) << k;
    }
    EXPECT_FALSE(d.count(0x1FE6));
    EXPECT_EQ(ctx->m_uiNextTemporary, 0x8006u);
    // An array absent from the map emits nothing.
    ctx->Reset();
    ctx->ScatterIndexedDest(9, 0x000F1FE0, 0x00004040, 0x00E40050, 1, 0, 0);
    EXPECT_EQ(HwNodes().size(), 0u);
}

// A float result written to a pixel output of class 2 goes through the
// class-2 clamp and scale.
TEST_F(Sm4ViewTest, IntegerOutputClassConversion) {
    Sm4StageRecord stage = {};
    stage.m_aucOutput[1] = 2;
    ctx->m_iProgramKind = 0;
    ctx->SyncValueView(0x000FFFDA, 0xF, 0, 1, &stage);
    const auto nodes = HwNodes();
    std::set<uint32_t> constants;
    for (const CodeGenHwInstr* n : nodes)
        for (HwSrc f : {kSrcD, kSrcE}) constants.insert(n->Src(f) & kIdentityMask);
    EXPECT_TRUE(constants.count(0x2000FA02));  // the class-2 bound
    EXPECT_TRUE(constants.count(0x2000F9FC));  // the no-match value
    const CodeGenHwInstr& last = *nodes.back();
    EXPECT_EQ(last.m_uiDest & 0xFFFF, 0xFFDBu);
    EXPECT_EQ(last.GetOpcode(), 1u);  // the scale
    // A vertex program, or an output of class 0: the views' own builders.
    ctx->Reset();
    ctx->m_iProgramKind = 1;
    ctx->SyncValueView(0x000FFFDA, 0xF, 0, 1, &stage);
    const auto split = HwNodes();
    ASSERT_FALSE(split.empty());
    EXPECT_EQ(split[0]->GetOpcode(), 20u);                         // the split of component x
    EXPECT_EQ(split[0]->m_uiSrcC & kIdentityMask & ~1u, 0xFFDAu);  // a half of the output register
}

TEST_F(Sm4ViewTest, ConversionPlanning) {
    // r0 written as float by an add, then read by an integer add; r1 by a
    // MOV; r2 overwritten before its integer reader.
    Sm4Instruction add = Instr(0);
    add.m_ucDestCount = 1;
    add.m_ucFloatResult = 1;
    add.m_aDest[0] = Operand(kSm4Temp, 0);
    Sm4Instruction iadd = Instr(30);
    iadd.m_ucSourceCount = 1;
    iadd.m_ucIntegerSources = 1;
    iadd.m_ucDestCount = 1;
    iadd.m_ucIntegerResult = 1;
    iadd.m_aDest[0] = Operand(kSm4Temp, 5);
    iadd.m_aSrc[0] = Operand(kSm4Temp, 0);
    Sm4Instruction mov = Instr(kSm4Mov);
    mov.m_ucDestCount = 1;
    mov.m_aDest[0] = Operand(kSm4Temp, 0);
    Sm4Instruction over = add;
    Sm4Instruction outputWrite = add;
    outputWrite.m_aDest[0] = Operand(kSm4Output, 1);
    const Sm4Instruction* list[] = {&add, &iadd, &mov, &iadd, &add, &over, &iadd, &outputWrite};
    Sm4Program prog;
    prog.m_uiKind = 0;
    for (const Sm4Instruction* i : list) ASSERT_TRUE(prog.Append(MNew<Sm4Instruction>(*i)));
    Sm4StageRecord stage = {};
    stage.m_aucOutput[1] = 2;
    ASSERT_EQ(ctx->PlanValueConversions(prog, &stage, nullptr), 1u);
    ASSERT_EQ(ctx->m_vTranslatorWords.Size(), 8u);
    const uint32_t expect[8] = {1, 0, 0, 0, 0, 1, 0, 1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ctx->m_vTranslatorWords[i], expect[i]) << i;
}

}  // namespace
