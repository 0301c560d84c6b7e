// The GL device object's setters of hardware state: where the values of the
// hardware state shadows arrive. Each setter forwards to the render context
// of the hardware context in use (the main one, or the auxiliary one of the
// pixel operations) and counts the call by family; with no render context
// bound the call is only counted. Every call is made under the device lock,
// which the caller takes around that call alone: the target notes any call
// that arrives without it or inside a longer hold.
#pragma once

#include "core/runtime/MTypes.h"

class GlDeviceRecord;
class RsContext;
struct LinkLoopBound;
struct FixedFragmentState;

class HwStateTarget {
public:
    // The setter families (the counters' index).
    enum Family : MUINT32 {
        kRenderState,
        kStageState,
        kExtendedState,
        kStageExtra,
        kStageTexture,
        kScissor,
        kWindow,
        kEyeDepthRange,
        kDepthRange,
        kFragmentProgram,
        kStageConstant,
        kBlendColor,
        kLighting,
        kClipPlane,
        kTransform,
        kVertexProgram,
        kVertexMode,
        kProgram,
        kVertexConstants,
        kPixelConstants,
        kRenderTargets,
        kVertexRecord,
        kVertexShaderCreate,
        kFamilies
    };
    static constexpr MUINT32 kTextureSlots = 257 + 16;  // pixel stages, then the vertex stages from 257

    // The render contexts of the main and auxiliary hardware contexts (either
    // may be null), and the device record whose draws the render-target
    // lists direct (null: the lists are only kept).
    void Bind(RsContext* poMain, RsContext* poAux, GlDeviceRecord* poRecord = nullptr) {
        m_apoContexts[0] = poMain;
        m_apoContexts[1] = poAux;
        m_poRecord = poRecord;
    }
    void UseMain() { m_uiCurrent = 0; }
    void UseAux() { m_uiCurrent = 1; }
    RsContext* Current() const { return m_apoContexts[m_uiCurrent]; }

