// The scratch heap's mark and release.
#include "DispFixture.h"
#include "Linux/lib/Disp/DispScratch.h"

// Exercises a heap that works as a stack: allocation raises a top offset, and handing back an
// address lowers the top to it, which frees that block and the ones above it. The fixture creates
// the heap in its constructor, so its tests start with a top of 0. The last test builds a bare
// context instead, to show what happens before creation.
class DispScratch : public DispFixture {
protected:
    DispScratch() { LL_ScratchCreate(&ctx_); }
    // The top is an offset from the heap base, so it equals the bytes in use after rounding.
    MUINT32 Top() { return LL_ScratchGetRecord(&ctx_)->uiTop; }
};

TEST_F(DispScratch, AllocationsRoundToEightAndFillTheHeapExactly) {
    ASSERT_EQ(Status(), 0u);
    EXPECT_EQ(LL_ScratchEnd(&ctx_) - LL_ScratchBase(&ctx_), 12288u);
    void* p = LL_ScratchAlloc(&ctx_, 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p), LL_ScratchBase(&ctx_));
    EXPECT_EQ(Top(), 8u);
    EXPECT_EQ(LL_ScratchSetTop(&ctx_, p), 1u);
    // After the release the whole heap fits in one request, which shows that the last byte is
    // usable.
    EXPECT_NE(LL_ScratchAlloc(&ctx_, 12288), nullptr);
    EXPECT_EQ(Top(), 12288u);
    EXPECT_EQ(LL_ScratchAlloc(&ctx_, 1), nullptr);
    EXPECT_EQ(Status(), DISP_ERR_SCRATCH_FULL);
    EXPECT_EQ(Top(), 12288u);
}

TEST_F(DispScratch, FailedRequestsChangeNothing) {
    EXPECT_EQ(LL_ScratchAlloc(&ctx_, 12289), nullptr);
    EXPECT_EQ(Status(), DISP_ERR_SCRATCH_FULL);
    LL_ClearStatus(&ctx_);
    EXPECT_EQ(LL_ScratchAlloc(&ctx_, 0), nullptr);
    EXPECT_EQ(Status(), DISP_ERR_BAD_ARGUMENT);
    LL_ClearStatus(&ctx_);
    // Adding 7 to 0xFFFFFFFF in 32 bits gives 6, which rounds down to 0 and would seem to fit.
    EXPECT_EQ(LL_ScratchAlloc(&ctx_, 0xFFFFFFFFu), nullptr) << "rounding must not wrap to a small size";
    EXPECT_EQ(Status(), DISP_ERR_SCRATCH_FULL);
    EXPECT_EQ(Top(), 0u);
}

TEST_F(DispScratch, ReleaseMovesTheTopBackAndChecksTheAddress) {
    auto* a = static_cast<MUINT8*>(LL_ScratchAlloc(&ctx_, 128));
    auto* b = static_cast<MUINT8*>(LL_ScratchAlloc(&ctx_, 6148));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b, a + 128);
    const struct {
        const char* what;
        const void* p;
        MUINT32 code;
    } bad[] = {
        {"null", nullptr, DISP_ERR_BAD_ARGUMENT},
        {"end of the heap", reinterpret_cast<void*>(LL_ScratchEnd(&ctx_)), DISP_ERR_SCRATCH_OUTSIDE},
        {"below the heap", a - 1, DISP_ERR_SCRATCH_OUTSIDE},
        {"at the top", a + 128 + 6152, DISP_ERR_SCRATCH_ABOVE_TOP},
    };
    for (auto c : bad) {
        LL_ClearStatus(&ctx_);
        EXPECT_EQ(LL_ScratchSetTop(&ctx_, c.p), 0u) << c.what;
        EXPECT_EQ(Status(), c.code) << c.what;
        // 6148 rounds up to 6152, so the top is 6280. The top itself is not an allocated address
        // and is refused like those above it.
        EXPECT_EQ(Top(), 128u + 6152u) << c.what;
    }
    LL_ClearStatus(&ctx_);
    EXPECT_EQ(LL_ScratchSetTop(&ctx_, a), 1u);
    EXPECT_EQ(Top(), 0u);
    EXPECT_EQ(LL_ScratchSetTop(&ctx_, b), 0u) << "b was released with a";
    EXPECT_EQ(Status(), DISP_ERR_SCRATCH_ABOVE_TOP);
}

TEST_F(DispScratch, ReusedBytesComeBackZeroed) {
    auto* a = static_cast<MUINT8*>(LL_ScratchAlloc(&ctx_, 64));
    for (int i = 0; i < 64; ++i) a[i] = 0xA5;
    LL_ScratchSetTop(&ctx_, a);
    auto* b = static_cast<MUINT8*>(LL_ScratchAlloc(&ctx_, 64));
    ASSERT_EQ(a, b);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(b[i], 0) << i;
}

TEST(DispScratchNoHeap, OperationsRefuseBeforeTheHeapExists) {
    DispSharedData sd{};
    MUINT8 area[64];
    DispContext ctx{&sd, area, sizeof area, nullptr};
    // The tables are ready but hold no heap record, hence the record-index error.
    LL_ResetTables(&ctx, sizeof area);
    EXPECT_EQ(LL_ScratchAlloc(&ctx, 8), nullptr);
    EXPECT_EQ(LL_GetStatus(&ctx), DISP_ERR_RECORD_INDEX);
    EXPECT_EQ(LL_ScratchEnd(&ctx), 0u);
}
