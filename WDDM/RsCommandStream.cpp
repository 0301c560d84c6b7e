/*
 * Writes packets, relocations and DMA tags into command buffers and hands these to the services.
 * StreamWriterSubclass writes straight into the buffer the services lend. CommandStreamWriter
 * writes into buffers from its maker and submits a small header whose descriptor leads to them.
 * StreamWriterAux is a simpler byte-based writer with the same kinds of lists. In the first two,
 * Init must succeed before packets are written, Flush closes the open run and adds the end
 * sequence, and SubmitAndRenew calls Render and restarts the buffer. Each restart raises the
 * current tag, which makes resources listed for the previous buffer count as unlisted.
 */
#include "WDDM/RsCommandStream.h"

#include <string.h>

#include <atomic>

#include "Linux/lib/services/GlobalServices.h"
#include "Linux/lib/services/LinuxServices.h"
#include "WDDM/EngineContextGroup.h"
#include "core/runtime/FixedPoint.h"
#include "core/runtime/LogPrintf.h"

namespace {

// Escape codes of the writers.
constexpr MUINT32 kEscapeSpaceBases = 4107;      // 16 bytes out: bases of memory spaces 3, 6, 4 and 5
constexpr MUINT32 kEscapeRegisterBuffer = 4108;  // 12 bytes: {bytes wanted, 0, 0} in, two words out
constexpr MUINT32 kEscapeReturnBuffer = 4109;    // 8 bytes
constexpr MUINT32 kEscapeBufferSizes = 4111;     // 12 bytes: {command bytes, allocation entries, patch entries}
static_assert(kEscapeSpaceBases == MUINT32(kEscapeInternalBuffers) &&
              kEscapeBufferSizes == MUINT32(kEscapeCommandBufferSizes));

constexpr MUINT32 kAllOnes32 = 0xFFFFFFFFu;
constexpr MUINT64 kAllOnes64 = ~0ull;

// The tag-write packet forms: index dword and data dwords before the tag.
struct TagForm {
    MUINT32 index;
    MUINT32 count;
    MUINT32 data[3];
};
// A flagged write outranks the long form, so longForm matters only when flagged is false. Data
// entries beyond count stay 0 and are not emitted. For example, a flagged write without four lanes
// gives index 0x45E3E6E6 and the data dwords 3 and 2, and EmitTagWrite puts the tag behind them.
constexpr TagForm TagFormOf(bool flagged, bool longForm, bool fourLane) {
    if (flagged) return fourLane ? TagForm{0xE3E6E6E6, 3, {0, 3, 2}} : TagForm{0x45E3E6E6, 2, {3, 2, 0}};
    if (longForm) return fourLane ? TagForm{0xE3E6E6E6, 3, {0, 3, 3}} : TagForm{0x45E3E6E6, 2, {3, 3, 0}};
    return fourLane ? TagForm{0x45E3E6E6, 2, {0, 3, 0}} : TagForm{0x4545E3E6, 1, {3, 0, 0}};
}
static_assert(TagFormOf(false, false, false).index == RegIndex(kRegCommand, kRegTagValue));

// Counted by CommandStreamBase::SubmissionCount.
std::atomic<MUINT64> g_ullSubmissions{0};

// A value that is already a power of two stays as it is, and so does 0: 4096 stays 4096, while
// 5000 becomes 8192.
constexpr MUINT32 RaiseToPowerOfTwo(MUINT32 v) { return (v & (v - 1)) == 0 ? v : NextPowerOfTwoAbove(v); }

// A writer's present through its services context: flag bit 1 presents the
// source as the destination of nothing.
PRESENT_RESULT PresentOn(IServices* s, MHANDLE hContext, MHANDLE hSource, MUINT32 uiFlags, MUINT32 uiA, MHANDLE* phB,
                         MHANDLE hDestination) {
    // Without services the answer is 2, and the attempt is not added to the submission count.
    if (s == nullptr) return 2;
    g_ullSubmissions.fetch_add(1, std::memory_order_relaxed);
    if (uiFlags & 2) return s->Present(nullptr, hSource, hContext, uiA, phB);
    return s->Present(hSource, hDestination, hContext, uiA, phB);
}

MBOOL WaitOn(IServices* s, MHANDLE hContext, MUINT32 uiA, MHANDLE* phB) {
    return s != nullptr ? s->WaitForSynchronizationObject(hContext, uiA, phB) : MFALSE;
}

MBOOL SignalOn(IServices* s, MHANDLE hContext, MUINT32 uiA, MHANDLE* phB, MBOOL bC) {
    return s != nullptr ? s->SignalSynchronizationObject(hContext, uiA, phB, bC) : MFALSE;
}

// Copies n list entries; the position after them.
template <class T>
T* CopyEntries(T* poTo, const T* poFrom, MUINT32 n) {
    // The count is tested first because memcpy must not be given a null pointer even for zero
    // bytes, and an empty list may have none.
    if (n != 0) memcpy(poTo, poFrom, n * sizeof(T));
    return poTo + n;
}

PRESENT_RESULT PresentRectsOn(IServices* s, MHANDLE hContext, MHANDLE hSource, MUINT32 uiFlags, MRECT32* poRects,
                              MUINT32 uiCount, MUINT32 uiC, MUINT32 uiD, MHANDLE hDestination) {
    if (s == nullptr) return 2;
    g_ullSubmissions.fetch_add(1, std::memory_order_relaxed);
    if (uiFlags & 2) return s->Present(nullptr, hSource, hContext, poRects, uiCount, uiC, uiD, nullptr);
    return s->Present(hSource, hDestination, hContext, poRects, uiCount, uiC, uiD, nullptr);
}

}  // namespace

CommandStreamBase::~CommandStreamBase() = default;
MBOOL CommandStreamBase::ImportTag(MUINT64, MUINT32) { return MFALSE; }
// Relaxed order is enough here: the counter is a plain total, and no other data is published
// through it.
MUINT64 CommandStreamBase::SubmissionCount() { return g_ullSubmissions.load(std::memory_order_relaxed); }
void CommandStreamBase::CountSubmission() { g_ullSubmissions.fetch_add(1, std::memory_order_relaxed); }

IRsCommandBuffer::~IRsCommandBuffer() = default;
IRsCommandBufferMaker::~IRsCommandBufferMaker() = default;
IRsEngine::~IRsEngine() = default;

// Zeroing the descriptor makes the run count and the reserved words start at 0; later code sets
// bits in a reserved word with an OR and relies on that.
StreamWriterSubclass::StreamWriterSubclass() { memset(&m_oDescriptor, 0, sizeof m_oDescriptor); }

StreamWriterSubclass::~StreamWriterSubclass() {
    // No services means that Init did not get as far as storing them, so there is neither a sync
    // object nor a context to give back.
    if (m_poServices == nullptr) return;
    if (m_hSyncObject != nullptr) m_poServices->Reserved2();
    m_hSyncObject = nullptr;
    DestroyContext();
}

// ---------------------------------------------------------------------------
// Set-up and buffers

MBOOL StreamWriterSubclass::Init(const MUINT32* puiOptions, IServices* poServices,
                                 const SurfaceAddress* poStatusAddress, DmaTagRecord* poStatusResource,
                                 MUINT32 uiEngine, EngineContextGroup* poWriterSet, IRsEngine* poUploadRing) {
    if (puiOptions == nullptr || poServices == nullptr) return MFALSE;
    // Engine indices run from 1 to kEngines inclusive; index 0 is refused as well.
    if (uiEngine == 0 || uiEngine > DmaTagRecord::kEngines) {
        LogPrintf(LOG_LEVEL_ERROR, "StreamWriterSubclass::Init: engine index %u out of range\n", uiEngine);
        return MFALSE;
    }
    m_puiOptions = puiOptions;
    m_poServices = poServices;
    m_uiEngineIndex = uiEngine;
    m_poUploadRing = poUploadRing;
    m_poStatusResource = poStatusResource;
    m_poWriterSet = poWriterSet;
    poServices->GetDrawingBufferLocation(m_auiEndPacketWords[0], m_auiEndPacketWords[1]);
    if (poStatusResource != nullptr && poStatusAddress != nullptr) m_oStatusAddress = *poStatusAddress;

    MUINT32 auiBases[4] = {0, 0, 0, 0};
    if (!poServices->Escape(kEscapeSpaceBases, sizeof auiBases, auiBases, 0, nullptr)) return MFALSE;
    m_auiSpaceBase[3] = auiBases[0];
    m_auiSpaceBase[6] = auiBases[1];
    m_auiSpaceBase[4] = auiBases[2];
    m_auiSpaceBase[5] = auiBases[3];

    // Reset below adds another step, so the first buffer is written under tag 2 * kTagStep. That
    // is above the last waited tag of 0, so a wait for it is not skipped.
    m_ullIssuedTag = kTagStep;
    m_ullLastWaitedTag = 0;
    m_ullCurrentTag = kTagStep;
    if (!CreateContext()) return MFALSE;
    if (poWriterSet != nullptr && !poWriterSet->Enter(this)) return MFALSE;
    m_hSyncObject = poServices->Reserved1();
    // Reset needs the buffer and lists that CreateContext fetched, and everything after it needs
    // the write position that Reset sets. Opening the run before this point would do nothing,
    // because OpenRun returns while there is no write position.
    Reset();
    m_puiPacketStart = m_puiWrite;
    // The status address heads the buffer's first run.
    OpenRun();
    EmitStatusAddress();
    MarkRenewed();
    return MTRUE;
}

