// The board's SPI flash, read by driving its clock, data and chip-select
// lines by hand through register 0x304. Only reading is implemented; the chip
// is identified first by its JEDEC manufacturer byte.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

enum : MUINT32 {
    DISP_FLASH_SPI = 0,    // SPI flash through the line register
    DISP_FLASH_OTHER = 1,  // a second access type, not supported
    DISP_FLASH_LINE_REG = 0x304,
    DISP_FLASH_DRIVE = 1u << 0,
    DISP_FLASH_CLOCK = 1u << 4,
    DISP_FLASH_DATA_OUT = 1u << 8,
    DISP_FLASH_SELECT_N = 1u << 12,
    DISP_FLASH_DATA_IN = 1u << 16,
};

struct DispFlashDesc {
    MUINT32 uiType;
    MUINT32 uiChipCode;  // JEDEC manufacturer byte, 0 when not recognised
    char szName[64];
    MUINT32 uiPageSize;
    MUINT32 uiCapacity;  // bytes; 0 for an unrecognised chip
    DispContext* poContext;
};

// Identifies the chip; *puiReady = 1 once the chip answered (recognised or
// not). Code 21 when it stays 0.
void LL_FlashOpen(DispContext* ctx, MUINT32 uiType, DispFlashDesc* desc, MUINT32* puiReady);
// Reads uiLength bytes at uiAddress (one SPI read command). Code 22 for a null
// descriptor, 9 for the unsupported type.
void LL_FlashRead(DispContext* ctx, DispFlashDesc* desc, MUINT32 uiAddress, MUINT32 uiLength, MUINT8* pucBuffer);
void LL_FlashClose(DispContext* ctx, DispFlashDesc* desc);
