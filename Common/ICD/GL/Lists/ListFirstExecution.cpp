// The geometry optimizer's rebuild of a tracked list at its first
// execution. Runs of convertible primitives that share one vertex format
// and are separated by nothing (or by one glNormal, folded into the next
// primitive's vertices, and one glLoadName, kept in the batch) become one
// geometry batch each; glDrawPixels and glBitmap nodes get the cache records
// that keep their converted images; every other node is copied. Every node is executed as
// the rebuild passes it, so the first execution draws what was recorded.
//
// The new list is one block whose size is computed beforehand; a rebuild
// that would not fit it (which the sizes rule out) keeps the old list.
#include <string.h>

#include "Common/ICD/GL/Lists/DisplayList.h"
#include "Common/ICD/GL/Lists/GeometryBatch.h"
#include "Common/ICD/GL/Lists/ListPixelCache.h"
#include "Common/ICD/GL/Lists/ListReplay.h"

using namespace listnode;

namespace {

constexpr MUINT32 kNormalNodeBytes = kNodeHeaderBytes + 12;
constexpr MUINT32 kLoadNameNodeBytes = kNodeHeaderBytes + 4;
constexpr MUINT8 kOptionNoVideoMemory = 2, kOptionIndexed = 4, kOptionCountVertices = 0x10;

MUINT32 State(const PrimitiveRecord& r) { return gapflag::State(r.gapFlags); }

void StartGroup(PrimitiveRecord& r, MUINT32 uiState, MUINT32 uiKept) {
    r.gapFlags = gapflag::WithState(r.gapFlags, uiState);
    r.groupPrimitives = 1;
    r.groupVertices = r.vertexCount;
    r.groupKeptBytes = uiKept;
}

GeometryGroup GroupOf(const PrimitiveRecord& r) {
    return {r.slotFormats, r.mode, r.vertexCount, r.groupPrimitives, r.groupVertices, r.groupKeptBytes};
}

const MUINT32* RunNode(const MUINT32* p) { return DisplayListExecutorTable[p[1]](p + 2); }

// The grouping pass: marks where groups start (gap state 1, or 2 for a
// change of formats right after another group), sums each group into its
// first record and answers the size of the rebuilt list, 0 when it would
// not fit a block.
MUINT32 GroupPrimitives(DisplayList& l, bool bIndexed) {
    PrimitiveRecord* poFirst = nullptr;
    MINT64 llSize = l.BytesBefore();
    for (MUINT32 i = 0; i < l.PrimitiveRecords(); ++i) {
        PrimitiveRecord& r = *l.Record(i);
        // The assembly links cover texture units 0 to 3.
        if (r.convertible && !CodesAssemble(r.slotFormats)) r.convertible = false;
        if (!r.convertible) continue;
        PrimitiveRecord* p = i > 0 ? l.Record(i - 1) : nullptr;
        if (r.mode == 2) r.vertexCount += 1;  // the closing vertex of a line loop
        bool bStarts = true;
        if (State(r) != 0 || p == nullptr || !p->convertible) {
            // After other commands or a primitive kept as it is, the gap's
            // normal and name stay nodes of their own before the batch.
            r.gapFlags = 0;
            StartGroup(r, 1, 0);
        } else {
            MUINT32 uiKept = 0;
            if (r.gapFlags & gapflag::kNormal) {
                r.slotFormats[attribslot::kNormal] = 2;
                llSize -= kNormalNodeBytes;
            }
            if (r.gapFlags & gapflag::kLoadName) {
                uiKept = kLoadNameNodeBytes;
                llSize -= kLoadNameNodeBytes;
            }
            if (memcmp(r.slotFormats, p->slotFormats, attribslot::kCount) != 0) {
                StartGroup(r, 2, uiKept);
            } else {
                bStarts = false;
                poFirst->groupPrimitives += 1;
                poFirst->groupVertices += r.vertexCount;
                poFirst->groupKeptBytes += uiKept;
            }
        }
        if (bStarts) poFirst = &r;
        llSize -= r.primitiveBytes;
    }
    for (MUINT32 i = 0; i < l.PrimitiveRecords(); ++i) {
        const PrimitiveRecord& r = *l.Record(i);
        if (r.convertible && State(r) != 0)
            llSize += static_cast<MINT64>(GeometryBatch::NodeBytes(GroupOf(r), bIndexed));
    }
    return llSize > 0 && llSize <= 0x7FFFFFFF ? static_cast<MUINT32>(llSize) : 0;
}

// One walk over the old list: nodes copied or converted, each executed.
class Rebuild {
public:
    Rebuild(DisplayList& l, MUINT8* pucBlock, MUINT32 uiBytes, MUINT8 ucOptions)
        : m_oList(l),
          m_pucWrite(pucBlock),
          m_pucEnd(pucBlock + uiBytes),
          m_ucOptions(ucOptions),
          m_oScan((ucOptions & kOptionIndexed) != 0) {}

