// The shader state's draw-time update: the change words its records hold,
// the steps the dispatcher runs over them, and the raster constants.
#include "shader/pipeline/DrawUpdate.h"

#include <math.h>
#include <string.h>

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Context/RsPipeline.h"
#include "shader/pipeline/PipelineShaderState.h"

namespace {

// The vertex stage's change flags the transforms follow, and the constant
// flags of both stages.
constexpr MUINT32 kWorldChanged = VertexFlags::Flag(VertexFlags::kWorld);
constexpr MUINT32 kViewChanged = VertexFlags::Flag(VertexFlags::kView);
constexpr MUINT32 kProjectionChanged = VertexFlags::Flag(VertexFlags::kProjection);
constexpr MUINT32 kAuxiliaryChanged = VertexFlags::Flag(VertexFlags::kAuxiliary);
constexpr MUINT32 kClipPlanesChanged = VertexFlags::Flag(VertexFlags::kClipPlanes);
// Fails the build if the flag enumeration moves: projection, view and clip planes together must be
// 0x1030, projection and auxiliary together 0x60, and world 0x08.
static_assert((kClipPlanesChanged | kProjectionChanged | kViewChanged) == 0x1030 &&
              (kProjectionChanged | kAuxiliaryChanged) == 0x60 && kWorldChanged == 0x08);
constexpr MUINT32 kVertexConstantFlags = VertexFlags::Flag(VertexFlags::kFloatConstants) |
                                         VertexFlags::Flag(VertexFlags::kBoolConstants) |
                                         VertexFlags::Flag(VertexFlags::kIntConstants);
constexpr MUINT32 kPixelConstantFlags = PixelFlags::Flag(PixelFlags::kFloatConstants) |
                                        PixelFlags::Flag(PixelFlags::kBoolConstants) |
                                        PixelFlags::Flag(PixelFlags::kIntConstants);
static_assert(kVertexConstantFlags == 0x700 && kPixelConstantFlags == 0xE);

// Main-group change bits that move the viewport mapping: the depth range,
// the window rectangle and the window offset.
constexpr MUINT64 kMainViewportBits = MainFlags::Flag(MainFlags::kDepthRange) | MainFlags::Flag(MainFlags::kWindow) |
                                      MainFlags::Flag(MainFlags::kWindowOffset);
// The output-state change bit the dispatcher reads for a moved viewport.
constexpr MUINT64 kOutputViewport = 1ull << 56;

// The fog group keeps its floats as raw words, so the bits are copied unchanged; a numeric cast
// would turn the pattern 0x3F800000 into about 1.07e9 instead of 1.0.
float FloatOf(MUINT32 bits) {
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

// The steps of one update, each the shader state's own member; steps
// without an answer of their own succeed. The program records' constant
// entries point at the values these steps and the application's constant
// setters write, so the gathered copy is refreshed whenever one of them
// moved, beside the records' own requests.
class DrawSteps {
public:
    // Starting with m_bMoved set makes RecordWantsGather answer true for every record when the
    // application changed a constant. Nothing clears the flag again, so an object serves one
    // update only.
    DrawSteps(PipelineShaderState& s, bool bConstantsSet) : m_s(s), m_bMoved(bConstantsSet) {}
    // A reference, not a copy: steps raise bits in this word while the update runs (kLights,
    // kWorldViews, kClipScale), and the dispatcher sees them through it.
    MUINT32& Dirty() { return m_s.m_uiDirty; }
    MBOOL UpdateResourceBudgets() { return m_s.UpdateResourceBudgets(); }
    MBOOL UpdatePixelOffset() {
        return Moved([&] { m_s.UpdatePixelOffset(); });
    }
    // Marked as moved before the call, so a transform step that finds nothing to do still causes a
    // gather: a spare copy, but no missed one.
    MBOOL UpdateTransforms(bool bDouble, bool bLightsOnly) {
        m_bMoved = true;
        return bDouble ? m_s.UpdateTransformsDouble(bLightsOnly) : m_s.UpdateTransformsFloat(bLightsOnly);
    }
    MUINT32 LightCount() const { return LightingBits::kCount.Get(m_s.m_oFixedRecord.uiBits); }
    // The count comes from the lighting bits and the records from a separate array, so an index
    // past the array answers type 0 instead of reading beyond it.
    MUINT32 LightType(MUINT32 i) const {
        const RecordArray<RsLightRecord>& a = m_s.m_oFixedRecord.oActive;
        return i < a.Size() ? a[i].uiType : 0;
    }
    // The member returns nothing and ignores an index out of range, so this step succeeds even
    // then.
    MBOOL UpdatePointLight(MUINT32 i, bool bDouble) {
        return Moved([&] { m_s.UpdatePointLight(i, bDouble); });
    }
    MBOOL UpdateDirectionalLight(MUINT32 i, bool bDouble) {
        return Moved([&] { m_s.UpdateDirectionalLight(i, bDouble); });
    }
    MBOOL UpdateWeightPair() {
        return Moved([&] { m_s.UpdateWeightPair(); });
    }
    MBOOL UpdateFogConstants() {
        return Moved([&] { m_s.UpdateFogConstants(); });
    }
    MBOOL UpdateViewportConstants() {
        return Moved([&] { m_s.UpdateViewportConstants(); });
    }
    MBOOL UpdateClipPlanes(bool bDouble) {
        return Moved([&] {
            if (bDouble)
                m_s.UpdateClipPlanesDouble();
            else
                m_s.UpdateClipPlanesFloat();
        });
    }
    MBOOL UpdatePointConstants() {
        return Moved([&] { m_s.UpdatePointConstants(); });
    }
    // From here down to the constant-buffer uploads the steps leave m_bMoved alone: by themselves
    // they do not make the records gather again.
    MBOOL UploadSignTable() { return m_s.UploadSignTable(); }
    MBOOL BindAuxiliaryTextures() {
        m_s.BindAuxiliaryTextures();
        return MTRUE;
    }
    MBOOL RefreshPixelBinding() { return m_s.m_oPixelBinding.Refresh(); }
    MBOOL SelectVec4Store() { return m_s.SelectVec4Store(); }
    MBOOL RefreshVertexBinding() { return m_s.m_oVertexBinding.Refresh(); }
    MBOOL UploadVertexConstantBuffers() {
        m_s.UploadVertexConstantBuffers();
        return MTRUE;
    }
    MBOOL UploadPixelConstantBuffers() {
        m_s.UploadPixelConstantBuffers();
        return MTRUE;
    }
    // Sets the flag by hand instead of using Moved, which would replace the member's own answer
    // with success. UpdateFaceSign below does the same.
    MBOOL UpdateVertexSamplerConstants() {
        m_bMoved = true;
        return m_s.UpdateVertexSamplerConstants();
    }
    MBOOL UpdatePixelSamplerConstants() {
        m_bMoved = true;
        return m_s.UpdatePixelSamplerConstants();
    }
    MBOOL UpdateFaceSign() {
        m_bMoved = true;
        return m_s.UpdateFaceSign();
    }
    // Answers 0 without a record table, which keeps a loop over the records away from the null
    // pointer that RecordWantsGather would index.
    MUINT32 RecordCount() const {
        return m_s.m_oProgramTable.m_poProgramRecords != nullptr ? m_s.m_oProgramTable.m_uiRecordCount : 0;
    }
    // Needs i below RecordCount(). A record also asks for itself through bit 4 of either its own
    // first dirty word or its program's: 0 in one and 4 in the other is enough.
    bool RecordWantsGather(MUINT32 i) const {
        const ProgramStatePart& r = m_s.m_oProgramTable.m_poProgramRecords[i];
        return m_bMoved || ((r.auiDirty[0] | r.oProgram.uiDirty) & 4) != 0;
    }
    MBOOL GatherProgramConstants() { return m_s.GatherProgramConstants(); }

private:
    template <class F>
    MBOOL Moved(F step) {
        step();
        m_bMoved = true;
        return MTRUE;
    }

    PipelineShaderState& m_s;
    bool m_bMoved;
};

}  // namespace

// Takes a snapshot of the change flags of the vertex, pixel, lighting, main, fog and raster
// records, then lets the dispatcher choose the steps from it. Fails without an owner, when the run
// fails, or when the pixel outputs cannot be refreshed.
MBOOL PipelineShaderState::UpdateForDraw() {
    if (m_poOwner == nullptr) return MFALSE;
    const RsPipeline& o = *m_poOwner;
    drawupdate::ChangeWords w{};
    const VertexStageGroup& v = m_oVertexRecord;
    w.uiVertex = v.uiFlags;
    w.uiVertexWord2 = v.auiSamplerFlags[0];
    w.uiVertexWord3 = v.auiSamplerFlags[1];
    // The two option bytes are bits 0 to 7 and 8 to 15 of one word: 0x0180 gives A = 0x80 and B =
    // 0x01.
    w.ucVertexOptionA = static_cast<MUINT8>(v.uiVertexFlags);
    w.ucVertexOptionB = static_cast<MUINT8>(v.uiVertexFlags >> 8);
    w.uiGeneration = v.uiHardwareLevel;
    for (MUINT32 i = 0; i < 6; ++i) w.auiPixel[i] = m_oPixelRecord.auiFlagWords[i];
    w.uiPixelShader = m_oPixelRecord.uiPixelShader;
    w.uiFixed = m_oFixedRecord.uiFlags;
    // The lights changed: the light list, or the values of a light already
    // in it (its colours, position, cone: the enabled-lights flags).
    w.uiLightChange =
        (m_oFixedRecord.uiFlags & LightingFlags::Flag(LightingFlags::kLights)) | m_oFixedRecord.uiEnabledLights;
    // Three possible main-group changes fold into the single output bit the dispatcher tests; the
    // rest of ullOutput stays zero from the initialisation of w.
    if (o.pMain != nullptr && (o.pMain->ullFlags & kMainViewportBits) != 0) w.ullOutput |= kOutputViewport;
    // A state group the pipeline does not have counts as unchanged.
    w.uiFog = o.pFog != nullptr ? o.pFog->uiFlags : 0;
    w.uiPoint = o.pRaster != nullptr ? o.pRaster->uiFlags : 0;
    w.bPixelStage = m_bPixelStage;
    w.bVertexStage = m_bVertexStage;
    // The same condition under which UpdateClipPlanes transforms the planes; the two must stay in
    // step.
    w.bFixedPath = m_bVsPassThrough != 0 || !VertexShaderInUse() ? 1 : 0;
    w.uiVertexSetFlags = m_oVertexPrograms.m_ucFlags;
    w.uiPixelSetFlags = m_oPixelPrograms.m_ucFlags;
    MUINT32 masks[drawupdate::kTriggerMasks];
    // The control block's array fills the first masks and its tail goes into mask 14, so
    // kTriggerMasks has to be at least 15. The tail is stored after the copy and wins if the array
    // should reach that far.
    memcpy(masks, m_oControlBlock.auiWords, sizeof m_oControlBlock.auiWords);
    masks[14] = m_oControlBlock.uiTail;
    // Points at a local array, so w must not be used after this function returns.
    w.puiMasks = masks;
    // The application's float, boolean or integer constants of either stage.
    const bool set =
        (m_oPixelRecord.auiFlagWords[0] & kPixelConstantFlags) != 0 || (v.uiFlags & kVertexConstantFlags) != 0;
    DrawSteps steps(*this, set);
    if (!drawupdate::Run(steps, w)) return MFALSE;
    // The pixel programs' outputs follow the pipeline's targets and depth
    // surface, which the update's triggers do not watch.
    return !m_bPixelStage || m_oPixelBinding.RefreshOutputs();
}

namespace {

// Collects the input for both the full viewport constants and the pixel offset alone, so the two
// cannot disagree. The owner must be set, which UpdateForDraw checks; a missing main group leaves
// its fields zero.
ViewportInput ViewportOf(const PipelineShaderState& s) {
    ViewportInput in{};
    const RsPipeline& o = *s.m_poOwner;
    // Bit 0x80 of the vertex flags marks the OpenGL side; the transform, light and clip-plane code
    // below branches on the same bit.
    const bool gl = (s.m_oVertexRecord.uiVertexFlags & 0x80) != 0;
    if (o.pMain != nullptr) {
        const MainStateGroup& m = *o.pMain;
        in.uiX = static_cast<MUINT32>(m.aiWindow[0]);
        in.uiY = static_cast<MUINT32>(m.aiWindow[1]);
        // A negative size becomes 0; cast directly, -1 would turn into a width of 4294967295. The
        // origin above is cast without a clamp and keeps its bit pattern.
        in.uiWidth = m.aiWindow[2] > 0 ? static_cast<MUINT32>(m.aiWindow[2]) : 0;
        in.uiHeight = m.aiWindow[3] > 0 ? static_cast<MUINT32>(m.aiWindow[3]) : 0;
        in.iOffsetX = m.aiWindowOffset[0];
        in.iOffsetY = m.aiWindowOffset[1];
        // The y-up flag is the window value the GL side sets while a
        // framebuffer object is the target: its rows run with GL's y, where
        // a window's run from the top.
        in.bYUp = m.uiWindowValue;
        // The OpenGL side keeps its own scale and offset; the other side's
        // pair is (scale, offset) too, taken as (minimum, minimum + scale).
        if (gl) {
            in.fDepthA = m.afDepthRange[2];
            in.fDepthB = m.afDepthRange[3];
        } else {
            // With scale 0.5 and offset 0.25 the range runs from 0.25 to 0.75.
            in.fDepthA = m.afDepthRange[1];
            in.fDepthB = m.afDepthRange[1] + m.afDepthRange[0];
        }
    }
    in.bOpenGl = gl ? 1 : 0;
    in.iGeneration = static_cast<MINT32>(s.m_oVertexRecord.uiHardwareLevel);
    in.uiPointMode = o.pRaster != nullptr ? RasterBits::kType.Get(o.pRaster->uiWord) : 0;
    // The six plane enables sit in bits 1 to 6 and move down to bits 0 to 5: flags 0x86 give 0x03,
    // planes 0 and 1, with the OpenGL bit masked away.
    in.uiClipPlanes = (s.m_oVertexRecord.uiVertexFlags >> 1) & 0x3F;
    in.uiGuardBandWord = s.m_poContextHolder != nullptr ? s.m_poContextHolder->ConfigWord(7) : 0;
    in.bPassThrough = s.m_bVsPassThrough;
    return in;
}

}  // namespace

void PipelineShaderState::UpdateViewportConstants() {
    ViewportResult r;
    ComputeViewportConstants(ViewportOf(*this), &r);
    m_oViewportConst = r.oConst;
    // The pixel offset comes out of the same computation, so this step covers UpdatePixelOffset as
    // well.
    m_oPixelOffset = Vec2f(r.afPixelOffset[0], r.afPixelOffset[1]);
    // Only a result that carries a clip scale replaces the stored one. The dirty bit tells
    // UpdateClipPlanes to rescale, so the clip-plane step has to run after this one to pick it up
    // in the same update.
    if (r.bClipScale) {
        m_fGuardBandClipScale = r.fClipScale;
        m_uiDirty |= drawupdate::kClipScale;
    }
}

void PipelineShaderState::UpdatePixelOffset() {
    float o[2];
    ComputePixelOffset(ViewportOf(*this), o);
    m_oPixelOffset = Vec2f(o[0], o[1]);
}

void PipelineShaderState::UpdatePointConstants() {
    const RasterGroup* r = m_poOwner->pRaster;
    // Without a raster group the constants of the previous update stay in place.
    if (r == nullptr) return;
    PointInput in{r->afPointSize[0],
                  r->afPointSize[1],
                  r->afPointSize[2],
                  r->afPointScale[0],
                  r->afPointScale[1],
                  r->afPointScale[2],
                  (m_oVertexRecord.uiVertexFlags & 0x80) != 0 ? 1u : 0u,
                  0,
                  0};
    float c[4], range[2];
    ComputePointConstants(in, c, range);
    m_oPointConst = Vec4f(c[0], c[1], c[2], c[3]);
    m_oPointSizeRange = Vec2f(range[0], range[1]);
}

void PipelineShaderState::UpdateWeightPair() {
    const float w = m_oVertexRecord.fTween;
    // The two weights add up to 1: a tween of 0.25 gives (0.25, 0.75).
    m_oVertexFactorConst = Vec2f(w, 1.0f - w);
}

void PipelineShaderState::UpdateFogConstants() {
    const FogStateGroup* f = m_poOwner->pFog;
    if (f == nullptr) return;
    float c[4];
    // The fog mode passed on is bits 5 and 6 of uiMode: 0x40 gives 2.
    ComputeFogConstants(FloatOf(f->uiStart), FloatOf(f->uiEnd), FloatOf(f->uiDensity), (f->uiMode >> 5) & 3, c);
    m_oFogConst = Vec4f(c[0], c[1], c[2], c[3]);
}

MBOOL PipelineShaderState::UpdateFaceSign() {
    m_oFaceSign = Vec2f(ComputeFaceSign(m_oPixelRecord.uiPixelFlags & 0xFF, m_oPixelRecord.uiPrimitiveType), 0.0f);
    return MTRUE;
}

template <class Plane, class Matrix>
void PipelineShaderState::UpdateClipPlanes(const Plane* paPlanes, const Matrix& roClip) {
    const bool planes = (m_uiDirty & drawupdate::kAll) != 0 ||
                        (m_oVertexRecord.uiFlags & (kClipPlanesChanged | kProjectionChanged | kViewChanged)) != 0;
    const bool scales = (m_uiDirty & (drawupdate::kAll | drawupdate::kClipScale)) != 0;
    // With a vertex shader in use the planes are taken as the application gave them; only the
    // fixed path and pass-through apply the clip matrix.
    const bool transform = m_bVsPassThrough != 0 || !VertexShaderInUse();
    MUINT32 j = 0;
    // Enabled planes are packed without gaps: k is the plane's own number and j its constant slot,
    // so with planes 0 and 3 enabled, plane 3 lands in slot 1. Slots past the last enabled plane
    // keep old values.
    for (MUINT32 k = 0; k < 6; ++k) {
        if (((m_oVertexRecord.uiVertexFlags >> (k + 1)) & 1) == 0) continue;
        Vec4f& c = m_aoClipPlaneConst[j];
        if (planes) {
            // The clip matrix applied to the plane's (a, b, c, d): row i of
            // the matrix dotted with the plane.
            const Plane q = transform ? paPlanes[k] * roClip : paPlanes[k];
            c = Vec4f(static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z),
                      static_cast<float>(q.w));
        }
        // The guard-band scale times the length of the plane's (x, y) part: (3, 4) with a scale of
        // 2 gives 10. It reads the stored constant, so a new scale needs no second transform.
        if (scales) m_afClipPlaneScale[j] = m_fGuardBandClipScale * sqrtf(c.x * c.x + c.y * c.y);
        ++j;
    }
}

