#include "testbed/gl/SecondAdapter.h"

#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "testbed/gl/LinkAdapterSeam.h"

bool SecondAdapter::Add(IServices* poServices) {
    Remove();
    m_poDevice = MNew<GLCoreLink>();
    m_poContext = MNew<RsContext>();
    bool bUp = m_poDevice != nullptr && m_poContext != nullptr && poServices != nullptr;
    if (bUp) {
        m_poDevice->SetServices(poServices);
        DeviceLockScope oLock;
        bUp = m_poDevice->InitDevice(m_poContext) != 0;
    }
    if (bUp) m_poMonitor = LinkAdapterSeam::AddSecondAdapterMonitor(m_poDevice);
    if (m_poMonitor == nullptr) Remove();
    return m_poMonitor != nullptr;
}

void SecondAdapter::Remove() {
    if (m_poMonitor != nullptr) LinkAdapterSeam::Restore();
    m_poMonitor = nullptr;
    delete m_poDevice;
    MDelete(m_poContext);
    m_poDevice = nullptr;
    m_poContext = nullptr;
}
