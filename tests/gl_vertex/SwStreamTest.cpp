// The software pipeline's stream set of a buffer set: 28 streams with the
// formats and storage of their table, stream 14 on stream 13's storage,
// rewinding, and a set whose storage cannot be had.
#include <gtest/gtest.h>

#include <cstdint>

#include "Common/ICD/GL/Vertex/SwVertexStreamSet.h"
#include "core/runtime/GlobalAllocator.h"
#include "tests/RationedAllocator.h"

namespace {

using CountingAllocator = testalloc::TrackingAllocator;

// Fixture that remembers the real allocator, so a test can install a counting one that lives on
// its own stack.
class SwStreams : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalAllocator::Acquire();
        real = g_poAllocator;
    }
    void TearDown() override {
        // A failed ASSERT leaves the test body before its own restore, with g_poAllocator pointing
        // at a destroyed local; this puts the real one back in that case too.
        g_poAllocator = real;
        GlobalAllocator::Release();
    }
    IAllocator* real = nullptr;
};

// What is expected of streams first to last, both inclusive. Stream 14 is in no row because it has
// no storage of its own.
struct Row {
    MUINT32 first, last, components;
    GLenum type;
    // bytes is the whole storage, limit - base, and is not always 9216 strides: 9216 * 16 = 147456
    // and 221184 * 2 = 442368, but streams 8 and 27 have a stride of 4 and still hold 147456.
    MUINT32 stride, bytes;
};
// The batch streams: 9216 vertices of four floats, flags and sizes; index lists of 221184 entries.
const Row kRows[] = {
    {0, 2, 4, 0x1406, 16, 147456},   {3, 3, 1, 0x1403, 2, 18432},     {4, 7, 4, 0x1406, 16, 147456},
    {8, 8, 1, 0x1406, 4, 147456},    {9, 11, 4, 0x1406, 16, 147456},  {12, 12, 1, 0x1403, 2, 442368},
    {13, 13, 4, 0x1406, 16, 147456}, {15, 19, 4, 0x1406, 16, 147456}, {20, 20, 1, 0x1403, 2, 18432},
    {21, 21, 4, 0x1406, 16, 147456}, {22, 24, 1, 0x1403, 2, 442368},  {25, 26, 17, 0x1406, 80, 737280},
    {27, 27, 1, 0x1406, 4, 147456},
};

TEST_F(SwStreams, BuildGivesEveryStreamItsFormatAndStorage) {
    CountingAllocator counting(real, 1000);
    g_poAllocator = &counting;
    {
        // Declared in an inner block so that the set is gone before the counting allocator is
        // taken out.
        SwVertexStreamSet set;
        ASSERT_TRUE(set.Build());
        EXPECT_TRUE(set.Usable());
        EXPECT_EQ(counting.live.size(), 27u) << "one block per stream but 14";
        for (const Row& r : kRows) {
            for (MUINT32 i = r.first; i <= r.last; ++i) {
                const SwVertexStream& s = set[i];
                EXPECT_EQ(s.inUse, 1) << i;
                EXPECT_EQ(s.componentCount, r.components) << i;
                EXPECT_EQ(s.glType, r.type) << i;
                EXPECT_EQ(s.stride, r.stride) << i;
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s.base) % 64, 0u) << i;
                EXPECT_EQ(static_cast<MUINT32>(s.limit - s.base), r.bytes) << i;
                EXPECT_EQ(s.cursor, s.base) << i;
                EXPECT_EQ(s.first, s.base) << i;
                EXPECT_EQ(s.end, s.limit) << i;
                EXPECT_TRUE(s.owned && s.ready) << i;
            }
        }
        const SwVertexStream& shared = set[14];
        EXPECT_EQ(shared.base, set[13].base);
        EXPECT_EQ(shared.limit, set[13].limit);
        EXPECT_EQ(shared.stride, 16u);
        EXPECT_EQ(shared.componentCount, 4u);
        // The cleared flag marks the storage as borrowed: stream 13 alone frees it.
        EXPECT_EQ(shared.owned, 0);

        // A batch moves the cursors (material records 80 bytes a vertex); the rewind brings them back.
        for (MUINT32 i = 0; i < kSwStreams; ++i) set[i].cursor += 3 * set[i].stride;
        // Three vertices of 80 bytes are 240. The 17 floats fill only 68 of the 80, so stepping by
        // component size would land elsewhere.
        EXPECT_EQ(set[kSwFrontMaterial].cursor - set[kSwFrontMaterial].base, 240);
        set.Rewind();
        for (MUINT32 i = 0; i < kSwStreams; ++i) EXPECT_EQ(set[i].cursor, set[i].first) << i;

        set.Destroy();
        EXPECT_TRUE(counting.live.empty()) << "stream 13's storage freed once, every other stream's too";
        for (MUINT32 i = 0; i < kSwStreams; ++i) {
            EXPECT_FALSE(set[i].ready) << i;
            EXPECT_EQ(set[i].base, nullptr) << i;
        }
    }
    g_poAllocator = real;
}

TEST_F(SwStreams, ASetWithoutStorageIsUnusable) {
    // A full set takes 27 blocks, so these rations fail at the first block, partway, and at the
    // very last one.
    for (int ration : {0, 5, 26}) {
        CountingAllocator counting(real, ration);
        g_poAllocator = &counting;
        SwVertexStreamSet set;
        EXPECT_FALSE(set.Build()) << ration;
        EXPECT_FALSE(set.Usable()) << ration;
        // Destroy has to cope with a half-built set and return the blocks it did get, while the
        // allocator that gave them is still installed.
        set.Destroy();
        EXPECT_TRUE(counting.live.empty()) << ration;
        g_poAllocator = real;
    }
}

TEST_F(SwStreams, AStreamTakesStorageOnlyOnce) {
    SwVertexStream s;
    s.Init();
    ASSERT_TRUE(s.Allocate(128));
    EXPECT_FALSE(s.Allocate(128)) << "it has storage";
    SwVertexStream t;
    t.Init();
    t.AttachExternal(s);
    EXPECT_FALSE(t.Allocate(64)) << "it uses another's storage";
    // Reset only drops the borrowed pointers, after which t can take storage of its own.
    t.Reset();
    EXPECT_EQ(t.allocation, nullptr);
    EXPECT_EQ(t.base, nullptr);
    EXPECT_NE(s.base, nullptr) << "resetting the sharer leaves the owner's storage";
    EXPECT_TRUE(t.Allocate(64));
    s.Release();
    EXPECT_FALSE(s.ready);
}

}  // namespace
