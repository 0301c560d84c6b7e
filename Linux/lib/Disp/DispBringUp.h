// The library's entry points for bringing an instance up on a board and
// asking it about the board: sizes and binding of the shared data, record
// area and OS glue; the board identification, BIOS data and final
// initialisation with their fixed order; state save and restore; the board
// description; EDID access and monitor re-detection; DDC/CI message checks;
// the board description accessors and the head-configuration check of a
// mode set. Entries clear the status word first and return it.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

struct DispMonitorDescription;

struct DispPropertyOverride {
    MUINT32 uiProperty, uiValue;
};

// Board description texts.
struct DispBoardText {
    const char* pszModel;
    const char* pszModel2;
    const char* pszModel3;
    const char* pszRamdac;
    char szBiosVersion[32];
    char szSerial[32];
    MUINT32 uiMemorySize;
};

MUINT32 LL_GetSharedDataSize(MUINT32* puiSize);
MUINT32 LL_GetContextSize();
MUINT32 LL_GetMaxHeads(DispContext* ctx, MUINT32* puiCount);
MUINT32 LL_IsBoardFamily(DispContext* ctx, MUINT32* puiFlag);
MUINT32 LL_BindSharedData(DispContext* ctx, DispSharedData* shared);
MUINT32 LL_BindOsGlue(DispContext* ctx, LLOSGlue* glue);
MUINT32 LL_BindRecordArea(DispContext* ctx, MUINT8* area, MUINT32 uiSize);
MUINT32 LL_GetSharedData(DispContext* ctx, DispSharedData** out);
MUINT32 LL_GetOsGlue(DispContext* ctx, LLOSGlue** out);
MUINT32 LL_GetRecordArea(DispContext* ctx, MUINT8** out);

// Bring-up, in this order.
MUINT32 LL_InitSharedHeader(DispContext* ctx);
MUINT32 LL_InitRegisterAccess(DispContext* ctx);
MUINT32 LL_InitBiosData(DispContext* ctx, MUINT32* puiAreaSize);
MUINT32 LL_InitLibrary(DispContext* ctx, MUINT32 uiAreaSize, const DispPropertyOverride* overrides, MUINT32 uiCount);

MUINT32 LL_SetPropertyEntry(DispContext* ctx, MUINT32 uiProperty, MUINT32 uiValue);
MUINT32 LL_GetBoardInfo(DispContext* ctx, DispBoardInfo* out);
MUINT32 LL_SetBoardInfoTail(DispContext* ctx, const DispBoardInfo* in);
MUINT32 LL_GetBiosDataCopy(DispContext* ctx, void* pvBuffer, MUINT32 uiSize);
constexpr MUINT32 LL_GetBiosDataMaxSize() { return DISP_BIOS_DATA_SIZE; }
MUINT32 LL_GetStateSizes(DispContext* ctx, MUINT32* puiShared, MUINT32* puiArea);
MUINT32 LL_SaveState(DispContext* ctx, void* pvShared, MUINT32 uiSharedSize, void* pvArea, MUINT32 uiAreaSize);
MUINT32 LL_RestoreState(DispContext* ctx, const void* pvShared, MUINT32 uiSharedSize, const void* pvArea,
                        MUINT32 uiAreaSize);
MUINT32 LL_GetBoardText(DispContext* ctx, DispBoardText* out);

// EDID and monitors.
MUINT32 LL_GetEdidInfo(DispContext* ctx, MUINT32 uiOutput, MUINT32* puiLength, MUINT32* puiPresent);
MUINT32 LL_GetEdid(DispContext* ctx, MUINT32 uiOutput, MUINT32 uiSize, MUINT8* pucBuffer, MUINT32* puiOk);
MUINT32 LL_GetMonitorStateEntry(DispContext* ctx, MUINT32 uiOutput, DispMonitorDescription* out);
MUINT32 LL_GetMonitorPresence(DispContext* ctx, MUINT32 uiOutput, MUINT32* puiPresent);
MUINT32 LL_DetectMonitorChange(DispContext* ctx, MUINT32 uiOutput, MUINT32* puiChange, MUINT32 bForce);
MUINT32 LL_GetOutputOrderFlag(DispContext* ctx, MUINT32* puiFlag);
// The class an EDID gives an output by itself: 3 for a digital input, 2 for
// an analog one, 0 without a valid base block.
MUINT32 LL_ReadEdidCode(DispContext* ctx, const MUINT8* edid, MUINT32* puiCode);
MUINT32 LL_DelayUs(DispContext* ctx, MUINT32 uiMicroseconds);

// DDC/CI framing: the XOR check byte of a message (written, or verified
// against a display's reply), and a feature reply's header.
MUINT32 LL_DdcCiChecksum(MUINT8* pucBuffer, MUINT32 uiLength, MUINT32 bVerify, MUINT32* puiOk);
MUINT32 LL_CheckDdcCiReply(const MUINT8* pucBuffer, MUINT32 uiLength, MUINT32 uiFeature, MUINT32* puiOk);

// Board description accessors.
MUINT32 LL_GetBoardWord(DispContext* ctx, MUINT32 uiWord);  // words 104, 107, 108, 173
MUINT32 LL_GetBoardCapabilities(DispContext* ctx);
MUINT32 LL_GetBoardTableValue(DispContext* ctx, MUINT32 uiSet);  // the board-type sets 1-3
MUINT32 LL_ApplyBoardSettingEntry(DispContext* ctx, MUINT32 uiValue);
MUINT32 LL_IsBoardMonitorValue(DispContext* ctx, MUINT32 uiValue);

// The board's verdict on one head: the output's head with this size, clock,
// value (word 6) and head-flag bit 3. 1 when it can be driven.
MUINT32 LL_CheckHeadConfig(DispContext* ctx, MUINT32 uiOutput, MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiClock,
                           MUINT32 uiValue, MUINT32 uiFlag);
// The same for the four heads of a CRTC record, with two caller values per head (words 3 and 5).
MUINT32 LL_CheckCrtcHeads(DispContext* ctx, MUINT32 uiCrtcId, const MUINT32 auiValues[4][2]);
