// The program command layer: shading-language commands reach their state,
// results come back as the state gives them, assembly programs are unbound
// when deleted, and the name queries answer from the shared object tables.
#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"

#include "gl_context/ContextTestSupport.h"

namespace ctxtest {
namespace {

namespace E = GLEntry;

constexpr GLenum kProgramObject = 0x8B40;  // GL_PROGRAM_OBJECT_ARB
constexpr GLenum kShaderObject = 0x8B48;   // GL_SHADER_OBJECT_ARB
constexpr GLenum kObjectType = 0x8B4E;     // GL_OBJECT_TYPE_ARB

class ProgramCommandTest : public ContextTest {};

// A program of one vertex shader with a vec3 uniform, compiled, linked and used.
GLuint UsedProgram() {
    // What the ICD does when it loads.
    EXPECT_TRUE(ShBuildBuiltInTables() && ShStartup());
    const GLchar* apsz[] = {"uniform vec3 v; void main() { gl_Position = vec4(v, 1.0); }"};
    // 0x8B31 is GL_VERTEX_SHADER.
    const GLuint uiShader = E::glCreateShader(0x8B31);
    // The null length array means that the string ends at its terminating zero.
    E::glShaderSource(uiShader, 1, apsz, nullptr);
    E::glCompileShader(uiShader);
    const GLuint uiProgram = E::glCreateProgram();
    E::glAttachShader(uiProgram, uiShader);
    E::glLinkProgram(uiProgram);
    E::glUseProgram(uiProgram);
    return uiProgram;
}

// The three scalars of glUniform3f must land together in the one vec3. The read goes through
// glGetUniformfv, so it tests what the program holds and not what the command was passed.
TEST_F(ProgramCommandTest, ScalarUniformsArriveAsOneValueOfTheVectorForm) {
    const GLuint uiProgram = UsedProgram();
    const GLint iLocation = E::glGetUniformLocation(uiProgram, "v");
    // glUniform3f ignores location -1 without an error, so going on with it would only give a
    // misleading failure further down.
    ASSERT_GE(iLocation, 0);
    E::glUniform3f(iLocation, 1.0f, 2.0f, 3.0f);
    GLfloat af[3] = {};
    E::glGetUniformfv(uiProgram, iLocation, af);
    EXPECT_EQ(af[0], 1.0f);
    EXPECT_EQ(af[2], 3.0f);
    EXPECT_EQ(Error(), 0u);
}

TEST_F(ProgramCommandTest, ResultsComeBackAsTheStateGivesThem) {
    // Shaders and programs draw their names from one sequence, so the program made second is 2,
    // not 1.
    EXPECT_EQ(E::glCreateShader(0x8B31), 1u);
    EXPECT_EQ(E::glCreateProgram(), 2u);
    // Program 2 exists but was never linked, so the lookup gives -1 and raises
    // GL_INVALID_OPERATION.
    EXPECT_EQ(E::glGetUniformLocation(2, "m"), -1);
    EXPECT_EQ(Error(), 0x502u) << "a program never linked";
    EXPECT_EQ(E::glGetAttribLocation(2, "unknown"), -1);
}

TEST_F(ProgramCommandTest, NameQueriesAnswerFromTheSharedTablesOfTheirKind) {
    const GLuint uiProgram = E::glCreateProgram();
    const GLuint uiShader = E::glCreateShader(0x8B30);
    // An assembly program lives in the kind 1 table under its own name.
    SharedObjectNameTable* poTables = Exec().GlslProgram().ObjectTable();
    ASSERT_NE(poTables, nullptr);
    const MUINT32 uiAssembly = poTables->Register(MNew<GLSLProgramObject>(), kArbProgramKind);
    // The shader and the program made above have not advanced the numbering of this kind, so its
    // first name is 1.
    ASSERT_EQ(uiAssembly, 1u);
    EXPECT_TRUE(E::glIsProgram(uiProgram));
    EXPECT_FALSE(E::glIsProgram(uiShader));
    EXPECT_FALSE(E::glIsProgram(0));
    EXPECT_TRUE(E::glIsShader(uiShader));
    EXPECT_FALSE(E::glIsShader(uiProgram));
    EXPECT_TRUE(E::glIsProgramARB(uiAssembly)) << "kind 1";
    EXPECT_FALSE(E::glIsProgramARB(uiShader));
    EXPECT_EQ(Error(), 0u);

    // -7 is no possible answer to these queries, so a destination left alone can be told from one
    // that was written.
    GLint i = -7;
    GLfloat f = -7.0f;
    E::glGetObjectParameterivARB(uiShader, kObjectType, &i);
    EXPECT_EQ(i, static_cast<GLint>(kShaderObject));
    E::glGetObjectParameterfvARB(uiProgram, kObjectType, &f);
    // 35648 is 0x8B40, GL_PROGRAM_OBJECT_ARB.
    EXPECT_EQ(f, 35648.0f) << "the integer answer as one float";
    EXPECT_EQ(Error(), 0u);
    // The variable still holds the shader's type, so it is reset before the refused queries.
    i = -7;
    // Name 9 was never created, which is GL_INVALID_VALUE. The next query has a good name but an
    // unknown parameter, which is GL_INVALID_ENUM.
    E::glGetObjectParameterivARB(9, kObjectType, &i);
    EXPECT_EQ(Error(), 0x501u);
    E::glGetObjectParameterivARB(uiShader, 0x1234, &i);
    EXPECT_EQ(Error(), 0x500u);
    EXPECT_EQ(i, -7) << "a refused query writes nothing";
    // A null destination is accepted without an error.
    E::glGetObjectParameterivARB(uiShader, kObjectType, nullptr);
    EXPECT_EQ(Error(), 0u);
}

TEST_F(ProgramCommandTest, UsingTheCurrentProgramAgainCommitsItsConstantsOnly) {
    const GLuint uiProgram = UsedProgram();
    GLSLProgramState& oGlsl = Exec().GlslProgram();
    GLSLProgramObject* po = oGlsl.CurrentProgram();
    ASSERT_NE(po, nullptr);
    EXPECT_EQ(po->Name(), uiProgram);
    // Emptying the queue first makes the size below count only what the second glUseProgram adds.
    po->VertexUpdates().Clear();
    E::glUseProgram(uiProgram);
    EXPECT_EQ(po->VertexUpdates().Size(), 1u) << "the whole image queued again";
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
    // The list mixes a bound program, the name 0 and a name never bound here. Only the fragment
    // binding may change, and the vertex binding must still read 3.
    const GLuint auiNames[] = {4, 0, 9};
    E::glDeleteProgramsARB(3, auiNames);
    GLint i = -1;
    E::glGetProgramivARB(0x8620, 0x8677, &i);  // GL_PROGRAM_BINDING_ARB
    EXPECT_EQ(i, 3);
    E::glGetProgramivARB(0x8804, 0x8677, &i);
    EXPECT_EQ(i, 0);
    EXPECT_FALSE(E::glIsProgramARB(4));
    // A negative count is GL_INVALID_VALUE, while a null list with a positive count passes without
    // an error. Neither call may disturb the binding that is left.
    E::glDeleteProgramsARB(-1, auiNames);
    EXPECT_EQ(Error(), 0x501u);
    E::glDeleteProgramsARB(2, nullptr);
    EXPECT_EQ(Error(), 0u);
    E::glGetProgramivARB(0x8620, 0x8677, &i);
    EXPECT_EQ(i, 3);
}

}  // namespace
}  // namespace ctxtest
