// The render context: the complete drawing state a client sets before it
// draws. Setters keep the value they were given in the context's own arrays
// where one exists and write it, packed, into the state groups of the
// context's pipeline, raising the change flags of what they changed and
// stamping the versions of versioned sub-blocks. Setters compare before they
// store: an unchanged value changes nothing.
//
// State numbers follow Direct3D 9 (render states, texture-stage and sampler
// states, transform types and value codes) with the driver's own numbers
// beside them.
#pragma once

#include "WDDM/Interface/RsStateGroups.h"
#include "core/runtime/PtrVector.h"

class RsContextHolder;
class RsPipeline;
struct ShaderDescriptor;
struct GsStateBlock;
using GeometryStageGroup = GsStateBlock;
struct StreamOutputDeclEntry;

// The pool tag of the context's tagged allocations.
inline constexpr MUINT32 kRenderPoolTag = 0x76377220u;  // "r7v " as bytes

// The groups and records a state effect can name.
enum RsGroupId : MUINT8 {
    kGroupMain,
    kGroupFog,
    kGroupVertex,
    kGroupLighting,
    kGroupPixel,
    kGroupRaster,
    kGroupDraw,
    kGroupPixelSetup,
    kGroupNone = 0xFF,
};

// A float constant array: its element count, then the vectors.
struct ConstantArray {
    MUINT32 uiCount;
    MUINT32 auiPad[3];
    Vec4f* Vectors() { return reinterpret_cast<Vec4f*>(this + 1); }
};
static_assert(sizeof(ConstantArray) == 16);

class RsContext : public MObject {
public:
    static constexpr MUINT32 kRenderStates = 256;
    static constexpr MUINT32 kExtendedStates = 32;
    static constexpr MUINT32 kPixelSamplers = 28;
    static constexpr MUINT32 kVertexSamplers = 16;
    static constexpr MUINT32 kFirstVertexSampler = 257;
    static constexpr MUINT32 kStageConstants = 20;
    static constexpr MUINT32 kUserWords = 15;
    static constexpr MUINT32 kStageRecords = 32;
    static constexpr MUINT32 kPixelSamplerRecords = 32;
    static constexpr MUINT32 kVertexSamplerRecords = 17;
    static constexpr MUINT32 kCaptureWords = 35;

    RsContext();
    ~RsContext();
    RsContext(const RsContext&) = delete;
    RsContext& operator=(const RsContext&) = delete;

    // Builds the stores, the pipeline, the draw records and the default
    // texture on the holder; 0 after releasing whatever was built.
    MBOOL Init(RsContextHolder* poHolder);
    // Frees everything Init built; safe on a partly built or released context.
    void Release();

    // -- Numbered states ---------------------------------------------------
    void SetRenderState(MUINT32 uiState, MUINT32 uiValue);
    void SetExtendedState(MUINT32 uiIndex, MUINT32 uiValue);
    void SetSamplerState(MUINT32 uiSampler, MUINT32 uiType, MUINT32 uiValue);
    void WritePixelSamplerState(MUINT32 uiSampler, MUINT32 uiType, MUINT32 uiValue);
    void WriteVertexSamplerState(MUINT32 uiSampler, MUINT32 uiType, MUINT32 uiValue);
    void SetSamplerBorderColor(MUINT32 uiSampler, const MUINT32* puiColour);
    void SetSamplerParameter(MUINT32 uiSampler, MUINT32 uiParameter, MUINT32 uiValue);
    void CopyRenderStates(MUINT32* puiOut) const;
    // The values SetSamplerState would have stored, by type number (35 words).
    void CaptureStageState(MUINT32 n, MUINT32* puiRecord, RsDrawResource** ppoTexture) const;
    void CaptureVertexSamplerState(MUINT32 n, MUINT32* puiRecord, RsDrawResource** ppoTexture) const;
    void CaptureSamplerWords(MUINT32 n, const SamplerRecord& roSampler, MUINT32* puiRecord) const;

    // -- Surfaces and textures -----------------------------------------------
    MBOOL SetRenderTarget(MUINT32 n, RsDrawResource* poSurface);
    MBOOL SetDepthSurface(RsDrawResource* poSurface);
    MBOOL SetSamplerTexture(MUINT32 n, RsDrawResource* poTexture);
    MBOOL SetVertexTexture(MUINT32 n, RsDrawResource* poTexture);
    MBOOL CreateDefaultTexture();
    void ReleaseDefaultTexture();
    MBOOL FillDefaultTexture(const void* pvData);
    MUINT32 QueryTextureLimit();
    void SetLargeDrawFlag(MUINT32 uiCount);

