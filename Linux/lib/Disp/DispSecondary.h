// The secondary device family: its clock and memory bring-up (reference
// oscillator, four clock synthesisers, a chip reset through the PCI
// configuration space, the banked memory-controller registers loaded from
// the BIOS data), its display controller (two output controllers A and B,
// two DACs, two heads with their timing and scan-out registers), its VGA
// register state and its default colour ramp.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

struct DispScanout;
struct DispViewport;
struct PllRequest;

inline constexpr MUINT32 DISP_SEC_CONTROLLER_A = 0x1C00;
inline constexpr MUINT32 DISP_SEC_CONTROLLER_B = 0x1C04;
inline constexpr MUINT32 DISP_SEC_DISPLAY = 0x1C08;  // bit 0 VGA, bit 1 native
inline constexpr MUINT32 DISP_SEC_LINE_SELECT0 = 0x1C0C;
inline constexpr MUINT32 DISP_SEC_LINE_SELECT1 = 0x1C10;
inline constexpr MUINT32 DISP_SEC_DAC0 = 0x1C18;  // DAC 1 at 0x1C1C
inline constexpr MUINT32 DISP_SEC_SYNC_A = 0x1C20;
inline constexpr MUINT32 DISP_SEC_SYNC_B = 0x1C54;
inline constexpr MUINT32 DISP_SEC_CLOCK_GATE = 0x1C24;
inline constexpr MUINT32 DISP_SEC_OUTPUT_GATE = 0x1C58;
inline constexpr MUINT32 DISP_SEC_OSCILLATOR = 0xE24;
inline constexpr MUINT32 DISP_SEC_BANK_SELECT = 0xFFC;
inline constexpr MUINT32 DISP_SEC_BANK_CONTROL = 0xFF4;
inline constexpr MUINT32 DISP_SEC_BANK_STATUS = 0xFF8;
inline constexpr MUINT32 DISP_SEC_VGA_STATE = 59;  // bytes of a saved VGA state
inline constexpr MUINT32 DISP_ERR_NO_PIXEL_CLOCK = 31;
// Output controller fields.
inline constexpr MUINT32 DISP_SEC_DISABLE = 1u << 5;

// --- Clock and memory bring-up ----------------------------------------------
MUINT32 LL_IsOscillatorRunning(DispContext* ctx);
void LL_ResetSecondaryChip(DispContext* ctx);
void LL_SecondaryMemoryStep2(DispContext* ctx);
void LL_SecondaryMemoryStep3(DispContext* ctx);
MUINT32 LL_SecondaryMemoryStep4(DispContext* ctx);
void LL_SecondaryMemoryProgram(DispContext* ctx);
void LL_SecondaryFinalStep(DispContext* ctx, MUINT32 uiExtended);
MUINT32 LL_SecondaryBoardProbe(DispContext* ctx);
// Synthesiser n (0-3) to a frequency: 1 on success.
MUINT32 LL_SetupSynthesiser(DispContext* ctx, MUINT32 n, MUINT32 uiFrequency);
void LL_FillSynthesiserRequest(DispContext* ctx, MUINT32 n, PllRequest* req);
void LL_SetupClocks(DispContext* ctx);
void LL_ReadBankedRegister(DispContext* ctx, MUINT32 uiRegister, MUINT32 uiBank, MUINT32* puiValue);
void LL_WriteBankedRegister(DispContext* ctx, MUINT32 uiRegister, MUINT32 uiBank, MUINT32 uiValue);
void LL_WaitBankIdle(DispContext* ctx);
void LL_LoadMemoryController(DispContext* ctx);
// Control register of synthesiser index 0-7 (0 for none).
MUINT32 LL_SecondarySynthRegister(MUINT32 uiIndex);

