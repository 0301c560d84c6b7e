// The line level of the display library's I2C: the register-based line
// functions, the line-driver records, the bit-banged protocol, the hardware
// engine's byte operations and the script steps that choose between them.
#include "Linux/lib/Disp/DispI2c.h"

#include "Linux/lib/Disp/DispFamily.h"
#include "Linux/lib/Disp/DispHelpers.h"
#include "Linux/lib/Disp/DispRegAccess.h"
#include "Linux/lib/Disp/DispShared.h"

// ---------------------------------------------------------------------------
// Line functions: open-drain pins of a GPIO bank. A line is released by
// clearing its output-enable bit and pulled low with output-enable set and
// the level bit clear.

namespace {

void DriveLine(DispContext* ctx, MUINT32 uiRegister, MUINT32 uiLevelMask, MUINT32 uiEnableMask, MUINT32 uiLevel) {
    MUINT32 v = 0;
    LL_ReadReg32(ctx, uiRegister, &v);
    if (uiLevel)
        v &= ~uiEnableMask;
    else
        v = (v | uiEnableMask) & ~uiLevelMask;
    LL_WriteReg32(ctx, uiRegister, v);
}

bool LineHigh(DispContext* ctx, MUINT32 uiRegister, MUINT32 uiLevelMask) {
    MUINT32 v = 0;
    LL_ReadReg32(ctx, uiRegister, &v);
    return (v & uiLevelMask) != 0;
}

}  // namespace

MUINT32 LL_SetClockLine(DispContext* ctx, MUINT32 uiRegister, MUINT32 uiLevelMask, MUINT32 uiEnableMask,
                        MUINT32 uiLevel) {
    DriveLine(ctx, uiRegister, uiLevelMask, uiEnableMask, uiLevel);
    if (!uiLevel) return 0;
    // A device may stretch the clock: a few quick reads, then slow waits.
    for (MUINT32 i = 0; i < 99; ++i)
        if (LineHigh(ctx, uiRegister, uiLevelMask)) return 0;
    for (MUINT32 i = 0; i < 10000; ++i) {
        LL_Delay(ctx, 10);
        if (LineHigh(ctx, uiRegister, uiLevelMask)) return 0;
    }
    return DISP_I2C_CLOCK_STRETCH;
}

MUINT32 LL_SetDataLine(DispContext* ctx, MUINT32 uiRegister, MUINT32 uiLevelMask, MUINT32 uiEnableMask,
                       MUINT32 uiLevel) {
    DriveLine(ctx, uiRegister, uiLevelMask, uiEnableMask, uiLevel);
    return 0;
}

MUINT32 LL_ReadClockLine(DispContext* ctx, MUINT32 uiRegister, MUINT32 uiLevelMask, MUINT32, MUINT32* puiLevel) {
    *puiLevel = LineHigh(ctx, uiRegister, uiLevelMask) ? 1 : 0;
    return 0;
}

MUINT32 LL_ReadDataLine(DispContext* ctx, MUINT32 uiRegister, MUINT32 uiLevelMask, MUINT32, MUINT32* puiLevel) {
    *puiLevel = LineHigh(ctx, uiRegister, uiLevelMask) ? 1 : 0;
    return 0;
}

void LL_SetLineFrequency(DispI2cDriver* rec, MUINT32 uiClockHz) {
    rec->uiNoDelay = 0;
    if (uiClockHz == 0) {
        rec->uiClockHz = DISP_I2C_DEFAULT_HZ;
        rec->uiHalfPeriodNs = 10000;
    } else if (uiClockHz == DISP_I2C_NO_DELAY) {
        rec->uiClockHz = uiClockHz;
        rec->uiHalfPeriodNs = 0;
        rec->uiNoDelay = 1;
    } else {
        rec->uiClockHz = uiClockHz;
        rec->uiHalfPeriodNs = 1000000000u / (2 * uiClockHz);
    }
}

