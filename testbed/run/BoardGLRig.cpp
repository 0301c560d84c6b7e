/*
 * Runs a caller's body inside a live GL context and measures what its drawing sends to the device.
 * RunOnBoardGL stacks the layers: the vertex buffer submits to a CheckingDevice, which counts
 * vertices and forwards to the link device. A body takes a mark with Now, draws with DrawQuad,
 * then calls Describe, which subtracts the mark from the running totals. The layers are locals of
 * RunOnBoardGL, so the rig's pointers are valid only during the body.
 */
#include "testbed/run/BoardGLRig.h"

#include <cstring>
#include <vector>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/API/GLEntryCalls.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/HwBackEnd/HwStateTarget.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "testbed/run/GlRoadSession.h"

namespace tb {
namespace {

namespace E = GLEntry;
constexpr GLenum k2D = 0x0DE1, kRgba = 0x1908, kRgba8 = 0x8058, kUbyte = 0x1401;

// Used both to send the quad and to recognise it again. The values are exact in binary floating
// point, so CheckingDevice can compare with ==.
const GLfloat kCorners[4][3] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};

void Scene() {
    const GLfloat afPos[4] = {1, 2, 3, 1}, afDiffuse[4] = {0.5f, 0.25f, 0.75f, 1}, afMat[4] = {0.2f, 0.4f, 0.6f, 1};
    E::glLightfv(0x4000, 0x1203, afPos);
    E::glLightfv(0x4000, 0x1201, afDiffuse);
    E::glEnable(0x4000);
    E::glEnable(0x0B50);
    E::glMaterialfv(0x0404, 0x1201, afMat);
    E::glMaterialf(0x0404, 0x1601, 16.0f);
    E::glMatrixMode(0x1701);
    E::glScalef(2.0f, 0.5f, 1.0f);
    E::glMatrixMode(0x1700);
    E::glTranslatef(1.0f, 2.0f, 3.0f);
    // An 8 x 8 RGBA8 texture with its whole mipmap chain.
    E::glBindTexture(k2D, 5);
    // Sized for the largest level, 256 bytes, and reused: each smaller level fills and uploads
    // only the front part.
    std::vector<GLubyte> texels(8 * 8 * 4);
    for (GLint level = 0, n = 8; n >= 1; ++level, n /= 2) {
        // The level offset gives each mipmap different bytes, and the cast wraps at 256: byte 20
        // of level 1 is 220 + 40 = 260, stored as 4.
        for (size_t i = 0; i < size_t(n) * n * 4; ++i) texels[i] = GLubyte(i * 11 + level * 40);
        E::glTexImage2D(k2D, level, kRgba8, n, n, 0, kRgba, kUbyte, texels.data());
    }
    E::glTexParameteri(k2D, 0x2801, 0x2701);  // minification GL_LINEAR_MIPMAP_NEAREST
    E::glTexParameteri(k2D, 0x2800, 0x2600);  // magnification GL_NEAREST
    E::glTexParameteri(k2D, 0x2802, 0x812F);  // wrap s GL_CLAMP_TO_EDGE
    E::glTexParameteri(k2D, 0x2803, 0x2901);  // wrap t GL_REPEAT
    E::glTexEnvi(0x2300, 0x2200, 0x2100);     // GL_MODULATE
    E::glEnable(k2D);
}

}  // namespace

// A record is a first word, a range count, then that many pairs of first vertex and end vertex,
// the end excluded. With count 2 and pairs 0, 4 and 8, 12 it covers eight vertices, and the next
// record starts 2 + 2 * 2 = 6 words on. The position must be the first three floats of a vertex,
// and SetVertexStride must have been called before.
void CheckingDevice::SubmitPrimitiveList(MUINT32 uiOffset, MUINT32 uiMirror, const MUINT32* puiList) {
    for (const MUINT32* r = puiList; r[0] != kListTerminator; r += 2 + 2 * r[1])
        for (MUINT32 i = 0; i < r[1]; ++i)
            for (MUINT32 k = r[2 + 2 * i]; k < r[3 + 2 * i]; ++k) {
                GLfloat p[3];
                std::memcpy(p, m_poDma->Start() + uiOffset + k * m_uiStride, sizeof p);
                vertices += 1;
                for (const auto& c : kCorners)
                    if (p[0] == c[0] && p[1] == c[1] && p[2] == c[2]) {
                        matching += 1;
                        break;
                    }
            }
    // Forwarded after the count, so the positions are read before the inner device gets the list.
    ForwardingDevice::SubmitPrimitiveList(uiOffset, uiMirror, puiList);
}

