// Function-call and constructor actions. A call is collected left to right
// into a temporary function symbol whose filing name grows with each
// argument's type, so that it names the declaration the call matches; the
// call itself then becomes a constructor, a built-in operator or a call node.
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/ParseActions.h"

namespace {

// Passes null through, so callers can hand in a missing node and test one result for both "no
// node" and "node without a type".
TTreeTypedNode* Typed(TTreeNode* pNode) { return pNode != nullptr ? pNode->asTyped() : nullptr; }

// The operator code decides the later path: EOpNull marks a call by name, another code a
// constructor. ActFunctionCall deletes the symbol once the call is resolved.
TFunctionSymbol* NewCallSymbol(const TString* pName, const TType& returnType, MUINT32 uiOp) {
    TFunctionSymbol* pCall = new TFunctionSymbol(pName, returnType, uiOp);
    if (pCall == nullptr) PoolExhausted();
    return pCall;
}

// Constructors that only the vertex and fragment languages offer, with their names.
struct RestrictedConstructor {
    MUINT32 op;
    const char* text;
};
// Searched by ActConstructorName. An operator without a row here is accepted in every stage, so a
// constructor is restricted only by adding it to this table.
constexpr RestrictedConstructor kRestrictedConstructors[] = {
    {OpConstructBVec2, "bvec2"}, {OpConstructBVec3, "bvec3"}, {OpConstructBVec4, "bvec4"},
    {OpConstructIVec2, "ivec2"}, {OpConstructIVec3, "ivec3"}, {OpConstructIVec4, "ivec4"},
    {OpConstructMat2, "mat2"},   {OpConstructMat3, "mat3"},   {OpConstructMat4, "mat4"},
};
static_assert(sizeof(kRestrictedConstructors) / sizeof(kRestrictedConstructors[0]) == 9);

// The call node of a user or built-in function without an operator.
TTreeNode* BuildFunctionCall(TContext& c, TFunctionSymbol* pFunction, MBOOL bBuiltIn, TTreeNode* pArguments,
                             MUINT32 uiLine) {
    // The arguments become the children of the call node, so child i is the argument for parameter
    // i in the loop below.
    TIntermAggregate* pCall = c.builder.setAggregateOp(pArguments, OpFunctionCall, uiLine);
    pCall->assignType(pFunction->getReturnType());
    if (!bBuiltIn) pCall->markUserDefined();
    pCall->setFunctionName(pFunction->getFilingName());
    const MUINT32 uiArgumentLine = pArguments != nullptr ? pArguments->getLocation() : uiLine;
    TNodeSequence& children = pCall->getChildren();
    for (size_t i = 0; i < pFunction->getParamCount(); ++i) {
        const MUINT32 uiQualifier = pFunction->getParam(i).type->getStorage();
        // Only parameters that write back need an assignable argument. The size test keeps the
        // index in range when the node has fewer children than the function has parameters.
        if ((uiQualifier == QualOut || uiQualifier == QualInOut) && i < children.size()) {
            if (c.checkLValue(pCall->getLocation(), "assign", Typed(children[i]))) {
                c.markErrorRecovered();
                ReportAndMark(c, uiArgumentLine, "Constant value cannot be passed for 'out' or 'inout' parameters.",
                              "Error", "");
            }
        }
        // Pushed for every parameter, outside the l-value test, so that position i in the list
        // stays the qualifier of parameter i.
        pCall->getParameterQualifiers().push_back(uiQualifier);
    }
    return pCall;
}

}  // namespace

