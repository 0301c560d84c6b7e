#include "testbed/shim/ShimSimBoard.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "kernel/KmDevice.h"
#include "testbed/shim/KernelShimStandIn.h"

namespace tb {
namespace {

ShimSimBoard* g_board = nullptr;

// The kernel build's services with the register space of the simulated
// board (its registers have hooks that a memory window cannot simulate) and
// its sizes and options. Board memory, configuration space and locked pages
// stay the kernel's: the shim's board-memory map is the simulated board's
// memory, as on a real board.
class SimBoardServices : public KmOsServices {
public:
    SimBoardServices(const KmBoardInfo& info, void* pci, SimMmBoard& board) : KmOsServices(info, pci), board_(board) {}
    void WriteRegister32(MUINT32 o, MUINT32 v) override { board_.Registers().Write32(o, v); }
    void ReadRegister32(MUINT32 o, MUINT32* v) override { *v = board_.Registers().Read32(o); }
    void WriteRegister8(MUINT32 o, MUINT8 v) override { board_.Registers().Write8(o, v); }
    void ReadRegister8(MUINT32 o, MUINT8* v) override { *v = board_.Registers().Read8(o); }
    MUINT32 GetMemorySize() override { return board_.MemorySize(); }
    MUINT32 GetWindowSize() override { return board_.WindowSize(); }
    MBOOL IsBoardPresent() override { return board_.Registers().Read32(SimMmBoard::kPresenceRegister) != 0xFFFFFFFFu; }
    MBOOL QueryRegistryValue(const char* key, MUINT32* value, MUINT32* size) override {
        return board_.QueryRegistry(key, value) ? MTRUE : KmOsServices::QueryRegistryValue(key, value, size);
    }

private:
    SimMmBoard& board_;
};

KmOsServices* MakeServices(const KmBoardInfo& info, void* pci) {
    if (g_board == nullptr || pci != &g_board->Board().Config()) return MNew<KmOsServices>(info, pci);
    return MNew<SimBoardServices>(info, pci, g_board->Board());
}

}  // namespace

ShimSimBoard::ShimSimBoard(bool shareMemory) {
    board_ = std::make_unique<SimMmBoard>(kMemoryBytes, kWindowBytes);
    if (shareMemory) {
        // Board memory a peer process maps too: the window's memory file
        // takes over the shim's private mapping before anything is written
        // to it, and the core's map of the board range is the window.
        static_assert(kMemoryBytes == kBoardMemoryBytes);
        window_ = std::make_unique<SimCpuWindow>(board_->Registers(), kMemoryBytes, kWindowBytes, KernelBoardMemory());
        KernelSetBoardWindow(window_->Cpu());
    }
    board_->Registry()["MmFlags"] = 0x10028;    // page tables, CPU-window table
    board_->Registry()["BmDebugFlags"] = 0xB0;  // command buffers and tags in board memory
    board_->Registry()["TlbPrefCnt"] = 5;
    std::uint8_t* memory = board_->Memory();
    engine_ = std::make_unique<SimEngine>(board_->Registers(), [memory](std::uint32_t gpu, std::uint32_t n) {
        return gpu <= kMemoryBytes && kMemoryBytes - gpu >= n ? memory + gpu : nullptr;
    });
    if (SimCpuWindow* w = window_.get())
        engine_->WatchRuns(
            [w](bool after, const std::vector<std::uint32_t>& written) { w->AroundEngine(after, written); });
    board_->Registers().Poke(SimMmBoard::kPresenceRegister, 0);
    g_board = this;
    KmSetServicesMaker(MakeServices);
}

ShimSimBoard::~ShimSimBoard() {
    KmSetServicesMaker(nullptr);
    g_board = nullptr;
    engine_.reset();
    if (window_) KernelSetBoardWindow(nullptr);
    window_.reset();
    board_.reset();
}

ShimBoardSpec ShimSimBoard::Spec() const {
    ShimBoardSpec s;
    s.bus = 1;
    s.device = 0;
    s.function = 0;
    s.info = KmBoardInfo{nullptr, 0, kWindowBytes, 0xD0000000u, nullptr, 0x80000, 0xE0000000u};
    s.pciDevice = &board_->Config();
    return s;
}

void ShimSimBoard::Connect(ShimDevice& shim, int board) {
    ShimDevice* s = &shim;
    engine_->OnInterrupt([s, board] { s->Interrupt(board); });
}

void ShimSimBoard::Disconnect() { engine_->OnInterrupt(nullptr); }

}  // namespace tb
