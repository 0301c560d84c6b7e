// Validation, the pipeline cache and the draw inputs of the draw engine.
#include <algorithm>
#include <vector>

#include "tests/rsdraw/DrawFixture.h"

namespace {

using rdtest::DrawTest;
using rdtest::Words;

constexpr std::uint32_t kPlaneMask = 13;  // a render state every value of which keys apart

// A draw looks up its pipeline by state, so a second draw with nothing changed must reuse the
// first one. PipelineSerial counts pipelines built and PipelineCount those held; both have to
// stand still across the repeat.
TEST_F(DrawTest, ListDrawWritesOneRangePacketAndTheSecondDrawBuildsNoPipeline) {
    MakeDraw();
    C().SetPrimitiveType(5);
    const MUINT32 ranges[2] = {0, 12};
    // Taken before the draw, because Packets returns what the writer received from this mark on. A
    // later mark would miss the packet.
    const MUINT32* from = Mark();
    ASSERT_TRUE(E().DrawB(ranges, 1));
    EXPECT_EQ(E().PipelineCount(), 1u);
    auto draws = DrawPackets(Packets(from));
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].header, 0x23000001u);
    EXPECT_EQ(draws[0].data, (std::vector<std::uint32_t>{0, 12}));
    const MUINT32 serial = E().PipelineSerial();
    ASSERT_TRUE(E().DrawB(ranges, 1));
    EXPECT_EQ(E().PipelineSerial(), serial);
    EXPECT_EQ(E().PipelineCount(), 1u);
    // The current key and sub-keys are the pipeline's.
    RsPipeline* p = E().CurrentPipeline();
    ASSERT_NE(p, nullptr);
    // Slots 0 and 5 of the engine's current sub-keys mirror the main and raster sub-keys of the
    // pipeline in use.
    EXPECT_EQ(E().CurrentSubKey(0), p->SubKey(RsPipeline::kKeyMain));
    EXPECT_EQ(E().CurrentSubKey(5), p->SubKey(RsPipeline::kKeyRaster));
    // The cache map stores each pipeline under the complement of its key, so every lookup has to
    // pass ~CurrentKey(). Looking up the plain key would search for a different entry.
    ASSERT_NE(E().Pipelines().Find(~E().CurrentKey()), nullptr);
    EXPECT_EQ(E().Pipelines().Find(~E().CurrentKey())->oValue, p);
}

TEST_F(DrawTest, SwitchingBackAndForthFindsBothPipelinesInTheCache) {
    MakeDraw();
    C().SetPrimitiveType(5);
    const MUINT32 ranges[2] = {0, 3};
    C().SetRenderState(kPlaneMask, 0x00FFFFFF);
    ASSERT_TRUE(E().DrawB(ranges, 1));
    RsPipeline* a = E().CurrentPipeline();
    C().SetRenderState(kPlaneMask, 0xFF00FFFF);
    ASSERT_TRUE(E().DrawB(ranges, 1));
    RsPipeline* b = E().CurrentPipeline();
    EXPECT_NE(a, b);
    EXPECT_EQ(E().PipelineCount(), 2u);
    // Read once both pipelines exist. The two switches below must then be pure cache hits, since a
    // rebuild would raise the serial even if the count stayed at 2.
    const MUINT32 serial = E().PipelineSerial();
    C().SetRenderState(kPlaneMask, 0x00FFFFFF);
    ASSERT_TRUE(E().DrawB(ranges, 1));
    EXPECT_EQ(E().CurrentPipeline(), a);
    C().SetRenderState(kPlaneMask, 0xFF00FFFF);
    ASSERT_TRUE(E().DrawB(ranges, 1));
    EXPECT_EQ(E().CurrentPipeline(), b);
    EXPECT_EQ(E().PipelineSerial(), serial);
    EXPECT_EQ(E().PipelineCount(), 2u);
}

