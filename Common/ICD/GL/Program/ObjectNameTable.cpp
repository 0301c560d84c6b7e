/*
 * Hands out object names from a rising counter and maps them to objects through a linearly probed
 * hash table that stays at most half full. A new name goes through MakeRoom, the step that takes
 * memory, and then Enter, which cannot fail; a slot with a null object is a reserved name. The
 * shared table enters an object twice, under a name of its kind and under a handle, and undoes the
 * first entry when the second fails. Its lock covers both steps, while Unregister leaves the lock
 * before it drops the reference.
 */
#include "Common/ICD/GL/Program/ObjectNameTable.h"

#include <algorithm>

#include "Common/ICD/GL/Program/GLSLProgramState.h"

ObjectNameTable::ObjectNameTable(MUINT32 uiFirstName) : m_uiNextName(uiFirstName) {}
ObjectNameTable::~ObjectNameTable() {
    if (m_poSlots != nullptr) g_poAllocator->Free(m_poSlots);
}

bool ObjectNameTable::MakeRoom(MUINT64 ullCount) {
    // The sum is taken in 64 bits, so size plus count cannot wrap. With 8 names in 16 slots, one
    // more name asks for at least 18 slots, so the loop settles on 5 bits, or 32 slots. Past 26
    // bits the request is refused before anything has changed.
    const MUINT64 ullNeeded = MUINT64(m_uiSize) + ullCount;
    if (m_poSlots != nullptr && 2 * ullNeeded <= MUINT64(m_uiMask) + 1) return true;
    MUINT32 uiBits = 4;
    while ((MUINT64(1) << uiBits) < 2 * ullNeeded) {
        if (++uiBits > kMaxSlotBits) return false;
    }
    static_assert(kMinSlots == 1u << 4 && (sizeof(Slot) << kMaxSlotBits) <= 0xFFFFFFFFull);
    if (g_poAllocator == nullptr) return false;
    const MUINT32 uiSlots = 1u << uiBits;
    Slot* poNew = static_cast<Slot*>(g_poAllocator->Alloc(uiSlots * MUINT32(sizeof(Slot))));
    if (poNew == nullptr) return false;
    for (MUINT32 i = 0; i < uiSlots; ++i) poNew[i] = Slot{0, nullptr};
    Slot* poOld = m_poSlots;
    const MUINT32 uiOldSlots = poOld != nullptr ? m_uiMask + 1 : 0;
    m_poSlots = poNew;
    m_uiBits = uiBits;
    m_uiMask = uiSlots - 1;
    // Home depends on m_uiBits, so the names must be entered afresh and cannot be copied slot by
    // slot. The size starts at 0 because Enter counts each name again, and the old array is freed
    // last because the loop reads it.
    m_uiSize = 0;
    for (MUINT32 i = 0; i < uiOldSlots; ++i)
        if (poOld[i].uiName != 0) Enter(poOld[i].uiName, poOld[i].poObject);
    if (poOld != nullptr) g_poAllocator->Free(poOld);
    return true;
}

void ObjectNameTable::Enter(MUINT32 uiName, GLSLObject* poObject) {
    // The name must be absent and room must have been made: a duplicate is not detected, and the
    // probe ends only at an empty slot, which a table at most half full still has.
    MUINT32 i = Home(uiName);
    while (m_poSlots[i].uiName != 0) i = (i + 1) & m_uiMask;
    m_poSlots[i] = Slot{uiName, poObject};
    ++m_uiSize;
}

bool ObjectNameTable::SeekFreeName() {
    // A counter of 0 has wrapped past 0xFFFFFFFF and means that the names ran out. Reserved names
    // are skipped like bound ones, since Lookup finds their slots too.
    if (m_uiNextName == 0) return false;
    while (Lookup(m_uiNextName) != nullptr) {
        m_uiNextName += 1;
        if (m_uiNextName == 0) return false;
    }
    return true;
}

MUINT32 ObjectNameTable::SetIfFree(GLSLObject* poObject, MUINT32 uiName) {
    if (uiName == 0) return 0;
    if (Slot* p = Lookup(uiName)) {
        // A reserved name already has its slot, so filling it takes no memory and leaves the size
        // alone. The counter stays put as well; SeekFreeName steps over the name when it gets
        // there.
        if (p->poObject != nullptr) return 0;
        p->poObject = poObject;
        return 1;
    }
    if (!MakeRoom(1)) return 0;
    Enter(uiName, poObject);
    return 1;
}

