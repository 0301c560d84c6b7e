// A simulated board behind the kernel-side core: the memory board's
// registers, board memory and PCI identity, and the command engine walking
// what the core submits; its interrupt line goes to the stand-in shim. The
// core reaches it through a services object of the kernel build whose
// register accesses land in the simulated register file (the one thing a
// plain memory window cannot simulate).
#pragma once

#include <cstdint>
#include <memory>

#include "testbed/board/SimCpuWindow.h"
#include "testbed/board/SimEngine.h"
#include "testbed/board/SimMmBoard.h"
#include "testbed/shim/ShimDevice.h"

namespace tb {

class ShimSimBoard {
public:
    static constexpr std::uint32_t kMemoryBytes = 512u << 20;
    static constexpr std::uint32_t kWindowBytes = 128u << 20;

    // One board per process (board memory is the shim's). With
    // `shareMemory` the board memory is a file that a peer process can map,
    // and the CPU reaches it through the board's translating window, as the
    // shim's mapping of the board's memory range does on a board.
    explicit ShimSimBoard(bool shareMemory = false);
    ~ShimSimBoard();
    ShimSimBoard(const ShimSimBoard&) = delete;
    ShimSimBoard& operator=(const ShimSimBoard&) = delete;

    // What the shim tells the core at attach.
    ShimBoardSpec Spec() const;
    // Routes the engine's interrupts to the shim's interrupt entry.
    void Connect(ShimDevice& shim, int board);
    void Disconnect();

    SimMmBoard& Board() { return *board_; }
    SimEngine& Engine() { return *engine_; }
    std::uint8_t* Memory() { return board_->Memory(); }
    int MemoryFd() const { return window_ ? window_->Fd() : -1; }
    // The CPU window over the shared board memory (null without sharing).
    SimCpuWindow* Window() { return window_.get(); }

private:
    std::unique_ptr<SimMmBoard> board_;
    std::unique_ptr<SimCpuWindow> window_;
    std::unique_ptr<SimEngine> engine_;
};

}  // namespace tb
