// The binding of one stage's linked programs to their pipeline: one program
// record per program of the stage's set, filled by the program binders
// from the program and the pipeline's state (inputs and fetch records,
// samplers and units, constant sources, pass modes, register state), and
// refreshed before draws when the state it watches changed.
#pragma once

#include "WDDM/Interface/RsStateGroups.h"
#include "shader/pipeline/ProgramBinders.h"

class PipelineShaderState;
class RsPipeline;

// A render-state sampler record and its texture as the sampler binders read them.
void TakeSamplerRecord(const SamplerRecord& roRecord, RsDrawResource* poTexture, BinderSamplerRecord* poOut);

class StageProgramBinding {
public:
    StageProgramBinding() = default;
    ~StageProgramBinding() { Release(); }
    StageProgramBinding(const StageProgramBinding&) = delete;
    StageProgramBinding& operator=(const StageProgramBinding&) = delete;

    // Resets and fills the records of the set's programs from paRecords on,
    // one per program in order. The pipeline's current declaration is the
    // one its inputs are fetched from. 0 when a program cannot be bound:
    // nothing stays bound. A set without programs binds at once.
    MBOOL Bind(PipelineShaderState* poState, RsPipeline* poPipeline, HwProgramSet* poSet, ProgramStatePart* paRecords);
    // A pixel stage without programs that samples the textures of its
    // texture stages 0 to uiStages - 1 (at most four): one sampler binder
    // per stage over a paired input sampling the stage's texture with two
    // coordinates, as a program reading that stage would bind it; the
    // slots are the record's. 0 when a sampler cannot be bound.
    MBOOL BindStages(PipelineShaderState* poState, RsPipeline* poPipeline, MUINT32 uiStages,
                     ProgramStatePart* poRecord);
    // Before a draw: the records refreshed when the binding is still to be
    // refreshed or a watched change word is set; 0 refuses the draw and
    // keeps the binding to be refreshed.
    MBOOL Refresh();
    // Before a draw: the refresh when the pipeline's render targets, depth
    // surface, companions or rectangles changed since the outputs were last
    // bound (pixel stages).
    MBOOL RefreshOutputs();
    void Release();

    bool Ready() const { return (m_ucReady & 1) != 0; }
    MUINT32 Count() const { return m_oBinder.uiCount; }
    ProgramStatePart* Records() const { return m_oBinder.paParts; }
    const BinderState& State() const { return m_oState; }

private:
    // The change words the refresh watches.
    MUINT32 Watched() const;
    // The sampler records and the binder state of a stage's binding.
    MBOOL PrepareState(PipelineShaderState* poState, RsPipeline* poPipeline, bool bVertex);
    void TakeLinkStore(PipelineShaderState* poState, MUINT32 uiSlots);
    void TakePixelLinkStore(MUINT32 uiSlots);
    // The texture stages' samplers of BindStages.
    MBOOL RefreshStages();

    MUINT8 m_ucReady = 0;
    PipelineShaderState* m_poOwnerState = nullptr;
    RsPipeline* m_poPipeline = nullptr;
    ConstantAreas m_oAreas{};
    BinderState m_oState{};
    // The stage state's sampler records as the sampler binders read them
    // (one per binding record), with the bound textures behind them.
    struct BoundSampler;
    void SyncSamplers();

    // The pixel programs' output group, taken from the pipeline's output
    // record (targets, depth surfaces, companions, rectangles); its change
    // bytes mark what differs from the previous take.
    void SyncOutputs(bool bFirst);

    BinderOutputGroup m_oOutputs{};
    // The vertex store's two descriptions (queries 8 and 9) for vertex programs.
    SurfaceAddress m_oLinkOutput = kDefaultSurfaceAddress, m_oLinkOutputDepth = kDefaultSurfaceAddress;
    // The link store's address, the output buffer of a vertex set's
    // programs or of a pixel set's that hand each other values; for a
    // pixel set the slots per fragment and the bytes the store it took
    // holds.
    SurfaceAddress m_oLinkStore = kDefaultSurfaceAddress;
    MUINT32 m_uiPixelLinkSlots = 0;
    MUINT64 m_ullPixelLinkBytes = 0;
    BinderSamplerRecord* m_paSamplers = nullptr;
    BoundSampler* m_paBound = nullptr;
    const RecordArray<SamplerRecord>* m_poSamplerState = nullptr;
    MUINT32 m_uiSamplerCount = 0;
    StageBinder m_oBinder;
    // BindStages: the binder of the stages' samplers and their paired inputs.
    ProgramBinder m_oStages;
    HwPairedInput m_aStagePaired[ProgramStatePart::kSamplers] = {};
};
