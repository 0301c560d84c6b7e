// The X build's PCI configuration access through sysfs.
//
// Every path the functions open is taken below one root, "" on a running
// system; a test sets it to a tree of its own.
#pragma once

#include "core/runtime/MTypes.h"

// The root below which /sys is found ("" normally). The string is copied;
// null restores "".
void XdrvSetSystemRoot(const char* pszRoot);
const char* XdrvSystemRoot();

// bus << 8 | device << 3 | function, each field masked to its width.
constexpr MUINT32 XdrvPciTag(MUINT32 uiBus, MUINT32 uiDevice, MUINT32 uiFunction) {
    return (uiBus & 0xFF) << 8 | (uiDevice & 0x1F) << 3 | (uiFunction & 7);
}
static_assert(XdrvPciTag(1, 0, 0) == 0x100 && XdrvPciTag(0x1FF, 0x3F, 9) == 0xFFF9);

// PCI configuration space of the device of a tag (domain 0): 0 on success,
// else the error number.
MINT32 XdrvPciConfigRead8(MUINT32 uiTag, MUINT32 uiOffset, MUINT8* pucValue);
MINT32 XdrvPciConfigRead16(MUINT32 uiTag, MUINT32 uiOffset, MUINT16* pusValue);
MINT32 XdrvPciConfigRead32(MUINT32 uiTag, MUINT32 uiOffset, MUINT32* puiValue);
MINT32 XdrvPciConfigWrite8(MUINT32 uiTag, MUINT32 uiOffset, MUINT8 ucValue);
MINT32 XdrvPciConfigWrite16(MUINT32 uiTag, MUINT32 uiOffset, MUINT16 usValue);
MINT32 XdrvPciConfigWrite32(MUINT32 uiTag, MUINT32 uiOffset, MUINT32 uiValue);
