// The board's pixel unit on one-word programs: a constant register is given
// as the two channels of a lane, and a word choosing a channel within a lane
// that the unit's two runs cannot hold is refused with its reason.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/runtime/GlobalAllocator.h"
#include "testbed/board/Sim3dPixelPass.h"
#include "testbed/shaderunit/BoardUnit.h"
#include "testbed/shaderunit/WordFields.h"
#include "testbed/shaderunit/WordSimulator.h"

namespace {

using wordsim::AsBits;

// r17 = constant register 1, moved in both slots, each slot's half of the
// constant chosen by its bit of pair 36 (the first slot owns the higher bit).
std::uint64_t MoveConstant(std::uint32_t pair36) {
    shadertest::Fields f;
    f.cls = 10, f.op = 20, f.slot = 28, f.dest = 17, f.a = 0x7F, f.e = 1;
    f.p36 = pair36, f.p40 = 3, f.p44 = 3;  // pairs 40 and 44: a plain move
    return shadertest::Encode(f);
}

struct MoveCase {
    std::uint32_t pair36;
    const char* what;
    bool runs;
};

// The unit builds its programs from the driver's allocator.
class BoardPixelUnit : public ::testing::Test {
protected:
    void SetUp() override { GlobalAllocator::Acquire(); }
    void TearDown() override { GlobalAllocator::Release(); }
};

// Constant register 1 holds (0.2, 0.4): the two channels of a lane.
TEST_F(BoardPixelUnit, AConstantReadOfTheOtherHalfThanItsSlotsIsRefusedAsAChannelMove) {
    const std::uint32_t lo = AsBits(0.2f), hi = AsBits(0.4f);
    const MoveCase cases[] = {
        {1, "each slot its own half: the lane's channels as they stand", true},
        {2, "the halves crossed, as a swizzle .yx writes them", false},
        {0, "both slots the first half", false},
        {3, "both slots the second half", false},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint64_t> words = {MoveConstant(c.pair36)};
        tb::Sim3dPixelRun run;
        run.words = &words;
        run.constant = [&](std::uint32_t reg, std::uint32_t* lanes) {
            if (reg != 1) return false;
            lanes[0] = lo, lanes[1] = hi;
            return true;
        };
        const bool ran = wordsim::BoardPixelUnit()(run);
        ASSERT_EQ(ran, c.runs) << run.error;
        if (c.runs) {
            // Channels 0 and 1 of lane 0, then of lane 1.
            EXPECT_EQ(run.reg[17][0], lo);
            EXPECT_EQ(run.reg[17][1], hi);
            EXPECT_EQ(run.reg[17][2], lo);
            EXPECT_EQ(run.reg[17][3], hi);
            EXPECT_EQ(run.written[17], 3u);
        } else {
            EXPECT_NE(run.error.find("constant register 1"), std::string::npos) << run.error;
            EXPECT_NE(run.error.find("channel move within a lane"), std::string::npos) << run.error;
        }
    }
}

}  // namespace
