// The geometry-shader stage run on the CPU: modules made from shader-model-
// 4.0 token streams with stream-output declarations, kept by handle; the
// per-draw selection and state; the run over a draw's processed vertices
// (input windows, the interpreter, emission, primitive assembly, viewport
// transform and clip codes) into a planar output store, and stream output.
#pragma once

#include "core/runtime/RecordArray.h"
#include "WDDM/Interface/RsDrawDevice.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"
#include "shader/sw/CpuTexture.h"
#include "shader/sw/GsStageState.h"
#include "shader/sw/Sm4Flow.h"
#include "shader/sw/Sm4Program.h"

class RsContextHolder;

// The register block of a run.
struct GsRegisters {
    static constexpr MUINT32 kTemps = 4096;
    static constexpr MUINT32 kIndexable = 8243;
    static constexpr MUINT32 kWindow = 6;
    static constexpr MUINT32 kInputs = 32;
    static constexpr MUINT32 kOutputs = 34;  // o0-o31, screen position, clip code

    GsVec4 aTemps[kTemps];
    GsVec4 aIndexable[kIndexable];
    const GsVec4* apInputVertex[kWindow][kInputs];
    GsVec4 aOutput[kOutputs];
    MUINT32 uiPrimitiveId;
    MUINT32 uiOutputDepth;
    GsVec4 oNull;
};

// A stream-output declaration entry as the driver interface passes it, with
// the byte size the module fills in.
struct StreamOutputDeclEntry {
    MUINT32 uiSlot;
    MUINT32 uiRegister;  // all ones: a gap
    MUINT32 uiMask;      // low byte, bit 0 x
    MUINT32 uiBytes;
};
static_assert(sizeof(StreamOutputDeclEntry) == 16);

// One output register of a module and its plane in the output store.
struct GsOutputRecord {
    MUINT32 uiPlane;
    MUINT32 uiRegister;
    MUINT32 uiMask;
    MUINT32 uiUsage;  // 0 position, 17 primitive id, 9 screen position, 16 clip code, 14 other
};

struct SystemValueRecord {
    MUINT32 uiRegister;
    MUINT32 uiMask;
    MUINT32 bPresent;
};

// The input layout record of the draw engine: a count and 8-byte elements.
struct GsLayoutElement {
    MUINT8 ucPlane;  // bits 0-5
    MUINT8 aucPad[3];
    MUINT16 usRegisterBits;  // register in bits 4-8
    MUINT16 usPad;
};
static_assert(sizeof(GsLayoutElement) == 8);
struct GsInputLayout {
    MUINT32 uiCount;
    GsLayoutElement aElements[32];
};

// System-value slots: names 1, 5, 4, 6, 8, 7, 9; outputs add registers 32
// and 33 after the position slot.
enum GsSystemSlot : MUINT32 {
    kSvPosition = 0,
    kSvScreen = 1,  // output slots only
    kSvClip = 2,    // output slots only
    kSvViewportIndex = 3,
    kSvRenderTargetIndex = 4,
    kSvVertexId = 5,
    kSvInstanceId = 6,
    kSvPrimitiveId = 7,
    kSvFrontFace = 8,
    kSvSlots = 9,
};

class GsModule : public MObject {
public:
    GsModule() = default;
    virtual ~GsModule() = default;

    // The declarations and the flow table of the parsed program.
    MBOOL Prepare();
    MBOOL ApplyDeclaration(const Sm4Instruction& in);
    MBOOL SetStreamOutputDeclaration(StreamOutputDeclEntry* paEntries, MUINT32 uiCount, MUINT32 uiStride);
    bool HasProgram() const { return Program().Count() != 0; }
    // The program the module runs: its own, or one it is lent (a vertex
    // program run on the CPU belongs to its pipeline).
    const Sm4Program& Program() const { return poLent != nullptr ? *poLent : oProgram; }
    // The render primitive type of the output: 0 points, 2 lines, 5 triangles.
    MUINT32 GetOutputPrimitiveType() const;
    // Input vertices per primitive of the declared input primitive.
    MUINT32 InputVertices() const;

