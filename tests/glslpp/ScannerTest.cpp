/*
 * Checks the scanner by itself, before directives and macros are handled: most tests call PpScan
 * after Begin and look at the token code, its PpTokenValue and the logged errors. Scan reads a
 * whole string this way and lets Describe turn each token into a short word, so that a table can
 * state the expected tokens as one line. The same value object is passed to each call, so a test
 * reads it before scanning on. Locations are checked through GetSourceLine and CurrentLocation,
 * which follow the scanner as it reads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "PpFixture.h"

namespace {

class ScannerTest : public PpTest {
protected:
    // Raw scanner tokens of one string, described one by one.
    std::string Scan(const char* text) {
        Begin({text});
        std::string out;
        PpTokenValue v{};
        int token;
        // The end is -1, which differs from every byte value, since bytes are returned as 0 to
        // 255.
        while ((token = PpScan(&v)) != -1) {
            if (!out.empty()) out += ' ';
            out += Describe(token, v);
        }
        return out;
    }

    // Numbers show both spelling and value, as in int:0x1f=31, so a wrong conversion and a wrong
    // text are both seen. Names come from the global atom table, so this works only while the
    // preprocessor is started.
    static std::string Describe(int token, const PpTokenValue& v) {
        switch (token) {
        case PP_IDENTIFIER: return std::string("id:") + GetAtomString(atable, v.atom);
        case PP_INTCONSTANT: return std::string("int:") + v.text + "=" + std::to_string(v.number);
        case PP_FLOATCONSTANT: {
            char buf[64];
            snprintf(buf, sizeof buf, "=%g", static_cast<double>(v.real));
            return std::string("float:") + v.text + buf;
        }
        case PP_STRCONSTANT: return std::string("str:") + GetAtomString(atable, v.atom);
        case PP_ERROR: return "error";
        case '\n': return "NL";
        default:
            // Codes above 256 are operators of several characters, such as <<=, whose spelling is
            // found in the atom table. Lower codes are the character itself.
            if (token > 256) return GetAtomString(atable, token);
            return std::string(1, static_cast<char>(token));
        }
    }
};

struct ScanCase {
    const char* source;
    const char* tokens;
    const char* error;  // expected text in the log, or null for none
};

TEST_F(ScannerTest, TokensOfTheSource) {
    // On overflow the digits that still fit are kept: 0x123456789 gives 0x12345678, which is
    // 305419896, and the twelve sevens in octal stop after ten, at 1073741823. Digits followed by
    // a letter can turn into a float, and 0777f is then read as decimal 777. A comment that spans
    // lines yields one newline token, one within a line yields none. After '..' nothing more of
    // the string is returned.
    const ScanCase cases[] = {
        {"a+=b", "id:a += id:b", nullptr},
        {"a + = b", "id:a + = id:b", nullptr},
        {"x<<=2 y>>z", "id:x <<= int:2=2 id:y >> id:z", nullptr},
        {"a<<b>>=c", "id:a << id:b >>= id:c", nullptr},
        {"!= %= %> && &= *= ++ -- -= :> <= <% <: == >= ^^ ^= || |=",
         "!= %= %> && &= *= ++ -- -= :> <= <% <: == >= ^^ ^= || |=", nullptr},
        {"0x1f 0X1F 017 0 08", "int:0x1f=31 int:0X1F=31 int:017=15 int:0=0 int:08=8", nullptr},
        {"0x g", "int:0x=0 id:g", "ERROR___ERROR_IN_HEX_CONSTANT"},
        {"0777f", "float:0777=777 id:f", nullptr},
        {"2x", "float:2=2 id:x", nullptr},
        {"4294967296", "int:0=0", "ERROR___INTEGER_CONST_OVERFLOW"},  // a value of 0 is spelled 0
        {"2147483647", "int:2147483647=2147483647", nullptr},
        {"0x123456789", "int:0x123456789=305419896", "ERROR___HEX_CONST_OVERFLOW"},
        {"0777777777777", "int:0777777777777=1073741823", "ERROR___OCT_CONST_OVERFLOW"},
        {"1.5e3 .5 1. 1.5e-2", "float:1.5e3=1500 float:.5=0.5 float:1.=1 float:1.5e-2=0.015", nullptr},
        {"1e ;", "float:1e=1 ;", "ERROR___ERROR_IN_EXPONENT"},
        {"1e39", "float:1e39=inf", " ERROR___FP_CONST_OVERFLOW"},
        {"\"a\\\"b\" $", "str:a\"b $", nullptr},
        {"\"open\nx", "error NL id:x", "ERROR___CPP_EOL_IN_STRING"},
        {"a // note\nb", "id:a NL id:b", nullptr},
        {"a/*x*/b /* one\ntwo */c", "id:a id:b NL id:c", nullptr},
        {"a /* open", "id:a", "ERROR___EOF_IN_COMMENT"},
        {"( ) , ; ? [ ] { } ~ # .", "( ) , ; ? [ ] { } ~ # .", nullptr},
        {"a..b", "id:a", "'..' is not a valid token"},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.source);
        // The preprocessor runs on through all rows, so only the log is emptied to keep each row's
        // errors apart.
        host.log.clear();
        EXPECT_EQ(Scan(c.source), c.tokens);
        if (c.error) {
            // The match runs to the end of the log line, so the expected text must be complete;
            // the blank that starts one of the rows belongs to it. Location and token are not
            // compared.
            EXPECT_NE(host.log.find(std::string("' : syntax error ") + c.error + "\n"), std::string::npos) << host.log;
        } else {
            EXPECT_EQ(host.log, "");
        }
    }
}

