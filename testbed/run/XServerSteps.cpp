// r7v-run step of the X driver: the module on the stand-in X server and the
// simulated board with its monitors, from probe to close: PreInit,
// ScreenInit, a RandR mode set and a rotation, the hardware cursor, a
// virtual-terminal switch, then CloseScreen and FreeScreen; after each mode
// change what every head's registers show.
// The render core's headers go before the X server's, whose macros clash with them.
#include "Linux/lib/libqarn/LinuxDevice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Linux/lib/Disp/DispMgr.h"
#include "Linux/lib/libqarn/PBoard.h"
#include "Linux/lib/libqarn/PCursor.h"
#include "Linux/lib/libqarn/Qarn.h"
#include "Linux/lib/libqarn/Qarn2D.h"
#include "Linux/xdrv/XdrvDriver.h"
#include "Linux/xdrv/XdrvSystem.h"
#include "testbed/kdevice/KernelDeviceLink.h"
#include "testbed/run/RunSteps.h"
#include "testbed/xboard/SimXBoard.h"
#include "testbed/xserver/XServer.h"

namespace tb {
namespace {

// What each head's registers show.
void PrintHeads(SimXBoard& board) {
    for (unsigned h = 0; h < DISP_MAX_HEADS; ++h) std::printf("   %s\n", DescribeHead(h, board.Head(h)).c_str());
}

bool Step(bool ok, const char* what) {
    std::printf("   %s: %s\n", what, ok ? "ok" : "FAILED");
    return ok;
}

// A solid fill of the desktop through the 2D back end (what EXA asks for a
// PolyFillRect in GXcopy), submitted with the block handler's flush and
// waited for; the pixels are read back from board memory.
bool Fill2D(SimXBoard& board, XServer& server) {
    DriverScreenPriv* priv = XdrvPriv(server.Scrn(0));
    PBoard* pb = priv->poEntity->poBoard;
    LinuxTexture* desktop = priv->poDesktopSurface;
    if (desktop == nullptr || pb->m_po2D == nullptr || pb->m_po2D->poDevice == nullptr) return Step(false, "2D fill");
    const MUINT32 colour = 0x00C0FFEEu;
    bool ok = QARN2DPrepareSolid(pb, desktop, 12, 0xFFFFFFFFu, colour) != 0;
    Qarn2DSolid(pb, 100, 50, 300, 150);
    Qarn2DSolid(pb, 0, 0, 16, 16);
    ok = ok && Qarn2DDoneSolid(pb);
    server.RunBlockHandlers();
    Qarn2DWaitIdle(pb);
    const MUINT64 tag = pb->m_po2D->poDevice->LastSubmittedTag();
    const MUINT32 bpp = desktop->GetBitsPerPixel(), pitch = desktop->GetPitchBytes();
    auto pixel = [&](MUINT32 x, MUINT32 y) {
        MUINT32 v = 0;
        std::memcpy(&v, board.Memory(desktop->GetAddress() + y * pitch + x * bpp / 8), bpp / 8);
        return v;
    };
    const MUINT32 want = bpp == 16 ? 0xFFEEu : colour;
    std::printf(
        "   2D fill of 2 rectangles, tag %llu passed: (100,50) 0x%08X, (299,149) 0x%08X, (300,150) 0x%08X, (0,0) 0x%08X\n",
        static_cast<unsigned long long>(tag), pixel(100, 50), pixel(299, 149), pixel(300, 150), pixel(0, 0));
    ok = ok && pixel(100, 50) == want && pixel(299, 149) == want && pixel(300, 150) != want && pixel(15, 15) == want;
    return Step(ok, "2D fill read back from board memory");
}

}  // namespace

bool RunXServer() {
    SimXBoardOptions options;
    options.kernel = !DirectRequesterAsked();
    bool ok = true;
    {
        SimXBoard board(options);
        if (!board.Ready()) return Step(false, "simulated board");
        XdrvResetProcessState();
        XdrvSetSystemRoot(board.Root().c_str());
        XdrvSetPlatform(board.Platform());
        {
            XServer server;
            server.LoadModule(&r7vModuleData);
            server.AddPciBoard(options.bus, options.slot, options.function, kXdrvVendorId, kXdrvDeviceId, true);
            ok = Step(server.Probe() == 1, "probe") && ok;
            ok = ok && Step(server.PreInit(0), "PreInit");
            ok = ok && Step(server.ScreenInit(0), "ScreenInit");
            if (ok) {
                PrintHeads(board);
                ok = Fill2D(board, server) && ok;
                ok = Step(server.SetOutputMode(0, "mon0", "800x600"), "xrandr --output mon0 --mode 800x600") && ok;
                PrintHeads(board);
                ok = Step(server.SetOutputMode(0, "mon0", "800x600", RR_Rotate_90),
                          "xrandr --output mon0 --rotate left") &&
                     ok;
                PrintHeads(board);
                ok = Step(server.SetOutputMode(0, "mon0", "1024x768", RR_Rotate_0),
                          "xrandr --output mon0 --mode 1024x768 --rotate normal") &&
                     ok;
                std::vector<CARD32> arrow(64 * 64, 0xFFFFFFFFu);
                server.ShowCursorArgb(0, arrow, 300, 200);
                std::printf("   cursor on head 0: control %u, position 0x%08X, image at 0x%08X\n",
                            board.ReadRegister(PCursorBase(0) + PCURSOR_REG_CONTROL),
                            board.ReadRegister(PCursorBase(0) + PCURSOR_REG_POSITION),
                            board.ReadRegister(PCursorBase(0) + PCURSOR_REG_ADDRESS));
                server.LeaveVT(0);
                std::printf("   LeaveVT: console VBE mode restored through int10 (%zu calls)\n",
                            server.Int10Calls().size());
                ok = Step(server.EnterVT(0), "EnterVT") && ok;
                PrintHeads(board);
                ok = Step(server.CloseScreen(0), "CloseScreen") && ok;
                server.FreeScreen(0);
                std::printf("   FreeScreen: board released\n");
            }
        }
        if (board.Link() != nullptr) {
            const long long left = board.Link()->Stop();
            ok = Step(left == 0, "the kernel core holds no block") && ok;
        }
        XdrvSetSystemRoot(nullptr);
    }
    return ok;
}

}  // namespace tb

namespace tb {

bool RunRealXServer() {
#ifdef R7V_XORG_MODULE_DIR
    const char* board = DirectRequesterAsked() ? "direct" : "kernel";
    // Real clients draw a desktop, and the server writes each lit head's
    // picture as the board scans it out.
    const std::string pictures = std::string(RunOutputDir()) + "/x-desktop-" + board;
    char command[2048];
    std::snprintf(command, sizeof command, "R7V_XORG_VERBOSE=1 R7V_XORG_PICTURES='%s' bash %s %s %s 24",
                  pictures.c_str(), R7V_XORG_TEST_SCRIPT, R7V_XORG_MODULE_DIR, board);
    std::fflush(stdout);
    const bool ok = std::system(command) == 0;
    if (FILE* done = std::fopen((pictures + ".done").c_str(), "r")) {
        char line[1024];
        while (std::fgets(line, sizeof line, done) != nullptr) {
            line[std::strcspn(line, "\n")] = 0;
            if (std::strstr(line, ".png") != nullptr)
                NotePicture(line, std::string("a desktop of real X clients, ") + board + " board");
        }
        std::fclose(done);
    }
    return ok;
#else
    std::printf("   the test build of the module is not part of this build\n");
    return true;
#endif
}

}  // namespace tb
