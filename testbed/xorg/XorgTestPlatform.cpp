// The test build of the X module: the driver with the simulated board in
// place of the bus, for a real X server. The server does not see the board
// on its PCI bus, so the module offers a probe without a slot that claims
// the board of the device section; the board's location and apertures come
// from its configuration space, its registers from the simulated register
// file (in the server with the direct requester, in the kernel core's
// process through the device link with the kernel module), and its memory
// from the CPU window or the link's shared memory.
//
// R7V_XORG_BOARD=direct keeps the board in the server (no kernel module);
// R7V_XORG_REPORT names a file that receives the heads' state, decoded from
// the board's registers, whenever it changes, and the kernel core's blocks
// left when the server ends. With R7V_XORG_PICTURES=<prefix>, a file
// <prefix>.request asks for pictures of the lit heads: the server writes
// <prefix>-head<n>.png at its next block handler, lists them in
// <prefix>.done and removes the request.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Linux/lib/Disp/DispMgr.h"
#include "Linux/lib/libqarn/PBoard.h"
#include "Linux/lib/libqarn/PCursor.h"
#include "Linux/xdrv/XdrvDriver.h"
#include "Linux/xdrv/XdrvSystem.h"
#include "core/runtime/GlobalAllocator.h"
#include "testbed/kdevice/KernelDeviceLink.h"
#include "testbed/xboard/HeadPicture.h"
#include "testbed/xboard/SimXBoard.h"

namespace {

tb::SimXBoard* g_board = nullptr;
// Kept beyond the module's static destructors: the last report is written
// after them.
std::string& LastReport() {
    static std::string* last = new std::string;
    return *last;
}

const char* ReportPath() { return std::getenv("R7V_XORG_REPORT"); }

// The heads' state as the board's registers show it, with each head's
// cursor control word.
std::string HeadsReport() {
    std::string out;
    BoardEntity* e = XdrvBoardEntity(0);
    if (e == nullptr || e->poBoard == nullptr || e->poBoard->m_poDispMgr == nullptr) return out;
    for (unsigned h = 0; h < DISP_MAX_HEADS; ++h) {
        out += tb::DescribeHead(h, g_board->Head(h));
        out += " cursor " + std::to_string(g_board->ReadRegister(PCursorBase(h) + PCURSOR_REG_CONTROL)) + "\n";
    }
    return out;
}

void WriteReport(const std::string& text) {
    const char* path = ReportPath();
    if (path == nullptr) return;
    const std::string tmp = std::string(path) + ".new";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (f == nullptr) return;
    std::fputs(text.c_str(), f);
    std::fclose(f);
    std::rename(tmp.c_str(), path);
}

// Pictures of the lit heads, when a request file asks for them.
void PictureRequest() {
    const char* prefix = std::getenv("R7V_XORG_PICTURES");
    if (prefix == nullptr || *prefix == 0) return;
    const std::string request = std::string(prefix) + ".request";
    if (std::remove(request.c_str()) != 0) return;
    const tb::BoardMemoryReader memory = [](std::uint32_t a) -> const std::uint8_t* {
        return a < tb::SimXBoard::kMemoryBytes ? g_board->Memory(a) : nullptr;
    };
    std::string done;
    for (unsigned h = 0; h < DISP_MAX_HEADS; ++h) {
        const tb::SimHeadState head = g_board->Head(h);
        if (!head.scanout.enabled) continue;
        const std::string path = std::string(prefix) + "-head" + std::to_string(h) + ".png";
        std::string why;
        done +=
            tb::WriteHeadPicture(head.scanout, memory, path, &why) ? path : "head " + std::to_string(h) + ": " + why;
        done += "\n";
    }
    const std::string tmp = std::string(prefix) + ".done.new";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
        std::fputs(done.c_str(), f);
        std::fclose(f);
        std::rename(tmp.c_str(), (std::string(prefix) + ".done").c_str());
    }
}

void ReportBlockHandler(void*, void*) {
    if (g_board != nullptr) PictureRequest();
    const std::string now = HeadsReport();
    if (now == LastReport()) return;
    LastReport() = now;
    WriteReport(now);
}

class XorgPlatform final : public XdrvPlatform {
public:
    static int Probe(DriverPtr driver, int flags);

