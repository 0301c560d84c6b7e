// The clip code the link step's fragment computes at the end of every
// fixed-function vertex program, run on the word simulator: for a clip
// position inside or outside each plane of the view volume (GL 2.0 2.11:
// -w <= x, y, z <= w), past the guard band, or not a number, the code
// word holds GL's outcode.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/runtime/GlobalAllocator.h"
#include "shader/hw/HwProgram.h"
#include "shader/program/LinkFragments.h"
#include "testbed/shaderunit/WordSimulator.h"

namespace {

using wordsim::AsBits;
using wordsim::AsFloat;
using wordsim::Pair;

// The fragment's code bits: the view volume's planes two to a coordinate,
// and a position with a component that is not a number.
constexpr uint32_t kRight = 1u << 0, kLeft = 1u << 1, kTop = 1u << 3, kBottom = 1u << 4, kFar = 1u << 6,
                   kNear = 1u << 7, kNotANumber = 1u << 22;

// GL's outcode of a clip position, worked out here in double precision.
uint32_t Outcode(const std::array<float, 4>& c) {
    for (float v : c)
        if (std::isnan(v)) return kNotANumber;
    const double x = c[0], y = c[1], z = c[2], w = c[3];
    return (x > w ? kRight : 0) | (-w > x ? kLeft : 0) | (y > w ? kTop : 0) | (-w > y ? kBottom : 0) |
           (z > w ? kFar : 0) | (-w > z ? kNear : 0);
}

struct ClipCase {
    const char* name;
    std::array<float, 4> clip;
};

// A test of one program, made by the test and destroyed after it.
template <class Case>
class ProgramTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { GlobalAllocator::Acquire(); }
    void TearDown() override {
        if (program != nullptr) HwProgram::Destroy(program);
        GlobalAllocator::Release();
    }
    HwProgram* program = nullptr;
};
using ClipCode = ProgramTest<ClipCase>;

constexpr float kGuard = 479.0f;  // the guard band's bound in x and y, in units of w

// Runs the fragment on the word simulator for the clip position `clip`
// under the user planes `planes` (planes 0 up, one per slot, in clip
// space; none for the view volume alone) and gives the code word the
// program's finishing moves leave in register 33, with its lanes, and the
// distance the plane loop measured for each slot (NaN for none).
void RunCodeWord(HwProgram*& program, const std::array<float, 4>& clip, const std::vector<std::array<float, 4>>& planes,
                 Pair* code, unsigned* lanes, std::vector<float>* distances = nullptr) {
    program = HwProgram::Create();
    ASSERT_NE(program, nullptr);
    // r12 = (x, y), r14 = (z, w), moved from user constant 0.
    for (uint64_t k = 0; k < 2; ++k) {
        const uint64_t move = 28 | (12 + 2 * k) << 8 | 127ull << 15 | 127ull << 22 | 127ull << 29 | 1ull << 36 |
                              3ull << 40 | 3ull << 44 | (40 + k) << 46 | 20ull << 53 | 10ull << 60;
        ASSERT_TRUE(program->AppendInstruction(move));
        ASSERT_TRUE(program->MapConstant(static_cast<MUINT32>(40 + k), static_cast<MUINT32>(k)));
    }
    // The fixed-function vertex program's parameters on the GL side: the
    // z test of the extra word and the planes' mask.
    const MUINT32 mask = (1u << planes.size()) - 1;
    const LinkFragmentParams params = {0, 0, 0, 0, 1, mask, 1, 0, 0};
    GenProgramTemplate177 fragment;
    fragment.Generate(16, 6, 6, 70, 8, params);
    fragment.Emit(program, params);
    // The code word leaves as the output pair of no target, which the
    // program's finishing moves to register 33.
    ASSERT_TRUE(program->AddOutputPair(32, 63, 0xFFFE));
    ASSERT_TRUE(program->NormalizeRegisters());

    wordsim::Environment env;
    env.stage = wordsim::Stage::Vertex;
    env.constant = [&](uint32_t value, Pair* out) {
        const uint32_t constant = value >> 1, half = value & 1;
        std::array<float, 4> v;
        if (constant == 0)
            v = clip;
        else if (constant == 31841)  // the guard band: x, then y, each as (view volume, guard band)
            v = {1, kGuard, 1, kGuard};
        else if (constant >= 31842 && constant < 31842 + planes.size())
            v = planes[constant - 31842];
        else if (constant >= 31851 && constant <= 31855) {
            static constexpr float kPairs[5][2] = {
                {1.00390625f, 1.0078125f}, {1.015625f, 1.03125f}, {1.0625f, 1.125f}, {1.25f, 1.5f}, {127, 128}};
            const float* pair = kPairs[constant - 31851];
            v = {pair[0], pair[1], pair[0], pair[1]};
        } else
            return false;
        out->v[0] = AsBits(v[2 * half]);
        out->v[1] = AsBits(v[2 * half + 1]);
        return true;
    };
    wordsim::WordMachine m(env);
    const HwProgram* list[1] = {program};
    const wordsim::RunResult r = m.Run(list, 1);
    ASSERT_TRUE(r.ok) << r.error << "\n" << wordsim::ListProgram(*program);
    ASSERT_TRUE(m.Register(33, code, lanes));
    if (distances != nullptr) {
        distances->assign(6, std::numeric_limits<float>::quiet_NaN());
        for (uint32_t j = 0; j < 6; ++j) m.PlaneDistance(j, &(*distances)[j]);
    }
}

