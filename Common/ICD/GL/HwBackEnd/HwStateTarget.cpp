/*
 * Passes state calls on to the render context selected by m_uiCurrent. Most calls go through
 * Enter, which counts and traces them, checks the lock depth and returns the context. That context
 * may be null: the call is then still counted, and values the target keeps for itself are still
 * stored, but nothing is forwarded. Textures go through the core link instead, and framebuffer
 * targets, pass shaders and draw refusal go to the device record. Callers are expected to hold the
 * device lock exactly once around each call that goes through Enter.
 */
#include "Common/ICD/GL/HwBackEnd/HwStateTarget.h"

#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLCoreLink.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLDeviceRecordLink.h"
#include "WDDM/Context/RsContext.h"
#include "WDDM/Context/RsContextHolder.h"
#include "shader/program/ShaderStore.h"

#include <cstring>

// The index serves only the trace callback and does not affect which context is returned. Callers
// must test the result for null.
RsContext* HwStateTarget::Enter(Family eFamily, MUINT32 uiIndex) {
    m_auiCalls[eFamily] += 1;
    if (m_pfnTrace != nullptr) m_pfnTrace(m_pvWatcher, eFamily, uiIndex);
    // A wrong depth, such as 0 for no lock or 2 for a nested one, is only counted; the call still
    // goes ahead.
    if (DeviceLock::HeldDepth() != 1) m_uiMisLocked += 1;
    m_uiLockHold = DeviceLock::Holds();
    return m_apoContexts[m_uiCurrent];
}

void HwStateTarget::SetRenderState(MUINT32 n, MUINT32 v) {
    if (RsContext* c = Enter(kRenderState, n)) c->SetRenderState(n, v);
}

// The stage arrives already in the render context's numbering when it comes from the shadow's
// writes, so vertex stages are 257 to 260 here. The trace gets the stage, not the type.
void HwStateTarget::SetSamplerState(MUINT32 s, MUINT32 t, MUINT32 v) {
    if (RsContext* c = Enter(kStageState, s)) c->SetSamplerState(s, t, v);
}

void HwStateTarget::SetExtendedState(MUINT32 t, MUINT32 v) {
    if (RsContext* c = Enter(kExtendedState, t)) c->SetExtendedState(t, v);
}

void HwStateTarget::SetStageExtra(MUINT32 s, MUINT32 j, MUINT32 v) {
    if (RsContext* c = Enter(kStageExtra, s)) c->SetSamplerParameter(s, j, v);
}

void HwStateTarget::SetStageTexture(MUINT32 s, MUINT32 uiHandle) {
    RsContext* c = Enter(kStageTexture, s);
    // Kept before the context is tested, so the record is updated even when nothing can be bound.
    // Stages at or above kTextureSlots are not recorded but can still reach the link.
    if (s < kTextureSlots) m_auiStageTextures[s] = uiHandle;
    // The link binds the handle's texture resource (none for 0) to the stage
    // of the render context it has current, which is this target's.
    GLCoreLink* poLink = WGLICDLink::Instance().CoreLink();
    // The link binds into whatever context it has current, so the comparison keeps the handle from
    // landing in another context's stage. When they differ, only the kept copy changes.
    if (c != nullptr && poLink != nullptr && poLink->CurrentContext() == c) poLink->SetTexture(s, uiHandle);
}

void HwStateTarget::SetScissorRect(MINT32 x, MINT32 y, MINT32 w, MINT32 h) {
    if (RsContext* c = Enter(kScissor)) c->SetScissorRect(x, y, w, h);
}

void HwStateTarget::SetWindow(MINT32 x, MINT32 y, MINT32 w, MINT32 h, MUINT32 bFramebufferObject) {
    // Stored before the context test, so the flag is right even with no context.
    m_uiFramebufferBound = bFramebufferObject;
    if (RsContext* c = Enter(kWindow)) {
        // The same rectangle serves as the clip and as the window, so the two cannot drift apart.
        c->SetWindowClipRect(x, y, w, h);
        c->SetWindowRect(x, y, w, h);
        // Whether a framebuffer object is the target: its rows run with
        // GL's y, a window's from the top.
        c->SetWindowValue(bFramebufferObject);
    }
}

