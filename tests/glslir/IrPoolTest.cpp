// The segmented pool array: records across segment bounds, stable addresses,
// a refused segment that leaves the array as it was, and refills after
// clear() that take no new memory.
#include <gtest/gtest.h>

#include <vector>

#include "Common/ICD/GLSLCompiler/Include/PoolAlloc.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrPool.h"

namespace {

struct Rec {
    MUINT32 a;
    MUINT64 b;
};

TEST(IrPoolSegmentedVector, FillsAcrossSegmentsWithStableAddresses) {
    TMemoryPool pool(1, 8192, 16);
    pool.push();
    {
        // Segments of four records: counts on and around the bounds.
        IrPoolSegmentedVector<Rec, 2> v(&pool);
        std::vector<const Rec*> addresses;
        for (MUINT32 i = 0; i < 1000; ++i) {
            ASSERT_TRUE(v.pushBack(Rec{i, 3ull * i + (1ull << 40)})) << i;
            addresses.push_back(&v.back());
            EXPECT_EQ(v.size(), i + 1);
        }
        for (MUINT32 i = 0; i < 1000; ++i) {
            EXPECT_EQ(&v[i], addresses[i]) << "a record stays where it was written, " << i;
            EXPECT_EQ(v[i].a, i);
            EXPECT_EQ(v[i].b, 3ull * i + (1ull << 40));
        }
        v.popBack();
        EXPECT_EQ(v.size(), 999u);
        EXPECT_EQ(v.back().a, 998u);

        // Refilled after clear(), the array reuses its segments.
        const MUINT64 ullHeld = pool.getHeldBytes();
        const MUINT32 uiAllocs = pool.getAllocCount();
        v.clear();
        EXPECT_TRUE(v.empty());
        for (MUINT32 i = 0; i < 1000; ++i) ASSERT_TRUE(v.pushBack(Rec{~i, i}));
        EXPECT_EQ(pool.getHeldBytes(), ullHeld);
        EXPECT_EQ(pool.getAllocCount(), uiAllocs);
        EXPECT_EQ(&v[517], addresses[517]);
        EXPECT_EQ(v[517].a, ~517u);
    }
    pool.popAll();
}

TEST(IrPoolSegmentedVector, ARefusedSegmentLeavesTheArrayAsItWas) {
    const MUINT64 ullLimit = TMemoryPool::getHeldLimit();
    TMemoryPool::setHeldLimit(2 * 8192);
    TMemoryPool pool(1, 8192, 16);
    pool.push();
    {
        // Segments of 4096 bytes: the table and the first segment share the
        // first page, the second segment takes the second page and the third
        // would need a page beyond the limit.
        IrPoolSegmentedVector<MUINT64, 9> v(&pool);
        MUINT32 n = 0;
        while (v.pushBack(0x5000000000ull + n)) ++n;
        EXPECT_TRUE(pool.refusedRequest());
        EXPECT_GT(n, 0u);
        EXPECT_EQ(n % 512u, 0u) << "the array fills whole segments before it asks for one";
        EXPECT_EQ(v.size(), n);
        for (MUINT32 i = 0; i < n; ++i) ASSERT_EQ(v[i], 0x5000000000ull + i) << i;
        EXPECT_LE(pool.getHeldBytes(), 2u * 8192);
    }
    pool.popAll();
    TMemoryPool::setHeldLimit(ullLimit);
}

}  // namespace
