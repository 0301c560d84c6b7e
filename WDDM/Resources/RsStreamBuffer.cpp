/*
 * Gives the CPU linear buffers to map by byte range, and lets the surface behind one rotate among
 * several allocations while the engine is still busy with the current one. A stream buffer owns
 * one allocation and an inner surface over it, and its Init decides whether that surface is plain
 * or rotating. Locks go through to the inner surface, except that a kept mapping survives an
 * unlock and is answered from stored values at the next lock. In a rotating surface slot 0 is the
 * stream buffer's own allocation, while the other slots are created on demand and belong to the
 * surface. Teardown therefore takes the surface first and the allocation second.
 */
#include "WDDM/Resources/RsStreamBuffer.h"

#include <string.h>

#include "WDDM/RsDevice.h"

// ---------------------------------------------------------------------------
// Multi-buffered surfaces

RsAuxSurface::RsAuxSurface() {
    m_oDescCopy.uiFormatId = 0xFFFFFFFFu;
    m_oDescCopy.uiPool = 3;
    m_oDescCopy.uiMemoryCount = 1;
    m_oDescCopy.uiCount = 1;
}

RsAuxSurface::~RsAuxSurface() { ReleaseBuffers(); }

// The second option set is ignored, because each slot is created from the single layout in poMain.
MUINT32 RsAuxSurface::Init(RsDeviceBase* poDevice, RsResourceBase* poAllocation, const RsResourceDesc* poDesc,
                           const RsSurfaceMemory* poMemory, const Zor::SurfDescInitOpt* poMain,
                           const Zor::SurfDescInitOpt*) {
    return InitBuffered(poDevice, poAllocation, poDesc, poMemory, poMain, kDefaultBuffers);
}

// Answers 1 on success and 0 on failure. poAllocation becomes slot 0 but stays the caller's
// property: ReleaseBuffers frees and deletes from slot 1 upwards only.
MUINT32 RsAuxSurface::InitBuffered(RsDeviceBase* poDevice, RsResourceBase* poAllocation, const RsResourceDesc* poDesc,
                                   const RsSurfaceMemory* poMemory, const Zor::SurfDescInitOpt* poInitOpt,
                                   MUINT32 uiBufferCount) {
    if (poDevice == nullptr || poDesc == nullptr || poMemory == nullptr) return 0;
    ReleaseBuffers();
    m_poAuxDevice = poDevice;
    if (poDesc != &m_oDescCopy) m_oDescCopy = *poDesc;
    const MUINT32 n = poDesc->uiMemoryCount != 0 ? poDesc->uiMemoryCount : 1;
    m_poMemories = static_cast<RsSurfaceMemory*>(g_poAllocator->Alloc(n * sizeof(RsSurfaceMemory)));
    if (m_poMemories == nullptr) return 0;
    // When the descriptor brings no array, only element 0 is filled from poMemory. A count of 3
    // then leaves elements 1 and 2 at these defaults.
    for (MUINT32 i = 0; i < n; ++i) m_poMemories[i] = RsSurfaceMemory::Default();
    if (poDesc->poMemory != nullptr && poDesc->uiMemoryCount != 0)
        memcpy(m_poMemories, poDesc->poMemory, poDesc->uiMemoryCount * sizeof(RsSurfaceMemory));
    else
        m_poMemories[0] = *poMemory;
    // The copy must point at the array owned here. CreateBuffer reads it long after InitBuffered
    // has returned, and RsStreamBuffer::Init passes a local variable as the original.
    m_oDescCopy.poMemory = m_poMemories;
    m_uiMemoryIndex = 0;
    // The chosen element is remembered as an index because the array now lives elsewhere: poMemory
    // equal to poDesc->poMemory + 2 gives 2. A pointer outside the caller's array gives 0.
    if (poDesc->poMemory != nullptr && poMemory >= poDesc->poMemory &&
        poMemory < poDesc->poMemory + poDesc->uiMemoryCount)
        m_uiMemoryIndex = static_cast<MUINT32>(poMemory - poDesc->poMemory);
    if (poInitOpt != nullptr) m_oInitOpt = *poInitOpt;

    m_uiBufferCount = uiBufferCount < kMaxBuffers ? uiBufferCount : kMaxBuffers;
    m_uiLockCount = 0;
    m_uiCurrent = 0;
    // All of these must hold. There is no fallback to a single buffer: if one fails, the whole
    // call answers 0 and RsStreamBuffer::Init fails with it.
    const bool possible = poAllocation != nullptr && m_uiBufferCount != 0 &&
                          (poDesc->uiKind == 23 || poDesc->uiKind == 1) && poAllocation->PlacementKind() == 1 &&
                          poAllocation->Mode() == 0 && poAllocation->m_uiReadBack == 0;
    if (possible) {
        m_ppoBuffers = static_cast<RsResourceBase**>(g_poAllocator->Alloc(m_uiBufferCount * sizeof(RsResourceBase*)));
        if (m_ppoBuffers != nullptr) {
            m_ppoBuffers[0] = poAllocation;
            // A null slot means not created yet; Lock fills it when the slots before it are busy.
            for (MUINT32 i = 1; i < m_uiBufferCount; ++i) m_ppoBuffers[i] = nullptr;
            if (RsSurface::Init(poDevice, poAllocation, &m_oDescCopy, &m_poMemories[m_uiMemoryIndex], poInitOpt,
                                nullptr))
                return 1;
        }
    }
    ReleaseBuffers();
    return 0;
}

