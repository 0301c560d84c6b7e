// The draw packet builder: minimum counts, batches and the draw packets of
// ranges, strips, fans, closed strips and indexed draws.
#include <array>
#include <cstring>
#include <vector>

#include "testbed/render/StreamDecoder.h"
#include "tests/rsdraw/DrawFixture.h"

namespace {

using rdtest::DrawTest;
using rdtest::Words;
using W = std::vector<std::uint32_t>;

// GL modes of the draw inputs' list form.
constexpr MUINT32 kModeLineStrip = 3, kModeStrip = 5, kModeFan = 6;

struct MinimumCase {
    MUINT32 type, count;
    bool drawn;
};

class MinimumCounts : public DrawTest, public ::testing::WithParamInterface<MinimumCase> {};

TEST_P(MinimumCounts, TooFewElementsDrawNothingAndSucceed) {
    const MinimumCase& k = GetParam();
    MakeDraw();
    C().SetPrimitiveType(k.type);
    const MUINT32 ranges[2] = {0, k.count};
    const MUINT32* from = Mark();
    EXPECT_TRUE(E().DrawB(ranges, 1));
    EXPECT_EQ(!DrawPackets(Packets(from)).empty(), k.drawn);
}

INSTANTIATE_TEST_SUITE_P(Types, MinimumCounts,
                         ::testing::Values(MinimumCase{0, 1, true}, MinimumCase{1, 1, true}, MinimumCase{2, 1, false},
                                           MinimumCase{2, 2, true}, MinimumCase{11, 1, false}, MinimumCase{14, 2, true},
                                           MinimumCase{5, 2, false}, MinimumCase{5, 3, true}, MinimumCase{6, 2, false},
                                           MinimumCase{9, 2, false}, MinimumCase{13, 3, true},
                                           MinimumCase{12, 2, false}));

TEST_F(DrawTest, AStripSplitAcrossBatchesRestartsTwoVerticesBack) {
    // The pipeline's output buffer holds 0x80000 / (16 * 4 + 4) vertices,
    // rounded down to 64: 7,680 a batch.
    MakeDraw(6, 0, 8100);
    C().SetPrimitiveType(RsDrawEngine::kModeToType[kModeStrip]);
    const MUINT32 ranges[2] = {0, 8000};
    const MUINT32* from = Mark();
    ASSERT_TRUE(E().DrawB(ranges, 1));
    auto draws = DrawPackets(Packets(from));
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].header, kPacketRange);
    EXPECT_EQ(draws[0].data, (W{0, 7680}));
    // 320 left plus the two that continue the strip; the batch's padding
    // draws no vertex past the end of the draw.
    EXPECT_EQ(draws[1].data, (W{7678, 8000}));
}

// GL's fan: the first vertex is the centre of every triangle and each later
// vertex is drawn once. Drawn whole, the fan is one range from its first
// vertex, which the board takes as the centre; a fan of four is no special
// case.
TEST_F(DrawTest, AFanDrawnWholeIsOneRangeFromItsCentre) {
    MakeDraw();
    C().SetPrimitiveType(RsDrawEngine::kModeToType[kModeFan]);
    for (const MUINT32 s : {10u, 3u, 0u}) {
        for (const MUINT32 n : {6u, 4u, 3u}) {
            const MUINT32 ranges[2] = {s, s + n};
            const MUINT32* from = Mark();
            ASSERT_TRUE(E().DrawB(ranges, 1));
            auto draws = DrawPackets(Packets(from));
            ASSERT_EQ(draws.size(), 1u) << s << " " << n;
            EXPECT_EQ(draws[0].header, kPacketRange);
            EXPECT_EQ(draws[0].data, (W{s, s + n})) << s << " " << n;
        }
    }
}

// A fan cut into two batches: the second re-sends the last two vertices of
// the first; its list names the centre and the rim from the first batch's
// last vertex on, and the range right after it continues the fan, so every
// vertex of the draw is named once past the centre and none outside it.
TEST_F(DrawTest, AFanSplitAcrossBatchesKeepsItsCentre) {
    MakeDraw(6, 0, 8100);
    C().SetPrimitiveType(RsDrawEngine::kModeToType[kModeFan]);
    const MUINT32 ranges[2] = {0, 8000};
    const MUINT32* from = Mark();
    ASSERT_TRUE(E().DrawB(ranges, 1));
    auto draws = DrawPackets(Packets(from));
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].header, kPacketRange);
    EXPECT_EQ(draws[0].data, (W{0, 7680}));
    EXPECT_EQ(draws[1].header, kPacketVertices);
    EXPECT_EQ(draws[1].data, (W{0, 7679, 7680, 7681}));
    EXPECT_EQ(draws[2].header, kPacketRange);
    EXPECT_EQ(draws[2].data, (W{7682, 8000}));
}

struct TailCase {
    MUINT32 count;
    std::vector<Words> packets;
};

class LineStripTail : public DrawTest, public ::testing::WithParamInterface<TailCase> {};