    Sm4Program oProgram;
    const Sm4Program* poLent = nullptr;
    MUINT32 uiInputPrimitive = 0;
    MUINT32 uiOutputTopology = 0;
    MUINT32 uiMaxOut = 0;
    MUINT32 uiGlobalFlags = 0;
    MUINT32 uiTempCount = 0;
    MUINT32 uiOutputMask = 0;
    MUINT32 uiIndexableSize = 0;
    RecordArray<MUINT32> aIndexableBases;
    MUINT32 bSingleBuffer = 1;
    MUINT32 uiStreamStride = 0;
    RecordArray<StreamOutputDeclEntry> aDecl;
    RecordArray<GsOutputRecord> aOutputs;
    SystemValueRecord aInputSv[kSvSlots] = {};
    SystemValueRecord aOutputSv[kSvSlots] = {};
    FlowTable oFlow;
    FlowStack oFrames;

private:
    void SetSystemValue(SystemValueRecord* paSlots, MUINT32 uiName, MUINT32 uiRegister, MUINT32 uiMask);
    MBOOL AddOutputRecord(const Sm4Instruction& in, MUINT32 uiUsage);
};

// Pointers to the four 64-bit query counters a device may supply.
struct GsQueryCounters {
    MUINT64* pullStreamWritten = nullptr;
    MUINT64* pullStreamNeeded = nullptr;
    MUINT64* pullGsPrimitives = nullptr;
    MUINT64* pullGsInvocations = nullptr;
};

struct GsViewport {
    float fHalfWidth, fNegHalfHeight, fDepthRange, fCentreX, fCentreY, fMinDepth;
};

struct StreamOutputSlot {
    MUINT8* pbWrite;
    RsDrawResource* poBuffer;
    MUINT32 uiSize;
    MUINT32 uiStride;
    MUINT32 uiOffset;
    MUINT32 bMapped;
    RsDrawLock oLock;
};

// One run of a vertex program on the CPU over the vertices a draw uses
// (its minimum to its maximum index): each stream feeds one input register
// with the words of its element, missing components reading (0, 0, 0, 1);
// output register j of vertex v goes to plane j at 16 x (v - minimum);
// constant buffer b is read from its mapping, elements past its count as 0.
struct CpuVertexStream {
    const MUINT8* pbData;  // element 0 of the stream (its offset applied)
    MUINT64 ullBytes;      // readable bytes from pbData
    MUINT32 uiStride;
    MUINT32 uiElementBytes;  // at most 16
    MUINT32 uiRegister;
    MUINT32 bPerInstance;
    MUINT32 uiDivisor;
};

struct CpuVertexRun {
    static constexpr MUINT32 kStreams = 16;
    static constexpr MUINT32 kPlanes = 32;
    static constexpr MUINT32 kConstantBuffers = 15;

    const Sm4Program* poProgram;
    MUINT32 uiMinIndex;
    MUINT32 uiMaxIndex;
    MUINT32 uiInstance;
    // Subtracted from a vertex's number for its vertex id: the minimum in
    // a draw without indices, whose ids count its elements from 0.
    MUINT32 uiIdBase;
    MUINT32 uiStreamCount;
    CpuVertexStream aStreams[kStreams];
    MUINT32 uiPlaneCount;
    MUINT32 uiCapacity;  // vertices each plane holds
    MUINT8* apPlane[kPlanes];
    const GsVec4* apConstants[kConstantBuffers];
    MUINT32 auiConstantCount[kConstantBuffers];
};

struct GsOutputPlane {
    MUINT8* pbWrite;
    MUINT32 uiCapacity;
    MUINT32 uiStride;
    MUINT32 uiWritten;
};

class GsEmulator : public MObject {
public:
    static constexpr MUINT32 kConstantBuffers = 15;
    static constexpr MUINT32 kTargets = 5;
    static constexpr MUINT32 kViewports = 16;
    static constexpr MUINT32 kNone = 0xFFFFFFFFu;
    // Instructions one invocation may run before it is ended.
    static constexpr MUINT32 kMaxSteps = 1u << 20;

    GsEmulator();
    ~GsEmulator();
    GsEmulator(const GsEmulator&) = delete;
    GsEmulator& operator=(const GsEmulator&) = delete;

    MBOOL Init(RsContextHolder* poHolder);
    // The register block is given only to devices that run geometry shaders
    // on the CPU; tests build one directly.
    MBOOL AllocateRegisters();

