// The shader half of a render pipeline: its copies of the context's vertex,
// pixel and lighting state, the constants the draw-time update computes from
// them, the linked hardware programs of both stages with their program
// records and upload buffers, and the shared objects of the context it
// points at (the shader store, the context holder, the owning pipeline and
// the geometry-shader emulation). It owns no shader object: it points at
// the ones its pipeline uses. The draw path's records (the stage table, the
// vertex-pass table and the draw information) live here too.
#pragma once

#include "WDDM/Interface/RsPassRecords.h"
#include "WDDM/Interface/RsStateGroups.h"
#include "WDDM/Interface/HwState.h"
#include "core/runtime/MathMatrix.h"
#include "shader/frontend/VsFixedFunction.h"
#include "shader/hw/HwProgramSet.h"
#include "shader/pipeline/RasterConstants.h"
#include "shader/pipeline/StageProgramBinding.h"
#include "shader/pipeline/VertexOutputPrograms.h"

class Sm4Program;
class RsPipeline;
class RsContextHolder;
class ShaderStore;
class GsEmulator;
class NotifierB;
class NotifierC;
class ShaderVariantKey;
struct ProgramDesc;
struct ProgramGenState;

// The 64-bit compile-description entry of one sampler binding record: 0
// without a texture; the pixel stage's entry carries a few bits more.
MUINT64 SamplerDescEntry(const SamplerRecord& roRecord, bool bPixel, MUINT32 uiPixelOptionWord,
                         MUINT32 uiSamplerOptionWord);
// One entry of the stage table: ten flag words and the textures it samples.
struct StageTableEntry {
    MUINT32 auiFlags[10];
    RsDrawResource* apTexture[4];
};

struct StageTableGroup {
    static constexpr MUINT32 kMaxEntries = 8;
    MUINT32 uiFlags;
    MUINT32 uiCount;
    StageTableEntry aEntries[kMaxEntries];

    void Init();
    void MarkAll();
};

// An output-pass program: its count list of emulation outputs (a count,
// then 8-byte entries: low 6 bits the output register, bits 5-9 of the
// second half-word the format class).
namespace OutputCountBits {
inline constexpr MUINT32 kRegister = 63, kClassShift = 16 + 5, kClassMask = 31u << kClassShift;
// The class whose element takes the path's size code; the others take 16.
inline constexpr MUINT32 kPathClass = 0x200u << 16;
}  // namespace OutputCountBits
struct OutputPassProgram {
    MUINT32 uiFlags;
    MUINT32 uiProgramWord;
    MUINT32* puiCountList;
};

// What the link step decides for the draw path.
struct PipelineDrawInfo {
    MUINT32 bUnusable;   // linking left no usable program
    MUINT32 bCpuVertex;  // the vertex program runs on the CPU
    MUINT32 uiTransformedPosition;
    MUINT32 uiMainPassCount;
    MUINT32 uiOutputPassCount;
    MUINT32 bHasMainProgram;
    MUINT32 uiMainFlags;  // bit 3 system values, bit 5 output size
    MUINT32 uiMainProgramWord;
    MUINT32 uiOutputPassFlags;  // bit 3 refuses the CPU path
    OutputPassProgram* apOutputProgram[2];
    MUINT32 uiOutputMode;  // 1, 2 or 3
    MUINT32 bPreTransform;
    const void* pvDrawConstants;
    MUINT32 bHasVertexOutputRecord;
    MUINT32 uiVertexOutputCount;
    MUINT32 uiVertexOutputBytes;  // the size of the pipeline's vertex output buffer
    RsDrawResource* poNullStream;
    MUINT8 ucShadowMask;  // bit i: colour target i is shadowed
    RsDrawResource* poShadowDepth;
    Sm4Program* poSm4Program;  // the parsed program of the CPU path (owned)
    MUINT32 bGeometryActive;
    MUINT32 uiGeometryOutputTarget;
    // The pixel passes hand each other values through the pixel link store
    // (PipelineShaderState::PixelPassesLink).
    MUINT32 bPixelPassesLinked;
};

// The pipeline's program table: its flag word, four words (the last three
// budgets of the draw-time update), the program records (one per hardware
// program, pixel programs first; each the program's state part as the
// binders fill it) and the four device objects it owns.
struct PipelineProgramTable {
    MUINT32 uiFlags;
    MUINT32 auiWords[4];
    MUINT32 m_uiRecordCount;
    ProgramStatePart* m_poProgramRecords;
    MUINT32 m_uiPixelFlag0;
    MUINT32 m_bVsExtraOutput;
    RsDrawResource* m_poInstructionBuffer;
    RsDrawResource* m_poConstantBuffer;
    RsDrawResource* m_poVsConstTexture;
    RsDrawResource* m_poPsConstTexture;

