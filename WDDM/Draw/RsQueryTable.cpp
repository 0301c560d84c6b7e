#include "WDDM/Draw/RsQueryTable.h"

#include <string.h>

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Draw/RsDrawEngine.h"
#include "WDDM/RsStateEmitter.h"
#include "shader/program/ShaderStore.h"

namespace B1 = Group1Blocks;

namespace {

bool SameLocation(const SurfaceAddress& a, const SurfaceAddress& b) { return a.SameAs(b); }

// A location leaves the output setup record's pending list.
void Untrack(OutputSetupRecord* o, const SurfaceAddress& a) {
    HwStateGroup1& g = o->oPart;
    for (HwFlushNode* n = g.pFlushList->pNext; n != g.pFlushList;) {
        HwFlushNode* next = n->pNext;
        if (SameLocation(n->oAddress, a)) {
            n->pPrev->pNext = n->pNext;
            n->pNext->pPrev = n->pPrev;
            g_poAllocator->Free(n);
            --g.uiFlushCount;
        }
        n = next;
    }
}

bool Pending(OutputSetupRecord* o, const SurfaceAddress& a) {
    HwStateGroup1& g = o->oPart;
    for (HwFlushNode* n = g.pFlushList->pNext; n != g.pFlushList; n = n->pNext)
        if (SameLocation(n->oAddress, a)) return true;
    return false;
}

// Takes a buffer's location and tracks it: one pending node per location.
void Take(OutputSetupRecord* o, RsDrawResource* b, SurfaceAddress* poLocation) {
    *poLocation = kDefaultSurfaceAddress;
    if (b != nullptr) b->GetAddress(5, poLocation);
    Untrack(o, *poLocation);
    o->oPart.QueueFlush(*poLocation);
}

bool Known(MUINT64 v) { return static_cast<MUINT32>(v) != 0xFFFFFFFFu && static_cast<MUINT32>(v >> 32) != 0xFFFFFFFFu; }

}  // namespace

// ---------------------------------------------------------------------------
// One query

MBOOL RsQuery::Init(RsContextHolder* h, MUINT32 n, MUINT32 t, OutputSetupRecord* o) {
    uiType = t;
    uiNumber = n;
    poOutput = o;
    uiState = kCreated;
    ullBegin = ullEnd = RsQueryTable::kUnknown;
    oBeginLocation = oEndLocation = kDefaultSurfaceAddress;
    bSuspended = 0;
    poBegin = poEnd = nullptr;
    if (h == nullptr || h->Device() == nullptr) return MFALSE;
    poBegin = h->Device()->CreateRawBuffer(2, 2);
    poEnd = h->Device()->CreateRawBuffer(2, 2);
    return poBegin != nullptr && poEnd != nullptr ? MTRUE : MFALSE;
}

void RsQuery::Free() {
    if (poOutput != nullptr) {
        Untrack(poOutput, oBeginLocation);
        Untrack(poOutput, oEndLocation);
    }
    RsDrawResource::Drop(poBegin);
    RsDrawResource::Drop(poEnd);
    poBegin = poEnd = nullptr;
}

void RsQuery::Issue(MUINT32 uiEnd) {
    if (uiType == kEvent) {
        ullBegin = ullEnd = RsQueryTable::kMarker[1];
        Take(poOutput, poEnd, &oEndLocation);
        uiState = kPending;
        return;
    }
    auto begin = [this]() {
        ullBegin = ullEnd = RsQueryTable::kUnknown;
        Take(poOutput, poBegin, &oBeginLocation);
        uiState = kCounting;
    };
    if (uiEnd == 0) {
        begin();
        return;
    }
    if (uiEnd != 1) return;
    if (uiState == kDone || uiState == kCreated) {
        begin();
        bSuspended = 1;
    } else if (uiState == kPending) {
        // The previous end becomes the begin.
        RsDrawResource* b = poBegin;
        poBegin = poEnd;
        poEnd = b;
        const SurfaceAddress l = oBeginLocation;
        oBeginLocation = oEndLocation;
        oEndLocation = l;
        const MUINT64 v = ullBegin;
        ullBegin = ullEnd;
        ullEnd = v;
    }
    ullEnd = RsQueryTable::kUnknown;
    Take(poOutput, poEnd, &oEndLocation);
    uiState = kPending;
}

