#include "core/mm/MmBufferChain.h"

#include "core/runtime/LogPrintf.h"
#include "core/mm/MmBuffer.h"
#include "core/mm/MmTagCounter.h"

MmBufferChain::~MmBufferChain() {
    Reset();
    m_oFilled.FreeStorage();
}

MmBuffer* MmBufferChain::TakeIdle(TPtrVector<MmBuffer>* poPool, MUINT32 uiMinSize) {
    if (poPool == nullptr || poPool->IsEmpty()) return nullptr;
    MBOOL bAnyLargeEnough = MFALSE;
    for (MUINT32 i = 0; i < poPool->Size(); ++i)
        if (poPool->Get(i)->m_uiSize >= uiMinSize) bAnyLargeEnough = MTRUE;
    if (!bAnyLargeEnough) return nullptr;  // waiting would never help
    for (MUINT32 uiPass = 0; uiPass < g_uiMmMaxWaitPasses; ++uiPass) {
        for (MUINT32 i = 0; i < poPool->Size(); ++i) {
            MmBuffer* b = poPool->Get(i);
            if (b->m_uiSize >= uiMinSize && b->IsTakeable(MTRUE)) {
                b->AddUse();
                b->m_uiTimesTaken += 1;
                return b;
            }
        }
    }
    LogPrintf(LOG_LEVEL_ERROR, "MmBufferChain: no command buffer became idle\n");
    return nullptr;
}

MBOOL MmBufferChain::TakeCurrent() {
    m_poCurrent = TakeIdle(m_poPool);
    MUINT8* pvCpu = m_poCurrent != nullptr ? m_poCurrent->Cpu() : nullptr;
    m_uiSize = m_poCurrent != nullptr ? m_poCurrent->m_uiSize : 0;
    m_pvBase = m_pvWrite = pvCpu;
    m_pvEnd = pvCpu != nullptr ? pvCpu + m_uiSize : nullptr;
    return m_poCurrent != nullptr ? MTRUE : MFALSE;
}

MBOOL MmBufferChain::Init(TPtrVector<MmBuffer>* poPool, MmTagRecord* poTagRecord) {
    m_poCurrent = nullptr;
    m_poPool = nullptr;
    if (poPool == nullptr || poTagRecord == nullptr) return MFALSE;
    m_poPool = poPool;
    m_poTagRecord = poTagRecord;
    return TakeCurrent();
}

MBOOL MmBufferChain::Next(MUINT8** ppvEnd, MUINT32* puiSize) {
    if (m_poCurrent != nullptr && !m_oFilled.Append(m_poCurrent)) return MFALSE;
    const MBOOL bOk = TakeCurrent();
    if (ppvEnd != nullptr) *ppvEnd = m_pvEnd;
    if (puiSize != nullptr) *puiSize = m_uiSize;
    return bOk;
}

MBOOL MmBufferChain::TooManyFilled() {
    const MUINT32 uiPool = m_poPool != nullptr ? m_poPool->Size() : 0;
    return m_oFilled.Size() > uiPool / 3 ? MTRUE : MFALSE;
}

MBOOL MmBufferChain::Flush() {
    if (m_oFilled.IsEmpty()) return MTRUE;
    // The tag the next tag emitted on the first counter will carry.
    const MUINT64 ullTag = m_poTagRecord != nullptr ? m_poTagRecord->m_oFirst.m_ullEmitted + 16 : 0;
    for (MUINT32 i = 0; i < m_oFilled.Size(); ++i) {
        MmBuffer* b = m_oFilled.Get(i);
        b->StampLastUse(ullTag);
        b->DropUse();
        if (b == m_poCurrent) m_poCurrent = nullptr;
    }
    m_oFilled.Clear();
    return MTRUE;
}

void MmBufferChain::Reset() {
    m_poCurrent = nullptr;
    m_poPool = nullptr;
    m_oFilled.Clear();
}
