// OS services with nothing behind them, for tests and runs that need a board's
// services object but exercise only one or two of its operations: a present
// board without memory, registers or configuration space (writes are dropped,
// reads leave the target alone), no capabilities, no locked pages, scatter
// lists or mappings, and no registry keys. Derive and override what is live.
#pragma once

#include "core/runtime/IOsServices.h"

namespace tb {

class InertOsServices : public IOsServices {
public:
    MUINT64 GetFrameBufferBusAddress() override { return 0; }
    MUINT32 GetWindowSize() override { return 0; }
    void* GetBoardMemory() override { return nullptr; }
    void WriteMemory32(MUINT32, MUINT32) override {}
    void ReadMemory8(MUINT32, MUINT8*) override {}
    void ReadMemory32(MUINT32, MUINT32*) override {}
    void WriteMemory8(MUINT32, MUINT8) override {}
    MBOOL IsBoardPresent() override { return 1; }
    void WriteConfig32(MUINT32, MUINT32) override {}
    void ReadConfig8(MUINT32, MUINT8*) override {}
    void ReadConfig32(MUINT32, MUINT32*) override {}
    void WriteConfig8(MUINT32, MUINT8) override {}
    void WriteRegister32(MUINT32, MUINT32) override {}
    void ReadRegister8(MUINT32, MUINT8*) override {}
    void ReadRegister32(MUINT32, MUINT32*) override {}
    void WriteRegister8(MUINT32, MUINT8) override {}
    MUINT64 GetRegisterBusAddress() override { return 0; }
    void* GetRegisterAddress() override { return nullptr; }
    MUINT32 GetRegisterRangeSize() override { return 0; }
    MUINT32 GetMemorySize() override { return 0; }
    MUINT32 QueryCapabilities(MUINT32* puiFlags) override {
        *puiFlags = 0;
        return 0;
    }
    MUINT32 AllocLockedPages(MUINT32, OsLockedPagesRequest*) override { return 1; }
    void FreeLockedPages(MUINT32, void*) override {}
    MUINT32 Unsupported1() override { return 0; }
    MUINT32 Unsupported2() override { return 0; }
    MUINT32 Unsupported3() override { return 0; }
    MUINT32 Unsupported4() override { return 0; }
    MINT32 AllocScatter(const OsScatterRequest*, OsScatterResult*) override { return -1; }
    MINT32 FreeScatter(const OsScatterRecord*) override { return 0; }
    void MapBoardMemory(MUINT64, MUINT64) override {}
    void UnmapBoardMemory(void*) override {}
    MBOOL QueryRegistryValue(const char*, MUINT32*, MUINT32*) override { return 0; }
};

}  // namespace tb
