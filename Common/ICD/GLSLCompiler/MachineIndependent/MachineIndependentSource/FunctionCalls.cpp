// Resolution of function calls by filing name, and the checking and building
// of constructors.
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/ParseHelper.h"

namespace {

// Result type of a built-in constructor: basic type, size and matrix flag.
struct TConstructorShape {
    MUINT32 basic;
    MINT32 size;
    bool matrix;
};
// Indexed by operator code minus OpConstructInt, so the rows must keep the order of the codes:
// vec3 is row 4, four codes after int. Size is the number of components of a vector, or of rows
// and columns of a matrix.
constexpr TConstructorShape kConstructorShapes[] = {
    {BasicInt, 1, false},   {BasicBool, 1, false},  {BasicFloat, 1, false},  // 130-132
    {BasicFloat, 2, false}, {BasicFloat, 3, false}, {BasicFloat, 4, false},  // vec2-vec4
    {BasicBool, 2, false},  {BasicBool, 3, false},  {BasicBool, 4, false},   // bvec2-bvec4
    {BasicInt, 2, false},   {BasicInt, 3, false},   {BasicInt, 4, false},    // ivec2-ivec4
    {BasicFloat, 2, true},  {BasicFloat, 3, true},  {BasicFloat, 4, true},   // mat2-mat4
};
static_assert(sizeof(kConstructorShapes) / sizeof(kConstructorShapes[0]) == OpConstructMat4 - OpConstructInt + 1,
              "one shape per built-in constructor");
// The count alone would not notice two rows being swapped, so one row from the int vectors and one
// from the matrices are checked for their contents as well.
static_assert(kConstructorShapes[OpConstructIVec3 - OpConstructInt].basic == BasicInt &&
              kConstructorShapes[OpConstructMat3 - OpConstructInt].size == 3);

// One unsigned comparison tests both ends. A code just below OpConstructInt wraps round to
// 4294967295 and fails, OpConstructMat4 gives 14 and passes, and the next code gives 15 and fails.
// Code that indexes the shape table relies on this range.
bool IsBuiltInConstructor(MUINT32 uiOp) { return uiOp - OpConstructInt < 15u; }

// The basic constructor that converts to the element type of a built-in one.
MUINT32 BasicConstructorOf(MUINT32 uiOp) {
    // The index is not checked here; convertConstructorArg tests IsBuiltInConstructor first.
    // Matrices end in the default case with the float vectors, as their elements are floats.
    switch (kConstructorShapes[uiOp - OpConstructInt].basic) {
    case BasicInt: return OpConstructInt;
    case BasicBool: return OpConstructBool;
    default: return OpConstructFloat;
    }
}

const char kFieldCountError[] = "Number of constructor parameters does not match the number of structure fields";

}  // namespace

// Finds the function for a call, or reports why there is none and returns null. Overloads share a
// plain name, so the lookup uses the filing name, and the plain name serves the error messages.
TFunctionSymbol* TParseHelper::resolveFunctionCall(MUINT32 uiLocation, TFunctionSymbol* pCall, MBOOL* pBuiltIn) {
    MBOOL bBuiltIn = 0;
    TSymbol* pSymbol = symbols.find(pCall->getFilingName(), &bBuiltIn, nullptr);
    // Written before the symbol is tested, so the caller's flag has a value even when null is
    // returned.
    if (pBuiltIn != nullptr) *pBuiltIn = bBuiltIn;
    if (pSymbol == nullptr) {
        // A variable of the called name is named as such: overloads are
        // matched by filing name, so a variable is never found by it.
        TSymbol* pPlain = symbols.find(pCall->getName(), nullptr, nullptr);
        if (pPlain != nullptr && !pPlain->isFunctionSymbol())
            reportError(uiLocation, "function name expected", pCall->getName().c_str(), "%s", "");
        else
            reportError(uiLocation, "no matching overloaded function found", pCall->getName().c_str(), "%s", "");
        return nullptr;
    }
    if (!pSymbol->isFunctionSymbol()) {
        reportError(uiLocation, "function name expected", pCall->getName().c_str(), "%s", "");
        return nullptr;
    }
    return pSymbol->asFunction();
}