MBOOL StreamWriterSubclass::CreateContext() {
    void* pvBuffer = nullptr;
    MUINT32 uiBytes = 0;
    m_hContext = m_poServices->AcquireCommandBuffers(0, m_uiEngineIndex, 0, 0, pvBuffer, uiBytes, m_poAllocStart,
                                                     m_uiAllocSize, m_poPatchStart, m_uiPatchSize);
    // The minimum sizes protect the arithmetic in Reset, which takes the spare entries and the end
    // reserve off unsigned sizes. A smaller buffer or list would put the end pointers in the wrong
    // place. The buffer size arrives in bytes and is kept in dwords.
    if (m_hContext == nullptr || pvBuffer == nullptr || m_poAllocStart == nullptr || m_poPatchStart == nullptr ||
        uiBytes / 4 <= kEndReserveDwords + 8 || m_uiAllocSize <= kAllocationSpare + 1 || m_uiPatchSize == 0) {
        LogPrintf(LOG_LEVEL_ERROR, "StreamWriterSubclass: no command buffer or lists for engine %u\n", m_uiEngineIndex);
        // Gives back a context that came without usable buffers and clears the list pointers, so
        // that a failed call leaves nothing half set.
        DestroyContext();
        return MFALSE;
    }
    m_puiStart = static_cast<MUINT32*>(pvBuffer);
    m_uiBufferSize = uiBytes / 4;
    return MTRUE;
}

void StreamWriterSubclass::DestroyContext() {
    // The context may be null here, as after a failed acquire; then only the pointers and sizes
    // are cleared.
    if (m_hContext != nullptr) m_poServices->ReleaseCommandBuffers(m_hContext);
    m_hContext = nullptr;
    // The buffer and the lists went with the context.
    DropBuffer();
    m_poAllocStart = m_poAllocCursor = m_poAllocEnd = nullptr;
    m_poPatchStart = m_poPatchCursor = m_poPatchEnd = nullptr;
    m_uiBufferSize = m_uiAllocSize = m_uiPatchSize = 0;
}

// Starts the present buffer and lists again from their beginning and opens a new tag. It neither
// submits nor opens a run: callers do both around it. With no buffer it does nothing.
void StreamWriterSubclass::Reset() {
    if (m_puiStart == nullptr) return;
    // A length location of the buffer handed over is not one of this
    // buffer: a pass that began there must not patch a dword here.
    m_puiLengthLocation = nullptr;
    m_puiWrite = m_puiStart;
    m_puiEnd = m_puiStart + m_uiBufferSize - 1;
    m_uiMarkerCounter = 0;
    m_bRunOpen = 0;
    m_poAllocCursor = m_poAllocStart;
    m_poAllocEnd = m_poAllocStart + (m_uiAllocSize - kAllocationSpare);
    m_poPatchCursor = m_poPatchStart;
    m_poPatchEnd = m_poPatchStart + m_uiPatchSize;
    m_uiMarkerWord = 0x40000000;
    // The header: the address of the submission descriptor (one 64-bit word).
    static_cast<ServicesCommandHeader*>(static_cast<void*>(m_puiStart))->m_poSegments = &m_oDescriptor.m_oRuns;
    m_uiHeaderDwords = sizeof(ServicesCommandHeader) / 4;
    m_puiWrite += m_uiHeaderDwords;
    // Entry 0 is a placeholder without an allocation, so the resources that ReferenceResource
    // lists get indices from 1 upwards.
    m_poAllocCursor->hAllocation = nullptr;
    m_poAllocCursor->uiFlags = 0;
    ++m_poAllocCursor;
    m_puiSubmissionStart = m_puiWrite;
    m_uiFramingMode = 1;
    m_uiFramingKind = 1;
    // The end computed above still includes the reserve, so the state must read 1 here.
    // SetEndReserve(0) at the bottom then sees a change and pulls the end back by
    // kEndReserveDwords. With a 0 here that call would return early, and ordinary packets could
    // fill the space meant for the end sequence.
    m_bEndReserve = 1;
    // The step lifts the current tag above the listed tag that any resource got in the buffer
    // before. ReferenceResource therefore enters each resource anew in the emptied list instead of
    // trusting an old index.
    m_ullIssuedTag += kTagStep;
    m_ullCurrentTag = m_ullIssuedTag;
    m_bTagPromised = 0;
    m_puiRenewMark = nullptr;
    m_oDescriptor.m_oRuns.m_uiCount = 0;
    SetEndReserve(0);
}

// On means that the reserved dwords at the tail may be written, off means that they are held back.
// A repeated call with the same state returns early; without that test the end would drift by
// kEndReserveDwords each time.
void StreamWriterSubclass::SetEndReserve(MUINT32 bOn) {
    const MUINT32 b = bOn ? 1 : 0;
    if (b == m_bEndReserve) return;
    m_bEndReserve = b;
    if (m_puiEnd == nullptr) return;
    m_puiEnd = b ? m_puiEnd + kEndReserveDwords : m_puiEnd - kEndReserveDwords;
}

// ---------------------------------------------------------------------------
// Runs

void StreamWriterSubclass::OpenRun() {
    // Opening an open run changes nothing, so callers may ask for a run without knowing whether
    // one is open.
    if (m_puiWrite == nullptr || m_bRunOpen) return;
    m_bRunOpen = 1;
    m_puiRunStart = m_puiWrite;
    m_uiRunEndFlags = 0;
    ServicesSegmentTable& t = m_oDescriptor.m_oRuns;
    // The start is a byte offset in the low 24 bits. With the table full no start is stored;
    // CloseRun then stretches the last run over these commands.
    if (t.m_uiCount < kMaxRuns) t.m_aoSegments[t.m_uiCount].m_uiStartWord = ByteOffset(m_puiWrite) & 0xFFFFFF;
}

void StreamWriterSubclass::CloseRun(MUINT32 uiEndFlags) {
    if (!m_bRunOpen || m_puiWrite == nullptr) return;
    m_bRunOpen = 0;
    // An empty run is dropped without raising the count, so the next OpenRun uses the same table
    // slot again.
    if (m_puiWrite == m_puiRunStart) return;
    ServicesSegmentTable& t = m_oDescriptor.m_oRuns;
    // The end word holds the byte offset in its low 24 bits and the flags beside it. Flags come
    // from the caller and from those gathered while the run was open. A run from byte 16 to byte
    // 80 stores 16 as its start and 80 with the flags as its end.
    const MUINT32 uiEnd = (ByteOffset(m_puiWrite) & 0xFFFFFF) | uiEndFlags | m_uiRunEndFlags;
    if (t.m_uiCount >= kMaxRuns) {
        // No run left: the commands join the last run.
        LogPrintf(LOG_LEVEL_WARNING, "StreamWriterSubclass: run table full, run joined to the last\n");
        t.m_aoSegments[kMaxRuns - 1].m_uiEndWord = uiEnd;
        return;
    }
    t.m_aoSegments[t.m_uiCount].m_uiEndWord = uiEnd;
    ++t.m_uiCount;
}

void StreamWriterSubclass::SetFraming(MUINT32 uiMode, MUINT32 uiKind) {
    if (uiMode != 1 || uiKind == m_uiFramingKind) return;
    // The closing run is marked by the old kind, so m_uiFramingKind may change only after this
    // call; set earlier, it would label the finished commands with the new kind.
    CloseRun(m_uiFramingKind == 2 ? SubmissionDescriptor::kRunKind2 : 0);
    OpenRun();
    m_uiFramingKind = uiKind;
}

