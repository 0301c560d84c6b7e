// The buffers every GL context draws into (front, back, depth and
// accumulation surfaces in a buffer set per context), their resize and
// release, the screens' front surfaces and the buffer swap that copies the
// drawn buffer onto them.
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Vertex/GLBufferSetPool.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/Vista/WGLPixelFormatMgr.h"
#include "Common/ICD/OS/WDDM/GLDeviceRecordLink.h"
#include "core/runtime/LogPrintf.h"

struct WGLICDLink::BufferSet : MObject {
    GLContext* poContext = nullptr;
    GLSurfaceRef aoSlots[kSetSlots];
};

namespace {

// The device lock's reason for the auxiliary context's set-up.
constexpr MUINT32 kDeviceLockAux = 15;

// The flags word of a context buffer's descriptor: kind in the low byte, then
// the second and third bytes; the top byte's bit 1 marks a multisampled context.
constexpr MUINT32 BufferFlags(MUINT32 uiKind, MUINT32 uiSecond, MUINT32 uiThird, bool bMultisample) {
    return uiKind | uiSecond << 8 | uiThird << 16 | (bMultisample ? 2u << 24 : 0u);
}

struct BufferKind {
    MUINT32 uiFlag;    // the buffer flag
    MUINT32 uiSlot;    // its slot in the set
    MUINT32 uiHandle;  // the context's id word
};
constexpr BufferKind kBuffers[] = {
    {WGLICDLink::kBufferFront, WGLICDLink::kSlotFront, kHandleFront},
    {WGLICDLink::kBufferBack, WGLICDLink::kSlotBack, kHandleBack},
    {WGLICDLink::kBufferDepth, WGLICDLink::kSlotDepth, kHandleDepth},
    {WGLICDLink::kBufferAccum, WGLICDLink::kSlotAccum, kHandleAccumulation},
};

// The depth buffer of a multisampled context lives under its second depth id.
MUINT32 HandleWord(const GLContext* poContext, const BufferKind& k) {
    return k.uiFlag == WGLICDLink::kBufferDepth && poContext->m_ucMultisample ? MUINT32{kHandleMultisampleDepth}
                                                                              : k.uiHandle;
}

GLSurfaceDesc BufferDesc(const BufferKind& k, bool bMultisample, bool b32, MUINT32 w, MUINT32 h) {
    const MUINT32 uiColour = b32 ? 21 : 23;
    switch (k.uiFlag) {
    case WGLICDLink::kBufferFront: return {BufferFlags(9, 0, 0, bMultisample), 0, 1, uiColour, w, h, 0, 0};
    case WGLICDLink::kBufferBack: return {BufferFlags(10, 0, 16, bMultisample), 0, 1, uiColour, w, h, 0, 0};
    case WGLICDLink::kBufferDepth:
        return {BufferFlags(16, 0, 16, bMultisample), 0, 1, bMultisample ? 76u : 75u, w, h, 0, 0};
    default: return {BufferFlags(0, 1, 0, false), 0, 1, 103, w, h, 0, 0};
    }
}

// Draw buffers that present the back buffer, and those that present the front.
bool PresentsBack(GLenum e) {
    return e == glenum::BACK_LEFT || e == glenum::BACK || e == glenum::FRONT_AND_BACK || e == glenum::BACK_RIGHT;
}
bool PresentsFront(GLenum e) {
    return e == glenum::FRONT_LEFT || e == glenum::FRONT || e == glenum::LEFT || e == glenum::FRONT_RIGHT ||
           e == glenum::RIGHT;
}

}  // namespace

WGLICDLink::BufferSet* WGLICDLink::FindBufferSet(GLContext* poContext, bool bCreate) {
    for (MUINT32 i = 0; i < m_oBufferSets.Size(); ++i) {
        auto* s = static_cast<BufferSet*>(m_oBufferSets.At(i));
        if (s->poContext == poContext) return s;
    }
    if (!bCreate) return nullptr;
    BufferSet* s = MNew<BufferSet>();
    if (s == nullptr) return nullptr;
    s->poContext = poContext;
    if (!m_oBufferSets.Append(s)) {
        delete s;
        return nullptr;
    }
    return s;
}

