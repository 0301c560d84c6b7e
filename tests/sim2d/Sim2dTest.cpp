// The simulated board's 2D engine, driven by counted packets written by
// hand: fills and copies with every raster operation, plane masks,
// overlapping copies, tiled surfaces against the driver's address walker,
// tag words and waits, and accesses outside memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "WDDM/Resources/MmSurfDesc.h"
#include "WDDM/Resources/SurfaceAddressWalker.h"
#include "testbed/board/RegisterFile.h"
#include "testbed/board/Sim2dEngine.h"
#include "testbed/board/SimClock.h"
#include "testbed/board/SimEngine.h"

namespace {

constexpr std::uint32_t kMem = 0x100000;
constexpr std::uint32_t kStream = 0x80000;
constexpr std::uint32_t kMemConfig = 0x30000000u | (2u << 19) | 1u;  // cfg 1, bm 2

std::uint32_t Idx(std::uint32_t a, std::uint32_t b = 0x45, std::uint32_t c = 0x45, std::uint32_t d = 0x45) {
    return a | b << 8 | c << 16 | d << 24;
}

struct Board : ::testing::Test {
    tb::RegisterFile regs;
    std::vector<std::uint8_t> mem = std::vector<std::uint8_t>(kMem, 0);
    std::unique_ptr<tb::SimEngine> eng;
    std::vector<std::uint32_t> seg;  // the counted segment being built

    void SetUp() override {
        tb::SimClock::Instance().Reset();
        regs.Poke(0xF04, kMemConfig);
        eng = std::make_unique<tb::SimEngine>(regs, [this](std::uint32_t gpu, std::uint32_t bytes) -> std::uint8_t* {
            return gpu <= mem.size() && mem.size() - gpu >= bytes ? mem.data() + gpu : nullptr;
        });
    }
    void TearDown() override {
        eng.reset();
        tb::SimClock::Instance().Reset();
    }
    // One counted packet of one index dword.
    void P(std::uint32_t index, std::initializer_list<std::uint32_t> data) {
        seg.push_back(static_cast<std::uint32_t>(data.size()));
        seg.push_back(index);
        seg.insert(seg.end(), data);
    }
    // Runs the segment through a call with length words from the main stream.
    void Run() {
        std::memcpy(&mem[kStream + 0x1000], seg.data(), seg.size() * 4);
        const std::uint32_t call[3] = {0x45452D2C, (kStream + 0x1000) | 0,
                                       (kStream + 0x1000 + std::uint32_t(seg.size()) * 4) | 2};
        std::memcpy(&mem[kStream], call, sizeof call);
        regs.Write32(0x400, kStream);
        regs.Write32(0x404, kStream + 12);
        eng->RunNow();
        seg.clear();
    }
    std::uint32_t W(std::uint32_t gpu) const {
        std::uint32_t v;
        std::memcpy(&v, &mem[gpu], 4);
        return v;
    }
    void Put(std::uint32_t gpu, std::uint32_t v) { std::memcpy(&mem[gpu], &v, 4); }

