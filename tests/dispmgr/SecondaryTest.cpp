// The secondary device family: its clock and memory bring-up, its display
// controller sequences and default colour ramp, and the display manager end
// to end on a board of that family.
#include "MgrFixture.h"

#include <algorithm>

#include "Linux/lib/Disp/DispBoardId.h"
#include "Linux/lib/Disp/DispCrtcRecord.h"
#include "Linux/lib/Disp/DispHmc.h"
#include "Linux/lib/Disp/DispPll.h"
#include "Linux/lib/Disp/DispRegAccess.h"
#include "Linux/lib/Disp/DispScratch.h"
#include "Linux/lib/Disp/DispSecondary.h"
#include "Linux/lib/Disp/DispTopology.h"
#include "tests/displib/BoardFixture.h"

namespace {

// Writes to one register since the log was cleared.
std::vector<MUINT32> WritesTo(tb::RegisterFile& regs, MUINT32 offset) {
    // Keeps the order and any repeated values, since the tests check whole write sequences. Byte
    // and word accesses to the same offset are left out.
    std::vector<MUINT32> v;
    for (const auto& w : regs.Writes())
        if (w.offset == offset && w.size == 4) v.push_back(w.value);
    return v;
}

class Secondary : public BoardFixture {
protected:
    // The argument false makes the base fixture build a board of the secondary family.
    Secondary() : BoardFixture(false) {}
    tb::RegisterFile& Regs() { return board_.Registers(); }
};

TEST_F(Secondary, OscillatorOnWritesOnlyWhatTheStateNeeds) {
    Identify();
    struct Row {
        MUINT32 before;
        std::vector<MUINT32> writes;
    };
    // Bit 30 alone means running and needs no write. Otherwise there are two: the first clears bit
    // 31, the second sets bit 30. From 0xC0000000 both carry 0x40000000, so the repeated value is
    // intended.
    const Row rows[] = {{0x40000000, {}}, {0, {0, 0x40000000}}, {0xC0000000, {0x40000000, 0x40000000}}};
    PllRequest req;
    LL_FillSynthesiserRequest(&ctx_, 0, &req);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.before);
        Regs().Poke(DISP_SEC_OSCILLATOR, r.before);
        Regs().ClearLog();
        const std::uint64_t t0 = tb::SimClock::Instance().NowUs();
        LL_OscillatorOn(&ctx_, &req);
        EXPECT_EQ(WritesTo(Regs(), DISP_SEC_OSCILLATOR), r.writes);
        // Each of the two writes is followed by a wait of 1001 microseconds. The time is read from
        // the simulated clock, which is why it can be compared exactly.
        EXPECT_EQ(tb::SimClock::Instance().NowUs() - t0, r.writes.empty() ? 0u : 2u * 1001u);
    }
    // Bit 30 decides; bit 31 makes no difference to the answer.
    const MUINT32 running[][2] = {{0, 0}, {0x80000000, 0}, {0x40000000, 1}, {0xC0000000, 1}};
    for (const auto& r : running) {
        Regs().Poke(DISP_SEC_OSCILLATOR, r[0]);
        EXPECT_EQ(LL_IsOscillatorRunning(&ctx_), r[1]) << std::hex << r[0];
    }
}

TEST_F(Secondary, AFixedSynthesiserValueIsWrittenWithoutASearch) {
    // Changed before Flash and Identify, so that the driver starts from the altered BIOS image.
    dev_.bios.Word32(40, 0x0012345);  // synthesiser 0: fixed value
    dev_.Flash();
    Identify();
    Regs().ClearLog();
    // A starting count, as the synthesiser may have been programmed before this point.
    const unsigned programs = dev_.pipe.pll[1].programs;
    LL_SetupClocks(&ctx_);
    const std::vector<MUINT32> w = WritesTo(Regs(), 0xE30);
    // A fixed value is loaded by writing it with bit 31 set and then again without it, leaving the
    // plain BIOS value in the register.
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0], 0x0012345u | 0x80000000u);
    EXPECT_EQ(w[1], 0x0012345u);
    EXPECT_GT(dev_.pipe.pll[1].programs, programs) << "synthesiser 1 is computed";
    EXPECT_NEAR(tb::SimDisplayPipe::PllFrequencyKhz(Regs().Peek(0xE34)), 65000.0, 650.0);
    EXPECT_EQ(Regs().Peek(DISP_SEC_OSCILLATOR), 0x40000000u) << "the BIOS value";
    EXPECT_EQ(Status(), 0u);
}

