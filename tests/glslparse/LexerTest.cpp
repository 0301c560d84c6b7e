// The lexer over preprocessed text: token codes, token values, the type-name
// decision, numbers, operators and digraphs, and the words and characters
// that end the token stream.
#include <limits.h>
#include <string.h>

#include <memory>

#include "ParseFixture.h"
#include "glsl/GlslGrammar.h"

namespace {

// One lexer step. afterTypeName is copied from the context right after the token was read, because
// the next token may change it and the context keeps just the latest state.
struct Lexed {
    int token;
    TParserValue value;
    MBOOL afterTypeName;
};

class LexerTest : public ParseTest {
protected:
    std::vector<Lexed> Lex(const char* text) {
        // The host is made anew on each call because it is bound to the current context, and some
        // tests replace that context between texts.
        host = std::make_unique<LexerHost>(*context);
        sources = {text};
        EXPECT_EQ(PpBeginSourceStrings(sources.data(), nullptr, 1, host.get()), 1);
        // The lexer's input and start state are not part of the context, so they are reset here;
        // otherwise what one text left behind could affect the next.
        RestartLexerInput();
        ResetLexerStart();
        std::vector<Lexed> out;
        // The limit keeps a lexer that fails to reach its end from looping forever. The closing 0
        // is stored before the loop ends, so a text of two tokens gives three entries.
        for (int guard = 0; guard < 1000; ++guard) {
            TParserValue v{};
            const int token = LexNextToken(&v, *context);
            out.push_back({token, v, context->afterTypeName});
            if (token == 0) break;
        }
        // Takes the context out of the global preprocessor state once the text is read, since a
        // later MakeContext may replace the object it points to.
        cpp->parseContext = nullptr;
        return out;
    }
    std::vector<int> Codes(const char* text) {
        std::vector<int> codes;
        for (const Lexed& l : Lex(text)) codes.push_back(l.token);
        return codes;
    }