    // False when the new block turned out too small; every node is
    // executed in either case.
    bool Run() {
        m_poRecord = m_oList.Record(0);
        for (const MUINT32* p = m_oList.FirstNode(); p != nullptr;) {
            switch (Opcode(p[0])) {
            case DlOpNextBlock: p = RunNode(p); continue;
            case DlOpEndOfList: Copy(p); return m_bFits;
            case DlOpBegin: p = Begin(p); continue;
            case DlOpNormal3fv: p = Gap(p, gapflag::kNormal); continue;
            case DlOpLoadName: p = Gap(p, gapflag::kLoadName); continue;
            case DlOpDrawPixels: p = PixelNode<DlOpDrawPixels>(p); continue;
            case DlOpBitmap: p = PixelNode<DlOpBitmap>(p); continue;
            case DlOpEnd:
                Copy(p);
                if (m_poRecord != nullptr && m_poRecord->beginNode == nullptr) Advance();
                p = RunNode(p);
                continue;
            default:
                Copy(p);
                p = RunNode(p);
                continue;
            }
        }
        return m_bFits;
    }
    MUINT8* WriteEnd() const { return m_pucWrite; }

private:
    bool Convertible() const { return m_poRecord != nullptr && m_poRecord->convertible; }

    void Copy(const MUINT32* p) {
        const MUINT32 uiBytes = DisplayList::NodeBytes(p);
        if (!m_bFits || uiBytes > static_cast<MUINT64>(m_pucEnd - m_pucWrite)) {
            m_bFits = false;
            return;
        }
        memcpy(m_pucWrite, p, uiBytes);
        m_pucWrite += uiBytes;
    }

    // A batch node for the group the record starts, at the write pointer.
    void NewBatch() {
        const GeometryGroup g = GroupOf(*m_poRecord);
        const bool bIndexed = (m_ucOptions & kOptionIndexed) != 0;
        if (!m_bFits || GeometryBatch::NodeBytes(g, bIndexed) > static_cast<MUINT64>(m_pucEnd - m_pucWrite)) {
            m_bFits = false;
            m_poBatch = nullptr;
            return;
        }
        m_poBatch = GeometryBatch::Create(g, &m_pucWrite, bIndexed, DlOpGeometryBatch);
        m_oScan.BeginBatch(m_poBatch);
    }

    void Advance() {
        m_poRecord = m_oList.Record(++m_uiCursor);
        if (Convertible() && State(*m_poRecord) == 2) NewBatch();
    }

    // A glNormal or glLoadName in the gap before the cursor's primitive:
    // into the batch when the primitive takes it, else copied.
    const MUINT32* Gap(const MUINT32* p, MUINT32 uiBit) {
        if (Convertible() && (m_poRecord->gapFlags & uiBit) && m_poBatch != nullptr)
            m_oScan.Feed(p);
        else
            Copy(p);
        return RunNode(p);
    }

    // A glDrawPixels or glBitmap node gets its cache record (the word stays
    // 0 when none can be had), then is copied and executed.
    template <MUINT32 Op>
    const MUINT32* PixelNode(const MUINT32* p) {
        MUINT32* P = const_cast<MUINT32*>(p) + 2;
        void* pvRecord;
        if constexpr (Op == DlOpDrawPixels) {
            pvRecord = NewDrawingCacheRecord(&m_oList);
        } else {
            const ListImageRecord r = ImageRecordOf<Op>(P);
            GLSurfaceRef oSurface;
            GLsizei w, h;
            memcpy(&w, P + 1, sizeof w);
            memcpy(&h, P + 2, sizeof h);
            BuildListBitmapSurface(r.unpack, w, h, r.unpack == r.data ? nullptr : r.data, &oSurface);
            pvRecord = NewBitmapCacheRecord(&m_oList, oSurface.Get());
        }
        memcpy(CacheRecordWordOf<Op>(P), &pvRecord, sizeof pvRecord);
        Copy(p);
        return RunNode(p);
    }

    // A primitive kept as it is: its glBegin node is copied here, the rest
    // as the walk passes them. An array draw refused now is copied to its
    // glEnd node at once, none of its nodes run.
    const MUINT32* KeepPrimitive(const MUINT32* p, bool bRefused) {
        Copy(p);
        Advance();
        if (!bRefused) return RunNode(p);
        const MUINT32* q = DisplayList::NextNode(p);
        for (; q != nullptr && q[0] != kEnd; q = DisplayList::NextNode(q))
            if (q[0] != kNextBlock) Copy(q);
        if (q != nullptr) Copy(q);
        return DisplayList::NextNode(q);
    }

