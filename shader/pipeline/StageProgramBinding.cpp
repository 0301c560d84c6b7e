#include "shader/pipeline/StageProgramBinding.h"

#include <string.h>

#include <new>

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Context/RsPipeline.h"
#include "WDDM/Draw/RsDrawEngine.h"
#include "WDDM/Resources/RsFormats.h"
#include "shader/pipeline/PipelineConstantAreas.h"
#include "shader/pipeline/PipelineShaderState.h"
#include "shader/program/ShaderStore.h"

namespace {

// The sampler records a stage's binders can name: the pixel stage's 28
// samplers and the vertex stage's 16 with the constant-buffer record.
constexpr MUINT32 kPixelSamplerRecords = 28, kVertexSamplerRecords = 17;

}  // namespace

// A sampler record's texture as the sampler binders ask it: its format and
// board address.
struct StageProgramBinding::BoundSampler {
    class View final : public BinderResource {
    public:
        RsDrawResource* poTexture = nullptr;
        MUINT32 GetFormatCode() override { return poTexture->GetFormatCode(); }
        // The register format the unit reads the surface as: bits 25-31 of
        // its location word (the resource's format code is a FormatID,
        // which numbers formats differently).
        MUINT32 GetRegisterFormat() override {
            MUINT32 w1 = 0, w2 = 0;
            SurfaceAddress a{};
            if (poTexture->GetLocationWords(2, &a, &w1, &w2)) return w1 >> 25;
            const MUINT32 f = poTexture->GetFormatCode();
            return f != 0xFFFFFFFFu ? Zor::FormatIdToRegFormat(f) : 0;
        }
        MUINT32 HasSurface() override {
            SurfaceAddress a{};
            return poTexture->GetAddress(0, &a) ? 1 : 0;
        }
        MBOOL GetSurfaceAddress(SurfaceAddress* poAddress, MUINT32* puiAttributes, MUINT32* puiLevels) override {
            *puiAttributes = 0;
            *puiLevels = poTexture->GetCountValue();
            return poTexture->GetAddress(0, poAddress);
        }
        // Mode 2's location (the selector a sampled texture is read by).
        MBOOL GetLocationWords(MUINT32* puiWord1, MUINT32* puiWord2) override {
            SurfaceAddress a{};
            return poTexture->GetLocationWords(2, &a, puiWord1, puiWord2);
        }
    };
    View oView;
};

MBOOL StageProgramBinding::Bind(PipelineShaderState* s, RsPipeline* p, HwProgramSet* set, ProgramStatePart* records) {
    Release();
    if (s == nullptr || p == nullptr || set == nullptr || g_poAllocator == nullptr) return MFALSE;
    if (set->m_usCount == 0) return MTRUE;
    if (records == nullptr || s->Holder() == nullptr || s->Store() == nullptr) return MFALSE;
    const bool vertex = (set->m_ucFlags & HwProgramSet::kFlagVertexStage) != 0;
    if (!PrepareState(s, p, vertex)) return MFALSE;
    if (vertex)
        TakeLinkStore(s, set->m_usLinkSlotCount);
    else if (PipelineShaderState::PixelPassesLink(*set, s->m_bPixelProgramsRepeat))
        // A set whose programs repeat keeps the default output buffer
        // (address 0): its passes draw each program once, which is not
        // its loop.
        TakePixelLinkStore(set->m_usLinkSlotCount);
    if (!m_oBinder.Init(&m_oState, set, records)) {
        Release();
        return MFALSE;
    }
    m_ucReady = 1;
    return MTRUE;
}

MBOOL StageProgramBinding::BindStages(PipelineShaderState* s, RsPipeline* p, MUINT32 uiStages, ProgramStatePart* r) {
    Release();
    if (s == nullptr || p == nullptr || r == nullptr || g_poAllocator == nullptr || s->Holder() == nullptr ||
        s->Store() == nullptr)
        return MFALSE;
    r->Reset();
    if (uiStages == 0) return MTRUE;
    if (!PrepareState(s, p, false)) return MFALSE;
    ProgramBinder& b = m_oStages;
    b.poState = &m_oState;
    b.poPart = r;
    b.bVertex = 0;
    b.uiVersion = 0x200;
    b.uiSamplerCount = 0;
    const MUINT32 n = uiStages < ProgramStatePart::kSamplers ? uiStages : ProgramStatePart::kSamplers;
    for (MUINT32 i = 0; i < n; ++i) {
        HwPairedInput& in = m_aStagePaired[i];
        in = HwPairedInput{};
        in.m_ucSlot = static_cast<MUINT8>(i);
        in.m_ucCount = in.m_ucEffectiveCount = 2;
        in.m_ucFirstKind = in.m_ucSecondKind = 3;
        if (!b.aSamplers[i].Init(&b, i, &m_oState, &r->aSamplers[i], &in, nullptr)) {
            Release();
            return MFALSE;
        }
        b.uiSamplerCount = i + 1;
    }
    r->uiSamplerCount = b.uiSamplerCount;
    m_ucReady = 1;
    return MTRUE;
}