MUINT32 LL_GetLineDriverRecordSize() { return sizeof(DispI2cDriver); }

void LL_InitI2cDriver(DispContext* ctx, DispI2cDriver* rec, DispLineSetFn pfnSetClock, DispLineSetFn pfnSetData,
                      DispLineReadFn pfnReadClock, DispLineReadFn pfnReadData, MUINT32 uiClockHz, MUINT32 bBitBang) {
    if (!pfnSetClock || !pfnSetData || !pfnReadClock || !pfnReadData || rec == nullptr) return;
    rec->pfnSetClock = pfnSetClock;
    rec->pfnSetData = pfnSetData;
    rec->pfnReadClock = pfnReadClock;
    rec->pfnReadData = pfnReadData;
    LL_SetLineFrequency(rec, uiClockHz);
    rec->uiStartPending = 0;
    rec->uiHardware = (!bBitBang && LL_IsPrimaryFamily(ctx)) ? 1 : 0;
    if (rec->uiHardware) LL_I2cHwInit(ctx);
}

// ---------------------------------------------------------------------------
// Bit-banged protocol

namespace {

inline MUINT32 Status(DispI2cTransaction* t, MUINT32 uiCode) {
    if (uiCode != 0) t->uiStatus = (t->uiStatus & ~0xFFFu) | (uiCode & 0xFFF);
    return uiCode;
}

// Waits d-th parts of a clock period: d = 2 half a period, d = 4 a quarter.
void Wait(DispContext* ctx, const DispI2cTransaction* t, MUINT32 d) {
    const DispI2cDriver* drv = t->poDriver;
    if (drv->uiNoDelay) return;
    MUINT32 ns;
    if (d == 2)
        ns = drv->uiHalfPeriodNs;
    else if (d == 4)
        ns = drv->uiHalfPeriodNs / 2;
    else
        ns = (d == 0 || drv->uiClockHz == 0) ? 0 : MUINT32(1000000000ull / (MUINT64(d) * drv->uiClockHz));
    LL_Delay(ctx, ns >> 10);
}

// The line operations of the transaction's pins; each keeps the first code.
struct Lines {
    DispContext* ctx;
    DispI2cTransaction* t;
    MUINT32 uiCode = 0;

    void Keep(MUINT32 c) {
        if (uiCode == 0) uiCode = c;
    }
    bool Ok() const { return uiCode == 0; }
    void Clock(MUINT32 level) {
        Keep(t->poDriver->pfnSetClock(ctx, t->uiGpioRegister, t->uiClockLevel, t->uiClockEnable, level));
    }
    void Data(MUINT32 level) {
        Keep(t->poDriver->pfnSetData(ctx, t->uiGpioRegister, t->uiDataLevel, t->uiDataEnable, level));
    }
    MUINT32 ReadData() {
        MUINT32 v = 1;
        Keep(t->poDriver->pfnReadData(ctx, t->uiGpioRegister, t->uiDataLevel, t->uiDataEnable, &v));
        return v;
    }
    MUINT32 ReadClock() {
        MUINT32 v = 1;
        Keep(t->poDriver->pfnReadClock(ctx, t->uiGpioRegister, t->uiClockLevel, t->uiClockEnable, &v));
        return v;
    }
    void Wait(MUINT32 d) { ::Wait(ctx, t, d); }
};

// The acknowledge clock pulse; bCheck judges the data line.
MUINT32 AckPulse(DispContext* ctx, DispI2cTransaction* t, bool bCheck) {
    Lines l{ctx, t};
    l.Clock(0);
    if (!l.Ok()) return Status(t, l.uiCode);
    l.Data(1);
    if (!l.Ok()) return Status(t, l.uiCode);
    l.Wait(2);
    const MUINT32 uiData = l.ReadData();
    if (!l.Ok()) return Status(t, l.uiCode);
    l.Wait(4);
    if (bCheck && uiData != 0) {
        l.Data(1);
        l.Clock(1);
        return Status(t, l.Ok() ? MUINT32(DISP_I2C_NACK) : l.uiCode);
    }
    l.Clock(1);
    if (!l.Ok()) return Status(t, l.uiCode);
    l.Wait(4);
    const MUINT32 uiClock = l.ReadClock();
    if (!l.Ok()) return Status(t, l.uiCode);
    l.Wait(4);
    if (uiClock == 0) return Status(t, DISP_I2C_CLOCK_LOW);
    l.Clock(0);
    if (!l.Ok()) return Status(t, l.uiCode);
    l.Wait(4);
    return 0;
}

// The fixed conditions as sequences of line operations; the first failing
// line operation ends a sequence with its code.
enum LineOp : MUINT8 { SCL0, SCL1, SDA0, SDA1, HALF, BUSY_IF_SDA_LOW };

template <size_t N>
MUINT32 RunLineOps(DispContext* ctx, DispI2cTransaction* t, const LineOp (&ops)[N]) {
    Lines l{ctx, t};
    for (LineOp op : ops) {
        switch (op) {
        case SCL0: l.Clock(0); break;
        case SCL1: l.Clock(1); break;
        case SDA0: l.Data(0); break;
        case SDA1: l.Data(1); break;
        case HALF: l.Wait(2); break;
        case BUSY_IF_SDA_LOW:
            // Another master or a device holds the data line.
            if (l.ReadData() == 0 && l.Ok()) return DISP_I2C_BUS_BUSY;
            break;
        }
        if (!l.Ok()) return l.uiCode;
    }
    return 0;
}

}  // namespace

