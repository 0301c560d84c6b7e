// The vertex chain: 1.x programs are read as they stand, carried to the 2.x
// level with default input declarations when they declare nothing, and
// every 2.x program is carried to the 3.0 level, whose single output file
// replaces the rasterizer, attribute and texture-coordinate outputs.
#include <utility>

#include "shader/frontend/IrOperandBuilder.h"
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

namespace {
// The output registers a vertex program may write, the position among
// them: as many as the GLSL link allows a vertex shader.
constexpr MUINT32 kVertexOutputRegisters = 15;
// The register of the clip z and w, past the fifteen of the lower levels,
// and its usage: a generic value, as GLSL varyings are.
constexpr MUINT32 kClipDepthRegister = 15, kUsageGeneric = 15;
constexpr MUINT32 kTemporaries = 32, kOpMov = 1, kOpLabel = 30;
}  // namespace

// The position is computed into a free temporary instead of o0; at the end
// of the main program o0 takes it whole and the generic output its z and w.
// A program with subroutines ends its main part at the first label.
MBOOL VsTranslator30::WriteClipDepth(MUINT32 uiUsageIndex) {
    MUINT32 uiWritten = 0, uiNextTemp = 0, uiEnd = m_uiCount;
    for (MUINT32 m : m_auiOutputMasks) uiWritten += m != 0 ? 1 : 0;
    if ((m_auiOutputMasks[0] & 0xC) != 0xC || uiWritten + 1 > kVertexOutputRegisters) return MFALSE;
    for (MUINT32 i = 0; i < m_uiCount; ++i) {
        ShaderIrInstruction* p = m_apInstructions[i];
        if (p == nullptr) return MFALSE;
        if (p->m_uiOpcode == kOpLabel && uiEnd == m_uiCount) uiEnd = i;
        // The operands the instruction uses; the unused slots hold r0.
        const auto take = [&](const ShaderIrOperand* o, bool bUsed) {
            if (bUsed && o->Type() == kIrRegTemp && o->Register() + 1 > uiNextTemp) uiNextTemp = o->Register() + 1;
        };
        take(p->m_pDest, p->m_uiDestCount != 0 && p->m_uiOpcode != kIrOpDcl);
        take(p->m_pDestAddress, p->m_uiHasAddressOperands != 0);
        take(p->m_pPredicate, p->m_uiPredicated != 0);
        for (MUINT32 k = 0; k < ShaderIrInstruction::kSources; ++k) {
            take(p->m_apSource[k], k < p->m_uiSourceCount);
            take(p->m_apSourceAddress[k], k < p->m_uiSourceCount && p->m_uiHasAddressOperands != 0);
        }
    }
    if (uiNextTemp >= kTemporaries) return MFALSE;
    for (MUINT32 i = 0; i < m_uiCount; ++i) {
        const ShaderIrInstruction& n = *m_apInstructions[i];
        ShaderIrOperand* d = n.m_pDest;
        if (n.m_uiOpcode != kIrOpDcl && n.m_uiDestCount != 0 && d->Type() == kIrRegOutput && d->Register() == 0)
            d->SetRegister(kIrRegTemp, uiNextTemp);
    }
    using frontend::Opnd;
    const Opnd oPosition = Opnd().Dst(kIrRegOutput, 0, m_auiOutputMasks[0]);
    const Opnd oDepth = Opnd().Dst(kIrRegOutput, kClipDepthRegister, 0x3);
    const Opnd rPosition = Opnd().Src(kIrRegTemp, uiNextTemp);
    const Opnd rDepth = Opnd().Src(kIrRegTemp, uiNextTemp, frontend::Swz(2, 3, 2, 3));
    for (const auto& [pDest, pSource] : {std::pair{&oPosition, &rPosition}, std::pair{&oDepth, &rDepth}}) {
        Instruction* p = Instruction::Create();
        if (p == nullptr) return MFALSE;
        p->Set(kOpMov, pDest, pSource, nullptr, nullptr, 0);
        if (!InsertInstruction(p, uiEnd++)) {
            delete p;
            return MFALSE;
        }
    }
    return PrependDeclaration(kIrRegOutput, kClipDepthRegister, kUsageGeneric, uiUsageIndex, 4, 0x3);
}
