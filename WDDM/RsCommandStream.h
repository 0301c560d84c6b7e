// The command-stream writers: one per engine, they turn the render core's
// work into command buffers. A writer reserves room, frames packets, lists
// the allocations a buffer uses and where their addresses go (the patch
// list), stamps DMA tags, and hands the finished buffer to the services'
// Render; then it starts the next buffer.
//
// Packet layout: an optional count dword (in counted framing; the number of
// dwords after the first index dword), an index dword naming four 8-bit
// register indices, lowest byte first, 0x45 in unused lanes, then one data
// dword per named register, in lane order.
#pragma once

#include "Linux/lib/services/IServices.h"
#include "WDDM/Interface/RsDmaTag.h"
#include "WDDM/RsEngine.h"
#include "WDDM/Interface/RsSurfaceAddress.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class EngineContextGroup;

// The index dword of registers a, b, c, d (0x45: unused lane).
constexpr MUINT32 RegIndex(MUINT32 a, MUINT32 b = 0x45, MUINT32 c = 0x45, MUINT32 d = 0x45) {
    return (a & 0xFF) | (b & 0xFF) << 8 | (c & 0xFF) << 16 | (d & 0xFF) << 24;
}
constexpr MUINT32 kEmptyLane = 0x45;
static_assert(RegIndex(0xF0, 0xEF, 0xD7) == 0x45D7EFF0 && RegIndex(0x44) == 0x45454544);

// Register indices and words the writers put in their own packets.
enum : MUINT32 {
    kRegEndOfBuffer = 0x1B,
    kRegWaitTag = 0x43,
    kRegAddress = 0x44,
    kRegTagValue = 0xE3,
    kRegCommand = 0xE6,
};

// Patch types the writers use themselves.
enum : MUINT32 {
    kPatchEndOfBuffer = 48,
    kPatchBufferAddress = 62,
    kPatchStatusAddress = 63,
};

// What the services' Render reads through the buffer's header: the flags,
// the runs of commands, and for device-owned buffers their address and
// length. Run offsets count bytes from the first command dword.
struct SubmissionDescriptor {
    static constexpr MUINT32 kDeviceOwned = 1u << 0;  // flags: the commands lie in a device-owned buffer
    static constexpr MUINT32 kRunKind2 = 1u << 24;    // run end flags: the run was framed in kind 2
    static constexpr MUINT32 kRunSplit = 1u << 25;    // run end flags: SplitRun cut the run
    ServicesSegmentTable m_oRuns;                     // flags word, run count, 128 runs
    MUINT32 m_auiBufferAddress[2];                    // start of the device-owned buffer, sign-extended to 64 bits
    MUINT32 m_uiCommandLength;                        // bytes of commands in the device-owned buffer
};
static_assert(sizeof(SubmissionDescriptor) == 261 * 4);

class CommandStreamBase : public MObject {
public:
    virtual ~CommandStreamBase();
    virtual MHANDLE GetContextHandle() = 0;
    virtual MHANDLE GetSyncObject() = 0;
    virtual MBOOL IsEmpty() = 0;
    // Takes a copy of another writer's buffer in progress; 0 when this
    // writer's buffer or lists are smaller than the other's.
    virtual MBOOL CopyFrom(CommandStreamBase* poOther) = 0;
    virtual MBOOL Release() = 0;
    virtual MUINT64 GetCapacity() = 0;
    virtual MUINT32 GetAllocationCapacity() = 0;
    virtual MUINT32 GetEngineIndex() = 0;
    virtual MBOOL WaitSync(MUINT32 uiA, MHANDLE* phB) = 0;
    virtual MBOOL SignalSync(MUINT32 uiA, MHANDLE* phB, MBOOL bC) = 0;
    // Ends the buffer (when bEnd) and submits it; the next buffer has room
    // for uiDwords dwords and uiPatches patch entries. uiKept dwords the
    // caller reserved at the write position move to the next buffer.
    virtual MBOOL Flush(MUINT32 bEnd, MUINT32 uiDwords, MUINT32 uiPatches, MUINT32* puiA, MUINT32 uiB, MHANDLE* phC,
                        MUINT32 uiKept) = 0;
    virtual PRESENT_RESULT Present(MHANDLE hSource, MUINT32 uiFlags, MUINT32 uiA, MHANDLE* phB,
                                   MHANDLE hDestination) = 0;
    virtual PRESENT_RESULT PresentRects(MHANDLE hSource, MUINT32 uiFlags, MRECT32* poRects, MUINT32 uiCount,
                                        MUINT32 uiC, MUINT32 uiD, MHANDLE hDestination) = 0;
    // A tag written on another engine, for the writers of a joined set; the
    // writers here do not take one.
    virtual MBOOL ImportTag(MUINT64 ullTag, MUINT32 uiVariant);
    // How many requests for room this context refused because its buffer
    // could not grow to hold them; it only ever counts up. The group reads
    // it around the submissions it makes, for the writer that asked for the
    // room: in a set of several engines a submission may run on another
    // context than that writer. Contexts that never grow answer 0.
    virtual MUINT32 RefusedGrowths() const { return 0; }

