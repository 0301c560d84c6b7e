// DisplayPort link training and the transmitter's set-up: the link-rate
// choice, the attempts sharing one budget of status reads, re-initialisation
// with a sink woken from D3, the register sequences, power and the I2C bridge.
#include "LinkFixture.h"

#include "Linux/lib/Disp/DispCrtcRecord.h"
#include "Linux/lib/Disp/DispHmc.h"
#include "Linux/lib/Disp/DispI2cBus.h"
#include "testbed/board/SimClock.h"

namespace {

// Trains and sets up the DisplayPort link of output 3 against simulated sinks, and checks the
// result on both ends: the transmitter's registers and the sink's DPCD. A test builds its sink
// first and hands it to Bring, which plugs it, runs the bring-up and empties the log. From there
// the test scripts how trainings end, calls the training, re-initialisation, power or bridge
// function, and compares counters with samples taken before. The link state moves to configured
// when the link is set up and to awaited once the transmitter's DPCD read has been waited for.
class DpLink : public LinkFixture {
protected:
    // Takes the sink as a parameter because its rate, lanes, DPCD and EDID must be in place before
    // the bring-up. GoogleTest's ASSERT macros return from the function they stand in, so this
    // helper has to be void.
    void Bring(tb::SimDpSink* sink) {
        if (sink != nullptr) tx_.Plug(sink);
        ASSERT_EQ(BringUp(), 0u);
        ASSERT_NE(Dp(), nullptr);
        log_.reports.clear();
    }
    // The pixel clock of the timing the link carries (slot 3 of the current record).
    void CarryClock(MUINT32 kHz) {
        DispCrtcRecord* rec = LL_FindCurrentRecord(&ctx_);
        ASSERT_NE(rec, nullptr);
        // Output 3 has to point at timing slot 3 before the slot's clock counts for the link.
        rec->aucTiming[3] = 3;
        LL_GetRecordAs<DispCrtcTiming>(&ctx_, DISP_KIND_CRTC_TIMING, 3)->uiPixelClock = kHz;
    }
};

// What the sink offers, the clock to carry, the rate in the transmitter's register before the
// training, and the rate expected on both ends after it.
struct RateCase {
    std::uint8_t sinkRate, lanes;
    MUINT32 clock;
    std::uint8_t current, expected;
};

TEST_F(DpLink, TheHigherRateOnlyWhenTheLowerCannotCarryTheClock) {
    // Two lanes at 0x06 carry 85000, so 100000 needs 0x0A and 65000 does not. The limit itself
    // still fits: four lanes at 0x06 take 165000 but not 165001. A sink that offers no more than
    // 0x06 gets 0x06 even for 100000. One lane at 45001 shows a rate of 0x06 already in the
    // register being raised.
    const RateCase cases[] = {
        {0x0A, 2, 100000, 0, 0x0A},
        {0x0A, 2, 65000, 0, 0x06},
        {0x06, 2, 100000, 0, 0x06},
        {0x0A, 4, 165000, 0, 0x06},
        {0x0A, 4, 165001, 0, 0x0A},
        {0x0A, 1, 45001, 0x06, 0x0A},
        // No carried timing: the transmitter's rate stays (read from the
        // sink's capabilities it would be the lower one for a clock of 0).
        {0x0A, 2, 0, 0x0A, 0x0A},
        // No carried timing and no rate yet: the lower rate.
        {0x0A, 2, 0, 0, 0x06},
    };
    tb::SimDpSink first(0x0A, 2);
    Bring(&first);
    for (const RateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "sink " << int(c.sinkRate) << " x" << int(c.lanes) << " at " << c.clock);
        tb::SimDpSink s(c.sinkRate, c.lanes);
        tx_.Unplug();
        tx_.Plug(&s);
        CarryClock(c.clock);
        // Written after the plug and just before the training, because with a clock of 0 this
        // value decides the outcome.
        LL_DpWrite(&ctx_, Dp(), DISP_DP_MAIN, DISP_DP_LINK_RATE, c.current);
        ASSERT_EQ(LLDP_PerformLinkTraining(&ctx_, Dp(), 1), 1u);
        EXPECT_EQ(tx_.Main(DISP_DP_LINK_RATE), c.expected);
        EXPECT_EQ(s.Dpcd(0x100), c.expected) << "the sink trained at it";
        EXPECT_EQ(s.Dpcd(0x101), c.lanes);
        EXPECT_EQ(Dp()->uiLinkState, MUINT32(DISP_DP_STATE_AWAITED));
    }
}

