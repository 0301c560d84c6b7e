// Geometry batches: the converted form of a run of display-list primitives
// that share one vertex format. A batch node holds the batch record, the
// glLoadName nodes kept between its primitives, a table of its primitives,
// the packed vertex records (position x y z w, then the used attributes in
// chain order) and, when the list's batches are indexed, an index array.
//
// A batch is replayed through an attribute sink by its emit chain (one link
// per used attribute, the position stage last), or drawn from a video-memory
// list buffer that the first such draw allocates. GeometryCache keeps every
// object of a list that holds video memory or a converted pixel surface, so
// that memory pressure can make them all give it up.
#pragma once

#include "Common/ICD/GL/Lists/GeometryOptimizer.h"
#include "Common/ICD/OS/Vista/linux.h"

// Object attached to a list that can give up its video memory or surface.
class DlBufferInterfaceA {
public:
    virtual void ReleaseBuffer() = 0;

protected:
    ~DlBufferInterfaceA() = default;
};

// Object attached to a list, told when the list goes away.
using DlBufferInterfaceB = DisplayListAttachment;

// One primitive of a batch: its GL mode, the hardware primitive code, and
// its vertices [first, end) (positions in the index array when indexed).
struct GeometryPrimitiveEntry {
    MUINT32 mode;
    MUINT32 code;
    MUINT32 first;
    MUINT32 end;
};
static_assert(sizeof(GeometryPrimitiveEntry) == 16);

// What the batch of a group is made from: the group's slot codes, its first
// primitive's mode and vertex count, and the group's totals.
struct GeometryGroup {
    const MUINT8* codes;
    MUINT32 firstMode;
    MUINT32 firstVertices;
    MUINT32 primitives;
    MUINT32 vertices;
    MUINT32 keptBytes;
};

// The vertex size of a slot-code set: the sum of the used codes' sizes.
MUINT32 VertexSizeOf(const MUINT8* pucCodes);
// Whether the assembly chain can write every used slot of a code set (its
// texture links cover units 0 to 3).
bool CodesAssemble(const MUINT8* pucCodes);

class GeometryBatch final : public DlBufferInterfaceA, public DlBufferInterfaceB {
public:
    // Node words (header, executor word, extra length), then room to put the
    // record on an 8-byte boundary, then the record.
    static constexpr MUINT32 kNodeWordsBytes = 12;
    static constexpr MUINT32 kHeader = 0xE60001;
    // Bytes of a batch node of the group (record and areas included).
    static MUINT64 NodeBytes(const GeometryGroup& roGroup, bool bIndexed);
    // The record of the node at pucNode (its header word's address).
    static GeometryBatch* AtNode(MUINT8* pucNode);
    // The record of a batch node from the address after its node words
    // (the record's own address gives the record).
    static GeometryBatch* FromPayload(const MUINT32* puiPayload) {
        return reinterpret_cast<GeometryBatch*>((reinterpret_cast<uintptr_t>(puiPayload) + 7) & ~uintptr_t(7));
    }
    // Writes a batch node for the group at *ppucWrite (4-aligned, with
    // NodeBytes of room), with uiExecutor in the executor word, and moves
    // the pointer past it. The record is not heap owned.
    static GeometryBatch* Create(const GeometryGroup& roGroup, MUINT8** ppucWrite, bool bIndexed, MUINT32 uiExecutor);

    explicit GeometryBatch(bool bHeapOwned) : m_bHeapOwned(bHeapOwned) {}
    ~GeometryBatch();
    GeometryBatch(const GeometryBatch&) = delete;
    GeometryBatch& operator=(const GeometryBatch&) = delete;

    // The emit chain from the slot codes.
    void BuildEmitChain() { m_oEmit.BuildEmitChain(); }
    // Gives the video-memory buffer up: the next video-memory draw
    // allocates again.
    void ReleaseBuffer() override { ReleaseVideoBuffer(); }
    // The list that holds the batch goes away: the buffer is released and
    // the record destroyed.
    void ListReleased(void*) override { OnListReleased(); }
    void OnListReleased();
    // One allocation escape for the batch's buffer; on failure the batch is
    // replayed from then on.
    void AllocateVideoBuffer();
    void ReleaseVideoBuffer();
    MUINT32 GetBufferHandle() const { return m_uiBufferHandle; }

