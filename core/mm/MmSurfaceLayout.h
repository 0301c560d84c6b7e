// Surface layout: the geometry of an allocation's contents (format, tiling
// mode and level, memory type, extents), the alignments the board requires
// for it under the board's memory configuration, the aligned pitch and
// height, the total size, and the 23 per-operation slots.
#pragma once

#include "core/mm/CoreSession.h"
#include "core/mm/MmSlot.h"
#include "core/runtime/MTypes.h"

enum : MUINT32 {
    MM_LAYOUT_INITIALISED = 1u << 0,
    MM_LAYOUT_GPU_VALID = 1u << 1,
    MM_LAYOUT_SLICE = 1u << 2,
    MM_LAYOUT_WIDE = 1u << 3,
};

// InitFlags bits.
enum : MUINT32 {
    MM_INIT_TIGHT_SMALL = 1u << 0,
    MM_INIT_BIT1 = 1u << 1,
    MM_INIT_BIT2 = 1u << 2,
    MM_INIT_MIN_32X16 = 1u << 3,
    MM_INIT_WIDE_PITCH = 1u << 5,
    MM_INIT_CLASS3 = 1u << 6,
    MM_INIT_TAIL = 1u << 8,
    MM_INIT_ALIGN_LINEAR = 1u << 9,
};

// Bits per element and element class of a register format (formats 128 and
// above: 32 bits, class 2).
MUINT32 MmFormatBits(MUINT32 uiFormat);
MUINT32 MmFormatClass(MUINT32 uiFormat);

class MmSurfaceLayout {
public:
    MmSurfaceLayout();

    // Computes the whole layout. Refuses (0, logged, layout left
    // uninitialised) a surface whose aligned pitch, height or total size
    // does not fit the 32-bit fields.
    MBOOL Init(CoreDevice* poDevice, MUINT32 uiFormat, MUINT32 uiMemoryType, MUINT32 uiMode, MUINT32 uiWidth,
               MUINT32 uiHeight, MUINT32 uiDepth, MUINT32 uiLevel, MUINT32 uiExtra, MUINT32 uiInitFlags);
    MUINT32 GetSliceOffset() const;
    MUINT32 GetTileAlignedOffset(MUINT32* puiX, MUINT32* puiY) const;
    void MakeFormatWord(MUINT32* puiWord) const;
    void MakeAddressWord(MUINT32* puiWord, MUINT32 uiBase) const;
    void MakeAddressWordChecked(MUINT32* puiWord, MUINT32 uiBase) const;

    // Memory-configuration index (0..2) of the device's memory record.
    MUINT32 ConfigIndex() const;
    MUINT32 ConfigType() const;
    MBOOL IsWide() const { return (m_uiState & MM_LAYOUT_WIDE) ? MTRUE : MFALSE; }

    MUINT32 m_uiState = 0;
    CoreDevice* m_poDevice = nullptr;
    MmSlot m_aoSlots[kMmSlotCount];
    MUINT32 m_uiSlotsValid = 0;
    MUINT32 m_uiOpsTested = 0;
    MUINT32 m_uiOpsSupported = 0;
    MUINT32 m_uiWidth = 0;
    MUINT32 m_uiHeight = 0;
    MUINT32 m_uiDepth = 0;
    MUINT32 m_uiDepthGiven = 0;
    MUINT32 m_uiMode = 0;
    MUINT32 m_uiLevel = 0;
    MUINT32 m_uiFormat = 0;
    MUINT32 m_uiMemoryType = 0;
    MUINT32 m_uiExtra = 0;
    MUINT32 m_uiInitFlags = 0;
    MUINT32 m_uiSlice = 0;
    MUINT32 m_uiSlotWord = 0;
    MUINT32 m_uiSlotLevel = 1;
    MUINT32 m_uiGpuAddress = 0;
    MUINT32 m_uiAltAddress = 0;
    MUINT32 m_uiBitsPerElement = 0;
    MUINT32 m_uiClass = 0;
    MUINT32 m_uiPitchAlign = 0;
    MUINT32 m_uiHeightAlign = 0;
    MUINT32 m_uiSizeAlign = 0;
    MUINT32 m_uiPlacementAlign = 0;
    MUINT32 m_uiRowAlign = 0;
    MUINT32 m_uiSize = 0;
    MUINT32 m_uiAlignedPitch = 0;
    MUINT32 m_uiAlignedHeight = 0;
    MUINT32 m_uiSlotPitch = 0;
    MUINT32 m_uiRowBytes = 0;
};