// The cache holds at most 1024 pipelines. Eviction goes by key order and not by age or use: the
// entry with the lowest stored key leaves, whichever state it belongs to.
TEST_F(DrawTest, The1025thStateEvictsTheSmallestKey) {
    MakeDraw();
    C().SetPrimitiveType(5);
    C().SetRenderTarget(0, nullptr);  // keeps the draws from writing state that would fill buffers
    const MUINT32 ranges[2] = {0, 3};
    // A disabled engine still validates and builds pipelines but emits no draws, so the loop fills
    // the cache without filling the command stream.
    E().Disable();
    for (MUINT32 i = 0; i < 1024; ++i) {
        C().SetRenderState(kPlaneMask, i);
        ASSERT_TRUE(E().DrawB(ranges, 1)) << i;
    }
    ASSERT_EQ(E().PipelineCount(), 1024u);
    // Collected in map order before the extra draw. The sort check proves that keys.front() is the
    // smallest stored key, which is the one expected to go.
    std::vector<MUINT32> keys;
    for (auto* n = E().Pipelines().First(); n != nullptr; n = E().Pipelines().Next(n)) keys.push_back(n->uiKey);
    ASSERT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    C().SetRenderState(kPlaneMask, 1024);
    ASSERT_TRUE(E().DrawB(ranges, 1));
    EXPECT_EQ(E().PipelineCount(), 1024u);
    // 1025 built and 1024 held means exactly one was dropped to make room for the new one.
    EXPECT_EQ(E().PipelineSerial(), 1025u);
    EXPECT_EQ(E().Pipelines().Find(keys.front()), nullptr) << "the smallest key stays";
    EXPECT_NE(E().Pipelines().Find(keys[1]), nullptr);
    EXPECT_NE(E().Pipelines().Find(keys.back()), nullptr);
    ASSERT_NE(E().Pipelines().Find(~E().CurrentKey()), nullptr);
    EXPECT_EQ(E().Pipelines().Find(~E().CurrentKey())->oValue, E().CurrentPipeline());
}

// The key alone does not prove a match. On a hit the sub-keys are compared too, and a pipeline
// whose sub-keys differ is replaced under the same key instead of being used for the wrong state.
TEST_F(DrawTest, AKeyWhoseSubKeysDifferReplacesTheCachedPipeline) {
    MakeDraw();
    C().SetPrimitiveType(5);
    const MUINT32 ranges[2] = {0, 3};
    C().SetRenderState(kPlaneMask, 0x12345678);
    ASSERT_TRUE(E().DrawB(ranges, 1));
    RsPipeline* a = E().CurrentPipeline();
    // The key and sub-key are copied now because the colliding draw replaces this pipeline; the
    // checks after it use the copies and do not read through the old pointer.
    const MUINT32 keyA = E().CurrentKey();
    const MUINT32 mainA = a->SubKey(RsPipeline::kKeyMain);
    // A second state whose key the cache holds for the first state's pipeline:
    // the key collides, the sub-keys do not.
    C().SetRenderState(kPlaneMask, 0x87654321);
    Crc32 keyB;
    // Gives the key that the next draw will look up, without drawing, so the entry can be planted
    // in advance.
    E().ContextPipeline()->ComputeProgramKey(&keyB);
    ASSERT_NE(keyB.m_uiValue, keyA);
    auto& map = E().Pipelines();
    // Moves the first pipeline from its own key to the second state's key. The map still has one
    // entry, so a count of 1 after the draw means replacement, not addition.
    map.Erase(map.Find(~keyA));
    bool inserted = false;
    ASSERT_NE(map.Insert(~keyB.m_uiValue, a, &inserted), nullptr);
    ASSERT_TRUE(inserted);
    const MUINT32 serial = E().PipelineSerial();
    ASSERT_TRUE(E().DrawB(ranges, 1));
    EXPECT_EQ(E().PipelineSerial(), serial + 1) << "a new pipeline is built";
    EXPECT_EQ(E().PipelineCount(), 1u);
    RsPipeline* b = E().CurrentPipeline();
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b->SubKey(RsPipeline::kKeyMain), mainA);
    EXPECT_EQ(b->SubKey(RsPipeline::kKeyMain), E().ContextPipeline()->SubKey(RsPipeline::kKeyMain));
    ASSERT_NE(map.Find(~keyB.m_uiValue), nullptr);
    EXPECT_EQ(map.Find(~keyB.m_uiValue)->oValue, b);
}

