// The I2C bus records of the board: the two line-driver records and the
// 32-entry bus table created at bring-up, the DDC buses of the four outputs,
// and the buses of the board's I2C devices, found by probing what the BIOS
// data lists and identifying each device by its registers.
#pragma once

#include "Linux/lib/Disp/DispI2c.h"

// Bus kinds named here.
enum : MUINT32 {
    DISP_BUS_TMDS = 0,
    DISP_BUS_ENCODER = 1,
    DISP_BUS_EEPROM = 2,
    DISP_BUS_DDC = 5,
    DISP_BUS_PROCESSOR = 6,
    DISP_BUS_EXPANDER = 7,
    DISP_BUS_DDC_CI = 8,
    DISP_BUS_CONTROLLER = 13,
    DISP_BUS_CONTROLLER_LINK = 14,
    DISP_BUS_DP = 23,
    DISP_BUS_DP_AUX = 24,
    DISP_BUS_DP_THIRD = 25,
    DISP_BUS_PROTECTION = 27,
    DISP_BUS_CONTROLLER_B = 28,
    DISP_BUS_LANES = 29,
    DISP_PROBE_UNHANDLED = 12,
};

// The n-th usable bus of a kind.
struct DispI2cBusDesc {
    MUINT32 uiKind;
    MUINT32 uiKindIndex;
    MUINT32 uiIndex;  // bus-table index
    MUINT32 uiFound;
    MUINT32 uiHead;      // all ones when none
    MUINT32 uiSubIndex;  // all ones when none
    MUINT32 uiEntry;     // BIOS entry identifier
};

void LL_InitBusTables(DispContext* ctx);
DispI2cBus* LL_GetBus(DispContext* ctx, MUINT32 uiIndex);
// 0, 15 (index out of the table), 11 (missing slot or record) or 3 (a
// disabled record: the slot stays cleared).
MUINT32 LL_SetBusRecord(DispContext* ctx, const DispI2cBus* rec, MUINT32 uiIndex);
MUINT32 LL_FindFreeBus(DispContext* ctx);
MUINT32 LL_CountBuses(DispContext* ctx, MUINT32 uiKind, MUINT32* puiCount);
MUINT32 LL_GetBusCount(DispContext* ctx, MUINT32 uiKind, MUINT32* puiCount);
MUINT32 LL_FindI2cBus(DispContext* ctx, MUINT32 uiKind, MUINT32 n, DispI2cBusDesc* desc);
void LL_CreateDdcBuses(DispContext* ctx);
void LL_DiscoverBuses(DispContext* ctx, MUINT32 uiKind);
void LL_InitAllBuses(DispContext* ctx);
MUINT32 LL_ProbeBusDevice(DispContext* ctx, DispI2cBus* rec, MUINT32* puiPresent);
void LL_InitBusDevice(DispContext* ctx, MUINT32 uiBus, MUINT32 uiAction);
MUINT32 LL_GetBusResult(DispContext* ctx, MUINT32 uiBus);
MUINT32 LL_FindBusOfEntry(DispContext* ctx, MUINT32 uiEntry);
// Head of a line kind: 0-3 for 1-4 and 17-20, else 255.
MUINT32 LL_HeadOfLineKind(MUINT32 uiLineKind);
