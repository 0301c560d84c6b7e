// The software path's vertex store on a buffer set's streams: what a stored
// vertex carries, dropping, duplicating, parking and restoring vertices,
// per-vertex materials switched on in the middle of a batch, and the reset
// a flush leaves behind.
#include <cstring>
#include <vector>

#include "Common/ICD/GL/State/EvaluatorState.h"
#include "Common/ICD/GL/Vertex/GLBufferSetPool.h"
#include "Common/ICD/GL/Vertex/SoftwareVertexPath.h"
#include "gl_immediate/ImmediateSupport.h"

namespace gltest {
namespace {

// The streams a stored vertex fills, with their element sizes in bytes.
struct StreamRow {
    MUINT32 stream;
    MUINT32 bytes;
};
// Position is stream 0, fog is the single float in stream 27 and the edge flag the two bytes in
// stream 3. Streams 4 to 7 carry texture units 0 to 3. The sizes are the bytes compared; the step
// from vertex to vertex comes from each stream's own stride.
constexpr StreamRow kAttributeStreams[] = {{0, 16}, {1, 16}, {10, 16}, {21, 16}, {11, 16}, {27, 4},
                                           {2, 16}, {3, 2},  {4, 16},  {5, 16},  {6, 16},  {7, 16}};
// Front and back material records. They stay out of the list above because a vertex writes them
// only while perVertexMaterial is set.
constexpr StreamRow kMaterialStreams[] = {{25, 80}, {26, 80}};

// Attaches a buffer set of its own to the context's software path, so the tests can store vertices
// and read the stream memory directly, without drawing.
class SwStoreTest : public ImmediateTest {
protected:
    void SetUp() override {
        ImmediateTest::SetUp();
        m_poSet = std::make_unique<GLBufferSet>();
        ASSERT_TRUE(m_poSet->m_oStreams.Usable());
        Path()->AttachBufferSet(m_poSet.get());
        ASSERT_EQ(Path()->Streams(), &m_poSet->m_oStreams);
    }
    // The path is detached before the set is freed, so it never holds a pointer to a destroyed
    // set, and the base fixture comes down last because Path() needs its device.
    void TearDown() override {
        Path()->AttachBufferSet(nullptr);
        m_poSet.reset();
        ImmediateTest::TearDown();
    }
    SoftwareVertexPath* Path() { return Device()->GetSoftwareVertexPath(); }
    SwVertexStream& S(MUINT32 k) { return m_poSet->m_oStreams[k]; }
    // Returns a copy, so the bytes can still be compared after a flush or a later vertex has
    // reused the element. The index is not checked against the cursor.
    std::vector<MUINT8> Element(MUINT32 k, MUINT32 i, MUINT32 bytes) {
        const MUINT8* p = S(k).first + size_t(i) * S(k).stride;
        return {p, p + bytes};
    }
    // Reads 16 bytes whatever the stream, so it suits the four-float streams and not the fog or
    // edge flag ones.
    std::vector<GLfloat> Floats(MUINT32 k, MUINT32 i) {
        std::vector<GLfloat> v(4);
        memcpy(v.data(), S(k).first + size_t(i) * S(k).stride, 16);
        return v;
    }
    // Current attributes with distinct values (offset by base).
    void SetCurrent(GLfloat base) {
        // Only the context's current record changes here; stored vertices keep their values, and
        // the next AddVertex picks up the new ones.
        CurrentAttribRecord& c = Current();
        // With base 3 the colour is 3.0, 3.1, 3.2, 3.3, the secondary colour starts at 4.0 and
        // texture unit u at 5 + u, so a value landing in the wrong stream shows up.
        for (int k = 0; k < 4; ++k) {
            c.color[k] = base + 0.1f * k;
            c.secondaryColor[k] = base + 1 + 0.1f * k;
            for (int u = 0; u < 8; ++u) c.texCoords[u][k] = base + 2 + u + 0.01f * k;
        }
        for (int k = 0; k < 3; ++k) c.normal[k] = base - 1 - k;
        c.fogCoord = base + 9;
        c.edgeFlag = 0;
    }
    // Covers every stream, including those a vertex leaves alone, so comparing two snapshots also
    // catches a cursor that moved when it should not have.
    std::vector<MUINT8*> Cursors() {
        std::vector<MUINT8*> v;
        for (MUINT32 k = 0; k < kSwStreams; ++k) v.push_back(S(k).cursor);
        return v;
    }
    std::unique_ptr<GLBufferSet> m_poSet;
};

TEST_F(SwStoreTest, AStoredVertexCarriesThePositionAndEveryCurrentAttribute) {
    SetCurrent(3.0f);
    Path()->AddVertex(1, 2, 3, 4);
    EXPECT_EQ(Floats(0, 0), (std::vector<GLfloat>{1, 2, 3, 4}));
    const CurrentAttribRecord& c = Current();
    EXPECT_EQ(Floats(1, 0), std::vector<GLfloat>(c.color, c.color + 4));
    EXPECT_EQ(Floats(10, 0), Floats(1, 0)) << "the back colour starts as the front colour";
    EXPECT_EQ(Floats(21, 0), std::vector<GLfloat>(c.secondaryColor, c.secondaryColor + 4));
    EXPECT_EQ(Floats(11, 0), Floats(21, 0));
    // The normal has three components; the stored element is padded with a fourth of 1.
    EXPECT_EQ(Floats(2, 0), (std::vector<GLfloat>{c.normal[0], c.normal[1], c.normal[2], 1.0f}));
    for (MUINT32 u = 0; u < 4; ++u)
        EXPECT_EQ(Floats(4 + u, 0), std::vector<GLfloat>(c.texCoords[u], c.texCoords[u] + 4));
    GLfloat fFog;
    memcpy(&fFog, S(27).first, 4);
    // The base of 3 plus the 9 that SetCurrent adds for fog.
    EXPECT_EQ(fFog, 12.0f);
    MUINT16 usEdge;
    memcpy(&usEdge, S(3).first, 2);
    EXPECT_EQ(usEdge, 0u);
    for (const StreamRow& r : kAttributeStreams) EXPECT_EQ(S(r.stream).cursor, S(r.stream).first + S(r.stream).stride);
    EXPECT_EQ(S(25).cursor, S(25).first) << "no materials while the flag is clear";
}

TEST_F(SwStoreTest, RewindDropsTheLastVertexEverywhere) {
    SetCurrent(1.0f);
    Path()->AddVertex(1, 1, 1, 1);
    // Taken with one vertex stored, so these cursors point at element 1, where the dropped vertex
    // goes and the next one must land.
    const std::vector<MUINT8*> before = Cursors();
    SetCurrent(5.0f);
    Path()->AddVertex(2, 2, 2, 2);
    Path()->RewindStreams(1);
    EXPECT_EQ(Cursors(), before);
    Path()->AddVertex(7, 7, 7, 7);
    EXPECT_EQ(Floats(0, 1), (std::vector<GLfloat>{7, 7, 7, 7})) << "the next vertex overwrites the dropped one";
}

TEST_F(SwStoreTest, DuplicateAndRestoreCopyWholeVertices) {
    // Set before the first vertex, so that material element k and vertex k line up from the start.
    Path()->perVertexMaterial = 1;
    Path()->currentMaterial[0].shininess = 17.0f;
    Path()->currentMaterial[1].emission[2] = 0.5f;
    SetCurrent(2.0f);
    Path()->AddVertex(1, 2, 3, 1);
    // The back colours of vertex 0 changed by a stage must travel with it.
    const GLfloat afBack[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    memcpy(S(10).first, afBack, 16);
    // Current values now differ from vertex 0, so a duplicate built from them instead of from the
    // stored element would fail the comparison.
    SetCurrent(6.0f);
    Path()->currentMaterial[0].shininess = 3.0f;
    Path()->AddVertex(4, 5, 6, 1);
    Path()->DuplicateVertex(0);
    for (const StreamRow& r : kAttributeStreams)
        EXPECT_EQ(Element(r.stream, 2, r.bytes), Element(r.stream, 0, r.bytes)) << r.stream;
    for (const StreamRow& r : kMaterialStreams)
        EXPECT_EQ(Element(r.stream, 2, r.bytes), Element(r.stream, 0, r.bytes)) << r.stream;

    // Vertex 1 parked, the batch flushed, the vertex stored again first.
    Path()->SaveVertex(1, 1);
    // Copied out before the flush, since the restored vertex is written from element 0 again. The
    // list is flat, attributes first and then materials, and the checks below must walk it in the
    // same order.
    std::vector<std::vector<MUINT8>> saved;
    for (const StreamRow& r : kAttributeStreams) saved.push_back(Element(r.stream, 1, r.bytes));
    for (const StreamRow& r : kMaterialStreams) saved.push_back(Element(r.stream, 1, r.bytes));
    Path()->FlushStage();
    for (MUINT32 k = 0; k < kSwStreams; ++k) EXPECT_EQ(S(k).cursor, S(k).first) << k;
    SetCurrent(9.0f);
    Path()->RestoreVertex(1);
    size_t j = 0;
    for (const StreamRow& r : kAttributeStreams) EXPECT_EQ(Element(r.stream, 0, r.bytes), saved[j++]) << r.stream;
    for (const StreamRow& r : kMaterialStreams) EXPECT_EQ(Element(r.stream, 0, r.bytes), saved[j++]) << r.stream;
}

TEST_F(SwStoreTest, MaterialsSwitchedOnMidBatchBelongToTheirVertices) {
    for (int k = 0; k < 3; ++k) Path()->AddVertex(GLfloat(k), 0, 0, 1);
    MaterialRecord oFront, oBack;
    oFront.shininess = 5.0f;
    oBack.diffuse[0] = 0.125f;
    // The end is exclusive: elements 0 to 2 are filled and the cursors stop at element 3, where
    // the next vertex puts its own material.
    Path()->FillMaterial(0, 3, oFront, oBack);
    Path()->perVertexMaterial = 1;
    Path()->currentMaterial[0].shininess = 9.0f;
    Path()->AddVertex(3, 0, 0, 1);
    auto shininess = [&](MUINT32 i) {
        MaterialRecord m;
        memcpy(&m, S(25).first + size_t(i) * 80, sizeof m);
        return m.shininess;
    };
    for (MUINT32 i = 0; i < 3; ++i) EXPECT_EQ(shininess(i), 5.0f) << i;
    EXPECT_EQ(shininess(3), 9.0f) << "material element k is vertex k's";
    // An empty range only places both cursors at its first element.
    Path()->FillMaterial(5, 2, oFront, oBack);
    EXPECT_EQ(S(25).cursor, S(25).first + 5 * 80);
    EXPECT_EQ(S(26).cursor, S(26).first + 5 * 80);
}

TEST_F(SwStoreTest, AnEmptyFlushStillResetsTheBatch) {
    Path()->AddVertex(1, 1, 1, 1);
    // Given a nonzero value by hand, so that the reset to 0 can be observed.
    Path()->storedVertices = 1;
    Path()->indexBudget = 12;
    // With no indices collected the flush has nothing to draw, which is the case under test.
    ASSERT_EQ(Path()->indexCount, 0u);
    const MUINT32 uiNext = Path()->views[0].nextIndex;
    Path()->FlushStage();
    EXPECT_EQ(Path()->storedVertices, 0u);
    EXPECT_EQ(Path()->indexBudget, SoftwareVertexPath::kIndexBudget);
    EXPECT_EQ(Path()->views[0].nextIndex, uiNext) << "nothing was emitted";
    for (MUINT32 k = 0; k < kSwStreams; ++k) EXPECT_EQ(S(k).cursor, S(k).first) << k;
}

TEST_F(SwStoreTest, AnEvaluatedVertexTakesTheMapsOfItsKind) {
    // A 1-D colour map from red to blue; the texture map off.
    const GLfloat afColors[8] = {1, 0, 0, 1, 0, 0, 1, 1};
    // Two control points of four floats each make a linear map over 0 to 1.
    Exec().Evaluator().Map1(0x0D90, 0.0f, 1.0f, 4, 2, afColors);
    Exec().Evaluator().SetMap1Enabled(0, 1);
    ASSERT_EQ(Exec().Evaluator().selectors1.color, 0u);
    SetCurrent(4.0f);
    Path()->pendingEval.kind = 1;
    // A quarter of the way from red to blue: 0.75 of (1, 0, 0, 1) plus 0.25 of (0, 0, 1, 1) gives
    // (0.75, 0, 0.25, 1).
    Path()->pendingEval.u = 0.25f;
    Path()->AddVertex(0, 0, 0, 1);
    EXPECT_EQ(Floats(1, 0), (std::vector<GLfloat>{0.75f, 0, 0.25f, 1}));
    EXPECT_EQ(Floats(10, 0), Floats(1, 0));
    // With no texture map enabled, the coordinates fall back to the current ones.
    EXPECT_EQ(Floats(4, 0), std::vector<GLfloat>(Current().texCoords[0], Current().texCoords[0] + 4));
    EXPECT_EQ(Path()->pendingEval.kind, 0u) << "the evaluation is used once";
    Path()->AddVertex(0, 0, 0, 1);
    EXPECT_EQ(Floats(1, 1), std::vector<GLfloat>(Current().color, Current().color + 4));
}

}  // namespace
}  // namespace gltest