TEST_F(DpLink, AttemptsShareOneBudgetOfStatusReads) {
    tb::SimDpSink s(0x0A, 2);
    Bring(&s);
    tx_.trainingNeverFinishes = true;
    const unsigned trainings = tx_.trainings, reads = tx_.statusReads;
    EXPECT_EQ(LLDP_PerformLinkTraining(&ctx_, Dp(), 1), 0u);
    EXPECT_EQ(tx_.trainings - trainings, 2u) << "the second attempt is started";
    // The first attempt uses up all 1000 reads. The second is started and reports its own timeout
    // without a single read, so a dead link costs 1000 reads and not 2000.
    EXPECT_EQ(tx_.statusReads - reads, 1000u) << "but reads nothing more";
    EXPECT_EQ(log_.Count("Link training Timeout"), 2u);
    const Report* r = log_.Find("Link training Timeout");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->where, "LLDP_PerformLinkTraining");
    EXPECT_EQ(r->a, 9u);
    EXPECT_EQ(r->b, 9u);
    EXPECT_EQ(Status(), 0u) << "training failures set no status";
}

TEST_F(DpLink, AFailedFirstAttemptIsFollowedByASecond) {
    tb::SimDpSink s(0x0A, 2);
    Bring(&s);
    // Outcomes are taken in order, one for an attempt. Success on the second attempt is enough for
    // the call to answer 1.
    tx_.trainingOutcomes = {false, true};
    EXPECT_EQ(LLDP_PerformLinkTraining(&ctx_, Dp(), 1), 1u);
    EXPECT_EQ(log_.Count("Link training failed"), 1u);
    EXPECT_TRUE(s.LinkTrained());
    tx_.trainingOutcomes = {false, false};
    EXPECT_EQ(LLDP_PerformLinkTraining(&ctx_, Dp(), 1), 0u);
    // The log is not cleared between the two calls: one failure from the first and two from the
    // second.
    EXPECT_EQ(log_.Count("Link training failed"), 3u);
    EXPECT_EQ(tx_.PendingCauses() & DISP_DP_IRQ_TRAINED, 0) << "each finish is acknowledged";
}

TEST_F(DpLink, WithoutWaitingTrainingIsOnlyStarted) {
    tb::SimDpSink s(0x0A, 2);
    Bring(&s);
    const unsigned trainings = tx_.trainings, reads = tx_.statusReads;
    // With 0 as the last argument the answer 1 means started, not trained; the status is not read
    // at all, so the outcome is left to a later look.
    EXPECT_EQ(LLDP_PerformLinkTraining(&ctx_, Dp(), 0), 1u);
    EXPECT_EQ(tx_.trainings - trainings, 1u);
    EXPECT_EQ(tx_.statusReads, reads);
    EXPECT_EQ(Dp()->uiLinkState, MUINT32(DISP_DP_STATE_AWAITED));
}

TEST_F(DpLink, NoLanesIsAnError) {
    tb::SimDpSink s(0x0A, 0);
    Bring(&s);
    const unsigned trainings = tx_.trainings;
    // Refused before a training is started, yet the link state still ends as awaited.
    EXPECT_EQ(LLDP_PerformLinkTraining(&ctx_, Dp(), 1), 0u);
    EXPECT_EQ(tx_.trainings, trainings);
    EXPECT_EQ(log_.Count("Lane Count = 0 Error"), 1u);
    EXPECT_EQ(Dp()->uiLinkState, MUINT32(DISP_DP_STATE_AWAITED));
}

