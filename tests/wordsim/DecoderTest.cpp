// The word decoder against the word layout, the optimiser's decoding rules
// (dual words, register and constant forms, the slot and predicate table,
// the halves each source register is read by) and the flow word layout.
#include <gtest/gtest.h>

#include <string>

#include "testbed/shaderunit/WordDecoder.h"

namespace {

using namespace wordsim;

constexpr uint64_t Field(uint64_t v, unsigned lo) { return v << lo; }

TEST(WordDecoder, FieldsOfTheLayoutsOwnWords) {
    struct Row {
        const char* what;
        uint64_t word;
        WordFields f;  // slot, mode, dest, A, B, C, 36, 38, 40, 42, 44, E, op, 58, class
    };
    const Row rows[] = {
        {"the empty word", 0x001FC00FFFFF8000ull, {0, 0, 0, 0x7F, 0x7F, 0x7F, 0, 0, 0, 0, 0, 0x7F, 0, 0, 0}},
        {"select word, second flag",
         0xA29FFF3FFFC91C1Eull,
         {30, 0, 28, 18, 0x7F, 0x7F, 3, 0, 3, 3, 3, 0x7F, 20, 0, 10}},
        {"select word, first flag", 0xA29FFF1FFFC41C1Dull, {29, 0, 28, 8, 0x7F, 0x7F, 1, 0, 3, 3, 3, 0x7F, 20, 0, 10}},
        {"select word, both flags", 0xA88004111FC91C1Cull, {28, 0, 28, 18, 0x7F, 8, 1, 0, 0, 1, 0, 0, 4, 2, 10}},
        {"the fixed operation-30 word",
         0xAFDFC303DFFFC09Cull,
         {28, 4, 64, 0x7F, 0x7F, 30, 0, 0, 3, 0, 0, 0x7F, 30, 3, 10}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const WordFields f = Fields(r.word);
        EXPECT_EQ(f.slotCode, r.f.slotCode);
        EXPECT_EQ(f.modeBits, r.f.modeBits);
        EXPECT_EQ(f.dest, r.f.dest);
        EXPECT_EQ(f.srcA, r.f.srcA);
        EXPECT_EQ(f.srcB, r.f.srcB);
        EXPECT_EQ(f.srcC, r.f.srcC);
        EXPECT_EQ(f.pair36, r.f.pair36);
        EXPECT_EQ(f.pair38, r.f.pair38);
        EXPECT_EQ(f.pair40, r.f.pair40);
        EXPECT_EQ(f.pair42, r.f.pair42);
        EXPECT_EQ(f.pair44, r.f.pair44);
        EXPECT_EQ(f.srcE, r.f.srcE);
        EXPECT_EQ(f.op, r.f.op);
        EXPECT_EQ(f.pair58, r.f.pair58);
        EXPECT_EQ(f.cls, r.f.cls);
    }
    // The marker bit: bit 60 in classes 0 and 1, bit 62 in classes 8 to 15.
    EXPECT_TRUE(HasMarker(1));
    EXPECT_TRUE(HasMarker(14));
    EXPECT_FALSE(HasMarker(10));
    EXPECT_FALSE(HasMarker(5));
}

// The fields of a word by its class: the dual classes put the second slot's
// operation and the slot select in bits 46-52; the even classes from 4 read
// bits 15-21 as a register, the others as a constant; an operation above 29
// makes bits 8-14 a special destination.
TEST(WordDecoder, ClassesPlaceTheirFields) {
    const auto word = [](uint64_t cls, uint64_t op, uint64_t e, uint64_t a) {
        return Field(cls, 60) | Field(op, 53) | Field(e, 46) | Field(a, 15) | Field(0x7F, 22) | Field(0x7F, 29) |
               Field(33, 8);
    };
    struct Row {
        const char* what;
        uint64_t w;
        uint32_t opA, opB, slotSelect, block, regA, constC, constD, dest, special;
        bool dual;
    };
    const Row rows[] = {
        {"dual class 8", word(8, 1, 26 | (2 << 5), 12), 1, 26, 2, 2, 12, 0x7F, 0x7F, 33, 0x7F, true},
        {"dual class 9", word(9, 0, 3, 40), 0, 3, 0, 0, 0x7F, 40, 40, 33, 0x7F, true},
        {"dual class 13, marked", word(13, 17, 26 | (1 << 5), 41), 17, 26, 1, 1, 0x7F, 41, 41, 33, 0x7F, true},
        {"register form, class 10", word(10, 4, 50, 7), 4, 4, 0, 0, 7, 50, 50, 33, 0x7F, false},
        {"constant form, class 11", word(11, 4, 50, 7), 4, 4, 0, 0, 0x7F, 50, 7, 33, 0x7F, false},
        {"class 4: block 1", word(4, 20, 0, 1), 20, 20, 0, 1, 1, 0, 0, 33, 0x7F, false},
        {"class 5: block 1", word(5, 20, 0, 1), 20, 20, 0, 1, 0x7F, 0, 1, 33, 0x7F, false},
        {"class 6: block 2", word(6, 20, 0, 1), 20, 20, 0, 2, 1, 0, 0, 33, 0x7F, false},
        {"class 7: block 2", word(7, 20, 0, 1), 20, 20, 0, 2, 0x7F, 0, 1, 33, 0x7F, false},
        {"operation 30: a special destination", word(10, 30, 0, 1), 30, 30, 0, 0, 1, 0, 0, 0x7F, 33, false},
        {"operation 29: a destination", word(10, 29, 0, 1), 29, 29, 0, 0, 1, 0, 0, 33, 0x7F, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const DecodedWord d = Decode(r.w);
        EXPECT_EQ(d.dual, r.dual);
        EXPECT_EQ(d.opA, r.opA);
        EXPECT_EQ(d.opB, r.opB);
        EXPECT_EQ(d.slotSelect, r.slotSelect);
        EXPECT_EQ(d.block, r.block);
        EXPECT_EQ(d.regA, r.regA);
        EXPECT_EQ(d.constC, r.constC);
        EXPECT_EQ(d.constD, r.constD);
        EXPECT_EQ(d.dest, r.dest);
        EXPECT_EQ(d.specialDest, r.special);
    }
}

// The halves of the source registers a word reads (1 the low half, 2 the
// high one), by operation, from each slot's selector bits.
TEST(WordDecoder, HalvesReadFollowTheOperationTable) {
    // Pairs hold the first slot's flag in the higher bit.
    const auto word = [](uint64_t cls, uint64_t op, uint64_t p58, uint64_t p44, uint64_t p42, uint64_t p40,
                         uint64_t p38, uint64_t p36) {
        return Field(cls, 60) | Field(op, 53) | Field(p58, 58) | Field(p44, 44) | Field(p42, 42) | Field(p40, 40) |
               Field(p38, 38) | Field(p36, 36) | Field(28, 0) | Field(1, 8) | Field(2, 15) | Field(3, 22) |
               Field(4, 29);
    };
    struct Row {
        const char* what;
        uint64_t w;
        uint32_t c, b, a;  // read halves of bits 29-35, 22-28 and 15-21
    };
    const Row rows[] = {
        {"a move reads its operand by pair 36 when a slot's pair 42 is set", word(10, 20, 0, 0, 2, 0, 0, 2), 0, 0, 3},
        {"a move without pair 42 reads no register", word(10, 20, 3, 0, 0, 3, 3, 3), 0, 0, 0},
        {"the common form: no first register without pair 58", word(10, 4, 0, 0, 0, 3, 3, 0), 0, 2, 0},
        {"the common form: the first register's halves by pair 40", word(10, 4, 3, 0, 0, 1, 0, 0), 3, 1, 0},
        {"operation 5 reads the third by pair 58", word(10, 5, 2, 0, 0, 0, 0, 0), 1, 1, 3},
        {"operation 16 without pair 44 in a slot reads no first or third", word(10, 16, 3, 2, 0, 0, 0, 3), 0, 1, 0},
        {"operation 16 with pair 44 reads both", word(10, 16, 2, 3, 0, 0, 0, 1), 3, 1, 3},
        {"operation 12 of the first slot reads the third instead", word(10, 12, 3, 0, 0, 0, 0, 0), 0, 1, 3},
        {"operation 22 reads the third's low half, in the constant form into bits 29-35's mask",
         word(11, 22, 0, 0, 0, 0, 0, 3), 1, 1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const DecodedWord d = Decode(r.w);
        EXPECT_EQ(d.readHalvesC, r.c);
        EXPECT_EQ(d.readHalvesB, r.b);
        EXPECT_EQ(d.readHalvesA, r.a);
    }
    // A dual word whose first slot does not run 12: the halves go to the
    // first register.
    const uint64_t dual = Field(8, 60) | Field(10, 53) | Field(12, 46) | Field(3, 58) | Field(28, 0) | Field(1, 8);
    EXPECT_NE(Decode(dual).readHalvesC & 2, 0u);
    // Slots written and predicates read: a destination with code 30 writes
    // the second slot; code 12 in block 1 reads p0, p1 and p5.
    EXPECT_EQ(Decode(Field(10, 60) | Field(4, 53) | Field(30, 0) | Field(1, 8)).writeSlots, 2u);
    EXPECT_EQ(Decode(Field(4, 60) | Field(4, 53) | Field(12, 0) | Field(1, 8)).predicatesRead, 0x23u);
    EXPECT_EQ(Decode(Field(10, 60) | Field(30, 53) | Field(28, 0) | Field(1, 8)).writeSlots, 0u);
}

// Rows of the slot and predicate table as its text gives them.
TEST(WordDecoder, SlotAndPredicateTable) {
    constexpr uint32_t P0 = 1, P1 = 2, P2 = 4, P3 = 8, P4 = 16, P5 = 32;
    struct Row {
        uint32_t block, code;
        SlotCondition first, second;
    };
    const Row rows[] = {
        {0, 2, {true, P2, 0}, {true, P2, 0}},
        {0, 6, {false, 0, 0}, {true, P2, 0}},
        {0, 9, {true, P1, 0}, {false, 0, 0}},
        {0, 13, {true, P2, 0}, {true, P3, 0}},
        {0, 14, {true, 0, P0}, {true, 0, P1}},
        {0, 17, {true, 0, P1}, {true, 0, P1}},
        {0, 22, {false, 0, 0}, {true, 0, P2}},
        {0, 26, {true, 0, P2}, {false, 0, 0}},
        {0, 28, {true, 0, 0}, {true, 0, 0}},
        {0, 31, {true, P4, 0}, {true, P5, 0}},
        {1, 3, {true, P3 | P5, 0}, {true, P3 | P5, 0}},
        {1, 29, {true, P5, 0}, {false, 0, 0}},
        {2, 30, {false, 0, 0}, {true, 0, P5}},
        {1, 31, {true, P4, 0}, {true, P5, 0}},
        {2, 31, {true, 0, P4}, {true, 0, P5}},
        {2, 20, {false, 0, 0}, {true, 0, P0 | P5}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "block " << r.block << " code " << r.code);
        const SlotRow s = SlotTable(r.block, r.code);
        const SlotCondition* want[2] = {&r.first, &r.second};
        for (unsigned k = 0; k < 2; ++k) {
            EXPECT_EQ(s.slot[k].runs, want[k]->runs);
            EXPECT_EQ(s.slot[k].need, want[k]->need);
            EXPECT_EQ(s.slot[k].needNot, want[k]->needNot);
        }
        EXPECT_EQ(s.writeSlots, (r.first.runs ? 1u : 0u) | (r.second.runs ? 2u : 0u));
    }
}

TEST(WordDecoder, FlowWordLayout) {
    // A branch of flow opcode 20 to 100 words is written with 96.
    const FlowFields f = Flow(Field(20, 54) | 96);
    EXPECT_EQ(f.op, 20u);
    EXPECT_EQ(f.immediate, 96u);
    EXPECT_EQ(f.unit, 0u);
    // A loop's back branch: condition 0x85 with the mark, 16 words back.
    const uint64_t back = Field(19, 54) | Field(1, 40) | Field(0x85, 32) | 0xFFFFFFF0u;
    const FlowFields g = Flow(back);
    EXPECT_EQ(g.condition, 0x85u);
    EXPECT_EQ(g.mark, 1u);
    EXPECT_EQ(static_cast<int32_t>(g.immediate), -16);
    // The register fields: bits 47-52 and 41-45.
    const FlowFields h = Flow(Field(23, 54) | Field(31, 47) | Field(31, 41));
    EXPECT_EQ(h.ra, 31u);
    EXPECT_EQ(h.rb, 31u);
}

TEST(WordDecoder, ListingLines) {
    EXPECT_NE(ListWord(3, 0).find("zero word"), std::string::npos);
    const std::string flow = ListWord(7, Field(19, 54) | Field(1, 40) | Field(0x85, 32) | 0xFFFFFFF0u);
    EXPECT_NE(flow.find("flow 19"), std::string::npos) << flow;
    EXPECT_NE(flow.find("cond 85 mark"), std::string::npos) << flow;
    const std::string alu = ListWord(0, 0xA29FFF1FFFC41C1Dull);
    EXPECT_NE(alu.find("class 10 op 20"), std::string::npos) << alu;
    EXPECT_NE(alu.find("slots +,-"), std::string::npos) << alu;
    EXPECT_NE(alu.find("d 28"), std::string::npos) << alu;
    const std::string dual = ListWord(1, Field(12, 60) | Field(1, 53) | Field(26, 46) | Field(28, 0));
    EXPECT_NE(dual.find("ops  1|26"), std::string::npos) << dual;
    EXPECT_NE(dual.find("marker"), std::string::npos) << dual;
}

}  // namespace
