#include "shader/pipeline/PipelineConstantAreas.h"

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Context/RsPipeline.h"

#include <cstddef>

namespace {

using Vec = ConstantAreas::Vec;
static_assert(sizeof(Vec4f) == sizeof(Vec));

const Vec* Vectors(const Vec4f* p) { return reinterpret_cast<const Vec*>(p); }
const Vec* Vectors(const float* p) { return reinterpret_cast<const Vec*>(p); }
const MUINT32* Words(const void* p) { return static_cast<const MUINT32*>(p); }

// The size of the context's constant arrays (the render context allocates
// them so): 224 pixel and 256 vertex registers, 700 with extended
// constants, 31744 from hardware level 6.
MUINT32 UserConstantCount(const RsContextHolder* h, MUINT32 bVertex) {
    if (h == nullptr) return 0;
    if (h->Extended()) return 700;
    if (h->Level() >= 6) return 31744;
    return bVertex ? 256 : 224;
}

}  // namespace

void FillPipelineConstantAreas(const RsPipeline& p, MUINT32 bVertex, ConstantAreas* a) {
    *a = ConstantAreas{};
    const PipelineShaderState& s = p.oShader;
    const RsContextHolder* h = p.Holder();
    // The render-state value slots: 32 values of 8 bytes, the constant block.
    a->paValueSlots = reinterpret_cast<const ConstantAreas::Pair*>(p.oGenerator.auiSavedConstants);
    static_assert(sizeof p.oGenerator.auiSavedConstants == 32 * sizeof(ConstantAreas::Pair));
    if (bVertex) {
        a->paUser = Vectors(s.m_oVertexRecord.pConstants);
        a->uiUserCount = a->paUser != nullptr ? UserConstantCount(h, 1) : 0;
        a->bFixedFunction = s.m_poContextHolder != nullptr && s.m_poShaderStore != nullptr && !s.VertexShaderInUse();
    } else {
        a->paUser = Vectors(s.m_oPixelRecord.pConstants);
        a->uiUserCount = a->paUser != nullptr ? UserConstantCount(h, 0) : 0;
    }
    // The link object's areas.
    static_assert(sizeof s.m_aoPsSamplerConst == 140 * sizeof(Vec) && sizeof s.m_aoVsSamplerConst == 80 * sizeof(Vec));
    a->paPixelBlock = Vectors(&s.m_aoPsSamplerConst[0][0]);
    a->paParameters = Vectors(&s.m_aoVsSamplerConst[0][0]);
    // The vertex stage's extra block: the pixel samplers' reciprocal sizes.
    a->paExtra = Vectors(&s.m_aoPsSamplerConst[1][0]);
    static_assert(sizeof s.m_aoClipPlaneConst == 6 * sizeof(Vec));
    a->paBlock6 = Vectors(s.m_aoClipPlaneConst);
    // Block 4: the viewport's first four vectors, its forward and working
    // mappings (V1, then V0 right behind it).
    static_assert(offsetof(ViewportConstants, afV0) == offsetof(ViewportConstants, afV1) + 2 * sizeof(Vec));
    a->paBlock4 = Vectors(s.m_oViewportConst.afV1);
    // V5: the point attenuation factors and the point size.
    a->apVector[4] = Words(&s.m_oPointConst);
}