TEST_F(Secondary, ChipResetRestoresTheConfigurationButTheRegisterWindow) {
    Identify();
    const MUINT32 bar0 = board_.Config().Read32(0x10), cmd = board_.Config().Read32(4);
    // Emptied just before the reset, so the list holds only the writes that the reset and its
    // restore make.
    dev_.pipe.configWrites.clear();
    LL_ResetSecondaryChip(&ctx_);
    EXPECT_EQ(dev_.pipe.chipResets, 1u);
    EXPECT_EQ(board_.Config().Read32(0x10), bar0);
    EXPECT_EQ(board_.Config().Read32(4), cmd);
    const auto& w = dev_.pipe.configWrites;
    // Offsets 0x44 and 0x48 are the register window; the restore has to pass over them.
    EXPECT_EQ(std::count(w.begin(), w.end(), 0x44u), 0);
    EXPECT_EQ(std::count(w.begin(), w.end(), 0x48u), 0);
    // Offset 252 is the last doubleword of the 256-byte PCI configuration space, so the first
    // write of the command word must come after the rest. That word switches on address decoding,
    // and by then the base addresses are back. If 252 were not written at all, at252 would be the
    // end iterator and the difference negative, which fails too.
    const auto at4 = std::find(w.begin(), w.end(), 4u), at252 = std::find(w.begin(), w.end(), 252u);
    ASSERT_NE(at4, w.end());
    EXPECT_GT(at4 - at252, 0) << "the command word last";
}

TEST_F(Secondary, HardwareInitialisationStartsClocksAndLoadsTheMemoryController) {
    // Bring-up must succeed first; the checks below read the BIOS data and the registers through
    // the context it prepares.
    ASSERT_EQ(BringUp(), 0u);
    LL_InitHardware(&ctx_);
    EXPECT_EQ(Status(), 0u);
    EXPECT_EQ(dev_.pipe.chipResets, 1u) << "the oscillator was not running";
    EXPECT_EQ(Regs().Peek(DISP_SEC_OSCILLATOR), 0x40000000u);
    EXPECT_NEAR(tb::SimDisplayPipe::PllFrequencyKhz(Regs().Peek(0xE30)), 25175.0, 252.0);
    EXPECT_NEAR(tb::SimDisplayPipe::PllFrequencyKhz(Regs().Peek(0xE34)), 65000.0, 650.0);
    const MUINT8* bios = LL_GetBiosData(&ctx_);
    // Builds a little-endian word from its bytes, word 132 starting at byte 528. The casts come
    // before the shifts because a promoted byte of 0x80 or more, shifted by 24, would not fit a
    // signed int.
    auto word = [&](MUINT32 w) {
        return MUINT32(bios[4 * w]) | MUINT32(bios[4 * w + 1]) << 8 | MUINT32(bios[4 * w + 2]) << 16 |
               MUINT32(bios[4 * w + 3]) << 24;
    };
    for (unsigned b = 0; b < 2; ++b) {
        // Entry 0 of a bank stands for register 0xF00, so 0xF44 is entry 17. The driver adds bit
        // 30 to the BIOS word here.
        EXPECT_EQ(dev_.pipe.bank[b][0], word(132) | (1u << 30)) << b;
        EXPECT_EQ(dev_.pipe.bank[b][(0xF44 - 0xF00) / 4], word(141)) << b;
        // Words 132 and 141 serve both banks, while these timings exist once per bank, 12 words
        // apart: 154 and 166 here, 163 and 175 on the next line.
        EXPECT_EQ(dev_.pipe.bank[b][(0xF48 - 0xF00) / 4], word(b == 0 ? 154 : 166)) << b;
        EXPECT_EQ(dev_.pipe.bank[b][(0xF90 - 0xF00) / 4], word(b == 0 ? 163 : 175)) << b;
        EXPECT_EQ(dev_.pipe.bank[b][(0xFF4 - 0xF00) / 4], 1u) << "the block runs";
    }
    EXPECT_EQ(LL_GetInitFlag(&ctx_), 1u);
}

