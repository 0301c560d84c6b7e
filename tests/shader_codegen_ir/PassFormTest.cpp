// The pass form: records and their operand lists, the merge operand,
// copies, the match flags and the three searches.
#include "tests/shader_codegen_ir/CodeGenKit.h"

namespace {

using namespace cgtest;

// Checks the records of a pass form from the smallest piece up: one record's entry list, its merge
// word, clearing and copying, then whole forms inside a PassContext and the searches over them.
// Most tests build a record in an IrInstrTemp, and those about forms push it into m_passForm,
// which takes its own reference to the record's node. An entry list ends in an open entry that
// EntryCount includes but that is no operand, so the sizes expected here are one above the number
// of operands added. Tests that create a node expect exact reference counts and release their own
// reference last.
class PassFormTest : public CodeGenTest {};

// A fresh record already holds one entry, the open one. It must not pass for an operand, so a
// match over the operands finds nothing.
TEST_F(PassFormTest, ResetRecord) {
    IrInstrTemp t;
    IrInstr& I = t.Get();
    EXPECT_EQ(I.EntryCount(), 1u);
    EXPECT_EQ(I.OperandCount(), 0u);
    EXPECT_FALSE(I.MatchesRegister(0, kMatchOperands));
    EXPECT_EQ(I.GetMergeOperand(), kEmptyOperand);
    EXPECT_EQ(I.m_uiDest, kEmptyOperand);
    EXPECT_EQ(I.m_usMergeEntry, 0xFFFF);
    EXPECT_EQ(I.m_sLiveFirst, 0x7FFF);
    EXPECT_EQ(I.m_usTreeId, 0xFFFF);
    EXPECT_EQ(I.m_operands.Entry(0).m_usLink0, 0xFFFF);
}

TEST_F(PassFormTest, OperandsInlineThenOverflow) {
    IrInstrTemp t;
    IrInstr& I = t.Get();
    for (uint32_t k = 0; k < 7; ++k) ASSERT_EQ(I.AddOperand(k + 1), 1u);
    // Seven operands and the open entry make eight entries: six inline and two in the overflow.
    // Operand(6) is therefore the first one read from the overflow.
    EXPECT_EQ(I.m_operands.m_uiInlineCount, 6u);
    EXPECT_EQ(I.m_operands.OverflowSize(), 2u);
    EXPECT_EQ(I.EntryCount(), 8u);
    EXPECT_EQ(I.Operand(6), 7u);
    EXPECT_EQ(I.Operand(7), kEmptyOperand);  // the open entry
    EXPECT_EQ(I.OpenEntry().m_uiWord, kEmptyOperand);
    EXPECT_EQ(I.m_uiKind, 0u);
    I.AddOperand(0x7C000003);  // a sampler
    EXPECT_EQ(I.m_uiKind, 1u);
}

TEST_F(PassFormTest, MergeOperand) {
    IrInstrTemp t;
    IrInstr& I = t.Get();
    I.AddOperand(0x0C000010);
    // The merge word takes index 1, where the open entry stood, and a new open entry follows at
    // index 2, which gives three entries.
    ASSERT_EQ(I.SetMergeOperand(0x0C000020, 0), 1u);
    EXPECT_EQ(I.m_usMergeEntry, 1u);
    EXPECT_EQ(I.EntryCount(), 3u);
    EXPECT_EQ(I.GetMergeOperand(), 0x0C000020u);
    ASSERT_EQ(I.SetMergeOperand(0x7C000030, 1), 1u);  // replaced, no new entry, kind untouched
    EXPECT_EQ(I.EntryCount(), 3u);
    EXPECT_EQ(I.GetMergeOperand(), 0x7C000030u);
    EXPECT_EQ(I.m_uiKind, 0u);
    EXPECT_EQ(I.m_uiMergeWord, 1u);
    // An index that names the open entry counts as having no merge operand, so a stale index there
    // reads as empty.
    I.m_usMergeEntry = 2;  // naming the open entry
    EXPECT_EQ(I.GetMergeOperand(), kEmptyOperand);
}

TEST_F(PassFormTest, ClearKeepsNodeAndCounts) {
    CodeGenHwInstr* n = CodeGenHwInstr::Create();
    IrInstrTemp t;
    IrInstr& I = t.Get();
    I.SetNode(n);
    I.AddOperand(5);
    I.m_uiDest = 0x0C000001;
    I.m_usReaderCount = 3;
    I.m_usLane0Uses = 2;
    I.m_usLane1Uses = 1;
    I.m_uiMergeFlag = 1;
    // Clear drops the operands, the destination and the merge flag, but keeps the node and the
    // three use counts. A caller that reuses a record for something else has to reset those
    // itself.
    I.Clear();
    EXPECT_EQ(I.m_uiKind, 0xFFFFu);
    EXPECT_EQ(I.EntryCount(), 1u);
    EXPECT_EQ(I.m_uiDest, kEmptyOperand);
    EXPECT_EQ(I.m_pNode, n);
    // One reference belongs to this test and one to the record; Clear neither drops nor adds one.
    EXPECT_EQ(n->RefCount(), 2u);
    EXPECT_EQ(I.m_usReaderCount, 3);
    EXPECT_EQ(I.m_usLane0Uses, 2);
    EXPECT_EQ(I.m_usLane1Uses, 1);
    EXPECT_EQ(I.m_uiMergeFlag, 0u);
    n->Release();
}

TEST_F(PassFormTest, CopiesHaveTheirOwnStorage) {
    CodeGenHwInstr* n = CodeGenHwInstr::Create();
    IrInstrTemp a;
    a->SetNode(n);
    for (uint32_t k = 0; k < 9; ++k) a->AddOperand(0x100 + k);
    // Entry 8 lies in the overflow, as only entries 0 to 5 are inline, so this link shows that
    // whole entries are copied there and not just their words.
    a->m_operands.Entry(8).m_usLink1 = 77;
    a->m_uiDest = 0x0C000004;
    a->m_usGroupOrdinal = 9;
    IrInstrTemp b;
    ASSERT_EQ(b->CopyFrom(a.Get()), 1u);
    EXPECT_EQ(n->RefCount(), 3u);
    EXPECT_EQ(b->EntryCount(), 10u);
    for (uint32_t k = 0; k < 9; ++k) EXPECT_EQ(b->Operand(k), 0x100 + k);
    EXPECT_EQ(b->m_operands.Entry(8).m_usLink1, 77);
    // With a shared overflow buffer, a change to one record would show in the other.
    EXPECT_NE(b->m_operands.m_pOverBegin, a->m_operands.m_pOverBegin);
    EXPECT_EQ(b->m_uiDest, 0x0C000004u);
    EXPECT_EQ(b->m_usGroupOrdinal, 9);
    // Assignment over a record with another node releases that node.
    CodeGenHwInstr* m = CodeGenHwInstr::Create();
    IrInstrTemp c;
    c->SetNode(m);
    ASSERT_EQ(c->CopyFrom(a.Get()), 1u);
    EXPECT_EQ(m->RefCount(), 1u);
    // The four references to n are the test's own and those of a, b and c.
    EXPECT_EQ(n->RefCount(), 4u);
    m->Release();
    n->Release();
}

// A form copied over another (the emission's saved start and its restarts):
// records already there are overwritten, surplus ones go with their nodes,
// missing ones are added, and overflow operands are found by the searches.
TEST_F(PassFormTest, AssignOverAnotherForm) {
    CodeGenHwInstr* n = CodeGenHwInstr::Create();
    CodeGenHwInstr* m = CodeGenHwInstr::Create();
    PassContext S, T;
    for (uint32_t r = 0; r < 3; ++r) {
        // The temporary gives up its node reference at the end of each pass, so afterwards only
        // the form and the test hold one.
        IrInstrTemp t;
        t->m_uiDest = 0x0C000010 + r;
        if (r == 0) {
            t->SetNode(n);
            for (uint32_t k = 0; k < 9; ++k) t->AddOperand(0x0C000100 + k);
        }
        ASSERT_EQ(S.m_passForm.PushBack(t.Get()), 1u);
    }
    for (uint32_t r = 0; r < 5; ++r) {
        IrInstrTemp t;
        t->m_uiDest = 0x0C000020 + r;
        // Record 0 gets eight operands, hence overflow storage of its own that the assignment has
        // to replace; the others stay inline.
        for (uint32_t k = 0; k < (r == 0 ? 8u : 2u); ++k) t->AddOperand(0x0C000200 + k);
        if (r == 4) t->SetNode(m);
        ASSERT_EQ(T.m_passForm.PushBack(t.Get()), 1u);
    }
    ASSERT_EQ(m->RefCount(), 2u);
    ASSERT_EQ(T.m_passForm.Assign(S.m_passForm), 1u);
    ASSERT_EQ(T.m_passForm.Size(), 3u);
    EXPECT_EQ(m->RefCount(), 1u);  // the dropped record's node is released
    // The test, S and T hold one reference each.
    EXPECT_EQ(n->RefCount(), 3u);
    for (uint32_t r = 0; r < 3; ++r) {
        EXPECT_EQ(T.m_passForm[r].m_uiDest, 0x0C000010 + r);
        EXPECT_EQ(T.m_passForm[r].EntryCount(), S.m_passForm[r].EntryCount());
    }
    for (uint32_t k = 0; k < 9; ++k) EXPECT_EQ(T.m_passForm[0].Operand(k), 0x0C000100 + k);
    EXPECT_NE(T.m_passForm[0].m_operands.m_pOverBegin, S.m_passForm[0].m_operands.m_pOverBegin);
    EXPECT_EQ(IrSearchForward(T, 0, 0x0C000108, 0x105), 0);   // the last overflow operand
    EXPECT_EQ(IrSearchForward(T, 0, 0x0C000201, 0x105), -1);  // nothing of the old form is left
    EXPECT_EQ(IrSearchBackward(T, 2, 0x0C000011, 0x205), 1);
    // Growing back from one record.
    PassContext U;
    IrInstrTemp one;
    one->m_uiDest = 0x0C000030;
    ASSERT_EQ(U.m_passForm.PushBack(one.Get()), 1u);
    // Here the target is the shorter form: its one record is overwritten and two are added. U's
    // copy of record 0 brings the fourth reference to n.
    ASSERT_EQ(U.m_passForm.Assign(T.m_passForm), 1u);
    ASSERT_EQ(U.m_passForm.Size(), 3u);
    EXPECT_EQ(U.m_passForm[0].Operand(8), 0x0C000108u);
    EXPECT_EQ(U.m_passForm[2].m_uiDest, 0x0C000012u);
    EXPECT_EQ(n->RefCount(), 4u);
    m->Release();
    n->Release();
}

TEST_F(PassFormTest, MatchFlags) {
    IrInstrTemp t;
    IrInstr& I = t.Get();
    I.m_uiDest = 0x04008002;  // kind 0, register 0x8002, lane 0
    I.AddOperand(0x2C00F9C2);
    I.AddOperand(0x08008004);
    // Flag 0x200 looks at the destination and 0x100 at the operands; with neither, nothing
    // matches. Of the low bits, 0x1 compares the kind and 0x4 the register, while lanes count only
    // when 0x2 is set, with 0x10 for lane 0 and 0x20 for lane 1. So 0x08008002 matches the
    // destination under 0x205, but fails under 0x217 because it lacks lane 0. With no low bit set,
    // any word matches.
    const struct {
        OperandWord r;
        uint32_t flags;
        bool match;
    } rows[] = {
        {0x08008002, 0x205, true},  {0x08008002, 0x217, false}, {0x04008002, 0x217, true}, {0x0C008002, 0x227, false},
        {0x08008004, 0x105, true},  {0x04008004, 0x127, false}, {0x0C008004, 0x127, true}, {0x04008004, 0x137, false},
        {0x20000000, 0x101, true},  {0x70000000, 0x101, false}, {0x0C008004, 0x135, true}, {0x0C008002, 0x235, true},
        {0x12345678, 0x100, true},  {0x12345678, 0x200, true},  {0x2C00F9C2, 0x1FF, true}, {0x28008004, 0x1FF, false},
        {0x08008004, 0x000, false},
    };
    for (const auto& r : rows) EXPECT_EQ(I.MatchesRegister(r.r, r.flags), r.match) << std::hex << r.r << " " << r.flags;
    // Without operands, 0x100 alone matches nothing; the open entry never counts.
    IrInstrTemp e;
    EXPECT_FALSE(e->MatchesRegister(kEmptyOperand, 0x101));
}

TEST_F(PassFormTest, Searches) {
    PassContext P;
    EXPECT_EQ(IrSearchForward(P, 0, 0, 0x205), -1);
    // Destinations run 0, 1, 0, 1, 0 and operands 0, 1, 2, 0, 1, so each expected index below can
    // be read off these two rows. The searched words carry no lanes, which flags 0x205 and 0x105
    // ignore.
    for (uint32_t k = 0; k < 5; ++k) {
        IrInstrTemp t;
        t->m_uiDest = 0x0C000000 | (k % 2);
        t->AddOperand(0x0C000000 | (k % 3));
        ASSERT_EQ(P.m_passForm.PushBack(t.Get()), 1u);
    }
    EXPECT_EQ(IrSearchForward(P, 0, 1, 0x205), 1);
    EXPECT_EQ(IrSearchForward(P, 2, 1, 0x205), 3);
    // A start past the last record, like -1 for the backward search, is allowed and finds nothing.
    EXPECT_EQ(IrSearchForward(P, 5, 1, 0x205), -1);
    EXPECT_EQ(IrSearchBackward(P, 4, 2, 0x105), 2);
    EXPECT_EQ(IrSearchBackward(P, 1, 2, 0x105), -1);
    EXPECT_EQ(IrSearchBackward(P, -1, 0, 0x205), -1);
    // The end of the range is inclusive: record 4 is the hit. A range whose start lies after its
    // end is empty.
    EXPECT_EQ(IrSearchRange(P, 3, 4, 1, 0x105), 4);
    EXPECT_EQ(IrSearchRange(P, 4, 3, 1, 0x105), -1);
    // Insertion and erasure move the later records.
    IrInstrTemp x;
    x->m_uiDest = 0x0C000009;
    // The old record 1 moves to index 2, so an index taken before an insertion or erasure no
    // longer names the same record.
    ASSERT_EQ(P.m_passForm.InsertAt(1, x.Get()), 1u);
    EXPECT_EQ(IrSearchForward(P, 0, 9, 0x205), 1);
    EXPECT_EQ(IrSearchForward(P, 0, 1, 0x205), 2);
    P.m_passForm.EraseAt(1);
    EXPECT_EQ(IrSearchForward(P, 0, 9, 0x205), -1);
}

TEST_F(PassFormTest, GroupsAndStacks) {
    InstrGroup* g = InstrGroup::Create();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->m_usOpener, 0xFFFF);
    EXPECT_GE(g->m_vInstructions.Capacity(), 256u);
    PassContext P;
    ASSERT_EQ(P.m_groupList.PushBack(g), 1u);  // the context releases it
    // CondTop gives 0 on an empty stack, so a pushed 0 could not be told from no condition at all.
    EXPECT_EQ(P.CondTop(), 0u);
    ASSERT_EQ(P.PushCond(5), 1u);
    EXPECT_EQ(P.CondTop(), 5u);
    P.PopCond();
    P.PopCond();  // popping an empty stack does nothing
    EXPECT_EQ(P.CondTop(), 0u);
}

}  // namespace
