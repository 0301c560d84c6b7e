// The hardware program object: storage, words, interface records and their
// limits, and the register map.
#include <gtest/gtest.h>

#include "core/runtime/GlobalAllocator.h"
#include "tests/shader_common/AllocatorFixture.h"
#include "shader/hw/HwProgram.h"
#include "shader/hw/RegisterMap.h"
#include "tests/core/RationedAllocator.h"
#include "testbed/shaderunit/ProgramKit.h"

namespace {

using namespace shadertest;

// Exercises the program object that the other hardware tests build on, and the map used to
// renumber registers. A program keeps its constant entries and words in one block, which is either
// full size or compacted to what is in use. Adding an interface record also binds a register in
// the masks, and these two steps can succeed separately, so the tests check return value, counts
// and masks apart. The register map needs Init before use.
class ProgramTest : public WithAllocator {};

TEST_F(ProgramTest, CreateGivesAnOwnedBlock) {
    ProgramPtr p = NewProgram();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->m_uiWordCapacity, 256u);
    EXPECT_EQ(p->m_ucConstLimit, 64u);
    // The constants come first in the block: 64 entries of 4 bytes are 256 bytes. With 256 words
    // of 8 bytes behind them the block has 256 + 2048 = 2304 bytes.
    EXPECT_EQ(reinterpret_cast<MUINT8*>(p->m_pWords) - reinterpret_cast<MUINT8*>(p->m_puiBlock), 256);
    EXPECT_EQ(p->m_pBorrowedBlock, nullptr);
    EXPECT_EQ(p->GetBlockSize(0), 2304u);

    // Without memory for the block there is no program.
    coretest::RationedAllocator one(g_poAllocator, 1);
    IAllocator* real = g_poAllocator;
    g_poAllocator = &one;
    // An ASSERT here would leave the function on failure with the global still pointing at the
    // local allocator.
    EXPECT_EQ(HwProgram::Create(), nullptr);
    // The real allocator has to be back before the end of the test, because p is released after
    // the local allocator is gone.
    g_poAllocator = real;
}

TEST_F(ProgramTest, WordsUpToTheCapacity) {
    ProgramPtr p = NewProgram();
    for (MUINT32 i = 0; i < 256; ++i) ASSERT_TRUE(p->AppendInstruction(i));
    EXPECT_FALSE(p->AppendInstruction(999)) << "the 257th word";
    EXPECT_EQ(p->m_uiWordCount, 256u);
    EXPECT_FALSE(p->InsertWord(7, 3));

    ProgramPtr q = NewProgram();
    q->AppendInstruction(10);
    q->AppendInstruction(30);
    // The insert at 1 moves 30 up one place. Index 9 is past the count of 3, so 40 goes to the end
    // and leaves no gap.
    EXPECT_TRUE(q->InsertWord(20, 1));
    EXPECT_TRUE(q->InsertWord(40, 9)) << "an index at or past the count appends";
    EXPECT_EQ(WordsOf(*q), (std::vector<uint64_t>{10, 20, 30, 40}));
    // The words are taken over all together or not at all: the count stays at 4, although 252 more
    // would have fitted.
    EXPECT_FALSE(q->AppendProgramWords(*p)) << "4 + 256 words do not fit";
    EXPECT_EQ(q->m_uiWordCount, 4u);
}

TEST_F(ProgramTest, ConstantMap) {
    ProgramPtr p = NewProgram();
    EXPECT_TRUE(p->MapConstant(5, 0x123456));
    EXPECT_TRUE(p->MapConstant(5, 0x123456)) << "the same value again";
    EXPECT_FALSE(p->MapConstant(5, 0x123457)) << "another value";
    EXPECT_EQ(p->m_ucConstEntryCount, 1u);
    EXPECT_EQ(p->ConstantEntries()[0], (5u << 22) | 0x123456u);
    EXPECT_EQ(p->m_auiConstValues[5], 0x123456u);
    EXPECT_EQ(p->m_ullConstMask, 1ull << 5);
    EXPECT_FALSE(p->MapConstant(64, 1)) << "beyond the constant limit";
    // Register 5 is mapped again with its old value, since any other would be refused. The repeat
    // adds no entry, so 64 registers give exactly 64 entries.
    for (MUINT32 r = 0; r < 64; ++r) EXPECT_TRUE(p->MapConstant(r, r == 5 ? 0x123456 : r));
    EXPECT_EQ(p->m_ucConstEntryCount, 64u);
}

