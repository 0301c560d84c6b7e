// SWITCH, CASE, DEFAULT and ENDSWITCH. A switch block holds one conditional
// block per label; a matched flag in a temporary models fall-through: a case
// body runs when its value equals the selector or when an earlier body ran
// without leaving the switch, and every body sets the flag. A BREAK leaves
// the switch block. Values are compared by both 16-bit halves.
//
// The selector's and the flag's temporaries are held from SWITCH to
// ENDSWITCH: the temporary base, to which the translator resets the counter
// before every instruction, is moved behind them and restored at the end.
#include "shader/codegen/IntegerOps.h"
#include "shader/codegen/Sm4Input.h"
#include "shader/ir/ShaderIr.h"

using namespace intops;

namespace {

inline constexpr MUINT32 kEQ = 0x20000;
inline constexpr MUINT32 kX = 0x10000;

constexpr OperandWord MaskX(MUINT32 t) { return t | kX; }

// The record of a label with its value converted to split form.
CodeGenInstr SplitLabel(CodeGenContext& ctx, const CodeGenInstr& rec) {
    CodeGenInstr X = rec;
    X.m_auiDest[0] = 0x10000;
    ctx.SplitIntegerSources(X, 1, 0);
    return X;
}

}  // namespace

CodeGenSwitchBlock* CodeGenContext::CurrentSwitch() {
    return static_cast<CodeGenSwitchBlock*>(m_switches.Find(m_switches.m_iCurrent));
}

MBOOL CodeGenContext::EmitSwitch(const CodeGenInstr& rec) {
    const MUINT32 base = m_uiSecondTemporary;
    const CodeGenInstr X = SplitLabel(*this, rec);
    const MUINT32 M = TakeTemporaries(2);
    CodeGenInstr mov = Untagged(X);
    mov.m_uiOpcode = 1;
    mov.m_auiDest[0] = MaskX(M);
    mov.m_auiSrc[0] = kBuiltinZero;
    AppendUnary(mov);
    if (BlockDepth() == 0) return MFALSE;
    auto* b = static_cast<CodeGenSwitchBlock*>(MapNewBlock(m_switches, CodeGenSwitchBlock::Create()));
    if (b == nullptr) return MFALSE;
    b->m_uiModeWord = 1;
    b->m_uiMatchedFlag = M;
    b->m_uiLoopFlag = 1;
    b->m_uiSelector = X.m_auiSrc[0];
    b->m_uiSavedBase = base;
    m_uiSecondTemporary = m_uiNextTemporary;
    AppendLabel(1);
    return AttachAndPush(b);
}

MBOOL CodeGenContext::OpenCaseBody(CodeGenSwitchBlock* sw, MUINT32 T) {
    if (!EmitIfTempNonZero(T / 2)) return MFALSE;
    // The body's first node: the flag that lets later bodies fall in.
    CodeGenInstr mov;
    mov.m_uiOpcode = 1;
    mov.m_auiDest[0] = MaskX(sw->m_uiMatchedFlag);
    mov.m_auiSrc[0] = kBuiltinOne;
    AppendUnary(mov);
    return MTRUE;
}

MBOOL CodeGenContext::EmitCase(const CodeGenInstr& rec) {
    CodeGenSwitchBlock* sw = CurrentSwitch();
    if (sw == nullptr) return MFALSE;
    if (sw->m_uiCaseOpen != 0 && EmitEndIf() == 0) return MFALSE;
    sw->m_uiCaseOpen = 1;
    const CodeGenInstr X = SplitLabel(*this, rec);
    const Op A{*this, Untagged(X)};
    const MUINT32 T = TakeTemporaries(6), M = sw->m_uiMatchedFlag;
    const OperandWord v = X.m_auiSrc[0], s = sw->m_uiSelector;
    A.Ternary(0x8003, kEQ, MaskX(T), Lo(v), Lo(s));
    A.Ternary(0x8003, kEQ, MaskX(T + 2), Hi(v), Hi(s));
    A.Mul(MaskX(T + 4), Id(T), Id(T + 2));
    // T.x: 1 where the value matches or an earlier body ran.
    CodeGenInstr c = A.Make(88, MaskX(T), Id(T + 4), Id(M), Id(T + 4), kEQ, kEmptyOperand);
    AppendTernaryB(c);
    return OpenCaseBody(sw, T);
}

MBOOL CodeGenContext::EmitDefault(const CodeGenInstr& rec, const Sm4Program& program, MUINT32 uiPosition,
                                  Sm4Decoder decode) {
    CodeGenSwitchBlock* sw = CurrentSwitch();
    if (sw == nullptr) return MFALSE;
    if (sw->m_uiCaseOpen != 0 && EmitEndIf() == 0) return MFALSE;
    sw->m_uiCaseOpen = 1;
    const Op A{*this, Untagged(rec)};
    // U.x and U+2.x take turns as the product of (value != selector) over
    // the CASE labels after the DEFAULT; U+8 is the factor of one label
    // (reserved with the others: the labels' conversions take temporaries
    // after it).
    const MUINT32 U = TakeTemporaries(10), M = sw->m_uiMatchedFlag;
    A.Mov(MaskX(U), kBuiltinOne);
    MUINT32 acc = U, other = U + 2;
    const OperandWord s = sw->m_uiSelector;
    MUINT32 depth = 0;
    bool ended = false;
    for (MUINT32 j = uiPosition + 1; j < program.m_uiCount && !ended; ++j) {
        const Sm4Instruction& I = *program.m_ppInstructions[j];
        if (I.m_ucOpcode == kSm4Switch) {
            ++depth;
        } else if (I.m_ucOpcode == kSm4EndSwitch) {
            if (depth == 0)
                ended = true;
            else
                --depth;
        } else if (I.m_ucOpcode == kSm4Case && depth == 0) {
            CodeGenInstr c;
            decode(*this, I, c);
            const CodeGenInstr V = SplitLabel(*this, c);
            const OperandWord v = V.m_auiSrc[0];
            A.Ternary(0x8003, kEQ, MaskX(U + 4), Lo(v), Lo(s));
            A.Ternary(0x8003, kEQ, MaskX(U + 6), Hi(v), Hi(s));
            A.Mad(MaskX(U + 8), Negated(Id(U + 4)), Id(U + 6), kBuiltinOne);
            A.Mul(MaskX(other), Id(acc), Id(U + 8));
            const MUINT32 t = acc;
            acc = other;
            other = t;
        }
    }
    if (!ended) return MFALSE;  // no ENDSWITCH after the DEFAULT
    // U+4.x: 1 where no value equals the selector, else the matched flag.
    CodeGenInstr c = A.Make(88, MaskX(U + 4), Id(acc), Id(M), Id(acc), kEQ, kEmptyOperand);
    AppendTernaryB(c);
    return OpenCaseBody(sw, U + 4);
}

MBOOL CodeGenContext::EmitEndSwitch() {
    if (BlockDepth() == 0) return MFALSE;
    CodeGenSwitchBlock* sw = CurrentSwitch();
    if (sw == nullptr) return MFALSE;
    if (sw->m_uiCaseOpen != 0) {
        if (EmitEndIf() == 0) return MFALSE;
        sw->m_uiCaseOpen = 0;
    }
    if (sw != CurrentBlock()) return MFALSE;
    m_uiSecondTemporary = sw->m_uiSavedBase;
    MUINT32 flag = 0;
    PopMappedBlock(m_switches, kSwitchBlock, false, &flag);
    if (BlockDepth() == 0) return MFALSE;
    AppendBranchNode(1);
    return MTRUE;
}