MBOOL StageProgramBinding::PrepareState(PipelineShaderState* s, RsPipeline* p, bool vertex) {
    const RsContextHolder& h = *s->Holder();
    ShaderStore& store = *s->Store();
    m_poOwnerState = s;
    m_poPipeline = p;

    // The sampler records the binders read, each over the stage state's
    // binding record of its number (the texture bound there, if any).
    const MUINT32 samplers = vertex ? kVertexSamplerRecords : kPixelSamplerRecords;
    void* mem = g_poAllocator->Alloc(static_cast<MUINT32>(sizeof(BinderSamplerRecord) * samplers));
    // One view per record, and the context's default texture last.
    void* bound = g_poAllocator->Alloc(static_cast<MUINT32>(sizeof(BoundSampler) * (samplers + 1)));
    if (mem == nullptr || bound == nullptr) {
        if (mem != nullptr) g_poAllocator->Free(mem);
        if (bound != nullptr) g_poAllocator->Free(bound);
        return MFALSE;
    }
    m_paSamplers = static_cast<BinderSamplerRecord*>(mem);
    m_paBound = static_cast<BoundSampler*>(bound);
    m_uiSamplerCount = samplers;
    m_poSamplerState = vertex ? &s->m_oVertexRecord.oSamplers : &s->m_oPixelRecord.oSamplers;
    for (MUINT32 i = 0; i < samplers; ++i) ::new (&m_paSamplers[i]) BinderSamplerRecord{};
    for (MUINT32 i = 0; i <= samplers; ++i) ::new (&m_paBound[i]) BoundSampler{};

    FillPipelineConstantAreas(*p, vertex ? 1 : 0, &m_oAreas);
    BinderState& b = m_oState;
    b = BinderState{};
    // The render state overrides no filter.
    memset(b.aucFilterOverride, 255, sizeof b.aucFilterOverride);
    b.uiProfile = h.Level();
    b.bFixedFunction = h.Extended() ? 1 : 0;
    b.bProfileFlag = h.Extended() ? 1 : 0;
    b.ullCoordinateFields = s->m_oPixelRecord.ullTexCoordIndex;
    if (vertex) {
        b.paVertexSamplers = m_paSamplers;
        b.uiVertexSamplerCount = samplers;
    } else {
        b.paSamplers = m_paSamplers;
        b.uiSamplerCount = samplers;
    }
    b.uiVertexBlend = s->m_oVertexRecord.uiBlend;
    // What the link decided.
    b.poDeclaration = s->m_poCurrentDecl;
    b.bLinkFixedFunction = s->m_bVsPassThrough != 0 || !s->VertexShaderInUse() ? 1 : 0;
    // The link's point-size bit: a vertex shader's point size reaches the
    // set-up when the pixel state asks for the program's own size (the
    // GL side's vertex-program point size, bit 6 of its pixel option byte).
    b.bPointSize = PixelBits::kExtended27.Get(s->m_oPixelRecord.uiPixelFlags);
    b.uiVertexShaderHandle = s->m_oVertexRecord.uiProgram;
    b.bVertexShaderLive = store.FindVertexProgram(b.uiVertexShaderHandle, nullptr) != nullptr ? 1 : 0;
    b.puiVersionCounter = &store.m_uiProgramVersion;
    b.poAreas = &m_oAreas;
    // The output buffer through which a set's programs hand each other
    // their values: a set that hands none reads and writes nothing there.
    // A vertex set that does takes the draw engine's link store
    // (TakeLinkStore, after this).
    b.poOutputBuffer = &kDefaultSurfaceAddress;
    b.uiOutputBufferFormat = 0;
    // Pixel programs write the pipeline's render targets and depth surface;
    // the render state names no output-control object either.
    if (!vertex) {
        SyncOutputs(true);
        b.poOutputGroup = &m_oOutputs;
        b.poOutputControl = &kDefaultSurfaceAddress;
    } else {
        // Vertex programs write their outputs into the vertex store the
        // output passes read (the draw packet builder's first output
        // buffer), one plane per output element; the store reports no
        // format word. A device below level 6 makes the store now: without
        // it the pixel programs' passes would be dropped, so a store that
        // cannot be made fails the link.
        RsDrawEngine* e = s->Holder()->GetDrawEngine();
        RsDrawResource* store = e != nullptr && e->Builder() != nullptr ? e->Builder()->VertexStore() : nullptr;
        if (e != nullptr && e->Builder() != nullptr && store == nullptr) return MFALSE;
        if (store != nullptr && store->GetAddress(8, &m_oLinkOutput) && store->GetAddress(9, &m_oLinkOutputDepth)) {
            b.poLinkOutput = &m_oLinkOutput;
            b.poLinkOutputDepth = &m_oLinkOutputDepth;
            b.uiLinkOutputSize = store->GetSize();
            b.uiLinkOutputFormat = b.uiLinkOutputDepthWord = 0;
        }
        b.paOutputElements = s->m_aOutputElements;
        b.uiOutputElementCount = s->m_uiOutputElementCount;
    }
    SyncSamplers();
    return MTRUE;
}