    // Clears the four words after the flag word and the buffer pointers.
    void Reset();
};

// The shader control block the draw-time update emits.
struct ShaderControlBlock {
    MUINT32 auiWords[14];
    MUINT8 ucExtra;
    MUINT32 uiTail;
};

// One light's constants as the draw-time update writes them.
struct LightOutputRecord {
    MUINT32 auiWords[28];
};
static_assert(sizeof(LightOutputRecord) == 28 * 4);

class PipelineShaderState {
public:
    static constexpr MUINT32 kConstantBuffers = 15;
    static constexpr MUINT32 kVertexSamplers = 16, kPixelSamplers = 28, kSamplerConstKinds = 5;
    static constexpr MUINT32 kDirtyAll = 1u << 0;
    static constexpr MUINT32 kVertexRecordMarker = 0x40000000u;

    PipelineShaderState();
    ~PipelineShaderState();
    PipelineShaderState(const PipelineShaderState&) = delete;
    PipelineShaderState& operator=(const PipelineShaderState&) = delete;

    // Binds the object to its pipeline: publishes the embedded records to
    // it, initialises them from the context holder, links them to the bound
    // context's constant storage and, when the pixel record asks for one,
    // allocates the fixed fragment state. 0 for a null owner, a holder
    // without store or bound context, or a failed allocation.
    MBOOL Init(RsPipeline* poOwner);

    // The build phase of a new pipeline: ResolveShaders runs first, Prepare
    // after the program generator and the software-execution member.
    MBOOL ResolveShaders();
    MBOOL ResolveVertexDeclaration();
    // The input declaration the vertex-state record names (the store's, or
    // one built from the packed format or an FVF code), attached to the
    // pipeline both ways; 0 when there is none or it cannot be attached.
    MBOOL AttachVertexDeclaration();
    MBOOL Prepare();
    // Always 1.
    MBOOL ResetControlBlock();
    MBOOL CountPixelInputs();
    // A pipeline drawing without programs: the pixel binding's samplers of
    // the texture stages its pixel state reads (the count of pixel inputs);
    // 0 when a sampler cannot be bound.
    MBOOL BindTextureStages();
    MBOOL UpdateOutputFlags();
    MBOOL UpdatePixelModeFlag();
    MBOOL UploadInstructions();
    MBOOL BuildVsOutputDeclaration();
    MBOOL BuildGsOutputDeclaration();
    MBOOL SizeBlendMatrices();
    // The pixel shader's facts and the vertex stage bit into the program
    // generator's state record.
    void PublishShaderFacts();
    MBOOL CreateConstantTexture(const HwProgramSet& roSet, RsDrawResource** ppTexture,
                                RecordArray<SamplerRecord>& roRecords, MUINT32 uiRecord);
    // Bit 1 of a program set's flags: its programs read constant buffers
    // through a texture.
    static constexpr MUINT8 kSetConstantBufferTexture = 0x02;
    // The program links (Prepare runs them with the stage's interface key):
    // the stage's programs from its shader object (reused, derived for this
    // state, or the built-in fallback) or from fixed-function state, merged
    // with the generator's programs (pixel) or the vertex output programs.
    MBOOL LinkPixelProgram(const ShaderVariantKey* poInterface);
    MBOOL LinkVertexProgram(const ShaderVariantKey* poInterface);
    // The draw-state descriptions of the two links; the pixel one tells
    // whether a render target forces a compile.
    void BuildPixelDesc(ProgramDesc* poDesc, MUINT32* pbForce) const;
    void BuildVertexDesc(ProgramDesc* poDesc) const;
    VertexOutputState OutputState() const;
    // Whether a vertex shader is in use under the device generation, the
    // object-code flag and the store's vertex map.
    bool VertexShaderInUse() const;

