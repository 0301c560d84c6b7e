// The object-code word array: small storage from the global allocator, large
// storage mapped in huge-page units that grows by moving its pages, and the
// growth of such a region when the address space after it is taken.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdint.h>
#include <sys/mman.h>

#include "Common/ICD/GLSLCompiler/OSDependent/Linux/osinclude.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrTokenLayout.h"
#include "core/runtime/GlobalAllocator.h"

namespace {

constexpr size_t kHuge = size_t(2) << 20;

class IrWordVectorTest : public ::testing::Test {
protected:
    void SetUp() override { GlobalAllocator::Acquire(); }
    void TearDown() override { GlobalAllocator::Release(); }
};

// Word i of the test pattern: no two neighbours and no two huge pages alike.
MUINT32 Pattern(MUINT32 i) { return i * 2654435761u ^ 0x5A5A0000u; }

bool HoldsPattern(const IrWordVector& v, MUINT32 uiFrom, MUINT32 uiCount, MUINT32 uiShift = 0) {
    for (MUINT32 i = 0; i < uiCount; ++i) {
        if (v[uiShift + i] != Pattern(uiFrom + i)) return false;
    }
    return true;
}

bool HugeAligned(const void* pv) { return reinterpret_cast<uintptr_t>(pv) % kHuge == 0; }

TEST_F(IrWordVectorTest, GrowsFromHeapToMappedStorageKeepingEveryWord) {
    IrWordVector v;
    constexpr MUINT32 kUnit = IrWordVector::kMappedWords;
    // Appended one by one through four doublings of the mapped storage.
    const MUINT32 uiCount = 5 * kUnit + 17;
    for (MUINT32 i = 0; i < uiCount; ++i) {
        ASSERT_TRUE(v.append(Pattern(i))) << i;
        if (i + 1 == kUnit / 2) {
            EXPECT_FALSE(v.mapped()) << "half a huge page of words stays on the heap";
        }
    }
    ASSERT_EQ(v.size(), uiCount);
    EXPECT_TRUE(v.mapped());
    EXPECT_TRUE(HugeAligned(v.data()));
    EXPECT_EQ(v.room() % kUnit, 0u) << "mapped storage is whole huge pages";
    EXPECT_GE(v.room(), uiCount);
    EXPECT_TRUE(HoldsPattern(v, 0, uiCount));

    // Words put in front move the others up, across the pages.
    const MUINT32 auiFront[3] = {1, 2, 3};
    ASSERT_TRUE(v.insertFront(auiFront, 3));
    EXPECT_EQ(v[0], 1u);
    EXPECT_EQ(v[2], 3u);
    EXPECT_TRUE(HoldsPattern(v, 0, uiCount, 3));

    // Swapped, the mapped storage goes with its words; the heap storage too.
    IrWordVector small;
    ASSERT_TRUE(small.append(Pattern(7)));
    v.swap(small);
    EXPECT_FALSE(v.mapped());
    EXPECT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0], Pattern(7));
    EXPECT_TRUE(small.mapped());
    EXPECT_EQ(small.size(), uiCount + 3);
    EXPECT_TRUE(HoldsPattern(small, 0, uiCount, 3));

    // Released, it is empty and grows again.
    small.release();
    EXPECT_EQ(small.size(), 0u);
    EXPECT_EQ(small.room(), 0u);
    EXPECT_FALSE(small.mapped());
    ASSERT_TRUE(small.reserve(kUnit + 1));
    EXPECT_TRUE(small.mapped());
    EXPECT_EQ(small.room(), 2 * kUnit);
    ASSERT_TRUE(small.append(Pattern(0)));
    EXPECT_EQ(small[0], Pattern(0));
}

TEST_F(IrWordVectorTest, RefusedGrowthLeavesTheWords) {
    IrWordVector v;
    for (MUINT32 i = 0; i < IrWordVector::kMappedWords + 5; ++i) ASSERT_TRUE(v.append(Pattern(i)));
    const MUINT32* puiBefore = v.data();
    const MUINT32 uiRoom = v.room();
    EXPECT_FALSE(v.reserve(0x10000000u)) << "past the largest array";
    EXPECT_EQ(v.data(), puiBefore);
    EXPECT_EQ(v.room(), uiRoom);
    EXPECT_EQ(v.size(), IrWordVector::kMappedWords + 5);
    EXPECT_TRUE(HoldsPattern(v, 0, v.size()));
}

