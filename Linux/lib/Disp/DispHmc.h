// The board's management controller shares the monitors' DDC lines and the
// miscellaneous I/O (GPIO bank A) with the driver through two hardware
// mutexes in register 0x318 (requests) and 0x3B0 (grants). This module takes
// and gives them back with nesting counts, resets a controller that does not
// answer, hands the DDC lines to or from it, pulses the heads' reset lines
// and reads the controller's status.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

enum : MUINT32 {
    DISP_HMC_MISCIO = 0,
    DISP_HMC_DDC = 1,
    DISP_HMC_REQUEST = 0x318,  // bit 28 MISCIO, 29 DDC (clear to request); bit 30 arbitration
    DISP_HMC_GRANT = 0x3B0,    // bit 0 MISCIO, bit 1 DDC
    DISP_HMC_RESET = 0x3C0,
    DISP_HMC_READY = 0x3C4,  // bit 31
    DISP_HMC_STATUS = 0x3C8,
    DISP_HMC_ARBITRATION = 1u << 30,
    DISP_HMC_GRANT_READS = 2000,
    DISP_HMC_READY_READS = 1000,
};

struct DispMutexCounts {
    MUINT32 auiCount[2];  // MISCIO, DDC
};

// 1 when held; 0 when the controller neither granted it nor came back from a reset.
MUINT32 ZorRequestI2CAccess(DispContext* ctx, MUINT32 uiKind);
MUINT32 LL_ReleaseHmcMutex(DispContext* ctx, MUINT32 uiKind);
// 1 when the controller came back ready; the interrupt configuration is
// restored in every case.
MUINT32 LL_ResetHmc(DispContext* ctx);
void LL_SetHmcDdcOwnership(DispContext* ctx, MUINT32 uiOn);
MUINT32 LL_HmcOwnsDdc(DispContext* ctx);
void LL_PulseHeadReset(DispContext* ctx, MUINT32 uiHead);
MUINT32 LL_IsHeadResetDriven(DispContext* ctx, MUINT32 uiHead);
MUINT32 LL_GetHmcStatus(DispContext* ctx, MUINT32* puiValue, MUINT32* puiAdjusted);
MUINT32 LL_SetBoardLineEnable(DispContext* ctx, MUINT32 uiValue);
MUINT32 LL_SetBoardLine(DispContext* ctx, MUINT32 uiValue);
MUINT32 LL_ToggleBoardLine(DispContext* ctx);
