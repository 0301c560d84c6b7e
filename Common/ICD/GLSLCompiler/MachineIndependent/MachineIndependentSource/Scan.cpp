// The lexer, the parse entry, and the pragma and extension handling that the
// preprocessor reaches through the parse's host.
//
// Matching follows a rule list with longest-match semantics: of the rules
// that match at the current position the longest match wins, and of equally
// long matches the earlier rule. The preprocessor hands one token text at a
// time followed by a blank, so every match ends inside the buffer.
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/Scan.h"

#include <limits.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <utility>

#include "Common/ICD/GLSLCompiler/MachineIndependent/preprocessor/Preprocessor.h"
#include "glsl/GlslGrammar.h"

static_assert(ATTRIBUTE == 258 && BOOLCONSTANT == 303 && FIELD_SELECTION == 304 && SEMICOLON == 336 &&
                  QUESTION == 349 && LAST_TOKEN == 350,
              "token codes are 255 plus the position in the grammar's symbol list");

namespace {

// ---------------------------------------------------------------------------
// Keywords and reserved words

enum : MUINT32 {
    KeywordSetsTypeName = 1,  // a type keyword: the next identifier is never a type name
    KeywordReserved = 2,      // reported as "Reserved word." and ends the token stream
    KeywordTrue = 4,
};

struct Keyword {
    const char* word;
    int token;
    MUINT32 flags;
};

constexpr Keyword kKeywords[] = {
    {"attribute", ATTRIBUTE, 0},
    {"const", CONST_QUAL, 0},
    {"uniform", UNIFORM, 0},
    {"varying", VARYING, 0},
    {"break", BREAK, 0},
    {"continue", CONTINUE, 0},
    {"do", DO, 0},
    {"for", FOR, 0},
    {"while", WHILE, 0},
    {"if", IF, 0},
    {"else", ELSE, 0},
    {"in", IN_QUAL, 0},
    {"out", OUT_QUAL, 0},
    {"inout", INOUT_QUAL, 0},
    {"float", FLOAT_TYPE, KeywordSetsTypeName},
    {"int", INT_TYPE, KeywordSetsTypeName},
    {"void", VOID_TYPE, KeywordSetsTypeName},
    {"bool", BOOL_TYPE, KeywordSetsTypeName},
    {"true", BOOLCONSTANT, KeywordTrue},
    {"false", BOOLCONSTANT, 0},
    {"discard", DISCARD, 0},
    {"return", RETURN, 0},
    {"mat2", MATRIX2, KeywordSetsTypeName},
    {"mat3", MATRIX3, KeywordSetsTypeName},
    {"mat4", MATRIX4, KeywordSetsTypeName},
    {"vec2", VEC2, KeywordSetsTypeName},
    {"vec3", VEC3, KeywordSetsTypeName},
    {"vec4", VEC4, KeywordSetsTypeName},
    {"ivec2", IVEC2, KeywordSetsTypeName},
    {"ivec3", IVEC3, KeywordSetsTypeName},
    {"ivec4", IVEC4, KeywordSetsTypeName},
    {"bvec2", BVEC2, KeywordSetsTypeName},
    {"bvec3", BVEC3, KeywordSetsTypeName},
    {"bvec4", BVEC4, KeywordSetsTypeName},
    {"sampler1D", SAMPLER1D, KeywordSetsTypeName},
    {"sampler2D", SAMPLER2D, KeywordSetsTypeName},
    {"sampler3D", SAMPLER3D, KeywordSetsTypeName},
    {"samplerCube", SAMPLERCUBE, KeywordSetsTypeName},
    {"sampler1DShadow", SAMPLER1DSHADOW, KeywordSetsTypeName},
    {"sampler2DShadow", SAMPLER2DSHADOW, KeywordSetsTypeName},
    {"sampler2DRect", SAMPLERRECTARB, KeywordSetsTypeName},
    {"sampler2DRectShadow", SAMPLERRECTSHADOWARB, KeywordSetsTypeName},
    {"struct", STRUCT, 0},
#define R7V_RESERVED(w) {w, 0, KeywordReserved},
    R7V_RESERVED("asm") R7V_RESERVED("class") R7V_RESERVED("union") R7V_RESERVED("enum") R7V_RESERVED("typedef")
        R7V_RESERVED("template") R7V_RESERVED("this") R7V_RESERVED("packed") R7V_RESERVED("goto") R7V_RESERVED("switch")
            R7V_RESERVED("default") R7V_RESERVED("inline") R7V_RESERVED("noinline") R7V_RESERVED("volatile")
                R7V_RESERVED("public") R7V_RESERVED("static") R7V_RESERVED("extern") R7V_RESERVED("external")
                    R7V_RESERVED("interface") R7V_RESERVED("long") R7V_RESERVED("short") R7V_RESERVED("double")
                        R7V_RESERVED("half") R7V_RESERVED("fixed") R7V_RESERVED("unsigned") R7V_RESERVED("input")
                            R7V_RESERVED("output") R7V_RESERVED("hvec2") R7V_RESERVED("hvec3") R7V_RESERVED("hvec4")
                                R7V_RESERVED("fvec2") R7V_RESERVED("fvec3") R7V_RESERVED("fvec4") R7V_RESERVED("dvec2")
                                    R7V_RESERVED("dvec3") R7V_RESERVED("dvec4") R7V_RESERVED("sampler3DRect")
                                        R7V_RESERVED("sizeof") R7V_RESERVED("cast") R7V_RESERVED("namespace")
                                            R7V_RESERVED("using")
#undef R7V_RESERVED
};
constexpr int kKeywordCount = static_cast<int>(sizeof(kKeywords) / sizeof(kKeywords[0]));
static_assert(kKeywordCount == 43 + 41, "43 keywords and 41 reserved words");

// The entries of a table grouped by the first character of their text, each
// group in table order, for a look-up of a few comparisons.
template <int n>
struct FirstCharIndex {
    unsigned char first[129];  // entries of character c: order[first[c] .. first[c + 1])
    unsigned char order[n];
};

template <class Entry, int n>
constexpr FirstCharIndex<n> BuildFirstCharIndex(const Entry (&table)[n], const char* Entry::*text) {
    FirstCharIndex<n> index{};
    int count[128] = {};
    for (const Entry& e : table) ++count[static_cast<unsigned char>((e.*text)[0])];
    int at = 0;
    for (int c = 0; c < 128; ++c) {
        index.first[c] = static_cast<unsigned char>(at);
        at += count[c];
    }
    index.first[128] = static_cast<unsigned char>(at);
    int fill[128] = {};
    for (int i = 0; i < n; ++i) {
        const int c = static_cast<unsigned char>((table[i].*text)[0]);
        index.order[index.first[c] + fill[c]++] = static_cast<unsigned char>(i);
    }
    return index;
}
constexpr FirstCharIndex<kKeywordCount> kKeywordIndex = BuildFirstCharIndex(kKeywords, &Keyword::word);

const Keyword* FindKeyword(const char* text, size_t length) {
    const unsigned c = static_cast<unsigned char>(text[0]);
    if (c >= 128) return nullptr;
    for (int i = kKeywordIndex.first[c]; i < kKeywordIndex.first[c + 1]; ++i) {
        const Keyword& k = kKeywords[kKeywordIndex.order[i]];
        if (strncmp(k.word, text, length) == 0 && k.word[length] == 0) return &k;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Operators and punctuation, longest first within each leading character.

enum : MUINT32 {
    PunctClearsTypeName = 1,
    PunctClearsTypeNameInArgs = 2,  // only while inside parentheses after a type
    PunctOpensParens = 4,
    PunctClosesParens = 8,
    PunctEntersFields = 16,
};

struct Punctuator {
    const char* text;
    int token;
    MUINT32 effect;
};

constexpr Punctuator kPunctuators[] = {
    {"<<=", LEFT_ASSIGN, 0},
    {">>=", RIGHT_ASSIGN, 0},
    {"+=", ADD_ASSIGN, 0},
    {"-=", SUB_ASSIGN, 0},
    {"*=", MUL_ASSIGN, 0},
    {"/=", DIV_ASSIGN, 0},
    {"%=", MOD_ASSIGN, 0},
    {"&=", AND_ASSIGN, 0},
    {"^=", XOR_ASSIGN, 0},
    {"|=", OR_ASSIGN, 0},
    {"++", INC_OP, 0},
    {"--", DEC_OP, 0},
    {"&&", AND_OP, 0},
    {"||", OR_OP, 0},
    {"^^", XOR_OP, 0},
    {"<=", LE_OP, 0},
    {">=", GE_OP, 0},
    {"==", EQ_OP, 0},
    {"!=", NE_OP, 0},
    {"<<", LEFT_OP, 0},
    {">>", RIGHT_OP, 0},
    {"<%", LEFT_BRACE, PunctClearsTypeName},
    {"%>", RIGHT_BRACE, 0},
    {"<:", LEFT_BRACKET, 0},
    {":>", RIGHT_BRACKET, 0},
    {";", SEMICOLON, PunctClearsTypeName},
    {"{", LEFT_BRACE, PunctClearsTypeName},
    {"}", RIGHT_BRACE, 0},
    {",", COMMA, PunctClearsTypeNameInArgs},
    {":", COLON, 0},
    {"=", EQUAL, PunctClearsTypeName},
    {"(", LEFT_PAREN, PunctClearsTypeName | PunctOpensParens},
    {")", RIGHT_PAREN, PunctClosesParens},
    {"[", LEFT_BRACKET, 0},
    {"]", RIGHT_BRACKET, 0},
    {".", DOT, PunctEntersFields},
    {"!", BANG, 0},
    {"-", DASH, 0},
    {"~", TILDE, 0},
    {"+", PLUS, 0},
    {"*", STAR, 0},
    {"/", SLASH, 0},
    {"%", PERCENT, 0},
    {"<", LEFT_ANGLE, 0},
    {">", RIGHT_ANGLE, 0},
    {"|", VERTICAL_BAR, 0},
    {"^", CARET, 0},
    {"&", AMPERSAND, 0},
    {"?", QUESTION, 0},
};
constexpr int kPunctuatorCount = static_cast<int>(sizeof(kPunctuators) / sizeof(kPunctuators[0]));
static_assert(kPunctuatorCount == 21 + 4 + 11 + 13,
              "21 operators, 4 digraphs, 11 punctuators and 13 one-character operators");
// The table's order holds within each leading character, so the first match
// of a character's group is the first match of the whole table.
constexpr FirstCharIndex<kPunctuatorCount> kPunctuatorIndex = BuildFirstCharIndex(kPunctuators, &Punctuator::text);
static_assert(kPunctuatorIndex.first[';' + 1] - kPunctuatorIndex.first[';'] == 1 &&
              kPunctuators[kPunctuatorIndex.order[kPunctuatorIndex.first['<']]].token == LEFT_ASSIGN);

// ---------------------------------------------------------------------------
// The process-wide lexer state.

struct LexerState {
    char buffer[LexerBufferSize + 2];  // the text and a terminating zero
    int position;                      // next character to match
    int end;                           // end of the text in the buffer
    bool fieldSelection;               // start condition: an identifier is a field
    const char* matchStart;            // the current match (yytext, yyleng)
    int matchLength;
    char matchText[LexerBufferSize + 1];
};

LexerState s_lexer;

bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(int c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsOctalDigit(int c) { return c >= '0' && c <= '7'; }
bool IsLetterOrDigit(int c) { return IsLetter(c) || IsDigit(c); }
bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The character at the current position plus offset; 0 past the text.
int Peek(int offset) {
    const int at = s_lexer.position + offset;
    return at < s_lexer.end ? static_cast<unsigned char>(s_lexer.buffer[at]) : 0;
}

// Makes the buffer hold text at the current position; false at the end of the input.
bool Refill() {
    if (s_lexer.position < s_lexer.end) return true;
    s_lexer.position = 0;
    s_lexer.end = 0;
    const int n = FillLexerInput(s_lexer.buffer, LexerBufferSize);
    if (n <= 0) {
        s_lexer.buffer[0] = 0;
        return false;
    }
    s_lexer.end = n < LexerBufferSize ? n : LexerBufferSize;
    s_lexer.buffer[s_lexer.end] = 0;
    return true;
}

// Releases what is left of the input: the next read starts afresh.
void ReleaseInput() {
    s_lexer.position = 0;
    s_lexer.end = 0;
    s_lexer.buffer[0] = 0;
}

void Match(int length) {
    s_lexer.matchStart = s_lexer.buffer + s_lexer.position;
    s_lexer.matchLength = length;
    s_lexer.position += length;
}

TString* NewPoolStringOfMatch() {
    void* pv = PoolNew(sizeof(TString));
    if (pv == nullptr) PoolExhausted();
    return ::new (pv) TString(s_lexer.matchStart, static_cast<size_t>(s_lexer.matchLength), TPoolAdapter<char>());
}

// Length of an exponent ("e" or "E", optional sign, digits) at offset, or 0.
int ExponentLength(int at) {
    const int c = Peek(at);
    if (c != 'e' && c != 'E') return 0;
    int n = 1;
    if (Peek(at + n) == '+' || Peek(at + n) == '-') ++n;
    if (!IsDigit(Peek(at + n))) return 0;
    while (IsDigit(Peek(at + n))) ++n;
    return n;
}

// The test is a template argument, so that it is inlined into the loop.
template <bool (*accept)(int)>
int RunLength(int at) {
    int n = 0;
    while (accept(Peek(at + n))) ++n;
    return n;
}

// The C locale for number conversion: the text of a shader means the same
// whatever locale the application runs in.
locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

MINT32 ConvertInteger(const char* text) {
    const long v = strtol(text, nullptr, 0);
    if (v > INT_MAX) return INT_MAX;  // saturates like a 32-bit conversion
    if (v < INT_MIN) return INT_MIN;
    return static_cast<MINT32>(v);
}

MFLOAT32 ConvertFloat(const char* text) {
    const locale_t c = CLocale();
    const double d = c != static_cast<locale_t>(nullptr) ? strtod_l(text, nullptr, c) : strtod(text, nullptr);
    return static_cast<MFLOAT32>(d);
}

void ReportAtCurrent(TParseHelper& context, const char* reason, const char* token) {
    context.reportError(static_cast<MUINT32>(CurrentLocation), reason, token, "%s", "");
    context.markErrorRecovered();
}

// An identifier is a type name when it names a structure and no type was
// just named (so that in "S s;" the second s is a plain identifier).
//
// The identifier is looked up by a key on the stack; one that names a symbol
// takes that symbol's own name string (the same text, never changed), and
// only the others get a string of their own in the pool. A long program
// reads its variables far more often than it declares them, and would
// otherwise leave a string in the pool for every use.
int IdentifierOrTypeName(TParserValue* value, TParseHelper& context) {
    TString key(s_lexer.matchStart, static_cast<size_t>(s_lexer.matchLength), TPoolAdapter<char>());
    TSymbol* symbol = context.symbols.find(key);
    if (symbol != nullptr && symbol->getName() == key) {
        value->text = &symbol->getName();
    } else {
        // The key moves into the pool: a long name's characters are not copied again.
        void* pv = PoolNew(sizeof(TString));
        if (pv == nullptr) PoolExhausted();
        value->text = ::new (pv) TString(std::move(key));
    }
    value->symbol = symbol;
    if (context.afterTypeName || symbol == nullptr) return IDENTIFIER;
    TVariable* variable = symbol->asVariable();
    if (variable == nullptr || !variable->isUserType()) return IDENTIFIER;
    context.afterTypeName = 1;
    return TYPE_NAME;
}

// A number at the current position (a digit, or "." and a digit).
int ScanNumber(TParserValue* value, TParseHelper& context) {
    const int digits = RunLength<IsDigit>(0);

    // Integer candidates (the earlier rule on equal length).
    int intLength = 0;
    bool hex = false, badOctal = false;
    if (Peek(0) == '0' && (Peek(1) == 'x' || Peek(1) == 'X') && IsHexDigit(Peek(2))) {
        intLength = 2 + RunLength<IsHexDigit>(2);
        hex = true;
    } else if (digits > 0) {
        intLength = digits;
        if (Peek(0) == '0' && digits > 1) badOctal = RunLength<IsOctalDigit>(1) != digits - 1;
    }

    // Floating candidates.
    int floatLength = 0;
    if (Peek(digits) == '.' && (digits > 0 || IsDigit(Peek(1)))) {
        const int fraction = digits + 1 + RunLength<IsDigit>(digits + 1);
        floatLength = fraction + ExponentLength(fraction);
    } else if (digits > 0) {
        const int exponent = ExponentLength(digits);
        if (exponent > 0) floatLength = digits + exponent;
    }

    if (floatLength > intLength) {
        Match(floatLength);
        value->floatValue = ConvertFloat(LexerMatchText());
        return FLOATCONSTANT;
    }
    Match(intLength);
    if (badOctal && !hex) {
        ReportAtCurrent(context, "Invalid Octal number.", LexerMatchText());
        return 0;
    }
    value->intValue = ConvertInteger(LexerMatchText());
    return INTCONSTANT;
}

int ScanPunctuator(TParseHelper& context) {
    const int c0 = Peek(0), c1 = Peek(1), c2 = Peek(2);
    if (c0 >= 128) return -1;
    for (int i = kPunctuatorIndex.first[c0]; i < kPunctuatorIndex.first[c0 + 1]; ++i) {
        const Punctuator& p = kPunctuators[kPunctuatorIndex.order[i]];
        const char* t = p.text;
        if (t[1] != 0 && t[1] != c1) continue;
        if (t[1] != 0 && t[2] != 0 && t[2] != c2) continue;
        Match(static_cast<int>(strlen(t)));
        if (p.effect & PunctClearsTypeName) context.afterTypeName = 0;
        if ((p.effect & PunctClearsTypeNameInArgs) && context.inTypeParens) context.afterTypeName = 0;
        if (p.effect & PunctOpensParens) context.inTypeParens = 1;
        if (p.effect & PunctClosesParens) context.inTypeParens = 0;
        if (p.effect & PunctEntersFields) s_lexer.fieldSelection = true;
        return p.token;
    }
    return -1;
}

// A character that matches no rule ends the token stream. Its line goes into
// the info log as it always has; the parse is also marked failed, so that
// text after it can never be dropped silently.
int UnknownCharacter(TParseHelper& context) {
    Match(1);
    context.sink.info.write("FLEX: Unknown char ");
    context.sink.info.write(LexerMatchText());
    context.sink.info.write("\n");
    context.markErrorRecovered();
    return 0;
}

// Skips a block comment after "/*"; false when the input ends inside it.
bool SkipBlockComment(TParserValue* value) {
    s_lexer.position += 2;
    int previous = 0;
    for (;;) {
        if (s_lexer.position >= s_lexer.end && !Refill()) return false;
        const int c = static_cast<unsigned char>(s_lexer.buffer[s_lexer.position++]);
        if (c == '\n') value->line += 1;
        if (previous == '*' && c == '/') return true;
        previous = c;
    }
}

// Skips a line comment after "//" up to the line end (left in the input).
void SkipLineComment() {
    for (;;) {
        if (s_lexer.position >= s_lexer.end && !Refill()) return;
        if (s_lexer.buffer[s_lexer.position] == '\n') return;
        ++s_lexer.position;
    }
}

int EndOfInput(TParseHelper& context) {
    context.afterEndOfInput = 1;
    ReleaseInput();
    return 0;
}

int ScanFieldSelection(TParserValue* value, TParseHelper& context) {
    for (;;) {
        if (s_lexer.position >= s_lexer.end && !Refill()) return EndOfInput(context);
        const int c = Peek(0);
        if (c == ' ' || c == '\t') {
            ++s_lexer.position;
            continue;
        }
        if (c == '/' && Peek(1) == '/') {
            SkipLineComment();
            continue;
        }
        if (!IsLetter(c)) return UnknownCharacter(context);
        Match(1 + RunLength<IsLetterOrDigit>(1));
        value->text = NewPoolStringOfMatch();
        s_lexer.fieldSelection = false;
        value->line = static_cast<MUINT32>(CurrentLocation);
        return FIELD_SELECTION;
    }
}

int ScanToken(TParserValue* value, TParseHelper& context) {
    for (;;) {
        if (s_lexer.position >= s_lexer.end && !Refill()) return EndOfInput(context);
        const int c = Peek(0);
        if (IsBlank(c)) {
            ++s_lexer.position;
            continue;
        }
        if (c == '/' && Peek(1) == '/') {
            SkipLineComment();
            continue;
        }
        if (c == '/' && Peek(1) == '*') {
            if (SkipBlockComment(value)) continue;
            context.reportError(static_cast<MUINT32>(CurrentLocation), "End of shader found before end of comment.", "",
                                "%s", "");
            context.markErrorRecovered();
            ReleaseInput();
            return 0;
        }

        if (IsLetter(c)) {
            Match(1 + RunLength<IsLetterOrDigit>(1));
            if (const Keyword* k = FindKeyword(s_lexer.matchStart, static_cast<size_t>(s_lexer.matchLength))) {
                if (k->flags & KeywordReserved) {
                    ReportAtCurrent(context, "Reserved word.", LexerMatchText());
                    return 0;
                }
                if (k->flags & KeywordSetsTypeName) context.afterTypeName = 1;
                if (k->token == BOOLCONSTANT) value->boolValue = (k->flags & KeywordTrue) ? 1 : 0;
                return k->token;
            }
            return IdentifierOrTypeName(value, context);
        }
        if (IsDigit(c) || (c == '.' && IsDigit(Peek(1)))) return ScanNumber(value, context);

        const int token = ScanPunctuator(context);
        if (token >= 0) return token;
        return UnknownCharacter(context);
    }
}

// Sets one of the optimize/debug flags from "name ( on|off )".
void HandleSwitchPragma(const char* const* texts, int count, MBOOL& flag, const char* const messages[4]) {
    if (count != 4) {
        PpMessage(messages[0]);
        return;
    }
    if (strcmp(texts[1], "(") != 0) {
        PpMessage(messages[1]);
        return;
    }
    if (strcmp(texts[2], "on") == 0) {
        flag = 1;
    } else if (strcmp(texts[2], "off") == 0) {
        flag = 0;
    } else {
        PpMessage(messages[2]);
        return;
    }
    if (strcmp(texts[3], ")") != 0) PpMessage(messages[3]);
}

}  // namespace

// ---------------------------------------------------------------------------

const char* LexerMatchText() {
    if (s_lexer.matchStart == nullptr) return "";
    int n = s_lexer.matchLength;
    if (n > LexerBufferSize) n = LexerBufferSize;
    memcpy(s_lexer.matchText, s_lexer.matchStart, static_cast<size_t>(n));
    s_lexer.matchText[n] = 0;
    return s_lexer.matchText;
}

void ResetLexerStart() { s_lexer.fieldSelection = false; }

void RestartLexerInput() {
    ReleaseInput();
    s_lexer.matchStart = nullptr;
    s_lexer.matchLength = 0;
}

int LexNextToken(TParserValue* value, TParseHelper& context) {
    if (s_lexer.fieldSelection) return ScanFieldSelection(value, context);
    const int token = ScanToken(value, context);
    if (token != DOT) value->line = static_cast<MUINT32>(CurrentLocation);
    return token;
}

void ReportSyntaxError(TParseHelper& context, const char* message) {
    const char* token;
    if (context.afterEndOfInput) {
        // A set of strings without any token (a prelude of directives only)
        // is not an error.
        if (cpp == nullptr || !cpp->tokensBeforeEnd) return;
        token = "pre-mature EOF";
    } else {
        token = LexerMatchText();
    }
    context.reportError(static_cast<MUINT32>(CurrentLocation), "syntax error", token, "%s", message);
    context.markErrorRecovered();
}

int ParseSourceStrings(const char* const* strings, const int* lengths, int count, TParseHelper& context) {
    if (count <= 0 || strings == nullptr) return 1;
    for (int i = 0; i < count; ++i) {
        if (strings[i] == nullptr) {
            context.reportError(0, "Null shader source string", "", "%s", "");
            context.markErrorRecovered();
            return 1;
        }
    }
    // Lengths only confirm the strings: the text of each runs to its zero.
    // A negative length (the usual "zero-terminated" mark) is no reason to
    // skip the text.
    const int firstLength = static_cast<int>(strnlen(strings[0], INT_MAX));
    if (lengths == nullptr) lengths = &firstLength;

    LexerHost host(context);
    if (!PpBeginSourceStrings(strings, lengths, count, &host)) {
        cpp->parseContext = nullptr;
        context.reportError(0, "INTERNAL ERROR", "", "%s", "out of memory reading the shader");
        context.markErrorRecovered();
        return 1;
    }
    RestartLexerInput();
    context.afterEndOfInput = 0;

    RunGrammarParser(context);

    // The host lives in this frame only.
    cpp->parseContext = nullptr;
    if (cpp->compileError || context.errorRecovered || context.errorCount >= 1) return 1;
    return 0;
}

// ---------------------------------------------------------------------------

// Any other pragma "name(value)" goes into the compilation's pragma table,
// the value being the tokens between the parentheses ("" for "name" and
// "name()"); a later pragma of the same name replaces the value.
static void RecordPragma(TParseHelper& context, const char* const* texts, int count) {
    TString value;
    if (count >= 3 && strcmp(texts[1], "(") == 0 && strcmp(texts[count - 1], ")") == 0) {
        for (int i = 2; i < count - 1; ++i) value += texts[i];
    }
    context.pragmas[TString(texts[0])] = value;
}

void HandlePragmaTokens(TParseHelper& context, const char* const* texts, int count) {
    static const char* const kOptimize[4] = {
        "optimize pragma syntax is incorrect",
        "\"(\" expected after 'optimize' keyword",
        "\"on\" or \"off\" expected after '(' for 'optimize' pragma",
        "\")\" expected to end 'optimize' pragma",
    };
    static const char* const kDebug[4] = {
        "debug pragma syntax is incorrect",
        "\"(\" expected after 'debug' keyword",
        "\"on\" or \"off\" expected after '(' for 'debug' pragma",
        "\")\" expected to end 'debug' pragma",
    };
    if (count <= 0 || texts == nullptr) return;
    if (strcmp(texts[0], "optimize") == 0)
        HandleSwitchPragma(texts, count, context.pragmaOptimize, kOptimize);
    else if (strcmp(texts[0], "debug") == 0)
        HandleSwitchPragma(texts, count, context.pragmaDebug, kDebug);
    else
        RecordPragma(context, texts, count);
}

MUINT32 ParseExtensionBehavior(const char* word) {
    static const char* const kWords[] = {"require", "enable", "warn", "disable"};
    static_assert(ExtensionRequire == 0 && ExtensionEnable == 1 && ExtensionWarn == 2 && ExtensionDisable == 3);
    for (MUINT32 i = 0; i < 4; ++i)
        if (strcmp(word, kWords[i]) == 0) return i;
    char message[256];
    snprintf(message, sizeof message, "behavior '%s' is not supported", word);
    PpMessage(message);
    return ExtensionDisable;
}

void UpdateExtensionBehavior(TParseHelper& context, const char* name, const char* behavior) {
    const MUINT32 mode = ParseExtensionBehavior(behavior);
    if (strcmp(name, "all") == 0) {
        if (mode == ExtensionRequire || mode == ExtensionEnable) {
            PpMessage("extension 'all' cannot have 'require' or 'enable' behavior");
            return;
        }
        for (auto& entry : context.extensionModes) entry.second = mode;
        return;
    }
    auto it = context.extensionModes.find(TString(name));
    if (it != context.extensionModes.end()) {
        it->second = mode;
        return;
    }
    char message[256];
    snprintf(message, sizeof message, "extension '%s' is not supported", name);
    if (mode == ExtensionRequire)
        PpMessage(message);
    else
        PpWarning(message);
}
