// The device the swizzle tests address surfaces on: only its memory record,
// which carries the memory configuration M and the alignment selector Q.
#pragma once

#include "core/mm/MmDevice.h"

namespace swiztest {

struct Dev {
    MmManagerRecord rec;
    CoreDevice device;
    Dev(MUINT32 m, MUINT32 q) {
        rec.m_uiMemConfigType = m;
        rec.m_uiAlignSelector = q;
        device.m_poMmRecord = &rec;
    }
};

}  // namespace swiztest
