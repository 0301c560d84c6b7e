// Monitor detection and its queries, output format codes, the TMDS
// transmitters and board identification.
#include "BoardFixture.h"

#include <cstring>

#include "Linux/lib/Disp/DispBoardConfig.h"
#include "Linux/lib/Disp/DispBoardId.h"
#include "Linux/lib/Disp/DispDetect.h"
#include "Linux/lib/Disp/DispEdid.h"
#include "Linux/lib/Disp/DispFamily.h"
#include "Linux/lib/Disp/DispFormats.h"
#include "Linux/lib/Disp/DispHmc.h"
#include "Linux/lib/Disp/DispI2cBus.h"
#include "Linux/lib/Disp/DispMonitorNames.h"
#include "Linux/lib/Disp/DispTmds.h"
#include "Linux/lib/Disp/DispTopology.h"

namespace {

// Live hands back the library's own state record, not a copy of it. A test sets fields through the
// pointer after BringUp, and the next library call works on those values.
class DetectTest : public BoardFixture {
protected:
    DispMonitorState* Live(MUINT32 n) { return LL_GetMonitorState(&ctx_, n); }
};

TEST_F(DetectTest, AnalogMonitorWithoutDdcAndNoMonitorAtAll) {
    ASSERT_EQ(BringUp(), 0u);
    // A monitor without DDC whose load was sensed: present, no EDID.
    DispMonitorState* m = Live(0);
    m->uiPresent = 1;
    m->uiLoadSensed = 1;
    // Type and class start at 0, so the load flag is all that marks this output. The query's
    // result is also read back from the record, since LL_GetDisplayType and iDisplayType have to
    // agree.
    m->iDisplayType = 0;
    m->uiClass = 0;
    EXPECT_EQ(LL_GetDisplayType(&ctx_, 0), MUINT32(DISP_DISPLAY_NONE));
    EXPECT_EQ(m->iDisplayType, MINT32(DISP_DISPLAY_NONE));
    EXPECT_FALSE(LL_IsDigitalDisplay(&ctx_, 0));
    DispMonitorDescription d;
    LL_DescribeMonitor(&ctx_, 0, &d);
    // Both outputs report DISP_DISPLAY_NONE, so the type alone cannot tell them apart. The
    // description does: a present output without an EDID reads "Non DDC Monitor", an absent one
    // "Not Connected".
    EXPECT_STREQ(d.szDescription, "Non DDC Monitor");
    // Nothing at all: output 2.
    EXPECT_EQ(Live(2)->uiPresent, 0u);
    EXPECT_EQ(LL_GetDisplayType(&ctx_, 2), MUINT32(DISP_DISPLAY_NONE));
    LL_DescribeMonitor(&ctx_, 2, &d);
    EXPECT_STREQ(d.szDescription, "Not Connected");
    MUINT32 code = 0;
    LL_EncodeDetectionCode(Live(2), &code);
    EXPECT_EQ(code, MUINT32(DISP_DETECT_NO_SINK));
}

TEST_F(DetectTest, SignalKindRules) {
    // The monitor and the BIOS byte are set before BringUp, which is what leaves a valid EDID in
    // the state record for the rows below.
    dev_.Plug(0, tb::DviCeaMonitorEdid());
    dev_.bios.Byte(200, 0);
    ASSERT_EQ(BringUp(), 0u);
    DispMonitorState* m = Live(0);
    ASSERT_TRUE(m->uiEdidValid);
    // EDID 1.3, flag byte 200 bit 0 clear, no OS result: the load decides.
    struct Row {
        MUINT32 load, forced;
        MUINT8 input;
        MUINT32 os;
        MUINT32 kind;
    };
    // The rows work in contrasts. The first and fifth differ only in the OS result, which turns
    // analog into digital. The second and fourth differ only in the forced kind, where 2 overrides
    // a digital reading with analog.
    const Row rows[] = {
        {1, 0, 0x80, 0, DISP_DISPLAY_ANALOG},
        {0, 0, 0x80, 0, DISP_DISPLAY_DIGITAL},
        {0, 1, 0x00, 0, DISP_DISPLAY_DIGITAL},  // forced DVI on an analog EDID
        {0, 2, 0x80, 0, DISP_DISPLAY_ANALOG},
        {1, 0, 0x80, 1, DISP_DISPLAY_DIGITAL},  // with an OS result byte 20 decides
        {0, 0, 0x00, 1, DISP_DISPLAY_ANALOG},
    };
    for (const Row& r : rows) {
        m->uiLoadSensed = r.load;
        m->uiForcedKind = r.forced;
        // Bit 7 of EDID byte 20 marks a digital input, so 0x80 stands for digital and 0x00 for
        // analog.
        m->aucEdid[20] = r.input;
        m->uiOsResult = r.os;
        EXPECT_EQ(LL_GetSignalKind(&ctx_, 0, m), r.kind);
    }
    // The OS result is still 1 from the last row. Without a valid EDID or a forced kind it gives
    // no signal kind, and the answer is 0.
    m->uiEdidValid = 0;
    m->uiForcedKind = 0;
    EXPECT_EQ(LL_GetSignalKind(&ctx_, 0, m), 0u);
    // A null state also yields 0, but it leaves DISP_ERR_BAD_ARGUMENT in the status, which is how
    // a caller can tell it from a monitor of unknown kind.
    EXPECT_EQ(LL_GetSignalKind(&ctx_, 0, nullptr), 0u);
    EXPECT_EQ(Status(), MUINT32(DISP_ERR_BAD_ARGUMENT));
}

TEST_F(DetectTest, ForceDviReachesDetection) {
    dev_.Plug(0, tb::AnalogMonitorEdid());
    // The setting has to be in place before BringUp, which carries it into uiForcedKind. The
    // plugged EDID is analog, so a digital type can only come from the forcing.
    glue_.auiForceDvi[0] = 1;
    ASSERT_EQ(BringUp(), 0u);
    EXPECT_EQ(Live(0)->uiForcedKind, 1u);
    EXPECT_EQ(LL_GetDisplayType(&ctx_, 0), MUINT32(DISP_DISPLAY_DIGITAL));
}

TEST_F(DetectTest, DetectionCodes) {
    ASSERT_EQ(BringUp(), 0u);
    DispMonitorState* m = Live(1);
    struct Row {
        MUINT32 cls;
        MUINT32 code;
        MINT32 type;
        MUINT32 present;
    };
    // The same code gives a different type by class: DISP_DETECT_DIGITAL becomes DP_B for class 7
    // and plain digital for class 2. An absent digital sink keeps its type and only loses
    // presence, while DISP_DETECT_NO_SINK sets the type to -1.
    const Row rows[] = {
        {7, DISP_DETECT_DIGITAL, DISP_DISPLAY_DP_B, 1},
        {2, DISP_DETECT_DIGITAL, DISP_DISPLAY_DIGITAL, 1},
        {2, DISP_DETECT_DIGITAL_ABSENT, DISP_DISPLAY_DIGITAL, 0},
        {3, DISP_DETECT_ANALOG_LOAD, DISP_DISPLAY_ANALOG, 1},
        {3, DISP_DETECT_NO_SINK, -1, 0},
    };
    for (const Row& r : rows) {
        m->uiClass = r.cls;
        // Cleared for each row, so that the 1 checked below was set by this call and not by the
        // row before. The record itself is reused, so every row also has to overwrite the type and
        // presence of the last one.
        m->uiOsResult = 0;
        LL_ApplyDetectionCode(&ctx_, 1, r.code, m);
        EXPECT_EQ(m->iDisplayType, r.type);
        EXPECT_EQ(m->uiPresent, r.present);
        EXPECT_EQ(m->uiOsResult, 1u);
    }
    // DISP_DETECT_NOTHING is the exception: it does not count as an OS result, and the flag stays
    // 0.
    m->uiOsResult = 0;
    LL_ApplyDetectionCode(&ctx_, 1, DISP_DETECT_NOTHING, m);
    EXPECT_EQ(m->uiOsResult, 0u);
    for (MUINT32 c : {0x01000000u, 0xFFFF0000u, 0xFFFF0001u, 0xFFFF0101u, 0xFFFF0102u, 0xFFFF0201u, 0xFFFF0202u})
        EXPECT_TRUE(LL_IsDetectionCode(c)) << std::hex << c;
    EXPECT_FALSE(LL_IsDetectionCode(0xFFFFFF00u));
    EXPECT_EQ(LL_GetFormatCode(&ctx_, 4), -1);
    // The length starts at 7 so that the 0 afterwards shows the refused call cleared it. A caller
    // that ignores the return value then sees an empty EDID.
    MUINT32 len = 7;
    EXPECT_FALSE(LL_GetOutputEdid(&ctx_, 0, nullptr, &len));
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(Status(), MUINT32(DISP_ERR_EDID_ARGUMENT));
    // Classes 1 and 3 are analog, 2 and 10 digital. Class 11, which a fixed display gets, lies
    // just past the digital ones.
    EXPECT_TRUE(LL_IsAnalogClass(1) && LL_IsAnalogClass(3) && !LL_IsAnalogClass(2));
    EXPECT_TRUE(LL_IsDigitalClass(2) && LL_IsDigitalClass(10) && !LL_IsDigitalClass(11));
}

TEST_F(DetectTest, FixedDisplayFromTheBiosLetter) {
    // No monitor is plugged into output 2. With this connector byte in the BIOS before BringUp the
    // output still counts as present, whereas without it the first test finds the same output
    // absent.
    dev_.bios.ConnectorKind(2, 0xC3);
    ASSERT_EQ(BringUp(), 0u);
    EXPECT_TRUE(LL_IsFixedDisplay(&ctx_, 2));
    EXPECT_EQ(Live(2)->uiPresent, 1u);
    MUINT32 cls = 0;
    LL_GetOutputClass(&ctx_, 2, &cls);
    EXPECT_EQ(cls, 11u);
    EXPECT_TRUE(LL_IsConnectorKindC(&ctx_, 2));
}

// ---------------------------------------------------------------------------

class FormatTest : public BoardFixture {
protected:
    // A failed assertion here keeps the test body from running, so the tests can use d_ without a
    // check. It is fetched after BringUp, and entries added through it are seen by later lookups.
    void SetUp() override {
        ASSERT_EQ(BringUp(), 0u);
        d_ = LL_GetBoardDesc(&ctx_);
    }
    // Packs an identifier with the vendor in the upper half and the product's bytes swapped, as an
    // EDID stores them low byte first. Product 0x6854 becomes 0x5468 in the lower half. The array
    // reference accepts just three letters and their terminator, and the product must fit in 16
    // bits.
    static MUINT32 Id(const char (&v)[4], MUINT32 product) {
        return MUINT32(DispPackVendor(v)) << 16 | (product & 0xFF) << 8 | (product >> 8);
    }
    DispBoardDesc* d_ = nullptr;
};

TEST_F(FormatTest, MonitorTableAndTimingAdjustment) {
    // The board lists format 26 among its identifiers and checks them.
    d_->uiCheckFlags &= ~(1u << 5);
    d_->auiMonitorId[d_->uiMonitorIdCount++] = 26;
    DispModeTiming t{};
    t.uiPixelClock = 100000, t.uiHActive = 1024, t.uiHFrontPorch = 10, t.uiHSync = 20, t.uiHBackPorch = 30;
    t.uiVActive = 2560, t.uiFlags = DISP_FLAG_FORMAT_18;
    // The mode names its lines first and then its pixels per line: 2560 lines of 1024 pixels, the
    // same as the timing above.
    const DispMonitorMode m{2560, 1024, 60};
    EXPECT_EQ(LL_FindMonitorFormat(&ctx_, Id("NEC", 0x6854), &m, &t), 26u);
    // Clock, active width and blanking all double, which keeps the line rate: 100000 / 1084 and
    // 200000 / 2168 are both about 92.25 kHz. Blanking is 10 + 20 + 30 = 60 before and 120 after,
    // checked as a sum.
    EXPECT_EQ(t.uiPixelClock, 200000u);
    EXPECT_EQ(t.uiHActive, 2048u);
    EXPECT_EQ(t.uiHFrontPorch + t.uiHSync + t.uiHBackPorch, 120u);
    // DISP_FLAG_FORMAT_18 was set on entry and must be gone: the lookup replaces the format bits
    // and does not just add its own.
    EXPECT_EQ(
        t.uiFlags & (DISP_FLAG_FORMAT_GROUP_A | DISP_FLAG_DOUBLE_WIDTH | DISP_FLAG_DEEP_COLOUR | DISP_FLAG_FORMAT_18),
        MUINT32(DISP_FLAG_FORMAT_GROUP_A | DISP_FLAG_DOUBLE_WIDTH));
    // ALV 3200 at 1024x1536 matches only at 60 Hz.
    d_->auiMonitorId[d_->uiMonitorIdCount++] = 7;
    const DispMonitorMode m60{1536, 1024, 60}, m59{1536, 1024, 59};
    // A null timing is allowed: the lookup then only matches and adjusts nothing.
    EXPECT_EQ(LL_FindMonitorFormat(&ctx_, Id("ALV", 0x3200), &m60, nullptr), 7u);
    EXPECT_EQ(LL_FindMonitorFormat(&ctx_, Id("ALV", 0x3200), &m59, nullptr), MUINT32(DISP_FORMAT_NOT_FOUND));
    // Format 18: bit 15 set, bits 12 and 13 cleared.
    d_->auiMonitorId[d_->uiMonitorIdCount++] = 18;
    // Both bits start out set, so the check below proves that the lookup clears them.
    t.uiFlags = DISP_FLAG_FORMAT_GROUP_A | DISP_FLAG_DOUBLE_WIDTH;
    // This mode carries a refresh of 0 and still matches, unlike the format above that insists on
    // 60 Hz.
    const DispMonitorMode m18{2048, 2560, 0};
    EXPECT_EQ(LL_FindMonitorFormat(&ctx_, Id("ENC", 0x2156), &m18, &t), 18u);
    EXPECT_EQ(t.uiFlags & (DISP_FLAG_FORMAT_GROUP_A | DISP_FLAG_DOUBLE_WIDTH | DISP_FLAG_DEEP_COLOUR),
              MUINT32(DISP_FLAG_DEEP_COLOUR));
    // A format the board does not list is not found.
    EXPECT_EQ(LL_FindMonitorFormat(&ctx_, Id("WKC", 0x0321), nullptr, nullptr), MUINT32(DISP_FORMAT_NOT_FOUND));
    MUINT32 n = 0;
    LL_GetMonitorFormatTable(&n);
    EXPECT_EQ(n, 72u);
}

TEST_F(FormatTest, DeepColourNeedsEdid14AndTheEdidRewriteKeepsTheChecksum) {
    auto e13 = tb::DeepColourMonitorEdid();
    // Byte 19 is the EDID revision, so this copy claims to be EDID 1.3 while its other bytes still
    // describe the deep-colour monitor.
    e13[19] = 3;
    LL_SetFormatCode(&ctx_, 3, 0);
    LL_DetectDeepColourSink(&ctx_, 3, e13.data());
    EXPECT_EQ(LL_GetFormatCode(&ctx_, 3), 0);
    // The temporary EDID lives until the end of this statement, long enough for the call to read
    // it.
    LL_DetectDeepColourSink(&ctx_, 3, tb::DeepColourMonitorEdid().data());
    EXPECT_EQ(LL_GetFormatCode(&ctx_, 3), 30);
    // An output with a double-width format gets its detailed timings rewritten.
    DispMonitorState* m = LL_GetMonitorState(&ctx_, 0);
    auto e = tb::EdidBuilder("NEC", 0x6854, 3).Detailed(0, {100000, 1024, 10, 20, 30, 2560, 3, 5, 20}).Bytes();
    // The record is filled by hand with everything the rewrite relies on here: the bytes, their
    // length, the valid flag and format 26, the double-width format from the test above.
    std::copy(e.begin(), e.end(), m->aucEdid);
    m->uiEdidLength = 128;
    m->uiEdidValid = 1;
    m->iFormatCode = 26;
    LL_AdjustEdidTimings(&ctx_);
    DispModeTiming t;
    // The first detailed descriptor of an EDID starts at byte 54. Its width went in as 1024 and
    // comes out as 2048, and the block must still sum to zero after the change.
    ASSERT_TRUE(LL_DecodeDetailedTiming(m->aucEdid + 54, &t));
    EXPECT_EQ(t.uiHActive, 2048u);
    EXPECT_TRUE(LL_EdidBlockSum(m->aucEdid));
}

// ---------------------------------------------------------------------------

class TmdsTest : public BoardFixture {
protected:
    void SetUp() override { ASSERT_EQ(BringUp(), 0u); }
    // Builds a link record for a simulated transmitter. The variant is given by the caller and is
    // not read from the device, so a test has to keep the two in step.
    DispLinkRecord Link(tb::SimTmds& dev, MUINT32 variant) {
        DispLinkRecord l{};
        l.uiBus = FindBus(dev.Address());
        l.uiLinkKind = DISP_LINK_TMDS;
        l.uiKindIndex = variant;
        return l;
    }
    // Finds the first enabled bus with this address and passes over disabled ones. The fallback of
    // 0 is also a valid index, so the address has to belong to a device on an enabled bus.
    MUINT32 FindBus(MUINT8 address) {
        for (MUINT32 i = 0; i < DISP_I2C_BUS_COUNT; ++i)
            if (LL_GetBus(&ctx_, i)->uiAddress == address && LL_GetBus(&ctx_, i)->uiEnabled) return i;
        return 0;
    }
};

TEST_F(TmdsTest, ModeSetUpByVariant) {
    DispLinkRecord l3 = Link(dev_.tmds1, 3);
    LLSIL_SetMode(&ctx_, &l3, 165000, 60000, 2200, 1125, 0);
    EXPECT_EQ(dev_.tmds1.regs[14], 0x31);
    // The second mode differs in both clock and link argument. Register 14 goes from 0x31 to 0x11,
    // losing bit 5.
    LLSIL_SetMode(&ctx_, &l3, 100000, 60000, 2200, 1125, 1);
    EXPECT_EQ(dev_.tmds1.regs[14], 0x11);
    EXPECT_EQ(dev_.tmds1.regs[13] & 0x10, 0x10);  // dual link
    EXPECT_EQ(dev_.tmds1.regs[8], 0x37);
    // Variant 4 (here the board's second transmitter answering as one):
    // 148500 kHz gives 14850 = 0x3A02 in registers 0 and 1.
    dev_.tmds3.variant = 4;
    DispLinkRecord l4 = Link(dev_.tmds3, 4);
    LLSIL_SetMode(&ctx_, &l4, 148500, 59940, 2200, 1125, 0);
    EXPECT_EQ(dev_.tmds3.regs[0], 0x02);
    EXPECT_EQ(dev_.tmds3.regs[1], 0x3A);
    // The refresh is passed in thousandths of a hertz and stored as whole hertz, rounded: 59940
    // becomes 60.
    EXPECT_EQ(dev_.tmds3.regs[2], 60);
    // The total width is split low byte first: 2200 is 0x0898, so register 4 holds 0x98 and
    // register 5 holds 0x08.
    EXPECT_EQ(dev_.tmds3.regs[4] | dev_.tmds3.regs[5] << 8, 2200);
    // Switched off, a reset of its output does not replay the mode.
    LLSIL_SetPower(&ctx_, &l4, 0);
    // The log is emptied so that it holds only what the reset writes. The mode sits in the
    // registers up to 7, so none of them may appear; a reset that writes nothing passes too.
    dev_.tmds3.writes.clear();
    LLSIL_ResetOutput(&ctx_, 3);
    for (const auto& w : dev_.tmds3.writes) EXPECT_GT(w.first, 7u);
}

TEST_F(TmdsTest, HotPlugInterrupt) {
    DispLinkRecord l2 = Link(dev_.tmds3, 2);
    dev_.tmds3.regs[9] = 0x05;  // no event
    // Cleared first, so the 1 read below comes from the handler. It marks the output pending even
    // though the register shows no event, and leaves the register alone.
    LL_SetHotPlugPending(&ctx_, 3, 0);
    LLSIL_HI(&ctx_, &l2, 3);
    EXPECT_EQ(LL_GetHotPlugPending(&ctx_, 3), 1u);
    EXPECT_EQ(dev_.tmds3.regs[9], 0x05);
    dev_.tmds3.regs[9] = 0x04;  // an asserted event: acknowledged
    LLSIL_HI(&ctx_, &l2, 3);
    EXPECT_EQ(dev_.tmds3.regs[9], 0x05);
}

TEST_F(TmdsTest, SlotTable) {
    for (MUINT32 b = 1; b <= 4; ++b) EXPECT_NE(LLSIL_FindSlot(&ctx_, b), nullptr);
    EXPECT_EQ(LLSIL_FindSlot(&ctx_, 5), nullptr);
    // Looking a slot up twice gives the same address, so a lookup does not hand out a fresh slot
    // each time.
    EXPECT_EQ(LLSIL_FindSlot(&ctx_, 3), LLSIL_FindSlot(&ctx_, 3));
}

// ---------------------------------------------------------------------------

class BoardIdTest : public BoardFixture {};

TEST_F(BoardIdTest, PciIdentification) {
    struct Row {
        bool bars64;
        MUINT32 word64;
        MUINT32 aperture;
        MUINT32 regBase;
    };
    const Row rows[] = {{true, 3, 0x10000000, 0xFE000000}, {false, 0, 0x2000000, 0xFE000000}};
    for (const Row& r : rows) {
        tb::SimPciSetup s{DISP_PCI_VENDOR_ID, DISP_PRIMARY_DEVICE_ID};
        s.bars64 = r.bars64;
        s.word64 = r.word64;
        // With 64-bit base addresses the registers sit at 0x1FE000000, which must be split into
        // 0xFE000000 and a high part of 1. The 32-bit row has a high part of 0.
        s.registers = 0xFE000000ull + (r.bars64 ? 0x100000000ull : 0);
        tb::ConfigurePci(board_.Config(), s);
        // Each row reconfigures the same device and clears the status, so the final status check
        // covers the last row and the read after the loop.
        LL_ClearStatus(&ctx_);
        LL_ReadPciIdentification(&ctx_);
        const DispBoardInfo& bi = shared_->oBoardInfo;
        EXPECT_EQ(bi.uiApertureSize, r.aperture);
        EXPECT_EQ(bi.uiRegisterBase, r.regBase);
        EXPECT_EQ(bi.uiRegisterBaseHigh, r.bars64 ? 1u : 0u);
        EXPECT_EQ(bi.uiFrameBufferBase, 0xD0000000u);
        EXPECT_EQ(bi.uiVgaDevice, 1u);
        EXPECT_EQ(bi.uiMemoryEnabled, 1u);
    }
    // A VGA device with I/O decoding off gets memory space switched on.
    board_.Config().Write8(4, 0);
    LL_ReadPciIdentification(&ctx_);
    // Offset 4 is the PCI command register, where bit 1 enables memory space. The bit is now on,
    // yet uiMemoryEnabled stays 0: it reports the state that was found, not the one left behind.
    EXPECT_EQ(board_.Config().Read8(4) & 2, 2);
    EXPECT_EQ(shared_->oBoardInfo.uiMemoryEnabled, 0u);
    EXPECT_EQ(Status(), 0u);
}

TEST_F(BoardIdTest, SecondaryProbeReadsThroughTheConfigurationWindow) {
    tb::ConfigurePci(board_.Config(), {DISP_PCI_VENDOR_ID, DISP_SECONDARY_DEVICE_ID});
    board_.Registers().Poke(0x31C, 0x80000000u);
    EXPECT_EQ(LL_ReadPciIdentification(&ctx_), 1u);
    EXPECT_EQ(shared_->oBoardInfo.uiBoardProbe, 1u);
    // Clearing the top bit and reading again gives 0, so the probe follows the register on each
    // call and is not remembered.
    board_.Registers().Poke(0x31C, 0);
    EXPECT_EQ(LL_ReadPciIdentification(&ctx_), 0u);
}

TEST_F(BoardIdTest, PairedPins) {
    struct Row {
        MUINT32 base, code, other, head, paired;
    };
    // Pairing depends on the values together: code 23 pairs on head 1 and code 34 on head 0, while
    // code 16 pairs on neither head 1 nor 4. Base 2 pairs with no code at all.
    const Row rows[] = {{0, 23, 0, 1, 1}, {0, 34, 0, 0, 1}, {2, 0, 0, 0, 1}, {0, 0, 30, 3, 1},
                        {0, 9, 0, 1, 0},  {0, 16, 0, 1, 0}, {0, 16, 0, 4, 0}};
    for (const Row& r : rows) EXPECT_EQ(LL_IsPairedPin(r.base, r.code, r.other, r.head), r.paired);
}

TEST_F(BoardIdTest, HardwareInitialisation) {
    ASSERT_EQ(BringUp(), 0u);
    // Adds the arbitration bit and keeps the other bits of the request register, so initialisation
    // starts with the bit already set.
    board_.Registers().Poke(DISP_HMC_REQUEST, board_.Registers().Peek(DISP_HMC_REQUEST) | DISP_HMC_ARBITRATION);
    // BringUp alone does not set the flag, so the 1 below is the work of LL_InitHardware.
    EXPECT_EQ(LL_GetInitFlag(&ctx_), 0u);
    LL_InitHardware(&ctx_);
    EXPECT_EQ(Status(), 0u);
    EXPECT_EQ(LL_GetInitFlag(&ctx_), 1u);
    EXPECT_FALSE(LL_HmcOwnsDdc(&ctx_));
    // The transmitters' reset lines are released by the bus bring-up.
    EXPECT_TRUE(dev_.gpio.Level(tb::SimGpio::A, 7));
}

}  // namespace
