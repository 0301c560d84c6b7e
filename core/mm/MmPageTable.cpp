/*
 * Keeps the page tables of the graphics aperture in board memory, writes their entries with the
 * CPU and points the hardware at them through registers. MapRange and UnmapRange go through
 * WriteRun, which limits a run to its table and brackets the writes with cache-control sequences.
 * Where groups 0 and 1 have two tables, a change is made in the idle copy and Apply then switches
 * the hardware over. Groups 2 and 3 act as one continuous table for window offsets, which
 * WindowPlace splits between them. The current-table index of each group decides which copy gets
 * read and written.
 */
#include "core/mm/MmPageTable.h"

#include "core/mm/CoreSession.h"
#include "core/runtime/IOsServices.h"
#include "core/runtime/MemOps.h"
#include "core/mm/MmManager.h"
#include "core/mm/MmMemoryMap.h"
#include "core/mm/MmRegion.h"
#include "core/mm/MmTagCounter.h"

namespace {

constexpr MUINT32 kRegCacheControl = 0x31C;
constexpr MUINT32 kRegGroup2Enable = 0x30C;
// Table windows: base, low and high page of group 0 and group 1.
constexpr MUINT32 kRegGroup0Window = 0x132C;
constexpr MUINT32 kRegGroup1Window = 0x1320;
constexpr MUINT32 kRegGroup2Low = 0x360;
constexpr MUINT32 kRegGroup2High = 0x364;
constexpr MUINT32 kRegGroup4Low = 0xF64;
constexpr MUINT32 kRegGroup4High = 0xF68;
constexpr MUINT32 kRegGroup0Mirror = 0xF74;

constexpr MUINT32 kPage = 4096;

// Sequences run before (pre) and after (post) CPU writes, by id.
struct SequenceInit {
    // Indexes m_auiPre or m_auiPost, whichever bPost selects; writers pass the same id for both.
    MUINT32 uiId;
    MBOOL bPost;
    MUINT32 uiCount;
    MUINT32 auiCodes[3];  // in running order
};
constexpr SequenceInit kSequenceInit[] = {
    {0, 1, 3, {15, 1, 0}}, {1, 1, 3, {15, 12, 0}}, {2, 0, 1, {5, 0, 0}},
    {2, 1, 2, {8, 2, 0}},  {3, 1, 1, {8, 0, 0}},   {4, 0, 1, {0, 0, 0}},
};

// A sequence word whose codes run in the given order (the first code ends in
// the lowest nibble).
constexpr MUINT32 BuildSequence(const SequenceInit& roInit) {
    MUINT32 uiSeq = 0;
    // Appending starts with the last code because RunSequence begins at the lowest nibble, where
    // the code appended last ends up.
    for (MUINT32 i = roInit.uiCount; i-- > 0;) uiSeq = MmSeqAppend(uiSeq, roInit.auiCodes[i]);
    return uiSeq;
}
// The top four bits hold the count 3, and the nibbles from the bottom up are F, 1 and 0.
static_assert(BuildSequence(kSequenceInit[0]) == 0x3000001Fu, "runs 15, 1, 0");

// Rounds up: 0 bytes give 0 pages, 4096 give 1 and 4097 give 2. The 64-bit argument keeps sizes
// near 4 GiB from wrapping when the rounding is added.
MUINT32 PageCount(MUINT64 ullBytes) { return static_cast<MUINT32>((ullBytes + kPage - 1) / kPage); }

}  // namespace

// Writes all table registers again from the state held in memory. Does nothing when the device,
// the record, the manager or the table set is missing.
void MmProgramPageTables(CoreSession* poSession) {
    MmManagerRecord* poRecord = poSession->m_poDevice != nullptr ? poSession->m_poDevice->m_poMmRecord : nullptr;
    if (poRecord == nullptr || poRecord->m_poManager == nullptr || poRecord->m_poManager->m_poPageTables == nullptr)
        return;
    poRecord->m_poManager->m_poPageTables->Apply(MTRUE);
}