void StreamWriterSubclass::SplitRun() {
    CloseRun(m_uiFramingKind == 2 ? SubmissionDescriptor::kRunKind2 : 0);
    OpenRun();
    // Must follow OpenRun, which clears the end flags. The split mark thus belongs to the new run
    // and reaches the table when that run closes.
    m_uiRunEndFlags |= SubmissionDescriptor::kRunSplit;
}

MUINT32 StreamWriterSubclass::EnsureRunRoom(MUINT32 n) {
    // The 1 stands for the run that is still open and not yet counted. With 3 closed runs and 2
    // wanted, 6 must be below kRunLimit.
    if (RunCount() + 1 + n < kRunLimit) return 0;
    FlushForRoomOrDrop(1, 0, 0, 0);
    // The 1 tells that a flush was asked for, not that it succeeded.
    return 1;
}

MUINT32 StreamWriterSubclass::EnsurePatchRoom(MUINT32 n) {
    // Each of the n patches may name a resource that is not listed yet, so the allocation list
    // must have n free entries too. A missing cursor counts as no room.
    const bool patchesFit = m_poPatchCursor != nullptr && static_cast<size_t>(m_poPatchEnd - m_poPatchCursor) >= n;
    const bool entriesFit = m_poAllocCursor != nullptr && static_cast<size_t>(m_poAllocEnd - m_poAllocCursor) >= n;
    if (patchesFit && entriesFit) return 0;
    FlushForRoomOrDrop(1, 0, n, 0);
    return 1;
}

// ---------------------------------------------------------------------------
// Flush and submission

MBOOL StreamWriterSubclass::FlushForRoom(MUINT32 bEnd, MUINT32 uiDwords, MUINT32 uiPatches, MUINT32 uiKept) {
    // A writer in a set flushes through the set, which may run other writers as well; a lone
    // writer flushes itself. The arguments have the same meaning on both ways.
    if (m_poWriterSet != nullptr) return m_poWriterSet->Render(this, 0, bEnd, uiDwords, uiPatches, uiKept);
    return Flush(bEnd, uiDwords, uiPatches, nullptr, 0, nullptr, uiKept);
}

bool StreamWriterSubclass::FlushForRoomOrDrop(MUINT32 bEnd, MUINT32 uiDwords, MUINT32 uiPatches, MUINT32 uiKept) {
    const MUINT32 bRefusedBefore = m_bGrowthRefused;
    // Cleared so that a refusal seen after the flush belongs to this request. The earlier state is
    // joined in again below and is not lost.
    m_bGrowthRefused = 0;
    const MBOOL bFlushed = FlushForRoom(bEnd, uiDwords, uiPatches, uiKept);
    // In a set of several engines the flush may have run on other writers
    // (every one with commands inside a section, the set's current one
    // outside it): a growth refused to any of them refuses this request as
    // well, and this writer keeps the buffer it has.
    const MUINT32 bRefused =
        m_bGrowthRefused | (m_poWriterSet != nullptr && m_poWriterSet->LastRenderRefusedGrowth() ? 1u : 0u);
    m_bGrowthRefused = bRefused | bRefusedBefore;
    // A flush that succeeds is not enough: the room is measured again, and true means that
    // uiDwords fit at the write position now.
    if (bFlushed && m_puiWrite != nullptr && static_cast<size_t>(m_puiEnd - m_puiWrite) >= uiDwords) return true;
    // A refused growth left a fresh buffer of the old size: only what asked
    // for the larger one is lost, later commands that fit go on in it.
    if (!bRefused || m_puiWrite == nullptr) DropBuffer();
    return false;
}

MBOOL StreamWriterSubclass::Flush(MUINT32 bEnd, MUINT32 uiDwords, MUINT32 uiPatches, MUINT32* puiA, MUINT32 uiB,
                                  MHANDLE* phC, MUINT32 uiKept) {
    if (m_puiWrite == nullptr) return MFALSE;
    // The last three arguments must be empty for the short way out, since a caller that passes
    // them expects a real submission to act on them.
    if (bEnd && uiKept == 0 && puiA == nullptr && uiB == 0 && phC == nullptr && NothingQueued()) {
        // The buffer holds its heading only: the last submission's tag is
        // the latest one, and submitting would only make the board pass
        // another. The buffer stays for the next commands when they fit.
        SetEndReserve(0);
        if (static_cast<size_t>(m_puiEnd - m_puiWrite) >= uiDwords &&
            static_cast<size_t>(m_poPatchEnd - m_poPatchCursor) >= uiPatches &&
            static_cast<size_t>(m_poAllocEnd - m_poAllocCursor) >= uiPatches)
            return m_poUploadRing != nullptr ? m_poUploadRing->RetirePending() : MTRUE;
    }
    // The last uiKept dwords stay out of the run being closed. Without bEnd, and with the write
    // position at dword 100 and 3 kept, the run ends at 97, the next one starts at 97 and the
    // position returns to 100. Nothing is submitted in that case.
    m_puiWrite -= uiKept;
    // Releases the reserved tail, so that the end packet, the tag write and the tag wait still
    // find room in a buffer that ordinary packets have filled.
    SetEndReserve(1);
    CloseRun(m_uiFramingKind == 2 ? SubmissionDescriptor::kRunKind2 : 0);
    MBOOL bResult = MTRUE;
    if (bEnd) {
        // The end sequence gets a run of its own, which is closed without the kind flag, whatever
        // framing the commands before it had.
        OpenRun();
        if (!Room(3)) return MFALSE;
        RsPacket p(*this);
        p.Index(RegIndex(kRegEndOfBuffer));
        // The patch has to name the data dword. It lies one dword behind the packet's start, or
        // two when the packet form carries a count dword.
        const MUINT32* puiData = m_puiWrite + (IsCounting() ? 2 : 1);
        p.Data(m_auiEndPacketWords[0] | m_auiEndPacketWords[1]);
        p.End();
        AddPatch(IServices::kPatchDrawingBuffer, kPatchEndOfBuffer, 0, puiData);
        // The inner call runs first: it writes a flagged tag with bit 0 set and returns the tag
        // without that bit. The wait is then made for this tag, the newest one in the buffer.
        EmitTagWait(EmitTagWrite(3));
        if (m_bSignalPending) {
            m_poServices->KickEngine();
            m_bSignalPending = 0;
        }
        CloseRun(0);
        // The upload ring retires its pending work before the commands go out. If that fails,
        // SubmitAndRenew is not called.
        bResult = m_poUploadRing != nullptr ? m_poUploadRing->RetirePending() : MTRUE;
        if (bResult) bResult = SubmitAndRenew(uiDwords, uiPatches, puiA, uiB, phC);
    }
    // SubmitAndRenew can drop the buffer when no new one is to be had, so the write position must
    // be tested before it is used again.
    if (m_puiWrite == nullptr) return MFALSE;
    // After a renewal a run is open already and this call does nothing; in the other cases it
    // starts the run for the commands that follow.
    OpenRun();
    SetEndReserve(0);
    m_puiWrite += uiKept;
    return bResult;
}

