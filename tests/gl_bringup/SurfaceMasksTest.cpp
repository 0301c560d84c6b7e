// The channel layout of surface-format codes.
#include <gtest/gtest.h>

#include "Common/ICD/OS/MSOS/WGLMonitor.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLSurfaceMasks.h"
#include "Linux/lib/zel/ICDLinuxLib.h"
#include "core/runtime/GlobalAllocator.h"

namespace {

// One row holds a code and the complete record the fill must leave for it. The size and both
// arrays are compared in full, so a 0 here is an expected value and not a gap in the row.
struct MaskCase {
    MINT32 code;
    MUINT32 bpp;
    MUINT32 masks[9];  // red, green, blue, alpha, luminance, du, dv, depth, stencil
    // A shift is the number of its mask's lowest set bit: green 0x7E0 of code 23 starts at bit 5.
    // A channel that starts at bit 0 and an absent channel both have 0, so the mask alone tells
    // whether the channel exists.
    MUINT32 shifts[9];
};

// An empty {} stands for nine zeros. Code 74 shows two channels sharing 16 bits: depth 0xFFFE is
// shifted by 1 because stencil takes bit 0.
const MaskCase kCases[] = {
    {21, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, 0, 0, 0, 0}, {16, 8, 0, 24, 0, 0, 0, 0, 0}},
    {23, 16, {0xF800, 0x7E0, 0x1F, 0, 0, 0, 0, 0, 0}, {11, 5, 0, 0, 0, 0, 0, 0, 0}},
    {26, 16, {0xF00, 0xF0, 0xF, 0xF000, 0, 0, 0, 0, 0}, {8, 4, 0, 12, 0, 0, 0, 0, 0}},
    {31, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000, 0, 0, 0, 0, 0}, {0, 8, 16, 24, 0, 0, 0, 0, 0}},
    {51, 16, {0, 0, 0, 0xFF00, 0xFF, 0, 0, 0, 0}, {0, 0, 0, 8, 0, 0, 0, 0, 0}},
    // Code 52: the masks without bits per pixel or shifts.
    {52, 0, {0, 0, 0, 0xF0, 0x0F, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {54, 8, {0, 0, 0, 0, 0xFF, 0, 0, 0, 0}, {}},
    {61, 16, {0, 0, 0, 0, 0xFC00, 0x1F, 0x3E0, 0, 0}, {0, 0, 0, 0, 10, 0, 5, 0, 0}},
    {64, 32, {0, 0, 0, 0, 0, 0xFFFF, 0xFFFF0000, 0, 0}, {0, 0, 0, 0, 0, 0, 16, 0, 0}},
    {74, 16, {0, 0, 0, 0, 0, 0, 0, 0xFFFE, 1}, {0, 0, 0, 0, 0, 0, 0, 1, 0}},
    {75, 32, {0, 0, 0, 0, 0, 0, 0, 0xFFFFFF00, 0xFF}, {0, 0, 0, 0, 0, 0, 0, 8, 0}},
    {81, 16, {0, 0, 0, 0, 0, 0, 0, 0xFFFF, 0}, {}},
    // Codes without a layout, in and outside 20..81.
    {19, 0, {}, {}},
    {82, 0, {}, {}},
    {33, 0, {}, {}},
    {76, 0, {}, {}},
    {-1, 0, {}, {}},
    // The option-bit codes without the option bit.
    {67, 0, {}, {}},
    {70, 0, {}, {}},
};

TEST(SurfaceMasks, CodesGiveTheirChannelLayout) {
    for (const MaskCase& c : kCases) {
        PixelFormatMasks m;
        // The value 77 is in no row, so a code without a layout, such as 19, passes only if the
        // fill writes the 0 itself.
        m.bitsPerPixel = 77;  // the fill clears first
        FillPixelFormatMasks(&m, c.code);
        EXPECT_EQ(m.bitsPerPixel, c.bpp) << c.code;
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(m.masks[i], c.masks[i]) << c.code << " mask " << i;
            EXPECT_EQ(m.shifts[i], c.shifts[i]) << c.code << " shift " << i;
        }
    }
}

TEST(SurfaceMasks, OptionBitCodesNeedTheValidPrimaryMonitorsBit) {
    GlobalAllocator::Acquire();
    // The core device describes the monitor: valid, capabilities filled.
    GLCoreLink* poCore = ICDMakeCoreLink(nullptr);
    ASSERT_NE(poCore, nullptr);
    WGLICDLink& oLink = WGLICDLink::Instance();
    oLink.SetCoreLink(poCore);
    ASSERT_TRUE(oLink.Init());
    WGLMonitor* poMonitor = oLink.GetPrimaryMonitor();
    ASSERT_NE(poMonitor, nullptr);
    PixelFormatMasks m;
    // Init has filled the capabilities, so the bit is set by hand both ways and the result does
    // not depend on what the core device reports.
    poMonitor->m_auiCaps[45] = 0;
    FillPixelFormatMasks(&m, 72);
    EXPECT_EQ(m.masks[kMaskRed], 0u);
    poMonitor->m_auiCaps[45] = 1;
    FillPixelFormatMasks(&m, 72);
    EXPECT_EQ(m.bitsPerPixel, 8u);
    EXPECT_EQ(m.masks[kMaskAlpha], 0xFF000000u);
    EXPECT_EQ(m.shifts[kMaskAlpha], 24u);
    // The record still holds code 72's alpha mask 0xFF000000, so this also shows that one fill
    // replaces the last.
    FillPixelFormatMasks(&m, 68);
    EXPECT_EQ(m.bitsPerPixel, 4u);
    EXPECT_EQ(m.masks[kMaskAlpha], 0x8000u);
    // The option bit is still 1 here. The valid flag alone turns the layout off, and the 0x8000 of
    // the previous fill has to go.
    poMonitor->m_ucValid = 0;
    FillPixelFormatMasks(&m, 68);
    EXPECT_EQ(m.masks[kMaskAlpha], 0u);
    // The link is taken down while its core link still exists. The pointer is cleared before the
    // free because the instance outlives this test.
    oLink.Teardown();
    oLink.SetCoreLink(nullptr);
    ICDFreeCoreLink(poCore);
    GlobalAllocator::Release();
}

}  // namespace
