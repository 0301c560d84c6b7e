// Output and monitor detection: for each output, whether a display is
// connected, what kind it is and how the output is to be driven. The EDID is
// read over the output's DDC bus, load sensing and the BIOS data decide where
// it is missing, the OS layer may override, and each output gets its class.
// Results live in the monitor state records; the queries below read them.
#pragma once

#include "Linux/lib/Disp/DispTypes.h"

struct DispMonitorState;

enum : MUINT32 {
    // Display types.
    DISP_DISPLAY_UNKNOWN = 0,
    DISP_DISPLAY_NONE = 1,
    DISP_DISPLAY_ANALOG = 2,
    DISP_DISPLAY_DIGITAL = 3,
    DISP_DISPLAY_DP_A = 4,
    DISP_DISPLAY_DP_B = 5,
    DISP_DISPLAY_FIXED = 6,
    DISP_DISPLAY_FORCED = 7,
    DISP_DISPLAY_NO_SINK = 0xFFFFFFFFu,
    // Detection codes.
    DISP_DETECT_PRESENT = 0xFFFFFF00u,
    DISP_DETECT_ANALOG_LOAD = 0xFFFF0102u,
    DISP_DETECT_ANALOG_ABSENT = 0xFFFF0202u,
    DISP_DETECT_DIGITAL = 0xFFFF0101u,
    DISP_DETECT_DIGITAL_ABSENT = 0xFFFF0201u,
    DISP_DETECT_NO_SINK = 0xFFFF0001u,
    DISP_DETECT_NO_EDID = 0x01000000u,
    DISP_DETECT_NOTHING = 0xFFFF0000u,
    DISP_DETECT_NONE = 0xFFFFFFFFu,
};

struct DispMonitorDescription {
    MUINT32 uiPresent;
    MUINT32 uiEdidValid;
    MUINT32 uiClass;
    MUINT32 uiId;
    char szName[8];
    char szDescription[40];
    char szSecond[16];
    MUINT8 aucBlock0[128];
    MUINT8 aucBlock1[128];
};
static_assert(sizeof(DispMonitorDescription) == 336);

MUINT32 LL_IsForcedDisplay(DispContext* ctx, MUINT32 n);
MUINT32 LL_IsFixedDisplay(DispContext* ctx, MUINT32 n);
// 1 when the output holds a valid EDID (out pointer to it, out length).
MUINT32 LL_GetOutputEdid(DispContext* ctx, MUINT32 n, MUINT8** ppucEdid, MUINT32* puiLength);
void LL_IsConnectorOrderShifted(DispContext* ctx, MUINT32* puiFlag);
DispMonitorState* LL_SetModeListSource(DispContext* ctx, MUINT32 n, MUINT32 uiValue);
MUINT32 LL_GetModeListSource(DispContext* ctx, MUINT32 n);
void LL_SetFormatCode(DispContext* ctx, MUINT32 n, MINT32 iCode);
MINT32 LL_GetFormatCode(DispContext* ctx, MUINT32 n);
DispMonitorState* LL_SetDisplayType(DispContext* ctx, MUINT32 n, MUINT32 uiType);
MUINT32 LL_GetHotPlugPending(DispContext* ctx, MUINT32 n);
DispMonitorState* LL_SetHotPlugPending(DispContext* ctx, MUINT32 n, MUINT32 uiValue);
MUINT32 LL_GetDisplayType(DispContext* ctx, MUINT32 n);
MUINT32 LL_IsDigitalDisplay(DispContext* ctx, MUINT32 n);
MUINT32 LL_GetSignalKind(DispContext* ctx, MUINT32 n, DispMonitorState* rec);
void LL_ClassifyOutput(DispContext* ctx, MUINT32 n);
void LL_GetOutputClass(DispContext* ctx, MUINT32 n, MUINT32* puiClass);
MUINT32 LL_IsAnalogClass(MUINT32 uiClass);
MUINT32 LL_IsDigitalClass(MUINT32 uiClass);
MUINT32 LL_DetectMonitor(DispContext* ctx, MUINT32 n);
void LL_DescribeMonitor(DispContext* ctx, MUINT32 n, DispMonitorDescription* out);
void LL_EncodeDetectionCode(const DispMonitorState* rec, MUINT32* puiCode);
MUINT32 LL_IsDetectionCode(MUINT32 uiCode);
void LL_ApplyDetectionCode(DispContext* ctx, MUINT32 n, MUINT32 uiCode, DispMonitorState* rec);
void LL_ChooseSignalTypes(DispContext* ctx);
MUINT32 LL_ReadOsEdid(DispContext* ctx, MUINT32 n, DispMonitorState* rec);
void LL_QueryForcedKind(DispContext* ctx, DispMonitorState* rec, MUINT32 n);
MUINT32 LL_QueryOsDetection(DispContext* ctx, MUINT32 n, const char* pszName, DispMonitorState* rec, MUINT32* puiCode);
// Queries of the display engine: present flag and digital sink of a head's output.
MUINT32 LL_GetMonitorPresent(DispContext* ctx, MUINT32 uiHead, MUINT32* puiOut);
MUINT32 LL_IsDigitalSink(DispContext* ctx, MUINT32 uiHead, MUINT32* puiOut);
