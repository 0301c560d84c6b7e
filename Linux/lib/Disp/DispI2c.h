// The display library's I2C: the line driver records (bit-banged through two
// GPIO pins, or the board's hardware I2C engine), the bit-level protocol, the
// hardware engine's byte operations, the script steps, the scripted
// transaction engine with its bus records, and the step-by-step access
// interface. Every DDC and board-internal transfer runs through here.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

struct DispI2cTransaction;

// Line functions of a line-driver record: set a line (level 1 releases it,
// 0 pulls it low) or read it. They answer 0 or a line code.
typedef MUINT32 (*DispLineSetFn)(DispContext* ctx, MUINT32 uiRegister, MUINT32 uiLevelMask, MUINT32 uiEnableMask,
                                 MUINT32 uiLevel);
typedef MUINT32 (*DispLineReadFn)(DispContext* ctx, MUINT32 uiRegister, MUINT32 uiLevelMask, MUINT32 uiEnableMask,
                                  MUINT32* puiLevel);
// A script step: 0 or a result code.
typedef MUINT32 (*DispI2cStepFn)(DispContext* ctx, DispI2cTransaction* t);

// Line-driver record (record kind 15, two records: 0 for direct and 1 for
// arbitrated transactions).
struct DispI2cDriver {
    DispLineSetFn pfnSetClock;
    DispLineSetFn pfnSetData;
    DispLineReadFn pfnReadClock;
    DispLineReadFn pfnReadData;
    MUINT32 uiClockHz;
    MUINT32 uiHalfPeriodNs;
    MUINT32 uiNoDelay;
    MUINT32 uiHardware;      // 1: the board's I2C engine carries the bytes
    MUINT32 uiStartPending;  // engine: a start goes out with the next byte
};

// Bus record (record kind 14, 32 records).
struct DispI2cBus {
    MUINT32 uiKind;  // 0-29; all ones for a free record
    MUINT32 uiKindIndex;
    MUINT32 uiAccess;    // 0 or 1 direct, 2 arbitrated
    MUINT32 uiAddress;   // 8-bit address, or 0xF000-0xF7FF for 10 bits
    MUINT32 uiLineKind;  // 1-20; 0 none
    MUINT32 uiEntry;     // BIOS device entry index, all ones for none
    MUINT32 uiEnabled;
    MUINT32 uiProbe;   // probe parameter
    MUINT32 uiResult;  // result of the last transaction
};
static_assert(sizeof(DispI2cBus) == 36);

struct DispI2cScript;

// The transaction context of one transfer (also the script state of the
// access interface).
struct DispI2cTransaction {
    DispI2cDriver* poDriver;
    MUINT32 uiUnused;
    MUINT32 uiGpioRegister;
    MUINT32 uiClockLevel, uiClockEnable;
    MUINT32 uiDataLevel, uiDataEnable;
    MUINT32 uiAddress;
    MUINT32 uiBusKind, uiKindIndex;
    const DispI2cScript* poWriteScript;
    const DispI2cScript* poReadScript;
    MUINT32 uiFrequency, uiMultiplier, uiSubAddressLength;
    MUINT8 ucSubLow, ucSubHigh;
    MUINT32 uiLength;
    MUINT8* pucBuffer;
    MUINT32 uiIndex;
    MUINT32 uiDirection;    // 1 read, 0 write
    MUINT32 uiKeptRequest;  // the bus owner's request register, kept by the claim
    MUINT32 uiPc;
    DispI2cStepFn apfnSteps[33];
    MUINT32 uiInLoop, uiLoopStart, uiLoopIndex;
    MUINT32 auiLoopCount[2];
    MUINT32 uiStatus;  // 12-bit result code
};