// The clip matrix: the inverse transpose of the projection on the OpenGL
// side, of view times projection on the other.
void PipelineShaderState::UpdateClipPlanesFloat() {
    const bool gl = (m_oVertexRecord.uiVertexFlags & 0x80) != 0;
    // ComputeTransforms writes these slots, 1 on the OpenGL side and 2 on the other, and only
    // while some plane is enabled; it must have run before this.
    UpdateClipPlanes(m_oVertexRecord.avClipPlane, m_aoTransformF[gl ? 1 : 2]);
}

void PipelineShaderState::UpdateClipPlanesDouble() {
    const bool gl = (m_oVertexRecord.uiVertexFlags & 0x80) != 0;
    // The planes are multiplied in double precision and narrowed only when the constant is stored.
    UpdateClipPlanes(m_oVertexRecord.avClipPlaneD, m_aoTransformD[gl ? 1 : 2]);
}

namespace {

const Mat4f& ToFloat(const Mat4f& m) { return m; }
Mat4f ToFloat(const Mat4d& m) {
    Mat4f f;
    for (int i = 0; i < 16; ++i) f[i] = static_cast<float>(m[i]);
    return f;
}
// The transpose of the inverse, which carries normals and planes.
template <class Matrix>
Matrix InvT(const Matrix& m) {
    // Under a scale of 2 along x, a normal's x has to shrink by half to stay perpendicular to its
    // surface; this matrix does that, while a pure rotation comes back unchanged.
    return m.Inverse().Transposed();
}
const Mat4f kZero{};

}  // namespace

