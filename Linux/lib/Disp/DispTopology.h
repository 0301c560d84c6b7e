// The board's display topology, built once at bring-up from the BIOS data:
// which of the four connectors exist, which DAC, encoder, link and external
// display processor serve each, the link records of the transmitters, the
// board controller, and one monitor state record per output (with working
// copies used during detection). Outputs 0-3 reach their connector and live
// monitor state through the connector order record.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

enum : MUINT8 { DISP_NONE8 = 255 };

// Connector record (record kind 8).
struct DispConnector {
    MUINT8 ucHead;
    MUINT8 ucAux1;
    MUINT8 ucClockSelect;  // clock select of the head's output control (CRTC programming)
    MUINT8 ucDac;
    MUINT8 ucEncoder;
    MUINT8 ucSecondEncoder;
    MUINT8 ucProcessor;
    MUINT8 ucLink;
    MUINT8 ucSecondLink;
    MUINT8 ucAnalogLink;
    MUINT8 aucUnread[2];
    MUINT32 uiEnabled;
    MUINT32 uiOff;
    MUINT32 uiLettered;
    MUINT32 uiSignalChosen;    // 1 analog, 2 digital, 3 forced output
    MUINT32 uiSignalInEffect;  // as above, 4 fixed output
    MUINT32 auiUnread[2];
    MUINT32 uiOn;
    MUINT32 uiBitsPerComponent;
    MUINT32 uiBlank;  // blank request: DAC and transmitter stay blanked
};
static_assert(sizeof(DispConnector) == 52);
static_assert(offsetof(DispConnector, uiSignalChosen) == 24);

enum DispLinkKind : MUINT32 {
    DISP_LINK_ENCODER = 0,  // external TV/DVI encoder
    DISP_LINK_TMDS = 1,
    DISP_LINK_DP = 2,
    DISP_LINK_LANES = 3,
};

// Link record (record kind 10).
struct DispLinkRecord {
    MUINT32 uiBus;
    MUINT32 uiLinkKind;
    MUINT32 uiEntryType;
    MUINT32 uiKindIndex;  // the bus kind index; an encoder link's variant
    MUINT32 uiWord4;
    MUINT32 uiMaxClock;  // kHz; a DisplayPort link's limit after each hot plug
    MUINT32 uiSecondClock;
    MUINT8 ucCode;
    MUINT8 ucDigitalConnector;  // 1 + the output slot whose timing the link carries
    MUINT8 ucAnalogConnector;
    MUINT8 ucLaneA;  // serial-digital links: the serializer index
    MUINT8 ucLaneB;  // serial-digital links: the link rate code
    MUINT8 aucKept[3];
    MUINT32 uiAuxBus;     // DisplayPort: the transmitter's second register page
    MUINT32 uiThirdBus;   // DisplayPort: its third register page
    MUINT32 uiLinkState;  // DisplayPort: 1 trained or awaited, 2 link configured
    MUINT32 uiDdcTaken;   // DisplayPort: the DDC lines were taken from the controller
};
static_assert(sizeof(DispLinkRecord) == 52);
static_assert(offsetof(DispLinkRecord, uiMaxClock) == 20 && offsetof(DispLinkRecord, ucDigitalConnector) == 29);
static_assert(offsetof(DispLinkRecord, ucLaneA) == 31 && offsetof(DispLinkRecord, uiAuxBus) == 36);
static_assert(offsetof(DispLinkRecord, uiLinkState) == 44 && offsetof(DispLinkRecord, uiDdcTaken) == 48);

// Display processor record (record kind 11).
struct DispProcessorRecord {
    MUINT32 uiBus;
    MUINT32 uiKind;
    MUINT32 uiKindIndex;  // 255: unusable
    MUINT32 uiWord3;
    MUINT32 uiFirmware;  // major << 16 | minor << 8 | build
    MUINT32 auiWords[2];
    MUINT8 ucCode;
    MUINT8 ucConnectorCodeA;
    MUINT8 ucConnectorCodeB;
    MUINT8 ucByte;
    MUINT32 auiLines[2];
};
static_assert(sizeof(DispProcessorRecord) == 40);

// Per-head processor record (record kind 22).
struct DispHeadProcessor {
    MUINT32 auiStripe[5];
    MUINT32 uiFrame;
    MUINT32 auiLineOffset[2];
    MUINT32 uiPacking10;
    MUINT32 uiReported;
    MUINT32 uiTableLoaded;
    MUINT32 uiTableEnabled;
};
static_assert(sizeof(DispHeadProcessor) == 48);