GLSurface* WGLICDLink::ContextBuffer(GLContext* poContext, MUINT32 uiSlot) {
    BufferSet* s = FindBufferSet(poContext, false);
    return s != nullptr && uiSlot < kSetSlots ? s->aoSlots[uiSlot].Get() : nullptr;
}

MUINT8 WGLICDLink::AllocateContextBuffers(GLContext* poContext, MUINT32 uiWidth, MUINT32 uiHeight) {
    WGLPixelFormatMgr& oFormats = WGLPixelFormatMgr::Instance();
    const MINT32 iIndex = oFormats.GetContextFormat(poContext);
    const WGLPixelFormat* poFormat = iIndex >= 0 ? oFormats.Format(iIndex + 1) : nullptr;
    if (poFormat == nullptr) return 0;
    const PIXELFORMATDESCRIPTOR& d = poFormat->descriptor;
    MUINT32 uiFlags = kBufferFront | kBufferDepth;
    if (d.dwFlags & PFD_DOUBLEBUFFER) uiFlags |= kBufferBack;
    if (d.cAccumBits != 0) uiFlags |= kBufferAccum;
    if (uiWidth == 0) uiWidth = 32;
    if (uiHeight == 0) uiHeight = 32;
    ShareContextBuffers(poContext, &uiFlags, true, false, uiWidth, uiHeight);
    for (const BufferKind& k : kBuffers) {
        if (!(uiFlags & k.uiFlag)) continue;
        // An id pool that cannot grow gives 0: the surface then takes its own id.
        poContext->m_auiSurfaceHandles[k.uiHandle] = AllocateId(kIdSurface);
        if (k.uiFlag == kBufferDepth && poContext->m_ucMultisample)
            poContext->m_auiSurfaceHandles[kHandleMultisampleDepth] = AllocateId(kIdSurface);
    }
    // A context without its buffers cannot draw: the failure is the creation's.
    return CreateContextBuffers(poContext, &uiFlags, uiWidth, uiHeight);
}

MUINT8 WGLICDLink::CreateContextBuffers(GLContext* poContext, MUINT32* puiFlags, MUINT32 uiWidth, MUINT32 uiHeight) {
    if (m_ucDoubleSize) {
        uiWidth *= 2;
        uiHeight *= 2;
    }
    BufferSet* s = FindBufferSet(poContext, true);
    if (s == nullptr) {
        ReleaseContextBuffers(poContext, nullptr);
        return 0;
    }
    const bool bMultisample = poContext->m_ucMultisample != 0;
    const bool b32 = WGLPixelFormatMgr::Instance().FrameBufferBpp() != 16;
    for (const BufferKind& k : kBuffers) {
        if (!(*puiFlags & k.uiFlag)) continue;
        const MUINT32 uiWord = HandleWord(poContext, k);
        GLSurface* poSurface = CreateGLSurface(BufferDesc(k, bMultisample, b32, uiWidth, uiHeight), 0,
                                               poContext->m_auiSurfaceHandles[uiWord]);
        if (poSurface == nullptr) {
            ReleaseContextBuffers(poContext, nullptr);
            return 0;
        }
        // A surface that took its own id: the context's word follows it.
        if (poContext->m_auiSurfaceHandles[uiWord] == 0) poContext->m_auiSurfaceHandles[uiWord] = poSurface->Id();
        // The depth buffer is bound by the device when it draws into the set.
        s->aoSlots[k.uiSlot].Assign(poSurface);
    }
    poContext->m_oExec.SetDrawableSize(static_cast<MINT32>(uiWidth), static_cast<MINT32>(uiHeight));
    return 1;
}

void WGLICDLink::ShareContextBuffers(GLContext*, MUINT32*, bool, bool, MUINT32, MUINT32) {
    // The window map that would group contexts is never filled here.
}

