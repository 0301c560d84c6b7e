// r7v-run step of a display list on the board: a list of state commands and
// a triangle, compiled under the tracking option that keeps batches in video
// memory, called twice through the GL entry points (the first call rebuilds
// it into a geometry batch); each call's command buffer is submitted, read
// back from board memory and decoded. The batch is then drawn from its list
// buffer: one allocation escape, and the board draws the stored vertices.
#include <cstdio>
#include <string>

#include "Common/ICD/OS/Lists/DlListBuffer.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLDeviceRecord.h"
#include "Common/ICD/OS/WDDM/GLDmaBuffer.h"
#include "WDDM/Draw/RsDrawPacketBuilder.h"
#include "testbed/render/DrawRoad.h"
#include "testbed/render/StreamDecoder.h"
#include "testbed/run/ListRoad.h"
#include "testbed/run/RenderBoards.h"
#include "testbed/run/RunSteps.h"

namespace tb {
namespace {

constexpr MUINT32 kTarget = 21, kSystemMemory = 2;

struct Road {
    GLCoreLink* link;
    render::CountingCapture* capture;
    const render::RenderRoad::Memory* memory;
    MUINT32 bufferDraws = 0;
};

bool Bound(void* pv, GlDeviceRecord* poRecord) {
    if (!RenderCheck(poRecord != nullptr, "the context's device record on the GL link")) return false;
    auto* r = static_cast<Road*>(pv);
    poRecord->Context()->SetDrawInstance(1, 0);
    const DrawPass one{kTarget, 0, 0, 0, 0, 0};
    return RenderCheck(r->link->CurrentContext() == &poRecord->MainContext() &&
                           poRecord->SetFramebufferTargets(1, &one) == 1,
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
    const size_t before = r->capture->submitted.size();
    bool ok = RenderCheck(r->link->Submit(r->link->CurrentContext()) == 1 && r->capture->submitted.size() == before + 1,
                          "the command buffer submitted");
    render::CapturedBuffer board;
    render::StreamDecoder d;
    ok = ok && RenderCheck(render::ReadBackFromBoard(r->capture->submitted.back(), *r->memory, &board) && d.Decode(board),
                           "the buffer read back from board memory decodes");
    if (!ok) return false;
    MUINT32 draws = 0, writes = 0;
    std::string ranges;
    for (const render::DrawPacket& p : d.Draws())
        if ((p.header & ~kPacketFetchFlag) == kPacketRange && p.data.size() >= 2) {
            draws += 1;
            ranges += " [" + std::to_string(p.data[0]) + ", " + std::to_string(p.data[1]) + ")";
        }
    for (const render::Event& e : d.Events())
        if (e.kind == render::Event::Write) writes += 1;
    std::printf("   decoded stream: %u packets, %u register writes, %u range draw(s)%s\n", d.Packets(), writes, draws,
                ranges.c_str());
    ok = RenderCheck(s.batches == 1 && s.batchVertices == 3, "the triangle rebuilt into one batch of 3 vertices") &&
         RenderCheck(draws >= 1, "the triangle drawn");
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
    WGLICDLink& l = WGLICDLink::Instance();
    l.SetCoreLink(&link);
    bool ok = RenderCheck(l.Init() == 1, "the link singleton");
    if (ok) {
        DeviceLockScope lock;
        ok = RenderCheck(link.InitDevice(&context), "the link's render core");
    }
    const MUINT32 target[8] = {0, 0, 2, 21, 64, 64, 1, 0};
    ok = ok && RenderCheck(link.CreateSurfaceResource(target, kTarget) == kGlStatusOk, "a 64x64 render target");
    GLDmaBuffer vertices, mirror, list;
    for (GLDmaBuffer* b : {&vertices, &mirror, &list}) {
        b->Init();
        b->SetKind(1);
    }
    ok = ok && RenderCheck(vertices.Map(kSystemMemory, 1u << 20, 1) == 1 && list.Map(kSystemMemory, 1u << 18, 1) == 1,
                           "a 1 MiB vertex DMA buffer and a 256 KiB list buffer");
    if (ok) {
        Road road{&link, &capture, &memory};
        ListRoadHooks hooks;
        hooks.user = &road;
        hooks.bound = Bound;
        hooks.called = Called;
        hooks.drawBuffer = DrawBuffer;
        ok = RenderCheck(CallTrackedListThroughGL(&link, &vertices, &mirror, &list, hooks),
                         "a tracked list called twice through the GL entry points");
    }
    vertices.Release();
    list.Release();
    link.ReleaseSurfaceResource(kTarget);
    l.Teardown();
    l.SetCoreLink(nullptr);
    return ok;
}

bool RunListRoad(RunServices* services, const render::RenderRoad::Memory& memory, const render::RenderRoad::Tick&) {
    return RunOnCoreLink(services, memory, ListRoad);
}

}  // namespace

bool RunGLDisplayList() { return RunOnRenderBoard(RunListRoad); }

}  // namespace tb
