// The parse context: error lines, semantic checks, declarations, calls and
// constructors, and selections out of constants.
#include <gtest/gtest.h>

#include <thread>

#include "GlslSemaTestSupport.h"

using namespace glsl_sema_test;

namespace {

using GlslSemaParse = GlslSemaTest;

TTypeSpec Spec(MUINT32 uiBasic, MUINT32 uiQualifier = QualTemporary, MINT32 iSize = 1, MUINT32 uiMatrix = 0) {
    TTypeSpec spec;
    spec.setBasic(uiBasic, uiQualifier, 1);
    spec.size = iSize;
    spec.matrix = uiMatrix;
    return spec;
}

// ---------------------------------------------------------------------------
// Diagnostics

TEST_F(GlslSemaParse, ErrorLinesAndWarnings) {
    context->reportError(12, " undeclared identifier", "foo", "%s", "");
    context->reportError((2u << 16) | 0u, "reason", "tok", "n=%d", 5);
    EXPECT_EQ(Info(), "ERROR: 0:12: 'foo' :  undeclared identifier \nERROR: 2:? : 'tok' : reason n=5\n");
    EXPECT_EQ(context->errorCount, 2);

    ClearInfo();
    const std::string longText(600, 'x');
    context->reportError(1, "r", "t", "%s", longText.c_str());
    EXPECT_EQ(Info(), "ERROR: 0:1: 't' : r " + std::string(399, 'x') + "\n");

    ClearInfo();
    context->reportWarning(3, "careful");
    EXPECT_EQ(Info(), "WARNING: 0:3: careful\n");
    EXPECT_EQ(context->errorCount, 3);
    EXPECT_EQ(context->errorRecovered, 0u);
}

TEST_F(GlslSemaParse, ExtensionBehaviours) {
    context->initExtensionBehavior();
    ASSERT_EQ(context->extensionModes.size(), 1u);
    EXPECT_EQ(context->extensionModes.begin()->second, static_cast<MUINT32>(ExtensionRequire));

    EXPECT_FALSE(context->checkExtension(1, "GL_first_use"));
    EXPECT_EQ(context->extensionModes[TString("GL_first_use")], static_cast<MUINT32>(ExtensionRequire));
    context->extensionModes[TString("GL_w")] = ExtensionWarn;
    EXPECT_FALSE(context->checkExtension(1, "GL_w"));
    EXPECT_FALSE(context->checkExtension(1, "GL_w"));
    context->extensionModes[TString("GL_d")] = ExtensionDisable;
    EXPECT_TRUE(context->checkExtension(2, "GL_d"));
    EXPECT_EQ(Info(),
              "WARNING: 0:1: extension GL_w is being used\nWARNING: 0:1: extension GL_w is being used\n"
              "ERROR: 0:2: 'GL_d' : extension is disabled\n");
    EXPECT_EQ(context->errorCount, 1);
}

TEST_F(GlslSemaParse, EachThreadHasItsOwnParseContextCell) {
    TParseContextSlot* pMine = GetThreadParseContext();
    ASSERT_NE(pMine, nullptr);
    TParseContextSlot* pOther = nullptr;
    MBOOL bFreedWithoutCell = 0;
    std::thread worker([&] {
        bFreedWithoutCell = FreeParseContext();  // never had one
        InitThread();
        pOther = GetThreadParseContext();
        EXPECT_EQ(pOther->context, nullptr);
        DetachThread();
        EXPECT_EQ(GetThreadParseContext(), nullptr);
    });
    worker.join();
    EXPECT_TRUE(bFreedWithoutCell);
    EXPECT_NE(pOther, pMine);
}

// ---------------------------------------------------------------------------
// Semantic checks

TEST_F(GlslSemaParse, DecodesSwizzlesAndMatrixFields) {
    struct {
        const char* fields;
        MINT32 size;
        bool ok;
        const char* reason;
    } const swizzles[] = {
        {"xyzw", 4, true, nullptr},
        {"xyzwx", 4, false, "illegal vector field selection"},
        {"xg", 4, false, "illegal - vector component fields not from the same set"},
        {"z", 2, false, "vector field selection out of range"},
        {"xz", 2, false, "vector field selection out of range"},
        {"q", 4, true, nullptr},
        {"xk", 4, false, "illegal vector field selection"},
    };
    for (const auto& c : swizzles) {
        ClearInfo();
        TVectorSelection sel{};
        EXPECT_EQ(context->decodeVectorFields(TString(c.fields), c.size, sel, 1) != 0, c.ok) << c.fields;
        if (c.reason != nullptr) {
            EXPECT_EQ(Info(), std::string("ERROR: 0:1: '") + c.fields + "' : " + c.reason + " \n");
        }
    }
    TVectorSelection sel{};
    ASSERT_TRUE(context->decodeVectorFields(TString("wzyx"), 4, sel, 1));
    EXPECT_EQ(sel.count, 4);
    EXPECT_EQ(sel.offsets[0], 3);
    EXPECT_EQ(sel.offsets[3], 0);

    struct {
        const char* fields;
        MINT32 size;
        bool ok;
        TMatrixSelection expected;
    } const matrices[] = {
        {"_1", 3, true, {0, 1, -1, 1}}, {"2_", 3, true, {1, 0, 2, -1}}, {"12", 3, true, {0, 0, 1, 2}},
        {"14", 4, false, {}},           {"_3", 3, false, {}},           {"123", 4, false, {}},
    };
    for (const auto& c : matrices) {
        TMatrixSelection m{};
        const bool ok = context->decodeMatrixFields(TString(c.fields), c.size, m, 1) != 0;
        EXPECT_EQ(ok, c.ok) << c.fields;
        if (c.ok) {
            EXPECT_EQ(m.wholeRow, c.expected.wholeRow) << c.fields;
            EXPECT_EQ(m.wholeColumn, c.expected.wholeColumn) << c.fields;
            EXPECT_EQ(m.row, c.expected.row) << c.fields;
            EXPECT_EQ(m.column, c.expected.column) << c.fields;
        }
    }
}

TEST_F(GlslSemaParse, LValueChecks) {
    auto swizzle = [&](TTreeTypedNode* pBase, std::initializer_list<MINT32> offsets) {
        TVectorSelection sel{};
        sel.count = 0;
        for (MINT32 o : offsets) sel.offsets[sel.count++] = o;
        TTreeBinaryNode* p = builder->makeIndex(OpVectorSwizzle, pBase, builder->makeSwizzle(sel, 1), 1);
        return p;
    };
    auto index = [&](TTreeTypedNode* pBase, MINT32 i) {
        return builder->makeIndex(OpDirectIndex, pBase, IntConst(i), 1);
    };
    const TType uniformArray = Ty(BasicFloat, 4, false, QualUniform, true);
    struct {
        const char* name;
        std::function<TTreeTypedNode*()> node;
        const char* error;  // null: writable
    } const cases[] = {
        {"distinct swizzle",
         [&] {
             return swizzle(Sym("v", Ty(BasicFloat, 4)), {0, 1});
         },
         nullptr},
        {"duplicate swizzle",
         [&] {
             return swizzle(Sym("v", Ty(BasicFloat, 4)), {0, 0});
         },
         "ERROR: 0:5: '=' :  l-value of swizzle cannot have duplicate components \n"},
        {"uniform array element component", [&] { return swizzle(index(Sym("u", uniformArray), 1), {0}); },
         "ERROR: 0:5: '=' :  l-value required \"u\" (can't modify a uniform)\n"},
        {"varying out", [] { return Sym("vo", Ty(BasicFloat, 4, false, QualVaryingOut)); }, nullptr},
        {"varying in", [] { return Sym("vi", Ty(BasicFloat, 4, false, QualVaryingIn)); },
         "ERROR: 0:5: '=' :  l-value required \"vi\" (can't modify a varying)\n"},
        {"const parameter", [] { return Sym("c", Ty(BasicFloat, 1, false, QualConstIn)); },
         "ERROR: 0:5: '=' :  l-value required \"c\" (can't modify a const)\n"},
        {"sampler", [] { return Sym("s", Ty(BasicSampler2D)); },
         "ERROR: 0:5: '=' :  l-value required \"s\" (can't modify a sampler)\n"},
        {"constant", [] { return IntConst(1); }, "ERROR: 0:5: '=' :  l-value required (can't modify a const)\n"},
        {"expression",
         [&] { return builder->makeBinary(OpAdd, Sym("a", Ty(BasicFloat)), Sym("b", Ty(BasicFloat)), 1, *symbols); },
         "ERROR: 0:5: '=' :  l-value required \n"},
    };
    for (const auto& c : cases) {
        ClearInfo();
        EXPECT_EQ(context->checkLValue(5, "=", c.node()) != 0, c.error != nullptr) << c.name;
        EXPECT_EQ(Info(), c.error != nullptr ? c.error : "") << c.name;
    }
}

TEST_F(GlslSemaParse, NameQualifierAndSamplerChecks) {
    // Three levels: user code, so gl_ names are reserved (by their first three letters).
    EXPECT_TRUE(context->checkReservedName(1, TString("gl_Foo")));
    EXPECT_FALSE(context->checkReservedName(1, TString("gl")));
    EXPECT_FALSE(context->checkReservedName(1, TString("g_l")));
    EXPECT_EQ(Info(), "ERROR: 0:1: 'gl_' : reserved built-in name \n");
    {
        TSymbolTable builtIns;
        builtIns.push();
        builtIns.push();
        TParseHelper builtInContext(*builder, builtIns, sink, LanguageVertex);
        EXPECT_FALSE(builtInContext.checkReservedName(1, TString("gl_Position")));
        builtIns.pop();
        builtIns.pop();
    }

    ClearInfo();
    TType param = Ty(BasicFloat);
    EXPECT_TRUE(context->checkParameterQualifier(2, QualConst, QualOut, param));
    EXPECT_FALSE(context->checkParameterQualifier(2, QualConst, QualIn, param));
    EXPECT_EQ(param.getStorage(), static_cast<MUINT32>(QualConstIn));
    EXPECT_FALSE(context->checkParameterQualifier(2, QualTemporary, QualInOut, param));
    EXPECT_EQ(param.getStorage(), static_cast<MUINT32>(QualInOut));
    EXPECT_TRUE(context->checkParameterQualifier(2, QualUniform, QualIn, param));
    EXPECT_EQ(Info(),
              "ERROR: 0:2: 'const' : qualifier not allowed with  out\n"
              "ERROR: 0:2: 'uniform' : qualifier not allowed on function parameter \n");

    ClearInfo();
    TStructFieldList* pFields = new (PoolNew(sizeof(TStructFieldList))) TStructFieldList();
    pFields->push_back({new TType(BasicSampler2D), 1});
    TType samplerStruct(pFields, TString("S"));
    EXPECT_FALSE(context->checkSamplerParameter(3, QualOut, samplerStruct));
    EXPECT_TRUE(context->checkSamplerParameter(3, QualInOut, Ty(BasicSampler2D)));
    EXPECT_FALSE(context->checkSamplerParameter(3, QualIn, Ty(BasicSampler2D)));
    TTypeSpec structSpec = Spec(BasicStruct, QualVaryingOut);
    structSpec.userType = &samplerStruct;
    EXPECT_TRUE(context->checkStructQualifier(4, structSpec));
    structSpec.qualifier = QualTemporary;
    EXPECT_TRUE(context->checkStructQualifier(4, structSpec));
    structSpec.qualifier = QualUniform;
    EXPECT_FALSE(context->checkStructQualifier(4, structSpec));
    EXPECT_EQ(Info(),
              "ERROR: 0:3: 'sampler2D' : samplers cannot be output parameters \n"
              "ERROR: 0:4: 'varying' : cannot be used with a structure \n"
              "ERROR: 0:4: 'structure' : samplers must be uniform (structure contains a sampler)\n");
}

// ---------------------------------------------------------------------------
// Declarations

TEST_F(GlslSemaParse, ArrayDeclarationsAndRedeclarations) {
    const TString a("a");
    ASSERT_FALSE(context->addVariableDeclaration(1, a, Spec(BasicFloat, QualUniform), nullptr));
    TVariable* pArray = symbols->find(a)->asVariable();
    ASSERT_NE(pArray, nullptr);

    // a[3] seen through a symbol node: the size now has to be at least 4.
    TTreeSymbolNode* pUse = builder->makeSymbol(pArray->getSymbolId(), a, pArray->getType(), 2);
    EXPECT_FALSE(context->noteArrayIndex(pUse, pUse->getNodeType(), 3, MTRUE, 2));
    EXPECT_FALSE(context->noteArrayIndex(pUse, pUse->getNodeType(), 1, MFALSE, 2));  // same node again
    EXPECT_TRUE(context->addVariableDeclaration(3, a, Spec(BasicFloat, QualUniform), IntConst(2)));
    EXPECT_EQ(Info(), "ERROR: 0:3: 'a' : higher index value already used for the array \n");
    EXPECT_FALSE(context->addVariableDeclaration(4, a, Spec(BasicFloat, QualUniform), IntConst(4)));
    EXPECT_EQ(pArray->getType().getArrayLength(), 4);
    EXPECT_EQ(pUse->getNodeType().getArrayLength(), 4);

    ClearInfo();
    EXPECT_TRUE(context->addVariableDeclaration(5, a, Spec(BasicFloat, QualUniform), IntConst(5)));
    Declare("plain", Ty(BasicFloat));
    EXPECT_TRUE(context->addVariableDeclaration(6, TString("plain"), Spec(BasicFloat), nullptr));
    ASSERT_FALSE(context->addVariableDeclaration(7, TString("b"), Spec(BasicFloat), nullptr));
    EXPECT_TRUE(context->addVariableDeclaration(7, TString("b"), Spec(BasicInt), IntConst(2)));
    EXPECT_TRUE(context->addVariableDeclaration(8, TString("att"), Spec(BasicFloat, QualAttribute, 4), nullptr));
    EXPECT_TRUE(context->addVariableDeclaration(8, TString("c"), Spec(BasicFloat, QualConst), nullptr));
    EXPECT_EQ(Info(),
              "ERROR: 0:5: 'a' : redeclaration of array with size \n"
              "ERROR: 0:6: 'plain' : redeclaring non-array as array \n"
              "ERROR: 0:7: 'b' : redeclaration of array with a different type \n"
              "ERROR: 0:8: 'attribute 4-component vector of float' : cannot declare arrays of this type \n"
              "ERROR: 0:8: 'const float' : cannot declare arrays of this type \n");

    // Sizes that are no positive int constant.
    struct {
        const char* name;
        std::function<TTreeTypedNode*()> size;
    } const badSizes[] = {
        {"zero", [] { return IntConst(0); }},
        {"negative", [] { return IntConst(-1); }},
        {"float", [] { return FloatConst(2.0f); }},
        {"not constant", [] { return Sym("n", Ty(BasicInt)); }},
    };
    for (const auto& c : badSizes) {
        ClearInfo();
        EXPECT_TRUE(context->addVariableDeclaration(9, TString("d"), Spec(BasicFloat), c.size())) << c.name;
        EXPECT_EQ(Info(), "ERROR: 0:9: 'd' : array size must be a positive integer \n") << c.name;
    }

    // An inner scope may declare the name again, as a new array.
    symbols->push();
    EXPECT_FALSE(context->addVariableDeclaration(10, TString("plain"), Spec(BasicFloat), IntConst(3)));
    EXPECT_EQ(symbols->find(TString("plain"))->asVariable()->getType().getArrayLength(), 3);
    symbols->pop();
}

TEST_F(GlslSemaParse, TexCoordCopyAndItsLimit) {
    symbols->pop();  // the global level: the resource level holds the built-ins here
    TVariable* pMax = Declare("gl_MaxTextureCoords", Ty(BasicInt, 1, false, QualConst));
    pMax->getConstantValues()[0].setInt(8);
    TType texCoord = Ty(BasicFloat, 4, false, QualVaryingOut);
    texCoord.setArrayLength(0);
    TVariable* pBuiltIn = Declare("gl_TexCoord", texCoord);
    symbols->push();

    ASSERT_FALSE(context->resizeTexCoordArray());
    TVariable* pCopy = symbols->find(TString("gl_TexCoord"))->asVariable();
    ASSERT_NE(pCopy, pBuiltIn);
    TTreeSymbolNode* pUse = builder->makeSymbol(pCopy->getSymbolId(), TString("gl_TexCoord"), pCopy->getType(), 3);
    EXPECT_FALSE(context->noteArrayIndex(pUse, pUse->getNodeType(), 7, MTRUE, 3));
    EXPECT_TRUE(context->noteArrayIndex(pUse, pUse->getNodeType(), 8, MTRUE, 3));
    EXPECT_EQ(Info(), "ERROR: 0:3: '[' :  gl_TexCoord can only have a max array size of up to gl_MaxTextureCoords\n");
    EXPECT_EQ(pCopy->getType().getMaxArrayLength(), 8);
    EXPECT_EQ(pBuiltIn->getType().getMaxArrayLength(), 0);
    EXPECT_EQ(pBuiltIn->getArrayInformationType(), nullptr);

    // The shader's sized redeclaration reaches the copy only.
    EXPECT_FALSE(
        context->addVariableDeclaration(4, TString("gl_TexCoord"), Spec(BasicFloat, QualVaryingOut, 4), IntConst(8)));
    EXPECT_EQ(pCopy->getType().getArrayLength(), 8);
    EXPECT_EQ(pBuiltIn->getType().getArrayLength(), 0);
}

TEST_F(GlslSemaParse, PlainAndConstDeclarations) {
    TTypeSpec constFloat = Spec(BasicFloat, QualConst);
    EXPECT_TRUE(context->declareUninitialized(1, TString("c"), constFloat));
    EXPECT_EQ(constFloat.qualifier, static_cast<MUINT32>(QualTemporary));
    EXPECT_EQ(symbols->find(TString("c"))->asVariable()->getType().getStorage(), static_cast<MUINT32>(QualTemporary));
    TTypeSpec plain = Spec(BasicFloat);
    EXPECT_TRUE(context->declareUninitialized(2, TString("c"), plain));
    EXPECT_EQ(Info(),
              "ERROR: 0:1: 'c' : variables with qualifier 'const' must be initialized \n"
              "ERROR: 0:2: 'c' : redefinition \n");

    ClearInfo();
    TTreeNode* pResult = reinterpret_cast<TTreeNode*>(1);
    EXPECT_FALSE(context->applyInitializer(3, TString("two"), Spec(BasicFloat, QualConst), FloatConst(2.0f), pResult));
    EXPECT_EQ(pResult, nullptr);
    EXPECT_EQ(symbols->find(TString("two"))->asVariable()->getConstantValues()[0].getFloat(), 2.0f);

    TTreeConstantNode* pVec = Const({F(1), F(2), F(3)}, Ty(BasicFloat, 3));
    EXPECT_FALSE(context->applyInitializer(4, TString("v"), Spec(BasicFloat, QualConst, 3), pVec, pResult));
    TVariable* pV = symbols->find(TString("v"))->asVariable();
    EXPECT_EQ(pV->getConstantValues(), pVec->getValues());
    EXPECT_FALSE(context->applyInitializer(5, TString("w"), Spec(BasicFloat, QualConst, 3),
                                           Sym("v", Ty(BasicFloat, 3, false, QualConst)), pResult));
    EXPECT_EQ(symbols->find(TString("w"))->asVariable()->getConstantValues(), pV->getConstantValues());

    // const vec2 from a constructor of constants is gathered.
    TIntermAggregate* pCtor = new TIntermAggregate(OpConstructVec2);
    pCtor->assignType(Ty(BasicFloat, 2, false, QualConst));
    pCtor->getChildren().push_back(FloatConst(5.0f));
    EXPECT_FALSE(context->applyInitializer(6, TString("g"), Spec(BasicFloat, QualConst, 2), pCtor, pResult));
    EXPECT_EQ(symbols->find(TString("g"))->asVariable()->getConstantValues()[1].getFloat(), 5.0f);
    EXPECT_EQ(Info(), "");

    EXPECT_TRUE(context->applyInitializer(7, TString("fromUniform"), Spec(BasicFloat, QualConst),
                                          Sym("u", Ty(BasicFloat, 1, false, QualUniform)), pResult));
    EXPECT_EQ(symbols->find(TString("fromUniform"))->asVariable()->getType().getStorage(),
              static_cast<MUINT32>(QualTemporary));
    EXPECT_TRUE(context->applyInitializer(8, TString("u2"), Spec(BasicFloat, QualUniform), FloatConst(1), pResult));
    EXPECT_TRUE(context->applyInitializer(9, TString("m"), Spec(BasicFloat, QualConst, 2), FloatConst(1), pResult));
    EXPECT_EQ(Info(),
              "ERROR: 0:7: '=' :  assigning non-constant to 'const float'\n"
              "ERROR: 0:8: 'uniform' :  cannot initialize this type of qualifier  \n"
              "ERROR: 0:9: 'const' :  non-matching types for const initializer  \n");

    // A variable gets an assignment node.
    ClearInfo();
    EXPECT_FALSE(context->applyInitializer(10, TString("x"), Spec(BasicFloat), IntConst(1, 10), pResult));
    EXPECT_EQ(Print(pResult),
              "0:10move second child to first child (float)\n0:10  'x' (float)\n"
              "0:10  1.000000 (const float)\n");
    EXPECT_TRUE(context->applyInitializer(11, TString("y"), Spec(BasicFloat, QualTemporary, 3), IntConst(1), pResult));
    EXPECT_TRUE(context->applyInitializer(12, TString("z"), Spec(BasicFloat, QualTemporary, 3), Sym("b", Ty(BasicBool)),
                                          pResult));
    EXPECT_EQ(Info(),
              "WARNING: 0:10: implicit cast from int to float\nWARNING: 0:1: implicit cast from int to float\n"
              "ERROR: 0:11: '=' :  cannot convert from 'const int' to '3-component vector of float'\n"
              "ERROR: 0:12: '=' :  cannot convert from 'bool' to '3-component vector of float'\n");
}

// ---------------------------------------------------------------------------
// Calls and constructors

// A call as the grammar describes it: the name and one parameter per argument.
TFunctionSymbol* Call(const char* pszName, std::initializer_list<TType> args) {
    TFunctionSymbol* p = new TFunctionSymbol(NewPoolString(pszName), TType(BasicVoid));
    for (const TType& t : args) p->addParameter(TFunctionParam{nullptr, new TType(t), 0});
    return p;
}

TEST_F(GlslSemaParse, CallsResolveByExactFilingName) {
    TFunctionSymbol* pDeclared = Call("f", {Ty(BasicFloat)});
    ASSERT_TRUE(symbols->insert(pDeclared));
    Declare("var", Ty(BasicFloat));
    MBOOL bBuiltIn = 7;
    EXPECT_EQ(context->resolveFunctionCall(1, Call("f", {Ty(BasicFloat, 1, false, QualConst)}), &bBuiltIn), pDeclared);
    EXPECT_EQ(bBuiltIn, 0u);
    EXPECT_EQ(context->resolveFunctionCall(2, Call("f", {Ty(BasicInt)}), nullptr), nullptr);
    EXPECT_EQ(context->resolveFunctionCall(3, Call("var", {}), nullptr), nullptr);
    EXPECT_EQ(Info(),
              "ERROR: 0:2: 'f' : no matching overloaded function found \n"
              "ERROR: 0:3: 'var' : function name expected \n");
}

TEST_F(GlslSemaParse, ConstructorArgumentChecks) {
    const TType f = Ty(BasicFloat), v2 = Ty(BasicFloat, 2), v3 = Ty(BasicFloat, 3);
    const TType cf = Ty(BasicFloat, 1, false, QualConst), m2 = Ty(BasicFloat, 2, true);
    const TType fa = Ty(BasicFloat, 1, false, QualTemporary, true);
    struct {
        const char* name;
        MUINT32 op;
        std::initializer_list<TType> args;
        const char* error;  // null: accepted
    } const cases[] = {
        {"vec4(float)", OpConstructVec4, {f}, nullptr},
        {"vec3(vec2)", OpConstructVec3, {v2}, "'constructor' : not enough data provided for construction \n"},
        {"vec2(vec2, float)", OpConstructVec2, {v2, f}, "'constructor' : too many arguments \n"},
        {"vec4(vec3, float)", OpConstructVec4, {v3, f}, nullptr},
        {"mat2(mat2)", OpConstructMat2, {m2}, "'constructor' : constructing matrix from matrix (reserved)\n"},
        {"vec2(float[])", OpConstructVec2, {fa, f}, "'constructor' : constructing from a non-dereferenced array \n"},
        {"not a constructor", OpAdd, {f}, "'Internal Error' : expected constructor \n"},
        {"const args", OpConstructVec2, {cf, cf}, nullptr},
    };
    for (const auto& c : cases) {
        ClearInfo();
        TType result(BasicVoid);
        TFunctionSymbol* pCall = Call("ctor", c.args);
        const MBOOL bError = context->checkConstructorArgs(1, Sym("args", f), *pCall, c.op, &result);
        EXPECT_EQ(bError != 0, c.error != nullptr) << c.name;
        EXPECT_EQ(Info(), c.error != nullptr ? std::string("ERROR: 0:1: ") + c.error : "") << c.name;
    }
    TType result(BasicVoid);
    context->checkConstructorArgs(1, Sym("args", f), *Call("ctor", {cf, cf}), OpConstructVec2, &result);
    EXPECT_STREQ(result.describe().c_str(), "const 2-component vector of float");
}

TEST_F(GlslSemaParse, BuildsAndFlattensConstructors) {
    auto args = [](std::initializer_list<TTreeNode*> nodes) {
        TIntermAggregate* p = new TIntermAggregate();
        p->setLocation(1);
        for (TTreeNode* n : nodes) p->getChildren().push_back(n);
        return p;
    };
    const TType v2 = Ty(BasicFloat, 2, false, QualConst), v4 = Ty(BasicFloat, 4, false, QualConst);
    // vec4(vec2(1.0, 2.0), 3.0, 4.0) holds the four constants.
    // The grammar gives each built constructor its result type.
    TTreeNode* pInner =
        context->buildConstructor(args({FloatConst(1), FloatConst(2)}), &v2, OpConstructVec2, nullptr, 1);
    pInner->asTyped()->assignType(v2);
    TTreeNode* pOuter =
        context->buildConstructor(args({pInner, FloatConst(3), FloatConst(4)}), &v4, OpConstructVec4, nullptr, 1);
    EXPECT_EQ(Print(pOuter),
              "0:1Construct vec4 (float)\n"
              "0:1  1.000000 (const float)\n0:1  2.000000 (const float)\n"
              "0:1  3.000000 (const float)\n0:1  4.000000 (const float)\n");

    // ivec2(1.5, 2.5): each argument is converted.
    const TType iv2 = Ty(BasicInt, 2, false, QualConst);
    EXPECT_EQ(Print(context->buildConstructor(args({FloatConst(1.5f), FloatConst(2.5f)}), &iv2, OpConstructIVec2,
                                              nullptr, 1)),
              "0:1Construct ivec2 (float)\n0:1  1 (const int)\n0:1  2 (const int)\n");

    // vec4(vec2(v)) of a constant vec2: no made-up cells.
    TTreeNode* pWrapped =
        context->buildConstructor(Const({F(1), F(2)}, Ty(BasicFloat, 2)), &v2, OpConstructVec2, nullptr, 1);
    pWrapped->asTyped()->assignType(v2);
    TTreeNode* pFour =
        context->buildConstructor(args({pWrapped, FloatConst(3), FloatConst(4)}), &v4, OpConstructVec4, nullptr, 1);
    EXPECT_EQ(Print(pFour),
              "0:1Construct vec4 (float)\n"
              "0:1  1.000000 (const float)\n0:1  2.000000 (const float)\n"
              "0:1  3.000000 (const float)\n0:1  4.000000 (const float)\n");
    EXPECT_EQ(Info(), "");

    // Structure constructors: field count and field types.
    TStructFieldList* pFields = new (PoolNew(sizeof(TStructFieldList))) TStructFieldList();
    pFields->push_back({new TType(BasicFloat), 1});
    pFields->push_back({new TType(BasicInt), 1});
    TType structType(pFields, TString("S"));
    TFunctionSymbol* pCall = new TFunctionSymbol(NewPoolString("S"), structType);
    EXPECT_EQ(context->buildConstructor(FloatConst(1), &structType, OpConstructStructure, pCall, 2), nullptr);
    EXPECT_NE(
        context->buildConstructor(args({FloatConst(1), FloatConst(2)}), &structType, OpConstructStructure, pCall, 3),
        nullptr);
    EXPECT_EQ(Print(context->buildConstructor(args({FloatConst(1), IntConst(2)}), &structType, OpConstructStructure,
                                              pCall, 4)),
              "0:4Construct structure (float)\n0:1  1.000000 (const float)\n0:1  2 (const int)\n");
    EXPECT_EQ(
        Info(),
        "ERROR: 0:2: 'constructor' : Number of constructor parameters does not match the number of structure fields \n"
        "ERROR: 0:1: 'constructor' :  cannot convert parameter 2 from 'float' to 'int'\n");
}

// ---------------------------------------------------------------------------
// Selections out of constants

TEST_F(GlslSemaParse, FoldsSelectionsOutOfConstants) {
    TVectorSelection sel{{3, 2, 1, 0}, 4};
    TTreeConstantNode* pVec4 = Const({F(1), F(2), F(3), F(4)}, Ty(BasicFloat, 4));
    TTreeTypedNode* pSwizzled = context->addConstVectorNode(sel, pVec4, 1);
    ASSERT_NE(pSwizzled, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pSwizzled->asConstant()->getValues()[i].getFloat(), 4.0f - i);

    TVectorSelection bad{{1, 3, 0, 0}, 2};
    TTreeTypedNode* pRepaired = context->addConstVectorNode(bad, Const({F(1), F(2)}, Ty(BasicFloat, 2)), 2);
    EXPECT_EQ(pRepaired->asConstant()->getValues()[1].getFloat(), 1.0f);
    EXPECT_EQ(bad.offsets[1], 0);

    TTreeConstantNode* pMat = Const({F(1), F(2), F(3), F(4)}, Ty(BasicFloat, 2, true));
    TTreeTypedNode* pColumn = context->foldConstMatrixColumn(1, pMat, 3);
    EXPECT_EQ(pColumn->asConstant()->getValues()[0].getFloat(), 3.0f);
    EXPECT_EQ(pColumn->asConstant()->getValues()[1].getFloat(), 4.0f);
    EXPECT_EQ(context->foldConstMatrixColumn(2, pMat, 3)->asConstant()->getValues()[0].getFloat(), 1.0f);
    EXPECT_EQ(context->foldConstMatrixColumn(-1, pMat, 3)->asConstant()->getValues()[0].getFloat(), 1.0f);
    EXPECT_EQ(Info(),
              "ERROR: 0:2: '[' :  vector field selection out of range '3'\n"
              "ERROR: 0:3: '[' :  matrix field selection out of range '2'\n"
              "ERROR: 0:3: '[' :  matrix field selection out of range '-1'\n");

    // The second field of {vec3 a; float b;} starts at cell 3.
    TStructFieldList* pFields = new (PoolNew(sizeof(TStructFieldList))) TStructFieldList();
    TType* pA = new TType(BasicFloat, QualTemporary, 3);
    pA->storeFieldName(TString("a"));
    TType* pB = new TType(BasicFloat);
    pB->storeFieldName(TString("b"));
    pFields->push_back({pA, 1});
    pFields->push_back({pB, 1});
    TTreeConstantNode* pStruct = Const({F(1), F(2), F(3), F(9)}, TType(pFields, TString("S")));
    EXPECT_EQ(context->foldConstStructField(TString("b"), pStruct, 4)->asConstant()->getValues()[0].getFloat(), 9.0f);

    // A constructor that was not folded yet is gathered first.
    TIntermAggregate* pCtor = new TIntermAggregate(OpConstructVec3);
    pCtor->assignType(Ty(BasicFloat, 3, false, QualConst));
    for (float v : {5.0f, 6.0f, 7.0f}) pCtor->getChildren().push_back(FloatConst(v));
    TVectorSelection z{{2, 0, 0, 0}, 1};
    EXPECT_EQ(context->addConstVectorNode(z, pCtor, 5)->asConstant()->getValues()[0].getFloat(), 7.0f);

    ClearInfo();
    EXPECT_EQ(context->foldConstMatrixColumn(0, Sym("m", Ty(BasicFloat, 2, true)), 6), nullptr);
    EXPECT_EQ(Info(), "ERROR: 0:6: 'Internal Error' : No Aggregate or Constant Union node available \n");
    TTreeConstantNode* pEmpty = Const({}, Ty(BasicFloat, 2));
    pEmpty->setValues(nullptr);
    ClearInfo();
    EXPECT_EQ(context->addConstVectorNode(z, pEmpty, 7), pEmpty);
    EXPECT_EQ(Info(), "INTERNAL ERROR: 0:7: constUnion not initialized in addConstVectorNode function\n");
    EXPECT_EQ(context->errorCount, 4);
}

}  // namespace