MBOOL StreamWriterSubclass::SubmitAndRenew(MUINT32 uiDwords, MUINT32 uiPatches, MUINT32* puiA, MUINT32 uiB,
                                           MHANDLE* phC) {
    MBOOL bResult = MTRUE;
    // Without a closed run there is nothing to render, and the function only checks or enlarges
    // the room.
    const bool bSubmit = RunCount() != 0;
    if (bSubmit) {
        // Render takes the buffer, its size and the lists by reference and may replace them. The
        // members are therefore read back afterwards, and no pointer into the old buffer may be
        // used past this call.
        void* pvBuffer = m_puiStart;
        MUINT32 uiBytes = m_uiBufferSize * 4;
        const MUINT32 uiLength = static_cast<MUINT32>((m_puiWrite - m_puiStart) * 4);
        bResult = m_poServices->Render(uiLength, 0, AllocationsUsed(), PatchesUsed(), pvBuffer, uiBytes, m_poAllocStart,
                                       m_uiAllocSize, m_poPatchStart, m_uiPatchSize, m_hContext, puiA, uiB, phC);
        CountSubmission();
        m_puiStart = static_cast<MUINT32*>(pvBuffer);
        m_uiBufferSize = uiBytes / 4;
        m_bNoWaitTracking = 0;
        if (m_puiStart == nullptr || m_poAllocStart == nullptr || m_poPatchStart == nullptr) {
            LogPrintf(LOG_LEVEL_ERROR, "StreamWriterSubclass: the services gave no buffer back\n");
            DropBuffer();
            return MFALSE;
        }
        Reset();
    }
    // The same patch count is tested against both lists, because each patch may need an allocation
    // entry of its own.
    const bool bFits = static_cast<size_t>(m_puiEnd - m_puiWrite) >= uiDwords &&
                       static_cast<size_t>(m_poPatchEnd - m_poPatchCursor) >= uiPatches &&
                       static_cast<size_t>(m_poAllocEnd - m_poAllocCursor) >= uiPatches;
    // Tells whether a fresh buffer was started, by a submission or by growth. Only then does the
    // heading have to be written again.
    bool bRenewed = bSubmit;
    if (!bFits) {
        // Grow: room for the request and the end sequence, lists for the
        // patches; powers of two, within what the services accept.
        const MUINT64 ullDwords = MUINT64(uiDwords) + kEndReserveDwords > m_uiBufferSize
                                      ? MUINT64(uiDwords) + kEndReserveDwords
                                      : m_uiBufferSize;
        const MUINT64 ullEntries = MUINT64(uiPatches) + kAllocationSpare > m_uiAllocSize
                                       ? MUINT64(uiPatches) + kAllocationSpare
                                       : m_uiAllocSize;
        bool bGrown = false;
        // The sums are made in 64 bits, so a huge request cannot wrap to a small number before it
        // meets the limit. As an example, a request that needs 5000 dwords with the reserve, in a
        // buffer of 4096, asks for 8192 dwords, which is 32768 bytes.
        if (ullDwords * 4 > kMaxBufferBytes || ullEntries > kMaxBufferBytes / sizeof(PatchEntry)) {
            LogPrintf(LOG_LEVEL_ERROR, "StreamWriterSubclass: a command buffer of %llu dwords is refused\n",
                      static_cast<unsigned long long>(ullDwords));
        } else {
            MUINT32 auiSizes[3] = {RaiseToPowerOfTwo(static_cast<MUINT32>(ullDwords)) * 4,
                                   RaiseToPowerOfTwo(static_cast<MUINT32>(ullEntries)),
                                   RaiseToPowerOfTwo(static_cast<MUINT32>(ullEntries))};
            // The buffer goes back first, so that it can be replaced by a
            // larger one. When the services refuse the sizes they keep the
            // old ones: the new context has a buffer of the old size again.
            DestroyContext();
            bGrown = m_poServices->Escape(kEscapeBufferSizes, sizeof auiSizes, auiSizes, 0, nullptr) != 0;
            if (!bGrown)
                LogPrintf(LOG_LEVEL_ERROR, "StreamWriterSubclass: no command buffer of %u bytes; the old size stays\n",
                          auiSizes[0]);
            // A context is made again whether or not the escape accepted the sizes, because the
            // old one was given up just before. If this fails the writer has no buffer left.
            if (!CreateContext()) return MFALSE;
            Reset();
            bRenewed = true;
        }
        if (!bGrown) {
            // Only the request that needed the larger buffer fails.
            m_bGrowthRefused = 1;
            m_uiRefusedGrowths += 1;
            bResult = MFALSE;
        }
    }
    // Reset leaves the fresh buffer with its header alone, so the status address must be written
    // once more. A buffer that was neither submitted nor replaced still has its heading.
    if (bRenewed) {
        m_puiPacketStart = m_puiWrite;
        OpenRun();
        EmitStatusAddress();
        MarkRenewed();
    }
    return bResult;
}

// ---------------------------------------------------------------------------
// Lists and relocations

MBOOL StreamWriterSubclass::ReferenceResource(DmaTagRecord* poRecord, MUINT32 uiUsage) {
    if (poRecord == nullptr || m_poAllocCursor == nullptr) return MFALSE;
    const MUINT32 e = m_uiEngineIndex;
    if (poRecord->GetListedTag(e) < m_ullCurrentTag) {
        if (m_poAllocCursor >= m_poAllocEnd) {
            LogPrintf(LOG_LEVEL_ERROR, "StreamWriterSubclass::ReferenceResource: allocation list full\n");
            return MFALSE;
        }
        // The 64-bit tag is passed as its low and high halves; it must be the current tag, since
        // the comparison above is made against that one.
        poRecord->SetListedTag(static_cast<MUINT32>(m_ullCurrentTag), static_cast<MUINT32>(m_ullCurrentTag >> 32), e);
        m_poAllocCursor->hAllocation = poRecord->m_hAllocation;
        m_poAllocCursor->uiFlags = uiUsage == 0 ? 1 : 0;
        poRecord->SetListIndex(static_cast<MUINT32>(m_poAllocCursor - m_poAllocStart), e);
        ++m_poAllocCursor;
    } else if (uiUsage == 0) {
        m_poAllocStart[poRecord->GetListIndex(e)].uiFlags |= 1;
    }
    return MTRUE;
}

// Lists an absent resource with usage 1. An entry that exists keeps its flags, so a write must be
// announced through ReferenceResource with usage 0.
MBOOL StreamWriterSubclass::EnsureListed(DmaTagRecord* poRecord) {
    if (poRecord->GetListedTag(m_uiEngineIndex) >= m_ullCurrentTag) return MTRUE;
    return ReferenceResource(poRecord, 1);
}

StreamWriterSubclass::PatchEntry* StreamWriterSubclass::AddPatch(MUINT32 uiAllocationIndex, MUINT32 uiType,
                                                                 MUINT32 uiAddend, const MUINT32* puiDword) {
    if (m_poPatchCursor == nullptr || m_poPatchCursor >= m_poPatchEnd) {
        LogPrintf(LOG_LEVEL_ERROR, "StreamWriterSubclass: patch list full, patch type %u dropped\n", uiType);
        return nullptr;
    }
    PatchEntry* e = m_poPatchCursor++;
    e->uiAllocationIndex = uiAllocationIndex;
    e->uiPatchType = uiType & 0xFFFFFF;
    e->uiSpare = 0;
    e->uiAddend = uiAddend;
    // The offset names the dword to be patched, while the first valid offset is where the commands
    // start behind the buffer's header.
    e->uiPatchOffset = ByteOffset(puiDword);
    e->uiFirstValidOffset = ByteOffset(m_puiSubmissionStart);
    return e;
}

// Fills the dword at uiIndex from the packet's start for one address. A resource, indirect or
// mapped address is brought down to a record and an offset, which share the path below the switch.
// A memory space or a marker is finished inside its own case. Kinds that are not handled leave the
// dword alone and count as success.
MBOOL StreamWriterSubclass::Relocate(MUINT32 uiIndex, const SurfaceAddress& a, MUINT32 uiPatchType) {
    if (m_puiPacketStart == nullptr) return MFALSE;
    MUINT32* puiDword = m_puiPacketStart + uiIndex;
    const MINT32 iField = a.SignedField();
    DmaTagRecord* poRecord = nullptr;
    MUINT32 uiOffset = 0;
    switch (a.Kind()) {
    case kSurfAddrResource:
        poRecord = a.Record();
        uiOffset = static_cast<MUINT32>(iField);
        break;
    case kSurfAddrSpace: {
        const uintptr_t uSpace = a.m_uTarget;
        if (uSpace == kNoMemorySpace) return MTRUE;
        // The table of bases has entries 0 to 6, so a larger number must not be used as an index.
        if (uSpace > 6) {
            LogPrintf(LOG_LEVEL_ERROR, "StreamWriterSubclass::Relocate: memory space %lu has no base\n",
                      static_cast<unsigned long>(uSpace));
            return MFALSE;
        }
        // A space has no record to list, so a fixed code takes the place of the allocation index.
        // The dword itself gets the address field plus the base of the space.
        AddPatch(IServices::kPatchHandleAtLocation, uiPatchType, static_cast<MUINT32>(iField), puiDword);
        *puiDword = static_cast<MUINT32>(iField) + m_auiSpaceBase[uSpace];
        return MTRUE;
    }
    // A marker needs no patch: its place is remembered, and PatchLength writes the length there
    // later.
    case kSurfAddrMarker: m_puiLengthLocation = puiDword; return MTRUE;
    case kSurfAddrIndirect: {
        const SurfaceAddressPair* p = reinterpret_cast<const SurfaceAddressPair*>(a.m_uTarget);
        if (p == nullptr) return MFALSE;
        poRecord = p->m_poRecord;
        // The address field counts from the pair's own offset: a field of 256 and a pair offset of
        // 4096 give 4352.
        uiOffset = static_cast<MUINT32>(iField) + p->m_uiOffset;
        break;
    }
    case kSurfAddrMapped: {
        ISurfaceAddressMap* m = reinterpret_cast<ISurfaceAddressMap*>(a.m_uTarget);
        if (m == nullptr) return MFALSE;
        const SurfaceAddressPair p = m->Resolve(iField);
        poRecord = p.m_poRecord;
        uiOffset = static_cast<MUINT32>(SurfaceAddress::Make(0, p.m_uiOffset, 0).SignedField());
        break;
    }
    default: return MTRUE;
    }
    const MUINT32 uiType = uiPatchType & 0xFFFFFF;
    *puiDword = uiType << 8;
    // A failure here leaves the provisional word, the patch type shifted up by 8 bits, in the
    // buffer.
    if (poRecord == nullptr || uiType == 0) return MFALSE;
    // The patch names the record's entry in this buffer's list.
    if (!EnsureListed(poRecord)) return MFALSE;
    AddPatch(poRecord->GetListIndex(m_uiEngineIndex), uiType, uiOffset, puiDword);
    const MUINT32 v = uiOffset + poRecord->m_uiBaseAddress;
    // Every board writes what the services would patch in.
    if (v != 0 || uiType == 46 || uiType == 47) *puiDword = ServicesPatchValue(uiType, v, poRecord->m_uiAddressBits);
    return MTRUE;
}

