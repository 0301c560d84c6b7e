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

void MmCommandBufferRing::Unlink(MmBuffer* b) {
    m_ullTotalSize -= b->m_uiSize;
    m_uiBuffers -= 1;
    if (b->m_poNext == b) {
        m_poCurrent = nullptr;
    } else {
        b->m_poPrev->m_poNext = b->m_poNext;
        b->m_poNext->m_poPrev = b->m_poPrev;
        if (m_poCurrent == b) m_poCurrent = b->m_poNext;
    }
    b->m_poNext = b->m_poPrev = nullptr;
}

void MmCommandBufferRing::Insert(MmBuffer* b, MmBuffer* poAfter, bool bCurrent) {
    if (m_poCurrent == nullptr) {
        b->m_poNext = b->m_poPrev = b;
        m_poCurrent = b;
    } else {
        MmBuffer* poPrev = poAfter != nullptr ? poAfter : m_poCurrent->m_poPrev;
        b->m_poPrev = poPrev;
        b->m_poNext = poPrev->m_poNext;
        poPrev->m_poNext->m_poPrev = b;
        poPrev->m_poNext = b;
        if (bCurrent) m_poCurrent = b;
    }
    m_ullTotalSize += b->m_uiSize;
    m_uiBuffers += 1;
}

MBOOL MmCommandBufferRing::SetBufferSize(MmCommandBufferRing* poRing, MUINT32 uiSize) {
    // Room for the commands and for the reserved words at the end.
    const MUINT64 ullRequired = MUINT64(uiSize) + MUINT64(poRing->m_uiReserveWords) * 4;
    if (ullRequired > 0xFFFFF000ull) return MFALSE;
    const MUINT32 uiRequired = static_cast<MUINT32>(ullRequired);
    MmBufferRequest r = poRing->m_oRequest;
    for (MUINT32 i = 0; i < MmBufferRequest::kMaxCandidates; ++i)
        if (r.m_auiSize[i] < uiRequired) r.m_auiSize[i] = uiRequired;

    // Each smaller buffer that no one uses gives its placement back before
    // the larger one is placed: the buffers come from the reserved low
    // memory, and larger ones made while all the old ones still hold their
    // room find it cut into pieces of the old size (a ring grown once could
    // then never grow again). The old buffers stay in the ring, unplaced,
    // until the walk is over. When some larger buffer was placed, the ring
    // grew: the old ones leave it, those without a larger one in their
    // place too, so that their room served the next. When none was placed,
    // the growth was refused and costs nothing: each old buffer takes back
    // the very room it gave (nothing else was placed meanwhile), in its
    // place in the ring. The old buffers are destroyed only at the end: a
    // new one never takes the address of an old one, whose id would then
    // name it.
    MBOOL bReplaced = MFALSE;
    MmBuffer* b = poRing->m_poCurrent;
    const MUINT32 n = poRing->m_uiBuffers;
    for (MUINT32 i = 0; b != nullptr && i < n; ++i) {
        MmBuffer* poNext = b->m_poNext;
        if (b->m_uiSize < uiRequired && b->m_uiInUse == 0 && b->m_uiInUse2 == 0) {
            b->GiveBackPlacement();
            MmBuffer* poNew = MmBuffer::Create(poRing->m_poDevice, poRing->m_uiOwner, &r);
            if (poNew != nullptr) {
                poRing->Insert(poNew, b, poRing->m_poCurrent == b);
                bReplaced = MTRUE;
            }
        }
        b = poNext;
    }
    // The given-back buffers are the unplaced ones. Those that cannot be
    // placed again leave the ring.
    MmBuffer* poGone = nullptr;
    MUINT32 uiLost = 0;
    b = poRing->m_poCurrent;
    const MUINT32 uiNow = poRing->m_uiBuffers;
    for (MUINT32 i = 0; b != nullptr && i < uiNow; ++i) {
        MmBuffer* poNext = b->m_poNext;
        if (b->m_uiSize == 0 && b->GivenBackSize() != 0) {
            MBOOL bKept = MFALSE;
            if (!bReplaced) {
                MmBufferRequest oOld = poRing->m_oRequest;
                oOld.m_uiCount = 1;
                oOld.m_auiKind[0] = b->GivenBackType();
                oOld.m_auiSize[0] = b->GivenBackSize();
                bKept = b->PlaceAgain(&oOld);
            }
            if (!bKept) {
                poRing->Unlink(b);
                b->m_poNext = poGone;
                poGone = b;
                uiLost += 1;
            }
        }
        b = poNext;
    }
    // The total counts what each buffer holds now.
    poRing->m_ullTotalSize = 0;
    b = poRing->m_poCurrent;
    for (MUINT32 i = 0; b != nullptr && i < poRing->m_uiBuffers; ++i, b = b->m_poNext)
        poRing->m_ullTotalSize += b->m_uiSize;
    if (!bReplaced && poGone != nullptr) {
        // Room the heap could not give back as it was (not a heap pool):
        // buffers of the old size wherever they fit.
        MmBufferRequest oOld = poRing->m_oRequest;
        oOld.m_uiCount = 1;
        oOld.m_auiKind[0] = poGone->GivenBackType();
        oOld.m_auiSize[0] = poGone->GivenBackSize();
        for (MUINT32 k = 0; k < uiLost; ++k) {
            MmBuffer* poNew = MmBuffer::Create(poRing->m_poDevice, poRing->m_uiOwner, &oOld);
            if (poNew == nullptr) break;
            poRing->Insert(poNew, poRing->m_poCurrent, false);
        }
    }
    while (poGone != nullptr) {
        MmBuffer* poNextGone = poGone->m_poNext;
        delete poGone;
        poGone = poNextGone;
    }
    poRing->PointAtCurrent();
    return bReplaced;
}
