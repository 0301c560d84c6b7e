// Geometry batches: the node and its areas, the vertex scan that fills the
// vertex records (w = 1 for three-component vertices, line loops closed into
// strips, repeated vertices stored once when indexed, kept glLoadName
// nodes), and the replay through the emit chain with the last vertex's
// attributes handed to a sink afterwards.
#include "Common/ICD/GL/Lists/GeometryBatch.h"
#include "Common/ICD/GL/Lists/ListReplay.h"
#include "ListGeometrySupport.h"

namespace listgeo {
namespace {

using gltest::RecordingDrawTable;
using gltest::RecordingSink;

// Positions in the draw table, the form in which the recorded draw calls name their entry.
constexpr MUINT32 kBegin = kDrawEntryIndex<&GLDrawEntries::Begin>, kEnd = kDrawEntryIndex<&GLDrawEntries::End>,
                  kV4 = kDrawEntryIndex<&GLDrawEntries::Vertex4fv>;

// Commands that note glLoadName with the number of draw calls before it.
class NameCommands final : public GLApiUnimplemented {
public:
    explicit NameCommands(const RecordingDrawTable& d) : draw(d) {}
    // The number of draw calls so far fixes where the name ran: {8, 3} means name 8 came after
    // three draw calls, such as a begin, one vertex and an end.
    void glLoadName(GLuint name) override { names.push_back({name, draw.calls.size()}); }
    struct Name {
        GLuint name;
        size_t drawCallsBefore;
        bool operator==(const Name&) const = default;
    };
    // A reference to the live recorder, not a copy, because the count has to be read at the moment
    // of each glLoadName.
    const RecordingDrawTable& draw;
    std::vector<Name> names;
};

// A thread whose draw table, commands and sink record.
struct Thread {
    // The record takes the addresses of the members and then becomes the current one, so a replay
    // reaches these recorders without being handed them. A test has to create its Thread before it
    // replays.
    Thread() {
        record.Init(&draw, &commands, &threadSink);
        BindCurrentContext(&record);
    }
    // Puts the default record back, since the current one would otherwise go on pointing into a
    // destroyed object.
    ~Thread() { BindCurrentContext(&DefaultCurrentRecord); }
    RecordingDrawTable draw;
    NameCommands commands{draw};
    RecordingSink threadSink;
    GLCurrentRecord record{};
};

// A batch node in memory of its own, 4 bytes past an 8-byte boundary when
// asked, so that the record's alignment is the node's business.
class BatchNode {
public:
    // Each pair is an attribute slot and its size code. In the layouts used here a code is the
    // number of floats less one: position 3 takes 16 bytes, colour 2 takes 12, unit 0 with code 1
    // takes 8. The position takes four floats even when the vertices fed have three components.
    // The vertex count and kept bytes size the areas, so they must cover all that the scan is to
    // store, including the vertex that closes a line loop.
    BatchNode(std::vector<std::pair<MUINT32, MUINT8>> codes, MUINT32 primitives, MUINT32 vertices, GLenum eFirstMode,
              MUINT32 firstVertices, bool bIndexed, MUINT32 keptBytes = 0, bool bOffset = false) {
        // Every slot starts as absent, so only the listed attributes take room in a vertex record.
        memset(aucCodes, attribslot::kAbsent, sizeof aucCodes);
        for (auto [uiSlot, ucCode] : codes) aucCodes[uiSlot] = ucCode;
        const GeometryGroup g{aucCodes, eFirstMode, firstVertices, primitives, vertices, keptBytes};
        bytes = GeometryBatch::NodeBytes(g, bIndexed);
        // Two spare words cover both the remainder lost in the division, at most 7 bytes, and the
        // 4 bytes of the offset: 11 of 16. The node, end and batch pointers all point into this
        // buffer, so it must not be resized afterwards.
        storage.assign(bytes / 8 + 2, 0);
        node = reinterpret_cast<MUINT8*>(storage.data()) + (bOffset ? 4 : 0);
        MUINT8* w = node;
        // Create moves w past what it lays out, which gives the end of the node to compare with
        // NodeBytes.
        batch = GeometryBatch::Create(g, &w, bIndexed, DlOpGeometryBatch);
        end = w;
    }
    // The batch lies inside storage and is not a heap object of its own, so it is told of its
    // release and never deleted. A copied BatchNode would tell the same batch twice, so these
    // objects must not be copied.
    ~BatchNode() { batch->OnListReleased(); }
    // Takes the bytes filled so far, not the room reserved, and returns them as raw words, so that
    // comparisons are exact to the bit.
    std::vector<MUINT32> Words() const {
        const MUINT32* p = batch->VertexData();
        return {p, p + batch->VertexBytes() / 4};
    }

