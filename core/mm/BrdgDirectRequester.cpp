/*
 * Serves the requester interface in-process, working directly on the device's sessions, memory
 * managers, command rings and engine. Callers hold 32-bit ids, which one handle table maps to
 * sessions, allocations, ring buffers and host descriptors, so the id of a removed object is
 * refused. A command buffer goes out through GetBmBufferAddr and comes back through ExecuteDma,
 * which submits it at once or queues it for a monitor's vertical sync. ServiceInterrupt notes the
 * syncs and a later DosPass posts the queued buffers through the same SubmitBuffer. A use count
 * taken when the buffer is handed out keeps it from being reused until it is submitted, released
 * or rejected.
 */
#include "core/mm/BrdgDirectRequester.h"

#include "Linux/lib/resmgr/MmAllocLogger.h"
#include "core/mm/BrdgSurface.h"
#include "core/runtime/IOsServices.h"
#include "core/runtime/LogPrintf.h"
#include "core/runtime/MemOps.h"
#include "core/mm/MmAllocation.h"
#include "core/mm/MmBuffer.h"
#include "core/mm/MmCommandBufferRing.h"
#include "core/mm/MmEngine.h"
#include "core/mm/MmHostDesc.h"
#include "core/mm/MmManager.h"
#include "core/mm/MmRegion.h"
#include "core/mm/MmSurfaceMapper.h"
#include "core/mm/MmTagCounter.h"

namespace {

constexpr MUINT32 kRegMemConfig = 0xF04;
constexpr MUINT32 kRegLocalFlush = 0x31C;
// SubmitBuffer fills these three: the packet word, the start address and the end address. The
// trailer, if asked for, follows directly after them.
constexpr MUINT32 kCallPacketWords = 3;
constexpr MUINT32 kTrailerWords = 9;
// The nine words that close a chunk with the trailer flag.
constexpr MUINT32 kChunkTrailer[kTrailerWords] = {0xE6E6E6E6, 0x63000008, 0x2C000000, 0x62000020, 0xAC000002,
                                                  0x45E6E6E6, 0x62804020, 0xE04F7FFF, 0xB0000000};
constexpr MUINT32 kDrawingBufferWidth = 128;
constexpr MUINT32 kDrawingBufferFormat = 48;
// Larger command buffers than this are refused outright.
constexpr MUINT32 kMaxCommandBufferBytes = 0x4000000;

// The wait loops call this between passes, so that the engine is prompted to work on what they are
// waiting for.
void Kick(CoreDevice* poDevice) { poDevice->m_poOs->WriteRegister32(kMmKickRegister, 1); }

}  // namespace

// ---- handle table

MBOOL BrdgHandleTable::Grow() {
    // Starting at 64 and doubling keeps the capacity a multiple of 64, so the free bits of the old
    // table are whole words that can be copied as they are.
    const MUINT32 uiGrown = m_uiCapacity == 0 ? 64 : m_uiCapacity * 2;
    // kMaxEntries is also the mask that cuts the index out of an id, so entries beyond it could
    // not be named.
    if (uiGrown > kMaxEntries || g_poAllocator == nullptr) return MFALSE;
    Entry* poGrown = static_cast<Entry*>(g_poAllocator->Alloc(uiGrown * static_cast<MUINT32>(sizeof(Entry))));
    MUINT64* apullGrown[kLevels] = {};
    MUINT32 auiWords[kLevels];
    MBOOL bOk = poGrown != nullptr;
    // Each level has one bit for each word of the level below: 8192 entries need 128 words, then
    // 2, then 1. The word counts are computed even after a failed allocation, but nothing more is
    // allocated.
    for (MUINT32 uiLevel = 0, uiBits = uiGrown; uiLevel < kLevels; ++uiLevel) {
        auiWords[uiLevel] = (uiBits + 63) / 64;
        uiBits = auiWords[uiLevel];
        if (bOk) apullGrown[uiLevel] = static_cast<MUINT64*>(g_poAllocator->Alloc(auiWords[uiLevel] * 8));
        bOk = bOk && apullGrown[uiLevel] != nullptr;
    }
    // Nothing of the present table has been touched yet, so a failure leaves it fully usable.
    if (!bOk) {
        if (poGrown != nullptr) g_poAllocator->Free(poGrown);
        for (MUINT64* pull : apullGrown)
            if (pull != nullptr) g_poAllocator->Free(pull);
        return MFALSE;
    }
    // Zeroed entries have kind 0, which marks them as unused, and generation 0.
    MemFill(poGrown, 0, uiGrown * sizeof(Entry));
    for (MUINT32 uiLevel = 0; uiLevel < kLevels; ++uiLevel) MemFill(apullGrown[uiLevel], 0, auiWords[uiLevel] * 8);
    if (m_poEntries != nullptr) {
        MemCopy(poGrown, m_poEntries, m_uiCapacity * sizeof(Entry));
        // Only level 0 is carried over. The levels above are rebuilt below, because a grown table
        // may need more words in them.
        MemCopy(apullGrown[0], m_apullFree[0], (m_uiCapacity / 64) * 8);
        g_poAllocator->Free(m_poEntries);
        for (MUINT64*& pull : m_apullFree) g_poAllocator->Free(pull);
    }
    // The new entries are free; the upper levels follow from level 0.
    for (MUINT32 w = m_uiCapacity / 64; w < auiWords[0]; ++w) apullGrown[0][w] = ~MUINT64(0);
    for (MUINT32 uiLevel = 1; uiLevel < kLevels; ++uiLevel)
        for (MUINT32 w = 0; w < auiWords[uiLevel - 1]; ++w)
            if (apullGrown[uiLevel - 1][w] != 0) apullGrown[uiLevel][w / 64] |= MUINT64(1) << (w % 64);
    m_poEntries = poGrown;
    for (MUINT32 uiLevel = 0; uiLevel < kLevels; ++uiLevel) m_apullFree[uiLevel] = apullGrown[uiLevel];
    m_uiCapacity = uiGrown;
    return MTRUE;
}

// Keeps the rule that a bit in an upper level is set exactly when the word it stands for has a
// free entry. Taking entry 70 clears bit 6 of word 1. If that empties the word, bit 1 of the next
// level is cleared too, and so on upward.
void BrdgHandleTable::SetFree(MUINT32 uiIndex, MBOOL bFree) {
    for (MUINT32 uiLevel = 0; uiLevel < kLevels; ++uiLevel) {
        MUINT64& rullWord = m_apullFree[uiLevel][uiIndex / 64];
        const MUINT64 ullBit = MUINT64(1) << (uiIndex % 64);
        // Must be read before the word changes, since it decides whether the level above has to
        // learn of a newly free entry.
        const MBOOL bWasEmpty = rullWord == 0;
        rullWord = bFree ? rullWord | ullBit : rullWord & ~ullBit;
        // A level above changes only when this word turns empty or non-empty.
        if (bFree ? !bWasEmpty : rullWord != 0) return;
        uiIndex /= 64;
    }
}

