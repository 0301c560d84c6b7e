#include "shader/setup/RsInputSetup.h"

#include <stdint.h>
#include <string.h>

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/RsDrawDevice.h"
#include "shader/frontend/VertexDeclaration.h"
#include "shader/setup/RsSetupStage.h"

namespace {

constexpr MUINT64 kNoLimit = 0x7FFFFFFFu;

// A buffer placed where the CPU reads it answers 1.
MUINT32 Residency(RsDrawResource* b) { return b->GetMemoryKind() == 1 ? 1 : 2; }

// Primitive assembly class of each primitive type.
constexpr MUINT8 kAssemblyClass[15] = {0, 0, 1, 2, 2, 3, 4, 5, 5, 6, 7, 1, 3, 13, 1};
static_assert(kAssemblyClass[9] == 6 && kAssemblyClass[13] == 13 && kAssemblyClass[14] == 1);

constexpr bool TriangleClass(MUINT32 p) { return (p >= 5 && p <= 10) || p == 12 || p == 13; }

}  // namespace

// ---- bindings and records

MBOOL StreamBinding::GetAddress(MUINT32 uiOffset, SurfaceAddress* out) const {
    if (out == nullptr) return MFALSE;
    if (m_uiType == 0) return m_poBuffer != nullptr && m_poBuffer->GetAddress(uiOffset, out) ? MTRUE : MFALSE;
    if (m_uiType == 1) {
        *out = SurfaceAddress{0, 0};
        return MTRUE;
    }
    return MFALSE;
}

MUINT32 StreamBinding::Sync(MUINT32 uiMode) { return m_poBuffer != nullptr ? m_poBuffer->NotifyUse(uiMode) : 0; }

void StreamStateRecord::Reset() { memset(static_cast<void*>(this), 0, sizeof *this); }

void InputLayoutRecord::Reset() {
    memset(static_cast<void*>(this), 0, sizeof *this);
    for (PackedElement& e : aElements) e.oAddress = kDefaultSurfaceAddress;
    uiHighest = kNoHighest;
}

void LinePatternPart::Reset() {
    memset(static_cast<void*>(this), 0, sizeof *this);
    aoAddress[0] = aoAddress[1] = kDefaultSurfaceAddress;
}

// ---- input set-up

MBOOL RsInputSetup::Init(RsContextHolder* poHolder) {
    m_poContextHolder = poHolder;
    return poHolder != nullptr ? MTRUE : MFALSE;
}

MBOOL RsInputSetup::SetDefaultStream(RsDrawResource* b) {
    if (b == nullptr) return MFALSE;
    m_oDefaultStream = StreamBinding{Residency(b), b->GetCapacity(), 0, 0, 0, 0, 0, 0, b, nullptr};
    return MTRUE;
}

MBOOL RsInputSetup::Bind(const InputPipelineView* v, StreamStateRecord* s, InputLayoutRecord* l) {
    if (v == nullptr || m_poContextHolder == nullptr || s == nullptr || l == nullptr) return MFALSE;
    m_poPipeline = v;
    s->Reset();
    l->Reset();
    s->uiDirty = 0xFFFFFFFFu;
    l->uiLowest = 0;
    l->uiHighest = InputLayoutRecord::kNoHighest;
    l->aucDirty[0] |= 1;
    m_uiFlags = kRebuild;
    return MTRUE;
}

MBOOL RsInputSetup::Validate(const InputPipelineView* v, StreamStateRecord* s, InputLayoutRecord* l) {
    if (v == nullptr || s == nullptr || l == nullptr || v->poSetup == nullptr || m_poContextHolder == nullptr)
        return MFALSE;
    m_poPipeline = v;
    m_poStreamState = s;
    m_poLayout = l;
    if (v->uiSerial != m_uiPipelineSerial) m_uiFlags |= kPipelineChanged;
    m_uiPipelineSerial = v->uiSerial;
    ++l->uiUseCount;
    const MUINT32 changed = s->uiDirty & 0xFFFF;
    if ((m_uiFlags & kRebuild) || changed != 0) BuildStreams();
    if ((m_uiFlags & kRebuild) || (s->uiDirty & StreamStateRecord::kIndexBit)) BuildIndexSource();
    if (((m_uiFlags & 0xF) != 0 || changed != 0) && !BuildElements()) return MFALSE;
    if ((m_uiFlags & (kRebuild | kPipelineChanged | kElementsBuilt)) || (s->uiDirty & StreamStateRecord::kRangeBit)) {
        ComputeElementRanges();
        ComputeIndexOffset();
    }
    if ((m_uiFlags & (kRebuild | kPipelineChanged | kElementsBuilt)) || (s->uiDirty & StreamStateRecord::kAssemblyBits))
        BuildAssemblyControl();
    m_uiFlags = 0;
    return MTRUE;
}