TEST_F(Secondary, RouteResetOfKind2TouchesOnlyControllerA) {
    Identify();
    // The log is cleared after the poke, so a write to controller B found below can come only from
    // the route reset.
    Regs().Poke(DISP_SEC_CONTROLLER_B, 0);
    Regs().ClearLog();
    LL_SecondaryRouteReset(&ctx_, 2);
    EXPECT_TRUE(WritesTo(Regs(), DISP_SEC_CONTROLLER_B).empty());
    const std::vector<MUINT32> a = WritesTo(Regs(), DISP_SEC_CONTROLLER_A);
    // Counts rising edges of bit 24 between neighbouring writes. The written bit values 0, 1, 1, 0
    // make one pulse, because a repeated 1 does not count again.
    unsigned pulses = 0;
    for (std::size_t i = 1; i < a.size(); ++i)
        if (!(a[i - 1] & (1u << 24)) && (a[i] & (1u << 24))) ++pulses;
    EXPECT_EQ(pulses, 1u);
    EXPECT_FALSE(Regs().Peek(DISP_SEC_CONTROLLER_A) & (1u << 24));
    EXPECT_FALSE(Regs().Peek(DISP_SEC_CONTROLLER_A) & DISP_SEC_DISABLE) << "enabled again";
}

TEST_F(Secondary, ControllerSourceAlreadySetWritesNothing) {
    Identify();
    // The source number sits in bits 6 to 9, so this is source 3, the one asked for next. The
    // check then covers writes to any register, not just this one.
    Regs().Poke(DISP_SEC_CONTROLLER_B, 3u << 6);
    Regs().ClearLog();
    LL_SecondaryControllerSource(&ctx_, 1, 3);
    EXPECT_TRUE(Regs().Writes().empty());
    // A real change, 3 to 1, must also leave the controller enabled.
    LL_SecondaryControllerSource(&ctx_, 1, 1);
    EXPECT_EQ((Regs().Peek(DISP_SEC_CONTROLLER_B) >> 6) & 15, 1u);
    EXPECT_FALSE(Regs().Peek(DISP_SEC_CONTROLLER_B) & DISP_SEC_DISABLE);
}

TEST_F(Secondary, WideSurfacesCountTheStartOffsetIn16PixelUnits) {
    DispCrtcTiming m{};
    struct Row {
        MUINT32 width, address, start;
    };
    // Both surfaces begin 256 bytes past 0x100000, which is 64 pixels of 4 bytes. The 1920 surface
    // counts them singly, the 5120 one as 64 / 16 = 4.
    const Row rows[] = {{1920, 0x100000 + 64 * 4, 64}, {5120, 0x100000 + 64 * 4, 4}};
    for (const Row& r : rows) {
        const DispScanout s{r.width, 1080, r.address, r.width, 5, 0};
        DispSecScanout rec;
        LL_SecondaryScanoutRecord(&m, &s, 0, r.address, &rec);
        EXPECT_EQ(rec.uiStartOffset, r.start) << r.width;
        EXPECT_EQ(rec.uiAddress, 0x100000u);
        // The end column keeps 12 bits: 64 + 1920 - 1 = 1983 fits, while 4 + 5120 - 1 = 5123 wraps
        // to 1027.
        EXPECT_EQ(rec.uiEndColumn, (r.start + r.width - 1) & 0xFFF);
    }
}

TEST_F(Secondary, VgaSaveAndRestoreWriteTheSameValuesBack) {
    Identify();
    MUINT8 saved[DISP_SEC_VGA_STATE], again[DISP_SEC_VGA_STATE];
    // A different value in each attribute register, so a save or restore that is off by one index
    // shows up. They are stored from byte 30 on, which puts register 5 at byte 35.
    for (unsigned i = 0; i < 20; ++i) dev_.pipe.vga.attr[i] = MUINT8(0x40 + i);
    LL_SecondaryVgaSave(&ctx_, saved);
    LL_SecondaryVgaRestore(&ctx_, saved);
    LL_SecondaryVgaSave(&ctx_, again);
    EXPECT_EQ(0, std::memcmp(saved, again, sizeof(saved)));
    EXPECT_EQ(saved[30 + 5], 0x45);
    EXPECT_EQ(saved[4], 0x67);
    // The text state loads mode 3 with the screen off.
    LL_SecondaryVgaRestore(&ctx_, LL_GetVgaTextState());
    // Bit 5 of sequencer register 1 blanks the VGA screen. Attribute 6 must lose the 0x46 set
    // above, which proves that the palette is loaded too.
    EXPECT_EQ(dev_.pipe.vga.seq[1], 0x20);
    EXPECT_EQ(dev_.pipe.vga.crtc[0], 0x5F);
    EXPECT_EQ(dev_.pipe.vga.attr[6], 0x14);
    EXPECT_EQ(Status(), 0u);
}

