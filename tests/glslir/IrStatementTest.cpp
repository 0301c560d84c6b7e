// Operands, statement lists, the walk and its hooks, group nodes of every
// group kind, and the group markers in the token stream.
#include <gtest/gtest.h>

#include <type_traits>

#include "IrTestSupport.h"

namespace {

using tb::IrReg;
using tb::IrSwizzle;
using tb::IrTemp;

// Tests operands on their own first, then statement lists, walks over group statements and the
// marker tokens those groups write. The walk tests share one path: the fixture's builder makes a
// small program, prepare() fills a walk context with a mode, visit() runs it, and the results are
// read from the node chain or from the text taken by takeDebug(). The builder keeps a current
// group, so each begin call needs its own end() before the root is visited. Marker tests skip the
// walk and move tokens through a word vector with a cursor.
TEST(IrOperand, RecordAndDefaults) {
    // 56 bytes are the 14 words that toWords fills, and being trivially copyable is what lets the
    // test below compare two operands with memcmp.
    static_assert(sizeof(IrOperand) == 56 && std::is_trivially_copyable_v<IrOperand>);
    IrOperand op;
    MUINT32 w[14];
    op.toWords(w);
    // The two fields give 0x1C0 | 0x1C80000 = 0x01C801C0. 0xE4 is 11 10 01 00 in binary, two bits
    // per component with x lowest, so x reads 0, y reads 1, z reads 2 and w reads 3.
    EXPECT_EQ(w[0], 7u << 6 | 0xE4u << 17) << "relative mode 7 and the identity swizzle";
    for (int i = 1; i < 14; ++i) EXPECT_EQ(w[i], 0u) << i;

    // Every field at a distinct value lands at its bits and words, and back.
    op = IrOperandLayout::kFieldProbe;
    op.variableFlag = 1;
    op.toWords(w);
    EXPECT_EQ(w[1], 7u);
    // Words 2 to 13 each hold their own index, so two swapped or shifted words cannot pass. Word 0
    // is not checked directly here; the round trip below covers it.
    for (MUINT32 i = 2; i < 14; ++i) EXPECT_EQ(w[i], i);
    IrOperand back;
    back.fromWords(w);
    EXPECT_EQ(memcmp(&back, &op, sizeof op), 0);
}

TEST(IrOperand, ReadComponentsAndComparisons) {
    struct Row {
        MUINT32 mask, swizzle, expected;
    };
    // Each component in the mask reads the one its swizzle entry names, and the result is the
    // union of those. In the last row z and w are in the mask: z takes entry 2, which is 1 (y),
    // and w takes entry 3, which is 2 (z), giving y and z. Duplicates merge, as in the second row,
    // where x and y both read w.
    const Row rows[] = {
        {IrMaskX, IrSwizzleIdentity, IrMaskX},
        {IrMaskX | IrMaskY, IrSwizzle(3, 3, 3, 3), IrMaskW},
        {0, IrSwizzleIdentity, 0},
        {IrMaskXYZW, IrSwizzle(1, 0, 1, 0), IrMaskX | IrMaskY},
        {IrMaskZ | IrMaskW, IrSwizzle(0, 0, 1, 2), IrMaskY | IrMaskZ},
    };
    for (const Row& r : rows) EXPECT_EQ(IrTemp(1, r.mask, r.swizzle).readComponents(), r.expected);

    IrOperand a = IrTemp(5), b = IrTemp(5);
    EXPECT_TRUE(a.sameRegister(b) && a.sameIndex(b) && a.sameKind(b) && a.sameShape(b) && a.sameComponents(b));
    b.index = 6;
    EXPECT_FALSE(a.sameIndex(b));
    // The operand is compared with itself, so the false comes from its clear relative flag and not
    // from a difference in any field.
    EXPECT_FALSE(a.sameRelativeAddress(a)) << "not relative";

    // Constant relative addresses compare offsets; address-register ones compare the register.
    a.relative = b.relative = 1;
    // Offsets agree while the address registers differ, 10 against 11. The pair is equal under the
    // default mode and unequal once the mode is IrRelAddress, with nothing else changed in
    // between.
    a.offset = b.offset = 2;
    a.addressRegisterNumber = 10;
    b.addressRegisterNumber = 11;
    EXPECT_TRUE(a.sameRelativeAddress(b));
    a.relativeMode = b.relativeMode = IrRelAddress;
    EXPECT_FALSE(a.sameRelativeAddress(b));
    b.addressRegisterNumber = 10;
    b.offset = 3;
    EXPECT_TRUE(a.sameRelativeAddress(b)) << "offsets are not compared";

    for (MUINT32 k : {IrRegTemp, IrRegInput, IrRegConst, IrRegOutput, IrRegMiscInput})
        EXPECT_TRUE(IrReg(k, 1).isPlainKind());
    for (MUINT32 k : {IrRegConstInt, IrRegLabel, IrRegGroupPredicate}) EXPECT_FALSE(IrReg(k, 1).isPlainKind());
}

class IrStatementTest : public IrTest {};

TEST_F(IrStatementTest, ListOperations) {
    IrStatementList list;
    // An empty list must answer both calls without touching storage it may not have: -1 for a
    // search, null for a removal.
    EXPECT_EQ(list.indexOf(nullptr), -1);
    EXPECT_EQ(list.removeAt(0), nullptr);
    IrInstruction* p[4];
    for (auto& pi : p) pi = IrInstruction::create();
    // The list now goes through p0 p1 p2, then p0 p3 p1 p2 after the insert at 1, then p0 p0 p1 p2
    // after the replacement. Popping both ends leaves p0 p1, and the last removal leaves p1 alone.
    list.pushBack(p[1]);
    list.pushBack(p[2]);
    list.pushFront(p[0]);
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(list.indexOf(p[2]), 2);
    // Valid positions for removal end at size - 1. Position 3 in a list of three is refused and
    // the size stays as it was.
    EXPECT_EQ(list.removeAt(3), nullptr) << "position size";
    EXPECT_EQ(list.size(), 3u);
    EXPECT_TRUE(list.insertAt(p[3], 1));
    EXPECT_EQ(list.at(1), p[3]);
    EXPECT_FALSE(list.insertAt(p[3], -1));
    // The displaced entry is handed back. The list does not mind that p[0] is now held twice.
    EXPECT_EQ(list.replaceAt(p[0], 1), p[3]);
    EXPECT_EQ(list.replaceAt(p[0], 7), nullptr);
    EXPECT_EQ(list.popFront(), p[0]);
    EXPECT_EQ(list.popBack(), p[2]);
    EXPECT_EQ(list.removeAt(0), p[0]);
    EXPECT_EQ(list.size(), 1u);
    list.clear();
    EXPECT_EQ(list.size(), 0u);
}

// The hinted searches answer as indexOf does for entries held once, from
// any hint (before, at, after the entry, past the end); the backward search
// finds the last copy before its end and nothing at or after it.
TEST_F(IrStatementTest, HintedAndBackwardSearches) {
    IrStatementList list;
    IrInstruction* p[5];
    for (auto& pi : p) {
        pi = IrInstruction::create();
        ASSERT_TRUE(list.pushBack(pi));
    }
    IrInstruction* pAbsent = IrInstruction::create();
    for (MUINT32 e = 0; e < 5; ++e) {
        // Hint 5 equals the size and 9 lies beyond it, so a hint may be out of range and must
        // still lead to a search of the whole list.
        for (MUINT32 uiHint : {0u, 1u, 2u, 3u, 4u, 5u, 9u}) {
            EXPECT_EQ(list.indexFrom(p[e], uiHint), static_cast<MINT32>(e)) << e << " from " << uiHint;
        }
    }
    EXPECT_EQ(list.indexFrom(pAbsent, 2), -1);
    EXPECT_EQ(IrStatementList().indexFrom(p[0], 0), -1);

    // The list is now p0 p1 p2 p1 p4. The end passed to the backward search is exclusive: with end
    // 5 the copy at 3 is found, with end 3 the one at 1, and with end 1 neither.
    ASSERT_NE(list.replaceAt(p[1], 3), nullptr);  // p[1] at 1 and 3
    EXPECT_EQ(list.lastIndexBefore(p[1], 5), 3);
    EXPECT_EQ(list.lastIndexBefore(p[1], 3), 1) << "entry 3 itself is not before 3";
    EXPECT_EQ(list.lastIndexBefore(p[1], 1), -1);
    EXPECT_EQ(list.lastIndexBefore(p[4], 40), 4) << "an end past the list stops at its size";
    EXPECT_EQ(list.lastIndexBefore(p[0], 0), -1);
    EXPECT_EQ(list.lastIndexBefore(pAbsent, 5), -1);
}

// Entries emptied one by one keep every other entry in place, so that the
// searches by position still hold, and closing the holes drops them all at
// once in the order of the rest.
TEST_F(IrStatementTest, HolesCloseInOneSweep) {
    IrStatementList list;
    IrInstruction* p[6];
    for (auto& pi : p) {
        pi = IrInstruction::create();
        ASSERT_TRUE(list.pushBack(pi));
    }
    // clearAt returns what it took out. The second call for position 4 and the two calls outside
    // the list return null and must not raise the hole count, which is why it is 2 below.
    EXPECT_EQ(list.clearAt(1), p[1]);
    EXPECT_EQ(list.clearAt(4), p[4]);
    EXPECT_EQ(list.clearAt(4), nullptr) << "a hole is not emptied twice";
    EXPECT_EQ(list.clearAt(6), nullptr);
    EXPECT_EQ(list.clearAt(-1), nullptr);
    EXPECT_EQ(list.holeCount(), 2u);
    EXPECT_EQ(list.size(), 6u);
    // The size still counts the holes, so p[5] is at 5 and not at 3, and a position noted before
    // the clearing stays usable until closeHoles().
    EXPECT_EQ(list.indexFrom(p[5], 5), 5);
    EXPECT_EQ(list.lastIndexBefore(p[3], 5), 3);
    list.closeHoles();
    EXPECT_EQ(list.holeCount(), 0u);
    ASSERT_EQ(list.size(), 4u);
    const IrInstruction* kept[] = {p[0], p[2], p[3], p[5]};
    for (MUINT32 i = 0; i < 4; ++i) EXPECT_EQ(list.at(i), kept[i]) << i;
    // A new hole is made first, so that the zero below shows clear() resetting the count itself
    // and not a leftover from closeHoles().
    EXPECT_EQ(list.clearAt(0), p[0]);
    list.clear();
    EXPECT_EQ(list.holeCount(), 0u);
}

// A group whose hooks report and steer the walk.
class ProbeGroup : public IrGroup {
public:
    static ProbeGroup* create() { return IrPoolNew<ProbeGroup>(); }
    // The repeat count is written after the base enter, so the number chosen by the test is the
    // one the walk sees, whatever the base call does to it.
    bool enter(IrWalkContext& ctx) override {
        IrGroup::enter(ctx);
        repeatCount = enterRepeat;
        return true;
    }
    // Called at the end of each pass over the children, so the counter tells how many passes the
    // walk really made. It is not reset between visits.
    bool endIteration(IrWalkContext&) override {
        ++iterations;
        if (appendOnce != nullptr) {
            appendChild(appendOnce);
            appendOnce = nullptr;
        }
        return true;
    }
    MUINT32 enterRepeat = 1;
    MUINT32 iterations = 0;
    IrStatement* appendOnce = nullptr;
};

// An instruction that appends a statement to its group when first visited.
TEST_F(IrStatementTest, WalkIterations) {
    ProbeGroup* pGroup = ProbeGroup::create();
    IrInstruction* pNop = IrInstruction::create();
    pGroup->appendChild(pNop);
    IrWalkContext ctx(&sink);
    prepare(ctx, IrWalkNone);

    pGroup->enterRepeat = 0;
    // A visit without any iteration still succeeds, and still leaves the group: the repeat count
    // is back at 1 and the statement depth at 0.
    EXPECT_TRUE(pGroup->visit(ctx));
    EXPECT_EQ(pGroup->iterations, 0u) << "a repeat count of 0 makes no iteration";
    EXPECT_EQ(pGroup->repeatCount, 1u) << "leave resets it";
    EXPECT_EQ(ctx.statementDepth(), 0u);

    pGroup->enterRepeat = 3;
    EXPECT_TRUE(pGroup->visit(ctx));
    // The counter was still 0 after the first visit, so the 3 belongs to this visit alone.
    EXPECT_EQ(pGroup->iterations, 3u);
}

TEST_F(IrStatementTest, ChildAppendedDuringAnIterationIsVisitedInIt) {
    // The inner group appends a print-walk instruction to the outer group
    // while the outer group's first iteration runs.
    ProbeGroup* pOuter = ProbeGroup::create();
    ProbeGroup* pInner = ProbeGroup::create();
    pOuter->appendChild(pInner);
    IrInstruction* pLate = IrInstruction::create();
    pLate->opcode = IrOpKill;
    // Adds a statement to another group from inside its own enter. The target is cleared after
    // use, so entering again would not append the same statement twice.
    struct Appender : IrGroup {
        bool enter(IrWalkContext& ctx) override {
            IrGroup::enter(ctx);
            if (target != nullptr) target->appendChild(late);
            target = nullptr;
            return true;
        }
        IrGroup* target = nullptr;
        IrStatement* late = nullptr;
    };
    Appender* pAppender = IrPoolNew<Appender>();
    pAppender->target = pOuter;
    pAppender->late = pLate;
    // The nesting is outer, inner, appender. When the appender is entered, the outer group is
    // still busy with its child 0, its only one, so the walk has to look at the child count again
    // after that child returns instead of using a count taken at the start.
    pInner->appendChild(pAppender);
    IrWalkContext ctx(&sink);
    prepare(ctx, IrWalkPrint);
    EXPECT_TRUE(pOuter->visit(ctx));
    // Print mode makes the visit visible as text. The single iteration checked next rules out that
    // the late instruction was reached by a second pass.
    EXPECT_NE(takeDebug().find("kill "), std::string::npos);
    EXPECT_EQ(pOuter->iterations, 1u);
}

TEST_F(IrStatementTest, ConditionFlagOfPlainGroupsInsideLoops) {
    // Outside loops a plain group keeps the flag it was given; inside a loop
    // with a group id it runs conditionally.
    IrLoopGroup* pLoop = builder->beginLoop(IrScalarOf(7));
    IrGroup* pInLoop = builder->beginGroup(0);
    builder->end();
    // The first end() closes the inner group and this one the loop, which makes the next group a
    // sibling of the loop and not part of its body.
    builder->end();
    IrGroup* pOutside = builder->beginGroup(0);
    builder->end();
    IrWalkContext ctx(&sink);
    prepare(ctx, IrWalkBuildGroupNodes);
    ASSERT_TRUE(builder->root->visit(ctx));
    EXPECT_EQ(pInLoop->conditionFlag, 1u);
    EXPECT_EQ(pOutside->conditionFlag, 0u);
    EXPECT_EQ(pLoop->conditionFlag, 1u);
}

TEST_F(IrStatementTest, OpeningAndClosingNodesOfEachGroupKind) {
    struct Row {
        MUINT32 kind;
        MUINT32 inputsOpen, outputsOpen, inputsClose, outputsClose;
    };
    // Root group (id 1, no condition), selection, loop, function.
    IrSelectionGroup* pIf = builder->beginIf(IrScalarOf(5));
    builder->end();
    IrLoopGroup* pLoop = builder->beginLoop(IrScalarOf(6));
    builder->end();
    IrWalkContext ctx(&sink);
    prepare(ctx, IrWalkBuildGroupNodes);
    ASSERT_TRUE(builder->root->visit(ctx));
    // Filled from a context that is gone when the nodes are read further down, so the nodes must
    // not be owned by the context that built them.
    IrGroupNode* pFunctionHead = nullptr;
    {
        IrFunctionGroup* pFunction = builder->beginFunction(50);
        builder->end();
        IrWalkContext fctx(&sink);
        // The function gets its own context, so its nodes form a separate chain and do not disturb
        // the order of the six nodes checked through ctx.
        prepare(fctx, IrWalkBuildGroupNodes);
        ASSERT_TRUE(pFunction->visit(fctx));
        pFunctionHead = fctx.nodeHead;
    }
    // The unconditional root takes no input and only its opening node has an output. The selection
    // and the loop read a condition and the group predicate when opening, hence 2 inputs, and one
    // input when closing.
    const Row rows[] = {{IrNodeGroup, 0, 1, 0, 0}, {IrNodeSelection, 2, 1, 1, 1}, {IrNodeLoop, 2, 1, 1, 1}};
    IrGroupNode* pNode = ctx.nodeHead;
    // Order: root open, if open, if close, loop open, loop close, root close.
    IrGroupNode* apOpen[3] = {pNode, pNode->next, pNode->next->next->next};
    IrGroupNode* apClose[3] = {ctx.nodeTail, pNode->next->next, pNode->next->next->next->next};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(apOpen[i]->getKind(), rows[i].kind);
        EXPECT_EQ(apOpen[i]->inputCount(), rows[i].inputsOpen);
        EXPECT_EQ(apOpen[i]->outputCount(), rows[i].outputsOpen);
        EXPECT_EQ(apClose[i]->getKind(), rows[i].kind);
        EXPECT_EQ(apClose[i]->inputCount(), rows[i].inputsClose);
        EXPECT_EQ(apClose[i]->outputCount(), rows[i].outputsClose);
        // Both ends of a group carry the same label, which is how a closing node can be matched to
        // its opening one.
        EXPECT_EQ(apOpen[i]->preOrderGroupLabel, apClose[i]->preOrderGroupLabel);
        EXPECT_TRUE(static_cast<IrDefaultGroupNode*>(apOpen[i])->isOpening);
        EXPECT_FALSE(static_cast<IrDefaultGroupNode*>(apClose[i])->isOpening);
    }
    EXPECT_EQ(apOpen[0]->parent, nullptr) << "the outermost group has no parent";
    EXPECT_EQ(apOpen[1]->parent, builder->root);
    EXPECT_EQ(apOpen[1]->input(0)->registerNumber, 5u) << "the condition comes first";
    EXPECT_EQ(apOpen[1]->input(1)->registerKind, static_cast<MUINT32>(IrRegGroupPredicate));
    EXPECT_EQ(apOpen[2]->statement, pLoop);
    EXPECT_EQ(apOpen[1]->statement, pIf);
    // Labels are given out in the order groups open, from 1. The loop gets 3 although the
    // selection before it is closed, as numbers are not reused.
    EXPECT_EQ(apOpen[0]->preOrderGroupLabel, 1u);
    EXPECT_EQ(apOpen[1]->preOrderGroupLabel, 2u);
    EXPECT_EQ(apOpen[2]->preOrderGroupLabel, 3u);