    // Render-context setters, by family. Stage numbers arrive as the render
    // context numbers them (vertex stages from 257).
    void SetRenderState(MUINT32 n, MUINT32 v);
    void SetSamplerState(MUINT32 s, MUINT32 t, MUINT32 v);
    void SetExtendedState(MUINT32 t, MUINT32 v);
    void SetStageExtra(MUINT32 s, MUINT32 j, MUINT32 v);
    // The hardware texture of a stage, by handle (0 none); the link resolves
    // handles to surfaces, the target keeps the last handle of each stage.
    void SetStageTexture(MUINT32 s, MUINT32 uiHandle);
    MUINT32 StageTexture(MUINT32 s) const { return s < kTextureSlots ? m_auiStageTextures[s] : 0; }
    void SetScissorRect(MINT32 x, MINT32 y, MINT32 w, MINT32 h);
    // The window clip rectangle and window rectangle, and whether a
    // framebuffer object is the destination.
    void SetWindow(MINT32 x, MINT32 y, MINT32 w, MINT32 h, MUINT32 bFramebufferObject);
    MUINT32 FramebufferBound() const { return m_uiFramebufferBound; }
    void SetEyeDepthRange(float fNear, float fFar);
    void SetDepthRange(float fScale, float fOffset);
    void SetFixedFragmentProgram(const FixedFragmentState& roState);
    void SetStageConstant(MUINT32 uiStage, MUINT32 uiSlot, const float* pfVector);
    void SetBlendColor(float r, float g, float b, float a);
    void SetMaterialSource(MUINT32 uiFace, MUINT32 uiMode);
    void SetAmbient(const float* pf);
    void EnableLight(MUINT32 uiIndex);
    void DisableLight(MUINT32 uiIndex);
    void SetLight(MUINT32 uiIndex, const MUINT32* puiLight);
    void SetMaterial(const float* pfMaterial, MUINT32 uiFace);
    void SetClipPlane(MUINT32 uiPlane, const float* pfPlane);
    // A transform by the render context's type number (1 modelview, 3
    // projection, 7 their product, 16 + unit texture transforms).
    void SetTransform(MUINT32 uiType, const float* pfMatrix);
    // The hardware vertex shader of a vertex declaration (uiCount 8-byte
    // elements) under a handle; a current shader of the handle is marked changed.
    // False when the render context refuses it (with none bound, or with no
    // elements, nothing is made and nothing refused).
    bool CreateVertexShader(MUINT32 uiHandle, MUINT32 uiCount, const void* pvElements);
    void SetVertexShader(MUINT32 uiHandle);
    // The one-bit vertex mode of the render context's vertex records: the
    // edge-flag switch, whether vertices carry an edge flag.
    void SetVertexMode(MUINT32 uiBit);
    // The seven-word vertex record the render context reads its vertices by.
    void SetVertexRecord(const MUINT32* puiWords);
    MUINT32 VertexMode() const { return m_uiVertexMode; }
    // The hardware programs of the vertex and fragment stages and of the
    // linked pair, by handle (0 none).
    void SetGLVertexProgram(MUINT32 uiHandle);
    void SetGLPixelProgram(MUINT32 uiHandle);
    void SetGLProgramPair(MUINT32 uiHandle);
    MUINT32 ProgramPair() const { return m_uiProgramPair; }
    void SetVertexShaderConstants(MUINT32 uiStart, MUINT32 uiCount, const void* pvData);
    void SetPixelShaderConstants(MUINT32 uiStart, MUINT32 uiCount, const void* pvData);
    // Integer vectors (four each), counted with the stage's constants.
    void SetVertexShaderIntConstants(MUINT32 uiStart, MUINT32 uiCount, const MINT32* piVectors);
    void SetPixelShaderIntConstants(MUINT32 uiStart, MUINT32 uiCount, const MINT32* piVectors);
    // The loops of the GL program of a stage (0 vertex, 1 pixel) under a
    // handle whose counts follow from a uniform: their count, 0 with none.
    // Not a call of the render context: not counted.
    MUINT32 GLLoopBounds(MUINT32 uiStage, MUINT32 uiHandle, const LinkLoopBound** ppBounds) const;
    // The device's render-target operation: entries of six words {colour,
    // depth, in use, layer, face, 0}, or of four {colour, 1, 0, 0} with one
    // depth surface. The target keeps the last list (up to eight entries);
    // either list becomes the bound record's draw passes.
    void SetRenderTargets(MUINT32 uiCount, const void* pvEntries);
    void SetMultipleRenderTargets(MUINT32 uiCount, const void* pvEntries, MUINT32 uiDepth, MUINT32 uiDepthLevel = 0);
    // Whether the bound record refuses its draws over these targets. Not a
    // call of the render context: not counted.
    void RefuseDraws(bool bRefused);
    // The pixel shader each draw pass of the bound record binds while uiBase
    // is the bound one (0 for a pass: uiBase). Not counted either.
    void SetPassShaders(MUINT32 uiBase, MUINT32 uiCount, const MUINT32* puiShaders);
    static constexpr MUINT32 kKeptTargets = 8;
    MUINT32 TargetCount() const { return m_uiTargetCount; }
    const MUINT32* TargetWords() const { return m_auiTargetWords; }
    MUINT32 TargetDepth() const { return m_uiTargetDepth; }
    // The lock hold a call arrived in: it changes whenever the device lock
    // was taken afresh since the previous call.
    MUINT32 LockHold() const { return m_uiLockHold; }

    // Calls of one family, and of all.
    MUINT32 Calls(Family eFamily) const { return m_auiCalls[eFamily]; }
    MUINT32 TotalCalls() const {
        MUINT32 n = 0;
        for (MUINT32 c : m_auiCalls) n += c;
        return n;
    }
    // Calls made without the device lock, or with it held more than once.
    MUINT32 MisLockedCalls() const { return m_uiMisLocked; }
    // A watcher told of every call (family, first index argument) before it
    // is forwarded; null for none.
    using Trace = void (*)(void* pvWatcher, Family eFamily, MUINT32 uiIndex);
    void SetTrace(Trace pfnTrace, void* pvWatcher) {
        m_pfnTrace = pfnTrace;
        m_pvWatcher = pvWatcher;
    }

private:
    RsContext* Enter(Family eFamily, MUINT32 uiIndex = 0);

    RsContext* m_apoContexts[2] = {nullptr, nullptr};
    GlDeviceRecord* m_poRecord = nullptr;
    MUINT32 m_uiCurrent = 0;
    MUINT32 m_auiCalls[kFamilies] = {};
    MUINT32 m_uiMisLocked = 0;
    MUINT32 m_uiFramebufferBound = 0;
    MUINT32 m_uiVertexMode = 0;
    MUINT32 m_uiProgramPair = 0;
    MUINT32 m_uiTargetCount = 0;
    MUINT32 m_uiTargetDepth = 0;
    MUINT32 m_auiTargetWords[kKeptTargets * 6] = {};
    MUINT32 m_uiLockHold = 0;
    Trace m_pfnTrace = nullptr;
    void* m_pvWatcher = nullptr;
    MUINT32 m_auiStageTextures[kTextureSlots] = {};
};
