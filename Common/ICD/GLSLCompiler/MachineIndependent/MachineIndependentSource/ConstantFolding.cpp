// Folding of operators over constant operands into new constant nodes.
//
// Integer arithmetic wraps modulo 2^32 and is done on unsigned words, so no
// operand (the smallest int divided by -1, a shift by any count) can trap or
// be undefined. Float arithmetic is rounded to single precision at each step.
#include <float.h>
#include <stdint.h>
#include <string.h>

#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/Intermediate.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/SymbolTable.h"

namespace {

const char kDivideByZero[] = "Divide by zero error during constant folding";
const char kInvalidOperator[] = "Invalid operator for constant folding";
const char kOrMessage[] = "Constant folding cannot be done for \"||\"";
const char kXorMessage[] = "Constant folding cannot be done for \"^^\"";
const char kAndMessage[] = "Constant folding cannot be done for \"&&\"";

TConstantCell* NewCells(MINT32 iCount) {
    if (iCount < 1) iCount = 1;
    void* pv = PoolNew(sizeof(TConstantCell) * static_cast<size_t>(iCount));
    if (pv == nullptr) PoolExhausted();
    return static_cast<TConstantCell*>(pv);
}

TConstantCell IntCell(MINT32 i) {
    TConstantCell c;
    c.setInt(i);
    return c;
}
TConstantCell WordCell(MUINT32 w) {
    TConstantCell c;
    c.setWord(w);
    return c;
}
TConstantCell FloatCell(MFLOAT32 f) {
    TConstantCell c;
    c.setFloat(f);
    return c;
}
TConstantCell BoolCell(bool b) {
    TConstantCell c;
    c.setBool(b ? MTRUE : MFALSE);
    return c;
}

MINT32 WrapInt(MUINT32 w) { return static_cast<MINT32>(w); }

// Truncating quotient of two ints, b not 0; the smallest int divided by -1 wraps to itself.
MINT32 IntQuotient(MINT32 a, MINT32 b) {
    if (b == -1) return WrapInt(0u - static_cast<MUINT32>(a));
    return a / b;
}
// Remainder with the sign of a, b not 0; the smallest int modulo -1 is 0.
MINT32 IntRemainder(MINT32 a, MINT32 b) {
    if (b == -1) return 0;
    return a % b;
}

// One division of the vector and component-wise forms: a zero divisor gives
// the largest value of the kind and the warning, and folding goes on.
TConstantCell DivideCells(MUINT32 uiBasic, TConstantCell a, TConstantCell b, TInfoStream& sink, MUINT32 uiLocation) {
    if (uiBasic == BasicInt) {
        if (b.getInt() == 0) {
            sink.writeMessage(SeverityWarning, kDivideByZero, uiLocation);
            return IntCell(INT32_MAX);
        }
        return IntCell(IntQuotient(a.getInt(), b.getInt()));
    }
    if (b.getFloat() == 0.0f) {
        sink.writeMessage(SeverityWarning, kDivideByZero, uiLocation);
        return FloatCell(FLT_MAX);
    }
    return FloatCell(a.getFloat() / b.getFloat());
}

TConstantCell AddCells(MUINT32 uiBasic, TConstantCell a, TConstantCell b) {
    if (uiBasic == BasicInt) return WordCell(a.getWord() + b.getWord());
    return FloatCell(a.getFloat() + b.getFloat());
}
TConstantCell SubtractCells(MUINT32 uiBasic, TConstantCell a, TConstantCell b) {
    if (uiBasic == BasicInt) return WordCell(a.getWord() - b.getWord());
    return FloatCell(a.getFloat() - b.getFloat());
}
TConstantCell MultiplyCells(MUINT32 uiBasic, TConstantCell a, TConstantCell b) {
    if (uiBasic == BasicInt) return WordCell(a.getWord() * b.getWord());
    return FloatCell(a.getFloat() * b.getFloat());
}

bool IsIntOrFloat(MUINT32 uiBasic) { return uiBasic == BasicInt || uiBasic == BasicFloat; }

// Equality of one cell pair by kind: floats as numbers, ints and bools as words.
bool CellsEqual(MUINT32 uiBasic, TConstantCell a, TConstantCell b) {
    if (uiBasic == BasicFloat) return a.getFloat() == b.getFloat();
    return a.getWord() == b.getWord();
}

bool LogicalCell(MUINT32 uiOp, TConstantCell a, TConstantCell b, TConstantCell* pResult) {
    switch (uiOp) {
    case OpLogicalOr: *pResult = BoolCell(a.getWord() != 0 || b.getWord() != 0); return true;
    case OpLogicalXor: *pResult = WordCell(b.getWord() ^ a.getWord()); return true;
    case OpLogicalAnd: *pResult = BoolCell(a.getWord() != 0 && b.getWord() != 0); return true;
    default: return false;
    }
}

const char* LogicalMessage(MUINT32 uiOp) {
    return uiOp == OpLogicalOr ? kOrMessage : uiOp == OpLogicalXor ? kXorMessage : kAndMessage;
}

// One of the six comparisons on two values of one type.
template <typename T>
bool Compare(MUINT32 uiOp, T x, T y) {
    switch (uiOp) {
    case OpCompareEqual: return x == y;
    case OpCompareNotEqual: return x != y;
    case OpCompareLessThan: return x < y;
    case OpCompareGreaterThan: return x > y;
    case OpCompareLessThanOrEqual: return x <= y;
    default: return x >= y;
    }
}

// The six comparisons on two scalar cells of one kind (ints signed).
bool CompareCells(MUINT32 uiOp, MUINT32 uiBasic, TConstantCell a, TConstantCell b) {
    if (uiBasic == BasicFloat) return Compare<MFLOAT32>(uiOp, a.getFloat(), b.getFloat());
    return Compare<MINT32>(uiOp, a.getInt(), b.getInt());
}

bool IsComparison(MUINT32 uiOp) {
    return uiOp == OpCompareEqual || uiOp == OpCompareNotEqual ||
           (uiOp >= OpCompareLessThan && uiOp <= OpCompareGreaterThanOrEqual);
}

}  // namespace

