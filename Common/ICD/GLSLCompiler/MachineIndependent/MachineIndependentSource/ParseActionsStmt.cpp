// Statement and function-definition actions: blocks and their scopes,
// selection, the three loops, jumps, the translation unit and function
// bodies. They keep the symbol table's scope stack and the loop depth in step
// with the source and leave the finished tree's root in the parse context.
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/ParseActions.h"

namespace {

// Passes null through, so an absent or failed subtree reaches the checks and the builder as a null
// typed node.
TTreeTypedNode* Typed(TTreeNode* pNode) { return pNode != nullptr ? pNode->asTyped() : nullptr; }

// Turns a check's true-on-error result into the recovered flag. The flag is set here and never
// cleared, so a later passing check cannot hide an earlier error.
void CheckAndMark(TContext& c, MBOOL bReported) {
    if (bReported) c.markErrorRecovered();
}

}  // namespace

void ActBlock(TContext& c, TValue& r, const TValue& list) {
    (void)c;
    // An empty block has no node and stays null. A list gathered by ActStatementList gets its
    // operator here, once the block is complete.
    if (list.node != nullptr)
        if (TIntermAggregate* pAggregate = list.node->asAggregate()) pAggregate->changeOperator(OpSequence);
    r.node = list.node;
}

// A null list means this is the first statement, which starts a new aggregate; later statements
// are appended to it in source order.
void ActStatementList(TContext& c, TValue& r, const TValue* list, const TValue& statement) {
    r.node = list == nullptr ? c.builder.wrapInAggregate(statement.node, 0)
                             : c.builder.appendToAggregate(list->node, statement.node, 0);
}

void ActIf(TContext& c, TValue& r, const TValue& ifToken, const TValue& cond, const TValue& rest) {
    // A condition that is not a bool is reported, yet the node is still built so that parsing can
    // go on.
    CheckAndMark(c, c.checkBoolNode(ifToken.line, Typed(cond.node)));
    r.node = c.builder.makeIfElse(Typed(cond.node), rest.node, rest.node2, ifToken.line);
}

void ActExpressionCondition(TContext& c, TValue& r, const TValue& expression) {
    r.node = expression.node;
    // The location comes from the node itself, so a null expression skips the check and passes on
    // as a null condition.
    if (TTreeTypedNode* pNode = Typed(expression.node)) CheckAndMark(c, c.checkBoolNode(pNode->getLocation(), pNode));
}

void ActDeclarationCondition(TContext& c, TValue& r, const TValue& type, const TValue& id, const TValue& init) {
    CheckAndMark(c, c.checkStructQualifier(id.line, type.typeSpec));
    CheckAndMark(c, c.checkBoolType(id.line, type.typeSpec));
    TTreeNode* pAssignment = nullptr;
    // A true result means the initializer was refused, and the condition becomes null.
    if (c.applyInitializer(id.line, *id.text, type.typeSpec, Typed(init.node), pAssignment)) {
        c.markErrorRecovered();
        r.node = nullptr;
        return;
    }
    // The condition is the initialising expression itself.
    r.node = init.node;
}

// Must run before the loop's body is parsed, so that break and continue see the raised depth.
// ActWhile and ActFor each pop one scope and need bNewScope true; ActDoWhile pops none and needs
// it false.
void ActLoopHeader(TContext& c, bool bNewScope) {
    if (bNewScope) c.symbols.push();
    ++c.loopDepth;
}

void ActWhile(TContext& c, TValue& r, const TValue& whileToken, const TValue& cond, const TValue& body) {
    c.symbols.pop();
    // The 1 asks for the test before the body, against 0 in ActDoWhile. A while loop has no
    // terminal expression, hence the null.
    r.node = c.builder.makeLoop(body.node, Typed(cond.node), nullptr, 1, whileToken.line);
    --c.loopDepth;
}

void ActDoWhile(TContext& c, TValue& r, const TValue& body, const TValue& whileToken, const TValue& cond,
                const TValue& semicolon) {
    CheckAndMark(c, c.checkBoolNode(semicolon.line, Typed(cond.node)));
    r.node = c.builder.makeLoop(body.node, Typed(cond.node), nullptr, 0, whileToken.line);
    --c.loopDepth;
}

