// The DisplayPort AUX channel through the transmitter's registers: the
// transaction's address, length and reply checks, the DPCD byte accesses,
// the sink kinds and the link's pixel-clock limit.
#include <cstring>

#include "LinkFixture.h"

namespace {

// Drives the AUX layer of output 3's link against a simulated transmitter and sink, and compares
// what a call answers with the registers, the sink's DPCD and the transmitter's counters. Faults
// are staged through override fields of the transmitter, and sinks are swapped by unplugging one
// and plugging the next. The status-read and reset counters keep running, so a test samples them
// before a call and checks the difference. The transaction counter is instead zeroed at the end of
// the set-up, after the bring-up.
class DpAux : public LinkFixture {
protected:
    void SetUp() override {
        // A byte's value tells its offset: 0x305 holds 0xA5, so a read from a wrong address shows
        // in the data.
        for (std::uint32_t a = 0; a < 0x20; ++a) sink_.SetDpcd(0x300 + a, std::uint8_t(0xA0 + a));
        sink_.SetDpcd(0x7FFFE, 0x5A);
        sink_.SetDpcd(0x7FFFF, 0x5B);
        tx_.Plug(&sink_);
        ASSERT_EQ(BringUp(), 0u);
        ASSERT_NE(Dp(), nullptr);
        tx_.auxTransactions = 0;
    }
    tb::SimDpSink sink_{0x0A, 4};
};

TEST_F(DpAux, ReadsAreCutToSixteenBytesAndToTheEndOfTheAddressSpace) {
    MUINT8 buf[20];
    std::memset(buf, 0xEE, sizeof(buf));
    // The shortened read still answers 1, so the caller does not learn from the result that 2 of
    // its 18 bytes were not filled. The 0xEE fill is what proves they were left alone.
    ASSERT_EQ(LL_DpAuxTransfer(&ctx_, Dp(), 0x300, 18, DISP_DP_AUX_READ, buf), 1u);
    EXPECT_EQ(tx_.Main(0x80), 15) << "length - 1";
    for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(buf[i], 0xA0 + i) << i;
    EXPECT_EQ(buf[16], 0xEE);
    EXPECT_EQ(buf[17], 0xEE);

    std::memset(buf, 0xEE, sizeof(buf));
    // From 0x7FFFE to the last address 0x7FFFF there are 2 bytes, so 4 become 2 and the length
    // register gets 1.
    ASSERT_EQ(LL_DpAuxTransfer(&ctx_, Dp(), 0x7FFFE, 4, DISP_DP_AUX_READ, buf), 1u);
    EXPECT_EQ(tx_.Main(0x7D), 0xFE);
    EXPECT_EQ(tx_.Main(0x7E), 0xFF);
    // The low half, 7, is 0x7FFFE >> 16; the upper half, 9, is the command. The two registers
    // before it hold address bits 0-7 and 8-15.
    EXPECT_EQ(tx_.Main(0x7F), 0x97) << "read command with address bits 16-19";
    EXPECT_EQ(tx_.Main(0x80), 1) << "cut to 2 bytes";
    EXPECT_EQ(buf[0], 0x5A);
    EXPECT_EQ(buf[1], 0x5B);
    EXPECT_EQ(buf[2], 0xEE);
    EXPECT_EQ(Status(), 0u);
}

TEST_F(DpAux, AddressesOutsideTheDpcdFailWithoutATransaction) {
    MUINT8 buf[4] = {1, 2, 3, 4};
    // 0x80000 is the first address past the end. A start out there is refused, while a start
    // inside that runs over the end is cut.
    EXPECT_EQ(LL_DpAuxTransfer(&ctx_, Dp(), 0x80000, 4, DISP_DP_AUX_READ, buf), 0u);
    EXPECT_EQ(LL_DpAuxTransfer(&ctx_, Dp(), 0xFFFFF, 1, DISP_DP_AUX_WRITE, buf), 0u);
    // The single-byte call has no separate answer for a bad address: it gives the same value as a
    // wait that ran out.
    EXPECT_EQ(LL_DpcdSingle(&ctx_, Dp(), 0x80000, buf, DISP_DP_AUX_READ), MUINT32(DISP_DP_AUX_TIMEOUT));
    EXPECT_EQ(tx_.auxTransactions, 0u);
    EXPECT_EQ(buf[0], 1);
}

TEST_F(DpAux, WritesReachTheSinksDpcd) {
    const MUINT8 v = 0x42;
    ASSERT_EQ(LL_DpcdWriteByte(&ctx_, Dp(), 0x107, &v), 1u);
    EXPECT_EQ(sink_.Dpcd(0x107), 0x42);
    MUINT8 r = 0;
    ASSERT_EQ(LL_DpcdReadByte(&ctx_, Dp(), 0x107, &r), 1u);
    EXPECT_EQ(r, 0x42);
}

struct BadReply {
    int reply;
    bool never;
    const char* what;
};

TEST_F(DpAux, FailedRepliesFailTheTransaction) {
    // 0x24 carries the right count, 4, in its low five bits, so that case fails through bit 5
    // alone. 0x03 has no error bit and fails through the count alone.
    const BadReply cases[] = {
        {0x03, false, "three bytes of a four-byte read"},
        {0x24, false, "an error in bits 5-7"},
        {-1, true, "no completion within 1000 status reads"},
    };
    for (const BadReply& c : cases) {
        SCOPED_TRACE(c.what);
        tx_.auxReplyOverride = c.reply;
        tx_.auxNeverFinishes = c.never;
        const unsigned before = tx_.statusReads;
        MUINT8 buf[4] = {9, 9, 9, 9};
        EXPECT_EQ(LL_DpAuxTransfer(&ctx_, Dp(), 0x300, 4, DISP_DP_AUX_READ, buf), 0u);
        EXPECT_EQ(buf[0], 9) << "a failed read leaves the buffer";
        if (c.never) {
            EXPECT_EQ(tx_.statusReads - before, 1000u);
        }
    }
    // Callers have to look at the return value; the context's status does not tell them of a
    // failed transaction.
    EXPECT_EQ(Status(), 0u) << "AUX failures set no status";
}

TEST_F(DpAux, SingleByteTransactionsAnswerTheReplyStatus) {
    MUINT8 d = 0;
    EXPECT_EQ(LL_DpcdSingle(&ctx_, Dp(), 0x305, &d, DISP_DP_AUX_READ), 0xA5u) << "status 1: the byte read";
    EXPECT_EQ(d, 0xA5);
    d = 0x11;
    EXPECT_EQ(LL_DpcdSingle(&ctx_, Dp(), 0x106, &d, DISP_DP_AUX_WRITE), 1u);
    EXPECT_EQ(sink_.Dpcd(0x106), 0x11);
    tx_.auxReplyOverride = 0x40;
    EXPECT_EQ(LL_DpcdSingle(&ctx_, Dp(), 0x106, &d, DISP_DP_AUX_READ), 0x40u) << "above 31 unchanged";
    tx_.auxReplyOverride = -1;
    tx_.auxNeverFinishes = true;
    const unsigned before = tx_.statusReads;
    EXPECT_EQ(LL_DpcdSingle(&ctx_, Dp(), 0x106, &d, DISP_DP_AUX_READ), MUINT32(DISP_DP_AUX_TIMEOUT));
    EXPECT_EQ(tx_.statusReads - before, 1000u) << "the wait is bounded";
}

// The sink to simulate and the limit expected for it. With attached false the output stays empty
// and the rate and lanes play no part.
struct ClockCase {
    bool attached, displayPort;
    std::uint8_t rate, lanes;
    MUINT32 kHz;
};

TEST_F(DpAux, MaximumPixelClockOfTheLink) {
    // A sink that is not DisplayPort gets 165000 even with four lanes at 0x0A, and so do the lane
    // counts 0 and 6. An empty output answers as four lanes at 0x0A do, 340000. One lane at 0x0A
    // equals two at 0x06, 85000.
    const ClockCase cases[] = {
        {false, true, 0x0A, 4, 340000}, {true, false, 0x0A, 4, 165000}, {true, true, 0x0A, 4, 340000},
        {true, true, 0x06, 2, 85000},   {true, true, 0x06, 6, 165000},  {true, true, 0x0A, 0, 165000},
        {true, true, 0x0A, 1, 85000},   {true, true, 0x0A, 3, 248000},  {true, true, 0x06, 1, 45000},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << int(c.rate) << " lanes " << int(c.lanes));
        tb::SimDpSink s(c.rate, c.lanes);
        s.displayPort = c.displayPort;
        tx_.Unplug();
        if (c.attached) tx_.Plug(&s);
        EXPECT_EQ(LL_DpGetMaxPixelClock(&ctx_, Dp()), c.kHz);
    }
}

