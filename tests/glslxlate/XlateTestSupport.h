// Set-up of the translation tests: the compiler prepared as the GL side
// prepares it, and a runner that compiles GLSL with the back end's listing
// and, where asked, runs the program in the IR executor.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include <ctype.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/runtime/GlobalAllocator.h"
#include "testbed/glsl/GlslShaderRunner.h"

namespace glsl_xlate_test {

// Object code, the listing of the program before its passes, into the debug log.
constexpr MUINT32 kListingOptions = BackEndEmitObjectCode | BackEndDumpProgram | BackEndDebugToDebugger;

// The compiler prepared as the GL side prepares it, around each test.
template <class Base>
class CompilerSetUp : public Base {
protected:
    void SetUp() override {
        GlobalAllocator::Acquire();
        ASSERT_TRUE(ShBuildBuiltInTables());
        ASSERT_TRUE(ShStartup());
    }
    void TearDown() override { GlobalAllocator::Release(); }
};

class XlateTest : public CompilerSetUp<::testing::Test> {};

// The "PROGRAM" listing of a compile and the functions printed after it,
// up to the program after its passes.
inline std::string Listing(const tb::GlslRun& run) {
    const size_t uiStart = run.debug.find("PROGRAM\n");
    if (uiStart == std::string::npos) return "";
    const size_t uiEnd = run.debug.find("\nFINAL PROGRAM", uiStart);
    return run.debug.substr(uiStart + 8, uiEnd == std::string::npos ? std::string::npos : uiEnd - uiStart - 8);
}

// The listing's lines without blank lines, locations and immediate values,
// indentation kept, every register number of three or more digits replaced
// by #n, n counting the distinct numbers in order of appearance.
inline std::vector<std::string> NormalizedLines(const tb::GlslRun& run) {
    std::vector<std::string> lines;
    std::map<std::string, int> numbers;
    std::istringstream in(Listing(run));
    for (std::string line; std::getline(in, line);) {
        const size_t uiComment = line.find(" //");
        if (uiComment != std::string::npos) line.erase(uiComment);
        for (size_t b; (b = line.find(" {")) != std::string::npos;) {
            const size_t e = line.find('}', b);
            line.erase(b, e == std::string::npos ? std::string::npos : e - b + 1);
        }
        if (line.find_first_not_of(' ') == std::string::npos) continue;
        std::string out;
        for (size_t i = 0; i < line.size();) {
            if (isdigit(static_cast<unsigned char>(line[i])) &&
                (i == 0 || !isalnum(static_cast<unsigned char>(line[i - 1])) ||
                 isalpha(static_cast<unsigned char>(line[i - 1])) || line[i - 1] == '_')) {
                size_t j = i;
                while (j < line.size() && isdigit(static_cast<unsigned char>(line[j]))) ++j;
                const std::string digits = line.substr(i, j - i);
                if (digits.size() >= 3) {
                    auto found = numbers.find(digits);
                    const int n = found != numbers.end() ? found->second : static_cast<int>(numbers.size());
                    numbers.emplace(digits, n);
                    out += "#" + std::to_string(n);
                } else {
                    out += digits;
                }
                i = j;
            } else {
                out += line[i++];
            }
        }
        lines.push_back(out);
    }
    return lines;
}

inline std::string Normalized(const tb::GlslRun& run) {
    std::string text;
    for (const std::string& line : NormalizedLines(run)) text += line + "\n";
    return text;
}

// The mnemonic of each instruction line (group headers kept whole).
inline std::vector<std::string> Mnemonics(const tb::GlslRun& run) {
    std::vector<std::string> out;
    for (const std::string& line : NormalizedLines(run)) {
        std::string t = line.substr(line.find_first_not_of(' '));
        if (t[0] == '(') t = t.substr(t.find(") ") + 2);  // predicated
        out.push_back(t.substr(0, t.find(' ')));
    }
    return out;
}

}  // namespace glsl_xlate_test