MUINT32 LL_I2cBitStart(DispContext* ctx, DispI2cTransaction* t) {
    static constexpr LineOp kStart[] = {SCL0, SDA1, BUSY_IF_SDA_LOW, HALF, SCL1, HALF, SDA0, HALF, SCL0};
    return Status(t, RunLineOps(ctx, t, kStart));
}

MUINT32 LL_I2cBitStop(DispContext* ctx, DispI2cTransaction* t) {
    static constexpr LineOp kStop[] = {SCL0, SDA0, HALF, SCL1, HALF, SDA1};
    return RunLineOps(ctx, t, kStop);
}

MUINT32 LL_I2cBitWriteByte(DispContext* ctx, DispI2cTransaction* t, MUINT8 ucByte) {
    Lines l{ctx, t};
    l.Data(0);
    // The byte always takes its waits; after a failure the lines are left alone.
    for (int bit = 7; bit >= 0; --bit) {
        if (l.Ok()) l.Data((ucByte >> bit) & 1);
        l.Wait(2);
        if (l.Ok()) l.Clock(1);
        l.Wait(2);
        if (l.Ok()) l.Clock(0);
    }
    return l.uiCode;
}

MUINT32 LL_I2cBitReadByte(DispContext* ctx, DispI2cTransaction* t, MUINT8* pucByte) {
    Lines l{ctx, t};
    l.Clock(0);
    if (l.Ok()) l.Data(1);
    l.Wait(2);
    MUINT32 uiByte = 0, uiBit = 1;
    for (int i = 0; i < 8; ++i) {
        if (l.Ok()) l.Clock(1);
        l.Wait(4);
        if (l.Ok()) {
            const MUINT32 v = l.ReadData();
            if (l.Ok()) uiBit = v;
        }
        l.Wait(4);
        if (l.Ok()) l.Clock(0);
        uiByte = (uiByte << 1) | uiBit;
        l.Wait(2);
    }
    *pucByte = MUINT8(uiByte);
    return l.uiCode;
}

MUINT32 LL_I2cBitWaitAck(DispContext* ctx, DispI2cTransaction* t) { return AckPulse(ctx, t, true); }
MUINT32 LL_I2cBitClockAck(DispContext* ctx, DispI2cTransaction* t) { return AckPulse(ctx, t, false); }

