/*
 * Scans PCI configuration space into a growing array of nodes, then brings the PCI Express
 * functions between one chosen device and its topmost bridge to a common maximum payload size. The
 * calls build on each other: Enumerate fills the array, SelectDevice picks the starting node,
 * Detect links that node upwards and works out the payload code, and Apply writes it to the
 * hardware. Nodes refer to their parents by array index, so the links survive when the array
 * moves. The dump methods log what these steps have stored.
 */
#include "Linux/lib/Disp/PciUtil.h"

#include "Linux/xdrv/XdrvSystem.h"
#include "core/runtime/LogPrintf.h"

namespace {

constexpr MUINT32 kConfigId = 0x00;
constexpr MUINT32 kConfigStatusCommand = 0x04;
constexpr MUINT32 kConfigHeader = 0x0C;
constexpr MUINT32 kConfigBusInfo = 0x18;
constexpr MUINT32 kConfigCapabilityPointer = 0x34;
// The status register is the upper half of the dword at offset 4, so its bit 4 appears here as bit
// 20.
constexpr MUINT32 kStatusCapabilityList = 1u << 20;
constexpr MUINT32 kCapabilityExpress = 0x10;
constexpr MUINT32 kExpressDeviceCapabilities = 4;
constexpr MUINT32 kExpressDeviceControl = 8;
constexpr MUINT32 kPayloadControlShift = 5;
constexpr MUINT32 kPayloadMask = 7;
// One above the largest 3-bit payload code, so the first Express function met lowers the minimum.
constexpr MUINT32 kNoPayloadLimit = 8;
// The standard capability list lies in bytes 64-255 of the header, so a list
// longer than 48 dwords must loop.
constexpr MUINT32 kMaxCapabilities = 48;
constexpr MUINT32 kBuses = 256, kDevices = 32, kFunctions = 8;

// A configuration dword; the value keeps what it held when the read fails.
void ReadConfig(MUINT32 uiTag, MUINT32 uiOffset, MUINT32* puiValue) {
    MUINT32 v = 0;
    // A failed read leaves the caller's preset in force: all ones for the device identifier, which
    // counts as absent, and 0 elsewhere.
    if (XdrvPciConfigRead32(uiTag, uiOffset, &v) == 0) *puiValue = v;
}

bool HasVendor(MUINT32 uiDeviceId) {
    const MUINT32 uiVendor = uiDeviceId & 0xFFFF;
    return uiVendor != 0 && uiVendor != 0xFFFF;
}
// Byte 2 of the header dword. Bit 7 marks a multi-function device, and the low seven bits give the
// layout, where 1 is a PCI-to-PCI bridge.
MUINT32 HeaderType(const PciNode& n) { return (n.uiHeader >> 16) & 0xFF; }
bool IsBridge(const PciNode& n) { return (HeaderType(n) & 0x7F) == 1; }
// Byte 1 of the bus dword: 0x00030200 means primary bus 0, secondary bus 2, subordinate bus 3.
MUINT32 SecondaryBus(const PciNode& n) { return (n.uiBusInfo >> 8) & 0xFF; }
// Code 0 is 128 bytes, 2 is 512 and 5 is 4096.
int PayloadBytes(MUINT32 uiCode) { return 128 << uiCode; }
unsigned long Wide(MUINT32 v) { return v; }

}  // namespace

// Fills the node completely even when nothing answers, so the caller tells an absent function by
// its vendor half. Bus information stays 0 for anything but a bridge.
void PciUtil::ScanFunction(MUINT32 uiBus, MUINT32 uiDevice, MUINT32 uiFunction, PciNode* poNode) const {
    *poNode = PciNode{uiBus, uiDevice, uiFunction, 0xFFFFFFFFu, 0, 0, XdrvPciTag(uiBus, uiDevice, uiFunction),
                      0,     0,        0,          kPciNoNode};
    ReadConfig(poNode->uiTag, kConfigId, &poNode->uiDeviceId);
    if (!HasVendor(poNode->uiDeviceId)) return;
    ReadConfig(poNode->uiTag, kConfigHeader, &poNode->uiHeader);
    if (IsBridge(*poNode)) ReadConfig(poNode->uiTag, kConfigBusInfo, &poNode->uiBusInfo);
}

// Capacity goes 32, 64, 128 and so on. Growth moves the array, so pointers to nodes do not outlive
// a call. When allocation fails, the old array and its count remain intact.
bool PciUtil::Append(const PciNode& oNode) {
    if (m_uiNodeCount == m_uiNodeCapacity) {
        if (g_poAllocator == nullptr) return false;
        const MUINT32 uiCapacity = m_uiNodeCapacity != 0 ? m_uiNodeCapacity * 2 : 32;
        PciNode* poNodes = static_cast<PciNode*>(g_poAllocator->Alloc(uiCapacity * MUINT32(sizeof(PciNode))));
        if (poNodes == nullptr) return false;
        for (MUINT32 i = 0; i < m_uiNodeCount; ++i) poNodes[i] = m_poNodes[i];
        if (m_poNodes != nullptr) g_poAllocator->Free(m_poNodes);
        m_poNodes = poNodes;
        m_uiNodeCapacity = uiCapacity;
    }
    m_poNodes[m_uiNodeCount++] = oNode;
    return true;
}