MUINT8 WGLICDLink::ResizeContextBuffers(GLContext* poContext, MINT32* piWidth, MINT32* piHeight) {
    const MINT32 w = *piWidth, h = *piHeight;
    if (poContext->m_poDrawable != nullptr || w <= 0 || h <= 0) return 1;
    if (w == poContext->m_oExec.GetDrawableWidth() && h == poContext->m_oExec.GetDrawableHeight()) return 1;
    MUINT32 uiFlags = 0;
    DropBufferSet(poContext, &uiFlags);
    const MUINT8 r = CreateContextBuffers(poContext, &uiFlags, static_cast<MUINT32>(w), static_cast<MUINT32>(h));
    if (r)
        ShareContextBuffers(poContext, &uiFlags, false, true, static_cast<MUINT32>(w), static_cast<MUINT32>(h));
    else
        DropBufferSet(poContext, nullptr);
    return r;
}

void WGLICDLink::DropBufferSet(GLContext* poContext, MUINT32* puiFlags) {
    if (puiFlags != nullptr) *puiFlags = 0;
    for (MUINT32 i = 0; i < m_oBufferSets.Size(); ++i) {
        auto* s = static_cast<BufferSet*>(m_oBufferSets.At(i));
        if (s->poContext != poContext) continue;
        if (puiFlags != nullptr)
            for (const BufferKind& k : kBuffers)
                if (GLSurface* p = s->aoSlots[k.uiSlot].Get(); p != nullptr && p->References() == 1)
                    *puiFlags |= k.uiFlag;
        m_oBufferSets.EraseAt(i);
        delete s;  // the slots drop their references
        return;
    }
}

void WGLICDLink::ReleaseContextBuffers(GLContext* poContext, MUINT32* puiFlags) {
    MUINT32 uiFlags = 0;
    DropBufferSet(poContext, &uiFlags);
    if (puiFlags != nullptr) *puiFlags = uiFlags;
    // Every id the context holds goes back, also one whose surface was never
    // made (a failed creation leaves no stale id behind to be used again).
    for (const BufferKind& k : kBuffers) {
        MUINT32 uiWords[2] = {k.uiHandle, k.uiFlag == kBufferDepth ? MUINT32{kHandleMultisampleDepth} : k.uiHandle};
        for (MUINT32 j = 0; j < (uiWords[0] == uiWords[1] ? 1u : 2u); ++j) {
            MUINT32& uiId = poContext->m_auiSurfaceHandles[uiWords[j]];
            if (uiId != 0) FreeId(kIdSurface, uiId);
            uiId = 0;
        }
    }
}

MUINT8 WGLICDLink::PrepareAuxHwContext(GLContext* poContext) {
    GLContextBinding& b = poContext->m_oBinding;
    if (b.m_uiAuxHardwareId != 0) return 0;
    const MUINT32 uiId = AllocateAuxId();
    if (uiId == 0) return 0;
    GlDeviceAggregate* poDevice = poContext->m_poDevice;
    IGLCoreLink* poLink = Device();
    if (poDevice == nullptr) {
        b.m_uiAuxHardwareId = uiId;
        return 1;
    }
    {
        DeviceLockGuard oLock(poDevice, kDeviceLockAux);
        poDevice->UseAuxHwContext();
        if (poLink != nullptr) poLink->SetCurrentContext(poDevice->CurrentRenderContext());
        // The auxiliary context draws into the context's back buffer with its
        // depth buffer, under the identity as transform 2.
        Mat4f oIdentity;
        oIdentity.SetIdentity();
        poDevice->SetTransform(2, oIdentity);
        poDevice->SetRenderState(166, 0x45000000u);  // 2048.0f
        GlDeviceRecord* poRecord = poDevice->CoreRecord();
        if (poRecord != nullptr && LinkOfRecord(poRecord) == m_poCore) {
            const MUINT32 uiDepth = poContext->m_ucMultisample ? kHandleMultisampleDepth : kHandleDepth;
            LinkPrepareAux(poRecord, poContext->m_auiSurfaceHandles[kHandleBack],
                           poContext->m_auiSurfaceHandles[uiDepth]);
        }
    }
    // The render targets bound again, on the auxiliary context (the
    // emitter takes the device lock itself).
    b.m_uiAuxHardwareId = uiId;
    poContext->m_oEmitter.UpdateRenderTargets(false);
    poDevice->UseMainHwContext();
    if (poLink != nullptr) poLink->SetCurrentContext(poDevice->CurrentRenderContext());
    return 1;
}

