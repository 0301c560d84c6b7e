// Register normalisation, the pair mask, paired-input import and finishing.
#include <gtest/gtest.h>

#include "core/runtime/GlobalAllocator.h"
#include "tests/shader_common/AllocatorFixture.h"
#include "testbed/shaderunit/ProgramKit.h"

namespace {

using namespace shadertest;

// Gives the interface registers of a program their set places, then prepares the program for its
// final form. Normalising places inputs in steps of 2 from register 0, paired records first, and
// ordinary outputs from 17. Temporaries in the way are moved, and the words, masks and link values
// follow. The pair mask is worked out from the three register masks alone. Finishing appends
// filler words, puts a marker on one word and compacts the storage. A refused step has to leave
// the program as it was.
class NormalizeTest : public WithAllocator {};

// The word that AppendTrailingNop and Finish append. Its top four bits, the class, are 10.
constexpr uint64_t kFiller = 0xA01FC00FFFFF801Cull;

TEST_F(NormalizeTest, FixedLayout) {
    ProgramPtr p = NewProgram();
    p->AddPairedInput(Paired(10, 12, 100));
    p->DeclareRegister(8, 200, 0);
    p->DeclareRegister(3, 201, 0);
    p->AddOutputDeclaration(5, 300, 0);
    p->MarkRegisterUsed(1);
    p->MarkRegisterUsed(20);
    // The words use the old numbers. The renaming is 10 to 0, 12 to 2, 8 to 4, 3 to 6, 5 to 17 and
    // temporary 1 to 8, while 20 stays.
    p->AppendInstruction(Op(1, 1, 10, 12, 8));  // temp 1 <- pair and input 8
    p->AppendInstruction(Op(2, 20, 3, 1));      // temp 20 <- input 3, temp 1
    p->AppendInstruction(Op(3, 5, 20, 1));      // output 5
    ASSERT_TRUE(p->NormalizeRegisters());
    EXPECT_EQ(p->m_aPaired[0].m_ucFirstReg, 0u);
    EXPECT_EQ(p->m_aPaired[0].m_ucSecondReg, 2u);
    EXPECT_EQ(p->m_aInputDecls[0].m_ucRegister, 4u);
    EXPECT_EQ(p->m_aInputDecls[1].m_ucRegister, 6u);
    EXPECT_EQ(p->m_aOutputDecls[0].m_ucRegister, 17u);
    // 0x55 has bits 0, 2, 4 and 6 set: the pair first, then the two declarations in the order they
    // were made, not by their old numbers.
    EXPECT_EQ(p->m_ullInputMask, 0x55ull);
    EXPECT_EQ(p->m_ullOutputMask, 1ull << 17);
    // Temporary 1 shares the group 0 to 3 with inputs 0 and 2. The group 4 to 7 holds inputs as
    // well, so the first place outside both is 8.
    EXPECT_EQ(p->m_ullTempMask, (1ull << 8) | (1ull << 20)) << "temporary 1 leaves the input group";
    EXPECT_EQ(p->m_aInputLinks[0].m_uiValue, 100u) << "link values move with their registers";
    EXPECT_EQ(p->m_aInputLinks[2].m_uiValue, 101u);
    EXPECT_EQ(p->m_aInputLinks[4].m_uiValue, 200u);
    EXPECT_EQ(p->m_aInputLinks[6].m_uiValue, 201u);
    const Fields w0 = FieldsAt(*p, 0), w1 = FieldsAt(*p, 1), w2 = FieldsAt(*p, 2);
    EXPECT_EQ(w0.dest, 8u);
    EXPECT_EQ(w0.b, 0u);
    EXPECT_EQ(w0.c, 2u);
    EXPECT_EQ(w0.a, 4u);
    EXPECT_EQ(w1.b, 6u);
    EXPECT_EQ(w1.c, 8u);
    EXPECT_EQ(w1.dest, 20u);
    EXPECT_EQ(w2.dest, 17u);
    EXPECT_EQ(w2.b, 20u);
    EXPECT_EQ(w2.c, 8u);
}

// Pair value 2 is singled out by the extra input, because 5 / 2 rounds down to 2. That pair gets
// 17 and 19 although it is the last record. The ordinary pair then starts at 21, and the records
// themselves keep their order.
TEST_F(NormalizeTest, OutputPairsExtraInputsAndTheTopPair) {
    ProgramPtr p = NewProgram();
    p->AddExtraInput(3, 65521, 0);  // odd: 26; (65521 - 65516) / 2 = 2 marks pair value 2
    p->AddOutputPair(1, 5, 7);
    p->AddOutputPair(9, 63, 65534);  // keeps its place, first register 33
    p->AddOutputPair(11, 13, 2);     // the marked pair: 17 and 19
    p->AppendInstruction(Op(1, 1, 3));
    p->AppendInstruction(Op(1, 9, 3));
    p->AppendInstruction(Op(1, 11, 13));
    ASSERT_TRUE(p->NormalizeRegisters());
    EXPECT_EQ(p->m_aExtra[0].m_ucRegister, 26u);
    EXPECT_EQ(p->m_aOutputPairs[0].m_ucFirstReg, 21u) << "the base grew by 4 for the marked pair";
    EXPECT_EQ(p->m_aOutputPairs[0].m_ucSecondReg, 23u);
    EXPECT_EQ(p->m_aOutputPairs[1].m_usValue, 65534u);
    EXPECT_EQ(p->m_aOutputPairs[1].m_ucFirstReg, 33u);
    EXPECT_EQ(p->m_aOutputPairs[1].m_ucSecondReg, 63u);
    EXPECT_EQ(p->m_aOutputPairs[2].m_ucFirstReg, 17u);
    EXPECT_EQ(p->m_aOutputPairs[2].m_ucSecondReg, 19u);
    // The words follow: 1 to 21, 3 to 26, 9 to 33 and 13 to 19.
    EXPECT_EQ(FieldsAt(*p, 0).dest, 21u);
    EXPECT_EQ(FieldsAt(*p, 0).b, 26u);
    EXPECT_EQ(FieldsAt(*p, 1).dest, 33u);
    EXPECT_EQ(FieldsAt(*p, 2).b, 19u);

    ProgramPtr q = NewProgram();
    q->AddExtraInput(8, 65520, 0);
    ASSERT_TRUE(q->NormalizeRegisters());
    EXPECT_EQ(q->m_aExtra[0].m_ucRegister, 24u) << "an even value";
}

// Input 4 moves to 2, which leaves temporary 1 among inputs. It takes 4, the lowest free register
// outside that group. Temporaries 5 and 8 are in nobody's way and keep their numbers.
TEST_F(NormalizeTest, TemporaryLeavesAnInputGroup) {
    ProgramPtr p = NewProgram();
    p->DeclareRegister(0, 1, 0);
    p->DeclareRegister(4, 2, 0);
    p->AddOutputDeclaration(17, 3, 0);
    p->MarkRegisterUsed(5);
    p->MarkRegisterUsed(1);
    p->MarkRegisterUsed(8);
    p->AppendInstruction(Op(1, 5, 4));
    ASSERT_TRUE(p->NormalizeRegisters());
    EXPECT_EQ(p->m_aInputDecls[1].m_ucRegister, 2u) << "declarations from 0 in steps of 2";
    // Inputs 0 and 2 fill group 0; output 17 blocks 16 and 17.
    EXPECT_EQ(p->m_ullTempMask, (1ull << 4) | (1ull << 5) | (1ull << 8));
    EXPECT_EQ(FieldsAt(*p, 0).b, 2u);
}

// Numbers are given in the order of the records, not by size: constants 40, 2 and 0 become 0, 1
// and 2.
TEST_F(NormalizeTest, ConstantsAndSpecialsInRecordOrder) {
    ProgramPtr p = NewProgram();
    p->MapConstant(40, 0xA);
    p->MapConstant(2, 0xB);
    p->MapConstant(0, 0xC);
    p->AddSpecialRegister(45, 1);
    p->AddSpecialRegister(33, 2);
    // In class 11 the constants 40 and 2 become 0 and 1. Each field must be mapped once, from old
    // to new. Renaming in turn would send 40 to 0 and then on to 2, since old constant 0 becomes
    // 2.
    p->AppendInstruction(Op(1, 0x7F, 0x7F, 0x7F, 40, 11, 2));
    // A class-0 word with special registers 45 and 33 in its two 6-bit fields.
    p->AppendInstruction(45 | (uint64_t{33} << 47));
    ASSERT_TRUE(p->NormalizeRegisters());
    EXPECT_EQ(ConstantsOf(*p), (std::vector<uint32_t>{0xA, (1u << 22) | 0xB, (2u << 22) | 0xC}));
    EXPECT_EQ(p->m_auiConstValues[0], 0xAu);
    EXPECT_EQ(p->m_auiConstValues[1], 0xBu);
    EXPECT_EQ(p->m_auiConstValues[2], 0xCu);
    EXPECT_EQ(p->m_ullConstMask, 7ull);
    EXPECT_EQ(FieldsAt(*p, 0).a, 0u);
    EXPECT_EQ(FieldsAt(*p, 0).e, 1u);
    EXPECT_EQ(p->m_aSpecials[0].m_usIndex, 0u);
    EXPECT_EQ(p->m_aSpecials[1].m_usIndex, 1u);
    EXPECT_EQ(p->m_ullSpecialMask, 3ull);
    EXPECT_EQ(p->m_pWords[1].m_ullBits & 0x3F, 32u) << "special register 45 is 32 now";
    EXPECT_EQ((p->m_pWords[1].m_ullBits >> 47) & 0x3F, 33u) << "33 is 33 + 0 -> 33";
}

TEST_F(NormalizeTest, OverlappingMasksAreRefusedUnchanged) {
    ProgramPtr p = NewProgram();
    p->DeclareRegister(3, 1, 0);
    p->AppendInstruction(Op(1, 3, 3));
    // The mask is set by hand to make register 3 an input and a temporary at once. No renaming
    // could then tell which of the two a word means.
    p->m_ullTempMask = 1ull << 3;
    ProgramPtr before = NewProgram();
    before->CopyFrom(*p);
    EXPECT_FALSE(p->NormalizeRegisters());
    EXPECT_TRUE(SameContent(*p, *before));
}

// Bit n stands for registers 2n and 2n + 1, and two neighbouring bits form a group of four
// registers. A lone temporary 3 clears bit 1, giving 0xFFFD. With inputs 0 and 2 beside it the
// whole group goes, giving 0xFFFC.
TEST_F(NormalizeTest, PairMask) {
    struct Case {
        MUINT64 in, out, temp;
        MUINT16 mask;
    };
    const Case cases[] = {
        {0x5, 0, 0, 0xFFFF},
        {0x5, 0, 1ull << 3, 0xFFFC},  // a temporary in an input group clears the group's two bits
        {0, 0, 1ull << 3, 0xFFFD},
        {3ull << 24, 0, 0, 0xCFFF},  // 24 and 25 both interface registers
        {0, 3ull << 26, 0, 0xDFFF},  // 26 and 27
        {0, (1ull << 17) | (1ull << 19), 0, 0xFFFF},
        {0, (1ull << 17) | (1ull << 19), 1ull << 18, 0xFCFF},  // outputs in both halves of a group
        {0, 1ull << 17, 1ull << 18, 0xFDFF},                   // one half only: only the pair of 18 goes
    };
    for (const Case& c : cases) {
        ProgramPtr p = NewProgram();
        // The masks are set directly, without records or words, so the result can depend on
        // nothing else.
        p->m_ullInputMask = c.in;
        p->m_ullOutputMask = c.out;
        p->m_ullTempMask = c.temp;
        p->ComputePairMask();
        EXPECT_EQ(p->m_usPairMask, c.mask) << std::hex << c.in << " " << c.out << " " << c.temp;
    }
}

// A program that has registers bound to a pair's values but no record for them gets the record
// from a sibling in the set. The values are 50 for the first register and 51, value + 1, for the
// second.
TEST_F(NormalizeTest, ImportPairedInputs) {
    OwnedSet set;
    ProgramPtr owner = NewProgram();
    HwPairedInput rec = Paired(0, 2, 50, 7, 8);
    rec.m_ucSlot = 5;
    rec.m_ucCount = 3;
    rec.m_usFirstLinkSlot = 12;
    owner->AddPairedInput(rec);
    ProgramPtr reader = NewProgram();
    reader->DeclareRegister(9, 99, 0);
    // This record has no registers, yet normalising still keeps the first two places, 0 and 2, for
    // it. That is why the imported pair ends up at 4 and 6 and the declaration at 8.
    reader->AddPairedInput(Paired(63, 63, 80));
    // Registers bound to the pair's values without records of their own.
    reader->m_ullInputMask |= (1ull << 4) | (1ull << 6);
    reader->m_aInputLinks[4] = {50, 1};
    reader->m_aInputLinks[6] = {51, 2};
    reader->AppendInstruction(Op(1, 0x7F, 4, 6));
    set->AddProgram(~0u, owner.get(), nullptr);
    set->AddProgram(~0u, reader.get(), nullptr);
    set->m_pPrograms[1].m_ucFlags = 4;
    ASSERT_TRUE(set->ImportPairedInputs());
    // The import changes the program object held in the set, so the results are read there and not
    // from reader.
    const HwProgram& r = set->m_pPrograms[1];
    ASSERT_EQ(r.m_ucPairedCount, 2u);
    const HwPairedInput& imported = r.m_aPaired[1];
    EXPECT_EQ(imported.m_usValue, 50u);
    EXPECT_EQ(imported.m_usFirstLink, 7u);
    EXPECT_EQ(imported.m_ucSlot, 5u);
    EXPECT_EQ(imported.m_usFirstLinkSlot, 12u);
    EXPECT_EQ(imported.m_usSecondLinkSlot, kHwUnassignedLinkSlot);
    // The kinds come from the reader's own links, 1 and 2, whereas slot and link values come from
    // the owner's record.
    EXPECT_EQ(imported.m_ucFirstKind, 1u);
    EXPECT_EQ(imported.m_ucSecondKind, 2u);
    // Normalised: the imported pair is the second record, at 4 and 6.
    EXPECT_EQ(imported.m_ucFirstReg, 4u);
    EXPECT_EQ(imported.m_ucSecondReg, 6u);
    EXPECT_EQ(r.m_aInputDecls[0].m_ucRegister, 8u);
    EXPECT_EQ(set->m_ucFlags & 4, 4);

    // A value no sibling declares fails the import.
    ProgramPtr lone = NewProgram();
    lone->m_ullInputMask = 1;
    lone->m_aInputLinks[0] = {1234, 0};
    EXPECT_FALSE(lone->ImportPairedInputs(set.set));
}

// Whether a filler follows is decided from the last word. In classes 10 and 11, operations 0 and
// 30 need none, while in class 9 operation 30 does. Destinations 41 and 45 need none but 46 does,
// and in class 0 the destination 45 makes no difference.
TEST_F(NormalizeTest, TrailingFiller) {
    struct Case {
        const char* name;
        Fields last;
        bool filler;
    };
    const Case cases[] = {
        {"op 0", {.slot = 28, .dest = 2, .op = 0, .cls = 10}, false},
        {"op 30", {.slot = 28, .dest = 2, .op = 30, .cls = 11}, false},
        {"op 5", {.slot = 28, .dest = 2, .op = 5, .cls = 10}, true},
        {"dual, no operation", {.slot = 28, .dest = 2, .e = 0x60, .op = 0, .cls = 8}, false},
        {"dual, second slot runs", {.slot = 28, .dest = 2, .e = 0x61, .op = 0, .cls = 8}, true},
        {"dual op 30", {.slot = 28, .dest = 2, .e = 0, .op = 30, .cls = 9}, true},
        {"writes 45", {.slot = 28, .dest = 45, .op = 5, .cls = 10}, false},
        {"writes 41", {.slot = 28, .dest = 41, .op = 5, .cls = 12}, false},
        {"writes 46", {.slot = 28, .dest = 46, .op = 5, .cls = 10}, true},
        {"class 0", {.slot = 28, .dest = 45, .op = 0, .cls = 0}, true},
        {"class 1", {.slot = 28, .dest = 2, .op = 30, .cls = 1}, true},
    };
    for (const Case& c : cases) {
        ProgramPtr p = NewProgram();
        p->AppendInstruction(Encode(c.last));
        p->AppendTrailingNop();
        EXPECT_EQ(p->m_uiWordCount, c.filler ? 2u : 1u) << c.name;
        if (c.filler) {
            EXPECT_EQ(p->m_pWords[1].m_ullBits, kFiller) << c.name;
        }
    }
}

// The marker goes on the word four from the end and raises its class by 4, from 10 to 14. With 3 +
// 1 = 4 words that is word 0. The saved count of 3 is what RestoreSavedLength uses to drop the
// filler again.
TEST_F(NormalizeTest, Finish) {
    // Three words: one filler makes four; the first word takes the marker.
    ProgramPtr p = NewProgram();
    for (int i = 0; i < 3; ++i) p->AppendInstruction(Op(1, 2, 0));
    ASSERT_TRUE(p->Finish());
    EXPECT_EQ(p->m_uiSavedWordCount, 3u);
    ASSERT_EQ(p->m_uiWordCount, 4u);
    EXPECT_EQ(p->m_pWords[3].m_ullBits, kFiller);
    EXPECT_EQ(FieldsAt(*p, 0).cls, 14u);
    EXPECT_TRUE(p->IsCompact());
    ASSERT_TRUE(p->RestoreSavedLength());
    EXPECT_EQ(p->m_uiWordCount, 3u);
    EXPECT_EQ(FieldsAt(*p, 0).cls, 10u) << "the marker is off again";
    EXPECT_FALSE(p->IsCompact());

    // A first word that cannot carry the marker: fillers are appended until
    // the word four from the end can.
    Fields w = Decode(Op(1, 2, 0));
    // Class 3 cannot take the marker. With four words the candidate is word 0, which is class 3,
    // so a fifth word is needed to make word 1 the candidate.
    w.cls = 3;
    ProgramPtr q = NewProgram();
    q->AppendInstruction(Encode(w));
    q->AppendInstruction(Op(1, 2, 0));
    ASSERT_TRUE(q->Finish());
    ASSERT_EQ(q->m_uiWordCount, 5u);
    EXPECT_EQ(FieldsAt(*q, 1).cls, 14u) << "the second word takes it";
    EXPECT_EQ(FieldsAt(*q, 0).cls, 3u);
    ProgramPtr q2 = NewProgram();
    q2->AppendInstruction(Encode(w));
    q2->AppendInstruction(Encode(w));
    ASSERT_TRUE(q2->Finish());
    ASSERT_EQ(q2->m_uiWordCount, 6u);
    // With 6 words the candidate is word 2, the first filler. The OR sets a bit that class 10
    // leaves clear, which makes it 14.
    EXPECT_EQ(q2->m_pWords[2].m_ullBits, kFiller | (uint64_t{4} << 60)) << "a filler four from the end";

    // A class-0 word of operation 20: exactly four fillers, the first marked.
    ProgramPtr r = NewProgram();
    r->AppendInstruction(Op(1, 2, 0));
    // Without this word the program would end with one filler and the marker on word 0, as in the
    // first case. Here 3 + 4 = 7 words put the marker on word 3, past the program's own words.
    r->AppendInstruction(uint64_t{20} << 54);
    r->AppendInstruction(Op(1, 2, 0));
    ASSERT_TRUE(r->Finish());
    ASSERT_EQ(r->m_uiWordCount, 7u);
    EXPECT_EQ(r->m_pWords[3].m_ullBits, kFiller | (uint64_t{4} << 60));
    for (int i = 4; i < 7; ++i) EXPECT_EQ(r->m_pWords[i].m_ullBits, kFiller);
    EXPECT_FALSE(r->IsCompact()) << "not compacted";

    // At the capacity the marker cannot be placed: failure, program as it was.
    ProgramPtr full = NewProgram();
    Fields c3 = Decode(Op(1, 2, 0));
    c3.cls = 3;
    for (int i = 0; i < 256; ++i) full->AppendInstruction(Encode(c3));
    EXPECT_FALSE(full->Finish());
    EXPECT_EQ(full->m_uiWordCount, 256u);
    EXPECT_EQ(FieldsAt(*full, 252).cls, 3u);
    // Two fillers fit before the capacity is reached, but word 252 is still of class 3. Those
    // fillers have to be taken off again, hence the count of 254 after the failure.
    ProgramPtr nearly = NewProgram();
    for (int i = 0; i < 254; ++i) nearly->AppendInstruction(Encode(c3));
    EXPECT_FALSE(nearly->Finish());
    EXPECT_EQ(nearly->m_uiWordCount, 254u);
}

}  // namespace
