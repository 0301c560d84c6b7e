#include "shader/program/ProgramGenerator.h"

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Context/RsPassRecords.h"
#include "WDDM/Context/RsPipeline.h"

MBOOL ProgramGenerator::Init(RsPipeline* poPipeline) {
    m_poPipeline = poPipeline;
    m_poHolder = poPipeline != nullptr ? poPipeline->Holder() : nullptr;
    m_poDevice = m_poHolder != nullptr ? m_poHolder->Device() : nullptr;
    if (m_poPipeline == nullptr || m_poHolder == nullptr || m_poDevice == nullptr) return MFALSE;
    poPipeline->pOutput = &oOutput;
    poPipeline->pMain = &oMain;
    poPipeline->pFog = &oFog;
    poPipeline->pAux = &oAux;
    oFog.SetDefaults(m_poHolder);
    oAux.SetDefaults();
    oMain.SetDefaults(m_poHolder);
    oOutput.SetDefaults(m_poHolder);
    return MTRUE;
}

void ProgramGenerator::ApplySelectorRects(const MINT32* piRects, HwStateGroup6* poPart) {
    // Viewport {left, top, right, bottom} into the bounds words, scissor into the clip words.
    poPart->uiRegF5 = (MUINT32(piRects[0]) & 0xFFFF) | MUINT32(piRects[1]) << 16;
    poPart->uiRegF6 = (MUINT32(piRects[2]) & 0xFFFF) | MUINT32(piRects[3]) << 16;
    poPart->uiRegC4 = (MUINT32(piRects[4]) & 0xFFFF) | MUINT32(piRects[5]) << 16;
    poPart->uiRegC5 = (MUINT32(piRects[6]) & 0xFFFF) | MUINT32(piRects[7]) << 16;
    poPart->uiDirty |= 1u << 10;
}

void ProgramGenerator::CompleteSetupRecord(const VertexPassRecord* poPass, MUINT32* puiFrom3, MUINT32 uiLineStyle) {
    // Word 3 carries the line-style bit beside the pass's contribution.
    if (poPass != nullptr) puiFrom3[0] |= poPass->oVertexStage.uiRegF1 & 0x00FF0000u;
    if (uiLineStyle) puiFrom3[0] |= 1u << 26;
}

MBOOL ProgramGenerator::Finish() {
    OutputBindingGroup& o = oOutput;
    o.ucCount = 0;
    for (MUINT32 i = 0; i < OutputBindingGroup::kTargets; ++i) {
        RsDrawResource* t = oMain.apTarget[i];
        o.apTarget[i] = t;
        o.aoTarget[i] = kDefaultSurfaceAddress;
        if (t == nullptr) continue;
        t->GetAddress(0, &o.aoTarget[i]);
        o.ucCount = static_cast<MUINT8>(i + 1);
    }
    o.poFurther = oMain.poDepth;
    o.oFurther = kDefaultSurfaceAddress;
    if (o.poFurther != nullptr) o.poFurther->GetAddress(0, &o.oFurther);
    return MTRUE;
}
