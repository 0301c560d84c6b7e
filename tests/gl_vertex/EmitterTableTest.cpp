// The hardware path's emitters, cell by cell of the seven emitter tables:
// every row and edge-flag cell, in all three position forms, writes the
// position, the colour and exactly the attributes of its row bits into one
// vertex, in the writer order, at the offsets of the layout. Expected bytes
// come from a model of the layout (attribute sizes in writer order) and the
// current values the test set; the writers are also replaced by recording
// ones to check the order and the sources of every call. The array range
// emitters are checked the same way over a run of client-array elements.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <memory>

#include "Common/ICD/GL/Vertex/ArrayCopy.h"
#include "Common/ICD/GL/Vertex/AttributeConverter.h"
#include "Common/ICD/GL/Vertex/AttributeConverterSet.h"
#include "gl_immediate/ImmediateSupport.h"
#include "gl_vertex/GuardedBytes.h"

namespace gltest {
namespace {

constexpr MUINT32 kRowNormal = 64, kRowSecondary = 32, kRowFog = 16;
constexpr MUINT32 RowTex(MUINT32 u) { return 8u >> u; }

enum class Form { Float3, Double3, Float4 };
const Form kForms[] = {Form::Float3, Form::Double3, Form::Float4};
const char* Name(Form f) { return f == Form::Float3 ? "3f" : f == Form::Double3 ? "3d" : "4f"; }

// One vertex of a layout as the model lays it out: the attributes in writer
// order, each as its float words.
struct ModelVertex {
    std::vector<std::vector<MUINT32>> slots = std::vector<std::vector<MUINT32>>(kWriterCount);
    std::vector<MUINT32> Words() const {
        std::vector<MUINT32> w;
        for (const auto& s : slots) w.insert(w.end(), s.begin(), s.end());
        return w;
    }
    // Byte offset of slot s.
    MUINT32 Offset(MUINT32 s) const {
        MUINT32 n = 0;
        for (MUINT32 i = 0; i < s; ++i) n += static_cast<MUINT32>(slots[i].size()) * 4;
        return n;
    }
};

class EmitterTableTest : public ImmediateTest {
protected:
    void SetUp() override {
        ImmediateTest::SetUp();
        m_oRecorder.Attach(Hardware());
        Record()->drawTable = Hardware();
        GLEntry::glNormal3f(0.5f, -0.25f, 0.125f);
        GLEntry::glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
        GLEntry::glSecondaryColor3f(0.6f, 0.7f, 0.8f);
        GLEntry::glFogCoordf(9.5f);
        SetCurrentTexCoords();
    }
    // The path in three-component positions, with row r and edge-flag cell e
    // as its layout, and a primitive open.
    void Open(MUINT32 r, MUINT32 e) {
        AttributePresence p;
        p.normal = (r & kRowNormal) != 0;
        p.color = true;
        p.secondaryColor = (r & kRowSecondary) != 0;
        p.fogCoord = (r & kRowFog) != 0;
        for (MUINT32 u = 0; u < 4; ++u) p.texCoord[u] = (r & RowTex(u)) != 0;
        Hardware()->SetAttributePresence(p);
        Hardware()->m_oPipeline.m_ucEdgeFlag = static_cast<MUINT8>(e);
        Hardware()->SetPositionMode(kPositionXYZ, 0);
        // State validation narrows the sink's formats; four coordinates
        // widen them again, and glBegin goes straight to the path.
        SetCurrentTexCoords();
        Record()->drawTable = Hardware();
        memset(Hardware()->m_oBuffer.base, 0xCD, VertexPath::kDefaultCapacity * kMaxVertexBytes);
        m_oRecorder.batches.clear();
        GLEntry::glBegin(glenum::POINTS);
        ASSERT_EQ(Hardware()->m_uiPositionMode, kPositionXYZ);
        for (MUINT32 u = 0; u < 4; ++u) ASSERT_EQ(TexCount(Sink(), u), 4u);
    }
    void SetCurrentTexCoords() {
        for (MUINT32 u = 0; u < 4; ++u)
            GLEntry::glMultiTexCoord4f(glenum::TEXTURE0 + u, 10.0f * u + 1, 10.0f * u + 2, 10.0f * u + 3,
                                       10.0f * u + 4);
    }
    // The vertex the model expects for row r, cell e and position (x, y, z).
    ModelVertex Expected(MUINT32 r, MUINT32 e, const std::vector<MUINT32>& position) {
        ModelVertex m;
        const CurrentAttribRecord& c = Current();
        m.slots[kWriterPosition] = position;
        if (r & kRowNormal) m.slots[kWriterNormal] = Bits(c.normal, 3);
        m.slots[kWriterColor] = Bits({0.1f, 0.2f, 0.3f, 0.4f});
        if (r & kRowSecondary) m.slots[kWriterSecondaryColor] = Bits({0.6f, 0.7f, 0.8f});
        if (r & kRowFog) m.slots[kWriterFogCoord] = Bits({9.5f});
        for (MUINT32 u = 0; u < 4; ++u) {
            const GLfloat f = 10.0f * u;
            if (r & RowTex(u)) m.slots[kWriterTexCoord0 + u] = Bits({f + 1, f + 2, f + 3, f + 4});
        }
        if (e) m.slots[kWriterEdgeFlag] = Bits({(c.edgeFlag & 0xFF) == 1 ? 0.0f : 1.0f});
        return m;
    }
    void Emit(Form f, MUINT32 r, MUINT32 e, const GLfloat* pf, const GLdouble* pd) {
        const VertexEmitterTables& t = VertexPath::EmitterTables();
        VertexPath* p = Hardware();
        if (f == Form::Float3) (p->*t.float3[r][e])(pf);
        if (f == Form::Double3) (p->*t.double3[r][e])(pd);
        if (f == Form::Float4) (p->*t.float4[r][e])(pf);
    }
    std::vector<MUINT32> Written(MUINT32 uiIndex, MUINT32 uiWords) {
        std::vector<MUINT32> w(uiWords);
        memcpy(w.data(), Hardware()->m_oBuffer.base + uiIndex * Hardware()->m_oBuffer.stride, uiWords * 4);
        return w;
    }
    BatchRecorder m_oRecorder;
};

TEST_F(EmitterTableTest, EveryCellWritesPositionColourAndTheAttributesOfItsRow) {
    const GLfloat afPosition[4] = {1.5f, -2.0f, 3.25f, 1.0f};
    const GLdouble adPosition[3] = {1.5, -2.0, 3.25};
    for (MUINT32 r = 0; r < kEmitterRows; ++r) {
        for (MUINT32 e = 0; e < kEmitterCells; ++e) {
            Current().edgeFlag = r % 2 == 0 ? 1 : 2;  // GL_TRUE, and a non-canonical true
            for (Form f : kForms) {
                Open(r, e);
                Emit(f, r, e, afPosition, adPosition);
                const ModelVertex m = Expected(r, e, Bits({1.5f, -2.0f, 3.25f}));
                const std::vector<MUINT32> w = m.Words();
                ASSERT_EQ(Hardware()->m_oBuffer.count, 1u) << r << "/" << e << " " << Name(f);
                ASSERT_EQ(Hardware()->m_oBuffer.stride, w.size() * 4) << r << "/" << e;
                EXPECT_EQ(Written(0, static_cast<MUINT32>(w.size())), w) << r << "/" << e << " " << Name(f);
                const MUINT8* pucAfter = Hardware()->m_oBuffer.base + w.size() * 4;
                EXPECT_EQ(pucAfter[0], 0xCD) << "nothing past the vertex: " << r << "/" << e << " " << Name(f);
                EXPECT_EQ(Hardware()->m_uiPositionMode, kPositionXYZ);
                GLEntry::glEnd();
            }
        }
    }
}

// A writer that records what it is given.
struct WriterCall {
    MUINT32 slot;
    const GLfloat* source;
    std::vector<MUINT32> values;  // the first four source words
    ptrdiff_t offset;             // from the vertex's first byte
};
class RecordingWriter final : public AttributeWriter {
public:
    RecordingWriter(MUINT32 uiSlot, std::vector<WriterCall>* poCalls, const MUINT8** ppucVertex)
        : m_uiSlot(uiSlot), m_poCalls(poCalls), m_ppucVertex(ppucVertex) {}
    void Write(const GLfloat* pfSource, MUINT8* pucDest) const override {
        if (m_uiSlot == kWriterPosition) *m_ppucVertex = pucDest;
        const MUINT32 n = m_uiSlot == kWriterEdgeFlag ? 2 : m_uiSlot == kWriterFogCoord ? 1 : 4;
        m_poCalls->push_back({m_uiSlot, pfSource, Bits(pfSource, n), pucDest - *m_ppucVertex});
    }

private:
    MUINT32 m_uiSlot;
    std::vector<WriterCall>* m_poCalls;
    const MUINT8** m_ppucVertex;
};

TEST_F(EmitterTableTest, EveryCellCallsItsWritersInOrderWithTheirSources) {
    std::vector<WriterCall> calls;
    const MUINT8* pucVertex = nullptr;
    std::vector<RecordingWriter> writers;
    for (MUINT32 s = 0; s < kWriterCount; ++s) writers.emplace_back(s, &calls, &pucVertex);
    const GLfloat afPosition[4] = {-0.0f, FromBits(0x7FC01234), 7.0f, 1.0f};
    const GLdouble adPosition[3] = {-0.0, 2.0, 7.0};
    const CurrentAttribRecord& c = Current();
    for (MUINT32 r = 0; r < kEmitterRows; ++r) {
        for (MUINT32 e = 0; e < kEmitterCells; ++e) {
            Current().edgeFlag = r % 3;  // 0, 1 and 2 in turn
            for (Form f : kForms) {
                Open(r, e);
                const ModelVertex m = Expected(r, e, Bits({0, 0, 0}));
                for (MUINT32 s = 0; s < kWriterCount; ++s) Hardware()->m_apoWriters[s] = &writers[s];
                calls.clear();
                Emit(f, r, e, afPosition, adPosition);
                // Position, normal, colour, secondary colour, fog, units 0-3, edge flag.
                std::vector<MUINT32> expectedSlots = {kWriterPosition};
                if (r & kRowNormal) expectedSlots.push_back(kWriterNormal);
                expectedSlots.push_back(kWriterColor);
                if (r & kRowSecondary) expectedSlots.push_back(kWriterSecondaryColor);
                if (r & kRowFog) expectedSlots.push_back(kWriterFogCoord);
                for (MUINT32 u = 0; u < 4; ++u)
                    if (r & RowTex(u)) expectedSlots.push_back(kWriterTexCoord0 + u);
                if (e) expectedSlots.push_back(kWriterEdgeFlag);
                ASSERT_EQ(calls.size(), expectedSlots.size()) << r << "/" << e << " " << Name(f);
                for (size_t i = 0; i < calls.size(); ++i) {
                    const WriterCall& w = calls[i];
                    ASSERT_EQ(w.slot, expectedSlots[i]) << r << "/" << e << " " << Name(f);
                    if (w.slot != kWriterPosition) {
                        EXPECT_EQ(w.offset, m.Offset(w.slot)) << w.slot;
                    }
                }
                const std::vector<MUINT32> position =
                    f == Form::Double3 ? Bits({-0.0f, 2.0f, 7.0f, 1.0f})
                                       : std::vector<MUINT32>{0x80000000u, 0x7FC01234u, Bits(7.0f), kOneBits};
                EXPECT_EQ(calls[0].values, position) << "bit patterns, w 1: " << Name(f);
                for (const WriterCall& w : calls) {
                    const GLfloat* apfSource[] = {nullptr,          c.normal,       c.color,
                                                  c.secondaryColor, &c.fogCoord,    c.texCoords[0],
                                                  c.texCoords[1],   c.texCoords[2], c.texCoords[3]};
                    if (w.slot != kWriterPosition && w.slot != kWriterEdgeFlag) {
                        EXPECT_EQ(w.source, apfSource[w.slot]) << r << "/" << e << " slot " << w.slot;
                    }
                    if (w.slot == kWriterEdgeFlag) {
                        const MUINT32 uiEdge = Bits(r % 3 == 1 ? 0.0f : 1.0f);
                        EXPECT_EQ(w.values, (std::vector<MUINT32>{uiEdge, uiEdge})) << "edge byte " << r % 3;
                    }
                }
                GLEntry::glEnd();
            }
        }
    }
}

struct NarrowRow {
    GLdouble value;
    MUINT32 bits;
};
// IEEE 754 narrowing to nearest, ties to even.
const NarrowRow kNarrowRows[] = {
    {0.1, 0x3DCCCCCD},     {16777217.0, 0x4B800000}, {1.0e300, 0x7F800000},
    {-1.0e40, 0xFF800000}, {1.0e-50, 0x00000000},    {-1.0e-50, 0x80000000},
};

TEST_F(EmitterTableTest, ThreeDoublesNarrowToTheNearestFloat) {
    for (const NarrowRow& n : kNarrowRows) {
        Open(0, 0);
        const GLdouble ad[3] = {n.value, -n.value, 1.0};
        // Row 0 has its own three-double emitter as a fixed layout; the table cell is tested.
        (Hardware()->*VertexPath::EmitterTables().double3[0][0])(ad);
        EXPECT_EQ(Written(0, 3), (std::vector<MUINT32>{n.bits, n.bits ^ 0x80000000u, kOneBits})) << n.value;
        GLEntry::glEnd();
    }
}

TEST_F(EmitterTableTest, FourFloatsWithWOtherThanOneWidenThePositions) {
    const GLfloat afW[] = {2.0f, -1.0f, 0.0f, -0.0f, INFINITY, FromBits(0x7FC00077)};
    constexpr MUINT32 r = kRowNormal | RowTex(0);
    for (GLfloat w : afW) {
        Open(r, 0);
        const GLfloat v[4] = {1, 2, 3, w};
        GLEntry::glVertex4fv(v);
        EXPECT_EQ(Hardware()->m_uiPositionMode, kPositionXYZW) << Bits(w);
        ASSERT_EQ(Hardware()->m_oBuffer.count, 1u) << "one vertex, written once";
        const ModelVertex m = Expected(r, 0, Bits({1, 2, 3, w}));
        EXPECT_EQ(Written(0, static_cast<MUINT32>(m.Words().size())), m.Words()) << "w kept: " << Bits(w);
        // In four-component mode w = 1 is the caller's too (the entry the
        // switch installed, called as the front leaves the path live).
        Record()->drawTable = Hardware();
        const GLfloat v1[4] = {4, 5, 6, 1};
        GLEntry::glVertex4fv(v1);
        EXPECT_EQ(Written(1, 4), Bits({4, 5, 6, 1}));
        GLEntry::glEnd();
    }
    // Exactly 1 keeps three-component positions.
    Open(r, 0);
    const GLfloat v[4] = {1, 2, 3, 1};
    GLEntry::glVertex4fv(v);
    EXPECT_EQ(Hardware()->m_uiPositionMode, kPositionXYZ);
    EXPECT_EQ(Hardware()->m_oBuffer.stride, Expected(r, 0, Bits({1, 2, 3})).Words().size() * 4);
    GLEntry::glEnd();
}

TEST_F(EmitterTableTest, ModeTwoReselectsTheSameEmitters) {
    const VertexEmitterTables& t = VertexPath::EmitterTables();
    for (MUINT32 r = 0; r < kEmitterRows; ++r) {
        for (MUINT32 e = 0; e < kEmitterCells; ++e) {
            EXPECT_EQ(t.float3Wide[r][e], t.float3[r][e]);
            EXPECT_EQ(t.double3Wide[r][e], t.double3[r][e]);
            EXPECT_EQ(t.float4Wide[r][e], t.float4[r][e]);
        }
    }
    // Row 120 with the edge flag (normal, secondary colour, fog, unit 0).
    Open(120, 1);
    EXPECT_EQ(Hardware()->entries.Vertex3fv, t.float3[120][1]);
    GLEntry::glEnd();
    Hardware()->SetPositionMode(kPositionXYZW, 0);
    GLEntry::glBegin(glenum::POINTS);
    EXPECT_EQ(Hardware()->entries.Vertex3fv, t.float3[120][1]);
    EXPECT_EQ(Hardware()->entries.Vertex3dv, t.double3[120][1]);
    EXPECT_EQ(Hardware()->entries.Vertex4fv, t.float4[120][1]);
    GLEntry::glEnd();
}

TEST_F(EmitterTableTest, AFullBufferTakesTheSlowReservation) {
    Hardware()->SetCapacity(3);
    Open(0, 0);
    const GLfloat v[3] = {1, 2, 3};
    const auto cell = VertexPath::EmitterTables().float3[0][0];
    for (int i = 0; i < 3; ++i) (Hardware()->*cell)(v);
    EXPECT_EQ(Hardware()->m_oBuffer.count, 3u) << "count + 1 == capacity: the fast path takes the last vertex";
    EXPECT_TRUE(m_oRecorder.batches.empty());
    const GLfloat v4[3] = {4, 5, 6};
    (Hardware()->*cell)(v4);
    ASSERT_EQ(m_oRecorder.batches.size(), 1u);
    EXPECT_EQ(m_oRecorder.batches[0].Count(), 3u);
    EXPECT_EQ(Hardware()->m_oBuffer.count, 1u);
    EXPECT_EQ(Written(0, 3), Bits({4, 5, 6})) << "written in full at the address the slow path returned";
    GLEntry::glEnd();
}

TEST_F(EmitterTableTest, TheFirstFalseEdgeFlagFlushesOnceBeforeTheNextVertex) {
    Open(0, 0);
    const GLfloat v[3] = {1, 2, 3};
    GLEntry::glVertex3fv(v);
    GLEntry::glVertex3fv(v);
    EXPECT_TRUE(m_oRecorder.batches.empty());
    GLEntry::glEdgeFlag(0);
    GLEntry::glVertex3fv(v);
    ASSERT_EQ(m_oRecorder.batches.size(), 1u) << "the two vertices before went out";
    EXPECT_EQ(m_oRecorder.batches[0].Count(), 2u);
    EXPECT_EQ(Hardware()->m_oBuffer.count, 1u) << "the vertex is the first after the flush";
    EXPECT_EQ(Hardware()->m_oPipeline.m_ucEdgeFlag, 1);
    EXPECT_EQ(Record()->drawTable, Record()->checkingDrawTable) << "the next command is dispatched anew";
    Record()->drawTable = Hardware();
    GLEntry::glVertex3fv(v);
    EXPECT_EQ(m_oRecorder.batches.size(), 1u) << "no second flush";
    EXPECT_EQ(Hardware()->m_oBuffer.count, 2u);
    GLEntry::glEnd();
    // The next primitive's layout carries the edge flag.
    GLEntry::glBegin(glenum::POINTS);
    EXPECT_EQ(Hardware()->m_oLayout.edgeFlag, 1);
    GLEntry::glEnd();
}

// ---- Array range emitters ------------------------------------------------------------

// Copies N 32-bit words (the array tests use float arrays).
template <MUINT32 N>
class CopyWords final : public AttributeConverter {
public:
    void Convert(const void* pvSource, void* pvDestination) const override { memcpy(pvDestination, pvSource, N * 4); }
};
const CopyWords<1> g_oCopy1;
const CopyWords<3> g_oCopy3;
const CopyWords<4> g_oCopy4;
// The edge flag's writer: the float the emitter made from the byte.
const CopyWords<1>& g_oCopyEdge = g_oCopy1;

// Whether the emitter of table row r (edge flag e) writes attribute slot k.
bool Present(MUINT32 r, MUINT32 e, MUINT32 k) {
    switch (k) {
    case kWriterPosition:
    case kWriterColor: return true;
    case kWriterNormal: return (r & kRowNormal) != 0;
    case kWriterSecondaryColor: return (r & kRowSecondary) != 0;
    case kWriterFogCoord: return (r & kRowFog) != 0;
    case kWriterEdgeFlag: return e != 0;
    default: return (r & RowTex(k - kWriterTexCoord0)) != 0;
    }
}

class ArrayRangeTest : public ImmediateTest {
protected:
    static constexpr MUINT32 kElements = 12;
    // Slot sizes in words (the test's array layout): position 3, normal 3,
    // colour 4, secondary 3, fog 1, units 4 each, edge flag 1.
    static constexpr MUINT32 kWords[kWriterCount] = {3, 3, 4, 3, 1, 4, 4, 4, 4, 1};

