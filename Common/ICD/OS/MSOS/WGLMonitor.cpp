#include "Common/ICD/OS/MSOS/WGLMonitor.h"

#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLEscapes.h"

WGLMonitor::WGLMonitor() { InitializeCriticalSection(&m_oLock); }

WGLMonitor::~WGLMonitor() { DeleteCriticalSection(&m_oLock); }

MUINT32 WGLMonitor::Escape(GLCoreLink& roLink, CQelOglEscBase& roEscape, MUINT32 uiArgument) {
    // The device lock first, as on every escape path, then the monitor's own.
    DeviceLockScope oDevice;
    CriticalSectionGuard oGuard(&m_oLock);
    return RunEscape(roLink, roEscape, uiArgument, m_uiEscapeWord1, m_uiEscapeWord2, m_uiEscapeWord3);
}
