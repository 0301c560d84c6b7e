// Identification of the built-ins: the special variables entered per
// language and the operator codes bound to the built-in functions of level 0.
#include <gmock/gmock.h>

#include <string_view>

#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/Initialize.h"
#include "GlslApiSupport.h"

namespace {

using glsl_api_test::GlslApiTest;

// Gives each test a symbol table whose level 0 is filled by hand with a few functions and one
// variable, so the binding can be checked without parsing the built-in text. The table and its
// symbols live inside one level of the thread's memory pool.
class GlslBuiltInIdentifyTest : public GlslApiTest {
protected:
    void SetUp() override {
        GlslApiTest::SetUp();
        // The pool level must exist before the table, since the symbol names below come from
        // NewPoolString.
        GetThreadMemoryPool()->push();
        table = new TSymbolTable;
        // The first push creates level 0, which the inserts below go into.
        table->push();
        // Level 0 as a parse of the built-in text leaves it: functions filed
        // under their filing names, overloads side by side.
        Function("texture2DProj", BasicFloat, 3);
        Function("texture2DProj", BasicFloat, 4);
        Function("atan", BasicFloat, 2);
        Function("atan", BasicFloat, 1);
        Function("noise1", BasicFloat, 1);
        Function("ftransform", BasicVoid, 0);
        Function("dFdx", BasicFloat, 1);
        Function("itof", BasicInt, 1);
        Function("equal", BasicBool, 2);
        // A variable with the name of a built-in function, there to show that binding looks at the
        // kind of symbol and not just at its name.
        table->insert(new TVariable(NewPoolString("sin"), TType(BasicFloat)));
    }
    void TearDown() override {
        while (!table->isEmpty()) table->pop();
        // Runs after the levels are popped and before the pool level goes, because the symbols in
        // the table use pool memory.
        delete table;
        GetThreadMemoryPool()->pop();
        GlslApiTest::TearDown();
    }

    // A function with one parameter of the given basic type and size (none for basic void).
    TFunctionSymbol* Function(const char* pszName, MUINT32 uiBasic, MINT32 iSize) {
        TFunctionSymbol* f = new TFunctionSymbol(NewPoolString(pszName), TType(BasicFloat, QualTemporary, 4));
        // For BasicVoid the size argument is ignored and the function has no parameters, as with
        // ftransform.
        if (uiBasic != BasicVoid) f->addParameter({nullptr, new TType(uiBasic, QualIn, iSize), 0});
        // Fails the test if two overloads end up under the same filing name, for instance
        // texture2DProj with sizes 3 and 4. The symbol goes into the innermost level, so after
        // another push this helper no longer fills level 0.
        EXPECT_TRUE(table->insert(f));
        return f;
    }

    // The operator codes of every function of level 0 with the plain name.
    std::vector<MUINT32> Codes(const char* pszName) const {
        std::vector<MUINT32> codes;
        for (const auto& entry : table->getLevel(0)->getEntries()) {
            TFunctionSymbol* f = entry.second->asFunction();
            // The entries are keyed by filing name, so the plain name is compared instead; this is
            // how one name collects all its overloads. Variables are skipped through the null from
            // asFunction().
            if (f != nullptr && f->getName() == pszName) codes.push_back(f->getOperatorCode());
        }
        return codes;
    }

    TVariable* Variable(const char* pszName) const {
        TSymbol* s = table->find(TString(pszName));
        return s == nullptr ? nullptr : s->asVariable();
    }