    std::unique_ptr<LexerHost> host;
};

// The rows use plain numbers so that they pin the order of the grammar's symbol list. Yacc-style
// grammars number tokens from 258 upwards in declaration order, so a token inserted early in the
// list shifts the later codes and breaks these rows.
TEST_F(LexerTest, TokenCodesFollowTheGrammarsSymbolList) {
    struct Case {
        const char* text;
        std::vector<int> codes;
    } cases[] = {
        {"attribute const uniform varying", {258, 259, 286, 287, 0}},
        {"break continue do for while if else discard return", {263, 264, 265, 267, 290, 268, 266, 269, 270, 0}},
        {"in out inout struct void", {283, 284, 285, 288, 289, 0}},
        {"float int bool vec2 vec3 vec4 bvec2 bvec3 bvec4 ivec2 ivec3 ivec4 mat2 mat3 mat4",
         {261, 262, 260, 277, 278, 279, 271, 272, 273, 274, 275, 276, 280, 281, 282, 0}},
        {"sampler1D sampler2D sampler3D samplerCube sampler1DShadow sampler2DShadow sampler2DRect "
         "sampler2DRectShadow",
         {291, 292, 293, 294, 295, 296, 297, 298, 0}},
        {"+= -= *= /= %= <<= >>= &= ^= |= ++ -- && || ^^ <= >= == != << >>",
         {318, 325, 316, 317, 319, 320, 321, 322, 323, 324, 307, 308, 313, 314, 315, 309, 310, 311, 312, 305, 306, 0}},
        {"; { } , : = ( ) [ ] ! - ~ + * / % < > | ^ & ?", {336, 330, 331, 333, 334, 335, 326, 327, 328, 329, 337, 338,
                                                           339, 340, 341, 342, 343, 344, 345, 346, 347, 348, 349, 0}},
        // Digraphs stand for braces and brackets.
        {"<% %> <: :>", {LEFT_BRACE, RIGHT_BRACE, LEFT_BRACKET, RIGHT_BRACKET, 0}},
        // A longer word is an identifier; "f" after a number is its own identifier.
        {"intx vec4_ 0.5f", {IDENTIFIER, IDENTIFIER, FLOATCONSTANT, IDENTIFIER, 0}},
        {"v.xyz.x", {IDENTIFIER, DOT, FIELD_SELECTION, DOT, FIELD_SELECTION, 0}},
    };
    // After a dot a word is returned as FIELD_SELECTION and not looked up as an identifier, so
    // v.xyz.x alternates between DOT and FIELD_SELECTION. The log is checked once after the loop
    // and must be empty for the rows together.
    for (const Case& c : cases) EXPECT_EQ(Codes(c.text), c.codes) << c.text;
    EXPECT_EQ(Info(), "");
}

TEST_F(LexerTest, NumbersAndTheirValues) {
    struct IntCase {
        const char* text;
        MINT32 value;
    } ints[] = {{"0x1F", 31}, {"0XfF", 255}, {"017", 15}, {"0", 0}, {"65536", 65536}, {"2147483647", INT_MAX}};
    // The prefix picks the base: 0x1F is 16 + 15 = 31 and 017 is 8 + 7 = 15, while 2147483647 is
    // the largest value the signed field can hold. The end token right after it shows that the
    // text was taken as one number.
    for (const IntCase& c : ints) {
        std::vector<Lexed> l = Lex(c.text);
        ASSERT_EQ(l[0].token, INTCONSTANT) << c.text;
        EXPECT_EQ(l[0].value.intValue, c.value) << c.text;
        EXPECT_EQ(l[1].token, 0);
    }
    struct FloatCase {
        const char* text;
        float value;
    } floats[] = {{"1e3", 1000.0f}, {"1.", 1.0f}, {".5", 0.5f}, {"1.5e-2", 0.015f}, {"09.5", 9.5f}, {"2E+1", 20.0f}};
    // The point turns 09.5 into a decimal number, although its leading zero would otherwise start
    // an octal one, where 9 is not a digit. The values are compared exactly, so the conversion
    // must give the same float as the C++ literal.
    for (const FloatCase& c : floats) {
        std::vector<Lexed> l = Lex(c.text);
        ASSERT_EQ(l[0].token, FLOATCONSTANT) << c.text;
        EXPECT_EQ(l[0].value.floatValue, c.value) << c.text;
        EXPECT_EQ(l[1].token, 0);
    }
    EXPECT_EQ(Info(), "");
}

TEST_F(LexerTest, BooleansAndLocations) {
    std::vector<Lexed> l = Lex("true\nfalse");
    // Two words and the end token. The newline between them yields no token but moves the line
    // stored with the second word to 2.
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].token, BOOLCONSTANT);
    EXPECT_EQ(l[0].value.boolValue, 1);
    EXPECT_EQ(l[0].value.line, 1u);
    EXPECT_EQ(l[1].value.boolValue, 0);
    EXPECT_EQ(l[1].value.line, 2u);
}

