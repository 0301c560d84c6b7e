#include <gtest/gtest.h>

#include <string>

#include "PpFixture.h"

namespace {

// One source and all that it must produce. Output tokens are joined by single blanks whatever the
// spacing in the source, so a body "a-" appears as "a -". Messages start with string number and
// line, so "0:2" is the second line of the first string.
struct Case {
    const char* name;
    const char* source;
    const char* output;  // token texts handed on
    // An empty text demands that nothing at all was logged.
    const char* log;     // expected log, exactly
};

class DirectiveTest : public PpTest {
protected:
    void Table(const Case* cases, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const Case& c = cases[i];
            // Names the row in a failure message, since all rows share the same lines of code.
            SCOPED_TRACE(c.name);
            // The fixture or the row before has left a preprocessor running. Stopping it first
            // gives each row a fresh state.
            StopPreprocessor();
            ASSERT_EQ(StartPreprocessor(), 0);
            // Replaced after the start, so the log holds only what this row causes.
            host = RecordingHost();
            EXPECT_EQ(Run({c.source}), c.output);
            EXPECT_EQ(host.log, c.log);
        }
    }
};

// Conditional groups: which branch is handed on, and how misplaced or malformed directives are
// reported. After an error the rest is still processed: a stray #else at the top skips up to its
// #endif, which then matches without a second message.
TEST_F(DirectiveTest, Conditionals) {
    const Case cases[] = {
        {"if 0 else", "#if 0\na\n#else\nb\n#endif\nc", "b c", ""},
        {"if 1 elif 1", "#if 1\na\n#elif 1\nb\n#else\nc\n#endif", "a", ""},
        {"if 0 elif 1", "#if 0\na\n#elif 1\nb\n#else\nc\n#endif", "b", ""},
        {"nested skipped", "#if 0\n#if 1\na\n#else\nb\n#endif\nc\n#else\nd\n#endif", "d", ""},
        {"ifdef", "#define X\n#ifdef X\na\n#endif\n#ifndef X\nb\n#endif", "a", ""},
        {"ifdef after undef", "#define X 1\n#undef X\n#ifdef X\na\n#else\nb\n#endif", "b", ""},
        {"defined forms", "#define X\n#if defined X && defined(X) && !defined Y\na\n#endif", "a", ""},
        {"trailing tokens", "#ifdef X junk\na\n#endif\nb", "b",
         "WARNING: 0:1: unexpected tokens following #ifdef preprocessor directive - expected a newline\n"},
        {"if trailing tokens", "#if 1 )\na\n#endif", "a",
         "WARNING: 0:1: unexpected tokens following the preprocessor directive - expected a newline\n"},
        {"else trailing tokens", "#if 0\n#else x\na\n#endif", "a",
         "WARNING: 0:2: unexpected tokens following #else preprocessor directive - expected a newline\n"},
        {"endif mismatch", "a\n#endif\nb", "a b", "ERROR: 0:2: '' :  #endif mismatch\n"},
        {"else mismatch", "#else\na\n#endif\nb", "b", "ERROR: 0:1: '' :  #else mismatch\n"},
        {"elif mismatch", "#elif 1\na\n#endif\nb", "b", "ERROR: 0:1: '' :  #elif mismatch\n"},
        {"else after else (skipped)", "#if 1\na\n#else\nb\n#else\nc\n#endif", "a",
         "ERROR: 0:5: '' :  #else after a #else\n"},
        {"endif missing", "#if 1\na", "a", "ERROR: 0:2: '' :  #endif missing!! Compilation stopped\n"},
        {"malformed if processes the group", "#if 1.0\na\n#endif", "a",
         "ERROR: 0:1: '' : syntax error incorrect preprocessor directive\n"
         "WARNING: 0:1: unexpected tokens following the preprocessor directive - expected a newline\n"},
        {"ifdef without name", "#ifdef 3\na\n#endif", "a", "ERROR: 0:1: '' : syntax error ifdef\n"},
    };
    Table(cases, std::size(cases));
}