    const MUINT8* Codes() const { return m_oEmit.m_aucCodes; }
    MUINT32 VertexSize() const { return VertexSizeOf(m_oEmit.m_aucCodes); }
    MUINT32* VertexData() const { return m_oEmit.m_puiData; }
    MUINT32 VertexBytes() const { return m_oEmit.m_uiBytesUsed; }
    MUINT32 PrimitiveCount() const { return m_uiLastPrimitive + 1; }
    bool Indexed() const { return m_puiIndices != nullptr; }
    // Vertices the batch draws: records stored, or indices when indexed.
    MUINT32 VertexCount() const;

    // The leading fields keep the first mode at byte 48 (word 12) of the
    // record, where the draw front reads the mode word of what it draws.
    void* m_pvVertexLayout = nullptr;  // the vertex path's, for video-memory draws
    MUINT32 m_uiVertexLayoutKey = 0;
    MUINT32 m_uiBufferHandle = 0;
    GeometryPrimitiveEntry* m_poPrimitives = nullptr;
    MUINT32* m_puiIndices = nullptr;
    MUINT32 m_uiFirstMode = 0;
    // The emit chain over the vertex data (codes, data, sink, links).
    GeometryOptimizer m_oEmit;
    bool m_bBufferAllocated = false;
    bool m_bNeedsAllocation = true;
    bool m_bVideoMemory = false;
    bool m_bContainsPoints = false;
    bool m_bContainsPolygons = false;
    bool m_bLineLoopPending = false;
    bool m_bHeapOwned;
    MUINT32 m_uiLastPrimitive = 0;
    MUINT32 m_uiPrimitiveCapacity = 1;
    MUINT32 m_uiOpenPrimitives = 0;  // entries the scan has begun
    MUINT32 m_uiIndexCount = 0;
    MUINT32 m_uiIndexCapacity = 0;
    MUINT32 m_uiLineLoopFirst = 0xFFFFFFFFu;  // byte offset of the open loop's first vertex
    MUINT32* m_puiKeptCounts = nullptr;
    MUINT8* m_pucKeptArea = nullptr;
    MUINT32 m_uiKeptBytes = 0;
};

// The objects of all lists that hold video memory or converted surfaces.
class GeometryCache {
public:
    GeometryCache();
    ~GeometryCache();
    GeometryCache(const GeometryCache&) = delete;
    GeometryCache& operator=(const GeometryCache&) = delete;

    static GeometryCache& Instance();

    // False when no node could be had (the object is then not registered).
    bool Add(DlBufferInterfaceA* poObject);
    void Remove(DlBufferInterfaceA* poObject);
    // Tells every registered object to give its memory up; an object may
    // remove itself meanwhile.
    void ReleaseAll();
    bool Contains(const DlBufferInterfaceA* poObject);
    MUINT32 Count();

private:
    struct Node {
        Node* next;
        Node* previous;
        DlBufferInterfaceA* object;
    };
    CRITICAL_SECTION m_oLock;
    Node* m_poFirst = nullptr;
    Node* m_poLast = nullptr;
};

// Turns the attribute and vertex nodes of a group's primitives into the
// vertex records of its batch while the optimizer walks them.
class GeometryScan {
public:
    explicit GeometryScan(bool bIndexed) : m_bIndexed(bIndexed), m_oCapture(nullptr) {}
    ~GeometryScan();
    GeometryScan(const GeometryScan&) = delete;
    GeometryScan& operator=(const GeometryScan&) = delete;

    // Makes the batch current: its assembly chain, an empty vertex map.
    void BeginBatch(GeometryBatch* poBatch);
    // Opens the next primitive entry of the current batch (after the first,
    // which Create opened), starting where the previous one ended.
    void BeginPrimitive(GLenum eMode);
    // One node (header word at puiNode, payload after the two node words).
    void Feed(const MUINT32* puiNode);
    void FinishPrimitive();
    GeometryBatch* Batch() const { return m_poBatch; }
    // The index of the vertex record at uiOffset (bytes into the vertex
    // data), and whether an equal record was stored before.
    MUINT32 FindOrAddVertex(MUINT32 uiOffset, bool* pbFound);

private:
    void AppendVertex(const MUINT32* puiNode);
    bool GrowMap();

    bool m_bIndexed;
    GeometryBatch* m_poBatch = nullptr;
    GeometryCapture m_oCapture;
    bool m_bChain = false;
    MUINT32 m_uiKeptCount = 0;
    MUINT32 m_uiKeptOffset = 0;
    MUINT32 m_uiVertexSize = 0;
    // The deduplication map: open addressing over record numbers
    // (0xFFFFFFFF empty), hashed by the record's bytes.
    MUINT32* m_puiMap = nullptr;
    MUINT32 m_uiMapCapacity = 0;
    MUINT32 m_uiUnique = 0;
    MUINT32 m_uiIndexBase = 0;
};
