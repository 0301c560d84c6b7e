// The scanners of both languages: tokens, values, locations, the field and
// comment states, numbers, errors, and the raw skip after a syntax error.
#include <math.h>

#include "ArbFpLangGrammar.h"
#include "ArbVpLangGrammar.h"
#include "Common/ICD/ArbTranslator/ArbScannerSupport.h"
#include "tests/arb/ArbTestSupport.h"

using namespace arbtest;

namespace {

// One scanned token in a form that rows can list: the code plus a printable value. The whole
// semantic value is kept beside them for tests that look at slots or locations.
struct Token {
    int code;
    std::string value;  // a number, an interned text, or empty
    ArbSemanticValue full;
    // The full value is left out on purpose: the expected tokens built by T hold zeros there and
    // would otherwise never match a scanned one.
    bool operator==(const Token& o) const { return code == o.code && value == o.value; }
};
// Lets a failed comparison of token lists print readable code and value pairs.
std::ostream& operator<<(std::ostream& os, const Token& t) { return os << t.code << ":" << t.value; }

// Runs a scanner of the language over text, on a translator of that language.
class Scanner {
public:
    Scanner(Lang lang, const std::string& text) : lang(lang) {
        translator = static_cast<ArbTranslator*>(Make(lang));
        if (lang == Lang::Fragment) {
            ArbFpLang_lex_init_extra(translator, &scanner);
            // The length is passed explicitly, so an input with a zero byte in the middle reaches
            // the scanner whole.
            ArbFpLang_ScanText(text.data(), static_cast<int>(text.size()), scanner);
        } else {
            ArbVpLang_lex_init_extra(translator, &scanner);
            ArbVpLang_ScanText(text.data(), static_cast<int>(text.size()), scanner);
        }
    }
    // The scanner refers to the translator it was initialised with, so it is destroyed first.
    ~Scanner() {
        if (lang == Lang::Fragment)
            ArbFpLang_lex_destroy(scanner);
        else
            ArbVpLang_lex_destroy(scanner);
        delete translator;
    }
    Token Next() {
        ArbSemanticValue v{};
        ArbSourceLocation loc{};
        const int code = lang == Lang::Fragment ? ArbFpLang_lex(&v, &loc, scanner) : ArbVpLang_lex(&v, &loc, scanner);
        Token t{code, "", v};
        const int intCode = lang == Lang::Fragment ? int{ARBFP_INTCONSTANT} : int{ARBVP_INTCONSTANT};
        const int floatCode = lang == Lang::Fragment ? int{ARBFP_FLOATCONSTANT} : int{ARBVP_FLOATCONSTANT};
        // Slot 0 is read as text only for these codes; for other tokens the value stays empty. The
        // RGBA swizzle is a token of the fragment language alone.
        const bool interned = lang == Lang::Fragment
                                  ? code == ARBFP_IDENTIFIER || code == ARBFP_XYZW_SWIZZLE || code == ARBFP_RGBA_SWIZZLE
                                  : code == ARBVP_IDENTIFIER || code == ARBVP_XYZW_SWIZZLE;
        if (code == intCode) t.value = std::to_string(v.slot[0].n);
        if (code == floatCode) {
            char b[32];
            // With %g the text is short and stable: 1e5 becomes "100000" and .5E-1 becomes "0.05".
            snprintf(b, sizeof b, "%g", static_cast<double>(v.slot[0].f));
            t.value = b;
        }
        if (interned) t.value = v.slot[0].text;
        return t;
    }
    std::vector<Token> All() {
        std::vector<Token> out;
        // Code 0 ends the list and is not stored. A lexical error ends the stream with 0 as well,
        // so only the log tells it from a normal end.
        for (Token t = Next(); t.code != 0; t = Next()) out.push_back(t);
        return out;
    }
    // Returns 1 when a semicolon was found and consumed, 0 when the input ended first.
    int Skip() {
        return lang == Lang::Fragment ? ArbFpLang_SkipToSemicolon(scanner) : ArbVpLang_SkipToSemicolon(scanner);
    }
    std::string Log() const { return translator->GetInfoLog(); }

