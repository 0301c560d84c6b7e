/*
 * Keeps a growable table of GL contexts in which a context's id is its slot index plus one, so 0
 * can mean none. A null slot is free, and removing the last context frees the table itself.
 * ReleaseAll and EvictTextures walk the ids and lock anew for each IdBound and Find, so the table
 * may change between their steps. RemoveContext goes by the id in the context's binding, which
 * therefore has to match what AddContext returned.
 */
#include "Common/ICD/OS/MSOS/WGLContextManager.h"

#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/State/SharedNameTable.h"
#include "Common/ICD/GL/Texture/TextureState.h"
#include "core/runtime/GlobalAllocator.h"

WGLContextManager& WGLContextManager::Instance() {
    static WGLContextManager s_oManager;
    return s_oManager;
}

WGLContextManager::WGLContextManager() { InitializeCriticalSection(&m_oLock); }

WGLContextManager::~WGLContextManager() {
    // Frees the slots only; contexts still in them are not deleted.
    if (m_ppoSlots != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(m_ppoSlots);
    DeleteCriticalSection(&m_oLock);
}

MUINT32 WGLContextManager::AddContext(GLContext* poContext) {
    CriticalSectionGuard oGuard(&m_oLock);
    for (MUINT32 i = 0; i < m_uiSlots; ++i) {
        // The lowest free slot is used first, so the id of a removed context comes back.
        if (m_ppoSlots[i] != nullptr) continue;
        m_ppoSlots[i] = poContext;
        return i + 1;
    }
    if (g_poAllocator == nullptr) return 0;
    const MUINT32 uiGrown = m_uiSlots == 0 ? 8 : m_uiSlots * 2;
    void* pv = g_poAllocator->Alloc(uiGrown * static_cast<MUINT32>(sizeof(GLContext*)));
    if (pv == nullptr) return 0;
    GLContext** ppoSlots = static_cast<GLContext**>(pv);
    for (MUINT32 i = 0; i < uiGrown; ++i) ppoSlots[i] = i < m_uiSlots ? m_ppoSlots[i] : nullptr;
    if (m_ppoSlots != nullptr) g_poAllocator->Free(m_ppoSlots);
    m_ppoSlots = ppoSlots;
    // The old table was full, so the first new slot takes the context: with 8 slots in use the id
    // is 9 and the bound becomes 16.
    const MUINT32 uiId = m_uiSlots + 1;
    m_uiSlots = uiGrown;
    m_ppoSlots[uiId - 1] = poContext;
    return uiId;
}

GLContext* WGLContextManager::Find(MUINT32 uiId) {
    CriticalSectionGuard oGuard(&m_oLock);
    return uiId >= 1 && uiId <= m_uiSlots ? m_ppoSlots[uiId - 1] : nullptr;
}

void WGLContextManager::RemoveContext(GLContext* poContext) {
    CriticalSectionGuard oGuard(&m_oLock);
    const MUINT32 uiId = poContext->m_oBinding.m_uiContextId;
    // The slot is cleared only if it still holds this context, as the id may since belong to
    // another.
    if (uiId >= 1 && uiId <= m_uiSlots && m_ppoSlots[uiId - 1] == poContext) m_ppoSlots[uiId - 1] = nullptr;
    // The last context gone: the slots go too, so nothing outlives the contexts.
    for (MUINT32 i = 0; i < m_uiSlots; ++i)
        if (m_ppoSlots[i] != nullptr) return;
    if (m_ppoSlots != nullptr) g_poAllocator->Free(m_ppoSlots);
    m_ppoSlots = nullptr;
    m_uiSlots = 0;
}

MUINT32 WGLContextManager::Count() {
    CriticalSectionGuard oGuard(&m_oLock);
    MUINT32 uiCount = 0;
    for (MUINT32 i = 0; i < m_uiSlots; ++i) uiCount += m_ppoSlots[i] != nullptr;
    return uiCount;
}

MUINT32 WGLContextManager::IdBound() {
    CriticalSectionGuard oGuard(&m_oLock);
    // The highest id possible, not the number of contexts: three contexts in a new table give 8.
    return m_uiSlots;
}

void WGLContextManager::Destroy() {
    CriticalSectionGuard oGuard(&m_oLock);
    if (m_ppoSlots != nullptr) g_poAllocator->Free(m_ppoSlots);
    m_ppoSlots = nullptr;
    m_uiSlots = 0;
}

void WGLContextManager::ReleaseAll() {
    // The bound shrinks to 0 once the last context leaves.
    for (MUINT32 id = 1; id <= IdBound(); ++id) {
        GLContext* c = Find(id);
        if (c == nullptr) continue;
        if (c->m_oBinding.m_ucCurrent.load(std::memory_order_acquire) != 0)
            GLContext::MakeCurrent(&c->m_oBinding, false);
        // Unbinding may have let it go; look it up again.
        c = Find(id);
        if (c == nullptr) continue;
        // Removal reads the id from the context, so it has to come before the delete.
        RemoveContext(c);
        delete c;
    }
}

MUINT8 WGLContextManager::EvictTextures() {
    const TextureEvictor pfnEvict = m_pfnEvictor;
    // The manager's lock is not held across an eviction: evicting takes
    // registry locks, and a registry's owner may be allocating meanwhile.
    for (const MUINT8 ucCurrent : {MUINT8{0}, MUINT8{1}}) {
        bool bEvicted = false;
        for (MUINT32 id = 1; id <= IdBound(); ++id) {
            GLContext* c = Find(id);
            if (c == nullptr || c->m_oBinding.m_ucAttached == 0) continue;
            if ((c->m_oBinding.m_ucCurrent.load(std::memory_order_acquire) != 0) != (ucCurrent != 0)) continue;
            TextureRegistry* poRegistry = c->m_oExec.Texture().Registry();
            if (poRegistry == nullptr || (poRegistry->Count() == 0 && poRegistry->ResidentCount() == 0)) continue;
            if (pfnEvict != nullptr ? pfnEvict(poRegistry, c) : poRegistry->EvictOne(c)) bEvicted = true;
        }
        if (bEvicted) return 1;
    }
    return 0;
}
