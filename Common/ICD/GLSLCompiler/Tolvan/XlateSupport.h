// Operand arithmetic the translation handlers share: register classes, write
// masks, swizzle selectors and register selection within an object.
#pragma once

#include <bit>

#include "core/runtime/MTypes.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrOperand.h"
#include "Common/ICD/GLSLCompiler/Tolvan/XlateNodeList.h"

namespace XlateSupport {

// The register classes of the operator checks.
constexpr bool IsFloatClass(MUINT32 uiKind) {
    return uiKind == IrRegTemp || uiKind == IrRegInput || uiKind == IrRegConst || uiKind == IrRegOutput ||
           uiKind == IrRegMiscInput;
}
constexpr bool IsIntClass(MUINT32 uiKind) { return uiKind == IrRegConstInt || uiKind == IrRegTempInt; }
constexpr bool IsBoolClass(MUINT32 uiKind) { return uiKind == IrRegConstBool || uiKind == IrRegTempBool; }
// 1 float, 2 int, 3 bool, 0 none.
constexpr MUINT32 ClassOf(MUINT32 uiKind) {
    return IsFloatClass(uiKind) ? 1u : IsIntClass(uiKind) ? 2u : IsBoolClass(uiKind) ? 3u : 0u;
}
constexpr bool IsNumericShape(MUINT32 uiShape) {
    return uiShape == IrShapeScalar || uiShape == IrShapeVector || uiShape == IrShapeMatrix;
}

// The modifier word of a negated source.
constexpr MUINT32 kNegatedSource = static_cast<MUINT32>(IrModNegate) | 0x10u;

// The first n components (n clamped to 0..4).
constexpr MUINT32 MaskOf(MUINT32 n) { return n >= 4 ? 0xFu : (1u << n) - 1u; }
constexpr MUINT32 ComponentCount(MUINT32 uiMask) { return static_cast<MUINT32>(std::popcount(uiMask & 0xFu)); }
// A swizzle whose four selectors all name component c.
constexpr MUINT32 Replicate(MUINT32 c) { return (c & 3u) * 0x55u; }
constexpr MUINT32 Selector(MUINT32 uiSwizzle, MUINT32 k) { return (uiSwizzle >> (2 * k)) & 3u; }
// The swizzle replicating the operand's first selector.
inline MUINT32 ReplicateFirst(const IrOperand& op) { return Replicate(Selector(op.swizzle, 0)); }
// The components an operand really names: for each enabled position k, the
// component its selector k picks.
inline MUINT32 ComponentSet(const IrOperand& op) { return op.readComponents(); }

inline void SetRegister(IrOperand& op, MUINT32 n) {
    op.registerNumber = n;
    op.index = n;
}

// Register k of the object the operand names: indexed, its range kept when
// it was indexed already, one vector register.
inline void SelectRegister(IrOperand& op, MUINT32 k) {
    if (!op.relative) op.rangeSize = op.registerCount;
    op.relative = 1;
    op.offset += k;
    op.shape = IrShapeVector;
    op.registerCount = 1;
}

// Carried by the entry of v[i] when a vector component chosen at run time is
// written: the vector, the index and the vector's size, so that the write
// reaches the vector through one predicated move per component.
class XlateIndirectTarget : public XlateNodeRecord {
public:
    IrOperand vector;
    IrOperand index;
    MUINT32 size = 0;
};

inline XlateIndirectTarget* IndirectTargetOf(const XlateNode* pEntry) {
    return pEntry != nullptr ? static_cast<XlateIndirectTarget*>(pEntry->records) : nullptr;
}

}  // namespace XlateSupport
