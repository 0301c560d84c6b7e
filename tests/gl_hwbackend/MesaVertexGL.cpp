/*
 * Runs one scene through the driver's GL entry points on a headless context and hands back the
 * device record that holds the resulting state. The scene code is a template shared with the other
 * GL, and Entry gives it this driver's functions. Start has to succeed before Draw. Each Draw
 * replaces the context, so a returned record is to be read before the next Draw or the destructor
 * deletes the context it was reached through.
 */
#include "tests/gl_hwbackend/MesaVertexGL.h"

#include "Common/ICD/GL/API/GLEntryCalls.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "gl_context/ContextTestSupport.h"
#include "testbed/glboard/BoardGL.h"

namespace mesavertex {
namespace {

namespace E = GLEntry;

// The driver's entry points as the scenes call them.
struct Entry {
    static void MatrixMode(Enum m) { E::glMatrixMode(m); }
    static void LoadIdentity() { E::glLoadIdentity(); }
    static void Frustum(double l, double r, double b, double t, double n, double f) { E::glFrustum(l, r, b, t, n, f); }
    static void Ortho(double l, double r, double b, double t, double n, double f) { E::glOrtho(l, r, b, t, n, f); }
    static void Translatef(float x, float y, float z) { E::glTranslatef(x, y, z); }
    static void Rotatef(float a, float x, float y, float z) { E::glRotatef(a, x, y, z); }
    static void Scalef(float x, float y, float z) { E::glScalef(x, y, z); }
    static void Enable(Enum e) { E::glEnable(e); }
    static void Lightfv(Enum l, Enum p, const float* v) { E::glLightfv(l, p, v); }
    static void Lightf(Enum l, Enum p, float v) { E::glLightf(l, p, v); }
    static void LightModelfv(Enum p, const float* v) { E::glLightModelfv(p, v); }
    static void LightModeli(Enum p, int v) { E::glLightModeli(p, v); }
    static void Materialfv(Enum f, Enum p, const float* v) { E::glMaterialfv(f, p, v); }
    static void Materialf(Enum f, Enum p, float v) { E::glMaterialf(f, p, v); }
    static void ColorMaterial(Enum f, Enum m) { E::glColorMaterial(f, m); }
    static void Fogf(Enum p, float v) { E::glFogf(p, v); }
    static void Fogi(Enum p, int v) { E::glFogi(p, v); }
    static void Fogfv(Enum p, const float* v) { E::glFogfv(p, v); }
    static void FogCoordf(float v) { E::glFogCoordf(v); }
    static void GenFramebuffers(int n, unsigned* p) { E::glGenFramebuffersEXT(n, p); }
    static void GenRenderbuffers(int n, unsigned* p) { E::glGenRenderbuffersEXT(n, p); }
    static void BindFramebuffer(Enum t, unsigned n) { E::glBindFramebufferEXT(t, n); }
    static void BindRenderbuffer(Enum t, unsigned n) { E::glBindRenderbufferEXT(t, n); }
    static void RenderbufferStorage(Enum t, Enum f, int w, int h) { E::glRenderbufferStorageEXT(t, f, w, h); }
    static void FramebufferRenderbuffer(Enum t, Enum a, Enum r, unsigned n) {
        E::glFramebufferRenderbufferEXT(t, a, r, n);
    }
    // The scene passes the mode as an unsigned enum while GL takes a signed parameter here; the
    // cast keeps the value.
    static void TexGeni(Enum c, Enum p, Enum v) { E::glTexGeni(c, p, static_cast<GLint>(v)); }
    static void TexGenfv(Enum c, Enum p, const float* v) { E::glTexGenfv(c, p, v); }
    static void BindTexture(Enum t, unsigned n) { E::glBindTexture(t, n); }
    static void TexImage2D(Enum t, int l, Enum i, int w, int h, int b, Enum f, Enum y, const void* p) {
        E::glTexImage2D(t, l, static_cast<GLint>(i), w, h, b, f, y, p);
    }
    static void Begin(Enum m) { E::glBegin(m); }
    static void End() { E::glEnd(); }
    static void Normal3fv(const float* v) { E::glNormal3fv(v); }
    static void Color4fv(const float* v) { E::glColor4fv(v); }
    static void TexCoord4fv(const float* v) { E::glTexCoord4fv(v); }
    static void Vertex3fv(const float* v) { E::glVertex3fv(v); }
};

}  // namespace

// The context is a raw pointer that DriverGL deletes itself, while gl and board go with this
// struct, board first.
struct DriverGL::State {
    tb::HeadlessGL gl{tb::BoardGlCapabilities()};
    BoardGL board;
    GLContext* context = nullptr;
};

DriverGL::DriverGL() : m(std::make_unique<State>()) {}

// This body runs before m is destroyed, so the context is deleted while the GL and the board still
// exist. It is made not current first.
DriverGL::~DriverGL() {
    tb::ICDMakeCurrent(nullptr, 0, 0);
    if (m->context != nullptr) tb::ICDDeleteContext(m->context);
}

bool DriverGL::Start() { return m->gl.Up() && m->board.Start(); }

// A fresh context per scene keeps lights, matrices and enables of one scene out of the next. When
// creation fails the stored pointer becomes null, so the deleted context is not deleted again;
// when a later step fails the new one stays stored for the next call or the destructor.
GlDeviceRecord* DriverGL::Draw(Scene s) {
    tb::ICDMakeCurrent(nullptr, 0, 0);
    if (m->context != nullptr) tb::ICDDeleteContext(m->context);
    m->context = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    if (m->context == nullptr || !tb::ICDMakeCurrent(m->context, kWidth, kHeight)) return nullptr;
    GlDeviceAggregate* device = m->context->m_poDevice;
    GlDeviceRecord* record = device != nullptr ? device->CoreRecord() : nullptr;
    if (record == nullptr || !m->board.BindTarget(record)) return nullptr;
    // The vertices go through a vertex buffer over DMA memory to the device
    // record, which gives the render context the layout they are written in.
    GLDmaBuffer vertices, mirror, list;
    for (GLDmaBuffer* b : {&vertices, &mirror, &list}) {
        b->Init();
        b->SetKind(1);
    }
    constexpr MUINT32 kSystemMemory = 2;
    // If the first mapping fails the second is not tried; both buffers are still released below.
    bool ok = vertices.Map(kSystemMemory, 1u << 16, 1) == 1 && list.Map(kSystemMemory, 1u << 16, 1) == 1;
    if (ok) {
        // The link and the vertex buffer live only in this block, so both are gone before the
        // memory they point to is released.
        LinkVertexBufferDevice link(m->board.Core(), record);
        link.SetVertexSource(&vertices, 0);
        VertexBuffer buffer(&link, &vertices, &mirror, &list);
        ok = buffer.IsUsable();
        if (ok) {
            buffer.AttachContext(m->context);
            device->GetVertexPath()->AttachVertexBuffer(&buffer);
            // Qualified because the plain name would find this member function instead of the
            // scene template.
            mesavertex::Draw<Entry>(s);
            // Flushed while the buffer is still attached, so that pending vertices go out through
            // it; the detach then keeps the device from holding a pointer to a local.
            E::glFlush();
            device->GetVertexPath()->AttachVertexBuffer(nullptr);
        }
    }
    vertices.Release();
    list.Release();
    // A GL error raised by the scene does not make this null; Error reports it.
    return ok ? record : nullptr;
}

// Reading a GL error also clears it, so ask once per scene. Without a context the result is 0, the
// same as no error.
unsigned DriverGL::Error() { return m->context != nullptr ? m->context->m_oExec.glGetError() : 0; }

}  // namespace mesavertex
