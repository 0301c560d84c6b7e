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

}  // namespace

OperandWord ConvertIrDestOperand(const ShaderIrOperand* p) {
    if (p == nullptr) return 0;
    const MUINT32 n = p->Register();
    OperandWord w;
    switch (p->Type()) {
    case kIrRegTemp: w = Reg16(2 * n); break;
    case kIrRegInput: w = MakeOperand(kKindInput, 2 * n); break;
    case kIrRegAddress: w = kAddressRegister; break;
    case kIrRegOutput:
    case kIrRegColorOut: w = Reg16(kOutputBase + 2 * n); break;
    case kIrRegDepthOut: w = kDepthOutput; break;
    case kIrRegPredicate: w = n == 0 ? MakeOperand(kKindPredicate, 0) : MakeOperand(kKindSecondPredicate, 0); break;
    default: w = Reg16(n); break;
    }
    return w | (p->Mask() << 16) | (p->ResultMod() << 20) | (p->Shift() << 24);
}

OperandWord ConvertIrSourceOperand(const ShaderIrOperand* p) {
    if (p == nullptr) return 0;
    const MUINT32 n = p->Register();
    OperandWord w;
    switch (p->Type()) {
    case kIrRegTemp: w = Reg16(2 * n); break;
    case kIrRegInput: w = MakeOperand(kKindInput, 2 * n); break;
    case kIrRegConst: w = MakeOperand(kKindConstant, 2 * n); break;
    case kIrRegSampler: w = MakeOperand(kKindSampler, n); break;
    case kIrRegMisc: w = MakeOperand(kKindMisc, n); break;
    default: w = Reg16(n); break;
    }
    return w | SourceBits(*p);
}

OperandWord ConvertIrPredicateOperand(const ShaderIrOperand* p) {
    if (p == nullptr) return 0;
    const OperandWord w = p->Type() == kIrRegPredicate ? MakeOperand(kKindPredicate, 0) : Reg16(p->Register());
    return w | SourceBits(*p);
}

OperandWord ConvertIrIndexOperand(const ShaderIrOperand* p) {
    if (p == nullptr) return kEmptyOperand;
    OperandWord w = 0;
    if (p->Type() == kIrRegAddress) w = kAddressRegister;
    else if (p->Type() == kIrRegLoop) w = kLoopCounterOperand;
    return w | SourceBits(*p);
}
