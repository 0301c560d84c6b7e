// The simulated board's 2D engine, driven by counted packets written by
// hand: fills and copies with every raster operation, plane masks,
// overlapping copies, tiled surfaces against the driver's address walker,
// tag words and waits, and accesses outside memory.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "WDDM/MmSurfDesc.h"
#include "WDDM/SurfaceAddressWalker.h"
#include "testbed/board/RegisterFile.h"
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
        const std::uint32_t call[3] = {0x45452D2C, (kStream + 0x1000) | 0, (kStream + 0x1000 + std::uint32_t(seg.size()) * 4) | 2};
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

TEST_F(Board, TiledSurfacesAgreeWithTheAddressWalker) {
    // A tiled 32-bit surface of 128 x 64 in large tiles and one of 64 x 32
    // in thin tiles: each filled with a gradient by one-pixel fills, then
    // copied to a linear surface; both match the walker's addresses.
    for (auto [w, h] : {std::pair{128u, 64u}, std::pair{64u, 32u}}) {
        SCOPED_TRACE(w);
        std::fill(mem.begin(), mem.begin() + kStream, 0);
        Zor::MmSurfDescEx d{};
        for (SurfaceLocation& l : d.m_aoLocations) SurfaceLocation::Reset(&l);
        Zor::SurfDescInitOpt o{};
        o.m_auiWord[0] = Zor::SurfDescInitOpt::PackWord0(w, 1, 0, 102);
        o.m_auiWord[1] = Zor::SurfDescInitOpt::PackWord1(h, 1, 0);
        o.m_auiWord[12] = kMemConfig;
        d.Init(o);
        ASSERT_TRUE(d.IsInitialised());
        const SurfaceLocation& target = d.GetLocationRecord(7);
        const SurfaceLocation& source = d.GetLocationRecord(1);
        const std::uint32_t base = 0x10000;
        Target(base, target.m_uiWord1);
        P(Idx(0xE6, 0x8F), {0x04000001, 0x80000600});
        for (std::uint32_t y = 0; y < h; y += 3)
            for (std::uint32_t x = 0; x < w; x += 5) {
                P(Idx(0x90, 0x92), {y << 16 | x | 0x80000000u, 0xFFFFFFFF});
                P(Idx(0xF0, 0xF3, 0xFC), {0x600000C, x | y << 16, 1 | 1u << 16});
            }
        // Copy the whole surface to a linear one.
        Target(0x40000, Linear32(w));
        Source(base, source.m_uiWord1);
        P(Idx(0xF0, 0xF2, 0xF3), {0x10C000C, 0, 0});
        P(Idx(0xFC), {w | h << 16});
        Run();
        ASSERT_FALSE(eng->Faulted());
        SurfaceAddressWalker walker;
        ASSERT_TRUE(walker.Select(d, SurfaceAddressWalker::ConfigOf(kMemConfig), SurfaceAddressWalker::BankModeOf(kMemConfig)));
        for (std::uint32_t y = 0; y < h; y += 3)
            for (std::uint32_t x = 0; x < w; x += 5) {
                const std::uint32_t want = y << 16 | x | 0x80000000u;
                ASSERT_EQ(W(static_cast<std::uint32_t>(walker.Address(base, x, y, 0))), want) << x << "," << y;
                ASSERT_EQ(W(0x40000 + 4 * (y * w + x)), want) << x << "," << y;
            }
    }
}

TEST_F(Board, TagWordsWaitsAndStores) {
    P(Idx(0x1B), {0x300});                  // the drain target
    P(Idx(0xE6, 0xE3), {3, 0x41});          // a tag word: written to the drain target
    P(Idx(0xE6, 0xE3), {0x04000001, 0x99}); // not a tag write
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
