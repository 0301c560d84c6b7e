// Render-target binding: the surfaces the next draws write (the window's
// colour surfaces chosen by the draw buffers, or a framebuffer object's
// attachments) listed and handed to the device, and the state that depends
// on the bound targets.
#include <cstring>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/HwBackEnd/GLHwStateEmitter.h"
#include "Common/ICD/GL/HwBackEnd/HwProgramSource.h"
#include "Common/ICD/GL/HwBackEnd/HwStateTarget.h"
#include "Common/ICD/GL/NeighbourCalls.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/OS/WDDM/GLCoreLink.h"

namespace {

constexpr MUINT32 kDeviceLockEmit = 12;
constexpr MUINT32 kRsStencilWriteMask = 59, kRsColorMask0 = 168, kRsColorMask1 = 190;

// The window's colour surfaces in the order a buffer name lists them.
enum WindowSurface : MUINT32 { kSurfFrontLeft, kSurfBackLeft, kSurfFrontRight, kSurfBackRight, kSurfScreen };

// The surfaces a buffer name covers, in order (at most four).
MUINT32 SurfacesOf(GLenum eBuffer, WindowSurface* peOut) {
    // The order matters because the caller takes only as many surfaces as WindowTargetCount
    // allows. FRONT_AND_BACK lists both left surfaces before the right ones, so a count of 2 takes
    // front left and back left and drops the two right ones.
    switch (eBuffer) {
    case glenum::FRONT_LEFT: peOut[0] = kSurfFrontLeft; return 1;
    case glenum::FRONT_RIGHT: peOut[0] = kSurfFrontRight; return 1;
    case glenum::BACK_LEFT: peOut[0] = kSurfBackLeft; return 1;
    case glenum::BACK_RIGHT: peOut[0] = kSurfBackRight; return 1;
    case glenum::FRONT:
        peOut[0] = kSurfFrontLeft;
        peOut[1] = kSurfFrontRight;
        return 2;
    case glenum::BACK:
        peOut[0] = kSurfBackLeft;
        peOut[1] = kSurfBackRight;
        return 2;
    case glenum::LEFT:
        peOut[0] = kSurfFrontLeft;
        peOut[1] = kSurfBackLeft;
        return 2;
    case glenum::RIGHT:
        peOut[0] = kSurfFrontRight;
        peOut[1] = kSurfBackRight;
        return 2;
    case glenum::FRONT_AND_BACK:
        peOut[0] = kSurfFrontLeft;
        peOut[1] = kSurfBackLeft;
        peOut[2] = kSurfFrontRight;
        peOut[3] = kSurfBackRight;
        return 4;
    default: peOut[0] = kSurfBackLeft; return 1;  // GL_NONE
    }
}

// A texture that is the object's depth or stencil image takes the draws'
// and clears' depth and stencil as the colour images take their colour:
// its texels are read back from the hardware copy.
void MarkDepthImageRendered(FramebufferObject& roFbo) {
    for (MUINT32 uiSlot : {kDepthSlot, kStencilSlot})
        if (roFbo.attachments[uiSlot].texture.Get() != nullptr) roFbo.attachments[uiSlot].texture.Get()->renderedTo = 1;
}

}  // namespace

// Number of list entries a window needs for one buffer name. bDual adds the right surfaces and
// bScreen adds one entry for the screen. For example, LEFT with a screen and no right surfaces
// gives 3: front left, screen, back left. GL_NONE still counts as 1, and a name not listed here
// gives 0.
MUINT32 WindowTargetCount(GLenum eBuffer, bool bDual, bool bScreen) {
    switch (eBuffer) {
    case glenum::FRONT: return bDual || bScreen ? 2 : 1;
    case glenum::FRONT_LEFT: return !bDual && bScreen ? 2 : 1;
    case glenum::FRONT_RIGHT:
    case glenum::BACK_LEFT:
    case glenum::BACK_RIGHT:
    case 0: return 1;
    case glenum::BACK: return bDual ? 2 : 1;
    case glenum::LEFT: return bDual ? 2 : bScreen ? 3 : 2;
    case glenum::RIGHT: return 2;
    case glenum::FRONT_AND_BACK: return bDual ? 4 : bScreen ? 3 : 2;
    default: return 0;
    }
}

