// Surface address swizzling: the address function of one surface layout,
// which maps an element (x, y, slice z) to its byte address, and the region
// copy that moves a rectangle or box of elements between a tiled surface and
// a linear buffer through that function.
//
// Addresses are the board's 32-bit surface addresses. They are computed here
// in 64 bits, so that a surface that reaches past 4 GiB shows up as an
// address past 4 GiB instead of wrapping onto whatever lies at the bottom of
// the address space; the region copy refuses such addresses.
//
// This file also goes into the kernel-side core: no libc, no C++ runtime.
#pragma once

#include "core/runtime/MTypes.h"
#include "core/runtime/Rect32.h"

class MmSurfaceLayout;
struct MmManagerRecord;
struct CoreDevice;

// The address functions, one per row of the choice table: linear forms, the
// 4 x 8 tiled functions (family 1..8 by element kind, shape a..d), the thin
// 32-bit layout, and None (everything at address 0).
#define MM_ADDR_FUNCTIONS(X)                                                                                      \
    X(Linear)                                                                                                     \
    X(LinearBlock) X(None) X(Thin32) X(F1a) X(F1b) X(F1d) X(F2a) X(F2b) X(F2c) X(F2d) X(F3a) X(F3b) X(F3c) X(F3d) \
        X(F4a) X(F4b) X(F4c) X(F4d) X(F5a) X(F5b) X(F5c) X(F5d) X(F6a) X(F6b) X(F6c) X(F6d) X(F7a) X(F7b) X(F7c)  \
            X(F7d) X(F8a) X(F8b) X(F8c) X(F8d)

enum class MmAddrFn : MUINT8 {
#define MM_ADDR_ENUM(name) name,
    MM_ADDR_FUNCTIONS(MM_ADDR_ENUM)
#undef MM_ADDR_ENUM
        Count
};

class MmSurfaceAddressing;
using MmAddressFunction = MUINT64 (*)(const MmSurfaceAddressing& ctx, MUINT32 b, MUINT32 x, MUINT32 y, MUINT32 z);

// The addressing context of one layout.
class MmSurfaceAddressing {
public:
    // Fills the context from the layout, with M (memory-configuration type)
    // and Q (placement-alignment selector) of the device's memory record.
    void Init(const MmSurfaceLayout& oLayout, MUINT32 uiM, MUINT32 uiQ);
    // Init, then chooses the address function. False only for a tiled layout
    // whose element size has no address function.
    MBOOL Select(const MmSurfaceLayout& oLayout, MUINT32 uiM, MUINT32 uiQ);
    // The same with M and Q from a memory-manager record (0 and 0 without one).
    MBOOL Select(const MmSurfaceLayout& oLayout, const MmManagerRecord* poRecord);

    // Byte address of element (x, y, z) of a surface based at b; stored as
    // the last address. Valid after a successful Select.
    MUINT64 Address(MUINT32 b, MUINT32 x, MUINT32 y, MUINT32 z) {
        m_ullLastAddress = m_pfnAddress(*this, b, x, y, z);
        return m_ullLastAddress;
    }
    // One past the highest byte, and the lowest byte, that any element of
    // the layout's whole extent (aligned pitch x aligned height x depth) can
    // occupy for a surface based at b.
    MUINT64 UpperBound(MUINT32 b) const;
    static MUINT64 LowerBound(MUINT32 b) { return b & ~0xFFFull; }

    MUINT32 m_uiPitch = 0;   // P: aligned pitch in elements
    MUINT32 m_uiHeight = 0;  // H: aligned height
    MUINT32 m_uiDepth = 0;   // D: depth
    MUINT32 m_uiK = 0;       // P is a multiple of twice the row alignment
    MUINT32 m_uiNotK = 1;
    MUINT32 m_uiBpp = 0;  // bits per element
    MUINT32 m_uiE2 = 0;   // D even
    MUINT32 m_uiE4 = 0;   // D a multiple of 4
    MUINT32 m_uiTP = 0;   // formats 61 and 62: halves of an element 128 bytes apart
    MUINT64 m_ullLastAddress = 0;
    MUINT32 m_uiSpan = 0;  // elements whose bytes follow one another
    MUINT32 m_uiM = 0;
    MUINT32 m_uiQ = 0;
    MmAddrFn m_eFunction = MmAddrFn::None;
    MmAddressFunction m_pfnAddress = nullptr;

