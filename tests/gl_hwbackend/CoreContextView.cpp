/*
 * Reads render-core state back for tests by copying it into plain structs, float arrays and bare
 * pointers, so a test can compare values without the core's record types. The functions keep no
 * state of their own: each starts from a context, link or record passed in, or from the link that
 * WGLICDLink holds. Null links and records are mostly answered with null, false or zero, but a
 * context pointer is dereferenced unchecked and must be valid. CoreClearBindMark and
 * CoreBoundSinceMark work as a pair, with the action under test between them.
 */
#include "CoreContextView.h"

#include <cstring>

#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLDeviceRecordLink.h"
#include "Common/ICD/OS/WDDM/GLResources.h"
#include "WDDM/Context/RsContext.h"
#include "WDDM/Context/RsPipeline.h"
#include "WDDM/Draw/RsDrawEngine.h"
#include "shader/fixed/FixedFragmentState.h"
#include "shader/hw/HwProgramSet.h"

namespace hwtest {

RsContext* CoreMain(GlDeviceRecord* poRecord) { return poRecord != nullptr ? LinkMainContext(poRecord) : nullptr; }
RsContext* CoreAux(GlDeviceRecord* poRecord) { return poRecord != nullptr ? LinkAuxContext(poRecord) : nullptr; }

// An index without a light returns the default view, so type 0 and active false are what a test
// sees for it.
CoreLightView CoreLight(const RsContext* poContext, MUINT32 uiIndex) {
    CoreLightView v;
    const RsLightRecord* l = poContext->Light(uiIndex);
    if (l == nullptr) return v;
    v.type = l->uiType;
    std::memcpy(v.diffuse, l->afDiffuse, sizeof v.diffuse);
    std::memcpy(v.ambient, l->afAmbient, sizeof v.ambient);
    std::memcpy(v.specular, l->afSpecular, sizeof v.specular);
    std::memcpy(v.position, l->afPosition, sizeof v.position);
    // Whether the light is on is not taken from its record: it counts as active only if the active
    // list names its index.
    const auto& a = poContext->Lighting()->oActive;
    for (MUINT32 i = 0; i < a.Size(); ++i)
        if (a[i].uiIndex == uiIndex) v.active = true;
    return v;
}

CoreMaterialView CoreMaterial(const RsContext* poContext, MUINT32 uiFace) {
    CoreMaterialView v;
    // Only 2 selects the back material; every other face number, not just 1, reads the front one.
    const RsMaterialRecord& m = uiFace == 2 ? poContext->Lighting()->oBack : poContext->Lighting()->oFront;
    std::memcpy(v.diffuse, m.afDiffuse, sizeof v.diffuse);
    std::memcpy(v.ambient, m.afAmbient, sizeof v.ambient);
    std::memcpy(v.emissive, m.afEmissive, sizeof v.emissive);
    v.power = m.fPower;
    return v;
}

// The caller provides room for 16 floats, copied in the order the core stores them. On false the
// output is left untouched.
bool CoreTransform(const RsContext* poContext, MUINT32 uiType, float* pfOut16) {
    const Mat4f* m = poContext->Transform(uiType);
    if (m == nullptr) return false;
    std::memcpy(pfOut16, m, 16 * sizeof(float));
    return true;
}

MUINT32 CoreRenderState(const RsContext* poContext, MUINT32 n) { return poContext->RenderState(n); }

bool CoreClientQuad(const RsContext* poContext, CoreQuadView* poView) {
    const DrawSetupRecord::Stream& s = poContext->DrawSetup()->aStreams[0];
    // Four whole vertices must fit, and each must hold at least ten floats. With a stride of 48
    // the stream needs 192 bytes; 40 bytes are then copied from offsets 0, 48, 96 and 144, and the
    // last 8 of each vertex are skipped.
    if (s.uiKind != 1 || s.pvClient == nullptr || s.uiClientSize < 4 * s.uiStride || s.uiStride < 40) return false;
    // Only the low four bits are the type a test compares, so a stored 0x14 reads as 4.
    poView->primitiveType = poContext->DrawSetup()->uiPrimitiveType & 15;
    poView->stride = s.uiStride;
    for (MUINT32 v = 0; v < 4; ++v)
        std::memcpy(poView->vertices[v], static_cast<const MUINT8*>(s.pvClient) + v * s.uiStride, 40);
    return true;
}

MUINT32 CoreExtendedState(const RsContext* poContext, MUINT32 n) { return poContext->ExtendedState(n); }

const void* CoreRenderTarget(const RsContext* poContext, MUINT32 n) {
    const MainStateGroup* m = poContext->Main();
    return m != nullptr && n < MainStateGroup::kTargets ? m->apTarget[n] : nullptr;
}

const void* CoreDepthSurface(const RsContext* poContext) {
    const MainStateGroup* m = poContext->Main();
    return m != nullptr ? m->poDepth : nullptr;
}

const void* CoreSurfaceOfHandle(GLCoreLink* poLink, MUINT32 uiHandle) {
    return poLink != nullptr ? poLink->FindSurfaceByHandle(uiHandle) : nullptr;
}

// Unlike the lookup above, this needs a non-null link.
MUINT32 CoreUnlockFirstImage(GLCoreLink* poLink, MUINT32 uiHandle) { return poLink->UnlockSurface(uiHandle, 0, 0); }

const RsContext* CoreCurrentOfLink(const GLCoreLink* poLink) {
    return poLink != nullptr ? poLink->CurrentContext() : nullptr;
}

void CoreClearBindMark(RsContext* poContext) {
    if (poContext->DrawSetup() != nullptr) poContext->DrawSetup()->uiChange = 0;
}

// Only a word with all 32 bits set counts as a bind. A partial change such as 0x1 gives false, and
// so does a context without a draw set-up.
bool CoreBoundSinceMark(const RsContext* poContext) {
    return poContext->DrawSetup() != nullptr && poContext->DrawSetup()->uiChange == 0xFFFFFFFFu;
}

bool CoreStageConstant(const RsContext* poContext, MUINT32 i, float* pfOut4) {
    if (i >= RsContext::kStageConstants || poContext->StageConstants() == nullptr) return false;
    std::memcpy(pfOut4, &poContext->StageConstants()[i], 16);
    return true;
}

bool CoreFixedFragment(const RsContext* poContext, MUINT32* puiStages, MUINT32* puiKey) {
    const PixelStageGroup* p = poContext->Pixel();
    if (p == nullptr || p->poFixed == nullptr) return false;
    *puiStages = p->poFixed->m_uiStageCount;
    *puiKey = 0;
    // The key is computed at the time of the call. The output word is zeroed beforehand, so any
    // bits the computation leaves alone read as 0.
    p->poFixed->ComputeKey(puiKey);
    return true;
}

bool CoreSurfaceClearValue(MUINT32 uiHandle, MUINT32* puiValue, MUINT32* puiMarker) {
    GLCoreLink* poLink = WGLICDLink::Instance().CoreLink();
    RsDrawObject* po = poLink != nullptr ? poLink->FindSurfaceByHandle(uiHandle) : nullptr;
    if (po == nullptr) return false;
    // A surface with no GL texture behind it still returns true, with value and marker both 0;
    // false means the handle was not found.
    const GLTexture* t = GlTextureOf(po);
    *puiValue = t != nullptr ? t->ClearValue() : 0;
    *puiMarker = t != nullptr ? t->ClearMarker() : 0;
    return true;
}

bool CoreStageSamples(const RsContext* poContext, MUINT32 n, MUINT32 uiHandle) {
    GLCoreLink* poLink = WGLICDLink::Instance().CoreLink();
    RsDrawObject* po = poLink != nullptr ? poLink->FindSurfaceByHandle(uiHandle) : nullptr;
    // The capture call fills a whole record, but only the texture pointer matters here and the
    // words are dropped.
    MUINT32 auiRecord[RsContext::kCaptureWords] = {};
    RsDrawResource* poTexture = nullptr;
    poContext->CaptureStageState(n, auiRecord, &poTexture);
    // The null test on the surface is needed: an unknown handle and an empty stage both give null,
    // and would otherwise compare as equal.
    return po != nullptr && poTexture == po;
}

bool CoreVertexStageSamples(const RsContext* poContext, MUINT32 n, MUINT32 uiHandle) {
    GLCoreLink* poLink = WGLICDLink::Instance().CoreLink();
    RsDrawObject* po = poLink != nullptr ? poLink->FindSurfaceByHandle(uiHandle) : nullptr;
    MUINT32 auiRecord[RsContext::kCaptureWords] = {};
    RsDrawResource* poTexture = nullptr;
    poContext->CaptureVertexSamplerState(n, auiRecord, &poTexture);
    return po != nullptr && poTexture == po;
}

// The return value counts every record, even those that did not fit: five records with uiMax 4
// write four entries and return 5. Callers must therefore limit their own loop to uiMax.
MUINT32 CorePixelSamples(const GLCoreLink* poLink, CoreSampleView* poOut, MUINT32 uiMax) {
    const RsDrawEngine* e = poLink != nullptr ? poLink->DrawEngine() : nullptr;
    const RsPipeline* p = e != nullptr ? e->CurrentPipeline() : nullptr;
    if (p == nullptr) return 0;
    const HwProgramSet& set = p->oShader.m_oPixelPrograms;
    MUINT32 n = 0;
    // The output index runs on across programs, so two records in the first program and one in the
    // second fill entries 0, 1 and 2.
    for (MUINT32 i = 0; i < set.m_usCount; ++i)
        for (MUINT32 k = 0; k < set.m_pPrograms[i].m_ucPairedCount; ++k, ++n)
            if (n < uiMax)
                poOut[n] = {set.m_pPrograms[i].m_aPaired[k].m_ucSlot, set.m_pPrograms[i].m_aPaired[k].m_ucCount};
    return n;
}

}  // namespace hwtest