// --- Display controller -----------------------------------------------------
void LL_SecondaryRouteReset(DispContext* ctx, MUINT32 uiKind);
void LL_SecondaryDacSyncSetup(DispContext* ctx, MUINT32 uiOutput, const DispCrtcTiming* mode);
void LL_SecondaryRetraceWait(DispContext* ctx);
void LL_SecondaryDacEnable(DispContext* ctx, MUINT32 uiOutput);
void LL_SecondaryHeadControl(DispContext* ctx, MUINT32 uiHead, MUINT32 bOn, MUINT32 uiValue);
void LL_SecondaryControllerSource(DispContext* ctx, MUINT32 uiController, MUINT32 uiSource);
void LL_SecondaryRouteSet(DispContext* ctx, MUINT32 uiController, MUINT32 uiRoute, MUINT32 bUpdate);
void LL_SecondaryOutputModeSet(DispContext* ctx, const DispCrtcTiming* mode, MUINT32 uiOutput, MUINT32 uiRoute,
                               MUINT32 bProgramRoute);
void LL_SecondaryClockGate(DispContext* ctx, MUINT32 uiController);
MUINT32 LL_SecondaryWaitLine(DispContext* ctx, MUINT32 uiHead, MUINT32 uiWhich, MUINT32 uiOffset);
void LL_SecondaryLineSelect(DispContext* ctx, MUINT32 uiSelector, const MUINT32 auiFirst[2],
                            const MUINT32 auiSecond[2]);
void LL_SecondaryPrepareModeChange(DispContext* ctx);
MUINT32 LL_SecondaryHeadInUse(DispContext* ctx, MUINT32 uiHead);
void LL_SecondaryOutputPowerDown(DispContext* ctx, MUINT32 uiOutput, MUINT32 bKeep);
void LL_SecondaryPowerDown(DispContext* ctx);
MUINT32 LL_SecondaryFormatCode(MUINT32 uiFormat);
void LL_SecondaryClockSelect(DispContext* ctx, MUINT32 uiHead, MUINT32 uiPixelClock);
void LL_SecondaryModeSet(DispContext* ctx, MUINT32 uiOutput, const DispCrtcTiming* mode, const DispScanout* surface,
                         const DispViewport* view, MUINT32 bProgram);

// Head timing record (21 words) and scan-out record.
struct DispSecHeadTiming {
    MUINT32 auiWord[21];
};
struct DispSecScanout {
    MUINT32 uiKind, uiFieldSelect, uiAddress, uiSecondAddress, uiStartOffset, uiEndColumn, uiLastLine;
};
void LL_SecondaryHeadTimingRecord(DispContext* ctx, MUINT32 uiKind, MUINT32 uiHardwareHead, DispSecHeadTiming* rec,
                                  const DispCrtcTiming* mode, const DispViewport* view, const DispScanout* surface);
void LL_SecondaryProgramHeadTiming(DispContext* ctx, const DispSecHeadTiming* rec);
void LL_SecondaryScanoutRecord(const DispCrtcTiming* mode, const DispScanout* surface, MUINT32 uiKind,
                               MUINT32 uiAddress, DispSecScanout* rec);
void LL_SecondaryProgramScanout(DispContext* ctx, MUINT32 uiHardwareHead, const DispCrtcTiming* mode,
                                const DispSecScanout* rec);

// VGA state: sequencer 1-4, miscellaneous output, CRTC 0-24, attribute 0-19, graphics 0-8.
void LL_SecondaryVgaSave(DispContext* ctx, MUINT8 aucState[DISP_SEC_VGA_STATE]);
void LL_SecondaryVgaRestore(DispContext* ctx, const MUINT8 aucState[DISP_SEC_VGA_STATE]);
void LL_SecondaryVgaTextState(DispContext* ctx);
const MUINT8* LL_GetVgaTextState();

// --- Default colour ramp ------------------------------------------------------
MUINT32 LL_LoadDefaultColourRamp(DispContext* ctx, MUINT32 uiHead);
void LL_FillIdentityRamp(DispContext* ctx, void* pvBuffer);
void LL_WriteColourRamp(DispContext* ctx, const void* pvBuffer, MUINT32 uiHead);
