// The board's set-up constant store, fed the register writes of each form
// the set-up stage's part writes: constant slots (their two halves under
// one address or two), the fixed vectors of slots 152 to 155, the CPU
// block's entries; and a value with no slot selected.
#include <gtest/gtest.h>

#include <vector>

#include "testbed/board/Sim3dConstants.h"
#include "testbed/board/Sim3dPath.h"

namespace boardconstants {
namespace {

struct W {
    std::uint8_t reg;
    std::uint32_t value;
};

std::vector<std::uint32_t> SlotWords(const tb::Sim3dConstants& c, std::uint32_t slot) {
    std::vector<std::uint32_t> v;
    for (std::uint32_t k = 0; k < 8; ++k) {
        std::uint32_t w = 0xDEAD;
        v.push_back(c.Word(slot, k, &w) ? w : 0xDEAD);
    }
    return v;
}

struct Case {
    const char* name;
    std::vector<W> writes;
    std::uint32_t slot;
    std::vector<std::uint32_t> want;  // 0xDEAD: never written
};

// The slot and half each form lands in: a slot address is 0x80000000 with
// the slot number from bit 5; 0x60-0x63 the low half, 0x64-0x67 the high.
TEST(BoardConstantStore, EachFormOfTheSetUpPartLandsInItsSlotAndHalf) {
    const Case cases[] = {
        // Slot 130's low then high half share one address packet.
        {"one address, both halves",
         {{0x68, 0x80001040}, {0x60, 1}, {0x61, 2}, {0x62, 3}, {0x63, 4}, {0x64, 5}, {0x65, 6}, {0x66, 7}, {0x67, 8}},
         130,
         {1, 2, 3, 4, 5, 6, 7, 8}},
        // The high half alone.
        {"high half alone",
         {{0x68, 0x80001060}, {0x64, 9}, {0x65, 10}, {0x66, 11}, {0x67, 12}},
         131,
         {0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD, 9, 10, 11, 12}},
        // Slot 152: x, y, z of the first vector after the address, then the
        // low half's fourth component with x, y, z of the second, then the
        // high half's fourth.
        {"fixed vectors of slot 152",
         {{0x68, 0x80001300},
          {0x60, 11},
          {0x61, 12},
          {0x62, 13},
          {0x63, 14},
          {0x64, 21},
          {0x65, 22},
          {0x66, 23},
          {0x67, 24}},
         152,
         {11, 12, 13, 14, 21, 22, 23, 24}},
        // Slots 153-155 take two vectors each: the even one with its own
        // address into the low half, the odd one into the high half.
        {"fixed vectors of slot 154",
         {{0x68, 0x80000000u | 154u << 5},
          {0x60, 31},
          {0x61, 32},
          {0x62, 33},
          {0x63, 34},
          {0x64, 41},
          {0x65, 42},
          {0x66, 43},
          {0x67, 44}},
         154,
         {31, 32, 33, 34, 41, 42, 43, 44}},
        // CPU block entry 3 (byte offset 96): its eight words.
        {"CPU block entry",
         {{0x68, 0x80000000u | (32u * 3 & 0x3FE0)},
          {0x60, 0xA0},
          {0x61, 0xA1},
          {0x62, 0xA2},
          {0x63, 0xA3},
          {0x64, 0xA4},
          {0x65, 0xA5},
          {0x66, 0xA6},
          {0x67, 0xA7}},
         3,
         {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}},
        // A later address moves the writes to another slot; the first keeps its values.
        {"a second address",
         {{0x68, 0x80001040}, {0x60, 1}, {0x68, 0x80001060}, {0x60, 2}},
         130,
         {1, 0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD}},
    };
    for (const Case& c : cases) {
        tb::Sim3dConstants store;
        for (const W& w : c.writes) store.Observe(w.reg, w.value);
        EXPECT_EQ(SlotWords(store, c.slot), c.want) << c.name;
        EXPECT_EQ(store.Strays(), 0u) << c.name;
    }
}

// After 0x68 with bit 31 clear (the constants in memory) no slot is
// selected: a value written then lands nowhere, and the next draw is
// refused with that reason instead of drawing with a constant lost.
TEST(BoardConstantStore, AValueWithNoSlotSelectedRefusesTheNextDraw) {
    tb::Sim3dPath path;
    tb::render::RegisterState st;
    st.Apply(0x22, 3);
    for (const W& w : {W{0x68, 0x80001040}, W{0x60, 1}, W{0x68, 0}, W{0x61, 2}}) {
        st.Apply(w.reg, w.value);
        path.Observe(w.reg, w.value);
    }
    EXPECT_EQ(path.Constants().Strays(), 1u);
    std::uint32_t v = 0;
    EXPECT_FALSE(path.Constants().Word(130, 1, &v)) << "the stray value reached no slot";
    EXPECT_EQ(path.Draw(st, 0x23000001, {0, 3}, 0x1000), tb::Sim3dPath::Result::Undrawn);
    EXPECT_NE(path.Reason().find("1 constant value written with no slot selected"), std::string::npos) << path.Reason();
    // Told once: the next draw goes on to its own reason.
    path.Draw(st, 0x23000001, {0, 3}, 0x1000);
    EXPECT_EQ(path.Reason().find("no slot selected"), std::string::npos) << path.Reason();
}

}  // namespace
}  // namespace boardconstants
