// Jumps out of blocks: BREAK, CONTINUE and early RET. None opens or closes a
// block; each finds its target on the block stack, turns the distance into
// a level count n (the jump leaves n + 1 blocks counted from the current
// one; -1 goes to the end of the current block, -2 has no target) and a
// crossing flag (more than the current block is left), and appends one jump
// into the current block. A break or continue with nothing to leave is
// dropped.
#include "shader/codegen/BuiltinConstants.h"
#include "shader/codegen/CodeGenContext.h"
#include "shader/ir/ShaderIr.h"

namespace {

constexpr MUINT32 KindBit(MUINT32 k) { return 1u << k; }
inline constexpr MUINT32 kLoops = KindBit(kLoopBlock) | KindBit(kRegionBlock);
inline constexpr OperandWord kKillTest =
    builtin::Swizzled(builtin::kSelect, 0x01);  // the built-in (0, 1, 1, 0.5) read as y, x, x, x: (1, 0, 0, 0)

enum ObjectCodeBreak : MUINT32 { kBreakKill = 253, kBreakGroup = 254, kBreakFunction = 255 };

}  // namespace

MINT32 CodeGenContext::DistanceTo(MUINT32 uiKinds) const {
    MINT32 d = 0;
    for (auto* n = m_blockList.Last(); n != nullptr; n = m_blockList.Prev(n), ++d)
        if (((uiKinds >> n->value->m_uiKind) & 1) != 0) return d;
    return -1;
}

MBOOL CodeGenContext::EmitBreak(const ShaderIrInstruction& instr) {
    if (BlockDepth() == 0) return MFALSE;
    if (m_loops.m_iCurrent == 0 && m_countedBlocks.m_iCurrent == 0) return MTRUE;
    const MINT32 n = DistanceTo(kLoops);
    const MUINT32 crossing = n > 0 ? 1 : 0;
    switch (instr.m_uiOpcode) {
    case 44: AppendJump(0, crossing, static_cast<MUINT32>(n)); break;
    case 96: {
        const ShaderIrOperand* p = instr.m_apSource[0];
        if (p == nullptr) return MFALSE;
        AppendPredicateJump(
            MakeOperand(kKindPredicate, p->Register()) | (p->SwizzleBits() << 16) | (p->SourceMod() << 24), crossing,
            static_cast<MUINT32>(n));
        break;
    }
    case 45: {
        CodeGenInstr r = IrComparison(instr, false);
        PrepareComparison(r);
        AppendCondJump(r, crossing, static_cast<MUINT32>(n));
        break;
    }
    default: break;
    }
    return MTRUE;
}

MBOOL CodeGenContext::EmitBreakSm4() {
    if (BlockDepth() == 0) return MFALSE;
    // The innermost loop or switch: a BREAK in a switch inside a loop leaves
    // the switch.
    const MINT32 loop = DistanceTo(KindBit(kLoopBlock)), sw = DistanceTo(KindBit(kSwitchBlock));
    if (loop < 0 && sw < 0) return MTRUE;
    const MINT32 n = loop < 0 ? sw : sw < 0 ? loop : (loop < sw ? loop : sw);
    AppendJump(0, n > 0 ? 1 : 0, static_cast<MUINT32>(n));
    return MTRUE;
}

MBOOL CodeGenContext::EmitContinueSm4() {
    if (BlockDepth() == 0) return MFALSE;
    if (m_loops.m_iCurrent == 0) return MTRUE;
    // To the loop step: the end of the loop body (the loop block itself, or
    // the plain block inside it that holds a body with a CONTINUE).
    const MUINT32 top = CurrentBlock()->m_uiKind;
    const MINT32 n = top == kLoopBlock || top == kRegionBlock ? -1 : DistanceTo(kLoops) - 1;
    AppendJump(0, n > 0 ? 1 : 0, static_cast<MUINT32>(n));
    return MTRUE;
}

MBOOL CodeGenContext::EmitReturnJump() {
    MINT32 n = -2;
    if (BlockDepth() != 0) {
        const MINT32 d = DistanceTo(KindBit(kFunctionBlock));
        n = d < 0 ? -2 : d - 1;
    }
    AppendJump(0, n > 0 ? 1 : 0, static_cast<MUINT32>(n));
    return MTRUE;
}

MBOOL CodeGenContext::EmitBreakObjectCode(const CodeGenInstr& rec) {
    const MUINT32 kind = (rec.m_uiControl >> 16) & 0xFF;
    if (kind == kBreakKill) {
        // The element dies: a kill test that always fails.
        CodeGenInstr k;
        k.m_uiModeWord = rec.m_uiModeWord;
        k.m_uiPredicated = rec.m_uiPredicated;
        k.m_uiRelative = rec.m_uiRelative;
        k.m_uiOpcode = 65;
        k.m_uiControl = 0x50000;
        k.m_auiDest[0] = kKillTest;
        k.m_uiPredicate = rec.m_uiPredicate;
        EmitTexKill(k);
        return MTRUE;
    }
    if (BlockDepth() == 0) return MFALSE;
    if (m_loops.m_iCurrent == 0 && m_labels.m_iCurrent == 0 && m_functions.m_iCurrent == 0) return MTRUE;
    const MUINT32 target = kind == kBreakGroup ? kPlainBlock : kind == kBreakFunction ? kFunctionBlock : kLoopBlock;
    MINT32 n = DistanceTo(KindBit(target));
    if (target == kLoopBlock && n >= 0) {
        // A loop split for its count ends with its outer loop, the block
        // right around the inner one.
        auto* at = m_blockList.Last();
        for (MINT32 d = 0; d < n && at != nullptr; ++d) at = m_blockList.Prev(at);
        if (at != nullptr && static_cast<const CodeGenLoopBlock*>(at->value)->m_uiCountSplit != 0) ++n;
    }
    if (n < 0) return MFALSE;
    AppendJump(0, n > 0 ? 1 : 0, static_cast<MUINT32>(n));
    return MTRUE;
}
