// The hardware path's vertex commands: the position quadruple each form
// builds, the XY/XYZ/XYZW widenings, the edge pair and the one edge-flag
// re-selection, the reservation at capacity, the carried vertices of a
// format change, and the thirteen fixed-layout emitters writing exactly
// their words.
#include "ImmediateSupport.h"

namespace gltest {
namespace {

// Shared fixture: a warmed-up hardware path with a recorder attached. The tests read what the path
// submits from m_oRecorder and the path's own state through Hardware().
class VertexCommandTest : public ImmediateTest {
protected:
    void SetUp() override {
        ImmediateTest::SetUp();
        GLEntry::glBegin(glenum::POINTS);  // the first draw revalidates the sink
        GLEntry::glEnd();
        // Attached only after the empty primitive, so the warm-up leaves nothing in the recorder.
        m_oRecorder.Attach(Hardware());
    }
    // Vertex i of the one batch a primitive submitted.
    const SubmittedBatch& OnlyBatch() {
        EXPECT_EQ(m_oRecorder.batches.size(), 1u);
        return m_oRecorder.batches.back();
    }
    std::vector<GLfloat> Position(MUINT32 i) { return OnlyBatch().Slot(i, kWriterPosition); }
    BatchRecorder m_oRecorder;
};

struct PositionRow {
    const char* command;
    // The path's position mode before the command. The mode persists between primitives, so it has
    // to be set for each row.
    MUINT32 startMode;
    void (*issue)();
    MUINT32 endMode;
    std::vector<MUINT32> position;  // what the vertex carries (as many floats as the end mode)
};
// Integer, double and four-component forms look at the values and widen only if z or w needs it.
// glVertex3f and glVertex3fv go to XYZ even for a z of 0. From XY, a non-zero z in a
// four-component form leads straight to XYZW, even when w is 1.
const PositionRow kPositionRows[] = {
    {"2i(3, 4) in XY", kPositionXY, [] { GLEntry::glVertex2i(3, 4); }, kPositionXY, Bits({3, 4})},
    {"3s(1, 2, 0) in XY", kPositionXY, [] { GLEntry::glVertex3s(1, 2, 0); }, kPositionXY, Bits({1, 2})},
    {"3s(1, 2, 5) in XY", kPositionXY, [] { GLEntry::glVertex3s(1, 2, 5); }, kPositionXYZ, Bits({1, 2, 5})},
    {"3iv(1, 2, 0) in XY", kPositionXY,
     [] {
         // The integer form drops a z of 0 and stays in XY; compare the float form two rows below.
         const GLint v[3] = {1, 2, 0};
         GLEntry::glVertex3iv(v);
     },
     kPositionXY, Bits({1, 2})},
    {"3f(1, 2, 0) in XY", kPositionXY, [] { GLEntry::glVertex3f(1, 2, 0); }, kPositionXYZ, Bits({1, 2, 0})},
    {"3fv(1, 2, 0) in XY", kPositionXY,
     [] {
         // A float triple widens although its z is 0, so the vertex carries three floats.
         const GLfloat v[3] = {1, 2, 0};
         GLEntry::glVertex3fv(v);
     },
     kPositionXYZ, Bits({1, 2, 0})},
    {"3d(1, 2, -0) in XY", kPositionXY, [] { GLEntry::glVertex3d(1, 2, -0.0); }, kPositionXY, Bits({1, 2})},
    {"3d(1, 2, NaN) in XY",
     kPositionXY,
     [] { GLEntry::glVertex3d(1, 2, std::nan("")); },
     kPositionXYZ,
     {kOneBits, 0x40000000, 0x7FC00000}},
    {"3dv(.1, .2, .3) in XY", kPositionXY,
     [] {
         const GLdouble v[3] = {0.1, 0.2, 0.3};
         GLEntry::glVertex3dv(v);
     },
     kPositionXYZ, Bits({0.1f, 0.2f, 0.3f})},
    {"4d(1, 2, 0.5, 1) in XY", kPositionXY, [] { GLEntry::glVertex4d(1, 2, 0.5, 1); }, kPositionXYZW,
     Bits({1, 2, 0.5f, 1})},
    {"4s(1, 2, 0, 1) in XY", kPositionXY, [] { GLEntry::glVertex4s(1, 2, 0, 1); }, kPositionXY, Bits({1, 2})},
    {"4f(1, 2, 0, NaN) in XY",
     kPositionXY,
     [] { GLEntry::glVertex4f(1, 2, 0, kNaN); },
     kPositionXYZW,
     {kOneBits, 0x40000000, 0, 0x7FC00000}},
    {"4fv(1, 2, -0, 1) in XY", kPositionXY,
     [] {
         // Negative zero compares equal to 0, so the vertex stays in XY and its z is not stored.
         const GLfloat v[4] = {1, 2, -0.0f, 1};
         GLEntry::glVertex4fv(v);
     },
     kPositionXY, Bits({1, 2})},
    {"4f(1, 2, 3, 1) in XYZ", kPositionXYZ, [] { GLEntry::glVertex4f(1, 2, 3, 1); }, kPositionXYZ, Bits({1, 2, 3})},
    {"4f(1, 2, 3, 2) in XYZ", kPositionXYZ, [] { GLEntry::glVertex4f(1, 2, 3, 2); }, kPositionXYZW, Bits({1, 2, 3, 2})},
    {"4fv(1, 2, 3, 2) in XYZ", kPositionXYZ,
     [] {
         // From XYZ only w matters: 2 differs from the implied 1, so the position grows to four
         // floats.
         const GLfloat v[4] = {1, 2, 3, 2};
         GLEntry::glVertex4fv(v);
     },
     kPositionXYZW, Bits({1, 2, 3, 2})},
    {"4iv(1, 2, 3, 1) in XYZ", kPositionXYZ,
     [] {
         // A w of 1 is what an XYZ vertex implies anyway, so it is left out.
         const GLint v[4] = {1, 2, 3, 1};
         GLEntry::glVertex4iv(v);
     },
     kPositionXYZ, Bits({1, 2, 3})},
    {"4dv(1, 2, 3, 1) in XYZ", kPositionXYZ,
     [] {
         const GLdouble v[4] = {1, 2, 3, 1};
         GLEntry::glVertex4dv(v);
     },
     kPositionXYZ, Bits({1, 2, 3})},
    {"3fv(1, 2, 3) in XYZ", kPositionXYZ,
     [] {
         const GLfloat v[3] = {1, 2, 3};
         GLEntry::glVertex3fv(v);
     },
     kPositionXYZ, Bits({1, 2, 3})},
    {"2f(5, 6) in XYZW", kPositionXYZW, [] { GLEntry::glVertex2f(5, 6); }, kPositionXYZW, Bits({5, 6, 0, 1})},
    {"3i(1, 2, 16777217) in XYZW", kPositionXYZW, [] { GLEntry::glVertex3i(1, 2, 16777217); }, kPositionXYZW,
     Bits({1, 2, 16777216.0f, 1})},
    {"4sv(1, 2, 3, 0) in XYZW", kPositionXYZW,
     [] {
         // Once in XYZW nothing is dropped: the w of 0 is stored as given and the mode never
         // narrows here.
         const GLshort v[4] = {1, 2, 3, 0};
         GLEntry::glVertex4sv(v);
     },
     kPositionXYZW, Bits({1, 2, 3, 0})},
};

TEST_F(VertexCommandTest, EachFormWidensOnlyWhenItsValuesNeedIt) {
    for (const PositionRow& r : kPositionRows) {
        // The row before may have left the path in a wider mode, which would hide a widening that
        // this row should show.
        Hardware()->SetPositionMode(r.startMode, 0);
        // Cleared after the mode change, so the count below covers this row's primitive alone.
        m_oRecorder.batches.clear();
        GLEntry::glBegin(glenum::POINTS);
        r.issue();
        GLEntry::glEnd();
        EXPECT_EQ(Hardware()->m_uiPositionMode, r.endMode) << r.command;
        ASSERT_EQ(m_oRecorder.batches.size(), 1u) << r.command;
        const SubmittedBatch& b = OnlyBatch();
        // The modes count up from 0, so mode + 2 is the number of floats: 2 for XY, 3 for XYZ, 4
        // for XYZW.
        EXPECT_EQ(b.layout.position, r.endMode + 2) << r.command;
        ASSERT_EQ(b.Count(), 1u) << r.command;
        const std::vector<GLfloat> p = Position(0);
        // Compared as bit patterns, since a NaN is unequal to itself as a float.
        EXPECT_EQ(Bits(p.data(), b.layout.position), r.position) << r.command;
        EXPECT_EQ(Hardware()->m_auiFormat[0] & 0x3F, kPositionFormatCodeXY + r.endMode) << r.command;
    }
}

TEST_F(VertexCommandTest, AWideningInsideAPrimitiveSubmitsWhatWasGatheredFirst) {
    Hardware()->SetPositionMode(kPositionXY, 0);
    GLEntry::glBegin(glenum::TRIANGLES);
    GLEntry::glVertex2f(0, 0);
    GLEntry::glVertex2f(1, 0);
    GLEntry::glVertex2f(1, 1);
    // One complete triangle plus the first vertex of the next, all in the two-float format.
    GLEntry::glVertex2f(2, 2);
    ASSERT_TRUE(m_oRecorder.batches.empty());
    GLEntry::glVertex3f(3, 3, 5);  // widens to XYZ
    ASSERT_EQ(m_oRecorder.batches.size(), 1u);
    EXPECT_EQ(m_oRecorder.batches[0].layout.position, 2);
    // The batch counts the open triangle's vertex too. That same vertex appears again at the start
    // of the next batch.
    EXPECT_EQ(m_oRecorder.batches[0].Count(), 4u);
    GLEntry::glVertex3f(4, 4, 6);
    GLEntry::glEnd();
    ASSERT_EQ(m_oRecorder.batches.size(), 2u);
    const SubmittedBatch& b = m_oRecorder.batches[1];
    EXPECT_EQ(b.layout.position, 3);
    ASSERT_EQ(b.Count(), 3u) << "the fourth vertex was carried over";
    // The carried vertex was gathered as (2, 2) and has been rewritten for the wider layout with a
    // z of 0.
    EXPECT_EQ(b.Slot(0, kWriterPosition), (std::vector<GLfloat>{2, 2, 0, 1}));
    EXPECT_EQ(b.Slot(1, kWriterPosition), (std::vector<GLfloat>{3, 3, 5, 1}));
    EXPECT_EQ(b.Slot(2, kWriterPosition), (std::vector<GLfloat>{4, 4, 6, 1}));
}

TEST_F(VertexCommandTest, TheWritersTakeTheCurrentAttributesInOrder) {
    AttributePresence oAll;
    oAll.normal = oAll.color = oAll.secondaryColor = oAll.fogCoord = true;
    for (bool& b : oAll.texCoord) b = true;
    Hardware()->SetAttributePresence(oAll);
    GLEntry::glNormal3f(0.5f, 0.25f, 0.125f);
    GLEntry::glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
    GLEntry::glSecondaryColor3f(0.6f, 0.7f, 0.8f);
    GLEntry::glFogCoordf(9);
    // Units 0 to 3 get 2, 3, 4 and 2 components, so the layout below shows that each unit keeps
    // its own width.
    GLEntry::glTexCoord2f(1, 2);
    GLEntry::glMultiTexCoord3f(glenum::TEXTURE0 + 1, 3, 4, 5);
    GLEntry::glMultiTexCoord4f(glenum::TEXTURE0 + 2, 6, 7, 8, 9);
    GLEntry::glMultiTexCoord2f(glenum::TEXTURE0 + 3, 10, 11);
    GLEntry::glMultiTexCoord2f(glenum::TEXTURE0 + 4, 99, 99);  // units 4-7 reach no writer
    // The value 99 must not turn up among the vertex words, because the colour index has no place
    // in the layout.
    GLEntry::glIndexi(99);
    GLEntry::glBegin(glenum::POINTS);
    GLEntry::glVertex2f(-1, -2);
    GLEntry::glEnd();
    const SubmittedBatch& b = OnlyBatch();
    const VertexLayout oExpected{2, 3, 4, 3, 1, {2, 3, 4, 2}, 0};
    EXPECT_EQ(b.layout, oExpected);
    // 24 floats, or 96 bytes; afWords lists the same 24 values.
    EXPECT_EQ(b.stride, 4u * (2 + 3 + 4 + 3 + 1 + 2 + 3 + 4 + 2));
    const GLfloat afWords[] = {-1, -2, 0.5f, 0.25f, 0.125f, 0.1f, 0.2f, 0.3f, 0.4f, 0.6f, 0.7f, 0.8f,
                               9,  1,  2,    3,     4,      5,    6,    7,    8,    9,    10,   11};
    ASSERT_EQ(b.bytes.size(), sizeof afWords);
    EXPECT_EQ(memcmp(b.bytes.data(), afWords, sizeof afWords), 0) << "every attribute at its offset, in order";
}

TEST_F(VertexCommandTest, TheColourMaterialRoutesTheColourSource) {
    GLEntry::glColor3f(1, 0, 0);
    // Differs from the current red of 1, so the first component of the submitted colour tells
    // which source was read.
    Exec().Lighting().front.diffuse[0] = 0.5f;
    Hardware()->SetColorSource(1);
    GLEntry::glBegin(glenum::POINTS);
    GLEntry::glVertex2f(0, 0);
    GLEntry::glEnd();
    EXPECT_EQ(OnlyBatch().Slot(0, kWriterColor)[0], 0.5f);
    Hardware()->SetColorSource(0);
    // Compares addresses: the writer reads the current colour in place, so later colour commands
    // need no further routing.
    EXPECT_EQ(Hardware()->m_pfColorSource, Current().color);
}

TEST_F(VertexCommandTest, TheFirstFalseEdgeFlagReselectsThePipelineOnce) {
    GLEntry::glBegin(glenum::TRIANGLES);
    GLEntry::glVertex2f(0, 0);
    EXPECT_TRUE(m_oRecorder.batches.empty());
    // This only marks the flag as used. The pipeline is selected again by the next vertex, which
    // still finds one vertex of the open triangle in the buffer.
    GLEntry::glEdgeFlag(0);
    EXPECT_EQ(Exec().m_ucEdgeFlagUsed, 1);
    ClearNeighbourCalls();
    GLEntry::glVertex2f(1, 0);  // resets the draw entry, flushes, re-selects
    EXPECT_EQ(Hardware()->m_oPipeline.m_ucEdgeFlag, 1);
    EXPECT_EQ(Record()->drawTable, Record()->checkingDrawTable);
    Record()->drawTable = Hardware();  // as the front leaves it
    GLEntry::glEdgeFlag(1);
    GLEntry::glVertex2f(1, 1);
    EXPECT_EQ(Record()->drawTable, Hardware()) << "the check does not fire again";
    GLEntry::glEnd();
    // A single batch: at the re-selection no triangle was complete, so the first vertex was
    // carried instead of submitted.
    ASSERT_EQ(m_oRecorder.batches.size(), 1u);
    const SubmittedBatch& b = m_oRecorder.batches[0];
    EXPECT_EQ(b.layout.edgeFlag, 1) << "one word";
    ASSERT_EQ(b.Count(), 3u);
    EXPECT_EQ(b.Slot(0, kWriterEdgeFlag), (std::vector<GLfloat>{0, 0, 0, 0})) << "carried: edge flag 1";
    // The stored word is the inverse of the flag: 1.0 for GL_FALSE and 0 for GL_TRUE.
    EXPECT_EQ(b.Slot(1, kWriterEdgeFlag), (std::vector<GLfloat>{1, 0, 0, 0})) << "GL_FALSE: 1.0";
    EXPECT_EQ(b.Slot(2, kWriterEdgeFlag), (std::vector<GLfloat>{0, 0, 0, 0}));
}

TEST_F(VertexCommandTest, AFullBufferSubmitsWholePrimitivesBeforeTheNextVertex) {
    // Room for one triangle and one more vertex, so the buffer fills up in the middle of the
    // second triangle.
    Hardware()->SetCapacity(4);
    GLEntry::glBegin(glenum::TRIANGLES);
    for (int i = 0; i < 4; ++i) GLEntry::glVertex2f(static_cast<GLfloat>(i), 0);
    EXPECT_EQ(Hardware()->m_oBuffer.count, 4u) << "the fourth vertex fits inline";
    EXPECT_TRUE(m_oRecorder.batches.empty());
    GLEntry::glVertex2f(4, 0);  // count equals capacity: reserve through the buffer
    ASSERT_EQ(m_oRecorder.batches.size(), 1u);
    EXPECT_EQ(m_oRecorder.batches[0].Count(), 4u);
    // Vertex 3 moved to the front and vertex 4 follows it. Vertex 5 then completes the triangle 3,
    // 4, 5.
    EXPECT_EQ(Hardware()->m_oBuffer.count, 2u) << "the open triangle's vertex carried, the new one added";
    GLEntry::glVertex2f(5, 0);
    GLEntry::glEnd();
    ASSERT_EQ(m_oRecorder.batches.size(), 2u);
    EXPECT_EQ(m_oRecorder.batches[1].Slot(0, kWriterPosition)[0], 3);
    EXPECT_EQ(m_oRecorder.batches[1].Slot(2, kWriterPosition)[0], 5);
}

TEST_F(VertexCommandTest, NoVertexIsWrittenThroughAFailedReservation) {
    // With no capacity each reservation fails. The two commands below try it once in the XY form
    // and once with a widening.
    Hardware()->SetCapacity(0);
    const MUINT32 uiVertices = Hardware()->m_uiVertices;
    GLEntry::glBegin(glenum::POINTS);
    GLEntry::glVertex2f(1, 2);
    GLEntry::glVertex3f(1, 2, 3);
    GLEntry::glEnd();
    EXPECT_EQ(Hardware()->m_uiVertices, uiVertices);
    EXPECT_TRUE(m_oRecorder.batches.empty());
    Hardware()->SetCapacity(VertexPath::kDefaultCapacity);
}

TEST_F(VertexCommandTest, OutsideAPrimitiveVertexCommandsDoNothing) {
    // Installs the path itself as the live table, so the commands reach its emitters without a
    // glBegin before them.
    Record()->drawTable = Hardware();
    const MUINT32 uiVertices = Hardware()->m_uiVertices;
    GLEntry::glVertex3f(1, 2, 3);
    GLEntry::glVertex4d(1, 2, 3, 4);
    EXPECT_EQ(Hardware()->m_uiVertices, uiVertices);
    // glVertex4d(1, 2, 3, 4) would need XYZW. The unchanged mode shows that the command stopped
    // before the widening, not just before the store.
    EXPECT_EQ(Hardware()->m_uiPositionMode, kPositionXY);
}

// ---- Fixed-layout emitters ------------------------------------------------------------

struct FixedRow {
    // Floats per attribute, 0 where it is absent. Colour may be 3 or 4; a texture unit has 2.
    MUINT8 normal, color, tex0, tex1;
    // True where the layout also replaces the glVertex3dv entry. The others leave that one to the
    // emitter tables.
    bool vertex3dv;
};
// The thirteen layouts.
const FixedRow kFixedRows[] = {
    {0, 4, 0, 0, true},  {0, 3, 0, 0, true},  {3, 0, 0, 0, true},  {3, 4, 0, 0, false}, {3, 4, 2, 0, false},
    {3, 0, 2, 0, true},  {3, 3, 0, 0, false}, {0, 0, 0, 0, true},  {3, 0, 2, 2, false}, {0, 0, 2, 2, false},
    {0, 0, 2, 0, false}, {0, 3, 2, 0, false}, {0, 4, 2, 0, false},
};

// Adds Open() to the fixture. The path picks a fixed-layout emitter from the attributes present
// and their widths, so all of that has to be in place before the first vertex.
class FixedLayoutTest : public VertexCommandTest {
protected:
    // Puts the path into XYZ with the row's layout and opens a primitive.
    void Open(const FixedRow& r) {
        AttributePresence p;
        p.normal = r.normal != 0;
        p.color = r.color != 0;
        p.texCoord[0] = r.tex0 != 0;
        p.texCoord[1] = r.tex1 != 0;
        Hardware()->SetAttributePresence(p);
        // The number of colour components follows from the command: glColor4f with an alpha of 0.4
        // gives an RGBA layout, glColor3f an RGB one.
        if (r.color == 4)
            GLEntry::glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
        else
            GLEntry::glColor3f(0.1f, 0.2f, 0.3f);
        Sink().Revalidate();  // texture units back to s, t
        Hardware()->SetPositionMode(kPositionXYZ, 0);
        // A known pattern across the buffer, so that any byte an emitter writes past its vertex
        // can be found.
        memset(Hardware()->m_oBuffer.base, 0xCD, VertexPath::kDefaultCapacity * kMaxVertexBytes);
        m_oRecorder.batches.clear();
        GLEntry::glBegin(glenum::POINTS);
    }
};

TEST_F(FixedLayoutTest, EachLayoutWritesExactlyItsWords) {
    GLEntry::glNormal3f(0.5f, 0.25f, 0.125f);
    GLEntry::glTexCoord2f(7, 8);
    GLEntry::glMultiTexCoord2f(glenum::TEXTURE0 + 1, 11, 12);
    for (MUINT32 i = 0; i < std::size(kFixedRows); ++i) {
        const FixedRow& r = kFixedRows[i];
        Open(r);
        // The emitter tables' cell of the layout (normal: row bit 6, units 0
        // and 1: bits 3 and 2; no edge flag) unless the layout's own emitter
        // replaces it; glVertex4fv always keeps the table's.
        const MUINT32 uiRow = (r.normal ? 64 : 0) | (r.tex0 ? 8 : 0) | (r.tex1 ? 4 : 0);
        const VertexEmitterTables& t = VertexPath::EmitterTables();
        EXPECT_NE(Hardware()->entries.Vertex3fv, t.float3[uiRow][0]) << "layout " << i + 1;
        EXPECT_EQ(Hardware()->entries.Vertex3dv != t.double3[uiRow][0], r.vertex3dv) << "layout " << i + 1;
        EXPECT_EQ(Hardware()->entries.Vertex4fv, t.float4[uiRow][0]) << "layout " << i + 1;
        GLEntry::glVertex3f(1, 2, 3);
        std::vector<GLfloat> expected = {1, 2, 3};
        if (r.normal) expected.insert(expected.end(), {0.5f, 0.25f, 0.125f});
        if (r.color) expected.insert(expected.end(), {0.1f, 0.2f, 0.3f, 0.4f});
        // Takes the alpha off again for RGB. This has to come before the texture coordinates are
        // appended, or it would remove one of those.
        if (r.color == 3) expected.pop_back();
        if (r.tex0) expected.insert(expected.end(), {7, 8});
        if (r.tex1) expected.insert(expected.end(), {11, 12});
        // Read straight from the buffer while the primitive is open, because the vertex has not
        // been submitted yet.
        const MUINT8* pucVertex = Hardware()->m_oBuffer.base;
        // Layout 5 has 3 + 3 + 4 + 2 = 12 floats, so a stride of 48 bytes.
        EXPECT_EQ(Hardware()->m_oBuffer.stride, expected.size() * 4) << "layout " << i + 1;
        EXPECT_EQ(memcmp(pucVertex, expected.data(), expected.size() * 4), 0) << "layout " << i + 1;
        // Has to run before the second vertex below, which is written directly behind this one.
        for (MUINT32 b = expected.size() * 4; b < kMaxVertexBytes; ++b)
            ASSERT_EQ(pucVertex[b], 0xCD) << "layout " << i + 1 << " wrote byte " << b;
        if (r.vertex3dv) {
            const GLdouble adVertex[3] = {0.1, 0.2, 0.3};
            GLEntry::glVertex3dv(adVertex);
            const GLfloat afRounded[3] = {0.1f, 0.2f, 0.3f};
            // The second vertex starts one stride after the first. Its doubles must arrive rounded
            // to the nearest floats.
            EXPECT_EQ(memcmp(pucVertex + expected.size() * 4, afRounded, sizeof afRounded), 0) << "layout " << i + 1;
        }
        GLEntry::glEnd();
    }
}

TEST_F(FixedLayoutTest, PositionOnlyCopiesNaNAndNegativeZeroUnchanged) {
    Open(kFixedRows[7]);
    // A signalling NaN: passing it through arithmetic would usually set its quiet bit and give
    // 0x7FE12345. Only a plain copy of the bits keeps the value.
    const GLfloat v[3] = {FromBits(0x7FA12345), -0.0f, 3};
    GLEntry::glVertex3fv(v);
    EXPECT_EQ(Bits(reinterpret_cast<const GLfloat*>(Hardware()->m_oBuffer.base), 3),
              (std::vector<MUINT32>{0x7FA12345, 0x80000000, Bits(3.0f)}));
    GLEntry::glEnd();
}

TEST_F(FixedLayoutTest, AFullBufferIsMadeRoomForBeforeAnyStore) {
    Open(kFixedRows[7]);
    Hardware()->SetCapacity(2);
    GLEntry::glVertex3f(1, 1, 1);
    GLEntry::glVertex3f(2, 2, 2);
    EXPECT_TRUE(m_oRecorder.batches.empty());
    // The buffer is full, so the two points are submitted first and this vertex goes to the start
    // of the buffer. Points carry nothing over, hence a count of 1.
    GLEntry::glVertex3f(3, 3, 3);
    ASSERT_EQ(m_oRecorder.batches.size(), 1u);
    EXPECT_EQ(m_oRecorder.batches[0].Count(), 2u);
    EXPECT_EQ(Hardware()->m_oBuffer.count, 1u);
    EXPECT_EQ(Bits(reinterpret_cast<const GLfloat*>(Hardware()->m_oBuffer.base), 3), Bits({3, 3, 3}));
    GLEntry::glEnd();
    Hardware()->SetCapacity(VertexPath::kDefaultCapacity);
}

TEST_F(FixedLayoutTest, TheFirstFalseEdgeFlagPutsTheGenericEmittersBack) {
    Open(kFixedRows[0]);
    const GLDrawEntries& oGeneric = VertexPath::PositionSet(kPositionXYZ);
    ASSERT_NE(Hardware()->entries.Vertex3fv, oGeneric.Vertex3fv);
    GLEntry::glVertex3f(1, 2, 3);
    GLEntry::glEdgeFlag(0);
    // The entries change inside glEdgeFlag() itself, before another vertex is issued, since the
    // fixed emitters write no edge word.
    EXPECT_EQ(Hardware()->entries.Vertex3fv, oGeneric.Vertex3fv);
    EXPECT_EQ(Hardware()->entries.Vertex3dv, oGeneric.Vertex3dv);
    GLEntry::glVertex3f(4, 5, 6);  // through the generic emitter: the edge pair joins the layout
    GLEntry::glEnd();
    ASSERT_FALSE(m_oRecorder.batches.empty());
    const SubmittedBatch& b = m_oRecorder.batches.back();
    EXPECT_EQ(b.layout.edgeFlag, 1);
    // Looks at the last vertex only, because the first point may have been submitted in a batch of
    // its own. 1.0 stands for GL_FALSE.
    EXPECT_EQ(b.Slot(b.Count() - 1, kWriterEdgeFlag)[0], 1.0f);
}

TEST_F(FixedLayoutTest, AColourWideningInsideAPrimitiveLeavesNoStaleEmitter) {
    Open(kFixedRows[1]);  // RGB colour
    GLEntry::glVertex3f(1, 1, 1);
    // The vertex grows from 3 + 3 = 6 floats to 7. An emitter left over from the RGB layout would
    // write no alpha for the next vertex.
    GLEntry::glColor4f(0.5f, 0.5f, 0.5f, 0.5f);  // the format becomes RGBA
    GLEntry::glVertex3f(2, 2, 2);
    GLEntry::glEnd();
    const SubmittedBatch& b = m_oRecorder.batches.back();
    EXPECT_EQ(b.layout.color, 4);
    EXPECT_EQ(b.Slot(b.Count() - 1, kWriterColor), (std::vector<GLfloat>{0.5f, 0.5f, 0.5f, 0.5f}));
}

}  // namespace
}  // namespace gltest