TEST_F(DpAux, SinkTypesAndDownstreamKinds) {
    tx_.Unplug();
    EXPECT_EQ(LL_GetDpSinkType(&ctx_, Dp()), 0u);
    // Asked by output, nothing attached is 0xFFFFFFFF; asked by link it is 0. An output with no
    // DisplayPort link, as output 0 at the end, answers 0 here too.
    EXPECT_EQ(LL_GetSinkType(&ctx_, 3), 0xFFFFFFFFu);
    tb::SimDpSink other(0x06, 1);
    other.displayPort = false;
    other.otherKindBit7 = true;
    tx_.Plug(&other);
    EXPECT_EQ(LL_GetDpSinkType(&ctx_, Dp()), 1u);
    EXPECT_EQ(LL_GetDpDownstreamKind(&ctx_, Dp()), 0u) << "only a DisplayPort sink has one";
    // The sink stays plugged while its kind changes, so the next answer shows that the type is
    // read at the call and not remembered from the plug-in.
    other.otherKindBit7 = false;
    EXPECT_EQ(LL_GetDpSinkType(&ctx_, Dp()), 2u);
    EXPECT_EQ(LL_GetSinkType(&ctx_, 3), 4u);
    // Pairs of the sink's downstream value and the kind expected. The odd values 1, 3, 5 and 7 map
    // to 2, 3, 1 and 4; the even ones listed give 0.
    const std::uint8_t kDownstream[][2] = {{1, 2}, {3, 3}, {5, 1}, {7, 4}, {0, 0}, {2, 0}, {6, 0}};
    for (const auto& d : kDownstream) {
        tb::SimDpSink s(0x0A, 2, d[0]);
        tx_.Unplug();
        tx_.Plug(&s);
        EXPECT_EQ(LL_GetDpSinkType(&ctx_, Dp()), 3u);
        EXPECT_EQ(LL_GetDpDownstreamKind(&ctx_, Dp()), d[1]) << int(d[0]);
        EXPECT_EQ(LL_GetSinkValue(&ctx_, 3), d[1]);
    }
    EXPECT_EQ(LL_GetSinkType(&ctx_, 0), 0u) << "no DisplayPort link";
}

