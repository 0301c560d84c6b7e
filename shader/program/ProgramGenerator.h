// The program generator of a render pipeline. The render context writes the
// pipeline's fixed-function state (render targets, depth surface, alpha
// test, blending, write masks, fog, depth-stencil, rectangles); the
// generator turns it into one program per bound render target, merged into
// the pipeline's program set, and into the hardware output state the state
// emitter sends: surface descriptors, depth-stencil bytes, rectangles, raster
// bits and the 64-entry constant block.
#pragma once

#include "WDDM/Interface/RsStateGroups.h"
#include "shader/hw/HwProgramSet.h"
#include "shader/program/FixedFragments.h"
#include "shader/program/FogProgramTemplate.h"
#include "shader/program/GeneratorRecords.h"
#include "shader/sw/SwProgramTemplates.h"

class RsPipeline;
class RsContextHolder;
struct VertexPassRecord;

// The render context's resources as the generator's surfaces: described
// by their own hardware location, never through a proxy, without
// companions.
class DrawTargetAdapter final : public RenderTargetSurface {
public:
    RsDrawResource* poResource = nullptr;
    MUINT32 GetFormatCode() override { return poResource->GetFormatCode(); }
    MUINT32 GetWidth() override { return poResource->GetWidth(); }
    MUINT32 GetHeight() override { return poResource->GetHeight(); }
    MBOOL DescribeTarget(MUINT32, SurfaceAddress* a, MUINT32* w) override;
    MUINT32 GetChannelMask() override;
};
class DrawDepthAdapter final : public DepthSurface {
public:
    RsDrawResource* poResource = nullptr;
    MUINT32 GetFormatCode() override { return poResource->GetFormatCode(); }
    MUINT32 GetWidth() override { return poResource->GetWidth(); }
    MUINT32 GetHeight() override { return poResource->GetHeight(); }
    MBOOL DescribeDepth(MUINT32, SurfaceAddress* a, MUINT32* w) override;
};
// The pipeline's holder as the generator's owner.
class PipelineGeneratorOwner final : public ProgramGeneratorOwner {
public:
    RsContextHolder* poHolder = nullptr;
    RenderTargetSurface* CreateTargetProxy(MUINT32, MUINT32) override { return nullptr; }
    DepthSurface* CreateDepthProxy(MUINT32, MUINT32) override { return nullptr; }
    RsObjectLinkList* LinkList() override;
    MUINT32* ConstantVersionCounter() override;
};

class ProgramGenerator {
public:
    ProgramGenerator();
    ~ProgramGenerator();
    ProgramGenerator(const ProgramGenerator&) = delete;
    ProgramGenerator& operator=(const ProgramGenerator&) = delete;

    // Takes the pipeline and its holder's device as the owner, points the
    // pipeline's group pointers at the generator's records and sets their
    // defaults; 0 when the pipeline, its holder or the device is missing.
    MBOOL Init(RsPipeline* poPipeline);
    // The same over any owner (no pipeline groups to wire).
    MBOOL InitWithOwner(ProgramGeneratorOwner* poOwner);

    // Builds the programs of every bound render target; 1 or 0.
    MBOOL GeneratePrograms();
    // Before each draw: surfaces, rectangles, sample bits, depth companion,
    // raster bits as the change masks ask, then the constant pass; 1 or 0.
    MBOOL Validate();
    void UpdateConstants();
    // The state fields the two-variant comparison fragment reads.
    Template222State TwoVariantState() const;

    // Render-target program generation.
    MBOOL GenerateAllPrograms();
    MBOOL GenerateRenderTargetProgram(MUINT32 rt, MUINT32 uiVariant);
    void PrepareRenderTargetOutput(MUINT32 rt, GeneratorInputMap* poMap, HwProgram* poProgram);
    MBOOL AddEmptyProgram(MUINT32 rt);
    MBOOL BuildAuxProgram(HwProgram* poAux, HwProgramSet* poSet);
    MBOOL HasExtraRenderTargets() const;
    MBOOL FinishPrograms();

