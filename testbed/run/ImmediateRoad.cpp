/*
 * Opens a GL session, puts a stack-built vertex buffer over the caller's DMA buffers into the
 * context's hardware path, and draws through the public entry points. Lists the buffer sends pass
 * through a counting wrapper on their way to the caller's device. The wrapper and the drawing
 * helpers add to the same caller-owned counts, so what was asked for can be compared with what
 * arrived. The path must let go of the buffers before the scope that built them ends.
 */
#include "testbed/run/ImmediateRoad.h"

#include <cstdio>

#include "Common/ICD/GL/API/ExtensionRegistry.h"
#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDispatchBringUp.h"
#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Vertex/GLBufferSetPool.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "testbed/board/BoardGlCapabilities.h"
#include "testbed/run/GlRoadSession.h"
#include "testbed/run/ForwardingDevice.h"

namespace tb {
namespace {

// Passes every call on to the board's device and counts lists and ranges.
class CountingDevice final : public ForwardingDevice {
public:
    // The counts are held by reference and only added to, so they must outlive the device and
    // start from zero.
    CountingDevice(VertexBufferDevice* poInner, ImmediateRoadCounts* poCounts)
        : ForwardingDevice(poInner), m_oCounts(*poCounts) {}
    void SubmitPrimitiveList(MUINT32 uiOffset, MUINT32 uiMirror, const MUINT32* puiList) override {
        // A record is two head words followed by r[1] pairs, so one with 3 ranges is 8 words long.
        // The walk stops only at kListTerminator in a record's first word.
        for (const MUINT32* r = puiList; r[0] != kListTerminator; r += 2 + 2 * r[1]) m_oCounts.ranges += r[1];
        m_oCounts.lists += 1;
        m_oInner.SubmitPrimitiveList(uiOffset, uiMirror, puiList);
    }
    void SetVertexStride(MUINT32 uiStride) override {
        m_oCounts.strides += 1;
        m_oInner.SetVertexStride(uiStride);
    }

private:
    ImmediateRoadCounts& m_oCounts;
};

// Vertices from index uiWidenAt on carry a fourth coordinate; passing n keeps one layout
// throughout. Positions fill rows of 64: vertex 130 lands at (2, 2).
void Primitive(GLenum eMode, MUINT32 n, MUINT32 uiWidenAt, ImmediateRoadCounts* poCounts) {
    GLEntry::glBegin(eMode);
    for (MUINT32 i = 0; i < n; ++i) {
        GLEntry::glColor3f(GLfloat(i % 2), GLfloat(i % 3) * 0.5f, 1.0f);
        if (i < uiWidenAt)
            GLEntry::glVertex3f(GLfloat(i % 64), GLfloat(i / 64), 0.5f);
        else
            GLEntry::glVertex4f(GLfloat(i % 64), GLfloat(i / 64), 0.5f, 2.0f);
    }
    GLEntry::glEnd();
    poCounts->vertices += n;
}

// Array draws of a 24-vertex strip: from client memory, from a buffer
// object, and indexed (16-bit indices naming the same vertices).
void ArrayDraws(ImmediateRoadCounts* poCounts) {
    constexpr GLenum kVertexArray = 0x8074, kFloat = 0x1406, kUShort = 0x1403, kArrayBuffer = 0x8892,
                     kStaticDraw = 0x88E4, kTriangleStrip = 0x0005;
    GLfloat afPositions[24 * 3];
    GLushort ausIndices[24];
    for (MUINT32 i = 0; i < 24; ++i) {
        // Each column holds two vertices of the strip: i = 5 gives (2, 9, 0.5).
        afPositions[3 * i] = GLfloat(i / 2);
        afPositions[3 * i + 1] = GLfloat(i % 2) + 8.0f;
        afPositions[3 * i + 2] = 0.5f;
        ausIndices[i] = static_cast<GLushort>(i);
    }
    GLEntry::glVertexPointer(3, kFloat, 0, afPositions);
    GLEntry::glEnableClientState(kVertexArray);
    GLEntry::glDrawArrays(kTriangleStrip, 0, 24);
    GLEntry::glDrawElements(kTriangleStrip, 24, kUShort, ausIndices);
    GLuint uiBuffer = 0;
    GLEntry::glGenBuffers(1, &uiBuffer);
    GLEntry::glBindBuffer(kArrayBuffer, uiBuffer);
    GLEntry::glBufferData(kArrayBuffer, sizeof afPositions, afPositions, kStaticDraw);
    // With a buffer bound the pointer argument is a byte offset, so null means its start. The
    // array keeps this binding, which is why unbinding on the next line does not disturb the draw.
    GLEntry::glVertexPointer(3, kFloat, 0, nullptr);
    GLEntry::glBindBuffer(kArrayBuffer, 0);
    GLEntry::glDrawArrays(kTriangleStrip, 0, 24);
    GLEntry::glDisableClientState(kVertexArray);
    GLEntry::glDeleteBuffers(1, &uiBuffer);
    poCounts->vertices += 3 * 24;
}

}  // namespace

// True means that the context came up and the vertex buffer was usable; judging the counts is left
// to the caller.
bool DrawImmediateThroughGL(VertexBufferDevice* poDevice, GLDmaBuffer* poVertices, GLDmaBuffer* poMirror,
                            GLDmaBuffer* poList, GLDmaBuffer* poIndices, ImmediateRoadCounts* poCounts) {
    GlRoadSession oSession;
    GLContext* poContext = oSession.Context();
    bool bOk = poContext != nullptr;
    if (const GLBufferSet* poSet = bOk ? poContext->m_poBufferSet : nullptr) {
        const GLDmaBuffer* apo[3] = {&poSet->m_oVertices, &poSet->m_oIndices, &poSet->m_oCommands};
        for (MUINT32 i = 0; i < 3; ++i) {
            poCounts->setBytes[i] = static_cast<MUINT32>(apo[i]->End() - apo[i]->Start());
            poCounts->setPlacements[i] = apo[i]->GetAllocationSubtype();
        }
        poCounts->setMirrors = poSet->m_ucVertexMirror + poSet->m_ucCommandMirror;
        // The null test comes first because two null starts would compare equal and report a view
        // that shows nothing.
        poCounts->commandView = poSet->m_oCommands.Start() != nullptr &&
                                poContext->m_oDmaA.Start() == poSet->m_oCommands.Start() &&
                                poContext->m_oDmaA.AllocationHandle() == poSet->m_oCommands.AllocationHandle();
    }
    if (bOk) {
        CountingDevice oDevice(poDevice, poCounts);
        // Declared after the device it points to, so it is destroyed first.
        VertexBuffer oBuffer(&oDevice, poVertices, poMirror, poList);
        VertexPath* poPath = poContext->m_poDevice->GetVertexPath();
        bOk = oBuffer.IsUsable();
        if (bOk) {
            oBuffer.AttachContext(poContext);
            poPath->AttachVertexBuffer(&oBuffer);
            poPath->AttachIndexBuffer(poIndices);
            Primitive(0x0006, 6, 6, poCounts);        // GL_TRIANGLE_FAN
            Primitive(0x0005, 6000, 6000, poCounts);  // GL_TRIANGLE_STRIP across wraps
            Primitive(0x0002, 40, 20, poCounts);      // GL_LINE_LOOP, w = 2 from its 21st vertex
            ArrayDraws(poCounts);
            // Has to run while the buffer is still attached and before the bypass counts are
            // copied, or the last list would be missing from the totals.
            GLEntry::glFinish();
            poCounts->bypass = oDevice.bypass;
            // The path holds the address of a local, so it is detached before that local goes out
            // of scope.
            poPath->AttachVertexBuffer(nullptr);
            poPath->AttachIndexBuffer(nullptr);
        }
    }
    return bOk;
}

}  // namespace tb