// ---------------------------------------------------------------------------
// The table

RsQueryTable::~RsQueryTable() {
    Reset();
    m_oEntries.FreeStorage();
    m_oReady.FreeStorage();
}

MBOOL RsQueryTable::Bind(RsContextHolder* h, OutputSetupRecord* o, VertexStageGroup* v) {
    m_poHolder = h;
    m_poOutput = o;
    m_poVertex = v;
    return MTRUE;
}

MUINT32 RsQueryTable::GetDataSize(MUINT32 t) {
    switch (t) {
    case RsQuery::kEvent:
    case RsQuery::kOcclusion: return 4;
    case RsQuery::kTwoCounter: return 8;
    default: return 0;
    }
}

MBOOL RsQueryTable::Create(MUINT32 n, MUINT32 t) {
    if (t != RsQuery::kEvent && t != RsQuery::kOcclusion && t != RsQuery::kTwoCounter) return MFALSE;
    if (MUINT64(n) + 1 > m_oEntries.Size()) {
        // Grown to number + 1 without wrapping; a number beyond what the
        // vector can hold is refused.
        if (MUINT64(n) + 1 > 0xFFFFFFFFull / sizeof(void*) ||
            !PtrVector::InsertN(&m_oEntries, m_oEntries.Size(), n + 1 - m_oEntries.Size(), nullptr))
            return MFALSE;
    }
    if (m_oEntries.At(n) != nullptr) return MFALSE;
    RsQuery* q = MNew<RsQuery>();
    if (q == nullptr) return MFALSE;
    if (!q->Init(m_poHolder, n, t, m_poOutput)) {
        q->Free();
        delete q;
        return MFALSE;
    }
    m_oEntries.m_ppBegin[n] = q;
    return MTRUE;
}

MUINT32 RsQueryTable::CountingMode() const {
    if (m_poHolder == nullptr || m_poVertex == nullptr) return 9;
    const MUINT32 h = m_poVertex->uiShader;
    bool qualifies;
    if (m_poHolder->Level() >= 6)
        qualifies = true;
    else if (m_poHolder->Level() == 5 || m_poHolder->Extended())
        qualifies = h != 0;
    else
        qualifies = (h & 1) != 0;
    if (!qualifies || m_poHolder->Store() == nullptr) return 9;
    bool found = false;
    const ShaderObject* o = m_poHolder->Store()->FindShaderObject(h, &found);
    if (o == nullptr || !o->bHasProgramRecord) return 9;
    return o->uiProgramClass == 2 ? 115 : 9;
}

void RsQueryTable::ReEmit(bool bSubmit) {
    RsDrawEngine* e = m_poHolder != nullptr ? m_poHolder->GetDrawEngine() : nullptr;
    RsStateEmitter* w = m_poHolder != nullptr ? m_poHolder->Emitter() : nullptr;
    if (e == nullptr || w == nullptr || e->CurrentPipeline() == nullptr) return;
    w->Emit(&e->CurrentPipeline()->oState, 1, 0);
    if (bSubmit) w->Submit(1);
}

