// The pixel engine on the simulated board: a context's window and depth
// buffers are board surfaces holding a known pattern (written through a
// surface lock), and what glReadPixels, glCopyPixels, the stencil images and
// the buffer regions read or write is compared with that pattern by the GL
// rules: window row y counts from the bottom, pack settings place the rows.
// This header holds the fixture and the helpers the files of these tests share.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/HwBackEnd/BufferRegion.h"
#include "Common/ICD/OS/MSOS/WGLMonitor.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "gl_context/ContextTestSupport.h"
#include "gl_dispatch/GLPeerResolver.h"
#include "gl_pixelengine/BoardContextTest.h"
#include "testbed/glboard/BoardGL.h"
#include "gl_pixelengine/PixelEngineSupport.h"
#include "gl_hwbackend/CoreContextView.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "Common/ICD/GL/Vertex/VertexEmitters.h"
#include "Common/ICD/GL/Vertex/VertexPath.h"
#include "testbed/gl/SecondAdapter.h"
#include "testbed/run/ForwardingDevice.h"
#include "tests/OSMesaContext.h"

namespace ctxtest {

namespace E = GLEntry;

constexpr MINT32 kW = 64, kH = 48;
constexpr GLenum kRgba = 0x1908, kBgra = 0x80E1, kUbyte = 0x1401, kFloat = 0x1406;

struct Rgba {
    MUINT8 r, g, b, a;
    bool operator==(const Rgba&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << '{' << int(c.r) << ',' << int(c.g) << ',' << int(c.b) << ',' << int(c.a) << '}';
}

// The colour of window pixel (x, y), y from the bottom.
inline Rgba Pattern(MINT32 x, MINT32 y) {
    return Rgba{static_cast<MUINT8>(x * 3), static_cast<MUINT8>(y * 5), static_cast<MUINT8>((x + y) & 0x3F), 200};
}
// Depth (24 bits) and stencil of window pixel (x, y).
inline MUINT32 DepthPattern(MINT32 x, MINT32 y) { return static_cast<MUINT32>(x * 0x10000 + y * 0x100 + 7); }
inline MUINT8 StencilPattern(MINT32 x, MINT32 y) { return static_cast<MUINT8>(x + 16 * (y & 7)); }
inline MUINT32 DepthStencilPattern(MINT32 x, MINT32 y) { return DepthPattern(x, y) << 8 | StencilPattern(x, y); }

class BoardPixelTest : public BoardContextTest {
protected:
    void SetUp() override {
        StartContext(tb::kFormatDoubleD24S8, kW, kH);
        if (HasFatalFailure()) return;
        ASSERT_NE(m_poContext->GetReadSurface(), nullptr);
        ASSERT_NE(m_poContext->GetDepthSurface(), nullptr);
        m_uiColorFormat = m_poContext->GetReadSurface()->Format();
        ASSERT_TRUE(m_uiColorFormat == 21 || m_uiColorFormat == 31) << m_uiColorFormat;
        ASSERT_EQ(m_poContext->GetDepthSurface()->Format(), 75u);
        FillColor(m_poContext->GetReadSurface(), Pattern);
        FillDepth();
    }
    GLContext& Context() { return *m_poContext; }
    GLApiExec& Exec() { return m_poContext->m_oExec; }
    GLenum Error() { return Exec().glGetError(); }