    // Modules by handle.
    MBOOL CreateSm40Shader(const MUINT32* puiHandle, const MUINT32* puiTokens, MUINT32* puiSizeOut,
                           StreamOutputDeclEntry* paDecl, MUINT32 uiDeclCount, MUINT32 uiStride,
                           MUINT32 uiTokenBytes = TokenReader::kUnknownSize);
    MBOOL DeleteShader(MUINT32 uiHandle);
    MBOOL SetShader(MUINT32 uiHandle);
    GsModule* FindModule(MUINT32 uiHandle) const;
    MBOOL HasShader() const { return m_poCurrent != nullptr; }
    const GsModule* CurrentModule() const { return m_poCurrent; }
    MBOOL HasProgram() const { return m_poCurrent != nullptr && m_poCurrent->HasProgram(); }
    MBOOL HasStreamOutput() const { return m_poCurrent != nullptr && m_poCurrent->aDecl.Size() != 0; }
    MBOOL WritesSelectorOutputs() const { return m_bWritesSelector; }
    MUINT32 GetOutputPrimitiveType() const {
        return m_poCurrent != nullptr ? m_poCurrent->GetOutputPrimitiveType() : 0;
    }
    MBOOL ModuleWritesPosition(MUINT32 uiHandle) const;

    // Setters.
    MBOOL SetConstants(MUINT32 uiSlot, MUINT32 uiCount, const GsVec4* paValues);
    MBOOL SetResource(MUINT32 uiSlot, RsTexture* poTexture) { return m_oTextures.SetResource(uiSlot, poTexture); }
    MBOOL SetSampler(MUINT32 uiSlot, const MUINT32* puiState) { return m_oTextures.SetSampler(uiSlot, puiState); }
    MBOOL SetStreamOutputTarget(MUINT32 uiSlot, RsDrawResource* poBuffer, MUINT32 uiOffset);
    MBOOL SetViewports(MUINT32 uiCount, const GsStateBlock::Viewport* paViewports);
    MBOOL SetScissorRects(MUINT32 uiCount, const MINT32 (*paRects)[4]);
    void GetViewportRect(MINT32* paiOut) const;
    void GetScissorRect(MINT32* paiOut) const;
    MUINT32 GetViewportIndex() const { return m_uiViewportIndex; }
    MUINT32 GetRenderTargetIndex() const { return m_uiRenderTargetIndex; }

    // Per-draw state.
    MBOOL UpdateFromState(GsStageState* poStage, MUINT32* puiDrawStateWord);
    MBOOL RefreshOutputPrimitiveType(GsStageState* poStage);

    // The run.
    MBOOL SetInputBuffer(RsDrawResource* p) {
        m_poInput = p;
        return p != nullptr;
    }
    MBOOL SetInputLayout(const GsInputLayout* p) {
        m_poLayout = p;
        return p != nullptr;
    }
    void SetOutputBuffer(RsDrawResource* p) { m_poOutput = p; }
    RsDrawResource* OutputBuffer() const { return m_poOutput; }
    MBOOL Run(MUINT32 uiType, MUINT32* puiCount);
    MBOOL FinishRun();
    MUINT32 VerticesSent() const { return m_uiVerticesSent; }
    MBOOL MapStreamOutputBuffers(MUINT32 uiType);
    void UnmapStreamOutputBuffers();
    void ResetAssembly() {
        m_uiAssembly = 0;
        m_uiParity = 1;
    }
    void EmitVertex();

    // Runs a vertex program over a draw's vertices through the interpreter
    // (flow control, arithmetic and constant reads as for a geometry
    // shader; emission and texture instructions fail it). 0 without a
    // register block, for a range the planes cannot hold, for streams,
    // registers or planes out of their tables, inside a suspended geometry
    // run (the register block is shared), or when an instruction fails.
    MBOOL RunVertexProgram(const CpuVertexRun& roRun);

    // The interpreter.
    MBOOL ExecuteProgram();
    MBOOL ExecuteInstruction(const Sm4Instruction& in, MUINT32* puiPc);
    CpuTextureBindings& Textures() { return m_oTextures; }

    GsRegisters* Registers() const { return m_poRegisters; }
    GsQueryCounters m_oCounters;
    MUINT64 m_ullPrimitivesSent = 0;

private:
    struct ModuleEntry {
        MUINT32 uiHandle;
        GsModule* poModule;
    };

