// The state emitter of a device: the one path by which a draw's hardware
// state reaches the command stream. Handed an HwStateRecord, it writes the
// register blocks of the record that changed since the hardware last got
// them, then the packets of the record's kind; it keeps the resources the
// commands in progress read and write, makes the engine wait for the last
// writes of what a draw reads, and stamps the DMA tags of what was read
// (kind 0) and written (kind 1) when the work is handed over.
#pragma once

#include "WDDM/Builtin/EmitterPixelProgram.h"
#include "WDDM/Interface/HwState.h"
#include "WDDM/RsCommandStream.h"
#include "core/runtime/PtrVector.h"

class IRsStateEmitter : public MObject {
public:
    virtual ~IRsStateEmitter();
    virtual MBOOL SeparateEngines() = 0;
    virtual MBOOL JoinEngines() = 0;
    virtual MBOOL Emit(HwStateRecord* poRecord, MUINT32 bClearLists, MUINT32 bJoinEngines) = 0;
    virtual MBOOL Submit(MUINT32 bFlushWhenBusy) = 0;
    virtual MBOOL Flush(MUINT32 bWait) = 0;
    virtual void BindRecord(HwStateRecord* poRecord) = 0;
    virtual MBOOL ResetFragmentPointers() = 0;
    virtual void ForceFullEmit() = 0;
    virtual void ForgetRecord(HwStateRecord* poRecord) = 0;
    virtual void BeginPass(MUINT32 uiValue, MUINT32 uiPass, MUINT32 uiPassCount) = 0;
    virtual void EndPass(MUINT32 uiPass, MUINT32 uiPassCount) = 0;
    virtual void ReferenceResource(const SurfaceAddress& roAddress, MUINT32 bRead) = 0;
    virtual MUINT32 Reserve(MUINT32 uiDwords, MUINT32 uiPatches, MUINT32 uiRuns) = 0;
    virtual MUINT32 AddPendingWork(MUINT32 uiCount) = 0;
};

// The workaround items of the emitter, by bit number of its request word.
// The memory word keeps bits 4, 6 and 8 (what earlier draws showed: an
// auxiliary unit with work, the same for item 6, register 0xF0 bit 31 set),
// the restore word bit 4 (the first texture unit to put back).
namespace Workarounds {
enum : MUINT32 {
    kFilterMix = 0,         // the units' fields at bits 8-11 mix 5 to 7 with 8 and above
    kUnitBit26 = 1,         // a unit with bit 26 of its unit register set
    kShortProgram = 2,      // option bit 2 and an inline program below 32 instructions
    kOptionItem3 = 3,       // option bit 3
    kFirstUnit = 4,         // the first texture unit replaced for the draw
    kProgramRegisters = 5,  // the inline program names registers 80 to 83
    kAuxUnit = 6,           // an auxiliary unit with work in the previous draw
    kTagChoice = 7,         // register 0xF0 bit 31 set now or in the previous draw
    kBit31Cleared = 8,      // register 0xF0 bit 31 cleared since the previous draw
    kMaskByte = 9,          // the top byte of register 0x89 is not the required one
};
constexpr MUINT32 Flag(MUINT32 uiBit) { return 1u << uiBit; }
static_assert(Flag(kFirstUnit) == 0x10 && Flag(kMaskByte) == 0x200);
}  // namespace Workarounds

// A rectangle of a fill: left, top, right, bottom (low 16 bits used).
struct RsFillRect {
    MUINT32 uiLeft, uiTop, uiRight, uiBottom;
};
// A rectangle of a copy (low 16 bits used).
struct RsCopyRect {
    MUINT32 uiSrcX, uiSrcY, uiDstX, uiDstY, uiWidth, uiHeight;
};

class RsStateEmitter final : public IRsStateEmitter {
public:
    // Options word.
    static constexpr MUINT32 kOptReserve = 1u << 0;        // reserve room for the whole record
    static constexpr MUINT32 kOptRebindOnFlush = 1u << 1;  // a flush with wait resends everything in use
    static constexpr MUINT32 kOptWorkaround2 = 1u << 2;
    static constexpr MUINT32 kOptWorkaround3 = 1u << 3;
    static constexpr MUINT32 kOptTwoWordSync = 1u << 4;  // synchronisation commands of two words

    // The previous draw, as the synchronisation decision compares it.
    struct Snapshot {
        MUINT32 uiRegA8;
        MUINT32 uiRegEF;
        MUINT32 uiRegF0;
        SurfaceAddress oRegBDSurface;
        SurfaceAddress oSyncSurface;
        SurfaceAddress oStoreSurface;
        MUINT32 uiRegB9;
        MUINT32 uiStamp;
        MUINT32 uiRegAD;
    };

    RsStateEmitter();
    ~RsStateEmitter() override;

    // Attaches the emitter to a writer; 0 for a null writer.
    MBOOL Init(StreamWriterSubclass* poWriter, MUINT32 uiOptions);
    // Sends a complete default state once; 1 on success.
    MBOOL EmitDefaults();

