/*
 * Keeps query objects by GL name in a chained hash table and maps each hardware handle back to its
 * name in a sorted array. Begin finds or inserts the object, obtains a hardware query on first use
 * and starts it, and End stops it and marks it waiting. ReportReadback later walks the readback
 * area, goes from handle to name to object, and lets ReportUnit finish the wait. The objects share
 * one waiting counter through a pointer, so each change of state to or from waiting has to adjust
 * it exactly once. Device calls are made under a DeviceLockGuard and skipped when there is no
 * device.
 */
#include "Common/ICD/GL/State/QueryState.h"

#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLCoreLink.h"

// Units not named by the mask don't hold up completion, so an all-zero mask completes the object
// at the first report.
void QueryObject::ReportUnit(MUINT32 uiUnit, MUINT32 uiSamples, MUINT8 ucReady, const MUINT8* pucUnitMask) {
    if (uiUnit >= kQueryUnits) return;
    units[uiUnit].ready = ucReady;
    units[uiUnit].samples = uiSamples;
    for (MUINT32 u = 0; u < kQueryUnits; ++u)
        if (pucUnitMask[u] != 0 && !units[u].ready) return;
    // The counter drops only when leaving the waiting state, so a repeated report for a finished
    // object can't take it below its true value.
    if (state == kWaiting) *waiting -= 1;
    state = kAvailable;
}

// Ready units are summed and then reset, which leaves them empty for the next run. Later calls
// return the stored sum until Begin clears resultTaken. With units 0 and 2 ready at 120 and 30,
// the result is 150.
MUINT32 QueryObject::TakeResult() {
    if (resultTaken) return result;
    resultTaken = 1;
    result = 0;
    for (UnitResult& oUnit : units) {
        if (!oUnit.ready) continue;
        result += oUnit.samples;
        oUnit = UnitResult{};
    }
    return result;
}

QueryTable::~QueryTable() { Clear(); }

bool QueryTable::Allocate() {
    void* pv = g_poAllocator->Alloc(kBuckets * sizeof(QueryObject*));
    if (pv == nullptr) return false;
    m_ppoBuckets = static_cast<QueryObject**>(pv);
    for (MUINT32 b = 0; b < kBuckets; ++b) m_ppoBuckets[b] = nullptr;
    return true;
}

QueryObject* QueryTable::Find(GLuint uiName) const {
    if (m_ppoBuckets == nullptr) return nullptr;
    for (QueryObject* po = m_ppoBuckets[uiName % kBuckets]; po != nullptr; po = po->next)
        if (po->name == uiName) return po;
    return nullptr;
}

// Doesn't look for an existing entry of the same name, so callers run Find first; a second entry
// would hide the older one in its chain.
QueryObject* QueryTable::Insert(GLuint uiName, MUINT32* puiWaiting) {
    if (m_ppoBuckets == nullptr) return nullptr;
    QueryObject* poObject = MNew<QueryObject>(uiName, puiWaiting);
    if (poObject == nullptr) return nullptr;
    poObject->next = m_ppoBuckets[uiName % kBuckets];
    m_ppoBuckets[uiName % kBuckets] = poObject;
    m_uiCount += 1;
    return poObject;
}

void QueryTable::Remove(QueryObject* poObject) {
    // Walks the links rather than the objects, so unlinking the head of a bucket needs no special
    // case. The object is destroyed here, and the caller's pointer is dead afterwards.
    for (QueryObject** ppo = &m_ppoBuckets[poObject->name % kBuckets]; *ppo != nullptr; ppo = &(*ppo)->next) {
        if (*ppo != poObject) continue;
        *ppo = poObject->next;
        m_uiCount -= 1;
        MDelete(poObject);
        return;
    }
}

// Nulling the bucket pointer makes a second call harmless, which matters because QueryState's
// destructor clears the table before the table's own destructor does so again.
void QueryTable::Clear() {
    if (m_ppoBuckets == nullptr) return;
    for (MUINT32 b = 0; b < kBuckets; ++b) {
        while (QueryObject* po = m_ppoBuckets[b]) {
            m_ppoBuckets[b] = po->next;
            MDelete(po);
        }
    }
    g_poAllocator->Free(m_ppoBuckets);
    m_ppoBuckets = nullptr;
    m_uiCount = 0;
}

QueryHandleMap::~QueryHandleMap() { Clear(); }

