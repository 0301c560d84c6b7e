// Register, frame-buffer and configuration access through the glue, on the
// simulated board.
#include "DispFixture.h"
#include "Linux/lib/Disp/DispHelpers.h"
#include "Linux/lib/Disp/DispRegAccess.h"
#include "Linux/lib/Disp/DispScratch.h"

// Drives the register, frame-buffer, configuration, delay and OS-setting calls against a simulated
// board and clock, and looks at the board directly to see what arrived. The calls share one status
// word in the context: once it is set, later accesses are skipped, so tests clear it between
// cases. Results come back through out parameters, which the tests preload with marker values to
// tell an untouched value from a written one.
class DispRegAccess : public DispFixture {};

TEST_F(DispRegAccess, ReachesRegistersMemoryAndConfigurationOfTheBoard) {
    board_.Registers().Poke(0x1C80, 0x11223344);
    MUINT32 v = 0;
    LL_ReadReg32(&ctx_, 0x1C80, &v);
    EXPECT_EQ(v, 0x11223344u);
    MUINT8 b = 0;
    LL_ReadReg8(&ctx_, 0x1C81, &b);
    // Registers are little-endian: 0x11223344 holds 0x44 at 0x1C80 and 0x33 at 0x1C81, and the
    // byte written to 0x1C83 replaces the 0x11.
    EXPECT_EQ(b, 0x33);
    LL_WriteReg8(&ctx_, 0x1C83, 0xAB);
    EXPECT_EQ(board_.Registers().Peek(0x1C80), 0xAB223344u);
    LL_WriteReg32(&ctx_, 0x308, 5);
    // Poke() is not logged as a write, so the log holds just the byte write and the 32-bit write.
    ASSERT_EQ(board_.Registers().Writes().size(), 2u);
    EXPECT_EQ(board_.Registers().Writes()[1].offset, 0x308u);

    LL_WriteFrameBuffer32(&ctx_, 0x100, 0xCAFEF00D);
    LL_ReadFrameBuffer32(&ctx_, 0x100, &v);
    EXPECT_EQ(v, 0xCAFEF00Du);
    EXPECT_EQ(board_.Memory()[0x100], 0x0D);

    board_.Config().SetIds(0x1A2B, 0x3C4D, 7);
    LL_ReadConfig32(&ctx_, 0, &v);
    // The first identifier sits in the low half of configuration word 0 and the second in the high
    // half.
    EXPECT_EQ(v, 0x3C4D1A2Bu);
    LL_WriteConfig8(&ctx_, 0x44, 0x5A);
    LL_ReadConfig8(&ctx_, 0x44, &b);
    EXPECT_EQ(b, 0x5A);
    EXPECT_EQ(Status(), 0u);
}

TEST_F(DispRegAccess, APendingStatusSkipsEveryAccess) {
    board_.Registers().Poke(0x10, 42);
    // A warning is enough to block the accesses; it need not be an error.
    LL_SetWarning(&ctx_, "", "", 0, DISP_WARN_OS_OPTIONAL);
    MUINT32 v = 7;
    LL_ReadReg32(&ctx_, 0x10, &v);
    EXPECT_EQ(v, 7u) << "the out value keeps its contents";
    LL_WriteReg32(&ctx_, 0x10, 1);
    LL_WriteConfig32(&ctx_, 0x40, 1);
    LL_Delay(&ctx_, 1000);
    EXPECT_EQ(board_.Registers().Peek(0x10), 42u);
    EXPECT_TRUE(board_.Registers().Writes().empty());
    EXPECT_EQ(board_.Registers().ReadCount(), 0u);
    EXPECT_EQ(board_.Config().Read32(0x40), 0u);
    // The delay is skipped as well, so simulated time stands still.
    EXPECT_EQ(tb::SimClock::Instance().NowUs(), 0u);
}

TEST_F(DispRegAccess, AbsentBoardReadsAllOnesAndDropsWrites) {
    board_.present = false;
    MUINT32 v = 0;
    MUINT8 b = 0;
    LL_WriteReg32(&ctx_, 0x20, 5);
    LL_ReadReg32(&ctx_, 0x20, &v);
    LL_ReadReg8(&ctx_, 0x20, &b);
    EXPECT_EQ(v, 0xFFFFFFFFu);
    EXPECT_EQ(b, 0xFF);
    LL_ReadConfig32(&ctx_, 0, &v);
    EXPECT_EQ(v, 0xFFFFFFFFu);
    EXPECT_EQ(Status(), 0u) << "absence is not a failure of the glue";
    EXPECT_TRUE(board_.Registers().Writes().empty());
}

TEST_F(DispRegAccess, GlueRefusesUnknownSpacesAndTheWrapperStoresMinusOneAsFFF) {
    MUINT32 v = 0x77;
    EXPECT_EQ(LLOS_ReadReg32(&glue_, 2, 0, &v), -1);
    EXPECT_EQ(v, 0x77u);
    MUINT8 b = 0;
    EXPECT_EQ(LLOS_WriteReg8(&glue_, 3, 0, &b), -1);
    // The wrappers turn the glue's answer into the code.
    LL_SetError(&ctx_, "", "", 0, MUINT32(-1));
    // The code field is 12 bits wide. The exact comparison also shows that the upper bits of -1 do
    // not spill into the rest of the status word.
    EXPECT_EQ(Status(), 0xFFFu);
}