// Returns the index of the lowest free entry, or the capacity when the table is full. An empty
// table gives 0, which equals its capacity, so Add needs just one test.
MUINT32 BrdgHandleTable::LowestFree() const {
    if (m_uiCapacity == 0) return 0;
    // Rounds up to words three times to get the size of the top level, which has to match the
    // level count that Grow allocates for.
    const MUINT32 uiTopWords = (((m_uiCapacity + 63) / 64 + 63) / 64 + 63) / 64;
    MUINT32 uiIndex = 0;
    MUINT32 w = 0;
    while (w < uiTopWords && m_apullFree[kLevels - 1][w] == 0) ++w;
    if (w == uiTopWords) return m_uiCapacity;
    uiIndex = w * 64 + static_cast<MUINT32>(__builtin_ctzll(m_apullFree[kLevels - 1][w]));
    // Each set bit leads to a non-zero word below, so the bit scan never meets 0, for which its
    // result is undefined. Top bit 0, then bit 1, then bit 6 gives 0, 1 and 1 * 64 + 6 = 70.
    for (MUINT32 uiLevel = kLevels - 1; uiLevel-- > 0;)
        uiIndex = uiIndex * 64 + static_cast<MUINT32>(__builtin_ctzll(m_apullFree[uiLevel][uiIndex]));
    return uiIndex;
}

// Returns the new id, or 0 when the kind is out of range or the table cannot grow. The table
// stores the pointer but does not take over the object, which stays the caller's to free.
MUINT32 BrdgHandleTable::Add(void* pvObject, MUINT32 uiKind, CoreSession* poSession) {
    if (uiKind == 0 || uiKind > kKinds) return 0;
    MUINT32 i = LowestFree();
    // When the table is full, i is the old capacity, which is the first new entry after growth, so
    // it needs no second search.
    if (i == m_uiCapacity && !Grow()) return 0;
    // The reference is taken after Grow, which replaces the entry array.
    Entry& roEntry = m_poEntries[i];
    roEntry.m_pvObject = pvObject;
    roEntry.m_poSession = poSession;
    roEntry.m_uiKind = uiKind;
    // A new generation for each use of the entry makes ids from earlier uses fail in Lookup. The
    // mask keeps it within the bits left above the index, so it wraps to 0 after its largest
    // value.
    roEntry.m_uiGeneration = (roEntry.m_uiGeneration + 1) & ((1u << (32 - kIndexBits)) - 1);
    roEntry.m_uiPrev = 0;
    roEntry.m_uiNext = 0;
    if (poSession != nullptr) {
        // Each session keeps one doubly linked list for each kind. Links are index plus one, so
        // that 0 can mean the end of the list. New entries go to the front.
        MUINT32& ruiHead = poSession->m_auiHandleHead[uiKind - 1];
        roEntry.m_uiNext = ruiHead;
        if (ruiHead != 0) m_poEntries[ruiHead - 1].m_uiPrev = i + 1;
        ruiHead = i + 1;
    }
    SetFree(i, MFALSE);
    m_uiUsed += 1;
    // The low bits hold index plus one, so a valid id is never 0, even with generation 0. Entry 5
    // in generation 3 has the id (3 << kIndexBits) | 6.
    return (roEntry.m_uiGeneration << kIndexBits) | (i + 1);
}

// Unlinks the entry from its session's list and frees its place, without touching the object. The
// index must belong to a used entry, which the callers make sure of.
void BrdgHandleTable::Release(MUINT32 uiIndex) {
    Entry& roEntry = m_poEntries[uiIndex];
    if (roEntry.m_poSession != nullptr) {
        if (roEntry.m_uiPrev != 0)
            m_poEntries[roEntry.m_uiPrev - 1].m_uiNext = roEntry.m_uiNext;
        else
            roEntry.m_poSession->m_auiHandleHead[roEntry.m_uiKind - 1] = roEntry.m_uiNext;
        if (roEntry.m_uiNext != 0) m_poEntries[roEntry.m_uiNext - 1].m_uiPrev = roEntry.m_uiPrev;
    }
    // The generation survives the reset so that the next Add can go on from it. Kind 0 makes
    // Lookup refuse the entry in the meantime.
    roEntry = Entry{nullptr, nullptr, 0, roEntry.m_uiGeneration, 0, 0};
    SetFree(uiIndex, MTRUE);
    m_uiUsed -= 1;
}

// Returns null for 0, for an index beyond the table, for an unused entry and for an id of an
// earlier generation. An id from generation 3 no longer matches once its entry has been reused as
// generation 4.
const BrdgHandleTable::Entry* BrdgHandleTable::Lookup(MUINT32 uiId) const {
    const MUINT32 uiIndex = (uiId & kMaxEntries);
    if (uiIndex == 0 || uiIndex > m_uiCapacity) return nullptr;
    const Entry& roEntry = m_poEntries[uiIndex - 1];
    if (roEntry.m_uiKind == 0 || roEntry.m_uiGeneration != (uiId >> kIndexBits)) return nullptr;
    return &roEntry;
}

// The kind is checked so that callers can cast the result. A null session leaves out the owner
// check and accepts the object of any session.
void* BrdgHandleTable::Find(MUINT32 uiId, MUINT32 uiKind, const CoreSession* poSession) const {
    const Entry* poEntry = Lookup(uiId);
    if (poEntry == nullptr || poEntry->m_uiKind != uiKind) return nullptr;
    if (poSession != nullptr && poEntry->m_poSession != poSession) return nullptr;
    return poEntry->m_pvObject;
}

// Walks the session's list of the kind, so the time grows with the number of its entries. Returns
// 0 when the object has no id there.
MUINT32 BrdgHandleTable::IdOf(const void* pvObject, MUINT32 uiKind, const CoreSession* poSession) const {
    if (poSession == nullptr || uiKind == 0 || uiKind > kKinds) return 0;
    for (MUINT32 uiAt = poSession->m_auiHandleHead[uiKind - 1]; uiAt != 0; uiAt = m_poEntries[uiAt - 1].m_uiNext) {
        // A session of another table has heads that are not ours.
        if (uiAt > m_uiCapacity || m_poEntries[uiAt - 1].m_poSession != poSession) return 0;
        const Entry& roEntry = m_poEntries[uiAt - 1];
        if (roEntry.m_pvObject == pvObject) return (roEntry.m_uiGeneration << kIndexBits) | uiAt;
    }
    return 0;
}

void BrdgHandleTable::Remove(MUINT32 uiId) {
    // An id that is 0, stale or already removed is ignored, which lets error paths call this
    // without testing.
    if (Lookup(uiId) != nullptr) Release((uiId & kMaxEntries) - 1);
}

void BrdgHandleTable::RemoveSession(CoreSession* poSession) {
    if (poSession == nullptr) return;
    // Release moves the list head on to the next entry, so the loop ends when the list is empty.
    for (MUINT32 uiKind = 0; uiKind < kKinds; ++uiKind)
        while (poSession->m_auiHandleHead[uiKind] != 0) Release(poSession->m_auiHandleHead[uiKind] - 1);
}

// Gives back the table's own memory. The objects behind the entries are not destroyed.
void BrdgHandleTable::Clear() {
    if (g_poAllocator != nullptr) {
        if (m_poEntries != nullptr) g_poAllocator->Free(m_poEntries);
        for (MUINT64* pull : m_apullFree)
            if (pull != nullptr) g_poAllocator->Free(pull);
    }
    m_poEntries = nullptr;
    for (MUINT64*& pull : m_apullFree) pull = nullptr;
    m_uiCapacity = m_uiUsed = 0;
}

// ---- sessions

BrdgDirectRequester::~BrdgDirectRequester() {
    // Sessions a client left open go with the requester.
    for (;;) {
        // The device and its ring are read anew on each turn, because CloseSession deletes the
        // session just looked at.
        CoreDevice* poDevice = Device();
        if (poDevice == nullptr || poDevice->m_poRing == nullptr) break;
        CoreSession* poSession = poDevice->m_poRing;
        // A session is registered as its own owner, so its id is found in its own list. Without
        // the stop on 0, a session from elsewhere would keep this loop running forever.
        MUINT32 uiId = m_oHandles.IdOf(poSession, BRDG_HANDLE_SESSION, poSession);
        if (uiId == 0) break;  // not one of ours
        CloseSession(uiId);
    }
}

