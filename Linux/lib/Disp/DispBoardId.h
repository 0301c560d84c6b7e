// Board identification: the board's PCI identification read into the shared
// data at bring-up, the dispatch of the family-specific hardware steps, the
// hardware initialisation sequence with its initialised flag, and the
// per-output answers that detection takes from the BIOS connector tables.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

MUINT32 LL_ReadPciIdentification(DispContext* ctx);
void LL_CreateInitFlag(DispContext* ctx);
MUINT32 LL_GetInitFlag(DispContext* ctx);
void LL_SetInitFlag(DispContext* ctx, MUINT32 uiValue);
// The initialisation sequence; error 28 when the memory never came up.
void LL_InitHardware(DispContext* ctx);

// Family dispatch.
MUINT32 LL_LinkPreTest(DispContext* ctx);
void LL_MemoryClockStep(DispContext* ctx);
void LL_MemoryStep2(DispContext* ctx);
void LL_MemoryStep3(DispContext* ctx);
void LL_ResetOutputRoutes(DispContext* ctx, MUINT32 uiKind);
MUINT32 LL_MemoryStep4(DispContext* ctx);
void LL_PowerDownOutputs(DispContext* ctx);
MUINT32 LL_MemoryTestStep(DispContext* ctx);
// The primary family's two steps after the final step: the GPIO functions
// and the output-pair line.
void LL_PrimaryOnlySteps(DispContext* ctx);
void LL_FinalStep(DispContext* ctx, MUINT32 uiExtended);
MUINT32 LL_FamilyBoardProbe(DispContext* ctx);

// Per-output answers.
MUINT32 LL_OutputHasDualLink(DispContext* ctx, MUINT32 n);
MUINT32 LL_CheckLetteredOutputs(DispContext* ctx);
MUINT32 LL_IsForcedEncoderDisplay(DispContext* ctx, MUINT32 n);
MUINT32 LL_IsConnectorKindC(DispContext* ctx, MUINT32 n);
void LL_SenseOutputLoad(DispContext* ctx, MUINT32 n, MUINT32* puiOut);
void LL_IsDacActive(DispContext* ctx, MUINT32 n, MUINT32* puiOut);
void LL_IsConsoleActive(DispContext* ctx, MUINT32* puiOut);
MUINT32 LL_GetOutputDdcBus(DispContext* ctx, MUINT32 n, MUINT32* puiOut);

MUINT32 LL_GetSecondaryGpioRegisterA(MUINT32* puiOut);  // 0x1C4C
MUINT32 LL_GetSecondaryGpioRegisterC(MUINT32* puiOut);  // 0x308
MUINT32 LL_GetSecondaryGpioRegisterB(MUINT32* puiOut);  // 0x1C48
MUINT32 LL_ReadRegValue(DispContext* ctx, MUINT32 uiRegister);
MUINT32 LL_IsPairedPin(MUINT32 uiIgnored, MUINT32 uiCode, MUINT32 uiOther, MUINT32 uiHead);
