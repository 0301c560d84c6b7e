/*
 * Finds which GPIO pin the BIOS data assigns to a function code, and reads or drives that pin on
 * the chip's bank A or on an I2C expander. Searches turn a code into an enable mask and a level
 * mask; the access functions pass these to AccessPin with the bank register. Nearly every entry
 * point first asks LL_HasCurrentLayout, since the old layout has its own tables, codes and
 * fallbacks. The second half answers which pins, route or device entry belong to an I2C line kind.
 * Most outputs may be null, and Store skips those.
 */
#include "Linux/lib/Disp/DispGpio.h"

#include "Linux/lib/Disp/DispBios.h"
#include "Linux/lib/Disp/DispFamily.h"
#include "Linux/lib/Disp/DispI2c.h"
#include "Linux/lib/Disp/DispI2cBus.h"
#include "Linux/lib/Disp/DispRegAccess.h"
#include "Linux/lib/Disp/DispShared.h"

namespace {

MUINT32 GetBankRegister(DispContext* ctx, MUINT32 uiRegister, MUINT32* puiOut) {
    if (LL_GetFamily(ctx) == DISP_FAMILY_NONE) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return 0;
    }
    if (puiOut != nullptr) *puiOut = uiRegister;
    return 1;
}

void Store(MUINT32* p, MUINT32 v) {
    if (p != nullptr) *p = v;
}

// Old-layout bank A nibble of pin 0-10 (primary) and the secondary nibble of
// pins 8-11.
MUINT32 OldPrimary(const MUINT8* bios, MUINT32 p) {
    // One nibble per pin: pins 0-7 fill the first word, pins 8 and up the low nibbles of the
    // second. Pin 9 is bits 4-7 of the word at +4.
    const MUINT32 w = LL_BiosRead32(bios, p < 8 ? DISP_BIOS_OLD_BANK_A : DISP_BIOS_OLD_BANK_A + 4);
    return (w >> (4 * (p & 7))) & 15;
}
MUINT32 OldSecondary(const MUINT8* bios, MUINT32 p) {
    // Pins below 8 have no separate nibble and report their primary function again; pin 8 uses
    // bits 16-19 of the second word.
    if (p < 8) return OldPrimary(bios, p);
    return (LL_BiosRead32(bios, DISP_BIOS_OLD_BANK_A + 4) >> (4 * (p - 8 + 4))) & 15;
}

// A pin of bank A resolves to masks for pins 0 to 8 only.
bool OldPinMasks(MUINT32 p, MUINT32* puiEnable, MUINT32* puiLevel) {
    if (p > 8) return false;
    Store(puiEnable, 1024u << p);
    Store(puiLevel, 1u << p);
    return true;
}

// Reads or writes the pin {level, enable} of the bank register; bInvert
// writes the opposite level.
void AccessPin(DispContext* ctx, MUINT32 uiRegister, MUINT32 uiLevel, MUINT32 uiEnable, MUINT32 uiMode,
               MUINT8* pucValue, bool bInvert) {
    MUINT32 v = 0;
    if (uiMode != 0) {
        LL_ReadReg32(ctx, uiRegister, &v);
        // Clearing the enable bit stops the chip driving the pin, so the second read samples the
        // level on the line and not the one last written. The pin stays an input afterwards.
        LL_WriteReg32(ctx, uiRegister, v & ~uiEnable);
        LL_ReadReg32(ctx, uiRegister, &v);
        if (pucValue != nullptr) *pucValue = (v & uiLevel) ? 1 : 0;
        return;
    }
    LL_ReadReg32(ctx, uiRegister, &v);
    v |= uiEnable;
    // A null value pointer writes like 0. The inversion applies to writes alone; a read reports
    // the raw level.
    const bool bHigh = (pucValue != nullptr && *pucValue != 0) != bInvert;
    v = bHigh ? (v | uiLevel) : (v & ~uiLevel);
    // Level and enable go out in one write, so the pin does not drive a stale level in between.
    LL_WriteReg32(ctx, uiRegister, v);
}

// A pin found by one of the searches: masks and the bank's register.
struct FoundPin {
    MUINT32 uiEnable = 0, uiLevel = 0;
};

