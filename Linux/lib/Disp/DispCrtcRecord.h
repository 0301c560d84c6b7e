// CRTC records: one display configuration of the whole board (what every
// output slot shows, with which timing, from which frame buffer). A small
// pool of them: one is current (what the hardware shows), one previous, and
// a free one can be reserved, filled and committed. Committing compares the
// reserved configuration with the current one slot by slot, switches off
// what goes away, reprograms only what changed, synchronises heads that share
// a timing and swaps the roles of the records.
//
// Each byte field of a record names a record of its sub-table, 255 for none.
// Entry operations clear the status word and return it.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

enum : MUINT8 {
    DISP_CRTC_FREE = 255,
    DISP_CRTC_CURRENT = 1,
    DISP_CRTC_PREVIOUS = 2,
    DISP_CRTC_RESERVED = 3,
    DISP_CRTC_NONE = 255,
};

struct DispCrtcRecord {
    MUINT32 uiId;
    MUINT8 aucScanout[4];  // scan-out records (kind 5), sources 0-3
    MUINT8 aucHead[4];     // head activity records (kind 4), heads 0-3
    MUINT8 aucTiming[4];   // CRTC timing records (kind 3), timings 0-3
    MUINT8 aucRouting[4];  // routing and viewport records (kinds 7 and 6), slots 0-3
    MUINT8 ucState;
    MUINT8 aucUnused[3];
};
static_assert(sizeof(DispCrtcRecord) == 24);

// Frame buffer of one source (kind 5).
struct DispScanout {
    MUINT32 uiWidth, uiHeight;
    MUINT32 uiAddress;
    MUINT32 uiPitch;   // pixels; 14 bits reach the hardware
    MUINT32 uiFormat;  // 1, 3, 5, 6, 9, 10, 11 or 12
    MUINT32 uiWord5;
};
static_assert(sizeof(DispScanout) == 24);

// Shown area of one slot inside its frame buffer (kind 6).
struct DispViewport {
    MUINT32 uiX, uiY, uiWidth, uiHeight;
    MUINT32 uiOffset;  // extra address offset
};
static_assert(sizeof(DispViewport) == 20);

// Routing of one slot (kind 7).
enum : MUINT8 {
    DISP_ROUTE_NORMAL = 0,
    DISP_ROUTE_REPROGRAM = 1,
    DISP_ROUTE_DISABLED = 2,
};
struct DispRouting {
    MUINT8 ucSource;  // scan-out record shown; 255 the slot is off
    MUINT8 ucHead;    // 255 when off
    MUINT8 ucTiming;
    MUINT8 ucState;
};
static_assert(sizeof(DispRouting) == 4);

// Activity of one head (kind 4).
struct DispHeadActivity {
    MUINT32 uiUnused;
    MUINT32 uiActive;
};
static_assert(sizeof(DispHeadActivity) == 8);

// Per-head bandwidth words (kind 13, the head state record of the topology).
struct DispBandwidth {
    MUINT32 auiWord[4];
};
static_assert(sizeof(DispBandwidth) == 16);

// The first of the property-0 CRTC records with the identifier; code 14 and
// null when none has it.
DispCrtcRecord* LL_FindCrtcRecord(DispContext* ctx, MUINT32 uiId);
// Sub-records of a record; null when the record names none.
DispScanout* LL_GetScanout(DispContext* ctx, const DispCrtcRecord* rec, MUINT32 uiSource);
DispViewport* LL_GetViewport(DispContext* ctx, const DispCrtcRecord* rec, MUINT32 uiSlot);
DispRouting* LL_GetRouting(DispContext* ctx, const DispCrtcRecord* rec, MUINT32 uiSlot);
DispHeadActivity* LL_GetHeadActivity(DispContext* ctx, const DispCrtcRecord* rec, MUINT32 uiHead);
DispCrtcTiming* LL_GetTimingRecord(DispContext* ctx, const DispCrtcRecord* rec, MUINT32 uiTiming);
DispBandwidth* LL_GetBandwidth(DispContext* ctx);
// The current record, and the timing of an output slot in it; null, without
// a status code, when there is no current record or the slot has no timing.
DispCrtcRecord* LL_FindCurrentRecord(DispContext* ctx);
DispCrtcTiming* LL_FindCurrentSlotTiming(DispContext* ctx, MUINT32 uiSlot);

