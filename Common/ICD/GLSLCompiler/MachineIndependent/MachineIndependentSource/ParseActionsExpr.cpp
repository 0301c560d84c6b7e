// Expression actions: identifiers and literals, indexing, field selection and
// swizzles, the unary, binary, conditional, assignment and comma operators.
// A failing expression is reported and replaced by a stand-in node (its left
// operand, the operand, a constant 0.0 or false), so the parse goes on.
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/ParseActions.h"

#include <stdlib.h>

namespace {

TTreeTypedNode* Typed(TTreeNode* pNode) { return pNode != nullptr ? pNode->asTyped() : nullptr; }

// The description of a node's type for messages (D(n)).
TString Describe(TTreeNode* pNode) {
    // A node without a type gives an empty text, so the error paths can describe an operand
    // without testing it first.
    TTreeTypedNode* pTyped = Typed(pNode);
    return pTyped != nullptr ? pTyped->getNodeType().describe() : TString();
}

// The first value of a constant node as an int; false when the node is not a constant with values.
bool ConstantIndex(TTreeTypedNode* pIndex, MINT32* pValue) {
    // The value is written only when the result is true; otherwise the caller's variable keeps
    // what it held. A constant of several components yields its first.
    if (pIndex == nullptr || pIndex->getStorage() != QualConst) return false;
    TTreeConstantNode* pConstant = pIndex->asConstant();
    if (pConstant == nullptr || pConstant->getValues() == nullptr) return false;
    *pValue = pConstant->getValues()[0].getInt();
    return true;
}

enum Restriction : MUINT32 { NoRestriction, VertexFragmentOnly, PackUnpackOnly };
enum Failure : MUINT32 { FailToLeft, FailToFalse };

struct BinaryOperator {
    MUINT32 op;
    const char* text;
    Restriction restriction;
    Failure failure;
};

// ActBinary finds the row by operator code; the text serves only for messages. The arithmetic,
// shift and bit operators fall back to the left operand, the comparisons and logical operators to
// false.
constexpr BinaryOperator kBinaryOperators[] = {
    {OpComponentWiseMultiply, "*", VertexFragmentOnly, FailToLeft},
    {OpDivide, "/", VertexFragmentOnly, FailToLeft},
    {OpMod, "%", PackUnpackOnly, FailToLeft},
    {OpAdd, "+", NoRestriction, FailToLeft},
    {OpSubtract, "-", NoRestriction, FailToLeft},
    {OpLeftShift, "<<", PackUnpackOnly, FailToLeft},
    {OpRightShift, ">>", PackUnpackOnly, FailToLeft},
    {OpCompareLessThan, "<", NoRestriction, FailToFalse},
    {OpCompareGreaterThan, ">", NoRestriction, FailToFalse},
    {OpCompareLessThanOrEqual, "<=", NoRestriction, FailToFalse},
    {OpCompareGreaterThanOrEqual, ">=", NoRestriction, FailToFalse},
    {OpCompareEqual, "==", NoRestriction, FailToFalse},
    {OpCompareNotEqual, "!=", NoRestriction, FailToFalse},
    {OpBitwiseAnd, "&", PackUnpackOnly, FailToLeft},
    {OpExclusiveOr, "^", PackUnpackOnly, FailToLeft},
    {OpInclusiveOr, "|", PackUnpackOnly, FailToLeft},
    {OpLogicalAnd, "&&", NoRestriction, FailToFalse},
    {OpLogicalXor, "^^", NoRestriction, FailToFalse},
    {OpLogicalOr, "||", NoRestriction, FailToFalse},
};
static_assert(sizeof(kBinaryOperators) / sizeof(kBinaryOperators[0]) == 19, "one row per binary rule");

struct AssignmentOperator {
    MUINT32 op;
    const char* text;
    Restriction restriction;
};

// Has no failure column, because ActAssign always falls back to its left operand.
constexpr AssignmentOperator kAssignmentOperators[] = {
    {OpAssign, "=", NoRestriction},
    {OpMultiplyAssign, "*=", VertexFragmentOnly},
    {OpDivideAssign, "/=", VertexFragmentOnly},
    {OpModAssign, "%=", PackUnpackOnly},
    {OpAddAssign, "+=", NoRestriction},
    {OpSubtractAssign, "-=", NoRestriction},
    {OpLeftShiftAssign, "<<=", PackUnpackOnly},
    {OpRightShiftAssign, ">>=", PackUnpackOnly},
    {OpAndAssign, "&=", PackUnpackOnly},
    {OpExclusiveOrAssign, "^=", PackUnpackOnly},
    {OpOrAssign, "|=", PackUnpackOnly},
};
static_assert(sizeof(kAssignmentOperators) / sizeof(kAssignmentOperators[0]) == 11,
              "one row per assignment operator rule");

// Reports a use in the wrong stage but does not stop it: the caller goes on to build the node, so
// operand errors in the same expression are still found.
void ApplyRestriction(TContext& c, Restriction restriction, MUINT32 uiLine, const char* pszText) {
    if (restriction == VertexFragmentOnly) RequireVertexFragment(c, uiLine, pszText);
    if (restriction == PackUnpackOnly) RequirePackUnpack(c, uiLine, pszText);
}

// The element type of an indexed base (an element of an array is never const).
TType ElementType(TTreeTypedNode* pBase) {
    // Arrays have to be tested before matrices and vectors, because an array of vec4 also has a
    // vector size. Indexing vec4[2] gives vec4, mat3 gives vec3, and vec3 gives float.
    const TType& base = pBase->getNodeType();
    // Only constness is inherited. A column of a uniform matrix, for instance, is typed as a
    // temporary.
    const MUINT32 uiStorage = base.getStorage() == QualConst ? QualConst : QualTemporary;
    if (base.isArrayType() && base.getStruct() != nullptr) {
        // The element shares the array's field list, but its size is computed again for a single
        // structure, and the type name is copied if there is one.
        TType element(BasicStruct, QualTemporary, 1);
        element.setStruct(base.getStruct());
        element.computeStructSize(base.getStruct());
        if (base.hasTypeName()) element.storeTypeName(base.getTypeName());
        return element;
    }
    if (base.isArrayType())
        return TType(base.getBasic(), QualTemporary, base.getVectorSize(), base.isMatrixType() != 0);
    if (base.isMatrixType()) return TType(base.getBasic(), uiStorage, base.getVectorSize());
    if (base.isVectorType()) return TType(base.getBasic(), uiStorage, 1);
    // Neither array, matrix nor vector: ActIndex has already reported this, and the base type
    // serves as the element type.
    return base;
}

}  // namespace

