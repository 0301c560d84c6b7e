/*
 * Drives several boards as if they were one, repeating calls on the child devices or sending them
 * to board 0 alone. Callers hold board 0's handles, and m_mapHAllocation[i] translates these to
 * board i's own. A lock of video memory hands out one shadow copy, which Unlock and Render copy to
 * the boards. Render copies board 0's command data to the others and PatchCmdBuff rewrites the
 * references in it. Many loops run from the last board to the first, so that board 0's results are
 * the ones left in the output parameters.
 */
#include "Linux/lib/services/GlobalServices.h"

#include <string.h>

#include "Linux/lib/services/LinuxServices.h"
#include "core/runtime/LogPrintf.h"

namespace {

constexpr const char* kSource = "Linux/lib/services/GlobalServices";
constexpr const char* kPatchFunction =
    "MBOOL GlobalServices::PatchCmdBuff(MUINT32, MUINT32, MUINT32, void*, IServices::AllocationList*, "
    "IServices::PatchAllocationList*, MHANDLE, MUINT32)";

[[noreturn]] void Unsupported(const char* pszFunction) { ServicesAssertFailed("false", kSource, pszFunction); }

// An unchecked cast, valid for handles that Allocate returned. The records of internal buffers
// hold 32-bit numbers in the handle field and must not be passed here.
BrdgSurface* SurfaceOf(MHANDLE h) { return static_cast<BrdgSurface*>(h); }

bool IsSystemMemory(const BrdgSurface* s) { return s->m_oRequest.m_uiPool == 1; }
// A pool value other than 0, 1, 3, 4 and 5 belongs to neither kind; Allocate stops on such a
// surface.
bool IsVideoMemory(const BrdgSurface* s) {
    const MUINT32 p = s->m_oRequest.m_uiPool;
    return p == 0 || p == 3 || p == 4 || p == 5;
}

// Rounds up to a multiple of 4: 5 becomes 8 and 8 stays 8. The 64-bit type keeps the addition from
// wrapping for 32-bit dimensions.
constexpr MUINT64 Align4(MUINT64 v) { return (v + 3) & ~MUINT64(3); }

// Bytes of level k of an allocation as its shadow holds them; 0 when the
// level does not exist or does not fit 32 bits.
MUINT32 ShadowSize(const BrdgSurface* s, MUINT32 k) {
    if (s->m_poDescs == nullptr || k >= s->m_uiDescCount) return 0;
    const BrdgSurfDesc& d = s->m_poDescs[k];
    MUINT64 n;
    // For an aligned width and height of 6, both rounded up to 8, format 16 takes 8 * 8 / 2 = 32
    // bytes and formats 21 and 23 take 64. Other formats use the pitch: depth 1, pitch 256 and
    // height 64 give 16384.
    if (d.m_eFormat == 16)
        n = Align4(d.m_uiAlignedWidth) * Align4(d.m_uiAlignedHeight) / 2;
    else if (d.m_eFormat == 21 || d.m_eFormat == 23)
        n = Align4(d.m_uiAlignedWidth) * Align4(d.m_uiAlignedHeight);
    else
        n = MUINT64(d.m_uiDepth) * d.m_uiPitch * d.m_uiAlignedHeight;
    // A size above 32 bits becomes 0 just like a missing level, and Lock refuses both.
    return n <= 0xFFFFFFFFull ? static_cast<MUINT32>(n) : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Handle maps

MUINT32 ServicesHandleMap::LowerBound(Key key) const {
    // Binary search over entries sorted by key. The result is the key's own place or the place
    // where it would be inserted, and m_uiCount when all keys are smaller.
    MUINT32 lo = 0, hi = m_uiCount;
    while (lo < hi) {
        const MUINT32 mid = lo + (hi - lo) / 2;
        if (m_poEntries[mid].key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

MBOOL ServicesHandleMap::Insert(Key key, const StructAllocation& roValue) {
    const MUINT32 i = LowerBound(key);
    // A key that is already present keeps its old value and the call still reports success. A
    // stale record must therefore be erased before its key is used again.
    if (i < m_uiCount && m_poEntries[i].key == key) return MTRUE;
    if (m_uiCount == m_uiCapacity) {
        const MUINT32 uiNew = m_uiCapacity != 0 ? m_uiCapacity * 2 : 16;
        // The byte count passed to the allocator is 32 bits wide. This refusal and a failed
        // allocation both leave the map as it was.
        if (MUINT64(uiNew) * sizeof(Entry) > 0xFFFFFFFFull) return MFALSE;
        auto* p = static_cast<Entry*>(g_poAllocator->Alloc(static_cast<MUINT32>(uiNew * sizeof(Entry))));
        if (p == nullptr) return MFALSE;
        if (m_uiCount != 0) memcpy(p, m_poEntries, m_uiCount * sizeof(Entry));
        g_poAllocator->Free(m_poEntries);
        m_poEntries = p;
        m_uiCapacity = uiNew;
    }
    // Shifts the tail to keep the order. Pointers obtained from Find are no longer reliable after
    // this, or after the array was replaced above.
    memmove(&m_poEntries[i + 1], &m_poEntries[i], (m_uiCount - i) * sizeof(Entry));
    m_poEntries[i] = Entry{key, roValue};
    ++m_uiCount;
    return MTRUE;
}

StructAllocation* ServicesHandleMap::Find(Key key) {
    const MUINT32 i = LowerBound(key);
    // The pointer refers into the array, so callers may change the value in place, but only until
    // the next Insert, Erase or Clear.
    return (i < m_uiCount && m_poEntries[i].key == key) ? &m_poEntries[i].value : nullptr;
}

void ServicesHandleMap::Erase(Key key) {
    const MUINT32 i = LowerBound(key);
    if (i >= m_uiCount || m_poEntries[i].key != key) return;
    memmove(&m_poEntries[i], &m_poEntries[i + 1], (m_uiCount - i - 1) * sizeof(Entry));
    --m_uiCount;
}

void ServicesHandleMap::Clear() {
    // When the global allocator is already gone, the array is just dropped.
    if (m_poEntries != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(m_poEntries);
    m_poEntries = nullptr;
    m_uiCount = m_uiCapacity = 0;
}

// ---------------------------------------------------------------------------
// Construction and helpers

GlobalServices::GlobalServices(IServices** apoChildren, MUINT32 uiCount) {
    // Children beyond kMaxDevices are ignored. The pointers are borrowed: the destructor clears
    // the maps and does not delete the devices.
    m_uiNumDevices = uiCount < kMaxDevices ? uiCount : kMaxDevices;
    for (MUINT32 i = 0; i < m_uiNumDevices; ++i) m_apoDevices[i] = apoChildren[i];
}

GlobalServices::~GlobalServices() {
    for (ServicesHandleMap& m : m_mapHAllocation) m.Clear();
}

LinuxServices* GlobalServices::Child(MUINT32 i) const { return static_cast<LinuxServices*>(m_apoDevices[i]); }

StructAllocation* GlobalServices::MustFind(MUINT32 uiDevice, MHANDLE hGlobal, const char* pszExpression,
                                           const char* pszFunction) {
    StructAllocation* r = m_mapHAllocation[uiDevice].Find(ServicesHandleMap::KeyOf(hGlobal));
    // ServicesAssertFailed does not return, which the noreturn Unsupported also relies on, so
    // callers can use the result without a null test.
    if (r == nullptr) ServicesAssertFailed(pszExpression, kSource, pszFunction);
    return r;
}

void GlobalServices::UpdateLocalSurfaces(const StructAllocation& roRecord) {
    // The size comes from the surface and level in the given record, and its handle is the key for
    // all maps. It therefore has to be board 0's record, since the keys are board 0's handles.
    const MUINT32 uiSize = ShadowSize(SurfaceOf(roRecord.hAllocation), roRecord.uiSurfIdx);
    for (MUINT32 i = m_uiNumDevices; i-- > 0;) {
        StructAllocation* r = m_mapHAllocation[i].Find(ServicesHandleMap::KeyOf(roRecord.hAllocation));
        if (r == nullptr)
            ServicesAssertFailed("iterator != m_mapHAllocation[i].End()", kSource,
                                 "void GlobalServices::UpdateLocalSurfaces(StructAllocation)");
        // A board without a mapping or a shadow is skipped, and so is a level larger than the
        // shadow, which would be read past its end.
        if (r->pvMapped != nullptr && r->pvShadow != nullptr && uiSize <= r->uiShadowSize)
            memcpy(r->pvMapped, r->pvShadow, uiSize);
    }
}

// ---------------------------------------------------------------------------
// Allocations

MResult GlobalServices::Allocate(void* a1, MUINT32 a2, MHANDLE& a3, MUINT32 a4, AllocationInfo* poInfo,
                                 MHANDLE* phValue) {
    if (m_uiNumDevices == 0) return kServicesRefused;
    // Board 0 goes first because its handle becomes the key under which the other boards' handles
    // are stored. If it refuses, nothing has to be undone.
    const MResult r0 = m_apoDevices[0]->Allocate(a1, a2, a3, a4, poInfo, phValue);
    if (r0 != kServicesOk) return r0;
    const MHANDLE G = poInfo->hAllocation;
    const MHANDLE hValue0 = *phValue;
    // The loop below passes the same poInfo and phValue to each further board, so the caller's
    // inputs and board 0's results are saved here and put back at the end.
    void* const pvUserMemory = poInfo->pvUserMemory;
    const MUINT32 uiUserTag = poInfo->uiUserMemoryTag;
    const ServicesHandleMap::Key key = ServicesHandleMap::KeyOf(G);

    // Without a record the handle could not be translated or released later, so board 0's
    // allocation is given back at once.
    if (!m_mapHAllocation[0].Insert(key, StructAllocation{G, nullptr, nullptr, 0, 0, 0})) {
        MHANDLE h = G;
        m_apoDevices[0]->Deallocate(1, &h);
        poInfo->hAllocation = nullptr;
        return kServicesRefused;
    }
    const BrdgSurface* s = SurfaceOf(G);
    // Equal answers mean that the pool is of both kinds or of neither; exactly one must hold,
    // because Lock and Unlock choose their path by it.
    if (IsSystemMemory(s) == IsVideoMemory(s))
        ServicesAssertFailed("alloc->IsInVirtualMemory() ^ alloc->IsInLocalVideoMemory()", kSource,
                             "virtual MResult GlobalServices::Allocate(void*, MUINT32, MHANDLE&, MUINT32, "
                             "IServices::AllocationInfo*, MHANDLE*)");
    if (IsSystemMemory(s)) {
        // The other boards share board 0's system memory instead of mapping it again.
        poInfo->pvUserMemory = reinterpret_cast<void*>(1);
        poInfo->uiUserMemoryTag = s->m_poHandle->m_uiPageList;
    }

    for (MUINT32 i = 1; i < m_uiNumDevices; ++i) {
        MResult ri = m_apoDevices[i]->Allocate(a1, a2, a3, a4, poInfo, phValue);
        // Each board writes its own handle into poInfo, and it is stored under board 0's key. A
        // map that cannot grow counts as a refusal, after the board's new allocation has been
        // returned.
        if (ri == kServicesOk &&
            !m_mapHAllocation[i].Insert(key, StructAllocation{poInfo->hAllocation, nullptr, nullptr, 0, 0, 0})) {
            MHANDLE h = poInfo->hAllocation;
            m_apoDevices[i]->Deallocate(1, &h);
            ri = kServicesRefused;
        }
        if (ri != kServicesOk) {
            // Board i refused what board 0 accepted: undo the boards before it.
            LogPrintf(LOG_LEVEL_ERROR, "GlobalServices::Allocate: board %u refused the allocation (%u)\n", i, ri);
            // Board i holds nothing at this point, so the undo starts at i - 1: a refusal by board
            // 2 releases boards 1 and 0.
            for (MUINT32 j = i; j-- > 0;) {
                StructAllocation* r = m_mapHAllocation[j].Find(key);
                // The handle is copied before Erase, which moves other entries over the place r
                // points to.
                MHANDLE h = r->hAllocation;
                m_mapHAllocation[j].Erase(key);
                m_apoDevices[j]->Deallocate(1, &h);
            }
            poInfo->hAllocation = nullptr;
            poInfo->pvUserMemory = pvUserMemory;
            poInfo->uiUserMemoryTag = uiUserTag;
            return ri;
        }
    }
    // The caller sees board 0's handle and value and its own memory fields again, not those of the
    // last board.
    poInfo->hAllocation = G;
    *phValue = hValue0;
    poInfo->pvUserMemory = pvUserMemory;
    poInfo->uiUserMemoryTag = uiUserTag;
    return kServicesOk;
}

MBOOL GlobalServices::Deallocate(MUINT32 uiCount, MHANDLE* phAllocations) {
    if (uiCount == 0 || phAllocations == nullptr) return MFALSE;
    MBOOL bOk = MTRUE;
    for (MUINT32 k = 0; k < uiCount; ++k) {
        const MHANDLE hGlobal = phAllocations[k];
        void* pvShadow = nullptr;
        for (MUINT32 i = m_uiNumDevices; i-- > 0;) {
            StructAllocation* r = MustFind(i, hGlobal, "iterator != m_mapHAllocation[i].End()",
                                           "virtual MBOOL GlobalServices::Deallocate(MUINT32, MHANDLE*)");
            // A copy, because Erase overwrites the entry while the board's handle and the shadow
            // address are still needed.
            StructAllocation oRecord = *r;
            m_mapHAllocation[i].Erase(ServicesHandleMap::KeyOf(hGlobal));
            // All boards' records hold the same shadow address, so it is taken from one of them
            // and freed once, after the last board has been released.
            if (i == 0) pvShadow = oRecord.pvShadow;
            // A failing board does not stop the loop: the remaining boards and handles are still
            // released, and the failure shows only in the result.
            if (!m_apoDevices[i]->Deallocate(1, &oRecord.hAllocation)) bOk = MFALSE;
        }
        g_poAllocator->Free(pvShadow);
    }
    return bOk;
}

// ---------------------------------------------------------------------------
// Locks through the shadow copy

MLOCK_RESULT GlobalServices::Lock(MHANDLE& hAllocation, MUINT32 uiSurfIdx, void*& pvData, LockFlags eFlags, MUINT32 a5,
                                  const MUINT32* a6) {
    static constexpr const char* kFunction =
        "virtual MLOCK_RESULT GlobalServices::Lock(MHANDLE&, MUINT32, void*&, IServices::LockFlags, MUINT32, "
        "const MUINT32*)";
    const BrdgSurface* s = SurfaceOf(hAllocation);
    // Other memory needs no shadow, since the boards share board 0's system memory; board 0 alone
    // locks it.
    if (!IsVideoMemory(s)) return m_apoDevices[0]->Lock(hAllocation, uiSurfIdx, pvData, eFlags, a5, a6);

    const MUINT32 uiSize = ShadowSize(s, uiSurfIdx);
    if (uiSize == 0) {
        LogPrintf(LOG_LEVEL_ERROR, "GlobalServices::Lock: level %u of the allocation cannot be shadowed\n", uiSurfIdx);
        pvData = nullptr;
        return 0;
    }
    const MHANDLE hGlobal = hAllocation;
    StructAllocation* r0 = MustFind(0, hGlobal, "iterator != m_mapHAllocation[0].End()", kFunction);
    // Locks of one allocation do not nest, whatever the level. A lock of level 0 leaves uiSurfIdx
    // at 0, so bLocked is needed to notice it.
    if (r0->bLocked || r0->uiSurfIdx != 0) ServicesAssertFailed("oStructAlloc.uiSurfIdx==0", kSource, kFunction);
    void* pvShadow = r0->pvShadow;
    MUINT32 uiShadowSize = r0->uiShadowSize;
    // The shadow only grows: after a level of 65536 bytes, a lock of a level of 16384 bytes uses
    // the same block.
    if (pvShadow == nullptr || uiShadowSize < uiSize) {
        // A larger level than the shadow holds: grow it, keeping what it held.
        void* pvNew = g_poAllocator->Alloc(uiSize);
        // Tested before any record changes, so the old shadow remains in use after a failure.
        if (pvNew == nullptr) {
            pvData = nullptr;
            return 0;
        }
        if (pvShadow != nullptr) memcpy(pvNew, pvShadow, uiShadowSize);
        g_poAllocator->Free(pvShadow);
        pvShadow = pvNew;
        uiShadowSize = uiSize;
        // The old block is gone, so all boards' records must receive the new address; one left
        // behind would make UpdateLocalSurfaces read freed memory.
        for (MUINT32 i = 0; i < m_uiNumDevices; ++i) {
            StructAllocation* r = MustFind(i, hGlobal, "iterator != m_mapHAllocation[i].End()", kFunction);
            r->pvShadow = pvShadow;
            r->uiShadowSize = uiShadowSize;
        }
    }

    MLOCK_RESULT eResult = 0;
    void* pv = pvData;
    // Board 0 comes last, so eResult ends up as its result.
    for (MUINT32 i = m_uiNumDevices; i-- > 0;) {
        StructAllocation* r = MustFind(i, hGlobal, "iterator != m_mapHAllocation[i].End()", kFunction);
        if (r->bLocked || r->uiSurfIdx != 0) ServicesAssertFailed("oStructAlloc.uiSurfIdx==0", kSource, kFunction);
        MHANDLE hBoard = r->hAllocation;
        eResult = m_apoDevices[i]->Lock(hBoard, uiSurfIdx, pv, eFlags, a5, a6);
        if (eResult == 0 || pv == nullptr) {
            // A board that gives no address: undo the locks of the boards after it.
            LogPrintf(LOG_LEVEL_ERROR, "GlobalServices::Lock: board %u gave no address\n", i);
            // The loop runs downwards, so the boards already locked are those above i: with four
            // boards and a failure at board 1, boards 2 and 3 are unlocked.
            for (MUINT32 j = i + 1; j < m_uiNumDevices; ++j) {
                StructAllocation* rj = MustFind(j, hGlobal, "iterator != m_mapHAllocation[i].End()", kFunction);
                m_apoDevices[j]->Unlock(1, &rj->hAllocation);
                rj->pvMapped = nullptr;
                rj->uiSurfIdx = 0;
                rj->bLocked = 0;
            }
            pvData = nullptr;
            return 0;
        }
        // Lock takes the handle by reference, so whatever value it leaves is kept for the later
        // Unlock.
        r->hAllocation = hBoard;
        r->pvMapped = pv;
        r->uiSurfIdx = uiSurfIdx;
        r->bLocked = 1;
        // The last board got the caller's pvData as its incoming address; the boards after it in
        // this loop get the shadow's.
        pv = pvShadow;
    }
    // A reading caller must see the current contents, and board 0's stand for all boards. Without
    // the flag the caller starts from the bytes the shadow already holds. r0 is still valid
    // because nothing here inserts or erases.
    if (eFlags & kLockRead) memcpy(pvShadow, r0->pvMapped, uiSize);
    pvData = pvShadow;
    return eResult;
}

MBOOL GlobalServices::Unlock(MUINT32 uiCount, MHANDLE* phAllocations) {
    static constexpr const char* kFunction = "virtual MBOOL GlobalServices::Unlock(MUINT32, MHANDLE*)";
    if (uiCount == 0 || phAllocations == nullptr) return MFALSE;
    MBOOL bOk = MTRUE;
    for (MUINT32 k = 0; k < uiCount; ++k) {
        MHANDLE h = phAllocations[k];
        if (!IsVideoMemory(SurfaceOf(h))) {
            if (!m_apoDevices[0]->Unlock(1, &h)) bOk = MFALSE;
            continue;
        }
        StructAllocation* r0 = MustFind(0, h, "iterator != m_mapHAllocation[0].End()", kFunction);
        // The copy has to come first: it writes through the mapped addresses, which may end with
        // the boards' Unlock, and it needs the level that is reset below.
        if (r0->bLocked) UpdateLocalSurfaces(*r0);
        for (MUINT32 i = m_uiNumDevices; i-- > 0;) {
            StructAllocation* r = MustFind(i, h, "iterator != m_mapHAllocation[i].End()", kFunction);
            if (!m_apoDevices[i]->Unlock(1, &r->hAllocation)) bOk = MFALSE;
            // Clears what Lock checks, so that the allocation can be locked again.
            r->uiSurfIdx = 0;
            r->bLocked = 0;
        }
    }
    return bOk;
}

// ---------------------------------------------------------------------------
// Escapes, command buffers, drawing buffers and tags

MBOOL GlobalServices::RegisterInternalBuffer(MUINT32 uiType) {
    const MUINT32 uiH0 = Child(0)->GetInternalBuffer(uiType);
    if (uiH0 == 0) return MFALSE;  // no buffer: nothing to translate
    // Board 0's number is the key and each board's own number the value. If board 0 returns 5 and
    // board 1 returns 9, map 1 holds 5 -> 9, which PatchCmdBuff uses to replace the number in
    // board 1's commands.
    const ServicesHandleMap::Key key = uiH0;
    MBOOL bOk = m_mapHAllocation[0].Insert(
        key, StructAllocation{reinterpret_cast<MHANDLE>(uintptr_t(uiH0)), nullptr, nullptr, 0, 0, 0});
    for (MUINT32 i = 1; i < m_uiNumDevices; ++i) {
        const MUINT32 uiHi = Child(i)->GetInternalBuffer(uiType);
        if (!m_mapHAllocation[i].Insert(
                key, StructAllocation{reinterpret_cast<MHANDLE>(uintptr_t(uiHi)), nullptr, nullptr, 0, 0, 0}))
            bOk = MFALSE;
    }
    return bOk;
}

MBOOL GlobalServices::Escape(MUINT32 uiCode, MUINT32 uiSize, void* pvData, MUINT32 a4, void* a5) {
    if (uiCode == kEscapeInternalBuffers) {
        // This escape may come only once per object. The numbers are registered before the boards
        // receive the escape, and a type for which board 0 has no buffer is passed over.
        if (m_bReturnedInternalBuffers != 0)
            ServicesAssertFailed("m_bReturnedInternalBuffers == 0", kSource,
                                 "virtual MBOOL GlobalServices::Escape(MUINT32, MUINT32, void*, MUINT32, void*)");
        m_bReturnedInternalBuffers = 1;
        for (MUINT32 uiType : {2u, 3u, 1u, 0u}) RegisterInternalBuffer(uiType);
    }
    MBOOL bOk = MTRUE;
    for (MUINT32 i = m_uiNumDevices; i-- > 0;)
        if (!m_apoDevices[i]->Escape(uiCode, uiSize, pvData, a4, a5)) bOk = MFALSE;
    return bOk;
}

MHANDLE GlobalServices::AcquireCommandBuffers(MUINT32 a1, MUINT32 a2, MUINT32 a3, MUINT32 a4, void*& pvCommandBuffer,
                                              MUINT32& uiCommandBufferSize, AllocationList*& poAllocationList,
                                              MUINT32& uiAllocationCapacity, PatchAllocationList*& poPatchList,
                                              MUINT32& uiPatchCapacity) {
    MHANDLE hContext = nullptr;
    for (MUINT32 i = m_uiNumDevices; i-- > 0;) {
        hContext = m_apoDevices[i]->AcquireCommandBuffers(a1, a2, a3, a4, pvCommandBuffer, uiCommandBufferSize,
                                                          poAllocationList, uiAllocationCapacity, poPatchList,
                                                          uiPatchCapacity);
        // Each board's buffer and size are remembered for Render. The output parameters are
        // overwritten on each pass, so the caller ends up with board 0's buffer and lists.
        m_apvCommandBuffer[i] = pvCommandBuffer;
        m_auiCommandBufferSize[i] = uiCommandBufferSize;
        if (hContext == nullptr) {
            LogPrintf(LOG_LEVEL_ERROR, "GlobalServices::AcquireCommandBuffers: board %u has no command buffer\n", i);
            // All boards or none: those already served, which are the ones above i, are released
            // again before the outputs are cleared.
            for (MUINT32 j = i + 1; j < m_uiNumDevices; ++j) {
                m_apoDevices[j]->ReleaseCommandBuffers(reinterpret_cast<MHANDLE>(1));
                m_apvCommandBuffer[j] = nullptr;
                m_auiCommandBufferSize[j] = 0;
            }
            m_apvCommandBuffer[i] = nullptr;
            pvCommandBuffer = nullptr;
            poAllocationList = nullptr;
            poPatchList = nullptr;
            uiCommandBufferSize = uiAllocationCapacity = uiPatchCapacity = 0;
            return nullptr;
        }
    }
    // m_uiLastDevice names the board whose buffer the caller is filling, and that is board 0 after
    // an acquisition.
    m_uiLastDevice = 0;
    return hContext;
}

MBOOL GlobalServices::ReleaseCommandBuffers(MHANDLE hContext) {
    MBOOL bResult = MFALSE;
    for (MUINT32 i = m_uiNumDevices; i-- > 0;) {
        // Only board 0's result survives the loop; the remembered buffers are forgotten even when
        // a board reports failure.
        bResult = m_apoDevices[i]->ReleaseCommandBuffers(hContext);
        m_apvCommandBuffer[i] = nullptr;
        m_auiCommandBufferSize[i] = 0;
    }
    return bResult;
}

MBOOL GlobalServices::GetCommandBufferAddress(MUINT32& uiAddress) {
    uiAddress = 0;
    // Several boards have no single address in common, so the call fails with address 0 unless
    // there is exactly one board.
    return m_uiNumDevices == 1 ? m_apoDevices[0]->GetCommandBufferAddress(uiAddress) : MFALSE;
}

void GlobalServices::GetDrawingBufferLocation(MUINT32& uiOffset, MUINT32& uiFlags) {
    for (MUINT32 i = m_uiNumDevices; i-- > 0;) {
        m_apoDevices[i]->GetDrawingBufferLocation(uiOffset, uiFlags);
        // Kept per board because PatchCmdBuff inserts the location of the board it patches for;
        // the caller receives board 0's.
        m_aoDrawingBuffer[i] = DrawingBufferLocation{uiOffset, uiFlags};
    }
}

MUINT32 GlobalServices::WaitForTag(MUINT32 uiTagLow, MUINT32 uiTagHigh, MUINT32 uiCounter) {
    MUINT32 uiTimedOut = 0;
    for (MUINT32 i = m_uiNumDevices; i-- > 0;)
        uiTimedOut |= m_apoDevices[i]->WaitForTag(uiTagLow, uiTagHigh, uiCounter);
    return uiTimedOut;
}

MBOOL GlobalServices::IsTagPending(MUINT32 uiTagLow, MUINT32 uiTagHigh, MUINT32 uiCounter) {
    for (MUINT32 i = m_uiNumDevices; i-- > 0;)
        if (m_apoDevices[i]->IsTagPending(uiTagLow, uiTagHigh, uiCounter)) return MTRUE;
    return MFALSE;
}

void GlobalServices::KickEngine() {
    for (MUINT32 i = m_uiNumDevices; i-- > 0;) m_apoDevices[i]->KickEngine();
}

void GlobalServices::ClearEngineControl() {
    for (MUINT32 i = m_uiNumDevices; i-- > 0;) m_apoDevices[i]->ClearEngineControl();
}

MBOOL GlobalServices::IsBoardPresent() {
    for (MUINT32 i = m_uiNumDevices; i-- > 0;)
        if (!m_apoDevices[i]->IsBoardPresent()) return MFALSE;
    return MTRUE;
}

MBOOL GlobalServices::SetDrawOnSync(MINT32 iMonitor, MUINT8 uiDosBuffer, MUINT32 uiSyncValue) {
    // Board 0 alone handles this call and the four after it. They use its pointer without a test,
    // so at least one device must exist.
    return m_apoDevices[0]->SetDrawOnSync(iMonitor, uiDosBuffer, uiSyncValue);
}
MUINT32 GlobalServices::FlushDOSBuffers(MUINT32 uiMonitor) { return m_apoDevices[0]->FlushDOSBuffers(uiMonitor); }
MUINT32 GlobalServices::GetMemConfig() { return m_apoDevices[0]->GetMemConfig(); }
MBOOL GlobalServices::IsVirtualMachine() { return m_apoDevices[0]->IsVirtualMachine(); }
MUINT32 GlobalServices::DumpAllocationLog() { return m_apoDevices[0]->DumpAllocationLog(); }

// ---------------------------------------------------------------------------
// Submission and patching

MBOOL GlobalServices::PatchCmdBuff(MUINT32 uiCommandLength, MUINT32 uiAllocationCount, MUINT32 uiPatchCount,
                                   void* pvBuffer, AllocationList* poAllocationList, PatchAllocationList* poPatchList,
                                   MHANDLE, MUINT32 uiDevice) {
    // Patch offsets count from the start of the command data, while uiCommandLength counts from
    // the start of the buffer. The range check below therefore adds kServicesCommandDataOffset.
    MUINT8* pucData = static_cast<MUINT8*>(pvBuffer) + kServicesCommandDataOffset;
    for (MUINT32 n = 0; n < uiPatchCount; ++n) {
        const PatchAllocationList& e = poPatchList[n];
        // Index 0 means no allocation, which is also why Render starts its walk of the allocation
        // list at 1.
        if (e.uiAllocationIndex == 0) continue;
        if (e.uiAllocationIndex >= uiAllocationCount && e.uiAllocationIndex != kPatchDrawingBuffer &&
            e.uiAllocationIndex != kPatchHandleAtLocation)
            ServicesAssertFailed("0", kSource, kPatchFunction);
        // The whole dword must lie in the command data that was written.
        const MUINT32 uiDword = e.uiPatchOffset & ~3u;
        // A patch offset of 10 is rounded down to 8, so bytes 8 to 11 of the command data must
        // have been written. The sum is made in 64 bits, so that a huge offset cannot wrap and
        // pass.
        if (e.uiPatchOffset < e.uiFirstValidOffset ||
            MUINT64(kServicesCommandDataOffset) + uiDword + 4 > MUINT64(uiCommandLength))
            ServicesAssertFailed("0", kSource, kPatchFunction);
        MUINT32* puiTarget = reinterpret_cast<MUINT32*>(pucData + uiDword);

        MUINT32 A, L;
        if (e.uiAllocationIndex == kPatchDrawingBuffer) {
            A = m_aoDrawingBuffer[uiDevice].uiOffset;
            L = m_aoDrawingBuffer[uiDevice].uiFlags;
        } else if (e.uiAllocationIndex == kPatchHandleAtLocation) {
            // The dword holds board 0's buffer number plus the addend. With an addend of 16, a
            // dword of 21 gives key 5; if this board's number is 9, A becomes 25. This works only
            // on data not yet patched, such as a fresh copy of board 0's.
            const MUINT32 uiKey = *puiTarget - e.uiAddend;
            StructAllocation* r = m_mapHAllocation[uiDevice].Find(uiKey);
            if (r == nullptr)
                ServicesAssertFailed("iterator != m_mapHAllocation[uiDevice].End()", kSource, kPatchFunction);
            A = e.uiAddend + static_cast<MUINT32>(reinterpret_cast<uintptr_t>(r->hAllocation));
            L = 0;
        } else {
            StructAllocation* r = m_mapHAllocation[uiDevice].Find(
                ServicesHandleMap::KeyOf(poAllocationList[e.uiAllocationIndex].hAllocation));
            if (r == nullptr)
                ServicesAssertFailed("iterator != m_mapHAllocation[uiDevice].End()", kSource, kPatchFunction);
            const BrdgSurface* s = SurfaceOf(r->hAllocation);
            // The list names the global handle, and the offset is that of this board's own
            // surface: an addend of 256 and an offset of 4096 give 4352.
            A = e.uiAddend + s->m_oRequest.m_uiOffset;
            L = s->m_poMainDesc->m_eMemoryType;
        }
        // Nothing in the low 24 bits of the type means that the dword stays as it is; the checks
        // and lookups above have still been made.
        if ((e.uiPatchType & 0xFFFFFF) == 0) continue;
        *puiTarget = ServicesPatchValue(e.uiPatchType, A, L);
    }
    return MTRUE;
}

MBOOL GlobalServices::SubmitOn(MUINT32 i, MUINT32 uiCommandLength, MUINT32 a2, MUINT32 uiAllocationCount,
                               MUINT32 uiPatchCount, MUINT32& uiCommandBufferSize, AllocationList*& poAllocationList,
                               MUINT32& uiAllocationCapacity, PatchAllocationList*& poPatchList,
                               MUINT32& uiPatchCapacity, MHANDLE hContext, MUINT32* a12, MUINT32 a13, MHANDLE* a14) {
    MUINT32 uiSize = m_auiCommandBufferSize[i];
    const MBOOL bOk = m_apoDevices[i]->Render(uiCommandLength, a2, uiAllocationCount, uiPatchCount,
                                              m_apvCommandBuffer[i], uiSize, poAllocationList, uiAllocationCapacity,
                                              poPatchList, uiPatchCapacity, hContext, a12, a13, a14);
    // The size the board leaves is stored for the length check of the next Render and also handed
    // to the caller.
    m_auiCommandBufferSize[i] = uiSize;
    uiCommandBufferSize = uiSize;
    if (!bOk) LogPrintf(LOG_LEVEL_ERROR, "GlobalServices::Render: board %u failed the submission\n", i);
    return bOk;
}

MBOOL GlobalServices::Render(MUINT32 uiCommandLength, MUINT32 a2, MUINT32 uiAllocationCount, MUINT32 uiPatchCount,
                             void*& pvCommandBuffer, MUINT32& uiCommandBufferSize, AllocationList*& poAllocationList,
                             MUINT32& uiAllocationCapacity, PatchAllocationList*& poPatchList, MUINT32& uiPatchCapacity,
                             MHANDLE hContext, MUINT32* a12, MUINT32 a13, MHANDLE* a14) {
    if (m_uiNumDevices == 0) return MFALSE;
    // Lists and lengths come from the caller: they must stay within the
    // lists it holds and within every buffer they are copied into.
    if (uiAllocationCount > uiAllocationCapacity || uiPatchCount > uiPatchCapacity ||
        (uiAllocationCount != 0 && poAllocationList == nullptr) || (uiPatchCount != 0 && poPatchList == nullptr)) {
        LogPrintf(LOG_LEVEL_ERROR, "GlobalServices::Render: %u allocations and %u patches exceed the lists\n",
                  uiAllocationCount, uiPatchCount);
        return MFALSE;
    }
    // With m_uiNextDevice at 0 the commands go to all boards; otherwise only to m_uiLastDevice,
    // whose buffer the caller has filled.
    const bool bBroadcast = m_uiNextDevice == 0;
    for (MUINT32 i = 0; i < m_uiNumDevices; ++i) {
        if (!bBroadcast && i != m_uiLastDevice) continue;
        // All target boards are checked before the first submission, so a refusal here leaves none
        // of them with commands that the others did not get.
        if (m_apvCommandBuffer[i] == nullptr || uiCommandLength > m_auiCommandBufferSize[i]) {
            LogPrintf(LOG_LEVEL_ERROR, "GlobalServices::Render: %u bytes do not fit the command buffer of board %u\n",
                      uiCommandLength, i);
            return MFALSE;
        }
    }

    for (MUINT32 k = 1; k < uiAllocationCount; ++k) {
        StructAllocation* r = MustFind(0, poAllocationList[k].hAllocation, "iterator != m_mapHAllocation[0].End()",
                                       "virtual MBOOL GlobalServices::Render(...)");
        // A surface may still be locked while commands use it, so what the caller has written to
        // the shadow so far is copied to the boards before the submission.
        if (r->bLocked) UpdateLocalSurfaces(*r);
    }

    MBOOL bOk = MTRUE;
    if (bBroadcast) {
        // Board 0 is submitted last because its buffer is the source of the copies, which must all
        // be taken before the board gets to process it.
        for (MUINT32 i = m_uiNumDevices; i-- > 1;) {
            memcpy(m_apvCommandBuffer[i], m_apvCommandBuffer[0], uiCommandLength);
            PatchCmdBuff(uiCommandLength, uiAllocationCount, uiPatchCount, m_apvCommandBuffer[i], poAllocationList,
                         poPatchList, hContext, i);
            if (!SubmitOn(i, uiCommandLength, a2, uiAllocationCount, uiPatchCount, uiCommandBufferSize,
                          poAllocationList, uiAllocationCapacity, poPatchList, uiPatchCapacity, hContext, a12, a13,
                          a14))
                bOk = MFALSE;
        }
        // No patching for board 0: the handles in the data are its own already.
        if (!SubmitOn(0, uiCommandLength, a2, uiAllocationCount, uiPatchCount, uiCommandBufferSize, poAllocationList,
                      uiAllocationCapacity, poPatchList, uiPatchCapacity, hContext, a12, a13, a14))
            bOk = MFALSE;
    } else {
        const MUINT32 d = m_uiLastDevice;
        // The caller writes board 0's values into whichever buffer it was given, so another
        // board's buffer needs translating in place.
        if (d != 0 && uiPatchCount != 0)
            PatchCmdBuff(uiCommandLength, uiAllocationCount, uiPatchCount, m_apvCommandBuffer[d], poAllocationList,
                         poPatchList, hContext, d);
        // A failed submission does not return early, so the buffer for the next commands is still
        // chosen below.
        bOk = SubmitOn(d, uiCommandLength, a2, uiAllocationCount, uiPatchCount, uiCommandBufferSize, poAllocationList,
                       uiAllocationCapacity, poPatchList, uiPatchCapacity, hContext, a12, a13, a14);
    }

    // An index past the last board falls back to 0: with two boards, 2 becomes 0 and the next
    // Render sends to all. The caller then gets that board's buffer, and m_uiLastDevice records
    // which one it is.
    if (m_uiNextDevice >= m_uiNumDevices) m_uiNextDevice = 0;
    pvCommandBuffer = m_apvCommandBuffer[m_uiNextDevice];
    uiCommandBufferSize = m_auiCommandBufferSize[m_uiNextDevice];
    m_uiLastDevice = m_uiNextDevice;
    return bOk;
}

// ---------------------------------------------------------------------------
// Operations this platform does not offer

R7V_SERVICES_DEFINE_UNSUPPORTED(GlobalServices, MBOOL, Deallocate, (MHANDLE), "(MHANDLE)")
R7V_SERVICES_UNSUPPORTED(R7V_SERVICES_DEFINE_UNSUPPORTED, GlobalServices)