// Success is reported only through pbOk, which turns true at the very end. Each table has two
// addresses: the start for the hardware comes from the memory map, the CPU address from the
// allocated block. Both must name the same memory, so the region has to hand out the blocks at the
// map's offsets, in the order of the plan.
MmPageTableSet::MmPageTableSet(MBOOL* pbOk, CoreDevice* poDevice, MmRegion* poRegion) : m_poDevice(poDevice) {
    *pbOk = MFALSE;
    // ReleaseTables and Current take a null block as an empty slot, so the slots must be cleared
    // before the first allocation can fail.
    MemFill(m_aoGroup, 0, sizeof m_aoGroup);
    for (const SequenceInit& roInit : kSequenceInit)
        (roInit.bPost ? m_auiPost : m_auiPre)[roInit.uiId] = BuildSequence(roInit);

    const MmMemoryMap& K = poDevice->m_oMemoryMap;
    m_uiFirstPage = K.m_uiFirstSystemPage;
    // True when system memory follows board memory in group 0. A first page of all ones can never
    // be below the entry count, so it gives false.
    m_bSplitAperture = m_uiFirstPage < K.m_aoRegion[3].m_uiSize / 4 ? MTRUE : MFALSE;
    for (MUINT32 g = 0; g < kGroups; ++g) m_aoGroup[g].m_uiEntryBytes = g == 1 ? 16 : 4;

    MUINT32 uiCount = K.m_uiTablesPerGroup == 2 ? 2 : 1;
    struct Plan {
        MUINT32 uiGroup, uiStart, uiTotal, uiCount;
    };
    const Plan aoPlan[] = {
        {0, K.m_aoRegion[3].m_uiOffset, K.m_aoRegion[3].m_uiSize, uiCount},
        {1, K.m_aoRegion[3].m_uiOffset + K.m_aoRegion[3].m_uiSize, K.m_aoRegion[4].m_uiSize, uiCount},
        {2, K.m_aoRegion[5].m_uiOffset, K.m_aoRegion[5].m_uiSize, 1},
        {3, K.m_aoRegion[6].m_uiOffset, K.m_aoRegion[6].m_uiSize, 1},
        {4, K.m_aoRegion[7].m_uiOffset, K.m_aoRegion[7].m_uiSize, 1},
    };
    // A group of size 0 gets no block, and Current then returns null for it. With two tables per
    // group the region's size is halved and the second table starts right behind the first.
    for (const Plan& roPlan : aoPlan) {
        if (roPlan.uiTotal == 0) continue;
        MUINT32 uiSize = roPlan.uiTotal / roPlan.uiCount;
        for (MUINT32 i = 0; i < roPlan.uiCount; ++i) {
            MmBlock* poBlock = poRegion->Allocate(uiSize, kPage, 0, 0);
            if (poBlock == nullptr || poBlock->m_pvCpu == nullptr) {
                // This block is not in a slot yet, so ReleaseTables would miss it.
                if (poBlock != nullptr) poBlock->Release();
                ReleaseTables();
                return;
            }
            m_aoGroup[roPlan.uiGroup].m_aoSlot[i] = {roPlan.uiStart + i * uiSize, uiSize, poBlock};
        }
    }

    Apply(MTRUE);
    // Only the current tables are cleared. A second table needs no clearing, as SwitchTable copies
    // the current one over it before it is used.
    for (MUINT32 g = 0; g < kGroups; ++g) {
        const Table* poTable = Current(g);
        if (poTable == nullptr) continue;
        RunSequence(m_auiPre[kNoSequence]);
        MemFill(poTable->m_poBlock->m_pvCpu, 0, poTable->m_uiSize);
        RunSequence(m_auiPost[kNoSequence]);
    }
    // Group 2 starts out mapping the pages below the region's GPU base. Only the page count is
    // set, so the run relies on the default values of the other range fields.
    m_uiGroup2Pages = poRegion->m_uiGpuBase / kPage;
    if (Current(2) != nullptr && m_uiGroup2Pages != 0) {
        MmApertureRange oRange;
        oRange.m_uiPageCount = m_uiGroup2Pages;
        WriteEntries(&oRange, 2, 1);
    }
    WriteRegister(kRegGroup2Enable, kPage);
    RunSequence(MmSeqAppend(MmSeqAppend(0, 1), 12));  // runs 12, then 1
    *pbOk = MTRUE;
}

