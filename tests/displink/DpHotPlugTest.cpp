// Hot-plug events of a DisplayPort output: the transmitter's interrupt
// handler over every cause, and the notification the display engine sends.
#include "LinkFixture.h"

#include "Linux/lib/Disp/DispCrtcRecord.h"
#include "Linux/lib/Disp/DispDetect.h"
#include "Linux/lib/Disp/DispShared.h"

namespace {

// Raises causes on the simulated transmitter of output 3 and runs the interrupt handler, directly
// or through NotifyHPDEvent, then judges the pass by the log, the pending mark and the counts of
// trainings and resets. The set-up gives the output a timing, since a notification for an output
// without one does nothing. Settle brings the state back to quiet between steps, so that reports
// and marks belong to the step under test.
class DpHotPlug : public LinkFixture {
protected:
    void SetUp() override {
        tx_.Plug(&sink_);
        ASSERT_EQ(BringUp(), 0u);
        ASSERT_NE(Dp(), nullptr);
        // The handler's notification needs a timing on the output.
        DispCrtcRecord* rec = LL_FindCurrentRecord(&ctx_);
        rec->aucTiming[3] = 3;
        LL_GetRecordAs<DispCrtcTiming>(&ctx_, DISP_KIND_CRTC_TIMING, 3)->uiPixelClock = 148500;
        Settle();
    }
    // Nothing pending, the change indication cleared.
    void Settle() {
        // The handler goes first because it may itself set the pending mark and write reports;
        // clearing them before it would leave its traces for the next check.
        LLDP_HI(&ctx_, Dp(), 3);
        LL_SetHotPlugPending(&ctx_, 3, 0);
        log_.reports.clear();
    }
    MUINT32 Pending() { return LL_GetHotPlugPending(&ctx_, 3); }
    void SetOn(bool on) {
        DispConnector* k = LL_GetConnector(&ctx_, 3);
        // The two fields are kept as opposites, so both are written together.
        k->uiOn = on ? 1 : 0;
        k->uiOff = on ? 0 : 1;
    }
    tb::SimDpSink sink_{0x0A, 2};
};

TEST_F(DpHotPlug, AnAttachedSinkIsReadThenTrainedInTheSamePass) {
    tx_.Unplug();
    // Uses up the removal, so the next pass finds the new sink's arrival alone.
    Settle();
    // Zeroed so that the 340000 checked below, the limit of four lanes at 0x0A, can come from the
    // handler alone.
    Dp()->uiMaxClock = 0;
    tb::SimDpSink s(0x0A, 4);
    tx_.Plug(&s);
    const unsigned trainings = tx_.trainings;
    LLDP_HI(&ctx_, Dp(), 3);
    ASSERT_NE(log_.Find("Assert"), nullptr);
    EXPECT_EQ(log_.Find("Assert")->a, 3u) << "the sink type";
    EXPECT_EQ(tx_.trainings - trainings, 1u);
    EXPECT_EQ(log_.Count("LinkTraining"), 1u);
    EXPECT_TRUE(s.LinkTrained());
    EXPECT_EQ(Dp()->uiMaxClock, 340000u);
    EXPECT_EQ(Pending(), 1u);
    EXPECT_TRUE(tx_.Powered());
    EXPECT_EQ(tx_.PendingCauses(), 0);
}

TEST_F(DpHotPlug, ARemovedSinkIsReported) {
    // With all bits set beforehand, the bits the handler clears become visible: 0xFF without 0x88
    // is 0x77.
    LL_DpWrite(&ctx_, Dp(), DISP_DP_SECOND, DISP_DP_HPD_CONTROL, 0xFF);
    tx_.Unplug();
    LLDP_HI(&ctx_, Dp(), 3);
    EXPECT_EQ(log_.Count("DeAssert"), 1u);
    EXPECT_EQ(Pending(), 1u);
    EXPECT_EQ(LL_DpRead(&ctx_, Dp(), DISP_DP_SECOND, DISP_DP_HPD_CONTROL), 0x77) << "bits 3 and 7 cleared";
}

TEST_F(DpHotPlug, ATogglesRetrainingDependsOnTheLinkAndTheOutput) {
    struct Case {
        bool lost, on;
        unsigned trainings;
    };
    // A link that is still good needs no training, and an output that is off gets none even when
    // the link is lost.
    const Case cases[] = {{false, true, 0}, {true, false, 0}, {true, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lost " << c.lost << " on " << c.on);
        SetOn(c.on);
        tx_.Toggle(c.lost);
        const unsigned trainings = tx_.trainings, reads = tx_.statusReads;
        LLDP_HI(&ctx_, Dp(), 3);
        EXPECT_EQ(log_.Count("HPD Toggle"), 1u);
        EXPECT_EQ(tx_.trainings - trainings, c.trainings);
        if (c.trainings) {
            // A waiting training could take up to 1000 status reads. The bound is loose because
            // the handler's own passes read the status as well.
            EXPECT_LT(tx_.statusReads - reads, 10u) << "a broken link retrains without waiting";
        }
        Settle();
        // Puts the sink back to aligned with both of its lanes locked, for the next case.
        sink_.SetDpcd(0x204, 1);
        sink_.SetDpcd(0x202, 0x77);
    }
}

TEST_F(DpHotPlug, AuxErrorsResetTheLinkUnlessTheyAreI2cToDpcdErrors) {
    tx_.RaiseError(2, false);
    unsigned resets = tx_.resets;
    LLDP_HI(&ctx_, Dp(), 3);
    EXPECT_EQ(tx_.resets, resets);
    EXPECT_EQ(log_.Count("Training/Aux Error - I2C to DPCD error assume not critical do nothing"), 1u);
    ASSERT_NE(log_.Find("Training/Aux Error AUX Status:"), nullptr);
    EXPECT_EQ(log_.Find("Training/Aux Error AUX Status:")->a, 2u);
    Settle();
    tx_.RaiseError(1, false);
    // Sampled again after Settle, whose handler run must not count towards the one reset expected.
    resets = tx_.resets;
    LLDP_HI(&ctx_, Dp(), 3);
    EXPECT_EQ(tx_.resets - resets, 1u);
    EXPECT_TRUE(tx_.Powered()) << "powered again after the reset";
}

TEST_F(DpHotPlug, CausesThatNeverClearEndAfterElevenPasses) {
    tx_.stuckCauses = true;
    // AUX status 2 causes no reset, so the passes do nothing but find the same cause again.
    tx_.RaiseError(2, false);
    LLDP_HI(&ctx_, Dp(), 3);
    EXPECT_EQ(log_.Count("Training/Aux Error"), 11u) << "no twelfth pass";
    EXPECT_EQ(log_.Count("Max Loop count reach error"), 1u);
    EXPECT_EQ(log_.Find("Max Loop count reach error")->a, MUINT32(DISP_DP_IRQ_ERROR));
}

TEST_F(DpHotPlug, NotificationsCheckTheirInput) {
    const MUINT32 three = 3, four = 4;
    NotifyHPDEvent(&ctx_, &three, 2);
    EXPECT_EQ(Status(), MUINT32(DISP_ERR_BAD_ARGUMENT));
    // Without this the next check could pass on the status left by the previous one.
    LL_ClearStatus(&ctx_);
    NotifyHPDEvent(&ctx_, nullptr, 4);
    EXPECT_EQ(Status(), MUINT32(DISP_ERR_BAD_ARGUMENT));
    LL_ClearStatus(&ctx_);
    NotifyHPDEvent(&ctx_, &four, 4);
    EXPECT_EQ(Status(), MUINT32(DISP_ERR_BAD_ARGUMENT)) << "only outputs 0-3";
    LL_ClearStatus(&ctx_);
    // An output without a timing is left alone.
    LL_FindCurrentRecord(&ctx_)->aucTiming[3] = 255;
    tx_.Unplug();
    const unsigned reads = tx_.statusReads;
    NotifyHPDEvent(&ctx_, &three, 4);
    // The removal stays pending on the transmitter, since its status was not read. That is why the
    // second notification, with the timing back, still reports it.
    EXPECT_EQ(tx_.statusReads, reads);
    LL_FindCurrentRecord(&ctx_)->aucTiming[3] = 3;
    NotifyHPDEvent(&ctx_, &three, 4);
    EXPECT_EQ(log_.Count("DeAssert"), 1u);
    EXPECT_EQ(Status(), 0u);
}

TEST_F(DpHotPlug, WithProperty12TheOutputsTransmitterHandlerRunsToo) {
    // Output 1's link is the variant-3 DVI transmitter.
    LL_SetProperty(&ctx_, 12, 1);
    dev_.tmds1.HotPlug(true);
    const MUINT32 one = 1;
    NotifyHPDEvent(&ctx_, &one, 4);
    ASSERT_NE(log_.Find("HPD Out:"), nullptr);
    EXPECT_EQ(log_.Find("HPD Out:")->where, "NotifyHPDEvent");
    // "HPD Out:" comes from the notification itself; this report and the pending mark on output 1
    // show that the transmitter's handler ran.
    EXPECT_EQ(log_.Count("Assert"), 1u);
    EXPECT_EQ(LL_GetHotPlugPending(&ctx_, 1), 1u);
}

}  // namespace
