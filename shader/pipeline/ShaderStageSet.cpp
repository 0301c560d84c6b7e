#include "shader/pipeline/ShaderStageSet.h"

#include <string.h>

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Context/RsPipeline.h"
#include "shader/sw/GsEmulator.h"

void StageTableGroup::Init() { memset(this, 0, sizeof *this); }

void StageTableGroup::MarkAll() {
    uiFlags = 0xFFFFFFFFu;
    for (MUINT32 i = 0; i < uiCount && i < kMaxEntries; ++i)
        for (MUINT32& f : aEntries[i].auiFlags) f = 0xFFFFFFFFu;
}

ShaderStageSet::~ShaderStageSet() {
    if (oPixel.poFixed != nullptr) g_poAllocator->Free(oPixel.poFixed);
    oPixel.poFixed = nullptr;
    ResetDraw();
}

// The draw information starts over; the parsed CPU program goes with it.
void ShaderStageSet::ResetDraw() {
    delete oDraw.poSm4Program;
    oDraw = PipelineDrawInfo{};
}

MBOOL ShaderStageSet::Init(RsPipeline* p) {
    m_poPipeline = p;
    RsContextHolder* h = p != nullptr ? p->Holder() : nullptr;
    if (h == nullptr) return MFALSE;
    p->pVertex = &oVertex;
    p->pLighting = &oLighting;
    p->pPixel = &oPixel;
    p->pStageTable = &oStageTable;
    oVertex.Init(h);
    oLighting.Init(h);
    oPixel.Init(h);
    oStageTable.Init();
    if (RsContext* c = h->Context()) {
        c->LinkVertexStores(&oVertex);
        c->LinkPixelStores(&oPixel);
    }
    oVertexPasses.Reset();
    ResetDraw();
    return MTRUE;
}

MBOOL ShaderStageSet::Prepare() {
    oVertexPasses.Reset();
    return MTRUE;
}

// One main pass of default records; the program generator's output state
// and program are handed to it after each validation of the pipeline.
MBOOL ShaderStageSet::Link() {
    oVertexPasses.uiCount = 1;
    ResetDraw();
    oDraw.uiMainPassCount = 1;
    oDraw.bHasMainProgram = 1;
    oDraw.bHasVertexOutputRecord = 1;
    oDraw.uiVertexOutputCount = 4;
    oDraw.uiVertexOutputBytes = 0x80000;
    return MTRUE;
}

MUINT32 CountActiveTextureStages(const RecordArray<TextureStageRecord>& st, const RecordArray<SamplerRecord>& sa, MUINT32) {
    MUINT32 limit = st.Size() < sa.Size() ? st.Size() : sa.Size();
    if (limit > 8) limit = 8;
    if (limit == 0 || StageBits::kColourOp.Get(st[0].uiOp1) == 1) return 0;
    MUINT32 n = 1;
    while (n < limit) {
        const TextureStageRecord& t = st[n];
        if (StageBits::kColourOp.Get(t.uiOp1) == 1) break;
        // A stage that would sample its sampler with no texture bound.
        if (sa[n].poTexture == nullptr && StageBits::kColourArg1.Get(t.uiOp1) == 2) break;
        ++n;
    }
    return n;
}
