// The vertex chain: 1.x programs are read as they stand, carried to the 2.x
// level with default input declarations when they declare nothing, and
// every 2.x program is carried to the 3.0 level, whose single output file
// replaces the rasterizer, attribute and texture-coordinate outputs.
#include "shader/frontend/TokenTranslator.h"

namespace {

using Op = ShaderIrOperand;

// A fresh operand takes a destination's register, mask, result modifier and
// shift (not its relative flag).
void TakeDestination(Op& n, const Op& p, MUINT32 uiType, MUINT32 uiNumber, MUINT32 uiResultModifier) {
    n.m_uiWord1 = Op::DestFlag::Set(n.m_uiWord1, 1);
    n.SetRegister(uiType, uiNumber);
    n.m_uiWord2 = Op::ShiftScale::Set(
        Op::ResultModifier::Set(Op::WriteMask::Set(n.m_uiWord2, p.Mask()), uiResultModifier), p.Shift());
}

// A fresh operand takes a source's register, modifier, swizzle and relative
// flag.
void TakeSource(Op& n, const Op& p, MUINT32 uiType, MUINT32 uiNumber) {
    n.m_uiWord1 = Op::Relative::Set(Op::DestFlag::Set(n.m_uiWord1, 0), p.IsRelative());
    n.SetRegister(uiType, uiNumber);
    n.m_uiWord3 = Op::Swizzle::Set(Op::SourceModifier::Set(n.m_uiWord3, p.SourceMod()), p.SwizzleBits());
}

}  // namespace

// ---- 1.x

void VsTranslator1x::Reset() {
    TokenTranslator::Reset();
    m_ucWorking = 0;
}

// ---- 2.x

void VsTranslator2x::Reset() {
    TokenTranslator::Reset();
    m_oUsage.Clear();
}

MBOOL VsTranslator2x::ConvertInstruction(const ShaderIrInstruction& roPrev) {
    return ConvertWith(
        roPrev,
        [this](Op& n, const Op& p) {
            if (p.IsDestination()) {
                TakeDestination(n, p, p.Type(), p.Register(), p.ResultMod());
            } else {
                m_oUsage.MarkUsed(p.Type(), p.Register());
                TakeSource(n, p, p.Type(), p.Register());
            }
        },
        [this](Instruction& n) {
            m_oUsage.NoteDeclaration(n);
            return MTRUE;
        });
}

MBOOL VsTranslator2x::DeclareInput(MUINT32 uiType, MUINT32 uiNumber) {
    if (uiType != kIrRegInput || m_oUsage.IsUsed(uiType, uiNumber) == 0) return MTRUE;
    const VsDefaultInput& d = kDefaultVertexInputUsage[uiNumber];
    return PrependDeclaration(kIrRegInput, uiNumber, d.ucUsage, d.ucIndex, 4, 0xF);
}

MBOOL VsTranslator2x::ConvertProgram(VsTranslator1x& roPrev) {
    Reset();
    TakeOfferedRecords(roPrev);
    m_uiSourceVersion = roPrev.m_uiSourceVersion;
    for (MUINT32 i = 0; i < roPrev.m_uiCount; ++i) {
        const ShaderIrInstruction* p = roPrev.m_apInstructions[i];
        if (p == nullptr || !ConvertInstruction(*p)) return MFALSE;
    }
    if (m_oUsage.HasDeclarations() != 0) return MTRUE;
    // A program that declares nothing reads its inputs by the fixed mapping;
    // declarations inserted from v15 down stand in ascending order.
    for (MUINT32 r = 16; r-- > 0;)
        if (!DeclareInput(kIrRegInput, r)) return MFALSE;
    return MTRUE;
}

// ---- 3.0

void VsTranslator30::Reset() {
    TokenTranslator::Reset();
    for (MUINT32& m : m_auiOutputMasks) m = 0;
}

MBOOL VsTranslator30::ConvertInstruction(const ShaderIrInstruction& roPrev) {
    return ConvertWith(roPrev, [this](Op& n, const Op& p) {
        MUINT32 type = p.Type(), number = p.Register();
        MUINT32 resultModifier = p.ResultMod();
        switch (type) {
        case 4: type = kIrRegOutput; break;  // oPos, oFog, oPts: o0-o2
        case 5:
            type = kIrRegOutput;
            number += 3;
            resultModifier = 1;
            break;                   // oD0, oD1: o3, o4, saturated
        case 6: number += 5; break;  // oT0-oT7: o5-o12
        default: break;
        }
        if (p.IsDestination()) {
            MarkOutputWritten(type, number, p.Mask());
            TakeDestination(n, p, type, number, resultModifier);
        } else {
            TakeSource(n, p, type, number);
        }
    });
}

MBOOL VsTranslator30::DeclareOutput(MUINT32 uiType, MUINT32 uiNumber) {
    const MUINT32 mask = GetOutputMask(uiType, uiNumber);
    if (uiType != kIrRegOutput || mask == 0) return MTRUE;
    const VsOutputUsage& u = kVsOutputUsage[uiNumber];
    return PrependDeclaration(kIrRegOutput, uiNumber, u.ucUsage, u.ucIndex, 4, mask);
}

MBOOL VsTranslator30::ConvertProgram(VsTranslator2x& roPrev) {
    Reset();
    TakeOfferedRecords(roPrev);
    m_uiSourceVersion = roPrev.m_uiSourceVersion;
    for (MUINT32 i = 0; i < roPrev.m_uiCount; ++i) {
        const ShaderIrInstruction* p = roPrev.m_apInstructions[i];
        if (p == nullptr || !ConvertInstruction(*p)) return MFALSE;
    }
    for (MUINT32 r = 15; r-- > 0;)
        if (!DeclareOutput(kIrRegOutput, r)) return MFALSE;
    return MTRUE;
}
