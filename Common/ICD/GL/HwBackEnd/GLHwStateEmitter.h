// The hardware back end as the context and the dispatch layer drive it: the
// state emitter that validates the context state before a draw and sends
// what changed through the hardware state shadows.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "Common/ICD/GL/HwBackEnd/HwStateShadow.h"
#include "Common/ICD/GL/Texture/TextureStageBuilder.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class GLApiExec;
class GLAttribSink;
class GlDeviceAggregate;
class GLContext;
class GLContextBinding;
struct GLCurrentRecord;

class HwStateTarget;
class HwProgramObject;
class HwProgramSource;
class GLSLProgramObject;
struct GLSLSamplerSlot;
class TextureObject;
struct HwConstantQueue;
struct LinkLoopBound;

// The render-core coding of a GL compare function: GL_NEVER..GL_ALWAYS give
// 1-8, anything else 8 (CompareFunctionCode of the stencil step).
constexpr MUINT32 CompareCode(MUINT32 eFunc) { return eFunc >= 0x200 && eFunc <= 0x207 ? eFunc - 0x200 + 1 : 8; }
static_assert(CompareCode(0x203) == 4 && CompareCode(0x1234) == 8);

// The render-core coding of a blend equation: GL_FUNC_ADD 1,
// GL_FUNC_SUBTRACT 2, GL_FUNC_REVERSE_SUBTRACT 3, GL_MIN 4, GL_MAX and
// anything else 5.
constexpr MUINT32 BlendEquationCode(MUINT32 e) {
    return e == 0x8006 ? 1 : e == 0x800A ? 2 : e == 0x800B ? 3 : e == 0x8007 ? 4 : 5;
}
static_assert(BlendEquationCode(0x8008) == 5 && BlendEquationCode(0x8009) == 5 && BlendEquationCode(0x800B) == 3 &&
              BlendEquationCode(0x8007) == 4 && BlendEquationCode(0x800A) == 2 && BlendEquationCode(0) == 5);
// A colour as one word A << 24 | R << 16 | G << 8 | B, each channel the
// integer part of channel x 255 + 0.5 kept to 8 bits.
MUINT32 PackColorArgb(const GLfloat* pfRgba);
// A 32-bit stipple row with the bit order reversed inside each byte.
constexpr MUINT32 ReverseBitsInBytes(MUINT32 v) {
    v = (v & 0xF0F0F0F0u) >> 4 | (v & 0x0F0F0F0Fu) << 4;
    v = (v & 0xCCCCCCCCu) >> 2 | (v & 0x33333333u) << 2;
    return (v & 0xAAAAAAAAu) >> 1 | (v & 0x55555555u) << 1;
}
static_assert(ReverseBitsInBytes(0x00000001u) == 0x00000080u && ReverseBitsInBytes(0x01020304u) == 0x8040C020u);

// The render-core codes of the polygon raster state: front-face, cull and
// fill codes (fill P: GL_POINT 1, GL_LINE 2, GL_FILL 3, else 0).
struct CullFill {
    MUINT32 frontFace, cull, fill, backFill;
};
MUINT32 PolygonModeCode(GLenum eMode);
CullFill DeriveCullFill(bool bCull, GLenum eCullFace, GLenum eFrontFace, GLenum eFrontMode, GLenum eBackMode,
                        bool bWindow);

// The 26-word light record of a GL light (type 1 point, 2 spot, 3
// directional) and the 17-float material record of a GL material.
struct LightRecord;
struct MaterialRecord;
constexpr MUINT32 kLightRecordWords = 26;
constexpr MUINT32 kMaterialRecordFloats = 17;
void BuildLightRecord(const LightRecord& roLight, MUINT32* puiRecord);
void BuildMaterialRecord(const MaterialRecord& roMaterial, GLfloat* pfRecord);
// Render-core codes of texture-coordinate generation modes and of the
// colour-material face and mode.
MUINT32 TexGenModeCode(GLenum eMode);
MUINT32 MaterialFaceCode(GLenum eFace);
MUINT32 MaterialModeCode(GLenum eMode);