    // -- Streams and draw set-up ---------------------------------------------
    MBOOL SetStreamBuffer(MUINT32 n, RsDrawResource* poBuffer);
    MBOOL SetStreamStride(MUINT32 n, MUINT32 uiStride, MUINT32 uiSecond);
    MBOOL SetStreamClientData(MUINT32 n, const void* pvData, MUINT32 uiStride, MUINT32 uiSize);
    MBOOL SetStreamValue(MUINT32 n, MUINT32 uiValue);
    // Stream n's first element (uiOffset, in vertices) and the byte offset of
    // its data (uiSource).
    MBOOL SetStreamOffset(MUINT32 n, MUINT32 uiOffset, MUINT32 uiSource);
    MBOOL SetIndexSource(RsDrawResource* poBuffer);
    MBOOL SetVertexSource(RsDrawResource* poSource);
    MBOOL SetIndexClientData(const void* pvData, MUINT32 uiSize);
    // The bytes of one index of the index source (2 or 4); a change marks
    // the source changed.
    MBOOL SetIndexSize(MUINT32 uiBytes);
    MBOOL SetPrimitiveType(MUINT32 uiType);
    MBOOL SetPrimitiveTypeForProgram(MUINT32 uiType, MUINT32 uiFlag);
    MBOOL SetDrawCount(MUINT32 n);
    MUINT32 SetPrimitiveCount(MUINT32 uiCount, MUINT32 uiType);
    void SetDrawInstance(MUINT32 a, MUINT32 b);
    void SetDrawSourcePair(MUINT32 a, MUINT32 b);
    void SetDrawBounds(MUINT32 a, MUINT32 b, MUINT32 c, MUINT32 d, MUINT32 e);
    MBOOL CanUseDirectPath();
    MBOOL QueryStreamsReady();

    // -- Transforms ------------------------------------------------------------
    void SetTransform(MUINT32 uiType, const float* pf);
    void SetTransformDouble(MUINT32 uiType, const double* pd);
    void MultiplyTransform(MUINT32 uiType, const float* pf);
    // The stored matrix of a transform type (row by row), or null.
    const Mat4f* Transform(MUINT32 uiType) const;

    // -- Shaders -----------------------------------------------------------------
    MBOOL CreateVertexShader(MUINT32* puiHandle, const ShaderDescriptor* poDesc, const void* pvData);
    MBOOL UpdateVertexShader(MUINT32 uiHandle, const void* pvData, MUINT32 uiSize);
    MBOOL DeleteVertexShader(MUINT32 uiHandle);
    MBOOL SetVertexShader(MUINT32 uiHandle);
    MUINT32 CreateVertexProgram(const ShaderDescriptor* poDesc, const MUINT32* puiTokens, MUINT32 uiBytes, MUINT32 a,
                                MUINT32 b, MUINT32 bWithConstants);
    MUINT32 CreateVertexProgramFromStream(const ShaderDescriptor* poDesc, const MUINT32* puiTokens, MUINT32 uiBytes);
    MBOOL DeleteVertexProgram(MUINT32 uiHandle);
    MBOOL SetVertexProgram(MUINT32 uiHandle);
    void SetVertexRecord(const MUINT32* puiWords);
    MUINT32 CreatePixelShader(const ShaderDescriptor* poDesc, const MUINT32* puiTokens, MUINT32 uiBytes, MUINT32 a,
                              MUINT32 b, MUINT32 bWithConstants);
    MUINT32 CreatePixelShaderFromStream(const ShaderDescriptor* poDesc, const MUINT32* puiTokens, MUINT32 uiBytes);
    MBOOL DeletePixelShader(MUINT32 uiHandle);
    MBOOL SetPixelShader(MUINT32 uiHandle);
    MBOOL SetPixelShaderObject(MUINT32 uiHandle);
    MBOOL UpdatePixelShaderObject(MUINT32 uiHandle, const void* pvData, MUINT32 uiSize);
    MBOOL DeletePixelShaderObject(MUINT32 uiHandle);
    MUINT32 CheckPixelBindings();
    MBOOL SetGeometryProgram(MUINT32 uiHandle);
    MUINT32 CreateGeometryProgram(MUINT32 uiHandle, const MUINT32* puiTokens = nullptr,
                                  MUINT32 uiTokenBytes = 0xFFFFFFFCu, StreamOutputDeclEntry* paDecl = nullptr,
                                  MUINT32 uiDeclCount = 0, MUINT32 uiStride = 0);
    MUINT32 DeleteGeometryProgram(MUINT32 uiHandle);
    MBOOL SetStreamOutputTarget(MUINT32 n, RsDrawResource* poBuffer, MUINT32 uiOffset);
    MUINT32 CreateGsModule(MUINT32 a, MUINT32 b);
    MUINT32 ForwardGsOperationA(MUINT32 a, MUINT32 b);
    MUINT32 ForwardGsOperationB(MUINT32 a, MUINT32 b);