// Huge pages handed over (a pool's dead chunks) fill the mapped room past the
// words as they are, without the kernel clearing them; their old addresses
// are no longer mapped. The array, now several mappings, still grows and
// keeps every word.
TEST_F(IrWordVectorTest, AdoptedPagesFillTheRoomAndTheArrayStillGrows) {
    constexpr MUINT32 kUnit = IrWordVector::kMappedWords;
    IrWordVector v;
    EXPECT_FALSE(v.adoptPage(&v)) << "no mapped room to put a page in";
    MUINT32 n = 0;
    for (; n < kUnit + 5; ++n) ASSERT_TRUE(v.append(Pattern(n)));
    ASSERT_TRUE(v.reserve(4 * kUnit));
    ASSERT_EQ(v.room(), 4 * kUnit);
    EXPECT_EQ(v.adoptableRoom(), 2u) << "the second huge page holds words";

    void* apv[3];
    for (void*& pv : apv) {
        pv = OS_MapPoolMemory(kHuge, kHuge);
        ASSERT_NE(pv, nullptr);
        MUINT32* puiWords = static_cast<MUINT32*>(pv);
        for (MUINT32 i = 0; i < kUnit; ++i) puiWords[i] = 0xDEAD0000u + (&pv - apv);
    }
    EXPECT_TRUE(v.adoptPage(apv[0]));
    EXPECT_TRUE(v.adoptPage(apv[1]));
    EXPECT_EQ(v.adoptableRoom(), 0u);
    EXPECT_FALSE(v.adoptPage(apv[2])) << "no whole huge page of room is left";
    EXPECT_EQ(static_cast<MUINT32*>(apv[2])[7], 0xDEAD0002u) << "a refused page stays the caller's";
    EXPECT_EQ(v.data()[2 * kUnit + 7], 0xDEAD0000u) << "an adopted page keeps what it held";
    EXPECT_EQ(v.data()[3 * kUnit + 7], 0xDEAD0001u);
    for (int i = 0; i < 2; ++i) {
        errno = 0;
        EXPECT_EQ(msync(apv[i], 4096, MS_ASYNC), -1) << i;
        EXPECT_EQ(errno, ENOMEM) << "the adopted page left its old address";
    }
    EXPECT_TRUE(HoldsPattern(v, 0, n));

    // Written through the adopted pages, then past the room: the growth
    // moves a region of several mappings.
    for (; n < 4 * kUnit + 100; ++n) ASSERT_TRUE(v.append(Pattern(n))) << n;
    EXPECT_EQ(v.room(), 8 * kUnit);
    EXPECT_TRUE(HugeAligned(v.data()));
    EXPECT_TRUE(HoldsPattern(v, 0, n));
    EXPECT_EQ(v.adoptableRoom(), 3u);
    v.release();
    OS_UnmapPoolMemory(apv[2], kHuge);
}