TEST_P(ClipCode, TheCodeWordIsGlsOutcodeOfThePosition) {
    const ClipCase& c = GetParam();
    Pair code;
    unsigned lanes = 0;
    RunCodeWord(program, c.clip, {}, &code, &lanes);
    if (HasFatalFailure()) return;
    ASSERT_EQ(lanes, 3u);
    // The code word ends as its bits times 2^-23: the fraction of the
    // value in [1, 2) they were gathered in.
    const uint32_t want = Outcode(c.clip);
    EXPECT_EQ(AsFloat(code.v[0]), std::ldexp(float(want), -23))
        << "bits " << std::hex << std::lround(std::ldexp(double(AsFloat(code.v[0])), 23)) << ", GL's " << want;
    // The second lane tests x and y against the guard band instead.
    const uint32_t wantGuard = want == kNotANumber
                                   ? want
                                   : (want & (kFar | kNear)) | (c.clip[0] > kGuard * c.clip[3] ? kRight : 0) |
                                         (-kGuard * c.clip[3] > c.clip[0] ? kLeft : 0) |
                                         (c.clip[1] > kGuard * c.clip[3] ? kTop : 0) |
                                         (-kGuard * c.clip[3] > c.clip[1] ? kBottom : 0);
    EXPECT_EQ(AsFloat(code.v[1]), std::ldexp(float(wantGuard), -23));
}

// The user clip planes' loop of the same fragment: slot j (the j-th
// enabled plane, its (a, b) and (c, d) bound to constants 63684 + 2j and
// 63685 + 2j) sets bit 15 + j of the first lane's code when the position
// lies outside it (GL 2.0 2.11: a x + b y + c z + d w < 0). The planes are
// given in clip space, as the draw-time update packs them.
struct PlaneCase {
    const char* name;
    std::array<float, 4> clip;
    std::vector<std::array<float, 4>> planes;
};

using UserPlaneCode = ProgramTest<PlaneCase>;

