// The board's DMA channel: two command-buffer rings and an enable word that
// nothing sets. It is built and torn down with the board; while it is not
// enabled (always) its transfer operations answer at once and touch nothing.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/mm/MmCommandBufferRing.h"
#include "core/runtime/MTypes.h"

struct CoreDevice;

class MmDmaChannel : public MObject {
public:
    MmDmaChannel() = default;
    // Tears the rings down when Shutdown did not.
    virtual ~MmDmaChannel();

    // Builds both rings once; answers the enable word.
    static MBOOL Init(MmDmaChannel* poChannel, CoreDevice* poDevice, MUINT32 uiOwner);
    static void Shutdown(MmDmaChannel* poChannel);
    static void Quiesce(MmDmaChannel* poChannel);
    static void ClearStopped(MmDmaChannel* poChannel);
    static MBOOL IsEnabled(const MmDmaChannel* poChannel);
    static void Disable(MmDmaChannel* poChannel);

    // Transfer operations of the page-table code: null or 0 while the
    // channel is not enabled.
    void* ReserveInline(MUINT32 uiWords, MUINT32 uiAlignment, MUINT32* puiOffset, MUINT32* puiKind);
    MBOOL WriteMasked(MUINT32 uiGpu, MUINT32 uiValue, MUINT32 uiMask);
    MBOOL WriteMaskedRange(MUINT32 uiGpu, const MUINT32* puiValues, MUINT32 uiCount, MUINT32 uiMask);

    CoreDevice* m_poDevice = nullptr;
    MmPrimaryRing* m_poPrimary = nullptr;
    MmSecondaryRing* m_poSecondary = nullptr;
    MUINT32 m_bInitialized = 0;
    MUINT32 m_bEnabled = 0;
    MUINT32 m_bStopped = 0;
    MUINT32 m_bSaved = 0;
    MUINT32 m_auiSaved[8] = {};
    MUINT32 m_uiWindowOffset = 0;
    MUINT32 m_uiMaxInline = 0;
    MUINT32 m_uiReserved = 0;
    MUINT32 m_uiBusy = 0;
};