MmPageTableSet::~MmPageTableSet() {
    // Another set may have been registered since, so the device's pointer is cleared only if it
    // still names this one.
    if (m_poDevice != nullptr && m_poDevice->m_poPageTables == this) m_poDevice->m_poPageTables = nullptr;
    ReleaseTables();
}

// Emptying each slot after its release makes a second call harmless, which happens when the
// destructor runs after a failed constructor.
void MmPageTableSet::ReleaseTables() {
    for (Group& roGroup : m_aoGroup) {
        for (Table& roTable : roGroup.m_aoSlot) {
            if (roTable.m_poBlock != nullptr) roTable.m_poBlock->Release();
            roTable = {0, 0, nullptr};
        }
        roGroup.m_uiCurrent = 0;
    }
}

// Null means that the group has no table; callers use this as the test for whether a group exists.
const MmPageTableSet::Table* MmPageTableSet::Current(MUINT32 uiGroup) const {
    const Table& roTable = m_aoGroup[uiGroup].m_aoSlot[m_aoGroup[uiGroup].m_uiCurrent];
    return roTable.m_poBlock != nullptr ? &roTable : nullptr;
}

// Counts the entries of one table, not of both copies. A missing or out-of-range group has 0
// entries, so EntryAddress refuses every index in it.
MUINT32 MmPageTableSet::EntryCount(MUINT32 uiGroup) const {
    const Table* poTable = uiGroup < kGroups ? Current(uiGroup) : nullptr;
    return poTable != nullptr ? poTable->m_uiSize / m_aoGroup[uiGroup].m_uiEntryBytes : 0;
}

MUINT32* MmPageTableSet::EntryAddress(MUINT32 uiGroup, MUINT32 uiIndex) const {
    if (uiIndex >= EntryCount(uiGroup)) return nullptr;
    MUINT8* pucBase = Current(uiGroup)->m_poBlock->m_pvCpu;
    // Index 3 lies at byte 12 in group 0 but at byte 48 in group 1.
    return reinterpret_cast<MUINT32*>(pucBase + MUINT64(uiIndex) * m_aoGroup[uiGroup].m_uiEntryBytes);
}

// Reads the first word of the entry. An index outside the table gives 0, the same as a cleared
// entry.
MUINT32 MmPageTableSet::Entry(MUINT32 uiGroup, MUINT32 uiIndex) const {
    const MUINT32* puiEntry = EntryAddress(uiGroup, uiIndex);
    return puiEntry != nullptr ? *puiEntry : 0;
}

void MmPageTableSet::WriteRegister(MUINT32 uiOffset, MUINT32 uiValue) {
    m_poDevice->m_poOs->WriteRegister32(uiOffset, uiValue);
}

void MmPageTableSet::RunSequence(MUINT32 uiSeq) {
    MUINT32 uiCount = uiSeq >> 28;
    // Below the four count bits there is room for seven codes.
    if (uiCount > 7) uiCount = 7;
    for (MUINT32 i = 0; i < uiCount; ++i) WriteRegister(kRegCacheControl, MmSeqValue((uiSeq >> (4 * i)) & 0xF));
}

