// The board's pixel unit in its four-channel mode on short programs: a
// register holds two lanes of two channels, a word's two slots are the two
// channels of a lane, its half selectors choose which channel of the source
// each reads, and its slot code chooses the channels or (through an output
// register's alias code) the lane it writes. The target's pixel arrives in
// registers 24 and 26, and a comparison into destination 64 kills the pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/runtime/GlobalAllocator.h"
#include "shader/program/FixedFragments.h"
#include "testbed/board/Sim3dPixelPass.h"
#include "testbed/shaderunit/BoardUnit.h"
#include "testbed/shaderunit/WordFields.h"
#include "testbed/shaderunit/WordSimulator.h"

namespace {

using wordsim::AsBits;
using wordsim::AsFloat;

// dest = constant register `reg`, a plain move (pairs 40 and 44), each
// channel's word of the constant chosen by its slot's bit of pair 36 (the
// first slot owns the higher bit).
std::uint64_t MoveConstant(std::uint32_t dest, std::uint32_t reg, std::uint32_t pair36, std::uint32_t slot = 28) {
    shadertest::Fields f;
    f.cls = 10, f.op = 20, f.slot = slot, f.dest = dest, f.a = 0x7F, f.e = reg;
    f.p36 = pair36, f.p40 = 3, f.p44 = 3;
    return shadertest::Encode(f);
}
// dest = general register `src`, both slots, each channel its own.
std::uint64_t MoveRegister(std::uint32_t dest, std::uint32_t src) {
    shadertest::Fields f;
    f.cls = 10, f.op = 20, f.slot = 28, f.dest = dest, f.a = src;
    f.p36 = 1, f.p40 = 3, f.p42 = 3, f.p44 = 3;
    return shadertest::Encode(f);
}

// The unit builds its programs from the driver's allocator.
class BoardPixelUnit : public ::testing::Test {
protected:
    void SetUp() override { GlobalAllocator::Acquire(); }
    void TearDown() override { GlobalAllocator::Release(); }

    // Constant registers 0 and 1 hold (0.2, 0.4) and (0.6, 0.8); the
    // target's pixel is (0.1, 0.3, 0.5, 0.7).
    bool Run(const std::vector<std::uint64_t>& words, tb::Sim3dPixelRun* run) {
        run->words = &words;
        run->constant = [](std::uint32_t reg, std::uint32_t* lanes) {
            if (reg > 1) return false;
            lanes[0] = AsBits(reg == 0 ? 0.2f : 0.6f), lanes[1] = AsBits(reg == 0 ? 0.4f : 0.8f);
            return true;
        };
        run->hasDestination = true;
        const float d[4] = {0.1f, 0.3f, 0.5f, 0.7f};
        for (int c = 0; c < 4; ++c) run->destination[c] = AsBits(d[c]);
        return wordsim::BoardPixelUnit()(*run);
    }
    static void ExpectChannels(const tb::Sim3dPixelRun& run, std::uint32_t reg, const float (&want)[4]) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(AsFloat(run.reg[reg][c]), want[c]) << "channel " << c;
    }
};

