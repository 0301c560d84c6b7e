// The built-in state uniforms of a program linked by the real compiler and
// link, written from a model of the GL state: values against the GL
// definitions (matrices against a double-precision model), the upload
// groups' stamps, and records that do not belong to the built-in.
#include <array>
#include <cmath>
#include <vector>

#include "Common/ICD/GL/Program/BuiltInUniforms.h"
#include "Common/ICD/GL/State/LightingState.h"
#include "Common/ICD/GL/State/RasterState.h"
#include "Common/ICD/GL/State/SmallStates.h"
#include "Common/ICD/GL/State/TransformState.h"
#include "Common/ICD/GL/State/ViewportState.h"
#include "Common/ICD/GL/Texture/TextureState.h"
#include "gl_program/ProgramFixture.h"

namespace {

class ModelState final : public BuiltInStateSource {
public:
    ModelState() {
        mv.SetIdentity();
        proj.SetIdentity();
        for (GLMatrix4& m : tex) m.SetIdentity();
    }
    const GLMatrix4& ModelView() override { return mv; }
    const GLMatrix4& Projection() override { return proj; }
    const GLMatrix4& TextureMatrix(MUINT32 u) override { return tex[u]; }
    const TransformRecord& Transform() override { return transform; }
    const PointRecord& Point() override { return point; }
    const ViewportRecord& Viewport() override { return viewport; }
    MINT32 DrawHeight() override { return height; }
    bool DrawsIntoObject() override { return object; }
    const LightingRecord& Lighting() override { return lighting; }
    const TextureEnvRecord& TextureEnv(MUINT32 u) override { return env[u]; }
    const FogRecord& Fog() override { return fog; }
    GLenum FrontFace() override { return frontFace; }

    GLMatrix4 mv, proj, tex[8];
    TransformRecord transform;
    PointRecord point;
    ViewportRecord viewport;
    MINT32 height = 480;
    bool object = false;
    LightingRecord lighting;
    TextureEnvRecord env[16];
    FogRecord fog;
    GLenum frontFace = 0x0901;  // GL_CCW
};

const char kVertex[] =
    "uniform vec4 other;\n"
    "varying vec4 c;\n"
    "void main() {\n"
    "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
    "  vec3 n = gl_NormalMatrix * gl_Normal * gl_NormalScale;\n"
    "  c = vec4(n, 1.0) + gl_Fog.color * gl_Fog.scale + gl_Fog.start + gl_LightSource[1].halfVector\n"
    "      + gl_LightSource[1].spotCosCutoff + gl_FrontLightModelProduct.sceneColor + gl_TextureEnvColor[15]\n"
    "      + vec4(gl_DepthRange.diff) + vec4(gl_Point.size) + other + gl_ModelViewMatrixInverse[0];\n"
    "}\n";
const char kFragment[] =
    "varying vec4 c;\n"
    "void main() { gl_FragColor = c + vec4(__Tolvan_FaceConversion, 0.0, 0.0) + __Tolvan_FragCoordCorrection; }\n";

using Vec = std::array<GLfloat, 4>;

class BuiltInUniformsTest : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        m_poProgram = Linked(kVertex, kFragment);
        ASSERT_EQ(Param(m_poProgram, glsl_pname::LINK_STATUS), 1) << m_poProgram->InfoLog();
        ClearQueues();
    }
    void Upload(MUINT32 uiForce) {
        UploadBuiltinUniforms(*m_poProgram, m_oState, &*m_oPool, m_auiStamps, m_auiCounters, 1, uiForce);
    }
    std::vector<GLfloat> Read(const char* pszName, size_t n) {
        std::vector<GLfloat> v(16, -99.0f);
        const GLint iLocation = m_poProgram->GetUniformLocation(pszName);
        EXPECT_GE(iLocation, 0) << pszName;
        m_poProgram->GetUniformfv(iLocation, v.data(), &m_oErrors);
        v.resize(n);
        return v;
    }
    size_t Queued() { return m_poProgram->VertexUpdates().Size() + m_poProgram->FragmentUpdates().Size(); }
    void ClearQueues() {
        m_poProgram->VertexUpdates().Clear();
        m_poProgram->FragmentUpdates().Clear();
    }

    GLSLProgramObject* m_poProgram = nullptr;
    ModelState m_oState;
    MUINT32 m_auiStamps[kUploadGroupCount] = {};
    MUINT32 m_auiCounters[kUploadGroupCount] = {};
};

