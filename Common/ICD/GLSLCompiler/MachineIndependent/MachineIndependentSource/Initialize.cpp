/*
 * Expands compact tables of declarations into the shader text of the built-ins, and later attaches
 * what that text cannot express: operator codes and variables with special storage. Work runs in
 * two stages: the Initialize functions append text pieces to the caller's per-language lists, and
 * once those are parsed the Identify functions work on the resulting symbol table. Within a
 * language the fixed pieces have to be parsed before the resource piece, because its arrays use
 * structs that the fixed uniforms declare. The tables are constant data, so the text depends on
 * nothing but the tables and the caller's limits.
 */
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/Initialize.h"

#include <stdio.h>
#include <string.h>

#include "Common/ICD/GLSLCompiler/Include/InternalAssert.h"

namespace {

// ---------------------------------------------------------------------------
// Declaration lines
//
// One entry of a text table is one declaration line or a family of lines made
// from one pattern:
//   One      the text as it stands;
//   Gen      four lines, "genType" read as float, vec2, vec3 and vec4;
//   VecN     three lines, the N of vecN, ivecN, bvecN and matN read as 2, 3, 4;
//   Numbered `count` lines, '#' read as 0, 1, ... count-1.

enum TExpansion : MUINT8 { One, Gen, VecN, Numbered };

// A pattern is stored once and expanded only when the text is built. The expansion also decides
// which marker in the text is live: "genType", the N after vec or mat, or '#'. A marker that
// belongs to another expansion is copied as plain text.
struct TDeclLine {
    const char* text;
    TExpansion expansion;
    MUINT8 count;  // lines of a Numbered entry
};

// The four one-letter makers keep the tables readable and, being constexpr, let the line totals be
// checked at compile time. The count of 0 in the first three is not read, since LinesOf looks at
// it for Numbered entries alone.
constexpr TDeclLine L(const char* text) { return {text, One, 0}; }
constexpr TDeclLine G(const char* text) { return {text, Gen, 0}; }
constexpr TDeclLine V(const char* text) { return {text, VecN, 0}; }
constexpr TDeclLine N(const char* text, MUINT8 count) { return {text, Numbered, count}; }

// Gives the number of variants AppendLines will produce for an entry, so the totals asserted below
// and the text built at run time come from the same rule. A new expansion needs a case here and a
// branch in AppendLine.
constexpr MUINT32 LinesOf(const TDeclLine& line) {
    switch (line.expansion) {
    case One: return 1;
    case Gen: return 4;
    case VecN: return 3;
    case Numbered: return line.count;
    }
    // Reached when the expansion matches no case; such an entry would count as zero lines and add
    // no text.
    return 0;
}

// Sums a whole table. It takes the array by reference, so the length comes from the type and a
// table cannot be passed as a bare pointer.
template <size_t n>
constexpr MUINT32 LinesOf(const TDeclLine (&table)[n]) {
    MUINT32 total = 0;
    for (const TDeclLine& line : table) total += LinesOf(line);
    return total;
}

// The common functions of both languages up to the texture lookups.
constexpr TDeclLine kCommonFunctions[] = {
    // angle and trigonometry
    G("genType radians(genType degrees);"),
    G("genType degrees(genType radians);"),
    G("genType sin(genType angle);"),
    G("genType cos(genType angle);"),
    G("genType tan(genType angle);"),
    G("genType asin(genType x);"),
    G("genType acos(genType x);"),
    G("genType atan(genType y, genType x);"),
    G("genType atan(genType y_over_x);"),
    // exponential
    G("genType pow(genType x, genType y);"),
    G("genType exp(genType x);"),
    G("genType log(genType x);"),
    G("genType exp2(genType x);"),
    G("genType log2(genType x);"),
    G("genType sqrt(genType x);"),
    G("genType inversesqrt(genType x);"),
    // common
    G("genType abs(genType x);"),
    G("genType sign(genType x);"),
    G("genType floor(genType x);"),
    G("genType ceil(genType x);"),
    G("genType fract(genType x);"),
    L("float mod(float x, float y);"),
    V("vecN mod(vecN x, float y);"),
    V("vecN mod(vecN x, vecN y);"),
    L("float min(float x, float y);"),
    V("vecN min(vecN x, float y);"),
    V("vecN min(vecN x, vecN y);"),
    L("float max(float x, float y);"),
    V("vecN max(vecN x, float y);"),
    V("vecN max(vecN x, vecN y);"),
    L("float clamp(float x, float minVal, float maxVal);"),
    V("vecN clamp(vecN x, float minVal, float maxVal);"),
    V("vecN clamp(vecN x, vecN minVal, vecN maxVal);"),
    L("float mix(float x, float y, float a);"),
    V("vecN mix(vecN x, vecN y, float a);"),
    V("vecN mix(vecN x, vecN y, vecN a);"),
    G("genType step(genType edge, genType x);"),
    V("vecN step(float edge, vecN x);"),
    G("genType smoothstep(genType edge0, genType edge1, genType x);"),
    V("vecN smoothstep(float edge0, float edge1, vecN x);"),
    // geometric
    G("float length(genType x);"),
    G("float distance(genType p0, genType p1);"),
    G("float dot(genType x, genType y);"),
    L("vec3 cross(vec3 x, vec3 y);"),
    G("genType normalize(genType x);"),
    G("genType faceforward(genType N, genType I, genType Nref);"),
    G("genType reflect(genType I, genType N);"),
    G("genType refract(genType I, genType N, float eta);"),
    // matrix
    V("matN matrixCompMult(matN x, matN y);"),
    // vector relational
    V("bvecN lessThan(vecN x, vecN y);"),
    V("bvecN lessThan(ivecN x, ivecN y);"),
    V("bvecN lessThanEqual(vecN x, vecN y);"),
    V("bvecN lessThanEqual(ivecN x, ivecN y);"),
    V("bvecN greaterThan(vecN x, vecN y);"),
    V("bvecN greaterThan(ivecN x, ivecN y);"),
    V("bvecN greaterThanEqual(vecN x, vecN y);"),
    V("bvecN greaterThanEqual(ivecN x, ivecN y);"),
    V("bvecN equal(vecN x, vecN y);"),
    V("bvecN equal(ivecN x, ivecN y);"),
    V("bvecN equal(bvecN x, bvecN y);"),
    V("bvecN notEqual(vecN x, vecN y);"),
    V("bvecN notEqual(ivecN x, ivecN y);"),
    V("bvecN notEqual(bvecN x, bvecN y);"),
    V("bool any(bvecN x);"),
    V("bool all(bvecN x);"),
    V("bvecN not(bvecN x);"),
};
// The sum is 30 Gen entries giving 120 lines, 30 VecN entries giving 90, and 6 single lines.
// Functions such as mod, min and clamp split into one L and two V entries on purpose: with
// genType, the form taking a float second argument would declare the all-float overload a second
// time.
static_assert(LinesOf(kCommonFunctions) == 216);

// The texture lookups of the standard: declared plain in the common piece and
// again with a bias in the fragment piece.
struct TLookup {
    // The three strings fill the slots of one "vec4 name(sampler sampler, coord coord)"
    // declaration. A name may occur in several rows with different coordinate types, and each row
    // then becomes an overload.
    const char* name;
    const char* sampler;
    const char* coord;
};

constexpr TLookup kLookups[] = {
    {"texture1D", "sampler1D", "float"},         {"texture1DProj", "sampler1D", "vec2"},
    {"texture1DProj", "sampler1D", "vec4"},      {"texture2D", "sampler2D", "vec2"},
    {"texture2DProj", "sampler2D", "vec3"},      {"texture2DProj", "sampler2D", "vec4"},
    {"texture3D", "sampler3D", "vec3"},          {"texture3DProj", "sampler3D", "vec4"},
    {"textureCube", "samplerCube", "vec3"},      {"shadow1D", "sampler1DShadow", "vec3"},
    {"shadow2D", "sampler2DShadow", "vec3"},     {"shadow1DProj", "sampler1DShadow", "vec4"},
    {"shadow2DProj", "sampler2DShadow", "vec4"},
};
static_assert(sizeof(kLookups) / sizeof(kLookups[0]) == 13);

// The level-of-detail lookups of the vertex language.
constexpr TLookup kLodLookups[] = {
    {"texture1DLod", "sampler1D", "float"},         {"texture1DProjLod", "sampler1D", "vec2"},
    {"texture1DProjLod", "sampler1D", "vec4"},      {"texture2DLod", "sampler2D", "vec2"},
    {"texture2DProjLod", "sampler2D", "vec3"},      {"texture2DProjLod", "sampler2D", "vec4"},
    {"texture3DLod", "sampler3D", "vec3"},          {"texture3DProjLod", "sampler3D", "vec4"},
    {"textureCubeLod", "samplerCube", "vec3"},      {"shadow1DLod", "sampler1DShadow", "vec3"},
    {"shadow2DLod", "sampler2DShadow", "vec3"},     {"shadow1DProjLod", "sampler1DShadow", "vec4"},
    {"shadow2DProjLod", "sampler2DShadow", "vec4"},
};
// Has the same number of rows as kLookups, one "Lod" form for each lookup there. The count for the
// vertex piece below relies on this, as it uses kLookupCount for these rows.
static_assert(sizeof(kLodLookups) / sizeof(kLodLookups[0]) == 13);

// The common functions after the standard lookups: rectangle lookups and noise.
constexpr TDeclLine kCommonRectAndNoise[] = {
    L("vec4 texture2DRect(sampler2DRect sampler, vec2 coord);"),
    L("vec4 texture2DRectProj(sampler2DRect sampler, vec3 coord);"),
    L("vec4 texture2DRectProj(sampler2DRect sampler, vec4 coord);"),
    L("vec4 shadow2DRect(sampler2DRectShadow sampler, vec3 coord);"),
    L("vec4 shadow2DRectProj(sampler2DRectShadow sampler, vec4 coord);"),
    G("float noise1(genType x);"),
    G("vec2 noise2(genType x);"),
    G("vec3 noise3(genType x);"),
    G("vec4 noise4(genType x);"),
};

constexpr MUINT32 kLookupCount = sizeof(kLookups) / sizeof(kLookups[0]);
// Adds up as 216 common lines, 13 lookups and 21 rectangle and noise lines, the last being 5
// single lines and 4 Gen entries of 4.
static_assert(LinesOf(kCommonFunctions) + kLookupCount + LinesOf(kCommonRectAndNoise) == 250,
              "the common piece has 250 declaration lines");

constexpr TDeclLine kVertexFunctionsHead[] = {L("vec4 ftransform();")};
// One line for ftransform plus the 13 level-of-detail lookups that InitializeBuiltInStrings
// appends after it.
static_assert(LinesOf(kVertexFunctionsHead) + kLookupCount == 14);

constexpr TDeclLine kFragmentDerivatives[] = {
    G("genType dFdx(genType p);"),
    G("genType dFdy(genType p);"),
    G("genType fwidth(genType p);"),
};
// 13 lookups with a bias plus 3 derivative functions in 4 types each, 12 lines.
static_assert(kLookupCount + LinesOf(kFragmentDerivatives) == 25);

// Order matters here: a struct has to stand before the uniform that uses it.
// gl_LightSourceParameters and gl_LightProducts have no uniform in this table; their arrays are
// sized by limits and so come in kResourceArrays. Member lines are entries of their own, so a
// struct adds several to the count.
constexpr TDeclLine kUniforms[] = {
    L("uniform mat4  gl_ModelViewMatrix;"),
    L("uniform mat4  gl_ProjectionMatrix;"),
    L("uniform mat4  gl_ModelViewProjectionMatrix;"),
    L("uniform mat3  gl_NormalMatrix;"),
    L("uniform mat4  gl_ModelViewMatrixInverse;"),
    L("uniform mat4  gl_ProjectionMatrixInverse;"),
    L("uniform mat4  gl_ModelViewProjectionMatrixInverse;"),
    L("uniform mat4  gl_ModelViewMatrixTranspose;"),
    L("uniform mat4  gl_ProjectionMatrixTranspose;"),
    L("uniform mat4  gl_ModelViewProjectionMatrixTranspose;"),
    L("uniform mat4  gl_ModelViewMatrixInverseTranspose;"),
    L("uniform mat4  gl_ProjectionMatrixInverseTranspose;"),
    L("uniform mat4  gl_ModelViewProjectionMatrixInverseTranspose;"),
    L("uniform float gl_NormalScale;"),
    L("struct gl_DepthRangeParameters {"),
    L("    float near;"),
    L("    float far;"),
    L("    float diff;"),
    L("};"),
    L("uniform gl_DepthRangeParameters gl_DepthRange;"),
    L("struct gl_PointParameters {"),
    L("    float size;"),
    L("    float sizeMin;"),
    L("    float sizeMax;"),
    L("    float fadeThresholdSize;"),
    L("    float distanceConstantAttenuation;"),
    L("    float distanceLinearAttenuation;"),
    L("    float distanceQuadraticAttenuation;"),
    L("};"),
    L("uniform gl_PointParameters gl_Point;"),
    L("struct gl_MaterialParameters {"),
    L("    vec4  emission;"),
    L("    vec4  ambient;"),
    L("    vec4  diffuse;"),
    L("    vec4  specular;"),
    L("    float shininess;"),
    L("};"),
    L("uniform gl_MaterialParameters  gl_FrontMaterial;"),
    L("uniform gl_MaterialParameters  gl_BackMaterial;"),
    L("struct gl_LightSourceParameters {"),
    L("    vec4  ambient;"),
    L("    vec4  diffuse;"),
    L("    vec4  specular;"),
    L("    vec4  position;"),
    L("    vec4  halfVector;"),
    L("    vec3  spotDirection;"),
    L("    float spotExponent;"),
    L("    float spotCutoff;"),
    L("    float spotCosCutoff;"),
    L("    float constantAttenuation;"),
    L("    float linearAttenuation;"),
    L("    float quadraticAttenuation;"),
    L("};"),
    L("struct gl_LightModelParameters {"),
    L("    vec4  ambient;"),
    L("};"),
    L("uniform gl_LightModelParameters  gl_LightModel;"),
    L("struct gl_LightModelProducts {"),
    L("    vec4  sceneColor;"),
    L("};"),
    L("uniform gl_LightModelProducts gl_FrontLightModelProduct;"),
    L("uniform gl_LightModelProducts gl_BackLightModelProduct;"),
    L("struct gl_LightProducts {"),
    L("    vec4  ambient;"),
    L("    vec4  diffuse;"),
    L("    vec4  specular;"),
    L("};"),
    L("struct gl_FogParameters {"),
    L("    vec4  color;"),
    L("    float density;"),
    L("    float start;"),
    L("    float end;"),
    L("    float scale;"),
    L("};"),
    L("uniform gl_FogParameters gl_Fog;"),
};
static_assert(LinesOf(kUniforms) == 75);

// Goes into the vertex list alone. gl_Color and gl_SecondaryColor are attributes here but varyings
// in kFragmentVaryings, so the two tables must not be put into the same language.
constexpr TDeclLine kAttributes[] = {
    L("attribute vec4  gl_Color;"),  L("attribute vec4  gl_SecondaryColor;"),    L("attribute vec3  gl_Normal;"),
    L("attribute vec4  gl_Vertex;"), N("attribute vec4  gl_MultiTexCoord#;", 8), L("attribute float gl_FogCoord;"),
};
// The Numbered entry stands for gl_MultiTexCoord0 to gl_MultiTexCoord7, so 5 single lines and 8
// numbered ones make 13.
static_assert(LinesOf(kAttributes) == 13);

// The vertex side writes front and back colours under separate names, while the fragment table
// declares a single gl_Color and gl_SecondaryColor. gl_TexCoord and gl_FogFragCoord have to keep
// the same name and type in both tables.
constexpr TDeclLine kVertexVaryings[] = {
    L("varying vec4  gl_FrontColor;"),          L("varying vec4  gl_BackColor;"),
    L("varying vec4  gl_FrontSecondaryColor;"), L("varying vec4  gl_BackSecondaryColor;"),
    L("varying vec4  gl_TexCoord[];"),          L("varying float gl_FogFragCoord;"),
};
static_assert(LinesOf(kVertexVaryings) == 6);

constexpr TDeclLine kFragmentVaryings[] = {
    L("varying vec4  gl_Color;"),
    L("varying vec4  gl_SecondaryColor;"),
    L("varying vec4  gl_TexCoord[];"),
    L("varying float gl_FogFragCoord;"),
};
static_assert(LinesOf(kFragmentVaryings) == 4);

// Uniforms that the code generator and the GL side find by these names.
constexpr TDeclLine kVendorUniforms[] = {
    L("uniform vec2 __Tolvan_FaceConversion;"),
    L("uniform vec4 __Tolvan_FragCoordCorrection;"),
    N("uniform vec4 __Tolvan_TexRectConst#;", 20),
};
// Two single lines and the rectangle constants numbered 0 to 19. A changed name or count also has
// to be changed wherever these uniforms are looked up by name.
static_assert(LinesOf(kVendorUniforms) == 22);

// The resource text: one constant per limit, in the record's order.
struct TResourceConstant {
    // Pairs a printf format with the member it prints. The format must hold exactly one %d,
    // because InitializeResourceBuiltInStrings passes one MINT32 argument and the compiler cannot
    // check a format read from a table.
    const char* format;
    MINT32 TBuiltInResource::*field;
};

constexpr TResourceConstant kResourceConstants[] = {
    {"const int  gl_MaxLights = %d;", &TBuiltInResource::maxLights},
    {"const int  gl_MaxClipPlanes = %d;", &TBuiltInResource::maxClipPlanes},
    {"const int  gl_MaxTextureUnits = %d;", &TBuiltInResource::maxTextureUnits},
    {"const int  gl_MaxTextureCoords = %d;", &TBuiltInResource::maxTextureCoords},
    {"const int  gl_MaxVertexAttribs = %d;", &TBuiltInResource::maxVertexAttribs},
    {"const int  gl_MaxVertexUniformComponents = %d;", &TBuiltInResource::maxVertexUniformComponents},
    {"const int  gl_MaxVaryingFloats = %d;", &TBuiltInResource::maxVaryingFloats},
    {"const int  gl_MaxVertexTextureImageUnits = %d;", &TBuiltInResource::maxVertexTextureImageUnits},
    {"const int  gl_MaxCombinedTextureImageUnits = %d;", &TBuiltInResource::maxCombinedTextureImageUnits},
    {"const int  gl_MaxTextureImageUnits = %d;", &TBuiltInResource::maxTextureImageUnits},
    {"const int  gl_MaxFragmentUniformComponents = %d;", &TBuiltInResource::maxFragmentUniformComponents},
    {"const int  gl_MaxDrawBuffers = %d;", &TBuiltInResource::maxDrawBuffers},
};
static_assert(sizeof(kResourceConstants) / sizeof(kResourceConstants[0]) == 12);

// The sizes are written as constant names, not numbers, so each gl_Max name used here has to be
// declared by kResourceConstants earlier in the same piece. The struct types come from kUniforms
// in a piece parsed before it.
constexpr TDeclLine kResourceArrays[] = {
    L("uniform mat4  gl_TextureMatrix[gl_MaxTextureCoords];"),
    L("uniform mat4  gl_TextureMatrixInverse[gl_MaxTextureCoords];"),
    L("uniform mat4  gl_TextureMatrixTranspose[gl_MaxTextureCoords];"),
    L("uniform mat4  gl_TextureMatrixInverseTranspose[gl_MaxTextureCoords];"),
    L("uniform vec4  gl_ClipPlane[gl_MaxClipPlanes];"),
    L("uniform gl_LightSourceParameters  gl_LightSource[gl_MaxLights];"),
    L("uniform gl_LightProducts gl_FrontLightProduct[gl_MaxLights];"),
    L("uniform gl_LightProducts gl_BackLightProduct[gl_MaxLights];"),
    L("uniform vec4  gl_TextureEnvColor[gl_MaxTextureImageUnits];"),
    L("uniform vec4  gl_EyePlaneS[gl_MaxTextureCoords];"),
    L("uniform vec4  gl_EyePlaneT[gl_MaxTextureCoords];"),
    L("uniform vec4  gl_EyePlaneR[gl_MaxTextureCoords];"),
    L("uniform vec4  gl_EyePlaneQ[gl_MaxTextureCoords];"),
    L("uniform vec4  gl_ObjectPlaneS[gl_MaxTextureCoords];"),
    L("uniform vec4  gl_ObjectPlaneT[gl_MaxTextureCoords];"),
    L("uniform vec4  gl_ObjectPlaneR[gl_MaxTextureCoords];"),
    L("uniform vec4  gl_ObjectPlaneQ[gl_MaxTextureCoords];"),
};
static_assert(LinesOf(kResourceArrays) == 17);

// ---------------------------------------------------------------------------
// Expansion into text

constexpr const char* kGenTypes[] = {"float", "vec2", "vec3", "vec4"};
// Held as an array rather than a pointer, so that sizeof gives the length of the word plus its
// terminating zero.
constexpr char kGenTypeWord[] = "genType";

// Copies one table text to out, replacing the live marker by the reading for iVariant. iVariant
// has to lie below LinesOf for the entry: it indexes kGenTypes directly and is added to the digit
// '2'. Nothing is put after the text, so successive declarations run on in one source line.
void AppendLine(TString& out, const char* pszText, MINT32 iVariant, TExpansion expansion) {
    const size_t cchGenType = sizeof(kGenTypeWord) - 1;
    for (const char* p = pszText; *p != 0; ++p) {
        // Replaces every occurrence in the line, so the return type and the parameters change
        // together: variant 2 of "genType pow(genType x, genType y);" gives "vec3 pow(vec3 x, vec3
        // y);". strncmp stops at the terminating zero, so testing near the end does not read past
        // the text.
        if (expansion == Gen && strncmp(p, kGenTypeWord, cchGenType) == 0) {
            out += kGenTypes[iVariant];
            // One less than the length of the word, because the loop's own ++p takes the last
            // step.
            p += cchGenType - 1;
        } else if (expansion == VecN && *p == 'N' && p - pszText >= 3 &&
                   (strncmp(p - 3, "vec", 3) == 0 || strncmp(p - 3, "mat", 3) == 0)) {
            // Variants 0, 1 and 2 give the digits 2, 3 and 4. An N counts as a marker only
            // straight after "vec" or "mat", which also covers ivecN and bvecN: variant 1 of
            // "bvecN equal(ivecN x, ivecN y);" gives "bvec3 equal(ivec3 x, ivec3 y);". The
            // distance test keeps p - 3 from pointing before the start of the text.
            out += static_cast<char>('2' + iVariant);
        } else if (expansion == Numbered && *p == '#') {
            // Twelve bytes hold the longest 32-bit value, "-2147483648", with its zero.
            char number[12];
            snprintf(number, sizeof(number), "%d", iVariant);
            out += number;
        } else {
            // Entries of kind One pass through here whole. So does an N in a Gen line: the
            // parameter in "genType faceforward(genType N, ...)" keeps its name.
            out += *p;
        }
    }
}

template <size_t n>
void AppendLines(TString& out, const TDeclLine (&table)[n]) {
    for (const TDeclLine& line : table) {
        const MINT32 iCount = static_cast<MINT32>(LinesOf(line));
        // The loop index is the variant number itself, so float comes before vec2 and # starts at
        // 0. All variants of one entry are written before the next entry begins.
        for (MINT32 i = 0; i < iCount; ++i) AppendLine(out, line.text, i, line.expansion);
    }
}

// "vec4 name(sampler sampler, coord coord" + tail + ");"
template <size_t n>
void AppendLookups(TString& out, const TLookup (&table)[n], const char* pszExtraParam) {
    for (const TLookup& lookup : table) {
        out += "vec4 ";
        out += lookup.name;
        out += '(';
        out += lookup.sampler;
        out += " sampler, ";
        out += lookup.coord;
        out += " coord";
        // The extra text brings its own leading comma, so an empty string gives the plain form.
        // With ", float bias" the texture2D row becomes "vec4 texture2D(sampler2D sampler, vec2
        // coord, float bias);", an overload beside the plain one in the common piece.
        out += pszExtraParam;
        out += ");";
    }
}

// ---------------------------------------------------------------------------
// Identification tables

struct TOperatorBinding {
    const char* name;
    MUINT32 op;
};

// Bound in every language, in this order.
constexpr TOperatorBinding kCommonBindings[] = {
    {"not", OpVectorNegateConditional},
    {"matrixCompMult", OpComponentWiseMultiply},
    {"mod", OpMod},
    {"equal", OpEqual},
    {"notEqual", OpNotEqual},
    {"lessThan", OpCompareLessThan},
    {"greaterThan", OpCompareGreaterThan},
    {"lessThanEqual", OpCompareLessThanOrEqual},
    {"greaterThanEqual", OpCompareGreaterThanOrEqual},
    {"radians", OpRadians},
    {"degrees", OpDegrees},
    {"sin", OpSine},
    {"cos", OpCosine},
    {"tan", OpTangent},
    {"asin", OpArcSine},
    {"acos", OpArcCosine},
    {"atan", OpArcTangent},
    {"pow", OpPow},
    {"exp2", OpExp2},
    {"log", OpLog},
    {"exp", OpExp},
    {"log2", OpLog2},
    {"sqrt", OpSqrt},
    {"inversesqrt", OpInverseSqrt},
    {"abs", OpAbsoluteValue},
    {"sign", OpSign},
    {"floor", OpFloor},
    {"ceil", OpCeiling},
    {"fract", OpFraction},
    {"min", OpMin},
    {"max", OpMax},
    {"clamp", OpClamp},
    {"mix", OpMix},
    {"step", OpStep},
    {"smoothstep", OpSmoothstep},
    {"ftransform", OpFtransform},
    {"length", OpLength},
    {"distance", OpDistance},
    {"dot", OpDotProduct},
    {"cross", OpCrossProduct},
    {"normalize", OpNormalize},
    {"faceforward", OpFaceForward},
    {"reflect", OpReflect},
    {"refract", OpRefract},
    {"texture1D", OpTexture1D},
    {"texture1DProj", OpTexture1DProj},
    {"texture1DLod", OpTexture1DLod},
    {"texture1DProjLod", OpTexture1DProjLod},
    {"texture2D", OpTexture2D},
    {"texture2DProj", OpTexture2DProj},
    {"texture2DLod", OpTexture2DLod},
    {"texture2DProjLod", OpTexture2DProjLod},
    {"texture2DRect", OpTexture2DRect},
    {"texture2DRectProj", OpTexture2DRectProj},
    {"texture3D", OpTexture3D},
    {"texture3DProj", OpTexture3DProj},
    {"texture3DLod", OpTexture3DLod},
    {"texture3DProjLod", OpTexture3DProjLod},
    {"textureCube", OpTextureCube},
    {"textureCubeLod", OpTextureCubeLod},
    {"shadow1D", OpShadow1D},
    {"shadow1DProj", OpShadow1DProj},
    {"shadow1DLod", OpShadow1DLod},
    {"shadow1DProjLod", OpShadow1DProjLod},
    {"shadow2D", OpShadow2D},
    {"shadow2DProj", OpShadow2DProj},
    {"shadow2DLod", OpShadow2DLod},
    {"shadow2DProjLod", OpShadow2DProjLod},
    {"shadow2DRect", OpShadow2DRect},
    {"shadow2DRectProj", OpShadow2DRectProj},
    {"any", OpAny},
    {"all", OpAll},
};
// The table covers more than one language declares: ftransform and the Lod lookups appear in the
// vertex text alone, yet their rows are bound for the fragment language too.
static_assert(sizeof(kCommonBindings) / sizeof(kCommonBindings[0]) == 72);
// Pins sample rows to both their position and their numeric code: row 17 is pow with 58, row 44
// texture1D with 85, row 71 all with 116. A row inserted or moved, or an operator added in the
// middle of the enum, is likely to stop the build here.
static_assert(kCommonBindings[0].op == 8 && kCommonBindings[3].op == 32 && kCommonBindings[17].op == 58 &&
              kCommonBindings[44].op == 85 && kCommonBindings[69].op == 110 && kCommonBindings[71].op == 116);

constexpr TOperatorBinding kFragmentBindings[] = {
    {"dFdx", OpDPdx},
    {"dFdy", OpDPdy},
    {"fwidth", OpFwidth},
};
static_assert(sizeof(kFragmentBindings) / sizeof(kFragmentBindings[0]) == 3 && kFragmentBindings[0].op == 111);

// The pack and unpack languages: the grammar and checks know them, but no
// built-in text declares these functions.
constexpr TOperatorBinding kPackBindings[] = {
    {"itof", OpItof},
    {"ftoi", OpFtoi},
    {"skipPixels", OpSkipPixels},
    {"readInput", OpReadInput},
    {"writePixel", OpWritePixel},
    {"bitmapLSB", OpBitmapLSB},
    {"bitmapMSB", OpBitmapMSB},
    {"writeOutput", OpWriteOutput},
    {"readPixel", OpReadPixel},
};
static_assert(sizeof(kPackBindings) / sizeof(kPackBindings[0]) == 9 && kPackBindings[8].op == 125);

// Variables whose storage qualifiers have no keyword, so no text can declare them.
struct TSpecialVariable {
    EShLanguage language;
    const char* name;
    MUINT32 basic;
    MINT32 vectorSize;
    MUINT32 storage;
};

constexpr TSpecialVariable kSpecialVariables[] = {
    {LanguageVertex, "gl_Position", BasicFloat, 4, QualPosition},
    {LanguageVertex, "gl_PointSize", BasicFloat, 1, QualPointSize},
    {LanguageVertex, "gl_ClipVertex", BasicFloat, 4, QualClipVertex},
    {LanguageFragment, "gl_FrontFacing", BasicBool, 1, QualFace},
    {LanguageFragment, "gl_FragCoord", BasicFloat, 4, QualFragCoord},
    {LanguageFragment, "gl_FragColor", BasicFloat, 4, QualFragColor},
    {LanguageFragment, "gl_FragDepth", BasicFloat, 1, QualFragDepth},
};
// gl_FragData is left out because its array length depends on the caller's limits;
// IdentifyResourceBuiltIns enters it instead.
static_assert(sizeof(kSpecialVariables) / sizeof(kSpecialVariables[0]) == 7);

template <size_t n>
void BindAll(TSymbolTable& symbols, const TOperatorBinding (&table)[n]) {
    for (const TOperatorBinding& binding : table) symbols.bindOperator(binding.name, binding.op);
}

}  // namespace

