// The GL device's draw submission: the part of a context's device object
// that stands between the vertex paths and the render core. It translates
// GL primitive modes into hardware primitive types, sets the per-draw state
// of its render context, queues small indexed draws into a batch of 100
// records and runs every draw once per destination pass (DrawPassList).
// Its draws run under the device lock: DrawRange and FlushDrawRecords take
// it themselves, the other draws expect their caller to hold it.
#pragma once

#include "Common/ICD/OS/WDDM/GLDrawPasses.h"
#include "WDDM/Context/RsContext.h"
#include "WDDM/Draw/RsDrawRecord.h"
#include "WDDM/Interface/RsDrawDevice.h"
#include "core/runtime/MTypes.h"

class GLCoreLink;
class RsDrawEngine;
struct GLErrorRecord;

// GL primitive modes 0-12 (10 to 12 the GL side's own) to the render core's
// hardware primitive types.
inline constexpr MUINT32 kGlModeCount = 13;
inline constexpr MUINT8 kGlModeToPrimitive[kGlModeCount] = {0, 2, 3, 4, 5, 6, 7, 9, 10, 14, 5, 5, 13};
// The mode word that ends a primitive list {mode, pair count, pairs}.
inline constexpr MUINT32 kPrimitiveListEnd = 0x7FFFFFF;

// The queued draws of a context: up to 100 records of seven words (stream
// offset, first value, a word not set, second value, index source, buffer
// handle, hardware primitive type), in the render core's record layout.
struct GlDrawRecordBatch {
    static constexpr MUINT32 kRecords = 100;
    DrawSubRecord aoRecords[kRecords];
    MUINT32 uiCount = 0;
    MUINT32 uiBufferHandle = 0;
};
static_assert(sizeof(DrawSubRecord) == 7 * 4, "a draw record is seven words");

// The occlusion queries of the GL context that owns a device record, as its
// flush collects them: which query ids the context knows, its result area
// (a count word, then entries of an id and 15 result words, within 500
// bytes) and the update of a query's result.
class GlQueryResults {
public:
    static constexpr MUINT32 kAreaBytes = 500;
    static constexpr MUINT32 kEntryWords = 16;
    static constexpr MUINT32 kMaxEntries = (kAreaBytes - 4) / (kEntryWords * 4);
    static_assert(kMaxEntries == 7, "seven entries fit the result area");

    virtual bool InFlight() = 0;
    virtual bool Knows(MUINT32 uiId) = 0;
    virtual MUINT32* ResultArea() = 0;  // kAreaBytes
    virtual void Deliver(MUINT32 uiId, MUINT32 uiResult) = 0;

protected:
    ~GlQueryResults() = default;
};

class GlDeviceRecord {
public:
    GlDeviceRecord() = default;
    ~GlDeviceRecord() { Free(); }
    GlDeviceRecord(const GlDeviceRecord&) = delete;
    GlDeviceRecord& operator=(const GlDeviceRecord&) = delete;

    // The device part on a link: the main render context current, no passes.
    void Init(GLCoreLink* poLink);
    void Free();
    // The batch the record's draws queue into; the passes start on the current context.
    MUINT32 AttachUploadRecord(GlDrawRecordBatch* poBatch);
    // Makes the main or the auxiliary render context current on the link.
    MUINT32 UseMainHwContext();
    MUINT32 UseAuxHwContext();

    // Only the primitive type of a GL mode (modes past 12 are ignored).
    void SetPrimitiveMode(MUINT32 uiMode);
    // A primitive list of entries {GL mode, pair count n, n pairs} ending
    // with the mode word 0x7FFFFFF, drawn from stream 0 at offset uiStream.
    void SubmitPrimitiveList(MUINT32 uiStream, const MUINT32* puiList);
    // The vertices first to end of the bound streams (takes the device lock).
    void DrawRange(MUINT32 uiFirst, MUINT32 uiEnd, MUINT32 uiBound);
    // Queues one indexed draw; the 101st flushes the 100 before it first.
    void QueueDrawRecord(MUINT32 uiHandle, MUINT32 uiMode, MUINT32 uiStreamOffset, MUINT32 uiSecond,
                         MUINT32 uiRecordHandle, MUINT32 uiFirst, MUINT32 uiIndexSource);
    // Draws the queued records (takes the device lock).
    void FlushDrawRecords();
    // One draw of a buffer object's or a DMA buffer's vertices.
    void SubmitDraw(MUINT32 uiCount, MUINT32 uiMode, MUINT32 uiHandle, MUINT32 uiIndexSource, MUINT32 uiValue,
                    MUINT32 bBufferObject);