MBOOL RsQueryTable::Issue(MUINT32 n, MUINT32 uiEnd) {
    RsQuery* q = Query(n);
    if (q == nullptr || m_poOutput == nullptr) return MFALSE;
    if (m_uiActive == 0) {
        m_bCounting = 1;
        if (!PrepareMarker()) return MFALSE;
        OutputSetupRecord& o = *m_poOutput;
        o.ucCountingMask = 127;
        o.ucCountingMode = static_cast<MUINT8>(CountingMode());
        o.oPart.uiDirty |= B1::Flag(B1::kMasks);
        o.oPart.uiActions |= HwStateGroup1::kActionReset;
        o.oPart.uiActionsInUse |= HwStateGroup1::kActionSyncA;
        o.uiCountingEnable = 1;
    }
    if (m_bSuspended) return MFALSE;
    if (q->uiState == RsQuery::kDone || q->uiState == RsQuery::kCreated)
        ++m_uiActive;
    else if (q->uiState == RsQuery::kPending)
        RemoveReady(n);
    q->Issue(uiEnd);
    const MUINT32 keep = m_poOutput->oPart.uiActions & HwStateGroup1::kActionReset;
    ReEmit(false);
    m_poOutput->oPart.uiActions = (m_poOutput->oPart.uiActions & ~HwStateGroup1::kActionReset) | keep;
    return MTRUE;
}

bool RsQueryTable::ReadValues(RsQuery* q, bool* pbBusy) {
    *pbBusy = false;
    struct Side {
        MUINT64* pValue;
        RsDrawResource* poBuffer;
        const SurfaceAddress* poLocation;
    } sides[2] = {{&q->ullBegin, q->poBegin, &q->oBeginLocation}, {&q->ullEnd, q->poEnd, &q->oEndLocation}};
    for (Side& s : sides) {
        if (Known(*s.pValue)) continue;
        if (Pending(m_poOutput, *s.poLocation)) {
            *pbBusy = true;
            continue;
        }
        if (q->uiType == RsQuery::kEvent) {
            *s.pValue = kMarker[1];
            continue;
        }
        RsDrawLock lock{};
        if (s.poBuffer != nullptr && s.poBuffer->Lock(&lock) == 1) {
            if (lock.pvData != nullptr) memcpy(s.pValue, lock.pvData, 8);
            s.poBuffer->Unlock();
        }
    }
    return Known(q->ullBegin) && Known(q->ullEnd);
}

MBOOL RsQueryTable::GetData(MUINT32 n, void*, MUINT32 uiFlags) {
    RsQuery* q = Query(n);
    if (m_bSuspended || q == nullptr)
        return (q != nullptr && uiFlags == 0 && q->uiState == RsQuery::kDone) ? MTRUE : MFALSE;
    if (q->uiState == RsQuery::kPending) {
        bool busy = false;
        if (ReadValues(q, &busy)) return MTRUE;
        if (busy) {
            // The submission takes the writes in flight to the hardware:
            // their locations are no longer pending; look once more.
            ReEmit(true);
            Untrack(m_poOutput, q->oBeginLocation);
            Untrack(m_poOutput, q->oEndLocation);
            if (ReadValues(q, &busy)) return MTRUE;
        }
        return MFALSE;
    }
    if (uiFlags != 0) return MFALSE;
    return q->uiState == RsQuery::kDone ? MTRUE : MFALSE;
}

MBOOL RsQueryTable::GetResult(MUINT32 n, void* pvResult) {
    RsQuery* q = Query(n);
    if (m_bSuspended || q == nullptr) return MFALSE;
    if (q->uiState == RsQuery::kPending) {
        if (m_uiActive != 0) --m_uiActive;
        m_bCounting = m_uiActive != 0;
    }
    switch (q->uiType) {
    case RsQuery::kEvent: {
        const MUINT32 one = 1;
        if (pvResult != nullptr) memcpy(pvResult, &one, 4);
        break;
    }
    case RsQuery::kOcclusion: {
        const MUINT32 v = static_cast<MUINT32>(q->ullEnd - q->ullBegin);
        if (pvResult != nullptr) memcpy(pvResult, &v, 4);
        break;
    }
    default: {
        const MUINT32 v[2] = {static_cast<MUINT32>(q->ullEnd) - static_cast<MUINT32>(q->ullBegin),
                              static_cast<MUINT32>(q->ullEnd >> 32) - static_cast<MUINT32>(q->ullBegin >> 32)};
        if (pvResult != nullptr) memcpy(pvResult, v, 8);
        break;
    }
    }
    q->uiState = RsQuery::kDone;
    return MTRUE;
}

