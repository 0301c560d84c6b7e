// Scopes, filing names, operator binding and the deep copy of built-in scopes.
#include <gtest/gtest.h>

#include "GlslSemaTestSupport.h"

using namespace glsl_sema_test;

namespace {

using GlslSemaSymbolTable = GlslSemaTest;

// The return type is fixed to float, and every parameter has a null name, since the filing name
// depends only on the parameter types. Function("max", {f, f}) files as "max(f1;f1;". The caller
// inserts the symbol itself.
TFunctionSymbol* Function(const char* pszName, std::initializer_list<TType> params) {
    TFunctionSymbol* p = new TFunctionSymbol(NewPoolString(pszName), TType(BasicFloat));
    for (const TType& t : params) p->addParameter(TFunctionParam{nullptr, new TType(t), 0});
    return p;
}

TEST_F(GlslSemaSymbolTable, InnerScopesShadowAndReportWhereTheyFound) {
    TVariable* pGlobal = Declare("x", Ty(BasicFloat));
    symbols->push();
    TVariable* pInner = Declare("x", Ty(BasicInt));
    // Both flags start at 7, a value the checks never expect, so they show that find writes them
    // even when the answer is 0.
    MBOOL bBuiltIn = 7, bSame = 7;
    EXPECT_EQ(symbols->find(TString("x"), &bBuiltIn, &bSame), pInner);
    EXPECT_EQ(bBuiltIn, 0u);
    EXPECT_EQ(bSame, 1u);
    symbols->pop();
    // This opens a fresh, empty level, so the global x is now found one level out: the pointer is
    // the outer variable and the same-scope flag is 0.
    symbols->push();
    EXPECT_EQ(symbols->find(TString("x"), &bBuiltIn, &bSame), pGlobal);
    EXPECT_EQ(bSame, 0u);

    EXPECT_EQ(symbols->find(TString("nowhere"), &bBuiltIn, &bSame), nullptr);
    // A miss also writes the flags, and it reports built-in as 1. A caller must therefore test the
    // returned pointer before trusting either flag.
    EXPECT_EQ(bBuiltIn, 1u);
    EXPECT_EQ(bSame, 0u);
}

TEST_F(GlslSemaSymbolTable, BuiltInLevelsAndDuplicateInsertion) {
    TSymbolTable table;
    table.push();
    TFunctionSymbol* pSin = Function("sin", {Ty(BasicFloat)});
    ASSERT_TRUE(table.insert(pSin));
    table.push();
    TVariable* pResource = new TVariable(NewPoolString("gl_MaxLights"), Ty(BasicInt, 1, false, QualConst));
    ASSERT_TRUE(table.insert(pResource));
    table.push();

    MBOOL bBuiltIn = 0;
    // Functions are looked up by filing name: the plain name, an open parenthesis, then each
    // parameter's mangled type with a semicolon, here "sin(f1;".
    EXPECT_EQ(table.find(TString("sin(f1;"), &bBuiltIn), pSin);
    EXPECT_EQ(bBuiltIn, 1u);
    EXPECT_EQ(table.find(TString("gl_MaxLights"), &bBuiltIn), pResource);
    // The built-in flag is 1 for a match in level 0 but 0 for one in level 1, although
    // findBuiltinSymbol on the next line does find the level 1 variable.
    EXPECT_EQ(bBuiltIn, 0u);
    EXPECT_EQ(table.findBuiltinSymbol(TString("gl_MaxLights")), pResource);
    EXPECT_EQ(table.getGlobalLevel(), table.getLevel(2));

    // The second variable of one name is refused, the first stays, and both took an id.
    const MUINT32 before = table.getLastSymbolId();
    TVariable* pFirst = new TVariable(NewPoolString("v"), Ty(BasicFloat));
    EXPECT_TRUE(table.insert(pFirst));
    // A variable is filed under its name alone, so int v collides with float v even though the
    // types differ. Functions that differ in parameters get different filing names instead.
    EXPECT_FALSE(table.insert(new TVariable(NewPoolString("v"), Ty(BasicInt))));
    EXPECT_EQ(table.find(TString("v")), pFirst);
    EXPECT_EQ(table.getLastSymbolId(), before + 2);
    while (!table.isEmpty()) table.pop();
}

TEST_F(GlslSemaSymbolTable, MangledNamesOfTypes) {
    TStructFieldList* pFields = new (PoolNew(sizeof(TStructFieldList))) TStructFieldList();
    pFields->push_back({new TType(BasicFloat), 1});
    pFields->push_back({new TType(BasicFloat, QualTemporary, 2), 1});
    // A name is a shape letter (v or m, none for scalars), a kind code and the size: a 3x3 float
    // matrix gives "mf3". Void has no kind code, which leaves "1". For the structure, "struct-S"
    // is followed by "-f1" and "-vf2", then its own size 1, hence the ending "vf21".
    struct {
        TType type;
        const char* mangled;
    } const cases[] = {
        {Ty(BasicFloat), "f1"},        {Ty(BasicFloat, 4), "vf4"},  {Ty(BasicFloat, 3, true), "mf3"},
        {Ty(BasicInt, 2), "vi2"},      {Ty(BasicSampler2D), "s21"}, {Ty(BasicSampler2DRectShadow), "sSR21"},
        {Ty(BasicSamplerCube), "sC1"}, {Ty(BasicVoid), "1"},        {TType(pFields, TString("S")), "struct-S-f1-vf21"},
    };
    for (const auto& c : cases) {
        TString s;
        c.type.makeMangledName(s);
        EXPECT_STREQ(s.c_str(), c.mangled);
    }
    TType array = Ty(BasicFloat);
    array.setArrayLength(3);
    TString s;
    array.makeMangledName(s);
    // The array length follows the element's mangled name in brackets, so float[3] is distinct
    // from both float and vec3 ("vf3").
    EXPECT_STREQ(s.c_str(), "f1[3]");

    TFunctionSymbol* pFoo = Function("foo", {Ty(BasicFloat, 4), Ty(BasicFloat)});
    EXPECT_STREQ(pFoo->getFilingName().c_str(), "foo(vf4;f1;");
}

TEST_F(GlslSemaSymbolTable, BindsOperatorsToEveryOverloadByPlainName) {
    TSymbolTable table;
    table.push();
    TFunctionSymbol* pMax1 = Function("max", {Ty(BasicFloat), Ty(BasicFloat)});
    TFunctionSymbol* pMax2 = Function("max", {Ty(BasicFloat, 2), Ty(BasicFloat, 2)});
    TFunctionSymbol* pMaxi = Function("maxi", {Ty(BasicFloat)});
    for (TSymbol* p : {static_cast<TSymbol*>(pMax1), static_cast<TSymbol*>(pMax2), static_cast<TSymbol*>(pMaxi)})
        ASSERT_TRUE(table.insert(p));
    // Binding takes the plain name and compares it with the part before the parenthesis. Both max
    // overloads get the operator, while maxi, which merely begins with the same letters, keeps
    // EOpNull.
    table.bindOperator("max", OpMax);
    EXPECT_EQ(pMax1->getOperatorCode(), static_cast<MUINT32>(OpMax));
    EXPECT_EQ(pMax2->getOperatorCode(), static_cast<MUINT32>(OpMax));
    EXPECT_EQ(pMaxi->getOperatorCode(), static_cast<MUINT32>(EOpNull));

    TInfoSink dump;
    table.writeDump(dump);
    EXPECT_EQ(dump.debug.getText(), "LEVEL 0\nmax: float max(f1;f1;\nmax: float max(vf2;vf2;\nmaxi: float maxi(f1;\n");
    table.pop();
}

// The copy of a built-in scope keeps structures shared: the struct type and
// the uniforms declared with it compare equal after the copy.
TEST_F(GlslSemaSymbolTable, DeepCopyKeepsSharedStructuresShared) {
    TSymbolTable source;
    source.push();
    TStructFieldList* pFields = new (PoolNew(sizeof(TStructFieldList))) TStructFieldList();
    TType* pField = new TType(BasicFloat, QualTemporary, 4);
    pField->storeFieldName(TString("emission"));
    pFields->push_back({pField, 3});
    TType structType(pFields, TString("gl_MaterialParameters"));
    ASSERT_TRUE(source.insert(new TVariable(NewPoolString("gl_MaterialParameters"), structType, 1)));
    // Copying the type leaves both variables on one field list, and only the storage differs. That
    // sharing is what the copied table has to reproduce.
    TType uniformType(structType);
    uniformType.setStorage(QualUniform);
    ASSERT_TRUE(source.insert(new TVariable(NewPoolString("gl_FrontMaterial"), uniformType)));
    TVariable* pConst = new TVariable(NewPoolString("gl_MaxLights"), Ty(BasicInt, 1, false, QualConst));
    pConst->getConstantValues()[0].setInt(8);
    ASSERT_TRUE(source.insert(pConst));
    ASSERT_TRUE(source.insert(Function("max", {Ty(BasicFloat)})));

    TSymbolTable copy;
    copy.copyFrom(source);
    ASSERT_EQ(copy.getLevelCount(), 1u);
    // The id counter is carried over too, so symbols inserted after the copy get ids beyond those
    // of the copied ones.
    EXPECT_EQ(copy.getLastSymbolId(), source.getLastSymbolId());
    TVariable* pType = copy.find(TString("gl_MaterialParameters"))->asVariable();
    TVariable* pUniform = copy.find(TString("gl_FrontMaterial"))->asVariable();
    ASSERT_NE(pType, nullptr);
    ASSERT_NE(pUniform, nullptr);
    // The field list must be new, yet the same new list for both symbols. Copying it separately
    // for each symbol would pass this line and fail the next.
    EXPECT_NE(pType->getType().getStruct(), pFields);
    EXPECT_EQ(pType->getType().getStruct(), pUniform->getType().getStruct());
    // Type equality ignores storage: one side is temporary and the other uniform, as the dump
    // below shows.
    EXPECT_TRUE(pType->getType() == pUniform->getType());
    EXPECT_STREQ((*pUniform->getType().getStruct())[0].type->getFieldName().c_str(), "emission");
    EXPECT_EQ(copy.find(TString("gl_MaxLights"))->asVariable()->getConstantValues()[0].getInt(), 8);
    EXPECT_NE(copy.find(TString("gl_MaxLights")), pConst);
    EXPECT_STREQ(copy.find(TString("max(f1;"))->getFilingName().c_str(), "max(f1;");

    TInfoSink dump;
    copy.writeDump(dump);
    // Symbols are dumped in filing-name order, not insertion order: gl_FrontMaterial comes first
    // although gl_MaterialParameters was inserted before it.
    EXPECT_EQ(dump.debug.getText(),
              "LEVEL 0\ngl_FrontMaterial: uniform structure\ngl_MaterialParameters: Temporary structure\n"
              "gl_MaxLights: const int\nmax: float max(f1;\n");
    copy.pop();
    source.pop();
}

}  // namespace
