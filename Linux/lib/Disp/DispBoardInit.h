// The primary family's board bring-up steps: board facts copied out of the
// BIOS data, a board reset that keeps the PCI configuration, the display
// and bus registers with their BIOS overrides, the GPIO lines the BIOS data
// assigns, and the video memory: its clock synthesisers (also the pixel
// clocks of the CRTC programming), its controller and the memory test.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

struct PllRequest;

inline constexpr MUINT32 DISP_CLOCK_MUX = 0xE24;
inline constexpr MUINT32 DISP_CLOCK_MUX_RESET = 0x80000000;  // value of an unconfigured mux
inline constexpr MUINT32 DISP_CLOCK_SELECT0 = 0xE00;         // nine clock-select registers 0xE00-0xE20
inline constexpr MUINT32 DISP_SYNTH_REGISTER0 = 0xE30;       // synthesisers 0-8 at 0xE30 + 4n
inline constexpr MUINT32 DISP_SYNTHESISERS = 9;

void LL_InitBoardInfoFromBios(DispContext* ctx);
// The board identification word of a BIOS version code: bits 4-15 (plus 6000
// above 1000) in the high half, bits 0-3 in the low half.
MUINT32 LL_FirmwareVersionWord(MUINT32 uiCode);
// The serial text (or "* No Serial # *" when it is not printable) and the
// second text, 32 bytes each, always terminated.
void LL_CopyBoardTexts(DispBoardInfo* bi, const MUINT8* pucSerial, const MUINT8* pucSecond);
MUINT32 LL_IsClockMuxConfigured(DispContext* ctx);
void LL_ResetBoardKeepConfig(DispContext* ctx);
void LL_InitBoardRegisters(DispContext* ctx);
void LL_InitMiscRegisters(DispContext* ctx);
MUINT32 LL_InitMemory(DispContext* ctx);
void LL_EnableGpioFunctions(DispContext* ctx);
MUINT32 LL_SetOutputPairGpio(DispContext* ctx);
MUINT32 LL_GetReg318Bit31(DispContext* ctx);
void LL_SetReg318Bit31(DispContext* ctx, MUINT32 uiValue);

// Configuration-space save area: words 2 and 3 the registers 0xE4C and
// 0xE50, words 4-67 the 64 configuration words.
struct DispConfigSave {
    MUINT32 auiUnused[2];
    MUINT32 uiReg0E4C, uiReg0E50;
    MUINT32 auiConfig[64];
};
void LL_SaveConfigSpace(DispContext* ctx, DispConfigSave* area);
void LL_RestoreConfigSpace(DispContext* ctx, const DispConfigSave* area);

MUINT32 LL_InitMemoryClocks(DispContext* ctx);
// Synthesiser uiIndex to uiFrequency kHz: 1 on success, 0 on failure.
MUINT32 LL_ProgramClockSynth(DispContext* ctx, MUINT32 uiIndex, MUINT32 uiFlag, MUINT32 uiFrequency);
// The request LL_ProgramClockSynth hands to the synthesiser search.
void LL_FillClockSynthRequest(DispContext* ctx, MUINT32 uiIndex, MUINT32 uiFlag, PllRequest* req);
MUINT32 LL_ClockSelectUses(const MUINT32 auiSelect[9], MUINT32 uiIndex);
MUINT32 LL_ClockMuxUses(MUINT32 uiValue, MUINT32 uiIndex);
void LL_WriteRegArgs(DispContext* ctx, MUINT32 uiValue, MUINT32 uiRegister);