// A vertex set whose programs hand each other uiSlots link slots per vertex:
// its first program's output declarations are written, and the later ones'
// input declarations read, in the draw engine's link store, which holds
// that many slots for every vertex of a batch. The store answers its
// address and no format word of its own: its slots are four 32-bit values,
// as the vertex store's planes. Without the store the set has no output
// buffer, and its refresh refuses the draws.
void StageProgramBinding::TakeLinkStore(PipelineShaderState* s, MUINT32 uiSlots) {
    if (uiSlots == 0) return;
    RsDrawEngine* e = s->Holder()->GetDrawEngine();
    RsDrawResource* store = e != nullptr && e->Builder() != nullptr ? e->Builder()->LinkStore(uiSlots) : nullptr;
    if (store == nullptr || !store->GetAddress(0, &m_oLinkStore)) {
        m_oState.poOutputBuffer = nullptr;
        return;
    }
    m_oState.poOutputBuffer = &m_oLinkStore;
    m_oState.uiOutputBufferFormat = 0;
}

// A pixel set whose programs hand each other uiSlots link slots per
// fragment: its programs' output declarations are written, and the later
// ones' input declarations read, in the draw engine's pixel link store,
// the slots of every pixel of the draw bounds one entry after another
// (rows from the bounds' top, each row from its left column). The store
// is taken again when the bounds outgrow it; a store that moves marks the
// output buffer moved (dirty bit 5), so that the units and the output
// declarations take its address at the next refresh. Without a store
// large enough the set has no output buffer, and its refresh refuses the
// draws.
void StageProgramBinding::TakePixelLinkStore(MUINT32 uiSlots) {
    m_uiPixelLinkSlots = uiSlots;
    const PipelineOutputRecord& r = m_poPipeline->oGenerator.oRecord;
    const MUINT64 w = r.ausDrawRect[2] > r.ausDrawRect[0] ? r.ausDrawRect[2] - r.ausDrawRect[0] : 0,
                  h = r.ausDrawRect[3] > r.ausDrawRect[1] ? r.ausDrawRect[3] - r.ausDrawRect[1] : 0;
    const MUINT64 bytes = w * h * uiSlots * 16;
    if (m_oState.poOutputBuffer == &m_oLinkStore && bytes <= m_ullPixelLinkBytes) return;
    RsDrawEngine* e = m_poOwnerState->Holder()->GetDrawEngine();
    RsDrawPacketBuilder* b = e != nullptr ? e->Builder() : nullptr;
    RsDrawResource* store = b != nullptr ? b->PixelLinkStore(bytes) : nullptr;
    SurfaceAddress a = kDefaultSurfaceAddress;
    if (store == nullptr || !store->GetAddress(0, &a)) {
        m_oState.poOutputBuffer = nullptr;
        m_oState.uiDirty |= 0x20;
        m_ullPixelLinkBytes = 0;
        return;
    }
    if (m_oState.poOutputBuffer != &m_oLinkStore || !a.SameAs(m_oLinkStore)) m_oState.uiDirty |= 0x20;
    m_oLinkStore = a;
    m_ullPixelLinkBytes = b->PixelLinkStoreBytes();
    m_oState.poOutputBuffer = &m_oLinkStore;
    m_oState.uiOutputBufferFormat = 0;
}