// There are eight input slots. A pair takes two and a declaration one: 3 * 2 + 2 = 8, after which
// neither kind fits.
TEST_F(ProgramTest, InputSlotsAreSharedWithPairedRecords) {
    ProgramPtr p = NewProgram();
    EXPECT_TRUE(p->AddPairedInput(Paired(0, 2, 100)));
    EXPECT_TRUE(p->AddPairedInput(Paired(4, 6, 102)));
    EXPECT_TRUE(p->AddPairedInput(Paired(8, 10, 104)));
    EXPECT_TRUE(p->DeclareRegister(12, 200, 5));
    EXPECT_TRUE(p->DeclareRegister(14, 201, 6));
    EXPECT_FALSE(p->AddPairedInput(Paired(16, 18, 106))) << "2 + 6 = 8 is above 7";
    EXPECT_FALSE(p->DeclareRegister(16, 202, 0)) << "a third declaration";
    EXPECT_EQ(p->m_ucPairedCount, 3u);
    EXPECT_EQ(p->m_ucInputDeclCount, 2u);
    // 0x5555 is the even registers 0 to 14, with nothing left behind by the two refused calls.
    EXPECT_EQ(p->m_ullInputMask, 0x5555ull);
    EXPECT_EQ(p->m_aInputLinks[2].m_uiValue, 101u) << "the second register carries value + 1";
    EXPECT_EQ(p->m_aInputLinks[12].m_uiValue, 200u);
    EXPECT_EQ(p->m_aInputDecls[0].m_usKind, 5u);
    EXPECT_EQ(p->m_aInputDecls[0].m_ucNoProducer, 0u);

    ProgramPtr q = NewProgram();
    // Register 63 stands for none, so the record is added and the mask stays empty.
    EXPECT_TRUE(q->AddPairedInput(Paired(63, 63, 10))) << "both registers none";
    EXPECT_EQ(q->m_ullInputMask, 0u);
    EXPECT_EQ(q->m_ucPairedCount, 1u);
}

