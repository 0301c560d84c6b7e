// The post-link passes on small hand-built programs, and the record
// operations they use: substitution through copies, folding and packing
// tests, independence, and the alias lists.
#include <gtest/gtest.h>

#include <vector>

#include "core/runtime/GlobalAllocator.h"
#include "tests/shader_common/AllocatorFixture.h"
#include "shader/hw/RegisterUseList.h"
#include "shader/hw/InstrRecord.h"
#include "testbed/shaderunit/ProgramKit.h"

namespace {

using namespace shadertest;

// The fields pass through a real 64-bit word on their way in, so a record holds just what the
// encoding can carry. The low half goes to Decode first and the high half second, and Analyze then
// fills in what the passes ask of a record.
InstrRecord Rec(const Fields& f) {
    InstrRecord r;
    const uint64_t w = Encode(f);
    r.Decode(static_cast<MUINT32>(w), static_cast<MUINT32>(w >> 32));
    r.Analyze();
    return r;
}

// A move: selector sel0 for the first slot's half of SrcA, sel1 for the second.
Fields Move(uint32_t dest, uint32_t src, uint32_t slot = 28, uint32_t sel0 = 0, uint32_t sel1 = 1, uint32_t mode = 0) {
    // Pair36 packs the two selectors with the first slot in the higher bit: the defaults 0 and 1
    // give 1, a straight copy, while 1 and 1 give 3, the high half for both slots. Slot 28 writes
    // both halves, 29 half 0 alone and 30 half 1 alone.
    return {.slot = slot,
            .mode = mode,
            .dest = dest,
            .a = src,
            .p36 = (sel0 << 1) | sel1,
            .p40 = 3,
            .p42 = 3,
            .p44 = 3,
            .op = 20,
            .cls = 10};
}

// An operation reading SrcB (Pair38 selects the halves: first slot low,
// second slot high) and SrcC when given (Pair58 set, Pair40 as Pair38).
Fields Alu(uint32_t op, uint32_t dest, uint32_t b, uint32_t c = 127, uint32_t slot = 28) {
    // A c of 127 stands for no register, so Pair58 stays clear and operation 1 does not read SrcC.
    // With a register given, Pair58 is 3 and both slots read it.
    return {
        .slot = slot, .dest = dest, .b = b, .c = c, .p38 = 1, .p40 = 1, .op = op, .p58 = c != 127 ? 3u : 0u, .cls = 10};
}

// The fixture's program supplies the register masks that the passes consult. Tests either run one
// pass on loose records beside it or send words through the whole of Optimize.
class PassTest : public WithAllocator {
protected:
    void SetUp() override {
        WithAllocator::SetUp();
        program = NewProgram();
        // These declarations decide which register a renaming may take. Input 0 blocks its group 0
        // to 3, then come the temporaries 2, 3, 8, 9 and 10 and the output 17, which leaves 4 as
        // the lowest free one. Changing them changes the numbers expected in
        // RegistersWrittenAgainAreRenamed.
        program->DeclareRegister(0, 1, 0);
        program->MarkRegisterUsed(2);
        program->MarkRegisterUsed(3);
        program->MarkRegisterUsed(8);
        program->MarkRegisterUsed(9);
        program->MarkRegisterUsed(10);
        program->AddOutputDeclaration(17, 2, 0);
    }
    void TearDown() override {
        // The program has to go while the allocator fixture is still up. Left to the member's
        // destructor, it would be released after the base TearDown had run.
        program.reset();
        WithAllocator::TearDown();
    }

    // The words are turned into records without being appended to the program, so a test can call
    // one pass directly and look at each record afterwards.
    std::vector<InstrRecord> Records(std::initializer_list<Fields> words) {
        std::vector<InstrRecord> recs;
        for (const Fields& f : words) recs.push_back(Rec(f));
        return recs;
    }
    std::vector<uint64_t> Optimised(std::initializer_list<Fields> words, MUINT32 option) {
        // Resetting the count lets one test optimise several sequences in turn. It drops the words
        // alone: the register masks carry over from call to call, along with any register an
        // earlier run added to them.
        program->m_uiWordCount = 0;
        for (const Fields& f : words) program->AppendInstruction(Encode(f));
        program->Optimize(option);
        return WordsOf(*program);
    }

