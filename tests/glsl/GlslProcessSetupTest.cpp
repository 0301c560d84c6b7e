/*
 * Drives the compiler's process and thread set-up through its legal orders and through misuse.
 * InitProcess also prepares the calling thread, InitThread prepares any further one, and each
 * prepared thread reaches its own memory pool through GetThreadMemoryPool. The tests watch the
 * pool's address and mark count to tell a kept pool from a new one. Process state outlives a test,
 * so each test sets up or shuts down explicitly before relying on it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include "Common/ICD/GLSLCompiler/Include/Common.h"
#include "Common/ICD/GLSLCompiler/OGLCompilersDLL/InitializeDll.h"
#include "Common/ICD/GLSLCompiler/OSDependent/Linux/osinclude.h"

namespace {

TEST(GlslProcessSetup, ProcessAndThreadLifecycle) {
    // The result is ignored because an earlier test may have left the process set up. From here on
    // the state is known to be down.
    ShutdownProcess();
    EXPECT_FALSE(IsProcessInitialized());
    EXPECT_TRUE(ShutdownProcess()) << "teardown before set-up does nothing";
    EXPECT_TRUE(DetachThread()) << "nothing to detach";

    ASSERT_TRUE(InitProcess());
    EXPECT_TRUE(IsProcessInitialized());
    // Kept so that the repeated set-up below can be shown to return the same pool.
    TMemoryPool* pPool = GetThreadMemoryPool();
    EXPECT_EQ(pPool->getMarkCount(), 1u) << "the thread's pool starts with one mark";

    EXPECT_TRUE(InitProcess()) << "a second set-up creates nothing";
    EXPECT_TRUE(InitThread());
    EXPECT_EQ(GetThreadMemoryPool(), pPool);
    EXPECT_EQ(pPool->getMarkCount(), 1u);

    // A detached thread can be prepared again and gets a fresh pool.
    EXPECT_TRUE(DetachThread());
    EXPECT_TRUE(DetachThread());
    EXPECT_TRUE(InitThread());
    EXPECT_EQ(GetThreadMemoryPool()->getMarkCount(), 1u);

    EXPECT_TRUE(ShutdownProcess());
    EXPECT_FALSE(IsProcessInitialized());
    // Set up again for the tests that follow.
    ASSERT_TRUE(InitProcess());
}

TEST(GlslProcessSetup, ThreadsHaveTheirOwnPools) {
    ASSERT_TRUE(InitProcess());
    TMemoryPool* pMain = GetThreadMemoryPool();
    TMemoryPool* apPools[2] = {nullptr, nullptr};
    std::string asText[2];
    std::atomic<int> iReady{0};
    // Each thread writes only slot i of the two arrays, and the main thread reads them after both
    // joins, so the arrays need no lock.
    auto work = [&](int i) {
        // A new thread is prepared by its first call, compiles, and detaches.
        InitThread();
        apPools[i] = GetThreadMemoryPool();
        apPools[i]->push();
        TString s(i == 0 ? "first thread's text, long enough to need the pool"
                         : "second thread's text, long enough to need the pool");
        for (int k = 0; k < 2000; ++k) s += static_cast<char>('a' + k % 26);
        // Copied into an ordinary string before the pop, which gives the pool memory behind s
        // back.
        asText[i].assign(s.data(), 40);
        apPools[i]->pop();
        // Both pools exist at once: neither can reuse the other's memory.
        iReady.fetch_add(1);
        while (iReady.load() < 2) std::this_thread::yield();
        DetachThread();
    };
    std::thread t0(work, 0), t1(work, 1);
    t0.join();
    t1.join();
    EXPECT_NE(apPools[0], nullptr);
    // After DetachThread these pointers serve as identities only: they are compared and not
    // dereferenced.
    EXPECT_NE(apPools[0], apPools[1]);
    EXPECT_NE(apPools[0], pMain);
    EXPECT_EQ(asText[0].substr(0, 5), "first");
    EXPECT_EQ(asText[1].substr(0, 6), "second");
    EXPECT_EQ(GetThreadMemoryPool(), pMain) << "the main thread's pool is untouched";
}

TEST(GlslProcessSetup, CleanupHandlerDetachesTheThread) {
    ASSERT_TRUE(InitProcess());
    size_t cMarksBefore = 0;
    size_t cMarksAfter = 0;
    std::thread t([&] {
        InitThread();
        GetThreadMemoryPool()->push();
        // The mark from set-up plus the push make 2. That push is not popped, so a later count of
        // 1 can only come from a new pool.
        cMarksBefore = GetThreadMemoryPool()->getMarkCount();
        OS_ThreadCleanup();  // runs the clean-up handler, which detaches
        InitThread();        // so this prepares a fresh pool
        cMarksAfter = GetThreadMemoryPool()->getMarkCount();
        DetachThread();
    });
    t.join();
    EXPECT_EQ(cMarksBefore, 2u);
    EXPECT_EQ(cMarksAfter, 1u);
}

// The thread's recorded internal fault, taken (empty when none).
std::string TakeFault() {
    char text[512];
    // The buffer is read only when a fault was reported, so its uninitialised bytes are not turned
    // into a string.
    return GlslTakeInternalFault(text, sizeof text) ? std::string(text) : std::string();
}

// Misuse fails with a recorded fault that names the check, and the process goes on.
TEST(GlslProcessSetup, MisuseFailsWithoutStoppingTheProcess) {
    // Discards a fault left by earlier code, so the checks below see only what this test provokes.
    TakeFault();
    ASSERT_TRUE(InitProcess());
    ShutdownProcess();
    EXPECT_FALSE(InitThread());
    // MatchesRegex must match the whole message. The source line is left as a number pattern so
    // that edits to that source do not break the test.
    EXPECT_THAT(
        TakeFault(),
        ::testing::MatchesRegex("Common/ICD/GLSLCompiler/OGLCompilersDLL/InitializeDll.cpp:[0-9]+: .*InitThread\\(\\): "
                                "Assertion `0 && \"InitThread\\(\\): Process hasn't been initalised\\.\"' failed\\."));
    EXPECT_TRUE(InitProcess()) << "set-up works again after the failure";

    EXPECT_EQ(OS_GetTLSValue(OS_INVALID_TLS_INDEX), nullptr);
    EXPECT_THAT(TakeFault(), ::testing::MatchesRegex(".*OSDependent/Linux/ossource.cpp:[0-9]+: void\\* "
                                                     "OS_GetTLSValue\\(OS_TLSIndex\\): Assertion `nIndex != "
                                                     "0xFFFFFFFF' failed\\."));
    EXPECT_FALSE(OS_SetTLSValue(OS_INVALID_TLS_INDEX, nullptr));
    EXPECT_THAT(TakeFault(), ::testing::HasSubstr("OS_SetTLSValue(): Invalid TLS Index"));
    EXPECT_FALSE(OS_FreeTLSIndex(OS_INVALID_TLS_INDEX));
    EXPECT_THAT(TakeFault(), ::testing::HasSubstr("bool OS_FreeTLSIndex(OS_TLSIndex)"));
    EXPECT_EQ(TakeFault(), "") << "a taken fault is cleared";
}

}  // namespace