    // Output state.
    void BindDepthSurface();
    void BindRenderTarget(MUINT32 i);
    void PackDepthStencil();
    MBOOL UpdateDrawRect();
    // Rectangles [x0, x1) x [y0, y1); each output is a pair of 16-bit values.
    MBOOL ComputeDrawRect(MINT32 x0, MINT32 y0, MINT32 x1, MINT32 y1, MINT32 sx0, MINT32 sy0, MINT32 sx1, MINT32 sy1,
                          MUINT16* pusDrawTopLeft, MUINT16* pusDrawBottomRight, MUINT16* pusScissorTopLeft,
                          MUINT16* pusScissorBottomRight);
    MBOOL ClampRectToDepth(MINT32* piRect) const;
    void UpdateRasterBits();
    MBOOL BindDepthCompanion();
    static constexpr MUINT32 MapCompareFunc(MUINT32 f) {
        constexpr MUINT8 k[8] = {0, 2, 1, 3, 4, 6, 5, 7};
        return f >= 1 && f <= 8 ? k[f - 1] : 2;
    }
    static constexpr MUINT32 MapStencilOp(MUINT32 op) {
        constexpr MUINT8 k[8] = {0, 3, 1, 6, 7, 2, 4, 5};
        return op >= 1 && op <= 8 ? k[op - 1] : 0;
    }
    static constexpr MUINT32 DepthFormatCode(MUINT32 f) {
        constexpr MUINT8 k[16] = {0, 1, 8, 8, 0, 1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 8};
        return f >= 27 && f <= 42 ? k[f - 27] : 0;
    }

    // Hands the output record and the first program's words to the state
    // emitter's output and program parts (a pass record's): colour targets
    // 0-3 and the depth surface with their format words, the draw and
    // scissor rectangles, the program. Only what differs from the parts is
    // written and marked dirty and changed.
    // The program part also takes the program's constant list: each
    // constant register's 8 bytes in the constant block as last handed to
    // the hardware or in the built-in vectors, sent again whenever the
    // constant version moves.
    void FillStateParts(HwStateGroup6* poOutput, HwStateGroup4* poProgram);

    // Loads the state record from the render context's main group (and the
    // window values from the owner); the surfaces become adapters over the
    // group's resources.
    void LoadState(const MainStateGroup& roMain);

    // Viewport and scissor rectangles {left, top, right, bottom} into the
    // vertex-stage part of a pass.
    static void ApplySelectorRects(const MINT32* piRects, HwStateGroup6* poPart);
    // Completes words 3 onward of a primitive setup record from the pass's
    // program records and the line-style bit.
    static void CompleteSetupRecord(const VertexPassRecord* poPass, MUINT32* puiRecordFrom3, MUINT32 uiLineStyle);

    // The render context's groups that the pipeline points at.
    MainStateGroup oMain{};
    OutputBindingGroup oOutput{};
    FogStateGroup oFog{};
    AuxBindingGroup oAux{};

    MUINT32 uiChangeSummary = 0;
    MUINT32 uiProgramId = 0;  // of the last generation; 0 before the first
    MUINT32 bAuxProgramBuilt = 0;
    MUINT32 bDepthFromTarget = 0;
    MUINT32 bTargetMultisample = 0;
    ProgramGenState oState{};
    PipelineOutputRecord oRecord{};
    HwProgramSet* poProgramSetLink = nullptr;
    MUINT32 uiConstantVersion = 0;
    ProgramConstantBlock oConstants{};
    struct TargetCacheEntry {
        RenderTargetSurface* poSurface;
        MUINT32 uiFormat;
    };
    TargetCacheEntry aTargetCache[8];
    HwProgramSet oProgramSet{};
    MUINT32 auiSavedConstants[ProgramConstantBlock::kEntries];

    GenProgramTemplate192 oTemplate192;
    GenProgramTemplate28 oTemplate28;
    GenProgramTemplate29 oTemplate29;
    ProgramEncoderBase oEncoder;
    FogProgramTemplate oFogTemplate;
    GenProgramTemplate171 oTemplate171;
    GenProgramTemplate30 oTemplate30;
    GenProgramTemplate160 oTemplate160;
    GenProgramTemplate2604 oTemplate2604;
    GenProgramTemplate26 oTemplate26;
    GenProgramTemplate27 oTemplate27;
    GenProgramTemplate222 oTemplate222;

    MUINT32 bSecondTargetMerged = 0;
    MUINT32 bTwoVariants = 0;

private:
    MBOOL GenerateInto(MUINT32 rt, MUINT32 uiVariant, HwProgramSet& S, HwProgram* P, GeneratorInputMap& map);
    bool AnyTemplateFailed() const;
    void BindOutputGroup();

    ProgramGeneratorOwner* m_poOwner = nullptr;
    RsPipeline* m_poPipeline = nullptr;
    PipelineGeneratorOwner m_oPipelineOwner;
    DepthSurface* m_poLastDepth = nullptr;
    MUINT32 m_uiLastDepthKey = 0;
    // Adapters of the main group's resources (targets 0-7, depth).
    DrawTargetAdapter m_aoTargetAdapter[8];
    DrawDepthAdapter m_oDepthAdapter;
    // The constant version last handed to the program part, and the id of
    // the list handed with it.
    MUINT32 m_uiHandedConstants = 0;
    MUINT32 m_uiConstantId = 0;
};