MBOOL StreamWriterSubclass::GetBufferAddress(const MUINT32* puiAt, SurfaceAddress* poOut) {
    *poOut = kDefaultSurfaceAddress;
    MUINT32 uiBase = 0;
    if (m_poServices == nullptr || m_puiStart == nullptr || puiAt < m_puiStart ||
        puiAt >= m_puiStart + m_uiBufferSize || !m_poServices->GetCommandBufferAddress(uiBase))
        return MFALSE;
    // The base is fetched on each call, since a submission may have brought another buffer. The
    // address is then the byte distance from the buffer's start: 10 dwords in give offset 40.
    m_oBufferRecord.m_uiBaseAddress = uiBase;
    *poOut = SurfaceAddress::OfResource(&m_oBufferRecord, static_cast<MUINT32>(puiAt - m_puiStart) * 4);
    return MTRUE;
}

void StreamWriterSubclass::NextMarker(SurfaceAddress* poOut) {
    poOut->m_uiAddress = m_uiMarkerWord;
    // Each marker takes the next number, starting at 0 after Reset, so markers differ within one
    // buffer but repeat from one buffer to the next.
    poOut->m_uTarget = m_uiMarkerCounter++;
}

void StreamWriterSubclass::PatchLength() {
    // Only a location behind the write position of the current buffer.
    if (m_puiLengthLocation == nullptr || m_puiWrite == nullptr || m_puiLengthLocation < m_puiStart ||
        m_puiLengthLocation >= m_puiWrite)
        return;
    // The distance includes the length dword itself and replaces the low 20 bits, while the upper
    // 12 are kept. With the location at dword 100 and the write position at 164, 0xABC00000
    // becomes 0xABC00040.
    const MUINT32 n = static_cast<MUINT32>(m_puiWrite - m_puiLengthLocation);
    *m_puiLengthLocation = (*m_puiLengthLocation & 0xFFF00000u) | (n & 0xFFFFF);
}

// ---------------------------------------------------------------------------
// DMA tags

MUINT64 StreamWriterSubclass::EmitTagWrite(MUINT32 uiFlags) {
    const bool bFourLane = m_uiTagPacketChoice != 0 && m_puiOptions != nullptr && (m_puiOptions[0] & 1) != 0;
    const TagForm f = TagFormOf((uiFlags & 1) != 0, m_bLongTagPacket != 0, bFourLane);
    // Counts an optional count dword, the index, the form's data and the tag. The shortest form
    // thus takes 3 dwords, or 4 with a count.
    const MUINT32 n = (IsCounting() ? 1 : 0) + 1 + f.count + 1;
    // Room comes before the tag is raised, so a write that fails uses up no number. The caller
    // then gets the last issued tag back.
    if (!Room(n)) return m_ullIssuedTag;
    m_ullIssuedTag += kTagStep;
    RsPacket p(*this);
    p.Index(f.index);
    for (MUINT32 i = 0; i < f.count; ++i) p.Data(f.data[i]);
    // The stream carries the low 32 bits of the tag, with bit 0 set on request. The returned tag
    // leaves that bit out, so it can be compared with other tags.
    p.Data(static_cast<MUINT32>(m_ullIssuedTag) | ((uiFlags & 2) ? 1 : 0));
    p.End();
    return m_ullIssuedTag;
}

void StreamWriterSubclass::EmitTagWait(MUINT64 ullTag) {
    // All ones is not a tag but a request to write a new one and wait for it, so it must pass this
    // test.
    if (ullTag != kAllOnes64 && ullTag <= m_ullLastWaitedTag) return;
    // A tag this stream has not written yet would never arrive: write it first.
    if (ullTag == kAllOnes64 || ullTag > m_ullIssuedTag) ullTag = EmitTagWrite(0);
    // Tested again because the tag may have been replaced just above, and EmitTagWrite hands back
    // an older one when it finds no room. If tag 20 was waited for last, a wait for 16 emits
    // nothing, while a wait for 24 does.
    if (ullTag <= m_ullLastWaitedTag || !Room(3)) return;
    RsPacket p(*this);
    p.Index(RegIndex(kRegWaitTag)).Data(static_cast<MUINT32>(ullTag));
    p.End();
    // With tracking off the wait is emitted but not remembered, so a later wait for the same tag
    // is emitted again. SubmitAndRenew turns tracking back on.
    if (!m_bNoWaitTracking) m_ullLastWaitedTag = ullTag;
}

void StreamWriterSubclass::EmitStatusAddress() {
    // The status resource is listed with usage 0, as one that is written. Listing comes before the
    // packet, whose address patch refers to the list entry.
    if (m_poStatusResource == nullptr || !ReferenceResource(m_poStatusResource, 0) || !Room(3)) return;
    RsPacket p(*this);
    p.Index(RegIndex(kRegAddress)).Address(m_oStatusAddress, kPatchStatusAddress);
    p.End();
}

// ---------------------------------------------------------------------------
// Joining writers, synchronisation and present

MBOOL StreamWriterSubclass::CopyFrom(CommandStreamBase* poOther) {
    // The cast is unchecked, so the other writer must be of this class or derived from it.
    StreamWriterSubclass* o = static_cast<StreamWriterSubclass*>(poOther);
    if (o == nullptr || m_puiStart == nullptr || o->m_puiStart == nullptr) return MFALSE;
    const MUINT32 uiEntries = o->AllocationsUsed();
    if (o == this) {
        // A writer joined with itself has nothing to copy; its entries still get flag bit 1, as
        // the copied ones do below.
        for (MUINT32 i = 0; i < uiEntries; ++i) m_poAllocStart[i].uiFlags |= 2;
        return MTRUE;
    }
    const size_t uiDwords = static_cast<size_t>(o->m_puiWrite - o->m_puiStart);
    // The limits match what Reset allows, so the copy cannot run into the end reserve or the spare
    // entries.
    if (uiDwords > m_uiBufferSize - kEndReserveDwords - 1 || uiEntries > m_uiAllocSize - kAllocationSpare ||
        o->PatchesUsed() > m_uiPatchSize) {
        LogPrintf(LOG_LEVEL_ERROR, "StreamWriterSubclass::CopyFrom: the other writer's buffer does not fit\n");
        return MFALSE;
    }
    m_oDescriptor = o->m_oDescriptor;
    m_puiRenewMark = nullptr;
    memcpy(m_puiStart, o->m_puiStart, uiDwords * 4);
    m_puiWrite = m_puiStart + uiDwords;
    // The copied header still holds the address of the other writer's descriptor. It must point at
    // this writer's own copy, or a submission would follow runs that the other writer goes on
    // changing.
    static_cast<ServicesCommandHeader*>(static_cast<void*>(m_puiStart))->m_poSegments = &m_oDescriptor.m_oRuns;
    m_poAllocCursor = CopyEntries(m_poAllocStart, o->m_poAllocStart, uiEntries);
    for (MUINT32 i = 0; i < uiEntries; ++i) m_poAllocStart[i].uiFlags |= 2;
    m_poPatchCursor = CopyEntries(m_poPatchStart, o->m_poPatchStart, o->PatchesUsed());
    return MTRUE;
}

