// The GLSL object and uniform commands through a context: lookups and their
// errors, attachment, deletion of programs in use (also across the contexts
// of a share group), the marks that make the next draw revalidate, and the
// uniform front ends' shape and type tests.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Common/ICD/GL/Program/GLSLHwProgramSource.h"
#include "Common/ICD/GL/Program/ObjectNameTable.h"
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

// A matrix as GL reads it back, by columns, from n x n floats given by
// columns or (bRows) by rows.
std::vector<GLfloat> Columns(const GLfloat* p, MUINT32 n, bool bRows) {
    std::vector<GLfloat> af;
    for (MUINT32 c = 0; c < n; ++c)
        for (MUINT32 r = 0; r < n; ++r) af.push_back(bRows ? p[r * n + c] : p[c * n + r]);
    return af;
}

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

// glUseProgram of a program this context never used, with each allocation
// refused in turn: a bind that finds no memory for the context's record of
// the program records GL_OUT_OF_MEMORY and changes nothing (the program in
// use, the records); the first bind that succeeds is whole.
// glCreateProgram, glCreateShader and glGenProgramsARB with each allocation
// refused in turn, on tables that must grow for the new name (the first
// table holds 8 names, each next one twice as many): a refused call records
// GL_OUT_OF_MEMORY, answers name 0 (or writes no name) and leaves every table
// as it was; the first call with enough memory makes a whole object.
TEST_F(EntryPointTest, NamesWithoutMemoryAreRefusedWholly) {
    SharedObjectNameTable* poTables = Exec().GlslProgram().ObjectTable();
    ASSERT_NE(poTables, nullptr);
    struct Call {
        const char* what;
        MUINT32 kind;
        GLuint (*make)();  // the new name, 0 when refused
        bool bObject;      // an object is bound to the name (else only reserved)
        MUINT32 full;      // names of the kind before the call: the table is full
    };
    static GLuint s_auiGenerated[3];
    const Call kCalls[] = {
        {"glCreateProgram", kGlslObjectKind, [] { return E::glCreateProgram(); }, true, 8},
        {"glCreateShader", kGlslObjectKind, [] { return E::glCreateShader(kVertex); }, true, 16},
        {"glGenProgramsARB", kArbProgramKind,
         [] {
             for (GLuint& ui : s_auiGenerated) ui = 0xEEEEu;
             E::glGenProgramsARB(3, s_auiGenerated);
             return s_auiGenerated[0] == 0xEEEEu ? 0u : s_auiGenerated[0];
         },
         false, 0},
    };
    IAllocator* poReal = g_poAllocator;
    for (const Call& c : kCalls) {
        SCOPED_TRACE(c.what);
        while (poTables->Names(c.kind).Size() < c.full) ASSERT_NE(E::glCreateShader(kFragment), 0u);
        int iRefused = 0;
        for (int iRation = 0;; ++iRation) {
            ASSERT_LT(iRation, 1000) << "no ration makes the name";
            const MUINT32 uiNames = poTables->Names(c.kind).Size(), uiHandles = poTables->Handles().Size();
            testalloc::RationedAllocator oRationed(poReal, iRation);
            g_poAllocator = &oRationed;
            const GLuint uiName = c.make();
            g_poAllocator = poReal;
            const GLenum e = Error();
            SCOPED_TRACE(testing::Message() << "ration " << iRation);
            if (uiName != 0) {
                EXPECT_EQ(e, 0u);
                EXPECT_EQ(poTables->Names(c.kind).Size(), uiNames + (c.bObject ? 1 : 3));
                EXPECT_EQ(poTables->Handles().Size(), uiHandles + (c.bObject ? 1 : 0));
                EXPECT_TRUE(poTables->Names(c.kind).IsUsed(uiName));
                if (c.bObject) {
                    GLSLObject* po = poTables->Find(c.kind, uiName);
                    ASSERT_NE(po, nullptr);
                    EXPECT_EQ(po->Name(), uiName);
                    EXPECT_EQ(poTables->Handles().Find(po->Handle()), po);
                } else {
                    EXPECT_EQ(std::set<GLuint>(s_auiGenerated, s_auiGenerated + 3).size(), 3u);
                }
                break;
            }
            EXPECT_EQ(e, glenum::OUT_OF_MEMORY);
            EXPECT_TRUE(oRationed.Spent());
            EXPECT_EQ(poTables->Names(c.kind).Size(), uiNames) << "no name is left behind";
            EXPECT_EQ(poTables->Handles().Size(), uiHandles) << "no handle is left behind";
            if (!c.bObject) {
                for (GLuint ui : s_auiGenerated) EXPECT_EQ(ui, 0xEEEEu) << "no name is written";
            }
            ++iRefused;
        }
        EXPECT_GE(iRefused, 1);
        std::printf("%s: %d refused\n", c.what, iRefused);
    }
    // Many more names than the first tables hold: they grow, and every name
    // is found again after half of them are released.
    std::vector<GLuint> auiMade;
    for (int i = 0; i < 300; ++i) auiMade.push_back(i % 2 ? E::glCreateShader(kFragment) : E::glCreateProgram());
    EXPECT_EQ(Error(), 0u);
    for (size_t i = 0; i < auiMade.size(); i += 2) E::glDeleteProgram(auiMade[i]);
    for (size_t i = 0; i < auiMade.size(); ++i) {
        const bool bLive = i % 2 == 1;
        EXPECT_EQ(E::glIsShader(auiMade[i]) != 0, bLive) << auiMade[i];
        EXPECT_EQ(E::glIsProgram(auiMade[i]) != 0, false) << auiMade[i];
    }
    EXPECT_EQ(Error(), 0u);
}

