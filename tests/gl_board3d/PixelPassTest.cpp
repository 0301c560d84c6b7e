// The board's pixel pass on a small board memory of its own: vertices in
// two planes (colour, window position), the fixed-function colour program's
// words, the word simulator's pixel-stage model, a 32 x 32 linear target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/runtime/GlobalAllocator.h"
#include "testbed/board/Sim3dPixelPass.h"
#include "testbed/shaderunit/BoardUnit.h"

namespace {

// A move of both slots of register `source` into register 17:
// 0xA2803F1FFFC0189C moves register 0 into 24; its bits 15-21 name the
// source, bits 8-14 the destination.
std::uint64_t MoveInto17(std::uint64_t source) {
    return (0xA2803F1FFFC0189Cull & ~(0x7Full << 15) & ~(0x7Full << 8)) | source << 15 | 17ull << 8;
}
// The same move through the colour output's alias code 45, of one slot
// (bits 0-4): the first (29) writes the colour's red and green, the second
// (30) its blue and alpha, as the driver's programs end.
std::uint64_t MoveIntoColourHalf(std::uint64_t source, unsigned half) {
    return (MoveInto17(source) & ~(0x7Full << 8) & ~0x1Full) | 45ull << 8 | (half == 0 ? 29u : 30u);
}

constexpr std::uint32_t kSide = 32, kBase = 0x10000, kColour = kBase, kPosition = kBase + 0x100, kBlock = kBase + 0x200,
                        kTarget = kBase + 0x400, kDepthBuffer = kTarget + kSide * kSide * 4;

// Calls check(k, nx, nrow, theirs) for each neighbour k of the fragment
// at column x and window row y in its 2x2 quad: the neighbour's column,
// target row and input 68. False, the run's error set, when the board
// gives no neighbour.
template <class Check>
bool ForEachNeighbour(tb::Sim3dPixelRun& run, std::int64_t x, std::int64_t y, Check&& check) {
    for (unsigned k = 0; k < 4; ++k) {
        if (k == run.corner) continue;
        tb::Sim3dPixelRun n;
        std::uint32_t theirs[4];
        if (!run.quad(k, &n) || !n.input(68, theirs)) {
            run.error = "no neighbour " + std::to_string(k) + ": " + n.error;
            return false;
        }
        check(k, (x & ~1) + (k & 1), std::int64_t{tb::Sim3dPixelPass::kRows} - 1 - ((y & ~1) + (k >> 1)), theirs);
    }
    return true;
}

// Where the fragment of a run lies when its input 68, the colour, is
// (x / 32, row / 32) at window column x and target row `row`, as the quad
// tests colour their primitives: its column, target row and row in GL's
// window (counted up). False when the run gives no input 68.
bool OwnPlace(tb::Sim3dPixelRun& run, std::int64_t* x, std::int64_t* row, std::int64_t* y) {
    std::uint32_t own[4];
    if (!run.input(68, own)) return false;
    *x = std::lround(std::bit_cast<float>(own[0]) * 32 - 0.5f);
    *row = std::lround(std::bit_cast<float>(own[1]) * 32 - 0.5f);
    *y = std::int64_t{tb::Sim3dPixelPass::kRows} - 1 - *row;
    return true;
}

class PixelPass : public ::testing::Test {
public:
    void SetUp() override {
        GlobalAllocator::Acquire();
        memory_.assign(kDepthBuffer - kBase + kSide * kSide * 4, 0);
        // The viewport of the set-up's constant block: scales 16, -16, centre 16, 16.
        const float vp[8] = {16, -16, 0.5f, 0, 16, 16, 0.5f, 0};
        std::memcpy(At(kBlock, 32), vp, 32);
        st_ = tb::render::RegisterState{};
        st_.Apply(0xB0, kTarget);
        st_.Apply(0xB1, 102u << 25 | kSide);
        st_.Apply(0xF5, 0), st_.Apply(0xC4, 0);
        st_.Apply(0xF6, kSide << 16 | kSide), st_.Apply(0xC5, kSide << 16 | kSide);
        st_.Apply(0x22, 0x2103);
        st_.Apply(0x6C, kBlock);
    }
    void TearDown() override { GlobalAllocator::Release(); }

    std::uint8_t* At(std::uint32_t a, std::uint32_t n) {
        return a >= kBase && a - kBase <= memory_.size() && memory_.size() - (a - kBase) >= n ? &memory_[a - kBase]
                                                                                              : nullptr;
    }
    // Vertex v: window x, y (rows from the top), depth and clip w; its colour.
    void Vertex(std::uint32_t v, float x, float y, float z, float w, const float rgba[4]) {
        const float p[4] = {x, y, z, w};
        std::memcpy(At(kPosition + 16 * v, 16), p, 16);
        std::memcpy(At(kColour + 16 * v, 16), rgba, 16);
    }
    // The depth buffer's element of pixel (x, row from the top): depth in
    // bits 8-31, stencil in bits 0-7.
    std::uint32_t DepthAt(std::uint32_t x, std::uint32_t row) {
        std::uint32_t w;
        std::memcpy(&w, At(kDepthBuffer + 4 * (row * kSide + x), 4), 4);
        return w;
    }
    // Target pixel (x, row from the top) as blue, green, red, alpha bytes.
    const std::uint8_t* Pixel(std::uint32_t x, std::uint32_t row) { return At(kTarget + 4 * (row * kSide + x), 4); }
    // The target's red channel, row by row, after one triangle is drawn.
    std::vector<int> DrawnRed() {
        std::string why;
        std::uint64_t n = 0;
        EXPECT_TRUE(Run({Triangle()}, 2, &why, &n)) << why;
        std::vector<int> red;
        for (std::uint32_t row = 0; row < kSide; ++row)
            for (std::uint32_t x = 0; x < kSide; ++x) red.push_back(Pixel(x, row)[2]);
        return red;
    }

    bool Run(const std::vector<tb::Sim3dAssembly::Primitive>& prims, std::uint32_t last, std::string* why,
             std::uint64_t* fragments,
             std::vector<tb::Sim3dPixelPass::Input> inputs = {{0, 1, false, 0x688}, {1, 0, false, 0x688}},
             tb::Sim3dPixelUnit unit = wordsim::BoardPixelUnit()) {
        const std::vector<tb::Sim3dPixelPass::Element> elements = {{kColour, 0x100, 16}, {kPosition, 0x100, 16}};
        const tb::Sim3dAssembly::Access at = [this](std::uint32_t a, std::uint32_t n) { return At(a, n); };
        return tb::Sim3dPixelPass::Run(
            st_, prims, 0, last, elements, inputs, words_, unit, [](std::uint32_t, std::uint32_t*) { return false; },
            at, 0, why, fragments);
    }
    // Draws Triangle() from `elements` through the input table `inputs`,
    // sampling through `units` (and the auxiliary units `links`, or none),
    // with the program in words_ and no constants: false, the board's reason
    // in *why, when it refuses the pass.
    bool RunSampling(const std::vector<tb::Sim3dPixelPass::Element>& elements,
                     const std::vector<tb::Sim3dPixelPass::Input>& inputs, const tb::Sim3dTextureUnits& units,
                     std::string* why, const tb::Sim3dLinkUnit* links = nullptr) {
        const tb::Sim3dAssembly::Access at = [this](std::uint32_t a, std::uint32_t n) { return At(a, n); };
        std::uint64_t n = 0;
        return tb::Sim3dPixelPass::Run(
            st_, {Triangle()}, 0, 2, elements, inputs, words_, wordsim::BoardPixelUnit(),
            [](std::uint32_t, std::uint32_t*) { return false; }, at, 0, why, &n, &units, {}, nullptr, nullptr, links);
    }
    // Target pixel (x, row from the top) as red, green, blue, alpha.
    std::vector<int> Rgba(std::uint32_t x, std::uint32_t row) {
        const std::uint8_t* p = Pixel(x, row);
        return {p[2], p[1], p[0], p[3]};
    }
    static tb::Sim3dAssembly::Primitive Triangle() {
        tb::Sim3dAssembly::Primitive p;
        p.kind = tb::Sim3dAssembly::Kind::Triangle, p.count = 3, p.v[0] = 0, p.v[1] = 1, p.v[2] = 2, p.provoking = 2;
        return p;
    }

