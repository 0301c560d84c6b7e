// The GL device link's locks, id pools, escapes and DMA buffers beside
// their plain peers: DeviceLock enter/leave beside a recursive pthread
// mutex; 100k id allocations and frees of an IdPool beside a bitset scan for
// the first free bit; on the simulated board, a 1 KiB buffer write by escape
// 15 beside a lock, memcpy and unlock of the render core's buffer, and a
// DMA-buffer reservation with a 64-byte copy beside the copy alone; and the
// render core's copies and submissions of a buffer swap's rectangles (the
// peer of the GL side's swap in GLBringUpBench).
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <bitset>
#include <cstring>
#include <memory>
#include <vector>

#include "Common/ICD/OS/Vista/IdPool.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLDmaBuffer.h"
#include "Common/ICD/OS/WDDM/GLEscapes.h"
#include "Common/ICD/OS/WDDM/GLResourceDesc.h"
#include "WDDM/Resources/RsStreamBuffer.h"
#include "core/runtime/GlobalAllocator.h"
#include "testbed/board/E2eFixture.h"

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

// The link on the simulated board (direct requester) for one benchmark: its
// device up with a render context of its own, the link singleton set up over it.
class BoardLink {
public:
    BoardLink() {
        GlobalAllocator::Acquire();
        tb::SimClock::Instance().Reset();
        m_oRig = std::make_unique<e2e::Rig>();
        if (!m_oRig->opened || !m_oRig->services->AcquireDrawingBuffer()) return;
        m_poLink = MNew<GLCoreLink>();
        m_poLink->SetServices(m_oRig->services);
        {
            DeviceLockScope oLock;
            if (!m_poLink->InitDevice(&m_oContext)) return;
        }
        WGLICDLink::Instance().SetCoreLink(m_poLink);
        m_bUp = WGLICDLink::Instance().Init() != 0;
    }
    ~BoardLink() {
        if (m_bUp) WGLICDLink::Instance().Teardown();
        WGLICDLink::Instance().SetCoreLink(nullptr);
        delete m_poLink;
        m_oRig.reset();
        tb::SimClock::Instance().Reset();
        GlobalAllocator::Release();
    }
    bool Up() const { return m_bUp; }
    GLCoreLink& Link() { return *m_poLink; }
    RsContext& Context() { return m_oContext; }

private:
    std::unique_ptr<e2e::Rig> m_oRig;
    GLCoreLink* m_poLink = nullptr;
    RsContext m_oContext;
    bool m_bUp = false;
};

constexpr MUINT32 kBufferHandle = 7, kKiB = 1024;

void BM_EscapeBufferWrite1KiB(benchmark::State& state) {
    BoardLink b;
    std::vector<MUINT8> data(kKiB, 0x5A);
    if (!b.Up() || b.Link().AllocBuffer(kKiB, data.data(), 1, kBufferHandle) != kGlStatusOk)
        return state.SkipWithError("no buffer on the simulated board");
    CQelOglEscBufferData write;
    write.uiHandle = kBufferHandle;
    write.uiSize = kKiB;
    write.pvData = data.data();
    for (auto _ : state) benchmark::DoNotOptimize(RunEscape(b.Link(), write));
    state.SetBytesProcessed(state.iterations() * kKiB);
    b.Link().ReleaseBuffer(kBufferHandle);
}
BENCHMARK(BM_EscapeBufferWrite1KiB);

