// Set-up of the ARB translator tests: the allocator, translators made by the
// factories with the program state's limits, and the results of one
// translation collected into plain values.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/ICD/ArbTranslator/ArbTranslator.h"
#include "core/runtime/GlobalAllocator.h"

namespace arbtest {

enum class Lang { Fragment, Vertex };

// Everything one translation gives the program state.
struct Translation {
    ArbTranslateResult result = ArbNotInitialized;
    std::string log;
    MINT32 position = 0;
    std::vector<std::string> lines;
    ArbResourceCounts counts{};
    std::string Source() const {
        std::string s;
        for (const std::string& l : lines) s += l;
        return s;
    }
    // The lines joined with line ends, for reading a failure.
    std::string Listing() const {
        std::string s;
        for (const std::string& l : lines) s += l + "\n";
        return s;
    }
    bool HasLine(const std::string& line) const {
        for (const std::string& l : lines)
            if (l == line) return true;
        return false;
    }
};

inline IArbTranslator* Make(Lang lang, MUINT32 extensions = kArbProgramExtensions) {
    return lang == Lang::Fragment ? CreateArbFragmentTranslator(&kArbFragmentProgramLimits, &extensions)
                                  : CreateArbVertexTranslator(&kArbVertexProgramLimits, &extensions);
}

inline Translation Collect(IArbTranslator* t, ArbTranslateResult result) {
    Translation out;
    out.result = result;
    out.log = t->GetInfoLog();
    out.position = t->GetErrorPosition();
    for (const char* line : t->GetSourceStrings()) out.lines.push_back(line);
    out.counts = t->GetResourceCounts();
    return out;
}

inline Translation Translate(Lang lang, const std::string& text, MUINT32 extensions = kArbProgramExtensions) {
    IArbTranslator* t = Make(lang, extensions);
    if (t == nullptr) return {};
    Translation out = Collect(t, t->Translate(text.c_str(), static_cast<MINT32>(text.size())));
    delete t;
    return out;
}

inline Translation Fragment(const std::string& body) {
    return Translate(Lang::Fragment, "!!ARBfp1.0\n" + body + "\nEND\n");
}
inline Translation Vertex(const std::string& body) {
    return Translate(Lang::Vertex, "!!ARBvp1.0\n" + body + "\nEND\n");
}

class ArbTest : public ::testing::Test {
protected:
    void SetUp() override { GlobalAllocator::Acquire(); }
    void TearDown() override { GlobalAllocator::Release(); }
};

}  // namespace arbtest