// A constant's two words reach a lane's two channels as the selectors of the
// word's two slots choose them: the swizzles of a pair (unchanged, first in
// both, second in both, crossed), the same in both lanes.
TEST_F(BoardPixelUnit, EachSlotsHalfSelectorChoosesTheChannelOfAConstantItReads) {
    struct Case {
        std::uint32_t pair36;
        const char* what;
        float lane[2];
    };
    const Case cases[] = {
        {1, "each channel its own word: the pair unchanged", {0.2f, 0.4f}},
        {0, "both channels the first word", {0.2f, 0.2f}},
        {3, "both channels the second word", {0.4f, 0.4f}},
        {2, "the words crossed, as a swizzle .yx writes them", {0.4f, 0.2f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tb::Sim3dPixelRun run;
        ASSERT_TRUE(Run({MoveConstant(17, 0, c.pair36)}, &run)) << run.error;
        ExpectChannels(run, 17, {c.lane[0], c.lane[1], c.lane[0], c.lane[1]});
        EXPECT_EQ(run.written[17], 3u);
    }
}

// A one-slot word writes its channel in both lanes; through the output
// register's alias code it writes both channels of its lane instead.
TEST_F(BoardPixelUnit, AOneSlotWordWritesAChannelOrThroughTheOutputAliasALane) {
    struct Case {
        std::uint32_t slot, dest;
        const char* what;
        float want[4];
        unsigned written;
    };
    const Case cases[] = {
        {29, 19, "first slot, plain register: channel 0 of each lane", {0.6f, 0, 0.6f, 0}, 0},
        {30, 19, "second slot, plain register: channel 1 of each lane", {0, 0.8f, 0, 0.8f}, 0},
        {29, 45, "first slot through the alias of 17: lane 0", {0.6f, 0.8f, 0, 0}, 1},
        {30, 45, "second slot through the alias of 17: lane 1", {0, 0, 0.6f, 0.8f}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tb::Sim3dPixelRun run;
        ASSERT_TRUE(Run({MoveConstant(c.dest, 1, 1, c.slot)}, &run)) << run.error;
        const std::uint32_t reg = c.dest == 45 ? 17 : c.dest;
        ExpectChannels(run, reg, c.want);
        EXPECT_EQ(run.written[reg], c.written);
    }
}

// p0 = (register 17's first channel == constant register `reg`'s first
// word), the comparison of the first slot into the predicates (mask 1), as
// the code generator writes it for an indexed write.
std::uint64_t SetP0IfEqual(std::uint32_t reg) {
    shadertest::Fields f;
    f.cls = 10, f.op = 30, f.slot = 29, f.mode = 4, f.dest = 1, f.b = 17, f.e = reg;
    return shadertest::Encode(f);
}

// A predicated slot code runs each slot under its condition, the element's
// predicates tested alike in both lanes' runs: into a plain register the
// slot's channel of each lane, through the output alias the slot's lane.
// Register 17 holds constant 0 (0.2, 0.4), register 19 constant 0 before
// the predicated move of constant 1 (0.6, 0.8).
TEST_F(BoardPixelUnit, APredicatedSlotCodeWritesWhereItsPredicateHolds) {
    struct Case {
        std::uint32_t compared, slot, dest;
        const char* what;
        float want[4];
    };
    const Case cases[] = {
        {0, 8, 19, "8, p0 holds: channel 0 of each lane", {0.6f, 0.4f, 0.6f, 0.4f}},
        {1, 8, 19, "8, p0 fails: nothing", {0.2f, 0.4f, 0.2f, 0.4f}},
        {0, 4, 19, "4, p0 holds: channel 1 of each lane", {0.2f, 0.8f, 0.2f, 0.8f}},
        {0, 0, 19, "0, p0 holds: both channels", {0.6f, 0.8f, 0.6f, 0.8f}},
        {1, 16, 19, "16, p0 fails: both channels", {0.6f, 0.8f, 0.6f, 0.8f}},
        {0, 24, 19, "24, p0 holds: nothing", {0.2f, 0.4f, 0.2f, 0.4f}},
        {0, 8, 47, "8 through the alias of 19, p0 holds: lane 0", {0.6f, 0.8f, 0.2f, 0.4f}},
        {0, 4, 47, "4 through the alias of 19, p0 holds: lane 1", {0.2f, 0.4f, 0.6f, 0.8f}},
        {1, 4, 47, "4 through the alias of 19, p0 fails: nothing", {0.2f, 0.4f, 0.2f, 0.4f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tb::Sim3dPixelRun run;
        ASSERT_TRUE(Run({MoveConstant(17, 0, 1), MoveConstant(19, 0, 1), SetP0IfEqual(c.compared),
                         MoveConstant(c.dest, 1, 1, c.slot)},
                        &run))
            << run.error;
        ExpectChannels(run, 19, c.want);
    }
}

// The target's pixel: register 24 its red and green, 26 its blue and alpha,
// each in both lanes; the program blends with it by the words the blending fragment
// writes for GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA (source colour in
// registers 16 and 18, here (0.2, 0.4, 0.6, 0.8)).
TEST_F(BoardPixelUnit, TheTargetsPixelFillsRegisters24And26AndTheBlendWordsMixWithIt) {
    tb::Sim3dPixelRun run;
    ASSERT_TRUE(Run({MoveRegister(20, 24), MoveRegister(22, 26)}, &run)) << run.error;
    ExpectChannels(run, 20, {0.1f, 0.3f, 0.1f, 0.3f});
    ExpectChannels(run, 22, {0.5f, 0.7f, 0.5f, 0.7f});

    tb::Sim3dPixelRun blend;
    ASSERT_TRUE(
        Run({MoveConstant(16, 0, 1), MoveConstant(18, 1, 1), 0xA4BFCDC2048C101Cull, 0xA4BFCDC2448D121Cull}, &blend))
        << blend.error;
    // GL 2.0 4.1.8: source x alpha + destination x (1 - alpha), alpha 0.8.
    const float a = 0.8f;
    EXPECT_FLOAT_EQ(AsFloat(blend.reg[16][0]), 0.2f * a + 0.1f * (1 - a));
    EXPECT_FLOAT_EQ(AsFloat(blend.reg[16][1]), 0.4f * a + 0.3f * (1 - a));
    EXPECT_FLOAT_EQ(AsFloat(blend.reg[18][0]), 0.6f * a + 0.5f * (1 - a));
    EXPECT_FLOAT_EQ(AsFloat(blend.reg[18][1]), 0.8f * a + 0.7f * (1 - a));
}

// A comparison into destination 64 kills the pixel when it holds in lane 0's
// first channel: constant 0's first word (0.2) against the target's red
// (0.1), by the hardware comparison codes (0 greater, 2 greater or equal, 3
// less, 4 equal).
TEST_F(BoardPixelUnit, AComparisonIntoDestination64KillsThePixel) {
    struct Case {
        std::uint32_t code;
        bool killed;
    };
    for (const Case& c : {Case{0, true}, Case{2, true}, Case{3, false}, Case{4, false}}) {
        SCOPED_TRACE(c.code);
        shadertest::Fields f;
        f.cls = 10, f.op = 30, f.slot = 28, f.dest = 64, f.b = 24, f.e = 0, f.mode = c.code;
        tb::Sim3dPixelRun run;
        ASSERT_TRUE(Run({shadertest::Encode(f)}, &run)) << run.error;
        EXPECT_EQ(run.killed, c.killed);
    }
}

// Operation 31 into destination 64 (the colour program's test of the
// shader's kill result after the alpha test's operation 30) kills by its
// own comparison and keeps a kill an earlier word made; into a register it
// has no meaning and stops the run.
TEST_F(BoardPixelUnit, ASecondKillComparisonKillsByItselfAndKeepsAnEarlierKill) {
    const auto kill = [](std::uint32_t op, std::uint32_t code, std::uint32_t dest = 64) {
        shadertest::Fields f;
        f.cls = 10, f.op = op, f.slot = 28, f.dest = dest, f.b = 24, f.e = 0, f.mode = code;
        return shadertest::Encode(f);
    };
    struct Case {
        std::uint32_t first, second;  // comparison codes: 0 holds (0.2 > 0.1), 3 does not
        bool killed;
    };
    for (const Case& c : {Case{3, 3, false}, Case{3, 0, true}, Case{0, 3, true}, Case{0, 0, true}}) {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        tb::Sim3dPixelRun run;
        ASSERT_TRUE(Run({kill(30, c.first), kill(31, c.second)}, &run)) << run.error;
        EXPECT_EQ(run.killed, c.killed);
    }
    tb::Sim3dPixelRun run;
    EXPECT_FALSE(Run({kill(31, 0, 4)}, &run));
    EXPECT_NE(run.error.find("operation 31"), std::string::npos) << run.error;
}

// A loop's count reaches the unit as a special register the constant window
// loaded (the word's low byte, the count of passes); the flow words that
// move it read no general register, so the board does not refuse them as
// reads before a write. A special register nothing loaded stops the run,
// and a general register read before any word writes it is refused.
TEST_F(BoardPixelUnit, LoopCountsComeFromTheSpecialRegistersAndFlowWordsReadNoGeneralRegister) {
    // Flow operation 14: flow register 4 takes special register 32's count.
    const std::uint64_t kTakeCount = 0x03900800FFFFFFFFull;
    const std::vector<std::uint64_t> words = {kTakeCount, MoveConstant(17, 0, 1)};
    struct Case {
        bool loaded;
        const char* failure;  // null: the run succeeds
    };
    for (const Case& c : {Case{true, nullptr}, Case{false, "special register 32"}}) {
        SCOPED_TRACE(c.loaded ? "count loaded" : "no count");
        tb::Sim3dPixelRun run;
        run.special = [&](std::uint32_t u, std::uint32_t* v) {
            *v = 0x03030303;
            return c.loaded && u == 0;
        };
        const bool ran = Run(words, &run);
        if (c.failure == nullptr) {
            ASSERT_TRUE(ran) << run.error;
            ExpectChannels(run, 17, {0.2f, 0.4f, 0.2f, 0.4f});
        } else {
            EXPECT_FALSE(ran);
            EXPECT_NE(run.error.find(c.failure), std::string::npos) << run.error;
        }
    }
    tb::Sim3dPixelRun early;
    EXPECT_FALSE(Run({kTakeCount, MoveRegister(17, 5)}, &early));
    EXPECT_NE(early.error.find("word 1 reads register 5 before any word writes it"), std::string::npos) << early.error;
}

// A word of operation 0 writes nothing, whichever slots its code chooses:
// the code generator places two of slot code 0 (both slots under p0)
// before each derivative, and the run goes on past them.
TEST_F(BoardPixelUnit, AWordOfOperation0UnderAnySlotCodeWritesNothing) {
    for (const std::uint32_t slot : {0u, 5u, 12u, 28u, 31u}) {
        SCOPED_TRACE(slot);
        shadertest::Fields f;
        f.cls = 10, f.op = 0, f.slot = slot, f.dest = 17, f.e = 3;
        tb::Sim3dPixelRun run;
        ASSERT_TRUE(Run({MoveConstant(17, 0, 1), shadertest::Encode(f)}, &run)) << run.error;
        ExpectChannels(run, 17, {0.2f, 0.4f, 0.2f, 0.4f});
    }
}

// dest = the derivative of general register `src` (secondary operation 136
// across x or 137 across y), both slots, each channel its own.
std::uint64_t Derivative(std::uint32_t secondary, std::uint32_t dest, std::uint32_t src) {
    shadertest::Fields f;
    f.cls = 8, f.op = 0, f.slot = 28, f.dest = dest, f.c = src, f.e = secondary - 128;
    f.p36 = 1, f.p40 = 1, f.p44 = 3, f.p58 = 3;
    return shadertest::Encode(f);
}

// A program that takes derivatives runs on the fragment's whole quad, each
// derivative the difference of its source to the neighbour's on the
// fragment's row (the right minus the left) or column (the upper minus the
// lower), in every channel, from whichever corner the fragment holds; a
// derivative of a derivative settles in a further round. A program without
// derivatives asks for no neighbour; a quad the pass cannot give stops the
// run with its reason.
TEST_F(BoardPixelUnit, DerivativesAreTheDifferencesAcrossTheFragmentsQuad) {
    // Register 0 (texture unit 0's sample, whose x and y it holds in both
    // lanes) at the quad's four corners: lower left, lower right, upper
    // left, upper right.
    const float sample[4][4] = {{1, 2, 3, 4}, {5, 7, 11, 13}, {2, 5, 3, 9}, {10, 6, 19, 0}};
    const auto fill = [&](tb::Sim3dPixelRun* r, unsigned k) {
        for (int c = 0; c < 4; ++c) r->preload[0][c] = AsBits(sample[k][c]);
        r->preloaded[0] = true;
        r->hasDestination = true;
    };
    const std::vector<std::uint64_t> dsx = {Derivative(136, 17, 0)}, dsy = {Derivative(137, 17, 0)},
                                     dsxy = {Derivative(137, 5, 0), Derivative(136, 17, 5)};
    enum Kind { kAcrossX, kAcrossY, kAcrossXOfAcrossY };
    // The derivative at corner k, channel ch (of the sample's x or y): the
    // fragment's row is k & 2, its column k & 1.
    const auto want = [&](Kind kind, unsigned k, int lanesCh) {
        const int ch = lanesCh & 1;
        const unsigned row = k & 2, column = k & 1;
        switch (kind) {
        case kAcrossX: return sample[row | 1][ch] - sample[row][ch];
        case kAcrossY: return sample[column | 2][ch] - sample[column][ch];
        default: return (sample[3][ch] - sample[1][ch]) - (sample[2][ch] - sample[0][ch]);
        }
    };
    struct Case {
        const std::vector<std::uint64_t>* words;
        Kind kind;
        const char* what;
    };
    for (const Case& c : {Case{&dsx, kAcrossX, "across x"}, Case{&dsy, kAcrossY, "across y"},
                          Case{&dsxy, kAcrossXOfAcrossY, "across x of across y"}})
        for (unsigned corner = 0; corner < 4; ++corner) {
            SCOPED_TRACE(testing::Message() << c.what << ", corner " << corner);
            tb::Sim3dPixelRun run;
            fill(&run, corner);
            run.corner = corner;
            unsigned asked = 0;
            run.quad = [&](unsigned k, tb::Sim3dPixelRun* n) {
                asked |= 1u << k;
                fill(n, k);
                return true;
            };
            ASSERT_TRUE(Run(*c.words, &run)) << run.error;
            EXPECT_EQ(asked, 15u & ~(1u << corner)) << "the three neighbours, once each";
            for (int ch = 0; ch < 4; ++ch)
                EXPECT_EQ(AsFloat(run.reg[17][ch]), want(c.kind, corner, ch)) << "channel " << ch;
        }
    tb::Sim3dPixelRun plain;
    bool asked = false;
    plain.quad = [&](unsigned, tb::Sim3dPixelRun*) { return asked = true; };
    ASSERT_TRUE(Run({MoveConstant(17, 0, 1)}, &plain)) << plain.error;
    EXPECT_FALSE(asked) << "a program without derivatives runs alone";

    tb::Sim3dPixelRun refused;
    fill(&refused, 0);
    refused.quad = [](unsigned, tb::Sim3dPixelRun* n) {
        n->error = "no plane";
        return false;
    };
    EXPECT_FALSE(Run(dsx, &refused));
    EXPECT_NE(refused.error.find("no plane"), std::string::npos) << refused.error;
    tb::Sim3dPixelRun alone;
    fill(&alone, 0);
    EXPECT_FALSE(Run(dsx, &alone)) << "no quad: the derivative is not taken as 0";
    EXPECT_NE(alone.error.find("derivatives"), std::string::npos) << alone.error;

    // The unit that runs one element (the vertex passes' sub-programs) has
    // no quad either: its run stops at the derivative.
    tb::Sim3dRun one;
    one.vertex = false;
    one.words = &dsx;
    one.preloaded[0] = true;
    EXPECT_FALSE(wordsim::BoardUnit()(one));
    EXPECT_NE(one.error.find("derivative 136"), std::string::npos) << one.error;
}

// The driver's raster-operation words (colour write mask, plane mask and
// raster operation fragment) carry out each of GL's sixteen logic
// operations on colours of whole bytes exactly: the source byte and the
// destination's, under the operation's hardware code, give GL's byte in all
// four channels. The constants are the fragment's: its eight pairs, the
// built-in pair (1024, 0) of its register 33 and the pixel program's
// constants 0 and 1.
TEST_F(BoardPixelUnit, TheRasterOperationWordsGiveGLsLogicOperationsOnBytes) {
    // GL's operations in the order of GL_CLEAR to GL_SET, as s and d give
    // them, and their hardware codes.
    using Op = std::uint32_t (*)(std::uint32_t, std::uint32_t);
    static constexpr Op kGl[16] = {
        [](std::uint32_t, std::uint32_t) { return 0u; },
        [](std::uint32_t s, std::uint32_t d) { return s & d; },
        [](std::uint32_t s, std::uint32_t d) { return s & ~d; },
        [](std::uint32_t s, std::uint32_t) { return s; },
        [](std::uint32_t s, std::uint32_t d) { return ~s & d; },
        [](std::uint32_t, std::uint32_t d) { return d; },
        [](std::uint32_t s, std::uint32_t d) { return s ^ d; },
        [](std::uint32_t s, std::uint32_t d) { return s | d; },
        [](std::uint32_t s, std::uint32_t d) { return ~(s | d); },
        [](std::uint32_t s, std::uint32_t d) { return ~(s ^ d); },
        [](std::uint32_t, std::uint32_t d) { return ~d; },
        [](std::uint32_t s, std::uint32_t d) { return s | ~d; },
        [](std::uint32_t s, std::uint32_t) { return ~s; },
        [](std::uint32_t s, std::uint32_t d) { return ~s | d; },
        [](std::uint32_t s, std::uint32_t d) { return ~(s & d); },
        [](std::uint32_t, std::uint32_t) { return 0xFFu; },
    };
    static constexpr std::uint32_t kCode[16] = {1, 9, 5, 13, 3, 11, 7, 15, 2, 10, 6, 14, 4, 12, 8, 16};
    static constexpr std::uint32_t kPairs[8] = {0x38800006u, 0x3FFFF000u, 0x47800000u, 0x477FFF00u,
                                                0x3B800000u, 0x40800000u, 0x37800006u, 0x3FFFF088u};
    const auto constant = [](std::uint32_t reg, std::uint32_t* lanes) {
        if (reg >= 21 && reg <= 28) {
            lanes[0] = lanes[1] = kPairs[reg - 21];
            return true;
        }
        const float pairs[3][2] = {{0.0f, 1.0f}, {1.0f, 0.5f}, {1024.0f, 0.0f}};
        const int k = reg == 0 ? 0 : reg == 1 ? 1 : reg == 33 ? 2 : -1;
        if (k < 0) return false;
        lanes[0] = AsBits(pairs[k][0]), lanes[1] = AsBits(pairs[k][1]);
        return true;
    };
    // Bytes that tell the bits apart, the ends among them.
    static constexpr std::uint32_t kBytes[] = {0, 1, 2, 85, 127, 128, 129, 141, 170, 200, 254, 255};
    int wrong = 0;
    for (std::uint32_t op = 0; op < 16; ++op) {
        FragmentState st{};
        st.auiWriteMask[0] = 15;
        st.bRasterOp = 1;
        st.uiRasterOp = kCode[op];
        GenProgramTemplate30 t;
        MUINT32 reads = 0;
        t.Generate(st, 15, 0, &reads);
        ASSERT_EQ(reads, 1u);
        std::vector<std::uint64_t> words;
        for (MUINT32 i = 0; i < t.m_oSlots.SlotCount(); ++i) words.push_back(t.m_oSlots.Slots()[i].m_ullBits);
        for (std::uint32_t s : kBytes)
            for (std::uint32_t d : kBytes) {
                tb::Sim3dPixelRun run;
                run.words = &words;
                run.constant = constant;
                // The channels differ, so that a lane or half taken for
                // another shows.
                std::uint32_t src[4], dst[4];
                for (int c = 0; c < 4; ++c) {
                    src[c] = c % 2 == 0 ? s : 255 - s, dst[c] = c < 2 ? d : 255 - d;
                    run.preload[16][c] = run.preload[18][c] = AsBits(static_cast<float>(src[c]) / 255.0f);
                    run.destination[c] = AsBits(static_cast<float>(dst[c]) / 255.0f);
                }
                run.preloaded[16] = run.preloaded[18] = run.hasDestination = true;
                ASSERT_TRUE(wordsim::BoardPixelUnit()(run)) << "operation " << op << ": " << run.error;
                // Register 16 leaves red and green, 18 blue and alpha; the
                // target rounds each to its byte.
                for (int c = 0; c < 4; ++c) {
                    const float v = AsFloat(run.reg[c < 2 ? 16 : 18][c < 2 ? c : c - 2]);
                    const auto got = static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
                    const std::uint32_t want = kGl[op](src[c], dst[c]) & 0xFF;
                    if (got != want && ++wrong <= 8)
                        ADD_FAILURE() << "operation " << op << " on " << src[c] << " and " << dst[c] << ", channel "
                                      << c << ": " << got << " not " << want;
                }
            }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
