// The link's render-core device, made apart from the GL core's headers.
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"

GLCoreLink* ICDMakeCoreLink(IServices* poServices) {
    GLCoreLink* poCore = MNew<GLCoreLink>();
    if (poCore != nullptr) poCore->SetServices(poServices);
    return poCore;
}

void ICDFreeCoreLink(GLCoreLink* poCore) { delete poCore; }