    TSymbolTable* table = nullptr;
};

TEST_F(GlslBuiltInIdentifyTest, BindsEveryOverloadOfANameAndOnlyTheLanguagesOwn) {
    struct Row {
        EShLanguage language;
        const char* name;
        std::vector<MUINT32> codes;
    };
    const Row rows[] = {
        {LanguageVertex, "texture2DProj", {OpTexture2DProj, OpTexture2DProj}},
        {LanguageVertex, "atan", {OpArcTangent, OpArcTangent}},
        {LanguageVertex, "equal", {OpEqual}},            // not the code of ==
        {LanguageVertex, "noise1", {EOpNull}},           // noise has no operator
        {LanguageVertex, "ftransform", {OpFtransform}},  // bound in every language
        {LanguageFragment, "ftransform", {OpFtransform}},
        {LanguageVertex, "dFdx", {EOpNull}},
        {LanguageFragment, "dFdx", {OpDPdx}},
        {LanguageFragment, "itof", {EOpNull}},
        {LanguagePack, "itof", {OpItof}},
        {LanguageUnpack, "itof", {OpItof}},
        {LanguagePack, "dFdx", {EOpNull}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.name << " in language " << row.language);
        // All rows share one table, so the codes are cleared first. Otherwise dFdx, bound to
        // OpDPdx by a fragment row, would still carry that code when the later LanguagePack row
        // expects EOpNull.
        for (const auto& entry : table->getLevel(0)->getEntries())
            if (TFunctionSymbol* f = entry.second->asFunction()) f->setOperatorCode(EOpNull);
        IdentifyBuiltIns(row.language, *table);
        EXPECT_EQ(Codes(row.name), row.codes);
    }
}

TEST_F(GlslBuiltInIdentifyTest, BindsOnlyLevelZeroFunctions) {
    // Opens level 1, so the sin below is filed above the built-ins; TearDown pops however many
    // levels are left.
    table->push();
    TFunctionSymbol* own = Function("sin", BasicFloat, 1);  // the shader's own sin(float)
    IdentifyBuiltIns(LanguageVertex, *table);
    EXPECT_EQ(own->getOperatorCode(), static_cast<MUINT32>(EOpNull));
    // The variable named sin in level 0 is not a function and is left alone.
    EXPECT_NE(table->getLevel(0)->find(TString("sin")), nullptr);
}

TEST_F(GlslBuiltInIdentifyTest, EntersTheSpecialVariablesOfTheLanguage) {
    // The special variables by their GLSL types; the storage codes are the
    // qualifiers' numbers (position 13 to fragment depth 19), in the order
    // the variables are entered.
    struct Row {
        EShLanguage language;
        const char* name;
        const char* glslType;
        MUINT32 storage;
    };
    const Row rows[] = {
        {LanguageVertex, "gl_Position", "vec4", 13},     {LanguageVertex, "gl_PointSize", "float", 14},
        {LanguageVertex, "gl_ClipVertex", "vec4", 15},   {LanguageFragment, "gl_FrontFacing", "bool", 16},
        {LanguageFragment, "gl_FragCoord", "vec4", 17},  {LanguageFragment, "gl_FragColor", "vec4", 18},
        {LanguageFragment, "gl_FragDepth", "float", 19},
    };
    // A GLSL type's basic code (float 1, bool 3) and vector size.
    auto basicOf = [](std::string_view t) { return t == "bool" ? 3u : 1u; };
    auto sizeOf = [](std::string_view t) { return t == "vec4" ? 4 : 1; };
    // LanguagePack has no rows of its own, so for it every name in the table must be absent.
    for (EShLanguage language : {LanguageVertex, LanguageFragment, LanguagePack}) {
        SCOPED_TRACE(testing::Message() << "language " << language);
        // A fresh table per language starts the symbol ids over and keeps out the variables of the
        // language before.
        TSymbolTable symbols;
        symbols.push();
        IdentifyBuiltIns(language, symbols);
        MUINT32 uiExpectedId = 0;
        for (const Row& row : rows) {
            TSymbol* s = symbols.find(TString(row.name));
            if (row.language != language) {
                EXPECT_EQ(s, nullptr) << row.name;
                continue;
            }
            ASSERT_NE(s, nullptr) << row.name;
            TVariable* v = s->asVariable();
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->getType().getBasic(), basicOf(row.glslType)) << row.name;
            EXPECT_EQ(v->getType().getVectorSize(), sizeOf(row.glslType)) << row.name;
            EXPECT_EQ(v->getType().getStorage(), row.storage) << row.name;
            EXPECT_FALSE(v->getType().isArrayType());
            EXPECT_FALSE(v->isUserType());
            // The count moves only on rows of the current language: gl_Position, gl_PointSize and
            // gl_ClipVertex get 1 to 3, then gl_FrontFacing to gl_FragDepth get 1 to 4.
            EXPECT_EQ(v->getSymbolId(), ++uiExpectedId) << "entered in table order";
        }
        // gl_FragData depends on a resource limit, so it is entered by IdentifyResourceBuiltIns
        // and not here.
        EXPECT_EQ(symbols.find(TString("gl_FragData")), nullptr);
        symbols.pop();
    }
}