    // The destination passes; then the first pass's targets bound. The first
    // result other than 1 ends the binding and is answered.
    MUINT32 SetFramebufferTargets(MUINT32 uiCount, const DrawPass* poPasses);
    // Targets 0 to count - 1 from the records {handle, a word not read,
    // level, face}; with a count of at most 3 the rest cleared; then the
    // depth buffer. The depth step's result.
    struct TargetRecord {
        MUINT32 uiHandle, uiUnused, uiLevel, uiFace;
    };
    MUINT32 SetRenderTargets(MUINT32 uiCount, MUINT32 bDepth, MUINT32 uiDepthHandle, MUINT32 uiDepthLevel,
                             const TargetRecord* poTargets);
    // Samplers 28 and above are vertex samplers: 28 binds vertex sampler 0 (257).
    MUINT32 SetTexture(MUINT32 uiSampler, MUINT32 uiHandle);
    void SetSamplerState(MUINT32 uiSampler, MUINT32 uiState, MUINT32 uiValue);
    // A stage's state below 15 (the render context's stage extras), the
    // stage adjusted as for samplers.
    void SetTextureStageState(MUINT32 uiStage, MUINT32 uiState, MUINT32 uiValue);
    // A buffer object's contents replaced from offset 0.
    MUINT32 UploadBufferData(MUINT32 uiHandle, MUINT32 uiSize, const void* pvData);
    // The queued draws, then the submission of the render context's command
    // buffer: 0 on success, 1 on failure. With queries of the owning context
    // in flight, the finished ones of the engine's table that the context
    // knows (at most seven) are collected before the submission and handed
    // their results after a successful one; the rest wait for the next flush.
    MUINT32 Flush(GlQueryResults* poQueries = nullptr);
    // A texture's clear value, kept when its format holds it.
    void SetTextureClearValue(MUINT32 uiHandle, MUINT32 uiValue);

    // The list buffer at a list-table index draws itself once per pass
    // (nothing when there is none); a second stream from a DMA buffer when
    // its handle is not 0.
    void DrawListBuffer(MUINT32 uiIndex, MUINT32 uiSecondOffset, MUINT32 uiSecondHandle);
    // The draw engine's clear of flags bits 0-2 over one rectangle, once per
    // pass; with flags bit 4 the surface of the handle (the accumulation
    // buffer) is also filled in the rectangle with the fill value (red,
    // green, blue, alpha).
    void Clear(MUINT32 uiFlags, MUINT32 uiColour, MUINT32 uiDepth, MUINT32 uiStencil, const RsClearRect& roRect,
               const float* pfFill = nullptr, MUINT32 uiSurfaceHandle = 0);
    // Occlusion queries of the draw engine's query table (type 9); false when the table refuses.
    bool CreateOcclusionQuery(MUINT32 uiId);
    bool BeginQuery(MUINT32 uiId);
    bool EndQuery(MUINT32 uiId);
    bool DeleteQuery(MUINT32 uiId);

    // One quad over a rectangle {left, top, a word not read, right, bottom}:
    // four vertices {x, y, z, w, a, b, c, d, s, t} (left-bottom, right-bottom,
    // right-top, left-top; s from e or g, t from f or h) drawn as GL_QUADS
    // from stream 0, at the stride the three layout words give. The caller
    // holds the device lock; a failed draw marks the link.
    struct ScreenQuad {
        MINT32 aiRect[5];
        float afDepth[2];
        float afColour[4];
        float afTexture[4];  // e, f, g, h
        MUINT32 auiLayout[3];
    };
    void DrawScreenQuad(const ScreenQuad& roQuad);
    // The vertex size in words of three layout words.
    static MUINT32 QuadVertexWords(const MUINT32 auiLayout[3]);