MUINT32 RsAuxSurface::CreateBuffer(MUINT32 i) {
    RsResourceBase* r = MNew<RsResourceBase>();
    if (r == nullptr) return 0;
    m_ppoBuffers[i] = r;
    // A local copy goes in, so the stored options stay the same for the slots created later.
    Zor::SurfDescInitOpt opt = m_oInitOpt;
    if (r->AllocateSurface(m_poAuxDevice, &m_oDescCopy, &m_poMemories[m_uiMemoryIndex], 1, &opt, 0, nullptr, 0) != 0) {
        delete r;
        m_ppoBuffers[i] = nullptr;
        return 0;
    }
    return 1;
}

// Redirects the base surface to slot i. A slot that is out of range, not created or already
// current changes nothing, so a failed creation in Lock leaves the present allocation in use.
void RsAuxSurface::SelectBuffer(MUINT32 i) {
    if (m_ppoBuffers == nullptr || i >= m_uiBufferCount || m_ppoBuffers[i] == nullptr || i == m_uiCurrent) return;
    m_poAllocation = m_ppoBuffers[i];
    m_uiCurrent = i;
}

MUINT32 RsAuxSurface::Lock(RsLockRequest* q) {
    if (q == nullptr) return 0;
    // Only an unmapped surface moves to another allocation: a mapping in
    // progress belongs to the current one.
    if ((q->uiFlags & kLockDiscard) && m_ppoBuffers != nullptr && m_uiLockCount == 0 && m_poAllocation != nullptr &&
        m_poAllocation->IsBusy()) {
        // The move to another allocation takes the place of the discard, so the base lock no
        // longer sees the flag. This changes the caller's own request.
        q->uiFlags &= ~kLockDiscard;
        // Fallback for when no slot is idle and none can be created: the next one in turn, so with
        // 20 slots the one after 19 is 0. The slot table exists only with a nonzero count, which
        // keeps the remainder defined.
        MUINT32 pick = (m_uiCurrent + 1) % m_uiBufferCount;
        // The scan starts at slot 0 and creates a slot only after finding the earlier ones busy or
        // impossible to create. With 0 and 1 busy and 2 null, slot 2 is created and picked.
        for (MUINT32 i = 0; i < m_uiBufferCount; ++i) {
            if (m_ppoBuffers[i] != nullptr ? !m_ppoBuffers[i]->IsBusy() : CreateBuffer(i) != 0) {
                pick = i;
                break;
            }
        }
        SelectBuffer(pick);
    }
    const MUINT32 r = RsSurface::Lock(q);
    // Only completed locks count. While the count is above zero, a discarding lock stays on the
    // current allocation.
    if (r == kLockDone) ++m_uiLockCount;
    return r;
}

MUINT32 RsAuxSurface::Unlock(RsLockRequest* q) {
    const MUINT32 r = RsSurface::Unlock(q);
    if (r && m_uiLockCount != 0) --m_uiLockCount;
    return r;
}

