// The GLX module's side of one screen, as the stand-in GLX module keeps it:
// its screen record and the callback table through which the driver's GL
// screen reaches X windows (the server's window lookup, the drawable slots
// and information of glxzel_intf).
#pragma once

#include "Linux/lib/zel/ZelGlxRecords.h"

struct _Screen;
struct _Window;
struct _Pixmap;

namespace tb {

struct GlxScreenSide {
    _Screen* screen = nullptr;
    GlxScreenRecord record{};
    int notices = 0;  // swap-done notices
};

// Makes `side` the screen the callbacks answer for (null: none) and, when
// `table` is given, fills it with them.
void UseGlxScreenSide(GlxScreenSide* side, GlxCallbackTable* table);

// Windows draw into the screen pixmap (the desktop surface).
_Pixmap* GlxWindowPixmap(_Window* w);

}  // namespace tb
