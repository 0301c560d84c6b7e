/*
 * Turns requester calls into ioctl requests on a board's device node and gives this process CPU
 * addresses for the command buffers the kernel hands back. Open finds the board through the
 * control node, OpenBoardNode then opens the node that later requests use, and OpenSession comes
 * after both. Most operations fill a zeroed record, pass it through Send and copy the answer out,
 * with a fallback value when the request fails. Command buffers pass from GetBmBufferAddr through
 * repeated ExecuteDma calls to ReleaseBmBuffer, and MapBmBuffer picks a private copy or a cached
 * mapping for each. The mapping table stays sorted by kernel offset and belongs to this object
 * until its destructor unmaps it.
 */
#include "core/mm/KernelRequester.h"

#include <cstring>

#include "core/mm/BrdgSurface.h"
#include "core/runtime/GlobalAllocator.h"
#include "kernel/KmProtocol.h"

namespace {

constexpr MUINT32 kPageBytes = 4096;
constexpr MUINT32 kRegKick = 0x314;
constexpr MUINT32 kRegEngineControl = 0x31C;

// Works for plain records that have an m_ullSize member. Clearing the whole object first also
// zeroes padding and answer fields, so no leftover stack bytes travel with the request, and a
// field the kernel does not write reads as 0.
template <class R>
R Sized() {
    R r;
    std::memset(&r, 0, sizeof r);
    r.m_ullSize = sizeof(R);
    return r;
}

// The descriptor part of requests 2 and 5: rebuilt by the initialiser from
// the caller's options, with the caller's location base carried over.
void BuildDesc(BrdgSurfDesc* poOut, const void* pvDesc456) {
    // Runs before the null test, so a caller without a descriptor still sends a constructed one
    // and not just zeroed bytes.
    BrdgSurface::ConstructDesc(poOut);
    if (pvDesc456 == nullptr) return;
    const BrdgSurfDesc* poIn = static_cast<const BrdgSurfDesc*>(pvDesc456);
    poOut->Init(poIn->Options());
    poOut->m_uiLocationBase = poIn->m_uiLocationBase;
}

}  // namespace

KernelRequester::KernelRequester(IOsServices* poBoard, KmDeviceSeam* poSeam) : m_poBoard(poBoard), m_poSeam(poSeam) {}

