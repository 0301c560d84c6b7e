/*
 * Keeps one entry per distinct declaration, found by searching the key-sorted array and then
 * comparing element bytes. Lookup searches, inserts and numbers under one lock, so two threads
 * asking for the same new declaration get the same entry. The key comes from the caller and must
 * always be computed the same way, or equal declarations get separate entries.
 */
#include "Common/ICD/GL/Program/VertexProgramCache.h"

#include <cstring>

#include "core/runtime/Crc32.h"

VertexProgramCache::VertexProgramCache() { InitializeCriticalSection(&m_oLock); }

VertexProgramCache::~VertexProgramCache() {
    for (const Keyed& o : m_oEntries) MDelete(o.entry);
    m_oEntries.FreeStorage();
    DeleteCriticalSection(&m_oLock);
}

MUINT32 VertexProgramCache::ComputeKey(const VertexInputElement* poElements, MUINT32 uiCount) {
    if (uiCount == 0) return 0;
    Crc32::BuildTable();
    Crc32 oCrc;
    oCrc.AddBytes(poElements, uiCount * sizeof(VertexInputElement));
    return oCrc.Value();
}

const DeclarationEntry* VertexProgramCache::Lookup(const VertexInputElement* poElements, MUINT32 uiCount,
                                                   MUINT32 uiKey) {
    CriticalSectionGuard oGuard(&m_oLock);
    // The entries of the key: [uiFirst, uiEnd).
    const MUINT32 uiFirst = m_oEntries.PartitionPoint([uiKey](const Keyed& e) { return e.key < uiKey; });
    MUINT32 uiEnd = uiFirst;
    while (uiEnd < m_oEntries.Size() && m_oEntries[uiEnd].key == uiKey) ++uiEnd;
    for (MUINT32 i = uiFirst; i < uiEnd; ++i) {
        const DeclarationEntry* po = m_oEntries[i].entry;
        // Different declarations can share a CRC, so the key alone never decides a match.
        if (po->count == uiCount &&
            (uiCount == 0 || std::memcmp(po->elements, poElements, uiCount * sizeof(VertexInputElement)) == 0))
            return po;
    }
    if (uiCount > DeclarationEntry::kMaxElements) return nullptr;
    auto* po = MNew<DeclarationEntry>();
    if (po == nullptr) return nullptr;
    po->Assign(poElements, uiCount);
    for (MUINT32 i = 0; i < uiCount; ++i)
        if (poElements[i].usage == 16 && poElements[i].usageIndex == 0) po->specialElement = 1;
    // Inserting at uiEnd keeps the order: with keys 3, 7, 7, 9 a new 7 goes to index 3.
    if (!m_oEntries.Insert(uiEnd, 1, Keyed{uiKey, po})) {
        MDelete(po);
        return nullptr;
    }
    // Numbered only after the insertion succeeded, so a failure leaves no gap.
    po->number = m_uiNextNumber++;
    return po;
}
