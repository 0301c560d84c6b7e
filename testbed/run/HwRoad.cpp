#include "testbed/run/HwRoad.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Common/ICD/GL/API/ExtensionRegistry.h"
#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/API/GLDispatchBringUp.h"
#include "Common/ICD/GL/API/GLEntryCalls.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/HwBackEnd/HwStateTarget.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLSurface.h"
#include "testbed/board/BoardGlCapabilities.h"
#include "testbed/run/GlRoadSession.h"

namespace tb {

bool RenderCheck(bool ok, const char* what);

namespace {

namespace E = GLEntry;
constexpr GLenum k2D = 0x0DE1, kRgba = 0x1908, kRgba8 = 0x8058, kUbyte = 0x1401;
constexpr MINT32 kW = 64, kH = 48;

const GLfloat kCorners[4][3] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};

// Passes every call on to the link's device; reads each listed vertex's
// position back from the DMA memory.
class CheckingDevice final : public VertexBufferDevice {
public:
    CheckingDevice(GLCoreLink* poLink, GlDeviceRecord* poRecord, const GLDmaBuffer* poDma)
        : m_oInner(poLink, poRecord), m_poDma(poDma) {
        m_oInner.SetVertexSource(poDma, 0);
    }
    void SubmitPrimitiveList(MUINT32 uiOffset, MUINT32 uiMirror, const MUINT32* puiList) override {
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
        m_oInner.SubmitPrimitiveList(uiOffset, uiMirror, puiList);
    }
    RsDrawObject* FindResource(MUINT32 uiHandle) override { return m_oInner.FindResource(uiHandle); }
    bool SubmissionFailed() override { return m_oInner.SubmissionFailed(); }
    GLfloat LineWidth() override { return m_oInner.LineWidth(); }
    GLenum DrawBuffer0() override { return m_oInner.DrawBuffer0(); }
    void NoteFrontBufferRendered() override { m_oInner.NoteFrontBufferRendered(); }
    void SetVertexStride(MUINT32 uiStride) override {
        m_uiStride = uiStride;
        m_oInner.SetVertexStride(uiStride);
    }
    MUINT32 vertices = 0, matching = 0;

private:
    LinkVertexBufferDevice m_oInner;
    const GLDmaBuffer* m_poDma;
    MUINT32 m_uiStride = 0;
};

struct Rgba {
    MUINT8 r, g, b, a;
    bool operator==(const Rgba&) const = default;
};
Rgba Pattern(MINT32 x, MINT32 y) { return Rgba{MUINT8(x * 3), MUINT8(y * 5), MUINT8((x + y) & 0x3F), 200}; }

// Window pixels of a surface through its lock (row y is surface row H - 1 - y),
// in RGBA order whichever byte order (codes 31 and 21) the surface keeps.
bool WindowPixels(GLSurface* poSurface, bool bWrite, std::vector<Rgba>* pv) {
    SurfaceLockRecord oLock;
    oLock.write = bWrite ? 1 : 0;
    if (poSurface == nullptr || !poSurface->Lock(&oLock)) return false;
    const bool bArgb = poSurface->Format() == 21;
    if (!bWrite) pv->assign(size_t(kW) * kH, Rgba{});
    for (MINT32 y = 0; y < kH; ++y)
        for (MINT32 x = 0; x < kW; ++x) {
            MUINT8* p = static_cast<MUINT8*>(oLock.mapped) + MUINT64(kH - 1 - y) * oLock.rowPitch + 4 * x;
            Rgba& c = (*pv)[size_t(y) * kW + x];
            if (bWrite) {
                const Rgba w = c;
                const MUINT8 b[4] = {bArgb ? w.b : w.r, w.g, bArgb ? w.r : w.b, w.a};
                std::memcpy(p, b, 4);
            } else {
                c = Rgba{bArgb ? p[2] : p[0], p[1], bArgb ? p[0] : p[2], p[3]};
            }
        }
    poSurface->Unlock();
    return true;
}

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
    std::vector<GLubyte> texels(8 * 8 * 4);
    for (GLint level = 0, n = 8; n >= 1; ++level, n /= 2) {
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

// The quad's vertices reach the device record; the board's half submits
// the command buffer and reads it back before anything reuses its memory.
void Quad(GLContext* poContext) {
    E::glBegin(7);
    E::glNormal3f(0, 0, 1);
    for (int k = 0; k < 4; ++k) {
        E::glTexCoord2f(kCorners[k][0] + 0.5f, kCorners[k][1] + 0.5f);
        E::glVertex3fv(kCorners[k]);
    }
    E::glEnd();
    poContext->m_poCurrentRecord->drawTable->Flush();
}

// glReadPixels, glCopyPixels and glDrawPixels on the window, whose back
// buffer holds a known pattern written through its lock.
bool PixelCommands(GLContext* poContext) {
    E::glDisable(k2D);
    E::glDisable(0x0B50);
    GLSurface* poBack = poContext->GetReadSurface();
    std::vector<Rgba> v(size_t(kW) * kH);
    for (MINT32 y = 0; y < kH; ++y)
        for (MINT32 x = 0; x < kW; ++x) v[size_t(y) * kW + x] = Pattern(x, y);
    bool ok = RenderCheck(WindowPixels(poBack, true, &v), "the back buffer written through its lock");
    // glReadPixels: the blit escape copies the rows out of board memory.
    Rgba aRead[6 * 3];
    E::glReadPixels(4, 5, 6, 3, kRgba, kUbyte, aRead);
    MUINT32 uiRead = 0;
    for (MINT32 r = 0; r < 3; ++r)
        for (MINT32 i = 0; i < 6; ++i) uiRead += aRead[r * 6 + i] == Pattern(4 + i, 5 + r) ? 1 : 0;
    std::printf("   glReadPixels 6x3 at (4, 5): %u of 18 pixels as the board holds them\n", uiRead);
    ok = ok && RenderCheck(uiRead == 18, "glReadPixels reads the window's pixels");
    // glCopyPixels: a plain surface copy within the back buffer.
    E::glWindowPos2i(40, 30);
    E::glCopyPixels(2, 3, 5, 4, 0x1800);
    E::glFinish();
    std::vector<Rgba> after;
    ok = ok && RenderCheck(WindowPixels(poBack, false, &after), "the back buffer read through its lock");
    MUINT32 uiCopied = 0;
    for (MINT32 r = 0; r < 4 && ok; ++r)
        for (MINT32 i = 0; i < 5; ++i) uiCopied += after[size_t(30 + r) * kW + 40 + i] == Pattern(2 + i, 3 + r) ? 1 : 0;
    std::printf("   glCopyPixels 5x4 from (2, 3) to (40, 30): %u of 20 pixels read back from board memory\n", uiCopied);
    ok = ok && RenderCheck(uiCopied == 20 && after[size_t(30) * kW + 45] == Pattern(45, 30), "the copy moves only its pixels");
    // glDrawPixels: the image converted into a scratch tile drawn as a textured quad.
    GLubyte aucImage[3 * 2 * 4];
    for (size_t i = 0; i < sizeof aucImage; ++i) aucImage[i] = GLubyte(i * 9 + 3);
    E::glWindowPos2i(10, 12);
    E::glDrawPixels(3, 2, kRgba, kUbyte, aucImage);
    E::glFinish();
    const GLPixelEngine& e = poContext->m_oPixelEngine;
    GLSurface* poTile = e.SmallCacheSize() != 0 ? e.SmallCacheEntry(e.SmallCacheSize() - 1) : nullptr;
    MUINT32 uiTexels = 0;
    SurfaceLockRecord oLock;
    if (poTile != nullptr && poTile->Lock(&oLock)) {
        const bool bArgb = poTile->Format() == 21;
        // The tile's rows run bottom-up: image row r is tile row 1 - r.
        for (MINT32 r = 0; r < 2; ++r)
            for (MINT32 i = 0; i < 3; ++i) {
                const MUINT8* p = static_cast<const MUINT8*>(oLock.mapped) + MUINT64(1 - r) * oLock.rowPitch + 4 * i;
                const GLubyte* q = &aucImage[(r * 3 + i) * 4];
                const Rgba t{bArgb ? p[2] : p[0], p[1], bArgb ? p[0] : p[2], p[3]};
                uiTexels += t == Rgba{q[0], q[1], q[2], q[3]} ? 1 : 0;
            }
        poTile->Unlock();
    }
    std::printf("   glDrawPixels 3x2 at (10, 12): a %ux%u scratch tile, %u of 6 texels read back as given\n",
                poTile != nullptr ? poTile->Width() : 0, poTile != nullptr ? poTile->Height() : 0, uiTexels);
    ok = ok && RenderCheck(uiTexels == 6, "glDrawPixels converts the image into the tile it draws");
    return ok && RenderCheck(E::glGetError() == 0, "no GL error");
}

}  // namespace

bool DrawTexturedQuadThroughGL(GLCoreLink* poLink, IGLCoreLink* poDevice, GLDmaBuffer* poVertices, GLDmaBuffer* poMirror,
                               GLDmaBuffer* poList, const HwRoadHooks& roHooks) {
    GlRoadSession oSession({.device = poDevice, .width = kW, .height = kH});
    GLContext* poContext = oSession.Context();
    bool bOk = poContext != nullptr;
    GlDeviceAggregate* poGlDevice = oSession.Device();
    GlDeviceRecord* poRecord = oSession.Record();
    bOk = bOk && roHooks.bound(roHooks.user, poRecord) && poRecord != nullptr;
    if (bOk) {
        CheckingDevice oLinkDevice(poLink, poRecord, poVertices);
        VertexBuffer oBuffer(&oLinkDevice, poVertices, poMirror, poList);
        VertexPath* poPath = poGlDevice->GetVertexPath();
        bOk = oBuffer.IsUsable();
        if (bOk) {
            oBuffer.AttachContext(poContext);
            poPath->AttachVertexBuffer(&oBuffer);
            const HwStateTarget& t = poGlDevice->HwState();
            Scene();
            for (MUINT32 n = 1; bOk && n <= 2; ++n) {
                const MUINT32 uiCalls = t.TotalCalls(), uiVertices = oLinkDevice.vertices, uiMatching = oLinkDevice.matching;
                Quad(poContext);
                HwRoadQuad q;
                const TextureObject* po = poContext->m_oExec.Texture().ObjectOfTarget(k2D);
                if (po != nullptr && po->HardwareImage() != nullptr) q.textureHandle = po->HardwareImage()->Id();
                if (po != nullptr) {
                    const MUINT32 w = po->samplerWord;
                    q.filters[0] = w & 3;
                    q.filters[1] = w >> 2 & 3;
                    q.filters[2] = w >> 4 & 3;
                    q.wraps[0] = w >> 6 & 7;
                    q.wraps[1] = w >> 9 & 7;
                }
                q.vertices = oLinkDevice.vertices - uiVertices;
                q.matching = oLinkDevice.matching - uiMatching;
                q.setterCalls = t.TotalCalls() - uiCalls;
                bOk = roHooks.drawn(roHooks.user, n, poRecord, q);
            }
            poPath->AttachVertexBuffer(nullptr);
        }
        bOk = bOk && PixelCommands(poContext);
    }
    return bOk;
}

}  // namespace tb
