// Register, frame-buffer, configuration-space and delay access of the display
// library. Every wrapper does nothing while a status code or warning is
// pending (LL_NoError is 0) and leaves out values unchanged then; a failing
// glue answer becomes the status code (-1 becomes 0xFFF). The wrappers return
// nothing: callers read the status word.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

void LL_ReadReg32(DispContext* ctx, MUINT32 uiOffset, MUINT32* puiValue);
void LL_WriteReg32(DispContext* ctx, MUINT32 uiOffset, MUINT32 uiValue);
void LL_ReadReg8(DispContext* ctx, MUINT32 uiOffset, MUINT8* pucValue);
void LL_WriteReg8(DispContext* ctx, MUINT32 uiOffset, MUINT8 ucValue);
// Read-modify-write: (value & ~clear) | set; answers the value written.
inline MUINT32 LL_ModifyReg32(DispContext* ctx, MUINT32 uiOffset, MUINT32 uiClear, MUINT32 uiSet) {
    MUINT32 v = 0;
    LL_ReadReg32(ctx, uiOffset, &v);
    v = (v & ~uiClear) | uiSet;
    LL_WriteReg32(ctx, uiOffset, v);
    return v;
}
// An indexed 8-bit register pair (index at port, data at port + 1): the VGA's
// sequencer, CRTC and graphics registers.
inline MUINT8 LL_ReadIndexed8(DispContext* ctx, MUINT32 uiPort, MUINT8 ucIndex) {
    MUINT8 v = 0;
    LL_WriteReg8(ctx, uiPort, ucIndex);
    LL_ReadReg8(ctx, uiPort + 1, &v);
    return v;
}
inline void LL_WriteIndexed8(DispContext* ctx, MUINT32 uiPort, MUINT8 ucIndex, MUINT8 ucValue) {
    LL_WriteReg8(ctx, uiPort, ucIndex);
    LL_WriteReg8(ctx, uiPort + 1, ucValue);
}
// Words of video memory through the frame-buffer aperture: a glue answer of 1
// is warning 26, any other failure error 26.
void LL_ReadFrameBuffer32(DispContext* ctx, MUINT32 uiOffset, MUINT32* puiValue);
void LL_WriteFrameBuffer32(DispContext* ctx, MUINT32 uiOffset, MUINT32 uiValue);
void LL_ReadConfig8(DispContext* ctx, MUINT32 uiOffset, MUINT8* pucValue);
void LL_ReadConfig32(DispContext* ctx, MUINT32 uiOffset, MUINT32* puiValue);
void LL_WriteConfig8(DispContext* ctx, MUINT32 uiOffset, MUINT8 ucValue);
void LL_WriteConfig32(DispContext* ctx, MUINT32 uiOffset, MUINT32 uiValue);
// Waits at least n + 1 microseconds; 0 returns at once. The library's only wait.
void LL_Delay(DispContext* ctx, MUINT32 uiMicroseconds);

// Notifications and queries to the operating-system layer.
enum : MUINT32 {
    DISP_OS_EVENT_MONITOR = 1,
    DISP_OS_EVENT_COMMIT = 2,
    DISP_OS_EVENT_MODE_LIST = 3,
};
void LL_NotifyOs(DispContext* ctx, MUINT32 uiEvent);
void LL_ReportMonitor(DispContext* ctx, MUINT32 uiOutput, const void* pvMonitorState, MUINT32 uiLength);
// The OS layer's override of a connector position's monitor data: its answer
// (0 taken; this platform takes every override and does nothing with it).
MUINT32 LL_OverrideMonitor(DispContext* ctx, MUINT32 uiPosition, const void* pvData, MUINT32 uiSize);
void LL_QueryOs(DispContext* ctx, MUINT32 uiA, MUINT32 uiB, MUINT32 uiC, MUINT32* puiOut);
void LL_ReadOsBlock(DispContext* ctx, MUINT32 uiSelector, void* pvDestination, MUINT32 uiLength, MUINT32* puiRequested);
void LL_GetOutputOsSetting(DispContext* ctx, MUINT32 uiOutput, MUINT32 uiIgnored, MUINT32* puiSetting);
void LL_CheckOsService(DispContext* ctx);
MUINT32 LL_GetOsServiceWord(DispContext* ctx);
// Enumerates the display-library contexts of the host process: 0 and the
// index-th context of the kind; non-zero when there is none (also when the
// host offers no such service). Does not touch the status word.
MINT32 LL_EnumClientContext(DispContext* ctx, MUINT32 uiKind, MUINT32 uiIndex, void** ppvContext);