void WGLICDLink::SetFrontSurface(MUINT32 uiScreen, GLSurface* poSurface) {
    if (uiScreen >= kFrontSlots) return;
    GLSurface* poOld = m_apoFronts[uiScreen];
    if (poSurface != nullptr) poSurface->AddRef();
    m_apoFronts[uiScreen] = poSurface;
    if (poOld != nullptr) poOld->Release();
}

void WGLICDLink::DropAllBuffers() {
    while (m_oBufferSets.Size() != 0) {
        auto* s = static_cast<BufferSet*>(m_oBufferSets.At(m_oBufferSets.Size() - 1));
        m_oBufferSets.EraseAt(m_oBufferSets.Size() - 1);
        delete s;
    }
    m_oBufferSets.FreeStorage();
    for (MUINT32 i = 0; i < kFrontSlots; ++i) SetFrontSurface(i, nullptr);
    // The contexts' vertex and index buffer sets hold memory on the same board.
    if (GLBufferSetPool* poPool = ContextBufferSetPool()) GLBufferSetPool::DropBuffers(poPool);
}

MUINT8 WGLICDLink::SwapBuffers(GLContext* poContext, MINT32 iX, MINT32 iY, const Rect32* poClips, MUINT32 uiClips,
                               const Rect32* poScreens, MUINT32 uiScreens, MUINT32 uiScreen, MBOOL bMulti, MUINT8,
                               MUINT8) {
    IGLCoreLink* poDevice = Device();
    BufferSet* s = FindBufferSet(poContext, false);
    const GLenum eDraw = poContext->m_oExec.DrawBuffer().GetDrawBuffer(0);
    MUINT32 uiSource;
    if (PresentsBack(eDraw))
        uiSource = kSlotBack;
    else if (PresentsFront(eDraw))
        uiSource = kSlotFront;
    else
        return 0;
    GLSurface* poSource = s != nullptr ? s->aoSlots[uiSource].Get() : nullptr;
    if (poSource == nullptr || poSource->Id() == 0 || poDevice == nullptr) {
        LogPrintf(LOG_LEVEL_ERROR,
                  "Assertion failed: hGLResource != 0, Common/ICD/OS/Vista/WGLICDLinkLinux, 1897, GLboolean "
                  "WGLICDLink::SwapBuffers(MHANDLE, MINT32, MINT32, MRECT32*, MUINT32, MRECT32*, MUINT32, MUINT32, "
                  "MBOOL, GLboolean, GLboolean)\n");
        return 0;
    }
    const MINT32 w = static_cast<MINT32>(poSource->Width()), h = static_cast<MINT32>(poSource->Height());
    for (MUINT32 c = 0; c < uiClips; ++c) {
        for (MUINT32 j = 0; j < uiScreens; ++j) {
            const Rect32& a = poClips[c];
            const Rect32& b = poScreens[j];
            // The clip rectangle within the screen and within the drawable: a
            // rectangle of the GLX module's that reaches past the drawable
            // copies only what the drawn buffer holds.
            MINT32 l = a.left > b.left ? a.left : b.left, r = a.right < b.right ? a.right : b.right;
            MINT32 t = a.top > b.top ? a.top : b.top, btm = a.bottom < b.bottom ? a.bottom : b.bottom;
            if (l < iX) l = iX;
            if (t < iY) t = iY;
            if (r > iX + w) r = iX + w;
            if (btm > iY + h) btm = iY + h;
            GLSurface* poFront = FrontSurface(bMulti ? j : uiScreen);
            if (r > l && btm > t && poFront != nullptr) {
                const GLRectCopy oCopy{poSource->Id(),
                                       poFront->Id(),
                                       {l - iX, t - iY, r - iX, btm - iY},
                                       {l - b.left, t - b.top, r - b.left, btm - b.top}};
                poDevice->CopySurface(oCopy);
            }
            poDevice->Submit();
        }
    }
    GLSurface* poOwnFront = s->aoSlots[kSlotFront].Get();
    if (poOwnFront != nullptr && uiSource == kSlotBack)
        poDevice->CopySurface(GLRectCopy{poSource->Id(), poOwnFront->Id(), {0, 0, w, h}, {0, 0, w, h}});
    poDevice->Submit();
    return 1;
}
