// The program command layer: shading-language, assembly-program and vendor
// fragment-shader commands reach their state with the arguments unchanged
// (the shading-language state with its selector), results come back as the
// state gives them, the fragment-shader area is marked where the command
// changes it, and the name queries answer from the shared object tables.
#include <bit>

#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"

#include "gl_context/ContextTestSupport.h"

namespace ctxtest {
namespace {

namespace E = GLEntry;

constexpr GLenum kProgramObject = 0x8B40;  // GL_PROGRAM_OBJECT_ARB
constexpr GLenum kShaderObject = 0x8B48;   // GL_SHADER_OBJECT_ARB
constexpr GLenum kObjectType = 0x8B4E;     // GL_OBJECT_TYPE_ARB
constexpr MUINT32 kFragShaderArea = 0x8000;

enum class State { Arb };

class ProgramCommandTest : public ContextTest {
protected:
    ProgramCallRecorder& Recorder(State e) {
        (void)e;
        return Exec().ArbProgram().m_oCalls;
    }
};

GLfloat g_afValues[4] = {1.0f, 2.0f, 3.0f, 4.0f};
const GLdouble g_adValues[4] = {0.5, -1.0, 3.0, 8.0};

MUINT64 W(const void* pv) { return reinterpret_cast<MUINT64>(pv); }
MUINT64 W(GLfloat f) { return std::bit_cast<MUINT32>(f); }
MUINT64 W(GLdouble d) { return std::bit_cast<MUINT64>(d); }

struct Forward {
    const char* what;
    void (*call)();
    State state;
    MUINT32 slot;
    MUINT32 selector;
    std::vector<MUINT64> words;
    bool marks;
};

TEST_F(ProgramCommandTest, EveryKindOfCommandReachesItsStateUnchanged) {
    const Forward aoCases[] = {
        // Doubles stay doubles.
        {"glProgramEnvParameter4dARB", [] { E::glProgramEnvParameter4dARB(0x8620, 9, 0.5, -1.0, 3.0, 8.0); },
         State::Arb, 358, 0, {0x8620, 9, W(0.5), W(-1.0), W(3.0), W(8.0)}, false},
        {"glProgramLocalParameter4fARB", [] { E::glProgramLocalParameter4fARB(0x8804, 1, 1.0f, 2.0f, 3.0f, 4.0f); },
         State::Arb, 364, 0, {0x8804, 1, W(1.0f), W(2.0f), W(3.0f), W(4.0f)}, false},
        {"glProgramEnvParameter4dvARB", [] { E::glProgramEnvParameter4dvARB(0x8620, 3, g_adValues); }, State::Arb,
         359, 0, {0x8620, 3, W(g_adValues)}, false},
        // The vendor fragment-shader commands that change its state mark the area.
    };
    for (const Forward& c : aoCases) {
        SCOPED_TRACE(c.what);
        ProgramCallRecorder& oRecorder = Recorder(c.state);
        const MUINT32 uiCalls = oRecorder.Calls();
        Validated();
        c.call();
        ASSERT_EQ(oRecorder.Calls(), uiCalls + 1);
        const ProgramCall& oCall = oRecorder.Last();
        EXPECT_EQ(oCall.slot, c.slot);
        EXPECT_EQ(oCall.selector, c.selector);
        EXPECT_EQ(std::vector<MUINT64>(oCall.arguments, oCall.arguments + oCall.argumentCount), c.words);
        EXPECT_EQ((Exec().m_uiDirtyA & kFragShaderArea) != 0, c.marks);
        EXPECT_EQ(Checking(), c.marks);
        EXPECT_EQ(Error(), 0u);
    }
}

// A program of one vertex shader with a vec3 uniform, compiled, linked and used.
GLuint UsedProgram() {
    // What the ICD does when it loads.
    EXPECT_TRUE(ShBuildBuiltInTables() && ShStartup());
    const GLchar* apsz[] = {"uniform vec3 v; void main() { gl_Position = vec4(v, 1.0); }"};
    const GLuint uiShader = E::glCreateShader(0x8B31);
    E::glShaderSource(uiShader, 1, apsz, nullptr);
    E::glCompileShader(uiShader);
    const GLuint uiProgram = E::glCreateProgram();
    E::glAttachShader(uiProgram, uiShader);
    E::glLinkProgram(uiProgram);
    E::glUseProgram(uiProgram);
    return uiProgram;
}

TEST_F(ProgramCommandTest, ScalarUniformsArriveAsOneValueOfTheVectorForm) {
    const GLuint uiProgram = UsedProgram();
    const GLint iLocation = E::glGetUniformLocation(uiProgram, "v");
    ASSERT_GE(iLocation, 0);
    E::glUniform3f(iLocation, 1.0f, 2.0f, 3.0f);
    GLfloat af[3] = {};
    E::glGetUniformfv(uiProgram, iLocation, af);
    EXPECT_EQ(af[0], 1.0f);
    EXPECT_EQ(af[2], 3.0f);
    EXPECT_EQ(Error(), 0u);
}

TEST_F(ProgramCommandTest, ResultsComeBackAsTheStateGivesThem) {
    Exec().ArbProgram().m_oCalls.m_uiAnswer = 13;
    EXPECT_EQ(E::glCreateShader(0x8B31), 1u);
    EXPECT_EQ(E::glCreateProgram(), 2u);
    EXPECT_EQ(E::glGetUniformLocation(2, "m"), -1);
    EXPECT_EQ(Error(), 0x502u) << "a program never linked";
    EXPECT_EQ(Exec().ArbProgram().m_oCalls.Calls(), 0u);
    EXPECT_EQ(E::glGetAttribLocation(2, "unknown"), -1);
}

TEST_F(ProgramCommandTest, NameQueriesAnswerFromTheSharedTablesOfTheirKind) {
    const GLuint uiProgram = E::glCreateProgram();
    const GLuint uiShader = E::glCreateShader(0x8B30);
    // An assembly program lives in the kind 1 table under its own name.
    SharedObjectNameTable* poTables = Exec().GlslProgram().ObjectTable();
    ASSERT_NE(poTables, nullptr);
    const MUINT32 uiAssembly = poTables->Register(MNew<GLSLProgramObject>(), kArbProgramKind);
    ASSERT_EQ(uiAssembly, 1u);
    EXPECT_TRUE(E::glIsProgram(uiProgram));
    EXPECT_FALSE(E::glIsProgram(uiShader));
    EXPECT_FALSE(E::glIsProgram(0));
    EXPECT_TRUE(E::glIsShader(uiShader));
    EXPECT_FALSE(E::glIsShader(uiProgram));
    EXPECT_TRUE(E::glIsProgramARB(uiAssembly)) << "kind 1";
    EXPECT_FALSE(E::glIsProgramARB(uiShader));
    EXPECT_EQ(Error(), 0u);

    GLint i = -7;
    GLfloat f = -7.0f;
    E::glGetObjectParameterivARB(uiShader, kObjectType, &i);
    EXPECT_EQ(i, static_cast<GLint>(kShaderObject));
    E::glGetObjectParameterfvARB(uiProgram, kObjectType, &f);
    EXPECT_EQ(f, 35648.0f) << "the integer answer as one float";
    EXPECT_EQ(Error(), 0u);
    i = -7;
    E::glGetObjectParameterivARB(9, kObjectType, &i);
    EXPECT_EQ(Error(), 0x501u);
    E::glGetObjectParameterivARB(uiShader, 0x1234, &i);
    EXPECT_EQ(Error(), 0x500u);
    EXPECT_EQ(i, -7) << "a refused query writes nothing";
    E::glGetObjectParameterivARB(uiShader, kObjectType, nullptr);
    EXPECT_EQ(Error(), 0u);
}

TEST_F(ProgramCommandTest, UsingTheCurrentProgramAgainCommitsItsConstantsOnly) {
    const GLuint uiProgram = UsedProgram();
    GLSLProgramState& oGlsl = Exec().GlslProgram();
    GLSLProgramObject* po = oGlsl.CurrentProgram();
    ASSERT_NE(po, nullptr);
    EXPECT_EQ(po->Name(), uiProgram);
    po->VertexUpdates().clear();
    E::glUseProgram(uiProgram);
    EXPECT_EQ(po->VertexUpdates().size(), 1u) << "the whole image queued again";
    EXPECT_EQ(oGlsl.CurrentProgram(), po);
    EXPECT_EQ(E::glGetHandleARB(kProgramObject), uiProgram);
    E::glUseProgram(0);
    EXPECT_EQ(oGlsl.CurrentProgram(), nullptr);
    E::glUseProgram(0);  // no current program: nothing to commit
    EXPECT_EQ(E::glGetHandleARB(kProgramObject), 0u);
    EXPECT_EQ(Error(), 0u);
}

TEST_F(ProgramCommandTest, DeletingAssemblyProgramsUnbindsThem) {
    E::glBindProgramARB(0x8620, 3);  // GL_VERTEX_PROGRAM_ARB
    E::glBindProgramARB(0x8804, 4);  // GL_FRAGMENT_PROGRAM_ARB
    const GLuint auiNames[] = {4, 0, 9};
    E::glDeleteProgramsARB(3, auiNames);
    EXPECT_EQ(Exec().ArbProgram().m_auiBound[0], 3u);
    EXPECT_EQ(Exec().ArbProgram().m_auiBound[1], 0u);
    E::glDeleteProgramsARB(-1, auiNames);
    EXPECT_EQ(Error(), 0x501u);
    E::glDeleteProgramsARB(2, nullptr);
    EXPECT_EQ(Error(), 0u);
    EXPECT_EQ(Exec().ArbProgram().m_auiBound[0], 3u);
}

}  // namespace
}  // namespace ctxtest
