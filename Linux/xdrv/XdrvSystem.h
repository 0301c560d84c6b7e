// The X build's system functions: the kernel module and its device nodes,
// PCI configuration space through sysfs, a busy wait, the memory fence, raw
// memory for the allocator, and the log print of the platform layer.
//
// Every path the functions open (/proc, /sys, /dev) is taken below one root,
// "" on a running system; a test sets it to a tree of its own.
#pragma once

#include <stdarg.h>

#include "core/mm/KernelRequester.h"
#include "core/runtime/LogPrintf.h"
#include "core/runtime/MTypes.h"

// The root below which /proc, /sys and /dev are found ("" normally). The
// string is copied; null restores "".
void XdrvSetSystemRoot(const char* pszRoot);
const char* XdrvSystemRoot();

// Owner group and mode of the device nodes, from the X configuration's DRI
// section: a negative group means group 0; a mode of 0 means none given.
void XdrvSetDeviceNodeAccess(MINT32 iGroup, MUINT32 uiMode);
// The mode a node is made with: 0660 without a given mode (any process that
// opens the node can make the engine read and write board memory), else the
// given mode without its execute bits.
MUINT32 XdrvDeviceNodeMode();

// bus << 8 | device << 3 | function, each field masked to its width.
constexpr MUINT32 XdrvPciTag(MUINT32 uiBus, MUINT32 uiDevice, MUINT32 uiFunction) {
    return (uiBus & 0xFF) << 8 | (uiDevice & 0x1F) << 3 | (uiFunction & 7);
}
static_assert(XdrvPciTag(1, 0, 0) == 0x100 && XdrvPciTag(0x1FF, 0x3F, 9) == 0xFFF9);

// 1 when a line of /proc/modules has a first token containing "r7v".
MBOOL XdrvIsKernelModuleLoaded();
// Non-zero when the module is loaded: already, or by the X server on request.
MBOOL XdrvLoadKernelModule();
// 1 when `pszPath` is a character device of the driver's major number and
// the minor number, owned by root with the DRI section's group and mode.
MBOOL XdrvMakeDeviceNode(const char* pszPath, MUINT32 uiMinor);
// Opens "/dev/r7v<N>" (made first) read/write, non-blocking; -1 on failure.
MINT32 XdrvOpenDevice(MUINT32 uiNumber);
void XdrvCloseDevice(MINT32 iNode);
// The ioctl system call's result.
MINT32 XdrvIoctl(MINT32 iNode, MUINT32 uiRequest, void* pvArgument);
// Shared read/write mapping of the node at an offset, the size rounded up to
// the page size; null on failure.
void* XdrvMapDevice(MINT32 iNode, MUINT32 uiOffset, MUINT32 uiSize);
void XdrvUnmapDevice(void* pvAddress, MUINT32 uiSize);
// The kernel requester's seam onto the functions above.
KmDeviceSeam* XdrvDeviceSeam();

// PCI configuration space of the device of a tag (domain 0): 0 on success,
// else the error number.
MINT32 XdrvPciConfigRead8(MUINT32 uiTag, MUINT32 uiOffset, MUINT8* pucValue);
MINT32 XdrvPciConfigRead16(MUINT32 uiTag, MUINT32 uiOffset, MUINT16* pusValue);
MINT32 XdrvPciConfigRead32(MUINT32 uiTag, MUINT32 uiOffset, MUINT32* puiValue);
MINT32 XdrvPciConfigWrite8(MUINT32 uiTag, MUINT32 uiOffset, MUINT8 ucValue);
MINT32 XdrvPciConfigWrite16(MUINT32 uiTag, MUINT32 uiOffset, MUINT16 usValue);
MINT32 XdrvPciConfigWrite32(MUINT32 uiTag, MUINT32 uiOffset, MUINT32 uiValue);

// Waits until at least n + 1 microseconds of wall time have passed; 0 returns
// at once; a clock set back ends the wait.
void XdrvDelayUs(MUINT32 uiMicroseconds);
// A full memory fence; answers 1.
MBOOL XdrvMemFence();
MUINT32 XdrvGetPid();
void* QarnOsAlloc(MUINT32 uiSize);
void QarnOsFree(void* pvBlock);

// The platform layer's print: the same levels and mapping as LogPrintf.
void XdrvLog(MUINT32 uiLevel, const char* pszFormat, ...) R7V_PRINTF(2, 3);
void LogPrintfV(MUINT32 uiLevel, const char* pszFormat, va_list args) R7V_PRINTF(2, 0);
