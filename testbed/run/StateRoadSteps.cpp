// r7v-run step of the GL device's state on the board: a context's state
// shadows reach the render context of its device record on the GL link, so
// that a quad lit by light 0 through the GL entry points leaves light 0's
// record, the material and the transforms in that render context and its
// draw in the command buffer read back from board memory; the identical
// draw after it makes no setter call, a changed light only lighting calls.
#include <cstdio>

#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLDeviceRecord.h"
#include "Common/ICD/OS/WDDM/GLDmaBuffer.h"
#include "testbed/render/DrawRoad.h"
#include "testbed/run/RenderBoards.h"
#include "testbed/run/RunSteps.h"
#include "testbed/run/StateRoad.h"

namespace tb {
namespace {

// What the hooks need, passed through their void pointer. It borrows all three objects from
// StateRoad, whose frame outlives the calls.
struct Road {
    GLCoreLink* link;
    render::CountingCapture* capture;
    const render::RenderRoad::Memory* memory;
};

// The null check comes first because everything after it dereferences the record. Returning false
// here stops the road before any vertex buffer is made.
bool Bound(void* pv, GlDeviceRecord* poRecord) {
    if (!RenderCheck(poRecord != nullptr, "the context's device record on the GL link")) return false;
    auto* r = static_cast<Road*>(pv);
    const RsContext& main = poRecord->MainContext();
    std::printf("   device record: main render context %s on the link\n",
                r->link->CurrentContext() == &main ? "current" : "NOT current");
    // The target is bound only if the main context is already the link's current one; the && skips
    // the binding otherwise.
    return RenderCheck(r->link->CurrentContext() == &main && GLRoadLink::BindTarget(*poRecord),
                       "the main render context current, the 64x64 target bound");
}

void PrintContext(const RsContext& c) {
    // Index 1 holds GL's light 0 here: it is the record whose values Drawn compares with those set
    // for light 0.
    const RsLightRecord* l = c.Light(1);
    if (l != nullptr)
        std::printf("   render context: light 1 type %u diffuse %.3g %.3g %.3g position %.3g %.3g %.3g\n", l->uiType,
                    l->afDiffuse[0], l->afDiffuse[1], l->afDiffuse[2], l->afPosition[0], l->afPosition[1],
                    l->afPosition[2]);
    const RsMaterialRecord& m = c.Lighting()->oFront;
    std::printf("   render context: front material diffuse %.3g %.3g %.3g power %.3g\n", m.afDiffuse[0], m.afDiffuse[1],
                m.afDiffuse[2], m.fPower);
    // A transform the context does not hold is skipped, not reported as a failure.
    for (MUINT32 t : {1u, 3u, 7u}) {
        const Mat4f* p = c.Transform(t);
        if (p == nullptr) continue;
        // The matrix is read as 16 floats with the translation at 3, 7 and 11, the last column of
        // a row-major layout. Elements 0, 5 and 10 are the diagonal, which shows a scale.
        const float* e = reinterpret_cast<const float*>(p);
        std::printf("   render context: transform %u diagonal %.3g %.3g %.3g, translation %.3g %.3g %.3g\n", t, e[0],
                    e[5], e[10], e[3], e[7], e[11]);
    }
}

// Submits and decodes the stream after every draw, so the ranges counted belong to that draw. The
// state checks that follow depend on n, and a failed one ends the road before the next quad.
bool Drawn(void* pv, MUINT32 n, GlDeviceRecord* poRecord, MUINT32 uiCalls, MUINT32 uiLighting) {
    auto* r = static_cast<Road*>(pv);
    // Indexed by the draw number, which starts at 1, hence the empty first entry. A further draw
    // needs an entry here.
    static const char* const kWhat[] = {"", "lit quad", "identical quad", "quad after light 0's diffuse changed"};
    std::printf("   draw %u (%s): %u setter calls, %u of lighting\n", n, kWhat[n], uiCalls, uiLighting);
    BoardSubmission sent;
    if (!SubmitAndDecode(*r->link, *r->capture, *r->memory, &sent)) return false;
    std::printf("   decoded stream: %u packets, %u register writes, %zu range draw(s)\n", sent.packets, sent.writes,
                sent.ranges.size());
    if (n == 1 || n == 3) PrintContext(poRecord->MainContext());
    bool ok = RenderCheck(!sent.ranges.empty(), "the quad drawn");
    if (n == 1) {
        const RsLightRecord* l = poRecord->MainContext().Light(1);
        // 0.75 is the blue part of the diffuse colour and 16 the shininess that the scene sets.
        // Both are exact in binary floating point, so comparing with == is sound.
        ok = ok && RenderCheck(l != nullptr && l->uiType == 1 && l->afDiffuse[2] == 0.75f &&
                                   poRecord->MainContext().Lighting()->oFront.fPower == 16.0f,
                               "light 0's record and the material in the render context");
    }
    // The count covers only the quad itself, so one setter call for unchanged state is enough to
    // fail.
    if (n == 2) ok = ok && RenderCheck(uiCalls == 0, "the identical draw sends no state");
    if (n == 3) {
        const RsLightRecord* l = poRecord->MainContext().Light(1);
        // Equal counts mean that nothing but lighting was sent, and the test above zero rules out
        // a change that never arrived: 3 calls with 3 of lighting pass, 4 with 3 fail, and so do 0
        // with 0. The red diffuse value of 1 must also have reached the record.
        ok = ok && RenderCheck(uiCalls == uiLighting && uiLighting > 0 && l != nullptr && l->afDiffuse[0] == 1.0f,
                               "the changed light sends only lighting calls");
    }
    return ok;
}

// The road object owns the three DMA buffers, and the GL side only borrows them, so it must stay
// alive until the draws return. Nothing is drawn if it is not ready.
bool StateRoad(GLCoreLink& link, RsContext& context, render::CountingCapture& capture,
               const render::RenderRoad::Memory& memory) {
    GLRoadLink road(link, &context);
    bool ok = road.Ready();
    GLDmaBuffer &vertices = road.vertices, &mirror = road.mirror, &list = road.list;
    if (ok) {
        // Both structures can live on the stack because the hooks are called only while
        // DrawLitQuadsThroughGL runs.
        Road hooked{&link, &capture, &memory};
        StateRoadHooks hooks;
        hooks.user = &hooked;
        hooks.bound = Bound;
        hooks.drawn = Drawn;
        ok = RenderCheck(DrawLitQuadsThroughGL(&link, &vertices, &mirror, &list, hooks),
                         "three lit quads through the GL entry points");
    }
    return ok;
}

}  // namespace

bool RunGLDeviceState() { return RunOnCoreLinkBoard<StateRoad>(); }

}  // namespace tb