    // Colour target 0: a linear surface of `width` 32-bit pixels per row at `base`.
    void Target(std::uint32_t base, std::uint32_t word1) { P(Idx(0xB0, 0xB1), {base, word1}); }
    void Source(std::uint32_t base, std::uint32_t word1) { P(Idx(0x78, 0x79, 0x7A), {base, word1, 0x10001}); }
    void Window(std::uint32_t value, std::uint32_t mask) {
        P(Idx(0xE6, 0x8F), {0x04000001, 0x80000600});
        P(Idx(0x90, 0x91, 0x92), {value, 0, mask});
    }
};

constexpr std::uint32_t Linear32(std::uint32_t width) { return width | 102u << 25; }

// The 16 operations of two inputs, as the X server names them, reversed.
struct RopRow {
    const char* name;
    std::uint32_t xCode;
    std::function<std::uint32_t(std::uint32_t, std::uint32_t)> f;
};
const RopRow kRops[] = {
    {"clear", 0x0, [](std::uint32_t, std::uint32_t) { return 0u; }},
    {"and", 0x1, [](std::uint32_t s, std::uint32_t d) { return s & d; }},
    {"andReverse", 0x2, [](std::uint32_t s, std::uint32_t d) { return s & ~d; }},
    {"copy", 0x3, [](std::uint32_t s, std::uint32_t) { return s; }},
    {"andInverted", 0x4, [](std::uint32_t s, std::uint32_t d) { return ~s & d; }},
    {"noop", 0x5, [](std::uint32_t, std::uint32_t d) { return d; }},
    {"xor", 0x6, [](std::uint32_t s, std::uint32_t d) { return s ^ d; }},
    {"or", 0x7, [](std::uint32_t s, std::uint32_t d) { return s | d; }},
    {"nor", 0x8, [](std::uint32_t s, std::uint32_t d) { return ~(s | d); }},
    {"equiv", 0x9, [](std::uint32_t s, std::uint32_t d) { return ~(s ^ d); }},
    {"invert", 0xA, [](std::uint32_t, std::uint32_t d) { return ~d; }},
    {"orReverse", 0xB, [](std::uint32_t s, std::uint32_t d) { return s | ~d; }},
    {"copyInverted", 0xC, [](std::uint32_t s, std::uint32_t) { return ~s; }},
    {"orInverted", 0xD, [](std::uint32_t s, std::uint32_t d) { return ~s | d; }},
    {"nand", 0xE, [](std::uint32_t s, std::uint32_t d) { return ~(s & d); }},
    {"set", 0xF, [](std::uint32_t, std::uint32_t) { return 0xFFFFFFFFu; }},
};
std::uint32_t Reverse4(std::uint32_t x) { return (x & 1) << 3 | (x & 2) << 1 | (x & 4) >> 1 | (x & 8) >> 3; }

TEST_F(Board, FillsWithEveryRasterOperationUnderThePlaneMask) {
    const std::uint32_t S = 0x0F0F3355, D = 0x00FF5A5A, mask = 0xFFFF00FF;
    for (const RopRow& r : kRops) {
        SCOPED_TRACE(r.name);
        for (std::uint32_t i = 0; i < 64; ++i) Put(0x1000 + 4 * i, D);
        Target(0x1000, Linear32(16));
        Window(S, mask);
        P(Idx(0xF0), {0x6000000u | Reverse4(r.xCode)});  // a fill
        P(Idx(0xF3), {1 | 1 << 16});                     // origin (1, 1)
        P(Idx(0xFC), {2 | 2 << 16});                     // 2 x 2
        Run();
        ASSERT_FALSE(eng->Faulted());
        const std::uint32_t want = (D & ~mask) | (r.f(S, D) & mask);
        for (std::uint32_t y = 0; y < 4; ++y)
            for (std::uint32_t x = 0; x < 16; ++x) {
                const bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
                EXPECT_EQ(W(0x1000 + 4 * (y * 16 + x)), inside ? want : D) << x << "," << y;
            }
    }
}

// Copies between two surfaces, each pixel of the source its own value, and
// fills, with every operation under a partial and under the full plane mask
// (the full mask with copy or noop takes the engine's span shortcuts).
TEST_F(Board, CopiesAndFillsOfSpansWithEveryRasterOperationAndMask) {
    const std::uint32_t D = 0x00FF5A5A, S = 0x0F0F3355;
    auto src = [](std::uint32_t x, std::uint32_t y) { return 0x0F0F3355u ^ (x * 0x01010101u) ^ (y << 20); };
    for (const std::uint32_t mask : {0xFFFF00FFu, 0xFFFFFFFFu})
        for (const RopRow& r : kRops)
            for (const bool fill : {false, true}) {
                SCOPED_TRACE(std::string(r.name) + (fill ? " fill" : " copy") + (mask == ~0u ? " full mask" : ""));
                for (std::uint32_t i = 0; i < 64; ++i) {
                    Put(0x1000 + 4 * i, D);
                    Put(0x3000 + 4 * i, src(i % 16, i / 16));
                }
                Target(0x1000, Linear32(16));
                Source(0x3000, Linear32(16));
                Window(S, mask);
                P(Idx(0xF0), {(fill ? 0x6000000u : 0x30C0000u) | Reverse4(r.xCode)});
                P(Idx(0xF2, 0xF3), {2 | 1u << 16, 1 | 2u << 16});  // from (2, 1) to (1, 2)
                P(Idx(0xFC), {5 | 2u << 16});                      // 5 x 2
                Run();
                ASSERT_FALSE(eng->Faulted());
                for (std::uint32_t y = 0; y < 4; ++y)
                    for (std::uint32_t x = 0; x < 16; ++x) {
                        const bool inside = x >= 1 && x < 6 && y >= 2 && y < 4;
                        const std::uint32_t s = fill ? S : src(x + 1, y - 1);
                        EXPECT_EQ(W(0x1000 + 4 * (y * 16 + x)), inside ? (D & ~mask) | (r.f(s, D) & mask) : D)
                            << x << "," << y;
                    }
            }
}

TEST_F(Board, CopiesAndTheirDirection) {
    // A row 0..19 copied within itself 5 to the right: walking downward
    // (positive width) leaves no pixel read after it was overwritten.
    auto row = [&](std::int32_t shift, std::int32_t signedWidth) {
        for (std::uint32_t i = 0; i < 32; ++i) Put(0x2000 + 4 * i, i);
        Target(0x2000, Linear32(32));
        Source(0x2000, Linear32(32));
        Window(0, 0xFFFFFFFF);
        P(Idx(0xF0), {0x10C000Cu | 0x2000000u});
        const std::uint32_t sx = 6, dx = static_cast<std::uint32_t>(6 + shift);
        P(Idx(0xF2, 0xF3), {sx, dx});
        P(Idx(0xFC), {(static_cast<std::uint32_t>(signedWidth) & 0xFFFF) | 1u << 16});
        Run();
        std::vector<std::uint32_t> out(32);
        for (std::uint32_t i = 0; i < 32; ++i) out[i] = W(0x2000 + 4 * i);
        return out;
    };
    std::vector<std::uint32_t> right = row(5, 10), left = row(-5, -10), wrong = row(5, -10);
    for (std::uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(right[11 + i], 6 + i) << i;
        EXPECT_EQ(left[1 + i], 6 + i) << i;
    }
    // The wrong direction reads pixels it has already written.
    EXPECT_NE(wrong[20], 15u);
}

// The memory configurations the layout tests place surfaces under: types
// 0, 1 and 2 with the bank modes that change the bank step.
constexpr std::uint32_t kLayoutConfigs[] = {0x30000000u, 0x30000000u | 1u << 19, 0x30000001u, 0x30000001u | 2u << 19,
                                            0x30000002u};
static_assert(std::size(kLayoutConfigs) == 5);
// A surface descriptor of `format`, w x h texels, under the memory
// configuration word `config`, and the driver's address walker selected
// for it: the reference both layout tests place texels by.
void DescribeSurface(std::uint32_t format, std::uint32_t w, std::uint32_t h, std::uint32_t config, Zor::MmSurfDescEx* d,
                     SurfaceAddressWalker* walker) {
    for (SurfaceLocation& loc : d->m_aoLocations) SurfaceLocation::Reset(&loc);
    Zor::SurfDescInitOpt o{};
    o.m_auiWord[0] = Zor::SurfDescInitOpt::PackWord0(w, 1, 0, format);
    o.m_auiWord[1] = Zor::SurfDescInitOpt::PackWord1(h, 1, 0);
    o.m_auiWord[12] = config;
    d->Init(o);
    ASSERT_TRUE(d->IsInitialised());
    ASSERT_TRUE(walker->Select(*d, SurfaceAddressWalker::ConfigOf(config), SurfaceAddressWalker::BankModeOf(config)));
}

// Tiled surfaces of every element size the engine draws, in thin and large
// tiles, under each memory-configuration type and bank mode: each filled by
// one-element fills of distinct values, then copied to a linear surface;
// both agree with the driver's address walker, which follows the layout
// tables on its own.
TEST_F(Board, TiledSurfacesAgreeWithTheAddressWalker) {
    struct Layout {
        std::uint32_t format, bytes, w, h;  // the 128 x 64 surfaces are large-tiled, the small ones thin
        bool drawn = true;                  // format 61's halves lie apart: the model leaves it undrawn
    };
    const Layout layouts[] = {
        {102, 4, 128, 64},      {102, 4, 64, 32},  {80, 2, 128, 64}, {80, 2, 48, 24}, {80, 2, 4, 2},
        {48, 1, 128, 64},       {48, 1, 40, 20},   {59, 8, 128, 64}, {59, 8, 24, 20}, {59, 8, 4, 2},
        {61, 8, 40, 20, false}, {52, 16, 128, 64}, {52, 16, 8, 4},
    };
    for (const std::uint32_t config : kLayoutConfigs)
        for (const Layout& l : layouts) {
            SCOPED_TRACE(testing::Message()
                         << "format " << l.format << " " << l.w << "x" << l.h << " config 0x" << std::hex << config);
            regs.Poke(0xF04, config);
            std::fill(mem.begin(), mem.begin() + kStream, 0);
            Zor::MmSurfDescEx d{};
            SurfaceAddressWalker walker;
            DescribeSurface(l.format, l.w, l.h, config, &d, &walker);
            if (HasFatalFailure()) return;
            const std::uint32_t base = 0x10000;
            const SurfaceLocation& target = d.GetLocationRecord(7);
            const SurfaceLocation& source = d.GetLocationRecord(1);
            Target(base, target.m_uiWord1);
            P(Idx(0xE6, 0x8F), {0x04000001, 0x80000600});
            auto value = [&](std::uint32_t x, std::uint32_t y) {
                const std::uint32_t v = 0x80000000u | y << 16 | x | 0x5A00u;
                return l.bytes >= 4 ? v : v & ((1u << (8 * l.bytes)) - 1);
            };
            for (std::uint32_t y = 0; y < l.h; y += 3)
                for (std::uint32_t x = 0; x < l.w; x += 5) {
                    const std::uint32_t v = value(x, y);
                    P(Idx(0x90, 0x92), {v, 0xFFFFFFFF});
                    if (l.bytes > 4) P(Idx(0x94, 0x95, 0x96, 0x97), {v, ~v, v ^ 0x00FF00FFu, 7});
                    P(Idx(0xF0, 0xF3, 0xFC), {0x600000C, x | y << 16, 1 | 1u << 16});
                }
            // The whole surface copied to a linear one, its source carrying
            // the width and height only.
            const std::uint32_t linear = 0x40000;
            Target(linear, l.w | (target.m_uiWord1 & 0xFE000000u));
            P(Idx(0x78, 0x79, 0x7A), {base, source.m_uiWord1, l.h});
            P(Idx(0xF0, 0xF2, 0xF3), {0x10C000C, 0, 0});
            P(Idx(0xFC), {l.w | l.h << 16});
            const std::uint32_t undrawnBefore = eng->GetStats().undrawn;
            Run();
            ASSERT_FALSE(eng->Faulted());
            if (!l.drawn) {
                EXPECT_GT(eng->GetStats().undrawn, undrawnBefore);
                continue;
            }
            EXPECT_EQ(eng->GetStats().undrawn, undrawnBefore);
            for (std::uint32_t y = 0; y < l.h; y += 3)
                for (std::uint32_t x = 0; x < l.w; x += 5) {
                    std::uint32_t want[4] = {value(x, y), ~value(x, y), value(x, y) ^ 0x00FF00FFu, 7};
                    const std::uint64_t a = walker.Address(base, x, y, 0);
                    ASSERT_LT(a + l.bytes, std::uint64_t(kStream));
                    ASSERT_EQ(std::memcmp(&mem[a], want, l.bytes), 0) << "tiled " << x << "," << y;
                    ASSERT_EQ(std::memcmp(&mem[linear + l.bytes * (y * l.w + x)], want, l.bytes), 0)
                        << "linear " << x << "," << y;
                }
        }
}

// Tiled block-compressed surfaces as the texture units address them: every
// 4 x 4 block of 8-byte (16) and 16-byte (21, 23) formats in thin tiles, in
// large tiles (over 64 texels wide, or tall enough) and under configuration
// type 2, at the address the driver's walker gives its texel, each block
// at an address of its own.
TEST(BlockLayout, TiledBlocksLieWhereTheAddressWalkerPutsThem) {
    struct Layout {
        std::uint32_t format, w, h;
    };
    const Layout layouts[] = {{16, 128, 128}, {16, 64, 64}, {16, 32, 32}, {16, 16, 16},  {16, 256, 64}, {16, 32, 256},
                              {21, 128, 128}, {21, 64, 32}, {23, 16, 16}, {23, 128, 64}, {21, 32, 128}};
    // (Under type 3 the thin rows of a 64-texel-wide image hold half its
    // blocks: both layouts put two blocks at one address there.)
    for (const std::uint32_t config : kLayoutConfigs)
        for (const Layout& l : layouts) {
            SCOPED_TRACE(testing::Message()
                         << "format " << l.format << " " << l.w << "x" << l.h << " config 0x" << std::hex << config);
            Zor::MmSurfDescEx d{};
            SurfaceAddressWalker walker;
            DescribeSurface(l.format, l.w, l.h, config, &d, &walker);
            if (HasFatalFailure()) return;
            const std::uint32_t base = 0x40000;
            const SurfaceLocation& loc = d.GetLocationRecord(5);
            const tb::Sim2dEngine::Surface s = tb::Sim2dEngine::Surface::From(base, loc.m_uiWord1, l.h);
            std::vector<std::uint64_t> seen;
            for (std::uint32_t by = 0; by < l.h / 4; ++by)
                for (std::uint32_t bx = 0; bx < l.w / 4; ++bx) {
                    const std::uint64_t a = tb::Sim2dEngine::PixelAddress(s, bx, by, config);
                    ASSERT_EQ(a, walker.Address(base, 4 * bx, 4 * by, 0)) << "block " << bx << "," << by;
                    seen.push_back(a);
                }
            std::sort(seen.begin(), seen.end());
            EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
        }
}

TEST_F(Board, TagWordsWaitsAndStores) {
    P(Idx(0x1B), {0x300});                   // the drain target
    P(Idx(0xE6, 0xE3), {3, 0x41});           // a tag word: written to the drain target
    P(Idx(0xE6, 0xE3), {0x04000001, 0x99});  // not a tag write
    P(Idx(0x1A, 0x42), {0x310, 0xA1000009});
    Run();
    EXPECT_EQ(W(0x300), 0x41u);
    EXPECT_EQ(W(0x310), 0xA1000009u);
    EXPECT_EQ(eng->GetStats().tagWrites, 2u);
    // A wait blocks until the counter reaches it.
    P(Idx(0x43), {0x60});
    P(Idx(0x1A, 0x42), {0x320, 7});
    Run();
    EXPECT_EQ(W(0x320), 0u);
    EXPECT_FALSE(eng->Idle());
    Put(0x300, 0x61);
    eng->RunNow();
    EXPECT_EQ(W(0x320), 7u);
}

TEST_F(Board, DrawingOutsideMemoryFaults) {
    Target(kMem - 16, Linear32(64));
    Window(1, 0xFFFFFFFF);
    P(Idx(0xF0, 0xF3, 0xFC), {0x600000C, 0, 8 | 1u << 16});
    Run();
    EXPECT_TRUE(eng->Faulted());
}

}  // namespace