MUINT32 LL_I2cBitSendAck(DispContext* ctx, DispI2cTransaction* t) {
    static constexpr LineOp kAck[] = {SCL0, SDA0, HALF, SCL1, HALF, SCL0, HALF, SDA1};
    return RunLineOps(ctx, t, kAck);
}

MUINT32 LL_I2cBitSendNack(DispContext* ctx, DispI2cTransaction* t) {
    static constexpr LineOp kNack[] = {SCL0, SDA1, HALF, SCL1, HALF, SCL0};
    return RunLineOps(ctx, t, kNack);
}

// ---------------------------------------------------------------------------
// Hardware engine

namespace {

enum : MUINT32 {
    kPadControl = 0x1C4C,
    kPadEngine = 3u << 20,
    kIrqEnableA = 0x08E8,
    kIrqEnableB = 0x08C8,
    kIrqRoute = 0x08C4,
    kEngineBits = 3u << 24,
    kCmdStop = 2,
    kCmdReceive = 4,
    kCmdTransmit = 8,
    kCmdStart = 1,
    kCmdAck = 16,
    kBusy = 1u << 6,
    kAcked = 1u << 4,
};

// Polls the engine's done bit; code 16 when it never comes.
MUINT32 WaitDone(DispContext* ctx, DispI2cTransaction* t) {
    for (MUINT32 i = 0; i < DISP_I2C_ENGINE_POLLS; ++i) {
        MUINT32 v = 0;
        LL_ReadReg32(ctx, DISP_I2C_IRQ_STATUS, &v);
        if (!LL_NoError(ctx)) break;
        if (v & DISP_I2C_IRQ_DONE) return 0;
    }
    return Status(t, DISP_I2C_ENGINE_TIMEOUT);
}

MUINT32 ReadByte(DispContext* ctx, DispI2cTransaction* t, MUINT8* pucByte, bool bAck) {
    if (!LL_IsPrimaryFamily(ctx) || pucByte == nullptr) return 0;
    LL_WriteReg32(ctx, DISP_I2C_ENGINE, kCmdReceive);
    if (const MUINT32 c = WaitDone(ctx, t)) return c;
    MUINT32 v = 0;
    LL_ReadReg32(ctx, DISP_I2C_ENGINE, &v);
    *pucByte = MUINT8(v >> 8);
    LL_WriteReg32(ctx, DISP_I2C_IRQ_CLEAR, DISP_I2C_IRQ_DONE);
    LL_WriteReg32(ctx, DISP_I2C_ENGINE, bAck ? MUINT32(kCmdAck) : 0u);
    return 0;
}

}  // namespace

void LL_I2cHwInit(DispContext* ctx) {
    MUINT32 pad = 0;
    LL_ReadReg32(ctx, kPadControl, &pad);
    LL_WriteReg32(ctx, kPadControl, pad & ~kPadEngine);
    MUINT32 a = 0, b = 0, r = 0;
    LL_ReadReg32(ctx, kIrqEnableA, &a);
    LL_ReadReg32(ctx, kIrqEnableB, &b);
    LL_ReadReg32(ctx, kIrqRoute, &r);
    LL_WriteReg32(ctx, kIrqEnableA, a & ~kEngineBits);
    LL_WriteReg32(ctx, DISP_I2C_IRQ_CLEAR, DISP_I2C_IRQ_DONE);
    LL_WriteReg32(ctx, kIrqEnableB, b & ~kEngineBits);
    LL_WriteReg32(ctx, kIrqRoute, r | kEngineBits);
    LL_WriteReg32(ctx, DISP_I2C_ENGINE_TIMING, 0x6C25);
    LL_Delay(ctx, 1);
    LL_ReadReg32(ctx, kPadControl, &pad);
    LL_WriteReg32(ctx, kPadControl, pad | kPadEngine);
}