    // Command buffers and presents the writers of this process have handed
    // to the services so far. The board changes memory only through them:
    // a CPU copy of board memory taken while the count stood at n still
    // holds the board's content while it stands at n.
    static MUINT64 SubmissionCount();

protected:
    static void CountSubmission();
};

// The writer over buffers and lists the services provide.
class StreamWriterSubclass : public CommandStreamBase {
public:
    using AllocationEntry = IServices::AllocationList;
    using PatchEntry = IServices::PatchAllocationList;

    // Bytes at the end of a buffer kept for the end-of-buffer sequence.
    static constexpr MUINT32 kEndReserveDwords = 2240 / 4;
    // The largest command buffer a writer asks for.
    static constexpr MUINT32 kMaxBufferBytes = 64u << 20;
    // Runs a submission descriptor holds, and the run count EnsureRunRoom keeps below.
    static constexpr MUINT32 kMaxRuns = ServicesSegmentTable::kMaxSegments;
    static constexpr MUINT32 kRunLimit = 127;
    // Allocation-list entries kept free at its end.
    static constexpr MUINT32 kAllocationSpare = 4;
    static constexpr MUINT64 kTagStep = 16;

    StreamWriterSubclass();
    ~StreamWriterSubclass() override;

    // Gets the services' command buffer and lists for engine uiEngine (1-64).
    MBOOL Init(const MUINT32* puiOptions, IServices* poServices, const SurfaceAddress* poStatusAddress,
               DmaTagRecord* poStatusResource, MUINT32 uiEngine, EngineContextGroup* poWriterSet,
               IRsEngine* poUploadRing);

    // CommandStreamBase
    MHANDLE GetContextHandle() override { return m_hContext; }
    MHANDLE GetSyncObject() override { return m_hSyncObject; }
    MBOOL IsEmpty() override { return m_puiWrite == m_puiStart + m_uiHeaderDwords ? MTRUE : MFALSE; }
    MBOOL CopyFrom(CommandStreamBase* poOther) override;
    MBOOL Release() override {
        ReleaseBuffers();
        return MTRUE;
    }
    MUINT64 GetCapacity() override { return MUINT64(m_puiEnd - m_puiStart); }
    MUINT32 GetAllocationCapacity() override { return static_cast<MUINT32>(m_poAllocEnd - m_poAllocStart); }
    MUINT32 GetEngineIndex() override { return m_uiEngineIndex; }
    MBOOL WaitSync(MUINT32 uiA, MHANDLE* phB) override { return WaitSyncObject(uiA, phB); }
    MBOOL SignalSync(MUINT32 uiA, MHANDLE* phB, MBOOL bC) override { return SignalSyncObject(uiA, phB, bC); }
    MBOOL Flush(MUINT32 bEnd, MUINT32 uiDwords, MUINT32 uiPatches, MUINT32* puiA, MUINT32 uiB, MHANDLE* phC,
                MUINT32 uiKept) override;
    PRESENT_RESULT Present(MHANDLE hSource, MUINT32 uiFlags, MUINT32 uiA, MHANDLE* phB, MHANDLE hDestination) override;
    PRESENT_RESULT PresentRects(MHANDLE hSource, MUINT32 uiFlags, MRECT32* poRects, MUINT32 uiCount, MUINT32 uiC,
                                MUINT32 uiD, MHANDLE hDestination) override;

