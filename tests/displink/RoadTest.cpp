// The display manager's road with external transmitters: a DisplayPort
// monitor on head 3 (two lanes at 2.7 Gbit/s, a 10-bit DisplayPort EDID 1.4)
// and a DVI monitor on two variant-4 transmitters in dual link on head 0;
// the sink unplugged and plugged again; and the two television modes on a
// TV encoder.
#include "LinkFixture.h"
#include "dispmgr/MgrFixture.h"

#include "Linux/lib/Disp/DispBringUp.h"
#include "Linux/lib/Disp/DispCrtcProgram.h"
#include "Linux/lib/Disp/DispCrtcRecord.h"
#include "Linux/lib/Disp/DispDetect.h"
#include "Linux/lib/Disp/DispModeList.h"
#include "Linux/lib/Disp/DispTimings.h"

namespace {

// The one detailed timing adds up to 2560 + 48 + 32 + 80 = 2720 by 1600 + 3 + 6 + 37 = 1646, about
// 60 Hz at 268.5 MHz. That clock is above the 165 MHz of a single link, so the mode needs both
// transmitters.
std::vector<std::uint8_t> DualLinkEdid() {
    tb::EdidBuilder e("DEL", 0xA0B0, 3);
    e.Input(0x80).Preferred(true);
    e.Detailed(0, {268500, 2560, 48, 32, 80, 1600, 3, 6, 37, false, true, false});
    e.Name(3, "U3011");
    return e.Bytes();
}

class Road : public MgrFixture {
protected:
    // Both monitors and their transmitters are connected before a test calls Bring, so
    // initialisation finds them already plugged in.
    void SetUp() override {
        dev_.AttachDisplayPort(tx_);
        dev_.bios.Word32(88, 0x01000000);  // display code 1 at position 3
        dvi_.Plug(DualLinkEdid());
        const std::vector<std::uint8_t> e = tb::DisplayPortMonitorEdid();
        std::copy(e.begin(), e.end(), sink_.edid.regs.begin());
        tx_.Plug(&sink_);
    }
    // Init must come first, since the report log attaches to the manager's glue and the engine is
    // reached through the manager. The function returns void because ASSERT macros require it.
    void Bring() {
        ASSERT_TRUE(Init());
        log_.Attach(mgr_->GetGlue());
        ASSERT_EQ(mgr_->GetEngine()->EnableHardware(1), 1u);
        ASSERT_EQ(Status(), 0u);
    }
    // EXPECT is used because a function that returns a value cannot hold an ASSERT; on failure the
    // caller gets a descriptor that started as zeros.
    DispModeDesc Preferred(const std::vector<std::uint8_t>& edid) {
        DispModeDesc m{};
        EXPECT_TRUE(PreferredMode(edid, &m));
        return m;
    }