    // A function with an empty body: two kind-2 nodes, gp in and out each.
    ASSERT_NE(pFunctionHead, nullptr);
    ASSERT_NE(pFunctionHead->next, nullptr);
    EXPECT_EQ(pFunctionHead->next->next, nullptr);
    for (IrGroupNode* p : {pFunctionHead, pFunctionHead->next}) {
        EXPECT_EQ(p->getKind(), static_cast<MUINT32>(IrNodeFunction));
        EXPECT_EQ(p->inputCount(), 1u);
        EXPECT_EQ(p->outputCount(), 1u);
        EXPECT_TRUE(p->flags & IrNodeFlagConditional);
    }

    // The first group with its condition flag set: one input, two outputs, all gp.
    IrGroup* pFirst = IrGroup::create();
    pFirst->groupId = 1;
    pFirst->conditionFlag = 1;
    IrWalkContext gctx(&sink);
    prepare(gctx, IrWalkBuildGroupNodes);
    ASSERT_TRUE(pFirst->visit(gctx));
    EXPECT_EQ(gctx.nodeHead->inputCount(), 1u);
    EXPECT_EQ(gctx.nodeHead->outputCount(), 2u);
    EXPECT_EQ(gctx.nodeHead->output(1)->registerNumber, kGp);
}

TEST_F(IrStatementTest, MarkerRoundTrips) {
    IrWordVector tokens;
    IrSelectionGroup* pElse = IrSelectionGroup::create();
    pElse->condition = IrScalarOf(42);
    pElse->conditionModifier = IrModNot;
    pElse->isElse = 1;
    pElse->setSourceLoc(12, 1);
    ASSERT_TRUE(pElse->writeTokens(tokens));
    // With no children the stream is just a begin and an end record. writeTokens adds no
    // terminator, so the test appends the end token itself, after this size check.
    EXPECT_EQ(tokens.size(), 2 * IrTokenRecord::kWords);
    ASSERT_TRUE(tokens.append(IrTokenEnd));

    // An else part reads back as an if with the not modifier.
    IrSelectionGroup* pRead = IrSelectionGroup::create();
    MUINT32 uiCursor = 0;
    // The cursor is passed by reference and moves past the begin record, which is what lets
    // readEnd below find the end record.
    ASSERT_TRUE(pRead->readBegin(tokens, uiCursor));
    EXPECT_EQ(pRead->isElse, 0u);
    EXPECT_EQ(pRead->conditionModifier, static_cast<MUINT32>(IrModNot));
    EXPECT_EQ(pRead->condition.registerNumber, 42u);
    EXPECT_EQ(pRead->line, 12);
    EXPECT_TRUE(pRead->readEnd(tokens, uiCursor));

    // Opcode 39 reads as an else part; readMarker refuses it.
    IrWordVector elseTokens;
    IrInstruction* pMarker = IrInstruction::create();
    pMarker->opcode = IrOpElseBegin;
    pMarker->writeTokens(elseTokens);
    elseTokens.append(IrTokenEnd);
    uiCursor = 0;
    // pRead still has isElse 0 from the read above, so the 1 must come from this marker. The
    // cursor is then set back, so that readMarker refuses the very same record.
    ASSERT_TRUE(pRead->readBegin(elseTokens, uiCursor));
    EXPECT_EQ(pRead->isElse, 1u);
    uiCursor = 0;
    EXPECT_FALSE(pRead->readMarker(elseTokens, uiCursor));

    // A loop without a count writes source 0 as the default operand; with one it carries it.
    IrLoopGroup* pLoop = IrLoopGroup::create();
    pLoop->condition = IrScalarOf(3);
    IrWordVector loopTokens;
    ASSERT_TRUE(pLoop->writeBegin(loopTokens));
    IrOperand defaults;
    MUINT32 auiDefault[14];
    defaults.toWords(auiDefault);
    EXPECT_EQ(memcmp(loopTokens.data() + IrTokenRecord::Source(0), auiDefault, sizeof auiDefault), 0);
    pLoop->countOperand = IrReg(IrRegConstInt, 77, IrMaskX);
    pLoop->countOperand.value = 255;
    // writeBegin appends, so the vector now holds two begin records: the first without a count,
    // the second with 255. readBegin takes the first and finds no count, then readMarker goes on
    // from the cursor and takes the second.
    ASSERT_TRUE(pLoop->writeBegin(loopTokens));
    loopTokens.append(IrTokenEnd);
    IrLoopGroup* pLoopRead = IrLoopGroup::create();
    uiCursor = 0;
    ASSERT_TRUE(pLoopRead->readBegin(loopTokens, uiCursor));
    EXPECT_FALSE(pLoopRead->countOperand.present());
    ASSERT_TRUE(pLoopRead->readMarker(loopTokens, uiCursor));
    EXPECT_EQ(pLoopRead->countOperand.value, 255u);
    // The source has its count set at this point, so its absence in the copy is the work of
    // createCopy, which does keep the condition.
    IrLoopGroup* pCopy = IrLoopGroup::createCopy(*pLoop);
    EXPECT_FALSE(pCopy->countOperand.present()) << "a clone has no count";
    EXPECT_EQ(pCopy->condition.registerNumber, 3u);

    // A function begin refuses a selection marker and keeps its id.
    IrFunctionGroup* pFunction = IrFunctionGroup::create();
    // Set before the failing read, so that a begin which wrote its id before checking the marker
    // would show.
    pFunction->groupId = 9;
    uiCursor = 0;
    EXPECT_FALSE(pFunction->readBegin(tokens, uiCursor));
    EXPECT_EQ(pFunction->groupId, 9u);
    IrWordVector functionTokens;
    ASSERT_TRUE(pFunction->writeTokens(functionTokens));
    functionTokens.append(IrTokenEnd);
    IrFunctionGroup* pFunctionRead = IrFunctionGroup::create();
    uiCursor = 0;
    ASSERT_TRUE(pFunctionRead->readBegin(functionTokens, uiCursor));
    EXPECT_EQ(pFunctionRead->groupId, 9u);
    EXPECT_TRUE(pFunctionRead->readEnd(functionTokens, uiCursor));

    // A plain group carries its condition flag and location in its begin marker.
    IrGroup* pGroup = IrGroup::create();
    pGroup->conditionFlag = 1;
    pGroup->setSourceLoc(4, 2);
    IrWordVector groupTokens;
    ASSERT_TRUE(pGroup->writeTokens(groupTokens));
    // Indexes the line word of the second record. 0xFFFFFFFF is -1 as a signed number, the value
    // an unset location also prints as.
    EXPECT_EQ(groupTokens[IrTokenRecord::kWords + IrTokenRecord::kLine], 0xFFFFFFFFu) << "end marker: no location";
    groupTokens.append(IrTokenEnd);
    IrGroup* pGroupRead = IrGroup::create();
    uiCursor = 0;
    // readMarker takes begin and end markers alike, so three calls step through begin, end and the
    // end token. The fields are checked before the second call reads into the same group.
    ASSERT_TRUE(pGroupRead->readMarker(groupTokens, uiCursor));
    EXPECT_EQ(pGroupRead->conditionFlag, 1u);
    EXPECT_EQ(pGroupRead->line, 4);
    ASSERT_TRUE(pGroupRead->readMarker(groupTokens, uiCursor));
    EXPECT_FALSE(pGroupRead->readMarker(groupTokens, uiCursor)) << "the end token is no marker";
}

