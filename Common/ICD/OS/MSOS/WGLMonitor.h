// One display output as the GL side sees it. On Linux there is exactly one,
// a pseudo monitor covering every coordinate, made by the link at its
// initialisation; it runs the escapes sent to it under its own critical
// section and carries the group the link's grouping gave it.
#pragma once

#include "Common/ICD/OS/Vista/linux.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"
#include "core/runtime/Rect32.h"

class CQelOglEscBase;
class GLCoreLink;

class WGLMonitor : public MObject {
public:
    WGLMonitor();
    ~WGLMonitor();
    WGLMonitor(const WGLMonitor&) = delete;
    WGLMonitor& operator=(const WGLMonitor&) = delete;

    // Marks the monitor in use; always 1.
    MUINT8 MarkInUse() {
        m_ucInUse = 1;
        return 1;
    }
    // Runs one escape on the link's device under the monitor's critical
    // section, with the argument and the monitor's escape words; its status.
    MUINT32 Escape(GLCoreLink& roLink, CQelOglEscBase& roEscape, MUINT32 uiArgument);

    MUINT8 m_ucInUse = 0;
    // The escape words every escape sent here carries, and the link's argument.
    MUINT32 m_uiEscapeWord1 = 0, m_uiEscapeWord2 = 0, m_uiEscapeWord3 = 0, m_uiLinkArgument = 0;
    Rect32 m_oRect{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
    char m_szDeviceName[32] = {};
    MUINT32 m_uiGroup = 0;
    MUINT32 m_uiGroupPosition = 0;
    // The device's capability block (GLCoreLink::GetDeviceCaps); the link
    // reads words 15, 18, 27, 28 (stereo), 32, 33, 34 and 42 by their low byte.
    static constexpr MUINT32 kCapWords = 55;
    MUINT32 m_auiCaps[kCapWords] = {};
    MUINT8 m_ucCapsFilled = 0;
    MUINT8 m_ucValid = 0;
    MUINT8 m_ucPrimary = 0;
    // Two capability bytes of the monitor's adapter the buffer sets read:
    // A lets a vertex mirror take the second adapter's standard placement,
    // B gives the command buffer its short form. Nothing on this platform's
    // device description sets them.
    MUINT8 m_ucCapByteA = 0;
    MUINT8 m_ucCapByteB = 0;
    // The device the escapes sent to this monitor run on, when it is not the
    // link's own (a monitor of a second adapter); null for the link's device.
    GLCoreLink* m_poAdapterDevice = nullptr;

private:
    CRITICAL_SECTION m_oLock;
};
