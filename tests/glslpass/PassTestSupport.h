// Set-up of the pass tests: GLSL compiled with the program printed before
// and after its passes, and the final program's listing in a form that
// names registers by order of appearance.
#pragma once

#include <string>

#include "glslxlate/XlateTestSupport.h"

namespace glsl_pass_test {

using glsl_xlate_test::XlateTest;

constexpr MUINT32 kPassOptions = glsl_xlate_test::kListingOptions;

// The text of one section of the debug log: from its title to the next
// title written after it (or the end).
inline std::string Section(const std::string& debug, const std::string& title, const std::string& next) {
    const size_t uiStart = debug.find(title);
    if (uiStart == std::string::npos) return "";
    const size_t uiBody = uiStart + title.size();
    const size_t uiEnd = next.empty() ? std::string::npos : debug.find(next, uiBody);
    return debug.substr(uiBody, uiEnd == std::string::npos ? std::string::npos : uiEnd - uiBody);
}

// The final program's instruction and group lines, one per line without
// indentation, locations or immediate values; register numbers of three or
// more digits become #n in order of appearance (the function header is #0).
inline std::string FinalListing(const tb::GlslRun& run) {
    tb::GlslRun final;
    final.debug = "PROGRAM\n" + Section(run.debug, "\nFINAL PROGRAM\n", "\nEXECUTION OF FINAL PROGRAM");
    std::string text;
    const std::vector<std::string> lines = glsl_xlate_test::NormalizedLines(final);
    for (size_t i = 1; i < lines.size(); ++i) text += lines[i].substr(lines[i].find_first_not_of(' ')) + "\n";
    return text;
}

inline tb::GlslRun Compile(EShLanguage language, const std::string& text, MUINT32 uiOptions = kPassOptions) {
    tb::GlslShaderRunner runner(language, uiOptions);
    return runner.compile(text, {});
}

}  // namespace glsl_pass_test