// A texture's border colour taken as its base format (GL_RGB, GL_ALPHA,
// GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_INTENSITY; any other as given) and
// read back as that format's texels read: (R, G, B, 1), (0, 0, 0, A),
// (R, R, R, 1), (R, R, R, A), (R, R, R, R).
void BorderAsBaseFormat(const GLfloat* pfRgba, GLenum eBaseFormat, GLfloat* pfOut);
// A texture's border colour as its sampler word: A << 24 | R << 16 | G << 8
// | B, each channel the integer part of channel x 255 + 0.5 in double
// precision; alpha-only float formats (107, 108) keep alpha in bits 16-23,
// luminance-alpha float formats (113, 114) red there and alpha in 8-15.
// GL_ALPHA8 (28) keeps alpha in every channel: the unit reads its one byte
// into every channel and its samplers take the colour as 0 from there, so
// the border must reach them as its texels do.
MUINT32 PackBorderColor(const GLfloat* pfRgba, MUINT32 uiDestFormat);
// Render-core codes of depth texture modes, compare modes and the format
// class a unit key carries (GL_ALPHA 1, GL_INTENSITY 2, GL_RGB and
// GL_LUMINANCE 4, else 0).
MUINT32 DepthTextureModeCode(GLenum eMode);
MUINT32 CompareModeCode(GLenum eMode);
MUINT32 FormatClassCode(GLenum eInternalFormat);

// Render-target entries handed to the device: the single-target list
// {colour, depth, in use, level, face, depth level} and the multiple-target
// list {colour, 1, level, face}; levels are the texture storage's own.
struct RenderTargetEntry {
    MUINT32 colour, depth, inUse, level, face, depthLevel;
};
static_assert(sizeof(RenderTargetEntry) == 24);
struct MultipleTargetEntry {
    MUINT32 colour, one, level, face;
};
static_assert(sizeof(MultipleTargetEntry) == 16);
// Window entries of a single draw buffer: dual when the context shares its
// front surface, screen when a screen window surface is there for it.
MUINT32 WindowTargetCount(GLenum eBuffer, bool bDual, bool bScreen);

// GLHwStateEmitter: turns the GL state of one context into render-context
// state before a hardware draw. Commands only record state and mark dirty
// bits; at draw time the emitter derives the hardware values of the dirty
// areas and writes them through the current hardware state shadow, so only
// what changed reaches the render context, each value by one setter call
// under the device lock.
class GLHwStateEmitter {
public:
    explicit GLHwStateEmitter(GLApiExec* poExec) : m_oStageBuilder(poExec), m_poExec(poExec) {
        for (MUINT32& ui : m_auiStageSlots) ui = kSlotStale;
        for (auto& k : m_auiUnitKeys) k[0] = kKeyStale;
    }

    // Attaches to the record and device: the stage slots current, the
    // programs' map emptied, the capability copies taken.
    void AttachDevice(GLCurrentRecord* poRecord, GlDeviceAggregate* poDevice);
    // Returns the two work buffers and every node of the emitted-state map to
    // the global allocator; the emitter holds nothing afterwards.
    void Release();
    // A work buffer of the given size (0 or 1); false when memory runs out.
    bool ReserveWorkBuffer(MUINT32 uiIndex, MUINT32 uiBytes);
    // Records the value last emitted for a state key; false when memory runs out.
    bool RecordState(MUINT32 uiKey, MUINT32 uiValue);
    // The value recorded for a key, or null.
    const MUINT32* EmittedState(MUINT32 uiKey) const;

