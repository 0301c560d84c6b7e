// The draw packet builder's hardware path: batching, the passes' state and
// the draw packets of each batch, and the stamps after the draw.
#include "WDDM/Draw/RsDrawPacketBuilder.h"

#include <string.h>

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Draw/RsDrawEngine.h"
#include "WDDM/RsCommandStream.h"
#include "WDDM/RsStateEmitter.h"
#include "shader/pipeline/DrawRoutines.h"

namespace B5 = Group5Blocks;

namespace {
// Vertices a continued primitive takes over from the batch before.
MUINT32 Overlap(MUINT32 t, bool bFanConversion) {
    if (t == 6 || t == 7 || t == 8 || t == 10 || t == 13) return bFanConversion ? 0 : 2;
    return (t == 3 || t == 4) ? 1 : 0;
}

// The smallest and largest of n indices of one size that lie one after
// another (a loop the compiler can widen: the common case of a batch that
// fits the store costs one pass over its indices).
template <class T>
void IndexBounds(const MUINT8* p, MUINT32 n, MUINT32* puiLow, MUINT32* puiHigh) {
    T lo = static_cast<T>(~T(0)), hi = 0;
    for (MUINT32 i = 0; i < n; ++i) {
        T v;
        memcpy(&v, p + size_t{i} * sizeof(T), sizeof(T));
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    *puiLow = lo;
    *puiHigh = hi;
}
}  // namespace

RsDrawPacketBuilder::~RsDrawPacketBuilder() {
    if (m_pbMarkTable != nullptr) g_poAllocator->Free(m_pbMarkTable);
    m_pbMarkTable = nullptr;
    for (RsDrawResource*& b : apOutput) {
        RsDrawResource::Drop(b);
        b = nullptr;
    }
    DropStores(poLinkStore, apRetiredLinkStores);
    DropStores(poPixelLinkStore, apRetiredPixelLinkStores);
    m_oExtra.FreeStorage();
}

bool RsDrawPacketBuilder::IsLevel6() const {
    return ConfigWord(RsDeviceConfig::kHardwareLevel) >= 6 && ConfigWord(RsDeviceConfig::kExtendedConstants) == 0;
}

RsPipeline* RsDrawPacketBuilder::Pipeline() const {
    return m_poDrawEngine != nullptr ? m_poDrawEngine->CurrentPipeline() : nullptr;
}

MBOOL RsDrawPacketBuilder::Init(RsContextHolder* poHolder, StreamWriterSubclass* poEngine, RsStateEmitter* poWriter,
                                RsDrawEngine* poDrawEngine, RsDeviceConfig* poConfig) {
    if (poHolder == nullptr || poEngine == nullptr || poWriter == nullptr || poDrawEngine == nullptr ||
        poConfig == nullptr)
        return MFALSE;
    m_poHolder = poHolder;
    m_poEngine = poEngine;
    m_poWriter = poWriter;
    m_poDrawEngine = poDrawEngine;
    m_poConfig = poConfig;
    const bool ext = ConfigWord(RsDeviceConfig::kExtendedConstants) != 0;
    const MUINT32 mark = ConfigWord(RsDeviceConfig::kMarkParameter);
    MUINT32 count = ConfigWord(RsDeviceConfig::kMarkCount);
    if (count != 0) {
        if (ext && mark == 0) return MFALSE;
        if (ext && mark > 8) count /= 2;
        const MUINT32 pool = (ext && mark < 5) ? 0 : 2;
        const MUINT64 bytes = MUINT64(count) * 12;
        m_pbMarkTable =
            bytes <= 0xFFFFFFFFull
                ? static_cast<MUINT8*>(g_poAllocator->AllocTagged(static_cast<MUINT32>(bytes), pool, kRenderPoolTag))
                : nullptr;
        if (m_pbMarkTable == nullptr) return MFALSE;
        m_uiMarkCount = count;
    }
    if (!IsLevel6()) return MTRUE;
    static constexpr MUINT32 kPools[3] = {5, 1, 1};
    for (MUINT32 i = 0; i < 3; ++i) {
        apOutput[i] = poHolder->Device()->CreateVec4Store(kOutputBufferBytes, kPools[i]);
        if (apOutput[i] == nullptr) break;
    }
    // The link store of the vertex sets is made with the vertex store, for
    // the sets of up to 8 slots; one that cannot be made now is made when
    // a set first needs it, or that set's draws are refused.
    if (apOutput[2] != nullptr) LinkStore(8);
    if (apOutput[2] == nullptr || !m_oCpu.Init(static_cast<CpuBatchTarget*>(this))) {
        g_poAllocator->Free(m_pbMarkTable);
        m_pbMarkTable = nullptr;
        m_uiMarkCount = 0;
        for (RsDrawResource*& b : apOutput) {
            RsDrawResource::Drop(b);
            b = nullptr;
        }
        RsDrawResource::Drop(poLinkStore);
        poLinkStore = nullptr;
        uiLinkSlots = 0;
        return MFALSE;
    }
    return MTRUE;
}

RsDrawResource* RsDrawPacketBuilder::VertexStore() {
    if (apOutput[0] == nullptr && m_poHolder != nullptr && m_poHolder->Device() != nullptr) {
        apOutput[0] = m_poHolder->Device()->CreateVec4Store(kOutputBufferBytes, 5);
        if (apOutput[0] != nullptr) LinkStore(8);
    }
    return apOutput[0];
}

// A store of `bytes` in place of rpStore, which is kept among the retired
// ones while draws already queued may still read it; nothing when the
// retired slots are full or no memory is left.
template <size_t N>
RsDrawResource* RsDrawPacketBuilder::ReplaceStore(RsDrawResource*& rpStore, RsDrawResource* (&apRetired)[N],
                                                  MUINT32 bytes) {
    RsDrawResource* s = m_poHolder->Device()->CreateVec4Store(bytes, 5);
    if (s == nullptr) return nullptr;
    if (rpStore != nullptr) {
        MUINT32 i = 0;
        while (i < N && apRetired[i] != nullptr) ++i;
        if (i == N) {
            RsDrawResource::Drop(s);
            return nullptr;
        }
        apRetired[i] = rpStore;
    }
    rpStore = s;
    return s;
}

template <size_t N>
void RsDrawPacketBuilder::DropStores(RsDrawResource*& rpStore, RsDrawResource* (&apRetired)[N]) {
    RsDrawResource::Drop(rpStore);
    rpStore = nullptr;
    for (RsDrawResource*& b : apRetired) {
        RsDrawResource::Drop(b);
        b = nullptr;
    }
}

RsDrawResource* RsDrawPacketBuilder::LinkStore(MUINT32 uiSlots) {
    // A set's slots are numbered below 128.
    if (uiSlots == 0 || uiSlots > 128) return nullptr;
    if (poLinkStore != nullptr && uiSlots <= uiLinkSlots) return poLinkStore;
    if (m_poHolder == nullptr || m_poHolder->Device() == nullptr) return nullptr;
    // Grown by doubling from 8 slots, so that few stores are ever replaced.
    MUINT32 slots = uiLinkSlots != 0 ? uiLinkSlots : 8;
    while (slots < uiSlots) slots *= 2;
    static_assert(MUINT64(kStoreVertices) * 128 * 16 <= 0xFFFFFFFFull);
    // Four doublings from 8 reach 128: a fifth replacement cannot happen.
    RsDrawResource* s = ReplaceStore(poLinkStore, apRetiredLinkStores, kStoreVertices * slots * 16);
    if (s != nullptr) uiLinkSlots = slots;
    return s;
}

RsDrawResource* RsDrawPacketBuilder::PixelLinkStore(MUINT64 ullBytes) {
    if (ullBytes > kPixelLinkMostBytes) return nullptr;
    if (poPixelLinkStore != nullptr && ullBytes <= ullPixelLinkBytes) return poPixelLinkStore;
    if (m_poHolder == nullptr || m_poHolder->Device() == nullptr) return nullptr;
    MUINT64 bytes = ullPixelLinkBytes != 0 ? ullPixelLinkBytes : kPixelLinkFirstBytes;
    while (bytes < ullBytes) bytes *= 2;
    static_assert(kPixelLinkMostBytes <= 0xFFFFFFFFull && (kPixelLinkMostBytes >> 6) == kPixelLinkFirstBytes);
    // Six doublings reach the largest store: a seventh replacement cannot
    // happen.
    RsDrawResource* s = ReplaceStore(poPixelLinkStore, apRetiredPixelLinkStores, static_cast<MUINT32>(bytes));
    if (s != nullptr) ullPixelLinkBytes = bytes;
    return s;
}

// ---------------------------------------------------------------------------
// Packets, reservations, resources

bool RsDrawPacketBuilder::WritePacket(MUINT32 uiHeader, const MUINT32* puiData, MUINT32 uiCount) {
    StreamWriterSubclass& w = *m_poEngine;
    const bool counted = w.IsCounting();
    if (!w.Room(uiCount + 1 + (counted ? 1 : 0))) return false;
    MUINT32* p = w.m_puiWrite;
    // The packet start as the writer's relocations count from it: the
    // count dword, or the dword before the header.
    w.m_puiPacketStart = p;
    if (counted)
        *p++ = uiCount;
    else
        w.m_puiPacketStart = p - 1;
    *p++ = uiHeader;
    for (MUINT32 i = 0; i < uiCount; ++i) *p++ = puiData[i];
    w.m_puiWrite = p;
    return true;
}

MBOOL RsDrawPacketBuilder::Reserve(MUINT32 uiDwords, MUINT32 uiExtra, MUINT32 uiProgramWord) {
    const MUINT32 need = uiDwords + (ConfigWord(RsDeviceConfig::kExtraState) != 0 ? uiExtra : 0);
    m_poWriter->Reserve(need, 0, 0);
    if (!m_poEngine->HasBuffer() || m_poEngine->FreeDwords() < need) return MFALSE;
    this->uiProgramWord = uiProgramWord;
    return MTRUE;
}

MBOOL RsDrawPacketBuilder::AddExtraResource(RsDrawResource* r, MUINT32 bKeep) {
    return r != nullptr ? m_oExtra.Append(ExtraResource{r, bKeep}) : MFALSE;
}

MBOOL RsDrawPacketBuilder::BeginExtraResources() {
    bool flush = false;
    for (ExtraResource& e : m_oExtra) flush |= e.poResource->NotifyUse(kUseBegin) != 0;
    if (flush) m_poEngine->FlushNow(1);
    return MTRUE;
}

void RsDrawPacketBuilder::EndExtraResources() {
    for (ExtraResource& e : m_oExtra) e.poResource->NotifyUse(e.bKeep ? kUseEndKeep : kUseEnd);
    m_oExtra.Clear();
}

void RsDrawPacketBuilder::CountMainPassState() {
    const DrawRecord& d = m_oRecord;
    const MUINT32 M = d.uiPassCount, f = d.uiFirstPass;
    auiStateSize[0] = auiStateSize[1] = auiPatchCount[0] = 0;
    if (M == 0) return;
    const MUINT32 t = d.uiType;
    const MUINT32 k = d.bRecordMode ? 7 : (t == 4 || t == 7 || t == 8 || t == 13) ? 8 : 3;
    const MUINT32 x = d.bRecordMode ? 3 : 0;
    MUINT32 size = 16 * M + k * M, extra = x * M;
    for (MUINT32 i = f; i < f + M; ++i) {
        size += m_poDrawEngine->GetPassStateSize(i) + m_poDrawEngine->GetPassStreamsSize(i);
        extra += m_poDrawEngine->GetPassExtraSize(i);
        auiPatchCount[0] += m_poDrawEngine->GetPassPatchCount(i);
    }
    auiStateSize[0] = size;
    auiStateSize[1] = extra;
}

void RsDrawPacketBuilder::CountOutputPassState(MUINT32 bIndexedOutputPass) {
    const DrawRecord& d = m_oRecord;
    RsPipeline* p = Pipeline();
    const MUINT32 P = p != nullptr ? p->Draw().uiOutputPassCount : 0;
    MUINT32 k, x;
    if (d.uiPassCount != 0) {
        k = 3;
        x = bIndexedOutputPass ? 2 : 0;
    } else {
        const MUINT32 t = d.uiType;
        k = d.bRecordMode ? 7 : (t == 4 || t == 7 || t == 8 || t == 13) ? 8 : 3;
        x = d.bRecordMode ? 3 : 0;
    }
    MUINT32 size = 16 * P + 12 + k * P, extra = x * P;
    auiPatchCount[1] = 0;
    for (MUINT32 i = 0; i < P; ++i) {
        size += m_poDrawEngine->GetPassStateSize(i) + m_poDrawEngine->GetPassStreamsSize(i);
        extra += m_poDrawEngine->GetPassExtraSize(i);
        auiPatchCount[1] += m_poDrawEngine->GetPassPatchCount(i);
    }
    auiStateSize[2] = size;
    auiStateSize[3] = extra;
}

// ---------------------------------------------------------------------------
// Batches

MUINT32 RsDrawPacketBuilder::DwordLimit(bool bHalve, MUINT32 uiKeep) const {
    MUINT32 free = m_poEngine->FreeDwords();
    free = free > uiKeep ? free - uiKeep : 0;
    if (bHalve) free /= 2;
    return free < kMinDwordLimit ? kMinDwordLimit : free;
}

MUINT32 RsDrawPacketBuilder::StoreFit(MUINT32 n, MUINT32* puiRepeats) const {
    const DrawRecord& d = m_oRecord;
    const MUINT32 size = d.uiIndexSize;
    *puiRepeats = 0;
    if (size != 1 && size != 2 && size != 4) return n;
    if (pbIndexCursor == nullptr || uiCapacity == kUnlimited || uiCapacity == 0) return n;
    const MUINT8* first = d.pbIndexFirst;
    const MUINT8* last = d.pbIndexLast;
    const auto read = [&](const MUINT8* at) { return at >= first && at <= last ? ReadDrawIndex(at, size) : 0u; };
    // The indices a continued primitive takes over from the batch before
    // (the rewriter repeats them ahead of the batch's own), as it will copy
    // them: a fresh start after a restart index repeats none.
    const bool continued = pbIndexCursor != d.pbIndexData && bRewritten != 0 && oClientIndices.m_uiFreshStart == 0;
    const MUINT32 r = continued ? Overlap(d.uiType, d.bFanConversion != 0) : 0;
    *puiRepeats = r;
    if (n <= r) return n;
    MUINT32 lo = 0xFFFFFFFFu, hi = 0;
    if (r >= 1) lo = hi = read(oClientIndices.m_pFirstSaved);
    if (r == 2) {
        const MUINT32 v = read(oClientIndices.m_pSecondSaved);
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
    }
    if (r != 0 && hi - lo >= uiCapacity) return 0;
    const MUINT32 reads = n - r;
    const MUINT8* c = pbIndexCursor;
    if (c >= first && c <= last && MUINT64(last - c) / size + 1 >= reads) {
        MUINT32 a = 0, b = 0;
        if (size == 1)
            IndexBounds<MUINT8>(c, reads, &a, &b);
        else if (size == 2)
            IndexBounds<MUINT16>(c, reads, &a, &b);
        else
            IndexBounds<MUINT32>(c, reads, &a, &b);
        a = a < lo ? a : lo;
        b = b > hi ? b : hi;
        if (b - a < uiCapacity) return n;
    }
    // Too wide (or partly outside the index data, read as 0 as the copy
    // does): the count of entries up to the first index that would take
    // the batch's span past the store. On a level-6 device the copy ends
    // at a restart index, so the indices after one are no part of it.
    const bool restart = IsLevel6() && size != 1;
    const MUINT32 restartValue = size == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    for (MUINT32 j = 0; j < reads; ++j) {
        const MUINT32 v = read(c + MUINT64(j) * size);
        if (restart && v == restartValue) return n;
        const MUINT32 l = v < lo ? v : lo, h = v > hi ? v : hi;
        if (h - l >= uiCapacity) return r + j;
        lo = l;
        hi = h;
    }
    return n;
}

MUINT32 RsDrawPacketBuilder::PrimitiveCut(const PipelineDrawInfo& info) const {
    const DrawRecord& d = m_oRecord;
    // Sub-draws are sized by their records; a fan drawn as a triangle list
    // from its centre counts its batches in list elements.
    if (info.bPixelPassesLinked == 0 || d.uiSubDrawCount != 0 || d.bFanConversion) return 0;
    // A triangle strip, of any source: one triangle a batch, the two
    // vertices it takes over and its own (an odd triangle keeps GL's
    // winding: bOddTriangle).
    if (d.uiType == 6) return 3;
    // Line strips and loops: a segment a batch, the vertex each takes over
    // and its own; a range loop's last batch also closes it
    // (EmitLineStripTail). The board starts the stipple's count anew with
    // each batch, and its pattern word (0xEE) holds the pattern and the
    // repeat factor only, no position to start a batch at: a stippled
    // strip or loop stays whole, so that its pattern runs on from segment
    // to segment. A loop of indices or of vertices the CPU fetches is
    // closed by no packet of its own; it stays whole as well.
    if (d.uiType == 3 || d.uiType == 4) {
        const OutputSetupRecord* g = m_poDrawEngine->OutputSetup();
        const bool stippled = g == nullptr || (g->oPart.uiRegEE >> 16) != 0xFFFFu;
        return stippled || (d.uiType == 4 && !RangeDraw()) ? 0 : 2;
    }
    return OnePrimitive(d.uiType);
}

void RsDrawPacketBuilder::ComputeBatch(MUINT32 bUnlimited, MUINT32 uiDwordLimit, MUINT32 bFit) {
    const DrawRecord& d = m_oRecord;
    const MUINT32 c = BatchElements(), t = d.uiType;
    const bool main = d.uiPassCount != 0, sub = uiSubDrawCount != 0;
    MUINT32 p = main ? (sub ? 3 * uiSubDrawCount : (0u - c) & 3) : 0;
    if (!main && bUnlimited) {
        uiBatchCount = c;
        uiPadding = 0;
        uiIndexDwords = 0;
        return;
    }
    const MUINT32 limit = bUnlimited ? 0x7FFFFFFF : uiDwordLimit;
    // Dwords per element, in quarters.
    MUINT32 f4 = 0;
    if (d.bCpuFetch)
        f4 = 4 * d.uiVertexDwords;
    else
        f4 = d.uiIndexSize == 4 ? 4 : d.uiIndexSize == 0 ? 0 : 2;
    if (bFit) {
        const MUINT32 factor = d.uiIndexSize == 4 ? 1 : 2;
        const MUINT64 elements = (MUINT64(limit) * factor) & ~MUINT64(3);
        const MUINT64 room = elements > p ? elements - p : 0;
        uiBatchCount = static_cast<MUINT32>(room < c ? room : c);
        uiPadding = p;
        uiIndexDwords = (uiBatchCount + uiPadding) / factor;
        return;
    }
    const MUINT64 need = (MUINT64(c) + p) * f4 + f4;
    const bool overDwords = !bUnlimited && need > MUINT64(limit) * 4;
    const bool overCapacity = main && uiCapacity != kUnlimited && MUINT64(c) + p > uiCapacity;
    // A count rounded down so that the batch ends on a primitive.
    const auto whole = [&](MUINT64 m) -> MUINT64 {
        switch (t) {
        case 2:
        case 6:
        case 10:
        case 11:
        case 14: return m & ~MUINT64(1);
        case 5:
        case 12: return m - m % 3;
        case 9: return m & ~MUINT64(3);
        case 4: return RangeDraw() ? (m > 4 ? m - 4 : 0) : (m > 1 ? m - 1 : 0);
        default: return m;
        }
    };
    MUINT32 n = c;
    bool cut = false;
    if (overDwords || overCapacity) {
        cut = true;
        MUINT64 m = uiCapacity;
        if (overDwords && f4 != 0) {
            const MUINT64 fit = ((MUINT64(limit) * 4 / f4) & ~MUINT64(3));
            if (fit < m) m = fit;
        }
        if (sub && main && oRoutines.pfnSubDrawFit != nullptr)
            m = oRoutines.pfnSubDrawFit(*this, static_cast<MUINT32>(m));
        m = m > p ? m - p : 0;
        m = whole(m);
        n = static_cast<MUINT32>(m < c ? m : c);
    }
    // The main passes write the batch's vertices into the store by their
    // number from the lowest index the batch names: a batch whose indices
    // span more vertices than the store holds ends before the index that
    // would take it past. A single primitive wider than the store cannot be
    // cut so: its batch stays as it is, and the board refuses it.
    if (HwIndexed() && main && !sub && uiCapacity != kUnlimited) {
        MUINT32 repeats = 0;
        const MUINT32 k = StoreFit(n, &repeats);
        if (k < n) {
            const MUINT32 m = static_cast<MUINT32>(whole(k));
            if (m > repeats && m >= MinimumCount(t)) {
                n = m;
                cut = true;
            }
        }
    }
    uiBatchCount = n;
    if (main && !sub) p = (0u - n) & 3;
    if (t == 4 && main && !cut) p = (p + 3) & 3;
    uiPadding = p;
    uiIndexDwords = static_cast<MUINT32>(((MUINT64(uiBatchCount) + uiPadding) * f4 + 2) / 4);
}

void RsDrawPacketBuilder::ComputeFanBatch(MUINT32 uiDwordLimit) {
    const DrawRecord& d = m_oRecord;
    const MUINT32 c = BatchElements(), dw = d.uiVertexDwords != 0 ? d.uiVertexDwords : 1;
    const bool main = d.uiPassCount != 0;
    MUINT32 p = main ? (0u - c) & 3 : 0;
    MUINT32 count = c;
    if (MUINT64(dw) * (c + p + 1) > uiDwordLimit || (main && uiCapacity != kUnlimited && MUINT64(c) + p > uiCapacity)) {
        if (d.uiType == 7 || d.uiType == 8) {
            const MUINT32 n = ((uiDwordLimit / dw) & ~3u) * dw / (3 * dw);
            MUINT64 cap = uiCapacity == kUnlimited ? c : (uiCapacity > p ? uiCapacity - p : 0);
            cap -= cap % 3;
            MUINT64 m = MUINT64(3) * n;
            if (c < m) m = c;
            if (cap < m) m = cap;
            count = static_cast<MUINT32>(m);
            p = main ? (0u - count) & 3 : 0;
        }
    }
    uiBatchCount = count;
    uiPadding = p;
    uiIndexDwords = dw * (count + p);
}

void RsDrawPacketBuilder::RewindPartialPrimitive() {
    const MUINT32 t = m_oRecord.uiType, c = uiBatchCount;
    MUINT32 back = 0;
    // A strip cut a triangle a batch ends each batch on a whole triangle
    // and draws an odd one in its own winding (bOddTriangle).
    if (t == 6 && uiElementLimit == 3) return;
    if (t == 2 || t == 6 || t == 10 || t == 11 || t == 14)
        back = c & 1;
    else if (t == 5 || t == 12)
        back = c % 3;
    else if (t == 9)
        back = c % 4;
    if (back == 0 || pbIndexCursor == nullptr) return;
    pbIndexCursor -= back * (m_oRecord.uiIndexSize != 0 ? m_oRecord.uiIndexSize : 2);
    uiBatchCount -= back;
}

// ---------------------------------------------------------------------------
// Main passes

// The last batch of a type-4 range draw: its k vertices from the batch
// start (which a continued batch already moved back over the vertex it takes
// over), as a range of whole groups of four, then the last k mod 4 vertex
// numbers padded with vertex 0, which closes the strip.
void RsDrawPacketBuilder::EmitLineStripTail() {
    const MUINT32 from = PacketStart();
    const MUINT32 k = uiBatchCount;
    const MUINT32 flag = m_oRecord.bFetchFlag ? MUINT32(kPacketFetchFlag) : 0u;
    if (k > 3) {
        const MUINT32 r[2] = {from, from + k - k % 4};
        WritePacket(kPacketRange | flag, r, 2);
    }
    MUINT32 v[4] = {0, 0, 0, 0};
    for (MUINT32 i = 0; i < k % 4; ++i) v[i] = from + k - k % 4 + i;
    WritePacket(kPacketVertices | flag, v, 4);
}

void RsDrawPacketBuilder::OddStripTriangle(MUINT32 s, MUINT32 uiHeader) {
    const MUINT32 list[4] = {s, s, s + 1, s + 2};
    WritePacket(kPacketVertices | uiHeader, list, 4);
}

void RsDrawPacketBuilder::ContinuedFan(MUINT32 uiCentre, MUINT32 s, MUINT32 c, MUINT32 uiHeader) {
    const auto rim = [&](MUINT32 k) { return s + (k < c ? k : c - 1); };
    const MUINT32 list[4] = {uiCentre, rim(1), rim(2), rim(3)};
    WritePacket(kPacketVertices | uiHeader, list, 4);
    if (c > 4) {
        const MUINT32 r[2] = {s + 4, s + c};
        WritePacket(kPacketRange | uiHeader, r, 2);
    }
}

void RsDrawPacketBuilder::EmitMainPasses(MUINT32 f, MUINT32 M, MUINT32 a) {
    DrawRecord& d = m_oRecord;
    if (d.bCpuFetch) {
        // The streams read the batch's block of CPU-fetched vertices.
        const MUINT32 N = uiBatchCount + uiPadding;
        for (MUINT32 i = 0; i < d.uiStreamCount; ++i) {
            DrawStream& s = d.aStreams[i];
            s.oBatch = oBatchData.Plus(s.uiInputOffset * 4 * N);
        }
    }
    SetPassSetting(PassCount(M));
    const MUINT32 flag = d.bFetchFlag ? kDrawFlagOn : kDrawFlagOff;
    const MUINT32 header = d.bFetchFlag ? MUINT32(kPacketFetchFlag) : 0u;
    bool first = true;
    for (MUINT32 i = 0; i < M; ++i) {
        if (M > 1 && ConfigWord(RsDeviceConfig::kMultiPass) == 0 && f == 0 && i + 1 != M) continue;
        m_poWriter->BeginPass(a, i, M);
        m_poDrawEngine->BindPassInputs(f + i, d.bCpuFetch, 0, first ? 1 : 0);
        first = false;
        m_poDrawEngine->EmitPassStreams(m_poEngine, f + i, 0);
        m_poDrawEngine->EmitPrimitiveSetup(m_poEngine, f + i, d.uiType);
        const MUINT32 s = PacketStart(), n = uiBatchCount + uiPadding, t = d.uiType;
        if (!HwIndexed() && uiSubDrawCount == 0) {
            if (t == 4 && uiRemaining == 0) {
                EmitLineStripTail();
            } else if ((t == 7 || t == 8 || t == 13) && bContinuedBatch != 0) {
                // A fan or polygon continued in a new batch: the batch starts
                // with the two vertices of the last batch's final triangle,
                // so the list names the centre (the draw's first vertex) and
                // the next three rim vertices from the last one drawn, and a
                // range packet right after it continues the fan. A batch of
                // fewer vertices repeats its last one, a triangle of no area.
                // A CPU-fetched batch holds the centre as its block's first
                // vertex (CopyVertices).
                ContinuedFan(d.bCpuFetch ? s : m_oRecord.uiFirstElement, s, uiBatchCount, header);
            } else if (bOddTriangle != 0) {
                // Passes that draw the triangle name it so; main passes that
                // fill the store for the output passes name the same three
                // vertices, which the store holds by their number from the
                // batch's first.
                OddStripTriangle(s, header);
            } else if (t == 7 || t == 8 || t == 13) {
                // A fan or polygon drawn whole: one range whose first vertex
                // is the centre.
                const MUINT32 r[2] = {s, s + uiBatchCount};
                WritePacket(kPacketRange | header, r, 2);
            } else {
                // A range ends with the batch, CPU-fetched or not: the
                // padding is room in the command buffer's index and vertex
                // blocks, and its zeroed vertices past the batch are no part
                // of the draw (drawn, they would add primitives).
                const MUINT32 r[2] = {s, s + uiBatchCount};
                WritePacket(kPacketRange | header, r, 2);
            }
        } else if (oRoutines.pfnMain != nullptr) {
            oRoutines.pfnMain(*this, 0, f + i, i + 1 == M, n, flag);
        }
        m_poWriter->EndPass(i, M);
    }
}

// ---------------------------------------------------------------------------
// The hardware path

void RsDrawPacketBuilder::ContinuePrimitives() {
    // After a restart index the next batch starts a new primitive.
    const bool fresh = bRewritten != 0 && oClientIndices.m_uiFreshStart != 0;
    const MUINT32 o = fresh ? 0 : Overlap(m_oRecord.uiType, m_oRecord.bFanConversion != 0);
    uiRemaining += o;
    if (AdvancesBatchStart()) uiBatchStart -= o;
    // A CPU-fetched indexed batch reads its indices at the cursor: it reads
    // the ones it takes over again.
    if (m_oRecord.bCpuFetch && m_oRecord.bRecordMode && m_oRecord.uiIndexSize != 0 && pbIndexCursor != nullptr)
        pbIndexCursor -= MUINT64(o) * m_oRecord.uiIndexSize;
}

MBOOL RsDrawPacketBuilder::RebaseOutputIndices() {
    const MUINT32 total = uiBatchCount + uiPadding;
    if (puiBatchBlock == nullptr || total == 0 || uiSubDrawCount != 0) return MTRUE;
    const bool wide = m_oRecord.uiIndexSize == 4;
    const MUINT32* in = puiBatchBlock;
    const auto at = [&](MUINT32 i) { return wide ? in[i] : (in[i / 2] >> (16 * (i & 1))) & 0xFFFF; };
    // The lowest vertex the main passes' packet names (its padding repeats
    // the batch's last index).
    MUINT32 lowest = 0xFFFFFFFFu;
    for (MUINT32 i = 0; i < total; ++i) lowest = at(i) < lowest ? at(i) : lowest;
    if (lowest == 0 || lowest == 0xFFFFFFFFu) return MTRUE;
    const MUINT32 dwords = wide ? total : (total + 1) / 2;
    // The copy goes into the buffer that holds the batch's indices (the
    // batch's dword limit is halved to leave it room): a buffer submitted
    // now would leave the batch's packets naming memory reused after it.
    if (m_poEngine->FreeDwords() < dwords + 2) return MFALSE;
    SurfaceAddress a = kDefaultSurfaceAddress;
    MUINT32* out = DrawRoutines::OpenDataBlock(*this, dwords, &a);
    if (out == nullptr) return MFALSE;
    memset(out, 0, 4 * size_t{dwords});
    // The half of a last dword past the batch repeats its last index.
    for (MUINT32 i = 0; i < (wide ? total : 2 * dwords); ++i) {
        const MUINT32 v = at(i < total ? i : total - 1) - lowest;
        if (wide)
            out[i] = v;
        else
            out[i / 2] |= (v & 0xFFFF) << (16 * (i & 1));
    }
    oOutputIndices = a;
    bRebasedOutput = 1;
    return MTRUE;
}

MBOOL RsDrawPacketBuilder::PlaceBatchData(MUINT32 bIndexedOutputPass) {
    DrawRecord& d = m_oRecord;
    bRebasedOutput = 0;
    if (d.bCpuFetch) return d.bFanConversion ? CopyVerticesStrided() : CopyVertices();
    if (HwIndexed()) {
        bRewritten = 0;
        puiBatchBlock = nullptr;
        if (oRoutines.pfnIndexCopy != nullptr && !oRoutines.pfnIndexCopy(*this)) return MFALSE;
        // The rewriters counted what they read, a skipped restart index too.
        // The last batch drops a trailing partial primitive; an earlier one
        // gives its indices back (list types, and strips of types 6 and 10)
        // for the next batch to read again: the submitter resumes where the
        // cursor now stands.
        // A triangle strip's batch of an odd count ends on a whole triangle:
        // only one the strip continues after gives its last index back, so
        // that the next batch starts on the first one's winding. The last
        // batch keeps it (GL draws every triangle of the strip).
        const bool triangleStrip = m_oRecord.uiType == 6;
        if (bRewritten != 0) {
            const MUINT32 before = uiBatchCount;
            if (bIndexedOutputPass && !(triangleStrip && oClientIndices.m_uiRemaining == 0)) RewindPartialPrimitive();
            const MUINT32 back = oClientIndices.m_uiRemaining != 0 ? before - uiBatchCount : 0;
            uiRemaining = oClientIndices.m_uiRemaining + back;
            if (back != 0) {
                const MUINT32 w = m_oRecord.uiIndexSize != 0 ? m_oRecord.uiIndexSize : 2;
                const bool strip = m_oRecord.uiType == 6 || m_oRecord.uiType == 10;
                oClientIndices.m_pSource = pbIndexCursor;
                oClientIndices.m_pFirstSaved = strip ? pbIndexCursor - 2 * w : pbIndexCursor;
                oClientIndices.m_pSecondSaved = strip ? pbIndexCursor - w : pbIndexCursor + w;
            }
            return MTRUE;
        }
        const MUINT32 copied = uiBatchCount;
        if (bIndexedOutputPass && !(triangleStrip && copied >= uiRemaining)) RewindPartialPrimitive();
        // The last batch drops an incomplete trailing primitive; an earlier
        // one leaves it to the next batch.
        uiRemaining -= copied >= uiRemaining ? uiRemaining : uiBatchCount;
        return MTRUE;
    }
    uiRemaining -= uiBatchCount;
    return MTRUE;
}

void RsDrawPacketBuilder::StampAfterDraw(RsPipeline* p) {
    if (p == nullptr) return;
    const MUINT64 tag = m_poEngine->GetNextTag();
    if (ConfigWord(RsDeviceConfig::kExtraState) == 0)
        for (const RsPipeline::ReferencedResource& e : p->oResources) e.poResource->StampTag(tag, e.bWritten, 1);
    const DrawRecord& d = m_oRecord;
    for (MUINT32 i = 0; i < d.uiStreamCount; ++i) {
        RsDrawResource* b = d.aStreams[i].Buffer();
        if (b != nullptr && b->GetMemoryKind() != 1) b->StampTag(tag, 0, 1);
    }
}

MBOOL RsDrawPacketBuilder::DrawHardware() {
    DrawRecord& d = m_oRecord;
    RsPipeline* p = Pipeline();
    if (p == nullptr) return MFALSE;
    if (d.uiCount < MinimumCount(d.uiType)) return MTRUE;
    bCpuPath = 0;
    if (d.bPreTransform) TakeCpuDrawState(p);
    BeginExtraResources();
    const PipelineDrawInfo& info = p->Draw();
    const bool main = d.uiPassCount != 0;
    const MUINT32 mode = info.uiOutputMode;
    const MUINT32 indexedOutputPass = (HwIndexed() && main && mode != 1 && mode != 2 && m_uiMarkCount != 0) ? 1 : 0;
    const bool vertexOutput = info.bHasVertexOutputRecord && info.uiVertexOutputCount != 0;
    uiCapacity = main && info.uiVertexOutputCount != 0
                     ? (info.uiVertexOutputBytes / (16 * info.uiVertexOutputCount + 4)) & ~63u
                     : kUnlimited;
    if (main && info.uiVertexOutputCount == 0) uiCapacity = kUnlimited;
    uiElementLimit = PrimitiveCut(info);
    CountMainPassState();
    CountOutputPassState(indexedOutputPass);
    SelectRoutines(indexedOutputPass);
    GsEmulator* gs = m_poHolder->Emulator();
    if (gs != nullptr) gs->MapStreamOutputBuffers(d.uiType);
    bool ok = true;
    for (d.uiInstance = d.uiFirstInstance; ok && d.uiInstance < d.uiInstanceCount; ++d.uiInstance) {
        uiRemaining = d.uiCount;
        uiBatchStart = d.uiFirstElement;
        uiSubDraw = 0;
        uiSubDrawCount = d.uiSubDrawCount;
        pbIndexCursor = d.pbIndexData;
        // What an earlier draw's index rewriter left says nothing of this one.
        bRewritten = 0;
        uiStripTriangle = 0;
        bool firstBatch = true;
        while (ok && uiRemaining > 0) {
            bContinuedBatch = firstBatch ? 0 : 1;
            if (!firstBatch) ContinuePrimitives();
            // A batch's indices or vertices lie in the command buffer, and
            // its passes' packets name them by address: a buffer submitted
            // between the two leaves the packets naming memory that the next
            // buffer overwrites. So the room for the passes' state (and, for
            // indices, their patches and runs) is made before the data is
            // placed, and the batch leaves room for that state.
            // CPU-fetched vertices lie there as indices do, so their passes'
            // patches and runs are made room for alike.
            const bool inBuffer = HwIndexed() || d.bCpuFetch;
            const MUINT32 passes = d.uiPassCount + info.uiOutputPassCount;
            const MUINT32 state = auiStateSize[0] + auiStateSize[1] + auiStateSize[2] + auiStateSize[3];
            // Each pass's state writer makes room for its record's most
            // patches before it writes the state, and flushes when they do
            // not fit: room for every pass of a batch held in the buffer at
            // its most is made here, before its indices or vertices are
            // placed, through the state writer (which binds its state anew
            // in a buffer it had to submit). A buffer that holds no work yet is grown, not
            // submitted, when its lists are too short.
            if (inBuffer) m_poWriter->Reserve(0, auiPatchCount[0] + auiPatchCount[1], passes);
            const MUINT32 limit = inBuffer ? DwordLimit(indexedOutputPass && d.bRecordMode && main, state) : 0;
            if (d.bFanConversion)
                ComputeFanBatch(limit);
            else
                ComputeBatch(RangeDraw() ? 1 : 0, limit, indexedOutputPass && !main ? 1 : 0);
            if (uiBatchCount == 0) break;
            bOddTriangle = d.uiType == 6 && uiElementLimit == 3 && uiBatchCount == 3 && (uiStripTriangle & 1) != 0;
            // The index copy writes an odd triangle's indices as four
            // entries (a, a, b, c): a batch without main passes, which has
            // no padding, takes one.
            if (bOddTriangle != 0 && HwIndexed() && uiBatchCount + uiPadding < 4) {
                uiPadding = 4 - uiBatchCount;
                uiIndexDwords = d.uiIndexSize == 4 ? 4 : 2;
            }
            if (inBuffer && !m_poEngine->Room(uiIndexDwords + 8 + state)) {
                ok = false;
                break;
            }
            SetPassSetting(1);
            auiSubDrawExtra[0] = auiSubDrawExtra[1] = 0;
            if (uiSubDrawCount != 0 && oRoutines.pfnSubDrawIndex != nullptr && !HwIndexed())
                oRoutines.pfnSubDrawIndex(*this);
            if (mode == 3 &&
                !Reserve(auiStateSize[0] + auiStateSize[2] + auiSubDrawExtra[0],
                         auiStateSize[1] + auiStateSize[3] + auiSubDrawExtra[1],
                         info.uiMainProgramWord +
                             (info.apOutputProgram[0] != nullptr ? info.apOutputProgram[0]->uiProgramWord : 0))) {
                ok = false;
                break;
            }
            if (!PlaceBatchData(indexedOutputPass)) {
                ok = false;
                break;
            }
            // The main passes write the batch's vertices into the store from
            // its lowest one: the output passes' indices count from there.
            if (HwIndexed() && indexedOutputPass && main && !RebaseOutputIndices()) {
                ok = false;
                break;
            }
            if (!main) {
                const MUINT32 P = info.uiOutputPassCount;
                if (mode != 3) {
                    SetPassSetting(PassCount(P));
                    if (!Reserve(auiStateSize[2], auiStateSize[3],
                                 info.apOutputProgram[0] != nullptr ? info.apOutputProgram[0]->uiProgramWord : 0)) {
                        ok = false;
                        break;
                    }
                }
                EmitMainPasses(0, P, 0);
            } else {
                if (vertexOutput && mode != 3) {
                    SetPassSetting(PassCount(d.uiPassCount));
                    if (!Reserve(auiStateSize[0], auiStateSize[1], info.uiMainProgramWord)) {
                        ok = false;
                        break;
                    }
                }
                EmitMainPasses(d.uiFirstPass, d.uiPassCount, 0);
                // The main passes' vertex programs wrote the batch's vertices
                // into the first output buffer from its start: the output
                // passes draw them from there.
                const MUINT32 start = uiBatchStart;
                const MUINT32 t = d.uiType;
                bStoreFan = !d.bPreTransform && !HwIndexed() && !d.bCpuFetch && uiSubDrawCount == 0 &&
                                    bContinuedBatch != 0 && (t == 7 || t == 8 || t == 13) && start > d.uiFirstElement
                                ? 1
                                : 0;
                uiStoreFanStart = bStoreFan != 0 ? start - d.uiFirstElement : 0;
                if (!d.bPreTransform) {
                    poCurrentOutput = apOutput[0];
                    // Drawn through the batch's indices, they draw its index
                    // entries: an odd triangle's four (a, a, b, c).
                    uiProcessed = bOddTriangle != 0 && indexedOutputPass != 0 ? 4 : uiBatchCount;
                    uiBatchStart = 0;
                }
                const MBOOL ran = RunOutputPasses(vertexOutput ? 1 : 0, indexedOutputPass);
                uiBatchStart = start;
                bStoreFan = 0;
                if (!ran) {
                    ok = false;
                    break;
                }
            }
            if (AdvancesBatchStart()) uiBatchStart += uiBatchCount;
            if (d.bPreTransform) {
                uiDrawFlag = 1;
                if (IsLevel6()) ++uiOpenedPasses;
            }
            // The next batch's triangle is the strip's next, or the first
            // of a strip that a restart index began.
            uiStripTriangle = bRewritten != 0 && oClientIndices.m_uiFreshStart != 0 ? 0 : uiStripTriangle + 1;
            firstBatch = false;
            if (HwIndexed()) {
                VertexFetchRecord* f = m_poDrawEngine->VertexFetch();
                if (f->oPart.uiReg19 != d.auiBounds[0] || f->oPart.uiReg18 != d.auiBounds[1]) {
                    f->oPart.uiReg19 = d.auiBounds[0];
                    f->oPart.uiReg18 = d.auiBounds[1];
                    f->oPart.uiDirty |= B5::Flag(B5::kContext);
                }
            }
        }
    }
    bOddTriangle = 0;
    if (gs != nullptr) gs->UnmapStreamOutputBuffers();
    if (!ok) {
        EndExtraResources();
        return MFALSE;
    }
    StampAfterDraw(p);
    EndExtraResources();
    SetPassSetting(1);
    return MTRUE;
}
