// The compiler interface's handles, getters and link path, and the compile
// entry's answers that need no shader text.
#include <string>
#include <thread>
#include <vector>

#include "Common/ICD/GLSLCompiler/Tolvan/BackEnd.h"
#include "GlslApiSupport.h"

namespace {

using glsl_api_test::GlslApiTest;

class GlslCompilerInterfaceTest : public GlslApiTest {
protected:
    ShHandle Linker() {
        ShHandle h = ShCreateLinker(1, 2);
        EXPECT_NE(h, nullptr);
        handles.push_back(h);
        return h;
    }
    ShHandle UniformMap() {
        ShHandle h = ShCreateUniformMap();
        EXPECT_NE(h, nullptr);
        handles.push_back(h);
        return h;
    }
};

TEST_F(GlslCompilerInterfaceTest, CompilerKeepsLanguageOptionsAndVertexFlag) {
    struct Row {
        EShLanguage language;
        MUINT32 flags;
    };
    for (const Row& row : {Row{LanguageVertex, CompilerFlagVertex}, Row{LanguageFragment, 0}, Row{LanguagePack, 0},
                           Row{LanguageUnpack, 0}}) {
        BackEndCompiler* c = static_cast<CompilerHandleBase*>(Compiler(row.language))->asCompiler();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->getLanguage(), row.language);
        EXPECT_EQ(c->getOptions(), 4u);
        EXPECT_EQ(c->getFlags(), row.flags);
        EXPECT_FALSE(c->hasValidCode());
        EXPECT_EQ(c->getInfoSink().info.outputFlags, static_cast<MUINT32>(InfoOutputText));
    }
    // A language the compiler does not know gets no handle.
    EXPECT_EQ(ShCreateCompiler(static_cast<EShLanguage>(4), 4), nullptr);
}

TEST_F(GlslCompilerInterfaceTest, HandlesTellTheirKindByTheirViewsAlone) {
    ShHandle compiler = Compiler(LanguageFragment);
    ShHandle linker = Linker();
    ShHandle map = UniformMap();

    // Logs: a compiler's or a linker's sink; none for a uniform map.
    EXPECT_STREQ(ShGetInfoLogText(compiler), "");
    EXPECT_STREQ(ShGetInfoLogText(linker), "");
    EXPECT_EQ(ShGetInfoLogText(map), nullptr);
    EXPECT_EQ(ShGetInfoLogLength(map), 0);
    EXPECT_EQ(ShGetDebugLogText(map), nullptr);
    EXPECT_EQ(ShGetDebugLogLength(map), 0);
    EXPECT_EQ(ShGetInfoLogText(nullptr), nullptr);

    // Compiler records: only from a compiler.
    MUINT32 uiSize = 123;
    EXPECT_EQ(ShGetObjectCodeEntry(compiler, &uiSize), nullptr) << "no code generator: no object code";
    EXPECT_EQ(uiSize, 0u);
    for (auto getter : {ShGetAttributeMap, ShGetSymbolMapB, ShGetVaryingMap, ShGetOutputFlags, ShGetResourceCounts}) {
        EXPECT_NE(getter(compiler), nullptr);
        EXPECT_EQ(getter(linker), nullptr);
        EXPECT_EQ(getter(map), nullptr);
        EXPECT_EQ(getter(nullptr), nullptr);
    }
    EXPECT_EQ(ShGetObjectCodeEntry(linker, &uiSize), nullptr);

    // Linker settings: only a linker takes them.
    static const int kTable = 0;
    const MINT32 excluded[] = {3, 5};
    EXPECT_EQ(ShSetAttributeBindings(linker, &kTable), 1);
    EXPECT_EQ(ShSetFixedBindings(linker, &kTable), 1);
    EXPECT_EQ(ShSetExcludedAttributes(linker, excluded, 2), 1);
    LinkerHandle* l = static_cast<CompilerHandleBase*>(linker)->asLinker();
    EXPECT_EQ(l->getAttributeBindings(), &kTable);
    EXPECT_EQ(l->getFixedBindings(), &kTable);
    EXPECT_EQ(l->getExcludedAttributes(), excluded);
    EXPECT_EQ(l->getExcludedCount(), 2);
    EXPECT_EQ(l->getValueA(), 1u);
    EXPECT_EQ(l->getValueB(), 2u);
    EXPECT_EQ(ShSetAttributeBindings(compiler, &kTable), 0);
    EXPECT_EQ(ShSetFixedBindings(map, &kTable), 0);
    EXPECT_EQ(ShSetExcludedAttributes(nullptr, excluded, 2), 0);
    EXPECT_EQ(ShGetLinkedCode(linker, 0), nullptr);
    EXPECT_EQ(ShGetLinkedCode(compiler, 0), nullptr);

    // Uniform look-up: only a uniform map answers.
    EXPECT_EQ(ShLookupUniform(map, "u"), 0);
    EXPECT_EQ(ShLookupUniform(compiler, "u"), -1);
    EXPECT_EQ(ShLookupUniform(linker, "u"), -1);
    EXPECT_EQ(ShLookupUniform(nullptr, "u"), -1);
}

