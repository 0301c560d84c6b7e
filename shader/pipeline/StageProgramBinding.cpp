#include "shader/pipeline/StageProgramBinding.h"

#include <new>

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Context/RsPipeline.h"
#include "shader/pipeline/PipelineConstantAreas.h"
#include "shader/pipeline/PipelineShaderState.h"
#include "shader/program/ShaderStore.h"

namespace {

// The sampler records a stage's binders can name: the pixel stage's 28
// samplers and the vertex stage's 16 with the constant-buffer record.
constexpr MUINT32 kPixelSamplerRecords = 28, kVertexSamplerRecords = 17;

}  // namespace

MBOOL StageProgramBinding::Bind(PipelineShaderState* s, RsPipeline* p, HwProgramSet* set, ProgramStatePart* records) {
    Release();
    if (s == nullptr || p == nullptr || set == nullptr || g_poAllocator == nullptr) return MFALSE;
    if (set->m_usCount == 0) return MTRUE;
    if (records == nullptr || s->Holder() == nullptr || s->Store() == nullptr) return MFALSE;
    const RsContextHolder& h = *s->Holder();
    ShaderStore& store = *s->Store();
    const bool vertex = (set->m_ucFlags & HwProgramSet::kFlagVertexStage) != 0;
    m_poOwnerState = s;
    m_poPipeline = p;

    // The sampler records the binders read; no resource bound until the
    // state's bindings are handed over.
    const MUINT32 samplers = vertex ? kVertexSamplerRecords : kPixelSamplerRecords;
    void* mem = g_poAllocator->Alloc(static_cast<MUINT32>(sizeof(BinderSamplerRecord) * samplers));
    if (mem == nullptr) return MFALSE;
    m_paSamplers = static_cast<BinderSamplerRecord*>(mem);
    for (MUINT32 i = 0; i < samplers; ++i) ::new (&m_paSamplers[i]) BinderSamplerRecord{};

    FillPipelineConstantAreas(*p, vertex ? 1 : 0, &m_oAreas);
    BinderState& b = m_oState;
    b = BinderState{};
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
    b.uiVertexShaderHandle = s->m_oVertexRecord.uiProgram;
    b.bVertexShaderLive = store.FindVertexProgram(b.uiVertexShaderHandle, nullptr) != nullptr ? 1 : 0;
    b.puiVersionCounter = &store.m_uiProgramVersion;
    b.poAreas = &m_oAreas;

    if (!m_oBinder.Init(&m_oState, set, records)) {
        Release();
        return MFALSE;
    }
    m_ucReady = 1;
    return MTRUE;
}

MUINT32 StageProgramBinding::Watched() const {
    const PipelineShaderState& s = *m_poOwnerState;
    const RsPipeline& p = *m_poPipeline;
    MUINT32 w = s.m_oPixelRecord.auiFlagWords[0] | s.m_oPixelRecord.auiFlagWords[1];
    if (p.pRaster != nullptr) w |= p.pRaster->uiFlags;
    if (m_oBinder.poSet != nullptr && (m_oBinder.poSet->m_ucFlags & HwProgramSet::kFlagVertexStage) != 0) {
        w |= s.m_oVertexRecord.uiFlags | s.m_oFixedRecord.uiFlags | s.m_oFixedRecord.uiEnabledLights;
        if (p.pFog != nullptr) w |= p.pFog->uiFlags;
    }
    return w;
}

MBOOL StageProgramBinding::Refresh() {
    if (m_oBinder.paBinders == nullptr || m_poOwnerState == nullptr) {
        m_ucReady &= ~1u;
        return MTRUE;
    }
    const MUINT32 watched = Watched();
    if (!Ready() && watched == 0) return MTRUE;
    if (Ready()) m_oBinder.uiDirty |= 1;
    if (!m_oBinder.Update(watched)) return MFALSE;
    m_ucReady &= ~1u;
    return MTRUE;
}

void StageProgramBinding::Release() {
    m_oBinder.Release();
    if (m_paSamplers != nullptr) {
        g_poAllocator->Free(m_paSamplers);
        m_paSamplers = nullptr;
    }
    m_ucReady = 0;
    m_poOwnerState = nullptr;
    m_poPipeline = nullptr;
}