void RsQueryTable::CountingOff() {
    m_bCounting = 0;
    if (m_poOutput == nullptr) return;
    m_poOutput->ucCountingMask = 255;
    m_poOutput->ucCountingMode = 255;
    m_poOutput->oPart.uiDirty |= B1::Flag(B1::kMasks);
    m_poOutput->uiCountingEnable = 0;
}

void RsQueryTable::RemoveReady(MUINT32 n) {
    for (MUINT32 i = m_oReady.Size(); i-- > 0;)
        if (m_oReady[i] == n) m_oReady.Erase(i);
}

MBOOL RsQueryTable::Destroy(MUINT32 n) {
    RsQuery* q = Query(n);
    if (q == nullptr) return MFALSE;
    if (q->uiState == RsQuery::kCounting || q->uiState == RsQuery::kPending) {
        if (m_uiActive != 0) --m_uiActive;
        if (m_uiActive == 0)
            CountingOff();
        else
            m_bCounting = 1;
    }
    RemoveReady(n);
    q->Free();
    delete q;
    m_oEntries.m_ppBegin[n] = nullptr;
    return MTRUE;
}

MBOOL RsQueryTable::DestroyAll() {
    MBOOL r = MTRUE;
    for (MUINT32 n = 0; n < m_oEntries.Size(); ++n)
        if (Query(n) != nullptr) r &= Destroy(n);
    return r;
}

MUINT32 RsQueryTable::FirstFreeIndex() const {
    for (MUINT32 n = 0; n < m_oEntries.Size(); ++n)
        if (m_oEntries.At(n) == nullptr) return n;
    return m_oEntries.Size();
}

const RecordArray<MUINT32>& RsQueryTable::CollectReady() {
    if (m_bSuspended) return m_oReady;
    m_oReady.Clear();
    for (MUINT32 n = 0; n < m_oEntries.Size(); ++n)
        if (Query(n) != nullptr && GetData(n, nullptr, 1)) m_oReady.Append(n);
    return m_oReady;
}

MBOOL RsQueryTable::PrepareMarker() {
    if (!m_bCounting || !m_bSuspended) return MTRUE;
    m_bSuspended = 0;
    if (m_poMarker == nullptr && m_poHolder != nullptr && m_poHolder->Device() != nullptr)
        m_poMarker = m_poHolder->Device()->CreateRawBuffer(3, 3);
    RsDrawLock lock{1, 0, 12, nullptr, 0};
    const bool locked = m_poMarker != nullptr && m_poMarker->Lock(&lock) == 1;
    if (!locked || lock.pvData == nullptr) {
        if (locked) m_poMarker->Unlock();
        m_bSuspended = 1;
        return MFALSE;
    }
    memcpy(lock.pvData, kMarker, sizeof kMarker);
    m_poMarker->Unlock();
    if (m_poOutput != nullptr) m_poMarker->GetAddress(5, &m_poOutput->oMarker);
    return MTRUE;
}

void RsQueryTable::Reset() {
    m_bSuspended = 1;
    RsDrawResource::Drop(m_poMarker);
    m_poMarker = nullptr;
    for (MUINT32 n = 0; n < m_oEntries.Size(); ++n) {
        RsQuery* q = Query(n);
        if (q == nullptr) continue;
        q->Free();
        delete q;
        m_oEntries.m_ppBegin[n] = nullptr;
    }
    m_oReady.Clear();
    m_uiActive = 0;
    m_bCounting = 0;
}

MBOOL RsQueryTable::ReleaseResources() {
    Reset();
    return MTRUE;
}