// Products: a * b applies a first, then b.
template <class Matrix>
MBOOL PipelineShaderState::ComputeTransforms(Matrix* out, const Matrix* world, const Matrix* view, const Matrix* proj,
                                             const Matrix* combined, bool bLightsOnly) {
    // The dirty word is read once up front, so bits raised further down do not alter the decisions
    // of this call.
    const MUINT32 d = m_uiDirty, c = m_oVertexRecord.uiFlags;
    const bool all = (d & drawupdate::kAll) != 0;
    const bool gl = (m_oVertexRecord.uiVertexFlags & 0x80) != 0;
    // Mask 0x7E covers the six plane enables; the clip matrix and its inversion are skipped when
    // none is set.
    const bool clip = (m_oVertexRecord.uiVertexFlags & 0x7E) != 0;
    if (gl) {
        // The OpenGL side leaves out[0] unwritten: its light code takes directions and positions
        // as they are and never applies that matrix.
        if (clip && (all || (c & (kClipPlanesChanged | kProjectionChanged)))) out[1] = InvT(*proj);
    } else {
        const MUINT32 lights = m_oFixedRecord.uiBits;
        if (LightingBits::kEnable.Get(lights) != 0 && LightingBits::kCount.Get(lights) != 0 &&
            (all || (c & kViewChanged) || (m_oFixedRecord.uiFlags & LightingFlags::Flag(LightingFlags::kEnable)))) {
            out[0] = InvT(*view);
            // Directions and positions of the lights are derived from the view, so they are now
            // out of date and must be computed again after this step.
            m_uiDirty |= drawupdate::kLights;
        }
        if (clip && (all || (c & (kClipPlanesChanged | kProjectionChanged | kViewChanged))))
            out[2] = InvT(*view * *proj);
    }
    if (bLightsOnly) return MTRUE;
    // From here on the results depend on the fixed-function description. The first path serves a
    // single matrix, where world, view and projection can be folded into one; the second keeps one
    // world-view matrix per blend matrix.
    const MUINT32 sel = m_oVsFixedDesc.m_uiBlendMatrices, flags = m_oVsFixedDesc.m_usFlags;
    if (sel == 5 || (sel == 1 && (flags & VsFixedFunctionDesc::kIndexedBlend) == 0)) {
        // Only world matrix 0 matters on this path, hence bit 0 of the world mask. With none of
        // its inputs changed, the earlier results stand.
        if (!all && (c & kViewChanged) == 0 && (m_oVertexRecord.uiWorldChanged & 1) == 0 &&
            (c & (kProjectionChanged | kAuxiliaryChanged)) == 0)
            return MTRUE;
        const Matrix t = world[0] * *view;
        // The OpenGL side supplies the full product itself, as the auxiliary matrix the callers
        // pass in.
        const Matrix p = gl ? *combined : t * *proj;
        if (!m_vWorldView.Resize(1, kZero) || !m_vWorldViewInvT.Resize(1, kZero)) return MFALSE;
        // What the members hold depends on the flags. With an eye position, m_vWorldView[0] is
        // world times view and m_oProjection the complete product; in the other two cases
        // m_vWorldView[0] is the complete product and m_oProjection is not touched.
        if (flags & VsFixedFunctionDesc::kEyePosition) {
            m_vWorldView[0] = ToFloat(t);
            m_vWorldViewInvT[0] = ToFloat(InvT(t));
            m_oProjection = ToFloat(p);
        } else if (flags & VsFixedFunctionDesc::kNormal) {
            m_vWorldView[0] = ToFloat(p);
            // Built from t and not from p, so normals end up in view space, without the
            // projection.
            m_vWorldViewInvT[0] = ToFloat(InvT(t));
        } else {
            m_vWorldView[0] = ToFloat(p);
        }
        return MTRUE;
    }
    const MUINT32 n = m_uiMatrixCount < 32 ? m_uiMatrixCount : 32;  // the record holds 32 world matrices
    if (m_vWorldView.Size() < n || m_vWorldViewInvT.Size() < n) {
        if (!m_vWorldView.Resize(n, kZero) || !m_vWorldViewInvT.Resize(n, kZero)) return MFALSE;
    }
    // The view is a factor of every matrix, so its change redoes them all; a world change redoes
    // only the marked ones. A world mask of 0x5 recomputes matrices 0 and 2.
    const bool every = all || (c & kViewChanged) != 0;
    if (every || (c & kWorldChanged) != 0) {
        for (MUINT32 i = 0; i < n; ++i) {
            if (!every && (i >= 32 || ((m_oVertexRecord.uiWorldChanged >> i) & 1) == 0)) continue;
            const Matrix w = world[i] * *view;
            m_vWorldView[i] = ToFloat(w);
            m_vWorldViewInvT[i] = ToFloat(InvT(w));
        }
        m_uiDirty |= drawupdate::kWorldViews;
    }
    // Kept apart from the world-view matrices, so a projection change alone costs no inversions.
    if (all || (c & kProjectionChanged)) m_oProjection = ToFloat(*proj);
    return MTRUE;
}