// A record is appended before its register is bound, so a failed bind returns false and leaves the
// record counted. A caller cannot read a raised count as success. The number columns include
// records made while setting up a case, such as the first of the two bindings for unit 3.
TEST_F(ProgramTest, RecordsStayAppendedWhenTheRegisterIsRefused) {
    struct Case {
        const char* name;
        MBOOL (*add)(HwProgram&);
        MUINT32 inputs, outputs, units, specials;
        MBOOL expected;
    };
    const Case cases[] = {
        {"register 34", [](HwProgram& p) { return p.DeclareRegister(34, 1, 0); }, 1, 0, 0, 0, MFALSE},
        {"input over a temporary",
         [](HwProgram& p) {
             p.MarkRegisterUsed(4);
             return p.DeclareRegister(4, 1, 0);
         },
         1, 0, 0, 0, MFALSE},
        {"input over an output",
         [](HwProgram& p) {
             p.AddOutputDeclaration(4, 1, 0);
             return p.AddExtraInput(4, 1, 0);
         },
         1, 1, 0, 0, MFALSE},
        {"unit 12",
         [](HwProgram& p) {
             HwUnitBinding b = {};
             b.m_ucUnit = 12;
             return p.AddUnitBinding(b);
         },
         0, 0, 1, 0, MFALSE},
        {"unit twice",
         [](HwProgram& p) {
             HwUnitBinding b = {};
             b.m_ucUnit = 3;
             p.AddUnitBinding(b);
             return p.AddUnitBinding(b);
         },
         0, 0, 2, 0, MFALSE},
        {"special 48", [](HwProgram& p) { return p.AddSpecialRegister(48, 1); }, 0, 0, 0, 1, MFALSE},
        {"special 31", [](HwProgram& p) { return p.AddSpecialRegister(31, 1); }, 0, 0, 0, 0, MFALSE},
        {"special 47", [](HwProgram& p) { return p.AddSpecialRegister(47, 1); }, 0, 0, 0, 1, MTRUE},
        {"output pair second 34", [](HwProgram& p) { return p.AddOutputPair(17, 34, 1); }, 0, 1, 0, 0, MFALSE},
        {"output pair second none", [](HwProgram& p) { return p.AddOutputPair(17, 63, 1); }, 0, 1, 0, 0, MTRUE},
        {"output pair over an input",
         [](HwProgram& p) {
             p.DeclareRegister(19, 1, 0);
             return p.AddOutputPair(17, 19, 2);
         },
         1, 1, 0, 0, MFALSE},
        {"slot bit 15", [](HwProgram& p) { return p.MarkSlotBit(15); }, 0, 0, 0, 0, MTRUE},
        {"slot bit 16", [](HwProgram& p) { return p.MarkSlotBit(16); }, 0, 0, 0, 0, MFALSE},
    };
    for (const Case& c : cases) {
        ProgramPtr p = NewProgram();
        EXPECT_EQ(c.add(*p), c.expected) << c.name;
        // The column covers declarations and extra inputs together, and the next one declarations
        // and output pairs, so a case can use either kind.
        EXPECT_EQ(p->m_ucInputDeclCount + p->m_ucExtraCount, c.inputs) << c.name;
        EXPECT_EQ(p->m_ucOutputDeclCount + p->m_ucOutputPairCount, c.outputs) << c.name;
        EXPECT_EQ(p->m_ucUnitCount, c.units) << c.name;
        EXPECT_EQ(p->m_ucSpecialCount, c.specials) << c.name;
    }
    ProgramPtr p = NewProgram();
    p->MarkRegisterUsed(4);
    p->DeclareRegister(4, 1, 0);
    EXPECT_EQ(p->m_ullInputMask, 0u) << "a refused register leaves the masks";
}

// Outputs also have eight slots: three pairs take six and two declarations the rest. The pair
// refused at the end would need two more.
TEST_F(ProgramTest, OutputSlotsAreSharedWithOutputPairs) {
    ProgramPtr p = NewProgram();
    for (MUINT32 i = 0; i < 3; ++i) EXPECT_TRUE(p->AddOutputPair(17 + 4 * i, 19 + 4 * i, i));
    EXPECT_TRUE(p->AddOutputDeclaration(29, 10, 0));
    EXPECT_TRUE(p->AddOutputDeclaration(31, 11, 0));
    EXPECT_FALSE(p->AddOutputDeclaration(33, 12, 0));
    EXPECT_FALSE(p->AddOutputPair(1, 3, 9));
    MUINT32 index = 9;
    // The declaration with value 11 covers 11 and 12, so 12 finds record 1 and 13 finds nothing.
    EXPECT_TRUE(p->FindOutputDeclaration(12, &index)) << "a declaration covers its value and the next";
    EXPECT_EQ(index, 1u);
    EXPECT_FALSE(p->FindOutputDeclaration(13, &index));
}

