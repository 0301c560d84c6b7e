// Instruction records: decode then encode gives every word back but the mode
// bits a slot running 22 or 23 does not keep; the analysis of reads, writes
// and predicates; the driver without passes.
#include <gtest/gtest.h>

#include <random>

#include "core/runtime/GlobalAllocator.h"
#include "tests/shader_common/AllocatorFixture.h"
#include "shader/hw/InstrRecord.h"
#include "tests/shader_common/ListedWords.h"
#include "testbed/shaderunit/ProgramKit.h"

namespace {

using namespace shadertest;

// The word decode then encode must give, worked out from the word alone: a
// word keeps its mode bits unless a slot runs 22 or 23 and neither the fixed
// operands nor a wide operation hold them; then bit 5 goes, and the bit of a
// slot that runs none of 22, 23, 31.
uint64_t ExpectedRoundTrip(uint64_t w) {
    const uint32_t cls = Bits(w, 60, 63);
    // Classes 8, 9, 12 and 13 pack two operations in one word, the second in bits 46 to 50. In any
    // other class both slots run the one operation, so opB copies opA and the tests below treat
    // the two alike.
    const bool dual = cls == 8 || cls == 9 || cls == 12 || cls == 13;
    const bool regForm = cls >= 4 && cls % 2 == 0;
    const uint32_t opA = Bits(w, 53, 57);
    const uint32_t opB = dual ? Bits(w, 46, 50) : opA;
    // Bits 15 to 21 name a register only in even classes from 4 up. An operand the class lacks
    // becomes 127, which lies outside both 80 to 83 and 117 to 120 and so cannot count as fixed.
    const uint32_t srcC = Bits(w, 29, 35), srcB = Bits(w, 22, 28), srcA = regForm ? Bits(w, 15, 21) : 127;
    // Where a constant sits depends on the class: a single word has it in bits 46 to 52, classes 9
    // and 13 in bits 15 to 21 because the second operation takes the upper bits, and classes 8 and
    // 12 have none.
    const uint32_t constC = !dual ? Bits(w, 46, 52) : (cls == 9 || cls == 13) ? Bits(w, 15, 21) : 127;
    const uint32_t constD = !regForm ? Bits(w, 15, 21) : (cls == 8 || cls == 12) ? 127 : Bits(w, 46, 52);
    // With an operation above 29 in either slot these bits are no register number, so a value such
    // as 118 there must not count as a fixed operand.
    const uint32_t dest = opA > 29 || opB > 29 ? 127 : Bits(w, 8, 14);
    auto fixed = [](uint32_t v) { return v >= 117 && v <= 120; };
    auto fixedConst = [](uint32_t v) { return v >= 80 && v <= 83; };
    const bool special =
        fixed(srcC) || fixed(srcB) || fixed(srcA) || fixed(dest) || fixedConst(constC) || fixedConst(constD);
    const bool wide = opA >= 24 || opB >= 24 || (opA == 0 && (opB == 2 || opB == 3 || opB == 5 || opB == 7));
    auto runs2223 = [](uint32_t op) { return op == 22 || op == 23; };
    auto runsSpecial = [](uint32_t op) { return op == 22 || op == 23 || op == 31; };
    if (special || wide || !(runs2223(opA) || runs2223(opB))) return w;
    // With 22 in the first slot and 5 in the second, bits 5 and 6 are cleared and bit 7 stays: bit
    // 7 belongs to the first slot, bit 6 to the second.
    w &= ~(uint64_t{1} << 5);
    if (!runsSpecial(opA)) w &= ~(uint64_t{1} << 7);
    if (!runsSpecial(opB)) w &= ~(uint64_t{1} << 6);
    return w;
}

uint64_t RoundTrip(uint64_t w) {
    InstrRecord r;
    // The low half goes in first. Analyze runs before Encode, so the comparison also catches an
    // analysis that disturbs the fields Encode writes back.
    r.Decode(static_cast<MUINT32>(w), static_cast<MUINT32>(w >> 32));
    r.Analyze();
    return r.Encode();
}

TEST(InstrRecordTest, ListedWordsRoundTrip) {
    for (uint64_t w : kListedWords) EXPECT_EQ(RoundTrip(w), ExpectedRoundTrip(w)) << std::hex << w;
    // The first loop would accept a loss that the formula predicts. A count of zero proves that it
    // demanded each listed word back bit for bit.
    int changed = 0;
    for (uint64_t w : kListedWords) changed += ExpectedRoundTrip(w) != w;
    EXPECT_EQ(changed, 0) << "no listed word runs 22 or 23 with plain mode bits";
}

TEST(InstrRecordTest, RandomWordsRoundTrip) {
    // The fixed seed gives the same words on each run, so a failure can be repeated.
    std::mt19937_64 rng(99);
    int lost = 0;
    for (int i = 0; i < 2000000; ++i) {
        uint64_t w = rng();
        // Every fourth word gets its operation overwritten, alternating by i / 4: i = 0 gives 22,
        // i = 4 gives 23, i = 8 gives 22 again.
        if (i % 4 == 0)
            w = (w & ~(uint64_t{0x1F} << 53)) | (static_cast<uint64_t>(22 + (i / 4) % 2) << 53);  // many 22 and 23
        const uint64_t expected = ExpectedRoundTrip(w);
        lost += expected != w;
        ASSERT_EQ(RoundTrip(w), expected) << std::hex << w;
    }
    EXPECT_GT(lost, 10000) << "the exception is exercised";
}

TEST(InstrRecordTest, DecodedFields) {
    // A dual word: second slot's operation and slot select in bits 46-52,
    // class 9 keeps a constant in bits 15-21.
    Fields f = {.slot = 12, .mode = 4, .dest = 9, .a = 81, .b = 3, .c = 4, .e = (2u << 5) | 17, .op = 5, .cls = 9};
    InstrRecord r;
    const uint64_t w = Encode(f);
    r.Decode(static_cast<MUINT32>(w), static_cast<MUINT32>(w >> 32));
    r.Analyze();
    EXPECT_EQ(r.OpA(), 5u);
    // The field e is 2 * 32 + 17 = 81. Its low five bits give operation 17 and the two bits above
    // them give slot select 2.
    EXPECT_EQ(r.OpB(), 17u);
    EXPECT_EQ(r.m_ucSlotSelect, 2u);
    // Class 9 is odd, so bits 15 to 21 hold no register; their 81 shows up in both constant fields
    // instead.
    EXPECT_EQ(r.m_ucSrcA, 127u);
    EXPECT_EQ(r.m_ucConstC, 81u);
    EXPECT_EQ(r.m_ucConstD, 81u);
    EXPECT_EQ(r.Holder(), InstrRecord::ModeHolder::Special) << "constant 81 is a fixed operand";
    EXPECT_EQ(r.ModeSpecial(), 4u);
    EXPECT_EQ(r.ModePlain(), 0u);
    EXPECT_EQ(r.m_ucPredicateBlock, 2u);
    EXPECT_EQ(r.m_ucPredicatesRead, 0x23u) << "code 12 reads p0 and p1; block 2 adds p5";
    EXPECT_EQ(r.m_ucConstantForm, 1u);

    // An operation above 29 holds the destination bits as its special destination.
    f = {.slot = 28, .dest = 0x24, .op = 31, .cls = 10};
    const uint64_t s = Encode(f);
    // The record is used a second time, so decoding and analysis must replace what the first word
    // left in the fields checked here.
    r.Decode(static_cast<MUINT32>(s), static_cast<MUINT32>(s >> 32));
    r.Analyze();
    // Class 10 is not dual, so 31 runs in both slots. The 0x24 moves to the special destination,
    // no slot writes a register, and Encode must still put 0x24 back into the destination bits.
    EXPECT_EQ(r.m_ucDest, 127u);
    EXPECT_EQ(r.m_ucSpecialDest, 0x24u);
    EXPECT_EQ(r.m_ucWriteSlots, 0u);
    EXPECT_TRUE(r.IsSpecial());
    EXPECT_TRUE(r.IsWide());
    EXPECT_EQ(r.Encode(), s);
}

TEST(InstrRecordTest, ReadHalvesBySlotOperation) {
    // The expected masks follow the order c, b, a, the reverse of the operand fields. Bit 0 is the
    // low half of a register and bit 1 the high half: 3 means both are read, 0 that the operand is
    // not read.
    struct Case {
        const char* name;
        Fields f;
        MUINT8 c, b, a;
    };
    // Selectors: Pair40 (a), Pair38 (b), Pair58 (c), Pair42 (d), Pair36 (e);
    // the first slot's bit is the higher one of each pair.
    const Case cases[] = {
        {"op 5",
         {.slot = 28,
          .dest = 1,
          .a = 2,
          .b = 3,
          .c = 4,
          .p36 = 0,
          .p38 = 2,
          .p40 = 1,
          .p42 = 0,
          .op = 5,
          .p58 = 1,
          .cls = 10},
         3,
         3,
         3},
        {"op 6", {.slot = 28, .dest = 1, .a = 2, .b = 3, .c = 4, .p38 = 3, .p42 = 0, .op = 6, .cls = 10}, 2, 1, 0},
        {"op 12: first slot through the third operand",
         {.slot = 28, .dest = 1, .a = 2, .b = 3, .c = 4, .p40 = 2, .op = 12, .p58 = 0, .cls = 10},
         1,
         1,
         3},
        {"op 16 without Pair44",
         {.slot = 28, .dest = 1, .a = 2, .b = 3, .c = 4, .p38 = 2, .p42 = 1, .op = 16, .cls = 10},
         0,
         3,
         0},
        {"op 16 with Pair44 of one slot",
         {.slot = 28,
          .dest = 1,
          .a = 2,
          .b = 3,
          .c = 4,
          .p36 = 1,
          .p38 = 2,
          .p40 = 2,
          .p44 = 1,
          .op = 16,
          .p58 = 2,
          .cls = 10},
         3,
         3,
         3},
        {"op 20 move",
         {.slot = 28, .dest = 1, .a = 2, .b = 3, .c = 4, .p36 = 1, .p40 = 3, .p42 = 3, .p44 = 3, .op = 20, .cls = 10},
         0,
         0,
         3},
        {"op 20 without Pair42",
         {.slot = 28, .dest = 1, .a = 2, .b = 3, .c = 4, .p36 = 1, .p40 = 3, .p44 = 3, .op = 20, .cls = 10},
         0,
         0,
         0},
        {"op 22 reads the low half of the third operand",
         {.slot = 28, .dest = 1, .a = 2, .b = 3, .c = 4, .p36 = 3, .p42 = 0, .op = 22, .cls = 10},
         0,
         1,
         1},
        {"op 1, Pair58 of one slot",
         {.slot = 28, .dest = 1, .a = 2, .b = 3, .c = 4, .p38 = 0, .p40 = 1, .op = 1, .p58 = 2, .cls = 10},
         3,
         1,
         0},
        {"op 1 in the constant form",
         {.slot = 28, .dest = 1, .a = 2, .b = 3, .c = 4, .p36 = 3, .p42 = 1, .op = 1, .cls = 11},
         2,
         1,
         0},
    };
    // Each case names registers 2, 3 and 4, so an expected 0 shows that the operation and its
    // selectors decide what is read, not the register field. The two cases of op 20 differ only in
    // Pair42, which turns the mask of a from 3 to 0.
    for (const Case& c : cases) {
        InstrRecord r;
        const uint64_t w = Encode(c.f);
        r.Decode(static_cast<MUINT32>(w), static_cast<MUINT32>(w >> 32));
        r.Analyze();
        EXPECT_EQ(r.m_ucReadHalvesC, c.c) << c.name;
        EXPECT_EQ(r.m_ucReadHalvesB, c.b) << c.name;
        EXPECT_EQ(r.m_ucReadHalvesA, c.a) << c.name;
    }
}

class DriverTest : public WithAllocator {};

TEST_F(DriverTest, DecodeAndEncodeOnly) {
    ProgramPtr p = NewProgram();
    std::vector<uint64_t> expected;
    for (uint64_t w : kListedWords) {
        p->AppendInstruction(w);
        // Words with zeros in both bit ranges are left out of the expected list, since the driver
        // drops them. The others must keep their order, as whole vectors are compared.
        if (Bits(w, 53, 57) != 0 || Bits(w, 46, 50) != 0) expected.push_back(ExpectedRoundTrip(w));
    }
    // The 0x40 in e lands in bit 52, above the second operation's bits 46 to 50, so this word
    // still counts as empty. It guarantees at least one dropped word for the size check at the
    // end.
    const uint64_t empty = Encode({.slot = 28, .dest = 3, .e = 0x40, .op = 0, .cls = 10});
    p->AppendInstruction(empty);
    const MUINT32 before = p->m_uiWordCount;
    ASSERT_TRUE(p->Optimize(0x10));
    EXPECT_EQ(WordsOf(*p), expected);
    EXPECT_LT(p->m_uiWordCount, before) << "words with operation 0 and no second operation go";
}

TEST_F(DriverTest, FlagFiveKeepsTheProgram) {
    ProgramPtr p = NewProgram();
    for (uint64_t w : kListedWords) p->AppendInstruction(w);
    // A zero word has no operation in either place and would be dropped by a normal run, so its
    // survival shows that the program was left alone.
    p->AppendInstruction(0);
    p->m_ucFlags = kHwFlagNoOptimize;
    EXPECT_FALSE(p->Optimize(0xF3));
    // Eight bytes per listed word, plus the zero word.
    EXPECT_EQ(p->m_uiWordCount, sizeof kListedWords / 8 + 1);

    OwnedSet s;
    s->AddProgram(~0u, p.get(), nullptr);
    // Optimize answers false for a flagged program, yet the set's update must still succeed and
    // hold the same words.
    EXPECT_TRUE(s->UpdatePrograms(0xF3));
    EXPECT_EQ(WordsOf(s->m_pPrograms[0]), WordsOf(*p));
}

}  // namespace
