// The requester operations a test double seldom has anything to say about,
// with nothing behind them: a direct requester on an uninitialised device
// with no heap, no interrupt, no shared memory and no board configuration,
// whose engine controls, draw-on-sync buffers and allocation log do nothing.
// Derive, implement the rest and override what is live.
#pragma once

#include "core/mm/BrdgRequester.h"

namespace tb {

class InertRequester : public BrdgRequester {
public:
    MUINT32 IsDeviceInitialized() override { return 0; }
    MBOOL CloseSession(MUINT32) override { return 1; }
    MUINT32 GetExaHeapSize(MUINT32) override { return 0; }
    MUINT32 GetRequesterType() override { return BRDG_REQUESTER_DIRECT; }
    void DumpAllocationLog() override {}
    void ClearEngineControlForSurface(MUINT32) override {}
    void ClearEngineControl() override {}
    void FreeDOSBuffer(MUINT32, MUINT32, MUINT32) override {}
    void FlushDOSBuffers(MUINT32, MUINT32) override {}
    MBOOL SetCommandBufferSize(MUINT32, MUINT32) override { return 1; }
    MUINT32 IsInterruptAvailable(MUINT32) override { return 0; }
    void GetKernelVersion(MUINT32* puiMajor, MUINT32* puiMinor, MUINT32* puiPatch) override {
        *puiMajor = 1, *puiMinor = 4, *puiPatch = 0;
    }
    MBOOL ShimRequest82(MUINT32*) override { return 0; }
    MUINT32 ShimRequest83(MUINT32*) override { return 0; }
    MBOOL AllocSharedMemory(MUINT32*, MUINT32) override { return 0; }
    MBOOL FreeSharedMemory(MUINT32) override { return 0; }
    MUINT32 ShimRequest87() override { return 1; }
    MUINT32 ShimRequest86() override { return 1; }
    MUINT32 QueryBoardConfig(BrdgBoardConfig*) override { return 0; }
};

}  // namespace tb
