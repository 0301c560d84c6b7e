// The draw submitter's range emitters, estimators and choosers over the
// three range-list formats, written through the board's command writer:
// packed runs, merged runs, index-buffer end addresses, primitive changes,
// the advance over the list, and the chooser's batch limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "WDDM/RsCommandStream.h"
#include "shader/setup/RsDrawSubmitter.h"
#include "testbed/render/DrawDoubles.h"
#include "tests/shader_store/StoreSupport.h"

namespace {

struct Engine : DrawSubmitterEngine {
    std::vector<MUINT32> layouts, dirty, addresses;
    MUINT32 slot = 0, streamDirty = 0;
    MUINT32 per[4] = {5, 6, 7, 8};
    void BuildInputLayout(StreamWriterSubclass*, MUINT32, MUINT32 t) override { layouts.push_back(t); }
    void MarkNextRecordDirty(MUINT32 c) override { dirty.push_back(c); }
    MUINT32 FindStreamSlot(MUINT32) override { return slot; }
    void BuildStreamAddress(MUINT32, MUINT32 start) override { addresses.push_back(start); }
    void MarkStreamDirty(MUINT32) override { ++streamDirty; }
    void ChangeCounts(MUINT32* k) override {
        for (int i = 0; i < 4; ++i) k[i] = per[i];
    }
};

class Emitters : public ::testing::Test {
protected:
    void SetUp() override {
        h = std::make_unique<tb::render::DrawHarness>();
        ASSERT_TRUE(h->Make(6, 0));
        s.m_poCommands = h->writer;
        s.m_poEmitter = h->emitter;
        s.m_poEngine = &engine;
    }
    void TearDown() override { h.reset(); }
    void Format0(const std::vector<MUINT32>& pairs) {
        list = pairs;
        s.m_pRanges = list.data();
        s.m_uiRangeCount = s.m_uiRangesLeftTotal = static_cast<MUINT32>(pairs.size() / 2);
        s.m_ucRangeMode = 0;
        s.m_uiLast = s.m_uiRangeCount - 1;
    }
    // The {start, end} of each range packet written since `from`.
    std::vector<std::pair<MUINT32, MUINT32>> Packets(const MUINT32* from, MUINT32 h = 0) {
        const std::vector<std::uint32_t> w = Words(from);
        std::vector<std::pair<MUINT32, MUINT32>> p;
        for (size_t i = 0; i + 2 < w.size(); i += 3) {
            EXPECT_EQ(w[i], h | RsDrawSubmitter::kRangePacket);
            p.emplace_back(w[i + 1], w[i + 2]);
        }
        EXPECT_EQ(w.size() % 3, 0u);
        return p;
    }
    // The packets' words since `from`, without the count word each packet
    // starts with when the writer frames its packets (the X side).
    std::vector<std::uint32_t> Words(const MUINT32* from) {
        const std::vector<std::uint32_t> w = h->WrittenSince(from);
        if (!h->writer->IsCounting()) return w;
        std::vector<std::uint32_t> out;
        for (size_t i = 0; i < w.size(); i += 4) {
            EXPECT_EQ(w[i], 2u);
            out.insert(out.end(), w.begin() + static_cast<long>(i) + 1,
                       w.begin() + static_cast<long>(std::min(i + 4, w.size())));
        }
        return out;
    }
    storetest::LiveAllocator live;
    std::unique_ptr<tb::render::DrawHarness> h;
    Engine engine;
    RsDrawSubmitter s;
    std::vector<MUINT32> list;
};

using P = std::vector<std::pair<MUINT32, MUINT32>>;

TEST_F(Emitters, PackedRunsStartFourByteAligned) {
    Format0({0, 6, 6, 10, 20, 23});
    s.m_uiIndexed = 1;
    const MUINT32* from = h->writer->m_puiWrite;
    ASSERT_TRUE(s.EmitRangesPacked(0, 0, 0, 0, 0x10));
    EXPECT_EQ(Packets(from, 0x10), (P{{0, 6}, {6, 10}, {12, 15}}));
    // Merging: contiguous ranges are one packet rounded up to 4; with one
    // contiguous run flagged, one packet over the batch.
    Format0({0, 6, 6, 10});
    from = h->writer->m_puiWrite;
    ASSERT_TRUE(s.EmitRangesPacked(1, 0, 0, 0, 0));
    EXPECT_EQ(Packets(from), (P{{0, 12}}));
    Format0({0, 6, 6, 10, 20, 23});
    from = h->writer->m_puiWrite;
    ASSERT_TRUE(s.EmitRangesPacked(1, 0, 0, 0, 0));
    EXPECT_EQ(Packets(from), (P{{0, 12}, {20, 24}}));
    s.m_ucRangeFlags = 0x10;
    from = h->writer->m_puiWrite;
    ASSERT_TRUE(s.EmitRangesPacked(1, 0, 0, 0, 0));
    EXPECT_EQ(Packets(from), (P{{0, 24}}));
}

TEST_F(Emitters, PlainRangesAndTheAdvance) {
    Format0({0, 6, 6, 10, 20, 23, 30, 40});
    s.m_uiLast = 1;
    s.m_uiRemainingBytes = 100;
    const MUINT32* from = h->writer->m_puiWrite;
    ASSERT_TRUE(s.EmitRanges(0, 0, 1, 0, 0));
    EXPECT_EQ(Packets(from), (P{{0, 6}, {6, 10}}));
    EXPECT_EQ(s.m_uiRangeCount, 2u);
    EXPECT_EQ(s.m_uiRangesLeftTotal, 2u);
    EXPECT_EQ(s.m_pRanges, list.data() + 4);
    EXPECT_EQ(s.m_uiRemainingBytes, 90u);
    EXPECT_EQ(s.m_uiRemaining, 90u);
    // The single-range emitter: from the running offset.
    s.m_uiRunOffset = 8;
    from = h->writer->m_puiWrite;
    ASSERT_TRUE(s.EmitSingleRange(0, 0, 1, 5, 0));
    EXPECT_EQ(Packets(from), (P{{8, 13}}));
    EXPECT_EQ(s.m_uiRunOffset, 0u);
}

// Format 2: the input layout is rebuilt once, before the third packet, for
// types 5, 5, 6; the next batch's type marks its record dirty.
TEST_F(Emitters, TypedRangesRebuildTheLayoutOnAChange) {
    list = {0,  3, 4, 0, 2, 0, 5,  // start, count, aligned, offset, size, -, type
            3,  6, 8, 0, 2, 0, 5,  //
            9,  4, 4, 0, 2, 0, 6,  //
            13, 2, 4, 0, 2, 0, 7};
    s.m_pRanges = list.data();
    s.m_uiRangeCount = s.m_uiRangesLeftTotal = 4;
    s.m_ucRangeMode = 2 | 5 << 2;
    s.m_uiLast = 2;
    s.m_uiIndexed = 1;
    const MUINT32* from = h->writer->m_puiWrite;
    ASSERT_TRUE(s.EmitTypedPacked(0, 3, 1, 0, 0));
    EXPECT_EQ(engine.layouts, (std::vector<MUINT32>{6}));
    // Each packet starts 4-byte aligned after the one before.
    EXPECT_EQ(Packets(from), (P{{0, 3}, {4, 10}, {12, 16}}));
    EXPECT_EQ(engine.dirty, (std::vector<MUINT32>{3}));
    EXPECT_EQ(s.m_ucPrimType & 0xF, 7u);
    EXPECT_EQ(s.m_uiRangeCount, 1u);
    EXPECT_EQ(s.m_pRanges, list.data() + 21);
    // The not-indexed form: {0, count} per range.
    s.m_pRanges = list.data();
    s.m_uiRangeCount = 4;
    s.m_ucRangeMode = 2 | 5 << 2;
    engine.layouts.clear();
    from = h->writer->m_puiWrite;
    ASSERT_TRUE(s.EmitTyped(0, 0, 0, 0, 0));
    EXPECT_EQ(Packets(from), (P{{0, 3}, {0, 6}, {0, 4}}));
    EXPECT_EQ(engine.layouts, (std::vector<MUINT32>{6}));
}

// Format 1: group headers map their mode through the primitive table.
TEST_F(Emitters, GroupsReadTheirHeadersInPassing) {
    // The current group (type 5) has one range left; then a group of mode 5
    // (type 6) with two ranges, then one of mode 4 (type 5).
    list = {0, 6, /*header*/ 5, 2, 6, 10, 12, 14, /*header*/ 4, 1, 20, 26};
    s.m_pRanges = list.data();
    s.m_uiRangeCount = 4;
    s.m_uiGroupLeft = 1;
    s.m_ucRangeMode = 1 | 5 << 6;
    s.m_uiLast = 1;
    const MUINT32* from = h->writer->m_puiWrite;
    ASSERT_TRUE(s.EmitGroups(0, 2, 1, 0, 0));
    EXPECT_EQ(Packets(from), (P{{0, 6}, {6, 10}}));
    EXPECT_EQ(engine.layouts, (std::vector<MUINT32>{6}));
    // The batch ended inside the group: one of its ranges is left, of type 6.
    EXPECT_EQ(s.m_uiRangeCount, 2u);
    EXPECT_EQ(s.m_uiGroupLeft, 1u);
    EXPECT_EQ((s.m_ucRangeMode >> 6) & 0xF, 6u);
    EXPECT_EQ(s.m_pRanges, list.data() + 6);
    EXPECT_TRUE(engine.dirty.empty());  // the next range is of the same type
    // The estimator with change counting: one change in the next two ranges.
    s.m_ucRangeFlags = 8;
    s.m_uiIndexed = 1;
    s.m_uiUnitSize = 2;
    MUINT32 k[4];
    s.EstimateGroups(&k[0], &k[1], &k[2], &k[3]);
    EXPECT_EQ(k[0], 3u * 1 + 5);
    EXPECT_EQ(k[1], 6u);
    EXPECT_EQ(k[2], 3u * 1 * 2 + 7 * 2);
    EXPECT_EQ(k[3], 8u * 2);
}

// A 16-bit index buffer: the end of 3 indices is the dword after the
// second with the half flag (aligned base + 10), of 4 the aligned base + 8;
// 4-byte indices end at 4 x s.
TEST_F(Emitters, IndexBufferEnds) {
    DmaTagRecord record;
    record.m_uiBaseAddress = 0x100000;
    s.m_oIndexAddress = SurfaceAddress::OfResource(&record, 0x102);
    struct Row {
        MUINT8 size;
        MUINT32 n, end;
    };
    for (const Row& r : {Row{2, 3, 0x100 + 10}, Row{2, 4, 0x100 + 8}, Row{4, 3, 0x100 + 12}}) {
        SCOPED_TRACE(r.n);
        s.m_ucIndexSize = r.size;
        const MUINT32 patches = h->writer->PatchesUsed();
        const MUINT32* from = h->writer->m_puiWrite;
        ASSERT_TRUE(r.size == 4 ? s.EmitIndexBuffer32(0, 0, 0, r.n, 0) : s.EmitIndexBuffer16(0, 0, 0, r.n, 0));
        const std::vector<std::uint32_t> w = Words(from);
        ASSERT_EQ(w.size(), 3u);
        EXPECT_EQ(w[0], r.size == 4 ? 0x07000001u : 0x06000001u);
        ASSERT_EQ(h->writer->PatchesUsed(), patches + 2);
        const auto* p = h->writer->Patches() + patches;
        EXPECT_EQ(p[0].uiPatchType, 44u);
        EXPECT_EQ(p[0].uiAddend, 0x102u);
        EXPECT_EQ(p[1].uiPatchType, 45u);
        EXPECT_EQ(p[1].uiAddend, r.end);
    }
}

// Typed ranges over an index buffer: each range's packet from its index
// position to its end, the stream address rebuilt per range.
TEST_F(Emitters, TypedIndexBufferRanges) {
    DmaTagRecord record;
    record.m_uiBaseAddress = 0x200000;
    s.m_oIndexAddress = SurfaceAddress::OfResource(&record, 0x40);
    list = {100, 3, 4, 0, 2, 0, 5, 200, 5, 8, 0, 2, 0, 5};
    s.m_pRanges = list.data();
    s.m_uiRangeCount = 2;
    s.m_ucRangeMode = 2 | 5 << 2;
    s.m_uiLast = 1;
    s.m_ucIndexSize = 2;
    engine.slot = 1;
    const MUINT32 patches = h->writer->PatchesUsed();
    ASSERT_TRUE(s.EmitTypedIndexBuffer16(1, 0, 0, 0, 0));  // merging: aligned sizes
    ASSERT_EQ(h->writer->PatchesUsed(), patches + 4);
    const auto* p = h->writer->Patches() + patches;
    EXPECT_EQ(p[0].uiAddend, 0x40u);       // index 0
    EXPECT_EQ(p[1].uiAddend, 0x40u + 8);   // end 4
    EXPECT_EQ(p[2].uiAddend, 0x40u + 8);   // index 4
    EXPECT_EQ(p[3].uiAddend, 0x40u + 24);  // end 12
    EXPECT_EQ(engine.addresses, (std::vector<MUINT32>{100, 200}));
    EXPECT_EQ(engine.streamDirty, 1u);
}

TEST_F(Emitters, ChoosersAndEstimators) {
    // Five ranges that all fit: the batch still ends after the fourth.
    Format0({0, 4, 4, 8, 8, 12, 12, 16, 16, 20});
    s.ChooseRanges(1000);
    EXPECT_EQ(s.m_uiLast, 3u);
    // A tight budget: {0,6} then a new run {8, 10}: 6 + pad 2 + 2 reaches 10.
    Format0({0, 6, 8, 10, 20, 24, 30, 34});
    s.ChooseRanges(10);
    EXPECT_EQ(s.m_uiLast, 0u);
    EXPECT_EQ(s.m_uiPad, 4u);
    // No budget or no ranges: nothing.
    s.ChooseRanges(0);
    EXPECT_EQ(s.m_uiLast, 0u);
    // Typed: counts 3, 6, 4 with paddings 1, 2, 0: 3+1, 9+3 = 12 passes 10
    // by 2, so 6 - 2 = 4 bytes of the second range still fit.
    list = {0, 3, 4, 0, 2, 0, 5, 3, 6, 8, 0, 2, 0, 5, 9, 4, 4, 0, 2, 0, 5};
    s.m_pRanges = list.data();
    s.m_uiRangeCount = 3;
    s.m_ucRangeMode = 2 | 5 << 2;
    EXPECT_EQ(s.ChooseTyped(10), 4u);
    EXPECT_EQ(s.ChooseTyped(100), 0u);
    // Estimates of a typed batch of three ranges.
    s.m_uiLast = 2;
    s.m_uiIndexed = 1;
    s.m_uiUnitSize = 1;
    MUINT32 k[4];
    s.EstimateTyped(&k[0], &k[1], &k[2], &k[3], 1);
    EXPECT_EQ(k[0], 14u);
    EXPECT_EQ(k[1], 6u);
    EXPECT_EQ(k[2], 6u);
    EXPECT_EQ(k[3], 4u);
    s.EstimateRanges(&k[0], &k[1], &k[2], &k[3]);
    EXPECT_EQ(k[0], 6u);
    EXPECT_EQ(k[2], 6u);
}

// A writer without a buffer: nothing is written and the emitter answers 0.
TEST_F(Emitters, NoRoomWritesNothing) {
    Format0({0, 6, 6, 10});
    h->writer->DropBuffer();
    EXPECT_FALSE(s.EmitRanges(0, 0, 1, 0, 0));
    EXPECT_EQ(s.m_uiRangeCount, 2u);
    EXPECT_FALSE(s.EmitSingleRange(0, 0, 1, 5, 0));
}

}  // namespace
