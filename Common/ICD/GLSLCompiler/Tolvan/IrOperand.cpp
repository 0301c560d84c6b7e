/*
 * Compares operands, copies them to and from raw words, and builds predicate and label operands on
 * top of the record's default field values.
 */
#include "Common/ICD/GLSLCompiler/Tolvan/IrOperand.h"

#include <string.h>

bool IrOperand::isPlainKind() const {
    switch (registerKind) {
    case IrRegTemp:
    case IrRegInput:
    case IrRegConst:
    case IrRegOutput:
    case IrRegMiscInput: return true;
    default: return false;
    }
}

bool IrOperand::sameRelativeAddress(const IrOperand& o) const {
    // Two operands that are both non-relative also give false, so false does not prove that the
    // addresses differ.
    if (!relative || !o.relative || relativeMode != o.relativeMode || addressComponent != o.addressComponent)
        return false;
    if (relativeMode == IrRelConstant) return offset == o.offset;
    // The offset takes no part here: reads through the same address value with offsets 1 and 2
    // compare equal.
    return addressRegisterNumber == o.addressRegisterNumber && addressIndex == o.addressIndex;
}

void IrOperand::toWords(MUINT32* puiWords) const { memcpy(puiWords, this, sizeof(IrOperand)); }

// Overwrites all 56 bytes, bit-fields included, so puiWords must hold fourteen readable words.
void IrOperand::fromWords(const MUINT32* puiWords) { memcpy(static_cast<void*>(this), puiWords, sizeof(IrOperand)); }

IrOperand MakeGroupPredicateOperand(MUINT32 uiNumber) {
    IrOperand gp;
    gp.registerKind = IrRegGroupPredicate;
    gp.shape = IrShapeScalar;
    gp.writeMask = IrMaskX;
    gp.variableFlag = 1;
    gp.registerNumber = uiNumber;
    gp.index = uiNumber;
    gp.registerCount = 1;
    return gp;
}

IrOperand MakeLabelOperand(MUINT32 uiNumber, MUINT32 uiShape) {
    IrOperand label;
    label.registerKind = IrRegLabel;
    label.shape = uiShape;
    // A uiNumber of 0 would make present() answer false.
    label.registerNumber = uiNumber;
    label.index = uiNumber;
    return label;
}