    ProbeProc LegacyProbe() override { return &XorgPlatform::Probe; }
    MBOOL LocateBoard(int, XdrvBoardLocation* l) override {
        if (g_board == nullptr) return MFALSE;
        const tb::SimXBoardOptions& o = g_board->Options();
        *l = XdrvBoardLocation{o.bus, o.slot, o.function, o.vendor, o.device, nullptr};
        return MTRUE;
    }
    MBOOL IsPrimary(const XdrvBoardLocation&) override { return MFALSE; }
    MUINT64 BarSize(MUINT32 tag, MUINT32 bar) override { return Inner()->BarSize(tag, bar); }
    void* MapAperture(const XdrvBoardLocation& l, MUINT64 base, MUINT32 size, MBOOL fb) override {
        return Inner()->MapAperture(l, base, size, fb);
    }
    void UnmapAperture(const XdrvBoardLocation& l, void* p, MUINT32 size) override {
        Inner()->UnmapAperture(l, p, size);
    }
    MUINT32 ReadReg32(volatile void* r, MUINT32 o) override { return Inner()->ReadReg32(r, o); }
    void WriteReg32(volatile void* r, MUINT32 o, MUINT32 v) override { Inner()->WriteReg32(r, o, v); }
    MUINT8 ReadReg8(volatile void* r, MUINT32 o) override { return Inner()->ReadReg8(r, o); }
    void WriteReg8(volatile void* r, MUINT32 o, MUINT8 v) override { Inner()->WriteReg8(r, o, v); }
    KmDeviceSeam* DeviceSeam() override { return Inner()->DeviceSeam(); }

private:
    static XdrvPlatform* Inner() { return g_board->Platform(); }
};

XorgPlatform g_platform;

int XorgPlatform::Probe(DriverPtr driver, int flags) {
    if (flags & PROBE_DETECT) return FALSE;
    GDevPtr* sections = nullptr;
    const int count = xf86MatchDevice(XDRV_DRIVER_NAME, &sections);
    if (count <= 0) {
        free(sections);
        return FALSE;
    }
    if (g_board == nullptr) {
        tb::SimXBoardOptions o;
        const char* mode = std::getenv("R7V_XORG_BOARD");
        o.kernel = mode == nullptr || std::strcmp(mode, "direct") != 0;
        g_board = new tb::SimXBoard(o);
        if (!g_board->Ready()) {
            xf86Msg(X_ERROR, "r7v test build: the simulated board did not start\n");
            free(sections);
            return FALSE;
        }
        // The board's testbed tree stands for /proc, /sys and /dev/mem.
        XdrvSetSystemRoot(g_board->Root().c_str());
        xf86Msg(X_INFO, "r7v test build: simulated board at %u:%u.%u (%s)\n", o.bus, o.slot, o.function,
                o.kernel ? "kernel module" : "no kernel module");
    }
    // One board: every device section of the driver is one of its screens
    // (two sections and two screens make independent X screens), each
    // screen an instance of the board's shared entity.
    const int entity = xf86ClaimNoSlot(driver, 0, sections[0], TRUE);
    for (int i = 1; i < count; ++i) xf86AddDevToEntity(entity, sections[i]);
    if (count > 1) xf86SetEntityShared(entity);
    free(sections);
    for (int i = 0; i < count; ++i) {
        ScrnInfoPtr scrn = xf86AllocateScreen(driver, 0);
        if (scrn == nullptr) return i > 0 ? TRUE : FALSE;
        xf86AddEntityToScreen(scrn, entity);
        if (!XdrvClaimEntity(scrn, entity)) return i > 0 ? TRUE : FALSE;
    }
    RegisterBlockAndWakeupHandlers(
        ReportBlockHandler, [](void*, int) {}, nullptr);
    return TRUE;
}

// Installed before the server runs the module's setup.
__attribute__((constructor)) void InstallPlatform() { XdrvSetPlatform(&g_platform); }

// When the server ends: the kernel core's blocks left after the board closed.
__attribute__((destructor)) void StopBoard() {
    if (g_board == nullptr) return;
    long long left = -1;
    if (g_board->Link() != nullptr) left = g_board->Link()->Stop();
    // FreeScreen destroyed the board when the allocator has no reference left.
    WriteReport(LastReport() + "board objects left " + std::to_string(GlobalAllocator::ReferenceCount()) +
                "\nkernel blocks left " + std::to_string(left) + "\n");
    XdrvSetPlatform(nullptr);
    delete g_board;
    g_board = nullptr;
}

}  // namespace