MBOOL CompareStructValues(const TType& type, const TConstantCell* pRight, const TConstantCell* pLeft, MINT32* pIndex) {
    const TStructFieldList* pFields = type.getStruct();
    if (pFields == nullptr) return MTRUE;
    for (const TStructField& field : *pFields) {
        const TType& t = *field.type;
        if (t.getStruct() != nullptr) {
            if (!CompareStructValues(t, pRight, pLeft, pIndex)) return MFALSE;
            continue;
        }
        const MUINT32 uiBasic = t.getBasic();
        if (uiBasic != BasicFloat && uiBasic != BasicInt && uiBasic != BasicBool) continue;
        const MINT32 iCount = t.getComponentCount();
        for (MINT32 k = 0; k < iCount; ++k) {
            if (!CellsEqual(uiBasic, pRight[*pIndex], pLeft[*pIndex])) return MFALSE;
            ++*pIndex;
        }
    }
    return MTRUE;
}

TTreeTypedNode* TTreeConstantNode::foldWith(MUINT32 uiOp, TTreeConstantNode* pOther, TInfoStream& sink,
                                            MBOOL bLeftFirst) {
    if (values == nullptr || (pOther != nullptr && pOther->values == nullptr)) return nullptr;

    const MUINT32 uiBasic = type.getBasic();
    const MINT32 n = type.getComponentCount();
    const bool bStruct = type.getStruct() != nullptr;
    const MUINT32 uiLocation = location;
    auto fail = [&](const char* pszMessage) -> TTreeTypedNode* {
        sink.writeMessage(SeverityInternalError, pszMessage, uiLocation);
        return nullptr;
    };
    auto result = [&](TConstantCell* pCells, const TType& t, MUINT32 uiAt) -> TTreeTypedNode* {
        TTreeConstantNode* pNode = new TTreeConstantNode(pCells, t);
        if (pNode == nullptr) PoolExhausted();
        pNode->setLocation(uiAt);
        return pNode;
    };
    const TType boolConstant(BasicBool, QualConst, 1);

    // Unary folding: negation and logical not only.
    if (pOther == nullptr) {
        if (uiOp != OpNegateValue && uiOp != OpNegateConditional) return nullptr;
        TConstantCell* pCells = NewCells(n);
        for (MINT32 i = 0; i < n; ++i) {
            if (uiOp == OpNegateValue && uiBasic == BasicInt)
                pCells[i] = WordCell(0u - values[i].getWord());
            else if (uiOp == OpNegateValue && uiBasic == BasicFloat)
                pCells[i] = FloatCell(-values[i].getFloat());
            else if (uiOp == OpNegateConditional && uiBasic == BasicBool)
                pCells[i] = BoolCell(values[i].getWord() == 0);
            else
                return fail("Unary operation not folded into constant");
        }
        return result(pCells, n > 1 ? type : TType(uiBasic, QualConst, 1), uiLocation);
    }

    const TType& otherType = pOther->getNodeType();
    const MINT32 nOther = otherType.getComponentCount();
    const bool bOtherStruct = otherType.getStruct() != nullptr;
    const TConstantCell* o = pOther->values;

    // A vector or matrix with a scalar.
    if (nOther == 1 && !bOtherStruct && n > 1) {
        const TConstantCell s = o[0];
        TConstantCell* pCells = NewCells(n);
        for (MINT32 i = 0; i < n; ++i) {
            const TConstantCell t = values[i];
            switch (uiOp) {
            case OpAdd:
                if (!IsIntOrFloat(uiBasic)) return fail("Constant folding cannot be done for \"+\"");
                pCells[i] = AddCells(uiBasic, t, s);
                break;
            case OpSubtract:
                if (!IsIntOrFloat(uiBasic)) return fail("Constant folding cannot be done for \"-\"");
                pCells[i] = bLeftFirst ? SubtractCells(uiBasic, t, s) : SubtractCells(uiBasic, s, t);
                break;
            case OpDivide:
                if (!IsIntOrFloat(uiBasic)) return fail("Constant folding cannot be done for \"/\"");
                pCells[i] = bLeftFirst ? DivideCells(uiBasic, t, s, sink, uiLocation)
                                       : DivideCells(uiBasic, s, t, sink, uiLocation);
                break;
            case OpVectorScale:
            case OpMatrixScale:
                if (!IsIntOrFloat(uiBasic)) return fail("Constant folding cannot be done for \"*\"");
                pCells[i] = MultiplyCells(uiBasic, t, s);
                break;
            case OpLogicalOr:
            case OpLogicalXor:
            case OpLogicalAnd:
                if (uiBasic != BasicBool) return fail(LogicalMessage(uiOp));
                LogicalCell(uiOp, t, s, &pCells[i]);
                break;
            default: return fail(kInvalidOperator);
            }
        }
        return result(pCells, type, uiLocation);
    }

    // Component by component, and the products.
    if (n > 1 || bStruct) {
        switch (uiOp) {
        case OpCompareEqual:
        case OpCompareNotEqual: {
            bool bEqual = true;
            if (bStruct) {
                MINT32 iIndex = 0;
                bEqual = CompareStructValues(otherType, o, values, &iIndex) != 0;
            } else if (uiBasic == BasicInt || uiBasic == BasicBool || uiBasic == BasicFloat) {
                if (nOther < n) return nullptr;
                for (MINT32 i = 0; i < n && bEqual; ++i) bEqual = CellsEqual(uiBasic, values[i], o[i]);
            } else {
                return fail(uiOp == OpCompareEqual ? "Constant folding cannot be done for \"==\""
                                                   : "Constant folding cannot be done for \"!=\"");
            }
            TConstantCell* pCell = NewCells(1);
            pCell[0] = BoolCell(uiOp == OpCompareEqual ? bEqual : !bEqual);
            return result(pCell, boolConstant, uiLocation);
        }
        case OpMatrixMultiply:
        case OpVectorTimesMatrix:
        case OpMatrixTimesVector: {
            const MINT32 d = type.getVectorSize();
            if (uiOp == OpMatrixMultiply && (uiBasic != BasicFloat || otherType.getBasic() != BasicFloat))
                return fail("Constant Folding cannot be done for matrix multiply");
            if (uiOp == OpVectorTimesMatrix && uiBasic != BasicFloat)
                return fail("Constant Folding cannot be done for vector times matrix");
            if (uiOp == OpMatrixTimesVector && otherType.getBasic() != BasicFloat)
                return fail("Constant Folding cannot be done for matrix times vector");
            const MINT32 iCells = uiOp == OpMatrixMultiply ? d * d : d;
            const MINT32 iOtherNeeded = uiOp == OpMatrixTimesVector ? d : d * d;
            if (nOther < iOtherNeeded || (uiOp != OpVectorTimesMatrix && n < d * d)) return nullptr;
            TConstantCell* pCells = NewCells(iCells);
            for (MINT32 cell = 0; cell < iCells; ++cell) {
                const MINT32 i = uiOp == OpMatrixMultiply ? cell % d : cell;
                const MINT32 j = uiOp == OpMatrixMultiply ? cell / d : 0;
                MFLOAT32 sum = 0.0f;
                for (MINT32 k = 0; k < d; ++k) {
                    MFLOAT32 product;
                    if (uiOp == OpMatrixMultiply)
                        product = values[k * d + i].getFloat() * o[j * d + k].getFloat();
                    else if (uiOp == OpVectorTimesMatrix)
                        product = values[k].getFloat() * o[i * d + k].getFloat();
                    else
                        product = values[k * d + i].getFloat() * o[k].getFloat();
                    sum = sum + product;
                }
                pCells[cell] = FloatCell(sum);
            }
            return result(pCells, uiOp == OpMatrixTimesVector ? otherType : type, uiLocation);
        }
        default: break;
        }

        if (nOther < n) return nullptr;
        TConstantCell* pCells = NewCells(n);
        for (MINT32 i = 0; i < n; ++i) {
            const TConstantCell t = values[i];
            switch (uiOp) {
            case OpAdd:
                if (!IsIntOrFloat(uiBasic)) return fail("Constant folding cannot be done for \"+\"");
                pCells[i] = AddCells(uiBasic, t, o[i]);
                break;
            case OpSubtract:
                if (!IsIntOrFloat(uiBasic)) return fail("Constant folding cannot be done for \"-\"");
                pCells[i] = bLeftFirst ? SubtractCells(uiBasic, t, o[i]) : SubtractCells(uiBasic, o[i], t);
                break;
            case OpComponentWiseMultiply:
                if (!IsIntOrFloat(uiBasic)) return fail("Constant folding cannot be done for vector multiply");
                pCells[i] = MultiplyCells(uiBasic, t, o[i]);
                break;
            case OpDivide:
                if (!IsIntOrFloat(uiBasic)) return fail("Constant folding cannot be done for \"/\"");
                pCells[i] = bLeftFirst ? DivideCells(uiBasic, t, o[i], sink, uiLocation)
                                       : DivideCells(uiBasic, o[i], t, sink, uiLocation);
                break;
            case OpLogicalOr:
            case OpLogicalXor:
            case OpLogicalAnd:
                if (uiBasic != BasicBool) return fail(LogicalMessage(uiOp));
                LogicalCell(uiOp, t, o[i], &pCells[i]);
                break;
            default: return fail(kInvalidOperator);
            }
        }
        return result(pCells, type, uiLocation);
    }

    // A scalar on the right of a non-scalar (or a structure): nothing to fold.
    if (nOther != 1 || bOtherStruct) return this;

    // Two scalars; the result takes the other operand's location.
    const TConstantCell a = values[0], b = o[0];
    const MUINT32 uiAt = pOther->getLocation();
    TConstantCell* pCell = NewCells(1);
    if (uiBasic == BasicInt) {
        const MINT32 x = a.getInt(), y = b.getInt();
        const MUINT32 uiShift = b.getWord() & 31u;
        switch (uiOp) {
        case OpAdd: pCell[0] = AddCells(BasicInt, a, b); break;
        case OpSubtract: pCell[0] = SubtractCells(BasicInt, a, b); break;
        case OpComponentWiseMultiply: pCell[0] = MultiplyCells(BasicInt, a, b); break;
        case OpDivide: pCell[0] = DivideCells(BasicInt, a, b, sink, uiLocation); break;
        case OpMod:
            // A remainder by zero has no value: the operation stays in the tree.
            if (y == 0) {
                sink.writeMessage(SeverityWarning, kDivideByZero, uiLocation);
                return nullptr;
            }
            pCell[0] = IntCell(IntRemainder(x, y));
            break;
        case OpRightShift:
            // Arithmetic shift written without shifting a negative value.
            pCell[0] = x >= 0 ? WordCell(a.getWord() >> uiShift) : WordCell(~(~a.getWord() >> uiShift));
            break;
        case OpLeftShift: pCell[0] = WordCell(a.getWord() << uiShift); break;
        case OpBitwiseAnd: pCell[0] = WordCell(a.getWord() & b.getWord()); break;
        case OpInclusiveOr: pCell[0] = WordCell(a.getWord() | b.getWord()); break;
        case OpExclusiveOr: pCell[0] = WordCell(a.getWord() ^ b.getWord()); break;
        default:
            if (!IsComparison(uiOp)) return nullptr;
            pCell[0] = BoolCell(CompareCells(uiOp, BasicInt, a, b));
            return result(pCell, boolConstant, uiAt);
        }
        return result(pCell, TType(BasicInt, QualConst, 1), uiAt);
    }
    if (uiBasic == BasicFloat) {
        switch (uiOp) {
        case OpAdd: pCell[0] = AddCells(BasicFloat, a, b); break;
        case OpSubtract: pCell[0] = SubtractCells(BasicFloat, a, b); break;
        case OpComponentWiseMultiply: pCell[0] = MultiplyCells(BasicFloat, a, b); break;
        case OpDivide: pCell[0] = DivideCells(BasicFloat, a, b, sink, uiLocation); break;
        default:
            if (!IsComparison(uiOp)) return nullptr;
            pCell[0] = BoolCell(CompareCells(uiOp, BasicFloat, a, b));
            return result(pCell, boolConstant, uiAt);
        }
        return result(pCell, TType(BasicFloat, QualConst, 1), uiAt);
    }
    if (uiBasic == BasicBool) {
        if (!LogicalCell(uiOp, a, b, &pCell[0])) return fail("Binary operator cannot be folded into constant bool");
        return result(pCell, boolConstant, uiAt);
    }
    return fail("Cannot fold constant");
}

