// Helpers of the semantic-half tests: typed leaves, a compilation's symbol
// table with its three outer levels, a builder, a parse context, and the
// tree printer's text as the golden form of built trees.
#pragma once

#include <float.h>
#include <math.h>
#include <functional>
#include <initializer_list>
#include <string>

#include "Common/ICD/GLSLCompiler/Include/intermediate.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/Intermediate.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/ParseHelper.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/SymbolTable.h"
#include "GlslTestSupport.h"

namespace glsl_sema_test {

inline MUINT32 F(float f) {
    TConstantCell c;
    c.setFloat(f);
    return c.getWord();
}
inline MUINT32 I(MINT32 i) { return static_cast<MUINT32>(i); }

inline TType Ty(MUINT32 uiBasic, MINT32 iSize = 1, bool bMatrix = false, MUINT32 uiStorage = QualTemporary,
                bool bArray = false) {
    return TType(uiBasic, uiStorage, iSize, bMatrix, bArray);
}

// A const-qualified constant node of the given shape with the given cells.
inline TTreeConstantNode* Const(std::initializer_list<MUINT32> words, TType t, MUINT32 uiLocation = 1) {
    TConstantCell* pCells = static_cast<TConstantCell*>(PoolNew(words.size() * sizeof(TConstantCell)));
    size_t i = 0;
    for (MUINT32 w : words) pCells[i++].setWord(w);
    t.setStorage(QualConst);
    TTreeConstantNode* p = new TTreeConstantNode(pCells, t);
    p->setLocation(uiLocation);
    return p;
}
inline TTreeConstantNode* FloatConst(float f, MUINT32 uiLocation = 1) {
    return Const({F(f)}, Ty(BasicFloat), uiLocation);
}
inline TTreeConstantNode* IntConst(MINT32 i, MUINT32 uiLocation = 1) { return Const({I(i)}, Ty(BasicInt), uiLocation); }

inline TTreeSymbolNode* Sym(const char* pszName, TType t, MUINT32 uiLocation = 1) {
    TTreeSymbolNode* p = new TTreeSymbolNode(7, TString(pszName), t);
    p->setLocation(uiLocation);
    return p;
}

inline std::string Print(TTreeNode* pRoot) {
    if (pRoot == nullptr) return "(null)";
    TInfoSink sink;
    PrintTree(sink, pRoot);
    return sink.debug.getText();
}

// One compilation: levels 0 (shared built-ins), 1 (resource built-ins) and 2
// (globals) pushed, a builder and a parse context over one sink.
class GlslSemaTest : public GlslPoolTest {
protected:
    void SetUp() override {
        GlslPoolTest::SetUp();
        symbols = new TSymbolTable;
        for (int i = 0; i < 3; ++i) symbols->push();
        builder = new TTreeBuilder(sink);
        context = new TParseHelper(*builder, *symbols, sink, LanguageVertex);
    }
    void TearDown() override {
        delete context;
        delete builder;
        while (!symbols->isEmpty()) symbols->pop();
        delete symbols;
        GlslPoolTest::TearDown();
    }

    std::string Info() const { return sink.info.getText(); }
    void ClearInfo() { sink.info.erase(); }

    // A variable in the innermost level.
    TVariable* Declare(const char* pszName, TType t) {
        TVariable* p = new TVariable(NewPoolString(pszName), t);
        EXPECT_TRUE(symbols->insert(p));
        return p;
    }

    TInfoSink sink;
    TSymbolTable* symbols = nullptr;
    TTreeBuilder* builder = nullptr;
    TParseHelper* context = nullptr;
};

}  // namespace glsl_sema_test