TEST_F(GlslCompilerInterfaceTest, DeleteHandleFreesEachKindAndIgnoresNull) {
    ShDeleteHandle(nullptr);
    ShHandle created[] = {ShCreateCompiler(LanguageVertex, 4), ShCreateLinker(0, 0), ShCreateUniformMap()};
    for (ShHandle h : created) {
        ASSERT_NE(h, nullptr);
        ShDeleteHandle(h);  // the sanitizer run checks the memory goes back
    }
}

TEST_F(GlslCompilerInterfaceTest, CompileAnswersWithoutParsing) {
    ShHandle compiler = Compiler(LanguageVertex);
    const char* text = "void main() {}";

    // No strings: success with both logs empty.
    EXPECT_EQ(ShCompileShader(compiler, &text, 0, 1, &kDefaultBuiltInResource, ShDebugPrintTree), 1);
    EXPECT_EQ(ShGetInfoLogLength(compiler), 0);
    EXPECT_EQ(ShGetDebugLogLength(compiler), 0);

    // Not a compiler, or no resource record: failure.
    EXPECT_EQ(ShCompileShader(Linker(), &text, 1, 1, &kDefaultBuiltInResource, 0), 0);
    EXPECT_EQ(ShCompileShader(nullptr, &text, 1, 1, &kDefaultBuiltInResource, 0), 0);
    EXPECT_EQ(ShCompileShader(compiler, &text, 1, 1, nullptr, 0), 0);
    EXPECT_EQ(ShCompileShader(compiler, nullptr, 1, 1, &kDefaultBuiltInResource, 0), 0);
    EXPECT_EQ(ShCompileShader(compiler, &text, -1, 1, &kDefaultBuiltInResource, 0), 0);
}

TEST_F(GlslCompilerInterfaceTest, LinkRefusesShadersWithoutValidCode) {
    ShHandle linker = Linker();
    ShHandle compiler = Compiler(LanguageVertex);  // never compiled: no valid code
    ShHandle list[] = {compiler};

    EXPECT_EQ(ShLink(linker, list, 1), 0);
    EXPECT_STREQ(ShGetInfoLogText(linker), "ERROR: Not all shaders have valid object code.\n");

    // A count of 0, a null entry, a uniform map in the list or a linker
    // argument that is no linker fail without touching the log.
    ShHandle withNull[] = {compiler, nullptr};
    ShHandle withMap[] = {UniformMap()};
    EXPECT_EQ(ShLink(linker, list, 0), 0);
    EXPECT_EQ(ShLink(linker, withNull, 2), 0);
    EXPECT_EQ(ShLink(linker, withMap, 1), 0);
    EXPECT_EQ(ShLink(compiler, list, 1), 0);
    EXPECT_EQ(ShLink(nullptr, list, 1), 0);
    EXPECT_STREQ(ShGetInfoLogText(linker), "ERROR: Not all shaders have valid object code.\n");
}

// A long program's object code (megabytes, written into pages that held the
// compile's dead records or the object code discarded before it) is the
// same on every compile: on a fresh handle, again on the same handle, and
// after another handle's code went on a thread that never compiled.
TEST_F(GlslCompilerInterfaceTest, ALongProgramCompilesToTheSameCodeWhereverItsPagesCameFrom) {
    std::string text = "varying float v;\nvoid main() { float a = v;\n";
    for (int i = 0; i < 30000; ++i) text += "a = a + 1.0;\n";
    text += "gl_FragColor = vec4(a); }\n";
    auto code = [](ShHandle h) {
        MUINT32 cb = 0;
        const MUINT32* pWords = ShGetObjectCodeEntry(h, &cb);
        return pWords == nullptr ? std::vector<MUINT32>() : std::vector<MUINT32>(pWords, pWords + cb / 4);
    };
    ShHandle first = Compiler(LanguageFragment);
    ASSERT_EQ(CompileOn(first, {text.c_str()}, 1).answer, 1);
    const std::vector<MUINT32> expected = code(first);
    ASSERT_GT(expected.size(), (4u << 20) / 4) << "more than two huge pages of object code";

    ASSERT_EQ(CompileOn(first, {text.c_str()}, 1).answer, 1);
    EXPECT_TRUE(code(first) == expected) << "again on the same handle";

    ShHandle second = ShCreateCompiler(LanguageFragment, BackEndEmitObjectCode);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(CompileOn(second, {text.c_str()}, 1).answer, 1);
    EXPECT_TRUE(code(second) == expected) << "on a second handle while the first holds its code";
    std::thread([second] { ShDeleteHandle(second); }).join();

    ASSERT_EQ(CompileOn(first, {text.c_str()}, 1).answer, 1);
    EXPECT_TRUE(code(first) == expected) << "after the other handle's code went on another thread";
    const std::string shortText = "void main() { gl_FragColor = vec4(1.0); }\n";
    EXPECT_EQ(CompileOn(first, {shortText.c_str()}, 1).answer, 1) << "a short program after the long ones";
}

}  // namespace
