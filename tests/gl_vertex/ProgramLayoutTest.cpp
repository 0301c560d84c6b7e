// The layout of a program's vertex inputs: the copy records and their sources
// in the current-attribute block, the direct pointers of the conventional
// attributes, generic runs by location, skipped kinds, and layouts whose
// arrays cannot be had.
#include <gtest/gtest.h>

#include <vector>

#include "Common/ICD/GL/Program/GLSLProgramObject.h"
#include "Common/ICD/GL/Vertex/ProgramVertexLayout.h"
#include "core/runtime/GlobalAllocator.h"
#include "tests/RationedAllocator.h"

namespace {

// An expected copy record. The kind repeats the element's type, the source is a byte offset in the
// current-attribute block and the destination is the element's offset in the vertex. The element
// El(48, 3, 5, 2) of the first row becomes {3, 80, 48}, since unit 2 lies at 48 + 16 * 2 = 80.
struct Rec {
    MUINT32 kind, source, destination;
};

struct LayoutRow {
    const char* name;
    std::vector<VertexInputElement> elements;
    // Each group is a location, a flag, a count and the index of its first element. A generic's
    // source follows the group's location and not the element's usage index: in
    // EmptyArrayCoversNothing usage index 2 under location 3 gives 184 + 16 * 3 = 232.
    std::vector<ProgramInputGroup> groups;
    MUINT8 readsPosition;
    // Compared just when readsPosition is set; the position is expected outside records.
    MUINT32 positionDestination;
    std::vector<Rec> records;
    std::vector<MUINT32> genericRecords;  // indices of copy records, in generics order
};

VertexInputElement El(MUINT16 offset, MUINT8 type, MUINT8 usage, MUINT8 index) {
    return {0, offset, type, 0, usage, index};
}
// A group of a single element; the conventional attributes leave the location at -1.
ProgramInputGroup One(MINT32 first, MINT32 location = -1) { return {location, 0, 1, first}; }

// Sources: colour 0, secondary colour 16, normal 36, unit u 48 + 16u, fog 180,
// generic location l 184 + 16l (the current-attribute block's order).
const LayoutRow kRows[] = {
    {"PositionColoursAndUnit2",
     {El(0, 3, 0, 0), El(16, 3, 10, 0), El(32, 3, 10, 1), El(48, 3, 5, 2)},
     {One(0), One(1), One(2), One(3)},
     1,
     0,
     {{3, 0, 16}, {3, 16, 32}, {3, 80, 48}},
     {}},
    {"GenericArrayOfThreeAtLocation4",
     {El(0, 1, 15, 4), El(8, 1, 15, 5), El(16, 1, 15, 6)},
     {{4, 1, 3, 0}},
     0,
     0,
     {{1, 248, 0}, {1, 264, 8}, {1, 280, 16}},
     {0, 1, 2}},
    {"UnknownKindLeavesNoRecord",
     {El(0, 2, 3, 0), El(12, 3, 7, 0), El(28, 0, 11, 0)},
     {One(0), One(1), One(2)},
     0,
     0,
     {{2, 36, 0}, {0, 180, 28}},
     {}},
    {"ZeroDeclarations", {El(0, 3, 0, 0)}, {}, 0, 0, {}, {}},
    {"EmptyArrayCoversNothing",
     {El(0, 3, 0, 0), El(16, 0, 15, 2)},
     {{-1, 0, 1, 0}, {2, 1, 0, 1}, {3, 0, 1, 1}},
     1,
     0,
     {{0, 232, 16}},
     {0}},
    {"PositionAfterGenericsAndMatrixColumns",
     {El(0, 2, 15, 0), El(12, 2, 15, 1), El(24, 2, 15, 2), El(36, 3, 0, 0)},
     {{0, 1, 3, 0}, One(3)},
     1,
     36,
     {{2, 184, 0}, {2, 200, 12}, {2, 216, 24}},
     {0, 1, 2}},
    // Elements and locations outside what the program has are not read.
    {"OutOfRangeElementsAndLocations",
     {El(0, 3, 10, 0), El(16, 3, 15, 14), El(32, 3, 15, 15), El(48, 3, 5, 9)},
     {One(0), {14, 1, 2, 1}, One(3), One(7), {0, 0, 1, -3}},
     0,
     0,
     {{3, 0, 0}, {3, 408, 16}},
     {1}},
};

class ProgramLayout : public ::testing::TestWithParam<LayoutRow> {
protected:
    // Held around the test body, so the layout built there is destroyed before TearDown releases
    // the allocator.
    void SetUp() override { GlobalAllocator::Acquire(); }
    void TearDown() override { GlobalAllocator::Release(); }
};

TEST_P(ProgramLayout, RecordsSourcesAndPointers) {
    const LayoutRow& row = GetParam();
    ProgramVertexLayout l;
    l.Build(nullptr, row.groups.data(), static_cast<MINT32>(row.groups.size()), row.elements.data(),
            static_cast<MUINT32>(row.elements.size()));
    EXPECT_EQ(l.readsPosition, row.readsPosition);
    if (row.readsPosition) {
        // The position has a record of its own, outside copyRecords. Its source 0 equals that of
        // the colour, so a position among the copy records would fail the check for an absent
        // colour below.
        ASSERT_EQ(l.position, &l.positionRecord);
        EXPECT_EQ(l.positionRecord.kind, 3u);
        EXPECT_EQ(l.positionRecord.source, 0u);
        EXPECT_EQ(l.positionRecord.destination, row.positionDestination);
    } else {
        EXPECT_EQ(l.position, nullptr);
    }
    // Fatal on a mismatch, because the loop indexes row.records by the layout's own count.
    ASSERT_EQ(l.copyCount, row.records.size());
    for (MUINT32 i = 0; i < l.copyCount; ++i) {
        EXPECT_EQ(l.copyRecords[i].kind, row.records[i].kind) << i;
        EXPECT_EQ(l.copyRecords[i].source, row.records[i].source) << i;
        EXPECT_EQ(l.copyRecords[i].destination, row.records[i].destination) << i;
    }
    ASSERT_EQ(l.genericCount, row.genericRecords.size());
    // Compares addresses: generics points into copyRecords and holds no copies.
    for (MUINT32 i = 0; i < l.genericCount; ++i) EXPECT_EQ(l.generics[i], &l.copyRecords[row.genericRecords[i]]) << i;
    // Each conventional pointer names the record whose source is its attribute.
    const auto Points = [&](const ProgramCopyRecord* p, MUINT32 source) {
        // A null pointer is right just when no record has that source, so an attribute that was
        // copied but left unnamed fails too.
        if (p == nullptr) {
            for (MUINT32 i = 0; i < l.copyCount; ++i) EXPECT_NE(l.copyRecords[i].source, source);
            return;
        }
        EXPECT_GE(p, l.copyRecords);
        EXPECT_LT(p, l.copyRecords + l.copyCount);
        EXPECT_EQ(p->source, source);
    };
    Points(l.colour, 0);
    Points(l.secondaryColour, 16);
    Points(l.normal, 36);
    Points(l.fogCoord, 180);
    // Eight units end at 48 + 16 * 8 = 176, below the fog at 180. An unchecked unit 9 would give
    // 192, inside generic location 0, which is why OutOfRangeElementsAndLocations expects no
    // record for it.
    for (MUINT32 u = 0; u < 8; ++u) Points(l.texCoord[u], 48 + 16 * u);
}

// The row names become test names, so they must stay unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Inputs, ProgramLayout, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<LayoutRow>& i) { return std::string(i.param.name); });

// Runs a rebuild under two rations, then checks that counts and pointers were reset and that a
// further Build fills the same object again.
TEST(ProgramLayoutAllocation, EitherArrayMissingLeavesAnEmptyLayout) {
    GlobalAllocator::Acquire();
    IAllocator* real = g_poAllocator;
    const std::vector<VertexInputElement> elements = {El(0, 3, 0, 0), El(16, 3, 10, 0), El(32, 1, 15, 3)};
    const std::vector<ProgramInputGroup> groups = {One(0), One(1), One(2, 3)};
    for (int ration : {0, 1}) {
        ProgramVertexLayout l;
        // A full layout first, so that a failed rebuild shows it forgets it.
        l.Build(nullptr, groups.data(), 3, elements.data(), 3);
        // Colour and generic make two records; the position is not counted.
        ASSERT_EQ(l.copyCount, 2u);
        testalloc::RationedAllocator limited(real, ration);
        g_poAllocator = &limited;
        l.Build(nullptr, groups.data(), 3, elements.data(), 3);
        // Put back before the checks, since limited dies at the end of the iteration and the
        // global pointer must not outlive it.
        g_poAllocator = real;
        EXPECT_EQ(l.copyCount, 0u) << ration;
        EXPECT_EQ(l.genericCount, 0u) << ration;
        EXPECT_EQ(l.readsPosition, 0) << ration;
        EXPECT_EQ(l.position, nullptr);
        EXPECT_EQ(l.colour, nullptr);
        // The layout is usable again once memory is back.
        l.Build(nullptr, groups.data(), 3, elements.data(), 3);
        EXPECT_EQ(l.copyCount, 2u);
        EXPECT_EQ(l.genericCount, 1u);
        EXPECT_EQ(l.generics[0]->source, 232u);
    }
    GlobalAllocator::Release();
}

}  // namespace
