// r7v-run step of the GL hardware back end on the board: a quad lit by
// light 0 with a material and a mipmapped GL_RGBA8 texture in GL_MODULATE
// goes through the context's state shadows to the render context of its
// device record; the command buffer read back from board memory names the
// texture's board address and draws the quad's vertices, read back from
// the DMA memory as given, and texture unit 0 reads the texture at its
// board address with the filter and address codes of its filters and
// wraps; the render context holds the texture's filters and wraps, the
// fragment program (texture times the primary colour), light 0's record
// and the transforms. An identical draw sends no state. Then
// glReadPixels, glCopyPixels and glDrawPixels, read back from board memory.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Common/ICD/OS/Vista/WGLLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLDeviceRecord.h"
#include "WDDM/Context/RsContext.h"
#include "WDDM/Resources/RsTexture.h"
#include "core/mm/MmTagCounter.h"
#include "shader/fixed/FixedFragmentState.h"
#include "shader/pipeline/SamplerState.h"
#include "testbed/render/DrawRoad.h"
#include "testbed/run/HwRoad.h"
#include "testbed/run/RenderBoards.h"
#include "testbed/run/RunSteps.h"

namespace tb {
namespace {

struct Road {
    GLCoreLink* link;
    render::CountingCapture* capture;
    const render::RenderRoad::Memory* memory;
};

// The decoded stream: texture unit 0 reads the texture at its board
// address, with the filter and address codes the sampler binding gives
// stage 0's filters and wraps.
bool CheckSampledTexture(GLCoreLink& link, GlDeviceRecord* poRecord, const HwRoadQuad& q, const BoardSubmission& sent) {
    MUINT32 rec[RsContext::kCaptureWords] = {};
    RsDrawResource* poTexture = nullptr;
    poRecord->MainContext().CaptureStageState(0, rec, &poTexture);
    const MUINT32 uiAddress = TextureAddress(link, q.textureHandle);
    const bool named =
        std::find(sent.unitSurfaces.begin(), sent.unitSurfaces.end(), uiAddress) != sent.unitSurfaces.end();
    const MUINT32 w = sent.samplingWords.empty() ? 0 : sent.samplingWords.back();
    const MUINT32 mag = w & 7, min = (w >> 3) & 15, mip = (w >> 7) & 3, u = (w >> 22) & 7, v = (w >> 25) & 7;
    std::printf(
        "   decoded stream: unit 0 reads 0x%X%s, sampling word 0x%08X: magnification %u minification %u mip %u, "
        "address codes %u %u\n",
        sent.unitSurfaces.empty() ? 0 : sent.unitSurfaces.back(), named ? " (the texture)" : "", w, mag, min, mip, u,
        v);
    using namespace SamplerTables;
    return RenderCheck(named && !sent.samplingWords.empty() && rec[16] < 9 && rec[17] < 9 && rec[18] < 9 &&
                           mag == kMagnification[rec[16]] && min == kMinification[rec[17]] && mip == kMip[rec[18]] &&
                           u == AddressModeCode(rec[13]) && v == AddressModeCode(rec[14]),
                       "the stream names the texture's board address, its filters and wraps");
}

bool Drawn(void* pv, MUINT32 n, GlDeviceRecord* poRecord, const HwRoadQuad& q) {
    auto* r = static_cast<Road*>(pv);
    std::printf("   draw %u (%s): %u setter calls\n", n, n == 1 ? "textured lit quad" : "identical quad",
                q.setterCalls);
    BoardSubmission sent;
    if (!SubmitAndDecode(*r->link, *r->capture, *r->memory, &sent)) return false;
    std::printf("   decoded stream: %u packets, %u register writes, %zu range draw(s)\n", sent.packets, sent.writes,
                sent.ranges.size());
    bool ok = RenderCheck(!sent.ranges.empty(), "the quad drawn");
    if (n == 1) {
        std::printf("   the quad's %u listed vertices, %u read back from the DMA memory as given\n", q.vertices,
                    q.matching);
        ok = ok && RenderCheck(q.vertices >= 4 && q.matching == q.vertices, "the quad's vertices in the DMA memory") &&
             CheckQuadState(*r->link, poRecord, q) && CheckSampledTexture(*r->link, poRecord, q, sent);
    }
    if (n == 2) ok = ok && RenderCheck(q.setterCalls == 0, "the identical draw sends no state");
    return ok;
}

bool DrawQuadHalf(void* pvHooks, GLCoreLink* poLink, IGLCoreLink* poDevice, GLRoadLink& road) {
    return RenderCheck(DrawTexturedQuadThroughGL(poLink, poDevice, &road.vertices, &road.mirror, &road.list,
                                                 *static_cast<const HwRoadHooks*>(pvHooks)),
                       "a textured lit quad and the pixel commands through the GL entry points");
}

bool HwRoad(GLCoreLink& link, RsContext& context, render::CountingCapture& capture,
            const render::RenderRoad::Memory& memory) {
    Road hooked{&link, &capture, &memory};
    HwRoadHooks hooks;
    hooks.user = &hooked;
    hooks.bound = BindQuadTarget;
    hooks.drawn = Drawn;
    return RunQuadRoad(link, context, &hooks, DrawQuadHalf);
}

}  // namespace

bool BindQuadTarget(void*, GlDeviceRecord* poRecord) {
    return RenderCheck(poRecord != nullptr && GLRoadLink::BindTarget(*poRecord),
                       "the context's device record on the link, the 64x64 target bound");
}

bool RunQuadRoad(GLCoreLink& link, RsContext& context, void* pvUser, QuadRoadHalf half) {
    GLRoadLink road(link, &context);
    bool ok = road.Ready();
    if (ok) {
        // Surfaces made and locked on the board may wait for the engine longer than a host-memory one.
        const MUINT32 uiPasses = g_uiMmMaxWaitPasses;
        g_uiMmMaxWaitPasses = 20000;
        {
            WGLLinkDevice device(&link);
            ok = half(pvUser, &link, &device, road);
        }
        g_uiMmMaxWaitPasses = uiPasses;
    }
    return ok;
}

MUINT32 TextureAddress(GLCoreLink& link, MUINT32 uiHandle) {
    RsDrawObject* po = link.FindSurfaceByHandle(uiHandle);
    RsTexture* t = po != nullptr ? po->Texture() : nullptr;
    RsSurface* s = t != nullptr ? t->GetSubresourceSurface(0) : nullptr;
    SurfaceAddress a = kDefaultSurfaceAddress;
    if (s == nullptr || !s->GetLocation(0, &a, nullptr, nullptr) || a.Record() == nullptr) return 0;
    return a.Record()->m_uiBaseAddress + a.Field();
}

bool CheckQuadState(GLCoreLink& link, GlDeviceRecord* poRecord, const HwRoadQuad& q) {
    bool ok = true;
    const RsContext& c = poRecord->MainContext();
    MUINT32 rec[RsContext::kCaptureWords] = {};
    RsDrawResource* poTexture = nullptr;
    c.CaptureStageState(0, rec, &poTexture);
    // The texture the link keeps under the storage's handle, and its board address.
    RsDrawObject* poStorage = link.FindSurfaceByHandle(q.textureHandle);
    const MUINT32 uiAddress = TextureAddress(link, q.textureHandle);
    std::printf(
        "   render context stage 0: the texture at board address 0x%X %s, filters min %u mip %u mag %u, "
        "wraps %u %u\n",
        uiAddress, poTexture != nullptr && poTexture == poStorage ? "bound" : "NOT bound", rec[17], rec[18], rec[16],
        rec[13], rec[14]);
    ok = ok &&
         RenderCheck(uiAddress != 0 && poTexture == poStorage && rec[17] == q.filters[0] && rec[18] == q.filters[1] &&
                         rec[16] == q.filters[2] && rec[13] == q.wraps[0] && rec[14] == q.wraps[1],
                     "the texture, its filters and wraps on stage 0");
    const FixedFragmentState* f = c.Pixel() != nullptr ? c.Pixel()->poFixed : nullptr;
    if (f != nullptr)
        std::printf("   fragment program: %u stage(s), stage 0 colour operation %u of sources %u and %u\n",
                    f->m_uiStageCount, f->m_aStages[0].m_oColour.m_uiOperation,
                    f->m_aStages[0].m_oColour.m_aArgs[0].m_uiSource, f->m_aStages[0].m_oColour.m_aArgs[1].m_uiSource);
    // Operation 3 multiplies; source 0 is texture unit 0, the other the primary colour.
    ok = ok && RenderCheck(f != nullptr && f->m_uiStageCount == 1 && f->m_aStages[0].m_oColour.m_uiOperation == 3 &&
                               f->m_aStages[0].m_oColour.m_aArgs[0].m_uiSource == 0 &&
                               f->m_aStages[0].m_oColour.m_aArgs[1].m_uiSource != 0,
                           "the fragment program multiplies the texture by the primary colour");
    const RsLightRecord* l = c.Light(1);
    if (l != nullptr)
        std::printf("   render context: light 1 type %u diffuse %.3g %.3g %.3g position %.3g %.3g %.3g\n", l->uiType,
                    l->afDiffuse[0], l->afDiffuse[1], l->afDiffuse[2], l->afPosition[0], l->afPosition[1],
                    l->afPosition[2]);
    ok = ok &&
         RenderCheck(l != nullptr && l->uiType == 1 && l->afDiffuse[2] == 0.75f && c.Lighting()->oFront.fPower == 16.0f,
                     "light 0's record and the material in the render context");
    const float* pfWorld = c.Transform(1) != nullptr ? reinterpret_cast<const float*>(c.Transform(1)) : nullptr;
    const float* pfProjection = c.Transform(3) != nullptr ? reinterpret_cast<const float*>(c.Transform(3)) : nullptr;
    if (pfWorld != nullptr && pfProjection != nullptr)
        std::printf("   render context: world translation %.3g %.3g %.3g, projection diagonal %.3g %.3g %.3g\n",
                    pfWorld[3], pfWorld[7], pfWorld[11], pfProjection[0], pfProjection[5], pfProjection[10]);
    return ok && RenderCheck(pfWorld != nullptr && pfProjection != nullptr && pfWorld[3] == 1 && pfWorld[7] == 2 &&
                                 pfWorld[11] == 3 && pfProjection[0] == 2 && pfProjection[5] == 0.5f,
                             "the transforms in the render context");
}

bool RunGLHardwareBackEnd() { return RunOnCoreLinkBoard<HwRoad>(); }

}  // namespace tb
