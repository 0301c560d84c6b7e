/*
 * Supplies the default way to reach a board: its place on the bus through the server's entities,
 * its apertures through libpciaccess, and its registers through volatile loads and stores. Callers
 * fetch the current platform through one process-wide pointer, which starts at the system platform
 * and can be swapped. The virtual defaults hold all the behaviour, so a replacement overrides just
 * what it needs.
 */
#include "Linux/xdrv/XdrvPlatform.h"

#include "Linux/xdrv/XServerHeaders.h"
#include "Linux/xdrv/XdrvSystem.h"

namespace {

// Adds nothing to the defaults; it exists because the base's protected destructor rules out a
// plain base object.
class SystemPlatform final : public XdrvPlatform {};

SystemPlatform g_oSystemPlatform;
XdrvPlatform* g_poPlatform = &g_oSystemPlatform;

}  // namespace

XdrvPlatform* XdrvGetPlatform() { return g_poPlatform; }
void XdrvSetPlatform(XdrvPlatform* poPlatform) {
    g_poPlatform = poPlatform != nullptr ? poPlatform : &g_oSystemPlatform;
}

// The entity info is an allocated copy, freed on both outcomes, while the pci_device it points to
// belongs to the server and stays valid in the location. The location is left untouched on
// failure.
MBOOL XdrvPlatform::LocateBoard(int iEntity, XdrvBoardLocation* poLocation) {
    EntityInfoPtr pEntity = xf86GetEntityInfo(iEntity);
    if (pEntity == nullptr) return MFALSE;
    const bool bPci = pEntity->location.type == BUS_PCI && pEntity->location.id.pci != nullptr;
    if (bPci) {
        struct pci_device* pPci = pEntity->location.id.pci;
        poLocation->uiBus = pPci->bus;
        poLocation->uiDevice = pPci->dev;
        poLocation->uiFunction = pPci->func;
        poLocation->usVendorId = pPci->vendor_id;
        poLocation->usDeviceId = pPci->device_id;
        poLocation->pPciDevice = pPci;
    }
    free(pEntity);
    return bPci ? MTRUE : MFALSE;
}

MBOOL XdrvPlatform::IsPrimary(const XdrvBoardLocation& roLocation) {
    return roLocation.pPciDevice != nullptr && xf86IsPrimaryPci(roLocation.pPciDevice) ? MTRUE : MFALSE;
}

MUINT64 XdrvPlatform::BarSize(MUINT32 uiTag, MUINT32 uiBar) {
    if (uiBar > 5) return 0;
    // The tag holds the bus from bit 8, the device in bits 3 to 7 and the function in bits 0 to 2:
    // 0x0108 is bus 1, device 1, function 0. Only PCI domain 0 is searched.
    struct pci_device* pPci = pci_device_find_by_slot(0, (uiTag >> 8) & 0xFF, (uiTag >> 3) & 0x1F, uiTag & 7);
    if (pPci == nullptr) return 0;
    // Region sizes are filled in by the probe, so it has to come before the read.
    pci_device_probe(pPci);
    return pPci->regions[uiBar].size;
}

void* XdrvPlatform::MapAperture(const XdrvBoardLocation& roLocation, MUINT64 ullBase, MUINT32 uiSize,
                                MBOOL bFrameBuffer) {
    if (roLocation.pPciDevice == nullptr) return nullptr;
    void* pv = nullptr;
    // Write combining may merge and delay stores, which suits pixels but not registers, so just
    // the frame buffer gets it.
    const unsigned uiFlags = PCI_DEV_MAP_FLAG_WRITABLE | (bFrameBuffer ? PCI_DEV_MAP_FLAG_WRITE_COMBINE : 0);
    return pci_device_map_range(roLocation.pPciDevice, ullBase, uiSize, uiFlags, &pv) == 0 ? pv : nullptr;
}

void XdrvPlatform::UnmapAperture(const XdrvBoardLocation& roLocation, void* pvAddress, MUINT32 uiSize) {
    if (roLocation.pPciDevice != nullptr && pvAddress != nullptr)
        pci_device_unmap_range(roLocation.pPciDevice, pvAddress, uiSize);
}

MUINT32 XdrvPlatform::ReadReg32(volatile void* pvRegisters, MUINT32 uiOffset) {
    // The offset counts bytes, so it is added before the cast to 32-bit; volatile keeps the
    // compiler from dropping or merging accesses.
    return *reinterpret_cast<volatile MUINT32*>(static_cast<volatile MUINT8*>(pvRegisters) + uiOffset);
}
void XdrvPlatform::WriteReg32(volatile void* pvRegisters, MUINT32 uiOffset, MUINT32 uiValue) {
    *reinterpret_cast<volatile MUINT32*>(static_cast<volatile MUINT8*>(pvRegisters) + uiOffset) = uiValue;
}
MUINT8 XdrvPlatform::ReadReg8(volatile void* pvRegisters, MUINT32 uiOffset) {
    return static_cast<volatile MUINT8*>(pvRegisters)[uiOffset];
}
void XdrvPlatform::WriteReg8(volatile void* pvRegisters, MUINT32 uiOffset, MUINT8 ucValue) {
    static_cast<volatile MUINT8*>(pvRegisters)[uiOffset] = ucValue;
}

KmDeviceSeam* XdrvPlatform::DeviceSeam() { return XdrvDeviceSeam(); }

void XdrvPlatform::DelayUs(MUINT32 uiMicroseconds) { XdrvDelayUs(uiMicroseconds); }