    MUINT32 FindEntry(MUINT32 uiHandle) const;
    MBOOL LoadSources(GsVec4* paScratch, const Sm4Instruction& in, MUINT32 uiFirst, MUINT32 uiCount);
    MBOOL ExecuteTexture(const Sm4Instruction& in);
    MBOOL StoreResult(GsVec4* paScratch, const Sm4Instruction& in, MUINT32 uiFirst, MUINT32 uiCount);
    MBOOL ResolveIndex(const Sm4Operand& o, MUINT32 uiIndex, MUINT32* puiOut);
    MBOOL ReadRelativeIndex(const Sm4Operand& o, MUINT32* puiOut);
    const GsVec4* ReadRegister(const Sm4Operand& o, MUINT32 idx0, MUINT32 idx1, bool* pbOk);
    MBOOL OpenInputBuffer();
    MBOOL OpenOutputBuffer();
    void SetUpFirstWindow();
    void AdvanceInputPrimitive();
    void AdvanceInputVertex();
    void SendPrimitive();
    void ViewportTransform(const GsVec4& p, GsVec4* d, MUINT32 vi) const;
    static void ComputeClipCode(const GsVec4& p, GsVec4* d);
    void WriteOutputVertex(const GsVec4* paVertex);
    void WriteStreamOutputVertex(const GsVec4* const* papRegisters);
    MBOOL RunStreamOutputOnly(MUINT32 uiType, MUINT32* puiCount);
    void Store(MUINT32 uiSlot);
    MUINT32 SelectorValue(MUINT32 uiSlot, bool* pbPresent) const;

    RsContextHolder* m_poHolder = nullptr;
    GsRegisters* m_poRegisters = nullptr;
    GsVec4 m_oZero{};
    RecordArray<GsVec4> m_aConstants[kConstantBuffers];
    RecordArray<GsVec4> m_aImmediate;
    GsModule* m_poCurrent = nullptr;
    CpuTextureBindings m_oTextures;
    GsVec4 m_aScratch[10];
    GsVec4 m_oImmediateValue{};  // an immediate or index operand read as a register

    // Buffers.
    RsDrawResource* m_poInput = nullptr;
    RsDrawResource* m_poOutput = nullptr;
    const GsInputLayout* m_poLayout = nullptr;
    RsDrawLock m_oInputLock{};
    RsDrawLock m_oOutputLock{};
    MUINT32 m_bInputLocked = 0;
    MUINT32 m_bOutputLocked = 0;
    MUINT32 m_uiInputCapacity = 0;                         // vertices of each input plane
    MUINT32 m_uiInputVertices = 0;                         // vertices the draw supplies
    const GsVec4* m_apVertex0[GsRegisters::kInputs] = {};  // register r of the window's base vertex

    // Primitive assembly.
    GsVec4 m_aSlots[9][GsRegisters::kOutputs];
    MUINT32 m_uiAssembly = 0;
    MUINT32 m_uiParity = 1;
    MUINT32 m_uiEmitted = 0;
    MUINT32 m_uiVerticesSent = 0;
    MUINT32 m_uiType = 0;
    MUINT32 m_uiPrimitive = 0;  // input primitive of the draw being run
    MUINT32 m_uiPrimitives = 0;

    // Stream output.
    StreamOutputSlot m_aTargets[kTargets] = {};
    GsOutputPlane m_aPlanes[GsRegisters::kOutputs] = {};
    MUINT32 m_bStreamActive = 0;
    MUINT32 m_uiMaxPrimitives = 0;
    MUINT64 m_ullMappedPrimitives = 0;  // sent since the buffers were mapped

    GsViewport m_aViewports[kViewports] = {};
    MUINT32 m_uiViewportCount = 0;
    MINT32 m_aaiScissor[kViewports][4] = {};
    MUINT32 m_uiScissorCount = 0;
    MUINT32 m_uiViewportIndex = kNone;
    MUINT32 m_uiRenderTargetIndex = kNone;
    MUINT32 m_bWritesSelector = 0;

    MUINT32 m_bSuspended = 0;
    MUINT32 m_bNearlyFull = 0;
    MUINT32 m_uiPc = 0;
    MUINT32 m_uiHeldBack = 0;
    MUINT32 m_uiCallDepth = 0;
    MUINT32 m_uiSteps = 0;

    RecordArray<ModuleEntry> m_aModules;  // ordered by handle

    // The vertex program's run: its module (declarations and flow table of
    // the lent program), the run and one vertex's inputs.
    GsModule* m_poVertexModule = nullptr;
    const CpuVertexRun* m_poVertexRun = nullptr;
    GsVec4 m_aVertexInputs[GsRegisters::kInputs] = {};
};