// Publishes the current tables in the tag record, if there is one, and in the registers. A partial
// call stops after groups 0 and 1, the only groups that can have a second table and so change
// address on a switch.
void MmPageTableSet::Apply(MBOOL bFull) {
    const Table* apoTable[kGroups];
    for (MUINT32 g = 0; g < kGroups; ++g) apoTable[g] = Current(g);
    auto start = [&](MUINT32 g) { return apoTable[g] != nullptr ? apoTable[g]->m_uiStart : 0; };
    auto size = [&](MUINT32 g) { return apoTable[g] != nullptr ? apoTable[g]->m_uiSize : 0; };

    if (m_poDevice->m_poTagRecord != nullptr) {
        MUINT32* puiWords = m_poDevice->m_poTagRecord->m_auiPageTables;
        puiWords[0] = start(0);
        puiWords[1] = size(0);
        puiWords[2] = start(1);
        puiWords[3] = size(1);
        puiWords[4] = start(4);
        puiWords[5] = size(4);
        puiWords[6] = start(2);
        // Group 3's table lies directly behind group 2's, so one window covers both. The upper
        // register below adds the two sizes for the same reason.
        puiWords[7] = size(2) + size(3);
    }
    // The table windows are programmed through the registers; the command
    // engine does not carry them.
    WriteRegister(kRegGroup0Window, start(0));
    WriteRegister(kRegGroup0Window + 4, start(0));
    // The upper register takes the address of the last table page, not the end: a table at
    // 0x801000 of 0x30000 bytes gives 0x830000.
    WriteRegister(kRegGroup0Window + 8, start(0) + size(0) - kPage);
    if (apoTable[1] != nullptr) {
        WriteRegister(kRegGroup1Window, start(1));
        WriteRegister(kRegGroup1Window + 4, start(1));
        WriteRegister(kRegGroup1Window + 8, start(1) + size(1) - kPage);
    }
    if (!bFull) return;
    if (apoTable[2] != nullptr) {
        WriteRegister(kRegGroup2Low, start(2) & ~0xFF3u);
        WriteRegister(kRegGroup2High, start(2) + size(2) - kPage + size(3));
    }
    WriteRegister(kRegGroup4Low, start(4));
    WriteRegister(kRegGroup4High, start(4) + size(4) - kPage);
    WriteRegister(kRegGroup0Mirror, start(0));
    WriteRegister(kRegGroup0Mirror + 4, start(0));
    WriteRegister(kRegGroup0Mirror + 8, start(0) + size(0) - kPage);
}

// Used instead of swapping tables: the windows follow the span of everything mapped so far.
// MapRange must widen the span before calling, and nothing here narrows it after an unmap.
void MmPageTableSet::RefreshWindows() {
    const MUINT64 L = m_ullMappedLow, H = m_ullMappedHigh;
    const Table* poT0 = Current(0);
    const Table* poT1 = Current(1);
    MUINT32 s0 = poT0 != nullptr ? poT0->m_uiStart : 0;
    MUINT32 a = static_cast<MUINT32>(((L / kPage + 1024) * 4 - 1) & ~0xFFFull);
    // Finds the table page that holds the last entry below H. For H at 8 MiB that is 2048 entries
    // or 8192 bytes, so the result is 0x1000.
    MUINT32 b = static_cast<MUINT32>(((H / kPage) * 4 - 1) & ~0xFFFull);
    WriteRegister(kRegCacheControl, 5);
    WriteRegister(kRegCacheControl, 0);
    WriteRegister(kRegGroup0Window, s0);
    WriteRegister(kRegGroup0Window + 4, s0 + a);
    WriteRegister(kRegGroup0Window + 8, s0 + b);
    if (poT1 != nullptr) {
        // One table page holds 256 sixteen-byte entries, where it holds 1024 of the four-byte ones
        // above.
        MUINT32 a1 = static_cast<MUINT32>(((L / kPage + 256) * 16 - 1) & ~0xFFFull);
        MUINT32 b1 = static_cast<MUINT32>(((H / kPage) * 16 - 1) & ~0xFFFull);
        WriteRegister(kRegGroup1Window, poT1->m_uiStart);
        WriteRegister(kRegGroup1Window + 4, poT1->m_uiStart + a1);
        WriteRegister(kRegGroup1Window + 8, poT1->m_uiStart + b1);
    }
    WriteRegister(kRegCacheControl, 2);
}