    MBOOL SeparateEngines() override;
    MBOOL JoinEngines() override;
    // 0 when nothing could be written (no buffer, or the buffer was lost
    // while writing: the emission stopped there).
    MBOOL Emit(HwStateRecord* poRecord, MUINT32 bClearLists, MUINT32 bJoinEngines) override;
    MBOOL Submit(MUINT32 bFlushWhenBusy) override;
    MBOOL Flush(MUINT32 bWait) override;
    // Submits the command buffer when it holds work (Flush(1)); an empty
    // one stays. 1 when nothing was left unsubmitted.
    MBOOL SubmitPending();
    void BindRecord(HwStateRecord* poRecord) override;
    MBOOL ResetFragmentPointers() override;
    void ForceFullEmit() override { m_bForceFull = 1; }
    void ForgetRecord(HwStateRecord* poRecord) override {
        if (m_poBound == poRecord) m_poBound = nullptr;
    }
    void BeginPass(MUINT32 uiValue, MUINT32 uiPass, MUINT32 uiPassCount) override;
    void EndPass(MUINT32 uiPass, MUINT32 uiPassCount) override;
    void ReferenceResource(const SurfaceAddress& roAddress, MUINT32 bRead) override;
    MUINT32 Reserve(MUINT32 uiDwords, MUINT32 uiPatches, MUINT32 uiRuns) override;
    MUINT32 AddPendingWork(MUINT32 uiCount) override;

    // Stamps the listed resources with the next tag (kind 0 read, kind 1
    // written) and marks the submission start.
    void StampReferencedResources();
    // Waits for the last writes of everything on the read list.
    void WaitForReadSources();
    MBOOL DebugMarker(const char* pszText) { return m_poWriter != nullptr ? m_poWriter->DebugMarker(pszText) : MFALSE; }
    void ForgetSnapshotAddress(const SurfaceAddress& roAddress);
    void RequestAllWorkarounds() { m_uiWorkaroundRequests = 0xFFFFFFFFu; }

    // Rectangle and quad packets after an emitted record (kinds 6 and 5).
    // The first three write within the room the record's budget reserved.
    MBOOL WriteFillRects(const RsFillRect* poRects, MUINT32 bWait, MUINT32 bStamp);
    MBOOL WriteCopyRects(const RsCopyRect* poRects, MUINT32 bWait, MUINT32 bStamp);
    // Makes its own room; the number of rectangles written.
    MUINT32 WriteMonoRects(const RsCopyRect* poRects, MUINT32 bWait, MUINT32 bStamp);
    MBOOL WriteQuadDraw(MUINT32 bWait, MUINT32 bStamp);

    // Draw-state fix-ups, workarounds and the synchronisation decision.
    void RunDrawFixups(HwStateRecord* poRecord);
    void DetectWorkarounds();
    void ApplyWorkarounds();
    void DecideSync(MUINT32 uiReservation);
    MUINT64 WriteSyncFence(MUINT32 uiVariant);
    static bool IsSyncDepthFormat(MUINT32 uiFormat);
    static bool AnyUnitMatches(const HwStateRecord* poRecord);
    static bool AnyAuxUnitMatches(const HwStateRecord* poRecord);

    // What the part emitters use.
    StreamWriterSubclass& Writer() { return *m_poWriter; }
    bool HasBuffer() const { return m_poWriter != nullptr && m_poWriter->HasBuffer(); }
    // The largest kind-1 tag of the read list's resources on the writer's engine.
    MUINT64 LastReadSourceWrite() const;
    MUINT32 m_bPendingSync = 0;

    // Views for the tests.
    HwStateRecord* BoundRecord() const { return m_poBound; }
    const PtrVector& ReadList() const { return m_oReadList; }
    const PtrVector& WriteList() const { return m_oWriteList; }
    MUINT32 Options() const { return m_uiOptions; }
    MUINT32 WorkaroundRequests() const { return m_uiWorkaroundRequests; }
    MUINT32 WorkaroundMemory() const { return m_uiWorkaroundMemory; }
    MUINT32 WorkaroundRestore() const { return m_uiWorkaroundRestore; }
    MUINT32 PendingWork() const { return m_uiPendingWork; }
    MUINT8 RequiredMaskByte() const { return m_ucRequiredMaskByte; }
    const Snapshot& PreviousDraw() const { return m_oSnapshot; }
    EmitterPixelProgram& PixelProgram() { return m_oProgram; }

    // Every part of the record marks what is dirty as in use, or what is in
    // use as dirty (bToDirty): the program side (output stage, pixel stage
    // with its units, program part) or the context side.
    static void FoldMasks(HwStateRecord* poRecord, bool bProgramSide, bool bToDirty);

private:
    void WriteByKind(HwStateRecord* r, bool bRebound);
    void WriteGeneral(HwStateRecord* r);
    void WriteShortKind8(HwStateRecord* r);
    void WriteShortKind7(HwStateRecord* r);
    void WriteSyncCommand();
    void Unbind();
    // The common frame of the rectangle and quad packets.
    void BeginPrimitive(MUINT32 bWait);
    MBOOL EndPrimitive(MUINT32 bStamp);

    StreamWriterSubclass* m_poWriter = nullptr;
    EmitterPixelProgram m_oProgram;
    HwStateRecord* m_poBound = nullptr;
    HwStateRecord* m_poSpare = nullptr;
    MUINT32 m_uiWorkaroundRequests = 0;
    MUINT32 m_uiWorkaroundMemory = 0;
    MUINT32 m_uiWorkaroundRestore = 0;
    MUINT32 m_uiOptions = 0;
    MUINT8 m_ucRequiredMaskByte = 0xFE;
    MUINT32 m_bForceFull = 0;
    MUINT32 m_bUnbound = 0;
    PtrVector m_oReadList;
    PtrVector m_oWriteList;
    MUINT32 m_uiPassIndex = 0;
    MUINT32 m_uiPassCount = 0;
    SurfaceAddress m_oLoopAddress = kDefaultSurfaceAddress;
    Snapshot m_oSnapshot;
    MUINT32 m_uiPendingWork = 0;
};
