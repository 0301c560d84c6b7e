#include "shader/pipeline/PipelineConstantAreas.h"

#include "WDDM/Context/RsContext.h"
#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Context/RsPipeline.h"

#include <cstddef>

namespace {

using Vec = ConstantAreas::Vec;
static_assert(sizeof(Vec4f) == sizeof(Vec));

const Vec* Vectors(const Vec4f* p) { return reinterpret_cast<const Vec*>(p); }
const Vec* Vectors(const float* p) { return reinterpret_cast<const Vec*>(p); }
const MUINT32* Words(const void* p) { return static_cast<const MUINT32*>(p); }

}  // namespace

MUINT32 StageConstantVectors(const RsContextHolder* h, MUINT32 bVertex) {
    if (h == nullptr) return 0;
    if (h->Extended()) return 700;
    if (h->Level() >= 6) return 31744;
    return bVertex ? 256 : 224;
}

void FillPipelineConstantAreas(const RsPipeline& p, MUINT32 bVertex, ConstantAreas* a) {
    *a = ConstantAreas{};
    const PipelineShaderState& s = p.oShader;
    const RsContextHolder* h = p.Holder();
    // The render-state value slots: 32 values of 8 bytes, the constant block.
    a->paValueSlots = reinterpret_cast<const ConstantAreas::Pair*>(p.oGenerator.auiSavedConstants);
    static_assert(sizeof p.oGenerator.auiSavedConstants == 32 * sizeof(ConstantAreas::Pair));
    // The scalar array: the packed words of the stage's integer constants
    // (count, start and step bytes), which drive the programs' loops.
    static_assert(sizeof ShaderConstantBlock::auiPackedInt == kStageScalars * sizeof(MUINT32));
    if (bVertex) {
        a->paUser = Vectors(s.m_oVertexRecord.pConstants);
        a->uiUserCount = a->paUser != nullptr ? StageConstantVectors(h, 1) : 0;
        a->bFixedFunction = s.m_poContextHolder != nullptr && s.m_poShaderStore != nullptr && !s.VertexShaderInUse();
        a->puiScalars = s.m_oVertexRecord.puiPackedInt;
    } else {
        a->paUser = Vectors(s.m_oPixelRecord.pConstants);
        a->uiUserCount = a->paUser != nullptr ? StageConstantVectors(h, 0) : 0;
        a->puiScalars = s.m_oPixelRecord.puiPackedInt;
        // The fixed fragment stages' constants A and B (the environment
        // colours and the constant primary colour) that their programs read.
        a->paAux = Vectors(s.m_oPixelRecord.pStageConstants);
        a->uiAuxCount = a->paAux != nullptr ? RsContext::kStageConstants : 0;
        // The texture stages' own constants: each stage's constant colour,
        // bump matrix and luminance scale and offset.
        a->paTextureStages = s.m_oPixelRecord.oStages.begin();
        a->uiTextureStageCount = s.m_oPixelRecord.oStages.Size();
    }
    a->uiScalarCount = a->puiScalars != nullptr ? kStageScalars : 0;
    // The link object's areas.
    static_assert(sizeof s.m_aoPsSamplerConst == 140 * sizeof(Vec) && sizeof s.m_aoVsSamplerConst == 80 * sizeof(Vec));
    a->paPixelBlock = Vectors(&s.m_aoPsSamplerConst[0][0]);
    a->paParameters = Vectors(&s.m_aoVsSamplerConst[0][0]);
    // The vertex stage's extra block: the pixel samplers' reciprocal sizes.
    a->paExtra = Vectors(&s.m_aoPsSamplerConst[1][0]);
    // The two values after the pixel block: the pixel-centre offset and the face sign.
    a->puiAfterPixel[0] = Words(&s.m_oPixelOffset);
    a->puiAfterPixel[1] = Words(&s.m_oFaceSign);
    static_assert(sizeof s.m_aoClipPlaneConst == 6 * sizeof(Vec));
    a->paBlock6 = Vectors(s.m_aoClipPlaneConst);
    // Block 4: the fixed-function program's c30-c33, the projection or the
    // world-view-projection.
    static_assert(sizeof s.m_oProjection == 4 * sizeof(Vec));
    a->paBlock4 = Vectors(&s.m_oProjection.m_aElements[0]);
    // The leading value: the forward viewport mapping's x and y scales (the
    // copy taken before a pass-through pipeline inverts the working one).
    a->puiLeading = Words(&s.m_oViewportConst.afV1[0]);
    // The viewport: V1 and V2 the working mapping (scale, then offset with
    // the height last, which also scales point sizes), V3 the origin with
    // two zeros (the offset of pretransformed positions), V4 the guard band.
    a->apVector[0] = Words(&s.m_oViewportConst.afV0[0]);
    a->apVector[1] = Words(&s.m_oViewportConst.afV0[4]);
    a->apVector[2] = Words(&s.m_oViewportConst.fOriginX);
    a->apVector[3] = Words(&s.m_oViewportConst.fGuardX);
    static_assert(offsetof(ViewportConstants, afZero) + 8 == offsetof(ViewportConstants, fGuardX) &&
                  offsetof(ViewportConstants, fOriginX) + 8 == offsetof(ViewportConstants, afZero) &&
                  offsetof(ViewportConstants, fEdgeY) + 4 == sizeof(ViewportConstants));
    // V5: the point attenuation factors and the point size; V6: the fog terms.
    a->apVector[4] = Words(&s.m_oPointConst);
    a->apVector[5] = Words(&s.m_oFogConst);
    // P0-P2: the clip planes' guard-band scales two by two; P3: the point
    // size limits; P4: the weight pair.
    static_assert(sizeof s.m_afClipPlaneScale == 3 * sizeof(ConstantAreas::Pair) &&
                  sizeof(Vec2f) == sizeof(ConstantAreas::Pair));
    for (MUINT32 i = 0; i < 3; ++i) a->apPair[i] = Words(&s.m_afClipPlaneScale[2 * i]);
    a->apPair[3] = Words(&s.m_oPointSizeRange);
    a->apPair[4] = Words(&s.m_oVertexFactorConst);
    // The growable areas, as far as their storage reaches: the binding takes
    // the addresses once, and the arrays keep their storage while the
    // pipeline lives (the link sizes them before the binding).
    static_assert(sizeof(Mat4f) == 4 * sizeof(Vec) && sizeof(LightOutputRecord) == 7 * sizeof(Vec));
    const auto vectors = [](const auto& arr, MUINT32 perElement, MUINT32 limit) {
        const MUINT32 n = arr.Capacity() * perElement;
        return n < limit ? n : limit;
    };
    a->paMatricesA = s.m_vWorldView.begin() != nullptr ? Vectors(&s.m_vWorldView.begin()->m_aElements[0]) : nullptr;
    a->paMatricesB =
        s.m_vWorldViewInvT.begin() != nullptr ? Vectors(&s.m_vWorldViewInvT.begin()->m_aElements[0]) : nullptr;
    a->auiMatrixVectors[0] = vectors(s.m_vWorldView, 4, kMatrixVectors);
    a->auiMatrixVectors[1] = vectors(s.m_vWorldViewInvT, 4, kMatrixVectors);
    a->paRecords = reinterpret_cast<const Vec*>(s.m_vLightOut.begin());
    a->uiRecordVectors = vectors(s.m_vLightOut, 7, kRecordVectors);
    // The context's eight texture matrices and the material block: the
    // scene ambient colour, then the front and back materials' first four
    // vectors (diffuse, ambient, specular with the power, emissive).
    if (bVertex && s.m_oVertexRecord.pTexture != nullptr) {
        a->paGroupMatrices = Vectors(&s.m_oVertexRecord.pTexture[0].m_aElements[0]);
        a->uiGroupMatrixVectors = kGroupMatrixVectors;
    }
    static_assert(offsetof(RsMaterialRecord, afEmissive) + 16 == 4 * sizeof(Vec));
    a->paMaterialLeading = Vectors(s.m_oFixedRecord.afAmbient);
    a->apMaterialArea[0] = Vectors(s.m_oFixedRecord.oFront.afDiffuse);
    a->apMaterialArea[1] = Vectors(s.m_oFixedRecord.oBack.afDiffuse);
    // Two-sided lighting swaps the material pair unless the face selection
    // (held with the value block, in the main group) names one face alone:
    // the fixed-function vertex program takes its material sources by the
    // same rule.
    const MUINT32 face = p.pMain != nullptr ? MainBits::kExtended5.Get(p.pMain->uiOutputBits) : 1;
    a->bMaterialSwapped = LightingBits::kExtended2.Get(s.m_oFixedRecord.uiBits) != 0 && face != 1 && face != 2 ? 1 : 0;
}
