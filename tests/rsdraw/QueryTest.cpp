// The query table: creation, the query states, counting mode in the output
// setup record, results read back from the result buffers.
#include <cstring>
#include <vector>

#include "tests/rsdraw/DrawFixture.h"

namespace {

using rdtest::DrawTest;
using tb::render::TestResource;

// The fixture makes one draw set-up first, since the tests reach the query table and the output
// set-up record through the draw engine. No hardware runs here, so a test plays its part by
// writing counter values into the result buffers between the issue calls and the read.
class QueryTest : public DrawTest {
protected:
    void SetUp() override { MakeDraw(); }
    RsQueryTable& Q() { return *E().GetQueryTable(); }
    OutputSetupRecord& Out() { return *E().OutputSetup(); }
    // What the hardware writes into a result buffer.
    static void Write(RsDrawResource* b, MUINT64 v) {
        // The cast holds because the test device makes each result buffer as a TestResource. All 8
        // bytes are replaced, so a query with two 32-bit counters gets both halves from one value.
        auto* t = static_cast<TestResource*>(b);
        std::memcpy(t->levels[0].data(), &v, 8);
    }
};

// A type the table does not know has size 0, as 10 and 0 do here; creation refuses type 10 as
// well.
TEST_F(QueryTest, DataSizes) {
    for (const auto& [type, size] : std::vector<std::pair<MUINT32, MUINT32>>{{8, 4}, {9, 4}, {20, 8}, {10, 0}, {0, 0}})
        EXPECT_EQ(RsQueryTable::GetDataSize(type), size) << type;
}

// The table grows to reach the index asked for: creating at 5 in an empty table gives 6 entries,
// with 0 to 4 left null and still free. A refused request must leave its slot null, or the index
// would count as occupied later.
TEST_F(QueryTest, CreationGrowsTheTableAndRefusesBadRequests) {
    EXPECT_EQ(Q().FirstFreeIndex(), 0u);
    ASSERT_TRUE(Q().Create(5, RsQuery::kOcclusion));
    EXPECT_EQ(Q().EntryCount(), 6u);
    for (MUINT32 n = 0; n < 5; ++n) EXPECT_EQ(Q().Query(n), nullptr);
    EXPECT_EQ(Q().FirstFreeIndex(), 0u);
    EXPECT_EQ(Q().Query(5)->uiState, RsQuery::kCreated);
    EXPECT_FALSE(Q().Create(5, RsQuery::kEvent)) << "occupied";
    EXPECT_FALSE(Q().Create(1, 10)) << "unknown type";
    EXPECT_EQ(Q().Query(1), nullptr);
    // A refused result buffer stores nothing.
    h->device->failAt = h->device->made;
    EXPECT_FALSE(Q().Create(2, RsQuery::kOcclusion));
    EXPECT_EQ(Q().Query(2), nullptr);
    h->device->failAt = -1;
    // Index 2 lies inside the table but is empty, and 100 lies past its end; both are refused.
    EXPECT_FALSE(Q().Destroy(2));
    EXPECT_FALSE(Q().Destroy(100));
}

TEST_F(QueryTest, AnOcclusionQueryCountsThenReportsItsSamples) {
    ASSERT_TRUE(Q().Create(1, RsQuery::kOcclusion));
    EXPECT_FALSE(Q().GetData(1, nullptr, 1)) << "suspended until the first issue";
    ASSERT_TRUE(Q().Issue(1, 0));
    RsQuery& q = *Q().Query(1);
    EXPECT_EQ(q.uiState, RsQuery::kCounting);
    EXPECT_EQ(Q().ActiveCount(), 1u);
    EXPECT_FALSE(Q().Suspended());
    // Counting mode, with the marker buffer written.
    EXPECT_EQ(Out().ucCountingMask, 127u);
    EXPECT_EQ(Out().ucCountingMode, 9u);
    EXPECT_EQ(Out().uiCountingEnable, 1u);
    auto* marker = static_cast<TestResource*>(Q().MarkerBuffer());
    ASSERT_NE(marker, nullptr);
    std::uint32_t words[3];
    std::memcpy(words, marker->levels[0].data(), 12);
    EXPECT_EQ(words[0], 0x4545D3A5u);
    EXPECT_EQ(words[1], 0x26041981u);
    EXPECT_EQ(words[2], 0x07111983u);
    // The begin value goes in after the begin issue and the end value after the end issue; the
    // result is their difference, 142 - 100 = 42.
    Write(q.poBegin, 100);
    ASSERT_TRUE(Q().Issue(1, 1));
    EXPECT_EQ(q.uiState, RsQuery::kPending);
    Write(q.poEnd, 142);
    // The end location is pending: the table flushes once and reads.
    EXPECT_TRUE(Q().GetData(1, nullptr, 1));
    MUINT32 samples = 0;
    ASSERT_TRUE(Q().GetResult(1, &samples));
    EXPECT_EQ(samples, 42u);
    EXPECT_EQ(q.uiState, RsQuery::kDone);
    // Ending a query does not lower the active count; it falls once the result has been obtained,
    // and with no active query left counting mode goes off.
    EXPECT_EQ(Q().ActiveCount(), 0u);
    EXPECT_EQ(Q().Counting(), 0u);
    EXPECT_TRUE(Q().GetData(1, nullptr, 0)) << "done, no flags";
}

TEST_F(QueryTest, EndingAQueryNeverBegunBeginsItToo) {
    ASSERT_TRUE(Q().Create(2, RsQuery::kOcclusion));
    ASSERT_TRUE(Q().Issue(2, 1));
    RsQuery& q = *Q().Query(2);
    EXPECT_EQ(q.bSuspended, 1u);
    EXPECT_EQ(q.uiState, RsQuery::kPending);
    EXPECT_EQ(Q().ActiveCount(), 1u);
    // Begin and end need separate locations, or the second counter write would replace the first.
    EXPECT_NE(q.oBeginLocation.m_uTarget, q.oEndLocation.m_uTarget);
}

TEST_F(QueryTest, EndingAPendingQueryAgainMakesTheLastEndTheBegin) {
    ASSERT_TRUE(Q().Create(0, RsQuery::kOcclusion));
    ASSERT_TRUE(Q().Issue(0, 0));
    ASSERT_TRUE(Q().Issue(0, 1));
    RsQuery& q = *Q().Query(0);
    RsDrawResource* firstEnd = q.poEnd;
    // Copied by value because q refers to the live entry, whose end location changes with the next
    // issue.
    const SurfaceAddress endLocation = q.oEndLocation;
    ASSERT_TRUE(Q().Issue(0, 1));
    EXPECT_EQ(q.poBegin, firstEnd);
    EXPECT_TRUE(q.oBeginLocation.SameAs(endLocation));
    EXPECT_EQ(q.uiState, RsQuery::kPending);
    EXPECT_EQ(Q().ActiveCount(), 1u);
}

// The two halves are separate counters: low 0x30 - 0x10 = 0x20, high 9 - 5 = 4.
TEST_F(QueryTest, TwoCounterResultsAreBothDifferences) {
    ASSERT_TRUE(Q().Create(3, RsQuery::kTwoCounter));
    ASSERT_TRUE(Q().Issue(3, 0));
    RsQuery& q = *Q().Query(3);
    Write(q.poBegin, 0x0000000500000010ull);
    ASSERT_TRUE(Q().Issue(3, 1));
    Write(q.poEnd, 0x0000000900000030ull);
    ASSERT_TRUE(Q().GetData(3, nullptr, 1));
    MUINT32 r[2] = {0, 0};
    ASSERT_TRUE(Q().GetResult(3, r));
    EXPECT_EQ(r[0], 0x20u);
    EXPECT_EQ(r[1], 4u);
}

TEST_F(QueryTest, EventQueriesTakeTheMarkerWordWithoutReading) {
    ASSERT_TRUE(Q().Create(4, RsQuery::kEvent));
    ASSERT_TRUE(Q().Issue(4, 1));
    RsQuery& q = *Q().Query(4);
    // This is the second word of the marker buffer. Begin and end are equal, so the result of 1
    // below cannot be their difference: it says that the event was reached.
    EXPECT_EQ(q.ullBegin, 0x26041981u);
    EXPECT_EQ(q.ullEnd, 0x26041981u);
    auto* end = static_cast<TestResource*>(q.poEnd);
    EXPECT_TRUE(Q().GetData(4, nullptr, 1));
    EXPECT_EQ(end->locks, 0u);
    MUINT32 v = 0;
    ASSERT_TRUE(Q().GetResult(4, &v));
    EXPECT_EQ(v, 1u);
}

TEST_F(QueryTest, AnUnreadableResultStaysUnknown) {
    ASSERT_TRUE(Q().Create(1, RsQuery::kOcclusion));
    ASSERT_TRUE(Q().Issue(1, 0));
    RsQuery& q = *Q().Query(1);
    static_cast<TestResource*>(q.poBegin)->failLock = true;
    ASSERT_TRUE(Q().Issue(1, 1));
    EXPECT_FALSE(Q().GetData(1, nullptr, 1));
    // A lock that failed must not be paired with an unlock.
    EXPECT_EQ(static_cast<TestResource*>(q.poBegin)->unlocks, 0u) << "nothing to unlock";
}

// Counting mode is shared by all active queries, so destroying one of two leaves it on; destroying
// the last puts mask and mode back to 255 and clears the enable.
TEST_F(QueryTest, DestroyingTheLastActiveQueryLeavesCountingMode) {
    ASSERT_TRUE(Q().Create(0, RsQuery::kOcclusion));
    ASSERT_TRUE(Q().Create(1, RsQuery::kOcclusion));
    ASSERT_TRUE(Q().Issue(0, 0));
    ASSERT_TRUE(Q().Issue(1, 0));
    EXPECT_EQ(Q().ActiveCount(), 2u);
    ASSERT_TRUE(Q().Destroy(0));
    EXPECT_EQ(Q().Counting(), 1u);
    EXPECT_EQ(Out().uiCountingEnable, 1u);
    ASSERT_TRUE(Q().Destroy(1));
    EXPECT_EQ(Q().Counting(), 0u);
    EXPECT_EQ(Out().ucCountingMask, 255u);
    EXPECT_EQ(Out().ucCountingMode, 255u);
    EXPECT_EQ(Out().uiCountingEnable, 0u);
    EXPECT_EQ(Q().FirstFreeIndex(), 0u);
}

TEST_F(QueryTest, ReadyQueriesAreCollected) {
    ASSERT_TRUE(Q().Create(0, RsQuery::kOcclusion));
    ASSERT_TRUE(Q().Create(1, RsQuery::kEvent));
    ASSERT_TRUE(Q().Create(2, RsQuery::kOcclusion));
    ASSERT_TRUE(Q().Issue(0, 0));
    ASSERT_TRUE(Q().Issue(1, 1));
    ASSERT_TRUE(Q().Issue(2, 0));
    // Query 2 has both values written and the event query needs none, so these two are ready,
    // while query 0 was never ended.
    Write(Q().Query(2)->poBegin, 1);
    ASSERT_TRUE(Q().Issue(2, 1));
    Write(Q().Query(2)->poEnd, 2);
    const RecordArray<MUINT32>& ready = Q().CollectReady();
    std::vector<MUINT32> got(ready.begin(), ready.end());
    EXPECT_EQ(got, (std::vector<MUINT32>{1, 2})) << "query 0 is still counting";
    EXPECT_TRUE(Q().DestroyAll());
    EXPECT_EQ(Q().ActiveCount(), 0u);
}

// The marker buffer is made at the first issue, not at creation. When that fails the query stays
// in its created state, so the same issue can simply be repeated and then succeeds.
TEST_F(QueryTest, AMarkerThatCannotBeWrittenKeepsTheTableSuspended) {
    ASSERT_TRUE(Q().Create(0, RsQuery::kOcclusion));
    h->device->failAt = h->device->made;  // the marker buffer
    EXPECT_FALSE(Q().Issue(0, 0));
    EXPECT_TRUE(Q().Suspended());
    EXPECT_EQ(Q().Query(0)->uiState, RsQuery::kCreated);
    h->device->failAt = -1;
    EXPECT_TRUE(Q().Issue(0, 0));
    EXPECT_FALSE(Q().Suspended());
}

}  // namespace
