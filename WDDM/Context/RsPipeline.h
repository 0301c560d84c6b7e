// A pipeline: one snapshot of the drawing state (the state groups, held by
// its stage objects) with the hardware programs generated for it and the
// program key it was built under. Every render context owns one, which its
// setters write; the draw engine keeps a cache of further ones, each a
// mirror of the state its programs were generated for.
#pragma once

#include "core/runtime/ListenerList.h"
#include "WDDM/Interface/RsStateGroups.h"
#include "WDDM/Blit/ColorConverter.h"
#include "core/runtime/Crc32.h"
#include "shader/pipeline/PipelineShaderState.h"
#include "shader/program/ProgramGenerator.h"
#include "shader/setup/RsSetupStage.h"
#include "shader/sw/GsStageState.h"

class RsContextHolder;

class RsPipeline : public ListenerList {
public:
    // The sub-key registers, in order.
    enum : MUINT32 {
        kKeyMain,
        kKeyFog,
        kKeyReserved,
        kKeyVertex,
        kKeyLighting,
        kKeyPixel,
        kKeyRaster,
        kKeyGeometry,
        kKeys,
    };
    struct ReferencedResource {
        RsDrawResource* poResource;
        MUINT32 bWritten;
    };

    RsPipeline();
    ~RsPipeline() override;

    MBOOL Init(RsContextHolder* poHolder, MUINT32 uiInitValue);
    void Reset();
    // A full copy for a new cached pipeline; every flag marked afterwards.
    MBOOL CopyFrom(RsPipeline& roSource);
    // Brings a cached pipeline up to date; 1.
    MBOOL UpdateFrom(RsPipeline& roSource);
    // The sub-keys (recomputed where their flags ask) and the combined key.
    MBOOL ComputeProgramKey(Crc32* poKeyOut);
    MBOOL KeysEqual(const RsPipeline& roOther) const;
    // The pipeline's programs: the program generator's alone under
    // fixed-function state; with a vertex or pixel shader bound, also the
    // shader state's resolution and links and the set-up stage's records.
    MBOOL GeneratePrograms();
    // Finishes the generation and clears every flag that Init marks; a
    // pipeline of linked programs first runs the draw-time constant update
    // and the set-up stage's update on the changes those flags name.
    MBOOL ClearChangeFlags();
    // Whether the bound state names a vertex or pixel shader: the pipeline
    // then draws with the linked programs of its shader state.
    bool UsesShaders() const;
    bool DrawsLinkedPrograms() const { return m_bLinked; }
    MBOOL CollectReferencedResources();
    MBOOL HasResource(const RsDrawResource* poResource) const;
    // Marks every change flag (and, for a context bind, every version word).
    void MarkAll(bool bVersions);
    // Clears what MarkAll marks.
    void ClearMarks();

    MUINT32 SubKey(MUINT32 k) const { return m_aoKey[k].m_uiValue; }
    RsContextHolder* Holder() const { return m_poHolder; }
    MUINT32 InitValue() const { return m_uiInitValue; }

    HwStateRecord oState{};
    MainStateGroup* pMain = nullptr;
    OutputBindingGroup* pOutput = nullptr;
    FogStateGroup* pFog = nullptr;
    AuxBindingGroup* pAux = nullptr;
    ProgramGenerator oGenerator;
    VertexStageGroup* pVertex = nullptr;
    LightingGroup* pLighting = nullptr;
    PixelStageGroup* pPixel = nullptr;
    StageTableGroup* pStageTable = nullptr;
    PipelineProgramTable* pProgramTable = nullptr;
    PipelineShaderState oShader;
    GeometryStageGroup* pGeometry = nullptr;
    GsStageState oGs;
    // The raster group and the set-up table, published by the set-up stage.
    RasterGroup* pRaster = nullptr;
    SetupTable* pSetupTable = nullptr;
    RsSetupStage oSetup;
    RecordArray<ReferencedResource> oResources;
    MUINT32 uiWrittenCount = 0;
    MUINT32 uiOtherCount = 0;
    MUINT64 ullLatestTag = 0;
    // A program of this pipeline is a built-in fallback in place of its shader.
    MUINT32 uiSubstitutedProgram = 0;
    // The draw engine's validation count when this pipeline was last chosen:
    // the cache gives up the least recently used when memory runs short.
    MUINT64 ullLastUse = 0;

    VertexPassTable& VertexPasses() { return oShader.oVertexPasses; }
    PixelPassTable& PixelPasses() { return oSetup.Passes(); }
    // The passes that both tables hold records for.
    MUINT32 PassRoom() {
        const MUINT32 v = VertexPasses().Capacity(), p = PixelPasses().Capacity();
        return v < p ? v : p;
    }
    PipelineDrawInfo& Draw() { return oShader.oDraw; }

private:
    friend class RsProgramKey;
    MBOOL ComputeMainKey();
    MBOOL ComputeVertexKey();
    void UpdateFog(const FogStateGroup& s);
    void UpdateRaster(const RasterGroup& s);
    MBOOL AddResource(RsDrawResource* poResource, MUINT32 bWritten, bool bUnique);
    // A program record's words and constants into its pass's program part,
    // and a vertex program's outputs (the vertex store's planes) into its
    // pass's output part.
    void FillLinkedProgramPart(HwStateGroup4* poPart, const HwStateGroup4& roRecord, MUINT32 uiPass, bool bPixel);
    void FillDepthOutputField(HwStateGroup4* poPart, const ProgramStatePart& roRecord);
    void FillVertexOutputStage(HwStateGroup6* poPart, const OutputPart& roOutput);
    void FillPixelLinkSlots(HwStateGroup6* poPart, const OutputPart& roOutput);
    void FillPassSamplers(VertexPassRecord* poPass, const ProgramStatePart& roRecord);

    RsContextHolder* m_poHolder = nullptr;
    MUINT32 m_uiInitValue = 0;
    Crc32 m_aoKey[kKeys];
    bool m_bLinked = false;
    // The pixel record's constant version each pass part last took.
    InlineRecordArray<MUINT32, VertexPassTable::kInlineRecords> m_auiLinkedConstantVersion;
};

// Inline operations other code calls.
// The blit engine's class of a format code: 2, 1 or 0.
constexpr MUINT32 BlitFormatClass(MUINT32 uiFormat) {
    switch (uiFormat) {
    case 52:
    case 56:
    case 60: return 2;
    case 59:
    case 80:
    case 84:
    case 116:
    case 117:
    case 120: return 1;
    default: return 0;
    }
}
static_assert(BlitFormatClass(56) == 2 && BlitFormatClass(117) == 1 && BlitFormatClass(12) == 0);