// Makes the group's other table current and copies the old contents into it, so that a following
// write need only change its own entries. The hardware keeps using the old table until Apply runs.
void MmPageTableSet::SwitchTable(MUINT32 uiGroup, MUINT32 uiSequence) {
    Group& roGroup = m_aoGroup[uiGroup];
    MUINT32 uiOld = roGroup.m_uiCurrent;
    MUINT32 uiNew = uiOld;
    for (MUINT32 uiTries = 0; uiTries < 2; ++uiTries) {
        // With a single table the first try finds slot 1 empty and the second comes back to slot
        // 0, so the function returns without switching.
        uiNew = (uiNew + 1) & 1;
        if (roGroup.m_aoSlot[uiNew].m_poBlock != nullptr) break;
    }
    if (uiNew == uiOld || roGroup.m_aoSlot[uiNew].m_poBlock == nullptr) return;
    const Table& roFrom = roGroup.m_aoSlot[uiOld];
    const Table& roTo = roGroup.m_aoSlot[uiNew];
    roGroup.m_uiCurrent = uiNew;
    if (roFrom.m_poBlock == nullptr) return;
    MUINT32 uiBytes = ((roTo.m_uiSize + 3) / 4) * 4;
    // Rounding up to whole words must not read past the end of the source table.
    if (uiBytes > roFrom.m_uiSize) uiBytes = roFrom.m_uiSize;
    RunSequence(m_auiPre[uiSequence]);
    MemCopy(roTo.m_poBlock->m_pvCpu, roFrom.m_poBlock->m_pvCpu, uiBytes);
    RunSequence(m_auiPost[uiSequence]);
}

// Each group is given the sequence id its entry writers use. Groups 2 and 3 have one table each,
// so their calls change nothing, and group 4 is left out.
void MmPageTableSet::SwitchAll() {
    SwitchTable(0, 0);
    SwitchTable(1, 2);
    SwitchTable(2, 1);
    SwitchTable(3, 1);
}

// Writes one entry for each index from uiFirst on, calling oGen with 0, 1, 2 and so on in order. A
// run that starts past the table writes nothing and runs no sequence. Both sequences surround the
// whole run, not each entry.
template <class Gen>
void MmPageTableSet::WriteRun(MUINT32 uiGroup, MUINT32 uiFirst, MUINT32 uiCount, MUINT32 uiSequence, Gen oGen) {
    MUINT32 uiEntries = EntryCount(uiGroup);
    if (uiFirst >= uiEntries) return;
    // Comparing with the room left, instead of adding the count to uiFirst, cannot wrap for very
    // large counts.
    if (uiCount > uiEntries - uiFirst) uiCount = uiEntries - uiFirst;  // never past the table
    const MUINT32 uiStride = m_aoGroup[uiGroup].m_uiEntryBytes / 4;
    MUINT32* puiEntry = EntryAddress(uiGroup, uiFirst);
    RunSequence(m_auiPre[uiSequence]);
    for (MUINT32 i = 0; i < uiCount; ++i, puiEntry += uiStride) {
        puiEntry[0] = oGen(i);
        // Only the first word of a group-1 entry carries the page; the other three are cleared.
        for (MUINT32 w = 1; w < uiStride; ++w) puiEntry[w] = 0;
    }
    RunSequence(m_auiPost[uiSequence]);
}

