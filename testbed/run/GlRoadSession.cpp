/*
 * Brings the GL side up around one current context and takes it down again, in two forms:
 * GlRoadSession performs the steps itself, while GlLinkSession relies on its HeadlessGL member and
 * a given core link. Both work on the single WGLICDLink instance, so sessions must not overlap. A
 * failed step leaves the context null, and the destructor still runs.
 */
#include "testbed/run/GlRoadSession.h"

#include "Common/ICD/GL/API/ExtensionRegistry.h"
#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDispatchBringUp.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "testbed/board/BoardGlCapabilities.h"
#include "testbed/gl/HeadlessCoreLink.h"
#include "testbed/run/RenderBoards.h"

namespace tb {

GlRoadSession::GlRoadSession(const GlRoadOptions& o) {
    // Static because the link keeps using it after this constructor returns.
    static HeadlessCoreLink s_oOsLayer;
    GlobalAllocator::Acquire();
    AddStandardPixelFormats();
    WGLICDLink& l = WGLICDLink::Instance();
    l.m_oPrimaryCaps = BoardGlCapabilities();
    l.allAdaptersNonPowerOfTwo = 1;
    l.SetDevice(o.device != nullptr ? o.device : &s_oOsLayer);
    // Without shaderTables the shader start-up is skipped and only the dispatch bring-up decides.
    const bool bOk =
        (!o.shaderTables || (ShBuildBuiltInTables() && ShStartup())) && BringUpDispatch(l.m_oPrimaryCaps, 1, 1);
    m_poContext = bOk ? ICDCreateContext(kFormatDoubleD24S8) : nullptr;
    if (m_poContext != nullptr && !ICDMakeCurrent(m_poContext, o.width, o.height)) {
        ICDDeleteContext(m_poContext);
        m_poContext = nullptr;
    }
}

GlRoadSession::~GlRoadSession() {
    WGLICDLink& l = WGLICDLink::Instance();
    ICDDeleteContext(m_poContext);
    // The contexts' buffer sets live on the board: they go with it.
    l.DropAllBuffers();
    BindCurrentContext(&DefaultCurrentRecord);
    ExtensionRegistry::DestroyInstance();
    DeleteContextKeys();
    WGLPixelFormatMgr::Instance().Reset();
    l.SetDevice(nullptr);
    // Last, mirroring Acquire at the start of the constructor.
    GlobalAllocator::Release();
}

GlDeviceAggregate* GlRoadSession::Device() const { return m_poContext != nullptr ? m_poContext->m_poDevice : nullptr; }

GlDeviceRecord* GlRoadSession::Record() const {
    GlDeviceAggregate* d = Device();
    return d != nullptr ? d->CoreRecord() : nullptr;
}

GlLinkSession::GlLinkSession(GLCoreLink* poLink, IGLCoreLink* poDevice, MUINT32 uiFormat, MINT32 iWidth, MINT32 iHeight,
                             const char* pszContextCheck)
    : m_oGl(BoardGlCapabilities()) {
    WGLICDLink& l = WGLICDLink::Instance();
    l.SetCoreLink(poLink);
    l.SetDevice(poDevice);
    if (!RenderCheck(m_oGl.Up() && l.Init() != 0, "the GL side up on the board's link")) return;
    m_poContext = ICDCreateContext(uiFormat);
    const bool bCurrent = m_poContext != nullptr && ICDMakeCurrent(m_poContext, iWidth, iHeight);
    // RenderCheck comes first so that a failure is reported even when there is no context to
    // delete.
    if (!RenderCheck(bCurrent, pszContextCheck) && m_poContext != nullptr) {
        ICDDeleteContext(m_poContext);
        m_poContext = nullptr;
    }
}

GlLinkSession::~GlLinkSession() {
    WGLICDLink& l = WGLICDLink::Instance();
    if (m_poContext != nullptr) {
        // The context is released as current before it is deleted.
        ICDMakeCurrent(nullptr, 0, 0);
        ICDDeleteContext(m_poContext);
    }
    // The contexts' buffer sets live on the board: they go with it.
    l.DropAllBuffers();
    l.Teardown();
    // m_oGl is destroyed after this body, so the link is handed back its device in place of the
    // caller's.
    l.SetDevice(&m_oGl.link);
    l.SetCoreLink(nullptr);
}

}  // namespace tb