// The near and far eye depths reach the context as its fog range; the window depth mapping is set
// separately by SetDepthRange.
void HwStateTarget::SetEyeDepthRange(float fNear, float fFar) {
    if (RsContext* c = Enter(kEyeDepthRange)) c->SetFogRange(fNear, fFar);
}

void HwStateTarget::SetDepthRange(float fScale, float fOffset) {
    if (RsContext* c = Enter(kDepthRange)) c->SetGLDepthRangeTransform(fScale, fOffset);
}

void HwStateTarget::SetFixedFragmentProgram(const FixedFragmentState& roState) {
    if (RsContext* c = Enter(kFragmentProgram)) c->SetFixedFragmentState(roState);
}

void HwStateTarget::SetStageConstant(MUINT32 uiStage, MUINT32 uiSlot, const float* pfVector) {
    if (RsContext* c = Enter(kStageConstant)) c->SetPixelStageConstant(uiStage, uiSlot, pfVector);
}

void HwStateTarget::SetBlendColor(float r, float g, float b, float a) {
    if (RsContext* c = Enter(kBlendColor)) c->SetBlendColor(r, g, b, a);
}

// Material source, ambient, light and material calls all count under the one kLighting family.
void HwStateTarget::SetMaterialSource(MUINT32 uiFace, MUINT32 uiMode) {
    if (RsContext* c = Enter(kLighting)) c->SetColorMaterial(uiFace, uiMode);
}

void HwStateTarget::SetAmbient(const float* pf) {
    if (RsContext* c = Enter(kLighting)) c->SetAmbientColor(pf);
}

void HwStateTarget::EnableLight(MUINT32 uiIndex) {
    if (RsContext* c = Enter(kLighting, uiIndex)) c->EnableLight(uiIndex);
}

void HwStateTarget::DisableLight(MUINT32 uiIndex) {
    if (RsContext* c = Enter(kLighting, uiIndex)) c->DisableLight(uiIndex);
}

void HwStateTarget::SetLight(MUINT32 uiIndex, const MUINT32* puiLight) {
    if (RsContext* c = Enter(kLighting, uiIndex)) c->SetLight(uiIndex, puiLight);
}

void HwStateTarget::SetMaterial(const float* pfMaterial, MUINT32 uiFace) {
    if (RsContext* c = Enter(kLighting)) c->SetMaterialByFace(pfMaterial, uiFace);
}

void HwStateTarget::SetClipPlane(MUINT32 uiPlane, const float* pfPlane) {
    if (RsContext* c = Enter(kClipPlane, uiPlane)) c->SetClipPlane(uiPlane, pfPlane);
}

void HwStateTarget::SetTransform(MUINT32 uiType, const float* pfMatrix) {
    if (RsContext* c = Enter(kTransform, uiType)) c->SetTransform(uiType, pfMatrix);
}

void HwStateTarget::SetVertexShader(MUINT32 uiHandle) {
    if (RsContext* c = Enter(kVertexProgram, uiHandle)) c->SetVertexShader(uiHandle);
}

// Returns false only when the context refuses the shader. With no context, no elements or a count
// of 0 there is nothing to make, and the result is true, so callers do not take it for a refusal.
bool HwStateTarget::CreateVertexShader(MUINT32 uiHandle, MUINT32 uiCount, const void* pvElements) {
    RsContext* c = Enter(kVertexShaderCreate, uiHandle);
    if (c == nullptr || pvElements == nullptr || uiCount == 0) return true;
    const ShaderDescriptor oDesc{uiHandle, uiCount};
    MUINT32 uiMade = 0;
    // The number written to uiMade is not passed on: callers go on using uiHandle, which the
    // descriptor carries.
    return c->CreateVertexShader(&uiMade, &oDesc, pvElements) == MTRUE;
}

void HwStateTarget::SetVertexMode(MUINT32 uiBit) {
    m_uiVertexMode = uiBit;
    if (RsContext* c = Enter(kVertexMode, uiBit)) c->SetEdgeFlagSwitch(uiBit);
}