// Keeps entries in ascending handle order with one entry per handle; a known handle just gets the
// new name. Adding 5 to handles 3 and 7 stops at index 1, moves 7 to index 2 and writes 5 between
// them.
bool QueryHandleMap::Add(MUINT32 uiHandle, GLuint uiName) {
    MUINT32 uiAt = 0;
    while (uiAt < m_uiCount && m_poEntries[uiAt].handle < uiHandle) uiAt += 1;
    if (uiAt < m_uiCount && m_poEntries[uiAt].handle == uiHandle) {
        m_poEntries[uiAt].name = uiName;
        return true;
    }
    // Capacity goes 16, 32, 64 and so on. The old array is freed after the copy, so a failed
    // allocation leaves the map as it was.
    if (m_uiCount == m_uiCapacity) {
        const MUINT32 uiCapacity = m_uiCapacity == 0 ? 16 : m_uiCapacity * 2;
        Entry* poEntries = static_cast<Entry*>(g_poAllocator->Alloc(uiCapacity * sizeof(Entry)));
        if (poEntries == nullptr) return false;
        for (MUINT32 i = 0; i < m_uiCount; ++i) poEntries[i] = m_poEntries[i];
        if (m_poEntries != nullptr) g_poAllocator->Free(m_poEntries);
        m_poEntries = poEntries;
        m_uiCapacity = uiCapacity;
    }
    // Runs from the end downwards so that no entry is overwritten before it has been moved.
    for (MUINT32 i = m_uiCount; i > uiAt; --i) m_poEntries[i] = m_poEntries[i - 1];
    m_poEntries[uiAt] = Entry{uiHandle, uiName};
    m_uiCount += 1;
    return true;
}

bool QueryHandleMap::Contains(MUINT32 uiHandle) const {
    for (MUINT32 i = 0; i < m_uiCount; ++i)
        if (m_poEntries[i].handle == uiHandle) return true;
    return false;
}

GLuint QueryHandleMap::Find(MUINT32 uiHandle) const {
    for (MUINT32 i = 0; i < m_uiCount; ++i)
        if (m_poEntries[i].handle == uiHandle) return m_poEntries[i].name;
    return 0;
}

// Compacts in place, which preserves the order; an unknown handle changes nothing.
void QueryHandleMap::RemoveHandle(MUINT32 uiHandle) {
    MUINT32 uiKept = 0;
    for (MUINT32 i = 0; i < m_uiCount; ++i)
        if (m_poEntries[i].handle != uiHandle) m_poEntries[uiKept++] = m_poEntries[i];
    m_uiCount = uiKept;
}

void QueryHandleMap::Clear() {
    if (m_poEntries != nullptr) g_poAllocator->Free(m_poEntries);
    m_poEntries = nullptr;
    m_uiCount = m_uiCapacity = 0;
}

MUINT32 QueryState::s_uiMaxResultWaits = 1u << 16;

// A constructor can't return failure, so the outcome of both allocations is left for Allocated to
// report.
QueryState::QueryState() {
    m_bTableAllocated = m_oTable.Allocate();
    m_pucUnitMask = static_cast<MUINT8*>(g_poAllocator->Alloc(kQueryUnits));
    if (m_pucUnitMask != nullptr)
        for (MUINT32 u = 0; u < kQueryUnits; ++u) m_pucUnitMask[u] = 0;
}

// Frees memory only. Hardware queries are released by ReleaseAll, which needs the context and its
// device.
QueryState::~QueryState() {
    if (m_puiReadback != nullptr) g_poAllocator->Free(m_puiReadback);
    if (m_pucUnitMask != nullptr) g_poAllocator->Free(m_pucUnitMask);
    m_oTable.Clear();
    m_oHandles.Clear();
}

bool QueryState::Allocated() const { return m_bTableAllocated && m_pucUnitMask != nullptr; }

// Hands out the lowest free names from 1 upwards: with 1 and 3 taken, a request for two yields 2
// and 4. Each name is inserted at once, so IsQuery is true for it before any Begin.
bool QueryState::Generate(GLsizei n, GLuint* puiIds) {
    GLuint uiCandidate = 1;
    for (GLsizei i = 0; i < n; ++i, ++uiCandidate) {
        while (m_oTable.Find(uiCandidate) != nullptr) uiCandidate += 1;
        if (m_oTable.Insert(uiCandidate, &m_uiWaiting) == nullptr) {
            // Nothing of this call is kept.
            for (GLsizei j = 0; j < i; ++j) m_oTable.Remove(m_oTable.Find(puiIds[j]));
            return false;
        }
        puiIds[i] = uiCandidate;
    }
    return true;
}

namespace {
GlDeviceAggregate* DeviceOf(GLContext* poContext) { return poContext != nullptr ? poContext->m_poDevice : nullptr; }
}  // namespace

