/*
 * Repeats one draw over a list of target records, steering the link and render context between the
 * runs. SetPasses copies the records, Begin rewinds the index, and each Next follows a finished
 * draw. Begin binds no targets, so those of record 0 must already be current when a run starts.
 * With no records Done is true at once and the draw never runs.
 */
#include "Common/ICD/OS/WDDM/GLDrawPasses.h"

#include <string.h>

#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"

void DrawPassList::Init(GLCoreLink* poLink, RsContext* poContext) {
    m_poLink = poLink;
    m_poContext = poContext;
    for (MUINT32 i = 0; i < 5; ++i) m_auiSaved[i] = poContext != nullptr ? poContext->RenderState(kSavedStates[i]) : 0;
}

void DrawPassList::Clear() {
    g_poAllocator->Free(m_poPasses);
    m_poPasses = nullptr;
    m_uiCount = m_uiIndex = 0;
}

bool DrawPassList::SetPasses(MUINT32 uiCount, const DrawPass* poPasses) {
    // The old records go first, so poPasses must not point into this list, and a failed call
    // leaves it empty.
    Clear();
    if (uiCount == 0) return true;
    // The product is taken in 64 bits because the allocation size has 32: at 24 bytes a record,
    // 178956971 records would wrap to 8 bytes.
    if (poPasses == nullptr || MUINT64(uiCount) * sizeof(DrawPass) > 0xFFFFFFFFu) return false;
    m_poPasses = static_cast<DrawPass*>(g_poAllocator->Alloc(uiCount * static_cast<MUINT32>(sizeof(DrawPass))));
    if (m_poPasses == nullptr) return false;
    memcpy(m_poPasses, poPasses, uiCount * sizeof(DrawPass));
    m_uiCount = uiCount;
    return true;
}

void DrawPassList::SetShaders(MUINT32 uiBase, MUINT32 uiCount, const MUINT32* puiShaders) {
    m_uiBaseShader = uiBase;
    for (MUINT32 i = 0; i < kPassShaders; ++i)
        m_auiShaders[i] = uiBase != 0 && i < uiCount && puiShaders != nullptr ? puiShaders[i] : 0;
}

void DrawPassList::Begin() {
    m_uiIndex = 0;
    m_bShaders = m_uiBaseShader != 0 && m_poContext != nullptr && m_uiCount != 0 &&
                 m_poContext->Pixel()->uiPixelShader == m_uiBaseShader;
    if (m_bShaders) BindShader(0);
}

void DrawPassList::BindShader(MUINT32 uiPass) {
    const MUINT32 uiShader = uiPass < kPassShaders && m_auiShaders[uiPass] != 0 ? m_auiShaders[uiPass] : m_uiBaseShader;
    if (m_poContext->Pixel()->uiPixelShader != uiShader) m_poContext->SetPixelShader(uiShader);
}

void DrawPassList::Bind(const DrawPass& p) {
    // When the colour target is refused (0), the depth binding stays as it was.
    if (m_poLink->SetRenderTarget(0, p.uiColour, p.uiLevel, p.uiFace) == 0) return;
    if (p.bDepthPresent)
        m_poLink->SetDepthBuffer(p.uiDepth, p.uiDepthLevel);
    else
        m_poLink->ClearDepthBuffer();
}

void DrawPassList::Next() {
    ++m_uiIndex;
    if (m_bShaders) {
        // Past the last pass kPassShaders stands in as an index no slot has, so BindShader falls
        // back to the base shader.
        BindShader(m_uiIndex < m_uiCount ? m_uiIndex : kPassShaders);
        if (m_uiIndex == m_uiCount) m_bShaders = false;
    }
    if (m_uiCount == 1 || m_poLink == nullptr || m_poContext == nullptr) return;
    RsContext& c = *m_poContext;
    // Every later pass binds its own targets; the second also saves the
    // states the later passes change.
    if (m_uiIndex < m_uiCount) Bind(m_poPasses[m_uiIndex]);
    if (m_uiIndex == 1) {
        for (MUINT32 i = 0; i < 5; ++i) m_auiSaved[i] = c.RenderState(kSavedStates[i]);
        if (c.RenderState(kDepthWrites) != 0 && m_poPasses[1].uiDepth == m_poPasses[0].uiDepth)
            c.SetRenderState(kDepthCompare, kCompareEqual);
        c.SetRenderState(kStencilCompare, kCompareEqual);
        for (MUINT32 s = 53; s <= 55; ++s) c.SetRenderState(s, kStencilKeep);
    }
    // With three records, Next binds record 1 at index 1, record 2 at index 2, and record 0 at
    // index 3, where the saved states return.
    if (m_uiIndex == m_uiCount) {
        Bind(m_poPasses[0]);
        for (MUINT32 i = 0; i < 5; ++i) c.SetRenderState(kSavedStates[i], m_auiSaved[i]);
    }
}