// Returns an opened session without an id, or null. The memory configuration is read in either
// case, after the attempt to open, and replaces the stored value.
CoreSession* BrdgDirectRequester::CreateSession(MUINT32 uiOwner, MUINT32 uiCommandBuffers) {
    CoreSession* poSession = MNew<CoreSession>();
    MBOOL bOk = MFALSE;
    if (poSession != nullptr) bOk = poSession->Open(m_poOs, uiOwner, uiCommandBuffers, m_poSetupSteps);
    MUINT32 uiValue = 0xFFFFFFFF;
    m_poOs->ReadRegister32(kRegMemConfig, &uiValue);
    m_uiMemConfig = uiValue;
    if (bOk) return poSession;
    if (poSession != nullptr) {
        // Close also runs after a failed Open, so it has to cope with a session that is only
        // partly set up.
        poSession->Close();
        MDelete(poSession);
    }
    return nullptr;
}

MBOOL BrdgDirectRequester::OpenSession(MUINT32* puiSession, MUINT32 uiCommandBuffers) {
    *puiSession = 0;
    CoreSession* poSession = CreateSession(0, uiCommandBuffers);
    if (poSession == nullptr) return MFALSE;
    *puiSession = m_oHandles.Add(poSession, BRDG_HANDLE_SESSION, poSession);
    if (*puiSession != 0) return MTRUE;
    // A session without an id could never be named by a client, so it is closed again at once.
    poSession->Close();
    MDelete(poSession);
    return MFALSE;
}

// An unknown or already closed session counts as closed and gives MTRUE.
MBOOL BrdgDirectRequester::CloseSession(MUINT32 uiSession) {
    CoreSession* poSession = Session(uiSession);
    if (poSession == nullptr) return MTRUE;
    poSession->Close();
    // The handles go after Close but before the delete, because the list heads that lead to them
    // live in the session. This also removes the session's own id.
    m_oHandles.RemoveSession(poSession);
    MDelete(poSession);
    return MTRUE;
}

// Looks up the session for a request and logs the request's name when the id is unknown. Callers
// just have to return their own failure value.
CoreSession* BrdgDirectRequester::SessionOf(MUINT32 uiSession, const char* pszWho) const {
    CoreSession* poSession = Session(uiSession);
    if (poSession == nullptr)
        LogPrintf(LOG_LEVEL_ERROR, "BrdgDirectRequester::%s: unknown session 0x%X\n", pszWho, uiSession);
    return poSession;
}

// An engine that has not been started is treated like none, so callers test a single pointer
// before they submit.
MmEngine* BrdgDirectRequester::EngineOf(CoreSession* poSession) const {
    MmEngine* poEngine = poSession->m_poDevice != nullptr ? poSession->m_poDevice->Engine() : nullptr;
    return poEngine != nullptr && poEngine->IsStarted() ? poEngine : nullptr;
}

void BrdgDirectRequester::DrainEngine(CoreSession* poSession) { poSession->DrainEngine(); }

MUINT32 BrdgDirectRequester::GetExaHeapSize(MUINT32 uiSession) {
    CoreSession* poSession = SessionOf(uiSession, "GetExaHeapSize");
    if (poSession == nullptr || poSession->m_poManager == nullptr) return 0;
    // The size is that of the lower video region alone, and 0 when the session has no such region.
    MmRegionHolder* poHolder = poSession->m_poManager->m_oPools.m_apoHolder[MM_HOLDER_LOWER_VIDEO];
    return poHolder != nullptr ? MmRegionHolder::RegionSize(poHolder) : 0;
}

MUINT32 BrdgDirectRequester::GetInternalBuffer(MUINT32 uiSession, MUINT32 uiIndex) {
    CoreSession* poSession = SessionOf(uiSession, "GetInternalBuffer");
    // An index out of range, an unknown session and an absent buffer all give 0.
    if (poSession == nullptr || uiIndex >= kMmInternalBuffers) return 0;
    MmAllocation* poBuffer = poSession->m_poDevice->m_apoInternal[uiIndex];
    return poBuffer != nullptr ? poBuffer->m_oLayout.m_uiGpuAddress : 0;
}

// ---- surfaces

MUINT32 BrdgDirectRequester::AddSurfaceHandle(CoreSession* poSession, MmAllocation* poAllocation) {
    return m_oHandles.Add(poAllocation, BRDG_HANDLE_SURFACE, poSession);
}

// Does not remove the id: DestroySurface does so beforehand, and a failed creation has none yet.
// In that failed case the allocation was not listed either, so the list's Remove must accept an
// unknown one.
void BrdgDirectRequester::DestroyAllocation(CoreSession* poSession, MmAllocation* poAllocation) {
    poSession->m_oAllocations.Remove(poAllocation);
    // An allocation with a parent holds no placement of its own to release, so it is detached from
    // the parent instead.
    if (poAllocation->m_poParent != nullptr)
        poAllocation->Detach();
    else if (poSession->m_poManager != nullptr)
        poSession->m_poManager->Release(poAllocation);
    delete poAllocation;
}

void BrdgDirectRequester::DumpAllocationLog() {
    if (MmAllocLogger* poLogger = MmAllocLogger::GetInstance()) poLogger->Dump();
}

