// The split that starts the logarithm and exponential sequences (a dual word
// of class 9 or 13 running 20 in both slots) reads the value it splits from
// its SrcC register. The post-link reordering must see that read: the
// lighting program's power computes log2(N.H) from N.H moved into lane 0 of
// a temporary just before the split, and a move sunk below the split left
// the split reading what the temporary held before (log2(0) = -inf and a
// NaN specular term at shininess 0, the wrong power otherwise).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "shader/hw/InstrRecord.h"
#include "tests/shader_common/AllocatorFixture.h"
#include "testbed/shaderunit/ProgramKit.h"
#include "testbed/shaderunit/WordFields.h"
#include "testbed/shaderunit/WordSimulator.h"

namespace {

using shadertest::Decode;
using shadertest::Encode;
using shadertest::Fields;

// Words of the one-light lighting program: the move of N.H (lane 1 of r17)
// into lane 0 of r21, and the logarithm's split of lane 0 of r21 into r19.
constexpr uint64_t kMove = 0xA28AFC3FFFC8951Dull;
constexpr uint64_t kSplit = 0x92850002BFFF931Cull;

// The value (lane 0 of r19) moved into lane 1 of r17, moved on into lane 0
// of r21 and split into r23; r21 holds a stale 8 before.
std::vector<uint64_t> Program() {
    Fields producer = Decode(kMove);
    producer.dest = 17;
    producer.a = 19;
    producer.slot = 30;  // lane 1 only
    producer.p36 = 0;    // both slots read the low half
    Fields split = Decode(kSplit);
    split.dest = 23;
    return {Encode(producer), kMove, Encode(split)};
}

wordsim::Pair RunOnBoard(const std::vector<uint64_t>& words, std::string* error) {
    wordsim::Environment env;
    env.stage = wordsim::Stage::Vertex;
    wordsim::WordMachine m(env);
    wordsim::Pair out{};
    unsigned lanes = 0;
    const auto pair = [](float x, float y) {
        wordsim::Pair p;
        std::memcpy(&p.v[0], &x, 4);
        std::memcpy(&p.v[1], &y, 4);
        return p;
    };
    if (!m.Preload(19, pair(0.25f, 7.0f)) || !m.Preload(21, pair(8.0f, 5.0f))) *error = "preload";
    const wordsim::RunResult r = m.RunWords(words.data(), static_cast<uint32_t>(words.size()));
    if (!r.ok) *error = r.error;
    m.Register(23, &out, &lanes);
    return out;
}

float Lane0(const wordsim::Pair& p) {
    float f;
    std::memcpy(&f, &p.v[0], 4);
    return f;
}

class SplitOrder : public WithAllocator {};

TEST_F(SplitOrder, TheSplitReadsItsSourceRegisterSoTheReorderingKeepsItsWriteBefore) {
    InstrRecord move, split;
    move.Decode(static_cast<MUINT32>(kMove), static_cast<MUINT32>(kMove >> 32));
    split.Decode(static_cast<MUINT32>(kSplit), static_cast<MUINT32>(kSplit >> 32));
    move.Analyze();
    split.Analyze();
    EXPECT_TRUE(split.Reads(21, 1)) << "lane 0 of r21";
    EXPECT_FALSE(InstrRecord::CanSwap(move, split));

    // log2 of the value moved, 0.25: -2, with the words in the order written
    // and after every option of the optimiser that reorders.
    std::string error;
    const std::vector<uint64_t> words = Program();
    ASSERT_EQ(Lane0(RunOnBoard(words, &error)), -2.0f);
    ASSERT_EQ(error, "");
    for (MUINT32 option : {0x12u, 0x13u, 0x53u, 0xF3u, 0xF2u}) {
        SCOPED_TRACE(option);
        ProgramPtr p = NewProgram();
        ASSERT_TRUE(p->DeclareRegister(19, 119, 0) && p->DeclareRegister(21, 121, 0));
        ASSERT_TRUE(p->AddOutputDeclaration(23, 223, 0));
        for (uint64_t w : words) ASSERT_TRUE(p->AppendInstruction(w));
        ASSERT_TRUE(p->Optimize(option));
        EXPECT_EQ(Lane0(RunOnBoard(WordsOf(*p), &error)), -2.0f);
        EXPECT_EQ(error, "");
    }
}

}  // namespace
