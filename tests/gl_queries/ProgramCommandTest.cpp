// The program command layer: shading-language, assembly-program and vendor
// fragment-shader commands reach their state with the arguments unchanged
// (the shading-language state with its selector), results come back as the
// state gives them, the fragment-shader area is marked where the command
// changes it, and the name queries answer from the shared object tables.
#include <bit>

#include "gl_context/ContextTestSupport.h"

namespace ctxtest {
namespace {

namespace E = GLEntry;

constexpr GLenum kProgramObject = 0x8B40;  // GL_PROGRAM_OBJECT_ARB
constexpr GLenum kShaderObject = 0x8B48;   // GL_SHADER_OBJECT_ARB
constexpr GLenum kObjectType = 0x8B4E;     // GL_OBJECT_TYPE_ARB
constexpr MUINT32 kFragShaderArea = 0x8000;

enum class State { Glsl, Arb };

class ProgramCommandTest : public ContextTest {
protected:
    ProgramCallRecorder& Recorder(State e) {
        switch (e) {
        case State::Glsl: return Exec().GlslProgram().m_oCalls;
        case State::Arb: return Exec().ArbProgram().m_oCalls;
        default: return Exec().ArbProgram().m_oCalls;
        }
    }
};

GLfloat g_afValues[4] = {1.0f, 2.0f, 3.0f, 4.0f};
const GLdouble g_adValues[4] = {0.5, -1.0, 3.0, 8.0};
GLint g_aiParams[4];
const GLchar* const g_apszSource[] = {"void main() {}"};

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
        {"glCompileShader", [] { E::glCompileShader(7); }, State::Glsl, 312, 0, {7}, false},
        {"glShaderSource", [] { E::glShaderSource(7, 1, g_apszSource, nullptr); }, State::Glsl, 311, 0,
         {7, 1, W(g_apszSource), 0}, false},
        {"glGetProgramiv", [] { E::glGetProgramiv(3, 0x8B82, g_aiParams); }, State::Glsl, 340, 0,
         {3, 0x8B82, W(g_aiParams)}, false},
        {"glGetActiveAttrib (seven arguments)",
         [] { E::glGetActiveAttrib(3, 2, 16, nullptr, g_aiParams, nullptr, nullptr); }, State::Glsl, 351, 0,
         {3, 2, 16, 0, W(g_aiParams), 0, 0}, false},
        // Uniforms act on the current program: their selector says so.
        {"glUniform4fv", [] { E::glUniform4fv(5, 1, g_afValues); }, State::Glsl, 321, kProgramObject,
         {5, 1, W(g_afValues)}, false},
        {"glUniformMatrix3fv", [] { E::glUniformMatrix3fv(-1, 2, 1, g_afValues); }, State::Glsl, 327,
         kProgramObject, {static_cast<MUINT64>(-1), 2, 1, W(g_afValues)}, false},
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

TEST_F(ProgramCommandTest, ScalarUniformsArriveAsOneValueOfTheVectorForm) {
    E::glUniform3f(8, 1.0f, 2.0f, 3.0f);
    const ProgramCall& oCall = Exec().GlslProgram().m_oCalls.Last();
    EXPECT_EQ(oCall.slot, 320u);
    EXPECT_EQ(oCall.selector, kProgramObject);
    ASSERT_EQ(oCall.argumentCount, 3u);
    EXPECT_EQ(oCall.arguments[0], 8u);
    EXPECT_EQ(oCall.arguments[1], 1u);
}

TEST_F(ProgramCommandTest, ResultsComeBackAsTheStateGivesThem) {
    Exec().GlslProgram().m_oCalls.m_uiAnswer = 12;
    Exec().ArbProgram().m_oCalls.m_uiAnswer = 13;
    EXPECT_EQ(E::glCreateShader(0x8B31), 12u);
    EXPECT_EQ(Exec().GlslProgram().m_oCalls.Last().arguments[0], 0x8B31u);
    EXPECT_EQ(E::glCreateProgram(), 12u);
    EXPECT_EQ(E::glGetUniformLocation(12, "m"), 12);
    EXPECT_EQ(Exec().ArbProgram().m_oCalls.Calls(), 0u);
    Exec().GlslProgram().m_oCalls.m_uiAnswer = static_cast<MUINT32>(-1);
    EXPECT_EQ(E::glGetAttribLocation(12, "unknown"), -1);
}

TEST_F(ProgramCommandTest, NameQueriesAnswerFromTheSharedTablesOfTheirKind) {
    GLObjectTable* poObjects = Exec().GlslProgram().NameTable(0);
    GLObjectTable* poAssembly = Exec().GlslProgram().NameTable(1);
    ASSERT_NE(poObjects, nullptr);
    ASSERT_NE(poAssembly, nullptr);
    ASSERT_TRUE(poObjects->Add(5, kProgramObject));
    ASSERT_TRUE(poObjects->Add(6, kShaderObject));
    ASSERT_TRUE(poAssembly->Add(7, 0x8620));
    EXPECT_TRUE(E::glIsProgram(5));
    EXPECT_TRUE(E::glIsProgram(6));
    EXPECT_FALSE(E::glIsProgram(7));
    EXPECT_FALSE(E::glIsProgram(0));
    EXPECT_TRUE(E::glIsShader(6));
    EXPECT_FALSE(E::glIsShader(5));
    EXPECT_TRUE(E::glIsProgramARB(7)) << "kind 1";
    EXPECT_FALSE(E::glIsProgramARB(5));
    EXPECT_EQ(Error(), 0u);

    GLint i = -7;
    GLfloat f = -7.0f;
    E::glGetObjectParameterivARB(6, kObjectType, &i);
    EXPECT_EQ(i, static_cast<GLint>(kShaderObject));
    E::glGetObjectParameterfvARB(5, kObjectType, &f);
    EXPECT_EQ(f, 35648.0f) << "the integer answer as one float";
    EXPECT_EQ(Error(), 0u);
    i = -7;
    E::glGetObjectParameterivARB(9, kObjectType, &i);
    EXPECT_EQ(Error(), 0x501u);
    E::glGetObjectParameterivARB(6, 0x1234, &i);
    EXPECT_EQ(Error(), 0x500u);
    EXPECT_EQ(i, -7) << "a refused query writes nothing";
    E::glGetObjectParameterivARB(6, kObjectType, nullptr);
    EXPECT_EQ(Error(), 0u);
}

TEST_F(ProgramCommandTest, UsingTheCurrentProgramAgainCommitsItsConstantsOnly) {
    GLSLProgramObject oProgram;
    oProgram.name = 4;
    GLSLProgramState& oGlsl = Exec().GlslProgram();
    oGlsl.m_poCurrent = &oProgram;
    const MUINT32 uiCommits = oGlsl.m_uiCommits;
    E::glUseProgram(4);
    EXPECT_EQ(oGlsl.m_uiCommits, uiCommits + 1);
    EXPECT_EQ(oGlsl.m_poCurrent, &oProgram);
    EXPECT_EQ(E::glGetHandleARB(kProgramObject), 4u);
    E::glUseProgram(0);
    EXPECT_EQ(oGlsl.m_uiCommits, uiCommits + 1);
    EXPECT_EQ(oGlsl.m_poCurrent, nullptr);
    E::glUseProgram(0);  // no current program: nothing to commit
    EXPECT_EQ(oGlsl.m_uiCommits, uiCommits + 1);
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
