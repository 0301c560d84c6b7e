// The transmitter links of a connector: which links a timing programs (dual
// link for fast DVI, the TV link, the serial-digital serializer), switching
// them off, the TV encoder's hot-plug handler and the small queries.
#include "LinkFixture.h"

#include "Linux/lib/Disp/DispCrtcProgram.h"
#include "Linux/lib/Disp/DispDetect.h"
#include "Linux/lib/Disp/DispEncoder.h"
#include "Linux/lib/Disp/DispLinks.h"

namespace {

// Programs and switches off the links of four different connectors, then reads the result from the
// registers and write logs of the simulated devices. The devices must be described in the BIOS and
// attached before BringUp, because the tests expect the connectors to have their links afterwards.
// Write logs are cleared before a step whose writes are to be judged alone.
class Links : public LinkFixture {
protected:
    void SetUp() override {
        AddTvEncoder(dev_, enc_);
        AddSerializer(dev_, sdi_);
        ASSERT_EQ(BringUp(), 0u);
        // Drops what bring-up reported, so Find and Count see only the test's own reports.
        log_.reports.clear();
    }
    DispCrtcTiming Timing(MUINT32 kHz, MUINT32 flags = 0) const {
        DispCrtcTiming t{};
        t.uiPixelClock = kHz;
        // In thousandths of a hertz: 60000 appears in the transmitter as 60.
        t.uiRefreshMilli = 60000;
        t.uiFlags = flags;
        return t;
    }
    // Members are constructed before SetUp runs, so this output's BIOS entries are in place before
    // BringUp.
    DualLinkDvi dvi_{dev_};
    tb::SimTvEncoder enc_{0xEC, 2};
    tb::SimSdiSerializer sdi_{0xE8};
};

struct DualCase {
    MUINT32 kHz, flags;
    MINT32 format;
    bool dual;
};

TEST_F(Links, FastDviTimingsUseBothLinks) {
    const DispConnector* k = LL_GetConnector(&ctx_, 0);
    ASSERT_NE(k->ucLink, DISP_NONE8);
    ASSERT_NE(k->ucSecondLink, DISP_NONE8);
    // Without flag 0x1000 the clock alone decides: 165000 kHz still uses one link and 170000 uses
    // two. With the flag the format decides, so format 30 takes two links at 160000 kHz and format
    // 5 takes one at 170000. The clock 0x80000000 would be negative in a signed comparison and
    // must still count as fast.
    const DualCase cases[] = {
        {170000, 0, 0, true},      {160000, 0, 0, false},
        {165000, 0, 0, false},     {160000, 0x1000, 30, true},  // a 10-bit DisplayPort format
        {160000, 0, 30, false},    {170000, 0x1000, 5, false},  // a single-link format
        {0x80000000u, 0, 0, true}, {160000, 0x1000, 18, true},
    };
    for (const DualCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kHz << " kHz, format " << c.format);
        LL_SetFormatCode(&ctx_, 0, c.format);
        dvi_.first.writes.clear();
        dvi_.second.writes.clear();
        const DispCrtcTiming t = Timing(c.kHz, c.flags);
        LL_ProgramConnectorLinks(&ctx_, 0, &t, 0, 0);
        // The clock is rounded to units of 10 kHz and cut to 16 bits: 170000 gives 17000, while
        // 0x80000000 gives 214748365, stored as 52429.
        EXPECT_EQ(DualLinkDvi::Word(dvi_.first, 0), (c.kHz + 5) / 10 & 0xFFFF);
        EXPECT_EQ(DualLinkDvi::Word(dvi_.first, 1), 60u) << "refresh";
        EXPECT_EQ(!dvi_.second.writes.empty(), c.dual);
        if (c.dual) {
            // Both transmitters receive the full pixel clock, not half each.
            EXPECT_EQ(DualLinkDvi::Word(dvi_.second, 0), DualLinkDvi::Word(dvi_.first, 0));
        }
    }
    EXPECT_EQ(Status(), 0u);
}

TEST_F(Links, TheTvLinkIsProgrammedForTelevisionConnectors) {
    DispConnector* k = LL_GetConnector(&ctx_, 2);
    ASSERT_NE(k->ucAnalogLink, DISP_NONE8);
    // Kind 2 must leave the encoder untouched; kinds 1 and 3 must write to it.
    for (MUINT32 kind : {1u, 2u, 3u}) {
        k->uiSignalChosen = kind;
        enc_.writes.clear();
        DispCrtcTiming t = Timing(13500);
        t.uiModeId = DispMakeModeId(DISP_SRC_TV, 1);
        LL_ProgramConnectorLinks(&ctx_, 2, &t, 0, 2);
        EXPECT_EQ(enc_.writes.empty(), kind == 2) << kind;
        if (kind == 3) {
            EXPECT_EQ(enc_.regs[0x07], 109) << "source 9 index 1: key 22";
        }
    }
    LL_DisableConnectorLinks(&ctx_, 2);
    EXPECT_EQ(enc_.regs[0x49], 0x1E) << "the encoder reset with the upper half restored";
}

