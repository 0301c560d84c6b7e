#include <gtest/gtest.h>

#include "core/GlobalAllocator.h"
#include "core/LogPrintf.h"
#include "testbed/shim/KernelShimStandIn.h"

namespace {

TEST(KernelCore, AllocatorRunsOnTheShim) {
    GlobalAllocator::Acquire();
    std::size_t before = tb::KernelLiveBlocks();
    void* pv = g_poAllocator->Alloc(100);
    ASSERT_NE(pv, nullptr);
    EXPECT_EQ(tb::KernelLiveBlocks(), before + 1);
    g_poAllocator->Free(pv);
    EXPECT_EQ(tb::KernelLiveBlocks(), before);
    tb::KernelFailAllocation(1);
    EXPECT_EQ(g_poAllocator->Alloc(100), nullptr);
    GlobalAllocator::Release();
}

TEST(KernelCore, LogLevelsMapToKernelLevels) {
    tb::KernelLogClear();
    LogPrintf(LOG_LEVEL_INFO, "r7v: %d\n", 1);
    LogPrintf(LOG_LEVEL_WARNING, "w\n");
    LogPrintf(LOG_LEVEL_ERROR, "e\n");
    LogPrintf(9, "x\n");
    ASSERT_EQ(tb::KernelLog().size(), 4u);
    EXPECT_EQ(tb::KernelLog()[0].level, 2u);
    EXPECT_EQ(tb::KernelLog()[0].text, "r7v: 1\n");
    EXPECT_EQ(tb::KernelLog()[1].level, 1u);
    EXPECT_EQ(tb::KernelLog()[2].level, 0u);
    EXPECT_EQ(tb::KernelLog()[3].level, 3u);
}

}  // namespace