// Sets *puiDone only once the pin has been accessed; when the register lookup fails it is left as
// the caller set it.
MUINT32 AccessFound(DispContext* ctx, const FoundPin& pin, MUINT32 uiMode, MUINT8* pucValue, MUINT32* puiDone,
                    bool bInvert) {
    MUINT32 uiRegister = 0;
    if (!LL_GetGpioRegisterA(ctx, &uiRegister)) return LL_GetStatus(ctx);
    AccessPin(ctx, uiRegister, pin.uiLevel, pin.uiEnable, uiMode, pucValue, bInvert);
    Store(puiDone, 1);
    return LL_GetStatus(ctx);
}

// A line switch: the named function, error 32 when the BIOS data has none.
MUINT32 AccessSwitch(DispContext* ctx, MUINT32 uiCode, MUINT32 uiMode, MUINT8* pucValue, MUINT32* puiDone) {
    // Must start at 0, because LL_AccessGpioFunction does not write it when the function is
    // missing.
    MUINT32 uiDone = 0;
    LL_AccessGpioFunction(ctx, uiCode, uiMode, pucValue, &uiDone);
    if (!uiDone) LL_Fail(ctx, DISP_GPIO_NOT_ASSIGNED);
    Store(puiDone, uiDone);
    return LL_GetStatus(ctx);
}

// The order of codes is the order of preference: the first one that is assigned wins.
bool FindFirst(const MUINT8* bios, const MUINT32* codes, MUINT32 n, MUINT32* puiEnable, MUINT32* puiLevel) {
    for (MUINT32 i = 0; i < n; ++i)
        if (LL_FindGpioFunction(bios, codes[i], 0, nullptr, puiEnable, puiLevel)) return true;
    return false;
}

}  // namespace

MUINT32 LL_GetGpioRegisterA(DispContext* ctx, MUINT32* puiRegister) {
    return GetBankRegister(ctx, DISP_GPIO_BANK_A, puiRegister);
}
MUINT32 LL_GetGpioRegisterB(DispContext* ctx, MUINT32* puiRegister) {
    return GetBankRegister(ctx, DISP_GPIO_BANK_B, puiRegister);
}

MUINT32 LL_FindGpioFunctionOld(const MUINT8* bios, MUINT32 uiCode, MUINT32 n, MUINT32* puiPin, MUINT32* puiEnableMask,
                               MUINT32* puiLevelMask) {
    for (MUINT32 p = 0; p <= 10; ++p) {
        // n is counted down only on pins that carry the code, since || stops at a mismatch. With n
        // = 1 the first match is passed over and the second one taken.
        if (OldPrimary(bios, p) != uiCode || n-- != 0) continue;
        Store(puiPin, p);
        // A match on pin 9 or 10 has no masks and returns 0, although *puiPin has been stored by
        // then.
        return OldPinMasks(p, puiEnableMask, puiLevelMask) ? 1 : 0;
    }
    return 0;
}

// Primary function 15 marks a pin whose secondary nibble is to be looked at. As pins 0-7 yield
// their primary nibble again, a code other than 15 can match on pin 8 only.
MUINT32 LL_FindSecondaryFunctionOld(const MUINT8* bios, MUINT32 uiCode, MUINT32* puiEnableMask, MUINT32* puiLevelMask) {
    for (MUINT32 p = 0; p <= 10; ++p) {
        if (OldPrimary(bios, p) != 15) continue;
        if (p > 8) return 0;  // the first function-15 pin without masks ends the search
        if (OldSecondary(bios, p) == uiCode) return OldPinMasks(p, puiEnableMask, puiLevelMask) ? 1 : 0;
    }
    return 0;
}

// Bank B holds one code byte per pin for pins 0-3. A code in the third byte gives level mask 4 and
// enable mask 0x40000.
MUINT32 LL_FindDdcPinOld(const MUINT8* bios, MUINT32 uiCode, MUINT32* puiEnableMask, MUINT32* puiLevelMask) {
    for (MUINT32 j = 0; j < 4; ++j) {
        if (LL_BiosRead8(bios, DISP_BIOS_OLD_BANK_B + j) != uiCode) continue;
        Store(puiLevelMask, 1u << j);
        Store(puiEnableMask, 0x10000u << j);
        return 1;
    }
    return 0;
}

