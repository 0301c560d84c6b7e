// CRTC records and their commit, and the primary family's CRTC and DAC
// programming, on the simulated board brought up by the library.
#include <algorithm>
#include <vector>

#include "Linux/lib/Disp/DispBoardId.h"
#include "Linux/lib/Disp/DispCrtcProgram.h"
#include "Linux/lib/Disp/DispCrtcRecord.h"
#include "Linux/lib/Disp/DispModeList.h"
#include "Linux/lib/Disp/DispRegAccess.h"
#include "Linux/lib/Disp/DispTimings.h"
#include "Linux/lib/Disp/DispTopology.h"
#include "testbed/board/SimClock.h"
#include "tests/displib/BoardFixture.h"

namespace {

constexpr DispModeId kXga = DispMakeModeId(DISP_SRC_DMT, 14);   // 1024x768 at 60 Hz
constexpr DispModeId kSxga = DispMakeModeId(DISP_SRC_DMT, 25);  // 1280x1024 at 60 Hz

class Commit : public BoardFixture {
protected:
    // The monitor and the load on DAC 1 are set up before BringUp. DualLink adds its own connector
    // first and then runs this same sequence.
    void SetUp() override {
        dev_.Plug(0, tb::AnalogMonitorEdid());
        dev_.pipe.dacLoad[1] = true;
        ASSERT_EQ(BringUp({{0, 5}}), 0u);
        // The display taken as the display manager takes it: the board
        // initialised, then native mode.
        ASSERT_EQ(LL_PrepareDisplay(&ctx_), 0u);
        ASSERT_EQ(LL_PrepareDisplay(&ctx_), 0u);
    }
    tb::RegisterFile& Regs() { return board_.Registers(); }

