// The DisplayPort links, the board-link controller and the load-sensing and
// console tests, as far as monitor detection, the I2C engine and the topology
// builder call them. Until those links are driven these answer as a board
// without DisplayPort sinks, without a board controller and without load on
// any output: links report no sink, load sensing finds nothing, the primary
// family's initialisation steps succeed.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

struct DispLinkRecord;

// DisplayPort links.
MUINT32 LLDP_Reinitialize(DispContext* ctx, DispLinkRecord* link, MUINT32 uiOutput);
MUINT32 LL_LinkStatusTest(DispContext* ctx, DispLinkRecord* link);
MUINT32 LL_GetLinkMaxClock(DispContext* ctx, DispLinkRecord* link);
MUINT32 LL_ClaimLinkI2c(DispContext* ctx, MUINT32 uiBus);
MUINT32 LL_ReleaseLinkI2c(DispContext* ctx, MUINT32 uiBus);
MUINT32 LL_TestLinkLines(DispContext* ctx, MUINT32 uiOutput);
void LL_ResetLinkI2c(DispContext* ctx, MUINT32 uiOutput);
void LL_StartLinkI2c(DispContext* ctx, MUINT32 uiOutput);
MUINT32 LL_SetupOutputLink(DispContext* ctx, MUINT32 uiOutput);
// Sink type of the output's DisplayPort link (0 without one; -1, 3, 4, 5 by
// the raw type) and its sink value (0-4).
MUINT32 LL_GetSinkType(DispContext* ctx, MUINT32 uiOutput);
MUINT32 LL_GetSinkValue(DispContext* ctx, MUINT32 uiOutput);

// The board controller.
MUINT32 LL_ControllerSetupBus(DispContext* ctx);
MUINT32 LL_ControllerReadVersion(DispContext* ctx);
MUINT32 LL_ControllerFinishSetup(DispContext* ctx);
MUINT32 LL_ControllerSetResetBit(DispContext* ctx, MUINT32 uiOutput, MUINT32 uiLevel);
MUINT32 LL_BoardControllerPresent(DispContext* ctx, MUINT32* puiVersion, MUINT32* puiDifference);

// Load sensing of an external encoder's analog output.
void LL_SenseEncoderLoad(DispContext* ctx, MUINT32 uiBus, MUINT32* puiOut);

// Transmitter links of a connector (TV, DVI and serial-digital encoders),
// the DisplayPort transmitter's power and retraining, the transmitter
// devices, the board-link synchronisation and the escape commands. Until
// those are driven: links are programmed and switched off by the on-chip
// transmitters alone, no device asks for extra timing words, escapes answer
// that no DisplayPort monitoring is needed.
void LL_ProgramConnectorLinks(DispContext* ctx, MUINT32 uiSlot, const DispCrtcTiming* timing, MUINT32 uiSetting,
                              MUINT32 uiOutput);
void LL_DisableConnectorLinks(DispContext* ctx, MUINT32 uiSlot);
void LL_DpRetrainOutput(DispContext* ctx, MUINT32 uiSlot);
// The digital link set-up and enable of a connector's transmitter.
void LL_TransmitterSyncSetup(DispContext* ctx, MUINT32 uiOutput, const DispCrtcTiming* mode);
void LL_TransmitterEnable(DispContext* ctx, MUINT32 uiOutput);
MUINT32 LL_SetOutputLinkPower(DispContext* ctx, MUINT32 uiSlot, MUINT32 bOn);
// Transmitter device (record kind 11) operations: 0 or a code.
MUINT32 LL_SetTransmitterDevicePower(DispContext* ctx, MUINT32 uiDevice, MUINT32 bOn);
MUINT32 LL_ProgramTransmitterDevice(DispContext* ctx, MUINT32 uiDevice, MUINT32 uiFormat, MUINT32 uiWidth,
                                    MUINT32 uiHeight);
// 1 and a board value when the output's transmitter device wants the extra
// CRTC timing words.
MUINT32 LL_GetOutputDeviceValue(DispContext* ctx, MUINT32 uiOutput, MUINT32* puiValue);
void LL_InitOtherDeviceBios(DispContext* ctx);
void LL_RunFamilyFinalStep(DispContext* ctx);
void LL_ApplyBoardSync(DispContext* ctx);
// The display library's command dispatcher: returns the status.
MUINT32 LL_Escape(DispContext* ctx, MUINT32 uiCode, const void* pvIn, MUINT32 uiInSize, void* pvOut, MUINT32 uiOutSize);

// The display processor's firmware version read: 0 on a failed read.
MUINT32 LL_ReadProcessorVersion(DispContext* ctx, MUINT32 uiProcessor, MUINT32* puiVersion);
