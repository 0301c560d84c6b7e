// A second adapter on the simulated board for the GL link: a link device of
// its own over the board's services, brought up with its own render context,
// and a monitor of it (group 2) in the link, whose escapes run on that
// device. Taking it away restores the link's one pseudo monitor and then
// destroys the device.
#pragma once

#include "core/runtime/MTypes.h"

class GLCoreLink;
class IServices;
class RsContext;
class WGLMonitor;

class SecondAdapter {
public:
    SecondAdapter() = default;
    ~SecondAdapter() { Remove(); }
    SecondAdapter(const SecondAdapter&) = delete;
    SecondAdapter& operator=(const SecondAdapter&) = delete;

    // The device over the services and its monitor in the initialised link;
    // false when either cannot be made (whatever was made is taken away).
    bool Add(IServices* poServices);
    // The monitors back to the one pseudo monitor, the device destroyed.
    void Remove();
    GLCoreLink* Device() const { return m_poDevice; }
    WGLMonitor* Monitor() const { return m_poMonitor; }

private:
    GLCoreLink* m_poDevice = nullptr;
    RsContext* m_poContext = nullptr;
    WGLMonitor* m_poMonitor = nullptr;
};
