// Fuzz target over the kernel core's request dispatch: each input is a run of
// requests {file, request word, record bytes} sent by three sessions of one
// simulated board. Each record lies in a block of its own of exactly the size
// the kernel copies for the request number (whatever size field the word
// carries), so that an access past it is an access past the caller's memory.
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/mm/MmTagCounter.h"
#include "kernel/KmProtocol.h"
#include "testbed/board/SimClock.h"
#include "testbed/shim/KernelShimStandIn.h"
#include "testbed/shim/ShimDevice.h"
#include "testbed/shim/ShimSimBoard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tb::ShimSimBoard* board = new tb::ShimSimBoard();  // one board per process, kept
    tb::KernelShimReset();
    tb::SimClock::Instance().Reset();
    board->Board().Registers().ClearLog();
    g_uiMmMaxWaitPasses = 64;
    tb::ShimDevice shim;
    const int index = shim.AddBoard(board->Spec());
    if (index < 0) return 0;
    board->Connect(shim, index);
    int files[3];
    for (int& f : files) {
        f = shim.Open(1);
        std::uint32_t count = 4;
        shim.Ioctl(f, kKmWordSetDeviceInitialized, nullptr);
        shim.Ioctl(f, kKmWordOpenSession, &count);
    }
    while (size >= 5) {
        const int file = files[data[0] % 3];
        std::uint32_t word = 0;
        std::memcpy(&word, data + 1, 4);
        data += 5;
        size -= 5;
        const std::size_t bytes = KmRecordSize(KmRequestNumber(word));
        const std::unique_ptr<std::uint8_t[]> rec(new std::uint8_t[bytes]());
        const std::size_t take = bytes < size ? bytes : size;
        std::memcpy(rec.get(), data, take);
        data += take;
        size -= take;
        shim.Ioctl(file, word, rec.get());
        tb::KernelLogClear();
    }
    board->Disconnect();
    return 0;
}
