// Tables with one cell per link value in use, in three arrays by range:
// range 1 holds values 0 to 32767 (index v), range 2 values 32768 to 65473
// (index v - 32768), range 3 values 65474 to 65534 (index v - 65474). An
// all-zero table is empty. The merge keeps reference counts in 32-bit cells
// (LinkValueTable); link-slot assignment keeps LinkSlotEntry cells
// (LinkSlotTable).
#pragma once

#include "core/runtime/MTypes.h"

struct HwProgramSet;
struct LinkSlotTable;

inline constexpr MUINT32 kLinkValueUnassigned = 65535;

// Range and index of a link value; false for 65535.
constexpr bool LinkValueCell(MUINT32 v, MUINT32* puiRange, MUINT32* puiIndex) {
    if (v < 32768) {
        *puiRange = 0;
        *puiIndex = v;
    } else if (v <= 65473) {
        *puiRange = 1;
        *puiIndex = v - 32768;
    } else if (v <= 65534) {
        *puiRange = 2;
        *puiIndex = v - 65474;
    } else {
        return false;
    }
    return true;
}

template <class Cell>
struct LinkValueTableOf {
    MUINT32 m_auiSize[3];
    Cell* m_apCells[3];

    // The cell of a value; null when the table has none for it.
    Cell* Find(MUINT32 v) const {
        MUINT32 range = 0, index = 0;
        if (!LinkValueCell(v, &range, &index) || index >= m_auiSize[range] || m_apCells[range] == nullptr)
            return nullptr;
        return &m_apCells[range][index];
    }
    // Grows the sizes so that every link value the set's programs use has a
    // cell: input declarations, the links of paired inputs whose flag is
    // clear (the second only when the effective count is above 2) and output
    // declarations. 0 for no set or a value of 65535.
    MBOOL Measure(const HwProgramSet* pSet);
};

struct LinkValueTable : LinkValueTableOf<MUINT32> {
    // Allocates each non-empty array, zero-filled when bZero; 0 when an
    // allocation fails (the arrays made stay for Free).
    MBOOL Allocate(MUINT32 uiZero);
    MBOOL CopyFrom(const LinkValueTable& src);
    // Frees the arrays; the sizes stay.
    void Free();
};

// One value during link-slot assignment: a 32-bit cell.
struct LinkSlotEntry {
    MUINT32 m_uiProduced : 1;  // some program outputs this value
    MUINT32 m_uiLeader : 1;    // first value of an output pair, or an unpaired output
    MUINT32 m_uiPaired : 1;    // the partner needs the next slot
    MUINT32 m_uiPartner : 16;  // partner link value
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

static_assert(sizeof(LinkSlotEntry) == 4);

inline constexpr MUINT32 kLinkSlotCount = 127;
inline constexpr MUINT32 kNoProducerSlot = 65535;

struct LinkSlotTable : LinkValueTableOf<LinkSlotEntry> {
    // Counted arrays of zeroed entries; 0 when an allocation fails.
    MBOOL Allocate();
    void Free();
};
