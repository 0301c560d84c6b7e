// The vertex fetch unit's register words and the vertex input record.
#include "Common/ICD/GL/HwBackEnd/VertexInputRecord.h"
#include "HwBackEndSupport.h"

namespace hwtest {
namespace {

TEST(VertexRecordWordsTest, FormatWordsBitForBit) {
    struct Row {
        MUINT32 v, word;
    };
    const Row rows[] = {
        {0x00000000u, 0x00C63598u},  // 24 | 6 << 6 | 13 << 10 | 6 << 16 | 6 << 21
        {0x80000003u, 0x02C6358Au},  // position code 10, bit 25
        {0x00000020u, 0x00C60D98u},  // colour code 3
        {0x00000001u, 0x00C63599u}, {0x00000002u, 0x00C6359Au},
        {0x00000008u, 0x00C63418u},  // bits 2-3 = 2: no 6 at bit 6
        {0x00000040u, 0x00C61D98u},  // colour code 4 gives 7
        {0x00000060u, 0x00C60198u},  // 6 gives 0
        {0x00000200u, 0x00C03598u},  // bits 8-10 = 2: no 6 at bit 16
        {0x40000000u, 0x00063598u},  // bits 29-30 = 2: no 6 at bit 21
    };
    for (const Row& r : rows) EXPECT_EQ(EncodeVertexFormatWord(r.v), r.word) << std::hex << r.v;
}

TEST(VertexRecordWordsTest, SelectorsKeepFieldsForCodesFiveToSeven) {
    MUINT32 w = 0xAB000000u | VertexInputRecord::kInitialSelectWord;
    // Codes 1, 6, 0, 3: selectors 24, kept 25, 27, 26; the top byte kept.
    EncodeComponentSelectWord(&w, 1u << 16 | 6u << 19 | 0u << 22 | 3u << 25);
    EXPECT_EQ(w, 0xAB000000u | 26u << 18 | 27u << 12 | 25u << 6 | 24u);
    EncodeComponentSelectWord(&w, 7u << 16 | 5u << 19 | 4u << 22 | 2u << 25);
    EXPECT_EQ(w, 0xAB000000u | 25u << 18 | 27u << 12 | 25u << 6 | 24u);
}

TEST(VertexRecordWordsTest, CoordinatesFromVertexByCountAndGeneration) {
    struct Row {
        MUINT32 count;
        MUINT8 gen[4];
        MUINT8 fromVertex;
    };
    const Row rows[] = {{0, {0, 0, 0, 0}, 1}, {0, {1, 0, 0, 0}, 0}, {1, {1, 1, 0, 0}, 0}, {1, {1, 0, 0, 0}, 1},
                        {2, {1, 1, 0, 0}, 1}, {2, {1, 1, 1, 0}, 0}, {3, {1, 1, 1, 0}, 1}, {3, {1, 1, 1, 1}, 0}};
    for (const Row& r : rows) EXPECT_EQ(CoordinatesFromVertex(r.count, r.gen), r.fromVertex) << r.count;
}

using VertexInputTest = BackEndTest;

TEST_F(VertexInputTest, FillReportsChangesAndReadsTheUnitsGeneration) {
    VertexInputRecord r;
    r.Init(&Exec());
    EXPECT_EQ(r.formatWord, 0x00C60D98u);
    EXPECT_EQ(r.selectWord, 0x659659u);
    // Unit 0 has count 1 (selector 25 has low bits 1) with S and T generated.
    Exec().glEnable(0x0C60);
    Exec().glEnable(0x0C61);
    const MUINT8 selection[10] = {1, 2, 3, 4, 1, 1, 0, 1, 9, 10};
    EXPECT_EQ(r.Fill(selection), 1u);
    EXPECT_EQ(r.stateBytes[0], 1);
    EXPECT_EQ(r.stateBytes[3], 4);
    EXPECT_EQ(r.stateBytes[4], 0) << "S and T generated: not from the vertex";
    EXPECT_EQ(r.stateBytes[5], 1);
    EXPECT_EQ(r.stateBytes[6], 0) << "selection byte 0";
    EXPECT_EQ(r.stateBytes[9], 10);
    EXPECT_EQ(r.Fill(selection), 0u) << "nothing changed";
    EncodeComponentSelectWord(&r.selectWord, 1u << 16);
    EXPECT_EQ(r.Fill(selection), 1u);
}

}  // namespace
}  // namespace hwtest
