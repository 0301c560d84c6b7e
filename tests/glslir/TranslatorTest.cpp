// The translator object: its operand stack, the newest-statement lookups,
// the aggregate dispatch and the root block, the constant table (with its
// hash against zlib) and the function access tables along call chains.
#include <gtest/gtest.h>

#include <math.h>
#include <zlib.h>

#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/SymbolTable.h"
#include "IrTestSupport.h"

namespace {

using tb::IrFloatWord;
using tb::IrReg;
using tb::IrTemp;

// Every test works on the translator that lives inside the fixture's builder, so groups opened
// through builder, such as beginFunction(50), are the same ones that t().recordAccess and
// t().functionMap look up by id.
class TranslatorTest : public IrTest {
protected:
    TreeToIrTranslator& t() { return *builder->program; }
};

// ---- the operand stack

int g_destroyedRecords = 0;
// Counts destructor calls made through the XlateNodeRecord base, which shows whether the operand
// stack destroys the records hung on a node. The counter is a global shared by the tests, so each
// use sets it to 0 first and then compares with an exact number.
struct CountedRecord : XlateNodeRecord {
    ~CountedRecord() override { ++g_destroyedRecords; }
};

TEST_F(TranslatorTest, OperandStackPops) {
    XlateNodeList& list = t().operandStack;
    // Popping nothing succeeds even on an empty list, while asking for one node more than there is
    // fails. Callers can therefore pass a computed count of 0 without a special case.
    EXPECT_TRUE(list.pop(0));
    EXPECT_FALSE(list.pop(1)) << "nothing to pop";
    ASSERT_TRUE(XlateNode::create(list));
    ASSERT_TRUE(XlateNode::create(list));
    EXPECT_EQ(list.last()->operand.swizzle, static_cast<MUINT32>(IrSwizzleIdentity)) << "a default operand";
    g_destroyedRecords = 0;
    // The two records form a chain through next and only the first hangs on the node. A count of 2
    // after the pop shows that the node owns the whole chain, not just its head.
    CountedRecord* pFirst = IrPoolNew<CountedRecord>();
    pFirst->next = IrPoolNew<CountedRecord>();
    list.last()->records = pFirst;
    // A pop that asks for too much is not undone: both existing nodes go, together with their
    // records, and the result is still false. After a failure the caller must not expect its
    // entries to be there.
    EXPECT_FALSE(list.pop(3)) << "two of three";
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(g_destroyedRecords, 2);

    // Labels 5 (older) and 6 (newest), a value above each.
    ASSERT_TRUE(t().pushOperatorMarker(5));
    // From oldest to newest the stack becomes label 5, value, label 6, value, which is the size of
    // 4 checked below. Labels are ordinary nodes of shape IrShapeLabel that carry their number in
    // registerNumber.
    ASSERT_TRUE(XlateNode::create(list));
    ASSERT_TRUE(t().pushOperatorMarker(6));
    EXPECT_EQ(list.last()->operand.shape, static_cast<MUINT32>(IrShapeLabel));
    EXPECT_EQ(list.last()->operand.registerNumber, 6u);
    ASSERT_TRUE(XlateNode::create(list));
    // popToLabel looks at the newest label alone. Finding 6 instead of 5 it refuses and removes
    // nothing, so a mismatch leaves all four nodes in place; popToLabel(6) then takes the value
    // and the label itself, 4 - 2 = 2.
    EXPECT_FALSE(list.popToLabel(5)) << "the newest label is 6";
    EXPECT_EQ(list.size(), 4u);
    EXPECT_TRUE(list.popToLabel(6));
    EXPECT_EQ(list.size(), 2u);
    EXPECT_TRUE(list.last()->operand.registerKind == IrRegTemp);
    // Removes the value above label 5, which makes the label the top node. popToLabel must also
    // work with no values above the label, and then removes just the label.
    list.pop(1);
    EXPECT_TRUE(list.popToLabel(5)) << "the newest node is the label";
    EXPECT_EQ(list.size(), 0u);
    EXPECT_FALSE(list.popToLabel(5));
    // A value without any label below it is a different case from the empty list just tried: the
    // search runs through a node and still has to fail.
    ASSERT_TRUE(XlateNode::create(list));
    EXPECT_FALSE(list.popToLabel(5)) << "no label at all";
}

TEST_F(TranslatorTest, APoppedNodeComesBackAsANewOne) {
    XlateNodeList& list = t().operandStack;
    ASSERT_TRUE(XlateNode::create(list));
    XlateNode* pOld = list.last();
    pOld->operand.registerNumber = 77;
    pOld->operand.swizzle = 0;
    // The address serves as a non-null mark and the test merely compares the field later. What
    // counts is that every field set here differs from its default, so that a field the reuse
    // forgets to reset shows up.
    pOld->type = reinterpret_cast<const TType*>(pOld);
    pOld->records = IrPoolNew<CountedRecord>();
    g_destroyedRecords = 0;
    ASSERT_TRUE(list.pop(1));
    EXPECT_EQ(g_destroyedRecords, 1);
    // The first create takes the recycled node and the second appends another one behind it.
    // Without the second node, a stale next pointer could not be told from a correct link, since a
    // single node has no successor.
    ASSERT_TRUE(XlateNode::create(list));
    ASSERT_TRUE(XlateNode::create(list));
    XlateNode* pAgain = list.first();
    EXPECT_EQ(pAgain, pOld) << "the popped node is handed out again";
    EXPECT_EQ(pAgain->operand.registerNumber, IrOperand().registerNumber);
    EXPECT_EQ(pAgain->operand.swizzle, static_cast<MUINT32>(IrSwizzleIdentity)) << "a default operand";
    EXPECT_EQ(pAgain->type, nullptr);
    EXPECT_EQ(pAgain->records, nullptr);
    EXPECT_EQ(pAgain->producer, nullptr);
    EXPECT_EQ(pAgain->next, list.last()) << "linked as a new node";
    EXPECT_NE(list.last(), pOld);
    EXPECT_TRUE(list.pop(2));
}

TEST_F(TranslatorTest, BuiltInLookupAndNewestStatements) {
    TSymbolTable table;
    // Each push opens one more scope, starting at level 0. gl_Color goes into levels 0 and 1 as
    // two separate objects and "mine" into level 2, so comparing pointers tells which level
    // answered, and a null result shows that level 2 is left out.
    table.push();
    TVariable* pShared = new TVariable(NewPoolString("gl_Color"), TType(BasicFloat, QualAttribute, 4));
    ASSERT_TRUE(table.insert(pShared));
    table.push();
    TVariable* pResource = new TVariable(NewPoolString("gl_Color"), TType(BasicFloat, QualAttribute, 4));
    ASSERT_TRUE(table.insert(pResource));
    table.push();
    ASSERT_TRUE(table.insert(new TVariable(NewPoolString("mine"), TType(BasicFloat))));
    EXPECT_EQ(table.findBuiltinSymbol(TString("gl_Color")), pResource) << "level 1 first";
    EXPECT_EQ(table.findBuiltinSymbol(TString("mine")), nullptr) << "the shader's own names are no built-ins";
    while (!table.isEmpty()) table.pop();

    // The root group is the first top-level statement.
    EXPECT_EQ(t().lastGroupIdOfKind(IrKindGroup), 1u);
    EXPECT_EQ(t().lastGroupIdOfKind(IrKindLoop), 0u);
    // The top level becomes group 1, loop 7, group 8. Searching from the newest end, a request for
    // a loop skips 8 and finds 7, and a request for a group stops at 8 before it reaches 1. The id
    // 0 means that no statement of the kind exists.
    IrLoopGroup* pLoop = IrLoopGroup::create();
    pLoop->groupId = 7;
    t().appendTopLevel(pLoop);
    IrGroup* pLater = IrGroup::create();
    pLater->groupId = 8;
    t().appendTopLevel(pLater);
    EXPECT_EQ(t().lastGroupIdOfKind(IrKindLoop), 7u) << "only an older statement has the kind";
    EXPECT_EQ(t().lastGroupIdOfKind(IrKindGroup), 8u) << "the newest wins";
    EXPECT_EQ(t().lastStatementOfKind(IrKindLoop), pLoop);
    EXPECT_EQ(t().lastStatementOfKind(IrKindFunction), nullptr);
}

// ---- the walk

TEST_F(TranslatorTest, RootBlockAndPragma) {
    // The fixture's translator already holds a root group with id 1, but this test has to see the
    // state before that block is opened, so it makes a translator of its own.
    TreeToIrTranslator fresh(nullptr);
    EXPECT_EQ(fresh.success, 1u);
    EXPECT_TRUE(fresh.visitBefore && fresh.visitAfter && !fresh.reverseOrder);
    ASSERT_TRUE(fresh.openRootBlock());
    EXPECT_EQ(fresh.currentBlockId, 1);
    ASSERT_NE(fresh.blockMap.find(1), nullptr);
    EXPECT_FALSE(fresh.openRootBlock()) << "only once";
    ASSERT_TRUE(fresh.closeRootBlock());
    // Block id 0 stands for no open block. Closing needs an open one, so the second close fails,
    // just as a second open did.
    EXPECT_EQ(fresh.currentBlockId, 0);
    EXPECT_FALSE(fresh.closeRootBlock());

    struct Row {
        const char* value;
        MUINT8 bit;
    };
    // The value must match "true" exactly: a capital letter, a trailing space or an extra
    // character leaves the option off. The first row sets the bit, so options has to be cleared
    // for each row or the bit would carry over into the rows that expect 0.
    for (const Row& r : {Row{"true", 1}, Row{"True", 0}, Row{"true ", 0}, Row{"truex", 0}}) {
        TPragmaTable pragmas;
        pragmas[TString("tolvan_translate_do_not_inline_functions")] = TString(r.value);
        fresh.options = 0;
        fresh.readInlinePragma(&pragmas);
        EXPECT_EQ(fresh.options, r.bit) << r.value;
    }
    TPragmaTable other;
    other[TString("something_else")] = TString("true");
    fresh.options = 0;
    fresh.readInlinePragma(&other);
    EXPECT_EQ(fresh.options, 0u);
}

TEST_F(TranslatorTest, AggregateDispatchFoldsFailuresAndWalksOn) {
    EXPECT_EQ(TreeToIrTranslator::aggregateHandler(0, true), nullptr);
    EXPECT_EQ(TreeToIrTranslator::aggregateHandler(146, true), nullptr) << "above the table";
    EXPECT_EQ(TreeToIrTranslator::aggregateHandler(OpAdd, false), nullptr) << "not an aggregate";

    // A sequence of two sequences emits nothing and succeeds.
    TIntermAggregate* pRoot = new TIntermAggregate(OpSequence);
    pRoot->getChildren().push_back(new TIntermAggregate(OpSequence));
    // An EOpNull aggregate is walked like a sequence: it pushes nothing, adds no statement to the
    // root and leaves success at 1.
    pRoot->getChildren().push_back(new TIntermAggregate(EOpNull));
    pRoot->traverse(&t());
    EXPECT_EQ(t().success, 1u);
    EXPECT_EQ(t().operandStack.size(), 0u);
    EXPECT_EQ(builder->root->children.size(), 0u);

    // A constructor without its translation fails, and the walk goes on: the
    // second constructor still pushes its marker.
    TIntermAggregate* pFailing = new TIntermAggregate(OpSequence);
    pFailing->getChildren().push_back(new TIntermAggregate(OpConstructVec4));
    pFailing->getChildren().push_back(new TIntermAggregate(OpConstructFloat));
    pFailing->traverse(&t());
    EXPECT_EQ(t().success, 0u);
    // Neither failed constructor removes its marker, so two entries mean that both were entered. A
    // failure clears success but does not stop the traversal, and the top marker,
    // OpConstructFloat, belongs to the constructor visited last.
    ASSERT_EQ(t().operandStack.size(), 2u);
    EXPECT_EQ(t().operandStack.last()->operand.registerNumber, static_cast<MUINT32>(OpConstructFloat));
}

// A sequence drops what each of its statements leaves on the operand stack
// (here a literal's value), and only that: the entries below the sequence
// (a value and the marker of an enclosing construct) stay, also when
// sequences nest.
TEST_F(TranslatorTest, SequenceDropsWhatEachStatementLeaves) {
    // Builds a fresh constant node per call, since the same tree must not hold one node twice. The
    // cell is pool memory that gets its content from setFloat and is not deleted by the test.
    auto literal = [] {
        TConstantCell* pCell = static_cast<TConstantCell*>(PoolNew(sizeof(TConstantCell)));
        pCell->setFloat(1.0f);
        return new TTreeConstantNode(pCell, TType(BasicFloat, QualConst));
    };
    XlateNodeList& list = t().operandStack;
    // These two entries stand for an enclosing construct that is still collecting operands. They
    // are what a sequence would damage if it emptied the stack instead of going back to the height
    // it found.
    ASSERT_TRUE(XlateNode::create(list));
    ASSERT_TRUE(t().pushOperatorMarker(7));
    TIntermAggregate* pInner = new TIntermAggregate(OpSequence);
    pInner->getChildren().push_back(literal());
    pInner->getChildren().push_back(literal());
    TIntermAggregate* pRoot = new TIntermAggregate(OpSequence);
    pRoot->getChildren().push_back(literal());
    pRoot->getChildren().push_back(pInner);
    pRoot->getChildren().push_back(literal());

    // One statement alone leaves its value, which a sequence drops.
    literal()->traverse(&t());
    // Two entries from before plus the literal's value make 3. The value is popped again so that
    // the walk of pRoot starts from the same height of 2 that it must return to.
    EXPECT_EQ(list.size(), 3u);
    ASSERT_TRUE(list.pop(1));
    pRoot->traverse(&t());
    EXPECT_EQ(t().success, 1u);
    // The walk visits four literals, two of them in the inner sequence. Dropping too few would
    // leave more than 2 entries; dropping one too many would take marker 7, which is why the top
    // entry is checked as well as the size.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list.last()->isLabel());
    EXPECT_EQ(list.last()->operand.registerNumber, 7u);
    EXPECT_EQ(t().depth, 0);
}

// ---- the constant table

MUINT32 ZlibCrc(const std::vector<MUINT32>& words) {
    // The words are hashed as they lie in memory, four bytes each, starting from CRC 0. A list of
    // 12 words is therefore 48 bytes, in the byte order of the machine that runs the test.
    return static_cast<MUINT32>(
        crc32(0, reinterpret_cast<const Bytef*>(words.data()), static_cast<uInt>(words.size() * 4)));
}

TEST_F(TranslatorTest, ConstantSharing) {
    const MUINT32 uiCounter = t().registerCounter;
    // The arguments after the values are the first word, the components per vector and the number
    // of vectors. With 0, 2, 1 the call reads words 0 and 1 as one vec2, and its register is the
    // next number after registerCounter.
    const MUINT32 auiVec[] = {IrFloatWord(2), IrFloatWord(3)};
    const MUINT32 uiVec = t().defineFloatConstants(auiVec, 0, 2, 1);
    EXPECT_EQ(uiVec, uiCounter + 1) << "above every symbol id";
    const ConstantRegister* pReg = t().constantTable.find(uiVec);
    ASSERT_NE(pReg, nullptr);
    EXPECT_EQ(pReg->values[0], IrFloatWord(2));
    // Unused components repeat the last given one, so a read of any of the four finds a defined
    // value. The descriptor still records 2 components, and that count, not the padding, tells how
    // wide the constant is.
    for (MUINT32 c = 1; c < 4; ++c) EXPECT_EQ(pReg->values[c], IrFloatWord(3)) << "(2, 3) kept as (2, 3, 3, 3)";
    EXPECT_EQ(IrConstantDescriptor::Kind(pReg->flags), static_cast<MUINT32>(IrRegConst));
    EXPECT_EQ(IrConstantDescriptor::Components(pReg->flags), 2u);
    EXPECT_TRUE(pReg->flags & IrConstantDescriptor::kSingle);
    EXPECT_EQ(pReg->outputNumber, uiVec);
    EXPECT_EQ(t().defineFloatConstants(auiVec, 0, 2, 1), uiVec) << "shared";
    EXPECT_EQ(t().constantTable.size(), 1u);

    // The same values as a matrix column are no single vector: new registers.
    const MUINT32 auiMat[] = {IrFloatWord(2), IrFloatWord(3), IrFloatWord(2), IrFloatWord(3)};
    // Two columns take two consecutive registers, which brings the table from 1 to 3 entries.
    // Although both columns equal the vec2 above, they lack the single flag, so the run does not
    // match it; the same matrix asked for again returns its first register.
    const MUINT32 uiMat = t().defineFloatConstants(auiMat, 0, 2, 2);
    EXPECT_NE(uiMat, uiVec);
    EXPECT_EQ(t().constantTable.size(), 3u);
    EXPECT_EQ(t().constantTable.find(uiMat + 1)->outputNumber, uiMat + 1) << "a run is consecutive";
    EXPECT_EQ(t().defineFloatConstants(auiMat, 0, 2, 2), uiMat);

    // A NaN never shares, and the index keeps pointing at the first run.
    const MUINT32 auiNaN[] = {0x7FC00000u};
    // A stored run is reused only after its values compare equal, and a NaN is unequal even to
    // itself. Each call therefore gets a new register although the hash is the same, and the third
    // call gets uiNaN2 + 1.
    const MUINT32 uiNaN = t().defineFloatConstants(auiNaN, 0, 1, 1);
    const MUINT32 uiNaN2 = t().defineFloatConstants(auiNaN, 0, 1, 1);
    EXPECT_NE(uiNaN, uiNaN2);
    EXPECT_EQ(t().defineFloatConstants(auiNaN, 0, 1, 1), uiNaN2 + 1);
    // Rebuilds the list that defineFloatConstants made, with the single flag set because it is one
    // vector. Kind, component count and flag are part of the hash, so any difference here would
    // give another key and find would miss the entry.
    ConstantVectorList probe;
    TreeToIrTranslator::appendVectors(IrRegConst, auiNaN, 0, 1, 1, true, probe);
    MUINT32 uiCrc = 0;
    ASSERT_TRUE(TreeToIrTranslator::hashConstantList(probe, &uiCrc));
    EXPECT_EQ(t().constantIndex.find(uiCrc)->firstRegister, uiNaN);

    // Ints and bools compare bit for bit and by their own register kind.
    const MUINT32 auiOne[] = {1};
    const MUINT32 uiInt = t().defineIntConstants(auiOne, 0, 1, 1);
    const MUINT32 uiBool = t().defineBoolConstants(auiOne, 0, 1, 1);
    EXPECT_NE(uiInt, uiBool);
    EXPECT_EQ(t().defineIntConstants(auiOne, 0, 1, 1), uiInt);

    // Bad shapes fail.
    EXPECT_EQ(t().defineFloatConstants(auiOne, 0, 5, 1), 0u);
    EXPECT_EQ(t().defineFloatConstants(auiOne, 0, 1, 0), 0u);
    ConstantVectorList empty;
    EXPECT_EQ(t().internConstants(empty), 0u);
}

TEST_F(TranslatorTest, ConstantHashIsZlibsCrcOfTheListBytes) {
    ConstantVectorList list;
    const MUINT32 auiValues[] = {IrFloatWord(1), IrFloatWord(2), IrFloatWord(3), 7, 8};
    ASSERT_TRUE(TreeToIrTranslator::appendVectors(IrRegConst, auiValues, 0, 3, 1, true, list));
    ASSERT_TRUE(TreeToIrTranslator::appendVectors(IrRegConstInt, auiValues, 3, 2, 1, false, list));
    MUINT32 uiCrc = 0;
    ASSERT_TRUE(TreeToIrTranslator::hashConstantList(list, &uiCrc));
    // The hashed form is the number of vectors, then for each vector its kind, component count,
    // single flag and its given components. The padding is left out: the second vector starts at
    // value 3 and adds 7 and 8, not four words. Changing this order changes every key.
    const std::vector<MUINT32> bytes = {
        2, IrRegConst, 3, 1, IrFloatWord(1), IrFloatWord(2), IrFloatWord(3), IrRegConstInt, 2, 0, 7, 8};
    EXPECT_EQ(uiCrc, ZlibCrc(bytes));

    // A record of another kind makes the hash fail.
    const MUINT32 uiFlags = IrConstantDescriptor::Make(IrRegTemp, 1, false);
    // append takes ready-made flags and accepts the temporary's kind; the refusal comes when the
    // list is hashed. The output is then set to 0, not left at the earlier CRC, and interning such
    // a list fails as well.
    list.append(uiFlags, auiValues);
    EXPECT_FALSE(TreeToIrTranslator::hashConstantList(list, &uiCrc));
    EXPECT_EQ(uiCrc, 0u);
    EXPECT_EQ(t().internConstants(list), 0u);
}

TEST_F(TranslatorTest, ACollidingRunGetsNewRegistersAndNoIndexEntry) {
    // Plant an index entry under the CRC of (5.0) that names a run of other values.
    const MUINT32 auiOther[] = {IrFloatWord(6)};
    // The run for 6.0 is a real one with its own index entry. Naming it a second time under the
    // hash of 5.0 imitates two lists with equal CRCs, without having to find such a pair.
    const MUINT32 uiOther = t().defineFloatConstants(auiOther, 0, 1, 1);
    ConstantVectorList list;
    const MUINT32 auiFive[] = {IrFloatWord(5)};
    TreeToIrTranslator::appendVectors(IrRegConst, auiFive, 0, 1, 1, true, list);
    MUINT32 uiCrc = 0;
    TreeToIrTranslator::hashConstantList(list, &uiCrc);
    // The entry gives the first register and a run length of 1, so the length matches the request
    // for 5.0 and the values are what must tell the two runs apart.
    t().constantIndex.findOrInsert(uiCrc, ConstantRunEntry{uiOther, 1});
    const MUINT32 uiFive = t().defineFloatConstants(auiFive, 0, 1, 1);
    EXPECT_NE(uiFive, uiOther);
    EXPECT_EQ(t().constantIndex.find(uiCrc)->firstRegister, uiOther) << "the older entry stays";
    // The index holds one run per CRC and the older one keeps its place. The cost of a collision
    // is therefore a new register for each later request, here uiFive + 1, and not a wrong value.
    EXPECT_EQ(t().defineFloatConstants(auiFive, 0, 1, 1), uiFive + 1) << "not indexed: new registers again";
}

TEST_F(TranslatorTest, TypedConstants) {
    // struct { float; vec2 a[2]; }: three vectors of 1, 2, 2 components, none single.
    TStructFieldList* pFields = new (PoolNew(sizeof(TStructFieldList))) TStructFieldList();
    pFields->push_back({new TType(BasicFloat), 1});
    TType* pArray = new TType(BasicFloat, QualTemporary, 2);
    pArray->setArrayLength(2);
    pFields->push_back({pArray, 1});
    // An array of length 0 is a legal field that takes no words and no registers. The totals stay
    // at 1 + 2 + 2 = 5 words and 3 vectors, although the structure has three fields.
    TType* pEmptyArray = new TType(BasicFloat, QualTemporary, 2);
    pEmptyArray->setArrayLength(0);
    pFields->push_back({pEmptyArray, 1});
    TType structure(pFields, TString("S"));
    const MUINT32 auiValues[] = {IrFloatWord(1), IrFloatWord(2), IrFloatWord(3), IrFloatWord(4), IrFloatWord(5)};
    MUINT32 uiWord = 0, uiVectors = 0;
    const MUINT32 uiFirst = t().defineTypedConstants(structure, auiValues, &uiWord, &uiVectors);
    ASSERT_NE(uiFirst, 0u);
    EXPECT_EQ(uiWord, 5u);
    EXPECT_EQ(uiVectors, 3u);
    const MUINT32 auiCounts[] = {1, 2, 2};
    // The registers of a structure follow each other in field order, so vector i sits at uiFirst +
    // i. Each keeps its own component count, and none is marked single, because the run belongs
    // together.
    for (MUINT32 i = 0; i < 3; ++i) {
        const ConstantRegister* pReg = t().constantTable.find(uiFirst + i);
        ASSERT_NE(pReg, nullptr);
        EXPECT_EQ(IrConstantDescriptor::Components(pReg->flags), auiCounts[i]);
        EXPECT_FALSE(pReg->flags & IrConstantDescriptor::kSingle);
    }
    // Vector 0 uses word 0, a[0] uses words 1 and 2, and a[1] uses words 3 and 4, so the third
    // register starts with 4.0.
    EXPECT_EQ(t().constantTable.find(uiFirst + 2)->values[0], IrFloatWord(4));

    TType matrix(BasicFloat, QualTemporary, 2, true);
    // Starting both counters at 0 makes the results those of the matrix alone: two columns of two
    // components are 4 words in 2 vectors, and the fifth value stays unread.
    uiWord = uiVectors = 0;
    ASSERT_NE(t().defineTypedConstants(matrix, auiValues, &uiWord, &uiVectors), 0u);
    EXPECT_EQ(uiWord, 4u);
    EXPECT_EQ(uiVectors, 2u);
    TType sampler(BasicSampler2D);
    EXPECT_EQ(t().defineTypedConstants(sampler, auiValues, &uiWord, &uiVectors), 0u);
}

// ---- function access tables

IrOperand Variable(MUINT32 uiKind, MUINT32 uiNumber) {
    // recordAccess passes over operands without variableFlag, as IrTemp(62) shows, so accesses
    // that are meant to be recorded have to be built with it.
    IrOperand op = IrReg(uiKind, uiNumber);
    op.variableFlag = 1;
    return op;
}

TEST_F(TranslatorTest, RecordingAccesses) {
    IrFunctionGroup* pF = builder->beginFunction(50);
    builder->end();
    EXPECT_TRUE(t().recordAccess(0, Variable(IrRegTemp, 60), 1)) << "outside functions: nothing";
    // A constant and a plain temporary are accepted but leave no entry. The result true means that
    // nothing went wrong, not that something was recorded, which is why the table size is checked
    // afterwards.
    EXPECT_TRUE(t().recordAccess(50, Variable(IrRegConst, 61), 0));
    EXPECT_TRUE(t().recordAccess(50, IrTemp(62), 1)) << "a temporary";
    EXPECT_EQ(pF->sideEffects.size(), 0u);
    // The last argument is 1 for a write and 0 for a read. Register 60 is read, written and read
    // again: the written bit appears with the write, survives the later read, and the three
    // accesses share one entry.
    EXPECT_TRUE(t().recordAccess(50, Variable(IrRegTemp, 60), 0));
    EXPECT_FALSE(pF->sideEffects.find(60)->flags & IrSideEffectWritten);
    EXPECT_TRUE(t().recordAccess(50, Variable(IrRegTemp, 60), 1));
    EXPECT_TRUE(t().recordAccess(50, Variable(IrRegTemp, 60), 0));
    EXPECT_TRUE(pF->sideEffects.find(60)->flags & IrSideEffectWritten) << "a written bit stays";
    EXPECT_EQ(pF->sideEffects.size(), 1u);
    EXPECT_FALSE(t().recordAccess(51, Variable(IrRegTemp, 60), 0)) << "no such function";
    EXPECT_FALSE(TreeToIrTranslator::mergeAccessTable(nullptr, pF->sideEffects));
    // Function id 0 stands for code outside any function, where there is no table to merge into
    // and the call succeeds. An id that names no function, such as 99, is an error instead.
    EXPECT_TRUE(t().mergeCalleeAccesses(0, pF->sideEffects));
    EXPECT_FALSE(t().mergeCalleeAccesses(99, pF->sideEffects));
}

TEST_F(TranslatorTest, PropagationAlongCallChains) {
    // main (10) calls f (11), f calls g (12), g writes o20 and reads r21; f has a parameter r22.
    IrFunctionGroup* pMain = builder->beginFunction(10, IrFunctionDefined | IrFunctionMain);
    builder->end();
    IrFunctionGroup* pF = builder->beginFunction(11);
    builder->end();
    IrFunctionGroup* pG = builder->beginFunction(12);
    builder->end();
    IrFunctionGroup* pDeclared = builder->beginFunction(13, IrFunctionDeclaredOnly);
    builder->end();
    IrFunctionGroup* pH = builder->beginFunction(14);
    builder->end();
    auto label = [](MUINT32 n) {
        // Calls are recorded in the same table as variables, as a label operand with the callee's
        // number. The flag is needed here too, otherwise the call would not be recorded and
        // propagation would not find the callee.
        IrOperand op = MakeLabelOperand(n);
        op.variableFlag = 1;
        return op;
    };
    ASSERT_TRUE(t().recordAccess(10, label(11), 0));
    ASSERT_TRUE(t().recordAccess(11, label(12), 0));
    ASSERT_TRUE(t().recordAccess(14, label(12), 0));
    IrOperand parameter = Variable(IrRegTemp, 22);
    // The flag marks register 22 as belonging to f's own parameter list. Propagation leaves such
    // entries behind in f, even though this one is written, while g's registers 20 and 21 travel
    // on to main.
    parameter.parameterFlag = 1;
    ASSERT_TRUE(t().recordAccess(11, parameter, 1));
    ASSERT_TRUE(t().recordAccess(12, Variable(IrRegOutput, 20), 1));
    ASSERT_TRUE(t().recordAccess(12, Variable(IrRegTemp, 21), 0));

    bool bHasMain = false;
    ASSERT_TRUE(t().propagateAllCallAccesses(&bHasMain));
    EXPECT_TRUE(bHasMain);
    const auto& main = pMain->sideEffects;
    ASSERT_NE(main.find(20), nullptr);
    EXPECT_TRUE(main.find(20)->flags & IrSideEffectWritten);
    ASSERT_NE(main.find(21), nullptr);
    EXPECT_FALSE(main.find(21)->flags & IrSideEffectWritten) << "only read";
    EXPECT_NE(main.find(11), nullptr);
    EXPECT_NE(main.find(12), nullptr);
    EXPECT_EQ(main.find(22), nullptr) << "a callee's parameter stays its own";
    EXPECT_NE(pF->sideEffects.find(20), nullptr);
    EXPECT_NE(pF->sideEffects.find(12), nullptr);
    EXPECT_NE(pH->sideEffects.find(20), nullptr) << "g reaches both its callers";
    for (IrFunctionGroup* p : {pMain, pF, pG, pH}) {
        // Propagation leaves an entry numbered 0 in each table it walks. Its Expand bit is clear
        // when the callees were followed to the end; a set bit says that the table may be
        // incomplete.
        ASSERT_NE(p->sideEffects.find(0), nullptr);
        EXPECT_FALSE(p->sideEffects.find(0)->flags & IrSideEffectExpand);
    }
    EXPECT_EQ(pDeclared->sideEffects.size(), 0u) << "declared-only functions are not walked from the compile";
    // Walked directly, a function with no body gets the marker entry alone, with Expand set, since
    // its accesses cannot be known. The call still succeeds.
    ASSERT_TRUE(t().propagateCallAccesses(pDeclared, 32));
    EXPECT_EQ(pDeclared->sideEffects.size(), 1u);
    EXPECT_TRUE(pDeclared->sideEffects.find(0)->flags & IrSideEffectExpand);

    // A missing callee fails.
    IrFunctionGroup* pBroken = builder->beginFunction(15);
    builder->end();
    // Recording a call does not check the callee, so function 99 goes unnoticed here and the error
    // appears when the call is followed.
    ASSERT_TRUE(t().recordAccess(15, label(99), 0));
    EXPECT_FALSE(t().propagateCallAccesses(pBroken, 32));
}

TEST_F(TranslatorTest, ChainsDeeperThanTheBudgetStop) {
    // 40 functions, each calling the next; the last writes o7.
    for (MUINT32 i = 0; i < 40; ++i) {
        builder->beginFunction(100 + i);
        builder->end();
        IrOperand next = MakeLabelOperand(101 + i);
        next.variableFlag = 1;
        // The last function, 139, has no callee. Recording a call to 140 would make a walk that
        // reached it fail on a missing function.
        if (i < 39) {
            ASSERT_TRUE(t().recordAccess(100 + i, next, 0));
        }
    }
    ASSERT_TRUE(t().recordAccess(139, Variable(IrRegOutput, 7), 1));
    IrFunctionGroup* pTop = *t().functionMap.find(100);
    // Running out of depth is not an error: the walk returns true and marks the place where it
    // stopped.
    ASSERT_TRUE(t().propagateCallAccesses(pTop, kXlateCallDepth));
    // Function 100 starts with the full budget and each call uses one, so this function is reached
    // with 0 left. The result of find is dereferenced at once, so kXlateCallDepth must not exceed
    // 39, the distance to the last function in the chain.
    IrFunctionGroup* pDepthZero = *t().functionMap.find(100 + kXlateCallDepth);
    EXPECT_TRUE(pDepthZero->sideEffects.find(0)->flags & IrSideEffectExpand);
    EXPECT_EQ(pTop->sideEffects.find(7), nullptr) << "the write lies beyond the budget";
}

}  // namespace
