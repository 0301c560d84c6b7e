// PCI Express payload tuning of a board's bridge chain, in the least form
// the X side needs until the payload code lands: the chain is scanned and
// the current device chosen, and no change is ever found necessary.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class IOsServices;

class PciUtil : public MObject {
public:
    explicit PciUtil(IOsServices* poBoard) : m_poBoard(poBoard) {}
    void Scan() { m_bScanned = MTRUE; }
    void SelectDevice(MUINT32 uiBus, MUINT32 uiDevice, MUINT32 uiFunction) {
        m_auiCurrent[0] = uiBus;
        m_auiCurrent[1] = uiDevice;
        m_auiCurrent[2] = uiFunction;
    }
    MBOOL Detect() { return MFALSE; }
    void SetMaxPayload() {}

    IOsServices* m_poBoard;
    MBOOL m_bScanned = MFALSE;
    MUINT32 m_auiCurrent[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
};