// A record with value v serves v in its first register and v + 1 in its second. In these calls the
// third argument 3 goes with the first register and 12 with the second.
TEST_F(ProgramTest, PairedRegisterAssignment) {
    ProgramPtr p = NewProgram();
    p->AddPairedInput(Paired(63, 63, 40));
    // Kind 6 is 110 in binary, and its low two bits give 2.
    EXPECT_TRUE(p->AssignPairedRegister(4, 40, 3, 6));
    EXPECT_EQ(p->m_aPaired[0].m_ucFirstReg, 4u);
    EXPECT_EQ(p->m_aPaired[0].m_ucFirstKind, 2u) << "the low two bits of the kind";
    EXPECT_EQ(p->m_aInputLinks[4].m_uiValue, 40u);
    EXPECT_EQ(p->m_aInputLinks[4].m_uiKind, 2u);
    EXPECT_TRUE(p->AssignPairedRegister(6, 41, 12, 1));
    EXPECT_EQ(p->m_aPaired[0].m_ucSecondReg, 6u);
    EXPECT_EQ(p->m_aPaired[0].m_usValue, 40u) << "value - 1 matched: the value stays";
    // Value 40 matches the record exactly but is meant for the second register. That register
    // carries value + 1, so the record drops to 39 to make the second one 40.
    EXPECT_TRUE(p->AssignPairedRegister(8, 40, 12, 0));
    EXPECT_EQ(p->m_aPaired[0].m_usValue, 39u) << "an exact match lowers the value";
    EXPECT_EQ(p->m_aPaired[0].m_ucSecondReg, 8u);
    EXPECT_TRUE(p->AssignPairedRegister(63, 40, 3, 0)) << "63 is written but not bound";
    EXPECT_FALSE(p->AssignPairedRegister(40, 40, 3, 0));
    EXPECT_FALSE(p->AssignPairedRegister(4, 70, 3, 0)) << "bound already";
    MUINT32 index = 9;
    EXPECT_TRUE(p->FindPairedRecord(40, &index));
    EXPECT_FALSE(p->FindPairedRecord(41, &index));
}

TEST_F(ProgramTest, AllocateLowestFree) {
    // 0x0B is 1011 in binary: bit 2 is the lowest clear one, and setting it gives 0x0F. With
    // registers 0 to 33 all taken the result is 34, one past the last, and the mask is unchanged.
    MUINT64 mask = 0x0B;
    MUINT32 r = 0;
    EXPECT_TRUE(AllocateLowestFree(&mask, &r));
    EXPECT_EQ(r, 2u);
    EXPECT_EQ(mask, 0x0Full);
    mask = (1ull << 34) - 1;
    EXPECT_FALSE(AllocateLowestFree(&mask, &r));
    EXPECT_EQ(r, 34u);
    EXPECT_EQ(mask, (1ull << 34) - 1);
}

