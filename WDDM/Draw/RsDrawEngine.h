// The draw engine: turns the bound render context's state into draws. A
// draw has two halves: validation brings the context's state into a cached
// pipeline selected by its program key (building the pipeline's programs
// when the key is new, at most 1024 pipelines kept), execution fills the
// packet builder's draw record, checks every fetch against the buffers it
// reads and hands the draw to the hardware path, the CPU path or nothing.
// The engine also owns the per-pass state and primitive setup emission, the
// clear and the query table.
#pragma once

#include "WDDM/Context/RsPipeline.h"
#include "WDDM/Draw/RsDrawPacketBuilder.h"
#include "WDDM/Draw/RsQueryTable.h"
#include "core/runtime/StateMapTree.h"

class RsContextHolder;
class RsContext;
struct ProgramStatePart;

// The draw-time override: a blend that cannot change the target when no
// render target is bound is switched off around the validation.
struct DrawOverrideRecord {
    MUINT32 uiLatch = 0;
    MUINT32 uiSavedBlend = 0;
    MUINT32 uiReserved = 0;
    MUINT32 uiFlags = 0;
    void Begin(RsContext* poContext, RsPipeline* poPipeline);
    void End(RsContext* poContext);
};

// The setup record of one primitive type (eleven words).
struct PrimitiveSetupRecord {
    MUINT32 auiWord[11];
};

class IRsDrawEngine : public MObject {
public:
    virtual ~IRsDrawEngine() = default;
    virtual MBOOL Clear(MUINT32 uiFlags, MUINT32 uiColour, MUINT32 uiDepth, MUINT32 uiStencil, MUINT32 uiCount,
                        const RsClearRect* poRects) = 0;
    virtual MBOOL DrawB(const MUINT32* puiRanges, MUINT32 n) = 0;
    virtual MBOOL DrawA(DrawSubRecord* poRecords, MUINT32 n) = 0;
    virtual void Enable() = 0;
    virtual void Disable() = 0;
    virtual void OnObjectEvent(RsDrawResource* poObject) = 0;
    virtual RsQueryTable* GetQueryTable() = 0;
};

class RsDrawEngine final : public IRsDrawEngine {
public:
    static constexpr MUINT32 kMaxPipelines = 1024;
    // GL primitive modes 0-12 to hardware primitive types.
    static constexpr MUINT8 kModeToType[13] = {0, 2, 3, 4, 5, 6, 7, 9, 10, 14, 5, 5, 13};
    static constexpr bool IsListType(MUINT32 t) {
        return t == 0 || t == 1 || t == 2 || t == 5 || t == 9 || t == 11 || t == 12 || t == 14;
    }

    RsDrawEngine();
    ~RsDrawEngine() override;

    MBOOL Init(RsContextHolder* poHolder);
    MBOOL Clear(MUINT32 uiFlags, MUINT32 uiColour, MUINT32 uiDepth, MUINT32 uiStencil, MUINT32 uiCount,
                const RsClearRect* poRects) override;
    MBOOL DrawB(const MUINT32* puiRanges, MUINT32 n) override;
    MBOOL DrawA(DrawSubRecord* poRecords, MUINT32 n) override;
    void Enable() override { m_ucFlags |= 1; }
    void Disable() override { m_ucFlags &= ~1u; }
    void OnObjectEvent(RsDrawResource* poObject) override;
    RsQueryTable* GetQueryTable() override { return &m_oQueries; }

    // The bound context's records; the holder's bind and the context's Init set them.
    void SetContextRecords(RsPipeline* poPipeline, DrawSetupRecord* poDraw, PixelSetupRecord* poPixel);
    void AttachRecords(VertexFetchRecord* poFetch, OutputSetupRecord* poOutput);

    MBOOL Validate();
    MBOOL Execute();
    // Execute, with a draw whose commands no command buffer could hold
    // marked refused (LastDrawRefused).
    MBOOL ExecuteOrRefuse();
    RsPipeline* CreatePipeline();
    void ForgetPipeline(RsPipeline* poPipeline);
    void ReleasePipelines();

