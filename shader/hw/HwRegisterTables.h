// Register tables: one entry per register in use, in three arrays by class:
// temporaries 0 to 32767 (index r), the second class 32768 to 65473 (index
// r - 32768) and the special registers 65474 to 65534 (index r - 65474);
// 65535 is invalid. An all-zero table is empty. The set merge keeps reader
// counts in 32-bit entries (HwRegisterTables), allocated plainly; link-slot
// assignment keeps LinkSlotEntry entries (LinkSlotTable), allocated as
// counted arrays whose element count lies before the entries.
#pragma once

#include "core/runtime/MTypes.h"

struct HwProgramSet;

inline constexpr MUINT32 kInvalidRegister = 65535;

// Class and index of a register; false for 65535.
constexpr bool RegisterEntryOf(MUINT32 r, MUINT32* puiClass, MUINT32* puiIndex) {
    if (r < 32768) {
        *puiClass = 0;
        *puiIndex = r;
    } else if (r <= 65473) {
        *puiClass = 1;
        *puiIndex = r - 32768;
    } else if (r <= 65534) {
        *puiClass = 2;
        *puiIndex = r - 65474;
    } else {
        return false;
    }
    return true;
}

template <class Entry>
struct HwRegisterTablesOf {
    MUINT32 m_auiCount[3];  // temporaries, second class, special
    Entry* m_apEntries[3];

    // The entry of a register; null when the table has none for it.
    Entry* Find(MUINT32 r) const {
        MUINT32 cls = 0, index = 0;
        if (!RegisterEntryOf(r, &cls, &index) || index >= m_auiCount[cls] || m_apEntries[cls] == nullptr)
            return nullptr;
        return &m_apEntries[cls][index];
    }
    // Grows the counts so that every register the set's programs name has an
    // entry: input declarations, the links of paired inputs whose flag is
    // clear (the second only when the effective count is above 2) and
    // output declarations. 0 for no set or a register 65535; the counts
    // only grow.
    MBOOL Measure(const HwProgramSet* pSet);
    // Plain arrays: each non-empty one allocated, cleared when bZero; 0 when
    // an allocation fails (the arrays made stay for Free).
    MBOOL Allocate(MUINT32 uiZero);
    MBOOL CopyFrom(const HwRegisterTablesOf& src);
    // Frees the plain arrays; the counts stay.
    void Free();
    // Counted arrays of cleared entries; 0 when an allocation fails (the
    // arrays made stay for FreeCounted).
    MBOOL AllocateCounted();
    // Destroys each counted array's entries from the last to the first and
    // frees the block from its count prefix.
    void FreeCounted();
};

struct LinkSlotEntry;
using HwRegisterTables = HwRegisterTablesOf<MUINT32>;
using LinkSlotTable = HwRegisterTablesOf<LinkSlotEntry>;

// One register during link-slot assignment: a 32-bit entry.
struct LinkSlotEntry {
    MUINT32 m_uiProduced : 1;  // some program outputs this value
    MUINT32 m_uiLeader : 1;    // first value of an output pair, or an unpaired output
    MUINT32 m_uiPaired : 1;    // the partner needs the next slot
    MUINT32 m_uiPartner : 16;  // partner register
    MUINT32 m_uiAssigned : 1;
    MUINT32 m_uiSlot : 10;
    MUINT32 m_uiZero : 2;

    LinkSlotEntry() = default;
    ~LinkSlotEntry() = default;

    // The 128 link-slot bits (slots 0 to 126 are used).
    struct Mask {
        MUINT64 bits[2];
        bool Test(MUINT32 s) const { return ((bits[s >> 6] >> (s & 63)) & 1) != 0; }
        void Set(MUINT32 s) { bits[s >> 6] |= MUINT64{1} << (s & 63); }
        void Clear(MUINT32 s) { bits[s >> 6] &= ~(MUINT64{1} << (s & 63)); }
        // Lowest k at which n consecutive slots are free (k + n may pass 127).
        MUINT32 LowestFree(MUINT32 n) const;
    };

    MBOOL SetProducer(LinkSlotTable& table, MUINT32 uiPaired, MUINT32 uiOwn, MUINT32 uiPartner);
    // 65535 for a value nobody produces; 0 when no slot is left.
    MBOOL AcquireSlot(LinkSlotTable& table, Mask& mask, MUINT32* puiSlot);
    MBOOL ReleaseSlot(Mask& mask, MUINT32* puiSlot);
};

static_assert(sizeof(LinkSlotEntry) == 4 && sizeof(MUINT32) == 4);

inline constexpr MUINT32 kLinkSlotCount = 127;
inline constexpr MUINT32 kNoProducerSlot = 65535;