// The last batch of a type-4 range draw closes with the closing packets: a
// range of whole groups of four, then the rest padded with vertex 0.
TEST_P(LineStripTail, ClosingPacketsInsteadOfARange) {
    const TailCase& k = GetParam();
    MakeDraw();
    C().SetPrimitiveType(RsDrawEngine::kModeToType[kModeLineStrip]);
    const MUINT32 ranges[2] = {0, k.count};
    const MUINT32* from = Mark();
    ASSERT_TRUE(E().DrawB(ranges, 1));
    auto draws = DrawPackets(Packets(from));
    ASSERT_EQ(draws.size(), k.packets.size());
    for (size_t i = 0; i < draws.size(); ++i) {
        EXPECT_EQ(draws[i].header, k.packets[i].header) << i;
        EXPECT_EQ(draws[i].data, k.packets[i].data) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, LineStripTail,
                         ::testing::Values(TailCase{6, {{kPacketRange, {0, 4}}, {kPacketVertices, {4, 5, 0, 0}}}},
                                           TailCase{3, {{kPacketVertices, {0, 1, 2, 0}}}},
                                           TailCase{8, {{kPacketRange, {0, 8}}, {kPacketVertices, {0, 0, 0, 0}}}}));

TEST_F(DrawTest, OnlyTheLastOfSeveralMainPassesIsDrawnWhenTheMultiPassWordIsClear) {
    MakeDraw();
    C().SetPrimitiveType(5);
    const MUINT32 ranges[2] = {0, 12};
    ASSERT_TRUE(E().DrawB(ranges, 1));
    E().CurrentPipeline()->Draw().uiMainPassCount = 2;
    for (MUINT32 word : {1u, 0u}) {
        h->config->Word(RsDeviceConfig::kMultiPass) = word;
        const MUINT32* from = Mark();
        ASSERT_TRUE(E().DrawB(ranges, 1));
        EXPECT_EQ(DrawPackets(Packets(from)).size(), word == 1 ? 2u : 1u) << word;
        // The pass emitted last is pass 1 either way.
        EXPECT_EQ(E().LastSerials()[1], E().CurrentPipeline()->VertexPasses().aRecords[1].oRecord.uiCacheStamp);
    }
}

// Indexed draws: the fixture's index buffer and the fetch record's index size.
class IndexedDraw : public DrawTest {
protected:
    void MakeIndexed(const std::vector<std::uint16_t>& idx, MUINT32 vertices = 64, MUINT32 extended = 0) {
        MakeDraw(6, extended, vertices);
        std::vector<std::uint32_t> words((idx.size() + 1) / 2, 0);
        for (size_t i = 0; i < idx.size(); ++i) words[i / 2] |= std::uint32_t(idx[i]) << (16 * (i & 1));
        indices = tb::render::NewResource(tb::render::ResourceKind::Buffer, 0);
        indices->SetWords(words);
        indices->levels[0].resize(idx.size() * 2);
        C().SetIndexSource(indices);
        C().SetPrimitiveType(5);
        C().SetIndexSize(2);
    }
    // An indexed draw of `count` indices running backwards through as many
    // vertices, which are client data (fetched by the CPU through the
    // indices) whose x is the vertex's number.
    void MakeBackwardClientIndices(MUINT32 count, std::vector<std::uint16_t>* idx) {
        idx->resize(count);
        for (MUINT32 i = 0; i < count; ++i) (*idx)[i] = static_cast<std::uint16_t>(count - 1 - i);
        MakeIndexed(*idx, count);
        clientVertices.assign(4 * size_t(count), 0.0f);
        for (MUINT32 i = 0; i < count; ++i) clientVertices[4 * i] = float(i);
        ASSERT_TRUE(C().SetStreamClientData(0, clientVertices.data(), 16, MUINT32(clientVertices.size() * 4)));
    }
    std::vector<float> clientVertices;
    // The data block (0x24) and index packets among `all`.
    static std::vector<Words> Indexed(const std::vector<Words>& all) {
        std::vector<Words> out;
        for (const Words& p : all) {
            const std::uint32_t op = (p.header >> 24) & ~0x40u;
            if (op == 0x24 || op == 0x26 || op == 0x27) out.push_back(p);
        }
        return out;
    }
};

TEST_F(IndexedDraw, IndicesAreCopiedIntoTheStreamAheadOfTheirPacket) {
    MakeIndexed({0, 1, 2, 2, 1, 3});
    DrawSubRecord rec[1] = {{0, 6, 0, 0, 2, 0, 5}};
    const MUINT32* from = Mark();
    ASSERT_TRUE(E().DrawA(rec, 1));
    auto packets = Indexed(Packets(from));
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].header, 0x24000003u);
    // Six indices padded to eight with the last one.
    EXPECT_EQ(packets[0].data, (W{0x00010000, 0x00020002, 0x00030001, 0x00030003}));
    EXPECT_EQ(packets[1].header, kPacketIndex16);
    EXPECT_EQ(packets[1].data.size(), 2u);
    EXPECT_EQ(indices->notifies.front(), kUseBegin);
    EXPECT_EQ(indices->notifies.back(), kUseEnd);
    EXPECT_EQ(indices->unlocks, indices->locks);
}