const char* GetBuiltInPrelude() {
    // The newline belongs to the prelude: a preprocessor directive runs to the end of its line, so
    // without it the text that follows would become part of the macro.
    static const char kPrelude[] = "#define GL_ARB_texture_rectangle 1\n";
    return kPrelude;
}

// Builds each piece once and then hands it to the lists that need it. The lists are appended to,
// not cleared, so a second call on the same array would declare everything twice. The array must
// reach at least to the fragment and vertex entries.
void InitializeBuiltInStrings(TBuiltInStrings* pStrings) {
    TString common, vertexFunctions, fragmentFunctions, uniforms, attributes;
    TString vertexVaryings, fragmentVaryings, vendorUniforms;

    AppendLines(common, kCommonFunctions);
    AppendLookups(common, kLookups, "");
    AppendLines(common, kCommonRectAndNoise);
    // The sole newline of the piece. The expanded declarations follow each other without a break,
    // which works because they end in a token such as ';' or '{' and hold neither a directive nor
    // a // comment.
    common += '\n';

    AppendLines(vertexFunctions, kVertexFunctionsHead);
    AppendLookups(vertexFunctions, kLodLookups, ", float lod");
    vertexFunctions += '\n';

    // Uses the same table as the common piece, so a lookup added to kLookups gains its bias form
    // for fragment shaders without further work.
    AppendLookups(fragmentFunctions, kLookups, ", float bias");
    AppendLines(fragmentFunctions, kFragmentDerivatives);
    fragmentFunctions += '\n';

    AppendLines(uniforms, kUniforms);
    uniforms += '\n';
    AppendLines(attributes, kAttributes);
    attributes += '\n';
    AppendLines(vertexVaryings, kVertexVaryings);
    vertexVaryings += '\n';
    AppendLines(fragmentVaryings, kFragmentVaryings);
    fragmentVaryings += '\n';
    AppendLines(vendorUniforms, kVendorUniforms);
    vendorUniforms += '\n';

    // The first and third pieces are the same text as in the vertex list. The fragment list alone
    // gets the vendor uniforms, and it gets no attributes.
    TBuiltInStrings& fragment = pStrings[LanguageFragment];
    fragment.push_back(common);
    fragment.push_back(fragmentFunctions);
    fragment.push_back(uniforms);
    fragment.push_back(fragmentVaryings);
    fragment.push_back(vendorUniforms);

    // Varyings and attributes here take the place of the fragment varyings; the uniforms come last
    // but still ahead of the resource piece, which needs their structs.
    TBuiltInStrings& vertex = pStrings[LanguageVertex];
    vertex.push_back(common);
    vertex.push_back(vertexFunctions);
    vertex.push_back(vertexVaryings);
    vertex.push_back(attributes);
    vertex.push_back(uniforms);
}