// The first word is read for the trace before the context is tested, so the pointer must be valid
// even when there is no context.
void HwStateTarget::SetVertexRecord(const MUINT32* puiWords) {
    if (RsContext* c = Enter(kVertexRecord, puiWords[0])) c->SetVertexRecord(puiWords);
}

// A program's own constants (the literal vectors and the counts of its
// loops) live in its link tables: they reach the render context with the
// program, as no uniform update carries them, and again whenever the program
// is selected, as another program may have loaded its own into the same
// registers.
void HwStateTarget::SetGLVertexProgram(MUINT32 uiHandle) {
    RsContext* c = Enter(kProgram, 0);
    if (c == nullptr) return;
    c->SetVertexProgram(uiHandle);
    // The holder and its store may each be absent; the program is then still selected, but its own
    // constants are not loaded.
    if (ShaderStore* s = c->Holder() != nullptr ? c->Holder()->Store() : nullptr)
        s->ApplyVertexShaderConstants(uiHandle);
}

void HwStateTarget::SetGLPixelProgram(MUINT32 uiHandle) {
    // The trace index tells the kinds of program call apart: 0 for vertex, 1 for pixel and 2 for
    // the pair.
    RsContext* c = Enter(kProgram, 1);
    if (c == nullptr) return;
    c->SetPixelShader(uiHandle);
    if (ShaderStore* s = c->Holder() != nullptr ? c->Holder()->Store() : nullptr)
        s->ApplyPixelShaderConstants(uiHandle);
}

// The pair is only remembered here; no render context call is made.
void HwStateTarget::SetGLProgramPair(MUINT32 uiHandle) {
    Enter(kProgram, 2);
    m_uiProgramPair = uiHandle;
}

void HwStateTarget::SetVertexShaderConstants(MUINT32 uiStart, MUINT32 uiCount, const void* pvData) {
    if (RsContext* c = Enter(kVertexConstants, uiStart)) c->SetVertexShaderConstants(uiStart, uiCount, pvData, 0);
}

void HwStateTarget::SetPixelShaderConstants(MUINT32 uiStart, MUINT32 uiCount, const void* pvData) {
    if (RsContext* c = Enter(kPixelConstants, uiStart)) c->SetPixelShaderConstants(uiStart, uiCount, pvData, 0);
}

// Integer vectors count under the same family as the float constants of their stage, so the call
// counts do not tell them apart.
void HwStateTarget::SetVertexShaderIntConstants(MUINT32 uiStart, MUINT32 uiCount, const MINT32* piVectors) {
    if (RsContext* c = Enter(kVertexConstants, uiStart)) c->SetVertexShaderIntConstants(uiStart, uiCount, piVectors);
}

void HwStateTarget::SetPixelShaderIntConstants(MUINT32 uiStart, MUINT32 uiCount, const MINT32* piVectors) {
    if (RsContext* c = Enter(kPixelConstants, uiStart)) c->SetPixelShaderIntConstants(uiStart, uiCount, piVectors);
}

// A query that skips Enter, so it is neither counted nor traced and its lock depth is not checked.
// It returns 0 with a null pointer when a link in the chain is missing. The bounds belong to the
// program's link tables and are not copied, so they must not be used after those tables are gone.
MUINT32 HwStateTarget::GLLoopBounds(MUINT32 uiStage, MUINT32 uiHandle, const LinkLoopBound** ppBounds) const {
    *ppBounds = nullptr;
    const RsContext* c = m_apoContexts[m_uiCurrent];
    const ShaderStore* s = c != nullptr && c->Holder() != nullptr ? c->Holder()->Store() : nullptr;
    if (s == nullptr || uiHandle == 0) return 0;
    // Stage 0 looks up a vertex program; any other value looks up a pixel shader.
    const NotifierC* o = uiStage == 0 ? s->FindVertexProgram(uiHandle, nullptr) : s->FindPixelShader(uiHandle, nullptr);
    const ProgramLinkTables* t = o != nullptr ? o->poLinkTables : nullptr;
    // Tested before the count is read, so a nonzero result always comes with a usable pointer.
    if (t == nullptr || t->pLoopBounds == nullptr) return 0;
    *ppBounds = t->pLoopBounds;
    return t->uiLoopBoundCount;
}

