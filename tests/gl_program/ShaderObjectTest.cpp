// Shader objects: source assembly, the text queries, compile status and
// info log through the real compiler, and deletion while attached.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Common/ICD/GL/Program/GLSLShaderObject.h"
#include "Common/ICD/GL/Program/ObjectNameTable.h"
#include "ProgramTestSupport.h"

namespace {

// Drives shader objects through source, compile, query and delete, using the real compiler.
// MakeShader registers an object in the name tables and then sets its type, and Param reads one
// integer parameter. Errors from the queries collect in m_oErrors, where a test takes them one by
// one. The tables are built after the compiler is started and are destroyed before the base class
// releases the allocator, so anything they free still has it.
class ShaderObjectTest : public CompilerScope {
protected:
    void SetUp() override {
        CompilerScope::SetUp();
        m_oTables.emplace();
    }
    void TearDown() override {
        m_oTables.reset();
        CompilerScope::TearDown();
    }
    GLSLShaderObject* MakeShader(GLenum eType) {
        GLSLShaderObject* po = MNew<GLSLShaderObject>();
        // Name 0 would mean that the table did not take the object.
        EXPECT_NE(m_oTables->Register(po, kGlslObjectKind), 0u);
        po->SetShaderType(eType);
        return po;
    }
    GLint Param(const GLSLShaderObject* po, GLenum e) {
        // A refused query leaves this value alone, so a result of -77 means that nothing was
        // written.
        GLint i = -77;
        po->GetParameter(e, &i, &m_oErrors);
        return i;
    }

