// Constant sources of linked programs: user constants and their clamp,
// render-state slots, link-object areas, built-in and computed vectors, the
// two stages' modes, codes without a source, and the lists in the state part.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "shader/pipeline/ConstantSources.h"
#include "tests/shader_common/AllocatorFixture.h"

namespace {

// The tests compare bit patterns, which is exact and also works for a NaN, which never compares
// equal as a float.
MUINT32 B(float f) { return std::bit_cast<MUINT32>(f); }

// Areas whose every vector holds distinct words, so an address names its area.
struct Areas {
    // The constructor numbers whatever is declared ahead of the stage records, so a new word array
    // belongs before them. The sizes match the code ranges tested below, such as 140 pixel vectors
    // for codes 31797 to 31936.
    MUINT32 user[300][4], slots[32][2], pixel[140][4], aux[12][4], matA[16][4], matB[16][4], group[32][4];
    MUINT32 params[80][4], extra[28][4], records[112][4], block6[6][4], block4[4][4], material[9][4];
    MUINT32 vectors[6][4], pairs[5][2], after[2][2], leading[2], factor[4], sign[2], sample[2], fog[2], draw[2];
    MUINT32 stageFirst[8][4], stagePair[8][2], stageSecond[8][4], scalars[8], defaultScalar;
    ConstantAreas::StageRecord stages[8];
    ConstantAreas a{};

