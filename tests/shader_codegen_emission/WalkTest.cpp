// The block walk: dropped records, branch displacements of conditionals
// and loops in instruction words, held arms, the nesting words on the slot
// register, the nodes of register-assignment records and use counting.
#include "shader/codegen/CodeGenBlock.h"
#include "shader/codegen/CodeGenHwInstr.h"
#include "shader/hw/HwProgram.h"
#include "tests/shader_codegen_emission/EmitKit.h"

namespace emittest {
namespace {

// Drives EmissionState::WalkRecord over records appended to a PassContext's pass form and checks
// the 64-bit words it leaves in a HwProgram. A test queues a record with Add or Word, gets its
// index back and hands that to Walk, so queueing and walking alternate in the order of the block
// structure. SetUp pushes one outer frame that stays on the walk stack; inner frames come and go
// with the records that open and close a conditional or loop. The word count and the outer frame's
// balance run on between walks, so tests that loop over cases set both back to 0. The last two
// tests skip the walk and call MakeAssignmentNode and RecordUses directly.
class WalkTest : public EmitTest {
protected:
    void SetUp() override {
        EmitTest::SetUp();
        program = HwProgram::Create();
        ASSERT_NE(program, nullptr);
        P = new PassContext();
        ASSERT_TRUE(stack.Push(0xFFFF, 0, 0));
    }
    void TearDown() override {
        stack.Clear();
        delete P;
        HwProgram::Destroy(program);
        EmitTest::TearDown();
    }
    // A record of the kind; with a one-word move node for kind 0.
    MUINT16 Add(MUINT32 kind, OperandWord dest = kNone, std::initializer_list<OperandWord> ops = {},
                RefCounted* node = nullptr) {
        IrInstrTemp t;
        t->m_uiKind = kind;
        t->m_uiDest = dest;
        for (OperandWord w : ops) t->AddOperand(w);
        // The caller's reference passes to Add: it is dropped here once the record has the node,
        // so a caller must not release the node again.
        if (node != nullptr) {
            t->SetNode(node);
            node->Release();
        }
        EXPECT_TRUE(P->m_passForm.PushBack(t.Get()));
        // The index of the record just pushed, which is what Walk and the direct accesses to
        // m_passForm take. The cast holds because a test adds far fewer than 65536 records.
        return static_cast<MUINT16>(P->m_passForm.Size() - 1);
    }
    MUINT16 Word() { return Add(5, W(0, 24), {W(0, 1)}); }  // a move: one word
    bool Walk(MUINT16 i) { return es.WalkRecord(*P, *program, stack, i) != 0; }
    MUINT64 At(MUINT32 k) const { return program->m_pWords[k].m_ullBits; }
    static MUINT32 FlowOp(MUINT64 w) { return static_cast<MUINT32>(w >> 54) & 31; }
    // The low 32 bits read as a signed number, so a backward branch compares as a negative:
    // 0xFFFFFFF9 gives -7.
    static MINT32 Imm(MUINT64 w) { return static_cast<MINT32>(static_cast<MUINT32>(w)); }

