// The GLSL object and uniform commands through a context: lookups and their
// errors, attachment, deletion of programs in use (also across the contexts
// of a share group), the marks that make the next draw revalidate, and the
// uniform front ends' shape and type tests.
#include <cstdio>
#include <set>
#include <string>

#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "gl_context/ContextTestSupport.h"
#include "tests/RationedAllocator.h"
#include "testbed/gl/GlslProgramLink.h"

namespace ctxtest {
namespace {

namespace E = GLEntry;

constexpr GLenum kVertex = 0x8B31, kFragment = 0x8B30;

class EntryPointTest : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        ASSERT_TRUE(ShBuildBuiltInTables() && ShStartup());
    }
    static GLuint Compiled(GLenum eType, const char* pszText) { return tb::gl::CompiledShader(eType, pszText); }
    // A linked program of the two texts (either may be null).
    GLuint Program(const char* pszVertex, const char* pszFragment) {
        bool bLinked = false;
        const GLuint ui = tb::gl::LinkedProgram({{kVertex, pszVertex}, {kFragment, pszFragment}}, {}, &bLinked);
        EXPECT_TRUE(bLinked);
        return ui;
    }
    GLint ProgramParam(GLuint ui, GLenum e) {
        GLint i = -77;
        E::glGetProgramiv(ui, e, &i);
        return i;
    }
};

constexpr char kPass[] = "void main() { gl_Position = gl_Vertex; }";
constexpr char kWhite[] = "void main() { gl_FragColor = vec4(1.0); }";

TEST_F(EntryPointTest, StrictLookupErrorOrder) {
    const GLuint uiProgram = E::glCreateProgram();
    const GLuint uiShader = E::glCreateShader(kVertex);
    EXPECT_EQ(Error(), 0u) << "creation records nothing";
    struct Row {
        const char* what;
        void (*call)(GLuint, GLuint);
        GLenum error;
    };
    GLint i = -5;
    static GLint* s_pi;
    s_pi = &i;
    const Row kRows[] = {
        {"shader query on a program", [](GLuint p, GLuint) { E::glGetShaderiv(p, 0x8B81, s_pi); }, 0x502},
        {"shader query on a free name", [](GLuint, GLuint) { E::glGetShaderiv(99, 0x8B81, s_pi); }, 0x501},
        {"shader query on name 0", [](GLuint, GLuint) { E::glGetShaderiv(0, 0x8B81, s_pi); }, 0x501},
        {"program query on a shader", [](GLuint, GLuint s) { E::glGetProgramiv(s, 0x8B82, s_pi); }, 0x502},
        {"link of a shader", [](GLuint, GLuint s) { E::glLinkProgram(s); }, 0x502},
        {"link of a free name", [](GLuint, GLuint) { E::glLinkProgram(77); }, 0x501},
        {"validate of a shader", [](GLuint, GLuint s) { E::glValidateProgram(s); }, 0x502},
        {"use of a shader", [](GLuint, GLuint s) { E::glUseProgram(s); }, 0x502},
        {"use of an unlinked program", [](GLuint p, GLuint) { E::glUseProgram(p); }, 0x502},
        {"a pname outside the table", [](GLuint, GLuint s) { E::glGetShaderiv(s, 0x8B82, s_pi); }, 0x500},
        {"negative attached count", [](GLuint p, GLuint) { E::glGetAttachedShaders(p, -1, nullptr, nullptr); }, 0x501},
        // Silent ones.
        {"attach of program to program", [](GLuint p, GLuint) { E::glAttachShader(p, p); }, 0},
        {"source of a program", [](GLuint p, GLuint) { E::glShaderSource(p, 0, nullptr, nullptr); }, 0},
        {"compile of a free name", [](GLuint, GLuint) { E::glCompileShader(55); }, 0},
        {"delete of a free name",
         [](GLuint, GLuint) {
             E::glDeleteShader(55);
             E::glDeleteProgram(56);
         },
         0},
    };
    for (const Row& r : kRows) {
        r.call(uiProgram, uiShader);
        EXPECT_EQ(Error(), r.error) << r.what;
    }
    EXPECT_EQ(i, -5) << "no query wrote";
    EXPECT_EQ(ProgramParam(uiProgram, 0x8B85), 0);
}