    // Draw-time validation: the dirty areas of the context state sent
    // through the current shadow, in a fixed order of steps.
    void ValidateAndEmitState();
    // After validation on the vertex-program path: clip planes, polygon
    // offset, front face, cull and fill modes, depth range, line width and
    // the two vertex-program switches.
    void EmitVertexProgramRasterState();
    // After validation on the fixed-function path: lighting and materials,
    // polygon, line and point state, transforms, texture-coordinate
    // generation and the fixed-function vertex program binding.
    void EmitFixedFunctionVertexState();
    // With the programs changed, no vertex shader bound and the vertex
    // mode the current vertex record asks for: the fixed-function vertex
    // stage, and the processed vertices of the software path, are not
    // passed through a shader an earlier program's draws left bound.
    void EmitFixedFunctionVertexProgram();
    // The cull mode, front face and fill modes of the polygon state.
    // With bModesApplied the draws come from the software vertex path, which
    // has drawn polygons in their polygon modes already: the board fills
    // what it gets (lines and points are no polygons to it either).
    void EmitCullAndFill(bool bModesApplied = false);
    // The viewport's depth range as scale and offset.
    void EmitDepthRange();
    // The lighting state's changed parts.
    void EmitLighting();
    void SetColorMaterial(MUINT8 ucEnable, GLenum eFace, GLenum eMode);
    // Texture stages first to first + count - 1: texture, sampler state and
    // hardware image of what each samples (units 0-3 by their enabled targets).
    // With a GLSL program: stage s samples what the program's sampler slot s
    // names (its unit, and the target of its sampler type).
    void EmitTextureStages(MUINT32 uiFirst, MUINT32 uiCount, GLSLProgramObject* poProgram = nullptr);
    // A program sampler that needs its texture's size gets (1 / width,
    // 1 / height) of the base image in its constant.
    void WriteTextureSize(GLSLProgramObject& oProgram, const GLSLSamplerSlot& oSlot, const TextureObject& oTexture);
    // The vendor fragment-shader extension's shader as the fragment stage
    // state: its extended states, and its stage constants when they changed.
    void EmitFragmentShaderExtension();
    // The fixed-function texture environment of units 0-3 rebuilt and bound
    // as the fragment program.
    void EmitTextureEnvironment(MUINT8 ucConstantPrimaryColor);

    // Fragment keys of units 0-3 (records 0-3) and the copy taken at the last
    // environment emission (records 4-7): first word bits 0-9 the
    // environment and combine codes, 11-13 the mode class, 19 the
    // texture-coordinate flag, 20 (record 0) a constant primary colour, 24
    // texture bound, 25 depth format, 26-28 format class; bit 15 stale.
    static constexpr MUINT32 kKeyStale = 0x8000, kKeyTexCoordFlag = 1u << 19, kKeyConstantPrimary = 1u << 20;
    static constexpr MUINT32 kKeyTextureBound = 1u << 24, kKeyDepthFormat = 1u << 25;
    static constexpr MUINT32 kKeyFormatShift = 26, kKeyFormatMask = 7u << 26;
    MUINT32 m_auiUnitKeys[8][2] = {};
    // Per stage, the flags word of the texture last emitted on it (its
    // sampler word, the object flags above bit 16); bit 15 stale until the
    // device is attached.
    static constexpr MUINT32 kSlotStale = 0x8000;
    MUINT32 m_auiStageSlots[HwStateShadow::kStages] = {};
    // Per unit 0-3, the rectangle texture's 1 / width and 1 / height last
    // folded into the unit's texture transform (1, 1: none).
    GLfloat m_aafRectangleScale[4][2] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};
    TextureStageBuilder m_oStageBuilder;

    void EmitPrograms();
    void EmitProgramConstants();
    void EmitRenderTargets();
    // Where the program steps find the active program objects (none: the
    // steps do nothing).
    void SetProgramSource(HwProgramSource* poSource) { m_poPrograms = poSource; }
    // Constant updates go to the device in chunks of this many, each under
    // its own hold of the device lock.
    static constexpr MUINT32 kConstantChunk = 300;
    // The surfaces the next draws write, handed to the device (flush: the
    // device is flushed around it when other contexts share it).
    void UpdateRenderTargets(bool bFlush);
    // One surface per draw buffer through the multiple-target list.
    void BindRenderSurfaces(bool bFlush);

    // The write rule on the current shadow, by family (nothing without one).
    void SetRegister(MUINT32 uiRenderState, MUINT32 uiValue);
    void WriteExtendedState(MUINT32 uiType, MUINT32 uiValue);
    void WriteStageState(MUINT32 uiStage, MUINT32 uiType, MUINT32 uiValue);
    void WriteStageExtra(MUINT32 uiStage, MUINT32 uiExtra, MUINT32 uiValue);
    HwStateShadow* CurrentShadow() const;
    // Steps of validation the pixel operations also run on the auxiliary
    // hardware context: depth (off without a depth buffer), fog, and the
    // scissor enable with its rectangle.
    void EmitDepth();
    void EmitFog();
    void EmitScissor();

    // Emitter flags (the third byte of the first unit key).
    enum : MUINT32 {
        kFlagLineStipple = 0x1,
        kFlagSeparateSpecular = 0x2,
        kFlagWideLine = 0x4,
        kFlagTexCoordNeeded = 0x8,
    };

    GLApiExec* m_poExec;
    GLCurrentRecord* m_poRecord = nullptr;
    GlDeviceAggregate* m_poDevice = nullptr;
    // Non-zero: window viewports and scissors take the centre third of a
    // drawable three times the window's width.
    MUINT8 m_ucWideSpanMode = 0;
    // The primary monitor's capability record is valid and reports
    // antialiased points.
    MUINT8 m_ucCapsValid = 0;
    MUINT8 m_ucAntialiasedPoints = 0;
    MUINT32 m_uiFlags = 0;

