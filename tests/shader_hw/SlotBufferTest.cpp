// The instruction slot buffer: cursor and stride, growth and its failure,
// and the five instruction sequences field by field.
#include <gtest/gtest.h>

#include <vector>

#include "core/runtime/GlobalAllocator.h"
#include "tests/shader_common/AllocatorFixture.h"
#include "shader/hw/InstructionSlotBuffer.h"
#include "tests/core/RationedAllocator.h"
#include "testbed/shaderunit/WordFields.h"

namespace {

using shadertest::Decode;
using shadertest::Fields;

// Drives an InstructionSlotBuffer through its cursor, its stride and its five emitters, then
// checks where the slots landed and what their words hold. Positions are compared through Index,
// contents through Words, which splits each 64-bit word into named fields so that a mismatch
// points at one field. Most tests build their own buffer on the stack. Where one test emits
// several variants, it calls Reset in between, because a sequence is written from the cursor
// onwards and would otherwise follow the previous one.
class SlotBufferTest : public shadertest::WithAllocator {
protected:
    // The argument is evaluated before the body reads Slots(), so Index(b, b.AllocateSlot())
    // measures against the array as it stands after any growth.
    static MUINT32 Index(const InstructionSlotBuffer& b, const HwInstructionWord* slot) {
        return static_cast<MUINT32>(slot - b.Slots());
    }
    // Decodes the slots from 0 up to SlotCount(), those a stride passed over included. The result
    // is compared as a whole vector, so a missing or surplus word fails as well as a wrong field.
    static std::vector<Fields> Words(const InstructionSlotBuffer& b) {
        std::vector<Fields> out;
        for (MUINT32 i = 0; i < b.SlotCount(); ++i) out.push_back(Decode(b.Slots()[i].m_ullBits));
        return out;
    }
};

TEST_F(SlotBufferTest, CursorAndStride) {
    InstructionSlotBuffer b;
    for (MUINT32 i = 0; i < 3; ++i) EXPECT_EQ(Index(b, b.AllocateSlot()), i);
    EXPECT_EQ(b.SlotCount(), 3u);
    for (MUINT32 i = 0; i < 3; ++i) EXPECT_EQ(b.Slots()[i].m_ullBits, 0u) << "new slots are zero words";
    b.Reset();
    EXPECT_EQ(b.SlotCount(), 0u);
    for (MUINT32 i = 0; i < 4; ++i) EXPECT_EQ(Index(b, b.AllocateSlot()), i) << "after Reset slots start at 0";

    // Interleaving at cursor 4.
    const MUINT32 c = b.SetStride(2);
    // SetStride returns the cursor. Slots 0 to 3 are taken, so the first stream starts at 4, and c
    // is kept as the base for the second one.
    EXPECT_EQ(c, 4u);
    EXPECT_EQ(b.SetStride(2), 4u) << "the same stride leaves the cursor";
    HwInstructionWord* s4 = b.AllocateSlot();
    HwInstructionWord* s6 = b.AllocateSlot();
    EXPECT_EQ(Index(b, s4), 4u);
    EXPECT_EQ(Index(b, s6), 6u);
    s4->m_ullBits = 0x44;
    // The second stream starts one slot after the first and fills its gaps: 5 and 7 between and
    // after 4 and 6.
    b.SetCursor(c + 1);
    EXPECT_EQ(Index(b, b.AllocateSlot()), 5u);
    EXPECT_EQ(Index(b, b.AllocateSlot()), 7u);
    // Another step of 2 from slot 7 would reach 9. Changing the stride returns 8 instead, the
    // first slot behind both streams, so no hole is left.
    EXPECT_EQ(b.SetStride(1), 8u);
    EXPECT_EQ(Index(b, b.AllocateSlot()), 8u);
    EXPECT_EQ(b.Slots()[4].m_ullBits, 0x44u) << "growth keeps the slots written";
    EXPECT_FALSE(b.Failed());
}

TEST_F(SlotBufferTest, SkippedSlotStaysAZeroWord) {
    InstructionSlotBuffer b;
    b.SetStride(2);
    b.AllocateSlot()->m_ullBits = kHwEmptyWord;
    b.AllocateSlot()->m_ullBits = kHwEmptyWord;
    b.SetStride(1);
    // Two allocations at stride 2 write slots 0 and 2, yet the count is 4 and not 3: the slot
    // stepped over after the last write belongs to the array too.
    ASSERT_EQ(b.SlotCount(), 4u);
    EXPECT_EQ(b.Slots()[1].m_ullBits, 0u);
    EXPECT_EQ(b.Slots()[3].m_ullBits, 0u);
    EXPECT_EQ(b.Slots()[2].m_ullBits, kHwEmptyWord);
}

TEST_F(SlotBufferTest, NeverHandsOutASlotOutsideTheArray) {
    InstructionSlotBuffer b;
    // One slot has to exist first, so that cursor 0 lies inside the array and cursor 1 exactly at
    // its end.
    b.AllocateSlot();
    b.SetStride(0);
    b.SetCursor(0);
    EXPECT_EQ(Index(b, b.AllocateSlot()), 0u) << "a stride of 0 inside the array repeats the slot";
    b.SetCursor(1);
    EXPECT_EQ(b.AllocateSlot(), nullptr) << "a stride of 0 at the end is refused";
    EXPECT_TRUE(b.Failed());
    // Reset must drop the stride of 0 along with the failure. Were that stride still in force, the
    // allocation at cursor 10 below would be refused like the one at cursor 1.
    b.Reset();
    EXPECT_FALSE(b.Failed());
    // A cursor set beyond the end: the array covers it.
    b.SetCursor(10);
    HwInstructionWord* s = b.AllocateSlot();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Index(b, s), 10u);
    EXPECT_GE(b.SlotCount(), 11u);
}