MBOOL StreamWriterSubclass::WaitSyncObject(MUINT32 uiA, MHANDLE* phB) {
    return WaitOn(m_poServices, m_hContext, uiA, phB);
}

MBOOL StreamWriterSubclass::SignalSyncObject(MUINT32 uiA, MHANDLE* phB, MBOOL bC) {
    return SignalOn(m_poServices, m_hContext, uiA, phB, bC);
}

PRESENT_RESULT StreamWriterSubclass::Present(MHANDLE hSource, MUINT32 uiFlags, MUINT32 uiA, MHANDLE* phB,
                                             MHANDLE hDestination) {
    // Commands still in the buffer are not flushed here, so a caller that needs them ahead of the
    // present must flush first.
    return PresentOn(m_poServices, m_hContext, hSource, uiFlags, uiA, phB, hDestination);
}

PRESENT_RESULT StreamWriterSubclass::PresentRects(MHANDLE hSource, MUINT32 uiFlags, MRECT32* poRects, MUINT32 uiCount,
                                                  MUINT32 uiC, MUINT32 uiD, MHANDLE hDestination) {
    return PresentRectsOn(m_poServices, m_hContext, hSource, uiFlags, poRects, uiCount, uiC, uiD, hDestination);
}

// ---------------------------------------------------------------------------
// Device-owned command buffers

namespace {
constexpr MUINT32 kLockNoWait = 0xFFFFFFE0u;  // lock flag bits 5 to 31: do not wait
// The two lock words differ in bit 6 alone: clearing it turns 0xFFFFFFE0 into 0xFFFFFFA0.
constexpr MUINT32 kLockWait = kLockNoWait & ~(1u << 6);
}  // namespace

// The buffers go first, because returning them needs the services and the context, which the base
// destructor gives up afterwards.
CommandStreamWriter::~CommandStreamWriter() { DestroyBuffers(); }

MBOOL CommandStreamWriter::Init(const MUINT32* puiOptions, IRsCommandBufferMaker* poMaker, MUINT32 uiBufferCount,
                                const SurfaceAddress* poStatusAddress, DmaTagRecord* poStatusResource, MUINT32 uiEngine,
                                EngineContextGroup* poWriterSet, IRsEngine* poUploadRing) {
    if (poMaker == nullptr || uiBufferCount == 0) return MFALSE;
    m_poMaker = poMaker;
    if (!StreamWriterSubclass::Init(puiOptions, poMaker->GetServices(), poStatusAddress, poStatusResource, uiEngine,
                                    poWriterSet, poUploadRing))
        return MFALSE;
    // The base set-up leaves the services' buffer in m_puiStart. It is remembered here because
    // TakeBuffer points m_puiStart at an owned buffer, while Render still needs the services' one.
    m_puiServicesBuffer = m_puiStart;
    m_uiServicesSize = m_uiBufferSize;
    m_uiBufferCount = uiBufferCount;
    if (!CreateBuffers(uiBufferCount) || !TakeBuffer()) {
        DestroyBuffers();
        return MFALSE;
    }
    return MTRUE;
}

MBOOL CommandStreamWriter::CreateBuffers(MUINT32 uiCount) {
    const MUINT64 ullBlock = MUINT64(uiCount) * sizeof(IRsCommandBuffer*);
    if (ullBlock > 0xFFFFFFFFull || g_poAllocator == nullptr) return MFALSE;
    m_ppoBuffers = static_cast<IRsCommandBuffer**>(g_poAllocator->Alloc(static_cast<MUINT32>(ullBlock)));
    if (m_ppoBuffers == nullptr) return MFALSE;
    const MUINT32 uiBytes = m_uiServicesSize * 4;
    for (MUINT32 i = 0; i < uiCount; ++i) {
        // Asks for 4096 bytes more than the commands use; the escape overwrites the first two
        // words with what the maker needs.
        MUINT32 auiWords[3] = {uiBytes + 4096, 0, 0};
        if (!m_poServices->Escape(kEscapeRegisterBuffer, sizeof auiWords, auiWords, 0, nullptr)) break;
        IRsCommandBuffer* b = m_poMaker->CreateCommandBuffer(uiBytes, auiWords[0], auiWords[1]);
        if (b == nullptr) {
            // The maker refused, so the two words go back to the services. Buffers made before
            // this one stay counted in m_uiBuffersMade, which lets DestroyBuffers clear up a
            // partial set.
            MUINT32 auiBack[2] = {auiWords[0], auiWords[1]};
            m_poServices->Escape(kEscapeReturnBuffer, sizeof auiBack, auiBack, 0, nullptr);
            break;
        }
        m_ppoBuffers[m_uiBuffersMade++] = b;
    }
    return m_uiBuffersMade == uiCount ? MTRUE : MFALSE;
}

MBOOL CommandStreamWriter::ReleaseBuffers() {
    DestroyBuffers();
    return MTRUE;
}

void CommandStreamWriter::DestroyBuffers() {
    if (m_ppoBuffers == nullptr) return;
    // The current buffer is still locked for writing, so its lock ends before the loop takes and
    // drops one of its own.
    if (m_iCurrent >= 0) m_ppoBuffers[m_iCurrent]->Unlock();
    m_iCurrent = -1;
    for (MUINT32 i = 0; i < m_uiBuffersMade; ++i) {
        IRsCommandBuffer* b = m_ppoBuffers[i];
        void* pvCpu = nullptr;
        // This lock serves to learn the CPU address, which the services want back after the buffer
        // is released. If it fails, no address is returned for that buffer.
        const bool bLocked = b->Lock(kLockWait, &pvCpu) == 1;
        if (bLocked) b->Unlock();
        b->Release();
        if (bLocked) {
            MUINT64 ullAddress = reinterpret_cast<uintptr_t>(pvCpu);
            m_poServices->Escape(kEscapeReturnBuffer, sizeof ullAddress, &ullAddress, 0, nullptr);
        }
    }
    for (MUINT32 i = m_uiBuffersMade; i-- > 0;) m_poMaker->DestroyCommandBuffer(m_ppoBuffers[i]);
    g_poAllocator->Free(m_ppoBuffers);
    m_ppoBuffers = nullptr;
    m_uiBuffersMade = 0;
    // Commands written into an owned buffer have nowhere to go now.
    if (m_puiStart != m_puiServicesBuffer) DropBuffer();
}

// Prepares a locked buffer for writing. It does not touch the tag or the lists, which come from
// the Reset made before, and it starts the runs again from none.
MBOOL CommandStreamWriter::StartOwnedBuffer(MUINT32 uiIndex, void* pvCpu) {
    m_iCurrent = static_cast<MINT32>(uiIndex);
    // An owned buffer has no services header; that one stays in the services' buffer.
    m_uiHeaderDwords = 0;
    m_puiStart = static_cast<MUINT32*>(pvCpu);
    m_puiLengthLocation = nullptr;
    m_puiEnd = m_puiStart + (m_uiServicesSize * 4 - kOwnedEndBytes) / 4;
    m_bEndReserve = 0;
    // The first two dwords are left out, so the first run starts at byte 8.
    m_puiWrite = m_puiPacketStart = m_puiSubmissionStart = m_puiStart + 2;
    m_oDescriptor.m_oRuns.m_uiCount = 0;
    // The base set-up leaves a run open in the services' buffer. Without this line OpenRun would
    // do nothing, and the run would keep a start that lies in the other buffer.
    m_bRunOpen = 0;
    OpenRun();
    EmitStatusAddress();
    // The buffer's own address, so that the commands can find it.
    IRsCommandBuffer* b = m_ppoBuffers[uiIndex];
    SurfaceAddress oAddress = kDefaultSurfaceAddress;
    // The buffer is listed as a resource first, since the address packet below is relocated
    // against that entry.
    if (!b->GetAddress(&oAddress) || !ReferenceResource(b->GetRecord(), 1) || !Room(3)) return MFALSE;
    RsPacket p(*this);
    p.Index(RegIndex(kRegAddress)).Address(oAddress, kPatchBufferAddress);
    p.End();
    MarkRenewed();
    return MTRUE;
}

