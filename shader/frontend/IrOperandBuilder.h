// Operands built in place for the instructions the front ends generate:
// Opnd().Dst(type, n, mask).Result(modifier, shift), Opnd().Src(type, n,
// swizzle, modifier), Opnd().K(swizzle) for the fixed vector (0, 1, 1, 0.5).
#pragma once

#include "shader/ir/ShaderIr.h"

namespace frontend {

inline constexpr MUINT32 kConstK = 31969;
constexpr MUINT32 Replicate(MUINT32 c) { return (c & 3) * 0x55; }
constexpr MUINT32 Swz(MUINT32 x, MUINT32 y, MUINT32 z, MUINT32 w) { return x | y << 2 | z << 4 | w << 6; }
static_assert(Swz(0, 1, 2, 3) == 0xE4 && Swz(0, 1, 1, 1) == 0x54 && Swz(2, 3, 3, 3) == 0xFE);

// An operand built in place for one instruction.
class Opnd final : public ShaderIrOperand {
public:
    Opnd() { ShaderIrOperand::Reset(); }
    Opnd(const Opnd& o) : ShaderIrOperand() { CopyValueFrom(o); }
    Opnd& operator=(const Opnd& o) {
        CopyValueFrom(o);
        return *this;
    }
    // The driver constant K = (0, 1, 1, 0.5) with a swizzle.
    Opnd& K(MUINT32 uiSwizzle) { return Src(kIrRegConst, kConstK, uiSwizzle); }
    Opnd& Dst(MUINT32 uiType, MUINT32 uiNumber, MUINT32 uiMask = 15) {
        m_uiWord1 = DestFlag::Set(m_uiWord1, 1);
        SetRegister(uiType, uiNumber);
        m_uiWord2 = WriteMask::Set(m_uiWord2, uiMask);
        return *this;
    }
    Opnd& Src(MUINT32 uiType, MUINT32 uiNumber, MUINT32 uiSwizzle = 0xE4, MUINT32 uiModifier = 0) {
        SetRegister(uiType, uiNumber);
        m_uiWord3 = Swizzle::Set(SourceModifier::Set(m_uiWord3, uiModifier), uiSwizzle);
        return *this;
    }
    Opnd& Result(MUINT32 uiModifier, MUINT32 uiShift = 0) {
        m_uiWord2 = ShiftScale::Set(ResultModifier::Set(m_uiWord2, uiModifier), uiShift);
        return *this;
    }
    Opnd& From(const ShaderIrOperand& o) {
        CopyValueFrom(o);
        return *this;
    }
    Opnd& Modifier(MUINT32 uiModifier) {
        m_uiWord3 = SourceModifier::Set(m_uiWord3, uiModifier);
        return *this;
    }
    Opnd& SwizzleTo(MUINT32 uiSwizzle) {
        m_uiWord3 = Swizzle::Set(m_uiWord3, uiSwizzle);
        return *this;
    }
};

}  // namespace frontend
