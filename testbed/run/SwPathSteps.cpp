// r7v-run step of the software vertex path on the board: a context draws a
// scene through the path in GL_RENDER (polygons by facing in line and fill
// mode, one cut by a user plane, wide stippled lines, flat shading) into
// the vertex DMA buffer, drawn by its device record's render context; the
// command buffer read back from board memory holds the path's range draws,
// and the processed vertices read back equal the scene's feedback in window
// coordinates. Then the scene's selection hit, a raster position, and the
// fragment-operation states the render context holds.
#include <cstdio>

#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLDeviceRecord.h"
#include "testbed/render/DrawRoad.h"
#include "testbed/run/RenderBoards.h"
#include "testbed/run/RunSteps.h"
#include "testbed/run/SwRoad.h"
#include "WDDM/Context/RsContext.h"

void tb::SwRoadDevice::PrepareDraw() {
    // Other draws bind stream 0 too: it is bound again for every range draw.
    DeviceLockScope oLock;
    m_poLink->SetCurrentContext(m_poRecord->Context());
    streamBound =
        streamBound && m_poLink->SetStreamSource(0, m_poVertices->AllocationHandle(), stride, 0xFFFFFFFFu) == 1;
}

namespace tb {
namespace {

struct Road {
    GLCoreLink* link;
    render::CountingCapture* capture;
    const render::RenderRoad::Memory* memory;
    GlDeviceRecord* record = nullptr;
};

bool Bound(void* pv, GlDeviceRecord* poRecord) {
    auto* r = static_cast<Road*>(pv);
    r->record = poRecord;
    return RenderCheck(poRecord != nullptr && GLRoadLink::BindTarget(*poRecord),
                       "the context's device record on the link, the 64x64 target bound");
}

bool Submitted(void* pv, std::vector<std::array<MUINT32, 2>>* pRanges) {
    auto* r = static_cast<Road*>(pv);
    BoardSubmission sent;
    if (!SubmitAndDecode(*r->link, *r->capture, *r->memory, &sent)) return false;
    *pRanges = sent.ranges;
    const RsContext& c = r->record->MainContext();
    std::printf(
        "   render context: alpha test %u, function %u, reference %u; blend %u, equation %u; write masks %u %u\n",
        c.RenderState(15), c.RenderState(25), c.RenderState(24), c.RenderState(27), c.RenderState(171),
        c.RenderState(168), c.RenderState(190));
    return RenderCheck(c.RenderState(15) == 1 && c.RenderState(25) == 7 && c.RenderState(24) == 128 &&
                           c.RenderState(27) == 1 && c.RenderState(171) == 3 && c.RenderState(168) == 13 &&
                           c.RenderState(190) == 0,
                       "the fragment-operation states in the render context");
}

bool SoftwareRoad(GLCoreLink& link, RsContext& context, render::CountingCapture& capture,
                  const render::RenderRoad::Memory& memory) {
    GLRoadLink road(link, &context);
    bool ok = road.Ready();
    if (ok) {
        Road hooked{&link, &capture, &memory};
        SwRoadHooks hooks;
        hooks.user = &hooked;
        hooks.bound = Bound;
        hooks.submitted = Submitted;
        ok = RenderCheck(DrawSoftwareSceneThroughGL(&link, &road.vertices, hooks),
                         "the scene through the software path, its feedback and selection");
    }
    return ok;
}

}  // namespace

bool RunSoftwarePath() { return RunOnCoreLinkBoard<SoftwareRoad>(); }

}  // namespace tb
