// Assembly programs and built-in uniforms through the GL entry points of a
// real context: names, loading and its error position, target errors, the
// program queries each target takes, parameters in float and double form,
// deleting the current program, enabling a target, and the draw-time upload
// of a shading-language program's built-ins.
#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <vector>
#include <string>

#include "Common/ICD/GL/Program/ArbProgram.h"
#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "gl_context/ContextTestSupport.h"

namespace ctxtest {
namespace {

namespace E = GLEntry;

constexpr GLenum kVP = 0x8620, kFP = 0x8804, kAscii = 0x8875;
constexpr GLenum kErrorPosition = 0x864B, kErrorString = 0x8874;
constexpr GLenum kLength = 0x8627, kBinding = 0x8677, kProgramString = 0x8628;

const std::string kVertexText =
    "!!ARBvp1.0\n"
    "PARAM e = program.env[3];\n"
    "PARAM l = program.local[5];\n"
    "ADD result.position, vertex.position, e;\n"
    "MOV result.color, l;\n"
    "END\n";
const std::string kFragmentText = "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n";

class ArbEntryPointTest : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        ASSERT_TRUE(ShBuildBuiltInTables() && ShStartup());
    }
    static void Load(GLenum eTarget, const std::string& s) {
        E::glProgramStringARB(eTarget, kAscii, GLsizei(s.size()), s.c_str());
    }
    static GLint Query(GLenum eTarget, GLenum ePname) {
        GLint i = -77;
        E::glGetProgramivARB(eTarget, ePname, &i);
        return i;
    }
    static GLint ErrorPosition() {
        GLint i = -77;
        E::glGetIntegerv(kErrorPosition, &i);
        return i;
    }
    // A uniform of the program current for the target, read from the program itself.
    std::array<GLfloat, 4> Uniform(GLenum eTarget, const char* pszName) {
        std::array<GLfloat, 4> a{-9, -9, -9, -9};
        ArbProgram* po = Exec().ArbProgram().Current(eTarget);
        GLErrorRecord oErrors;
        po->GetUniformfv(po->GetUniformLocation(pszName), a.data(), &oErrors);
        return a;
    }
};

TEST_F(ArbEntryPointTest, NamesAreMadeByBindingNotByGenerating) {
    GLuint aui[3] = {};
    E::glGenProgramsARB(3, aui);
    EXPECT_EQ(aui[0], 1u);
    EXPECT_EQ(aui[1], 2u);
    EXPECT_EQ(aui[2], 3u);
    for (GLuint ui : aui) EXPECT_FALSE(E::glIsProgramARB(ui)) << ui;
    E::glBindProgramARB(kVP, 2);
    EXPECT_TRUE(E::glIsProgramARB(2));
    EXPECT_EQ(Query(kVP, kBinding), 2);
    EXPECT_EQ(Query(kFP, kBinding), 0);
    // A vertex program's name bound to the fragment target.
    E::glBindProgramARB(kFP, 2);
    EXPECT_EQ(Error(), 0x502u);
    EXPECT_EQ(Query(kFP, kBinding), 0);
    // The next generated names pass the bound one.
    GLuint uiNext = 0;
    E::glGenProgramsARB(1, &uiNext);
    EXPECT_EQ(uiNext, 4u);
    E::glGenProgramsARB(-1, &uiNext);
    EXPECT_EQ(Error(), 0x501u);
    EXPECT_EQ(uiNext, 4u) << "a negative count writes nothing";
    EXPECT_EQ(Error(), 0u);
}