    MUINT8 aucCodes[attribslot::kCount];
    std::vector<MUINT64> storage;
    MUINT64 bytes = 0;
    MUINT8* node = nullptr;
    MUINT8* end = nullptr;
    GeometryBatch* batch = nullptr;
};

// A node as a list holds it: header, executor word, payload.
std::vector<MUINT32> N(MUINT32 uiHeader, std::vector<MUINT32> payload) {
    // The executor word is derived from the header. A glLoadName of 7 becomes the three words
    // 0x510001, DlOpLoadName, 7, which is 12 bytes; the kept areas in the tests are sized by that.
    std::vector<MUINT32> w = {uiHeader, listnode::Opcode(uiHeader)};
    w.insert(w.end(), payload.begin(), payload.end());
    return w;
}
// Floats go in as their bit patterns, because a node is made of 32-bit words.
std::vector<MUINT32> NF(MUINT32 uiHeader, std::initializer_list<GLfloat> values) { return N(uiHeader, Bits(values)); }

class Batches : public gltest::GLDispatchTest {
protected:
    // Only the address is passed, so the scan has to learn from the header how much payload to
    // read. A header that does not match its payload would make it read past the vector.
    void Feed(GeometryScan& s, const std::vector<MUINT32>& node) { s.Feed(node.data()); }
};

// Both rounds ask for the same areas, once with the node on an 8-byte boundary and once 4 bytes
// past it. The record has to be aligned in both, and the areas have to follow one another without
// gaps.
TEST_F(Batches, TheNodeLaysOutRecordAndAreasInOrder) {
    for (bool bOffset : {false, true}) {
        BatchNode b({{attribslot::kPosition, 3}, {attribslot::kColor, 3}, {attribslot::kTexCoord0, 1}}, 2, 7,
                    glenum::TRIANGLES, 3, true, 12, bOffset);
        const MUINT32* w = reinterpret_cast<const MUINT32*>(b.node);
        EXPECT_EQ(w[0], 0xE60001u);
        EXPECT_EQ(w[1], static_cast<MUINT32>(DlOpGeometryBatch));
        EXPECT_EQ(DisplayList::NodeBytes(w), b.bytes) << "the node is stepped over by its extra length";
        EXPECT_EQ(b.end, b.node + b.bytes);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.batch) % 8, 0u);
        EXPECT_EQ(GeometryBatch::AtNode(b.node), b.batch);
        EXPECT_EQ(reinterpret_cast<const MUINT32*>(b.batch)[12], glenum::TRIANGLES)
            << "the mode word the draw front reads";
        // The batch is always on an 8-byte boundary, but node + 12 is on one only in the offset
        // round (4 + 12 = 16). In the other round the lookup therefore has to skip padding and
        // cannot just cast the address.
        EXPECT_EQ(GeometryBatch::FromPayload(reinterpret_cast<const MUINT32*>(b.node + 12)), b.batch);
        // Kept counts, kept area, primitive table, vertex data, index array.
        MUINT8* a = reinterpret_cast<MUINT8*>(b.batch->m_puiKeptCounts);
        // Offsets from the kept counts: two counts of 4 bytes make 8, 12 kept bytes make 20, two
        // primitive entries of 16 bytes make 52, seven vertices of 40 bytes make 332, and seven
        // indices of 4 bytes end the node at 360.
        EXPECT_EQ(b.batch->m_pucKeptArea, a + 2 * 4);
        EXPECT_EQ(reinterpret_cast<MUINT8*>(b.batch->m_poPrimitives), a + 8 + 12);
        EXPECT_EQ(reinterpret_cast<MUINT8*>(b.batch->VertexData()), a + 20 + 32);
        EXPECT_EQ(reinterpret_cast<MUINT8*>(b.batch->m_puiIndices), a + 52 + 40 * 7);
        EXPECT_EQ(b.end, a + 52 + 280 + 4 * 7);
        // Create alone fills the first entry from the group's first mode and first vertex count;
        // no scan has run yet.
        const GeometryPrimitiveEntry& e = b.batch->m_poPrimitives[0];
        EXPECT_EQ(e.mode, glenum::TRIANGLES);
        EXPECT_EQ(e.code, 4u);
        EXPECT_EQ(e.end, 3u);
        // A fresh batch asks for a buffer but owns none, hence the handle 0.
        EXPECT_TRUE(b.batch->m_bNeedsAllocation);
        EXPECT_FALSE(b.batch->m_bBufferAllocated);
        EXPECT_EQ(b.batch->GetBufferHandle(), 0u);
    }
}