// Works out the type a constructor yields and checks its arguments by counting components. MTRUE
// means an error was reported. *pType is filled in before the argument checks, so it has the
// result type even when one of them fails.
MBOOL TParseHelper::checkConstructorArgs(MUINT32 uiLocation, TTreeNode* pArguments, TFunctionSymbol& call, MUINT32 uiOp,
                                         TType* pType) {
    if (!IsConstructorCode(uiOp)) {
        reportError(uiLocation, "expected constructor", "Internal Error", "%s", "");
        return MTRUE;
    }

    const bool bStruct = uiOp == OpConstructStructure;
    if (bStruct) {
        const TType& returnType = call.getReturnType();
        static const TString kNoName;
        *pType = TType(returnType.getStruct(), returnType.hasTypeName() ? returnType.getTypeName() : kNoName);
    } else {
        const TConstructorShape& shape = kConstructorShapes[uiOp - OpConstructInt];
        *pType = TType(shape.basic, QualTemporary, shape.size, shape.matrix, false);
    }
    const MINT32 iResultCount = bStruct ? 1 : pType->getComponentCount();

    MINT32 iSum = 0;
    bool bMatrixInMatrix = false, bTooMany = false, bAllConst = true, bArray = false;
    bool bFull = false;
    for (size_t i = 0; i < call.getParamCount(); ++i) {
        const TType& argType = *call.getParam(i).type;
        // Tested before this argument is added, so only an argument that starts after the result
        // is full counts as too many. vec3(vec2, vec2) passes with a sum of 4, as the second one
        // is still needed; vec3(vec3, float) fails at the float.
        if (bFull) bTooMany = true;
        iSum += argType.getComponentCount();
        if (!bStruct && iSum >= iResultCount) bFull = true;
        if (uiOp >= OpConstructMat2 && uiOp <= OpConstructMat4 && argType.isMatrixType()) bMatrixInMatrix = true;
        if (argType.getStorage() != QualConst) bAllConst = false;
        if (argType.isArrayType()) bArray = true;
    }
    // A constructor is itself constant if no argument is non-constant, which is what lets it
    // initialise a const variable in applyInitializer.
    if (bAllConst) pType->setStorage(QualConst);

    if (bArray) {
        reportError(uiLocation, "constructing from a non-dereferenced array", "constructor", "%s", "");
        return MTRUE;
    }
    if (bMatrixInMatrix) {
        reportError(uiLocation, "constructing matrix from matrix", "constructor", "%s", "(reserved)");
        return MTRUE;
    }
    if (bTooMany) {
        reportError(uiLocation, "too many arguments", "constructor", "%s", "");
        return MTRUE;
    }
    // A single component is enough for any built-in constructor, so vec4(1.0) passes with a sum of
    // 1. vec4(vec3) has 3 of 4 components and fails. For a struct, iResultCount is 1 and the
    // fields are matched later by buildConstructor.
    if (iSum != 1 && (iSum < iResultCount || (bStruct && iSum <= 0))) {
        reportError(uiLocation, "not enough data provided for construction", "constructor", "%s", "");
        return MTRUE;
    }
    TTreeTypedNode* pTyped = pArguments != nullptr ? pArguments->asTyped() : nullptr;
    if (pTyped == nullptr) {
        reportError(uiLocation, "constructor argument does not have a type", "constructor", "%s", "");
        return MTRUE;
    }
    // Only built-in constructors refuse a sampler here; a struct's argument is compared with its
    // field type in checkStructConstructorArg.
    if (!bStruct && IsSamplerCode(pTyped->getBasic())) {
        reportError(uiLocation, "cannot convert a sampler", "constructor", "%s", "");
        return MTRUE;
    }
    if (pTyped->getBasic() == BasicVoid) {
        reportError(uiLocation, "cannot convert a void", "constructor", "%s", "");
        return MTRUE;
    }
    return MFALSE;
}

// Turns checked arguments into a constructor node. One argument takes a path of its own, and a
// list is converted child by child before the list itself is given the constructor's operator.
// Null means failure.
TTreeNode* TParseHelper::buildConstructor(TTreeNode* pArguments, const TType* pType, MUINT32 uiOp,
                                          TFunctionSymbol* pCall, MUINT32 uiLocation) {
    if (pArguments == nullptr) return nullptr;
    const bool bStruct = uiOp == OpConstructStructure;
    const TStructFieldList* pFields = nullptr;
    if (bStruct) {
        pFields = pCall != nullptr ? pCall->getReturnType().getStruct() : nullptr;
        if (pFields == nullptr) return nullptr;
    }

    TIntermAggregate* pList = pArguments->asAggregate();
    // EOpNull marks a plain argument list. An aggregate with any other operator, for example
    // vec2(a, b) inside vec4(...), is one argument in its own right and must not be taken apart as
    // a list.
    if (pList == nullptr || pList->getOperator() != EOpNull || pList->getChildren().size() == 1) {
        if (!bStruct) {
            TTreeTypedNode* pNode = convertConstructorArg(pType, uiOp, pArguments, pArguments->getLocation(), MFALSE);
            if (pNode == nullptr) return nullptr;
            TIntermAggregate* pOuter = pNode->asAggregate();
            if (pOuter != nullptr && !pOuter->getChildren().empty()) {
                TTreeNode* pFirst = pOuter->getChildren()[0];
                // In vec3(vec4(1.0, 2.0, 3.0, 4.0)) the first child is itself a constructor of
                // constants, so finishConstructor gets both the outer and the inner node to
                // combine them.
                if (allChildrenConstant(pFirst))
                    return builder.finishConstructor(pOuter, *pType, pFirst->asAggregate());
            }
            return pNode;
        }
        if (pFields->size() == 1)
            return checkStructConstructorArg(pArguments, *(*pFields)[0].type, 1, pArguments->getLocation(), MFALSE);
        reportError(uiLocation, kFieldCountError, "constructor", "%s", "");
        return nullptr;
    }

    TNodeSequence& children = pList->getChildren();
    // Fields and arguments are paired by position in the loop below, so unequal counts have to
    // stop here, before an index could run past the field list.
    if (bStruct && pFields->size() != children.size()) {
        reportError(uiLocation, kFieldCountError, "constructor", "%s", "");
        return nullptr;
    }
    if (children.empty()) return builder.setAggregateOp(pList, uiOp, uiLocation);

    const MUINT32 uiListLocation = pList->getLocation();
    MINT32 iPosition = 0;
    // The size is read again on every pass because flattenConstructorArgument is handed the list
    // itself.
    for (MINT32 i = 0; i < static_cast<MINT32>(children.size()); ++i) {
        TTreeNode* pChild = children[static_cast<size_t>(i)];
        TTreeTypedNode* pConverted = bStruct
                                         ? checkStructConstructorArg(pChild, *(*pFields)[static_cast<size_t>(i)].type,
                                                                     i + 1, uiListLocation, MTRUE)
                                         : convertConstructorArg(pType, uiOp, pChild, uiListLocation, MTRUE);
        // The failure has already been reported. Going on to the next argument lets one run report
        // errors in the others too.
        if (pConverted == nullptr) continue;
        // A nested constructor of constants, such as vec2(1.0, 2.0) in vec4(vec2(1.0, 2.0), x, y),
        // is passed on for flattening instead of being stored as one child.
        if (!bStruct && allChildrenConstant(pConverted)) {
            iPosition = i;
            builder.flattenConstructorArgument(children, *pType, i, iPosition, pConverted->asAggregate());
            continue;
        }
        children[static_cast<size_t>(i)] = pConverted;
    }
    return builder.setAggregateOp(pList, uiOp, uiLocation);
}

