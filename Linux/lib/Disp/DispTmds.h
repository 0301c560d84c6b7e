// External TMDS transmitters: DVI outputs reach their connector through
// transmitter chips on I2C (link records of link kind 1, variant = the kind
// index 2, 3 or 4). This module sets them up for a mode, switches them on and
// off, handles their hot-plug interrupt, drives their reset lines and replays
// the last set-up of a variant-4 transmitter after a reset.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

struct DispLinkRecord;
struct DispTmdsSlot;

MUINT32 LLSIL_IsSilLink(const DispLinkRecord* link);
MUINT32 LLSIL_CreateSlotTable(DispContext* ctx);
DispTmdsSlot* LLSIL_FindSlot(DispContext* ctx, MUINT32 uiBus);
// Pixel clock (kHz) and refresh value of the head's timing; totals.
void LLSIL_SetMode(DispContext* ctx, const DispLinkRecord* link, MUINT32 uiPixelClock, MUINT32 uiRefresh,
                   MUINT32 uiHTotal, MUINT32 uiVTotal, MUINT32 uiDual);
void LLSIL_SetupVariant4(DispContext* ctx, MUINT32 uiBus, const MUINT8 aucMode[8], MUINT32 uiRemember);
void LLSIL_SetPower(DispContext* ctx, const DispLinkRecord* link, MUINT32 uiMode);
void LLSIL_PowerDown(DispContext* ctx, const DispLinkRecord* link);
void LLSIL_HI(DispContext* ctx, const DispLinkRecord* link, MUINT32 uiOutput);
void LLSIL_SetResetLine(DispContext* ctx, MUINT32 uiOutput, MUINT32 uiLevel);
void LLSIL_ResetOutput(DispContext* ctx, MUINT32 uiOutput);
void LLSIL_ResetAll(DispContext* ctx, MUINT32 uiFlag);
void LLSIL_ClearDualBit(DispContext* ctx, const DispLinkRecord* link);
void LLSIL_QueryCapability(DispContext* ctx, const DispLinkRecord* link, MUINT32* puiOut);