// ---------------------------------------------------------------------------

void RequireVertexFragment(TContext& c, MUINT32 uiLine, const char* pszText) {
    // Relies on the order of the stage values: the vertex and fragment stages must not be numbered
    // above LanguageFragment, and the other stages must be.
    if (c.stage > LanguageFragment)
        ReportAndMark(c, uiLine, " supported in vertex/fragment shaders only ", pszText, "");
}

void RequirePackUnpack(TContext& c, MUINT32 uiLine, const char* pszText) {
    if (c.stage != LanguagePack && c.stage != LanguageUnpack)
        ReportAndMark(c, uiLine, " supported in pack/unpack shaders only ", pszText, "");
}

void ReportAndMark(TContext& c, MUINT32 uiLine, const char* pszReason, const char* pszToken, const char* pszExtra) {
    // The extra text goes in as an argument of "%s" and not as the format itself, so a percent
    // sign in it is printed literally.
    c.reportError(uiLine, pszReason, pszToken, "%s", pszExtra);
    c.markErrorRecovered();
}

namespace {

// Shared by the three makers below. uiWord is the bit pattern of the value, not a number to
// convert; uiBasic says how it is to be read.
TTreeConstantNode* MakeScalarConstant(TContext& c, MUINT32 uiBasic, MUINT32 uiWord, MUINT32 uiLine) {
    void* pv = PoolNew(sizeof(TConstantCell));
    if (pv == nullptr) PoolExhausted();
    TConstantCell* pCell = static_cast<TConstantCell*>(pv);
    // The cell is raw pool memory that no constructor has run on, so the word must be stored
    // before the node is built.
    pCell->setWord(uiWord);
    return c.builder.makeConstant(pCell, TType(uiBasic, QualConst, 1), uiLine);
}

}  // namespace