TEST_F(ArbEntryPointTest, LoadingSetsTheErrorPositionAndString) {
    E::glBindProgramARB(kVP, 1);
    Load(kVP, kVertexText);
    ASSERT_EQ(Error(), 0u) << E::glGetString(kErrorString);
    EXPECT_EQ(ErrorPosition(), -1) << "clean text";
    EXPECT_EQ(Query(kVP, kLength), GLint(kVertexText.size()));
    std::string s(kVertexText.size() + 1, '#');
    E::glGetProgramStringARB(kVP, kProgramString, s.data());
    EXPECT_STREQ(s.c_str(), kVertexText.c_str());

    // A syntax error: GL_INVALID_OPERATION, a position inside the text and a
    // message; the program keeps its previous text.
    const std::string sBad = "!!ARBvp1.0\nMOV result.position, vertex.position\nEND\n";
    Load(kVP, sBad);
    EXPECT_EQ(Error(), 0x502u);
    EXPECT_GE(ErrorPosition(), 0);
    EXPECT_LE(ErrorPosition(), GLint(sBad.size()));
    const GLubyte* puc = E::glGetString(kErrorString);
    ASSERT_NE(puc, nullptr);
    EXPECT_GT(std::strlen(reinterpret_cast<const char*>(puc)), 0u);
    EXPECT_EQ(Query(kVP, kLength), GLint(kVertexText.size()));

    // Clean text again clears both.
    Load(kVP, kVertexText);
    EXPECT_EQ(Error(), 0u);
    EXPECT_EQ(ErrorPosition(), -1);
}

// A negative length loads an empty program (a syntax error): the string is
// not measured up to a NUL, as for a length of 0.
TEST_F(ArbEntryPointTest, ANegativeLengthIsAnEmptyProgram) {
    E::glBindProgramARB(kVP, 1);
    for (GLsizei iLength : {-1, -100, INT32_MIN}) {
        SCOPED_TRACE(iLength);
        E::glProgramStringARB(kVP, kAscii, iLength, kVertexText.c_str());
        EXPECT_EQ(Error(), 0x502u);
        EXPECT_GE(ErrorPosition(), 0);
        EXPECT_EQ(Query(kVP, kLength), 0) << "nothing loaded";
    }
}

TEST_F(ArbEntryPointTest, WrongTargetsAndQueriesByTarget) {
    const GLfloat af[4] = {1, 2, 3, 4};
    GLfloat afOut[4] = {-5, -5, -5, -5};
    GLint i = -77;
    struct Call {
        const char* what;
        std::function<void()> call;
    };
    const Call aoWrongTarget[] = {
        {"bind", [] { E::glBindProgramARB(0x8B31, 1); }},
        {"string", [] { Load(0x8B31, kFragmentText); }},
        {"env", [&] { E::glProgramEnvParameter4fvARB(0x8B31, 0, af); }},
        {"local", [&] { E::glProgramLocalParameter4fARB(0x0DE1, 0, 1, 2, 3, 4); }},
        {"get env", [&] { E::glGetProgramEnvParameterfvARB(0x8B31, 0, afOut); }},
        {"get iv", [&] { E::glGetProgramivARB(0, kLength, &i); }},
    };
    for (const Call& c : aoWrongTarget) {
        c.call();
        EXPECT_EQ(Error(), 0x500u) << c.what;
    }
    EXPECT_EQ(afOut[0], -5.0f);
    EXPECT_EQ(i, -77);

    // pname, vertex answer, fragment answer (-1: GL_INVALID_ENUM).
    struct Row {
        GLenum pname;
        GLint vertex, fragment;
    };
    const Row aoRows[] = {
        {0x88B1, 16, -1},
        {0x88B0, 0, -1},  // address registers: vertex only
        {0x880B, -1, 4096},
        {0x8805, -1, 0},  // ALU instructions: fragment only
        {0x88B5, 512, 512},
        {0x88B4, 512, 512},  // env and local parameters
        {0x88A1, 4096, 4096},
        {0x88A7, 32, 256},  // instructions, native temporaries
        {0x8876, GLint(kAscii), GLint(kAscii)},
        {kProgramString, -1, -1},
    };
    for (const Row& r : aoRows)
        for (GLenum e : {kVP, kFP}) {
            SCOPED_TRACE(testing::Message() << std::hex << r.pname << " target " << e);
            const GLint want = e == kVP ? r.vertex : r.fragment;
            EXPECT_EQ(Query(e, r.pname), want < 0 ? -77 : want);
            EXPECT_EQ(Error(), want < 0 ? 0x500u : 0u);
        }
}