TEST_F(DrawTest, APipelineDestroyedWhileCurrentIsLookedUpAgain) {
    MakeDraw();
    C().SetPrimitiveType(5);
    const MUINT32 ranges[2] = {0, 3};
    ASSERT_TRUE(E().DrawB(ranges, 1));
    // Deleting the pipeline must by itself take it out of the cache and reset the engine's current
    // pointer, key and sub-keys. Otherwise the next draw with the same state would match the stale
    // key and use freed memory.
    delete E().CurrentPipeline();
    EXPECT_EQ(E().CurrentPipeline(), nullptr);
    EXPECT_EQ(E().CurrentKey(), 0xFFFFFFFFu);
    for (MUINT32 i = 0; i < 6; ++i) EXPECT_EQ(E().CurrentSubKey(i), 0xFFFFFFFFu);
    EXPECT_EQ(E().PipelineCount(), 0u);
    ASSERT_TRUE(E().DrawB(ranges, 1));
    EXPECT_NE(E().CurrentPipeline(), nullptr);
    EXPECT_EQ(E().PipelineCount(), 1u);
    // The state is the same as before, yet the serial reaches 2: the pipeline was built anew.
    EXPECT_EQ(E().PipelineSerial(), 2u);
}

TEST_F(DrawTest, ADisabledEngineValidatesAndDrawsNothing) {
    MakeDraw();
    C().SetPrimitiveType(5);
    E().Disable();
    const MUINT32 ranges[2] = {0, 12};
    // In a sub-record the second value is the count, the fourth the start, the fifth the index
    // size and the last the primitive type.
    DrawSubRecord rec[1] = {{0, 12, 0, 0, 2, 0, 5}};
    const MUINT32* from = Mark();
    EXPECT_TRUE(E().DrawB(ranges, 1));
    EXPECT_TRUE(E().DrawA(rec, 1));
    EXPECT_EQ(E().PipelineCount(), 1u);
    EXPECT_TRUE(DrawPackets(Packets(from)).empty());
    EXPECT_FALSE(E().IsEnabled());
    E().Enable();
    EXPECT_TRUE(E().DrawB(ranges, 1));
    // The mark still dates from before the disabled draws, so a single packet shows that they left
    // none behind and that only the draw after Enable was written.
    EXPECT_EQ(DrawPackets(Packets(from)).size(), 1u);
}

// DrawB's inputs: contiguous list ranges merge into one draw; strips and
// broken or mixed lists stay sub-draws.
struct RangeCase {
    const char* name;
    MUINT32 type;
    // Start and end of each range, the end exclusive: {10, 16} is six elements from 10.
    std::vector<MUINT32> pairs;
    // A subDraws of 0 means that the ranges became one draw. contiguous says only that each range
    // starts where the one before it ended, which does not by itself allow a merge.
    MUINT32 count, subDraws, first, contiguous;
};

class DrawBInputs : public DrawTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(DrawBInputs, MergeOrKeepSubDraws) {
    const RangeCase& k = GetParam();
    MakeDraw();
    C().SetPrimitiveType(k.type);
    // Validation fills the draw record even when disabled, and the record is all that is compared
    // here.
    E().Disable();
    ASSERT_TRUE(E().DrawB(k.pairs.data(), static_cast<MUINT32>(k.pairs.size() / 2)));
    const DrawRecord& d = *E().Builder()->GetDrawRecord();
    EXPECT_EQ(d.uiCount, k.count);
    EXPECT_EQ(d.uiSubDrawCount, k.subDraws);
    EXPECT_EQ(d.uiFirstElement, k.first);
    EXPECT_EQ(d.bContiguous, k.contiguous);
    EXPECT_EQ(d.uiListMode, kListRanges);
    EXPECT_EQ(E().RecordMode(), 0u);
}