MBOOL PipelineShaderState::UpdateTransformsFloat(bool bLightsOnly) {
    const VertexStageGroup& v = m_oVertexRecord;
    // All four matrices are required, even for a lights-only call that uses just the view and
    // projection.
    if (v.pWorld == nullptr || v.pView == nullptr || v.pProjection == nullptr || v.pAux == nullptr) return MFALSE;
    return ComputeTransforms(m_aoTransformF, v.pWorld, v.pView, v.pProjection, v.pAux, bLightsOnly);
}

MBOOL PipelineShaderState::UpdateTransformsDouble(bool bLightsOnly) {
    const VertexStageGroup& v = m_oVertexRecord;
    if (v.pWorldD == nullptr || v.pViewD == nullptr || v.pProjectionD == nullptr || v.pAuxD == nullptr) return MFALSE;
    const MBOOL ok = ComputeTransforms(m_aoTransformD, v.pWorldD, v.pViewD, v.pProjectionD, v.pAuxD, bLightsOnly);
    // The texture matrices have no double-precision step of their own: the eight are narrowed into
    // the single-precision set here, whatever the answer of the transforms.
    if (v.pTextureD != nullptr && v.pTexture != nullptr)
        for (MUINT32 i = 0; i < 8; ++i) v.pTexture[i] = ToFloat(v.pTextureD[i]);
    return ok;
}

