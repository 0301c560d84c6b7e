// Set-up of the compiler-interface tests: the allocator that handles come
// from, the process and thread prepared, the shared built-in tables built,
// and helpers that compile shader text through ShCompileShader.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/runtime/GlobalAllocator.h"
#include "Common/ICD/GLSLCompiler/Include/PoolAlloc.h"
#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"

namespace glsl_api_test {

// The result of one compilation: answer, info log and debug log.
struct TCompiled {
    MINT32 answer;
    std::string info;
    std::string debug;
};

class GlslApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalAllocator::Acquire();
        ASSERT_TRUE(ShBuildBuiltInTables());
        ASSERT_TRUE(ShStartup());
    }
    void TearDown() override {
        for (ShHandle h : handles) ShDeleteHandle(h);
        GlobalAllocator::Release();
    }

    ShHandle Compiler(EShLanguage language) {
        ShHandle h = ShCreateCompiler(language, 4);
        EXPECT_NE(h, nullptr);
        handles.push_back(h);
        return h;
    }

    // Compiles the strings on a fresh compiler of the language.
    TCompiled Compile(EShLanguage language, std::vector<const char*> strings, MINT32 bGenerateCode = 0,
                      MUINT32 uiDebug = 0, const TBuiltInResource& resources = kDefaultBuiltInResource) {
        return CompileOn(Compiler(language), strings, bGenerateCode, uiDebug, resources);
    }
    TCompiled Compile(EShLanguage language, const std::string& text, MINT32 bGenerateCode = 0, MUINT32 uiDebug = 0) {
        return Compile(language, std::vector<const char*>{text.c_str()}, bGenerateCode, uiDebug);
    }

    static TCompiled CompileOn(ShHandle h, std::vector<const char*> strings, MINT32 bGenerateCode = 0,
                               MUINT32 uiDebug = 0, const TBuiltInResource& resources = kDefaultBuiltInResource) {
        TCompiled out;
        out.answer =
            ShCompileShader(h, strings.data(), static_cast<MINT32>(strings.size()), bGenerateCode, &resources, uiDebug);
        const char* pszInfo = ShGetInfoLogText(h);
        const char* pszDebug = ShGetDebugLogText(h);
        out.info = pszInfo != nullptr ? pszInfo : "";
        out.debug = pszDebug != nullptr ? pszDebug : "";
        return out;
    }

    std::vector<ShHandle> handles;
};

// The text that a successful check-only compilation leaves in the info log.
inline const char kNoErrors[] = "No errors.  No code generation or linking was requested.\n";

}  // namespace glsl_api_test