    MUINT32 Pack(Rgba c) const {
        return m_uiColorFormat == 21 ? MUINT32(c.a) << 24 | MUINT32(c.r) << 16 | MUINT32(c.g) << 8 | c.b
                                     : MUINT32(c.a) << 24 | MUINT32(c.b) << 16 | MUINT32(c.g) << 8 | c.r;
    }
    Rgba Unpack(MUINT32 v) const {
        const MUINT8 a = MUINT8(v >> 24), hi = MUINT8(v >> 16), g = MUINT8(v >> 8), lo = MUINT8(v);
        return m_uiColorFormat == 21 ? Rgba{hi, g, lo, a} : Rgba{lo, g, hi, a};
    }
    // Window pixels through a lock of the surface: row y is surface row H - 1 - y.
    template <class F>
    void FillColor(GLSurface* poSurface, F fnColor) {
        SurfaceLockRecord oLock;
        oLock.write = 1;
        ASSERT_TRUE(poSurface->Lock(&oLock));
        for (MINT32 y = 0; y < kH; ++y)
            for (MINT32 x = 0; x < kW; ++x) {
                const MUINT32 v = Pack(fnColor(x, y));
                std::memcpy(static_cast<MUINT8*>(oLock.mapped) + MUINT64(kH - 1 - y) * oLock.rowPitch + 4 * x, &v, 4);
            }
        poSurface->Unlock();
    }
    Rgba ColorAt(GLSurface* poSurface, MINT32 x, MINT32 y) {
        SurfaceLockRecord oLock;
        if (!poSurface->Lock(&oLock)) return Rgba{};
        MUINT32 v;
        std::memcpy(&v, static_cast<MUINT8*>(oLock.mapped) + MUINT64(kH - 1 - y) * oLock.rowPitch + 4 * x, 4);
        poSurface->Unlock();
        return Unpack(v);
    }
    // The depth buffer's words (depth << 8 | stencil) of window pixel (x, y).
    template <class F = MUINT32 (*)(MINT32, MINT32)>
    void FillDepth(F fnWord = DepthStencilPattern) {
        SurfaceLockRecord oLock;
        oLock.write = 1;
        ASSERT_TRUE(Context().GetDepthSurface()->Lock(&oLock));
        for (MINT32 y = 0; y < kH; ++y)
            for (MINT32 x = 0; x < kW; ++x) {
                const MUINT32 v = fnWord(x, y);
                std::memcpy(static_cast<MUINT8*>(oLock.mapped) + MUINT64(kH - 1 - y) * oLock.rowPitch + 4 * x, &v, 4);
            }
        Context().GetDepthSurface()->Unlock();
    }
    // Every window pixel of a 32-bit surface through one lock, rows from the bottom.
    std::vector<MUINT32> SurfaceWords(GLSurface* poSurface) {
        std::vector<MUINT32> v(size_t(kW) * kH);
        SurfaceLockRecord oLock;
        if (!poSurface->Lock(&oLock)) return {};
        for (MINT32 y = 0; y < kH; ++y)
            std::memcpy(&v[size_t(y) * kW], static_cast<MUINT8*>(oLock.mapped) + MUINT64(kH - 1 - y) * oLock.rowPitch,
                        4 * kW);
        poSurface->Unlock();
        return v;
    }
    MUINT32 DepthWordAt(MINT32 x, MINT32 y) {
        SurfaceLockRecord oLock;
        if (!Context().GetDepthSurface()->Lock(&oLock)) return 0;
        MUINT32 v;
        std::memcpy(&v, static_cast<MUINT8*>(oLock.mapped) + MUINT64(kH - 1 - y) * oLock.rowPitch + 4 * x, 4);
        Context().GetDepthSurface()->Unlock();
        return v;
    }

