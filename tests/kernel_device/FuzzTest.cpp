// Random and mutated requests from several sessions through the dispatch:
// ids of other sessions, freed and forged ids, boundary counts and sizes,
// wrong size fields and bad user ranges. Afterwards a bystander session's
// surfaces still hold what it wrote, the engine still completes its work,
// and closing every session frees everything.
//
// R7V_FUZZ_REQUESTS sets the number of requests (default one million).
#include "kernel_device/DeviceFixture.h"

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "kernel/KmEntry.h"

namespace kdev {
namespace {

constexpr MUINT32 kWords[] = {
    kKmWordGetInternalBuffer,
    kKmWordGetBmBufferAddr,
    kKmWordCreateSurface,
    kKmWordDestroySurface,
    kKmWordStartHostAccess,
    kKmWordStartHostAccessNoSurf,
    kKmWordEndHostAccess,
    kKmWordEndHostAccessNoSurf,
    kKmWordGetExaHeapSize,
    kKmWordGetDrawingBuffer,
    kKmWordOpenSession,
    kKmWordExecuteDma,
    kKmWordDrawOnSyncBuffer,
    kKmWordKickEngine,
    kKmWordClearEngineControl,
    kKmWordSetCommandBufferSize,
    kKmWordIsInterruptAvailable,
    kKmWordReleaseBmBuffer,
    kKmWordGetMemConfig,
    kKmWordSetDeviceInitialized,
    kKmWordIsDeviceInitialized,
    kKmWordIsVirtualMachine,
    kKmWordFindBoard,
    kKmWordAllocSharedMemory,
};

class Fuzzer {
public:
    Fuzzer(Device* d, std::uint32_t seed) : rng_(seed) { (void)d; }

    std::uint32_t U(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng_); }
    // A word a request may carry: a known id (anyone's, possibly freed), a
    // forged one, a boundary value or noise.
    std::uint32_t Word() {
        switch (U(6)) {
        case 0: return ids.empty() ? 0 : ids[U(static_cast<std::uint32_t>(ids.size()))];
        case 1: return ids.empty() ? 1 : ids[U(static_cast<std::uint32_t>(ids.size()))] ^ (1u << (20 + U(12)));
        case 2: {
            static constexpr std::uint32_t kEdges[] = {0,   1,    2,          3,           4,           7,          8,
                                                       15,  16,   31,         32,          33,          127,        128,
                                                       129, 4096, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFF8u, 0xFFFFFFFFu};
            return kEdges[U(sizeof kEdges / sizeof kEdges[0])];
        }
        case 3: return U(4096);
        default: return static_cast<std::uint32_t>(rng_());
        }
    }
    // Fills a record of `bytes`: noise, or the size field the caller's word
    // gives with mutated words.
    void Fill(std::uint8_t* rec, std::uint32_t bytes, std::uint32_t sizeField) {
        std::memset(rec, 0, bytes);
        const std::uint32_t kind = U(8);
        for (std::uint32_t i = 0; i + 4 <= bytes; i += 4) {
            std::uint32_t w = kind == 0 ? static_cast<std::uint32_t>(rng_()) : (U(3) == 0 ? Word() : 0);
            std::memcpy(rec + i, &w, 4);
        }
        if (bytes >= 8 && kind != 1) {
            const std::uint64_t size = sizeField;
            std::memcpy(rec, &size, 8);
        }
    }

