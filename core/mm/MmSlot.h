// Per-operation surface slots: the 12-byte hardware descriptor through which
// an engine operation reads or writes a surface (address with its memory
// location, pitch, mode, format and extents).
#pragma once

#include "core/runtime/MTypes.h"

struct MmSlot {
    MUINT8 m_aucBytes[12];

    // Address word 0xFFFFFFFC (none), every other byte 0, depth field 1.
    static void Reset(MmSlot* poSlot);
    MUINT32 AddressWord() const;
    MUINT16 Field16(MUINT32 uiByte) const;
    void SetAddressWord(MUINT32 uiWord);
    void SetField16(MUINT32 uiByte, MUINT32 uiValue);

    // Byte positions of the fields.
    static constexpr MUINT32 kPitch = 4, kMode = 6, kFormat = 7, kHeight = 8, kDepth = 10;
};
static_assert(sizeof(MmSlot) == 12, "a slot is 12 bytes of hardware descriptor");

constexpr MUINT32 kMmSlotCount = 23;

class MmSurfaceLayout;

// What engine operation `uiOp` (0..22) sees of a layout: the register format
// after the operation's remapping, the memory location and the address.
void GetOperationView(const MmSurfaceLayout* poLayout, MUINT32 uiOp, MUINT32* puiFormat, MUINT32* puiLocation,
                      MUINT32* puiAddress);
// Fills the layout's slot for operation `uiOp` (0..22) and marks it valid in
// the layout's m_uiSlotsValid (bit 8 + op). Operations past 22 do nothing.
void FillSlot(MmSurfaceLayout* poLayout, MUINT32 uiOp);
