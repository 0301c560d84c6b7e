// The software vertex pipeline beside Mesa (OSMesa) in one run: a strip of
// 1024 vertices in a perspective view in GL_FEEDBACK unlit, lit by eight
// specular spot lights and cut by six user planes; the same strip in
// GL_SELECT; and in GL_RENDER through the software path beside Mesa drawing
// it, both into a 1 x 1 viewport with glFinish. Items are vertices.
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <type_traits>
#include <vector>

#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/GL/Vertex/VertexPath.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "bench/GLSides.h"

namespace {

using bench::Procs;

constexpr int kVertices = 1024;
// Any of the low mode bits draws through the software path.
constexpr MUINT32 kModeBitSoftware = 0x1;

void View(const Procs& p) {
    p.glMatrixMode(GL_PROJECTION);
    p.glLoadIdentity();
    p.glFrustum(-1, 1, -0.75, 0.75, 1, 20);
    p.glMatrixMode(GL_MODELVIEW);
    p.glLoadIdentity();
    p.glTranslatef(0, 0, -4);
}

// A strip across the view: two rows of 512 vertices with tilting normals.
void Strip(const Procs& p) {
    p.glBegin(GL_TRIANGLE_STRIP);
    for (int k = 0; k < kVertices; ++k) {
        const float x = -1.5f + 3.0f * float(k / 2) / (kVertices / 2), y = (k & 1) ? 0.8f : -0.8f;
        p.glNormal3f(0.3f * std::sin(x), 0.2f * y, 0.93f);
        p.glColor4f(0.5f + 0.25f * x, 0.5f, 0.25f, 1);
        p.glVertex3f(x, y, 0.1f * std::cos(3 * x));
    }
    p.glEnd();
}

void SpotLights(const Procs& p) {
    for (int i = 0; i < 8; ++i) {
        const GLenum l = GL_LIGHT0 + i;
        const GLfloat pos[4] = {std::cos(0.8f * i) * 2, std::sin(0.8f * i) * 2, 3, 1};
        const GLfloat dir[3] = {-pos[0] * 0.2f, -pos[1] * 0.2f, -1};
        const GLfloat diffuse[4] = {0.1f, 0.12f, 0.08f * i, 1}, specular[4] = {0.3f, 0.2f, 0.1f, 1};
        p.glLightfv(l, GL_POSITION, pos);
        p.glLightfv(l, GL_SPOT_DIRECTION, dir);
        p.glLightfv(l, GL_DIFFUSE, diffuse);
        p.glLightfv(l, GL_SPECULAR, specular);
        p.glLightf(l, GL_SPOT_CUTOFF, 40.0f + 4 * i);
        p.glLightf(l, GL_SPOT_EXPONENT, 4.0f);
        p.glLightf(l, GL_LINEAR_ATTENUATION, 0.05f);
        p.glEnable(l);
    }
    const GLfloat spec[4] = {0.8f, 0.7f, 0.6f, 1};
    p.glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, spec);
    p.glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 32.0f);
    p.glEnable(GL_LIGHTING);
}

// Six planes, each cutting the strip somewhere and dropping none of it whole.
void CuttingPlanes(const Procs& p) {
    const GLdouble planes[6][4] = {{1, 0, 0, 1.2},  {-1, 0, 0, 1.2}, {0, 1, 0, 0.6},
                                   {0, -1, 0, 0.6}, {1, 1, 0, 1.5},  {-1, 1, 0, 1.5}};
    for (int i = 0; i < 6; ++i) {
        p.glClipPlane(GL_CLIP_PLANE0 + i, planes[i]);
        p.glEnable(GL_CLIP_PLANE0 + i);
    }
}

enum class Setup { Unlit, SpotLights, Planes };

template <class Side>
void Feedback(benchmark::State& state, Procs p, Setup eSetup) {
    Side oSide;
    View(p);
    if (eSetup == Setup::SpotLights) SpotLights(p);
    if (eSetup == Setup::Planes) CuttingPlanes(p);
    std::vector<GLfloat> b(64 * 1024);
    GLint iValues = 0;
    // A first round outside the timing: Mesa builds its vertex program for the state.
    p.glFeedbackBuffer(GLsizei(b.size()), GL_3D_COLOR, b.data());
    p.glRenderMode(GL_FEEDBACK);
    Strip(p);
    p.glRenderMode(GL_RENDER);
    for (auto _ : state) {
        p.glFeedbackBuffer(GLsizei(b.size()), GL_3D_COLOR, b.data());
        p.glRenderMode(GL_FEEDBACK);
        Strip(p);
        iValues = p.glRenderMode(GL_RENDER);
    }
    if (iValues <= 0) state.SkipWithError("no feedback");
    // The feedback values of one round: equal work on both sides shows as equal counts.
    state.counters["values"] = double(iValues);
    state.SetItemsProcessed(state.iterations() * kVertices);
}