    // The writer's own operations.
    virtual EngineContextGroup* GetWriterSet() { return m_poWriterSet; }
    // 0 when n more patch entries (and allocation entries) fit; else flushes for room and 1.
    virtual MUINT32 EnsurePatchRoom(MUINT32 n);
    // 0 when n more runs fit; else flushes for room and 1.
    virtual MUINT32 EnsureRunRoom(MUINT32 n);
    virtual void SetEndReserve(MUINT32 bOn);
    // Completes the dword a marker relocation remembered with the number of
    // dwords from it to the write position.
    virtual void PatchLength();
    virtual void NextMarker(SurfaceAddress* poOut);
    // Fills data dword uiIndex of the current packet (the count dword's
    // place is 0) with an address and records its patch; 0 for patch type 0
    // and for addresses that cannot be relocated.
    virtual MBOOL Relocate(MUINT32 uiIndex, const SurfaceAddress& roAddress, MUINT32 uiPatchType);
    virtual void SetFraming(MUINT32 uiMode, MUINT32 uiKind);
    virtual MBOOL WaitSyncObject(MUINT32 uiA, MHANDLE* phB);
    virtual MBOOL SignalSyncObject(MUINT32 uiA, MHANDLE* phB, MBOOL bC);
    // Writes the next DMA tag (flag bit 0: the flagged form, bit 1: odd tag) and answers it.
    virtual MUINT64 EmitTagWrite(MUINT32 uiFlags);
    // Waits for a tag; all ones writes a tag first and waits for it.
    virtual void EmitTagWait(MUINT64 ullTag);
    virtual MUINT64 GetIssuedTag() { return m_ullIssuedTag; }
    // The tag the buffer in progress ends with. Whoever asks may hand it on
    // (a resource's tag, a fence), so the buffer is submitted at its flush
    // even when nothing else was written into it.
    virtual MUINT64 GetNextTag() {
        m_bTagPromised = 1;
        return m_ullIssuedTag + kTagStep;
    }
    virtual MUINT64 GetCurrentTag() { return m_ullCurrentTag; }
    virtual MBOOL FlushNow(MUINT32 bEnd) { return FlushForRoom(bEnd, 0, 0, 0); }
    virtual MBOOL DebugMarker(const char*) { return MTRUE; }
    // Lists a resource in this buffer once; usage 0 marks the entry bit 0.
    // 0 when the allocation list is full.
    virtual MBOOL ReferenceResource(DmaTagRecord* poRecord, MUINT32 uiUsage);
    virtual void MarkSubmissionStart() { m_puiSubmissionStart = m_puiWrite; }
    virtual void SplitRun();
    virtual const MUINT32* GetOptions() { return m_puiOptions; }
    virtual MBOOL IsUnsubmittable() {
        return (m_puiStart == nullptr || m_poPatchStart == nullptr || m_poAllocStart == nullptr) ? MTRUE : MFALSE;
    }
    virtual MBOOL FlushForRoom(MUINT32 bEnd, MUINT32 uiDwords, MUINT32 uiPatches, MUINT32 uiKept);
    virtual MBOOL ReleaseBuffers() { return MTRUE; }
    virtual MBOOL SubmitAndRenew(MUINT32 uiDwords, MUINT32 uiPatches, MUINT32* puiA, MUINT32 uiB, MHANDLE* phC);
    virtual void EmitStatusAddress();
    virtual void SetUploadRing(IRsEngine* poRing) { m_poUploadRing = poRing; }
    // The address of a position of the current buffer, for commands that
    // read data written into the stream: the services' buffer at the board
    // address they report for it. 0 when they report none (the caller must
    // then not draw from the stream).
    virtual MBOOL GetBufferAddress(const MUINT32* puiAt, SurfaceAddress* poOut);