TEST_F(GlslBuiltInIdentifyTest, SecondRunFilesNoSecondSetButSpendsIds) {
    IdentifyBuiltIns(LanguageVertex, *table);
    TVariable* first = Variable("gl_Position");
    const MUINT32 uiLastId = table->getLastSymbolId();
    const size_t uiEntries = table->getLevel(0)->size();
    IdentifyBuiltIns(LanguageVertex, *table);
    EXPECT_EQ(Variable("gl_Position"), first);
    EXPECT_EQ(table->getLevel(0)->size(), uiEntries);
    // Each of the three vertex variables takes a new id before its insert is refused as a
    // duplicate, so the counter moves by 3 while the level keeps its size and its first symbols.
    EXPECT_EQ(table->getLastSymbolId(), uiLastId + 3);
    EXPECT_EQ(Codes("atan"), (std::vector<MUINT32>{OpArcTangent, OpArcTangent}));
}

TEST_F(GlslBuiltInIdentifyTest, ResourceIdentificationSizesFragDataForFragmentsOnly) {
    // The limit becomes the array length unchanged, and 0 still gives an array type, with length
    // 0.
    for (MINT32 iDrawBuffers : {4, 1, 0}) {
        TBuiltInResource resources = kDefaultBuiltInResource;
        resources.maxDrawBuffers = iDrawBuffers;
        // Each limit gets a new level, so the gl_FragData of the previous pass is gone and can't
        // block the insert.
        table->push();
        IdentifyResourceBuiltIns(LanguageFragment, *table, resources);
        TVariable* v = Variable("gl_FragData");
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(table->getLevel(1)->find(TString("gl_FragData")), v) << "in the innermost level";
        EXPECT_TRUE(v->getType().isArrayType());
        EXPECT_EQ(v->getType().getArrayLength(), iDrawBuffers);
        EXPECT_EQ(v->getType().getStorage(), static_cast<MUINT32>(QualFragColor));
        EXPECT_EQ(v->getType().getVectorSize(), 4);
        table->pop();
    }
    for (EShLanguage language : {LanguageVertex, LanguagePack, LanguageUnpack, static_cast<EShLanguage>(9)}) {
        table->push();
        const MUINT32 uiLastId = table->getLastSymbolId();
        IdentifyResourceBuiltIns(language, *table, kDefaultBuiltInResource);
        EXPECT_EQ(table->getLevel(1)->size(), 0u);
        // Nothing is even attempted for these languages: no id is spent, unlike in a repeated
        // IdentifyBuiltIns.
        EXPECT_EQ(table->getLastSymbolId(), uiLastId);
        table->pop();
    }
}

TEST_F(GlslBuiltInIdentifyTest, UnknownLanguageIsAnInternalFaultAfterTheCommonBindings) {
    char fault[512];
    GlslTakeInternalFault(fault, sizeof fault);
    // The call returns in spite of the fault, which is recorded and read afterwards. Code 4 is the
    // first value after the known languages.
    IdentifyBuiltIns(static_cast<EShLanguage>(4), *table);
    ASSERT_TRUE(GlslTakeInternalFault(fault, sizeof fault));
    EXPECT_THAT(fault, ::testing::HasSubstr("Assertion `0 && \"Language not supported\"' failed."));
}

}  // namespace