void RsInputSetup::BuildStreams() {
    const StreamStateRecord& s = *m_poStreamState;
    const MUINT32 mask = (m_uiFlags & kRebuild) ? 0xFFFF : s.uiDirty & 0xFFFF;
    for (MUINT32 i = 0; i < StreamStateRecord::kStreams; ++i) {
        if (!((mask >> i) & 1)) continue;
        const StreamStateRecord::Stream& r = s.aStreams[i];
        StreamBinding& b = m_aoStream[i];
        if (r.uiType == 0 && r.poBuffer != nullptr && r.poBuffer->GetMemoryKind() != 0) {
            b = StreamBinding{Residency(r.poBuffer), r.poBuffer->GetCapacity(), 0, r.uiStride, r.uiExtra,
                              r.uiVertexCount, r.uiFrequency, 0, r.poBuffer, nullptr};
        } else if (r.uiType == 1 && r.pvData != nullptr) {
            const MUINT64 size = MUINT64{r.uiStride} * r.uiVertexCount;
            b = StreamBinding{1, static_cast<MUINT32>(size < kNoLimit ? size : kNoLimit), 0, r.uiStride, 0, 0,
                              r.uiFrequency, 1, nullptr, r.pvData};
        } else {
            b = StreamBinding{};
        }
    }
    m_uiFlags |= kStreamsBuilt;
}

void RsInputSetup::BuildIndexSource() {
    const StreamStateRecord::Index& r = m_poStreamState->oIndex;
    StreamBinding& b = m_poLayout->oIndex;
    if (r.uiType == 0 && r.poBuffer != nullptr)
        b = StreamBinding{Residency(r.poBuffer), r.poBuffer->GetCapacity(), 0, r.uiIndexSize, 0, r.uiSize, 0, 0,
                          r.poBuffer, nullptr};
    else if (r.uiType == 1 && r.pvData != nullptr)
        b = StreamBinding{1, r.uiSize, 0, r.uiIndexSize, 0, 0, 0, 1, nullptr, r.pvData};
    else
        b = StreamBinding{};
    m_uiFlags |= kIndexBuilt;
}

MUINT32 RsInputSetup::ElementStride(const PackedElement& e) const {
    const MUINT32 fvf = m_poPipeline->poSetup->m_uiFvfVertexSize;
    return fvf != 0 ? fvf : e.poBinding->m_uiStride;
}

MUINT32 RsInputSetup::ElementStride2(const PackedElement& e, MUINT32 i) const {
    const MUINT32 s = ElementStride(e);
    if (s != 0) return s;
    return m_poPipeline->poVertexDecl != nullptr ? m_poPipeline->poVertexDecl->ausStride[i] : 0;
}