TEST_F(IndexedDraw, AnIndexedFanCopiesItsIndicesAheadOfItsPacket) {
    MakeIndexed({0, 1, 2, 3, 4, 5});
    const MUINT32 fan = RsDrawEngine::kModeToType[kModeFan];
    C().SetPrimitiveType(fan);
    DrawSubRecord rec[1] = {{0, 6, 0, 0, 2, 0, fan}};
    const MUINT32* from = Mark();
    ASSERT_TRUE(E().DrawA(rec, 1));
    auto packets = Indexed(Packets(from));
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].header, 0x24000003u);
    EXPECT_EQ(packets[0].data, (W{0x00010000, 0x00030002, 0x00050004, 0x00050005}));
    EXPECT_EQ(packets[1].header, kPacketIndex16);
}

// On a level-6 device a restart index (0xFFFF) in a strip of client indices
// ends the batch's copy there, its slots left repeat the last index (the
// triangles they form are empty), and the next batch starts a new strip after
// it with no vertex repeated. The OpenGL side's device (extended constants)
// has no restart index: 0xFFFF is copied like any other, a vertex far past
// the others: the batch ends before it, and the triangle that reaches it
// (wider than the store; the board refuses it) is the next batch's.
TEST_F(IndexedDraw, ARestartIndexEndsTheStripOnALevel6Device) {
    const std::vector<std::uint16_t> idx = {0, 1, 2, 3, 0xFFFF, 4, 5, 6};
    for (MUINT32 extended : {0u, 1u}) {
        SCOPED_TRACE(extended);
        if (h != nullptr) {
            TearDown();
            h = nullptr;
        }
        MakeIndexed(idx, 64, extended);
        C().SetPrimitiveType(6);
        DrawSubRecord rec[1] = {{0, 8, 0, 0, 2, 0, 6}};
        const MUINT32* from = Mark();
        ASSERT_TRUE(E().DrawA(rec, 1));
        std::vector<Words> blocks;
        for (const Words& p : Indexed(Packets(from)))
            if ((p.header >> 24) == 0x24) blocks.push_back(p);
        if (extended == 0) {
            // The second batch's lowest vertex is 4: its output passes read
            // the store from there, through a copy of its indices less 4.
            ASSERT_EQ(blocks.size(), 3u);
            EXPECT_EQ(blocks[0].data, (W{0x00010000, 0x00030002, 0x00030003, 0x00030003}));
            EXPECT_EQ(blocks[1].data, (W{0x00050004, 0x00060006}));
            EXPECT_EQ(blocks[2].data, (W{0x00010000, 0x00020002}));
        } else {
            ASSERT_EQ(blocks.size(), 3u);
            EXPECT_EQ(blocks[0].data, (W{0x00010000, 0x00030002}));
            EXPECT_EQ(blocks[1].data, (W{0x00030002, 0x0004FFFF, 0x00060005, 0x00060006}));
            EXPECT_EQ(blocks[2].data, (W{0x00010000, 0x0002FFFD, 0x00040003, 0x00040004}));
        }
    }
}

