// The board's GPIO functions: which pin of the chip's two GPIO banks serves
// which function (I2C clock and data lines, line switches, transmitter reset
// lines, the output-pair switch), as the BIOS data assigns them in its
// current or old layout; access to such pins and to the pins of an I2C I/O
// expander; and the pins of each I2C line kind.
//
// Bank A is register 0x1C4C (level 1 << p, output enable 1024 << p, pins
// 0-9); bank B is register 0x1C48 (level 1 << p, output enable 0x10000 << p,
// pins 0-7). A resolved pin is a pair of masks; a zero mask means no pin.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

enum : MUINT32 {
    DISP_GPIO_BANK_A = 0x1C4C,
    DISP_GPIO_BANK_B = 0x1C48,
    DISP_GPIO_BANK_C = 0x308,
    DISP_GPIO_NOT_ASSIGNED = 32,  // status of a line switch whose function is not in the BIOS data
    // Named functions of the current layout.
    DISP_GPIO_FN_SWITCH_A = 5,
    DISP_GPIO_FN_DDC_PAIR = 9,
    DISP_GPIO_FN_OUTPUT_PAIR = 10,
    DISP_GPIO_FN_SWITCH_B = 18,
    DISP_GPIO_FN_RESET0 = 21,
    DISP_GPIO_FN_RESET1 = 22,
    // Old layout.
    DISP_BIOS_OLD_BANK_A = 392,
    DISP_BIOS_OLD_BANK_B = 436,
    DISP_BIOS_OLD_FLAGS = 136,
};

MUINT32 LL_GetGpioRegisterA(DispContext* ctx, MUINT32* puiRegister);
MUINT32 LL_GetGpioRegisterB(DispContext* ctx, MUINT32* puiRegister);

// Bank A function searches. The (n+1)-th pin with the code; 1 when found.
MUINT32 LL_FindGpioFunction(const MUINT8* bios, MUINT32 uiCode, MUINT32 n, MUINT32* puiPin, MUINT32* puiEnableMask,
                            MUINT32* puiLevelMask);
MUINT32 LL_FindGpioFunctionOld(const MUINT8* bios, MUINT32 uiCode, MUINT32 n, MUINT32* puiPin, MUINT32* puiEnableMask,
                               MUINT32* puiLevelMask);
MUINT32 LL_FindSecondaryFunctionOld(const MUINT8* bios, MUINT32 uiCode, MUINT32* puiEnableMask, MUINT32* puiLevelMask);
MUINT32 LL_FindDdcPinOld(const MUINT8* bios, MUINT32 uiCode, MUINT32* puiEnableMask, MUINT32* puiLevelMask);

// Read (mode non-zero) or write (mode 0) a bank A function pin. *puiDone = 1
// when the pin exists. Return the status word.
MUINT32 LL_AccessGpioFunction(DispContext* ctx, MUINT32 uiCode, MUINT32 uiMode, MUINT8* pucValue, MUINT32* puiDone);
MUINT32 LL_AccessGpioOld(DispContext* ctx, MUINT32 uiSelector, MUINT32 uiCode, MUINT32 uiMode, MUINT8* pucValue,
                         MUINT32* puiDone);
MUINT32 LL_AccessLineSwitchA(DispContext* ctx, MUINT32 uiMode, MUINT8* pucValue, MUINT32* puiDone);
MUINT32 LL_AccessLineSwitchB(DispContext* ctx, MUINT32 uiMode, MUINT8* pucValue, MUINT32* puiDone);
MUINT32 LL_AccessDdcPairSelect(DispContext* ctx, MUINT32 uiMode, MUINT8* pucValue, MUINT32* puiDone);
MUINT32 LL_WriteGpioFunction10(DispContext* ctx, MUINT8 ucValue, MUINT32* puiDone);

struct DispResetLine {
    MUINT32 uiFound;
    MUINT32 uiCode;  // the function code used
};
DispResetLine LL_AccessTransmitterResetLine(DispContext* ctx, MUINT32 uiMode, MUINT8* pucValue, MUINT32 uiOutput);
MUINT32 LL_AccessExpanderGpio(DispContext* ctx, MUINT32 uiCode, MUINT32 uiMode, MUINT8* pucValue, MUINT32* puiFound);

// Pins of the I2C line kinds.
MUINT32 LL_GetClockPin(const MUINT8* bios, MUINT32 uiLineKind, MUINT32* puiEnableMask, MUINT32* puiLevelMask);
MUINT32 LL_GetDataPin(const MUINT8* bios, MUINT32 uiLineKind, MUINT32* puiEnableMask, MUINT32* puiLevelMask);
MUINT32 LL_GetClockPinB(const MUINT8* bios, MUINT32 uiLineKind, MUINT32* puiEnableMask, MUINT32* puiLevelMask);
MUINT32 LL_GetDataPinB(const MUINT8* bios, MUINT32 uiLineKind, MUINT32* puiEnableMask, MUINT32* puiLevelMask);
MUINT32 LL_HasLinePins(const MUINT8* bios, MUINT32 uiLineKind);
MUINT32 LL_GetLineRoute(const MUINT8* bios, MUINT32 uiLineKind, MUINT32* puiRoute);
MUINT32 LL_GetDeviceLine(const MUINT8* bios, MUINT32 uiLineKind, MUINT32* puiEntry);

struct DispPinMasks {
    MUINT32 uiLevel, uiEnable;
};
MUINT32 LL_GetDdcPins(const MUINT8* bios, MUINT32 uiIndex, DispPinMasks* clock, DispPinMasks* data,
                      MUINT32* puiPairFlag);
MUINT32 LL_HasDdcPins(const MUINT8* bios, MUINT32 uiLineKind);
MUINT32 LL_GetDdcPairFlag(const MUINT8* bios, MUINT32 uiLineKind, MUINT32* puiFlag);
MUINT32 LL_ListDdcLines(DispContext* ctx, MUINT32* puiLines, MUINT32 uiCapacity);
MUINT32 LL_LineFromEntryCode(MUINT32 uiCode, MUINT32* puiLineKind);