// The tables compare only the log. This checks that such errors also set the flag that makes the
// compilation fail.
TEST_F(DirectiveTest, FailingConditionalsFailTheCompilation) {
    for (const char* src : {"#endif\n", "#if 1\n", "#else\n#endif\n", "#if 1\n#else\n#else\n#endif\n"}) {
        SCOPED_TRACE(src);
        StopPreprocessor();
        ASSERT_EQ(StartPreprocessor(), 0);
        Run({src});
        // Must be read before the next StopPreprocessor, which sets cpp to null.
        EXPECT_EQ(cpp->compileError, 1);
    }
}

// The remaining directives, mostly in malformed forms. A bad directive is reported and dropped,
// and in rows such as "version missing" the line after it is still handed on.
TEST_F(DirectiveTest, OtherDirectives) {
    const Case cases[] = {
        {"error", "#error stop here\nx", "x", "ERROR: 0:1: '' :   stop here\n"},
        {"error with string", "a\n#error \"quoted\" (3)\n", "a", "ERROR: 0:2: '' :   quoted ( 3 )\n"},
        {"invalid directive", "#foo bar\nx", "x", "ERROR: 0:1: '' :   Invalid Directive foo\n"},
        {"empty directive", "#\n# 3\nx", "x", ""},
        {"hash after tokens", "a # b\nc", "a",
         "ERROR: 0:1: '' :  preprocessor command must not be preceded by any other statement in that line\n"},
        {"version first", "#version 110\nx", "x", ""},
        {"version twice", "#version 110\n#version 110\nx", "x", ""},
        {"version late", "x\n#version 110\n", "x",
         "ERROR: 0:2: '' :  #version must occur before any other statement in the program\n"},
        {"version after directive", "#define A\n#version 110\n", "",
         "ERROR: 0:2: '' :  #version must occur before any other statement in the program\n"},
        {"version 120", "#version 120\n", "", "ERROR: 0:1: '' :  Version number not supported by GL2\n"},
        {"version missing", "#version\nx", "x", "ERROR: 0:1: '' : syntax error #version\n"},
        {"version not number", "#version abc\n", "", "ERROR: 0:1: '' : syntax error #version\n"},
        {"version trailing", "#version 110 x\n", "", "ERROR: 0:1: '' : syntax error #version\n"},
        {"line missing", "#line\nx", "x", "ERROR: 0:1: '' : syntax error #line\n"},
        {"line junk", "#line 5 x\n", "", "ERROR: 0:5: '' : syntax error #line\n"},
        {"undef junk", "#undef X Y\n", "", "ERROR: 0:1: '' : syntax error #undef\n"},
        {"undef cut short names the next line", "#undef\nx", "x", "ERROR: 0:2: '' : syntax error #undef\n"},
        {"define cut short", "#define\nx", "x", "ERROR: 0:1: '' : syntax error #define\n"},
        {"define bad parameters", "#define F(a,3) a\nF", "F", "ERROR: 0:1: '' : syntax error #define\n"},
        {"pragma empty", "#pragma\n", "", "ERROR: 0:1: '' : syntax error #pragma\n"},
        {"pragma at end", "#pragma x", "", "ERROR: 0:1: '' :  #pragma directive must end with a newline\n"},
        {"extension without name", "#extension\n", "", "ERROR: 0:1: '' :  extension name not specified\n"},
        {"extension bad name", "#extension 3\n", "", "ERROR: 0:1: '' : syntax error #extension\n"},
        {"extension no colon", "#extension GL_x enable\n", "", "ERROR: 0:1: '' :  ':' missing after extension name\n"},
        {"extension no behavior", "#extension GL_x :\n", "",
         "ERROR: 0:1: '' :  behavior for extension not specified\n"},
        {"extension trailing", "#extension GL_x : warn x\n", "", "ERROR: 0:1: '' : syntax error #extension\n"},
    };
    Table(cases, std::size(cases));
}

// Even an #error without any text has to fail the compilation.
TEST_F(DirectiveTest, ErrorFailsTheCompilation) {
    Run({"#error\n"});
    EXPECT_EQ(cpp->compileError, 1);
}

