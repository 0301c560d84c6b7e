// The draw engine: the draw inputs, validation with the pipeline cache, and
// the engine's life.
#include "WDDM/Draw/RsDrawEngine.h"

#include <algorithm>

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/RsCommandStream.h"
#include "WDDM/RsStateEmitter.h"
#include "core/runtime/RsObjectLinkList.h"
#include "shader/setup/RsInputSetup.h"

namespace {
// Turns a draw call into a cached pipeline ready to execute. DrawA and DrawB write their inputs
// into the packet builder's draw record, Validate picks or builds the pipeline for the context's
// state, and ExecuteOrRefuse runs it; the order matters because Validate reads the vertex count
// from that record. Pipelines sit in a map under the complement of their CRC key, and m_poCurrent
// points at the one the last successful validation chose. A pipeline's destructor takes it out of
// the map, so code that deletes one must also drop its own pointers to it.
constexpr MUINT32 kAllOnes = 0xFFFFFFFFu;
}

RsDrawEngine::RsDrawEngine() {
    m_oKey.m_uiValue = kAllOnes;
    for (MUINT32& k : m_auiSubKeys) k = kAllOnes;
}

// The builder was given a pointer to this engine at Init, so it goes first, while the pipelines
// and queries still exist.
RsDrawEngine::~RsDrawEngine() {
    delete m_poBuilder;
    m_poBuilder = nullptr;
    ReleasePipelines();
    m_oQueries.Reset();
    m_oPipelines.Clear();
}

bool RsDrawEngine::IsLevel6() const { return m_poHolder != nullptr && m_poHolder->IsLevel6(); }

// The holder is stored even when Init fails. The engine is enabled only at the very end, and a
// builder that fails its own Init is deleted, which leaves m_poBuilder null; DrawA and DrawB test
// that pointer and return MFALSE.
MBOOL RsDrawEngine::Init(RsContextHolder* poHolder) {
    m_poHolder = poHolder;
    if (poHolder == nullptr || poHolder->Device() == nullptr) return MFALSE;
    m_poBuilder = MNew<RsDrawPacketBuilder>();
    if (m_poBuilder == nullptr) return MFALSE;
    if (!m_poBuilder->Init(poHolder, poHolder->Device()->GetMainEngine(), poHolder->Emitter(), this,
                           poHolder->Config())) {
        delete m_poBuilder;
        m_poBuilder = nullptr;
        return MFALSE;
    }
    Enable();
    return MTRUE;
}

void RsDrawEngine::SetContextRecords(RsPipeline* p, DrawSetupRecord* d, PixelSetupRecord* s) {
    m_poContextPipeline = p;
    m_poDrawSetup = d;
    m_poPixelSetup = s;
}

// Needs SetContextRecords first: without a context pipeline the records are stored, but neither
// the pipeline's state record nor the query table is connected to them.
void RsDrawEngine::AttachRecords(VertexFetchRecord* f, OutputSetupRecord* o) {
    m_poFetch = f;
    m_poOutputSetup = o;
    if (m_poContextPipeline != nullptr && f != nullptr && o != nullptr)
        m_poContextPipeline->oState.SetContextParts(&f->oPart, &o->oPart);
    if (m_poHolder != nullptr && m_poContextPipeline != nullptr)
        m_oQueries.Bind(m_poHolder, o, m_poContextPipeline->pVertex);
}

void RsDrawEngine::OnObjectEvent(RsDrawResource* o) {
    if (o == nullptr || m_poHolder == nullptr) return;
    const MUINT32 k = o->GetKind(0);
    if (k != 41 && k != 42) return;
    // With a companion present, the link list searched is the one of the companion holder's
    // device, not of this holder's own.
    RsContextHolder* h = m_poHolder->Companion() != nullptr ? m_poHolder->Companion()->poHolder : m_poHolder;
    RsObjectLinkList* list = h->Device() != nullptr ? h->Device()->GetDeviceValue() : nullptr;
    RsLinkTarget* t = o->GetLinkTarget();
    if (list != nullptr && t != nullptr) list->UnlinkTarget(t);
}

