// The moves that come from no input instruction: the kill and address
// registers cleared at the start of a program, the depth and kill result
// and the outputs carried into the hardware output file at its end.
#include "shader/codegen/CodeGenContext.h"

namespace {

// The swizzle an output move reads, by the output's write mask: a written
// component reads itself.
inline constexpr MUINT8 kOutputMaskSwizzles[16] = {0x00, 0x00, 0x55, 0x54, 0xAA, 0xA0, 0xA5, 0xA4,
                                                   0xFF, 0xC0, 0xF5, 0xD4, 0xEA, 0xE0, 0xE5, 0xE4};

// Every written component of a mask reads itself in its table swizzle.
constexpr bool SwizzleReadsItself(MUINT32 m) {
    for (MUINT32 c = 0; c < 4; ++c)
        if (((m >> c) & 1) != 0 && ComponentSelector(c, kOutputMaskSwizzles[m]) != c) return false;
    return true;
}
constexpr bool AllReadThemselves() {
    for (MUINT32 m = 0; m < 16; ++m)
        if (!SwizzleReadsItself(m)) return false;
    return true;
}
static_assert(AllReadThemselves() && kOutputMaskSwizzles[5] == 0xA0 && kOutputMaskSwizzles[15] == 0xE4);

CodeGenInstr Move(OperandWord dest, OperandWord src) {
    CodeGenInstr r;
    r.m_uiOpcode = 1;
    r.m_auiDest[0] = dest;
    r.m_auiSrc[0] = src;
    return r;
}

}  // namespace

void CodeGenContext::EmitFixedMove() {
    CodeGenInstr r = Move(DestWord(kKindGeneral, kKillRegister, kWriteXYZW), kBuiltinZero);
    EmitMov(r);
}

void CodeGenContext::EmitDepthKillInit() {
    CodeGenInstr r = Move(DestWord(kKindGeneral, kDepthOutput, kWriteXYZW), kBuiltinZero);
    AppendUnary(r);
    ++m_iKillTestCount;
}

void CodeGenContext::EmitDepthKillOutput() {
    const bool kill = m_iKillTestCount >= 1, depth = m_iDepthWriteCount > 0;
    CodeGenInstr add;
    add.m_uiOpcode = 2;
    add.m_auiSrc[0] = SourceWord(kKindGeneral, kKillRegister, kReadX);
    add.m_auiSrc[1] = SourceWord(kKindGeneral, kKillRegister, kReadY);
    if (kill && depth) {
        add.m_auiDest[0] = DestWord(kKindGeneral, kDepthOutput, kWriteY);
        EmitAdd(add);
        CodeGenInstr r =
            Move(DestWord(kKindOutput, kDepthKillOutput, kWriteXY), SourceWord(kKindGeneral, kDepthOutput, kReadXYXY));
        AppendUnary(r);
    } else if (kill) {
        add.m_auiDest[0] = DestWord(kKindOutput, kDepthKillOutput, kWriteY);
        EmitAdd(add);
    } else if (depth) {
        CodeGenInstr r =
            Move(DestWord(kKindOutput, kDepthKillOutput, kWriteX), SourceWord(kKindGeneral, kDepthOutput, kReadX));
        AppendUnary(r);
    }
}

void CodeGenContext::EmitOutputMoves() {
    const bool pixel = m_iProgramKind == kCgPixelProgram;
    const MUINT32 outputs = pixel ? 15 : 16;
    for (MUINT32 k = 0; k < outputs; ++k) {
        const MUINT32 m = (m_auiOutputMasks[k >> 3] >> (4 * (k & 7))) & 0xF;
        if (m == 0) continue;
        CodeGenInstr r = pixel && m_uiVersion <= 0x3FF
                             ? Move(DestWord(kKindOutput, 2 * k, kWriteXYZW),
                                    SourceWord(kKindGeneral, kOutputBase + 2 * k, kReadXYZW))
                             : Move(KindBits(kKindOutput) + (m << 16) + 2 * k,
                                    (static_cast<MUINT32>(kOutputMaskSwizzles[m]) << 16) | (kOutputBase + 2 * k));
        AppendUnary(r);
    }
}
