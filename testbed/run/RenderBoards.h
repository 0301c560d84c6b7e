// The simulated board of the render core's r7v-run steps: a road runs over
// LinuxServices through the kernel requester, or the direct requester with
// R7V_RUN_MODE=direct, with access to board memory and a clock tick.
#pragma once

#include <array>
#include <vector>

#include "Linux/lib/services/LinuxServices.h"
#include "testbed/render/RenderRoad.h"

class GLCoreLink;
class RsContext;
namespace tb::render {
class CountingCapture;
}

namespace tb {

// LinuxServices that count the allocations they hand out and take back, so
// that a road can show every allocation given back whichever requester runs.
class RunServices : public LinuxServices {
public:
    using LinuxServices::LinuxServices;
    MResult Allocate(void* a, MUINT32 b, MHANDLE& c, MUINT32 d, AllocationInfo* poInfo, MHANDLE* phValue) override {
        const MResult r = LinuxServices::Allocate(a, b, c, d, poInfo, phValue);
        if (r == kServicesOk) ++m_uiLive;
        return r;
    }
    MBOOL Deallocate(MHANDLE hAllocation) override {
        const MBOOL ok = LinuxServices::Deallocate(hAllocation);
        if (ok) --m_uiLive;
        return ok;
    }
    using LinuxServices::Deallocate;
    MUINT32 LiveAllocations() const { return m_uiLive; }

private:
    MUINT32 m_uiLive = 0;
};

using RenderRoadFn = bool (*)(RunServices* services, const render::RenderRoad::Memory& memory,
                              const render::RenderRoad::Tick& tick);

// Runs the road on a fresh board; false when it failed or the board could not be set up.
bool RunOnRenderBoard(RenderRoadFn road);
// Runs `body` on a GL core link whose services count the allocations
// (through the board's drawing buffer), with a render context for it; true
// when the body succeeded and every allocation was given back.
using CoreLinkBody = bool (*)(GLCoreLink& link, RsContext& context, render::CountingCapture& capture,
                              const render::RenderRoad::Memory& memory);
bool RunOnCoreLink(RunServices* services, const render::RenderRoad::Memory& memory, CoreLinkBody body);
// Submits the link's current command buffer, reads it back from board
// memory and decodes it; the range draws found go to `pRanges` (the first
// and last vertex of each). False, with the failing step printed, when any
// step fails.
bool SubmitAndReadRangeDraws(GLCoreLink& link, render::CountingCapture& capture,
                             const render::RenderRoad::Memory& memory, std::vector<std::array<MUINT32, 2>>* pRanges);
// Prints "what: FAILED" when not ok; answers ok.
bool RenderCheck(bool ok, const char* what);

}  // namespace tb