TEST_F(IrStatementTest, GroupPrints) {
    IrFunctionGroup* pFunction = IrFunctionGroup::create();
    pFunction->groupId = 3;
    pFunction->print(sink, 0);
    // takeDebug() also erases the text, so each expectation sees one print only. Indentation is
    // four spaces per level, which gives the eight spaces for level 2 below.
    EXPECT_EQ(takeDebug(), "\nFUNC_3 // [-1:-1]\n");
    pFunction->print(sink, 2);
    EXPECT_EQ(takeDebug(), "\n        FUNC_3 // [-1:-1]\n");

    IrSelectionGroup* pIf = IrSelectionGroup::create();
    pIf->condition = tb::IrScalar(IrRegTempBool, 8);
    pIf->conditionModifier = IrModNot;
    pIf->setSourceLoc(5, 0);
    pIf->print(sink, 1);
    // The location prints with the line last: setSourceLoc(5, 0) becomes [0:5]. The not modifier
    // shows as the exclamation mark.
    EXPECT_EQ(takeDebug(), "\n    IF SCALAR !rb8.x___ // [0:5]\n");
    pIf->isElse = 1;
    pIf->print(sink, 1);
    // An else part prints neither the leading empty line nor its condition, although both the
    // condition and the modifier are still set.
    EXPECT_EQ(takeDebug(), "    ELSE  // [0:5]\n");

    IrLoopGroup* pLoop = IrLoopGroup::create();
    pLoop->condition = tb::IrScalar(IrRegTempBool, 8);
    pLoop->conditionModifier = IrModNot;
    pLoop->print(sink, 0);
    EXPECT_EQ(takeDebug(), "\nREP SCALAR rb8.x___ // [-1:-1]\n") << "the modifier is not printed";
}