MBOOL PciUtil::Enumerate() {
    if (m_uiState == kNotEnumerated) {
        // Set before the scan, so a later call in this state skips the hardware and only reports
        // whether an array exists.
        m_uiState = kEnumerated;
        for (MUINT32 uiBus = 0; uiBus < kBuses; ++uiBus) {
            for (MUINT32 uiDevice = 0; uiDevice < kDevices; ++uiDevice) {
                // Functions above 0 only of a multi-function device, and only
                // up to the first absent one.
                for (MUINT32 uiFunction = 0; uiFunction < kFunctions; ++uiFunction) {
                    PciNode oNode;
                    ScanFunction(uiBus, uiDevice, uiFunction, &oNode);
                    if (!HasVendor(oNode.uiDeviceId)) break;
                    Append(oNode);
                    if (uiFunction == 0 && !(HeaderType(oNode) & 0x80)) break;
                }
            }
        }
    }
    return m_poNodes != nullptr;
}

// Without a match, the earlier selection stays in force.
void PciUtil::SelectDevice(MUINT32 uiBus, MUINT32 uiDevice, MUINT32 uiFunction) {
    for (MUINT32 i = 0; i < m_uiNodeCount; ++i) {
        const PciNode& n = m_poNodes[i];
        if (n.uiBus == uiBus && n.uiDevice == uiDevice && n.uiFunction == uiFunction) {
            m_uiCurrent = i;
            return;
        }
    }
}

// Returns the capability's configuration offset. 0 can mean "not found" because list entries start
// at 64.
MUINT32 PciUtil::FindCapability(const PciNode& oNode, MUINT32 uiId) const {
    MUINT32 uiStatus = 0;
    ReadConfig(oNode.uiTag, kConfigStatusCommand, &uiStatus);
    if (!(uiStatus & kStatusCapabilityList)) return 0;
    MUINT32 uiPointer = 0;
    ReadConfig(oNode.uiTag, kConfigCapabilityPointer, &uiPointer);
    uiPointer &= 0xFC;
    if (uiPointer < 64) return 0;
    for (MUINT32 uiSeen = 0; uiSeen < kMaxCapabilities; ++uiSeen) {
        MUINT32 uiEntry = 0;
        ReadConfig(oNode.uiTag, uiPointer, &uiEntry);
        if ((uiEntry & 0xFF) == uiId) return uiPointer;
        uiPointer = (uiEntry >> 8) & 0xFF;
        if (uiPointer < 64 || uiPointer > 252) return 0;
    }
    return 0;
}

// The parent is the bridge whose secondary bus is the node's own bus; a node on a root bus has
// none. The bridge test matters because other nodes hold bus information 0 and would otherwise
// match bus 0.
MUINT32 PciUtil::FindParent(MUINT32 uiNode) const {
    if (m_uiState != kEnumerated) return kPciNoNode;
    for (MUINT32 i = 0; i < m_uiNodeCount; ++i)
        if (IsBridge(m_poNodes[i]) && SecondaryBus(m_poNodes[i]) == m_poNodes[uiNode].uiBus) return i;
    return kPciNoNode;
}

// Whether the node is already on the chain linked so far from the current
// device (whose last link is open).
bool PciUtil::InChain(MUINT32 uiNode) const {
    for (MUINT32 i = m_uiCurrent; i != kPciNoNode; i = m_poNodes[i].uiParent)
        if (i == uiNode) return true;
    return false;
}

MBOOL PciUtil::Detect() {
    if (m_uiCurrent == kPciNoNode) {
        XdrvLog(LOG_LEVEL_ERROR, " PciUtil::Detect : current r7v device not set !\n");
        return MFALSE;
    }
    m_uiMinPayloadCapability = kNoPayloadLimit;
    m_uiRootPayloadControl = 0;
    m_uiSelectedPayloadControl = 0;
    for (MUINT32 i = m_uiCurrent; i != kPciNoNode;) {
        PciNode& n = m_poNodes[i];
        // Closes the chain at this node before InChain follows it; a link left by an earlier run
        // would lead that walk astray.
        n.uiParent = kPciNoNode;
        n.m_uiOffsetPE = FindCapability(n, kCapabilityExpress);
        n.m_uiPayloadCapability = n.m_uiPayloadControl = 0;
        if (n.m_uiOffsetPE != 0) {
            MUINT32 uiCapabilities = 0, uiControl = 0;
            ReadConfig(n.uiTag, n.m_uiOffsetPE + kExpressDeviceCapabilities, &uiCapabilities);
            ReadConfig(n.uiTag, n.m_uiOffsetPE + kExpressDeviceControl, &uiControl);
            n.m_uiPayloadCapability = uiCapabilities & kPayloadMask;
            n.m_uiPayloadControl = (uiControl >> kPayloadControlShift) & kPayloadMask;
            if (n.m_uiPayloadCapability < m_uiMinPayloadCapability) m_uiMinPayloadCapability = n.m_uiPayloadCapability;
            // Overwritten at each step up, so the topmost Express function's setting remains at
            // the end.
            m_uiRootPayloadControl = n.m_uiPayloadControl;
        }
        // A bridge already on the chain (a bridge naming its own bus, or a
        // loop of bridges) ends the walk.
        const MUINT32 uiParent = FindParent(i);
        if (uiParent == kPciNoNode || InChain(uiParent)) break;
        n.uiParent = uiParent;
        i = uiParent;
    }
    // The common code may not exceed what the weakest function supports. With capabilities 2 and 1
    // and a root setting of 2, the result is 1, or 256 bytes. With no Express function on the
    // chain it is 0.
    m_uiSelectedPayloadControl =
        m_uiRootPayloadControl < m_uiMinPayloadCapability ? m_uiRootPayloadControl : m_uiMinPayloadCapability;
    return MTRUE;
}