    const MUINT32* Begin(const MUINT32* p) {
        // A refused array draw is converted all the same (later executions
        // may draw it), but nothing of it runs now.
        const bool bRefused = RefusesArrayDraw(p);
        auto step = [bRefused](const MUINT32* q) -> const MUINT32* {
            return bRefused ? DisplayList::NextNode(q) : RunNode(q);
        };
        if (!Convertible()) return KeepPrimitive(p, bRefused);
        if (State(*m_poRecord) == 1) NewBatch();
        // No room for the batch: the primitive's nodes are copied as they are.
        if (m_poBatch == nullptr) return KeepPrimitive(p, bRefused);
        m_oScan.BeginPrimitive(p[2]);
        const MUINT32* q = step(p);
        while (q != nullptr && q[0] != kEnd) {
            if (q[0] != kNextBlock) m_oScan.Feed(q);
            q = step(q);
        }
        m_oScan.FinishPrimitive();
        DecideVideoMemory();
        Advance();
        return q != nullptr ? step(q) : nullptr;
    }

    void DecideVideoMemory() {
        GeometryBatch& b = *m_poBatch;
        b.m_bVideoMemory = false;
        // The list buffer carries no index array: indexed batches are replayed.
        if ((m_ucOptions & kOptionNoVideoMemory) || b.Indexed()) return;
        const MUINT64 ulVertices = b.m_poPrimitives[b.m_uiLastPrimitive].end;
        const MUINT64 ulThreshold = g_oDisplayListOptions.batchThreshold;
        b.m_bVideoMemory = (m_ucOptions & kOptionCountVertices) ? ulVertices >= ulThreshold
                                                                : b.VertexSize() * ulVertices >= 4 * ulThreshold;
    }

    DisplayList& m_oList;
    MUINT8* m_pucWrite;
    MUINT8* m_pucEnd;
    MUINT8 m_ucOptions;
    GeometryScan m_oScan;
    GeometryBatch* m_poBatch = nullptr;
    PrimitiveRecord* m_poRecord = nullptr;
    MUINT32 m_uiCursor = 0;
    bool m_bFits = true;
};

// Frees the blocks of a list from its first block on.
void FreeBlocks(MUINT8* pucFirst) {
    for (MUINT8* pucBlock = pucFirst; pucBlock != nullptr;) {
        MUINT8* pucNext = nullptr;
        for (const MUINT32* p = reinterpret_cast<const MUINT32*>(pucBlock); p != nullptr; p = DisplayList::NextNode(p))
            if (p[0] == kNextBlock) {
                memcpy(&pucNext, p + 2, sizeof pucNext);
                break;
            }
        g_poAllocator->Free(pucBlock);
        pucBlock = pucNext;
    }
}

// Destroys the batches of nodes between pucStart and pucEnd.
void DestroyBatches(MUINT8* pucStart, const MUINT8* pucEnd) {
    for (MUINT8* p = pucStart; p < pucEnd;) {
        const MUINT32* w = reinterpret_cast<const MUINT32*>(p);
        if (w[0] == GeometryBatch::kHeader) GeometryBatch::AtNode(p)->OnListReleased();
        if (w[0] == kEndOfList) break;
        p += DisplayList::NodeBytes(w);
    }
}

// The list tells its batches when it goes away. A batch that cannot be
// attached never takes video memory, so it holds nothing to give back.
void AttachBatches(DisplayList& l) {
    for (MUINT32* p = l.FirstNode(); p != nullptr; p = DisplayList::NextNode(p)) {
        if (p[0] != GeometryBatch::kHeader) continue;
        GeometryBatch* b = GeometryBatch::AtNode(reinterpret_cast<MUINT8*>(p));
        if (!l.AttachObject(b)) b->m_bVideoMemory = false;
    }
}

}  // namespace

bool OptimizeAtFirstExecution(DisplayList* poList, DisplayListEntry*, GLCurrentRecord*) {
    DisplayList& l = *poList;
    if (!l.HasCandidates() || !l.Finished() || g_poAllocator == nullptr) return false;
    const MUINT8 ucOptions = g_oDisplayListOptions.optionByte;
    const MUINT32 uiBytes = GroupPrimitives(l, (ucOptions & kOptionIndexed) != 0);
    MUINT8* pucBlock = uiBytes != 0 ? static_cast<MUINT8*>(g_poAllocator->Alloc(uiBytes)) : nullptr;
    if (pucBlock == nullptr) {
        l.ClearPrimitiveRecords();
        return false;
    }
    Rebuild oRebuild(l, pucBlock, uiBytes, ucOptions);
    const bool bFits = oRebuild.Run();
    l.ClearPrimitiveRecords();
    if (!bFits) {
        // The list stays as recorded; it has been executed all the same.
        DestroyBatches(pucBlock, oRebuild.WriteEnd());
        g_poAllocator->Free(pucBlock);
        return true;
    }
    FreeBlocks(l.FirstBlock());
    l.AdoptBlock(pucBlock, static_cast<MUINT32>(oRebuild.WriteEnd() - pucBlock));
    AttachBatches(l);
    return true;
}
