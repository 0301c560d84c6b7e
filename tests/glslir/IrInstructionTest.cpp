// The instruction: its 93-word record, taking results back from its node,
// its group node (pass-node conversion), the statement-stack search and the
// printer's golden lines.
#include <gtest/gtest.h>

#include "Common/ICD/GLSLCompiler/Tolvan/FinalCodePrinter.h"
#include "IrTestSupport.h"

namespace {

using tb::IrReg;
using tb::IrSwizzle;
using tb::IrTemp;

// Puts an instruction through one operation at a time and compares what it leaves: record words,
// node operands or printed text. The record test fills the fields with distinct numbers, writes
// them as tokens and reads them back into other instructions. The node tests visit a group in the
// mode that builds nodes and take the result from the context's node list, or hand a finished node
// to updateFromNode. The printer tests drain the sink with takeDebug after printing, so an
// expectation sees just the text printed since the last drain.
class IrInstructionTest : public IrTest {};

// An operand whose words are base, base + 1, ... so that every position shows.
IrOperand Distinct(MUINT32 uiBase) {
    // Fourteen words are a whole operand as a record stores it. Distinct(600) holds 600 to 613,
    // and its registerNumber reads 602, because that field is word 2.
    MUINT32 w[14];
    for (MUINT32 i = 0; i < 14; ++i) w[i] = uiBase + i;
    IrOperand op;
    op.fromWords(w);
    return op;
}

TEST_F(IrInstructionTest, RecordWordsAndReadBack) {
    IrInstruction* pInsn = IrInstruction::create();
    ASSERT_NE(pInsn, nullptr);
    // A new instruction is not all zeros: the fourth source modifier starts with the source flag
    // and the line starts at -1. Code that compares or writes new records must expect both.
    EXPECT_EQ(pInsn->srcModifier[3], static_cast<MUINT32>(IrModifierSourceFlag));
    EXPECT_EQ(pInsn->line, -1);
    pInsn->opcode = 0x1234;
    pInsn->compare = 0x56;
    pInsn->resultModifier = 0x7;
    pInsn->resultShift = 0x8;
    pInsn->setFlagsWord(0xABCD0003);
    pInsn->writablePredicate() = Distinct(100);
    pInsn->predicateModifier = 0x11;
    pInsn->dest = Distinct(200);
    for (MUINT32 i = 0; i < 4; ++i) {
        // The bases 300, 400, 500 and 600 lie further apart than the 14 words of an operand, so no
        // number occurs in two sources and a misplaced word names its origin.
        pInsn->src[i] = Distinct(300 + 100 * i);
        pInsn->srcModifier[i] = 0x20 + i;
    }
    pInsn->setSourceLoc(77, 5);

    IrWordVector tokens;
    // One word in front of the record shows that writeTokens appends behind what the vector
    // already holds: 1 + 93 gives the 94 checked below. The later read must then start at cursor
    // 1.
    ASSERT_TRUE(tokens.append(0xEEEEEEEE));
    ASSERT_TRUE(pInsn->writeTokens(tokens));
    ASSERT_EQ(tokens.size(), 94u);
    const MUINT32* w = tokens.data() + 1;
    // The first word packs four fields: the opcode 0x1234 in the low 16 bits, the comparison 0x56
    // in bits 16 to 23, the result modifier 7 in bits 24 to 27 and the shift 8 in the top four.
    EXPECT_EQ(w[0], 0x87561234u);
    EXPECT_EQ(w[1], 0xABCD0003u);
    // The predicate takes words 2 to 15 and its modifier word 16, the destination 17 to 30 and the
    // sources 31 to 86. Source 3 begins at 31 + 14 * 3 = 73. The four source modifiers follow from
    // 87, then the line and the string index.
    for (MUINT32 i = 0; i < 14; ++i) {
        EXPECT_EQ(w[2 + i], 100 + i);
        EXPECT_EQ(w[17 + i], 200 + i);
        for (MUINT32 s = 0; s < 4; ++s) EXPECT_EQ(w[31 + 14 * s + i], 300 + 100 * s + i);
    }
    EXPECT_EQ(w[16], 0x11u);
    for (MUINT32 s = 0; s < 4; ++s) EXPECT_EQ(w[87 + s], 0x20 + s);
    EXPECT_EQ(w[91], 77u);
    EXPECT_EQ(w[92], 5u);

    // 93 words (no word after the record) fail; 94 succeed and move the cursor by 93.
    IrInstruction* pRead = IrInstruction::create();
    MUINT32 uiCursor = 0;
    EXPECT_FALSE(pRead->readTokens(IrTokenSpan(w, 93), uiCursor));
    EXPECT_GT(uiCursor, 0u) << "the steps before the failing one advanced the cursor";
    EXPECT_LT(uiCursor, 93u);
    ASSERT_TRUE(tokens.append(IrTokenEnd));
    // A failed read does not put the cursor back, so the caller has to set it again before another
    // try. Here 1 skips the leading word, and the successful read ends at 1 + 93 = 94.
    uiCursor = 1;
    ASSERT_TRUE(pRead->readTokens(tokens, uiCursor));
    EXPECT_EQ(uiCursor, 94u);
    IrWordVector again;
    // Writing the instruction that was just read and comparing all 372 bytes checks each field of
    // the record at once, including those without an expectation of their own.
    ASSERT_TRUE(pRead->writeTokens(again));
    EXPECT_EQ(memcmp(again.data(), w, 93 * 4), 0);
    EXPECT_FALSE(pRead->readTokens(IrTokenSpan(), uiCursor));

    IrInstruction* pClone = IrInstruction::clone(*pInsn);
    ASSERT_NE(pClone, nullptr);
    EXPECT_EQ(pClone->line, 77);
    EXPECT_EQ(pClone->stringIndex, 5);
    // Sources 2 and 3 and the predicate are kept apart from the instruction:
    // a clone has copies of its own, which it can change alone.
    IrWordVector cloned;
    ASSERT_TRUE(pClone->writeTokens(cloned));
    EXPECT_EQ(memcmp(cloned.data(), w, 93 * 4), 0);
    pClone->src[3] = Distinct(900);
    pClone->writablePredicate() = Distinct(950);
    EXPECT_EQ(pInsn->src[3].registerNumber, 602u);
    EXPECT_EQ(pInsn->predicate().registerNumber, 102u);

    // A record without sources 2 and 3 and without a predicate read over an
    // instruction that had them leaves them absent, as it reads.
    IrInstruction* pTwo = IrInstruction::create();
    ASSERT_NE(pTwo, nullptr);
    pTwo->opcode = IrOpAdd;
    pTwo->dest = Distinct(200);
    pTwo->src[0] = Distinct(300);
    pTwo->src[1] = Distinct(400);
    IrWordVector two;
    // The order matters: the leading word puts the record at index 1, and the end word gives the
    // reader the word it demands after a record. The && chain stops at the first append that
    // fails.
    ASSERT_TRUE(two.append(0xEEEEEEEE) && pTwo->writeTokens(two) && two.append(IrTokenEnd));
    uiCursor = 1;
    // pRead still holds the four sources and the predicate of the earlier read. A new instruction
    // would have them absent anyway and could not show that reading clears them.
    ASSERT_TRUE(pRead->readTokens(two, uiCursor));
    EXPECT_FALSE(pRead->src[2].present());
    EXPECT_FALSE(pRead->src[3].present());
    EXPECT_FALSE(pRead->predicate().present());
    IrWordVector twoAgain;
    ASSERT_TRUE(pRead->writeTokens(twoAgain));
    EXPECT_EQ(memcmp(twoAgain.data(), two.data() + 1, 93 * 4), 0);
}

TEST_F(IrInstructionTest, UpdateFromNodeTakesExactlyTheInstructionsOperands) {
    IrInstruction* pInsn = builder->emit(IrOpAdd, IrTemp(10, IrMaskXYZW), {IrTemp(7), IrTemp(8)});
    pInsn->predicated = 1;
    pInsn->writablePredicate() = IrReg(IrRegPredicate, 9, IrMaskXYZW, 0);
    IrInstructionGroupNode* pNode = IrInstructionGroupNode::create();
    pNode->statement = pInsn;
    IrOperand a = IrTemp(7);
    a.index = 12;  // an SSA version
    // The inputs follow the order that updateFromNode relies on: the sources, then the predicate
    // if the instruction is predicated, then the group predicate. The fourth input therefore must
    // not end up as a third source.
    pNode->addInput(a);
    pNode->addInput(IrTemp(21));
    pNode->addInput(IrReg(IrRegPredicate, 22));
    pNode->addInput(MakeGroupPredicateOperand(900));
    pNode->addOutput(IrTemp(10));
    // A non-zero merge mask is the instruction's real write mask and wins over the output's own,
    // so xyzw becomes xy. With the merge mask at 0, as set further down, the output's mask z is
    // taken instead.
    pNode->setMergeMask(0, IrMaskX | IrMaskY);
    ASSERT_TRUE(pInsn->updateFromNode(pNode));
    EXPECT_EQ(pInsn->src[0].index, 7u) << "SSA indices do not travel back";
    EXPECT_EQ(pInsn->src[1].registerNumber, 21u);
    EXPECT_FALSE(pInsn->src[2].present()) << "only the instruction's two sources";
    EXPECT_EQ(pInsn->predicate().registerNumber, 22u);
    EXPECT_EQ(pInsn->dest.writeMask, static_cast<MUINT32>(IrMaskX | IrMaskY));
    pNode->setMergeMask(0, 0);
    pNode->output(0)->writeMask = IrMaskZ;
    ASSERT_TRUE(pInsn->updateFromNode(pNode));
    EXPECT_EQ(pInsn->dest.writeMask, static_cast<MUINT32>(IrMaskZ));
    // The node must still point to a statement: without one the update is refused.
    pNode->statement = nullptr;
    EXPECT_FALSE(pInsn->updateFromNode(pNode));
}

TEST_F(IrInstructionTest, FindEnclosingKindAndSwizzleLetters) {
    IrWalkContext ctx(&sink);
    EXPECT_EQ(ctx.findEnclosingKind(IrKindLoop), -1);
    ctx.pushStatement(IrLoopGroup::create());
    ctx.pushStatement(IrSelectionGroup::create());
    ctx.pushStatement(IrLoopGroup::create());
    // Positions count from the bottom of the stack and the search returns the lowest match. With
    // loops at 0 and 2 the answer is 0, the outermost loop, not the one pushed last.
    EXPECT_EQ(ctx.findEnclosingKind(IrKindLoop), 0);
    EXPECT_EQ(ctx.findEnclosingKind(IrKindSelection), 1);
    EXPECT_EQ(ctx.findEnclosingKind(IrKindFunction), -1);
    // A swizzle has two bits for each component, x lowest. Component 1 is outside the mask x and
    // gives an underscore whatever its bits say. In 0x1B the lowest two bits are 3, so component 0
    // reads w.
    EXPECT_EQ(FinalCodePrinter::swizzleChar(0xE4, IrMaskX, 1), '_');
    EXPECT_EQ(FinalCodePrinter::swizzleChar(0x1B, IrMaskXYZW, 0), 'w');
}

// The node an instruction builds in a walk of mode 2, alone in a group.
IrGroupNode* BuildNode(IrTest& t, TInfoSink& sink, IrInstruction* pInsn, MUINT32 uiConditionFlag, bool* pbBuilt) {
    IrGroup* pGroup = IrGroup::create();
    pGroup->conditionFlag = uiConditionFlag;
    pGroup->groupId = 5;
    pGroup->appendChild(pInsn);
    IrWalkContext ctx(&sink);
    ctx.mode = IrWalkBuildGroupNodes;
    ctx.groupPredicateNumber = 900;
    (void)t;
    *pbBuilt = pGroup->visit(ctx);
    return ctx.nodeHead != nullptr ? ctx.nodeHead->next : nullptr;
}

TEST_F(IrInstructionTest, PassNodes) {
    bool bBuilt = false;
    // mov r1.xy, r2: one source, the destination written whole, the old zw read back.
    IrInstruction* pMov = builder->emit(IrOpMov, IrTemp(1, IrMaskX | IrMaskY), {IrTemp(2)});
    IrGroupNode* pNode = BuildNode(*this, sink, pMov, 0, &bBuilt);
    ASSERT_TRUE(bBuilt);
    EXPECT_EQ(pNode->getKind(), static_cast<MUINT32>(IrNodeInstruction));
    EXPECT_EQ(pNode->inputCount(), 1u);
    // The node claims all four components although the move writes xy: the missing zw come from
    // the merge operand, which is not counted among the inputs. The merge mask keeps the original
    // xy, from which updateFromNode can restore the destination.
    EXPECT_EQ(pNode->output(0)->writeMask, static_cast<MUINT32>(IrMaskXYZW));
    EXPECT_EQ(pNode->merge(0)->writeMask, static_cast<MUINT32>(IrMaskZ | IrMaskW));
    EXPECT_EQ(pNode->mergeMask(0), static_cast<MUINT32>(IrMaskX | IrMaskY));
    EXPECT_EQ(pNode->statement, pMov);
    EXPECT_EQ(pNode->inputPFlag(0), 1u);

    // The same move predicated: the predicate as the second source, the whole old value read.
    IrInstruction* pPredicated = IrInstruction::clone(*pMov);
    pPredicated->predicated = 1;
    pPredicated->writablePredicate() = IrReg(IrRegPredicate, 3);
    pPredicated->predicateModifier = 0;
    pNode = BuildNode(*this, sink, pPredicated, 0, &bBuilt);
    ASSERT_TRUE(bBuilt);
    EXPECT_EQ(pNode->inputCount(), 2u);
    EXPECT_EQ(pNode->input(1)->registerKind, static_cast<MUINT32>(IrRegPredicate));
    EXPECT_EQ(pNode->inputPFlag(1), 0u) << "from the predicate modifier's flag";
    EXPECT_TRUE(pNode->flags & IrNodeFlagPredicated);
    // Under a predicate even x and y may keep their old contents, so the merge operand reads all
    // four components rather than just zw.
    EXPECT_EQ(pNode->merge(0)->writeMask, static_cast<MUINT32>(IrMaskXYZW));

    // An add in a conditional group with a full mask still reads the old value, and the gp last.
    IrInstruction* pAdd = builder->emit(IrOpAdd, IrTemp(4), {IrTemp(5), IrTemp(6)});
    pNode = BuildNode(*this, sink, pAdd, 1, &bBuilt);
    ASSERT_TRUE(bBuilt);
    // The inputs are r5, r6 and the group predicate, in that order. The old value of r4 is needed
    // despite the full mask, because the add may be skipped when the group's condition is false.
    ASSERT_EQ(pNode->inputCount(), 3u);
    EXPECT_EQ(pNode->input(2)->registerNumber, 900u);
    EXPECT_EQ(pNode->inputPFlag(2), 0u);
    EXPECT_TRUE(pNode->merge(0)->present());
    EXPECT_TRUE(pNode->flags & IrNodeFlagConditional);

    // A break writes the gp operand.
    IrInstruction* pBreak = IrInstruction::create();
    pBreak->opcode = IrOpBreak;
    pNode = BuildNode(*this, sink, pBreak, 0, &bBuilt);
    ASSERT_TRUE(bBuilt);
    ASSERT_EQ(pNode->outputCount(), 1u);
    EXPECT_EQ(pNode->output(0)->registerKind, static_cast<MUINT32>(IrRegGroupPredicate));

    // A nop, a marker opcode and a call to an unknown function fail the walk.
    for (MUINT32 uiOpcode : {static_cast<MUINT32>(IrOpNop), static_cast<MUINT32>(IrOpLoopBegin), 0xFFFEu}) {
        IrInstruction* pBad = IrInstruction::create();
        pBad->opcode = static_cast<MUINT16>(uiOpcode);
        BuildNode(*this, sink, pBad, 0, &bBuilt);
        EXPECT_FALSE(bBuilt) << uiOpcode;
    }
    IrInstruction* pCall = IrInstruction::create();
    pCall->opcode = IrOpCall;
    pCall->src[0] = MakeLabelOperand(55);
    {
        IrGroup* pGroup = IrGroup::create();
        pGroup->appendChild(pCall);
        IrWalkContext ctx(&sink);
        prepare(ctx, IrWalkBuildGroupNodes);
        EXPECT_FALSE(pGroup->visit(ctx));
    }
}

TEST_F(IrInstructionTest, CallNodeTakesTheCalleesAndWhenAskedTheCallersEffects) {
    IrFunctionGroup* pCallee = builder->beginFunction(55);
    builder->end();
    IrOperand out = IrReg(IrRegOutput, 80);
    out.variableFlag = 1;
    pCallee->getSideEffects().findOrInsert(80, IrOperandEntry{out, IrSideEffectWritten});
    // This entry names no register and adds no input of its own. Its expand flag asks a call of
    // this function to take in the caller's effects too, which is how r81 gets into the node.
    pCallee->getSideEffects().findOrInsert(0, IrOperandEntry{IrOperand{}, IrSideEffectExpand});
    IrFunctionGroup* pCaller = builder->beginFunction(56);
    IrInstruction* pCall = builder->emit(IrOpCall, IrOperand{}, {MakeLabelOperand(55)});
    builder->end();
    IrOperand global = IrTemp(81);
    global.variableFlag = 1;
    // With flags of 0 the global r81 is not marked as written. It therefore joins the inputs but
    // not the outputs, where o80 stays alone.
    pCaller->getSideEffects().findOrInsert(81, IrOperandEntry{global, 0});
    IrWalkContext ctx(&sink);
    prepare(ctx, IrWalkBuildGroupNodes);
    ASSERT_TRUE(pCaller->visit(ctx));
    IrGroupNode* pNode = ctx.nodeHead->next;
    EXPECT_EQ(pNode->getKind(), static_cast<MUINT32>(IrNodeCall));
    EXPECT_EQ(pNode->statement, pCall);
    // Label 55, the gp operand (a function body runs conditionally), then o80
    // (the callee's) and r81 (the caller's).
    ASSERT_EQ(pNode->inputCount(), 4u);
    EXPECT_EQ(pNode->input(0)->registerNumber, 55u);
    EXPECT_EQ(pNode->input(1)->registerNumber, 900u);
    EXPECT_EQ(pNode->input(2)->registerNumber, 80u);
    EXPECT_EQ(pNode->input(3)->registerNumber, 81u);
    ASSERT_EQ(pNode->outputCount(), 1u);
    EXPECT_EQ(pNode->merge(0)->writeMask, static_cast<MUINT32>(IrMaskXYZW)) << "a conditional call merges";
}

TEST_F(IrInstructionTest, PrinterGoldenLines) {
    // (!p000.xx__) mov_sat VECTOR r5.xy, VECTOR c3.xy__ // [0:12]
    IrInstruction* pMov = IrInstruction::create();
    pMov->opcode = IrOpMov;
    pMov->resultModifier = IrResultSaturate;
    pMov->predicated = 1;
    pMov->predicateModifier = IrModNot;
    // All four swizzle places read x and the operand's own mask is xyzw, yet the line shows xx__:
    // just the two places that the destination r5.xy writes.
    pMov->writablePredicate() = IrReg(IrRegPredicate, 0, IrMaskXYZW, IrSwizzle(0, 0, 0, 0));
    pMov->dest = IrTemp(5, IrMaskX | IrMaskY);
    pMov->src[0] = IrReg(IrRegConst, 3, IrMaskX | IrMaskY);
    pMov->srcModifier[0] = 0;
    pMov->setSourceLoc(12, 0);
    pMov->print(sink, 1);
    EXPECT_EQ(takeDebug(), "    (!p000.xx__) mov_sat VECTOR r5.xy, VECTOR c3.xy__ // [0:12]\n");

    // A scalar float constant: the value with the scalar-constant flag, { imm } without.
    IrOperand c7 = tb::IrScalar(IrRegConst, 7);
    c7.immediate = 1;
    c7.valueKnown = 1;
    c7.value = 0x3f800000;
    FinalCodePrinter::formatOperand(c7, sink, 0, IrPrintListing);
    EXPECT_EQ(takeDebug(), "SCALAR c7.x___ { 1.000000 : 0x3f800000 }");
    // The value word still holds 1.0 here. The valueKnown flag alone decides whether it is shown,
    // so a stale word cannot pass for a known constant.
    c7.valueKnown = 0;
    FinalCodePrinter::formatOperand(c7, sink, 0, IrPrintListing);
    EXPECT_EQ(takeDebug(), "SCALAR c7.x___ { imm }");
    c7.valueKnown = 1;
    c7.registerKind = IrRegConstInt;
    c7.value = 0xFFFFFFFF;
    // The register kind decides how the word is read: as an integer, 0xffffffff prints as -1. The
    // minus in front comes from the negate modifier, which is printed and not worked into the
    // value. With these flags the shape word is left out.
    FinalCodePrinter::formatOperand(c7, sink, IrModNegate, IrPrintImmediate);
    EXPECT_EQ(takeDebug(), "-ci7.x___ { -1 : 0xffffffff }");

    // Comparison words, markers, register kind 17, indexed operands.
    struct Row {
        MUINT32 opcode;
        MUINT32 compare;
        const char* text;
    };
    const Row rows[] = {
        {IrOpIsLt, 0, "islt "},    {IrOpIsGe, 0, "isge "},         {IrOpCmp, 5, "cmp_ne "},
        {IrOpSetp, 1, "setp_gt "}, {IrOpSetCompare, 0, "serror "}, {IrOpUsLt, 0, "uslt "},
    };
    for (const Row& r : rows) {
        IrInstruction* pInsn = IrInstruction::create();
        pInsn->opcode = static_cast<MUINT16>(r.opcode);
        pInsn->compare = static_cast<MUINT8>(r.compare);
        pInsn->print(sink, 0);
        // Finding the text at position 0 checks just the start of the line. The operands behind it
        // are defaults and do not matter to this test.
        EXPECT_EQ(takeDebug().rfind(r.text, 0), 0u) << r.text;
    }
    IrInstruction* pMarker = IrInstruction::create();
    pMarker->opcode = IrOpFunctionBegin;
    pMarker->setSourceLoc(3, 1);
    pMarker->print(sink, 0);
    EXPECT_EQ(takeDebug(), "// [1:3]\n");
    pMarker->opcode = IrOpBreak;
    pMarker->compare = IrBreakGroup;
    pMarker->markFlag = 1;
    pMarker->print(sink, 0);
    EXPECT_EQ(takeDebug(), "? break_group // [1:3]\n");
    pMarker->opcode = IrOpCall;
    // The marker instruction is used again, so the flag has to be cleared or the line would still
    // begin with a question mark. The comparison keeps the break kind, which a call does not
    // print.
    pMarker->markFlag = 0;
    pMarker->src[0] = MakeLabelOperand(12);
    pMarker->print(sink, 0);
    EXPECT_EQ(takeDebug(), "call FUNC_12 // [1:3]\n");

    // In this register kind the number picks the name: 0 and 1 have names of their own and 5
    // prints as gp. The mask of 0 leaves out the component suffix.
    for (MUINT32 n : {0u, 1u, 5u}) FinalCodePrinter::formatDestOperand(IrReg(IrRegMiscInput, n, 0), sink, 0);
    EXPECT_EQ(takeDebug(), "vPos0vFace1gp5");

    IrOperand indexed = IrReg(IrRegOutput, 3);
    indexed.relative = 1;
    indexed.relativeMode = IrRelLoop;
    indexed.offset = 2;
    // The range prints with both ends included, so a size of 8 shows as 0..7.
    indexed.rangeSize = 8;
    FinalCodePrinter::formatDestOperand(indexed, sink, 0);
    EXPECT_EQ(takeDebug(), "o3[aL+2 RANGE 0..7].xyzw");
    indexed.relativeMode = IrRelAddress;
    indexed.addressRegisterNumber = 0;
    indexed.addressComponent = 0;
    FinalCodePrinter::formatOperand(indexed, sink, 0, 0);
    EXPECT_EQ(takeDebug(), "o3[a0.x+2 RANGE 0..7].xyzw");

    // The default operand: r0 as a destination, r0.____ as a source.
    IrOperand defaults;
    FinalCodePrinter::formatDestOperand(defaults, sink, IrPrintShape);
    FinalCodePrinter::formatOperand(defaults, sink, 0, IrPrintShape);
    EXPECT_EQ(takeDebug(), "UNKNOWN r0UNKNOWN r0.____");
}

}  // namespace