// ---------------------------------------------------------------------------
// Draw inputs

void RsDrawEngine::SetRecordInputs(DrawSubRecord* r, MUINT32 n) {
    DrawRecord& d = *m_poBuilder->GetDrawRecord();
    m_uiRecordMode = 1;
    d.pvSubDraws = nullptr;
    d.uiSubDrawCount = 0;
    d.uiFirstElement = 0;
    if (n == 1) {
        d.uiCount = r[0].uiCount;
        // The start goes into the first slot for a record without an index size and into the
        // second for one with it; the other slot is zeroed, so a start left by an earlier draw
        // does not add to this one.
        RsContext* c = m_poHolder->Context();
        if (r[0].uiIndexSize == 0)
            c->SetDrawSourcePair(r[0].uiStart, 0);
        else
            c->SetDrawSourcePair(0, r[0].uiStart);
        return;
    }
    if (n == 0) {
        d.uiCount = m_poDrawSetup->DefaultVertexCount();
        return;
    }
    d.pvSubDraws = r;
    d.uiListMode = kListRecords;
    d.bTypeChanged = 0;
    d.bContiguous = 0;
    d.uiCount = 0;
    for (MUINT32 i = 0; i < n; ++i) {
        const MUINT32 t = r[i].uiType & 15;
        if (t != d.uiStoredType) d.bTypeChanged = 1;
        d.uiStoredType = t;
        d.uiCount += r[i].uiCount;
        if (r[i].uiIndexSize == 0) {
            // A record without its own index size takes the bound one, and its start is scaled
            // from elements to bytes: start 6 with two-byte indices becomes 12. This writes into
            // the caller's array; once the size is nonzero, a second pass over the same array does
            // not scale again.
            r[i].uiIndexSize = m_poDrawSetup->oSource.uiIndexSize;
            r[i].uiStart *= r[i].uiIndexSize;
        }
    }
    d.uiSubDrawCount = n;
}

// Fills the draw record for DrawB from start and end pairs, the end being exclusive. A null
// pointer means the setup's default count, n above zero means n plain pairs, and n equal to zero
// means p is a block that carries its own group sizes and end mark.
void RsDrawEngine::SetRangeInputs(const MUINT32* p, MUINT32 n) {
    DrawRecord& d = *m_poBuilder->GetDrawRecord();
    m_uiRecordMode = 0;
    d.uiFirstElement = 0;
    d.pvSubDraws = nullptr;
    d.uiSubDrawCount = 0;
    if (p == nullptr) {
        d.uiCount = m_poDrawSetup->DefaultVertexCount();
        return;
    }
    d.uiStoredType = m_poDrawSetup->uiPrimitiveType & 15;
    const MUINT32 type = d.uiStoredType;
    d.pvSubDraws = p;
    d.bTypeChanged = 0;
    d.uiCount = 0;
    MUINT32 pairs = 0;
    if (n > 0) {
        d.uiListMode = kListRanges;
        d.bContiguous = 1;
        for (MUINT32 i = 0; i < n; ++i) {
            d.uiCount += p[2 * i + 1] - p[2 * i];
            // A range must begin where the one before ended. Pairs 0-3 and 3-9 are contiguous with
            // a count of 9; 0-3 and 4-9 are not.
            if (i > 0 && p[2 * i] != p[2 * i - 1]) d.bContiguous = 0;
        }
        pairs = n;
    } else {
        // A list block: groups of pairs, each group after a mode change.
        d.uiListMode = kListBlock;
        d.bContiguous = 1;
        // The first group's size is in p[1] and its pairs start at p[2]; its type is the setup's
        // primitive type stored above, so p[0] is not read here.
        MUINT32 group = p[1];
        const MUINT32* q = p + 2;
        MUINT32 prevEnd = 0;
        bool first = true;
        for (;;) {
            // A used-up group is followed by the end mark or by a mode and the next group's size.
            // After size 1 and pair 0-3, the words 4, 1, 3, 6 switch to mode 4, which maps to type
            // 5, and add pair 3-6, giving a count of 6 in two pairs.
            if (group == 0) {
                if (q[0] == kListBlockEnd) break;
                const MUINT32 mapped = q[0] < 13 ? kModeToType[q[0]] : q[0] & 15;
                if (mapped != d.uiStoredType) {
                    d.bTypeChanged = 1;
                    d.bContiguous = 0;
                }
                d.uiStoredType = mapped;
                group = q[1];
                q += 2;
                // An empty group has no pairs to read, so the loop goes back for the next mode
                // change; going on would take that mode for a range start and wrap group below
                // zero.
                if (group == 0) continue;
            }
            if (q[0] == kListBlockEnd) break;
            if (!first && q[0] != prevEnd) d.bContiguous = 0;
            d.uiCount += q[1] - q[0];
            prevEnd = q[1];
            first = false;
            ++pairs;
            --group;
            q += 2;
        }
    }
    d.uiSubDrawCount = pairs;
    // Contiguous ranges of one list type become one draw.
    if ((d.bContiguous && !d.bTypeChanged && IsListType(type)) || pairs == 1) {
        d.uiFirstElement = d.uiListMode == kListBlock ? p[2] : p[0];
        d.uiSubDrawCount = 0;
        d.pvSubDraws = nullptr;
    }
}