// Column-major 4x4 products and inverses in double precision.
using Mat = std::array<double, 16>;
Mat Product(const Mat& a, const Mat& b) {
    Mat r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r[j * 4 + i] += a[k * 4 + i] * b[j * 4 + k];
    return r;
}
// The inverse of a rotation-scale-translation: inv(T·R·S) by blocks.
Mat InverseAffine(const Mat& m) {
    // 3x3 inverse by cofactors, then the translation.
    auto a = [&](int r, int c) { return m[c * 4 + r]; };
    const double det = a(0, 0) * (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) -
                       a(0, 1) * (a(1, 0) * a(2, 2) - a(1, 2) * a(2, 0)) +
                       a(0, 2) * (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0));
    Mat r{};
    auto set = [&](int row, int col, double v) { r[col * 4 + row] = v; };
    set(0, 0, (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) / det);
    set(0, 1, (a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2)) / det);
    set(0, 2, (a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1)) / det);
    set(1, 0, (a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2)) / det);
    set(1, 1, (a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0)) / det);
    set(1, 2, (a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2)) / det);
    set(2, 0, (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0)) / det);
    set(2, 1, (a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1)) / det);
    set(2, 2, (a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)) / det);
    for (int row = 0; row < 3; ++row)
        set(row, 3, -(r[0 * 4 + row] * a(0, 3) + r[1 * 4 + row] * a(1, 3) + r[2 * 4 + row] * a(2, 3)));
    set(3, 3, 1.0);
    return r;
}

void ExpectNear(const std::vector<GLfloat>& got, const std::vector<double>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-5 * std::max(1.0, std::fabs(want[i]))) << what << " element " << i;
}