    // Room for n dwords at the write position, flushing for room when they
    // do not fit. False when the writer has no buffer (a failed flush for
    // room leaves it without one): nothing may be written then.
    bool Room(MUINT32 n) {
        if (m_puiWrite == nullptr) return false;
        if (static_cast<size_t>(m_puiEnd - m_puiWrite) >= n) return true;
        return FlushForRoomOrDrop(1, n, 0, 0);
    }
    bool HasBuffer() const { return m_puiWrite != nullptr; }
    // Whether a request for room was refused since the last clear because
    // the buffer could not grow to hold it (larger than the writer asks
    // for, or the services could not give a buffer that large). The writer
    // then kept a buffer of its old size: the request is lost alone, as one
    // the board has no memory for.
    // A refusal on another writer of the set that the flush for room ran on
    // counts as this writer's own.
    bool GrowthRefused() const { return m_bGrowthRefused != 0; }
    void ClearGrowthRefused() { m_bGrowthRefused = 0; }
    MUINT32 RefusedGrowths() const override { return m_uiRefusedGrowths; }
    bool IsCounting() const { return m_uiFramingMode == 1 && m_uiFramingKind != 0; }
    MUINT32 FreeDwords() const { return m_puiWrite != nullptr ? static_cast<MUINT32>(m_puiEnd - m_puiWrite) : 0; }
    // Clears the write position, start and end: the writer has no buffer.
    void DropBuffer() { m_puiWrite = m_puiStart = m_puiEnd = nullptr; }
    // FlushForRoom; on failure the writer drops its buffer.
    bool FlushForRoomOrDrop(MUINT32 bEnd, MUINT32 uiDwords, MUINT32 uiPatches, MUINT32 uiKept);
    // Nothing was written, listed or asked for since the buffer was renewed
    // (the status address and, in device-owned buffers, the buffer's own
    // address head every buffer): its end sequence and submission would
    // carry no work and no tag anyone waits for.
    bool NothingQueued() const {
        return m_puiRenewMark != nullptr && m_puiWrite == m_puiRenewMark && m_poAllocCursor == m_poRenewAlloc &&
               m_poPatchCursor == m_poRenewPatch && RunCount() == 0 && !m_bSignalPending && !m_bTagPromised &&
               !m_bNoWaitTracking && (m_poUploadRing == nullptr || !m_poUploadRing->HasPending());
    }

    // Views for the tests and the writer set.
    MUINT32 RunCount() const { return m_oDescriptor.m_oRuns.m_uiCount; }
    const SubmissionDescriptor& Descriptor() const { return m_oDescriptor; }
    MUINT32 AllocationsUsed() const { return static_cast<MUINT32>(m_poAllocCursor - m_poAllocStart); }
    MUINT32 PatchesUsed() const { return static_cast<MUINT32>(m_poPatchCursor - m_poPatchStart); }
    const AllocationEntry* Allocations() const { return m_poAllocStart; }
    const PatchEntry* Patches() const { return m_poPatchStart; }
    MUINT64 LastWaitedTag() const { return m_ullLastWaitedTag; }
    MUINT32 SpaceBase(MUINT32 uiSpace) const { return uiSpace < 7 ? m_auiSpaceBase[uiSpace] : 0; }
    IRsEngine* UploadRing() const { return m_poUploadRing; }

    // Packet state, shared with the packet builder.
    MUINT32* m_puiWrite = nullptr;
    MUINT32* m_puiStart = nullptr;
    MUINT32* m_puiEnd = nullptr;
    MUINT32 m_uiFramingMode = 1;
    MUINT32 m_uiFramingKind = 1;
    MUINT32* m_puiPacketStart = nullptr;

    MUINT32 m_uiTagPacketChoice = 1;
    MUINT32 m_bLongTagPacket = 0;
    MUINT32 m_bNoWaitTracking = 0;
    MUINT32 m_bSignalPending = 0;
    MUINT32 m_bGrowthRefused = 0;
    MUINT32 m_uiRefusedGrowths = 0;  // refusals of this writer's own, ever

protected:
    void Reset();
    void OpenRun();
    void CloseRun(MUINT32 uiEndFlags);
    MUINT32 ByteOffset(const MUINT32* puiAt) const {
        return static_cast<MUINT32>((puiAt - m_puiStart) - m_uiHeaderDwords) * 4;
    }
    MBOOL CreateContext();
    void DestroyContext();
    // The buffer is renewed: what it holds now is its heading only.
    void MarkRenewed() {
        m_puiRenewMark = m_puiWrite;
        m_poRenewAlloc = m_poAllocCursor;
        m_poRenewPatch = m_poPatchCursor;
    }
    // Lists the record when this buffer has not listed it yet.
    MBOOL EnsureListed(DmaTagRecord* poRecord);
    PatchEntry* AddPatch(MUINT32 uiAllocationIndex, MUINT32 uiType, MUINT32 uiAddend, const MUINT32* puiDword);