// ---------------------------------------------------------------------------
// Light constants

namespace {

constexpr float kPi = 3.1415927f;

// The light-direction matrix's 3x3 part applied to a direction, in the
// matrix's precision, answered in single precision.
Vec3f Direction(const Mat4f& m, float x, float y, float z) { return m.TransformNormal(Vec3f(x, y, z)); }
// The product is formed in double and rounded once at the end, which keeps precision when large
// matrix terms cancel.
Vec3f Direction(const Mat4d& m, float x, float y, float z) {
    const Vec3d d = m.TransformNormal(Vec3d(double(x), double(y), double(z)));
    return Vec3f(static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.z));
}
// The view matrix applied to a point.
Vec4f Position(const Mat4f& m, const Vec4f& p) { return p * m; }
Vec4f Position(const Mat4d& m, const Vec4f& p) {
    const Vec4d q = p * m;
    return Vec4f(static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z), static_cast<float>(q.w));
}

template <class Matrix>
void PointLight(const Matrix& lightDir, const Matrix* view, bool gl, const RsLightRecord& l, float* o) {
    // The 28 floats in o arrive with the light's previous values. Those not written for this type
    // of light, such as the cone values of a light that is no spot, therefore keep what they had.
    const float* p = l.afPosition;
    o[0] = p[0], o[1] = p[1], o[2] = p[2], o[3] = 1.0f;
    // Outside OpenGL the position moves into view space and its fourth value becomes -1; the
    // OpenGL position is used as given, with 1.
    if (!gl && view != nullptr) {
        const Vec4f q = Position(*view, Vec4f(p[0], p[1], p[2], 1.0f));
        o[0] = q.x, o[1] = q.y, o[2] = q.z, o[3] = -1.0f;
    }
    if (l.uiType == RsLightRecord::kSpot) {
        const float* d = l.afDirection;
        // The direction is negated so that it points from the lit surface back to the light, as in
        // DirectionalLight.
        Vec3f dir = gl ? Vec3f(-d[0], -d[1], -d[2]) : Direction(lightDir, -d[0], -d[1], -d[2]);
        dir.Normalize();
        o[4] = dir.x, o[5] = dir.y, o[6] = dir.z, o[7] = 0.0f;
        if (gl) {
            o[26] = 0.0f, o[27] = 1.0f;
            // On this side the angle is in degrees and is not halved: 60 gives a cosine of 0.5.
            o[23] = cosf(kPi * l.fPhi / 180.0f);
        } else {
            // Here the angles are in radians and span the whole cone, hence the halves.
            const float co = cosf(0.5f * l.fPhi), ci = cosf(0.5f * l.fTheta);
            // Equal angles would make ci - co zero and the division below infinite, so the scale
            // is 1 and only the offset marks the cone's edge.
            if (l.fTheta == l.fPhi) {
                o[26] = -co, o[27] = 1.0f;
            } else {
                const float k = 1.0f / (ci - co);
                // A scale and an offset that map the outer cosine to 0 and the inner one to 1.
                // With ci = 0.9 and co = 0.7, k is 5 and the offset -3.5: 0.9 gives 1 and 0.7
                // gives 0.
                o[27] = k, o[26] = -co * k;
            }
            o[23] = 0.0f;
        }
        o[19] = l.fFalloff;
    }
    // A directional light keeps its half vector in floats 20 to 22, so their meaning depends on
    // the type of the light.
    o[20] = l.afAttenuation[0], o[21] = l.afAttenuation[1], o[22] = l.afAttenuation[2];
    o[25] = l.fRange;
}