// A render-state sampler record by field as the sampler binders read it:
// the address modes, the filters (the 4-bit minification filter as its
// 3-bit field and low bit), the level-of-detail block (the maximum mip
// level is the base level, parameter 5 the level limit, parameters 6 and 7
// the two level offsets), the maximum anisotropy, the border colour and the
// comparison: parameter 11 the compare bit, parameter 12 the comparison
// (1 never to 8 always) and parameter 9, the depth-format flag, its enable,
// as only a depth texture is compared.
void TakeSamplerRecord(const SamplerRecord& st, RsDrawResource* poTexture, BinderSamplerRecord* r) {
    using namespace SamplerBits;
    r->auiDirty[0] = st.auiFlags[0];
    r->auiDirty[1] = st.auiFlags[1];
    r->auiAddress[0] = kAddressU.Get(st.uiPacked);
    r->auiAddress[1] = kAddressV.Get(st.uiPacked);
    r->auiAddress[2] = kAddressW.Get(st.uiPacked);
    r->uiMagnification = kMagFilter.Get(st.uiPacked);
    const MUINT32 min = kMinFilter.Get(st.uiPacked);
    r->uiMinification = min >> 1;
    r->uiMinificationLow = min & 1;
    r->uiMip = kMipFilter.Get(st.uiPacked);
    r->iBaseLevel = static_cast<MINT32>(st.uiMaxMipLevel);
    r->iLevelLimit = static_cast<MINT32>(st.uiParam5);
    r->afLevelOffset[0] = st.fParam6;
    r->afLevelOffset[1] = st.fParam7;
    memcpy(&r->fBias, &st.uiLodBias, 4);
    r->uiLevelCount = poTexture != nullptr ? poTexture->GetLevelCount() : 0;
    r->uiFlags1 = kMaxAnisotropy.Get(st.uiLastWord);
    // The border colour: four floats, or a packed colour's blue, green, red
    // and alpha bytes.
    for (MUINT32 k = 0; k < 4; ++k) memcpy(&r->afBorder[k], &st.auiBorder[k], 4);
    for (MUINT32 k = 0; k < 4; ++k) r->aucBorder[k] = static_cast<MUINT8>(st.auiBorder[0] >> (8 * k));
    r->bFloatBorder = st.uiBorderKind;
    r->bCompare = kParam11.Get(st.uiPacked);
    r->bCompareEnable = kParam9.Get(st.uiLastWord);
    r->uiComparison = kParam12.Get(st.uiPacked);
}

// The textures bound in the stage's state now, and their records.
void StageProgramBinding::SyncSamplers() {
    const RecordArray<SamplerRecord>& state = *m_poSamplerState;
    for (MUINT32 i = 0; i < m_uiSamplerCount; ++i) {
        BinderSamplerRecord& r = m_paSamplers[i];
        const SamplerRecord* st = i < state.Size() ? &state[i] : nullptr;
        RsDrawResource* t = st != nullptr ? st->poTexture : nullptr;
        m_paBound[i].oView.poTexture = t;
        r.poResource = t != nullptr ? &m_paBound[i].oView : nullptr;
        if (st != nullptr)
            TakeSamplerRecord(*st, t, &r);
        else
            r.auiDirty[0] = r.auiDirty[1] = 0;
    }
    // A sampler without a texture reads the context's default one.
    RsDrawResource* d = m_poOwnerState->m_oPixelRecord.oStipple.poValue;
    BoundSampler::View& v = m_paBound[m_uiSamplerCount].oView;
    v.poTexture = d;
    m_oState.poDefaultResource = d != nullptr ? &v : nullptr;
}

