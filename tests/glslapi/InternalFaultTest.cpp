// Internal faults during a compilation: a failed check or an exhausted pool
// fails that compilation with an "INTERNAL ERROR: " line, the process goes
// on, and the next compilation on the same thread works. The faults are
// raised from a back end that runs inside the compilation.
#include <gmock/gmock.h>

#include <string>

#include "Common/ICD/GLSLCompiler/Include/InternalAssert.h"
#include "Common/ICD/GLSLCompiler/Tolvan/BackEnd.h"
#include "GlslApiSupport.h"

namespace glsl_api_test {
namespace {

enum class Fault { None, PoolExhausted, FailedCheck, Silent };

// A back end that raises the chosen fault and notes the symbol ids it sees.
class TFaultingBackEnd : public BackEndCompiler {
public:
    explicit TFaultingBackEnd(EShLanguage language) : BackEndCompiler(language, 4) {}

    MBOOL compile(TTreeNode* pRoot) override {
        TTreeTraverser it;
        it.onSymbol = [](TTreeSymbolNode* pNode, TTreeTraverser* pIt) {
            TFaultingBackEnd* self = static_cast<TIdWalk*>(pIt)->self;
            const bool bBuiltIn = pNode->getSymbolName().compare(0, 3, "gl_") == 0;
            MUINT32& rId = bBuiltIn ? self->maxBuiltInId : self->minShaderId;
            rId = bBuiltIn ? std::max(rId, pNode->getSymbolId()) : std::min(rId, pNode->getSymbolId());
        };
        TIdWalk walk{it, this};
        pRoot->traverse(&walk);

        if (fault == Fault::PoolExhausted) {
            TPoolAdapter<MUINT64>().allocate(0x20000001u);  // more than 32 bits of bytes
            return MFALSE;                                  // never reached
        }
        if (fault == Fault::Silent) return MFALSE;  // a failure that writes no message
        if (fault == Fault::FailedCheck) {
            TSymbolTable noLevels;
            noLevels.find(TString("x"));
            return MFALSE;  // never reached
        }
        return BackEndCompiler::compile(pRoot);
    }