    // The draw path's passes around a pipeline build: cleared before the
    // program generator runs, then one main pass of default records; a
    // pipeline of linked programs then draws one pass per program record:
    // the pixel programs as the output passes, the vertex programs after
    // them as the main passes (0 when the records do not fit the tables).
    void BeginDrawPasses();
    MBOOL SetMainPass();
    MBOOL SetLinkedPasses();
    // The pixel set's programs run as passes that hand each other values
    // through the pixel link store, one entry a pixel: a set of more than
    // one program with link slots, whose programs do not repeat (a set that
    // repeats keeps the default output buffer).
    static bool PixelPassesLink(const HwProgramSet& set, MUINT32 bRepeats) {
        return set.m_usCount > 1 && set.m_usLinkSlotCount != 0 && bRepeats == 0;
    }
    // The vertex programs' outputs as the vertex store holds them: one
    // element per output index their output pairs write (its plane in the
    // order met), and the output-pass count list that reads them back.
    void BuildVertexOutputRecord();
    void ResetDraw();
    MBOOL Finish() { return MTRUE; }

    // The draw-time constant update: runs the constant steps whose inputs
    // changed since the last draw (all of them after Init or Prepare),
    // refreshes the stages' bindings and gathers the constants. 0 at the
    // first failing step; the dirty word then keeps what is still to do.
    MBOOL UpdateForDraw();
    // The raster constants of the update, each from its own records.
    void UpdateViewportConstants();
    void UpdatePixelOffset();
    void UpdatePointConstants();
    void UpdateWeightPair();
    void UpdateFogConstants();
    MBOOL UpdateFaceSign();
    // The enabled user clip planes packed into consecutive constants, in
    // clip space when no vertex shader places them there, with the guard
    // band's widening scale of each (single- and double-precision planes).
    void UpdateClipPlanesFloat();
    void UpdateClipPlanesDouble();
    // The light-direction and clip matrices, and unless lightsOnly the
    // world-view matrices with their inverse transposes and the projection,
    // from the record's float or double transforms (the double one also
    // converts the texture matrices). 0 when a matrix array cannot grow.
    MBOOL UpdateTransformsFloat(bool bLightsOnly);
    MBOOL UpdateTransformsDouble(bool bLightsOnly);
    // Light i's constants into element i of the light outputs: position,
    // direction and spot terms of point and spot lights, direction and half
    // vector of directional lights, in eye space; the colour products last.
    void UpdatePointLight(MUINT32 i, bool bDouble);
    void UpdateDirectionalLight(MUINT32 i, bool bDouble);
    void ApplyMaterial(const RsLightRecord& roLight, float* pfOut) const;
    // The five constants of every sampler the stage's programs use (sizes,
    // reciprocals, level range, tile counts), from its binding record. The
    // vertex step fails on sampler bits 17 to 31; the pixel one ignores bits
    // 28 to 31 and always succeeds.
    MBOOL UpdatePixelSamplerConstants();
    MBOOL UpdateVertexSamplerConstants();

    // The data moves of the update. The budgets from the context's two
    // memory-space resources (0 without them); the vec4 store the draw
    // uses (0 when none is available); the stages' constant-buffer textures
    // (buffers of shader-model-4.0 shaders, the plain constant array, or the
    // blend matrices; nothing when the texture will not lock); the sign table
    // of the pixel stage's 1024 sign bits and the two auxiliary textures;
    // and the program records' constants gathered into the constant buffer,
    // each record learning where its lists lie (0 when it will not map).
    MBOOL UpdateResourceBudgets();
    MBOOL SelectVec4Store();
    void UploadVertexConstantBuffers();
    void UploadPixelConstantBuffers();
    MBOOL UploadSignTable();
    void BindAuxiliaryTextures();
    MBOOL GatherProgramConstants();

    RsPipeline* Owner() const { return m_poOwner; }
    RsContextHolder* Holder() const { return m_poContextHolder; }
    ShaderStore* Store() const { return m_poShaderStore; }

    // ---- constants of the draw-time update
    ViewportConstants m_oViewportConst;
    float m_fGuardBandClipScale;
    float m_afClipPlaneScale[6];
    Vec4f m_aoClipPlaneConst[6];
    RecordArray<LightOutputRecord> m_vLightOut;
    Mat4f m_aoTransformF[3];
    Mat4d m_aoTransformD[3];
    MUINT32 m_uiMatrixCount;
    RecordArray<Mat4f> m_vWorldView;
    RecordArray<Mat4f> m_vWorldViewInvT;
    Mat4f m_oProjection;
    Vec4f m_oPointConst;
    Vec2f m_oPointSizeRange;
    Vec2f m_oVertexFactorConst;
    Vec4f m_oFogConst;
    VsFixedFunctionDesc m_oVsFixedDesc;
    Vec4f m_aoVsSamplerConst[kSamplerConstKinds][kVertexSamplers];
    Vec4f m_aoVsSamplerSpare[12];
    Vec4f m_aoPsSamplerConst[kSamplerConstKinds][kPixelSamplers];
    Vec2f m_oPixelOffset;
    Vec2f m_oFaceSign;
    MUINT32 m_uiDirty;

