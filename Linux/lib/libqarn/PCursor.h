// The 64 x 64 hardware cursor of one head. Its image lives in a small
// video-memory surface written through a CPU aperture; every register write
// goes through the board and is dropped while the board is detached.
#pragma once

#include "core/mm/BrdgSurface.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class PBoard;
class BrdgClient;

enum : MUINT32 {
    PCURSOR_SIZE = 64,
    PCURSOR_MONO_BYTES = 1024,  // the server's 16 bytes of source and mask per row
    PCURSOR_ARGB_BYTES = 64 * 64 * 4,
    PCURSOR_MODE_NONE = 0,
    PCURSOR_MODE_MONO = 1,
    PCURSOR_MODE_ARGB = 2,
    // Register offsets from the head's base.
    PCURSOR_REG_COLOR = 0,
    PCURSOR_REG_CONTROL = 4,
    PCURSOR_REG_POSITION = 8,
    PCURSOR_REG_ADDRESS = 12,
    PCURSOR_REG_FORMAT = 16,
    // Control words.
    PCURSOR_HIDDEN = 0,
    PCURSOR_SHOW_MONO = 3,
    PCURSOR_SELECT_COLOR0 = 4,
    PCURSOR_SHOW_ARGB = 5,
    PCURSOR_SELECT_COLOR1 = 256,
    // Image formats.
    PCURSOR_FORMAT_MONO = 0x06000000,
    PCURSOR_FORMAT_ARGB = 0xCC000000,
};

// 0x18C0, 0x1AC0, 0x18E0, 0x1AE0 for heads 0-3.
constexpr MUINT32 PCursorBase(MUINT32 uiHead) { return 0x18C0 + 0x200 * (uiHead & 1) + 0x20 * ((uiHead & 2) / 2); }
static_assert(PCursorBase(0) == 0x18C0 && PCursorBase(1) == 0x1AC0 && PCursorBase(2) == 0x18E0 &&
              PCursorBase(3) == 0x1AE0);

// The position word: a bias of 64 lets the cursor hang off the top and left.
constexpr MUINT32 PCursorPosition(MINT32 iX, MINT32 iY) {
    return (static_cast<MUINT32>(iX + 64) & 0x7FFF) << 16 | (static_cast<MUINT32>(iY + 64) & 0x7FFF);
}
static_assert(PCursorPosition(-63, -63) == 0x00010001);

class PCursor : public MObject {
public:
    PCursor(PBoard* poBoard, MUINT32 uiHead);
    ~PCursor() { ReleaseCursor(); }

    MBOOL AcquireCursor();
    void ReleaseCursor();
    void LoadImage(const MUINT8* pucImage);
    void LoadARGB(const MUINT32* puiImage);
    void SetColors(MUINT32 uiBackground, MUINT32 uiForeground);
    void SetPosition(MINT32 iX, MINT32 iY);
    void Show();
    void Hide();
    void Dispose() {
        Hide();
        ReleaseCursor();
    }

    PBoard* m_poBoard;
    MUINT32 m_uiMode = PCURSOR_MODE_NONE;
    MUINT32 m_uiHead;
    BrdgSurface* m_poSurface = nullptr;
    MUINT8* m_pucAperture = nullptr;
    MUINT32 m_uiSurfaceAddress = 0;
    BrdgClient* m_poBridge;
    MUINT32 m_bVisible = 0;

private:
    void Write(MUINT32 uiRegister, MUINT32 uiValue);
    // Starts an image of the mode: a surface of the right shape, its address
    // and format registers; false when no surface could be had.
    MBOOL Begin(MUINT32 uiMode, MUINT32 uiFormat);
};
