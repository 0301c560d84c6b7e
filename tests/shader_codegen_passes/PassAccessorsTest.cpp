// What the emission reads of the pass form: loop markers, definition links,
// reference cells and group copies.

#include "tests/shader_codegen_readers/ReaderKit.h"
#include "shader/codegen/CodeGenBlock.h"
#include "shader/codegen/PassForm.h"

namespace readertest {
namespace {

// The tests build instructions, loop blocks and groups by hand, call the accessors on them and
// read the stored values back. Where objects are reference counted, the counts are checked as
// well, so a reference lost or taken twice shows up as a wrong number. What Create returns is held
// by the test and given up with Release at its end. Missing data has fixed answers: 0 for a marker
// that reads no loop, all ones for a link beyond the operands.
class PassAccessors : public shadertest::WithAllocator {};

TEST_F(PassAccessors, LoopMarkersReadTheirLoopBlock) {
    CodeGenLoopBlock* loop = CodeGenLoopBlock::Create();
    ASSERT_NE(loop, nullptr);
    loop->m_uiStaticCount = 1;
    // Needs 17 bits on purpose: the accessor gives back the low 16, 0x2345.
    loop->m_uiIterationCount = 0x12345;
    loop->m_uiInlineBarrier = 9;
    struct Row {
        MUINT32 kind;
        bool reads;
    };
    // All six kinds get the same loop block as their node, so the zeros for the last four come
    // from the kind and not from a missing node.
    for (const Row r : {Row{7, true}, Row{8, true}, Row{11, false}, Row{23, false}, Row{24, false}, Row{25, false}}) {
        IrInstrTemp instr;
        instr->m_uiKind = r.kind;
        instr->SetNode(loop);
        EXPECT_EQ(LoopMarkerStaticCount(instr.Get()), r.reads ? 1u : 0u) << r.kind;
        EXPECT_EQ(LoopMarkerIterationCount(instr.Get()), r.reads ? 0x2345u : 0u) << r.kind;
        EXPECT_EQ(LoopMarkerInlineWord(instr.Get()), r.reads ? 9u : 0u) << r.kind;
    }
    // A marker without a node has no count.
    IrInstrTemp bare;
    bare->m_uiKind = 7;
    EXPECT_EQ(LoopMarkerIterationCount(bare.Get()), 0u);
    // The six instructions that pointed at the loop are gone by now, which leaves the reference
    // from Create.
    EXPECT_EQ(loop->RefCount(), 1u);
    loop->Release();
}

TEST_F(PassAccessors, DefinitionLinksStopAtTheOpenEntry) {
    IrInstrTemp instr;
    ASSERT_TRUE(instr->AddOperand(0x00E40002));
    ASSERT_TRUE(instr->AddOperand(0x00E40004));
    instr->m_operands.Entry(0).m_usLink0 = 3;
    instr->m_operands.Entry(0).m_usLink1 = 0xFFFF;
    instr->m_operands.Entry(1).m_usLink0 = 0x8001;
    instr->m_operands.Entry(1).m_usLink1 = 7;
    EXPECT_EQ(instr->GetLane0Link(0), 3u);
    // A stored 0xFFFF in a used entry reads as 0x0000FFFF and so stays distinct from the
    // 0xFFFFFFFF of an absent entry. The 0x8001 below checks that the top bit is not taken for a
    // sign.
    EXPECT_EQ(instr->GetLane1Link(0), 0xFFFFu);  // zero-extended
    EXPECT_EQ(instr->GetLane0Link(1), 0x8001u);
    EXPECT_EQ(instr->GetLane1Link(1), 7u);
    // The open entry stores 0xFFFF but reads as all ones; so does anything
    // beyond it.
    EXPECT_EQ(instr->m_operands.Entry(2).m_usLink0, 0xFFFFu);
    EXPECT_EQ(instr->GetLane0Link(2), 0xFFFFFFFFu);
    EXPECT_EQ(instr->GetLane1Link(9), 0xFFFFFFFFu);
}

TEST_F(PassAccessors, ReferenceCells) {
    CodeGenBlock* a = CodeGenBlock::Create();
    CodeGenBlock* b = CodeGenBlock::Create();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    RefCounted* cell1 = nullptr;
    RefCounted* cell2 = nullptr;
    RefCounted* src = a;
    EXPECT_EQ(RefPtrAssignCell(&cell1, &src), &cell1);
    EXPECT_EQ(a->RefCount(), 2u);
    // Assigning a cell to itself must leave the count alone; releasing the old value without care
    // could drop the object being assigned.
    RefPtrAssignCell(&cell1, &cell1);  // itself
    RefPtrAssignCell(&cell2, &cell1);
    RefPtrAssignCell(&cell1, &cell2);  // both hold a already
    // Three holders: the reference from Create, cell1 and cell2. The plain pointer src takes none.
    EXPECT_EQ(a->RefCount(), 3u);
    src = b;
    // Moves cell2 from a to b, so a falls from 3 to 2 and b rises from 1 to 2.
    RefPtrAssignCell(&cell2, &src);
    EXPECT_EQ(a->RefCount(), 2u);
    EXPECT_EQ(b->RefCount(), 2u);
    RefCounted* none = nullptr;
    // Assigning from a null cell releases what the target held and leaves it null.
    RefPtrAssignCell(&cell1, &none);
    RefPtrAssignCell(&cell2, &none);
    EXPECT_EQ(cell1, nullptr);
    EXPECT_EQ(a->RefCount(), 1u);
    EXPECT_EQ(b->RefCount(), 1u);
    a->Release();
    b->Release();
}

TEST_F(PassAccessors, GroupCopies) {
    InstrGroup* s = InstrGroup::Create();
    InstrGroup* t = InstrGroup::Create();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(t, nullptr);
    s->m_usOpener = 4;
    s->m_usCloser = 40;
    for (MUINT16 i = 5; i < 9; ++i) s->m_vInstructions.PushBack(i);
    s->m_vDependencies.PushBack(2);
    s->m_vDependencies.PushBack(6);
    s->m_usDependents = 3;
    s->m_usTreeId = 7;
    s->m_usLevel = 1;
    s->m_usRank = 2;
    s->m_usFirstInstruction = 5;
    s->m_usKindOne = 1;
    t->m_vInstructions.FreeStorage();  // a group whose list lost its room
    t->m_vInstructions.PushBack(99);
    t->m_vDependencies.PushBack(1);
    // Raises t to 2 while s stays at 1, so a copy that also took over the count would be noticed.
    // It is also why t is released twice at the end.
    t->AddRef();
    ASSERT_TRUE(t->CopyFrom(*s));
    EXPECT_EQ(t->m_uiRefCount, 2u);  // its own count
    EXPECT_EQ(t->m_usOpener, 4);
    EXPECT_EQ(t->m_usCloser, 40);
    ASSERT_EQ(t->m_vInstructions.Size(), 4u);
    EXPECT_EQ(t->m_vInstructions[0], 5);
    EXPECT_EQ(t->m_vInstructions[3], 8);
    // Only four entries are copied, yet the full room is back after FreeStorage took it away.
    EXPECT_GE(t->m_vInstructions.Capacity(), 256u);
    ASSERT_EQ(t->m_vDependencies.Size(), 2u);
    EXPECT_EQ(t->m_vDependencies[1], 6);
    EXPECT_EQ(t->m_usDependents, 3);
    EXPECT_EQ(t->m_usTreeId, 7);
    EXPECT_EQ(t->m_usLevel, 1);
    EXPECT_EQ(t->m_usRank, 2);
    EXPECT_EQ(t->m_usFirstInstruction, 5);
    EXPECT_EQ(t->m_usKindOne, 1);
    // Copying a group onto itself must not empty its lists before they are read.
    ASSERT_TRUE(t->CopyFrom(*t));
    EXPECT_EQ(t->m_vInstructions.Size(), 4u);
    t->Release();
    t->Release();
    s->Release();
}

}  // namespace
}  // namespace readertest