    std::optional<SharedObjectNameTable> m_oTables;
    GLErrorRecord m_oErrors;
};

TEST_F(ShaderObjectTest, SourceIsTheStringsByTheirLengths) {
    struct Row {
        const char* what;
        std::vector<const char*> strings;
        std::vector<GLint> lengths;  // empty: no length array
        GLsizei count;
        std::string source;
    };
    // A negative length means that the string runs to its terminator, and 0 takes nothing from it.
    // In the first row "abcdef" gives "abc", "xy" is taken whole and "zzz" is skipped, which makes
    // "abcxy".
    const Row kRows[] = {
        {"3, -1, 0", {"abcdef", "xy", "zzz"}, {3, -1, 0}, 3, "abcxy"},
        {"no lengths", {"ab", "cd"}, {}, 2, "abcd"},
        {"count 0 empties", {"abc"}, {}, 0, ""},
        {"negative count empties", {"abc"}, {}, -2, ""},
    };
    GLSLShaderObject* po = MakeShader(GLSLShaderObject::kVertexShader);
    for (const Row& r : kRows) {
        const char* apszOld[] = {"previous"};
        // Old text goes in first, so a row also fails if SetSource appends, or if a count of 0 or
        // less leaves the source as it was.
        po->SetSource(1, apszOld, nullptr);
        po->SetSource(r.count, r.strings.data(), r.lengths.empty() ? nullptr : r.lengths.data());
        EXPECT_EQ(po->Source(), r.source) << r.what;
        // The reported length includes the terminator: 6 for "abcxy" and 1 for an empty source.
        EXPECT_EQ(Param(po, 0x8B88), static_cast<GLint>(r.source.size() + 1)) << r.what;
    }
    EXPECT_FALSE(m_oErrors.pending);
}

TEST_F(ShaderObjectTest, SourceQueryCutsToTheBuffer) {
    GLSLShaderObject* po = MakeShader(GLSLShaderObject::kVertexShader);
    const char* apsz[] = {"abcdef"};
    po->SetSource(1, apsz, nullptr);
    struct Row {
        GLsizei size;
        const char* text;  // null: nothing written
        GLsizei length;
        GLenum error;
    };
    // The size includes the terminator while the returned length does not: size 4 gives "abc" and
    // 3. Size 1 has room for the terminator alone. Size 0 writes no text but still sets the length
    // to 0, whereas -1 leaves the length at -5 and records the error.
    const Row kRows[] = {{4, "abc", 3, 0}, {7, "abcdef", 6, 0}, {100, "abcdef", 6, 0},
                         {1, "", 0, 0},    {0, nullptr, 0, 0},  {-1, nullptr, -5, glenum::INVALID_VALUE}};
    for (const Row& r : kRows) {
        char ach[16];
        // The filler shows whether the buffer was touched: an untouched one still begins with '#'.
        std::memset(ach, '#', sizeof(ach));
        GLsizei iLength = -5;
        po->GetSource(r.size, &iLength, ach, &m_oErrors);
        if (r.text != nullptr) {
            EXPECT_STREQ(ach, r.text) << r.size;
        } else {
            EXPECT_EQ(ach[0], '#') << r.size;
        }
        EXPECT_EQ(iLength, r.length) << r.size;
        EXPECT_EQ(m_oErrors.Take(), r.error) << r.size;
    }
}

TEST_F(ShaderObjectTest, CompileStatusAndInfoLog) {
    GLSLShaderObject* po = MakeShader(GLSLShaderObject::kVertexShader);
    // Never compiled: no log.
    EXPECT_EQ(Param(po, 0x8B84), 0);
    EXPECT_EQ(Param(po, 0x8B81), 0);
    // The old contents must give way to an empty string, so a caller can print the buffer even
    // when there is no log.
    char ach[256] = "junk";
    GLsizei iLength = -1;
    po->GetInfoLog(sizeof(ach), &iLength, ach, &m_oErrors);
    EXPECT_STREQ(ach, "");
    EXPECT_EQ(iLength, 0);

    const char* apszGood[] = {"void main() { gl_Position = gl_Vertex; }"};
    po->SetSource(1, apszGood, nullptr);
    po->Compile();
    EXPECT_EQ(Param(po, 0x8B81), 1);

    // The same object is compiled again, so the status has to fall from 1 back to 0 and a log has
    // to appear.
    const char* apszBad[] = {"void main() { gl_Position = undeclared; }"};
    po->SetSource(1, apszBad, nullptr);
    po->Compile();
    EXPECT_EQ(Param(po, 0x8B81), 0);
    // The expected text is taken from the compiler itself. The test thus depends on the "ERROR: "
    // prefix and not on the wording of the message.
    const std::string sLog = ShGetInfoLogText(po->Compiler());
    EXPECT_NE(sLog.find("ERROR: "), std::string::npos);
    EXPECT_EQ(Param(po, 0x8B84), static_cast<GLint>(sLog.size() + 1));
    po->GetInfoLog(sizeof(ach), &iLength, ach, &m_oErrors);
    // A log longer than 255 characters is cut to leave room for the terminator; substr returns a
    // shorter one whole, so the check holds either way.
    EXPECT_EQ(std::string(ach), sLog.substr(0, sizeof(ach) - 1));
    po->GetInfoLog(5, &iLength, ach, &m_oErrors);
    EXPECT_EQ(std::string(ach), sLog.substr(0, 4));
    EXPECT_EQ(iLength, 4);
    po->GetInfoLog(-1, &iLength, ach, &m_oErrors);
    EXPECT_EQ(m_oErrors.Take(), glenum::INVALID_VALUE);
}

TEST_F(ShaderObjectTest, AnyOtherTypeCompilesAsFragmentShader) {
    const char* apszFragment[] = {"void main() { gl_FragColor = vec4(1.0); }"};
    struct Row {
        GLenum type;
        GLint compiles;
    };
    // The source writes gl_FragColor, which a vertex shader does not have, so the compile status
    // tells which language was used. The unknown type 0x1234 compiles as a fragment shader, yet
    // the type query below still returns 0x1234.
    const Row kRows[] = {{GLSLShaderObject::kVertexShader, 0}, {GLSLShaderObject::kFragmentShader, 1}, {0x1234, 1}};
    for (const Row& r : kRows) {
        GLSLShaderObject* po = MakeShader(r.type);
        po->SetSource(1, apszFragment, nullptr);
        po->Compile();
        EXPECT_EQ(Param(po, 0x8B81), r.compiles) << std::hex << r.type;
        EXPECT_EQ(Param(po, 0x8B4F), static_cast<GLint>(r.type));
    }
}

TEST_F(ShaderObjectTest, QueriesOutsideTheTableAreInvalidEnum) {
    GLSLShaderObject* po = MakeShader(GLSLShaderObject::kVertexShader);
    for (GLenum e : {0x8B82u, 0x8B83u, 0x8B85u, 0x8B4Eu, 0u}) {
        EXPECT_EQ(Param(po, e), -77) << std::hex << e;
        EXPECT_EQ(m_oErrors.Take(), glenum::INVALID_ENUM);
    }
}

TEST_F(ShaderObjectTest, DeletedShaderLivesUntilItsLastAttachmentGoes) {
    GLSLShaderObject* po = MakeShader(GLSLShaderObject::kVertexShader);
    // The name is copied first because the object is gone by the time of the last lookups.
    const MUINT32 uiName = po->Name();
    po->AddAttachment();
    po->AddAttachment();
    // With two attachments the deletion is only noted. The first release leaves one attachment and
    // the name still resolves; the second leaves none, and the object goes with its name.
    po->Delete(&*m_oTables);
    EXPECT_EQ(Param(po, 0x8B80), 1);
    EXPECT_EQ(m_oTables->Find(kGlslObjectKind, uiName), po);
    po->ReleaseAttachment(&*m_oTables);
    EXPECT_EQ(m_oTables->Find(kGlslObjectKind, uiName), po);
    po->ReleaseAttachment(&*m_oTables);
    EXPECT_EQ(m_oTables->Find(kGlslObjectKind, uiName), nullptr);
    // The name is free again.
    EXPECT_EQ(MakeShader(GLSLShaderObject::kVertexShader)->Name(), uiName);
}

TEST_F(ShaderObjectTest, UnattachedShaderGoesAtOnce) {
    GLSLShaderObject* po = MakeShader(GLSLShaderObject::kFragmentShader);
    const MUINT32 uiName = po->Name();
    // No attachment was added, so there is no later release to wait for. After this call po must
    // not be used.
    po->Delete(&*m_oTables);
    EXPECT_EQ(m_oTables->Find(kGlslObjectKind, uiName), nullptr);
}

}  // namespace