// Position 16, colour 16 and unit 0 with 8 bytes make 40. An attribute command only changes the
// current value, and each vertex command stores a whole record with the values current at that
// point.
TEST_F(Batches, ColourAndUnitZeroMakeFortyByteRecords) {
    BatchNode b({{attribslot::kPosition, 3}, {attribslot::kColor, 3}, {attribslot::kTexCoord0, 1}}, 1, 3,
                glenum::TRIANGLES, 3, false);
    GeometryScan s(false);
    s.BeginBatch(b.batch);
    s.BeginPrimitive(glenum::TRIANGLES);
    Feed(s, NF(listnode::kColor4f, {0.5f, 0.25f, 1, 1}));
    // 0x84C0 is GL_TEXTURE0, so this fills the same slot as the plain glTexCoord further down.
    Feed(s, N(listnode::kMultiTexCoord2f, {0x84C0, Bits(2.0f), Bits(3.0f)}));
    Feed(s, NF(listnode::kVertex3f, {1, 2, 3}));
    Feed(s, N(listnode::kColor4ub, {0xFF800000}));  // bytes 0, 0, 128, 255
    // No coordinate came since the first vertex, so this record repeats 2, 3. Its own w of 2 is
    // kept, while the three-component vertices get 1.
    Feed(s, NF(listnode::kVertex4f, {4, 5, 6, 2}));
    Feed(s, NF(listnode::kTexCoord2f, {7, 8}));
    Feed(s, NF(listnode::kVertex3f, {9, 9, 9}));
    s.FinishPrimitive();
    EXPECT_EQ(b.batch->VertexSize(), 40u);
    EXPECT_EQ(b.batch->VertexBytes(), 120u);
    // Divided as double and then narrowed, because the stored colour is compared bit for bit and
    // another rounding could differ in the last place.
    const GLfloat f128 = static_cast<GLfloat>(128 / 255.0);
    EXPECT_EQ(b.Words(), Bits({1, 2, 3, 1, 0.5f, 0.25f, 1,    1, 2, 3,  //
                               4, 5, 6, 2, 0,    0,     f128, 1, 2, 3,  //
                               9, 9, 9, 1, 0,    0,     f128, 1, 7, 8}));
    EXPECT_EQ(b.batch->m_poPrimitives[0].end, 3u);
}