TEST_F(DpAux, LinkStatusNeedsAlignmentAndEveryUsedLaneLocked) {
    struct Lanes {
        std::uint8_t count, s202, s203, s204;
        MUINT32 ok;
    };
    // A lane takes four bits, two lanes to a register, and needs its low three set. In 0x37 the
    // second lane has 3 and fails; in 0x73 the third lane does. One lane passes with 0x07 because
    // the upper half is not looked at. Three lanes fail even with all of them locked.
    const Lanes cases[] = {
        {1, 0x07, 0, 1, 1},    {1, 0x06, 0, 1, 0},    {2, 0x77, 0, 1, 1},    {2, 0x37, 0, 1, 0},
        {4, 0x77, 0x77, 1, 1}, {4, 0x77, 0x73, 1, 0}, {4, 0x77, 0x77, 0, 0}, {3, 0x77, 0x77, 1, 0},
    };
    for (const Lanes& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.count) << " lanes");
        // The lane count comes from the transmitter's register, not from the sink, which has four
        // lanes throughout.
        LL_DpWrite(&ctx_, Dp(), DISP_DP_MAIN, DISP_DP_LANE_COUNT, c.count);
        sink_.SetDpcd(0x202, c.s202);
        sink_.SetDpcd(0x203, c.s203);
        sink_.SetDpcd(0x204, c.s204);
        EXPECT_EQ(LL_DpLinkStatusOk(&ctx_, Dp()), c.ok);
    }
}

TEST_F(DpAux, TheDpcdReadWaitRecoversALostPllAtMostFiveTimes) {
    // Finished at once.
    tx_.Plug(&sink_);
    LLDP_WaitDPCDReadFinished(&ctx_, Dp());
    EXPECT_EQ(Dp()->uiLinkState, MUINT32(DISP_DP_STATE_AWAITED));
    EXPECT_EQ(log_.Count("Timeout reach"), 0u);
    // An error cause that never clears: five resets, then the 1000 polls.
    tx_.stuckCauses = true;
    tx_.RaiseError(0, true);
    const unsigned resets = tx_.resets, reads = tx_.statusReads;
    LLDP_WaitDPCDReadFinished(&ctx_, Dp());
    EXPECT_EQ(tx_.resets - resets, 5u);
    // A reset costs one status read that is not taken from the 1000 polls, so the worst case is
    // 1005 reads.
    EXPECT_EQ(tx_.statusReads - reads, 5u + 1000u);
    const Report* r = log_.Find("Timeout reach");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->where, "LLDP_WaitDPCDReadFinished");
    EXPECT_EQ(r->a, 1000u);
    EXPECT_EQ(r->b, 5u);
}

}  // namespace
