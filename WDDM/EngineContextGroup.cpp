/*
 * Keeps one command context per engine and routes submissions and presents through them. With a
 * single engine, calls go straight to the context passed in. With several, a submission outside a
 * section flushes the current context with a broadcast list of the other handles, while inside a
 * section each non-empty context flushes its own commands, ordered by the current context's sync
 * object. Both present calls close an open section first. The broadcast array is shared scratch
 * and is refilled right before each use.
 */
#include "WDDM/EngineContextGroup.h"

EngineContextGroup::EngineContextGroup(MUINT32 uiEngineCount, MUINT32 bNoBroadcast)
    : m_bMultiEngine(uiEngineCount > 1 ? 1 : 0), m_bNoBroadcast(bNoBroadcast) {}

EngineContextGroup::~EngineContextGroup() {
    for (MUINT32 i = 0; i < ContextCount(); ++i) {
        CommandStreamBase* c = Context(i);
        c->Release();
        delete c;
    }
    m_oContexts.FreeStorage();
}

MBOOL EngineContextGroup::Enter(CommandStreamBase* poContext) {
    // A refused context is not in the list, so the destructor will not delete it and it stays with
    // the caller.
    if (poContext == nullptr || !m_oContexts.Append(poContext)) return MFALSE;
    if (m_poCurrent == nullptr) m_poCurrent = poContext;
    return MTRUE;
}

void EngineContextGroup::OthersWaitAndSignal(MHANDLE h) {
    for (MUINT32 i = 0; i < ContextCount(); ++i) {
        CommandStreamBase* c = Context(i);
        if (c == m_poCurrent) continue;
        c->WaitSync(1, &h);
        c->SignalSync(1, &h, 0);
    }
}

CommandStreamBase* EngineContextGroup::SetCurrent(CommandStreamBase* poContext) {
    if (poContext == m_poCurrent) return poContext;
    // This must come before the pointer moves: outside a section RenderMultiEngine flushes
    // m_poCurrent and ignores the context it is given, and the sync object must be the old
    // context's.
    if (m_poCurrent != nullptr) {
        Render(m_poCurrent, 0, 1, 0, 0);
        if (IsInSection()) OthersWaitAndSignal(m_poCurrent->GetSyncObject());
    }
    m_poCurrent = poContext;
    return poContext;
}

void EngineContextGroup::FillBroadcastList() {
    m_uiBroadcastCount = 0;
    // The current context is left out of its own list. Of three contexts with the second current,
    // the list holds the first and third and the count is 2.
    const MHANDLE own = m_poCurrent != nullptr ? m_poCurrent->GetContextHandle() : nullptr;
    for (MUINT32 i = 0; i < ContextCount() && m_uiBroadcastCount < kMaxBroadcast; ++i) {
        const MHANDLE h = Context(i)->GetContextHandle();
        if (h != own) m_ahBroadcast[m_uiBroadcastCount++] = h;
    }
}

MUINT32 EngineContextGroup::RefusedGrowths() const {
    MUINT32 n = 0;
    for (MUINT32 i = 0; i < ContextCount(); ++i) n += Context(i)->RefusedGrowths();
    return n;
}

MBOOL EngineContextGroup::Render(CommandStreamBase* poContext, MUINT32 bBroadcast, MUINT32 a, MUINT32 b, MUINT32 c,
                                 MUINT32 uiKept) {
    m_bRefusedGrowth = 0;
    if (poContext == nullptr) return MFALSE;
    // The counts only grow, so a submission made within this one (a flush
    // for room inside a context's own flush) is counted too.
    const MUINT32 uiRefused = RefusedGrowths();
    const MBOOL bOk = !m_bMultiEngine ? poContext->Flush(a, b, c, nullptr, 0, nullptr, uiKept)
                                      : RenderMultiEngine(poContext, bBroadcast, a, b, c, uiKept);
    // An inner Render writes this flag too, but the outer one writes it last, over the wider span.
    m_bRefusedGrowth = RefusedGrowths() != uiRefused ? 1 : 0;
    return bOk;
}

MBOOL EngineContextGroup::RenderMultiEngine(CommandStreamBase* poContext, MUINT32 bBroadcast, MUINT32 a, MUINT32 b,
                                            MUINT32 c, MUINT32 uiKept) {
    if (m_poCurrent == nullptr) return MFALSE;
    // Outside a section poContext plays no part; the kept dwords go to the current context's
    // flush.
    if (m_uiSection == 0) {
        FillBroadcastList();
        return m_poCurrent->Flush(a, b, c, nullptr, m_uiBroadcastCount, m_ahBroadcast, uiKept);
    }
    MHANDLE h = m_poCurrent->GetSyncObject();
    MBOOL ok = MTRUE;
    for (MUINT32 i = 0; i < ContextCount(); ++i) {
        CommandStreamBase* x = Context(i);
        if (x->IsEmpty()) continue;
        // The wait is queued before the flush and the signal after it, which orders the engines'
        // batches. A failed flush does not end the loop, so the later contexts still submit and
        // the result is MFALSE. Kept dwords belong to the requesting context; the others keep
        // none.
        x->WaitSync(1, &h);
        (void)bBroadcast;  // passed on only to the others, which take no list here
        if (!x->Flush(a, b, c, nullptr, 0, nullptr, x == poContext ? uiKept : 0)) ok = MFALSE;
        x->SignalSync(1, &h, 0);
    }
    return ok;
}