KernelRequester::~KernelRequester() {
    // Stale entries are unmapped here too, because marking an entry stale does not release its
    // mapping. CPU addresses handed out for mapped buffers end with this object.
    for (MUINT32 i = 0; i < m_uiMappingCount; ++i)
        if (m_poMappings[i].m_pvCpu != nullptr)
            m_poSeam->UnmapDevice(m_poMappings[i].m_pvCpu, m_poMappings[i].m_uiSize);
    m_uiMappingCount = 0;
    // The table goes back to the allocator only while the global allocator still exists; the
    // mappings themselves were released above without it.
    if (m_poMappings != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(m_poMappings);
    m_poMappings = nullptr;
    if (m_iNode > 0) m_poSeam->CloseDevice(m_iNode);
    m_iNode = 0;
}

// A node value of 0 means not open, so a request made before a node is held fails without reaching
// the seam. The seam's 0 or -1 becomes MTRUE or MFALSE.
MBOOL KernelRequester::Send(MUINT32 uiWord, void* pvRecord) {
    return m_iNode > 0 && m_poSeam->Ioctl(m_iNode, uiWord, pvRecord) == 0 ? MTRUE : MFALSE;
}

// Rounds up to whole pages: 1 gives 4096 and 4097 gives 8192. Sizes above 0xFFFFF000 would wrap in
// the addition, so they give 0, the same answer as for size 0; MapMemory takes 0 as a refusal.
MUINT32 KernelRequester::PageRound(MUINT32 uiSize) const {
    return uiSize > 0xFFFFFFFFu - (kPageBytes - 1) ? 0 : (uiSize + kPageBytes - 1) & ~(kPageBytes - 1);
}

// Expects three words at the location. Board index and virtual-machine word are stored only after
// both requests succeed, so a failed call leaves the object as it was.
MBOOL KernelRequester::Open(const MUINT32* puiLocation) {
    if (puiLocation == nullptr || !m_poSeam->LoadKernelModule()) return MFALSE;
    const MINT32 iControl = m_poSeam->OpenDevice(0);
    if (iControl < 0) return MFALSE;
    KmRecFindBoard oFind;
    std::memset(&oFind, 0, sizeof oFind);
    oFind.m_uiBus = puiLocation[0];
    oFind.m_uiDevice = puiLocation[1];
    oFind.m_uiFunction = puiLocation[2];
    MUINT32 uiVm = 1;
    // The requests go straight to the seam because m_iNode is not set yet and Send would refuse
    // them. The short-circuit order means the second request runs only for a board that was found.
    if (m_poSeam->Ioctl(iControl, kKmWordFindBoard, &oFind) != 0 || oFind.m_iBoard < 0 ||
        m_poSeam->Ioctl(iControl, kKmWordIsVirtualMachine, &uiVm) != 0) {
        m_poSeam->CloseDevice(iControl);
        return MFALSE;
    }
    m_iBoard = oFind.m_iBoard;
    m_uiVirtualMachine = uiVm;
    // Board 0 keeps the control descriptor as its node. For another board it is closed and m_iNode
    // is left alone, so on a new object Send keeps failing until OpenBoardNode succeeds.
    if (m_iBoard == 0)
        m_iNode = iControl;
    else
        m_poSeam->CloseDevice(iControl);
    return MTRUE;
}

MBOOL KernelRequester::OpenBoardNode() {
    if (m_iBoard == 0) return m_iNode >= 0 ? MTRUE : MFALSE;
    if (m_iBoard < 0 || !m_poSeam->LoadKernelModule()) return MFALSE;
    // Board n answers on node n + 1; node 0 is the control node.
    m_iNode = m_poSeam->OpenDevice(static_cast<MUINT32>(m_iBoard) + 1);
    if (m_iNode < 0) {
        // Puts back the not-open value, since the destructor and Send test for a node above 0.
        m_iNode = 0;
        return MFALSE;
    }
    return MTRUE;
}

void KernelRequester::DestroySurface(MUINT32, MUINT32 uiSurface) {
    KmRecHandle r = Sized<KmRecHandle>();
    r.m_uiValue = uiSurface;
    Send(kKmWordDestroySurface, &r);
}

MUINT32 KernelRequester::IsDeviceInitialized() {
    MUINT32 uiWord = 0;
    return Send(kKmWordIsDeviceInitialized, &uiWord) ? uiWord : 0;
}

// Answers the raw ioctl result and not an MBOOL: 0 is success and 0xFFFFFFFF is failure, which is
// also the answer when no node is open.
MUINT32 KernelRequester::SetDeviceInitialized() {
    return m_iNode > 0 ? static_cast<MUINT32>(m_poSeam->Ioctl(m_iNode, kKmWordSetDeviceInitialized, nullptr))
                       : 0xFFFFFFFFu;
}

MBOOL KernelRequester::OpenSession(MUINT32* puiSession, MUINT32 uiCommandBuffers) {
    // The kernel keeps the session in the client record of this open node.
    if (puiSession != nullptr) *puiSession = 0;
    if (!Send(kKmWordOpenSession, &uiCommandBuffers)) return MFALSE;
    MUINT32 uiMemConfig = 0xFFFFFFFF;
    if (!Send(kKmWordGetMemConfig, &uiMemConfig)) return MFALSE;
    // Stored only when both requests succeeded; otherwise GetMemConfig keeps answering the earlier
    // value, which starts as 0xFFFFFFFF.
    m_uiMemConfig = uiMemConfig;
    return MTRUE;
}

// Failure is 0xFFFFFFFF and not 0, so callers can tell it from a size of zero.
MUINT32 KernelRequester::GetExaHeapSize(MUINT32) {
    KmRecHandle r = Sized<KmRecHandle>();
    return Send(kKmWordGetExaHeapSize, &r) ? r.m_uiValue : 0xFFFFFFFFu;
}

MUINT32 KernelRequester::GetInternalBuffer(MUINT32, MUINT32 uiIndex) {
    KmRecHandle r = Sized<KmRecHandle>();
    r.m_uiValue = uiIndex;
    return Send(kKmWordGetInternalBuffer, &r) ? r.m_uiResult : 0;
}

MBOOL KernelRequester::StartHostAccess(MUINT32 uiSurface, MUINT32* puiOffset) {
    KmRecHandle r = Sized<KmRecHandle>();
    r.m_uiValue = uiSurface;
    const MBOOL bOk = Send(kKmWordStartHostAccess, &r);
    if (puiOffset != nullptr) *puiOffset = bOk ? r.m_uiResult : 0;
    return bOk;
}

// Both outputs are written from the record even when the request fails, so the return value
// decides whether they mean anything. If the record cannot be allocated, they are left untouched.
MBOOL KernelRequester::StartHostAccessNoSurf(MUINT32, void* pvDesc456, MUINT32* puiOffset, MUINT32* puiHostAccess) {
    KmRecHostAccessNoSurf* poRec =
        static_cast<KmRecHostAccessNoSurf*>(g_poAllocator->Alloc(sizeof(KmRecHostAccessNoSurf)));
    if (poRec == nullptr) return MFALSE;
    std::memset(poRec, 0, sizeof *poRec);
    poRec->m_ullSize = sizeof *poRec;
    BuildDesc(&poRec->m_oDesc, pvDesc456);
    const MBOOL bOk = Send(kKmWordStartHostAccessNoSurf, poRec);
    if (puiOffset != nullptr) *puiOffset = poRec->m_uiOffset;
    if (puiHostAccess != nullptr) *puiHostAccess = poRec->m_uiHostAccess;
    g_poAllocator->Free(poRec);
    return bOk;
}

MBOOL KernelRequester::EndHostAccess(MUINT32 uiSurface) {
    KmRecHandle r = Sized<KmRecHandle>();
    r.m_uiValue = uiSurface;
    return Send(kKmWordEndHostAccess, &r);
}

MBOOL KernelRequester::EndHostAccessNoSurf(MUINT32, MUINT32 uiHostAccess) {
    KmRecHandle r = Sized<KmRecHandle>();
    r.m_uiValue = uiHostAccess;
    return Send(kKmWordEndHostAccessNoSurf, &r);
}

// The three words go in as well as out; a null pointer sends 0 for its word. The result is the
// location word left in the record, not the status of the request.
MBOOL KernelRequester::GetDrawingBuffer(MUINT32, MUINT32* puiOffset, MUINT32* puiSurface, MUINT32* puiLocation) {
    KmRecDrawingBuffer r = Sized<KmRecDrawingBuffer>();
    if (puiOffset != nullptr) r.m_uiOffset = *puiOffset;
    if (puiSurface != nullptr) r.m_uiSurface = *puiSurface;
    if (puiLocation != nullptr) r.m_uiLocation = *puiLocation;
    Send(kKmWordGetDrawingBuffer, &r);
    if (puiOffset != nullptr) *puiOffset = r.m_uiOffset;
    if (puiSurface != nullptr) *puiSurface = r.m_uiSurface;
    if (puiLocation != nullptr) *puiLocation = r.m_uiLocation;
    return r.m_uiLocation;
}

// ---- command buffers and their mappings

MUINT32 KernelRequester::LowerBound(MUINT32 uiOffset) const {
    MUINT32 uiLo = 0, uiHi = m_uiMappingCount;
    while (uiLo < uiHi) {
        const MUINT32 uiMid = uiLo + (uiHi - uiLo) / 2;
        if (m_poMappings[uiMid].m_uiOffset < uiOffset)
            uiLo = uiMid + 1;
        else
            uiHi = uiMid;
    }
    return uiLo;
}

// The index must come from LowerBound for the same offset, or the table loses its order and later
// searches miss entries.
MBOOL KernelRequester::InsertMapping(MUINT32 uiAt, const Mapping& roEntry) {
    if (m_uiMappingCount == m_uiMappingCapacity) {
        const MUINT32 uiCapacity = m_uiMappingCapacity != 0 ? m_uiMappingCapacity * 2 : 8;
        Mapping* poGrown = static_cast<Mapping*>(g_poAllocator->Alloc(uiCapacity * sizeof(Mapping)));
        // The old table is still in place at this point, so a failed growth loses no mapping.
        // Capacity runs 8, 16, 32 and so on.
        if (poGrown == nullptr) return MFALSE;
        if (m_uiMappingCount != 0) std::memcpy(poGrown, m_poMappings, m_uiMappingCount * sizeof(Mapping));
        if (m_poMappings != nullptr) g_poAllocator->Free(m_poMappings);
        m_poMappings = poGrown;
        m_uiMappingCapacity = uiCapacity;
    }
    // Source and destination overlap, which needs memmove. Inserting at 1 in a table of 3 shifts
    // the two entries at 1 and 2 up by one.
    std::memmove(m_poMappings + uiAt + 1, m_poMappings + uiAt, (m_uiMappingCount - uiAt) * sizeof(Mapping));
    m_poMappings[uiAt] = roEntry;
    m_uiMappingCount += 1;
    return MTRUE;
}

// Only closes the gap in the table; the caller unmaps the entry's CPU address first, because the
// entry is the record of it.
void KernelRequester::RemoveMapping(MUINT32 uiAt) {
    std::memmove(m_poMappings + uiAt, m_poMappings + uiAt + 1, (m_uiMappingCount - uiAt - 1) * sizeof(Mapping));
    m_uiMappingCount -= 1;
}

// Kind 0 gets heap memory and kinds 1 and 2 get a mapping of the node at the buffer's address.
// Another kind leaves the caller's pointer as it is. The caller owns a kind 0 copy, while the
// cache owns a mapping.
void KernelRequester::MapBmBuffer(const BmBuffer& roBuffer, void** ppvCpu) {
    if (ppvCpu == nullptr) return;
    if (roBuffer.m_uiKind == 0) {
        // Commands are written into a private copy, which ExecuteDma moves
        // into board memory.
        if (*ppvCpu == nullptr && roBuffer.m_uiSize != 0) *ppvCpu = g_poAllocator->Alloc(roBuffer.m_uiSize);
        return;
    }
    if (roBuffer.m_uiKind != 1 && roBuffer.m_uiKind != 2) return;
    MUINT32 uiAt = LowerBound(roBuffer.m_uiAddress);
    if (uiAt < m_uiMappingCount && m_poMappings[uiAt].m_uiOffset == roBuffer.m_uiAddress) {
        Mapping& roEntry = m_poMappings[uiAt];
        // An entry marked stale by SetCommandBufferSize may cover the old size, so it is dropped
        // and mapped afresh. Removing it leaves uiAt as the right insertion point for the same
        // offset, so no second search is needed.
        if (!roEntry.m_bStale) {
            *ppvCpu = roEntry.m_pvCpu;
            return;
        }
        if (roEntry.m_pvCpu != nullptr) m_poSeam->UnmapDevice(roEntry.m_pvCpu, roEntry.m_uiSize);
        RemoveMapping(uiAt);
    }
    void* pvCpu = m_poSeam->MapDevice(m_iNode, roBuffer.m_uiSize, roBuffer.m_uiAddress);
    *ppvCpu = pvCpu;
    // A failed mapping stays out of the cache, so the next hand-back tries again.
    if (pvCpu == nullptr) return;
    // Without a cache entry nothing would unmap this address later, so a failed insertion undoes
    // the mapping and the caller gets null.
    if (!InsertMapping(uiAt, Mapping{roBuffer.m_uiAddress, pvCpu, roBuffer.m_uiSize, 0})) {
        m_poSeam->UnmapDevice(pvCpu, roBuffer.m_uiSize);
        *ppvCpu = nullptr;
    }
}

void KernelRequester::GetBmBufferAddr(MUINT32, BmBuffer* poBuffer, void** ppvCpu, MUINT32 uiSize) {
    if (poBuffer == nullptr) return;
    KmRecBmBufferAddr r = Sized<KmRecBmBufferAddr>();
    r.m_uiWanted = uiSize;
    // The caller's buffer record is replaced whether or not the request succeeds; the CPU address
    // is what tells success from failure, being null after a failed request.
    const MBOOL bOk = Send(kKmWordGetBmBufferAddr, &r);
    *poBuffer = r.m_oBuffer;
    if (bOk)
        MapBmBuffer(*poBuffer, ppvCpu);
    else if (ppvCpu != nullptr)
        *ppvCpu = nullptr;
}

void KernelRequester::ExecuteDma(MUINT32, BmBuffer* poBuffer, void** ppvCpu, MUINT32 uiSize, MUINT32 uiNextSize,
                                 BrdgChunkList* poChunks) {
    if (poBuffer == nullptr) return;
    // If this allocation fails nothing is sent, and the caller's buffer and CPU address stay
    // unchanged.
    KmRecExecuteDma* poRec = static_cast<KmRecExecuteDma*>(g_poAllocator->Alloc(sizeof(KmRecExecuteDma)));
    if (poRec == nullptr) return;
    std::memset(poRec, 0, sizeof *poRec);
    poRec->m_ullSize = sizeof *poRec;
    poRec->m_uiNextSize = uiNextSize;
    poRec->m_uiCommandBytes = uiSize;
    if (poChunks != nullptr) {
        // The count and the chunks it names; the unused entries go as zero,
        // not as whatever the caller's list held there.
        const MUINT32 uiCount =
            poChunks->m_uiCount < BrdgChunkList::kMaxChunks ? poChunks->m_uiCount : BrdgChunkList::kMaxChunks;
        poRec->m_oChunks.m_uiCount = poChunks->m_uiCount;
        poRec->m_oChunks.m_uiReserved = poChunks->m_uiReserved;
        for (MUINT32 i = 0; i < uiCount; ++i) poRec->m_oChunks.m_aoChunks[i] = poChunks->m_aoChunks[i];
    }
    // Only these fields of the buffer are sent. Address, size and kind stay zero in the request,
    // and the caller takes them from the record afterwards.
    poRec->m_oBuffer.m_poBuffer = poBuffer->m_poBuffer;
    poRec->m_oBuffer.m_poSyncTarget = poBuffer->m_poSyncTarget;
    poRec->m_oBuffer.m_uiSyncValue = poBuffer->m_uiSyncValue;
    poRec->m_oBuffer.m_bDrawOnSync = poBuffer->m_bDrawOnSync;
    poRec->m_oBuffer.m_ucMonitor = poBuffer->m_ucMonitor;
    poRec->m_oBuffer.m_ucDosBuffer = poBuffer->m_ucDosBuffer;
    if (poBuffer->m_uiKind == 0 && ppvCpu != nullptr && *ppvCpu != nullptr) {
        // The private copy goes into board memory, bounded by the buffer and
        // by the board's memory.
        MUINT8* pucBoard = static_cast<MUINT8*>(m_poBoard->GetBoardMemory());
        // Takes the smaller of the command size and the buffer size, then rounds down to whole
        // 32-bit words: 4098 bytes in a larger buffer become 4096.
        const MUINT32 uiBytes = (uiSize < poBuffer->m_uiSize ? uiSize : poBuffer->m_uiSize) & ~3u;
        const MUINT32 uiMemory = m_poBoard->GetMemorySize();
        // Compares by subtraction because address plus length could wrap. With 0x2000000 bytes of
        // memory and address 0x1FFF000, 0x1000 bytes remain, so a copy of 0x2000 is skipped. The
        // address test comes first to keep the subtraction from going below zero.
        if (pucBoard != nullptr && uiBytes != 0 && poBuffer->m_uiAddress <= uiMemory &&
            uiMemory - poBuffer->m_uiAddress >= uiBytes)
            std::memcpy(pucBoard + poBuffer->m_uiAddress, *ppvCpu, uiBytes);
    }
    // Sent after the copy, so that the commands are already in board memory when the kernel is
    // asked to run them.
    const MBOOL bOk = Send(kKmWordExecuteDma, poRec);
    // Kept because the next statement overwrites the caller's record, and the choice below needs
    // the kind and size of the buffer just submitted.
    const BmBuffer oOld = *poBuffer;
    *poBuffer = poRec->m_oBuffer;
    g_poAllocator->Free(poRec);
    if (!bOk || ppvCpu == nullptr) return;
    if (oOld.m_uiKind == 0 && *ppvCpu != nullptr) {
        // The private copy serves the next buffer only when that one is
        // private too and fits in it.
        if (poBuffer->m_uiKind != 0 || poBuffer->m_uiSize > oOld.m_uiSize) {
            g_poAllocator->Free(*ppvCpu);
            *ppvCpu = nullptr;
        }
    } else if (oOld.m_uiKind != 0) {
        // A cached mapping stays in the cache; the next buffer gets its own.
        *ppvCpu = nullptr;
    }
    MapBmBuffer(*poBuffer, ppvCpu);
}

// Frees only a private copy. The address of a mapped buffer stays in the cache, ready for the next
// time the kernel hands out the same offset.
void KernelRequester::ReleaseBmBuffer(BmBuffer* poBuffer, void** ppvCpu) {
    if (poBuffer == nullptr) return;
    if (ppvCpu != nullptr && poBuffer->m_uiKind == 0 && *ppvCpu != nullptr) {
        g_poAllocator->Free(*ppvCpu);
        *ppvCpu = nullptr;
    }
    KmRecReleaseBmBuffer r = Sized<KmRecReleaseBmBuffer>();
    r.m_oBuffer.m_poBuffer = poBuffer->m_poBuffer;
    Send(kKmWordReleaseBmBuffer, &r);
}

// The request is copied into the record and not copied back; the caller's handle record is written
// only on success. Answers 1 or 0.
MUINT32 KernelRequester::RequestSurfaceCreation(MUINT32, void* pvDesc456, BrdgSurfaceRequest* poRequest,
                                                BrdgHandleRecord* poHandle) {
    if (poRequest == nullptr) return 0;
    KmRecCreateSurface* poRec = static_cast<KmRecCreateSurface*>(g_poAllocator->Alloc(sizeof(KmRecCreateSurface)));
    if (poRec == nullptr) return 0;
    std::memset(poRec, 0, sizeof *poRec);
    poRec->m_ullSize = sizeof *poRec;
    poRec->m_oRequest = *poRequest;
    BuildDesc(&poRec->m_oDesc, pvDesc456);
    const MBOOL bOk = Send(kKmWordCreateSurface, poRec);
    if (bOk && poHandle != nullptr) *poHandle = poRec->m_oHandle;
    g_poAllocator->Free(poRec);
    return bOk ? 1 : 0;
}

void* KernelRequester::MapMemory(MUINT32 uiOffset, MUINT32 uiSize) {
    const MUINT32 uiBytes = PageRound(uiSize);
    return uiBytes != 0 && m_iNode > 0 ? m_poSeam->MapDevice(m_iNode, uiBytes, uiOffset) : nullptr;
}

// Pass the size given to MapMemory: both round it the same way, so a mapping asked for as 5000
// bytes is made and released as 8192.
void KernelRequester::UnmapMemory(void* pvAddress, MUINT32 uiSize) {
    if (pvAddress != nullptr) m_poSeam->UnmapDevice(pvAddress, PageRound(uiSize));
}

// Writes the register directly when the board object allows it; otherwise the kernel does it on
// request. ClearEngineControl makes the same choice.
void KernelRequester::KickEngine() {
    if (m_poBoard->HasDirectRegisterAccess()) {
        m_poBoard->WriteRegister32(kRegKick, 1);
        return;
    }
    KmRecHandle r = Sized<KmRecHandle>();
    Send(kKmWordKickEngine, &r);
}

void KernelRequester::ClearEngineControl() {
    if (m_poBoard->HasDirectRegisterAccess()) {
        m_poBoard->WriteRegister32(kRegEngineControl, 0);
        return;
    }
    KmRecHandle r = Sized<KmRecHandle>();
    Send(kKmWordClearEngineControl, &r);
}

MUINT32 KernelRequester::IsBoardPresent() { return m_poBoard->IsBoardPresent(); }

// Allocating, freeing and flushing share one request word and differ in the mode: 1, 2 and 3. A
// monitor value with the top bit set is refused before anything is sent.
MUINT32 KernelRequester::AllocDOSBuffer(MUINT32, MUINT32 uiMonitor) {
    if (static_cast<MINT32>(uiMonitor) < 0) return 0xFFFFFFFFu;
    KmRecDrawOnSync r = Sized<KmRecDrawOnSync>();
    r.m_uiMode = 1;
    r.m_uiMonitor = uiMonitor;
    return Send(kKmWordDrawOnSyncBuffer, &r) ? r.m_uiIndex : 0xFFFFFFFFu;
}

void KernelRequester::FreeDOSBuffer(MUINT32, MUINT32 uiMonitor, MUINT32 uiIndex) {
    // The signed test makes the 0xFFFFFFFF that AllocDOSBuffer answers on failure a harmless index
    // here: nothing is sent for it.
    if (static_cast<MINT32>(uiIndex) < 0 || static_cast<MINT32>(uiMonitor) < 0) return;
    KmRecDrawOnSync r = Sized<KmRecDrawOnSync>();
    r.m_uiMode = 2;
    r.m_uiMonitor = uiMonitor;
    r.m_uiIndex = uiIndex;
    Send(kKmWordDrawOnSyncBuffer, &r);
}

void KernelRequester::FlushDOSBuffers(MUINT32, MUINT32 uiMonitor) {
    if (static_cast<MINT32>(uiMonitor) < 0) return;
    KmRecDrawOnSync r = Sized<KmRecDrawOnSync>();
    r.m_uiMode = 3;
    r.m_uiMonitor = uiMonitor;
    Send(kKmWordDrawOnSyncBuffer, &r);
}

MBOOL KernelRequester::SetCommandBufferSize(MUINT32, MUINT32 uiSize) {
    KmRecHandle r = Sized<KmRecHandle>();
    r.m_uiValue = uiSize;
    const MBOOL bOk = Send(kKmWordSetCommandBufferSize, &r);
    // Marks rather than unmaps, because callers may still hold these CPU addresses. Each mapping
    // is replaced when its offset is next handed back, or released by the destructor. The marking
    // happens even if the request failed.
    for (MUINT32 i = 0; i < m_uiMappingCount; ++i) m_poMappings[i].m_bStale = 1;
    return bOk;
}

MUINT32 KernelRequester::IsInterruptAvailable(MUINT32) {
    MUINT32 uiWord = 0;
    Send(kKmWordIsInterruptAvailable, &uiWord);
    return uiWord;
}

void KernelRequester::GetKernelVersion(MUINT32* puiMajor, MUINT32* puiMinor, MUINT32* puiPatch) {
    KmRecVersion r{0, 0, 0};
    // Resets the record on failure, so the caller reads version 0.0.0 and not a partly written
    // answer.
    if (!Send(kKmWordGetKernelVersion, &r)) r = KmRecVersion{0, 0, 0};
    if (puiMajor != nullptr) *puiMajor = r.m_uiMajor;
    if (puiMinor != nullptr) *puiMinor = r.m_uiMinor;
    if (puiPatch != nullptr) *puiPatch = r.m_uiPatch;
}

MBOOL KernelRequester::ShimRequest82(MUINT32* puiWord) {
    KmRecShimWord r{0, 0};
    if (!Send(kKmWordShimRequest82, &r)) return MFALSE;
    if (puiWord != nullptr) *puiWord = r.m_uiWord;
    return MTRUE;
}

MUINT32 KernelRequester::ShimRequest83(MUINT32* puiWord) { return Send(kKmWordShimRequest83, puiWord); }

// The handle is written only on success, so a caller that ignores the result keeps its old value.
MBOOL KernelRequester::AllocSharedMemory(MUINT32* puiHandle, MUINT32 uiSize) {
    KmRecSharedMemory r{uiSize, 0};
    if (!Send(kKmWordAllocSharedMemory, &r)) return MFALSE;
    if (puiHandle != nullptr) *puiHandle = r.m_uiHandle;
    return MTRUE;
}

MBOOL KernelRequester::FreeSharedMemory(MUINT32 uiHandle) {
    KmRecSharedMemory r{0, uiHandle};
    return Send(kKmWordFreeSharedMemory, &r);
}

MUINT32 KernelRequester::ShimRequest87() { return Send(kKmWordShimRequest87, nullptr); }
MUINT32 KernelRequester::ShimRequest86() { return Send(kKmWordShimRequest86, nullptr); }

MUINT32 KernelRequester::QueryBoardConfig(BrdgBoardConfig* poConfig) {
    if (poConfig == nullptr) return 0;
    KmRecBoardConfig r;
    std::memset(&r, 0, sizeof r);
    // Only the PCI location goes in; the other fields are sent as zero and come from the answer.
    r.m_oConfig.m_uiBus = poConfig->m_uiBus;
    r.m_oConfig.m_uiDevice = poConfig->m_uiDevice;
    r.m_oConfig.m_uiFunction = poConfig->m_uiFunction;
    if (!Send(kKmWordQueryBoardConfig, &r)) {
        // Failure clears the location too, so the caller has to fill in bus, device and function
        // again before another try.
        std::memset(poConfig, 0, sizeof *poConfig);
        return 0;
    }
    *poConfig = r.m_oConfig;
    return 1;
}
