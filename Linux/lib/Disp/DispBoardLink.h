// Boards linked in one system: each board has a link device, and one board
// carries the board-link controller, an I2C device that selects and
// write-protects the boards' configuration EEPROMs, reports a link
// identifier and a manufacturing date and sets the boards' synchronisation
// mode. A board finds the library instance that carries the controller, and
// another board's buses, through the client-context enumeration of the host
// process. The board-link record is table kind 26.
//
// Missing records, controllers or buses make the operations answer 0 without
// a status code; a failed transfer ends them with its result.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

struct DispControllerRecord;

enum : MUINT32 {
    DISP_CLIENT_SYNC = 0,  // client-context kinds of the enumeration
    DISP_CLIENT_BUSES = 1,
    // Controller registers.
    DISP_LINK_ID = 0x08,
    DISP_LINK_DATE = 0x16,            // bits 4-7 year - 2000, bits 0-3 month
    DISP_LINK_DAY = 0x17,             // two BCD digits
    DISP_LINK_EEPROM_SELECT = 0xFC,   // bit n selects board n's EEPROM
    DISP_LINK_EEPROM_CONTROL = 0xFD,  // bit 7 write enable, bits 0-3 per board
    DISP_LINK_SYNC = 0xFF,            // bits 6-7 status, bits 0-2 mode
    // Link-device registers.
    DISP_LINK_VERSION = 0x00,  // bits 4-7 major, 0-3 minor
    DISP_LINK_REVISION = 0x01,
    DISP_LINK_CONTROL = 0x100,
    // The boards' EEPROMs behind the controller.
    DISP_LINK_EEPROM_ADDRESS = 0xA0,
    DISP_LINK_EEPROM_SIZE = 256,
    DISP_LINK_EEPROM_PIECE = 16,
    DISP_LINK_DATE_FEATURES = 0x07DB0617,  // 2011-06-23: the first date with the features
    // Option blocks (128 bytes of tagged entries).
    DISP_OPTION_BLOCK_SIZE = 128,
    DISP_OPTION_MARKER = 0x3698,
    DISP_OPTION_LEGACY = 0x2CB9,
};

DispControllerRecord* LL_GetBoardLink(DispContext* ctx);
// 1 when the client-context enumeration lists the context.
MUINT32 LL_IsClientContext(DispContext* ctx, const void* pvContext);
// The board-link features a board has (DispBoardLinkFeature), 0 without the record.
MUINT32 LL_BoardLinkHas(DispContext* ctx, MUINT32 uiFeature);

// One transfer with a serial EEPROM at another device address on a bus
// record's lines.
MUINT32 LL_BitBangTransfer(DispContext* ctx, MUINT32 uiBus, MUINT32 uiAddress, MUINT32 uiOffset, MUINT8* pucBuffer,
                           MUINT32 uiLength, MUINT32 bRead);

MUINT32 LL_FindBoardBus(DispContext* ctx, MUINT32 uiBoard, MUINT32 uiBusKind, DispContext** ppContext, MUINT32* puiBus);
MUINT32 LL_FindLinkController(DispContext* ctx, MUINT32* puiBus, DispContext** ppContext);
void LL_DetectBoardLink(DispContext* ctx);
MUINT32 LL_ReadBoardLinkVersion(DispContext* ctx, MUINT32* puiMajor, MUINT32* puiMinor, MUINT32* puiRevision);
MUINT32 LL_ReadBoardLinkDate(DispContext* ctx, MUINT32* puiYear, MUINT32* puiMonth, MUINT32* puiDay,
                             MUINT32* puiPacked);
MUINT32 LL_BoardEepromRead(DispContext* ctx, MUINT32 uiBoard, MUINT8* pucBuffer, MUINT32 uiLength);
MUINT32 LL_BoardEepromWrite(DispContext* ctx, MUINT32 uiBoard, MUINT8* pucBuffer, MUINT32 uiLength);
MUINT32 LL_BoardEepromAccess(DispContext* ctx, MUINT32 uiBoard, MUINT8* pucBuffer, MUINT32 uiLength, MUINT32 bWrite);
MUINT32 LL_GetBoardLinkId(DispContext* ctx, MUINT8* pucId);
MUINT32 LL_GetBoardLinkSetting(DispContext* ctx);
MUINT32 LL_PulseBoardLine(DispContext* ctx, MUINT32 uiLine, MUINT32 uiMicroseconds);
MUINT32 LL_SetBoardLinkBit(DispContext* ctx, MUINT32 uiBit, MUINT32 bOn);
MUINT32 LL_ClearBoardLinkSync(DispContext* ctx);
MUINT32 LL_ApplyBoardSync(DispContext* ctx);
void LL_SetupBoardLinkTiming(DispContext* ctx);

// Searches of a 128-byte option block: the offset of the (n+1)-th entry of a
// kind, and the first run of uiSize free bytes (4-128); -1 when none.
MINT32 LL_FindOptionBlock(const MUINT8* pucBlock, MUINT32 uiKind, MUINT32 n);
MINT32 LL_FindOptionGap(const MUINT8* pucBlock, MUINT32 uiSize);
