// Client surfaces: a client's handle on one allocation of board memory. The
// surface request says how the shared core is to place it; the image
// descriptors and the main descriptor describe its contents; the handle
// record is what the requester returns on creation.
#pragma once

#include "WDDM/Resources/MmSurfDesc.h"
#include "core/runtime/MTypes.h"

// The surface request, ten words; it crosses to the shared core whole.
struct BrdgSurfaceRequest {
    MUINT32 m_uiType;    // request type 0..26, 26 none
    MUINT32 m_uiOffset;  // placement offset with m_bFixedOffset; the GPU address once created
    MUINT32 m_pvCpu;     // client: id of its own mapping of a system-memory surface, 0 none
    MUINT32 m_bFixedOffset;
    MUINT32 m_bMapped;         // client: 1 while the mapping of m_pvCpu is in place
    MUINT32 m_uiPool;          // memory kind asked for, 0..5, 7 none
    MUINT32 m_uiExplicitSize;  // 0: the main descriptor's total size
    MUINT32 m_bRequestFlag;
    MUINT32 m_bHasValue;
    MUINT32 m_uiValue;

    static constexpr MUINT32 kTypeNone = 26;
    static constexpr MUINT32 kPoolNone = 7;
    // Type 26, pool 7, every other word 0.
    static void Reset(BrdgSurfaceRequest* poRequest);
};
static_assert(sizeof(BrdgSurfaceRequest) == 40);

// What RequestSurfaceCreation hands back, eight words.
struct BrdgHandleRecord {
    MUINT32 m_uiSurface;     // surface handle (id of the allocation)
    MUINT32 m_uiGpuAddress;  // GPU address of the placement
    MUINT32 m_uiApertureAddress;
    MUINT32 m_uiSize;  // total bytes
    MUINT32 m_uiRowBytes;
    MUINT32 m_uiBitsPerElement;
    MUINT32 m_uiAlignedPitch;
    MUINT32 m_uiPageList;  // page-list handle of the aperture range

    // Words 0, 1, 3, 4, 5 and 6 become 0; 2 and 7 are kept.
    static void Clear(BrdgHandleRecord* poRecord);
    // Copies the same six words.
    static void Copy(BrdgHandleRecord* poTarget, const BrdgHandleRecord* poSource);
};
static_assert(sizeof(BrdgHandleRecord) == 32);

struct BrdgSurface {
    static constexpr MUINT32 kHostAccesses = 8;
    BrdgSurfaceRequest m_oRequest;
    MUINT32 m_uiHostAccess;      // host-access handle of a many-descriptor surface (the latest)
    MUINT32 m_uiDescCount;       // number of image descriptors
    BrdgSurfDesc* m_poDescs;     // m_uiDescCount image descriptors
    BrdgSurfDesc* m_poMainDesc;  // describes the whole allocation
    BrdgHandleRecord* m_poHandle;
    // The host accesses of a many-descriptor surface open now (its planes
    // may be locked together): all end with the last unlock, so that none
    // is left behind and none ends while another plane's lock still uses it.
    MUINT32 m_auiHostAccesses[kHostAccesses];
    MUINT32 m_uiHostAccessCount;   // accesses remembered
    MUINT32 m_uiOpenHostAccesses;  // of them, not yet unlocked

    // Resets the request and builds the three parts; a part whose memory was
    // not obtained is a null pointer (no failure is reported).
    static void Init(BrdgSurface* poSurface, MUINT32 uiDescCount);
    // Gives the three parts back and clears the pointers; null parts are skipped.
    static void Free(BrdgSurface* poSurface);
    // Construction of a client descriptor: every field zero but the depth
    // option (1) and an unset memory configuration option, the 23 slots reset.
    static void ConstructDesc(BrdgSurfDesc* poDesc);
};