    // Derived at Select, for the address function and the region copy.
    MUINT32 m_uiRotLow = 0;       // final rotation: field of bits [low, low + width)
    MUINT32 m_uiRotWidth = 0;     // 0: no rotation
    MUINT32 m_uiRotBy = 0;        // rotated left (toward higher bits) by this much
    MUINT32 m_uiPeriod = 0;       // tiled: the address repeats every Period elements in x...
    MUINT64 m_ullPeriodStep = 0;  // ...moved up by this many bytes (a multiple of 4096)
};

// False for the formats whose elements have no byte-addressable layout.
MBOOL IsCopyableFormat(const MmSurfaceLayout& oLayout);

// For 16-bit elements swaps the two bytes of every 16-bit half-word, for
// 32-bit elements reverses the bytes of every 32-bit word; other element
// sizes are left alone.
void SwapElementBytes(MUINT8* pbRange, MUINT32 uiBpp, MUINT32 uiBytes);

// MmSurfaceCopyRequest flags.
enum : MUINT32 {
    MM_COPY_BOXES = 1u << 0,
    MM_COPY_WHOLE = 1u << 1,
    MM_COPY_ADD_OFFSET = 1u << 2,
    MM_COPY_ADD_X = 1u << 3,
    MM_COPY_ADD_Y = 1u << 4,
    MM_COPY_CLIP = 1u << 5,
    MM_COPY_SWAP = 1u << 6,
    MM_COPY_PAGE_TABLE = 1u << 7,
};

// Box: left, top, right, bottom, front, back.
enum : MUINT32 { MM_BOX_LEFT, MM_BOX_TOP, MM_BOX_RIGHT, MM_BOX_BOTTOM, MM_BOX_FRONT, MM_BOX_BACK, MM_BOX_COUNT };

// A region copy between a tiled surface and a linear buffer.
//
// The surface side is addressed by 32-bit surface addresses (after the page
// table and the surface offset); m_pbSurfaceMemory is the CPU address of
// surface address 0 and m_ullSurfaceBytes how far it reaches. The linear
// side is m_ullLinearBytes bytes at m_pbLinear. A copy that would touch a
// byte outside either, or a page whose entry is not valid, is refused before
// anything is copied.
struct MmSurfaceCopyRequest {
    MUINT32 m_uiFlags = 0;
    const MmSurfaceLayout* m_poLayout = nullptr;
    MUINT8* m_pbLinear = nullptr;
    MUINT32 m_uiLinearPitch = 0;  // bytes per linear row
    Rect32 m_oSrcRect = {0, 0, 0, 0};
    Rect32 m_oDstRect = {0, 0, 0, 0};
    MUINT32 m_uiDirection = 0;  // 1: surface to linear buffer; else linear buffer to surface
    MINT32 m_aiSrcBox[MM_BOX_COUNT] = {};
    MINT32 m_aiDstBox[MM_BOX_COUNT] = {};
    MUINT32 m_uiLinearSlicePitch = 0;  // bytes per linear slice
    MUINT32 m_uiSurfaceAddress = 0;    // base given to the address function
    MUINT32 m_uiSurfaceOffset = 0;     // added to every surface address with MM_COPY_ADD_OFFSET
    MUINT32 m_uiXOffset = 0;
    MUINT32 m_uiYOffset = 0;
    const MUINT32* m_puiPageTable = nullptr;  // 4-byte page entries, bit 3 valid
    // Extents of the memory the addresses above reach.
    MUINT32 m_uiPageCount = 0;  // entries in the page table
    MUINT64 m_ullLinearBytes = 0;
    MUINT8* m_pbSurfaceMemory = nullptr;
    MUINT64 m_ullSurfaceBytes = 0;
};

// Copies the request's region; M and Q come from the device's memory record.
MBOOL CopySurfaceRegion(CoreDevice* poDevice, MmSurfaceCopyRequest* poRequest);
// The same with M and Q given.
MBOOL CopySurfaceRegion(MUINT32 uiM, MUINT32 uiQ, MmSurfaceCopyRequest* poRequest);