// MFALSE with m_bRefused still false means there was no builder or context pipeline, or that
// execution failed for a reason other than buffer growth. A disabled engine still validates, so
// the context's changes are taken in, but it executes nothing and reports success.
MBOOL RsDrawEngine::DrawA(DrawSubRecord* poRecords, MUINT32 n) {
    m_bRefused = false;
    if (m_poBuilder == nullptr || m_poContextPipeline == nullptr) return MFALSE;
    SetRecordInputs(poRecords, n);
    m_bRefused = !Validate();
    if (m_bRefused) return MFALSE;
    // A draw that could not be carried out (its indices had no place in the
    // stream, a pass could not be written) is a failure its caller sees.
    if (!IsEnabled()) return MTRUE;
    return ExecuteOrRefuse();
}

MBOOL RsDrawEngine::DrawB(const MUINT32* puiRanges, MUINT32 n) {
    m_bRefused = false;
    if (m_poBuilder == nullptr || m_poContextPipeline == nullptr) return MFALSE;
    SetRangeInputs(puiRanges, n);
    m_bRefused = !Validate();
    if (m_bRefused) return MFALSE;
    if (!IsEnabled()) return MTRUE;
    return ExecuteOrRefuse();
}

MBOOL RsDrawEngine::ExecuteOrRefuse() {
    // A draw that needs a larger command buffer than the board's memory can
    // give is refused as well: the writer keeps its buffer of the old size,
    // so the draws after it still draw.
    StreamWriterSubclass* w = m_poBuilder->Engine();
    // Cleared before executing, so that a growth refusal from an earlier draw is not charged to
    // this one.
    if (w != nullptr) w->ClearGrowthRefused();
    if (Execute()) return MTRUE;
    m_bRefused = w != nullptr && w->GrowthRefused() && w->HasBuffer();
    return MFALSE;
}

// ---------------------------------------------------------------------------
// Pipelines

RsPipeline* RsDrawEngine::CreatePipeline() {
    RsPipeline* p = MNew<RsPipeline>();
    if (p == nullptr) return nullptr;
    if (!p->Init(m_poHolder, ++m_uiPipelineSerial)) {
        delete p;
        return nullptr;
    }
    return p;
}

void RsDrawEngine::ForgetCurrent() {
    m_poCurrent = nullptr;
    m_oKey.m_uiValue = kAllOnes;
    for (MUINT32& k : m_auiSubKeys) k = kAllOnes;
}

// Searches by pointer rather than by key, so it also works for a pipeline that was never inserted:
// a failed insert leaves the node of the other pipeline under that key alone.
void RsDrawEngine::ForgetPipeline(RsPipeline* p) {
    if (p == m_poCurrent) ForgetCurrent();
    for (RbMap<RsPipeline*>::Node* n = m_oPipelines.First(); n != nullptr; n = m_oPipelines.Next(n))
        if (n->oValue == p) {
            m_oPipelines.Erase(n);
            return;
        }
}

