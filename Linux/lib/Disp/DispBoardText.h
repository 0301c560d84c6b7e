// The board's identity in the shared data: the identification fields of a
// board outside the primary family (from its BIOS data), the firmware version
// of the display processor or board-link device appended to the version
// text, and the event record that the board-link code keeps in the board
// EEPROM.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

struct DispEventRecord;

enum : MUINT32 {
    DISP_EVENT_BLOCK_KIND = 2,
    DISP_EVENT_BLOCK_LENGTH = 12,
    DISP_EVENT_EEPROM_FIRST = 128,  // the EEPROM's upper half holds the tagged blocks
};

void LL_ReadSecondaryBoardInfo(DispContext* ctx);
void LL_AppendFirmwareText(DispContext* ctx);
void LL_AppendFirmwareTextPrimary(DispContext* ctx);
// 1, or 0 for a null context or record.
MUINT32 LL_LoadEepromEventRecord(DispContext* ctx, DispEventRecord* rec);