// Takes the physical pages from one of three sources: the scatter list, the page list, or a linear
// run worked out from the entry index. m_uiFirstPage shifts the target entry and the place in the
// list together, so a part of a range can be rewritten.
void MmPageTableSet::WriteEntries(MmApertureRange* poRange, MUINT32 uiGroup, MUINT32 uiSequence) {
    const MUINT32 uiFlags = poRange->m_uiFlags;
    const MBOOL bValid = (uiFlags & MM_RANGE_INVALID) ? MFALSE : MTRUE;
    const MBOOL bCached = (uiFlags & MM_RANGE_CACHED) ? MTRUE : MFALSE;
    const MUINT32 uiFirst = poRange->m_uiFirstEntry + poRange->m_uiFirstPage;
    const MUINT32 uiStartPage = poRange->m_uiFirstPage;
    const MUINT32* puiScatter = poRange->m_puiPageHandle;
    MUINT32* puiPages = poRange->m_puiPageList;
    if ((uiFlags & MM_RANGE_SCATTER) && puiScatter != nullptr) {
        // Scatter list: 8 bytes per page, the physical page number first.
        WriteRun(uiGroup, uiFirst, poRange->m_uiPageCount, uiSequence, [&](MUINT32 i) {
            return MmPageEntry(puiScatter[2 * MUINT64(uiStartPage + i)], bValid, MTRUE, bCached);
        });
    } else if (puiPages != nullptr && !(uiFlags & MM_RANGE_STORE_PAGES)) {
        WriteRun(uiGroup, uiFirst, poRange->m_uiPageCount, uiSequence,
                 [&](MUINT32 i) { return MmPageEntry(puiPages[uiStartPage + i], bValid, MFALSE, MFALSE); });
    } else {
        const MBOOL bStore = (uiFlags & MM_RANGE_STORE_PAGES) && puiPages != nullptr ? MTRUE : MFALSE;
        const MUINT32 uiBase = poRange->m_uiBasePage;
        WriteRun(uiGroup, uiFirst, poRange->m_uiPageCount, uiSequence, [&](MUINT32 i) {
            // The page is the entry index plus the base page: entry 0x200 with base 0x100 maps
            // page 0x300, and base 0 maps each entry to its own page number.
            MUINT32 uiPage = uiFirst + i + uiBase;
            if (bStore) puiPages[i] = uiPage;
            return MmPageEntry(uiPage, bValid, MFALSE, MFALSE);
        });
    }
    // Storing happens once. When MapRange writes group 1 after group 0, the second call already
    // takes its pages from the list the first one filled.
    poRange->m_uiFlags &= ~MM_RANGE_STORE_PAGES;
}

// Writes zero entries, which lack MM_PTE_VALID, so IsValid rejects these pages wherever it reads
// the table.
void MmPageTableSet::FillEntries(const MmApertureRange* poRange, MUINT32 uiGroup, MUINT32 uiSequence) {
    WriteRun(uiGroup, poRange->m_uiFirstEntry + poRange->m_uiFirstPage, poRange->m_uiPageCount, uiSequence,
             [](MUINT32) { return 0u; });
}

// The block's GPU address selects the entries: 0x10000000 with 5000 requested bytes gives first
// entry 0x10000 and two pages. The range is updated in place, and UnmapRange later depends on
// these values.
void MmPageTableSet::MapRange(MmApertureRange* poRange, const MmBlock* poBlock) {
    poRange->m_uiFirstEntry = poBlock->m_uiGpu / kPage;
    poRange->m_uiPageCount = PageCount(poBlock->m_uiRequested);
    const MUINT64 ullLow = MUINT64(poRange->m_uiFirstEntry) * kPage;
    const MUINT64 ullHigh = (MUINT64(poRange->m_uiFirstEntry) + poRange->m_uiPageCount) * kPage;
    // The span only ever grows, and it has to be up to date before RefreshWindows reads it.
    if (ullLow < m_ullMappedLow) m_ullMappedLow = ullLow;
    if (ullHigh > m_ullMappedHigh) m_ullMappedHigh = ullHigh;

    const MUINT32 uiFlags = MmFlags(m_poDevice);
    MBOOL bSwitched = MFALSE;
    if ((uiFlags & (MM_FLAG_PAGE_TABLES | MM_FLAG_DOUBLE_TABLES)) == (MM_FLAG_PAGE_TABLES | MM_FLAG_DOUBLE_TABLES)) {
        if (uiFlags & MM_FLAG_REFRESH_WINDOWS) {
            RefreshWindows();
        } else {
            // Switching comes before the writes, so that groups 0 and 1 are changed in the copy
            // the hardware is not using.
            SwitchAll();
            bSwitched = MTRUE;
        }
    }
    WriteEntries(poRange, 0, 0);
    if (Current(1) != nullptr) WriteEntries(poRange, 1, 2);
    if (poRange->m_uiFlags & MM_RANGE_GROUP4) WriteEntries(poRange, 4, 0);
    // Only now do the registers name the new tables, with all their entries in place.
    if (bSwitched) Apply(MFALSE);
}

