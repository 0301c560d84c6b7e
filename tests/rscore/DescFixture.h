// Surface descriptors laid out for the tests through the options form.
#pragma once

#include <cstring>

#include "WDDM/Resources/MmSurfDesc.h"

namespace rstest {

struct DescSpec {
    MUINT32 w, h, mode, format;
    MUINT32 memConfig = 2;
    MUINT32 flags = 0;
    MUINT32 depth = 1;
    MUINT32 level = 0;
    MUINT32 memType = 0;
    MUINT32 nibble = 0;
};

// Clears the descriptor and resets its locations before Init, so a reused d starts afresh. Option
// words not set below stay zero. The nibble shares word 1 with height and depth, while level
// shares word 0 with width, mode and format.
inline void MakeDesc(Zor::MmSurfDescEx* d, const DescSpec& s) {
    std::memset(d, 0, sizeof *d);
    for (SurfaceLocation& l : d->m_aoLocations) SurfaceLocation::Reset(&l);
    Zor::SurfDescInitOpt o = {};
    o.m_auiWord[0] = Zor::SurfDescInitOpt::PackWord0(s.w, s.mode, s.level, s.format);
    o.m_auiWord[1] = Zor::SurfDescInitOpt::PackWord1(s.h, s.depth, s.nibble);
    o.m_auiWord[2] = s.memType;
    o.m_auiWord[11] = s.flags;
    o.m_auiWord[12] = s.memConfig;
    d->Init(o);
}

}  // namespace rstest