    tb::SimDpTransmitter tx_{0x90, 0x92, 0x94};
    // Rate code 0x0A counts units of 0.27 Gbit/s, so 10 * 0.27 = 2.7 Gbit/s, on two lanes.
    tb::SimDpSink sink_{0x0A, 2};
    DualLinkDvi dvi_{dev_};
    ReportLog log_;
};

TEST_F(Road, MonitorsBehindTheTransmittersAreReadThroughThem) {
    Bring();
    for (const auto& [head, edid] : {std::pair(3u, tb::DisplayPortMonitorEdid()), std::pair(0u, DualLinkEdid())}) {
        // Cleared for each head, so bytes of the first monitor cannot pass for the second one's.
        MUINT8 buf[DISP_EDID_BUFFER] = {};
        ASSERT_EQ(DispMgr::ReadEdid(Output(head), buf, sizeof(buf)), 1u) << head;
        EXPECT_EQ(0, std::memcmp(buf, edid.data(), edid.size())) << "byte for byte, head " << head;
        EXPECT_EQ(DispMgr::DetectOutput(Output(head)), DISP_OUTPUT_CONNECTED);
        EXPECT_EQ(DispMgr::IsDigitalOutput(Output(head)), 1u);
    }
    EXPECT_EQ(LL_GetFormatCode(Ctx(), 3), 30) << "a 10-bit DisplayPort sink";
    EXPECT_EQ(LL_GetConnector(Ctx(), 3)->uiBitsPerComponent, 10u);
    EXPECT_EQ(LL_GetOutputDpLink(Ctx(), 3)->uiMaxClock, 165000u) << "two lanes at 2.7 Gbit/s";
}

TEST_F(Road, ModesOnTheDisplayPortAndDualLinkDviOutputs) {
    // The tests that take a preferred mode from an EDID skip without the tool; the plain EDID
    // reading test above runs regardless.
    if (!edidref::HaveEdidDecode()) GTEST_SKIP() << "edid-decode is not installed";
    Bring();
    // The sink is put to sleep after bring-up, so that the mode set itself has to wake it and
    // report head 3.
    sink_.Sleep();
    const DispModeDesc dp = Preferred(tb::DisplayPortMonitorEdid()), dvi = Preferred(DualLinkEdid());
    ASSERT_EQ(SetMode(3, dp, 0x1000000), 1u) << "status " << Status();
    EXPECT_FALSE(sink_.Asleep()) << "the sink was woken";
    // Checked with ASSERT because the next line dereferences the report.
    ASSERT_NE(log_.Find("Monitor was in D3 state"), nullptr);
    EXPECT_EQ(log_.Find("Monitor was in D3 state")->a, 3u);
    EXPECT_EQ(sink_.Dpcd(0x100), 0x0A) << "148.5 MHz needs 2.7 Gbit/s on two lanes";
    EXPECT_EQ(sink_.Dpcd(0x101), 2);
    EXPECT_TRUE(sink_.LinkTrained());
    EXPECT_EQ(LL_DpLinkStatusOk(Ctx(), LL_GetOutputDpLink(Ctx(), 3)), 1u);
    EXPECT_TRUE(tx_.Powered());
    EXPECT_EQ(tx_.Main(0x20), 0x41) << "the 10-bit video path";
    EXPECT_EQ(tx_.Main(0x24), 0x0D);
    ExpectHeadShows(dev_.pipe, 3, dp);

    ASSERT_EQ(SetMode(0, dvi, 0x100000), 1u) << "status " << Status();
    ExpectHeadShows(dev_.pipe, 0, dvi);
    // The cast gives both list elements one pointer type, which a braced list in a range loop
    // needs. Both transmitters must hold the same timing: 268500 kHz / 10 = 26850, and the totals
    // 2720 and 1646 of the EDID's detailed timing.
    for (const tb::SimI2cRegisters* t : {static_cast<tb::SimI2cRegisters*>(&dvi_.first), &dvi_.second}) {
        EXPECT_EQ(DualLinkDvi::Word(*t, 0), 26850u) << "pixel clock / 10 kHz";
        EXPECT_EQ(DualLinkDvi::Word(*t, 1), 60u);
        EXPECT_EQ(DualLinkDvi::Word(*t, 2), 2720u) << "horizontal total";
        EXPECT_EQ(DualLinkDvi::Word(*t, 3), 1646u) << "vertical total";
        EXPECT_EQ(t->regs[26], 0x00) << "on";
    }
    const MUINT32 tx = LL_GetConnector(Ctx(), 0)->ucEncoder;
    // Transmitter registers lie 4 bytes apart, indexed by the encoder number that the connector
    // record holds.
    EXPECT_NE(board_.Registers().Peek(DISP_TRANSMITTER0 + 4 * tx) & DISP_TX_DUAL_LINK, 0u);
    EXPECT_EQ(Status(), 0u);
}

TEST_F(Road, UnplugAndReplugTheSink) {
    if (!edidref::HaveEdidDecode()) GTEST_SKIP() << "edid-decode is not installed";
    Bring();
    ASSERT_EQ(SetMode(3, Preferred(tb::DisplayPortMonitorEdid()), 0x1000000), 1u);
    EXPECT_NE(mgr_->GetEngine()->HasDisplayPort(), 0u) << "the BIOS display codes name it";
    // Reports from bring-up and the mode set are dropped, so the counts of one below belong to the
    // hot plugs alone.
    log_.reports.clear();

    tx_.Unplug();
    EXPECT_EQ(mgr_->GetEngine()->HandleHotPlug(3), 0u);
    EXPECT_EQ(log_.Count("DeAssert"), 1u);
    // 9 is none of the results 0, 1 and 2, so a call that leaves the variable alone is noticed.
    MUINT32 change = 9;
    ASSERT_EQ(LL_DetectMonitorChange(Ctx(), 3, &change, 0), 0u);
    EXPECT_EQ(change, 1u) << "removed";
    EXPECT_EQ(DispMgr::DetectOutput(Output(3)), DISP_OUTPUT_DISCONNECTED);

    // The count is taken before the replug, because handling the hot plug must train the link
    // again without a new mode set.
    const unsigned trainings = tx_.trainings;
    tx_.Plug(&sink_);
    EXPECT_EQ(mgr_->GetEngine()->HandleHotPlug(3), 0u);
    EXPECT_EQ(log_.Count("Assert"), 1u);
    EXPECT_GT(tx_.trainings, trainings);
    EXPECT_TRUE(sink_.LinkTrained());
    ASSERT_EQ(LL_DetectMonitorChange(Ctx(), 3, &change, 0), 0u);
    EXPECT_EQ(change, 2u) << "appeared";
    EXPECT_EQ(DispMgr::DetectOutput(Output(3)), DISP_OUTPUT_CONNECTED);
    // Nothing more pending: no change to report.
    ASSERT_EQ(LL_DetectMonitorChange(Ctx(), 3, &change, 0), 0u);
    EXPECT_EQ(change, 0u);
}

// The two television modes on head 2's TV encoder, a forced television
// display (property 16).
class TvRoad : public LinkFixture {
protected:
    // The encoder is added before BringUp so that the library can find it. Property 16 forces the
    // television display, which the test confirms before setting a mode.
    void SetUp() override {
        AddTvEncoder(dev_, enc_);
        ASSERT_EQ(BringUp({{16, 1}}), 0u);
    }
    // The mode set of the display engine on the library's entries.
    MUINT32 SetMode(MUINT32 slot, DispModeId id) {
        DispModeTiming t{};
        // An unknown mode is refused before a record is reserved, so this path leaves nothing
        // held.
        if (!LL_GetModeTiming(&ctx_, id, &t, nullptr)) return 1;
        MUINT32 cur = 0, crtc = 0;
        const MUINT32 sources[1] = {slot}, slots[1] = {slot};
        if (LL_GetCurrentCrtcId(&ctx_, &cur) || LL_ReserveCrtc(&ctx_, &crtc)) return 1;
        const MUINT32 bad = LL_CopyCrtcRecord(&ctx_, cur, crtc) | LL_SetScanoutFormat(&ctx_, crtc, slot, 5) |
                            LL_SetScanoutAddress(&ctx_, crtc, slot, 0) |
                            LL_SetScanoutSize(&ctx_, crtc, slot, t.uiHActive, t.uiVActive) |
                            LL_SetScanoutPitch(&ctx_, crtc, slot, t.uiHActive) |
                            LL_SetViewport(&ctx_, crtc, slot, 0, 0, t.uiHActive, t.uiVActive) |
                            LL_RouteOutputs(&ctx_, crtc, sources, slots, 1) | LL_SetModeById(&ctx_, crtc, slot, id);
        // The record is committed only when the combined result is 0. A nonzero result may mix the
        // bits of several codes, so compare it with 0 and nothing finer.
        return bad ? bad : LL_CommitCrtc(&ctx_, crtc);
    }
    tb::SimTvEncoder enc_{0xEC, 2};
};

TEST_F(TvRoad, BothTelevisionModesProgramTheEncoder) {
    ASSERT_EQ(LL_GetDisplayType(&ctx_, 2), MUINT32(DISP_DISPLAY_FORCED));
    struct Mode {
        MUINT32 index;
        std::uint8_t r07, r21;
        std::vector<std::uint8_t> subcarrier;
    };
    const Mode modes[] = {{0, 131, 0, {0x21, 0x04, 0x10, 0x41}}, {1, 109, 2, {0x29, 0x2D, 0xEB, 0x3A}}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.index == 0 ? "NTSC" : "PAL");
        // Cleared in each round, so the second mode has to produce writes of its own.
        enc_.writes.clear();
        // Success is 0 with this helper, unlike the manager's SetMode above, which returns 1.
        ASSERT_EQ(SetMode(2, DispMakeModeId(DISP_SRC_TV, m.index)), 0u) << "status " << Status();
        ASSERT_FALSE(enc_.writes.empty());
        EXPECT_EQ(enc_.regs[0x07], m.r07);
        EXPECT_EQ(enc_.regs[0x21], m.r21);
        // The end iterator is exclusive, so the four bytes compared are registers 0x0C to 0x0F.
        EXPECT_EQ(std::vector<std::uint8_t>(enc_.regs.begin() + 0x0C, enc_.regs.begin() + 0x10), m.subcarrier);
        EXPECT_EQ(enc_.regs[0x14], 0x82);
        EXPECT_EQ(enc_.regs[0x48], 0x98) << "variant 2";
    }
}

}  // namespace