    // Render-context forwarders: each passes its arguments to the current
    // render context unchanged (the kind flag picks the vertex family).
    // A program from a descriptor and an object-code stream of so many
    // bytes; the compile result is also stored through the out pointer.
    MUINT32 CreateProgram(const ShaderDescriptor* poDesc, MUINT32 bVertex, const MUINT32* puiTokens, MUINT32 uiBytes,
                          MUINT32* puiResult) {
        const MUINT32 r = bVertex ? m_poContext->CreateVertexProgramFromStream(poDesc, puiTokens, uiBytes)
                                  : m_poContext->CreatePixelShaderFromStream(poDesc, puiTokens, uiBytes);
        if (puiResult != nullptr) *puiResult = r;
        return r;
    }
    MBOOL CreateVertexShader(MUINT32* puiHandle, const ShaderDescriptor* poDesc, const void* pvData) {
        return m_poContext->CreateVertexShader(puiHandle, poDesc, pvData);
    }
    MBOOL SetProgram(MUINT32 uiHandle, MUINT32 bVertex) {
        return bVertex ? m_poContext->SetVertexProgram(uiHandle) : m_poContext->SetPixelShader(uiHandle);
    }
    MBOOL DeleteProgram(MUINT32 uiHandle, MUINT32 bVertex) {
        return bVertex ? m_poContext->DeleteVertexProgram(uiHandle) : m_poContext->DeletePixelShader(uiHandle);
    }
    MBOOL SetVertexShader(MUINT32 uiHandle) { return m_poContext->SetVertexShader(uiHandle); }
    MBOOL DeleteVertexShader(MUINT32 uiHandle) { return m_poContext->DeleteVertexShader(uiHandle); }
    MBOOL SetProgramObject(MUINT32 uiHandle) { return m_poContext->SetPixelShaderObject(uiHandle); }
    MBOOL DeleteProgramObject(MUINT32 uiHandle) { return m_poContext->DeletePixelShaderObject(uiHandle); }
    // Constant records {first, count, data, a word not read}, one call each.
    struct ConstantRecord {
        MUINT32 uiFirst, uiCount;
        const void* pvData;
        MUINT32 uiUnused;
    };
    void SetVertexShaderConstants(const ConstantRecord* poRecords, MUINT32 uiRecords) {
        for (MUINT32 i = 0; i < uiRecords; ++i)
            m_poContext->SetVertexShaderConstants(poRecords[i].uiFirst, poRecords[i].uiCount, poRecords[i].pvData, 0);
    }
    void SetPixelShaderConstants(const ConstantRecord* poRecords, MUINT32 uiRecords) {
        for (MUINT32 i = 0; i < uiRecords; ++i)
            m_poContext->SetPixelShaderConstants(poRecords[i].uiFirst, poRecords[i].uiCount, poRecords[i].pvData, 0);
    }
    // The window's clip rectangle and rectangle from the same four values, then its mode.
    MBOOL SetWindow(MINT32 iLeft, MINT32 iTop, MINT32 iRight, MINT32 iBottom, MUINT32 uiMode) {
        m_poContext->SetWindowClipRect(iLeft, iTop, iRight, iBottom);
        m_poContext->SetWindowRect(iLeft, iTop, iRight, iBottom);
        return m_poContext->SetWindowValue(uiMode);
    }
    void SetRenderState(MUINT32 uiState, MUINT32 uiValue) { m_poContext->SetRenderState(uiState, uiValue); }
    void SetVertexRecord(const MUINT32* puiWords) { m_poContext->SetVertexRecord(puiWords); }
    void SetClipPlane(MUINT32 uiPlane, const float* pfPlane) { m_poContext->SetClipPlane(uiPlane, pfPlane); }
    void SetTransform(MUINT32 uiKind, const float* pfMatrix) { m_poContext->SetTransform(uiKind, pfMatrix); }
    void SetDepthRange(float fScale, float fOffset) { m_poContext->SetGLDepthRangeTransform(fScale, fOffset); }
    void SetScissorRect(MINT32 a, MINT32 b, MINT32 c, MINT32 d) { m_poContext->SetScissorRect(a, b, c, d); }
    void SetColorConstant(float r, float g, float b, float a) { m_poContext->SetBlendColor(r, g, b, a); }
    void SetAmbientColor(const float* pfColour) { m_poContext->SetAmbientColor(pfColour); }
    MBOOL SetLight(MUINT32 uiIndex, const MUINT32* puiLight) { return m_poContext->SetLight(uiIndex, puiLight); }
    MBOOL EnableLight(MUINT32 uiIndex) { return m_poContext->EnableLight(uiIndex); }
    void DisableLight(MUINT32 uiIndex) { m_poContext->DisableLight(uiIndex); }
    // Face 1 front, 2 back, 3 both.
    void SetMaterial(const float* pfMaterial, MUINT32 uiFace) { m_poContext->SetMaterialByFace(pfMaterial, uiFace); }
    void SetColorMaterial(MUINT32 uiFace, MUINT32 uiProperty) { m_poContext->SetColorMaterial(uiFace, uiProperty); }
    // The render context's 32 extended states.
    void SetIndexedFlag(MUINT32 uiIndex, MUINT32 uiValue) { m_poContext->SetExtendedState(uiIndex, uiValue); }
    // The fixed-function constant vector at entry index + offset.
    void SetConstantVector(MUINT32 uiIndex, MUINT32 uiOffset, const float* pfVector) {
        m_poContext->SetPixelStageConstant(uiIndex, uiOffset, pfVector);
    }
    // The 421-word fixed-function fragment state.
    void LoadStateBlock(const FixedFragmentState& roBlock) { m_poContext->SetFixedFragmentState(roBlock); }
    // The eye-space depth limits (1.0, 1.0: the identity mapping).
    void SetFloatPair(float fNear, float fFar) { m_poContext->SetFogRange(fNear, fFar); }
    // The one-bit vertex state (the edge-flag switch): bit 0 of the flag.
    void SetStateBit(MUINT8 ucFlag) { m_poContext->SetVertexFlagA(ucFlag & 1); }