TEST_F(DirectiveTest, PragmaAndExtensionReachTheHost) {
    // The directives leave no tokens in the output; only a and b remain.
    EXPECT_EQ(
        Run({"a\n#pragma optimize(off)\n#pragma debug ( on ) 1.5 0x2\n#extension GL_ARB_texture_rectangle : disable\nb"}),
        "a b");
    // Fatal on purpose: the lines below index the vector.
    ASSERT_EQ(host.pragmas.size(), 2u);
    EXPECT_EQ(host.pragmas[0], "optimize ( off )");
    // Numbers keep their spelling: 1.5 and 0x2 are not converted.
    EXPECT_EQ(host.pragmas[1], "debug ( on ) 1.5 0x2");
    EXPECT_EQ(host.pragmaLines[0], 2) << "handled at the directive's line";
    ASSERT_EQ(host.extensions.size(), 1u);
    EXPECT_EQ(host.extensions[0], "GL_ARB_texture_rectangle=disable");
    EXPECT_EQ(host.log, "");
}

TEST_F(DirectiveTest, LineDirectiveAndBuiltInNames) {
    // "#line N" names the line after it N + 1, and a second number sets the
    // source-string number.
    EXPECT_EQ(Run({"#line 10\n__LINE__\n#line 20 4\n__FILE__ __LINE__"}), "11 4 21");
    EXPECT_EQ(Run({"a\n\n__LINE__ __FILE__ __VERSION__\n", "__FILE__ __LINE__"}), "a 3 0 110 1 1");
}

TEST_F(DirectiveTest, ExtensionNameOfAnyLength) {
    const std::string src = "#extension GL_" + std::string(150, 'n') + " : require\n";
    // The name has 3 + 150 = 153 characters. It is cut to 127, that is "GL_" and 124 times n,
    // without a message.
    Run({src.c_str()});
    ASSERT_EQ(host.extensions.size(), 1u);
    EXPECT_EQ(host.extensions[0], "GL_" + std::string(124, 'n') + "=require");
}

// Macro definition, expansion and the errors of both. Arguments are expanded before they are put
// into the body, and a name met again inside its own expansion stays as it is, which ends self and
// mutual reference.
TEST_F(DirectiveTest, Macros) {
    // "nested" goes A, B + 1, C * 2 + 1, 7 * 2 + 1. In "blank before paren" the blank makes F an
    // object-like macro with the body (x), so the (1) after it is ordinary text. A missing
    // argument is replaced by nothing, so SQ() leaves only "*". Surplus arguments are dropped up
    // to the closing parenthesis and the ";" survives. A redefinition is reported, but the new
    // body still takes over.
    const Case cases[] = {
        {"object", "#define N 3\nN + N", "3 + 3", ""},
        {"function", "#define SQ(x) x * x\nSQ(a + 1)", "a + 1 * a + 1", ""},
        {"name alone", "#define SQ(x) x * x\nSQ ;", "SQ ;", ""},
        {"nested", "#define A B + 1\n#define B C * 2\n#define C 7\nA", "7 * 2 + 1", ""},
        {"argument pre-expanded", "#define N 4\n#define ID(x) x\nID(N)", "4", ""},
        {"nested call in argument", "#define ID(x) (x)\nID(ID(1))", "( ( 1 ) )", ""},
        {"parenthesised argument", "#define FIRST(a, b) a\nFIRST((1, 2), 3)", "( 1 , 2 )", ""},
        {"two parameters", "#define ADD(a, b) a + b\nADD(x, y)", "x + y", ""},
        {"no parameters", "#define F() 5\nF()", "5", ""},
        {"self reference", "#define A A + 1\nA", "A + 1", ""},
        {"mutual reference", "#define A B\n#define B A\nA B", "A B", ""},
        {"last parameter wins", "#define F(a, a) a\nF(1, 2)", "2", ""},
        {"blank before paren", "#define F (x)\nF(1)", "( x ) ( 1 )", ""},
        {"continued line", "#define L 1 \\\n + 2\nL", "1 + 2", ""},
        {"backslash kept", "#define B \\ x\nB", "\\ x", ""},
        {"undef", "#define N 1\n#undef N\nN", "N", ""},
        {"redefine after undef", "#define N 1\n#undef N\n#define N 2\nN", "2", ""},
        {"same body", "#define N 1\n#define N 1\nN", "1", ""},
        {"too few", "#define SQ(x) x * x\nSQ()", "*", "ERROR: 0:2: '' :   Too few args in Macro  SQ\n"},
        {"too few of two", "#define F(a, b) a b\nF(1)", "1", "ERROR: 0:2: '' :   Too few args in Macro  F\n"},
        {"too many", "#define SQ(x) x * x\nSQ(1, (2), 3) ;", "1 * 1 ;",
         "ERROR: 0:2: '' :   Too many args in Macro  SQ\n"},
        {"too many for none", "#define F() 5\nF((a)) ;", "5 ;", "ERROR: 0:2: '' :   Too many args in Macro  F\n"},
        {"open call", "#define F(x) x\nF(1", "", "ERROR: 0:2: '' :   EOF in Macro  F\n"},
        {"redefined integer", "#define N 1\n#define N 2\nN", "2", "ERROR: 0:2: '' :   Macro Redefined N\n"},
        {"redefined token", "#define N a+\n#define N a-\nN", "a -", "ERROR: 0:2: '' :   Macro Redefined N\n"},
        {"redefined parameters", "#define F(a) a\n#define F(b) b\nF(1)", "1", "ERROR: 0:2: '' :   Macro Redefined F\n"},
    };
    Table(cases, std::size(cases));
}