// Converts an argument to the element type of the constructor: for ivec3(v) with a float vector v
// the conversion asked for is OpConstructInt. With bSubset the caller owns the surrounding list,
// so the converted argument is returned without a constructor around it.
TTreeTypedNode* TParseHelper::convertConstructorArg(const TType* pType, MUINT32 uiOp, TTreeNode* pNode,
                                                    MUINT32 uiLocation, MBOOL bSubset) {
    if (!IsBuiltInConstructor(uiOp)) {
        reportError(uiLocation, "unsupported construction", "", "%s", "");
        markErrorRecovered();
        return nullptr;
    }
    TTreeTypedNode* pConverted = builder.AddUnaryMath(BasicConstructorOf(uiOp), pNode, pNode->getLocation(), symbols);
    if (pConverted == nullptr) {
        reportError(uiLocation, "can't convert", "constructor", "%s", "");
        return nullptr;
    }
    if (bSubset) return pConverted;
    // If a new node already has the wanted type, as in float(i) with an int i, the conversion is
    // the whole constructor. An unchanged node or one of another size, as in vec3(f), still needs
    // the constructor operator.
    if (pConverted != pNode && pConverted->getNodeType() == *pType) return pConverted;
    return builder.setAggregateOp(pConverted, uiOp, uiLocation);
}

// Struct fields take no conversion at all: an int argument for a float field is an error.
// iArgument counts from 1 and is used only in the message.
TTreeTypedNode* TParseHelper::checkStructConstructorArg(TTreeNode* pNode, const TType& fieldType, MINT32 iArgument,
                                                        MUINT32 uiLocation, MBOOL bSubset) {
    TTreeTypedNode* pTyped = pNode != nullptr ? pNode->asTyped() : nullptr;
    if (pTyped != nullptr && pTyped->getNodeType() == fieldType)
        return bSubset ? pTyped : builder.setAggregateOp(pTyped, OpConstructStructure, uiLocation);
    reportError(uiLocation, "", "constructor", "cannot convert parameter %d from '%s' to '%s'", iArgument,
                GetBasicTypeName(pTyped != nullptr ? pTyped->getBasic() : static_cast<MUINT32>(BasicVoid)),
                GetBasicTypeName(fieldType.getBasic()));
    markErrorRecovered();
    return nullptr;
}

// True for a built-in constructor whose children are all constant nodes, including one with no
// children. Struct constructors and plain lists give MFALSE, so buildConstructor may use the node
// as an aggregate after a true answer.
MBOOL TParseHelper::allChildrenConstant(TTreeNode* pNode) {
    TIntermAggregate* pAggregate = pNode != nullptr ? pNode->asAggregate() : nullptr;
    if (pAggregate == nullptr || !IsBuiltInConstructor(pAggregate->getOperator())) return MFALSE;
    for (TTreeNode* pChild : pAggregate->getChildren()) {
        TTreeTypedNode* pTyped = pChild != nullptr ? pChild->asTyped() : nullptr;
        if (pTyped == nullptr || pTyped->asConstant() == nullptr) return MFALSE;
    }
    return MTRUE;
}