// A source for which no memory is left is GL_OUT_OF_MEMORY, and the shader
// keeps the source it had (and compiles it); with memory it takes the new one.
TEST_F(EntryPointTest, ASourceWithoutMemoryKeepsTheOldSource) {
    const GLuint ui = Compiled(kVertex, kPass);
    ASSERT_EQ(Error(), 0u);
    const std::string sLong = "void main() { gl_Position = gl_Vertex * 2.0; }" + std::string(3000, ' ');
    const char* psz = sLong.c_str();
    auto source = [ui] {
        std::string s(4000, '#');
        GLsizei iLength = -1;
        E::glGetShaderSource(ui, GLsizei(s.size()), &iLength, s.data());
        s.resize(iLength > 0 ? size_t(iLength) : 0);
        return s;
    };
    IAllocator* poReal = g_poAllocator;
    testalloc::RationedAllocator oNone(poReal, 0);
    g_poAllocator = &oNone;
    E::glShaderSource(ui, 1, &psz, nullptr);
    g_poAllocator = poReal;
    EXPECT_EQ(Error(), glenum::OUT_OF_MEMORY);
    EXPECT_EQ(source(), kPass);
    E::glCompileShader(ui);
    GLint iStatus = 0;
    E::glGetShaderiv(ui, 0x8B81, &iStatus);
    EXPECT_EQ(iStatus, 1);

    E::glShaderSource(ui, 1, &psz, nullptr);
    EXPECT_EQ(Error(), 0u);
    EXPECT_EQ(source(), sLong);
}

// A binding or a uniform lookup whose name finds no memory is
// GL_OUT_OF_MEMORY; the other bindings stay and the link applies them.
TEST_F(EntryPointTest, NamesWithoutMemoryAreRefusedAlone) {
    constexpr char kAttributes[] =
        "attribute vec4 a; attribute vec4 b; uniform vec4 u; void main() { gl_Position = a + b + u; }";
    const GLuint ui = E::glCreateProgram();
    E::glAttachShader(ui, Compiled(kVertex, kAttributes));
    E::glBindAttribLocation(ui, 3, "a");
    ASSERT_EQ(Error(), 0u);
    IAllocator* poReal = g_poAllocator;
    testalloc::RationedAllocator oNone(poReal, 0);
    g_poAllocator = &oNone;
    E::glBindAttribLocation(ui, 5, "b");
    g_poAllocator = poReal;
    EXPECT_EQ(Error(), glenum::OUT_OF_MEMORY);
    E::glLinkProgram(ui);
    EXPECT_EQ(ProgramParam(ui, 0x8B82), 1);
    EXPECT_EQ(E::glGetAttribLocation(ui, "a"), 3);
    EXPECT_NE(E::glGetAttribLocation(ui, "b"), 5);
    EXPECT_EQ(Error(), 0u);

    const GLint iLocation = E::glGetUniformLocation(ui, "u");
    ASSERT_GE(iLocation, 0);
    g_poAllocator = &oNone;
    EXPECT_EQ(E::glGetUniformLocation(ui, "u"), -1);
    g_poAllocator = poReal;
    EXPECT_EQ(Error(), glenum::OUT_OF_MEMORY);
    EXPECT_EQ(E::glGetUniformLocation(ui, "u"), iLocation);
    EXPECT_EQ(Error(), 0u);
}

