// Program fusion: interface records folded into A, registers, constants,
// units and special registers renumbered, words rewritten; all or nothing.
#include <gtest/gtest.h>

#include <random>

#include "core/runtime/GlobalAllocator.h"
#include "tests/shader_common/AllocatorFixture.h"
#include "testbed/shaderunit/ProgramGen.h"
#include "testbed/shaderunit/ProgramKit.h"

namespace {

using namespace shadertest;

// Joins a second program B onto the end of A and checks the records, masks and words that result.
// B's inputs are matched by value with A's outputs and inputs, and what cannot be shared gets a
// new number, which B's words must then follow. Most cases build both programs by hand and go
// through FuseChecked, which copies them first because fusion changes A in place. That lets each
// case also check that B was just read and that a refusal left A as it was.
class FuseTest : public WithAllocator {
protected:
    // Fuses and checks that A is either fused or exactly as it was.
    static MUINT32 FuseChecked(HwProgram& a, const HwProgram& b) {
        // The copies must be taken before the call. Afterwards there would be nothing left to
        // compare A with.
        ProgramPtr before = NewProgram();
        before->CopyFrom(a);
        ProgramPtr bCopy = NewProgram();
        bCopy->CopyFrom(b);
        const MUINT32 r = a.Fuse(&b);
        EXPECT_TRUE(SameContent(b, *bCopy)) << "B is only read";
        if (r == 0) {
            EXPECT_TRUE(SameContent(a, *before)) << "a failed fusion leaves A unchanged";
        }
        return r;
    }
};

// The flags are joined by OR: 0x01 | 0x22 = 0x23. The copy is then given the two expected changes
// by hand, so the final comparison shows that nothing else in A moved.
TEST_F(FuseTest, EmptyBOnlyClearsThePairMaskAndOrsTheFlags) {
    ProgramPtr a = NewProgram(), b = NewProgram();
    a->DeclareRegister(0, 7, 0);
    a->AppendInstruction(Op(1, 2, 0));
    a->MarkRegisterUsed(2);
    a->m_usPairMask = 0x1234;
    a->m_ucFlags = 0x01;
    b->m_ucFlags = 0x22;
    ProgramPtr before = NewProgram();
    before->CopyFrom(*a);
    ASSERT_EQ(FuseChecked(*a, *b), 1u);
    EXPECT_EQ(a->m_usPairMask, 0u);
    EXPECT_EQ(a->m_ucFlags, 0x23);
    before->m_usPairMask = 0;
    before->m_ucFlags = 0x23;
    EXPECT_TRUE(SameContent(*a, *before));
}

// A writes value 200 to register 4 and B reads value 200 from its register 0, so B's word must
// read register 4. The link is by value, not by register number. Value 200 then leaves the
// interface and register 4 joins the temporaries.
TEST_F(FuseTest, BReadsWhatAWrites) {
    ProgramPtr a = NewProgram(), b = NewProgram();
    a->DeclareRegister(0, 100, 0);
    a->MarkRegisterUsed(2);
    a->AddOutputDeclaration(4, 200, 0);
    a->AppendInstruction(Op(1, 2, 0));
    a->AppendInstruction(Op(1, 4, 2));
    b->DeclareRegister(0, 200, 0);
    // B's output register 2 is a temporary in A. The output moves to register 1, since 0 is A's
    // input.
    b->AddOutputDeclaration(2, 300, 0);
    b->AppendInstruction(Op(2, 2, 0));
    ASSERT_EQ(FuseChecked(*a, *b), 1u);
    EXPECT_EQ(a->m_ucInputDeclCount, 1u);
    ASSERT_EQ(a->m_ucOutputDeclCount, 1u) << "A's output 200 is gone";
    EXPECT_EQ(a->m_aOutputDecls[0].m_usValue, 300u);
    EXPECT_EQ(a->m_aOutputDecls[0].m_usKind, 0x1FFu) << "an unassigned link slot";
    const MUINT32 out = a->m_aOutputDecls[0].m_ucRegister;
    EXPECT_EQ(out, 1u) << "the lowest register free of A's inputs, outputs and linked registers";
    EXPECT_EQ(a->m_ullOutputMask, 1ull << out);
    EXPECT_EQ(a->m_ullTempMask, (1ull << 2) | (1ull << 4)) << "the linked register is a temporary now";
    ASSERT_EQ(a->m_uiWordCount, 3u);
    EXPECT_EQ(FieldsAt(*a, 2).b, 4u) << "B reads A's output register";
    EXPECT_EQ(FieldsAt(*a, 2).dest, out);
    EXPECT_EQ(FieldsAt(*a, 0).b, 0u) << "A's own words stay";
}

// One case for each kind of sharing. Equal values share A's number, while a new value whose number
// is taken gets the lowest free one. B's words must follow both kinds of change.
TEST_F(FuseTest, SharedInputsConstantsUnitsAndSpecials) {
    ProgramPtr a = NewProgram(), b = NewProgram();
    a->DeclareRegister(0, 100, 0);
    a->MapConstant(3, 0x777);
    HwUnitBinding ua = {};
    ua.m_ucUnit = 0;
    ua.m_usValue = 50;
    a->AddUnitBinding(ua);
    a->AddSpecialRegister(32, 9);
    b->DeclareRegister(2, 100, 0);  // A declares the same value
    b->DeclareRegister(4, 101, 3);  // a new input
    b->MapConstant(3, 0x888);       // register taken in A: renumbered
    b->MapConstant(5, 0x777);       // the same value: shared with A's 3
    HwUnitBinding ub = {};
    ub.m_ucUnit = 0;
    ub.m_usValue = 51;
    b->AddUnitBinding(ub);         // unit taken: renumbered
    b->AddSpecialRegister(32, 9);  // shared
    b->AddSpecialRegister(33, 8);
    // B's registers 2 and 4 become 0 and 1: value 100 is already A's input in register 0, and
    // value 101 takes the lowest register left.
    b->AppendInstruction(Op(1, 2, 2, 4));
    b->AppendInstruction(Op(1, 4, 4, 0x7F, 3, 11, 5));  // class 11: SrcA and SrcE are constants
    b->AppendInstruction(Op(1, 4, 70, 0x7F, 64));       // unit 0's entries
    ASSERT_EQ(FuseChecked(*a, *b), 1u);
    ASSERT_EQ(a->m_ucInputDeclCount, 2u) << "no second declaration of value 100";
    EXPECT_EQ(a->m_aInputDecls[1].m_usValue, 101u);
    EXPECT_EQ(a->m_aInputDecls[1].m_usKind, 3u);
    const MUINT32 newInput = a->m_aInputDecls[1].m_ucRegister;
    EXPECT_EQ(newInput, 1u);
    EXPECT_EQ(FieldsAt(*a, 0).b, 0u) << "B's shared input reads A's register";
    EXPECT_EQ(FieldsAt(*a, 0).c, newInput);
    // An entry holds the register number from bit 22 upward and the value below it. A's entry
    // comes first, then B's 0x888, now in register 0.
    EXPECT_EQ(ConstantsOf(*a), (std::vector<uint32_t>{(3u << 22) | 0x777, (0u << 22) | 0x888}));
    EXPECT_EQ(FieldsAt(*a, 1).a, 0u) << "B's constant 3 moved to 0";
    EXPECT_EQ(FieldsAt(*a, 1).e, 3u) << "B's constant 5 is A's 3";
    ASSERT_EQ(a->m_ucUnitCount, 2u);
    EXPECT_EQ(a->m_aUnits[1].m_ucUnit, 1u);
    EXPECT_EQ(FieldsAt(*a, 2).b, 71u) << "unit 0's entry 70 follows it to unit 1";
    // Moving from unit 0 to unit 1 shifts entry 64 by two but entry 70 by one, so the two ranges
    // need separate arithmetic.
    EXPECT_EQ(FieldsAt(*a, 2).a, 66u);
    ASSERT_EQ(a->m_ucSpecialCount, 2u);
    // The record stores the number less 32: special register 33 has index 1.
    EXPECT_EQ(a->m_aSpecials[1].m_usIndex, 1u);
    EXPECT_EQ(a->m_aSpecials[1].m_usValue, 8u);
}

// A's temporary 2 is written by A's last word and is not an output, so nobody needs its value once
// B's words begin. B's register 6 can take it over, and no new register is used.
TEST_F(FuseTest, BsTemporariesGoIntoAsDeadTemporaries) {
    ProgramPtr a = NewProgram(), b = NewProgram();
    a->DeclareRegister(6, 1, 0);
    a->MarkRegisterUsed(2);
    a->AppendInstruction(Op(1, 2, 6));
    b->MarkRegisterUsed(6);  // collides with A's input
    b->MarkRegisterUsed(9);
    b->AppendInstruction(Op(1, 6, 9));
    b->AppendInstruction(Op(1, 9, 6));
    ASSERT_EQ(FuseChecked(*a, *b), 1u);
    EXPECT_EQ(FieldsAt(*a, 1).dest, 2u) << "B's 6 takes A's dead temporary 2";
    EXPECT_EQ(FieldsAt(*a, 2).b, 2u);
    EXPECT_EQ(FieldsAt(*a, 1).b, 9u) << "B's 9 collides with nothing";
    EXPECT_EQ(a->m_ullTempMask, (1ull << 2) | (1ull << 9));
}

// B's register 6 collides with A's input 6 and becomes 2. In a group the three words take that
// change differently, so a plain rename of each field would be wrong here.
TEST_F(FuseTest, WordGroupOfB) {
    ProgramPtr a = NewProgram(), b = NewProgram();
    a->DeclareRegister(6, 1, 0);
    a->MarkRegisterUsed(2);
    a->AppendInstruction(Op(1, 2, 6));
    b->MarkRegisterUsed(6);
    Fields w0 = Decode(Op(1, 6, 6));
    w0.slot = 30;
    b->AppendInstruction(Encode(w0));
    b->AppendInstruction(Op(3, 61, 6));
    Fields w2 = Decode(Op(4, 33, 6));
    w2.slot = 29;
    b->AppendInstruction(Encode(w2));
    b->m_ucGroupLength = 3;
    b->m_ucMarkedIndex = 1;
    ASSERT_EQ(FuseChecked(*a, *b), 1u);
    // Both group fields are taken over as B had them. The marked index counts from the group's
    // first word: index 1 is word 2 of the fused program, because A's single word stands in front.
    EXPECT_EQ(a->m_ucGroupLength, 3u);
    EXPECT_EQ(a->m_ucMarkedIndex, 1u);
    EXPECT_EQ(FieldsAt(*a, 1).dest, 2u) << "the group's first word: destination only";
    EXPECT_EQ(FieldsAt(*a, 1).b, 6u);
    EXPECT_EQ(FieldsAt(*a, 2).b, 2u) << "the marked word: sources only";
    EXPECT_EQ(FieldsAt(*a, 2).dest, 61u);
    EXPECT_EQ(FieldsAt(*a, 3).a, 2u) << "the last word reads the first word's result";
    EXPECT_EQ(FieldsAt(*a, 3).p36, 2u) << "the first word runs the second slot";
    EXPECT_EQ(FieldsAt(*a, 3).dest, 127u) << "first slot writing 33 after the marked word";
    EXPECT_EQ(FieldsAt(*a, 3).b, 6u) << "the last word is not rewritten otherwise";
}

TEST_F(FuseTest, RefusalsLeaveAUnchanged) {
    struct Case {
        const char* name;
        void (*build)(HwProgram& a, HwProgram& b);
    };
    const Case cases[] = {
        {"too many words",
         [](HwProgram& a, HwProgram& b) {
             // 200 + 57 = 257 words is one more than the capacity of 256. B's input, B's constant
             // and A's non-zero pair mask are there so that work done before the refusal would
             // show in the comparison.
             for (int i = 0; i < 200; ++i) a.AppendInstruction(Op(1, 2, 0));
             for (int i = 0; i < 57; ++i) b.AppendInstruction(Op(1, 2, 0));
             b.DeclareRegister(0, 5, 0);
             b.MapConstant(1, 4);
             a.m_usPairMask = 0xFF;
         }},
        {"flag bit 6",
         [](HwProgram& a, HwProgram& b) {
             a.m_ucFlags = 0x40;
             b.AppendInstruction(1);
         }},
        {"both with extra inputs",
         [](HwProgram& a, HwProgram& b) {
             a.AddExtraInput(0, 65520, 0);
             b.AddExtraInput(0, 65521, 0);
         }},
        {"a temporary of A is an output",
         [](HwProgram& a, HwProgram&) {
             a.AddOutputDeclaration(3, 1, 0);
             // The value 8 is bit 3, the register just declared as an output. B is empty here, so
             // the overlap is refused even when there is nothing to append.
             a.m_ullTempMask = 8;
         }},
        {"outputs and output pairs",
         [](HwProgram& a, HwProgram& b) {
             a.AddOutputPair(17, 19, 5);
             b.AddOutputDeclaration(1, 2, 0);
         }},
        {"no unit left",
         [](HwProgram& a, HwProgram& b) {
             // Units 0 to 11 are all taken, and value 99 matches none of their values, so B's unit
             // can be neither shared nor moved.
             for (MUINT32 u = 0; u < 12; ++u) {
                 HwUnitBinding x = {};
                 x.m_ucUnit = static_cast<MUINT8>(u);
                 x.m_usValue = static_cast<MUINT16>(u);
                 a.AddUnitBinding(x);
             }
             HwUnitBinding y = {};
             y.m_usValue = 99;
             b.AddUnitBinding(y);
             b.MapConstant(0, 1);
         }},
        {"no register left",
         [](HwProgram& a, HwProgram& b) {
             // Outputs and temporaries together take the registers 0 to 33. B's input value 1
             // matches none of A's output values, which start at 10, so it needs a register of its
             // own.
             for (MUINT32 r = 0; r < 16; ++r) a.AddOutputDeclaration(r % 8 + 16 * (r / 8), 10 + r, 0);
             for (MUINT32 r = 0; r < 34; ++r) a.MarkRegisterUsed(r);
             // A register in both masks would be refused as in the overlap case above, and this
             // case would no longer test the lack of registers.
             a.m_ullTempMask &= ~a.m_ullOutputMask;
             b.DeclareRegister(0, 1, 0);
         }},
    };
    for (const Case& c : cases) {
        ProgramPtr a = NewProgram(), b = NewProgram();
        c.build(*a, *b);
        EXPECT_EQ(FuseChecked(*a, *b), 0u) << c.name;
    }
    ProgramPtr a = NewProgram();
    // Called directly, since FuseChecked takes B by reference and cannot pass null.
    EXPECT_EQ(a->Fuse(nullptr), 0u);
}

// Random pairs of programs, many of which cannot be fused: a refused fusion
// leaves A field for field, record for record and word for word as it was.
TEST_F(FuseTest, RandomPairsAreFusedOrLeftAlone) {
    // A constant seed gives the same sequence of random numbers on each run, so a failing pair can
    // be found again.
    std::mt19937 rng(1234);
    int fused = 0, refused = 0;
    for (int n = 0; n < 3000; ++n) {
        ProgramPtr a = RandomProgram(rng, RandomShape(rng));
        ProgramPtr b = RandomProgram(rng, RandomShape(rng));
        ASSERT_TRUE(a && b);
        if (FuseChecked(*a, *b) != 0) {
            ++fused;
            // After a fusion no register may have two roles. These two checks cover the three
            // possible overlaps of the masks.
            EXPECT_EQ(a->m_ullInputMask & a->m_ullOutputMask, 0u);
            EXPECT_EQ(a->m_ullTempMask & (a->m_ullInputMask | a->m_ullOutputMask), 0u);
        } else {
            ++refused;
        }
    }
    // Both limits keep the test meaningful. If the generator came to make almost nothing but one
    // kind of pair, the checks for the other kind would hardly run.
    EXPECT_GT(fused, 300);
    EXPECT_GT(refused, 300);
}

}  // namespace