MBOOL RsInputSetup::BuildElements() {
    InputLayoutRecord& l = *m_poLayout;
    const StreamStateRecord& s = *m_poStreamState;
    l.bCpuData = m_poContextHolder->ConfigWord(kCapCpuData) != 0 ? 1 : 0;
    l.uiElementCount = 0;
    // Only the sixteen streams count.
    const MUINT32 mask =
        (m_poPipeline->bCpuProgram ? m_poPipeline->uiCpuProgramMask : m_poPipeline->poSetup->m_uiInputMask) & 0xFFFF;
    for (MUINT32 i = 0; i < StreamStateRecord::kStreams; ++i) {
        if (!((mask >> i) & 1)) continue;
        StreamBinding* b = &m_aoStream[i];
        if (b->m_uiResidency == 0) {
            if (s.uiOption != 0 || s.uiLevel < 6) return MFALSE;
            b = &m_oDefaultStream;
        }
        const MUINT32 n = l.uiElementCount;
        PackedElement& e = l.aElements[n];
        e = PackedElement{b, kDefaultSurfaceAddress, 0, 0, 0, static_cast<MUINT16>(b->m_uiFrequency),
                          static_cast<MUINT8>(i | ((b->m_uiFrequency >> 31) << 5))};
        e.uiStride = ElementStride(e);
        e.uiStride2 = ElementStride2(e, i);
        l.bCpuData |= b->m_uiResidency == 1 ? 1 : 0;
        if (l.bCpuData == 0) b->GetAddress(0, &e.oAddress);
        l.aucMap[i] = static_cast<MUINT8>(n);
        l.uiElementCount = n + 1;
    }
    m_uiFlags |= kElementsBuilt;
    return MTRUE;
}

// Starts, limits and extents are worked out in 64 bits: a start below the
// buffer raises the lowest index to the first vertex wholly inside it.
void RsInputSetup::ComputeElementRanges() {
    InputLayoutRecord& l = *m_poLayout;
    const StreamStateRecord& s = *m_poStreamState;
    MUINT64 lowest = 0, highest = InputLayoutRecord::kNoHighest;
    for (MUINT32 k = 0; k < l.uiElementCount; ++k) {
        PackedElement& e = l.aElements[k];
        StreamBinding& b = *e.poBinding;
        const MUINT32 st = e.ucStream & 31;
        const MUINT64 extent = MUINT64{e.uiStride} * s.uiCount;
        b.m_uiExtent = static_cast<MUINT32>(extent < 0xFFFFFFFFu ? extent : 0xFFFFFFFFu);
        const bool perInstance = (e.ucStream & 0x20) != 0;
        const MINT64 stride = ElementStride(e);
        MINT64 start;
        if (s.uiOption == 0 && s.uiLevel > 5 && perInstance)
            start = MINT64{s.auiOffset[st]} + stride * s.uiInstance;
        else
            start = MINT64{s.auiOffset[st]} + stride * (MINT64{s.auiFirst[st]} + s.uiFirst) + s.iBias;
        MUINT64 limit = MUINT64{b.m_uiSize} + (b.m_uiType == 1 ? extent : 0);
        if (limit > kNoLimit) limit = kNoLimit;
        if (start > static_cast<MINT64>(limit)) start = static_cast<MINT64>(limit);
        e.iStart = static_cast<MINT32>(start < INT32_MIN ? INT32_MIN : start);
        if (e.uiStride == 0 || perInstance) continue;
        const MUINT64 u = e.uiStride;
        const MUINT64 lo = start < 0 ? (static_cast<MUINT64>(-start) + u - 1) / u : 0;
        const MUINT64 hi = static_cast<MUINT64>(static_cast<MINT64>(limit) - start) / u;
        if (lo > lowest) lowest = lo;
        if (hi < highest) highest = hi;
    }
    l.uiLowest = static_cast<MUINT32>(lowest < 0xFFFFFFFFu ? lowest : 0xFFFFFFFFu);
    l.uiHighest = static_cast<MUINT32>(highest);
}

void RsInputSetup::ComputeIndexOffset() {
    InputLayoutRecord& l = *m_poLayout;
    const MUINT32* d = m_poStreamState->auiIndexDraw;
    const MUINT64 o = (MUINT64{d[3]} + d[1]) * l.oIndex.m_uiStride + d[2] + d[0];
    l.uiFirstIndexOffset = static_cast<MUINT32>(o < 0xFFFFFFFFu ? o : 0xFFFFFFFFu);
}