// Works out the layout, places the allocation, gives it an id and then fills in the handle record.
// Returns 1 on success. Each failure before that undoes the earlier steps and returns 0 with the
// record unwritten.
MUINT32 BrdgDirectRequester::RequestSurfaceCreation(MUINT32 uiSession, void* pvDesc456, BrdgSurfaceRequest* poRequest,
                                                    BrdgHandleRecord* poHandle) {
    CoreSession* poSession = SessionOf(uiSession, "RequestSurfaceCreation");
    if (poSession == nullptr || pvDesc456 == nullptr || poRequest == nullptr || poHandle == nullptr ||
        poSession->m_poManager == nullptr)
        return 0;
    const BrdgSurfDesc* poDesc = static_cast<const BrdgSurfDesc*>(pvDesc456);
    CoreDevice* poDevice = poSession->m_poDevice;

    MmAllocation* poAllocation = MNew<MmAllocation>();
    if (poAllocation == nullptr) return 0;
    // An explicit size replaces the descriptor's dimensions by one row: 65536 gives a width of
    // 65536 and a height of 1, and the allocation's size is then 65536 whatever the layout
    // computed.
    const MUINT32 uiExplicit = poRequest->m_uiExplicitSize;
    if (!poAllocation->m_oLayout.Init(poDevice, poDesc->m_eFormat, poDesc->m_eMemoryType, poDesc->m_eMode,
                                      uiExplicit != 0 ? uiExplicit : poDesc->m_uiWidth,
                                      uiExplicit != 0 ? 1 : poDesc->m_uiHeight, poDesc->m_uiDepth, poDesc->m_eLevel, 0,
                                      poDesc->Options().m_auiWord[11])) {
        delete poAllocation;
        return 0;
    }
    poAllocation->m_uiType = MmAllocation::TypeFromRequest(poRequest->m_uiType);
    poAllocation->m_uiPool = poRequest->m_uiPool;
    poAllocation->m_bEvictable = 0;
    poAllocation->m_uiRequestFlags = 0;
    poAllocation->m_uiOwner = 0;
    poAllocation->m_uiSize = uiExplicit != 0 ? uiExplicit : poAllocation->m_oLayout.m_uiSize;
    poAllocation->m_uiAlignment = poAllocation->m_oLayout.m_uiPlacementAlign;
    poAllocation->m_bHostEvictable = 1;
    poAllocation->m_uiRequester = poSession->m_uiRequester;
    // The offset counts only together with its flag, so a fixed offset of 0 can be told from no
    // fixed offset.
    if (poRequest->m_bFixedOffset) {
        poAllocation->m_uiRequestFlags |= MM_REQ_FIXED_OFFSET;
        poAllocation->m_uiFixedOffset = poRequest->m_uiOffset;
    }
    if (poRequest->m_bRequestFlag) poAllocation->m_uiRequestFlags |= MM_REQ_FROM_SURFACE;
    if (poRequest->m_bHasValue) {
        poAllocation->m_bHasValue = 1;
        poAllocation->m_uiValue = poRequest->m_uiValue;
    }
    poAllocation->m_poDevice = poDevice;

    // A placement that reports success without a block is a failure too, and a block left behind
    // by a failed placement is released before the delete.
    if (!poSession->m_poManager->Place(poAllocation) || poAllocation->m_poBlock == nullptr) {
        if (poAllocation->m_poBlock != nullptr) poSession->m_poManager->Release(poAllocation);
        delete poAllocation;
        return 0;
    }
    const MUINT32 uiId = AddSurfaceHandle(poSession, poAllocation);
    if (uiId == 0) {
        DestroyAllocation(poSession, poAllocation);
        return 0;
    }
    poSession->m_oAllocations.Add(poAllocation);  // a failing node only leaves it off the list

    // A child allocation has its aperture range in the parent, so the page list is looked up
    // there.
    const MmAllocation* poOwner = poAllocation->m_poParent != nullptr ? poAllocation->m_poParent : poAllocation;
    const MmApertureRange& roRange = poOwner->m_oApertureRange;
    poHandle->m_uiSurface = uiId;
    poHandle->m_uiGpuAddress = poAllocation->m_poBlock->m_uiGpu;
    // With a page list, the aperture address is that of the first page: an entry of 0x12345 gives
    // 0x12345000. Without one, it is the GPU address.
    poHandle->m_uiApertureAddress =
        roRange.m_puiPageList != nullptr ? roRange.m_puiPageList[0] * 4096u : poAllocation->m_poBlock->m_uiGpu;
    // The sizes come from the layout, so with an explicit size this value may differ from the size
    // that was placed.
    poHandle->m_uiSize = poAllocation->m_oLayout.m_uiSize;
    poHandle->m_uiRowBytes = poAllocation->m_oLayout.m_uiRowBytes;
    poHandle->m_uiBitsPerElement = poAllocation->m_oLayout.m_uiBitsPerElement;
    poHandle->m_uiAlignedPitch = poAllocation->m_oLayout.m_uiAlignedPitch;
    poHandle->m_uiPageList = 0;  // page lists are not handed across the interface
    return 1;
}

void BrdgDirectRequester::DestroySurface(MUINT32 uiSession, MUINT32 uiSurface) {
    CoreSession* poSession = SessionOf(uiSession, "DestroySurface");
    if (poSession == nullptr) return;
    // The lookup includes the session, so a client cannot destroy another session's surface
    // through its id.
    MmAllocation* poAllocation = static_cast<MmAllocation*>(m_oHandles.Find(uiSurface, BRDG_HANDLE_SURFACE, poSession));
    if (poAllocation == nullptr) {
        // Id 0 is what a surface holds after it was destroyed, so it is passed over without an
        // error message.
        if (uiSurface != 0)
            LogPrintf(LOG_LEVEL_ERROR, "BrdgDirectRequester::DestroySurface: 0x%X is not a surface of the session\n",
                      uiSurface);
        return;
    }
    // The id goes first, so that it never names a deleted allocation.
    m_oHandles.Remove(uiSurface);
    DestroyAllocation(poSession, poAllocation);
}

MBOOL BrdgDirectRequester::StartHostAccess(MUINT32 uiSurface, MUINT32* puiOffset) {
    *puiOffset = 0;
    // The lookup takes no session here, as the request carries none.
    MmAllocation* poAllocation = Surface(uiSurface);
    if (poAllocation == nullptr) return MFALSE;
    MUINT32 uiGpu = 0;
    if (poAllocation->Lock(&uiGpu) == nullptr) return MFALSE;
    *puiOffset = uiGpu;
    return MTRUE;
}

// Undoes one StartHostAccess: drops the use of the host descriptor, flushes, waits for the engine
// where needed and lowers the lock count. A timeout is logged but still ends the access with
// MTRUE.
MBOOL BrdgDirectRequester::EndHostAccess(MUINT32 uiSurface) {
    MmAllocation* poAllocation = Surface(uiSurface);
    if (poAllocation == nullptr) return MFALSE;
    const MUINT32 uiKind = poAllocation->m_uiMemoryKind;
    MmHostDesc* poDesc = poAllocation->m_poHostDesc;
    if ((uiKind == 0 || uiKind == 4 || uiKind == 5) && poDesc != nullptr) {
        // The test for 0 keeps a surplus end from wrapping the count. The last user marks the
        // descriptor idle, and an emergency descriptor is handed back to its mapper at once.
        if (poDesc->m_uiUseCount != 0 && --poDesc->m_uiUseCount == 0) {
            poDesc->m_bIdle = 1;
            if (poDesc->m_iDescIndex == MM_HOSTDESC_EMERGENCY && poDesc->m_poMapper != nullptr)
                poDesc->m_poMapper->ReleaseHostDesc(poDesc);
        }
        // The flush is written on each end for these memory kinds, even while other users of the
        // descriptor remain.
        m_poOs->WriteRegister32(kRegLocalFlush, 0);
    }
    MmAllocation* poOwner = poAllocation->m_poParent != nullptr ? poAllocation->m_poParent : poAllocation;
    if (poOwner->m_oApertureRange.m_uiFlags & MM_RANGE_BACKING) {
        // The engine must be done with the coherent copy before the CPU goes on.
        MUINT32 uiPass = 0;
        // The wait is bounded. If the engine stays busy, uiPass reaches the limit and the message
        // below is logged, while an earlier end of the loop leaves it smaller.
        while (poOwner->PollBusy() && ++uiPass < g_uiMmMaxWaitPasses) {
        }
        if (uiPass == g_uiMmMaxWaitPasses)
            LogPrintf(LOG_LEVEL_ERROR, "BrdgDirectRequester::EndHostAccess: the engine is still using the surface\n");
    }
    if (poAllocation->m_uiLockCount != 0) poAllocation->m_uiLockCount -= 1;
    return MTRUE;
}