// Relies on the links and codes left by Detect. A function whose access fails is passed over and
// the walk continues.
MBOOL PciUtil::Apply() {
    MUINT32 uiSteps = 0;
    for (MUINT32 i = m_uiCurrent; i != kPciNoNode && uiSteps++ < m_uiNodeCount; i = m_poNodes[i].uiParent) {
        PciNode& n = m_poNodes[i];
        if (n.m_uiOffsetPE == 0 || n.m_uiPayloadControl == m_uiSelectedPayloadControl) continue;
        // Device control in the low half, device status in the high half.
        MUINT32 uiWord = 0;
        // Without the current word, a write would clear the other control bits of this register.
        if (XdrvPciConfigRead32(n.uiTag, n.m_uiOffsetPE + kExpressDeviceControl, &uiWord) != 0) continue;
        // Replaces bits 5-7 only: control 0x5810 with code 1 becomes 0x5830.
        uiWord = (uiWord & ~(kPayloadMask << kPayloadControlShift)) | m_uiSelectedPayloadControl
                                                                          << kPayloadControlShift;
        // The stored code follows the hardware only after a successful write, so a repeated call
        // tries a failed function again.
        if (XdrvPciConfigWrite32(n.uiTag, n.m_uiOffsetPE + kExpressDeviceControl, uiWord) == 0)
            n.m_uiPayloadControl = m_uiSelectedPayloadControl;
    }
    return MTRUE;
}

void PciUtil::DumpNodes() const {
    for (MUINT32 i = 0; i < m_uiNodeCount; ++i) {
        const PciNode& n = m_poNodes[i];
        XdrvLog(LOG_LEVEL_INFO, " [%02lX:%02lX:%02lX] devid=%08lX, header=%08lX, businfo=%08lX\n", Wide(n.uiBus),
                Wide(n.uiDevice), Wide(n.uiFunction), Wide(n.uiDeviceId), Wide(n.uiHeader), Wide(n.uiBusInfo));
    }
}

void PciUtil::DumpPayload() const {
    XdrvLog(LOG_LEVEL_INFO, "  | m_uiMinPayloadCapability   = %d\n", PayloadBytes(m_uiMinPayloadCapability));
    XdrvLog(LOG_LEVEL_INFO, "  | m_uiRootPayloadControl     = %d\n", PayloadBytes(m_uiRootPayloadControl));
    XdrvLog(LOG_LEVEL_INFO, "  | m_uiSelectedPayloadControl = %d\n", PayloadBytes(m_uiSelectedPayloadControl));
    const PciNode* c = CurrentDevice();
    if (c == nullptr) return;
    XdrvLog(LOG_LEVEL_INFO, "  | r7v    = [%02lX:%02lX:%02lX] \n", Wide(c->uiBus), Wide(c->uiDevice),
            Wide(c->uiFunction));
    MUINT32 uiSteps = 0;
    // The step limit ends the walk even if the parent links formed a loop.
    for (const PciNode* n = c; n != nullptr && uiSteps++ < m_uiNodeCount; n = Node(n->uiParent)) {
        XdrvLog(LOG_LEVEL_INFO, "  | | m_uiOffsetPE          = %02X\n", n->m_uiOffsetPE);
        XdrvLog(LOG_LEVEL_INFO, "  | | m_uiPayloadCapability = %d\n", PayloadBytes(n->m_uiPayloadCapability));
        XdrvLog(LOG_LEVEL_INFO, "  | | m_uiPayloadControl    = %d\n", PayloadBytes(n->m_uiPayloadControl));
        if (const PciNode* p = Node(n->uiParent))
            XdrvLog(LOG_LEVEL_INFO, "  | parent = [%02lX:%02lX:%02lX] \n", Wide(p->uiBus), Wide(p->uiDevice),
                    Wide(p->uiFunction));
    }
}

void PciUtil::ReleaseNodes() {
    if (m_poNodes != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(m_poNodes);
    m_poNodes = nullptr;
    m_uiNodeCount = m_uiNodeCapacity = 0;
    // The selection is an index into the released array, so it must go too.
    m_uiCurrent = kPciNoNode;
}
