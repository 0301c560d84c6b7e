// The Win32 calls of the GL side's OS layer: the functions with a Linux
// meaning against their worked examples, the recursive critical sections,
// and the calls without one, which log and answer 0 instead of stopping.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "Common/ICD/OS/Vista/Win32Calls.h"
#include "Common/ICD/OS/Vista/linux.h"

namespace {

// A 64-bit value goes in as two 32-bit words, and the counts sit where joining the halves is
// delicate: C++ leaves a 32-bit shift by 32 undefined, which a carry of "32 - count" bits would
// meet at count 0.
TEST(Win32, Shift64ByTheEdgeCounts) {
    struct Row {
        MUINT32 low, high, count;
        MUINT64 left, right;
    };
    // With count 4 the left shift drops the top nibble 0 and brings in a 0 below, and the right
    // shift drops the F. The last row has only bit 63 set and expects 1, so the right shift fills
    // with zeros, not with the sign.
    const Row rows[] = {
        {0x89ABCDEF, 0x01234567, 0, 0x0123456789ABCDEFull, 0x0123456789ABCDEFull},
        {0x89ABCDEF, 0x01234567, 32, 0x89ABCDEF00000000ull, 0x0000000001234567ull},
        {0x89ABCDEF, 0x01234567, 4, 0x123456789ABCDEF0ull, 0x00123456789ABCDEull},
        {0x00000001, 0x00000000, 63, 0x8000000000000000ull, 0},
        {0xFFFFFFFE, 0xFFFFFFFF, 63, 0, 1},  // only bit 0 of the low word survives a left shift by 63
        {0x00000000, 0x80000000, 63, 0, 1},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Shift64Left(r.low, r.high, r.count), r.left) << r.count;
        EXPECT_EQ(Shift64Right(r.low, r.high, r.count), r.right) << r.count;
    }
}

TEST(Win32, IntersectRectOfTouchingAndEqualRectangles) {
    // Four different negative values, so that a field the call leaves alone can be told from one
    // it writes.
    RECT32 d{-1, -2, -3, -4};
    const RECT32 a{0, 0, 10, 10}, b{10, 0, 20, 10};
    // The columns give left = max(0, 10) = 10 and right = min(10, 20) = 10. An empty width counts
    // as no overlap, so rectangles that merely touch answer 0.
    EXPECT_EQ(IntersectRect(&d, &a, &b), 0);
    EXPECT_EQ(d.top, -2) << "top and bottom stay when the columns do not overlap";
    EXPECT_EQ(d.bottom, -4);
    EXPECT_EQ(IntersectRect(&d, &a, &a), 1);
    EXPECT_EQ(d, a);
    // d still equals a here, so a left edge of 5 afterwards shows that the columns are written
    // even though the call answers 0.
    const RECT32 c{5, 12, 15, 20};  // columns overlap, rows do not
    EXPECT_EQ(IntersectRect(&d, &a, &c), 0);
    EXPECT_EQ(d.left, 5);
    EXPECT_EQ(d.right, 10);
    const RECT32 e{5, 5, 15, 15};
    EXPECT_EQ(IntersectRect(&d, &a, &e), 1);
    EXPECT_EQ(d, (RECT32{5, 5, 10, 10}));
}

TEST(Win32, CopyStringBoundedPadsAndDoesNotTerminateAtCapacity) {
    char d[40];
    std::memset(d, 'x', sizeof d);
    EXPECT_EQ(CopyStringBounded(d, 33, "r7v-gl1"), d);
    EXPECT_STREQ(d, "r7v-gl1");
    for (int i = 7; i < 33; ++i) EXPECT_EQ(d[i], 0) << i;
    EXPECT_EQ(d[33], 'x') << "nothing beyond the capacity";
    // Refilled because the first copy left zeros behind; the fifth byte must be 'x' again to show
    // that a capacity of 4 writes exactly "abcd".
    std::memset(d, 'x', sizeof d);
    CopyStringBounded(d, 4, "abcdef");
    EXPECT_EQ(std::memcmp(d, "abcdx", 5), 0) << "not terminated when the source fills the capacity";
}

TEST(Win32, CallsWithoutALinuxMeaningLogAndAnswerZero) {
    // The count runs on across the whole process, so only the difference is checked: one for each
    // of the five calls below.
    const MUINT32 before = Win32AssertionCount();
    EXPECT_EQ(ExtEscape(nullptr, 0, 0, nullptr, 0, nullptr), 0);
    RECT32 r{1, 2, 3, 4};
    EXPECT_EQ(GetClientRect(nullptr, &r), 0);
    EXPECT_EQ(r, (RECT32{1, 2, 3, 4})) << "nothing written";
    EXPECT_EQ(GetSystemMetrics(0), 0);
    EXPECT_EQ(LoadLibrary("x"), nullptr);
    _flushall();
    EXPECT_EQ(Win32AssertionCount(), before + 5);
}

TEST(Win32, CriticalSectionsAreRecursiveAndExclusive) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    // Still held once: another thread waits until the last leave.
    int shared = 0;
    // Started while the section is held once, so it can add its 1 only after the last leave,
    // giving 10 + 1 = 11. Had it got in earlier, the assignment of 10 would have wiped out its 1.
    std::thread other([&] {
        EnterCriticalSection(&cs);
        shared += 1;
        LeaveCriticalSection(&cs);
    });
    shared = 10;
    // Gives the other thread time to reach its enter. A slow start cannot fail the test, it only
    // makes this check prove less.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(shared, 10);
    LeaveCriticalSection(&cs);
    // Joined before the final read and the delete, so that no thread is still using the section.
    other.join();
    EXPECT_EQ(shared, 11);
    const MUINT32 before = Win32AssertionCount();
    DeleteCriticalSection(&cs);
    EXPECT_EQ(Win32AssertionCount(), before);
}

}  // namespace
