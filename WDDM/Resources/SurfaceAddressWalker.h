// The byte address of a pixel of a tiled surface for the CPU paths: the
// swizzle of the shared core set up from a surface descriptor, and the CPU
// copy between a linear buffer and such a surface.
#pragma once

#include "WDDM/Resources/MmSurfDesc.h"
#include "core/mm/MmSurfaceAddressing.h"
#include "core/mm/MmSurfaceLayout.h"

class SurfaceAddressWalker : public MmSurfaceAddressing {
public:
    // Fills the walker from the descriptor; cfg is bits 0-1 of the memory
    // configuration, bm bits 19-20 shifted down.
    void Setup(const Zor::MmSurfDescEx& roDesc, MUINT32 uiConfig, MUINT32 uiBankMode);
    // Setup, then chooses the address function; false only for a tiled
    // surface whose bits per pixel have no address function.
    MBOOL Select(const Zor::MmSurfDescEx& roDesc, MUINT32 uiConfig, MUINT32 uiBankMode);
    // The selectors of a memory configuration word.
    static MUINT32 ConfigOf(MUINT32 uiMemConfig) { return uiMemConfig & 3; }
    static MUINT32 BankModeOf(MUINT32 uiMemConfig) { return (uiMemConfig >> 19) & 3; }

    const MmSurfaceLayout& Layout() const { return m_oLayout; }

private:
    MmSurfaceLayout m_oLayout;
};

// Copies the request's box between its linear buffer and the surface that
// the descriptor lays out (the request's layout is set here). Refuses the
// register formats whose elements a CPU copy cannot split, and any copy that
// would reach outside either memory.
MBOOL SurfaceCpuCopy(const Zor::MmSurfDescEx& roDesc, MmSurfaceCopyRequest* poRequest);