TEST_F(IrStatementTest, PrintWalkIndentsEachGroupsChildren) {
    builder->beginLoop(IrScalarOf(2))->setSourceLoc(3, 0);
    builder->emit(IrOpAdd, IrTemp(1, IrMaskX), {IrTemp(1), IrTemp(2)}, 4);
    builder->end();
    IrWalkContext ctx(&sink);
    prepare(ctx, IrWalkPrint);
    ASSERT_TRUE(builder->root->visit(ctx));
    // Indentation must be undone on leaving each group. The root prints no line of its own but
    // still indents its children, so the loop stands at four spaces and its instruction at eight.
    EXPECT_EQ(ctx.printIndent, 0);
    EXPECT_EQ(takeDebug(),
              "\n    REP SCALAR r2.x___ // [0:3]\n"
              "        add VECTOR r1.x, VECTOR r1.xyzw, VECTOR r2.xyzw // [0:4]\n");
}

TEST_F(IrStatementTest, UpdateFromNodeTakesTheConditionBack) {
    IrSelectionGroup* pIf = builder->beginIf(IrScalarOf(5));
    builder->end();
    IrWalkContext ctx(&sink);
    prepare(ctx, IrWalkBuildGroupNodes);
    ASSERT_TRUE(builder->root->visit(ctx));
    // The head is the root's opening node. The selection has an empty body, so its closing node
    // follows its opening one directly.
    IrGroupNode* pOpen = ctx.nodeHead->next;
    IrGroupNode* pClose = pOpen->next;
    pOpen->input(0)->index = 31;  // an SSA version
    pOpen->input(0)->registerNumber = 6;
    pClose->input(0)->registerNumber = 99;
    // The closing node goes first, while the condition is still register 5, so a wrongly taken 99
    // would be seen. The call reports success even though it changes nothing.
    EXPECT_TRUE(pIf->updateFromNode(pClose));
    EXPECT_EQ(pIf->condition.registerNumber, 5u) << "the closing node changes nothing";
    EXPECT_TRUE(pIf->updateFromNode(pOpen));
    EXPECT_EQ(pIf->condition.registerNumber, 6u);
    // The node's index was 31, yet the condition ends with 6, the same as its new register number.
    EXPECT_EQ(pIf->condition.index, 6u) << "SSA indices do not travel back";
    // The head node belongs to the root group and not to this selection, so it is refused. The
    // function below likewise refuses a selection's node.
    EXPECT_FALSE(pIf->updateFromNode(ctx.nodeHead));
    IrFunctionGroup* pFunction = IrFunctionGroup::create();
    EXPECT_FALSE(pFunction->updateFromNode(pOpen));
}

TEST_F(IrStatementTest, CopiedFunctionHasItsOwnTables) {
    IrFunctionGroup* pFunction = builder->beginFunction(60);
    builder->emit(IrOpMov, IrTemp(1), {IrTemp(2)});
    builder->end();
    IrFunctionGroup::findOrInsert(pFunction->signature, 60)->operand = IrTemp(60);
    pFunction->parameterKeys.pushBack(61);
    IrFunctionGroup* pCopy = IrFunctionGroup::createCopy(*pFunction);
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->children.size(), 1u);
    EXPECT_NE(pCopy->children.at(0), pFunction->children.at(0)) << "children are cloned";
    // Inserting into the copy alone shows whether the tables are shared. The copy ends with keys
    // 60 and 70, while the original keeps its single entry.
    IrFunctionGroup::findOrInsert(pCopy->signature, 70);
    EXPECT_EQ(pFunction->signature.size(), 1u);
    EXPECT_EQ(pCopy->signature.size(), 2u);
    EXPECT_EQ(pCopy->parameterKeys[0], 61u);
    EXPECT_EQ(pCopy->flags, pFunction->flags);
}

}  // namespace