    // -- Constants -------------------------------------------------------------------
    void SetPixelShaderConstants(MUINT32 uiStart, MUINT32 uiCount, const void* pvData, MUINT32 uiZeroCount);
    void SetVertexShaderConstants(MUINT32 uiStart, MUINT32 uiCount, const void* pvData, MUINT32 uiZeroCount);
    void SetPixelShaderBoolConstants(MUINT32 uiStart, MUINT32 uiCount, const MUINT32* puiValues);
    void SetVertexShaderBoolConstants(MUINT32 uiStart, MUINT32 uiCount, const MUINT32* puiValues);
    void SetPixelShaderIntConstants(MUINT32 uiStart, MUINT32 uiCount, const MINT32* piVectors);
    void SetVertexShaderIntConstants(MUINT32 uiStart, MUINT32 uiCount, const MINT32* piVectors);
    void SetPixelStageConstant(MUINT32 uiStage, MUINT32 uiSlot, const float* pfVector);
    void SetFixedFragmentState(const FixedFragmentState& roState);
    void LinkPixelStores(PixelStageGroup* poGroup);
    void LinkVertexStores(VertexStageGroup* poGroup);

    // -- Rectangles, viewports, depth ranges ------------------------------------------
    void SetScissorRect(MINT32 x, MINT32 y, MINT32 w, MINT32 h);
    void SetWindowClipRect(MINT32 x, MINT32 y, MINT32 w, MINT32 h);
    void SetWindowRect(MINT32 x, MINT32 y, MINT32 w, MINT32 h);
    void SetWindowOffset(MINT32 a, MINT32 b);
    MBOOL SetWindowValue(MUINT32 uiValue);
    void SetViewport(MUINT32 n, MINT32 x, MINT32 y, MINT32 w, MINT32 h, float fMin, float fMax);
    void SetViewportCount(MUINT32 uiCount);
    void SetScissorCount(MUINT32 uiCount);
    void SetScissorRectAt(MUINT32 n, MINT32 a, MINT32 b, MINT32 c, MINT32 d);
    void SetDepthRangeTransform(float fScale, float fOffset);
    void SetGLDepthRangeTransform(float fScale, float fOffset);
    void SetFogRange(float fStart, float fEnd);
    void SetBlendColor(float r, float g, float b, float a);

    // -- Lights, materials, clip planes -----------------------------------------------
    void SetAmbientColor(const float* pf);
    void SetColorMaterial(MUINT32 uiFace, MUINT32 uiMode);
    void SetMaterial(const float* pf);
    void SetMaterialByFace(const float* pf, MUINT32 uiFace);
    MBOOL SetLight(MUINT32 uiIndex, const MUINT32* puiLight);
    MBOOL StoreLight(MUINT32 uiIndex, const MUINT32* puiLight);
    MBOOL EnableLight(MUINT32 uiIndex);
    void DisableLight(MUINT32 uiIndex);
    MBOOL UpdateLight(MUINT32 uiIndex, const MUINT32* puiLight, MUINT32 uiPosition);
    void SetClipPlane(MUINT32 i, const float* pf);
    void SetClipPlaneDouble(MUINT32 i, const double* pd);