TTreeConstantNode* TTreeBuilder::copyConstantValues(TTreeConstantNode* pNode) {
    if (pNode == nullptr || pNode->getValues() == nullptr) return nullptr;
    TType& type = pNode->getNodeType();
    const MINT32 iCount =
        type.getStruct() != nullptr ? type.computeStructSize(type.getStruct()) : type.getComponentCount();
    TConstantCell* pCells = NewCells(iCount);
    if (iCount > 0) memcpy(pCells, pNode->getValues(), sizeof(TConstantCell) * static_cast<size_t>(iCount));
    pNode->setValues(pCells);
    return pNode;
}

TTreeConstantNode* TTreeBuilder::foldConstructor(TIntermAggregate* pAggregate, TSymbolTable& symbols,
                                                 MUINT32 uiLocation) {
    TType& type = pAggregate->getNodeType();
    const MINT32 iCount =
        type.getStruct() != nullptr ? type.computeStructSize(type.getStruct()) : type.getComponentCount();
    TConstantCell* pCells = NewCells(iCount);
    const TNodeSequence& children = pAggregate->getChildren();
    const MBOOL bSingle = children.size() == 1 && children[0] != nullptr && children[0]->asConstant() != nullptr;
    const TType target(type);
    const MBOOL bFailed =
        gatherConstants(uiLocation, pAggregate, pCells, pAggregate->getOperator(), symbols, target, bSingle);
    return makeConstant(bFailed ? nullptr : pCells, type, pAggregate->getLocation());
}
