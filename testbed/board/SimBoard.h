// The simulated board: its register aperture, its video memory (reached
// through the frame-buffer aperture), its PCI configuration space and the
// simulated clock, plus an IOsServices over them so that driver code reaches
// the board exactly as it reaches a real one.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/runtime/IOsServices.h"
#include "testbed/board/InertOsServices.h"
#include "testbed/board/PciConfigSpace.h"
#include "testbed/board/RegisterFile.h"
#include "testbed/board/SimClock.h"

namespace tb {

class SimBoard {
public:
    explicit SimBoard(std::uint32_t memoryBytes = 1u << 20) : memory_(memoryBytes, 0) {}

    RegisterFile& Registers() { return regs_; }
    PciConfigSpace& Config() { return config_; }
    std::vector<std::uint8_t>& Memory() { return memory_; }
    SimClock& Clock() { return SimClock::Instance(); }

    // An absent board reads all ones and drops writes.
    bool present = true;
    // Devices that watch the board: configuration writes (a chip reset
    // through configuration space), and words written to video memory (a
    // memory with faulty bits), which the filter may change.
    std::function<void(std::uint32_t offset, std::uint32_t value)> onConfigWrite;
    std::function<std::uint32_t(std::uint32_t offset, std::uint32_t value)> memoryWriteFilter;

private:
    RegisterFile regs_;
    PciConfigSpace config_;
    std::vector<std::uint8_t> memory_;
};

// Busy wait of driver code on the testbed: advances the simulated clock by the
// time a real wait would take at least (n + 1 microseconds).
void SimDelayUs(std::uint32_t microseconds);

// The board's operating-system services on the simulated board. Memory
// manager services (locked pages, scatter lists, mappings) are not offered.
class SimBoardOsServices : public InertOsServices {
public:
    explicit SimBoardOsServices(SimBoard& board) : board_(board) {}

    MUINT64 GetFrameBufferBusAddress() override { return 0xD0000000ull; }
    MUINT32 GetWindowSize() override { return static_cast<MUINT32>(board_.Memory().size()); }
    void* GetBoardMemory() override { return board_.Memory().data(); }
    void WriteMemory32(MUINT32 uiOffset, MUINT32 uiValue) override;
    void ReadMemory8(MUINT32 uiOffset, MUINT8* pucValue) override;
    void ReadMemory32(MUINT32 uiOffset, MUINT32* puiValue) override;
    void WriteMemory8(MUINT32 uiOffset, MUINT8 ucValue) override;
    MBOOL IsBoardPresent() override { return board_.present ? 1 : 0; }
    void WriteConfig32(MUINT32 uiOffset, MUINT32 uiValue) override;
    void ReadConfig8(MUINT32 uiOffset, MUINT8* pucValue) override;
    void ReadConfig32(MUINT32 uiOffset, MUINT32* puiValue) override;
    void WriteConfig8(MUINT32 uiOffset, MUINT8 ucValue) override;
    void WriteRegister32(MUINT32 uiOffset, MUINT32 uiValue) override;
    void ReadRegister8(MUINT32 uiOffset, MUINT8* pucValue) override;
    void ReadRegister32(MUINT32 uiOffset, MUINT32* puiValue) override;
    void WriteRegister8(MUINT32 uiOffset, MUINT8 ucValue) override;
    MUINT64 GetRegisterBusAddress() override { return 0xE0000000ull; }
    MUINT32 GetRegisterRangeSize() override { return 0x80000; }
    MUINT32 GetMemorySize() override { return static_cast<MUINT32>(board_.Memory().size()); }
    MUINT32 QueryCapabilities(MUINT32* puiFlags) override {
        if (puiFlags) *puiFlags = 0;
        return 0;
    }
    MUINT32 AllocLockedPages(MUINT32, OsLockedPagesRequest*) override { return 0; }
    MINT32 FreeScatter(const OsScatterRecord*) override { return -1; }

private:
    SimBoard& board_;
};

}  // namespace tb
