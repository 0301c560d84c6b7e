// The display library's command door: LL_Escape runs one command on an input
// buffer and an optional reply buffer, each with its size. The display
// engine uses code 4 (whether DisplayPort monitoring is needed) and code 5
// (a hot-plug event of an output); the other codes serve callers outside the
// library. A buffer is read or written only when its size is the command's.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

enum DispEscapeCode : MUINT32 {
    DISP_ESC_LINE_ENABLE = 1,
    DISP_ESC_LINE = 2,
    DISP_ESC_LINE_TOGGLE = 3,
    DISP_ESC_CONNECTOR = 4,
    DISP_ESC_HOT_PLUG = 5,
    DISP_ESC_RESET_HMC = 6,
    DISP_ESC_RESTART_TIMING = 7,
    DISP_ESC_BLANK = 8,
    DISP_ESC_CONNECTOR5 = 9,
    DISP_ESC_CONNECTOR6 = 10,
    DISP_ESC_HMC_STATUS = 11,
    DISP_ESC_EEPROM_READ = 12,
    DISP_ESC_LINK_TIMING = 13,
    DISP_ESC_EEPROM_WRITE = 14,
    DISP_ESC_MONITOR = 15,
    DISP_ESC_OVERRIDE = 16,
    DISP_ESC_LINK_ID = 17,
    DISP_ESC_LINK_SETTING = 18,
    DISP_ESC_EVENT_SUMMARY = 19,
    DISP_ESC_EVENT_UPDATE = 20,
    DISP_ESC_LINE_PULSE = 21,
    DISP_ESC_CODES = 22,
};

// Code 7: the two boards whose timing generators restart together.
struct DispEscapeContexts {
    DispContext* poFirst;
    DispContext* poSecond;
};
static_assert(sizeof(DispEscapeContexts) == 16);

// Codes 12 and 14: a board's EEPROM through the board-link controller.
struct DispEscapeEeprom {
    MUINT32 uiBoard;
    MUINT32 uiLength;  // at most the EEPROM's 256 bytes
    MUINT8* pucBuffer;
};
static_assert(sizeof(DispEscapeEeprom) == 16);

// Code 15: input {output, kind 1-3}; the reply below.
struct DispEscapeMonitorQuery {
    MUINT32 uiOutput, uiKind;
};
static_assert(sizeof(DispEscapeMonitorQuery) == 8);
struct DispEscapeMonitorReply {
    MUINT32 uiStatus;  // 0 unknown, 1 nothing, 2 a display without EDID, 3 an EDID, 4 absent
    MUINT32 uiSize;    // in: the caller's data buffer size; out: the EDID length
    MUINT8* pucData;   // the caller's data buffer, or null
    MUINT32 uiWord3;
    MUINT32 uiPresent;  // the monitor word
    MUINT32 uiDigital;  // the class code of the display class
    MUINT32 uiClass;
    MUINT32 uiValid;
};
static_assert(sizeof(DispEscapeMonitorReply) == 40);

// Code 16: input; the reply is {code, state, result}.
struct DispEscapeOverride {
    MUINT32 uiOutput, uiKind, uiAction, uiSetting, uiDataSize;
    const MUINT8* pucData;
    MUINT32 uiUnused;
};
static_assert(sizeof(DispEscapeOverride) == 40);

MUINT32 LL_Escape(DispContext* ctx, MUINT32 uiCode, const void* pvInput, MUINT32 uiInputSize, void* pvReply,
                  MUINT32 uiReplySize);
