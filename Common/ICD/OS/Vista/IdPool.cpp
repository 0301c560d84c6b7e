#include "Common/ICD/OS/Vista/IdPool.h"

#include <string.h>

#include "core/runtime/GlobalAllocator.h"

bool IdPool::Reserve(IdPool* p, MUINT32 uiCapacity) {
    if (uiCapacity <= p->m_uiCapacity) return true;
    if (uiCapacity > 0x3FFFFFFFu) return false;
    MUINT32* n = static_cast<MUINT32*>(g_poAllocator->Alloc(uiCapacity * 4));
    if (n == nullptr) return false;
    if (p->m_uiCount != 0) memcpy(n, p->m_puiFlags, p->m_uiCount * 4);
    g_poAllocator->Free(p->m_puiFlags);
    p->m_puiFlags = n;
    p->m_uiCapacity = uiCapacity;
    return true;
}

void IdPool::Init(IdPool* p, MUINT32 uiReserve) {
    p->m_puiFlags = nullptr;
    p->m_uiCount = p->m_uiCapacity = 0;
    InitializeCriticalSection(&p->m_oLock);
    CriticalSectionGuard oLock(&p->m_oLock);
    if (uiReserve > 0)
        Reserve(p, uiReserve);
    else if (p->m_uiCapacity <= 127)
        Reserve(p, 128);
    p->m_uiHint = 1;
    p->m_bRescan = 0;
}

void IdPool::Destroy(IdPool* p) {
    DeleteCriticalSection(&p->m_oLock);
    g_poAllocator->Free(p->m_puiFlags);
    p->m_puiFlags = nullptr;
    p->m_uiCount = p->m_uiCapacity = 0;
}

MUINT32 IdPool::Scan(const IdPool* p, MUINT32 uiStart) {
    if (p->m_uiCount == 0 || uiStart >= p->m_uiCount || p->m_puiFlags[uiStart] == 0) return uiStart;
    MUINT32 i = uiStart + 1;
    while (i < p->m_uiCount && p->m_puiFlags[i] == 1) ++i;
    return i;
}

MUINT32 IdPool::FindFree(IdPool* p, MUINT32 uiStart) {
    CriticalSectionGuard oLock(&p->m_oLock);
    return Scan(p, uiStart);
}

MUINT32 IdPool::Allocate(IdPool* p) {
    CriticalSectionGuard oLock(&p->m_oLock);
    if (p->m_bRescan) {
        p->m_uiHint = Scan(p, 1);
        p->m_bRescan = 0;
    }
    const MUINT32 id = p->m_uiHint;
    if (id >= p->m_uiCount) {
        // Grow to id + 32 flags, the new ones free; the room at least doubles,
        // so that a pool of n ids copies its flags O(n) times in all.
        const MUINT64 count = MUINT64(id) + 32;
        const MUINT64 room = count > MUINT64(p->m_uiCapacity) * 2 ? count : MUINT64(p->m_uiCapacity) * 2;
        if (count > 0x3FFFFFFFu) return 0;
        if (!Reserve(p, static_cast<MUINT32>(room < 0x3FFFFFFFu ? room : count))) return 0;
        memset(p->m_puiFlags + p->m_uiCount, 0, (static_cast<MUINT32>(count) - p->m_uiCount) * 4);
        p->m_uiCount = static_cast<MUINT32>(count);
    }
    p->m_puiFlags[id] = 1;
    p->m_uiHint = Scan(p, id + 1);
    return id;
}

void IdPool::Free(IdPool* p, MUINT32 uiId) {
    CriticalSectionGuard oLock(&p->m_oLock);
    if (uiId >= p->m_uiCount) return;
    p->m_puiFlags[uiId] = 0;
    p->m_bRescan = 1;
}