void QueryState::Delete(GLsizei n, const GLuint* puiIds) {
    for (GLsizei i = 0; i < n; ++i) {
        // Zero and unknown names are skipped silently; a name listed twice is unknown the second
        // time.
        QueryObject* poObject = puiIds[i] != 0 ? m_oTable.Find(puiIds[i]) : nullptr;
        if (poObject == nullptr) continue;
        if (poObject->created) {
            GlDeviceAggregate* poDevice = DeviceOf(m_poContext);
            DeviceLockGuard oLock(poDevice, 87);
            if (poDevice != nullptr) poDevice->DeleteHwQuery(poObject->handle);
            // With the handle gone from the map, a result still in the readback area finds no name
            // and is ignored.
            m_oHandles.RemoveHandle(poObject->handle);
        }
        // Table removal doesn't touch the waiting counter, so a deleted object's share is taken
        // off here.
        if (poObject->state == QueryObject::kWaiting) m_uiWaiting -= 1;
        m_oTable.Remove(poObject);
    }
}

bool QueryState::Begin(GLuint uiId) {
    // The readback area is made at the first Begin, with an entry count of zero so that
    // ReportReadback finds nothing in it yet.
    if (m_puiReadback == nullptr) {
        m_puiReadback = static_cast<MUINT32*>(g_poAllocator->Alloc(kReadbackBytes));
        if (m_puiReadback == nullptr) return false;
        m_puiReadback[0] = 0;
    }
    QueryObject* poObject = m_oTable.Find(uiId);
    // Remembers whether this call made the object, because a failure below may remove only what
    // was added here.
    const bool bNew = poObject == nullptr;
    if (bNew) poObject = m_oTable.Insert(uiId, &m_uiWaiting);
    if (poObject == nullptr) return false;
    GlDeviceAggregate* poDevice = DeviceOf(m_poContext);
    if (!poObject->created) {
        CQelOglEscQueryResult oEscape;
        oEscape.contextId = m_poContext != nullptr ? m_poContext->m_oBinding.m_uiContextId : 0;
        WGLICDLink::Instance().CallDriver(oEscape, poDevice);
        // A zero result means no handle was given. The map entry is made before the object is
        // marked created, so an object with a hardware query can be found by its handle.
        if (oEscape.result == 0 || !m_oHandles.Add(oEscape.result, uiId)) {
            // No hardware query: the name stays as it was.
            if (bNew) m_oTable.Remove(poObject);
            return false;
        }
        poObject->handle = oEscape.result;
        {
            DeviceLockGuard oLock(poDevice, 84);
            if (poDevice != nullptr) poDevice->CreateHwQuery(poObject->handle);
        }
        poObject->created = 1;
    }
    m_uiActive = uiId;
    // Makes the next TakeResult sum the units afresh instead of returning the previous run's
    // total.
    poObject->resultTaken = 0;
    DeviceLockGuard oLock(poDevice, 85);
    if (poDevice != nullptr) poDevice->BeginHwQuery(poObject->handle);
    return true;
}

void QueryState::End() {
    QueryObject* poObject = m_oTable.Find(m_uiActive);
    // Cleared before the lookup, so no query stays active even when the name has no object.
    m_uiActive = 0;
    if (poObject == nullptr) return;
    GlDeviceAggregate* poDevice = DeviceOf(m_poContext);
    {
        DeviceLockGuard oLock(poDevice, 86);
        if (poDevice != nullptr) poDevice->EndHwQuery(poObject->handle);
    }
    // An object ended again while still waiting is counted once, matching the single decrement in
    // ReportUnit.
    if (poObject->state != QueryObject::kWaiting) m_uiWaiting += 1;
    poObject->state = QueryObject::kWaiting;
}

// Names and objects survive; clearing created makes a later Begin obtain a new hardware query.
void QueryState::ReleaseAll() {
    GlDeviceAggregate* poDevice = DeviceOf(m_poContext);
    m_oTable.ForEach([&](QueryObject* poObject) {
        if (!poObject->created) return;
        DeviceLockGuard oLock(poDevice, 87);
        if (poDevice != nullptr) poDevice->DeleteHwQuery(poObject->handle);
        poObject->created = 0;
    });
    m_oHandles.Clear();
}

void QueryState::ReportReadback() {
    if (m_puiReadback == nullptr || m_pucUnitMask == nullptr) return;
    const MUINT32 uiEntries = m_puiReadback[0];
    for (MUINT32 e = 0; e < uiEntries; ++e) {
        // Word 0 is the count, so entry 2 starts at word 1 + 2 * 16 = 33. Its first word is the
        // handle and its second the sample count.
        const MUINT32* puiEntry = m_puiReadback + 1 + e * kReadbackEntryWords;
        const GLuint uiName = m_oHandles.Find(puiEntry[0]);
        QueryObject* poObject = uiName != 0 ? m_oTable.Find(uiName) : nullptr;
        if (poObject != nullptr) poObject->ReportUnit(0, puiEntry[1], 1, m_pucUnitMask);
    }
}
