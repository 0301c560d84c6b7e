// EDID: reading a monitor's EDID over DDC, block checks, version and input
// tests, edits of the video-input byte, conversion between an 18-byte
// detailed timing descriptor and a mode timing, the decoding of standard,
// established and CEA-861 short video timings, and a monitor's mode list.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

enum : MUINT32 {
    DISP_EDID_SIZE = 256,
    DISP_EDID_BLOCK = 128,
    DISP_EDID_MAX_MODES = 64,
    // Mode-list flags.
    DISP_EDID_PREFERRED = 1u << 0,
    DISP_EDID_DETAILED = 1u << 1,    // bits 2-7: descriptor index
    DISP_EDID_STANDARD = 1u << 8,    // bits 9-14: standard timing index
    DISP_EDID_SHORT = 1u << 15,      // established timing or short video descriptor
    DISP_EDID_EXTENSION = 1u << 16,  // bits 16-23: the block (1 = CEA extension)
};

MUINT32 LL_EdidBlockSum(const MUINT8* block);
MUINT32 LL_EdidSetChecksum(MUINT8* buffer, MUINT32 uiPosition, MUINT32 uiLength);
MUINT32 LL_EdidHasHeader(const MUINT8* edid);
MUINT32 LL_EdidIsValid(const MUINT8* edid, MUINT32 uiSize, MUINT32 bSkipHeader);
MUINT32 LL_EdidIsValidBlocks(const MUINT8* edid, MUINT32 uiSize);
MUINT32 LL_EdidVersion(const MUINT8* edid);
MUINT32 LL_EdidIsDisplayPort(const MUINT8* edid);
MUINT32 LL_EdidIs10Bit(const MUINT8* edid);
MUINT32 LL_EdidIsDigital(const MUINT8* edid);
MUINT32 LL_EdidSetAnalog(MUINT8* edid, MUINT32 uiLength);
MUINT32 LL_EdidSetDigital(MUINT8* edid, MUINT32 uiLength);
MUINT32 LL_IsAllZero(const MUINT8* buffer, MUINT32 uiLength);
MUINT32 LL_EdidExtensionOffset(const MUINT8* edid, MUINT32 uiSize);

// Descriptor <-> timing. Decoding answers 0 for a display descriptor or an
// all-ones descriptor; 1 when the blanking holds the porches and sync.
MUINT32 LL_DecodeDetailedTiming(const MUINT8* desc, DispModeTiming* t);
void LL_EncodeDetailedTiming(MUINT8* desc, const DispModeTiming* t);
struct DispStandardTiming {
    MUINT32 uiHeight, uiWidth, uiRefresh;
};
MUINT32 LL_DecodeStandardTiming(MUINT32 b0, MUINT32 b1, DispStandardTiming* out);
MUINT32 LL_LookupStandardCode(MUINT32 b0, MUINT32 b1, DispModeId* puiMode);
MUINT32 LL_LookupEstablished(MUINT32 uiBit, DispModeId* puiMode);
MUINT32 LL_LookupShortVideoCode(MUINT32 uiVic, DispModeId* puiMode);
MUINT32 LL_DecodeModeReference(DispContext* ctx, const MUINT8* edid, MUINT32 uiFlags, DispModeTiming* t);
MUINT32 LL_MatchDetailedTiming(DispContext* ctx, const MUINT8* desc, MUINT32 uiMonitorId, DispModeId* puiMode);
MUINT32 LL_GetExtensionTiming(DispContext* ctx, const MUINT8* ext, MUINT32 n, MUINT32 uiMonitorId, DispModeId* puiMode);
MUINT32 LL_GetShortVideoModes(DispContext* ctx, const MUINT8* ext, DispModeId* puiModes, MUINT32 uiMax);
MUINT32 LL_BuildEdidModeList(DispContext* ctx, MUINT32 uiSize, const MUINT8* edid, MUINT32 uiMax, DispModeId* puiModes,
                             MUINT32* puiFlags);
// Reads block 0 and, when announced, block 1 (whole or in 8-byte pieces);
// zeroes the buffer from the length read to 256 bytes. The validity of the
// last block read.
MUINT32 LL_ReadEdidOverDdc(DispContext* ctx, MUINT32 uiBus, MUINT8* pucBuffer, MUINT32 uiSize, MUINT32* puiLength);