// Result codes of a transaction.
enum DispI2cResult : MUINT32 {
    DISP_I2C_OK = 0,
    DISP_I2C_ROUTING = 1,
    DISP_I2C_NO_LINES = 2,
    DISP_I2C_ACCESS_NACK = 3,
    DISP_I2C_CLOCK_LOW = 4,
    DISP_I2C_BUS_BUSY = 5,
    DISP_I2C_NACK = 6,
    DISP_I2C_CLOCK_STRETCH = 7,
    DISP_I2C_LOOP_END = 8,
    DISP_I2C_LOOP_OPEN = 9,
    DISP_I2C_MISSING = 11,
    DISP_I2C_KIND = 13,
    DISP_I2C_ENGINE_TIMEOUT = 16,
    DISP_I2C_BIOS_LINES = 17,
    DISP_I2C_CLAIM = 18,
    DISP_I2C_DIRECTION = 19,
};

enum : MUINT32 {
    DISP_I2C_BUS_COUNT = 32,
    DISP_I2C_FREE = 0xFFFFFFFFu,
    DISP_I2C_DEFAULT_HZ = 50000,
    DISP_I2C_NO_DELAY = 0xFFFFFFFFu,
    // Hardware engine registers.
    DISP_I2C_ENGINE = 0x1640,
    DISP_I2C_ENGINE_TIMING = 0x1648,
    DISP_I2C_IRQ_STATUS = 0x08E0,
    DISP_I2C_IRQ_CLEAR = 0x08E4,
    DISP_I2C_IRQ_DONE = 1u << 25,
    DISP_I2C_ENGINE_POLLS = 10000,  // reads of the done bit before code 16
};

// ---- line driver records and the line functions (register-based)
MUINT32 LL_SetClockLine(DispContext* ctx, MUINT32 uiRegister, MUINT32 uiLevelMask, MUINT32 uiEnableMask,
                        MUINT32 uiLevel);
MUINT32 LL_SetDataLine(DispContext* ctx, MUINT32 uiRegister, MUINT32 uiLevelMask, MUINT32 uiEnableMask,
                       MUINT32 uiLevel);
MUINT32 LL_ReadClockLine(DispContext* ctx, MUINT32 uiRegister, MUINT32 uiLevelMask, MUINT32 uiEnableMask,
                         MUINT32* puiLevel);
MUINT32 LL_ReadDataLine(DispContext* ctx, MUINT32 uiRegister, MUINT32 uiLevelMask, MUINT32 uiEnableMask,
                        MUINT32* puiLevel);
// Fills a driver record: the four functions (nothing when one is null), the
// clock (0 = 50000 Hz, all ones = no delay) and the engine choice: with
// bBitBang 0 on the primary family the engine is selected and initialised.
void LL_InitI2cDriver(DispContext* ctx, DispI2cDriver* rec, DispLineSetFn pfnSetClock, DispLineSetFn pfnSetData,
                      DispLineReadFn pfnReadClock, DispLineReadFn pfnReadData, MUINT32 uiClockHz, MUINT32 bBitBang);
void LL_SetLineFrequency(DispI2cDriver* rec, MUINT32 uiClockHz);
MUINT32 LL_GetLineDriverRecordSize();

// ---- bit-banged line protocol (results 0, 4, 5, 6 or a line code)
MUINT32 LL_I2cBitStart(DispContext* ctx, DispI2cTransaction* t);
MUINT32 LL_I2cBitStop(DispContext* ctx, DispI2cTransaction* t);
MUINT32 LL_I2cBitWriteByte(DispContext* ctx, DispI2cTransaction* t, MUINT8 ucByte);
MUINT32 LL_I2cBitReadByte(DispContext* ctx, DispI2cTransaction* t, MUINT8* pucByte);
MUINT32 LL_I2cBitWaitAck(DispContext* ctx, DispI2cTransaction* t);
MUINT32 LL_I2cBitClockAck(DispContext* ctx, DispI2cTransaction* t);
MUINT32 LL_I2cBitSendAck(DispContext* ctx, DispI2cTransaction* t);
MUINT32 LL_I2cBitSendNack(DispContext* ctx, DispI2cTransaction* t);