// Pins behaviour that differs from what a reader of the standard would expect, so that a change to
// it shows up as a failure.
TEST_F(DirectiveTest, DeliberateDifferencesFromTheStandard) {
    const Case cases[] = {
        // "#line N" makes the next line N + 1, not N.
        {"line numbering", "#line 10\n__LINE__", "11", ""},
        // Bodies that differ only in identifier names count as the same.
        {"identifiers not compared on redefinition", "#define N x\n#define N y\nN", "y", ""},
        // Floating constants are compared by kind only as well.
        {"floats not compared on redefinition", "#define N 1.0\n#define N 2.0\nN", "2.0", ""},
        // Function-like macros: no parentheses are added around arguments.
        {"no argument parentheses", "#define SQ(x) x*x\nSQ(1+2)", "1 + 2 * 1 + 2", ""},
        // One-parameter macro called with nothing: too few arguments.
        {"empty single argument", "#define F(x) [x]\nF()", "[ ]", "ERROR: 0:2: '' :   Too few args in Macro  F\n"},
        // An identifier that is no macro is an error in #if, not 0.
        {"unknown identifier in #if", "#if UNKNOWN\na\n#endif", "a",
         "ERROR: 0:1: '' : syntax error incorrect preprocessor directive\n"
         "WARNING: 0:1: unexpected tokens following the preprocessor directive - expected a newline\n"},
        // || and && evaluate both sides, so an error on the right is still reported.
        {"no short circuit", "#if 1 || 1/0\na\n#endif", "a",
         "ERROR: 0:1: '' : syntax error incorrect preprocessor directive\n"},
        // Digraphs are tokens of their own and reach the lexer as written.
        {"digraphs", "a<:1:> <%%>", "a <: 1 :> <% %>", ""},
        // A second #version is accepted.
        {"version twice", "#version 110\n#version 110\n", "", ""},
        // Any directive before #version counts as a statement.
        {"directive before version", "#extension all : warn\n#version 110\n", "",
         "ERROR: 0:2: '' :  #version must occur before any other statement in the program\n"},
        // "#else" after "#else" in a taken group drops the nesting and goes on.
        {"else after else", "#if 0\n#else\na\n#else\nb\n#endif", "a b",
         "ERROR: 0:4: '' :  #else after a #else\nERROR: 0:6: '' :  #endif mismatch\n"},
        // A macro name followed by a line end is not a call.
        {"call across lines", "#define F(x) x\nF\n(1)", "F ( 1 )", ""},
        // __FILE__ is the source-string number.
        {"__FILE__ is a number", "__FILE__", "0", ""},
        // Built-in names count as defined.
        {"defined built-ins",
         "#if defined __VERSION__ && defined(__LINE__) && defined __FILE__\na\n#endif\n#ifdef __LINE__\nb\n#endif",
         "a b", ""},
        // Macros expand in #if, hexadecimal constants from bodies keep their base.
        {"hex from macro body", "#define H 0x10\n#if H == 16 && 010 == 8\na\n#endif", "a", ""},
    };
    Table(cases, std::size(cases));
}