TEST_F(DpLink, ReinitialisingWakesASinkInD3AndTrains) {
    tb::SimDpSink s(0x0A, 2);
    Bring(&s);
    s.Sleep();
    // Takes away the alignment, so the link counts as down and the sink must be trained after it
    // is woken.
    s.SetDpcd(0x204, 0);
    EXPECT_EQ(LLDP_Reinitialize(&ctx_, Dp(), 3), 1u);
    EXPECT_FALSE(s.Asleep());
    EXPECT_TRUE(s.LinkTrained());
    const Report* r = log_.Find("Monitor was in D3 state");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->where, "LLDP_Reinitialize");
    EXPECT_EQ(r->a, 3u) << "the output";
    // Awake, there is nothing to wake.
    log_.reports.clear();
    EXPECT_EQ(LLDP_Reinitialize(&ctx_, Dp(), 3), 1u);
    EXPECT_EQ(log_.Count("Monitor was in D3 state"), 0u);
}

TEST_F(DpLink, ReinitialisingTriesThreePassesAndAnswersTheLastLinkStatus) {
    tb::SimDpSink s(0x0A, 2);
    Bring(&s);
    // Three passes of two attempts use up exactly six outcomes, and the last one alone succeeds.
    tx_.trainingOutcomes = {false, false, false, false, false, true};
    const unsigned trainings = tx_.trainings;
    EXPECT_EQ(LLDP_Reinitialize(&ctx_, Dp(), 3), 1u) << "trained in the third pass's second attempt";
    EXPECT_EQ(tx_.trainings - trainings, 6u);
    tx_.trainingOutcomes = std::deque<bool>(6, false);
    EXPECT_EQ(LLDP_Reinitialize(&ctx_, Dp(), 3), 0u);
    // A sink of another kind is set up in one pass without training.
    tb::SimDpSink other(0x0A, 2);
    other.displayPort = false;
    tx_.Unplug();
    tx_.Plug(&other);
    // Sampled after the swap of sinks, so the one start counted belongs to the re-initialisation.
    const unsigned before = tx_.trainings, starts = tx_.linkStarts;
    EXPECT_EQ(LLDP_Reinitialize(&ctx_, Dp(), 3), 1u);
    EXPECT_EQ(tx_.trainings, before);
    EXPECT_EQ(tx_.linkStarts - starts, 1u);
    EXPECT_EQ(tx_.Main(DISP_DP_POWER), 0x00) << "video path of another sink";
}

TEST_F(DpLink, RegisterSequencesOfTheSetUp) {
    tb::SimDpSink s(0x0A, 2);
    Bring(&s);
    LL_DpInitTransmitter(&ctx_, Dp());
    LL_DpConfigureLink(&ctx_, Dp());
    struct Expect {
        std::uint8_t page, reg, value;
    };
    // The registers are read after both calls, so these are final values: they do not show the
    // order of the writes or values overwritten on the way. Page 0 is read through Main, the rest
    // through Third.
    const Expect kAfter[] = {
        {0, 0x74, 0x00}, {0, 0x77, 0xA3}, {0, 0x72, 0xA9}, {0, 0x27, 0x30}, {0, 0x30, 0x32}, {0, 0x2F, 0x82},
        {0, 0x86, 0xF0}, {0, 0x8B, 0x07}, {0, 0x02, 0xB6}, {0, 0x2C, 0x00}, {0, 0x2E, 0x0C}, {0, 0x78, 0x33},
        {0, 0x75, 0x00}, {0, 0x87, 0x74}, {0, 0x5F, 0x0C}, {0, 0x71, 0x20}, {0, 0x5E, 0x04}, {2, 0x00, 0x18},
        {2, 0x03, 0x06}, {2, 0x24, 0x10}, {2, 0x25, 0x04}, {2, 0x26, 0x04},
    };
    for (const Expect& e : kAfter) {
        const std::uint8_t v = e.page == 0 ? tx_.Main(e.reg) : tx_.Third(e.reg);
        EXPECT_EQ(v, e.value) << "page " << int(e.page) << " register " << std::hex << int(e.reg);
    }
    EXPECT_EQ(tx_.Main(0x00) & 0x08, 0) << "the strobe ends cleared";
    EXPECT_EQ(Dp()->uiLinkState, MUINT32(DISP_DP_STATE_CONFIGURED));
    // Power off: 0x74 twice, then power-down, then 1000 us.
    const auto t0 = tb::SimClock::Instance().NowUs();
    LL_DpSetPower(&ctx_, Dp(), 0);
    EXPECT_EQ(tx_.Main(0x74), 0xA0);
    EXPECT_EQ(tx_.Main(DISP_DP_POWER), 0x10);
    EXPECT_FALSE(tx_.Powered());
    EXPECT_EQ(LL_DpIsPoweredUp(&ctx_, Dp()), 0u);
    // Measured on the simulated clock, which the power-down's wait moves forward.
    EXPECT_GE(tb::SimClock::Instance().NowUs() - t0, 1000u);
}

