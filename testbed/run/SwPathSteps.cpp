// r7v-run step of the software vertex path: a context switched to
// GL_FEEDBACK draws a fan, a line loop, a rectangle and an array draw inside
// an orthographic view, whose primitives come back in the feedback buffer;
// GL_SELECT records a hit with its depth range; back in GL_RENDER the
// hardware path draws again.
#include <cstdio>
#include <vector>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "testbed/board/BoardGlCapabilities.h"
#include "testbed/gl/HeadlessCoreLink.h"
#include "testbed/run/RunSteps.h"

namespace tb {

namespace {

// Token counts of a GL_3D feedback buffer: points, lines, polygons.
struct Tokens {
    MUINT32 points = 0, lines = 0, polygons = 0;
    bool ok = true;
};
Tokens Count(const std::vector<GLfloat>& b, GLint n) {
    Tokens t;
    for (GLint i = 0; i < n && t.ok;) {
        const GLenum e = static_cast<GLenum>(b[i++]);
        if (e == 0x701) {
            t.points += 1;
            i += 3;
        } else if (e == 0x702 || e == 0x707) {
            t.lines += 1;
            i += 6;
        } else if (e == 0x703) {
            t.polygons += 1;
            i += 1 + 3 * static_cast<GLint>(b[i]);
        } else {
            t.ok = false;
        }
    }
    return t;
}

}  // namespace

bool RunSoftwarePath() {
    HeadlessGL oGL(BoardGlCapabilities());
    GLContext* poContext = oGL.Up() ? ICDCreateContext(kFormatDoubleD24S8) : nullptr;
    if (poContext == nullptr || !ICDMakeCurrent(poContext, 64, 48)) {
        std::printf("   no context could be made current\n");
        ICDDeleteContext(poContext);
        return false;
    }
    bool bOk = true;
    GlDeviceAggregate* poDevice = poContext->m_poDevice;

    // Every vertex below inside the view volume.
    GLEntry::glMatrixMode(0x1701);  // GL_PROJECTION
    GLEntry::glOrtho(-1, 6, -1, 26, -1, 1);
    GLEntry::glMatrixMode(0x1700);

    std::vector<GLfloat> afFeedback(4096);
    GLEntry::glFeedbackBuffer(static_cast<GLsizei>(afFeedback.size()), 0x0601, afFeedback.data());  // GL_3D
    GLEntry::glRenderMode(0x1C01);
    GLEntry::glBegin(6);  // a fan of 6 vertices: 4 triangles
    for (int k = 0; k < 6; ++k) GLEntry::glVertex2f(GLfloat(k), GLfloat(k * k));
    GLEntry::glEnd();
    const bool bSoftware = poContext->m_poCurrentRecord->directDrawTable == poDevice->GetSoftwareVertexPath();
    GLEntry::glBegin(2);  // a loop of 5: 5 lines
    for (int k = 0; k < 5; ++k) GLEntry::glVertex3f(GLfloat(k), 1.0f, 0.5f);
    GLEntry::glEnd();
    GLEntry::glRectf(0, 0, 1, 1);  // a polygon of 4: 2 triangles
    const GLfloat afPoints[6] = {1, 2, 3, 4, 5, 6};
    GLEntry::glVertexPointer(2, 0x1406, 0, afPoints);
    GLEntry::glEnableClientState(0x8074);
    GLEntry::glDrawArrays(0, 0, 3);  // 3 points
    GLEntry::glDisableClientState(0x8074);
    const GLint iValues = GLEntry::glRenderMode(0x1C00);
    const Tokens t = Count(afFeedback, iValues);
    std::printf("   GL_FEEDBACK on the software path (%s): %d values, %u points, %u lines, %u triangles\n",
                bSoftware ? "current" : "NOT current", iValues, t.points, t.lines, t.polygons);
    bOk = bOk && bSoftware && t.ok && t.points == 3 && t.lines == 5 && t.polygons == 6;

    GLuint auiHits[16] = {};
    GLEntry::glSelectBuffer(16, auiHits);
    GLEntry::glRenderMode(0x1C02);
    GLEntry::glInitNames();
    GLEntry::glPushName(42);
    GLEntry::glBegin(4);
    GLEntry::glVertex3f(0, 0, 0.25f);
    GLEntry::glVertex3f(1, 0, 0.5f);
    GLEntry::glVertex3f(0, 1, 0.75f);
    GLEntry::glEnd();
    const GLint iHits = GLEntry::glRenderMode(0x1C00);
    std::printf("   GL_SELECT: %d hit, names %u, depth 0x%08X to 0x%08X, name %u\n", iHits, auiHits[0], auiHits[1],
                auiHits[2], auiHits[3]);
    bOk = bOk && iHits == 1 && auiHits[0] == 1 && auiHits[3] == 42 && auiHits[1] < auiHits[2];

    GLEntry::glBegin(4);
    GLEntry::glVertex2f(0, 0);
    GLEntry::glVertex2f(1, 0);
    GLEntry::glVertex2f(0, 1);
    GLEntry::glEnd();
    const bool bHardware = poContext->m_poCurrentRecord->directDrawTable == poDevice->GetVertexPath();
    std::printf("   back in GL_RENDER the %s path draws; error 0x%X\n", bHardware ? "hardware" : "WRONG",
                GLEntry::glGetError());
    bOk = bOk && bHardware;

    ICDMakeCurrent(nullptr, 0, 0);
    ICDDeleteContext(poContext);
    return bOk;
}

}  // namespace tb
