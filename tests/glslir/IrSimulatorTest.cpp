// The simulator: the value store, operand fetch and store in both
// configurations, the handlers per family with IEEE special values, result
// modifiers, the conditional stack, predication, flow control, calls and the
// runs that cannot be simulated.
#include <gtest/gtest.h>

#include <math.h>

#include "IrTestSupport.h"

namespace {

using tb::IrFloatWord;
using tb::IrReg;
using tb::IrScalar;
using tb::IrTemp;
using tb::IrWordFloat;

// Tests the simulator from single values up to whole programs. A test prepares a context in
// evaluate mode, which refuses what cannot be known without running, or in execute mode, where an
// unwritten register reads a test pattern made from its number. Inputs go into temporaries through
// put, instruction() builds an operation over r1 to r3 into r10, and wordOf or valueOf read the
// result back. Program tests build a tree and visit its root instead. The trace switches are
// static, so the fixture clears them around each test.
constexpr float kInf = INFINITY;
// A quiet NaN with an empty payload. The mov row sets a payload bit on top of it to show that a
// copy keeps the bits.
const MUINT32 kNaN = 0x7FC00000u;
const MUINT32 kAnyNaN = 0x7FFFFFFFu;  // an expected value: any NaN, whatever its sign and payload

class IrSimulatorTest : public IrTest {
protected:
    void SetUp() override {
        IrTest::SetUp();
        // The switches belong to the class and not to a context. A test that turns one on and then
        // stops at a failed assertion would otherwise leave the trace on for the tests after it.
        IrSimulator::executorTrace = 0;
        IrSimulator::evaluatorTrace = 0;
    }
    void TearDown() override {
        IrSimulator::executorTrace = 0;
        IrSimulator::evaluatorTrace = 0;
        IrTest::TearDown();
    }

    // Stores four words into temporary n of the context.
    static void put(IrWalkContext& ctx, MUINT32 n, std::initializer_list<MUINT32> words) {
        MUINT32 w[4] = {};
        MUINT32 i = 0;
        for (MUINT32 x : words) w[i++] = x;
        ASSERT_TRUE(IrSimulator::storeResult(ctx, IrTemp(n), w));
    }
    static void putFloats(IrWalkContext& ctx, MUINT32 n, float x, float y, float z, float w) {
        put(ctx, n, {IrFloatWord(x), IrFloatWord(y), IrFloatWord(z), IrFloatWord(w)});
    }