// Opens CPU access to a location described by a descriptor alone, with no surface id. It builds a
// layout, wraps it in a host descriptor, registers that and asks the mapper for an aperture. The
// id it hands back must go to EndHostAccessNoSurf.
MBOOL BrdgDirectRequester::StartHostAccessNoSurf(MUINT32 uiSession, void* pvDesc456, MUINT32* puiOffset,
                                                 MUINT32* puiHostAccess) {
    CoreSession* poSession = SessionOf(uiSession, "StartHostAccessNoSurf");
    if (poSession == nullptr || pvDesc456 == nullptr || poSession->m_poMapper == nullptr) return MFALSE;
    const BrdgSurfDesc* poDesc = static_cast<const BrdgSurfDesc*>(pvDesc456);
    // The engine is drained before the CPU gets an address, so that commands submitted earlier are
    // not still at work on the same memory.
    DrainEngine(poSession);

    MmSurfaceLayout oLayout;
    if (!oLayout.Init(poSession->m_poDevice, poDesc->m_eFormat, 0, poDesc->m_eMode, poDesc->m_uiWidth,
                      poDesc->m_uiHeight, poDesc->m_uiDepth, poDesc->m_eLevel, poDesc->m_uiHighNibble,
                      poDesc->Options().m_auiWord[11]))
        return MFALSE;
    // The layout is computed from the format and size, but its address is taken from the
    // descriptor, so the base must be filled in before this call, as BrdgClient does.
    oLayout.m_uiState |= MM_LAYOUT_GPU_VALID;
    oLayout.m_uiGpuAddress = poDesc->m_uiLocationBase;

    MmSurfaceMapper* poMapper = poSession->m_poMapper;
    MmHostDesc* poHost = MNew<MmHostDesc>(poMapper, MTRUE, oLayout);
    if (poHost == nullptr) return MFALSE;
    const MUINT32 uiId = m_oHandles.Add(poHost, BRDG_HANDLE_HOST_ACCESS, poSession);
    if (uiId == 0 || !poSession->m_oHostDescs.Add(poHost)) {
        // If registering failed, the id is 0 and Remove ignores it. If listing failed, the id is
        // taken back before the descriptor is deleted.
        m_oHandles.Remove(uiId);
        MDelete(poHost);
        return MFALSE;
    }
    // A first attempt that fails or yields no block is repeated once.
    if (!poMapper->AllocateAperture(poHost, MTRUE) || poHost->m_poBlock == nullptr)
        poMapper->AllocateAperture(poHost, MTRUE);
    // The use keeps the descriptor from counting as idle until EndHostAccessNoSurf drops it.
    poHost->m_uiUseCount += 1;
    poHost->m_bIdle = 0;
    // The surface's own first byte in the window, not the start of its range.
    *puiOffset = poHost->m_poBlock != nullptr ? poHost->m_poBlock->m_uiAddress + poHost->SurfaceOffset() : 0;
    *puiHostAccess = uiId;
    return *puiOffset != 0 ? MTRUE : MFALSE;
}

MBOOL BrdgDirectRequester::EndHostAccessNoSurf(MUINT32 uiSession, MUINT32 uiHostAccess) {
    CoreSession* poSession = SessionOf(uiSession, "EndHostAccessNoSurf");
    if (poSession == nullptr) return MFALSE;
    MmHostDesc* poHost = static_cast<MmHostDesc*>(m_oHandles.Find(uiHostAccess, BRDG_HANDLE_HOST_ACCESS, poSession));
    if (poHost == nullptr) return MFALSE;
    // The descriptor is marked idle before its aperture is released. The id and the list entry
    // also go before the delete, so neither is left pointing at freed memory.
    if (poHost->m_uiUseCount != 0 && --poHost->m_uiUseCount == 0) poHost->m_bIdle = 1;
    m_oHandles.Remove(uiHostAccess);
    poSession->m_oHostDescs.Remove(poHost);
    if (poSession->m_poMapper != nullptr) poSession->m_poMapper->ReleaseAperture(poHost);
    MDelete(poHost);
    return MTRUE;
}

// Creates a small one-row surface and reports its GPU address and id. The outputs are zeroed
// first, so a failure before the location is known leaves all three at 0.
MBOOL BrdgDirectRequester::GetDrawingBuffer(MUINT32 uiSession, MUINT32* puiOffset, MUINT32* puiSurface,
                                            MUINT32* puiLocation) {
    *puiOffset = 0;
    *puiSurface = 0;
    *puiLocation = 0;
    CoreSession* poSession = SessionOf(uiSession, "GetDrawingBuffer");
    if (poSession == nullptr) return MFALSE;
    // BrdgClient reads this value to choose the address: 0 means board memory it can reach
    // directly, anything else a mapping.
    const MUINT32 uiLocation = CoreSystemCommandMemory(poSession->m_poDevice) ? 2 : 0;
    *puiLocation = uiLocation;

    BrdgSurfDesc* poDesc = static_cast<BrdgSurfDesc*>(g_poAllocator->Alloc(sizeof(BrdgSurfDesc)));
    if (poDesc == nullptr) return MFALSE;
    BrdgSurface::ConstructDesc(poDesc);
    poDesc->m_uiMEMCONFIG = GetMemConfig();
    poDesc->m_eFormat = kDrawingBufferFormat;
    poDesc->m_eMemoryType = uiLocation;
    poDesc->m_uiWidth = kDrawingBufferWidth;
    poDesc->m_uiHeight = 1;
    poDesc->m_uiDepth = 1;
    // An all-zero request means no explicit size and no fixed offset, so the dimensions set in the
    // descriptor apply.
    BrdgSurfaceRequest oRequest = {};
    BrdgHandleRecord oHandle = {};
    const MUINT32 uiResult = RequestSurfaceCreation(uiSession, poDesc, &oRequest, &oHandle);
    // The descriptor is needed only during the call: the surface keeps its own layout, so it can
    // be freed whether or not the request succeeded.
    g_poAllocator->Free(poDesc);
    if (uiResult == 0) return MFALSE;
    *puiOffset = oHandle.m_uiGpuAddress;
    *puiSurface = oHandle.m_uiSurface;
    return MTRUE;
}

// ---- command buffers

void BrdgDirectRequester::ClearBuffer(BmBuffer* poBuffer, void** ppvCpu) {
    // A cleared record holds buffer id 0, which no lookup accepts, so a client that submits it
    // gets an error instead of another buffer.
    MemFill(poBuffer, 0, sizeof *poBuffer);
    if (ppvCpu != nullptr) *ppvCpu = nullptr;
}

