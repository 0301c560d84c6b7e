// Runs the preprocessor, the lexer and the grammar over source strings with a
// parse context of its own: a symbol table with the three outer levels of a
// compilation (a few built-in functions in level 0), a builder and an info
// sink. Results are read through the info log and the printed tree.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/ICD/GLSLCompiler/Include/PoolAlloc.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/Intermediate.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/ParseHelper.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/Scan.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/SymbolTable.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/preprocessor/Preprocessor.h"
#include "Common/ICD/GLSLCompiler/OGLCompilersDLL/InitializeDll.h"

class ParseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(InitProcess());
        ASSERT_TRUE(InitThread());
        GetThreadMemoryPool()->push();
        ASSERT_EQ(StartPreprocessor(), 0);
        ResetLexerStart();
        MakeContext(LanguageFragment);
    }

    void TearDown() override {
        DropContext();
        StopPreprocessor();
        GetThreadMemoryPool()->pop();
    }

    // A fresh compilation of the given language (the earlier one is dropped).
    void MakeContext(EShLanguage language) {
        DropContext();
        symbols = new TSymbolTable;
        for (int i = 0; i < 3; ++i) symbols->push();
        DeclareBuiltIns();
        builder = new TTreeBuilder(sink);
        context = new TParseHelper(*builder, *symbols, sink, language);
        context->initExtensionBehavior();
    }

    // Parses the strings; the result of the parse entry.
    int Parse(std::vector<const char*> strings, const int* lengths = nullptr) {
        sources = std::move(strings);
        return ParseSourceStrings(sources.data(), lengths, static_cast<int>(sources.size()), *context);
    }
    int Parse(const char* text) { return Parse(std::vector<const char*>{text}); }

    std::string Info() const { return sink.info.getText(); }

    // The printed tree of the parse's root.
    std::string Tree() {
        TInfoSink printed;
        if (context->root != nullptr) PrintTree(printed, context->root);
        return printed.debug.getText();
    }

    // Built-in functions the tests call: sin(float) bound to an operator,
    // ftransform() bound to one, a logical negation over vec4 that the
    // builder refuses, and smear(float) without an operator.
    void DeclareBuiltIns() {
        TSymbolTableLevel* pLevel = symbols->getLevel(0);
        auto add = [&](const char* name, TType ret, MUINT32 op, std::vector<TType> params) {
            TFunctionSymbol* f = new TFunctionSymbol(NewPoolString(name), ret, op);
            for (const TType& t : params) f->addParameter({nullptr, new TType(t), 0});
            pLevel->insert(f->getFilingName(), f);
        };
        add("sin", TType(BasicFloat), OpSine, {TType(BasicFloat, QualConstIn)});
        add("ftransform", TType(BasicFloat, QualTemporary, 4), OpFtransform, {});
        add("negb", TType(BasicBool), OpNegateConditional, {TType(BasicFloat, QualConstIn, 4)});
        add("smear", TType(BasicFloat, QualTemporary, 4), EOpNull, {TType(BasicFloat, QualConstIn)});
    }

    void DropContext() {
        if (context != nullptr && context->root != nullptr) DestroyTree(context->root);
        delete context;
        delete builder;
        if (symbols != nullptr) {
            // Level 0 would be shared in a real compilation; here it is ours.
            while (!symbols->isEmpty()) symbols->pop();
            delete symbols;
        }
        context = nullptr;
        builder = nullptr;
        symbols = nullptr;
        sink.info.erase();
        sink.debug.erase();
    }

    TInfoSink sink;
    TSymbolTable* symbols = nullptr;
    TTreeBuilder* builder = nullptr;
    TParseHelper* context = nullptr;
    std::vector<const char*> sources;
};
