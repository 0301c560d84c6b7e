#include "Common/ICD/GL/Program/VertexProgramCache.h"

#include <cstring>

#include "core/runtime/Crc32.h"

VertexProgramCache::VertexProgramCache() { InitializeCriticalSection(&m_oLock); }

VertexProgramCache::~VertexProgramCache() {
    for (auto& o : m_oEntries) MDelete(o.second);
    m_oEntries.clear();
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
    auto oRange = m_oEntries.equal_range(uiKey);
    for (auto it = oRange.first; it != oRange.second; ++it) {
        const DeclarationEntry* po = it->second;
        if (po->declaration.size() == uiCount &&
            (uiCount == 0 ||
             std::memcmp(po->declaration.data(), poElements, uiCount * sizeof(VertexInputElement)) == 0))
            return po;
    }
    auto* po = MNew<DeclarationEntry>();
    if (po == nullptr) return nullptr;
    po->number = m_uiNextNumber++;
    po->declaration.assign(poElements, poElements + uiCount);
    for (MUINT32 i = 0; i < uiCount; ++i)
        if (poElements[i].usage == 16 && poElements[i].usageIndex == 0) po->specialElement = 1;
    m_oEntries.emplace_hint(oRange.second, uiKey, po);
    return po;
}