// Pool and state.
void LL_CreateCrtcRecords(DispContext* ctx);
MUINT32 LL_GetCurrentCrtcId(DispContext* ctx, MUINT32* puiId);
MUINT32 LL_GetPreviousCrtcId(DispContext* ctx, MUINT32* puiId);
MUINT32 LL_ReserveCrtc(DispContext* ctx, MUINT32* puiId);
void LL_ResetCrtcRecord(DispContext* ctx, MUINT32 uiId);
MUINT32 LL_ReleaseCrtc(DispContext* ctx, MUINT32 uiId);
MUINT32 LL_CopyCrtcRecord(DispContext* ctx, MUINT32 uiFromId, MUINT32 uiToId);
MUINT32 LL_CommitCrtc(DispContext* ctx, MUINT32 uiId);
MUINT32 LL_RequestBoardInit(DispContext* ctx);
// Sets the board-initialised flag: the display is taken as initialised.
MUINT32 LL_MarkHardwareInitialised(DispContext* ctx);

// Filling a reserved record.
MUINT32 LL_SetScanoutSize(DispContext* ctx, MUINT32 uiId, MUINT32 uiSource, MUINT32 uiWidth, MUINT32 uiHeight);
MUINT32 LL_SetScanoutAddress(DispContext* ctx, MUINT32 uiId, MUINT32 uiSource, MUINT32 uiAddress);
MUINT32 LL_SetScanoutPitch(DispContext* ctx, MUINT32 uiId, MUINT32 uiSource, MUINT32 uiPitch);
MUINT32 LL_SetScanoutFormat(DispContext* ctx, MUINT32 uiId, MUINT32 uiSource, MUINT32 uiFormat);
MUINT32 LL_SetScanoutWord5(DispContext* ctx, MUINT32 uiId, MUINT32 uiSource, MUINT32 uiValue);
MUINT32 LL_SetViewport(DispContext* ctx, MUINT32 uiId, MUINT32 uiSlot, MUINT32 uiX, MUINT32 uiY, MUINT32 uiWidth,
                       MUINT32 uiHeight);
MUINT32 LL_SetTimingScale(DispContext* ctx, MUINT32 uiId, MUINT32 uiTiming, MUINT32 uiHorizontal, MUINT32 uiVertical);
MUINT32 LL_RouteOutputs(DispContext* ctx, MUINT32 uiId, const MUINT32* puiSources, const MUINT32* puiSlots, MUINT32 n);

// Queries.
MUINT32 LL_GetOutputRouting(DispContext* ctx, MUINT32 uiId, MUINT32 uiSlot, MUINT32* puiWidth, MUINT32* puiHeight,
                            MUINT32* puiFormat, MUINT32* puiValid);
MUINT32 LL_GetViewportOffset(DispContext* ctx, MUINT32 uiSlot, MUINT32* puiOffset);
MUINT32 LL_GetConnectorPresence(DispContext* ctx, MUINT32* puiCount, MUINT32* puiFlags, MUINT32 n);
MUINT32 LL_GetConnectorType(DispContext* ctx, MUINT32 uiSlot, MUINT32* puiType);
MUINT32 LL_FindSlotBySource(DispContext* ctx, const DispCrtcRecord* rec, MUINT32 uiSource, MUINT32 n, MUINT32* puiSlot);
MUINT32 LL_CheckOutputMode(DispContext* ctx, MUINT32 uiId, MUINT32 uiMode, MUINT32* puiOut);

// Operations on the current record.
MUINT32 LL_SetOutputPower(DispContext* ctx, MUINT32 uiSlot, MUINT32 bOn);
MUINT32 LL_DisableOutput(DispContext* ctx, MUINT32 uiSlot);
MUINT32 LL_SetDisplayAddress(DispContext* ctx, MUINT32 uiSlot, MUINT32 uiAddress);
MUINT32 LL_SetOutputEnable(DispContext* ctx, MUINT32 uiSlot, MUINT32 bOn);
// Loads a gamma record of kind 0 into the head's lookup table.
MUINT32 LL_LoadGamma(DispContext* ctx, const void* pvGamma, MUINT32 uiHead);
MUINT32 LL_ReturnToVga(DispContext* ctx);
// Native mode when the board is initialised, else the board initialisation.
MUINT32 LL_PrepareDisplay(DispContext* ctx);
// Marks one head's routing for reprogramming at the next commit.
MUINT32 LL_ReapplyHead(DispContext* ctx, MUINT32 uiHead);
