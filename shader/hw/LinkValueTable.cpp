#include "shader/hw/LinkValueTable.h"

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MemOps.h"
#include "shader/hw/HwProgramSet.h"

namespace {

// Raises the size of v's range so that v has a cell; false for 65535.
bool Cover(MUINT32 (&size)[3], MUINT32 v) {
    MUINT32 range = 0, index = 0;
    if (!LinkValueCell(v, &range, &index)) return false;
    if (index + 1 > size[range]) size[range] = index + 1;
    return true;
}

// Counted arrays: the element count in a 16-byte header before the cells.
constexpr MUINT32 kCountHeader = 16;

}  // namespace

template <class Cell>
MBOOL LinkValueTableOf<Cell>::Measure(const HwProgramSet* pSet) {
    if (pSet == nullptr) return MFALSE;
    for (MUINT32 p = 0; p < pSet->m_usCount; ++p) {
        const HwProgram& prog = pSet->m_pPrograms[p];
        for (MUINT32 i = 0; i < prog.m_ucInputDeclCount; ++i)
            if (!Cover(m_auiSize, prog.m_aInputDecls[i].m_usValue)) return MFALSE;
        for (MUINT32 i = 0; i < prog.m_ucPairedCount; ++i) {
            const HwPairedInput& r = prog.m_aPaired[i];
            if (r.m_ucFlag != 0) continue;
            if (!Cover(m_auiSize, r.m_usFirstLink)) return MFALSE;
            if (r.m_ucEffectiveCount > 2 && !Cover(m_auiSize, r.m_usSecondLink)) return MFALSE;
        }
        for (MUINT32 i = 0; i < prog.m_ucOutputDeclCount; ++i)
            if (!Cover(m_auiSize, prog.m_aOutputDecls[i].m_usValue)) return MFALSE;
    }
    return MTRUE;
}

template struct LinkValueTableOf<MUINT32>;
template struct LinkValueTableOf<LinkSlotEntry>;

MBOOL LinkValueTable::Allocate(MUINT32 uiZero) {
    for (int r = 0; r < 3; ++r) {
        if (m_auiSize[r] == 0) continue;
        m_apCells[r] = static_cast<MUINT32*>(g_poAllocator->Alloc(m_auiSize[r] * 4));
        if (m_apCells[r] == nullptr) return MFALSE;
        if (uiZero != 0) MemFill(m_apCells[r], 0, m_auiSize[r] * 4);
    }
    return MTRUE;
}

MBOOL LinkValueTable::CopyFrom(const LinkValueTable& src) {
    for (int r = 0; r < 3; ++r) m_auiSize[r] = src.m_auiSize[r];
    if (!Allocate(0)) return MFALSE;
    for (int r = 0; r < 3; ++r)
        if (m_auiSize[r] != 0) MemCopy(m_apCells[r], src.m_apCells[r], m_auiSize[r] * 4);
    return MTRUE;
}

void LinkValueTable::Free() {
    for (int r = 0; r < 3; ++r) {
        g_poAllocator->Free(m_apCells[r]);
        m_apCells[r] = nullptr;
    }
}

MBOOL LinkSlotTable::Allocate() {
    for (int r = 0; r < 3; ++r) {
        if (m_auiSize[r] == 0) continue;
        const MUINT32 bytes = kCountHeader + m_auiSize[r] * static_cast<MUINT32>(sizeof(LinkSlotEntry));
        auto* block = static_cast<MUINT8*>(g_poAllocator->Alloc(bytes));
        if (block == nullptr) return MFALSE;
        *reinterpret_cast<MUINT32*>(block) = m_auiSize[r];
        MemFill(block + kCountHeader, 0, m_auiSize[r] * sizeof(LinkSlotEntry));
        m_apCells[r] = reinterpret_cast<LinkSlotEntry*>(block + kCountHeader);
    }
    return MTRUE;
}

void LinkSlotTable::Free() {
    for (int r = 0; r < 3; ++r) {
        if (m_apCells[r] == nullptr) continue;
        MUINT8* block = reinterpret_cast<MUINT8*>(m_apCells[r]) - kCountHeader;
        const MUINT32 n = *reinterpret_cast<MUINT32*>(block);
        for (MUINT32 i = n; i-- > 0;) m_apCells[r][i].~LinkSlotEntry();
        g_poAllocator->Free(block);
        m_apCells[r] = nullptr;
    }
}

MUINT32 LinkSlotEntry::Mask::LowestFree(MUINT32 n) const {
    for (MUINT32 k = 0; k + n <= 128; ++k) {
        bool free = true;
        for (MUINT32 i = 0; i < n && free; ++i) free = !Test(k + i);
        if (free) return k;
    }
    return 128;
}

MBOOL LinkSlotEntry::SetProducer(LinkSlotTable& table, MUINT32 uiPaired, MUINT32 uiOwn, MUINT32 uiPartner) {
    m_uiProduced = 1;
    m_uiLeader = 1;
    m_uiPaired = uiPaired != 0 ? 1 : 0;
    m_uiPartner = uiPartner & 0xFFFF;
    if (uiPaired == 0) return MTRUE;
    LinkSlotEntry* partner = table.Find(uiPartner);
    if (partner == nullptr) return MFALSE;
    partner->m_uiProduced = 1;
    partner->m_uiLeader = 0;
    partner->m_uiPaired = 1;
    partner->m_uiPartner = uiOwn & 0xFFFF;
    return MTRUE;
}

MBOOL LinkSlotEntry::AcquireSlot(LinkSlotTable& table, Mask& mask, MUINT32* puiSlot) {
    if (m_uiProduced == 0) {
        *puiSlot = kNoProducerSlot;
        return MTRUE;
    }
    if (m_uiAssigned == 0) {
        LinkSlotEntry* partner = nullptr;
        if (m_uiPaired != 0 && (partner = table.Find(m_uiPartner)) == nullptr) return MFALSE;
        const MUINT32 n = partner != nullptr ? 2 : 1;
        const MUINT32 k = mask.LowestFree(n);
        if (k + n > kLinkSlotCount) return MFALSE;
        for (MUINT32 i = 0; i < n; ++i) mask.Set(k + i);
        m_uiAssigned = 1;
        m_uiSlot = m_uiLeader != 0 ? k : k + 1;
        if (partner != nullptr) {
            partner->m_uiAssigned = 1;
            partner->m_uiSlot = partner->m_uiLeader != 0 ? k : k + 1;
        }
    }
    *puiSlot = m_uiSlot;
    return MTRUE;
}

MBOOL LinkSlotEntry::ReleaseSlot(Mask& mask, MUINT32* puiSlot) {
    if (m_uiProduced == 0 || m_uiAssigned == 0) return MFALSE;
    mask.Clear(m_uiSlot);
    *puiSlot = m_uiSlot;
    return MTRUE;
}