TEST_F(ArbEntryPointTest, ParametersInBothFormsReachTheProgram) {
    E::glProgramEnvParameter4dARB(kVP, 3, 0.5, 1.5, 2.5, 3.5);
    E::glBindProgramARB(kVP, 1);
    const GLdouble adLocal[4] = {4, 5, 6, 7};
    E::glProgramLocalParameter4dvARB(kVP, 5, adLocal);
    Load(kVP, kVertexText);
    ASSERT_EQ(Error(), 0u);
    EXPECT_EQ(Uniform(kVP, "program_env_3"), (std::array<GLfloat, 4>{0.5f, 1.5f, 2.5f, 3.5f}));
    EXPECT_EQ(Uniform(kVP, "program_local_5"), (std::array<GLfloat, 4>{4, 5, 6, 7}));
    E::glProgramEnvParameter4fARB(kVP, 3, 9, 8, 7, 6);
    EXPECT_EQ(Uniform(kVP, "program_env_3"), (std::array<GLfloat, 4>{9, 8, 7, 6}));

    GLdouble ad[4] = {};
    E::glGetProgramEnvParameterdvARB(kVP, 3, ad);
    EXPECT_EQ(ad[0], 9.0);
    EXPECT_EQ(ad[3], 6.0);
    E::glGetProgramLocalParameterdvARB(kVP, 5, ad);
    EXPECT_EQ(ad[2], 6.0);
    // Out of range: GL_INVALID_VALUE and nothing written; an earlier error stays the one kept.
    E::glGetProgramEnvParameterdvARB(kVP, 512, ad);
    EXPECT_EQ(ad[2], 6.0);
    EXPECT_EQ(Error(), 0x501u);
    E::glBindProgramARB(0x8B31, 1);
    E::glGetProgramLocalParameterdvARB(kVP, 512, ad);
    EXPECT_EQ(ad[2], 6.0);
    EXPECT_EQ(Error(), 0x500u);
    E::glGetProgramLocalParameterdvARB(kVP, 5, ad);
    EXPECT_EQ(ad[0], 4.0);
    EXPECT_EQ(Error(), 0u);
}

TEST_F(ArbEntryPointTest, EnablingAndDeletingTheCurrentProgram) {
    const GLSLProgramState& oGlsl = Exec().GlslProgram();
    E::glBindProgramARB(kFP, 7);
    Load(kFP, kFragmentText);
    ASSERT_EQ(Error(), 0u);
    ArbProgram* po = Exec().ArbProgram().Current(kFP);
    EXPECT_EQ(oGlsl.ProgramForTarget(kFP), nullptr) << "not active before glEnable";
    E::glEnable(kFP);
    EXPECT_TRUE(E::glIsEnabled(kFP));
    EXPECT_EQ(oGlsl.ProgramForTarget(kFP), po);
    EXPECT_EQ(oGlsl.EffectiveFragmentProgram(), po) << "no shading-language program in use";

    const GLuint uiName = 7;
    E::glDeleteProgramsARB(1, &uiName);
    EXPECT_EQ(Error(), 0u);
    EXPECT_FALSE(E::glIsProgramARB(7));
    EXPECT_EQ(Query(kFP, kBinding), 0);
    ArbProgram* poDefault = Exec().ArbProgram().Current(kFP);
    ASSERT_NE(poDefault, nullptr);
    EXPECT_EQ(poDefault->Handle(), 2u) << "the fragment target's default program";
    EXPECT_EQ(oGlsl.ProgramForTarget(kFP), poDefault);
    // The name can be bound again as a new, empty program.
    E::glBindProgramARB(kFP, 7);
    EXPECT_EQ(Query(kFP, kLength), 0);
    E::glDisable(kFP);
    EXPECT_EQ(oGlsl.ProgramForTarget(kFP), nullptr);
    EXPECT_EQ(Error(), 0u);
}