TEST_F(DispRegAccess, DelaysAdvanceTheSimulatedClockAtLeastNPlusOne) {
    LL_Delay(&ctx_, 0);
    EXPECT_EQ(tb::SimClock::Instance().NowUs(), 0u);
    LL_Delay(&ctx_, 1400);
    EXPECT_EQ(tb::SimClock::Instance().NowUs(), 1401u);
    EXPECT_EQ(Status(), 0u);
}

TEST_F(DispRegAccess, ForceDviSettingPerHead) {
    glue_.auiForceDvi[0] = 1;
    glue_.auiForceDvi[1] = 2;
    glue_.auiForceDvi[2] = 3;
    glue_.auiForceDvi[3] = 0;
    // Setting 3 on head 2 leaves the output at its preset 99, while head 4, beyond the four
    // entries set above, reads as 0.
    const struct { MUINT32 head, expect; } cases[] = {{0, 1}, {1, 2}, {2, 99}, {3, 0}, {4, 0}};
    for (auto c : cases) {
        MUINT32 s = 99;
        LL_ClearStatus(&ctx_);
        LL_GetOutputOsSetting(&ctx_, c.head, 0, &s);
        EXPECT_EQ(s, c.expect) << "head " << c.head;
        EXPECT_EQ(Status(), 0u);
    }
}

TEST_F(DispRegAccess, OsServiceChecksFollowTheBoardInformation) {
    LL_CheckOsService(&ctx_);
    EXPECT_EQ(Status(), DISP_ERR_NO_OS_SERVICE);
    // The error stays pending until it is cleared, and would hide the result of the second check.
    LL_ClearStatus(&ctx_);
    shared_->oBoardInfo.uiOsServiceAvailable = 1;
    LL_CheckOsService(&ctx_);
    EXPECT_EQ(Status(), 0u);
    shared_->oBoardInfo.uiOsServiceWord = 0x55;
    EXPECT_EQ(LL_GetOsServiceWord(&ctx_), 0x55u);
}

TEST_F(DispRegAccess, ReadOsBlockUsesAndReleasesScratchSpace) {
    LL_ScratchCreate(&ctx_);
    MUINT8 dst[256];
    std::fill(std::begin(dst), std::end(dst), 0xEE);
    MUINT32 uiRequested = 5;
    LL_ReadOsBlock(&ctx_, 0, dst, sizeof dst, &uiRequested);
    EXPECT_EQ(Status(), 0u);
    EXPECT_EQ(uiRequested, 0u) << "this platform supplies nothing";
    EXPECT_EQ(dst[0], 0xEE);
    // A top of 0 shows that any scratch space taken during the call was given back.
    EXPECT_EQ(LL_ScratchGetRecord(&ctx_)->uiTop, 0u);
}

TEST_F(DispRegAccess, MissingClientServiceMeansNoClientContexts) {
    void* pv = reinterpret_cast<void*>(1);
    EXPECT_NE(LL_EnumClientContext(&ctx_, 1, 0, &pv), 0);
    // The pointer keeps its marker, so a caller has to test the return value and not the pointer.
    EXPECT_EQ(pv, reinterpret_cast<void*>(1));
    EXPECT_EQ(Status(), 0u);
}

TEST_F(DispRegAccess, WaitForBitsEndsWhenTheBoardSetsThemOrTimesOut) {
    // The board sets bit 4 of the register 500 microseconds after it is asked to.
    board_.Registers().OnWrite(0x1C10, [](std::uint32_t, std::uint32_t, std::uint32_t v) {
        tb::SimClock::Instance().At(500, [](std::uint64_t) {});
        return v;
    });
    // Bit 4 depends only on the simulated time, so the wait can end only if the call itself
    // advances the clock between reads. The upper bound of 600 below limits how late the call may
    // notice the bit.
    board_.Registers().OnRead(
        0x1C10, [](std::uint32_t, std::uint32_t v) { return tb::SimClock::Instance().NowUs() >= 500 ? v | 0x10 : v; });
    EXPECT_EQ(LL_UpdateBitsWait(&ctx_, 0x1C10, 0x10, 0x1, 1), 0u);
    EXPECT_GE(tb::SimClock::Instance().NowUs(), 500u);
    EXPECT_LT(tb::SimClock::Instance().NowUs(), 600u);

    // The clock restarts at 0 so that the second wait can be measured by itself. Its timeout is
    // reported by the return value 7 alone; the status word stays clear.
    tb::SimClock::Instance().Reset();
    EXPECT_EQ(LL_UpdateBitsWait(&ctx_, 0x2000, 0x10, 0x1, 1), 7u) << "a bit that never comes";
    EXPECT_GE(tb::SimClock::Instance().NowUs(), 99990u);
    EXPECT_EQ(Status(), 0u);
}