private:
    // A node of the emitted-state map: a binary search tree by key.
    struct StateNode {
        MUINT32 key;
        MUINT32 value;
        StateNode* left;
        StateNode* right;
    };
    HwStateTarget* Target() const;
    void EmitShading();
    void EmitLines();
    void EmitPoints();
    void EmitPolygons();
    void EmitPolygonStipple();
    void EmitViewport();
    void EmitDepthRangeFromProjection();
    void EmitFogMode();
    void EmitMultisample();
    bool AntialiasedPointsPossible() const;
    void EmitClipPlanes(bool bSendMask);
    void EmitPolygonOffset();
    void EmitTransforms();
    void EmitTexGen();
    void EmitTextureSelection();
    void SendConstantQueue(HwConstantQueue& roQueue, bool bVertex);
    // The counts of the loops of a stage's program that a uniform bounds.
    struct LoopCounts {
        const LinkLoopBound* bounds = nullptr;
        MUINT32 count = 0;
        MUINT64 due = 0;  // bit i: bound i loads (every bound from 64 on does)
    };
    LoopCounts DueLoopCounts(HwProgramObject* poObject, MUINT32 uiStage, const HwConstantQueue& roQueue);
    void LoadLoopCounts(HwProgramObject* poObject, MUINT32 uiStage, const LoopCounts& roCounts);
    template <class Entry>
    Entry* TargetList(MUINT32 uiIndex, MUINT32 uiCount);
    MUINT32 WindowSurfaceHandle(MUINT32 uiSurface) const;
    bool SharedDevice() const;
    void UpdateUnitKeys();
    // The pixel shader of each draw pass: with a program writing gl_FragData
    // the pass of draw buffer k binds the program's shader of that buffer
    // (FragDataPassHandle); the draws are refused while one is missing.
    void SendPassShaders();

    HwProgramSource* m_poPrograms = nullptr;
    // The draw buffer each draw pass of the last target list writes, in
    // order, and the fragment program last bound (0 none).
    static constexpr MUINT32 kPassBuffers = 8;
    MUINT32 m_auiPassBuffers[kPassBuffers] = {};
    MUINT32 m_uiPassCount = 0;
    MUINT32 m_uiPixelProgram = 0;
    // Selecting a stage's program loads its own counts (1 x 32 passes) for
    // its uniform-bounded loops: the next constant step loads every count of
    // that stage again.
    bool m_abLoopCountsStale[2] = {true, true};
    // The two target lists, grown on demand.
    struct TargetBuffer {
        void* data = nullptr;
        MUINT32 capacity = 0;
    };
    TargetBuffer m_aoTargetBuffers[2];
    void* m_apvWorkBuffers[2] = {nullptr, nullptr};
    StateNode* m_poStateRoot = nullptr;
};

// Fills the packed hardware header at the start of a vertex format record
// with its initial field values.
void InitVertexFormatHeader(MUINT8* pucHeader, void* pvOwner);