// Takes over the temporary symbol in call.function and deletes it on every path, so the symbol
// must not be used afterwards. A false result ends the parse; errors that can be recovered from
// still return true with a node in r.
bool ActFunctionCall(TContext& c, TValue& r, const TValue& call) {
    TFunctionSymbol* pCall = call.function;
    TTreeNode* pArguments = call.node;
    const MUINT32 uiLine = call.line;
    const MUINT32 uiOp = pCall->getOperatorCode();

    // A code other than EOpNull was put there by ActConstructorIdentifier, so the symbol has no
    // name to resolve and is handled here entirely.
    if (uiOp != EOpNull) {
        // Starts as void and is passed by address to checkConstructorArgs, which must therefore
        // run before buildConstructor and assignType read it. A nonzero return from the check
        // means the arguments were refused.
        TType result(BasicVoid, QualTemporary, 1);
        TTreeNode* pNode = nullptr;
        if (!c.checkConstructorArgs(uiLine, pArguments, *pCall, uiOp, &result))
            pNode = c.buildConstructor(pArguments, &result, uiOp, pCall, uiLine);
        // Reached both after refused arguments and after a failed build. An empty aggregate with
        // the same operator stands in, and it is given the result type like a real constructor.
        if (pNode == nullptr) {
            c.markErrorRecovered();
            pNode = c.builder.setAggregateOp(nullptr, uiOp, uiLine);
        }
        if (TTreeTypedNode* pTyped = pNode->asTyped()) pTyped->assignType(result);
        r.node = pNode;
        delete pCall;
        return true;
    }

    MBOOL bBuiltIn = 0;
    TFunctionSymbol* pFunction = c.resolveFunctionCall(uiLine, pCall, &bBuiltIn);
    // No declaration matches: a float 0.0 takes the place of the call, so the enclosing expression
    // still has a typed operand.
    if (pFunction == nullptr) {
        r.node = MakeFloatConstant(c, 0.0f, uiLine);
        c.markErrorRecovered();
    } else if (pFunction->getOperatorCode() != EOpNull && bBuiltIn) {
        TTreeTypedNode* pNode;
        // With one parameter, pArguments is the argument node itself, because ActCallArgument
        // builds an aggregate only from the second argument on. It can thus be used directly as
        // the unary operand.
        if (pFunction->getParamCount() == 1) {
            pNode = c.builder.AddUnaryMath(pFunction->getOperatorCode(), pArguments, 0, c.symbols);
            if (pNode == nullptr) {
                TTreeTypedNode* pArgument = Typed(pArguments);
                const TString type = pArgument != nullptr ? pArgument->getNodeType().describe() : TString();
                c.reportError(pArguments != nullptr ? pArguments->getLocation() : uiLine, " wrong operand type",
                              "Internal Error", "built in unary operator function.  Type: %s", type.c_str());
                delete pCall;
                return false;  // ends the parse
            }
        } else {
            pNode = c.builder.setAggregateOp(pArguments, pFunction->getOperatorCode(), uiLine);
        }
        // The declared return type is what counts, so it is assigned over whatever type the
        // builder gave the node.
        pNode->assignType(pFunction->getReturnType());
        r.node = pNode;
    } else {
        r.node = BuildFunctionCall(c, pFunction, bBuiltIn, pArguments, uiLine);
    }
    delete pCall;
    return true;
}

// A reserved name is reported but the symbol is still made. Its void return type is a placeholder:
// the call node takes its type from the declaration that is found later.
void ActFunctionIdentifier(TContext& c, TValue& r, const TValue& id) {
    if (c.checkReservedName(id.line, *id.text)) c.markErrorRecovered();
    r.function = NewCallSymbol(id.text, TType(BasicVoid, QualTemporary, 1), EOpNull);
}

// The symbol's operator, not its name, identifies a constructor. For a structure the return type
// is a copy of the structure's type, which is how the type reaches checkConstructorArgs; other
// constructors carry void.
void ActConstructorIdentifier(TContext& c, TValue& r, const TValue& ctor) {
    (void)c;
    TString* pEmpty = NewPoolString("");
    if (ctor.op == OpConstructStructure && ctor.typeSpec.userType != nullptr)
        r.function = NewCallSymbol(pEmpty, TType(*ctor.typeSpec.userType), OpConstructStructure);
    else
        r.function = NewCallSymbol(pEmpty, TType(BasicVoid, QualTemporary, 1), ctor.op);
}

// Does two jobs per argument: it extends the symbol that is used to find the declaration and
// collects the nodes. For f(a, b), the first call has no comma and keeps a as it is; the second
// joins a and b in an aggregate.
void ActCallArgument(TContext& c, TValue& r, const TValue& header, const TValue* comma, const TValue& arg) {
    TTreeTypedNode* pArgument = Typed(arg.node);
    // Allocated, since the symbol keeps the pointer after this action ends. An argument without a
    // type is entered as void.
    TType* pType = new TType(pArgument != nullptr ? pArgument->getNodeType() : TType(BasicVoid));
    if (pType == nullptr) PoolExhausted();
    TFunctionParam param = {nullptr, pType, 0};
    header.function->addParameter(param);
    r.function = header.function;
    r.node = comma == nullptr ? arg.node : c.builder.appendToAggregate(header.node, arg.node, comma->line);
}

// Reads r.line for the message, so the line must be set in r before the call. The operator is
// stored even after an error.
void ActConstructorName(TContext& c, TValue& r, MUINT32 uiOp) {
    for (const RestrictedConstructor& row : kRestrictedConstructors)
        if (row.op == uiOp) RequireVertexFragment(c, r.line, row.text);
    r.op = uiOp;
}

void ActStructConstructorName(TContext& c, TValue& r, const TValue& typeName) {
    r.op = OpConstructStructure;
    r.typeSpec.setBasic(BasicStruct, AtGlobalLevel(c) ? QualGlobal : QualTemporary, typeName.line);
    // A symbol that is missing or is no variable leaves userType null, and
    // ActConstructorIdentifier then falls back to a void return type. Otherwise userType points at
    // the variable's own type, not at a copy.
    TVariable* pStructure = typeName.symbol != nullptr ? typeName.symbol->asVariable() : nullptr;
    r.typeSpec.userType = pStructure != nullptr ? &pStructure->getType() : nullptr;
}
