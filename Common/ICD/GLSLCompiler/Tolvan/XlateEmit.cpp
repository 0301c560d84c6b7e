// Operand typing from front-end types, structure layout, the emit that splits
// multi-register destinations, and the small pieces every handler shares:
// instructions at a node's position, temporaries, immediates and the operand
// frame around the topmost marker.
#include "Common/ICD/GLSLCompiler/Tolvan/TreeToIrTranslator.h"

#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/ParseHelper.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/SymbolTable.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrInstruction.h"
#include "Common/ICD/GLSLCompiler/Tolvan/XlateSupport.h"

using namespace XlateSupport;

// ---- typing

namespace {

// Registers of one instance of a type that is not an array.
MUINT32 ElementRegisters(const TType& type) {
    // Array length is ignored here, and callers multiply by it. A mat3 takes 3 registers, a vec4
    // or a float 1; structures recurse through structRegisterCount.
    if (type.getBasic() == BasicStruct) return TreeToIrTranslator::structRegisterCount(type);
    if (type.isMatrixType()) return static_cast<MUINT32>(type.getVectorSize());
    return 1;
}

}  // namespace

MUINT32 TreeToIrTranslator::structRegisterCount(const TType& type) {
    MUINT32 uiCount = 0;
    // No field has index ~0u, so the search passes them all and leaves the total in the counter: {
    // float a; mat3 m; vec4 v[2]; } gives 1 + 3 + 2 = 6. A null or empty field list gives 0.
    findStructField(type.getStruct(), ~0u, &uiCount);
    return uiCount;
}

// Tells whether register k of a value of this type holds a sampler, by walking the fields in
// layout order.
MBOOL TreeToIrTranslator::registerHoldsSampler(const TType& type, MUINT32 k) {
    if (type.getBasic() != BasicStruct) return IsSamplerCode(type.getBasic()) ? 1 : 0;
    const MUINT32 uiElement = structRegisterCount(type);
    if (uiElement == 0) return 0;
    // With 3 registers per structure, register 7 is register 1 of the third element.
    k %= uiElement;  // an array of structures repeats the layout
    const TStructFieldList* pFields = type.getStruct();
    for (size_t i = 0; i < pFields->size(); ++i) {
        const TType& field = *(*pFields)[i].type;
        const MUINT32 uiLength =
            field.isArrayType() && field.getArrayLength() > 0 ? static_cast<MUINT32>(field.getArrayLength()) : 1;
        const MUINT32 uiRegisters = uiLength * ElementRegisters(field);
        // For { mat3 m; sampler2D s[2]; } and k = 4, m takes 3 and leaves 1, which falls into s. A
        // field without registers cannot pass this test, so the modulo never divides by zero.
        if (k < uiRegisters) return registerHoldsSampler(field, k % ElementRegisters(field));
        k -= uiRegisters;
    }
    return 0;
}

// Asks about the type as a whole, nested structures included; emitInstruction uses it to skip the
// lookup per register.
MBOOL TreeToIrTranslator::holdsSampler(const TType& type) {
    if (type.getBasic() != BasicStruct) return IsSamplerCode(type.getBasic()) ? 1 : 0;
    const TStructFieldList* pFields = type.getStruct();
    if (pFields == nullptr) return 0;
    for (const auto& field : *pFields)
        if (holdsSampler(*field.type)) return 1;
    return 0;
}

