#include "shader/codegen/CodeGenInstr.h"

#include "shader/ir/ShaderIr.h"

CodeGenInstr::CodeGenInstr() {
    for (OperandWord& w : m_auiDest) w = 0;
    for (OperandWord& w : m_auiSrc) w = 0;
    m_uiDestIndex0 = m_uiDestIndex1 = 0;
    for (OperandWord& w : m_auiSrcIndex) w = 0;
    Reset();
}

void CodeGenInstr::Reset() {
    m_uiModeWord = m_uiPredicated = m_uiRelative = m_uiOpcode = m_uiControl = 0;
    m_auiDest[0] = m_auiDest[1] = 0;
    for (OperandWord& w : m_auiSrc) w = 0;
    m_uiPredicate = m_uiDestIndex0 = m_uiDestIndex1 = 0;
    m_auiDestReach0[0] = m_auiDestReach0[1] = m_auiDestReach1[0] = m_auiDestReach1[1] = 0;
    for (OperandWord& w : m_auiSrcIndex) w = 0;
    for (auto& reach : m_auiSrcReach) reach[0] = reach[1] = 0;
    m_uiDestIndex0 = kEmptyOperand;
    for (MUINT32 k = 0; k < 4; ++k) m_auiSrcIndex[k] = kEmptyOperand;
}

namespace {

// Register numbers are 16 bits wide; a number the form cannot hold is cut
// rather than spilled into the mask and modifier bits.
constexpr OperandWord Reg16(MUINT32 r) { return r & 0xFFFF; }

OperandWord SourceBits(const ShaderIrOperand& o) { return (o.SwizzleBits() << 16) | (o.SourceMod() << 24); }

// The register part of an operand of a given register type: kind, base and
// scale of the register number (scale 0: the base alone). Types without a
// row keep their number.
struct IrRegisterRule {
    MUINT32 type;
    MUINT32 kind;
    MUINT32 base;
    MUINT32 scale;
};
inline constexpr IrRegisterRule kDestRules[] = {
    {kIrRegTemp, kKindGeneral, 0, 2},
    {kIrRegInput, kKindInput, 0, 2},
    {kIrRegAddress, kKindGeneral, kAddressRegister, 0},
    {kIrRegOutput, kKindGeneral, kOutputBase, 2},
    {kIrRegColorOut, kKindGeneral, kOutputBase, 2},
    {kIrRegDepthOut, kKindGeneral, kDepthOutput, 0},
};
inline constexpr IrRegisterRule kSourceRules[] = {
    {kIrRegTemp, kKindGeneral, 0, 2},    {kIrRegInput, kKindInput, 0, 2}, {kIrRegConst, kKindConstant, 0, 2},
    {kIrRegSampler, kKindSampler, 0, 1}, {kIrRegMisc, kKindMisc, 0, 1},
};

template <size_t N>
OperandWord RegisterPart(const IrRegisterRule (&rules)[N], const ShaderIrOperand& o) {
    for (const IrRegisterRule& r : rules)
        if (r.type == o.Type()) return MakeOperand(r.kind, Reg16(r.base + r.scale * o.Register()));
    return Reg16(o.Register());
}

}  // namespace

OperandWord ConvertIrDestOperand(const ShaderIrOperand* p) {
    if (p == nullptr) return 0;
    // Predicate register 0 is p0; any other the second predicate register.
    const OperandWord w = p->Type() != kIrRegPredicate ? RegisterPart(kDestRules, *p)
                          : p->Register() == 0         ? MakeOperand(kKindPredicate, 0)
                                                       : MakeOperand(kKindSecondPredicate, 0);
    return w | (p->Mask() << 16) | (p->ResultMod() << 20) | (p->Shift() << 24);
}

OperandWord ConvertIrSourceOperand(const ShaderIrOperand* p) {
    if (p == nullptr) return 0;
    return RegisterPart(kSourceRules, *p) | SourceBits(*p);
}

OperandWord ConvertIrPredicateOperand(const ShaderIrOperand* p) {
    if (p == nullptr) return 0;
    const OperandWord w = p->Type() == kIrRegPredicate ? MakeOperand(kKindPredicate, 0) : Reg16(p->Register());
    return w | SourceBits(*p);
}

OperandWord ConvertIrIndexOperand(const ShaderIrOperand* p) {
    if (p == nullptr) return kEmptyOperand;
    OperandWord w = 0;
    if (p->Type() == kIrRegAddress)
        w = kAddressRegister;
    else if (p->Type() == kIrRegLoop)
        w = kLoopCounterOperand;
    return w | SourceBits(*p);
}