    void SetUp() override {
        ImmediateTest::SetUp();
        GLEntry::glNormal3f(0.5f, -0.25f, 0.125f);
        GLEntry::glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
        // Element i of attribute s holds 100 s + i + component / 8.
        for (MUINT32 s = 0; s < kWriterCount; ++s)
            for (MUINT32 i = 0; i < kElements; ++i)
                for (MUINT32 k = 0; k < 4; ++k) m_aafData[s][i][k] = 100.0f * s + i + k / 8.0f;
        for (MUINT32 i = 0; i < kElements; ++i) m_aucEdge[i] = static_cast<MUINT8>(i % 3);
    }
    // Row r's attributes from arrays (the colour array only when bColorArray),
    // the rest from their current values.
    void SetUpLayout(MUINT32 r, MUINT32 e, bool bColorArray) {
        ArrayEmitterState& st = Hardware()->m_oArrayEmitter;
        st = {};
        st.arrays = &m_oArrays;
        ClientArray* apoArrays[kWriterCount] = {
            &m_oArrays.vertex,      &m_oArrays.normal,      &m_oArrays.color,       &m_oArrays.secondaryColor,
            &m_oArrays.fogCoord,    &m_oArrays.texCoord[0], &m_oArrays.texCoord[1], &m_oArrays.texCoord[2],
            &m_oArrays.texCoord[3], &m_oArrays.edgeFlag};
        const AttributeConverter* apoWriters[] = {&g_oCopy3, &g_oCopy3, &g_oCopy4, &g_oCopy3, &g_oCopy1,
                                                  &g_oCopy4, &g_oCopy4, &g_oCopy4, &g_oCopy4, &g_oCopyEdge};
        MUINT32 uiOffset = 0;
        for (MUINT32 s = 0; s < kWriterCount; ++s) {
            const bool bPresent = Present(r, e, s);
            ClientArray& a = *apoArrays[s];
            a = {};
            a.enabled = s != kWriterColor || bColorArray ? 1 : 0;
            a.size = static_cast<MINT32>(kWords[s]);
            a.stride = s == kWriterEdgeFlag ? 1 : sizeof m_aafData[s][0];
            a.pointer = s == kWriterEdgeFlag ? static_cast<const void*>(m_aucEdge) : m_aafData[s];
            st.writers[s] = apoWriters[s];
            st.steps[s] = a.enabled ? a.stride : 0;
            if (s != kWriterPosition) st.offsets[s - 1] = uiOffset;
            if (bPresent) uiOffset += kWords[s] * 4;
        }
        st.normal = {static_cast<MUINT32>(sizeof m_aafData[1][0]), reinterpret_cast<const MUINT8*>(m_aafData[1])};
        st.vertexSize = uiOffset;
        Hardware()->SelectArrayEmitter(0);  // any; the tests call cells directly
    }
    // Element i as the model writes it.
    std::vector<MUINT32> ExpectedVertex(MUINT32 r, MUINT32 e, MUINT32 i, bool bColorArray) {
        std::vector<MUINT32> w;
        for (MUINT32 s = 0; s < kWriterCount; ++s) {
            if (!Present(r, e, s)) continue;
            if (s == kWriterEdgeFlag) {
                w.push_back(Bits(m_aucEdge[i] == 1 ? 0.0f : 1.0f));
            } else if (s == kWriterColor && !bColorArray) {
                const std::vector<MUINT32> c = Bits({0.1f, 0.2f, 0.3f, 0.4f});
                w.insert(w.end(), c.begin(), c.end());
            } else {
                const std::vector<MUINT32> c = Bits(m_aafData[s][i], kWords[s]);
                w.insert(w.end(), c.begin(), c.end());
            }
        }
        return w;
    }
    GLfloat m_aafData[kWriterCount][kElements][4];
    MUINT8 m_aucEdge[kElements];
    ClientArraySet m_oArrays;
};

TEST_F(ArrayRangeTest, EveryCellWritesTheElementsOfItsRow) {
    const VertexEmitterTables& t = VertexPath::EmitterTables();
    for (MUINT32 r = 0; r < kEmitterRows; ++r) {
        for (MUINT32 e = 0; e < kEmitterCells; ++e) {
            const bool bColorArray = (r + e) % 2 == 0;
            SetUpLayout(r, e, bColorArray);
            const MUINT32 uiSize = Hardware()->m_oArrayEmitter.vertexSize;
            std::vector<MUINT8> out(uiSize * 4, 0xCD);
            (Hardware()->*t.arrayRange[r][e])(out.data(), 5, 8);
            for (MUINT32 j = 0; j < 3; ++j) {
                const std::vector<MUINT32> w = ExpectedVertex(r, e, 5 + j, bColorArray);
                ASSERT_EQ(w.size() * 4, uiSize);
                std::vector<MUINT32> got(w.size());
                memcpy(got.data(), out.data() + j * uiSize, uiSize);
                EXPECT_EQ(got, w) << "row " << r << " cell " << e << " vertex " << j;
            }
            EXPECT_EQ(out[3 * uiSize], 0xCD) << "three vertices only: row " << r << " cell " << e;
        }
    }
}

TEST_F(ArrayRangeTest, AnEmptyRangeWritesNothing) {
    SetUpLayout(127, 1, true);
    std::vector<MUINT8> out(256, 0xCD);
    const std::pair<MUINT32, MUINT32> ranges[] = {{4, 4}, {6, 2}, {0xFFFFFFFFu, 0}};
    for (auto [first, end] : ranges) {
        (Hardware()->*VertexPath::EmitterTables().arrayRange[127][1])(out.data(), first, end);
        EXPECT_EQ(std::count(out.begin(), out.end(), 0xCD), 256) << first << " " << end;
    }
}

TEST_F(ArrayRangeTest, BufferObjectArraysReadAtDataPlusOffset) {
    VertexArrayState& a = Exec().VertexArrays();
    GLuint uiName = 0;
    a.GenBuffers(1, &uiName);
    a.BindBuffer(0x8892, uiName);  // GL_ARRAY_BUFFER
    std::vector<GLfloat> data(64);
    for (size_t i = 0; i < data.size(); ++i) data[i] = 1000.0f + i;
    a.BufferData(0x8892, static_cast<GLsizeiptr>(data.size() * 4), data.data(), 0x88E4);
    m_oArrays.buffers = a.SharedObjects();
    SetUpLayout(0, 0, true);
    // The vertex array from the object (offset 8 bytes, stride 12); the colour
    // array's client pointer wins over its buffer name.
    m_oArrays.vertex.pointer = nullptr;
    m_oArrays.vertex.buffer = uiName;
    m_oArrays.vertex.offset = 8;
    m_oArrays.vertex.stride = 12;
    Hardware()->m_oArrayEmitter.steps[kWriterPosition] = 12;
    m_oArrays.color.buffer = uiName;
    std::vector<MUINT8> out(2 * 28, 0xCD);
    (Hardware()->*VertexPath::EmitterTables().arrayRange[0][0])(out.data(), 2, 4);
    std::vector<MUINT32> got(14);
    memcpy(got.data(), out.data(), out.size());
    // Element 2: words (8 + 2 * 12) / 4 = 8 to 10; element 3: 11 to 13.
    std::vector<MUINT32> expected = Bits({1008, 1009, 1010});
    const std::vector<MUINT32> c2 = Bits(m_aafData[kWriterColor][2], 4), c3 = Bits(m_aafData[kWriterColor][3], 4);
    expected.insert(expected.end(), c2.begin(), c2.end());
    for (MUINT32 v : Bits({1011, 1012, 1013})) expected.push_back(v);
    expected.insert(expected.end(), c3.begin(), c3.end());
    EXPECT_EQ(got, expected);
}

TEST_F(ArrayRangeTest, AnArrayPastItsBufferObjectIsNotRead) {
    VertexArrayState& a = Exec().VertexArrays();
    GLuint uiName = 0;
    a.GenBuffers(1, &uiName);
    a.BindBuffer(0x8892, uiName);
    std::vector<GLfloat> data(12, 5.0f);  // four elements of three floats
    a.BufferData(0x8892, 48, data.data(), 0x88E4);
    m_oArrays.buffers = a.SharedObjects();
    SetUpLayout(0, 0, false);
    m_oArrays.vertex.pointer = nullptr;
    m_oArrays.vertex.buffer = uiName;
    m_oArrays.vertex.stride = 12;
    Hardware()->m_oArrayEmitter.steps[kWriterPosition] = 12;
    const auto cell = VertexPath::EmitterTables().arrayRange[0][0];
    std::vector<MUINT8> out(5 * 28, 0xCD);
    (Hardware()->*cell)(out.data(), 0, 4);
    EXPECT_EQ(Bits(reinterpret_cast<const GLfloat*>(out.data() + 3 * 28), 3), Bits({5, 5, 5}))
        << "the last element fits";
    std::fill(out.begin(), out.end(), 0xCD);
    (Hardware()->*cell)(out.data(), 0, 5);
    EXPECT_EQ(out[0], 0xCD) << "element 4 lies past the data: the position is not read at all";
    EXPECT_EQ(Bits(reinterpret_cast<const GLfloat*>(out.data() + 12), 4), Bits({0.1f, 0.2f, 0.3f, 0.4f}))
        << "the other attributes are still written";
    m_oArrays.vertex.buffer = uiName + 1;  // no such object
    std::fill(out.begin(), out.end(), 0xCD);
    (Hardware()->*cell)(out.data(), 0, 1);
    EXPECT_EQ(out[0], 0xCD);
}

// The path's own converters over arrays of several GL types, on runs long
// enough to cross the emitters' internal runs: every row and cell writes,
// vertex by vertex, the bytes GL's conversions give one attribute at a time
// (positions bit for bit; signed-byte normals (2c + 1) / 255; unsigned-byte
// colours as they are; the secondary colour from its current value; double
// fog coordinates to the nearest float; two shorts of a unit as s, t, 0, 1;
// the edge flag 0 for GL_TRUE and 1 otherwise), and nothing past the run.
class ArrayRangeConverterTest : public ImmediateTest {
protected:
    static constexpr MUINT32 kElements = 200;
    static constexpr MUINT32 kFirst = 3;
    // Bytes of each slot in the vertex: position 3f, normal 3f, colour 4ub,
    // secondary colour 3f, fog 1f, each unit 4f, the edge flag one word.
    static constexpr MUINT32 kBytes[kWriterCount] = {12, 12, 4, 12, 4, 16, 16, 16, 16, 4};

