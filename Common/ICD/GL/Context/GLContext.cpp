#include "Common/ICD/GL/Context/GLContext.h"

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/OS/Vista/WGLPixelFormatMgr.h"

bool GLContextBinding::Attach(GLContext* poContext, MINT32 iPixelFormatIndex) {
    GLCurrentRecord* poRecord = MNew<GLCurrentRecord>();
    if (poRecord == nullptr) return false;
    poRecord->Init(nullptr, nullptr, nullptr);
    m_poCurrentRecord = poRecord;
    m_iPixelFormatIndex = iPixelFormatIndex;
    m_poContext = poContext;
    m_ucAttached = 1;
    return true;
}

void GLContextBinding::Release() {
    MDelete(m_poCurrentRecord);
    m_poCurrentRecord = nullptr;
}

GLContext::GLContext()
    : m_oExec(&m_oAttribSink),
      m_oAttribSink(&m_oExec),
      m_oWrapper(&m_oExec),
      m_oInvalidOperationSink(&m_oExec.m_oErrorRecord),
      m_oEmitter(&m_oExec) {
    m_poDevice = MNew<GlDeviceAggregate>(&m_oExec, &m_oAttribSink, &m_oEmitter, &m_oSelection);
    VertexPath::InitSelection(&m_oSelection, &m_oExec, &m_oAttribSink);
}

GLContext::~GLContext() {
    GLCurrentRecord* poRecord = m_oBinding.m_poCurrentRecord;
    // A context destroyed while current on this thread leaves the thread without one.
    if (poRecord != nullptr && ThreadBoundRecord() == poRecord) MakeCurrent(&m_oBinding, false);
    m_poCurrentRecord = nullptr;
    MDelete(m_poDevice);
    m_oBinding.Release();
}

bool GLContext::Initialise() {
    GLCurrentRecord* poRecord = m_oBinding.m_poCurrentRecord;
    if (m_poDevice == nullptr || poRecord == nullptr || !m_oExec.HasState()) return false;
    m_poCurrentRecord = poRecord;
    poRecord->AttachContext(this, &m_oExec, &m_oAttribSink, m_poDevice->GetVertexPath(), &m_oWrapper);
    m_oExec.AttachContext(this, poRecord, m_poDevice);
    m_oEmitter.AttachDevice(poRecord, m_poDevice);
    m_poDevice->Attach(this, poRecord);
    VertexPath::SelectForContext(&m_oSelection, nullptr, poRecord, m_poDevice);
    // Immediate mode: the sink learns its device and record and installs its first modes.
    m_oAttribSink.Bind(&m_poDevice, poRecord);
    return true;
}

bool GLContext::MakeCurrent(GLContextBinding* poBinding, bool bBind) {
    GLCurrentRecord* poRecord = poBinding->m_poCurrentRecord;
    if (bBind) {
        if (poBinding->m_ucCurrent) return false;
        BindCurrentContext(poRecord);
        poBinding->m_ucCurrent = 1;
        return true;
    }
    poBinding->m_ucCurrent = 0;
    poRecord->ReleaseBufferSet();
    poRecord->SaveLiveDispatch();
    BindCurrentContext(&DefaultCurrentRecord);
    return true;
}

void GLContext::Flush() {
    if (m_oExec.InBeginEnd()) {
        m_oExec.m_oErrorRecord.Record(glenum::INVALID_OPERATION);
        return;
    }
    if (m_poCurrentRecord == nullptr) return;
    m_poCurrentRecord->drawTable->Flush();
    m_poDevice->Flush();
}

void GLContext::FlushIfDrawingToFront(bool bForce) {
    if (IsFrontBuffer(m_oExec.DrawBuffer().GetDrawBuffer(0)) || bForce) Flush();
}

MUINT32 GLContext::InvokeDrawableCallback() {
    return m_pfnDrawableCallback != nullptr ? m_pfnDrawableCallback(m_pvDrawableCallbackArgument) : 0;
}

bool GLContext::HasAccumulationBuffer() const {
    const PixelFormatDescriptor* poFormat = WGLPixelFormatMgr::Instance().Describe(m_oBinding.m_iPixelFormatIndex);
    return poFormat != nullptr && poFormat->accumBits != 0;
}
