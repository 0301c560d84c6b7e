// The client index rewriters: strips, fans and loops cut into batches
// describe the same primitives, winding included, as the unsplit draw under
// the GL rules; widened 8-bit indices; the remap list; restart indices; the
// bounds of a remap batch.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shader/setup/RsDrawSubmitter.h"
#include "tests/shader_setup/RewriterDraw.h"

namespace {

using rewriter::Draw;
using rewriter::Prim;
using rewriter::Primitives;

std::vector<MUINT16> Iota16(MUINT32 n) {
    std::vector<MUINT16> v(n);
    for (MUINT32 i = 0; i < n; ++i) v[i] = static_cast<MUINT16>(10 + 3 * i);
    return v;
}

// Batches of an even count of strip triangles keep the strip's winding;
// fans keep their centre; line strips join up.
TEST(IndexRewriters, SplitDrawsDescribeTheSamePrimitives) {
    struct Row {
        MUINT32 type, count, firstBatch, batch;
    };
    const Row rows[] = {{6, 14, 6, 6}, {6, 20, 8, 4}, {7, 11, 4, 5}, {7, 9, 3, 3}, {4, 10, 3, 4}, {4, 7, 7, 7}};
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "type " << r.type << " count " << r.count << " batch " << r.batch);
        const std::vector<MUINT16> idx = Iota16(r.count);
        Draw<MUINT16> d(r.type, idx);
        Prim got;
        std::vector<MUINT32> firstBatchOut;
        for (int b = 0; d.s.m_uiRemaining != 0 && b < 50; ++b) {
            // A continued batch carries the repeated vertices as well.
            const MUINT32 n = b == 0 ? r.firstBatch : r.batch + 2;
            const std::vector<MUINT32> w = d.template Batch<MUINT16>(&RsDrawSubmitter::RewriteIndices16, n);
            if (b == 0) firstBatchOut = w;
            const Prim p = Primitives(r.type, w);
            got.insert(got.end(), p.begin(), p.end());
        }
        EXPECT_EQ(d.s.m_uiRemaining, 0u);
        EXPECT_EQ(got, Primitives(r.type, std::vector<MUINT32>(idx.begin(), idx.end())));
        EXPECT_EQ(firstBatchOut.size(), r.firstBatch);
    }
}

TEST(IndexRewriters, StripContinuationRepeatsTheLastTwoVertices) {
    Draw<MUINT16> d(6, Iota16(10));
    EXPECT_EQ(d.Batch<MUINT16>(&RsDrawSubmitter::RewriteIndices16, 6), (std::vector<MUINT32>{10, 13, 16, 19, 22, 25}));
    EXPECT_EQ(d.s.m_uiPad, 2u);
    EXPECT_EQ(d.Batch<MUINT16>(&RsDrawSubmitter::RewriteIndices16, 6), (std::vector<MUINT32>{22, 25, 28, 31, 34, 37}));
}

TEST(IndexRewriters, FanRepeatsItsCentreAndTheLastVertex) {
    Draw<MUINT16> d(7, Iota16(8));
    EXPECT_EQ(d.Batch<MUINT16>(&RsDrawSubmitter::RewriteIndices16, 4), (std::vector<MUINT32>{10, 13, 16, 19}));
    EXPECT_EQ(d.Batch<MUINT16>(&RsDrawSubmitter::RewriteIndices16, 4), (std::vector<MUINT32>{10, 19, 22, 25}));
}

// A line loop drawn as a line strip ends with the loop's first index, also
// when it took several batches.
TEST(IndexRewriters, ClosedLoopEndsWithItsFirstIndex) {
    for (MUINT32 batch : {8u, 3u}) {
        SCOPED_TRACE(batch);
        const std::vector<MUINT16> idx = Iota16(5);
        Draw<MUINT16> d(4, idx);
        d.s.m_uiCloseLoop = 1;
        Prim got;
        std::vector<MUINT32> last;
        for (int b = 0; d.s.m_uiRemaining != 0 && b < 10; ++b) {
            last = d.Batch<MUINT16>(&RsDrawSubmitter::RewriteIndices16, b == 0 ? batch : batch + 1);
            const Prim p = Primitives(4, last);
            got.insert(got.end(), p.begin(), p.end());
        }
        EXPECT_EQ(last.back(), 10u);
        EXPECT_EQ(got, Primitives(4, std::vector<MUINT32>(idx.begin(), idx.end()), true));
    }
}

TEST(IndexRewriters, EightBitIndicesAreWidened) {
    const std::vector<MUINT8> idx = {1, 2, 3};
    Draw<MUINT8> d(5, idx);
    EXPECT_EQ(d.Batch<MUINT16>(&RsDrawSubmitter::RewriteIndices8, 3), (std::vector<MUINT32>{1, 2, 3}));
    EXPECT_EQ(d.s.m_uiPad, 1u);
    MUINT16 pad;
    std::memcpy(&pad, d.out.data() + 6, 2);
    EXPECT_EQ(pad, 0u);
}