    Fault fault = Fault::None;
    MUINT32 maxBuiltInId = 0;
    MUINT32 minShaderId = 0xFFFFFFFFu;

private:
    struct TIdWalk : TTreeTraverser {
        TIdWalk(const TTreeTraverser& t, TFaultingBackEnd* p) : TTreeTraverser(t), self(p) {}
        TFaultingBackEnd* self;
    };
};

const char kShader[] = "uniform vec4 offset;\nvoid main() { gl_Position = gl_Vertex + offset; }\n";

class GlslInternalFault : public GlslApiTest {
protected:
    TFaultingBackEnd* BackEnd() {
        TFaultingBackEnd* p = MNew<TFaultingBackEnd>(LanguageVertex);
        handles.push_back(p);
        return p;
    }
};

TEST_F(GlslInternalFault, FailsTheCompileWithAnInternalErrorLineAndTheNextCompileWorks) {
    struct Row {
        const char* name;
        Fault fault;
        const char* pattern;
    };
    const Row rows[] = {
        {"exhausted pool", Fault::PoolExhausted, "INTERNAL ERROR: out of memory in the compiler's pool\n"},
        {"failed check", Fault::FailedCheck,
         "INTERNAL ERROR: Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/SymbolTable.cpp:[0-9]+: "
         "TSymbol\\* TSymbolTable::find\\(.*\\) const: Assertion `table.size\\(\\) != 0' failed.\n"},
    };
    for (const Row& r : rows) {
        TFaultingBackEnd* pBackEnd = BackEnd();
        pBackEnd->fault = r.fault;
        const TCompiled failed = CompileOn(pBackEnd, {kShader}, 1);
        EXPECT_EQ(failed.answer, 0) << r.name;
        EXPECT_THAT(failed.info, ::testing::MatchesRegex(r.pattern)) << r.name;
        EXPECT_FALSE(pBackEnd->hasValidCode()) << r.name;

        // Same handle, same thread: the lock, the preprocessor and the pool were left in order.
        pBackEnd->fault = Fault::None;
        const TCompiled again = CompileOn(pBackEnd, {kShader}, 1);
        EXPECT_EQ(again.answer, 1) << r.name << ": " << again.info;
        EXPECT_EQ(Compile(LanguageFragment, "void main() { gl_FragColor = vec4(1.0); }").info, kNoErrors) << r.name;
    }
    char text[16];
    EXPECT_FALSE(GlslTakeInternalFault(text, sizeof text)) << "each fault was reported by its compilation";
}

// A back end that fails without writing a message still leaves a line in
// the info log: the application sees why the compile status is false.
TEST_F(GlslInternalFault, SilentBackEndFailureGetsAnInfoLogLine) {
    TFaultingBackEnd* pBackEnd = BackEnd();
    pBackEnd->fault = Fault::Silent;
    const TCompiled failed = CompileOn(pBackEnd, {kShader}, 1);
    EXPECT_EQ(failed.answer, 0);
    EXPECT_EQ(failed.info, "ERROR: Internal compiler error: the translation of the shader failed.\n");
}

// A compile that needs more pool memory than the limit allows fails with a
// line that says so, wherever it ran out (the parse or the back end), and
// the thread compiles again once the limit is back.
TEST_F(GlslInternalFault, CompileMemoryLimitRefusesWithItsLine) {
    std::string text = "varying float v;\nvoid main() { float a = v;\n";
    for (int i = 0; i < 4000; ++i) text += "a = a + 1.0;\n";
    text += "gl_FragColor = vec4(a); }\n";
    const MUINT64 ullLimit = TMemoryPool::getHeldLimit();
    for (MUINT64 ullMegabytes : {1ull, 4ull}) {
        TMemoryPool::setHeldLimit(ullMegabytes << 20);
        const TCompiled refused = Compile(LanguageFragment, text, 1);
        TMemoryPool::setHeldLimit(ullLimit);
        EXPECT_EQ(refused.answer, 0) << ullMegabytes;
        EXPECT_THAT(refused.info, ::testing::EndsWith("ERROR: The shader needs more memory than the compiler allows (" +
                                                      std::to_string(ullMegabytes) + " MB).\n"))
            << refused.info;
        char fault[16];
        EXPECT_FALSE(GlslTakeInternalFault(fault, sizeof fault));
    }
    const TCompiled again = Compile(LanguageFragment, text, 1);
    EXPECT_EQ(again.answer, 1) << again.info;
}

TEST_F(GlslInternalFault, ShaderSymbolIdsFollowThoseOfTheBuiltIns) {
    TFaultingBackEnd* pBackEnd = BackEnd();
    ASSERT_EQ(CompileOn(pBackEnd, {kShader}, 1).answer, 1);
    EXPECT_NE(pBackEnd->maxBuiltInId, 0u) << "gl_Position and gl_Vertex were seen";
    EXPECT_NE(pBackEnd->minShaderId, 0xFFFFFFFFu) << "offset was seen";
    EXPECT_GT(pBackEnd->minShaderId, pBackEnd->maxBuiltInId) << "no shader symbol reuses a built-in's id";
}

// Function definitions copy the pragmas; failing compiles must not leak the
// copies (the sanitizer run checks this test for leaks).
TEST_F(GlslInternalFault, FailingCompilesWithPragmasLeakNothing) {
    const char* const shaders[] = {
        "#pragma custom(on)\nvoid f() { }\nvoid main() { gl_Position = vec4(0.0); } float",
        "#pragma custom(on)\nfloat f() { }\nvoid main() { f(; }",
        "void main() {\n#pragma custom(on)\n}\nvoid g() { } }",
        "#pragma custom(on)\nvoid f() { }\nvoid f() { }\nvoid main() { }",
    };
    for (const char* pszShader : shaders) {
        const TCompiled c = Compile(LanguageVertex, pszShader, 1);
        EXPECT_EQ(c.answer, 0) << pszShader;
        EXPECT_THAT(c.info, ::testing::HasSubstr("ERROR: ")) << pszShader;
    }
}

}  // namespace
}  // namespace glsl_api_test