// ---- the hardware I2C engine (primary family; others do nothing)
void LL_I2cHwInit(DispContext* ctx);
MUINT32 LL_I2cHwStart(DispContext* ctx, DispI2cTransaction* t);
MUINT32 LL_I2cHwStop(DispContext* ctx, DispI2cTransaction* t);
MUINT32 LL_I2cHwWriteByte(DispContext* ctx, DispI2cTransaction* t, MUINT8 ucByte);
MUINT32 LL_I2cHwWaitAck(DispContext* ctx, DispI2cTransaction* t);
MUINT32 LL_I2cHwReadByteAck(DispContext* ctx, DispI2cTransaction* t, MUINT8* pucByte);
MUINT32 LL_I2cHwReadByteNack(DispContext* ctx, DispI2cTransaction* t, MUINT8* pucByte);

// ---- script steps, one per token
MUINT32 LL_I2cStepStart(DispContext* ctx, DispI2cTransaction* t);
MUINT32 LL_I2cStepStop(DispContext* ctx, DispI2cTransaction* t);
MUINT32 LL_I2cStepAddressWrite(DispContext* ctx, DispI2cTransaction* t);
MUINT32 LL_I2cStepAddressRead(DispContext* ctx, DispI2cTransaction* t);
MUINT32 LL_I2cStepWaitAck(DispContext* ctx, DispI2cTransaction* t);
MUINT32 LL_I2cStepWaitAckNoError(DispContext* ctx, DispI2cTransaction* t);
MUINT32 LL_I2cStepWriteSubAddress(DispContext* ctx, DispI2cTransaction* t);
MUINT32 LL_I2cStepWriteData(DispContext* ctx, DispI2cTransaction* t);
MUINT32 LL_I2cStepReadAck(DispContext* ctx, DispI2cTransaction* t);
MUINT32 LL_I2cStepReadNack(DispContext* ctx, DispI2cTransaction* t);
MUINT32 LL_I2cStepLoopBegin(DispContext* ctx, DispI2cTransaction* t);
MUINT32 LL_I2cScriptLoopEnd(DispContext* ctx, DispI2cTransaction* t);

// ---- the scripted engine
// Compiles the script of the context's direction: 0, 11 (no script) or 19
// (the script's direction is another; it is compiled all the same).
MUINT32 LL_I2cCompile(DispI2cTransaction* t);
// Compiles script text into the context's step list (tests and tools).
MUINT32 LL_I2cCompileText(DispI2cTransaction* t, const char* pszScript);
// Runs the step list from the program counter: 0 or the failing step's code.
MUINT32 LL_I2cRunSteps(DispContext* ctx, DispI2cTransaction* t);
// Selects the transaction row of the bus record and compiles: 13 for a kind
// above 29, 11 for null arguments.
MUINT32 LL_I2cSelect(const DispI2cBus* bus, DispI2cTransaction* t);
MUINT32 LL_I2cDirectTransaction(DispContext* ctx, DispI2cBus* bus, MUINT32 uiSubAddress, MUINT8* pucBuffer,
                                MUINT32 uiLength, MUINT32 uiDirection);
MUINT32 LL_I2cArbitratedTransaction(DispContext* ctx, DispI2cBus* bus, MUINT32 uiSubAddress, MUINT8* pucBuffer,
                                    MUINT32 uiLength, MUINT32 uiDirection);
// Library-wide transfers on bus record uiBus: 1 on success.
MUINT32 LL_I2cWrite(DispContext* ctx, MUINT32 uiBus, MUINT32 uiSubAddress, MUINT8* pucBuffer, MUINT32 uiLength);
MUINT32 LL_I2cRead(DispContext* ctx, MUINT32 uiBus, MUINT32 uiSubAddress, MUINT8* pucBuffer, MUINT32 uiLength);
// The management-controller mutex a line kind's transfers hold (0 MISCIO, 1 DDC).
MUINT32 LL_I2cMutexOfLine(DispContext* ctx, MUINT32 uiLineKind);