    IRsEngine* m_poUploadRing = nullptr;
    const MUINT32* m_puiOptions = nullptr;
    IServices* m_poServices = nullptr;
    MHANDLE m_hContext = nullptr;
    DmaTagRecord* m_poStatusResource = nullptr;
    SurfaceAddress m_oStatusAddress = kDefaultSurfaceAddress;
    EngineContextGroup* m_poWriterSet = nullptr;
    MUINT32 m_uiBufferSize = 0;  // dwords
    MUINT32 m_auiEndPacketWords[2] = {0, 0};
    MUINT32 m_uiAllocSize = 0;
    AllocationEntry* m_poAllocStart = nullptr;
    AllocationEntry* m_poAllocCursor = nullptr;
    AllocationEntry* m_poAllocEnd = nullptr;
    MUINT32 m_bEndReserve = 0;
    MUINT32 m_uiPatchSize = 0;
    PatchEntry* m_poPatchStart = nullptr;
    PatchEntry* m_poPatchCursor = nullptr;
    PatchEntry* m_poPatchEnd = nullptr;
    MUINT32 m_uiHeaderDwords = 0;
    MUINT32* m_puiSubmissionStart = nullptr;
    MUINT32* m_puiLengthLocation = nullptr;
    SubmissionDescriptor m_oDescriptor;
    MUINT32 m_uiMarkerWord = 0x40000000;
    MUINT32 m_uiMarkerCounter = 0;
    MUINT32 m_bRunOpen = 0;
    MUINT32* m_puiRunStart = nullptr;
    MUINT32 m_uiRunEndFlags = 0;
    // Where the buffer's heading ended (NothingQueued); null when unknown.
    MUINT32* m_puiRenewMark = nullptr;
    AllocationEntry* m_poRenewAlloc = nullptr;
    PatchEntry* m_poRenewPatch = nullptr;
    MUINT32 m_bTagPromised = 0;
    MHANDLE m_hSyncObject = nullptr;
    MUINT64 m_ullIssuedTag = 0;
    MUINT64 m_ullLastWaitedTag = 0;
    MUINT64 m_ullCurrentTag = 0;
    MUINT32 m_uiEngineIndex = 0;
    MUINT32 m_auiSpaceBase[7] = {};
    // The services' current buffer as a relocation target: its base is the
    // board address the services report, taken afresh for every address.
    DmaTagRecord m_oBufferRecord;
};

// One packet at the writer's position: the count dword (when the writer
// counts), index dwords each followed by their data, and relocated address
// dwords. The caller has made room for it.
class RsPacket {
public:
    explicit RsPacket(StreamWriterSubclass& w) : m_w(w), m_puiAt(w.m_puiWrite), m_bCounted(w.IsCounting()) {
        m_puiCount = m_puiAt;
        if (m_bCounted) ++m_puiAt;
        w.m_puiPacketStart = m_bCounted ? m_puiCount : m_puiAt - 1;
    }
    RsPacket& Index(MUINT32 uiIndex) {
        *m_puiAt++ = uiIndex;
        if (m_puiFirstData == nullptr) m_puiFirstData = m_puiAt;
        return *this;
    }
    RsPacket& Data(MUINT32 uiValue) {
        *m_puiAt++ = uiValue;
        return *this;
    }
    // A data dword filled from an address with its patch recorded.
    RsPacket& Address(const SurfaceAddress& roAddress, MUINT32 uiPatchType) {
        *m_puiAt = 0;
        m_w.Relocate(static_cast<MUINT32>(m_puiAt - m_w.m_puiPacketStart), roAddress, uiPatchType);
        ++m_puiAt;
        return *this;
    }
    // A data dword left for a later relocation or fill; its position from the packet start.
    MUINT32 Reserve() {
        *m_puiAt = 0;
        return static_cast<MUINT32>(m_puiAt++ - m_w.m_puiPacketStart);
    }
    void End() {
        if (m_bCounted) *m_puiCount = static_cast<MUINT32>(m_puiAt - m_puiFirstData) & 0xFFFFFF;
        m_w.m_puiWrite = m_puiAt;
    }

private:
    StreamWriterSubclass& m_w;
    MUINT32* m_puiAt;
    MUINT32* m_puiCount;
    MUINT32* m_puiFirstData = nullptr;
    bool m_bCounted;
};