    // An instruction over temporaries: dest 10 under the mask, sources 1, 2, 3.
    IrInstruction* instruction(MUINT32 uiOpcode, MUINT32 uiSources, MUINT32 uiMask = IrMaskXYZW,
                               MUINT32 uiCompare = 0) {
        IrInstruction* pInsn = IrInstruction::create();
        pInsn->opcode = static_cast<MUINT16>(uiOpcode);
        pInsn->compare = static_cast<MUINT8>(uiCompare);
        pInsn->dest = IrTemp(10, uiMask);
        // Sources beyond uiSources stay absent. The location set next is what the trace tests find
        // as [00:0007].
        for (MUINT32 i = 0; i < uiSources; ++i) pInsn->src[i] = IrTemp(i + 1);
        pInsn->setSourceLoc(7, 0);
        return pInsn;
    }
};

// ---- the value store

TEST_F(IrSimulatorTest, ValueStore) {
    IrOperand relative = IrTemp(4);
    relative.relative = 1;
    relative.rangeSize = 8;
    relative.registerCount = 2;
    IrSimValue* pValue = nullptr;
    ASSERT_NE(IrSimulator::newValue(pValue, relative), nullptr);
    // For a relative operand the range size decides how many quads are made: 8, not the register
    // count of 2. The value starts with one reference, marked undefined and filled with zeros.
    EXPECT_EQ(pValue->count(), 8u);
    EXPECT_EQ(pValue->referenceCount, 1u);
    EXPECT_EQ(pValue->undefined, 1u);
    for (MUINT32 i = 0; i < 8; ++i)
        for (MUINT32 c = 0; c < 4; ++c) EXPECT_EQ(pValue->element(i)->c[c], 0u);
    EXPECT_EQ(pValue->element(8), nullptr) << "the index is checked";

    IrSimValueMap map;
    IrSimStoreResult result;
    // Storing a value takes a reference for the map, so the count goes from 1 to 2 and the test
    // keeps its own.
    ASSERT_TRUE(IrSimulator::storeValue(map, 4, pValue, &result));
    EXPECT_TRUE(result.inserted);
    EXPECT_EQ(pValue->referenceCount, 2u);
    IrSimValue* pSecond = nullptr;
    IrSimulator::newValue(pSecond, IrTemp(4));
    // A second store under the same number replaces nothing: the result points to the first value,
    // and the refused one gets no reference. The test must release it itself.
    ASSERT_TRUE(IrSimulator::storeValue(map, 4, pSecond, &result));
    EXPECT_FALSE(result.inserted);
    EXPECT_EQ(*result.entry, pValue);
    EXPECT_EQ(pSecond->referenceCount, 1u);
    IrSimValueRef::release(pSecond);
    EXPECT_EQ(pSecond, nullptr);
    IrSimValue* pNull = nullptr;
    IrSimValueRef::release(pNull);

    // A context's map holds its reference: a value shared with the test survives it.
    {
        IrWalkContext ctx(&sink);
        ctx.executionValues.findOrInsert(4, pValue);
        // Inserting straight into the map takes no reference, unlike storeValue, so it is acquired
        // by hand. The count rises to 3 and the end of the context brings it back to 2.
        IrSimValueRef::acquire(pValue);
    }
    EXPECT_EQ(pValue->referenceCount, 2u);
    IrClearValueMap(map);
    EXPECT_EQ(pValue->referenceCount, 1u);
    IrSimValueRef::release(pValue);

    IrOperand empty = IrTemp(5);
    // No registers is a valid size: the value exists and has a reference but holds no quads.
    empty.registerCount = 0;
    ASSERT_NE(IrSimulator::newValue(pValue, empty), nullptr);
    EXPECT_EQ(pValue->count(), 0u);
    IrSimValueRef::release(pValue);
}

TEST_F(IrSimulatorTest, EqualsAndDump) {
    IrOperand two = IrTemp(1);
    two.registerCount = 2;
    IrSimValue *a = nullptr, *b = nullptr, *c = nullptr, *e = nullptr;
    IrSimulator::newValue(a, two);
    IrSimulator::newValue(b, two);
    IrSimulator::newValue(c, IrTemp(1));
    IrOperand none = IrTemp(1);
    none.registerCount = 0;
    IrSimulator::newValue(e, none);
    a->element(1)->c[2] = IrFloatWord(-0.0f);
    EXPECT_TRUE(IrSimValue::equals(a, b)) << "+0 equals -0";
    // The comparison runs over the quads of the first value and needs each of them in the second.
    // Quads that just the second has are ignored, so swapping the two arguments can change the
    // answer.
    EXPECT_FALSE(IrSimValue::equals(a, c)) << "fewer quads in the second value";
    EXPECT_TRUE(IrSimValue::equals(c, a));
    EXPECT_TRUE(IrSimValue::equals(e, c)) << "no quads: equal to anything";
    a->element(0)->c[0] = kNaN;
    b->element(0)->c[0] = kNaN;
    EXPECT_FALSE(IrSimValue::equals(a, b)) << "a NaN equals nothing";
    c->element(0)->c[0] = IrFloatWord(1.5f);
    // The flag chooses between floats and hexadecimal words. Quads are separated by a comma, and
    // the empty value adds nothing to the text.
    c->dump(sink, true);
    b->dump(sink, false);
    e->dump(sink, true);
    EXPECT_EQ(takeDebug(), "(1.500000, 0.000000, 0.000000, 0.000000)(0x7fc00000, 0x0, 0x0, 0x0), (0x0, 0x0, 0x0, 0x0)");
    for (IrSimValue* p : {a, b, c, e}) IrSimValueRef::release(p);
}

// ---- fetch and store

TEST_F(IrSimulatorTest, FetchInBothConfigurations) {
    MUINT32 w[4];
    IrWalkContext eval(&sink);
    prepare(eval, IrWalkEvaluate);
    EXPECT_FALSE(IrSimulator::fetchSource(eval, IrTemp(3), w)) << "the evaluator holds no unwritten temporary";

    IrWalkContext exec(&sink);
    prepare(exec, IrWalkExecute);
    ASSERT_TRUE(IrSimulator::fetchSource(exec, IrTemp(3), w));
    // The pattern is the register number plus 0.5, 0.25, 0.125 and 0.0625 for x to w, so a wrong
    // register or a wrong component shows in the value.
    EXPECT_EQ(IrWordFloat(w[0]), 3.5f);
    EXPECT_EQ(IrWordFloat(w[1]), 3.25f);
    EXPECT_EQ(IrWordFloat(w[2]), 3.125f);
    EXPECT_EQ(IrWordFloat(w[3]), 3.0625f);

    // Test patterns of the other kinds, register 1 of two.
    struct Row {
        MUINT32 kind;
        MUINT32 expected[4];
    };
    // With an index, the pattern also tells which register of the range was read. For the integer
    // kind, register 1 of number 7 gives 1 + 1024 * 7 = 7169 in x and 256 more in each further
    // component. A label reads as its own number throughout.
    const Row rows[] = {
        {IrRegTemp,
         {IrFloatWord(-7.0f + 0.5f + 0.000244140625f), IrFloatWord(-6.75f + 0.000244140625f),
          IrFloatWord(-6.875f + 0.000244140625f), IrFloatWord(-6.9375f + 0.000244140625f)}},
        {IrRegTempInt, {1 + 1024 * 7, 1 + 1024 * 7 + 256, 1 + 1024 * 7 + 512, 1 + 1024 * 7 + 768}},
        {IrRegPredicate, {0, 1, 0, 1}},
        {IrRegAddress, {1, 2, 3, 4}},
        {IrRegLabel, {7, 7, 7, 7}},
    };
    for (const Row& r : rows) {
        // Values are kept by register number and all rows use number 7. A shared context could
        // hand one row the value of another kind.
        IrWalkContext ctx(&sink);
        prepare(ctx, IrWalkExecute);
        IrOperand op = IrReg(r.kind, 7);
        op.relative = 1;
        op.rangeSize = 2;
        op.offset = 1;
        ASSERT_TRUE(IrSimulator::fetchSource(ctx, op, w)) << r.kind;
        for (MUINT32 c = 0; c < 4; ++c) EXPECT_EQ(w[c], r.expected[c]) << r.kind << " " << c;
    }
    ASSERT_TRUE(IrSimulator::fetchSource(exec, MakeGroupPredicateOperand(4), w));
    // A group predicate that was never written reads 1: the outermost level runs.
    EXPECT_EQ(w[0], 1u);

    // A source enabling only x still reads y, z and w unswizzled.
    putFloats(exec, 20, 1, 2, 3, 4);
    ASSERT_TRUE(IrSimulator::fetchSource(exec, IrTemp(20, IrMaskX, tb::IrSwizzle(3, 3, 3, 3)), w));
    EXPECT_EQ(IrWordFloat(w[0]), 4.0f);
    EXPECT_EQ(IrWordFloat(w[1]), 2.0f);
    EXPECT_EQ(IrWordFloat(w[3]), 4.0f);

    // Operands that cannot be read.
    IrOperand bad = IrTemp(20);
    bad.writeMask = 0;
    EXPECT_FALSE(IrSimulator::fetchSource(exec, bad, w));
    // The operand is built anew because the empty mask above would be reason enough to fail. This
    // time the shape is what the fetch refuses.
    bad = IrTemp(20);
    bad.shape = IrShapeArray;
    EXPECT_FALSE(IrSimulator::fetchSource(exec, bad, w)) << "an array without element size";
    bad.elementSize = 1;
    bad.elementShape = IrShapeVector;
    EXPECT_TRUE(IrSimulator::fetchSource(exec, bad, w));
}

TEST_F(IrSimulatorTest, ConstantsIndicesAndStores) {
    const MUINT32 auiInts[] = {65535, 0xFFFFFFFFu, 70000};
    // The second argument picks the element, so the three constants are 65535, -1 and 70000. They
    // are fetched as floats, and 70000 is over the limit.
    const MUINT32 uiFirst = builder->program->defineIntConstants(auiInts, 0, 1, 1);
    const MUINT32 uiMinusOne = builder->program->defineIntConstants(auiInts, 1, 1, 1);
    const MUINT32 uiTooBig = builder->program->defineIntConstants(auiInts, 2, 1, 1);
    const MUINT32 auiBools[] = {1};
    const MUINT32 uiTrue = builder->program->defineBoolConstants(auiBools, 0, 1, 1);
    // Both modes must follow the same rules for constants, indices and stores. They differ below
    // just in components nobody wrote, which hold the test pattern when executing and 0 when
    // evaluating.
    for (MUINT32 uiMode : {static_cast<MUINT32>(IrWalkEvaluate), static_cast<MUINT32>(IrWalkExecute)}) {
        IrWalkContext ctx(&sink);
        prepare(ctx, uiMode);
        MUINT32 w[4];
        auto constant = [](MUINT32 uiKind, MUINT32 n) {
            IrOperand op = IrReg(uiKind, n);
            op.immediate = 1;
            return op;
        };
        ASSERT_TRUE(IrSimulator::fetchSource(ctx, constant(IrRegConstInt, uiFirst), w));
        EXPECT_EQ(IrWordFloat(w[3]), 65535.0f);
        ASSERT_TRUE(IrSimulator::fetchSource(ctx, constant(IrRegConstInt, uiMinusOne), w));
        EXPECT_EQ(IrWordFloat(w[0]), -1.0f) << "the limit compares signed values";
        EXPECT_FALSE(IrSimulator::fetchSource(ctx, constant(IrRegConstInt, uiTooBig), w));
        ASSERT_TRUE(IrSimulator::fetchSource(ctx, constant(IrRegConstBool, uiTrue), w));
        EXPECT_EQ(IrWordFloat(w[1]), 1.0f);
        EXPECT_FALSE(IrSimulator::fetchSource(ctx, constant(IrRegConst, 4000), w)) << "no such constant";

        // Indices: the offset must lie in the value; a plain operand reads register 0.
        IrOperand element = IrTemp(30);
        element.relative = 1;
        element.rangeSize = 4;
        element.offset = 3;
        const MUINT32 auiOne[4] = {1, 2, 3, 4};
        ASSERT_TRUE(IrSimulator::storeResult(ctx, element, auiOne));
        // Valid offsets run from 0 to the range size less one. Offset 4 in a range of 4 is refused
        // for the write and for the read.
        element.offset = 4;
        EXPECT_FALSE(IrSimulator::storeResult(ctx, element, auiOne));
        EXPECT_FALSE(IrSimulator::fetchSource(ctx, element, w));
        IrOperand plain = IrTemp(30);
        // Without the relative flag the offset is ignored, so this reads register 0 and not the
        // element 3 stored above. That register still holds its initial contents, 30.5 in x when
        // executing.
        plain.offset = 3;
        ASSERT_TRUE(IrSimulator::fetchSource(ctx, plain, w));
        EXPECT_EQ(w[0], uiMode == IrWalkExecute ? IrFloatWord(30.5f) : 0u);

        // Stores: read-only kinds and empty masks fail.
        EXPECT_FALSE(IrSimulator::storeResult(ctx, IrReg(IrRegConst, 31), auiOne));
        EXPECT_FALSE(IrSimulator::storeResult(ctx, IrTemp(31, 0), auiOne));
        EXPECT_TRUE(IrSimulator::storeResult(ctx, IrTemp(31, IrMaskY), auiOne));
        ASSERT_TRUE(IrSimulator::fetchSource(ctx, IrTemp(31), w));
        EXPECT_EQ(w[1], 2u);
        EXPECT_EQ(w[0], uiMode == IrWalkExecute ? IrFloatWord(31.5f) : 0u) << "the rest keeps its contents";
        // Writing y alone clears the undefined mark of the whole value, so the evaluator can now
        // read the register although x was never stored.
        EXPECT_EQ((*ctx.valueMap().find(31))->undefined, 0u);
    }
}

TEST_F(IrSimulatorTest, AddressRegisterIndexing) {
    IrWalkContext ctx(&sink);
    prepare(ctx, IrWalkExecute);
    IrOperand element = IrTemp(40);
    element.relative = 1;
    element.relativeMode = IrRelAddress;
    // The operand means element (r41.y + 1) of r40: component 1 of the address register plus the
    // constant offset.
    element.addressRegisterNumber = 41;
    element.addressComponent = 1;
    element.rangeSize = 65536;
    element.offset = 1;
    MUINT32 w[4];
    // Even the executor gives no test pattern for a missing address register: the fetch fails
    // until r41 has been written.
    EXPECT_FALSE(IrSimulator::fetchSource(ctx, element, w)) << "no address register yet";
    // An address outside the object drops the write (and reads zeros): a
    // program may compute an access it does not use.
    struct Row {
        float address;
        bool inside;
        MUINT32 index;
    };
    // The address is truncated, the offset 1 is added, and the sum is what must lie in the range.
    // So 3.7 reaches element 4, and -1 is valid because it gives 0, while 65535 gives 65536 and is
    // outside. A NaN is outside as well.
    const Row rows[] = {{3.7f, true, 4},      {65534.0f, true, 65535}, {65535.0f, false, 0},
                        {65535.5f, false, 0}, {-1.0f, true, 0},        {NAN, false, 0}};
    for (const Row& r : rows) {
        putFloats(ctx, 41, 0, r.address, 0, 0);
        const MUINT32 auiMark[4] = {r.index + 1, 0, 0, 0};
        // A write outside the range still succeeds and just has no effect. Callers cannot learn
        // from the result whether anything was stored.
        EXPECT_TRUE(IrSimulator::storeResult(ctx, element, auiMark)) << r.address;
        if (!r.inside) {
            // The ones make sure that the zeros expected below were written by the fetch and not
            // left over.
            MUINT32 auiRead[4] = {1, 1, 1, 1};
            ASSERT_TRUE(IrSimulator::fetchSource(ctx, element, auiRead));
            EXPECT_EQ(auiRead[0] | auiRead[1] | auiRead[2] | auiRead[3], 0u) << r.address;
            continue;
        }
        // The mark is read back through a constant offset, so a fault in the address arithmetic
        // cannot hide by happening in both the store and the read. It is index + 1 and thus never
        // 0, the value of an untouched element.
        IrOperand direct = IrTemp(40);
        direct.relative = 1;
        direct.rangeSize = 65536;
        direct.offset = r.index;
        ASSERT_TRUE(IrSimulator::fetchSource(ctx, direct, w));
        EXPECT_EQ(w[0], r.index + 1) << r.address;
    }
    IrWalkContext eval(&sink);
    prepare(eval, IrWalkEvaluate);
    // The address register is written with a valid index here, so the refusal that follows is due
    // to the mode and not to a missing value.
    putFloats(eval, 41, 0, 1, 0, 0);
    const MUINT32 auiZero[4] = {};
    EXPECT_FALSE(IrSimulator::storeResult(eval, element, auiZero)) << "the evaluator indexes by constants only";
}

// ---- the handlers

struct HandlerRow {
    const char* name;
    MUINT32 opcode;
    MUINT32 compare;
    MUINT32 mask;
    MUINT32 a[4], b[4], c[4];
    MUINT32 expected[4];
    bool ok;
};

MUINT32 Fw(float f) { return IrFloatWord(f); }

TEST_F(IrSimulatorTest, HandlerRows) {
    const float fMadProduct = 0.1f * 0.2f;  // rounded before the add
    // The inputs sit where rules meet. A ushr by 32 leaves the word as it is while 33 fails; udiv
    // by 0 gives all ones and umod by 0 the dividend. For ftoi, 3e9 and NaN both give 0x80000000,
    // and ftou turns -1.5 into 0xFFFFFFFF. When either operand of min or max is a NaN, the second
    // operand is the result. A comparison code of 0 means ge for cmp but is an error for
    // IrOpSetCompare.
    const HandlerRow rows[] = {
        {"add .xz",
         IrOpAdd,
         0,
         IrMaskX | IrMaskZ,
         {Fw(1), Fw(2), Fw(3), Fw(4)},
         {Fw(10), Fw(20), Fw(30), Fw(40)},
         {},
         {Fw(11), 0xAAAAAAAA, Fw(33), 0xAAAAAAAA},
         true},
        {"mad unfused",
         IrOpMad,
         0,
         IrMaskX,
         {Fw(0.1f)},
         {Fw(0.2f)},
         {Fw(0.3f)},
         {Fw(fMadProduct + 0.3f), 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA},
         true},
        {"dp3 everywhere",
         IrOpDp3,
         0,
         IrMaskX | IrMaskY,
         {Fw(1), Fw(2), Fw(3), Fw(100)},
         {Fw(4), Fw(5), Fw(6), Fw(100)},
         {},
         {Fw(32), Fw(32), 0xAAAAAAAA, 0xAAAAAAAA},
         true},
        {"dp2",
         IrOpDp2,
         0,
         IrMaskXYZW,
         {Fw(1), Fw(2), Fw(3)},
         {Fw(4), Fw(5), Fw(6)},
         {},
         {Fw(14), Fw(14), Fw(14), Fw(14)},
         true},
        {"rcp",
         IrOpRcp,
         0,
         IrMaskXYZW,
         {Fw(0), Fw(-0.0f), Fw(4), Fw(kInf)},
         {},
         {},
         {Fw(kInf), Fw(-kInf), Fw(0.25f), 0},
         true},
        {"rsq",
         IrOpRsq,
         0,
         IrMaskXYZW,
         {Fw(0), Fw(-1), Fw(4), Fw(kInf)},
         {},
         {},
         {Fw(kInf), kAnyNaN, Fw(0.5f), 0},
         true},
        {"min max NaN gives b",
         IrOpMin,
         0,
         IrMaskX | IrMaskY,
         {kNaN, Fw(1)},
         {Fw(2), kNaN},
         {},
         {Fw(2), kNaN, 0xAAAAAAAA, 0xAAAAAAAA},
         true},
        {"max",
         IrOpMax,
         0,
         IrMaskXYZW,
         {kNaN, Fw(1), Fw(-0.0f), Fw(3)},
         {Fw(2), kNaN, Fw(0), Fw(-3)},
         {},
         {Fw(2), kNaN, Fw(0), Fw(3)},
         true},
        {"sgn", IrOpSgn, 0, IrMaskXYZW, {Fw(-0.0f), Fw(-2), kNaN, Fw(5)}, {}, {}, {Fw(0), Fw(-1), Fw(1), Fw(1)}, true},
        {"abs",
         IrOpAbs,
         0,
         IrMaskXYZW,
         {Fw(-0.0f), Fw(-2), Fw(3), Fw(-kInf)},
         {},
         {},
         {Fw(-0.0f), Fw(2), Fw(3), Fw(kInf)},
         true},
        {"trunc frc floor",
         IrOpTrunc,
         0,
         IrMaskX,
         {Fw(-2.7f)},
         {},
         {},
         {Fw(-2), 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA},
         true},
        {"frc", IrOpFrc, 0, IrMaskX, {Fw(-0.25f)}, {}, {}, {Fw(0.75f), 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA}, true},
        {"exp log",
         IrOpExp,
         0,
         IrMaskX | IrMaskY,
         {Fw(3), Fw(-kInf)},
         {},
         {},
         {Fw(8), Fw(0), 0xAAAAAAAA, 0xAAAAAAAA},
         true},
        {"log",
         IrOpLog,
         0,
         IrMaskXYZW,
         {Fw(8), Fw(0), Fw(-1), Fw(1.4e-45f)},
         {},
         {},
         {Fw(3), Fw(-kInf), kAnyNaN, Fw(-149)},
         true},
        {"pow",
         IrOpPow,
         0,
         IrMaskX | IrMaskY,
         {Fw(2), Fw(-8)},
         {Fw(10), Fw(1.0f / 3)},
         {},
         {Fw(1024), kAnyNaN, 0xAAAAAAAA, 0xAAAAAAAA},
         true},
        {"lrp", IrOpLrp, 0, IrMaskX, {Fw(0.25f)}, {Fw(10)}, {Fw(2)}, {Fw(4), 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA}, true},
        {"ftoi",
         IrOpFtoi,
         0,
         IrMaskXYZW,
         {Fw(3e9f), Fw(-2.9f), kNaN, Fw(7)},
         {},
         {},
         {0x80000000u, 0xFFFFFFFEu, 0x80000000u, 7},
         true},
        {"ftou",
         IrOpFtou,
         0,
         IrMaskXYZW,
         {Fw(3e9f), Fw(-1.0f), Fw(-1.5f), kNaN},
         {},
         {},
         {3000000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0},
         true},
        {"ushr by 32 and 31",
         IrOpUshr,
         0,
         IrMaskX | IrMaskY,
         {0x80000000u, 0x80000000u},
         {32, 31},
         {},
         {0x80000000u, 1, 0xAAAAAAAA, 0xAAAAAAAA},
         true},
        {"ushr by 33 fails", IrOpUshr, 0, IrMaskX, {0x80000000u}, {33}, {}, {}, false},
        {"ishr",
         IrOpIshr,
         0,
         IrMaskX | IrMaskY,
         {0x80000000u, 0x40},
         {31, 2},
         {},
         {0xFFFFFFFFu, 0x10, 0xAAAAAAAA, 0xAAAAAAAA},
         true},
        {"ishl", IrOpIshl, 0, IrMaskX, {3}, {4}, {}, {48, 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA}, true},
        {"is lt",
         IrOpIsLt,
         0,
         IrMaskX,
         {0xFFFFFFFFu},
         {0},
         {},
         {0xFFFFFFFFu, 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA},
         true},
        {"us lt", IrOpUsLt, 0, IrMaskX, {0xFFFFFFFFu}, {0}, {}, {0, 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA}, true},
        {"is ge default", IrOpIsGe, 0, IrMaskX, {5}, {5}, {}, {0xFFFFFFFFu, 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA}, true},
        {"cmp eq NaN",
         IrOpCmp,
         IrCmpEq,
         IrMaskX | IrMaskY,
         {kNaN, Fw(-0.0f)},
         {Fw(1), Fw(1)},
         {Fw(2), Fw(2)},
         {Fw(2), Fw(1), 0xAAAAAAAA, 0xAAAAAAAA},
         true},
        {"cmp ge default",
         IrOpCmp,
         0,
         IrMaskX | IrMaskY,
         {Fw(0), Fw(-1)},
         {Fw(1), Fw(1)},
         {Fw(2), Fw(2)},
         {Fw(1), Fw(2), 0xAAAAAAAA, 0xAAAAAAAA},
         true},
        {"cmp ne NaN",
         IrOpCmp,
         IrCmpNe,
         IrMaskX,
         {kNaN},
         {Fw(1)},
         {Fw(2)},
         {Fw(1), 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA},
         true},
        {"compare code 9 fails", IrOpCmp, 9, IrMaskX, {Fw(1)}, {Fw(1)}, {Fw(1)}, {}, false},
        {"s without a code fails", IrOpSetCompare, 0, IrMaskX, {Fw(1)}, {Fw(1)}, {}, {}, false},
        {"s le",
         IrOpSetCompare,
         IrCmpLe,
         IrMaskX | IrMaskY,
         {Fw(1), kNaN},
         {Fw(1), Fw(1)},
         {},
         {Fw(1), Fw(0), 0xAAAAAAAA, 0xAAAAAAAA},
         true},
        {"icmp",
         IrOpIcmp,
         IrCmpLt,
         IrMaskX | IrMaskY,
         {0xFFFFFFFFu, 1},
         {10, 10},
         {20, 20},
         {10, 20, 0xAAAAAAAA, 0xAAAAAAAA},
         true},
        {"udiv umod by 0",
         IrOpUdiv,
         0,
         IrMaskX | IrMaskY,
         {7, 7},
         {0, 2},
         {},
         {0xFFFFFFFFu, 3, 0xAAAAAAAA, 0xAAAAAAAA},
         true},
        {"umod", IrOpUmod, 0, IrMaskX | IrMaskY, {7, 7}, {0, 2}, {}, {7, 1, 0xAAAAAAAA, 0xAAAAAAAA}, true},
        {"iadd imul wrap",
         IrOpImul,
         0,
         IrMaskX,
         {0x10000},
         {0x10000},
         {},
         {0, 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA},
         true},
        {"itof utof",
         IrOpUtof,
         0,
         IrMaskX,
         {0xFFFFFFFFu},
         {},
         {},
         {Fw(4294967296.0f), 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA},
         true},
        {"itof", IrOpItof, 0, IrMaskX, {0xFFFFFFFFu}, {}, {}, {Fw(-1), 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA}, true},
        {"imax signed", IrOpImax, 0, IrMaskX, {0xFFFFFFFFu}, {1}, {}, {1, 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA}, true},
        {"umax unsigned",
         IrOpUmax,
         0,
         IrMaskX,
         {0xFFFFFFFFu},
         {1},
         {},
         {0xFFFFFFFFu, 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA},
         true},
        {"ineg not xor", IrOpIneg, 0, IrMaskX, {1}, {}, {}, {0xFFFFFFFFu, 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA}, true},
        {"sin",
         IrOpSin,
         0,
         IrMaskX | IrMaskY,
         {Fw(0), Fw(-0.0f)},
         {},
         {},
         {Fw(0), Fw(-0.0f), 0xAAAAAAAA, 0xAAAAAAAA},
         true},
        {"cos", IrOpCos, 0, IrMaskX, {Fw(0)}, {}, {}, {Fw(1), 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA}, true},
        {"denormal add",
         IrOpAdd,
         0,
         IrMaskX,
         {Fw(1.4e-45f)},
         {Fw(1.4e-45f)},
         {},
         {Fw(2.8e-45f), 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA},
         true},
        {"mov copies bits",
         IrOpMov,
         0,
         IrMaskXYZW,
         {kNaN | 1, 0x12345678, 0, 0xFFFFFFFFu},
         {},
         {},
         {kNaN | 1, 0x12345678, 0, 0xFFFFFFFFu},
         true},
    };
    for (const HandlerRow& r : rows) {
        SCOPED_TRACE(r.name);
        IrWalkContext ctx(&sink);
        prepare(ctx, IrWalkEvaluate);
        put(ctx, 1, {r.a[0], r.a[1], r.a[2], r.a[3]});
        put(ctx, 2, {r.b[0], r.b[1], r.b[2], r.b[3]});
        // Each instruction is built with three sources, whatever its opcode needs. All three are
        // therefore written first, since the evaluator refuses an unwritten temporary.
        put(ctx, 3, {r.c[0], r.c[1], r.c[2], r.c[3]});
        // The destination is filled with a marker beforehand. Components outside the mask must
        // still show 0xAAAAAAAA afterwards, which is why that word stands in the expected columns.
        put(ctx, 10, {0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA});
        IrInstruction* pInsn = instruction(r.opcode, 3, r.mask, r.compare);
        ASSERT_EQ(IrSimulator::evaluateInstruction(*pInsn, ctx), r.ok);
        if (!r.ok) continue;
        for (MUINT32 c = 0; c < 4; ++c) {
            // The any-NaN word is a sign for the test and is not compared as a number, because the
            // sign and payload of a computed NaN are left open.
            if (r.expected[c] == kAnyNaN) {
                EXPECT_TRUE(isnan(valueOf(ctx, 10, c))) << "component " << c;
            } else {
                EXPECT_EQ(wordOf(ctx, 10, c), r.expected[c]) << "component " << c;
            }
        }
    }
}

TEST_F(IrSimulatorTest, MatrixProducts) {
    IrWalkContext ctx(&sink);
    prepare(ctx, IrWalkEvaluate);
    putFloats(ctx, 1, 1, 2, 3, 4);
    IrOperand matrix = IrTemp(2);
    matrix.shape = IrShapeMatrix;
    matrix.registerCount = 4;
    // The matrix is stored one row at a time through an indexed operand. The range of 4 in the
    // first store makes room for all rows. Row n holds n + 1, 10, 100 and 1000, so each digit of a
    // result tells which products went in.
    for (MUINT32 row = 0; row < 4; ++row) {
        IrOperand element = matrix;
        element.relative = 1;
        element.rangeSize = 4;
        element.offset = row;
        element.registerCount = 1;
        const MUINT32 w[4] = {Fw(row + 1.0f), Fw(10), Fw(100), Fw(1000)};
        ASSERT_TRUE(IrSimulator::storeResult(ctx, element, w));
    }
    IrInstruction* pInsn = instruction(IrOpM3x2, 0);
    pInsn->src[0] = IrTemp(1);
    pInsn->src[0].shape = IrShapeVector;
    pInsn->src[1] = matrix;
    // Ones in the destination make the zeros expected in z and w a real write: the product fills
    // the rows it does not have.
    put(ctx, 10, {1, 1, 1, 1});
    ASSERT_TRUE(IrSimulator::evaluateInstruction(*pInsn, ctx));
    // Three components and two rows take part. Row 0 gives 1 * 1 + 2 * 10 + 3 * 100 = 321 and row
    // 1 gives 322; the vector's fourth component is not used.
    EXPECT_EQ(valueOf(ctx, 10, 0), 1.0f + 20 + 300);
    EXPECT_EQ(valueOf(ctx, 10, 1), 2.0f + 20 + 300);
    EXPECT_EQ(wordOf(ctx, 10, 2), 0u) << "rows beyond M are 0";
    EXPECT_EQ(wordOf(ctx, 10, 3), 0u);
    pInsn->opcode = IrOpM4x4;
    // The modifier on the matrix operand must reach each of its rows. The last row gives 4 + 20 +
    // 300 + 4000 = 4324, negated.
    pInsn->srcModifier[1] = IrModNegate;
    ASSERT_TRUE(IrSimulator::evaluateInstruction(*pInsn, ctx));
    EXPECT_EQ(valueOf(ctx, 10, 3), -(4.0f + 20 + 300 + 4000));
    pInsn->src[1].shape = IrShapeVector;
    EXPECT_FALSE(IrSimulator::evaluateInstruction(*pInsn, ctx)) << "the second source must be a matrix";
}

TEST_F(IrSimulatorTest, ModifiersAndTheirTrace) {
    IrWalkContext ctx(&sink);
    prepare(ctx, IrWalkEvaluate);
    IrSimulator::evaluatorTrace = 1;
    putFloats(ctx, 1, 3, 0, 0, 0);
    putFloats(ctx, 2, 1, 0, 0, 0);
    IrInstruction* pAdd = instruction(IrOpAdd, 2, IrMaskX);
    // This shift code halves the result, as the trace below says. The steps run in a fixed order:
    // 3 + 1 = 4 is stored, scaled to 2 and then saturated to 1. Saturating first would end at 0.5.
    pAdd->resultShift = 15;
    pAdd->resultModifier = IrResultSaturate;
    // Drops what the sink holds so far, so the text checked below belongs to this one instruction.
    takeDebug();
    ASSERT_TRUE(IrSimulator::evaluateInstruction(*pAdd, ctx));
    EXPECT_EQ(valueOf(ctx, 10, 0), 1.0f);
    const std::string trace = takeDebug();
    EXPECT_NE(trace.find("[00:0007] ADD\n    src: VECTOR r1.xyzw    3.000000, 0.000000"), std::string::npos) << trace;
    EXPECT_NE(trace.find("    dst: VECTOR r10.x    4.000000"), std::string::npos) << trace;
    EXPECT_NE(trace.find("[00:0007] Scale /2\n"), std::string::npos);
    EXPECT_NE(trace.find("    dst: VECTOR r10.x    2.000000"), std::string::npos);
    EXPECT_NE(trace.find("[00:0007] Saturate\n"), std::string::npos);

    // Negation works on the enabled components of a source, as floats.
    pAdd->resultShift = 0;
    pAdd->resultModifier = 0;
    // The sum becomes -3 + 1 = -2. The trace shows the negated source on a line of its own.
    pAdd->srcModifier[0] = IrModNegate;
    ASSERT_TRUE(IrSimulator::evaluateInstruction(*pAdd, ctx));
    EXPECT_EQ(valueOf(ctx, 10, 0), -2.0f);
    EXPECT_NE(takeDebug().find("    neg: VECTOR r1.xyzw    -3.000000"), std::string::npos);
    pAdd->srcModifier[0] = IrModNot;
    EXPECT_FALSE(IrSimulator::evaluateInstruction(*pAdd, ctx)) << "only negate modifies a source";
    pAdd->srcModifier[0] = 0;

    // Scale code 7 fails after the handler stored its result.
    pAdd->resultShift = 7;
    // The destination is cleared so that the 4 found afterwards proves the handler ran. An
    // instruction that fails in its modifiers may already have changed its destination, and
    // callers must not count on the old value.
    put(ctx, 10, {0, 0, 0, 0});
    EXPECT_FALSE(IrSimulator::evaluateInstruction(*pAdd, ctx));
    EXPECT_EQ(valueOf(ctx, 10, 0), 4.0f);
    pAdd->resultShift = 0;
    for (MUINT32 uiCode : {2u, 4u}) {
        pAdd->resultModifier = uiCode & 15;
        EXPECT_TRUE(IrSimulator::evaluateInstruction(*pAdd, ctx));
    }
    // Result modifier 3 is refused while the codes 2 and 4 on either side of it are accepted, so
    // the check is not a simple upper limit.
    pAdd->resultModifier = 3;
    EXPECT_FALSE(IrSimulator::evaluateInstruction(*pAdd, ctx));

    struct Row {
        float in, out;
    };
    for (const Row& r : {Row{-0.5f, 0.0f}, Row{1.5f, 1.0f}, Row{0.25f, 0.25f}}) {
        putFloats(ctx, 10, r.in, 0, 0, 0);
        ASSERT_TRUE(IrSimulator::applySaturate(ctx, IrTemp(10, IrMaskX), IrResultSaturate, {0, 0}));
        EXPECT_EQ(valueOf(ctx, 10, 0), r.out);
    }
    put(ctx, 10, {kNaN, 0, 0, 0});
    // A NaN goes through saturation with its bits unchanged; it does not become 0 or 1.
    ASSERT_TRUE(IrSimulator::applySaturate(ctx, IrTemp(10, IrMaskX), IrResultSaturate, {0, 0}));
    EXPECT_EQ(wordOf(ctx, 10, 0), kNaN);
}

// ---- the conditional stack

TEST_F(IrSimulatorTest, ConditionStack) {
    IrWalkContext ctx(&sink);
    prepare(ctx, IrWalkExecute);
    const IrOperand gp = MakeGroupPredicateOperand(kGp);
    // The predicate word is a stack of bits. Bit 0 says whether the current level runs, and the
    // bits above it are the saved outer levels. Here two levels exist and both run.
    const MUINT32 auiStack[4] = {0b11, 0, 0, 0};
    ASSERT_TRUE(IrSimulator::storeResult(ctx, gp, auiStack));
    putFloats(ctx, 5, 0, 0, 0, 0);
    IrSimulator::executorTrace = 1;
    // A push shifts the word left and puts the new condition in bit 0, so a false condition turns
    // 0b11 into 0b110. The pop below shifts right again and brings back 0b11.
    ASSERT_TRUE(IrSimulator::pushCondition(ctx, gp, IrScalarOf(5), 0, {3, 1}));
    EXPECT_EQ(wordOf(ctx, kGp, 0), 0b110u);
    EXPECT_EQ(takeDebug(),
              "[01:0003] PushConditionalStack\n    src: SCALAR $gp900.x___    0x3\n"
              "    src: SCALAR r5.x___    0.000000, 0.000000, 0.000000, 0.000000\n    dst: SCALAR $gp900.x    0x6\n");
    ASSERT_TRUE(IrSimulator::popCondition(ctx, gp, {0, 0}));
    EXPECT_EQ(wordOf(ctx, kGp, 0), 0b11u);
    ASSERT_TRUE(IrSimulator::pushCondition(ctx, gp, IrScalarOf(5), 1, {0, 0}));
    EXPECT_EQ(wordOf(ctx, kGp, 0), 0b111u) << "inverted: the false condition runs";
    // Copying repeats the current bit, so the new level runs exactly when the enclosing one does:
    // 0b111 becomes 0b1111.
    ASSERT_TRUE(IrSimulator::pushConditionCopy(ctx, gp, {0, 0}));
    EXPECT_EQ(wordOf(ctx, kGp, 0), 0b1111u);
    // Masking clears the lowest bits and does not pop them. The two cleared levels still have to
    // be popped, and then the untouched outer bits take effect again.
    ASSERT_TRUE(IrSimulator::maskCondition(ctx, gp, 2, {0, 0}));
    EXPECT_EQ(wordOf(ctx, kGp, 0), 0b1100u);
    EXPECT_NE(takeDebug().find("MaskConditionalStack 2 levels\n"), std::string::npos);
    ASSERT_TRUE(IrSimulator::maskCondition(ctx, gp, 0, {0, 0}));
    EXPECT_EQ(wordOf(ctx, kGp, 0), 0b1100u);
    // The word has 32 bits and shifting it by 32 is undefined in C++. A full mask therefore cannot
    // come from a plain shift and is checked separately.
    ASSERT_TRUE(IrSimulator::maskCondition(ctx, gp, 32, {0, 0}));
    EXPECT_EQ(wordOf(ctx, kGp, 0), 0u) << "32 levels mask everything";

    putFloats(ctx, 6, -0.0f, 0, 0, 0);
    EXPECT_EQ(IrSimulator::readCondition(ctx, IrScalarOf(6), 0), 1u) << "-0.0 is a non-zero word";
    EXPECT_EQ(IrSimulator::readCondition(ctx, IrScalarOf(6), 1), 0u);
    IrOperand unreadable = IrScalarOf(7);
    unreadable.writeMask = 0;
    // A condition that cannot be read counts as 0 and reports no failure of its own.
    EXPECT_EQ(IrSimulator::readCondition(ctx, unreadable, 0), 0u);

    // More than 31 saved levels cannot be simulated: the run stops, no bit is lost.
    IrWalkContext deep(&sink);
    prepare(deep, IrWalkExecute);
    // The unwritten predicate starts at 1, and 31 copies fill the other bits up to 0xFFFFFFFF. One
    // more push would shift the outermost level out of the word, so it is refused and the word
    // stays as it was.
    for (int i = 0; i < 31; ++i) ASSERT_TRUE(IrSimulator::pushConditionCopy(deep, gp, {0, 0}));
    EXPECT_FALSE(deep.notSimulable);
    EXPECT_FALSE(IrSimulator::pushConditionCopy(deep, gp, {0, 0}));
    EXPECT_TRUE(deep.notSimulable);
    EXPECT_EQ(wordOf(deep, kGp, 0), 0xFFFFFFFFu);
}

TEST_F(IrSimulatorTest, PredicationAndEvaluatorRefusals) {
    IrWalkContext ctx(&sink);
    prepare(ctx, IrWalkExecute);
    putFloats(ctx, 1, 1, 1, 1, 1);
    putFloats(ctx, 2, 1, 1, 1, 1);
    // The predicate is applied per component: x and z hold a non-zero word, y and w hold 0. The
    // plain row therefore writes xz and the not row yw, each with 1 + 1 = 2.
    put(ctx, 9, {Fw(1), 0, Fw(1), 0});
    struct Row {
        MUINT32 modifier;
        bool ok;
        MUINT32 written;
    };
    for (const Row& r : {Row{IrModNone, true, IrMaskX | IrMaskZ}, Row{IrModNot, true, IrMaskY | IrMaskW},
                         Row{IrModNegate, false, 0}}) {
        // Zeros in r10 separate the skipped components from the written ones, and they show that
        // the row with the refused modifier wrote nothing.
        put(ctx, 10, {0, 0, 0, 0});
        IrInstruction* pAdd = instruction(IrOpAdd, 2);
        pAdd->predicated = 1;
        pAdd->writablePredicate() = IrTemp(9);
        pAdd->predicateModifier = r.modifier;
        ASSERT_EQ(IrSimulator::executeInstruction(*pAdd, ctx), r.ok) << r.modifier;
        for (MUINT32 c = 0; c < 4; ++c)
            EXPECT_EQ(valueOf(ctx, 10, c), (r.written >> c) & 1 ? 2.0f : 0.0f) << r.modifier << " " << c;
    }

    IrWalkContext eval(&sink);
    prepare(eval, IrWalkEvaluate);
    IrInstruction* pPredicated = instruction(IrOpMov, 1);
    pPredicated->predicated = 1;
    EXPECT_FALSE(IrSimulator::evaluateInstruction(*pPredicated, eval));
    // r1 was never written in this context, which would make an ordinary move fail. With an empty
    // mask there is no result, and the instruction succeeds without it.
    IrInstruction* pNoMask = instruction(IrOpMov, 1, 0);
    EXPECT_TRUE(IrSimulator::evaluateInstruction(*pNoMask, eval)) << "nothing to write";
    for (MUINT32 uiOpcode : {IrOpNop, IrOpCall, IrOpDsx, IrOpTexld, IrOpSinCos}) {
        EXPECT_FALSE(IrSimulator::evaluateInstruction(*instruction(uiOpcode, 1), eval)) << uiOpcode;
    }
}

// ---- whole programs

TEST_F(IrSimulatorTest, LoopWithSelectionAndBreak) {
    // r1 = 0; r2 = 1 (the loop condition);
    // loop while r2 { r1 = r1 + 1; if (r1 >= 3) break; }
    const IrOperand one = builder->floatConstant({1.0f});
    const IrOperand three = builder->floatConstant({3.0f});
    const IrOperand zero = builder->floatConstant({0.0f});
    builder->emit(IrOpMov, IrTemp(1, IrMaskX), {zero}, 1);
    // The loop condition is never changed in the body, so just the break can end the loop.
    builder->emit(IrOpMov, IrTemp(2, IrMaskX), {one}, 2);
    builder->beginLoop(IrScalarOf(2));
    builder->emit(IrOpAdd, IrTemp(1, IrMaskX), {IrScalarOf(1), one}, 3);
    IrInstruction* pSge = builder->emit(IrOpSetCompare, IrTemp(3, IrMaskX), {IrScalarOf(1), three}, 4);
    pSge->compare = IrCmpGe;
    builder->beginIf(IrScalarOf(3));
    // Without a break kind set, the break leaves the loop. It stands inside the if, so it has to
    // mask the level of the if as well as the loop's own.
    IrInstruction* pBreak = builder->emit(IrOpBreak, IrOperand{}, {}, 5);
    builder->end();
    builder->emit(IrOpAdd, IrTemp(4, IrMaskX), {IrScalarOf(1), one}, 6);
    builder->end();

    IrWalkContext ctx(&sink);
    prepare(ctx, IrWalkExecute);
    ASSERT_TRUE(builder->root->visit(ctx)) << takeDebug();
    EXPECT_EQ(valueOf(ctx, 1, 0), 3.0f);
    // In iterations 1 and 2 the add stores 2 and then 3 in r4. In iteration 3 r1 reaches 3 and the
    // break masks the rest of the body, so r4 keeps 3 and does not become 4.
    EXPECT_EQ(valueOf(ctx, 4, 0), 3.0f) << "the instruction after the break ran in iterations 1 and 2 only";
    EXPECT_EQ(ctx.conditionDepth, 0u) << "pushes and pops balance";
    EXPECT_EQ(wordOf(ctx, kGp, 0), 1u);

    // A break of kind 253 masks nothing; 254 masks up to the nearest plain group.
    pBreak->compare = IrBreakKill;
    IrWalkContext kill(&sink);
    prepare(kill, IrWalkExecute);
    // With a break that masks nothing the loop would run forever. The budget turns this into a
    // failed visit marked as not simulable.
    kill.stepBudget = 200;
    EXPECT_FALSE(builder->root->visit(kill)) << "the loop never ends";
    EXPECT_TRUE(kill.notSimulable);
    EXPECT_NE(takeDebug().find("NOT SIMULABLE: step budget exhausted"), std::string::npos);

    pBreak->compare = IrBreakGroup;
    IrWalkContext group(&sink);
    prepare(group, IrWalkExecute);
    IrSimulator::executorTrace = 1;
    ASSERT_TRUE(builder->root->visit(group));
    EXPECT_EQ(valueOf(group, 1, 0), 3.0f);
    EXPECT_EQ(wordOf(group, kGp, 0), 0u) << "leaving the root group clears every level";
    // The three levels are those of the if, the loop and the root. Once all three bits are
    // cleared, the later pops bring down zeros, so the predicate ends at 0 and not at 1.
    EXPECT_NE(takeDebug().find("MaskConditionalStack 3 levels"), std::string::npos);

    pBreak->compare = IrBreakFunction;
    IrWalkContext function(&sink);
    prepare(function, IrWalkExecute);
    EXPECT_FALSE(builder->root->visit(function)) << "no function encloses the break";
}

TEST_F(IrSimulatorTest, SkippedInstructionsWriteNoTrace) {
    builder->emit(IrOpMov, IrTemp(2, IrMaskX), {builder->floatConstant({0.0f})}, 1);
    builder->beginIf(IrScalarOf(2));
    builder->emit(IrOpMov, IrTemp(3), {IrTemp(4)}, 2);
    builder->end();
    // The move is the root's first child, so the selection group stands at index 1.
    IrSelectionGroup* pIf = static_cast<IrSelectionGroup*>(builder->root->children.at(1));
    IrWalkContext ctx(&sink);
    prepare(ctx, IrWalkExecute);
    IrSimulator::executorTrace = 1;
    ASSERT_TRUE(builder->root->visit(ctx));
    std::string trace = takeDebug();
    EXPECT_EQ(trace.find("[00:0002]"), std::string::npos) << trace;
    // A skipped instruction does not even create its destination: r3 has no entry in the map, not
    // an entry with a test pattern.
    EXPECT_EQ(ctx.valueMap().find(3), nullptr);

    // With the not modifier the body runs.
    pIf->conditionModifier = IrModNot;
    IrWalkContext inverted(&sink);
    prepare(inverted, IrWalkExecute);
    ASSERT_TRUE(builder->root->visit(inverted));
    // r4 is never written, so the move copies its test pattern, 4.5 in x.
    EXPECT_EQ(valueOf(inverted, 3, 0), 4.5f);
}

TEST_F(IrSimulatorTest, ExecutorOpcodes) {
    IrWalkContext ctx(&sink);
    prepare(ctx, IrWalkExecute);
    putFloats(ctx, 1, 0.25f, 0.75f, 0, 1);
    IrInstruction* pTexld = instruction(IrOpTexld, 2, IrMaskX | IrMaskY);
    pTexld->src[1] = IrReg(IrRegSampler, 0);
    put(ctx, 10, {0, 0, 0, 0});
    // The simulated lookup has no texture: it returns the coordinates themselves, 0.25 and 0.75.
    // The mask keeps z at the 0 stored before.
    ASSERT_TRUE(IrSimulator::executeInstruction(*pTexld, ctx));
    EXPECT_EQ(valueOf(ctx, 10, 0), 0.25f);
    EXPECT_EQ(valueOf(ctx, 10, 1), 0.75f);
    EXPECT_EQ(valueOf(ctx, 10, 2), 0.0f);
    // A 2D lookup reads x and y of its coordinates: the other components of
    // the register do not reach the result, which the passes may leave
    // unwritten.
    putFloats(ctx, 1, 0.25f, 0.75f, 0.5f, 1);
    IrInstruction* pWhole = instruction(IrOpTexld, 2);
    // The source mask names the coordinates that count. The 0.5 and 1 in z and w of r1 are thus
    // left out, and the result has 0 there.
    pWhole->src[0].writeMask = IrMaskX | IrMaskY;
    pWhole->src[1] = IrReg(IrRegSampler, 0);
    ASSERT_TRUE(IrSimulator::executeInstruction(*pWhole, ctx));
    EXPECT_EQ(valueOf(ctx, 10, 1), 0.75f);
    EXPECT_EQ(valueOf(ctx, 10, 2), 0.0f);
    EXPECT_EQ(valueOf(ctx, 10, 3), 0.0f);

    IrInstruction* pSetp = instruction(IrOpSetp, 2);
    pSetp->dest = IrReg(IrRegPredicate, 11);
    EXPECT_FALSE(IrSimulator::executeInstruction(*pSetp, ctx)) << "setp has no default comparison";
    pSetp->compare = IrCmpLt;
    ASSERT_TRUE(IrSimulator::executeInstruction(*pSetp, ctx));
    EXPECT_EQ(valueOf(ctx, 11, 0), 1.0f);  // 0.25 < 2.5 (the test pattern of r2)

    EXPECT_TRUE(IrSimulator::executeInstruction(*instruction(IrOpNop, 0), ctx));
    IrInstruction* pKill = instruction(IrOpKill, 0);
    pKill->dest = IrOperand{};
    EXPECT_TRUE(IrSimulator::executeInstruction(*pKill, ctx));
    IrInstruction* pCall = IrInstruction::create();
    pCall->opcode = IrOpCall;
    pCall->src[0] = MakeLabelOperand(77);
    // A call without its function is an error and not a limit of the simulator: the execution
    // fails but notSimulable stays false. Callers can tell the two cases apart by this flag.
    EXPECT_FALSE(IrSimulator::executeInstruction(*pCall, ctx));
    EXPECT_FALSE(ctx.notSimulable);

    // dsx has no simulation: the run ends as not simulable.
    EXPECT_FALSE(IrSimulator::executeInstruction(*instruction(IrOpDsx, 1), ctx));
    EXPECT_TRUE(ctx.notSimulable);
    EXPECT_NE(takeDebug().find("[00:0007] NOT SIMULABLE: opcode 49 has no simulation"), std::string::npos);
}

// With a derivative hook, dsx and dsy take the source as modified, in the
// order the run reaches them, and store the hook's result; a hook without
// a result ends the run as not simulable.
TEST_F(IrSimulatorTest, DerivativesThroughTheHook) {
    IrWalkContext ctx(&sink);
    prepare(ctx, IrWalkExecute);
    putFloats(ctx, 1, 0.25f, 0.5f, 1, 2);
    struct Seen {
        MUINT32 opcode[2], index[2];
        float x[2];
        int calls;
    } seen{};
    // The hook is a plain function pointer, so its state has to travel through this separate
    // pointer.
    ctx.derivativeData = &seen;
    ctx.derivative = [](void* pData, MUINT32 uiOpcode, MUINT32 uiIndex, const MUINT32* puiSource, MUINT32* puiResult) {
        Seen& s = *static_cast<Seen*>(pData);
        // The third request gets no result, which leads to the not-simulable end checked last.
        if (s.calls == 2) return false;
        s.opcode[s.calls] = uiOpcode;
        s.index[s.calls] = uiIndex;
        s.x[s.calls++] = IrFloatOf(puiSource[0]);
        // Three times the source is easy to recognise, and it shows that the value stored is the
        // hook's own.
        for (MUINT32 c = 0; c < 4; ++c) puiResult[c] = IrWordOf(IrFloatOf(puiSource[c]) * 3);
        return true;
    };
    IrInstruction* pDsx = instruction(IrOpDsx, 1, IrMaskX | IrMaskW);
    // The hook must see the negated source: x arrives as -0.25 and comes back as -0.75, and w goes
    // from -2 to -6. The mask leaves y at 0.
    pDsx->srcModifier[0] = IrModNegate;
    put(ctx, 10, {0, 0, 0, 0});
    ASSERT_TRUE(IrSimulator::executeInstruction(*pDsx, ctx));
    EXPECT_EQ(valueOf(ctx, 10, 0), -0.75f);
    EXPECT_EQ(valueOf(ctx, 10, 1), 0.0f) << "outside the write mask";
    EXPECT_EQ(valueOf(ctx, 10, 3), -6.0f);
    ASSERT_TRUE(IrSimulator::executeInstruction(*instruction(IrOpDsy, 1), ctx));
    EXPECT_EQ(valueOf(ctx, 10, 1), 1.5f);
    EXPECT_EQ(seen.opcode[0], static_cast<MUINT32>(IrOpDsx));
    EXPECT_EQ(seen.opcode[1], static_cast<MUINT32>(IrOpDsy));
    EXPECT_EQ(seen.index[0], 0u);
    // The index counts derivatives across both opcodes within the run. The dsy is the second
    // request and gets 1, though it is the first of its kind.
    EXPECT_EQ(seen.index[1], 1u);
    EXPECT_EQ(seen.x[0], -0.25f);
    EXPECT_FALSE(IrSimulator::executeInstruction(*instruction(IrOpDsx, 1), ctx));
    EXPECT_TRUE(ctx.notSimulable);
    EXPECT_NE(takeDebug().find("NOT SIMULABLE: the derivative has no neighbours"), std::string::npos);
}

TEST_F(IrSimulatorTest, CallsRunTheCallee) {
    IrFunctionGroup* pCallee = builder->beginFunction(60);
    builder->emit(IrOpMov, IrReg(IrRegOutput, 61, IrMaskX), {builder->floatConstant({2.5f})});
    IrInstruction* pReturn = builder->emit(IrOpBreak, IrOperand{});
    // This break kind acts as a return. It masks the levels up to the function, so the move of 9.0
    // after it is skipped, while the caller's next instruction runs again once the call is left.
    pReturn->compare = IrBreakFunction;
    builder->emit(IrOpMov, IrReg(IrRegOutput, 61, IrMaskX), {builder->floatConstant({9.0f})});
    builder->end();
    (void)pCallee;
    builder->emit(IrOpCall, IrOperand{}, {MakeLabelOperand(60)});
    builder->emit(IrOpMov, IrTemp(62, IrMaskX), {builder->floatConstant({1.0f})});
    IrWalkContext ctx(&sink);
    prepare(ctx, IrWalkExecute);
    ASSERT_TRUE(builder->root->visit(ctx));
    EXPECT_EQ(valueOf(ctx, 61, 0), 2.5f) << "the return left the function";
    EXPECT_EQ(valueOf(ctx, 62, 0), 1.0f) << "and only the function";
}

TEST_F(IrSimulatorTest, CallExpansion) {
    // f (id 70) takes a sampler and calls g (71), which takes one too; h (72) does not.
    IrFunctionGroup* pG = builder->beginFunction(71, IrFunctionDefined | IrFunctionInline);
    builder->emit(IrOpMov, IrReg(IrRegOutput, 80, IrMaskX), {IrTemp(81)});
    builder->end();
    IrOperand out = IrReg(IrRegOutput, 80, IrMaskX);
    out.variableFlag = 1;
    // The side-effect tables are filled by hand here, with the labels of callees as entries of
    // their own. The expansion is expected to keep them up to date as it replaces calls.
    pG->getSideEffects().findOrInsert(80, IrOperandEntry{out, IrSideEffectWritten});
    IrFunctionGroup* pF = builder->beginFunction(70, IrFunctionDefined | IrFunctionInline);
    builder->emit(IrOpCall, IrOperand{}, {MakeLabelOperand(71)});
    builder->end();
    pF->getSideEffects().findOrInsert(71, IrOperandEntry{MakeLabelOperand(71), 0});
    builder->beginFunction(72);
    builder->end();
    IrFunctionGroup* pMain = builder->beginFunction(73, IrFunctionDefined | IrFunctionMain);
    builder->emit(IrOpCall, IrOperand{}, {MakeLabelOperand(70)});
    builder->emit(IrOpCall, IrOperand{}, {MakeLabelOperand(72)});
    builder->end();
    pMain->getSideEffects().findOrInsert(70, IrOperandEntry{MakeLabelOperand(70), 0});

    ASSERT_TRUE(builder->program->expandSamplerCalls(&sink));
    // main: the copy of f in place of its call (with g's body inside), the call of h kept.
    ASSERT_EQ(pMain->children.size(), 2u);
    IrFunctionGroup* pCopyOfF = AsFunctionGroup(pMain->children.at(0));
    ASSERT_NE(pCopyOfF, nullptr);
    // The body put into main is a copy and not f itself, so f remains available for other callers.
    EXPECT_NE(pCopyOfF, pF);
    ASSERT_NE(AsFunctionGroup(pCopyOfF->children.at(0)), nullptr) << "g expanded inside the copy";
    EXPECT_EQ(static_cast<IrInstruction*>(pMain->children.at(1))->opcode, IrOpCall);
    EXPECT_FALSE(pMain->getSideEffects().contains(70)) << "the callee's label leaves the table";
    const IrOperandEntry* pOut = pMain->getSideEffects().find(80);
    // The effect has to travel two steps, from g through the copy of f into main, because after
    // the expansion main itself contains the instruction that writes o80.
    ASSERT_NE(pOut, nullptr) << "g's write reaches main";
    EXPECT_TRUE(pOut->flags & IrSideEffectWritten);

    // A call of a missing function fails the expansion.
    builder->beginFunction(74);
    builder->emit(IrOpCall, IrOperand{}, {MakeLabelOperand(99)});
    builder->end();
    EXPECT_FALSE(builder->program->expandSamplerCalls(&sink));
}

}  // namespace