void RsInputSetup::BuildAssemblyControl() {
    InputLayoutRecord& l = *m_poLayout;
    const StreamStateRecord& s = *m_poStreamState;
    const SetupTable& t = *m_poPipeline->poSetup;
    const MUINT32 p = s.uiPrimitive < 15 ? s.uiPrimitive : 14;
    const MUINT32 indexMode = s.ucPrimitiveOption & 3, restart = (s.ucPrimitiveOption >> 2) & 3;
    MUINT8* c = l.aucControl;
    c[0] = c[1] = c[2] = 0;
    l.abAssemblyFlag[1] = 0;
    if ((t.m_ucStageBits & RsSetupStage::kStageSeparateBack) == 0) {
        if (TriangleClass(p) && (indexMode == 1 || indexMode == 2)) c[2] = 4 | ((p == 9 || p == 10 || p == 13) ? 1 : 0);
    } else {
        c[2] = 1;
        const MUINT32 front = t.m_ucPrimModes & 3, back = (t.m_ucPrimModes >> 2) & 3;
        if (((p >= 6 && p <= 10) || p == 13) && (front == 1 || back == 1)) l.abAssemblyFlag[1] = 1;
    }
    c[0] = kAssemblyClass[m_poPipeline->uiPixelModeFlag != 0 ? 5 : p];
    l.abAssemblyFlag[0] = 0;
    if ((t.m_ucStageBits & RsSetupStage::kStagePixelFlag) && (p == 7 || p == 8)) {
        c[0] = 3;
        l.abAssemblyFlag[0] = 1;
    }
    c[1] = static_cast<MUINT8>(((restart == 1 || p <= 1) ? 0x40 : 0) | (s.uiOption != 0 ? 0x20 : 0));
    MUINT32 special = 5;
    if ((t.m_ucStageBits & (RsSetupStage::kStageSeparateBack | RsSetupStage::kStageBlockBias)) == 0 &&
        !((m_poPipeline->ucVertexSetOption & 0x20) && (p == 2 || p == 3)))
        special = ((t.m_ucStageBits & RsSetupStage::kStageSpecial53) ? 2 : 0) |
                  ((t.m_ucStageBits & RsSetupStage::kStageSpecial54) ? 4 : 0);
    c[0] = static_cast<MUINT8>((c[0] & 0x0F) | special << 4);
    c[2] = static_cast<MUINT8>((c[2] & ~2u) | (m_poPipeline->uiPixelModeFlag & 1) << 1);
    l.aucDirty[0] |= 2;
    l.aucDirty[8] |= 2;
}

// ---- line pattern

MBOOL RsLinePatternSetup::Init(RsContextHolder* poHolder) {
    m_poContextHolder = poHolder;
    return poHolder != nullptr ? MTRUE : MFALSE;
}

MBOOL RsLinePatternSetup::Bind(const InputPipelineView* v, LinePatternRecord* s, LinePatternPart* g) {
    if (v == nullptr) return MTRUE;
    if (m_poContextHolder == nullptr || s == nullptr || g == nullptr) return MFALSE;
    m_poPipeline = v;
    s->Reset();
    g->Reset();
    s->uiDirty = 0xFFFFFFFFu;
    m_uiFlags = kRebuild;
    return MTRUE;
}

MBOOL RsLinePatternSetup::Validate(const InputPipelineView* v, LinePatternRecord* s, LinePatternPart* g) {
    if (v == nullptr || s == nullptr || g == nullptr) return MFALSE;
    m_poPipeline = v;
    if (v->uiSerial != m_uiPipelineSerial) m_uiFlags |= kPipelineChanged;
    m_uiPipelineSerial = v->uiSerial;
    ++g->uiUseCount;
    const bool lines = (v->uiSetupCode >= 100 && v->uiSetupCode <= 103) || v->uiFrontFill == 2 || v->bBackLines;
    if (((m_uiFlags & kRebuild) || (s->uiDirty & 3)) && lines) {
        g->uiPattern = s->bEnable ? s->uiPattern : kDisabledPattern;
        g->aucDirty[0] |= 2;
        g->aucDirty[8] |= 2;
    }
    if (v->paAuxAddress == nullptr) return MFALSE;
    g->aoAddress[0] = v->paAuxAddress[0];
    g->aoAddress[1] = v->paAuxAddress[1];
    m_uiFlags = 0;
    return MTRUE;
}