void RsDrawEngine::DestroyUsedPipeline(RsPipeline* p) {
    if (RsStateEmitter* e = m_poHolder != nullptr ? m_poHolder->Emitter() : nullptr) e->Flush(1);
    delete p;
}

void RsDrawEngine::ReleasePipelines() {
    // The pending draws read the pipelines' buffers when they are submitted.
    if (RsStateEmitter* e = m_poHolder != nullptr ? m_poHolder->Emitter() : nullptr) e->SubmitPending();
    // A current pipeline missing from the map would be missed by the loop below, while one in the
    // map would be deleted twice if it were freed here as well. The test needs m_oKey, so it comes
    // before ForgetCurrent.
    if (m_poCurrent != nullptr && m_oPipelines.Find(~m_oKey.m_uiValue) == nullptr) delete m_poCurrent;
    ForgetCurrent();
    while (m_oPipelines.Size() != 0) {
        RbMap<RsPipeline*>::Node* n = m_oPipelines.Begin();
        RsPipeline* p = n->oValue;
        // Erased before the delete, because the destructor looks for the pipeline's node and would
        // otherwise remove n itself.
        m_oPipelines.Erase(n);
        delete p;
    }
}

// ---------------------------------------------------------------------------
// Validation

void RsDrawEngine::FailValidation() {
    // With no current pipeline the next validation cannot take the fast path and marks the setup
    // records as changed again. The override's render state is put back here because Validate
    // returns right after.
    ForgetCurrent();
    m_oOverride.End(m_poHolder->Context());
}

// Clears the context's change marks once a pipeline has taken them in. Validate calls it after
// both setup validations have passed; on an earlier failure the marks stay set for the next draw.
void RsDrawEngine::ConsumeContextState() {
    RsPipeline& p = *m_poContextPipeline;
    p.pMain->ullFlags &= ~MainFlags::kMarkedSet;
    p.pOutput->uiFlags = 0;
    p.pFog->uiFlags = 0;
    p.pAux->auiWord[0] = 0;
    p.pVertex->ClearFlags();
    p.pLighting->ClearFlags();
    for (MUINT32& w : p.pPixel->auiFlagWords) w = 0;
    for (SamplerRecord& r : p.pPixel->oSamplers) r.auiFlags[0] = r.auiFlags[1] = 0;
    for (TextureStageRecord& t : p.pPixel->oStages) t.uiFlags = 0;
    p.VertexPasses().ClearMarks();
    p.pRaster->uiFlags = 0;
    p.PixelPasses().ClearMarks();
    p.oGs.ClearFlags();
}

// Aims the pipeline's hardware state record at one pass's vertex and pixel records. A pass beyond
// the pipeline's room falls back to record 0.
void RsDrawEngine::PointStateRecord(RsPipeline* p, MUINT32 uiPass) {
    const MUINT32 n = uiPass < p->PassRoom() ? uiPass : 0;
    VertexPassRecord& vp = p->VertexPasses().aRecords[n];
    HwStateRecord& r = p->oState;
    r.pGroup6 = &vp.oVertexStage;
    r.pGroup4 = &vp.oRecord;
    r.pProgramPart = &p->PixelPasses().aRecords[n].oPart;
    if (m_poFetch != nullptr && m_poOutputSetup != nullptr)
        r.SetContextParts(&m_poFetch->oPart, &m_poOutputSetup->oPart);
    r.bProgramPartsChanged = 1;
}

// Readies a pipeline that was not the current one. The setup records describe what the previous
// pipeline needed, so their change words are set to all ones to have everything looked at again.
// On failure the pipeline is destroyed and the caller must drop its pointer.
MBOOL RsDrawEngine::PrepareChosen(RsPipeline* chosen, RsPipeline* previous) {
    m_poDrawSetup->uiChange = kAllOnes;
    m_poFetch->uiUseCount = kAllOnes;
    m_poPixelSetup->uiVersion = kAllOnes;
    m_poOutputSetup->uiUseCount = kAllOnes;
    chosen->UpdateFrom(*m_poContextPipeline);
    if (!chosen->ClearChangeFlags()) {
        DestroyUsedPipeline(chosen);
        return MFALSE;
    }
    chosen->VertexPasses().Chain(previous != nullptr ? &previous->VertexPasses() : nullptr, &m_auiPassMark[0]);
    chosen->PixelPasses().Chain(previous != nullptr ? &previous->PixelPasses() : nullptr, &m_auiPassMark[1]);
    return MTRUE;
}