// Hands the client the first free ring buffer that is large enough and marks it used. On failure
// the record stays cleared and the CPU pointer null, which is how the client learns of it.
void BrdgDirectRequester::GetBmBufferAddr(MUINT32 uiSession, BmBuffer* poRecord, void** ppvCpu, MUINT32 uiSize) {
    // Read before ClearBuffer wipes the record, because the address the client passed in may be
    // used again below.
    const MUINT32 uiPreset = poRecord->m_uiAddress;
    CoreSession* poSession = SessionOf(uiSession, "GetBmBufferAddr");
    MmCommandBufferRing* poRing = poSession != nullptr ? poSession->m_poClientRing : nullptr;
    MmBuffer* poFirst = poRing != nullptr ? poRing->Current() : nullptr;
    ClearBuffer(poRecord, ppvCpu);
    if (poFirst == nullptr) return;

    // A size no buffer of the ring can hold would be waited for forever.
    const MUINT64 ullNeeded = uiSize != 0 ? MUINT64(uiSize) + poRing->m_uiReserveWords : 0;
    MUINT32 uiLargest = 0;
    MmBuffer* poBuffer = poFirst;
    // The walk stops at the first buffer again or at a null link, so a ring with a single buffer
    // is looked at once.
    do {
        if (poBuffer->m_uiSize > uiLargest) uiLargest = poBuffer->m_uiSize;
        poBuffer = poBuffer->m_poNext;
    } while (poBuffer != nullptr && poBuffer != poFirst);
    // The sum is 64 bits wide, so a size near the 32-bit limit does not wrap to a small one. A
    // requested size of 0 makes the need 0, and any buffer will do.
    if (ullNeeded > uiLargest) {
        LogPrintf(LOG_LEVEL_ERROR, "BrdgDirectRequester::GetBmBufferAddr: no command buffer holds %u bytes\n", uiSize);
        return;
    }

    MmBuffer* poTaken = nullptr;
    // Each pass searches from the current buffer, so the nearest free one wins. The engine is
    // kicked between passes, and the limit on passes keeps a stuck engine from blocking the client
    // forever.
    for (MUINT32 uiPass = 0; poTaken == nullptr && uiPass < g_uiMmMaxWaitPasses; ++uiPass) {
        poBuffer = poFirst;
        do {
            if (poBuffer->m_uiInUse2 == 0 && poBuffer->IsTakeable(MFALSE) && poBuffer->m_uiSize >= ullNeeded) {
                poTaken = poBuffer;
                break;
            }
            poBuffer = poBuffer->m_poNext;
        } while (poBuffer != nullptr && poBuffer != poFirst);
        if (poTaken == nullptr) Kick(poSession->m_poDevice);
    }
    if (poTaken == nullptr) {
        LogPrintf(LOG_LEVEL_ERROR, "BrdgDirectRequester::GetBmBufferAddr: no command buffer became free\n");
        return;
    }
    // The client writes through a CPU address: a buffer without one gets a
    // shadow that ExecuteDma copies to the board.
    if (poTaken->m_pvShadow == nullptr && poTaken->Cpu() == nullptr) {
        // The shadow stays with the buffer and is used again the next time the buffer is taken.
        poTaken->m_pvShadow = g_poAllocator->Alloc(poTaken->m_uiSize);
        if (poTaken->m_pvShadow == nullptr) {
            LogPrintf(LOG_LEVEL_ERROR, "BrdgDirectRequester::GetBmBufferAddr: no CPU address for the buffer\n");
            return;
        }
    }
    // A buffer taken before keeps its id, so repeated use does not fill the table.
    MUINT32 uiId = m_oHandles.IdOf(poTaken, BRDG_HANDLE_BUFFER, poSession);
    if (uiId == 0) uiId = m_oHandles.Add(poTaken, BRDG_HANDLE_BUFFER, poSession);
    // Ends before the use is counted, so a buffer without an id stays free for others.
    if (uiId == 0) return;
    // This use is given back in SubmitBuffer, in ReleaseBmBuffer or on the error paths of
    // ExecuteDma and PostDOSBuffer.
    poTaken->AddUse();
    poTaken->m_uiTimesTaken += 1;
    poRecord->m_poBuffer = uiId;
    poRecord->m_uiKind = poTaken->m_uiCurLocation;
    poRecord->m_uiSize = poTaken->m_uiSize;
    // Kind 1 takes the aperture address whatever was passed in. For other kinds a non-zero address
    // from the client wins: 0x5000 stays 0x5000, while 0 takes the buffer's GPU address.
    poRecord->m_uiAddress = poRecord->m_uiKind == 1 ? poTaken->m_uiApertureAddress
                            : uiPreset != 0         ? uiPreset
                                                    : poTaken->m_uiGpuAddress;
    // The shadow comes first, since ExecuteDma copies from it whenever it exists for a board
    // buffer.
    if (ppvCpu != nullptr) *ppvCpu = poTaken->m_pvShadow != nullptr ? poTaken->m_pvShadow : poTaken->Cpu();
}

// Gives back a buffer that was not submitted. Its id stays in the table for the next time the
// buffer is taken, and an unknown id is ignored.
void BrdgDirectRequester::ReleaseBmBuffer(BmBuffer* poRecord, void**) {
    MmBuffer* poBuffer = static_cast<MmBuffer*>(m_oHandles.Find(poRecord->m_poBuffer, BRDG_HANDLE_BUFFER));
    if (poBuffer != nullptr) poBuffer->DropUse();
}

// Writes one call packet for each range, then a tag, and gives up the buffer's use. A range holds
// a start relative to the buffer, an absolute end address and a trailer flag.
void BrdgDirectRequester::SubmitBuffer(MmEngine* poEngine, MmBuffer* poBuffer, const MUINT32 (*pauiRanges)[3],
                                       MUINT32 uiRanges) {
    for (MUINT32 i = 0; i < uiRanges; ++i) {
        const MUINT32 uiStart = pauiRanges[i][0], uiEnd = pauiRanges[i][1];
        const MBOOL bTrailer = pauiRanges[i][2];
        const MUINT32 uiWords = kCallPacketWords + (bTrailer ? kTrailerWords : 0);
        MUINT32* puiAt = poEngine->Reserve(uiWords);
        if (puiAt == nullptr) {
            // A lack of room drops this range and those after it, but the tag is still written, so
            // the buffer comes back to the ring.
            LogPrintf(LOG_LEVEL_ERROR, "BrdgDirectRequester::ExecuteDma: no room in the command stream\n");
            break;
        }
        puiAt[0] = MM_PKT_CALL;
        // The low bits of both addresses carry flags. For a buffer at 0x100000 in location 0, a
        // range from 8 to 0x100100 gives 0x100008 and 0x100102.
        puiAt[1] = (poBuffer->m_uiGpuAddress + uiStart) | poBuffer->m_uiCurLocation;
        puiAt[2] = uiEnd | 2;
        if (bTrailer) MemCopy(puiAt + kCallPacketWords, kChunkTrailer, sizeof kChunkTrailer);
        poEngine->Commit(uiWords);
    }
    // A tag after the call packets: the buffer is free again once the engine passed it.
    const MUINT64 ullTag = poEngine->EmitTag(MUINT32(0));
    poEngine->Kick(1);
    // The tag is stamped before the use is dropped. The other way round, the buffer could be seen
    // as free with an old tag while the engine still has to read it.
    poBuffer->StampLastUse(ullTag);
    poBuffer->DropUse();
}