// ---- the step-by-step access interface (record kind 21)
enum : MUINT32 {
    DISP_I2C_ACCESS_OK = 0,
    DISP_I2C_ACCESS_BUSY = 1,
    DISP_I2C_ACCESS_FAILED = 2,
    DISP_I2C_ACCESS_NO_ACK = 3,
};
struct DispI2cAccess {
    MUINT32 uiActive;
    MUINT32 uiResult;
    MUINT32 uiOwner;
    MUINT32 uiBus;  // all ones for none
    MUINT32 uiFrequency;
    DispI2cTransaction oContext;
    MUINT32 uiInStep;
    MUINT32 uiPhase;  // 1 idle, 2 opened, 3 started, 4 addressed, 5 stopped
};
void LL_I2cAccessInit(DispContext* ctx);
MUINT32 LL_I2cAccessOpen(DispContext* ctx, MUINT32 uiBus, MUINT32 uiOwner, MUINT32* puiResult);
MUINT32 LL_I2cAccessStep(DispContext* ctx, MUINT32 uiBus, MUINT32 uiOwner, MUINT32 uiOperation, MUINT8* pucByte,
                         MUINT32 uiFlags, MUINT32* puiResult);
MUINT32 LL_I2cAccessClose(DispContext* ctx, MUINT32* puiResult);
MUINT32 LL_I2cAccessOwner(DispContext* ctx, MUINT32* puiOwner);

// ---- entry operations of the library's external I2C access (each clears
// the status first and returns it; refusals are code 1)
// Access is allowed for bus kinds 2, 3, 5, 6, 8, 10, 11, 13-22, 28, 29 while
// no output's monitor state forbids it, or with an override.
MUINT32 LL_I2cAccessAllowed(DispContext* ctx, MUINT32 uiKind, MUINT32 uiOverride);
// Bus index, head and sub-index of the (index + 1)-th bus of the kind.
MUINT32 LL_I2cGetBusInfo(DispContext* ctx, MUINT32 uiKind, MUINT32 uiIndex, MUINT32* puiBus, MUINT32* puiHead,
                         MUINT32* puiSubIndex, MUINT32 uiOverride);
MUINT32 LL_I2cCountBuses(DispContext* ctx, MUINT32 uiKind, MUINT32* puiCount, MUINT32 uiOverride);
MUINT32 LL_I2cWriteBus(DispContext* ctx, MUINT32 uiKind, MUINT32 uiIndex, MUINT32 uiSubAddress, MUINT8* pucBuffer,
                       MUINT32 uiLength, MUINT32 uiOverride);
MUINT32 LL_I2cReadBus(DispContext* ctx, MUINT32 uiKind, MUINT32 uiIndex, MUINT32 uiSubAddress, MUINT8* pucBuffer,
                      MUINT32 uiLength, MUINT32 uiOverride);
// Steps of the access interface on an output's DDC bus: open it for an owner,
// one step, close it, and the owner query.
MUINT32 LL_I2cOutputOp(DispContext* ctx, MUINT32 uiOutput, MUINT32 uiOwner, MUINT32* puiResult);
MUINT32 LL_I2cScriptStep(DispContext* ctx, MUINT32 uiOutput, MUINT32 uiOwner, MUINT32 uiOperation, MUINT8* pucByte,
                         MUINT32 uiFlags, MUINT32* puiResult);
MUINT32 LL_I2cEngineOp(DispContext* ctx, MUINT32* puiResult);
MUINT32 LL_I2cEngineQuery(DispContext* ctx, MUINT32* puiOwner);
MUINT32 LL_I2cGetDriverClock(DispContext* ctx, const DispI2cDriver* drv, MUINT32* puiHz);
MUINT32 LL_I2cGetDriverHalfPeriod(DispContext* ctx, const DispI2cDriver* drv, MUINT32* puiNs);