// A shading-language program reading the model-view matrix, as a draw
// uploads it: the built-in's registers are queued once after a model-view
// change, and not at all while its state stays unchanged or another group changes.
TEST_F(ArbEntryPointTest, DrawTimeBuiltInUploadFollowsTheModelViewMatrix) {
    const char* pszVertex = "void main() { gl_Position = gl_ModelViewMatrix * gl_Vertex; }";
    const GLuint uiShader = E::glCreateShader(0x8B31);
    E::glShaderSource(uiShader, 1, &pszVertex, nullptr);
    E::glCompileShader(uiShader);
    const GLuint uiProgram = E::glCreateProgram();
    E::glAttachShader(uiProgram, uiShader);
    E::glLinkProgram(uiProgram);
    E::glUseProgram(uiProgram);
    ASSERT_EQ(Error(), 0u);
    GLSLProgramObject* po = Exec().GlslProgram().CurrentProgram();
    ASSERT_NE(po, nullptr);
    auto Draw = [&] {
        po->VertexUpdates().Clear();
        po->FragmentUpdates().Clear();
        po->UploadBuiltinUniforms(&Context(), 1, 0);
        return po->VertexUpdates().Size() + po->FragmentUpdates().Size();
    };
    EXPECT_EQ(Draw(), 0u) << "unchanged since the program was put in use";

    E::glMatrixMode(0x1700);  // GL_MODELVIEW
    E::glTranslatef(1.0f, 2.0f, 3.0f);
    ASSERT_EQ(Draw(), 1u);
    EXPECT_EQ(po->VertexUpdates()[0].registerCount, 4u) << "one mat4";
    GLfloat af[16] = {};
    E::glGetUniformfv(uiProgram, E::glGetUniformLocation(uiProgram, "gl_ModelViewMatrix"), af);
    const GLfloat afWant[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    for (int k = 0; k < 16; ++k) EXPECT_EQ(af[k], afWant[k]) << k;
    EXPECT_EQ(Draw(), 0u) << "no second upload of the same state";

    E::glFogf(0x0B62, 0.5f);  // GL_FOG_DENSITY: a group the program does not read
    EXPECT_EQ(Draw(), 0u);
    E::glLoadIdentity();
    EXPECT_EQ(Draw(), 1u);
    EXPECT_EQ(Error(), 0u);
}

// An assembly program binding the model-view rows, as a draw uploads its
// tracked state: the rows reach the program's registers after a change,
// and an unchanged state sends nothing.
TEST_F(ArbEntryPointTest, DrawTimeTrackedStateFollowsTheModelViewMatrix) {
    E::glBindProgramARB(kVP, 1);
    Load(kVP,
         "!!ARBvp1.0\n"
         "PARAM m[4] = { state.matrix.modelview };\n"
         "DP4 result.position.x, m[0], vertex.position;\n"
         "DP4 result.position.y, m[1], vertex.position;\n"
         "DP4 result.position.z, m[2], vertex.position;\n"
         "DP4 result.position.w, m[3], vertex.position;\n"
         "END\n");
    ASSERT_EQ(Error(), 0u) << E::glGetString(kErrorString);
    E::glEnable(kVP);
    ArbProgram* po = Exec().ArbProgram().Current(kVP);
    // The queued registers of one draw-time upload.
    auto Draw = [&] {
        po->VertexUpdates().Clear();
        po->UploadBuiltinUniforms(&Context(), 1, 0);
        std::vector<std::array<float, 4>> v;
        for (const ConstantUpdateRecord& r : po->VertexUpdates())
            for (MUINT32 k = 0; k < r.registerCount; ++k)
                v.push_back({r.values[4 * k], r.values[4 * k + 1], r.values[4 * k + 2], r.values[4 * k + 3]});
        return v;
    };
    Draw();
    EXPECT_TRUE(Draw().empty()) << "unchanged state";
    E::glMatrixMode(0x1700);
    E::glTranslatef(1.0f, 2.0f, 3.0f);
    const auto v = Draw();
    // Rows 0-2 of the translation, as DP4 reads them; row 3 is the identity's
    // and its unchanged value is not sent again.
    const std::array<float, 4> aRows[3] = {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}};
    for (const auto& a : aRows) EXPECT_NE(std::find(v.begin(), v.end(), a), v.end()) << a[3];
    EXPECT_EQ(v.size(), 3u);
    EXPECT_TRUE(Draw().empty()) << "sent once";
    EXPECT_EQ(Error(), 0u);
}