// Builds a sequence of the init statement followed by the loop. For example, "for (i = 0; i < 4;
// ++i) body" becomes the sequence { i = 0, loop }, where the loop holds body, i < 4 as its test
// from rest.node and ++i as its terminal from rest.node2.
void ActFor(TContext& c, TValue& r, const TValue& forToken, const TValue& paren, const TValue& init, const TValue& rest,
            const TValue& body) {
    c.symbols.pop();
    TIntermAggregate* pFor = c.builder.wrapInAggregate(init.node, paren.line);
    TTreeLoopNode* pLoop = c.builder.makeLoop(body.node, Typed(rest.node), Typed(rest.node2), 1, forToken.line);
    pFor = c.builder.appendToAggregate(pFor, pLoop, forToken.line);
    pFor->changeOperator(OpSequence);
    r.node = pFor;
    --c.loopDepth;
}

void ActContinueOrBreak(TContext& c, TValue& r, MUINT32 uiOp, const TValue& keyword) {
    // The depth counts the loops open in the current function, so zero means the jump has no loop
    // to act on. The branch node is made all the same.
    if (c.loopDepth <= 0)
        ReportAndMark(
            c, keyword.line,
            uiOp == OpContinue ? "continue statement only allowed in loops" : "break statement only allowed in loops",
            "", "");
    r.node = c.builder.makeBareBranch(uiOp, keyword.line);
}

void ActReturn(TContext& c, TValue& r, const TValue& keyword, const TValue* value) {
    const TType* pExpected = c.functionReturnType;
    // No function body has started while the expected type is null; that case is treated like
    // void.
    const bool bVoid = pExpected == nullptr || pExpected->getBasic() == BasicVoid;
    if (value == nullptr) {
        r.node = c.builder.makeBareBranch(OpReturn, keyword.line);
        if (!bVoid) ReportAndMark(c, keyword.line, "non-void function must return a value", "return", "");
        return;
    }
    TTreeTypedNode* pValue = Typed(value->node);
    r.node = c.builder.makeBranch(OpReturn, pValue, keyword.line);
    // Set by a return with a value, even a mismatched one, so ActFunctionDefinition does not add a
    // second error about a missing return. A bare return leaves it alone.
    c.returnSeen = 1;
    if (bVoid)
        ReportAndMark(c, keyword.line, "void function cannot return a value", "return", "");
    else if (pValue == nullptr || pValue->getNodeType() != *pExpected)
        ReportAndMark(c, keyword.line, "function return is not matching type:", "return", "");
}

void ActDiscard(TContext& c, TValue& r, const TValue& keyword) {
    if (c.stage != LanguageFragment)
        ReportAndMark(c, keyword.line, " supported in fragment shaders only ", "discard", "");
    r.node = c.builder.makeBareBranch(OpKill, keyword.line);
}

// The root is updated after every declaration, so it covers everything parsed so far. The first
// declaration's node stands as the tree by itself until a second one is appended.
void ActTranslationUnit(TContext& c, TValue& r, const TValue* unit, const TValue& declaration) {
    r.node = unit == nullptr ? declaration.node : c.builder.appendToAggregate(unit->node, declaration.node, 0);
    c.root = r.node;
}