// #if expressions, evaluated on their own.
class ExpressionTest : public PpTest {
protected:
    // Evaluates one expression in a fresh preprocessor. The text must end with a newline, as an
    // #if line does. The result starts at 0 and *error is cleared first, so callers may pass an
    // uninitialized variable.
    int Eval(const char* text, int* error) {
        StopPreprocessor();
        // EXPECT and not ASSERT: gtest's fatal checks return without a value and do not compile in
        // a function that returns int.
        EXPECT_EQ(StartPreprocessor(), 0);
        host = RecordingHost();
        Begin({text});
        PpTokenValue v{};
        int result = 0;
        *error = 0;
        // The evaluator expects the first token to be scanned already. v carries that token's
        // value in and is reused for the tokens that follow.
        EvaluateExpression(PpScan(&v), 0, &result, error, &v);
        return result;
    }
};

// Covers precedence, associativity and 32-bit edge cases. Each row must also leave the error flag
// at 0 and the log empty.
TEST_F(ExpressionTest, Values) {
    struct Row {
        const char* text;
        // Signed, so rows that expect 0x80000000 need a cast: the unsigned constant does not fit
        // in an int, and brace initialization rejects such a narrowing.
        int value;
    };
    // Shift counts use their low 5 bits: 33 acts as 1 and gives 2, -1 acts as 31 and gives
    // 0x80000000. "2 - 1 - 1" is 0 only when grouped from the left. "6 & 3 | 8 ^ 1" is 2 | 9 = 11.
    // Overflow wraps, so 2147483647 * 2 is -2. The smallest int is written as 0 - 2147483647 - 1,
    // and dividing it by -1 must wrap rather than trap.
    const Row rows[] = {
        {"1 + 2 * 3\n", 7},
        {"(1 + 2) * 3\n", 9},
        {"2 - 1 - 1\n", 0},
        {"1 << 33\n", 2},
        {"-1 >> 1\n", -1},
        {"-7 / 2\n", -3},
        {"-7 % 2\n", -1},
        {"!0 && 5\n", 1},
        {"~0\n", -1},
        {"0 || 0\n", 0},
        {"6 & 3 | 8 ^ 1\n", 11},
        {"3 > 2 == 1\n", 1},
        {"2 >= 3 != 1 >= 0\n", 1},
        {"+-+5\n", -5},
        {"0x7fffffff + 1\n", static_cast<int>(0x80000000u)},
        {"2147483647 * 2\n", -2},
        {"(0 - 2147483647 - 1) / -1\n", static_cast<int>(0x80000000u)},
        {"(0 - 2147483647 - 1) % -1\n", 0},
        {"1 << -1\n", static_cast<int>(0x80000000u)},
        {"017 + 0x10\n", 31},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        int error;
        EXPECT_EQ(Eval(r.text, &error), r.value);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(host.log, "");
    }
}

// Malformed expressions, from a missing operand to an empty line.
TEST_F(ExpressionTest, Errors) {
    const char* bad[] = {"1.0\n",     "1 +\n",   "(1\n",          "defined\n", "defined(X\n",
                         "UNKNOWN\n", "5 / 0\n", "5 % (1 - 1)\n", "\n"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        int error;
        // The value is 0 even where a valid left operand was read first, as in "1 +" or "5 / 0".
        EXPECT_EQ(Eval(text, &error), 0);
        EXPECT_EQ(error, 1);
        // The exact comparison also proves that one fault gives one message, not one for each
        // level of nesting.
        EXPECT_EQ(host.log, "ERROR: 0:1: '' : syntax error incorrect preprocessor directive\n");
    }
}

// Uses Run because the macro has to be defined by a directive first. Both forms of defined must
// follow the change: the first group is kept, and after #undef neither form holds, so b is
// skipped.
TEST_F(ExpressionTest, DefinedFollowsDefineAndUndef) {
    EXPECT_EQ(Run({"#define X 3\n#if defined X && defined(X) && X == 3\na\n#endif\n"
                   "#undef X\n#if defined X || defined(X)\nb\n#endif"}),
              "a");
    EXPECT_EQ(host.log, "");
}

}  // namespace
