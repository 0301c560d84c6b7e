// r7v-run step of a display list on the board: a list of state commands and
// a triangle, compiled under the tracking option that keeps batches in video
// memory, called three times through the GL entry points: the first call
// rebuilds it into a geometry batch, the second makes the batch's list
// buffer (one allocation escape) and draws from it, the third draws from it
// again; each call's command buffer is submitted, read back from board
// memory and decoded.
#include <cstdio>
#include <string>

#include "Common/ICD/OS/Lists/DlListBuffer.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLDeviceRecord.h"
#include "Common/ICD/OS/WDDM/GLDmaBuffer.h"
#include "testbed/render/DrawRoad.h"
#include "testbed/run/ListRoad.h"
#include "testbed/run/RenderBoards.h"
#include "testbed/run/RunSteps.h"

namespace tb {
namespace {

struct Road {
    GLCoreLink* link;
    render::CountingCapture* capture;
    const render::RenderRoad::Memory* memory;
    MUINT32 firstHandle = 0;
};

bool Bound(void* pv, GlDeviceRecord* poRecord) {
    if (!RenderCheck(poRecord != nullptr, "the context's device record on the GL link")) return false;
    auto* r = static_cast<Road*>(pv);
    return RenderCheck(r->link->CurrentContext() == &poRecord->MainContext() &&
                           GLRoadLink::BindTarget(*poRecord),
                       "the main render context current, the 64x64 target bound");
}

bool Called(void* pv, MUINT32 n, GlDeviceRecord*, const ListRoadState& s) {
    auto* r = static_cast<Road*>(pv);
    static const char* const kWhat[] = {"", "first glCallList, rebuilding the list",
                                        "second glCallList, the batch's list buffer made", "third glCallList"};
    std::printf("   call %u (%s): %u nodes, %u geometry batch(es), %u vertices, %s, list buffer %u, %u setter calls, "
                "%u draw(s) from the list buffer\n",
                n, kWhat[n], s.nodes, s.batches, s.batchVertices, s.videoMemory ? "video memory" : "system memory",
                s.bufferHandle, s.setterCalls, s.listDraws);
    BoardSubmission sent;
    if (!SubmitAndDecode(*r->link, *r->capture, *r->memory, &sent)) return false;
    std::string ranges;
    for (const auto& g : sent.ranges) ranges += " [" + std::to_string(g[0]) + ", " + std::to_string(g[1]) + ")";
    std::printf("   decoded stream: %u packets, %u register writes, %zu range draw(s)%s\n", sent.packets, sent.writes,
                sent.ranges.size(), ranges.c_str());
    bool ok = RenderCheck(s.batches == 1 && s.batchVertices == 3, "the triangle rebuilt into one batch of 3 vertices") &&
         RenderCheck(!sent.ranges.empty(), "the triangle drawn");
    if (n == 1) ok = ok && RenderCheck(s.setterCalls > 0 && s.listDraws == 0, "the list's state reaches the render context, the batch replayed");
    if (n >= 2) {
        const DlListBuffer* b = r->link->GetListBuffer(s.bufferHandle);
        if (b != nullptr) std::printf("   list buffer %u: %u vertices of %u bytes\n", s.bufferHandle, b->VertexCount(), b->Stride());
        ok = ok && RenderCheck(s.listDraws == 1 && b != nullptr && b->VertexCount() == 3,
                               "the batch drawn at glCallList from its list buffer of 3 vertices");
        if (n == 2) r->firstHandle = s.bufferHandle;
        ok = ok && RenderCheck(s.bufferHandle == r->firstHandle, "the same list buffer, no new allocation");
    }
    return ok;
}

bool ListRoad(GLCoreLink& link, RsContext& context, render::CountingCapture& capture,
              const render::RenderRoad::Memory& memory) {
    GLRoadLink road(link, &context);
    bool ok = road.Ready();
    GLDmaBuffer &vertices = road.vertices, &mirror = road.mirror, &list = road.list;
    if (ok) {
        Road hooked{&link, &capture, &memory};
        ListRoadHooks hooks;
        hooks.user = &hooked;
        hooks.bound = Bound;
        hooks.called = Called;
        ok = RenderCheck(CallTrackedListThroughGL(&link, &vertices, &mirror, &list, hooks),
                         "a tracked list called three times through the GL entry points");
    }
    return ok;
}

}  // namespace

bool RunGLDisplayList() { return RunOnCoreLinkBoard<ListRoad>(); }

}  // namespace tb