BoardGLRig::Mark BoardGLRig::Now() const {
    return Mark{device->HwState().TotalCalls(), checking->vertices, checking->matching};
}

HwRoadQuad BoardGLRig::Describe(const Mark& roFrom) const {
    HwRoadQuad q;
    const TextureObject* po = context->m_oExec.Texture().ObjectOfTarget(k2D);
    if (po != nullptr && po->HardwareImage() != nullptr) q.textureHandle = po->HardwareImage()->Id();
    if (po != nullptr) {
        // Three 2-bit filter fields are followed by two 3-bit wrap fields. For example, 0x2C6
        // gives filters 2, 1, 0 and wraps 3, 1.
        const MUINT32 w = po->samplerWord;
        q.filters[0] = w & 3;
        q.filters[1] = w >> 2 & 3;
        q.filters[2] = w >> 4 & 3;
        q.wraps[0] = w >> 6 & 7;
        q.wraps[1] = w >> 9 & 7;
    }
    q.vertices = checking->vertices - roFrom.vertices;
    q.matching = checking->matching - roFrom.matching;
    q.setterCalls = device->HwState().TotalCalls() - roFrom.calls;
    return q;
}

// glVertex takes the current attributes, so the normal and texture coordinate must come first; one
// normal serves all four corners. Adding 0.5 maps the corner (-0.5, 0.5) to the coordinate (0, 1).
void QuadCommands() {
    E::glBegin(7);
    E::glNormal3f(0, 0, 1);
    for (int k = 0; k < 4; ++k) {
        E::glTexCoord2f(kCorners[k][0] + 0.5f, kCorners[k][1] + 0.5f);
        E::glVertex3fv(kCorners[k]);
    }
    E::glEnd();
}

// The quad's vertices reach the device record; the board's half submits
// the command buffer and reads it back before anything reuses its memory.
void DrawQuad(BoardGLRig& roRig) {
    QuadCommands();
    roRig.context->m_poCurrentRecord->drawTable->Flush();
}

bool RunOnBoardGL(GLCoreLink* poLink, IGLCoreLink* poDevice, GLDmaBuffer* poVertices, GLDmaBuffer* poMirror,
                  GLDmaBuffer* poList, void* pvUser, bool (*bound)(void* user, GlDeviceRecord* record),
                  BoardGLBody body) {
    GlRoadSession oSession({.device = poDevice, .width = BoardGLRig::kWidth, .height = BoardGLRig::kHeight});
    BoardGLRig rig;
    rig.context = oSession.Context();
    rig.device = oSession.Device();
    rig.record = oSession.Record();
    bool bOk = rig.context != nullptr && bound(pvUser, rig.record) && rig.record != nullptr;
    if (bOk) {
        // Each object holds a pointer to the one above it, and C++ destroys them in reverse, so
        // none outlives what it points to.
        LinkVertexBufferDevice oLinkDevice(poLink, rig.record);
        oLinkDevice.SetVertexSource(poVertices, 0);
        CheckingDevice oChecking(&oLinkDevice, poVertices);
        rig.checking = &oChecking;
        VertexBuffer oBuffer(&oChecking, poVertices, poMirror, poList);
        VertexPath* poPath = rig.device->GetVertexPath();
        bOk = oBuffer.IsUsable();
        if (bOk) {
            oBuffer.AttachContext(rig.context);
            poPath->AttachVertexBuffer(&oBuffer);
            Scene();
            bOk = body(pvUser, rig);
            // The vertex path outlives oBuffer, so it has to let go of the buffer before this
            // block destroys it.
            poPath->AttachVertexBuffer(nullptr);
        }
    }
    return bOk;
}

}  // namespace tb
