// Group nodes: records and their clamps, positions of the use operands,
// referrer counts, list operations, searches, the dump line and the call
// node's side effects.
#include <gtest/gtest.h>

#include "Common/ICD/GLSLCompiler/Include/InternalAssert.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrPasses.h"
#include "IrTestSupport.h"

namespace {

using tb::IrReg;
using tb::IrTemp;

// Drives hand-built group nodes through their public calls and reads the results back, with no
// pass run over them. A node comes from a create() or from IrNewInstructionNode, receives operands
// through addInput and addOutput, and then exposes them by index, by use position or as slot words
// that hold definer nodes. Growable nodes and nodes with fixed storage get the same kinds of
// checks, because their limits and clamps differ. Reads without a record leave an internal fault
// that the test collects with GlslTakeInternalFault. The dump and call tests also use the builder
// and the debug sink of the IrTest base.
class IrGroupNodeTest : public IrTest {};

// Registers are numbered by role (1 and 2 inputs, 20 to 22 merges, 30 to 32 de-merges), so a wrong
// position shows in the failure as the operand that was fetched instead.
TEST_F(IrGroupNodeTest, UsePositionsOfTwoInputsAndThreeOutputs) {
    IrDefaultGroupNode* pNode = IrDefaultGroupNode::create();
    ASSERT_TRUE(pNode->addInput(IrTemp(1)) && pNode->addInput(IrTemp(2)));
    for (MUINT32 o = 0; o < 3; ++o) {
        ASSERT_TRUE(pNode->addOutput(IrTemp(10 + o)));
        // Output o gets merge 20 + o and de-merge 30 + o; output 1, for example, has registers 21
        // and 31.
        pNode->merge(o)->registerNumber = 20 + o;
        pNode->deMerge(o)->registerNumber = 30 + o;
    }
    struct Order {
        IrUseOrder order;
        std::vector<MUINT32> registers;
    };
    // IrUseAll groups by role: inputs, then merges, then de-merges. IrUseLaterOutputs instead
    // pairs the merge and de-merge of one output before going on to the next. The first-output and
    // later-output orders split the whole set without overlap: 4 + 4 positions make the 8 of
    // IrUseAll.
    const Order orders[] = {
        {IrUseAll, {1, 2, 20, 21, 22, 30, 31, 32}},
        {IrUseFirstOutput, {1, 2, 20, 30}},
        {IrUseLaterOutputs, {21, 31, 22, 32}},
    };
    for (const Order& o : orders) {
        // The count has to hold before the loop, which uses the table's length as the bound for
        // positions.
        ASSERT_EQ(IrUsePositionCount(pNode, o.order), o.registers.size());
        for (MUINT32 p = 0; p < o.registers.size(); ++p) {
            EXPECT_EQ(IrUseOperand(pNode, o.order, p)->registerNumber, o.registers[p]) << o.order << " " << p;
        }
    }
    // Slot words follow the same positions.
    *IrUseSlotWord(pNode, IrUseAll, 6, IrSlotAddressDef) = pNode;
    // Position 6 of IrUseAll lies past 2 inputs and 3 merges, so it is de-merge 6 - 5 = 1. The
    // word written through the position must be the one deMergeRef returns.
    EXPECT_EQ(*pNode->deMergeRef(1, IrSlotAddressDef), pNode);
    pNode->setInputPFlag(1, 0);
    // Positions 0 and 1 are inputs and follow their P flag, which is 1 until cleared. Position 5
    // is the first de-merge, where no input flag applies.
    EXPECT_FALSE(IrUseNarrowable(pNode, 1));
    EXPECT_TRUE(IrUseNarrowable(pNode, 0));
    EXPECT_TRUE(IrUseNarrowable(pNode, 5)) << "merges and de-merges may always be narrowed";

    // Clamps: a default node to its last record.
    *pNode->inputRef(1, IrSlotDef) = pNode;
    // With two inputs, index 5 clamps to record 1. Comparing the words' contents works because
    // only record 1 was given a definer.
    EXPECT_EQ(pNode->inputRef(5, IrSlotDef), pNode->inputRef(1, IrSlotDef));
    EXPECT_EQ(pNode->output(9), pNode->output(2));

    IrDefaultGroupNode* pEmpty = IrDefaultGroupNode::create();
    // Without outputs the first-output order has no merge or de-merge to list, so the count is 0
    // and not 2.
    EXPECT_EQ(IrUsePositionCount(pEmpty, IrUseFirstOutput), 0u);
    EXPECT_EQ(IrUsePositionCount(pEmpty, IrUseLaterOutputs), 0u);
}

// There is no last record to clamp to here, so the accessors hand back a non-null operand that is
// not present and report an internal fault. Callers can go on without a null check, and the fault
// still tells of the bad read.
TEST_F(IrGroupNodeTest, ARecordOfAnEmptyGrowableNodeIsAFaultNotAStrayRead) {
    IrDefaultGroupNode* pNode = IrDefaultGroupNode::create();
    IrOperand* pInput = pNode->input(0);
    IrOperand* pOutput = pNode->output(3);
    ASSERT_NE(pInput, nullptr);
    ASSERT_NE(pOutput, nullptr);
    EXPECT_FALSE(pInput->present());
    char szFault[256];
    // The fault is fetched after the reads; its text names the missing inputs.
    ASSERT_TRUE(GlslTakeInternalFault(szFault, sizeof szFault));
    EXPECT_NE(strstr(szFault, "a record of a node without inputs"), nullptr) << szFault;
}

// An instruction's node holds the inputs it was made for and grows, up to
// six, when a pass gives it more: the records it had stay as they were.
TEST_F(IrGroupNodeTest, InstructionNodesGrowToSixInputsKeepingTheirRecords) {
    struct Row {
        MUINT32 inputs, outputs;
    };
    // The rows cover room for none up to six inputs, and 0, 1 and 2 outputs. Whatever the starting
    // room, the limit of six inputs must come out the same.
    for (const Row& r : {Row{0, 0}, Row{1, 1}, Row{3, 1}, Row{4, 1}, Row{5, 1}, Row{6, 1}, Row{2, 2}}) {
        IrGroupNode* pNode = IrNewInstructionNode(r.inputs, r.outputs);
        ASSERT_NE(pNode, nullptr);
        EXPECT_EQ(pNode->getKind(), static_cast<MUINT32>(IrNodeInstruction));
        for (MUINT32 i = 0; i < 6; ++i) {
            // Records are filled right after they are added, so in a node built with less room
            // every later growth has to carry over operands, both slot words and flags already
            // set.
            ASSERT_TRUE(pNode->addInput(IrTemp(i + 1))) << r.inputs << " " << i;
            *pNode->inputRef(i, IrSlotDef) = pNode;
            *pNode->inputRef(i, IrSlotAddressDef) = reinterpret_cast<IrGroupNode*>(static_cast<uintptr_t>(i + 1));
            // Flags alternate 0, 1, 0, 1, 0, 1. The zeros matter: a record rebuilt during growth
            // would come back with the constructed value 1.
            pNode->setInputPFlag(i, i & 1);
        }
        // The refused call must also leave the count and the six records alone, which the checks
        // below read back.
        EXPECT_FALSE(pNode->addInput(IrTemp(7))) << "a seventh input is ignored";
        ASSERT_EQ(pNode->inputCount(), 6u);
        for (MUINT32 i = 0; i < 6; ++i) {
            EXPECT_EQ(pNode->input(i)->registerNumber, i + 1) << r.inputs << " " << i;
            EXPECT_EQ(*pNode->inputRef(i, IrSlotDef), pNode);
            EXPECT_EQ(*pNode->inputRef(i, IrSlotAddressDef),
                      reinterpret_cast<IrGroupNode*>(static_cast<uintptr_t>(i + 1)));
            EXPECT_EQ(pNode->inputPFlag(i), i & 1);
        }
        // Index 9 clamps to the last of six records, the same operand object as index 5.
        EXPECT_EQ(pNode->input(9), pNode->input(5));
        pNode->clearInputs();
        EXPECT_EQ(pNode->inputCount(), 0u);
        // Flag 4 was set to 4 & 1 = 0 above, so reading 1 shows that clearInputs resets the
        // records as well as the count.
        EXPECT_EQ(pNode->inputPFlag(4), 1u) << "cleared inputs are back to their constructed state";
        EXPECT_EQ(*pNode->inputRef(4, IrSlotDef), nullptr);
        // A node asked for 0 outputs still takes one, as does a node asked for 1; only the {2, 2}
        // row takes two.
        const MUINT32 uiOutputs = r.outputs > 1 ? 2 : 1;
        for (MUINT32 o = 0; o < uiOutputs; ++o) EXPECT_TRUE(pNode->addOutput(IrTemp(10 + o)));
        EXPECT_FALSE(pNode->addOutput(IrTemp(12)));
        // Index 7 clamps to the last output added: register 9 + 1 = 10 with one output, 9 + 2 = 11
        // with two.
        EXPECT_EQ(pNode->output(7)->registerNumber, 9u + uiOutputs);
    }
}

// A move built with room for its one source takes over the records of a
// three-input definition it replaces: the same operands, definers and flags,
// and it still grows to six inputs keeping them. The definition keeps no
// inputs (reading one is a fault, not a read of the move's records). A node
// with fixed storage refuses, and both nodes stay as they were.
TEST_F(IrGroupNodeTest, AMoveTakesOverTheInputRecordsOfTheDefinitionItReplaces) {
    IrGroupNode* pDef = IrNewInstructionNode(3, 1);
    IrGroupNode* pMove = IrNewInstructionNode(1, 1);
    ASSERT_NE(pDef, nullptr);
    ASSERT_NE(pMove, nullptr);
    for (MUINT32 i = 0; i < 3; ++i) {
        ASSERT_TRUE(pDef->addInput(IrTemp(i + 1)));
        *pDef->inputRef(i, IrSlotDef) = reinterpret_cast<IrGroupNode*>(static_cast<uintptr_t>(16 * (i + 1)));
        // Only input 1 has its flag cleared, so a flag that is lost or shifted in the takeover
        // shows up.
        pDef->setInputPFlag(i, i == 1 ? 0 : 1);
    }
    // Register 9 stands for the move's former source. It is cleared before the takeover and must
    // not turn up among the records afterwards.
    ASSERT_TRUE(pMove->addInput(IrTemp(9)));
    pMove->clearInputs();
    // The move was built with room for one input, yet must hold three after this call.
    ASSERT_TRUE(pMove->takeInputsOf(pDef));
    ASSERT_EQ(pMove->inputCount(), 3u);
    for (MUINT32 i = 0; i < 3; ++i) {
        EXPECT_EQ(pMove->input(i)->registerNumber, i + 1);
        // The values 16, 32 and 48 are markers cast to node pointers; the test only compares them
        // and does not follow them.
        EXPECT_EQ(*pMove->inputRef(i, IrSlotDef), reinterpret_cast<IrGroupNode*>(static_cast<uintptr_t>(16 * (i + 1))));
        EXPECT_EQ(pMove->inputPFlag(i), i == 1 ? 0u : 1u);
    }
    // The records moved and were not copied: the definition counts no inputs, and reading one
    // gives an absent operand and a fault.
    EXPECT_EQ(pDef->inputCount(), 0u);
    EXPECT_FALSE(pDef->input(0)->present());
    char szFault[256];
    ASSERT_TRUE(GlslTakeInternalFault(szFault, sizeof szFault));
    EXPECT_NE(strstr(szFault, "a record of a node without inputs"), nullptr) << szFault;
    // Three taken records plus three added ones reach the limit of six, so the seventh is refused
    // just as on a node that filled its own records.
    for (MUINT32 i = 3; i < 6; ++i) ASSERT_TRUE(pMove->addInput(IrTemp(i + 1)));
    EXPECT_FALSE(pMove->addInput(IrTemp(7)));
    for (MUINT32 i = 0; i < 6; ++i) EXPECT_EQ(pMove->input(i)->registerNumber, i + 1);
    // The cleared flag of input 1 has now come through both the takeover and the growth.
    EXPECT_EQ(pMove->inputPFlag(1), 0u);

    IrInstructionGroupNode* pFixed = IrInstructionGroupNode::create();
    IrGroupNode* pOther = IrNewInstructionNode(2, 1);
    ASSERT_TRUE(pOther->addInput(IrTemp(4)) && pFixed->addInput(IrTemp(5)));
    // The refusal is reported by the return value, so a caller must check it before it treats the
    // inputs as moved.
    EXPECT_FALSE(pFixed->takeInputsOf(pOther));
    // Taking over its own records is refused too; source and target have to be different nodes.
    EXPECT_FALSE(pMove->takeInputsOf(pMove));
    ASSERT_EQ(pFixed->inputCount(), 1u);
    EXPECT_EQ(pFixed->input(0)->registerNumber, 5u);
    ASSERT_EQ(pOther->inputCount(), 1u);
    EXPECT_EQ(pOther->input(0)->registerNumber, 4u);
}

// This node type has room for six inputs and two outputs from the start. Adds past the limit
// return false, and reads past the end clamp to the last record.
TEST_F(IrGroupNodeTest, FixedStorageClampsAndLimits) {
    IrInstructionGroupNode* pNode = IrInstructionGroupNode::create();
    for (MUINT32 i = 0; i < 6; ++i) EXPECT_TRUE(pNode->addInput(IrTemp(i + 1)));
    EXPECT_FALSE(pNode->addInput(IrTemp(7))) << "a seventh input is ignored";
    EXPECT_EQ(pNode->inputCount(), 6u);
    EXPECT_EQ(pNode->input(9), pNode->input(5));
    EXPECT_EQ(pNode->input(5)->registerNumber, 6u);
    EXPECT_TRUE(pNode->addOutput(IrTemp(8)));
    EXPECT_TRUE(pNode->addOutput(IrTemp(9)));
    EXPECT_FALSE(pNode->addOutput(IrTemp(10)));
    EXPECT_EQ(pNode->output(7), pNode->output(1));
    EXPECT_EQ(pNode->output(7)->registerNumber, 9u);
    // The flag is set to 0, the opposite of its constructed value, so that the reset by
    // clearInputs can be seen.
    pNode->setInputPFlag(2, 0);
    pNode->clearInputs();
    EXPECT_EQ(pNode->inputCount(), 0u);
    EXPECT_EQ(pNode->inputPFlag(2), 1u) << "cleared inputs are back to their constructed state";
    EXPECT_EQ(pNode->output(0)->registerNumber, 8u) << "outputs untouched";

    // An implicit definition has an output and no room for inputs: one asked
    // for is a fault, not a read past the node.
    IrDefinitionGroupNode* pDef = IrDefinitionGroupNode::create();
    // Adding an input fails through the return value; reading one, further down, is what reports
    // the fault.
    EXPECT_FALSE(pDef->addInput(IrTemp(1)));
    EXPECT_EQ(pDef->inputCount(), 0u);
    EXPECT_TRUE(pDef->addOutput(IrTemp(3)));
    EXPECT_FALSE(pDef->addOutput(IrTemp(4)));
    EXPECT_EQ(IrUsePositionCount(pDef, IrUseAll), 2u) << "the merge and de-merge of its output";
    // The single output answers for index 2 as well: outputs clamp here while inputs, having no
    // record at all, fault.
    EXPECT_EQ(pDef->output(2)->registerNumber, 3u);
    EXPECT_FALSE(pDef->input(0)->present());
    char szFault[256];
    ASSERT_TRUE(GlslTakeInternalFault(szFault, sizeof szFault));
    EXPECT_NE(strstr(szFault, "a record of a node without inputs"), nullptr) << szFault;
    EXPECT_EQ(pDef->getKind(), static_cast<MUINT32>(IrNodeDefinition));
    EXPECT_EQ(IrMergeGroupNode::create()->getKind(), static_cast<MUINT32>(IrNodeMerge));

    // Use counters never go below 0; clearUse with all resets.
    pNode->addUse(1, 2);
    pNode->addUse(1, 6);  // component 6 & 3 = 2
    EXPECT_EQ(pNode->useCount(1, 2), 2u);
    // Output 1, component 2 stands at 2 here. Three lowering calls follow, one more than the
    // count, and it must end at 0 and not pass below it.
    pNode->removeUse(1, 2);
    pNode->clearUse(1, 2, 0);
    pNode->removeUse(1, 2);
    EXPECT_EQ(pNode->useCount(1, 2), 0u);
    pNode->addUse(0, 0);
    pNode->clearUse(0, 0, 1);
    EXPECT_EQ(pNode->useCount(0, 0), 0u);
    // Only the low four bits, one per component, are kept: 0x35 & 0xF = 5, which is x and z.
    pNode->setMergeMask(0, 0x35);
    EXPECT_EQ(pNode->mergeMask(0), 5u);
}

TEST_F(IrGroupNodeTest, ReferrersAndListOperations) {
    IrDefaultGroupNode* pNode = IrDefaultGroupNode::create();
    pNode->addReferrer();
    pNode->addReferrer();
    // The shared flag follows the count: set with two referrers, gone again when one is left.
    EXPECT_TRUE(pNode->flags & IrNodeFlagShared);
    pNode->releaseReferrer(0);
    EXPECT_FALSE(pNode->flags & IrNodeFlagShared);
    pNode->releaseReferrer(0);
    // The count is already 0 at this second release and has to stay there.
    pNode->releaseReferrer(0);
    EXPECT_EQ(pNode->referrerCount, 0u);
    pNode->addReferrer();
    pNode->addReferrer();
    pNode->addReferrer();
    // With argument 1 a single call drops all three referrers and clears the shared flag with
    // them.
    pNode->releaseReferrer(1);
    EXPECT_EQ(pNode->referrerCount, 0u);
    EXPECT_FALSE(pNode->flags & IrNodeFlagShared);

    // The list is just these two pointers, held by the caller. List operations take their
    // addresses because any of them may have to move an end.
    IrGroupNode* pHead = nullptr;
    IrGroupNode* pTail = nullptr;
    IrDefaultGroupNode* a = IrDefaultGroupNode::create();
    IrDefaultGroupNode* b = IrDefaultGroupNode::create();
    IrDefaultGroupNode* c = IrDefaultGroupNode::create();
    IrDefaultGroupNode* d = IrDefaultGroupNode::create();
    IrGroupNode::append(a, &pHead, &pTail);
    // Unlinking the only node must reset both ends; a tail left behind would make the next append
    // link to a node outside the list.
    IrGroupNode::unlink(a, &pHead, &pTail);
    EXPECT_EQ(pHead, nullptr);
    EXPECT_EQ(pTail, nullptr);
    IrGroupNode::append(b, &pHead, &pTail);
    IrGroupNode::prepend(a, &pHead, &pTail);
    IrGroupNode::insertAfter(d, &pHead, &pTail, b);   // at the tail: an append
    IrGroupNode::insertBefore(c, &pHead, &pTail, d);  // a, b, c, d
    EXPECT_EQ(pHead, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, c);
    EXPECT_EQ(c->next, d);
    EXPECT_EQ(d->prev, c);
    EXPECT_EQ(pTail, d);
    // Unlinking the head moves pHead on, clears the new head's prev and also clears the removed
    // node's own next.
    IrGroupNode::unlink(a, &pHead, &pTail);
    EXPECT_EQ(pHead, b);
    EXPECT_EQ(b->prev, nullptr);
    EXPECT_EQ(a->next, nullptr);
    IrGroupNode::unlink(c, &pHead, &pTail);
    EXPECT_EQ(b->next, d);
    EXPECT_EQ(d->prev, b);
}

// The component-set forms move each named component by one, never below 0;
// every count change marks the node (the dead-code pass revisits only
// marked nodes after its first sweep), an empty set does not.
TEST_F(IrGroupNodeTest, UseSetsAndCountChangesMarkTheNode) {
    IrInstructionGroupNode* pNode = IrInstructionGroupNode::create();
    ASSERT_TRUE(pNode->addOutput(IrTemp(4)) && pNode->addOutput(IrTemp(5)));
    // Counts of output 1 as x, y, z, w: this call gives 1, 0, 1, 1, the next raises z to 2, and
    // the removal gives 0, 0, 1, 1. Component y was already 0 and stays there.
    pNode->addUses(1, IrMaskX | IrMaskZ | IrMaskW);
    pNode->addUses(1, IrMaskZ);
    pNode->removeUses(1, IrMaskX | IrMaskY | IrMaskZ);
    const MUINT32 auiExpected[4] = {0, 0, 1, 1};
    for (MUINT32 c = 0; c < 4; ++c) EXPECT_EQ(pNode->useCount(1, c), auiExpected[c]) << c;
    EXPECT_EQ(pNode->useCount(0, 2), 0u) << "output 0 untouched";

    struct Change {
        const char* what;
        void (*apply)(IrGroupNode*);
        MUINT32 marked;
    };
    // The rows run in order on one node, so earlier rows set the counts for later ones. Both
    // clearUse rows and the last release find a count of 0 and still mark the node: the mark
    // follows the call, not a difference in value.
    const Change changes[] = {
        {"addUse", [](IrGroupNode* p) { p->addUse(0, 1); }, 1},
        {"removeUse", [](IrGroupNode* p) { p->removeUse(0, 1); }, 1},
        {"clearUse", [](IrGroupNode* p) { p->clearUse(0, 1, 0); }, 1},
        {"clearUse all", [](IrGroupNode* p) { p->clearUse(0, 1, 1); }, 1},
        {"addUses", [](IrGroupNode* p) { p->addUses(0, IrMaskY); }, 1},
        {"removeUses", [](IrGroupNode* p) { p->removeUses(0, IrMaskY); }, 1},
        {"addUses of none", [](IrGroupNode* p) { p->addUses(0, 0); }, 0},
        {"removeUses of none", [](IrGroupNode* p) { p->removeUses(0, 0); }, 0},
        {"addReferrer", [](IrGroupNode* p) { p->addReferrer(); }, 1},
        {"releaseReferrer", [](IrGroupNode* p) { p->releaseReferrer(0); }, 1},
        {"releaseReferrer reset", [](IrGroupNode* p) { p->releaseReferrer(1); }, 1},
    };
    for (const Change& c : changes) {
        // The mark is reset before every row, otherwise the rows that expect 0 would see the mark
        // of an earlier one.
        pNode->countsChanged = 0;
        c.apply(pNode);
        EXPECT_EQ(pNode->countsChanged, c.marked) << c.what;
    }
}

// Referrer counts count distinct nodes: a change of one slot moves a count
// only when the node stops naming a definer anywhere or starts naming a new
// one, whichever word of which record names it.
TEST_F(IrGroupNodeTest, SlotSnapshotSettlesDistinctDefiners) {
    IrDefaultGroupNode* a = IrDefaultGroupNode::create();
    IrDefaultGroupNode* b = IrDefaultGroupNode::create();
    IrDefaultGroupNode* c = IrDefaultGroupNode::create();
    IrDefaultGroupNode* pUser = IrDefaultGroupNode::create();
    ASSERT_TRUE(pUser->addInput(IrTemp(1)) && pUser->addInput(IrTemp(2)) && pUser->addOutput(IrTemp(3)));
    *pUser->inputRef(0, IrSlotDef) = a;
    *pUser->inputRef(1, IrSlotAddressDef) = a;
    *pUser->mergeRef(0, IrSlotDef) = b;
    // One referrer is right for a although two words name it, since both belong to the same user.
    // These counts must match the slots before the first snapshot, because settle only applies
    // differences.
    a->addReferrer();
    b->addReferrer();
    IrSlotSnapshot slots;
    // One slot write, the three counts expected after it, and whether settle reports a release.
    // Steps build on each other; in the two rows that expect a release, a count falls from 1 to 0.
    struct Step {
        IrGroupNode** word;
        IrGroupNode* value;
        MUINT32 a, b, c;
        bool released;
    } steps[] = {
        {nullptr, nullptr, 1, 1, 0, false},                           // nothing changed
        {pUser->inputRef(1, IrSlotAddressDef), c, 1, 1, 1, false},    // a still named by input 0
        {pUser->inputRef(0, IrSlotDef), nullptr, 0, 1, 1, true},      // a no longer named
        {pUser->mergeRef(0, IrSlotDef), nullptr, 0, 0, 1, true},      // b gone from the merge...
        {pUser->outputRef(0, IrSlotAddressDef), b, 0, 1, 1, false},   // ...and back as the address definer
        {pUser->deMergeRef(0, IrSlotAddressDef), c, 0, 1, 1, false},  // c named twice
        {pUser->outputRef(0, IrSlotDef), a, 0, 1, 1, false},          // an output's own definer is no reference
    };
    for (const Step& s : steps) {
        // The order matters: begin starts a new snapshot, touch records the node's definers before
        // the write, and settle compares them with the slots after it.
        slots.begin();
        ASSERT_TRUE(slots.touch(pUser));
        if (s.word != nullptr) *s.word = s.value;
        bool bReleased = false;
        ASSERT_TRUE(slots.settle(pUser, &bReleased));
        EXPECT_EQ(a->referrerCount, s.a);
        EXPECT_EQ(b->referrerCount, s.b);
        EXPECT_EQ(c->referrerCount, s.c);
        EXPECT_EQ(bReleased, s.released);
    }
    // Records added after the snapshot are compared too.
    slots.begin();
    ASSERT_TRUE(slots.touch(pUser));
    // The snapshot saw two inputs and this is a third. Its definer a was named only by the
    // output's own slot, which does not count, so a goes from 0 to 1.
    ASSERT_TRUE(pUser->addInput(IrTemp(4)));
    *pUser->inputRef(2, IrSlotDef) = a;
    // The released result is optional; null is accepted for it.
    ASSERT_TRUE(slots.settle(pUser, nullptr));
    EXPECT_EQ(a->referrerCount, 1u);
}

TEST_F(IrGroupNodeTest, SearchesAndConditions) {
    IrDefaultGroupNode* pNode = IrDefaultGroupNode::create();
    pNode->addOutput(IrTemp(5, IrMaskX));
    // With IrFindRegister the number 5 is enough: an output register finds the temporary of the
    // same number.
    EXPECT_TRUE(pNode->findOperand(IrReg(IrRegOutput, 5), IrFindInOutputs | IrFindRegister));
    EXPECT_FALSE(pNode->findOperand(IrTemp(5), IrFindInInputs)) << "no inputs";
    EXPECT_FALSE(pNode->findOperand(
        IrTemp(5), IrFindInOutputs | IrFindRegister | IrFindComponents | IrFindComponentX << 1 | IrFindComponentX))
        << "y is read by one of them only";
    // IrFindComponentX shifted left by one selects y. The node's output has x only and the operand
    // sought has x and y, so the x search matches and the y search does not.
    EXPECT_TRUE(
        pNode->findOperand(IrTemp(5, IrMaskX | IrMaskY), IrFindInOutputs | IrFindComponents | IrFindComponentX));
    EXPECT_FALSE(
        pNode->findOperand(IrTemp(5, IrMaskX | IrMaskY), IrFindInOutputs | IrFindComponents | (IrFindComponentX << 1)));
    // The result is the output's index, or -1 for none. The full mask sought here does not keep it
    // from finding the output that has x only.
    EXPECT_EQ(pNode->findOutput(IrTemp(5)), 0);
    EXPECT_EQ(pNode->findOutput(IrTemp(6)), -1);

    // sameCondition: gp operands must agree; a predicate input makes it false.
    IrDefaultGroupNode* a = IrDefaultGroupNode::create();
    IrDefaultGroupNode* b = IrDefaultGroupNode::create();
    bool bSame = false;
    // sameCondition takes the address of a base pointer, and the address of a derived pointer does
    // not convert to that. The nodes stay the same, so inputs added through a or b are seen
    // through pa and pb.
    IrGroupNode* pa = a;
    IrGroupNode* pb = b;
    EXPECT_TRUE(IrGroupNode::sameCondition(&pa, &pb, &bSame));
    EXPECT_TRUE(bSame);
    // The cases in turn: 1 against none differs, 1 against 2 differs, 1 against 1 is the same, and
    // a further predicate register on one side makes it false again.
    a->addInput(MakeGroupPredicateOperand(1));
    IrGroupNode::sameCondition(&pa, &pb, &bSame);
    EXPECT_FALSE(bSame);
    b->addInput(MakeGroupPredicateOperand(2));
    IrGroupNode::sameCondition(&pa, &pb, &bSame);
    EXPECT_FALSE(bSame);
    IrDefaultGroupNode* c = IrDefaultGroupNode::create();
    c->addInput(MakeGroupPredicateOperand(1));
    IrGroupNode* pc = c;
    IrGroupNode::sameCondition(&pa, &pc, &bSame);
    EXPECT_TRUE(bSame);
    c->addInput(IrReg(IrRegPredicate, 3));
    IrGroupNode::sameCondition(&pa, &pc, &bSame);
    EXPECT_FALSE(bSame);

    // References: every definer once.
    IrDefaultGroupNode* pUser = IrDefaultGroupNode::create();
    pUser->addInput(IrTemp(1));
    pUser->addInput(IrTemp(2));
    pUser->addOutput(IrTemp(3));
    *pUser->inputRef(0, IrSlotDef) = a;
    *pUser->inputRef(1, IrSlotDef) = a;
    *pUser->inputRef(1, IrSlotAddressDef) = b;
    *pUser->mergeRef(0, IrSlotDef) = c;
    IrSortedMap<uintptr_t, IrGroupNode*> set;
    ASSERT_TRUE(pUser->collectReferences(set));
    // Four slots are filled but a is in two of them, which leaves a, b and c.
    EXPECT_EQ(set.size(), 3u);
}

TEST_F(IrGroupNodeTest, DumpLines) {
    // The last argument, 9, comes back in the dump as the second number of [0:9].
    IrInstruction* pInsn = builder->emit(IrOpAdd, IrTemp(4, IrMaskX), {IrTemp(2), IrTemp(3)}, 9);
    IrInstructionGroupNode* pNode = IrInstructionGroupNode::create();
    pNode->statement = pInsn;
    pNode->preOrderGroupLabel = 2;
    pNode->addOutput(IrTemp(4, IrMaskX));
    pNode->addInput(IrTemp(2));
    pNode->addInput(IrTemp(3));
    // Input 1 loses its { P } in the line, while input 0 keeps it.
    pNode->setInputPFlag(1, 0);
    // Two referrers print as (2) and set the shared flag, which shows as M.
    pNode->addReferrer();
    pNode->addReferrer();
    pNode->dump(sink);
    std::string line = takeDebug();
    const std::string expectedTail =
        " :   (2) { M } VECTOR r4_4.x <= VECTOR r2_2.xyzw { P }, VECTOR r3_3.xyzw // [0:9], PreOrderGroupLabel 2\n";
    // The line starts with an address that changes from run to run, so only its tail is compared.
    // This length check keeps the subtraction in substr from wrapping.
    ASSERT_GT(line.size(), expectedTail.size());
    EXPECT_EQ(line.substr(line.size() - expectedTail.size()), expectedTail);
    EXPECT_EQ(line.rfind("0x", 0), 0u);

    // Merges and de-merges, and a node without a statement.
    *pNode->merge(0) = IrTemp(4, IrMaskY | IrMaskZ | IrMaskW);
    pNode->setMergeMask(0, IrMaskX);
    // The second output gets a de-merge but no merge, and the first the reverse. The missing ones
    // print as *, so entries still line up with their outputs.
    pNode->addOutput(MakeGroupPredicateOperand(900));
    *pNode->deMerge(1) = IrTemp(6);
    // Without a statement there is no source position to print, and the dump shows [0:0].
    pNode->statement = nullptr;
    pNode->flags |= IrNodeFlagConditional | IrNodeFlagPredicated;
    pNode->dump(sink);
    line = takeDebug();
    EXPECT_NE(line.find("{ MCP } VECTOR r4_4.x, SCALAR $gp900_900.x <="), std::string::npos) << line;
    EXPECT_NE(line.find(" Merge: VECTOR r4_4._yzw { x }, * De-Merge: *, VECTOR r6_6.xyzw // [0:0]"), std::string::npos)
        << line;

    IrDefaultGroupNode* pPlain = IrDefaultGroupNode::create(IrNodeCall);
    pPlain->dump(sink);
    // A call node prints C before its referrer count, and a node without merges leaves out the
    // whole merge part.
    line = takeDebug();
    EXPECT_NE(line.find(" : C (0) {  } "), std::string::npos) << line;
    EXPECT_EQ(line.find("Merge"), std::string::npos);
}

TEST_F(IrGroupNodeTest, CallNodeSideEffects) {
    // The callee's body stays empty; its side effects are put into the table by hand below, keyed
    // by register number.
    IrFunctionGroup* pCallee = builder->beginFunction(40);
    builder->end();
    IrOperand written = IrReg(IrRegOutput, 70, IrMaskX | IrMaskY);
    written.variableFlag = 1;
    IrOperand read = IrTemp(71);
    read.variableFlag = 1;
    IrOperand parameter = IrTemp(72);
    // Register 72 is the only entry that also has parameterFlag, which is what sets it apart when
    // interface registers are skipped.
    parameter.variableFlag = parameter.parameterFlag = 1;
    auto& table = pCallee->getSideEffects();
    table.findOrInsert(70, IrOperandEntry{written, IrSideEffectWritten});
    table.findOrInsert(71, IrOperandEntry{read, 0});
    table.findOrInsert(72, IrOperandEntry{parameter, IrSideEffectWritten});
    table.findOrInsert(41, IrOperandEntry{MakeLabelOperand(41), 0});

    // Starts as true so that the false expected below has to be written by the call.
    bool bExpand = true;
    IrDefaultGroupNode* pNode = IrCallGroupNode::create();
    ASSERT_TRUE(IrCallGroupNode::addSideEffects(pNode, pCallee, false, &bExpand));
    EXPECT_FALSE(bExpand) << "no final mark";
    // Registers 70, 71 and 72 all become inputs, the written ones included; the outputs are only
    // the written ones, 70 and 72.
    EXPECT_EQ(pNode->inputCount(), 3u) << "the label is skipped";
    EXPECT_EQ(pNode->outputCount(), 2u);
    EXPECT_FALSE(pNode->merge(0)->present()) << "an unconditional call merges nothing";
    EXPECT_EQ(pNode->inputPFlag(0), 0u);

    IrDefaultGroupNode* pConditional = IrCallGroupNode::create();
    pConditional->flags |= IrNodeFlagConditional;
    // The entry under key 0 carries the expand mark alone. It turns bExpand to true and adds no
    // operand to the node.
    table.findOrInsert(0, IrOperandEntry{IrOperand{}, IrSideEffectExpand});
    ASSERT_TRUE(IrCallGroupNode::addSideEffects(pConditional, pCallee, true, &bExpand));
    EXPECT_TRUE(bExpand);
    // With the third argument true, 72 is left out: 70 and 71 remain as inputs and 70 as the one
    // output.
    EXPECT_EQ(pConditional->inputCount(), 2u) << "the interface register is skipped";
    ASSERT_EQ(pConditional->outputCount(), 1u);
    // A conditional call may not run, so its output gets a merge operand for the earlier value.
    // Both operands carry all four components, while the merge mask keeps the x and y that the
    // callee writes.
    EXPECT_EQ(pConditional->merge(0)->writeMask, static_cast<MUINT32>(IrMaskXYZW));
    EXPECT_EQ(pConditional->mergeMask(0), static_cast<MUINT32>(IrMaskX | IrMaskY));
    EXPECT_EQ(pConditional->output(0)->writeMask, static_cast<MUINT32>(IrMaskXYZW));
}

}  // namespace
