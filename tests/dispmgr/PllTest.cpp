// Clock synthesiser search and programming against the simulated
// synthesiser registers, whose lock bit follows a programming.
#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "Linux/lib/Disp/DispBoardInit.h"
#include "Linux/lib/Disp/DispPll.h"
#include "Linux/lib/Disp/DispTimingTables.h"
#include "tests/displib/BoardFixture.h"

namespace {

// File-wide because the printers are plain functions without a context argument to tell them which
// test is running. Text piles up across calls, so a test that wants only the latest message clears
// the string first.
std::string g_errors, g_infos;

// Appends one formatted message. vsnprintf cuts a message at 511 characters and still terminates
// it, so an overlong text arrives shortened instead of overrunning the buffer.
void Collect(std::string* out, const char* f, va_list a) {
    char buf[512];
    std::vsnprintf(buf, sizeof(buf), f, a);
    *out += buf;
}
void ErrorPrint(const char* f, ...) {
    va_list a;
    va_start(a, f);
    Collect(&g_errors, f, a);
    va_end(a);
}
void InfoPrint(const char* f, ...) {
    va_list a;
    va_start(a, f);
    Collect(&g_infos, f, a);
    va_end(a);
}

class Pll : public BoardFixture {
protected:
    // The collected texts outlive the fixture object, so they are emptied here; otherwise a
    // message from one test could satisfy a find() in the next.
    void SetUp() override {
        dev_.Flash();
        Identify();
        g_errors.clear();
        g_infos.clear();
    }
    // The memory-clock code's request for synthesiser 3 (0xE3C), with printers.
    PllRequest Request(MUINT32 synth = 3) {
        PllRequest r;
        LL_FillClockSynthRequest(&ctx_, synth, 0, &r);
        // Set after the fill call, which is handed the whole record and could overwrite them.
        r.pfnError = ErrorPrint;
        r.pfnInfo = InfoPrint;
        return r;
    }
    // Decodes the register with the simulator's formula rather than the driver's
    // PllRegisterToFrequency, so a mistake in the driver's decoder cannot hide a wrong
    // programming. The registers lie 4 bytes apart: synthesiser 3 is 0xE30 + 12 = 0xE3C.
    double Programmed(MUINT32 synth = 3) {
        return tb::SimDisplayPipe::PllFrequencyKhz(board_.Registers().Peek(0xE30 + 4 * synth));
    }
    tb::SimPll& Sim(MUINT32 synth = 3) { return dev_.pipe.pll[synth]; }
};

// Each divider is stored minus one: M1 from bit 0, M2 from bit 6, P1 from bit 11, P2 from bit 16.
// The output is 27000 x M1 / P1 x M2 / P2 / 2, so the third row gives 27000 x 8 / 2 = 108000, x 10
// / 3 = 360000, halved to 180000. A register of 0 decodes to 0, not to dividers of 1, and bit 24
// in the last row leaves the frequency unchanged.
TEST_F(Pll, RegisterValuesDecodeToFrequencies) {
    struct Row {
        MUINT32 value, khz;
    };
    const Row rows[] = {
        {0, 0},
        {0x80000000u, 13500},                          // every field 1
        {7u | 9u << 6 | 1u << 11 | 2u << 16, 180000},  // M1 8, M2 10, P1 2, P2 3
        {63u | 31u << 6 | 31u << 11 | 15u << 16 | 1u << 24, 27000 * 64 / 32 * 32 / 16 / 2},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(PllRegisterToFrequency(r.value), r.khz) << std::hex << r.value;
        if (r.value != 0) {
            EXPECT_NEAR(tb::SimDisplayPipe::PllFrequencyKhz(r.value), r.khz, 1.0);
        }
    }
}

TEST_F(Pll, ASelectionAbove2ProgramsNothing) {
    PllRequest r = Request();
    // Drops what the set-up wrote, so the empty log below speaks for PllCompute alone.
    board_.Registers().ClearLog();
    EXPECT_EQ(PllCompute(&ctx_, 3, 65000, &r), MUINT32(PLL_BAD_SELECTION));
    EXPECT_TRUE(board_.Registers().Writes().empty());
    EXPECT_EQ(g_errors, "\nERROR FS4 : invalid parameter output selection 3\n");
}

TEST_F(Pll, EveryDmtClockIsReachedWithinTheLimitInBothSearchModes) {
    MUINT32 n = 0;
    LL_GetTimingList(DISP_SRC_DMT, &n);
    for (MINT32 mode : {1, 2}) {
        for (MUINT32 row = 0; row < DISP_DMT_ROWS; ++row) {
            const MUINT32 khz = LL_GetDmtParamRow(row)->uiPixelClock;
            PllRequest r = Request();
            r.iSearchMode = mode;
            ASSERT_EQ(PllCompute(&ctx_, 0, khz, &r), 0u) << mode << " " << khz << g_errors;
            EXPECT_NEAR(Programmed(), khz, khz / 100.0) << mode << " " << khz;
            // Bit 24 is masked on both sides: the value kept in the request may differ from the
            // register in that bit, but in no other.
            EXPECT_EQ(r.uiLastValue & ~(1u << 24), board_.Registers().Peek(0xE3C) & ~(1u << 24));
            EXPECT_EQ(board_.Registers().Peek(0xE3C) & ((1u << 21) | (1u << 31)), 0u) << "the load bits end cleared";
        }
    }
    EXPECT_EQ(Status(), 0u);
}

// The search for selection 0 as the synthesiser's description gives it,
// written apart from the driver: over M2 (outer) and P2, the first stage's
// target T = 2 F P2 / M2, over M1 the divider P1 = Fin M1 / T rounded to the
// nearest (a remainder above T / 2 rounds up), the smallest first-stage
// error kept, then the smallest output error over every accepted pair.
// Answers the output frequency of the best set, 0 when there is none.
bool Accepts(const PllStageLimits& s, MINT64 in, MINT64 m, MINT64 p) {
    // Stage input times M is the VCO frequency, and that over P the stage output. Stage 0 with
    // 27000, M 40 and P 4 has a VCO of 1080000 and an output of 270000. P = 0 gets output 0 here
    // only to avoid the division; the field test then refuses it.
    const MINT64 vco = in * m, fout = p != 0 ? vco / p : 0;
    const bool fields =
        s.iStage == 0 ? (m >= 1 && m <= 64 && p >= 1 && p <= 32) : (m >= 1 && m <= 32 && p >= 1 && p <= 16);
    return m >= s.iMMin && m <= s.iMMax && p >= s.iPMin && p <= s.iPMax && vco >= s.iVcoMin && vco <= s.iVcoMax &&
           fout >= s.iFoutMin && fout <= s.iFoutMax && fields;
}
// Both ends are included, and the sign of the step picks the direction. A step of 0 ends only when
// from lies below to, so callers must pass limits with real steps.
template <typename F>
void Over(MINT32 from, MINT32 to, MINT32 step, F f) {
    for (MINT32 v = from; step > 0 ? v <= to : v >= to; v += step) f(v);
}
MINT64 ReferenceOutput(const PllRequest& r, MINT64 f) {
    const PllStageLimits s1 = r.oStage1;
    // A copy, because the VCO minimum may be lowered below and the caller's request has to stay as
    // it was.
    PllStageLimits s2 = r.oStage2;
    const MINT64 fin = r.iInFreq;
    if (f < s2.iFoutMin) f = s2.iFoutMin;
    if (f > s2.iFoutMax) f = s2.iFoutMax;
    // With a VCO2 minimum of 400000 and P2 up to 16, the lowest reachable output is 400000 / 32 =
    // 12500. For 8000 the minimum therefore drops to 32 x 6000 = 192000; the floor of 5000 keeps
    // it positive for very small frequencies.
    if (s2.iVcoMin / (2 * s2.iPMax) > f) s2.iVcoMin = MINT32(2 * s2.iPMax * std::max<MINT64>(f - 2000, 5000));
    MINT64 bestErr = 2147483647, bestOut = 0;
    Over(s2.iMStart, s2.iMEnd, s2.iMStep, [&](MINT32 m2) {
        Over(s2.iPStart, s2.iPEnd, s2.iPStep, [&](MINT32 p2) {
            // For F = 65000, P2 = 3 and M2 = 10 the target is 39000. A target of 0 has to leave
            // before it becomes a divisor in the M1 loop.
            const MINT64 t = 2 * f * p2 / m2;
            if (t == 0 || t < s1.iFoutMin || t > s1.iFoutMax) return;
            MINT64 best1 = 10000000, fout1 = 0;
            Over(s1.iMStart, s1.iMEnd, s1.iMStep, [&](MINT32 m1) {
                const MINT64 num = fin * m1;
                // Continuing with T = 39000 and M1 = 20: 540000 / 39000 is 13 with remainder
                // 33000, above 19500, so P1 becomes 14 and the stage gives 38571, an error of 429.
                const MINT64 p1 = num / t + (num % t > t / 2 ? 1 : 0);
                if (p1 == 0 || !Accepts(s1, fin, m1, p1)) return;
                const MINT64 e = std::llabs(t - num / p1);
                // The strict comparison keeps the first of equal errors, so the order in which the
                // limits walk the dividers decides ties.
                if (e < best1) best1 = e, fout1 = num / p1;
            });
            // If no M1 was accepted, fout1 is still 0 and the pair falls out on the next line. The
            // example gives 38571 x 10 / 6 = 64285.
            const MINT64 out = fout1 * m2 / (2 * MINT64(p2));
            // Stage 2 is checked with an input worked back from the truncated output, not with
            // fout1 itself; the two can differ by the rounding.
            if (out == 0 || !Accepts(s2, 2 * p2 * out / m2, m2, p2)) return;
            if (std::llabs(f - out) < bestErr) bestErr = std::llabs(f - out), bestOut = out;
        });
    });
    return bestOut;
}

// Every DMT clock, and clocks across the range in uneven steps, get exactly
// the output of the best divider set (the 1 % tolerance above would hide a
// divider rounded the wrong way).
TEST_F(Pll, EveryClockGetsTheBestDividerSetExactly) {
    std::vector<MUINT32> clocks;
    for (MUINT32 row = 0; row < DISP_DMT_ROWS; ++row) clocks.push_back(LL_GetDmtParamRow(row)->uiPixelClock);
    // Adds 308 clocks, from 20011 up to 399770.
    for (MUINT32 f = 20011; f < 400000; f += 1237) clocks.push_back(f);
    for (const MUINT32 f : clocks) {
        PllRequest r = Request();
        r.iSearchMode = 1;
        // Taken before PllCompute, which gets the request by pointer, so the reference works from
        // untouched limits.
        const MINT64 expected = ReferenceOutput(r, f);
        ASSERT_EQ(PllCompute(&ctx_, 0, f, &r), 0u) << f << g_errors;
        EXPECT_EQ(MINT64(PllRegisterToFrequency(board_.Registers().Peek(0xE3C))), expected) << f;
    }
}

TEST_F(Pll, AWantedFrequencyOutsideTheRangeIsMovedIntoItWithAWarning) {
    PllRequest r = Request();
    r.oStage2.iFoutMin = 50000;
    ASSERT_EQ(PllCompute(&ctx_, 0, 30000, &r), 0u);
    EXPECT_NE(
        g_errors.find("\nWARNING in pll init : out freq 30000 KHz is out of range\nSetting out freq to 50000 Khz\n"),
        std::string::npos)
        << g_errors;
    EXPECT_NEAR(Programmed(), 50000, 500);
    // Lowered to the maximum, the frequency is searched; stage 2's output
    // runs at twice the synthesiser's, so the maximum itself has no divider.
    g_errors.clear();
    r = Request();
    r.oStage2.iFoutMax = 300000;
    // An output of 300000 needs 600000 from stage 2, twice the maximum just set.
    EXPECT_EQ(PllCompute(&ctx_, 0, 400000, &r), MUINT32(PLL_NO_DIVIDERS));
    EXPECT_NE(g_errors.find("Setting out freq to 300000 Khz"), std::string::npos);
    EXPECT_NE(g_errors.find("didn't found any divider value"), std::string::npos);
    EXPECT_EQ(r.oStage2.iVcoMin, 400000) << "the limits are the caller's again";
    // A frequency below what the VCO2 minimum allows lowers it for the
    // search only.
    r = Request();
    ASSERT_EQ(PllCompute(&ctx_, 0, 8000, &r), 0u);
    EXPECT_NEAR(Programmed(), 8000, 80);
    EXPECT_EQ(r.oStage2.iVcoMin, 400000);
}

TEST_F(Pll, LockBehaviour) {
    struct Row {
        const char* name;
        tb::SimPll::Lock lock;
        unsigned readsToLock;
        MINT32 waitCount, maxUnlock;
        MUINT32 result;
    };
    // The unlock limit is inclusive: one bad sample of two is 50 %, which fails a limit of 0 but
    // passes a limit of 50. The last row needs 150 reads where the wait allows 100.
    const Row rows[] = {
        {"locks after 50 reads", tb::SimPll::AfterReads, 50, 100, 0, 0},
        {"never locks", tb::SimPll::Never, 0, 100, 0, PLL_NO_LOCK},
        {"one unlocked sample of two, no drop allowed", tb::SimPll::Flapping, 0, 2, 0, PLL_NO_LOCK},
        {"drops half the time, half allowed", tb::SimPll::Flapping, 0, 2, 50, 0},
        {"locks later than the wait", tb::SimPll::AfterReads, 150, 100, 0, PLL_NO_LOCK},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_errors.clear();
        // The simulated synthesiser lives through the whole test, so each row must set both lock
        // fields or it would inherit the previous row's.
        Sim().lock = row.lock;
        Sim().readsToLock = row.readsToLock;
        PllRequest r = Request();
        r.iLockWaitCount = row.waitCount;
        r.iMaxUnlockPercent = row.maxUnlock;
        // The dividers go in as M1, P1, M2, P2, not in the order of the register fields.
        EXPECT_EQ(PllProgram(&ctx_, 0, 20, 2, 10, 4, &r), row.result);
        EXPECT_EQ(g_errors.find("\nERROR FS4 : Do not lock\n") != std::string::npos, row.result == PLL_NO_LOCK);
    }
    PllRequest r = Request();
    // Stored minus one in four bits, P2 can be 16 at most.
    EXPECT_EQ(PllProgram(&ctx_, 0, 20, 2, 10, 17, &r), MUINT32(PLL_BAD_P2));
    EXPECT_NE(g_errors.find("\nERROR FS4 : invalid P2 divider 17\n"), std::string::npos);
}

TEST_F(Pll, ProgrammingKeepsStatusBitsAndSetsTheTap) {
    struct Row {
        MUINT32 selection, tap;
    };
    const Row rows[] = {{0, 0}, {1, 1u << 26}, {2, 1u << 27}};
    for (const Row& row : rows) {
        // Both tap bits and the low divider bits start set, so a programming that merely ORs its
        // values in would leave stale ones behind. Selection 0 has to clear both taps.
        board_.Registers().Poke(0xE3C, (1u << 27) | (1u << 26) | 0x3FFF);
        PllRequest r = Request();
        r.iOption = 1;
        ASSERT_EQ(PllProgram(&ctx_, row.selection, 8, 2, 10, 3, &r), 0u);
        const MUINT32 v = board_.Registers().Peek(0xE3C);
        EXPECT_EQ(v & ((1u << 26) | (1u << 27)), row.tap) << row.selection;
        EXPECT_EQ(v & 0xFFFFF, 7u | 9u << 6 | 1u << 11 | 2u << 16) << row.selection;
        EXPECT_TRUE(v & (1u << 22)) << "the option bit";
    }
}

TEST_F(Pll, SelectionOneTakesTheNearestVco) {
    PllRequest r = Request();
    ASSERT_EQ(PllCompute(&ctx_, 1, 500000, &r), 0u);
    // 27000 x 19 = 513000 is 13000 away, 27000 x 18 = 486000 is 14000 away.
    EXPECT_EQ(board_.Registers().Peek(0xE3C) & 63, 18u);
    EXPECT_TRUE(board_.Registers().Peek(0xE3C) & (1u << 26));
    // Nothing within the VCO range: an error message, but the answer 0.
    g_errors.clear();
    r = Request();
    // M1 values of 2 and 1 could give only 54000 and 27000, far below the VCO1 minimum of 400000.
    // A caller learns of this failure from the message, not from the result.
    r.oStage1.iMStart = 2;
    r.oStage1.iMEnd = 1;
    EXPECT_EQ(PllCompute(&ctx_, 1, 500000, &r), 0u);
    EXPECT_NE(g_errors.find("cannot find any divider"), std::string::npos);
}

TEST_F(Pll, SelectionTwoKeepsP2AtOne) {
    PllRequest r = Request();
    ASSERT_EQ(PllCompute(&ctx_, 2, 400000, &r), 0u);
    const MUINT32 v = board_.Registers().Peek(0xE3C);
    EXPECT_EQ((v >> 16) & 15, 0u) << "P2 = 1";
    EXPECT_TRUE(v & (1u << 27));
}

TEST_F(Pll, ZeroDivisorsFromTheLimitsAreSkipped) {
    PllRequest r = Request();
    r.oStage2.iMStart = 2;
    // M2 = 2 still serves 65000: with P2 = 4 the first-stage target is 260000 and VCO2 runs at
    // 520000. The minimum of 0 keeps the limits from excluding M2 = 0, which would be a divisor in
    // the target formula.
    r.oStage2.iMEnd = 0;  // reaches M2 = 0
    r.oStage2.iMMin = 0;
    ASSERT_EQ(PllCompute(&ctx_, 0, 65000, &r), 0u);
    EXPECT_NEAR(Programmed(), 65000, 650);
    r = Request();
    // A zero step must end the search with an error, not loop for ever on one value.
    r.oStage1.iMStep = 0;  // an empty search
    EXPECT_EQ(PllCompute(&ctx_, 0, 65000, &r), MUINT32(PLL_NO_DIVIDERS));
    EXPECT_NE(g_errors.find("\nERROR FS4 : didn't found any divider value\n"), std::string::npos);
}

TEST_F(Pll, StageChecksRejectWithTheirMessage) {
    PllRequest r = Request();
    r.iDetail = 1;
    struct Row {
        MINT32 stage, in, m, p;
        MUINT32 result;
        const char* text;
    };
    // Only the first failed check is reported. M 65 also puts VCO1 at 1755000, over its maximum,
    // yet the text names M1 alone.
    const Row rows[] = {
        {0, 27000, 65, 1, 1, "\nReject M1 is out of limit (65 : 1-64)"},
        {1, 27000, 4, 17, 1, "\nReject P2 is out of limit (17 : 1-16)"},
        {0, 27000, 10, 1, 1, "\nReject VCO1 is out of limit (270000 : 400000-1600000)"},
        {0, 27000, 40, 1, 1, "\nReject FOUT1 is out of limit (1080000 : 10000-400000)"},
        {0, 27000, 40, 4, 0, "\nVCO1 parameters accected M:40, P:4, inFreq: 27000 Khz"},
        {1, 200000, 4, 2, 0, "\nVCO2 parameters accected M:4, P:2, inFreq: 200000 Khz"},
    };
    for (const Row& row : rows) {
        g_infos.clear();
        const PllStageLimits& s = row.stage == 0 ? r.oStage1 : r.oStage2;
        EXPECT_EQ(PllCheckStage(row.in, row.m, row.p, &s, &r), row.result) << row.text;
        EXPECT_EQ(g_infos, row.text);
    }
    // Limits wider than the register fields: the fields decide.
    PllStageLimits wide = r.oStage1;
    // M 70 now passes the limits, with a VCO of 1890000, but the six-bit field holds at most 64.
    wide.iMMax = 100;
    wide.iVcoMax = 3000000;
    wide.iFoutMax = 3000000;
    g_infos.clear();
    EXPECT_EQ(PllCheckStage(27000, 70, 1, &wide, &r), 1u);
    EXPECT_EQ(g_infos, "\nReject M is invalid (70)");
}

TEST_F(Pll, VerificationEnforcesTheErrorLimit) {
    PllRequest r = Request();
    // The error is judged from the two frequencies passed in, 2000 of 100000, and not from the
    // dividers, which would give 337500.
    EXPECT_EQ(PllVerifyAndProgram(&ctx_, 0, 0, 100000, 102000, 20, 2, 10, 4, &r), MUINT32(PLL_NO_DIVIDERS));
    EXPECT_NE(g_errors.find("\nERROR FS4 : out frequency error out of limit 2.000 % > 1.000 %\n"), std::string::npos)
        << g_errors;
    g_errors.clear();
    // A nonzero kHz limit is used in place of the percentage.
    r.iMaxErrorKhz = 1000;
    EXPECT_EQ(PllVerifyAndProgram(&ctx_, 0, 0, 100000, 102000, 20, 2, 10, 4, &r), MUINT32(PLL_NO_DIVIDERS));
    EXPECT_NE(g_errors.find("\nERROR FS4 : out frequency error out of limit 2000 KHz > 1000 KHz\n"), std::string::npos);
}

}  // namespace
