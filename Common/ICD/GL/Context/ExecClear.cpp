// glClear: which buffers, the clear values and the rectangle, handed to the
// device in one request under the device lock.
#include <cmath>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/GL/swtnl/SwFragmentOps.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"

namespace {

constexpr GLbitfield kColorBufferBit = 0x4000;
constexpr GLbitfield kDepthBufferBit = 0x0100;
constexpr GLbitfield kStencilBufferBit = 0x0400;
constexpr GLbitfield kAccumBufferBit = 0x0200;

constexpr MUINT32 kClearColor = 0x1;
constexpr MUINT32 kClearDepth = 0x2;
constexpr MUINT32 kClearStencil = 0x4;
constexpr MUINT32 kClearAccum = 0x10;

constexpr MUINT32 kDeviceLockClear = 21;

// One channel: the integer part of value x 255 + 0.5 in double precision, its low 8 bits.
constexpr MUINT32 PackChannel(GLfloat f) {
    return static_cast<MUINT32>(static_cast<MINT64>(static_cast<double>(f) * 255.0 + 0.5)) & 0xFF;
}

MUINT32 PackClearColor(const GLfloat* pfColor) {
    return PackChannel(pfColor[3]) << 24 | PackChannel(pfColor[0]) << 16 | PackChannel(pfColor[1]) << 8 |
           PackChannel(pfColor[2]);
}

static_assert(PackChannel(1.0f) == 0xFF && PackChannel(0.5f) == 0x80 && PackChannel(0.0f) == 0);

}  // namespace