    void SetUp() override {
        ImmediateTest::SetUp();
        GLEntry::glSecondaryColor3f(0.6f, -0.7f, 0.8f);
        for (MUINT32 i = 0; i < kElements; ++i) {
            for (MUINT32 k = 0; k < 3; ++k) {
                // Bit patterns a float copy must keep: negative zero, a NaN payload.
                const MUINT32 uiBits = i % 7 == 0 ? 0x80000000u : i % 11 == 0 ? 0x7FC01234u : 0;
                m_afPosition[i][k] = uiBits != 0 ? FloatOf(uiBits) : GLfloat(i) * 0.37f - GLfloat(k);
                m_acNormal[i][k] = static_cast<GLbyte>(int(i * 37 + k * 101) % 256 - 128);
            }
            m_afPosition[i][3] = -1.0f;  // padding of the stride
            for (MUINT32 k = 0; k < 4; ++k) m_aucColor[i][k] = static_cast<GLubyte>(i * 13 + k * 71);
            m_adFog[i] = 1.0 / 3.0 + i * 1e-3;
            for (MUINT32 u = 0; u < 4; ++u)
                for (MUINT32 k = 0; k < 2; ++k)
                    m_asTex[u][i][k] = static_cast<GLshort>(int(i * 97 + u * 1000 + k * 7) % 65536 - 32768);
            m_aucEdge[i] = static_cast<MUINT8>(i % 3);
        }
    }
    static GLfloat FloatOf(MUINT32 uiBits) {
        GLfloat f;
        memcpy(&f, &uiBits, 4);
        return f;
    }
    // The layout of row r, cell e: the arrays, their writers and offsets.
    void SetUpLayout(MUINT32 r, MUINT32 e) {
        AttributeConverterSet& c = ArrayConverters();
        constexpr MUINT32 B = 0, UB = 1, S = 2, F = 6, D = 10;  // GL type - GL_BYTE
        ArrayEmitterState& st = Hardware()->m_oArrayEmitter;
        st = {};
        st.arrays = &m_oArrays;
        m_oArrays = {};
        const auto array = [](ClientArray& a, MINT32 iSize, MUINT32 uiStride, const void* pv) {
            a.enabled = 1;
            a.size = iSize;
            a.stride = uiStride;
            a.pointer = pv;
        };
        array(m_oArrays.vertex, 3, sizeof m_afPosition[0], m_afPosition);
        array(m_oArrays.color, 4, sizeof m_aucColor[0], m_aucColor);
        array(m_oArrays.fogCoord, 1, sizeof m_adFog[0], m_adFog);
        for (MUINT32 u = 0; u < 4; ++u) array(m_oArrays.texCoord[u], 2, sizeof m_asTex[u][0], m_asTex[u]);
        array(m_oArrays.edgeFlag, 1, 1, m_aucEdge);
        const AttributeConverter* apoWriters[kWriterCount] = {
            c.m_apoPosition[F][1][1], c.m_apoNormal[B][1],      c.m_apoColor[UB][1][2],   c.m_apoColor[F][0][1],
            c.m_apoFogCoord[D][1],    c.m_apoTexCoord[S][1][4], c.m_apoTexCoord[S][1][4], c.m_apoTexCoord[S][1][4],
            c.m_apoTexCoord[S][1][4], c.m_apoEdgeFlag[1][1]};
        const ClientArray* apoArrays[kWriterCount] = {
            &m_oArrays.vertex,      &m_oArrays.normal,      &m_oArrays.color,       &m_oArrays.secondaryColor,
            &m_oArrays.fogCoord,    &m_oArrays.texCoord[0], &m_oArrays.texCoord[1], &m_oArrays.texCoord[2],
            &m_oArrays.texCoord[3], &m_oArrays.edgeFlag};
        MUINT32 uiOffset = 0;
        for (MUINT32 k = 0; k < kWriterCount; ++k) {
            st.writers[k] = apoWriters[k];
            st.steps[k] = apoArrays[k]->enabled ? apoArrays[k]->stride : 0;
            if (k != kWriterPosition) st.offsets[k - 1] = uiOffset;
            if (Present(r, e, k)) uiOffset += kBytes[k];
        }
        st.normal = {static_cast<MUINT32>(sizeof m_acNormal[0]), reinterpret_cast<const MUINT8*>(m_acNormal)};
        st.vertexSize = uiOffset;
    }
    // Element i of row r, cell e, one attribute after the other.
    std::vector<MUINT8> Expected(MUINT32 r, MUINT32 e, MUINT32 i) const {
        std::vector<MUINT8> v;
        const auto floats = [&v](std::initializer_list<GLfloat> l) {
            for (GLfloat f : l) {
                MUINT8 b[4];
                memcpy(b, &f, 4);
                v.insert(v.end(), b, b + 4);
            }
        };
        const auto normal = [](GLbyte c) { return static_cast<GLfloat>((2.0 * c + 1.0) / 255.0); };
        for (MUINT32 k = 0; k < kWriterCount; ++k) {
            if (!Present(r, e, k)) continue;
            switch (k) {
            case kWriterPosition: floats({m_afPosition[i][0], m_afPosition[i][1], m_afPosition[i][2]}); break;
            case kWriterNormal:
                floats({normal(m_acNormal[i][0]), normal(m_acNormal[i][1]), normal(m_acNormal[i][2])});
                break;
            case kWriterColor: v.insert(v.end(), m_aucColor[i], m_aucColor[i] + 4); break;
            case kWriterSecondaryColor: floats({0.6f, -0.7f, 0.8f}); break;
            case kWriterFogCoord: floats({static_cast<GLfloat>(m_adFog[i])}); break;
            case kWriterEdgeFlag: floats({m_aucEdge[i] == 1 ? 0.0f : 1.0f}); break;
            default: {
                const GLshort* t = m_asTex[k - kWriterTexCoord0][i];
                floats({GLfloat(t[0]), GLfloat(t[1]), 0.0f, 1.0f});
            }
            }
        }
        return v;
    }