MBOOL CommandStreamWriter::GetBufferAddress(const MUINT32* puiAt, SurfaceAddress* poOut) {
    *poOut = kDefaultSurfaceAddress;
    // The end position itself is accepted here, so the address just behind the last ordinary dword
    // can be asked for.
    if (m_iCurrent < 0 || static_cast<MUINT32>(m_iCurrent) >= m_uiBuffersMade || m_puiStart == nullptr ||
        puiAt < m_puiStart || puiAt > m_puiEnd)
        return MFALSE;
    SurfaceAddress a = kDefaultSurfaceAddress;
    if (!m_ppoBuffers[m_iCurrent]->GetAddress(&a)) return MFALSE;
    *poOut = a.Plus(static_cast<MUINT32>(puiAt - m_puiStart) * 4);
    return MTRUE;
}

MBOOL CommandStreamWriter::TakeBuffer() {
    if (m_uiBuffersMade == 0) return MFALSE;
    // The first round takes whichever buffer is free without waiting, in index order.
    for (MUINT32 i = 0; i < m_uiBuffersMade; ++i) {
        void* pvCpu = nullptr;
        if (m_ppoBuffers[i]->Lock(kLockNoWait, &pvCpu) == 1 && pvCpu != nullptr) return StartOwnedBuffer(i, pvCpu);
    }
    // With each buffer busy, the wait is for the one after the current: with buffer 1 of 3
    // current, buffer 2. Without a current buffer it is buffer 0.
    const MUINT32 uiNext = m_iCurrent >= 0 ? (static_cast<MUINT32>(m_iCurrent) + 1) % m_uiBuffersMade : 0;
    void* pvCpu = nullptr;
    if (m_ppoBuffers[uiNext]->Lock(kLockWait, &pvCpu) != 1 || pvCpu == nullptr) return MFALSE;
    return StartOwnedBuffer(uiNext, pvCpu);
}

MBOOL CommandStreamWriter::SubmitAndRenew(MUINT32 uiDwords, MUINT32 uiPatches, MUINT32* puiA, MUINT32 uiB,
                                          MHANDLE* phC) {
    MBOOL bResult = MTRUE;
    const bool bSubmit = RunCount() != 0;
    if (bSubmit) {
        m_oDescriptor.m_oRuns.m_uiReserved |= SubmissionDescriptor::kDeviceOwned;
        m_oDescriptor.m_uiCommandLength = static_cast<MUINT32>((m_puiWrite - m_puiStart) * 4);
        const MUINT64 ullAddress = static_cast<MUINT64>(static_cast<MINT64>(reinterpret_cast<intptr_t>(m_puiStart)));
        m_oDescriptor.m_auiBufferAddress[0] = static_cast<MUINT32>(ullAddress);
        m_oDescriptor.m_auiBufferAddress[1] = static_cast<MUINT32>(ullAddress >> 32);
        // The CPU lock ends before Render. From here on the commands are named by the length and
        // address stored in the descriptor, not by m_puiStart.
        if (m_iCurrent >= 0) m_ppoBuffers[m_iCurrent]->Unlock();
        m_iCurrent = -1;
        void* pvBuffer = m_puiServicesBuffer;
        MUINT32 uiBytes = m_uiServicesSize * 4;
        // The length covers the header alone: its pointer leads to the descriptor, and that names
        // the owned buffer. The lists go along as usual, since the patches were gathered in them.
        bResult = m_poServices->Render(sizeof(ServicesCommandHeader), 0, AllocationsUsed(), PatchesUsed(), pvBuffer,
                                       uiBytes, m_poAllocStart, m_uiAllocSize, m_poPatchStart, m_uiPatchSize,
                                       m_hContext, puiA, uiB, phC);
        CountSubmission();
        // Both pointers now name the services' buffer, so that Reset puts the next header there.
        // TakeBuffer moves m_puiStart on to an owned buffer later.
        m_puiServicesBuffer = m_puiStart = static_cast<MUINT32*>(pvBuffer);
        m_uiServicesSize = m_uiBufferSize = uiBytes / 4;
        m_bNoWaitTracking = 0;
        if (m_puiStart == nullptr || m_poAllocStart == nullptr || m_poPatchStart == nullptr) {
            DropBuffer();
            return MFALSE;
        }
        Reset();
    }
    const MUINT32 uiOwnedDwords = (m_uiServicesSize * 4 - kOwnedEndBytes) / 4;
    // The 2 stands for the dwords that StartOwnedBuffer leaves out at the front.
    const bool bFits =
        uiDwords + 2 <= uiOwnedDwords && static_cast<size_t>(m_poPatchEnd - m_poPatchCursor) >= uiPatches;
    // The buffer in hand has room and was not submitted, so it stays in use.
    if (bFits && !bSubmit) return bResult;
    bool bGrow = !bFits;
    if (bGrow) {
        const MUINT32 uiSize = uiDwords > m_uiServicesSize ? uiDwords : m_uiServicesSize;
        const MUINT32 uiEntries = uiPatches > m_uiAllocSize ? uiPatches : m_uiAllocSize;
        const MUINT64 ullBytes = MUINT64(NextPowerOfTwoAbove(uiSize)) * 4;
        MUINT32 auiSizes[3] = {static_cast<MUINT32>(ullBytes), NextPowerOfTwoAbove(uiEntries),
                               NextPowerOfTwoAbove(uiEntries)};
        // Refuses a size for which no power of two was found, and sizes beyond the limit. With a
        // buffer of 4096 dwords, a request for 5000 gives 8192 dwords, or 32768 bytes.
        if (NextPowerOfTwoAbove(uiSize) == 0 || ullBytes > kMaxBufferBytes || uiEntries > kMaxBufferBytes / 24) {
            LogPrintf(LOG_LEVEL_ERROR, "CommandStreamWriter: a command buffer of %u dwords is refused\n", uiDwords);
            bGrow = false;
        } else if (!m_poServices->Escape(kEscapeBufferSizes, sizeof auiSizes, auiSizes, 0, nullptr)) {
            LogPrintf(LOG_LEVEL_ERROR, "CommandStreamWriter: no command buffer of %u bytes; the old size stays\n",
                      auiSizes[0]);
            bGrow = false;
        }
        if (!bGrow) {
            // The buffers stay as they are: only the request that needed
            // larger ones fails, and a buffer of the old size is taken for
            // what comes after it.
            m_bGrowthRefused = 1;
            m_uiRefusedGrowths += 1;
            bResult = MFALSE;
            // Nothing was submitted: the buffer in hand stays.
            if (!bSubmit && m_iCurrent >= 0) return bResult;
        }
    }
    if (bGrow) {
        const MHANDLE hOld = m_hContext;
        // The old context is set aside and not released, because the owned buffers made under it
        // still have to be destroyed. If the new one fails, the old handle is put back so that
        // DestroyContext can release it.
        m_hContext = nullptr;
        if (!CreateContext()) {
            m_hContext = hOld;
            DestroyContext();
            return MFALSE;
        }
        // Must come before DestroyBuffers, which drops the write buffer when m_puiStart is not the
        // services' one. In this order the new buffer survives.
        m_puiServicesBuffer = m_puiStart;
        m_uiServicesSize = m_uiBufferSize;
        Reset();
        const MUINT32 uiCount = m_uiBufferCount;
        DestroyBuffers();
        if (!CreateBuffers(uiCount)) {
            m_poServices->ReleaseCommandBuffers(hOld);
            return MFALSE;
        }
        m_poServices->ReleaseCommandBuffers(hOld);
    }
    // A refused growth is still reported when a buffer of the old size was taken successfully.
    return TakeBuffer() ? bResult : MFALSE;
}

// ---------------------------------------------------------------------------
// The blit code's writer

StreamWriterAux::~StreamWriterAux() {
    if (m_poServices == nullptr) return;
    if (m_hSyncObject != nullptr) m_poServices->Reserved2();
    if (m_hContext != nullptr) m_poServices->ReleaseCommandBuffers(m_hContext);
    m_hSyncObject = nullptr;
    m_hContext = nullptr;
}

