#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include "Common/ICD/GLSLCompiler/Include/intermediate.h"
#include "GlslTestSupport.h"

namespace {

using GlslTree = GlslPoolTest;

TTreeSymbolNode* Sym(const char* pszName, MUINT32 uiStorage = QualTemporary) {
    return new TTreeSymbolNode(1, TString(pszName), TType(BasicFloat, uiStorage));
}

TTreeConstantNode* FloatConst(float f) {
    TConstantCell* pCell = static_cast<TConstantCell*>(PoolNew(sizeof(TConstantCell)));
    pCell->setFloat(f);
    return new TTreeConstantNode(pCell, TType(BasicFloat, QualConst));
}

TEST_F(GlslTree, OperatorCodesTextsAndRanges) {
    // Being inside a static_assert, this also requires the text lookup to work at compile time.
    static_assert(GetOperatorText(OpNegateConditional)[0] == 'N');
    EXPECT_STREQ(GetOperatorText(EOpNull), "node is still EOpNull!");
    EXPECT_STREQ(GetOperatorText(OpVectorNegateConditional), "Negate conditional");
    // Two operators can share one text, so the text cannot be used to identify an operator.
    EXPECT_STREQ(GetOperatorText(OpMatrixMultiplyAssign), GetOperatorText(OpVectorTimesMatrixAssign));
    EXPECT_STREQ(GetOperatorText(OpKill), "Branch: Kill");
    EXPECT_STREQ(GetOperatorText(OpConstructStructure), "Construct structure");
    // Code 161 lies just past the last assignment operator, 160. A code without a text gives null,
    // so callers must check before printing.
    EXPECT_EQ(GetOperatorText(161), nullptr);
    // The result is a bit mask of the node kinds an operator may appear in. Arc tangent has a
    // one-argument and a two-argument form in GLSL, hence both unary and aggregate.
    EXPECT_EQ(GetOperatorNodeKinds(OpArcTangent), KU | KA);
    EXPECT_EQ(GetOperatorNodeKinds(OpComponentWiseMultiply), KB | KA);
    EXPECT_EQ(GetOperatorNodeKinds(OpEqual), static_cast<MUINT32>(KA));

    // Constructors are 130..145; the state-changing operators 10..13 and 146..160.
    for (MUINT32 op = 0; op < 200; ++op) {
        // The loop runs on to 199, so codes beyond 160 must also answer 0 to both questions.
        TIntermAggregate node(op);
        EXPECT_EQ(node.isConstructorOp(), op >= 130 && op <= 145 ? 1u : 0u) << op;
        EXPECT_EQ(node.changesState(), (op >= 10 && op <= 13) || (op >= 146 && op <= 160) ? 1u : 0u) << op;
    }
}

TEST_F(GlslTree, KindQueriesAndNodeTypes) {
    TTreeLoopNode* pLoop = new TTreeLoopNode(nullptr, nullptr, nullptr, 1);
    TTreeBranchNode* pBranch = new TTreeBranchNode(OpBreak, nullptr);
    TTreeUnaryNode* pUnary = new TTreeUnaryNode(OpNegateValue);
    TIntermAggregate* pAggregate = new TIntermAggregate;
    TTreeNode* apNodes[] = {pLoop, pBranch, pUnary, pAggregate};
    EXPECT_EQ(pLoop->asTyped(), nullptr);
    EXPECT_EQ(pBranch->asTyped(), nullptr);
    // The cast to the base class makes the query go through TTreeNode, as it does for code that
    // holds only a base pointer.
    EXPECT_EQ(static_cast<TTreeNode*>(pUnary)->asBinary(), nullptr);
    EXPECT_EQ(static_cast<TTreeNode*>(pUnary)->asTyped(), pUnary);
    EXPECT_EQ(static_cast<TTreeNode*>(pAggregate)->asAggregate(), pAggregate);
    for (TTreeNode* p : apNodes) {
        EXPECT_EQ(p->asConstant(), nullptr);
        EXPECT_EQ(p->asSymbol(), nullptr);
        EXPECT_EQ(p->asSelection(), nullptr);
        EXPECT_EQ(p->getLocation(), 0u);
    }
    EXPECT_EQ(pLoop->getTest(), nullptr) << "a for loop without condition";
    EXPECT_EQ(pLoop->testsFirst(), 1u);

    // Operator nodes start as float scalars; the three type views are one object.
    EXPECT_EQ(pUnary->getBasic(), BasicFloat);
    EXPECT_EQ(pUnary->getVectorSize(), 1);
    EXPECT_EQ(&pUnary->getNodeType(), &pUnary->getNodeTypeRef());
    EXPECT_EQ(&pUnary->getNodeType(), &pUnary->getNodeTypeObject());
    // A write through the type reference must show up in the node's own getStorage, which proves
    // that the node keeps no second copy.
    pUnary->getNodeType().setStorage(QualConst);
    EXPECT_EQ(pUnary->getStorage(), QualConst);

    // A structure-typed node whose count was never computed reports 0.
    TTreeSymbolNode s(3, TString("s"), TType(BasicStruct));
    EXPECT_EQ(s.getStructComponentCount(), 0);

    // An aggregate made without an operator receives one later.
    EXPECT_EQ(pAggregate->getOperator(), EOpNull);
    pAggregate->getChildren().push_back(pLoop);
    // Children added before the operator is known survive the change, so a list can be gathered
    // first and named afterwards.
    pAggregate->changeOperator(OpSequence);
    EXPECT_EQ(pAggregate->getOperator(), OpSequence);
    EXPECT_EQ(pAggregate->getChildren().size(), 1u);
    EXPECT_EQ(pAggregate->getPragmaTable(), nullptr);
}

TEST_F(GlslTree, PragmaTableIsCopiedOnceAndOwned) {
    TPragmaTable pragmas;
    pragmas[TString("b")] = TString("2");
    pragmas[TString("a")] = TString("1");
    TIntermAggregate* pDefinition = new TIntermAggregate(OpFunctionDefinition);
    pDefinition->addToPragmaTable(pragmas);
    // Added after the copy, "c" must not appear in the node's table, which keeps two entries. Its
    // first key is "a" although "b" was inserted first, because the table is ordered by key.
    pragmas[TString("c")] = TString("3");
    ASSERT_NE(pDefinition->getPragmaTable(), nullptr);
    EXPECT_EQ(pDefinition->getPragmaTable()->size(), 2u);
    EXPECT_EQ(pDefinition->getPragmaTable()->begin()->first, "a");
    DestroyTree(pDefinition);

    // A second copy is refused as an internal fault; the first one stays.
    TIntermAggregate* pTwice = new TIntermAggregate(OpFunctionDefinition);
    // Even an empty table counts as the one permitted copy: what blocks the second call is that a
    // table exists, not that it has entries.
    EXPECT_TRUE(pTwice->addToPragmaTable(TPragmaTable()));
    char fault[512];
    // Takes any fault already pending, so the one read after the second copy can only come from
    // that call.
    GlslTakeInternalFault(fault, sizeof fault);
    EXPECT_FALSE(pTwice->addToPragmaTable(pragmas));
    EXPECT_EQ(pTwice->getPragmaTable()->size(), 0u);
    ASSERT_TRUE(GlslTakeInternalFault(fault, sizeof fault));
    EXPECT_THAT(fault, ::testing::HasSubstr("Assertion `!pragmaTable' failed."));
    DestroyTree(pTwice);
}

// Records every callback as "<kind><visit>@<depth>".
struct TLogTraverser : TTreeTraverser {
    std::string log;
    const void* stopAt = nullptr;  // a node whose before-call returns 0
};
// The callbacks receive only the base traverser. The downcast is valid because every traverser
// they are installed on here is a TLogTraverser.
TLogTraverser& Log(TTreeTraverser* it) { return *static_cast<TLogTraverser*>(it); }
// A negative visit marks a leaf, which has no before or after call, and leaves the digit out: a
// leaf x at depth 1 logs "x@1 ", a binary node before its children "B1@1 ".
void Note(TTreeTraverser* it, const char* kind, int visit) {
    Log(it).log += std::string(kind) + (visit < 0 ? "" : std::to_string(visit)) + "@" + std::to_string(it->depth) + " ";
}
// The visit is logged before the stop check, so a node that stops the walk still appears in the
// log once.
template <class N>
MBOOL Visit(const char* kind, MBOOL visit, N* node, TTreeTraverser* it) {
    Note(it, kind, static_cast<int>(visit));
    return Log(it).stopAt == node ? 0 : 1;
}

// The lambdas capture nothing and reach the log through the traverser handed to them, so the
// object can be returned by value without leaving a stale reference behind.
TLogTraverser MakeLogger(MBOOL before, MBOOL after, MBOOL reverse) {
    TLogTraverser t;
    t.onSymbol = [](TTreeSymbolNode* n, TTreeTraverser* it) { Note(it, n->getSymbolName().c_str(), -1); };
    t.onConstant = [](TTreeConstantNode*, TTreeTraverser* it) { Note(it, "k", -1); };
    t.onBinary = [](MBOOL v, TTreeBinaryNode* n, TTreeTraverser* it) { return Visit("B", v, n, it); };
    t.onUnary = [](MBOOL v, TTreeUnaryNode* n, TTreeTraverser* it) { return Visit("U", v, n, it); };
    t.onSelection = [](MBOOL v, TTreeSelectionNode* n, TTreeTraverser* it) { return Visit("S", v, n, it); };
    t.onAggregate = [](MBOOL v, TIntermAggregate* n, TTreeTraverser* it) { return Visit("A", v, n, it); };
    t.onLoop = [](MBOOL v, TTreeLoopNode* n, TTreeTraverser* it) { return Visit("L", v, n, it); };
    t.onBranch = [](MBOOL v, TTreeBranchNode* n, TTreeTraverser* it) { return Visit("R", v, n, it); };
    t.visitBefore = before;
    t.visitAfter = after;
    t.reverseOrder = reverse;
    return t;
}

// A(x, B(y, k), S(c, U(z), R), L(t, body, term), R(k))
struct SampleTree {
    TIntermAggregate* root = new TIntermAggregate(OpSequence);
    TTreeBinaryNode* binary = new TTreeBinaryNode(OpAdd);
    TTreeSelectionNode* selection;
    TTreeLoopNode* loop;
    SampleTree() {
        binary->setLeftOperand(Sym("y"));
        binary->setRightOperand(FloatConst(1.0f));
        TTreeUnaryNode* pUnary = new TTreeUnaryNode(OpNegateValue);
        pUnary->setOperand(Sym("z"));
        selection = new TTreeSelectionNode(Sym("c"), pUnary, new TTreeBranchNode(OpBreak, nullptr));
        // The constructor takes body, test, terminal, but a forward walk visits the test first: t,
        // body, term.
        loop = new TTreeLoopNode(Sym("body"), Sym("t"), Sym("term"), 0);
        root->getChildren().push_back(Sym("x"));
        root->getChildren().push_back(binary);
        root->getChildren().push_back(selection);
        root->getChildren().push_back(loop);
        root->getChildren().push_back(new TTreeBranchNode(OpReturn, FloatConst(2.0f)));
    }
};

TEST_F(GlslTree, TraversalOrderDepthAndFlags) {
    struct Row {
        MBOOL before, after, reverse;
        const char* log;
    };
    // In the logs 1 is the call before the children and 0 the call after. With both flags off only
    // leaves are reported. Reversal affects each node's own children too, so the loop gives term,
    // body, t and the binary node k before y.
    const Row rows[] = {
        {1, 0, 0, "A1@0 x@1 B1@1 y@2 k@2 S1@1 c@2 U1@2 z@3 R1@2 L1@1 t@2 body@2 term@2 R1@1 k@2 "},
        {1, 1, 0,
         "A1@0 x@1 B1@1 y@2 k@2 B0@1 S1@1 c@2 U1@2 z@3 U0@2 R1@2 R0@2 S0@1 "
         "L1@1 t@2 body@2 term@2 L0@1 R1@1 k@2 R0@1 A0@0 "},
        {0, 0, 0, "x@1 y@2 k@2 c@2 z@3 t@2 body@2 term@2 k@2 "},
        {1, 0, 1, "A1@0 R1@1 k@2 L1@1 term@2 body@2 t@2 S1@1 R1@2 U1@2 z@3 c@2 B1@1 k@2 y@2 x@1 "},
    };
    for (const Row& r : rows) {
        SampleTree tree;
        TLogTraverser t = MakeLogger(r.before, r.after, r.reverse);
        tree.root->traverse(&t);
        EXPECT_EQ(t.log, r.log) << r.before << r.after << r.reverse;
        EXPECT_EQ(t.depth, 0);
    }

    // A zero from the call before the children skips them and the call after.
    SampleTree tree;
    // Both visits are enabled, so the single entry "B1@0 " shows that the operands y and k and the
    // closing B0 were all skipped.
    TLogTraverser t = MakeLogger(1, 1, 0);
    t.stopAt = tree.binary;
    tree.binary->traverse(&t);
    EXPECT_EQ(t.log, "B1@0 ");
    EXPECT_EQ(t.depth, 0);
}

// A symbol that counts how often its qualifier is read.
struct WatchedSymbol : TTreeSymbolNode {
    // Mutable because getStorage is const and still has to count.
    mutable int iReads = 0;
    WatchedSymbol() : TTreeSymbolNode(5, TString("w"), TType(BasicFloat, QualAttribute)) {}
    MUINT32 getStorage() const override {
        ++iReads;
        return TTreeSymbolNode::getStorage();
    }
};

TEST_F(GlslTree, QualifierSearchStopsEnteringSelections) {
    EXPECT_FALSE(FindQualifierInTree(nullptr, QualUniform));
    // The walk is reversed: the uniform in the last child is met first, so
    // the selection before it is not entered once it has matched.
    WatchedSymbol* pWatched = new WatchedSymbol;
    TIntermAggregate* pRoot = new TIntermAggregate(OpSequence);
    pRoot->getChildren().push_back(new TTreeSelectionNode(pWatched, nullptr, nullptr));
    pRoot->getChildren().push_back(Sym("u", QualUniform));
    EXPECT_TRUE(FindQualifierInTree(pRoot, QualUniform));
    EXPECT_EQ(pWatched->iReads, 0);
    EXPECT_TRUE(FindQualifierInTree(pRoot, QualAttribute));
    // The search for an attribute gets no match from u, so it enters the selection and reads w
    // exactly once. The earlier uniform search left the count at 0.
    EXPECT_EQ(pWatched->iReads, 1) << "before a match, selections are entered";
    EXPECT_FALSE(FindQualifierInTree(pRoot, QualVaryingOut));
}

int g_iDestroyed = 0;
struct CountedSymbol : TTreeSymbolNode {
    CountedSymbol() : TTreeSymbolNode(9, TString("counted"), TType(BasicFloat)) {}
    ~CountedSymbol() override { ++g_iDestroyed; }
};
// The loop adds 100 and each symbol 1, so the total tells which kind was destroyed: 104 would mean
// that the loop's own destructor ran as well.
struct CountedLoop : TTreeLoopNode {
    CountedLoop() : TTreeLoopNode(new CountedSymbol, new CountedSymbol, new CountedSymbol, 1) {}
    ~CountedLoop() override { g_iDestroyed += 100; }
};

TEST_F(GlslTree, DestroyTreeRunsDestructorsButSparesLoopsAndBranches) {
    g_iDestroyed = 0;
    TIntermAggregate* pRoot = new TIntermAggregate(OpSequence);
    pRoot->getChildren().push_back(new CountedLoop);
    // The returned symbol is counted but the branch is a plain node, so it contributes 1 to the
    // total of 4, beside the 3 from the loop's children.
    pRoot->getChildren().push_back(new TTreeBranchNode(OpReturn, new CountedSymbol));
    DestroyTree(pRoot);
    EXPECT_EQ(g_iDestroyed, 4) << "the loop's three children and the returned value; not the loop";
}

}  // namespace