TEST_F(EntryPointTest, ABindWithoutMemoryChangesNothing) {
    const GLuint uiFirst = Program("attribute vec4 a; void main() { gl_Position = a; }", kWhite);
    const GLuint uiSecond = Program("attribute vec4 a; attribute vec4 b; void main() { gl_Position = a + b; }", kWhite);
    GLSLProgramState& oGlsl = Exec().GlslProgram();
    // The links made this context's records of both; they go, as when the
    // context changes share group.
    oGlsl.ClearBindings();
    E::glUseProgram(uiFirst);
    ASSERT_EQ(Error(), 0u);
    const MUINT32 uiRecords = oGlsl.BindingCount();
    ASSERT_EQ(uiRecords, 1u);
    IAllocator* poReal = g_poAllocator;
    int iRefused = 0;
    for (int iRation = 0;; ++iRation) {
        ASSERT_LT(iRation, 1000) << "no ration binds the program";
        testalloc::RationedAllocator oRationed(poReal, iRation);
        g_poAllocator = &oRationed;
        E::glUseProgram(uiSecond);
        g_poAllocator = poReal;
        const GLenum e = Error();
        SCOPED_TRACE(testing::Message() << "ration " << iRation);
        if (e == 0) {
            EXPECT_EQ(oGlsl.CurrentProgram()->Name(), uiSecond);
            EXPECT_EQ(oGlsl.BindingCount(), uiRecords + 1);
            EXPECT_NE(oGlsl.GetVertexBinding(), nullptr);
            EXPECT_EQ(oGlsl.GetVertexBinding()->elementCount, oGlsl.CurrentProgram()->Declaration().size());
            break;
        }
        EXPECT_EQ(e, glenum::OUT_OF_MEMORY);
        EXPECT_EQ(oGlsl.CurrentProgram()->Name(), uiFirst) << "the program in use stays";
        EXPECT_EQ(oGlsl.BindingCount(), uiRecords) << "no record is left behind";
        ++iRefused;
    }
    EXPECT_GE(iRefused, 2) << "the record and its place in the context's list";
    // Back and forth with memory: both records are found again.
    E::glUseProgram(uiFirst);
    E::glUseProgram(uiSecond);
    EXPECT_EQ(Error(), 0u);
    EXPECT_EQ(oGlsl.BindingCount(), uiRecords + 1);
}