TEST_F(ProgramTest, CompactStorageAndCopies) {
    ProgramPtr p = NewProgram();
    p->MapConstant(3, 77);
    p->MapConstant(9, 78);
    p->MapConstant(11, 79);
    for (MUINT32 i = 0; i < 5; ++i) p->AppendInstruction(0x1000 + i);
    p->DeclareRegister(0, 5, 1);
    p->m_ucFlags = 0x45;
    // Five words take 40 bytes. Three entries take 12, padded to 16 because words need 8-byte
    // alignment, so the block is 56 bytes.
    EXPECT_EQ(p->GetBlockSize(1), 5u * 8 + 16) << "three entries pad to keep the words aligned";
    ASSERT_TRUE(p->SetCompactStorage(1));
    EXPECT_TRUE(p->IsCompact());
    EXPECT_EQ(WordsOf(*p), (std::vector<uint64_t>{0x1000, 0x1001, 0x1002, 0x1003, 0x1004}));
    EXPECT_EQ(ConstantsOf(*p), (std::vector<uint32_t>{(3u << 22) | 77, (9u << 22) | 78, (11u << 22) | 79}));
    EXPECT_FALSE(p->AppendInstruction(1)) << "a compact program takes no words";
    EXPECT_FALSE(p->MapConstant(12, 1)) << "nor constants";

    ProgramPtr q = NewProgram();
    // Content is copied but not the layout: q keeps its capacity of 256 and can still grow, unlike
    // its source.
    ASSERT_TRUE(q->CopyFrom(*p));
    EXPECT_FALSE(q->IsCompact()) << "the destination keeps its full layout";
    EXPECT_EQ(q->m_ucFlags, 0x45);
    EXPECT_EQ(q->m_uiWordCapacity, 256u);
    EXPECT_TRUE(SameContent(*q, *p));
    EXPECT_TRUE(q->AppendInstruction(1));

    // Going back to full storage restores the capacity, so the same append that failed above now
    // works and makes six words.
    ASSERT_TRUE(p->SetCompactStorage(0));
    EXPECT_FALSE(p->IsCompact());
    EXPECT_EQ(p->m_uiWordCapacity, 256u);
    EXPECT_TRUE(p->AppendInstruction(0x1005));
    EXPECT_EQ(p->m_uiWordCount, 6u);

    // A program whose words do not fit is not copied.
    ProgramPtr big = NewProgram();
    for (MUINT32 i = 0; i < 10; ++i) big->AppendInstruction(i);
    MUINT8 storage[1024];
    MUINT8* cursor = storage;
    HwProgram placed;
    // Room for 4 words and 2 constants is cut from the caller's buffer, and the cursor moves on by
    // 2 * 4 + 4 * 8 = 40 bytes. The block is borrowed here, whereas a created program has that
    // pointer null.
    placed.InitAt(&cursor, 4, 2);
    EXPECT_EQ(cursor - storage, 8 + 32);
    EXPECT_NE(placed.m_pBorrowedBlock, nullptr);
    // Ten words do not fit into four. The copy fails before it changes the word count.
    EXPECT_FALSE(placed.CopyFrom(*big));
    EXPECT_EQ(placed.m_uiWordCount, 0u);
    placed.Release();
}

TEST_F(ProgramTest, RegisterMapSwapAndMove) {
    RegisterMap m;
    ASSERT_TRUE(m.Init(128));
    // The failed second Init also empties the map, which is why a third call is needed before the
    // map can be used.
    EXPECT_FALSE(m.Init(16)) << "a map that is not empty is freed";
    EXPECT_EQ(m.Count(), 0u);
    ASSERT_TRUE(m.Init(128));

    // Forward gives the new position of an old register, and Inverse gives the slot that now sits
    // at a position. With the third argument true, the companion registers change places in the
    // same call.
    m.Swap(3, 20, true, 1);
    EXPECT_EQ(m.Forward(3), 20u);
    EXPECT_EQ(m.Forward(20), 3u);
    EXPECT_EQ(m.Forward(RegisterMap::CompanionOf(3)), RegisterMap::CompanionOf(20)) << "companions follow";
    EXPECT_EQ(m.Forward(RegisterMap::CompanionOf(20)), RegisterMap::CompanionOf(3));

    // A move is one-way: 5 and 7 both lead to 7 afterwards, and nothing is left at position 5.
    // Inverse can name just one slot for a position, and at 7 it stays 7.
    m.Move(5, 7, false, 1);
    EXPECT_EQ(m.Forward(5), 7u);
    EXPECT_EQ(m.Inverse(5), RegisterMap::kEmpty);
    EXPECT_EQ(m.Inverse(7), 7u) << "the target keeps its own slot";

    // Position 5 is empty now: a swap moves the slot at 9 there and empties 9.
    m.Swap(9, 5, false, 1);
    EXPECT_EQ(m.Inverse(9), RegisterMap::kEmpty);
    EXPECT_EQ(m.Inverse(5), 9u);
    EXPECT_EQ(m.Forward(9), 5u);

    // The last argument is the number of entries: with 1, positions 2 and 34 move to 6 and 38.
    // With 0, as in the last swap, nothing moves.
    m.Move(2, 6, true, 1);
    EXPECT_EQ(m.Forward(34), 38u) << "pair32 moves positions 32 above too";
    m.Swap(1, 1, true, 1);
    m.Swap(1, 2, true, 0);
    EXPECT_EQ(m.Forward(1), 1u) << "a swap with itself or of no entries changes nothing";
}

}  // namespace
