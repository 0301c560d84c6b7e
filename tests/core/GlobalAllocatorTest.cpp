/*
 * Checks when the global allocator works and when it fails, what its fill operations write, and
 * what a call to a pure virtual slot logs. The allocator tests pair their own Acquire and Release,
 * because the reference count is shared by the whole process.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/runtime/GlobalAllocator.h"
#include "testbed/xserver/XServerLog.h"

extern "C" void __cxa_pure_virtual();

namespace {

TEST(GlobalAllocator, ReferenceCountedLife) {
    GlobalAllocator::Acquire();
    GlobalAllocator::Acquire();
    GlobalAllocator::Release();
    void* pv = g_poAllocator->Alloc(16);
    EXPECT_NE(pv, nullptr) << "one Acquire still outstanding";
    g_poAllocator->Free(pv);
    GlobalAllocator::Release();
    // g_poAllocator can still be called after the last Release; the allocation reports failure by
    // returning null.
    EXPECT_EQ(g_poAllocator->Alloc(16), nullptr) << "released allocator fails";
    g_poAllocator->Free(nullptr);
    GlobalAllocator::Release();  // unpaired: ignored, the count stays at 0
    EXPECT_EQ(GlobalAllocator::ReferenceCount(), 0u);
    GlobalAllocator::Acquire();
    pv = g_poAllocator->Alloc(16);
    EXPECT_NE(pv, nullptr) << "live again";
    g_poAllocator->Free(pv);
    GlobalAllocator::Release();
}

TEST(GlobalAllocator, DebugFillOnlyOnFillOperations) {
    GlobalAllocator::Acquire();
    EXPECT_EQ(g_poAllocator->AllocAligned(64, 8), nullptr);
    // A byte holds the low eight bits of 0x1CD, which is why the loops below expect 0xCD.
    GlobalAllocator::EnableDebugFill(0x1CD);
    for (int round = 0; round < 2; ++round) {
        auto* a = static_cast<unsigned char*>(g_poAllocator->AllocFill(257, 0, 0));
        auto* b = static_cast<unsigned char*>(g_poAllocator->AllocTaggedFill(257, 2, 0x72377620u /* "r7v " */, 1, 2));
        ASSERT_TRUE(a && b);
        for (int i = 0; i < 257; ++i) {
            ASSERT_EQ(a[i], 0xCD);
            ASSERT_EQ(b[i], 0xCD);
        }
        g_poAllocator->Free(a);
        g_poAllocator->Free(b);
    }
    GlobalAllocator::Release();
}

TEST(GlobalAllocator, PureVirtualSlotLogsAndReturns) {
    // The log is shared, so older messages would upset the count checked below.
    tb::XLogClear();
    // A slot left pure reaches the shared handler.
    __cxa_pure_virtual();
    // ASSERT, because the next lines index the first message.
    ASSERT_EQ(tb::XLogMessages().size(), 1u);
    EXPECT_EQ(tb::XLogMessages()[0].text, "ERROR: Pure virtual method called\n");
    EXPECT_EQ(tb::XLogMessages()[0].type, 5 /* X_ERROR */);
}

}  // namespace