// The peer: the same bytes into the same render-core buffer by its own lock.
void BM_EscapeBufferWrite1KiB_LockCopyUnlock(benchmark::State& state) {
    BoardLink b;
    std::vector<MUINT8> data(kKiB, 0x5A);
    if (!b.Up() || b.Link().AllocBuffer(kKiB, data.data(), 1, kBufferHandle) != kGlStatusOk)
        return state.SkipWithError("no buffer on the simulated board");
    RsStreamBuffer* buffer = b.Link().FindBufferByHandle(kBufferHandle)->Stream();
    for (auto _ : state) {
        RsStreamLockRequest q{kStreamAddOffset, 0, kKiB, nullptr, 0};
        if (buffer->Lock(&q) != kLockDone) return state.SkipWithError("the lock failed");
        std::memcpy(q.pvData, data.data(), kKiB);
        buffer->Unlock(&q);
    }
    state.SetBytesProcessed(state.iterations() * kKiB);
    b.Link().ReleaseBuffer(kBufferHandle);
}
BENCHMARK(BM_EscapeBufferWrite1KiB_LockCopyUnlock);

constexpr MUINT32 kDmaBytes = 1u << 20, kRecord = 64;

void BM_DmaReserve64(benchmark::State& state) {
    BoardLink b;
    GLDmaBuffer dma;
    dma.Init();
    dma.SetKind(1);
    if (!b.Up() || dma.Map(2, kDmaBytes, 1) != 1) return state.SkipWithError("no DMA buffer on the simulated board");
    const MUINT8 record[kRecord] = {1, 2, 3};
    for (auto _ : state) {
        if (dma.Reserve(kRecord) != 1) return state.SkipWithError("the reservation failed");
        std::memcpy(dma.WritePointer(), record, kRecord);
        dma.Advance(kRecord);
    }
    state.SetBytesProcessed(state.iterations() * kRecord);
    dma.Release();
}
BENCHMARK(BM_DmaReserve64);

// The peer: the 64-byte copies alone, into memory of the same size.
void BM_DmaReserve64_Memcpy(benchmark::State& state) {
    std::vector<MUINT8> memory(kDmaBytes);
    const MUINT8 record[kRecord] = {1, 2, 3};
    size_t at = 0;
    for (auto _ : state) {
        if (at + kRecord > memory.size()) at = 0;
        std::memcpy(memory.data() + at, record, kRecord);
        benchmark::DoNotOptimize(memory.data() + at);
        at += kRecord;
    }
    state.SetBytesProcessed(state.iterations() * kRecord);
}
BENCHMARK(BM_DmaReserve64_Memcpy);

// A swap of a 200 x 150 window at (30, 40) with one clip rectangle, done by
// the render core alone: the back buffer copied onto the screen's front
// surface and onto the context's own front, with the swap's two submissions.
void BM_SwapBuffers_RenderCoreCopy(benchmark::State& state) {
    using namespace GlResourceDesc;
    BoardLink b;
    constexpr MUINT32 kBack = 1, kFront = 2, kScreen = 3;
    const MUINT32 back[8] = {10 | 16u << 16, 0, 1, 21, 200, 150, 0, 0}, front[8] = {9, 0, 1, 21, 200, 150, 0, 0};
    const MUINT32 screen[8] = {3, 0, 1, 21, 320, 240, 0, 0};
    if (!b.Up() || b.Link().CreateSurfaceResource(back, kBack) != kGlStatusOk ||
        b.Link().CreateSurfaceResource(front, kFront) != kGlStatusOk ||
        b.Link().CreateSurfaceResource(screen, kScreen) != kGlStatusOk)
        return state.SkipWithError("no surfaces on the simulated board");
    const GlCopyRequest toScreen{kBack, kScreen, {0, 0, 0, 200, 150, 1}, {30, 40, 0, 230, 190, 1}};
    const GlCopyRequest toFront{kBack, kFront, {0, 0, 0, 200, 150, 1}, {0, 0, 0, 200, 150, 1}};
    for (auto _ : state) {
        b.Link().CopySurface(toScreen);
        b.Link().Submit(&b.Context());
        b.Link().CopySurface(toFront);
        b.Link().Submit(&b.Context());
    }
    for (MUINT32 h : {kBack, kFront, kScreen}) b.Link().ReleaseSurfaceResource(h);
}
BENCHMARK(BM_SwapBuffers_RenderCoreCopy);

}  // namespace
