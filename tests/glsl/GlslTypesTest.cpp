/*
 * Exercises TType, the compiler's type record, with no shader parsed: types are built straight
 * through constructors and setters, and what the getters return is compared with literal values.
 * Structures are put together bottom up: fields go into a field list, the list is wrapped in a
 * type, and that type can in turn become a field or the user type of a TTypeSpec. Field lists are
 * constructed in memory from PoolNew and never deleted by the tests. The last test covers the
 * other side, where a name is asked for that was never stored and the getter reports an internal
 * fault.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include "Common/ICD/GLSLCompiler/Include/Types.h"
#include "GlslTestSupport.h"

namespace {

using GlslTypes = GlslPoolTest;

// Copies by pointer and length into a std::string, so the result no longer depends on the TString
// and gtest can compare and print it.
std::string Describe(const TType& t) {
    const TString s = t.describe();
    return std::string(s.data(), s.size());
}

TEST_F(GlslTypes, DescribeNamesQualifierShapeAndBasicType) {
    struct Row {
        TType type;
        const char* text;
    };
    // Constructor arguments run basic type, qualifier, size, matrix flag, array flag. Temporary
    // and global qualifiers print nothing, and neither does the default one, as the void row
    // shows. The last row sets both flags and so fixes the word order: qualifier, array, shape,
    // basic type.
    const Row rows[] = {
        {TType(BasicFloat, QualTemporary, 3), "3-component vector of float"},
        {TType(BasicFloat, QualUniform, 4, true), "uniform 4X4 matrix of float"},
        {TType(BasicFloat, QualConst, 1, false, true), "const array of float"},
        {TType(BasicFloat, QualGlobal, 2, true), "2X2 matrix of float"},
        {TType(BasicInt, QualConstIn), "const int"},
        {TType(BasicBool, QualVaryingOut, 4), "varying 4-component vector of bool"},
        {TType(BasicSampler2DRectShadow, QualUniform), "uniform sampler2DRectShadow"},
        {TType(BasicFloat, QualFragColor, 4), "FragColor 4-component vector of float"},
        {TType(BasicVoid), "void"},
        {TType(BasicSamplerRangeBegin), "unknown type"},
        {TType(BasicFloat, 20), "unknown qualifier float"},
        {TType(BasicFloat, 127, 127, true, true), "unknown qualifier array of 127X127 matrix of float"},
    };
    for (const Row& r : rows) EXPECT_EQ(Describe(r.type), r.text);
}

TEST_F(GlslTypes, CodeNames) {
    // Names can't be mapped back to codes: QualVaryingOut also prints as varying, and QualConst as
    // const.
    EXPECT_STREQ(GetQualifierName(QualVaryingIn), "varying");
    EXPECT_STREQ(GetQualifierName(QualConstIn), "const");
    EXPECT_STREQ(GetQualifierName(QualFragDepth), "FragDepth");
    EXPECT_STREQ(GetQualifierName(20), "unknown qualifier");
    EXPECT_STREQ(GetBasicTypeName(BasicStruct), "structure");
    EXPECT_STREQ(GetBasicTypeName(BasicSamplerCube), "samplerCube");
    // 4 and 13 lie just outside the sampler codes 5 to 12, so an off-by-one at either end of the
    // name table shows up here.
    for (MUINT32 code : {4u, 13u, 15u, 63u, 0xFFFFFFFFu}) EXPECT_STREQ(GetBasicTypeName(code), "unknown type") << code;
    for (MUINT32 code = 0; code < 64; ++code) EXPECT_EQ(IsSamplerCode(code), code >= 5 && code <= 12) << code;
}

TEST_F(GlslTypes, ShapeQueriesAndSetters) {
    const TType mat3(BasicFloat, QualTemporary, 3, true);
    EXPECT_EQ(mat3.getComponentCount(), 9);
    EXPECT_EQ(mat3.isVectorType(), 0u);
    // The array flag alone ends vector status and doesn't multiply the component count, which
    // stays at 1.
    const TType floatArray(BasicFloat, QualTemporary, 1, false, true);
    EXPECT_EQ(floatArray.getComponentCount(), 1);
    EXPECT_EQ(floatArray.isVectorType(), 0u);
    EXPECT_EQ(TType(BasicInt, QualTemporary, 2).isVectorType(), 1u);

    TType t(BasicFloat);
    // Traced by argument: BasicInt | 0x40 loses bit 6; 0x104 is 260, whose low eight bits are 4;
    // the flags 3 and 2 keep only their lowest bit, giving matrix 1 and array 0. The length 7 is
    // stored even though the array flag ends up 0.
    t.setShape(BasicInt | 0x40, 0x104, 3, 2, 7);  // only the low bits are kept
    EXPECT_EQ(t.getBasic(), BasicInt);
    EXPECT_EQ(t.getVectorSize(), 4);
    EXPECT_EQ(t.isMatrixType(), 1u);
    EXPECT_EQ(t.isArrayType(), 0u);
    EXPECT_EQ(t.getArrayLength(), 7);
    t.setStorage(QualUniform | 0x80);
    EXPECT_EQ(t.getStorage(), QualUniform);
    t.setShape(BasicFloat, -1, 0, 0, 0);
    EXPECT_EQ(t.getVectorSize(), -1) << "the size is a signed field";

    TType s(BasicFloat);
    TStructFieldList* pFields = new (PoolNew(sizeof(TStructFieldList))) TStructFieldList();
    TType structType(pFields, TString("S"));
    // The structure comes from the last argument, and s shares its field list rather than getting
    // a copy, which is what makes the two types equal below.
    s.setShapeFrom(BasicStruct, 1, 0, &structType);
    EXPECT_EQ(s.getStruct(), pFields);
    EXPECT_EQ(s, structType);
}

TEST_F(GlslTypes, EqualityIgnoresQualifierAndArrayLength) {
    TType a2(BasicFloat, QualTemporary, 1, false, true);
    a2.setArrayLength(2);
    TType a3(BasicFloat, QualUniform, 1, false, true);
    a3.setArrayLength(3);
    EXPECT_TRUE(a2 == a3);
    EXPECT_TRUE(TType(BasicFloat, QualConst, 3) == TType(BasicFloat, QualAttribute, 3));
    // Same basic type and size, so only the matrix flag tells vec2 from mat2.
    EXPECT_TRUE(TType(BasicFloat, QualTemporary, 2) != TType(BasicFloat, QualTemporary, 2, true));
    EXPECT_TRUE(TType(BasicFloat) != TType(BasicInt));

    // Two declarations with the same fields are still different structures.
    TStructFieldList* p1 = new (PoolNew(sizeof(TStructFieldList))) TStructFieldList();
    TStructFieldList* p2 = new (PoolNew(sizeof(TStructFieldList))) TStructFieldList();
    EXPECT_TRUE(TType(p1, TString("S")) != TType(p2, TString("S")));
    // A structure is identified by the address of its field list; the names S and T play no part.
    EXPECT_TRUE(TType(p1, TString("S")) == TType(p1, TString("T")));
}

// A pooled field of the given shape and name.
TStructField Field(TType t, const char* pszName, MINT32 iArrayLength = 0) {
    // The field needs a type of its own, because the length and field name set next must not reach
    // the caller's type, and the parameter t is gone after the return.
    TType* p = new TType(t);
    // A length of 0 means no array and leaves the copied type as it was. Field b of Inner becomes
    // float[4] through this call alone, as its constructor call sets no array flag.
    if (iArrayLength > 0) p->setArrayLength(iArrayLength);
    p->storeFieldName(TString(pszName));
    return TStructField{p, 0};
}

TEST_F(GlslTypes, StructureComponentCounts) {
    TStructFieldList* pEmpty = new (PoolNew(sizeof(TStructFieldList))) TStructFieldList();
    TType empty(pEmpty, TString(""));
    EXPECT_EQ(empty.getStructComponentCount(), 0);
    EXPECT_EQ(empty.computeStructSize(pEmpty), 0);
    EXPECT_EQ(empty.getTypeName(), "") << "an anonymous structure has an empty name";

    // struct Inner { vec3 a; float b[4]; mat2 m; } counts 3 + 4 + 4.
    TStructFieldList* pInner = new (PoolNew(sizeof(TStructFieldList))) TStructFieldList();
    pInner->push_back(Field(TType(BasicFloat, QualTemporary, 3), "a"));
    pInner->push_back(Field(TType(BasicFloat), "b", 4));
    pInner->push_back(Field(TType(BasicFloat, QualTemporary, 2, true), "m"));
    TType* pInnerType = new TType(pInner, TString("Inner"));
    EXPECT_EQ(pInnerType->getStructComponentCount(), 11);
    EXPECT_EQ(pInnerType->getTypeName(), "Inner");

    // struct Outer { Inner pair[2]; Inner one; bool flag; } counts 22 + 11 + 1.
    TStructFieldList* pOuter = new (PoolNew(sizeof(TStructFieldList))) TStructFieldList();
    TStructField pair = Field(*pInnerType, "pair", 2);
    // Kept in a local so that its type can be checked after outer is built; the copy pushed into
    // the list holds the same type pointer.
    TStructField one = Field(*pInnerType, "one");
    pOuter->push_back(pair);
    pOuter->push_back(one);
    pOuter->push_back(Field(TType(BasicBool), "flag"));
    TType outer(pOuter, TString("Outer"));
    EXPECT_EQ(outer.getStructComponentCount(), 34);
    EXPECT_EQ(outer.getInstanceSize(), 34);
    EXPECT_EQ(one.type->getStructComponentCount(), 11) << "a plain structure field gets its own count";

    // A declaration naming the structure takes its fields, count and name.
    TTypeSpec spec;
    spec.setBasic(BasicStruct, QualUniform, 5);
    spec.userType = &outer;
    spec.array = 1;
    TType declared(spec);
    EXPECT_EQ(declared.getStruct(), pOuter);
    EXPECT_EQ(declared.getStructComponentCount(), 34);
    EXPECT_EQ(declared.getTypeName(), "Outer");
    EXPECT_NE(&declared.getTypeName(), &outer.getTypeName()) << "the name is a new pool copy";
    EXPECT_EQ(declared.isArrayType(), 1u);
    EXPECT_EQ(declared.getArrayLength(), 0) << "set later by the declaration";
    EXPECT_EQ(Describe(declared), "uniform array of structure");
}

TEST_F(GlslTypes, MissingNamesAreAnInternalFaultAndEmpty) {
    const TType t(BasicFloat);
    char fault[512];
    // Takes any fault left from earlier, so that the one asserted below must come from
    // getTypeName().
    GlslTakeInternalFault(fault, sizeof fault);
    EXPECT_EQ(t.getTypeName(), "");
    ASSERT_TRUE(GlslTakeInternalFault(fault, sizeof fault));
    EXPECT_THAT(fault,
                ::testing::MatchesRegex(
                    ".*Include/Types.h:[0-9]+: .*TType::getTypeName\\(\\) const: Assertion `typeName' failed\\."));
    // The type name's fault has been taken by now, so the next take can only yield the one raised
    // here.
    EXPECT_EQ(t.getFieldName(), "");
    ASSERT_TRUE(GlslTakeInternalFault(fault, sizeof fault));
    EXPECT_THAT(fault, ::testing::HasSubstr("TType::getFieldName() const: Assertion `fieldName' failed"));
}

}  // namespace