// Every index packet names, as the board reads its end word (whole dwords
// from the aligned start, bit 1 an end in the middle of the last one), the
// indices of its batch in the data block written for it, and no more: the
// main passes the batch padded to a multiple of four with its last index.
// A continued strip's second batch repeats the two indices its primitive
// takes over.
TEST_F(IndexedDraw, EachIndexPacketNamesTheIndicesItsBlockHolds) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> idx;
        MUINT32 type, extended;
        std::vector<std::uint32_t> named;  // per index packet, in order
    };
    const Case cases[] = {
        {"a triangle of 3 indices", {0, 1, 2}, 5, 0, {4}},
        {"a strip of 4 indices", {0, 1, 2, 3}, 6, 0, {4}},
        // Index 0xFFFF (no restart index on this device) takes the strip past
        // the vertex store: the second batch starts two indices back, six
        // indices padded to eight.
        {"a continued strip", {0, 1, 2, 3, 0xFFFF, 4, 5, 6}, 6, 1, {4, 8}},
        // Type 4 uncut pads to one short of a multiple of four: an odd count,
        // whose end lies in the middle of the block's last dword.
        {"type 4 of 4 indices", {0, 1, 2, 3}, 4, 0, {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (h != nullptr) {
            TearDown();
            h = nullptr;
        }
        MakeIndexed(c.idx, 64, c.extended);
        C().SetPrimitiveType(c.type);
        DrawSubRecord rec[1] = {{0, MUINT32(c.idx.size()), 0, 0, 2, 0, c.type}};
        const MUINT32* from = Mark();
        ASSERT_TRUE(E().DrawA(rec, 1));
        // The blocks in the order written, and the index packets; the n-th
        // address an index packet starts at is the n-th block's.
        std::vector<Words> blocks;
        std::vector<std::uint32_t> starts, named;
        for (const Words& p : Indexed(Packets(from))) {
            if ((p.header >> 24) == 0x24) {
                blocks.push_back(p);
                continue;
            }
            ASSERT_EQ(p.header & ~kPacketFetchFlag, kPacketIndex16);
            ASSERT_EQ(p.data.size(), 2u);
            const std::uint32_t begin = p.data[0], word = p.data[1];
            const std::uint32_t end = (word & ~3u) - ((word & 2) != 0 ? 2 : 0);
            ASSERT_EQ(word & 1, 0u) << "starts at a dword";
            ASSERT_GE(end, begin);
            size_t k = 0;
            while (k < starts.size() && starts[k] != begin) ++k;
            if (k == starts.size()) starts.push_back(begin);
            ASSERT_LT(k, blocks.size()) << "a packet with no block of its own before it";
            EXPECT_LE(end - begin, 4 * blocks[k].data.size()) << "past the block at 0x" << std::hex << begin;
            named.push_back((end - begin) / 2);
        }
        EXPECT_EQ(named, c.named);
    }
}

TEST_F(IndexedDraw, ABatchOfSevenListIndicesRewindsOverTheIncompleteTriangle) {
    MakeIndexed({0, 1, 2, 3, 4, 5, 6});
    DrawSubRecord rec[1] = {{0, 7, 0, 0, 2, 0, 5}};
    ASSERT_TRUE(E().DrawA(rec, 1));
    const DrawRecord& d = *E().Builder()->GetDrawRecord();
    ASSERT_NE(E().Builder()->MarkCount(), 0u) << "the indexed output-pass flag needs the mark table";
    EXPECT_EQ(E().Builder()->pbIndexCursor - d.pbIndexData, 6 * 2) << "rewound by 7 mod 3 indices";
    EXPECT_EQ(E().Builder()->uiBatchCount, 6u);
    EXPECT_EQ(E().Builder()->uiRemaining, 0u);
}

TEST_F(IndexedDraw, IndicesBeyondTheBufferReadZero) {
    // Six indices asked of a buffer of five: the draw is flagged and goes on,
    // and the sixth index copied is 0, not what lies after the buffer.
    MakeIndexed({1, 2, 3, 4, 5});
    DrawSubRecord rec[1] = {{0, 6, 0, 0, 2, 0, 5}};
    const MUINT32* from = Mark();
    ASSERT_TRUE(E().DrawA(rec, 1));
    EXPECT_EQ(E().Builder()->GetDrawRecord()->bOutOfRange, 1u);
    auto packets = Indexed(Packets(from));
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].data[2], 0x00000005u);
    EXPECT_EQ(packets[1].header, kPacketIndex16);
}

TEST_F(DrawTest, RangeDrawsStampTheirStreamsAndEndTheirUse) {
    MakeDraw();
    C().SetPrimitiveType(5);
    const MUINT32 ranges[2] = {0, 12};
    ASSERT_TRUE(E().DrawB(ranges, 1));
    ASSERT_EQ(stream->stamps.size(), 1u);
    EXPECT_EQ(stream->stamps[0], h->writer->GetNextTag());
    EXPECT_EQ(stream->notifies, (std::vector<std::uint32_t>{kUseBegin, kUseEnd}));
    // System-memory streams are not stamped.
    stream->memoryKind = 1;
    ASSERT_TRUE(E().DrawB(ranges, 1));
    EXPECT_EQ(stream->stamps.size(), 1u);
}

// The testbed's stream decoder reads what a draw wrote: register packets as
// writes (the primitive setup among them) and draw packets as draws.
TEST_F(IndexedDraw, TheStreamDecoderListsSetupAndDrawPackets) {
    MakeIndexed({0, 1, 2, 2, 1, 3});
    DrawSubRecord rec[1] = {{0, 6, 0, 0, 2, 0, 5}};
    const MUINT32* from = Mark();
    ASSERT_TRUE(E().DrawA(rec, 1));
    const MUINT32 ranges[2] = {0, 12};
    ASSERT_TRUE(E().DrawB(ranges, 1));
    const std::vector<std::uint32_t> words = h->WrittenSince(from);
    tb::render::StreamDecoder dec;
    ASSERT_TRUE(dec.DecodeWords(words.data(), words.size())) << dec.Error();
    const auto& draws = dec.Draws();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].header, 0x24000003u);
    EXPECT_EQ(draws[1].header, kPacketIndex16);
    EXPECT_EQ(draws[2].header, kPacketRange);
    EXPECT_EQ(draws[2].data, (W{0, 12}));
    // The setup packet's first lane group: registers 0x22 and 0x6A.
    EXPECT_FALSE(dec.Writes(0x6A).empty());
    EXPECT_NE(dec.Listing(0, 0xFFFFFFFFu).find("draw 23000001: 0 12"), std::string::npos);
}

}  // namespace