void RsAuxSurface::ReleaseBuffers() {
    if (m_ppoBuffers != nullptr) {
        // The base surface goes back to slot 0 before the others are deleted, or m_poAllocation
        // could point at a deleted object.
        if (m_ppoBuffers[0] != nullptr) {
            m_poAllocation = m_ppoBuffers[0];
            m_uiCurrent = 0;
        }
        // The loop needs the count the table was made with, so InitBuffered must call this before
        // it stores a new count.
        for (MUINT32 i = 1; i < m_uiBufferCount; ++i) {
            if (m_ppoBuffers[i] == nullptr) continue;
            m_ppoBuffers[i]->FreeAllocation(1);
            delete m_ppoBuffers[i];
        }
        g_poAllocator->Free(m_ppoBuffers);
        m_ppoBuffers = nullptr;
    }
    g_poAllocator->Free(m_poMemories);
    m_poMemories = nullptr;
}

MUINT32 RsAuxSurface::Free() {
    // The back ends first: they may still map the current allocation.
    const MUINT32 r = RsSurface::Free();
    ReleaseBuffers();
    return r;
}

// ---------------------------------------------------------------------------
// Stream buffers

RsStreamBuffer::RsStreamBuffer() = default;

RsStreamBuffer::~RsStreamBuffer() { RsStreamBuffer::Release(); }

void RsStreamBuffer::SetDmaTag(MUINT32 uiLow, MUINT32 uiHigh, MUINT32 uiKind, MUINT32 uiEngine) {
    m_oResource.SetTag(uiLow, uiHigh, uiKind, uiEngine);
}

MUINT64 RsStreamBuffer::GetDmaTag(MUINT32 uiEngine) { return m_oResource.GetTag(kDmaTagBoth, uiEngine); }

// The code is ignored, and the answer says whether the surface rotates, not whether the call
// succeeded.
MUINT32 RsStreamBuffer::Sync(MUINT32) {
    if (m_poSurface != nullptr) m_poSurface->EndEngineAccess();
    return m_bAuxiliary;
}

// 0 means no surface, 1 a surface without an allocation (pool 1), and 4 a surface backed by one.
MUINT32 RsStreamBuffer::GetMemoryKind() {
    if (m_poSurface == nullptr) return 0;
    return m_poSurface->Allocation() == nullptr ? 1 : 4;
}

// Success is 0 here, whereas the surface Init calls below answer nonzero on success. The work is
// done on copies; of the caller's descriptor only the two owner fields are written, at the very
// end.
MUINT32 RsStreamBuffer::Init(RsDeviceBase* poDevice, RsResourceDesc* poDesc) {
    if (poDevice == nullptr || poDesc == nullptr || poDesc->poMemory == nullptr) return 1;
    RsResourceDesc d = *poDesc;
    RsSurfaceMemory sizes = poDesc->poMemory[0];
    if ((d.uiFlags1 & kDesc1Bit2) && (d.uiPool == 2 || d.uiPool == 3)) d.uiPool = 4;
    d.poMemory = &sizes;
    d.uiMemoryCount = 1;
    RsResourceBase* r = nullptr;
    if (d.uiPool != 1) {
        d.uiFlags2 |= kDesc2Limits;
        m_oInitOpt = Zor::SurfDescInitOpt{};
        const MUINT32 res = m_oResource.AllocateSurface(poDevice, &d, &sizes, 1, &m_oInitOpt, 0, nullptr, 0);
        if (res != 0) return res;
        // The surface and the capacity below must use the sizes the allocation ended up with, not
        // the requested ones.
        sizes.uiWidth = m_oResource.m_uiWidth;
        sizes.uiHeight = m_oResource.m_uiHeight;
        r = &m_oResource;
        if ((d.uiFlags1 & kDesc1Bit2) && !(d.uiFlags1 & kDesc1ForgetCopyIn) && !(d.uiFlags2 & kDesc2Unchecked)) {
            auto* a = MNew<RsAuxSurface>();
            m_poSurface = a;
            if (a == nullptr || !a->InitBuffered(poDevice, r, &d, &sizes, &m_oInitOpt, RsAuxSurface::kDefaultBuffers)) {
                Release();
                return 1;
            }
            m_bAuxiliary = 1;
        }
    }
    if (m_poSurface == nullptr) {
        m_poSurface = MNew<RsSurface>();
        if (m_poSurface == nullptr ||
            !m_poSurface->Init(poDevice, r, &d, &sizes, r != nullptr ? &m_oInitOpt : nullptr, nullptr)) {
            Release();
            return 1;
        }
    }
    // Bits are rounded up to whole bytes, so 12 bits take 2 bytes. The product is 64 bits wide:
    // 65536 by 16384 at 32 bits per pixel is 4294967296 bytes, one more than m_uiCapacity can
    // hold, and is refused.
    const MUINT64 cap = (MUINT64(sizes.uiWidth) * sizes.uiHeight * m_poSurface->GetBitsPerPixel() + 7) / 8;
    if (cap > 0xFFFFFFFFull) {
        Release();
        return 1;
    }
    m_uiCapacity = static_cast<MUINT32>(cap);
    m_uiGeneration = 0;
    // The class has several bases whose addresses can differ, so whoever reads pvOwner must take
    // it as an RsObject.
    poDesc->pvOwner = static_cast<RsObject*>(this);
    poDesc->uiOwnerWord = 0;
    m_bKeptLocked = 0;
    return 0;
}

