// The simulated board as the X driver meets it beneath a stand-in X server:
// a testbed tree for /proc, /sys and /dev/mem (the board's PCI configuration
// file, the module and device lists, a shadow BIOS), and a driver platform
// whose apertures, registers, device node and display waits reach the
// simulated board, either in this process with the direct requester's
// engine, or in the kernel core's own process through the device link. The
// board is a display board with its monitors (SimXDisplay) wherever its
// registers live.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Linux/xdrv/XdrvPlatform.h"
#include "testbed/board/PciConfigSpace.h"
#include "testbed/board/RegisterFile.h"
#include "testbed/board/SimXDisplay.h"

namespace tb {

class SimCpuWindow;
class SimEngine;
class SimMmBoard;
class KernelDeviceLink;

struct SimXBoardOptions {
    bool kernel = false;  // a kernel module (the device link) is there
    std::uint32_t kernelVersion[3] = {1, 4, 0};
    bool bar0Is64 = false;                 // frame buffer behind a 64-bit base address register
    std::uint16_t vendor = 0, device = 0;  // 0: the driver's boards
    std::uint32_t bus = 1, slot = 0, function = 0;
    bool shadowBios = true;             // /dev/mem holds the board's shadow BIOS
    std::int16_t primaryWord = 0x0100;  // the BIOS's word at 0x7FF6 (bus << 8 | device << 3)
    bool zeroRegisterBar = false;       // base address registers left unassigned
    bool zeroFrameBufferBar = false;
    bool failMapping = false;  // the apertures cannot be mapped
    bool displayBios = true;   // direct mode: the flash holds the display BIOS (else it is blank)
};

class SimXBoard {
public:
    static constexpr std::uint64_t kFrameBufferBus = 0xD0000000u;
    static constexpr std::uint64_t kRegisterBus = 0xE0000000u;
    static constexpr std::uint32_t kRegisterBytes = 0x80000;
    static constexpr std::uint32_t kMemoryBytes = 512u << 20;
    static constexpr std::uint32_t kWindowBytes = 128u << 20;

    explicit SimXBoard(const SimXBoardOptions& options = SimXBoardOptions());
    ~SimXBoard();
    SimXBoard(const SimXBoard&) = delete;
    SimXBoard& operator=(const SimXBoard&) = delete;

    // False when the kernel process did not start or the tree was not made.
    bool Ready() const { return ready_; }
    const std::string& Root() const { return root_; }
    XdrvPlatform* Platform();
    const SimXBoardOptions& Options() const { return options_; }

    // The board's registers (in the kernel process with the kernel module).
    std::uint32_t ReadRegister(std::uint32_t offset);
    void WriteRegister(std::uint32_t offset, std::uint32_t value);
    // Direct mode only: the register file with its hooks.
    RegisterFile* Registers();
    // The PCI configuration file as the driver left it.
    PciConfigSpace Config() const;
    // Board memory at a board address (either mode).
    std::uint8_t* Memory(std::uint32_t address);
    // What a head's registers show (either mode).
    SimHeadState Head(unsigned head);
    // Plugs a head's monitor in or pulls it (heads 0 and 1 have one); the
    // driver sees it at its next detection.
    bool Plug(unsigned head, bool monitor);
    // Direct mode only: the display board with its pipeline and monitors.
    SimXDisplay* Display() { return display_.get(); }
    KernelDeviceLink* Link() { return link_.get(); }
    // Direct mode only: the command engine.
    SimEngine* Engine() { return engine_.get(); }
    // Pulls the board off the bus: registers read all ones.
    void Unplug();

    class SimPlatform;

private:
    bool WriteTree();

    SimXBoardOptions options_;
    std::string root_;
    bool ready_ = false;
    std::unique_ptr<SimMmBoard> board_;
    std::unique_ptr<SimXDisplay> display_;
    std::unique_ptr<SimCpuWindow> window_;
    std::unique_ptr<SimEngine> engine_;
    std::unique_ptr<KernelDeviceLink> link_;
    std::unique_ptr<SimPlatform> platform_;
};

}  // namespace tb