// Submits or queues the client's buffer and then gives it a new one in the same record. A bad size
// or chunk count loses the commands but still yields the next buffer. An unknown session, engine
// or buffer returns with the record unchanged.
void BrdgDirectRequester::ExecuteDma(MUINT32 uiSession, BmBuffer* poRecord, void** ppvCpu, MUINT32 uiSize,
                                     MUINT32 uiNextSize, BrdgChunkList* poChunks) {
    CoreSession* poSession = SessionOf(uiSession, "ExecuteDma");
    if (poSession == nullptr) return;
    MmEngine* poEngine = EngineOf(poSession);
    MmBuffer* poBuffer = static_cast<MmBuffer*>(m_oHandles.Find(poRecord->m_poBuffer, BRDG_HANDLE_BUFFER, poSession));
    // A buffer without a use was already submitted or released, so submitting it again is refused.
    if (poBuffer == nullptr || poEngine == nullptr || poBuffer->m_uiInUse == 0) {
        LogPrintf(LOG_LEVEL_ERROR, "BrdgDirectRequester::ExecuteDma: buffer 0x%X is not the session's\n",
                  poRecord->m_poBuffer);
        return;
    }
    MBOOL bValid = MTRUE;
    // The chunk limit also bounds the range array below, which has one row for each possible
    // chunk.
    if (uiSize > poBuffer->m_uiSize || (poChunks != nullptr && poChunks->m_uiCount > BrdgChunkList::kMaxChunks)) {
        LogPrintf(LOG_LEVEL_ERROR, "BrdgDirectRequester::ExecuteDma: size %u or chunk count out of range\n", uiSize);
        bValid = MFALSE;
    }

    // A buffer the client filled through a shadow goes to the board first.
    if (bValid && poBuffer->m_uiCurLocation == 0 && poRecord->m_uiAddress != 0 && poBuffer->m_pvShadow != nullptr) {
        // Where the buffer itself offers no CPU address, that of its allocation's block is tried.
        // With neither, the commands cannot reach the board and the submission is dropped.
        MUINT8* pvTarget = poBuffer->Cpu();
        if (pvTarget == nullptr && poBuffer->m_poAllocation != nullptr &&
            poBuffer->m_poAllocation->m_poBlock != nullptr)
            pvTarget = poBuffer->m_poAllocation->m_poBlock->m_pvCpu;
        // The copy is cut down to whole 32-bit words: a size of 1027 copies 1024 bytes.
        if (pvTarget != nullptr)
            MemCopy(pvTarget, poBuffer->m_pvShadow, uiSize & ~3u);
        else
            bValid = MFALSE;
    }

    if (!bValid) {
        poBuffer->DropUse();
    } else if (poRecord->m_bDrawOnSync) {
        // A queued buffer keeps its use until PostDOSBuffer submits it. If queueing fails, nobody
        // else will give the use back, so it is dropped here.
        if (!QueueDrawOnSync(poSession, *poRecord, poBuffer, uiSize)) poBuffer->DropUse();
    } else {
        MUINT32 auiRanges[BrdgChunkList::kMaxChunks][3];
        MUINT32 uiRanges = 0;
        const MUINT32 uiCount = poChunks != nullptr ? poChunks->m_uiCount : 0;
        // Chunk offsets count from byte 8 of the buffer, and sizes below 8 are left out because
        // uiSize - 8 would wrap. With size 0x108, a chunk from 0x10 to 0x200 is cut to 0x100 and
        // becomes start 0x18 and end base + 0x108.
        for (MUINT32 i = 0; i < uiCount && uiSize >= 8; ++i) {
            const BrdgChunk& roChunk = poChunks->m_aoChunks[i];
            const MUINT32 uiEnd = roChunk.m_uiEnd < uiSize - 8 ? roChunk.m_uiEnd : uiSize - 8;
            // A chunk that begins beyond the clamped end is skipped, not turned into a reversed
            // range.
            if (roChunk.m_uiStart > uiEnd) continue;
            auiRanges[uiRanges][0] = 8 + roChunk.m_uiStart;
            auiRanges[uiRanges][1] = poBuffer->m_uiGpuAddress + 8 + uiEnd;
            auiRanges[uiRanges][2] = roChunk.m_bTrailer ? 1 : 0;
            ++uiRanges;
        }
        // With no chunk left, this writes no call packet, but the tag and the dropped use still
        // free the buffer.
        SubmitBuffer(poEngine, poBuffer, auiRanges, uiRanges);
    }
    // The next buffer is addressed afresh, not at the one just submitted.
    poRecord->m_uiAddress = 0;
    GetBmBufferAddr(uiSession, poRecord, ppvCpu, uiNextSize);
}

MBOOL BrdgDirectRequester::SetCommandBufferSize(MUINT32 uiSession, MUINT32 uiSize) {
    CoreSession* poSession = SessionOf(uiSession, "SetCommandBufferSize");
    if (poSession == nullptr || poSession->m_poClientRing == nullptr) return MFALSE;
    if (uiSize > kMaxCommandBufferBytes) {
        LogPrintf(LOG_LEVEL_ERROR, "BrdgDirectRequester::SetCommandBufferSize: %u bytes is too large\n", uiSize);
        return MFALSE;
    }
    // The engine must be finished with the present buffers before the ring may replace them.
    DrainEngine(poSession);
    MmCommandBufferRing* poRing = poSession->m_poClientRing;
    const MBOOL bReplaced = MmCommandBufferRing::SetBufferSize(poRing, uiSize);
    // Replaced buffers are gone, and so are those a failed growth made
    // anew: their ids must not name them any more.
    m_oHandles.RemoveWhere(BRDG_HANDLE_BUFFER, poSession, [poRing](const void* pvObject) {
        // The predicate walks the ring and compares addresses without reading through the stored
        // pointer, which may already be freed. It answers true, meaning remove, when the buffer is
        // no longer in the ring; a ring without buffers removes all ids.
        MmBuffer* poFirst = poRing->Current();
        MmBuffer* poBuffer = poFirst;
        do {
            if (poBuffer == pvObject) return false;
            poBuffer = poBuffer != nullptr ? poBuffer->m_poNext : nullptr;
        } while (poBuffer != nullptr && poBuffer != poFirst);
        return true;
    });
    // The ids are cleaned up even when the size change failed, and the caller still gets the
    // ring's own answer.
    return bReplaced;
}

// ---- DOS buffers and VSync

MUINT32 BrdgDirectRequester::AllocDOSBuffer(MUINT32 uiSession, MUINT32 uiMonitor) {
    CoreSession* poSession = SessionOf(uiSession, "AllocDOSBuffer");
    // An unknown session gets the same value that stands for no buffer.
    return poSession != nullptr ? DosAlloc(poSession, uiMonitor) : kDosNone;
}

void BrdgDirectRequester::FreeDOSBuffer(MUINT32 uiSession, MUINT32 uiMonitor, MUINT32 uiIndex) {
    CoreSession* poSession = SessionOf(uiSession, "FreeDOSBuffer");
    if (poSession != nullptr) DosFree(poSession, uiMonitor, uiIndex);
}

// Posts everything queued for a monitor, one buffer index after another, and waits for entries
// that are not ready yet.
void BrdgDirectRequester::FlushDOSBuffers(MUINT32 uiSession, MUINT32 uiMonitor) {
    CoreSession* poSession = SessionOf(uiSession, "FlushDOSBuffers");
    if (poSession == nullptr) return;
    CoreDevice* poDevice = poSession->m_poDevice;
    if (uiMonitor >= kDosMonitors) {
        LogPrintf(LOG_LEVEL_ERROR, "FlushDOSBuffers: invalid monitor %u\n", uiMonitor);
        return;
    }
    for (MUINT32 b = 0; b < kDosBuffers; ++b) {
        // The passes add up over all waits for one buffer index and are not reset when an entry is
        // posted. Reaching the limit gives up on the remaining indexes too.
        MUINT32 uiPass = 0;
        for (;;) {
            DosEntry oEntry;
            MBOOL bBusy = MFALSE;
            if (DosUnqueue(poDevice, uiMonitor, b, &oEntry, &bBusy)) {
                PostDOSBuffer(poDevice, oEntry);
                continue;
            }
            // Nothing was taken and nothing is waiting, so this queue is empty and the next index
            // follows.
            if (!bBusy) break;
            if (++uiPass >= g_uiMmMaxWaitPasses) {
                LogPrintf(LOG_LEVEL_ERROR, "FlushDOSBuffers: buffer %u of monitor %u never became ready\n", b,
                          uiMonitor);
                return;
            }
            Kick(poDevice);
        }
    }
}

