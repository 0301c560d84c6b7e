// The address walker over surface descriptors and the CPU copy through it.
#include <gtest/gtest.h>

#include <vector>

#include "WDDM/Resources/SurfaceAddressWalker.h"
#include "tests/rscore/DescFixture.h"

namespace {

using rstest::MakeDesc;

TEST(Walker, ThinTiles32Bit) {
    // A 32-bit surface in thin tiles (no large tiles) whose aligned width of
    // 256 is a multiple of twice its pitch alignment, depth 1, cfg 0, bm 0.
    Zor::MmSurfDescEx d;
    MakeDesc(&d, {64, 16, 1, 2, 0});
    d.m_uiStatus &= ~Zor::SURFDESC_LARGE_TILES;
    d.m_uiAlignedWidth = 256;
    SurfaceAddressWalker w;
    ASSERT_TRUE(w.Select(d, 0, 0));
    EXPECT_EQ(w.m_uiK, 1u);     // e
    EXPECT_EQ(w.m_uiSpan, 8u);  // run length of 32-bit pixels
    const struct {
        MUINT32 x, y, address;
    } rows[] = {{0, 0, 0}, {1, 0, 0x4}, {0, 1, 0x20}, {8, 0, 0x80}, {16, 0, 0x500}, {0, 4, 0x600}};
    for (const auto& r : rows) {
        EXPECT_EQ(w.Address(0, r.x, r.y, 0), r.address) << r.x << "," << r.y;
        EXPECT_EQ(w.m_ullLastAddress, r.address);
    }
    // bm 1 leaves the raw address: bank step 1 does nothing.
    ASSERT_TRUE(w.Select(d, 0, 1));
    EXPECT_EQ(w.Address(0, 16, 0, 0), 0x300u);
}

TEST(Walker, LinearIgnoresConfigurationAndTiles) {
    Zor::MmSurfDescEx d;
    MakeDesc(&d, {100, 20, 0, 2, 2, 0, 3});
    SurfaceAddressWalker a, b;
    ASSERT_TRUE(a.Select(d, 0, 0));
    d.m_uiStatus |= Zor::SURFDESC_LARGE_TILES;
    ASSERT_TRUE(b.Select(d, 2, 1));
    for (MUINT32 z = 0; z < 3; ++z)
        for (MUINT32 y : {0u, 7u, 19u})
            for (MUINT32 x : {0u, 1u, 99u}) {
                const MUINT64 want = 0x1000 + ((MUINT64(z) * 20 + y) * 104 + x) * 4;
                EXPECT_EQ(a.Address(0x1000, x, y, z), want);
                EXPECT_EQ(b.Address(0x1000, x, y, z), want);
            }
    EXPECT_EQ(a.m_uiSpan, 100u);  // the width
}

TEST(Walker, CpuCopyRoundTripsATiledSurface) {
    Zor::MmSurfDescEx d;
    MakeDesc(&d, {300, 200, 1, 2, 0x80000});  // cfg 0, bank mode 1
    ASSERT_TRUE(d.IsInitialised());
    std::vector<MUINT8> surface(d.m_uiSize), linear(300 * 200 * 4), back(linear.size());
    for (size_t i = 0; i < linear.size(); ++i) linear[i] = static_cast<MUINT8>(i * 13 + 7);
    MmSurfaceCopyRequest r;
    r.m_uiDirection = 0;
    r.m_pbLinear = linear.data();
    r.m_ullLinearBytes = linear.size();
    r.m_uiLinearPitch = 300 * 4;
    r.m_pbSurfaceMemory = surface.data();
    r.m_ullSurfaceBytes = surface.size();
    r.m_oSrcRect = {0, 0, 300, 200};
    r.m_oDstRect = {0, 0, 300, 200};
    ASSERT_TRUE(SurfaceCpuCopy(d, &r));
    SurfaceAddressWalker w;
    ASSERT_TRUE(w.Select(d, 0, 1));
    for (MUINT32 y = 0; y < 200; y += 7)
        for (MUINT32 x = 0; x < 300; x += 11)
            ASSERT_EQ(std::memcmp(&surface[w.Address(0, x, y, 0)], &linear[(y * 300 + x) * 4], 4), 0) << x << "," << y;
    r.m_uiDirection = 1;
    r.m_pbLinear = back.data();
    ASSERT_TRUE(SurfaceCpuCopy(d, &r));
    EXPECT_EQ(back, linear);
    // Single-element formats are refused; so is a surface memory too small.
    Zor::MmSurfDescEx e;
    MakeDesc(&e, {300, 200, 1, 50});
    EXPECT_FALSE(SurfaceCpuCopy(e, &r));
    r.m_ullSurfaceBytes = surface.size() / 2;
    EXPECT_FALSE(SurfaceCpuCopy(d, &r));
}

}  // namespace
