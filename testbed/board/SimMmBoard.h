// The simulated board as the memory manager sees it: a register file with
// the presence register, the memory-configuration register (MEMCONFIG) and a
// command engine that completes one DMA tag each time the driver kicks it,
// board memory over the stand-in shim's sparse map, a configurable memory
// size and CPU-window size, PCI identity, and the registry answers the
// board's options read. Driver-independent: an OS-services adapter (in the
// tests) forwards the driver's calls here. Its registers and configuration
// space are those of a simulated board on which display devices can sit.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "testbed/board/PciConfigSpace.h"
#include "testbed/board/RegisterFile.h"
#include "testbed/board/SimBoard.h"

namespace tb {

class SimMmBoard {
public:
    static constexpr std::uint32_t kPresenceRegister = 0x8F0;
    static constexpr std::uint32_t kMemConfigRegister = 0xF04;
    static constexpr std::uint32_t kKickRegister = 0x314;

    SimMmBoard(std::uint32_t memoryBytes, std::uint32_t windowBytes);

    RegisterFile& Registers() { return base_.Registers(); }
    PciConfigSpace& Config() { return base_.Config(); }
    // The board as display devices meet it: the same registers and
    // configuration space (board memory stays this board's).
    SimBoard& Base() { return base_; }
    // Board memory (sparse: untouched pages cost nothing).
    std::uint8_t* Memory();
    std::uint32_t MemorySize() const { return memory_; }
    std::uint32_t WindowSize() const { return window_; }

    // Registry-style answers of the board's options ("MmFlags" ...).
    std::map<std::string, std::uint32_t>& Registry() { return registry_; }
    bool QueryRegistry(const char* key, std::uint32_t* value) const;

    // The engine's completion counter word (tag values grow by 16). Work up
    // to `target` completes one tag per kick.
    volatile std::uint32_t* CounterWord() { return &counter_; }
    void QueueWorkUpTo(std::uint32_t target) { target_ = target; }
    std::uint32_t Kicks() const { return kicks_; }

    // Pulls the board: every register reads all ones, the engine's too.
    void Unplug() { Registers().Unplug(); }

    // Hardware descriptor n of the aperture mapper: its four registers.
    std::uint32_t DescRange(std::uint32_t n) { return Registers().Peek(n * 16); }

private:
    SimBoard base_{0};
    std::uint32_t memory_, window_;
    std::map<std::string, std::uint32_t> registry_;
    volatile std::uint32_t counter_ = 0;
    std::uint32_t target_ = 0;
    std::uint32_t kicks_ = 0;
};

}  // namespace tb