// glLinkProgram with each of its allocations refused in turn: a link that
// finds no memory fails (link status 0, a line in the log, and for the
// uniform and attribute tables GL_OUT_OF_MEMORY); a link that succeeds has
// every uniform and attribute; with memory back the program links whole.
TEST_F(EntryPointTest, ALinkWithoutMemoryFailsAndTheNextLinkIsWhole) {
    constexpr char kVertexText[] =
        "attribute vec4 a; attribute vec4 b; uniform vec4 u; uniform mat4 m; uniform vec4 arr[3];\n"
        "void main() { gl_Position = m * a + b + u + arr[0] + arr[2]; }";
    constexpr char kFragmentText[] = "uniform vec4 u; uniform vec4 f; void main() { gl_FragColor = u + f; }";
    const GLuint ui = E::glCreateProgram();
    E::glAttachShader(ui, Compiled(kVertex, kVertexText));
    E::glAttachShader(ui, Compiled(kFragment, kFragmentText));
    ASSERT_EQ(Error(), 0u);
    auto log = [&] {
        std::string s(4096, '\0');
        GLsizei iLength = 0;
        E::glGetProgramInfoLog(ui, GLsizei(s.size()), &iLength, s.data());
        s.resize(iLength > 0 ? size_t(iLength) : 0);
        return s;
    };
    // What a whole link answers: every name found, the stages' shared
    // uniform once, the array by its base name and its elements.
    auto whole = [&] {
        EXPECT_EQ(ProgramParam(ui, 0x8B82), 1);
        EXPECT_EQ(ProgramParam(ui, 0x8B86), 4) << "active uniforms u, m, arr and f";
        std::set<GLint> locations;
        for (const char* psz : {"u", "m", "arr[0]", "arr[2]", "f"}) {
            const GLint i = E::glGetUniformLocation(ui, psz);
            EXPECT_GE(i, 0) << psz;
            locations.insert(i);
        }
        EXPECT_EQ(locations.size(), 5u);
        EXPECT_EQ(E::glGetUniformLocation(ui, "arr"), E::glGetUniformLocation(ui, "arr[0]"));
        EXPECT_GE(E::glGetAttribLocation(ui, "a"), 0);
        EXPECT_GE(E::glGetAttribLocation(ui, "b"), 0);
        EXPECT_EQ(Error(), 0u);
    };
    IAllocator* poReal = g_poAllocator;
    int iTableFailures = 0, iOtherFailures = 0;
    int iRation = 0;
    for (;; ++iRation) {
        ASSERT_LT(iRation, 20000) << "no ration links the program";
        testalloc::RationedAllocator oRationed(poReal, iRation);
        g_poAllocator = &oRationed;
        E::glLinkProgram(ui);
        g_poAllocator = poReal;
        const GLenum e = Error();
        SCOPED_TRACE(testing::Message() << "ration " << iRation << ": error 0x" << std::hex << e);
        if (ProgramParam(ui, 0x8B82) == 1) {
            EXPECT_EQ(e, 0u);
            whole();
            break;
        }
        const std::string sLog = log();
        EXPECT_FALSE(sLog.empty()) << "a failed link says why";
        E::glGetUniformLocation(ui, "u");
        EXPECT_EQ(Error(), glenum::INVALID_OPERATION) << "the program is not linked";
        if (sLog.find("Not enough memory to link the program.") != std::string::npos) {
            EXPECT_EQ(e, glenum::OUT_OF_MEMORY);
            ++iTableFailures;
        } else {
            ++iOtherFailures;
        }
    }
    EXPECT_GT(iTableFailures, 0) << "the sweep reached the link's tables";
    std::printf("%d rations: %d failed in the tables, %d elsewhere\n", iRation, iTableFailures, iOtherFailures);
    // With memory back the link is whole again.
    E::glLinkProgram(ui);
    whole();
}

TEST_F(EntryPointTest, AttachTwiceAndDetachUnattached) {
    const GLuint uiProgram = E::glCreateProgram();
    const GLuint uiShader = Compiled(kVertex, kPass);
    E::glAttachShader(uiProgram, uiShader);
    EXPECT_EQ(Error(), 0u);
    E::glAttachShader(uiProgram, uiShader);
    EXPECT_EQ(Error(), 0x502u);
    EXPECT_EQ(ProgramParam(uiProgram, 0x8B85), 1);
    E::glDetachShader(uiProgram, uiShader);
    EXPECT_EQ(Error(), 0u);
    E::glDetachShader(uiProgram, uiShader);
    EXPECT_EQ(Error(), 0x502u);
}

TEST_F(EntryPointTest, DeletedCurrentProgramGoesWhenUnused) {
    const GLuint uiProgram = Program(kPass, kWhite);
    E::glUseProgram(uiProgram);
    E::glDeleteProgram(uiProgram);
    EXPECT_EQ(ProgramParam(uiProgram, 0x8B80), 1);
    EXPECT_TRUE(E::glIsProgram(uiProgram));
    E::glUseProgram(0);
    EXPECT_FALSE(E::glIsProgram(uiProgram));
    EXPECT_EQ(E::glCreateProgram(), uiProgram) << "the name is free again";
    EXPECT_EQ(Error(), 0u);
}

