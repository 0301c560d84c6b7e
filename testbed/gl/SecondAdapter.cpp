/*
 * Builds a chain in which each part needs the one before it: session, services, device with its
 * context, then the monitor. The first failure skips the rest, and Remove copes with a chain of
 * any length because absent parts stay null.
 */
#include "testbed/gl/SecondAdapter.h"

#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Linux/lib/services/LinuxServices.h"
#include "testbed/gl/LinkAdapterSeam.h"

bool SecondAdapter::Add(IOsServices* poBoard, BrdgRequester* poRequester) {
    Remove();
    if (poBoard == nullptr || poRequester == nullptr) return false;
    m_poClient = MNew<BrdgClient>(poBoard, poRequester);
    m_bOpened = m_poClient != nullptr && m_poClient->OpenSession();
    if (m_bOpened) m_poServices = MNew<LinuxServices>(m_poClient);
    bool bUp = m_poServices != nullptr && m_poServices->AcquireDrawingBuffer();
    if (bUp) {
        m_poDevice = MNew<GLCoreLink>();
        m_poContext = MNew<RsContext>();
        bUp = m_poDevice != nullptr && m_poContext != nullptr;
    }
    if (bUp) {
        m_poDevice->SetServices(m_poServices);
        DeviceLockScope oLock;
        bUp = m_poDevice->InitDevice(m_poContext) != 0;
    }
    if (bUp) m_poMonitor = LinkAdapterSeam::AddSecondAdapterMonitor(m_poDevice);
    if (m_poMonitor == nullptr) Remove();
    return m_poMonitor != nullptr;
}

void SecondAdapter::Remove() {
    // The order matters: the monitor's escapes run on the device, the device works through the
    // services, and the services were built on the client, so each user goes before what it uses.
    if (m_poMonitor != nullptr) LinkAdapterSeam::Restore();
    m_poMonitor = nullptr;
    delete m_poDevice;
    MDelete(m_poContext);
    m_poDevice = nullptr;
    m_poContext = nullptr;
    if (m_poServices != nullptr) {
        m_poServices->ReleaseDrawingBuffer();
        delete m_poServices;
        m_poServices = nullptr;
    }
    if (m_bOpened) m_poClient->CloseSession();
    m_bOpened = false;
    delete m_poClient;
    m_poClient = nullptr;
}