    ProgramPtr program;
};

TEST_F(PassTest, ReadersReadTheMovesSource) {
    // Register 2 is a copy of 0, so both readers can take 0 instead. Register 8 comes from an
    // operation and not a move, which is why SrcC of the last record stays 8.
    std::vector<InstrRecord> r = Records({Move(2, 0), Alu(1, 8, 2), Alu(1, 17, 2, 8)});
    MUINT64 written = 0;
    ASSERT_TRUE(HwProgram::PropagateCopies(r.data(), 3, *program, &written));
    EXPECT_TRUE(r[0].IsEmpty()) << "the move's result is never read directly";
    EXPECT_EQ(r[1].m_ucSrcB, 0u);
    EXPECT_EQ(r[2].m_ucSrcB, 0u);
    EXPECT_EQ(r[2].m_ucSrcC, 8u);
    // The mask reports outputs written through an alias. The last record writes output 17 by its
    // own number, so no bit is set.
    EXPECT_EQ(written, 0u);
}

TEST_F(PassTest, MovesIntoOutputs) {
    // No record reads 17 here, but an output's value is wanted after the last word, so a lack of
    // readers is no ground for dropping its move.
    std::vector<InstrRecord> kept = Records({Move(17, 0)});
    MUINT64 written = 0;
    HwProgram::PropagateCopies(kept.data(), 1, *program, &written);
    EXPECT_FALSE(kept[0].IsEmpty()) << "an output keeps its move";

    // Written through its alias (first slot: the register itself), the
    // output's later move goes too.
    std::vector<InstrRecord> aliased = Records({Alu(1, 45, 0, 127, 29), Move(17, 0)});
    HwProgram::PropagateCopies(aliased.data(), 2, *program, &written);
    EXPECT_EQ(written, 1ull << 17);
    EXPECT_TRUE(aliased[1].IsEmpty());
    // The mask still holds bit 17 from the previous call, and the check below expects bit 19
    // alone. PropagateCopies must therefore start the mask afresh and not add to what the caller
    // passes in.
    std::vector<InstrRecord> both = Records({Alu(1, 45, 0)});
    HwProgram::PropagateCopies(both.data(), 1, *program, &written);
    EXPECT_EQ(written, 1ull << 19) << "both slots: the register two above";
}

TEST_F(PassTest, ASubstitutionThatFailsKeepsTheMove) {
    // Half 0 of 2 copies half 1 of 0; the reader takes both halves of 2
    // through one selector pair, from different bases.
    std::vector<InstrRecord> r = Records({Move(2, 0, 29, 1, 1), Alu(1, 17, 2)});
    MUINT64 written = 0;
    // After the move, half 0 of 2 equals half 1 of 0, while half 1 of 2 is still its own. The
    // reader would need registers 0 and 2 in its one SrcB operand, so the substitution is refused
    // and the move has to stay for it.
    HwProgram::PropagateCopies(r.data(), 2, *program, &written);
    EXPECT_FALSE(r[0].IsEmpty());
    EXPECT_EQ(r[1].m_ucSrcB, 2u);
    // One half read: the reader takes the base directly.
    std::vector<InstrRecord> one = Records({Move(2, 0, 29, 1, 1), Alu(1, 17, 2, 127, 29)});
    // With Pair38 at 0 both slots read half 0 of 2, which is half 1 of 0. One base now serves
    // both, so SrcB becomes 0 and both selectors turn from 0 to 1. This record replaces the second
    // one built above.
    Fields low = Alu(1, 17, 2);
    low.p38 = 0;
    one[1] = Rec(low);
    HwProgram::PropagateCopies(one.data(), 2, *program, &written);
    EXPECT_EQ(one[1].m_ucSrcB, 0u);
    EXPECT_EQ(one[1].Flag(0, HwPair::P38), 1u) << "the selector names the base's half";
    EXPECT_EQ(one[1].Flag(1, HwPair::P38), 1u);
    EXPECT_TRUE(one[0].IsEmpty());
}

TEST_F(PassTest, RegistersWrittenAgainAreRenamed) {
    // The second write of 8 starts a value unrelated to the first, so it can live in another
    // register. Its reader, the last record, must follow it, while the second record still needs
    // the first value in 8.
    std::vector<InstrRecord> r = Records({Alu(1, 8, 0), Alu(1, 9, 8), Alu(2, 8, 0), Alu(1, 17, 8)});
    MUINT64 written = 0;
    HwProgram::PropagateCopies(r.data(), 4, *program, &written);
    // The lowest register free of the input group 0-3, the temporaries and
    // the outputs with the registers below them.
    EXPECT_EQ(r[2].m_ucDest, 4u);
    EXPECT_EQ(r[3].m_ucSrcB, 4u);
    EXPECT_EQ(r[1].m_ucSrcB, 8u) << "the first value stays";
    // The new register must be entered as a temporary, or a later renaming could hand it out again
    // while it is in use.
    EXPECT_NE(program->m_ullTempMask & (1ull << 4), 0u);

    // Half 1 then half 0 written alone make a new value, which moves from
    // the first of the two writes on.
    program->m_ullTempMask &= ~(1ull << 4);
    // The second and fourth records between them replace both halves of 8, so nothing of the first
    // value reaches the last reader. The third sits between those two writes. It must read the new
    // high half, and no selector of it may name the low half, which still belongs to the old value
    // at that point.
    std::vector<InstrRecord> s =
        Records({Alu(1, 8, 0), Alu(1, 8, 0, 127, 30), Alu(1, 9, 8, 127, 30), Alu(2, 8, 0, 127, 29), Alu(1, 17, 8)});
    Fields highOnly = Alu(1, 9, 8, 127, 30);
    highOnly.p38 = 3;  // reads the high half in both slots
    s[2] = Rec(highOnly);
    HwProgram::PropagateCopies(s.data(), 5, *program, &written);
    EXPECT_EQ(s[0].m_ucDest, 8u);
    EXPECT_EQ(s[1].m_ucDest, 4u);
    EXPECT_EQ(s[2].m_ucSrcB, 4u) << "a reader of the new high half";
    EXPECT_EQ(s[3].m_ucDest, 4u);
    EXPECT_EQ(s[4].m_ucSrcB, 4u);
}

TEST_F(PassTest, ProducerFoldsIntoTheMove) {
    // Register 2 has the move as its sole reader, so the producer can write 17 itself and the two
    // words become one.
    const std::vector<uint64_t> w = Optimised({Alu(1, 2, 0), Move(17, 2)}, 0x11);
    ASSERT_EQ(w.size(), 1u) << "the move is gone";
    EXPECT_EQ(Decode(w[0]).dest, 17u);
    EXPECT_EQ(Decode(w[0]).op, 1u);

    // Mode bits: 4 folds into 4; 4 does not fold into another producer mode.
    Fields p4 = Alu(1, 2, 0);
    p4.mode = 4;
    EXPECT_EQ(Optimised({p4, Move(17, 2, 28, 0, 1, 4)}, 0x11).size(), 1u);
    Fields p2 = Alu(1, 2, 0);
    p2.mode = 2;
    EXPECT_EQ(Optimised({p2, Move(17, 2, 28, 0, 1, 4)}, 0x11).size(), 2u);
    // A second reader of the produced value keeps the move.
    EXPECT_EQ(Optimised({Alu(1, 2, 0), Move(17, 2), Alu(1, 8, 2)}, 0x11).size(), 3u);
}

TEST_F(PassTest, OneHalfFoldsIntoItsMoveAndTheOtherHalfPacks) {
    // Half 0 of 2 is produced and moved into half 0 of 17; half 1 of 17 is
    // moved from 3: both moves end up in the producer's word.
    const std::vector<uint64_t> w = Optimised({Alu(1, 2, 0, 127, 29), Move(17, 2, 29), Move(17, 3, 30)}, 0x11);
    ASSERT_EQ(w.size(), 1u);
    const Fields f = Decode(w[0]);
    EXPECT_EQ(f.cls, 8u) << "a dual word now";
    EXPECT_EQ(f.slot, 28u);
    EXPECT_EQ(f.dest, 17u);
    EXPECT_EQ(f.op, 1u);
    // In a dual word this field holds the second operation in its low five bits and a slot select
    // above them, hence the mask.
    EXPECT_EQ(f.e & 0x1F, 20u) << "the second slot moves";
    EXPECT_EQ(f.a, 3u);
    EXPECT_EQ(f.p36 & 1, 1u) << "from the high half";
}

TEST_F(PassTest, Reordering) {
    std::vector<InstrRecord> r = Records({Alu(1, 8, 0), Alu(1, 2, 0), Alu(1, 9, 2)});
    // The count goes in and comes back through the pointer, because Reorder shortens the array
    // when it drops empty records. It has to be set again before each call.
    MUINT32 n = 3;
    // The last record reads 2, which the second produces. Hoisting that producer over the
    // unrelated write of 8 turns the order 8, 2, 9 into 2, 8, 9 and separates the pair.
    HwProgram::Reorder(r.data(), &n);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(r[0].m_ucDest, 2u) << "the producer moves to the front";
    EXPECT_EQ(r[1].m_ucDest, 8u) << "the independent record sits between";
    EXPECT_EQ(r[2].m_ucDest, 9u);

    std::vector<InstrRecord> independent = Records({Alu(1, 8, 0), Alu(1, 9, 0), Alu(1, 10, 0)});
    n = 3;
    HwProgram::Reorder(independent.data(), &n);
    EXPECT_EQ(independent[0].m_ucDest, 8u);
    EXPECT_EQ(independent[1].m_ucDest, 9u);
    EXPECT_EQ(independent[2].m_ucDest, 10u);

    // The consumer sinks past independent records when nothing can be hoisted.
    std::vector<InstrRecord> sink = Records({Alu(1, 2, 0), Alu(1, 9, 2), Alu(1, 8, 0), Alu(1, 10, 0)});
    n = 4;
    // The producer of 2 is already first, so the reader moves instead: 2, 9, 8, 10 becomes 2, 8,
    // 9, 10. One record in between is enough, and 10 keeps its place.
    HwProgram::Reorder(sink.data(), &n);
    EXPECT_EQ(sink[0].m_ucDest, 2u);
    EXPECT_EQ(sink[1].m_ucDest, 8u);
    EXPECT_EQ(sink[2].m_ucDest, 9u) << "one place only: it still follows its producer";
    EXPECT_EQ(sink[3].m_ucDest, 10u);

    // A record counts as empty when both its operation and its second operation are 0. Its
    // destination 3 does not save it.
    std::vector<InstrRecord> empty =
        Records({Alu(1, 8, 0), {.slot = 28, .dest = 3, .e = 0, .op = 0, .cls = 10}, Alu(1, 9, 0)});
    n = 3;
    HwProgram::Reorder(empty.data(), &n);
    EXPECT_EQ(n, 2u) << "an empty record disappears";
    EXPECT_EQ(Optimised({Alu(1, 8, 0), {.slot = 28, .dest = 3, .e = 0, .op = 0, .cls = 10}}, 0x12).size(), 1u);
}

TEST_F(PassTest, Independence) {
    struct Case {
        const char* name;
        Fields a, b;
        bool swap;
    };
    // For operations 30 and 31 the destination is a mask of predicates. Masks 3 and 2 share bit 1
    // and conflict, while 1 and 2 are disjoint. A write of mask 2 likewise clashes with slot code
    // 1 but not with slot code 0. Slot codes 29 and 30 write different halves, so one register can
    // serve both.
    const Case cases[] = {
        {"independent", Alu(1, 8, 0), Alu(1, 9, 2), true},
        {"b reads a", Alu(1, 8, 0), Alu(1, 9, 8), false},
        {"a reads b", Alu(1, 9, 8), Alu(1, 8, 0), false},
        {"the same register, other halves", Alu(1, 8, 0, 127, 29), Alu(1, 8, 0, 127, 30), true},
        {"the same register and slot", Alu(1, 8, 0, 127, 29), Alu(2, 8, 2, 127, 28), false},
        {"alias and its output", Alu(1, 45, 0), Alu(1, 17, 0), false},
        {"two special writes of one predicate",
         {.slot = 28, .dest = 3, .op = 30, .cls = 10},
         {.slot = 28, .dest = 2, .op = 31, .cls = 10},
         false},
        {"two special writes",
         {.slot = 28, .dest = 1, .op = 30, .cls = 10},
         {.slot = 28, .dest = 2, .op = 30, .cls = 10},
         true},
        {"a predicate read", {.slot = 28, .dest = 2, .op = 30, .cls = 10}, Alu(1, 8, 0, 127, 1), false},
        {"another predicate read", {.slot = 28, .dest = 2, .op = 30, .cls = 10}, Alu(1, 8, 0, 127, 0), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InstrRecord::CanSwap(Rec(c.a), Rec(c.b)), c.swap) << c.name;
        // Independence has no direction, so the answer must be the same with the arguments
        // exchanged.
        EXPECT_EQ(InstrRecord::CanSwap(Rec(c.b), Rec(c.a)), c.swap) << c.name;
    }
}

TEST_F(PassTest, FoldAndPackConditions) {
    struct FoldCase {
        Fields producer;
        uint32_t moveMode;
        bool fold;
    };
    Fields plain4 = Alu(1, 2, 0), plain2 = Alu(1, 2, 0), fixed = Alu(1, 2, 118), wide = Alu(24, 2, 0),
           special = Alu(22, 2, 0), fixedC = Alu(1, 2, 0, 118);
    plain4.mode = 4;
    plain2.mode = 2;
    // Folding leaves one word with one set of mode bits. A producer without any takes the move's,
    // equal 4s merge, and a move without any changes nothing; 2 under 4 has no single equivalent.
    // Register 118 as SrcB or SrcC, and operations 22 and 24, leave no room for the move's bits,
    // though 118 still folds when the move has none.
    const FoldCase folds[] = {
        {Alu(1, 2, 0), 3, true}, {plain4, 4, true}, {plain4, 0, true}, {plain2, 4, false},  {plain2, 0, true},
        {fixed, 0, true},        {fixed, 4, false}, {wide, 1, false},  {special, 4, false}, {fixedC, 4, false},
    };
    for (const FoldCase& f : folds)
        EXPECT_EQ(InstrRecord::CanFold(Rec(f.producer), Rec(Move(17, 2, 28, 0, 1, f.moveMode))), f.fold)
            << Decode(Encode(f.producer)) << " mode " << f.moveMode;

    const InstrRecord move = Rec(Move(17, 5, 30, 0, 1));
    InstrRecord cls10 = Rec(Alu(1, 17, 0, 127, 29));
    // Source register 5 and half 1 go in as arguments and come out as SrcA and the second slot's
    // Pair36 flag. The Pair42 flag must be set too, since a move reads its source only where that
    // flag is on.
    ASSERT_TRUE(cls10.PackMove(1, move, 5, 1));
    EXPECT_EQ(cls10.m_ucClass, 8u);
    EXPECT_EQ(cls10.OpA(), 1u);
    EXPECT_EQ(cls10.OpB(), 20u);
    EXPECT_EQ(cls10.SelectField(1), 6u);
    EXPECT_EQ(cls10.Flag(1, HwPair::P36), 1u);
    EXPECT_EQ(cls10.Flag(1, HwPair::P42), 1u);
    EXPECT_EQ(cls10.m_ucSrcA, 5u);
    EXPECT_EQ(Decode(cls10.Encode()).e, 20u);

    // Odd classes keep a constant in the bits where even ones name SrcA, so the packed move would
    // have nowhere to put its source register.
    InstrRecord cls11 = Rec({.slot = 29, .dest = 17, .a = 3, .b = 0, .op = 1, .cls = 11});
    EXPECT_FALSE(cls11.PackMove(1, move, 5, 1)) << "class 11";
    InstrRecord busyA = Rec({.slot = 29, .dest = 17, .a = 6, .b = 0, .op = 1, .cls = 10});
    EXPECT_FALSE(busyA.PackMove(1, move, 5, 1)) << "SrcA taken";
    InstrRecord withConst = Rec({.slot = 29, .dest = 17, .b = 0, .e = 9, .op = 1, .cls = 10});
    EXPECT_FALSE(withConst.PackMove(1, move, 5, 1)) << "a constant where the second operation goes";
    InstrRecord modes = Rec(plain4);
    EXPECT_FALSE(modes.PackMove(1, move, 5, 1)) << "mode bits differ";
    // The same record was accepted above with 1 as the first argument, so here the 2 alone causes
    // the refusal.
    EXPECT_FALSE(Rec(Alu(1, 17, 0, 127, 29)).PackMove(2, move, 5, 1) != 0);

    // Copying a slot: operation, flags and the special field's mode bit.
    InstrRecord dual = Rec({.slot = 29, .mode = 4, .dest = 2, .b = 0, .p38 = 2, .p40 = 1, .e = 7, .op = 5, .cls = 8});
    // Slot 0 is copied over slot 1. The operations (5 and 7) and both flags differ beforehand:
    // Pair38 is 1 then 0, Pair40 is 0 then 1. A copy in the wrong direction, or none, would
    // therefore show.
    dual.CopySlot(0, 1);
    EXPECT_EQ(dual.OpB(), 5u);
    EXPECT_EQ(dual.RawFlag(1, HwPair::P38), 1u);
    EXPECT_EQ(dual.RawFlag(1, HwPair::P40), 0u);
    EXPECT_EQ(dual.m_aSlot[1].modeBit, 1u);
}

TEST_F(PassTest, RenamePair) {
    // Register 9 copies half 1 of 4 in its half 0 and half 0 of 4 in half 1.
    const HwCopy swapped = {{4, 4}, {1, 0}, 1};
    // Here the halves of 9 come from different registers: half 0 is half 1 of 4 and half 1 is half
    // 0 of 6. The last number is 0 because one operand cannot stand for both.
    const HwCopy split = {{4, 6}, {1, 0}, 0};
    struct Case {
        const char* name;
        HwCopy copy;
        uint32_t p40;  // selectors: first slot higher bit
        MUINT32 first, second;
        MBOOL result;
        MUINT8 operand;
        uint32_t p40After;
    };
    // In the first row the selectors 0 and 1 map through the swap to 1 and 0, so Pair40 goes from
    // 1 to 2. In the one-flag split row only the second slot counts: it names half 1, which is
    // half 0 of 6, so the operand becomes 6 and Pair40 0. A row with nothing to rename still
    // returns 1.
    const Case cases[] = {
        {"whole: the flagged selectors map", swapped, 1, 1, 1, 1, 4, 2},
        {"whole: only the first slot's", swapped, 1, 1, 0, 1, 4, 3},
        {"whole, no flag: the operand only", swapped, 1, 0, 0, 1, 4, 1},
        {"split, both name half 0", split, 0, 1, 1, 1, 4, 3},
        {"split, halves differ", split, 1, 1, 1, 0, 9, 1},
        {"split, one flag: its half", split, 1, 0, 1, 1, 6, 0},
        {"split, no flag: nothing", split, 1, 0, 0, 1, 9, 1},
    };
    for (const Case& c : cases) {
        InstrRecord r = Rec({.slot = 28, .dest = 2, .c = 9, .p40 = c.p40, .op = 1, .p58 = 3, .cls = 10});
        // The operand is changed through the pointer and the selectors inside the record, so the
        // two are checked separately.
        MUINT8 operand = 9;
        EXPECT_EQ(r.RenamePair(&operand, HwPair::P40, c.first, c.second, c.copy), c.result) << c.name;
        EXPECT_EQ(operand, c.operand) << c.name;
        EXPECT_EQ((r.RawFlag(0, HwPair::P40) << 1) | r.RawFlag(1, HwPair::P40), c.p40After) << c.name;
    }
}

TEST_F(PassTest, RenameSources) {
    const HwCopy swapped = {{4, 4}, {1, 0}, 1};
    const HwCopy split = {{4, 6}, {0, 0}, 0};
    struct Case {
        const char* name;
        Fields f;
        HwCopy copy;
        MBOOL result;
        MUINT8 srcC;
    };
    // A result of 1 means the record no longer depends on the copy, not that SrcC changed: an
    // operand that is not read can stay 9. In the rows with 0, SrcC is left at 9. Operations 9 and
    // 16 refuse the swap because it would alter their selectors, while the straight copy passes
    // for 9. In class 11 SrcC serves as the third operand, which is why operation 7 reads it there
    // and not in class 10.
    const Case cases[] = {
        {"slots running different operations",
         {.slot = 28, .dest = 2, .c = 9, .e = 3, .op = 1, .cls = 8},
         swapped,
         0,
         9},
        {"op 1, read through Pair40 where Pair58 is set",
         {.slot = 28, .dest = 2, .c = 9, .p40 = 1, .op = 1, .p58 = 3, .cls = 10},
         swapped,
         1,
         4},
        {"op 1, split copy, both read half 0",
         {.slot = 28, .dest = 2, .c = 9, .p40 = 0, .op = 1, .p58 = 3, .cls = 10},
         split,
         1,
         4},
        {"op 1, split copy, halves differ",
         {.slot = 28, .dest = 2, .c = 9, .p40 = 1, .op = 1, .p58 = 3, .cls = 10},
         split,
         0,
         9},
        {"op 1, Pair58 clear: whole copy replaces",
         {.slot = 28, .dest = 2, .c = 9, .p40 = 1, .op = 1, .cls = 10},
         swapped,
         1,
         4},
        {"op 1, Pair58 clear: split copy stays",
         {.slot = 28, .dest = 2, .c = 9, .p40 = 1, .op = 1, .cls = 10},
         split,
         1,
         9},
        {"op 12, whole copies only", {.slot = 28, .dest = 2, .c = 9, .p40 = 0, .op = 12, .cls = 10}, split, 0, 9},
        {"op 12, whole copy", {.slot = 28, .dest = 2, .c = 9, .p40 = 0, .op = 12, .cls = 10}, swapped, 1, 4},
        {"op 9, selectors must stay", {.slot = 28, .dest = 2, .c = 9, .p38 = 1, .op = 9, .cls = 10}, swapped, 0, 9},
        {"op 9, straight copy",
         {.slot = 28, .dest = 2, .c = 9, .p38 = 1, .op = 9, .cls = 10},
         HwCopy{{4, 4}, {0, 1}, 1},
         1,
         4},
        {"op 7 does not read SrcC", {.slot = 28, .dest = 2, .c = 9, .op = 7, .cls = 10}, split, 1, 9},
        {"op 7, constant form: the third operand",
         {.slot = 28, .dest = 2, .c = 9, .op = 7, .p58 = 0, .cls = 11},
         split,
         1,
         4},
        {"op 20, constant form: Pair36 where Pair42 is set",
         {.slot = 28, .dest = 2, .c = 9, .p36 = 0, .p42 = 3, .op = 20, .cls = 11},
         split,
         1,
         4},
        {"op 16 without Pair44", {.slot = 28, .dest = 2, .c = 9, .op = 16, .cls = 10}, split, 1, 9},
        {"op 16, one flag: the shared selector must stay",
         {.slot = 28, .dest = 2, .c = 9, .p40 = 2, .p44 = 2, .op = 16, .cls = 10},
         swapped,
         0,
         9},
        {"a fixed source would hold the mode bits",
         {.slot = 28, .mode = 4, .dest = 2, .c = 9, .p40 = 1, .op = 1, .p58 = 3, .cls = 10},
         HwCopy{{118, 118}, {0, 1}, 1},
         0,
         9},
    };
    for (const Case& c : cases) {
        InstrRecord r = Rec(c.f);
        EXPECT_EQ(r.RenameSources(c.copy), c.result) << c.name;
        EXPECT_EQ(r.m_ucSrcC, c.srcC) << c.name;
    }
}

TEST(AliasListTest, RemoveHalvesClearAndFreeAll) {
    RegisterUseNode nodes[8];
    RegisterUseNodePool pool = {nullptr};
    // The free list is threaded through the nodes themselves, so the lists work from this array
    // and need no allocator.
    for (RegisterUseNode& n : nodes) {
        n.next = pool.free;
        pool.free = &n;
    }
    // All lists draw on the one pool, so a node freed by one can be used by another.
    RegisterUseLists lists;
    for (RegisterUseList& l : lists.lists) l.Init(&pool);
    RegisterUseList& l = lists.lists[5];
    ASSERT_TRUE(l.Add(9, 1, 3));
    ASSERT_TRUE(l.Add(9, 2, 1));
    ASSERT_TRUE(l.Add(11, 3, 3));
    EXPECT_EQ(l.count, 3u);
    // The node added with halves 1 matches exactly and is freed. The one added with halves 2 and
    // source halves 1 keeps both values. It stands first because new nodes join at the end, ahead
    // of the node for 11.
    RegisterUseList::RemoveUse(&l, 9, 1);
    EXPECT_EQ(l.count, 2u) << "the node holding exactly half 0 goes";
    EXPECT_EQ(l.head.next->Code(), 9u);
    EXPECT_EQ(l.head.next->Halves(), 2u) << "the other loses half 0";
    EXPECT_EQ(l.head.next->SourceHalves(), 1u);
    RegisterUseList::RemoveUse(&l, 9, 2);
    EXPECT_EQ(l.count, 1u);
    RegisterUseList::RemoveUse(&l, 7, 3);
    EXPECT_EQ(l.count, 1u) << "other codes stay";
    lists.lists[127].Add(4, 1, 1);
    RegisterUseList::Clear(&l);
    EXPECT_EQ(l.count, 0u);
    // The head is part of a ring, so an empty list points back at itself and not at null.
    EXPECT_EQ(l.head.next, &l.head);
    RegisterUseLists::ClearAll(&lists);
    EXPECT_EQ(lists.lists[127].count, 0u);
    int free = 0;
    for (RegisterUseNode* n = pool.free; n != nullptr; n = n->next) ++free;
    EXPECT_EQ(free, 8) << "every node is back in the pool";
    // Equal entries are not merged: eight identical additions use up all eight nodes, and the
    // ninth reports failure.
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(l.Add(1, 1, 1));
    EXPECT_FALSE(l.Add(1, 1, 1)) << "an empty pool";
}

}  // namespace
