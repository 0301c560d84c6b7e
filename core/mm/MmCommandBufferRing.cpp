#include "core/mm/MmCommandBufferRing.h"

#include "core/runtime/LogPrintf.h"
#include "core/mm/MmAllocation.h"
#include "core/mm/MmTagCounter.h"

MmCommandBufferRing::MmCommandBufferRing(CoreDevice* poDevice, MUINT32 uiOwner, const MmRingTemplate* poTemplate)
    : m_uiBufferCount(poTemplate != nullptr ? poTemplate->m_uiBufferCount : 0),
      m_bKeepCandidates(poTemplate != nullptr ? poTemplate->m_bKeepCandidates : 0),
      m_uiReserveWords(poTemplate != nullptr ? poTemplate->m_uiReserveWords : 0),
      m_poDevice(poDevice),
      m_uiOwner(uiOwner) {
    if (poTemplate != nullptr) m_oRequest = poTemplate->m_oRequest;
    m_oRequest.m_uiFlag = 1;
}

MmCommandBufferRing::~MmCommandBufferRing() { DestroyBuffers(); }

MmBuffer* MmCommandBufferRing::At(MUINT32 uiIndex) const {
    MmBuffer* b = m_poCurrent;
    for (MUINT32 i = 0; b != nullptr && i < uiIndex; ++i) b = b->m_poNext;
    return b;
}

void MmCommandBufferRing::PointAtCurrent() {
    MmBuffer* b = m_poCurrent;
    MUINT8* pvCpu = b != nullptr ? b->Cpu() : nullptr;
    const MUINT32 uiReserve = m_uiReserveWords * 4;
    if (pvCpu == nullptr || b->m_uiSize < uiReserve) {
        m_pvBase = m_pvWrite = m_pvEnd = m_pvHeader = nullptr;
        return;
    }
    m_pvBase = m_pvWrite = pvCpu;
    m_pvEnd = pvCpu + b->m_uiSize - uiReserve;
    m_pvHeader = pvCpu - 4;
}

MBOOL MmCommandBufferRing::CreateBuffers() {
    if (m_uiBuffers != 0) return MTRUE;
    m_ullTotalSize = 0;
    MmBufferRequest r = m_oRequest;
    for (MUINT32 i = 0; i < m_uiBufferCount; ++i) {
        MmBuffer* b = MmBuffer::Create(m_poDevice, m_uiOwner, &r);
        if (b == nullptr) break;
        if (m_poCurrent == nullptr) {
            b->m_poNext = b->m_poPrev = b;
        } else {
            b->m_poPrev = m_poCurrent;
            b->m_poNext = m_poCurrent->m_poNext;
            m_poCurrent->m_poNext->m_poPrev = b;
            m_poCurrent->m_poNext = b;
        }
        m_poCurrent = b;
        m_uiBuffers += 1;
        if (!m_bKeepCandidates && i == 0) {
            r.m_uiCount = 1;
            r.m_auiKind[0] =
                b->m_poAllocation != nullptr ? b->m_poAllocation->m_oLayout.m_uiMemoryType : r.m_auiKind[0];
            r.m_auiSize[0] = b->m_uiSize;
        }
        m_ullTotalSize += b->m_uiSize;
    }
    return m_uiBuffers != 0 ? MTRUE : MFALSE;
}

void MmCommandBufferRing::DestroyBuffers() {
    MmBuffer* b = m_poCurrent;
    for (MUINT32 i = 0; b != nullptr && i < m_uiBuffers; ++i) {
        MmBuffer* poNext = b->m_poNext;
        delete b;
        b = poNext;
    }
    m_uiBuffers = 0;  // the template's count stays: a later acquire builds the ring again
    m_ullTotalSize = 0;
    m_poCurrent = nullptr;
    m_pvBase = m_pvWrite = m_pvEnd = m_pvHeader = nullptr;
}

MBOOL MmCommandBufferRing::Acquire() {
    if (m_uiAcquireCount == 0) {
        if (!CreateBuffers()) return MFALSE;
        PointAtCurrent();
    }
    m_uiAcquireCount += 1;
    return MTRUE;
}

MUINT32 MmCommandBufferRing::Release() {
    if (m_uiAcquireCount == 1) DestroyBuffers();
    if (m_uiAcquireCount != 0) m_uiAcquireCount -= 1;
    return m_uiAcquireCount;
}

MBOOL MmCommandBufferRing::Next() {
    if (m_poCurrent == nullptr) return MFALSE;
    if (m_uiBuffers > 1) {
        MmBuffer* poOld = m_poCurrent;
        poOld->DropUse();
        MmBuffer* poFound = nullptr;
        for (MUINT32 uiPass = 0; uiPass < g_uiMmMaxWaitPasses && poFound == nullptr; ++uiPass) {
            MmBuffer* b = poOld->m_poNext;
            for (MUINT32 i = 0; i < m_uiBuffers; ++i, b = b->m_poNext) {
                if (b->IsTakeable(MFALSE)) {
                    poFound = b;
                    break;
                }
            }
        }
        if (poFound == nullptr) {
            // Nothing to write into: the old buffer stays taken and the
            // ring offers no range until a later Next succeeds.
            LogPrintf(LOG_LEVEL_ERROR, "MmCommandBufferRing::Next: no command buffer became free\n");
            poOld->AddUse();
            m_pvBase = m_pvWrite = m_pvEnd = m_pvHeader = nullptr;
            return MFALSE;
        }
        poFound->AddUse();
        m_poCurrent = poFound;
    }
    PointAtCurrent();
    return m_pvBase != nullptr ? MTRUE : MFALSE;
}

MBOOL MmCommandBufferRing::SetBufferSize(MmCommandBufferRing* poRing, MUINT32 uiSize) {
    // Room for the commands and for the reserved words at the end.
    const MUINT64 ullRequired = MUINT64(uiSize) + MUINT64(poRing->m_uiReserveWords) * 4;
    if (ullRequired > 0xFFFFF000ull) return MFALSE;
    const MUINT32 uiRequired = static_cast<MUINT32>(ullRequired);
    MmBufferRequest r = poRing->m_oRequest;
    for (MUINT32 i = 0; i < MmBufferRequest::kMaxCandidates; ++i)
        if (r.m_auiSize[i] < uiRequired) r.m_auiSize[i] = uiRequired;

    MBOOL bReplaced = MFALSE;
    MmBuffer* b = poRing->m_poCurrent;
    const MUINT32 n = poRing->m_uiBuffers;
    for (MUINT32 i = 0; b != nullptr && i < n; ++i) {
        MmBuffer* poNext = b->m_poNext;
        if (b->m_uiSize < uiRequired && b->m_uiInUse == 0 && b->m_uiInUse2 == 0) {
            MmBuffer* poNew = MmBuffer::Create(poRing->m_poDevice, poRing->m_uiOwner, &r);
            if (poNew != nullptr) {
                if (b->m_poNext == b) {
                    poNew->m_poNext = poNew->m_poPrev = poNew;
                } else {
                    poNew->m_poNext = b->m_poNext;
                    poNew->m_poPrev = b->m_poPrev;
                    b->m_poPrev->m_poNext = poNew;
                    b->m_poNext->m_poPrev = poNew;
                }
                poRing->m_ullTotalSize = poRing->m_ullTotalSize - b->m_uiSize + poNew->m_uiSize;
                if (poRing->m_poCurrent == b) poRing->m_poCurrent = poNew;
                delete b;
                bReplaced = MTRUE;
            }
        }
        b = poNext;
    }
    poRing->PointAtCurrent();
    return bReplaced;
}