MBOOL StreamWriterAux::Init(IServices* poServices, MUINT32 uiContextArgument, MUINT32 uiEngine,
                            EngineContextGroup* poWriterSet) {
    // A second call is refused while a context is held, since it would overwrite the handle that
    // the destructor must release.
    if (poServices == nullptr || m_hContext != nullptr) return MFALSE;
    m_poServices = poServices;
    m_uiEngineIndex = uiEngine;
    void* pvBuffer = nullptr;
    m_hContext = poServices->AcquireCommandBuffers(uiContextArgument, uiEngine, 0, 0, pvBuffer, m_uiBufferSize,
                                                   m_poAllocStart, m_uiAllocSize, m_poPatchStart, m_uiPatchSize);
    if (m_hContext == nullptr || pvBuffer == nullptr || m_poAllocStart == nullptr || m_uiBufferSize < kHeaderBytes) {
        if (m_hContext != nullptr) poServices->ReleaseCommandBuffers(m_hContext);
        m_hContext = nullptr;
        return MFALSE;
    }
    TakeBuffers(pvBuffer);
    m_poWriterSet = poWriterSet;
    if (poWriterSet != nullptr && !poWriterSet->Enter(this)) return MFALSE;
    m_hSyncObject = poServices->Reserved1();
    return MTRUE;
}

void StreamWriterAux::TakeBuffers(void* pvBuffer) {
    m_pbStart = static_cast<MUINT8*>(pvBuffer);
    // Writing begins behind the header, which Submit fills in once the length is known. Unlike the
    // other writer, this one keeps no placeholder, so its first allocation entry has index 0.
    m_pbCursor = m_pbStart + kHeaderBytes;
    m_pbEnd = m_pbStart + m_uiBufferSize;
    m_poAllocCursor = m_poAllocStart;
    m_poAllocEnd = m_poAllocStart + m_uiAllocSize;
    m_poPatchCursor = m_poPatchStart;
    m_poPatchEnd = m_poPatchStart + m_uiPatchSize;
}

MBOOL StreamWriterAux::CopyFrom(CommandStreamBase* poOther) {
    StreamWriterAux* o = static_cast<StreamWriterAux*>(poOther);
    if (o == this) return MTRUE;
    if (o == nullptr || m_pbStart == nullptr || o->m_pbStart == nullptr) return MFALSE;
    // Rounded down to whole dwords, as in Submit: 103 bytes count as 100.
    const MUINT32 bytes = o->BytesUsed() & ~3u;
    if (bytes > m_uiBufferSize || o->AllocationsUsed() > m_uiAllocSize || o->PatchesUsed() > m_uiPatchSize) {
        LogPrintf(LOG_LEVEL_ERROR, "StreamWriterAux::CopyFrom: the other writer's buffer does not fit\n");
        return MFALSE;
    }
    memcpy(m_pbStart, o->m_pbStart, bytes);
    m_pbCursor = m_pbStart + bytes;
    m_poAllocCursor = CopyEntries(m_poAllocStart, o->m_poAllocStart, o->AllocationsUsed());
    m_poPatchCursor = CopyEntries(m_poPatchStart, o->m_poPatchStart, o->PatchesUsed());
    return MTRUE;
}

MBOOL StreamWriterAux::WaitSync(MUINT32 uiA, MHANDLE* phB) { return WaitOn(m_poServices, m_hContext, uiA, phB); }

MBOOL StreamWriterAux::SignalSync(MUINT32 uiA, MHANDLE* phB, MBOOL bC) {
    return SignalOn(m_poServices, m_hContext, uiA, phB, bC);
}

// The size arguments are ignored: any flush submits what is there, and the buffer is not enlarged.
MBOOL StreamWriterAux::Flush(MUINT32, MUINT32, MUINT32, MUINT32* puiResult, MUINT32 uiBroadcastCount,
                             MHANDLE* phBroadcast, MUINT32) {
    return Submit(puiResult, uiBroadcastCount, phBroadcast);
}

MBOOL StreamWriterAux::Submit(MUINT32* puiResult, MUINT32 uiBroadcastCount, MHANDLE* phBroadcast) {
    if (m_poServices == nullptr || m_pbStart == nullptr) return MFALSE;
    const MUINT32 bytes = BytesUsed() & ~3u;
    // The length includes the header's own bytes. It is written last because it is known only when
    // the commands are complete.
    const MUINT32 header[3] = {bytes, 0x334C4551u, 0x56524444u};  // length, "QEL3", "DDRV"
    memcpy(m_pbStart, header, sizeof header);
    void* pvBuffer = m_pbStart;
    const MBOOL ok = m_poServices->Render(bytes, 0, AllocationsUsed(), PatchesUsed(), pvBuffer, m_uiBufferSize,
                                          m_poAllocStart, m_uiAllocSize, m_poPatchStart, m_uiPatchSize, m_hContext,
                                          puiResult, uiBroadcastCount, phBroadcast);
    CountSubmission();
    // The buffer and lists the services handed back (maybe new ones) start empty.
    TakeBuffers(pvBuffer);
    return ok;
}

MBOOL StreamWriterAux::Wait(MUINT32 uiCount, MHANDLE* phHandles) { return WaitSync(uiCount, phHandles); }
MBOOL StreamWriterAux::Signal(MUINT32 uiCount, MHANDLE* phHandles, MBOOL bFlag) {
    return SignalSync(uiCount, phHandles, bFlag);
}

MBOOL StreamWriterAux::WriteRegister(MUINT32 uiRegister, MUINT32 uiValue) {
    if (m_pbCursor == nullptr || m_pbEnd - m_pbCursor < 8) return MFALSE;
    const MUINT32 pair[2] = {uiRegister, uiValue};
    memcpy(m_pbCursor, pair, sizeof pair);
    // The position moves on only with flag bit 0 set. With it clear the pair is written, but the
    // next write lands on the same 8 bytes.
    if (m_uiFlags & 1) m_pbCursor += sizeof pair;
    return MTRUE;
}

MBOOL StreamWriterAux::WriteRegisterAt(MUINT32 uiRegister, MUINT32 uiValue, MUINT32* puiOffset) {
    // The offset handed out is that of the value, 4 bytes behind the register number: with the
    // position at byte 12 it is 16. It is set before the write is tried, so it counts only when
    // the call returns true.
    if (m_pbCursor == nullptr) return MFALSE;
    *puiOffset = static_cast<MUINT32>(m_pbCursor - m_pbStart) + 4;
    return WriteRegister(uiRegister, uiValue);
}

MBOOL StreamWriterAux::AddRelocation(MUINT32 uiOffset, const SurfaceAddress& a, MUINT32 uiSlot, bool bReadOnly) {
    // Both lists are tested before either changes, so a refusal leaves them in step.
    if (m_poAllocCursor == nullptr || m_poAllocCursor >= m_poAllocEnd || m_poPatchCursor == nullptr ||
        m_poPatchCursor >= m_poPatchEnd)
        return MFALSE;
    const DmaTagRecord* r = a.Kind() == kSurfAddrResource ? a.Record() : nullptr;
    // Each relocation adds an entry of its own, even for a resource listed before, and the patch
    // names that entry. An address that is not a resource gets an entry without an allocation.
    m_poAllocCursor->hAllocation = r != nullptr ? r->m_hAllocation : nullptr;
    m_poAllocCursor->uiFlags = bReadOnly ? 0 : 1;
    IServices::PatchAllocationList p{};
    p.uiAllocationIndex = static_cast<MUINT32>(m_poAllocCursor - m_poAllocStart);
    p.uiPatchType = uiSlot & 0xFFFFFF;
    p.uiAddend = static_cast<MUINT32>(a.SignedField());
    p.uiPatchOffset = p.uiFirstValidOffset = uiOffset;
    *m_poPatchCursor++ = p;
    ++m_poAllocCursor;
    return MTRUE;
}

MBOOL StreamWriterAux::FlushThroughGroup() {
    // In a set the set decides how to submit; alone, the writer submits directly, with no result
    // pointer and no broadcast handles.
    return m_poWriterSet != nullptr ? m_poWriterSet->Render(this, 0, 1, 0, 0) : Submit(nullptr, 0, nullptr);
}

// A video-processing context presents nothing: presents go through the
// device's own writers.
PRESENT_RESULT StreamWriterAux::Present(MHANDLE, MUINT32, MUINT32, MHANDLE*, MHANDLE) { return 0; }

PRESENT_RESULT StreamWriterAux::PresentRects(MHANDLE, MUINT32, MRECT32*, MUINT32, MUINT32, MUINT32, MHANDLE) {
    return 0;
}