// Fills shape, mask, register count and kind from the type. The register number is left alone, and
// the kind must be set beforehand, since it decides which mapping applies.
MBOOL TreeToIrTranslator::setOperandType(const TType& type, IrOperand& operand) {
    const MUINT32 uiSize = static_cast<MUINT32>(type.getVectorSize());
    const MUINT32 uiSizeMask = MaskOf(uiSize);
    const bool bStruct = type.getBasic() == BasicStruct;
    const MUINT32 uiElementShape = bStruct               ? IrShapeStruct
                                   : type.isMatrixType() ? IrShapeMatrix
                                   : uiSize >= 2         ? IrShapeVector
                                                         : IrShapeScalar;
    const MUINT32 uiElementRegisters = ElementRegisters(type);
    // A matrix gets the mask of one of its registers, so a mat3 writes three components in each.
    operand.writeMask = bStruct ? IrMaskXYZW : uiElementShape == IrShapeScalar ? IrMaskX : uiSizeMask;
    if (type.isArrayType()) {
        // An array without a declared length falls back to the highest length recorded; if that is
        // 0 too, the operand has no registers.
        const MINT32 iLength = type.getArrayLength() != 0 ? type.getArrayLength() : type.getMaxArrayLength();
        const MUINT32 n = iLength > 0 ? static_cast<MUINT32>(iLength) : 0;
        operand.shape = IrShapeArray;
        operand.elementShape = uiElementShape;
        operand.elementSize = uiElementRegisters;
        // A mat3[4] becomes an array of matrix elements with elementSize 3 and registerCount 12.
        operand.registerCount = n * uiElementRegisters;
    } else {
        operand.shape = uiElementShape;
        operand.elementShape = IrShapeNone;
        operand.elementSize = 0;
        operand.registerCount = uiElementRegisters;
    }
    const MUINT32 uiBasic = type.getBasic();
    // The kind changes only within its family: temporaries stay temporaries and constants stay
    // constants. Samplers become int temporaries in the first and IrRegSampler in the second.
    // Other kinds are kept.
    switch (operand.registerKind) {
    case IrRegTemp:
    case IrRegTempBool:
    case IrRegTempInt:
        operand.registerKind = uiBasic == BasicInt || IsSamplerCode(uiBasic) ? IrRegTempInt
                               : uiBasic == BasicBool                        ? IrRegTempBool
                                                                             : IrRegTemp;
        break;
    case IrRegConst:
    case IrRegConstInt:
    case IrRegConstBool:
        operand.registerKind = IsSamplerCode(uiBasic) ? IrRegSampler
                               : uiBasic == BasicInt  ? IrRegConstInt
                               : uiBasic == BasicBool ? IrRegConstBool
                                                      : IrRegConst;
        break;
    default: break;
    }
    return 1;
}

// Returns the type of field n and adds the registers of the fields before it to the counter, which
// the caller must initialize. In { float a; mat3 m; vec4 v[2]; }, field 2 adds 1 + 3 = 4.
const TType* TreeToIrTranslator::findStructField(const TStructFieldList* pFields, MUINT32 n, MUINT32* puiCounter) {
    if (pFields == nullptr || pFields->empty()) return nullptr;
    if (n == 0) return (*pFields)[0].type;
    for (size_t k = 0; k < pFields->size(); ++k) {
        const TType& field = *(*pFields)[k].type;
        const MUINT32 a =
            field.isArrayType() && field.getArrayLength() > 0 ? static_cast<MUINT32>(field.getArrayLength()) : 1;
        *puiCounter += a * ElementRegisters(field);
        // An index equal to the number of fields returns null, but only after all registers have
        // been added.
        if (k + 1 == n) return k + 1 < pFields->size() ? (*pFields)[k + 1].type : nullptr;
    }
    return nullptr;
}

// Compares shapes only, by the mapping setOperandType uses. Sizes and lengths are not checked, so
// vec2 and vec4 both match a vector.
MBOOL TreeToIrTranslator::matchesLayout(const TType& type, MUINT32 uiShape, MUINT32 uiElementShape) {
    const MUINT32 uiExpected = type.getBasic() == BasicStruct ? IrShapeStruct
                               : type.isMatrixType()          ? IrShapeMatrix
                               : type.getVectorSize() < 2     ? IrShapeScalar
                                                              : IrShapeVector;
    if (type.isArrayType()) return uiShape == IrShapeArray && uiElementShape == uiExpected;
    return uiShape == uiExpected;
}

MBOOL TreeToIrTranslator::isWriteMarker(const IrOperand& operand) {
    if (operand.registerKind != IrRegLabel) return 0;
    // A label entry keeps its operator code in index. The range tests rely on the order of the
    // operator codes.
    const MUINT32 uiCode = operand.index;
    return (uiCode >= OpPostIncrement && uiCode <= OpPreDecrement) ||
           (uiCode >= OpAssign && uiCode <= OpRightShiftAssign);
}

// ---- emission

IrInstruction* TreeToIrTranslator::newInstruction(MUINT32 uiOpcode, const TTreeNode* pNode) {
    IrInstruction* pInsn = IrInstruction::create();
    if (pInsn == nullptr) return nullptr;
    pInsn->opcode = static_cast<MUINT16>(uiOpcode);
    // The node is optional; without one, no source location is set.
    if (pNode != nullptr) {
        const MUINT32 uiLocation = pNode->getLocation();
        pInsn->setSourceLoc(static_cast<MINT32>(uiLocation & 0xFFFFu), static_cast<MINT32>(uiLocation >> 16));
    }
    return pInsn;
}

