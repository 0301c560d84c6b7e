// Drives the preprocessor directly on source text: the token texts it hands
// the lexer, and everything it reports.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Common/ICD/GLSLCompiler/MachineIndependent/preprocessor/Preprocessor.h"

// Keeps what the preprocessor reports so that a test can compare it afterwards. Errors and info
// text share one log in the order of arrival, while debug text is kept apart. Nothing clears the
// fields between runs.
class RecordingHost : public PpHost {
public:
    // The upper 16 bits of the location are the string number, the lower 16 the line: (0 << 16) |
    // 2 is shown as 0:2.
    void ReportError(int location, const char* reason, const char* token, const char* text) override {
        char loc[64];
        if ((location & 0xFFFF) != 0)
            snprintf(loc, sizeof loc, "%d:%d", location >> 16, location & 0xFFFF);
        else
            snprintf(loc, sizeof loc, "%d:? ", location >> 16);
        log += std::string("ERROR: ") + loc + ": '" + token + "' : " + reason + " " + text + "\n";
        ++errors;
    }
    void MarkErrorRecovered() override { recovered = true; }
    void WriteInfo(const char* text) override { log += text; }
    void WriteDebug(const char* text) override { debug += text; }
    void HandlePragma(const char* const* texts, int count) override {
        std::string line;
        for (int i = 0; i < count; ++i) line += std::string(i ? " " : "") + texts[i];
        pragmas.push_back(line);
        pragmaLines.push_back(CurrentLocation & 0xFFFF);
    }
    void UpdateExtensionBehavior(const char* name, const char* behavior) override {
        extensions.push_back(std::string(name) + "=" + behavior);
    }

    std::string log, debug;
    int errors = 0;
    bool recovered = false;
    std::vector<std::string> pragmas, extensions;
    std::vector<int> pragmaLines;
};

class PpTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(StartPreprocessor(), 0); }
    void TearDown() override { StopPreprocessor(); }

    // Pushes the strings for reading, as the parse entry does.
    void Begin(std::vector<const char*> strings) {
        // Only pointers are kept: the member holds the array until Drain has read it, and the
        // caller must keep the texts themselves alive that long.
        sources = std::move(strings);
        ASSERT_EQ(PpBeginSourceStrings(sources.data(), nullptr, static_cast<int>(sources.size()), &host), 1);
    }

    // Every token text handed on, joined by blanks.
    std::string Run(std::vector<const char*> strings) {
        Begin(std::move(strings));
        return Drain();
    }

    std::string Drain() {
        std::string out;
        char buffer[16384];
        int n;
        // One token per call; a length of 0 or below ends the loop.
        while ((n = ReadTokenText(buffer, sizeof buffer)) > 0) {
            if (!out.empty()) out += ' ';
            out.append(buffer, static_cast<size_t>(n));
        }
        return out;
    }

    // Whether the compilation would fail on the preprocessor's account.
    bool Failed() const { return host.errors > 0 || host.recovered || cpp->compileError; }

    // Handed over by address in Begin. Assigning a new RecordingHost resets it in place.
    RecordingHost host;
    std::vector<const char*> sources;
};
