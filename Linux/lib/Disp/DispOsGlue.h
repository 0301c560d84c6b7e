// The display library's operating-system glue: the only way the library
// reaches registers, the frame-buffer aperture, PCI configuration space, time
// and the operating system. Each hook takes the glue record that the context
// names and answers 0 for success; register hooks answer -1 for a space other
// than 0 (register aperture) and 1 (frame-buffer aperture).
//
// The display manager embeds the glue record and fills it: the board's
// operating-system services and its per-head force-DVI words. A board that is
// absent (no services) reads as all ones and drops writes.
#pragma once

#include "core/runtime/MTypes.h"

class IOsServices;

// An observer of the library's diagnostics: routine, message and two values.
typedef void (*LLOS_ReportFn)(void* pvUser, const char* pszRoutine, const char* pszWhat, MUINT32 a, MUINT32 b);

struct LLOSGlue {
    IOsServices* poBoard = nullptr;         // register, memory and configuration access
    void (*pfnDelayUs)(MUINT32) = nullptr;  // busy wait; null: wait on the system clock
    MUINT32 auiForceDvi[4] = {0, 0, 0, 0};  // per head: 0 none, 1 or 2 forced
    // Diagnostics are dropped on this platform unless an observer is set (a
    // tool or a test that watches training and hot plug).
    LLOS_ReportFn pfnReport = nullptr;
    void* pvReportUser = nullptr;
};

enum : MUINT32 {
    LLOS_SPACE_REGISTERS = 0,
    LLOS_SPACE_FRAMEBUFFER = 1,
};

MINT32 LLOS_ReadReg8(LLOSGlue* glue, MUINT32 uiSpace, MUINT32 uiOffset, MUINT8* pucValue);
MINT32 LLOS_ReadReg32(LLOSGlue* glue, MUINT32 uiSpace, MUINT32 uiOffset, MUINT32* puiValue);
MINT32 LLOS_WriteReg8(LLOSGlue* glue, MUINT32 uiSpace, MUINT32 uiOffset, const MUINT8* pucValue);
MINT32 LLOS_WriteReg32(LLOSGlue* glue, MUINT32 uiSpace, MUINT32 uiOffset, const MUINT32* puiValue);
MINT32 LLOS_ReadConfig8(LLOSGlue* glue, MUINT32 uiOffset, MUINT8* pucValue);
MINT32 LLOS_ReadConfig32(LLOSGlue* glue, MUINT32 uiOffset, MUINT32* puiValue);
MINT32 LLOS_WriteConfig8(LLOSGlue* glue, MUINT32 uiOffset, const MUINT8* pucValue);
MINT32 LLOS_WriteConfig32(LLOSGlue* glue, MUINT32 uiOffset, const MUINT32* puiValue);
MINT32 LLOS_Delay(LLOSGlue* glue, MUINT32 uiMicroseconds);

// Hooks that have nothing to do on this platform: each answers 0.
MINT32 LLOS_ReturnSuccess(LLOSGlue* glue);
MINT32 LLOS_ReportError(LLOSGlue* glue, const char* pszWhere, const char* pszWhat, MUINT32 uiLine, MUINT32 uiCode);
MINT32 LLOS_DebugBreak(LLOSGlue* glue);
MINT32 LLOS_NotifyEvent(LLOSGlue* glue, MUINT32 uiEvent);
MINT32 LLOS_NotifyEdid(LLOSGlue* glue, MUINT32 uiOutput, const void* pvMonitorState, MUINT32 uiLength);
MINT32 LLOS_NotifyDisplayPort(LLOSGlue* glue, MUINT32 uiOutput);
// Offers the OS an override of a connector position's monitor data.
MINT32 LLOS_OverrideMonitor(LLOSGlue* glue, MUINT32 uiPosition, const void* pvData, MUINT32 uiSize, MUINT32 uiFlags);
// Offers the OS the chance to supply DDC data; nothing is supplied.
MINT32 LLOS_ReadDdc(LLOSGlue* glue, MUINT32 uiSelector, void* pvBuffer, MUINT32 uiLength, MUINT32* puiRequested);
// Asks for an EDID override; the out value is set to 0 (none).
MINT32 LLOS_ReadEdidOverride(LLOSGlue* glue, MUINT32 uiA, MUINT32 uiB, MUINT32 uiC, MUINT32* puiOut);
// The OS service word; never consulted on this platform.
MINT32 LLOS_GetServiceWord(LLOSGlue* glue);
// Head 0-3 forced to DVI: stores 1 or 2; 0 for a word of 0 or a head above 3;
// other words leave *puiOut unchanged.
MINT32 LLOS_QueryForceDvi(LLOSGlue* glue, MUINT32 uiHead, MUINT32 uiIgnored, MUINT32* puiOut);
// The processor address of the opened video-memory window: none on this
// platform (out stays 0).
MINT32 LLOS_GetWindowAddress(LLOSGlue* glue, MUINT64* pullAddress);

// The client-service function of the host process that enumerates the
// display-library contexts of all boards, looked up by name at run time.
// Signature: (glue record, kind, index, out context) -> 0 when found.
typedef MINT32 (*LLOS_EnumContextFn)(LLOSGlue* glue, MUINT32 uiKind, MUINT32 uiIndex, void** ppvContext);
LLOS_EnumContextFn LLOS_ResolveEnumContext();