MUINT32 ObjectNameTable::GenerateNames(MUINT32 uiCount, MUINT32* puiNames) {
    // Room for all of them first: a table without memory hands out none.
    if (uiCount != 0 && !MakeRoom(uiCount)) return 0;
    for (MUINT32 i = 0; i < uiCount; ++i) {
        if (!SeekFreeName()) return 0;
        const MUINT32 uiName = m_uiNextName;
        Enter(uiName, nullptr);
        puiNames[i] = uiName;
        m_uiNextName = uiName + 1;
        // Handing out 0xFFFFFFFF wraps the counter to 0. That is still a success if it was the
        // last name asked for, and a failure if more were due.
        if (m_uiNextName == 0 && i + 1 < uiCount) return 0;
    }
    return 1;
}

MUINT32 ObjectNameTable::GenerateName(GLSLObject* poObject) {
    if (!SeekFreeName() || !MakeRoom(1)) return 0;
    const MUINT32 uiName = m_uiNextName;
    Enter(uiName, poObject);
    m_uiNextName = uiName + 1;
    return uiName;
}

void ObjectNameTable::Release(MUINT32 uiName) {
    if (Slot* p = Lookup(uiName)) {
        // Backward-shift deletion: every later entry of the probe run whose
        // home does not lie between the hole and itself moves into the hole,
        // so no lookup meets an empty slot before its name.
        MUINT32 uiHole = static_cast<MUINT32>(p - m_poSlots);
        // With the hole at 3, an entry at 5 whose home is 4 stays, while one whose home is 2 moves
        // to 3 and leaves the hole at 5. In a run that wraps, say hole 15 and entry at 1 of 16
        // slots, homes 0 and 1 stay and home 14 moves.
        for (MUINT32 j = (uiHole + 1) & m_uiMask; m_poSlots[j].uiName != 0; j = (j + 1) & m_uiMask) {
            const MUINT32 k = Home(m_poSlots[j].uiName);
            const bool bStays = uiHole <= j ? (uiHole < k && k <= j) : (uiHole < k || k <= j);
            if (!bStays) {
                m_poSlots[uiHole] = m_poSlots[j];
                uiHole = j;
            }
        }
        m_poSlots[uiHole] = Slot{0, nullptr};
        --m_uiSize;
    }
    // A counter that has run out stays out.
    if (m_uiNextName != 0) m_uiNextName = std::min(m_uiNextName, uiName);
}

void ObjectNameTable::Unbind(MUINT32 uiName) {
    if (Slot* p = Lookup(uiName)) p->poObject = nullptr;
}

// Handles 1 to 3 are never handed out: the handle search starts at 4 and,
// as no object of the tables ever holds 1 to 3, no release brings it below 4. (Entering
// them as reserved names would take memory a new context may not have.)
SharedObjectNameTable::SharedObjectNameTable() : m_oHandles(kFirstHandle) { InitializeCriticalSection(&m_oLock); }

SharedObjectNameTable::~SharedObjectNameTable() {
    EnterCriticalSection(&m_oLock);
    // Collect first: a destructor may not run while the map is walked.
    MUINT32 uiCount = 0;
    // Walking the handle table is enough: objects of both kinds are in it, each under one handle,
    // so the reference taken over at registration is dropped once.
    m_oHandles.ForEachObject([&](GLSLObject*) { ++uiCount; });
    GLSLObject** apoObjects =
        uiCount != 0 ? static_cast<GLSLObject**>(g_poAllocator->Alloc(uiCount * sizeof(GLSLObject*))) : nullptr;
    if (apoObjects != nullptr) {
        MUINT32 i = 0;
        m_oHandles.ForEachObject([&](GLSLObject* po) { apoObjects[i++] = po; });
        for (MUINT32 k = 0; k < uiCount; ++k) apoObjects[k]->DropReference();
        g_poAllocator->Free(apoObjects);
    } else {
        // No room for the list: drop them one by one, restarting the walk.
        for (;;) {
            GLSLObject* poFirst = nullptr;
            m_oHandles.ForEachObject([&](GLSLObject* po) {
                if (poFirst == nullptr) poFirst = po;
            });
            if (poFirst == nullptr) break;
            // The handle is read and released before the drop, which may destroy the object.
            // Without the release the next walk would find the same object again.
            m_oHandles.Release(poFirst->Handle());
            poFirst->DropReference();
        }
    }
    // States still on the list see the tables gone.
    while (m_poStates != nullptr) {
        GLSLProgramState* po = m_poStates;
        m_poStates = po->m_poNextOnTables;
        po->m_poNextOnTables = nullptr;
        po->m_poTables = nullptr;
    }
    LeaveCriticalSection(&m_oLock);
    DeleteCriticalSection(&m_oLock);
}

