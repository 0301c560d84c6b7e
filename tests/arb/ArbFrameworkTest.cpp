// The translator object and the parsers: factories, options, the ERROR line
// format and the first error position, syntax messages and the recovery at
// the next statement, counted and NUL-terminated texts.
#include "tests/arb/ArbTestSupport.h"

using namespace arbtest;

namespace {

class ArbFrameworkTest : public ArbTest {};

struct LogRow {
    Lang lang;
    std::string text;
    ArbTranslateResult result;
    std::string log;
    MINT32 position;
};

// Taking the array by reference lets the compiler deduce the number of rows. The log is compared
// as a whole, so one unexpected extra message fails the row.
template <size_t N>
void CheckLogs(const LogRow (&rows)[N]) {
    for (const LogRow& row : rows) {
        SCOPED_TRACE(row.text);
        const Translation t = Translate(row.lang, row.text);
        EXPECT_EQ(t.result, row.result);
        EXPECT_EQ(t.log, row.log);
        EXPECT_EQ(t.position, row.position);
    }
}

TEST_F(ArbFrameworkTest, OptionsAndTheirErrorLines) {
    // A fog option may be repeated, but a different second one is refused, and the error points at
    // that second one. The last three rows show that each language has its own options: one that
    // is known in the other language is reported as unrecognized.
    const LogRow rows[] = {
        {Lang::Fragment, "!!ARBfp1.0\nOPTION foo;\nEND", ArbErrorsReported,
         "ERROR: (line 2, column 8) 'foo' : unrecognized program option\n", 19},
        {Lang::Fragment, "!!ARBfp1.0\nOPTION ARB_fog_exp;\nOPTION ARB_fog_linear;\nEND", ArbErrorsReported,
         "ERROR: (line 3, column 8) 'ARB_fog_linear' : cannot use more than one fog options\n", 39},
        {Lang::Fragment, "!!ARBfp1.0\nOPTION ARB_fog_exp;\nOPTION ARB_fog_exp2;\nEND", ArbErrorsReported,
         "ERROR: (line 3, column 8) 'ARB_fog_exp2' : cannot use more than one fog options\n", 39},
        {Lang::Fragment, "!!ARBfp1.0\nOPTION ARB_fog_exp;\nOPTION ARB_fog_exp;\nEND", ArbTranslated, "", -1},
        {Lang::Fragment, "!!ARBfp1.0\nOPTION ARB_precision_hint_nicest;\nOPTION ARB_precision_hint_fastest;\nEND",
         ArbErrorsReported,
         "ERROR: (line 3, column 8) : ARB_precision_hint_fastest and ARB_precision_hint_nicest cannot be used "
         "simultaneously\n",
         53},
        {Lang::Fragment, "!!ARBfp1.0\nOPTION ARB_position_invariant;\nEND", ArbErrorsReported,
         "ERROR: (line 2, column 8) 'ARB_position_invariant' : unrecognized program option\n", 19},
        {Lang::Vertex, "!!ARBvp1.0\nOPTION ARB_fog_exp;\nEND", ArbErrorsReported,
         "ERROR: (line 2, column 8) 'ARB_fog_exp' : unrecognized program option\n", 19},
        {Lang::Vertex, "!!ARBvp1.0\nOPTION ARB_position_invariant;\nEND", ArbTranslated, "", -1},
    };
    CheckLogs(rows);
}

TEST_F(ArbFrameworkTest, SyntaxMessages) {
    const LogRow rows[] = {
        {Lang::Fragment, "", ArbErrorsReported,
         "ERROR: (line 1, column 1) : syntax error, unexpected $end, expecting FRAGMENT_PROGRAM_1_0\n", 1},
        {Lang::Fragment, "END", ArbErrorsReported,
         "ERROR: (line 1, column 1) 'END' : syntax error, unexpected DIRECTIVE_END, expecting FRAGMENT_PROGRAM_1_0\n",
         1},
        {Lang::Fragment, "!!ARBfp1.0\nTEMP r;\nMOV r r;\nEND", ArbErrorsReported,
         "ERROR: (line 3, column 7) 'r' : syntax error, unexpected IDENTIFIER, expecting COMMA\n", 26},
        {Lang::Fragment, "!!ARBfp1.0\nOPTION ARB_fog_linear\nEND", ArbErrorsReported,
         "ERROR: (line 3, column 1) 'END' : syntax error, unexpected DIRECTIVE_END, expecting SEMICOLON\n", 34},
        {Lang::Vertex, "!!ARBvp1.0\nADDRESS A0;\nARL A0, vertex.position.x;\nEND", ArbErrorsReported,
         "ERROR: (line 3, column 7) ',' : syntax error, unexpected COMMA, expecting DOT\n", 30},
        {Lang::Fragment, "!!ARBfp1.0\nTEMP r;\nMOV r, r;\n", ArbErrorsReported,
         "ERROR: (line 4, column 1) : syntax error, unexpected $end\n", 30},
        {Lang::Fragment, "!!ARBfp1.0\nTEMP r;\nKIL_SAT r;\nEND", ArbErrorsReported,
         "ERROR: (line 3, column 1) 'KIL_SAT' : syntax error, unexpected KIL_SAT\n", 20},
        {Lang::Fragment, "!!ARBfp1.0\nEND\nMOV", ArbErrorsReported,
         "ERROR: (line 3, column 1) 'MOV' : syntax error, unexpected MOV, expecting $end\n", 16},
        {Lang::Fragment, "!!ARBfp1.0\nEND\n# a comment\n  \n", ArbTranslated, "", -1},
        // A lexical error after END is the accepted end of the input; only
        // the error count fails the program.
        {Lang::Fragment, "!!ARBfp1.0\nEND\n@", ArbErrorsReported, "ERROR: (line 3, column 1) '@' : Unknown char\n", 16},
        // A lexical error inside a statement ends the parse.
        {Lang::Fragment, "!!ARBfp1.0\nTEMP r;\nMOV r, @;\nEND", ArbErrorsReported,
         "ERROR: (line 3, column 8) '@' : Unknown char\n"
         "ERROR: (line 3, column 8) '@' : syntax error, unexpected $end\n",
         27},
    };
    CheckLogs(rows);
}

TEST_F(ArbFrameworkTest, RecoveryGoesOnAtTheNextStatement) {
    // An error before the ';' skips the rest of its statement; later
    // statements are still checked, and the program still assembles.
    Translation t = Fragment("TEMP r;\nMOV r r;\nMOV r, undefined;\nMOV result.color, r;");
    EXPECT_EQ(t.result, ArbErrorsReported);
    // Both errors are reported, which shows that checking resumed after the first bad statement.
    EXPECT_EQ(t.log,
              "ERROR: (line 3, column 7) 'r' : syntax error, unexpected IDENTIFIER, expecting COMMA\n"
              "ERROR: (line 4, column 8) 'undefined' : identifier not found\n");
    // The lines are there although the result is a failure, so callers must go by the result code
    // and not by whether source was produced.
    EXPECT_TRUE(t.HasLine("gl_FragColor = (__ARB__r);"));

    // An error found at the ';' itself skips the following statement unchecked.
    t = Fragment("TEMP r;\nMOV r;\nMOV r, undefined1;\nMOV r, undefined2;");
    EXPECT_EQ(t.log,
              "ERROR: (line 3, column 6) ';' : syntax error, unexpected SEMICOLON, expecting COMMA\n"
              "ERROR: (line 5, column 8) 'undefined2' : identifier not found\n");

    // Two errors in one statement give one message.
    t = Fragment("TEMP r;\nMOV r r r r;");
    EXPECT_EQ(t.log, "ERROR: (line 3, column 7) 'r' : syntax error, unexpected IDENTIFIER, expecting COMMA\n");

    // Without the last ';' the skip reaches the end of the input.
    t = Translate(Lang::Vertex, "!!ARBvp1.0\nTEMP r;\nADD r, q, r\nEND");
    EXPECT_EQ(t.result, ArbErrorsReported);
    EXPECT_EQ(t.log, "ERROR: (line 3, column 8) 'q' : identifier not found\n");
    // Here the input ran out while skipping, so the program was never completed and no lines were
    // put together, unlike the first case above.
    EXPECT_TRUE(t.lines.empty());
}

TEST_F(ArbFrameworkTest, LongFlatProgramsStayFarBelowTheStackLimit) {
    std::string body = "TEMP r;\n";
    // The statements follow one another without nesting. A parser that kept every finished
    // statement on its stack until END would have to hold all 5000 of them.
    for (int i = 0; i < 5000; ++i) body += "ADD r, r, {1, 2, 3, 4};\n";
    const Translation t = Fragment(body);
    EXPECT_EQ(t.result, ArbTranslated) << t.log;
    // Just the ADD instructions count; the TEMP declaration does not.
    EXPECT_EQ(t.counts.instructions, 5000);
}

TEST_F(ArbFrameworkTest, CountedTextIsReadNoFurtherThanItsLength) {
    const std::string program = "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND";
    // The bytes end exactly at the length: no terminator follows.
    std::vector<char> exact(program.begin(), program.end());
    IArbTranslator* t = Make(Lang::Fragment);
    EXPECT_EQ(t->Translate(exact.data(), static_cast<MINT32>(exact.size())), ArbTranslated);
    delete t;
    // A length of 0 or less reads up to the terminator.
    const std::string withJunk = program + std::string("\0garbage", 8);
    // The text after the terminator would be an error if it were read, because nothing but blanks
    // and comments may follow END. An empty log thus shows that reading stopped at the terminator.
    for (MINT32 length : {0, -1}) {
        t = Make(Lang::Fragment);
        EXPECT_EQ(t->Translate(withJunk.c_str(), length), ArbTranslated);
        EXPECT_EQ(t->GetInfoLogLength(), 0);
        EXPECT_EQ(t->GetErrorPosition(), -1);
        delete t;
    }
}

TEST_F(ArbFrameworkTest, TranslateFromAStream) {
    static char text[] = "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n";
    // The size leaves out the literal's terminator, so the stream ends after the last newline.
    FILE* in = fmemopen(text, sizeof text - 1, "r");
    ASSERT_NE(in, nullptr);
    IArbTranslator* t = Make(Lang::Vertex);
    EXPECT_EQ(t->TranslateStream(in), ArbTranslated) << t->GetInfoLog();
    bool found = false;
    for (const char* line : t->GetSourceStrings()) found = found || std::string(line) == "gl_Position = (gl_Vertex);";
    EXPECT_TRUE(found);
    delete t;
    fclose(in);

    // A stream that cannot be read ends the translation, not the process.
    FILE* unreadable = fopen("/dev/null", "w");
    // The stream is open for writing, so every read from it fails. The failure comes back as
    // ArbOutOfMemory, and the log text is what tells it from a real shortage of memory.
    ASSERT_NE(unreadable, nullptr);
    t = Make(Lang::Vertex);
    EXPECT_EQ(t->TranslateStream(unreadable), ArbOutOfMemory);
    EXPECT_NE(std::string(t->GetInfoLog()).find("input in flex scanner failed"), std::string::npos) << t->GetInfoLog();
    delete t;
    fclose(unreadable);
}

TEST_F(ArbFrameworkTest, InitOnceAndNames) {
    IArbTranslator* t = Make(Lang::Vertex);
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->Init());  // the factory initialised it
    EXPECT_EQ(t->Translate("!!ARBvp1.0\nTEMP $a, b$c;\nEND", 0), ArbTranslated);
    bool found = false;
    for (const char* line : t->GetSourceStrings()) {
        // A dollar sign is not allowed in a GLSL identifier, so it is spelled out: "$a" becomes
        // the prefix __ARB__, then __dollar__, then a, which puts four underscores in a row.
        found = found || std::string(line) == "vec4 __ARB____dollar__a, __ARB__b__dollar__c;";
    }
    EXPECT_TRUE(found);
    EXPECT_STREQ(t->GetAuxLog(), "");
    EXPECT_EQ(t->GetAuxLogLength(), 0);
    delete t;

    // MangleName is called without a translator object; it needs the name and a pool.
    ArbPool pool;
    EXPECT_STREQ(ArbTranslator::MangleName("a$b", &pool), "__ARB__a__dollar__b");
}

TEST_F(ArbFrameworkTest, DumpFinalProgramPrintsTheLines) {
    IArbTranslator* t = Make(Lang::Fragment);
    ASSERT_EQ(t->Translate("!!ARBfp1.0\nEND", 0), ArbTranslated);
    // Capturing starts after the translation, so the text compared is what the dump itself
    // printed.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(t->DumpFinalProgram());
    const std::string out = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can match at the very start alone, so this is a prefix
    // test: the heading and the helper functions come before main.
    EXPECT_EQ(out.rfind("\n\n// FINAL program\n\nvec4 log2a(in float s);\n", 0), 0u) << out;
    // A fragment program without instructions still gets a main that sets the colour to zero.
    EXPECT_NE(out.find("\n\nvoid main(void)\n{\ngl_FragColor.xyzw = vec4(0.0);\n}\n"), std::string::npos) << out;
    delete t;
}

}  // namespace