MUINT32 LL_FindGpioFunction(const MUINT8* bios, MUINT32 uiCode, MUINT32 n, MUINT32* puiPin, MUINT32* puiEnableMask,
                            MUINT32* puiLevelMask) {
    if (!LL_HasCurrentLayout(bios)) return LL_FindGpioFunctionOld(bios, uiCode, n, puiPin, puiEnableMask, puiLevelMask);
    // LL_FindGpioPinB takes the level mask before the enable mask, the reverse of this function's
    // own order.
    return LL_FindGpioPinB(bios, uiCode, n, puiPin, puiLevelMask, puiEnableMask);
}

MUINT32 LL_AccessGpioFunction(DispContext* ctx, MUINT32 uiCode, MUINT32 uiMode, MUINT8* pucValue, MUINT32* puiDone) {
    FoundPin pin;
    // A missing function is no error here: the status is returned and *puiDone stays untouched, so
    // callers clear it beforehand.
    if (!LL_FindGpioFunction(LL_GetBiosData(ctx), uiCode, 0, nullptr, &pin.uiEnable, &pin.uiLevel))
        return LL_GetStatus(ctx);
    return AccessFound(ctx, pin, uiMode, pucValue, puiDone, false);
}

MUINT32 LL_AccessGpioOld(DispContext* ctx, MUINT32 uiSelector, MUINT32 uiCode, MUINT32 uiMode, MUINT8* pucValue,
                         MUINT32* puiDone) {
    const MUINT8* bios = LL_GetBiosData(ctx);
    FoundPin pin;
    bool bInvert = false;
    bool bFound;
    if (uiSelector == 1) {
        bFound = LL_FindSecondaryFunctionOld(bios, uiCode, &pin.uiEnable, &pin.uiLevel);
    } else if (uiCode == 5) {
        bFound = LL_FindGpioFunctionOld(bios, 5, 0, nullptr, &pin.uiEnable, &pin.uiLevel);
        if (!bFound) {
            bFound = LL_FindGpioFunctionOld(bios, 8, 0, nullptr, &pin.uiEnable, &pin.uiLevel);
            bInvert = true;
        }
        // With neither function 5 nor 8 assigned, writing 0 counts as done without touching a
        // register; writing 1 or reading leaves *puiDone alone.
        if (!bFound && uiMode == 0 && (pucValue == nullptr || *pucValue == 0)) {
            Store(puiDone, 1);
            return LL_GetStatus(ctx);
        }
    } else {
        bFound = LL_FindGpioFunctionOld(bios, uiCode, 0, nullptr, &pin.uiEnable, &pin.uiLevel);
    }
    if (!bFound) return LL_GetStatus(ctx);
    return AccessFound(ctx, pin, uiMode, pucValue, puiDone, bInvert && uiMode == 0);
}

// The old layout keeps this switch as secondary function 1. In both layouts a missing pin raises
// DISP_GPIO_NOT_ASSIGNED and stores 0 in *puiDone.
MUINT32 LL_AccessLineSwitchA(DispContext* ctx, MUINT32 uiMode, MUINT8* pucValue, MUINT32* puiDone) {
    if (!LL_HasCurrentLayout(LL_GetBiosData(ctx))) {
        MUINT32 uiDone = 0;
        LL_AccessGpioOld(ctx, 1, 1, uiMode, pucValue, &uiDone);
        if (!uiDone) LL_Fail(ctx, DISP_GPIO_NOT_ASSIGNED);
        Store(puiDone, uiDone);
        return LL_GetStatus(ctx);
    }
    return AccessSwitch(ctx, DISP_GPIO_FN_SWITCH_A, uiMode, pucValue, puiDone);
}

MUINT32 LL_AccessLineSwitchB(DispContext* ctx, MUINT32 uiMode, MUINT8* pucValue, MUINT32* puiDone) {
    if (!LL_HasCurrentLayout(LL_GetBiosData(ctx))) {
        // The old layout has no such function, so this fails at once and does not write *puiDone.
        LL_Fail(ctx, DISP_GPIO_NOT_ASSIGNED);
        return LL_GetStatus(ctx);
    }
    return AccessSwitch(ctx, DISP_GPIO_FN_SWITCH_B, uiMode, pucValue, puiDone);
}

