/*
 * Lays a run of display-list primitives out as one list node and manages its video-memory copy.
 * Create carves the record and its areas out of the caller's memory; GeometryScan then fills them
 * through BeginBatch and, for each primitive, BeginPrimitive, Feed per node and FinishPrimitive.
 * The scan's capture writes through the batch's own m_oEmit, whose m_uiBytesUsed is the single
 * write position for vertex data. AllocateVideoBuffer hands the finished data to the driver and
 * enters the batch in GeometryCache; ReleaseVideoBuffer undoes both.
 */
#include "Common/ICD/GL/Lists/GeometryBatch.h"

#include <string.h>

#include <new>

#include "Common/ICD/GL/Vertex/ListGeometry.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLEscapes.h"

namespace {

// ExecuteKeptNode reads the name at byte 8 and steps 12 bytes from node to node, so the size
// copied into the kept area must stay equal to that step.
constexpr MUINT32 kLoadNameNodeBytes = listnode::kNodeHeaderBytes + 4;
constexpr MUINT32 kNoVertex = 0xFFFFFFFFu;
constexpr MUINT32 kEmpty = 0xFFFFFFFFu;

constexpr MUINT64 RoundUp4(MUINT64 v) { return (v + 3) & ~MUINT64(3); }

// The record lies on the first 8-byte boundary after the node words; the
// areas follow at a fixed distance from the node, whatever that boundary was.
constexpr MUINT32 kRecordRoom = GeometryBatch::kNodeWordsBytes + 4;
constexpr MUINT32 AreasOffset() { return kRecordRoom + static_cast<MUINT32>((sizeof(GeometryBatch) + 7) & ~size_t(7)); }

// FNV-1a over the record's bytes. The map keeps only the low bits of the result, and
// multiplication carries only upwards, so the last shift brings high bits down to where the mask
// sees them.
MUINT32 HashBytes(const MUINT8* p, MUINT32 n) {
    MUINT32 h = 2166136261u;
    for (MUINT32 i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return h ^ (h >> 15);
}

}  // namespace

// A code beyond the size table adds nothing. GeometryOptimizer::Stride forms the same sum and the
// two must agree: the capture checks for room with that one, the scan rolls back with this one.
MUINT32 VertexSizeOf(const MUINT8* pucCodes) {
    MUINT32 uiBytes = 0;
    for (MUINT32 i = 0; i < attribslot::kCount; ++i)
        if (pucCodes[i] < sizeof attribcode::kBytes) uiBytes += attribcode::kBytes[pucCodes[i]];
    return uiBytes;
}

// BuildCaptureChain refuses the same sets. If the two tests drifted apart, a batch could be made
// whose vertices AppendVertex then drops.
bool CodesAssemble(const MUINT8* pucCodes) {
    for (MUINT32 u = 4; u < 8; ++u)
        if (pucCodes[attribslot::kTexCoord0 + u] != attribslot::kAbsent) return false;
    return true;
}

// ---- Batch record --------------------------------------------------------------------------

MUINT64 GeometryBatch::NodeBytes(const GeometryGroup& g, bool bIndexed) {
    // Create lays the areas out in this order with this rounding, so both must change together.
    // With 3 primitives, 12 kept bytes, 10 vertices of 28 bytes and an index array, the areas take
    // 12 + 12 + 48 + 280 + 40 = 392 bytes.
    const MUINT64 n = g.primitives;
    return AreasOffset() + 4 * n + RoundUp4(g.keptBytes) + sizeof(GeometryPrimitiveEntry) * n +
           RoundUp4(MUINT64(VertexSizeOf(g.codes)) * g.vertices) + (bIndexed ? 4 * MUINT64(g.vertices) : 0);
}

// Nodes are only 4-aligned: the record begins 16 bytes in when the node address is a multiple of
// 8, and 12 bytes in when it is 4 past one.
GeometryBatch* GeometryBatch::AtNode(MUINT8* pucNode) {
    const uintptr_t uiRecord = (reinterpret_cast<uintptr_t>(pucNode) + kNodeWordsBytes + 7) & ~uintptr_t(7);
    return reinterpret_cast<GeometryBatch*>(uiRecord);
}

// The group needs at least one primitive, since entry 0 is filled unconditionally. The record
// keeps absolute pointers into its own node, so the node must not be moved once this returns.
GeometryBatch* GeometryBatch::Create(const GeometryGroup& g, MUINT8** ppucWrite, bool bIndexed, MUINT32 uiExecutor) {
    MUINT8* pucNode = *ppucWrite;
    const MUINT64 ulBytes = NodeBytes(g, bIndexed);
    MUINT32 auiWords[3] = {kHeader, uiExecutor, static_cast<MUINT32>(ulBytes - kNodeWordsBytes)};
    memcpy(pucNode, auiWords, sizeof auiWords);
    GeometryBatch* b = new (AtNode(pucNode)) GeometryBatch(false);
    memcpy(b->m_oEmit.m_aucCodes, g.codes, attribslot::kCount);
    MUINT8* a = pucNode + AreasOffset();
    b->m_puiKeptCounts = reinterpret_cast<MUINT32*>(a);
    memset(a, 0, 4 * g.primitives);
    a += 4 * g.primitives;
    b->m_pucKeptArea = a;
    b->m_uiKeptBytes = g.keptBytes;
    a += RoundUp4(g.keptBytes);
    b->m_poPrimitives = reinterpret_cast<GeometryPrimitiveEntry*>(a);
    a += sizeof(GeometryPrimitiveEntry) * g.primitives;
    const MUINT32 uiVertexBytes = static_cast<MUINT32>(RoundUp4(MUINT64(VertexSizeOf(g.codes)) * g.vertices));
    b->m_oEmit.Attach(reinterpret_cast<MUINT32*>(a), uiVertexBytes);
    a += uiVertexBytes;
    if (bIndexed) {
        b->m_puiIndices = reinterpret_cast<MUINT32*>(a);
        b->m_uiIndexCapacity = g.vertices;
    }
    b->m_uiPrimitiveCapacity = g.primitives;
    // Opens entry 0 with a provisional end, which FinishPrimitive replaces by the count really
    // stored. BeginPrimitive relies on this entry and does not advance for the first primitive.
    b->m_poPrimitives[0] = {g.firstMode, ListPrimitiveCode(g.firstMode), 0, g.firstVertices};
    b->m_uiFirstMode = g.firstMode;
    b->BuildEmitChain();
    *ppucWrite = pucNode + ulBytes;
    return b;
}

GeometryBatch::~GeometryBatch() { ReleaseVideoBuffer(); }

void GeometryBatch::OnListReleased() {
    // Read before the destructor ends the record's lifetime. A record inside a list node is
    // destroyed but not freed, because its memory is part of the node.
    const bool bHeap = m_bHeapOwned;
    this->~GeometryBatch();
    if (bHeap) g_poAllocator->Free(this);
}

MUINT32 GeometryBatch::VertexCount() const {
    // Equal vertices share one record in an indexed batch, so dividing the stored bytes by the
    // vertex size would count too few.
    if (Indexed()) return m_uiIndexCount;
    const MUINT32 uiSize = VertexSize();
    return uiSize != 0 ? VertexBytes() / uiSize : 0;
}

void GeometryBatch::AllocateVideoBuffer() {
    // Cleared before anything can fail, so a refused allocation is not marked for another try
    // until ReleaseVideoBuffer sets the flag again.
    m_bNeedsAllocation = false;
    WGLICDLink& roLink = WGLICDLink::Instance();
    // The list buffer has no index stream: an indexed batch stays replayed.
    if (Indexed() || VertexBytes() == 0) return;
    if (m_uiBufferHandle == 0) m_uiBufferHandle = roLink.AllocateId(kIdListBuffer);
    if (m_uiBufferHandle == 0) return;
    // The list buffer reads (unused, mode, first, end) per primitive; it draws
    // and joins them by the hardware primitive code (a GL mode would turn a
    // line loop into a strip and join polygons).
    const MUINT32 n = PrimitiveCount();
    DlPrimitive* poPrimitives = static_cast<DlPrimitive*>(g_poAllocator->Alloc(n * sizeof(DlPrimitive)));
    // Starts as failed so that a missing primitive array takes the same way out as a refusal by
    // the driver: the id goes back and the handle returns to 0.
    MUINT32 uiStatus = kGlStatusFailed;
    if (poPrimitives != nullptr) {
        for (MUINT32 i = 0; i < n; ++i) {
            const GeometryPrimitiveEntry& e = m_poPrimitives[i];
            poPrimitives[i] = {e.mode, e.code, e.first, e.end};
        }
        CQelOglEscListBufferAlloc oEscape;
        oEscape.oRequest = {n, poPrimitives, VertexCount(), VertexSize(), VertexData(), m_uiBufferHandle, 0, 0};
        oEscape.uiIndex = m_uiBufferHandle;
        uiStatus = roLink.CallDriver(oEscape);
        g_poAllocator->Free(poPrimitives);
    }
    if (uiStatus == kGlStatusOk) {
        m_bBufferAllocated = true;
        GeometryCache::Instance().Add(this);
        return;
    }
    roLink.FreeId(kIdListBuffer, m_uiBufferHandle);
    m_uiBufferHandle = 0;
    m_bBufferAllocated = false;
}

// May be called repeatedly: the driver, the id and the cache entry are touched only while a buffer
// is held.
void GeometryBatch::ReleaseVideoBuffer() {
    if (m_bBufferAllocated) {
        WGLICDLink& roLink = WGLICDLink::Instance();
        GeometryCache::Instance().Remove(this);
        CQelOglEscListBufferRelease oEscape(m_uiBufferHandle);
        roLink.CallDriver(oEscape);
        roLink.FreeId(kIdListBuffer, m_uiBufferHandle);
        m_uiBufferHandle = 0;
    }
    m_bBufferAllocated = false;
    m_bNeedsAllocation = true;
}

// ---- Geometry cache ------------------------------------------------------------------------

GeometryCache::GeometryCache() { InitializeCriticalSection(&m_oLock); }

GeometryCache::~GeometryCache() {
    DeleteCriticalSection(&m_oLock);
    for (Node* n = m_poFirst; n != nullptr;) {
        Node* next = n->next;
        g_poAllocator->Free(n);
        n = next;
    }
}

GeometryCache& GeometryCache::Instance() {
    static GeometryCache s_oCache;
    return s_oCache;
}

bool GeometryCache::Add(DlBufferInterfaceA* poObject) {
    CriticalSectionGuard oGuard(&m_oLock);
    Node* n = static_cast<Node*>(g_poAllocator->Alloc(sizeof(Node)));
    if (n == nullptr) return false;
    *n = {nullptr, m_poLast, poObject};
    (m_poLast != nullptr ? m_poLast->next : m_poFirst) = n;
    m_poLast = n;
    return true;
}

// Add does not look for duplicates, so the walk goes on after a match and takes out each node of
// the object. Under ReleaseAll this thread already holds the lock, and a Windows critical section
// can be entered again by its owner.
void GeometryCache::Remove(DlBufferInterfaceA* poObject) {
    CriticalSectionGuard oGuard(&m_oLock);
    for (Node* n = m_poFirst; n != nullptr;) {
        Node* next = n->next;
        if (n->object == poObject) {
            (n->previous != nullptr ? n->previous->next : m_poFirst) = n->next;
            (n->next != nullptr ? n->next->previous : m_poLast) = n->previous;
            g_poAllocator->Free(n);
        }
        n = next;
    }
}

void GeometryCache::ReleaseAll() {
    CriticalSectionGuard oGuard(&m_oLock);
    for (Node* n = m_poFirst; n != nullptr;) {
        // The object may unlink its own node: read the next one first.
        Node* next = n->next;
        n->object->ReleaseBuffer();
        n = next;
    }
}

bool GeometryCache::Contains(const DlBufferInterfaceA* poObject) {
    CriticalSectionGuard oGuard(&m_oLock);
    for (Node* n = m_poFirst; n != nullptr; n = n->next)
        if (n->object == poObject) return true;
    return false;
}

MUINT32 GeometryCache::Count() {
    CriticalSectionGuard oGuard(&m_oLock);
    MUINT32 c = 0;
    for (Node* n = m_poFirst; n != nullptr; n = n->next) ++c;
    return c;
}

// ---- Vertex scan ---------------------------------------------------------------------------

GeometryScan::~GeometryScan() {
    if (m_puiMap != nullptr) g_poAllocator->Free(m_puiMap);
}

// The capture's current attribute values are not reset, so a value set during one batch carries
// into the next, as GL current state does. The optimizer pointer must be set before the chain is
// built, because its codes choose the links.
void GeometryScan::BeginBatch(GeometryBatch* poBatch) {
    m_poBatch = poBatch;
    m_oCapture.m_poOptimizer = &poBatch->m_oEmit;
    m_bChain = m_oCapture.BuildCaptureChain();
    m_uiVertexSize = poBatch->VertexSize();
    m_uiKeptCount = 0;
    m_uiKeptOffset = 0;
    m_uiUnique = 0;
    m_uiIndexBase = 0;
    if (!m_bIndexed) return;
    // Room for twice the batch's vertices keeps the probes short.
    MUINT32 uiCapacity = 16;
    // For 10 vertices the target is 20, so the capacity goes from 16 to 32. A power of two lets
    // the probe wrap with a mask.
    while (uiCapacity < 2 * static_cast<MUINT64>(poBatch->m_uiIndexCapacity) && uiCapacity < 0x40000000u)
        uiCapacity *= 2;
    if (uiCapacity > m_uiMapCapacity) {
        if (m_puiMap != nullptr) g_poAllocator->Free(m_puiMap);
        m_puiMap = static_cast<MUINT32*>(g_poAllocator->Alloc(uiCapacity * 4));
        m_uiMapCapacity = m_puiMap != nullptr ? uiCapacity : 0;
    }
    if (m_puiMap != nullptr) memset(m_puiMap, 0xFF, m_uiMapCapacity * 4);
}

void GeometryScan::BeginPrimitive(GLenum eMode) {
    GeometryBatch& b = *m_poBatch;
    if (b.m_uiOpenPrimitives != 0) {
        if (b.m_uiLastPrimitive + 1 >= b.m_uiPrimitiveCapacity) return;
        // The new entry starts at the previous one's end, so FinishPrimitive must have run for
        // that one first.
        const MUINT32 uiStart = b.m_poPrimitives[b.m_uiLastPrimitive].end;
        b.m_uiLastPrimitive += 1;
        b.m_poPrimitives[b.m_uiLastPrimitive] = {eMode, 0, uiStart, uiStart};
    }
    b.m_uiOpenPrimitives += 1;
    GeometryPrimitiveEntry& e = b.m_poPrimitives[b.m_uiLastPrimitive];
    e.mode = eMode;
    e.code = ListPrimitiveCode(eMode);
    if (e.code == 0) b.m_bContainsPoints = true;
    if (e.code == 12) b.m_bContainsPolygons = true;
    if (e.code == 3) b.m_bLineLoopPending = true;
}

void GeometryScan::Feed(const MUINT32* puiNode) {
    const MUINT32 uiHeader = puiNode[0];
    const MUINT32* p = puiNode + 2;
    GeometryCapture::CurrentBlock& c = m_oCapture.m_oCurrent;
    // Generic attributes 1-15: the index is the node's first word.
    switch (uiHeader >> 16) {
    case DlOpVertexAttrib4fv:
        // The subtraction is unsigned: index 0 wraps to a huge value and fails the test, 15 gives
        // 14 and passes, 16 gives 15 and fails.
        if (p[0] - 1 < 15) memcpy(c.genericFloat[p[0] - 1], p + 1, 16);
        return;
    case DlOpVertexAttrib4sv:
    case DlOpVertexAttrib4usv:
    case DlOpVertexAttrib4Nsv:
    case DlOpVertexAttrib4Nusv:
        if (p[0] - 1 < 15) memcpy(c.genericShort[p[0] - 1], p + 1, 8);
        return;
    case DlOpVertexAttrib4bv:
    case DlOpVertexAttrib4ubv:
    case DlOpVertexAttrib4Nbv:
    case DlOpVertexAttrib4Nubv:
        if (p[0] - 1 < 15) c.genericByte[p[0] - 1] = p[1];
        return;
    case DlOpLoadName:
        if (m_uiKeptOffset + kLoadNameNodeBytes <= m_poBatch->m_uiKeptBytes) {
            memcpy(m_poBatch->m_pucKeptArea + m_uiKeptOffset, puiNode, kLoadNameNodeBytes);
            // The offset runs on through the whole batch while the count restarts at each
            // FinishPrimitive, so a name is credited to the primitive finished next and replayed
            // just before it.
            m_uiKeptOffset += kLoadNameNodeBytes;
            m_uiKeptCount += 1;
        }
        return;
    default: break;
    }
    if (uiHeader == listnode::kVertex3f || uiHeader == listnode::kVertex4f) {
        AppendVertex(puiNode);
        return;
    }
    m_oCapture.ScanNode(uiHeader, p);
}

// The index room is checked before the capture runs, so no record is stored that could not get an
// index.
void GeometryScan::AppendVertex(const MUINT32* puiNode) {
    GeometryBatch& b = *m_poBatch;
    GeometryOptimizer& e = b.m_oEmit;
    if (!m_bChain || m_uiVertexSize == 0) return;
    if (m_bIndexed && b.m_uiIndexCount >= b.m_uiIndexCapacity) return;
    const MUINT32 uiOffset = e.m_uiBytesUsed;
    m_oCapture.ScanNode(puiNode[0], puiNode + 2);
    if (e.m_uiBytesUsed == uiOffset) return;  // no room
    if (b.m_bLineLoopPending) {
        b.m_uiLineLoopFirst = uiOffset;
        b.m_bLineLoopPending = false;
    }
    if (!m_bIndexed) return;
    bool bFound = false;
    const MUINT32 uiIndex = FindOrAddVertex(uiOffset, &bFound);
    b.m_puiIndices[b.m_uiIndexCount++] = uiIndex;
    // Takes the duplicate off the end again, and the next vertex overwrites it. This keeps the
    // stored records dense, so a record's number times the vertex size is its offset.
    if (bFound) e.m_uiBytesUsed -= m_uiVertexSize;
}

// Probes linearly from the hash until it meets an equal record or an empty slot, which then takes
// the new number. Without a map each vertex counts as new: the batch gets larger but its indices
// stay right.
MUINT32 GeometryScan::FindOrAddVertex(MUINT32 uiOffset, bool* pbFound) {
    const MUINT8* pucData = reinterpret_cast<const MUINT8*>(m_poBatch->VertexData());
    const MUINT8* pucVertex = pucData + uiOffset;
    *pbFound = false;
    if (m_puiMap != nullptr) {
        const MUINT32 uiMask = m_uiMapCapacity - 1;
        for (MUINT32 h = HashBytes(pucVertex, m_uiVertexSize) & uiMask;; h = (h + 1) & uiMask) {
            const MUINT32 uiNumber = m_puiMap[h];
            if (uiNumber == kEmpty) {
                m_puiMap[h] = m_uiUnique;
                break;
            }
            if (memcmp(pucData + MUINT64(uiNumber) * m_uiVertexSize, pucVertex, m_uiVertexSize) == 0) {
                *pbFound = true;
                return m_uiIndexBase + uiNumber;
            }
        }
    }
    return m_uiIndexBase + m_uiUnique++;
}

void GeometryScan::FinishPrimitive() {
    GeometryBatch& b = *m_poBatch;
    GeometryOptimizer& e = b.m_oEmit;
    GeometryPrimitiveEntry& entry = b.m_poPrimitives[b.m_uiLastPrimitive];
    if (m_bIndexed) {
        entry.end = b.m_uiIndexCount;
    } else {
        // A line loop closes with a copy of its first vertex and is drawn as a strip.
        if (entry.code == 3 && b.m_uiLineLoopFirst != kNoVertex &&
            e.m_uiBytesUsed + m_uiVertexSize <= e.m_uiCapacityBytes) {
            MUINT8* pucData = reinterpret_cast<MUINT8*>(e.m_puiData);
            // With 28-byte records, a loop of 4 vertices that starts at record 10 ends at byte
            // 392. The copy of record 10 lands there, the end becomes 420 / 28 = 15, and the strip
            // draws 5 vertices. With no room for the copy the entry stays a line loop.
            memcpy(pucData + e.m_uiBytesUsed, pucData + b.m_uiLineLoopFirst, m_uiVertexSize);
            e.m_uiBytesUsed += m_uiVertexSize;
            entry.code = 2;
            entry.mode = glenum::LINE_STRIP;
        }
        entry.end = m_uiVertexSize != 0 ? e.m_uiBytesUsed / m_uiVertexSize : entry.first;
    }
    b.m_uiLineLoopFirst = kNoVertex;
    b.m_bLineLoopPending = false;
    b.m_puiKeptCounts[b.m_uiLastPrimitive] = m_uiKeptCount;
    m_uiKeptCount = 0;
}