// A device-owned command buffer as the writer uses it: locked for the CPU,
// addressed in commands, listed by its tag record.
class IRsCommandBuffer {
public:
    virtual ~IRsCommandBuffer();
    // Lock flags: bit 6 do not wait. Answers 1 with the CPU address when locked.
    virtual MUINT32 Lock(MUINT32 uiFlags, void** ppvCpu) = 0;
    virtual MBOOL Unlock() = 0;
    virtual MBOOL GetAddress(SurfaceAddress* poAddress) = 0;
    virtual DmaTagRecord* GetRecord() = 0;
    virtual MBOOL Release() = 0;
};

// The device side that makes device-owned command buffers.
class IRsCommandBufferMaker {
public:
    virtual ~IRsCommandBufferMaker();
    virtual IServices* GetServices() = 0;
    // A buffer of uiBytes bytes with the two words the services registered it under.
    virtual IRsCommandBuffer* CreateCommandBuffer(MUINT32 uiBytes, MUINT32 uiWord0, MUINT32 uiWord1) = 0;
    virtual void DestroyCommandBuffer(IRsCommandBuffer* poBuffer) = 0;
};

// The writer over command buffers that the device owns.
class CommandStreamWriter : public StreamWriterSubclass {
public:
    // The end of a device-owned buffer lies this many bytes before its size.
    static constexpr MUINT32 kOwnedEndBytes = 2244;

    CommandStreamWriter() = default;
    ~CommandStreamWriter() override;

    MBOOL Init(const MUINT32* puiOptions, IRsCommandBufferMaker* poMaker, MUINT32 uiBufferCount,
               const SurfaceAddress* poStatusAddress, DmaTagRecord* poStatusResource, MUINT32 uiEngine,
               EngineContextGroup* poWriterSet, IRsEngine* poUploadRing);
    MBOOL IsUnsubmittable() override { return MFALSE; }
    MBOOL ReleaseBuffers() override;
    MBOOL GetBufferAddress(const MUINT32* puiAt, SurfaceAddress* poOut) override;
    MBOOL SubmitAndRenew(MUINT32 uiDwords, MUINT32 uiPatches, MUINT32* puiA, MUINT32 uiB, MHANDLE* phC) override;

    MUINT32 BufferCount() const { return m_uiBuffersMade; }
    MINT32 CurrentBuffer() const { return m_iCurrent; }

private:
    MBOOL CreateBuffers(MUINT32 uiCount);
    void DestroyBuffers();
    // Locks a free buffer (waiting for the next one when none is free) and
    // starts writing into it.
    MBOOL TakeBuffer();
    MBOOL StartOwnedBuffer(MUINT32 uiIndex, void* pvCpu);

    IRsCommandBufferMaker* m_poMaker = nullptr;
    // The services' buffer, which carries only the header.
    MUINT32* m_puiServicesBuffer = nullptr;
    MUINT32 m_uiServicesSize = 0;
    IRsCommandBuffer** m_ppoBuffers = nullptr;
    MUINT32 m_uiBuffersMade = 0;
    MUINT32 m_uiBufferCount = 0;
    MINT32 m_iCurrent = -1;
};

// A video-processing engine's context: a services context with its buffer
// and lists, three header dwords, entered in its engine's context group.
class StreamWriterAux : public CommandStreamBase {
public:
    static constexpr MUINT32 kHeaderBytes = 12;

    StreamWriterAux() = default;
    ~StreamWriterAux() override;

    MBOOL Init(IServices* poServices, MUINT32 uiContextArgument, MUINT32 uiEngine, EngineContextGroup* poWriterSet);

