#include "Common/ICD/OS/Vista/WGLLinkDevice.h"

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"

MUINT32 WGLLinkDevice::AllocateSurfaceId() { return WGLICDLink::Instance().AllocateId(kIdSurface); }

void WGLLinkDevice::FreeSurfaceId(MUINT32 uiId) { WGLICDLink::Instance().FreeId(kIdSurface, uiId); }

MUINT32 WGLLinkDevice::AllocateHardwareContextId() { return WGLICDLink::Instance().AllocateAuxId(); }

void WGLLinkDevice::FreeHardwareContextId(MUINT32 uiId) { WGLICDLink::Instance().FreeAuxId(uiId); }

bool WGLLinkDevice::CreateContextSurfaces(GLContext* poContext, MUINT32 uiWidth, MUINT32 uiHeight) {
    WGLICDLink& oLink = WGLICDLink::Instance();
    if (!oLink.AllocateContextBuffers(poContext, uiWidth, uiHeight)) return false;
    // The creation id, from the fifth pool.
    if (poContext->m_oBinding.m_uiMainHardwareId == 0) {
        poContext->m_oBinding.m_uiMainHardwareId = oLink.AllocateAuxId();
        if (poContext->m_oBinding.m_uiMainHardwareId == 0) {
            oLink.ReleaseContextBuffers(poContext, nullptr);
            return false;
        }
    }
    return true;
}

void WGLLinkDevice::ReleaseContextSurfaces(GLContext* poContext) {
    // The hardware-context ids go with the context's binding.
    WGLICDLink::Instance().ReleaseContextBuffers(poContext, nullptr);
    for (MUINT32& uiHandle : poContext->m_auiSurfaceHandles) uiHandle = 0;
}

DrawableSurfaces WGLLinkDevice::FindDrawable(GLContext* poContext) {
    WGLICDLink& l = WGLICDLink::Instance();
    return {l.ContextBuffer(poContext, WGLICDLink::kSlotFront), l.ContextBuffer(poContext, WGLICDLink::kSlotBack),
            l.ContextBuffer(poContext, WGLICDLink::kSlotDepth), nullptr,
            l.ContextBuffer(poContext, WGLICDLink::kSlotAccum)};
}

void WGLLinkDevice::ReleaseRenderContext(GlRenderContext* poContext) {
    if (m_poCurrent == poContext) m_poCurrent = nullptr;
}

void WGLLinkDevice::Clear(GlRenderContext*, const GLClearRequest& q) {
    m_uiClearRequests += 1;
    GLCurrentRecord* poRecord = ThreadCurrentRecord();
    GLContext* poContext = poRecord != nullptr ? poRecord->context : nullptr;
    if (poContext == nullptr) return;
    GLSurface* poTarget = poContext->GetDrawSurface();
    GLSurface* poDepth = poContext->GetDepthSurface();
    // The colour targets: the window's draw surface, or the images of a
    // framebuffer object's draw buffers, each in its slot: the level and
    // face each attachment names, not the texture's first image.
    ClearImage aoTargets[4] = {{poTarget != nullptr ? poTarget->Id() : 0, 0, 0}, {}, {}, {}};
    ClearImage oDepth = {poDepth != nullptr ? poDepth->Id() : 0, 0, 0};
    GLApiExec& x = poContext->m_oExec;
    FramebufferObject* poFbo = x.Framebuffer().IsObjectBound() ? x.Framebuffer().BoundFramebuffer() : nullptr;
    if (poFbo != nullptr) {
        const DrawBufferState& db = x.DrawBuffer();
        const MUINT32 n = db.GetDrawBufferCount();
        for (MUINT32 i = 0; i < n && i < 4; ++i) {
            const GLenum eBuffer = db.GetDrawBuffer(i);
            if (eBuffer < 0x8CE0 || eBuffer >= 0x8CE0 + kColorAttachments) continue;
            const FramebufferAttachment& a = poFbo->attachments[eBuffer - 0x8CE0];
            if (i != 0) aoTargets[i].handle = poFbo->attachments[eBuffer - 0x8CE0].GetSurface();
            a.StorageImage(&aoTargets[i].level, &aoTargets[i].face);
        }
        oDepth.level = poFbo->attachments[kDepthSlot].StorageLevel();
    }
    ClearOnCore(aoTargets, oDepth, q);
}