    // -- Flags and slots ----------------------------------------------------------------
    // Pixel samplers that ask for one draw call over a whole primitive list
    // (a bit per sampler); the draw paths read their union.
    void SetSamplerListDraw(MUINT32 uiSampler, MUINT32 bOn) {
        if (uiSampler >= 32) return;
        m_uiSamplerListDraw = bOn ? m_uiSamplerListDraw | 1u << uiSampler : m_uiSamplerListDraw & ~(1u << uiSampler);
    }
    MUINT32 CollectSamplerFlags() const { return m_uiSamplerListDraw; }
    void SetVertexGroupFlag(MUINT32 v);
    // Whether the vertices carry an edge flag (bit 0 of v); a change marks
    // the vertex shader and record state.
    void SetEdgeFlagSwitch(MUINT32 v);
    MUINT32 EdgeFlagSwitch() const;
    void SetVertexFlagA(MUINT32 v);
    void SetVertexFlagB(MUINT32 v);
    void SetVertexFlagC(MUINT32 v);
    void SetPixelFlagA(MUINT32 v);
    void SetPixelFlagB(MUINT32 v);
    void SetPixelModeBytes(MUINT8 a, MUINT8 b);
    void SetRasterValue(MUINT32 v);
    // Slot objects 1 to 10 (their groups, flags and counters are a table).
    MBOOL SetSlotObject(MUINT32 uiSlot, RsDrawResource* poValue);
    MBOOL SetSlotPair(RsDrawResource* a, RsDrawResource* b);
    MBOOL SetSlotWord(RsDrawResource* poValue);
    MBOOL SetUserWord(MUINT32 n, RsDrawResource* poValue);
    RsDrawResource* GetUserWord(MUINT32 n) const { return n < kUserWords ? m_apUserWord[n] : nullptr; }

    // -- What the pipeline, the key, the holder and the draw engine read ----------------
    RsContextHolder* Holder() const { return m_poHolder; }
    RsPipeline* Pipeline() const { return m_poPipeline; }
    MUINT32 Serial() const { return m_uiSerial; }
    MUINT32 RenderState(MUINT32 n) const {
        return n == 1 ? m_uiStateOne : n < kRenderStates ? m_auiRenderStates[n] : 0;
    }
    MUINT32 ExtendedState(MUINT32 n) const { return n < kExtendedStates ? m_auiExtendedStates[n] : 0; }
    FogStateGroup* Fog() const { return m_poFog; }
    MainStateGroup* Main() const { return m_poMain; }
    VertexStageGroup* Vertex() const { return m_poVertex; }
    LightingGroup* Lighting() const { return m_poLighting; }
    PixelStageGroup* Pixel() const { return m_poPixel; }
    GeometryStageGroup* Geometry() const { return m_poGeometry; }
    RasterGroup* Raster() const { return m_poRaster; }
    DrawSetupRecord* DrawSetup() const { return m_poDrawSetup; }
    VertexFetchRecord* VertexFetch() const { return m_poVertexFetch; }
    PixelSetupRecord* PixelSetup() const { return m_poPixelSetup; }
    OutputSetupRecord* OutputSetup() const { return m_poOutputSetup; }
    RsDrawResource* DefaultTexture() const { return m_poDefaultTexture; }
    ConstantArray* PixelConstants() const { return m_poPixelConstants; }
    ConstantArray* VertexConstants() const { return m_poVertexConstants; }
    ShaderConstantBlock* PixelBlock() const { return m_poPixelBlock; }
    ShaderConstantBlock* VertexBlock() const { return m_poVertexBlock; }
    Vec4f* StageConstants() const { return reinterpret_cast<Vec4f*>(m_poPixelBlock + 1); }
    const PtrVector& LightTable() const { return m_oLightTable; }
    RsLightRecord* Light(MUINT32 n) const {
        return n < m_oLightTable.Size() ? static_cast<RsLightRecord*>(m_oLightTable.At(n)) : nullptr;
    }
    MUINT32 LockMask(MUINT32 n) const { return (m_auiLockMask[n >> 5] >> (n & 31)) & 1; }
    Mat4d* WorldD() { return m_aoWorldD; }