    // Per-pass emission (used by the packet builder and its routines).
    void EmitPassState(MUINT32 uiPass, MUINT32 uiArgument);
    // Each element of the pass reads the fetch element of the stream its
    // register names at the element's start (an instance start for
    // per-instance data), or with bFromStreams the batch's CPU-fetched copy.
    void BindPassInputs(MUINT32 uiPass, MUINT32 bFromStreams, MUINT32 bFixedInputs, MUINT32 uiArgument);
    MUINT32 GetPassStateSize(MUINT32 uiPass);
    MUINT32 GetPassExtraSize(MUINT32 uiPass);
    // The patches (allocation entries) the pass can take, whatever the
    // device's configuration: its state's most, its streams and its draw.
    MUINT32 GetPassPatchCount(MUINT32 uiPass);
    MBOOL EmitPrimitiveSetup(StreamWriterSubclass* poWriter, MUINT32 uiPass, MUINT32 uiType);
    // The vertex streams the pass's inputs read, as BindPassInputs bound
    // them, in the registers of the board's vertex fetch (RsDrawPassEmit.cpp);
    // bFixed as BindPassInputs had it.
    static constexpr MUINT32 kPassStreams = 16;
    MBOOL EmitPassStreams(StreamWriterSubclass* poWriter, MUINT32 uiPass, MUINT32 bFixed);
    // The dwords EmitPassStreams writes for the pass (the draw reserves them).
    MUINT32 GetPassStreamsSize(MUINT32 uiPass) const;
    MBOOL FindStreamSlot(MUINT32 uiPass);
    MBOOL BuildStreamAddress(StreamWriterSubclass* poWriter, MUINT32 uiOffset);
    void MarkStreamDirty(MUINT32 uiPass);
    void MarkNextRecordDirty(MUINT32 uiPass);
    static void GetDefaultFormat(MUINT32* a, MUINT32* b, MUINT32* c, MUINT32* d) {
        *a = 0;
        *b = 0;
        *c = 94;
        *d = 0;
    }
    void ApplySelectorOutputs(MUINT32 uiPass, MUINT32 uiViewportIndex, const MINT32* piRects);
    // Builds (when needed) the setup record of a type for the pass.
    const PrimitiveSetupRecord& SetupRecord(MUINT32 uiPass, MUINT32 uiType);

    // Clear.
    RsClearRect* ClipClearRects(MUINT32* puiCount, const RsClearRect* poRects);
    MBOOL ClearColour(MUINT32 uiFlags, MUINT32 uiColour, MUINT32 uiCount, const RsClearRect* poRects);
    MBOOL ClearDepthStencil(MUINT32 uiFlags, MUINT32 uiDepth, MUINT32 uiStencil, MUINT32 uiCount,
                            const RsClearRect* poRects);
    static float LinearToSrgb(float x);

