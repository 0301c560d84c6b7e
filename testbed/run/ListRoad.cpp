#include "testbed/run/ListRoad.h"

#include "Common/ICD/GL/API/ExtensionRegistry.h"
#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDispatchBringUp.h"
#include "Common/ICD/GL/API/GLEntryCalls.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Lists/DisplayList.h"
#include "Common/ICD/GL/Lists/GeometryBatch.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "testbed/board/BoardGlCapabilities.h"
#include "testbed/run/GlRoadSession.h"
#include "testbed/run/ForwardingDevice.h"

namespace tb {
namespace {

namespace E = GLEntry;
constexpr GLuint kList = 1;
constexpr GLenum kCompile = 0x1300, kTriangles = 4, kModelView = 0x1700, kDepthTest = 0x0B71, kLess = 0x0201;

// A few state commands and one triangle.
void CompileList() {
    E::glNewList(kList, kCompile);
    E::glEnable(kDepthTest);
    E::glDepthFunc(kLess);
    E::glMatrixMode(kModelView);
    E::glLoadIdentity();
    E::glTranslatef(0.25f, 0.0f, 0.0f);
    E::glColor3f(1.0f, 0.5f, 0.25f);
    E::glBegin(kTriangles);
    E::glVertex3f(-0.5f, -0.5f, 0.0f);
    E::glVertex3f(0.5f, -0.5f, 0.0f);
    E::glVertex3f(0.0f, 0.5f, 0.0f);
    E::glEnd();
    E::glEndList();
}

// The list's nodes and its first batch.
GeometryBatch* Inspect(GLContext* poContext, ListRoadState* poState) {
    GLNameTable* poNames = &poContext->m_oListCompiler.ListTable()->names;
    const DisplayListEntry* poEntry = GLNameTable::Find(poNames, kList);
    const DisplayList* poList = poEntry != nullptr ? static_cast<const DisplayList*>(poEntry->poList) : nullptr;
    GeometryBatch* poBatch = nullptr;
    for (MUINT32* p = poList != nullptr ? poList->FirstNode() : nullptr; p != nullptr; p = DisplayList::NextNode(p)) {
        if (p[0] == listnode::kNextBlock) continue;
        poState->nodes += 1;
        if (listnode::Opcode(p[0]) != DlOpGeometryBatch) continue;
        poState->batches += 1;
        if (poBatch == nullptr) poBatch = GeometryBatch::AtNode(reinterpret_cast<MUINT8*>(p));
    }
    if (poBatch != nullptr) {
        poState->batchVertices = poBatch->VertexCount();
        poState->videoMemory = poBatch->m_bVideoMemory;
        poState->bufferHandle = poBatch->GetBufferHandle();
    }
    return poBatch;
}

}  // namespace

bool CallTrackedListThroughGL(GLCoreLink* poLink, GLDmaBuffer* poVertices, GLDmaBuffer* poMirror, GLDmaBuffer* poList,
                              const ListRoadHooks& roHooks) {
    // Lists tracked, their batches kept in video memory, until the session has ended.
    struct ListOptionsScope {
        DisplayListOptions saved = g_oDisplayListOptions;
        ListOptionsScope() { g_oDisplayListOptions.optionByte = 0; }
        ~ListOptionsScope() { g_oDisplayListOptions = saved; }
    } oListOptions;
    GlRoadSession oSession;
    GLContext* poContext = oSession.Context();
    bool bOk = poContext != nullptr;
    GlDeviceAggregate* poDevice = oSession.Device();
    GlDeviceRecord* poRecord = oSession.Record();
    bOk = bOk && roHooks.bound(roHooks.user, poRecord) && poRecord != nullptr;
    if (bOk) {
        LinkVertexBufferDevice oLinkDevice(poLink, poRecord);
        oLinkDevice.SetVertexSource(poVertices, 0);
        ForwardingDevice oDevice(&oLinkDevice);
        VertexBuffer oBuffer(&oDevice, poVertices, poMirror, poList);
        VertexPath* poPath = poDevice->GetVertexPath();
        bOk = oBuffer.IsUsable();
        if (bOk) {
            oBuffer.AttachContext(poContext);
            poPath->AttachVertexBuffer(&oBuffer);
            const HwStateTarget& t = poDevice->HwState();
            CompileList();
            for (MUINT32 n = 1; bOk && n <= 3; ++n) {
                const MUINT32 uiCalls = t.TotalCalls(), uiDraws = oDevice.bypass.listDraws;
                E::glCallList(kList);
                E::glFinish();
                ListRoadState oState;
                Inspect(poContext, &oState);
                oState.setterCalls = t.TotalCalls() - uiCalls;
                oState.listDraws = oDevice.bypass.listDraws - uiDraws;
                bOk = roHooks.called(roHooks.user, n, poRecord, oState);
            }
            poPath->AttachVertexBuffer(nullptr);
        }
    }
    E::glDeleteLists(kList, 1);
    return bOk;
}

}  // namespace tb