TEST_F(DpLink, TheBridgeTakesTheDdcLinesFromTheControllerAndGivesThemBack) {
    tb::SimDpSink s(0x0A, 2);
    Bring(&s);
    const MUINT32 bus = Dp()->uiBus;
    // The bridge calls answer 0 for success and 3 for an unknown bus, the reverse of the training
    // calls, where 1 is success.
    EXPECT_EQ(LL_DpBridgeOpen(&ctx_, 31), 3u) << "no link on that bus";
    // The controller must own the lines first; otherwise there would be nothing to take over and
    // nothing to give back at the close.
    LL_SetHmcDdcOwnership(&ctx_, 1);
    ASSERT_EQ(LL_HmcOwnsDdc(&ctx_), 1u);
    EXPECT_EQ(LL_DpBridgeOpen(&ctx_, bus), 0u);
    EXPECT_TRUE(tx_.BridgeOn());
    EXPECT_EQ(Dp()->uiDdcTaken, 1u);
    EXPECT_EQ(LL_HmcOwnsDdc(&ctx_), 0u);
    // A lost PLL lock is found and reset when the bridge closes.
    tx_.RaiseError(0, true);
    const unsigned resets = tx_.resets;
    EXPECT_EQ(LL_DpBridgeClose(&ctx_, bus), 0u);
    EXPECT_FALSE(tx_.BridgeOn());
    EXPECT_EQ(tx_.resets - resets, 1u);
    EXPECT_EQ(tx_.PendingCauses() & DISP_DP_IRQ_ERROR, 0);
    const Report* r = log_.Find("Transmitter PLL lock lost");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->a, 0x90u) << "the transmitter's address";
    // The mark set at the open is what pairs the two calls: it is cleared again and the controller
    // has the lines back.
    EXPECT_EQ(Dp()->uiDdcTaken, 0u);
    EXPECT_EQ(LL_HmcOwnsDdc(&ctx_), 1u);
    // With the link configured the transmitter's DPCD read is awaited first.
    LL_DpConfigureLink(&ctx_, Dp());
    EXPECT_EQ(LL_DpBridgeOpen(&ctx_, bus), 0u);
    EXPECT_EQ(Dp()->uiLinkState, MUINT32(DISP_DP_STATE_AWAITED));
    EXPECT_EQ(LL_DpBridgeClose(&ctx_, bus), 0u);
}

TEST_F(DpLink, TheSinksEdidIsReadThroughTheBridge) {
    tb::SimDpSink s(0x0A, 2);
    const std::vector<std::uint8_t> edid = tb::DeepColourMonitorEdid();
    // Filled in before Bring, because the EDID is read during the bring-up.
    std::copy(edid.begin(), edid.end(), s.edid.regs.begin());
    Bring(&s);
    const DispMonitorState* m = LL_GetMonitorState(&ctx_, 3);
    ASSERT_NE(m, nullptr);
    // Equal lengths are asserted first, since the comparison below runs over the expected length.
    ASSERT_EQ(m->uiEdidLength, edid.size());
    EXPECT_EQ(0, std::memcmp(m->aucEdid, edid.data(), edid.size()));
    EXPECT_FALSE(tx_.BridgeOn()) << "closed after the transfer";
}

}  // namespace
