// The draw engine's table of asynchronous queries by number: event,
// occlusion (sample-count) and two-counter queries. A query is issued into
// the command stream, the hardware writes 64-bit counter values into small
// result buffers, and the table polls them, flushing once when a result is
// still in flight. While counting queries are active the bound context's
// output setup record is in counting mode, pointed at a marker buffer.
#pragma once

#include "core/runtime/RecordArray.h"
#include "WDDM/Interface/RsStateGroups.h"
#include "core/runtime/PtrVector.h"

class RsContextHolder;

struct RsQuery : public MObject {
    static constexpr MUINT32 kEvent = 8, kOcclusion = 9, kTwoCounter = 20;
    static constexpr MUINT32 kCounting = 0, kPending = 1, kDone = 2, kCreated = 3;

    MUINT32 uiType;
    MUINT32 uiState;
    MUINT32 uiNumber;
    OutputSetupRecord* poOutput;
    RsDrawResource* poBegin;
    RsDrawResource* poEnd;
    SurfaceAddress oBeginLocation;
    SurfaceAddress oEndLocation;
    MUINT64 ullBegin;
    MUINT64 ullEnd;
    MUINT32 bSuspended;

    MBOOL Init(RsContextHolder* poHolder, MUINT32 uiNumber, MUINT32 uiType, OutputSetupRecord* poOutput);
    void Issue(MUINT32 uiEnd);
    void Free();
};

class IRsQueryTable {
public:
    virtual ~IRsQueryTable() = default;
};

class RsQueryTable final : public IRsQueryTable {
public:
    static constexpr MUINT32 kMarker[3] = {0x4545D3A5u, 0x26041981u, 0x07111983u};
    static constexpr MUINT64 kUnknown = ~0ull;

    RsQueryTable() = default;
    ~RsQueryTable() override;

    MBOOL Bind(RsContextHolder* poHolder, OutputSetupRecord* poOutput, VertexStageGroup* poVertex);
    MBOOL Create(MUINT32 uiNumber, MUINT32 uiType);
    MBOOL GetResult(MUINT32 uiNumber, void* pvResult);
    MBOOL Destroy(MUINT32 uiNumber);
    MBOOL DestroyAll();
    MUINT32 FirstFreeIndex() const;
    MBOOL GetData(MUINT32 uiNumber, void* pvBuffer, MUINT32 uiFlags);
    // The numbers of the queries whose data is ready.
    const RecordArray<MUINT32>& CollectReady();
    static MUINT32 GetDataSize(MUINT32 uiType);
    MBOOL Issue(MUINT32 uiNumber, MUINT32 uiEnd);
    MBOOL PrepareMarker();
    void Reset();
    // Gives the table's resources back (the holder's release step).
    MBOOL ReleaseResources();

    RsQuery* Query(MUINT32 n) const {
        return n < m_oEntries.Size() ? static_cast<RsQuery*>(m_oEntries.At(n)) : nullptr;
    }
    MUINT32 EntryCount() const { return m_oEntries.Size(); }
    MUINT32 ActiveCount() const { return m_uiActive; }
    MUINT32 Counting() const { return m_bCounting; }
    MUINT32 Suspended() const { return m_bSuspended; }
    RsDrawResource* MarkerBuffer() const { return m_poMarker; }
    MUINT32 CountingMode() const;

private:
    void CountingOff();
    void RemoveReady(MUINT32 uiNumber);
    // Reads a query's unknown values; false when a location is still pending.
    bool ReadValues(RsQuery* q, bool* pbBusy);
    void ReEmit(bool bSubmit);

    PtrVector m_oEntries;
    RecordArray<MUINT32> m_oReady;
    RsDrawResource* m_poMarker = nullptr;
    OutputSetupRecord* m_poOutput = nullptr;
    RsContextHolder* m_poHolder = nullptr;
    VertexStageGroup* m_poVertex = nullptr;
    MUINT32 m_bSuspended = 1;
    MUINT32 m_bCounting = 0;
    MUINT32 m_uiActive = 0;
};
