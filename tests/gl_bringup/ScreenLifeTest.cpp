// GL bring-up at ScreenInit on the stand-in X server and the simulated board,
// the visual configurations handed to the GLX module, and the teardown at
// CloseScreen.
#include "testbed/xboard/XdrvRig.h"

#include "BringUpSupport.h"
#include "Common/ICD/OS/Vista/WGLPixelFormatMgr.h"
#include "Linux/lib/zel/ICDLinuxLib.h"
#include "Linux/xdrv/sorvane_zel.h"
#include "testbed/glx/StandInGlx.h"

namespace {

class GlScreenLife : public ::testing::Test {
protected:
    // The fixture holds the allocator past the rig, so that what the GL side
    // keeps for the process is given back at the end.
    void SetUp() override {
        GlobalAllocator::Acquire();
        ZELResetProcessState();
        tbglx::Reset();
    }
    void TearDown() override {
        tbglx::Reset();
        bringup::ForgetProcessGL();
        GlobalAllocator::Release();
    }
};

TEST_F(GlScreenLife, ScreenInitBringsGlUpAndCloseScreenTearsItDown) {
    xt::Rig rig(xt::Kernel());
    ASSERT_TRUE(rig.Up());
    EXPECT_EQ(rig.Priv()->bGlAvailable, 1u);
    EXPECT_TRUE(ICDIsBroughtUp());
    // Four formats at 32 bits per pixel reach the module's slot 0.
    ASSERT_EQ(tbglx::Screens().size(), 1u);
    const tbglx::ScreenConfigs& s = tbglx::Screens()[0];
    EXPECT_EQ(s.screen, static_cast<void*>(rig.server.Screen(0)));
    ASSERT_EQ(s.count, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(*s.pointers[i], static_cast<MUINT32>(i));
        EXPECT_EQ(s.configs[i].colorBits, 32u);
        EXPECT_EQ(s.configs[i].redMask, 0x00FF0000u);
        EXPECT_EQ(s.configs[i].doubleBuffer, i >= 2 ? 1u : 0u);
        EXPECT_EQ(s.configs[i].accumRedBits, i % 2 == 1 ? 16u : 0u);
    }
    ASSERT_TRUE(rig.server.CloseScreen(0));
    EXPECT_FALSE(ICDIsBroughtUp());
    EXPECT_EQ(WGLPixelFormatMgr::Instance().Size(), 0u);
}

TEST_F(GlScreenLife, TheDirectRequesterLeavesGlDown) {
    xt::Rig rig;
    ASSERT_TRUE(rig.Up());
    EXPECT_EQ(rig.Priv()->bGlAvailable, 0u);
    EXPECT_FALSE(ICDIsBroughtUp());
    EXPECT_TRUE(tbglx::Screens().empty());
    EXPECT_TRUE(xt::Logged("GL not available screen 0.\n"));
    ASSERT_TRUE(rig.server.CloseScreen(0));
}

TEST_F(GlScreenLife, ASixteenBitScreenGetsFiveSixFiveFormats) {
    tb::XConfig c;
    c.depth = 16;
    xt::Rig rig(xt::Kernel(), c);
    ASSERT_TRUE(rig.Up());
    ASSERT_TRUE(ICDIsBroughtUp());
    ASSERT_EQ(tbglx::Screens().size(), 1u);
    const tbglx::ScreenConfigs& s = tbglx::Screens()[0];
    ASSERT_EQ(s.count, 4);
    EXPECT_EQ(s.configs[0].colorBits, 16u);
    EXPECT_EQ(s.configs[0].redMask, 0xF800u);
    EXPECT_EQ(s.configs[0].greenMask, 0x07E0u);
    EXPECT_EQ(s.configs[0].alphaBits, 0u);
    ASSERT_TRUE(rig.server.CloseScreen(0));
    EXPECT_FALSE(ICDIsBroughtUp());
}

}  // namespace