// glAttachShader whose list finds no memory records GL_OUT_OF_MEMORY and
// attaches nothing: the count stays, and the shader, deleted, goes at once
// (it holds no attachment). With memory the attachment is made and links.
TEST_F(EntryPointTest, AnAttachWithoutMemoryAttachesNothing) {
    const GLuint uiProgram = E::glCreateProgram();
    const GLuint uiLost = Compiled(kVertex, kPass);
    IAllocator* poReal = g_poAllocator;
    int iRefused = 0;
    for (int iRation = 0;; ++iRation) {
        ASSERT_LT(iRation, 100) << "no ration attaches the shader";
        testalloc::RationedAllocator oRationed(poReal, iRation);
        g_poAllocator = &oRationed;
        E::glAttachShader(uiProgram, uiLost);
        g_poAllocator = poReal;
        const GLenum e = Error();
        if (e == 0) break;
        EXPECT_EQ(e, glenum::OUT_OF_MEMORY) << "ration " << iRation;
        EXPECT_EQ(ProgramParam(uiProgram, 0x8B85), 0) << "ration " << iRation;
        ++iRefused;
    }
    EXPECT_GE(iRefused, 1);
    EXPECT_EQ(ProgramParam(uiProgram, 0x8B85), 1);

    // A refused attachment holds nothing: the shader goes with its deletion.
    const GLuint uiFragment = Compiled(kFragment, kWhite);
    testalloc::RationedAllocator oNone(poReal, 0);
    g_poAllocator = &oNone;
    E::glAttachShader(uiProgram, uiFragment);
    g_poAllocator = poReal;
    EXPECT_EQ(Error(), glenum::OUT_OF_MEMORY);
    E::glDeleteShader(uiFragment);
    EXPECT_FALSE(E::glIsShader(uiFragment));
    const GLuint uiKept = Compiled(kFragment, kWhite);
    E::glAttachShader(uiProgram, uiKept);
    EXPECT_EQ(Error(), 0u);
    GLuint auiNames[4] = {};
    GLsizei iCount = 0;
    E::glGetAttachedShaders(uiProgram, 4, &iCount, auiNames);
    ASSERT_EQ(iCount, 2);
    EXPECT_EQ(auiNames[0], uiLost);
    EXPECT_EQ(auiNames[1], uiKept);
    E::glLinkProgram(uiProgram);
    EXPECT_EQ(ProgramParam(uiProgram, 0x8B82), 1);
}