// Unlike the line switches, a missing pin raises no error; the caller learns of it from *puiDone
// alone.
MUINT32 LL_AccessDdcPairSelect(DispContext* ctx, MUINT32 uiMode, MUINT8* pucValue, MUINT32* puiDone) {
    if (!LL_HasCurrentLayout(LL_GetBiosData(ctx))) return LL_AccessGpioOld(ctx, 0, 5, uiMode, pucValue, puiDone);
    return LL_AccessGpioFunction(ctx, DISP_GPIO_FN_DDC_PAIR, uiMode, pucValue, puiDone);
}

MUINT32 LL_WriteGpioFunction10(DispContext* ctx, MUINT8 ucValue, MUINT32* puiDone) {
    // Under the old layout this does nothing and reports no error, leaving *puiDone as it was.
    if (!LL_HasCurrentLayout(LL_GetBiosData(ctx))) return LL_GetStatus(ctx);
    return LL_AccessGpioFunction(ctx, DISP_GPIO_FN_OUTPUT_PAIR, 0, &ucValue, puiDone);
}

// Outputs 0 and 1 try their own bank A function first and fall back to the expander; outputs 2 and
// 3 go straight there. uiCode keeps the last code tried even when uiFound is 0.
DispResetLine LL_AccessTransmitterResetLine(DispContext* ctx, MUINT32 uiMode, MUINT8* pucValue, MUINT32 uiOutput) {
    DispResetLine r{0, 0};
    if (!LL_HasCurrentLayout(LL_GetBiosData(ctx))) return r;
    if (uiOutput > 3) {
        LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
        return r;
    }
    if (uiOutput < 2 && LL_NoError(ctx)) {
        r.uiCode = uiOutput == 0 ? DISP_GPIO_FN_RESET0 : DISP_GPIO_FN_RESET1;
        LL_AccessGpioFunction(ctx, r.uiCode, uiMode, pucValue, &r.uiFound);
        if (r.uiFound) return r;
    }
    if (LL_NoError(ctx)) {
        // Expander codes 7-10 stand for outputs 0-3. An error raised by the bank A attempt skips
        // this step.
        r.uiCode = 7 + uiOutput;
        LL_AccessExpanderGpio(ctx, r.uiCode, uiMode, pucValue, &r.uiFound);
    }
    return r;
}

// Walks the expander buses until one has a pin with the code. *puiFound is cleared first, so here
// the caller need not preset it.
MUINT32 LL_AccessExpanderGpio(DispContext* ctx, MUINT32 uiCode, MUINT32 uiMode, MUINT8* pucValue, MUINT32* puiFound) {
    Store(puiFound, 0);
    const MUINT8* bios = LL_GetBiosData(ctx);
    MUINT32 uiCount = 0;
    LL_GetBusCount(ctx, DISP_BUS_EXPANDER, &uiCount);
    DispI2cBusDesc d;
    for (MUINT32 n = 0; n < uiCount && LL_FindI2cBus(ctx, DISP_BUS_EXPANDER, n, &d) && d.uiFound; ++n) {
        DispDeviceEntry e;
        if (!LL_GetDeviceEntry(bios, d.uiEntry, &e)) continue;
        // Records the error but goes on to the next bus, so a later expander can still serve the
        // request.
        if (d.uiKindIndex != 0) {
            LL_Fail(ctx, DISP_ERR_BAD_ARGUMENT);
            continue;
        }
        MUINT8 zero = 0;
        // Register 2 is zeroed before the pin codes are looked at, so an expander without the
        // wanted code gets this write too.
        LL_I2cWrite(ctx, d.uiIndex, 2, &zero, 1);
        // The entry holds eight code bytes, pins 0-3 in uiW2 and pins 4-7 in uiW3, lowest byte
        // first. A code in bits 8-15 of uiW3 gives p = 5; p = 8 means no match.
        MUINT32 p = 8;
        for (MUINT32 i = 0; i < 8 && p == 8; ++i)
            if (((i < 4 ? e.uiW2 : e.uiW3) >> (8 * (i & 3)) & 0xFF) == uiCode) p = i;
        if (p == 8) continue;
        MUINT8 v = 0;
        if (uiMode != 0) {
            // Registers are changed by read-modify-write to keep the other seven pins. The pin's
            // bit in register 3 is set for reading and cleared for driving; levels are read from
            // register 0 and written to register 1.
            LL_I2cRead(ctx, d.uiIndex, 3, &v, 1);
            v = MUINT8(v | (1u << p));
            LL_I2cWrite(ctx, d.uiIndex, 3, &v, 1);
            LL_I2cRead(ctx, d.uiIndex, 0, &v, 1);
            if (pucValue != nullptr) *pucValue = (v >> p) & 1;
        } else {
            LL_I2cRead(ctx, d.uiIndex, 3, &v, 1);
            v = MUINT8(v & ~(1u << p));
            LL_I2cWrite(ctx, d.uiIndex, 3, &v, 1);
            LL_I2cRead(ctx, d.uiIndex, 1, &v, 1);
            v = (pucValue != nullptr && *pucValue) ? MUINT8(v | (1u << p)) : MUINT8(v & ~(1u << p));
            LL_I2cWrite(ctx, d.uiIndex, 1, &v, 1);
        }
        Store(puiFound, 1);
        return LL_GetStatus(ctx);
    }
    return LL_GetStatus(ctx);
}

