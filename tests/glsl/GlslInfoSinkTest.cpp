/*
 * Checks the text that TInfoStream builds from plain, repeated, counted and formatted appends, and
 * the exact form of the severity and location that begin a message. Flags on the stream decide
 * whether output is kept as text, printed, or both. Apart from the append test, which runs several
 * appends into one stream to check their joined result, each case starts with an empty stream.
 */
#include <gtest/gtest.h>

#include <string>
#include "Common/ICD/GLSLCompiler/Include/InfoSink.h"
#include "GlslTestSupport.h"

namespace {

using GlslInfoSink = GlslPoolTest;

TEST_F(GlslInfoSink, OutputFlagsSelectTargets) {
    struct Row {
        MUINT32 flags;
        bool text, out;
    };
    // Bit 4 keeps the text and bit 2 prints it: 6 does both, 0 neither.
    for (const Row& r : {Row{4, true, false}, Row{6, true, true}, Row{0, false, false}, Row{2, false, true}}) {
        TInfoStream s;
        s.outputFlags = r.flags;
        testing::internal::CaptureStdout();
        s.write("abc");
        s.writeRepeated(2, 'x');
        // The capture ends before the expectations, because GoogleTest prints their failures to
        // standard output too.
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(s.getText(), r.text ? "abcxx" : "") << r.flags;
        EXPECT_EQ(printed, r.out ? "abcxx" : "") << r.flags;
    }
}

TEST_F(GlslInfoSink, AppendOperations) {
    TInfoSink sink;
    EXPECT_EQ(sink.info.outputFlags, 4u);
    EXPECT_EQ(sink.debug.outputFlags, 4u);

    TInfoStream& s = sink.info;
    s.writeRepeated(3, 'x');
    s.writeRepeated(0, 'y');
    // The explicit length keeps the NUL inside the string, so this adds three characters, while
    // writeString() below adds only "ab". The total is 3 + 3 + 2 + 4 = 12.
    s.writeStdString(std::string("s\0t", 3));
    s.writeString(TString("ab\0c", 4));  // up to the first NUL
    const char* pszEmpty = "";
    s.writeFormatted(pszEmpty, 1);
    s.writeFormatted("%d-%s", 42, "z");
    EXPECT_EQ(s.getText(), std::string("xxxs\0tab42-z", 12));

    // Formatted text is cut to its first 511 characters.
    TInfoStream f;
    const std::string longText(600, 'q');
    f.writeFormatted("%s", longText.c_str());
    EXPECT_EQ(f.getText(), longText.substr(0, 511));

    // Long appends keep every character.
    TInfoStream g;
    for (int i = 0; i < 1000; ++i) g.write("0123456789");
    g.writeRepeated(130, '-');
    EXPECT_EQ(g.size(), 10130u);
    // The digits end at 10000, so these twelve characters span the seam between the two kinds of
    // append.
    EXPECT_EQ(g.getText().substr(9990, 12), "0123456789--");
}

TEST_F(GlslInfoSink, PrefixesAndLocations) {
    struct Row {
        MUINT32 severity;
        const char* prefix;
    };
    const Row rows[] = {
        {SeverityNone, ""},
        {SeverityWarning, "WARNING: "},
        {SeverityError, "ERROR: "},
        {SeverityInternalError, "INTERNAL ERROR: "},
        {SeverityUnimplemented, "UNIMPLEMENTED: "},
        {SeverityNote, "NOTE: "},
        {6, "UNKOWN ERROR: "},
        {0xFFFFFFFF, "UNKOWN ERROR: "},
    };
    for (const Row& r : rows) {
        TInfoStream s;
        s.prefix(r.severity);
        EXPECT_EQ(s.getText(), r.prefix) << r.severity;
    }

    struct Loc {
        MUINT32 location;
        const char* text;
    };
    const Loc locs[] = {
        {12, "0:12: "},          {(2u << 16) | 0, "2:? : "}, {(3u << 16) | 65535, "3:65535: "},
        {0xFFFF0005u, "-1:5: "},  // the string number is signed
        {0, "0:? : "},
    };
    for (const Loc& l : locs) {
        TInfoStream s;
        s.location(l.location);
        EXPECT_EQ(s.getText(), l.text) << std::hex << l.location;
    }

    TInfoStream m;
    m.writeMessage(SeverityInternalError, "Bad type in AddUnaryMath", 7);
    EXPECT_EQ(m.getText(), "INTERNAL ERROR: 0:7: Bad type in AddUnaryMath\n");
}

}  // namespace