TEST_F(Batches, AFourVertexLineLoopBecomesAFiveVertexStrip) {
    // Room for five vertices although four are fed, since closing the loop stores the first one
    // again.
    BatchNode b({{attribslot::kPosition, 3}}, 1, 5, 2, 5, false);
    GeometryScan s(false);
    s.BeginBatch(b.batch);
    s.BeginPrimitive(2);
    EXPECT_TRUE(b.batch->m_bLineLoopPending);
    for (GLfloat x : {1.0f, 2.0f, 3.0f, 4.0f}) Feed(s, NF(listnode::kVertex3f, {x, 0, 0}));
    // The loop is closed only here, when its last vertex is known: vertex 1 is appended, and the
    // entry's mode goes from 2 (GL_LINE_LOOP) to 3 with its end at 5.
    s.FinishPrimitive();
    EXPECT_EQ(b.Words(), Bits({1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1, 4, 0, 0, 1, 1, 0, 0, 1}));
    const GeometryPrimitiveEntry& e = b.batch->m_poPrimitives[0];
    EXPECT_EQ(e.mode, 3u) << "GL_LINE_STRIP";
    EXPECT_EQ(e.code, 2u);
    EXPECT_EQ(e.first, 0u);
    EXPECT_EQ(e.end, 5u);
}

// Room is reserved for all 9 vertices, as if none repeated. Only 6 different ones are stored, and
// the index array carries the order.
TEST_F(Batches, IndexedQuadStripStoresEachVertexOnce) {
    BatchNode b({{attribslot::kPosition, 3}, {attribslot::kColor, 2}}, 2, 9, 8, 6, true);
    GeometryScan s(true);
    s.BeginBatch(b.batch);
    s.BeginPrimitive(8);
    // A, B, C, D, C, D: the last two repeat.
    const GLfloat kX[] = {0, 1, 2, 3, 2, 3};
    for (GLfloat x : kX) {
        // The colour changes with the position because the whole record has to match: the second C
        // finds the first only when its colour is equal too.
        Feed(s, NF(listnode::kColor3f, {x, x, x}));
        Feed(s, NF(listnode::kVertex3f, {x, 0, 0}));
    }
    s.FinishPrimitive();
    // A second primitive: a line loop stays a loop when indexed; its vertex B repeats.
    s.BeginPrimitive(2);
    // Colour 1 with position 1 is exactly vertex B of the quad strip. It gets index 1, so repeats
    // are found across primitives and not just within one.
    Feed(s, NF(listnode::kColor3f, {1, 1, 1}));
    Feed(s, NF(listnode::kVertex3f, {1, 0, 0}));
    Feed(s, NF(listnode::kColor3f, {5, 5, 5}));
    Feed(s, NF(listnode::kVertex3f, {5, 0, 0}));
    // The colour is still 5, so only the position sets this vertex apart from the one before, and
    // that is enough for a new record, index 5.
    Feed(s, NF(listnode::kVertex3f, {6, 0, 0}));
    s.FinishPrimitive();
    // Records 0 to 3 are A to D and 4 and 5 are the new vertices of the loop: 6 records of 16 + 12
    // bytes.
    EXPECT_EQ(b.batch->VertexBytes(), 6u * 28);
    EXPECT_EQ(std::vector<MUINT32>(b.batch->m_puiIndices, b.batch->m_puiIndices + b.batch->m_uiIndexCount),
              (std::vector<MUINT32>{0, 1, 2, 3, 2, 3, 1, 4, 5}));
    EXPECT_EQ(b.batch->m_poPrimitives[0].end, 6u);
    const GeometryPrimitiveEntry& e = b.batch->m_poPrimitives[1];
    // First and end count places in the index array, not stored records: the loop covers indices 6
    // to 8. No closing index is added, so its mode remains 2.
    EXPECT_EQ((std::vector<MUINT32>{e.mode, e.code, e.first, e.end}), (std::vector<MUINT32>{2, 3, 6, 9}));
    EXPECT_EQ(b.batch->VertexCount(), 9u);
}

