// Monitor identification texts built from a 128-byte EDID base block: the
// monitor identifier, the vendor-and-model name, the serial text and the
// compact identifier text.
#pragma once

#include "core/runtime/MTypes.h"

enum : MUINT32 {
    DISP_MONITOR_NAME_SIZE = 40,  // at most 39 characters and the zero
    DISP_MONITOR_SERIAL_SIZE = 16,
    DISP_MONITOR_ID_SIZE = 8,
};

struct DispVendorRow {
    const char* pszName;
    MUINT16 usCode;  // three 5-bit letters, 1 = A
};

// Packs a three-letter manufacturer code as the EDID stores it.
constexpr MUINT16 DispPackVendor(const char (&code)[4]) {
    return MUINT16(((code[0] - 64) << 10) | ((code[1] - 64) << 5) | (code[2] - 64));
}

const DispVendorRow* LL_GetVendorTable(MUINT32* puiCount);

// EDID bytes 8, 9, 10, 11 as one word, byte 8 the most significant; 0 for null.
MUINT32 LL_GetMonitorId(const MUINT8* pucEdid);
// Vendor name, a space and the monitor name; "Default" for manufacturer 0.
// The output holds DISP_MONITOR_NAME_SIZE bytes.
void LL_GetMonitorName(const MUINT8* pucEdid, char* pszOut);
// The serial-number descriptor text, or the identifier in hexadecimal. The
// output holds DISP_MONITOR_SERIAL_SIZE bytes.
void LL_GetMonitorSerial(const MUINT8* pucEdid, char* pszOut);
// Three letters and the product code bytes 11 and 10 in hexadecimal
// ("ABC1234"). The output holds DISP_MONITOR_ID_SIZE bytes.
void LL_FormatMonitorId(MUINT32 uiId, char* pszOut);