GLSLProgramState* SharedObjectNameTable::NextState(GLSLProgramState* poState) { return poState->m_poNextOnTables; }

void SharedObjectNameTable::AttachState(GLSLProgramState* poState) {
    CriticalSectionGuard oGuard(&m_oLock);
    poState->m_poNextOnTables = m_poStates;
    m_poStates = poState;
}

void SharedObjectNameTable::DetachState(GLSLProgramState* poState) {
    CriticalSectionGuard oGuard(&m_oLock);
    // ppo points at the link leading to the state, be it the list head or a neighbour's next
    // field, so the first entry needs no case of its own.
    for (GLSLProgramState** ppo = &m_poStates; *ppo != nullptr; ppo = &(*ppo)->m_poNextOnTables)
        if (*ppo == poState) {
            *ppo = poState->m_poNextOnTables;
            poState->m_poNextOnTables = nullptr;
            return;
        }
}

GLSLObject* SharedObjectNameTable::Find(MUINT32 uiKind, MUINT32 uiName) {
    if (uiKind >= kObjectKindCount) return nullptr;
    CriticalSectionGuard oGuard(&m_oLock);
    return m_aoNames[uiKind].Find(uiName);
}

GLSLObjectRef SharedObjectNameTable::Acquire(MUINT32 uiKind, MUINT32 uiName) {
    if (uiKind >= kObjectKindCount) return GLSLObjectRef();
    CriticalSectionGuard oGuard(&m_oLock);
    GLSLObject* po = m_aoNames[uiKind].Find(uiName);
    // The reference is counted under the lock. Unregister removes the entry under the same lock
    // before it drops the tables' reference, so an object found here cannot go in between.
    if (po != nullptr) po->AddReference();
    return GLSLObjectRef(po);
}

GLSLObjectRef SharedObjectNameTable::AcquireHandle(MUINT32 uiHandle) {
    CriticalSectionGuard oGuard(&m_oLock);
    GLSLObject* po = m_oHandles.Find(uiHandle);
    if (po != nullptr) po->AddReference();
    return GLSLObjectRef(po);
}

MUINT32 SharedObjectNameTable::Register(GLSLObject* poObject, MUINT32 uiKind) {
    if (uiKind >= kObjectKindCount) return 0;
    CriticalSectionGuard oGuard(&m_oLock);
    const MUINT32 uiName = m_aoNames[uiKind].GenerateName(poObject);
    if (uiName == 0) return 0;
    const MUINT32 uiHandle = m_oHandles.GenerateName(poObject);
    if (uiHandle == 0) {
        m_aoNames[uiKind].Release(uiName);
        return 0;
    }
    poObject->SetHandle(uiHandle);
    poObject->SetName(uiName);
    poObject->SetKind(uiKind);
    return uiName;
}

MUINT32 SharedObjectNameTable::RegisterName(GLSLObject* poObject, MUINT32 uiKind, MUINT32 uiName) {
    if (uiKind >= kObjectKindCount) return 0;
    CriticalSectionGuard oGuard(&m_oLock);
    // This must be read before SetIfFree, after which the name is in use either way and the undo
    // below could not tell a reserved name from a free one.
    const bool bReserved = m_aoNames[uiKind].IsUsed(uiName);
    if (m_aoNames[uiKind].SetIfFree(poObject, uiName) == 0) return 0;
    const MUINT32 uiHandle = m_oHandles.GenerateName(poObject);
    if (uiHandle == 0) {
        // Back to how it was: reserved again, or free (neither takes memory).
        if (bReserved)
            m_aoNames[uiKind].Unbind(uiName);
        else
            m_aoNames[uiKind].Release(uiName);
        return 0;
    }
    poObject->SetHandle(uiHandle);
    poObject->SetName(uiName);
    poObject->SetKind(uiKind);
    return uiName;
}

void SharedObjectNameTable::Unregister(GLSLObject* poObject) {
    if (poObject->Kind() >= kObjectKindCount) return;
    {
        CriticalSectionGuard oGuard(&m_oLock);
        if (m_aoNames[poObject->Kind()].Find(poObject->Name()) != poObject) return;  // not (or no longer) entered
        m_aoNames[poObject->Kind()].Release(poObject->Name());
        m_oHandles.Release(poObject->Handle());
    }
    // The drop comes after the guard's scope has ended, as it may run the object's destructor.
    poObject->DropReference();
}