// Returns a zeroed list in a buffer that is reused between calls and grows when needed, so a list
// is valid only until the next call with the same index. Growing frees the old block first and
// does not keep its contents. After a failed allocation the capacity is 0, so the next call tries
// again. With a count of 0 the result may be null without any failure, which is why callers test
// the count as well.
template <class Entry>
Entry* GLHwStateEmitter::TargetList(MUINT32 uiIndex, MUINT32 uiCount) {
    TargetBuffer& b = m_aoTargetBuffers[uiIndex];
    // The product is formed in 64 bits so that a large count cannot wrap before it is compared
    // with the capacity and the allocator's 32-bit size.
    const MUINT64 ulBytes = static_cast<MUINT64>(uiCount) * sizeof(Entry);
    if (ulBytes > b.capacity) {
        if (b.data != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(b.data);
        b.data = g_poAllocator != nullptr && ulBytes <= 0xFFFFFFFFu
                     ? g_poAllocator->Alloc(static_cast<MUINT32>(ulBytes))
                     : nullptr;
        b.capacity = b.data != nullptr ? static_cast<MUINT32>(ulBytes) : 0;
        if (b.data == nullptr) return nullptr;
    }
    if (b.data != nullptr && ulBytes != 0) std::memset(b.data, 0, ulBytes);
    return static_cast<Entry*>(b.data);
}

MUINT32 GLHwStateEmitter::WindowSurfaceHandle(MUINT32 uiSurface) const {
    const GLContext* poContext = m_poRecord != nullptr ? m_poRecord->context : nullptr;
    if (poContext == nullptr) return 0;
    switch (uiSurface) {
    case kSurfFrontLeft: return poContext->m_auiSurfaceHandles[kHandleFront];
    case kSurfBackLeft: return poContext->GetSelectedBackHandle();
    default: return 0;  // no right surfaces on this platform
    }
}

// Builds one entry per draw pass, each pairing a colour surface with the depth surface, and
// records in m_auiPassBuffers which draw buffer each pass writes. Buffers without a surface of
// their own are left out, so pass numbers and draw buffer numbers can differ.
void GLHwStateEmitter::UpdateRenderTargets(bool bFlush) {
    if (m_poDevice == nullptr || m_poRecord == nullptr) return;
    GLApiExec& x = *m_poExec;
    const DrawBufferState& db = x.DrawBuffer();
    FramebufferObject* poFbo = x.Framebuffer().BoundFramebuffer();
    if (bFlush && SharedDevice()) m_poDevice->Flush();
    const MUINT32 n = db.GetDrawBufferCount();
    // The low byte is not part of the surface: 0x1203 gives 0x1200, while a word of 0x03 gives 0
    // and counts as no screen surface.
    const MUINT32 uiScreenSurface =
        m_poRecord->context != nullptr ? m_poRecord->context->WindowSurfaceWord() & ~0xFFu : 0;
    const bool bScreen = uiScreenSurface != 0;
    // With several draw buffers and a shader that does not write gl_FragData, the buffers need no
    // shader of their own, so they are bound as one set. The argument is false because the flush
    // was already made above.
    if (n > 1 && x.GlslProgram().HasFragmentShader() && !x.GlslProgram().WritesFragData()) {
        BindRenderSurfaces(false);
        return;
    }
    // This is an upper bound used to size the list. Draw buffers {COLOR0, NONE, COLOR1} give 2,
    // and the loops below lower the count if they skip more.
    MUINT32 uiEntries = 0;
    if (n > 1) {
        for (MUINT32 i = 0; i < n; ++i) uiEntries += db.GetDrawBuffer(i) != 0 ? 1 : 0;
    } else if (poFbo == nullptr) {
        // No context shares its front surface on this platform.
        uiEntries = WindowTargetCount(db.GetDrawBuffer(0), false, bScreen);
    } else {
        uiEntries = 1;
    }
    RenderTargetEntry* po = TargetList<RenderTargetEntry>(0, uiEntries);
    if (po == nullptr && uiEntries != 0) return;
    // Entry k is draw pass k; it writes draw buffer i.
    const auto Pass = [&](MUINT32 k, MUINT32 i) {
        // Passes past kPassBuffers are not recorded. m_uiPassCount is capped at the same limit, so
        // SendPassShaders reads only recorded entries.
        if (k < kPassBuffers) m_auiPassBuffers[k] = i;
    };
    if (poFbo != nullptr) {
        const MUINT32 uiDepth = poFbo->attachments[kDepthSlot].GetSurface();
        const MUINT32 uiDepthLevel = poFbo->attachments[kDepthSlot].StorageLevel();
        MarkDepthImageRendered(*poFbo);
        MUINT32 k = 0;
        for (MUINT32 i = 0; i < n && k < uiEntries; ++i) {
            const GLenum eBuffer = db.GetDrawBuffer(i);
            if (eBuffer == 0) {
                // A framebuffer object whose single draw buffer is GL_NONE may still draw depth,
                // so a scratch surface of the object's size takes the colour place. If that
                // surface cannot be had, the list goes out empty. Among several draw buffers a
                // GL_NONE is simply skipped.
                if (n == 1 && x.Framebuffer().EnsureScratchSurface(poFbo->width, poFbo->height)) {
                    Pass(k, i);
                    po[k++] = {
                        x.Framebuffer().ScratchSurface()->Id(), uiDepth, uiDepth != 0 ? 1u : 0u, 0, 0, uiDepthLevel};
                }
                continue;
            }
            MUINT32 uiSlot = 0;
            // A name that is no colour attachment gets no pass. k then stays behind i, which is
            // why the entry count is set from k after the loop.
            if (!AttachmentSlot(eBuffer, &uiSlot) || uiSlot >= kColorAttachments) continue;
            FramebufferAttachment& a = poFbo->attachments[uiSlot];
            if (a.texture.Get() != nullptr) a.texture.Get()->renderedTo = 1;
            Pass(k, i);
            MUINT32 uiLevel = 0, uiFace = 0;
            a.StorageImage(&uiLevel, &uiFace);
            po[k++] = {a.GetSurface(), uiDepth, uiDepth != 0 ? 1u : 0u, uiLevel, uiFace, uiDepthLevel};
        }
        uiEntries = k;
    } else {
        const MUINT32 uiDepth = m_poRecord->context->m_auiSurfaceHandles[kHandleDepth];
        MUINT32 k = 0;
        for (MUINT32 i = 0; i < n && k < uiEntries; ++i) {
            const GLenum eBuffer = db.GetDrawBuffer(i);
            // A lone GL_NONE is not skipped: SurfacesOf answers back left for it, so the window's
            // depth surface still gets bound.
            if (n > 1 && eBuffer == 0) continue;
            // Four surfaces at most, plus the screen entry that may be inserted below.
            WindowSurface aeSurfaces[5];
            MUINT32 uiSurfaces = SurfacesOf(eBuffer, aeSurfaces);
            // The window on the screen follows the front-left surface of the
            // buffers that show it.
            if (n == 1 && bScreen && aeSurfaces[0] == kSurfFrontLeft && eBuffer != glenum::FRONT_RIGHT) {
                // The shift runs from the end so that nothing is overwritten before it has moved.
                // LEFT turns {front left, back left} into {front left, screen, back left}, the 3
                // entries WindowTargetCount promised. FRONT becomes {front left, screen, front
                // right}, and its count of 2 cuts off the right surface.
                for (MUINT32 j = uiSurfaces; j > 1; --j) aeSurfaces[j] = aeSurfaces[j - 1];
                aeSurfaces[1] = kSurfScreen;
                uiSurfaces += 1;
            }
            // With several draw buffers each one takes only the first surface of its name; a
            // single draw buffer may fill the whole list.
            const MUINT32 uiTake = n > 1 ? 1 : uiEntries;
            for (MUINT32 j = 0; j < uiTake && j < uiSurfaces && k < uiEntries; ++j) {
                // A screen entry pairs the front-left surface with the screen's window surface.
                Pass(k, i);
                if (aeSurfaces[j] == kSurfScreen)
                    po[k++] = {WindowSurfaceHandle(kSurfFrontLeft), uiScreenSurface, 1, 0, 0, 0};
                else
                    po[k++] = {WindowSurfaceHandle(aeSurfaces[j]), uiDepth, 1, 0, 0, 0};
            }
        }
        uiEntries = k;
    }
    {
        DeviceLockGuard oLock(m_poDevice, kDeviceLockEmit);
        Target()->SetRenderTargets(uiEntries, po);
    }
    // Must be set before SendPassShaders, which reads the pass count and the pass buffers.
    m_uiPassCount = uiEntries < kPassBuffers ? uiEntries : kPassBuffers;
    SendPassShaders();
    if (bFlush && SharedDevice()) m_poDevice->Flush();
}

// Gives each pass the shader that writes its draw buffer's gl_FragData output. The table depends
// on both the pixel program and the targets, so it is sent again when either changes: EmitPrograms
// and both binding methods end up here. Without gl_FragData the program handle and the shaders go
// out as 0.
void GLHwStateEmitter::SendPassShaders() {
    MUINT32 auiShaders[kPassBuffers] = {};
    const bool bFragData = m_uiPixelProgram != 0 && m_poExec->GlslProgram().WritesFragData();
    DeviceLockGuard oLock(m_poDevice, kDeviceLockEmit);
    bool bMissing = false;
    for (MUINT32 j = 0; bFragData && j < m_uiPassCount; ++j) {
        // The buffer number, not the pass number, picks the shader: with draw buffers {COLOR0,
        // NONE, COLOR1} the pass buffers are {0, 2}, so pass 1 takes the shader for output 2.
        auiShaders[j] = FragDataPassHandle(m_uiPixelProgram, m_auiPassBuffers[j]);
        if (m_auiPassBuffers[j] != 0 && !m_poDevice->HasShader(auiShaders[j], false)) bMissing = true;
    }
    Target()->SetPassShaders(bFragData ? m_uiPixelProgram : 0, m_uiPassCount, auiShaders);
    // A draw buffer whose shader could not be made (out of memory) would
    // take another output: the draws are refused with GL_OUT_OF_MEMORY.
    Target()->RefuseDraws(bMissing);
}

// Binds the draw buffers as one set. Unlike UpdateRenderTargets, it keeps entry i for draw buffer
// i even when that buffer has no surface; only the pass list is packed.
void GLHwStateEmitter::BindRenderSurfaces(bool bFlush) {
    GLApiExec& x = *m_poExec;
    const DrawBufferState& db = x.DrawBuffer();
    FramebufferObject* poFbo = x.Framebuffer().BoundFramebuffer();
    if (bFlush && SharedDevice()) m_poDevice->Flush();
    const MUINT32 n = db.GetDrawBufferCount();
    MultipleTargetEntry* po = TargetList<MultipleTargetEntry>(1, n);
    if (po == nullptr && n != 0) return;
    MUINT32 uiDepth = 0;
    // Reset only after the list was obtained, so a failed allocation leaves the earlier pass list
    // as it was.
    m_uiPassCount = 0;
    for (MUINT32 i = 0; i < n; ++i) {
        const GLenum eBuffer = db.GetDrawBuffer(i);
        MUINT32 uiColour = 0, uiLevel = 0, uiFace = 0;
        if (poFbo != nullptr) {
            MUINT32 uiSlot = 0;
            if (AttachmentSlot(eBuffer, &uiSlot) && uiSlot < kColorAttachments) {
                FramebufferAttachment& a = poFbo->attachments[uiSlot];
                if (a.texture.Get() != nullptr) a.texture.Get()->renderedTo = 1;
                uiColour = a.GetSurface();
                a.StorageImage(&uiLevel, &uiFace);
            }
        } else if (eBuffer != glenum::NONE) {
            // A GL_NONE entry names no surface: its pass writes nothing.
            const bool bFront = eBuffer == glenum::FRONT_LEFT || eBuffer == glenum::FRONT;
            // One surface per name: FRONT gives front left, and names not tested here, such as
            // BACK, give back left. The right surfaces have handle 0 and so get no pass.
            uiColour = eBuffer == glenum::FRONT_RIGHT  ? WindowSurfaceHandle(kSurfFrontRight)
                       : eBuffer == glenum::BACK_RIGHT ? WindowSurfaceHandle(kSurfBackRight)
                                                       : WindowSurfaceHandle(bFront ? kSurfFrontLeft : kSurfBackLeft);
        }
        po[i] = {uiColour, 1, uiLevel, uiFace};
        // The device makes a pass of each buffer that has a surface.
        if (uiColour != 0 && m_uiPassCount < kPassBuffers) m_auiPassBuffers[m_uiPassCount++] = i;
    }
    uiDepth = poFbo != nullptr ? poFbo->attachments[kDepthSlot].GetSurface()
                               : m_poRecord->context->m_auiSurfaceHandles[kHandleDepth];
    const MUINT32 uiDepthLevel = poFbo != nullptr ? poFbo->attachments[kDepthSlot].StorageLevel() : 0;
    if (poFbo != nullptr) MarkDepthImageRendered(*poFbo);
    {
        DeviceLockGuard oLock(m_poDevice, kDeviceLockEmit);
        Target()->SetMultipleRenderTargets(n, po, uiDepth, uiDepthLevel);
    }
    SendPassShaders();
    if (bFlush && SharedDevice()) m_poDevice->Flush();
}

// Sends only what the dirty bits name, and reads those bits without clearing them.
void GLHwStateEmitter::EmitRenderTargets() {
    NoteNeighbourCall(NeighbourCall::EmitRenderTargets);
    if (CurrentShadow() == nullptr || m_poDevice == nullptr) return;
    GLApiExec& x = *m_poExec;
    const DrawBufferState& db = x.DrawBuffer();
    if (x.m_uiDirtyA & kDirtyScissor) EmitScissor();
    if (db.m_uiDirty & kColorDirtyTargets) UpdateRenderTargets(true);
    // The masks are written again when only the targets changed, because a target that is no
    // longer drawn must get mask 0.
    if (db.m_uiDirty & (kColorDirtyTargets | kColorDirtyMasks)) {
        const MUINT32 uiMask = (db.colorMask[0] ? 1u : 0) | (db.colorMask[1] ? 2u : 0) | (db.colorMask[2] ? 4u : 0) |
                               (db.colorMask[3] ? 8u : 0);
        // Target 0 has a register of its own and targets 1 to 3 follow each other from
        // kRsColorMask1: i = 3 gives 190 + 3 - 1 = 192.
        for (MUINT32 i = 0; i < 4; ++i)
            SetRegister(i == 0 ? kRsColorMask0 : kRsColorMask1 + i - 1, db.TargetDrawn(i) ? uiMask : 0);
    }
    if (x.m_uiDirtyA & kDirtyStencil) SetRegister(kRsStencilWriteMask, x.Stencil().front.writeMask);
}
