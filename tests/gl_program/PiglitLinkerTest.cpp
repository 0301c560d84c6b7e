// piglit's glsl-1.10 linker files that need no drawing: each file's shaders
// compiled and linked as the file lists them, the link status as the file
// expects, except the named files.
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "ProgramFixture.h"

namespace {

const char kLinkerDir[] = "/usr/lib/x86_64-linux-gnu/piglit/tests/spec/glsl-1.10/linker";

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
    std::string test;  // the [test] section without comments and blank lines
};

PiglitFile Read(const std::filesystem::path& oPath) {
    PiglitFile o;
    std::ifstream oIn(oPath);
    std::string sLine, sSection;
    while (std::getline(oIn, sLine)) {
        if (!sLine.empty() && sLine[0] == '[') {
            sSection = sLine;
            if (sSection == "[vertex shader]") o.shaders.push_back({GLSLShaderObject::kVertexShader, ""});
            else if (sSection == "[fragment shader]") o.shaders.push_back({GLSLShaderObject::kFragmentShader, ""});
            continue;
        }
        if (sSection == "[vertex shader]" || sSection == "[fragment shader]") o.shaders.back().second += sLine + "\n";
        else if (sSection == "[test]" && !sLine.empty() && sLine[0] != '#') o.test += sLine + "\n";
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
        if (oFile.test == "link success\n") iExpected = 1;
        else if (oFile.test == "link error\n") iExpected = 0;
        else continue;  // draws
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

}  // namespace
