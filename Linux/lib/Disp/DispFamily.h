// The two device families the display library serves, told apart by the PCI
// device identifier kept in the shared data. The primary family carries the
// management controller and the hardware I2C engine; the secondary family
// has its own display controller and clock programming.
#pragma once

#include "Linux/lib/Disp/DispShared.h"

enum : MUINT16 {
    DISP_PCI_VENDOR_ID = 0x1F7C,
    DISP_PRIMARY_DEVICE_ID = 0x0740,
    DISP_SECONDARY_DEVICE_ID = 0x0750,
};

enum DispFamily : MUINT32 {
    DISP_FAMILY_NONE = 0,
    DISP_FAMILY_PRIMARY = 1,
    DISP_FAMILY_SECONDARY = 2,
};

inline DispFamily LL_GetFamily(const DispContext* ctx) {
    switch (ctx->poShared->oBoardInfo.usDeviceId) {
    case DISP_PRIMARY_DEVICE_ID: return DISP_FAMILY_PRIMARY;
    case DISP_SECONDARY_DEVICE_ID: return DISP_FAMILY_SECONDARY;
    default: return DISP_FAMILY_NONE;
    }
}
inline bool LL_IsPrimaryFamily(const DispContext* ctx) { return LL_GetFamily(ctx) == DISP_FAMILY_PRIMARY; }
inline MUINT32 LL_GetDeviceId(const DispContext* ctx) { return ctx->poShared->oBoardInfo.usDeviceId; }

// The BIOS data version (16 bits at byte 4 of the BIOS data); most tables are
// read only from version 2048 on.
enum : MUINT32 { DISP_BIOS_CURRENT_LAYOUT = 2048 };
inline MUINT32 LL_GetBiosVersion(const MUINT8* bios) { return MUINT32(bios[4]) | MUINT32(bios[5]) << 8; }
inline bool LL_HasCurrentLayout(const MUINT8* bios) { return LL_GetBiosVersion(bios) >= DISP_BIOS_CURRENT_LAYOUT; }
