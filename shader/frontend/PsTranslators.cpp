// The pixel chain's parse entries, which fill the input records from the
// stage interface and the stream's declarations, and the carrying of a 2.x
// program to the 3.0 level, where texture registers become inputs 2 to 9.
#include "shader/frontend/TokenTranslator.h"

namespace {

constexpr MUINT32 kUsageTexcoord = 5, kUsageColour = 10, kUsageSample = 13;
constexpr MUINT32 kCentroidModifier = 4;  // bit 2 of the result modifier

// Texture record of stage i: coordinate mask from the interface's field of
// the stage's coordinate index.
void FillTextureRecord(IrInputRecord& r, const ShaderInterface& roIf, MUINT32 uiStage, bool bProjection) {
    const MUINT32 k = ShaderInterface::SlotCoordIndex(roIf.Slot(uiStage));
    r.ucField = 8;
    r.SetMasks(0, roIf.CoordMask(k));
    r.SetFlag(IrInputRecord::kProjected, bProjection && ShaderInterface::SlotProjected(roIf.Slot(k)) != 0);
    r.SetFlag(IrInputRecord::kCentroid, false);
    r.SetFlag(IrInputRecord::kColour, false);
}

}  // namespace

// ---- 1.x

void PsTranslator1x::Reset() {
    TokenTranslator::Reset();
    for (MUINT32& w : m_auiRegisterTable) w = 0;
}

MBOOL PsTranslator1x::Parse(TokenReader* pReader, const ShaderInterface* pInterface) {
    if (pInterface == nullptr || pReader == nullptr || !ParseTokens(*pReader)) return MFALSE;
    const bool colourMask = (pInterface->uiFlags & ShaderInterface::kColourMaskFlag) != 0;
    for (MUINT32 c = 0; c < 4; ++c) {
        IrInputRecord& r = m_aoRecords[c];
        r.ucField = 0;
        r.SetMasks(colourMask ? 15 : 0, 0);
        r.SetFlag(IrInputRecord::kProjected, false);
        r.SetFlag(IrInputRecord::kCentroid, false);
        r.SetFlag(IrInputRecord::kColour, true);
    }
    for (MUINT32 i = 0; i < 8; ++i) FillTextureRecord(m_aoRecords[4 + i], *pInterface, i, true);
    // Before 1.4 texcoord passes the interpolated coordinate through
    // unprojected.
    if (m_uiSourceVersion <= 0x103) {
        for (MUINT32 i = 0; i < m_uiCount; ++i) {
            const ShaderIrInstruction& in = *m_apInstructions[i];
            if (in.m_uiOpcode != kIrOpTexCoord) continue;
            const MUINT32 n = in.m_pDest->Register();
            if (n >= 8) continue;
            m_aoRecords[4 + n].ucField |= 0xF0;
            m_aoRecords[4 + n].SetFlag(IrInputRecord::kProjected, false);
        }
    }
    return MTRUE;
}

// ---- 2.x

void PsTranslator2x::Reset() {
    TokenTranslator::Reset();
    m_oState = {};
}

MBOOL PsTranslator2x::Parse(TokenReader* pReader, const ShaderInterface* pInterface) {
    if (pInterface == nullptr || pReader == nullptr || !ParseTokens(*pReader)) return MFALSE;
    const bool colourMask = (pInterface->uiFlags & ShaderInterface::kColourMaskFlag) != 0;
    for (MUINT32 c = 0; c < 4; ++c) {
        IrInputRecord& r = m_aoRecords[c];
        r.ucField = 15;
        r.SetMasks(colourMask ? 15 : 0, 0);
        r.SetFlag(IrInputRecord::kProjected, false);
        r.SetFlag(IrInputRecord::kCentroid, true);
        r.SetFlag(IrInputRecord::kColour, true);
    }
    for (MUINT32 i = 0; i < 8; ++i) FillTextureRecord(m_aoRecords[4 + i], *pInterface, i, false);
    for (MUINT32 i = 0; i < m_uiCount; ++i) {
        const ShaderIrInstruction& in = *m_apInstructions[i];
        if (in.m_uiOpcode != kIrOpDcl || (in.m_pDest->ResultMod() & kCentroidModifier) == 0) continue;
        const MUINT32 n = in.m_pDest->Register();
        if (in.m_pDest->Type() == kIrRegInput && n < 4)
            m_aoRecords[n].SetFlag(IrInputRecord::kCentroid, true);
        else if (in.m_pDest->Type() == kIrRegAddress && n < 8)
            m_aoRecords[4 + n].SetFlag(IrInputRecord::kCentroid, true);
    }
    return MTRUE;
}