TEST_F(SlotBufferTest, FailedGrowthIsReportedAndStopsTheSequence) {
    IAllocator* real = g_poAllocator;
    coretest::RationedAllocator rationed(real, 0);
    // Created while the real allocator is still installed, so the ration of 0 applies only to what
    // EmitSequenceE requests.
    InstructionSlotBuffer* b = MNew<InstructionSlotBuffer>();
    ASSERT_NE(b, nullptr);
    g_poAllocator = &rationed;
    b->EmitSequenceE(40, 50, 0);
    // Put back before the checks: the second EmitSequenceE needs memory, and the global must not
    // keep pointing at a local object.
    g_poAllocator = real;
    EXPECT_TRUE(b->Failed());
    EXPECT_EQ(b->SlotCount(), 0u);
    b->Reset();
    b->EmitSequenceE(40, 50, 0);
    EXPECT_FALSE(b->Failed());
    EXPECT_EQ(b->SlotCount(), 14u);
    delete b;
}

TEST_F(SlotBufferTest, SequenceA) {
    InstructionSlotBuffer b;
    b.EmitSequenceA(3, 5, 1, 1);
    // Register arguments appear doubled: 3 as 6 and 5 as 10. A field that an initializer omits
    // keeps its default, and the named ones must follow the order in which Fields declares them.
    const std::vector<Fields> expected = {
        {.slot = 28, .dest = 10, .a = 10, .p40 = 1, .p42 = 3, .op = 20, .p58 = 2, .cls = 10},
        {.slot = 28,
         .dest = 6,
         .a = 18,
         .b = 10,
         .c = 10,
         .p36 = 1,
         .p38 = 3,
         .p40 = 2,
         .e = 2,
         .op = 1,
         .p58 = 2,
         .cls = 9},
        {.slot = 30, .dest = 6, .a = 6, .b = 6, .c = 10, .p36 = 3, .p38 = 3, .p42 = 3, .e = 19, .op = 19, .cls = 10},
        {.slot = 30, .dest = 6, .a = 6, .b = 6, .c = 10, .p36 = 3, .p38 = 3, .p42 = 3, .e = 20, .op = 19, .cls = 10},
        {.slot = 29, .mode = 4, .dest = 6, .b = 6, .c = 10, .p38 = 3, .op = 1, .p58 = 3, .cls = 10},
    };
    EXPECT_EQ(Words(b), expected);
    // Without this the next sequence would start at slot 5, and Words(b)[4] would still show the
    // last word of the first one.
    b.Reset();
    b.EmitSequenceA(3, 5, 2, 0);
    EXPECT_EQ(Words(b)[4].slot, 30u);
    EXPECT_EQ(Words(b)[4].mode, 0u);
    b.Reset();
    b.EmitSequenceA(3, 5, 7, 0);
    EXPECT_EQ(Words(b)[4].slot, 28u);
}