TEST_F(EntryPointTest, DeferredDeletionWaitsForEveryContextOfTheGroup) {
    GLContext* poOther = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    ASSERT_TRUE(poOther->ShareLists(m_poContext));
    const GLuint uiProgram = Program(kPass, kWhite);
    const GLuint uiShader = E::glCreateShader(kVertex);
    E::glUseProgram(uiProgram);
    poOther->m_oExec.glUseProgram(uiProgram);
    EXPECT_EQ(poOther->m_oExec.glGetError(), 0u);
    E::glDeleteProgram(uiProgram);
    E::glUseProgram(0);
    EXPECT_TRUE(E::glIsProgram(uiProgram)) << "still current in the other context";
    EXPECT_EQ(poOther->m_oExec.GlslProgram().CurrentProgram()->Name(), uiProgram);
    poOther->m_oExec.glUseProgram(0);
    EXPECT_FALSE(E::glIsProgram(uiProgram));
    EXPECT_FALSE(poOther->m_oExec.glIsProgram(uiProgram));
    EXPECT_EQ(Exec().GlslProgram().BindingCount(), 0u);
    EXPECT_EQ(poOther->m_oExec.GlslProgram().BindingCount(), 0u);
    EXPECT_TRUE(poOther->m_oExec.glIsShader(uiShader));
    tb::ICDDeleteContext(poOther);
    EXPECT_EQ(Error(), 0u);
}

TEST_F(EntryPointTest, LinkingTheCurrentProgramMarksTheContext) {
    const GLuint uiCurrent = Program(kPass, kWhite);
    const GLuint uiOther = Program(kPass, kWhite);
    E::glUseProgram(uiCurrent);
    Validated();
    E::glLinkProgram(uiOther);
    EXPECT_EQ(Exec().m_uiDirtyA & 0x21000u, 0u);
    EXPECT_FALSE(Checking());
    E::glLinkProgram(uiCurrent);
    EXPECT_EQ(Exec().m_uiDirtyA & 0x21000u, 0x21000u);
    EXPECT_TRUE(Checking());
    // Binding the program already effective for both stages marks nothing.
    Validated();
    E::glUseProgram(uiCurrent);
    EXPECT_EQ(Exec().m_uiDirtyA & 0x21000u, 0u);
}

TEST_F(EntryPointTest, UnlinkedUniformLocationIsAnErrorAndMinusOne) {
    const GLuint uiProgram = E::glCreateProgram();
    EXPECT_EQ(E::glGetUniformLocation(uiProgram, "x"), -1);
    EXPECT_EQ(Error(), 0x502u);
}