// A program that reads tracked state and no shading-language built-in: after
// a draw its stamps stand at the context's counters (were they left behind,
// every later draw would recompute all of its tracked state), and a change
// moves only its own group's counter past them.
TEST_F(ArbEntryPointTest, ADrawLeavesTheTrackedStateStampsCurrent) {
    E::glBindProgramARB(kVP, 1);
    Load(kVP,
         "!!ARBvp1.0\n"
         "PARAM m[4] = { state.matrix.modelview };\n"
         "DP4 result.position.x, m[0], vertex.position;\n"
         "END\n");
    ASSERT_EQ(Error(), 0u) << E::glGetString(kErrorString);
    E::glEnable(kVP);
    ArbProgram* po = Exec().ArbProgram().Current(kVP);
    ASSERT_FALSE(po->m_ucUsesBuiltins);
    E::glMatrixMode(0x1700);
    E::glTranslatef(1.0f, 2.0f, 3.0f);
    E::glFogf(0x0B62, 0.5f);
    po->UploadBuiltinUniforms(&Context(), 1, 0);
    ProgramBinding* poBinding = nullptr;
    Exec().GlslProgram().FindOrCreateBinding(po, &poBinding);
    ASSERT_NE(poBinding, nullptr);
    for (MUINT32 i = 0; i < kUploadGroupCount; ++i)
        EXPECT_EQ(poBinding->stamps[i], Exec().Counter(ChangeCounter(i))) << "group " << i;
    E::glTranslatef(1.0f, 0.0f, 0.0f);
    MUINT32 uiBehind = 0;
    for (MUINT32 i = 0; i < kUploadGroupCount; ++i)
        uiBehind += poBinding->stamps[i] != Exec().Counter(ChangeCounter(i));
    EXPECT_EQ(uiBehind, 1u);
    po->UploadBuiltinUniforms(&Context(), 1, 0);
    for (MUINT32 i = 0; i < kUploadGroupCount; ++i)
        EXPECT_EQ(poBinding->stamps[i], Exec().Counter(ChangeCounter(i))) << "group " << i;
    EXPECT_EQ(Error(), 0u);
}

// A program deleted after another context of the share group drew with it
// gives its handle to the next program made. That context's record under
// the handle was made for the deleted program: when the new program comes
// to draw there, the record must start afresh (nothing created, no link
// serial), so that the draw builds the new program's hardware objects
// rather than reusing the deleted program's.
TEST_F(ArbEntryPointTest, AnotherContextsRecordOfADeletedProgramsHandleStartsAfresh) {
    GLContext* poOther = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    ASSERT_TRUE(poOther->ShareLists(m_poContext));
    GLApiExec& oOther = poOther->m_oExec;
    const std::string sFirst = "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n";
    oOther.glBindProgramARB(kVP, 5);
    oOther.glProgramStringARB(kVP, kAscii, GLsizei(sFirst.size()), sFirst.c_str());
    ArbProgram* poFirst = oOther.ArbProgram().Current(kVP);
    ASSERT_NE(poFirst, nullptr);
    const MUINT32 uiHandle = poFirst->Handle();
    poFirst->UploadBuiltinUniforms(poOther, 1, 0);
    ASSERT_NE(oOther.GlslProgram().FindBinding(uiHandle), nullptr);
    oOther.glBindProgramARB(kVP, 0);
    const GLuint uiFirst = 5;
    oOther.glDeleteProgramsARB(1, &uiFirst);
    EXPECT_EQ(oOther.glGetError(), 0u);

    E::glBindProgramARB(kVP, 6);
    Load(kVP, "!!ARBvp1.0\nADD result.position, vertex.position, vertex.position;\nEND\n");
    ArbProgram* po = Exec().ArbProgram().Current(kVP);
    ASSERT_EQ(Error(), 0u) << E::glGetString(kErrorString);
    ASSERT_EQ(po->Handle(), uiHandle) << "the handle is given out again";

    oOther.glBindProgramARB(kVP, 6);
    po->UploadBuiltinUniforms(poOther, 1, 0);
    const ProgramBinding* poRecord = oOther.GlslProgram().FindBinding(uiHandle);
    ASSERT_NE(poRecord, nullptr);
    EXPECT_EQ(poRecord->owner, po->Identity());
    EXPECT_NE(poRecord->linkSerial, po->m_uiLinkSerial) << "the next draw rebuilds in this context";
    EXPECT_EQ(poRecord->vertexShaderCreated, 0);
    EXPECT_EQ(oOther.glGetError(), 0u);
    tb::ICDDeleteContext(poOther);
    EXPECT_EQ(Error(), 0u);
}

