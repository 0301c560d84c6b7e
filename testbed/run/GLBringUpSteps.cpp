// r7v-run step of GL bring-up: on the stand-in X server and the simulated
// board (kernel module), ScreenInit finds the stand-in GLX module's table,
// brings the GL side up and hands it the screen's visual configurations;
// CloseScreen tears the GL side down.
#include "Linux/lib/libqarn/LinuxDevice.h"

#include <cstdio>

#include "Common/ICD/OS/Vista/WGLPixelFormatMgr.h"
#include "Linux/lib/zel/ICDLinuxLib.h"
#include "Linux/xdrv/XdrvDriver.h"
#include "testbed/glx/StandInGlx.h"
#include "testbed/run/RunSteps.h"
#include "testbed/run/ScreenRoad.h"

namespace tb {
namespace {

bool Road() {
    bool ok = Say(ICDIsBroughtUp() != 0, "GL brought up at ScreenInit");
    const auto& screens = tbglx::Screens();
    ok = Say(screens.size() == 1 && screens[0].count == 4, "four visual configs reach the GLX module's slot 0") && ok;
    for (const tbglx::ScreenConfigs& s : screens) {
        for (int i = 0; i < s.count; ++i) {
            const ZelVisualConfig& c = s.configs[i];
            std::printf("   config %u: colour %u (masks %06X %04X %02X %08X), depth %u, stencil %u, %s, accum %u\n",
                        *s.pointers[i], c.colorBits, c.redMask, c.greenMask, c.blueMask, c.alphaMask, c.depthBits,
                        c.stencilBits, c.doubleBuffer ? "double" : "single",
                        c.accumRedBits + c.accumGreenBits + c.accumBlueBits + c.accumAlphaBits);
        }
    }
    MINT32 iFormats = 0;
    WGLPixelFormatMgr::Instance().GetAttribInt(1, wgl::NUMBER_PIXEL_FORMATS_ARB, &iFormats);
    std::printf("   pixel formats: %d\n", iFormats);
    return ok;
}

}  // namespace

bool RunGLBringUp() {
    tbglx::Reset();
    bool ok = RunOnOneScreen(
        "screen up with GL",
        // The driver finds the module's table as it would by name.
        [] { g_oXdrv.pvGlxTableWord = zorglx_intf[0]; }, [](SimXBoard&, XServer&) { return Road(); }, [] {});
    ok = Say(ICDIsBroughtUp() == 0 && WGLPixelFormatMgr::Instance().Size() == 0, "GL torn down at CloseScreen") && ok;
    tbglx::Reset();
    return ok;
}

}  // namespace tb
