// r7v-run steps of the GL side on the board: the GL side brought up over the
// GL link of a simulated board, whose link device makes GL surfaces as
// board surfaces; the roads themselves are in TextureRoad.cpp (textures) and
// AccumRoad.cpp (glAccum).
#include <cstdio>

#include "Common/ICD/OS/Vista/WGLLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "core/mm/MmTagCounter.h"
#include "testbed/run/RenderBoards.h"
#include "testbed/run/RunSteps.h"

namespace tb {

bool RunTextureRoadOnLink(GLCoreLink* poLink, IGLCoreLink* poDevice);
bool RunAccumRoadOnLink(GLCoreLink* poLink, IGLCoreLink* poDevice);

namespace {

using GLRoadFn = bool (*)(GLCoreLink* poLink, IGLCoreLink* poDevice);

template <GLRoadFn Road>
bool GLSteps(GLCoreLink& link, RsContext& context, render::CountingCapture&, const render::RenderRoad::Memory&) {
    bool ok = true;
    {
        DeviceLockScope lock;
        ok = RenderCheck(link.InitDevice(&context), "the link brings the device up");
    }
    if (!ok) return false;
    const MUINT32 uiPasses = g_uiMmMaxWaitPasses;
    g_uiMmMaxWaitPasses = 20000;
    {
        WGLLinkDevice device(&link);
        ok = Road(&link, &device);
    }
    g_uiMmMaxWaitPasses = uiPasses;
    return ok;
}

template <GLRoadFn Road>
bool GLRoad(RunServices* services, const render::RenderRoad::Memory& memory, const render::RenderRoad::Tick&) {
    return RunOnCoreLink(services, memory, GLSteps<Road>);
}

}  // namespace

bool RunGLTextures() { return RunOnRenderBoard(GLRoad<RunTextureRoadOnLink>); }
bool RunGLAccum() { return RunOnRenderBoard(GLRoad<RunAccumRoadOnLink>); }

}  // namespace tb
