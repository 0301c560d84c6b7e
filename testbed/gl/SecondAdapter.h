// A second adapter on the simulated board for the GL link: a session of its
// own on the board (a client and its services, so that its command buffers
// and lists are apart from the first device's), a link device on it brought
// up with its own render context, and a monitor of it (group 2) in the link,
// whose escapes run on that device. Taking it away restores the link's one
// pseudo monitor, then destroys the device and closes the session.
#pragma once

#include "core/runtime/MTypes.h"

class BrdgClient;
class BrdgRequester;
class GLCoreLink;
class IOsServices;
class LinuxServices;
class RsContext;
class WGLMonitor;

class SecondAdapter {
public:
    SecondAdapter() = default;
    ~SecondAdapter() { Remove(); }
    SecondAdapter(const SecondAdapter&) = delete;
    SecondAdapter& operator=(const SecondAdapter&) = delete;

    // The session through the board's requester, the device on it and its
    // monitor in the initialised link; false when any cannot be made
    // (whatever was made is taken away).
    bool Add(IOsServices* poBoard, BrdgRequester* poRequester);
    // The monitors back to the one pseudo monitor, the device destroyed,
    // the session closed.
    void Remove();
    GLCoreLink* Device() const { return m_poDevice; }
    WGLMonitor* Monitor() const { return m_poMonitor; }

private:
    BrdgClient* m_poClient = nullptr;
    bool m_bOpened = false;
    LinuxServices* m_poServices = nullptr;
    GLCoreLink* m_poDevice = nullptr;
    RsContext* m_poContext = nullptr;
    WGLMonitor* m_poMonitor = nullptr;
};
