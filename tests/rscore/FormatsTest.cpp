// The format tables and functions against the tables as they are written
// down (kept here as text, parsed by the test), and the clear-colour
// expansion against pixman's conversion to a8r8g8b8.
#include <gtest/gtest.h>
#include <pixman.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "WDDM/Resources/RsFormats.h"

namespace {

using namespace Zor;

// "first-last: a/b/c; ..." or "first: a/b/c" rows, split into numbers.
struct TextRow {
    // An inclusive range; a row written with a single number has first equal to last.
    MUINT32 first, last;
    std::vector<MUINT32> values;
};
// Turns "2-3: 21/8/1" into first 2, last 3 and values {21, 8, 1}. The text must keep to this form:
// a space before a semicolon or at the end would add a value of 0, and a character that none of
// the steps consumes would keep the loop from advancing.
std::vector<TextRow> ParseRows(const char* text) {
    std::vector<TextRow> rows;
    const char* p = text;
    while (*p != 0) {
        while (*p == ' ' || *p == ';' || *p == '\n') ++p;
        if (*p == 0) break;
        char* e = nullptr;
        TextRow r{};
        r.first = static_cast<MUINT32>(std::strtoul(p, &e, 10));
        r.last = r.first;
        p = e;
        // The comma keeps both assignments under the if, so p moves past the second number only
        // when there is a range.
        if (*p == '-') r.last = static_cast<MUINT32>(std::strtoul(p + 1, &e, 10)), p = e;
        if (*p == ':') ++p;
        // Each number is introduced by a space or a slash, and anything else, such as the
        // semicolon, ends the row.
        while (*p == ' ' || *p == '/') {
            ++p;
            r.values.push_back(static_cast<MUINT32>(std::strtoul(p, &e, 10)));
            p = e;
        }
        rows.push_back(r);
    }
    return rows;
}

// Each row gives the register format, the bits per element and the class of a FormatID. Rows must
// be in ascending order without gaps, because the test below checks that each one starts where the
// previous one ended.
constexpr const char* kFormatIdText =
    "0-1: 16/4/1; 2-3: 21/8/1; 4-5: 23/8/1; 6-7: 70/16/2; 8-9: 74/16/2; 10: 78/16/2; 11: 120/32/2; 12-13: "
    "102/32/2; 14-15: 100/32/2; 16: 104/32/2; 17: 106/32/2; 18: 56/64/2; 19: 106/32/2; 20: 112/32/3; 21: 60/64/3; "
    "22: 52/128/3; 23: 84/16/3; 24: 117/32/3; 25: 116/32/3; 26: 59/64/3; 27: 92/16/4; 28: 93/16/4; 29-38: "
    "125/32/4; 39: 120/32/4; 40: 124/32/4; 41: 61/64/4; 42: 62/64/4; 43: 48/8/5; 44: 49/8/5; 45: 80/16/5; 46: "
    "63/16/5; 47: 51/8/5; 48: 81/16/5; 49: 120/32/5; 50: 59/64/5; 51: 0/1/5; 52: 80/16/5; 53: 89/16/6; 54: "
    "85/16/7; 55: 113/32/7; 56: 101/32/6; 57: 121/32/6; 58: 109/32/6; 59: 57/64/6; 60: 48/8/8; 61: 51/8/8; 62: "
    "48/8/8; 63-64: 80/16/8; 65: 48/8/8; 66-67: 80/16/8; 68-69: 88/16/8; 70-71: 80/16/8; 72: 123/32/8; 73: "
    "104/32/8; 74: 56/64/8; 75: 106/32/8; 76: 4/32/0; 77: 56/64/8; 78: 4/64/0; 79: 4/32/0; 80-81: 102/32/0; 82: "
    "102/8/0; 83: 50/8/11; 84: 82/16/11; 85: 83/16/11; 86: 86/16/11; 87: 118/32/11; 88: 119/32/11; 89: "
    "122/32/11; 90: 96/32/11; 91: 98/32/11; 92: 48/8/10; 93: 120/16/10; 94: 120/32/10; 95-97: 117/32/3; 98: "
    "59/64/3; 99: 52/128/3; 100-102: 84/16/3; 103: 116/32/3; 104: 60/64/3; 105: 52/128/13; 106: 52/128/12; 107: "
    "52/96/3; 108: 52/96/13; 109: 52/96/12; 110: 56/64/13; 111: 56/64/12; 112: 59/64/13; 113: 59/64/12; 114-116: "
    "59/64/4; 117: 104/32/13; 118: 120/32/3; 119: 100/32/2; 120-121: 102/32/2; 122: 100/32/13; 123: 100/32/12; "
    "124: 120/32/13; 125: 120/32/12; 126: 117/32/13; 127: 117/32/12; 128: 117/32/4; 129-130: 120/32/4; 131: "
    "81/16/2; 132: 81/16/13; 133: 81/16/12; 134: 80/16/13; 135: 80/16/6; 136: 80/16/12; 137: 48/8/5; 138: "
    "48/8/13; 139: 48/8/6; 140: 48/8/12; 141: 4/1/2; 142: 120/32/3; 143-144: 80/16/8; 145: 16/4/1; 146: 21/8/1; "
    "147: 23/8/1; 148-149: 16/4/1; 150-151: 21/8/1; 152-153: 52/128/3";

// Here the ranges count register formats, not FormatIDs, and the single value is the bits per
// pixel.
constexpr const char* kRegBppText =
    "0-1: 1; 2: 32; 3: 1; 4-15: 32; 16: 4; 17-20: 32; 21: 8; 22: 32; 23: 8; 24-47: 32; 48-51: 8; 52: 128; 53-55: "
    "32; 56-62: 64; 63-69: 32; 70: 16; 71-73: 32; 74: 16; 75-77: 32; 78: 16; 79: 32; 80-86: 16; 87: 32; 88-89: 16; "
    "90-91: 32; 92-93: 16; 94-125: 32";

TEST(Formats, EveryFormatIdRow) {
    MUINT32 next = 0;
    for (const TextRow& r : ParseRows(kFormatIdText)) {
        // Together with the final check for 154, this proves that the text covers each id from 0
        // to 153 once.
        ASSERT_EQ(r.first, next);
        ASSERT_EQ(r.values.size(), 3u);
        for (MUINT32 id = r.first; id <= r.last; ++id) {
            SCOPED_TRACE(id);
            EXPECT_EQ(FormatIdToRegFormat(id), r.values[0]);
            EXPECT_EQ(FormatIdBitsPerElement(id), r.values[1]);
            EXPECT_EQ(FormatIdClass(id), r.values[2]);
        }
        next = r.last + 1;
    }
    EXPECT_EQ(next, 154u);
    // Ids past the table fall back to register format 4, 32 bits and class 0, starting with the
    // first one after it.
    for (MUINT32 id : {154u, 200u, 0xFFFFFFFFu}) {
        EXPECT_EQ(FormatIdToRegFormat(id), 4u);
        EXPECT_EQ(FormatIdBitsPerElement(id), 32u);
        EXPECT_EQ(FormatIdClass(id), 0u);
    }
}

TEST(Formats, RegisterFormatBitsPerPixel) {
    for (const TextRow& r : ParseRows(kRegBppText))
        for (MUINT32 f = r.first; f <= r.last; ++f) EXPECT_EQ(BitsPerPixel(f), r.values[0]) << f;
    EXPECT_EQ(BitsPerPixel(126), 32u);
    EXPECT_EQ(BitsPerPixel(255), 32u);
}

TEST(Formats, RegisterFormatBySize) {
    // The format of the same element size, for pool 1.
    const struct {
        MUINT32 id, reg;
    } rows[] = {{0, 16}, {2, 48}, {6, 80}, {11, 120}, {18, 59}, {22, 52}, {141, 4}, {107, 4}, {60, 48}, {200, 120}};
    // With true, the element size alone picks the format: id 6 has 16 bits and gives 80, while its
    // own register format is 70. Sizes of 1 and 96 bits (ids 141 and 107) give 4, and the unknown
    // id 200 counts as 32 bits and gives 120.
    for (const auto& r : rows) EXPECT_EQ(FormatIdToRegFormat(r.id, true), r.reg) << r.id;
    // Planar formats take their first plane's register format.
    EXPECT_EQ(FormatIdToRegFormat(60), 48u);
    EXPECT_EQ(FormatIdToRegFormat(61), 51u);
    EXPECT_EQ(FormatIdToRegFormat(70), 80u);
}

TEST(Formats, Planes) {
    const struct {
        MUINT32 id, planes, luma, chroma, dx, dy;
        // In this table the flag is true for just those two-plane rows whose luma is 45 and chroma
        // 11.
        bool four;
    } rows[] = {
        {60, 3, 43, 43, 2, 2, false}, {61, 2, 47, 48, 2, 2, false}, {62, 2, 43, 48, 4, 1, false},
        {63, 2, 45, 11, 2, 2, true},  {64, 2, 45, 11, 2, 2, true},  {65, 2, 43, 48, 2, 1, false},
        {66, 2, 45, 11, 2, 1, true},  {67, 2, 45, 11, 2, 1, true},  {68, 1, 68, 68, 1, 1, false},
        {69, 1, 69, 69, 1, 1, false}, {70, 2, 45, 11, 1, 1, true},  {71, 2, 45, 11, 1, 1, true},
        {12, 1, 12, 12, 1, 1, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(PlaneCount(r.id), r.planes);
        EXPECT_EQ(IsPlanarFormat(r.id), r.planes > 1);
        EXPECT_EQ(IsFourPlaneGroupFormat(r.id), r.four);
        EXPECT_EQ(PlaneFormatId(r.id, 0), r.luma);
        EXPECT_EQ(PlaneFormatId(r.id, 1), r.chroma);
        // Plane 2 answers like plane 1 even where a format has fewer planes; a single-plane format
        // returns its own id for each index.
        EXPECT_EQ(PlaneFormatId(r.id, 2), r.chroma);
        EXPECT_EQ(PlaneSubsampling(r.id, true).x, r.dx);
        EXPECT_EQ(PlaneSubsampling(r.id, true).y, r.dy);
        // The divisors apply to chroma only; luma is 1 by 1 for each of these formats.
        EXPECT_EQ(PlaneSubsampling(r.id, false).x, 1u);
        EXPECT_EQ(PlaneSubsampling(r.id, false).y, 1u);
    }
}

TEST(Formats, BlocksAndRows) {
    EXPECT_EQ(BlockSize(0).x, 4u);
    EXPECT_EQ(BlockSize(0).y, 4u);
    EXPECT_EQ(BlockSize(68).x, 2u);
    EXPECT_EQ(BlockSize(68).y, 1u);
    EXPECT_EQ(BlockSize(12).x, 1u);
    // A row is counted in whole blocks: width 9 of id 0 takes three blocks of 16 elements at 4
    // bits, 8 bytes each, so 24. Rounding up to 8 bytes shows only for id 61 (6 to 8, 12 to 16);
    // the 10 bytes of id 60 and the 28 of id 12 stay as they are.
    const struct {
        MUINT32 id;
        bool chroma;
        MUINT32 width, bytes;
    } rows[] = {
        {61, false, 5, 8},   // three 2 x 1 blocks of 8 bits: 6 bytes, rounded up to 8
        {61, true, 5, 16},   // chroma plane FormatID 48: three 2 x 1 blocks of 16 bits, rounded up to 8
        {0, false, 9, 24},   // three 4 x 4 blocks of 4 bits
        {4, false, 4, 16},   // one 4 x 4 block of 8 bits
        {12, false, 7, 28},  // plain 32-bit pixels
        {68, false, 3, 8},   // two 2 x 1 blocks of 16 bits
        {60, true, 10, 10},  // chroma plane FormatID 43 in 2 x 1 blocks
        {51, false, 9, 2},   // one bit per element
    };
    for (const auto& r : rows) EXPECT_EQ(RowBytes(r.id, r.chroma, r.width), r.bytes) << r.id << " " << r.width;
}

TEST(Formats, DepthUnits) {
    const struct {
        MUINT32 id;
        float unit;
    } rows[] = {{27, 1.5259022e-5f},  {28, 3.051851e-5f},   {29, 5.960465e-8f}, {39, 5.960465e-8f}, {42, 5.960465e-8f},
                {40, 2.3283064e-10f}, {41, 2.3283064e-10f}, {43, 0.0f},         {26, 0.0f}};
    // Ids without a depth unit must give 0, as 43 and 26 do. The float comparison tolerates a few
    // units in the last place, so the rounded literals in the table are precise enough.
    for (const auto& r : rows) EXPECT_FLOAT_EQ(DepthUnit(r.id), r.unit) << r.id;
}

TEST(Formats, ClearColourWorkedExamples) {
    // Narrow channels move to the top of their byte with the low bits left 0: 0x1F in id 9 gives
    // blue 0xF8. Id 44 splits 0x5A into alpha 0x50 and 0xA0 for each colour. Ids 11, 14 and 49
    // give 0 for these non-zero values.
    const struct {
        MUINT32 value, id, argb;
    } rows[] = {
        {0x8000, 8, 0xF0000000},
        {0x1234, 11, 0},
        {0xF, 6, 0xF0},
        {0x1F, 9, 0xFF0000F8},
        {0x12345678, 12, 0x12345678},
        {0x123456, 13, 0xFF123456},
        {0x80, 43, 0xFF808080},
        {0x5A, 44, 0x50A0A0A0},
        {0x7F, 47, 0x7F000000},
        {0x4080, 48, 0x40808080},
        {0xFFFF, 10, 0xFFF8FCF8},
        {0xFFFF, 7, 0xFFF0F0F0},
        {0xABCD, 14, 0},
        {1, 49, 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ExpandClearColour(r.value, r.id), r.argb) << std::hex << r.value << " " << r.id;
}

// pixman's a8r8g8b8 of `values` stored in the 16-bit format `f`.
std::vector<std::uint32_t> Pixman16(pixman_format_code_t f, const std::vector<std::uint16_t>& values) {
    // Rows of 256 pixels: pixman keeps coordinates in 16 bits.
    const int w = 256, h = static_cast<int>(values.size() / 256);
    // A copy, because pixman takes a pointer to writable pixels.
    std::vector<std::uint16_t> src(values);
    std::vector<std::uint32_t> dst(values.size());
    pixman_image_t* s = pixman_image_create_bits(f, w, h, reinterpret_cast<std::uint32_t*>(src.data()), w * 2);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, dst.data(), w * 4);
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, w, h);
    pixman_image_unref(s);
    pixman_image_unref(d);
    return dst;
}

TEST(Formats, ClearColourAgreesWithPixmanInTheBitsTheFormatCarries) {
    // pixman replicates a narrow channel's high bits into its low bits; the
    // expansion leaves them 0. So the two agree under each format's mask.
    const struct {
        MUINT32 id;
        pixman_format_code_t pixman;
        // The result bits that the comparison covers. Formats without alpha include the whole top
        // byte, as both sides make it opaque. Id 8 has only 0x80 there, because its single alpha
        // bit expands to 0xF0 here and to 0xFF in pixman.
        std::uint32_t carried;
    } formats[] = {
        {6, PIXMAN_a4r4g4b4, 0xF0F0F0F0}, {7, PIXMAN_x4r4g4b4, 0xFFF0F0F0}, {8, PIXMAN_a1r5g5b5, 0x80F8F8F8},
        {9, PIXMAN_x1r5g5b5, 0xFFF8F8F8}, {10, PIXMAN_r5g6b5, 0xFFF8FCF8},
    };
    std::vector<std::uint16_t> all(65536);
    // Index and value are the same, so ref[v] below is pixman's answer for v. The counter is 32
    // bits wide because a 16-bit one would wrap before reaching 65536.
    for (std::uint32_t v = 0; v < 65536; ++v) all[v] = static_cast<std::uint16_t>(v);
    for (const auto& f : formats) {
        SCOPED_TRACE(f.id);
        const std::vector<std::uint32_t> ref = Pixman16(f.pixman, all);
        int mismatches = 0, replicated = 0;
        for (std::uint32_t v = 0; v < 65536; ++v) {
            const MUINT32 ours = ExpandClearColour(v, f.id);
            // The count rises only on a mismatch, and only the first four are reported for each
            // format.
            if ((ours & f.carried) != (ref[v] & f.carried) && ++mismatches < 5)
                ADD_FAILURE() << std::hex << v << ": " << ours << " vs " << ref[v];
            // The named difference: pixman fills the low bits, the expansion does not.
            if ((ours & ~f.carried & 0x00FFFFFF) != 0) ADD_FAILURE() << std::hex << v << " has low bits " << ours;
            replicated += (ref[v] & ~f.carried & 0x00FFFFFF) != 0;
        }
        // Shows that the difference really occurs in each format, so the mask above is needed and
        // not merely tolerated.
        EXPECT_GT(replicated, 0) << "pixman replicates high bits into low ones";
    }
    // 32-bit formats: a8r8g8b8 unchanged, x8r8g8b8 with opaque alpha.
    std::uint32_t px[4] = {0x12345678, 0x80FF0001, 0x00000000, 0xFFFFFFFF};
    std::uint32_t out[4];
    // The first pixel tells the two apart: 0x12345678 stays as it is for id 12 and becomes
    // 0xFF345678 for id 13.
    for (auto [id, fmt] : {std::pair{12u, PIXMAN_a8r8g8b8}, std::pair{13u, PIXMAN_x8r8g8b8}}) {
        pixman_image_t* s = pixman_image_create_bits(fmt, 4, 1, px, 16);
        pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, 4, 1, out, 16);
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, 4, 1);
        pixman_image_unref(s);
        pixman_image_unref(d);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(ExpandClearColour(px[i], id), out[i]) << id << " " << i;
    }
    // 8-bit alpha.
    std::uint8_t a8[4] = {0, 1, 0x80, 0xFF};
    // Four pixels of one byte fill exactly one 32-bit word, the smallest stride pixman takes. An
    // alpha-only source converts to black with that alpha, so 0x80 must expand to 0x80000000.
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8, 4, 1, reinterpret_cast<std::uint32_t*>(a8), 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, 4, 1, out, 16);
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, 4, 1);
    pixman_image_unref(s);
    pixman_image_unref(d);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ExpandClearColour(a8[i], 47), out[i]) << i;
}

TEST(Formats, CpuCopyFormats) {
    for (MUINT32 f = 0; f < 128; ++f) {
        // Nine of the 128 values must be refused. Checking the full range pins the accepted ones
        // too, including 126 and 127, which lie past the bits-per-pixel table.
        const bool single =
            f == 50 || f == 82 || f == 83 || f == 86 || f == 96 || f == 98 || f == 118 || f == 119 || f == 122;
        EXPECT_EQ(IsCpuCopyFormat(f), !single) << f;
    }
}

}  // namespace
