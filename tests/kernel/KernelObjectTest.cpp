#include <gtest/gtest.h>

#include <cstring>

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/LogPrintf.h"
#include "kernel/KernelShim.h"
#include "kernel/KmRuntime.h"
#include "testbed/shim/KernelShimStandIn.h"

namespace {

TEST(KernelCore, AllocatorRunsOnTheShim) {
    GlobalAllocator::Acquire();
    // The count is taken after Acquire, so a block the allocator takes for itself does not disturb
    // the comparison.
    std::size_t before = tb::KernelLiveBlocks();
    void* pv = g_poAllocator->Alloc(100);
    ASSERT_NE(pv, nullptr);
    EXPECT_EQ(tb::KernelLiveBlocks(), before + 1);
    g_poAllocator->Free(pv);
    g_poAllocator->Free(nullptr);
    EXPECT_EQ(tb::KernelLiveBlocks(), before);
    // The argument counts allocations from here: with 2 the next one succeeds and the one after it
    // returns null.
    tb::KernelFailAllocation(2);
    void* pvFirst = g_poAllocator->Alloc(8);
    EXPECT_NE(pvFirst, nullptr);
    EXPECT_EQ(g_poAllocator->Alloc(100), nullptr);
    g_poAllocator->Free(pvFirst);
    GlobalAllocator::Release();
}

TEST(KernelCore, LogLevelsMapToTheKernelsOwnLevels) {
    tb::KernelLogClear();
    LogPrintf(LOG_LEVEL_INFO, "r7v: %d\n", 1);
    LogPrintf(LOG_LEVEL_WARNING, "w\n");
    LogPrintf(LOG_LEVEL_ERROR, "e\n");
    // A level outside the named ones comes out as debug, while KmLogRaw below hands its number
    // through unchanged.
    LogPrintf(9, "x\n");
    KmLogRaw(5, "raw %s\n", "line");
    ASSERT_EQ(tb::KernelLog().size(), 5u);
    EXPECT_EQ(tb::KernelLog()[0].level, tb::kKernInfo);
    EXPECT_EQ(tb::KernelLog()[0].text, "r7v: 1\n");
    EXPECT_EQ(tb::KernelLog()[1].level, tb::kKernWarning);
    // Errors are errors, not emergencies.
    EXPECT_EQ(tb::KernelLog()[2].level, tb::kKernErr);
    EXPECT_EQ(tb::KernelLog()[3].level, tb::kKernDebug);
    EXPECT_EQ(tb::KernelLog()[4].level, 5u);
    EXPECT_EQ(tb::KernelLog()[4].text, "raw line\n");
}

TEST(KernelCore, UserCopiesFailOnInvalidRangesAndSayWhy) {
    tb::KernelShimReset();
    char user[64] = "hello";
    char kernel[64];
    EXPECT_EQ(KmCopyFromUser(kernel, user, 6), MTRUE);
    EXPECT_STREQ(kernel, "hello");

    // The bad bytes are 32 to 39. A copy of 4 from 30 reaches 32 and 33 and fails, 39 is the last
    // bad byte, and 40 is the first good one.
    tb::KernelMarkUserInvalid(user + 32, 8);
    EXPECT_EQ(KmCopyFromUser(kernel, user + 30, 4), MFALSE);  // overlaps the bad range
    EXPECT_EQ(KmCopyToUser(user + 39, kernel, 1), MFALSE);
    EXPECT_EQ(KmCopyToUser(user + 40, kernel, 6), MTRUE);  // just past it
    EXPECT_EQ(KmCopyFromUser(kernel, nullptr, 4), MFALSE);
    // Three copies failed, the null pointer among them, and each logged one line; the two that
    // worked logged nothing.
    ASSERT_EQ(tb::KernelLog().size(), 3u);
    EXPECT_EQ(tb::KernelLog()[0].level, tb::kKernErr);
    EXPECT_EQ(tb::KernelLog()[0].text, "r7v: copy of 4 bytes from user memory failed\n");
    tb::KernelShimReset();
}

TEST(KernelShimStandIn, LockedPagesScatterAndBoardMemory) {
    void* cpu = nullptr;
    MUINT64 bus = KernelClientAllocLockedPages(0, 3, 1, 0, &cpu);
    ASSERT_NE(bus, 0u);
    ASSERT_NE(cpu, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(cpu) % 4096, 0u);
    EXPECT_LT(bus + 3 * 4096, 0x100000000ull);
    // Offset 5000 lies in the second page, so the pages must be contiguous in both views.
    EXPECT_EQ(tb::KernelBusToCpu(bus + 5000), static_cast<char*>(cpu) + 5000);
    EXPECT_EQ(tb::KernelBusToCpu(bus + 3 * 4096), nullptr);

    void* sg = nullptr;
    MUINT64 handle = 0;
    ASSERT_NE(KernelClientAllocScatter(7, 10000, 8, 0, &sg, &handle), 0u);
    EXPECT_EQ(tb::KernelBusToCpu(handle), sg);
    EXPECT_EQ(tb::KernelScatterAllocations(), 1u);
    KernelClientFreeScatter(7, sg);
    KernelClientFreeLockedPages(0, cpu);
    EXPECT_EQ(tb::KernelBusToCpu(bus), nullptr);
    EXPECT_EQ(tb::KernelLockedPageAllocations(), 0u);

    // Board memory: the whole 512 MiB is addressable, touching is what costs.
    auto* mem = static_cast<MUINT8*>(KernelClientMapLocalLinMemory(0, tb::kBoardMemoryBytes));
    ASSERT_NE(mem, nullptr);
    mem[tb::kBoardMemoryBytes - 1] = 0x5A;
    // This second mapping covers the last 16 bytes, so tail[15] is the byte just written through
    // mem. Asking for 17 from the same offset would run one byte past the end and is refused.
    auto* tail = static_cast<MUINT8*>(KernelClientMapLocalLinMemory(tb::kBoardMemoryBytes - 16, 16));
    EXPECT_EQ(tail[15], 0x5A);
    EXPECT_EQ(KernelClientMapLocalLinMemory(tb::kBoardMemoryBytes - 16, 17), nullptr);
    KernelClientUnMapLocalLinMemory(tail);
    KernelClientUnMapLocalLinMemory(mem);
    EXPECT_EQ(tb::KernelBoardMappings(), 0u);
}

}  // namespace
