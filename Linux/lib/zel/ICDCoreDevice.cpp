// The link's render-core device, in its own unit: the render core's state
// records share names with the GL core's.
#include "Common/ICD/OS/MSOS/WGLMonitor.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Linux/lib/zel/ICDLinuxLib.h"

GLCoreLink* ICDMakeCoreLink(IServices* poServices) {
    GLCoreLink* poCore = MNew<GLCoreLink>();
    if (poCore == nullptr) return nullptr;
    // A device without its configuration cannot describe the monitors.
    WGLMonitor oProbe;
    if (poCore->GetDeviceCaps(&oProbe) != 0) {
        delete poCore;
        return nullptr;
    }
    poCore->SetServices(poServices);
    return poCore;
}

void ICDFreeCoreLink(GLCoreLink* poCore) { delete poCore; }

MBOOL ICDStartCoreDevice(GLCoreLink* poCore) {
    if (poCore == nullptr) return 0;
    DeviceLockScope oLock;
    return poCore->InitDevice(poCore->DefaultContext());
}

void ICDStopCoreDevice(GLCoreLink* poCore) {
    if (poCore == nullptr) return;
    DeviceLockScope oLock;
    poCore->Shutdown();
}