void StageProgramBinding::SyncOutputs(bool bFirst) {
    const PipelineOutputRecord& r = m_poPipeline->oGenerator.oRecord;
    BinderOutputGroup n = m_oOutputs;
    const auto word = [](const void* p) {
        MUINT32 w;
        memcpy(&w, p, 4);
        return w;
    };
    n.ucKind = r.aucDirty[4];
    n.ucKindNext = r.aucDirty[5];
    // The flags word: bit 0 render target 0's format flag; no state of the
    // render context names an alternate buffer (bit 4).
    n.uiFlags = r.apBoundTargets[0] != nullptr ? r.apBoundTargets[0]->GetFormatFlag() & 1 : 0;
    // Each target with its kind (the target object's kind query) and its
    // 16-bit sample word, the lane mask the generator gave it.
    const MainStateGroup* m = m_poPipeline->pMain;
    for (MUINT32 i = 0; i < PipelineOutputRecord::kTargets; ++i) {
        n.aTargets[i].oAddress = r.aoTargetDescriptor[i];
        n.aTargets[i].uiFormatWord = r.auiTargetFormatWord[i];
        RsDrawResource* t = m != nullptr && i < MainStateGroup::kTargets ? m->apTarget[i] : nullptr;
        n.aTargets[i].uiKind = t != nullptr ? t->GetKind(0) : 0;
        n.ausSample[i] = r.ausTargetLaneMask[i];
    }
    // The output control word: the record's first four state bytes; the
    // mask word the multisample mask.
    n.uiControl = word(r.aucDirty);
    n.uiMask = m != nullptr ? m->uiMultisampleMask : 0;
    n.auiFurther[0] = r.uiCompanionExtent;
    n.auiFurther[1] = r.usScalarControl;
    n.aSurfaces[0] = {r.oDepthAddress, r.uiDepthFormatWord};
    n.aSurfaces[1] = {r.oDepthExtraAddress, r.uiDepthExtraWord};
    for (MUINT32 i = 0; i < 3; ++i) n.aSurfaces[2 + i] = {r.aoCompanion[i], i == 0 ? r.uiCompanionControl : 0};
    // The rectangles (scissor, then draw) and the window phase.
    static_assert(sizeof r.ausScissorRect + sizeof r.ausDrawRect == 4 * sizeof(MUINT32));
    n.auiControl[0] = word(&r.ausScissorRect[0]);
    n.auiControl[1] = word(&r.ausScissorRect[2]);
    n.auiControl[2] = word(&r.ausDrawRect[0]);
    n.auiControl[3] = word(&r.ausDrawRect[2]);
    n.auiControl[4] = r.uiWindowPhase;
    n.auiDepthWords[0] = word(r.aucDepthStencilControl);
    n.auiDepthWords[1] = word(r.aucStencilMaskBytes);
    n.ucDepthFlags = r.aucDepthStencilControl[0];
    n.uiDepthFormat = OutputFormatBits::kRegisterFormat.Get(r.uiDepthFormatWord);
    n.uiDepthSampleClass = 0;
    n.uiDepthCount = 0;

    // What changed since the previous take: first byte bits 6 (targets), 7
    // (depth surfaces), 1 (depth words) and 0 (mask and flags words); second
    // byte bits 0 (kind), 1 (companions), 2 (rectangles), 3 (control and
    // sample words) and 4 (window phase).
    const BinderOutputGroup& o = m_oOutputs;
    const auto same = [](const BinderOutputGroup::Surface& a, const BinderOutputGroup::Surface& b) {
        return a.oAddress.SameAs(b.oAddress) && a.uiExtra == b.uiExtra;
    };
    bool targets = false, samples = false;
    for (MUINT32 i = 0; i < PipelineOutputRecord::kTargets; ++i) {
        targets |= !n.aTargets[i].oAddress.SameAs(o.aTargets[i].oAddress) ||
                   n.aTargets[i].uiFormatWord != o.aTargets[i].uiFormatWord ||
                   n.aTargets[i].uiKind != o.aTargets[i].uiKind;
        samples |= n.ausSample[i] != o.ausSample[i];
    }
    const bool shape = n.uiMask != o.uiMask || n.uiFlags != o.uiFlags;
    const bool depth = !same(n.aSurfaces[0], o.aSurfaces[0]) || !same(n.aSurfaces[1], o.aSurfaces[1]);
    const bool depthWords = n.auiDepthWords[0] != o.auiDepthWords[0] || n.auiDepthWords[1] != o.auiDepthWords[1];
    const bool aux = !same(n.aSurfaces[2], o.aSurfaces[2]) || !same(n.aSurfaces[3], o.aSurfaces[3]) ||
                     !same(n.aSurfaces[4], o.aSurfaces[4]) || n.auiFurther[0] != o.auiFurther[0] ||
                     n.auiFurther[1] != o.auiFurther[1];
    bool rects = false;
    for (MUINT32 i = 0; i < 4; ++i) rects |= n.auiControl[i] != o.auiControl[i];
    // The changes add up until a refresh takes them.
    n.ucChange1 = bFirst ? 0xC3
                         : static_cast<MUINT8>(o.ucChange1 | (targets ? 0x40 : 0) | (depth ? 0x80 : 0) |
                                               (depthWords ? 2 : 0) | (shape ? 1 : 0));
    n.ucChange2 =
        bFirst ? 0x1F
               : static_cast<MUINT8>(o.ucChange2 | (n.ucKind != o.ucKind || n.ucKindNext != o.ucKindNext ? 1 : 0) |
                                     (aux ? 2 : 0) | (rects ? 4 : 0) | (n.uiControl != o.uiControl || samples ? 8 : 0) |
                                     (n.auiControl[4] != o.auiControl[4] ? 0x10 : 0));
    m_oOutputs = n;
}