    GLfloat m_afPosition[kElements][4];
    GLbyte m_acNormal[kElements][3];
    GLubyte m_aucColor[kElements][4];
    GLdouble m_adFog[kElements];
    GLshort m_asTex[4][kElements][2];
    MUINT8 m_aucEdge[kElements];
    ClientArraySet m_oArrays;
};

TEST_F(ArrayRangeConverterTest, EveryCellWritesWhatGLsConversionsGiveAttributeByAttribute) {
    const VertexEmitterTables& t = VertexPath::EmitterTables();
    for (MUINT32 uiCount : {1u, 63u, 64u, 65u, 150u}) {
        for (MUINT32 r = 0; r < kEmitterRows; ++r) {
            for (MUINT32 e = 0; e < kEmitterCells; ++e) {
                SetUpLayout(r, e);
                const MUINT32 uiSize = Hardware()->m_oArrayEmitter.vertexSize;
                std::vector<MUINT8> out(size_t(uiSize) * (uiCount + 1), 0xCD);
                (Hardware()->*t.arrayRange[r][e])(out.data(), kFirst, kFirst + uiCount);
                std::vector<MUINT8> expected;
                for (MUINT32 j = 0; j < uiCount; ++j) {
                    const std::vector<MUINT8> w = Expected(r, e, kFirst + j);
                    ASSERT_EQ(w.size(), uiSize);
                    expected.insert(expected.end(), w.begin(), w.end());
                }
                expected.resize(out.size(), 0xCD);
                ASSERT_EQ(out, expected) << "row " << r << " cell " << e << ", " << uiCount << " elements";
            }
        }
    }
}

// Layouts whose attributes all move their source bytes unchanged: tight
// arrays that end at an unreadable page, a current value, a vertex with a
// hole, and a destination that ends at an unwritable page. Every vertex
// holds its attributes' bytes in the layout's order, a hole keeps what it
// held, and no byte is read past an array's last element or written past
// the call's last vertex (either faults).
class ArrayRangeMoveTest : public ImmediateTest {};

TEST_F(ArrayRangeMoveTest, MovedAttributesKeepTheirBytesAndStayInsideTheArraysAndTheCall) {
    AttributeConverterSet& c = ArrayConverters();
    constexpr MUINT32 UB = 1, F = 6;  // GL type - GL_BYTE
    constexpr MUINT32 kRowNormal = 64, kRowSecondary = 32, kRowFog = 16, kRowUnit0 = 8;
    struct Attribute {
        MUINT32 slot;
        const AttributeConverter* writer;
        MUINT32 bytes;   // moved per vertex
        MUINT32 offset;  // in the vertex
        bool array;      // else the current value
    };
    struct Layout {
        const char* name;
        MUINT32 row;
        MUINT32 vertexSize;
        std::vector<Attribute> attributes;
    };
    const std::vector<Layout> aLayouts = {
        {"position, normal, colour, fog, two coordinates",
         kRowNormal | kRowFog | kRowUnit0,
         40,
         {{kWriterPosition, c.m_apoPosition[F][1][1], 12, 0, true},
          {kWriterNormal, c.m_apoNormal[F][1], 12, 12, true},
          {kWriterColor, c.m_apoColor[UB][1][2], 4, 24, true},
          {kWriterFogCoord, c.m_apoFogCoord[F][1], 4, 28, true},
          {kWriterTexCoord0, c.m_apoTexCoord[F][1][2], 8, 32, true}}},
        {"two positions, colour, current secondary colour, four coordinates",
         kRowSecondary | kRowUnit0,
         40,
         {{kWriterPosition, c.m_apoPosition[F][0][0], 8, 0, true},
          {kWriterColor, c.m_apoColor[UB][1][2], 4, 8, true},
          {kWriterSecondaryColor, c.m_apoColor[F][0][1], 12, 12, false},
          {kWriterTexCoord0, c.m_apoTexCoord[F][3][4], 16, 24, true}}},
        {"four positions, current secondary colour (no colour)",
         kRowSecondary,
         28,
         {{kWriterPosition, c.m_apoPosition[F][2][2], 16, 0, true},
          {kWriterSecondaryColor, c.m_apoColor[F][0][1], 12, 16, false}}},
        {"position, colour, a hole at the end",
         0,
         20,
         {{kWriterPosition, c.m_apoPosition[F][1][1], 12, 0, true},
          {kWriterColor, c.m_apoColor[UB][1][2], 4, 12, true}}},
        {"position, a hole, colour",
         0,
         20,
         {{kWriterPosition, c.m_apoPosition[F][1][1], 12, 0, true},
          {kWriterColor, c.m_apoColor[UB][1][2], 4, 16, true}}},
    };
    GLEntry::glSecondaryColor3f(0.25f, -0.5f, 0.75f);
    const VertexEmitterTables& t = VertexPath::EmitterTables();
    for (const Layout& l : aLayouts) {
        for (MUINT32 uiCount : {1u, 2u, 3u, 4u, 5u, 64u, 65u, 131u}) {
            ArrayEmitterState& st = Hardware()->m_oArrayEmitter;
            st = {};
            ClientArraySet oArrays{};
            st.arrays = &oArrays;
            std::vector<std::unique_ptr<GuardedBytes>> aSources;
            std::vector<const MUINT8*> apucSource;
            for (const Attribute& a : l.attributes) {
                st.writers[a.slot] = a.writer;
                if (a.slot != kWriterPosition) st.offsets[a.slot - 1] = a.offset;
                if (!a.array) {
                    apucSource.push_back(nullptr);
                    continue;
                }
                aSources.push_back(std::make_unique<GuardedBytes>(size_t(a.bytes) * uiCount));
                MUINT8* pucData = aSources.back()->data;
                ASSERT_NE(pucData, nullptr);
                for (MUINT32 b = 0; b < a.bytes * uiCount; ++b) pucData[b] = static_cast<MUINT8>(b * 29 + a.slot * 7);
                apucSource.push_back(pucData);
                ClientArray* pArray = a.slot == kWriterPosition   ? &oArrays.vertex
                                      : a.slot == kWriterColor    ? &oArrays.color
                                      : a.slot == kWriterFogCoord ? &oArrays.fogCoord
                                      : a.slot == kWriterNormal   ? nullptr
                                                                  : &oArrays.texCoord[a.slot - kWriterTexCoord0];
                st.steps[a.slot] = a.bytes;
                if (pArray == nullptr) {
                    st.normal = {a.bytes, pucData};
                    continue;
                }
                pArray->enabled = 1;
                pArray->size = static_cast<MINT32>(a.bytes / (a.slot == kWriterColor ? 1 : 4));
                pArray->stride = a.bytes;
                pArray->pointer = pucData;
            }
            st.vertexSize = l.vertexSize;
            GuardedBytes oOut(size_t(l.vertexSize) * uiCount);
            ASSERT_NE(oOut.data, nullptr);
            memset(oOut.data, 0xCD, size_t(l.vertexSize) * uiCount);
            (Hardware()->*t.arrayRange[l.row][0])(oOut.data, 0, uiCount);

            std::vector<MUINT8> expected(size_t(l.vertexSize) * uiCount, 0xCD),
                out(oOut.data, oOut.data + expected.size());
            const GLfloat afSecondary[3] = {0.25f, -0.5f, 0.75f};
            for (MUINT32 i = 0; i < uiCount; ++i) {
                for (size_t k = 0; k < l.attributes.size(); ++k) {
                    const Attribute& a = l.attributes[k];
                    const MUINT8* pucFrom =
                        a.array ? apucSource[k] + size_t(a.bytes) * i : reinterpret_cast<const MUINT8*>(afSecondary);
                    memcpy(&expected[size_t(l.vertexSize) * i + a.offset], pucFrom, a.bytes);
                }
            }
            ASSERT_EQ(out, expected) << l.name << ", " << uiCount << " vertices";
        }
    }
}

// Normalised bytes through the path's converters: every value of an
// unsigned-byte colour is c / 255 and of a signed-byte normal (2c + 1) / 255,
// each computed in double and rounded to the nearest float.
TEST(ArrayConverters, NormalisedBytesGiveGLsFixedPointValues) {
    AttributeConverterSet& c = ArrayConverters();
    constexpr MUINT32 B = 0, UB = 1;  // GL type - GL_BYTE
    for (MUINT32 v = 0; v < 256; ++v) {
        const MUINT8 aucColour[4] = {MUINT8(v), MUINT8(255 - v), MUINT8(v ^ 0x5A), MUINT8(v * 7)};
        GLfloat afColour[4];
        c.m_apoColor[UB][1][5]->Convert(aucColour, afColour);
        for (MUINT32 k = 0; k < 4; ++k)
            EXPECT_EQ(afColour[k], static_cast<GLfloat>(aucColour[k] / 255.0)) << "colour byte " << int(aucColour[k]);
        const GLbyte acNormal[3] = {GLbyte(v), GLbyte(255 - v), GLbyte(v ^ 0x5A)};
        GLfloat afNormal[3];
        c.m_apoNormal[B][1]->ConvertRun(acNormal, 0, 1, 0, afNormal);
        for (MUINT32 k = 0; k < 3; ++k)
            EXPECT_EQ(afNormal[k], static_cast<GLfloat>((2.0 * acNormal[k] + 1.0) / 255.0))
                << "normal byte " << int(acNormal[k]);
    }
}

}  // namespace
}  // namespace gltest
