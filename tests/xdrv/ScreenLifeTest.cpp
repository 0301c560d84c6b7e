#include "tests/xdrv/XdrvRig.h"

#include "Linux/lib/Disp/DispMgr.h"
#include "Linux/lib/libqarn/Qarn.h"

namespace {

using xt::Logged;
using xt::Rig;

TEST(ScreenLife, DirectBoardComesUpAndGoesDown) {
    Rig r;
    ASSERT_TRUE(r.board.Ready());
    ASSERT_EQ(r.Probe(), 1);
    ASSERT_TRUE(r.server.PreInit(0));
    EXPECT_TRUE(Logged("Not using kernel module"));
    const bool up = r.server.ScreenInit(0);
    if (!up) for (const auto& m : tb::XLogMessages()) std::printf("%d %s", m.type, m.text.c_str());
    ASSERT_TRUE(up);
    EXPECT_TRUE(Logged("GL not available screen 0.", X_WARNING));
    EXPECT_NE(r.Priv()->poDesktopSurface, nullptr);
    EXPECT_TRUE(r.server.CloseScreen(0));
    r.server.FreeScreen(0);
    EXPECT_EQ(GlobalAllocator::ReferenceCount(), r.allocatorBefore);
}

}  // namespace

namespace {
TEST(ScreenLife, KernelBoardComesUpAndGoesDown) {
    Rig r(xt::Kernel());
    ASSERT_TRUE(r.board.Ready());
    ASSERT_EQ(r.Probe(), 1);
    const bool pre = r.server.PreInit(0);
    if (!pre) for (const auto& m : tb::XLogMessages()) std::printf("%d %s", m.type, m.text.c_str());
    ASSERT_TRUE(pre);
    EXPECT_TRUE(Logged("Using kernel module"));
    const bool up = r.server.ScreenInit(0);
    if (!up) for (const auto& m : tb::XLogMessages()) std::printf("%d %s", m.type, m.text.c_str());
    ASSERT_TRUE(up);
    EXPECT_TRUE(Logged("Indirect GL initialisation failed for screen 0.", X_WARNING));
    EXPECT_TRUE(r.server.CloseScreen(0));
    r.server.FreeScreen(0);
    EXPECT_EQ(r.board.Link()->Stop(), 0) << "the kernel core still holds blocks";
}
}  // namespace
