// CRC-32 throughput: the driver's block routines against zlib's crc32 on the
// same buffers, side by side.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "core/runtime/Crc32.h"

namespace {

// Times four CRC-32 routines over the leading bytes of one shared 16 MiB block. The block is
// filled on first use from a fixed seed, so every benchmark hashes the same data, and each takes
// its pointer before the timed loop to keep the fill out of the figures. The size argument is not
// checked against the block, so 16 << 20, the largest size registered below, is also the upper
// limit.
const std::vector<MUINT8>& Buffer() {
    static const std::vector<MUINT8> s_buf = [] {
        std::vector<MUINT8> b(16u << 20);
        std::mt19937 rng(99);
        for (MUINT8& x : b) x = static_cast<MUINT8>(rng());
        return b;
    }();
    return s_buf;
}

void Crc32AddBytes(benchmark::State& state) {
    Crc32::BuildTable();
    const size_t n = static_cast<size_t>(state.range(0));
    const MUINT8* p = Buffer().data();
    for (auto _ : state) {
        Crc32 c;
        c.AddBytes(p, n);
        benchmark::DoNotOptimize(c.Value());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

void Crc32Portable(benchmark::State& state) {
    Crc32::BuildTable();
    const size_t n = static_cast<size_t>(state.range(0));
    const MUINT8* p = Buffer().data();
    // This static routine takes the running CRC as an argument, so the all-ones start value is
    // handed in here.
    for (auto _ : state) benchmark::DoNotOptimize(Crc32::AddBlockPortable(0xFFFFFFFFu, p, n));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

void Crc32Bytewise(benchmark::State& state) {
    Crc32::BuildTable();
    const size_t n = static_cast<size_t>(state.range(0));
    const MUINT8* p = Buffer().data();
    for (auto _ : state) {
        Crc32 c;
        for (size_t i = 0; i < n; ++i) c.AddByte(p[i]);
        benchmark::DoNotOptimize(c.Value());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

void ZlibCrc32(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const MUINT8* p = Buffer().data();
    // zlib inverts the value on entry and exit itself, hence a start of 0 instead of all ones.
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0, p, static_cast<uInt>(n)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

}  // namespace

BENCHMARK(Crc32AddBytes)->Arg(256)->Arg(4096)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);
BENCHMARK(ZlibCrc32)->Arg(256)->Arg(4096)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);
BENCHMARK(Crc32Portable)->Arg(4096)->Arg(1 << 20);
BENCHMARK(Crc32Bytewise)->Arg(4096)->Arg(1 << 20);
