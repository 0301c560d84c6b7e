// Display-list compilation of client arrays (the array-element chain) and the
// geometry optimizer's emit and capture chains: the nodes each element
// records, the element addresses, and records that go out through the emit
// links exactly as the capture links wrote them.
#include "Common/ICD/GL/API/GLExportTables.h"
#include "Common/ICD/GL/Lists/GLDrawCompile.h"
#include "Common/ICD/GL/Lists/GeometryOptimizer.h"
#include "ImmediateSupport.h"

namespace gltest {
namespace {

// One recorded list command: the header word that names it and the payload words that follow.
// Floats are held as bit patterns, so equality is exact and a rounding difference in the last bit
// fails a test.
struct Node {
    MUINT32 header;
    std::vector<MUINT32> payload;
    bool operator==(const Node&) const = default;
};
// GoogleTest finds this function by argument-dependent lookup and prints nodes with it, in hex so
// that float patterns can be read against the expected words.
void PrintTo(const Node& n, std::ostream* os) {
    *os << std::hex << n.header << "{";
    for (MUINT32 w : n.payload) *os << w << " ";
    *os << "}";
}

// Copies the list's nodes in recorded order. The payload length comes from the header through
// listnode::Words, so a header with a wrong size shows up as a wrong payload.
std::vector<Node> Nodes(const DisplayList& oList) {
    std::vector<Node> nodes;
    oList.ForEachNode([&](MUINT32 uiHeader, const MUINT32* p) {
        nodes.push_back({uiHeader, std::vector<MUINT32>(p, p + listnode::Words(uiHeader))});
    });
    return nodes;
}
Node F(MUINT32 uiHeader, std::initializer_list<GLfloat> values) { return {uiHeader, Bits(values)}; }

// A compiler over its own arrays and list.
class ArrayElementTest : public GLDispatchTest {
protected:
    // Lists are tracked, so that the attribute notes of a primitive show.
    ArrayElementTest() : m_ucSavedOptions(Track()), m_poList(MNew<DisplayList>()) {}
    // The list is freed while the test's option byte still holds, and the saved byte is put back
    // after that. The options are global, so leaving them changed would carry over into other
    // tests.
    ~ArrayElementTest() override {
        MDelete(m_poList);
        g_oDisplayListOptions.optionByte = m_ucSavedOptions;
    }
    // Clears the option byte and hands back the old one, so that a member initialiser can save and
    // change it in one step.
    static MUINT8 Track() {
        const MUINT8 ucSaved = g_oDisplayListOptions.optionByte;
        g_oDisplayListOptions.optionByte = 0;
        return ucSaved;
    }
    // Opens a primitive, whose glBegin node Element leaves out.
    void OpenPrimitive() {
        // RecordBegin adds a node of its own to the list. The skip count of 1 makes Element drop
        // it, so expectations name only what the element recorded.
        m_poList->RecordBegin(glenum::POINTS);
        m_uiSkip = 1;
    }
    void SetUp() override {
        GLDispatchTest::SetUp();
        m_oArrays.buffers = &m_oBuffers;
        // The draw compiler and the attribute sink must be given the same list, since one element
        // records through both. The 0 is the execute flag: these tests only compile, apart from
        // the one that sets it to 1.
        m_oCompile.SetTargetList(m_poList, 0, &m_oSink);
        m_oSink.SetList(m_poList, 0);
    }
    // Fills a client array as the GL pointer calls would. A stride of 0 means tightly packed, so
    // three GLbyte components give 3 and two GLint components give 8. The buffer field is not
    // touched, so the data is read from client memory unless a test sets a buffer.
    template <class T>
    static void Enable(ClientArray& a, GLenum eType, MINT32 iSize, const T* pData, MUINT32 uiStride = 0) {
        a.enabled = 1;
        a.type = eType;
        a.size = iSize;
        a.pointer = pData;
        a.stride = uiStride != 0 ? uiStride : iSize * sizeof(T);
    }
    // Records element i and returns everything in the list after the skipped nodes, not just the
    // new ones. Tests that record several elements therefore look at back() or count the total.
    // The min keeps the erase within an empty list.
    std::vector<Node> Element(MUINT32 i) {
        m_oCompile.ArrayElement(static_cast<GLint>(i));
        std::vector<Node> nodes = Nodes(*m_poList);
        nodes.erase(nodes.begin(), nodes.begin() + std::min<size_t>(m_uiSkip, nodes.size()));
        return nodes;
    }

