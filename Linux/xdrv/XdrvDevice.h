// The X build's wrappers of the kernel module's device nodes, and the device
// seam of the kernel requester that goes through them.
#pragma once

#include "core/mm/KernelRequester.h"
#include "core/runtime/MTypes.h"

// Non-zero when the kernel module is present: listed in /proc/modules, or
// loaded by the X server on request.
MBOOL XdrvLoadKernelModule();
// Opens node "/dev/r7v<N>" read/write and non-blocking, creating it with the
// module's major number when it is missing; -1 (logged) on failure.
MINT32 XdrvOpenDevice(MUINT32 uiNumber);
void XdrvCloseDevice(MINT32 iNode);
// The ioctl system call: 0 on success, -1 on failure.
MINT32 XdrvIoctl(MINT32 iNode, MUINT32 uiRequest, void* pvArgument);
// Shared read/write mapping of the node at a file offset; length rounded up
// to the page size; null on failure.
void* XdrvMapDevice(MINT32 iNode, MUINT32 uiLength, MUINT32 uiOffset);
void XdrvUnmapDevice(void* pvAddress, MUINT32 uiLength);

// The kernel requester's seam onto the wrappers above.
KmDeviceSeam* XdrvDeviceSeam();
