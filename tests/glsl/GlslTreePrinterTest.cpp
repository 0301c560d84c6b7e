/*
 * Builds small syntax trees by hand and compares the text PrintTree writes for them with exact
 * golden strings. The helpers give each node a packed location and each constant its raw cells,
 * and Print runs the printer over a fresh sink and returns the debug stream, with the info stream
 * on request. One test prints a whole function, one runs a table of single node forms, and the
 * last covers constants of unusual kinds and long names. Nodes are built inside each test, between
 * the fixture's push and pop of the thread pool.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include "Common/ICD/GLSLCompiler/Include/intermediate.h"
#include "GlslTestSupport.h"

namespace {

using GlslTreePrinter = GlslPoolTest;

// The string number goes in the upper 16 bits and the line in the lower 16, so Loc(1, 3) is
// 0x10003 and prints as "1:3". A line above 65535 would spill into the string number.
MUINT32 Loc(MUINT32 uiString, MUINT32 uiLine) { return (uiString << 16) | uiLine; }

// Returning the same pointer with its concrete type lets a node be created, located and passed to
// a parent's constructor in one expression.
template <class N>
N* At(N* p, MUINT32 uiLocation) {
    p->setLocation(uiLocation);
    return p;
}

TTreeSymbolNode* Sym(const char* pszName, TType t, MUINT32 uiLocation) {
    return At(new TTreeSymbolNode(1, TString(pszName), t), uiLocation);
}

// A constant node with the given cells (as words) and type.
TTreeConstantNode* Const(std::initializer_list<MUINT32> words, TType t, MUINT32 uiLocation) {
    // The node is given a pointer to these cells, so they come from the pool rather than the
    // stack. The number of words must match the component count of the type, for example four for
    // a 2x2 matrix; nothing here checks it.
    TConstantCell* pCells = static_cast<TConstantCell*>(PoolNew(words.size() * sizeof(TConstantCell)));
    size_t i = 0;
    for (MUINT32 w : words) pCells[i++].setWord(w);
    return At(new TTreeConstantNode(pCells, t), uiLocation);
}
// Gives the bit pattern of the float as a word, so that float, int and bool cells can share one
// initializer list.
MUINT32 F(float f) {
    TConstantCell c;
    c.setFloat(f);
    return c.getWord();
}

// Each call has its own sink, so text from an earlier print cannot leak into the next comparison.
std::string Print(TTreeNode* pRoot, std::string* pInfo = nullptr) {
    TInfoSink sink;
    PrintTree(sink, pRoot);
    if (pInfo != nullptr) *pInfo = sink.info.getText();
    return sink.debug.getText();
}

TEST_F(GlslTreePrinter, WholeFunction) {
    const TType floatType(BasicFloat);
    // void main(in float p) { if (b) return 5; do x += 1.5; while (x < 2.0); }
    TIntermAggregate* pParams = At(new TIntermAggregate(OpFunctionParameters), Loc(0, 2));
    pParams->getChildren().push_back(Sym("p", TType(BasicFloat, QualIn), Loc(0, 2)));

    // The null third argument is the missing else. The printer then writes no "false case" line,
    // unlike the if-else row of NodeForms.
    TTreeSelectionNode* pIf = At(
        new TTreeSelectionNode(
            Sym("b", TType(BasicBool), Loc(0, 4)),
            At(new TTreeBranchNode(OpReturn, Const({5}, TType(BasicInt, QualConst), Loc(0, 4))), Loc(0, 4)), nullptr),
        Loc(0, 4));
    TTreeBinaryNode* pTest = At(new TTreeBinaryNode(OpCompareLessThan), Loc(0, 5));
    pTest->setLeftOperand(Sym("x", floatType, Loc(0, 5)));
    pTest->setRightOperand(Const({F(2.0f)}, TType(BasicFloat, QualConst), Loc(0, 5)));
    // Operator nodes start as float, so the comparison needs its bool type set by hand. The
    // assignment below keeps the default and prints as (float).
    pTest->assignType(TType(BasicBool));
    TTreeBinaryNode* pBody = At(new TTreeBinaryNode(OpAddAssign), Loc(0, 5));
    pBody->setLeftOperand(Sym("x", floatType, Loc(0, 5)));
    pBody->setRightOperand(Const({F(1.5f)}, TType(BasicFloat, QualConst), Loc(0, 5)));
    // The final 0 means the test runs after the body, which prints as "not tested first". The
    // printer still writes the condition before the body.
    TTreeLoopNode* pLoop = At(new TTreeLoopNode(pBody, pTest, nullptr, 0), Loc(0, 5));

    TIntermAggregate* pBlock = At(new TIntermAggregate(OpSequence), Loc(0, 3));
    pBlock->getChildren().push_back(pIf);
    pBlock->getChildren().push_back(pLoop);

    TIntermAggregate* pMain = At(new TIntermAggregate(OpFunctionDefinition), Loc(0, 2));
    // The name is printed as stored. It says "main(" with no parameter part even though the tree
    // holds p, because the printer does not derive one from the other.
    pMain->setFunctionName(TString("main("));
    pMain->assignType(TType(BasicVoid));
    pMain->getChildren().push_back(pParams);
    pMain->getChildren().push_back(pBlock);
    TIntermAggregate* pRoot = At(new TIntermAggregate(OpSequence), Loc(0, 1));
    pRoot->getChildren().push_back(pMain);

    // Each line is the location followed by two spaces per level of depth. Labels such as
    // "Condition" sit at the same depth as the child they introduce, so 'b' is not indented
    // further than its label.
    EXPECT_EQ(Print(pRoot),
              "0:1Sequence\n"
              "0:2  Function Definition: main( (void)\n"
              "0:2    Function Parameters: \n"
              "0:2      'p' (in float)\n"
              "0:3    Sequence\n"
              "0:4      Test condition and select (void)\n"
              "0:4        Condition\n"
              "0:4        'b' (bool)\n"
              "0:4        true case\n"
              "0:4        Branch: Return with expression\n"
              "0:4          5 (const int)\n"
              "0:5      Loop with condition not tested first\n"
              "0:5        Loop Condition\n"
              "0:5        Compare Less Than (bool)\n"
              "0:5          'x' (float)\n"
              "0:5          2.000000 (const float)\n"
              "0:5        Loop Body\n"
              "0:5        add second child into first child (float)\n"
              "0:5          'x' (float)\n"
              "0:5          1.500000 (const float)\n");
    EXPECT_EQ(Print(nullptr), "");
}

TEST_F(GlslTreePrinter, NodeForms) {
    const TType vec4(BasicFloat, QualTemporary, 4);
    // Rows hold a function that makes the tree rather than the tree itself, so each tree is built
    // only when the loop below reaches its row.
    struct Row {
        const char* name;
        std::function<TTreeNode*()> make;
        const char* text;
    };
    const Row rows[] = {
        {"location 0 and an unknown unary operator",
         [] {
             // OpAdd has no unary text. The error message ends its own line, which pushes "
             // (float)" onto the next one. The location is never set and stays 0, which prints as
             // "0:?".
             TTreeUnaryNode* p = new TTreeUnaryNode(OpAdd);
             p->setOperand(Const({F(1.0f)}, TType(BasicFloat, QualConst), 0));
             return p;
         },
         "0:? ERROR: Bad unary op\n (float)\n0:?   1.000000 (const float)\n"},
        {"known unary",
         [] {
             TTreeUnaryNode* p = At(new TTreeUnaryNode(OpConvertIntToFloat), Loc(1, 3));
             // The cell is read as a signed integer because the type is int, so the word
             // 0xFFFFFFFF prints as -1.
             p->setOperand(Const({0xFFFFFFFFu}, TType(BasicInt, QualConst), Loc(1, 3)));
             return p;
         },
         "1:3Convert int to float (float)\n1:3  -1 (const int)\n"},
        {"unknown binary operator", [] { return At(new TTreeBinaryNode(OpSequence), Loc(0, 7)); },
         "0:7<unknown op> (float)\n"},
        {"still EOpNull: no header, children printed",
         [] {
             TIntermAggregate* p = At(new TIntermAggregate, Loc(0, 9));
             // A constant prints one line per cell, so this two-component bool gives "true" for 1
             // and "false" for 0. Both are indented one level although their parent has no header
             // line.
             p->getChildren().push_back(Const({1, 0}, TType(BasicBool, QualConst, 2), Loc(0, 9)));
             return p;
         },
         "ERROR: node is still EOpNull!\n0:9  true (const bool)\n0:9  false (const bool)\n"},
        {"bad aggregate operator", [] { return At(new TIntermAggregate(OpAdd), Loc(0, 1)); },
         "0:1ERROR: Bad aggregation op\n (float)\n"},
        {"built-in aggregate", [] { return At(new TIntermAggregate(OpMin), Loc(0, 1)); }, "0:1min (float)\n"},
        {"comma and swizzle print no type",
         [] {
             TIntermAggregate* p = At(new TIntermAggregate(OpComma), Loc(0, 1));
             p->getChildren().push_back(At(new TIntermAggregate(OpSwizzlingIndices), Loc(0, 1)));
             return p;
         },
         "0:1Comma\n0:1  Swizzling Indices\n"},
        {"function call",
         [vec4] {
             TIntermAggregate* p = At(new TIntermAggregate(OpFunctionCall), Loc(0, 1));
             p->setFunctionName(TString("f(vf4;"));
             p->assignType(vec4);
             return p;
         },
         "0:1Function Call: f(vf4; (4-component vector of float)\n"},
        {"matrix constant",
         [] {
             return Const({F(1.0f), F(0.0f), F(-0.5f), F(3.4028235e38f)}, TType(BasicFloat, QualConst, 2, true),
                          Loc(0, 2));
         },
         "0:21.000000 (const float)\n0:20.000000 (const float)\n0:2-0.500000 (const float)\n"
         "0:2340282346638528859811704183484516925440.000000 (const float)\n"},
        {"if with an empty then-branch",
         [] { return At(new TTreeSelectionNode(Sym("c", TType(BasicBool), Loc(0, 3)), nullptr, nullptr), Loc(0, 3)); },
         "0:3Test condition and select (void)\n0:3  Condition\n0:3  'c' (bool)\n0:3  true case is null\n"},
        {"if-else and branches without value",
         [] {
             // Code 5 is not a branch operator, so it falls to "Unknown Branch". With a null
             // expression the text ends after the branch name, without "with expression".
             return At(new TTreeSelectionNode(Sym("c", TType(BasicBool), Loc(0, 3)),
                                              At(new TTreeBranchNode(OpKill, nullptr), Loc(0, 4)),
                                              At(new TTreeBranchNode(5, nullptr), Loc(0, 5))),
                       Loc(0, 3));
         },
         "0:3Test condition and select (void)\n0:3  Condition\n0:3  'c' (bool)\n0:3  true case\n"
         "0:4  Branch: Kill\n0:3  false case\n0:5  Branch: Unknown Branch\n"},
        {"for loop with only a terminal expression",
         [] { return At(new TTreeLoopNode(nullptr, nullptr, Sym("i", TType(BasicInt), Loc(0, 6)), 1), Loc(0, 6)); },
         "0:6Loop with condition tested first\n0:6  No loop condition\n0:6  No loop body\n"
         "0:6  Loop Terminal Expression\n0:6  'i' (int)\n"},
    };
    for (const Row& r : rows) EXPECT_EQ(Print(r.make()), r.text) << r.name;
}

TEST_F(GlslTreePrinter, ConstantsOfOtherKinds) {
    // A sampler constant has no printable kind: headers in the debug stream,
    // one internal error per cell in the info stream.
    std::string info;
    // Each cell writes its location and then neither a value nor a newline, so two cells at 0:9
    // run together as "0:90:9".
    EXPECT_EQ(Print(Const({1, 2}, TType(BasicSampler2D, QualConst, 2), Loc(0, 9)), &info), "0:90:9");
    EXPECT_EQ(info, "INTERNAL ERROR: 0:9: Unknown constant\nINTERNAL ERROR: 0:9: Unknown constant\n");

    // A structure constant prints each cell by the kind of its field:
    // struct { int i; bool b[2]; } gives one int and two bools.
    TStructFieldList* pFields = new (PoolNew(sizeof(TStructFieldList))) TStructFieldList();
    TType* pI = new TType(BasicInt);
    TType* pB = new TType(BasicBool);
    // The array length makes this field take two cells. With the int before it the structure has
    // three, so 7 prints as an int and the following 1 and 0 as bools.
    pB->setArrayLength(2);
    pFields->push_back(TStructField{pI, 0});
    pFields->push_back(TStructField{pB, 0});
    TType structType(pFields, TString("S"));
    structType.setStorage(QualConst);
    EXPECT_EQ(Print(Const({7, 1, 0}, structType, Loc(0, 1))),
              "0:17 (const int)\n0:1true (const bool)\n0:1false (const bool)\n");

    // Names are written whole, however long.
    const std::string longName(700, 'n');
    EXPECT_EQ(Print(Sym(longName.c_str(), TType(BasicFloat), Loc(0, 1))), "0:1'" + longName + "' (float)\n");
}

}  // namespace
