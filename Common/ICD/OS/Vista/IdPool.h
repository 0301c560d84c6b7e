// The id allocator of the GL side's link: a growable array of use flags
// indexed by id, a hint at the next free id, and a rescan flag set by every
// free so that the next allocation searches from 1 again. Id 0 is never
// handed out. Every operation takes the pool's own recursive critical
// section, so a pool may be used from any GL thread.
#pragma once

#include "Common/ICD/OS/Vista/linux.h"
#include "core/runtime/MTypes.h"

class IdPool {
public:
    // Room for uiReserve flags (128 when 0); the array stays empty.
    static void Init(IdPool* poPool, MUINT32 uiReserve);
    static void Destroy(IdPool* poPool);
    // The next free id, marked in use; 0 when the array cannot grow.
    static MUINT32 Allocate(IdPool* poPool);
    // Marks an id free; ids outside the array are ignored.
    static void Free(IdPool* poPool, MUINT32 uiId);
    // The first index at or after uiStart whose flag is 0 (the flag count when all are in use).
    static MUINT32 FindFree(IdPool* poPool, MUINT32 uiStart);

    MUINT32 FlagCount() const { return m_uiCount; }
    MUINT32 Capacity() const { return m_uiCapacity; }

private:
    static bool Reserve(IdPool* poPool, MUINT32 uiCapacity);
    // FindFree without taking the lock (its caller holds it).
    static MUINT32 Scan(const IdPool* poPool, MUINT32 uiStart);

    MUINT32* m_puiFlags = nullptr;
    MUINT32 m_uiCount = 0;
    MUINT32 m_uiCapacity = 0;
    CRITICAL_SECTION m_oLock;
    MUINT32 m_uiHint = 1;
    MUINT8 m_bRescan = 0;
};