    // Views.
    RsContextHolder* Holder() const { return m_poHolder; }
    RsDrawPacketBuilder* Builder() const { return m_poBuilder; }
    RsPipeline* ContextPipeline() const { return m_poContextPipeline; }
    RsPipeline* CurrentPipeline() const { return m_poCurrent; }
    DrawSetupRecord* DrawSetup() const { return m_poDrawSetup; }
    VertexFetchRecord* VertexFetch() const { return m_poFetch; }
    PixelSetupRecord* PixelSetup() const { return m_poPixelSetup; }
    OutputSetupRecord* OutputSetup() const { return m_poOutputSetup; }
    MUINT32 PipelineCount() const { return m_oPipelines.Size(); }
    MUINT32 PipelineSerial() const { return m_uiPipelineSerial; }
    MUINT32 CurrentKey() const { return m_oKey.m_uiValue; }
    MUINT32 CurrentSubKey(MUINT32 n) const { return m_auiSubKeys[n]; }
    bool IsEnabled() const { return (m_ucFlags & 1) != 0; }
    // Whether the last DrawA or DrawB was refused: the draw's state needs
    // what the hardware cannot hold (more program records than the pass
    // tables take, a pipeline that could not be built, more commands than a
    // command buffer the board's memory can give). Such a draw is lost
    // alone; the engine and the device stay usable.
    bool LastDrawRefused() const { return m_bRefused; }
    MUINT32 RecordMode() const { return m_uiRecordMode; }
    MUINT32 StreamSlot() const { return m_uiStreamSlot; }
    MUINT32 LastRasterizerWord() const { return m_uiLastRasterizer; }
    MUINT32 SpriteState() const { return m_uiSpriteState; }
    MUINT32 SetupMask() const { return m_uiSetupMask; }
    const MUINT32* LastSerials() const { return m_auiLastSerial; }
    const MUINT32* PassMarks() const { return m_auiPassMark; }
    // The cached pipelines in ascending key order.
    RbMap<RsPipeline*>& Pipelines() { return m_oPipelines; }
    bool IsLevel6() const;

private:
    const ProgramStatePart* PassFetchRecords(MUINT32 uiPass, MUINT32* puiCount) const;
    void SetRecordInputs(DrawSubRecord* poRecords, MUINT32 n);
    void SetRangeInputs(const MUINT32* puiRanges, MUINT32 n);
    void ForgetCurrent();
    // Destroys a pipeline that draws may have used: the board reads some of
    // its buffers through address records only when the command buffer is
    // submitted, so the pending work goes first.
    void DestroyUsedPipeline(RsPipeline* poPipeline);
    void FailValidation();
    MBOOL PrepareChosen(RsPipeline* poChosen, RsPipeline* poPrevious);
    // Builds, caches and prepares a pipeline for the context's state; a
    // failure leaves nothing of it behind.
    RsPipeline* BuildChosen(MUINT32 uiMapKey, RsPipeline* poPrevious);
    // Gives up the uiCount least recently used cached pipelines, the pending
    // work submitted first; *ppoPrevious is cleared when it goes.
    void EvictLeastRecentlyUsed(MUINT32 uiCount, RsPipeline** ppoPrevious);
    void ConsumeContextState();
    void PointStateRecord(RsPipeline* p, MUINT32 uiPass);
    void BuildSetupRecord(MUINT32 uiPass, MUINT32 uiType);
    // Execution steps.
    MBOOL LocateIndexData(bool* pbLocked);
    MBOOL CheckFetchRanges(MUINT32 N);
    MBOOL PrepareCpuFetch(MUINT32 N);
    MBOOL ChooseCpuPath(RsPipeline* p, bool* pbRun);
    void ShadowTargets(RsPipeline* p, bool bBefore);
    void EndStreamUse(bool bCpuFetch);

    RsContextHolder* m_poHolder = nullptr;
    MUINT8 m_ucFlags = 0;
    bool m_bRefused = false;
    RsPipeline* m_poContextPipeline = nullptr;
    RsPipeline* m_poCurrent = nullptr;
    DrawSetupRecord* m_poDrawSetup = nullptr;
    VertexFetchRecord* m_poFetch = nullptr;
    PixelSetupRecord* m_poPixelSetup = nullptr;
    OutputSetupRecord* m_poOutputSetup = nullptr;
    MUINT32 m_uiPipelineSerial = 0;
    MUINT64 m_ullUseCount = 0;
    Crc32 m_oKey;
    MUINT32 m_auiSubKeys[6];
    RbMap<RsPipeline*> m_oPipelines;
    MUINT32 m_auiPassMark[2] = {0, 0};
    RsDrawPacketBuilder* m_poBuilder = nullptr;
    RsQueryTable m_oQueries;
    DrawOverrideRecord m_oOverride;
    MUINT32 m_uiRecordMode = 0;
    MUINT32 m_uiStreamSlot = 16;
    MUINT32 m_auiLastSerial[3] = {0, 0, 0};
    MUINT32 m_uiLastRasterizer = 0;
    MUINT32 m_uiSpriteState = 0;
    MUINT32 m_uiSetupMask = 0;
    PrimitiveSetupRecord m_aoSetup[15]{};
    MUINT32 m_uiSetupPass = 0;
    bool m_bIndexLocked = false;
};