TTreeConstantNode* MakeIntConstant(TContext& c, MINT32 iValue, MUINT32 uiLine) {
    // The cast keeps the bits of a negative value: -1 is stored as 0xFFFFFFFF and reads back as
    // -1.
    return MakeScalarConstant(c, BasicInt, static_cast<MUINT32>(iValue), uiLine);
}

TTreeConstantNode* MakeFloatConstant(TContext& c, MFLOAT32 fValue, MUINT32 uiLine) {
    // A local cell serves to get at the bits of the float: 1.0 becomes the word 0x3F800000. A
    // plain cast to an integer would store 1 instead.
    TConstantCell cell;
    cell.setFloat(fValue);
    return MakeScalarConstant(c, BasicFloat, cell.getWord(), uiLine);
}

TTreeConstantNode* MakeBoolConstant(TContext& c, MBOOL bValue, MUINT32 uiLine) {
    // Any nonzero value is stored as exactly 1.
    return MakeScalarConstant(c, BasicBool, bValue ? 1u : 0u, uiLine);
}

// ---------------------------------------------------------------------------

void ActVariableIdentifier(TContext& c, TValue& r, const TValue& id) {
    TSymbol* pSymbol = id.symbol;
    TVariable* pVariable = nullptr;
    if (pSymbol == nullptr) {
        ReportAndMark(c, id.line, "undeclared identifier", id.text->c_str(), "");
        // Declared on the spot as a float, so that later uses are not reported again.
        pVariable = new TVariable(id.text, TType(BasicFloat, QualTemporary, 1));
        if (pVariable == nullptr) PoolExhausted();
        c.symbols.insert(pVariable);
    } else if (!pSymbol->isVariableSymbol()) {
        // The name is already taken by another kind of symbol, so no variable is declared for it.
        // A float symbol node with id 0 stands in, and each further use is reported again.
        ReportAndMark(c, id.line, "variable expected", id.text->c_str(), "");
        r.node = c.builder.makeSymbol(0, *id.text, TType(BasicFloat, QualTemporary, 1), id.line);
        return;
    } else {
        pVariable = pSymbol->asVariable();
    }

    const TType& type = pVariable->getType();
    // A constant is replaced by its values on the spot. Indexing and field selection depend on
    // this, since they fold only operands whose storage is QualConst.
    if (type.getStorage() == QualConst)
        r.node = c.builder.makeConstant(pVariable->getConstantValues(), TType(type), id.line);
    else
        r.node = c.builder.makeSymbol(pVariable->getSymbolId(), pVariable->getName(), type, id.line);
}

void ActIntConstant(TContext& c, TValue& r, const TValue& v) {
    // The value is widened first, because the absolute value of the smallest 32-bit integer does
    // not fit in 32 bits. 65535 passes and 65536 is reported; the node holds the full value either
    // way.
    if (llabs(static_cast<long long>(v.intValue)) > 65535)
        ReportAndMark(c, v.line, " integer constant overflow", "", "");
    r.node = MakeIntConstant(c, v.intValue, v.line);
}

void ActFloatConstant(TContext& c, TValue& r, const TValue& v) { r.node = MakeFloatConstant(c, v.floatValue, v.line); }

void ActBoolConstant(TContext& c, TValue& r, const TValue& v) { r.node = MakeBoolConstant(c, v.boolValue, v.line); }