namespace {

// n vertices of four floats, each holding its own number in its first
// component, so that what a batch draws tells which vertices it took.
std::vector<float> NumberedVertices(MUINT32 n) {
    std::vector<float> v(4 * size_t(n));
    for (MUINT32 i = 0; i < n; ++i) v[4 * size_t(i)] = float(i);
    return v;
}

// The first component of every vertex the range packets of a CPU-fetched
// draw name, read from the data block (the batch's copy) before each range,
// in the order drawn; `batches` counts the ranges, `starts` (when given)
// takes where each range's vertices begin in `drawn`. A range outside its
// block fails the test.
void DrawnFromBlocks(const std::vector<Words>& packets, std::vector<float>* drawn, MUINT32* batches,
                     std::vector<size_t>* starts = nullptr) {
    std::vector<std::uint32_t> block;
    for (const Words& p : packets) {
        const std::uint32_t op = (p.header >> 24) & ~0x40u;
        if (op == 0x24) block = p.data;
        if (op != 0x23) continue;
        ++*batches;
        if (starts != nullptr) starts->push_back(drawn->size());
        ASSERT_EQ(p.data.size(), 2u);
        ASSERT_LE(p.data[0], p.data[1]);
        ASSERT_LE(std::uint64_t{p.data[1]} * 4, block.size()) << "the range lies within the batch's copy";
        for (std::uint32_t v = p.data[0]; v < p.data[1]; ++v) {
            float x;
            std::memcpy(&x, &block[4 * v], 4);
            drawn->push_back(x);
        }
    }
}

// A CPU-fetched draw longer than a batch: each batch copies its own
// vertices into its data block, and its range packet names the block's
// vertices from its first, so the vertices drawn are the draw's, each once
// and in order, whatever the draw's first vertex.
TEST_F(DrawTest, ACpuFetchedDrawCopiesEachBatchsOwnVerticesAndDrawsThemFromItsBlock) {
    MakeDraw();
    constexpr MUINT32 kFirst = 5, kCount = 9000;
    const std::vector<float> vertices = NumberedVertices(kFirst + kCount);
    ASSERT_TRUE(C().SetStreamClientData(0, vertices.data(), 16, MUINT32(vertices.size() * 4)));
    C().SetPrimitiveType(RsDrawEngine::kModeToType[0]);  // points: no vertex carried between batches
    const MUINT32 ranges[2] = {kFirst, kFirst + kCount};
    const MUINT32* from = Mark();
    ASSERT_TRUE(E().DrawB(ranges, 1));
    std::vector<float> drawn;
    MUINT32 batches = 0;
    ASSERT_NO_FATAL_FAILURE(DrawnFromBlocks(Packets(from), &drawn, &batches));
    EXPECT_GT(batches, 1u) << "the draw is longer than a batch";
    ASSERT_EQ(drawn.size(), kCount);
    for (MUINT32 i = 0; i < kCount; ++i) ASSERT_EQ(drawn[i], float(kFirst + i)) << i;
}

}  // namespace

