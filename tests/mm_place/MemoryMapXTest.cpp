// The X-side build of the memory map keeps 32 MiB of further low memory in
// region 2 (the kernel-side core keeps 4 MiB).
#include <gtest/gtest.h>

#include "core/mm/MmMemoryMap.h"

namespace {

TEST(MemoryMapX, RegionTwoIs32MiBAfterTheTables) {
    struct Case {
        MUINT32 flags, region2Offset;
    } cases[] = {{0, 0x801000}, {0x78, 0x969000}};  // without tables; bits 3-6 on 64 MiB, 32 MiB window
    for (const Case& c : cases) {
        MmMemoryMap m;
        m.Layout(64u << 20, 32u << 20, c.flags, 1);
        EXPECT_EQ(m.m_aoRegion[2].m_uiOffset, c.region2Offset);
        EXPECT_EQ(m.m_aoRegion[2].m_uiSize, 0x2000000u);
        EXPECT_EQ(m.m_uiRestOffset, c.region2Offset + 0x2000000u);
        EXPECT_EQ(m.m_uiRestSize, (64u << 20) - m.m_uiRestOffset);
    }
    // A 16 MiB board does not reach past its regions: no rest, not a wrapped size.
    MmMemoryMap small;
    small.Layout(16u << 20, 16u << 20, 0, 1);
    EXPECT_EQ(small.m_uiRestSize, 0u);
}

}  // namespace