    ClientArraySet m_oArrays;
    BufferObjectTable m_oBuffers;
    DisplayListCompileSink m_oSink;
    GLDrawCompile m_oCompile{nullptr, &m_oArrays};
    // Members are initialised in the order of declaration, so this must stay ahead of m_poList:
    // the option byte is then already 0 when the list is constructed.
    MUINT8 m_ucSavedOptions;
    DisplayList* m_poList;
    MUINT32 m_uiSkip = 0;
};

// Signed bytes map by (2c + 1) / 255. So -128 gives -255 / 255 = -1, 127 gives 1, and 0 gives 1 /
// 255, which is 0x3B808081 and not zero.
TEST_F(ArrayElementTest, ColoursAreNormalisedInDoublePrecision) {
    const GLbyte acColour[3] = {-128, 0, 127};
    Enable(m_oArrays.color, glenum::BYTE, 3, acColour);
    EXPECT_EQ(Element(0), (std::vector<Node>{{listnode::kColor3f, {0xBF800000, 0x3B808081, kOneBits}}}));
}

TEST_F(ArrayElementTest, IntegerColourExtremes) {
    OpenPrimitive();
    const GLuint auiColour[4] = {4294967295u, 0, 0, 0};
    Enable(m_oArrays.color, glenum::UNSIGNED_INT, 4, auiColour);
    // For 32-bit integers the mapping is (2c + 1) / (2^32 - 1). Zero becomes about 2^-32
    // (0x2F800000), and the two extremes become exactly 1 and -1. In 32-bit integer arithmetic 2c
    // + 1 would overflow at both ends.
    const GLint aiSecondary[3] = {0, 2147483647, -2147483647 - 1};
    Enable(m_oArrays.secondaryColor, glenum::INT, 3, aiSecondary);
    EXPECT_EQ(Element(0), (std::vector<Node>{{listnode::kColor4f, {kOneBits, 0, 0, 0}},
                                             {listnode::kSecondaryColor3f, {0x2F800000, kOneBits, 0xBF800000}}}));
    // The list notes each attribute's size as its component count less one: 3 for the
    // four-component colour and 2 for the three-component secondary colour.
    EXPECT_EQ(m_poList->Codes()[attribslot::kColor], 3);
    EXPECT_EQ(m_poList->Codes()[attribslot::kSecondaryColor], 2);
}

TEST_F(ArrayElementTest, TextureCoordinatesOfUnitZeroAlone) {
    // The two 99s lie beyond the enabled size of 2 and must not appear in the node. Texture
    // coordinates are converted but not normalised, so the integer 3 is recorded as 3.0.
    const GLint aiCoord[4] = {3, -2, 99, 99};
    Enable(m_oArrays.texCoord[0], glenum::INT, 2, aiCoord);
    EXPECT_EQ(Element(0), (std::vector<Node>{F(listnode::kTexCoord2f, {3, -2})}));
    m_oArrays.texCoord[0].size = 1;
    const GLdouble adCoord[1] = {0.1};
    // A single coordinate has no node form of its own here: it is recorded as two components with
    // t set to 0. The double 0.1 is narrowed to the nearest float.
    Enable(m_oArrays.texCoord[0], glenum::DOUBLE, 1, adCoord);
    EXPECT_EQ(Element(0).back(), F(listnode::kTexCoord2f, {0.1f, 0}));
    const GLshort asCoord[4] = {1, 2, 3, 4};
    Enable(m_oArrays.texCoord[0], glenum::SHORT, 4, asCoord);
    EXPECT_EQ(Element(0).back(), F(listnode::kTexCoord4f, {1, 2, 3, 4}));
}

// With several units enabled, each node carries its texture enum as first payload word:
// GL_TEXTURE0 is 0x84C0, so unit 2 gives 0x84C2. Unit 0 then uses the multitexture form too,
// unlike when it is enabled alone.
TEST_F(ArrayElementTest, SeveralUnitsRecordMultitextureNodesForUnitsZeroToThree) {
    const GLfloat afCoord[3] = {0.5f, 0.25f, 0.125f};
    Enable(m_oArrays.texCoord[0], glenum::FLOAT, 2, afCoord);
    Enable(m_oArrays.texCoord[2], glenum::FLOAT, 3, afCoord);
    Enable(m_oArrays.texCoord[5], glenum::FLOAT, 2, afCoord);
    std::vector<Node> nodes = Element(0);
    ASSERT_EQ(nodes.size(), 2u) << "unit 5 gets no link";
    EXPECT_EQ(nodes[0].header, listnode::kMultiTexCoord2f);
    EXPECT_EQ(nodes[0].payload, (std::vector<MUINT32>{0x84C0, Bits(0.5f), Bits(0.25f)}));
    EXPECT_EQ(nodes[1].header, listnode::kMultiTexCoord3f);
    EXPECT_EQ(nodes[1].payload, (std::vector<MUINT32>{0x84C2, Bits(0.5f), Bits(0.25f), Bits(0.125f)}));
}

// The plain form is kept for unit 0, so one enabled unit still needs the multitexture form when
// that unit is 2. Its missing second coordinate is recorded as 0, and the list notes code 1 for
// two components.
TEST_F(ArrayElementTest, OnlyUnitTwoRecordsAMultitextureNode) {
    OpenPrimitive();
    const GLfloat afCoord[1] = {7};
    Enable(m_oArrays.texCoord[2], glenum::FLOAT, 1, afCoord);
    EXPECT_EQ(Element(0), (std::vector<Node>{{listnode::kMultiTexCoord2f, {0x84C2, Bits(7.0f), 0}}}));
    EXPECT_EQ(m_poList->Codes()[attribslot::kTexCoord0 + 2], 1);
}

TEST_F(ArrayElementTest, VerticesAndTheOrderOfOneElement) {
    OpenPrimitive();
    const GLfloat afColour[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    const GLshort asNormal[6] = {32767, 0, -32768, 0, 0, 0};
    const GLint aiVertex[4] = {5, 6, 7, 8};
    Enable(m_oArrays.color, glenum::FLOAT, 4, afColour);
    Enable(m_oArrays.normal, glenum::SHORT, 3, asNormal);
    // The vertex has to be recorded last, because it takes the attributes current at that moment;
    // a colour after it would belong to the next vertex. Its integers stay 5 and 6 with z filled
    // in as 0, while the normal's shorts are normalised: 0 becomes 1 / 65535, or 0x37800080.
    Enable(m_oArrays.vertex, glenum::INT, 2, aiVertex);
    EXPECT_EQ(Element(0), (std::vector<Node>{F(listnode::kColor4f, {0.1f, 0.2f, 0.3f, 0.4f}),
                                             {listnode::kNormal3f, {kOneBits, 0x37800080, 0xBF800000}},
                                             F(listnode::kVertex3f, {5, 6, 0})}));
    // The position code is 3, four components, although the node holds only three. The normal's
    // code does follow its three components.
    EXPECT_EQ(m_poList->Codes()[attribslot::kPosition], 3);
    EXPECT_EQ(m_poList->Codes()[attribslot::kNormal], 2);
}

TEST_F(ArrayElementTest, WithoutAVertexArrayTheAttributesAreRecordedAlone) {
    const GLfloat afFog[2] = {3, 4};
    Enable(m_oArrays.fogCoord, glenum::FLOAT, 1, afFog);
    EXPECT_EQ(Element(1), (std::vector<Node>{F(listnode::kFogCoord, {4})}));
    // The chain has to follow a change in the enabled arrays: after this the next element adds
    // nothing, and the list still holds the one node from before.
    m_oArrays.fogCoord.enabled = 0;
    m_oCompile.ArrayElement(0);
    EXPECT_EQ(Nodes(*m_poList).size(), 1u) << "no array enabled: nothing recorded";
}

TEST_F(ArrayElementTest, TheEdgeFlagByteIsCopied) {
    const GLubyte aucFlags[2] = {1, 7};
    Enable(m_oArrays.edgeFlag, glenum::UNSIGNED_BYTE, 1, aucFlags);
    // The flag 7 is stored as it stands and is not reduced to 1.
    EXPECT_EQ(Element(1), (std::vector<Node>{{listnode::kEdgeFlag, {7}}}));
    EXPECT_EQ(m_poList->Commands(), 1u);
}

TEST_F(ArrayElementTest, ElementsInABufferObjectMustLieInsideItsData) {
    GLfloat afData[16];
    for (MUINT32 i = 0; i < 16; ++i) afData[i] = static_cast<GLfloat>(i);
    GLObjectBuffer* poBuffer = m_oBuffers.CreateArbBuffer(9);
    ASSERT_NE(poBuffer, nullptr);
    ASSERT_TRUE(poBuffer->CreateStorage(sizeof afData, afData, 0x88E4));  // GL_STATIC_DRAW
    ClientArray& v = m_oArrays.vertex;
    // The fields are enabled flag, size, type, stride, pointer, buffer name and byte offset. The
    // pointer is null because the address comes from buffer 9 and the offset of 16.
    v = {1, 3, glenum::FLOAT, 12, nullptr, 9, 16};
    // Element 2 starts at byte 40, which is float 10, and so reads 10, 11 and 12. Element 4 would
    // end at byte 76 of a 64-byte buffer, so it is dropped and the list keeps its one node.
    EXPECT_EQ(Element(2), (std::vector<Node>{F(listnode::kVertex3f, {10, 11, 12})})) << "data + 16 + 2 x 12";
    EXPECT_EQ(Element(4).size(), 1u) << "16 + 48 + 12 passes the end: nothing recorded";
    const GLfloat afFog[5] = {0, 1, 2, 3, 4};
    Enable(m_oArrays.fogCoord, glenum::FLOAT, 1, afFog);
    EXPECT_EQ(Element(4).back(), F(listnode::kFogCoord, {4})) << "the chain goes on past the vertex array";
    // A missing buffer object is treated like an element out of range: the vertex is passed over,
    // and the fog coordinate from client memory is still recorded.
    v.buffer = 10;  // no such buffer object
    m_oCompile.ArrayElement(0);
    EXPECT_EQ(Nodes(*m_poList).back(), F(listnode::kFogCoord, {0}));
    EXPECT_TRUE(m_oBuffers.DeleteArbBuffer(9));
}

// This is the longest chain the test builds: four texture units and six other arrays. The vertex
// link closes it, so no separate end link is counted, and the edge flag sits just before it at
// index 8.
TEST_F(ArrayElementTest, TenLinksFitTheChain) {
    const GLfloat af[4] = {1, 2, 3, 4};
    for (MUINT32 u = 0; u < 4; ++u) Enable(m_oArrays.texCoord[u], glenum::FLOAT, 2, af);
    Enable(m_oArrays.color, glenum::FLOAT, 3, af);
    Enable(m_oArrays.secondaryColor, glenum::FLOAT, 3, af);
    Enable(m_oArrays.fogCoord, glenum::FLOAT, 1, af);
    Enable(m_oArrays.normal, glenum::FLOAT, 3, af);
    const GLubyte ucFlag = 0;
    Enable(m_oArrays.edgeFlag, glenum::UNSIGNED_BYTE, 1, &ucFlag);
    Enable(m_oArrays.vertex, glenum::FLOAT, 4, af);
    const std::vector<Node> nodes = Element(0);
    EXPECT_EQ(m_oCompile.ChainLength(), 10u);
    ASSERT_EQ(nodes.size(), 10u);
    EXPECT_EQ(nodes.back(), F(listnode::kVertex4f, {1, 2, 3, 4}));
    EXPECT_EQ(nodes[8].header, listnode::kEdgeFlag);
}

TEST_F(ArrayElementTest, ArraysWithoutALinkAreLeftOut) {
    const GLfloat af[4] = {1, 2, 3, 4};
    Enable(m_oArrays.color, glenum::FLOAT, 2, af);  // two-component colours have no link
    Enable(m_oArrays.normal, glenum::UNSIGNED_BYTE, 3, reinterpret_cast<const GLubyte*>(af));
    Enable(m_oArrays.vertex, glenum::FLOAT, 1, af);  // nor one-component vertices
    // An array can be enabled and still have no link for its type and size. It is skipped without
    // an error, and the end link remains because there is no vertex link to close the chain.
    EXPECT_EQ(Element(0), std::vector<Node>{});
    EXPECT_EQ(m_oCompile.ChainLength(), 1u) << "EndArrayElement alone";
}

TEST_F(ArrayElementTest, DrawArraysAndDrawElementsRecordAPrimitive) {
    const GLfloat afVertex[12] = {0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
    Enable(m_oArrays.vertex, glenum::FLOAT, 3, afVertex);
    // First 1 and count 2 pick the second and third vertices. The calls with a bad mode, a count
    // of zero or a bad index type must not leave even an empty begin and end pair in the list.
    m_oCompile.DrawArrays(glenum::TRIANGLES, 1, 2);
    m_oCompile.DrawArrays(10, 0, 3);  // past GL_POLYGON: nothing
    m_oCompile.DrawArrays(glenum::TRIANGLES, 0, 0);
    const GLushort asIndices[2] = {3, 0};
    m_oCompile.DrawElements(glenum::POINTS, 2, glenum::UNSIGNED_SHORT, asIndices);
    m_oCompile.DrawElements(glenum::POINTS, 2, glenum::FLOAT, asIndices);  // no such index type
    EXPECT_EQ(Nodes(*m_poList), (std::vector<Node>{{listnode::kBegin, {glenum::TRIANGLES}},
                                                   F(listnode::kVertex3f, {1, 0, 1}),
                                                   F(listnode::kVertex3f, {1, 1, 1}),
                                                   {listnode::kEnd, {}},
                                                   {listnode::kBegin, {glenum::POINTS}},
                                                   F(listnode::kVertex3f, {0, 1, 1}),
                                                   F(listnode::kVertex3f, {0, 0, 1}),
                                                   {listnode::kEnd, {}}}));
}

TEST_F(ArrayElementTest, CompileAndExecuteRunsTheCommandOnceAndRecordsWithoutExecuting) {
    RecordingThread oThread;
    RecordingDrawTable oExecuting;
    RecordingSink oExecutingSink;
    GLCurrentRecord& r = oThread.record;
    // The thread is set up as while a list is being compiled: its commands are overridden, and the
    // base table stands for what really executes. The compiler reaches that table through the
    // attached record.
    r.baseDrawTable = &oExecuting;
    r.overrideActive = 1;
    r.overrideCommands = &oThread.commands;
    m_oCompile.AttachRecord(&r);
    // The execute flag goes to the compiler and to the sink alike, since each passes on its own
    // kind of command: draw commands to the base table, attributes to the executing sink.
    m_oCompile.SetTargetList(m_poList, 1, &m_oSink);
    m_oSink.SetList(m_poList, 1);
    m_oSink.SetExecutingSink(&oExecutingSink);
    const GLfloat afNormal[3] = {0, 1, 0};
    const GLfloat afVertex[2] = {4, 5};
    Enable(m_oArrays.normal, glenum::FLOAT, 3, afNormal);
    Enable(m_oArrays.vertex, glenum::FLOAT, 2, afVertex);
    m_oCompile.ArrayElement(0);
    // The element is executed once as a whole, as ArrayElement(0). If the chain's links also
    // executed what they record, the normal and the vertex would take effect twice.
    EXPECT_EQ(oExecuting.calls, (std::vector<RecordedCall>{{kDrawEntryIndex<&GLDrawEntries::ArrayElement>, {0}}}));
    EXPECT_TRUE(oExecutingSink.calls.empty()) << "the chain executes nothing";
    EXPECT_EQ(r.commands, &oThread.commands) << "the compile interface is live again";
    // Both flags must be 1 again after the chain; otherwise later commands of a
    // compile-and-execute list would be recorded and not executed.
    EXPECT_EQ(m_oCompile.m_ucExecute, 1);
    EXPECT_EQ(m_oSink.m_ucExecute, 1) << "the flags are back after the chain";
    EXPECT_EQ(Nodes(*m_poList),
              (std::vector<Node>{F(listnode::kNormal3f, {0, 1, 0}), F(listnode::kVertex3f, {4, 5, 0})}));
    // A vertex outside the chain is executed, then recorded.
    CallDrawEntry<&GLDrawEntries::Vertex2f>(&m_oCompile, 1.0f, 2.0f);
    // The two-component vertex is executed in its widened form, as a three-component one with z
    // set to 0.
    EXPECT_EQ(oExecuting.calls.back(), (RecordedCall{kDrawEntryIndex<&GLDrawEntries::Vertex3fv>, {1, 2, 0}}));
    // The normal of the compile sink goes to the executing sink first.
    RecordNormal3f(&m_oSink, afNormal);
    EXPECT_EQ(oExecutingSink.calls, (std::vector<RecordedCall>{{sinkentry::Normal3fv, {0, 1, 0}}}));
}

TEST_F(ArrayElementTest, AHundredThousandElementsFillChainedBlocks) {
    std::vector<GLfloat> afVertex(3 * 100000);
    for (size_t i = 0; i < afVertex.size(); ++i) afVertex[i] = static_cast<GLfloat>(i);
    Enable(m_oArrays.vertex, glenum::FLOAT, 3, afVertex.data());
    m_oCompile.DrawArrays(glenum::POINTS, 0, 100000);
    const std::vector<Node> nodes = Nodes(*m_poList);
    // The count is 100000 vertices with one begin and one end. Node 0 is the begin, so vertex
    // 99999 is node 100000, and its x is 3 times 99999 = 299997, which a float holds exactly.
    ASSERT_EQ(nodes.size(), 100002u);
    // More than one block proves that the walk over the nodes crosses from block to block without
    // losing or repeating any.
    EXPECT_GT(m_poList->Blocks(), 1u);
    EXPECT_FALSE(m_poList->Incomplete());
    EXPECT_EQ(nodes[99999 + 1], F(listnode::kVertex3f, {299997, 299998, 299999}));
}

// ---- Geometry optimizer --------------------------------------------------------------------

class GeometryChainTest : public GLDispatchTest {
protected:
    GeometryChainTest() : m_oOptimizer(4096), m_oCapture(&m_oOptimizer) {}
    // Sets the record layout, then builds both chains from it. Slots that are not named keep their
    // earlier code, so the emit and the capture side always start from the same table.
    void SetCodes(std::initializer_list<std::pair<MUINT32, MUINT8>> codes) {
        for (auto [uiSlot, ucCode] : codes) m_oOptimizer.m_aucCodes[uiSlot] = ucCode;
        m_oOptimizer.BuildEmitChain();
        ASSERT_TRUE(m_oCapture.BuildCaptureChain());
    }
    void Scan(MUINT32 uiHeader, std::vector<MUINT32> payload) { m_oCapture.ScanNode(uiHeader, payload.data()); }
    // Returns the words of the records completed so far. Attributes scanned without a vertex after
    // them do not count, because it is the vertex that completes a record.
    std::vector<MUINT32> Words() {
        const MUINT32* p = m_oOptimizer.m_puiData;
        return {p, p + m_oOptimizer.m_uiBytesUsed / 4};
    }
    // The capture object holds a pointer to the optimizer, so the optimizer is declared first: it
    // is constructed before the capture and destroyed after it.
    GeometryOptimizer m_oOptimizer;
    GeometryCapture m_oCapture;
};

TEST_F(GeometryChainTest, TheEntryTableHoldsTheEntryPointsTheStagesCall) {
    EXPECT_EQ(GlProcTable11.count, 336u);
    // Entry numbers count from 1 while the array counts from 0, hence the subtraction in each
    // line.
    EXPECT_EQ(GlProcTable11.procs[8 - 1], reinterpret_cast<GLProc>(&GLEntry::glBegin));
    EXPECT_EQ(GlProcTable11.procs[44 - 1], reinterpret_cast<GLProc>(&GLEntry::glEnd));
    EXPECT_EQ(GlProcTable11.procs[138 - 1], reinterpret_cast<GLProc>(&GLEntry::glVertex3fv));
    EXPECT_EQ(GlProcTable11.procs[146 - 1], reinterpret_cast<GLProc>(&GLEntry::glVertex4fv));
}

TEST_F(GeometryChainTest, APositionOnlyFormat) {
    SetCodes({{attribslot::kPosition, attribcode::kFloat4}});
    EXPECT_EQ(m_oOptimizer.m_uiLinkCount, 1u);
    EXPECT_EQ(m_oCapture.m_uiLinkCount, 1u) << "CaptureEnd alone";
    Scan(listnode::kVertex3f, Bits({1, 2, 3}));
    Scan(listnode::kVertex4f, Bits({4, 5, 6, 7}));
    // A record always stores four position words. The three-component vertex gets w = 1, so two
    // vertices take eight words whichever form they came in.
    EXPECT_EQ(Words(), Bits({1, 2, 3, 1, 4, 5, 6, 7}));
    RecordingThread oThread;
    // A null index pointer means that the records are read in order from the first. Bind then
    // plays the primitive to the thread's draw table: begin, one Vertex4fv per record, end.
    const GeometryPrimitive oPrimitive{glenum::LINES, 2, nullptr};
    m_oOptimizer.SetPrimitives(&oPrimitive, 1);
    m_oOptimizer.Bind(&oThread.sink);
    const MUINT32 kBegin = kDrawEntryIndex<&GLDrawEntries::Begin>, kEnd = kDrawEntryIndex<&GLDrawEntries::End>,
                  kV4 = kDrawEntryIndex<&GLDrawEntries::Vertex4fv>;
    EXPECT_EQ(
        oThread.draw.calls,
        (std::vector<RecordedCall>{{kBegin, {glenum::LINES}}, {kV4, {1, 2, 3, 1}}, {kV4, {4, 5, 6, 7}}, {kEnd, {}}}));
    EXPECT_TRUE(oThread.sink.calls.empty());
    // An emit function takes the record, the word offset at which its attribute begins and the
    // next link. It returns the address behind the record, which is where the following vertex
    // starts; for a position alone that is 4 words on.
    const uintptr_t uiEnd = (m_oOptimizer.*m_oOptimizer.m_aoLinks[0].function)(m_oOptimizer.m_puiData, 4, nullptr);
    EXPECT_EQ(uiEnd, reinterpret_cast<uintptr_t>(m_oOptimizer.m_puiData + 4));
}

TEST_F(GeometryChainTest, TheWorkedExampleCapturedAndEmitted) {
    SetCodes({{attribslot::kPosition, 3}, {attribslot::kColor, 3}, {attribslot::kTexCoord0, 1}});
    Scan(listnode::kColor4f, Bits({0.5f, 0.25f, 1, 1}));
    Scan(listnode::kMultiTexCoord2f, {0x84C0, Bits(2.0f), Bits(3.0f)});
    Scan(listnode::kVertex3f, Bits({1, 2, 3}));
    // The position stands first in the record although its node comes last: words 0 to 3 for the
    // position, 4 to 7 for the colour, 8 and 9 for the texture coordinate. Emitting turns the
    // order round again, so the attributes are sent before the vertex.
    EXPECT_EQ(Words(), Bits({1, 2, 3, 1, 0.5f, 0.25f, 1, 1, 2, 3}));
    RecordingThread oThread;
    RecordingSink oSink;
    const GeometryPrimitive oPrimitive{glenum::POINTS, 1, nullptr};
    m_oOptimizer.SetPrimitives(&oPrimitive, 1);
    m_oOptimizer.Bind(&oSink);
    EXPECT_EQ(oSink.calls, (std::vector<RecordedCall>{{sinkentry::Color4fv, {0.5, 0.25, 1, 1}},
                                                      {MultiTexCoordEntry(0, texform::TexCoord2fv), {2, 3}}}));
    EXPECT_TRUE(oThread.sink.calls.empty()) << "attributes go to the optimizer's sink, not the thread's";
    // The first link starts at word 4, behind the position, and each link moves on by the words it
    // consumes: 4 + 4 + 2 = 10.
    const uintptr_t uiEnd =
        (m_oOptimizer.*m_oOptimizer.m_aoLinks[0].function)(m_oOptimizer.m_puiData, 4, m_oOptimizer.m_aoLinks[0].next);
    EXPECT_EQ(uiEnd, reinterpret_cast<uintptr_t>(m_oOptimizer.m_puiData + 10));
}

// Runs many attribute kinds through one record. Slot kGeneric1 + n holds attribute n + 1, and the
// generic slots are listed out of order on purpose of the check: they must be emitted by rising
// index, 1, 5, 8, 9, 15.
TEST_F(GeometryChainTest, CaptureThenEmitHandsEveryAttributeBackAtTheSameIndex) {
    SetCodes({{attribslot::kPosition, 3},
              {attribslot::kNormal, 2},
              {attribslot::kColor, 2},
              {attribslot::kSecondaryColor, 2},
              {attribslot::kFogCoord, 0},
              {attribslot::kTexCoord0 + 1, 2},
              {attribslot::kTexCoord0 + 3, 3},
              {attribslot::kGeneric1 + 0, attribcode::kUByte4},
              {attribslot::kGeneric1 + 4, attribcode::kShort4N},
              {attribslot::kGeneric1 + 14, attribcode::kFloat4},
              {attribslot::kGeneric1 + 7, attribcode::kUShort4},
              {attribslot::kGeneric1 + 8, attribcode::kByte4N}});
    Scan(listnode::kNormal3f, Bits({0, 0, -1}));
    Scan(listnode::kColor3f, Bits({0.1f, 0.2f, 0.3f}));
    Scan(listnode::kSecondaryColor3f, Bits({0.4f, 0.5f, 0.6f}));
    Scan(listnode::kFogCoord, Bits({1}));
    Scan(listnode::kMultiTexCoord3f, {0x84C1, Bits(1.0f), Bits(2.0f), Bits(3.0f)});
    // 0x835E is the start of a second range of unit names, so this node sets unit 3 just as 0x84C3
    // would.
    Scan(listnode::kMultiTexCoord4f, {0x835E + 3, Bits(4.0f), Bits(5.0f), Bits(6.0f), Bits(7.0f)});
    Scan(listnode::kVertexAttrib4ub, {1, 0x04030201});
    // Packed components are read from the low end of each word. 0xFFFF8000 gives -32768 and then
    // -1, and 0x00017FFF gives 32767 and then 1.
    Scan(listnode::kVertexAttrib4s, {5, 0xFFFF8000, 0x00017FFF});
    Scan(listnode::kVertexAttrib4f, {15, Bits(9.0f), Bits(8.0f), Bits(7.0f), Bits(6.0f)});
    // The node kind does not tell signed from unsigned. The slot's code decides that: attribute 5
    // goes out as normalised signed shorts and attribute 8 as plain unsigned ones, though both
    // come from the same node type.
    Scan(listnode::kVertexAttrib4s, {8, 0x00020001, 0x00040003});
    Scan(listnode::kVertexAttrib4ub, {9, 0x0000807F});
    Scan(listnode::kVertex4f, Bits({1, 2, 3, 4}));
    // 4 + normal 3 + colour 3 + secondary 3 + fog 1 + unit 1: 3 + unit 3: 4 + 1 + 2 + 1 + 2 + 4 = 31 words.
    const MUINT32 uiWords = m_oOptimizer.Stride() / 4;
    EXPECT_EQ(uiWords, 31u);
    EXPECT_EQ(m_oOptimizer.m_uiBytesUsed, 31u * 4);
    const uintptr_t uiCaptured =
        (m_oCapture.*m_oCapture.m_aoLinks[0].function)(m_oOptimizer.m_puiData, 4, m_oCapture.m_aoLinks[0].next);
    // The capture chain returns a length in words, whereas the emit chain further down returns an
    // address. The two must agree, or emitting would drift away from the records that capture
    // wrote.
    EXPECT_EQ(uiCaptured, 31u) << "the capture chain's result is the record's length";
    RecordingThread oThread;
    RecordingSink oSink;
    const GeometryPrimitive oPrimitive{glenum::POINTS, 1, nullptr};
    m_oOptimizer.SetPrimitives(&oPrimitive, 1);
    m_oOptimizer.Bind(&oSink);
    EXPECT_EQ(oSink.calls, (std::vector<RecordedCall>{{sinkentry::Normal3fv, {0, 0, -1}},
                                                      {sinkentry::Color3fv, {0.1f, 0.2f, 0.3f}},
                                                      {sinkentry::SecondaryColor3fv, {0.4f, 0.5f, 0.6f}},
                                                      {sinkentry::FogCoord, {1}},
                                                      {MultiTexCoordEntry(1, texform::TexCoord3fv), {1, 2, 3}},
                                                      {MultiTexCoordEntry(3, texform::TexCoord4fv), {4, 5, 6, 7}},
                                                      {sinkentry::VertexAttrib4ubv, {1, 1, 2, 3, 4}},
                                                      {sinkentry::VertexAttrib4Nsv, {5, -32768, -1, 32767, 1}},
                                                      {sinkentry::VertexAttrib4usv, {8, 1, 2, 3, 4}},
                                                      {sinkentry::VertexAttrib4Nbv, {9, 127, -128, 0, 0}},
                                                      {sinkentry::VertexAttrib4fv, {15, 9, 8, 7, 6}}}));
    // Call 0 is the begin, so the vertex is call 1. It comes from the thread's draw table and not
    // from the sink that received the attributes.
    EXPECT_EQ(oThread.draw.calls[1], (RecordedCall{kDrawEntryIndex<&GLDrawEntries::Vertex4fv>, {1, 2, 3, 4}}));
    const std::vector<RecordedCall> emitted = oSink.calls;
    const uintptr_t uiEnd =
        (m_oOptimizer.*m_oOptimizer.m_aoLinks[0].function)(m_oOptimizer.m_puiData, 4, m_oOptimizer.m_aoLinks[0].next);
    EXPECT_EQ(uiEnd, reinterpret_cast<uintptr_t>(m_oOptimizer.m_puiData + uiCaptured));

    // The last vertex's attributes again, without a position, to another sink.
    RecordingSink oOther;
    oThread.draw.calls.clear();
    m_oOptimizer.ReplayLastVertex(&oOther);
    EXPECT_EQ(oOther.calls, emitted);
    EXPECT_TRUE(oThread.draw.calls.empty());
    // The replay leaves out the position stage, which is the last link of the emit chain. It must
    // be there again afterwards, or later drawing would send attributes and no vertices.
    EXPECT_EQ(m_oOptimizer.m_aoLinks[m_oOptimizer.m_uiLinkCount - 1].function, &GeometryOptimizer::PositionStage4)
        << "the position stage is back";
}

TEST_F(GeometryChainTest, TheFogLinkPassesTheWordsBitsAsTheValue) {
    SetCodes({{attribslot::kPosition, 3}, {attribslot::kFogCoord, 0}});
    Scan(listnode::kFogCoord, {0x3F800000});
    Scan(listnode::kVertex3f, Bits({0, 0, 0}));
    RecordingSink oSink;
    RecordingThread oThread;
    // No primitive is set, since a replay needs only the last record. The word 0x3F800000 must
    // arrive as 1.0; converting it as an integer would give a value above a thousand million.
    m_oOptimizer.ReplayLastVertex(&oSink);
    EXPECT_EQ(oSink.calls, (std::vector<RecordedCall>{{sinkentry::FogCoord, {1.0}}}));
}

TEST_F(GeometryChainTest, IndexedGeometryReadsRecordsByIndex) {
    SetCodes({{attribslot::kPosition, 3}, {attribslot::kColor, 2}});
    for (GLfloat f : {0.0f, 1.0f, 2.0f}) {
        Scan(listnode::kColor3f, Bits({f, f, f}));
        Scan(listnode::kVertex3f, Bits({f, 0, 0}));
    }
    // Three records are captured with x = 0, 1 and 2, and the indices pick 2, 0 and 2 again.
    // Record 1 is never sent and record 2 is sent twice. Call 3 is the last vertex, after the
    // begin and two others.
    const MUINT32 auiIndices[3] = {2, 0, 2};
    const GeometryPrimitive oPrimitive{glenum::TRIANGLES, 3, auiIndices};
    m_oOptimizer.SetPrimitives(&oPrimitive, 1);
    RecordingThread oThread;
    RecordingSink oSink;
    m_oOptimizer.Bind(&oSink);
    ASSERT_EQ(oSink.calls.size(), 3u);
    EXPECT_EQ(oSink.calls[0].args, (std::vector<double>{2, 2, 2}));
    EXPECT_EQ(oSink.calls[1].args, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(oThread.draw.calls[3].args, (std::vector<double>{2, 0, 0, 1}));
}

TEST_F(GeometryChainTest, UnitsFourToSevenGetNoCaptureChain) {
    // The codes are set by hand because SetCodes requires the capture chain to build, and here it
    // must be refused.
    m_oOptimizer.m_aucCodes[attribslot::kPosition] = 3;
    m_oOptimizer.m_aucCodes[attribslot::kTexCoord0 + 5] = 1;
    m_oOptimizer.BuildEmitChain();
    EXPECT_FALSE(m_oCapture.BuildCaptureChain());
    EXPECT_EQ(m_oCapture.m_uiLinkCount, 0u);
    // With no chain in place a scanned vertex must store nothing, since its record would lack the
    // coordinates of unit 5. The emit chain is built all the same, with one link for unit 5 and
    // one for the position.
    Scan(listnode::kVertex3f, Bits({1, 2, 3}));
    EXPECT_EQ(m_oOptimizer.m_uiBytesUsed, 0u) << "no record without a chain";
    EXPECT_EQ(m_oOptimizer.m_uiLinkCount, 2u) << "the emit side has a link for unit 5";
}

TEST_F(GeometryChainTest, LinkTablesHoldTheirUnitsForms) {
    // The tables are indexed by 4 times the unit plus the slot's code. Code 0 would mean a single
    // component, for which there is no link, so the first entry of each group of four is null.
    for (MUINT32 u = 0; u < 8; ++u) {
        EXPECT_EQ(GeometryOptimizer::EmitStageLinkTableA[4 * u], nullptr);
        for (MUINT32 c = 1; c <= 3; ++c) EXPECT_NE(GeometryOptimizer::EmitStageLinkTableA[4 * u + c], nullptr);
    }
    for (MUINT32 u = 0; u < 4; ++u) EXPECT_EQ(GeometryCapture::EmitStageLinkTableB[4 * u], nullptr);
    // A unit's three-component link consumes three words and calls entry 127 + 32u.
    m_oOptimizer.m_aucCodes[attribslot::kPosition] = 3;
    m_oOptimizer.m_aucCodes[attribslot::kTexCoord0 + 6] = 2;
    m_oOptimizer.BuildEmitChain();
    RecordingSink oSink;
    MUINT32 auiRecord[7] = {0, 0, 0, 0, Bits(1.0f), Bits(2.0f), Bits(3.0f)};
    // The sink is set directly and the first link is called by hand, so neither Bind nor a
    // primitive takes part. The record has four position words, then the three coordinates at word
    // 4.
    m_oOptimizer.m_poSink = &oSink;
    const auto& oFirst = m_oOptimizer.m_aoLinks[0];
    RecordingThread oThread;
    (m_oOptimizer.*oFirst.function)(auiRecord, 4, oFirst.next);
    EXPECT_EQ(oSink.calls, (std::vector<RecordedCall>{{MultiTexCoordEntry(6, texform::TexCoord3fv), {1, 2, 3}}}));
    // The texture link hands on to the position stage, so the vertex is still the last call made
    // for the record.
    EXPECT_EQ(oThread.draw.calls.back().index, kDrawEntryIndex<&GLDrawEntries::Vertex4fv>);
}

}  // namespace
}  // namespace gltest
