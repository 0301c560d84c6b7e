// The tree builder with conversion, promotion, constant folding and
// constructor flattening; built trees are checked in the printer's text.
#include <gtest/gtest.h>

#include "GlslSemaTestSupport.h"

using namespace glsl_sema_test;

namespace {

// The largest finite float as the printer writes it, with six decimals. Float division by zero is
// expected to fold to this value instead of infinity.
const std::string kFltMax = "340282346638528859811704183484516925440.000000";

// Adds a shortcut for binary nodes to the shared fixture, whose builder, symbols and message sink
// the tests below use directly.
class GlslSemaBuilder : public GlslSemaTest {
protected:
    // Location 0 leaves the builder to take the location from the operands. A refused operation
    // gives a null node, which prints as "(null)", so callers can compare text in either case.
    std::string Binary(MUINT32 uiOp, TTreeTypedNode* pLeft, TTreeTypedNode* pRight) {
        return Print(builder->makeBinary(uiOp, pLeft, pRight, 0, *symbols));
    }
};

// ---------------------------------------------------------------------------
// Constant folding of binary operators

struct FoldCase {
    // Shown when a check fails, since the rows share one loop.
    const char* name;
    MUINT32 op;
    // Factories instead of nodes: the operands are built when the row runs, so no row sees a node
    // that an earlier fold has touched.
    std::function<TTreeTypedNode*()> left, right;
    // The printer puts no space between location and text at the top level: "0:25 (const int)" is
    // the value 5 at location 2. A folded vector or matrix prints one line per component.
    std::string tree;
    // The exact message log. An empty string therefore asserts that the fold was silent.
    std::string info;
};

// Covers arithmetic, comparison and matrix products over constants, and also operators that must
// survive as nodes with their operands intact.
TEST_F(GlslSemaBuilder, FoldsBinaryOperatorsOverConstants) {
    // Makes a constant float vector with one component per word. The words are raw bits, so floats
    // pass through F first.
    auto vec = [](std::initializer_list<MUINT32> w, MUINT32 uiLoc = 1) {
        return Const(w, Ty(BasicFloat, static_cast<MINT32>(w.size())), uiLoc);
    };
    // Given as bits so that exactly this NaN reaches the constant.
    const MUINT32 kNaN = 0x7FC00000u;
    // Logged once per component that divides by zero, so a vector can produce it several times.
    const std::string kZeroWarning = "WARNING: 0:1: Divide by zero error during constant folding\n";
    // Integer results follow fixed rules: -7 / 2 truncates to -3, -7 % 2 is -1 and 7 % -2 is 1, as
    // the sign follows the left operand. A shift count keeps its low five bits, so 1 << 33 becomes
    // 1 << 1 = 2. Division of 5 by zero gives 2147483647, while modulo by zero has no substitute
    // value and stays a node.
    const FoldCase cases[] = {
        // Scalars take the right operand's location.
        {"int add", OpAdd, [] { return IntConst(2, 1); }, [] { return IntConst(3, 2); }, "0:25 (const int)\n", ""},
        {"int div", OpDivide, [] { return IntConst(7); }, [] { return IntConst(2); }, "0:13 (const int)\n", ""},
        {"neg div truncates", OpDivide, [] { return IntConst(-7); }, [] { return IntConst(2); }, "0:1-3 (const int)\n",
         ""},
        {"mod sign of left", OpMod, [] { return IntConst(7); }, [] { return IntConst(-2); }, "0:11 (const int)\n", ""},
        {"neg mod", OpMod, [] { return IntConst(-7); }, [] { return IntConst(2); }, "0:1-1 (const int)\n", ""},
        {"shift by low 5 bits", OpLeftShift, [] { return IntConst(1); }, [] { return IntConst(33); },
         "0:12 (const int)\n", ""},
        {"arithmetic right shift", OpRightShift, [] { return IntConst(-8); }, [] { return IntConst(1); },
         "0:1-4 (const int)\n", ""},
        {"int wraps", OpAdd, [] { return IntConst(INT32_MAX); }, [] { return IntConst(1); },
         "0:1-2147483648 (const int)\n", ""},
        {"int div by zero", OpDivide, [] { return IntConst(5); }, [] { return IntConst(0); },
         "0:12147483647 (const int)\n", kZeroWarning},
        {"min int div -1", OpDivide, [] { return IntConst(INT32_MIN); }, [] { return IntConst(-1); },
         "0:1-2147483648 (const int)\n", ""},
        {"min int mod -1", OpMod, [] { return IntConst(INT32_MIN); }, [] { return IntConst(-1); }, "0:10 (const int)\n",
         ""},
        {"int mod by zero kept", OpMod, [] { return IntConst(5); }, [] { return IntConst(0, 2); },
         "0:2mod (int)\n0:1  5 (const int)\n0:2  0 (const int)\n", kZeroWarning},
        {"float div by zero", OpDivide, [] { return FloatConst(1.0f); }, [] { return FloatConst(0.0f); },
         "0:1" + kFltMax + " (const float)\n", kZeroWarning},
        {"float div by -0", OpDivide, [] { return FloatConst(1.0f); }, [] { return FloatConst(-0.0f); },
         "0:1" + kFltMax + " (const float)\n", kZeroWarning},
        {"largest float halves", OpDivide, [] { return FloatConst(FLT_MAX); }, [] { return FloatConst(2.0f); },
         "0:1170141173319264429905852091742258462720.000000 (const float)\n", ""},
        {"NaN == NaN", OpCompareEqual, [=] { return Const({kNaN}, Ty(BasicFloat)); },
         [=] { return Const({kNaN}, Ty(BasicFloat)); }, "0:1false (const bool)\n", ""},
        {"NaN != NaN", OpCompareNotEqual, [=] { return Const({kNaN}, Ty(BasicFloat)); },
         [=] { return Const({kNaN}, Ty(BasicFloat)); }, "0:1true (const bool)\n", ""},
        {"NaN < 1", OpCompareLessThan, [=] { return Const({kNaN}, Ty(BasicFloat)); }, [] { return FloatConst(1.0f); },
         "0:1false (const bool)\n", ""},
        {"0 == -0", OpCompareEqual, [] { return FloatConst(0.0f); }, [] { return FloatConst(-0.0f); },
         "0:1true (const bool)\n", ""},
        {"int compare signed", OpCompareLessThan, [] { return IntConst(-1); }, [] { return IntConst(1); },
         "0:1true (const bool)\n", ""},
        {"bool xor", OpLogicalXor, [] { return Const({1}, Ty(BasicBool)); }, [] { return Const({1}, Ty(BasicBool)); },
         "0:1false (const bool)\n", ""},
        {"bool equality not folded", OpCompareEqual, [] { return Const({1}, Ty(BasicBool)); },
         [] { return Const({0}, Ty(BasicBool)); },
         "0:1Compare Equal (bool)\n0:1  true (const bool)\n0:1  false (const bool)\n",
         "INTERNAL ERROR: 0:1: Binary operator cannot be folded into constant bool\n"},
        {"vec2 / 0.0", OpDivide,
         [=] {
             // The one scalar divides both components, so the zero is met twice and two warnings
             // are expected.
             return vec({F(1), F(2)});
         },
         [] { return FloatConst(0.0f); }, "0:1" + kFltMax + " (const float)\n0:1" + kFltMax + " (const float)\n",
         kZeroWarning + kZeroWarning},
        {"2.0 / vec2", OpDivide, [] { return FloatConst(2.0f); },
         [=] {
             // The scalar is spread over the vector: 2 / 1 = 2, then 2 / 0 becomes the largest
             // float with a single warning.
             return vec({F(1), F(0)});
         },
         "0:12.000000 (const float)\n0:1" + kFltMax + " (const float)\n", kZeroWarning},
        {"1.0 - vec3", OpSubtract, [] { return FloatConst(1.0f); },
         [=] {
             // Subtraction shows that the spread scalar stays on the left: 1 - 1, 1 - 2 and 1 - 3
             // give 0, -1 and -2. Swapped operands would give 0, 1 and 2.
             return vec({F(1), F(2), F(3)});
         },
         "0:10.000000 (const float)\n0:1-1.000000 (const float)\n0:1-2.000000 (const float)\n", ""},
        {"1.0 + vec2", OpAdd, [] { return FloatConst(1.0f); },
         [=] {
             // The same spreading with addition: 1 + 1 = 2 and 1 + 2 = 3.
             return vec({F(1), F(2)});
         },
         "0:12.000000 (const float)\n0:13.000000 (const float)\n", ""},
        {"vec2 != vec2", OpCompareNotEqual,
         [=] {
             return vec({F(1), F(2)});
         },
         [=] {
             // Only the second component differs, which is enough to make the whole vectors
             // unequal. The result is one bool, not one per component.
             return vec({F(1), F(3)});
         },
         "0:1true (const bool)\n", ""},
        {"vec2 == vec2", OpCompareEqual,
         [=] {
             return vec({F(1), F(2)});
         },
         [=] {
             // The counterpart of the row above: 1 equals 1 but 2 does not equal 3, so equality of
             // the whole is false.
             return vec({F(1), F(3)});
         },
         "0:1false (const bool)\n", ""},
        {"mat2 * mat2", OpComponentWiseMultiply,
         [] {
             // Component-wise multiply on two matrices means the linear algebra product. With
             // columns (1, 2) and (3, 4), the first result column is 1*(1, 2) + 2*(3, 4) = (7, 10)
             // and the second is 3*(1, 2) + 4*(3, 4) = (15, 22).
             return Const({F(1), F(2), F(3), F(4)}, Ty(BasicFloat, 2, true));
         },
         [] {
             return Const({F(1), F(2), F(3), F(4)}, Ty(BasicFloat, 2, true));
         },
         "0:17.000000 (const float)\n0:110.000000 (const float)\n0:115.000000 (const float)\n0:122.000000 (const float)\n",
         ""},
        {"vec2 * mat2", OpComponentWiseMultiply,
         [=] {
             return vec({F(1), F(1)});
         },
         [] {
             // Cells are stored column by column. A row vector on the left is dotted with each
             // column: 1 + 2 = 3 and 3 + 4 = 7. Reading the cells by rows would give 4 and 6.
             return Const({F(1), F(2), F(3), F(4)}, Ty(BasicFloat, 2, true));
         },
         "0:13.000000 (const float)\n0:17.000000 (const float)\n", ""},
        {"mat2 * vec2", OpComponentWiseMultiply,
         [] {
             // A column vector on the right sums across the rows instead: 1 + 3 = 4 and 2 + 4 = 6.
             // Together with the row above this pins both storage order and operand order.
             return Const({F(1), F(2), F(3), F(4)}, Ty(BasicFloat, 2, true));
         },
         [=] {
             return vec({F(1), F(1)});
         },
         "0:14.000000 (const float)\n0:16.000000 (const float)\n", ""},
        {"ivec2 % 2 not folded", OpMod,
         [] {
             // The node survives with a vector type. Its constant left child prints one line per
             // component, so 5 and 7 are one operand and 2 is the other.
             return Const({5, 7}, Ty(BasicInt, 2));
         },
         [] { return IntConst(2); },
         "0:1mod (2-component vector of int)\n0:1  5 (const int)\n0:1  7 (const int)\n0:1  2 (const int)\n",
         "INTERNAL ERROR: 0:1: Invalid operator for constant folding\n"},
    };
    for (const FoldCase& c : cases) {
        // Messages pile up in the sink, so it is emptied for each row. The fold must then run
        // before Info is read, which the order of the two checks ensures.
        ClearInfo();
        EXPECT_EQ(Binary(c.op, c.left(), c.right()), c.tree) << c.name;
        EXPECT_EQ(Info(), c.info) << c.name;
    }
}

// Structure constants hold the fields' words one after another, and comparison must read each word
// by its field's type.
TEST_F(GlslSemaBuilder, ComparesStructureConstantsFieldByField) {
    // The list is constructed in pool memory, so the test does not delete it.
    TStructFieldList* pFields = new (PoolNew(sizeof(TStructFieldList))) TStructFieldList();
    pFields->push_back({new TType(BasicFloat), 1});
    pFields->push_back({new TType(BasicInt), 1});
    TType s(pFields, TString("S"));
    s.setStorage(QualConst);
    // Two words for the two fields: the float's bits vary and the int stays 2, so only the first
    // field decides the outcome.
    auto value = [&](MUINT32 uiFirst) { return Const({uiFirst, I(2)}, s); };
    EXPECT_EQ(Binary(OpCompareEqual, value(F(1)), value(F(1))), "0:1true (const bool)\n");
    // Both sides have identical bits, yet a float field holding a NaN is unequal to itself.
    // Comparing the raw words would wrongly give true.
    EXPECT_EQ(Binary(OpCompareEqual, value(0x7FC00000u), value(0x7FC00000u)), "0:1false (const bool)\n");
    // One differing field suffices, although the int fields match.
    EXPECT_EQ(Binary(OpCompareNotEqual, value(F(1)), value(F(2))), "0:1true (const bool)\n");
}

// Negation and logical not are computed on constants, while other unary maths keeps its node even
// over a constant operand.
TEST_F(GlslSemaBuilder, FoldsNegationAndNotOnly) {
    EXPECT_EQ(Print(builder->AddUnaryMath(OpNegateValue, IntConst(5), 0, *symbols)), "0:1-5 (const int)\n");
    // The positive counterpart does not fit in 32 bits, so the value wraps back to itself.
    EXPECT_EQ(Print(builder->AddUnaryMath(OpNegateValue, IntConst(INT32_MIN), 0, *symbols)),
              "0:1-2147483648 (const int)\n");
    EXPECT_EQ(Print(builder->AddUnaryMath(OpNegateConditional, Const({0}, Ty(BasicBool)), 0, *symbols)),
              "0:1true (const bool)\n");
    // The sine is not evaluated, but the node is typed const because its operand is.
    EXPECT_EQ(Print(builder->AddUnaryMath(OpSine, FloatConst(1.0f), 0, *symbols)),
              "0:1sine (const float)\n0:1  1.000000 (const float)\n");
    // A constructor operator goes through the conversion path, so the int 3 comes back as a float
    // constant without a sine-like node around it.
    EXPECT_EQ(Print(builder->AddUnaryMath(OpConstructFloat, IntConst(3), 0, *symbols)), "0:13.000000 (const float)\n");
    // Logical not takes a scalar bool only. The vector is refused with a null result and no
    // message, which leaves reporting to the caller.
    EXPECT_EQ(builder->AddUnaryMath(OpNegateConditional, Sym("b", Ty(BasicBool, 2)), 0, *symbols), nullptr);
    EXPECT_EQ(Info(), "");
    // A loop node has no type to operate on. The message carries location 9 from the call, not
    // location 1 from the node.
    EXPECT_EQ(builder->AddUnaryMath(OpNegateValue, new TTreeLoopNode(nullptr, nullptr, nullptr, 1), 9, *symbols),
              nullptr);
    EXPECT_EQ(Info(), "INTERNAL ERROR: 0:9: Bad type in AddUnaryMath\n");
}

TEST_F(GlslSemaBuilder, FoldsConstructorOperandsBeforeTheOperator) {
    // vec2(1.0, 2.0) + 1.0 with both operands const: the constructor folds first.
    TIntermAggregate* pVec = new TIntermAggregate(OpConstructVec2);
    // The const qualifier is set by hand to make the constructor a constant operand, which is what
    // lets it fold before the addition.
    pVec->assignType(Ty(BasicFloat, 2, false, QualConst));
    pVec->setLocation(1);
    pVec->getChildren().push_back(FloatConst(1.0f));
    pVec->getChildren().push_back(FloatConst(2.0f));
    // The constructor becomes the constant (1, 2), and 1 is then added to each component, giving 2
    // and 3.
    EXPECT_EQ(Binary(OpAdd, pVec, FloatConst(1.0f)), "0:12.000000 (const float)\n0:13.000000 (const float)\n");

    // A mat2 from one scalar puts it on the diagonal.
    TIntermAggregate* pMat = new TIntermAggregate(OpConstructMat2);
    pMat->assignType(Ty(BasicFloat, 2, true, QualConst));
    pMat->setLocation(1);
    pMat->getChildren().push_back(FloatConst(3.0f));
    // Scaling by 1.0 changes nothing, so the output shows the expanded cells themselves: 3, 0, 0,
    // 3.
    EXPECT_EQ(
        Binary(OpComponentWiseMultiply, pMat, FloatConst(1.0f)),
        "0:13.000000 (const float)\n0:10.000000 (const float)\n0:10.000000 (const float)\n0:13.000000 (const float)\n");
}

// ---------------------------------------------------------------------------
// Operators over non-constant operands

TEST_F(GlslSemaBuilder, BuildsOperatorNodesWithSettledTypes) {
    // The generic multiply turns into vector-scale and takes the vector's type even though the
    // scalar is on the left. The operands are not swapped.
    EXPECT_EQ(
        Binary(OpComponentWiseMultiply, Sym("f", Ty(BasicFloat)), Sym("v", Ty(BasicFloat, 3))),
        "0:1vector-scale (3-component vector of float)\n0:1  'f' (float)\n0:1  'v' (3-component vector of float)\n");
    // A bool vector is no valid operand for a logical and, so no node is built.
    EXPECT_EQ(Binary(OpLogicalAnd, Sym("b", Ty(BasicBool, 2)), Sym("c", Ty(BasicBool))), "(null)");
    // A relational operator yields a scalar bool whatever the operand sizes are.
    EXPECT_EQ(Binary(OpCompareLessThan, Sym("f", Ty(BasicFloat)), Sym("v", Ty(BasicFloat, 2))),
              "0:1Compare Less Than (bool)\n0:1  'f' (float)\n0:1  'v' (2-component vector of float)\n");
    // int with float: the int side converts, with the warning at its location.
    EXPECT_EQ(Binary(OpAdd, Sym("i", Ty(BasicInt), 4), Sym("f", Ty(BasicFloat), 5)),
              "0:5add (float)\n0:4  Convert int to float (float)\n0:4    'i' (int)\n0:5  'f' (float)\n");
    EXPECT_EQ(Info(), "WARNING: 0:4: implicit cast from int to float\n");
    ClearInfo();
    // The conversion from int to float succeeds and logs its warning. Only afterwards is a scalar
    // assigned to a 3-component vector refused, so a null result can still leave a message behind.
    EXPECT_EQ(Print(builder->makeAssign(OpAssign, Sym("v", Ty(BasicFloat, 3)), IntConst(1), 0)), "(null)");
    EXPECT_EQ(Info(), "WARNING: 0:1: implicit cast from int to float\n");
}

// One operand pair for an operator, with the operator and type the node must end up with.
struct PromotionCase {
    MUINT32 op;
    TType left, right;
    MUINT32 resultOp;  // EOpNull: refused
    // The described type, left empty and not looked at when the row is refused.
    const char* type;
};

// Works on bare nodes instead of going through the builder, so no operand is converted first: a
// bool with an int is refused here as it stands.
TEST_F(GlslSemaBuilder, PromotionSettlesResultTypesAndMultiplyVariants) {
    const TType f = Ty(BasicFloat), v2 = Ty(BasicFloat, 2), v3 = Ty(BasicFloat, 3), v4 = Ty(BasicFloat, 4);
    const TType m2 = Ty(BasicFloat, 2, true), m3 = Ty(BasicFloat, 3, true), m4 = Ty(BasicFloat, 4, true);
    const TType i = Ty(BasicInt), b = Ty(BasicBool), fa = Ty(BasicFloat, 1, false, QualTemporary, true);
    // An assigning operator must yield the left operand's type. A 3-component vector times a float
    // still fits in the vector and is accepted, while a float times that vector would not fit in
    // the float and is refused. Likewise a vector may be multiplied by a matrix in place, but not
    // a matrix by a vector.
    const PromotionCase cases[] = {
        {OpAdd, v3, f, OpAdd, "3-component vector of float"},
        {OpAdd, v3, v2, EOpNull, ""},
        {OpAdd, m2, v2, EOpNull, ""},
        {OpAdd, m2, f, OpAdd, "2X2 matrix of float"},
        {OpMod, i, i, OpMod, "int"},
        {OpMod, f, f, EOpNull, ""},
        {OpMod, v2, v2, OpMod, "2-component vector of float"},
        {OpLogicalOr, b, i, EOpNull, ""},
        {OpCompareEqual, v3, v3, OpCompareEqual, "bool"},
        {OpCompareLessThan, f, v2, OpCompareLessThan, "bool"},
        {OpCompareLessThan, v2, f, OpCompareLessThan, "bool"},
        {OpComponentWiseMultiply, v4, m4, OpVectorTimesMatrix, "4-component vector of float"},
        {OpComponentWiseMultiply, m4, v4, OpMatrixTimesVector, "4-component vector of float"},
        {OpComponentWiseMultiply, f, m3, OpMatrixScale, "3X3 matrix of float"},
        {OpComponentWiseMultiply, m3, f, OpMatrixScale, "3X3 matrix of float"},
        {OpComponentWiseMultiply, m2, m2, OpMatrixMultiply, "2X2 matrix of float"},
        {OpComponentWiseMultiply, m2, m3, EOpNull, ""},
        {OpMultiplyAssign, v3, f, OpVectorScaleAssign, "3-component vector of float"},
        {OpMultiplyAssign, f, v3, EOpNull, ""},
        {OpMultiplyAssign, m3, v3, EOpNull, ""},
        {OpMultiplyAssign, v3, m3, OpVectorTimesMatrixAssign, "3-component vector of float"},
        {OpAddAssign, f, v2, EOpNull, ""},
        {OpAssign, fa, fa, EOpNull, ""},
        {OpLeftShiftAssign, i, i, OpLeftShiftAssign, "int"},
    };
    for (const PromotionCase& c : cases) {
        TTreeBinaryNode node(c.op);
        // Symbols are used so that nothing here is constant.
        node.setLeftOperand(Sym("l", c.left));
        node.setRightOperand(Sym("r", c.right));
        // Besides setting the type, this may replace the operator: a multiply of a 4-component
        // vector and a 4X4 matrix becomes OpVectorTimesMatrix. The checks therefore compare the
        // operator after the call.
        const MBOOL bOk = node.settleType(sink.info);
        // Built from the row, not from the node, so a failure names the operator as it was before
        // any replacement.
        const std::string where =
            std::string(GetOperatorText(c.op)) + " " + c.left.describe().c_str() + ", " + c.right.describe().c_str();
        EXPECT_EQ(bOk != 0, c.resultOp != EOpNull) << where;
        // A refused node has no settled operator or type worth checking.
        if (bOk && c.resultOp != EOpNull) {
            EXPECT_EQ(node.getOperator(), c.resultOp) << where;
            EXPECT_STREQ(node.getNodeType().describe().c_str(), c.type) << where;
        }
    }
}

// Each unary operator accepts certain basic types: bool cannot be negated, float has no bitwise
// not, and int goes into neither logical not nor sine.
TEST_F(GlslSemaBuilder, UnaryPromotionChecksTheOperandKind) {
    struct {
        MUINT32 op;
        TType operand;
        bool ok;
    } const cases[] = {
        {OpNegateValue, Ty(BasicBool), false},
        {OpBitwiseNot, Ty(BasicFloat), false},
        {OpNegateConditional, Ty(BasicInt), false},
        {OpSine, Ty(BasicInt), false},
        {OpAny, Ty(BasicBool, 3), true},
        {OpNegateValue, Ty(BasicInt, 2), true},
    };
    for (const auto& c : cases) {
        TTreeUnaryNode node(c.op);
        node.setOperand(Sym("x", c.operand));
        EXPECT_EQ(node.settleType(sink.info) != 0, c.ok) << GetOperatorText(c.op);
    }
    // Success means only that the operand is acceptable. For this operator the node's type is not
    // updated, so whoever builds such a node must set the result type.
    TTreeUnaryNode any(OpAny);
    any.setOperand(Sym("x", Ty(BasicBool, 3)));
    any.settleType(sink.info);
    EXPECT_STREQ(any.getNodeType().describe().c_str(), "float");  // left as it was
}

// ---------------------------------------------------------------------------
// Conversion

TEST_F(GlslSemaBuilder, ConvertsOperandsAndConstructorArguments) {
    struct {
        const char* name;
        // The operator decides how the conversion behaves: an ordinary one such as OpAdd logs the
        // int to float cast as a warning, while the constructor operators convert silently.
        MUINT32 op;
        // Its basic type steers the conversion. Its size is not enforced: a scalar float asked for
        // as a 3-component vector comes back unchanged.
        TType target;
        std::function<TTreeTypedNode*()> node;
        std::string tree;
        std::string info;
    } const cases[] = {
        {"int to float", OpAdd, Ty(BasicFloat), [] { return IntConst(2, 3); }, "0:32.000000 (const float)\n",
         "WARNING: 0:3: implicit cast from int to float\n"},
        {"bool to float refused", OpAdd, Ty(BasicFloat), [] { return Sym("b", Ty(BasicBool)); }, "(null)", ""},
        {"sizes left to promotion", OpAdd, Ty(BasicFloat, 3), [] { return Sym("f", Ty(BasicFloat)); },
         "0:1'f' (float)\n", ""},
        {"float vec2 to int", OpConstructInt, Ty(BasicInt, 2),
         [] {
             // Every component is converted, and fractions are cut toward zero: 1.7 becomes 1 and
             // -1.7 becomes -1.
             return Const({F(1.7f), F(-1.7f)}, Ty(BasicFloat, 2));
         },
         "0:11 (const int)\n0:1-1 (const int)\n", ""},
        {"NaN to bool", OpConstructBool, Ty(BasicBool), [] { return Const({0x7FC00000u}, Ty(BasicFloat)); },
         "0:1true (const bool)\n", ""},
        {"-0.0 to bool", OpConstructBool, Ty(BasicBool), [] { return FloatConst(-0.0f); }, "0:1false (const bool)\n",
         ""},
        {"3e9 to int", OpConstructInt, Ty(BasicInt), [] { return FloatConst(3.0e9f); }, "0:1-2147483648 (const int)\n",
         ""},
        {"NaN to int", OpConstructInt, Ty(BasicInt), [] { return Const({0x7FC00000u}, Ty(BasicFloat)); },
         "0:1-2147483648 (const int)\n", ""},
        {"non-constant ivec2 to float", OpConstructFloat, Ty(BasicFloat, 2), [] { return Sym("i", Ty(BasicInt, 2)); },
         "0:1Convert int to float (2-component vector of float)\n0:1  'i' (2-component vector of int)\n", ""},
        {"function call result", OpConstructFloat, Ty(BasicFloat),
         [] {
             // A call is wrapped as one value, because its children are arguments and converting
             // them would change the call.
             TIntermAggregate* p = new TIntermAggregate(OpFunctionCall);
             p->assignType(Ty(BasicInt));
             p->setFunctionName(TString("f("));
             p->setLocation(1);
             return static_cast<TTreeTypedNode*>(p);
         },
         "0:1Convert int to float (float)\n0:1  Function Call: f( (int)\n", ""},
        {"constant children in place", OpConstructInt, Ty(BasicInt, 2),
         [] {
             // A constructor of constants is converted through its children instead of being
             // wrapped. The aggregate keeps its own operator and float type, and the new constants
             // take the aggregate's location 2.
             TIntermAggregate* p = new TIntermAggregate(OpConstructVec2);
             p->assignType(Ty(BasicFloat, 2));
             p->setLocation(2);
             p->getChildren().push_back(FloatConst(1.5f));
             p->getChildren().push_back(FloatConst(2.5f));
             return static_cast<TTreeTypedNode*>(p);
         },
         "0:2Construct vec2 (2-component vector of float)\n0:2  1 (const int)\n0:2  2 (const int)\n", ""},
        {"mixed children refused", OpConstructInt, Ty(BasicInt, 2),
         [] {
             // An int beside a float rules out the in-place conversion. The result is null, with
             // an internal error at the aggregate's location.
             TIntermAggregate* p = new TIntermAggregate(OpConstructVec2);
             p->assignType(Ty(BasicFloat, 2));
             p->setLocation(2);
             p->getChildren().push_back(IntConst(1));
             p->getChildren().push_back(FloatConst(2.5f));
             return static_cast<TTreeTypedNode*>(p);
         },
         "(null)", "INTERNAL ERROR: 0:2: Bad promotion node\n"},
    };
    for (const auto& c : cases) {
        ClearInfo();
        // Each node comes fresh from its factory, since conversion may rewrite an aggregate's
        // children in place.
        EXPECT_EQ(Print(builder->makeConversion(c.op, c.target, c.node())), c.tree) << c.name;
        EXPECT_EQ(Info(), c.info) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Statements and aggregates

TEST_F(GlslSemaBuilder, SelectionsOverConstantsChooseTheirBranch) {
    // Reused by the three selections below, and told apart from the selection's own location 2 by
    // its location 3.
    TTreeNode* pThen = builder->makeBareBranch(OpBreak, 3);
    // A false condition without an else branch leaves no statement at all, so callers must accept
    // null as a valid outcome.
    EXPECT_EQ(builder->makeIfElse(Const({0}, Ty(BasicBool)), pThen, nullptr, 2), nullptr);
    // The chosen branch is returned itself, not a copy or a wrapper.
    EXPECT_EQ(builder->makeIfElse(Const({1}, Ty(BasicBool)), pThen, nullptr, 2), pThen);
    EXPECT_EQ(
        Print(builder->makeIfElse(Sym("b", Ty(BasicBool)), pThen, nullptr, 2)),
        "0:2Test condition and select (void)\n0:2  Condition\n0:1  'b' (bool)\n0:2  true case\n0:3  Branch: Break\n");

    // true ? 1 : 2.0 converts the 1 and picks it.
    EXPECT_EQ(Print(builder->makeTernary(Const({1}, Ty(BasicBool)), IntConst(1), FloatConst(2.0f), 5, *symbols)),
              "0:11.000000 (const float)\n");
    EXPECT_EQ(Info(), "WARNING: 0:1: implicit cast from int to float\n");
    // A bool and a float have no common type to convert to, so no node is made.
    EXPECT_EQ(builder->makeTernary(Sym("b", Ty(BasicBool)), Sym("x", Ty(BasicBool)), FloatConst(2.0f), 5, *symbols),
              nullptr);
}

// Follows one aggregate as it grows: having an operator or not decides whether appending extends
// it or wraps it.
TEST_F(GlslSemaBuilder, AggregatesGrowAndTakeTheirOperators) {
    // Nothing appended to nothing stays null, so a list can be started without a special case.
    EXPECT_EQ(builder->appendToAggregate(nullptr, nullptr, 0), nullptr);
    TIntermAggregate* pSequence = builder->setAggregateOp(nullptr, OpSequence, 4);
    // The sequence already has its operator and counts as finished. Appending must not alter it,
    // so a new aggregate without an operator takes both nodes as children.
    TIntermAggregate* pGrown = builder->appendToAggregate(pSequence, Sym("n", Ty(BasicInt)), 0);
    ASSERT_NE(pGrown, pSequence);
    EXPECT_EQ(pGrown->getOperator(), static_cast<MUINT32>(EOpNull));
    ASSERT_EQ(pGrown->getChildren().size(), 2u);
    EXPECT_EQ(pGrown->getChildren()[0], pSequence);

    // This aggregate has no operator yet, so it is still open and grows in place from two children
    // to three.
    EXPECT_EQ(builder->appendToAggregate(pGrown, Sym("m", Ty(BasicInt)), 0), pGrown);
    EXPECT_EQ(pGrown->getChildren().size(), 3u);
    // Finishing the tree gives the open top aggregate its sequence operator.
    builder->finishTree(pGrown);
    EXPECT_EQ(pGrown->getOperator(), static_cast<MUINT32>(OpSequence));

    TTreeTypedNode* pRight = IntConst(2);
    // A constant on the left has no effect to preserve, so the comma reduces to its right operand,
    // returned as the same node.
    EXPECT_EQ(builder->makeComma(IntConst(1), pRight, 3), pRight);
    // A symbol on the left is kept, and with it the comma node.
    EXPECT_EQ(Print(builder->makeComma(Sym("a", Ty(BasicInt)), pRight, 3)),
              "0:3Comma\n0:1  'a' (int)\n0:1  2 (const int)\n");

    // The number after the braces counts the selected components. At 0 the offsets are ignored and
    // no child is made.
    EXPECT_EQ(Print(builder->makeSwizzle(TVectorSelection{{3, 0, 0, 0}, 0}, 6)), "0:6Swizzling Indices\n");
    // A count of 2 takes the offsets 3 and 1 in the written order and ignores the two trailing
    // zeros.
    EXPECT_EQ(Print(builder->makeSwizzle(TVectorSelection{{3, 1, 0, 0}, 2}, 6)),
              "0:6Swizzling Indices\n0:6  3 (const int)\n0:6  1 (const int)\n");

    // A location of 0 means none was given, so the new aggregate takes location 8 from the node it
    // wraps.
    TTreeNode* pWrapped = builder->setAggregateOp(Sym("s", Ty(BasicFloat), 8), OpConstructVec2, 0);
    EXPECT_EQ(pWrapped->getLocation(), 8u);
}

// ---------------------------------------------------------------------------
// Constructor argument flattening

TEST_F(GlslSemaBuilder, ExpandsMatrixConstructorsOfOneScalar) {
    TNodeSequence list;
    list.push_back(Sym("first", Ty(BasicFloat)));
    TIntermAggregate* pVec = new TIntermAggregate(OpConstructVec2);
    pVec->getChildren().push_back(FloatConst(5.0f));
    // A vector constructor does not qualify, even with a single scalar argument.
    EXPECT_FALSE(builder->expandMatrixScalar(list, Ty(BasicFloat, 4), pVec, 1));
    EXPECT_EQ(list.size(), 1u);

    TIntermAggregate* pMat = new TIntermAggregate(OpConstructMat3);
    pMat->assignType(Ty(BasicFloat, 3, true));
    pMat->getChildren().push_back(FloatConst(5.0f));
    EXPECT_TRUE(builder->expandMatrixScalar(list, Ty(BasicFloat, 4), pMat, 1));
    // The entry already present plus the 3 * 3 cells of the matrix.
    ASSERT_EQ(list.size(), 10u);
    // The scalar lands on the diagonal, which is cells 0, 4 and 8 of the nine. The others are
    // filled with zero.
    const float expected[9] = {5, 0, 0, 0, 5, 0, 0, 0, 5};
    for (int i = 0; i < 9; ++i) {
        // Skips the entry that was in the list before, which also shows that the cells are
        // appended behind it.
        TTreeConstantNode* pCell = list[static_cast<size_t>(i + 1)]->asConstant();
        ASSERT_NE(pCell, nullptr);
        EXPECT_EQ(pCell->getValues()[0].getFloat(), expected[i]) << i;
        EXPECT_EQ(pCell->getComponentCount(), 1);
    }
}

// Runs finishConstructor on whole constructors first, then flattenConstructorArgument directly to
// check how it moves the caller's index.
TEST_F(GlslSemaBuilder, FinishesAndFlattensNestedConstructors) {
    // Builds an aggregate that is already typed and located, without any folding, so the nesting
    // reaches the code under test unchanged.
    auto inner = [](MUINT32 uiOp, TType t, std::initializer_list<TTreeNode*> children) {
        TIntermAggregate* p = new TIntermAggregate(uiOp);
        p->assignType(t);
        p->setLocation(1);
        for (TTreeNode* c : children) p->getChildren().push_back(c);
        return p;
    };
    // float(vec3(1, 2, 3)) is the 1.
    TIntermAggregate* pVec3 = inner(OpConstructVec3, Ty(BasicFloat, 3), {FloatConst(1), FloatConst(2), FloatConst(3)});
    TIntermAggregate* pOuter = inner(OpConstructFloat, Ty(BasicFloat), {pVec3});
    // A scalar constructor returns the first inner child itself, so the comparison is by pointer
    // and both aggregates are dropped.
    EXPECT_EQ(builder->finishConstructor(pOuter, Ty(BasicFloat), pVec3), pVec3->getChildren()[0]);

    // vec3(vec3(1.0)) keeps the single 1.0; vec2(vec4(1, 2, 3, 4)) keeps 1 and 2.
    TIntermAggregate* pOne = inner(OpConstructVec3, Ty(BasicFloat, 3), {FloatConst(1)});
    pOuter = inner(OpConstructVec3, Ty(BasicFloat, 3), {pOne});
    // The lone scalar is not repeated three times here: the finished node has a 3-component type
    // with one child.
    EXPECT_EQ(Print(builder->finishConstructor(pOuter, Ty(BasicFloat, 3), pOne)),
              "0:1Construct vec3 (3-component vector of float)\n0:1  1.000000 (const float)\n");
    TIntermAggregate* pVec4 =
        inner(OpConstructVec4, Ty(BasicFloat, 4), {FloatConst(1), FloatConst(2), FloatConst(3), FloatConst(4)});
    // Only two components are needed, so flattening stops after 1 and 2, and 3 and 4 do not reach
    // the result.
    pOuter = inner(OpConstructVec2, Ty(BasicFloat, 2), {pVec4});
    EXPECT_EQ(
        Print(builder->finishConstructor(pOuter, Ty(BasicFloat, 2), pVec4)),
        "0:1Construct vec2 (2-component vector of float)\n0:1  1.000000 (const float)\n0:1  2.000000 (const float)\n");

    // An inner call without children disappears; the index ends one before it.
    TNodeSequence list;
    list.push_back(FloatConst(9));
    list.push_back(inner(OpConstructVec2, Ty(BasicFloat, 2), {}));
    // Both counters start on the empty call. Its removal moves them back to 0, so a caller that
    // then adds one continues with the entry that follows.
    MINT32 iIndex = 1, iPosition = 1;
    builder->flattenConstructorArgument(list, Ty(BasicFloat, 4), iIndex, iPosition, list[1]->asAggregate());
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(iIndex, 0);
    EXPECT_EQ(iPosition, 0);

    // vec2(v) of a constant vec2 contributes the vector's own cells, each
    // as a one-cell scalar (not its first cell twice).
    list.clear();
    list.push_back(inner(OpConstructVec2, Ty(BasicFloat, 2), {Const({F(1), F(2)}, Ty(BasicFloat, 2))}));
    list.push_back(FloatConst(3));
    iIndex = 0;
    // The two cells replace the call at index 0, which pushes the 3 to index 2. The index ends at
    // 1, the last cell inserted.
    builder->flattenConstructorArgument(list, Ty(BasicFloat, 3), iIndex, iPosition, list[0]->asAggregate());
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(iIndex, 1);
    // The expected values run 1, 2, 3 with the position, so the loop checks order, width and
    // content together.
    for (int i = 0; i < 3; ++i) {
        TTreeConstantNode* pCell = list[static_cast<size_t>(i)]->asConstant();
        ASSERT_NE(pCell, nullptr);
        EXPECT_EQ(pCell->getComponentCount(), 1);
        EXPECT_EQ(pCell->getValues()[0].getFloat(), static_cast<float>(i + 1));
    }
}

}  // namespace
