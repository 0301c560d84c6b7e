// Occlusion queries: every GL query object is backed by a hardware query of
// the device, made at its first glBeginQuery. Results come back with the
// device flushes, which copy the finished hardware results into the
// readback area and report them to the matching objects.
#pragma once

#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "core/runtime/GlobalAllocator.h"

class GLContext;

constexpr MUINT32 kQueryUnits = 4;
constexpr MUINT32 kReadbackBytes = 2000;
constexpr MUINT32 kReadbackEntryWords = 16;

class QueryObject : public MObject {
public:
    enum : MUINT32 { kNeverEnded = 0, kWaiting = 1, kAvailable = 2 };

    struct UnitResult {
        MUINT8 ready = 0;
        MUINT32 samples = 0;
    };

    QueryObject(GLuint uiName, MUINT32* puiWaiting) : name(uiName), waiting(puiWaiting) {}

    // A unit's result; complete once every unit the mask names has reported.
    void ReportUnit(MUINT32 uiUnit, MUINT32 uiSamples, MUINT8 ucReady, const MUINT8* pucUnitMask);
    // The total of the ready units, summed at the first call.
    MUINT32 TakeResult();
    MUINT32 GetState() const { return state; }

    MUINT32 handle = 0;
    MUINT8 created = 0;
    GLuint name;
    MUINT32 state = kNeverEnded;
    UnitResult units[kQueryUnits];
    MUINT32* waiting;
    MUINT32 result = 0;
    MUINT32 resultTaken = 0;
    QueryObject* next = nullptr;  // chain of its bucket
};

// Query objects by name: 1009 chained buckets, new entries in front.
class QueryTable {
public:
    static constexpr MUINT32 kBuckets = 1009;
    ~QueryTable();
    // The bucket array; false when it cannot be made.
    bool Allocate();
    QueryObject* Find(GLuint uiName) const;
    // A new object in front of its chain; null when it cannot be made.
    QueryObject* Insert(GLuint uiName, MUINT32* puiWaiting);
    void Remove(QueryObject* poObject);
    // Calls f on every object (the chains may change only through f's return).
    template <class F>
    void ForEach(F f) const {
        for (MUINT32 b = 0; m_ppoBuckets != nullptr && b < kBuckets; ++b)
            for (QueryObject* po = m_ppoBuckets[b]; po != nullptr; po = po->next) f(po);
    }
    MUINT32 Count() const { return m_uiCount; }
    void Clear();

private:
    QueryObject** m_ppoBuckets = nullptr;
    MUINT32 m_uiCount = 0;
};

// The handle map: hardware handle to GL name, in handle order.
class QueryHandleMap {
public:
    ~QueryHandleMap();
    bool Add(MUINT32 uiHandle, GLuint uiName);
    // The name of a handle, 0 when the handle is not in the map.
    GLuint Find(MUINT32 uiHandle) const;
    bool Contains(MUINT32 uiHandle) const;
    void RemoveHandle(MUINT32 uiHandle);
    void Clear();
    MUINT32 Count() const { return m_uiCount; }

private:
    struct Entry {
        MUINT32 handle;
        GLuint name;
    };
    Entry* m_poEntries = nullptr;
    MUINT32 m_uiCount = 0;
    MUINT32 m_uiCapacity = 0;
};

class QueryState {
public:
    // Rounds GL_QUERY_RESULT waits for a result before it gives up.
    static MUINT32 s_uiMaxResultWaits;

    QueryState();
    ~QueryState();
    bool Allocated() const;

    void SetContext(GLContext* poContext) { m_poContext = poContext; }
    bool HasWaiting() const { return m_uiWaiting != 0; }

    bool Generate(GLsizei n, GLuint* puiIds);
    void Delete(GLsizei n, const GLuint* puiIds);
    bool IsQuery(GLuint uiId) const { return uiId != 0 && m_oTable.Find(uiId) != nullptr; }
    // False (nothing begun) when an object or the hardware query cannot be made.
    bool Begin(GLuint uiId);
    void End();
    // Every hardware query released and the handle map emptied (context teardown).
    void ReleaseAll();
    // The finished results of the readback area reported to their objects.
    void ReportReadback();

    QueryHandleMap m_oHandles;
    GLContext* m_poContext = nullptr;
    QueryTable m_oTable;
    GLuint m_uiActive = 0;
    MUINT32 m_uiWaiting = 0;
    MUINT32* m_puiReadback = nullptr;  // entry count, then entries of 16 words
    MUINT8* m_pucUnitMask = nullptr;   // four bytes

private:
    bool m_bTableAllocated = false;
};