template <class Matrix>
void DirectionalLight(const Matrix& lightDir, bool gl, const RsLightRecord& l, float* o) {
    // OpenGL stores a directional light's direction in the position, already pointing to the
    // light; the other side stores the way the light travels, which is negated and taken through
    // the light matrix.
    Vec3f dir = gl ? Vec3f(l.afPosition[0], l.afPosition[1], l.afPosition[2])
                   : Direction(lightDir, -l.afDirection[0], -l.afDirection[1], -l.afDirection[2]);
    dir.Normalize();
    o[4] = dir.x, o[5] = dir.y, o[6] = dir.z, o[7] = 0.0f;
}

}  // namespace

void PipelineShaderState::ApplyMaterial(const RsLightRecord& l, float* o) const {
    const RsMaterialRecord& m = m_oFixedRecord.oFront;
    const MUINT32* src = m_oVsFixedDesc.m_auiMaterialSource;
    // A colour taken from the vertex is the light's own; else the product
    // with the material's. Two-sided lighting multiplies every colour by
    // its side's material in the program, so the light's own go there.
    const bool own = (m_oVsFixedDesc.m_usFlags & VsFixedFunctionDesc::kTwoSided) != 0;
    // Diffuse is the one colour multiplied with its alpha. A light of 0.5 and a material of 0.5
    // store 0.25; with a vertex source or two-sided lighting the 0.5 is stored as it is.
    for (int c = 0; c < 4; ++c) o[8 + c] = src[0] == 0 && !own ? l.afDiffuse[c] * m.afDiffuse[c] : l.afDiffuse[c];
    for (int c = 0; c < 3; ++c) o[12 + c] = src[2] == 0 && !own ? l.afSpecular[c] * m.afSpecular[c] : l.afSpecular[c];
    // The power fills the fourth float of the specular vector. The ambient loop below ends at
    // float 18, leaving 19 to the spot falloff.
    o[15] = m.fPower;
    for (int c = 0; c < 3; ++c) o[16 + c] = src[4] == 0 && !own ? l.afAmbient[c] * m.afAmbient[c] : l.afAmbient[c];
}

