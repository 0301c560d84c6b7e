// The operations the integer builders compose: one record derived from the
// instruction's work record per step, appended through the appender of its
// opcode, and the half registers of the split-integer form.
#pragma once

#include "shader/codegen/BuiltinConstants.h"
#include "shader/codegen/CodeGenContext.h"

namespace intops {

using builtin::k256;
using builtin::kInv256;
inline constexpr OperandWord kTwo16 = builtin::k65536;
inline constexpr OperandWord kInvTwo16 = builtin::kInv65536;
using builtin::k65535;
inline constexpr OperandWord kOneHalfZW = builtin::kOneUpper | kLane1;  // the z, w half of c[0xF9C2]: 1.0

constexpr MUINT32 Mask(OperandWord w) { return w & 0xF0000; }
constexpr OperandWord Lo(OperandWord w) { return IntegerAlias(w); }
constexpr OperandWord Hi(OperandWord w) { return (IntegerAlias(w) & 0xFFFF0000u) | ((IntegerAlias(w) + 2) & 0xFFFF); }
static_assert(OperandRegister(Lo(5)) == 0x400A && OperandRegister(Lo(0x8003)) == 0xC006 &&
              OperandRegister(Lo(0x2000)) == 0x8000 && OperandRegister(Hi(5)) == 0x400C);
constexpr OperandWord Negated(OperandWord w) { return (w & ~0x0F000000u) | 0x01000000u; }
constexpr OperandWord Id(MUINT32 t) { return t | kIdentitySwizzle; }

// One operation of a builder: rec with the opcode, destinations and
// sources given (control word as given), appended through its appender.
struct Op {
    CodeGenContext& ctx;
    const CodeGenInstr& base;

    CodeGenInstr Make(MUINT32 opcode, OperandWord d, OperandWord s0, OperandWord s1, OperandWord s2, MUINT32 control,
                      OperandWord d2) const {
        CodeGenInstr r = base;
        r.m_uiOpcode = opcode;
        r.m_uiControl = control;
        r.m_auiDest[0] = d;
        r.m_auiDest[1] = d2;
        r.m_auiSrc[0] = s0;
        r.m_auiSrc[1] = s1;
        r.m_auiSrc[2] = s2;
        return r;
    }
    void Mov(OperandWord d, OperandWord s) const {
        CodeGenInstr r = Make(1, d, s, kEmptyOperand, kEmptyOperand, 0, kEmptyOperand);
        ctx.AppendUnary(r);
    }
    void Unary(MUINT32 opcode, OperandWord d, OperandWord s) const {
        CodeGenInstr r = Make(opcode, d, s, kEmptyOperand, kEmptyOperand, 0, kEmptyOperand);
        ctx.AppendUnary(r);
    }
    void Add(OperandWord d, OperandWord a, OperandWord b) const {
        CodeGenInstr r = Make(2, d, a, b, kEmptyOperand, 0, kEmptyOperand);
        ctx.AppendBinary(r);
    }
    void Sub(OperandWord d, OperandWord a, OperandWord b) const {
        CodeGenInstr r = Make(3, d, a, b, kEmptyOperand, 0, kEmptyOperand);
        ctx.AppendBinary(r);
    }
    // MUL (5), MIN (10), MAX (11), SETCMP (0x8003, comparison in control).
    void Ternary(MUINT32 opcode, MUINT32 control, OperandWord d, OperandWord a, OperandWord b) const {
        CodeGenInstr r = Make(opcode, d, a, b, kEmptyOperand, control, kEmptyOperand);
        ctx.AppendMulMinMax(r);
    }
    void Mul(OperandWord d, OperandWord a, OperandWord b) const { Ternary(5, 0, d, a, b); }
    // Two biased halves combined under a truth table.
    void Logic(MUINT32 table, OperandWord d, OperandWord a, OperandWord b) const {
        CodeGenInstr r = Make(base.m_uiOpcode, d, a, b, kEmptyOperand, table, kEmptyOperand);
        ctx.AppendLogicOp(r);
    }
    // d5 = 2 to the power a, d6 = 2 to the power -a.
    void Power(OperandWord d5, OperandWord d6, OperandWord a) const {
        CodeGenInstr r = Make(base.m_uiOpcode, d5, a, kEmptyOperand, kEmptyOperand, 0, d6);
        ctx.AppendWithTemp(r);
    }
    void Mad(OperandWord d, OperandWord a, OperandWord b, OperandWord c) const {
        CodeGenInstr r = Make(4, d, a, b, c, 0, kEmptyOperand);
        ctx.AppendTernaryB(r);
    }
    // source 1 where source 0 is 0, else source 2.
    void CmpEq(OperandWord d, OperandWord a, OperandWord b, OperandWord c) const {
        CodeGenInstr r = Make(88, d, a, b, c, 0x20000, kEmptyOperand);
        ctx.AppendTernaryB(r);
    }
    // A helper taking its operands in a record: (hi dest, lo dest) and
    // sources.
    void Call(void (CodeGenContext::*helper)(const CodeGenInstr&), OperandWord d5, OperandWord d6, OperandWord s0,
              OperandWord s1 = kEmptyOperand, OperandWord s2 = kEmptyOperand) const {
        const CodeGenInstr r = Make(base.m_uiOpcode, d5, s0, s1, s2, base.m_uiControl, d6);
        (ctx.*helper)(r);
    }
};

inline CodeGenInstr Untagged(const CodeGenInstr& rec) {
    CodeGenInstr r = rec;
    r.m_uiModeWord = 0;
    return r;
}

}  // namespace intops
