// One simulated board driven in this process through the direct requester:
// registers, board memory behind the CPU window (so that what the CPU writes
// through a surface's mapping is what the engine reads), the command engine,
// a client with an open session and the board's services over it. The
// services class is the caller's (LinuxServices or a subclass of it).
#pragma once

#include <cstdint>

#include "Linux/lib/services/LinuxServices.h"
#include "core/mm/BrdgClient.h"
#include "core/mm/BrdgDirectRequester.h"
#include "testbed/board/SimClock.h"
#include "testbed/board/SimCpuWindow.h"
#include "testbed/board/SimEngine.h"
#include "testbed/board/SimMmBoard.h"
#include "testbed/board/SimWindowOsServices.h"

namespace tb::render {

template <class TServices = LinuxServices>
class DirectRenderBoard {
public:
    static constexpr std::uint32_t kMemory = 512u << 20, kWindow = 128u << 20;

    DirectRenderBoard()
        : board_(kMemory, kWindow),
          window_(board_.Registers(), kMemory, kWindow),
          engine_(board_.Registers(), [this](std::uint32_t gpu, std::uint32_t n) { return At(gpu, n); }) {
        board_.Registry()["MmFlags"] = 0x10028;    // page tables, CPU-window table
        board_.Registry()["BmDebugFlags"] = 0xB0;  // command buffers and tags in board memory
        board_.Registry()["TlbPrefCnt"] = 5;
        board_.Registers().Poke(SimMmBoard::kPresenceRegister, 0);
        // Nothing reaches this board's registers but through its services:
        // no one reads the log of their writes, which keeps none (the count
        // goes on).
        board_.Registers().LimitLog(0);
        engine_.WatchRuns([this](bool after, const std::vector<std::uint32_t>& w) { window_.AroundEngine(after, w); });
        os_ = MNew<SimWindowOsServices>(board_, window_);
        requester_ = MNew<BrdgDirectRequester>(os_);
        client_ = MNew<BrdgClient>(os_, requester_);
        opened_ = client_->OpenSession();
        if (opened_) services_ = MNew<TServices>(client_);
    }
    ~DirectRenderBoard() {
        delete services_;
        if (opened_) client_->CloseSession();
        delete client_;
        delete requester_;
        delete os_;
    }
    DirectRenderBoard(const DirectRenderBoard&) = delete;
    DirectRenderBoard& operator=(const DirectRenderBoard&) = delete;

    // The services, null when the session did not open.
    TServices* Services() const { return services_; }
    // Board memory at a GPU address as the engine reaches it, null outside.
    std::uint8_t* At(std::uint32_t gpu, std::uint32_t bytes) const {
        return std::uint64_t{gpu} + bytes <= window_.BoardBytes() ? window_.Board() + gpu : nullptr;
    }
    // Lets a microsecond of board time pass.
    static bool Tick() {
        SimClock::Instance().AdvanceUs(1);
        return true;
    }
    SimEngine& Engine() { return engine_; }

private:
    SimMmBoard board_;
    SimCpuWindow window_;
    SimEngine engine_;
    SimWindowOsServices* os_ = nullptr;
    BrdgDirectRequester* requester_ = nullptr;
    BrdgClient* client_ = nullptr;
    bool opened_ = false;
    TServices* services_ = nullptr;
};

}  // namespace tb::render
