/*
 * Stores and loads on three per-engine tables; the indexed accessors check the engine against
 * kEngines before Slot maps it, so engines 0 and 1 share an entry.
 */
#include "WDDM/Interface/RsDmaTag.h"

#include <string.h>

DmaTagRecord::DmaTagRecord() {
    // The arrays have no initialisers in the class, so this makes entries not yet set read as 0.
    memset(m_auiListIndex, 0, sizeof m_auiListIndex);
    memset(m_aullListedTag, 0, sizeof m_aullListedTag);
    memset(m_aullTag, 0, sizeof m_aullTag);
}

DmaTagRecord::~DmaTagRecord() = default;

void DmaTagRecord::SetTag(MUINT32 uiLow, MUINT32 uiHigh, MUINT32 uiKind, MUINT32 uiEngine) {
    // The bound is inclusive because Slot subtracts one: engine 64 uses entry 63, the last.
    if (uiEngine > kEngines) return;
    const MUINT64 ullTag = MUINT64(uiHigh) << 32 | uiLow;
    MUINT64* pTags = m_aullTag[Slot(uiEngine)];
    // Kinds above 2 also land here, which keeps the index below within 0 and 1.
    if (uiKind >= kDmaTagBoth) {
        pTags[0] = ullTag;
        pTags[1] = ullTag;
    } else {
        pTags[uiKind] = ullTag;
    }
}

MUINT64 DmaTagRecord::GetTag(MUINT32 uiKind, MUINT32 uiEngine) const {
    if (uiEngine > kEngines) return 0;
    const MUINT64* pTags = m_aullTag[Slot(uiEngine)];
    if (uiKind < kDmaTagBoth) return pTags[uiKind];
    // An unset tag is 0 and loses to a set one; tags 5 and 9 answer 9.
    return pTags[0] > pTags[1] ? pTags[0] : pTags[1];
}

void DmaTagRecord::SetListedTag(MUINT32 uiLow, MUINT32 uiHigh, MUINT32 uiEngine) {
    if (uiEngine <= kEngines) m_aullListedTag[Slot(uiEngine)] = MUINT64(uiHigh) << 32 | uiLow;
}

MUINT64 DmaTagRecord::GetListedTag(MUINT32 uiEngine) const {
    return uiEngine <= kEngines ? m_aullListedTag[Slot(uiEngine)] : 0;
}

void DmaTagRecord::SetListIndex(MUINT32 uiIndex, MUINT32 uiEngine) {
    if (uiEngine <= kEngines) m_auiListIndex[Slot(uiEngine)] = uiIndex;
}

MUINT32 DmaTagRecord::GetListIndex(MUINT32 uiEngine) const {
    // A 0 can mean an index out of range, one not yet set, or a stored 0.
    return uiEngine <= kEngines ? m_auiListIndex[Slot(uiEngine)] : 0;
}

void DmaTagRecord::CopyTagsFrom(const DmaTagRecord& o) {
    memcpy(m_auiListIndex, o.m_auiListIndex, sizeof m_auiListIndex);
    memcpy(m_aullListedTag, o.m_aullListedTag, sizeof m_aullListedTag);
    memcpy(m_aullTag, o.m_aullTag, sizeof m_aullTag);
}