RsPipeline* RsDrawEngine::BuildChosen(MUINT32 uiMapKey, RsPipeline* previous) {
    RsPipeline* p = CreatePipeline();
    if (p == nullptr) return nullptr;
    bool inserted = false;
    // The insert comes last, so a failed copy or program build leaves the map untouched. An
    // occupied key counts as failure too, which is why Validate removes a colliding pipeline
    // first.
    if (!p->CopyFrom(*m_poContextPipeline) || !p->GeneratePrograms() ||
        m_oPipelines.Insert(uiMapKey, p, &inserted) == nullptr || !inserted) {
        delete p;
        return nullptr;
    }
    return PrepareChosen(p, previous) ? p : nullptr;
}

void RsDrawEngine::EvictLeastRecentlyUsed(MUINT32 uiCount, RsPipeline** previous) {
    RsPipeline* v[kMaxPipelines];
    MUINT32 n = 0;
    for (RbMap<RsPipeline*>::Node* e = m_oPipelines.First(); e != nullptr && n < kMaxPipelines;
         e = m_oPipelines.Next(e))
        v[n++] = e->oValue;
    if (uiCount > n) uiCount = n;
    std::partial_sort(v, v + uiCount, v + n,
                      [](const RsPipeline* a, const RsPipeline* b) { return a->ullLastUse < b->ullLastUse; });
    if (RsStateEmitter* e = m_poHolder->Emitter()) e->SubmitPending();
    for (MUINT32 i = 0; i < uiCount; ++i) {
        if (v[i] == *previous) *previous = nullptr;
        delete v[i];  // its destructor removes the node
    }
}