TEST_F(ScannerTest, FloatValuesAndBlankFlag) {
    Begin({"12.34 f (g(  (\t("});
    PpTokenValue v{};
    ASSERT_EQ(PpScan(&v), PP_FLOATCONSTANT);
    EXPECT_EQ(v.real, 12.34f);
    ASSERT_EQ(PpScan(&v), PP_IDENTIFIER);
    // For an opening parenthesis, v.number tells whether white space came before it: after "f "
    // yes, directly after g no, after two blanks yes, after a tab yes. C needs this difference to
    // tell #define F(x) from #define F (x).
    const int expectBlank[] = {1, 0, 1, 1};
    for (int blank : expectBlank) {
        int t = PpScan(&v);
        if (t == PP_IDENTIFIER) t = PpScan(&v);
        ASSERT_EQ(t, '(');
        EXPECT_EQ(v.number, blank);
    }
}

TEST_F(ScannerTest, BlockCommentCountsItsLines) {
    Begin({"a /* 1\n2\n3 */ b"});
    PpTokenValue v{};
    EXPECT_EQ(PpScan(&v), PP_IDENTIFIER);
    EXPECT_EQ(GetSourceLine(), 1);
    EXPECT_EQ(PpScan(&v), '\n');
    // The newline token is delivered when the comment has ended, so the line is already 3, where b
    // stands.
    EXPECT_EQ(GetSourceLine(), 3);
}

TEST_F(ScannerTest, LongTextsStayWithinTheirLimits) {
    const std::string ident(200, 'q');
    // The name is cut to 127 characters and the other 73 are consumed; left unread, they would
    // show up as a second identifier.
    EXPECT_EQ(Scan(ident.c_str()), "id:" + std::string(127, 'q'));

    const std::string digits(300, '7');
    std::string out = Scan(("1" + digits).c_str());
    EXPECT_EQ(out.substr(0, 4), "int:");
    // The text starts after the four characters of "int:", so the place of the equals sign bounds
    // its length at 128. A missing sign fails too, as npos is larger.
    EXPECT_LE(out.find('='), 4u + 128u);

    const std::string fraction = "1." + std::string(300, '5');
    out = Scan(fraction.c_str());
    EXPECT_EQ(out.substr(0, 6), "float:");
    EXPECT_NE(host.log.find("ERROR___FP_CONST_TOO_LONG"), std::string::npos);

    const std::string str = "\"" + std::string(2000, 's') + "\" x";
    // The text is cut at 512, but scanning goes on to the closing quote, or x would not be the
    // next token.
    EXPECT_EQ(Scan(str.c_str()), "str:" + std::string(512, 's') + " id:x");

    const std::string hex = "0x" + std::string(300, 'f') + " y";
    out = Scan(hex.c_str());
    EXPECT_NE(out.find(" id:y"), std::string::npos);
}

TEST_F(ScannerTest, StringsAdvanceTheLocation) {
    Begin({"x\n", "y"});
    PpTokenValue v{};
    ASSERT_EQ(PpScan(&v), PP_IDENTIFIER);
    EXPECT_EQ(CurrentLocation, (0 << 16) | 1);
    ASSERT_EQ(PpScan(&v), '\n');
    ASSERT_EQ(PpScan(&v), PP_IDENTIFIER);
    EXPECT_STREQ(GetAtomString(atable, v.atom), "y");
    // The second string has number 1 in the upper half, and its lines start again at 1.
    EXPECT_EQ(CurrentLocation, (1 << 16) | 1);
    EXPECT_EQ(PpScan(&v), -1);
}

TEST_F(ScannerTest, HighBytesAreCharactersNotTheEnd) {
    // Bytes are read unsigned: 0xFF is a character like any other, and the
    // text after it is still read.
    Begin({"a \xff b \x80"});
    PpTokenValue v{};
    EXPECT_EQ(PpScan(&v), PP_IDENTIFIER);
    // As a signed char this byte would be -1, the same as the end of input, and b would never be
    // read.
    EXPECT_EQ(PpScan(&v), 0xFF);
    EXPECT_EQ(PpScan(&v), PP_IDENTIFIER);
    EXPECT_EQ(PpScan(&v), 0x80);
    EXPECT_EQ(PpScan(&v), -1);

    // Handed to the lexer as the byte itself, so the lexer reports it.
    EXPECT_EQ(Run({"x $ \xff y"}), "x $ \xff y");
    // In a comment such bytes are skipped.
    EXPECT_EQ(Run({"x /* \xff */ y"}), "x y");
}

}  // namespace
