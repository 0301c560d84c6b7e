/*
 * Checks how a surface layout is turned into the 12-byte slots that describe it for numbered
 * operations. Each test builds a layout through Init, optionally gives it a GPU address, then
 * either asks GetOperationView for the format, location code and address an operation would see,
 * or lets FillSlot write the slot and reads its fields back. Placement and slice values are set on
 * the layout after Init and before those calls, because both take their input from the layout's
 * current state.
 */
#include <gtest/gtest.h>

#include "core/mm/MmSurfaceLayout.h"
#include "tests/kernel_mm/MmFixture.h"

namespace {

using mmtest::Board;

// Stands in for the device's page tables with a single 4 KiB mapping. An address in that page
// keeps its low 12 bits: 0x00100040 becomes 0x7654000 | 0x40 = 0x7654040. On a miss it returns
// MFALSE and leaves *p unwritten.
struct MapOnePage : MmPageTables {
    MUINT32 page = 0x00100000, phys = 0x7654000;
    MBOOL Translate(MUINT32 a, MUINT32* p) override {
        if ((a & ~0xFFFu) != page) return MFALSE;
        *p = phys | (a & 0xFFF);
        return MTRUE;
    }
};

// The argument order differs from Init: here level and flags come before depth, while Init takes
// depth before level.
MmSurfaceLayout Layout(Board& b, MUINT32 format, MUINT32 memType, MUINT32 mode, MUINT32 w, MUINT32 h, MUINT32 level = 0,
                       MUINT32 flags = 0, MUINT32 depth = 1) {
    MmSurfaceLayout l;
    EXPECT_TRUE(l.Init(&b.device, format, memType, mode, w, h, depth, level, 0, flags));
    return l;
}

// Both steps are needed: the state bit marks the address as valid, and a layout that has not been
// placed reports address 0.
void Place(MmSurfaceLayout& l, MUINT32 gpu) {
    l.m_uiState |= MM_LAYOUT_GPU_VALID;
    l.m_uiGpuAddress = gpu;
}

TEST(MmSlot, ResetGivesTheEmptyDescriptor) {
    MmSlot s;
    // The 0xAB fill makes any byte that Reset skips show up, including those whose expected value
    // is 0.
    for (MUINT8& x : s.m_aucBytes) x = 0xAB;
    MmSlot::Reset(&s);
    // The first four bytes are the little-endian address word 0xFFFFFFFC.
    const MUINT8 expect[12] = {0xFC, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 1, 0};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(s.m_aucBytes[i], expect[i]) << i;
}

TEST(MmSlot, OperationViewRemapsFormats) {
    Board b;
    struct Row {
        // The result can depend on the mode as well as the format: format 0 under operation 1
        // gives 120 in modes 0 and 1, but 48 in mode 2.
        MUINT32 format, mode, op, expect;
    } rows[] = {
        {2, 1, 0, 120},    {7, 0, 12, 120}, {7, 1, 14, 120}, {0, 0, 1, 120},   {0, 1, 1, 120},  {0, 2, 1, 48},
        {0, 1, 3, 0},      {23, 1, 3, 21},  {61, 1, 3, 61},  {61, 1, 8, 59},   {63, 1, 4, 59},  {93, 1, 8, 80},
        {127, 1, 4, 120},  {62, 1, 6, 56},  {89, 1, 9, 78},  {125, 1, 6, 102}, {56, 1, 19, 40}, {120, 1, 19, 121},
        {104, 1, 19, 107}, {93, 1, 2, 93},  {49, 1, 9, 48},  {101, 1, 1, 120},
    };
    for (const Row& r : rows) {
        MmSurfaceLayout l = Layout(b, r.format, 0, r.mode, 64, 64);
        // The address starts at 9 so that the 0 expected below proves it was written.
        MUINT32 f = 0, loc = 9, addr = 9;
        GetOperationView(&l, r.op, &f, &loc, &addr);
        EXPECT_EQ(f, r.expect) << "format " << r.format << " mode " << r.mode << " op " << r.op;
        EXPECT_EQ(addr, 0u);  // no placement yet
    }
}

TEST(MmSlot, ApertureAddressesTranslateOnlyWhenMapped) {
    Board b;
    MapOnePage tables;
    b.device.m_poPageTables = &tables;
    MmSurfaceLayout l = Layout(b, 2, 1, 1, 64, 64);
    Place(l, 0x00100040);
    MUINT32 f, loc, addr;
    GetOperationView(&l, 17, &f, &loc, &addr);
    EXPECT_EQ(loc, 0u);
    EXPECT_EQ(addr, 0x7654040u);
    GetOperationView(&l, 2, &f, &loc, &addr);  // not an operation that needs it
    EXPECT_EQ(loc, 1u);
    EXPECT_EQ(addr, 0x00100040u);
    Place(l, 0x00200000);  // not in the tables
    GetOperationView(&l, 17, &f, &loc, &addr);
    EXPECT_EQ(loc, 1u);
    EXPECT_EQ(addr, 0x00200000u);
    // The slot's address word carries the location code in its low two bits, so the untranslated
    // address 0x00200000 with location 1 reads 0x00200001.
    FillSlot(&l, 17);
    EXPECT_EQ(l.m_aoSlots[17].AddressWord(), 0x00200001u);
}

TEST(MmSlot, OperationFiveOnLevelOneUsesTheSecondAddress) {
    Board b;
    MmSurfaceLayout l = Layout(b, 2, 0, 1, 64, 64, 1);
    Place(l, 0x10000);
    l.m_uiAltAddress = 0x20000;
    MUINT32 f, loc, addr;
    // Operation 6 on the same layout still reads the main address, so the switch depends on the
    // operation and not on the level alone.
    GetOperationView(&l, 5, &f, &loc, &addr);
    EXPECT_EQ(addr, 0x20000u);
    GetOperationView(&l, 6, &f, &loc, &addr);
    EXPECT_EQ(addr, 0x10000u);
}

TEST(MmSlot, FillSlotWritesTheFieldsOfEachOperationKind) {
    Board b;
    // Linear 32-bit layout, 100 x 30, placed in local memory (type 2).
    MmSurfaceLayout l = Layout(b, 2, 2, 0, 100, 30);
    Place(l, 0x123400);
    FillSlot(&l, 4);
    EXPECT_EQ(l.m_aoSlots[4].Field16(MmSlot::kPitch), 0xFFFFu);
    EXPECT_EQ(l.m_aoSlots[4].AddressWord(), 0x123402u);
    FillSlot(&l, 12);
    EXPECT_EQ(l.m_aoSlots[12].Field16(MmSlot::kPitch), 832u);
    // The format sits above bit 0 of byte 7, hence the shift; this is the remapped 120, not the
    // layout's own format 2.
    EXPECT_EQ(l.m_aoSlots[12].m_aucBytes[7] >> 1, 120);
    FillSlot(&l, 1);
    EXPECT_EQ(l.m_aoSlots[1].Field16(MmSlot::kPitch), 1u);
    EXPECT_EQ(l.m_aoSlots[1].Field16(MmSlot::kHeight), l.m_uiAlignedHeight);
    FillSlot(&l, 14);
    EXPECT_EQ(l.m_aoSlots[14].Field16(MmSlot::kPitch), 0u);
    EXPECT_EQ(l.m_aoSlots[14].Field16(MmSlot::kHeight), 0u);
    FillSlot(&l, 2);
    EXPECT_EQ(l.m_aoSlots[2].Field16(MmSlot::kPitch), l.m_uiAlignedPitch);
    EXPECT_EQ(l.m_aoSlots[2].Field16(MmSlot::kHeight), 30u);
    EXPECT_EQ(l.m_aoSlots[2].Field16(MmSlot::kDepth), 1u);
    // Filling slot n sets bit n + 8, so operations 4, 12, 1, 14 and 2 leave bits 12, 20, 9, 22 and
    // 10.
    EXPECT_EQ(l.m_uiSlotsValid, (1u << 12) | (1u << 20) | (1u << 9) | (1u << 22) | (1u << 10));

    // Tiled layouts: operation 18 packs pitch, width and height in 14/13 bits.
    MmSurfaceLayout t = Layout(b, 2, 0, 2, 300, 200, 1, MM_INIT_BIT2 | MM_INIT_TIGHT_SMALL);
    FillSlot(&t, 18);
    const MmSlot& s = t.m_aoSlots[18];
    EXPECT_EQ(s.Field16(MmSlot::kPitch), t.m_uiAlignedPitch & 0x3FFF);
    // For this operation the height field carries the width (300) and the depth field carries the
    // height (200).
    EXPECT_EQ(s.Field16(MmSlot::kHeight), 300u);
    EXPECT_EQ(s.Field16(MmSlot::kDepth), 200u);
    EXPECT_EQ(s.m_aucBytes[6], 2 | 1 << 3 | 1 << 5 | 1 << 6 | 1 << 7);
    // Operation 16 keeps the layout's own format and the slot words.
    t.m_uiSlotWord = 0x5A;
    // This overrides the level of 1 given to Init: bits 3-4 of byte 6 become 2, giving 2 | 2 << 3
    // = 0x12.
    t.m_uiSlotLevel = 2;
    FillSlot(&t, 16);
    EXPECT_EQ(t.m_aoSlots[16].m_aucBytes[4], 300 & 0xFF);
    EXPECT_EQ(t.m_aoSlots[16].m_aucBytes[5], 0x5A);
    EXPECT_EQ(t.m_aoSlots[16].m_aucBytes[6], 2 | 2 << 3);
    EXPECT_EQ(t.m_aoSlots[16].m_aucBytes[7], 2 << 1);
}

TEST(MmSlot, OperationsFiveToSevenCarryTheExtraValueAndGuardAdjustment) {
    Board b;
    MmSurfaceLayout l;
    ASSERT_TRUE(l.Init(&b.device, 2, 0, 1, 64, 64, 5, 2, 0x1B, MM_INIT_TIGHT_SMALL | MM_INIT_BIT1));
    FillSlot(&l, 6);
    const MmSlot& s = l.m_aoSlots[6];
    EXPECT_EQ(s.Field16(MmSlot::kPitch), 64u - 2);  // width (tiled, op 6), less the guard
    EXPECT_EQ(s.Field16(MmSlot::kHeight), 64u - 2);
    // The top four bits take the low four bits of the extra value 0x1B, and the rest hold the
    // reduced depth: 3 | 0xB << 12 = 0xB003.
    EXPECT_EQ(s.Field16(MmSlot::kDepth), ((5u - 2) & 0xFFF) | (0xBu << 12));
    EXPECT_EQ(s.m_aucBytes[7] & 1, 1);
    EXPECT_EQ(s.m_aucBytes[6] & 0x40, 0x40);
    EXPECT_EQ((s.m_aucBytes[6] >> 3) & 3, 2);
}

TEST(MmSlot, SliceAddressingOfANarrowLayout) {
    Board b;
    MmSurfaceLayout l = Layout(b, 2, 2, 1, 16, 16, 2, 0, 8);
    ASSERT_FALSE(l.IsWide());
    Place(l, 0x40000);
    l.m_uiSlice = 5;
    FillSlot(&l, 8);
    const MmSlot& s = l.m_aoSlots[8];
    EXPECT_EQ(s.AddressWord() & 3, 2u);
    // The slice shares the address word with the location code: 5 << 2 sets 0x14 above the 2 in
    // bits 0-1. The base 0x40000 has these low bits clear, so nothing overlaps.
    EXPECT_EQ((s.AddressWord() >> 2) & 15, 5u);
    // Bit 6 repeats bit 5 of the aligned pitch; a pitch of 32 would set it and one of 64 would
    // clear it.
    EXPECT_EQ((s.AddressWord() >> 6) & 1, (l.m_uiAlignedPitch >> 5) & 1);
    EXPECT_EQ(s.Field16(MmSlot::kPitch), s.Field16(MmSlot::kDepth));  // pitch takes the depth field
    EXPECT_EQ(s.m_aucBytes[6] & 0x40, 0x40);
}

}  // namespace