// glUniform* with each allocation refused in turn, with the program's update
// list full, the constant pool's block full, and 3 vectors left in it: a command
// that cannot queue its values records GL_OUT_OF_MEMORY and leaves every
// element as it was (all of an array or none, transposed matrices too) and
// its queue as it was; the first that succeeds sets every element.
TEST_F(EntryPointTest, AUniformWithoutMemoryLeavesTheValueAsItWas) {
    const GLuint uiProgram = Program(
        "uniform vec4 u; uniform vec4 arr[3]; uniform mat3 m3[2]; uniform mat4 m4; uniform mat2 m2[2];\n"
        "uniform float f; uniform vec4 big[64];\n"
        "void main() { gl_Position = m4 * (u + arr[0] + arr[2] + big[63] * f) + vec4(m3[0][1] + m3[1][2], 0.0)"
        " + vec4(m2[0][1], m2[1][0]); }",
        "uniform vec4 u; void main() { gl_FragColor = u; }");
    E::glUseProgram(uiProgram);
    ASSERT_EQ(Error(), 0u);
    GLSLProgramState& oGlsl = Exec().GlslProgram();
    GLSLProgramObject* po = oGlsl.CurrentProgram();
    ProgramConstantPool& oPool = oGlsl.ConstantPool();
    const auto L = [&](const char* psz) { return E::glGetUniformLocation(uiProgram, psz); };
    // What GL reads back of a location (16 floats, unread ones -7).
    const auto Read = [&](const char* psz) {
        std::vector<GLfloat> af(16, -7.0f);
        E::glGetUniformfv(uiProgram, L(psz), af.data());
        return af;
    };
    float fNext = 1.0f;
    const auto Values = [&](size_t n) {
        std::vector<GLfloat> af(n);
        for (GLfloat& f : af) f = fNext++;
        return af;
    };
    // The value the command sets at each of its element locations, as GL
    // 2.0 2.15.3 reads it back: vectors in order, matrices by columns (a
    // transposed input is given by rows).
    struct Expect {
        const char* location;
        std::vector<GLfloat> values;
    };
    struct Row {
        const char* what;
        size_t floats;
        MUINT32 registers;
        void (*call)(GLint, const GLfloat*);
        const char* uniform;
        std::vector<Expect> (*expect)(const GLfloat*);
    };
    const Row kRows[] = {
        {"4fv on a vec4 of both stages", 4, 1, [](GLint l, const GLfloat* p) { E::glUniform4fv(l, 1, p); }, "u",
         [](const GLfloat* p) {
             return std::vector<Expect>{{"u", {p, p + 4}}};
         }},
        {"4fv on three elements", 12, 3, [](GLint l, const GLfloat* p) { E::glUniform4fv(l, 3, p); }, "arr",
         [](const GLfloat* p) {
             return std::vector<Expect>{
                 {"arr[0]", {p, p + 4}}, {"arr[1]", {p + 4, p + 8}}, {"arr[2]", {p + 8, p + 12}}};
         }},
        {"matrix 3, two, transposed", 18, 6, [](GLint l, const GLfloat* p) { E::glUniformMatrix3fv(l, 2, 1, p); }, "m3",
         [](const GLfloat* p) {
             return std::vector<Expect>{{"m3[0]", Columns(p, 3, true)}, {"m3[1]", Columns(p + 9, 3, true)}};
         }},
        {"matrix 2, two, transposed", 8, 4, [](GLint l, const GLfloat* p) { E::glUniformMatrix2fv(l, 2, 1, p); }, "m2",
         [](const GLfloat* p) {
             return std::vector<Expect>{{"m2[0]", Columns(p, 2, true)}, {"m2[1]", Columns(p + 4, 2, true)}};
         }},
        {"matrix 4, transposed", 16, 4, [](GLint l, const GLfloat* p) { E::glUniformMatrix4fv(l, 1, 1, p); }, "m4",
         [](const GLfloat* p) {
             return std::vector<Expect>{{"m4", Columns(p, 4, true)}};
         }},
        {"matrix 4", 16, 4, [](GLint l, const GLfloat* p) { E::glUniformMatrix4fv(l, 1, 0, p); }, "m4",
         [](const GLfloat* p) {
             return std::vector<Expect>{{"m4", Columns(p, 4, false)}};
         }},
    };
    // The two states that make the next command allocate.
    const auto FillQueue = [&] {
        while (po->VertexUpdates().Size() < po->VertexUpdates().Capacity()) E::glUniform1f(L("f"), fNext++);
    };
    // The block in use with uiFree vectors left: a command of more needs a
    // new one (with 3 left, a transposed mat3 pair would have its first
    // matrix in the old block).
    const auto FillPool = [&](MUINT32 uiFree) {
        while (oPool.Used() + uiFree < ProgramConstantPool::kBlockVectors) {
            const MUINT32 uiLeft = ProgramConstantPool::kBlockVectors - uiFree - oPool.Used();
            const GLsizei n = GLsizei(uiLeft < 64 ? uiLeft : 64);
            E::glUniform4fv(L("big"), n, Values(size_t(n) * 4).data());
        }
        ASSERT_EQ(oPool.CurrentBlock() + 1, oPool.BlockCount()) << "the pool's last block is the one in use";
    };
    IAllocator* poReal = g_poAllocator;
    for (const Row& r : kRows)
        for (int iFill = 0; iFill < 3; ++iFill) {
            SCOPED_TRACE(testing::Message() << r.what << ", fill " << iFill);
            if (iFill == 0)
                FillQueue();
            else
                FillPool(iFill == 1 ? 0 : 3);
            ASSERT_EQ(Error(), 0u);
            const std::vector<GLfloat> afNew = Values(r.floats);
            const std::vector<Expect> aoExpect = r.expect(afNew.data());
            std::vector<std::vector<GLfloat>> aafBefore;
            for (const Expect& x : aoExpect) aafBefore.push_back(Read(x.location));
            int iRefused = 0;
            for (int iRation = 0;; ++iRation) {
                ASSERT_LT(iRation, 100) << "no ration sets the uniform";
                const MUINT32 uiQueued = po->VertexUpdates().Size();
                const MUINT32 uiFragmentQueued = po->FragmentUpdates().Size();
                testalloc::RationedAllocator oRationed(poReal, iRation);
                g_poAllocator = &oRationed;
                r.call(L(r.uniform), afNew.data());
                g_poAllocator = poReal;
                const GLenum e = Error();
                if (e == 0) break;
                EXPECT_EQ(e, glenum::OUT_OF_MEMORY) << "ration " << iRation;
                for (size_t k = 0; k < aoExpect.size(); ++k)
                    EXPECT_EQ(Read(aoExpect[k].location), aafBefore[k])
                        << aoExpect[k].location << ", ration " << iRation;
                EXPECT_EQ(po->VertexUpdates().Size(), uiQueued);
                EXPECT_EQ(po->FragmentUpdates().Size(), uiFragmentQueued);
                ++iRefused;
            }
            if (iFill < 2 || r.registers > 3) {
                EXPECT_GE(iRefused, 1) << "the command had to allocate";
            }
            for (const Expect& x : aoExpect) {
                std::vector<GLfloat> afWant = x.values;
                afWant.resize(16, -7.0f);
                EXPECT_EQ(Read(x.location), afWant) << x.location;
            }
        }
}

