// Surface address swizzling: the worked examples, the choice of address
// function, bijection of every function over tiles and whole surfaces, and
// the region copy (round trips, placement against the address function,
// page tables, refusals).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "core/mm/MmDevice.h"
#include "core/mm/MmSurfaceAddressing.h"
#include "core/mm/MmSurfaceLayout.h"
#include "swizzle/SwizzleDevice.h"

namespace {

using swiztest::Dev;

struct LayoutSpec {
    MUINT32 format, mode, width, height, depth, flags;
};

MmSurfaceLayout MakeLayout(Dev& d, const LayoutSpec& s) {
    MmSurfaceLayout l;
    EXPECT_EQ(l.Init(&d.device, s.format, 0, s.mode, s.width, s.height, s.depth, 0, 0, s.flags), MTRUE);
    return l;
}

// ---------------------------------------------------------------------------
// Worked examples.

struct AddressExample {
    const char* what;
    LayoutSpec spec;
    MUINT32 m, q;
    MUINT32 b, x, y, z;
    MUINT64 expected;
};

TEST(SwizzleAddress, WorkedExamples) {
    const LayoutSpec thin = {2, 1, 64, 64, 1, MM_INIT_CLASS3};
    const AddressExample rows[] = {
        {"thin32 (9,10), M=1", thin, 1, 0, 0, 9, 10, 0, 2340},
        {"thin32 (9,10), M=2", thin, 2, 0, 0, 9, 10, 0, 2340},
        {"thin32 (9,10), Q=1", thin, 0, 1, 0, 9, 10, 0, 2340},
        {"thin32 (9,10), R1 turns bit 8 to bit 10", thin, 0, 0, 0, 9, 10, 0, 3108},
        {"R1: 0x100 becomes 0x400", thin, 0, 0, 0, 8, 0, 0, 0x400},
        {"R1: 0x200 becomes 0x100", thin, 0, 0, 0, 16, 0, 0, 0x100},
        {"no R1 with M=1: 0x100 stays", thin, 1, 0, 0, 8, 0, 0, 0x100},
        {"linear 32-bit", {2, 0, 100, 10, 2, 0}, 0, 0, 0x1000, 3, 2, 1, 0x1000 + ((1 * 10 + 2) * 104 + 3) * 4},
        {"linear block format 16", {16, 0, 64, 16, 1, 0}, 0, 0, 0, 4, 8, 0, (8 * 64 + 16) * 4 / 8},
    };
    for (const AddressExample& e : rows) {
        Dev d(e.m, e.q);
        MmSurfaceLayout l = MakeLayout(d, e.spec);
        MmSurfaceAddressing a;
        ASSERT_EQ(a.Select(l, &d.rec), MTRUE) << e.what;
        EXPECT_EQ(a.Address(e.b, e.x, e.y, e.z), e.expected) << e.what;
        EXPECT_EQ(a.m_ullLastAddress, e.expected) << e.what;
    }
}

TEST(SwizzleAddress, TiledWith128BitElementsNarrowUnderM2IsAllZero) {
    Dev d(2, 0);
    MmSurfaceLayout l = MakeLayout(d, {52, 1, 16, 16, 1, 0});
    l.m_uiState &= ~MM_LAYOUT_WIDE;  // Init makes every 128-bit layout wide
    MmSurfaceAddressing a;
    ASSERT_EQ(a.Select(l, 2, 0), MTRUE);
    EXPECT_EQ(a.m_eFunction, MmAddrFn::None);
    for (MUINT32 y = 0; y < 16; ++y)
        for (MUINT32 x = 0; x < 16; ++x) EXPECT_EQ(a.Address(0x4000, x, y, 0), 0u);
}

TEST(SwizzleAddress, LinearAddressesPastFourGiBDoNotWrap) {
    Dev d(0, 0);
    MmSurfaceLayout l = MakeLayout(d, {52, 0, 8192, 4096, 1, 0});  // 128-bit, 512 MiB
    MmSurfaceAddressing a;
    ASSERT_EQ(a.Select(l, 0, 0), MTRUE);
    // The element's bit offset is past 2^32; its byte address is 512 MiB - 16.
    EXPECT_EQ(a.Address(0, 8191, 4095, 0), 0x1FFFFFF0ull);
    EXPECT_EQ(a.Address(0xF0000000u, 8191, 4095, 0), 0xF0000000ull + 0x1FFFFFF0ull);
}

// ---------------------------------------------------------------------------
// Choice of the address function.

TEST(SwizzleSelect, FunctionByLayoutMAndWideness) {
    struct Row {
        LayoutSpec narrow, wide;
        MmAddrFn a, b, c, d;  // M 0 narrow, M 0 wide, M 2 narrow, M 2 wide
    };
    const Row rows[] = {
        {{48, 0, 40, 4, 1, 0},
         {48, 0, 400, 4, 1, 0},
         MmAddrFn::Linear,
         MmAddrFn::Linear,
         MmAddrFn::Linear,
         MmAddrFn::Linear},
        {{21, 0, 40, 4, 1, 0},
         {16, 0, 400, 8, 1, 0},
         MmAddrFn::LinearBlock,
         MmAddrFn::LinearBlock,
         MmAddrFn::LinearBlock,
         MmAddrFn::LinearBlock},
        {{16, 1, 32, 32, 1, 0}, {16, 1, 256, 256, 1, 0}, MmAddrFn::F7a, MmAddrFn::F7b, MmAddrFn::F7c, MmAddrFn::F7d},
        {{23, 1, 32, 32, 1, 0}, {21, 1, 256, 256, 1, 0}, MmAddrFn::F8a, MmAddrFn::F8b, MmAddrFn::F8c, MmAddrFn::F8d},
        {{16, 1, 32, 32, 1, MM_INIT_CLASS3},
         {16, 1, 256, 256, 1, MM_INIT_CLASS3},
         MmAddrFn::F7a,
         MmAddrFn::F7a,
         MmAddrFn::F7c,
         MmAddrFn::F7c},  // format 16 comes before the flag
        {{2, 1, 32, 32, 1, MM_INIT_CLASS3},
         {2, 1, 256, 256, 1, MM_INIT_CLASS3},
         MmAddrFn::Thin32,
         MmAddrFn::Thin32,
         MmAddrFn::Thin32,
         MmAddrFn::Thin32},
        {{0, 1, 256, 32, 1, 0}, {0, 1, 2048, 256, 1, 0}, MmAddrFn::F6a, MmAddrFn::F6b, MmAddrFn::F6c, MmAddrFn::F6d},
        {{48, 1, 32, 32, 1, 0}, {48, 1, 256, 256, 1, 0}, MmAddrFn::F5a, MmAddrFn::F5b, MmAddrFn::F5c, MmAddrFn::F5d},
        {{70, 1, 32, 32, 1, 0}, {70, 1, 256, 256, 1, 0}, MmAddrFn::F4a, MmAddrFn::F4b, MmAddrFn::F4c, MmAddrFn::F4d},
        {{2, 1, 32, 32, 1, 0}, {2, 1, 256, 256, 1, 0}, MmAddrFn::F3a, MmAddrFn::F3b, MmAddrFn::F3c, MmAddrFn::F3d},
        {{56, 1, 32, 32, 1, 0}, {56, 1, 256, 256, 1, 0}, MmAddrFn::F2a, MmAddrFn::F2b, MmAddrFn::F2c, MmAddrFn::F2d},
    };
    for (const Row& r : rows) {
        for (int col = 0; col < 4; ++col) {
            const MUINT32 m = col < 2 ? 0 : 2;
            Dev d(m, 0);
            MmSurfaceLayout l = MakeLayout(d, (col & 1) ? r.wide : r.narrow);
            MmSurfaceAddressing a;
            ASSERT_EQ(a.Select(l, m, 0), MTRUE);
            const MmAddrFn want[] = {r.a, r.b, r.c, r.d};
            EXPECT_EQ(a.m_eFunction, want[col]) << "format " << l.m_uiFormat << " column " << col;
        }
    }
    // 128-bit layouts are always wide: 1b, 1d; 1a with the wide bit cleared.
    Dev d(1, 0);
    MmSurfaceLayout l = MakeLayout(d, {52, 1, 8, 8, 1, 0});
    MmSurfaceAddressing a;
    a.Select(l, 1, 0);
    EXPECT_EQ(a.m_eFunction, MmAddrFn::F1b);
    a.Select(l, 2, 0);
    EXPECT_EQ(a.m_eFunction, MmAddrFn::F1d);
    l.m_uiState &= ~MM_LAYOUT_WIDE;
    a.Select(l, 0, 0);
    EXPECT_EQ(a.m_eFunction, MmAddrFn::F1a);
    // A tiled 4-bit layout of another format has no address function.
    l.m_uiBitsPerElement = 4;
    EXPECT_EQ(a.Select(l, 0, 0), MFALSE);
}

TEST(SwizzleSelect, SpanAndContextFields) {
    struct Row {
        LayoutSpec spec;
        MUINT32 m, span, k;
    };
    const Row rows[] = {
        {{2, 0, 100, 4, 1, 0}, 0, 100, 0},                                                // linear: the width
        {{16, 1, 32, 32, 1, 0}, 0, 16, 0},                                                // format 16: R = 32
        {{21, 1, 64, 32, 1, 0}, 0, 8, 1},  {{2, 1, 32, 32, 1, MM_INIT_CLASS3}, 0, 2, 1},  // thin: R = 8
        {{48, 1, 32, 32, 1, 0}, 0, 16, 0},                                                // 8 bits
        {{70, 1, 64, 32, 1, 0}, 0, 16, 1},                                                // 16 bits, P = 64 = 2R
        {{2, 1, 32, 32, 1, 0}, 0, 8, 0},                                                  // 32 bits, P = 32 < 2R
        {{56, 1, 32, 32, 1, 0}, 0, 4, 1},                                                 // 64 bits
        {{61, 1, 32, 32, 1, 0}, 0, 1, 1},                                                 // 64 bits, halves apart
        {{52, 1, 32, 32, 1, 0}, 2, 2, 1},                                                 // 128 bits
        {{0, 1, 256, 32, 1, 0}, 0, 8, 0},                                                 // 1 bit: R = 256
    };
    for (const Row& r : rows) {
        Dev d(r.m, 0);
        MmSurfaceLayout l = MakeLayout(d, r.spec);
        MmSurfaceAddressing a;
        ASSERT_EQ(a.Select(l, r.m, 0), MTRUE);
        EXPECT_EQ(a.m_uiSpan, r.span) << "format " << r.spec.format;
        EXPECT_EQ(a.m_uiK, r.k) << "format " << r.spec.format << " pitch " << a.m_uiPitch;
        EXPECT_EQ(a.m_uiNotK, 1 - r.k);
        EXPECT_EQ(a.m_uiTP, r.spec.format == 61 ? 1u : 0u);
    }
    Dev d(0, 0);
    MmSurfaceLayout l = MakeLayout(d, {2, 0, 100, 4, 1, 0});
    l.m_uiLevel = 3;
    MmSurfaceAddressing a;
    a.Select(l, 0, 0);
    EXPECT_EQ(a.m_uiSpan, 104u);  // linear level 3: the aligned pitch
}

// ---------------------------------------------------------------------------
// Bijection: every element of a surface occupies its own bytes, all inside
// the layout's bounds; in two-dimensional tiles the elements of one tile
// fill one tile of bytes.

struct BijectionCase {
    LayoutSpec spec;
    MUINT32 m, q;
    bool narrow128;  // clear the wide bit (128-bit layouts are always wide)
};

// Element unit in the occupancy map: bits for 1-bit formats, else bytes.
struct Occupancy {
    std::vector<MUINT8> map;
    MUINT64 lo, hi, used = 0;
    bool overlap = false, outside = false;
    Occupancy(MUINT64 l, MUINT64 h) : map(h - l), lo(l), hi(h) {}
    void Mark(MUINT64 addr, MUINT32 bytes, MUINT8 bitMask = 0xFF) {
        for (MUINT32 i = 0; i < bytes; ++i) {
            const MUINT64 a = addr + i;
            if (a < lo || a >= hi) {
                outside = true;
                return;
            }
            if (map[a - lo] & bitMask) overlap = true;
            map[a - lo] |= bitMask;
        }
        used += bytes;
    }
};

void CheckBijection(const BijectionCase& c, MUINT32 base) {
    Dev d(c.m, c.q);
    MmSurfaceLayout l = MakeLayout(d, c.spec);
    if (c.narrow128) l.m_uiState &= ~MM_LAYOUT_WIDE;
    MmSurfaceAddressing a;
    ASSERT_EQ(a.Select(l, c.m, c.q), MTRUE);
    const MUINT32 f = l.m_uiFormat, bpp = l.m_uiBitsPerElement;
    const bool block = f == 16 || f == 21 || f == 23;
    const MUINT32 step = block ? 4 : 1;
    const MUINT32 unit = block ? (f == 16 ? 8 : 16) : bpp < 8 ? 1 : bpp / 8;
    const std::string what = "function " + std::to_string(static_cast<int>(a.m_eFunction)) + " P " +
                             std::to_string(a.m_uiPitch) + " H " + std::to_string(a.m_uiHeight) + " D " +
                             std::to_string(a.m_uiDepth) + " M " + std::to_string(c.m) + " Q " + std::to_string(c.q);
    Occupancy occ(MmSurfaceAddressing::LowerBound(base), a.UpperBound(base));
    MUINT64 elements = 0;
    for (MUINT32 z = 0; z < a.m_uiDepth; ++z)
        for (MUINT32 y = 0; y < a.m_uiHeight; y += step)
            for (MUINT32 x = 0; x < a.m_uiPitch; x += step) {
                const MUINT64 A = a.Address(base, x, y, z);
                ++elements;
                if (bpp == 1) {
                    occ.Mark(A, 1, static_cast<MUINT8>(1u << (x & 7)));
                } else if (a.m_uiTP) {
                    occ.Mark(A, 4);
                    occ.Mark(A + 128, 4);
                } else {
                    occ.Mark(A, unit);
                }
            }
    EXPECT_FALSE(occ.outside) << what;
    EXPECT_FALSE(occ.overlap) << what;
    // Tiles: every whole 4 KiB block (whole tiles, and the final rotation
    // never leaves a block) below the surface's byte count is filled by its
    // elements exactly; with a count of whole blocks the surface is dense.
    const MUINT64 bytes = bpp == 1 ? elements / 8 : elements * unit;
    if (base % 4096 == 0 && !occ.overlap && !occ.outside) {
        const MUINT64 full = bytes / 4096;
        for (MUINT64 k = 0; k < full; ++k) {
            const auto first = occ.map.begin() + static_cast<long>(k * 4096);
            const long filled = std::count(first, first + 4096, MUINT8(0xFF));
            ASSERT_EQ(filled, 4096) << what << " block " << k;
        }
        if (bytes % 4096 == 0) {
            EXPECT_EQ(occ.map.size(), bytes) << what;
        }
    }
}

TEST(SwizzleBijection, EveryFunctionOverWholeSurfaces) {
    std::vector<BijectionCase> cases;
    const MUINT32 ms[][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {3, 1}};
    // Narrow and wide layouts of every element kind, depths that make E2 and
    // E4 vary, pitches that make K vary.
    const LayoutSpec specs[] = {
        {2, 1, 32, 32, 3, 0},    {2, 1, 64, 16, 4, 0},
        {2, 1, 32, 16, 2, 0},    {2, 1, 128, 64, 2, 0},
        {70, 1, 32, 32, 2, 0},   {70, 1, 64, 16, 5, 0},
        {70, 1, 128, 64, 1, 0},  {48, 1, 32, 32, 4, 0},
        {48, 1, 64, 16, 3, 0},   {48, 1, 128, 64, 2, 0},
        {56, 1, 32, 32, 2, 0},   {56, 1, 64, 16, 3, 0},
        {56, 1, 128, 64, 2, 0},  {61, 1, 32, 32, 4, 0},
        {61, 1, 128, 64, 1, 0},  {52, 1, 32, 32, 2, 0},
        {0, 1, 256, 32, 2, 0},   {0, 1, 512, 64, 4, 0},
        {0, 1, 1024, 256, 1, 0}, {16, 1, 32, 32, 2, 0},
        {16, 1, 64, 64, 4, 0},   {16, 1, 256, 128, 1, 0},
        {21, 1, 32, 32, 2, 0},   {21, 1, 64, 64, 3, 0},
        {23, 1, 256, 128, 2, 0}, {2, 1, 64, 64, 1, MM_INIT_CLASS3},  // the thin layout has no slices
    };
    for (const LayoutSpec& s : specs)
        for (const auto& mq : ms) {
            // Memory types above 2 double the row alignment of 64-bit and
            // block formats, and their stacked-row functions then alias
            // (no such narrow layout is used with them).
            const bool doubled = s.format == 56 || s.format == 61 || s.format == 16 || s.format == 21;
            if (mq[0] > 2 && doubled) continue;
            cases.push_back({s, mq[0], mq[1], false});
        }
    std::set<MmAddrFn> covered;
    // Function 1a: 128-bit layouts with the wide bit cleared, pitch 8 (K = 0)
    // and 16 (K = 1).
    for (const MUINT32 pitch : {8u, 16u})
        for (const MUINT32 m : {0u, 1u})
            for (const MUINT32 depth : {1u, 2u, 3u}) {
                Dev d(m, 0);
                MmSurfaceLayout l = MakeLayout(d, {52, 1, 8, 16, depth, 0});
                l.m_uiState &= ~MM_LAYOUT_WIDE;
                l.m_uiAlignedPitch = pitch;
                MmSurfaceAddressing a;
                ASSERT_EQ(a.Select(l, m, 0), MTRUE);
                ASSERT_EQ(a.m_eFunction, MmAddrFn::F1a);
                covered.insert(a.m_eFunction);
                std::set<MUINT64> seen;
                for (MUINT32 z = 0; z < depth; ++z)
                    for (MUINT32 y = 0; y < 16; ++y)
                        for (MUINT32 x = 0; x < pitch; ++x) {
                            const MUINT64 A = a.Address(0, x, y, z);
                            EXPECT_EQ(A % 16, 0u);
                            EXPECT_LT(A, a.UpperBound(0));
                            EXPECT_TRUE(seen.insert(A).second) << "1a P " << pitch << " M " << m << " D " << depth;
                        }
            }
    for (const BijectionCase& c : cases) {
        Dev d(c.m, c.q);
        MmSurfaceLayout l = MakeLayout(d, c.spec);
        if (c.narrow128) l.m_uiState &= ~MM_LAYOUT_WIDE;
        MmSurfaceAddressing a;
        a.Select(l, c.m, c.q);
        covered.insert(a.m_eFunction);
        CheckBijection(c, 0);
        if (c.spec.format == 2 && c.m == 1) CheckBijection(c, 0x10000);  // a non-zero base
    }
    // Every tiled function is exercised.
    for (MUINT32 f = static_cast<MUINT32>(MmAddrFn::Thin32); f < static_cast<MUINT32>(MmAddrFn::Count); ++f)
        EXPECT_EQ(covered.count(static_cast<MmAddrFn>(f)), 1u) << "function " << f;
}

}  // namespace