MUINT32 LL_I2cHwStart(DispContext* ctx, DispI2cTransaction* t) {
    if (!LL_IsPrimaryFamily(ctx)) return 0;
    LL_WriteReg32(ctx, DISP_I2C_IRQ_CLEAR, DISP_I2C_IRQ_DONE);
    MUINT32 v = 0;
    LL_ReadReg32(ctx, DISP_I2C_ENGINE, &v);
    if (v & kBusy) return Status(t, DISP_I2C_ENGINE_TIMEOUT);
    t->poDriver->uiStartPending = 1;
    return 0;
}

MUINT32 LL_I2cHwStop(DispContext* ctx, DispI2cTransaction* t) {
    if (!LL_IsPrimaryFamily(ctx)) return 0;
    LL_WriteReg32(ctx, DISP_I2C_ENGINE, kCmdStop);
    const MUINT32 c = WaitDone(ctx, t);
    LL_WriteReg32(ctx, DISP_I2C_IRQ_CLEAR, DISP_I2C_IRQ_DONE);
    return c;
}

MUINT32 LL_I2cHwWriteByte(DispContext* ctx, DispI2cTransaction* t, MUINT8 ucByte) {
    if (!LL_IsPrimaryFamily(ctx)) return 0;
    MUINT32 cmd = kCmdTransmit | MUINT32(ucByte) << 8;
    if (t->poDriver->uiStartPending) {
        cmd |= kCmdStart;
        t->poDriver->uiStartPending = 0;
    }
    LL_WriteReg32(ctx, DISP_I2C_ENGINE, cmd);
    return 0;
}

MUINT32 LL_I2cHwWaitAck(DispContext* ctx, DispI2cTransaction* t) {
    if (!LL_IsPrimaryFamily(ctx)) return 0;
    if (const MUINT32 c = WaitDone(ctx, t)) return c;
    LL_WriteReg32(ctx, DISP_I2C_IRQ_CLEAR, DISP_I2C_IRQ_DONE);
    MUINT32 v = 0;
    LL_ReadReg32(ctx, DISP_I2C_ENGINE, &v);
    return (v & kAcked) ? 0 : Status(t, DISP_I2C_NACK);
}

MUINT32 LL_I2cHwReadByteAck(DispContext* ctx, DispI2cTransaction* t, MUINT8* pucByte) {
    return ReadByte(ctx, t, pucByte, true);
}
MUINT32 LL_I2cHwReadByteNack(DispContext* ctx, DispI2cTransaction* t, MUINT8* pucByte) {
    return ReadByte(ctx, t, pucByte, false);
}

// ---------------------------------------------------------------------------
// Script steps

namespace {

inline bool Hw(const DispI2cTransaction* t) { return t->poDriver->uiHardware != 0; }

MUINT32 SendByte(DispContext* ctx, DispI2cTransaction* t, MUINT8 b) {
    return Hw(t) ? LL_I2cHwWriteByte(ctx, t, b) : LL_I2cBitWriteByte(ctx, t, b);
}

MUINT32 SendAddress(DispContext* ctx, DispI2cTransaction* t, MUINT32 uiReadBit) {
    const MUINT32 a = t->uiAddress;
    if (a <= 0xFF) return SendByte(ctx, t, MUINT8((a & ~1u) | uiReadBit));
    if ((a & 0xF800) == 0xF000) {
        const MUINT32 c = SendByte(ctx, t, MUINT8(((a >> 8) & ~1u) | uiReadBit));
        return c != 0 ? c : SendByte(ctx, t, MUINT8(a));
    }
    return 0;
}

MUINT32 ReceiveStep(DispContext* ctx, DispI2cTransaction* t, bool bAck) {
    if (t->uiIndex >= t->uiLength) return 0;
    MUINT8* p = &t->pucBuffer[t->uiIndex];
    *p = 0;
    MUINT32 c;
    if (Hw(t)) {
        c = bAck ? LL_I2cHwReadByteAck(ctx, t, p) : LL_I2cHwReadByteNack(ctx, t, p);
    } else {
        c = LL_I2cBitReadByte(ctx, t, p);
        if (c == 0) c = bAck ? LL_I2cBitSendAck(ctx, t) : LL_I2cBitSendNack(ctx, t);
    }
    ++t->uiIndex;
    return c;
}

}  // namespace