TEST_F(SlotBufferTest, SequenceB) {
    InstructionSlotBuffer b;
    b.EmitSequenceB(1, 2, 3, 1);
    const Fields second = {.slot = 28,
                           .mode = 5,
                           .dest = 2,
                           .b = 6,
                           .c = 4,
                           .p36 = 1,
                           .p40 = 3,
                           .p42 = 3,
                           .p44 = 2,
                           .e = 26,
                           .op = 1,
                           .p58 = 3,
                           .cls = 8};
    // The same word feeds two passes. The words after it differ only in dest: the first pass ends
    // in 6, the doubled third argument, the second in 2, the doubled first argument.
    const std::vector<Fields> expected = {
        {.slot = 29, .dest = 6, .c = 4, .p40 = 2, .p44 = 3, .op = 17, .p58 = 3, .cls = 10},
        second,
        {.slot = 29, .dest = 6, .a = 2, .b = 2, .c = 6, .p40 = 3, .p42 = 3, .e = 2, .op = 19, .cls = 10},
        second,
        {.slot = 29, .dest = 2, .a = 2, .b = 2, .c = 6, .p40 = 3, .p42 = 3, .e = 2, .op = 19, .cls = 10},
    };
    EXPECT_EQ(Words(b), expected);
    b.Reset();
    // Only the last argument changes, from 1 to 2. With 1 these two p40 fields were 2 and 3.
    b.EmitSequenceB(1, 2, 3, 2);
    EXPECT_EQ(Words(b)[0].p40, 1u) << "the slot mask 2 sets the lower bit";
    EXPECT_EQ(Words(b)[1].p40, 0u) << "bit 0 of the pair clear";
}

TEST_F(SlotBufferTest, SequenceC) {
    InstructionSlotBuffer b;
    b.EmitSequenceC(1, 2, 3);
    const Fields second = {
        .slot = 28, .dest = 6, .b = 4, .c = 2, .p38 = 1, .p40 = 1, .p42 = 3, .p44 = 3, .op = 1, .p58 = 3, .cls = 10};
    const Fields third = {.slot = 28,
                          .dest = 2,
                          .a = 2,
                          .b = 6,
                          .c = 2,
                          .p38 = 1,
                          .p40 = 3,
                          .p42 = 1,
                          .e = 2,
                          .op = 19,
                          .p58 = 1,
                          .cls = 10};
    // Here both passes are identical. The third word reads and writes 2, so the second pass
    // refines what the first one left there.
    const std::vector<Fields> expected = {
        {.slot = 28, .dest = 2, .c = 4, .p40 = 1, .p44 = 3, .op = 17, .p58 = 3, .cls = 10},
        second,
        third,
        second,
        third,
    };
    EXPECT_EQ(Words(b), expected);
}

TEST_F(SlotBufferTest, SequenceD) {
    InstructionSlotBuffer b;
    b.EmitSequenceD(7);
    // Argument 7 gives 14, and the sequence also writes 16 and 18, the next two registers doubled.
    // Both later words read 14 in c, the result of the first.
    const std::vector<Fields> expected = {
        {.slot = 29, .dest = 14, .a = 14, .p36 = 3, .p38 = 3, .p42 = 3, .e = 1, .op = 4, .cls = 10},
        {.slot = 28, .dest = 16, .a = 0, .b = 16, .c = 14, .p40 = 1, .p42 = 1, .e = 15, .op = 19, .p58 = 3, .cls = 11},
        {.slot = 29, .dest = 18, .a = 0, .b = 18, .c = 14, .p40 = 1, .p42 = 1, .e = 16, .op = 19, .p58 = 3, .cls = 11},
    };
    EXPECT_EQ(Words(b), expected);
}