PRESENT_RESULT EngineContextGroup::Present(CommandStreamBase* poContext, MHANDLE hSource, MUINT32 uiFlags,
                                           MUINT32 uiValue, MHANDLE hDestination) {
    if (poContext == nullptr) return 0;
    if (!m_bMultiEngine) return poContext->Present(hSource, uiFlags, uiValue, nullptr, hDestination);
    // Flushes the section's commands ahead of the present; with no open section it does nothing.
    EndSection();
    if ((uiFlags & 1) && uiValue != 0 && !m_bNoBroadcast && m_poCurrent != nullptr) {
        FillBroadcastList();
        return m_poCurrent->Present(hSource, uiFlags, m_uiBroadcastCount, m_ahBroadcast, hDestination);
    }
    if ((uiFlags & 8) && m_poCurrent != nullptr)
        return m_poCurrent->Present(hSource, uiFlags, uiValue, nullptr, hDestination);
    // Each context presents, but the caller sees the result of the first one alone.
    PRESENT_RESULT first = 0;
    for (MUINT32 i = 0; i < ContextCount(); ++i) {
        const PRESENT_RESULT r = Context(i)->Present(hSource, uiFlags, uiValue, nullptr, hDestination);
        if (i == 0) first = r;
    }
    return first;
}

PRESENT_RESULT EngineContextGroup::PresentRects(CommandStreamBase* poContext, MHANDLE hSource, MUINT32 uiFlags,
                                                MRECT32* poRects, MUINT32 uiCount, MUINT32 uiC, MHANDLE hDestination) {
    if (poContext == nullptr) return 0;
    if (!m_bMultiEngine) return poContext->PresentRects(hSource, uiFlags, poRects, uiCount, uiC, 0, hDestination);
    EndSection();
    if ((uiFlags & 1) && uiCount != 0 && !m_bNoBroadcast && m_poCurrent != nullptr) {
        FillBroadcastList();
        return m_poCurrent->PresentRects(hSource, uiFlags, poRects, uiCount, uiC, m_uiBroadcastCount, hDestination);
    }
    if ((uiFlags & 8) && m_poCurrent != nullptr)
        return m_poCurrent->PresentRects(hSource, uiFlags, poRects, uiCount, uiC, 0, hDestination);
    PRESENT_RESULT first = 0;
    for (MUINT32 i = 0; i < ContextCount(); ++i) {
        const PRESENT_RESULT r = Context(i)->PresentRects(hSource, uiFlags, poRects, uiCount, uiC, 0, hDestination);
        if (i == 0) first = r;
    }
    return first;
}

MBOOL EngineContextGroup::BeginSection() {
    // Sections do not nest: a second call returns MFALSE without copying again, and a single
    // EndSection closes the open one.
    if (!m_bMultiEngine || m_uiSection != 0 || m_poCurrent == nullptr) return MFALSE;
    const MHANDLE own = m_poCurrent->GetContextHandle();
    for (MUINT32 i = 0; i < ContextCount(); ++i)
        if (Context(i)->GetContextHandle() != own) Context(i)->CopyFrom(m_poCurrent);
    m_uiSection = 1;
    return MTRUE;
}

MBOOL EngineContextGroup::EndSection() {
    if (!m_bMultiEngine || m_uiSection == 0 || m_poCurrent == nullptr) return MFALSE;
    // The section flag is still set here, so every non-empty context flushes its own copy.
    // Clearing it first would take the broadcast path instead.
    RenderMultiEngine(m_poCurrent, 0, 1, 0, 0, 0);
    OthersWaitAndSignal(m_poCurrent->GetSyncObject());
    m_uiSection = 0;
    return MTRUE;
}

MBOOL EngineContextGroup::WaitOthers(MUINT64 ullTag, MUINT32 uiVariant) {
    if (!IsInSection()) return MFALSE;
    for (MUINT32 i = 0; i < ContextCount(); ++i) {
        CommandStreamBase* c = Context(i);
        // Stops at the first failure; contexts earlier in the list have already imported the tag
        // by then.
        if (c != m_poCurrent && !c->ImportTag(ullTag, uiVariant)) return MFALSE;
    }
    return MTRUE;
}
