// The board configuration: the board EEPROM's image (record kind 19) names
// the board type and lists feature codes; from them the board description
// (record kind 20) is built, against which every display configuration is
// judged (heads, pixel clocks per kind of sink, frame sizes, allowed sizes,
// monitor identifiers and capabilities).
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

enum : MUINT32 {
    DISP_EEPROM_SIGNATURE = 0x000825D3,
    DISP_EEPROM_IMAGE_SIZE = 128,
    DISP_BOARD_FEATURES = 16,
    DISP_BOARD_SIZES = 32,
    DISP_BOARD_IDS = 16,
    DISP_BOARD_TYPE_NONE = 0xFFFF,
    DISP_FEATURE_MAX = 87,
    // Flags word.
    DISP_BOARD_INITIALISED = 1u << 0,
    DISP_BOARD_FROM_EEPROM = 1u << 1,
};

struct DispBoardDesc {
    MUINT32 uiFlags;
    MUINT32 uiDeviceId;
    MUINT16 usType;
    char acText[16];
    MUINT16 ausFeature[DISP_BOARD_FEATURES];
    MUINT16 usFeatureCount;
    MUINT32 uiCheckFlags;      // word 15
    MUINT32 auiFrameLimit[4];  // words 16-19
    MUINT32 auiSize[DISP_BOARD_SIZES][2];
    MUINT32 uiSizeCount;        // word 84
    MUINT32 uiMaxAnalogClock;   // word 85
    MUINT32 uiMaxDigitalClock;  // word 86
    MUINT32 auiMonitorId[DISP_BOARD_IDS];
    MUINT32 uiMonitorIdCount;  // word 103
    MUINT32 uiHeads;           // word 104
    MUINT32 auiWord[69];       // words 105-173 by number: auiWord[n - 105]
};
static_assert(sizeof(DispBoardDesc) == 696);
static_assert(offsetof(DispBoardDesc, usType) == 8 && offsetof(DispBoardDesc, acText) == 10);
static_assert(offsetof(DispBoardDesc, ausFeature) == 26 && offsetof(DispBoardDesc, usFeatureCount) == 58);
static_assert(offsetof(DispBoardDesc, uiCheckFlags) == 60 && offsetof(DispBoardDesc, uiSizeCount) == 336);
static_assert(offsetof(DispBoardDesc, uiMonitorIdCount) == 412 && offsetof(DispBoardDesc, uiHeads) == 416);

// Word n of the description (n = 0-173).
MUINT32& LL_BoardWord(DispBoardDesc* d, MUINT32 n);

MUINT32 LL_LoadBoardDescription(DispContext* ctx);
MUINT32 LL_DecodeBoardEeprom(DispBoardDesc* d, const MUINT8* pucImage, MUINT32 uiBytesRead);
void LL_ConfigureBoardType(DispBoardDesc* d, MUINT32 uiType);
void LL_ApplyFeatureCode(DispBoardDesc* d, MUINT32 uiCode);
MUINT32 LL_AddFeatureCode(DispBoardDesc* d, MUINT32 uiCode);
MUINT32 LL_ApplyBoardSetting(DispBoardDesc* d, MUINT32 uiValue);
MUINT32 LL_HasFeatureCode(const DispBoardDesc* d, MUINT32 uiCode);
void LL_RemoveFeatureCode(DispBoardDesc* d, MUINT32 uiCode);
MUINT32 LL_GetBoardFlagWord(const DispBoardDesc* d);
void LL_CopyBoardText(const DispBoardDesc* d, char* pszOut);
MUINT32 LL_GetBoardType(const DispBoardDesc* d, MUINT16* pusType);
constexpr MUINT32 LL_GetBoardRecordSize() { return sizeof(DispBoardDesc); }
constexpr MUINT32 LL_GetBoardTablesSize() { return sizeof(DispBoardDesc) + DISP_EEPROM_IMAGE_SIZE; }
MUINT32 LL_IsBoardTypeInSet(const DispBoardDesc* d, MUINT32 uiSet);  // sets 1-4
void LL_SwitchToFourHeads(DispBoardDesc* d, MUINT32 uiKind);
MUINT32 LL_CheckSizeByFeatures(const DispBoardDesc* d, MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiHeads);

// One head slot of a configuration check.
struct DispHeadCheck {
    MUINT32 uiEnabled, uiWidth, uiHeight, uiHeadFlags, uiSinkFlags, uiClassMask, uiMonitorId, uiPixelClock;
};
static_assert(sizeof(DispHeadCheck) == 32);
MUINT32 LL_CheckBoardConfig(const DispBoardDesc* d, const DispHeadCheck entries[8]);

// Board queries of the rest of the library (over the context's description).
DispBoardDesc* LL_GetBoardDesc(DispContext* ctx);
MUINT32 LL_GetBoardHeads(DispContext* ctx, MUINT32* puiCount, MUINT32* puiPresence, MUINT32 uiEntries);
MUINT32 LL_GetBoardOutputCount(DispContext* ctx);
MUINT32 LL_GetBoardMemoryValue(DispContext* ctx);  // word 107
MUINT32 LL_GetBoardVariantCode(DispContext* ctx);  // 9, 5 or 0
MUINT32 LL_CheckBoardMonitorId(DispContext* ctx, MUINT32 uiId);
MUINT32 LL_BoardTypeAllowsDefaults(DispContext* ctx);
MUINT32 LL_MatchSystem(DispContext* ctx, const char* pszManufacturer, const char* pszProduct);
// Judges a timing on output slot: 1 possible, 2 the link or DAC cannot carry
// the clock, 3 the board refuses it.
void LL_CheckModeOnOutput(DispContext* ctx, MUINT32 uiSlot, const DispModeTiming* t, MUINT8* pucResult);
MUINT32 LL_ApplyOutputPairing(DispContext* ctx);