// Board-link record (record kind 26): the board's own link device and the
// board-link controller that selects the boards' EEPROMs and sets their
// synchronisation mode.
enum DispBoardLinkFeature : MUINT32 {
    DISP_LINK_FEATURE_EEPROM = 0,  // EEPROM access through the controller
    DISP_LINK_FEATURE_PULSE = 1,   // line pulses and EEPROM write enable
    DISP_LINK_FEATURE_ID = 2,      // the link identifier
    DISP_LINK_FEATURE_SYNC = 3,    // synchronisation
};
struct DispControllerRecord {
    MUINT32 uiBus;            // bus of the board's own link device
    MUINT32 uiKind;           // device kind 13 or 28
    MUINT32 uiControllerBus;  // bus of the controller on this board; all ones: not on this board
    MUINT32 uiControllerBusKind;
    MUINT32 uiFirmwareValue;            // the manufacturing date: year << 16 | month << 8 | day
    MUINT16 usVersion28;                // year
    MUINT8 ucVersion28A, ucVersion28B;  // month, day
    MUINT8 aucVersion13[3];             // device version: major, minor, revision
    MUINT8 ucByte;
    MUINT32 uiWord;
    MUINT32 auiCapability[4];  // DispBoardLinkFeature, set together
    MUINT32 uiSyncCached;      // uiSyncValue holds the controller's synchronisation register
    MUINT32 uiSyncMode4;       // synchronisation mode 4 in force
    MUINT32 uiSyncValue;
};
static_assert(sizeof(DispControllerRecord) == 60);
static_assert(offsetof(DispControllerRecord, usVersion28) == 20 && offsetof(DispControllerRecord, aucVersion13) == 24);
static_assert(offsetof(DispControllerRecord, auiCapability) == 32 && offsetof(DispControllerRecord, uiSyncValue) == 56);

// Monitor state record (record kind 16; 0-3 live, 4-7 working copies).
struct DispMonitorState {
    MUINT8 aucEdid[256];
    MUINT32 uiEdidLength;
    MUINT32 uiEdidValid;
    MINT32 iDdcBus;  // -1 none
    MUINT32 uiLoadSensed;
    MUINT32 uiFixedDisplay;
    MUINT32 uiPresent;
    MUINT32 uiModeListSource;  // 6 fallback only, 7 a list was built
    MUINT32 uiForcedKind;      // 0 none, 1 digital, 2 analog
    MINT32 iFormatCode;
    MUINT32 uiClass;
    MINT32 iDisplayType;
    MUINT32 uiHotPlugPending;
    MUINT32 uiOsResult;
    MUINT32 uiOsEdid;
    MUINT32 uiLinkState;
};
static_assert(sizeof(DispMonitorState) == 316);
static_assert(offsetof(DispMonitorState, uiLinkState) == 312);

// Transmitter slot table (record kind 25).
struct DispTmdsSlot {
    MUINT32 uiBus;
    MUINT32 uiActive;
    MUINT8 aucMode[8];
};
struct DispTmdsSlots {
    DispTmdsSlot aSlot[4];
};
static_assert(sizeof(DispTmdsSlots) == 64);

// EEPROM event record (record kind 27).
struct DispEventRecord {
    MUINT32 uiValid;
    MINT32 iBus;
    MINT32 iOffset;
    MUINT32 uiFound;
    MUINT8 aucBlock[12];
};
static_assert(sizeof(DispEventRecord) == 28);

struct DispHeadState {
    MUINT32 auiHead[4];
};
static_assert(sizeof(DispHeadState) == 16);

void LL_BuildTopologyTables(DispContext* ctx);
void LL_CompleteConnectors(DispContext* ctx);
void LL_MapConnectorCodes(DispContext* ctx);
DispConnector* LL_SetSecondaryConnectors(DispContext* ctx);
MUINT32 LL_FindLinkByCode(DispContext* ctx, MUINT32 uiCode, MUINT32 uiConnector, MUINT32 uiMode);
MUINT32 LL_FindDisplayProcessor(DispContext* ctx, MUINT32 a, MUINT32 b, MUINT32 e);

// Lookups (null, without a status code, when the record is missing).
MUINT8* LL_GetConnectorOrder(DispContext* ctx);
DispConnector* LL_GetConnectorRecord(DispContext* ctx, MUINT32 uiIndex);
DispConnector* LL_GetConnector(DispContext* ctx, MUINT32 uiOutput);        // through the order record
DispMonitorState* LL_GetMonitorState(DispContext* ctx, MUINT32 uiOutput);  // the live record
DispMonitorState* LL_GetMonitorRecord(DispContext* ctx, MUINT32 uiIndex);
DispLinkRecord* LL_GetLink(DispContext* ctx, MUINT32 uiIndex);
DispProcessorRecord* LL_GetProcessor(DispContext* ctx, MUINT32 uiIndex);
DispControllerRecord* LL_GetController(DispContext* ctx);