// Prepares everything the body's statements rely on: the parameter scope, the expected return
// type, the return flag and the loop depth. ActFunctionDefinition must follow, since it closes the
// scope and takes the parameter aggregate left in prototype.node.
void ActFunctionBodyStart(TContext& c, TValue& prototype) {
    TFunctionSymbol* pFunction = prototype.function;
    const MUINT32 uiLine = prototype.line;

    // The declaration in the table: the prototype action has just entered
    // this function or found an earlier declaration of the same filing name.
    TSymbol* pFound = c.symbols.find(pFunction->getFilingName());
    TFunctionSymbol* pDeclared = pFound != nullptr ? pFound->asFunction() : nullptr;
    if (pDeclared == nullptr) pDeclared = pFunction;

    // The flag lives on the table's entry, which a prototype and its later definition share. After
    // "float f(float);" the first body sets it, and a second body for the same filing name is
    // reported.
    if (pDeclared->getDefined())
        ReportAndMark(c, uiLine, "function already has a body", pFunction->getName().c_str(), "");
    pDeclared->setDefined();

    if (pFunction->getName() == "main") {
        if (pFunction->getParamCount() >= 1)
            ReportAndMark(c, uiLine, "function cannot take any parameter(s)", pFunction->getName().c_str(), "");
        if (pFunction->getReturnType().getBasic() != BasicVoid)
            ReportAndMark(c, uiLine, "", GetBasicTypeName(pFunction->getReturnType().getBasic()),
                          "main function cannot return a value");
    }

    // Parameters get a scope of their own, so they may hide globals, while "f(int a, int a)" fails
    // on the second insert and is reported as a redefinition.
    c.symbols.push();
    c.functionReturnType = new TType(pDeclared->getReturnType());
    if (c.functionReturnType == nullptr) PoolExhausted();
    c.returnSeen = 0;

    TIntermAggregate* pParameters = new TIntermAggregate();
    if (pParameters == nullptr) PoolExhausted();
    for (size_t i = 0; i < pFunction->getParamCount(); ++i) {
        TFunctionParam& param = pFunction->getParam(i);
        TTreeSymbolNode* pSymbol;
        if (param.name != nullptr) {
            TVariable* pVariable = new TVariable(param.name, TType(*param.type));
            if (pVariable == nullptr) PoolExhausted();
            if (!c.symbols.insert(pVariable)) ReportAndMark(c, uiLine, "redefinition", param.name->c_str(), "");
            // Cleared after the redefinition report, which still reads the name.
            param.name = nullptr;
            // The id goes to the table's entry, which may be an earlier prototype rather than this
            // symbol, hence the bound on its own parameter count.
            if (i < pDeclared->getParamCount()) pDeclared->getParam(i).symbolId = pVariable->getSymbolId();
            pSymbol =
                c.builder.makeSymbol(pVariable->getSymbolId(), pVariable->getName(), pVariable->getType(), uiLine);
        } else {
            // An unnamed parameter still gets a node, with id 0 and an empty name, so positions
            // keep matching the signature: "f(int, float b)" yields two nodes.
            pSymbol = c.builder.makeSymbol(0, TString(), *param.type, uiLine);
        }
        c.builder.appendToAggregate(pParameters, pSymbol, uiLine);
    }
    c.builder.setAggregateOp(pParameters, OpFunctionParameters, uiLine);
    prototype.node = pParameters;
    c.loopDepth = 0;
}

void ActFunctionDefinition(TContext& c, TValue& r, const TValue& prototype, const TValue& body) {
    TFunctionSymbol* pFunction = prototype.function;
    const MUINT32 uiLine = prototype.line;
    // One return with a value anywhere in the body satisfies this test; paths are not followed.
    if (c.functionReturnType != nullptr && c.functionReturnType->getBasic() != BasicVoid && !c.returnSeen)
        ReportAndMark(c, uiLine, "function does not return a value:", "", pFunction->getName().c_str());
    c.symbols.pop();

    // The body is appended after the parameters, and the result is then marked as the function
    // definition.
    TIntermAggregate* pDefinition = c.builder.appendToAggregate(prototype.node, body.node, 0);
    pDefinition = c.builder.setAggregateOp(pDefinition, OpFunctionDefinition, uiLine);
    pDefinition->setFunctionName(
        TString(pFunction->getFilingName().data(), pFunction->getFilingName().size(), TPoolAdapter<char>()));
    pDefinition->assignType(pFunction->getReturnType());
    pDefinition->setOptimize(c.pragmaOptimize);
    pDefinition->setDebug(c.pragmaDebug);
    pDefinition->addToPragmaTable(c.pragmas);
    r.node = pDefinition;
}