void HwStateTarget::SetRenderTargets(MUINT32 uiCount, const void* pvEntries) {
    RsContext* c = Enter(kRenderTargets, uiCount);
    m_uiTargetCount = uiCount;
    // Each six-word entry carries its own depth surface, so there is no shared one to keep.
    m_uiTargetDepth = 0;
    // The clamp limits only the kept copy; the device record still gets the full count.
    const MUINT32 uiKept = uiCount < kKeptTargets ? uiCount : kKeptTargets;
    // Six 4-byte words an entry, so two entries copy 48 bytes. Null entries leave the kept words
    // as they were.
    if (pvEntries != nullptr) std::memcpy(m_auiTargetWords, pvEntries, uiKept * 6 * 4);
    // The entries are the device record's pass records: without them the
    // record runs its draws over no destination at all, and draws nothing.
    if (c != nullptr && m_poRecord != nullptr)
        LinkSetFramebufferTargets(m_poRecord, uiCount, static_cast<const MUINT32*>(pvEntries));
}

// Goes straight to the device record, without Enter, and does nothing when there is no record.
void HwStateTarget::RefuseDraws(bool bRefused) {
    if (m_poRecord != nullptr) LinkRefuseDraws(m_poRecord, bRefused);
}

void HwStateTarget::SetPassShaders(MUINT32 uiBase, MUINT32 uiCount, const MUINT32* puiShaders) {
    if (m_poRecord != nullptr) LinkSetPassShaders(m_poRecord, uiBase, uiCount, puiShaders);
}

// Takes four-word entries plus one shared depth surface and rewrites them as the six-word pass
// records that SetRenderTargets takes directly. Entries past kKeptTargets get no pass.
void HwStateTarget::SetMultipleRenderTargets(MUINT32 uiCount, const void* pvEntries, MUINT32 uiDepth,
                                             MUINT32 uiDepthLevel) {
    RsContext* c = Enter(kRenderTargets, uiCount);
    m_uiTargetCount = uiCount;
    m_uiTargetDepth = uiDepth;
    const MUINT32 uiKept = uiCount < kKeptTargets ? uiCount : kKeptTargets;
    // The kept words are packed four to an entry here but six in SetRenderTargets, so a reader
    // must know which call came last.
    if (pvEntries != nullptr) std::memcpy(m_auiTargetWords, pvEntries, uiKept * 4 * 4);
    // Without entries the device record keeps its earlier target list, although the kept count and
    // depth have changed.
    if (c == nullptr || m_poRecord == nullptr || pvEntries == nullptr) return;
    // The device draws the list like the single-target one: one pass per
    // colour surface, each over the shared depth surface, so that the one
    // colour the program writes reaches every draw buffer. A buffer of no
    // surface (GL_NONE) has no pass.
    MUINT32 auiPasses[kKeptTargets * 6] = {};
    // Counted apart from i so that skipped buffers leave no gap: colours 7, 0 and 9 give pass 0
    // for 7, pass 1 for 9 and a count of 2.
    MUINT32 uiPasses = 0;
    for (MUINT32 i = 0; i < uiKept; ++i) {
        // {colour, 1, level, face}
        MUINT32 e[4] = {};
        // Copied out bytewise because the entries come as an untyped pointer; each is 16 bytes
        // long.
        std::memcpy(e, static_cast<const MUINT8*>(pvEntries) + i * 16, 16);
        if (e[0] == 0) continue;
        MUINT32* w = &auiPasses[uiPasses++ * 6];
        w[0] = e[0];
        w[1] = uiDepth;
        // Zero together with w[1] when there is no depth surface. With depth 5 at level 0, the
        // entry {9, 1, 2, 0} becomes {9, 5, 1, 2, 0, 0}.
        w[2] = uiDepth != 0 ? 1 : 0;
        w[3] = e[2];
        w[4] = e[3];
        w[5] = uiDepthLevel;
    }
    // When every buffer is without a surface the count is 0, and the record is still told, so the
    // previous targets do not stay in use.
    LinkSetFramebufferTargets(m_poRecord, uiPasses, auiPasses);
}
