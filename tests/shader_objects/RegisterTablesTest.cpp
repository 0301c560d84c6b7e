// The register tables that size register use per class, the use lists of
// the update pass and the renaming of an instruction record's operands
// through a register's half map: the measured counts at the class
// boundaries, the invalid register, the removal of use bits, and the pair
// and source renaming rules class by class.
#include <gtest/gtest.h>

#include "shader/hw/RegisterUseList.h"
#include "shader/hw/HwProgram.h"
#include "shader/hw/HwProgramSet.h"
#include "shader/hw/HwRegisterTables.h"
#include "shader/hw/InstrRecord.h"
#include "testbed/shaderunit/WordFields.h"
#include "tests/shader_store/StoreSupport.h"

namespace {

TEST(RegisterTables, MeasuredCountsPerClass) {
    storetest::LiveAllocator live;
    struct Row {
        MUINT32 value;
        MBOOL ok;
        MUINT32 temps, second, special;
    };
    const Row rows[] = {
        {0, 1, 1, 0, 0},     {32767, 1, 32768, 0, 0}, {32768, 1, 0, 1, 0}, {65473, 1, 0, 32706, 0},
        {65474, 1, 0, 0, 1}, {65534, 1, 0, 0, 61},    {65535, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        HwProgramSet set;
        set.Init(nullptr, 0);
        HwProgram* p = HwProgram::Create();
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(p->DeclareRegister(1, r.value, 0));
        ASSERT_EQ(set.AddProgram(0, p, nullptr), 0u);
        HwProgram::Destroy(p);
        HwRegisterTables t{};
        EXPECT_EQ(t.Measure(&set), r.ok);
        if (r.ok) {
            EXPECT_EQ(t.m_auiCount[0], r.temps);
            EXPECT_EQ(t.m_auiCount[1], r.second);
            EXPECT_EQ(t.m_auiCount[2], r.special);
        }
        set.Release();
    }
    // No set: 0; a set without programs: 1 with the counts left at 0.
    HwRegisterTables t{};
    EXPECT_FALSE(t.Measure(nullptr));
    HwProgramSet empty;
    empty.Init(nullptr, 0);
    EXPECT_TRUE(t.Measure(&empty));
    EXPECT_EQ(t.m_auiCount[0] + t.m_auiCount[1] + t.m_auiCount[2], 0u);
}

TEST(RegisterUseLists, RemovingUseBits) {
    RegisterUseNode nodes[4];
    RegisterUseNodePool pool{&nodes[0]};
    for (int i = 0; i < 3; ++i) nodes[i].next = &nodes[i + 1];
    nodes[3].next = nullptr;
    RegisterUseList list;
    list.Init(&pool);
    ASSERT_TRUE(list.Add(7, 0, 3));
    ASSERT_TRUE(list.Add(9, 0, 3));  // another identifier: untouched
    RegisterUseList::RemoveUse(&list, 7, 1);
    ASSERT_EQ(list.count, 2u);
    EXPECT_EQ(list.head.next->Halves(), 2u);
    RegisterUseList::RemoveUse(&list, 7, 2);
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(list.head.next->Code(), 9u);
    EXPECT_EQ(list.head.next->Halves(), 3u);
    RegisterUseList::Clear(&list);
    EXPECT_EQ(list.count, 0u);
}

// The renaming rules read an instruction record as its word gives it: the
// class is the slot operation (both slots must run the same one), the
// paired flag the constant form, the source pairs the selector pairs
// (P Pair40, Q Pair38, T and U Pair58, S Pair36; first slot, second slot),
// kinds 1 and 2 the slots' Pair58 flags and kinds 3 and 4 their Pair42
// flags. The register values are the copy's bases, the half map its base
// halves, the all flag its whole flag.
InstrRecord Record(const shadertest::Fields& f) {
    InstrRecord r;
    const uint64_t w = shadertest::Encode(f);
    r.Decode(static_cast<MUINT32>(w), static_cast<MUINT32>(w >> 32));
    r.Analyze();
    return r;
}

// Register 9 is the renamed source. Half 0 of 9 copies half 1 of 4, half 1
// copies half 0 of 4 (swapped, all) or of 6 (split).
constexpr HwCopy kSwapped = {{4, 4}, {1, 0}, 1};
constexpr HwCopy kStraight = {{4, 4}, {0, 1}, 1};
constexpr HwCopy kSplit = {{4, 6}, {1, 0}, 0};

TEST(OperandRenaming, PairRules) {
    struct Row {
        const char* name;
        HwCopy copy;
        uint32_t p40;    // the pair: first slot in the higher bit
        MUINT32 k1, k2;  // kinds 1 and 2
        MBOOL result;
        MUINT8 value;  // the operand afterwards
        uint32_t p40After;
    };
    const Row rows[] = {
        {"all: value of half 0, each kinded half mapped", kSwapped, 2, 1, 1, 1, 4, 1},
        // The pair rename maps the second half once: the text maps it
        // through the map a second time, which would give (0, 1).
        {"pair (1, 1) under a swapping map: (0, 0) and the value of half 1", kSplit, 3, 1, 1, 1, 6, 0},
        {"pair of differing halves refused", kSplit, 1, 1, 1, 0, 9, 1},
        {"no kind: no change", kSplit, 2, 0, 0, 1, 9, 2},
        // The caller's rule holds: the half this slot names is mapped in
        // this slot; the text writes the mapped half into the other one.
        {"kind 1 only: the value of x, x mapped", kSplit, 2, 1, 0, 1, 6, 0},
        {"kind 2 only: the value of y, y mapped", kSplit, 1, 0, 1, 1, 6, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        InstrRecord rec = Record({.slot = 28, .dest = 2, .c = 9, .p40 = r.p40, .op = 1, .p58 = 3, .cls = 10});
        MUINT8 value = 9;
        EXPECT_EQ(rec.RenamePair(&value, HwPair::P40, r.k1, r.k2, r.copy), r.result);
        EXPECT_EQ(value, r.value);
        EXPECT_EQ((rec.RawFlag(0, HwPair::P40) << 1) | rec.RawFlag(1, HwPair::P40), r.p40After);
    }
}

TEST(OperandRenaming, SourceRulesByClass) {
    using shadertest::Fields;
    struct Row {
        const char* name;
        Fields f;
        HwCopy copy;
        MBOOL result;
        MUINT8 value;
        // The pairs afterwards: P (Pair40), Q (Pair38), T/U (Pair58), S (Pair36).
        uint32_t p40, p38, p58, p36;
    };
    const auto F = [](uint32_t op, uint32_t cls, uint32_t p40, uint32_t p38, uint32_t p58, uint32_t p36,
                      uint32_t p42 = 0, uint32_t p44 = 0) {
        return Fields{.slot = 28,
                      .dest = 2,
                      .c = 9,
                      .p36 = p36,
                      .p38 = p38,
                      .p40 = p40,
                      .p42 = p42,
                      .p44 = p44,
                      .op = op,
                      .p58 = p58,
                      .cls = cls};
    };
    const Row rows[] = {
        {"two classes differ: refused", Fields{.slot = 28, .dest = 2, .c = 9, .e = 3, .op = 1, .cls = 8}, kSwapped, 0,
         9, 0, 0, 0, 0},
        {"5 all: P's halves mapped", F(5, 10, 2, 0, 0, 0), kSwapped, 1, 4, 1, 0, 0, 0},
        {"5: pair rename of P", F(5, 10, 3, 0, 0, 0), kSplit, 1, 6, 0, 0, 0, 0},
        {"5: P of differing halves refused", F(5, 10, 2, 0, 0, 0), kSplit, 0, 9, 2, 0, 0, 0},
        {"5 paired: P and U of different halves refused", F(5, 11, 0, 0, 3, 0), kSplit, 0, 9, 0, 0, 3, 0},
        {"5 paired: pair renames of P and U", F(5, 11, 3, 0, 3, 0), kSplit, 1, 6, 0, 0, 0, 0},
        {"6: pair rename of Q", F(6, 10, 0, 0, 0, 0), kSplit, 1, 4, 0, 3, 0, 0},
        {"11 paired: the same", F(11, 11, 0, 0, 0, 0), kSplit, 1, 4, 0, 3, 0, 0},
        {"7: no change", F(7, 10, 0, 0, 0, 0), kSplit, 1, 9, 0, 0, 0, 0},
        // The caller's rule holds: in the constant form SrcC carries the
        // third operand, read through T; the text leaves class 7 alone.
        {"7 paired: the third operand's T renamed", F(7, 11, 0, 0, 0, 0), kSplit, 1, 4, 0, 0, 3, 0},
        {"8 paired: pair renames of Q and T", F(8, 11, 0, 0, 0, 0), kSplit, 1, 4, 0, 3, 3, 0},
        {"8 paired: Q and T of different halves refused", F(8, 11, 0, 0, 3, 0), kSplit, 0, 9, 0, 0, 3, 0},
        {"9: R not fixed by the map refused", F(9, 10, 0, 2, 0, 0), kSwapped, 0, 9, 0, 2, 0, 0},
        {"9: R fixed by the map, value of half 0", F(9, 10, 0, 2, 0, 0), kStraight, 1, 4, 0, 2, 0, 0},
        // The caller's rule holds: the fixed-point test applies in the
        // constant form too; the text renames R there.
        {"9 paired: R not fixed by the map refused", F(9, 11, 0, 2, 0, 0), kSwapped, 0, 9, 0, 2, 0, 0},
        {"10 paired: pair renames of P and T", F(10, 11, 3, 0, 3, 0), kSplit, 1, 6, 0, 0, 0, 0},
        {"12: a copy that is not all refused", F(12, 10, 0, 0, 0, 0), kSplit, 0, 9, 0, 0, 0, 0},
        {"12 all: the second halves of P and T", F(12, 10, 0, 0, 0, 0), kSwapped, 1, 4, 1, 0, 1, 0},
        // The caller's rule holds: in the constant form the first slot
        // reads the source too (as the third operand), so both halves of P
        // and T are renamed; the text renames the second halves only.
        {"13 paired all: both halves of P and T", F(13, 11, 0, 0, 0, 0), kSwapped, 1, 4, 3, 0, 3, 0},
        {"14: no change", F(14, 10, 0, 0, 0, 0), kSplit, 1, 9, 0, 0, 0, 0},
        // The caller's rule holds: the constant form's third operand (S).
        {"15 paired: the third operand's S renamed", F(15, 11, 0, 0, 0, 0), kSplit, 1, 4, 0, 0, 0, 3},
        {"16 mode 0 (no Pair44): no change", F(16, 10, 0, 0, 0, 0), kSplit, 1, 9, 0, 0, 0, 0},
        {"16 mode 1: selector not fixed refused", F(16, 10, 2, 0, 0, 0, 0, 2), kSwapped, 0, 9, 2, 0, 0, 0},
        {"16 mode 1: a copy that is not all refused", F(16, 10, 0, 0, 0, 0, 0, 2), kSplit, 0, 9, 0, 0, 0, 0},
        {"16 mode 1: selector fixed, first halves renamed", F(16, 10, 2, 0, 0, 0, 0, 2), kStraight, 1, 4, 2, 0, 0, 0},
        {"16 both: all, the selector and T mapped", F(16, 10, 2, 0, 0, 0, 0, 3), kSwapped, 1, 4, 0, 0, 3, 0},
        {"20: no change", F(20, 10, 0, 0, 0, 0), kSplit, 1, 9, 0, 0, 0, 0},
        {"20 paired: pair rename of S under kinds 3 and 4", F(20, 11, 0, 0, 0, 0, 3), kSplit, 1, 4, 0, 0, 0, 3},
        {"21 paired, no kind: no change", F(21, 11, 0, 0, 0, 0, 0), kSplit, 1, 9, 0, 0, 0, 0},
        {"others: P under kind 2 alone", F(1, 10, 0, 0, 1, 0), kSplit, 1, 4, 1, 0, 1, 0},
        {"others all: P's kinded halves mapped", F(1, 10, 2, 0, 3, 0), kSwapped, 1, 4, 1, 0, 3, 0},
        {"others paired: pair renames of P, then S", F(1, 11, 3, 0, 3, 3, 3), kSplit, 1, 6, 0, 0, 3, 0},
        // The caller's rule holds: P and S name one source register, so
        // they must read the same half; the text renames them one after the
        // other, the second overwriting the value.
        {"others paired: P and S of different halves refused", F(1, 11, 3, 0, 3, 0, 3), kSplit, 0, 9, 3, 0, 3, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        InstrRecord rec = Record(r.f);
        EXPECT_EQ(rec.RenameSources(r.copy), r.result);
        EXPECT_EQ(rec.m_ucSrcC, r.value);
        const auto pair = [&](HwPair p) { return (rec.RawFlag(0, p) << 1) | rec.RawFlag(1, p); };
        EXPECT_EQ(pair(HwPair::P40), r.p40);
        EXPECT_EQ(pair(HwPair::P38), r.p38);
        EXPECT_EQ(pair(HwPair::P58), r.p58);
        EXPECT_EQ(pair(HwPair::P36), r.p36);
    }
}

}  // namespace
