// The board's BIOS: the PCI expansion-ROM images in the SPI flash, the BIOS
// version word and text, and the BIOS data block (copied into the shared
// data) with its connector kinds, GPIO function tables and the chains of
// device entries and value entries that the rest of the library consults.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

struct DispFlashDesc;

enum : MUINT32 {
    DISP_BIOS_SIGNATURE = 0x412E,
    DISP_BIOS_DATA_POINTER = 0x7FFC,  // flash offset of the data block's offset
    DISP_BIOS_TEXT_SIZE = 64,
    DISP_ROM_NAME_SIZE = 8,  // at most 7 characters and the zero
    DISP_ROM_CODE_LEGACY = 0,
    DISP_ROM_CODE_EFI = 3,
    // BIOS data offsets.
    DISP_BIOS_DEVICE_START = 12,
    DISP_BIOS_DEVICE_END = 14,
    DISP_BIOS_VALUE_END = 16,
    DISP_BIOS_CONNECTOR_KIND = 72,
    DISP_BIOS_GPIO_BANK_B = 80,  // function codes of bank B pins 0-7
    DISP_BIOS_DP_WORD = 88,
    DISP_BIOS_CONNECTORS = 92,    // four connector descriptor words
    DISP_BIOS_GPIO_BANK_A = 108,  // function codes of bank A pins 0-7
    DISP_BIOS_FLAGS_200 = 200,
};

// One expansion-ROM image as read from the flash.
struct DispRomImage {
    MUINT32 uiMajor, uiMinor, uiBuild;
    char szName[DISP_ROM_NAME_SIZE];
    MUINT32 uiCodeType;
    MUINT32 uiLast;
    MUINT32 uiLength;  // bytes
    MUINT32 uiValid;
};

// A parsed device entry; absent parts are 0.
struct DispDeviceEntry {
    MUINT8 ucType;
    MUINT8 ucId;
    MUINT8 ucLowNibble;   // connector served through the first code (1-4)
    MUINT8 ucHighNibble;  // connector served digitally (1-4)
    MUINT8 ucByte6;
    MUINT16 usValue;  // an I2C address for bus-owning devices
    MUINT32 uiW1, uiW2, uiW3;
    MUINT8 ucL1, ucL2;
    MUINT8 ucByte7;
    MUINT32 uiW4;
};

// Reads the BIOS data into pucDest (DISP_BIOS_DATA_SIZE bytes) with the
// version word and text (DISP_BIOS_TEXT_SIZE bytes); either may be null.
// Error 16 without a flash or without the data signature.
void LL_ReadBiosData(DispContext* ctx, MUINT8* pucDest, MUINT32* puiVersion, char* pszText);
// 1 when the image at uiOffset has its "PCIR" structure (record filled when given).
MUINT32 LL_ParseRomImage(DispContext* ctx, DispFlashDesc* flash, MUINT32 uiOffset, DispRomImage* image);

// Device entries.
MUINT32 LL_GetDeviceEntry(const MUINT8* bios, MUINT32 n, DispDeviceEntry* entry);
MUINT32 LL_FindNthDeviceEntry(const MUINT8* bios, MUINT32 uiType, MUINT32 n, DispDeviceEntry* entry,
                              MUINT32* puiIndex = nullptr);
MUINT32 LL_FindFirstDeviceEntry(const MUINT8* bios, MUINT32 uiType, DispDeviceEntry* entry);

// Value entries: A is 0 and B all ones when absent.
MUINT32 LL_GetValueEntry(const MUINT8* bios, MUINT32 n, MUINT32 uiPixelClock, MUINT32* puiId, MUINT32* puiA,
                         MUINT32* puiB);
MUINT32 LL_BiosFindEntryById(const MUINT8* bios, MUINT32 uiId, MUINT32 uiPixelClock, MUINT32* puiA, MUINT32* puiB);
MUINT32 LL_BiosFindEntry(const MUINT8* bios, MUINT32 uiId, MUINT32* puiA, MUINT32* puiB);

MUINT32 LL_GetConnectorKind(const MUINT8* bios, MUINT32 n);
MUINT32 LL_GetBiosDpWord(const MUINT8* bios, MUINT32* puiOut);
// The connector descriptor word of connector n (0-3): byte 0 first code,
// byte 1 second, byte 2 third, byte 3 flags.
MUINT32 LL_GetConnectorDescriptor(const MUINT8* bios, MUINT32 n);

// GPIO function tables of the current layout. Bank B (bytes 80-87): masks
// 1 << p and 0x10000 << p. Bank A (bytes 108-115): the (n+1)-th pin with the
// code, masks 1 << p and 0x400 << p.
MUINT32 LL_FindGpioPinA(const MUINT8* bios, MUINT32 uiFunction, MUINT32* puiLevelMask, MUINT32* puiEnableMask);
MUINT32 LL_FindGpioPinPair(const MUINT8* bios, MUINT32 f1, MUINT32 f2, MUINT32* puiLevel1, MUINT32* puiEnable1,
                           MUINT32* puiLevel2, MUINT32* puiEnable2);
MUINT32 LL_FindGpioPinB(const MUINT8* bios, MUINT32 uiFunction, MUINT32 n, MUINT32* puiPin, MUINT32* puiLevelMask,
                        MUINT32* puiEnableMask);
MUINT32 LL_GetPinMaskOfType2(const MUINT8* bios, MUINT32 uiCode, MUINT32* puiMask);

// The device serving connector n's lines: 1 when found, with the entry index
// (all ones when the connector's code names no entry).
MUINT32 LL_FindConnectorLine(const MUINT8* bios, MUINT32 uiConnector, MUINT32* puiEntry);
MUINT32 LL_HasDeviceType4(const MUINT8* bios);
MUINT32 LL_GetDeviceTypeFlag(const MUINT8* bios);

// Little-endian fields of the BIOS data, 0 outside the block.
MUINT32 LL_BiosRead8(const MUINT8* bios, MUINT32 uiOffset);
MUINT32 LL_BiosRead16(const MUINT8* bios, MUINT32 uiOffset);
MUINT32 LL_BiosRead32(const MUINT8* bios, MUINT32 uiOffset);
