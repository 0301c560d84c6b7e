// The piglit ARB program texts the tests and benchmarks read: the assembler corpus (without
// the files that use NV options) and the programs of the execution tests.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace arbtest {

// Collects ARB program texts from the installed piglit tree and returns them in memory. Both
// collectors list files by extension in sorted order, then read each one whole. The assembler
// corpus keeps one entry per file and classifies it by its directory and text, while the execution
// tests are split at their bracketed headers and can give several programs per file. A directory
// that can't be opened adds no entries, so an empty result can mean that piglit isn't installed.
struct CorpusFile {
    std::string path;
    std::string name;  // e.g. "ARBvp1.0/arl-03.txt"
    std::string text;
    bool vertex;
    bool expectFail;  // the file says "# FAIL"
};

// Where Debian's piglit package puts its tests.
inline const char kPiglitTests[] = "/usr/lib/x86_64-linux-gnu/piglit";

// A program section of an execution test.
struct ExecutionProgram {
    std::string file;
    std::string text;
    bool vertex;
};

namespace corpus_detail {
inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::filesystem::path> FilesUnder(const std::filesystem::path& dir, const std::string& extension) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // The error_code overloads end the walk on a failure instead of throwing, and files found
    // before it are kept.
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file() && it->path().extension() == extension) files.push_back(it->path());
    }
    // Directory iteration order is unspecified; sorting makes the order repeatable between runs.
    std::sort(files.begin(), files.end());
    return files;
}
}  // namespace corpus_detail

inline std::vector<CorpusFile> AssemblerCorpus() {
    std::vector<CorpusFile> corpus;
    for (const char* root : {"tests/asmparsertest/shaders", "generated_tests/asmparsertest/shaders"}) {
        const std::filesystem::path base = std::filesystem::path(kPiglitTests) / root;
        for (const auto& p : corpus_detail::FilesUnder(base, ".txt")) {
            CorpusFile f;
            f.path = p.string();
            f.name = p.parent_path().filename().string() + "/" + p.filename().string();
            f.text = corpus_detail::ReadFile(p);
            // Matches anywhere in the text, comments included.
            if (f.text.find("NV_") != std::string::npos) continue;  // programs of the NV extensions
            f.vertex = f.name.rfind("ARBvp1.0", 0) == 0;
            f.expectFail = f.text.find("# FAIL") != std::string::npos;
            corpus.push_back(f);
        }
    }
    return corpus;
}

inline std::vector<ExecutionProgram> ExecutionPrograms() {
    std::vector<ExecutionProgram> programs;
    for (const char* dir : {"arb_vertex_program", "arb_fragment_program", "arb_fragment_program_shadow"}) {
        const std::filesystem::path base = std::filesystem::path(kPiglitTests) / "tests/spec" / dir;
        for (const auto& p : corpus_detail::FilesUnder(base, ".shader_test")) {
            std::istringstream in(corpus_detail::ReadFile(p));
            std::string line, section, text;
            // Stores the section just ended if it is a program. Text of other sections, or from
            // before the first header, is dropped, and clearing it keeps it out of the next
            // program.
            auto flush = [&] {
                if (section == "[vertex program]" || section == "[fragment program]") {
                    programs.push_back(
                        {std::string(dir) + "/" + p.filename().string(), text, section == "[vertex program]"});
                }
                text.clear();
            };
            while (std::getline(in, line)) {
                if (!line.empty() && line[0] == '[') {
                    flush();
                    // Cuts after the bracket, so "[vertex program] x" gives "[vertex program]".
                    // Without a "]", npos + 1 wraps to 0 and the section name is empty, so its
                    // lines are dropped.
                    section = line.substr(0, line.find(']') + 1);
                    continue;
                }
                text += line + "\n";
            }
            // No header follows the last section, so it is stored here.
            flush();
        }
    }
    return programs;
}

}  // namespace arbtest
