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

// Load sensing and console tests of the primary family.
void LL_PrimarySenseLoad(DispContext* ctx, MUINT32 uiOutput, MUINT32 uiParameter, MUINT32* puiOut);
void LL_PrimaryDacActive(DispContext* ctx, MUINT32 uiOutput, MUINT32* puiOut);
void LL_PrimaryConsoleActive(DispContext* ctx, MUINT32* puiOut);
void LL_SenseEncoderLoad(DispContext* ctx, MUINT32 uiBus, MUINT32* puiOut);
// The primary family's initialisation steps: 1 when the memory is up.
MUINT32 LL_PrimaryInitSteps(DispContext* ctx);

// The display processor's firmware version read: 0 on a failed read.
MUINT32 LL_ReadProcessorVersion(DispContext* ctx, MUINT32 uiProcessor, MUINT32* puiVersion);