    // The base of a group or record, and the raise of one of its change flags.
    MUINT8* GroupBase(MUINT32 uiGroup) const;
    void RaiseGroupFlag(MUINT32 uiGroup, MUINT32 uiBit);

private:
    MUINT32 m_uiSamplerListDraw = 0;
    MBOOL AllocateStores(MUINT32 uiPixel, MUINT32 uiVertex);
    void CopyDefaultsBack();
    void ApplyStateEffects(MUINT32 uiState, MUINT32 uiValue, bool bExtended);
    void SpecialRenderState(MUINT32 uiState, MUINT32 uiValue);
    void SetBlendEnable(MUINT32 uiValue);
    void SetWriteMask(MUINT32 uiTarget, MUINT32 uiValue, MUINT32 uiFlag);
    // Changes a field of pixel sampler 0 for the legacy render states.
    void SetLegacySampler(const BitField& f, MUINT32 v, MUINT32 uiRecordFlag);
    void SetTexCoordIndex(MUINT32 s, MUINT32 v);
    void WriteSamplerState(SamplerRecord& r, MUINT32 uiType, MUINT32 uiValue, bool bVertex);
    SamplerRecord* SamplerOf(MUINT32 uiSampler, bool* pbVertex) const;
    void AccumulateSampler(SamplerRecord& r, bool bVertex);
    MBOOL SetTextureOf(SamplerRecord& r, RsDrawResource* poTexture);
    void SetConstants(bool bPixel, MUINT32 uiStart, MUINT32 uiCount, const void* pvData, MUINT32 uiZeroCount);
    void SetBoolConstants(bool bPixel, MUINT32 uiStart, MUINT32 uiCount, const MUINT32* puiValues);
    void SetIntConstants(bool bPixel, MUINT32 uiStart, MUINT32 uiCount, const MINT32* piVectors);
    void NoteConstants(bool bPixel, MUINT32 uiKind);
    ShaderConstantBlock* RegisterBlock(bool bPixel, MUINT32* puiStart, MUINT32* puiCount);
    Mat4f* TransformTarget(MUINT32 uiType, Mat4d** ppoDouble, MUINT32* puiCount, MUINT32* puiFlag, MUINT32* puiMaskBit);
    void NoteTransform(MUINT32 uiCount, MUINT32 uiFlag, MUINT32 uiMaskBit);
    void SetRect(MINT32* piRect, MUINT32* puiVersion, MUINT32 uiVersionKind, MINT32 x, MINT32 y, MINT32 w, MINT32 h,
                 MUINT32 uiFlag, bool bGeometry);
    MUINT32 ActiveIndexOf(MUINT32 uiIndex) const;
    void StoreClipPlane(MUINT32 i, bool bZero);
    MBOOL ProgramPrimitiveCounts(MUINT32 n, MUINT32* puiCount, MUINT32* puiExtra);
    bool VertexProgramQualifies() const;
    MBOOL SetSourceBuffer(RsDrawResource* DrawSetupRecord::IndexSource::*pField, RsDrawResource* poBuffer);

    RsContextHolder* m_poHolder = nullptr;
    // The holder's list of the contexts it initialised.
    friend class RsContextHolder;
    RsContext* m_poHolderNext = nullptr;
    RsContext* m_poHolderPrev = nullptr;
    MUINT32 m_auiRenderStates[kRenderStates];
    MUINT32 m_auiExtendedStates[kExtendedStates];
    MUINT32 m_auiLockMask[8];
    MUINT32 m_uiStateOne = 0;
    ConstantArray* m_poPixelConstants = nullptr;
    ShaderConstantBlock* m_poPixelBlock = nullptr;
    Mat4f m_aoWorld[32];
    Mat4f m_oView, m_oProjection, m_oAux;
    Mat4f m_aoTexture[8];
    Mat4d m_aoWorldD[32];
    Mat4d m_oViewD, m_oProjectionD, m_oAuxD;
    Mat4d m_aoTextureD[8];
    ConstantArray* m_poVertexConstants = nullptr;
    ShaderConstantBlock* m_poVertexBlock = nullptr;
    PtrVector m_oLightTable;
    RsDrawResource* m_poDefaultTexture = nullptr;
    RsPipeline* m_poPipeline = nullptr;
    FogStateGroup* m_poFog = nullptr;
    MainStateGroup* m_poMain = nullptr;
    VertexStageGroup* m_poVertex = nullptr;
    LightingGroup* m_poLighting = nullptr;
    PixelStageGroup* m_poPixel = nullptr;
    GeometryStageGroup* m_poGeometry = nullptr;
    RasterGroup* m_poRaster = nullptr;
    DrawSetupRecord* m_poDrawSetup = nullptr;
    VertexFetchRecord* m_poVertexFetch = nullptr;
    PixelSetupRecord* m_poPixelSetup = nullptr;
    OutputSetupRecord* m_poOutputSetup = nullptr;
    MUINT32 m_uiSerial = 0;
    RsDrawResource* m_apUserWord[kUserWords];
};
