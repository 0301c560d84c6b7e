// The constant moves of the draw-time update: constant-buffer rows that
// shrink and grow, blend-matrix groups, the sign table, the budgets of the
// memory-space resources, and the gathering of program records' constants
// with its clamp, its layout and its bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "WDDM/Interface/RsDmaTag.h"
#include "shader/pipeline/ConstantGather.h"

namespace {

using namespace constants;

TEST(ConstantRows, ShrinkGrowAndClearedSlots) {
    const MUINT32 pitch = kRowVectors * kVectorBytes, rows = 15;
    std::vector<MUINT8> tex(size_t{pitch} * rows, 0xEE);
    std::vector<MUINT8> windows(size_t{kBuffers} * pitch);
    for (size_t i = 0; i < windows.size(); ++i) windows[i] = static_cast<MUINT8>(1 + i % 251);
    MUINT32 sizes[kBuffers] = {}, prev[kBuffers] = {};
    for (MUINT32& p : prev) p = 0;
    sizes[0] = 100;
    sizes[2] = 10;
    UploadBufferRows(tex.data(), pitch, rows, windows.data(), 0b101, sizes, prev);
    EXPECT_EQ(prev[0], 100u);
    EXPECT_EQ(prev[2], 10u);
    EXPECT_EQ(std::memcmp(tex.data(), windows.data(), 100 * 16), 0);
    EXPECT_EQ(tex[100 * 16], 0xEE);  // beyond the size: untouched
    // Buffer 0 shrinks to 40: vectors 40-99 cleared, 100 on untouched.
    // Buffer 2's slot bit clears: its row is cleared up to its old size.
    sizes[0] = 40;
    UploadBufferRows(tex.data(), pitch, rows, windows.data(), 0b001, sizes, prev);
    for (MUINT32 b = 40 * 16; b < 100 * 16; ++b) ASSERT_EQ(tex[b], 0) << b;
    EXPECT_EQ(tex[100 * 16], 0xEE);
    EXPECT_EQ(prev[0], 40u);
    EXPECT_EQ(prev[2], 0u);
    for (MUINT32 b = 0; b < 10 * 16; ++b) ASSERT_EQ(tex[2 * pitch + b], 0) << b;
    // Growing clears nothing; a size beyond the row stops at the row.
    sizes[0] = 5000;
    UploadBufferRows(tex.data(), pitch, 1, windows.data(), 0b001, sizes, prev);
    EXPECT_EQ(prev[0], kRowVectors);
}

TEST(ConstantRows, BlendMatricesSignTableAndBudgets) {
    Mat4f wv[3], it[3];
    for (int m = 0; m < 3; ++m)
        for (int i = 0; i < 16; ++i) {
            reinterpret_cast<float*>(&wv[m])[i] = static_cast<float>(100 * m + i);
            reinterpret_cast<float*>(&it[m])[i] = static_cast<float>(-100 * m - i - 1);
        }
    std::vector<float> out(84 + 4, 7.0f);
    WriteBlendMatrices(wv, it, 3, out.data());
    for (int m = 0; m < 3; ++m) {
        for (int i = 0; i < 16; ++i) EXPECT_EQ(out[28 * m + i], 100.0f * m + i);
        for (int i = 0; i < 12; ++i) EXPECT_EQ(out[28 * m + 16 + i], -100.0f * m - i - 1);
    }
    EXPECT_EQ(out[84], 7.0f);  // 336 bytes, no more

    MUINT32 bits[32] = {};
    std::vector<float> table(kSignEntries);
    BuildSignTable(bits, table.data());
    for (float f : table) ASSERT_EQ(f, -1.0f);
    bits[1] = 0x80000001u;
    BuildSignTable(bits, table.data());
    EXPECT_EQ(table[32], 1.0f);
    EXPECT_EQ(table[33], -1.0f);
    EXPECT_EQ(table[63], 1.0f);

    // The memory-space resources as created: q = 1048576, 1048576 bytes.
    MUINT32 b[3];
    ComputeBudgets(1048576, 1048576, 1, 1, b);
    EXPECT_EQ(b[2], 183444u);
    EXPECT_EQ(b[1], 32768u - 23);
    EXPECT_EQ(b[0], 262144u - 64);
    ComputeBudgets(1048576, 1048576, 2000, 0, b);  // a quotient of 23 or less, a zero figure
    EXPECT_EQ(b[1], 0u);
    EXPECT_EQ(b[0], 0u);
}

TEST(ConstantGathering, LayoutClampAndBounds) {
    const float big[2] = {3.0f, -0.25f}, nan[2] = {NAN, -7.0f}, plain[2] = {3.0f, 0.5f};
    const MUINT32 w1 = 0x11111111u, w2 = 0x22222222u;
    std::vector<GatherEntry> e0 = {
        {1 | 0 << 1, big}, {0 | 1 << 1, plain}, {1 | 2 << 1, nan}, {0, nullptr}, {0, nullptr}};
    std::vector<GatherEntry> e1 = {{0, plain}, {0 | 9 << 1, plain}};  // index 9 lies outside its part
    std::vector<GatherEntry> e2(4, GatherEntry{0, nullptr});
    std::vector<GatherPacked> p0 = {{0, &w1}, {1, &w2}, {2, &w1}};
    std::vector<GatherPacked> p2 = {{1, &w2}};
    GatherRecord r[3] = {
        {e0.data(), 5, p0.data(), 3, {}, {}}, {e1.data(), 2, nullptr, 0, {}, {}}, {e2.data(), 4, p2.data(), 1, {}, {}}};
    std::vector<MUINT8> buffer(8 * 15, 0xAB);
    DmaTagRecord record;
    const SurfaceAddress base = SurfaceAddress::OfResource(&record, 0x1FFFFFF0u);
    EXPECT_EQ(GatherRecords(r, 3, buffer.data(), static_cast<MUINT32>(buffer.size()), base), 13u);
    // Constant lists at units 0, 7 and 9, packed lists at 5, 9 and 13; the
    // address field wraps at 29 bits.
    const MUINT32 units[3][2] = {{0, 5}, {7, 9}, {9, 13}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r[i].oEntryList.Field(), (0x1FFFFFF0u + 8 * units[i][0]) & 0x1FFFFFFFu) << i;
        EXPECT_EQ(r[i].oPackedList.Field(), (0x1FFFFFF0u + 8 * units[i][1]) & 0x1FFFFFFFu) << i;
        EXPECT_EQ(r[i].oEntryList.Kind(), base.Kind());
    }
    float f[2];
    std::memcpy(f, &buffer[0], 8);
    EXPECT_EQ(f[0], 1.0f);  // clamped
    EXPECT_EQ(f[1], -0.25f);
    std::memcpy(f, &buffer[8], 8);
    EXPECT_EQ(f[0], 3.0f);  // no clamp flag
    std::memcpy(f, &buffer[16], 8);
    EXPECT_EQ(f[0], -1.0f);  // NaN clamps to -1
    EXPECT_EQ(f[1], -1.0f);
    MUINT32 w;
    std::memcpy(&w, &buffer[8 * 5 + 4], 4);
    EXPECT_EQ(w, w2);
    std::memcpy(&w, &buffer[8 * 13 + 4], 4);
    EXPECT_EQ(w, w2);
    // The entry outside its record's part wrote nothing there.
    std::memcpy(f, &buffer[8 * 7], 8);
    EXPECT_EQ(f[1], 0.5f);
    EXPECT_EQ(buffer[8 * 8], 0xAB);  // record 2's second slot: its entry pointed past the part
}

}  // namespace
