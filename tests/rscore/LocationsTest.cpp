// The descriptor's hardware locations: the record of each location, the
// format a location uses, which formats a location can take (against the
// capability table as it is written down), limits, layer offsets and the
// small address operations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "WDDM/Resources/RsFormats.h"
#include "WDDM/Resources/RsSurfLimits.h"
#include "tests/rscore/DescFixture.h"

namespace {

using rstest::DescSpec;
using rstest::MakeDesc;
using Zor::MmSurfDescEx;

MUINT32 WidthField(const SurfaceLocation& r) { return r.m_uiWord1 & 0xFFFF; }
MUINT32 ModeByte(const SurfaceLocation& r) { return (r.m_uiWord1 >> 16) & 0xFF; }
MUINT32 HeightField(const SurfaceLocation& r) { return r.m_uiWord2 & 0xFFFF; }
MUINT32 DepthField(const SurfaceLocation& r) { return (r.m_uiWord2 >> 16) & 0xFFF; }

TEST(Locations, RecordsOfEachRole) {
    MmSurfDescEx d;
    struct Row {
        const char* what;
        DescSpec spec;
        MUINT32 location, word1, word2;
    } rows[] = {
        // Linear 32-bit, width 100 (aligned 104): location 5 takes the width, not the aligned width.
        {"linear location 5", {100, 3, 0, 2}, 5, 0x04000064, 0x00010003},
        // Location 1 of a linear surface: format 120 whatever the surface's, the aligned width,
        // the aligned height as the whole third word (with the depth field).
        {"linear location 1", {100, 3, 0, 48}, 1, 0xF0000068, 0x00010003},
        // Tiled 32-bit 1920 x 1080, column 0: large tiles (mode byte bit 5), width not aligned.
        {"tiled location 7", {1920, 1080, 1, 2}, 7, 0x04210780, 0x00010438},
        // Location 16: width's low byte, level word 1 in the mode byte.
        {"location 16", {0x1234, 8, 1, 2}, 16, 0x04090034, 0x00000008},
        // Location 18: aligned width; height field the width; depth word the height.
        {"location 18", {1920, 1080, 1, 2}, 18, 0x04210780, 0x04380780},
        // Location 12: (width x 8) rounded up to 64 as the whole second word.
        {"location 12", {100, 3, 0, 2}, 12, 832, 0x00010003},
        // Locations 14 and 15: format 120, no width or height.
        {"location 14", {100, 3, 0, 2}, 14, 0xF0000000, 0x00010000},
        // Location 3 of a 4 x 4 block format rounds width and height up to 4.
        {"block location 3", {10, 6, 1, 16}, 3, 0x2001000C, 0x00010008},
        // Linear location 4: all ones in the width field, format byte set.
        {"linear location 4", {100, 3, 0, 2}, 4, 0x0400FFFF, 0x00010003},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        MakeDesc(&d, r.spec);
        ASSERT_TRUE(d.IsInitialised());
        const SurfaceLocation& R = d.GetLocationRecord(r.location);
        EXPECT_EQ(R.m_uiWord1, r.word1) << std::hex << R.m_uiWord1;
        EXPECT_EQ(R.m_uiWord2, r.word2) << std::hex << R.m_uiWord2;
        EXPECT_EQ(R.m_uiAddress, 0u);
        EXPECT_TRUE(d.m_uiLocationsComputed & MmSurfDescEx::LocationBit(r.location));
    }
}

TEST(Locations, GuardFlagShrinksLevel2Volumes) {
    MmSurfDescEx d;
    MakeDesc(&d, {64, 64, 1, 2, 2, 0x01, 4, 2});
    for (MUINT32 n : {5u, 6u, 7u}) {
        const SurfaceLocation& R = d.GetLocationRecord(n);
        EXPECT_EQ(WidthField(R), 62u) << n;
        EXPECT_EQ(HeightField(R), 62u) << n;
        EXPECT_EQ(DepthField(R), 2u) << n;
        EXPECT_EQ((ModeByte(R) >> 3) & 3, 2u) << n;  // level 2
        EXPECT_TRUE(ModeByte(R) & 0x40) << n;        // guard
    }
    MakeDesc(&d, {64, 64, 1, 2, 2, 0x00, 4, 2});
    EXPECT_EQ(WidthField(d.GetLocationRecord(5)), 64u);
    EXPECT_EQ(DepthField(d.GetLocationRecord(6)), 4u);
}

TEST(Locations, LayerAndBaseAddresses) {
    MmSurfDescEx d;
    // Location 8 at level 2 with large tiles gains the layer offset and
    // carries the layer in address bits 2-5.
    MakeDesc(&d, {1920, 1080, 1, 2, 2, 0, 4, 2, 1});
    d.m_uiLayer = 1;
    d.m_uiStatus |= Zor::SURFDESC_BASE_VALID;
    d.m_uiLocationBase = 0x100000;
    const SurfaceLocation& R = d.GetLocationRecord(8);
    EXPECT_EQ(d.LayerOffset(), 8355840u);
    EXPECT_EQ(R.m_uiAddress, ((0x100000u + 8355840u) & ~0x7Fu) | 1u << 2 | 0u << 6 | 1u) << std::hex << R.m_uiAddress;
    EXPECT_TRUE(ModeByte(R) & 0x40);
    // Re-running Init clears the computed mask and the layer: the location
    // is computed again, at layer 0.
    d.Init(d.Options());
    EXPECT_EQ(d.m_uiLocationsComputed, 0u);
    EXPECT_EQ(d.GetLocationRecord(8).m_uiAddress, 0x100000u | 1u);
}

TEST(Locations, LayerOffsets) {
    MmSurfDescEx d;
    struct Row {
        DescSpec spec;
        MUINT32 layer, offset;
    } rows[] = {
        {{1920, 1080, 1, 2, 2}, 1, 8355840},   // large tiles, config 2, 32 bits: ((60 x 1088) >> 5) << 12
        {{1920, 1080, 1, 2, 1}, 2, 16711680},  // other config: ((60 x 1088) >> 4) x 2 << 11
        {{16, 16, 1, 2, 2}, 5, 4096},          // small tiles, 32 bits: 32 x 32 x (5 & ~3)
        {{16, 16, 1, 16, 2}, 9, 4096},         // block format 16: (9 >> 2) << 11
        {{16, 16, 1, 56, 2}, 4, 4096},         // 64 bits, aligned width 32, config 2: 1024 x 4
    };
    for (const Row& r : rows) {
        MakeDesc(&d, r.spec);
        d.m_uiLayer = r.layer;
        EXPECT_EQ(d.LayerOffset(), r.offset) << r.spec.w << " fmt " << r.spec.format;
    }
}

// The capability table, entries by format in search order.
constexpr const char* kCapabilityText =
    "0: 0x1A87C, 0x1879; 1: 0x1879; 3: 0x10000009; 16: 0x29C, 0x1A87C, 0x11879; 21: 0x29C, 0x1A87C, 0x11879; "
    "23: 0xA07C; 48: 0x200000C, 0x29C, 0x403E87C, 0x4011879; 51: 0xA07C; 49: 0xA07C; 50: 0x100007C; 52: 0x3E87E, "
    "0xC0079, 0x29C, 0x1087E, 0x11879; 58: 0x200000C; 40: 0x4000079, 0x400007C; 56: 0x200000C, 0xC00007C, "
    "0x2E07E, 0xC040079; 57: 0xA07E; 59: 0x29C, 0x1087E, 0x11879, 0x2E07E, 0x40079; 60: 0xC02E07E, 0xC040079; "
    "61: 0x20009E; 62: 0x20009E; 70: 0x200000C, 0x2E07C; 74: 0x200000C, 0x2E07C; 78: 0x200000C, 0x2E07C; 80: "
    "0x200000C, 0x29C, 0x400007C, 0x3E87E, 0x4051879; 81: 0x2E07E; 82: 0x100007E; 83: 0x100007E; 84: 0x2E07E, "
    "0x40079; 85: 0xA07E; 86: 0x100007E; 88: 0x4200000C, 0xC00007C, 0xA07E, 0xC000079; 89: 0xA07E, 0xC00007C, "
    "0xC000079; 92: 0x20A07E, 0x80079; 93: 0x20A07E; 96: 0x100007E; 98: 0x100007E; 100: 0x4200000C, 0xC00007C, "
    "0x2E07E, 0xC040079; 101: 0xA07E; 102: 0x4200000C, 0xC00007C, 0x2E07E, 0xC000079; 104: 0x200000C, "
    "0xC00007C, 0x2E07E, 0xC040079; 105: 0x600000C; 107: 0x400000C, 0x4000009; 106: 0x200000C, 0x200009C, "
    "0xC00007C, 0x2E07E, 0xC000079; 109: 0xA07E; 112: 0x2E07E, 0x800007C, 0x8000079; 113: 0xA07E; 116: "
    "0x2E07E, 0x40079; 117: 0x2E07E, 0xC0079; 118: 0x100007E; 119: 0x100007E; 120: 0x2E07E, 0x40079, "
    "0x20000009, 0x29C, 0x299, 0x1087E, 0xC11D79, 0x10007C; 121: 0xA07E, 0xC00007C, 0xC000079; 122: 0x100007E; "
    "123: 0x4600800C; 124: 0x20A07E, 0x40079; 125: 0x20A07E; 127: 0xA07E; 63: 0xA07C";

struct Capability {
    MUINT32 format, flags;
};
std::vector<Capability> ParseCapabilities() {
    std::vector<Capability> out;
    const char* p = kCapabilityText;
    MUINT32 format = 0;
    while (*p != 0) {
        char* e = nullptr;
        const unsigned long v = std::strtoul(p, &e, 0);
        if (*e == ':')
            format = static_cast<MUINT32>(v);
        else
            out.push_back({format, static_cast<MUINT32>(v)});
        p = e;
        while (*p == ':' || *p == ';' || *p == ',' || *p == ' ') ++p;
    }
    return out;
}

TEST(Locations, CapabilityOfEveryEntry) {
    const std::vector<Capability> table = ParseCapabilities();
    ASSERT_EQ(table.size(), 120u);
    // Every surface format, every location in every mode and memory type:
    // supported exactly when an entry of the location's format has the
    // location's bit, the mode's bit and the memory type's bit.
    std::vector<MUINT32> formats;
    for (const Capability& c : table) formats.push_back(c.format);
    formats.push_back(2);  // a format without entries of its own
    MmSurfDescEx d;
    size_t supported = 0;
    std::vector<bool> used(table.size());
    for (MUINT32 f : formats)
        for (MUINT32 mode : {0u, 1u, 2u})
            for (MUINT32 mem : {0u, 1u, 2u, 3u}) {
                MakeDesc(&d, {64, 64, mode, f, 2, 0, 1, 0, mem});
                for (MUINT32 n = 0; n < 23; ++n) {
                    const MUINT32 lf = Zor::FormatForLocation(d, n).m_uiFormat;
                    const MUINT32 modeBit = mode == 1 ? 4 : mode == 0 ? 1 : 2;
                    static constexpr MUINT32 kMem[4] = {8, 16, 64, 32};
                    const MUINT32 need = 1u << (8 + n) | modeBit | kMem[mem];
                    bool want = false;
                    for (size_t i = 0; i < table.size() && n != 12; ++i)
                        if (table[i].format == lf && (table[i].flags & need) == need) {
                            want = true;
                            used[i] = true;
                        }
                    EXPECT_EQ(d.IsLocationSupported(n) != 0, want)
                        << "format " << f << " location " << n << " mode " << mode << " memory " << mem;
                    EXPECT_TRUE(d.m_uiLocationsTested & MmSurfDescEx::LocationBit(n));
                    supported += want;
                }
            }
    EXPECT_GT(supported, 100u);
    size_t reached = 0;
    for (bool u : used) reached += u;
    EXPECT_GE(reached, 100u) << "most entries decide some answer";
}

TEST(Locations, CapabilitySpecialCases) {
    MmSurfDescEx d;
    // Flag 0x40 tests only locations 1, 8 and 12; location 12 only with it.
    MakeDesc(&d, {64, 64, 1, 120, 2, 0x40});
    EXPECT_FALSE(d.IsLocationSupported(3));
    MakeDesc(&d, {64, 64, 1, 120, 2, 0});
    EXPECT_FALSE(d.IsLocationSupported(12));
    // Location 5 of a packed-row linear surface (level 3) asks for the mode-1 bit.
    MakeDesc(&d, {64, 1, 0, 120, 2, 0, 1, 3});
    EXPECT_TRUE(d.IsLocationSupported(5));  // 0x2E07E has bit 2 and location 5
    MakeDesc(&d, {64, 1, 0, 120, 2, 0x01, 1, 3});
    EXPECT_FALSE(d.IsLocationSupported(5));  // guarded: the linear bit, which no location-5 entry has
    // Memory types above 3 and modes above 3 are never supported.
    MakeDesc(&d, {64, 64, 1, 120, 2, 0, 1, 0, 4});
    EXPECT_FALSE(d.IsLocationSupported(7));
    MakeDesc(&d, {64, 64, 4, 120});
    EXPECT_FALSE(d.IsLocationSupported(7));
    EXPECT_TRUE(Zor::FormatHasTiledSupport(120));
    EXPECT_FALSE(Zor::FormatHasTiledSupport(3));
}

TEST(Locations, FormatPerLocation) {
    MmSurfDescEx d;
    struct Row {
        MUINT32 format, mode, location, want;
    } rows[] = {
        {48, 1, 0, 120},  {48, 1, 12, 120}, {51, 1, 6, 48},   {61, 1, 9, 56},  {85, 1, 6, 78},    {93, 1, 9, 80},
        {113, 1, 6, 100}, {105, 1, 6, 106}, {124, 1, 9, 102}, {81, 1, 18, 89}, {104, 1, 18, 107}, {56, 1, 18, 40},
        {48, 0, 1, 120},  {0, 1, 1, 120},   {0, 1, 3, 0},     {23, 1, 3, 21},  {63, 1, 4, 59},    {61, 1, 3, 61},
        {61, 1, 8, 59},   {89, 1, 8, 80},   {127, 1, 1, 120}, {52, 1, 1, 52},  {61, 1, 5, 61},    {56, 1, 2, 56},
    };
    for (const Row& r : rows) {
        MakeDesc(&d, {16, 16, r.mode, r.format});
        EXPECT_EQ(Zor::FormatForLocation(d, r.location).m_uiFormat, r.want) << r.format << " at " << r.location;
    }
}

TEST(Locations, Limits) {
    const struct {
        SurfLimitQuery q;
        SurfLimit want;
    } rows[] = {
        {{127, 1, 0, 2, 0, 64, 64, 1}, {1024, 1024, 1024}},
        {{127, 1, 0, 2, 1, 64, 64, 1}, {1022, 1021, 1022}},
        {{63, 0, 0, 2, 1, 64, 64, 1}, {1022, 1021, 1016}},
        {{51, 0, 0, 8, 0, 64, 64, 1}, {32768, 16376, 1}},
        {{120, 0, 0, 2, 0, 64, 64, 1}, {16320, 16376, 0xFFFFFFFF}},
        {{120, 0, 3, 2, 0, 64, 1, 1}, {16320, 1, 1}},
        {{120, 0, 1, 2, 0, 64, 64, 1}, {0, 0, 0}},
        {{120, 1, 0, 0, 1, 64, 64, 1}, {16320, 8190, 1}},
        {{120, 1, 1, 2, 1, 64, 64, 1}, {8189, 8189, 6}},
        {{120, 1, 3, 3, 0, 64, 64, 1}, {2040, 4094, 0}},
        {{120, 1, 2, 7, 1, 64, 64, 1}, {2046, 2045, 1022}},
        {{120, 1, 0, 8, 1, 64, 64, 1}, {0, 0, 0}},
        // 64-bit volumes: the entry holds only for short, deep volumes.
        {{56, 1, 2, 1, 0, 64, 512, 257}, {1024, 512, 512}},
        {{56, 1, 2, 1, 0, 64, 513, 257}, {1024, 1024, 256}},
        {{56, 1, 2, 1, 0, 64, 64, 256}, {1024, 1024, 256}},
        {{56, 1, 2, 1, 1, 1022, 64, 300}, {1022, 1021, 254}},
        {{56, 1, 2, 1, 1, 1021, 64, 300}, {1021, 510, 510}},
    };
    for (const auto& r : rows) {
        const SurfLimit got = LookupSurfLimit(r.q);
        EXPECT_EQ(got, r.want) << r.q.m_uiFormat << " mode " << r.q.m_uiMode << " level " << r.q.m_uiLevel << " class "
                               << r.q.m_uiTileClass << " guard " << r.q.m_bGuard << ": " << got.m_uiMaxWidth << ","
                               << got.m_uiMaxHeight << "," << got.m_uiMaxDepth;
    }
    MmSurfDescEx d;
    MakeDesc(&d, {16320, 4, 0, 2});
    EXPECT_TRUE(d.FitsLocationLimits(7));
    MakeDesc(&d, {16321, 4, 0, 2});  // aligned to 16328
    EXPECT_FALSE(d.FitsLocationLimits(7));
    EXPECT_TRUE(d.FitsLocationLimits(16));
}

TEST(Locations, AddressWords) {
    MmSurfDescEx d;
    MakeDesc(&d, {1920, 1080, 1, 2, 2, 0, 1, 0, 1});
    EXPECT_EQ(d.BuildLocationAddress2(0x12345678),
              0x12345673u);  // memory type 1 -> code 3, bits 2-3 from the sub-field
    EXPECT_EQ(d.BuildLocationAddress3(0x12345678), 0x1234567Bu);
    d.m_uiStatus |= Zor::SURFDESC_LAYER;
    d.m_uiLayer = 1;
    EXPECT_EQ(d.BuildLocationAddress2(0x1000), 0x1000u + 8355840u + 3u);
    d.m_uiStatus &= ~Zor::SURFDESC_LAYER;
    MUINT32 tx = 0, ty = 0;
    EXPECT_EQ(d.TileOrigin(300, 100, &tx, &ty), 64u * 7680u + 256u * 4u);  // 256 x 64 tiles
    EXPECT_EQ(tx, 256u);
    EXPECT_EQ(ty, 64u);
    EXPECT_EQ(d.BuildRawModeWord(), 1920u | 1u << 21 | 120u << 25);
    MakeDesc(&d, {16, 16, 1, 2});
    EXPECT_EQ(d.TileOrigin(300, 100, &tx, &ty), 0u);              // small tiles have no large-tile origin
    EXPECT_EQ(d.BuildRawModeWord(), 1u | 1u << 13 | 120u << 25);  // depth, bit 5 of the aligned width 32
}

}  // namespace