// Adds to the innermost open group, so a group must be on the stack. Groups pass through here as
// well, but only instructions are counted.
MBOOL TreeToIrTranslator::appendStatement(IrStatement* pStatement) {
    if (pStatement == nullptr || groupStack.empty()) return 0;
    if (pStatement->getKind() == IrKindInstruction) ++emittedInstructions;
    return groupStack.back()->appendChild(pStatement) ? 1 : 0;
}

MBOOL TreeToIrTranslator::emitInstruction(IrInstruction* pInsn, MUINT32 uiSourceCount, const TType* pType) {
    if (pInsn == nullptr) return 0;
    // A scalar or vector fits one register and goes out unchanged. For other shapes pInsn is just
    // a template: one clone per register is appended, so a mat4 move becomes four.
    if (pInsn->dest.shape == IrShapeScalar || pInsn->dest.shape == IrShapeVector) return appendStatement(pInsn);
    const MUINT32 n = pInsn->dest.registerCount;
    const bool bSamplers = pType != nullptr && pType->getBasic() == BasicStruct && holdsSampler(*pType);
    for (MUINT32 k = 0; k < n; ++k) {
        IrInstruction* pCopy = IrInstruction::clone(*pInsn);
        if (pCopy == nullptr) return 0;
        SelectRegister(pCopy->dest, k);
        for (MUINT32 i = 0; i < uiSourceCount && i < 4; ++i) {
            // Only sources with several registers step along with the destination. A single one,
            // such as the condition of a compare, is read by every copy.
            if (pCopy->src[i].registerCount > 1) SelectRegister(pCopy->src[i], k);
        }
        if (bSamplers && registerHoldsSampler(*pType, k)) {
            // Samplers live in int temporaries, so the registers of a structure that hold them are
            // moved as ints while their neighbours keep the kind they had.
            pCopy->dest.registerKind = IrRegTempInt;
            for (MUINT32 i = 0; i < uiSourceCount && i < 4; ++i) {
                IrOperand& src = pCopy->src[i];
                if (src.registerKind == IrRegTemp) src.registerKind = IrRegTempInt;
                // A sampler field read from constants must be replaced by its sampler operand; if
                // that fails, the whole emit fails.
                if (src.registerKind == IrRegConst && !fieldSamplerOperand(src)) return 0;
            }
        }
        if (!appendStatement(pCopy)) return 0;
    }
    return 1;
}

// ---- operands

IrOperand TreeToIrTranslator::newTemporary(const TType& type, MUINT32 uiKind) {
    IrOperand t;
    // Set before setOperandType, which refines it: IrRegTemp with a bool type ends as
    // IrRegTempBool.
    t.registerKind = uiKind;
    // One number is drawn per temporary, even when its type spans several registers.
    SetRegister(t, ++registerCounter);
    setOperandType(type, t);
    return t;
}

// Copies shape and mask but not the register kind, and always counts one register, so it suits
// scalars and vectors only.
IrOperand TreeToIrTranslator::newTemporaryLike(const IrOperand& like) {
    IrOperand t;
    t.shape = like.shape;
    t.writeMask = like.writeMask;
    t.registerCount = 1;
    SetRegister(t, ++registerCounter);
    return t;
}

namespace {

IrOperand Immediate(MUINT32 uiKind, MUINT32 uiRegister, MUINT32 uiValue, MUINT32 uiMask) {
    IrOperand k;
    k.registerKind = uiKind;
    k.shape = IrShapeScalar;
    k.valueKnown = 1;
    k.immediate = 1;
    k.registerCount = 1;
    // Reads x for every component, so one stored scalar can serve any write mask.
    k.swizzle = 0;  // .xxxx
    k.writeMask = uiMask;
    // The value is kept in the operand besides its constant register, so it can be read without
    // looking the register up.
    k.value = uiValue;
    SetRegister(k, uiRegister);
    return k;
}

}  // namespace

// Takes the bit pattern, not the number: 1.0 is passed as 0x3F800000.
IrOperand TreeToIrTranslator::floatImmediate(MUINT32 uiBits, MUINT32 uiMask) {
    return Immediate(IrRegConst, defineFloatConstants(&uiBits, 0, 1, 1), uiBits, uiMask);
}