// Chooses among three results: a folded constant when base and index are both constant, a direct
// index for a constant index, and an indirect index otherwise. The node is then given the element
// type worked out from the base.
void ActIndex(TContext& c, TValue& r, const TValue& base, const TValue& bracket, const TValue& index) {
    TTreeTypedNode* pBase = Typed(base.node);
    TTreeTypedNode* pIndex = Typed(index.node);
    const MUINT32 uiLine = bracket.line;
    // An operand without a type gives a float 0.0 with no further message from here.
    if (pBase == nullptr || pIndex == nullptr) {
        r.node = MakeFloatConstant(c, 0.0f, uiLine);
        return;
    }
    TType& baseType = pBase->getNodeType();
    const bool bArray = baseType.isArrayType() != 0;
    const bool bMatrix = baseType.isMatrixType() != 0;
    const bool bVector = baseType.isVectorType() != 0;

    // Only reported; the code below still runs, and ElementType then returns the type of the base
    // itself.
    if (!bArray && !bMatrix && !bVector) {
        TTreeSymbolNode* pSymbol = pBase->asSymbol();
        ReportAndMark(c, uiLine, " left of '[' is not of type array, matrix, or vector ",
                      pSymbol != nullptr ? pSymbol->getSymbolName().c_str() : "expression", "");
    }

    const bool bBaseConst = baseType.getStorage() == QualConst;
    MINT32 n = 0;
    // n is meaningful only while bIndexConst is true; the initial 0 must not be taken for an
    // index.
    const bool bIndexConst = ConstantIndex(pIndex, &n);
    TTreeTypedNode* pResult = nullptr;

    // Arrays are kept out of the folding, in line with ElementType, which never types an array
    // element as const.
    if (bBaseConst && !bArray && bIndexConst) {
        if (bVector) {
            // A selection of one component: index 2 gives offsets {2, 0, 0, 0} and count 1.
            TVectorSelection selection = {{n, 0, 0, 0}, 1};
            pResult = c.addConstVectorNode(selection, pBase, uiLine);
        } else if (bMatrix) {
            pResult = c.foldConstMatrixColumn(n, pBase, uiLine);
        } else {
            // A constant scalar, already reported above: the base itself is the result.
            pResult = pBase;
        }
    } else if (bIndexConst) {
        // Negative constant indices are out of range as well.
        if ((bVector || bMatrix) && !bArray && (n < 0 || baseType.getVectorSize() <= n)) {
            // For a vec3 the indices 0 to 2 are accepted and 3 is reported. The base node then
            // stands in for the element and is given the element type further down.
            c.reportError(uiLine, "", "[", "field selection out of range '%d'", n);
            c.markErrorRecovered();
            pResult = pBase;
        } else {
            if (bArray && baseType.getArrayLength() > 0) {
                // With length 4, indices 0 to 3 pass. Unlike the vector case, the index node is
                // still built after the error.
                if (n < 0 || n >= baseType.getArrayLength()) {
                    c.reportError(uiLine, "", "[", "array index out of range '%d'", n);
                    c.markErrorRecovered();
                }
            } else if (bArray) {
                // An array without a size keeps track of how far constant indices reach. If the
                // recorded maximum is 5, index 3 is already covered and 0 is passed with flag 0;
                // index 5 is not covered and is passed with flag 1.
                if (n < 0) {
                    c.reportError(uiLine, "", "[", "array index out of range '%d'", n);
                    c.markErrorRecovered();
                } else if (baseType.getMaxArrayLength() > n) {
                    if (c.noteArrayIndex(pBase->asSymbol(), baseType, 0, 0, uiLine)) c.markErrorRecovered();
                } else if (c.noteArrayIndex(pBase->asSymbol(), baseType, n, 1, uiLine)) {
                    c.markErrorRecovered();
                }
            }
            pResult = c.builder.makeIndex(OpDirectIndex, pBase, pIndex, uiLine);
        }
    } else {
        // A variable index says nothing about how large the array must be, so the size has to be
        // known by now. The index node is built even after the error.
        if (bArray && baseType.getArrayLength() == 0) {
            ReportAndMark(c, uiLine, "", "[",
                          "array must be redeclared with a size before being indexed with a variable");
        }
        pResult = c.builder.makeIndex(OpIndirectIndex, pBase, pIndex, uiLine);
    }

    // Folding or building can fail. The float constant then keeps its own type and skips the
    // element typing below.
    if (pResult == nullptr) {
        r.node = MakeFloatConstant(c, 0.0f, uiLine);
        return;
    }
    // An element chosen at run time is no constant, even out of a constant
    // vector or matrix: a later selection out of it must not be folded.
    TType element = ElementType(pBase);
    if (!bIndexConst && element.getStorage() == QualConst) element.setStorage(QualTemporary);
    // The element type was computed before this line on purpose: pResult can be pBase itself, and
    // assigning first would change the type it is derived from.
    pResult->assignType(element);
    r.node = pResult;
}

// The node is passed on even when it is no integer, so the indexing action still has an operand to
// work with.
void ActIntegerExpression(TContext& c, TValue& r, const TValue& v) {
    if (TTreeTypedNode* pNode = Typed(v.node))
        if (c.checkInteger(pNode, "[]")) c.markErrorRecovered();
    r.node = v.node;
}

