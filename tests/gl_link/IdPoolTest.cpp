// The link's id pools: ids from 1 in order, freed ids reused first, growth
// by 32 past the array, frees outside the array ignored, and use from
// several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <thread>
#include <vector>

#include "Common/ICD/OS/Vista/IdPool.h"
#include "core/runtime/GlobalAllocator.h"

namespace {

class IdPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalAllocator::Acquire();
        IdPool::Init(&pool, 0);
    }
    void TearDown() override {
        IdPool::Destroy(&pool);
        GlobalAllocator::Release();
    }
    IdPool pool;
};

TEST_F(IdPoolTest, IdsFromOneAndAFreedIdFirst) {
    EXPECT_EQ(pool.Capacity(), 128u);
    EXPECT_EQ(pool.FlagCount(), 0u) << "only room is reserved";
    for (MUINT32 want = 1; want <= 5; ++want) EXPECT_EQ(IdPool::Allocate(&pool), want);
    IdPool::Free(&pool, 2);
    EXPECT_EQ(IdPool::Allocate(&pool), 2u);
    EXPECT_EQ(IdPool::Allocate(&pool), 6u);
}

TEST_F(IdPoolTest, GrowsByThirtyTwoPastTheArray) {
    for (MUINT32 i = 1; i <= 32; ++i) ASSERT_EQ(IdPool::Allocate(&pool), i);
    EXPECT_EQ(pool.FlagCount(), 33u) << "id 1 grew the array to 1 + 32 flags";
    EXPECT_EQ(IdPool::Allocate(&pool), 33u);
    EXPECT_EQ(pool.FlagCount(), 65u);
}

TEST_F(IdPoolTest, FreesOutsideTheArrayAreIgnored) {
    EXPECT_EQ(IdPool::Allocate(&pool), 1u);
    IdPool::Free(&pool, 1000000);
    IdPool::Free(&pool, 0xFFFFFFFFu);
    EXPECT_EQ(IdPool::Allocate(&pool), 2u);
    EXPECT_EQ(IdPool::FindFree(&pool, 1), 3u);
    EXPECT_EQ(IdPool::FindFree(&pool, 500), 500u) << "beyond the array: the start itself";
}

TEST_F(IdPoolTest, ThreadsNeverShareAnId) {
    constexpr int kThreads = 4, kEach = 2000;
    std::vector<std::vector<MUINT32>> got(kThreads);
    std::vector<std::thread> t;
    for (int i = 0; i < kThreads; ++i)
        t.emplace_back([&, i] {
            for (int n = 0; n < kEach; ++n) {
                const MUINT32 id = IdPool::Allocate(&pool);
                got[i].push_back(id);
                if (n % 3 == 0) {
                    IdPool::Free(&pool, id);
                    got[i].pop_back();
                }
            }
        });
    for (std::thread& x : t) x.join();
    std::vector<MUINT32> all;
    for (auto& g : got) all.insert(all.end(), g.begin(), g.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "an id held twice";
    EXPECT_EQ(std::count(all.begin(), all.end(), 0u), 0);
}

}  // namespace