// Queues a filled buffer for display on a monitor's sync. On MTRUE the queue holds the buffer's
// use until PostDOSBuffer; on MFALSE the caller still holds it and must drop it.
MBOOL BrdgDirectRequester::QueueDrawOnSync(CoreSession* poSession, const BmBuffer& roRecord, MmBuffer* poBuffer,
                                           MUINT32 uiSize) {
    CoreDevice* poDevice = poSession->m_poDevice;
    const MUINT32 m = roRecord.m_ucMonitor, b = roRecord.m_ucDosBuffer;
    if (m >= kDosMonitors || b >= kDosBuffers) {
        LogPrintf(LOG_LEVEL_ERROR, "DrawOnSyncBuffer: invalid monitor %u or buffer %u\n", m, b);
        return MFALSE;
    }
    volatile MUINT32* puiCounter = nullptr;
    // A target of 0 means no counter. Otherwise the counter is the first word of the target
    // surface, read through its CPU address, so the surface needs a block with one.
    if (roRecord.m_poSyncTarget != 0) {
        MmAllocation* poTarget = Surface(roRecord.m_poSyncTarget);
        if (poTarget == nullptr || poTarget->m_poBlock == nullptr || poTarget->m_poBlock->m_pvCpu == nullptr) {
            LogPrintf(LOG_LEVEL_ERROR, "DrawOnSyncBuffer: unknown sync target 0x%X\n", roRecord.m_poSyncTarget);
            return MFALSE;
        }
        puiCounter = reinterpret_cast<volatile MUINT32*>(poTarget->m_poBlock->m_pvCpu);
    }
    // A full queue waits for the engine to release its head entry.
    for (MUINT32 uiPass = 0; DosIsQueueFull(poDevice, m, b); ++uiPass) {
        if (uiPass >= g_uiMmMaxWaitPasses) {
            LogPrintf(LOG_LEVEL_ERROR, "DrawOnSyncBuffer: the queue of buffer %u on monitor %u stays full\n", b, m);
            return MFALSE;
        }
        DosEntry oHead;
        if (DosUnqueue(poDevice, m, b, &oHead, nullptr))
            PostDOSBuffer(poDevice, oHead);
        else
            Kick(poDevice);
    }
    DosEntry oEntry;
    oEntry.m_poBuffer = poBuffer;
    oEntry.m_uiSize = uiSize;
    oEntry.m_uiSyncValue = roRecord.m_uiSyncValue;
    oEntry.m_puiSyncCounter = puiCounter;
    oEntry.m_poSession = poSession;
    if (!DosQueue(poDevice, oEntry, m, b)) return MFALSE;
    // The interrupt is enabled once for each monitor, with the first buffer queued for it: monitor
    // 1 sets bit 0x2. The entry is already queued by then, so the first sync can find it.
    if ((m_uiVSyncEnabled & (1u << m)) == 0) {
        EnableVSyncInterrupt(poDevice, 1u << m);
        m_uiVSyncEnabled |= 1u << m;
    }
    return MTRUE;
}

void BrdgDirectRequester::EnableVSyncInterrupt(CoreDevice* poDevice, MUINT32 uiFlags) {
    DosEnableVSync(poDevice, uiFlags);
}

void BrdgDirectRequester::DisableVSyncInterrupt(CoreDevice* poDevice, MUINT32 uiFlags) {
    DosDisableVSync(poDevice, uiFlags);
}

// Submits a buffer taken from a queue and gives up its use through SubmitBuffer.
void BrdgDirectRequester::PostDOSBuffer(CoreDevice* poDevice, const DosEntry& roEntry) {
    MmBuffer* poBuffer = roEntry.m_poBuffer;
    if (poBuffer == nullptr) {
        LogPrintf(LOG_LEVEL_ERROR, "BrdgDirectRequester::PostDOSBuffer: Invalid buffer BmBuffer==%p Size=%08X\n",
                  static_cast<void*>(poBuffer), roEntry.m_uiSize);
        return;
    }
    MmEngine* poEngine = poDevice->Engine();
    if (poEngine == nullptr || !poEngine->IsStarted()) {
        // Without a running engine the commands are dropped, but the use is still given back so
        // that the ring can hand the buffer out again.
        poBuffer->DropUse();
        return;
    }
    // Covers the whole buffer after its first 8 bytes, without a trailer. The end equals what
    // ExecuteDma computes for a chunk that reaches the full size: 8 + (size - 8).
    const MUINT32 auiRange[1][3] = {{8, poBuffer->m_uiGpuAddress + roEntry.m_uiSize, 0}};
    SubmitBuffer(poEngine, poBuffer, auiRange, 1);
}

// Does the work for the syncs noted since the last pass: for each pending monitor, at most one
// entry of each buffer queue is posted.
void BrdgDirectRequester::DosPass(CoreDevice* poDevice) {
    if (poDevice == nullptr) return;
    for (MUINT32 m = 0; m < kDosMonitors; ++m) {
        if ((m_uiVSyncPending & (1u << m)) == 0) continue;
        for (MUINT32 b = 0; b < kDosBuffers; ++b) {
            DosEntry oEntry;
            if (!DosUnqueue(poDevice, m, b, &oEntry, nullptr)) continue;
            PostDOSBuffer(poDevice, oEntry);
            // The count restarts when something is posted, and the step below then makes it 1 for
            // an enabled monitor. It thus grows with each sync pass that posts nothing.
            m_aucVSyncCount[m] = 0;
        }
        if (m_uiVSyncEnabled & (1u << m)) m_aucVSyncCount[m] += 1;
    }
    m_uiVSyncPending = 0;
}

// Only notes which monitors had a sync, and leaves the posting to DosPass. Several syncs before
// the next pass count as one, since each monitor has a single bit.
MBOOL BrdgDirectRequester::ServiceInterrupt(CoreDevice* poDevice) {
    MUINT32 uiStatus = 0, uiVSync = 0;
    const MBOOL bClaimed = ReadInterruptStatus(poDevice, &uiStatus, &uiVSync);
    for (MUINT32 m = 0; m < kDosMonitors; ++m)
        if (uiVSync & kVSyncSource[m]) m_uiVSyncPending |= 1u << m;
    return bClaimed;
}

// ---- board access and what this requester does not offer

void BrdgDirectRequester::KickEngine() { m_poOs->WriteRegister32(kMmKickRegister, 1); }

// Writes the same flush register as the end of a host access.
void BrdgDirectRequester::ClearEngineControl() { m_poOs->WriteRegister32(kRegLocalFlush, 0); }

MUINT32 BrdgDirectRequester::IsBoardPresent() { return m_poOs->IsBoardPresent(); }

void BrdgDirectRequester::GetKernelVersion(MUINT32* puiMajor, MUINT32* puiMinor, MUINT32* puiPatch) {
    *puiMajor = 1;
    *puiMinor = 4;
    *puiPatch = 0;
}

// Callers ask GetRequesterType first and never reach these with this requester.
void* BrdgDirectRequester::MapMemory(MUINT32, MUINT32) {
    LogPrintf(LOG_LEVEL_ERROR, "BrdgDirectRequester::MapMemory: not supported\n");
    return nullptr;
}

void BrdgDirectRequester::UnmapMemory(void*, MUINT32) {
    LogPrintf(LOG_LEVEL_ERROR, "BrdgDirectRequester::UnmapMemory: not supported\n");
}

MBOOL BrdgDirectRequester::ShimRequest82(MUINT32*) {
    LogPrintf(LOG_LEVEL_ERROR, "BrdgDirectRequester::ShimRequest82: not supported\n");
    return MFALSE;
}

MBOOL BrdgDirectRequester::AllocSharedMemory(MUINT32* puiHandle, MUINT32) {
    // The handle is zeroed, so a caller that ignores the result does not go on with an old value.
    if (puiHandle != nullptr) *puiHandle = 0;
    LogPrintf(LOG_LEVEL_ERROR, "BrdgDirectRequester::AllocSharedMemory: not supported\n");
    return MFALSE;
}

MBOOL BrdgDirectRequester::FreeSharedMemory(MUINT32) {
    LogPrintf(LOG_LEVEL_ERROR, "BrdgDirectRequester::FreeSharedMemory: not supported\n");
    return MFALSE;
}