// Front room kept for the declarations: words inserted into it stay where
// they are written and the others do not move, through growth, adopted pages
// and release; more words than the room move the others up as before.
TEST_F(IrWordVectorTest, FrontRoomTakesInsertedWordsWithoutMovingTheOthers) {
    constexpr MUINT32 kUnit = IrWordVector::kMappedWords;
    constexpr MUINT32 kRoom = 100;
    IrWordVector v;
    v.keepFrontRoom(kRoom);
    MUINT32 n = 0;
    for (; n < kUnit + 5; ++n) ASSERT_TRUE(v.append(Pattern(n)));
    ASSERT_TRUE(v.mapped());
    EXPECT_EQ(v.frontRoom(), kRoom);
    EXPECT_TRUE(HugeAligned(v.data() - kRoom)) << "the storage starts on a huge page, the room first";
    EXPECT_EQ((v.room() + kRoom) % kUnit, 0u);
    EXPECT_EQ(v.adoptableRoom(), 0u) << "both huge pages hold words";
    ASSERT_TRUE(v.reserve(3 * kUnit));
    EXPECT_EQ(v.adoptableRoom(), 2u) << "the room counts against the first page";
    void* pv = OS_MapPoolMemory(kHuge, kHuge);
    ASSERT_NE(pv, nullptr);
    static_cast<MUINT32*>(pv)[0] = 0xDEAD0000u;
    ASSERT_TRUE(v.adoptPage(pv));
    EXPECT_EQ(v.data()[2 * kUnit - kRoom], 0xDEAD0000u) << "the page goes on a huge-page bound";
    for (; n < 4 * kUnit; ++n) ASSERT_TRUE(v.append(Pattern(n))) << n;
    EXPECT_EQ(v.frontRoom(), kRoom) << "growth keeps the room";
    ASSERT_TRUE(HoldsPattern(v, 0, n));

    const MUINT32* const puiCode = v.data();
    MUINT32 auiFront[kRoom + 1];
    for (MUINT32 i = 0; i <= kRoom; ++i) auiFront[i] = 0xF0000000u + i;
    ASSERT_TRUE(v.insertFront(auiFront, kRoom - 1));
    EXPECT_EQ(v.data(), puiCode - (kRoom - 1)) << "the words stay where they are";
    EXPECT_EQ(v.size(), n + kRoom - 1);
    EXPECT_EQ(v[0], 0xF0000000u);
    EXPECT_TRUE(HoldsPattern(v, 0, n, kRoom - 1));
    // Two words, one word of room: they move up.
    ASSERT_TRUE(v.insertFront(auiFront, 2));
    EXPECT_EQ(v[0], 0xF0000000u);
    EXPECT_EQ(v[2], 0xF0000000u);
    EXPECT_TRUE(HoldsPattern(v, 0, n, kRoom + 1));

    // Swapped and released, the storage goes back whole.
    IrWordVector other;
    other.swap(v);
    EXPECT_EQ(other.size(), n + kRoom + 1);
    EXPECT_EQ(v.size(), 0u);
    other.release();
    EXPECT_EQ(other.frontRoom(), 0u);
    EXPECT_EQ(other.room(), 0u);

    // Heap storage keeps no room: the words move up there.
    IrWordVector small;
    small.keepFrontRoom(kRoom);
    ASSERT_TRUE(small.append(Pattern(0)));
    EXPECT_EQ(small.frontRoom(), 0u);
    ASSERT_TRUE(small.insertFront(auiFront, 1));
    EXPECT_EQ(small[0], 0xF0000000u);
    EXPECT_EQ(small[1], Pattern(0));
}

// Grown when the next huge page is another mapping: the region moves, keeps
// its words and its alignment, and the other mapping stays as it was.
TEST(IrPoolMemory, GrowthPastATakenNeighbourMovesTheRegion) {
    void* pv = OS_MapGrowableMemory(kHuge, kHuge);
    ASSERT_NE(pv, nullptr);
    MUINT32* puiWords = static_cast<MUINT32*>(pv);
    const MUINT32 uiWords = kHuge / sizeof(MUINT32);
    for (MUINT32 i = 0; i < uiWords; ++i) puiWords[i] = Pattern(i);

    void* pvNext = static_cast<MUINT8*>(pv) + kHuge;
    void* pvBlocker =
        mmap(pvNext, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (pvBlocker != pvNext) {
        if (pvBlocker != MAP_FAILED) munmap(pvBlocker, 4096);
        OS_UnmapPoolMemory(pv, kHuge);
        GTEST_SKIP() << "the address after the region is taken already";
    }
    *static_cast<MUINT32*>(pvBlocker) = 0xB10C;

    void* pvGrown = OS_GrowMappedMemory(pv, kHuge, 3 * kHuge, kHuge);
    ASSERT_NE(pvGrown, nullptr);
    EXPECT_NE(pvGrown, pv) << "the neighbour leaves no room in place";
    EXPECT_TRUE(HugeAligned(pvGrown));
    const MUINT32* puiGrown = static_cast<const MUINT32*>(pvGrown);
    bool bSame = true;
    for (MUINT32 i = 0; i < uiWords && bSame; ++i) bSame = puiGrown[i] == Pattern(i);
    EXPECT_TRUE(bSame) << "the words moved with their pages";
    bool bZero = true;
    for (MUINT32 i = uiWords; i < 3 * uiWords && bZero; ++i) bZero = puiGrown[i] == 0;
    EXPECT_TRUE(bZero) << "the added pages read as zero";
    EXPECT_EQ(*static_cast<MUINT32*>(pvBlocker), 0xB10Cu);

    // Invalid growth asks are refused and leave the region.
    EXPECT_EQ(OS_GrowMappedMemory(pvGrown, 3 * kHuge, 3 * kHuge, kHuge), nullptr);
    EXPECT_EQ(OS_GrowMappedMemory(nullptr, kHuge, 2 * kHuge, kHuge), nullptr);
    EXPECT_EQ(puiGrown[5], Pattern(5));

    OS_UnmapPoolMemory(pvGrown, 3 * kHuge);
    munmap(pvBlocker, 4096);
}

}  // namespace