MUINT32 RsStreamBuffer::Lock(RsStreamLockRequest* q) {
    // The sum is taken in 64 bits. Offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits
    // and pass; here it is 0x100000010 and fails.
    if (q == nullptr || m_poSurface == nullptr || MUINT64(q->uiOffset) + q->uiSize > m_uiCapacity) return 0;
    MUINT32 r = 1;
    bool lock = true;
    if (m_bKeptLocked) {
        if (q->uiFlags & kStreamDropKept) {
            m_bKeptLocked = 0;
            RsLockRequest u{m_uiLockFlags & ~kStreamKeepMapping, nullptr, nullptr, 0, 0, {0, 0}};
            m_poSurface->Unlock(&u);
        } else {
            // Unlock cleared this bit when it kept the mapping. Setting it again makes the next
            // Unlock keep the mapping too, until a lock with kStreamDropKept ends it.
            m_uiLockFlags |= kStreamKeepMapping;
            lock = false;
        }
    }
    if (lock) {
        m_uiLockFlags = q->uiFlags;
        RsLockRequest l{q->uiFlags, nullptr, nullptr, 0, 0, {0, 0}};
        r = m_poSurface->Lock(&l);
        if (r != kLockDone) return r;
        m_pvLocked = l.pvData;
        m_uiLockedSecond = l.auiExtra[0];
    }
    q->pvData = (q->uiFlags & kStreamAddOffset) ? static_cast<MUINT8*>(m_pvLocked) + q->uiOffset : m_pvLocked;
    q->uiSecond = m_uiLockedSecond;
    // The fresh lock may have moved the surface to another allocation. GetAddress is called for
    // its side effect of rewriting m_oOwnAddress; the address it answers is dropped.
    if (m_bAuxiliary && (q->uiFlags & kStreamDropKept)) {
        SurfaceAddress a;
        if (!GetAddress(0, &a, nullptr, nullptr)) r = 0;
    }
    return r;
}

MUINT32 RsStreamBuffer::Unlock(RsStreamLockRequest* q) {
    // The surface stays mapped: the request bit turns into m_bKeptLocked, which the next Lock or
    // Release acts on.
    if (m_uiLockFlags & kStreamKeepMapping) {
        m_uiLockFlags &= ~kStreamKeepMapping;
        m_bKeptLocked = 1;
        return 1;
    }
    m_bKeptLocked = 0;
    if (m_poSurface == nullptr) return 0;
    RsLockRequest u{q != nullptr ? q->uiFlags : 0, nullptr, nullptr, 0, 0, {0, 0}};
    return m_poSurface->Unlock(&u) ? 1 : 0;
}

