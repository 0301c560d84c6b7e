// The board memory map: where in board memory the reserved areas, the page
// tables of the graphics aperture and the low-memory heap lie, and where
// general video memory begins. Filled once by a board's first session and
// kept with the board record.
//
// Regions lie back to back in the offset order 0, 1, 3, 4, 5, 6, 7, 2:
//   0  reserved, 8 MiB            1  reserved, 4 KiB
//   3  group-0 page tables        4  group-1 page tables
//   5  group-2 table (CPU window) 6  group-3 table (transfer window)
//   7  group-4 table              2  further low memory of the low-memory heap
// then the rest of board memory.
#pragma once

#include "core/runtime/MTypes.h"

struct CoreSession;
struct CoreDevice;

struct MmMapRegion {
    MUINT32 m_uiOffset;
    MUINT32 m_uiSize;
};

struct MmMemoryMap {
    static constexpr MUINT32 kRegionCount = 8;

    MmMapRegion m_aoRegion[kRegionCount] = {};
    MUINT32 m_uiFirstSystemPage = 0;  // group-0 page where system memory follows; all ones: none
    MUINT32 m_uiMapValue = 0;         // value handed to Fill
    MUINT32 m_uiTotalMemory = 0;      // board memory size
    MUINT32 m_uiTablesPerGroup = 0;   // page tables per group for groups 0 and 1 (1 or 2)
    MUINT32 m_uiWord20 = 0;           // 1 once filled
    MUINT32 m_uiRestOffset = 0;       // where general video memory begins
    MUINT32 m_uiRestSize = 0;         // board memory past the regions (0 when the regions fill it)
    MUINT32 m_auiWord23[2] = {};

    // Lays the map out for the session's board.
    static void Fill(MmMemoryMap* poMap, CoreSession* poSession, MUINT32 uiValue);
    // Lays the map out for a board of uiTotal bytes, a CPU window of
    // uiWindow bytes and the "MmFlags" value uiFlags.
    void Layout(MUINT32 uiTotal, MUINT32 uiWindow, MUINT32 uiFlags, MUINT32 uiValue);
    // Sum of the eight region sizes, whole pages.
    MUINT64 SumPageRounded() const;
    MUINT64 RegionTotal() const;
};
static_assert(sizeof(MmMemoryMap) == 100, "the memory map is 25 words");

// Size of region 2: the kernel-side core keeps less low memory.
#if defined(R7V_KERNEL)
constexpr MUINT32 kMmRegion2Size = 0x400000;
#else
constexpr MUINT32 kMmRegion2Size = 0x2000000;
#endif

// "MmFlags" bits the memory manager reads.
enum : MUINT32 {
    MM_FLAG_PAGE_TABLES = 1u << 3,      // translate through aperture page tables
    MM_FLAG_GROUP1 = 1u << 4,           // sixteen-byte group-1 tables
    MM_FLAG_WINDOW_TABLE = 1u << 5,     // group-2 table for the CPU window
    MM_FLAG_SYSTEM_APERTURE = 1u << 6,  // system memory behind board memory in group 0
    MM_FLAG_PAGE_POOL = 1u << 7,        // pool of system pages
    MM_FLAG_ENGINE_WINDOWS = 1u << 9,
    MM_FLAG_DOUBLE_TABLES = 1u << 24,
    MM_FLAG_REFRESH_WINDOWS = 1u << 25,
    MM_FLAG_DMA_ENTRIES = 1u << 26,
};

// The board's "MmFlags", "MmDebugFlags", "MmMaxApertureSize" and "TlbPrefCnt"
// settings (0 without settings).
MUINT32 MmFlags(const CoreDevice* poDevice);
MUINT32 MmDebugFlags(const CoreDevice* poDevice);
MUINT32 MmMaxApertureSize(const CoreDevice* poDevice);
MUINT32 MmTlbPrefCount(const CoreDevice* poDevice);
// The "MmFlags" setting's extra word: nothing sets it, so it reads 0.
constexpr MUINT32 MmFlagsExtraWord(const CoreDevice*) { return 0; }
inline MBOOL MmHasFlags(const CoreDevice* poDevice, MUINT32 uiBits) {
    return (MmFlags(poDevice) & uiBits) == uiBits ? MTRUE : MFALSE;
}

// Board revision code of a PCI identifier word and revision byte.
constexpr MUINT32 kMmFamilyVendor = 0x1A7E;
constexpr MUINT32 kMmFamilyFirstDevice = 0x7200;
constexpr MUINT32 kMmFamilyLow = (kMmFamilyFirstDevice << 16) | kMmFamilyVendor;
constexpr MUINT32 kMmFamilyHigh = ((kMmFamilyFirstDevice + 15) << 16) | (kMmFamilyVendor + 1);
constexpr MUINT32 MmBoardRevisionCode(MUINT32 uiId, MUINT32 uiRevision) {
    if (uiId < kMmFamilyLow || uiId >= kMmFamilyHigh) return 0;
    return uiRevision == 0 ? 1u : uiRevision == 1 ? 2u : 0x80000000u;
}
static_assert(MmBoardRevisionCode(kMmFamilyLow, 0) == 1 && MmBoardRevisionCode(kMmFamilyLow, 1) == 2 &&
              MmBoardRevisionCode(kMmFamilyLow, 2) == 0x80000000u && MmBoardRevisionCode(0x12345678, 0) == 0);

// Scatter pages through the device's services: the handle (0 on failure),
// the address and the bytes obtained.
MUINT64 MmAllocScatter(CoreDevice* poDevice, MUINT32 uiRequester, MUINT32 uiSize, MUINT32 uiFlags, void** ppvAddress,
                       MUINT32* puiSize);
MBOOL MmFreeScatter(CoreDevice* poDevice, MUINT32 uiRequester, MUINT32 uiSize, void* pvAddress, MUINT64 ullHandle);