TEST_F(BuiltInUniformsTest, ValuesAgainstTheGLDefinitions) {
    const GLfloat afMV[16] = {0.0f, 2.0f, 0.0f, 0.0f, -2.0f, 0.0f,  0.0f, 0.0f,
                              0.0f, 0.0f, 4.0f, 0.0f, 3.0f,  -1.0f, 5.0f, 1.0f};
    m_oState.mv.SetFromFloats(afMV);
    const GLfloat afP[16] = {1.5f, 0, 0, 0, 0, 2.0f, 0, 0, 0, 0, -1.2f, -1.0f, 0, 0, -2.2f, 0};
    m_oState.proj.SetFromFloats(afP);
    const GLfloat afFog[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    std::memcpy(m_oState.fog.color, afFog, sizeof afFog);
    m_oState.fog.start = 2.0f;
    m_oState.fog.end = 6.0f;
    const GLfloat afPos[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::memcpy(m_oState.lighting.lights[1].position, afPos, sizeof afPos);
    m_oState.lighting.lights[1].spotCutoff = 180.0f;
    const GLfloat afEnv[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    std::memcpy(m_oState.env[15].color, afEnv, sizeof afEnv);
    m_oState.viewport.depthNear = 0.25f;
    m_oState.viewport.depthFar = 0.75f;
    m_oState.point.size = 3.0f;
    Upload(1);

    Mat mv, p;
    for (int i = 0; i < 16; ++i) mv[i] = afMV[i], p[i] = afP[i];
    const Mat mvp = Product(p, mv);  // the projection after the model-view
    ExpectNear(Read("gl_ModelViewProjectionMatrix", 16), std::vector<double>(mvp.begin(), mvp.end()), "mvp");
    const Mat inv = InverseAffine(mv);
    ExpectNear(Read("gl_ModelViewMatrixInverse", 16), std::vector<double>(inv.begin(), inv.end()), "inverse");
    // The normal matrix: columns 0-2 of tr(inv(MV)), rows 0-2 read by the mat3.
    const std::vector<GLfloat> normal = Read("gl_NormalMatrix", 9);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(normal[c * 3 + r], inv[r * 4 + c], 1e-6) << c << "," << r;
    // 1 / |elements 8-10 of inv(MV)|: the third column's top scaled by 1/4.
    EXPECT_NEAR(Read("gl_NormalScale", 1)[0], 4.0, 1e-5);
    EXPECT_EQ(Read("gl_Fog.color", 4), std::vector<GLfloat>(afFog, afFog + 4));
    EXPECT_EQ(Read("gl_Fog.start", 1)[0], 2.0f);
    EXPECT_EQ(Read("gl_Fog.scale", 1)[0], 0.25f);
    EXPECT_EQ(Read("gl_LightSource[1].halfVector", 4), (std::vector<GLfloat>{0, 0, 1, 1}));
    EXPECT_EQ(Read("gl_LightSource[1].spotCosCutoff", 1)[0], -1.0f);
    EXPECT_EQ(Read("gl_TextureEnvColor[15]", 4), std::vector<GLfloat>(afEnv, afEnv + 4));
    EXPECT_EQ(Read("gl_DepthRange.diff", 1)[0], 0.5f);
    EXPECT_EQ(Read("gl_Point.size", 1)[0], 3.0f);
    // Front ambient x model ambient + emission, front diffuse alpha (the defaults).
    EXPECT_EQ(Read("gl_FrontLightModelProduct.sceneColor", 4),
              (std::vector<GLfloat>{0.2f * 0.2f + 0.0f, 0.2f * 0.2f + 0.0f, 0.2f * 0.2f + 0.0f, 1.0f}));
    EXPECT_EQ(Read("__Tolvan_FaceConversion", 2), (std::vector<GLfloat>{-0.5f, 0.5f}));
    // z and w: the depth range [0.25, 0.75]'s half width and centre, which
    // map the clip z / w a fragment shader receives onto window z.
    // x and y turn the unit's row, counted from the top, into GL's window
    // y: H - row in a window.
    EXPECT_EQ(Read("__Tolvan_FragCoordCorrection", 4), (std::vector<GLfloat>{-1, 480, 0.25f, 0.5f}));
    // Every stamp took its counter.
    for (MUINT32 g = 0; g < kUploadGroupCount; ++g) EXPECT_EQ(m_auiStamps[g], m_auiCounters[g]);
    EXPECT_GT(Queued(), 0u);
    EXPECT_EQ(m_oErrors.Take(), 0u);
}

TEST_F(BuiltInUniformsTest, StampsSelectTheGroups) {
    Upload(1);
    ClearQueues();
    Upload(0);
    EXPECT_EQ(Queued(), 0u) << "nothing moved";
    // Only the fog start changes: the fog group is written, and only start and scale differ.
    m_oState.fog.start = 0.5f;
    m_auiCounters[kUploadFog] += 1;
    Upload(0);
    EXPECT_EQ(m_auiStamps[kUploadFog], m_auiCounters[kUploadFog]);
    EXPECT_EQ(m_poProgram->VertexUpdates().Size(), 2u);
    EXPECT_EQ(Read("gl_Fog.start", 1)[0], 0.5f);
    ClearQueues();
    // A moved counter with no change of value queues nothing but takes the stamp.
    m_auiCounters[kUploadTransform] += 5;
    Upload(0);
    EXPECT_EQ(Queued(), 0u);
    EXPECT_EQ(m_auiStamps[kUploadTransform], m_auiCounters[kUploadTransform]);
    // The front face reaches the fragment stage's vendor uniform.
    m_oState.frontFace = 0x0900;  // GL_CW
    m_auiCounters[kUploadFrontFace] += 1;
    Upload(0);
    EXPECT_EQ(Read("__Tolvan_FaceConversion", 2), (std::vector<GLfloat>{0.5f, 0.5f}));
    m_oState.height = 64;
    m_auiCounters[kUploadViewport] += 1;
    Upload(0);
    EXPECT_EQ(Read("__Tolvan_FragCoordCorrection", 4)[1], 64.0f);
    // A framebuffer object's rows run bottom-up: the row is GL's y.
    m_oState.object = true;
    m_auiCounters[kUploadViewport] += 1;
    Upload(0);
    EXPECT_EQ(Read("__Tolvan_FragCoordCorrection", 2), (std::vector<GLfloat>{1, 0}));
    // The unit's face value follows the rows too: in an object it is GL's
    // winding itself, so the clockwise front takes the scale a window gives
    // the counter-clockwise one, and the other way round.
    m_auiCounters[kUploadFrontFace] += 1;
    Upload(0);
    EXPECT_EQ(Read("__Tolvan_FaceConversion", 2), (std::vector<GLfloat>{-0.5f, 0.5f}));
    m_oState.frontFace = 0x0901;  // GL_CCW
    m_auiCounters[kUploadFrontFace] += 1;
    Upload(0);
    EXPECT_EQ(Read("__Tolvan_FaceConversion", 2), (std::vector<GLfloat>{0.5f, 0.5f}));
}

TEST_F(BuiltInUniformsTest, SingularModelViewGivesTheIdentityInverse) {
    m_oState.mv.Fill(0.0f);
    Upload(1);
    const std::vector<GLfloat> inv = Read("gl_ModelViewMatrixInverse", 16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(inv[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    const std::vector<GLfloat> normal = Read("gl_NormalMatrix", 9);
    EXPECT_EQ(normal, (std::vector<GLfloat>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST_F(BuiltInUniformsTest, ProgramsWithoutBuiltInsKeepTheirStamps) {
    GLSLProgramObject* po = Linked("uniform vec4 v; void main() { gl_Position = v; }", kWhiteFragment);
    ASSERT_EQ(Param(po, glsl_pname::LINK_STATUS), 1);
    ASSERT_EQ(po->m_ucUsesBuiltins, 0u);
    m_auiCounters[kUploadLighting] = 3;
    UploadBuiltinUniforms(*po, m_oState, &*m_oPool, m_auiStamps, m_auiCounters, 1, 1);
    EXPECT_EQ(m_auiStamps[kUploadLighting], 0u);
}

// A built-in slot whose records belong to another uniform writes nothing there.
TEST_F(BuiltInUniformsTest, RecordsOfAnotherUniformAreSkipped) {
    const GLint iOther = m_poProgram->GetUniformLocation("other");
    ASSERT_GE(iOther, 0);
    const GLfloat afOther[4] = {7, 7, 7, 7};
    m_poProgram->SetUniformFloats(&*m_oPool, m_poProgram->GetUniform(iOther), 1, 4, afOther);
    // gl_Fog's block pointed at "other" and past the table's end.
    for (MINT32& i : m_poProgram->m_aiBuiltinSlots)
        if (i >= 0 && std::strcmp(m_poProgram->GetUniform(i)->activeName, "gl_Fog.color") == 0) i = iOther;
    m_oState.fog.start = 9.0f;
    Upload(1);
    EXPECT_EQ(Read("other", 4), (std::vector<GLfloat>{7, 7, 7, 7}));
    for (MINT32& i : m_poProgram->m_aiBuiltinSlots)
        if (i == iOther) i = MINT32(m_poProgram->Uniforms().Size()) - 2;
    Upload(1);  // records at slot + 2 and on do not exist: skipped
    EXPECT_EQ(m_oErrors.Take(), 0u);
}

}  // namespace
