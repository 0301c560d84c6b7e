// The built-in declaration texts: which pieces each language's list holds and
// in what order, how the overload families expand, and the resource text.
#include <limits.h>

#include <algorithm>
#include <string>

#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/Initialize.h"
#include "GlslApiSupport.h"

namespace {

using glsl_api_test::GlslApiTest;

// Holds one empty list of declaration texts per language, indexed by the EShLanguage value, for
// the initializers to append to. The array is allocated inside a pool level pushed for the test.
class GlslBuiltInTextTest : public GlslApiTest {
protected:
    void SetUp() override {
        GlslApiTest::SetUp();
        GetThreadMemoryPool()->push();
        lists = new TBuiltInStrings[kBuiltInLanguageCount];
    }
    void TearDown() override {
        // The lists are destroyed while the pool level they were filled under still exists, so
        // this must stay ahead of the pop.
        delete[] lists;
        GetThreadMemoryPool()->pop();
        GlslApiTest::TearDown();
    }

    // The index isn't checked, so tests assert the size of a list before they walk through its
    // pieces.
    std::string Piece(EShLanguage language, size_t i) const {
        const TString& s = lists[language][i];
        return std::string(s.data(), s.size());
    }

    TBuiltInStrings* lists = nullptr;
};

// Declaration lines of a piece: every line ends in ";" except a struct's
// opening line, which ends in "{".
size_t DeclarationLines(const std::string& piece) {
    // Counts characters, since a piece has no line breaks between declarations. For example
    // "struct S {float a;float b;};" gives 4: one brace, two members and the closing semicolon.
    return static_cast<size_t>(std::count(piece.begin(), piece.end(), ';') +
                               std::count(piece.begin(), piece.end(), '{'));
}

// One expected piece: where it stands, how many declarations it has, and how it begins and ends.
// Checking both ends and the count pins down a long text without repeating it here.
struct PieceRow {
    EShLanguage language;
    size_t index;
    size_t lines;
    const char* first;  // the piece starts with this text
    const char* last;   // and ends with this text and one newline
};

TEST_F(GlslBuiltInTextTest, FixedTextListsHoldTheirPiecesInParseOrder) {
    InitializeBuiltInStrings(lists);
    // Asserted rather than expected, because the rows below index up to piece 4 and would read
    // past a shorter list.
    ASSERT_EQ(lists[LanguageVertex].size(), 5u);
    ASSERT_EQ(lists[LanguageFragment].size(), 5u);
    EXPECT_TRUE(lists[LanguagePack].empty());
    EXPECT_TRUE(lists[LanguageUnpack].empty());

    const PieceRow rows[] = {
        {LanguageVertex, 0, 250, "float radians(float degrees);", "vec4 noise4(vec4 x);"},
        {LanguageVertex, 1, 14, "vec4 ftransform();vec4 texture1DLod(sampler1D sampler, float coord, float lod);",
         "vec4 shadow2DProjLod(sampler2DShadow sampler, vec4 coord, float lod);"},
        {LanguageVertex, 2, 6, "varying vec4  gl_FrontColor;", "varying float gl_FogFragCoord;"},
        {LanguageVertex, 3, 13, "attribute vec4  gl_Color;",
         "attribute vec4  gl_MultiTexCoord7;attribute float gl_FogCoord;"},
        {LanguageVertex, 4, 75, "uniform mat4  gl_ModelViewMatrix;", "uniform gl_FogParameters gl_Fog;"},
        {LanguageFragment, 0, 250, "float radians(float degrees);", "vec4 noise4(vec4 x);"},
        {LanguageFragment, 1, 25, "vec4 texture1D(sampler1D sampler, float coord, float bias);",
         "vec3 fwidth(vec3 p);vec4 fwidth(vec4 p);"},
        {LanguageFragment, 2, 75, "uniform mat4  gl_ModelViewMatrix;", "uniform gl_FogParameters gl_Fog;"},
        {LanguageFragment, 3, 4, "varying vec4  gl_Color;",
         "varying vec4  gl_TexCoord[];varying float gl_FogFragCoord;"},
        {LanguageFragment, 4, 22, "uniform vec2 __Tolvan_FaceConversion;uniform vec4 __Tolvan_FragCoordCorrection;",
         "uniform vec4 __Tolvan_TexRectConst19;"},
    };
    for (const PieceRow& row : rows) {
        SCOPED_TRACE(testing::Message() << "language " << row.language << " piece " << row.index);
        const std::string piece = Piece(row.language, row.index);
        EXPECT_EQ(DeclarationLines(piece), row.lines);
        // The first newline has to be the last character, which rules out any other. An empty
        // piece would also satisfy this, as npos equals size() - 1 when the size is 0, but the
        // line count above catches it.
        EXPECT_EQ(piece.find('\n'), piece.size() - 1) << "one source line ending in a newline";
        // rfind from position 0 can match only at the start, so this is a prefix test that doesn't
        // search the whole piece.
        EXPECT_EQ(piece.rfind(row.first, 0), 0u) << piece.substr(0, 120);
        const std::string tail = std::string(row.last) + "\n";
        // Must come before the comparison: with a piece shorter than the tail the unsigned
        // subtraction would wrap to a huge position.
        ASSERT_GE(piece.size(), tail.size());
        EXPECT_EQ(piece.compare(piece.size() - tail.size(), tail.size(), tail), 0)
            << piece.substr(piece.size() - std::min(piece.size(), tail.size() + 40));
    }
    EXPECT_EQ(Piece(LanguageVertex, 0), Piece(LanguageFragment, 0));
    // Both languages share the uniform text but at different places, since the vertex list has its
    // attributes ahead of it and the fragment list has its varyings after it.
    EXPECT_EQ(Piece(LanguageVertex, 4), Piece(LanguageFragment, 2));
}

TEST_F(GlslBuiltInTextTest, OverloadFamiliesExpandInOrderWithTheirParameterNames) {
    InitializeBuiltInStrings(lists);
    const std::string common = Piece(LanguageVertex, 0);
    // Most runs span the border between neighbouring declarations, so finding one proves the order
    // and the lack of any separator as well as the spelling.
    const char* runs[] = {
        // genType: float, vec2, vec3, vec4 in every genType position
        "float radians(float degrees);vec2 radians(vec2 degrees);vec3 radians(vec3 degrees);vec4 radians(vec4 degrees);",
        "vec4 atan(vec4 y, vec4 x);float atan(float y_over_x);",
        // a parameter named N is not a vector size
        "vec2 faceforward(vec2 N, vec2 I, vec2 Nref);",
        "vec3 refract(vec3 I, vec3 N, float eta);",
        // scalar form first, then vecN with a float, then vecN with vecN
        "float mod(float x, float y);vec2 mod(vec2 x, float y);vec3 mod(vec3 x, float y);vec4 mod(vec4 x, float y);"
        "vec2 mod(vec2 x, vec2 y);",
        "vec4 clamp(vec4 x, float minVal, float maxVal);vec2 clamp(vec2 x, vec2 minVal, vec2 maxVal);",
        "vec4 smoothstep(vec4 edge0, vec4 edge1, vec4 x);vec2 smoothstep(float edge0, float edge1, vec2 x);",
        "float length(float x);float length(vec2 x);",
        "vec3 cross(vec3 x, vec3 y);",
        "mat2 matrixCompMult(mat2 x, mat2 y);mat3 matrixCompMult(mat3 x, mat3 y);mat4 matrixCompMult(mat4 x, mat4 y);",
        "bvec4 lessThan(vec4 x, vec4 y);bvec2 lessThan(ivec2 x, ivec2 y);",
        "bvec4 equal(ivec4 x, ivec4 y);bvec2 equal(bvec2 x, bvec2 y);",
        "bool any(bvec2 x);bool any(bvec3 x);bool any(bvec4 x);bool all(bvec2 x);",
        "vec4 shadow2DProj(sampler2DShadow sampler, vec4 coord);vec4 texture2DRect(sampler2DRect sampler, vec2 coord);",
        "vec4 shadow2DRectProj(sampler2DRectShadow sampler, vec4 coord);float noise1(float x);",
    };
    for (const char* run : runs) EXPECT_NE(common.find(run), std::string::npos) << run;

    // Here each overload takes a trailing bias, with the projective vec3 form directly ahead of
    // the vec4 one.
    EXPECT_NE(Piece(LanguageFragment, 1)
                  .find("vec4 texture2DProj(sampler2D sampler, vec3 coord, float bias);"
                        "vec4 texture2DProj(sampler2D sampler, vec4 coord, float bias);"),
              std::string::npos);
    // Constant 10 directly follows 9, so the numbering is numeric and unpadded, not in text order
    // as 1, 10, 11.
    EXPECT_NE(
        Piece(LanguageFragment, 4).find("uniform vec4 __Tolvan_TexRectConst9;uniform vec4 __Tolvan_TexRectConst10;"),
        std::string::npos);
}

TEST_F(GlslBuiltInTextTest, RectangleLookupsHaveNoBiasOrLevelOfDetailForm) {
    InitializeBuiltInStrings(lists);
    // Piece 1 is where each language keeps its own lookups, with lod for vertex and bias for
    // fragment. The plain rectangle lookups are in the common piece 0, which is left out on
    // purpose because it does contain Rect.
    for (const std::string& piece : {Piece(LanguageVertex, 1), Piece(LanguageFragment, 1)}) {
        EXPECT_EQ(piece.find("Rect"), std::string::npos);
    }
}

// Taking the array by reference fixes its length at 12 in the type, so a row with a different
// array size doesn't compile.
std::string ExpectedConstants(const int (&values)[12]) {
    // The order must match both the values in the rows and the members of TBuiltInResource,
    // because names and numbers are paired by index alone. The first default value, 8, gives
    // "const int  gl_MaxLights = 8;" with two spaces after int.
    const char* names[] = {"MaxLights",
                           "MaxClipPlanes",
                           "MaxTextureUnits",
                           "MaxTextureCoords",
                           "MaxVertexAttribs",
                           "MaxVertexUniformComponents",
                           "MaxVaryingFloats",
                           "MaxVertexTextureImageUnits",
                           "MaxCombinedTextureImageUnits",
                           "MaxTextureImageUnits",
                           "MaxFragmentUniformComponents",
                           "MaxDrawBuffers"};
    std::string out;
    for (int i = 0; i < 12; ++i)
        out += std::string("const int  gl_") + names[i] + " = " + std::to_string(values[i]) + ";";
    return out;
}

TEST_F(GlslBuiltInTextTest, ResourceTextWritesEachLimitInRecordOrder) {
    // The limits appear twice, as the record passed in and as a plain array for ExpectedConstants;
    // a changed default has to be changed in the array too.
    struct Row {
        TBuiltInResource resources;
        int values[12];
    };
    const Row rows[] = {
        {kDefaultBuiltInResource, {8, 6, 4, 8, 16, 512, 60, 4, 20, 16, 512, 4}},
        // no range check: zero, negative and the extremes are written as they are
        {{0, -1, INT_MIN, INT_MAX, 1, 2, 3, 4, INT_MIN, 5, 6, -7},
         {0, -1, INT_MIN, INT_MAX, 1, 2, 3, 4, INT_MIN, 5, 6, -7}},
    };
    for (const Row& row : rows) {
        // Declared inside the loop because the initializer appends; lists kept from the first row
        // would hold two pieces on the second and fail the size checks.
        TBuiltInStrings resourceLists[kBuiltInLanguageCount];
        InitializeResourceBuiltInStrings(resourceLists, row.resources);
        ASSERT_EQ(resourceLists[LanguageVertex].size(), 1u);
        ASSERT_EQ(resourceLists[LanguageFragment].size(), 1u);
        EXPECT_TRUE(resourceLists[LanguagePack].empty());
        EXPECT_TRUE(resourceLists[LanguageUnpack].empty());

        const std::string text(resourceLists[LanguageFragment][0].c_str());
        EXPECT_EQ(text, std::string(resourceLists[LanguageVertex][0].c_str()));
        const std::string constants = ExpectedConstants(row.values);
        EXPECT_EQ(text.compare(0, constants.size(), constants), 0) << text.substr(0, constants.size());
        // 12 of the 29 are the constants, leaving 17 for the declarations after them. The count is
        // the same for both rows, so the limits change only numbers in the text.
        EXPECT_EQ(DeclarationLines(text), 29u);
        // Array sizes are written as the names of the constants and not as their values, which is
        // why the constants have to come first in the text.
        EXPECT_NE(text.find("uniform vec4  gl_TextureEnvColor[gl_MaxTextureImageUnits];"), std::string::npos);
        EXPECT_NE(text.find("uniform gl_LightSourceParameters  gl_LightSource[gl_MaxLights];"), std::string::npos);
        // 52 is the length of the expected last declaration with its newline, so this compares
        // exactly the end of the text.
        EXPECT_EQ(text.substr(text.size() - 52), "uniform vec4  gl_ObjectPlaneQ[gl_MaxTextureCoords];\n");
    }
}

// Nothing is cleared between calls, so a caller that wants a single set has to pass empty lists.
TEST_F(GlslBuiltInTextTest, ResourceTextAppendsOnEveryCall) {
    InitializeResourceBuiltInStrings(lists, kDefaultBuiltInResource);
    InitializeResourceBuiltInStrings(lists, kDefaultBuiltInResource);
    EXPECT_EQ(lists[LanguageVertex].size(), 2u);
    EXPECT_EQ(lists[LanguageFragment].size(), 2u);
    EXPECT_TRUE(lists[LanguagePack].empty());
}

// Uses no fixture, as the prelude needs neither the lists nor a pool level.
TEST(GlslBuiltInPrelude, IsOneStaticDefineLine) {
    const char* p = GetBuiltInPrelude();
    EXPECT_STREQ(p, "#define GL_ARB_texture_rectangle 1\n");
    // Compares addresses, not text: both calls return the same storage, so a caller must not free
    // or change it.
    EXPECT_EQ(p, GetBuiltInPrelude());
}

}  // namespace
