// The set-up stage's per-record decisions: set-up codes and primitive
// classes of the primitive and fill modes, points and wide lines, and the
// interpolator descriptors with their input register table.
#include <gtest/gtest.h>

#include <cmath>

#include "shader/setup/SetupDecisions.h"
#include "tests/shader_store/StoreSupport.h"

namespace {

using namespace setup;

struct CodeCase {
    MUINT32 p, front, back;
    bool separate, lastPixel;
    float width;
    MUINT32 code, cls;
    bool points, wide;
};

TEST(SetupDecisions, CodesClassesPointsAndWideLines) {
    const CodeCase cases[] = {
        // Primitive table defaults, solid fill.
        {0, 3, 3, false, false, 1.0f, 97, 0, true, false},
        {5, 3, 3, false, false, 1.0f, 98, 3, false, false},
        {9, 3, 3, false, false, 1.0f, 98, 6, false, false},
        {10, 3, 3, false, false, 1.0f, 98, 7, false, false},
        {13, 3, 3, false, false, 1.0f, 98, 13, false, false},
        // Type 8: class 13 when solid, else 3.
        {8, 3, 3, false, false, 1.0f, 98, 13, false, false},
        {8, 2, 3, false, false, 1.0f, 100, 3, false, false},
        // Triangle list drawn as points: code 97 and points rasterised.
        {5, 1, 3, false, false, 1.0f, 97, 3, true, false},
        // ... as lines at width 2.0: 102, 103 with last pixel, wide.
        {5, 2, 3, false, false, 2.0f, 102, 3, false, true},
        {5, 2, 3, false, true, 2.0f, 103, 3, false, true},
        // A separate back fill mode of points or lines.
        {6, 3, 1, true, false, 1.0f, 97, 4, true, false},
        {6, 3, 2, true, true, 1.0f, 101, 4, false, false},
        {6, 3, 2, true, false, 1.5f, 102, 4, false, true},
        // Without the separate flag the back mode is not used.
        {6, 3, 1, false, false, 1.0f, 98, 4, false, false},
        // Line strip: 1.4 is narrow, 1.5 wide.
        {3, 3, 3, false, false, 1.4f, 100, 2, false, false},
        {3, 3, 3, false, true, 1.4f, 101, 2, false, false},
        {3, 3, 3, false, false, 1.5f, 102, 2, false, true},
        {4, 3, 3, false, true, 1.5f, 103, 2, false, true},
        // A line list never counts as wide, whatever its width or fill.
        {2, 3, 3, false, false, 8.0f, 100, 1, false, false},
        {2, 2, 3, false, true, 8.0f, 101, 1, false, false},
        {11, 3, 3, false, false, 8.0f, 100, 1, false, false},
        // Type 14 is always wide.
        {14, 3, 3, false, false, 1.0f, 102, 1, false, true},
        {14, 3, 3, false, true, 1.0f, 103, 1, false, true},
    };
    for (const CodeCase& c : cases) {
        const Modes m{c.p, c.front, c.back, c.separate, c.lastPixel, false, c.width};
        const CodeAndClass r = PixelRecordCode(m);
        EXPECT_EQ(r.uiCode, c.code) << "p " << c.p << " front " << c.front << " width " << c.width;
        EXPECT_EQ(r.uiClass, c.cls) << "p " << c.p;
        const PointsAndLines pl = ClassifyPointsAndLines(m);
        EXPECT_EQ(pl.bPoints, c.points) << "p " << c.p << " front " << c.front;
        EXPECT_EQ(pl.bWide, c.wide) << "p " << c.p << " width " << c.width;
    }
}

// An element of kind k on register r; `flat` sets bit 0 of the first word.
InputElement Element(MUINT32 k, MUINT32 r, bool flat = false, MUINT32 extra = 0) {
    return InputElement{{extra | k << 13 | (flat ? 1u : 0u), r, 0}};
}

TEST(SetupDecisions, InterpolatorsOfTextureAndColourInputs) {
    // Position-like kind 0 on register 0, colour (kind 1) on 3, two texture
    // coordinates (kinds 5 and 6) on 4 and 3 again, a kind-14 input on 7.
    const InputElement e[] = {Element(0, 0), Element(1, 3), Element(5, 4), Element(6, 3), Element(14, 7)};
    InterpolatorInput in{e, 5, false, false, false, false, 0};
    Interpolators out{};
    ASSERT_TRUE(BuildInterpolators(in, &out));
    // Not rasterising points: the kind-14 input is dropped, nothing is flat.
    ASSERT_EQ(out.uiCount, 4u);
    EXPECT_EQ(out.uiTableCount, 3u);
    EXPECT_EQ(out.aucTable[0], 0);
    EXPECT_EQ(out.aucTable[1], 3);
    EXPECT_EQ(out.aucTable[2], 4);
    // Descriptors 1-3 are colour and texture inputs: counter 3, mask bits 1-3.
    EXPECT_EQ(out.uiPackedInput, 3u | (0xEu << 5));
    // Byte 2: the remapped register (low 4 bits) and the kind.
    EXPECT_EQ((out.auiDescriptor[1] >> 16) & 0xFF, 0x11u);
    EXPECT_EQ((out.auiDescriptor[2] >> 16) & 0xFF, 0x52u);
    EXPECT_EQ((out.auiDescriptor[3] >> 16) & 0xFF, 0x61u);  // register 3 seen before: slot 1
    for (MUINT32 i = 0; i < 4; ++i) EXPECT_EQ(out.auiDescriptor[i] >> 31, 0u);

    // Rasterising points of a point-class primitive: colours and textures flat.
    in.bPoints = in.bPointClass = true;
    ASSERT_TRUE(BuildInterpolators(in, &out));
    ASSERT_EQ(out.uiCount, 5u);  // kind 14 is kept for points
    EXPECT_EQ(out.auiDescriptor[0] >> 31, 0u);
    EXPECT_EQ(out.auiDescriptor[1] >> 31, 1u);
    EXPECT_EQ(out.auiDescriptor[2] >> 31, 1u);
    // Triangles drawn as points: textures interpolate, colours stay flat.
    in.bPointClass = false;
    ASSERT_TRUE(BuildInterpolators(in, &out));
    EXPECT_EQ(out.auiDescriptor[1] >> 31, 1u);
    EXPECT_EQ(out.auiDescriptor[2] >> 31, 0u);
    // Point sprites: texture inputs produce no descriptor at all.
    in.bPointSprite = true;
    ASSERT_TRUE(BuildInterpolators(in, &out));
    EXPECT_EQ(out.uiCount, 3u);
    EXPECT_EQ(out.uiPackedInput, 1u | (0x2u << 5));
    // A unit's sprite bit drops its own texture input only, unless the
    // back faces have their own fill mode.
    in.bPointSprite = false;
    in.uiUnitSpriteBits = 2;  // unit 1: kind 6
    ASSERT_TRUE(BuildInterpolators(in, &out));
    EXPECT_EQ(out.uiCount, 4u);
    in.bSeparateBack = true;
    ASSERT_TRUE(BuildInterpolators(in, &out));
    EXPECT_EQ(out.uiCount, 5u);
}

// A pass without a vertex stage reads its inputs from the vertex streams:
// inputs at other offsets of one stream's element (an interleaved vertex:
// two texture coordinates after the position) take places of their own,
// each with its offset; with a vertex stage one register is one place.
TEST(SetupDecisions, InputsAtOffsetsOfOneStreamTakePlacesOfTheirOwn) {
    const auto at = [](MUINT32 k, MUINT32 offset) { return InputElement{{k << 13, 0, offset}}; };
    const InputElement e[] = {at(5, 4), at(6, 6), at(0, 0)};
    InterpolatorInput in{e, 3, false, false, false, false, 0, true};
    Interpolators out{};
    ASSERT_TRUE(BuildInterpolators(in, &out));
    ASSERT_EQ(out.uiTableCount, 3u);
    for (MUINT32 p = 0; p < 3; ++p) {
        EXPECT_EQ(out.aucTable[p], 0) << p;
        EXPECT_EQ((out.auiDescriptor[p] >> 16) & 15, p) << "descriptor " << p << "'s place";
    }
    EXPECT_EQ(out.aucTableOffset[0], 4);
    EXPECT_EQ(out.aucTableOffset[1], 6);
    EXPECT_EQ(out.aucTableOffset[2], 0);
    in.bStreamOffsets = false;
    ASSERT_TRUE(BuildInterpolators(in, &out));
    EXPECT_EQ(out.uiTableCount, 1u);
    EXPECT_EQ(out.aucTableOffset[0], 0);
}

TEST(SetupDecisions, DescriptorBitsComeFromTheElementWord) {
    // First-word bits 1-9 -> descriptor 0-8, 10-12 -> 9-11, 18-21 -> 12-15,
    // 23-28 -> 24-29, 22 -> 30; a flat input sets bit 31.
    const MUINT32 w0 = 0x3FEu | 0x1C00u | 0x3C0000u | 0x1F800000u | 0x400000u;
    const InputElement e[] = {InputElement{{w0 | 1u, 9, 0}}};
    const InterpolatorInput in{e, 1, false, false, false, false, 0};
    Interpolators out{};
    ASSERT_TRUE(BuildInterpolators(in, &out));
    EXPECT_EQ(out.auiDescriptor[0], 0x1FFu | 0xE00u | 0xF000u | 0x3F000000u | 0x40000000u | 0x80000000u);
    EXPECT_EQ(out.uiPackedInput, 0u);  // kind 0 is not counted
}

TEST(SetupDecisions, TooManyInputsFailTheBuild) {
    InputElement e[25];
    for (MUINT32 i = 0; i < 25; ++i) e[i] = Element(5, i % 8);
    Interpolators out{};
    EXPECT_TRUE(BuildInterpolators(InterpolatorInput{e, 24, false, false, false, false, 0}, &out));
    EXPECT_FALSE(BuildInterpolators(InterpolatorInput{e, 25, false, false, false, false, 0}, &out));
    for (MUINT32 i = 0; i < 17; ++i) e[i] = Element(0, i);
    EXPECT_TRUE(BuildInterpolators(InterpolatorInput{e, 16, false, false, false, false, 0}, &out));
    EXPECT_FALSE(BuildInterpolators(InterpolatorInput{e, 17, false, false, false, false, 0}, &out));
}

// Mode bits of the set-up stage.
constexpr MUINT32 T = kModeTriangle, NS = kModeFrontNotSolid, C = kModeClip, F = kModeFace, B = kModeBias,
                  SB = kModeSeparateBack, P2 = kModeSecondPosition, ID = kModeIdentityRows, O5 = kModeOption5;

struct ChoiceCase {
    MUINT32 modes, p, front, back, cull;
    bool option2;
    MUINT32 first, second, fallback;
};

TEST(SetupPrograms, FirstSecondAndFallbackPrograms) {
    const ChoiceCase cases[] = {
        // Separate back fill modes.
        {T | SB, 5, 3, 3, 3, false, 49, 38, 56},
        {T | SB | C, 5, 3, 3, 3, false, 50, 38, 56},
        {T | SB | C | P2, 5, 3, 1, 3, false, 52, 38, 56},
        {T | SB | C | P2, 5, 3, 2, 3, false, 51, 38, 56},
        // Lines and points.
        {0, 3, 3, 3, 3, false, 41, 38, 55},
        {C, 3, 3, 3, 3, false, 43, 38, 55},
        {ID, 2, 3, 3, 3, false, 44, 38, 55},
        {0, 0, 3, 3, 3, false, 46, 38, 55},
        // Solid triangles.
        {T, 5, 3, 3, 3, false, 0, 38, 55},
        {T | C, 5, 3, 3, 3, false, 4, 38, 55},
        {T | C | P2, 5, 3, 3, 3, false, 5, 38, 55},
        // Triangles drawn as lines or points, with and without face state.
        {T | NS, 5, 2, 3, 3, false, 9, 38, 55},
        {T | NS | F | C, 5, 2, 3, 3, false, 18, 38, 56},
        {T | NS, 5, 1, 3, 3, false, 28, 38, 55},
        {T | NS | C, 5, 1, 3, 3, false, 29, 38, 55},
        {T | NS | F | C | P2, 5, 1, 3, 3, false, 32, 38, 56},
        {T | NS | F, 5, 1, 3, 3, false, 30, 38, 56},
        // Direct depth bias: second program 36.
        {T | NS | B, 5, 2, 3, 3, false, 23, 36, 56},
        {T | NS | B | ID, 5, 2, 3, 3, false, 26, 36, 56},
        {T | NS | B | C, 5, 1, 3, 3, false, 34, 36, 56},
        // Cull mode 1 with a line front fill: 40, or 39 with the first + 1.
        {T | NS | F, 5, 2, 3, 1, false, 14, 40, 56},
        {T | NS | F | O5, 5, 2, 3, 1, false, 15, 39, 56},
        // The set's option bit 2 keeps 38; option bit 5 then shifts both.
        {T | NS | F | O5, 5, 2, 3, 1, true, 15, 39, 56},
        {T | O5, 5, 3, 3, 3, false, 1, 39, 55},
        {T | NS | B | O5, 5, 1, 3, 3, false, 34, 37, 56},
    };
    for (const ChoiceCase& c : cases) {
        const ProgramChoice r = ChooseSetupPrograms(c.modes, c.p, c.front, c.back, c.cull, c.option2);
        EXPECT_EQ(r.uiFirst, c.first) << "modes " << c.modes << " p " << c.p << " front " << c.front;
        EXPECT_EQ(r.uiSecond, c.second) << "modes " << c.modes << " cull " << c.cull;
        EXPECT_EQ(r.uiFallback, c.fallback) << "modes " << c.modes;
    }
}

TEST(SetupPrograms, PointSizesInFixedPointWithTheirSign) {
    struct Case {
        float size, lo, hi;
        MUINT32 fixed;
        float sign;
    };
    const Case cases[] = {
        {3.3f, 1.0f, 64.0f, 53, -1.0f},
        {3.0f, 1.0f, 64.0f, 48, -1.0f},
        {2.0f, 1.0f, 64.0f, 32, 1.0f},
        {1.5f, 1.0f, 64.0f, 24, 1.0f},
        // Limits: below the minimum, above the maximum, a maximum over 8192,
        // a minimum not above 0, and a size that is not a number.
        {0.5f, 1.0f, 64.0f, 16, -1.0f},
        {100.0f, 1.0f, 64.0f, 1024, 1.0f},
        {1e6f, 1.0f, 1e9f, 8192 * 16, 1.0f},
        {-3.0f, -1.0f, 64.0f, 0, 1.0f},
        {NAN, 2.0f, 4.0f, 64, 1.0f},
    };
    for (const Case& c : cases) {
        const PointSize r = FixPointSize(c.size, c.lo, c.hi);
        EXPECT_EQ(r.uiFixed, c.fixed) << c.size;
        EXPECT_EQ(r.uiFixed >> 4, c.fixed >> 4);
        EXPECT_EQ(r.fSign, c.sign) << c.size;
    }
    EXPECT_EQ(FixPointSize(1.0f, -1.0f, 1e9f).fLo, 0.0f);
    EXPECT_EQ(FixPointSize(1.0f, -1.0f, 1e9f).fHi, 8192.0f);
    EXPECT_EQ(ClampLineWidth(NAN), 8192.0f);
    EXPECT_EQ(ClampLineWidth(9000.0f), 8192.0f);
    EXPECT_EQ(ClampLineWidth(-2.0f), 0.0f);
}

TEST(SetupPrograms, FillCodesAndGuardBandExponents) {
    EXPECT_EQ(FillModeCode(2, 1.0f, false), 1u);
    EXPECT_EQ(FillModeCode(2, 1.0f, true), 2u);
    EXPECT_EQ(FillModeCode(2, 1.5f, false), 3u);
    EXPECT_EQ(FillModeCode(2, 1.5f, true), 4u);
    EXPECT_EQ(FillModeCode(3, 9.0f, true), 0u);
    EXPECT_EQ(FillModeCode(1, 1.0f, false), 5u);
    EXPECT_EQ(FillModeCode(0, 1.0f, false), 0xFFFFFFFFu);
    const MUINT32 n[] = {0, 1, 2, 3, 4, 7, 8, 1024, 1u << 9, 1u << 31};
    const MUINT32 e[] = {7, 7, 0, 0, 1, 1, 2, 1, 0, 6};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(GuardBandExponent(n[i]), e[i]) << n[i];
}

TEST(SetupPrograms, CodeLayoutFallsBackWhenThePairIsTooLarge) {
    storetest::LiveAllocator live;
    ProgramFragmentLibrary lib;
    auto give = [&](MUINT32 k, std::initializer_list<MUINT32> bytes) {
        for (MUINT32 b : bytes) ASSERT_TRUE(lib.m_avFragments[k].Append(FragmentRef{nullptr, b}));
    };
    give(0, {1024, 1024});  // 2048 bytes
    give(38, {1536});
    give(55, {800});
    give(56, {2048, 1032});
    CodeLayout out{};
    // 2048 + 1536 passes 3071: the fallback 55 takes the first program's place.
    ASSERT_TRUE(LayOutSetupCode(ProgramChoice{0, 38, 55}, lib, &out));
    EXPECT_EQ(out.uiFirst, 55u);
    EXPECT_EQ(out.uiFirstUnits, 0u);
    EXPECT_EQ(out.uiSecondUnits, 100u);
    EXPECT_EQ(out.uiTotal, 2336u);  // 800 + 1536 = 2336, a multiple of 32
    // A pair that fits is kept; the total is rounded up to 32 bytes.
    give(40, {8});
    ASSERT_TRUE(LayOutSetupCode(ProgramChoice{0, 40, 55}, lib, &out));
    EXPECT_EQ(out.uiFirst, 0u);
    EXPECT_EQ(out.uiSecondUnits, 256u);
    EXPECT_EQ(out.uiTotal, 2080u);
    // Even the fallback does not fit: no layout, and no endless retry.
    EXPECT_FALSE(LayOutSetupCode(ProgramChoice{0, 38, 56}, lib, &out));
}

}  // namespace
