// How the driver reaches the board beneath the X server: where the board sits
// on the bus, its apertures and their mapping, register access through the
// mapped register aperture, the kernel module's device node, and the time
// the display library waits on the board. The module
// uses the server's PCI entities, libpciaccess and plain loads and stores; a
// test build of the module installs another platform before the server
// calls it.
#pragma once

#include "core/mm/KernelRequester.h"
#include "core/runtime/MTypes.h"

struct _DriverRec;
struct pci_device;

// A board as the bus shows it.
struct XdrvBoardLocation {
    MUINT32 uiBus;
    MUINT32 uiDevice;
    MUINT32 uiFunction;
    MUINT16 usVendorId;
    MUINT16 usDeviceId;
    struct pci_device* pPciDevice;  // the server's device, null without one
};

class XdrvPlatform {
public:
    // A probe for boards the server does not list on its PCI bus; null when
    // the PCI probe alone finds the boards.
    typedef int (*ProbeProc)(struct _DriverRec* pDriver, int iFlags);
    virtual ProbeProc LegacyProbe() { return nullptr; }

    // The board behind an entity; false when the entity is not a PCI board.
    virtual MBOOL LocateBoard(int iEntity, XdrvBoardLocation* poLocation);
    virtual MBOOL IsPrimary(const XdrvBoardLocation& roLocation);
    // Size of base address register `uiBar` (0..5) of the board, 0 unknown.
    virtual MUINT64 BarSize(MUINT32 uiTag, MUINT32 uiBar);

    // Maps an aperture of the board into the process (read/write; the
    // frame buffer write-combined); null on failure.
    virtual void* MapAperture(const XdrvBoardLocation& roLocation, MUINT64 ullBase, MUINT32 uiSize, MBOOL bFrameBuffer);
    virtual void UnmapAperture(const XdrvBoardLocation& roLocation, void* pvAddress, MUINT32 uiSize);

    // Registers at a byte offset of the mapped register aperture.
    virtual MUINT32 ReadReg32(volatile void* pvRegisters, MUINT32 uiOffset);
    virtual void WriteReg32(volatile void* pvRegisters, MUINT32 uiOffset, MUINT32 uiValue);
    virtual MUINT8 ReadReg8(volatile void* pvRegisters, MUINT32 uiOffset);
    virtual void WriteReg8(volatile void* pvRegisters, MUINT32 uiOffset, MUINT8 ucValue);

    // The kernel module's device nodes.
    virtual KmDeviceSeam* DeviceSeam();

    // The busy wait of the display library (register settle times, I2C bit
    // timing, PLL and memory-controller waits).
    virtual void DelayUs(MUINT32 uiMicroseconds);

protected:
    ~XdrvPlatform() = default;
};

// The platform in use (the system's unless one was installed).
XdrvPlatform* XdrvGetPlatform();
// Installs a platform; null restores the system's.
void XdrvSetPlatform(XdrvPlatform* poPlatform);