// In GapStays the second range starts at 4 while the first ends at 3, so both stay: 3 + 3 = 6
// elements in two sub-draws. TriangleStripStays has touching ranges, but joining strips would add
// triangles across the seams, so three remain. PointListMergesFromFirst gives 2 + 1 = 3 elements
// from 5.
INSTANTIATE_TEST_SUITE_P(Cases, DrawBInputs,
                         ::testing::Values(RangeCase{"TriangleListMerges", 5, {0, 3, 3, 6, 6, 9}, 9, 0, 0, 1},
                                           RangeCase{"TriangleStripStays", 6, {0, 3, 3, 6, 6, 9}, 9, 3, 0, 1},
                                           RangeCase{"GapStays", 5, {0, 3, 4, 7}, 6, 2, 0, 0},
                                           RangeCase{"SinglePairFromItsFirst", 6, {10, 16}, 6, 0, 10, 1},
                                           RangeCase{"PointListMergesFromFirst", 0, {5, 7, 7, 8}, 3, 0, 5, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrawTest, ListBlockModeChangeIsNotMerged) {
    MakeDraw();
    C().SetPrimitiveType(5);
    E().Disable();
    // Group of one range in the draw's type, then a switch to GL mode 5
    // (a strip) with two ranges, then the end mark.
    const MUINT32 block[] = {0, 1, 0, 3, 5, 2, 3, 6, 6, 9, kListBlockEnd, 0};
    // The range count is 0 because a block carries its own group sizes and stops at its end mark.
    ASSERT_TRUE(E().DrawB(block, 0));
    const DrawRecord& d = *E().Builder()->GetDrawRecord();
    EXPECT_EQ(d.uiListMode, kListBlock);
    EXPECT_EQ(d.bTypeChanged, 1u);
    // GL mode 5 is stored as type 6, in the same numbering in which GL mode 4 is the draw's type
    // 5.
    EXPECT_EQ(d.uiStoredType, 6u);
    EXPECT_EQ(d.uiCount, 9u);
    EXPECT_EQ(d.uiSubDrawCount, 3u);
    EXPECT_EQ(d.bContiguous, 0u);
    // The same block switching to GL mode 4, the draw's own type, merges.
    const MUINT32 same[] = {0, 1, 0, 3, 4, 2, 3, 6, 6, 9, kListBlockEnd, 0};
    // The record is held by reference, so the checks below see the values of this second draw.
    ASSERT_TRUE(E().DrawB(same, 0));
    EXPECT_EQ(d.bTypeChanged, 0u);
    EXPECT_EQ(d.uiSubDrawCount, 0u);
    EXPECT_EQ(d.uiCount, 9u);
}

// The unit of a record's start depends on its index size. Without a size, 9 is an element number
// and goes to the start word; with size 2, 18 is a byte offset and goes to the offset. Only one of
// the two is set, the other being 0.
TEST_F(DrawTest, DrawAOneRecordHandsItsStartAsASourcePair) {
    MakeDraw();
    C().SetPrimitiveType(5);
    E().Disable();
    const DrawSetupRecord& s = *E().DrawSetup();
    DrawSubRecord byIndex[1] = {{0, 6, 0, 9, 0, 0, 5}};
    ASSERT_TRUE(E().DrawA(byIndex, 1));
    EXPECT_EQ(s.StartWord(), 9u);
    EXPECT_EQ(s.StartOffset(), 0u);
    EXPECT_EQ(E().RecordMode(), 1u);
    EXPECT_EQ(E().Builder()->GetDrawRecord()->uiCount, 6u);
    EXPECT_EQ(E().Builder()->GetDrawRecord()->uiSubDrawCount, 0u);
    DrawSubRecord byBytes[1] = {{0, 6, 0, 18, 2, 0, 5}};
    ASSERT_TRUE(E().DrawA(byBytes, 1));
    EXPECT_EQ(s.StartWord(), 0u);
    EXPECT_EQ(s.StartOffset(), 18u);
}

TEST_F(DrawTest, DrawARecordsConvertStartsAndNoteTypeChanges) {
    MakeDraw();
    C().SetPrimitiveType(5);
    E().Disable();
    C().SetIndexSize(2);
    // The array is not const because DrawA writes the resolved sizes and starts back into it. With
    // the draw's size of 2, starts 4 and 1 become bytes 8 and 2, while the second record has its
    // own size 4 and keeps its start of 10.
    DrawSubRecord recs[3] = {{0, 3, 0, 4, 0, 0, 5}, {0, 6, 0, 10, 4, 0, 5}, {0, 4, 0, 1, 0, 0, 6}};
    ASSERT_TRUE(E().DrawA(recs, 3));
    const DrawRecord& d = *E().Builder()->GetDrawRecord();
    EXPECT_EQ(d.uiCount, 13u);
    EXPECT_EQ(d.uiSubDrawCount, 3u);
    EXPECT_EQ(d.uiListMode, kListRecords);
    // The third record's type 6 differs from the draw's 5, and that type is the one stored.
    EXPECT_EQ(d.bTypeChanged, 1u);
    EXPECT_EQ(d.uiStoredType, 6u);
    EXPECT_EQ(d.uiFirstElement, 0u);
    // Records without an index size take the draw's and their start in bytes.
    EXPECT_EQ(recs[0].uiIndexSize, 2u);
    EXPECT_EQ(recs[0].uiStart, 8u);
    EXPECT_EQ(recs[1].uiIndexSize, 4u);
    EXPECT_EQ(recs[1].uiStart, 10u);
    EXPECT_EQ(recs[2].uiStart, 2u);
}

// A draw without ranges draws the element count its caller set: the GL
// side's SetDrawCount (a range draw) and the X side's SetPrimitiveCount
// (two triangles are six vertices); the bounds block only places the draw.
TEST_F(DrawTest, NoRangesDrawTheElementCount) {
    MakeDraw();
    C().SetPrimitiveType(5);
    struct Row {
        bool byPrimitives;
        MUINT32 n;
        std::vector<std::uint32_t> range;
    } rows[] = {{false, 6, {0, 6}}, {true, 2, {0, 6}}, {false, 9, {0, 9}}};
    for (const Row& r : rows) {
        // Cleared on each pass so that the count can come only from the setter below. The last row
        // also checks that a GL count replaces the one set through primitives before it.
        C().SetDrawBounds(0, 0, 0, 0, 0);
        if (r.byPrimitives)
            C().SetPrimitiveCount(r.n, 5);
        else
            C().SetDrawCount(r.n);
        const MUINT32* from = Mark();
        ASSERT_TRUE(E().DrawB(nullptr, 0));
        auto draws = DrawPackets(Packets(from));
        ASSERT_EQ(draws.size(), 1u) << r.n;
        EXPECT_EQ(draws[0].data, r.range) << "the draw's own vertices, not the batch's padding";
    }
    // No element count: nothing is drawn.
    C().SetDrawCount(0);
    const MUINT32* from = Mark();
    // The result is not checked, as only the absence of a draw packet matters here.
    E().DrawB(nullptr, 0);
    EXPECT_TRUE(DrawPackets(Packets(from)).empty());
}

TEST_F(DrawTest, AnUnusablePipelineDrawsNothingAndIsDropped) {
    MakeDraw();
    C().SetPrimitiveType(5);
    const MUINT32 ranges[2] = {0, 12};
    ASSERT_TRUE(E().DrawB(ranges, 1));
    // Set on the finished pipeline, so the next draw finds it by the unchanged state and must turn
    // it down. That draw still reports success, but it writes no draw packet and leaves no current
    // pipeline.
    E().CurrentPipeline()->Draw().bUnusable = 1;
    const MUINT32* from = Mark();
    ASSERT_TRUE(E().DrawB(ranges, 1));
    EXPECT_EQ(E().CurrentPipeline(), nullptr);
    EXPECT_EQ(E().CurrentKey(), 0xFFFFFFFFu);
    EXPECT_TRUE(DrawPackets(Packets(from)).empty());
}

// A resource that is a link target and a source to link it with.
struct LinkedResource : tb::render::TestResource, RsLinkTarget {
    LinkedResource() : TestResource(tb::render::ResourceKind::Buffer, 16) {}
    RsLinkTarget* GetLinkTarget() override { return this; }
    MUINT32 GetTargetLinkKey() override { return 1; }
    void OnLinkedAsTarget(RsLinkSource*, RsLinkTarget*, RsObjectLinkList*) override {}
    // The count is how the test sees whether an event cut the link.
    void OnUnlinkedAsTarget(MUINT32) override { ++unlinked; }
    int unlinked = 0;
};
struct Source : RsLinkSource {
    MUINT32 GetSourceLinkKey() override { return 1; }
    void OnLinkedAsSource(RsLinkSource*, RsLinkTarget*, RsObjectLinkList*) override {}
    void OnUnlinkedAsSource(MUINT32) override {}
};

TEST_F(DrawTest, ObjectEventsUnlinkLinkTargetsOfKinds41And42) {
    MakeDraw();
    for (MUINT32 kind : {40u, 41u, 42u}) {
        // Both objects live for one pass only, so the unlink count starts at 0 for each kind.
        LinkedResource o;
        Source src;
        RsObjectLinkList& links = h->device->links;
        ASSERT_NE(links.Link(&src, &o), kRsLinkNoMemory);
        o.kindQuery = kind;
        E().OnObjectEvent(&o);
        EXPECT_EQ(o.unlinked, kind == 40 ? 0 : 1) << kind;
        // For kind 40 the link is still there and has to go before the two locals are destroyed,
        // or the device's list would keep pointers to dead objects. It comes after the check so
        // that this unlink is not counted.
        links.UnlinkTarget(&o);
    }
}

}  // namespace
