// The fixed-function vertex road against Mesa: for directional, point, spot,
// local-viewer, two-sided (into the window and into a framebuffer object,
// whose rows run the other way) and colour-material lighting, sphere-map,
// object-linear, eye-linear, normal and reflection generation, a texture
// matrix and linear, exponential, squared-exponential and fog-coordinate
// vertex fog, the scene drawn through the driver's GL (its vertices through
// a vertex buffer to the board's render context) leaves its state in that
// context; the fixed-function vertex program the pipeline links (GL
// conventions), run by the interpreter with the constants of the draw-time
// update, gives Mesa's feedback (GL_4D_COLOR_TEXTURE) of the same scene:
// window positions, colours and texture coordinates within 1e-4, and the
// fog factors Mesa blends its points with.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "tests/gl_hwbackend/MesaVertexCore.h"
#include "tests/gl_hwbackend/MesaVertexGL.h"
#include "tests/gl_hwbackend/MesaVertexScene.h"
#include "tests/OSMesaContext.h"

namespace mesavertex {
namespace {

// Mesa's entry points as the scenes call them.
struct Mesa {
    static void MatrixMode(Enum m) { glMatrixMode(m); }
    static void LoadIdentity() { glLoadIdentity(); }
    static void Frustum(double l, double r, double b, double t, double n, double f) { glFrustum(l, r, b, t, n, f); }
    static void Ortho(double l, double r, double b, double t, double n, double f) { glOrtho(l, r, b, t, n, f); }
    static void Translatef(float x, float y, float z) { glTranslatef(x, y, z); }
    static void Rotatef(float a, float x, float y, float z) { glRotatef(a, x, y, z); }
    static void Scalef(float x, float y, float z) { glScalef(x, y, z); }
    static void Enable(Enum e) { glEnable(e); }
    static void Lightfv(Enum l, Enum p, const float* v) { glLightfv(l, p, v); }
    static void Lightf(Enum l, Enum p, float v) { glLightf(l, p, v); }
    static void LightModelfv(Enum p, const float* v) { glLightModelfv(p, v); }
    static void LightModeli(Enum p, int v) { glLightModeli(p, v); }
    static void Materialfv(Enum f, Enum p, const float* v) { glMaterialfv(f, p, v); }
    static void Materialf(Enum f, Enum p, float v) { glMaterialf(f, p, v); }
    static void ColorMaterial(Enum f, Enum m) { glColorMaterial(f, m); }
    static void Fogf(Enum p, float v) { glFogf(p, v); }
    static void Fogi(Enum p, int v) { glFogi(p, v); }
    static void Fogfv(Enum p, const float* v) { glFogfv(p, v); }
    static void FogCoordf(float v) { glFogCoordf(v); }
    static void GenFramebuffers(int n, unsigned* p) { glGenFramebuffersEXT(n, p); }
    static void GenRenderbuffers(int n, unsigned* p) { glGenRenderbuffersEXT(n, p); }
    static void BindFramebuffer(Enum t, unsigned n) { glBindFramebufferEXT(t, n); }
    static void BindRenderbuffer(Enum t, unsigned n) { glBindRenderbufferEXT(t, n); }
    static void RenderbufferStorage(Enum t, Enum f, int w, int h) { glRenderbufferStorageEXT(t, f, w, h); }
    static void FramebufferRenderbuffer(Enum t, Enum a, Enum r, unsigned n) {
        glFramebufferRenderbufferEXT(t, a, r, n);
    }
    static void TexGeni(Enum c, Enum p, Enum v) { glTexGeni(c, p, static_cast<GLint>(v)); }
    static void TexGenfv(Enum c, Enum p, const float* v) { glTexGenfv(c, p, v); }
    static void BindTexture(Enum t, unsigned n) { glBindTexture(t, n); }
    static void TexImage2D(Enum t, int l, Enum i, int w, int h, int b, Enum f, Enum y, const void* p) {
        glTexImage2D(t, l, static_cast<GLint>(i), w, h, b, f, y, p);
    }
    static void Begin(Enum m) { glBegin(m); }
    static void End() { glEnd(); }
    static void Normal3fv(const float* v) { glNormal3fv(v); }
    static void Color4fv(const float* v) { glColor4fv(v); }
    static void TexCoord4fv(const float* v) { glTexCoord4fv(v); }
    static void Vertex3fv(const float* v) { glVertex3fv(v); }
};

// Mesa's feedback of a scene: the vertices of its two triangles, in order.
bool MesaFeedback(Scene s, std::vector<Result>* out) {
    std::vector<unsigned char> pixels(size_t(kWidth) * kHeight * 4);
    mesapeer::MesaContext ctx(OSMESA_RGBA, 24);
    if (!ctx.MakeCurrent(pixels.data(), GL_UNSIGNED_BYTE, kWidth, kHeight)) return false;
    std::vector<GLfloat> buffer(4096);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_4D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    Draw<Mesa>(s);
    const GLint n = glRenderMode(GL_RENDER);
    ctx.Reset();
    out->clear();
    for (GLint i = 0; i < n;) {
        if (buffer[i] != GL_POLYGON_TOKEN) return false;
        const int count = static_cast<int>(buffer[i + 1]);
        i += 2;
        for (int k = 0; k < count; ++k, i += 12) {
            Result r;
            for (int c = 0; c < 4; ++c) {
                r.window[c] = buffer[i + c];
                r.colour[c] = buffer[i + 4 + c];
                r.texture[c] = buffer[i + 8 + c];
            }
            out->push_back(r);
        }
    }
    return true;
}

// Mesa's fog factors of a fogged scene: its vertices drawn as points into
// a float colour buffer, each pixel the vertex colour blended towards the
// fog colour; the factor is read back from the channel where the two
// differ most. False when a pixel was not drawn or two points share one.
bool MesaFogFactors(Scene s, std::vector<Result>* vertices) {
    std::vector<float> pixels(size_t(kWidth) * kHeight * 4);
    mesapeer::MesaContext ctx(OSMESA_RGBA, 24);
    if (!ctx.MakeCurrent(pixels.data(), GL_FLOAT, kWidth, kHeight)) return false;
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    Draw<Mesa>(s, true);
    glFinish();
    ctx.Reset();
    std::set<size_t> used;
    for (size_t v = 0; v < vertices->size() && v < 6; ++v) {
        Result& r = (*vertices)[v];
        const size_t at = (size_t(r.window[1]) * kWidth + size_t(r.window[0])) * 4;
        if (r.window[0] < 0 || r.window[1] < 0 || r.window[0] >= kWidth || r.window[1] >= kHeight ||
            !used.insert(at).second || pixels[at + 3] == 0.0f)
            return false;
        int c = 0;
        for (int k = 1; k < 3; ++k)
            if (std::fabs(r.colour[k] - kFogRgba[k]) > std::fabs(r.colour[c] - kFogRgba[c])) c = k;
        r.fog = (pixels[at + c] - kFogRgba[c]) / (r.colour[c] - kFogRgba[c]);
    }
    return true;
}

// What a scene computes: lit colours, or generated or transformed texture
// coordinates; the other attribute passes through.
bool ComputesColour(Scene s) { return Lit(s); }

class MesaVertexRoad : public ::testing::TestWithParam<Scene> {
protected:
    // Both GLs' vertices of the scene; false (with a failure) when one cannot be had.
    bool Run(std::vector<Result>* mesa, Result* ours) {
        const Scene s = GetParam();
        EXPECT_TRUE(MesaFeedback(s, mesa)) << "no OSMesa feedback";
        EXPECT_EQ(mesa->size(), 6u) << "both triangles whole";
        if (Fogged(s)) {
            EXPECT_TRUE(MesaFogFactors(s, mesa)) << "no fogged point of each vertex";
        }
        DriverGL driver;
        EXPECT_TRUE(driver.Start());
        GlDeviceRecord* record = driver.Draw(s);
        EXPECT_NE(record, nullptr);
        if (record == nullptr || mesa->size() != 6) return false;
        EXPECT_EQ(driver.Error(), 0u);
        std::string why;
        EXPECT_TRUE(RunCoreProgram(record, ours, &why)) << why;
        return why.empty();
    }
    static void ExpectNear(const float* ours, const float* mesa, const char* what) {
        constexpr float kTolerance = 1e-4f;
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(ours[c], mesa[c], kTolerance) << what << " " << c;
    }
};

// Window positions through the transforms and the viewport, and the
// attribute the scene passes through (the vertex colour of a scene that
// generates coordinates, the texture coordinates of a lit one).
TEST_P(MesaVertexRoad, PositionsAndPassedAttributesAreMesas) {
    std::vector<Result> mesa;
    Result ours[6];
    if (!Run(&mesa, ours)) return;
    const bool colour = ComputesColour(GetParam());
    for (int v = 0; v < 6; ++v) {
        SCOPED_TRACE(testing::Message() << "vertex " << v);
        ExpectNear(ours[v].window, mesa[v].window, "window");
        if (colour)
            ExpectNear(ours[v].texture, mesa[v].texture, "texture");
        else
            ExpectNear(ours[v].colour, mesa[v].colour, "colour");
    }
}

std::string SceneName(const testing::TestParamInfo<Scene>& i) { return Name(i.param); }
INSTANTIATE_TEST_SUITE_P(Scenes, MesaVertexRoad, ::testing::ValuesIn(kScenes), SceneName);

// The attribute the scene computes: the lit colour, the generated or
// transformed texture coordinates, or the fog factor.
class MesaVertexComputed : public MesaVertexRoad {};
TEST_P(MesaVertexComputed, ComputedAttributesAreMesas) {
    std::vector<Result> mesa;
    Result ours[6];
    if (!Run(&mesa, ours)) return;
    const bool colour = ComputesColour(GetParam());
    for (int v = 0; v < 6; ++v) {
        SCOPED_TRACE(testing::Message() << "vertex " << v);
        if (colour)
            ExpectNear(ours[v].colour, mesa[v].colour, "colour");
        else if (Fogged(GetParam()))
            EXPECT_NEAR(ours[v].fog, mesa[v].fog, 1e-4f) << "fog factor";
        else
            ExpectNear(ours[v].texture, mesa[v].texture, "texture");
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, MesaVertexComputed, ::testing::ValuesIn(kScenes), SceneName);

}  // namespace
}  // namespace mesavertex
