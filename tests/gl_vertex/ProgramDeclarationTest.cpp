// The declaration that feeds a program from a stored vertex: attributes the
// vertex holds in place from stream 0, those it lacks from the constant
// stream 1, in the fixed attribute order.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Common/ICD/GL/Program/GLSLProgramObject.h"
#include "Common/ICD/GL/Vertex/ProgramVertexDeclaration.h"

namespace {

struct Slot {
    MUINT8 slot, type;
};
struct Want {
    MUINT16 stream, offset;
    MUINT8 type, usage, index, slot;
};
struct DeclRow {
    const char* name;
    std::vector<Slot> stored;  // slot, stored element type
    std::vector<MUINT8> read;  // slots the program reads
    std::vector<Want> elements;
    MUINT32 constantSize;
};

const DeclRow kRows[] = {
    // Stored position and colour; the program reads position, normal and unit 0.
    {"StoredPositionColourReadNormalUnit0",
     {{0, 3}, {2, 5}},
     {0, 1, 4},
     {{0, 0, 3, 0, 0, 0}, {1, 0, 2, 3, 0, 1}, {1, 12, 3, 5, 0, 4}},
     28},
    // A stored position of three floats the program does not read still moves
    // the colour to byte 12; a position read but not stored has no element.
    {"UnreadPositionShiftsStoredAttributes", {{0, 2}, {2, 5}, {3, 5}}, {3}, {{0, 16, 5, 10, 1, 3}}, 0},
    {"ReadButNotStoredPositionGetsNothing", {{1, 2}}, {0, 1}, {{0, 0, 2, 3, 0, 1}}, 0},
    // Missing fog is one float, missing generics four; stored ones keep their type.
    {"FogAndGenericsFromTheConstantStream",
     {{0, 3}, {4, 1}, {27, 8}},
     {0, 12, 4, 13, 27},
     {{0, 0, 3, 0, 0, 0}, {1, 0, 0, 11, 0, 12}, {0, 16, 1, 5, 0, 4}, {1, 4, 3, 15, 0, 13}, {0, 24, 8, 15, 14, 27}},
     20},
    {"NothingStoredNothingRead", {}, {}, {}, 0},
};

class ProgramDeclaration : public ::testing::TestWithParam<DeclRow> {};

TEST_P(ProgramDeclaration, ElementsOffsetsAndConstantSize) {
    const DeclRow& row = GetParam();
    MUINT8 vertexMap[kDeclarationSlots], inputMap[kDeclarationSlots], index[kDeclarationSlots];
    std::memset(vertexMap, kSlotAbsent, sizeof(vertexMap));
    std::memset(inputMap, kSlotAbsent, sizeof(inputMap));
    std::memset(index, kSlotAbsent, sizeof(index));
    for (const Slot& s : row.stored) vertexMap[s.slot] = s.type;
    for (MUINT8 s : row.read) inputMap[s] = 0;
    StoredVertexDeclaration declaration;
    const VertexInputElement* elements = declaration.elements;
    MUINT32 constantSize = 99, needsConstant = 0;
    const MUINT32 returned =
        BuildProgramVertexDeclaration(vertexMap, inputMap, declaration, &constantSize, &needsConstant, index);
    EXPECT_EQ(returned, row.constantSize);
    EXPECT_EQ(constantSize, row.constantSize);
    bool usesConstant = false;
    ASSERT_EQ(declaration.count, row.elements.size());
    for (size_t i = 0; i < declaration.count; ++i) {
        const Want& w = row.elements[i];
        EXPECT_EQ(elements[i].stream, w.stream) << i;
        EXPECT_EQ(elements[i].offset, w.offset) << i;
        EXPECT_EQ(elements[i].type, w.type) << i;
        EXPECT_EQ(elements[i].method, 0) << i;
        EXPECT_EQ(elements[i].usage, w.usage) << i;
        EXPECT_EQ(elements[i].usageIndex, w.index) << i;
        EXPECT_EQ(index[w.slot], i) << "slot " << int(w.slot);
        usesConstant |= w.stream == 1;
    }
    EXPECT_EQ(needsConstant, usesConstant ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(StoredVertices, ProgramDeclaration, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<DeclRow>& i) { return std::string(i.param.name); });

}  // namespace