TEST_F(Links, SwitchingOffReachesEveryLinkOfTheConnector) {
    // DisplayPort: powered down.
    LL_DisableConnectorLinks(&ctx_, 3);
    EXPECT_FALSE(tx_.Powered());
    // Dual-link DVI: both variant-4 transmitters off.
    LL_DisableConnectorLinks(&ctx_, 0);
    EXPECT_EQ(dvi_.first.regs[26], 0x08);
    EXPECT_EQ(dvi_.second.regs[26], 0x08);
    EXPECT_EQ(dvi_.second.regs[30], 0x02);
}

TEST_F(Links, TheEncodersHotPlugHandlerReadsOnlyAVariantWithAnInterrupt) {
    DispLinkRecord* l = LL_GetLink(&ctx_, LL_GetConnector(&ctx_, 2)->ucAnalogLink);
    // Cleared first, so the value 1 below can only come from the handler, which marks the output
    // even when it does not access the encoder.
    LL_SetHotPlugPending(&ctx_, 2, 0);
    enc_.writes.clear();
    LLCHR_HI(&ctx_, l, 2);
    EXPECT_TRUE(enc_.writes.empty()) << "variant 2 has no interrupt";
    EXPECT_EQ(LL_GetHotPlugPending(&ctx_, 2), 1u);
    // The handler goes by the link record, so changing the index is enough to make it treat the
    // same simulated encoder as one with an interrupt.
    l->uiKindIndex = 128;
    enc_.HotPlug(true);
    enc_.regs[0x49] = 0x01;
    enc_.regs[0x1E] = 0x12;
    LLCHR_HI(&ctx_, l, 2);
    ASSERT_NE(log_.Find("Assert"), nullptr);
    EXPECT_EQ(log_.Find("Assert")->where, "LLCHR_HI");
    EXPECT_EQ(log_.Find("Assert")->a, 2u);
    // The low bits survive: 0x01 becomes 0xC1 by setting the top two bits.
    EXPECT_EQ(enc_.regs[0x49], 0xC1);
    std::vector<std::uint8_t> w1e;
    for (const auto& w : enc_.writes)
        if (w.first == 0x1E) w1e.push_back(w.second);
    EXPECT_EQ(w1e, (std::vector<std::uint8_t>{0x52, 0x12})) << "bit 6 pulsed";
    enc_.HotPlug(false);
    LLCHR_HI(&ctx_, l, 2);
    EXPECT_EQ(log_.Count("De assert"), 1u);
}

TEST_F(Links, ConnectorQueries) {
    struct Mask {
        MUINT32 output, mask;
    };
    // 0: two DVI links; 1: DAC and DVI link; 2: TV link; 3: DisplayPort.
    const Mask masks[] = {{0, 2}, {1, 3}, {2, 1}, {3, 2}};
    for (const Mask& m : masks) {
        MUINT32 v = 9;
        EXPECT_EQ(LL_GetConnectorLinkMask(&ctx_, m.output, &v), 0u);
        EXPECT_EQ(v, m.mask) << m.output;
    }
    MUINT32 v = 0;
    EXPECT_EQ(LL_GetConnectorLinkMask(&ctx_, 0, nullptr), MUINT32(DISP_ERR_BAD_ARGUMENT));
    EXPECT_EQ(LL_GetOutputMonitorWord(&ctx_, 4, &v), MUINT32(DISP_ERR_BAD_ARGUMENT));
    EXPECT_EQ(LL_GetOutputMonitorWord(&ctx_, 1, &v), 0u);
    EXPECT_EQ(v, LL_GetMonitorState(&ctx_, 1)->uiPresent);
    MUINT32 mode[6];
    EXPECT_EQ(LL_GetOutputMode(&ctx_, 4, mode), MUINT32(DISP_ERR_BAD_ARGUMENT));
    EXPECT_EQ(LL_GetOutputMode(&ctx_, 0, nullptr), MUINT32(DISP_ERR_BAD_ARGUMENT));

    const MUINT32 sizes[12] = {1, 2, 2, 8, 4, 4, 2, 4, 2, 4, 8, 4};
    for (MUINT32 f = 1; f <= 12; ++f) EXPECT_EQ(LL_GetElementSize(f), sizes[f - 1]) << f;
    // An element code of 0, below the table, falls back to 4 bytes.
    EXPECT_EQ(LL_GetElementSize(0), 4u);
}

}  // namespace
