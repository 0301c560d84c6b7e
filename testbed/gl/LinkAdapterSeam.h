// Adapter layouts of the GL link for tests. The link of this platform
// enumerates one pseudo monitor on one adapter; the seam gives it monitors
// on a second adapter (group 2) whose escapes run on a device of their own,
// sets the second adapter count, the large-buffer flag and the reference
// list, and takes them
// away again.
#pragma once

#include "core/runtime/MTypes.h"

class GLCoreLink;
class WGLMonitor;

struct LinkAdapterSeam {
    // A valid monitor of the second adapter whose escapes run on poDevice,
    // put in the second per-kind list and the monitor list (the monitor
    // count, the group count 2 and the list generation follow); null when
    // the link is not initialised or memory runs out.
    static WGLMonitor* AddSecondAdapterMonitor(GLCoreLink* poDevice);
    static void SetCountedMonitors(MUINT32 uiCount);
    static void SetLargeBuffers(MUINT8 ucLarge);
    // The reference monitor list becomes the first adapter's: every command
    // sent along that adapter's monitors then reaches none of them.
    static void ReferenceFirstAdapter();
    // The monitors added are gone: the one pseudo monitor again.
    static void Restore();
};
