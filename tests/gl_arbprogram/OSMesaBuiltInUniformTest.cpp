// The built-in state uniforms beside OSMesa: one GL state set through the
// entry points of both sides; on Mesa a vertex shader copies a built-in into
// gl_TexCoord[0] and a point drawn in GL_FEEDBACK mode returns it; on our
// side a draw uploads the program's built-ins and the uniform is read back.
// The two agree within 1e-5 of the value's size.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "gl_context/PeerSupport.h"

namespace ctxtest {
namespace {

// The macro expands with the name r, so a function that makes GL calls through it needs a Resolver
// called r in scope.
#define P(name) R7V_PROC(r, name)

// One vec4 of a built-in: the GLSL expression that gives it, and where our
// uniform of that name holds it (first float and count).
struct BuiltIn {
    // This text becomes the right side of an assignment to gl_TexCoord[0], so it must be a vec4;
    // scalars and vec3 values are wrapped for that reason.
    const char* expression;
    const char* uniform;
    // Matrices are read back column by column, so column c starts at 4 * c in a mat4 and at 3 * c
    // in a mat3: gl_NormalMatrix[2] starts at 6. The range must stay within the 16 floats read
    // back, and count within the four texture coordinates Mesa returns.
    MUINT32 first, count;
};

// Results are matched to these rows by index. The gl_ModelViewMatrixInverse[2] row must stay ahead
// of gl_NormalScale, because the test takes the expected scale from it.
const BuiltIn kBuiltIns[] = {
    {"gl_ModelViewMatrix[1]", "gl_ModelViewMatrix", 4, 4},
    {"gl_ModelViewMatrix[3]", "gl_ModelViewMatrix", 12, 4},
    {"gl_ProjectionMatrix[2]", "gl_ProjectionMatrix", 8, 4},
    {"gl_ModelViewProjectionMatrix[0]", "gl_ModelViewProjectionMatrix", 0, 4},
    {"gl_ModelViewProjectionMatrix[3]", "gl_ModelViewProjectionMatrix", 12, 4},
    {"gl_TextureMatrix[1][3]", "gl_TextureMatrix[1]", 12, 4},
    {"vec4(gl_NormalMatrix[0], 0.0)", "gl_NormalMatrix", 0, 3},
    {"vec4(gl_NormalMatrix[2], 0.0)", "gl_NormalMatrix", 6, 3},
    {"gl_ModelViewMatrixInverse[0]", "gl_ModelViewMatrixInverse", 0, 4},
    {"gl_ModelViewMatrixInverse[2]", "gl_ModelViewMatrixInverse", 8, 4},
    {"gl_ModelViewMatrixInverse[3]", "gl_ModelViewMatrixInverse", 12, 4},
    {"gl_ProjectionMatrixInverse[2]", "gl_ProjectionMatrixInverse", 8, 4},
    {"gl_ModelViewProjectionMatrixInverse[3]", "gl_ModelViewProjectionMatrixInverse", 12, 4},
    {"gl_ModelViewMatrixTranspose[3]", "gl_ModelViewMatrixTranspose", 12, 4},
    {"gl_ModelViewMatrixInverseTranspose[0]", "gl_ModelViewMatrixInverseTranspose", 0, 4},
    {"gl_TextureMatrixInverse[1][3]", "gl_TextureMatrixInverse[1]", 12, 4},
    {"vec4(gl_NormalScale)", "gl_NormalScale", 0, 1},
    {"vec4(gl_DepthRange.near)", "gl_DepthRange.near", 0, 1},
    {"vec4(gl_DepthRange.far)", "gl_DepthRange.far", 0, 1},
    {"vec4(gl_DepthRange.diff)", "gl_DepthRange.diff", 0, 1},
    {"gl_ClipPlane[0]", "gl_ClipPlane[0]", 0, 4},
    {"vec4(gl_Point.size)", "gl_Point.size", 0, 1},
    {"vec4(gl_Point.distanceQuadraticAttenuation)", "gl_Point.distanceQuadraticAttenuation", 0, 1},
    {"gl_FrontMaterial.diffuse", "gl_FrontMaterial.diffuse", 0, 4},
    {"vec4(gl_FrontMaterial.shininess)", "gl_FrontMaterial.shininess", 0, 1},
    {"gl_BackMaterial.emission", "gl_BackMaterial.emission", 0, 4},
    {"gl_LightSource[1].position", "gl_LightSource[1].position", 0, 4},
    {"gl_LightSource[1].halfVector", "gl_LightSource[1].halfVector", 0, 4},
    {"vec4(gl_LightSource[1].spotDirection, 0.0)", "gl_LightSource[1].spotDirection", 0, 3},
    {"vec4(gl_LightSource[1].spotCosCutoff)", "gl_LightSource[1].spotCosCutoff", 0, 1},
    {"vec4(gl_LightSource[1].linearAttenuation)", "gl_LightSource[1].linearAttenuation", 0, 1},
    {"gl_LightModel.ambient", "gl_LightModel.ambient", 0, 4},
    {"gl_FrontLightModelProduct.sceneColor", "gl_FrontLightModelProduct.sceneColor", 0, 4},
    {"gl_FrontLightProduct[1].diffuse", "gl_FrontLightProduct[1].diffuse", 0, 4},
    {"gl_BackLightProduct[1].specular", "gl_BackLightProduct[1].specular", 0, 4},
    {"gl_TextureEnvColor[2]", "gl_TextureEnvColor[2]", 0, 4},
    {"gl_EyePlaneS[1]", "gl_EyePlaneS[1]", 0, 4},
    {"gl_ObjectPlaneT[1]", "gl_ObjectPlaneT[1]", 0, 4},
    {"gl_Fog.color", "gl_Fog.color", 0, 4},
    {"vec4(gl_Fog.scale)", "gl_Fog.scale", 0, 1},
    {"vec4(gl_Fog.density)", "gl_Fog.density", 0, 1},
};

// A state of well-conditioned matrices and distinct values everywhere.
void SetState(Resolver r) {
    // The matrix calls multiply onto whatever is current and nothing loads an identity first, so
    // this expects a fresh context and must run once per context.
    P(glMatrixMode)(0x1701);  // GL_PROJECTION
    P(glFrustum)(-1.5, 1.25, -1.0, 1.1, 1.5, 20.0);
    P(glMatrixMode)(0x1702);  // GL_TEXTURE
    // Texture matrices belong to the active unit, so the next two transforms land in
    // gl_TextureMatrix[1] only.
    P(glActiveTexture)(0x84C1);
    P(glTranslatef)(0.25f, -0.5f, 0.75f);
    P(glRotatef)(30.0f, 0.0f, 0.0f, 1.0f);
    P(glActiveTexture)(0x84C0);
    P(glMatrixMode)(0x1700);  // GL_MODELVIEW
    // The model view must be complete before the clip plane, the light and the eye plane are
    // given: GL transforms those by the matrix current at the call, not at the draw.
    P(glTranslatef)(1.0f, -2.0f, -5.0f);
    P(glRotatef)(35.0f, 0.3f, 1.0f, 0.2f);
    P(glScalef)(1.5f, 0.75f, 1.25f);
    P(glDepthRange)(0.125, 0.875);
    const GLdouble adPlane[4] = {1.0, 0.5, -0.25, 2.0};
    P(glClipPlane)(0x3000, adPlane);
    P(glPointSize)(3.5f);
    const GLfloat afAttenuation[3] = {1.0f, 0.25f, 0.125f};
    P(glPointParameterfv)(0x8129, afAttenuation);  // GL_POINT_DISTANCE_ATTENUATION
    const GLfloat afDiffuse[4] = {0.8f, 0.6f, 0.4f, 0.9f}, afEmission[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const GLfloat afSpecular[4] = {0.7f, 0.5f, 0.3f, 1.0f};
    P(glMaterialfv)(0x0404, 0x1201, afDiffuse);   // front diffuse
    P(glMaterialf)(0x0404, 0x1601, 24.0f);        // front shininess
    P(glMaterialfv)(0x0405, 0x1600, afEmission);  // back emission
    P(glMaterialfv)(0x0405, 0x1202, afSpecular);  // back specular
    const GLfloat afLightPosition[4] = {2.0f, 3.0f, 4.0f, 1.0f}, afLightDiffuse[4] = {0.9f, 0.3f, 0.6f, 1.0f};
    const GLfloat afLightSpecular[4] = {0.5f, 0.25f, 0.75f, 1.0f}, afSpot[3] = {0.2f, -1.0f, -0.3f};
    // With w = 1 this is a positional light, stored in eye coordinates.
    P(glLightfv)(0x4001, 0x1203, afLightPosition);
    // Multiplied with the front diffuse material, this gives gl_FrontLightProduct[1].diffuse =
    // (0.72, 0.18, 0.24, 0.9).
    P(glLightfv)(0x4001, 0x1201, afLightDiffuse);
    P(glLightfv)(0x4001, 0x1202, afLightSpecular);
    P(glLightfv)(0x4001, 0x1204, afSpot);
    // The state is an angle in degrees, while the uniform holds its cosine, about 0.766.
    P(glLightf)(0x4001, 0x1206, 40.0f);   // spot cutoff
    P(glLightf)(0x4001, 0x1208, 0.375f);  // linear attenuation
    const GLfloat afAmbient[4] = {0.3f, 0.35f, 0.4f, 1.0f};
    // The scene colour is emission plus material ambient times this. The front material keeps its
    // default ambient of 0.2 and no emission, so red, green and blue come to 0.06, 0.07 and 0.08.
    P(glLightModelfv)(0x0B53, afAmbient);
    const GLfloat afEnvColour[4] = {0.15f, 0.25f, 0.35f, 0.45f};
    P(glActiveTexture)(0x84C2);
    P(glTexEnvfv)(0x2300, 0x2201, afEnvColour);
    P(glActiveTexture)(0x84C1);
    const GLfloat afEyeS[4] = {1.0f, 2.0f, 3.0f, 4.0f}, afObjectT[4] = {-1.0f, 0.5f, 0.25f, 2.0f};
    P(glTexGenfv)(0x2000, 0x2502, afEyeS);     // S, eye plane (taken through the model view)
    P(glTexGenfv)(0x2001, 0x2501, afObjectT);  // T, object plane
    P(glActiveTexture)(0x84C0);
    const GLfloat afFog[4] = {0.6f, 0.7f, 0.8f, 0.9f};
    P(glFogfv)(0x0B66, afFog);
    // Start and end are tested through the derived gl_Fog.scale, 1 / (10 - 2) = 0.125.
    P(glFogf)(0x0B63, 2.0f);   // start
    P(glFogf)(0x0B64, 10.0f);  // end
    P(glFogf)(0x0B62, 0.35f);  // density
}

// Compile and link status are not queried here. A program that failed to link makes glUseProgram
// raise an error, which the check at the end of Values turns into an empty result.
GLuint Program(Resolver r, const std::string& sVertex) {
    // Reading gl_TexCoord[0] keeps the vertex output in use, so the linker has no reason to drop
    // it together with the built-in behind it.
    const char* pszFragment = "void main() { gl_FragColor = gl_TexCoord[0]; }";
    const GLuint uiProgram = P(glCreateProgram)();
    for (auto [eType, psz] : {std::pair<GLenum, const char*>{0x8B31, sVertex.c_str()}, {0x8B30, pszFragment}}) {
        const GLuint ui = P(glCreateShader)(eType);
        P(glShaderSource)(ui, 1, &psz, nullptr);
        P(glCompileShader)(ui);
        P(glAttachShader)(uiProgram, ui);
    }
    P(glLinkProgram)(uiProgram);
    return uiProgram;
}

// Each built-in as the side gives it (empty when the side failed).
std::vector<std::vector<GLfloat>> Values(Resolver r, GLApiExec* poOurs) {
    // Only our side needs the compiler started in this thread; ShStopThread below is its
    // counterpart.
    if (poOurs != nullptr && !(ShBuildBuiltInTables() && ShStartup())) return {};
    SetState(r);
    std::vector<std::vector<GLfloat>> o;
    for (const BuiltIn& b : kBuiltIns) {
        // The position is a constant at the centre of clip space, so the point survives clipping
        // whatever the matrices hold.
        const GLuint uiProgram = Program(r, std::string("void main() { gl_TexCoord[0] = ") + b.expression +
                                                "; gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }");
        P(glUseProgram)(uiProgram);
        std::vector<GLfloat> v;
        if (poOurs == nullptr) {
            // Mesa: the point's texture coordinates in the feedback buffer.
            GLfloat afBuffer[64] = {};
            // GL wants the buffer named before feedback mode is entered.
            P(glFeedbackBuffer)(64, 0x0604, afBuffer);  // GL_4D_COLOR_TEXTURE
            P(glRenderMode)(0x1C01);
            P(glBegin)(0x0000);
            P(glVertex4f)(0.0f, 0.0f, 0.0f, 1.0f);
            P(glEnd)();
            // Leaving feedback mode returns the number of floats written.
            const GLint iValues = P(glRenderMode)(0x1C00);
            // One point is a token, four position values, four colour values and four texture
            // coordinates: 1 + 4 + 4 + 4 = 13, with the coordinates starting at 9. Any other count
            // or token leaves v empty.
            if (iValues == 13 && afBuffer[0] == GLfloat(0x0701)) v.assign(afBuffer + 9, afBuffer + 9 + b.count);
        } else {
            // Ours: a draw uploads the built-ins, which are read back as uniforms.
            P(glBegin)(0x0000);
            P(glVertex4f)(0.0f, 0.0f, 0.0f, 1.0f);
            P(glEnd)();
            P(glFinish)();
            // The query writes the whole uniform, at most a mat4, and the row's part is cut out
            // afterwards.
            GLfloat af[16] = {};
            const GLint iLocation = P(glGetUniformLocation)(uiProgram, b.uniform);
            if (iLocation >= 0) {
                P(glGetUniformfv)(uiProgram, iLocation, af);
                v.assign(af + b.first, af + b.first + b.count);
            }
        }
        // A failed row is pushed empty, so later rows keep their index and the test can name the
        // one that failed.
        o.push_back(v);
        // GL defers deletion of a program that is still current, so it is released first.
        P(glUseProgram)(0);
        P(glDeleteProgram)(uiProgram);
    }
    // GL holds an error until it is read, so this one check covers the state setup and all the
    // rows.
    if (P(glGetError)() != 0) return {};
    if (poOurs != nullptr) ShStopThread();
    return o;
}

// The row that differs by design: the normal scale is taken from the third
// column of the inverse model view, not from its third row.
constexpr char kNormalScale[] = "vec4(gl_NormalScale)";

class OSMesaBuiltInUniformTest : public HeadlessTest {};

// Both sides run Values, then each row is compared by component, except the normal scale, which is
// checked against a value computed from Mesa's inverse matrix.
TEST_F(OSMesaBuiltInUniformTest, UploadedBuiltInsEqualMesasWithinTheirPrecision) {
    const auto [oOurs, oTheirs] = OnBothSides<std::vector<std::vector<GLfloat>>>(Values);
    // A side that failed returns no rows and stops here, before anything is indexed.
    ASSERT_EQ(oOurs.size(), std::size(kBuiltIns));
    ASSERT_EQ(oTheirs.size(), std::size(kBuiltIns));
    const std::vector<GLfloat>* poInverseColumn = nullptr;
    for (size_t i = 0; i < oOurs.size(); ++i) {
        const BuiltIn& b = kBuiltIns[i];
        ASSERT_EQ(oTheirs[i].size(), b.count) << b.expression << ": Mesa fed back no point";
        ASSERT_EQ(oOurs[i].size(), b.count) << b.uniform << ": no uniform of that name";
        if (std::string(b.expression) == "gl_ModelViewMatrixInverse[2]") poInverseColumn = &oTheirs[i];
        if (b.expression == std::string(kNormalScale)) {
            ASSERT_NE(poInverseColumn, nullptr);
            const std::vector<GLfloat>& c = *poInverseColumn;
            // The uneven glScalef makes row and column differ. The inverse's third row has length
            // 1 / 1.25 = 0.8, giving 1.25, while its third column mixes all three factors and
            // gives about 1.262. A uniform scale would make them equal and defeat the next check.
            const double dWant = 1.0 / std::sqrt(double(c[0]) * c[0] + double(c[1]) * c[1] + double(c[2]) * c[2]);
            std::printf("named: %s: ours %g, Mesa %g\n", kNormalScale, oOurs[i][0], oTheirs[i][0]);
            EXPECT_NEAR(oOurs[i][0], dWant, 1e-5 * dWant) << "1 / length of the inverse's third column";
            // The exception has to stay real: if both sides came to agree, this fails and the row
            // should no longer be named.
            EXPECT_GT(std::fabs(oOurs[i][0] - oTheirs[i][0]), 1e-3) << "named, but as Mesa's";
            continue;
        }
        // The tolerance is absolute up to magnitude 1 and relative above it: 1e-5 for a value of
        // 0.3, 5e-5 for a value of 5.
        for (MUINT32 k = 0; k < b.count; ++k)
            EXPECT_NEAR(oOurs[i][k], oTheirs[i][k], 1e-5 * std::max(1.0f, std::fabs(oTheirs[i][k])))
                << b.expression << " component " << k;
    }
}

}  // namespace
}  // namespace ctxtest
