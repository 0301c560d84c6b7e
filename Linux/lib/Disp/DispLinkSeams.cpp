// The DisplayPort, board-controller, load-sensing and secondary-family steps
// that this part of the library calls, in the form a board without
// DisplayPort sinks and without sensed load shows: links answer no sink, the
// memory is up at the first test, nothing is loaded.
#include "Linux/lib/Disp/DispLinkSeams.h"

#include "Linux/lib/Disp/DispBoardId.h"
#include "Linux/lib/Disp/DispCrtcProgram.h"
#include "Linux/lib/Disp/DispGpio.h"
#include "Linux/lib/Disp/DispHmc.h"
#include "Linux/lib/Disp/DispI2c.h"
#include "Linux/lib/Disp/DispI2cBus.h"
#include "Linux/lib/Disp/DispRegAccess.h"
#include "Linux/lib/Disp/DispShared.h"
#include "Linux/lib/Disp/DispTopology.h"

namespace {

// The DisplayPort code's raw sink type of a link: no sink is known here.
MUINT32 RawSinkType(DispContext*, const DispLinkRecord*) { return 0; }

// The reset pin of an output's DisplayPort lines (bank A), with function 8's
// line driven high first when the pin is function 28 + output.
bool LinkPin(DispContext* ctx, MUINT32 uiOutput, MUINT32* puiLevel, MUINT32* puiEnable) {
    // Outputs 0 to 3 map to functions 28 to 31 here and 32 to 35 in the fallback. Without this
    // limit output 4 would look up function 32, which is output 0's fallback.
    if (uiOutput > 3) return false;
    const MUINT8* bios = LL_GetBiosData(ctx);
    // LL_FindGpioFunction fills enable before level, while LinkPin's own parameters put level
    // first, so the two pointers change places here. Both results are used as bit masks on the
    // bank A register.
    if (LL_FindGpioFunction(bios, 28 + uiOutput, 0, nullptr, puiEnable, puiLevel)) {
        MUINT32 e8 = 0, l8 = 0;
        // Function 8 may be absent; the link pin is then still reported and the bank is left as it
        // was.
        if (LL_FindGpioFunction(bios, 8, 0, nullptr, &e8, &l8)) {
            MUINT32 v = 0;
            LL_ReadReg32(ctx, DISP_GPIO_BANK_A, &v);
            LL_WriteReg32(ctx, DISP_GPIO_BANK_A, v | e8 | l8);
        }
        return true;
    }
    return LL_FindGpioFunction(bios, 32 + uiOutput, 0, nullptr, puiEnable, puiLevel) != 0;
}

}  // namespace

MUINT32 LLDP_Reinitialize(DispContext*, DispLinkRecord*, MUINT32) { return 1; }

MUINT32 LL_LinkStatusTest(DispContext* ctx, DispLinkRecord* link) {
    MUINT8 v = 0;
    // A null link or a failed read gives the same 0 as a set bit 4, so 1 means that the byte was
    // read and the bit is clear: 0x10 gives 0, 0x2F gives 1.
    if (link == nullptr || !LL_I2cRead(ctx, link->uiBus, 10, &v, 1)) return 0;
    return (v & 0x10) ? 0 : 1;
}

MUINT32 LL_GetLinkMaxClock(DispContext* ctx, DispLinkRecord* link) {
    const MUINT32 t = RawSinkType(ctx, link);
    if (t == 0) return 340000;
    if (t != 3) return 165000;
    MUINT8 lanes = 0, rate = 0;
    LL_I2cRead(ctx, link->uiBus, 82, &lanes, 1);
    LL_I2cRead(ctx, link->uiBus, 81, &rate, 1);
    // The count is in the low five bits. A zero, which is also what a read that stores nothing
    // leaves, ends at 165000, and counts above 4 are cut so that n - 1 stays inside the four-entry
    // tables.
    MUINT32 n = lanes & 31;
    if (n == 0) return 165000;
    if (n > 4) n = 4;
    static constexpr MUINT32 kLow[4] = {45000, 85000, 125000, 165000}, kHigh[4] = {85000, 165000, 248000, 340000};
    // With a lane byte of 0x82, n is 2: rate 6 gives 85000, another rate 165000.
    return rate == 6 ? kLow[n - 1] : kHigh[n - 1];
}