IrOperand TreeToIrTranslator::newPredicate() {
    IrOperand p;
    p.registerKind = IrRegPredicate;
    p.writeMask = IrMaskX;
    p.swizzle = 0;
    // Marked as a vector although just x is written, so it does not pass as a scalar bool
    // condition.
    p.shape = IrShapeVector;
    p.registerCount = 1;
    SetRegister(p, ++registerCounter);
    return p;
}

IrOperand TreeToIrTranslator::intImmediate(MINT32 iValue, MUINT32 uiMask) {
    // Negative values keep their two's complement bits: -1 is stored as 0xFFFFFFFF.
    const MUINT32 uiWord = static_cast<MUINT32>(iValue);
    return Immediate(IrRegConstInt, defineIntConstants(&uiWord, 0, 1, 1), uiWord, uiMask);
}

IrOperand TreeToIrTranslator::boolImmediate(MUINT32 uiValue, MUINT32 uiMask) {
    return Immediate(IrRegConstBool, defineBoolConstants(&uiValue, 0, 1, 1), uiValue, uiMask);
}

IrOperand TreeToIrTranslator::floatVectorConstant(const MUINT32* puiBits, MUINT32 uiCount) {
    IrOperand k;
    k.registerKind = IrRegConst;
    k.shape = IrShapeVector;
    k.immediate = 1;
    k.registerCount = 1;
    // Unlike in the scalar immediates, value and valueKnown are not set, as one word cannot hold
    // several components.
    k.writeMask = MaskOf(uiCount);
    SetRegister(k, defineFloatConstants(puiBits, 0, uiCount, 1));
    return k;
}

// ---- the operand frame

MINT32 TreeToIrTranslator::countAboveMarker(XlateNode** ppMarker) const {
    MINT32 n = 0;
    for (XlateNode* p = operandStack.last(); !operandStack.isEnd(p); p = p->prev) {
        if (p->isLabel()) {
            if (ppMarker != nullptr) *ppMarker = p;
            return n;
        }
        ++n;
    }
    return -1;
}

bool TreeToIrTranslator::operandsAboveMarker(MUINT32 n, XlateNode** ppOut) const {
    XlateNode* pMarker = nullptr;
    // The count must match exactly. Zero is refused, so an empty frame has to be tested with
    // countAboveMarker.
    if (countAboveMarker(&pMarker) != static_cast<MINT32>(n) || n == 0) return false;
    XlateNode* p = pMarker->next;
    // Entries come out in push order, ppOut[0] being the leftmost operand. They point into the
    // stack and are valid only until popped.
    for (MUINT32 i = 0; i < n; ++i, p = p->next) ppOut[i] = p;
    return true;
}

bool TreeToIrTranslator::typedOperands(MUINT32 n, XlateNode** ppOut) const {
    if (!operandsAboveMarker(n, ppOut)) return false;
    for (MUINT32 i = 0; i < n; ++i) {
        // ppOut is already filled when this fails.
        if (ppOut[i]->type == nullptr) return false;
    }
    return true;
}

bool TreeToIrTranslator::popOperands(MUINT32 uiCode) { return operandStack.popToLabel(uiCode); }

MBOOL TreeToIrTranslator::finishOperator(TTreeOperatorNode* pNode, const IrOperand& result) {
    // The frame goes first, so that the result lands in the enclosing one. As result is a
    // reference read after the pop, it must not refer to an entry of the dropped frame.
    if (!popOperands(pNode->getOperator())) return 0;
    return pushResult(result, &static_cast<const TTreeTypedNode*>(pNode)->getNodeType());
}

// The type is kept as a pointer, so it must outlive the entry. It may be null, and handlers that
// need it check for that.
MBOOL TreeToIrTranslator::pushResult(const IrOperand& operand, const TType* pType, TTreeNode* pProducer) {
    if (!XlateNode::create(operandStack)) return 0;
    XlateNode* pEntry = operandStack.last();
    pEntry->operand = operand;
    pEntry->type = pType;
    pEntry->producer = pProducer;
    return 1;
}

TSymbolTable* TreeToIrTranslator::symbolTable() {
    // The parse context belongs to the calling thread; without one, the result is null.
    TParseContextSlot* pSlot = GetThreadParseContext();
    return pSlot != nullptr && pSlot->context != nullptr ? &pSlot->context->symbols : nullptr;
}
