// The transmitter links of a connector: a connector reaches its monitor
// through up to three link records (primary, second DVI link for dual link,
// TV link). This module chooses and programs them for a CRTC timing and
// switches them off, handles the TV/DVI encoder's hot-plug interrupt, and
// answers the small connector queries of the library interface.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

struct DispLinkRecord;

// Programs the links of a slot's connector for a timing that output uiOutput
// carries; uiSetting is handed to the DVI transmitters.
void LL_ProgramConnectorLinks(DispContext* ctx, MUINT32 uiSlot, const DispCrtcTiming* timing, MUINT32 uiSetting,
                              MUINT32 uiOutput);
void LL_DisableConnectorLinks(DispContext* ctx, MUINT32 uiSlot);
// A DVI transmitter link programmed for the timing the output carries.
void LL_DviProgramLink(DispContext* ctx, DispLinkRecord* link, MUINT32 uiOutput, const DispCrtcTiming* timing,
                       MUINT32 bDualLink);
void LLCHR_HI(DispContext* ctx, DispLinkRecord* link, MUINT32 uiOutput);
// The secondary family's digital outputs: the connector's links programmed
// for the mode, and its external link powered.
void LL_TransmitterSyncSetup(DispContext* ctx, MUINT32 uiOutput, const DispCrtcTiming* mode);
void LL_TransmitterEnable(DispContext* ctx, MUINT32 uiOutput);

// Entries (each clears the status and returns it).
// Bit 0: the output has a DAC or a TV link; bit 1: a primary link.
MUINT32 LL_GetConnectorLinkMask(DispContext* ctx, MUINT32 uiOutput, MUINT32* puiMask);
MUINT32 LL_GetOutputMonitorWord(DispContext* ctx, MUINT32 uiOutput, MUINT32* puiValue);
MUINT32 LL_SetConnectorSetting(DispContext* ctx, MUINT32 uiOutput, MUINT32 uiValue);
// Width, height, refresh (Hz), 1, 2 interlaced / 1 progressive, format.
MUINT32 LL_GetOutputMode(DispContext* ctx, MUINT32 uiOutput, MUINT32 auiMode[6]);
