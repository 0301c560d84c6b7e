// The attribute converter set and the vertex format record of the hardware
// vertex paths.
#include <cstring>

#include "Common/ICD/GL/Vertex/AttributeConverterSet.h"
#include "Common/ICD/GL/Vertex/VertexFormatRecord.h"
#include "GLDispatchSupport.h"

namespace gltest {
namespace {

// GL numbers its component types consecutively from BYTE, so the difference is the table row: BYTE
// 0, SHORT 2, FLOAT 6, DOUBLE 10. The result is unsigned and unchecked; an enum below BYTE would
// wrap to a huge index.
constexpr MUINT32 TypeIndex(GLenum eType) { return eType - glenum::BYTE; }

class ConverterSetTest : public ::testing::Test {
protected:
    // The fixture is built anew for each test, so every test starts from a freshly installed set
    // and none sees another's tables.
    void SetUp() override { m_oSet.Install(); }
    void TearDown() override { m_oSet.Reset(); }
    AttributeConverterSet m_oSet;
};

// Each row: a table cell, the class it must hold, one source element and what
// the converter writes for it.
struct ConvertRow {
    const char* cell;
    // A plain function pointer, which works because the rows' lambdas capture nothing; the
    // fixture's set is passed in when the row is run.
    AttributeConverter* (*pick)(AttributeConverterSet&);
    // The number under which ElementConverter must return the very object the cell holds.
    MUINT32 cls;
    std::vector<unsigned char> source;
    std::vector<unsigned char> written;
};

template <class T>
std::vector<unsigned char> Bytes(std::initializer_list<T> values) {
    std::vector<unsigned char> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

TEST_F(ConverterSetTest, TableCellsHoldTheirClassesAndWriteTheirFormat) {
    // The last index is the output format code; the one before it is the source size, counted from
    // 2 for positions, 3 for colours and 1 for texture coordinates. Missing components become 0
    // and a missing fourth 1. Doubles going to 16-bit lose their fraction (-1.4 gives -1, 2.6
    // gives 2). Normal bytes map as (2c + 1) / 255, so 127 gives 1, -128 gives -1 and 0 gives
    // 1/255.
    const ConvertRow rows[] = {
        {"position float 3 -> four floats",
         [](AttributeConverterSet& s) { return s.m_apoPosition[TypeIndex(glenum::FLOAT)][1][2]; }, 42,
         Bytes<GLfloat>({1, 2, 3}), Bytes<GLfloat>({1, 2, 3, 1})},
        {"position double 3 -> four 16-bit",
         [](AttributeConverterSet& s) { return s.m_apoPosition[TypeIndex(glenum::DOUBLE)][1][3]; }, 29,
         Bytes<GLdouble>({-1.4, 2.6, 300}), Bytes<GLshort>({-1, 2, 300, 1})},
        {"position short 2 -> two floats",
         [](AttributeConverterSet& s) { return s.m_apoPosition[TypeIndex(glenum::SHORT)][0][0]; }, 4,
         Bytes<GLshort>({-7, 9}), Bytes<GLfloat>({-7, 9})},
        {"normal byte", [](AttributeConverterSet& s) { return s.m_apoNormal[TypeIndex(glenum::BYTE)][1]; }, 49,
         Bytes<GLbyte>({127, -128, 0}), Bytes<GLfloat>({1, -1, static_cast<GLfloat>(1.0 / 255.0)})},
        {"colour unsigned byte 4 -> four bytes",
         [](AttributeConverterSet& s) { return s.m_apoColor[TypeIndex(glenum::UNSIGNED_BYTE)][1][2]; }, 83,
         Bytes<GLubyte>({0, 51, 128, 255}), Bytes<GLubyte>({0, 51, 128, 255})},
        {"colour float 3 -> four floats",
         [](AttributeConverterSet& s) { return s.m_apoColor[TypeIndex(glenum::FLOAT)][0][5]; }, 120,
         Bytes<GLfloat>({0.25f, 0.5f, 0.75f}), Bytes<GLfloat>({0.25f, 0.5f, 0.75f, 1})},
        {"colour unsigned short 4 -> four floats",
         [](AttributeConverterSet& s) { return s.m_apoColor[TypeIndex(glenum::UNSIGNED_SHORT)][1][5]; }, 133,
         Bytes<GLushort>({0, 65535, 0, 65535}), Bytes<GLfloat>({0, 1, 0, 1})},
        {"fog double", [](AttributeConverterSet& s) { return s.m_apoFogCoord[TypeIndex(glenum::DOUBLE)][1]; }, 134,
         Bytes<GLdouble>({0.5}), Bytes<GLfloat>({0.5f})},
        {"texture coordinates double 2 -> four floats",
         [](AttributeConverterSet& s) { return s.m_apoTexCoord[TypeIndex(glenum::DOUBLE)][1][4]; }, 188,
         Bytes<GLdouble>({0.5, 0.25}), Bytes<GLfloat>({0.5f, 0.25f, 0, 1})},
        {"texture coordinates short 4 -> one float",
         [](AttributeConverterSet& s) { return s.m_apoTexCoord[TypeIndex(glenum::SHORT)][3][1]; }, 151,
         Bytes<GLshort>({3, 4, 5, 6}), Bytes<GLfloat>({3})},
        {"edge flag written", [](AttributeConverterSet& s) { return s.m_apoEdgeFlag[1][1]; }, 201,
         Bytes<MUINT32>({0x01020304}), Bytes<MUINT32>({0x01020304})},
        {"edge flag not written", [](AttributeConverterSet& s) { return s.m_apoEdgeFlag[0][1]; }, 200,
         Bytes<MUINT32>({7}), Bytes<MUINT32>({0})},
    };
    for (const ConvertRow& oRow : rows) {
        AttributeConverter* poConverter = oRow.pick(m_oSet);
        // Compares addresses, not behaviour: the cell must point at the set's own instance for
        // that class.
        EXPECT_EQ(poConverter, m_oSet.ElementConverter(oRow.cls)) << oRow.cell;
        // Four spare bytes of 0xEE follow the expected output, and the last must survive. Four
        // floats written where four 16-bit values belong would run over it.
        std::vector<unsigned char> out(oRow.written.size() + 4, 0xEE);
        poConverter->Convert(oRow.source.data(), out.data());
        EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.end() - 4), oRow.written) << oRow.cell;
        EXPECT_EQ(out.back(), 0xEE) << oRow.cell << ": wrote past its format";
    }
}

// Two kinds of "nothing" are kept apart: a null cell means the type or size has no converter,
// while format 0 gives a real object that may be called and writes nothing.
TEST_F(ConverterSetTest, UnservedRowsAreNullAndFormatZeroIsTheEmptyConverter) {
    EXPECT_EQ(m_oSet.m_apoPosition[TypeIndex(glenum::BYTE)][1][0], nullptr);
    EXPECT_EQ(m_oSet.m_apoPosition[TypeIndex(glenum::FLOAT)][3][0], nullptr) << "size code 3";
    EXPECT_EQ(m_oSet.m_apoColor[TypeIndex(glenum::TWO_BYTES)][0][1], nullptr);
    EXPECT_EQ(m_oSet.m_apoFogCoord[TypeIndex(glenum::INT)][1], nullptr);
    EXPECT_EQ(m_oSet.m_apoTexCoord[TypeIndex(glenum::UNSIGNED_BYTE)][0][1], nullptr);
    // Generic cells are records, not pointers, so an unserved one shows in its converter field.
    EXPECT_EQ(m_oSet.m_aGeneric[TypeIndex(glenum::THREE_BYTES)][2][0].m_poConverter, nullptr);
    AttributeConverter* poEmpty = m_oSet.ElementConverter(0);
    EXPECT_EQ(m_oSet.m_apoColor[TypeIndex(glenum::FLOAT)][1][0], poEmpty);
    EXPECT_EQ(m_oSet.m_apoNormal[TypeIndex(glenum::FLOAT)][0], poEmpty);
    EXPECT_EQ(m_oSet.m_apoEdgeFlag[0][0], poEmpty);
    EXPECT_EQ(m_oSet.m_apoEdgeFlag[1][0], poEmpty);
    unsigned char aucOut[4] = {1, 2, 3, 4};
    // Source and destination overlap by design: copying even the first byte would turn the 2 into
    // a 1 and the sum 2 + 3 + 4 = 9 into 8.
    poEmpty->Convert(aucOut, aucOut + 1);
    EXPECT_EQ(aucOut[1] + aucOut[2] + aucOut[3], 9);
}

struct ArrayRow {
    GLenum type;
    MUINT32 components;
    // Format codes of the cell's two entries: index 0 for plain values, index 1 for normalised
    // ones. They are equal for types such as FLOAT, where the rows expect no difference.
    MUINT8 code, normalisedCode;
    // 202 + 8 * (components - 1) + the type's place among eight. DOUBLE takes place 7 here, not
    // its table row 10, so four doubles give 202 + 24 + 7 = 233.
    MUINT32 slot;
};

TEST_F(ConverterSetTest, ArrayCellsNameTheirConverterAndElementTypes) {
    const ArrayRow rows[] = {
        {glenum::UNSIGNED_SHORT, 3, 21, 12, 202 + 16 + 3},
        {glenum::UNSIGNED_SHORT, 2, 20, 11, 202 + 8 + 3},
        {glenum::FLOAT, 2, 1, 1, 202 + 8 + 6},
        {glenum::DOUBLE, 4, 3, 3, 202 + 24 + 7},
        {glenum::BYTE, 1, 18, 19, 202 + 0},
        {glenum::UNSIGNED_BYTE, 4, 5, 8, 202 + 24 + 1},
        {glenum::SHORT, 2, 6, 9, 202 + 8 + 2},
        {glenum::SHORT, 3, 7, 10, 202 + 16 + 2},
        {glenum::INT, 1, 0, 0, 202 + 4},
        {glenum::UNSIGNED_INT, 3, 2, 2, 202 + 16 + 5},
    };
    for (const ArrayRow& oRow : rows) {
        const GenericAttribFormat* pCell = m_oSet.m_aGeneric[TypeIndex(oRow.type)][oRow.components - 1];
        EXPECT_EQ(pCell[0].m_uiHwFormat, oRow.code) << oRow.type << "x" << oRow.components;
        EXPECT_EQ(pCell[1].m_uiHwFormat, oRow.normalisedCode) << oRow.type << "x" << oRow.components;
        EXPECT_EQ(pCell[0].m_poConverter, m_oSet.ArrayConverter(oRow.slot)) << oRow.type << "x" << oRow.components;
    }
}

TEST_F(ConverterSetTest, ArrayConvertersWidenEachElementToItsHardwareType) {
    // Three unsigned shorts per element, 8 bytes apart, into four 16-bit values.
    const GLushort ausSource[8] = {1, 2, 3, 99, 4, 5, 6, 99};
    GLushort ausOut[8] = {};
    // The numbers are element count, source stride and destination stride, in bytes. The stride of
    // 8 steps over each 99, and the fourth output is filled with 1.
    m_oSet.m_aGeneric[TypeIndex(glenum::UNSIGNED_SHORT)][2][0].m_poConverter->ConvertStrided(ausSource, 2, 8, 8,
                                                                                             ausOut);
    EXPECT_EQ(std::vector<GLushort>(ausOut, ausOut + 8), (std::vector<GLushort>{1, 2, 3, 1, 4, 5, 6, 1}));
    // Two doubles per element, gathered by index into two floats.
    const GLdouble adSource[6] = {0.5, 1.5, 2.5, 3.5, 4.5, 5.5};
    // Out of order on purpose: index 2 at a 16-byte stride starts at byte 32, the pair 4.5 and
    // 5.5, and must come out first.
    const GLuint auiIndices[2] = {2, 0};
    GLfloat afOut[4] = {};
    m_oSet.m_aGeneric[TypeIndex(glenum::DOUBLE)][1][0].m_poConverter->GatherIndexed(adSource, auiIndices, 2, 16, 8,
                                                                                    afOut);
    EXPECT_EQ(std::vector<GLfloat>(afOut, afOut + 4), (std::vector<GLfloat>{4.5f, 5.5f, 0.5f, 1.5f}));
    // One signed byte into four bytes: missing components 0, the fourth 1.
    const GLbyte acSource[1] = {-5};
    GLbyte acOut[4] = {};
    m_oSet.m_aGeneric[TypeIndex(glenum::BYTE)][0][0].m_poConverter->ConvertStrided(acSource, 1, 1, 4, acOut);
    EXPECT_EQ(std::vector<GLbyte>(acOut, acOut + 4), (std::vector<GLbyte>{-5, 0, 0, 1}));
}

// ---- Vertex format record --------------------------------------------------------

struct LayoutRow {
    const char* row;
    MUINT32 formatWord;
    // Running byte offsets at which each slot ends; an absent slot repeats the one before. In the
    // second row the position ends at 16, the normal at 28, the colour at 32 and unit 0 at 40.
    std::array<MUINT32, kVertexSlots> ends;
};

TEST(VertexFormatRecordTest, LayoutsFollowTheFormatWord) {
    const LayoutRow rows[] = {
        {"two-float position only", 0, {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8}},
        {"four floats, normal, four-byte colour, unit 0 two floats",
         2 | 1 << 2 | 2 << 4 | 2 << 16,
         {16, 28, 28, 32, 32, 32, 40, 40, 40, 40, 40}},
        {"four 16-bit position", 3, {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8}},
        {"initial word: fog code 2", kVertexFormatInitialWord, {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8}},
        {"everything",
         1 | 1 << 2 | 5 << 4 | 1u << 7 | 3 << 8 | 4 << 16 | 3 << 19 | 2 << 22 | 1 << 25 | 1u << 29 | 1u << 31,
         {12, 24, 36, 52, 60, 64, 80, 92, 100, 104, 108}},
    };
    for (const LayoutRow& oRow : rows) {
        VertexFormatRecord oRecord;
        oRecord.Init(nullptr);
        // Set after Init, which stores its own initial word, and before ComputeLayout, which
        // derives the ends from it.
        oRecord.formatWord = oRow.formatWord;
        oRecord.ComputeLayout();
        EXPECT_EQ(std::vector<MUINT32>(oRecord.attributeEnds, oRecord.attributeEnds + kVertexSlots),
                  std::vector<MUINT32>(oRow.ends.begin(), oRow.ends.end()))
            << oRow.row;
    }
}

TEST(VertexFormatRecordTest, SizeQueriesReadTheirFields) {
    VertexFormatRecord oRecord;
    oRecord.Init(nullptr);
    EXPECT_EQ(oRecord.formatWord, 0x40000000u);
    // The AND is -1 only if both entries have all their bits set.
    EXPECT_EQ(oRecord.streams[0] & oRecord.streams[3], -1);
    // The initial word holds fog code 2, which takes no bytes; code 1 below takes four.
    EXPECT_EQ(oRecord.GetFogSize(), 0u);
    // The sizes are asked for without another ComputeLayout, so they must come from the word
    // itself.
    oRecord.formatWord = 1 | 1 << 2 | 4 << 4 | 1u << 7 | 2 << 8 | 3 << 19 | 1u << 29 | 1u << 31;
    EXPECT_EQ(oRecord.GetPositionSize(), 12u);
    EXPECT_EQ(oRecord.GetNormalSize(), 12u);
    EXPECT_EQ(oRecord.GetColourSize(), 8u);
    EXPECT_EQ(oRecord.GetExtraSize(), 12u);
    EXPECT_EQ(oRecord.GetSecondaryColourSize(), 4u);
    EXPECT_EQ(oRecord.GetTexCoordSize(0), 0u);
    EXPECT_EQ(oRecord.GetTexCoordSize(1), 12u);
    // Unit n's code sits at bit 16 + 3n, so a fourth step would land on bits 28-30, where the fog
    // flag reads as 2. The answer must still be 0.
    EXPECT_EQ(oRecord.GetTexCoordSize(4), 0u);
    EXPECT_EQ(oRecord.GetFogSize(), 4u);
    EXPECT_EQ(oRecord.GetEdgeFlagSize(), 4u);
    // Drops the word set above and leaves the given stride as the last end.
    oRecord.InitWithStride(44);
    EXPECT_EQ(oRecord.formatWord, 0u);
    EXPECT_EQ(oRecord.attributeEnds[kVertexSlots - 1], 44u);
}

}  // namespace
}  // namespace gltest
