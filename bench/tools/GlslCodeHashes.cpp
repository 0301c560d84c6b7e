// Prints one line for each GLSL program of a large set: the compile's
// answer, the object code's size in bytes, an FNV-1a 64-bit hash of its
// words and one of the info log, then the program's name. Two builds' lists,
// compared with diff, show whether a change to the compiler left every
// program's object code and log as they were.
//
// The set: every vertex and fragment shader file and every vertex and
// fragment section of the shader_test files of the installed piglit's GLSL
// 1.10 and 1.20 tests (none without piglit), the real-world shader pairs, and
// straight lines of "a = a + 1.0;" from a few lines to 5 MB, their value used
// and unused. Run: glsl-code-hashes > list.txt
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/RealShaderPairs.h"
#include "testbed/glsl/ShaderTestSection.h"
#include "core/runtime/GlobalAllocator.h"
#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "Common/ICD/GLSLCompiler/Tolvan/BackEnd.h"

namespace {

struct Program {
    std::string name;
    EShLanguage language;
    std::string text;
};

MUINT64 Fnv1a64(const void* pv, size_t cb) {
    const auto* p = static_cast<const unsigned char*>(pv);
    MUINT64 h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < cb; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void AddPiglit(std::vector<Program>& programs) {
    namespace fs = std::filesystem;
    const char* const roots[] = {"/usr/lib/x86_64-linux-gnu/piglit/tests/spec/glsl-1.10",
                                 "/usr/lib/x86_64-linux-gnu/piglit/tests/spec/glsl-1.20"};
    std::vector<std::string> files;
    for (const char* root : roots) {
        std::error_code ec;
        if (!fs::is_directory(root, ec)) continue;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(root, ec)) {
            if (e.is_regular_file()) files.push_back(e.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        const std::string ext = fs::path(file).extension().string();
        if (ext == ".vert") programs.push_back({file, LanguageVertex, ReadFile(file)});
        if (ext == ".frag") programs.push_back({file, LanguageFragment, ReadFile(file)});
        if (ext != ".shader_test") continue;
        const std::string text = ReadFile(file);
        const std::string vertex = tb::ShaderTestSection(text, "vertex shader");
        const std::string fragment = tb::ShaderTestSection(text, "fragment shader");
        if (!vertex.empty()) programs.push_back({file + ":vertex", LanguageVertex, vertex});
        if (!fragment.empty()) programs.push_back({file + ":fragment", LanguageFragment, fragment});
    }
}

std::string StraightLine(size_t uiLines, bool bDead) {
    std::string text = "varying float v;\nvoid main()\n{\n    float a = v;\n";
    for (size_t i = 0; i < uiLines; ++i) text += "a = a + 1.0;\n";
    text += bDead ? "    gl_FragColor = vec4(v);\n}\n" : "    gl_FragColor = vec4(a);\n}\n";
    return text;
}

}  // namespace

int main() {
    std::vector<Program> programs;
    AddPiglit(programs);
    for (const bench::RealShaderPair& p : bench::kRealShaderPairs) {
        programs.push_back({std::string("real:") + p.name + ":vertex", LanguageVertex, p.vertex});
        programs.push_back({std::string("real:") + p.name + ":fragment", LanguageFragment, p.fragment});
    }
    // The bench's sizes: 1 MB and 5 MB of text are 76,923 and 384,615 lines.
    for (size_t uiLines : {size_t(1), size_t(100), size_t(30000), size_t(76923), size_t(384615)}) {
        for (bool bDead : {false, true}) {
            programs.push_back({"straight:" + std::to_string(uiLines) + (bDead ? ":dead" : ":live"), LanguageFragment,
                                StraightLine(uiLines, bDead)});
        }
    }

    GlobalAllocator::Acquire();
    if (!ShStartup() || !ShBuildBuiltInTables()) {
        fprintf(stderr, "the compiler could not start\n");
        return 1;
    }
    for (const Program& p : programs) {
        ShHandle h = ShCreateCompiler(p.language, BackEndEmitObjectCode);
        if (h == nullptr) {
            fprintf(stderr, "no compiler for %s\n", p.name.c_str());
            return 1;
        }
        const char* pszText = p.text.c_str();
        const MINT32 iAnswer = ShCompileShader(h, &pszText, 1, 1, &kDefaultBuiltInResource, 0);
        MUINT32 cb = 0;
        const MUINT32* pWords = ShGetObjectCodeEntry(h, &cb);
        const char* pszLog = ShGetInfoLogText(h);
        const MUINT64 ullCode = pWords != nullptr ? Fnv1a64(pWords, cb) : 0;
        const MUINT64 ullLog = pszLog != nullptr ? Fnv1a64(pszLog, strlen(pszLog)) : 0;
        printf("%d %u %016llx %016llx %s\n", static_cast<int>(iAnswer),
               static_cast<unsigned>(pWords != nullptr ? cb : 0), static_cast<unsigned long long>(ullCode),
               static_cast<unsigned long long>(ullLog), p.name.c_str());
        ShDeleteHandle(h);
    }
    GlobalAllocator::Release();
    return 0;
}
