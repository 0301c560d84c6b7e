// The display library's run-time helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Linux/lib/Disp/DispHelpers.h"

TEST(DispHelpers, RoundedDivisions) {
    const struct {
        MUINT32 a, b, q;
    } divr[] = {{7, 2, 4}, {5, 3, 2}, {8, 3, 3}, {9, 0, 0}, {6, 4, 2}, {5, 4, 1}, {0xFFFFFFFFu, 2, 0x80000000u}};
    for (auto c : divr) EXPECT_EQ(LL_DivRound(c.a, c.b), c.q) << c.a << "/" << c.b;
    EXPECT_EQ(LL_DivRound1000(1499), 1u);
    EXPECT_EQ(LL_DivRound1000(1500), 2u);
    EXPECT_EQ(LL_DivRoundTenth(14, 4), 4u);  // 3.5 rounds up
    EXPECT_EQ(LL_Div(5, 0), 0u);
    EXPECT_EQ(LL_FactorExponent(2, 48), 4u);
    EXPECT_EQ(LL_FactorExponent(3, 10), 0u);
    EXPECT_EQ(LL_FactorExponent(2, 0), 0u);
    EXPECT_EQ(LL_Power(3, 0), 1u);
    EXPECT_EQ(LL_Power(2, 33), 0u);
}

TEST(DispHelpers, NumberTexts) {
    char buf[40];
    LL_FormatSigned(-255, buf, 16);
    EXPECT_STREQ(buf, "-FF");
    LL_FormatUnsigned(0, buf, 10);
    EXPECT_STREQ(buf, "0");
    LL_FormatSigned(MINT32(0x80000000u), buf, 10);
    EXPECT_STREQ(buf, "-2147483648");
    LL_FormatUnsigned(0xFFFFFFFFu, buf, 2);
    EXPECT_EQ(std::string(buf), std::string(32, '1'));
    char text[40] = "x=";
    MUINT32 pos = 2;
    LL_AppendNumber(text, &pos, -255, 16);
    EXPECT_EQ(pos, 5u);
    EXPECT_STREQ(text, "x=-FF");
}

TEST(DispHelpers, MemCpyCopiesBlocksOnlyWhenAreasAreApart) {
    MUINT8 src[64], dst[64];
    for (int i = 0; i < 64; ++i) src[i] = MUINT8(i), dst[i] = 0;
    LL_MemCpy(dst, src, 40);
    EXPECT_EQ(std::memcmp(dst, src, 40), 0);
    EXPECT_EQ(dst[40], 0);
    // Areas 8 bytes apart copy byte by byte front to back, so the first bytes repeat.
    MUINT8 buf[48];
    for (int i = 0; i < 48; ++i) buf[i] = MUINT8(i);
    LL_MemCpy(buf + 8, buf, 32);
    for (int i = 8; i < 40; ++i) EXPECT_EQ(buf[i], i % 8) << i;
    EXPECT_LT(LL_MemCmp("ab", "ac", 2), 0);
    EXPECT_EQ(LL_MemCmp("ab", "zz", 0), 0);
    char small[6] = "abc";
    LL_StrAppend(small, sizeof small, "defgh");
    EXPECT_STREQ(small, "abcde");
}

namespace {
DispModeTiming Timing1080p(MUINT32 clock) {
    DispModeTiming t = {};
    t.uiPixelClock = clock;
    t.uiHActive = 1920;
    t.uiHFrontPorch = 88;
    t.uiHSync = 44;
    t.uiHBackPorch = 148;
    t.uiVActive = 1080;
    t.uiVFrontPorch = 4;
    t.uiVSync = 5;
    t.uiVBackPorch = 36;
    t.uiFlags = 12;
    return t;
}
}  // namespace

