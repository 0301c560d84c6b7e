#include "Common/ICD/ArbTranslator/ArbKeywords.h"

#include <algorithm>
#include <array>
#include <string.h>
#include <string_view>

#include "ArbFpLangGrammar.h"
#include "ArbVpLangGrammar.h"

namespace {

template <size_t N>
constexpr std::array<ArbKeyword, N> SortedByText(std::array<ArbKeyword, N> words) {
    std::sort(words.begin(), words.end(), [](const ArbKeyword& a, const ArbKeyword& b) {
        return std::string_view(a.text) < std::string_view(b.text);
    });
    return words;
}

constexpr ArbKeyword Plain(const char* text, MINT32 token) { return {text, token, ArbWordPlain, 0, 0}; }
constexpr ArbKeyword Named(const char* text, MINT32 token) { return {text, token, ArbWordNamed, 0, 0}; }
constexpr ArbKeyword Opcode(const char* text, MINT32 token, ArbOpcode op, MINT32 saturate) {
    return {text, token, ArbWordOpcode, op, saturate};
}
constexpr ArbKeyword Target(const char* text, MINT32 token, ArbTextureTarget target) {
    return {text, token, ArbWordTarget, target, 0};
}

// ---- the fragment language

// clang-format off
#define ARB_FP_OPCODES(X) \
    X(ABS) X(FLR) X(FRC) X(LIT) X(MOV) X(COS) X(EX2) X(LG2) X(RCP) X(RSQ) X(SIN) X(SCS) X(POW) X(ADD) \
    X(DP3) X(DP4) X(DPH) X(DST) X(MAX) X(MIN) X(MUL) X(SGE) X(SLT) X(SUB) X(XPD) X(CMP) X(LRP) X(MAD) \
    X(SWZ) X(TEX) X(TXP) X(TXB) X(KIL)
// clang-format on
// clang-format off
#define ARB_FP_OPCODE(name) \
    Opcode(#name, ARBFP_##name, ArbOp##name, 0), Opcode(#name "_SAT", ARBFP_##name##_SAT, ArbOp##name, 1),
// clang-format on

constexpr auto kFpWords = SortedByText(std::array{
    Plain("END", ARBFP_DIRECTIVE_END),
    Plain("OPTION", ARBFP_DIRECTIVE_OPTION),
    Plain("ATTRIB", ARBFP_DIRECTIVE_ATTRIB),
    Plain("PARAM", ARBFP_DIRECTIVE_PARAM),
    Plain("TEMP", ARBFP_DIRECTIVE_TEMP),
    Plain("OUTPUT", ARBFP_DIRECTIVE_OUTPUT),
    Plain("ALIAS", ARBFP_DIRECTIVE_ALIAS),
    ARB_FP_OPCODES(ARB_FP_OPCODE) Named("texture", ARBFP_TEXTURE_UNIT),
    Target("1D", ARBFP_TEXTURE_1D, ArbTarget1D),
    Target("2D", ARBFP_TEXTURE_2D, ArbTarget2D),
    Target("3D", ARBFP_TEXTURE_3D, ArbTarget3D),
    Target("CUBE", ARBFP_TEXTURE_CUBE, ArbTargetCube),
    Target("RECT", ARBFP_TEXTURE_RECT, ArbTargetRect),
    Target("SHADOW1D", ARBFP_TEXTURE_SHADOW1D, ArbTargetShadow1D),
    Target("SHADOW2D", ARBFP_TEXTURE_SHADOW2D, ArbTargetShadow2D),
    Target("SHADOWRECT", ARBFP_TEXTURE_SHADOWRECT, ArbTargetShadowRect),
    Named("fragment", ARBFP_FRAGMENT_FIELD),
    Named("state", ARBFP_STATE_FIELD),
    Named("program", ARBFP_PROGRAM_FIELD),
    Named("result", ARBFP_RESULT_FIELD),
});
static_assert(kFpWords.size() == 7 + 66 + 1 + 8 + 4, "fragment words");

#define ARB_FIELD(P, name, TOKEN) Named(#name, P##TOKEN##_FIELD),
// clang-format off
#define ARB_COMMON_FIELDS(P) \
    ARB_FIELD(P, color, COLOR) ARB_FIELD(P, texcoord, TEXCOORD) ARB_FIELD(P, fogcoord, FOGCOORD) \
    ARB_FIELD(P, position, POSITION) ARB_FIELD(P, material, MATERIAL) ARB_FIELD(P, ambient, AMBIENT) \
    ARB_FIELD(P, diffuse, DIFFUSE) ARB_FIELD(P, specular, SPECULAR) ARB_FIELD(P, emission, EMISSION) \
    ARB_FIELD(P, shininess, SHININESS) ARB_FIELD(P, light, LIGHT) ARB_FIELD(P, attenuation, ATTENUATION) \
    ARB_FIELD(P, spot, SPOT) ARB_FIELD(P, half, HALF) ARB_FIELD(P, direction, DIRECTION) \
    ARB_FIELD(P, lightmodel, LIGHTMODEL) ARB_FIELD(P, scenecolor, SCENECOLOR) \
    ARB_FIELD(P, lightprod, LIGHTPROD) ARB_FIELD(P, fog, FOG) ARB_FIELD(P, params, PARAMS) \
    ARB_FIELD(P, row, ROW) ARB_FIELD(P, matrix, MATRIX) ARB_FIELD(P, inverse, INVERSE) \
    ARB_FIELD(P, transpose, TRANSPOSE) ARB_FIELD(P, invtrans, INVTRANS) ARB_FIELD(P, modelview, MODELVIEW) \
    ARB_FIELD(P, projection, PROJECTION) ARB_FIELD(P, mvp, MVP) ARB_FIELD(P, texture, TEXTURE) \
    ARB_FIELD(P, palette, PALETTE) ARB_FIELD(P, program, PROGRAM_MATRIX) ARB_FIELD(P, env, ENV) \
    ARB_FIELD(P, local, LOCAL) ARB_FIELD(P, front, FRONT) ARB_FIELD(P, back, BACK) \
    ARB_FIELD(P, primary, PRIMARY) ARB_FIELD(P, secondary, SECONDARY)
// clang-format on

constexpr ArbKeyword kFpFields[] = {ARB_COMMON_FIELDS(ARBFP_) ARB_FIELD(ARBFP_, texenv, TEXENV)
                                        ARB_FIELD(ARBFP_, depth, DEPTH) ARB_FIELD(ARBFP_, range, RANGE)};
static_assert(sizeof kFpFields / sizeof kFpFields[0] == 40, "fragment field keywords");

// clang-format off
#define ARB_PUNCTUATION(P) \
    Plain(";", P##SEMICOLON), Plain("{", P##LEFT_BRACE), Plain("<%", P##LEFT_BRACE), \
    Plain("}", P##RIGHT_BRACE), Plain("%>", P##RIGHT_BRACE), Plain(",", P##COMMA), Plain(":", P##COLON), \
    Plain("=", P##EQUAL), Plain("(", P##LEFT_PAREN), Plain(")", P##RIGHT_PAREN), \
    Plain("[", P##LEFT_BRACKET), Plain("<:", P##LEFT_BRACKET), Plain("]", P##RIGHT_BRACKET), \
    Plain(":>", P##RIGHT_BRACKET), Plain(".", P##DOT), Plain("..", P##DOUBLE_DOT), \
    Plain("!", P##EXCLAMATION), Plain("-", P##DASH), Plain("~", P##TILDE), Plain("+", P##PLUS), \
    Plain("*", P##STAR), Plain("/", P##SLASH), Plain("%", P##PERCENT), Plain("<", P##LEFT_ANGLE), \
    Plain(">", P##RIGHT_ANGLE), Plain("|", P##VERTICAL_BAR), Plain("^", P##CARET), \
    Plain("&", P##AMPERSAND), Plain("?", P##QUESTION)
// clang-format on

constexpr auto kFpPunctuation = SortedByText(std::array{ARB_PUNCTUATION(ARBFP_)});

// ---- the vertex language

// clang-format off
#define ARB_VP_OPCODES(X) \
    X(ARL) X(ABS) X(FLR) X(FRC) X(LIT) X(MOV) X(EX2) X(EXP) X(LG2) X(LOG) X(RCP) X(RSQ) X(POW) X(ADD) \
    X(DP3) X(DP4) X(DPH) X(DST) X(MAX) X(MIN) X(MUL) X(SGE) X(SLT) X(SUB) X(XPD) X(MAD) X(SWZ)
// clang-format on
#define ARB_VP_OPCODE(name) Opcode(#name, ARBVP_##name, ArbOp##name, 0),

constexpr auto kVpWords = SortedByText(std::array{
    Plain("END", ARBVP_DIRECTIVE_END),
    Plain("OPTION", ARBVP_DIRECTIVE_OPTION),
    Plain("ATTRIB", ARBVP_DIRECTIVE_ATTRIB),
    Plain("PARAM", ARBVP_DIRECTIVE_PARAM),
    Plain("TEMP", ARBVP_DIRECTIVE_TEMP),
    Plain("ADDRESS", ARBVP_DIRECTIVE_ADDRESS),
    Plain("OUTPUT", ARBVP_DIRECTIVE_OUTPUT),
    Plain("ALIAS", ARBVP_DIRECTIVE_ALIAS),
    ARB_VP_OPCODES(ARB_VP_OPCODE) Named("vertex", ARBVP_VERTEX_FIELD),
    Named("state", ARBVP_STATE_FIELD),
    Named("program", ARBVP_PROGRAM_FIELD),
    Named("result", ARBVP_RESULT_FIELD),
});
static_assert(kVpWords.size() == 8 + 27 + 4, "vertex words");

constexpr ArbKeyword kVpFields[] = {
    ARB_COMMON_FIELDS(ARBVP_) ARB_FIELD(ARBVP_, weight, WEIGHT) ARB_FIELD(ARBVP_, normal, NORMAL)
        ARB_FIELD(ARBVP_, matrixindex, MATRIXINDEX) ARB_FIELD(ARBVP_, attrib, ATTRIB) ARB_FIELD(ARBVP_, texgen, TEXGEN)
            ARB_FIELD(ARBVP_, eye, EYE) ARB_FIELD(ARBVP_, object, OBJECT) ARB_FIELD(ARBVP_, clip, CLIP)
                ARB_FIELD(ARBVP_, plane, PLANE) ARB_FIELD(ARBVP_, point, POINT) ARB_FIELD(ARBVP_, size, SIZE)
                    ARB_FIELD(ARBVP_, pointsize, POINTSIZE) Named("s", ARBVP_S_COORD),
    Named("t", ARBVP_T_COORD), Named("r", ARBVP_R_COORD), Named("q", ARBVP_Q_COORD)};
static_assert(sizeof kVpFields / sizeof kVpFields[0] == 49 + 4, "vertex field keywords and coordinates");

constexpr auto kVpPunctuation = SortedByText(std::array{ARB_PUNCTUATION(ARBVP_)});

const ArbKeyword* FindSorted(const ArbKeyword* table, MUINT32 count, const char* text, MUINT32 length) {
    const std::string_view key(text, length);
    const ArbKeyword* end = table + count;
    const ArbKeyword* at = std::lower_bound(
        table, end, key, [](const ArbKeyword& k, std::string_view t) { return std::string_view(k.text) < t; });
    return at != end && std::string_view(at->text) == key ? at : nullptr;
}

}  // namespace

const ArbLanguage kArbFragmentLanguage = {
    "!!ARBfp1.0",
    ARBFP_FRAGMENT_PROGRAM_1_0,
    kFpWords.data(),
    kFpWords.size(),
    kFpFields,
    sizeof kFpFields / sizeof kFpFields[0],
    kFpPunctuation.data(),
    kFpPunctuation.size(),
    ARBFP_IDENTIFIER,
    ARBFP_INTCONSTANT,
    ARBFP_FLOATCONSTANT,
    ARBFP_XYZW_SWIZZLE,
    ARBFP_RGBA_SWIZZLE,
    ARBFP_DOT,
    ARBFP_DOUBLE_DOT,
    ARBFP_EXCLAMATION,
    ARBFP_LAST_TOKEN,
};

const ArbLanguage kArbVertexLanguage = {
    "!!ARBvp1.0",
    ARBVP_VERTEX_PROGRAM_1_0,
    kVpWords.data(),
    kVpWords.size(),
    kVpFields,
    sizeof kVpFields / sizeof kVpFields[0],
    kVpPunctuation.data(),
    kVpPunctuation.size(),
    ARBVP_IDENTIFIER,
    ARBVP_INTCONSTANT,
    ARBVP_FLOATCONSTANT,
    ARBVP_XYZW_SWIZZLE,
    0,
    ARBVP_DOT,
    ARBVP_DOUBLE_DOT,
    ARBVP_EXCLAMATION,
    ARBVP_LAST_TOKEN,
};

const ArbKeyword* ArbFindWord(const ArbLanguage& language, const char* text, MUINT32 length) {
    return FindSorted(language.words, language.wordCount, text, length);
}

const ArbKeyword* ArbFindPunctuation(const ArbLanguage& language, const char* text, MUINT32 length) {
    return FindSorted(language.punctuation, language.punctuationCount, text, length);
}