    HwProgram* program = nullptr;
    PassContext* P = nullptr;
    BlockWalkStack stack;
    EmissionState es;
};

TEST_F(WalkTest, RecordsWhoseSlotOperandLeadsAreDropped) {
    const MUINT16 a = Add(5, W(0, 24), {W(0, 1)});
    P->m_passForm[a].m_usMergeEntry = 0;
    // The merge entry is an index into the operands. Here it names the third one, and the two
    // before it carry no part bit (bit 26), so the slot operand still counts as leading.
    const MUINT16 b = Add(5, W(0, 24), {0xE0000000, 0xE0000000, W(0, 1)});
    P->m_passForm[b].m_usMergeEntry = 2;
    const MUINT16 c = Add(5, W(0, 24), {0xE4000000, W(0, 1)});  // a part bit: written
    P->m_passForm[c].m_usMergeEntry = 1;
    // Dropping a record is a success for the walk; only the word count tells a dropped record from
    // a written one.
    EXPECT_TRUE(Walk(a));
    EXPECT_TRUE(Walk(b));
    EXPECT_EQ(program->m_uiWordCount, 0u);
    EXPECT_TRUE(Walk(c));
    EXPECT_EQ(program->m_uiWordCount, 1u);
    EXPECT_FALSE(Walk(Add(1))) << "a record with a sampler operand is not walked";
}

// A conditional with first arm t words and alternative e words.
struct CondRow {
    MUINT32 t, e;
    MUINT32 words;  // written in all
    MINT32 j2;      // written immediate of J2 (-1: none)
    MINT32 j1;      // written immediate of J1 (-1: none)
};
TEST_F(WalkTest, ConditionalBranchesCountTheWordsTheyJump) {
    // An immediate counts from the end of its own four-word group, hence the - 4. First row: J2
    // fills words 0 to 3, the arm 4 to 6, J1 7 to 10 and the alternative 11 and 12. J2 holds 7 and
    // lands on word 11, J1 holds 2 and lands on word 13, the end.
    const CondRow rows[] = {
        {3, 2, 3 + 2 + 8, 3 + 8 - 4, 2 + 4 - 4},
        {1, 1, 1 + 1 + 8, 1 + 8 - 4, 1},
        {3, 0, 3 + 4, 3 + 4 - 4, -1},
        {0, 0, 0, -1, -1},
    };
    for (const CondRow& r : rows) {
        SCOPED_TRACE(testing::Message() << "t " << r.t << " e " << r.e);
        // The walk writes at the word count, so each row starts again at word 0 and the fixed
        // indexes into the program stay valid.
        program->m_uiWordCount = 0;
        ASSERT_TRUE(Walk(Add(11)));
        for (MUINT32 k = 0; k < r.t; ++k) ASSERT_TRUE(Walk(Word()));
        ASSERT_TRUE(Walk(Add(12)));
        for (MUINT32 k = 0; k < r.e; ++k) ASSERT_TRUE(Walk(Word()));
        ASSERT_TRUE(Walk(Add(13)));
        ASSERT_EQ(program->m_uiWordCount, r.words);
        EXPECT_EQ(stack.Count(), 1u);
        EXPECT_EQ(stack.Tail()->m_iBalance, -static_cast<MINT32>(r.words)) << "the frame around counts every word";
        // The outer frame outlives the row. Left alone, its balance after the second row would be
        // -23 instead of -10.
        stack.Tail()->m_iBalance = 0;
        // Both arms are empty and no branch was written, so there is no word of this row to look
        // at.
        if (r.j2 < 0) continue;
        EXPECT_EQ(FlowOp(At(0)), 19u);
        EXPECT_EQ(Imm(At(0)), r.j2);
        EXPECT_EQ(At(1) | At(2) | At(3), 0u) << "a branch group is four words";
        if (r.j1 < 0) continue;
        // J1 closes the first arm, behind the J2 group and the t arm words: word 7 for the first
        // row.
        EXPECT_EQ(FlowOp(At(4 + r.t)), 19u);
        EXPECT_EQ(Imm(At(4 + r.t)), r.j1);
    }
}

TEST_F(WalkTest, LoopBackBranchGoesOverTheBody) {
    for (MUINT32 k : {1u, 3u, 5u}) {
        program->m_uiWordCount = 0;
        ASSERT_TRUE(Walk(Add(7)));
        EXPECT_EQ(program->m_uiWordCount, 0u) << "the loop opening writes nothing";
        for (MUINT32 j = 0; j < k; ++j) ASSERT_TRUE(Walk(Word()));
        ASSERT_TRUE(Walk(Add(8)));
        ASSERT_EQ(program->m_uiWordCount, k + 4);
        EXPECT_EQ(FlowOp(At(k)), 19u);
        // The branch group starts at word k and counts from its end at k + 4, so -(k + 4) leads
        // back to word 0, the first word of the body. For k = 3 that is -7 from word 7.
        EXPECT_EQ(Imm(At(k)), -static_cast<MINT32>(k) - 4);
        EXPECT_EQ(stack.Tail()->m_iBalance, -static_cast<MINT32>(k) - 4);
        stack.Tail()->m_iBalance = 0;
    }
    EXPECT_FALSE(Walk(Add(8))) << "a closing with one frame";
}

TEST_F(WalkTest, ConditionalInsideAHeldArmCountsInTheOuterBranch) {
    ASSERT_TRUE(Walk(Add(11)));
    ASSERT_TRUE(Walk(Word()));
    ASSERT_TRUE(Walk(Add(11)));  // inner: 2 words, empty alternative
    ASSERT_TRUE(Walk(Word()));
    ASSERT_TRUE(Walk(Word()));
    ASSERT_TRUE(Walk(Add(12)));
    ASSERT_TRUE(Walk(Add(13)));
    EXPECT_EQ(program->m_uiWordCount, 0u) << "held with the outer arm";
    ASSERT_TRUE(Walk(Add(12)));
    ASSERT_TRUE(Walk(Add(13)));
    // Outer J2 over its group, one word, the inner group and two words.
    ASSERT_EQ(program->m_uiWordCount, 4u + 1 + 4 + 2);
    // The layout is the outer group in words 0 to 3, one move in 4, the inner group in 5 to 8 and
    // two moves in 9 and 10. The outer branch jumps 7 words from word 4 to the end at 11; neither
    // conditional has a J1, as both alternatives are empty.
    EXPECT_EQ(Imm(At(0)), 1 + 4 + 2 + 4 - 4);
    EXPECT_EQ(Imm(At(5)), 2 + 4 - 4);
}

// The nesting node of a block that holds a slot.
RefCounted* SlotNesting(MUINT32 uiSecondary) {
    CodeGenHwInstr* n = CodeGenHwInstr::Create();
    n->SetUnit(8);
    n->SetSecondaryOp(uiSecondary);
    // The status bit is set by hand, without a link target; the loop test below also links a
    // block.
    n->m_ucStatus |= kStatusLinked;
    return n;
}

TEST_F(WalkTest, FirstSlotNestingRecyclesThenTakesSlotOne) {
    ASSERT_TRUE(Walk(Add(0, kNone, {}, SlotNesting(131))));
    ASSERT_EQ(program->m_uiWordCount, 8u);
    EXPECT_EQ(FlowOp(At(0)), 0u);  // two no-op words: the last written flags start set
    // The top four bits hold the unit: the nesting node, made with SetUnit(8), shows 8 there in
    // word 7.
    EXPECT_EQ(At(0) >> 60, 10u);
    EXPECT_EQ(At(1), At(0));
    EXPECT_EQ(FlowOp(At(2)), 26u);
    EXPECT_EQ(FlowOp(At(3)), 1u);
    EXPECT_EQ(static_cast<MUINT32>(At(3)), 0xFFFFFFFEu);
    EXPECT_EQ(FlowOp(At(4)), 23u);
    EXPECT_EQ(At(4) & 0xFF, 0x05u);
    EXPECT_EQ(FlowOp(At(5)), 1u);
    EXPECT_EQ(static_cast<MUINT32>(At(5)), 1u);
    EXPECT_EQ((At(5) >> 41) & 31, 31u) << "register 31";
    EXPECT_EQ(FlowOp(At(6)), 23u);
    EXPECT_EQ(At(6) & 0xFF, 0x54u);
    EXPECT_EQ((At(6) >> 47) & 63, 31u);
    EXPECT_EQ(At(7) >> 60, 8u) << "then the nesting node itself";
    // The mask has one bit for each slot, so 2 means slot 1 is taken and slot 0 is not.
    EXPECT_EQ(es.m_uiUsedSlots, 2u);
}

TEST_F(WalkTest, SlotClosingRestoresAndLoadsTheOuterSlots) {
    // Slots 1 and 3 are open with 3 innermost. The mask and the nesting list must agree; closing
    // removes 3 from both, which takes the mask from 10 to 2.
    es.m_uiUsedSlots = (1u << 1) | (1u << 3);
    ASSERT_TRUE(es.m_nesting.PushBack(1));
    ASSERT_TRUE(es.m_nesting.PushBack(3));
    ASSERT_TRUE(Walk(Add(0, kNone, {}, SlotNesting(129))));
    ASSERT_EQ(program->m_uiWordCount, 4u);
    EXPECT_EQ(At(0) >> 60, 10u) << "the restore word: slot 1 is still in use";
    EXPECT_EQ(FlowOp(At(1)), 1u);
    EXPECT_EQ(static_cast<MUINT32>(At(1)), 0x101u);
    EXPECT_EQ(At(2) & 0xFF, 0xD4u);
    EXPECT_EQ(es.m_uiUsedSlots, 2u);
    EXPECT_EQ(es.m_nesting.Size(), 1u);
    // Only the list is emptied, the mask still has slot 1. The closing fails for want of an open
    // nesting.
    es.m_nesting.Clear();
    EXPECT_FALSE(Walk(Add(0, kNone, {}, SlotNesting(129)))) << "a slot closing with nothing open";
}

// A loop's test and restore are linked to its block. A loop counted at
// compile time, or one repeated as whole sub-programs, has them in two
// sub-programs: they keep no nesting, so the restore in a sub-program that
// opened none writes only itself. A loop kept in one sub-program nests.
TEST_F(WalkTest, TheTestsOfALoopOfWholeSubProgramsKeepNoNesting) {
    const struct {
        MUINT32 staticCount;
        bool whole;
        bool walks;
    } cases[] = {{0, false, false}, {1, false, true}, {0, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.staticCount * 10 + (c.whole ? 1 : 0));
        CodeGenLoopBlock* loop = CodeGenLoopBlock::Create();
        loop->m_uiStaticCount = c.staticCount;
        if (c.whole) loop->m_link = RefCounted::LoopLink{1, 1, 3, 0};
        CodeGenHwInstr* restore = static_cast<CodeGenHwInstr*>(SlotNesting(129));
        restore->LinkTo(loop);
        // The node's link keeps the loop alive from here on; the walk needs it to tell how the
        // loop is counted.
        loop->Release();
        // The program is not emptied between cases, so the growth is measured and not the total.
        const MUINT32 before = program->m_uiWordCount;
        EXPECT_EQ(Walk(Add(0, kNone, {}, restore)), c.walks);
        if (c.walks) {
            EXPECT_EQ(program->m_uiWordCount, before + 1) << "the restore alone";
        }
        EXPECT_EQ(es.m_nesting.Size(), 0u);
    }
}

TEST_F(WalkTest, MoveIntoAFlagRegisterWithoutPartsHasNoTargetCode) {
    IrInstrTemp t;
    t->m_uiKind = 5;
    t->m_uiDest = W(6, 1, 0);
    t->AddOperand(W(0, 2));
    RefCounted* n = MakeAssignmentNode(t.Get(), 0);
    ASSERT_NE(n, nullptr);
    auto* h = static_cast<CodeGenHwInstr*>(n);
    // 0x80 is 4 in the top three bits and 0 in the low five, where a lane code would stand.
    EXPECT_EQ(h->m_ucSelector, 0x80u);
    EXPECT_EQ(h->m_ucDestMask & 0x7F, 0u);
    EXPECT_EQ(h->m_ucStatus, 0x06u);
    EXPECT_EQ(h->OpcodeField(), 30u);
    n->Release();
    t->m_uiKind = 14;
    t->m_usMarkerFlag = 6;
    n = MakeAssignmentNode(t.Get(), 0);
    h = static_cast<CodeGenHwInstr*>(n);
    EXPECT_EQ(h->Unit(), 0u) << "a bare node";
    EXPECT_EQ(h->m_uiControl, 0u);
    n->Release();
}

TEST_F(WalkTest, RecordUsesCountsEachProducerOnce) {
    for (int k = 0; k < 8; ++k) Add(0, W(0, 40 + k));
    P->m_passForm[7].m_usReaderCount = 2;
    // An empty live range, first above last, so that the first use at 3 sets both ends.
    P->m_passForm[7].m_sLiveFirst = 0x7FFF;
    P->m_passForm[7].m_sLiveLast = 0;
    const MUINT16 r = Add(0, W(0, 1), {W(0, 47), W(0, 47)});
    for (MUINT32 k = 0; k < 2; ++k) {
        P->m_passForm[r].m_operands.Entry(k).m_usLink0 = 7;
        P->m_passForm[r].m_operands.Entry(k).m_usLink1 = 7;
    }
    ASSERT_TRUE(es.RecordUses(*P, r, 3));
    // Two operands with two links each name record 7, four mentions in all, yet the count falls by
    // one only, from 2 to 1.
    EXPECT_EQ(P->m_passForm[7].m_usReaderCount, 1u);
    EXPECT_EQ(P->m_passForm[7].m_sLiveFirst, 3);
    EXPECT_EQ(P->m_passForm[7].m_sLiveLast, 3);
    P->m_passForm[7].m_usReaderCount = 0;
    // Position 9 would stretch the live range if the reader count were not already 0.
    ASSERT_TRUE(es.RecordUses(*P, r, 9));
    EXPECT_EQ(P->m_passForm[7].m_sLiveLast, 3) << "a count of 0 changes nothing";
}

}  // namespace
}  // namespace emittest
