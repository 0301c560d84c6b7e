// The GL device link's locks and id pools beside their plain peers:
// DeviceLock enter/leave beside a recursive pthread mutex, and 100k id
// allocations and frees of an IdPool beside a bitset scan for the first
// free bit.
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <bitset>

#include "Common/ICD/OS/Vista/IdPool.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "core/runtime/GlobalAllocator.h"

namespace {

void BM_DeviceLockEnterLeave(benchmark::State& state) {
    for (auto _ : state) {
        DeviceLock::Enter();
        DeviceLock::Leave();
    }
}
BENCHMARK(BM_DeviceLockEnterLeave);

void BM_RecursivePthreadMutex(benchmark::State& state) {
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_t m;
    pthread_mutex_init(&m, &a);
    for (auto _ : state) {
        pthread_mutex_lock(&m);
        pthread_mutex_unlock(&m);
    }
    pthread_mutex_destroy(&m);
    pthread_mutexattr_destroy(&a);
}
BENCHMARK(BM_RecursivePthreadMutex);

constexpr int kIds = 100000;

void BM_IdPoolAllocateFree100k(benchmark::State& state) {
    GlobalAllocator::Acquire();
    for (auto _ : state) {
        IdPool pool;
        IdPool::Init(&pool, 0);
        MUINT32 sum = 0;
        for (int i = 0; i < kIds; ++i) sum += IdPool::Allocate(&pool);
        for (int i = 1; i <= kIds; i += 2) IdPool::Free(&pool, static_cast<MUINT32>(i));
        for (int i = 0; i < kIds / 2; ++i) sum += IdPool::Allocate(&pool);
        benchmark::DoNotOptimize(sum);
        IdPool::Destroy(&pool);
    }
    GlobalAllocator::Release();
    state.SetItemsProcessed(state.iterations() * (kIds + kIds / 2));
}
BENCHMARK(BM_IdPoolAllocateFree100k)->Unit(benchmark::kMillisecond);

// The peer: the same allocations as the first clear bit of a bitset found
// by a scan from the last position (a rescan from 1 after every free).
void BM_BitsetScan100k(benchmark::State& state) {
    for (auto _ : state) {
        auto* bits = new std::bitset<kIds + 64>();
        size_t hint = 1;
        bool rescan = false;
        MUINT64 sum = 0;
        auto allocate = [&] {
            if (rescan) hint = 1, rescan = false;
            while (bits->test(hint)) ++hint;
            bits->set(hint);
            return hint;
        };
        for (int i = 0; i < kIds; ++i) sum += allocate();
        for (int i = 1; i <= kIds; i += 2) bits->reset(static_cast<size_t>(i)), rescan = true;
        for (int i = 0; i < kIds / 2; ++i) sum += allocate();
        benchmark::DoNotOptimize(sum);
        delete bits;
    }
    state.SetItemsProcessed(state.iterations() * (kIds + kIds / 2));
}
BENCHMARK(BM_BitsetScan100k)->Unit(benchmark::kMillisecond);

}  // namespace