TEST_F(SlotBufferTest, SequenceE) {
    InstructionSlotBuffer b;
    b.EmitSequenceE(40, 50, 0);
    const Fields w1 = {.slot = 28, .dest = 10, .p36 = 1, .p40 = 3, .p44 = 3, .e = 21, .op = 20, .cls = 10};
    // Stands sixth and thirteenth in the sequence. The names count from 1, while Words(b)[10]
    // below counts from 0.
    const Fields w6 = {.slot = 28, .dest = 50, .a = 50, .p36 = 1, .p38 = 3, .p42 = 3, .op = 20, .cls = 10};
    // Unlike in the other sequences, 40 and 50 appear undoubled. The work is done in 50, 10 and
    // 12, the last two not being arguments, and 40 is written by the final word alone.
    const std::vector<Fields> expected = {
        w1,
        {.slot = 28,
         .mode = 1,
         .dest = 50,
         .b = 50,
         .c = 10,
         .p38 = 1,
         .p40 = 1,
         .e = 0,
         .op = 24,
         .p58 = 3,
         .cls = 10},
        {.slot = 28, .dest = 10, .p36 = 1, .p40 = 3, .p44 = 3, .e = 22, .op = 20, .cls = 10},
        {.slot = 28,
         .dest = 50,
         .b = 10,
         .c = 50,
         .p38 = 1,
         .p40 = 1,
         .p44 = 3,
         .e = 22,
         .op = 22,
         .p58 = 3,
         .cls = 10},
        {.slot = 28, .dest = 50, .b = 50, .p36 = 1, .p38 = 1, .p40 = 1, .e = 23, .op = 1, .cls = 10},
        w6,
        {.slot = 28, .mode = 2, .dest = 50, .b = 50, .p38 = 1, .p40 = 1, .e = 24, .op = 24, .cls = 10},
        {.slot = 28, .dest = 12, .b = 50, .p36 = 1, .p38 = 1, .p40 = 1, .e = 25, .op = 1, .cls = 10},
        {.slot = 28, .dest = 12, .a = 12, .p36 = 1, .p38 = 3, .p42 = 3, .op = 20, .cls = 10},
        {.slot = 28,
         .dest = 50,
         .a = 12,
         .c = 50,
         .p36 = 1,
         .p38 = 3,
         .p40 = 1,
         .p42 = 3,
         .op = 4,
         .p58 = 3,
         .cls = 10},
        {.slot = 28, .dest = 10, .c = 126, .p38 = 3, .p40 = 1, .e = 33, .op = 4, .p58 = 3, .cls = 10},
        {.slot = 28, .dest = 50, .a = 50, .b = 10, .p36 = 1, .p38 = 1, .p40 = 1, .p42 = 3, .e = 26, .op = 2, .cls = 10},
        w6,
        {.slot = 28, .dest = 40, .b = 50, .p36 = 1, .p38 = 1, .p40 = 1, .e = 27, .op = 1, .cls = 10},
    };
    EXPECT_EQ(Words(b), expected);
    // The values set bit 0, bit 1 and bit 31 alone, so testing a single bit or narrowing the flag
    // would fail here. A flag of 0 gave 126.
    for (MUINT32 flag : {1u, 2u, 0x80000000u}) {
        b.Reset();
        b.EmitSequenceE(40, 50, flag);
        EXPECT_EQ(Words(b)[10].c, 125u) << "any non-zero flag";
    }
}

TEST_F(SlotBufferTest, SequencesInterleave) {
    InstructionSlotBuffer b;
    const MUINT32 c = b.SetStride(2);
    b.EmitSequenceD(1);
    b.SetCursor(c + 1);
    b.EmitSequenceD(2);
    EXPECT_EQ(b.SetStride(1), 6u);
    const std::vector<Fields> w = Words(b);
    ASSERT_EQ(w.size(), 6u);
    // Looks for the doubled argument, 2 in even slots and 4 in odd ones. The first word holds it
    // in dest, the two of cls 11 in c. Comparing dest throughout would not do, since the first
    // sequence writes 2, 4 and 6 and the second 4, 6 and 8.
    for (MUINT32 i = 0; i < 6; i += 2) EXPECT_EQ(w[i].cls == 11 ? w[i].c : w[i].dest, 2u) << i;
    for (MUINT32 i = 1; i < 6; i += 2) EXPECT_EQ(w[i].cls == 11 ? w[i].c : w[i].dest, 4u) << i;
}

}  // namespace
