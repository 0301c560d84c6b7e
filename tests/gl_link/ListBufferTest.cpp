// Display-list vertex buffers: merged primitive lists (joinable modes share
// a pair, others add pairs), per-primitive records, and the vertex buffer's
// size on the device.
#include <gtest/gtest.h>

#include <vector>

#include "Common/ICD/OS/Lists/DlListBuffer.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLEscapes.h"
#include "Common/ICD/OS/WDDM/HandleSlotTable.h"
#include "tests/gl_link/LinkRoad.h"

namespace {

using W = std::vector<MUINT32>;

class ListBuild : public ::testing::Test {
protected:
    void SetUp() override { GlobalAllocator::Acquire(); }
    void TearDown() override { GlobalAllocator::Release(); }
    W Merged(const std::vector<DlPrimitive>& p) {
        DlListBuffer b;
        DlListBufferRequest q{static_cast<MUINT32>(p.size()), p.data(), 0, 0, nullptr, 1, 0, 0};
        EXPECT_TRUE(b.BuildPrimitives(q));
        EXPECT_EQ(b.RecordCount(), 1u);
        return W(b.MergedList(), b.MergedList() + b.MergedWords());
    }
};

TEST_F(ListBuild, MergedLists) {
    constexpr MUINT32 E = DlListBuffer::kListEnd;
    struct Row {
        std::vector<DlPrimitive> in;
        W out;
    } rows[] = {
        // Three triangle lists: one pair, the first's first and the last's count.
        {{{0, 4, 0, 3}, {0, 4, 3, 6}, {0, 4, 9, 9}}, {4, 1, 0, 9, E, 0}},
        // Two strips: one entry with two pairs.
        {{{0, 5, 0, 4}, {0, 5, 4, 6}}, {5, 2, 0, 4, 4, 6, E, 0}},
        // Mode changes open entries.
        {{{0, 0, 0, 2}, {0, 5, 2, 4}, {0, 5, 6, 4}, {0, 0, 10, 1}}, {0, 1, 0, 2, 5, 2, 2, 4, 6, 4, 0, 1, 10, 1, E, 0}},
        {{}, {E, 0}},
    };
    for (const Row& r : rows) EXPECT_EQ(Merged(r.in), r.out);
}

TEST_F(ListBuild, PerPrimitiveRecords) {
    const std::vector<DlPrimitive> p = {{9, 4, 0, 3}, {9, 4, 3, 6}};
    DlListBuffer b;
    DlListBufferRequest q{2, p.data(), 0, 0, nullptr, 1, 0, 1};
    ASSERT_TRUE(b.BuildPrimitives(q));
    EXPECT_EQ(b.RecordCount(), 2u);
    EXPECT_EQ(b.MergedList(), nullptr);
    EXPECT_EQ(W(b.Records(), b.Records() + 8), (W{1, 4, 0, 3, 1, 4, 3, 6}));
}

TEST_F(ListBuild, SlotTableIndices) {
    HandleSlotTable t(4);
    auto* a = MNew<DlListBuffer>();
    auto* b = MNew<DlListBuffer>();
    auto* c = MNew<DlListBuffer>();
    EXPECT_EQ(t.Insert(a, 0), 0u) << "index 0 is never handed out";
    EXPECT_EQ(t.Insert(a, 1), 1u);
    EXPECT_EQ(t.Capacity(), 4u);
    EXPECT_EQ(t.FirstFree(), 2u);
    EXPECT_EQ(t.Insert(b, 1), 1u) << "taken: nothing stored";
    EXPECT_EQ(t.At(1), a);
    EXPECT_EQ(t.Insert(b, 9), 9u);
    EXPECT_EQ(t.Capacity(), 16u) << "grown by the capacity until the index fits";
    EXPECT_EQ(t.At(16), nullptr);
    EXPECT_EQ(t.Insert(c, 2), 2u);
    EXPECT_EQ(t.FirstFree(), 3u);
    t.Remove(1);
    EXPECT_EQ(t.FirstFree(), 1u);
    EXPECT_EQ(t.Count(), 2u);
    delete a;
    t.ReleaseAll();
    EXPECT_EQ(t.Count(), 0u);
}

class ListBufferDevice : public gl_link_test::LinkRoad {
protected:
    void Finish() override {
        buffer.Release();
        EndLink();
    }
    DlListBuffer buffer;
};

TEST_P(ListBufferDevice, VerticesGoToAVertexBufferRoundedToWords) {
    StartLink();
    ASSERT_FALSE(HasFatalFailure());
    const MUINT8 vertices[30] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
    const DlPrimitive p[1] = {{0, 4, 0, 3}};
    DlListBufferRequest q{1, p, 3, 10, vertices, 5, 0, 0};
    ASSERT_EQ(buffer.Init(link, q), 1u);
    ASSERT_NE(buffer.Resource(), nullptr);
    EXPECT_GE(buffer.Resource()->GetSize(), 32u);
    RsDrawLock l{kLockReadOnly, 0, 30, nullptr, 0};
    ASSERT_EQ(buffer.Resource()->Lock(&l), 1u);
    EXPECT_EQ(std::memcmp(l.pvData, vertices, 30), 0);
    buffer.Resource()->Unlock();
    DlListBufferRequest empty{1, p, 0, 10, vertices, 6, 0, 0};
    DlListBuffer none;
    EXPECT_EQ(none.Init(link, empty), 0u) << "no vertices, no buffer";
    EXPECT_EQ(none.Resource(), nullptr);

    // Escapes 11 and 12: an index taken answers 1 and makes nothing.
    CQelOglEscListBufferAlloc alloc;
    alloc.oRequest = q;
    alloc.uiIndex = 3;
    ASSERT_EQ(RunEscape(*link, alloc), kGlStatusOk);
    DlListBuffer* made = link->GetListBuffer(3);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(RunEscape(*link, alloc), kGlStatusFailed);
    EXPECT_EQ(link->GetListBuffer(3), made);
    CQelOglEscListBufferRelease release(3);
    EXPECT_EQ(RunEscape(*link, release), kGlStatusOk);
    EXPECT_EQ(RunEscape(*link, release), kGlStatusFailed);
    alloc.uiIndex = 4;
    ASSERT_EQ(RunEscape(*link, alloc), kGlStatusOk) << "the link releases it at its end";
}

INSTANTIATE_TEST_SUITE_P(BothRequesters, ListBufferDevice,
                         ::testing::Values(rsroad::Mode::Direct, rsroad::Mode::Kernel), rsroad::ModeName);

}  // namespace