TEST(DispHelpers, ModeRatesAndTotals) {
    DispModeTiming t = Timing1080p(148500);
    LL_ComputeModeRates(&t);
    EXPECT_EQ(t.uiLineRate, 67500u);
    EXPECT_EQ(t.uiRefreshMilli, 60000u);
    EXPECT_EQ(t.uiRefresh, 60u);
    t.uiRefresh = 59;
    LL_ComputeModeRates(&t);
    EXPECT_EQ(t.uiRefresh, 59u) << "a non-zero refresh is kept";

    DispModeTiming i = {};
    i.uiVActive = 1080;
    i.uiVFrontPorch = 2;
    i.uiVSync = 5;
    i.uiVBackPorch = 15;
    i.uiVBorder = 3;
    i.uiFlags = DISP_FLAG_INTERLACED;
    EXPECT_EQ(LL_GetVerticalTotal(&i), 1080u + 2 * 22 + 1 + 6);
    i.uiFlags |= DISP_FLAG_VBORDER_SPLIT;
    EXPECT_EQ(LL_GetVerticalTotal(&i), 1125u);
    DispModeTiming z = {};
    LL_ComputeModeRates(&z);  // zero totals change nothing and do not divide by zero
    EXPECT_EQ(z.uiLineRate, 0u);
}

TEST(DispHelpers, SameTimingToleratesSmallClockDifferencesOnly) {
    const DispModeTiming a = Timing1080p(148500);
    struct Case {
        const char* what;
        void (*change)(DispModeTiming&);
        MUINT32 same;
    };
    const Case cases[] = {
        {"reduced-blanking flag and 0.1 % clock",
         [](DispModeTiming& t) {
             t.uiFlags |= 128;
             t.uiPixelClock = 148351;
         },
         1},
        {"clock 0.56 % lower", [](DispModeTiming& t) { t.uiPixelClock = 147700; }, 0},
        {"sync and back porch swapped",
         [](DispModeTiming& t) {
             t.uiHSync = 148;
             t.uiHBackPorch = 44;
         },
         1},
        {"vertical polarity ignored", [](DispModeTiming& t) { t.uiFlags &= ~8u; }, 1},
        {"horizontal polarity differs", [](DispModeTiming& t) { t.uiFlags &= ~4u; }, 0},
        {"front porch differs", [](DispModeTiming& t) { t.uiVFrontPorch = 3; }, 0},
        {"other identifier", [](DispModeTiming& t) { t.uiModeId = 0x10051; }, 1},
        {"border differs", [](DispModeTiming& t) { t.uiHBorder = 8; }, 0},
        {"border not compared when split",
         [](DispModeTiming& t) {
             t.uiHBorder = 8;
             t.uiFlags |= DISP_FLAG_HBORDER_SPLIT;
         },
         1},
    };
    for (const Case& c : cases) {
        DispModeTiming b = a;
        c.change(b);
        EXPECT_EQ(LL_SameTiming(&a, &b), c.same) << c.what;
    }
    // Far-apart clocks never match, whatever the 32-bit product would give.
    DispModeTiming big = a, small = a;
    big.uiPixelClock = 400000;
    small.uiPixelClock = 100000;
    EXPECT_EQ(LL_SameTiming(&big, &small), 0u);
    EXPECT_EQ(LL_SameTiming(&small, &big), 0u);
    big.uiPixelClock = 4000000;
    EXPECT_EQ(LL_SameTiming(&small, &big), 0u);
    EXPECT_EQ(LL_SameTiming(&big, &small), 0u);
}

TEST(DispHelpers, SortIsAscendingAndStable) {
    MUINT32 v[] = {5, 1, 4, 1, 0xFFFFFFFFu, 0};
    EXPECT_EQ(LL_SortAscending(6, v), 1u);
    const MUINT32 want[] = {0, 1, 1, 4, 5, 0xFFFFFFFFu};
    EXPECT_EQ(std::memcmp(v, want, sizeof v), 0);
    EXPECT_EQ(LL_SortAscending(5, nullptr), 1u);
}