void PipelineShaderState::UpdatePointLight(MUINT32 i, bool bDouble) {
    // The output array and the active list are sized separately, so the index is checked against
    // both.
    if (i >= m_vLightOut.Size() || i >= m_oFixedRecord.oActive.Size()) return;
    const RsLightRecord& l = m_oFixedRecord.oActive[i];
    const bool gl = (m_oVertexRecord.uiVertexFlags & 0x80) != 0;
    float o[28];
    // Read, change and write back through a local copy: it carries over the floats this light does
    // not set and avoids treating the stored words as floats.
    memcpy(o, m_vLightOut[i].auiWords, sizeof o);
    if (bDouble)
        PointLight(m_aoTransformD[0], m_oVertexRecord.pViewD, gl, l, o);
    else
        PointLight(m_aoTransformF[0], m_oVertexRecord.pView, gl, l, o);
    ApplyMaterial(l, o);
    memcpy(m_vLightOut[i].auiWords, o, sizeof o);
}

void PipelineShaderState::UpdateDirectionalLight(MUINT32 i, bool bDouble) {
    if (i >= m_vLightOut.Size() || i >= m_oFixedRecord.oActive.Size()) return;
    const RsLightRecord& l = m_oFixedRecord.oActive[i];
    const bool gl = (m_oVertexRecord.uiVertexFlags & 0x80) != 0;
    float o[28];
    memcpy(o, m_vLightOut[i].auiWords, sizeof o);
    if (bDouble)
        DirectionalLight(m_aoTransformD[0], gl, l, o);
    else
        DirectionalLight(m_aoTransformF[0], gl, l, o);
    ApplyMaterial(l, o);
    // The half vector towards a viewer at infinity.
    if (LightingBits::kLocalViewer.Get(m_oFixedRecord.uiBits) == 0) {
        // The sum of the light direction and the direction to the viewer, +z for OpenGL and -z
        // otherwise. An OpenGL light along (0, 0, 1) sums to (0, 0, 2) and normalises to (0, 0,
        // 1). With a local viewer floats 20 to 23 are left as they were.
        Vec3f h(o[4], o[5], gl ? o[6] + 1.0f : o[6] - 1.0f);
        h.Normalize();
        o[20] = h.x, o[21] = h.y, o[22] = h.z, o[23] = 0.0f;
    }
    memcpy(m_vLightOut[i].auiWords, o, sizeof o);
}
