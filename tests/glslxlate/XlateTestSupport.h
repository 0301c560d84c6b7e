// Set-up of the translation tests: the compiler prepared as the GL side
// prepares it, and a runner that compiles GLSL with the back end's listing
// and, where asked, runs the program in the IR executor.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/runtime/GlobalAllocator.h"
#include "testbed/glsl/GlslShaderRunner.h"

namespace glsl_xlate_test {

// Object code, the listing of the program before its passes, into the debug log.
constexpr MUINT32 kListingOptions = BackEndEmitObjectCode | BackEndDumpProgram | BackEndDebugToDebugger;

class XlateTest : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalAllocator::Acquire();
        ASSERT_TRUE(ShBuildBuiltInTables());
        ASSERT_TRUE(ShStartup());
    }
    void TearDown() override { GlobalAllocator::Release(); }

    // The "PROGRAM" listing of a compile (up to the functions or the end).
    static std::string Listing(const tb::GlslRun& run) {
        const size_t uiStart = run.debug.find("PROGRAM\n");
        if (uiStart == std::string::npos) return "";
        size_t uiEnd = run.debug.find("FINAL PROGRAM", uiStart);
        const size_t uiFunctions = run.debug.find("FUNCTIONS\n", uiStart);
        if (uiFunctions != std::string::npos && uiFunctions < uiEnd) uiEnd = uiFunctions;
        return run.debug.substr(uiStart + 8, uiEnd == std::string::npos ? std::string::npos : uiEnd - uiStart - 8);
    }
};

}  // namespace glsl_xlate_test
