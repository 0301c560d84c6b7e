/*
 * Sizes, allocates and frees arrays indexed by register, and hands out link slots from a bit mask.
 * Measure sets the counts from which Allocate or AllocateCounted builds the arrays. Each
 * allocation has its own release: Free for Allocate and CopyFrom, FreeCounted for AllocateCounted,
 * whose pointers lie past a header. SetProducer has to mark a value before AcquireSlot can reserve
 * a slot for it, and ReleaseSlot gives the slot back to the mask.
 */
#include "shader/hw/HwRegisterTables.h"

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MemOps.h"
#include "shader/hw/HwProgramSet.h"

namespace {

// Raises the count of r's class so that r has an entry; false for 65535.
bool Cover(MUINT32 (&count)[3], MUINT32 r) {
    MUINT32 cls = 0, index = 0;
    if (!RegisterEntryOf(r, &cls, &index)) return false;
    // The count is the highest index plus one: register 32770 has class 1 and index 2, so count[1]
    // becomes at least 3.
    if (index + 1 > count[cls]) count[cls] = index + 1;
    return true;
}

// Counted arrays: the element count in a 16-byte header before the entries.
constexpr MUINT32 kCountHeader = 16;

}  // namespace

template <class Entry>
MBOOL HwRegisterTablesOf<Entry>::Measure(const HwProgramSet* pSet) {
    if (pSet == nullptr) return MFALSE;
    for (MUINT32 p = 0; p < pSet->m_usCount; ++p) {
        const HwProgram& prog = pSet->m_pPrograms[p];
        for (MUINT32 i = 0; i < prog.m_ucInputDeclCount; ++i)
            if (!Cover(m_auiCount, prog.m_aInputDecls[i].m_usValue)) return MFALSE;
        for (MUINT32 i = 0; i < prog.m_ucPairedCount; ++i) {
            const HwPairedInput& r = prog.m_aPaired[i];
            if (r.m_ucFlag != 0) continue;
            if (!Cover(m_auiCount, r.m_usFirstLink)) return MFALSE;
            if (r.m_ucEffectiveCount > 2 && !Cover(m_auiCount, r.m_usSecondLink)) return MFALSE;
        }
        for (MUINT32 i = 0; i < prog.m_ucOutputDeclCount; ++i)
            if (!Cover(m_auiCount, prog.m_aOutputDecls[i].m_usValue)) return MFALSE;
    }
    return MTRUE;
}

template <class Entry>
MBOOL HwRegisterTablesOf<Entry>::Allocate(MUINT32 uiZero) {
    for (int c = 0; c < 3; ++c) {
        if (m_auiCount[c] == 0) continue;
        const MUINT32 bytes = m_auiCount[c] * static_cast<MUINT32>(sizeof(Entry));
        m_apEntries[c] = static_cast<Entry*>(g_poAllocator->Alloc(bytes));
        // Pointers of later classes keep their earlier values here, so the table must start zeroed
        // for a following Free.
        if (m_apEntries[c] == nullptr) return MFALSE;
        if (uiZero != 0) MemFill(m_apEntries[c], 0, bytes);
    }
    return MTRUE;
}

template <class Entry>
MBOOL HwRegisterTablesOf<Entry>::CopyFrom(const HwRegisterTablesOf& src) {
    for (int c = 0; c < 3; ++c) m_auiCount[c] = src.m_auiCount[c];
    // The arrays need no clearing because the copy below fills them whole. Pointers already held
    // are overwritten, so the destination must own no arrays.
    if (!Allocate(0)) return MFALSE;
    for (int c = 0; c < 3; ++c)
        if (m_auiCount[c] != 0) MemCopy(m_apEntries[c], src.m_apEntries[c], m_auiCount[c] * sizeof(Entry));
    return MTRUE;
}

template <class Entry>
void HwRegisterTablesOf<Entry>::Free() {
    for (int c = 0; c < 3; ++c) {
        g_poAllocator->Free(m_apEntries[c]);
        m_apEntries[c] = nullptr;
    }
}

template <class Entry>
MBOOL HwRegisterTablesOf<Entry>::AllocateCounted() {
    for (int c = 0; c < 3; ++c) {
        if (m_auiCount[c] == 0) continue;
        const MUINT32 bytes = kCountHeader + m_auiCount[c] * static_cast<MUINT32>(sizeof(Entry));
        auto* block = static_cast<MUINT8*>(g_poAllocator->Alloc(bytes));
        if (block == nullptr) return MFALSE;
        *reinterpret_cast<MUINT32*>(block) = m_auiCount[c];
        // A zeroed LinkSlotEntry reads as neither produced nor assigned, the state SetProducer and
        // AcquireSlot start from.
        MemFill(block + kCountHeader, 0, m_auiCount[c] * sizeof(Entry));
        m_apEntries[c] = reinterpret_cast<Entry*>(block + kCountHeader);
    }
    return MTRUE;
}

template <class Entry>
void HwRegisterTablesOf<Entry>::FreeCounted() {
    for (int c = 0; c < 3; ++c) {
        if (m_apEntries[c] == nullptr) continue;
        MUINT8* block = reinterpret_cast<MUINT8*>(m_apEntries[c]) - kCountHeader;
        const MUINT32 n = *reinterpret_cast<MUINT32*>(block);
        for (MUINT32 i = n; i-- > 0;) m_apEntries[c][i].~Entry();
        g_poAllocator->Free(block);
        m_apEntries[c] = nullptr;
    }
}

// The template bodies are defined here, so other sources can link only against these two
// instantiations.
template struct HwRegisterTablesOf<MUINT32>;
template struct HwRegisterTablesOf<LinkSlotEntry>;

MUINT32 LinkSlotEntry::Mask::LowestFree(MUINT32 n) const {
    // The bound keeps Test within the 128 bits. With slots 0, 1 and 3 taken and n = 2, k = 2 fails
    // on slot 3 and the result is 4.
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
    // The partner's entry is rewritten as the follower pointing back, so either half can find the
    // other.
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
    // A repeated request, or one for the second half of a pair, returns the stored slot and leaves
    // the mask alone.
    if (m_uiAssigned == 0) {
        LinkSlotEntry* partner = nullptr;
        if (m_uiPaired != 0 && (partner = table.Find(m_uiPartner)) == nullptr) return MFALSE;
        const MUINT32 n = partner != nullptr ? 2 : 1;
        const MUINT32 k = mask.LowestFree(n);
        // Slot 127 is never handed out: a pair found at k = 126 gives 128 and fails.
        if (k + n > kLinkSlotCount) return MFALSE;
        for (MUINT32 i = 0; i < n; ++i) mask.Set(k + i);
        m_uiAssigned = 1;
        // The leader takes the lower slot whichever half asks first: with k = 4, a follower gets 5
        // and its leader 4.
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
    // Only this value's bit is cleared; a partner keeps its own until released itself. The entry
    // stays marked assigned with its slot number.
    mask.Clear(m_uiSlot);
    *puiSlot = m_uiSlot;
    return MTRUE;
}
