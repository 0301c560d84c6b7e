// DisplayPort outputs. An external transmitter chip carries each DisplayPort
// link; the library reaches it over I2C on three register pages (the link
// record's buses: main page, second page with the hot-plug status, third page
// with the link configuration), one register byte per transfer. The
// transmitter runs AUX transactions with the sink for the library, trains
// the main link in hardware when asked, mirrors the sink's receiver
// capabilities, bridges the DDC engine to the sink's EDID and raises
// interrupt causes that the hot-plug handler services.
//
// Nothing here sets the library's status word: failures of an AUX
// transaction, of training or of the sink go to the report hook and to the
// callers' results. Failed I2C transfers set their own codes.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

struct DispLinkRecord;

enum DispDpPage : MUINT32 {
    DISP_DP_MAIN = 0,
    DISP_DP_SECOND = 1,
    DISP_DP_THIRD = 2,
};

// Transmitter registers (main page unless named otherwise).
enum : MUINT32 {
    DISP_DP_SYSTEM = 0x00,          // bit 1 I2C bridge off, bit 2 DisplayPort sink, bit 3 link strobe
    DISP_DP_POWER = 0x0A,           // bit 4 powered down
    DISP_DP_SINK_KIND = 0x0C,       // bit 7 tells the two other sink kinds apart
    DISP_DP_CAP_RATE = 0x51,        // the sink's DPCD 0x001
    DISP_DP_CAP_LANES = 0x52,       // DPCD 0x002, bits 0-4 the lane count
    DISP_DP_CAP_SPREAD = 0x53,      // DPCD 0x003
    DISP_DP_CAP_DOWNSTREAM = 0x55,  // DPCD 0x005
    DISP_DP_LINK_RATE = 0x5D,
    DISP_DP_LANE_COUNT = 0x5E,
    DISP_DP_TRAINING = 0x5F,  // bit 0 starts training on its rising edge
    DISP_DP_PATTERN = 0x60,
    DISP_DP_RESET = 0x75,  // bit 7 resets the link logic
    DISP_DP_IRQ = 0x76,    // write 1 to clear
    DISP_DP_IRQ_MASK = 0x77,
    DISP_DP_IRQ2 = 0x78,  // bits 0-1
    DISP_DP_PLL = 0x79,   // bit 0 PLL lock lost
    DISP_DP_AUX_ADDR0 = 0x7D,
    DISP_DP_AUX_ADDR1 = 0x7E,
    DISP_DP_AUX_COMMAND = 0x7F,  // command | address bits 16-19
    DISP_DP_AUX_LENGTH = 0x80,   // length - 1
    DISP_DP_AUX_WDATA = 0x81,
    DISP_DP_AUX_RDATA = 0x82,
    DISP_DP_AUX_START = 0x83,
    DISP_DP_AUX_REPLY = 0x84,  // bits 5-7 error, bits 0-4 bytes transferred
    DISP_DP_AUX_ERROR = 0x85,  // bits 0-1; 2 an I2C-to-DPCD error
    DISP_DP_RESULT = 0x8D,     // training result, bits 4-6 (4: trained)
    DISP_DP_RESULT_INDEX = 0x8F,
    DISP_DP_HPD = 0x7C,          // second page: bit 0 hot-plug detect
    DISP_DP_HPD_CONTROL = 0x80,  // second page

    // Interrupt causes of DISP_DP_IRQ.
    DISP_DP_IRQ_DPCD_READ = 1u << 0,
    DISP_DP_IRQ_TRAINED = 1u << 1,
    DISP_DP_IRQ_TOGGLE = 1u << 2,
    DISP_DP_IRQ_ERROR = 1u << 3,
    DISP_DP_IRQ_DEASSERT = 1u << 4,
    DISP_DP_IRQ_AUX_DONE = 1u << 5,
    DISP_DP_IRQ_ASSERT = 1u << 6,

    // AUX commands.
    DISP_DP_AUX_WRITE = 0x80,
    DISP_DP_AUX_READ = 0x90,
    DISP_DP_AUX_MAX = 16,         // bytes of one transaction
    DISP_DP_AUX_SPACE = 0x80000,  // the DPCD address space
    DISP_DP_POLLS = 1000,         // status reads of one wait
    DISP_DP_AUX_TIMEOUT = 0xFFFFFFFFu,

    // DPCD link-bandwidth codes.
    DISP_DP_RATE_162 = 0x06,
    DISP_DP_RATE_270 = 0x0A,

    // Link states (link record word 11).
    DISP_DP_STATE_AWAITED = 1,
    DISP_DP_STATE_CONFIGURED = 2,
};

// Register access of a link's transmitter: one byte per transfer. A failed
// read answers 0.
MUINT8 LL_DpRead(DispContext* ctx, DispLinkRecord* link, MUINT32 uiPage, MUINT32 uiRegister);
void LL_DpWrite(DispContext* ctx, DispLinkRecord* link, MUINT32 uiPage, MUINT32 uiRegister, MUINT32 uiValue);
// Read-modify-write: (value & ~clear) | set.
void LL_DpModify(DispContext* ctx, DispLinkRecord* link, MUINT32 uiPage, MUINT32 uiRegister, MUINT32 uiClear,
                 MUINT32 uiSet);