void GLApiExec::glClear(GLbitfield mask) {
    FramebufferState& oFramebuffer = Framebuffer();
    const bool bObject = oFramebuffer.IsObjectBound();
    if (bObject) {
        if (oFramebuffer.Changed()) oFramebuffer.FramebufferStatus(glenum::FRAMEBUFFER_EXT);
        if (!oFramebuffer.m_ucComplete) {
            m_oErrorRecord.Record(glenum::INVALID_FRAMEBUFFER_OPERATION);
            return;
        }
    }
    WGLICDLink& oLink = WGLICDLink::Instance();
    oLink.RestoreIfNeeded();
    if (RenderMode().m_eRenderMode != glenum::RENDER) return;

    GLClearRequest oRequest;
    const MUINT8* pucColorMask = DrawBuffer().colorMask;
    oRequest.colorMask = (pucColorMask[0] ? 1u : 0) | (pucColorMask[1] ? 2u : 0) | (pucColorMask[2] ? 4u : 0) |
                         (pucColorMask[3] ? 8u : 0);
    oRequest.stencilMask = Stencil().front.writeMask;
    // The write masks apply to the clear: a buffer none of whose bits may
    // change is not cleared at all, nor colour when every draw buffer is
    // GL_NONE.
    if ((mask & kColorBufferBit) && oRequest.colorMask != 0 && DrawBuffer().TargetDrawn(0))
        oRequest.flags |= kClearColor;
    if ((mask & kDepthBufferBit) && oFramebuffer.m_ucDepthPresent && Depth().writeMask) oRequest.flags |= kClearDepth;
    if ((mask & kStencilBufferBit) && oFramebuffer.m_ucStencilPresent && (oRequest.stencilMask & 0xFF) != 0)
        oRequest.flags |= kClearStencil;
    const MUINT32 uiAccumHandle = m_poContext != nullptr ? m_poContext->m_auiSurfaceHandles[kHandleAccumulation] : 0;
    if ((mask & kAccumBufferBit) && uiAccumHandle != 0) oRequest.flags |= kClearAccum;
    if (oRequest.flags == 0) return;

    // Pending primitives are drawn before the clear.
    if (m_poCurrentRecord != nullptr && m_poCurrentRecord->directDrawTable != nullptr)
        m_poCurrentRecord->directDrawTable->Flush();

    oRequest.color = PackClearColor(DrawBuffer().clearColor);
    // Buffers of no alpha keep the alpha field of their texels at one, which
    // the board samples when the image is a texture (an RGB texture gives
    // alpha 1, GL 2.0 3.8.13): the clear writes one there whatever the
    // clear colour and the alpha write mask, and draws leave it alone.
    if ((oRequest.flags & kClearColor) && fragop::DrawsOnlyColorWithoutAlpha(*this)) {
        oRequest.color |= 0xFFu << 24;
        oRequest.colorMask |= 8;
    }
    for (MUINT32 k = 0; k < 4; ++k) oRequest.accum[k] = Accum().clear[k];
    oRequest.accumHandle = uiAccumHandle;
    oRequest.depth = static_cast<float>(Depth().clearDepth);
    oRequest.stencil = static_cast<MUINT32>(Stencil().clearStencil);

    // In 64 bits: a scissor box near the 32-bit edge must not wrap.
    const MINT64 iWidth = GetDrawableWidth();
    const MINT64 iHeight = GetDrawableHeight();
    MINT64 x = 0, y = 0, w = iWidth, h = iHeight;
    if (Scissor().enabled) {
        x = Scissor().x;
        y = Scissor().y;
        w = Scissor().width;
        h = Scissor().height;
        if (x + w > iWidth) w -= x + w - iWidth;
        if (y + h > iHeight) h -= y + h - iHeight;
        const AdapterCaps& oCaps = oLink.PrimaryCaps();
        if (oCaps.valid && oCaps.middleThirdClears && !bObject && !(w == iWidth && h == iHeight)) {
            x = x / 3 + iWidth / 3;
            w = w / 3;
        }
    }
    const MINT64 iTop = bObject ? y : iHeight - y - h;
    // The rectangle is kept inside the drawable: a box that lies (partly)
    // outside clears only what it covers, an empty one nothing.
    const MINT64 iLeft = x < 0 ? 0 : x;
    const MINT64 iRight = x + w > iWidth ? iWidth : x + w;
    const MINT64 iClampedTop = iTop < 0 ? 0 : iTop;
    const MINT64 iBottom = iTop + h > iHeight ? iHeight : iTop + h;
    if (iLeft >= iRight || iClampedTop >= iBottom) return;
    oRequest.left = static_cast<MINT32>(iLeft);
    oRequest.top = static_cast<MINT32>(iClampedTop);
    oRequest.right = static_cast<MINT32>(iRight);
    oRequest.bottom = static_cast<MINT32>(iBottom);

    if (m_poDevice == nullptr) return;
    // A texture that is the image of a draw buffer or the object's depth or
    // stencil image takes the clear: its texels are read back from the
    // hardware copy from now on, not from a client copy the clear never
    // reached.
    if (FramebufferObject* poFbo = oFramebuffer.BoundFramebuffer(); poFbo != nullptr && bObject) {
        if (oRequest.flags & kClearColor) {
            const DrawBufferState& db = DrawBuffer();
            for (MUINT32 i = 0; i < db.GetDrawBufferCount(); ++i) {
                MUINT32 uiSlot = 0;
                if (AttachmentSlot(db.GetDrawBuffer(i), &uiSlot) && uiSlot < kColorAttachments &&
                    poFbo->attachments[uiSlot].texture.Get() != nullptr)
                    poFbo->attachments[uiSlot].texture.Get()->renderedTo = 1;
            }
        }
        for (const MUINT32 uiSlot : {kDepthSlot, kStencilSlot}) {
            const MUINT32 uiFlag = uiSlot == kDepthSlot ? kClearDepth : kClearStencil;
            if ((oRequest.flags & uiFlag) && poFbo->attachments[uiSlot].texture.Get() != nullptr)
                poFbo->attachments[uiSlot].texture.Get()->renderedTo = 1;
        }
    }
    DeviceLockGuard oLock(m_poDevice, kDeviceLockClear);
    m_poDevice->Clear(oRequest);
}