MUINT32 LL_ClaimLinkI2c(DispContext*, MUINT32) { return 0; }
MUINT32 LL_ReleaseLinkI2c(DispContext*, MUINT32) { return 0; }

void LL_ResetLinkI2c(DispContext* ctx, MUINT32 uiOutput) {
    // The range is tested first, so the mutex is not requested for a bad output.
    // ZorRequestI2CAccess is the acquiring half of the pair that LL_ReleaseHmcMutex closes, and
    // the whole pulse, both waits included, runs while it is held.
    if (uiOutput > 3 || !ZorRequestI2CAccess(ctx, DISP_HMC_MISCIO)) return;
    MUINT32 l = 0, e = 0;
    if (LinkPin(ctx, uiOutput, &l, &e)) {
        MUINT32 v = 0;
        LL_ReadReg32(ctx, DISP_GPIO_BANK_A, &v);
        // Starts the pulse with level set and enable clear. With v 0x30, l 0x1 and e 0x10 this
        // writes 0x21, and the second write below makes it 0x31.
        LL_WriteReg32(ctx, DISP_GPIO_BANK_A, (v | l) & ~e);
        LL_Delay(ctx, 10000);
        // Read again after the wait, so that bits of other pins that changed meanwhile are not
        // written back with old values.
        LL_ReadReg32(ctx, DISP_GPIO_BANK_A, &v);
        LL_WriteReg32(ctx, DISP_GPIO_BANK_A, v | e);
        LL_Delay(ctx, 10000);
    }
    LL_ReleaseHmcMutex(ctx, DISP_HMC_MISCIO);
}

MUINT32 LL_TestLinkLines(DispContext* ctx, MUINT32 uiOutput) {
    if (uiOutput > 3 || !ZorRequestI2CAccess(ctx, DISP_HMC_MISCIO)) return 0;
    MUINT32 l = 0, e = 0, v = 0;
    // Not a pure read: LinkPin can drive function 8's line high before the bank is sampled.
    const bool bPin = LinkPin(ctx, uiOutput, &l, &e);
    if (bPin) LL_ReadReg32(ctx, DISP_GPIO_BANK_A, &v);
    LL_ReleaseHmcMutex(ctx, DISP_HMC_MISCIO);
    return (bPin && (v & l)) ? 1 : 0;
}

void LL_StartLinkI2c(DispContext*, MUINT32) {}
MUINT32 LL_SetupOutputLink(DispContext*, MUINT32) { return 1; }

MUINT32 LL_GetSinkType(DispContext*, MUINT32) { return 0; }

MUINT32 LL_GetSinkValue(DispContext*, MUINT32) { return 0; }

MUINT32 LL_ControllerSetupBus(DispContext* ctx) {
    DispControllerRecord* c = LL_GetController(ctx);
    DispI2cBusDesc d;
    // The lookup's success and uiFound are separate answers and both are needed. On failure the
    // controller record keeps its previous bus.
    if (c == nullptr || !LL_FindI2cBus(ctx, DISP_BUS_CONTROLLER_LINK, 0, &d) || !d.uiFound) return 0;
    c->uiControllerBus = d.uiIndex;
    c->uiControllerBusKind = DISP_BUS_CONTROLLER_LINK;
    return 1;
}

MUINT32 LL_ControllerReadVersion(DispContext* ctx) {
    DispControllerRecord* c = LL_GetController(ctx);
    if (c == nullptr) return 0;
    // Nothing is read from the board: the capability words become zero, and the result 1 says just
    // that a controller record exists.
    for (MUINT32& w : c->auiCapability) w = 0;
    return 1;
}

MUINT32 LL_ControllerFinishSetup(DispContext* ctx) {
    const DispControllerRecord* c = LL_GetController(ctx);
    // Uses the bus index that LL_ControllerSetupBus stores, so that step has to come first;
    // 0xFFFFFFFF stands for no bus.
    if (c == nullptr || c->uiControllerBus == 0xFFFFFFFFu) return 0;
    MUINT8 zero = 0;
    return LL_I2cWrite(ctx, c->uiControllerBus, 255, &zero, 1);
}