TEST_F(Batches, ScanningStopsAtTheAreasEnd) {
    // Room for two vertices: a third is not written past the vertex data.
    BatchNode b({{attribslot::kPosition, 3}}, 1, 2, 0, 2, true);
    GeometryScan s(true);
    s.BeginBatch(b.batch);
    s.BeginPrimitive(0);
    for (GLfloat x : {1.0f, 2.0f, 3.0f}) Feed(s, NF(listnode::kVertex3f, {x, 0, 0}));
    s.FinishPrimitive();
    // The third vertex leaves neither an index nor a record, so the two stay in step: 2 indices
    // and 2 records of 16 bytes.
    EXPECT_EQ(b.batch->m_uiIndexCount, 2u);
    EXPECT_EQ(b.batch->VertexBytes(), 32u);
}

// Two points, each after a glLoadName kept in the batch.
class KeptNames : public Batches {
protected:
    void SetUp() override {
        Batches::SetUp();
        GeometryScan s(false);
        s.BeginBatch(b.batch);
        // Fed between primitives, so the name is counted for the primitive that begins next.
        Feed(s, N(listnode::HeaderOf(DlOpLoadName), {7}));
        s.BeginPrimitive(0);
        Feed(s, NF(listnode::kColor3f, {0.25f, 0, 0}));
        Feed(s, NF(listnode::kVertex3f, {1, 0, 0}));
        s.FinishPrimitive();
        Feed(s, N(listnode::HeaderOf(DlOpLoadName), {8}));
        // Mode 1 is GL_LINES: the second primitive is one line of two vertices, after a first one
        // of a single point.
        s.BeginPrimitive(1);
        Feed(s, NF(listnode::kColor3f, {0.5f, 0, 0}));
        Feed(s, NF(listnode::kVertex3f, {2, 0, 0}));
        Feed(s, NF(listnode::kColor3f, {0.75f, 0, 0}));
        Feed(s, NF(listnode::kVertex3f, {3, 0, 0}));
        s.FinishPrimitive();
    }
    // Three vertices in two primitives, not indexed. The 24 kept bytes are exactly two glLoadName
    // nodes of 12 bytes.
    BatchNode b{{{attribslot::kPosition, 3}, {attribslot::kColor, 2}}, 2, 3, 0, 1, false, 24};
};

TEST_F(KeptNames, BothNamesAreKeptInOrder) {
    // One count for each primitive: how many kept nodes run before it. The nodes themselves lie
    // end to end in the kept area, so a replay has to walk them in step with the primitives.
    EXPECT_EQ(b.batch->m_puiKeptCounts[0], 1u);
    EXPECT_EQ(b.batch->m_puiKeptCounts[1], 1u);
    const MUINT32* k = reinterpret_cast<const MUINT32*>(b.batch->m_pucKeptArea);
    // The nodes are kept whole, with header and executor word, not just the name.
    EXPECT_EQ(std::vector<MUINT32>(k, k + 6),
              (std::vector<MUINT32>{0x510001, DlOpLoadName, 7, 0x510001, DlOpLoadName, 8}));
    EXPECT_EQ(b.batch->PrimitiveCount(), 2u);
    const GeometryPrimitiveEntry& e = b.batch->m_poPrimitives[1];
    // Mode 1, code 1, vertices 1 up to but not including 3. Without indices, first and end count
    // vertex records.
    EXPECT_EQ((std::vector<MUINT32>{e.mode, e.code, e.first, e.end}), (std::vector<MUINT32>{1, 1, 1, 3}));
}

