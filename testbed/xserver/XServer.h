// The stand-in X server: the server functions a video driver calls, on the
// server's own records from its SDK headers, with a small RandR core that
// calls the driver's output and CRTC hooks in the server's order. A test
// describes the configuration (depth, options, monitor sections, the board
// on the bus), then drives the server's steps one by one: probe, PreInit,
// ScreenInit, virtual-terminal switches, RandR requests, timers and block
// handlers, CloseScreen and FreeScreen.
#pragma once

#include "Linux/xdrv/XServerHeaders.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tb {

// The X configuration and the machine the server runs on.
struct XConfig {
    int depth = 24;
    int bpp = 0;                                 // 0: the server's choice for the depth
    std::map<std::string, std::string> options;  // the device section's options
    // Monitor sections by output name, with their options.
    std::map<std::string, std::map<std::string, std::string>> monitors;
    int driGroup = -1;
    int driMode = 0;
    bool xinerama = false;
    std::set<std::string> missingModules;  // sub-modules that do not load
    bool int10 = true;
    int consoleMode = 0x3;  // what VBE reports as the current mode
    bool failEntityClaim = false;
    std::string initialMode = "1024x768";  // the mode the RandR core starts with
};

// One call of the int10 module.
struct Int10Call {
    int num, ax, bx, cx, dx;
};

// A screen's cursor hooks as the server's cursor code drives them.
struct CursorCalls {
    int shows = 0, hides = 0;
};

class XServer {
public:
    explicit XServer(const XConfig& config = XConfig());
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    static XServer* Current();
    const XConfig& Config() const { return config_; }
    XConfig& Config() { return config_; }

    // Loads the module: runs the module record's setup (as the loader does)
    // with the given error words; the setup's answer.
    void* LoadModule(XF86ModuleData* module, int* errorMajor = nullptr);
    DriverPtr Driver() const { return driver_; }

    // A board on the bus; answers its entity.
    int AddPciBoard(std::uint32_t bus, std::uint32_t device, std::uint32_t function, std::uint16_t vendor,
                    std::uint16_t deviceId, bool primary = false);
    // Offers every board matching the driver's table to its PCI probe, and
    // calls the legacy probe when the driver has one; screens claimed.
    int Probe();
    ScrnInfoPtr Scrn(int index) const { return index < xf86NumScreens ? xf86Screens[index] : nullptr; }
    ScreenPtr Screen(int index) const;

    Bool PreInit(int index, int flags = 0);
    Bool ScreenInit(int index);
    Bool EnterVT(int index);
    void LeaveVT(int index);
    Bool CloseScreen(int index);
    void FreeScreen(int index);
    void SetExiting(bool exiting) { exiting_ = exiting; }
    bool Exiting() const { return exiting_; }

    // Fires the block handlers once.
    void RunBlockHandlers();
    // Lets `ms` of server time pass: due timers fire and re-arm.
    void AdvanceMs(std::uint32_t ms);
    int ArmedTimers() const;

    // RandR requests. Sets an output's mode (by name, "" turns it off) with
    // a rotation; false when the server's mode set failed.
    bool SetOutputMode(int screen, const std::string& output, const std::string& mode, Rotation rotation = RR_Rotate_0);
    bool ResizeScreen(int screen, int width, int height);
    xf86OutputPtr Output(int screen, const std::string& name) const;
    // Loads palette entries through the colour-map code.
    void LoadPalette(int screen, const std::vector<int>& indices, const std::vector<LOCO>& colors);
    // The gamma ramps last handed to RandR for a CRTC (empty without).
    const std::vector<CARD16>& LastGamma(int screen, int crtc) const;

    // The cursor helper's work on a screen's CRTCs.
    void ShowCursorArgb(int screen, const std::vector<CARD32>& image, int x, int y);
    void ShowCursorMono(int screen, const std::vector<CARD8>& image, int x, int y, int bg, int fg);
    void HideCursor(int screen);
    bool CursorsInitialised(int screen) const;
    bool ColormapsHandled(int screen) const;
    bool DpmsInitialised(int screen) const;

    const std::vector<Int10Call>& Int10Calls() const { return int10Calls_; }
    std::vector<std::string>& LoadedModules() { return loaded_; }
    bool BlockHandlerRegistered(void* data) const;

    // Internal state shared with the server functions.
    struct Entity {
        EntityInfoRec info;
        std::vector<DevUnion> privates;
        bool sharable = false;
        bool primary = false;
        struct pci_device pci;
    };
    struct Timer;
    struct ScreenState;
    std::vector<Entity> entities_;
    std::vector<ScreenState*> screens_;
    std::vector<Timer*> timers_;
    std::vector<std::pair<ServerBlockHandlerProcPtr, void*>> blockHandlers_;
    std::vector<Int10Call> int10Calls_;
    std::vector<std::string> loaded_;
    int entityPrivates_ = 0;
    std::uint64_t nowMs_ = 0;
    DriverPtr driver_ = nullptr;
    bool exiting_ = false;
    XConfig config_;
};

}  // namespace tb
