#include <gtest/gtest.h>

#include "core/mm/MmSurfaceLayout.h"
#include "tests/kernel_mm/MmFixture.h"

namespace {

struct LayoutCase {
    const char* name;
    MUINT32 configType;  // memory record: 0 -> index 2, 1 -> index 1, other -> index 0
    MUINT32 format, mode, width, height, depth, flags;
    MUINT32 pitch, height2, depthUsed, size;
    bool wide;
};

TEST(MmSurfaceLayout, WorkedExamples) {
    const LayoutCase cases[] = {
        {"linear buffer", 0, 48, 0, 4096, 1, 1, 0, 4096, 1, 1, 4096, false},
        {"format 63 counts depth in fours", 0, 63, 0, 8, 8, 5, 0, 8, 8, 2, 1024, false},
        {"small tiled surface", 0, 2, 1, 10, 10, 1, 0, 32, 16, 1, 2048, false},
        {"class 3 adds a group of rows", 0, 2, 1, 8, 1, 1, MM_INIT_CLASS3, 8, 16, 1, 1024, false},
        {"1-bit tail reserve", 0, 0, 0, 8, 1, 1, MM_INIT_TAIL, 8, 1, 1, 128, false},
        {"formats above 127 are 32-bit class 2", 0, 200, 1, 10, 10, 1, 0, 32, 16, 1, 2048, false},
        {"linear 32-bit 100x3", 0, 2, 0, 100, 3, 1, 0, 104, 3, 1, 1280, false},
        {"tiled 32-bit 16x16, index 0", 2, 2, 1, 16, 16, 1, 0, 32, 16, 1, 2048, false},
        {"tiled 32-bit 1920x1080, index 0", 2, 2, 1, 1920, 1080, 1, 0, 1920, 1088, 1, 8355840, true},
        {"16-bit tail reserve of 8 elements", 0, 70, 0, 8, 1, 1, MM_INIT_TAIL, 8, 1, 1, 128, false},
        // Linear block-compressed levels: rows of the width rounded up to 32
        // texels, as the render core's descriptor lays them out and the board
        // reads them (rows of 8 would leave the last rows past the end).
        {"linear 16-byte blocks 257x277", 0, 21, 0, 257, 277, 1, 0, 288, 280, 1, 80640, false},
        {"linear 8-byte blocks 257x277", 0, 16, 0, 257, 277, 1, 0, 288, 280, 1, 40320, false},
        {"linear 16-byte blocks 100x70", 0, 23, 0, 100, 70, 1, 0, 128, 72, 1, 9216, false},
    };
    mmtest::Board b;
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        b.mm.m_uiMemConfigType = c.configType;
        MmSurfaceLayout l;
        ASSERT_EQ(l.Init(&b.device, c.format, 0, c.mode, c.width, c.height, c.depth, 0, 0, c.flags), MTRUE);
        EXPECT_EQ(l.m_uiAlignedPitch, c.pitch);
        EXPECT_EQ(l.m_uiAlignedHeight, c.height2);
        EXPECT_EQ(l.m_uiDepth, c.depthUsed);
        EXPECT_EQ(l.m_uiDepthGiven, c.depth);
        EXPECT_EQ(l.m_uiSize, c.size);
        EXPECT_EQ(l.IsWide(), c.wide ? MTRUE : MFALSE);
        EXPECT_EQ(l.m_uiState & MM_LAYOUT_INITIALISED, MM_LAYOUT_INITIALISED);
    }
    // The 1-bit reserve is 32 elements: 8 + 32 bits of a 1-row surface.
    b.mm.m_uiMemConfigType = 0;
    MmSurfaceLayout l;
    ASSERT_EQ(l.Init(&b.device, 0, 0, 1, 8, 1, 1, 0, 0, MM_INIT_TAIL | MM_INIT_ALIGN_LINEAR), MTRUE);
}

TEST(MmSurfaceLayout, SizesThatDoNotFit32BitsAreRefused) {
    mmtest::Board b;
    struct {
        MUINT32 format, mode, width, height, depth;
    } huge[] = {
        {2, 0, 65536, 65536, 1},   // 16 GiB of 32-bit pixels
        {52, 1, 8192, 8192, 64},   // 128-bit elements
        {2, 0, 0xFFFFFFFF, 1, 1},  // the aligned pitch itself overflows
        {48, 0, 4096, 4096, 0xFFFF},
    };
    for (const auto& h : huge) {
        tb::KernelLogClear();
        MmSurfaceLayout l;
        EXPECT_EQ(l.Init(&b.device, h.format, 0, h.mode, h.width, h.height, h.depth, 0, 0, 0), MFALSE);
        EXPECT_EQ(l.m_uiState & MM_LAYOUT_INITIALISED, 0u);
        EXPECT_EQ(l.m_uiSize, 0u);
        ASSERT_EQ(tb::KernelLog().size(), 1u);
        EXPECT_EQ(tb::KernelLog()[0].level, tb::kKernErr);
    }
    // The largest that fits still goes through.
    MmSurfaceLayout l;
    EXPECT_EQ(l.Init(&b.device, 2, 0, 0, 32768, 32767, 1, 0, 0, 0), MTRUE);
    EXPECT_EQ(l.m_uiSize, 32768u * 32767u * 4u);
}

TEST(MmSurfaceLayout, WordsAndSliceOffsets) {
    mmtest::Board b;
    b.mm.m_uiMemConfigType = 2;
    MmSurfaceLayout l;
    ASSERT_EQ(l.Init(&b.device, 2, 0, 1, 1920, 1080, 4, 0, 0, 0), MTRUE);
    l.m_uiSlice = 3;
    // Wide, configuration type 2, 32 bits: ((P/32 x H)/32 x n) x 4096.
    EXPECT_EQ(l.GetSliceOffset(), ((1920u / 32 * 1088) / 32 * 3) * 4096);
    MUINT32 w = 0;
    l.MakeFormatWord(&w);
    EXPECT_EQ(w, 1920u | (0x20u << 16) | (0xF0u << 24));
    l.m_uiState |= MM_LAYOUT_SLICE;
    l.MakeFormatWord(&w);
    EXPECT_EQ((w >> 16) & 0xFF, 0x20u | 0x40u | 3u);

    MmSurfaceLayout lin;
    ASSERT_EQ(lin.Init(&b.device, 2, 4, 0, 100, 3, 2, 0, 0, 0), MTRUE);
    lin.m_uiSlice = 1;
    EXPECT_EQ(lin.GetSliceOffset(), 104u * 3 * 4);
    lin.MakeAddressWord(&w, 0x12345);
    EXPECT_EQ(w, 0x12340u | 0u);  // memory type 4 -> code 0
    lin.m_uiMemoryType = 1;
    lin.MakeAddressWordChecked(&w, 0x12340);
    EXPECT_EQ(w, 0x12340u | 3u | (1u << 2));  // no page tables: bits 2-3 = 1
}

}  // namespace