namespace {

// The same for an indexed draw whose vertices are client data (fetched by
// the CPU through its indices): each batch copies the vertices of its own
// indices. The indices run backwards through as many vertices, so that no
// batch's indices repeat an earlier batch's.
TEST_F(IndexedDraw, ACpuFetchedIndexedDrawCopiesEachBatchsOwnIndices) {
    constexpr MUINT32 kCount = 9000, kVertices = kCount;
    std::vector<std::uint16_t> idx;
    ASSERT_NO_FATAL_FAILURE(MakeBackwardClientIndices(kCount, &idx));
    C().SetPrimitiveType(RsDrawEngine::kModeToType[0]);  // points
    DrawSubRecord rec[1] = {{0, kCount, 0, 0, kVertices, 0, RsDrawEngine::kModeToType[0]}};
    const MUINT32* from = Mark();
    ASSERT_TRUE(E().DrawA(rec, 1));
    std::vector<float> drawn;
    MUINT32 batches = 0;
    ASSERT_NO_FATAL_FAILURE(DrawnFromBlocks(Packets(from), &drawn, &batches));
    EXPECT_GT(batches, 1u) << "the draw is longer than a batch";
    ASSERT_EQ(drawn.size(), kCount);
    for (MUINT32 i = 0; i < kCount; ++i) ASSERT_EQ(drawn[i], float(idx[i])) << i;
}

// A CPU-fetched indexed strip longer than a batch: each batch after the
// first starts with the last two vertices of the one before, then copies
// the vertices of the indices that follow.
TEST_F(IndexedDraw, ACpuFetchedIndexedStripRepeatsTheLastTwoVerticesOfTheBatchBefore) {
    constexpr MUINT32 kCount = 9000, kVertices = kCount;
    std::vector<std::uint16_t> idx;
    ASSERT_NO_FATAL_FAILURE(MakeBackwardClientIndices(kCount, &idx));
    const MUINT32 strip = RsDrawEngine::kModeToType[kModeStrip];
    C().SetPrimitiveType(strip);
    DrawSubRecord rec[1] = {{0, kCount, 0, 0, kVertices, 0, strip}};
    const MUINT32* from = Mark();
    ASSERT_TRUE(E().DrawA(rec, 1));
    std::vector<float> drawn;
    std::vector<size_t> starts;
    MUINT32 batches = 0;
    ASSERT_NO_FATAL_FAILURE(DrawnFromBlocks(Packets(from), &drawn, &batches, &starts));
    ASSERT_GT(batches, 1u) << "the draw is longer than a batch";
    std::vector<float> own;
    for (size_t b = 0; b < starts.size(); ++b) {
        const size_t at = starts[b], end = b + 1 < starts.size() ? starts[b + 1] : drawn.size();
        if (b != 0) {
            ASSERT_GE(end - at, 3u);
            EXPECT_EQ(drawn[at], drawn[at - 2]) << "batch " << b;
            EXPECT_EQ(drawn[at + 1], drawn[at - 1]) << "batch " << b;
        }
        own.insert(own.end(), drawn.begin() + std::ptrdiff_t(b != 0 ? at + 2 : at),
                   drawn.begin() + std::ptrdiff_t(end));
    }
    ASSERT_EQ(own.size(), kCount);
    for (MUINT32 i = 0; i < kCount; ++i) ASSERT_EQ(own[i], float(idx[i])) << i;
}

// The triangles a CPU-fetched draw of triangles (type 5) or a fan (type 7)
// draws, batch by batch: each data block starts a batch, whose list and
// range packets name the block's vertices in the order drawn (a fan's
// first named vertex its centre). Each triangle is the first components of
// its vertices; one with two vertices alike (the padding of a short list)
// draws nothing and is left out.
using Triangle = std::array<float, 3>;
void BatchTriangles(const std::vector<Words>& packets, MUINT32 type, std::vector<std::vector<Triangle>>* batches) {
    std::vector<std::uint32_t> block;
    std::vector<float> named;
    const auto close = [&] {
        if (named.empty()) return;
        std::vector<Triangle> out;
        const size_t n = named.size();
        for (size_t i = 0; i + 2 < n; i += type == 5 ? 3 : 1) {
            const Triangle t = type == 5 ? Triangle{named[i], named[i + 1], named[i + 2]}
                                         : Triangle{named[0], named[i + 1], named[i + 2]};
            if (t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) out.push_back(t);
        }
        batches->push_back(out);
        named.clear();
    };
    const auto name = [&](std::uint32_t v) {
        ASSERT_LT(std::uint64_t{v} * 4, block.size()) << "a vertex within the batch's copy";
        float x;
        std::memcpy(&x, &block[4 * size_t{v}], 4);
        named.push_back(x);
    };
    for (const Words& p : packets) {
        const std::uint32_t op = (p.header >> 24) & ~0x40u;
        if (op == 0x24) {
            close();
            block = p.data;
        } else if (op == 0x22) {
            for (std::uint32_t v : p.data) ASSERT_NO_FATAL_FAILURE(name(v));
        } else if (op == 0x23) {
            ASSERT_EQ(p.data.size(), 2u);
            for (std::uint32_t v = p.data[0]; v < p.data[1]; ++v) ASSERT_NO_FATAL_FAILURE(name(v));
        }
    }
    close();
}

// A CPU-fetched fan longer than a batch: each batch after the first names
// the fan's centre, which its block holds in place of the first vertex it
// takes over, and the rim from the last vertex drawn on, so the triangles
// drawn are the fan's (centre, i, i + 1), each once and in order.
TEST_F(DrawTest, ACpuFetchedFanSplitAcrossBatchesKeepsItsCentre) {
    MakeDraw();
    constexpr MUINT32 kFirst = 5, kCount = 9000;
    const std::vector<float> vertices = NumberedVertices(kFirst + kCount);
    ASSERT_TRUE(C().SetStreamClientData(0, vertices.data(), 16, MUINT32(vertices.size() * 4)));
    C().SetPrimitiveType(RsDrawEngine::kModeToType[kModeFan]);
    const MUINT32 ranges[2] = {kFirst, kFirst + kCount};
    const MUINT32* from = Mark();
    ASSERT_TRUE(E().DrawB(ranges, 1));
    std::vector<std::vector<Triangle>> batches;
    ASSERT_NO_FATAL_FAILURE(BatchTriangles(Packets(from), 7, &batches));
    ASSERT_GT(batches.size(), 1u) << "the fan is longer than a batch";
    std::vector<Triangle> drawn;
    for (const auto& b : batches) drawn.insert(drawn.end(), b.begin(), b.end());
    ASSERT_EQ(drawn.size(), kCount - 2);
    for (MUINT32 i = 0; i + 2 < kCount; ++i)
        ASSERT_EQ(drawn[i], (Triangle{float(kFirst), float(kFirst + i + 1), float(kFirst + i + 2)})) << i;
}

// While the pixel passes hand each other values through the pixel link
// store (one entry a pixel), every batch holds one primitive, CPU-fetched
// ones too: a range of triangles, a fan (whose later batches name its
// centre) and triangles the CPU fetches through indices are drawn a
// triangle a batch, the draw's triangles in order (the two vertices left
// over after a range's last triangle make a batch that draws none).
TEST_F(IndexedDraw, UnderLinkedPixelPassesEachCpuFetchedBatchHoldsOneTriangle) {
    struct Case {
        const char* name;
        MUINT32 mode;
        bool indexed;
    };
    constexpr MUINT32 kCount = 8;
    for (const Case& c :
         {Case{"a range of triangles", 4, false}, Case{"a fan", kModeFan, false}, Case{"indexed triangles", 4, true}}) {
        SCOPED_TRACE(c.name);
        if (h != nullptr) {
            TearDown();
            h = nullptr;
        }
        std::vector<std::uint16_t> idx;
        ASSERT_NO_FATAL_FAILURE(MakeBackwardClientIndices(kCount - 2, &idx));
        // Six triangle-list indices, or a range of eight vertices.
        const MUINT32 type = RsDrawEngine::kModeToType[c.mode];
        C().SetPrimitiveType(type);
        clientVertices.assign(4 * size_t{kCount}, 0.0f);
        for (MUINT32 i = 0; i < kCount; ++i) clientVertices[4 * i] = float(i);
        ASSERT_TRUE(C().SetStreamClientData(0, clientVertices.data(), 16, MUINT32(clientVertices.size() * 4)));
        // A first draw builds the pipeline; its passes then hand on by pixel.
        const MUINT32 first[2] = {0, 3};
        ASSERT_TRUE(E().DrawB(first, 1));
        ASSERT_NE(E().CurrentPipeline(), nullptr);
        E().CurrentPipeline()->Draw().bPixelPassesLinked = 1;
        const MUINT32* from = Mark();
        std::vector<Triangle> want;
        if (c.indexed) {
            DrawSubRecord rec[1] = {{0, kCount - 2, 0, 0, kCount, 0, type}};
            ASSERT_TRUE(E().DrawA(rec, 1));
            for (MUINT32 i = 0; i + 2 < kCount - 2; i += 3)
                want.push_back(Triangle{float(idx[i]), float(idx[i + 1]), float(idx[i + 2])});
        } else {
            const MUINT32 ranges[2] = {0, kCount};
            ASSERT_TRUE(E().DrawB(ranges, 1));
            for (MUINT32 i = 0; i + 2 < kCount; i += c.mode == kModeFan ? 1 : 3)
                want.push_back(c.mode == kModeFan ? Triangle{0, float(i + 1), float(i + 2)}
                                                  : Triangle{float(i), float(i + 1), float(i + 2)});
        }
        ASSERT_TRUE(E().Builder()->GetDrawRecord()->bCpuFetch) << "the vertices are client data";
        std::vector<std::vector<Triangle>> batches;
        ASSERT_NO_FATAL_FAILURE(BatchTriangles(Packets(from), c.mode == kModeFan ? 7 : 5, &batches));
        std::vector<Triangle> drawn;
        for (const auto& b : batches) {
            EXPECT_LE(b.size(), 1u) << "one triangle a batch";
            drawn.insert(drawn.end(), b.begin(), b.end());
        }
        EXPECT_EQ(drawn, want);
    }
}

// The primitives the drawing packet of each batch names, as the board's
// assembly forms them: a batch starts at its data block and is drawn by
// its last draw packet (with main passes, those before it only fill the
// vertex store), whose vertex numbers name the block's vertices (their
// first components; CPU-fetched) or the block's 16-bit indices (their
// values; hardware-indexed). A strip's triangle at an even place in the
// packet is (p2, p1, v), at an odd one (p1, p2, v); a line strip's
// segment (p1, v). Primitives of two vertices alike draw nothing and are
// left out.
using Primitive = std::vector<float>;
void BatchPrimitives(const std::vector<Words>& packets, bool bTriangles, std::vector<std::vector<Primitive>>* batches) {
    std::vector<std::uint32_t> block;
    const Words* drawing = nullptr;
    const auto close = [&] {
        if (drawing == nullptr) return;
        std::vector<float> named;
        const std::uint32_t op = (drawing->header >> 24) & ~0x40u;
        if (op == 0x26) {
            ASSERT_EQ(drawing->data.size(), 2u);
            const std::uint32_t word = drawing->data[1];
            const std::uint32_t bytes = (word & ~3u) - ((word & 2) != 0 ? 2 : 0) - drawing->data[0];
            ASSERT_LE(bytes, 4 * block.size()) << "the indices lie within the batch's block";
            for (std::uint32_t k = 0; k < bytes / 2; ++k)
                named.push_back(float((block[k / 2] >> (16 * (k & 1))) & 0xFFFF));
        } else {
            std::vector<std::uint32_t> v = drawing->data;
            if (op == 0x23) {
                ASSERT_EQ(v.size(), 2u);
                v.clear();
                for (std::uint32_t k = drawing->data[0]; k < drawing->data[1]; ++k) v.push_back(k);
            }
            for (std::uint32_t k : v) {
                ASSERT_LT(std::uint64_t{k} * 4, block.size()) << "a vertex within the batch's copy";
                float x;
                std::memcpy(&x, &block[4 * size_t{k}], 4);
                named.push_back(x);
            }
        }
        std::vector<Primitive> out;
        for (size_t n = bTriangles ? 2 : 1; n < named.size(); ++n) {
            const Primitive p = !bTriangles  ? Primitive{named[n - 1], named[n]}
                                : n % 2 == 0 ? Primitive{named[n - 2], named[n - 1], named[n]}
                                             : Primitive{named[n - 1], named[n - 2], named[n]};
            bool alike = false;
            for (size_t a = 0; a < p.size(); ++a)
                for (size_t b = a + 1; b < p.size(); ++b) alike |= p[a] == p[b];
            if (!alike) out.push_back(p);
        }
        batches->push_back(out);
        drawing = nullptr;
    };
    for (const Words& p : packets) {
        const std::uint32_t op = (p.header >> 24) & ~0x40u;
        if (op == 0x24) {
            ASSERT_NO_FATAL_FAILURE(close());
            block = p.data;
        } else if (op == 0x22 || op == 0x23 || op == 0x26) {
            drawing = &p;
        }
    }
    ASSERT_NO_FATAL_FAILURE(close());
}

// Under linked pixel passes a triangle strip is drawn a triangle a batch,
// whatever its source (vertices the CPU fetches from a range or through
// indices, indices copied for the hardware), each triangle in GL's order:
// (i, i + 1, i + 2) at an even place i, (i + 1, i, i + 2) at an odd one
// (GL 2.0 2.6.1), which keeps its facing and its last vertex provoking; a
// line strip is drawn a segment a batch. The hardware-indexed strips come
// back to index 0 every third index, so that no batch's indices are
// rebased for its output passes.
TEST_F(IndexedDraw, UnderLinkedPixelPassesStripsAreCutAPrimitiveABatchInGlsOrder) {
    enum Source { kCpuRange, kCpuIndexed, kHardwareIndexed };
    struct Case {
        const char* name;
        MUINT32 type;  // 6 a triangle strip, 3 a line strip
        Source source;
    };
    for (const Case& c :
         {Case{"a CPU-fetched range strip", 6, kCpuRange}, Case{"a CPU-fetched indexed strip", 6, kCpuIndexed},
          Case{"a hardware-indexed strip", 6, kHardwareIndexed}, Case{"a CPU-fetched range line strip", 3, kCpuRange},
          Case{"a CPU-fetched indexed line strip", 3, kCpuIndexed},
          Case{"a hardware-indexed line strip", 3, kHardwareIndexed}}) {
        SCOPED_TRACE(c.name);
        if (h != nullptr) {
            TearDown();
            h = nullptr;
        }
        const bool triangles = c.type == 6;
        // The sequence the strip runs through: the indices, or the range's
        // vertices from 0.
        std::vector<std::uint16_t> seq;
        if (c.source == kHardwareIndexed) {
            seq = triangles ? std::vector<std::uint16_t>{0, 1, 2, 0, 3, 4, 0, 5, 6}
                            : std::vector<std::uint16_t>{0, 1, 0, 2, 0, 3, 0};
            MakeIndexed(seq, 64);
        } else {
            ASSERT_NO_FATAL_FAILURE(MakeBackwardClientIndices(8, &seq));
            if (c.source == kCpuRange)
                for (std::uint16_t i = 0; i < 8; ++i) seq[i] = i;
        }
        const MUINT32 type = c.type;
        C().SetPrimitiveType(type);
        // A first draw builds the pipeline; its passes then hand on by pixel.
        const MUINT32 first[2] = {0, 3};
        ASSERT_TRUE(E().DrawB(first, 1));
        ASSERT_NE(E().CurrentPipeline(), nullptr);
        E().CurrentPipeline()->Draw().bPixelPassesLinked = 1;
        const MUINT32* from = Mark();
        const MUINT32 n = MUINT32(seq.size());
        if (c.source == kCpuRange) {
            const MUINT32 ranges[2] = {0, n};
            ASSERT_TRUE(E().DrawB(ranges, 1));
        } else {
            DrawSubRecord rec[1] = {{0, n, 0, 0, n, 0, type}};
            ASSERT_TRUE(E().DrawA(rec, 1));
        }
        EXPECT_EQ(E().Builder()->GetDrawRecord()->bCpuFetch != 0, c.source != kHardwareIndexed);
        std::vector<Primitive> want;
        for (MUINT32 i = 0; i + (triangles ? 2 : 1) < n; ++i) {
            const float a = seq[i], b = seq[i + 1];
            if (!triangles)
                want.push_back(Primitive{a, b});
            else
                want.push_back(i % 2 == 0 ? Primitive{a, b, float(seq[i + 2])} : Primitive{b, a, float(seq[i + 2])});
        }
        std::vector<std::vector<Primitive>> batches;
        ASSERT_NO_FATAL_FAILURE(BatchPrimitives(Packets(from), triangles, &batches));
        std::vector<Primitive> drawn;
        for (const auto& b : batches) {
            EXPECT_EQ(b.size(), 1u) << "one primitive a batch";
            drawn.insert(drawn.end(), b.begin(), b.end());
        }
        EXPECT_EQ(drawn, want);
    }
}

}  // namespace
