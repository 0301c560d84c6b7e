// piglit's glsl-1.10 files: those of the linker that need no drawing, each
// file's shaders compiled and linked as the file lists them, link as the
// file expects; the files that draw link as they do on OSMesa. Both but for
// the named files.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "ProgramFixture.h"
#include "gl_context/PeerSupport.h"

namespace {

const char kPiglit[] = "/usr/lib/x86_64-linux-gnu/piglit";
const char kGlsl110Dir[] = "/usr/lib/x86_64-linux-gnu/piglit/tests/spec/glsl-1.10";
const char kLinkerDir[] = "/usr/lib/x86_64-linux-gnu/piglit/tests/spec/glsl-1.10/linker";
// piglit's vertex shader of a [vertex shader passthrough] section.
const char kPassthrough[] = "attribute vec4 piglit_vertex;\nvoid main() { gl_Position = piglit_vertex; }\n";

// Files whose outcome differs by design.
const std::set<std::string> kNamed = {
    // The linker takes one shader per stage.
    "global-initializer-matched-2-shaders.shader_test",
    "global-single-initializer-2-shaders.shader_test",
    // A vertex shader that does not write gl_Position links with a warning.
    "gl_Position-not-written-check.shader_test",
    // Uniforms no shader uses are not in the compiler's records, so their
    // types are not compared.
    "uniform-type-mismatch.shader_test",
    // The fragment shader writes 255.0f: GLSL 1.10 has no float suffix.
    "fs-loop-unrolled-divide-by-zero.shader_test",
};

struct PiglitFile {
    std::vector<std::pair<GLenum, std::string>> shaders;
    std::string test;            // the [test] section without comments and blank lines
    bool laterGlsl = false;      // the file requires a GLSL version past 1.10
    bool memoryLimit = false;    // the file limits the memory of the process
    bool pastOurLimits = false;  // the file requires more uniform components than the board has
    // Two shaders of one stage.
    bool TwoOfAStage() const {
        MUINT32 n[2] = {};
        for (const auto& o : shaders) ++n[o.first == GLSLShaderObject::kVertexShader];
        return n[0] > 1 || n[1] > 1;
    }
};

void Require(const std::string& sLine, PiglitFile* po) {
    if (sLine.rfind("GLSL >= ", 0) == 0 && sLine != "GLSL >= 1.10") po->laterGlsl = true;
    if (sLine.rfind("rlimit ", 0) == 0) po->memoryLimit = true;
    // piglit leaves out a file whose limits the implementation does not reach.
    const std::pair<const char*, MINT32> aLimits[] = {
        {"GL_MAX_VERTEX_UNIFORM_COMPONENTS >= ", kDefaultBuiltInResource.maxVertexUniformComponents},
        {"GL_MAX_FRAGMENT_UNIFORM_COMPONENTS >= ", kDefaultBuiltInResource.maxFragmentUniformComponents},
    };
    for (const auto& [pszLimit, iOurs] : aLimits)
        if (sLine.rfind(pszLimit, 0) == 0 && std::stoi(sLine.substr(std::strlen(pszLimit))) > iOurs)
            po->pastOurLimits = true;
}

PiglitFile Read(const std::filesystem::path& oPath) {
    PiglitFile o;
    std::ifstream oIn(oPath);
    std::string sLine, sSection;
    while (std::getline(oIn, sLine)) {
        if (!sLine.empty() && sLine[0] == '[') {
            sSection = sLine;
            if (sSection == "[vertex shader]")
                o.shaders.push_back({GLSLShaderObject::kVertexShader, ""});
            else if (sSection == "[fragment shader]")
                o.shaders.push_back({GLSLShaderObject::kFragmentShader, ""});
            else if (sSection == "[vertex shader passthrough]")
                o.shaders.push_back({GLSLShaderObject::kVertexShader, kPassthrough});
            continue;
        }
        if (sSection == "[require]") Require(sLine, &o);
        if (sSection == "[vertex shader]" || sSection == "[fragment shader]")
            o.shaders.back().second += sLine + "\n";
        else if (sSection == "[test]" && !sLine.empty() && sLine[0] != '#')
            o.test += sLine + "\n";
    }
    return o;
}

using PiglitLinkerTest = ProgramFixture;

TEST_F(PiglitLinkerTest, LinkOnlyFilesLinkAsTheyExpect) {
    if (!std::filesystem::is_directory(kLinkerDir)) GTEST_SKIP() << "piglit is not installed";
    MUINT32 uiFiles = 0;
    for (const auto& oEntry : std::filesystem::directory_iterator(kLinkerDir)) {
        const std::string sName = oEntry.path().filename().string();
        const PiglitFile oFile = Read(oEntry.path());
        GLint iExpected;
        if (oFile.test == "link success\n")
            iExpected = 1;
        else if (oFile.test == "link error\n")
            iExpected = 0;
        else
            continue;  // draws
        ++uiFiles;
        GLSLProgramObject* po = Program();
        for (const auto& o : oFile.shaders) po->AttachShader(Shader(o.first, o.second, false));
        Link(po);
        if (kNamed.count(sName) != 0) {
            EXPECT_NE(po->m_ucLinkStatus, iExpected) << sName << " is named but links as the file expects";
            continue;
        }
        EXPECT_EQ(po->m_ucLinkStatus, iExpected) << sName << "\n" << po->InfoLog();
    }
    EXPECT_EQ(uiFiles, 13u);
}

// The link status OSMesa gives the file's shaders, on the calling thread's
// Mesa context.
GLint MesaLinkStatus(const PiglitFile& oFile) {
    const glpeer::Resolver r = glpeer::PeerProc;
    const GLuint uiProgram = R7V_PROC(r, glCreateProgram)();
    std::vector<GLuint> auiShaders;
    for (const auto& o : oFile.shaders) {
        const GLuint ui = R7V_PROC(r, glCreateShader)(o.first);
        const char* psz = o.second.c_str();
        R7V_PROC(r, glShaderSource)(ui, 1, &psz, nullptr);
        R7V_PROC(r, glCompileShader)(ui);
        R7V_PROC(r, glAttachShader)(uiProgram, ui);
        auiShaders.push_back(ui);
    }
    R7V_PROC(r, glLinkProgram)(uiProgram);
    GLint i = -1;
    R7V_PROC(r, glGetProgramiv)(uiProgram, 0x8B82, &i);
    for (GLuint ui : auiShaders) R7V_PROC(r, glDeleteShader)(ui);
    R7V_PROC(r, glDeleteProgram)(uiProgram);
    return i;
}

// Files that draw whose link status differs from Mesa's, besides those with
// two shaders of one stage (the linker takes one shader per stage), each
// with the compiler's reason.
const std::set<std::string> kNamedDrawing = {
    // ?: with void operands is refused.
    "tests/spec/glsl-1.10/execution/void-ternary.shader_test",
    // min of two ints is no GLSL 1.10 built-in.
    "tests/spec/glsl-1.10/execution/vs-loop-variable-iteration-limit-unroll.shader_test",
    // The compiler does not take GL_ARB_draw_buffers, so its macro is unknown to #if.
    "tests/spec/glsl-1.10/preprocessor/extension-if-1.shader_test",
};

TEST_F(PiglitLinkerTest, DrawingFilesLinkAsOnMesa) {
    if (!std::filesystem::is_directory(kGlsl110Dir)) GTEST_SKIP() << "piglit is not installed";
    std::vector<std::filesystem::path> aoFiles;
    for (const char* pszTree : {"tests", "generated_tests"})
        for (const auto& oEntry :
             std::filesystem::recursive_directory_iterator(std::string(kPiglit) + "/" + pszTree + "/spec/glsl-1.10"))
            if (oEntry.path().extension() == ".shader_test") aoFiles.push_back(oEntry.path());
    std::sort(aoFiles.begin(), aoFiles.end());
    ctxtest::MesaThreadContext oMesa;
    MUINT32 uiFiles = 0, uiLinked = 0;
    for (const auto& oPath : aoFiles) {
        const std::string sName = std::filesystem::relative(oPath, kPiglit).string();
        const PiglitFile oFile = Read(oPath);
        const bool bLinkOnly = oFile.test == "link success\n" || oFile.test == "link error\n";
        if (bLinkOnly || oFile.laterGlsl || oFile.pastOurLimits) continue;
        ++uiFiles;
        GLSLProgramObject* po = Program();
        std::string sLogs;
        for (const auto& o : oFile.shaders) {
            GLSLShaderObject* poShader = Shader(o.first, o.second, false);
            if (poShader->CompileStatus() != 1) sLogs += ShGetInfoLogText(poShader->Compiler());
            po->AttachShader(poShader);
        }
        Link(po);
        uiLinked += po->m_ucLinkStatus;
        if (oFile.memoryLimit) {
            // Mesa runs out of the memory these files allow while it inlines
            // or unrolls; they draw, so they link.
            EXPECT_EQ(po->m_ucLinkStatus, 1) << sName << "\n" << po->InfoLog() << sLogs;
            continue;
        }
        const GLint iMesa = MesaLinkStatus(oFile);
        if (oFile.TwoOfAStage() || kNamedDrawing.count(sName) != 0) {
            if (po->m_ucLinkStatus != iMesa)
                std::printf("named: %s: ours %u, Mesa %d\n", sName.c_str(), po->m_ucLinkStatus, iMesa);
            if (oFile.TwoOfAStage())
                EXPECT_EQ(po->m_ucLinkStatus, 0) << sName;
            else
                EXPECT_NE(po->m_ucLinkStatus, iMesa) << sName << " is named but links as on Mesa";
            continue;
        }
        EXPECT_EQ(po->m_ucLinkStatus, iMesa) << sName << "\n" << po->InfoLog() << sLogs;
    }
    std::printf("%u files that draw, %u linked\n", uiFiles, uiLinked);
    EXPECT_GT(uiFiles, 1900u);
}

}  // namespace
