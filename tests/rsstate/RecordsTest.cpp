// The state records: defaults, dword and patch budgets, diffs, binding parts.
#include "tests/rsstate/StateFixture.h"

namespace {

using rstest::Record;
using rstest::StateTest;

SurfaceAddress Space(MUINT32 n, MUINT32 field = 0) { return SurfaceAddress::Make(kSurfAddrSpace, field, n); }

TEST(Records, PartDefaults) {
    Record rec;
    EXPECT_EQ(rec.g1.uiRegEE, 0xFFFF0000u);
    EXPECT_EQ(rec.g1.uiMaskA7, 0x00FFFFFFu);
    EXPECT_EQ(rec.g1.uiMaskC6Alt, 0x00FFFFFFu);
    EXPECT_FALSE(rec.g1.oSyncSurfaceA.IsSet());
    EXPECT_EQ(rec.units[2].uiReg7C, 0x200u);
    EXPECT_EQ(rec.units[2].uiReg7D, 0x0FF80000u);
    EXPECT_EQ(rec.units[2].uiReg80, 0xFFFFFFFFu);
    EXPECT_EQ(rec.units[2].uiReg79, 0xCC010001u);
    EXPECT_EQ(rec.units[2].uiReg7A, 0x00010001u);
    EXPECT_EQ(rec.aux[1].uiUnitReg, 0x100u);
    EXPECT_EQ(rec.aux[1].uiReg79, 1u);
    EXPECT_EQ(rec.g4.uiReg89, 0x10000000u);
    EXPECT_EQ(rec.g4.uiReg9D, 0x3F800000u);
    EXPECT_EQ(rec.g5.uiReg18, 0x7FFFFFFFu);
    EXPECT_EQ(rec.g5.uiContextWord, 0x0008000Eu);
    EXPECT_EQ(rstest::Bits(rec.g5.fContextRange), 0x49742400u);
    EXPECT_EQ(rec.g6.uiRegAB, 0xFFFFFFFFu);
    EXPECT_EQ(rec.g6.uiRegAD, 0x20u);
    EXPECT_EQ(rec.g6.uiRegAE, 0x22444442u);
    EXPECT_EQ(rec.g6.uiColorTargetCount, 1u);
    EXPECT_EQ(rec.g6.auColorTargetReg[3], 0xCC010100u);
    EXPECT_EQ(rec.g6.uiRegB9, 0xB8010001u);
    EXPECT_EQ(rec.g6.uiRegBB, 0xF0010100u);
    EXPECT_EQ(rec.g6.uiAuxWord, 0x68000000u);
    EXPECT_EQ(rec.g6.uiRegF6, 0x7FFF7FFFu);
    EXPECT_EQ(rec.g6.uiRegC5, 0x7FFF7FFFu);
    EXPECT_EQ(rec.g6.uiRegF0Part, 0x8000u);
    EXPECT_EQ(rec.g9.uiRegEB, 0x46000000u);
    EXPECT_FALSE(rec.g9.oProgramSurface.IsSet());
}

// The set-up's point-coordinate blocks: for each unit k, three packets
// opening the corners top-left, top-right and bottom-left (0x48-0x4A),
// then 0x4C, t in 0x4E and s in 0x55 + k. Across a sprite s runs from 0
// at the left to 1 at the right; t from 0 at the top (the primary set,
// GL_UPPER_LEFT) or from 0 at the bottom (the alternative, GL_LOWER_LEFT).
TEST(Records, PointCoordinateBlocksGiveEveryUnitTheSpriteCorners) {
    Record rec;
    const MUINT32 kOne = 0x3F800000u;
    // (s, t) at the top-left, top-right and bottom-left corners.
    const MUINT32 upper[3][2] = {{0, 0}, {kOne, 0}, {0, kOne}}, lower[3][2] = {{0, kOne}, {kOne, kOne}, {0, 0}};
    for (MUINT32 k = 0; k < HwStateGroup9::kBlocks; ++k) {
        for (const auto& [block, corners] :
             {std::pair{rec.g9.aBlock[k], upper}, std::pair{rec.g9.aAltBlock[k], lower}}) {
            ASSERT_EQ(block[0], 15u) << k;
            for (MUINT32 i = 0; i < 3; ++i) {
                const MUINT32* p = block + 1 + 5 * i;
                EXPECT_EQ(p[0], (0x4E4C48u + i) | (0x55u + k) << 24) << "unit " << k << " corner " << i;
                EXPECT_EQ(p[4], corners[i][0]) << "s, unit " << k << " corner " << i;
                EXPECT_EQ(p[3], corners[i][1]) << "t, unit " << k << " corner " << i;
            }
        }
    }
}

TEST(Records, InitAndParts) {
    Record rec;
    rec.r.uiKind = 7;
    rec.r.uiKind5Count = 3;
    rec.r.ullWaitTag = 9;
    rec.r.bFixupPending = 1;
    rec.r.Init();
    EXPECT_EQ(rec.r.uiKind, 0u);
    EXPECT_EQ(rec.r.ullWaitTag, 0u);
    EXPECT_EQ(rec.r.bFixupPending, 0u);
    EXPECT_EQ(rec.r.uiKind5Count, 3u);  // counts and parts stay
    EXPECT_EQ(rec.r.pGroup6, &rec.g6);
    // InitParts with one part missing touches none.
    rec.g6.uiRegAD = 5;
    rec.g1.uiRegEE = 5;
    rec.r.pGroup5 = nullptr;
    rec.r.InitParts();
    EXPECT_EQ(rec.g6.uiRegAD, 5u);
    EXPECT_EQ(rec.g1.uiRegEE, 5u);
    rec.r.pGroup5 = &rec.g5;
    rec.r.InitParts();
    EXPECT_EQ(rec.g6.uiRegAD, 0x20u);
    HwStateGroup5 other{};
    HwStateGroup1 other1{};
    rec.r.bContextPartsChanged = 0;
    rec.r.SetContextParts(&other, &other1);
    EXPECT_EQ(rec.r.pGroup5, &other);
    EXPECT_EQ(rec.r.bContextPartsChanged, 1u);
    rec.r.SetContextParts(&rec.g5, &rec.g1);
    rec.r.Release();  // no owner: nothing
    EXPECT_TRUE(HwStateRecord::IsSupported());
}

TEST(Records, DwordBudgets) {
    Record rec;
    // 164 + (4 + 51) + (25 + 8 + 57) + (12 + 4 + 10 + 77) + 4 + 30.
    rec.r.uiKind = 3;
    EXPECT_EQ(rec.r.GetDwordCount(), 446u);
    rec.r.uiKind = 5;
    rec.r.uiKind5Count = 2;
    EXPECT_EQ(rec.r.GetDwordCount(), 446u + 11 + 32);
    rec.r.uiKind = 6;
    rec.r.uiKind6Count = 10;
    EXPECT_EQ(rec.r.GetDwordCount(), 446u + 5 + 30);
    rec.r.uiKind = 2;
    EXPECT_EQ(rec.r.GetDwordCount(), 449u);

    HwStateGroup4& g4 = rec.g4;
    g4.uiTextureCount = 3;
    g4.uiProgramLength = 9;
    g4.uiVectorConstantCount = 2;
    g4.uiScalarConstantCount = 1;
    g4.uiUnitCount = 2;
    g4.uiAuxUnitCount = 1;
    EXPECT_EQ(g4.GetDwordCount(), 15u + 25 + 45 + 10 + 4 + 8 + 16 + 10 + 57);
    g4.oProgramSurface = Space(3);
    EXPECT_EQ(g4.GetDwordCount(), 15u + 22 + 10 + 4 + 8 + 16 + 10 + 57);  // 22 whatever the length
    g4.uiReg8C = 0x00000100;
    EXPECT_EQ(g4.GetDwordCount(), 15u + 22 + 16 + 10 + 57);  // no inline constants
    EXPECT_EQ(g4.GetAllocationCount(), 2u + 6 + 4 + 1);

    rec.g6.uiColorTargetCount = 3;
    EXPECT_EQ(rec.g6.GetDwordCount(), 63u);
}

TEST(Records, PatchBudgets) {
    Record rec;
    EXPECT_EQ(rec.g6.GetAllocationCount(), 2u);
    rec.g6.oRegB8Surface = Space(3);
    rec.g6.oRegBESurface = Space(3);
    EXPECT_EQ(rec.g6.GetAllocationCount(), 5u);
    rec.g6.oRegBDSurface = Space(3);
    EXPECT_EQ(rec.g6.GetAllocationCount(), 6u);
    // A field equal to the default but for its second word is set.
    rec.g6.oRegBASurface = SurfaceAddress::Make(kSurfAddrSpace, 0, 8190);
    EXPECT_EQ(rec.g6.GetAllocationCount(), 7u);
    EXPECT_EQ(rec.r.GetAllocationCount(), 9u + 7 + 6 + 6 + 0);
}

TEST(Records, ProgramPartBudget) {
    Record rec;
    HwStateGroup9& p = rec.g9;
    p.uiStreamCount = 8;
    p.abBlockPresent[0] = p.abBlockPresent[2] = 1;
    p.uiDirty = 1u << 15;
    p.aConstant[0] = {4, {}, 1, 0};  // slot 130 low half: address packet
    p.aConstant[1] = {5, {}, 1, 0};  // slot 130 high half right after: none
    p.aConstant[2] = {9, {}, 1, 0};  // slot 132 high half alone: address packet
    p.uiCpuBlockBytes = 64;
    p.oConstantSurface = Space(3);
    EXPECT_EQ(p.GetDwordCount(), 12u + 48 + 32 + 4 + (9 + 6 + 9) + (30 + 10) + 20);
    p.oProgramSurface = Space(3);
    EXPECT_EQ(p.GetDwordCount(), 12u + 48 + 32 + 4 + 24 + 29);
    p.oConstantSurface = kDefaultSurfaceAddress;
    EXPECT_EQ(p.GetDwordCount(), 12u + 48 + 32 + 4 + 24 + 86);
}

TEST(Records, Diffs) {
    Record a, b;
    a.g6.Diff(b.g6);
    EXPECT_EQ(a.g6.uiChanged, 0u);
    a.g6.auColorTargetReg[3] = 1;  // target 3 counts whatever the target count
    a.g6.uiRegAF = 1;
    a.g6.oReg24Surface = Space(3);  // not compared
    a.g6.Diff(b.g6);
    EXPECT_EQ(a.g6.uiChanged, (1u << 3) | (1u << 7));

    a.units[0].uiUnitReg = 0x2000;  // bits 12-13 equal to 2: block 3 compared
    a.units[0].uiReg83 = 1;
    a.units[0].uiReg7C = 6u << 25;  // a wide filter field: 0x7E/0x7F compared for block 4
    a.units[0].uiReg7F = 1;
    a.units[0].Diff(b.units[0]);
    EXPECT_EQ(a.units[0].uiChanged, (1u << 0) | (1u << 2) | (1u << 3) | (1u << 4));
    a.units[1].uiReg7F = 1;  // without a wide filter not compared
    a.units[1].Diff(b.units[1]);
    EXPECT_EQ(a.units[1].uiChanged, 0u);
    a.units[1].uiUnit = 2;  // a different unit differs in all but block 5
    a.units[1].Diff(b.units[1]);
    EXPECT_EQ(a.units[1].uiChanged, 0x17u);

    a.g4.uiUnitCount = 2;
    b.g4.uiUnitCount = 1;
    a.units[1].uiInUse = 0x22;
    a.g4.uiProgramId = 5;
    a.g4.Diff(b.g4);
    EXPECT_EQ(a.g4.uiChanged, 1u << 1);
    EXPECT_EQ(a.units[1].uiChanged & 0x22, 0x22u);  // beyond the previous count: its in-use blocks

    a.aux[0].oSurface = Space(3);
    a.aux[0].Diff(b.aux[0]);
    EXPECT_EQ(a.aux[0].uiChanged, 2u);

    // The program part: bit 6 always, the rest where they differ.
    a.g9.Diff(b.g9);
    EXPECT_EQ(a.g9.uiChanged, 1u << 6);
    a.g9.uiRegEC = 0x0F;  // outside bits 4-7
    a.g9.Diff(b.g9);
    EXPECT_EQ(a.g9.uiChanged, 1u << 6);
    a.g9.uiRegEC = 0x10;
    a.g9.uiConstantMode = 1;
    a.g9.fAuxY = 2.0f;
    a.g9.Diff(b.g9);
    EXPECT_EQ(a.g9.uiChanged, (1u << 3) | (1u << 6) | (0xFu << 10) | (1u << 14));
}

TEST_F(StateTest, ReleaseMakesTheEmitterForgetTheRecord) {
    Make();
    Record rec;
    emitter->BindRecord(&rec.r);
    EXPECT_EQ(rec.r.pOwner, emitter.get());
    EXPECT_EQ(emitter->BoundRecord(), &rec.r);
    rec.r.Release();
    EXPECT_EQ(emitter->BoundRecord(), nullptr);
}

}  // namespace