// ---------------------------------------------------------------------------
// Pins of the I2C line kinds

namespace {

struct LinePins {
    MUINT32 uiClock, uiData;  // codes; 0 none
};

// Tries the line kind's own codes first. The current layout then falls back to shared codes, clock
// and data lists running in parallel: 12 with 11, 7 with 6, 17 with 16. In the old layout every
// line kind, even one outside 9-11, ends at secondary functions 2 and 1.
MUINT32 LinePin(const MUINT8* bios, MUINT32 uiLineKind, bool bClock, MUINT32* puiEnable, MUINT32* puiLevel) {
    const bool bCurrent = LL_HasCurrentLayout(bios);
    static constexpr LinePins kPins[] = {{2, 1}, {4, 3}, {14, 13}};  // line kinds 9, 10, 11
    // Line kind 11 has codes of its own in the current layout only.
    if (uiLineKind >= 9 && uiLineKind <= 11 && (bCurrent || uiLineKind != 11)) {
        const LinePins& p = kPins[uiLineKind - 9];
        if (LL_FindGpioFunction(bios, bClock ? p.uiClock : p.uiData, 0, nullptr, puiEnable, puiLevel)) return 1;
    }
    if (bCurrent) {
        if (uiLineKind < 9 || uiLineKind > 11) return 0;
        static constexpr MUINT32 kClock[] = {12, 7, 17}, kData[] = {11, 6, 16};
        return FindFirst(bios, bClock ? kClock : kData, 3, puiEnable, puiLevel) ? 1 : 0;
    }
    return LL_FindSecondaryFunctionOld(bios, bClock ? 2 : 1, puiEnable, puiLevel);
}

MUINT32 LinePinB(const MUINT8* bios, MUINT32 uiLineKind, bool bClock, MUINT32* puiEnable, MUINT32* puiLevel) {
    if (!LL_HasCurrentLayout(bios) || uiLineKind < 13 || uiLineKind > 16) return 0;
    // Two codes per line kind, clock first: kind 13 has 9 and 10, kind 16 has 15 and 16. They
    // follow on from codes 1-8, which LL_GetDdcPins uses.
    const MUINT32 uiCode = 9 + 2 * (uiLineKind - 13) + (bClock ? 0 : 1);
    return LL_FindGpioPinA(bios, uiCode, puiLevel, puiEnable);
}

bool Has(const MUINT8* bios, MUINT32 code) { return LL_FindGpioFunction(bios, code, 0, nullptr, nullptr, nullptr); }

}  // namespace

MUINT32 LL_GetClockPin(const MUINT8* bios, MUINT32 k, MUINT32* e, MUINT32* l) { return LinePin(bios, k, true, e, l); }
MUINT32 LL_GetDataPin(const MUINT8* bios, MUINT32 k, MUINT32* e, MUINT32* l) { return LinePin(bios, k, false, e, l); }
MUINT32 LL_GetClockPinB(const MUINT8* bios, MUINT32 k, MUINT32* e, MUINT32* l) { return LinePinB(bios, k, true, e, l); }
MUINT32 LL_GetDataPinB(const MUINT8* bios, MUINT32 k, MUINT32* e, MUINT32* l) { return LinePinB(bios, k, false, e, l); }

