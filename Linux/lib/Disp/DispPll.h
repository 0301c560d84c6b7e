// The board's clock synthesisers: two-stage PLLs behind one 32-bit control
// register each. With input frequency Fin, stage 1 gives VCO1 = Fin * M1 and
// FOUT1 = VCO1 / P1, stage 2 gives VCO2 = FOUT1 * M2 and FOUT2 = VCO2 / P2;
// the synthesiser output is FOUT2 / 2 (output selection 0), VCO1 (1) or
// VCO2 / 2 with P2 = 1 (2). Frequencies are in kHz.
//
// The search finds divider values for a wanted frequency within the limits
// of both stages, programs the register, waits for the lock bit and measures
// how often it drops. Everything the search needs comes from the request the
// caller fills: the input frequency, the search ranges and limits, and the
// register access and delay functions.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

// Control register fields (every divider field holds value - 1).
inline constexpr MUINT32 PLL_M1_MASK = 0x3F;   // bits 0-5
inline constexpr MUINT32 PLL_M2_SHIFT = 6;     // bits 6-10
inline constexpr MUINT32 PLL_P1_SHIFT = 11;    // bits 11-15
inline constexpr MUINT32 PLL_P2_SHIFT = 16;    // bits 16-19
inline constexpr MUINT32 PLL_LOAD = 1u << 21;  // set in the first write, cleared in the second
inline constexpr MUINT32 PLL_OPTION = 1u << 22;
inline constexpr MUINT32 PLL_LOCKED = 1u << 24;    // read only
inline constexpr MUINT32 PLL_TAP_VCO1 = 1u << 26;  // output selection 1
inline constexpr MUINT32 PLL_TAP_VCO2 = 1u << 27;  // output selection 2
inline constexpr MUINT32 PLL_UPDATE = 1u << 31;    // set in the first write, cleared in the second
inline constexpr MUINT32 PLL_REFERENCE_KHZ = 27000;

// Result codes of the search and the programming.
inline constexpr MUINT32 PLL_OK = 0;
inline constexpr MUINT32 PLL_BAD_SELECTION = 1;
inline constexpr MUINT32 PLL_NO_DIVIDERS = 8;
inline constexpr MUINT32 PLL_BAD_P2 = 32;
inline constexpr MUINT32 PLL_NO_LOCK = 12304;

// Limits and search ranges of one stage (17 words).
struct PllStageLimits {
    MINT32 iStage;        // 0 first, 1 second
    MINT32 iBypassFirst;  // second stage only: non-zero leaves stage 1 unexamined (selections 0 and 2)
    MINT32 iLockSpan;     // 0: no lock test; else the test tries M +- (span - 1)
    MINT32 iMStart, iMEnd, iMStep;
    MINT32 iPStart, iPEnd, iPStep;
    MINT32 iMMin, iMMax, iPMin, iPMax;
    MINT32 iVcoMin, iVcoMax, iFoutMin, iFoutMax;
};
static_assert(sizeof(PllStageLimits) == 17 * 4);

typedef MUINT32 (*PllReadFn)(DispContext* ctx, MUINT32 uiRegister);
typedef void (*PllWriteFn)(DispContext* ctx, MUINT32 uiValue, MUINT32 uiRegister);
typedef void (*PllDelayFn)(DispContext* ctx, MUINT32 uiMicroseconds);
typedef void (*PllPrintFn)(const char* pszFormat, ...);

// One search and programming request, filled by the caller (the board's
// memory-clock and pixel-clock code, the secondary family's oscillator
// control). The 62 words of the board code's parameter record, held with
// natural widths.
struct PllRequest {
    MINT32 iSynth;  // messages print index + 1 as "FS%d"
    MINT32 iWord1;
    MINT32 iInFreq;  // Fin
    MINT32 iWord3;
    MUINT32 uiRegister;   // control register
    MUINT32 uiLastValue;  // last programmed value (out)
    MINT32 iSearchMode;   // 2: first solution within the error limit; else the best
    MINT32 iOption;       // bit 0 goes to register bit 22
    PllStageLimits oStage1;
    MINT32 iLockWaitCount;  // reads while waiting for the lock, samples of the unlock ratio
    MINT32 iMaxUnlockPercent;
    MINT32 iSettleDelay;      // microseconds after programming; 0 none
    MINT32 iUnlockedSamples;  // of the last ratio measurement (out)
    PllStageLimits oStage2;
    MINT32 aiOther[7];
    MINT32 iMaxErrorPercent;  // 9 fraction bits (512 = 1.000 %); 0 no percent limit
    MINT32 iMaxErrorKhz;      // 0: the percent limit applies
    PllReadFn pfnRead;
    PllWriteFn pfnWrite;
    PllReadFn pfnReadForUpdate;  // null: pfnRead
    PllDelayFn pfnDelay;
    PllPrintFn pfnError;  // may be null
    PllPrintFn pfnInfo;   // may be null
    MINT32 iDetail;       // per-candidate messages
};

// Searches dividers for uiOutFreq and programs them: 0, 1 (selection above
// 2), 8 (no divider set) or the programming code. Selection 1 answers 0 also
// when nothing was found.
MUINT32 PllCompute(DispContext* ctx, MUINT32 uiSelection, MUINT32 uiOutFreq, PllRequest* req);
// 0 when (M, P) pass the stage's limits with this input, else 1.
MUINT32 PllCheckStage(MINT32 iInFreq, MINT32 iM, MINT32 iP, const PllStageLimits* limits, const PllRequest* req);
// Writes the register and waits for the lock: 0, 32 (invalid P2) or 12304.
MUINT32 PllProgram(DispContext* ctx, MUINT32 uiSelection, MINT32 iM1, MINT32 iP1, MINT32 iM2, MINT32 iP2,
                   PllRequest* req);
// Percentage of uiSamples register reads that show the lock bit clear.
MUINT32 PllUnlockRatio(DispContext* ctx, MUINT32 uiRegister, MUINT32 uiSamples, PllRequest* req);
// Limit checks, lock tests and, with bProgram, the final programming.
MUINT32 PllVerifyAndProgram(DispContext* ctx, MUINT32 bProgram, MUINT32 uiSelection, MINT32 iTarget, MINT32 iActual,
                            MINT32 iM1, MINT32 iP1, MINT32 iM2, MINT32 iP2, PllRequest* req);
// The frequency a control register value gives on output selection 0; 0 for 0.
MUINT32 PllRegisterToFrequency(MUINT32 uiValue);

// Makes bits 31-30 of the clock mux (register 0xE24) read 01, which runs the
// reference oscillator, through the request's register and delay functions.
void LL_OscillatorOn(DispContext* ctx, const PllRequest* req);

// The board code's entry: synthesiser uiOutput to uiFrequency kHz on output
// selection 0 with the filled request; 0 on success.
MUINT32 LL_ProgramPll(DispContext* ctx, MUINT32 uiOutput, MUINT32 uiFrequency, PllRequest* req);