// ---- 3.0

void PsTranslator30::Reset() {
    TokenTranslator::Reset();
    m_ucWorking = 0;
}

MBOOL PsTranslator30::Parse(TokenReader* pReader, const ShaderInterface* pInterface) {
    if (pInterface == nullptr || pReader == nullptr || !ParseTokens(*pReader)) return MFALSE;
    for (IrInputRecord& r : m_aoRecords) r.Reset();
    const bool colourMask = (pInterface->uiFlags & ShaderInterface::kColourMaskFlag) != 0;
    for (MUINT32 i = 0; i < m_uiCount; ++i) {
        const ShaderIrInstruction& in = *m_apInstructions[i];
        if (in.m_uiOpcode != kIrOpDcl || in.m_pDest->Type() != kIrRegInput) continue;
        const MUINT32 n = in.m_pDest->Register();
        if (n >= 10) continue;
        IrInputRecord& r = m_aoRecords[n];
        const MUINT32 mask = in.m_pDest->Mask();
        if (in.m_uiUsage == kUsageColour) {
            r.SetMasks(colourMask ? mask : 0, r.CoordMask());
            r.SetFlag(IrInputRecord::kColour, true);
            r.SetFlag(IrInputRecord::kCentroid, true);
        } else if (in.m_uiUsage == kUsageTexcoord) {
            r.SetMasks(r.ColourMask(), mask & pInterface->CoordMask(in.m_uiUsageIndex));
            r.SetFlag(IrInputRecord::kColour, false);
            r.SetFlag(IrInputRecord::kCentroid, false);
        }
        if ((in.m_pDest->ResultMod() & kCentroidModifier) != 0) r.SetFlag(IrInputRecord::kCentroid, true);
    }
    return MTRUE;
}

MBOOL PsTranslator30::ConvertInstruction(const ShaderIrInstruction& roPrev) {
    using Op = ShaderIrOperand;
    return ConvertWith(
        roPrev,
        [](Op& n, const Op& p) {
            MUINT32 type = p.Type(), number = p.Register();
            if (type == kIrRegAddress) {  // texture register tn is input v(n + 2)
                type = kIrRegInput;
                number += 2;
            }
            n.SetRegister(type, number);
            n.m_uiWord1 = Op::Relative::Set(Op::DestFlag::Set(n.m_uiWord1, p.IsDestination()), p.IsRelative());
            if (p.IsDestination()) {
                n.m_uiWord2 = Op::ShiftScale::Set(
                    Op::ResultModifier::Set(Op::WriteMask::Set(n.m_uiWord2, p.Mask()), p.ResultMod()), p.Shift());
            } else {
                n.m_uiWord3 = Op::Swizzle::Set(Op::SourceModifier::Set(n.m_uiWord3, p.SourceMod()), p.SwizzleBits());
            }
        },
        [](Instruction& n) {
            if (n.m_uiOpcode != kIrOpDcl) return MTRUE;
            const MUINT32 r = n.m_pDest->Register();
            switch (n.m_pDest->Type()) {
            case kIrRegInput:
                n.m_uiUsage = r < 2 ? kUsageColour : kUsageTexcoord;
                n.m_uiUsageIndex = r < 2 ? r : r - 2;
                return MTRUE;
            case kIrRegSampler:
                n.m_uiUsage = kUsageSample;
                n.m_uiUsageIndex = 0;
                return MTRUE;
            default: return MFALSE;
            }
        });
}

MBOOL PsTranslator30::ConvertProgram(PsTranslator2x& roPrev) {
    Reset();
    m_aoRecords[0] = roPrev.m_aoRecords[0];
    m_aoRecords[1] = roPrev.m_aoRecords[1];
    for (MUINT32 i = 0; i < 8; ++i) m_aoRecords[2 + i] = roPrev.m_aoRecords[4 + i];
    m_aoRecords[10] = roPrev.m_aoRecords[0];
    m_aoRecords[11] = roPrev.m_aoRecords[1];
    m_uiSourceVersion = roPrev.m_uiSourceVersion;
    for (MUINT32 i = 0; i < roPrev.m_uiCount && i < kMaxInstructions; ++i) {
        const ShaderIrInstruction* p = roPrev.m_apInstructions[i];
        if (p == nullptr || !ConvertInstruction(*p)) return MFALSE;
    }
    return MTRUE;
}
