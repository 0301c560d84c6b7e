// The display manager end to end on a simulated board of the primary
// family: an analog monitor on head 0 (DAC 0), a DVI monitor on head 1
// (on-chip transmitter), no DDC but a load on head 2 (DAC 1), nothing on
// head 3. The X side's entry functions set each monitor's preferred timing;
// the board's registers are read back.
#include "MgrFixture.h"

#include "Linux/lib/Disp/DispBoardId.h"
#include "Linux/lib/Disp/DispCrtcRecord.h"
#include "Linux/lib/Disp/DispTopology.h"

namespace {

// 1024 x 768 at 60 Hz (DMT), the mode of the head without EDID.
const DispModeDesc kXga = [] {
    // With 1344 pixels per line, 806 lines per frame and a 65.0 MHz clock, the refresh is
    // 65,000,000 / (1344 x 806), about 60.0 Hz.
    const unsigned h[4] = {1024, 1048, 1184, 1344}, v[4] = {768, 771, 777, 806};
    return ModeFromLine(65.0, h, v, false, false);
}();

// Tests that set modes start from Bring; those that look at the state before the hardware is
// enabled, or expect the enable to report an error, call Init alone.
class PrimaryBoard : public MgrFixture {
protected:
    void SetUp() override {
        dev_.bios.Connector(1, 0, 18, 0, 0).Connector(2, 2, 0, 0, 0);
        dev_.Plug(0, tb::AnalogMonitorEdid());
        dev_.Plug(1, tb::DviCeaMonitorEdid());
        // Head 2 gets a DAC load but no Plug, so detection finds it connected while its EDID read
        // fails. Both results are checked below.
        dev_.pipe.dacLoad[1] = true;
    }
    // The order matters: Init builds the objects, then EnableHardware(1) brings up the board
    // including its memory. The status check makes sure a test starts with no error pending, so a
    // later Status() of 0 covers the test's own calls.
    void Bring() {
        ASSERT_TRUE(Init());
        ASSERT_EQ(mgr_->GetEngine()->EnableHardware(1), 1u);
        ASSERT_EQ(Status(), 0u);
    }
};

TEST_F(PrimaryBoard, InitMakesTheCrtcsAndOutputsOfTheBoard) {
    ASSERT_TRUE(Init());
    ASSERT_EQ(mgr_->GetCrtcCount(), 4u);
    ASSERT_EQ(mgr_->GetOutputCount(), 4u);
    for (MUINT32 i = 0; i < 4; ++i) {
        EXPECT_EQ(mgr_->GetCrtcDescriptors()[i], Crtc(i));
        EXPECT_EQ(Crtc(i)->uiHead, i);
        EXPECT_EQ(Crtc(i)->uiWidth, 0u);
        // Output ids count from one while heads count from zero, and each output can be driven by
        // its own head only: output 2 has id 3 and mask 1 << 2 = 4.
        const DispOutputDesc& d = mgr_->GetOutputDescriptors()[i];
        EXPECT_EQ(d.poOutput, Output(i));
        EXPECT_EQ(d.uiId, i + 1);
        EXPECT_EQ(d.uiCrtcMask, 1u << i);
        EXPECT_EQ(Output(i)->uiHead, i);
    }
    // Connected and digital are separate answers. Head 2 is connected through its load alone, and
    // head 1 is the one digital output.
    const MUINT32 connected[4] = {DISP_OUTPUT_CONNECTED, DISP_OUTPUT_CONNECTED, DISP_OUTPUT_CONNECTED,
                                  DISP_OUTPUT_DISCONNECTED};
    const MUINT32 digital[4] = {0, 1, 0, 0};
    for (MUINT32 i = 0; i < 4; ++i) {
        EXPECT_EQ(DispMgr::DetectOutput(Output(i)), connected[i]) << i;
        EXPECT_EQ(DispMgr::IsDigitalOutput(Output(i)), digital[i]) << i;
    }
    EXPECT_EQ(mgr_->GetEngine()->GetMemorySize(), 0x20000000u);
    EXPECT_EQ(mgr_->GetEngine()->GetBoardWord(), 0x1234u);
    EXPECT_EQ(mgr_->GetEngine()->HasDisplayPort(), 0u);
    EXPECT_EQ(mgr_->GetEngine()->ValidateSystem("any maker", "any product"), 1u);
}

TEST_F(PrimaryBoard, ReadEdidReturnsEachMonitorsEdid) {
    ASSERT_TRUE(Init());
    const std::vector<unsigned char> edids[2] = {tb::AnalogMonitorEdid(), tb::DviCeaMonitorEdid()};
    for (MUINT32 i = 0; i < 2; ++i) {
        MUINT8 buf[DISP_EDID_BUFFER];
        // The 0xEE fill makes untouched bytes visible. The loop after the compare needs zeros
        // there, so ReadEdid has to clear the rest of the buffer behind the EDID.
        std::memset(buf, 0xEE, sizeof(buf));
        ASSERT_EQ(DispMgr::ReadEdid(Output(i), buf, sizeof(buf)), 1u) << i;
        EXPECT_EQ(0, std::memcmp(buf, edids[i].data(), edids[i].size())) << i;
        for (std::size_t k = edids[i].size(); k < sizeof(buf); ++k) ASSERT_EQ(buf[k], 0) << i;
    }
    MUINT8 buf[DISP_EDID_BUFFER];
    EXPECT_EQ(DispMgr::ReadEdid(Output(2), buf, sizeof(buf)), 0u) << "a load but no EDID";
    EXPECT_EQ(DispMgr::ReadEdid(Output(3), buf, sizeof(buf)), 0u);
    // A buffer shorter than the EDID takes nothing.
    MUINT8 small[128];
    // The DVI monitor's EDID does not fit in 128 bytes. The call must refuse it as a whole instead
    // of cutting it off, so the first byte keeps its fill value.
    std::memset(small, 0xEE, sizeof(small));
    EXPECT_EQ(DispMgr::ReadEdid(Output(1), small, sizeof(small)), 0u);
    EXPECT_EQ(Status(), MUINT32(DISP_ERR_EDID_SHORT));
    EXPECT_EQ(small[0], 0xEE);
}

TEST_F(PrimaryBoard, PreferredTimingsReachTheHeads) {
    // The expected timings depend on the external edid-decode program, so without it the test is
    // skipped and not failed.
    if (!edidref::HaveEdidDecode()) GTEST_SKIP() << "edid-decode is not installed";
    Bring();
    DispModeDesc modes[3];
    ASSERT_TRUE(PreferredMode(tb::AnalogMonitorEdid(), &modes[0]));
    ASSERT_TRUE(PreferredMode(tb::DviCeaMonitorEdid(), &modes[1]));
    modes[2] = kXga;
    // Each head gets its own address, so a scan-out programmed on the wrong head shows up as a
    // mismatch.
    const MUINT32 address[3] = {0x100000, 0x800000, 0x1000000};
    for (MUINT32 h = 0; h < 3; ++h) {
        // The two calls report success in opposite ways: ValidateMode returns 0 for a mode it
        // accepts, SetMode returns 1 when the mode is set.
        EXPECT_EQ(DispMgr::ValidateMode(Output(h), &modes[h]), 0u) << h;
        ASSERT_EQ(SetMode(h, modes[h], address[h]), 1u) << h << " status " << Status();
        EXPECT_EQ(Crtc(h)->uiWidth, modes[h].uiHDisplay);
    }
    // The heads are read back only after all three modes are set, so a later mode set that
    // disturbs an earlier head is caught too.
    for (MUINT32 h = 0; h < 3; ++h) {
        ExpectHeadShows(dev_.pipe, h, modes[h]);
        const tb::SimScanout s = dev_.pipe.Scanout(h);
        EXPECT_TRUE(s.enabled);
        EXPECT_EQ(s.address, address[h]);
        // The pitch is expected in pixels, not bytes, and the end coordinates are inclusive: for
        // the 1024 x 768 mode of head 2 they are 1023 and 767.
        EXPECT_EQ(s.pitch, modes[h].uiHDisplay);
        EXPECT_EQ(s.formatCode, 102u) << "32 bits per pixel";
        EXPECT_EQ(s.endX, modes[h].uiHDisplay - 1);
        EXPECT_EQ(s.endY, modes[h].uiVDisplay - 1);
    }
    const tb::SimOutputRoute r0 = dev_.pipe.Route(0), r1 = dev_.pipe.Route(1), r2 = dev_.pipe.Route(2);
    EXPECT_EQ(r0.dac, 0);
    // A DAC number of -1 means that no DAC drives the route; head 1 goes through the transmitter
    // instead.
    EXPECT_EQ(r1.dac, -1);
    EXPECT_EQ(r1.transmitter, 1);
    EXPECT_EQ(r2.dac, 1);
    EXPECT_FALSE(dev_.pipe.Route(3).driven);
    EXPECT_EQ(Status(), 0u);
}

TEST_F(PrimaryBoard, GammaReadsBackFromTheLut) {
    Bring();
    ASSERT_EQ(SetMode(0, kXga), 1u);
    MUINT16 r[256], g[256], b[256];
    // Three different curves, one rising, one falling and one quadratic, so that swapped colour
    // channels cannot pass.
    for (unsigned i = 0; i < 256; ++i) {
        r[i] = MUINT16(i * 257);
        g[i] = MUINT16((255 - i) * 257);
        b[i] = MUINT16((i * i) & 0xFFFF);
    }
    EXPECT_EQ(DispMgr::SetGamma(Crtc(0), r, g, b, 256), 0u);
    const tb::SimDisplayPipe::Lut& l = dev_.pipe.lut[0];
    for (unsigned i = 0; i < 256; ++i) {
        // The table keeps the upper ten bits of each 16-bit value. Entry 1 of red is 257 (0x0101)
        // and reads back as 0x0100.
        ASSERT_EQ(l.r[i], r[i] & 0xFFC0) << i;
        ASSERT_EQ(l.g[i], g[i] & 0xFFC0) << i;
        ASSERT_EQ(l.b[i], b[i] & 0xFFC0) << i;
    }
    EXPECT_FALSE(dev_.pipe.Scanout(0).lutBypass);
    // Only 256-entry ramps are taken; the table stays as it was.
    std::vector<MUINT16> big(1024, 0);
    // SetGamma returns 0 for a refused ramp as well as for an accepted one, so the write count has
    // to tell them apart. l refers to the live table; this copy holds the count from before the
    // call.
    const unsigned writes = l.writes;
    EXPECT_EQ(DispMgr::SetGamma(Crtc(0), big.data(), big.data(), big.data(), 1024), 0u);
    EXPECT_EQ(l.writes, writes);
    EXPECT_EQ(l.r[200], r[200] & 0xFFC0);
}

TEST_F(PrimaryBoard, ASecondModeReprogramsOnlyItsHead) {
    if (!edidref::HaveEdidDecode()) GTEST_SKIP() << "edid-decode is not installed";
    Bring();
    DispModeDesc m0, m1;
    ASSERT_TRUE(PreferredMode(tb::AnalogMonitorEdid(), &m0));
    ASSERT_TRUE(PreferredMode(tb::DviCeaMonitorEdid(), &m1));
    ASSERT_EQ(SetMode(0, m0), 1u);
    ASSERT_EQ(SetMode(1, m1), 1u);
    // Both heads are set up first and the log is emptied afterwards, so it holds just the writes
    // of the next mode set.
    board_.Registers().ClearLog();
    ASSERT_EQ(SetMode(0, kXga), 1u);
    ExpectHeadShows(dev_.pipe, 0, kXga);
    ExpectHeadShows(dev_.pipe, 1, m1);
    // Nothing of head 1's timing, scan-out or transmitter was written but
    // the synchronisation offset, which the pair's programming clears.
    for (const auto& w : board_.Registers().Writes()) {
        // The upper bounds are exclusive. Offset 0x1B1C lies inside the first range, which is why
        // it has to be taken out by a separate condition.
        const bool head1 = ((w.offset >= 0x1B00 && w.offset < 0x1B70) || (w.offset >= 0x1A00 && w.offset < 0x1A60) ||
                            w.offset == 0x1CA0) &&
                           w.offset != 0x1B1C;
        EXPECT_FALSE(head1) << std::hex << w.offset;
    }
}

TEST_F(PrimaryBoard, PowerOffAndOn) {
    Bring();
    ASSERT_EQ(SetMode(0, kXga), 1u);
    ASSERT_EQ(SetMode(1, kXga), 1u);
    ASSERT_TRUE(dev_.pipe.Route(0).driven);
    // Each nonzero level must stop the output completely. Going back to level 0 in every round
    // gives the next level a driven output to switch off.
    for (MUINT32 level : {1u, 2u, 3u}) {
        EXPECT_EQ(DispMgr::SetCrtcPower(Crtc(0), level), 0u);
        EXPECT_FALSE(dev_.pipe.Route(0).driven) << level;
        EXPECT_EQ(DispMgr::SetCrtcPower(Crtc(0), 0), 0u);
        EXPECT_TRUE(dev_.pipe.Route(0).driven) << level;
    }
    EXPECT_EQ(DispMgr::SetCrtcPower(Crtc(1), 3), 0u);
    EXPECT_FALSE(dev_.pipe.Route(1).driven);
    EXPECT_EQ(DispMgr::SetCrtcPower(Crtc(1), 0), 0u);
    EXPECT_TRUE(dev_.pipe.Route(1).driven);
    EXPECT_TRUE(dev_.pipe.Timing(0).hTotal != 0) << "the head keeps its timing";
}

TEST_F(PrimaryBoard, RestoreHeadsGivesTheDisplayBackAndTheNextModeReprogramsEveryHead) {
    Bring();
    ASSERT_EQ(SetMode(0, kXga), 1u);
    ASSERT_EQ(SetMode(2, kXga), 1u);
    EXPECT_EQ(mgr_->GetEngine()->RestoreHeads(), 1u);
    EXPECT_EQ(Status(), 0u);
    // The low two bits of this register tell who owns the display: 1 while the console has it, 2
    // once a mode set has taken it.
    const MUINT32 mode = board_.Registers().Peek(0x1C10);
    EXPECT_EQ(mode & 3, 1u) << "VGA mode";
    EXPECT_FALSE(dev_.pipe.Route(0).driven);
    EXPECT_FALSE(dev_.pipe.Route(2).driven);
    // The console is back: the next mode set takes the display again and
    // reprograms both heads that were running.
    ASSERT_EQ(SetMode(0, kXga), 1u);
    EXPECT_EQ(board_.Registers().Peek(0x1C10) & 3, 2u) << "native mode";
    ExpectHeadShows(dev_.pipe, 0, kXga);
    // No mode was set on head 2 after RestoreHeads. Its timing must come from what the engine
    // kept, so handing back the display may not discard the modes of running heads.
    ExpectHeadShows(dev_.pipe, 2, kXga);
}

// 800 x 600 at 60 Hz (DMT), a second clock beside the 65 MHz of kXga.
const DispModeDesc kSvga = [] {
    // 40,000,000 / (1056 x 628) gives about 60.3 Hz.
    const unsigned h[4] = {800, 840, 968, 1056}, v[4] = {600, 601, 605, 628};
    return ModeFromLine(40.0, h, v, true, true);
}();

TEST_F(PrimaryBoard, BothHeadsOfAPairKeepTheirOwnClocks) {
    Bring();
    ASSERT_EQ(SetMode(0, kXga), 1u);
    ASSERT_EQ(SetMode(1, kSvga), 1u);
    // Back from the console, one commit programs both heads of the first pair.
    ASSERT_EQ(mgr_->GetEngine()->RestoreHeads(), 1u);
    ASSERT_EQ(SetMode(0, kXga), 1u);
    ExpectHeadShows(dev_.pipe, 0, kXga);
    ExpectHeadShows(dev_.pipe, 1, kSvga);
    // A head switched off keeps its clock while its partner changes mode.
    ASSERT_EQ(DispMgr::SetCrtcPower(Crtc(0), 3), 0u);
    // Head 1 already runs kSvga, so it goes to kXga and back to make its clock really change, from
    // 40 to 65 MHz and back, while head 0 is off. Head 0 must still return with 65 MHz.
    ASSERT_EQ(SetMode(1, kXga), 1u);
    ASSERT_EQ(SetMode(1, kSvga), 1u);
    ASSERT_EQ(DispMgr::SetCrtcPower(Crtc(0), 0), 0u);
    ExpectHeadShows(dev_.pipe, 0, kXga);
    ExpectHeadShows(dev_.pipe, 1, kSvga);
}

TEST_F(PrimaryBoard, AStuckMemoryBitRetriesTheBringUp) {
    // The fault has to be set before Bring, because EnableHardware(1) runs the memory bring-up.
    // One failed attempt and one good one make the two counted below, and Bring's status check
    // shows that the retry leaves no error.
    dev_.pipe.stuckBitBringUps = 1;
    Bring();
    EXPECT_EQ(dev_.pipe.memoryBringUps, 2u);
    EXPECT_EQ(LL_GetInitFlag(Ctx()), 1u);
}

TEST_F(PrimaryBoard, MemoryNeverUsableEndsInError28) {
    dev_.pipe.memoryNeverReady = true;
    ASSERT_TRUE(Init());
    // EnableHardware returns 1 and the init flag is set even though the memory never works. The
    // failure shows only in the status, so a caller has to check that as well. Bring cannot be
    // used here, since it requires a status of 0.
    EXPECT_EQ(mgr_->GetEngine()->EnableHardware(1), 1u);
    EXPECT_EQ(Status() & DISP_STATUS_CODE_MASK, MUINT32(DISP_ERR_MEMORY_INIT));
    EXPECT_EQ(LL_GetInitFlag(Ctx()), 1u);
}

TEST_F(PrimaryBoard, EnableWithoutFullInitialisationOnlySetsTheFlag) {
    ASSERT_TRUE(Init());
    EXPECT_EQ(LL_GetInitFlag(Ctx()), 0u);
    // With argument 0 no memory bring-up runs. The flag goes from 0 to 1 here and back to 0 with
    // InvalidateHardware.
    EXPECT_EQ(mgr_->GetEngine()->EnableHardware(0), 1u);
    EXPECT_EQ(LL_GetInitFlag(Ctx()), 1u);
    EXPECT_EQ(dev_.pipe.memoryBringUps, 0u);
    EXPECT_EQ(mgr_->GetEngine()->InvalidateHardware(), 0u);
    EXPECT_EQ(LL_GetInitFlag(Ctx()), 0u);
}

// ---------------------------------------------------------------------------

TEST_F(PrimaryBoard, ModeRequestsTheBoardCannotTake) {
    Bring();
    // 24 bits per pixel has no scan-out format.
    EXPECT_EQ(SetMode(0, kXga, 0, 24), 0u);
    // A validation asks for 32 bits per pixel whatever the screen's depth.
    EXPECT_EQ(DispMgr::ValidateMode(Output(0), &kXga), 0u);
    // A validation leaves neither a reserved record nor a custom mode behind.
    DispModeDesc odd = kXga;
    // Moving both sync edges by 8 keeps the pulse 136 pixels wide (1056 to 1192) and inside the
    // 1344 total, so the timing is usable but differs from kXga.
    odd.uiHSyncStart += 8;
    odd.uiHSyncEnd += 8;
    // Repeating the call lets anything left behind by one validation pile up. The reservation
    // afterwards must still succeed, which LL_ReserveCrtc reports as 0.
    for (int i = 0; i < 60; ++i) EXPECT_EQ(DispMgr::ValidateMode(Output(0), &odd), 0u) << i;
    MUINT32 id = 0;
    EXPECT_EQ(LL_ReserveCrtc(Ctx(), &id), 0u);
    EXPECT_EQ(LL_ReleaseCrtc(Ctx(), id), 0u);
}

TEST_F(PrimaryBoard, EntryFunctionsOfTheObjects) {
    ASSERT_TRUE(Init());
    // Heads run from 0 to 3, so index 4 is refused with 0; index 2 is accepted and lands in the
    // glue data.
    EXPECT_EQ(mgr_->SetForceDvi(4, 1), 0u);
    EXPECT_EQ(mgr_->SetForceDvi(2, 1), 1u);
    EXPECT_EQ(mgr_->GetGlue().auiForceDvi[2], 1u);
    DispMgr::SetCrtcOrigin(Crtc(1), 32, 16);
    EXPECT_EQ(Crtc(1)->uiPanX, 32u);
    EXPECT_EQ(Crtc(1)->uiPanY, 16u);
    DispMgr::SetCrtcOriginAndPan(Crtc(1), 8, 4);
    EXPECT_EQ(Crtc(1)->uiPanX, 8u);
    // Null outputs are answered without a crash: detection says connected, validation returns
    // nonzero, which means the mode is not accepted.
    EXPECT_EQ(DispMgr::DetectOutput(nullptr), MUINT32(DISP_OUTPUT_CONNECTED));
    EXPECT_EQ(DispMgr::ValidateMode(nullptr, &kXga), 1u);
    // A failing library call counts the output as connected.
    EXPECT_EQ(mgr_->GetEngine()->DetectOutput(7), 1u);
}

// Heads of the board description that are present become CRTCs and outputs.
TEST(DispMgrObjects, CrtcsAndOutputsFollowThePresenceFlags) {
    // The allocator must exist before MNew and outlive the delete. The inner block also ends the
    // board and its services before Release, and m goes before the services it was given.
    GlobalAllocator::Acquire();
    {
        tb::SimBoard board;
        tb::SimBoardOsServices os(board);
        DispMgr* m = MNew<DispMgr>(&os);
        ASSERT_NE(m, nullptr);
        const MUINT32 presence[4] = {1, 0, 1, 0};
        // Absent heads leave no gaps in the lists, yet id and mask still follow the head number:
        // head 2 becomes CRTC 1 with output id 3 and mask 4.
        for (MUINT32 i = 0; i < 4; ++i)
            if (presence[i]) {
                ASSERT_TRUE(m->AddCrtc(i) && m->AddOutput(i + 1, 1u << i));
            }
        ASSERT_EQ(m->GetCrtcCount(), 2u);
        EXPECT_EQ(m->GetCrtc(1)->uiHead, 2u);
        EXPECT_EQ(m->GetOutputDescriptors()[0].uiId, 1u);
        EXPECT_EQ(m->GetOutputDescriptors()[1].uiId, 3u);
        EXPECT_EQ(m->GetOutputDescriptors()[0].uiCrtcMask, 1u);
        EXPECT_EQ(m->GetOutputDescriptors()[1].uiCrtcMask, 4u);
        delete m;
    }
    GlobalAllocator::Release();
}

TEST(DispMgrObjectsDeath, AFifthCrtcStops) {
    // In this style the child process starts anew and runs the test from the top, so the allocator
    // and the five CRTCs exist only in the child. There is room for four.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            GlobalAllocator::Acquire();
            DispMgr m(nullptr);
            for (MUINT32 i = 0; i < 5; ++i) m.AddCrtc(i);
        },
        "");
}