TEST_F(LexerTest, TypeNamesAndTheFlagsThatDecideThem) {
    // vec4 v; sets afterTypeName and the semicolon clears it.
    std::vector<Lexed> l = Lex("vec4 v;");
    EXPECT_EQ(l[0].token, VEC4);
    EXPECT_TRUE(l[0].afterTypeName);
    EXPECT_EQ(l[1].token, IDENTIFIER);
    ASSERT_NE(l[1].value.text, nullptr);
    EXPECT_EQ(*l[1].value.text, "v");
    EXPECT_EQ(l[1].value.symbol, nullptr);
    EXPECT_FALSE(l[2].afterTypeName);

    // A structure name is a type name unless a type was just named.
    TType structType(BasicStruct);
    TVariable* pS = new TVariable(NewPoolString("S"), structType, 1);
    ASSERT_TRUE(symbols->insert(pS));
    // The flag lives in the context and carries over from one text to the next. Left set, it would
    // make the first S an identifier.
    context->afterTypeName = 0;
    l = Lex("S s; S");
    EXPECT_EQ(l[0].token, TYPE_NAME);
    EXPECT_EQ(l[0].value.symbol, pS);
    EXPECT_EQ(l[1].token, IDENTIFIER);
    // The first S sets the flag, so s is an identifier; the semicolon at index 2 clears it, and
    // the second S is a type name again.
    EXPECT_EQ(l[3].token, TYPE_NAME);

    // Inside parentheses a comma ends the type, outside it does not.
    context->afterTypeName = 0;
    // Inside the parentheses the comma after a clears the flag, so S is a type name and b its
    // parameter. After float c the comma leaves the flag set, as in a list of declarations, so the
    // last S is read as a new variable name.
    EXPECT_EQ(Codes("(float a, S b) float c, S"),
              (std::vector<int>{LEFT_PAREN, FLOAT_TYPE, IDENTIFIER, COMMA, TYPE_NAME, IDENTIFIER, RIGHT_PAREN,
                                FLOAT_TYPE, IDENTIFIER, COMMA, IDENTIFIER, 0}));
}

// An identifier that names a symbol carries that symbol's own name string;
// any other gets a string of its own, whose text outlives the tokens after
// it (a name longer than the short-string room included).
TEST_F(LexerTest, IdentifierTextIsTheSymbolsNameOrItsOwn) {
    TVariable* pShort = new TVariable(NewPoolString("v"), TType(BasicFloat));
    TVariable* pLong = new TVariable(NewPoolString("aRatherLongVariableName"), TType(BasicFloat));
    ASSERT_TRUE(symbols->insert(pShort));
    ASSERT_TRUE(symbols->insert(pLong));
    const std::vector<Lexed> l = Lex("v aRatherLongVariableName w anUndeclaredLongIdentifier v;");
    // Five names, the semicolon and the end token. The strings are examined after the whole text
    // has been read, so a shared buffer that later tokens overwrite would be caught.
    ASSERT_EQ(l.size(), 7u);
    const struct {
        const char* text;
        const TVariable* symbol;
    } kExpected[] = {{"v", pShort},
                     {"aRatherLongVariableName", pLong},
                     {"w", nullptr},
                     {"anUndeclaredLongIdentifier", nullptr},
                     {"v", pShort}};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(kExpected[i].text);
        EXPECT_EQ(l[i].token, IDENTIFIER);
        ASSERT_NE(l[i].value.text, nullptr);
        EXPECT_EQ(*l[i].value.text, kExpected[i].text);
        EXPECT_EQ(l[i].value.symbol, kExpected[i].symbol);
        // Compares addresses, not text: a known name points to the symbol's own string and no copy
        // is made.
        if (kExpected[i].symbol != nullptr) EXPECT_EQ(l[i].value.text, &kExpected[i].symbol->getName());
    }
    EXPECT_NE(l[2].value.text, l[3].value.text);
}

TEST_F(LexerTest, WordsAndCharactersThatEndTheTokenStream) {
    struct Case {
        const char* text;
        std::vector<int> codes;
        const char* log;
    } cases[] = {
        {"float double", {FLOAT_TYPE, 0}, "ERROR: 0:1: 'double' : Reserved word. \n"},
        {"sampler3DRect", {0}, "ERROR: 0:1: 'sampler3DRect' : Reserved word. \n"},
        {"x 08", {IDENTIFIER, 0}, "ERROR: 0:1: '08' : Invalid Octal number. \n"},
        {"0 098", {INTCONSTANT, 0}, "ERROR: 0:1: '098' : Invalid Octal number. \n"},
        {"a @ b", {IDENTIFIER, 0}, "FLEX: Unknown char @\n"},
    };
    for (const Case& c : cases) {
        // A new context for each row, since errorRecovered and the log would otherwise keep the
        // result of the row before.
        MakeContext(LanguageFragment);
        // Tokens before the bad word are still delivered, then the stream ends with 0, so "a @ b"
        // gives one identifier and b is not reached. In "0 098" the lone 0 is a valid number and
        // 098 is not, because 9 and 8 are no octal digits.
        EXPECT_EQ(Codes(c.text), c.codes) << c.text;
        if (c.log != nullptr) {
            EXPECT_EQ(Info(), c.log) << c.text;
        }
        // Every one of them fails the compilation.
        EXPECT_TRUE(context->errorRecovered) << c.text;
    }
}