    Areas() {
        // Starting at 1 keeps zero out of the areas, so their words differ from those of a zero
        // source.
        MUINT32 n = 1;
        auto fill = [&n](void* p, size_t bytes) {
            for (size_t i = 0; i < bytes / 4; ++i) static_cast<MUINT32*>(p)[i] = n++;
        };
        // Runs from the start of the object up to the stage records in one sweep. Those hold
        // pointers and must not be overwritten with numbers.
        fill(this, offsetof(Areas, stages));
        // These pointers, like the ones set below, lead into this very object. A copy of an Areas
        // would still refer to the original.
        for (int i = 0; i < 8; ++i) stages[i] = {stageFirst[i], stagePair[i], stageSecond[i]};
        a.paUser = user;
        a.uiUserCount = 300;
        a.puiScalars = scalars;
        a.uiScalarCount = 8;
        a.puiDefaultScalar = &defaultScalar;
        a.paValueSlots = slots;
        a.paStages = stages;
        a.uiStageCount = 8;
        a.paAux = aux;
        a.uiAuxCount = 12;
        a.puiTextureFactor = factor;
        a.puiSignPair = sign;
        a.puiSamplePair = sample;
        a.puiFogPair = fog;
        a.puiDrawSlot = draw;
        a.puiLeading = leading;
        a.paPixelBlock = pixel;
        a.puiAfterPixel[0] = after[0];
        a.puiAfterPixel[1] = after[1];
        for (int i = 0; i < 6; ++i) a.apVector[i] = vectors[i];
        for (int i = 0; i < 5; ++i) a.apPair[i] = pairs[i];
        a.paBlock6 = block6;
        a.paBlock4 = block4;
        a.paParameters = params;
        a.paExtra = extra;
        a.paRecords = records;
        a.paMatricesA = matA;
        a.paMatricesB = matB;
        a.paGroupMatrices = group;
        a.paMaterialLeading = material;
        // The nine material vectors split into one leading vector, four for area 0 (1 to 4) and
        // four for area 1 (5 to 8).
        a.apMaterialArea[0] = material + 1;
        a.apMaterialArea[1] = material + 5;
        a.uiRecordVectors = kRecordVectors;
        a.auiMatrixVectors[0] = a.auiMatrixVectors[1] = kMatrixVectors;
        a.uiGroupMatrixVectors = kGroupMatrixVectors;
    }
};

// Resolves one half of a pixel constant: half 0 is words 0 and 1 of a vector, half 1 is words 2
// and 3, hence the + 2 in the expected addresses.
const MUINT32* Pixel(const Areas& x, MUINT32 code, MUINT32 half, MUINT32 version = 0x300, MUINT32* clamp = nullptr) {
    MUINT32 c = 0;
    const MUINT32* p = ResolvePixelConstant(code, half, version, x.a, nullptr, &c);
    if (clamp != nullptr) *clamp = c;
    return p;
}

TEST(ConstantSources, PixelCodes) {
    Areas x;
    // Sources of two words give the same address for both halves, but some codes pick a different
    // slot per half: 31772 gives slot 2 for half 0 and slot 1 for half 1. In the pixel block the
    // index is the code less 31797, so 31936 is vector 139.
    struct Row {
        MUINT32 code, half;
        const MUINT32* expected;
    } rows[] = {
        {5, 1, x.user[5] + 2},
        {31744, 0, x.factor},
        {31746, 1, x.stagePair[1]},  // a pair: both halves
        {31753, 1, x.stageFirst[0] + 2},
        {31768, 0, x.stageSecond[7]},
        {31769, 1, x.sign},
        {31770, 0, x.sample},
        {31771, 1, x.slots[0]},
        {31772, 0, x.slots[2]},
        {31772, 1, x.slots[1]},
        {31775, 0, x.slots[8]},
        {31775, 1, x.slots[7]},
        {31778, 0, x.slots[9]},
        {31781, 1, x.slots[12]},
        {31782, 0, x.slots[15]},
        {31795, 0, x.slots[28]},
        {31796, 0, x.slots[13]},
        {31797, 1, x.pixel[0] + 2},
        {31936, 0, x.pixel[139]},
        {31937, 0, x.slots[30]},
        {31938, 0, x.slots[29]},
        {31939, 1, x.after[0]},
        {31944, 0, x.aux[0]},  // 31944, 31945, 31946: vectors 0, 1, 1
        {31945, 0, x.aux[1]},
        {31946, 1, x.aux[1] + 2},
        {31963, 0, x.aux[10]},
        {31964, 0, x.fog},
        {31964, 1, x.draw},
        {31966, 0, x.slots[31]},
        {31967, 0, x.after[1]},
        {31968, 1, x.leading},
    };
    // Compares addresses, not values, so it also shows that the resolver points into the areas
    // rather than at a copy.
    for (const Row& r : rows) EXPECT_EQ(Pixel(x, r.code, r.half), r.expected) << r.code << " " << r.half;
    // Code 31770 half 1 has no source.
    EXPECT_TRUE(IsZeroSource(Pixel(x, 31770, 1)));
    EXPECT_TRUE(IsZeroSource(Pixel(x, 32520, 0)));
    EXPECT_TRUE(IsZeroSource(Pixel(x, 300, 0)));  // beyond the user constants
    // A code without a source still gives a readable pointer to two zero words, not null.
    const MUINT32* z = Pixel(x, 40000, 1);
    EXPECT_EQ(z[0] | z[1], 0u);
    // The pixel block flag.
    ConstantSourceInfo info{};
    MUINT32 c;
    ResolvePixelConstant(31800, 0, 0x300, x.a, &info, &c);
    // Code 31800 lies in the pixel block, as its vector 3, and sets the flag.
    EXPECT_EQ(info.bPixelBlock, 1u);
}

TEST(ConstantSources, ClampOnlyForEarlyPixelUserConstantsBelow8) {
    Areas x;
    MUINT32 clamp = 9;
    // All conditions hold here: index 3 is below 8 and the version is 0x104. The next two calls
    // break one each, first the version and then the index, and the clamp is gone.
    Pixel(x, 3, 0, 0x104, &clamp);
    EXPECT_EQ(clamp, 1u);
    Pixel(x, 3, 0, 0x200, &clamp);
    EXPECT_EQ(clamp, 0u);
    Pixel(x, 8, 0, 0x104, &clamp);
    EXPECT_EQ(clamp, 0u);
}

TEST(ConstantSources, BuiltinAndComputedVectors) {
    Areas x;
    EXPECT_EQ(Pixel(x, 31969, 1)[1], B(0.5f));
    // A NaN pattern, which a float comparison could not confirm.
    EXPECT_EQ(Pixel(x, 31974, 1)[0], 0x7FC00000u);
    EXPECT_EQ(Pixel(x, 31982, 0)[0], 0x40490FDBu);
    EXPECT_EQ(Pixel(x, 31989, 1)[0], 0x3A000000u);  // a pair: both halves alike
    EXPECT_EQ(Pixel(x, 31996, 0)[1], B(1.0f / 256));
    EXPECT_EQ(Pixel(x, 32002, 0)[1], 0x4F800000u);
    EXPECT_EQ(Pixel(x, 31941, 1)[1], 0x4019D384u);  // half 1 differs from half 0
    EXPECT_EQ(Pixel(x, 31965, 0)[1], B(1.0f / 512));
    // Computed: 32004 half 1 is (v, v + 1) / 2048 with v = 2, or centred.
    const MUINT32* plain = Pixel(x, 32004, 1);
    EXPECT_EQ(plain[0], B(2.0f / 2048));
    EXPECT_EQ(plain[1], B(3.0f / 2048));
    // Centring adds one half to both numerators, so 2 and 3 become 2.5 and 3.5. The flag stays set
    // for the calls that follow.
    x.a.bCentred = 1;
    const MUINT32* centred = Pixel(x, 32004, 1);
    EXPECT_EQ(centred[0], B(2.5f / 2048));
    EXPECT_EQ(centred[1], B(3.5f / 2048));
    // Code 32515 is 511 past 32004, so v starts at 4 * 511 = 2044. Half 1 adds 2, the second word
    // 1 and centring 0.5, which gives 2047.5 / 2048.
    EXPECT_EQ(Pixel(x, 32515, 1)[1], B(static_cast<float>((4.0 * 511 + 3.5) / 2048)));
    EXPECT_EQ(Pixel(x, 32517, 0)[0], B(static_cast<float>(4.5 / 15)));
    // Stage-specific pairs.
    EXPECT_TRUE(IsZeroSource(ResolveVertexConstant(31776, 0, x.a, nullptr)));
    EXPECT_EQ(ResolveVertexConstant(31853, 1, x.a, nullptr)[1], B(1.125f));
    // The same code means different things in the two stages: a built-in vector for the vertex
    // stage, the leading pair for the pixel stage.
    EXPECT_EQ(ResolveVertexConstant(31968, 1, x.a, nullptr)[1], B(64));
    EXPECT_EQ(Pixel(x, 31968, 0), x.leading);
}

TEST(ConstantSources, VertexModes) {
    Areas x;
    // User mode reads user constant c2; the fixed-function mode row 0 of matrix 0.
    EXPECT_EQ(ResolveVertexConstant(2, 0, x.a, nullptr), x.user[2]);
    // This code has a source in the pixel stage, but none for a vertex program in user mode.
    EXPECT_TRUE(IsZeroSource(ResolveVertexConstant(31800, 0, x.a, nullptr)));
    // Stays on for the rest of the test, so codes below 300 no longer read the user constants.
    x.a.bFixedFunction = 1;
    // From code 2 on, the matrix rows come in groups of seven: four rows of A, then three of B.
    // Code 29 is 2 + 7 * 3 + 6, so it is row 2 of B's matrix 3, matB[4 * 3 + 2] = matB[14]. Other
    // ranges count straight on: 76 to 187 are records 0 to 111.
    struct Row {
        MUINT32 code, half;
        const MUINT32* expected;
    } rows[] = {
        {2, 0, x.matA[0]},
        {5, 1, x.matA[3] + 2},
        {6, 0, x.matB[0]},
        {8, 0, x.matB[2]},
        {9, 0, x.matA[4]},
        {29, 0, x.matB[14]},
        {30, 0, x.block4[0]},
        {33, 1, x.block4[3] + 2},
        {34, 0, x.group[0]},
        {65, 0, x.group[31]},
        {66, 1, x.pairs[4]},
        {67, 0, x.material[1]},
        {68, 1, x.material[2] + 2},
        {71, 0, x.material[5]},
        {75, 0, x.material[0]},
        {76, 0, x.records[0]},
        {187, 1, x.records[111] + 2},
        {188, 0, x.vectors[5]},
        {189, 1, x.pairs[3]},
        {31839, 0, x.vectors[1]},
        {31840, 0, x.vectors[0]},
        {31841, 0, x.vectors[3]},
        {31842, 0, x.block6[0]},
        {31848, 1, x.pairs[0]},
        {31850, 0, x.pairs[2]},
        {31856, 0, x.vectors[4]},
        {31858, 0, x.vectors[2]},
        {31859, 0, x.params[0]},
        {31938, 0, x.params[79]},
        {31939, 0, x.extra[0]},
        {31966, 1, x.extra[27] + 2},
    };
    for (const Row& r : rows) EXPECT_EQ(ResolveVertexConstant(r.code, r.half, x.a, nullptr), r.expected) << r.code;
    EXPECT_EQ(ResolveVertexConstant(0, 0, x.a, nullptr)[0], B(7));
    EXPECT_EQ(ResolveVertexConstant(1, 1, x.a, nullptr)[1], B(1));
    EXPECT_EQ(ResolveVertexConstant(190, 0, x.a, nullptr)[0], B(1));
    EXPECT_TRUE(IsZeroSource(ResolveVertexConstant(191, 0, x.a, nullptr)));
    // The swap exchanges the two material areas, so codes 67 and 71 trade their first vectors, and
    // code 190 changes its sign.
    x.a.bMaterialSwapped = 1;
    EXPECT_EQ(ResolveVertexConstant(190, 0, x.a, nullptr)[0], B(-1));
    EXPECT_EQ(ResolveVertexConstant(67, 0, x.a, nullptr), x.material[5]);
    EXPECT_EQ(ResolveVertexConstant(71, 0, x.a, nullptr), x.material[1]);
    ConstantSourceInfo info{};
    ResolveVertexConstant(31900, 0, x.a, &info);
    ResolveVertexConstant(31950, 0, x.a, &info);
    // The sum 2 shows that the flags accumulate: the second call keeps the one set by the first,
    // so a caller has to start from a cleared info.
    EXPECT_EQ(info.bParameterBlock + info.bExtraBlock, 2u);
    // A missing area reads as zero.
    x.a.paRecords = nullptr;
    EXPECT_TRUE(IsZeroSource(ResolveVertexConstant(80, 1, x.a, nullptr)));
}

class SourceListTest : public shadertest::WithAllocator {};

TEST_F(SourceListTest, ListsInTheStatePart) {
    Areas x;
    HwProgram* p = HwProgram::Create();
    ASSERT_NE(p, nullptr);
    // An entry packs the code and the half as code << 1 | half, followed by the target register.
    // The first is code 3, half 1, register 4.
    const MUINT32 entries[3] = {HwConstantEntry(3 << 1 | 1, 4), HwConstantEntry(31770 << 1 | 1, 9),
                                HwConstantEntry(31797 << 1, 2)};
    std::memcpy(p->ConstantEntries(), entries, sizeof entries);
    p->m_ucConstEntryCount = 3;
    // The first number picks the scalar and the second the target register. 65535 selects the
    // default scalar, and 40 lies beyond the eight scalars of the areas.
    p->m_aSpecials[0] = {5, 3};
    p->m_aSpecials[1] = {65535, 0};
    p->m_aSpecials[2] = {40, 1};  // beyond the scalar array
    p->m_ucSpecialCount = 3;
    HwStateGroup4 part{};
    ConstantSourceInfo info{};
    ASSERT_TRUE(BuildConstantSources(*p, 0, 0x104, x.a, &part, &info));
    EXPECT_EQ(part.uiVectorConstantCount, 3u);
    // The header is the register shifted left by one with the clamp in bit 0. Code 3 at version
    // 0x104 is clamped, so register 4 gives 9.
    EXPECT_EQ(part.aVectorConstant[0].usHeader, (4u << 1) | 1u);
    // The list points into the areas without copying, so they must outlive the state part.
    EXPECT_EQ(reinterpret_cast<const MUINT32*>(part.aVectorConstant[0].pfValues), x.user[3] + 2);
    // An entry without a source is not skipped; it keeps its place and its register and reads
    // zero.
    EXPECT_EQ(part.aVectorConstant[1].usHeader, 9u << 1);
    EXPECT_TRUE(IsZeroSource(part.aVectorConstant[1].pfValues));
    // One more than the highest register used: 4, 9 and 2 give 10. The scalar limit below follows
    // the same rule, with 3, 0 and 1 giving 4.
    EXPECT_EQ(info.uiVectorLimit, 10u);
    EXPECT_EQ(info.bPixelBlock, 1u);
    EXPECT_EQ(part.uiScalarConstantCount, 3u);
    EXPECT_EQ(part.aScalarConstant[0].usHeader, 3u << 1);
    EXPECT_EQ(part.aScalarConstant[0].puiValue, &x.scalars[5]);
    EXPECT_EQ(part.aScalarConstant[1].puiValue, &x.defaultScalar);
    EXPECT_TRUE(IsZeroSource(part.aScalarConstant[2].puiValue));
    EXPECT_EQ(info.uiSpecialLimit, 4u);
    HwProgram::Destroy(p);
}

}  // namespace
