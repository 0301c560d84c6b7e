// Host-aperture descriptors: the piece of the CPU window (or the emergency
// buffer) through which the CPU reaches one allocation, and what the memory
// manager needs of the aperture mapper that hands them out.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/mm/MmSurfaceLayout.h"
#include "core/runtime/MTypes.h"

class MmBlock;
class MmHostDesc;
class MmHostDescGroup;
struct MmManagerRecord;

// The aperture mapper as the allocations use it.
class MmHostMapper {
public:
    virtual ~MmHostMapper() = default;
    // Maps the descriptor for the CPU (m_poBlock and m_uiBlockOffset set).
    virtual MBOOL MapHostDesc(MmHostDesc* poDesc) = 0;
    // Gives the descriptor's mapping back; the descriptor stays.
    virtual void ReleaseHostDesc(MmHostDesc* poDesc) = 0;
};

enum : MINT32 {
    MM_HOSTDESC_NO_INDEX = -1,
    MM_HOSTDESC_EMERGENCY = -2,
};

class MmHostDesc : public MObject {
public:
    MmHostDesc(MmHostMapper* poMapper, MUINT32 bEvictable, const MmSurfaceLayout& roLayout)
        : m_poMapper(poMapper), m_bEvictable(bEvictable), m_oLayout(roLayout) {}

    MmHostMapper* m_poMapper;
    CoreDevice* m_poDevice = nullptr;  // set when mapped
    MUINT32 m_uiDescFlags = 0;
    MUINT32 m_bEvictable;       // 1: may be unmapped to make room
    MmSurfaceLayout m_oLayout;  // copy of the allocation's layout
    MUINT32 m_uiFixedOffset = 0;
    MUINT32 m_uiExplicitSize = 0;
    MUINT32 m_bIdle = 1;           // no CPU user holds it
    MUINT32 m_uiUseCount = 0;      // CPU users holding it
    MmBlock* m_poBlock = nullptr;  // the window range (null: not mapped)
    MINT32 m_iDescIndex = MM_HOSTDESC_NO_INDEX;
    MUINT32 m_uiMappedSize = 0;
    MUINT32 m_uiRowBytes = 0;
    MUINT32 m_uiBytesPerElement = 0;
    MUINT32 m_bEvictableMapped = 0;
    MUINT32 m_bActive = 0;
    MUINT32 m_bInVector = 0;
    MUINT32 m_uiVectorIndex = 0;
    MmManagerRecord* m_poMmRecord = nullptr;
    MmHostDescGroup* m_poGroup = nullptr;  // group the descriptor is mapped with
    MUINT32 m_uiBlockOffset = 0;           // offset of the surface's window range within m_poBlock
    // A linear descriptor's window pages are pointed at the pages holding the
    // surface, so its first byte sits at the GPU address's offset within its
    // page; 0 for every other kind of mapping.
    MUINT32 m_uiPageOffset = 0;

    // Offset of the surface's first byte within m_poBlock: what the CPU
    // address and the window offset handed to a CPU user must add.
    MUINT32 SurfaceOffset() const { return m_uiBlockOffset + m_uiPageOffset; }
};
