// Graphics-aperture page tables: five table groups kept in board memory,
// each with up to two tables so that a new table can be filled while the old
// one is in use, the registers that point the board at them, and the writing
// of entries for allocations. Every CPU write into a table is bracketed by
// cache-control sequences on register 0x31C.
//
// Entry, 4 bytes: bits 12-31 page number, bits 4-11 address bits 32-39
// (scatter entries), bit 3 valid, bit 1 scatter entry, bit 0 cache flag.
// Group 1 keeps 16-byte entries: the same word, then three zero words.
#pragma once

#include "core/mm/MmApertureRange.h"
#include "core/mm/MmDevice.h"
#include "core/runtime/MTypes.h"

class MmBlock;
class MmRegion;
struct MmMemoryMap;
struct CoreSession;

// Points the board at the current tables of the session's memory manager
// (nothing without page tables); the first session runs it after its set-up.
void MmProgramPageTables(CoreSession* poSession);

// Range flags the tables read.
enum : MUINT32 {
    MM_RANGE_STORE_PAGES = 1u << 0,  // write contiguous page numbers back to the page list
    MM_RANGE_SCATTER = 1u << 4,      // pages from the scatter list
    MM_RANGE_CACHED = 1u << 5,       // cache flag into entry bit 0
    MM_RANGE_GROUP4 = 1u << 6,       // map into group 4 as well
    MM_RANGE_INVALID = 1u << 7,      // entries written without the valid bit
};

enum : MUINT32 {
    MM_PTE_CACHED = 1u << 0,
    MM_PTE_SCATTER = 1u << 1,
    MM_PTE_VALID = 1u << 3,
};

// Entry of page `ullPage` (a 28-bit physical page number) as the tables hold it.
constexpr MUINT32 MmPageEntry(MUINT64 ullPage, MBOOL bValid, MBOOL bScatter, MBOOL bCached) {
    MUINT32 e = static_cast<MUINT32>((ullPage & 0xFFFFF) << 12);
    if (bScatter) e |= static_cast<MUINT32>(((ullPage >> 20) & 0xFF) << 4) | MM_PTE_SCATTER;
    if (bValid) e |= MM_PTE_VALID;
    if (bCached) e |= MM_PTE_CACHED;
    return e;
}
static_assert(MmPageEntry(0x123456, 1, 1, 1) == 0x2345601Bu, "scatter entry of page 0x123456");
static_assert(MmPageEntry(5, 0, 0, 0) == 0x5000u);

// Register 0x31C sequence word: bits 28-31 the count, bits 0-27 four-bit
// codes, run from the lowest nibble up.
constexpr MUINT32 MmSeqAppend(MUINT32 uiSeq, MUINT32 uiCode) {
    MUINT32 uiCount = uiSeq >> 28;
    return ((uiCount + 1) << 28) | ((((uiSeq & 0x0FFFFFFF) << 4) | uiCode) & 0x0FFFFFFF);
}
// Value written for a code: 0 (codes 0 and 8), 1, 2, 4, 5, 12, else 15.
constexpr MUINT32 MmSeqValue(MUINT32 uiCode) {
    return (uiCode == 0 || uiCode == 8)                                                 ? 0
           : (uiCode == 1 || uiCode == 2 || uiCode == 4 || uiCode == 5 || uiCode == 12) ? uiCode
                                                                                        : 15;
}

class MmPageTableSet : public MmPageTables {
public:
    static constexpr MUINT32 kGroups = 5;
    static constexpr MUINT32 kSequences = 6;
    static constexpr MUINT32 kNoSequence = 5;

    struct Table {
        MUINT32 m_uiStart;   // GPU start of the address range the table translates
        MUINT32 m_uiSize;    // bytes of entries
        MmBlock* m_poBlock;  // the table's memory
    };
    struct Group {
        Table m_aoSlot[2];
        MUINT32 m_uiCurrent;
        MUINT32 m_uiEntryBytes;
    };

    // Builds the tables from `poRegion` for the device's memory map and points
    // the board at them; *pbOk 0 (nothing held) when a table cannot be had.
    MmPageTableSet(MBOOL* pbOk, CoreDevice* poDevice, MmRegion* poRegion);
    ~MmPageTableSet() override;

    // Physical address behind a group-0 offset, when its entry is valid.
    MBOOL Translate(MUINT32 uiOffset, MUINT32* puiPhysical) override;

    void Apply(MBOOL bFull);
    void SwitchTable(MUINT32 uiGroup, MUINT32 uiSequence);
    void SwitchAll();
    void MapRange(MmApertureRange* poRange, const MmBlock* poBlock);
    void UnmapRange(const MmApertureRange* poRange);
    void UnmapAt(MUINT32 uiSize, MUINT32 uiOffset);
    void MapGroup2(const MmApertureRange& roRange);
    void CopyPages(MUINT32 uiSource, MUINT32 uiSize, MUINT32 uiTarget);
    void WriteEntries(MmApertureRange* poRange, MUINT32 uiGroup, MUINT32 uiSequence);
    void FillEntries(const MmApertureRange* poRange, MUINT32 uiGroup, MUINT32 uiSequence);

    MBOOL InRange(MUINT32 uiOffset) const;
    MBOOL InLowerRange(MUINT32 uiOffset) const;
    MBOOL InUpperRange(MUINT32 uiOffset) const;
    MBOOL IsValid(MUINT32 uiOffset) const;
    MUINT32 TranslateOffset(MUINT32 uiOffset) const;
    void GetUpperRange(MUINT32* puiStart, MUINT32* puiSize) const;

    // Entries of the current table of a group, and the entry at an index
    // (0 outside the table).
    MUINT32 EntryCount(MUINT32 uiGroup) const;
    MUINT32 Entry(MUINT32 uiGroup, MUINT32 uiIndex) const;
    // Entry of the CPU-window table (group 2, then group 3) for a window
    // offset; 0 outside the tables.
    MUINT32 WindowEntry(MUINT32 uiOffset) const;
    const Group& GetGroup(MUINT32 uiGroup) const { return m_aoGroup[uiGroup]; }
    MUINT32 PreSequence(MUINT32 uiId) const { return m_auiPre[uiId]; }
    MUINT32 PostSequence(MUINT32 uiId) const { return m_auiPost[uiId]; }

    CoreDevice* m_poDevice;
    Group m_aoGroup[kGroups];
    MBOOL m_bSplitAperture = 0;
    MUINT32 m_uiFirstPage = 0;
    MUINT32 m_auiPre[kSequences] = {};
    MUINT32 m_auiPost[kSequences] = {};
    MUINT64 m_ullMappedLow = ~0ull;
    MUINT64 m_ullMappedHigh = 0;
    MUINT32 m_uiGroup2Pages = 0;

private:
    void ReleaseTables();
    const Table* Current(MUINT32 uiGroup) const;
    MUINT32* EntryAddress(MUINT32 uiGroup, MUINT32 uiIndex) const;
    void RunSequence(MUINT32 uiSeq);
    void WriteRegister(MUINT32 uiOffset, MUINT32 uiValue);
    void RefreshWindows();
    // The window-table group of a window offset, and the offset within that
    // group's range; false outside the tables.
    MBOOL WindowPlace(MUINT32* puiOffset, MUINT32* puiGroup) const;
    // Writes uiCount entries from uiFirst of a group's current table, each
    // from the generator, between the id's sequences; clipped to the table.
    template <class Gen>
    void WriteRun(MUINT32 uiGroup, MUINT32 uiFirst, MUINT32 uiCount, MUINT32 uiSequence, Gen oGen);
};
