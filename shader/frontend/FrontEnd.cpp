/*
 * Turns a shader stream, or state when there is no stream, into one 3.0-level program: the version
 * word picks the entry level and conversion climbs from there. ReadVersion only peeks, so the
 * parser still meets the version token. Each level is created in its own field, then filled from
 * the reader, the state or the level below. A failure after the first check leaves *ppOut null and
 * the partial programs in the fields for the destructor; HandOut alone passes ownership on.
 */
#include "shader/frontend/FrontEnd.h"

#include "WDDM/Interface/RsStateGroups.h"

MBOOL PixelFrontEnd::Translate(const PixelStageGroup* pPixel, TokenReader* pReader, const ShaderInterface* pInterface,
                               PsTranslator30** ppOut) {
    if (ppOut == nullptr) return MFALSE;
    *ppOut = nullptr;
    ReadVersion(pReader);
    const MUINT32 v = m_uiVersion;
    if (v > 0x300) return MFALSE;
    if (v > 0x201) {
        if (Make(m_poFinal) == nullptr || !m_poFinal->Parse(pReader, pInterface)) return MFALSE;
        return HandOut(ppOut);
    }
    if (v > 0x104) {
        if (Make(m_poStage2) == nullptr || !m_poStage2->Parse(pReader, pInterface)) return MFALSE;
    } else {
        // Only version 0 reads the pixel record, so with a stream it may be null.
        if (v == 0 && pPixel == nullptr) return MFALSE;
        if (Make(m_poStage1) == nullptr) return MFALSE;
        MBOOL ok;
        if (v != 0)
            ok = m_poStage1->Parse(pReader, pInterface);
        else if (pPixel->uiExtendedFlag != 0)
            ok = m_poStage1->BuildFromFragmentState(pPixel, pInterface);
        else
            ok = m_poStage1->BuildFromStages(pPixel, pInterface);
        if (!ok) return MFALSE;
        if (Make(m_poStage2) == nullptr || !m_poStage2->ConvertProgram(*m_poStage1, pInterface)) return MFALSE;
    }
    if (Make(m_poFinal) == nullptr || !m_poFinal->ConvertProgram(*m_poStage2)) return MFALSE;
    return HandOut(ppOut);
}

MBOOL VertexFrontEnd::Translate(const VertexStageGroup* pVertex, const LightingGroup* pFixed,
                                const NotifierB* pDeclaration, TokenReader* pReader, VsFixedFunctionDesc* pDesc,
                                VsTranslator30** ppOut) {
    if (ppOut == nullptr) return MFALSE;
    *ppOut = nullptr;
    ReadVersion(pReader);
    const MUINT32 v = m_uiVersion;
    if (v > 0x300) return MFALSE;
    if (v > 0x201) {
        if (Make(m_poFinal) == nullptr || !m_poFinal->ParseTokens(*pReader)) return MFALSE;
        return HandOut(ppOut);
    }
    // Version 0 skips the 1.x level: fixed-function state is built directly at 2.x.
    if (v == 0) {
        if (pDesc == nullptr) return MFALSE;
        if (Make(m_poStage2) == nullptr || !m_poStage2->BuildFixedFunction(pVertex, pFixed, pDeclaration, pDesc))
            return MFALSE;
    } else if (v <= 0x101) {
        if (Make(m_poStage1) == nullptr || !m_poStage1->ParseTokens(*pReader)) return MFALSE;
        if (Make(m_poStage2) == nullptr || !m_poStage2->ConvertProgram(*m_poStage1)) return MFALSE;
    } else {
        if (Make(m_poStage2) == nullptr || !m_poStage2->ParseTokens(*pReader)) return MFALSE;
    }
    if (Make(m_poFinal) == nullptr || !m_poFinal->ConvertProgram(*m_poStage2)) return MFALSE;
    // pDesc is known to be non-null here, since version 0 without it failed above.
    if (v == 0 && pDesc->m_bClipDepthOutput != 0 && !m_poFinal->WriteClipDepth(pDesc->m_uiClipDepthIndex))
        return MFALSE;
    return HandOut(ppOut);
}