TEST_F(EntryPointTest, UniformFrontEndsTestShapeAndType) {
    const GLuint uiProgram = Program(
        "uniform float f; uniform int n; uniform bool b; uniform ivec3 iv; uniform vec4 v; uniform mat4 m4;"
        "uniform mat3 m3[2];"
        "void main() { gl_Position = m4 * v * f * float(n) * float(b) * vec4(vec3(iv), 1.0) + vec4(m3[0][0] + m3[1][2], 0.0); }",
        "uniform sampler2D s; void main() { gl_FragColor = texture2D(s, vec2(0.0)); }");
    const auto L = [&](const char* psz) { return E::glGetUniformLocation(uiProgram, psz); };
    // No program in use: -1 is ignored, any other location is an error.
    E::glUniform2f(-1, 1.0f, 2.0f);
    EXPECT_EQ(Error(), 0u);
    E::glUniform1f(L("f"), 1.0f);
    EXPECT_EQ(Error(), 0x502u);
    E::glUseProgram(uiProgram);
    const GLfloat af[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    struct Row {
        const char* what;
        void (*call)(GLint, const GLfloat*);
        const char* uniform;
        GLenum error;
    };
    const Row kRows[] = {
        {"1f on float", [](GLint l, const GLfloat*) { E::glUniform1f(l, 2.5f); }, "f", 0},
        {"1f on int", [](GLint l, const GLfloat*) { E::glUniform1f(l, 2.5f); }, "n", 0x502},
        {"1i on int", [](GLint l, const GLfloat*) { E::glUniform1i(l, 3); }, "n", 0},
        {"1f on bool", [](GLint l, const GLfloat*) { E::glUniform1f(l, 1.0f); }, "b", 0},
        {"1i on bool", [](GLint l, const GLfloat*) { E::glUniform1i(l, 0); }, "b", 0},
        {"3f on ivec3", [](GLint l, const GLfloat*) { E::glUniform3f(l, 1, 2, 3); }, "iv", 0x502},
        {"3i on ivec3", [](GLint l, const GLfloat*) { E::glUniform3i(l, 1, 2, 3); }, "iv", 0},
        {"1f on sampler", [](GLint l, const GLfloat*) { E::glUniform1f(l, 1.0f); }, "s", 0x502},
        {"4fv count 2 on a single vec4", [](GLint l, const GLfloat* p) { E::glUniform4fv(l, 2, p); }, "v", 0x502},
        {"4fv count 1", [](GLint l, const GLfloat* p) { E::glUniform4fv(l, 1, p); }, "v", 0},
        {"4fv negative count", [](GLint l, const GLfloat* p) { E::glUniform4fv(l, -1, p); }, "v", 0x501},
        {"matrix 3 on mat4", [](GLint l, const GLfloat* p) { E::glUniformMatrix3fv(l, 1, 0, p); }, "m4", 0x502},
        {"matrix 4 on mat4", [](GLint l, const GLfloat* p) { E::glUniformMatrix4fv(l, 1, 0, p); }, "m4", 0},
        {"matrix 3 on mat3[2], count 2", [](GLint l, const GLfloat* p) { E::glUniformMatrix3fv(l, 2, 0, p); }, "m3", 0},
        {"location past the table", [](GLint, const GLfloat*) { E::glUniform1f(999, 1.0f); }, "f", 0x502},
    };
    for (const Row& r : kRows) {
        const GLint iLocation = L(r.uniform);
        ASSERT_GE(iLocation, 0) << r.uniform;
        r.call(iLocation, af);
        EXPECT_EQ(Error(), r.error) << r.what;
    }
    GLfloat afRead[9];
    E::glGetUniformfv(uiProgram, L("f"), afRead);
    EXPECT_EQ(afRead[0], 2.5f);
    E::glGetUniformfv(uiProgram, L("m3[1]"), afRead);
    EXPECT_EQ(afRead[0], 10.0f) << "the second matrix set";
    EXPECT_EQ(afRead[8], 18.0f);
    GLint i = 0;
    E::glGetUniformiv(uiProgram, L("n"), &i);
    EXPECT_EQ(i, 3);

    // glUniform1i on a sampler marks the texture state and binds the unit.
    Validated();
    E::glUniform1i(L("s"), 5);
    EXPECT_EQ(Error(), 0u);
    EXPECT_NE(Exec().m_uiDirtyA & 0x1000u, 0u);
    EXPECT_TRUE(Checking());
    const GLSLProgramObject* po = Exec().GlslProgram().CurrentProgram();
    const GLSLUniformRecord* poRecord = po->GetUniform(L("s"));
    EXPECT_EQ(po->m_aoSamplers[poRecord->fragmentRegister].unit, 5);
    // An unchanged value leaves the draw entry alone.
    Validated();
    E::glUniform1f(L("f"), 2.5f);
    EXPECT_FALSE(Checking());
}

TEST_F(EntryPointTest, ClipPlaneStateFollowsTheVertexClipFlag) {
    const GLuint uiClip = Program("void main() { gl_Position = gl_Vertex; gl_ClipVertex = gl_Vertex; }", kWhite);
    const GLuint uiClip2 = Program("void main() { gl_Position = gl_Vertex * 2.0; gl_ClipVertex = gl_Vertex; }", kWhite);
    const GLuint uiPlain = Program(kPass, kWhite);
    const GLSLProgramState& oGlsl = Exec().GlslProgram();
    E::glUseProgram(uiClip);
    ASSERT_NE(oGlsl.CurrentProgram()->m_uiOutputFlags & kProgramVertexClipFlag, 0u)
        << "the compiler reports the clip vertex";
    struct Row {
        GLuint next;
        bool marks;
    };
    for (const Row& r : {Row{uiClip2, false}, Row{uiPlain, true}, Row{uiClip, true}}) {
        Validated();
        E::glUseProgram(r.next);
        EXPECT_EQ((Exec().Transform().m_uiDirty & kTransformClipPlanes) != 0, r.marks) << r.next;
    }
}

}  // namespace
}  // namespace ctxtest