template <class Side>
void Selection(benchmark::State& state, Procs p) {
    Side oSide;
    View(p);
    GLuint auiHits[64];
    GLint iHits = 0;
    p.glSelectBuffer(64, auiHits);
    p.glRenderMode(GL_SELECT);
    Strip(p);
    p.glRenderMode(GL_RENDER);
    for (auto _ : state) {
        p.glSelectBuffer(64, auiHits);
        p.glRenderMode(GL_SELECT);
        p.glInitNames();
        p.glPushName(1);
        Strip(p);
        iHits = p.glRenderMode(GL_RENDER);
    }
    if (iHits != 1) state.SkipWithError("no hit");
    state.SetItemsProcessed(state.iterations() * kVertices);
}

// Ours draws through the software vertex path while it lives: the device
// reports no vertex processing, so every re-derivation of the path (state
// changes mark it) keeps the software path.
struct SoftwareVertices {
    explicit SoftwareVertices(GLContext* poContext) : m_poContext(poContext) {
        WGLICDLink::Instance().m_oPrimaryCaps.vertexProcessing = 0;
        poContext->m_oSelection.m_uiModeBits |= kModeBitSoftware;
        VertexPath::ApplyRenderModeBits(&poContext->m_oSelection);
    }
    ~SoftwareVertices() { WGLICDLink::Instance().m_oPrimaryCaps.vertexProcessing = 1; }
    GLContext* m_poContext;
};

// GL_RENDER into a 1 x 1 viewport: ours through the software path. The
// counter "software" is 1 when ours drew through it (Mesa: 1 as well).
template <class Side>
void Render(benchmark::State& state, Procs p) {
    Side oSide(1, 1);
    View(p);
    p.glViewport(0, 0, 1, 1);
    std::optional<SoftwareVertices> oSoftware;
    if constexpr (std::is_same_v<Side, bench::OurSide>) oSoftware.emplace(oSide.context);
    SpotLights(p);
    Strip(p);  // outside the timing: Mesa builds its programs for the state
    p.glFinish();
    for (auto _ : state) {
        Strip(p);
        p.glFinish();
    }
    bool bSoftware = true;
    if constexpr (std::is_same_v<Side, bench::OurSide>) {
        GLCurrentRecord* poRecord = oSide.context->m_poCurrentRecord;
        bSoftware =
            poRecord->directDrawTable == static_cast<GLDrawTable*>(oSide.context->m_poDevice->GetSoftwareVertexPath());
    }
    state.counters["software"] = bSoftware ? 1.0 : 0.0;
    state.SetItemsProcessed(state.iterations() * kVertices);
}

void BM_SwFeedback_Unlit(benchmark::State& s) { Feedback<bench::OurSide>(s, bench::OurProcs(), Setup::Unlit); }
void BM_SwFeedback_Unlit_OSMesa(benchmark::State& s) { Feedback<bench::MesaSide>(s, bench::MesaProcs(), Setup::Unlit); }
void BM_SwFeedback_8SpotLights(benchmark::State& s) {
    Feedback<bench::OurSide>(s, bench::OurProcs(), Setup::SpotLights);
}
void BM_SwFeedback_8SpotLights_OSMesa(benchmark::State& s) {
    Feedback<bench::MesaSide>(s, bench::MesaProcs(), Setup::SpotLights);
}
void BM_SwFeedback_6UserPlanes(benchmark::State& s) { Feedback<bench::OurSide>(s, bench::OurProcs(), Setup::Planes); }
void BM_SwFeedback_6UserPlanes_OSMesa(benchmark::State& s) {
    Feedback<bench::MesaSide>(s, bench::MesaProcs(), Setup::Planes);
}
void BM_SwSelection(benchmark::State& s) { Selection<bench::OurSide>(s, bench::OurProcs()); }
void BM_SwSelection_OSMesa(benchmark::State& s) { Selection<bench::MesaSide>(s, bench::MesaProcs()); }
void BM_SwRender_8SpotLights(benchmark::State& s) { Render<bench::OurSide>(s, bench::OurProcs()); }
void BM_SwRender_8SpotLights_OSMesa(benchmark::State& s) { Render<bench::MesaSide>(s, bench::MesaProcs()); }

}  // namespace

BENCHMARK(BM_SwFeedback_Unlit);
BENCHMARK(BM_SwFeedback_Unlit_OSMesa);
BENCHMARK(BM_SwFeedback_8SpotLights);
BENCHMARK(BM_SwFeedback_8SpotLights_OSMesa);
BENCHMARK(BM_SwFeedback_6UserPlanes);
BENCHMARK(BM_SwFeedback_6UserPlanes_OSMesa);
BENCHMARK(BM_SwSelection);
BENCHMARK(BM_SwSelection_OSMesa);
BENCHMARK(BM_SwRender_8SpotLights);
BENCHMARK(BM_SwRender_8SpotLights_OSMesa);