// A context reached without the compiler set up by hand (its built-in
// tables released first, as in a fresh process) builds them itself: a
// shading-language compile and an assembly program load with the default
// program 0 bound both succeed, and a compile that fails says why.
class UnpreparedCompilerTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        ASSERT_TRUE(ShReleaseBuiltInTables());
        m_poContext = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
        ASSERT_NE(m_poContext, nullptr);
        ASSERT_TRUE(tb::ICDMakeCurrent(m_poContext, 64, 48));
    }
    void TearDown() override {
        tb::ICDMakeCurrent(nullptr, 0, 0);
        tb::ICDDeleteContext(m_poContext);
    }
    static GLint CompileStatus(GLenum eType, const char* pszText, std::string* psLog) {
        const GLuint uiShader = E::glCreateShader(eType);
        E::glShaderSource(uiShader, 1, &pszText, nullptr);
        E::glCompileShader(uiShader);
        GLint iStatus = -1, iLength = -1;
        E::glGetShaderiv(uiShader, 0x8B81, &iStatus);  // GL_COMPILE_STATUS
        E::glGetShaderiv(uiShader, 0x8B84, &iLength);  // GL_INFO_LOG_LENGTH
        std::vector<GLchar> log(size_t(std::max(iLength, 1)), 0);
        E::glGetShaderInfoLog(uiShader, GLsizei(log.size()), nullptr, log.data());
        *psLog = log.data();
        E::glDeleteShader(uiShader);
        return iStatus;
    }
    GLContext* m_poContext = nullptr;
};

TEST_F(UnpreparedCompilerTest, AContextBuildsTheCompilersTablesItself) {
    std::string sLog;
    EXPECT_EQ(CompileStatus(0x8B31, "void main() { gl_Position = gl_Vertex; }", &sLog), 1) << sLog;
    EXPECT_EQ(CompileStatus(0x8B30, "void main() { gl_FragColor = vec4(1.0); }", &sLog), 1) << sLog;
    EXPECT_EQ(CompileStatus(0x8B30, "void main() { undeclared = 1.0; }", &sLog), 0);
    EXPECT_FALSE(sLog.empty()) << "a failed compile says why";
    const std::string kEmpty = "!!ARBvp1.0\nEND\n";
    E::glProgramStringARB(kVP, kAscii, GLsizei(kEmpty.size()), kEmpty.c_str());
    EXPECT_EQ(E::glGetError(), 0u) << reinterpret_cast<const char*>(E::glGetString(kErrorString));
    const std::string kColour = "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n";
    E::glProgramStringARB(kFP, kAscii, GLsizei(kColour.size()), kColour.c_str());
    EXPECT_EQ(E::glGetError(), 0u);
}

}  // namespace
}  // namespace ctxtest