// The unit hands the clipper the distance each slot's test compared,
// inside or outside: the clipper cuts where it crosses 0.
TEST_P(UserPlaneCode, EachSlotsBitSaysThePositionLiesOutsideItsPlane) {
    const PlaneCase& c = GetParam();
    Pair code;
    unsigned lanes = 0;
    std::vector<float> distance;
    RunCodeWord(program, c.clip, c.planes, &code, &lanes, &distance);
    if (HasFatalFailure()) return;
    uint32_t want = Outcode(c.clip);
    for (size_t j = 0; j < 6; ++j) {
        if (j >= c.planes.size()) {
            EXPECT_TRUE(std::isnan(distance[j])) << "slot " << j << " was not tested, yet has distance " << distance[j];
            continue;
        }
        const std::array<float, 4>& q = c.planes[j];
        const double d =
            double(q[0]) * c.clip[0] + double(q[1]) * c.clip[1] + double(q[2]) * c.clip[2] + double(q[3]) * c.clip[3];
        const double size = std::fabs(double(q[0]) * c.clip[0]) + std::fabs(double(q[1]) * c.clip[1]) +
                            std::fabs(double(q[2]) * c.clip[2]) + std::fabs(double(q[3]) * c.clip[3]);
        EXPECT_NEAR(distance[j], d, 1e-6 * size) << "slot " << j;
        if (d < 0) want |= 1u << (15 + j);
    }
    EXPECT_EQ(AsFloat(code.v[0]), std::ldexp(float(want), -23))
        << "bits " << std::hex << std::lround(std::ldexp(double(AsFloat(code.v[0])), 23)) << ", GL's " << want;
}

INSTANTIATE_TEST_SUITE_P(
    Planes, UserPlaneCode,
    ::testing::Values(
        // Each term of the plane counts: x, y, z and w alone, and all four.
        PlaneCase{"OutsideByX", {-0.5f, 0.25f, 0, 1}, {{1, 0, 0, 0.25f}}},
        PlaneCase{"InsideByY", {-0.5f, 0.75f, 0, 1}, {{0, 1, 0, -0.5f}}},
        PlaneCase{"OutsideByZAndW", {0, 0, 0.5f, 2}, {{0, 0, -2, 0.25f}}},
        PlaneCase{"AllFourTerms", {0.5f, -0.25f, 0.75f, 1}, {{1, 2, -1, 0.2f}}},
        // Two planes whose slots' bits lie in the two halves of one
        // constant: only the second is crossed.
        PlaneCase{"TheSecondOfTwo", {-0.9f, -0.9f, 0, 1}, {{-0.3f, -1, 0, 0.6f}, {1, 0.5f, 0, 0.2f}}},
        PlaneCase{"TheFirstOfTwo", {-0.9f, -0.9f, 0, 1}, {{1, 0.5f, 0, 0.2f}, {-0.3f, -1, 0, 0.6f}}},
        // Six planes, every other one crossed, outside the view volume too.
        PlaneCase{"SixPlanes",
                  {1.5f, -0.5f, 0.25f, 1},
                  {{-1, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 0.25f}, {0, -1, 0, 1}, {0, 0, -1, 0}, {0, 0, 1, 1}}},
        // On the plane: inside, as GL keeps it.
        PlaneCase{"OnThePlane", {0.5f, 0, 0, 1}, {{-2, 0, 0, 1}}}),
    [](const ::testing::TestParamInfo<PlaneCase>& i) { return std::string(i.param.name); });

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN(), kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Positions, ClipCode,
    ::testing::Values(ClipCase{"Inside", {0.25f, -0.5f, 0.75f, 1}}, ClipCase{"OnTheRightPlane", {2, 0, 0, 2}},
                      ClipCase{"Right", {1.5f, 0, 0, 1}}, ClipCase{"Left", {-3, 0.5f, 0, 2}},
                      ClipCase{"TopAndFar", {0, 2.5f, 2.25f, 2}}, ClipCase{"BottomAndNear", {0.5f, -1.25f, -1.5f, 1}},
                      ClipCase{"BehindTheEye", {0.5f, 0.25f, 1, -1}}, ClipCase{"PastTheGuardBand", {960, -500, 0, 1}},
                      ClipCase{"NotANumber", {kNaN, 0, 0, 1}}, ClipCase{"InfinitelyFar", {0, 0, kInf, 1}},
                      ClipCase{"InfinitelyFarOnTheLeft", {-kInf, 0, 0, 1}}),
    [](const ::testing::TestParamInfo<ClipCase>& i) { return std::string(i.param.name); });

}  // namespace
