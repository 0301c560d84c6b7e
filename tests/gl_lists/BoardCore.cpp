// What the context retry tests read of the board's render core, in a unit of
// its own: the render core's headers share names with the GL side's.
#include "gl_lists/BoardCore.h"

#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLDeviceRecord.h"

namespace listtest {

MUINT32 DeviceRecordBytes() { return static_cast<MUINT32>(sizeof(GlDeviceRecord)); }

bool ListBufferLive(MUINT32 uiHandle) {
    GLCoreLink* poLink = WGLICDLink::Instance().CoreLink();
    return poLink != nullptr && poLink->GetListBuffer(uiHandle) != nullptr;
}

}  // namespace listtest