// Resolves the name after a dot by the type of its left side: vector components, matrix elements
// or a structure field. Constant vectors and structures are folded; other selections become index
// nodes.
void ActFieldSelection(TContext& c, TValue& r, const TValue& base, const TValue& dot, const TValue& field) {
    TTreeTypedNode* pBase = Typed(base.node);
    const TString& fields = *field.text;
    const MUINT32 uiFieldLine = field.line;
    const MUINT32 uiDot = dot.line;
    // Set first so that each early return below leaves the base as the result.
    r.node = base.node;
    if (pBase == nullptr) return;
    TType& baseType = pBase->getNodeType();

    // Does not return: an array of vectors, for example, is then treated as if it were a vector.
    if (baseType.isArrayType()) ReportAndMark(c, uiFieldLine, "cannot apply dot operator to an array", ".", "");

    if (baseType.isVectorType()) {
        TVectorSelection selection = {{0, 0, 0, 0}, 0};
        // A selector that cannot be decoded is replaced by the first component, so the result
        // still has a valid type.
        if (!c.decodeVectorFields(fields, baseType.getVectorSize(), selection, uiFieldLine)) {
            selection.offsets[0] = 0;
            selection.count = 1;
            c.markErrorRecovered();
        }
        // A constant stays a constant: zx on a const vec3 gives a const vec2 with offsets 2 and 0.
        if (baseType.getStorage() == QualConst) {
            TTreeTypedNode* pFolded = c.addConstVectorNode(selection, pBase, uiFieldLine);
            if (pFolded == nullptr) {
                c.markErrorRecovered();
                return;
            }
            pFolded->assignType(TType(baseType.getBasic(), QualConst, selection.count));
            r.node = pFolded;
        } else if (selection.count == 1) {
            // A single component is the same as an index: v.y becomes a direct index with constant
            // 1, like v[1].
            TTreeBinaryNode* pNode =
                c.builder.makeIndex(OpDirectIndex, pBase, MakeIntConstant(c, selection.offsets[0], uiFieldLine), uiDot);
            pNode->assignType(TType(baseType.getBasic(), QualTemporary, 1));
            r.node = pNode;
        } else {
            TIntermAggregate* pSwizzle = c.builder.makeSwizzle(selection, uiFieldLine);
            TTreeBinaryNode* pNode = c.builder.makeIndex(OpVectorSwizzle, pBase, pSwizzle, uiDot);
            // The size is the length of the text, one letter per component, so zyx gives 3. After
            // a failed decode the count is 1 and the branch above is taken, so this text has been
            // decoded.
            pNode->assignType(TType(baseType.getBasic(), QualTemporary, static_cast<MINT32>(fields.size())));
            r.node = pNode;
        }
        return;
    }

    if (baseType.isMatrixType()) {
        TMatrixSelection selection = {0, 0, 0, 0};
        if (!c.decodeMatrixFields(fields, baseType.getVectorSize(), selection, uiFieldLine)) {
            // The failed decode may have filled in part of the selection, so all of it is reset;
            // the element at column 0, row 0 is used.
            selection = {0, 0, 0, 0};
            c.markErrorRecovered();
        }
        const MINT32 iSize = baseType.getVectorSize();
        // A whole row or column is reported as an error, and a direct index 0 typed as a vector of
        // the matrix size stands in for it.
        if (selection.wholeRow || selection.wholeColumn) {
            ReportAndMark(c, uiDot, " non-scalar fields not implemented yet", ".", "");
            TTreeBinaryNode* pNode =
                c.builder.makeIndex(OpDirectIndex, pBase, MakeIntConstant(c, 0, uiFieldLine), uiDot);
            pNode->assignType(TType(baseType.getBasic(), QualTemporary, iSize));
            r.node = pNode;
        } else {
            // Elements are counted column by column: in a mat3, column 2 and row 1 give 2 * 3 + 1
            // = 7.
            const MINT32 iElement = selection.column * iSize + selection.row;
            TTreeBinaryNode* pNode =
                c.builder.makeIndex(OpDirectIndex, pBase, MakeIntConstant(c, iElement, uiFieldLine), uiDot);
            pNode->assignType(TType(baseType.getBasic(), QualTemporary, 1));
            r.node = pNode;
        }
        return;
    }

    if (baseType.getBasic() == BasicStruct) {
        const TStructFieldList* pFields = baseType.getStruct();
        if (pFields == nullptr) {
            ReportAndMark(c, uiDot, "structure has no fields", "Internal Error", "");
            return;
        }
        // Stays -1 when no field matches. The search stops at the first match, which decides
        // between duplicate names.
        MINT32 iPosition = -1;
        for (size_t i = 0; i < pFields->size(); ++i) {
            const TType& fieldType = *(*pFields)[i].type;
            if (fieldType.hasFieldName() && fieldType.getFieldName() == fields) {
                iPosition = static_cast<MINT32>(i);
                break;
            }
        }
        if (iPosition < 0) {
            ReportAndMark(c, uiDot, " no such field in structure", fields.c_str(), "");
            return;
        }
        const TType& fieldType = *(*pFields)[static_cast<size_t>(iPosition)].type;
        if (baseType.getStorage() == QualConst) {
            TTreeTypedNode* pFolded = c.foldConstStructField(fields, pBase, uiDot);
            if (pFolded == nullptr) {
                c.markErrorRecovered();
                return;
            }
            pFolded->assignType(fieldType);
            // Must follow assignType, which brings in the field's own storage. Without it, a
            // further selection out of this constant would not be folded.
            pFolded->getNodeType().setStorage(QualConst);
            r.node = pFolded;
        } else {
            // The index is the field's position in the list: with fields a and b, selecting b
            // gives 1.
            TTreeBinaryNode* pNode = c.builder.makeIndex(OpDirectIndexForStructure, pBase,
                                                         MakeIntConstant(c, iPosition, uiFieldLine), uiDot);
            pNode->assignType(TType(fieldType));
            r.node = pNode;
        }
        return;
    }

    // Scalars and other types without fields end here; r.node is still the base.
    ReportAndMark(c, uiDot, " field selection requires structure, vector, or matrix on left hand side", fields.c_str(),
                  "");
}