MUINT32 LL_HasLinePins(const MUINT8* bios, MUINT32 uiLineKind) {
    if (!LL_HasCurrentLayout(bios)) {
        // The old layout answers from two flag bits, for line kinds 9 and 10, without searching
        // for the pins.
        const MUINT32 f = LL_BiosRead8(bios, DISP_BIOS_OLD_FLAGS);
        if (uiLineKind == 9) return (f >> 2) & 1;
        if (uiLineKind == 10) return (f >> 3) & 1;
        return 0;
    }
    // A line counts only with both pins. Once the data pin is found, the clock result is final and
    // the second search is not tried.
    if (LL_GetDataPin(bios, uiLineKind, nullptr, nullptr)) return LL_GetClockPin(bios, uiLineKind, nullptr, nullptr);
    if (LL_GetDataPinB(bios, uiLineKind, nullptr, nullptr)) return LL_GetClockPinB(bios, uiLineKind, nullptr, nullptr);
    return 0;
}

// Under the current layout the route follows from which data and clock pair is assigned. Line
// kinds 9 and 10 share the same choice: 11 and 12 give 9, otherwise 6 and 7 give 10. The pair 16
// and 17 is the last resort for all three kinds and gives 9. With no pair, *puiRoute is not
// written.
MUINT32 LL_GetLineRoute(const MUINT8* bios, MUINT32 uiLineKind, MUINT32* puiRoute) {
    if (!LL_HasCurrentLayout(bios)) {
        Store(puiRoute, 10);
        return 1;
    }
    if (uiLineKind < 9 || uiLineKind > 11) return 0;
    MUINT32 r = 0;
    if (uiLineKind == 11) {
        if (Has(bios, 13) && Has(bios, 14)) r = 11;
    } else if (Has(bios, 11) && Has(bios, 12)) {
        r = 9;
    } else if (Has(bios, 6) && Has(bios, 7)) {
        r = 10;
    }
    if (r == 0 && Has(bios, 16) && Has(bios, 17)) r = 9;
    if (r == 0) return 0;
    Store(puiRoute, r);
    return 1;
}

MUINT32 LL_GetDeviceLine(const MUINT8* bios, MUINT32 uiLineKind, MUINT32* puiEntry) {
    if (uiLineKind < 17 || uiLineKind > 20) return 0;
    MUINT32 idx = 0;
    DispDeviceEntry e;
    if (!LL_FindConnectorLine(bios, uiLineKind - 17, &idx) || idx == 0xFFFFFFFFu || !LL_GetDeviceEntry(bios, idx, &e))
        return 0;
    if (e.ucType != 8 && e.ucType != 26) return 0;
    Store(puiEntry, idx);
    return 1;
}