// Follows the same switch, write and apply order as MapRange. With MM_FLAG_REFRESH_WINDOWS the
// entries are cleared in the single table and the windows stay as they are. The group-4 flag must
// be the same as when the range was mapped, or its entries remain.
void MmPageTableSet::UnmapRange(const MmApertureRange* poRange) {
    const MUINT32 uiFlags = MmFlags(m_poDevice);
    const MUINT32 uiSwitch = MM_FLAG_PAGE_TABLES | MM_FLAG_DOUBLE_TABLES;
    const MBOOL bSwitch = (uiFlags & uiSwitch) == uiSwitch && !(uiFlags & MM_FLAG_REFRESH_WINDOWS);
    if (bSwitch) SwitchAll();
    FillEntries(poRange, 0, 0);
    if (Current(1) != nullptr) FillEntries(poRange, 1, 2);
    if (poRange->m_uiFlags & MM_RANGE_GROUP4) FillEntries(poRange, 4, 0);
    if (bSwitch) Apply(MFALSE);
}

// Turns a window offset into a group and an offset within that group. If group 2 has 0x8000
// entries it covers 0x8000000 bytes, so offset 0x8001000 becomes 0x1000 in group 3. The end of
// group 3 is not checked here; EntryAddress and WriteRun do that.
MBOOL MmPageTableSet::WindowPlace(MUINT32* puiOffset, MUINT32* puiGroup) const {
    if (Current(2) == nullptr) return MFALSE;
    *puiGroup = 2;
    const MUINT64 ullGroup2 = MUINT64(EntryCount(2)) * kPage;
    if (*puiOffset >= ullGroup2) {
        if (Current(3) == nullptr) return MFALSE;
        *puiOffset -= static_cast<MUINT32>(ullGroup2);
        *puiGroup = 3;
    }
    return MTRUE;
}

MUINT32 MmPageTableSet::WindowEntry(MUINT32 uiOffset) const {
    MUINT32 uiGroup = 0;
    return WindowPlace(&uiOffset, &uiGroup) ? Entry(uiGroup, uiOffset / kPage) : 0;
}

void MmPageTableSet::UnmapAt(MUINT32 uiSize, MUINT32 uiOffset) {
    MUINT32 uiGroup = 0;
    // Offset 0xFFFFFFFC is turned away here and in CopyPages before any table is touched.
    if (uiOffset == 0xFFFFFFFC || !WindowPlace(&uiOffset, &uiGroup)) return;
    MmApertureRange oRange;
    oRange.m_uiFirstEntry = uiOffset / kPage;
    // The offset within the first page counts too: 4096 bytes starting at 0x800 touch two pages.
    oRange.m_uiPageCount = PageCount(MUINT64(uiSize) + (uiOffset & 0xFFF));
    FillEntries(&oRange, uiGroup, 1);
}

void MmPageTableSet::MapGroup2(const MmApertureRange& roRange) {
    if (Current(2) == nullptr) return;
    // Works on a copy, because the flags and the first entry are changed here and WriteEntries
    // clears a flag as well. The page list itself is still shared with the caller.
    MmApertureRange oRange = roRange;
    oRange.m_uiFlags &= ~MM_RANGE_INVALID;
    MUINT32 uiGroup = 2;
    const MUINT32 uiGroup2 = EntryCount(2);
    if (oRange.m_uiFirstEntry >= uiGroup2) {
        if (Current(3) == nullptr) return;
        oRange.m_uiFirstEntry -= uiGroup2;
        uiGroup = 3;
    }
    WriteEntries(&oRange, uiGroup, 1);
}

