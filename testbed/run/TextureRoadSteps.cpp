// r7v-run step of GL textures on the board: the GL side brought up over the
// GL link of a simulated board, whose link device makes GL surfaces as
// board surfaces; the road itself is in TextureRoad.cpp.
#include <cstdio>

#include "Common/ICD/OS/Vista/WGLLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "core/mm/MmTagCounter.h"
#include "testbed/run/RenderBoards.h"
#include "testbed/run/RunSteps.h"

namespace tb {

bool RunTextureRoadOnLink(GLCoreLink* poLink, IGLCoreLink* poDevice);

namespace {

bool TextureSteps(GLCoreLink& link, RsContext& context, render::CountingCapture&, const render::RenderRoad::Memory&) {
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
        ok = RunTextureRoadOnLink(&link, &device);
    }
    g_uiMmMaxWaitPasses = uiPasses;
    return ok;
}

bool TextureRoad(RunServices* services, const render::RenderRoad::Memory& memory, const render::RenderRoad::Tick&) {
    return RunOnCoreLink(services, memory, TextureSteps);
}

}  // namespace

bool RunGLTextures() { return RunOnRenderBoard(TextureRoad); }

}  // namespace tb
