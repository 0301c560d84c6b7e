// The other state getters with their refusals, and the texture commands'
// environment, generation and parameter codes through set and get.
#include "gl_context/ContextTestSupport.h"

namespace ctxtest {
namespace {

namespace E = GLEntry;

// Checks GL state getters through the entry points in GLEntry, first for the calls they must
// refuse and then for the values they return once a setter has run. One test walks a table of bad
// calls, filling shared sink arrays with a byte pattern before each call and reading back the
// error and the sinks. Other tests call a setter and then the matching getter, in more than one
// numeric form where the conversion matters, and compare exact values. An error stays recorded
// until Error() reads it, so a read placed too late would blame the wrong call.
class GetterTest : public ContextTest {};

// ---- Every getter's refusals -----------------------------------------------------

struct Refusal {
    const char* text;
    // A plain function pointer, so a row's lambda can capture nothing and has to write to the
    // file-level sinks.
    void (*run)();
    GLenum error;
};

// Destinations for the refused calls, one per element type. At 64 elements they are far longer
// than the four values of a light or plane query, so a stray write past the usual length is still
// caught.
GLint g_aiSink[64];
GLfloat g_afSink[64];
GLdouble g_adSink[64];

// Each row spoils one thing and keeps the rest valid, so the expected code belongs to that one
// fault. Range rows sit on the boundary: GL_Q is 0x2003, so 0x2004 is the first bad coordinate,
// and GL_LIGHT0 + 8 is the first light past the eight. The compressed-size row for GL_TEXTURE_2D
// relies on a context in which no compressed image was loaded.
const Refusal kRefusals[] = {
    {"glGetTexEnviv(0x1234 target)", [] { E::glGetTexEnviv(0x1234, 0x2200, g_aiSink); }, 0x500},
    {"glGetTexEnviv(GL_TEXTURE_ENV, 0x1234)", [] { E::glGetTexEnviv(0x2300, 0x1234, g_aiSink); }, 0x500},
    {"glGetTexEnvfv(GL_POINT_SPRITE, GL_TEXTURE_ENV_MODE)", [] { E::glGetTexEnvfv(0x8861, 0x2200, g_afSink); }, 0x500},
    {"glGetTexGeniv(GL_Q + 1)", [] { E::glGetTexGeniv(0x2004, 0x2500, g_aiSink); }, 0x500},
    {"glGetTexGendv(GL_S, 0x1234)", [] { E::glGetTexGendv(0x2000, 0x1234, g_adSink); }, 0x500},
    {"glGetTexParameteriv(0x1234 target)", [] { E::glGetTexParameteriv(0x1234, 0x2801, g_aiSink); }, 0x500},
    {"glGetTexParameteriv(GL_TEXTURE_2D, 0x1234)", [] { E::glGetTexParameteriv(0x0DE1, 0x1234, g_aiSink); }, 0x500},
    {"glGetTexLevelParameteriv level 15", [] { E::glGetTexLevelParameteriv(0x0DE1, 15, 0x1000, g_aiSink); }, 0x501},
    {"glGetTexLevelParameteriv level -1", [] { E::glGetTexLevelParameteriv(0x0DE1, -1, 0x1000, g_aiSink); }, 0x501},
    {"glGetTexLevelParameteriv compressed size of a proxy",
     [] { E::glGetTexLevelParameteriv(0x8064, 0, 0x86A0, g_aiSink); }, 0x502},
    {"glGetTexLevelParameteriv compressed size of an uncompressed level",
     [] { E::glGetTexLevelParameteriv(0x0DE1, 0, 0x86A0, g_aiSink); }, 0x502},
    {"glGetTexLevelParameteriv(0x1234 target)", [] { E::glGetTexLevelParameteriv(0x1234, 0, 0x1000, g_aiSink); },
     0x500},
    {"glGetTexLevelParameteriv(0x1234 pname)", [] { E::glGetTexLevelParameteriv(0x0DE1, 0, 0x1234, g_aiSink); }, 0x500},
    {"glGetMapfv(0x0D99)", [] { E::glGetMapfv(0x0D99, 0x0A01, g_afSink); }, 0x500},
    {"glGetMapfv(GL_MAP1_VERTEX_3, 0x0A03)", [] { E::glGetMapfv(0x0D97, 0x0A03, g_afSink); }, 0x500},
    {"glGetClipPlane(GL_CLIP_PLANE0 + 6)", [] { E::glGetClipPlane(0x3006, g_adSink); }, 0x500},
    {"glGetLightfv(GL_LIGHT0 + 8)", [] { E::glGetLightfv(0x4008, 0x1200, g_afSink); }, 0x500},
    {"glGetLightfv(GL_LIGHT0, GL_EMISSION)", [] { E::glGetLightfv(0x4000, 0x1600, g_afSink); }, 0x500},
    {"glGetMaterialfv(GL_FRONT_AND_BACK)", [] { E::glGetMaterialfv(0x408, 0x1201, g_afSink); }, 0x500},
    {"glGetMaterialfv(GL_FRONT, GL_POSITION)", [] { E::glGetMaterialfv(0x404, 0x1203, g_afSink); }, 0x500},
    {"glGetPixelMapfv(0x0C7A)", [] { E::glGetPixelMapfv(0x0C7A, g_afSink); }, 0x500},
    {"glGetVertexAttribfv(16)", [] { E::glGetVertexAttribfv(16, 0x8622, g_afSink); }, 0x501},
    {"glGetVertexAttribfv(0, GL_CURRENT_VERTEX_ATTRIB)", [] { E::glGetVertexAttribfv(0, 0x8626, g_afSink); }, 0x502},
    {"glGetVertexAttribfv(1, 0x1234)", [] { E::glGetVertexAttribfv(1, 0x1234, g_afSink); }, 0x500},
};

TEST_F(GetterTest, EveryRefusalRecordsOneErrorAndWritesNothing) {
    for (const Refusal& r : kRefusals) {
        // Refilled for every row, so that a write made by one row is not reported against the
        // next. Four bytes of 0x5A make each untouched GLint read 0x5A5A5A5A.
        std::memset(g_aiSink, 0x5A, sizeof g_aiSink);
        std::memset(g_afSink, 0x5A, sizeof g_afSink);
        std::memset(g_adSink, 0x5A, sizeof g_adSink);
        r.run();
        // The first read returns and clears the error; the second must then give 0, which proves
        // the call recorded nothing more.
        EXPECT_EQ(Error(), r.error) << r.text;
        EXPECT_EQ(Error(), 0u) << r.text;
        for (int k = 0; k < 64; ++k) {
            // The float is compared by its 32 bits, since the pattern must survive exactly. ASSERT
            // leaves the test at the first changed word instead of reporting up to 64 of them.
            ASSERT_EQ(Bits(static_cast<GLfloat>(g_afSink[k])), 0x5A5A5A5Au) << r.text;
            ASSERT_EQ(g_aiSink[k], 0x5A5A5A5A) << r.text;
        }
    }
}

// Two calls fail with no read in between, the first with 0x500 and the second with 0x501. Only the
// first code is kept, and reading it clears the record.
TEST_F(GetterTest, GetErrorKeepsTheFirstErrorOnce) {
    E::glGetLightfv(0x4008, 0x1200, g_afSink);
    E::glGetVertexAttribfv(16, 0x8622, g_afSink);
    EXPECT_EQ(Error(), 0x500u);
    EXPECT_EQ(Error(), 0u);
}

TEST_F(GetterTest, LightsMaterialsAndPlanes) {
    GLint ai[4];
    E::glGetLightiv(0x4000, 0x1201, ai);
    // Light 0 starts with a diffuse colour of 1, 1, 1, 1. Integer forms of colours map 1.0 to the
    // largest GLint rather than converting it to 1.
    EXPECT_EQ((std::vector<GLint>(ai, ai + 4)), (std::vector<GLint>(4, 2147483647)));
    E::glMatrixMode(0x1700);
    // This translation stays on the model-view stack for the rest of the test; both the light and
    // the clip plane below depend on it.
    E::glTranslatef(10, 0, 0);
    const GLfloat afPosition[4] = {1, 2, 3, 1}, afDirection[3] = {0, 1, -1};
    E::glLightfv(0x4000, 0x1203, afPosition);
    E::glLightfv(0x4000, 0x1204, afDirection);
    GLfloat af[4];
    E::glGetLightfv(0x4000, 0x1203, af);
    // The position is stored in eye coordinates: x is 1 + 10 = 11 because w is 1. The spot
    // direction goes through the upper 3 by 3 part only, so the translation leaves it at 0, 1, -1.
    EXPECT_EQ((std::vector<GLfloat>(af, af + 4)), (std::vector<GLfloat>{11, 2, 3, 1}));
    E::glGetLightfv(0x4000, 0x1204, af);
    EXPECT_EQ((std::vector<GLfloat>(af, af + 3)), (std::vector<GLfloat>{0, 1, -1}));
    // Colour tracking brings the material up to date first.
    E::glColorMaterial(0x404, 0x1201);
    // Tracking is enabled after glColorMaterial has picked the front diffuse colour, because
    // enabling it at once copies the current colour into whatever face and parameter are selected.
    E::glEnable(0x0B57);
    E::glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    E::glGetMaterialfv(0x404, 0x1201, af);
    EXPECT_EQ((std::vector<GLfloat>(af, af + 4)), (std::vector<GLfloat>{0.25f, 0.5f, 0.75f, 1.0f}));
    const GLdouble adPlane[4] = {1, 0, 0, 0};
    E::glClipPlane(0x3001, adPlane);
    GLdouble ad[4];
    E::glGetClipPlane(0x3001, ad);
    // A plane is stored multiplied by the inverse model-view matrix. Eye x is object x + 10, so
    // the object plane x = 0 becomes x - 10 = 0, which is 1, 0, 0, -10.
    EXPECT_EQ((std::vector<GLdouble>(ad, ad + 4)), (std::vector<GLdouble>{1, 0, 0, -10}));
    EXPECT_EQ(Error(), 0u);
}

TEST_F(GetterTest, MapsPixelMapsStippleAndAttributes) {
    GLfloat afPoints[24];
    for (int k = 0; k < 24; ++k) afPoints[k] = static_cast<GLfloat>(k);
    // One v row holds 4 points of 3 floats, hence the v stride of 12; two rows use exactly the 24
    // values of afPoints.
    E::glMap2f(0x0DB7, 0, 1, 3, 4, 0, 1, 12, 2, afPoints);  // GL_MAP2_VERTEX_3, uorder 4, vorder 2
    GLfloat af[24];
    E::glGetMapfv(0x0DB7, 0x0A01, af);
    EXPECT_EQ((std::vector<GLfloat>(af, af + 2)), (std::vector<GLfloat>{4, 2}));
    E::glGetMapfv(0x0DB7, 0x0A00, af);
    // Point (i, j) is at i * 3 + j * 12 in the source; written u row by u row.
    EXPECT_EQ(af[3], 12.0f);
    // With v running fastest, af[3] is point (0, 1) at 0 + 12 = 12 and af[6] is point (1, 0) at 3.
    // The last value is component 2 of point (3, 1): 9 + 12 + 2 = 23.
    EXPECT_EQ(af[6], 3.0f);
    EXPECT_EQ(af[23], 23.0f);
    const GLfloat afMap[2] = {1.0f, 0.5f};
    E::glPixelMapfv(0x0C76, 2, afMap);
    GLuint aui[2];
    GLushort aus[2];
    // Entries of a colour map are scaled to the full range of the unsigned type, so 1.0 reads
    // 4294967295 as GLuint and 65535 as GLushort, while the float form returns it unchanged.
    E::glGetPixelMapuiv(0x0C76, aui);
    E::glGetPixelMapusv(0x0C76, aus);
    E::glGetPixelMapfv(0x0C76, af);
    EXPECT_EQ(aui[0], 4294967295u);
    EXPECT_EQ(aus[0], 65535);
    EXPECT_EQ(af[0], 1.0f);
    GLubyte auc[128];
    E::glPixelStorei(0x0D05, 8);
    E::glGetPolygonStipple(auc);
    EXPECT_EQ(std::vector<GLubyte>(auc, auc + 128), std::vector<GLubyte>(128, 0xFF));
    E::glVertexAttrib4f(3, 1.5f, 2.5f, -3.5f, 4.0f);
    GLint ai[4];
    E::glGetVertexAttribiv(3, 0x8626, ai);
    // Generic attributes are truncated toward zero and not scaled as colours are: 1.5 gives 1 and
    // -3.5 gives -3.
    EXPECT_EQ((std::vector<GLint>(ai, ai + 4)), (std::vector<GLint>{1, 2, -3, 4}));
    // A buffer deleted after the array recorded it reads 0.
    GLuint uiBuffer;
    E::glGenBuffers(1, &uiBuffer);
    E::glBindBuffer(0x8892, uiBuffer);
    // The array records the buffer bound to 0x8892 at this moment, so the bind has to come first.
    E::glVertexAttribPointer(1, 4, 0x1406, 0, 0, nullptr);
    E::glGetVertexAttribiv(1, 0x889F, ai);
    EXPECT_EQ(ai[0], static_cast<GLint>(uiBuffer));
    E::glDeleteBuffers(1, &uiBuffer);
    E::glGetVertexAttribiv(1, 0x889F, ai);
    EXPECT_EQ(ai[0], 0);
    EXPECT_EQ(Error(), 0u);
}

// ---- Texture environment, generation and parameters: set, then get --------------

struct EnvRow {
    const char* text;
    GLenum target, pname;
    GLint value;  // glTexEnvi
    GLenum error;
    // After a refused set this is the value in force before it, which shows that the refusal
    // changed nothing.
    GLint readBack;  // glGetTexEnviv afterwards
};

// The rows run in order on one unit and build on each other: the refused mode 0x1234 reads back
// 0x1E01 from the row above it, and the refused RGB scale 3 reads the 4 set just before. A refused
// row with no earlier set of its pname, such as the combine alpha one, reads the initial value.
const EnvRow kEnvRows[] = {
    {"mode GL_REPLACE", 0x2300, 0x2200, 0x1E01, 0, 0x1E01},
    {"mode 0x1234 refused", 0x2300, 0x2200, 0x1234, 0x500, 0x1E01},
    {"combine RGB GL_DOT3_RGBA", 0x2300, 0x8571, 0x86AF, 0, 0x86AF},
    {"combine alpha GL_DOT3_RGB refused", 0x2300, 0x8572, 0x86AE, 0x500, 0x2100},
    {"combine alpha GL_SUBTRACT", 0x2300, 0x8572, 0x84E7, 0, 0x84E7},
    {"source 1 RGB GL_CONSTANT", 0x2300, 0x8581, 0x8576, 0, 0x8576},
    {"source 0 RGB GL_TEXTURE1 refused", 0x2300, 0x8580, 0x84C1, 0x500, 0x1702},
    {"source 2 alpha GL_PRIMARY_COLOR", 0x2300, 0x858A, 0x8577, 0, 0x8577},
    {"operand 2 RGB GL_ONE_MINUS_SRC_COLOR", 0x2300, 0x8592, 0x0301, 0, 0x0301},
    {"operand 1 alpha GL_SRC_COLOR refused", 0x2300, 0x8599, 0x0300, 0x500, 0x0302},
    {"RGB scale 4", 0x2300, 0x8573, 4, 0, 4},
    {"RGB scale 3 refused", 0x2300, 0x8573, 3, 0x500, 4},
    {"alpha scale 2", 0x2300, 0x0D1C, 2, 0, 2},
    {"LOD bias 3 (unclamped)", 0x8500, 0x8501, 3, 0, 3},
    {"coordinate replace", 0x8861, 0x8862, 1, 0, 1},
};

TEST_F(GetterTest, TextureEnvironmentCodesThroughSetAndGet) {
    GLint i = 0;
    E::glGetTexEnviv(0x2300, 0x2200, &i);
    EXPECT_EQ(i, 0x2100);  // GL_MODULATE in a new context
    GLfloat f = 0;
    E::glGetTexEnvfv(0x2300, 0x2200, &f);
    // 8448 is 0x2100 in decimal; enum values convert to float by plain value.
    EXPECT_EQ(f, 8448.0f);
    for (const EnvRow& r : kEnvRows) {
        E::glTexEnvi(r.target, r.pname, r.value);
        EXPECT_EQ(Error(), r.error) << r.text;
        E::glGetTexEnviv(r.target, r.pname, &i);
        EXPECT_EQ(i, r.readBack) << r.text;
    }
    const GLfloat afColor[4] = {1, 0, 0, 1};
    E::glTexEnvfv(0x2300, 0x2201, afColor);
    GLint ai[4];
    E::glGetTexEnviv(0x2300, 0x2201, ai);
    EXPECT_EQ((std::vector<GLint>(ai, ai + 4)), (std::vector<GLint>{2147483647, 0, 0, 2147483647}));
    // Each unit keeps its own environment.
    E::glActiveTexture(0x84C1);
    // Unit 0 was left at 0x1E01 by the table, so a record shared between units would show up here.
    E::glGetTexEnviv(0x2300, 0x2200, &i);
    EXPECT_EQ(i, 0x2100);
}

TEST_F(GetterTest, CombineFunctionsKeepTheArgumentsTheyUse) {
    // Bound once and read after each later call, so it must refer to the live record of the unit
    // that stays active throughout.
    const TextureEnvRecord& env = Exec().Texture().ActiveEnv();
    E::glTexEnvi(0x2300, 0x8571, 0x1E01);  // GL_REPLACE: argument 0
    // The shift binds tighter than the OR, so the expected value is argument 0's mask plus bits 27
    // and 28 (0x18000000).
    EXPECT_EQ(env.argumentUse & texenv::kRgbFields, texenv::kRgbArgument[0] | 0x3u << 27);
    E::glTexEnvi(0x2300, 0x8571, 0x8575);  // GL_INTERPOLATE: all three
    EXPECT_EQ(env.argumentUse & texenv::kRgbFields, texenv::kRgbFields);
    E::glTexEnvi(0x2300, 0x8572, 0x0104);  // GL_ADD: arguments 0 and 1
    EXPECT_EQ(env.argumentUse & texenv::kAlphaArgument[2], 0u);
    EXPECT_NE(env.argumentUse & texenv::kAlphaArgument[1], 0u);
}

TEST_F(GetterTest, TextureGenerationThroughSetAndGet) {
    struct Row {
        GLenum coord, mode, error;
    };
    // The sphere map is refused on R and Q but accepted on T, the reflection map is accepted on R,
    // and 0x2004 lies just past GL_Q.
    const Row kRows[] = {{0x2003, 0x2402, 0x500}, {0x2002, 0x2402, 0x500}, {0x2002, 0x8512, 0},
                         {0x2001, 0x2402, 0},     {0x2003, 0x2401, 0},     {0x2004, 0x2401, 0x500}};
    for (const Row& r : kRows) {
        E::glTexGeni(r.coord, 0x2500, static_cast<GLint>(r.mode));
        EXPECT_EQ(Error(), r.error) << std::hex << r.coord << " " << r.mode;
        // A refused row is not read back: for 0x2004 the getter would record an error of its own,
        // and the next row would pick it up.
        if (r.error != 0) continue;
        GLint i;
        E::glGetTexGeniv(r.coord, 0x2500, &i);
        EXPECT_EQ(static_cast<GLenum>(i), r.mode);
    }
    // An eye plane is stored transformed by the inverse model-view matrix of its time.
    E::glTranslatef(0, 0, 5);
    const GLfloat afPlane[4] = {0, 0, 1, 0};
    E::glTexGenfv(0x2000, 0x2502, afPlane);
    // Resetting the matrix before the read shows that the plane was transformed when it was set.
    // With z moved by 5, the plane 0, 0, 1, 0 is kept as 0, 0, 1, -5.
    E::glLoadIdentity();
    GLdouble ad[4];
    E::glGetTexGendv(0x2000, 0x2502, ad);
    EXPECT_EQ((std::vector<GLdouble>(ad, ad + 4)), (std::vector<GLdouble>{0, 0, 1, -5}));
    E::glTexGeni(0x2000, 0x2502, 1);  // a plane through a scalar form
    EXPECT_EQ(Error(), 0x500u);
}

TEST_F(GetterTest, TextureParametersThroughSetAndGet) {
    GLint i;
    GLfloat f;
    E::glTexParameteri(0x0DE1, 0x2801, 0x2701);
    E::glGetTexParameteriv(0x0DE1, 0x2801, &i);
    E::glGetTexParameterfv(0x0DE1, 0x2801, &f);
    EXPECT_EQ(i, 0x2701);
    EXPECT_EQ(f, 9985.0f);
    E::glTexParameterf(0x0DE1, 0x8066, 0.5f);
    E::glGetTexParameteriv(0x0DE1, 0x8066, &i);
    E::glGetTexParameterfv(0x0DE1, 0x8066, &f);
    // The integer form loses the fraction of the priority 0.5 and gives 0, while the float form
    // keeps it.
    EXPECT_EQ(i, 0);
    EXPECT_EQ(f, 0.5f);
    E::glGetTexParameteriv(0x8064, 0x2802, &i);  // the proxy object
    EXPECT_EQ(i, 0x2901);
    EXPECT_EQ(Error(), 0u);
    E::glTexParameterf(0x0DE1, 0x84FE, 16.0f);
    E::glGetTexParameterfv(0x0DE1, 0x84FE, &f);
    // A value above the limit is accepted and reads back as 2, whereas one below 1 is refused with
    // 0x501.
    EXPECT_EQ(f, 2.0f);
    E::glTexParameterf(0x0DE1, 0x84FE, 0.5f);
    EXPECT_EQ(Error(), 0x501u);
    // Rectangle textures allow neither the repeating wrap mode (0x500) nor a base level other than
    // 0 (0x501).
    E::glBindTexture(0x84F5, 4);
    E::glTexParameteri(0x84F5, 0x2802, 0x2901);
    EXPECT_EQ(Error(), 0x500u);
    E::glTexParameteri(0x84F5, 0x813C, 1);
    EXPECT_EQ(Error(), 0x501u);
    const GLint aiBorder[4] = {2147483647, 0, 0, 0};
    E::glTexParameteriv(0x0DE1, 0x1004, aiBorder);
    GLfloat afBorder[4];
    E::glGetTexParameterfv(0x0DE1, 0x1004, afBorder);
    EXPECT_EQ(afBorder[0], 1.0f);
    EXPECT_EQ(Error(), 0u);
}

TEST_F(GetterTest, LevelParametersReadTheImageRecords) {
    E::glBindTexture(0x8513, 6);
    // Null pixels still define each face's size and format, which is what the queries below read.
    for (GLenum face = 0x8515; face < 0x8515 + 6; ++face)
        E::glTexImage2D(face, 0, 0x1908, 8, 8, 0, 0x1908, 0x1401, nullptr);
    GLint i = 0;
    E::glGetTexLevelParameteriv(0x8513, 0, 0x1000, &i);  // the +X face
    EXPECT_EQ(i, 8);
    E::glGetTexLevelParameteriv(0x8516, 0, 0x805C, &i);  // red size of -X
    EXPECT_EQ(i, 8);
    E::glGetTexLevelParameteriv(0x8516, 0, 0x8C10, &i);  // red type: normalised
    EXPECT_EQ(i, 0x8C17);
    EXPECT_EQ(Error(), 0u);
}

// A framebuffer object that has just been bound has no attachments and so is incomplete; the copy
// must end with 0x506.
TEST_F(GetterTest, CopiesRefuseAnIncompleteFramebufferAndMarkNothing) {
    E::glBindFramebufferEXT(0x8D40, 5);
    Validated();
    E::glCopyTexImage2D(0x0DE1, 0, 0x1908, 0, 0, 4, 4, 0);
    EXPECT_EQ(Error(), 0x506u);
    EXPECT_FALSE(Checking());
    E::glBindFramebufferEXT(0x8D40, 0);
}

}  // namespace
}  // namespace ctxtest
