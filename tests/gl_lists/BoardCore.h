// The board's render core as the context retry tests read it.
#pragma once

#include "core/runtime/MTypes.h"

namespace listtest {

// Bytes of a context device's record on the render core.
MUINT32 DeviceRecordBytes();
// Whether the render core of the process's link holds a list buffer under the handle.
bool ListBufferLive(MUINT32 uiHandle);

}  // namespace listtest