    // The GL error record of the context that owns this record (null: none).
    void SetErrorRecord(GLErrorRecord* poErrors) { m_poErrors = poErrors; }
    // After a draw of engine e failed. A draw its validation refused (state
    // the hardware cannot hold) is lost alone: the owning context records
    // GL_OUT_OF_MEMORY and its later draws go on. Any other failure sets the
    // link's device error.
    void DrawFailed(const RsDrawEngine& e);
    // Whether the record's draws are refused: with several passes over a
    // program of several outputs (gl_FragData) each pass would write the
    // first output. Each refused draw is lost alone and records
    // GL_OUT_OF_MEMORY, as a draw its validation refused; clears still run.
    void RefuseDraws(bool bRefused) { m_bDrawsRefused = bRefused; }
    // The pixel shader each draw pass binds while uiBase is the bound one
    // (DrawPassList::SetShaders).
    void SetPassShaders(MUINT32 uiBase, MUINT32 uiCount, const MUINT32* puiShaders) {
        m_oPasses.SetShaders(uiBase, uiCount, puiShaders);
    }
    bool DrawsRefused() const { return m_bDrawsRefused; }

    RsContext* Context() const { return m_poContext; }
    GLCoreLink* Link() const { return m_poLink; }
    RsContext& MainContext() { return m_oMain; }
    RsContext& AuxContext() { return m_oAux; }
    DrawPassList& Passes() { return m_oPasses; }
    GlDrawRecordBatch* Batch() const { return m_poBatch; }

private:
    // The draw once per destination pass; each failing pass goes to DrawFailed.
    template <class Draw>
    void RunPasses(Draw&& draw, bool bClear = false);
    // True (and GL_OUT_OF_MEMORY recorded) when the draws are refused.
    bool Refused();
    void SubmitRecordBatch();
    RsDrawEngine* Engine() const;

    // The screen quad's vertices stay here: the render context keeps their
    // address as stream 0's client data until the stream is bound again.
    static constexpr MUINT32 kQuadVertexWords = 10, kQuadMaxWords = 40;
    float m_afQuad[4 * kQuadMaxWords] = {};

    GLCoreLink* m_poLink = nullptr;
    GLErrorRecord* m_poErrors = nullptr;
    GlDrawRecordBatch* m_poBatch = nullptr;
    RsContext* m_poContext = nullptr;
    RsContext m_oMain;
    RsContext m_oAux;
    DrawPassList m_oPasses;
    bool m_bDrawsRefused = false;
};
