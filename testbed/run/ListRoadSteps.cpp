// r7v-run step of a display list on the board: a list of state commands and
// a triangle, compiled under the tracking option that keeps batches in video
// memory, called twice through the GL entry points (the first call rebuilds
// it into a geometry batch); each call's command buffer is submitted, read
// back from board memory and decoded. The batch is then drawn from its list
// buffer: one allocation escape, and the board draws the stored vertices.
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
    MUINT32 bufferDraws = 0;
};

bool Bound(void* pv, GlDeviceRecord* poRecord) {
    if (!RenderCheck(poRecord != nullptr, "the context's device record on the GL link")) return false;
    auto* r = static_cast<Road*>(pv);
    return RenderCheck(r->link->CurrentContext() == &poRecord->MainContext() &&
                           GLRoadLink::BindTarget(*poRecord),
                       "the main render context current, the 64x64 target bound");
}

void DrawBuffer(void* pv, GlDeviceRecord* poRecord, MUINT32 uiHandle) {
    static_cast<Road*>(pv)->bufferDraws += 1;
    poRecord->DrawListBuffer(uiHandle, 0, 0);
}

bool Called(void* pv, MUINT32 n, GlDeviceRecord*, const ListRoadState& s) {
    auto* r = static_cast<Road*>(pv);
    static const char* const kWhat[] = {"", "first glCallList, rebuilding the list", "second glCallList",
                                        "the batch drawn from its list buffer"};
    std::printf("   call %u (%s): %u nodes, %u geometry batch(es), %u vertices, %s, list buffer %u, %u setter calls\n",
                n, kWhat[n], s.nodes, s.batches, s.batchVertices, s.videoMemory ? "video memory" : "system memory",
                s.bufferHandle, s.setterCalls);
    BoardSubmission sent;
    if (!SubmitAndDecode(*r->link, *r->capture, *r->memory, &sent)) return false;
    std::string ranges;
    for (const auto& g : sent.ranges) ranges += " [" + std::to_string(g[0]) + ", " + std::to_string(g[1]) + ")";
    std::printf("   decoded stream: %u packets, %u register writes, %zu range draw(s)%s\n", sent.packets, sent.writes,
                sent.ranges.size(), ranges.c_str());
    bool ok = RenderCheck(s.batches == 1 && s.batchVertices == 3, "the triangle rebuilt into one batch of 3 vertices") &&
         RenderCheck(!sent.ranges.empty(), "the triangle drawn");
    if (n == 1) ok = ok && RenderCheck(s.setterCalls > 0, "the list's state reaches the render context");
    if (n == 3) {
        const DlListBuffer* b = r->link->GetListBuffer(s.bufferHandle);
        if (b != nullptr) std::printf("   list buffer %u: %u vertices of %u bytes\n", s.bufferHandle, b->VertexCount(), b->Stride());
        ok = ok && RenderCheck(r->bufferDraws == 1 && b != nullptr && b->VertexCount() == 3,
                               "one list buffer of the batch's 3 vertices, drawn by the board");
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
        hooks.drawBuffer = DrawBuffer;
        ok = RenderCheck(CallTrackedListThroughGL(&link, &vertices, &mirror, &list, hooks),
                         "a tracked list called twice through the GL entry points");
    }
    return ok;
}

bool RunListRoad(RunServices* services, const render::RenderRoad::Memory& memory, const render::RenderRoad::Tick&) {
    return RunOnCoreLink(services, memory, ListRoad);
}

}  // namespace

bool RunGLDisplayList() { return RunOnRenderBoard(RunListRoad); }

}  // namespace tb
