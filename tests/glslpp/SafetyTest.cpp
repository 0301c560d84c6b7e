/*
 * Feeds the preprocessor sources that nest, multiply or run long, and checks that it stops with a
 * message or carries on after the excess. Each test builds its text, sends it through Run or
 * Begin, and then looks at the joined tokens, host.log and Failed(). The preprocessor's state is
 * global, so a test that needs a fresh one midway calls StopPreprocessor and StartPreprocessor and
 * then replaces the host, before the next Run. IncludeTest adds real files, which it writes to a
 * scratch folder and includes by relative names.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "PpFixture.h"

namespace {

class SafetyTest : public PpTest {};

TEST_F(SafetyTest, DeepIfNestingIsBounded) {
    std::string src;
    for (int i = 0; i < 100; ++i) src += "#if 1\n";
    src += "x\n";
    // Each pair closes the innermost open group, so the 100 levels are unwound one by one.
    for (int i = 0; i < 100; ++i) src += "#else\n#endif\n";
    Run({src.c_str()});
    EXPECT_NE(host.log.find("max #if nesting depth exceeded"), std::string::npos);
    EXPECT_TRUE(Failed());
}

TEST_F(SafetyTest, DeepNestingInsideASkippedGroupIsBounded) {
    std::string src = "#if 0\n";
    // Skipped conditionals must still be counted, or the first inner #endif would close the outer
    // #if 0. The 100 inner #endif lines and the final one match the 101 openings, so only the text
    // after them comes out.
    for (int i = 0; i < 100; ++i) src += "#ifdef A\n#else\n#else\n";
    for (int i = 0; i < 100; ++i) src += "#endif\n";
    src += "#endif\nafter";
    EXPECT_EQ(Run({src.c_str()}), "after");
    EXPECT_NE(host.log.find("max #if nesting depth exceeded"), std::string::npos);
}

TEST_F(SafetyTest, StrayEndifsKeepTheElseTableInBounds) {
    std::string src;
    // No group is open here. A depth that dropped with each stray line would stand at -80 when the
    // #if below arrives, yet that group must still work as usual and leave only "ok".
    for (int i = 0; i < 80; ++i) src += "#endif\n";
    src += "#if 1\n#else\n#endif\nok";
    EXPECT_EQ(Run({src.c_str()}), "ok");
    EXPECT_TRUE(Failed());
}

TEST_F(SafetyTest, DeepExpressionIsBounded) {
    // 5000 parentheses around a plain 1: the value is trivial, and only the depth can be refused.
    const std::string src = "#if " + std::string(5000, '(') + "1" + std::string(5000, ')') + "\na\n#endif";
    Run({src.c_str()});
    EXPECT_NE(host.log.find("#if expression nested too deeply"), std::string::npos);
    const std::string unary = "#if " + std::string(5000, '-') + "1\nb\n#endif";
    Run({unary.c_str()});
    EXPECT_NE(host.log.find("#if expression nested too deeply"), std::string::npos);
}

TEST_F(SafetyTest, LongMacroChainIsBounded) {
    std::string src;
    // M0 leads to M1, M1 to M2 and so on up to M3000, which is not defined. No name comes back, so
    // the rule against expanding a macro within itself never ends the chain.
    for (int i = 0; i < 3000; ++i) src += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + "\n";
    src += "M0";
    Run({src.c_str()});
    EXPECT_NE(host.log.find("macro expansion nested too deeply"), std::string::npos);
    EXPECT_TRUE(Failed());

    // A chain within the bound expands fully.
    std::string shortChain;
    // N0 to N199 each name the next one and N200 gives the word, so 201 expansions stand between
    // N0 and "done".
    for (int i = 0; i < 200; ++i) shortChain += "#define N" + std::to_string(i) + " N" + std::to_string(i + 1) + "\n";
    shortChain += "#define N200 done\nN0";
    StopPreprocessor();
    ASSERT_EQ(StartPreprocessor(), 0);
    // The log still holds the error of the long chain, and the check for an empty log below needs
    // a new host.
    host = RecordingHost();
    EXPECT_EQ(Run({shortChain.c_str()}), "done");
    EXPECT_EQ(host.log, "");
}

TEST_F(SafetyTest, DeepNestedCallsAreBounded) {
    // The macro returns its argument unchanged, so the result stays a single token however deep
    // the calls go. That leaves nesting as the only strain, unlike the tripling macro in the next
    // test.
    std::string src = "#define F(x) x\n";
    for (int i = 0; i < 2000; ++i) src += "F(";
    src += "1";
    for (int i = 0; i < 2000; ++i) src += ")";
    Run({src.c_str()});
    EXPECT_TRUE(Failed());
}

// An argument used three times triples at every level of nesting: twenty
// levels would yield 3^20 tokens from a line of 80 characters. The
// compile's expansions stop at their bound with the error; ten levels
// (59,049 tokens) expand fully.
TEST_F(SafetyTest, ExpansionsThatMultiplyAreBounded) {
    // nested(2) gives T(T(1)): the inner call yields 1 1 1 and the outer one repeats that three
    // times, which makes 9 ones.
    const auto nested = [](int levels) {
        std::string src = "#define T(x) x x x\n";
        for (int i = 0; i < levels; ++i) src += "T(";
        src += "1";
        for (int i = 0; i < levels; ++i) src += ")";
        return src;
    };
    Run({nested(20).c_str()});
    EXPECT_NE(host.log.find("macro expansion too large"), std::string::npos);
    EXPECT_TRUE(Failed());

    StopPreprocessor();
    ASSERT_EQ(StartPreprocessor(), 0);
    host = RecordingHost();
    const std::string out = Run({nested(10).c_str()});
    // Only the digit is counted, so the blanks that Drain puts between tokens do not matter. 3^10
    // is 59049.
    EXPECT_EQ(std::count(out.begin(), out.end(), '1'), 59049);
    EXPECT_EQ(host.log, "");
}

TEST_F(SafetyTest, LongLineOfTokens) {
    std::string src;
    for (int i = 0; i < 20000; ++i) src += "a+";
    src += "a";
    const std::string out = Run({src.c_str()});
    // The source has 20001 names and 20000 plus signs, 40001 tokens of one character. Drain adds
    // 40000 blanks between them, which gives 80001.
    EXPECT_EQ(out.size(), 20000u * 4 + 1);
    EXPECT_EQ(host.log, "");
}

TEST_F(SafetyTest, TokenLargerThanTheLexerBuffer) {
    Begin({"abcdefgh"});
    char small[4];
    // Eight letters cannot fit in four bytes. The token is not cut to size: nothing is delivered,
    // and the compile is marked as failed.
    EXPECT_EQ(FillLexerInput(small, sizeof small), 0);
    EXPECT_NE(host.log.find("INTERNAL ERROR: 0:1: "), std::string::npos);
    EXPECT_EQ(cpp->compileError, 1);
    Begin({"ab"});
    char room[4];
    // The token comes with a blank behind it, so "ab" takes three of the four bytes.
    EXPECT_EQ(FillLexerInput(room, sizeof room), 3);
    EXPECT_EQ(std::string(room, 3), "ab ");
}

// Include files, in a scratch folder that is the working directory.
class IncludeTest : public PpTest {
protected:
    // The working directory is saved before it changes, since TearDown needs it to get back. Tests
    // can then name their files relatively, which matters because absolute include paths are
    // refused.
    void SetUp() override {
        PpTest::SetUp();
        ASSERT_NE(getcwd(oldDir, sizeof oldDir), nullptr);
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/glslpp-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override {
        // The working directory belongs to the whole process, so it is restored before the folder
        // is deleted; later tests would otherwise start in a directory that is gone.
        ASSERT_EQ(chdir(oldDir), 0);
        std::string cmd = "rm -rf " + dir;
        ASSERT_EQ(system(cmd.c_str()), 0);
        PpTest::TearDown();
    }
    // Writes the bytes exactly as given, with no newline added. A failed ASSERT leaves only this
    // function, not the calling test.
    static void Write(const char* name, const std::string& text) {
        FILE* f = fopen(name, "wb");
        ASSERT_NE(f, nullptr);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    char oldDir[4096];
    std::string dir;
};

TEST_F(IncludeTest, RelativeFilesAreRead) {
    ASSERT_EQ(mkdir("sub", 0755), 0);
    Write("sub/inc.h", "#define FROM_INC 5\ninc __LINE__\n__FILE__");
    // Each inclusion takes the next number, and __FILE__ shows it: the first gives this value, the
    // second one more, and the main string 0. Reading the counter beforehand keeps the test
    // independent of where it stands.
    const int first = IncludeStringCounter;
    EXPECT_EQ(Run({"a\n#include \"sub/inc.h\"\nb __LINE__ __FILE__\n#include <sub/inc.h>\nFROM_INC"}),
              "a inc 2 " + std::to_string(first) + " b 3 0 inc 2 " + std::to_string(first + 1) + " 5");
    EXPECT_EQ(host.log, "");
}

TEST_F(IncludeTest, RefusedIncludesAreErrorsOnTheirLine) {
    ASSERT_EQ(mkdir("dir", 0755), 0);
    Write("self.h", "#include \"self.h\"\n");
    // One byte over the limit, and all blanks, so the content could add no tokens of its own.
    std::string big(PP_MAX_INCLUDE_SIZE + 1, ' ');
    Write("big.h", big);
    struct Row {
        const char* source;
        const char* message;
    };
    const Row rows[] = {
        {"x\n#include \"/etc/hostname\"\n", "include path must be relative and must not contain '..'"},
        {"x\n#include \"../x.h\"\n", "include path must be relative and must not contain '..'"},
        {"x\n#include <dir/../self.h>\n", "include path must be relative and must not contain '..'"},
        {"x\n#include \"dir\"\n", "include file is not a regular file"},
        {"x\n#include \"missing.h\"\n", "error opening include file"},
        {"x\n#include \"big.h\"\n", "include file is too large"},
        {"x\n#include 3\n", "include directive error"},
    };
    // A restart and a new host for each row, because the whole log is compared and must hold this
    // row's error alone.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.source);
        StopPreprocessor();
        ASSERT_EQ(StartPreprocessor(), 0);
        host = RecordingHost();
        EXPECT_EQ(Run({r.source}), "x");
        // The reason is empty and the message is passed as the text, hence the two blanks after
        // the colon.
        EXPECT_EQ(host.log, std::string("ERROR: 0:2: '' :  ") + r.message + "\n");
        EXPECT_TRUE(Failed());
    }
    StopPreprocessor();
    ASSERT_EQ(StartPreprocessor(), 0);
    host = RecordingHost();
    // The file includes itself without a guard, so only the depth limit ends it.
    Run({"#include \"self.h\"\n"});
    EXPECT_NE(host.log.find("include files nested too deeply"), std::string::npos);
    EXPECT_TRUE(Failed());
}

}  // namespace
