#include "shader/setup/RsInputSetup.h"

#include <stdint.h>
#include <string.h>

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Context/RsPipeline.h"
#include "WDDM/Interface/RsDrawDevice.h"
#include "shader/frontend/VertexDeclaration.h"
#include "shader/program/ShaderStore.h"
#include "shader/setup/RsSetupStage.h"
#include "shader/sw/Sm4Program.h"

namespace {

constexpr MUINT64 kNoLimit = 0x7FFFFFFFu;

// A buffer placed where the CPU reads it answers 1.
MUINT32 Residency(RsDrawResource* b) { return b->GetMemoryKind() == 1 ? 1 : 2; }

// Primitive assembly class of each primitive type.
constexpr MUINT8 kAssemblyClass[15] = {0, 0, 1, 2, 2, 3, 4, 5, 5, 6, 7, 1, 3, 13, 1};
static_assert(kAssemblyClass[9] == 6 && kAssemblyClass[13] == 13 && kAssemblyClass[14] == 1);

constexpr bool TriangleClass(MUINT32 p) { return (p >= 5 && p <= 10) || p == 12 || p == 13; }

MUINT64 Saturated(MUINT64 v) { return v < kNoLimit ? v : kNoLimit; }

// An address the engine can be named: anything but a memory-space address
// in the space that stands for no memory.
bool Reachable(const SurfaceAddress& a) { return !(a.Kind() == kSurfAddrSpace && a.m_uTarget == kNoMemorySpace); }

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

MUINT64 VertexFetchRecord::ReadableBytes(const PackedElement& e) {
    const StreamBinding& b = *e.poBinding;
    MUINT64 size = b.m_uiSize;
    if (b.m_uiType == 1)
        size += b.m_uiExtent;
    else if (b.m_poBuffer != nullptr && b.m_poBuffer->GetMemoryKind() == 1)
        size += b.m_poBuffer->GetExtraSize();
    return Saturated(size);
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

MBOOL RsInputSetup::Bind(RsPipeline* p, DrawSetupRecord* s, VertexFetchRecord* l) {
    if (p == nullptr || p->Holder() == nullptr || s == nullptr || l == nullptr) return MFALSE;
    m_poPipeline = p;
    m_poContextHolder = p->Holder();
    s->Init(m_poContextHolder);
    l->Init();
    s->uiChange = 0xFFFFFFFFu;
    l->oPart.uiReg19 = 0;
    l->oPart.uiReg18 = VertexFetchRecord::kNoHighest;
    l->oPart.uiDirty |= Group5Blocks::Flag(Group5Blocks::kContext);
    m_uiFlags = kRebuild;
    return MTRUE;
}

MBOOL RsInputSetup::Validate(RsPipeline* p, DrawSetupRecord* s, VertexFetchRecord* l) {
    if (p == nullptr || s == nullptr || l == nullptr || p->pSetupTable == nullptr || m_poContextHolder == nullptr)
        return MFALSE;
    m_poPipeline = p;
    m_poStreamState = s;
    m_poLayout = l;
    if (p->InitValue() != m_uiPipelineSerial) m_uiFlags |= kPipelineChanged;
    m_uiPipelineSerial = p->InitValue();
    ++l->uiUseCount;
    const MUINT32 changed = s->uiChange & kStreamMask;
    if ((m_uiFlags & kRebuild) || changed != 0) BuildStreams();
    if ((m_uiFlags & kRebuild) || (s->uiChange & kIndexBit)) BuildIndexSource();
    if (((m_uiFlags & 0xF) != 0 || changed != 0) && !BuildElements()) return MFALSE;
    if ((m_uiFlags & (kRebuild | kPipelineChanged | kElementsBuilt)) || (s->uiChange & kRangeBit)) {
        ComputeElementRanges();
        ComputeIndexOffset();
    }
    if ((m_uiFlags & (kRebuild | kPipelineChanged | kElementsBuilt)) || (s->uiChange & kAssemblyBits))
        BuildAssemblyControl();
    m_uiFlags = 0;
    return MTRUE;
}

// A stream's fourth word is the vertex count of a buffer stream and the
// byte size of client data (the size its setter stores).
void RsInputSetup::BuildStreams() {
    const DrawSetupRecord& s = *m_poStreamState;
    const MUINT32 mask = (m_uiFlags & kRebuild) ? kStreamMask : s.uiChange & kStreamMask;
    for (MUINT32 i = 0; i < VertexFetchRecord::kStreams; ++i) {
        if (!((mask >> i) & 1)) continue;
        const DrawSetupRecord::Stream& r = s.aStreams[i];
        StreamBinding& b = m_aoStream[i];
        if (r.uiKind == 0 && r.poBuffer != nullptr && r.poBuffer->GetMemoryKind() != 0) {
            b = StreamBinding{Residency(r.poBuffer),
                              r.poBuffer->GetCapacity(),
                              0,
                              r.uiStride,
                              r.uiSecond,
                              r.uiClientSize,
                              r.uiValue,
                              0,
                              r.poBuffer,
                              nullptr};
        } else if (r.uiKind == 1 && r.pvClient != nullptr) {
            b = StreamBinding{
                1,         static_cast<MUINT32>(Saturated(r.uiClientSize)), 0, r.uiStride, 0, 0, r.uiValue, 1, nullptr,
                r.pvClient};
        } else {
            b = StreamBinding{};
        }
    }
    m_uiFlags |= kStreamsBuilt;
}

void RsInputSetup::BuildIndexSource() {
    const DrawSetupRecord::IndexSource& r = m_poStreamState->oSource;
    StreamBinding& b = m_poLayout->oIndex;
    if (r.uiKind == 0 && r.poIndexBuffer != nullptr)
        b = StreamBinding{Residency(r.poIndexBuffer),
                          r.poIndexBuffer->GetCapacity(),
                          0,
                          r.uiIndexSize,
                          0,
                          r.uiClientSize,
                          0,
                          0,
                          r.poIndexBuffer,
                          nullptr};
    else if (r.uiKind == 1 && r.pvClient != nullptr)
        b = StreamBinding{1, r.uiClientSize, 0, r.uiIndexSize, 0, 0, 0, 1, nullptr, r.pvClient};
    else
        b = StreamBinding{};
    m_uiFlags |= kIndexBuilt;
}

MUINT32 RsInputSetup::ElementStride(const PackedElement& e) const {
    const MUINT32 fvf = m_poPipeline->pSetupTable->m_uiFvfVertexSize;
    return fvf != 0 ? fvf : e.poBinding->m_uiStride;
}

MUINT32 RsInputSetup::ElementStride2(const PackedElement& e, MUINT32 i) const {
    const MUINT32 s = ElementStride(e);
    if (s != 0) return s;
    const NotifierB* d = m_poPipeline->oShader.m_poVertexDecl;
    return d != nullptr ? d->ausStride[i] : 0;
}

MUINT32 RsInputSetup::StreamSpan(MUINT32 i) const {
    const NotifierB* d = m_poPipeline->oShader.m_poVertexDecl;
    if (d == nullptr) return 0;
    const MUINT32 n = d->uiElementCount < NotifierA::kMaxElements ? d->uiElementCount : NotifierA::kMaxElements;
    MUINT32 span = 0;
    for (MUINT32 k = 0; k < n; ++k) {
        const MUINT32 w = d->aElements[k].uiPacked;
        const MUINT32 type = VertexElementBits::kType.Get(w);
        if (VertexElementBits::kStream.Get(w) != i || type >= sizeof kVertexTypeBytes) continue;
        const MUINT32 end = 4 * VertexElementBits::kOffset.Get(w) + kVertexTypeBytes[type];
        span = end > span ? end : span;
    }
    return span;
}

// The streams the vertex program reads: the set-up table's input mask, or,
// for a shader-model-4.0 vertex program run on the CPU, the streams its
// input signature finds in the declaration. Only the sixteen streams count.
MUINT32 RsInputSetup::InputMask() {
    RsPipeline& p = *m_poPipeline;
    if (p.Draw().bCpuVertex == 0) return p.pSetupTable->m_uiInputMask & kStreamMask;
    PipelineShaderState& st = p.oShader;
    if (st.m_poVertexSm4 == nullptr) {
        bool found = false;
        ShaderStore* store = m_poContextHolder->Store();
        NotifierC* o = store != nullptr ? store->FindVertexProgram(st.m_oVertexRecord.uiProgram, &found) : nullptr;
        if (o != nullptr) {
            Sm4Program* s = MNew<Sm4Program>();
            if (s != nullptr && !s->Parse(o->puiTokens, o->uiTokenBytes)) {
                delete s;
                s = nullptr;
            }
            st.m_poVertexSm4 = s;
        }
    }
    const NotifierB* d = st.m_poVertexDecl;
    if (st.m_poVertexSm4 == nullptr || d == nullptr) return 0;
    Sm4VertexElement e[NotifierA::kMaxElements];
    const MUINT32 n = d->uiElementCount < NotifierA::kMaxElements ? d->uiElementCount : NotifierA::kMaxElements;
    for (MUINT32 k = 0; k < n; ++k) {
        const MUINT32 w = d->aElements[k].uiPacked;
        e[k] = Sm4VertexElement{VertexElementBits::kStream.Get(w), VertexElementBits::kUsage.Get(w),
                                VertexElementBits::kUsageIndex.Get(w)};
    }
    return st.m_poVertexSm4->InputAttributeMask(e, n) & kStreamMask;
}

MBOOL RsInputSetup::BuildElements() {
    VertexFetchRecord& l = *m_poLayout;
    const DrawSetupRecord& s = *m_poStreamState;
    l.bCpuData = m_poContextHolder->ConfigWord(kCapCpuData) != 0 ? 1 : 0;
    l.uiElementCount = 0;
    const MUINT32 mask = InputMask();
    for (MUINT32 i = 0; i < VertexFetchRecord::kStreams; ++i) {
        if (!((mask >> i) & 1)) continue;
        StreamBinding* b = &m_aoStream[i];
        if (b->m_uiResidency == 0) {
            if (s.uiExtendedFlag != 0 || s.uiHardwareLevel < 6) return MFALSE;
            b = &m_oDefaultStream;
        }
        const MUINT32 n = l.uiElementCount;
        PackedElement& e = l.aElements[n];
        e = PackedElement{b,
                          kDefaultSurfaceAddress,
                          0,
                          0,
                          0,
                          static_cast<MUINT16>(b->m_uiFrequency),
                          static_cast<MUINT8>(i | ((b->m_uiFrequency >> 31) << 5))};
        e.uiStride = ElementStride(e);
        e.uiStride2 = ElementStride2(e, i);
        l.bCpuData |= b->m_uiResidency == 1 ? 1 : 0;
        // A buffer the engine cannot reach (a system-memory block with no
        // board address) is read by the CPU, as system placements are: the
        // engine must never be named an address that stands for none.
        if (l.bCpuData == 0 && (!b->GetAddress(0, &e.oAddress) || !Reachable(e.oAddress))) {
            e.oAddress = kDefaultSurfaceAddress;
            l.bCpuData = 1;
        }
        l.aucMap[i] = static_cast<MUINT8>(n);
        l.uiElementCount = n + 1;
    }
    m_uiFlags |= kElementsBuilt;
    return MTRUE;
}

// Starts, limits and extents are worked out in 64 bits: a start below the
// buffer raises the lowest index to the first vertex wholly inside it. Only
// a negative byte bias gives one: the stream offsets, first vertices and
// strides are unsigned, and the GL side always passes a bias of 0 (a buffer
// offset is the pointer's low 32 bits, so even (void*)-16 lies past the
// buffer, where the limit below stops it).
void RsInputSetup::ComputeElementRanges() {
    VertexFetchRecord& l = *m_poLayout;
    const DrawSetupRecord& s = *m_poStreamState;
    MUINT64 lowest = 0, highest = VertexFetchRecord::kNoHighest;
    for (MUINT32 k = 0; k < l.uiElementCount; ++k) {
        PackedElement& e = l.aElements[k];
        StreamBinding& b = *e.poBinding;
        const MUINT32 st = e.Stream();
        const MUINT64 extent = MUINT64{e.uiStride} * s.uiElementCount;
        b.m_uiExtent = static_cast<MUINT32>(extent < 0xFFFFFFFFu ? extent : 0xFFFFFFFFu);
        const MINT64 stride = ElementStride(e);
        MINT64 start;
        if (s.uiExtendedFlag == 0 && s.uiHardwareLevel > 5 && e.PerInstance())
            start = MINT64{s.auiStreamBytes[st]} + stride * s.StartInstance();
        else
            start =
                MINT64{s.auiStreamBytes[st]} + stride * (MINT64{s.auiStreamFirst[st]} + s.FirstVertex()) + s.ByteBias();
        MUINT64 limit = MUINT64{b.m_uiSize} + (b.m_uiType == 1 ? extent : 0);
        if (limit > kNoLimit) limit = kNoLimit;
        if (start > static_cast<MINT64>(limit)) start = static_cast<MINT64>(limit);
        e.iStart = static_cast<MINT32>(start < INT32_MIN ? INT32_MIN : start);
        if (e.uiStride == 0 || e.PerInstance()) continue;
        const MUINT64 u = e.uiStride;
        const MUINT64 lo = start < 0 ? (static_cast<MUINT64>(-start) + u - 1) / u : 0;
        // One past the last vertex whose elements lie wholly inside the
        // buffer: a vertex reads the bytes its declared elements span, not a
        // whole stride, so the last vertex of an interleaved array whose
        // elements start past the stream's first byte is still read (GL
        // draws every vertex whose attributes lie in the buffer). Without a
        // declared element a vertex is taken to fill its stride.
        const MUINT64 span = StreamSpan(st);
        const MUINT64 room = static_cast<MUINT64>(static_cast<MINT64>(limit) - start);
        const MUINT64 hi = span == 0 ? room / u : room < span ? 0 : (room - span) / u + 1;
        if (lo > lowest) lowest = lo;
        if (hi < highest) highest = hi;
    }
    l.uiLowest = static_cast<MUINT32>(lowest < 0xFFFFFFFFu ? lowest : 0xFFFFFFFFu);
    l.uiHighest = static_cast<MUINT32>(highest);
}

// D1 is the draw's start offset in bytes and D2 its start in indices; the
// render context's record has no D3 and D4.
void RsInputSetup::ComputeIndexOffset() {
    VertexFetchRecord& l = *m_poLayout;
    const DrawSetupRecord& s = *m_poStreamState;
    const MUINT64 o = MUINT64{s.StartWord()} * l.oIndex.m_uiStride + s.StartOffset();
    l.uiFirstIndexOffset = static_cast<MUINT32>(o < 0xFFFFFFFFu ? o : 0xFFFFFFFFu);
}

// The draw's primitive option bits are the draw record's fill mode (bits
// 0-1: 1 points, 2 lines) and shade mode (bits 2-3: 1 flat).
void RsInputSetup::BuildAssemblyControl() {
    VertexFetchRecord& l = *m_poLayout;
    const DrawSetupRecord& s = *m_poStreamState;
    const SetupTable& t = *m_poPipeline->pSetupTable;
    const MUINT32 pixelMode = m_poPipeline->oShader.m_uiPixelModeFlag;
    const MUINT32 p = (s.uiPrimitiveType & 15) < 15 ? s.uiPrimitiveType & 15 : 14;
    const MUINT32 fill = DrawSetupBits::kFill.Get(s.uiModeBits), shade = DrawSetupBits::kShade.Get(s.uiModeBits);
    MUINT8 c[3] = {0, 0, 0};
    l.abAssemblyFlag[1] = 0;
    if ((t.m_ucStageBits & RsSetupStage::kStageSeparateBack) == 0) {
        if (TriangleClass(p) && (fill == 1 || fill == 2)) c[2] = 4 | ((p == 9 || p == 10 || p == 13) ? 1 : 0);
    } else {
        c[2] = 1;
        const MUINT32 front = t.m_ucPrimModes & 3, back = (t.m_ucPrimModes >> 2) & 3;
        if (((p >= 6 && p <= 10) || p == 13) && (front == 1 || back == 1)) l.abAssemblyFlag[1] = 1;
    }
    c[0] = kAssemblyClass[pixelMode != 0 ? 5 : p];
    l.abAssemblyFlag[0] = 0;
    if ((t.m_ucStageBits & RsSetupStage::kStagePixelFlag) && (p == 7 || p == 8)) {
        c[0] = 3;
        l.abAssemblyFlag[0] = 1;
    }
    c[1] = static_cast<MUINT8>(((shade == 1 || p <= 1) ? 0x40 : 0) | (s.uiExtendedFlag != 0 ? 0x20 : 0));
    MUINT32 special = 5;
    if ((t.m_ucStageBits & (RsSetupStage::kStageSeparateBack | RsSetupStage::kStageBlockBias)) == 0 &&
        !((m_poPipeline->oShader.m_oVertexPrograms.m_ucFlags & 0x20) && (p == 2 || p == 3)))
        special = ((t.m_ucStageBits & RsSetupStage::kStageSpecial53) ? 2 : 0) |
                  ((t.m_ucStageBits & RsSetupStage::kStageSpecial54) ? 4 : 0);
    c[0] = static_cast<MUINT8>((c[0] & 0x0F) | special << 4);
    c[2] = static_cast<MUINT8>((c[2] & ~2u) | (pixelMode & 1) << 1);
    l.oPart.uiReg22Part = MUINT32{c[0]} | MUINT32{c[1]} << 8 | MUINT32{c[2]} << 16;
    l.oPart.uiDirty |= Group5Blocks::Flag(Group5Blocks::kReg22Part);
    l.oPart.uiInUse |= Group5Blocks::Flag(Group5Blocks::kReg22Part);
}

// ---- line pattern

MBOOL RsLinePatternSetup::Init(RsContextHolder* poHolder) {
    m_poContextHolder = poHolder;
    return poHolder != nullptr ? MTRUE : MFALSE;
}

MBOOL RsLinePatternSetup::Bind(RsPipeline* p, PixelSetupRecord* s, OutputSetupRecord* g) {
    if (p == nullptr) return MTRUE;
    if (p->Holder() == nullptr || s == nullptr || g == nullptr) return MFALSE;
    m_poPipeline = p;
    m_poContextHolder = p->Holder();
    s->Init(m_poContextHolder);
    g->Init();
    s->uiVersion = 0xFFFFFFFFu;
    m_uiFlags = kRebuild;
    return MTRUE;
}

MBOOL RsLinePatternSetup::Validate(RsPipeline* p, PixelSetupRecord* s, OutputSetupRecord* g) {
    if (p == nullptr || s == nullptr || g == nullptr) return MFALSE;
    m_poPipeline = p;
    if (p->InitValue() != m_uiPipelineSerial) m_uiFlags |= kPipelineChanged;
    m_uiPipelineSerial = p->InitValue();
    ++g->uiUseCount;
    const RasterGroup& r = *p->pRaster;
    const MUINT32 code = p->oSetup.FirstRecordCode();
    const bool lines = (code >= 100 && code <= 103) || RasterBits::kFill.Get(r.uiWord) == 2 ||
                       (RasterBits::kExt21NonZero.Get(r.uiWord) != 0 && RasterBits::kExtended21.Get(r.uiWord) == 2);
    if (((m_uiFlags & kRebuild) || (s->uiVersion & 3)) && lines) {
        g->oPart.uiRegEE = (s->uiBits & 1) ? s->PatternWord() : kDisabledPattern;
        g->oPart.uiDirty |= Group1Blocks::Flag(Group1Blocks::kRegEE);
        g->oPart.uiInUse |= Group1Blocks::Flag(Group1Blocks::kRegEE);
    }
    if (p->pAux == nullptr) return MFALSE;
    g->oPart.oSyncSurfaceA = p->pAux->aoSurface[0];
    g->oPart.oSyncSurfaceB = p->pAux->aoSurface[1];
    m_uiFlags = 0;
    return MTRUE;
}