MUINT32 LL_GetDdcPins(const MUINT8* bios, MUINT32 i, DispPinMasks* clock, DispPinMasks* data, MUINT32* puiPairFlag) {
    // The outputs are preset to empty masks and an all-ones flag, which is what the caller sees
    // after any failure.
    if (clock) *clock = {0, 0};
    if (data) *data = {0, 0};
    Store(puiPairFlag, 0xFFFFFFFFu);
    if (i > 3) return 0;
    DispPinMasks c{}, d{};
    if (LL_HasCurrentLayout(bios)) {
        // Index i uses codes 2i + 1 for the clock and 2i + 2 for the data line, so index 3 looks
        // for 7 and 8.
        if (!LL_FindGpioPinPair(bios, 2 * i + 1, 2 * i + 2, &c.uiLevel, &c.uiEnable, &d.uiLevel, &d.uiEnable)) return 0;
        if (clock) *clock = c;
        if (data) *data = d;
        Store(puiPairFlag, 0);
        return 1;
    }
    struct Pair {
        MUINT8 ucClock, ucData, ucFlag;
    };
    // Candidate pairs for each index, in order of preference; a clock code of 0 ends the row. If
    // the four code bytes are 9, 10, 0, 0, index 0 fails on its first three pairs and takes the
    // fourth: clock level 1, data level 2, flag 1.
    static constexpr Pair kOld[4][4] = {
        {{1, 2, 0}, {5, 6, 0}, {13, 14, 0}, {9, 10, 1}},
        {{3, 4, 0}, {7, 8, 0}, {13, 14, 1}, {11, 12, 1}},
        {{5, 6, 1}, {15, 16, 0}, {9, 10, 0}, {0, 0, 0}},
        {{7, 8, 1}, {15, 16, 1}, {11, 12, 0}, {0, 0, 0}},
    };
    for (const Pair& p : kOld[i]) {
        if (p.ucClock == 0) break;
        // Both pins must be found. A half-found pair may leave values in c, but these are copied
        // out only after a full match.
        if (!LL_FindDdcPinOld(bios, p.ucClock, &c.uiEnable, &c.uiLevel) ||
            !LL_FindDdcPinOld(bios, p.ucData, &d.uiEnable, &d.uiLevel))
            continue;
        if (clock) *clock = c;
        if (data) *data = d;
        Store(puiPairFlag, p.ucFlag);
        return 1;
    }
    return 0;
}

MUINT32 LL_HasDdcPins(const MUINT8* bios, MUINT32 uiLineKind) {
    // The old layout takes line kinds 1-4 as present without searching, so LL_GetDdcPins can still
    // return 0 for one of them.
    if (!LL_HasCurrentLayout(bios)) return (uiLineKind >= 1 && uiLineKind <= 4) ? 1 : 0;
    if (uiLineKind >= 1 && uiLineKind <= 4) return LL_GetDdcPins(bios, uiLineKind - 1, nullptr, nullptr, nullptr);
    return LL_GetDeviceLine(bios, uiLineKind, nullptr);
}

MUINT32 LL_GetDdcPairFlag(const MUINT8* bios, MUINT32 uiLineKind, MUINT32* puiFlag) {
    // A line kind out of range leaves *puiFlag unwritten, while a valid one without pins sets it
    // to all ones.
    if (uiLineKind < 1 || uiLineKind > 4) return 0;
    return LL_GetDdcPins(bios, uiLineKind - 1, nullptr, nullptr, puiFlag);
}

// Lists line kinds 1-4 that have pins, then 17-20 from the device entries, up to the first index
// without an entry. Both loops check the capacity before storing, so the result never exceeds it
// and a longer list is cut short.
MUINT32 LL_ListDdcLines(DispContext* ctx, MUINT32* puiLines, MUINT32 uiCapacity) {
    const MUINT8* bios = LL_GetBiosData(ctx);
    MUINT32 n = 0;
    for (MUINT32 i = 0; i < 4 && n < uiCapacity; ++i)
        if (LL_GetDdcPins(bios, i, nullptr, nullptr, nullptr)) puiLines[n++] = i + 1;
    DispDeviceEntry e;
    for (MUINT32 i = 0; n < uiCapacity && LL_GetDeviceEntry(bios, i, &e); ++i) {
        if ((e.ucType != 8 && e.ucType != 26) || e.ucHighNibble < 1 || e.ucHighNibble > 4) continue;
        // Two devices of one connector (a dual link) share its line: listed once.
        const MUINT32 k = 16 + e.ucHighNibble;
        bool bListed = false;
        for (MUINT32 j = 0; j < n; ++j) bListed = bListed || puiLines[j] == k;
        if (!bListed) puiLines[n++] = k;
    }
    return n;
}

// Several codes can share a line: 1 and 3 both give 9. Code 6 and any unlisted code store 0 and
// return 0.
MUINT32 LL_LineFromEntryCode(MUINT32 uiCode, MUINT32* puiLineKind) {
    MUINT32 k = 0;
    switch (uiCode) {
    case 1:
    case 3: k = 9; break;
    case 2:
    case 4: k = 10; break;
    case 5:
    case 11: k = 11; break;
    case 7: k = 13; break;
    case 8: k = 14; break;
    case 9: k = 15; break;
    case 10: k = 16; break;
    default: break;
    }
    Store(puiLineKind, k);
    return k != 0 ? 1 : 0;
}
