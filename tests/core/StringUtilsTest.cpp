#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/runtime/StringUtils.h"

namespace {

TEST(ParseInteger, BasesSignsAndRange) {
    struct Case {
        const char* text;
        MUINT32 base, flags;
        MUINT32 value;
        int endOffset;
        bool outOfRange;
    };
    constexpr MUINT32 U = PARSE_INTEGER_UNSIGNED;
    const Case cases[] = {
        {"  42xyz", 10, 0, 42, 4, false},
        {"\t42", 10, 0, 0, 0, false},  // only 0x20 is skipped
        {"0x1F", 0, 0, 31, 4, false},
        {"017", 0, 0, 15, 3, false},
        {"0x", 0, 0, 0, 0, false},  // no digit: end back at the start
        {"09", 0, 0, 0, 1, false},  // octal: the 9 ends the number
        {" -0", 0, 0, 0, 3, false},
        {"0X10", 16, 0, 16, 4, false},
        {"fF", 16, 0, 255, 2, false},
        {"1010", 2, 0, 10, 4, false},
        {"+7", 10, 0, 7, 2, false},
        {"-", 10, 0, 0, 0, false},
        {"   ", 10, 0, 0, 0, false},
        {"z", 36, 0, 35, 1, false},
        {"z", 35, 0, 0, 0, false},
        {"12", 1, 0, 0, 0, false},  // bad bases
        {"12", 37, 0, 0, 0, false},
        {"2147483647", 10, 0, 0x7FFFFFFF, 10, false},
        {"2147483648", 10, 0, 0x7FFFFFFF, 10, true},
        {"-2147483648", 10, 0, 0x80000000, 11, false},
        {"-2147483649", 10, 0, 0x80000000, 11, true},
        {"99999999999999999999abc", 10, 0, 0x7FFFFFFF, 20, true},  // end after all digits
        {"4294967295", 10, U, 0xFFFFFFFF, 10, false},
        {"4294967296", 10, U, 0xFFFFFFFF, 10, true},
        {"FFFFFFFF", 16, U, 0xFFFFFFFF, 8, false},
        {"100000000", 16, U, 0xFFFFFFFF, 9, true},
        {"-1", 10, U, 0xFFFFFFFF, 2, false},
        {"-99999999999", 10, U, 1, 12, true},  // the clamped value, negated
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        MBOOL oor = 7;
        EXPECT_EQ(ParseInteger(c.text, &end, c.base, c.flags, &oor), c.value) << '"' << c.text << "\" base " << c.base;
        EXPECT_EQ(end - c.text, c.endOffset) << '"' << c.text << "\" base " << c.base;
        EXPECT_EQ(oor != 0, c.outOfRange) << '"' << c.text << "\" base " << c.base;
        // The end pointer and the range report are optional.
        EXPECT_EQ(ParseInteger(c.text, nullptr, c.base, c.flags), c.value);
    }
    const char* end = "x";
    EXPECT_EQ(ParseInteger(nullptr, &end, 10, 0), 0u);
    EXPECT_EQ(end, nullptr);
    EXPECT_EQ(StrToLong("-2147483648", nullptr, 10), INT32_MIN);
    EXPECT_EQ(StrToLong("-12", nullptr, 0), -12);
    EXPECT_EQ(StrToULong("-12", nullptr, 0), 0u - 12u);
}

TEST(StrCopyN, NeverWritesPastTheSizeAndTerminatesWhatFits) {
    struct Case {
        size_t size;
        size_t result;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, nullptr},                // nothing written
        {1, 1, ""},      {3, 3, "ab"},  // too small: cut and terminated, reported by the size
        {4, 0, "abc"},                  // exactly fitting
        {6, 0, "abc"},
    };
    for (const Case& c : cases) {
        char buf[8];
        std::memset(buf, '#', sizeof(buf));
        EXPECT_EQ(StrCopyN(buf, c.size, "abc"), c.result) << c.size;
        if (c.text != nullptr) {
            EXPECT_STREQ(buf, c.text) << c.size;
        }
        const size_t written = c.text ? std::strlen(c.text) + 1 : 0;
        for (size_t i = written; i < sizeof(buf); ++i) EXPECT_EQ(buf[i], '#') << c.size << " at " << i;

        char32_t wide[8];
        for (char32_t& w : wide) w = U'#';
        EXPECT_EQ(StrCopyN32(wide, c.size, U"abc"), c.result) << c.size;
        for (size_t i = 0; i < written; ++i) EXPECT_EQ(wide[i], static_cast<char32_t>(c.text[i]));
        for (size_t i = written; i < 8; ++i) EXPECT_EQ(wide[i], U'#') << c.size << " at " << i;
    }
    char buf[4] = "xy";
    EXPECT_EQ(StrCopyN(buf, 4, nullptr), 4u);
    EXPECT_EQ(StrCopyN(nullptr, 4, "a"), 4u);
    EXPECT_STREQ(buf, "xy");
}

