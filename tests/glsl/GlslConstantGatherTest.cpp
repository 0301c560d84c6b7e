/*
 * Checks how TTreeBuilder::gatherConstants() flattens a constructor tree into 32-bit cells, and
 * what it reports when an argument cannot be gathered. The free helpers build typed nodes from raw
 * words, and ConstVariable() enters a constant in the same symbol table that Gather() hands to the
 * builder. Gather() fills the target's cells with a sentinel before the call and returns every
 * word afterwards, so cells that were left alone can be told from cells that were written. A true
 * result means failure; messages collect in the fixture's sink and are compared as exact text.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <string>
#include <vector>
#include "Common/ICD/GLSLCompiler/Include/intermediate.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/Intermediate.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/SymbolTable.h"
#include "GlslTestSupport.h"

namespace {

// Marks a cell nobody wrote. Zero would not do, because zero is a real result: mat2(3.0) must
// write 0 into cells 1 and 2.
constexpr MUINT32 kSentinel = 0xDEADBEEFu;

// The word a cell holds for a float. Expected values are compared as words, not as floats, so a
// NaN can equal itself.
MUINT32 F(float f) {
    TConstantCell c;
    c.setFloat(f);
    return c.getWord();
}

// For a matrix iSize is the side, not the number of cells: T(BasicFloat, 2, true) is a mat2 of
// four cells.
TType T(MUINT32 uiBasic, MINT32 iSize = 1, bool bMatrix = false, MUINT32 uiStorage = QualTemporary) {
    return TType(uiBasic, uiStorage, iSize, bMatrix);
}

// The caller must give one word for each component of the type; the count is not checked here. The
// type is taken by value, so making it const leaves the caller's copy alone.
TTreeConstantNode* Const(std::vector<MUINT32> words, TType t) {
    TConstantCell* pCells = static_cast<TConstantCell*>(PoolNew(words.size() * sizeof(TConstantCell)));
    for (size_t i = 0; i < words.size(); ++i) pCells[i].setWord(words[i]);
    t.setStorage(QualConst);
    return new TTreeConstantNode(pCells, t);
}

// The order of the children is the order in which their cells are gathered.
TIntermAggregate* Construct(MUINT32 uiOp, TType t, std::vector<TTreeNode*> children) {
    TIntermAggregate* p = new TIntermAggregate(uiOp);
    p->assignType(t);
    for (TTreeNode* c : children) p->getChildren().push_back(c);
    return p;
}

// GoogleTest makes a new fixture for each test, so messages and variable names do not carry over
// from one test to the next.
class GlslConstantGather : public GlslPoolTest {
protected:
    void SetUp() override {
        GlslPoolTest::SetUp();
        symbols.push();
        symbols.push();
        symbols.push();
    }
    // Undoes SetUp() in reverse: the symbol levels go first, while the base fixture is still set
    // up.
    void TearDown() override {
        while (!symbols.isEmpty()) symbols.pop();
        GlslPoolTest::TearDown();
    }

    // A const variable with the given cells, and a symbol node naming it.
    TTreeSymbolNode* ConstVariable(const char* pszName, TType t, std::vector<MUINT32> words) {
        // Set before both uses below, so that the variable and the symbol node naming it are both
        // const.
        t.setStorage(QualConst);
        TVariable* pVariable = new TVariable(NewPoolString(pszName), t);
        // With no words the variable's cells are never asked for or written;
        // NonConstantArgumentsFail relies on this for its uninitialised constant.
        if (!words.empty()) {
            TConstantCell* pCells = pVariable->getConstantValues();
            for (size_t i = 0; i < words.size(); ++i) pCells[i].setWord(words[i]);
        }
        EXPECT_TRUE(symbols.insert(pVariable));
        return new TTreeSymbolNode(pVariable->getSymbolId(), TString(pszName), t);
    }

    // Gathers the root into cells of the target type (pre-filled with a
    // sentinel); returns the failure flag.
    MBOOL Gather(TTreeNode* pRoot, const TType& target, std::vector<MUINT32>& out) {
        const MINT32 n =
            target.getBasic() == BasicStruct ? target.getStructComponentCount() : target.getComponentCount();
        cells.assign(static_cast<size_t>(n), TConstantCell());
        for (TConstantCell& c : cells) c.setWord(kSentinel);
        TIntermAggregate* pAggregate = pRoot != nullptr ? pRoot->asAggregate() : nullptr;
        // True only for an aggregate whose one child is a constant node. This is the case in which
        // a scalar may spread, as in vec4(2.0); two arguments, or one symbol node, give false.
        const MBOOL bSingle = pAggregate != nullptr && pAggregate->getChildren().size() == 1 &&
                              pAggregate->getChildren()[0]->asConstant() != nullptr;
        const MUINT32 uiOp = pAggregate != nullptr ? pAggregate->getOperator() : EOpNull;
        const MBOOL bFailed = builder.gatherConstants(0, pRoot, cells.data(), uiOp, symbols, target, bSingle);
        // The words are handed back after a failure too.
        out.clear();
        for (const TConstantCell& c : cells) out.push_back(c.getWord());
        return bFailed;
    }

    // Must stay declared before builder, which is constructed from it: members are initialised in
    // declaration order.
    TInfoSink sink;
    TTreeBuilder builder{sink};
    TSymbolTable symbols;
    std::vector<TConstantCell> cells;
};

TEST_F(GlslConstantGather, ConstructorsFromConstants) {
    const TType vec2 = T(BasicFloat, 2), vec3 = T(BasicFloat, 3), vec4 = T(BasicFloat, 4);
    const TType mat2 = T(BasicFloat, 2, true), mat3 = T(BasicFloat, 3, true);
    struct Row {
        const char* name;
        TTreeNode* root;
        TType target;
        std::vector<MUINT32> cells;
    };
    // A lone scalar fills a whole vector but only the diagonal of a matrix: mat3(2.0) sets cells
    // 0, 4 and 8 to 2 and the rest to 0. Otherwise each argument goes on where the last one
    // stopped: in vec2(1, 2, 3) the first takes cell 0, the second puts 2 in cell 1, and 3 finds
    // no room. Under a comma the second operand starts over, so 5 replaces 1 and the 2 in cell 1
    // remains.
    const Row rows[] = {
        {"vec4(2.0)", Construct(OpConstructVec4, vec4, {Const({F(2)}, T(BasicFloat))}), vec4, {F(2), F(2), F(2), F(2)}},
        {"vec3(vec4)",
         Construct(OpConstructVec3, vec3, {Const({F(1), F(2), F(3), F(4)}, vec4)}),
         vec3,
         {F(1), F(2), F(3)}},
        {"mat2(3.0)", Construct(OpConstructMat2, mat2, {Const({F(3)}, T(BasicFloat))}), mat2, {F(3), 0, 0, F(3)}},
        {"mat3(2.0)",
         Construct(OpConstructMat3, mat3, {Const({F(2)}, T(BasicFloat))}),
         mat3,
         {F(2), 0, 0, 0, F(2), 0, 0, 0, F(2)}},
        {"mat2(vec4)",
         Construct(OpConstructMat2, mat2, {Const({F(1), F(2), F(3), F(4)}, vec4)}),
         mat2,
         {F(1), F(2), F(3), F(4)}},
        {"vec2(1, 2, 3) stops at the target size",
         Construct(OpConstructVec2, vec2, {Const({F(1)}, T(BasicFloat)), Const({F(2), F(3)}, vec2)}),
         vec2,
         {F(1), F(2)}},
        {"vec4(vec2) reads no cell past the argument",
         Construct(OpConstructVec4, vec4, {Const({F(1), F(2)}, vec2)}),
         vec4,
         {F(1), F(2), kSentinel, kSentinel}},
        {"comma restarts at cell 0",
         Construct(OpComma, vec2, {Const({F(1), F(2)}, vec2), Const({F(5)}, T(BasicFloat))}),
         vec2,
         {F(5), F(2)}},
        {"ivec2 cells are copied without conversion",
         Construct(OpConstructIVec2, T(BasicInt, 2), {Const({7, 0xFFFFFFFFu}, T(BasicInt, 2))}),
         T(BasicInt, 2),
         {7, 0xFFFFFFFFu}},
    };
    for (const Row& r : rows) {
        std::vector<MUINT32> out;
        EXPECT_FALSE(Gather(r.root, r.target, out)) << r.name;
        EXPECT_EQ(out, r.cells) << r.name;
    }
    // Nothing erases the sink between rows, so this one check covers them all.
    EXPECT_EQ(sink.info.getText(), "") << "no message on success";

    std::vector<MUINT32> out;
    // A null root counts as success, not as a failure.
    EXPECT_FALSE(Gather(nullptr, vec2, out));
    EXPECT_EQ(out, (std::vector<MUINT32>{kSentinel, kSentinel})) << "a null root writes nothing";
}

TEST_F(GlslConstantGather, ConstantVariablesAreConverted) {
    const float fNaN = nanf("");
    struct Row {
        const char* name;
        TType from;
        std::vector<MUINT32> values;
        TType to;
        std::vector<MUINT32> cells;
    };
    // Some words need working out. 0xFFFFFFFF is -1, from -1.7 cut toward zero. 16777217 is 2^24 +
    // 1, which a float cannot hold, so it becomes 16777216. 2147483520 is the largest float below
    // 2^31 and still converts exactly, while 2^31 itself is out of range. -2^31 is in range and
    // gives 0x80000000 by right. As a bool, -0.0 is false and NaN is true.
    const Row rows[] = {
        {"vec2 to ivec2 truncates toward zero",
         T(BasicFloat, 2),
         {F(1.7f), F(-1.7f)},
         T(BasicInt, 2),
         {1, 0xFFFFFFFFu}},
        {"vec2 to bvec2", T(BasicFloat, 2), {F(1.7f), F(-1.7f)}, T(BasicBool, 2), {1, 1}},
        {"bvec2 to vec2", T(BasicBool, 2), {0, 1}, T(BasicFloat, 2), {F(0), F(1)}},
        {"bvec2 to ivec2 keeps the cells", T(BasicBool, 2), {0, 1}, T(BasicInt, 2), {0, 1}},
        {"ivec3 to vec3", T(BasicInt, 3), {0xFFFFFFFDu, 0, 16777217}, T(BasicFloat, 3), {F(-3), F(0), F(16777216)}},
        {"ivec2 to bvec2", T(BasicInt, 2), {0, 0x80000000u}, T(BasicBool, 2), {0, 1}},
        {"NaN is true, and 0 as int", T(BasicFloat, 2), {F(fNaN), F(-0.0f)}, T(BasicBool, 2), {1, 0}},
        // The rule of every constant conversion: NaN and out-of-range floats give the smallest int.
        {"float to int limits",
         T(BasicFloat, 4),
         {F(fNaN), F(3e9f), F(-3e9f), F(2147483648.0f)},
         T(BasicInt, 4),
         {0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u}},
        {"float to int at the edges of the range",
         T(BasicFloat, 3),
         {F(2147483520.0f), F(-2147483648.0f), F(-0.99f)},
         T(BasicInt, 3),
         {2147483520u, 0x80000000u, 0}},
        {"mat2 into vec3 stops at the target",
         T(BasicFloat, 2, true),
         {F(1), F(2), F(3), F(4)},
         T(BasicFloat, 3),
         {F(1), F(2), F(3)}},
    };
    int i = 0;
    for (const Row& r : rows) {
        // All rows insert into one symbol table, so each takes a name of its own: v0, v1 and so
        // on.
        const std::string name = "v" + std::to_string(i++);
        TTreeSymbolNode* pSymbol = ConstVariable(name.c_str(), r.from, r.values);
        std::vector<MUINT32> out;
        // Every row's variable fills the target alone, so the 9 after it must find no room. The
        // operator is OpConstructVec4 whatever the target, so the expected conversions follow the
        // target type, not the operator.
        EXPECT_FALSE(Gather(Construct(OpConstructVec4, r.to, {pSymbol, Const({F(9)}, T(BasicFloat))}), r.to, out))
            << r.name;
        EXPECT_EQ(out, r.cells) << r.name;
    }
    EXPECT_EQ(sink.info.getText(), "");
}

TEST_F(GlslConstantGather, NonConstantArgumentsFail) {
    const TType vec2 = T(BasicFloat, 2);
    // The string number sits in the high 16 bits and the line in the low 16, so this prints as
    // 0:4.
    const MUINT32 kAt = (0u << 16) | 4;
    // Only the argument gets this location, so the 0:4 in a message must come from the argument
    // and not from the constructor around it.
    auto at = [&](TTreeNode* p) {
        p->setLocation(kAt);
        return p;
    };
    TTreeSymbolNode* pUninitialised = ConstVariable("u", T(BasicFloat), {});
    TTreeSymbolNode* pSampler = ConstVariable("s", T(BasicSampler2D), {1});
    // The same node without const storage is the "expression" row; const storage leads to the
    // internal error instead.
    TTreeBinaryNode* pConstBinary = new TTreeBinaryNode(OpAdd);
    pConstBinary->getNodeType().setStorage(QualConst);
    TTreeUnaryNode* pUnary = new TTreeUnaryNode(OpNegateValue);
    // A constant operand does not make the negation constant: this row must still fail.
    pUnary->setOperand(Const({F(1)}, T(BasicFloat)));

    struct Row {
        const char* name;
        TTreeNode* argument;
        const char* message;
    };
    // The quotes around the type are part of the check: symbol and binary arguments name it bare,
    // unary and call arguments quote it. The empty constructor fails without a message, so only
    // the returned flag reveals it.
    const Row rows[] = {
        {"variable", new TTreeSymbolNode(1, TString("v"), T(BasicFloat)),
         "ERROR: 0:4: 'constructor' : assigning non-constant to 2-component vector of float\n"},
        {"expression", new TTreeBinaryNode(OpAdd),
         "ERROR: 0:4: 'constructor' : assigning non-constant to 2-component vector of float\n"},
        {"unary", pUnary, "ERROR: 0:4: 'constructor' : assigning non-constant to '2-component vector of float'\n"},
        {"call", new TIntermAggregate(OpFunctionCall),
         "ERROR: 0:4: 'constructor' : assigning non-constant to '2-component vector of float'\n"},
        {"empty constructor", new TIntermAggregate(OpConstructFloat), ""},
        {"uninitialised constant", pUninitialised,
         "ERROR: 0:4: 'constructor' : constant 'u' has not been initialized correctly\n"},
        {"sampler constant", pSampler, "INTERNAL ERROR: 0:4: Incorrect type, cannot parse symbol\n"},
        {"const binary", pConstBinary, "INTERNAL ERROR: 0:4: Binary Node found in constant constructor\n"},
        {"selection", new TTreeSelectionNode(Const({1}, T(BasicBool)), nullptr, nullptr),
         "INTERNAL ERROR: 0:4: Selection Node found in constant constructor\n"},
        {"loop", new TTreeLoopNode(nullptr, nullptr, nullptr, 1),
         "INTERNAL ERROR: 0:4: Loop Node found in constant constructor\n"},
        {"branch", new TTreeBranchNode(OpBreak, nullptr),
         "INTERNAL ERROR: 0:4: Branch Node found in constant constructor\n"},
    };
    for (const Row& r : rows) {
        // Each row compares the whole text, so the last row's message must be gone.
        sink.info.erase();
        std::vector<MUINT32> out;
        // The failing argument comes first; the constant after it is still gathered.
        TTreeNode* pRoot = Construct(OpConstructVec2, vec2, {at(r.argument), Const({F(5)}, T(BasicFloat))});
        // The valid constant that follows must not clear the failure.
        EXPECT_TRUE(Gather(pRoot, vec2, out)) << r.name;
        EXPECT_EQ(sink.info.getText(), r.message) << r.name;
    }
}

}  // namespace