    Lang lang;
    ArbTranslator* translator = nullptr;
    void* scanner = nullptr;
};

struct ScanRow {
    Lang lang;
    // A std::string rather than a char pointer, because some rows contain a zero byte and give
    // their length.
    std::string input;
    std::vector<Token> tokens;
    const char* error;  // the lexical error that ends the stream, or null
};

Token T(int code, std::string value = "") { return {code, value, {}}; }

const Lang F = Lang::Fragment;
const Lang V = Lang::Vertex;

class ArbScannerTest : public ArbTest {};

TEST_F(ArbScannerTest, TokensAndValues) {
    // The rows pin down how the longest match decides. 1..2 is two integers around a double dot,
    // not 1. and .2, while 1.5..2 starts with a float. A leading 0 means octal, so 010 is 8 and 09
    // is an error, yet 08.5 is the float 8.5. An integer too large for the type is clamped to
    // 2147483647. Field names count only after a dot, and a comment in between does not end that
    // state. Words that only one language knows are identifiers in the other.
    const ScanRow rows[] = {
        {F,
         "ABS_SAT R0, R1;",
         {T(ARBFP_ABS_SAT), T(ARBFP_IDENTIFIER, "R0"), T(ARBFP_COMMA), T(ARBFP_IDENTIFIER, "R1"), T(ARBFP_SEMICOLON)},
         nullptr},
        {V, "ABS_SAT R0", {T(ARBVP_IDENTIFIER, "ABS_SAT"), T(ARBVP_IDENTIFIER, "R0")}, nullptr},
        {F, "ABSX abs", {T(ARBFP_IDENTIFIER, "ABSX"), T(ARBFP_IDENTIFIER, "abs")}, nullptr},
        {F,
         "c[0..3]",
         {T(ARBFP_IDENTIFIER, "c"), T(ARBFP_LEFT_BRACKET), T(ARBFP_INTCONSTANT, "0"), T(ARBFP_DOUBLE_DOT),
          T(ARBFP_INTCONSTANT, "3"), T(ARBFP_RIGHT_BRACKET)},
         nullptr},
        {F, "1.5..2", {T(ARBFP_FLOATCONSTANT, "1.5"), T(ARBFP_DOUBLE_DOT), T(ARBFP_INTCONSTANT, "2")}, nullptr},
        {F, "1..2", {T(ARBFP_INTCONSTANT, "1"), T(ARBFP_DOUBLE_DOT), T(ARBFP_INTCONSTANT, "2")}, nullptr},
        {F,
         "010 0x1F 0X1f..",
         {T(ARBFP_INTCONSTANT, "8"), T(ARBFP_INTCONSTANT, "31"), T(ARBFP_INTCONSTANT, "31"), T(ARBFP_DOUBLE_DOT)},
         nullptr},
        {F, "09", {}, "Invalid Octal number."},
        {F, "0189", {}, "Invalid Octal number."},
        {F, "08.5", {T(ARBFP_FLOATCONSTANT, "8.5")}, nullptr},
        {F,
         "1e5 .5E-1 1e",
         {T(ARBFP_FLOATCONSTANT, "100000"), T(ARBFP_FLOATCONSTANT, "0.05"), T(ARBFP_INTCONSTANT, "1"),
          T(ARBFP_IDENTIFIER, "e")},
         nullptr},
        {F, "0x", {T(ARBFP_INTCONSTANT, "0"), T(ARBFP_IDENTIFIER, "x")}, nullptr},
        {V, "4294967296", {T(ARBVP_INTCONSTANT, "2147483647")}, nullptr},
        {F,
         "<% %> <: :>",
         {T(ARBFP_LEFT_BRACE), T(ARBFP_RIGHT_BRACE), T(ARBFP_LEFT_BRACKET), T(ARBFP_RIGHT_BRACKET)},
         nullptr},
        {F,
         "state.matrix.program[0]",
         {T(ARBFP_STATE_FIELD), T(ARBFP_DOT), T(ARBFP_MATRIX_FIELD), T(ARBFP_DOT), T(ARBFP_PROGRAM_MATRIX_FIELD),
          T(ARBFP_LEFT_BRACKET), T(ARBFP_INTCONSTANT, "0"), T(ARBFP_RIGHT_BRACKET)},
         nullptr},
        {V,
         "program.env[0]",
         {T(ARBVP_PROGRAM_FIELD), T(ARBVP_DOT), T(ARBVP_ENV_FIELD), T(ARBVP_LEFT_BRACKET), T(ARBVP_INTCONSTANT, "0"),
          T(ARBVP_RIGHT_BRACKET)},
         nullptr},
        {F, "result.# a comment\ncolor", {T(ARBFP_RESULT_FIELD), T(ARBFP_DOT), T(ARBFP_COLOR_FIELD)}, nullptr},
        {F, "R0.col", {T(ARBFP_IDENTIFIER, "R0"), T(ARBFP_DOT)}, "Unknown char"},
        {F,
         "R0.xyzwx",
         {T(ARBFP_IDENTIFIER, "R0"), T(ARBFP_DOT), T(ARBFP_XYZW_SWIZZLE, "xyzw"), T(ARBFP_IDENTIFIER, "x")},
         nullptr},
        {F,
         "R0.bar R0.xr",
         {T(ARBFP_IDENTIFIER, "R0"), T(ARBFP_DOT), T(ARBFP_RGBA_SWIZZLE, "bar"), T(ARBFP_IDENTIFIER, "R0"),
          T(ARBFP_DOT), T(ARBFP_XYZW_SWIZZLE, "x"), T(ARBFP_IDENTIFIER, "r")},
         nullptr},
        {F,
         "a.colorx",
         {T(ARBFP_IDENTIFIER, "a"), T(ARBFP_DOT), T(ARBFP_COLOR_FIELD), T(ARBFP_IDENTIFIER, "x")},
         nullptr},
        {V,
         "a.r a.q",
         {T(ARBVP_IDENTIFIER, "a"), T(ARBVP_DOT), T(ARBVP_R_COORD), T(ARBVP_IDENTIFIER, "a"), T(ARBVP_DOT),
          T(ARBVP_Q_COORD)},
         nullptr},
        {V, "a.g", {T(ARBVP_IDENTIFIER, "a"), T(ARBVP_DOT)}, "Unknown char"},
        {F, "1DX", {T(ARBFP_TEXTURE_1D), T(ARBFP_IDENTIFIER, "X")}, nullptr},
        {V, "1DX", {T(ARBVP_INTCONSTANT, "1"), T(ARBVP_IDENTIFIER, "DX")}, nullptr},
        {F, "texture SHADOWRECT", {T(ARBFP_TEXTURE_UNIT), T(ARBFP_TEXTURE_SHADOWRECT)}, nullptr},
        {V, "texture", {T(ARBVP_IDENTIFIER, "texture")}, nullptr},
        {V,
         "!!ARBfp1.0",
         {T(ARBVP_EXCLAMATION), T(ARBVP_EXCLAMATION), T(ARBVP_IDENTIFIER, "ARBfp1"), T(ARBVP_FLOATCONSTANT, "0")},
         nullptr},
        {F,
         "!!ARBfp1.0 !!ARBvp1.0",
         {T(ARBFP_FRAGMENT_PROGRAM_1_0), T(ARBFP_EXCLAMATION), T(ARBFP_EXCLAMATION), T(ARBFP_IDENTIFIER, "ARBvp1"),
          T(ARBFP_FLOATCONSTANT, "0")},
         nullptr},
        {F, std::string("A\0B", 3), {T(ARBFP_IDENTIFIER, "A")}, "Unknown char"},
        {F, std::string("A #\0x\nB", 7), {T(ARBFP_IDENTIFIER, "A"), T(ARBFP_IDENTIFIER, "B")}, nullptr},
        {F, "A # a comment at the very end", {T(ARBFP_IDENTIFIER, "A")}, nullptr},
        {F, "a\"b", {T(ARBFP_IDENTIFIER, "a")}, "Unknown char"},
        {V, "$a_1 _$", {T(ARBVP_IDENTIFIER, "$a_1"), T(ARBVP_IDENTIFIER, "_$")}, nullptr},
    };
    for (const ScanRow& row : rows) {
        SCOPED_TRACE(row.input);
        // Each row gets its own translator, so no message carries over from the row before.
        Scanner s(row.lang, row.input);
        EXPECT_EQ(s.All(), row.tokens);
        if (row.error != nullptr) {
            EXPECT_NE(s.Log().find(row.error), std::string::npos) << s.Log();
        } else {
            // An empty log shows that the tokens ended at the end of the input and not at an
            // error.
            EXPECT_EQ(s.Log(), "");
        }
    }
}

TEST_F(ArbScannerTest, OpcodeTargetAndKeywordValues) {
    Scanner s(F, "ABS_SAT TXB SHADOW2D fragment color");
    const Token abs = s.Next();
    // An opcode carries its token code in slot 0, the operation in slot 1 and the saturation flag
    // in slot 2, which is 1 for ABS_SAT and 0 for TXB.
    EXPECT_EQ(abs.full.slot[0].n, ARBFP_ABS_SAT);
    EXPECT_EQ(abs.full.slot[1].n, ArbOpABS);
    EXPECT_EQ(abs.full.slot[2].n, 1);
    const Token txb = s.Next();
    EXPECT_EQ(txb.full.slot[1].n, ArbOpTXB);
    EXPECT_EQ(txb.full.slot[2].n, 0);
    const Token target = s.Next();
    // For a texture target slot 1 holds the token code, not an operation, and slot 4 the target.
    EXPECT_EQ(target.full.slot[1].n, ARBFP_TEXTURE_SHADOW2D);
    EXPECT_EQ(target.full.slot[4].n, ArbTargetShadow2D);
    const Token fragment = s.Next();
    // A keyword keeps its text in slot 0 next to its token code in slot 1.
    EXPECT_STREQ(fragment.full.slot[0].text, "fragment");
    EXPECT_EQ(fragment.full.slot[1].n, ARBFP_FRAGMENT_FIELD);
    EXPECT_EQ(s.Next().code, ARBFP_IDENTIFIER);  // "color" outside the field state
}

TEST_F(ArbScannerTest, Locations) {
    Scanner s(F, "A\n  BC\tc[0..3]");
    // The locations are read from the semantic value, not from the separate location argument that
    // Next passes.
    const ArbSourceLocation a = s.Next().full.loc;
    EXPECT_EQ(a.firstLine, 1);
    EXPECT_EQ(a.firstColumn, 1);
    EXPECT_EQ(a.firstChar, 1);
    const ArbSourceLocation bc = s.Next().full.loc;
    EXPECT_EQ(bc.firstLine, 2);
    EXPECT_EQ(bc.firstColumn, 3);
    // Characters are counted through the whole text from 1, newline included: A is 1, the newline
    // 2, two blanks 3 and 4, so B is 5. Columns restart on each line.
    EXPECT_EQ(bc.firstChar, 5);
    EXPECT_EQ(bc.lastColumn, 4);
    EXPECT_EQ(bc.lastChar, 6);
    // Steps over c and the left bracket, characters 8 and 9.
    s.Next();
    s.Next();
    const ArbSourceLocation zero = s.Next().full.loc;  // the 0 of 0..3 covers one character
    EXPECT_EQ(zero.firstChar, 10);
    EXPECT_EQ(zero.lastChar, 10);
    // Reads to the end so that the translator's counters cover the whole input: the right bracket
    // is character 14, with the tab counted as one.
    for (Token t = s.Next(); t.code != 0; t = s.Next()) {
    }
    EXPECT_EQ(s.translator->characterNumber, 14);
    EXPECT_EQ(s.translator->line, 2);
}

TEST_F(ArbScannerTest, EndOfInputSitsOnePastTheLastColumn) {
    Scanner s(F, "AB");
    s.Next();
    const Token end = s.Next();
    EXPECT_EQ(end.code, 0);
    // The end token is empty, so its first column lies one past its last: AB fills columns 1 and
    // 2, which gives first 3 and last 2.
    EXPECT_EQ(end.full.loc.firstColumn, 3);
    EXPECT_EQ(end.full.loc.lastColumn, 2);
}

TEST_F(ArbScannerTest, SkipToSemicolon) {
    Scanner s(F, "X a b; MOV");
    s.Next();
    EXPECT_EQ(s.Skip(), 1);
    // The semicolon is consumed by the skip, so scanning resumes at the next statement.
    EXPECT_EQ(s.Next().code, ARBFP_MOV);
    // Skipped characters are counted too: the semicolon is character 6 and MOV covers 8 to 10.
    EXPECT_EQ(s.translator->characterNumber, 10);

    Scanner none(V, "X a b");
    none.Next();
    EXPECT_EQ(none.Skip(), 0);
}

TEST_F(ArbScannerTest, TokenEcho) {
    Scanner s(F, "MOV r");
    s.translator->SetTokenEcho(1);
    testing::internal::CaptureStdout();
    s.All();
    // The blank between the tokens is echoed as well, so the output equals the input.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "MOV r");
}

}  // namespace