    // ---- shared objects (not owned)
    ShaderStore* m_poShaderStore;
    RsContextHolder* m_poContextHolder;
    RsPipeline* m_poOwner;

    // ---- stage decisions
    MUINT32 m_bPixelStage, m_bVertexStage, m_bGeometryStage, m_bVsPassThrough, m_bVsPassThroughFog;
    // A program of the pixel shader's set repeats the programs before it
    // (a loop of sub-programs), which the stage's copy of the set does not
    // keep: its passes draw each program once.
    MUINT32 m_bPixelProgramsRepeat = 0;
    // The same of the vertex shader's set.
    MUINT32 m_bVertexProgramsRepeat = 0;
    MUINT32 m_uiProgramCount;
    MUINT32 m_uiPixelInputCount;
    MUINT32 m_uiSpareWord;
    MUINT32 m_auiVsCbSize[kConstantBuffers];
    MUINT32 m_auiPsCbSize[kConstantBuffers];

    // ---- declarations: the chosen one and the resolved input one are not
    // owned, the two output declarations are
    NotifierB* m_poCurrentDecl;
    NotifierB* m_poVertexDecl;
    NotifierB* m_poVsOutputDecl;
    NotifierB* m_poGsOutputDecl;

    // ---- pixel stage
    PixelStageGroup m_oPixelRecord{};
    HwProgramSet m_oPixelPrograms;
    StageProgramBinding m_oPixelBinding;
    NotifierC* m_poPixelEntry;
    // A pipeline drawing without programs: the samplers of its texture
    // stages, bound through the pixel binding.
    ProgramStatePart m_oStageSamplers{};

    // ---- vertex stage
    VertexStageGroup m_oVertexRecord{};
    LightingGroup m_oFixedRecord{};
    HwProgramSet m_oVertexPrograms;
    StageProgramBinding m_oVertexBinding;
    NotifierC* m_poVertexEntry;
    Sm4Program* m_poVertexSm4;  // owned
    GsEmulator* m_poGsEmulator;

    PipelineProgramTable m_oProgramTable{};
    static constexpr MUINT32 kMaxVertexOutputs = 64;
    OutputPassProgram m_oOutputPass{};
    MUINT32 m_auiOutputCounts[1 + 2 * kMaxVertexOutputs] = {};
    BinderState::OutputElement m_aOutputElements[kMaxVertexOutputs] = {};
    MUINT32 m_uiOutputElementCount = 0;
    VertexOutputTemplates m_oTemplates;
    RsDrawResource* m_poSelectedResource;
    MUINT32 m_uiSelectedKind;
    MUINT32 m_uiPixelModeFlag;
    ShaderControlBlock m_oControlBlock;
    MUINT32 m_uiDeviceWord;  // the twelfth word of the capability record

    // ---- the draw path's records
    StageTableGroup oStageTable{};
    VertexPassTable oVertexPasses{};
    PipelineDrawInfo oDraw{};
    // The four bound buffers, and the written-texture rule.
    RsDrawResource* apBound[4] = {};
    MUINT32 bCountWritten = 0;
    MUINT32 uiWrittenLimit = 0;

private:
    void ReleaseProgramTable();
    void FillFixedDesc();
    template <class Plane, class Matrix>
    void UpdateClipPlanes(const Plane* paPlanes, const Matrix& roClip);
    template <class Matrix>
    MBOOL ComputeTransforms(Matrix* paOut, const Matrix* paWorld, const Matrix* poView, const Matrix* poProj,
                            const Matrix* poCombined, bool bLightsOnly);
    const MUINT32* UpdateOptionWord() const;
};

// Texture stages in use: at most 8 and at most the sizes of both arrays; 0
// when stage 0's colour operation is 1 (disable); otherwise stages count up
// to the next disabled stage or, from stage 1 on, a stage that would sample
// its sampler while no texture is bound.
// Whether the generator's state record's format class takes the
// description's format bit (classes 5, 6, 7, 9, 10 and 13).
bool PassesFormatClass(const ProgramGenState& roState);

MUINT32 CountActiveTextureStages(const RecordArray<TextureStageRecord>& roStages,
                                 const RecordArray<SamplerRecord>& roSamplers, MUINT32 uiHardwareLevel);