TEST_F(Secondary, DefaultColourRampPerHead) {
    ASSERT_EQ(BringUp(), 0u);
    struct Row {
        MUINT32 head, entry, value;
    };
    // Entry n holds n x 256, so 128 gives 0x8000 and 1 gives 0x0100. The last entry is the
    // exception: 0xFFC0, full scale in ten bits, instead of 0xFF00.
    const Row rows[] = {{2, 128, 0x8000}, {0, 255, 0xFFC0}, {3, 1, 0x0100}, {1, 1, 0x0100}};
    for (const Row& r : rows) {
        // Resets the write count as well as the colours, because a load made during bring-up would
        // otherwise be counted in the 768 writes expected.
        dev_.pipe.lut[r.head] = {};
        ASSERT_EQ(LL_LoadDefaultColourRamp(&ctx_, r.head), 1u);
        const tb::SimDisplayPipe::Lut& l = dev_.pipe.lut[r.head];
        EXPECT_EQ(l.r[r.entry], r.value) << r.head;
        EXPECT_EQ(l.g[r.entry], r.value) << r.head;
        EXPECT_EQ(l.b[r.entry], r.value) << r.head;
        EXPECT_EQ(l.writes, 3u * 256u);
    }
    for (auto& l : dev_.pipe.lut) l.writes = 0;
    // Head number 4 lies past the four single heads and means every head.
    ASSERT_EQ(LL_LoadDefaultColourRamp(&ctx_, 4), 1u);
    for (const auto& l : dev_.pipe.lut) EXPECT_EQ(l.writes, 3u * 256u);
    // A full scratch heap writes nothing.
    ASSERT_NE(LL_ScratchAlloc(&ctx_, 10000), nullptr);
    for (auto& l : dev_.pipe.lut) l.writes = 0;
    EXPECT_EQ(LL_LoadDefaultColourRamp(&ctx_, 0), 0u);
    EXPECT_EQ(dev_.pipe.lut[0].writes, 0u);
}

// ---------------------------------------------------------------------------

class SecondaryBoard : public MgrFixture {
protected:
    SecondaryBoard() : MgrFixture(false) {}
    void SetUp() override {
        board_.Registers().Poke(DISP_HMC_REQUEST, 0);  // the driver owns the DDC lines
        // Output 0 gets the analog monitor and output 1 the DVI one, and both must be plugged in
        // before Init runs in the tests.
        dev_.Plug(0, tb::AnalogMonitorEdid());
        dev_.Plug(1, tb::DviCeaMonitorEdid());
    }
};