    std::vector<std::uint32_t> ids;
    std::mt19937 rng_;
};

TEST_F(Device, MillionRandomAndMutatedRequestsLeaveEveryOwnerIntact) {
    std::uint64_t requests = 1000000;
    if (const char* env = std::getenv("R7V_FUZZ_REQUESTS")) requests = std::strtoull(env, nullptr, 10);
    g_uiMmMaxWaitPasses = 64;  // waits that cannot end give up fast

    // The bystander: its surfaces, filled by it, and a buffer it keeps.
    const int owner = OpenWithSession();
    ASSERT_GT(owner, 0);
    std::vector<BrdgHandleRecord> kept;
    for (MUINT32 i = 0; i < 4; ++i) {
        const BrdgHandleRecord s = CreateSurface(owner, i == 3 ? 4096 : 8192u << i, i == 3 ? 3 : 0);
        ASSERT_NE(s.m_uiSurface, 0u);
        std::memset(board.Memory() + s.m_uiGpuAddress, 0x40 + i, s.m_uiSize);
        kept.push_back(s);
    }
    BmBuffer ownerBuffer = GetBuffer(owner);
    ASSERT_NE(ownerBuffer.m_poBuffer, 0u);

    Fuzzer f(this, 0x5EED);
    for (const auto& s : kept) f.ids.push_back(s.m_uiSurface);
    f.ids.push_back(ownerBuffer.m_poBuffer);
    std::vector<int> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back(OpenWithSession(1 + 15 * i));
        ASSERT_GT(files.back(), 0);
    }
    std::uint64_t succeeded = 0;
    for (std::uint64_t n = 0; n < requests; ++n) {
        const int file = files[f.U(static_cast<std::uint32_t>(files.size()))];
        std::uint32_t word = kWords[f.U(sizeof kWords / sizeof kWords[0])];
        if (f.U(16) == 0) word = (word & ~0xFFu) | f.U(256);  // another number
        if (f.U(32) == 0) word ^= 1u << (16 + f.U(14));       // another size
        // Each record in a block of its own of exactly the size the kernel
        // copies for the number, whatever the word's size field says, so
        // that an access past it is an access past the caller's memory.
        const std::uint32_t bytes = KmRecordSize(KmRequestNumber(word));
        const std::unique_ptr<std::uint8_t[]> rec(new std::uint8_t[bytes]);
        f.Fill(rec.get(), bytes, KmRequestSize(word));
        void* arg = bytes == 0 && f.U(2) == 0 ? nullptr : rec.get();
        if (f.U(64) == 0) {
            tb::KernelMarkUserInvalid(rec.get() + f.U(bytes + 1), 4);
        }
        if (shim.Ioctl(file, word, arg) == 0) {
            ++succeeded;
            // Ids the kernel handed out join the pool.
            for (std::uint32_t i = 8; i + 4 <= bytes && f.ids.size() < 4096; i += 4) {
                std::uint32_t w = 0;
                std::memcpy(&w, rec.get() + i, 4);
                if ((w & 0xFFFFF) != 0 && (w & 0xFFFFF) < 0x1000 && (w >> 20) != 0) f.ids.push_back(w);
            }
        }
        tb::KernelClearUserInvalid();
        if ((n & 0xFFF) == 0) {
            tb::KernelLogClear();
            // Sessions come and go, so their ids go stale.
            if (f.U(8) == 0) {
                const std::size_t i = f.U(static_cast<std::uint32_t>(files.size()));
                shim.Close(files[i]);
                files[i] = OpenWithSession(1 + f.U(32));
                ASSERT_GT(files[i], 0);
            }
        }
    }
    tb::KernelLogClear();
    std::printf("   %llu requests, %llu succeeded\n", static_cast<unsigned long long>(requests),
                static_cast<unsigned long long>(succeeded));

    // The bystander's surfaces hold what it wrote; its work still completes.
    g_uiMmMaxWaitPasses = 2000;
    for (MUINT32 i = 0; i < kept.size(); ++i) {
        const std::uint8_t* p = board.Memory() + kept[i].m_uiGpuAddress;
        for (MUINT32 b = 0; b < kept[i].m_uiSize; ++b) ASSERT_EQ(p[b], 0x40 + i) << "surface " << i << " byte " << b;
    }
    ASSERT_EQ(SubmitWrite(owner, &ownerBuffer, kept[0].m_uiGpuAddress, 0xF00DCAFE), 0);
    EXPECT_TRUE(WaitWord(kept[0].m_uiGpuAddress, 0xF00DCAFE));

    // Closing every session and detaching frees everything the board held.
    for (int file : files) shim.Close(file);
    shim.Close(owner);
    const std::size_t withRequester = tb::KernelLiveBlocks();
    r7v_driver.m_pfnDetach(Dev());
    EXPECT_EQ(tb::KernelLockedPageAllocations(), 0u);
    EXPECT_EQ(tb::KernelScatterAllocations(), 0u);
    EXPECT_LE(tb::KernelLiveBlocks() + 2, withRequester);
    EXPECT_EQ(tb::KernelLiveBlocks(), 1u + liveAtInit) << "only the device record is left";
}

}  // namespace
}  // namespace kdev