// ---- AUX channel
// 0 nothing attached, 1 and 2 the two other sink kinds, 3 a DisplayPort sink.
MUINT32 LL_GetDpSinkType(DispContext* ctx, DispLinkRecord* link);
// A DisplayPort sink's downstream port: 0 none, 1-4 by its type.
MUINT32 LL_GetDpDownstreamKind(DispContext* ctx, DispLinkRecord* link);
// One AUX transaction of up to 16 bytes (command DISP_DP_AUX_WRITE or
// DISP_DP_AUX_READ): 1 on success.
MUINT32 LL_DpAuxTransfer(DispContext* ctx, DispLinkRecord* link, MUINT32 uiAddress, MUINT32 uiLength, MUINT32 uiCommand,
                         MUINT8* pucBuffer);
MUINT32 LL_DpcdWriteByte(DispContext* ctx, DispLinkRecord* link, MUINT32 uiAddress, const MUINT8* pucData);
MUINT32 LL_DpcdReadByte(DispContext* ctx, DispLinkRecord* link, MUINT32 uiAddress, MUINT8* pucData);
// A one-byte transaction answering the reply status (a read with status 1
// answers the byte read); DISP_DP_AUX_TIMEOUT when it never completes or the
// address lies outside the DPCD.
MUINT32 LL_DpcdSingle(DispContext* ctx, DispLinkRecord* link, MUINT32 uiAddress, MUINT8* pucData, MUINT32 uiCommand);
// 1 when the trained link is aligned and every lane it uses is locked.
MUINT32 LL_DpLinkStatusOk(DispContext* ctx, DispLinkRecord* link);
void LLDP_WaitDPCDReadFinished(DispContext* ctx, DispLinkRecord* link);
// The highest pixel clock of the link in kHz.
MUINT32 LL_DpGetMaxPixelClock(DispContext* ctx, DispLinkRecord* link);
// The pixel-clock limit of a link rate code and lane count (more than four
// count as four).
MUINT32 LL_DpClockLimit(MUINT32 uiRate, MUINT32 uiLanes);
MUINT32 LL_DpIsPoweredUp(DispContext* ctx, DispLinkRecord* link);

// ---- link training and transmitter set-up
MUINT32 LLDP_PerformLinkTraining(DispContext* ctx, DispLinkRecord* link, MUINT32 bWait);
MUINT32 LLDP_Reinitialize(DispContext* ctx, DispLinkRecord* link, MUINT32 uiOutput);
void LL_DpInitTransmitter(DispContext* ctx, DispLinkRecord* link);
void LL_DpSetVideoPath(DispContext* ctx, DispLinkRecord* link, MUINT32 uiOutput, MUINT32 uiSinkType);
void LL_DpConfigureLink(DispContext* ctx, DispLinkRecord* link);
void LL_DpResetLinkLogic(DispContext* ctx, DispLinkRecord* link);
void LL_DpPulseLinkStart(DispContext* ctx, DispLinkRecord* link);
void LL_DpSetPower(DispContext* ctx, DispLinkRecord* link, MUINT32 bOn);
void LL_DpEnableI2cBridge(DispContext* ctx, DispLinkRecord* link);
void LLDP_DisableI2cBridge(DispContext* ctx, DispLinkRecord* link);
// The bridge of the link whose main page is on bus uiBus, opened and closed
// around a DDC transfer: 0, or 3 when no link has that bus.
MUINT32 LL_DpBridgeOpen(DispContext* ctx, MUINT32 uiBus);
MUINT32 LL_DpBridgeClose(DispContext* ctx, MUINT32 uiBus);
// Up to three re-initialisations, 100 ms apart, of an output's DisplayPort link.
void LL_DpRetrainOutput(DispContext* ctx, MUINT32 uiOutput);
// The primary link of an output powered off or brought up again.
void LL_SetOutputLinkPower(DispContext* ctx, MUINT32 uiOutput, MUINT32 bOn);
// The primary DisplayPort link of an output, or null.
DispLinkRecord* LL_GetOutputDpLink(DispContext* ctx, MUINT32 uiOutput);

// The output's DisplayPort sink for the output tables: the sink type 0, 1,
// 2, 3 as all ones, 3, 4, 5 (0 without a DisplayPort link, or above 3), and
// the downstream kind 0-4.
MUINT32 LL_GetSinkType(DispContext* ctx, MUINT32 uiOutput);
MUINT32 LL_GetSinkValue(DispContext* ctx, MUINT32 uiOutput);

// The output's DisplayPort lines through the GPIO pin the BIOS data names
// (function 28 + output, else 32 + output): their level (1 in order), a
// reset pulse, and the start of the link's I2C path at bus bring-up.
MUINT32 LL_TestLinkLines(DispContext* ctx, MUINT32 uiOutput);
void LL_ResetLinkI2c(DispContext* ctx, MUINT32 uiOutput);
void LL_StartLinkI2c(DispContext* ctx, MUINT32 uiOutput);

// ---- hot plug
// Escape 5: one 32-bit output number.
void NotifyHPDEvent(DispContext* ctx, const MUINT32* puiInput, MUINT32 uiInputSize);
void LLDP_HI(DispContext* ctx, DispLinkRecord* link, MUINT32 uiOutput);