TEST_F(SecondaryBoard, ModesReachBothHeads) {
    if (!edidref::HaveEdidDecode()) GTEST_SKIP() << "edid-decode is not installed";
    ASSERT_TRUE(Init());
    EXPECT_EQ(DispMgr::DetectOutput(Output(0)), MUINT32(DISP_OUTPUT_CONNECTED));
    EXPECT_EQ(DispMgr::DetectOutput(Output(1)), MUINT32(DISP_OUTPUT_CONNECTED));
    MUINT8 buf[DISP_EDID_BUFFER];
    ASSERT_EQ(DispMgr::ReadEdid(Output(0), buf, sizeof(buf)), 1u);
    // 128 bytes are one EDID block, the base block.
    EXPECT_EQ(0, std::memcmp(buf, tb::AnalogMonitorEdid().data(), 128));
    ASSERT_EQ(mgr_->GetEngine()->EnableHardware(1), 1u);
    ASSERT_EQ(Status(), 0u);

    DispModeDesc modes[2];
    ASSERT_TRUE(PreferredMode(tb::AnalogMonitorEdid(), &modes[0]));
    ASSERT_TRUE(PreferredMode(tb::DviCeaMonitorEdid(), &modes[1]));
    // Both heads are set before either is checked, so a mode set on head 1 that disturbs head 0 is
    // caught. The surfaces lie at 0x200000 and 0x400000, which shows up swapped addresses.
    for (MUINT32 h = 0; h < 2; ++h) {
        ASSERT_EQ(SetMode(h, modes[h], 0x200000 * (h + 1)), 1u) << h << " " << Status();
    }
    for (MUINT32 h = 0; h < 2; ++h) {
        SCOPED_TRACE(h);
        const DispModeDesc& m = modes[h];
        const tb::SimTiming t = dev_.pipe.Timing(h);
        // Horizontal positions are kept to even pixels.
        EXPECT_EQ(t.hActive, m.uiHDisplay & ~1u);
        EXPECT_EQ(t.hTotal, m.uiHTotal & ~1u);
        EXPECT_EQ(t.hSyncStart, m.uiHSyncStart & ~1u);
        EXPECT_EQ(t.hSyncEnd, m.uiHSyncEnd & ~1u);
        EXPECT_EQ(t.vActive, m.uiVDisplay);
        EXPECT_EQ(t.vTotal, m.uiVTotal);
        EXPECT_EQ(t.vSyncStart, m.uiVSyncStart);
        EXPECT_EQ(t.vSyncEnd, m.uiVSyncEnd);
        EXPECT_NEAR(t.clockKhz, m.uiClock, m.uiClock / 100.0);
        const tb::SimScanout s = dev_.pipe.Scanout(h);
        EXPECT_TRUE(s.enabled);
        EXPECT_EQ(s.address, 0x200000u * (h + 1));
        // Pitch and end column follow the full mode width; the rounding to even pixels applies to
        // the timing alone.
        EXPECT_EQ(s.pitch, m.uiHDisplay);
        EXPECT_EQ(s.formatCode, 50u) << "32 bits per pixel";
        EXPECT_EQ(s.endX, m.uiHDisplay - 1);
        EXPECT_EQ(s.endY, m.uiVDisplay - 1);
        // The default colour ramp is loaded.
        EXPECT_EQ(dev_.pipe.lut[h].r[255], 0xFFC0);
    }
    // This family keeps its connectors' analog signal (no signal set-up
    // chooses another): each head drives its own DAC.
    for (MUINT32 h = 0; h < 2; ++h) {
        const tb::SimOutputRoute r = dev_.pipe.Route(h);
        EXPECT_EQ(r.dac, int(h));
        EXPECT_TRUE(r.driven);
        EXPECT_EQ(r.hsyncPositive, (modes[h].uiFlags & DISP_MODE_HSYNC_POSITIVE) != 0);
        EXPECT_EQ(r.vsyncPositive, (modes[h].uiFlags & DISP_MODE_VSYNC_POSITIVE) != 0);
    }
    EXPECT_EQ(Status(), 0u);
}

TEST_F(SecondaryBoard, GivingTheDisplayBackStopsTheHeadsAndKeepsTheConsoleClockError) {
    ASSERT_TRUE(Init());
    ASSERT_EQ(mgr_->GetEngine()->EnableHardware(1), 1u);
    // Active size, sync start, sync end and total. 65 MHz over 1344 x 806 is about 60 frames per
    // second.
    const unsigned h[4] = {1024, 1048, 1184, 1344}, v[4] = {768, 771, 777, 806};
    ASSERT_EQ(SetMode(0, ModeFromLine(65.0, h, v, false, false)), 1u);
    EXPECT_TRUE(dev_.pipe.Scanout(0).enabled);
    // The answer carries more than the code, hence the mask. This error is the expected outcome,
    // and the head must be stopped in spite of it.
    EXPECT_EQ(LL_ReturnToVga(Ctx()) & DISP_STATUS_CODE_MASK, MUINT32(DISP_ERR_NO_PIXEL_CLOCK));
    EXPECT_FALSE(dev_.pipe.Scanout(0).enabled);
}

}  // namespace
