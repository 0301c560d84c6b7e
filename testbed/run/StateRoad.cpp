/*
 * Draws the same quad three times through the GL entry points and reports after each draw how many
 * device setter calls it caused. A session supplies the context and device record, a vertex buffer
 * over the caller's DMA buffers is attached to the device's vertex path, and the scene state is
 * set once before the loop. Only the third draw changes state first, so the differences in the
 * counters show what each draw sent again. Either hook can end the road by returning false.
 */
#include "testbed/run/StateRoad.h"

#include "Common/ICD/GL/API/ExtensionRegistry.h"
#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDispatchBringUp.h"
#include "Common/ICD/GL/API/GLEntryCalls.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "testbed/board/BoardGlCapabilities.h"
#include "testbed/run/GlRoadSession.h"

namespace tb {
namespace {

namespace E = GLEntry;
constexpr GLenum kLight0 = 0x4000, kLighting = 0x0B50, kQuads = 7, kFront = 0x404;
constexpr GLenum kDiffuse = 0x1201, kPosition = 0x1203, kShininess = 0x1601;
constexpr GLenum kModelView = 0x1700, kProjection = 0x1701;

// Must run once per context, since glScalef and glTranslatef multiply into the current matrix. The
// light position is set before the translation because GL transforms it by the model view current
// at that moment: set afterwards, (1, 2, 3) would land at (2, 4, 6).
void Scene() {
    const GLfloat afPos[4] = {1, 2, 3, 1}, afDiffuse[4] = {0.5f, 0.25f, 0.75f, 1}, afMat[4] = {0.2f, 0.4f, 0.6f, 1};
    E::glLightfv(kLight0, kPosition, afPos);
    E::glLightfv(kLight0, kDiffuse, afDiffuse);
    E::glEnable(kLight0);
    E::glEnable(kLighting);
    E::glMaterialfv(kFront, kDiffuse, afMat);
    E::glMaterialf(kFront, kShininess, 16.0f);
    E::glMatrixMode(kProjection);
    E::glScalef(2.0f, 0.5f, 1.0f);
    E::glMatrixMode(kModelView);
    E::glTranslatef(1.0f, 2.0f, 3.0f);
}

// glFinish completes the draw before the caller reads the setter counters.
void Quad() {
    E::glBegin(kQuads);
    E::glNormal3f(0, 0, 1);
    E::glVertex3f(-0.5f, -0.5f, 0);
    E::glVertex3f(0.5f, -0.5f, 0);
    E::glVertex3f(0.5f, 0.5f, 0);
    E::glVertex3f(-0.5f, 0.5f, 0);
    E::glEnd();
    E::glFinish();
}

}  // namespace

bool DrawLitQuadsThroughGL(GLCoreLink* poLink, GLDmaBuffer* poVertices, GLDmaBuffer* poMirror, GLDmaBuffer* poList,
                           const StateRoadHooks& roHooks) {
    GlRoadSession oSession;
    GLContext* poContext = oSession.Context();
    bool bOk = poContext != nullptr;
    GlDeviceAggregate* poDevice = oSession.Device();
    GlDeviceRecord* poRecord = oSession.Record();
    // The hook is called even with a null record so that it can report it; the road then ends
    // whatever the hook returned.
    bOk = bOk && roHooks.bound(roHooks.user, poRecord) && poRecord != nullptr;
    if (bOk) {
        LinkVertexBufferDevice oLinkDevice(poLink, poRecord);
        oLinkDevice.SetVertexSource(poVertices, 0);
        VertexBuffer oBuffer(&oLinkDevice, poVertices, poMirror, poList);
        VertexPath* poPath = poDevice->GetVertexPath();
        bOk = oBuffer.IsUsable();
        if (bOk) {
            oBuffer.AttachContext(poContext);
            poPath->AttachVertexBuffer(&oBuffer);
            const HwStateTarget& t = poDevice->HwState();
            Scene();
            for (MUINT32 n = 1; bOk && n <= 3; ++n) {
                if (n == 3) {
                    const GLfloat afRed[4] = {1, 0, 0, 1};
                    E::glLightfv(kLight0, kDiffuse, afRed);
                }
                // The counters are running totals, so they are sampled just before the quad and
                // subtracted after it.
                const MUINT32 uiCalls = t.TotalCalls(), uiLighting = t.Calls(HwStateTarget::kLighting);
                Quad();
                bOk = roHooks.drawn(roHooks.user, n, poRecord, t.TotalCalls() - uiCalls,
                                    t.Calls(HwStateTarget::kLighting) - uiLighting);
            }
            // The buffer is local to this block, so the path must let go of it before it is
            // destroyed.
            poPath->AttachVertexBuffer(nullptr);
        }
    }
    return bOk;
}

}  // namespace tb