// The draw-time move of a stage's queued runs into the emitter's queue, with
// and without memory for that queue: the board, given the updates in order,
// ends with the same constants either way (without memory the stage sends the
// span of its image the runs cover), and the program's list is empty after.
TEST_F(EntryPointTest, TheDrawTimeMoveWithoutMemoryLosesNoUpdate) {
    const GLuint uiProgram =
        Program("uniform vec4 a; uniform vec4 b[4]; uniform vec4 c; void main() { gl_Position = a + b[1] + b[3] + c; }",
                kWhite);
    E::glUseProgram(uiProgram);
    GLSLProgramState& oGlsl = Exec().GlslProgram();
    GLSLProgramObject* po = oGlsl.CurrentProgram();
    const auto L = [&](const char* psz) { return E::glGetUniformLocation(uiProgram, psz); };
    const GLfloat afA[4] = {1, 2, 3, 4}, afC[4] = {9, 10, 11, 12};
    const GLfloat afB[16] = {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35};
    // Registers a board would hold after the updates, in order.
    const auto Apply = [](const HwConstantQueue& q, std::vector<GLfloat>& afBoard) {
        for (MUINT32 k = 0; k < q.count; ++k) {
            const HwConstantUpdate& u = q.updates[k];
            ASSERT_LE(u.start + u.count, GLSLProgramObject::kImageRegisters);
            std::memcpy(&afBoard[u.start * 4], u.values, u.count * 16);
        }
    };
    IAllocator* poReal = g_poAllocator;
    std::vector<GLfloat> afBoards[2];
    for (int iMemory = 0; iMemory < 2; ++iMemory) {
        SCOPED_TRACE(iMemory ? "with memory" : "without memory");
        // glUseProgram queued the whole image; the uniforms follow, b twice.
        E::glUniform4fv(L("a"), 1, afA);
        E::glUniform4fv(L("b"), 4, afB);
        E::glUniform4fv(L("b[2]"), 1, afC);
        E::glUniform4fv(L("c"), 1, afC);
        ASSERT_EQ(Error(), 0u);
        ASSERT_GE(po->VertexUpdates().Size(), 4u);
        GLSLHwProgramSource oSource;
        oSource.Bind(&oGlsl, nullptr);
        HwProgramObject* poObject = oSource.ActiveProgram(kHwVertexStage);
        ASSERT_NE(poObject, nullptr);
        testalloc::RationedAllocator oRationed(poReal, iMemory ? 1000000 : 0);
        g_poAllocator = &oRationed;
        const HwConstantQueue& q = poObject->Constants(kHwVertexStage);
        g_poAllocator = poReal;
        if (iMemory == 0) {
            EXPECT_EQ(q.count, 1u) << "one span of the image";
        }
        EXPECT_TRUE(po->VertexUpdates().IsEmpty());
        afBoards[iMemory].assign(GLSLProgramObject::kImageRegisters * 4, -1.0f);
        Apply(q, afBoards[iMemory]);
        // The values the commands set, at the registers the link gave them.
        const auto Register = [&](const char* psz) { return po->GetUniform(L(psz))->vertexRegister; };
        const auto Holds = [&](const char* psz, const GLfloat* pf) {
            const MINT32 r = Register(psz);
            ASSERT_GE(r, 0) << psz;
            EXPECT_EQ(std::vector<GLfloat>(&afBoards[iMemory][r * 4], &afBoards[iMemory][r * 4 + 4]),
                      std::vector<GLfloat>(pf, pf + 4))
                << psz;
        };
        Holds("a", afA);
        Holds("b[0]", afB);
        Holds("b[1]", afB + 4);
        Holds("b[2]", afC);
        Holds("b[3]", afB + 12);
        Holds("c", afC);
        // The next round starts from other values.
        E::glUniform4f(L("a"), 0, 0, 0, 0);
        E::glUniform4f(L("c"), 0, 0, 0, 0);
        GLfloat afZero[16] = {};
        E::glUniform4fv(L("b"), 4, afZero);
        E::glUseProgram(0);
        E::glUseProgram(uiProgram);
        po = oGlsl.CurrentProgram();
    }
    EXPECT_EQ(afBoards[0], afBoards[1]);
}