MUINT32 StageProgramBinding::Watched() const {
    const PipelineShaderState& s = *m_poOwnerState;
    const RsPipeline& p = *m_poPipeline;
    MUINT32 w = s.m_oPixelRecord.auiFlagWords[0] | s.m_oPixelRecord.auiFlagWords[1];
    if (p.pRaster != nullptr) w |= p.pRaster->uiFlags;
    if (m_oBinder.poSet != nullptr && (m_oBinder.poSet->m_ucFlags & HwProgramSet::kFlagVertexStage) != 0) {
        w |= s.m_oVertexRecord.uiFlags | s.m_oFixedRecord.uiFlags | s.m_oFixedRecord.uiEnabledLights;
        if (p.pFog != nullptr) w |= p.pFog->uiFlags;
    } else {
        w |= (m_oOutputs.ucChange1 & 0xC3u) | (m_oOutputs.ucChange2 & 0x1Fu) << 8;
    }
    return w;
}

// The stages' samplers follow their records: each block runs when its
// change bits are set.
MBOOL StageProgramBinding::RefreshStages() {
    SyncSamplers();
    ProgramBinder& b = m_oStages;
    for (MUINT32 j = 0; j < b.uiSamplerCount; ++j)
        if (!b.aSamplers[j].Update()) return MFALSE;
    for (MUINT32 j = 0; j < b.uiSamplerCount; ++j)
        b.aSamplers[j].auiAccumulated[0] = b.aSamplers[j].auiAccumulated[1] = 0;
    m_ucReady &= ~1u;
    return MTRUE;
}

MBOOL StageProgramBinding::Refresh() {
    if (m_oStages.uiSamplerCount != 0 && m_poOwnerState != nullptr) return RefreshStages();
    if (m_oBinder.paBinders == nullptr || m_poOwnerState == nullptr) {
        m_ucReady &= ~1u;
        return MTRUE;
    }
    if (m_oState.poOutputGroup != nullptr) SyncOutputs(false);
    // New draw bounds may outgrow the pixel link store.
    if (m_uiPixelLinkSlots != 0 && ((m_oOutputs.ucChange2 & 4) != 0 || m_oState.poOutputBuffer == nullptr))
        TakePixelLinkStore(m_uiPixelLinkSlots);
    const MUINT32 watched = Watched() | (m_oState.uiDirty & 0x20);
    if (!Ready() && watched == 0) return MTRUE;
    SyncSamplers();
    if (Ready()) m_oBinder.uiDirty |= 1;
    if (!m_oBinder.Update(watched)) return MFALSE;
    m_oState.uiDirty &= ~0x20u;
    m_ucReady &= ~1u;
    m_oOutputs.ucChange1 = m_oOutputs.ucChange2 = 0;
    return MTRUE;
}

MBOOL StageProgramBinding::RefreshOutputs() {
    if (m_oBinder.paBinders == nullptr || m_oState.poOutputGroup == nullptr) return MTRUE;
    SyncOutputs(false);
    if (m_oOutputs.ucChange1 == 0 && m_oOutputs.ucChange2 == 0) return MTRUE;
    return Refresh();
}

void StageProgramBinding::Release() {
    m_oBinder.Release();
    if (m_paSamplers != nullptr) {
        g_poAllocator->Free(m_paSamplers);
        m_paSamplers = nullptr;
    }
    if (m_paBound != nullptr) {
        for (MUINT32 i = m_uiSamplerCount + 1; i-- > 0;) m_paBound[i].~BoundSampler();
        g_poAllocator->Free(m_paBound);
        m_paBound = nullptr;
    }
    m_uiSamplerCount = 0;
    m_oStages.uiSamplerCount = 0;
    m_uiPixelLinkSlots = 0;
    m_ullPixelLinkBytes = 0;
    m_ucReady = 0;
    m_poOwnerState = nullptr;
    m_poPipeline = nullptr;
}