MUINT32 LL_I2cStepStart(DispContext* ctx, DispI2cTransaction* t) {
    return Hw(t) ? LL_I2cHwStart(ctx, t) : LL_I2cBitStart(ctx, t);
}
MUINT32 LL_I2cStepStop(DispContext* ctx, DispI2cTransaction* t) {
    return Hw(t) ? LL_I2cHwStop(ctx, t) : LL_I2cBitStop(ctx, t);
}
MUINT32 LL_I2cStepAddressWrite(DispContext* ctx, DispI2cTransaction* t) { return SendAddress(ctx, t, 0); }
MUINT32 LL_I2cStepAddressRead(DispContext* ctx, DispI2cTransaction* t) { return SendAddress(ctx, t, 1); }
MUINT32 LL_I2cStepWaitAck(DispContext* ctx, DispI2cTransaction* t) {
    return Hw(t) ? LL_I2cHwWaitAck(ctx, t) : LL_I2cBitWaitAck(ctx, t);
}
MUINT32 LL_I2cStepWaitAckNoError(DispContext* ctx, DispI2cTransaction* t) {
    return Hw(t) ? LL_I2cHwWaitAck(ctx, t) : LL_I2cBitClockAck(ctx, t);
}

MUINT32 LL_I2cStepWriteSubAddress(DispContext* ctx, DispI2cTransaction* t) {
    // The remaining count of the sub-address loop picks the byte: high first.
    const MUINT32 k = t->auiLoopCount[t->uiLoopIndex & 1];
    return SendByte(ctx, t, k == 2 ? t->ucSubHigh : t->ucSubLow);
}

MUINT32 LL_I2cStepWriteData(DispContext* ctx, DispI2cTransaction* t) {
    if (t->uiIndex >= t->uiLength) return 0;
    return SendByte(ctx, t, t->pucBuffer[t->uiIndex++]);
}

MUINT32 LL_I2cStepReadAck(DispContext* ctx, DispI2cTransaction* t) { return ReceiveStep(ctx, t, true); }
MUINT32 LL_I2cStepReadNack(DispContext* ctx, DispI2cTransaction* t) { return ReceiveStep(ctx, t, false); }

MUINT32 LL_I2cStepLoopBegin(DispContext*, DispI2cTransaction* t) {
    if (t->uiLoopIndex < 2 && t->auiLoopCount[t->uiLoopIndex] != 0) {
        t->uiInLoop = 1;
        t->uiLoopStart = t->uiPc;
        return 0;
    }
    // An empty loop: skip its body.
    MUINT32 pc = t->uiPc;
    while (t->apfnSteps[pc] != nullptr && t->apfnSteps[pc] != &LL_I2cScriptLoopEnd) ++pc;
    ++t->uiLoopIndex;
    if (t->apfnSteps[pc] == nullptr) {
        t->uiPc = pc;
        return Status(t, DISP_I2C_LOOP_OPEN);
    }
    t->uiPc = pc;
    return 0;
}

MUINT32 LL_I2cScriptLoopEnd(DispContext*, DispI2cTransaction* t) {
    if (!t->uiInLoop || t->uiLoopIndex >= 2) return Status(t, DISP_I2C_LOOP_END);
    MUINT32& n = t->auiLoopCount[t->uiLoopIndex];
    if (n != 0) --n;
    if (n == 0) {
        t->uiInLoop = 0;
        ++t->uiLoopIndex;
    } else {
        t->uiPc = t->uiLoopStart;
    }
    return 0;
}