// glUseProgram whose commit of the constant image finds no block records
// GL_OUT_OF_MEMORY, and the next draw's move still sends the image (whole,
// from the image), so the board holds the values set before.
TEST_F(EntryPointTest, ACommitWithoutMemorySendsTheImageAtTheDraw) {
    const GLuint uiProgram =
        Program("uniform vec4 a; uniform vec4 big[64]; void main() { gl_Position = a + big[63]; }", kWhite);
    E::glUseProgram(uiProgram);
    GLSLProgramState& oGlsl = Exec().GlslProgram();
    GLSLProgramObject* po = oGlsl.CurrentProgram();
    ProgramConstantPool& oPool = oGlsl.ConstantPool();
    const auto L = [&](const char* psz) { return E::glGetUniformLocation(uiProgram, psz); };
    const GLfloat afA[4] = {5, 6, 7, 8};
    E::glUniform4fv(L("a"), 1, afA);
    // The pool's block in use full, the program's runs dropped as it leaves.
    std::vector<GLfloat> afBig(64 * 4);
    float f = 100.0f;
    while (oPool.Used() < ProgramConstantPool::kBlockVectors) {
        const MUINT32 uiLeft = ProgramConstantPool::kBlockVectors - oPool.Used();
        for (GLfloat& v : afBig) v = f++;
        E::glUniform4fv(L("big"), GLsizei(uiLeft < 64 ? uiLeft : 64), afBig.data());
    }
    ASSERT_EQ(oPool.CurrentBlock() + 1, oPool.BlockCount());
    E::glUseProgram(0);
    ASSERT_EQ(Error(), 0u);
    IAllocator* poReal = g_poAllocator;
    testalloc::RationedAllocator oNone(poReal, 0);
    g_poAllocator = &oNone;
    E::glUseProgram(uiProgram);
    g_poAllocator = poReal;
    EXPECT_EQ(Error(), glenum::OUT_OF_MEMORY);
    ASSERT_EQ(oGlsl.CurrentProgram(), po);
    EXPECT_TRUE(po->VertexUpdates().IsEmpty()) << "nothing could be queued";
    GLSLHwProgramSource oSource;
    oSource.Bind(&oGlsl, nullptr);
    const HwConstantQueue& q = oSource.ActiveProgram(kHwVertexStage)->Constants(kHwVertexStage);
    std::vector<GLfloat> afBoard(GLSLProgramObject::kImageRegisters * 4, -1.0f);
    for (MUINT32 k = 0; k < q.count; ++k) {
        const HwConstantUpdate& u = q.updates[k];
        ASSERT_LE(u.start + u.count, GLSLProgramObject::kImageRegisters);
        std::memcpy(&afBoard[u.start * 4], u.values, u.count * 16);
    }
    const MINT32 r = po->GetUniform(L("a"))->vertexRegister;
    ASSERT_GE(r, 0);
    EXPECT_EQ(std::vector<GLfloat>(&afBoard[r * 4], &afBoard[r * 4 + 4]), std::vector<GLfloat>(afA, afA + 4));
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