TEST(IndexRewriters, ThirtyTwoBitIndicesAndIndicesAlreadyInPlace) {
    const std::vector<MUINT32> idx = {70000, 5, 90000};
    Draw<MUINT32> d(5, idx);
    EXPECT_EQ(d.Batch<MUINT32>(&RsDrawSubmitter::RewriteIndices32, 3), (std::vector<MUINT32>{70000, 5, 90000}));
    // Bit 2 of the draw flags: the non-restart rewriters leave everything.
    Draw<MUINT32> e(5, idx);
    e.s.m_ucDrawFlags = 4;
    EXPECT_TRUE(e.Batch<MUINT32>(&RsDrawSubmitter::RewriteIndices32, 3).empty());
    EXPECT_EQ(e.s.m_uiRemaining, 3u);
}

// Remap mode: each distinct source index once in the output, the output
// vertex of every index in the remap list (after the two prefix slots).
TEST(IndexRewriters, RemapListsEachSourceIndexOnce) {
    const std::vector<MUINT16> idx = {5, 7, 5};
    Draw<MUINT16> d(12, idx);  // a type without repeated vertices
    std::vector<RsDrawSubmitter::HashEntry> hash(8);
    std::vector<MUINT16> remap(16);
    d.s.m_pHash = hash.data();
    d.s.m_uiHashSize = 8;
    d.s.m_pRemap = remap.data();
    d.s.m_uiVertexBudget = 100;
    d.s.m_uiMaxVertices = 100;
    d.s.m_uiPad = 4;  // base = 0 + 4
    EXPECT_EQ(d.Batch<MUINT16>(&RsDrawSubmitter::RewriteIndices16, 3, 1), (std::vector<MUINT32>{5, 7}));
    EXPECT_EQ(std::vector<MUINT16>(remap.begin(), remap.begin() + 5), (std::vector<MUINT16>{4, 5, 6, 7, 6}));
    EXPECT_EQ(d.s.m_pRemap, remap.data() + 5);
    EXPECT_EQ(d.s.m_uiConsumed, 3u);
    EXPECT_EQ(d.s.m_uiRemaining, 0u);
    EXPECT_EQ(d.s.m_uiHashStamp, 1u);
}

// The remap batch's bounds: the vertex numbers left, and a budget already
// spent (2 x budget below the consumed count) taking nothing, not wrapping.
TEST(IndexRewriters, RemapBoundsDoNotWrap) {
    std::vector<MUINT16> idx = {1, 2, 1, 3, 4, 5, 6};
    struct Row {
        MUINT32 budget, consumed, maxVertices, taken;
    };
    // v starts at 2. Three vertex numbers left: 1, 2, the reused 1 (which
    // does not count) and 3. Four left: 1, 2, 1, 3 and 4.
    for (const Row& r : {Row{100, 0, 5, 4}, Row{100, 0, 6, 5}, Row{1, 5, 100, 0}, Row{100, 0, 1, 0}}) {
        SCOPED_TRACE(r.maxVertices * 1000 + r.budget);
        Draw<MUINT16> d(12, idx);
        std::vector<RsDrawSubmitter::HashEntry> hash(16);
        std::vector<MUINT16> remap(32);
        d.s.m_pHash = hash.data();
        d.s.m_uiHashSize = 16;
        d.s.m_pRemap = remap.data();
        d.s.m_uiVertexBudget = r.budget;
        d.s.m_uiConsumed = r.consumed;
        d.s.m_uiMaxVertices = r.maxVertices;
        d.Batch<MUINT16>(&RsDrawSubmitter::RewriteIndices16, 7, 1);
        EXPECT_EQ(7 - d.s.m_uiRemaining, r.taken);
    }
}

// A restart index ends the batch's copy; the next batch starts a new
// primitive after it.
TEST(IndexRewriters, RestartIndexStartsANewPrimitive) {
    const std::vector<MUINT16> idx = {0, 1, 2, 0xFFFF, 3, 4, 5};
    Draw<MUINT16> d(6, idx);
    EXPECT_EQ(d.Batch<MUINT16>(&RsDrawSubmitter::RewriteIndices16Restart, 7), (std::vector<MUINT32>{0, 1, 2}));
    EXPECT_EQ(d.s.m_uiFreshStart, 1u);
    EXPECT_EQ(d.s.m_uiRemaining, 3u);
    EXPECT_EQ(d.Batch<MUINT16>(&RsDrawSubmitter::RewriteIndices16Restart, 3), (std::vector<MUINT32>{3, 4, 5}));
    EXPECT_EQ(d.s.m_uiRemaining, 0u);
    // The 32-bit restart value, met as a repeated vertex: nothing written for it.
    const std::vector<MUINT32> wide = {7, 0xFFFFFFFFu, 8, 9, 10};
    Draw<MUINT32> e(6, wide);
    e.s.m_pSecondSaved = reinterpret_cast<const MUINT8*>(wide.data() + 1);
    EXPECT_EQ(e.Batch<MUINT32>(&RsDrawSubmitter::RewriteIndices32Restart, 5), (std::vector<MUINT32>{7}));
    EXPECT_EQ(e.s.m_uiFreshStart, 1u);
    EXPECT_EQ(e.s.m_pSource, reinterpret_cast<const MUINT8*>(wide.data() + 2));
    EXPECT_EQ(e.Batch<MUINT32>(&RsDrawSubmitter::RewriteIndices32Restart, 3), (std::vector<MUINT32>{8, 9, 10}));
}

}  // namespace