MUINT32 LL_ControllerSetResetBit(DispContext* ctx, MUINT32 uiOutput, MUINT32 uiLevel) {
    const DispControllerRecord* c = LL_GetController(ctx);
    MUINT8 v = 0;
    // A failed read returns before the write, as writing a byte built from 0 would clear the other
    // output's bit.
    if (uiOutput > 1 || c == nullptr || !LL_I2cRead(ctx, c->uiBus, 256, &v, 1)) return 0;
    // Bit 0 belongs to output 0 and bit 1 to output 1. From 0x01, setting output 1 gives 0x03;
    // clearing output 0 then gives 0x02.
    v = uiLevel ? MUINT8(v | (1u << uiOutput)) : MUINT8(v & ~(1u << uiOutput));
    return LL_I2cWrite(ctx, c->uiBus, 256, &v, 1);
}

MUINT32 LL_BoardControllerPresent(DispContext* ctx, MUINT32* puiVersion, MUINT32* puiDifference) {
    return LL_GetHmcStatus(ctx, puiVersion, puiDifference);
}

void LL_SenseEncoderLoad(DispContext*, MUINT32, MUINT32* puiOut) {
    if (puiOut != nullptr) *puiOut = 0;
}

// Joins three one-byte reads, highest byte first: 1, 2, 3 become 0x010203. The caller's value is
// written after the last read succeeds, so a failure leaves it unchanged.
MUINT32 LL_ReadProcessorVersion(DispContext* ctx, MUINT32 uiProcessor, MUINT32* puiVersion) {
    const DispProcessorRecord* p = LL_GetProcessor(ctx, uiProcessor);
    MUINT8 v[3] = {0, 0, 0};
    if (p == nullptr) return 0;
    for (MUINT32 i = 0; i < 3; ++i)
        if (!LL_I2cRead(ctx, p->uiBus, 39 + i, &v[i], 1)) return 0;
    *puiVersion = MUINT32(v[0]) << 16 | MUINT32(v[1]) << 8 | v[2];
    return 1;
}

void LL_ProgramConnectorLinks(DispContext*, MUINT32, const DispCrtcTiming*, MUINT32, MUINT32) {}
void LL_DisableConnectorLinks(DispContext*, MUINT32) {}
void LL_DpRetrainOutput(DispContext*, MUINT32) {}
void LL_TransmitterSyncSetup(DispContext*, MUINT32, const DispCrtcTiming*) {}
void LL_TransmitterEnable(DispContext*, MUINT32) {}

// Without a DisplayPort transmitter a digital output's power is its on-chip
// transmitter's.
MUINT32 LL_SetOutputLinkPower(DispContext* ctx, MUINT32 uiSlot, MUINT32 bOn) {
    LL_SetOutputPowerState(ctx, uiSlot, bOn);
    return LL_GetStatus(ctx);
}
MUINT32 LL_SetTransmitterDevicePower(DispContext*, MUINT32, MUINT32) { return 0; }
MUINT32 LL_ProgramTransmitterDevice(DispContext*, MUINT32, MUINT32, MUINT32, MUINT32) { return 0; }
// Does not write through the pointer, so a caller has to test the result before using the value.
MUINT32 LL_GetOutputDeviceValue(DispContext*, MUINT32, MUINT32*) { return 0; }
void LL_InitOtherDeviceBios(DispContext*) {}
void LL_RunFamilyFinalStep(DispContext*) {}
void LL_ApplyBoardSync(DispContext*) {}

// Codes other than 4 do nothing and return the status just cleared. For code 4 the reply is two
// words, hence the minimum of 8 bytes; a null or shorter buffer skips the reply without raising an
// error.
MUINT32 LL_Escape(DispContext* ctx, MUINT32 uiCode, const void*, MUINT32, void* pvOut, MUINT32 uiOutSize) {
    LL_ClearStatus(ctx);
    // Code 4: whether DisplayPort monitoring is needed (no).
    if (uiCode == 4 && pvOut != nullptr && uiOutSize >= 8) {
        MUINT32* reply = static_cast<MUINT32*>(pvOut);
        reply[0] = reply[1] = 0;
    }
    return LL_GetStatus(ctx);
}