// An allocator that refuses its n-th allocation.
class RefusingAllocator : public GlobalAllocator {
public:
    explicit RefusingAllocator(int n) : n_(n) {}
    // The count falls before the test, so n = 1 refuses the first request and n = 3 the third.
    // After that it is negative and requests go through to the base class again.
    void* Alloc(MUINT32 uiSize) override { return --n_ == 0 ? nullptr : GlobalAllocator::Alloc(uiSize); }

private:
    int n_;
};

TEST(DispMgrObjects, AFailedObjectAllocationIsNotCountedAndFailsInit) {
    GlobalAllocator::Acquire();
    IAllocator* const saved = g_poAllocator;
    // Each round moves the refused allocation one further, through the construction of the manager
    // and then through Init, on a fresh clock and board.
    for (int n = 1; n <= 12; ++n) {
        tb::SimClock::Instance().Reset();
        tb::SimBoard board;
        tb::SimBoardOsServices os(board);
        tb::SimDisplayBoard dev(board);
        dev.Flash();
        RefusingAllocator refusing(n);
        // The allocator in use is replaced before the manager is made and put back on both ways
        // out of the round, because refusing is a local that ends with it.
        g_poAllocator = &refusing;
        DispMgr* m = MNew<DispMgr>(&os);
        if (m == nullptr) {
            g_poAllocator = saved;
            continue;
        }
        // Delays must advance the simulated clock, so the hook is set before Init can wait on
        // anything.
        m->GetGlue().pfnDelayUs = tb::SimDelayUs;
        const MBOOL ok = m->GetEngine() != nullptr && m->GetEngine()->Init();
        // A count may go up only once the object exists, so no counted slot may be null, whether
        // Init succeeded or not.
        for (MUINT32 i = 0; i < m->GetCrtcCount(); ++i) EXPECT_NE(m->GetCrtc(i), nullptr) << n;
        for (MUINT32 i = 0; i < m->GetOutputCount(); ++i) EXPECT_NE(m->GetOutput(i), nullptr) << n;
        // Init may report success only with all four CRTCs in place; a lost one has to make it
        // fail.
        if (ok) {
            EXPECT_EQ(m->GetCrtcCount(), 4u) << n;
        }
        delete m;
        g_poAllocator = saved;
    }
    GlobalAllocator::Release();
}

}  // namespace
