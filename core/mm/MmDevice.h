// What the memory manager's lower layers use of a board's shared-core record
// (CoreDevice, core/CoreSession.h) beyond the services object: the
// memory-manager record's layout words, the aperture page-table lookup, the
// per-board format flags, and locked system pages through the services.
//
// Format flags (CoreDevice::m_uiFormatFlags): bits 0, 1, 2 widen the pitch
// alignment of formats 92-93, 124-125 and 61-62 to 64 elements for layouts
// asking for it; 0 widens none.
#pragma once

#include "core/mm/CoreSession.h"
#include "core/runtime/IOsServices.h"
#include "core/runtime/MTypes.h"

class MmManager;
class MmSurfaceMapper;
class MmHeapRegion;

// The memory-manager record of a board (core/MmMemoryMap.cpp builds it).
struct MmManagerRecord {
    MUINT32 m_uiApertureSize = 0;  // CPU window the mapper manages, whole pages
    MmManager* m_poManager = nullptr;
    MmSurfaceMapper* m_poMapper = nullptr;
    MUINT32 m_uiWord3 = 0;
    MUINT32 m_uiWord4 = 0;
    MUINT8* m_pvBoardMemory = nullptr;  // mapped board memory at build time
    MUINT32 m_uiWord6 = 0;
    MmHeapRegion* m_poApertureRegion = nullptr;  // system-memory range of the page tables
    MUINT32 m_uiDmaPath = 0;                     // page-table writes through the DMA path
    MUINT32 m_uiMemConfigType = 0;               // memory-configuration type of the board
    MUINT32 m_uiAlignSelector = 0;               // placement-alignment selector (0 or not 0)
};

// Lookup in the graphics-aperture page tables: the physical address behind
// an aperture address, when its entry is valid.
class MmPageTables : public MObject {
public:
    virtual ~MmPageTables() = default;
    virtual MBOOL Translate(MUINT32 uiAddress, MUINT32* puiPhysical) = 0;
};

// Locked system pages through the device's services: CPU and bus address of
// `uiSize` bytes; false (and nothing held) when either address is missing.
MBOOL MmAllocLockedPages(CoreDevice* poDevice, MUINT32 uiKind, MUINT32 uiSize, MUINT32 uiMode, void** ppvCpu,
                         MUINT64* pullBus);
void MmFreeLockedPages(CoreDevice* poDevice, MUINT32 uiKind, void* pvCpu);