    // A reserved copy of the current record with mode id on the head's slot.
    MUINT32 Prepare(MUINT32 head, DispModeId id, MUINT32 address = 0, MUINT32 format = 5) {
        // Starting from a copy of the current record keeps the other heads as they are; only the
        // given head's slot is filled in, with a pitch equal to the width and a viewport over the
        // whole surface. The caller must commit or release the returned record, which otherwise
        // keeps one of the pool's five places.
        DispModeTiming t;
        EXPECT_TRUE(LL_GetModeTiming(&ctx_, id, &t, nullptr));
        MUINT32 cur = 0, crtc = 0;
        EXPECT_EQ(LL_GetCurrentCrtcId(&ctx_, &cur), 0u);
        EXPECT_EQ(LL_ReserveCrtc(&ctx_, &crtc), 0u);
        EXPECT_EQ(LL_CopyCrtcRecord(&ctx_, cur, crtc), 0u);
        EXPECT_EQ(LL_SetScanoutFormat(&ctx_, crtc, head, format), 0u);
        EXPECT_EQ(LL_SetScanoutAddress(&ctx_, crtc, head, address), 0u);
        EXPECT_EQ(LL_SetScanoutSize(&ctx_, crtc, head, t.uiHActive, t.uiVActive), 0u);
        EXPECT_EQ(LL_SetScanoutPitch(&ctx_, crtc, head, t.uiHActive), 0u);
        EXPECT_EQ(LL_SetViewport(&ctx_, crtc, head, 0, 0, t.uiHActive, t.uiVActive), 0u);
        // Output and slot share the head's number, so head 2 shows slot 2 on output 2.
        const MUINT32 src[1] = {head}, slot[1] = {head};
        EXPECT_EQ(LL_RouteOutputs(&ctx_, crtc, src, slot, 1), 0u);
        EXPECT_EQ(LL_SetCrtcTiming(&ctx_, crtc, head, &t), 0u);
        return crtc;
    }
    void Set(MUINT32 head, DispModeId id, MUINT32 address = 0) {
        ASSERT_EQ(LL_CommitCrtc(&ctx_, Prepare(head, id, address)), 0u);
    }
    // Counts logged writes with base <= offset < base + size. The log runs from the last ClearLog,
    // so clear it just before the step being measured.
    unsigned WritesIn(MUINT32 base, MUINT32 size) {
        return unsigned(std::count_if(Regs().Writes().begin(), Regs().Writes().end(),
                                      [&](const auto& w) { return w.offset >= base && w.offset < base + size; }));
    }
    DispCrtcRecord* Record(MUINT32 id) { return LL_FindCrtcRecord(&ctx_, id); }
};

TEST_F(Commit, ThePoolAndItsIdentifiers) {
    MUINT32 cur = 9, prev = 9;
    EXPECT_EQ(LL_GetCurrentCrtcId(&ctx_, &cur), 0u);
    EXPECT_EQ(LL_GetPreviousCrtcId(&ctx_, &prev), 0u);
    EXPECT_EQ(cur, 0u);
    EXPECT_EQ(prev, 1u);
    EXPECT_EQ(Record(0)->ucState, DISP_CRTC_CURRENT);
    EXPECT_EQ(Record(1)->ucState, DISP_CRTC_PREVIOUS);
    EXPECT_EQ(LL_GetCurrentCrtcId(&ctx_, nullptr), MUINT32(DISP_ERR_BAD_ARGUMENT));
    MUINT32 ids[3];
    for (MUINT32& id : ids) EXPECT_EQ(LL_ReserveCrtc(&ctx_, &id), 0u);
    // Identifiers 0 and 1 belong to the current and previous records, so the first reserved one is
    // 2.
    EXPECT_EQ(ids[0], 2u);
    MUINT32 more = 0;
    // Three reserved records plus the current and previous ones fill the pool of five, so a fourth
    // request fails.
    EXPECT_EQ(LL_ReserveCrtc(&ctx_, &more), MUINT32(DISP_ERR_NO_FREE_CRTC));
    EXPECT_EQ(LL_ReserveCrtc(&ctx_, nullptr), MUINT32(DISP_ERR_BAD_ARGUMENT));
    for (MUINT32 id : ids) EXPECT_EQ(LL_ReleaseCrtc(&ctx_, id), 0u);
    EXPECT_EQ(LL_ReleaseCrtc(&ctx_, ids[0]), MUINT32(DISP_ERR_CRTC_STATE)) << "no longer reserved";
    EXPECT_EQ(LL_ReleaseCrtc(&ctx_, 77), MUINT32(DISP_ERR_BAD_ARGUMENT)) << "no such record";
    // Identifier 255 is never given.
    shared_->uiNextCrtcId = 254;
    MUINT32 a = 0, b = 0;
    EXPECT_EQ(LL_ReserveCrtc(&ctx_, &a), 0u);
    EXPECT_EQ(LL_ReserveCrtc(&ctx_, &b), 0u);
    EXPECT_EQ(a, 254u);
    EXPECT_EQ(b, 256u);
    EXPECT_EQ(LL_CopyCrtcRecord(&ctx_, 255, 255), MUINT32(DISP_ERR_CRTC_STATE));
    // The source, record 254, is fine; the target is record 0, the current one, and a copy may
    // only go into a reserved record.
    EXPECT_EQ(LL_CopyCrtcRecord(&ctx_, a, 0), MUINT32(DISP_ERR_CRTC_STATE)) << "the target is not reserved";
}

TEST_F(Commit, FillingAReservedRecord) {
    MUINT32 crtc = 0;
    ASSERT_EQ(LL_ReserveCrtc(&ctx_, &crtc), 0u);
    EXPECT_EQ(LL_SetScanoutFormat(&ctx_, crtc, 1, 5), 0u);
    // A refused format comes back as a warning combined with the error code, and the slot keeps
    // the 5 set before.
    EXPECT_EQ(LL_SetScanoutFormat(&ctx_, crtc, 1, 2), (DISP_STATUS_WARNING | MUINT32(DISP_ERR_BAD_ARGUMENT)));
    EXPECT_EQ(LL_GetScanout(&ctx_, Record(crtc), 1)->uiFormat, 5u) << "15 bits per pixel is refused";
    // Slots run from 0 to 3, so 4 is out of range.
    EXPECT_EQ(LL_SetScanoutSize(&ctx_, crtc, 4, 1, 1), MUINT32(DISP_ERR_BAD_ARGUMENT));
    // Routing: an absent connector is skipped with a warning, the others are routed.
    LL_GetConnector(&ctx_, 2)->uiEnabled = 0;
    // The disabled connector 2 stands in the middle of the list, so output 1 being routed proves
    // that the loop goes on past it.
    const MUINT32 src[3] = {0, 2, 1}, slots[3] = {0, 2, 1};
    EXPECT_EQ(LL_RouteOutputs(&ctx_, crtc, src, slots, 3), (DISP_STATUS_WARNING | MUINT32(DISP_ERR_BAD_ARGUMENT)));
    const DispRouting* r0 = LL_GetRouting(&ctx_, Record(crtc), 0);
    const DispRouting* r1 = LL_GetRouting(&ctx_, Record(crtc), 1);
    EXPECT_EQ(r0->ucSource, 0);
    EXPECT_EQ(r0->ucHead, 0);
    EXPECT_EQ(r1->ucHead, 1);
    EXPECT_EQ(LL_GetRouting(&ctx_, Record(crtc), 2)->ucSource, DISP_CRTC_NONE);
    EXPECT_EQ(LL_GetHeadActivity(&ctx_, Record(crtc), 1)->uiActive, 1u);
    // The same value 5 serves first as an output and then as a slot; each is refused outright,
    // without the warning bit that an absent connector gives.
    const MUINT32 bad[1] = {5}, slot0[1] = {0};
    EXPECT_EQ(LL_RouteOutputs(&ctx_, crtc, bad, slot0, 1), MUINT32(DISP_ERR_BAD_ARGUMENT));
    EXPECT_EQ(LL_RouteOutputs(&ctx_, crtc, slot0, bad, 1), MUINT32(DISP_ERR_BAD_ARGUMENT));
    EXPECT_EQ(LL_RouteOutputs(&ctx_, 0, src, slots, 1), MUINT32(DISP_ERR_CRTC_STATE)) << "the current record";
    // valid starts at 9 so that both answers, 1 for a routed output and 0 for an unrouted one, are
    // seen to be written.
    MUINT32 w = 0, h = 0, f = 0, valid = 9;
    LL_SetScanoutSize(&ctx_, crtc, 1, 800, 600);
    EXPECT_EQ(LL_GetOutputRouting(&ctx_, crtc, 1, &w, &h, &f, &valid), 0u);
    EXPECT_EQ(valid, 1u);
    EXPECT_EQ(w, 800u);
    // An output without a route is not an error: the call returns 0 and says so through valid. An
    // unknown record, as in the 255 below, is an error.
    EXPECT_EQ(LL_GetOutputRouting(&ctx_, crtc, 3, &w, &h, &f, &valid), 0u);
    EXPECT_EQ(valid, 0u);
    EXPECT_EQ(LL_GetOutputRouting(&ctx_, 255, 1, &w, &h, &f, &valid), MUINT32(DISP_ERR_BAD_ARGUMENT));
    MUINT32 count = 0, flags[4];
    EXPECT_EQ(LL_GetConnectorPresence(&ctx_, &count, flags, 4), 0u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(flags[2], 0u);
}

TEST_F(Commit, TheFirstCommitInitialisesTheBoardTheNextOnlyKeepsNativeMode) {
    // The request clears the init flag; the next commit initialises the board and sets it to 1
    // again.
    EXPECT_EQ(LL_RequestBoardInit(&ctx_), 0u);
    EXPECT_EQ(LL_GetInitFlag(&ctx_), 0u);
    // The bring-up count is compared with its value before the commit, because SetUp has already
    // brought the board up.
    const unsigned bringUps = dev_.pipe.memoryBringUps;
    Set(0, kXga);
    EXPECT_EQ(LL_GetInitFlag(&ctx_), 1u);
    EXPECT_EQ(dev_.pipe.memoryBringUps, bringUps + 1);
    EXPECT_EQ(Regs().Peek(DISP_MODE_REGISTER) & 3, 2u) << "native mode";
    // The next commits only switch to native mode; once the display block
    // is there, the switch writes nothing.
    Set(1, kSxga);
    EXPECT_EQ(dev_.pipe.memoryBringUps, bringUps + 1);
    EXPECT_TRUE(Regs().Peek(DISP_NATIVE_FLAG) & (1u << 16));
    // The log is cleared after the second commit, so the zero counts speak for the third one
    // alone.
    Regs().ClearLog();
    Set(2, kXga);
    EXPECT_EQ(WritesIn(DISP_MODE_REGISTER, 4), 0u);
    EXPECT_EQ(WritesIn(DISP_NATIVE_FLAG, 4), 0u);
    // The roles move on: current, previous, free.
    MUINT32 cur = 0, prev = 0;
    LL_GetCurrentCrtcId(&ctx_, &cur);
    LL_GetPreviousCrtcId(&ctx_, &prev);
    EXPECT_EQ(Record(cur)->ucState, DISP_CRTC_CURRENT);
    EXPECT_EQ(Record(prev)->ucState, DISP_CRTC_PREVIOUS);
    unsigned free = 0;
    // The pool's five records include one current and one previous, so 5 - 2 = 3 must be free
    // after several commits.
    for (MUINT32 i = 0; i < 5; ++i)
        free += LL_GetRecordAs<DispCrtcRecord>(&ctx_, DISP_KIND_CRTC, i)->ucState == DISP_CRTC_FREE;
    EXPECT_EQ(free, 3u) << "older records are free again";
}

TEST_F(Commit, CommitsOfTheWrongRecord) {
    Set(0, kXga);
    MUINT32 cur = 0;
    LL_GetCurrentCrtcId(&ctx_, &cur);
    // A commit needs a reserved record, so neither the current nor the previous one is taken, and
    // the failed calls leave the roles as they were.
    EXPECT_EQ(LL_CommitCrtc(&ctx_, cur), MUINT32(DISP_ERR_CRTC_STATE));
    MUINT32 prev = 0;
    LL_GetPreviousCrtcId(&ctx_, &prev);
    EXPECT_EQ(LL_CommitCrtc(&ctx_, prev), MUINT32(DISP_ERR_CRTC_STATE)) << "not reserved";
    MUINT32 again = 0;
    LL_GetCurrentCrtcId(&ctx_, &again);
    EXPECT_EQ(again, cur) << "nothing changed";
}

TEST_F(Commit, AnUnchangedCopyReprogramsNothingButSwapsTheRoles) {
    Set(0, kXga);
    MUINT32 cur = 0, crtc = 0;
    LL_GetCurrentCrtcId(&ctx_, &cur);
    ASSERT_EQ(LL_ReserveCrtc(&ctx_, &crtc), 0u);
    // The copy equals the current record, so the commit finds no difference and leaves head 0's
    // timing, its scan-out and the DAC controls unwritten, yet still makes the copy current.
    ASSERT_EQ(LL_CopyCrtcRecord(&ctx_, cur, crtc), 0u);
    Regs().ClearLog();
    ASSERT_EQ(LL_CommitCrtc(&ctx_, crtc), 0u);
    EXPECT_EQ(WritesIn(0x1900, 0x70), 0u);
    EXPECT_EQ(WritesIn(0x1800, 0x60), 0u);
    EXPECT_EQ(WritesIn(DISP_DAC_CONTROL0, 8), 0u);
    MUINT32 now = 0;
    LL_GetCurrentCrtcId(&ctx_, &now);
    EXPECT_EQ(now, crtc);
    // A head marked for reprogramming is programmed again and unmarked.
    ASSERT_EQ(LL_ReapplyHead(&ctx_, 0), 0u);
    MUINT32 next = 0;
    ASSERT_EQ(LL_ReserveCrtc(&ctx_, &next), 0u);
    ASSERT_EQ(LL_CopyCrtcRecord(&ctx_, crtc, next), 0u);
    Regs().ClearLog();
    ASSERT_EQ(LL_CommitCrtc(&ctx_, next), 0u);
    EXPECT_GT(WritesIn(0x1900, 0x70), 0u);
    EXPECT_EQ(LL_GetRouting(&ctx_, Record(next), 0)->ucState, DISP_ROUTE_NORMAL);
}

TEST_F(Commit, AChangedHeadFollowsARunningHeadOfTheSameTiming) {
    Set(0, kXga);
    // Cleared after head 0 is running, so the log holds the programming of head 1 alone.
    Regs().ClearLog();
    Set(1, kXga, 0x400000);
    // Head 1 was held at line offset 0 and released when head 0 ended a frame.
    bool held = false, released = false;
    // The order in the log matters: a write without the hold bit counts as a release only after a
    // write that had it.
    for (const auto& w : Regs().Writes()) {
        if (w.offset != 0x1B00) continue;
        if (w.value & DISP_CRTC_HOLD)
            held = true;
        else if (held)
            released = true;
    }
    EXPECT_TRUE(held);
    EXPECT_TRUE(released);
    EXPECT_EQ((Regs().Peek(0x1B1C) >> 16) & 0x3FFF, 0u);
    const unsigned l0 = dev_.pipe.Line(0), l1 = dev_.pipe.Line(1), d = (l0 + 806 - l1) % 806;
    EXPECT_LE(std::min(d, 806 - d), 2u) << l0 << " " << l1;
    // Bit 0 of the synchronisation source is set once head 1 follows head 0.
    EXPECT_TRUE(Regs().Peek(DISP_SYNC_SOURCE) & 1);
}

TEST_F(Commit, LineOffsetsOfSynchronisedHeads) {
    const MUINT32 clone[3] = {1, 0, 1};
    MUINT32 off[4];
    Regs().Poke(0x1B30, 699u << 16);  // head 1: vertical sync end - 1
    Regs().Poke(0x1B2C, 805);         // vertical total - 1
    LL_ComputeLineOffsets(&ctx_, 1, clone, off);
    for (MUINT32 o : off) EXPECT_EQ(o, 0u) << "staggering is off";
    // Property 10 turns staggering on; until then the same call gave 0 for all four heads.
    LL_SetProperty(&ctx_, 10, 1);
    LL_ComputeLineOffsets(&ctx_, 1, clone, off);
    EXPECT_EQ(off[1], 699u);
    EXPECT_EQ(off[2], 699u) << "head 1 is a clone";
    EXPECT_EQ(off[3], 599u);
    // Heads are set 100 lines apart around the master's 699: head 3 gets 599 and head 0 gets 799,
    // which the modulus 805 leaves unchanged.
    EXPECT_EQ(off[0], (699u + 100) % 805);
    Regs().Poke(0x1B30, 50u << 16);
    LL_ComputeLineOffsets(&ctx_, 1, clone, off);
    // In 32 bits 50 - 100 is 4294967246, and that modulo 805 is 31, not the 755 that signed
    // wrapping would give.
    EXPECT_EQ(off[3], (50u - 100u) % 805u) << "the subtraction wraps before the modulo";
    // A master without a timing: no modulo by zero, the followers run in step.
    Regs().Poke(0x1B2C, 0);
    LL_ComputeLineOffsets(&ctx_, 1, clone, off);
    for (MUINT32 o : off) EXPECT_EQ(o, 0u);
}

TEST_F(Commit, ScanoutWindowsAndAddresses) {
    DispCrtcTiming t{};
    DispScanout s{1024, 768, 0x100000, 1024, 5, 0};
    struct Row {
        MUINT32 x, y, w, h;
        bool ok;
    };
    const Row rows[] = {{0, 0, 1024, 768, true},
                        {24, 0, 1000, 768, true},
                        {25, 0, 1000, 768, false},
                        {0, 768, 1024, 1, false},
                        {1024, 0, 0, 768, false}};
    for (const Row& r : rows) {
        // The program call reports only through the status, so it is cleared before each row to
        // keep one refusal from marking the next.
        LL_ClearStatus(&ctx_);
        const DispViewport v{r.x, r.y, r.w, r.h, 0};
        LL_ProgramScanout(&ctx_, &t, &s, &v, 0);
        EXPECT_EQ(Status() == 0, r.ok) << r.x << "," << r.y << " " << r.w << "x" << r.h;
    }
    // A window starting beyond 16384 pixels moves into the address.
    LL_ClearStatus(&ctx_);
    s = {20000, 16, 0x100000, 20000, 5, 0};
    // 16400 is 16384 + 16: the start column becomes 16 and the address grows by 16 * 4 * 16384 =
    // 0x100000, to 0x200000.
    const DispViewport far{16400, 0, 1024, 16, 0};
    LL_ProgramScanout(&ctx_, &t, &s, &far, 2);
    const tb::SimScanout so = dev_.pipe.Scanout(2);
    EXPECT_EQ(so.startX, 16u);
    EXPECT_EQ(so.address, (0x100000u + 16 * 4 * 16384) & ~1023u);
    EXPECT_EQ(Regs().Peek(0x1990) >> 16, so.endX) << "the second pair writes both end registers";
    // An unaligned 8-bit frame buffer keeps 256-byte alignment, then 128.
    s = {640, 480, 0x100123, 640, 1, 0};
    const DispViewport all{0, 0, 640, 480, 0};
    LL_ProgramScanout(&ctx_, &t, &s, &all, 0);
    EXPECT_EQ(dev_.pipe.Scanout(0).address, 0x100100u);
    s.uiFormat = 7;
    LL_ProgramScanout(&ctx_, &t, &s, &all, 0);
    EXPECT_EQ(Status(), MUINT32(DISP_ERR_BAD_ARGUMENT)) << "not a scan-out format";
}

TEST_F(Commit, RetraceWaits) {
    Set(0, kXga);
    // A held head answers at once, without reading its line counter.
    Regs().Poke(0x1C00, Regs().Peek(0x1C00) | 1);
    const std::uint64_t reads = Regs().ReadCount();
    EXPECT_EQ(LL_WaitLine(&ctx_, 0, 0, 0), 1u);
    EXPECT_LE(Regs().ReadCount() - reads, 1u);
    Regs().Poke(0x1C00, Regs().Peek(0x1C00) & ~1u);
    // A running head arrives at its last line.
    EXPECT_EQ(LL_WaitLine(&ctx_, 0, 0, 0), 1u);
    // The frame has 806 lines, numbered from 0, so the last one is 805.
    EXPECT_EQ(dev_.pipe.Line(0), 805u);
    // A frozen line counter ends the wait after the reads that find no change.
    dev_.pipe.frozen[0] = true;
    EXPECT_EQ(LL_WaitLine(&ctx_, 0, 1, 0), 1u);
    dev_.pipe.frozen[0] = false;
}

TEST_F(Commit, ALineCounterForecastIsWhatItsReadsGive) {
    Set(0, kXga);
    tb::SimClock& clock = tb::SimClock::Instance();
    constexpr std::uint32_t kLine0 = 0x1924, kCount = 20000;  // past the end of a frame of 806 lines
    struct Case {
        const char* what;
        bool held, frozen;
        std::uint64_t timerUs;  // a timer due that many microseconds on; 0: none
        std::uint32_t promised;
    };
    const Case cases[] = {
        {"running", false, false, 0, kCount},
        {"held at its line offset", true, false, 0, kCount},
        {"frozen", false, true, 0, kCount},
        {"a timer due on the tenth read", false, false, 10, 9},
        {"a timer due on the next read", false, false, 1, 0},
    };
    std::vector<std::uint32_t> values(kCount);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint32_t control = Regs().Peek(0x1900);
        // Set before the forecast and undone at the end of the case, so a held head does not carry
        // over into the frozen and timer cases.
        if (c.held) Regs().Write32(0x1900, control | (3u << 16));
        dev_.pipe.frozen[0] = c.frozen;
        const std::uint64_t timer = c.timerUs != 0 ? clock.At(c.timerUs, [](std::uint64_t) {}) : 0;
        // The forecast comes before the reads, because each read moves the clock and with it the
        // line counter.
        const std::uint32_t n = Regs().Forecast(kLine0, values.data(), kCount);
        EXPECT_EQ(n, c.promised);
        std::uint32_t differ = 0, first = n;
        for (std::uint32_t i = 0; i < n; ++i)
            if (Regs().Read32(kLine0) != values[i] && differ++ == 0) first = i;
        EXPECT_EQ(differ, 0u) << "first at read " << first;
        // A timer that was not reached is removed, so it cannot shorten the forecast of the next
        // case.
        if (timer != 0) clock.Cancel(timer);
        dev_.pipe.frozen[0] = false;
        if (c.held) Regs().Write32(0x1900, control);
    }
    // A register whose reads are not foretold.
    EXPECT_EQ(Regs().Forecast(0x192C, values.data(), kCount), 0u);
}

TEST_F(Commit, DacLoadSensing) {
    Set(0, kXga);
    // A driven DAC: no timing of its own, only the test level.
    Regs().ClearLog();
    MUINT32 result = 0;
    LL_SenseDacLoad(&ctx_, 0, DISP_SENSE_LEVEL, &result);
    EXPECT_EQ(result, 0u) << "nothing on DAC 0";
    // Neither range is written: the DAC is already driven by head 0, so sensing borrows no other
    // head for a timing.
    EXPECT_EQ(WritesIn(0x1B00, 0x70) + WritesIn(0x1E00, 0x70), 0u);
    EXPECT_EQ(Regs().Peek(0x188C), 0u) << "the test data is restored";
    // An idle DAC with a load: a timing on a free head for the test, then restored.
    const MUINT32 before = Regs().Peek(0x1C84), sink = LL_GetConnector(&ctx_, 1)->uiSignalChosen;
    LL_SenseDacLoad(&ctx_, 1, DISP_SENSE_LEVEL, &result);
    // The three load bits together are 0xE000.
    EXPECT_EQ(result, (1u << 15) | (1u << 14) | (1u << 13));
    EXPECT_EQ(Regs().Peek(0x1C84), before);
    EXPECT_EQ(LL_GetConnector(&ctx_, 1)->uiSignalChosen, sink) << "the connector's own sink type again";
    EXPECT_GT(dev_.pipe.senses, 0u);
    EXPECT_EQ(Status(), 0u);
}

TEST_F(Commit, OutputControlsDacBitsAndBandwidth) {
    Set(0, kXga);
    // DAC 0: the BIOS settings (bytes 168 and 169), negative syncs, head 0.
    const MUINT32 dac = Regs().Peek(DISP_DAC_CONTROL0);
    // The three 3-bit fields add up to 5 + 16 + 192 = 0xD5.
    EXPECT_EQ(dac & 0x1FF, 0x5u | (0x2u << 3) | (0x3u << 6));
    EXPECT_EQ(dac & ((1u << 11) | (1u << 13)), (1u << 11) | (1u << 13));
    EXPECT_EQ((dac >> 16) & 15, 0u);
    EXPECT_EQ(dac & DISP_DAC_OFF_BITS, 0u);
    // Bandwidth of one head: the largest share.
    EXPECT_EQ(Regs().Peek(0x1C14) & 0x30FFF, (15u << 4) | 7u | (3u << 8) | (1u << 17));
    Set(2, kSxga, 0x800000);
    // 1024x768: 4 x 65000 / 125 = 2080; 1280x1024: 4 x 108000 / 125 = 3456.
    EXPECT_EQ((Regs().Peek(0x1C14) >> 4) & 15, (16u * 2080 * 10 / 3456 + 5) / 10 - 1);
    EXPECT_EQ((Regs().Peek(0x1C18) >> 4) & 15, 15u);
    // A blank request keeps the DAC blanked through the power rule.
    LL_SetOutputBlank(&ctx_, 0, 1);
    EXPECT_TRUE(Regs().Peek(DISP_DAC_CONTROL0) & DISP_DAC_BLANK);
    // Enabling the output returns success but does not lift the blank; the request is remembered
    // until LL_SetOutputBlank withdraws it and the output is enabled again.
    EXPECT_EQ(LL_SetOutputEnable(&ctx_, 0, 1), 0u);
    EXPECT_TRUE(Regs().Peek(DISP_DAC_CONTROL0) & DISP_DAC_BLANK);
    LL_SetOutputBlank(&ctx_, 0, 0);
    EXPECT_EQ(LL_SetOutputEnable(&ctx_, 0, 1), 0u);
    EXPECT_FALSE(Regs().Peek(DISP_DAC_CONTROL0) & DISP_DAC_BLANK);
}

class DualLink : public Commit {
protected:
    // The connector and its monitor have to be described before Commit::SetUp, which brings the
    // board up and reads them.
    void SetUp() override {
        dev_.bios.Connector(3, 0, 20, 18, 0);  // transmitter 3, second transmitter 1
        dev_.Plug(3, tb::DeepColourMonitorEdid());
        Commit::SetUp();
    }
};

TEST_F(DualLink, ADigitalModeAbove165MHzDrivesBothTransmitters) {
    DispModeTiming t;
    ASSERT_TRUE(LL_ComputeCvtTiming(&t, 2560, 1600, 60, 1));
    ASSERT_GT(t.uiPixelClock, 165000u);
    // These conditions are checked first, because a slower clock or another signal type would
    // leave the second transmitter unused and make the later checks meaningless.
    ASSERT_EQ(LL_GetConnector(&ctx_, 3)->uiSignalChosen, 2u);
    MUINT32 cur = 0, crtc = 0;
    LL_GetCurrentCrtcId(&ctx_, &cur);
    ASSERT_EQ(LL_ReserveCrtc(&ctx_, &crtc), 0u);
    LL_CopyCrtcRecord(&ctx_, cur, crtc);
    LL_SetScanoutFormat(&ctx_, crtc, 3, 5);
    LL_SetScanoutSize(&ctx_, crtc, 3, 2560, 1600);
    LL_SetScanoutPitch(&ctx_, crtc, 3, 2560);
    LL_SetViewport(&ctx_, crtc, 3, 0, 0, 2560, 1600);
    const MUINT32 src[1] = {3}, slot[1] = {3};
    LL_RouteOutputs(&ctx_, crtc, src, slot, 1);
    ASSERT_EQ(LL_SetCrtcTiming(&ctx_, crtc, 3, &t), 0u);
    ASSERT_EQ(LL_CommitCrtc(&ctx_, crtc), 0u);
    // Registers lie 4 bytes apart, so + 12 is transmitter 3 and + 4 is transmitter 1, the pair
    // named in the connector entry.
    const MUINT32 tx3 = Regs().Peek(DISP_TRANSMITTER0 + 12), tx1 = Regs().Peek(DISP_TRANSMITTER0 + 4);
    EXPECT_EQ(tx3 & 31, 9u) << "head 3's source code";
    EXPECT_TRUE(tx3 & DISP_TX_DUAL_LINK);
    // The power bits switch the transmitter off when set, so 0 means that it is running.
    EXPECT_EQ(tx3 & DISP_TX_POWER_BITS, 0u);
    EXPECT_EQ(tx1 & 31, 9u) << "the second transmitter takes the same source";
    const tb::SimOutputRoute r = dev_.pipe.Route(3);
    EXPECT_EQ(r.transmitter, 3);
    EXPECT_TRUE(r.dualLink);
    EXPECT_TRUE(r.hsyncPositive) << "reduced blanking: positive horizontal sync";
    EXPECT_FALSE(r.vsyncPositive);
    // The clock has to be within one percent of the requested one.
    EXPECT_NEAR(dev_.pipe.Timing(3).clockKhz, t.uiPixelClock, t.uiPixelClock / 100.0);
}

TEST_F(Commit, ZoomCodes) {
    MUINT32 crtc = Prepare(0, kXga);
    EXPECT_EQ(LL_SetTimingScale(&ctx_, crtc, 0, 2, 4), 0u);
    ASSERT_EQ(LL_CommitCrtc(&ctx_, crtc), 0u);
    EXPECT_EQ((Regs().Peek(0x1900) >> 11) & 15, 1u | (2u << 2));
    EXPECT_EQ(dev_.pipe.Scanout(0).endX, 1024u / 2 - 1);
    EXPECT_EQ(dev_.pipe.Scanout(0).endY, 768u / 4 - 1);
    crtc = Prepare(0, kXga);
    // The scale itself is accepted and stored; a factor without a code is found only when the
    // commit programs the head.
    EXPECT_EQ(LL_SetTimingScale(&ctx_, crtc, 0, 3, 1), 0u);
    EXPECT_EQ(LL_CommitCrtc(&ctx_, crtc), MUINT32(DISP_ERR_BAD_ARGUMENT)) << "no zoom code for 3";
}

TEST_F(Commit, GivingTheDisplayBack) {
    Set(0, kXga);
    // The flag is cleared first to show that the call then succeeds without a single write, and
    // set again for the real hand-back.
    shared_->oBoardInfo.uiVgaDevice = 0;
    Regs().ClearLog();
    EXPECT_EQ(LL_ReturnToVga(&ctx_), 0u);
    EXPECT_TRUE(Regs().Writes().empty()) << "not a VGA device: nothing";
    shared_->oBoardInfo.uiVgaDevice = 1;
    EXPECT_EQ(LL_ReturnToVga(&ctx_), 0u);
    // The low two bits of the mode register are 1 for VGA and 2 for native mode; bit 16 of the
    // native flag falls with them.
    EXPECT_EQ(Regs().Peek(DISP_MODE_REGISTER) & 3, 1u);
    EXPECT_FALSE(Regs().Peek(DISP_NATIVE_FLAG) & (1u << 16));
    EXPECT_EQ(dev_.pipe.vga.misc, 0x67);
    EXPECT_EQ(dev_.pipe.vga.seq[1], 0x20) << "screen off until the console sets its mode";
    // The current record marks its route as disabled, so it no longer claims that the library
    // drives the head.
    EXPECT_EQ(LL_GetRouting(&ctx_, Record(shared_->uiCurrentCrtcId), 0)->ucState, DISP_ROUTE_DISABLED);
    MUINT32 vga = 0;
    LL_IsVgaMode(&ctx_, &vga);
    EXPECT_EQ(vga, 1u);
    // Taking it again switches to native mode.
    EXPECT_EQ(LL_PrepareDisplay(&ctx_), 0u);
    EXPECT_EQ(Regs().Peek(DISP_MODE_REGISTER) & 3, 2u);
    LL_IsVgaMode(&ctx_, &vga);
    EXPECT_EQ(vga, 0u);
}

TEST_F(Commit, ClockGeneratorReset) {
    Set(0, kXga);
    Regs().ClearLog();
    LL_ResetClockGenerator(&ctx_, 4);
    EXPECT_EQ(Regs().Peek(DISP_CLOCK_SOURCES) & (15u << 24), 15u << 24);
    EXPECT_EQ(Regs().Peek(DISP_CLOCK_SOURCES) & 7, 4u);
    EXPECT_EQ(Regs().Peek(0x1900) & (15u << 16), 0u) << "the hold is released";
    EXPECT_TRUE(Regs().Peek(DISP_SYNC_SOURCE) & 1);
    EXPECT_FALSE(Regs().Peek(DISP_MODE_REGISTER) & (1u << 31));
    bool pulsed = false;
    // Bit 31 is clear again by the end, so the register alone cannot show the pulse; only the
    // write log tells that it was raised.
    for (const auto& w : Regs().Writes()) pulsed = pulsed || (w.offset == DISP_MODE_REGISTER && (w.value & (1u << 31)));
    EXPECT_TRUE(pulsed);
    EXPECT_TRUE(Regs().Peek(0x1C00) & 1) << "the running output is held again";
}

}  // namespace