TEST(AppendFormat, BoundedByTheDestination) {
    struct Case {
        size_t size;
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {1, "", ""},        {4, "ab", "ab1"},  // too small
        {6, "ab", "ab123"},                    // exactly fitting
        {9, "ab", "ab123"}, {3, "ab", "ab"},   // already full
    };
    for (const Case& c : cases) {
        char buf[12];
        std::memset(buf, '#', sizeof(buf));
        std::strcpy(buf, c.before);
        EXPECT_EQ(AppendFormat(buf, c.size, "%d", 123), buf);
        EXPECT_STREQ(buf, c.after) << c.size;
        for (size_t i = std::max(c.size, std::strlen(c.before) + 1); i < sizeof(buf); ++i)
            EXPECT_EQ(buf[i], '#') << c.size << " at " << i;
    }
    char guard = '#';
    AppendFormat(&guard, 0, "%s", "text");
    EXPECT_EQ(guard, '#') << "size 0 writes nothing";
    char full[3] = {'a', 'b', 'c'};  // no terminator: no room to append
    AppendFormat(full, sizeof(full), "%s", "d");
    EXPECT_EQ(std::string(full, 3), "abc");

    // Arguments may point into the destination.
    char self[16] = "ab";
    AppendFormat(self, sizeof(self), "%s-%s", self, self);
    EXPECT_STREQ(self, "abab-ab");

    // One append carries at most kAppendFormatMax characters.
    std::string big(2000, '\0');
    AppendFormat(big.data(), big.size(), "%0900d", 5);
    EXPECT_EQ(std::strlen(big.c_str()), kAppendFormatMax);
    AppendFormat(big.data(), big.size(), "%s", "xyz");
    EXPECT_EQ(std::strlen(big.c_str()), kAppendFormatMax + 3);
}

TEST(StringUtils, LengthSearchAndComparison) {
    EXPECT_EQ(StrLength(nullptr), 0u);
    EXPECT_EQ(StrLength(""), 0u);
    EXPECT_EQ(StrLength("hello"), 5u);

    const char* s = "hello";
    EXPECT_EQ(StrFindChar(s, 'l'), s + 2);
    EXPECT_EQ(StrFindChar(s, 0), s + 5);
    EXPECT_EQ(StrFindChar(s, 'z'), nullptr);
    EXPECT_EQ(StrFindChar(nullptr, 'a'), nullptr);
    const char* accented = "a\xE9";
    EXPECT_EQ(StrFindChar(accented, static_cast<char>(0xE9)), accented + 1);

    struct Case {
        const char* a;
        const char* b;
        size_t n;
        int want;
    };
    const Case cases[] = {
        {"ab", "abc", 3, -99}, {"ab", "abc", 2, 0},         {"ab", "xy", 0, 0}, {"abc", "abd", 9, -1},
        {"b", "a", 1, 1},      {"\x80", "a", 1, -128 - 97},  // characters count as signed 8-bit values
        {"abc", "abc", 9, 0},  {nullptr, "a", 1, -97},
    };
    for (const Case& c : cases) {
        const char* shown = c.a != nullptr ? c.a : "(null)";
        EXPECT_EQ(StrCompareN(c.a, c.b, c.n), c.want) << shown << " / " << c.b << " n=" << c.n;
        if (c.n > 3) {
            EXPECT_EQ(StrCompare(c.a, c.b), c.want) << shown << " / " << c.b;
        }
    }
    EXPECT_EQ(StrCompare("", ""), 0);
    EXPECT_EQ(StrCompare("abc", "ab"), 'c');
}

}  // namespace