    MHANDLE GetContextHandle() override { return m_hContext; }
    MHANDLE GetSyncObject() override { return m_hSyncObject; }
    MBOOL IsEmpty() override { return m_pbCursor == m_pbStart + kHeaderBytes ? MTRUE : MFALSE; }
    MBOOL CopyFrom(CommandStreamBase* poOther) override;
    MBOOL Release() override { return MTRUE; }
    MUINT64 GetCapacity() override { return MUINT64(m_pbEnd - m_pbStart) / 4; }
    MUINT32 GetAllocationCapacity() override { return static_cast<MUINT32>(m_poAllocEnd - m_poAllocStart); }
    MUINT32 GetEngineIndex() override { return m_uiEngineIndex; }
    MBOOL WaitSync(MUINT32 uiA, MHANDLE* phB) override;
    MBOOL SignalSync(MUINT32 uiA, MHANDLE* phB, MBOOL bC) override;
    // Submits the buffer (its header: bytes used, "QEL3", "DDRV") with the
    // broadcast list; the context continues in the buffer the services hand back.
    MBOOL Flush(MUINT32, MUINT32, MUINT32, MUINT32* puiResult, MUINT32 uiBroadcastCount, MHANDLE* phBroadcast,
                MUINT32) override;
    MBOOL Submit(MUINT32* puiResult, MUINT32 uiBroadcastCount, MHANDLE* phBroadcast);
    MBOOL Wait(MUINT32 uiCount, MHANDLE* phHandles);
    MBOOL Signal(MUINT32 uiCount, MHANDLE* phHandles, MBOOL bFlag);
    // Submits through the context's group.
    MBOOL FlushThroughGroup();

    // A register pair at the write position; the position moves on only
    // while the context is active, else the next write takes the same place.
    MBOOL WriteRegister(MUINT32 uiRegister, MUINT32 uiValue);
    // The same, recording the byte offset of the value word first.
    MBOOL WriteRegisterAt(MUINT32 uiRegister, MUINT32 uiValue, MUINT32* puiOffset);
    // An allocation entry for the address's allocation and a patch entry at
    // a byte offset; 0 when a list is full.
    MBOOL AddRelocation(MUINT32 uiOffset, const SurfaceAddress& roAddress, MUINT32 uiSlot, bool bReadOnly);
    void SetActive(bool bActive) { m_uiFlags = bActive ? (m_uiFlags | 1) : (m_uiFlags & ~1u); }
    // Both answer 0.
    PRESENT_RESULT Present(MHANDLE hSource, MUINT32 uiFlags, MUINT32 uiA, MHANDLE* phB, MHANDLE hDestination) override;
    PRESENT_RESULT PresentRects(MHANDLE hSource, MUINT32 uiFlags, MRECT32* poRects, MUINT32 uiCount, MUINT32 uiC,
                                MUINT32 uiD, MHANDLE hDestination) override;

    MUINT32 AllocationsUsed() const { return static_cast<MUINT32>(m_poAllocCursor - m_poAllocStart); }
    MUINT32 PatchesUsed() const { return static_cast<MUINT32>(m_poPatchCursor - m_poPatchStart); }
    MUINT32 BytesUsed() const { return static_cast<MUINT32>(m_pbCursor - m_pbStart); }
    MUINT8* m_pbCursor = nullptr;

private:
    // Starts on a buffer (and the lists) the services handed over, empty.
    void TakeBuffers(void* pvBuffer);

    IServices* m_poServices = nullptr;
    MHANDLE m_hContext = nullptr;
    MUINT32 m_uiFlags = 1;
    MUINT32 m_uiBufferSize = 0;
    MUINT8* m_pbStart = nullptr;
    MUINT8* m_pbEnd = nullptr;
    MUINT32 m_uiAllocSize = 0;
    IServices::AllocationList* m_poAllocStart = nullptr;
    IServices::AllocationList* m_poAllocCursor = nullptr;
    IServices::AllocationList* m_poAllocEnd = nullptr;
    MUINT32 m_uiPatchSize = 0;
    IServices::PatchAllocationList* m_poPatchStart = nullptr;
    IServices::PatchAllocationList* m_poPatchCursor = nullptr;
    IServices::PatchAllocationList* m_poPatchEnd = nullptr;
    EngineContextGroup* m_poWriterSet = nullptr;
    MHANDLE m_hSyncObject = nullptr;
    MUINT32 m_uiEngineIndex = 0;
};
