// The aperture range record of an allocation: where its pages sit in the
// graphics-aperture page tables, the buffers that describe them and the
// allocation that backs it.
#pragma once

#include "core/runtime/MTypes.h"

class MmAllocation;

enum : MUINT32 {
    MM_RANGE_BUFFERS = 3u << 0,  // the shadow buffer and the page list are held
    MM_RANGE_BACKING = 1u << 2,  // a backing allocation is held
    MM_RANGE_BACKING_MASK = 3u << 2,
};

struct MmApertureRange {
    MUINT32 m_uiFlags = 0;
    MUINT32 m_uiEngine = 0;  // engine index
    MUINT32 m_uiWord2 = 0;
    void* m_pvShadow = nullptr;  // buffer from the global allocator
    MmAllocation* m_poBacking = nullptr;
    MUINT32 m_uiFirstPage = 0;           // first page within the range
    MUINT32 m_uiBasePage = 0;            // base physical page of a contiguous range
    MUINT32* m_puiPageHandle = nullptr;  // scatter list / page-list handle; word 2 is the first page
    MUINT32 m_uiWord8 = 0;
    MUINT32 m_uiFirstEntry = 0;  // GPU page of the allocation
    MUINT32 m_uiPageCount = 0;
    MUINT32* m_puiPageList = nullptr;  // physical page numbers, from the global allocator
};