// The draw calls and names go through the thread's current record, while the vertex attributes go
// to the sink passed in.
TEST_F(KeptNames, ReplayRunsEachNameJustBeforeItsPrimitive) {
    Thread t;
    RecordingSink sink;
    GeometryOptimizer::ReplayBatch(b.batch, &sink);
    EXPECT_EQ(t.draw.calls, (std::vector<RecordedCall>{{kBegin, {0}},
                                                       {kV4, {1, 0, 0, 1}},
                                                       {kEnd, {}},
                                                       {kBegin, {1}},
                                                       {kV4, {2, 0, 0, 1}},
                                                       {kV4, {3, 0, 0, 1}},
                                                       {kEnd, {}}}));
    // Name 7 runs before any draw call. Name 8 runs after the begin, vertex and end of the point,
    // and so before the begin of the line.
    EXPECT_EQ(t.commands.names, (std::vector<NameCommands::Name>{{7, 0}, {8, 3}}));
    EXPECT_EQ(sink.calls, (std::vector<RecordedCall>{{sinkentry::Color3fv, {0.25, 0, 0}},
                                                     {sinkentry::Color3fv, {0.5, 0, 0}},
                                                     {sinkentry::Color3fv, {0.75, 0, 0}}}));
    EXPECT_TRUE(t.threadSink.calls.empty()) << "attributes go to the given sink";
    // A second replay runs each name once again, in the same places.
    t.commands.names.clear();
    // The draw calls must be cleared along with the names, because each name notes how many there
    // are; otherwise the second replay would note 7 and 10 in place of 0 and 3.
    t.draw.calls.clear();
    GeometryOptimizer::ReplayBatch(b.batch, &sink);
    EXPECT_EQ(t.commands.names, (std::vector<NameCommands::Name>{{7, 0}, {8, 3}}));
}

// Only the last record counts: colour 0.75 reaches the sink, without the 0.25 and 0.5 before it.
// Kept names do not run either.
TEST_F(KeptNames, TheLastVertexAttributesWithoutAVertex) {
    Thread t;
    RecordingSink sink;
    GeometryOptimizer::ApplyLastVertex(b.batch, &sink);
    EXPECT_EQ(sink.calls, (std::vector<RecordedCall>{{sinkentry::Color3fv, {0.75, 0, 0}}}));
    EXPECT_TRUE(t.draw.calls.empty());
    EXPECT_TRUE(t.commands.names.empty());
    // The position stage is back: a replay still issues vertices.
    GeometryOptimizer::ReplayBatch(b.batch, &sink);
    // Three calls for the point and four for the line.
    EXPECT_EQ(t.draw.calls.size(), 7u);
}

// The fed vertices 1, 2, 1 are stored as two records with indices 0, 1, 0. The last record in
// memory has colour 2, but the last vertex drawn is record 0 with colour 1, so the last vertex has
// to be found through the index array.
TEST_F(Batches, IndexedLastVertexIsTheOneTheLastIndexNames) {
    BatchNode b({{attribslot::kPosition, 3}, {attribslot::kColor, 2}}, 1, 4, 4, 3, true);
    GeometryScan s(true);
    s.BeginBatch(b.batch);
    s.BeginPrimitive(4);
    for (GLfloat x : {1.0f, 2.0f, 1.0f}) {
        Feed(s, NF(listnode::kColor3f, {x, 0, 0}));
        Feed(s, NF(listnode::kVertex3f, {x, 0, 0}));
    }
    s.FinishPrimitive();
    Thread t;
    RecordingSink sink;
    GeometryOptimizer::ApplyLastVertex(b.batch, &sink);
    EXPECT_EQ(sink.calls, (std::vector<RecordedCall>{{sinkentry::Color3fv, {1, 0, 0}}}));
    GeometryOptimizer::ReplayBatch(b.batch, &sink);
    // The replay issues a vertex for each index, so the shared record comes out twice.
    EXPECT_EQ(t.draw.calls,
              (std::vector<RecordedCall>{
                  {kBegin, {4}}, {kV4, {1, 0, 0, 1}}, {kV4, {2, 0, 0, 1}}, {kV4, {1, 0, 0, 1}}, {kEnd, {}}}));
}

TEST_F(Batches, APositionOnlyBatchHasOneStageAndNoAttributesToApply) {
    BatchNode b({{attribslot::kPosition, 3}}, 1, 1, 0, 1, false);
    GeometryScan s(false);
    s.BeginBatch(b.batch);
    s.BeginPrimitive(0);
    Feed(s, NF(listnode::kVertex3f, {1, 2, 3}));
    s.FinishPrimitive();
    // One link in the emit chain, the position. Applying the last vertex leaves the position out,
    // so nothing remains to send to the sink.
    EXPECT_EQ(b.batch->m_oEmit.m_uiLinkCount, 1u);
    Thread t;
    RecordingSink sink;
    GeometryOptimizer::ApplyLastVertex(b.batch, &sink);
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_TRUE(t.draw.calls.empty());
}