    std::vector<std::uint8_t> memory_;
    tb::render::RegisterState st_;
    // The pixel program: the fixed-function colour program's set-up of its
    // colour input into register 17.
    std::vector<std::uint64_t> words_ = {0xee003c18be612d9eull, 0xae003c189e602d9dull, 0xa01fc00fffff801cull,
                                         0xa01fc00fffff801cull};
};

const float kRed[4] = {1, 0, 0, 1}, kHalf[4] = {0.5f, 0.25f, 1, 1};

// A triangle's fragments take its colour, each pixel whose centre lies
// inside (GL 2.0 3.5.1), rows counted from the target's top as the vertex
// program leaves them; a pixel outside keeps its value.
TEST_F(PixelPass, ATriangleWritesItsColourAtThePixelsItCovers) {
    // The lower-left half of the square (4, 4) - (20, 20) in target rows.
    Vertex(0, 4, 4, 0.5f, 1, kHalf), Vertex(1, 4, 20, 0.5f, 1, kHalf), Vertex(2, 20, 20, 0.5f, 1, kHalf);
    std::string why;
    std::uint64_t n = 0;
    ASSERT_TRUE(Run({Triangle()}, 2, &why, &n)) << why;
    // 16 x 16 / 2 pixels, the diagonal's centres on one side only.
    EXPECT_NEAR(double(n), 128.0, 16.0);
    const std::uint8_t* in = Pixel(5, 18);
    // Red 0.5 and green 0.25 round to 128 and 64 (GL 2.0 2.14.9).
    EXPECT_EQ((std::vector<int>{in[2], in[1], in[0], in[3]}), (std::vector<int>{128, 64, 255, 255}));
    EXPECT_EQ(Pixel(18, 5)[3], 0) << "above the diagonal";
    EXPECT_EQ(Pixel(2, 2)[3], 0) << "outside the triangle";
}

// A draw that is not a GL device's (register 0xD7 bit 10) has its pixel
// centres at integer window coordinates: it covers what the same triangle
// moved half a pixel right and down covers in GL's window, so pixel (0, 3)
// is covered at its centre (0, 3) and not at GL's (0.5, 3.5).
TEST_F(PixelPass, ADrawOfNoGlDeviceHasItsPixelCentresAtIntegerCoordinates) {
    const auto draw = [&](bool integer, float shift) {
        SetUp();
        if (integer) st_.Apply(0xD7, 1u << 10);
        Vertex(0, -0.5f + shift, 0.2f + shift, 0.5f, 1, kRed), Vertex(1, -0.5f + shift, 3.2f + shift, 0.5f, 1, kRed),
            Vertex(2, 2.8f + shift, 3.2f + shift, 0.5f, 1, kRed);
        return DrawnRed();
    };
    const std::vector<int> integer = draw(true, 0), gl = draw(false, 0), moved = draw(false, 0.5f);
    EXPECT_EQ(integer, moved);
    EXPECT_EQ(integer[3 * kSide + 0], 255) << "centre (0, 3)";
    EXPECT_EQ(gl[3 * kSide + 0], 0) << "centre (0.5, 3.5)";
}

// A pixel program may read an input straight from its direct input
// registers, 68 + 8j (x and y) and 69 + 8j (z and w), instead of setting it
// up from 64 + 8j and 66 + 8j: both give the interpolated value, one half
// to a code. Each program here moves one of them into both halves of
// register 17.
TEST_F(PixelPass, TheDirectInputRegistersHoldTheInterpolatedValue) {
    const float colour[4] = {0.5f, 0.25f, 0.75f, 1};
    Vertex(0, 4, 4, 0.5f, 1, colour), Vertex(1, 4, 20, 0.5f, 1, colour), Vertex(2, 20, 20, 0.5f, 1, colour);
    const struct {
        std::uint64_t code;
        std::vector<int> rgba;
    } cases[] = {{68, {128, 64, 128, 64}}, {69, {191, 255, 191, 255}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        std::fill(memory_.begin() + (kTarget - kBase), memory_.end(), 0);
        words_ = {MoveInto17(c.code)};
        std::string why;
        std::uint64_t n = 0;
        ASSERT_TRUE(Run({Triangle()}, 2, &why, &n)) << why;
        const std::uint8_t* in = Pixel(5, 18);
        EXPECT_EQ((std::vector<int>{in[2], in[1], in[0], in[3]}), c.rgba);
    }
}

// The facing operand (code 123) is the rasteriser's winding: -1.0 on a
// triangle counter-clockwise in GL's window and +1.0 on a clockwise one
// (the driver turns it into GL's facing for the winding GL names): a
// program that writes it as its colour draws the first black and the
// second white.
TEST_F(PixelPass, TheFacingOperandSaysWhichFaceAFragmentShows) {
    words_ = {(0xA2803F1FFFC0189Cull & ~(0x7Full << 15) & ~(0x7Full << 8)) | 123ull << 15 | 17ull << 8};
    for (const bool front : {true, false}) {
        SCOPED_TRACE(front ? "front" : "back");
        std::fill(memory_.begin() + (kTarget - kBase), memory_.end(), 0x55);
        Vertex(0, 4, 4, 0.5f, 1, kRed), Vertex(front ? 1 : 2, 4, 20, 0.5f, 1, kRed),
            Vertex(front ? 2 : 1, 20, 20, 0.5f, 1, kRed);
        std::string why;
        std::uint64_t n = 0;
        ASSERT_TRUE(Run({Triangle()}, 2, &why, &n)) << why;
        const std::uint8_t* in = Pixel(5, 18);
        const int v = front ? 0 : 255;
        EXPECT_EQ((std::vector<int>{in[2], in[1], in[0], in[3]}), (std::vector<int>{v, v, v, v}));
    }
}

// An interpolator descriptor's selectors say which of the element's
// components each component of the input is: the driver exchanges the
// halves of an input whose program reads z and w as its first half
// (selectors z, w, x, y), and the program then finds them there.
TEST_F(PixelPass, AnInputTakesTheComponentsItsDescriptorsSelectorsName) {
    const float colour[4] = {0.5f, 0.25f, 0.75f, 1};
    Vertex(0, 4, 4, 0.5f, 1, colour), Vertex(1, 4, 20, 0.5f, 1, colour), Vertex(2, 20, 20, 0.5f, 1, colour);
    constexpr std::uint32_t kHalvesExchanged = 2 | 3 << 3 | 0 << 6 | 1 << 9;
    std::string why;
    std::uint64_t n = 0;
    ASSERT_TRUE(Run({Triangle()}, 2, &why, &n, {{0, 1, false, kHalvesExchanged}, {1, 0, false, 0x688}})) << why;
    const std::uint8_t* in = Pixel(5, 18);
    EXPECT_EQ((std::vector<int>{in[2], in[1], in[0], in[3]}), (std::vector<int>{191, 255, 128, 64}));
}

// A point of size 3 covers the 3 x 3 square around the pixel centre it
// lies on (GL 2.0 3.3); one whose centre lies outside the viewport is not
// drawn at all, though its square would reach into the window.
TEST_F(PixelPass, APointCoversItsSquareAndOneOutsideTheViewportNothing) {
    st_.Apply(0xF4, 3);
    Vertex(0, 10.5f, 10.5f, 0.5f, 1, kRed), Vertex(1, 32.5f, 12.5f, 0.5f, 1, kRed);
    tb::Sim3dAssembly::Primitive p[2];
    for (std::uint32_t i = 0; i < 2; ++i) p[i].kind = tb::Sim3dAssembly::Kind::Point, p[i].v[0] = p[i].provoking = i;
    std::string why;
    std::uint64_t n = 0;
    ASSERT_TRUE(Run({p[0], p[1]}, 1, &why, &n)) << why;
    EXPECT_EQ(n, 9u);
    for (std::uint32_t row = 8; row <= 12; ++row)
        for (std::uint32_t x = 8; x <= 12; ++x) {
            const bool inside = row >= 9 && row <= 11 && x >= 9 && x <= 11;
            EXPECT_EQ(Pixel(x, row)[2], inside ? 255 : 0) << x << ", " << row;
        }
    EXPECT_EQ(Pixel(31, 12)[2], 0);
}

// The depth test as 0xA8 gives it (bit 0 on, bit 1 writes, bits 2-4 the
// comparison: 2 less, 7 always) against a depth buffer of 24-bit depths
// cleared to 1 (GL 2.0 4.1.5): a nearer triangle replaces a farther one, a
// farther one is rejected, and without writes the stored depth stays. The
// lane mask of 0xAB writes only the bytes its bits name (glColorMask, GL
// 2.0 4.2.2): 0x5555 writes blue and red and keeps green and alpha.
TEST_F(PixelPass, TheDepthTestAndTheLaneMaskFollowTheirRegisters) {
    st_.Apply(0xB8, kDepthBuffer);
    st_.Apply(0xB9, 125u << 25 | kSide);
    for (std::uint32_t i = 0; i < kSide * kSide; ++i) std::memcpy(At(kDepthBuffer + 4 * i, 4), "\x00\xff\xff\xff", 4);
    const auto draw = [&](float z, const float rgba[4]) {
        Vertex(0, 4, 4, z, 1, rgba), Vertex(1, 4, 20, z, 1, rgba), Vertex(2, 20, 20, z, 1, rgba);
        std::string why;
        std::uint64_t n = 0;
        EXPECT_TRUE(Run({Triangle()}, 2, &why, &n)) << why;
    };
    const float kBlue[4] = {0, 0, 1, 1}, kGreen[4] = {0, 1, 0, 1};
    const auto rgba = [&](std::uint32_t x, std::uint32_t row) {
        const std::uint8_t* p = Pixel(x, row);
        return std::vector<int>{p[2], p[1], p[0], p[3]};
    };
    st_.Apply(0xA8, 1u | 2u | 2u << 2);  // less, with writes
    draw(0.5f, kRed);
    draw(0.25f, kBlue);
    draw(0.75f, kGreen);
    EXPECT_EQ(rgba(5, 18), (std::vector<int>{0, 0, 255, 255}));
    // round(0.25 x (2^24 - 1)) = 0x400000, stencil 0.
    EXPECT_EQ(DepthAt(5, 18), 0x40000000u);
    EXPECT_EQ(DepthAt(2, 2), 0xFFFFFF00u) << "outside the triangles";
    st_.Apply(0xA8, 1u | 7u << 2);  // always, no writes
    draw(0.75f, kGreen);
    EXPECT_EQ(rgba(5, 18), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(DepthAt(5, 18), 0x40000000u);

    st_.Apply(0xA8, 0);
    st_.Apply(0xAB, 0x5555);
    std::memcpy(At(kTarget + 4 * (18 * kSide + 5), 4), "\x01\x02\x03\x04", 4);
    draw(0.5f, kHalf);
    EXPECT_EQ(rgba(5, 18), (std::vector<int>{128, 2, 255, 4}));
}

// A primitive with a vertex outside the view volume is clipped to it (GL
// 2.0 2.12) in the clip coordinates that the window position, 1 / w and
// the constant block's viewport give back: the triangle's vertex at window
// depth 1.5 (normalised depth 2) is cut where the depth reaches 1, which
// its barycentric weight 1/2 on the column 12 gives; a line reaching past
// the right side is cut there. The line's size in 0xF4 is its width.
TEST_F(PixelPass, APrimitiveOutsideTheViewVolumeIsClippedToIt) {
    Vertex(0, 4, 4, 0.5f, 1, kRed), Vertex(1, 4, 20, 0.5f, 1, kRed), Vertex(2, 20, 20, 1.5f, 1, kRed);
    std::string why;
    std::uint64_t n = 0;
    ASSERT_TRUE(Run({Triangle()}, 2, &why, &n)) << why;
    // Vertex 2's weight is (x - 4) / 16 at column centre x: at most 1/2 up to column 11.
    for (std::uint32_t x = 4; x < 20; ++x) EXPECT_EQ(Pixel(x, 19)[2], x <= 11 ? 255 : 0) << x;

    SetUp();
    st_.Apply(0x22, 0x2101), st_.Apply(0xF4, 3);
    // From window (4, 10.5) to (48, 10.5): normalised x from -0.75 to 2.
    Vertex(0, 4, 10.5f, 0.5f, 1, kRed), Vertex(1, 48, 10.5f, 0.5f, 1, kRed);
    tb::Sim3dAssembly::Primitive line;
    line.kind = tb::Sim3dAssembly::Kind::Line, line.count = 2, line.v[0] = 0, line.v[1] = 1, line.provoking = 1;
    ASSERT_TRUE(Run({line}, 1, &why, &n)) << why;
    EXPECT_EQ(n, 3u * 28u) << "columns 4 to 31, three rows";
    for (std::uint32_t row = 8; row <= 12; ++row) EXPECT_EQ(Pixel(31, row)[2], row >= 9 && row <= 11 ? 255 : 0);
}

// The colour target's formats as its location word names them: 100 keeps
// red, green, blue and alpha bytes in memory order, 78 a 16-bit word of red
// (bits 11-15), green (5-10) and blue (0-4), 48 one byte of luminance, its
// red. Each channel is the colour's fraction of the field's largest value,
// rounded (GL 2.0 2.14.9: 0.5, 0.25 and 1 give 16, 16 and 31 in 5, 6 and 5
// bits); a pixel outside the triangle keeps its element, and the elements
// are as many bytes apart as the format's element holds.
TEST_F(PixelPass, TheTargetFormatsStoreTheirChannelsInTheirElements) {
    struct Case {
        const char* name;
        std::uint32_t format, bytes;
        std::uint32_t drawn;  // the element inside the triangle, little-endian
    };
    const Case cases[] = {
        {"100, red, green, blue, alpha bytes", 100, 4, 0xFFFF4080u},
        {"78, 5-6-5 bits", 78, 2, 16u << 11 | 16u << 5 | 31u},
        {"48, one byte of luminance", 48, 1, 0x80u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        st_.Apply(0xB1, c.format << 25 | kSide);
        std::memset(At(kTarget, kSide * kSide * 4), 0x5A, kSide * kSide * 4);
        Vertex(0, 4, 4, 0.5f, 1, kHalf), Vertex(1, 4, 20, 0.5f, 1, kHalf), Vertex(2, 20, 20, 0.5f, 1, kHalf);
        const auto element = [&](std::uint32_t x, std::uint32_t row) {
            std::uint32_t v = 0;
            std::memcpy(&v, At(kTarget + c.bytes * (row * kSide + x), c.bytes), c.bytes);
            return v;
        };
        const std::uint32_t untouched = c.bytes == 4 ? 0x5A5A5A5Au : c.bytes == 2 ? 0x5A5Au : 0x5Au;
        std::string why;
        std::uint64_t n = 0;
        ASSERT_TRUE(Run({Triangle()}, 2, &why, &n)) << why;
        EXPECT_EQ(element(5, 18), c.drawn);
        EXPECT_EQ(element(18, 5), untouched) << "above the diagonal";
        EXPECT_EQ(element(6, 18), c.drawn) << "the next element";
        EXPECT_EQ(element(2, 2), untouched) << "outside the triangle";
    }
}

// Pre-transformed vertices come with a constant block whose viewport has
// no extent (both scales 0): no view volume is mapped, so triangles of
// window positions inside the depth range are drawn as they stand, as
// without the block, the draw rectangles bounding them; the one reaching
// past the target's left edge covers the pixels from column 0.
TEST_F(PixelPass, TrianglesUnderAViewportOfNoExtentAreDrawnAsTheyStand) {
    const auto draw = [&](bool block) {
        SetUp();
        if (block)
            std::memset(At(kBlock, 32), 0, 32);
        else
            st_.Apply(0x6C, 0);
        Vertex(0, -4, 4, 1, 1, kRed), Vertex(1, -4, 20, 1, 1, kRed), Vertex(2, 12, 20, 1, 1, kRed);
        return DrawnRed();
    };
    const std::vector<int> unmapped = draw(false), noExtent = draw(true);
    EXPECT_EQ(noExtent, unmapped);
    EXPECT_EQ(noExtent[19 * kSide + 0], 255) << "column 0 of the last row";
    EXPECT_EQ(noExtent[19 * kSide + 10], 255);
    EXPECT_EQ(noExtent[19 * kSide + 12], 0);
    EXPECT_EQ(noExtent[5 * kSide + 1], 0) << "above the diagonal";
}

// Lines and points of pre-transformed vertices come with the same block:
// they too are drawn at their window positions, a point whose square
// reaches past the target's top covering the rows it reaches, where the
// viewport of the block's first form would leave the point out.
TEST_F(PixelPass, LinesAndPointsUnderAViewportOfNoExtentAreDrawnAsTheyStand) {
    std::memset(At(kBlock, 32), 0, 32);
    st_.Apply(0x22, 0x2101), st_.Apply(0xF4, 3);
    Vertex(0, 4, 10.5f, 0.5f, 1, kRed), Vertex(1, 12, 10.5f, 0.5f, 1, kRed), Vertex(2, 20.5f, 0.5f, 0.5f, 1, kRed);
    tb::Sim3dAssembly::Primitive line, point;
    line.kind = tb::Sim3dAssembly::Kind::Line, line.count = 2, line.v[0] = 0, line.v[1] = 1, line.provoking = 1;
    point.kind = tb::Sim3dAssembly::Kind::Point, point.v[0] = point.provoking = 2;
    std::string why;
    std::uint64_t n = 0;
    ASSERT_TRUE(Run({line, point}, 2, &why, &n)) << why;
    EXPECT_EQ(n, 3u * 8u + 3u * 2u) << "columns 4 to 11 of three rows; the point's two rows inside";
    for (std::uint32_t x = 3; x <= 12; ++x) EXPECT_EQ(Pixel(x, 10)[2], x >= 4 && x <= 11 ? 255 : 0) << x;
    for (std::uint32_t x = 18; x <= 22; ++x)
        for (std::uint32_t row = 0; row <= 2; ++row)
            EXPECT_EQ(Pixel(x, row)[2], x >= 19 && x <= 21 && row <= 1 ? 255 : 0) << x << ", " << row;
}

// Two texture units of interpolated coordinates (mode 0, source 0), as a
// masked composite binds them: unit u serves the program's sample u, whose
// coordinates the set-up lists at place u of the input table, whatever
// coordinate set they come from (the composite's first sample is the
// mask's, set 1). The image is 2 x 1, red then green; place 0 reads texel
// 0 and place 1 texel 1. The unit's sample reaches the program as two
// registers, 4u its red and green, 4u + 2 its blue and alpha; the program
// moves them into its colour's halves, straight or crossed (as .barg
// writes them), and each half of the colour is the one the program names.
TEST_F(PixelPass, TextureUnitUSamplesAtTheCoordinatesOfPlaceU) {
    constexpr std::uint32_t kPlane0 = kBase + 0x280, kImage = kBase + 0x300;
    const std::uint8_t texels[8] = {255, 0, 0, 255, 0, 255, 0, 255};  // format 100: red, green, blue, alpha
    std::memcpy(At(kImage, 8), texels, 8);
    tb::Sim3dTextureUnits units;
    for (std::uint32_t u = 0; u < 2; ++u) {
        units.Observe(0xF0, u << 13);
        units.Observe(std::uint8_t(0x70 + u), 3u << 8);  // a two-dimensional sample, coordinate source 0
        units.Observe(0x78, kImage);
        units.Observe(0x79, 100u << 25 | 2);       // linear, 2 texels wide
        units.Observe(0x7A, 0x00010001);           // 1 row
        units.Observe(0x7C, 1u << 22 | 1u << 25);  // nearest, clamped to the edge
        units.Observe(0x7D, 0x1FFu << 19);
        units.Observe(0x87, 0);
    }
    const float place0[4] = {0.25f, 0.5f, 0, 1}, place1[4] = {0.75f, 0.5f, 0, 1};
    for (std::uint32_t v = 0; v < 3; ++v) std::memcpy(At(kPlane0 + 16 * v, 16), place0, 16);
    Vertex(0, 4, 4, 0.5f, 1, place1), Vertex(1, 4, 20, 0.5f, 1, place1), Vertex(2, 20, 20, 0.5f, 1, place1);
    const std::vector<tb::Sim3dPixelPass::Element> elements = {
        {kPlane0, 0x100, 16}, {kColour, 0x100, 16}, {kPosition, 0x100, 16}};
    const std::vector<tb::Sim3dPixelPass::Input> inputs = {
        {0, 6, false, 0xB08}, {1, 5, false, 0xB08}, {2, 0, false, 0x688}};
    const struct {
        std::uint32_t unit;
        bool crossed;
        std::vector<int> rgba;
    } cases[] = {{0, false, {255, 0, 0, 255}},
                 {1, false, {0, 255, 0, 255}},
                 {0, true, {0, 255, 255, 0}},
                 {1, true, {0, 255, 0, 255}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "unit " << c.unit << (c.crossed ? ", crossed" : ""));
        std::fill(memory_.begin() + (kTarget - kBase), memory_.end(), 0);
        const unsigned first = c.crossed ? 1 : 0;
        words_ = {MoveIntoColourHalf(4 * c.unit, first), MoveIntoColourHalf(4 * c.unit + 2, 1 - first)};
        std::string why;
        ASSERT_TRUE(RunSampling(elements, inputs, units, &why)) << why;
        EXPECT_EQ(Rgba(5, 18), c.rgba);
    }
}

// A biased sample (kinds 13 to 15) adds its coordinates' w to the level of
// detail, on top of the unit's own bias (0x7D bits 0-9) and before the
// clamp (GL 2.0 3.8.8). A 4 x 4 image of red texels over a 2 x 2 level of
// green ones, nearest of nearest, sampled across a 16-pixel triangle:
// lambda log2(4 / 16) = -2 before any bias, so level 0 is magnified, and
// a bias of 3 gives lambda 1, the level of 2 x 2.
TEST_F(PixelPass, ABiasedSampleAddsItsWToTheLevelOfDetailBeforeTheClamp) {
    constexpr std::uint32_t kPlane0 = kBase + 0x280, kImage = kBase + 0x300;
    for (std::uint32_t i = 0; i < 16; ++i) {
        const std::uint8_t red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
        std::memcpy(At(kImage + 32 * (i / 4) + 4 * (i % 4), 4), red, 4);  // rows 8 texels apart
        if (i < 4) std::memcpy(At(kImage + 128 + 32 * (i / 2) + 4 * (i % 2), 4), green, 4);
    }
    const struct {
        const char* name;
        std::uint32_t kind;
        float w;
        std::uint32_t lod;  // 0x7D
        bool green;
    } cases[] = {
        {"kind 3 reads no bias", 3, 3, 0x1FFu << 19, false},
        {"kind 13, w 3", 13, 3, 0x1FFu << 19, true},
        {"kind 13, w 1.5 and the unit's 1.5", 13, 1.5f, 0x1FFu << 19 | 48, true},
        {"kind 13, w -1.5 and the unit's 4.5", 13, -1.5f, 0x1FFu << 19 | 144, true},
        {"kind 13, w 2 and the unit's -1", 13, 2, 0x1FFu << 19 | (0x3FFu & std::uint32_t(-32)), false},
        {"kind 13, w 3 clamped to a maximum of 0.5", 13, 3, 16u << 19, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(memory_.begin() + (kTarget - kBase), memory_.end(), 0);
        tb::Sim3dTextureUnits units;
        units.Observe(0xF0, 0);
        units.Observe(0x70, c.kind << 8);
        units.Observe(0x78, kImage);
        units.Observe(0x79, 100u << 25 | 4);                 // linear, 4 texels wide
        units.Observe(0x7A, 1u << 28 | 4);                   // 4 rows, a level below
        units.Observe(0x7C, 1u << 7 | 1u << 22 | 1u << 25);  // nearest of nearest, clamped to the edge
        units.Observe(0x7D, c.lod);
        units.Observe(0x87, 0);
        const float st[3][4] = {{0, 0, 0, c.w}, {0, 1, 0, c.w}, {1, 1, 0, c.w}};
        for (std::uint32_t v = 0; v < 3; ++v) std::memcpy(At(kPlane0 + 16 * v, 16), st[v], 16);
        Vertex(0, 4, 4, 0.5f, 1, kRed), Vertex(1, 4, 20, 0.5f, 1, kRed), Vertex(2, 20, 20, 0.5f, 1, kRed);
        const std::vector<tb::Sim3dPixelPass::Element> elements = {
            {kPlane0, 0x100, 16}, {kColour, 0x100, 16}, {kPosition, 0x100, 16}};
        const std::vector<tb::Sim3dPixelPass::Input> inputs = {
            {0, 6, false, 0x688}, {1, 5, false, 0xB08}, {2, 0, false, 0x688}};
        words_ = {MoveIntoColourHalf(0, 0), MoveIntoColourHalf(2, 1)};
        std::string why;
        ASSERT_TRUE(RunSampling(elements, inputs, units, &why)) << why;
        EXPECT_EQ(Rgba(6, 16), (c.green ? std::vector<int>{0, 255, 0, 255} : std::vector<int>{255, 0, 0, 255}));
    }
}

// A unit's coordinates of constant components (selectors 0.0, 0.0, 0.0,
// 1.0: a coordinate set no stream gives) and the colour share place 0 of
// the input table, as the set-up lists a fixed-function draw's inputs; the
// unit samples texel 0 at (0, 0), and the colour is still the program's
// input 0: its blue and alpha reach the colour's second half beside the
// sample's red and green.
TEST_F(PixelPass, AnInputBesideAUnitsCoordinatesAtOnePlaceStaysTheProgramsOwn) {
    constexpr std::uint32_t kImage = kBase + 0x300;
    const std::uint8_t texels[8] = {255, 0, 0, 255, 0, 255, 0, 255};  // format 100: red, then green
    std::memcpy(At(kImage, 8), texels, 8);
    tb::Sim3dTextureUnits units;
    units.Observe(0xF0, 0);
    units.Observe(0x70, 3u << 8);  // a two-dimensional sample, coordinate source 0
    units.Observe(0x78, kImage);
    units.Observe(0x79, 100u << 25 | 2);
    units.Observe(0x7A, 0x00010001);
    units.Observe(0x7C, 1u << 22 | 1u << 25);
    units.Observe(0x7D, 0x1FFu << 19);
    units.Observe(0x87, 0);
    const float colour[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    Vertex(0, 4, 4, 0.5f, 1, colour), Vertex(1, 4, 20, 0.5f, 1, colour), Vertex(2, 20, 20, 0.5f, 1, colour);
    const std::vector<tb::Sim3dPixelPass::Element> elements = {{kColour, 0x100, 16}, {kPosition, 0x100, 16}};
    const std::vector<tb::Sim3dPixelPass::Input> inputs = {
        {0, 6, false, 0xB24, 8}, {0, 1, false, 0x688, 0}, {1, 0, false, 0x688}};
    words_ = {MoveIntoColourHalf(0, 0), MoveIntoColourHalf(66, 1)};
    std::string why;
    ASSERT_TRUE(RunSampling(elements, inputs, units, &why)) << why;
    EXPECT_EQ(Rgba(5, 18), (std::vector<int>{255, 0, 153, 204}));
}

// A texture unit of computed coordinates (mode 1, source 4) samples where
// auxiliary unit 4 names them: at the fragment's link entry of the set's
// buffer (row x the bounds' width + column, one slot each here), s and t
// its first half. The second half holds other coordinates: a unit that
// read it, or another entry, shows the other texel of the 2 x 2 image.
// An auxiliary unit at rest, one of no buffer and one whose halves give
// no r for a cube map refuse the pass with their reasons.
TEST_F(PixelPass, ATextureUnitOfComputedCoordinatesSamplesAtTheFragmentsLinkEntry) {
    constexpr std::uint32_t kImage = kBase + 0x2800, kLinks = kBase + 0x3000;
    memory_.resize(kLinks - kBase + 16 * kSide * kSide, 0);
    // Format 100, rows 8 texels apart: red at (0, 0), green at (1, 1).
    const std::uint8_t red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
    std::memcpy(At(kImage, 4), red, 4), std::memcpy(At(kImage + 32 + 4, 4), green, 4);
    for (std::uint32_t row = 0; row < kSide; ++row)
        for (std::uint32_t x = 0; x < kSide; ++x) {
            const float near = x < 16 ? 0.25f : 0.75f, far = 1.0f - near;
            const float halves[4] = {near, near, far, far};
            std::memcpy(At(kLinks + 16 * (row * kSide + x), 16), halves, 16);
        }
    const auto units = [&](std::uint32_t kind) {
        tb::Sim3dTextureUnits t;
        t.Observe(0xF0, 0);
        t.Observe(0x70, kind << 8 | 8u | 4u);
        t.Observe(0x78, kImage);
        t.Observe(0x79, 100u << 25 | (kind == 3 ? 0u : 1u << 19) | 2);
        t.Observe(0x7A, 0x00010002);
        t.Observe(0x7C, 1u << 22 | 1u << 25);
        t.Observe(0x7D, 0x1FFu << 19);
        t.Observe(0x87, 0);
        return t;
    };
    // Unit 4: two halves (count field 1) of a set of one slot, halves 0
    // and 1 in the order bits 24-31, 0-7.
    const auto link = [](std::uint32_t control, std::uint32_t address) {
        std::vector<tb::Sim3dLinkUnit> l(8);
        l[4].control = control, l[4].address = address, l[4].links = 1;
        l[4].controlSet = l[4].addressSet = l[4].linksSet = true;
        return l;
    };
    Vertex(0, 4, 4, 0.5f, 1, kRed), Vertex(1, 4, 20, 0.5f, 1, kRed), Vertex(2, 20, 20, 0.5f, 1, kRed);
    const std::vector<tb::Sim3dPixelPass::Element> elements = {{kColour, 0x100, 16}, {kPosition, 0x100, 16}};
    const std::vector<tb::Sim3dPixelPass::Input> inputs = {{0, 1, false, 0x688}, {1, 0, false, 0x688}};
    words_ = {MoveIntoColourHalf(0, 0), MoveIntoColourHalf(2, 1)};
    const auto run = [&](const tb::Sim3dTextureUnits& t, const std::vector<tb::Sim3dLinkUnit>& l, std::string* why) {
        return RunSampling(elements, inputs, t, why, l.data());
    };
    std::string why;
    ASSERT_TRUE(run(units(3), link(1u << 21 | 1u << 24, kLinks), &why)) << why;
    EXPECT_EQ(Rgba(5, 18), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(Rgba(18, 19), (std::vector<int>{0, 255, 0, 255}));
    const struct {
        const char* name;
        std::uint32_t kind, control, address;
        const char* reason;
    } refused[] = {
        {"an auxiliary unit at rest", 3, 0x100, kLinks, "does not read them"},
        {"no buffer", 3, 1u << 21 | 1u << 24, 0, "no link buffer"},
        {"a cube map of two halves", 1, 1u << 21 | 1u << 24, kLinks, "reads r"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        why.clear();
        EXPECT_FALSE(run(units(c.kind), link(c.control, c.address), &why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

// A line's stipple as 0xEE gives it: the pattern in bits 16-31, the repeat
// factor in bits 0-7 (0 for 256). Fragment s along the major axis is drawn
// when bit (s / factor) mod 16 of the pattern is set (GL 2.0 3.4.2).
TEST_F(PixelPass, ALineIsStippledByThePatternAndFactorOfItsWord) {
    struct Case {
        const char* name;
        std::uint32_t word;
        std::uint32_t columns;  // bit x: column x of the 30 drawn
    };
    const Case cases[] = {
        {"unstippled", 0xFFFF0000u, 0x3FFFFFFFu},
        {"eight bits set, factor 2", 0x00FF0002u, 0x0000FFFFu},
        {"one bit set, factor 1: the pattern restarts at fragment 16", 0x00010001u, 0x00010001u},
        {"one bit set, factor 256", 0x00010000u, 0x3FFFFFFFu},
        {"bits 0 and 9 set, factor 3", 0x02010003u, 0x38000007u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        st_.Apply(0x22, 0x2101), st_.Apply(0xEE, c.word);
        Vertex(0, 0, 10.5f, 0.5f, 1, kRed), Vertex(1, 30, 10.5f, 0.5f, 1, kRed);
        tb::Sim3dAssembly::Primitive line;
        line.kind = tb::Sim3dAssembly::Kind::Line, line.count = 2, line.v[0] = 0, line.v[1] = 1, line.provoking = 1;
        std::string why;
        std::uint64_t n = 0;
        ASSERT_TRUE(Run({line}, 1, &why, &n)) << why;
        EXPECT_EQ(n, unsigned(std::popcount(c.columns)));
        for (std::uint32_t x = 0; x < 30; ++x) EXPECT_EQ(Pixel(x, 10)[2], (c.columns >> x & 1) ? 255 : 0) << x;
    }
}

// The stencil test as 0xA8 gives it (bit 5 on; each face's function in the
// depth comparison's codes and its operations on a stencil fail, a depth
// fail and a pass, in the codes 0 keep, 1 replace, 2 invert, 3 zero, 4 and 5
// increment and decrement with wrap, 6 and 7 with saturation) and 0xA9 and
// 0xAA (reference, value mask, write mask), against stencil 0x35 (GL 2.0
// 4.1.5): the reference and the stored value compare under the value mask,
// only the write mask's bits change, and a fragment failing either test
// writes no colour.
TEST_F(PixelPass, TheStencilTestAndItsOperationsFollowTheirRegisters) {
    struct Case {
        const char* name;
        std::uint32_t func, fail, depthFail, pass, ref, valueMask, writeMask;
        bool depthFails;
        std::uint32_t stencil;
        bool written;
    };
    const Case cases[] = {
        {"equal under the value mask, increment on a pass", 1, 0, 0, 6, 0x05, 0x0F, 0xFF, false, 0x36, true},
        {"less fails, inverted in the write mask's bits", 2, 2, 0, 0, 0x40, 0xFF, 0x0F, false, 0x3A, false},
        {"always, the depth test fails: replace", 7, 0, 1, 0, 0x81, 0xFF, 0xFF, true, 0x81, false},
        {"always, decrement with wrap on a pass", 7, 0, 0, 5, 0, 0xFF, 0xFF, false, 0x34, true},
        {"never, zero on a fail", 0, 3, 0, 0, 0, 0xFF, 0xFF, false, 0x00, false},
        {"greater: 0x36 against 0x35, increment with wrap", 4, 0, 0, 4, 0x36, 0xFF, 0xFF, false, 0x36, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        st_.Apply(0xB8, kDepthBuffer);
        st_.Apply(0xB9, 125u << 25 | kSide);
        for (std::uint32_t i = 0; i < kSide * kSide; ++i)
            std::memcpy(At(kDepthBuffer + 4 * i, 4), "\x35\xff\xff\xff", 4);
        std::memset(At(kTarget, kSide * kSide * 4), 0, kSide * kSide * 4);
        const std::uint32_t face = c.func | c.fail << 3 | c.depthFail << 6 | c.pass << 9;
        // The depth test less against depth 1: a fragment at 1 fails it.
        st_.Apply(0xA8, 1u | 2u << 2 | 0x20u | face << 7 | face << 19);
        const std::uint32_t masks = c.ref | c.valueMask << 8 | c.writeMask << 16;
        st_.Apply(0xA9, masks | 2u << 24), st_.Apply(0xAA, masks);
        const float z = c.depthFails ? 1.0f : 0.5f;
        Vertex(0, 4, 4, z, 1, kRed), Vertex(1, 4, 20, z, 1, kRed), Vertex(2, 20, 20, z, 1, kRed);
        std::string why;
        std::uint64_t n = 0;
        ASSERT_TRUE(Run({Triangle()}, 2, &why, &n)) << why;
        EXPECT_EQ(DepthAt(5, 18) & 0xFF, c.stencil);
        EXPECT_EQ(DepthAt(2, 2) & 0xFF, 0x35u) << "outside the triangle";
        EXPECT_EQ(Pixel(5, 18)[2], c.written ? 255 : 0);
    }
}

// Two-sided stencil (0xA8 bit 6): the first face's function, operations
// and masks (0xA8 bits 7-18, 0xA9) hold for triangles clockwise in GL's
// window, on which the facing operand is +1.0, the second face's (bits
// 19-30, 0xAA) for counter-clockwise ones; with bit 6 clear the first
// face's hold for both. Here the first face replaces with 0x0C under the
// write mask 0x0F, the second inverts under 0xF0 where equal to 0x35.
TEST_F(PixelPass, TwoSidedStencilTakesEachFacesStateByTheTrianglesWinding) {
    const std::uint32_t first = 7u | 1u << 9, second = 1u | 2u << 9;
    struct Case {
        const char* name;
        bool twoSided, clockwise;
        std::uint32_t stencil;
    };
    const Case cases[] = {
        {"two-sided, clockwise: the first face", true, true, 0x3C},
        {"two-sided, counter-clockwise: the second face", true, false, 0xC5},
        {"one-sided, clockwise", false, true, 0x3C},
        {"one-sided, counter-clockwise: still the first face", false, false, 0x3C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        st_.Apply(0xB8, kDepthBuffer);
        st_.Apply(0xB9, 125u << 25 | kSide);
        for (std::uint32_t i = 0; i < kSide * kSide; ++i)
            std::memcpy(At(kDepthBuffer + 4 * i, 4), "\x35\xff\xff\xff", 4);
        st_.Apply(0xA8, 0x20u | (c.twoSided ? 0x40u : 0) | first << 7 | second << 19);
        st_.Apply(0xA9, 0x0Cu | 0xFFu << 8 | 0x0Fu << 16 | 2u << 24), st_.Apply(0xAA, 0x35u | 0xFFu << 8 | 0xF0u << 16);
        Vertex(0, 4, 4, 0.5f, 1, kRed), Vertex(c.clockwise ? 2 : 1, 4, 20, 0.5f, 1, kRed),
            Vertex(c.clockwise ? 1 : 2, 20, 20, 0.5f, 1, kRed);
        std::string why;
        std::uint64_t n = 0;
        ASSERT_TRUE(Run({Triangle()}, 2, &why, &n)) << why;
        EXPECT_EQ(DepthAt(5, 18) & 0xFF, c.stencil);
        EXPECT_EQ(DepthAt(2, 2) & 0xFF, 0x35u) << "outside the triangle";
    }
}

// A program that takes derivatives runs on its fragment's 2x2 quad: the
// pass gives the fragment's place in its quad (quads at even window
// coordinates, rows counted up) and its neighbours' runs, their inputs the
// triangle's at their centres, extrapolated on its plane where it does
// not cover them. The colour here is (x / 32, row / 32) at window column x
// and target row `row`, so that each run's input says where it lies.
TEST_F(PixelPass, AFragmentsQuadNeighboursTakeTheTrianglesInputsAtTheirCentres) {
    const float c0[4] = {4 / 32.0f, 4 / 32.0f, 0, 1}, c1[4] = {4 / 32.0f, 20 / 32.0f, 0, 1},
                c2[4] = {20 / 32.0f, 20 / 32.0f, 0, 1};
    Vertex(0, 4, 4, 0.5f, 1, c0), Vertex(1, 4, 20, 0.5f, 1, c1), Vertex(2, 20, 20, 0.5f, 1, c2);
    int runs = 0, outside = 0;
    std::string wrong;
    const tb::Sim3dPixelUnit unit = [&](tb::Sim3dPixelRun& run) {
        std::int64_t x = 0, row = 0, y = 0;
        if (!OwnPlace(run, &x, &row, &y)) return false;
        if (run.corner != unsigned((x & 1) | (y & 1) << 1)) wrong = "the fragment's place in its quad";
        const bool all = ForEachNeighbour(
            run, x, y, [&](unsigned k, std::int64_t nx, std::int64_t nrow, const std::uint32_t* theirs) {
                if (std::fabs(std::bit_cast<float>(theirs[0]) - (nx + 0.5f) / 32) > 1e-5f ||
                    std::fabs(std::bit_cast<float>(theirs[1]) - (nrow + 0.5f) / 32) > 1e-5f)
                    wrong = "neighbour " + std::to_string(k) + " of (" + std::to_string(x) + ", " +
                            std::to_string(row) + ") at (" + std::to_string(std::bit_cast<float>(theirs[0]) * 32) +
                            ", " + std::to_string(std::bit_cast<float>(theirs[1]) * 32) + ")";
                outside += nx > nrow;  // above the triangle's diagonal
            });
        if (!all) return false;
        ++runs;
        run.written[17] = 3;
        return true;
    };
    std::string why;
    std::uint64_t n = 0;
    ASSERT_TRUE(Run({Triangle()}, 2, &why, &n, {{0, 1, false, 0x688}, {1, 0, false, 0x688}}, unit)) << why;
    EXPECT_GT(n, 0u);
    EXPECT_EQ(std::uint64_t(runs), n);
    EXPECT_EQ(wrong, "");
    EXPECT_GT(outside, 0) << "neighbours the triangle does not cover";
}

// On a line and on a point a program that takes derivatives runs on its
// fragment's quad as well: a line's neighbours take its inputs at their
// position along its major axis (the same across it, extrapolated past its
// ends), a point's neighbours its vertex's inputs. The colour is as above
// at the primitive's vertices: (x / 32, row / 32).
TEST_F(PixelPass, AQuadsNeighboursOnLinesAndPointsTakeTheirInputsAlongThePrimitive) {
    struct Case {
        const char* name;
        tb::Sim3dAssembly::Kind kind;
        float x0, y0, x1, y1;  // the vertices' window places (the point: the first)
    };
    const Case cases[] = {
        {"an x-major line", tb::Sim3dAssembly::Kind::Line, 5, 4, 20, 8},
        {"a y-major line going down", tb::Sim3dAssembly::Kind::Line, 6, 22, 10, 3},
        {"a point", tb::Sim3dAssembly::Kind::Point, 9, 13, 9, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const float c0[4] = {c.x0 / 32, c.y0 / 32, 0, 1}, c1[4] = {c.x1 / 32, c.y1 / 32, 0, 1};
        Vertex(0, c.x0, c.y0, 0.5f, 1, c0), Vertex(1, c.x1, c.y1, 0.5f, 1, c1);
        const bool line = c.kind == tb::Sim3dAssembly::Kind::Line;
        const bool xMajor = std::fabs(c.x1 - c.x0) >= std::fabs(c.y1 - c.y0);
        int runs = 0, past = 0;
        std::string wrong;
        const tb::Sim3dPixelUnit unit = [&](tb::Sim3dPixelRun& run) {
            std::int64_t x = 0, row = 0, y = 0;
            if (!OwnPlace(run, &x, &row, &y)) return false;
            const bool all = ForEachNeighbour(
                run, x, y, [&](unsigned k, std::int64_t nx, std::int64_t nrow, const std::uint32_t* theirs) {
                    float want[2] = {c0[0], c0[1]};
                    if (line) {
                        // The neighbour's column (row) centre along the major axis.
                        const double u =
                            xMajor ? (nx + 0.5 - c.x0) / (c.x1 - c.x0) : (nrow + 0.5 - c.y0) / (c.y1 - c.y0);
                        past += u < 0 || u > 1;
                        for (int i = 0; i < 2; ++i) want[i] = float(c0[i] + u * (c1[i] - c0[i]));
                    }
                    for (int i = 0; i < 2; ++i)
                        if (std::fabs(std::bit_cast<float>(theirs[i]) - want[i]) > 1e-5f)
                            wrong = "neighbour " + std::to_string(k) + " of (" + std::to_string(x) + ", " +
                                    std::to_string(row) + ") channel " + std::to_string(i) + ": " +
                                    std::to_string(std::bit_cast<float>(theirs[i]) * 32) + " not " +
                                    std::to_string(want[i] * 32);
                });
            if (!all) return false;
            ++runs;
            run.written[17] = 3;
            return true;
        };
        tb::Sim3dAssembly::Primitive p = Triangle();
        p.kind = c.kind, p.count = line ? 2 : 1, p.provoking = line ? 1 : 0;
        std::string why;
        std::uint64_t n = 0;
        ASSERT_TRUE(Run({p}, line ? 1 : 0, &why, &n, {{0, 1, false, 0x688}, {1, 0, false, 0x688}}, unit)) << why;
        EXPECT_GT(n, 0u);
        EXPECT_EQ(std::uint64_t(runs), n);
        EXPECT_EQ(wrong, "");
        if (line) {
            EXPECT_GT(past, 0) << "neighbours past the line's ends";
        }
        GlobalAllocator::Release();
    }
}

// A pass that hands its fragments' values on through the link buffer (colour
// slot 0 of link mode, one slot an entry) keeps one entry a pixel: two
// triangles that share an edge hand on every fragment, each at its own
// entry; two that overlap would hand on two fragments through one entry,
// and the pass is refused with nothing written. The quads' helper pixels
// (the neighbours a triangle does not cover) hand their values on too, for
// a later pass's differences, but never over an entry a covered fragment
// of the pass hands on to, whichever comes first.
TEST_F(PixelPass, APassThatHandsOnRefusesTwoFragmentsAtOneLinkEntry) {
    const std::uint32_t link = kDepthBuffer + kSide * kSide * 4, bytes = kSide * kSide * 16;
    const auto draw = [&](float shift, std::string* why, std::uint64_t* n, bool both = true) {
        SetUp();
        memory_.resize(memory_.size() + bytes, 0);
        st_.Apply(0xB0, link), st_.Apply(0xB1, 1u << 16 | 1u);
        Vertex(0, 4, 4, 0.5f, 1, kRed), Vertex(1, 4, 20, 0.5f, 1, kRed), Vertex(2, 20, 20, 0.5f, 1, kRed);
        Vertex(3, 4 + shift, 4, 0.5f, 1, kHalf), Vertex(4, 20 + shift, 20, 0.5f, 1, kHalf);
        Vertex(5, 20 + shift, 4, 0.5f, 1, kHalf);
        tb::Sim3dAssembly::Primitive second = Triangle();
        second.v[0] = 3, second.v[1] = 4, second.v[2] = 5, second.provoking = 5;
        if (shift != 0) second.v[1] = 5, second.v[2] = 4;  // a triangle of the other half, moved over the first
        const bool ran = both ? Run({Triangle(), second}, 5, why, n) : Run({Triangle()}, 2, why, n);
        const std::vector<std::uint8_t> entries(memory_.end() - bytes, memory_.end());
        GlobalAllocator::Release();
        return std::make_pair(ran, entries);
    };
    std::string why;
    std::uint64_t n = 0;
    const auto [shared, written] = draw(0, &why, &n);
    ASSERT_TRUE(shared) << why;
    EXPECT_NEAR(double(n), 256.0, 1.0) << "the square's pixels, once each";
    float red = 0;
    std::memcpy(&red, &written[16 * (18 * kSide + 5)], 4);
    EXPECT_EQ(red, 1.0f) << "the first triangle's colour at its entry";
    // (9, 8) lies beside the diagonal in the quad of (8, 9), which the
    // first triangle covers: a helper pixel of it, covered by the second.
    const auto redAt = [](const std::vector<std::uint8_t>& e, std::uint32_t x, std::uint32_t row) {
        float v = 0;
        std::memcpy(&v, &e[16 * (row * kSide + x)], 4);
        return v;
    };
    EXPECT_EQ(redAt(written, 9, 8), 0.5f) << "the second triangle's colour over the first one's helper pixel";
    const auto [alone, helpers] = draw(0, &why, &n, false);
    ASSERT_TRUE(alone) << why;
    EXPECT_EQ(redAt(helpers, 9, 8), 1.0f) << "the first triangle's helper pixel";
    EXPECT_EQ(redAt(helpers, 15, 5), 0.0f) << "a quad the triangle does not reach";
    const auto [overlapping, untouched] = draw(-8, &why, &n);
    EXPECT_FALSE(overlapping);
    EXPECT_NE(why.find("share one link entry"), std::string::npos) << why;
    EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](std::uint8_t b) { return b == 0; }))
        << "no entry written";
}

// What the pass cannot carry out is refused with its reason, and nothing is
// written: not even the fragments shaded before a run the unit stops.
TEST_F(PixelPass, APassTheBoardCannotCarryOutIsRefusedAndWritesNothing) {
    struct Case {
        const char* name;
        std::function<void(PixelPass&, std::vector<tb::Sim3dPixelPass::Input>&, tb::Sim3dPixelUnit&)> change;
        const char* reason;
        bool line = false;  // the draw is the triangle's first edge
        // Of the triangle: the edges and vertices of its polygon it draws,
        // and whether it continues a polygon of an earlier packet.
        std::uint8_t edges = 7;
        bool continued = false;
    };
    const Case cases[] = {
        {"a depth test without a depth buffer", [](PixelPass& t, auto&, auto&) { t.st_.Apply(0xA8, 0x1F); },
         "no depth buffer"},
        {"a depth buffer format not read",
         [](PixelPass& t, auto&, auto&) {
             t.st_.Apply(0xA8, 0x1F), t.st_.Apply(0xB8, kDepthBuffer), t.st_.Apply(0xB9, 5u << 25 | kSide);
         },
         "depth buffer format 5"},
        {"a stencil test without a depth buffer", [](PixelPass& t, auto&, auto&) { t.st_.Apply(0xA8, 0x20); },
         "no depth buffer"},
        {"lane masks that differ between pixels", [](PixelPass& t, auto&, auto&) { t.st_.Apply(0xAB, 0x0FFF); },
         "lane mask 0x0FFF"},
        {"no position",
         [](PixelPass&, auto& in, auto&) {
             in = {{0, 1, false, 0x688}};
         },
         "no interpolator descriptor of the position"},
        {"an input past the streams",
         [](PixelPass&, auto& in, auto&) {
             in.push_back({2, 5, false, 0x688});
         },
         "names input 2 of 2"},
        {"a vertex at w = 0, infinitely far in the window",
         [](PixelPass& t, auto&, auto&) { t.Vertex(2, 1.0f / 0.0f, 20, 0.5f, 1.0f / 0.0f, kRed); },
         "needs clipping, which the pixel pass cannot carry out"},
        {"a vertex outside the view volume without the constant block",
         [](PixelPass& t, auto&, auto&) { t.st_.Apply(0x6C, 0), t.Vertex(1, 4, 20, 1.5f, 1, kRed); },
         "without the set-up's constant block"},
        {"no draw rectangle", [](PixelPass& t, auto&, auto&) { t.st_ = tb::render::RegisterState{}; },
         "no draw rectangle"},
        {"a constant block whose viewport is not a number",
         [](PixelPass& t, auto&, auto&) {
             const float vp[8] = {std::nanf(""), 16, 0.5f, 0, 16, 16, 0.5f, 0};
             std::memcpy(t.At(kBlock, 32), vp, 32);
         },
         "with a viewport that is not a number"},
        {"a target format not written", [](PixelPass& t, auto&, auto&) { t.st_.Apply(0xB1, 5u << 25 | kSide); },
         "colour target format 5"},
        {"a line stipple word with bits 8-15 set", [](PixelPass& t, auto&, auto&) { t.st_.Apply(0xEE, 0x0F0F0103); },
         "bits 8-15 set", true},
        {"a face code above 5 in the constant block's word 7",
         [](PixelPass& t, auto&, auto&) {
             const std::uint32_t word = 6u << 3 | 1u;
             std::memcpy(t.At(kBlock + 28, 4), &word, 4);
             t.st_.Apply(0xF0, 100u << 25), t.st_.Apply(0x22, 0x2106);
         },
         "with a face code above 5"},
        {"a polygon drawn as lines that an earlier packet began",
         [](PixelPass& t, auto&, auto&) { t.st_.Apply(0xF0, 100u << 25), t.st_.Apply(0x22, 0x210D); },
         "continues from an earlier draw packet", false, 6, true},
        {"a unit that stops after some fragments",
         [](PixelPass&, auto&, tb::Sim3dPixelUnit& u) {
             u = [k = 0](tb::Sim3dPixelRun& run) mutable {
                 if (++k > 20) {
                     run.error = "stopped";
                     return false;
                 }
                 return wordsim::BoardPixelUnit()(run);
             };
         },
         "the shader unit stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Vertex(0, 4, 4, 0.5f, 1, kRed), Vertex(1, 4, 20, 0.5f, 1, kRed), Vertex(2, 20, 20, 0.5f, 1, kRed);
        std::vector<tb::Sim3dPixelPass::Input> inputs = {{0, 1, false, 0x688}, {1, 0, false, 0x688}};
        tb::Sim3dPixelUnit unit = wordsim::BoardPixelUnit();
        c.change(*this, inputs, unit);
        tb::Sim3dAssembly::Primitive p = Triangle();
        if (c.line) p.kind = tb::Sim3dAssembly::Kind::Line, p.count = 2, p.provoking = 1;
        p.edges = p.corners = c.edges;
        p.continued = c.continued;
        const std::vector<std::uint8_t> before(memory_.begin() + (kTarget - kBase), memory_.end());
        std::string why;
        std::uint64_t n = 0;
        EXPECT_FALSE(Run({p}, 2, &why, &n, inputs, unit));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_TRUE(std::equal(before.begin(), before.end(), memory_.begin() + (kTarget - kBase)))
            << "the target is untouched";
        GlobalAllocator::Release();
    }
}

}  // namespace