// Copies finished group-0 entries, flags included, into the window tables, so that the window
// reaches the same physical pages as the aperture.
void MmPageTableSet::CopyPages(MUINT32 uiSource, MUINT32 uiSize, MUINT32 uiTarget) {
    MUINT32 uiGroup = 0;
    if (uiTarget == 0xFFFFFFFC || Current(0) == nullptr || !WindowPlace(&uiTarget, &uiGroup)) return;
    const MUINT32 uiFrom = uiSource / kPage;
    MUINT32 uiCount = PageCount(MUINT64(uiSize) + (uiTarget & 0xFFF));
    const MUINT32 uiSourceEntries = EntryCount(0);
    if (uiFrom >= uiSourceEntries) return;
    // The generator below reads the source without a check of its own, so the count must be held
    // to group 0 here. WriteRun limits only the target side.
    if (uiCount > uiSourceEntries - uiFrom) uiCount = uiSourceEntries - uiFrom;
    const MUINT32* puiSource = EntryAddress(0, uiFrom);
    WriteRun(uiGroup, uiTarget / kPage, uiCount, 1, [&](MUINT32 i) { return puiSource[i]; });
}

MBOOL MmPageTableSet::InRange(MUINT32 uiOffset) const {
    // The product needs 64 bits: 0x100000 entries cover 4 GiB, which would wrap to 0 in 32.
    return Current(0) != nullptr && MUINT64(uiOffset) < MUINT64(EntryCount(0)) * kPage ? MTRUE : MFALSE;
}

MBOOL MmPageTableSet::InLowerRange(MUINT32 uiOffset) const {
    MUINT32 uiEntries = EntryCount(0);
    // The lower part ends where system pages begin. Without system pages the first page is all
    // ones, and the whole table counts as lower.
    MUINT64 ullLimit = MUINT64(uiEntries < m_uiFirstPage ? uiEntries : m_uiFirstPage) * kPage;
    return MUINT64(uiOffset) < ullLimit ? MTRUE : MFALSE;
}

// With a first page of all ones the 64-bit lower bound is above every 32-bit offset, so the result
// is false.
MBOOL MmPageTableSet::InUpperRange(MUINT32 uiOffset) const {
    return MUINT64(m_uiFirstPage) * kPage <= uiOffset && MUINT64(uiOffset) < MUINT64(EntryCount(0)) * kPage ? MTRUE
                                                                                                            : MFALSE;
}

MBOOL MmPageTableSet::IsValid(MUINT32 uiOffset) const {
    if (!InRange(uiOffset)) return MFALSE;
    const MUINT32 uiFlags = MmFlags(m_poDevice);
    if (!(uiFlags & MM_FLAG_PAGE_TABLES)) return MTRUE;
    // In this mode the entry is not read, and every offset within the table counts as valid.
    if ((uiFlags & MM_FLAG_DMA_ENTRIES) && MmFlagsExtraWord(m_poDevice) == 0) return MTRUE;
    return (Entry(0, uiOffset / kPage) & MM_PTE_VALID) ? MTRUE : MFALSE;
}

// Joins the page address of the entry with the offset in the page, rounded down to four bytes.
// Offset 0x12345 uses entry 0x12; if that holds page address 0x800000, the result is 0x800344. A
// result of 0 can mean failure, so Translate reports success separately.
MUINT32 MmPageTableSet::TranslateOffset(MUINT32 uiOffset) const {
    if (!IsValid(uiOffset)) return 0;
    return (Entry(0, uiOffset / kPage) & 0xFFFFF000u) | (uiOffset & 0xFFC);
}

MBOOL MmPageTableSet::Translate(MUINT32 uiOffset, MUINT32* puiPhysical) {
    if (!IsValid(uiOffset)) return MFALSE;
    *puiPhysical = TranslateOffset(uiOffset);
    return MTRUE;
}

// For 0x4000 board pages and 0xC000 entries the range starts at 0x4000000 and is 0x8000000 bytes
// long. Without system pages the start is meaningless, and callers must go by the size of 0.
void MmPageTableSet::GetUpperRange(MUINT32* puiStart, MUINT32* puiSize) const {
    MUINT32 uiEntries = EntryCount(0);
    *puiStart = m_uiFirstPage * kPage;
    *puiSize = uiEntries > m_uiFirstPage ? (uiEntries - m_uiFirstPage) * kPage : 0;
}