// Has to be given text that is parsed after the fixed pieces. The limits are printed as they are,
// with no range check, so a zero or negative limit reaches the parser as an array size.
void InitializeResourceBuiltInStrings(TBuiltInStrings* pStrings, const TBuiltInResource& resources) {
    TString text;
    for (const TResourceConstant& constant : kResourceConstants) {
        // The longest lines need 57 characters with an eleven-character number, plus the zero, so
        // 80 bytes leave room. A longer constant name has to be checked against this size, since
        // snprintf would cut the line and lose its semicolon.
        char line[80];
        // The member access binds tighter than .*, so this reads the field that constant.field
        // points to: with maxLights 8 the first row gives "const int  gl_MaxLights = 8;".
        snprintf(line, sizeof(line), constant.format, resources.*constant.field);
        text += line;
    }
    // Follows the constants because the array sizes refer to them by name.
    AppendLines(text, kResourceArrays);
    text += '\n';

    pStrings[LanguageFragment].push_back(text);
    pStrings[LanguageVertex].push_back(text);
}

// Works in two steps: first it creates the special variables of this language, then it gives
// operator codes to the functions. The built-in text has to be parsed first, so that the functions
// to be bound are in the table.
void IdentifyBuiltIns(EShLanguage language, TSymbolTable& symbols) {
    for (const TSpecialVariable& special : kSpecialVariables) {
        // No row names the pack or unpack language, so for those two the loop adds nothing.
        if (special.language != language) continue;
        TVariable* pVariable =
            new TVariable(NewPoolString(special.name), TType(special.basic, special.storage, special.vectorSize));
        if (pVariable == nullptr) PoolExhausted();
        symbols.insert(pVariable);
    }

    // Comes before the language switch, so these bindings are made even for a language that then
    // ends in the default case.
    BindAll(symbols, kCommonBindings);

    switch (language) {
    case LanguageVertex: break;
    case LanguageFragment: BindAll(symbols, kFragmentBindings); break;
    case LanguagePack:
    // Both languages share one table, so pack functions are bound for unpack as well and the
    // reverse.
    case LanguageUnpack: BindAll(symbols, kPackBindings); break;
    default: GLSL_ASSERT(0 && "Language not supported"); break;
    }
}

void IdentifyResourceBuiltIns(EShLanguage language, TSymbolTable& symbols, const TBuiltInResource& resources) {
    // gl_FragData is a fragment output, so other languages leave with their table unchanged.
    if (language != LanguageFragment) return;
    TType type(BasicFloat, QualFragColor, 4);
    // Turns the vec4 type into an array, so maxDrawBuffers of 4 gives gl_FragData four vec4
    // elements. The length comes from the same field that gl_MaxDrawBuffers is printed from, so
    // both have to be given the same resources to agree. The storage is that of gl_FragColor.
    type.setArrayLength(resources.maxDrawBuffers);
    TVariable* pVariable = new TVariable(NewPoolString("gl_FragData"), type);
    if (pVariable == nullptr) PoolExhausted();
    symbols.insert(pVariable);
}