TEST_F(LexerTest, PragmasSetTheContextsFlags) {
    struct Case {
        const char* text;
        MBOOL optimize, debug;
        const char* log;
    } cases[] = {
        {"#pragma optimize(off)\n", 0, 0, ""},
        {"#pragma debug(on)\n#pragma optimize(on)\n", 1, 1, ""},
        {"#pragma optimize(off\n", 1, 0, "ERROR: 0:1: '' :  optimize pragma syntax is incorrect\n"},
        {"#pragma optimize[off)\n", 1, 0, "ERROR: 0:1: '' :  \"(\" expected after 'optimize' keyword\n"},
        {"#pragma debug(maybe)\n", 1, 0, "ERROR: 0:1: '' :  \"on\" or \"off\" expected after '(' for 'debug' pragma\n"},
        {"#pragma debug(on]\n", 1, 1, "ERROR: 0:1: '' :  \")\" expected to end 'debug' pragma\n"},
        {"#pragma anything else\n", 1, 0, ""},
    };
    for (const Case& c : cases) {
        MakeContext(LanguageFragment);
        Lex(c.text);
        EXPECT_EQ(context->pragmaOptimize, c.optimize) << c.text;
        EXPECT_EQ(context->pragmaDebug, c.debug) << c.text;
        EXPECT_EQ(Info(), c.log) << c.text;
    }
}

TEST_F(LexerTest, ExtensionBehaviours) {
    const TString rect("GL_ARB_texture_rectangle");
    struct Case {
        const char* text;
        MUINT32 mode;  // GL_ARB_texture_rectangle afterwards
        const char* log;
    } cases[] = {
        {"#extension GL_ARB_texture_rectangle : disable\n", ExtensionDisable, ""},
        {"#extension GL_ARB_texture_rectangle : warn\n", ExtensionWarn, ""},
        {"#extension all : warn\n", ExtensionWarn, ""},
        {"#extension all : enable\n", ExtensionRequire,
         "ERROR: 0:1: '' :  extension 'all' cannot have 'require' or 'enable' behavior\n"},
        {"#extension GL_foo : warn\n", ExtensionRequire, "WARNING: 0:1: extension 'GL_foo' is not supported\n"},
        {"#extension GL_foo : require\n", ExtensionRequire, "ERROR: 0:1: '' :  extension 'GL_foo' is not supported\n"},
        {"#extension GL_ARB_texture_rectangle : often\n", ExtensionDisable,
         "ERROR: 0:1: '' :  behavior 'often' is not supported\n"},
    };
    for (const Case& c : cases) {
        MakeContext(LanguageFragment);
        Lex(c.text);
        // A new context starts with this extension at ExtensionRequire, which is what the rows
        // that name GL_foo leave untouched. "all : warn" changes it too, the refused "all :
        // enable" does not, and an unknown behavior such as "often" logs an error and sets
        // ExtensionDisable.
        EXPECT_EQ(context->extensionModes[rect], c.mode) << c.text;
        EXPECT_EQ(Info(), c.log) << c.text;
    }
    // Compared with bare numbers, so the order of the behavior values is fixed as well as the
    // words that select them.
    EXPECT_EQ(ParseExtensionBehavior("require"), 0u);
    EXPECT_EQ(ParseExtensionBehavior("enable"), 1u);
}

}  // namespace
