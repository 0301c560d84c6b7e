// Pixel rectangles through the 2D command ring, beside memcpy of the same
// bytes: a 1024 x 768 x 32 rectangle moved in bands of at most half the ring
// (the 2D back end's banding), each band reserved, waited for and copied row
// by row between the chunk (ring pitch) and system memory (its own pitch).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Linux/lib/libqarn/Qarn2D.h"
#include "Linux/lib/libqarn/QarnCmdBuf.h"
#include "Linux/lib/services/LinuxServices.h"
#include "core/mm/BrdgClient.h"
#include "testbed/board/InertOsServices.h"
#include "testbed/board/RingRequester.h"

namespace {

constexpr MUINT32 kWidth = 1024, kHeight = 768, kBytesPerPixel = 4;
constexpr MUINT32 kRowBytes = kWidth * kBytesPerPixel;
constexpr MUINT32 kSourcePitch = kRowBytes + 256;  // a pixmap's own pitch
constexpr MUINT32 kRingPitch = kRowBytes;

// Tags pass at once: the engine is not what is measured.
class PassedServices : public LinuxServices {
public:
    using LinuxServices::LinuxServices;
    MUINT32 WaitForTag(MUINT32, MUINT32, MUINT32) override { return 0; }
};

template <bool kUpload>
void BM_QarnRing(benchmark::State& state) {
    GlobalAllocator::Acquire();
    {
        tb::InertOsServices os;
        tb::RingRequester requester(QARN_RING_BYTES);
        BrdgClient client(&os, &requester);
        PassedServices services(&client);
        Qarn2DContext* ctx = new Qarn2DContext{};  // its batch area is large for a stack
        ctx->poBridge = &client;
        ctx->poServices = &services;
        QarnCmdBuf ring;
        QarnCmdBufConstruct(&ring, ctx, &client);
        QarnCmdBufInit(&ring);
        std::vector<std::uint8_t> pixmap(std::size_t(kSourcePitch) * kHeight, 0x5A);
        const MUINT32 bandRows = (ring.uiSize / 2) / kRingPitch;
        for (auto _ : state) {
            for (MUINT32 done = 0; done < kHeight;) {
                const MUINT32 rows = kHeight - done < bandRows ? kHeight - done : bandRows;
                QarnCmdBufReserve(&ring, rows * kRingPitch);
                std::uint8_t* chunk = QarnCmdBufChunkCpuAddress(&ring);
                for (MUINT32 r = 0; r < rows; ++r) {
                    std::uint8_t* system = pixmap.data() + std::size_t(done + r) * kSourcePitch;
                    if (kUpload)
                        std::memcpy(chunk + std::size_t(r) * kRingPitch, system, kRowBytes);
                    else
                        std::memcpy(system, chunk + std::size_t(r) * kRingPitch, kRowBytes);
                }
                done += rows;
            }
            benchmark::DoNotOptimize(pixmap.data());
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * kRowBytes * kHeight);
        QarnCmdBufRelease(&ring);
        delete ctx;
    }
    GlobalAllocator::Release();
}
BENCHMARK_TEMPLATE(BM_QarnRing, true)->Name("BM_QarnRingUpload1024x768x32");
BENCHMARK_TEMPLATE(BM_QarnRing, false)->Name("BM_QarnRingDownload1024x768x32");

void BM_MemcpySameBytes(benchmark::State& state) {
    std::vector<std::uint8_t> from(std::size_t(kRowBytes) * kHeight, 0x5A), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(from.size()));
}
BENCHMARK(BM_MemcpySameBytes);

}  // namespace
