// State the stand-in X server's files share.
#pragma once

#include "testbed/xserver/XServer.h"

namespace tb {

struct XServer::Timer {
    OsTimerCallback callback;
    void* arg;
    std::uint64_t due;  // server time in ms, 0 when not armed
};

struct XServer::ScreenState {
    ScrnInfoPtr scrn = nullptr;
    ScreenPtr screen = nullptr;
    std::map<std::string, std::string> options;  // the screen's collected options
    std::vector<XF86ConfMonitorRec*> monitors;
    xf86LoadPaletteProc* loadPalette = nullptr;
    bool cursors = false, colormaps = false, dpms = false;
    PixmapPtr screenPixmap = nullptr;
    std::vector<std::vector<CARD16>> gamma;  // by CRTC
    std::vector<RRCrtcPtr> randrCrtcs;
    std::vector<VisualRec> visuals;
};

// The options of one option list (a screen's or a monitor section's).
struct OptionList {
    std::map<std::string, std::string> values;
};

XServer::ScreenState* StateOf(ScrnInfoPtr scrn);
// fb's pixmap creation and destruction.
PixmapPtr CreatePixmap(ScreenPtr pScreen, int width, int height, int depth, unsigned usage);
Bool DestroyPixmap(PixmapPtr p);
// X's option-name comparison: case, blanks and underscores do not count.
bool SameOptionName(const std::string& a, const std::string& b);
// A boolean option value: -1 when the text is not one.
int ParseBool(const std::string& text);
// The standard modes the RandR core offers an output without EDID.
DisplayModePtr DefaultModes();
void FreeModes(DisplayModePtr modes);
// Asks an output for its modes (the standard ones when it offers none) and
// keeps those it accepts.
void ProbeModes(xf86OutputPtr output);
void FreeScreenRandr(ScrnInfoPtr scrn);

}  // namespace tb