// ---------------------------------------------------------------------------

namespace {

// AddUnaryMath returns null when the operator does not fit the operand. The operand then becomes
// the result, so the expression keeps a node.
void BuildUnary(TContext& c, TValue& r, MUINT32 uiOp, const char* pszText, TTreeNode* pOperand, MUINT32 uiLine) {
    r.node = c.builder.AddUnaryMath(uiOp, pOperand, uiLine, c.symbols);
    if (r.node == nullptr) {
        const TString operand = Describe(pOperand);
        c.reportUnaryOperandError(uiLine, pszText, operand.c_str());
        c.markErrorRecovered();
        r.node = pOperand;
    }
}

}  // namespace

// An operand that cannot be assigned to is reported, but the node is built anyway, so one
// expression may give both an l-value and an operand type error.
void ActIncDec(TContext& c, TValue& r, MUINT32 uiOp, const TValue& operand, MUINT32 uiLine) {
    const char* pszText = (uiOp == OpPostIncrement || uiOp == OpPreIncrement) ? "++" : "--";
    if (c.checkLValue(uiLine, pszText, Typed(operand.node))) c.markErrorRecovered();
    BuildUnary(c, r, uiOp, pszText, operand.node, uiLine);
}

void ActUnary(TContext& c, TValue& r, const TValue& op, const TValue& operand) {
    // This operator has no effect on the value, so the operand is returned without a new node or a
    // type check.
    if (op.op == EOpNull) {
        r.node = operand.node;
        return;
    }
    const char* pszText = op.op == OpNegateValue         ? "-"
                          : op.op == OpNegateConditional ? "!"
                          : op.op == OpBitwiseNot        ? "~"
                                                         : "";
    BuildUnary(c, r, op.op, pszText, operand.node, op.line);
}

// Needs r.line to be set beforehand, as it is the line given in the stage message.
void ActUnaryOperator(TContext& c, TValue& r, MUINT32 uiOp) {
    if (uiOp == OpBitwiseNot) RequirePackUnpack(c, r.line, "~");
    r.op = uiOp;
}