TEST_F(Batches, ThreeComponentCoordinatesOfEveryUnitReplayAsThree) {
    std::vector<std::pair<MUINT32, MUINT8>> codes = {{attribslot::kPosition, 3}};
    // Code 2 makes three floats, 12 bytes for each unit, which gives a record of 16 + 96 = 112
    // bytes.
    for (MUINT32 u = 0; u < 8; ++u) codes.push_back({attribslot::kTexCoord0 + u, 2});
    BatchNode b(codes, 1, 1, 0, 1, false);
    EXPECT_EQ(b.batch->VertexSize(), 16u + 8 * 12);
    // The scan cannot be used for such a layout, which is why the record below is written by hand.
    EXPECT_FALSE(CodesAssemble(b.aucCodes)) << "units 4-7 have no assembly links";
    // The record written as the layout has it: position, then units 0-7.
    std::vector<GLfloat> record = {1, 2, 3, 1};
    // Each value names its place: unit 2 holds 20, 21, 22, so a swapped unit or component would
    // show.
    for (MUINT32 u = 0; u < 8; ++u)
        for (MUINT32 c = 0; c < 3; ++c) record.push_back(static_cast<GLfloat>(10 * u + c));
    memcpy(b.batch->VertexData(), record.data(), 4 * record.size());
    // No scan has counted the bytes, so the fill level is set by hand: 28 floats of 4 bytes, one
    // whole record.
    b.batch->m_oEmit.m_uiBytesUsed = 4 * static_cast<MUINT32>(record.size());
    b.batch->m_poPrimitives[0].end = 1;
    Thread t;
    RecordingSink sink;
    GeometryOptimizer::ReplayBatch(b.batch, &sink);
    std::vector<RecordedCall> expected;
    // Units are expected in ascending order and through the three-component entry, with no fourth
    // component added.
    for (MUINT32 u = 0; u < 8; ++u)
        expected.push_back({MultiTexCoordEntry(u, texform::TexCoord3fv), {10.0 * u, 10.0 * u + 1, 10.0 * u + 2}});
    EXPECT_EQ(sink.calls, expected);
    // Call 0 is the begin, so the vertex is call 1.
    EXPECT_EQ(t.draw.calls[1], (RecordedCall{kV4, {1, 2, 3, 1}}));
}

}  // namespace
}  // namespace listgeo

namespace listgeo {
namespace {

// Each round replays one pixel rectangle and one bitmap, and neither of them clears the pending
// state, so a pending change gives two validations and none otherwise.
TEST_F(Batches, PixelRectanglesValidateAPendingStateChangeFirst) {
    const MUINT8 aucUnpack[28] = {};
    const GLubyte aucPixels[4] = {};
    for (bool bPending : {true, false}) {
        gltest::RecordingThread t;
        gltest::RecordingDrawTable oFront;
        // The pending round makes the thread's own draw table the checking one; the other round
        // names a different table, which must see no call in either round.
        t.record.checkingDrawTable = bPending ? &t.draw : &oFront;
        // 0x1908 is GL_RGBA and 0x1401 is GL_UNSIGNED_BYTE, so a 1 x 1 image takes exactly the 4
        // bytes of aucPixels.
        ReplayDrawPixels(aucUnpack, 1, 1, 0x1908, 0x1401, aucPixels, nullptr);
        ReplayBitmap(aucUnpack, 1, 1, 0, 0, 0, 0, aucPixels, nullptr);
        const std::vector<std::string> validated = {"Validate", "Validate"};
        EXPECT_EQ(t.draw.ops, bPending ? validated : std::vector<std::string>()) << bPending;
        EXPECT_TRUE(oFront.ops.empty());
    }
}

}  // namespace
}  // namespace listgeo
