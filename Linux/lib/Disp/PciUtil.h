// PCI Express payload tuning: the board and every bridge between it and the
// root port are set to one maximum payload size, the smallest that all of
// them support and never more than the root is set to.
//
// The X side's board object makes one helper and, when it enables the
// hardware, calls Enumerate, SelectDevice with the board's location, Detect,
// and Apply when Detect answered 1. Configuration space is reached through
// the X side's sysfs functions; the board's registers are never touched.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class PBoard;

// One PCI function as enumeration found it. Payload codes are the 3-bit
// encodings of PCI Express: code n is 128 << n bytes.
struct PciNode {
    MUINT32 uiBus;
    MUINT32 uiDevice;
    MUINT32 uiFunction;
    MUINT32 uiDeviceId;    // configuration dword 0x00; all ones when unread
    MUINT32 uiHeader;      // dword 0x0C, the header type in byte 2
    MUINT32 uiBusInfo;     // dword 0x18 of a bridge: primary, secondary, subordinate bus
    MUINT32 uiTag;         // the location as the configuration functions take it
    MUINT32 m_uiOffsetPE;  // offset of the PCI Express capability, 0 when none
    MUINT32 m_uiPayloadCapability;
    MUINT32 m_uiPayloadControl;
    MUINT32 uiParent;  // index of the bridge above, kPciNoNode when none
};
static_assert(sizeof(PciNode) == 44);

inline constexpr MUINT32 kPciNoNode = 0xFFFFFFFFu;

class PciUtil : public MObject {
public:
    explicit PciUtil(PBoard* poOwner) : m_poOwner(poOwner) {}
    ~PciUtil() { ReleaseNodes(); }
    PciUtil(const PciUtil&) = delete;
    PciUtil& operator=(const PciUtil&) = delete;

    // Lists every function of buses 0-255 once; later calls only answer
    // whether the list exists.
    MBOOL Enumerate();
    // The listed function at the location becomes the current device; an
    // unlisted location leaves it unchanged.
    void SelectDevice(MUINT32 uiBus, MUINT32 uiDevice, MUINT32 uiFunction);
    // Walks from the current device up to the root and chooses the payload;
    // 0 (logged) without a current device.
    MBOOL Detect();
    // Writes the chosen payload into every node of the chain that differs.
    MBOOL Apply();
    // Level-1 log lines of the list and of the chain's payload values.
    void DumpNodes() const;
    void DumpPayload() const;
    void ReleaseNodes();

    // The capability of the id in a node's list, 0 when it has none.
    MUINT32 FindCapability(const PciNode& oNode, MUINT32 uiId) const;

    PBoard* Owner() const { return m_poOwner; }
    MUINT32 NodeCount() const { return m_uiNodeCount; }
    const PciNode* Node(MUINT32 i) const { return i < m_uiNodeCount ? &m_poNodes[i] : nullptr; }
    const PciNode* CurrentDevice() const { return Node(m_uiCurrent); }

    MUINT32 m_uiMinPayloadCapability = 0;
    MUINT32 m_uiRootPayloadControl = 0;
    MUINT32 m_uiSelectedPayloadControl = 0;

private:
    enum : MUINT32 { kNotEnumerated = 1, kEnumerated = 2 };

    void ScanFunction(MUINT32 uiBus, MUINT32 uiDevice, MUINT32 uiFunction, PciNode* poNode) const;
    bool Append(const PciNode& oNode);
    MUINT32 FindParent(MUINT32 uiNode) const;
    bool InChain(MUINT32 uiNode) const;

    PBoard* m_poOwner;
    MUINT32 m_uiCurrent = kPciNoNode;
    PciNode* m_poNodes = nullptr;
    MUINT32 m_uiNodeCount = 0;
    MUINT32 m_uiNodeCapacity = 0;
    MUINT32 m_uiState = kNotEnumerated;
};
