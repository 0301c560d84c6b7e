// A surface of one FormatID over memory the caller owns (pool 1, no
// allocation): the CPU strategies of copies and fills work on it directly.
#pragma once

#include <vector>

#include "WDDM/Resources/RsSurface.h"

namespace tb::render {

struct CallerSurface {
    CallerSurface(const CallerSurface&) = delete;
    CallerSurface& operator=(const CallerSurface&) = delete;
    // w x h elements in rows of `pitch` bytes, `size` bytes in all (64 more are kept behind them).
    CallerSurface(RsDeviceBase* d, MUINT32 fmt, MUINT32 w, MUINT32 h, MUINT32 pitch, MUINT32 size, MUINT32 flags2 = 0)
        : bytes(size + 64) {
        RsSurfaceMemory m = RsSurfaceMemory::Of(w, h, 1);
        m.SetData(bytes.data());
        m.uiPitch = pitch;
        m.uiSize = size;
        RsResourceDesc desc = RsResourceDesc::Make(fmt, 1, 16, &m);
        desc.uiFlags2 = flags2;
        ok = surface.Init(d, nullptr, &desc, &m, nullptr, nullptr);
    }

    std::vector<MUINT8> bytes;
    RsSurface surface;
    MBOOL ok = 0;
};

}  // namespace tb::render