    // What the last hardware pixel draw put on the auxiliary hardware
    // context: its quad, decoded from the render context's vertex stream,
    // and the scratch tile it samples, read from board memory. At() gives
    // the colour of window pixel (x, y) as the hardware draws it (point
    // sampling at the pixel's centre, texel times the quad's colour).
    struct DrawnImage {
        bool valid = false;
        MINT32 box[4] = {};  // left, bottom, right, top in window coordinates (y up)
        float colour[4] = {};
        float s0 = 0, t0 = 0, s1 = 0, t1 = 0;
        MINT32 tileW = 0, tileH = 0;
        std::vector<std::array<float, 4>> texels;  // tile rows from the surface's first
        bool Covers(MINT32 x, MINT32 y) const { return x >= box[0] && x < box[2] && y >= box[1] && y < box[3]; }
        std::array<float, 4> Texel(MINT32 x, MINT32 y) const {
            const double fs = s0 + (x + 0.5 - box[0]) / (box[2] - box[0]) * (s1 - s0);
            // t0 belongs to the quad's larger window y.
            const double ft = t0 + (box[3] - (y + 0.5)) / (box[3] - box[1]) * (t1 - t0);
            const MINT32 col = std::min<MINT32>(MINT32(std::floor(fs * tileW)), tileW - 1);
            const MINT32 row = std::min<MINT32>(MINT32(std::floor(ft * tileH)), tileH - 1);
            std::array<float, 4> t = texels[size_t(row) * tileW + col];
            for (int k = 0; k < 4; ++k) t[k] *= colour[k];
            return t;
        }
        Rgba At(MINT32 x, MINT32 y) const {
            const std::array<float, 4> t = Texel(x, y);
            auto b = [](float f) { return MUINT8(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
            return Rgba{b(t[0]), b(t[1]), b(t[2]), b(t[3])};
        }
    };
    // poTexture: the surface the quad samples when it is not the latest small tile.
    DrawnImage LastHardwareImage(GLSurface* poTexture = nullptr) {
        DrawnImage d;
        hwtest::CoreQuadView q;
        if (!hwtest::CoreClientQuad(hwtest::CoreAux(Context().m_poDevice->CoreRecord()), &q)) return d;
        EXPECT_EQ(q.primitiveType, 9u) << "one GL_QUADS primitive";
        // Corners: left-bottom, right-bottom, right-top, left-top of the box,
        // whose bottom is its larger y.
        d.box[0] = MINT32(q.vertices[0][0]);
        d.box[3] = MINT32(q.vertices[0][1]);
        d.box[2] = MINT32(q.vertices[2][0]);
        d.box[1] = MINT32(q.vertices[2][1]);
        EXPECT_EQ(q.vertices[1][0], q.vertices[2][0]);
        EXPECT_EQ(q.vertices[3][1], q.vertices[2][1]);
        for (int k = 0; k < 4; ++k) d.colour[k] = q.vertices[0][4 + k];
        d.s0 = q.vertices[0][8];
        d.t0 = q.vertices[0][9];
        d.s1 = q.vertices[2][8];
        d.t1 = q.vertices[2][9];
        // Small tiles stay in the engine's cache, the latest last.
        const GLPixelEngine& e = Context().m_oPixelEngine;
        GLSurface* poTile = poTexture != nullptr      ? poTexture
                            : e.SmallCacheSize() != 0 ? e.SmallCacheEntry(e.SmallCacheSize() - 1)
                                                      : nullptr;
        if (poTile == nullptr) return d;
        d.tileW = MINT32(poTile->Width());
        d.tileH = MINT32(poTile->Height());
        SurfaceLockRecord oLock;
        if (!poTile->Lock(&oLock)) return d;
        const bool bArgb = poTile->Format() == 21;
        for (MINT32 r = 0; r < d.tileH; ++r)
            for (MINT32 x = 0; x < d.tileW; ++x) {
                MUINT32 w;
                std::memcpy(&w, static_cast<MUINT8*>(oLock.mapped) + MUINT64(r) * oLock.rowPitch + 4 * x, 4);
                const float a = float(w >> 24) / 255, hi = float((w >> 16) & 255) / 255;
                const float g = float((w >> 8) & 255) / 255, lo = float(w & 255) / 255;
                d.texels.push_back(bArgb ? std::array<float, 4>{hi, g, lo, a} : std::array<float, 4>{lo, g, hi, a});
            }
        poTile->Unlock();
        d.valid = true;
        return d;
    }

    // A second adapter's device and monitor, for the tests that add them
    // (taken away before the board goes).
    SecondAdapter m_oAdapter;
    MUINT32 m_uiColorFormat = 0;
};

struct PackCase {
    MINT32 alignment, rowLength, skipPixels, skipRows, swapBytes;
};

// One glReadPixels with the pack settings through a side's entry points.
inline void ReadWith(glpeer::Resolver pfn, const PackCase& p, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                     GLenum type, void* pv) {
    const auto fnStore = R7V_PROC(pfn, glPixelStorei);
    fnStore(0x0D05, p.alignment);
    fnStore(0x0D02, p.rowLength);
    fnStore(0x0D04, p.skipPixels);
    fnStore(0x0D03, p.skipRows);
    fnStore(0x0D00, p.swapBytes);
    R7V_PROC(pfn, glReadPixels)(x, y, w, h, format, type, pv);
    fnStore(0x0D00, 0);
}

// The link's screen records for one test; inactive again afterwards.
struct ScreenScope {
    ScreenScope() { Reset(); }
    ~ScreenScope() { Reset(); }
    static void Reset() {
        WGLICDLink::Instance().m_oPrimaryScreen = GLScreenRecord{};
        WGLICDLink::Instance().m_oWindowScreen = GLScreenRecord{};
    }
    GLScreenRecord& primary = WGLICDLink::Instance().m_oPrimaryScreen;
    GLScreenRecord& window = WGLICDLink::Instance().m_oWindowScreen;
};

// Depth over the whole 24-bit range and every stencil value, as depth << 8 | stencil.
inline MUINT32 WideDepthStencil(MINT32 x, MINT32 y) {
    const MUINT32 d = (MUINT32(x) * 0x3F0F1u + MUINT32(y) * 0x5A5A7u + 0x31u) & 0xFFFFFFu;
    return d << 8 | MUINT8(x * 7 + y * 13);
}

// An OSMesa context of the window's size whose colour, depth and stencil
// hold the patterns of the board's buffers, current on this thread.
struct MesaFrame {
    explicit MesaFrame(MUINT32 (*fnDepthStencil)(MINT32, MINT32)) : buffer(size_t(kW) * kH * 4) {
        if (!context.Create(OSMESA_RGBA, 24, 8) || !context.MakeCurrent(buffer.data(), 0x1401, kW, kH)) return;
        std::vector<MUINT8> frame(buffer.size());
        std::vector<GLuint> words(size_t(kW) * kH);
        for (MINT32 y = 0; y < kH; ++y)
            for (MINT32 x = 0; x < kW; ++x) {
                const Rgba c = Pattern(x, y);
                std::memcpy(&frame[(size_t(y) * kW + x) * 4], &c, 4);
                words[size_t(y) * kW + x] = fnDepthStencil(x, y);
            }
        R7V_PROC(glpeer::PeerProc, glWindowPos2i)(0, 0);
        R7V_PROC(glpeer::PeerProc, glDrawPixels)(kW, kH, kRgba, kUbyte, frame.data());
        R7V_PROC(glpeer::PeerProc, glEnable)(0x0B71);
        R7V_PROC(glpeer::PeerProc, glDepthFunc)(0x0207);
        R7V_PROC(glpeer::PeerProc, glDrawPixels)(kW, kH, 0x84F9, 0x84FA, words.data());
        R7V_PROC(glpeer::PeerProc, glDisable)(0x0B71);
        R7V_PROC(glpeer::PeerProc, glDepthFunc)(0x0201);
        // Mesa's depth-stencil image goes through floats: a depth may come
        // out one step off. The packed read is exact and gives what the
        // buffers hold, for the board's buffers to hold it too.
        held.resize(words.size());
        R7V_PROC(glpeer::PeerProc, glReadPixels)(0, 0, kW, kH, 0x84F9, 0x84FA, held.data());
        loaded = R7V_PROC(glpeer::PeerProc, glGetError)() == 0;
        for (size_t i = 0; i < words.size() && loaded; ++i)
            loaded =
                (held[i] & 0xFF) == (words[i] & 0xFF) && std::llabs(MINT64(held[i] >> 8) - MINT64(words[i] >> 8)) <= 1;
    }
    // A window pixel's word as Mesa's buffers hold it.
    MUINT32 Held(MINT32 x, MINT32 y) const { return held[size_t(y) * kW + x]; }
    std::vector<MUINT8> buffer;
    std::vector<GLuint> held;
    mesapeer::MesaContext context;
    bool loaded = false;
};

// A vertex as the board reads it from DMA memory: position and colour at the
// places the layout word gives.
struct BoardVertex {
    GLfloat position[4] = {0, 0, 0, 1};
    GLfloat colour[4] = {0, 0, 0, 1};
};

// Passes every call on to the board's device and reads each listed vertex
// back from the DMA memory by the layout word and stride it was given.
class VertexReadingDevice final : public tb::ForwardingDevice {
public:
    VertexReadingDevice(VertexBufferDevice* poInner, const GLDmaBuffer* poDma)
        : ForwardingDevice(poInner), m_poDma(poDma) {}
    void SubmitPrimitiveList(MUINT32 uiOffset, MUINT32 uiMirror, const MUINT32* puiList) override {
        for (const MUINT32* r = puiList; r[0] != kListTerminator; r += 2 + 2 * r[1])
            for (MUINT32 i = 0; i < r[1]; ++i)
                for (MUINT32 k = r[2 + 2 * i]; k < r[3 + 2 * i]; ++k)
                    Read(m_poDma->Start() + uiOffset + k * m_uiStride);
        m_oInner.SubmitPrimitiveList(uiOffset, uiMirror, puiList);
    }
    void SetVertexStride(MUINT32 uiStride) override {
        m_uiStride = uiStride;
        m_oInner.SetVertexStride(uiStride);
    }
    void SetVertexLayout(MUINT32 uiLayoutWord) override {
        m_uiLayout = uiLayoutWord;
        m_oInner.SetVertexLayout(uiLayoutWord);
    }
    std::vector<BoardVertex> vertices;

private:
    void Read(const MUINT8* pucVertex) {
        using namespace vertexlayout;
        BoardVertex v;
        const MUINT32 uiPosition = (m_uiLayout >> kPositionShift) & 3;
        if (uiPosition == 3) return;  // shorts: no pixel position
        std::memcpy(v.position, pucVertex, kPositionBytes[uiPosition]);
        MUINT32 o = kPositionBytes[uiPosition] + ((m_uiLayout >> kNormalShift) & 1 ? 12 : 0);
        const MUINT32 uiColor = (m_uiLayout >> kColorShift) & 7;
        if (uiColor == kColorThreeFloats || uiColor == kColorFourFloats)
            std::memcpy(v.colour, pucVertex + o, kColorBytes[uiColor]);
        vertices.push_back(v);
    }
    const GLDmaBuffer* m_poDma;
    MUINT32 m_uiStride = 0, m_uiLayout = 0;
};

// The context's vertex path over a vertex buffer in DMA memory, every
// listed vertex read back from that memory, for the life of the object.
class PointsReader {
public:
    PointsReader(GLContext* poContext, GLCoreLink* poCore) : m_poDevice(poContext->m_poDevice) {
        for (GLDmaBuffer* b : {&m_oVertices, &m_oMirror, &m_oList}) {
            b->Init();
            b->SetKind(1);
        }
        constexpr MUINT32 kSystemMemory = 2;
        const bool bMapped =
            m_oVertices.Map(kSystemMemory, 1u << 20, 1) == 1u && m_oList.Map(kSystemMemory, 1u << 18, 1) == 1u;
        m_poLinkDevice = std::make_unique<LinkVertexBufferDevice>(poCore, m_poDevice->CoreRecord());
        m_poLinkDevice->SetVertexSource(&m_oVertices, 0);
        m_poReader = std::make_unique<VertexReadingDevice>(m_poLinkDevice.get(), &m_oVertices);
        m_poBuffer = std::make_unique<VertexBuffer>(m_poReader.get(), &m_oVertices, &m_oMirror, &m_oList);
        if (!bMapped || !m_poBuffer->IsUsable()) return;
        m_poBuffer->AttachContext(poContext);
        m_poDevice->GetVertexPath()->AttachVertexBuffer(m_poBuffer.get());
        m_bAttached = true;
    }
    ~PointsReader() {
        if (m_bAttached) m_poDevice->GetVertexPath()->AttachVertexBuffer(nullptr);
        m_oVertices.Release();
        m_oList.Release();
    }
    PointsReader(const PointsReader&) = delete;
    PointsReader& operator=(const PointsReader&) = delete;
    bool Ready() const { return m_bAttached; }
    std::vector<BoardVertex>& Vertices() { return m_poReader->vertices; }

private:
    GlDeviceAggregate* m_poDevice;
    GLDmaBuffer m_oVertices, m_oMirror, m_oList;
    std::unique_ptr<LinkVertexBufferDevice> m_poLinkDevice;
    std::unique_ptr<VertexReadingDevice> m_poReader;
    std::unique_ptr<VertexBuffer> m_poBuffer;
    bool m_bAttached = false;
};

}  // namespace ctxtest