// Brings the context's state into a pipeline and makes it current. It tries the current pipeline,
// then the cache, then a new build; a failure along the way leaves no current pipeline and
// restores the overridden render state.
MBOOL RsDrawEngine::Validate() {
    RsContext* c = m_poHolder->Context();
    Crc32 key;
    m_oOverride.Begin(c, m_poContextPipeline);
    c->SetLargeDrawFlag(m_poBuilder->GetDrawRecord()->uiCount);
    m_poContextPipeline->ComputeProgramKey(&key);
    RsPipeline* chosen = nullptr;
    // An equal CRC is not proof of equal state, so the full keys are compared too.
    if (m_poCurrent != nullptr && m_oKey.m_uiValue == key.m_uiValue && m_poCurrent->KeysEqual(*m_poContextPipeline)) {
        // Fast path: the current pipeline, updated.
        chosen = m_poCurrent;
        chosen->UpdateFrom(*m_poContextPipeline);
        if (!chosen->ClearChangeFlags()) {
            DestroyUsedPipeline(chosen);
            FailValidation();
            return MFALSE;
        }
        chosen->VertexPasses().Chain(&chosen->VertexPasses(), &m_auiPassMark[0]);
        chosen->PixelPasses().Chain(&chosen->PixelPasses(), &m_auiPassMark[1]);
    } else {
        RsPipeline* previous = m_poCurrent;
        const MUINT32 mapKey = ~key.m_uiValue;
        RbMap<RsPipeline*>::Node* hit = m_oPipelines.Find(mapKey);
        if (hit != nullptr) {
            if (hit->oValue->KeysEqual(*m_poContextPipeline))
                chosen = hit->oValue;
            else {
                RsPipeline* stale = hit->oValue;
                if (stale == previous) previous = nullptr;
                // Two states with the same CRC share one map slot, so the older pipeline gives way
                // to the new one.
                DestroyUsedPipeline(stale);  // its destructor removes the node
            }
        }
        if (chosen != nullptr && !PrepareChosen(chosen, previous)) chosen = nullptr;  // it is gone
        if (chosen == nullptr) {
            // A full cache of 1024 gives up the pipeline with the smallest map key, not the
            // oldest; use order counts only when a build fails.
            if (m_oPipelines.Size() > kMaxPipelines - 1) {
                RsPipeline* smallest = m_oPipelines.Begin()->oValue;
                if (smallest == previous) previous = nullptr;
                DestroyUsedPipeline(smallest);
            }
            // A pipeline whose buffers cannot be had (the board's memory is
            // held by the cached ones) is tried again after giving up half of
            // the cache, then all of it: the draw fails only when it cannot
            // be built on its own.
            chosen = BuildChosen(mapKey, previous);
            for (MUINT32 attempt = 0; chosen == nullptr && attempt < 2 && m_oPipelines.Size() != 0; ++attempt) {
                // With five pipelines cached, the first retry gives up three and the second the
                // remaining two. previous is cleared when it is among them, so that the pass
                // tables are not chained to a deleted pipeline.
                EvictLeastRecentlyUsed(attempt == 0 ? (m_oPipelines.Size() + 1) / 2 : m_oPipelines.Size(), &previous);
                chosen = BuildChosen(mapKey, previous);
            }
            if (chosen == nullptr) {
                FailValidation();
                return MFALSE;
            }
        }
    }
    m_poCurrent = chosen;
    chosen->ullLastUse = ++m_ullUseCount;
    m_oKey = key;
    static constexpr MUINT32 kSub[6] = {RsPipeline::kKeyMain,     RsPipeline::kKeyFog,   RsPipeline::kKeyVertex,
                                        RsPipeline::kKeyLighting, RsPipeline::kKeyPixel, RsPipeline::kKeyRaster};
    for (MUINT32 i = 0; i < 6; ++i) m_auiSubKeys[i] = chosen->SubKey(kSub[i]);
    // A failure here only forgets the current pipeline; it stays in the cache and can be found
    // again by the next draw.
    if (!m_poHolder->InputSetup()->Validate(chosen, m_poDrawSetup, m_poFetch) ||
        !m_poHolder->LinePatternSetup()->Validate(chosen, m_poPixelSetup, m_poOutputSetup)) {
        FailValidation();
        return MFALSE;
    }
    ConsumeContextState();
    m_poDrawSetup->uiChange = 0;
    m_poPixelSetup->uiVersion = 0;
    const PipelineDrawInfo& info = chosen->Draw();
    // Main pass records follow the output pass records, so with two output passes the state record
    // starts at 2. Without an output program or without main passes it starts at 0.
    PointStateRecord(chosen,
                     info.uiMainPassCount != 0 && info.apOutputProgram[0] != nullptr ? info.uiOutputPassCount : 0);
    m_oOverride.End(c);
    return MTRUE;
}

// ---------------------------------------------------------------------------
// Draw-time override

void DrawOverrideRecord::Begin(RsContext* c, RsPipeline* p) {
    if (c == nullptr || p == nullptr || p->pMain == nullptr || p->pPixel == nullptr) return;
    using namespace MainBits;
    const MainStateGroup& m = *p->pMain;
    // The override applies only when every target slot is empty; one bound target is enough to
    // leave the blend alone.
    bool noTarget = true;
    for (RsDrawResource* t : m.apTarget) noTarget &= t == nullptr;
    if (c->RenderState(27) != 0 && kSeparateAlpha.Get(m.uiBlendBits) == 0 && kBlendOp.Get(m.uiBlendBits) == 1 &&
        kSrc.Get(m.uiBlendBits) == 2 && noTarget) {
        uiSavedBlend = c->RenderState(27);
        c->SetRenderState(27, 0);
        uiFlags |= 1;
    }
}

void DrawOverrideRecord::End(RsContext* c) {
    // Restores only what Begin changed. Clearing the flags makes a second End do nothing and keeps
    // the saved value from being applied to a later draw.
    if ((uiFlags & 1) && c != nullptr) c->SetRenderState(27, uiSavedBlend);
    uiFlags = 0;
}