// One action for all binary operators; what differs between them comes from the row in
// kBinaryOperators. A code without a row leaves r unchanged.
void ActBinary(TContext& c, TValue& r, MUINT32 uiOp, const TValue& left, const TValue& op, const TValue& right) {
    const BinaryOperator* pRow = nullptr;
    for (const BinaryOperator& row : kBinaryOperators)
        if (row.op == uiOp) pRow = &row;
    if (!GLSL_ASSERT(pRow != nullptr)) return;
    const MUINT32 uiLine = op.line;
    ApplyRestriction(c, pRow->restriction, uiLine, pRow->text);
    // Null means that the operand types do not fit the operator or each other; everything after
    // the return deals with that case.
    r.node = c.builder.makeBinary(uiOp, Typed(left.node), Typed(right.node), uiLine, c.symbols);
    if (r.node != nullptr) return;
    // Named strings, because the report receives pointers into them.
    const TString leftText = Describe(left.node), rightText = Describe(right.node);
    c.reportBinaryOperandError(uiLine, pRow->text, leftText.c_str(), rightText.c_str());
    c.markErrorRecovered();
    r.node = pRow->failure == FailToLeft ? left.node : MakeBoolConstant(c, 0, uiLine);
}

void ActConditional(TContext& c, TValue& r, const TValue& cond, const TValue& question, const TValue& whenTrue,
                    const TValue& whenFalse) {
    const MUINT32 uiLine = question.line;
    if (c.checkBoolNode(uiLine, Typed(cond.node))) c.markErrorRecovered();
    TTreeTypedNode* pTrue = Typed(whenTrue.node);
    TTreeTypedNode* pFalse = Typed(whenFalse.node);
    r.node = c.builder.makeTernary(Typed(cond.node), pTrue, pFalse, uiLine, c.symbols);
    // A node from the builder is not enough: both branches must also have the same type. For "b ?
    // 1.0 : v" with a vec2 v, the types float and vec2 differ, so the error is reported and v
    // becomes the result.
    if (r.node != nullptr && pTrue != nullptr && pFalse != nullptr && pTrue->getNodeType() == pFalse->getNodeType())
        return;
    const TString trueText = Describe(whenTrue.node), falseText = Describe(whenFalse.node);
    c.reportBinaryOperandError(uiLine, ":", trueText.c_str(), falseText.c_str());
    c.markErrorRecovered();
    r.node = whenFalse.node;
}

// A left side that cannot be assigned to does not stop the action. The assignment is still built,
// which lets a type conflict with the right side be reported as well.
void ActAssign(TContext& c, TValue& r, const TValue& left, const TValue& op, const TValue& right) {
    const MUINT32 uiLine = op.line;
    if (c.checkLValue(uiLine, "assign", Typed(left.node))) c.markErrorRecovered();
    r.node = c.builder.makeAssign(op.op, Typed(left.node), Typed(right.node), uiLine);
    if (r.node != nullptr) return;
    const TString leftText = Describe(left.node), rightText = Describe(right.node);
    c.reportConversionError(uiLine, "assign", leftText.c_str(), rightText.c_str());
    c.markErrorRecovered();
    // The left operand has the type the assignment would have had, so an enclosing expression can
    // be checked as usual.
    r.node = left.node;
}

// Checks the stage at the operator itself, before the right side is known, and stores the code for
// ActAssign. r.line must already be set.
void ActAssignmentOperator(TContext& c, TValue& r, MUINT32 uiOp) {
    for (const AssignmentOperator& row : kAssignmentOperators)
        if (row.op == uiOp) ApplyRestriction(c, row.restriction, r.line, row.text);
    r.op = uiOp;
}

void ActComma(TContext& c, TValue& r, const TValue& left, const TValue& comma, const TValue& right) {
    r.node = c.builder.makeComma(Typed(left.node), Typed(right.node), comma.line);
    if (r.node != nullptr) return;
    const TString leftText = Describe(left.node), rightText = Describe(right.node);
    c.reportBinaryOperandError(comma.line, ",", leftText.c_str(), rightText.c_str());
    c.markErrorRecovered();
    r.node = right.node;
}

// Only checks and reports: a non-constant node is passed on unchanged, so code that uses the
// result must still test for a constant, as ActStructDeclarator does.
void ActConstantExpression(TContext& c, TValue& r, const TValue& v) {
    if (TTreeTypedNode* pNode = Typed(v.node))
        if (c.checkConstant(pNode)) c.markErrorRecovered();
    r.node = v.node;
}