// For a rotating surface the answer points at m_oOwnAddress inside this object, so it holds only
// while the object lives, and each successful call rewrites the pair.
MUINT32 RsStreamBuffer::GetAddress(MUINT32 uiOffset, SurfaceAddress* poOut, MUINT32* puiWord1, MUINT32* puiWord2) {
    if (m_poSurface == nullptr || poOut == nullptr) return 0;
    SurfaceAddress a;
    const MUINT32 r = m_poSurface->GetLocation(0, &a, puiWord1, puiWord2);
    if (!r) return 0;
    if (m_bAuxiliary) {
        // The current allocation changes as the surface rotates: commands
        // reach it through the record, resolved when they are relocated.
        m_oOwnAddress = SurfaceAddressPair{a.Field() + uiOffset, a.Record()};
        *poOut = SurfaceAddress::Make(kSurfAddrIndirect, 0, reinterpret_cast<uintptr_t>(&m_oOwnAddress));
    } else {
        *poOut = a.Plus(uiOffset);
    }
    return r;
}

MUINT32 RsStreamBuffer::CopyRange(RsStreamBuffer* poSource, const MUINT32 auiRange[3]) {
    if (poSource == nullptr || poSource == this || auiRange == nullptr) return 0;
    const MUINT32 size = auiRange[2];
    RsStreamLockRequest src{kLockReadOnly | kLockBit1 | kStreamAddOffset, auiRange[0], size, nullptr, 0};
    if (poSource->Lock(&src) != kLockDone) return 0;
    RsStreamLockRequest dst{kStreamAddOffset | (size < poSource->GetCapacity() ? kStreamPartial : 0), auiRange[1], size,
                            nullptr, 0};
    const MUINT32 r = Lock(&dst);
    if (r == kLockDone) {
        // Both locks have checked their range against their own capacity, so the copy stays inside
        // both buffers.
        memcpy(dst.pvData, src.pvData, size);
        Unlock(&dst);
    }
    poSource->Unlock(&src);
    return r == kLockDone ? 1 : 0;
}

MUINT32 RsStreamBuffer::FillRange(const MUINT32 auiRange[3]) {
    if (m_poSurface == nullptr || auiRange == nullptr) return 0;
    RsFillRequest f{};
    // The range becomes a box one row high: offset 16 and size 32 give left 16 and right 48.
    f.oBox = RsBox{static_cast<MINT32>(auiRange[0]), 0, 0, static_cast<MINT32>(auiRange[0] + auiRange[1]), 1, 1};
    for (MUINT32& v : f.auiValue) v = auiRange[2];
    return m_poSurface->Fill(&f);
}

MBOOL RsStreamBuffer::Release() {
    MUINT32 r = 1;
    // No Unlock will come for a kept mapping, so it is ended here while the surface still exists.
    if (m_bKeptLocked && m_poSurface != nullptr) {
        m_bKeptLocked = 0;
        m_uiLockFlags &= ~kStreamKeepMapping;
        RsLockRequest u{};
        m_poSurface->Unlock(&u);
    }
    // The surface lets go of its back ends before the allocation goes.
    if (m_poSurface != nullptr) {
        r &= m_poSurface->Free();
        delete m_poSurface;
        m_poSurface = nullptr;
    }
    if (m_oResource.m_bAllocated || m_oResource.m_hAllocation != nullptr) r &= m_oResource.FreeAllocation(1) & 1;
    m_bAuxiliary = 0;
    return r;
}

MUINT32 RsStreamBuffer::ReleaseRef() {
    if (m_uiRefCount == 0) return 0;
    // A new object starts with one reference, and the last one deletes it. Nothing may touch the
    // members after that, hence the constant answer.
    if (--m_uiRefCount != 0) return m_uiRefCount;
    Release();
    delete this;
    return 0;
}

MUINT32 RsStreamBuffer::Lock(MUINT32 uiFlags, void** ppvCpu) {
    // Size 0 at offset 0 passes the range check for any capacity, and the answered pointer is the
    // start of the mapping.
    RsStreamLockRequest q{uiFlags, 0, 0, nullptr, 0};
    const MUINT32 r = Lock(&q);
    if (ppvCpu != nullptr) *ppvCpu = r == kLockDone ? q.pvData : nullptr;
    return r;
}

MBOOL RsStreamBuffer::Unlock() {
    RsStreamLockRequest q{0, 0, 0, nullptr, 0};
    return Unlock(&q);
}
