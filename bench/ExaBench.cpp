// EXA: glyph-cache lookups beside std::unordered_map on the same digests,
// and offscreen churn (1,000 pixmap-sized blocks allocated and released in
// random order, with eviction when the range is full) beside the memory
// manager's heap on the same sizes and the same stream of pixmap indices.
// The two rows do not do the same eviction work, and the heap row's name
// says so: the EXA allocator weighs every block of its list (size over
// age) to choose the cheapest window on each eviction, as it must; the
// heap has no eviction policy, so its row releases live blocks picked at
// random, without weighing any. Both rows count their allocations and
// evictions per iteration: the two policies evict different pixmaps, so
// the share of the indices that find their pixmap gone (an allocation)
// differs between them.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <random>
#include <unordered_map>
#include <vector>

#define EXA_RIG_WITHOUT_GTEST
#include "core/mm/MmRegion.h"
#include "core/runtime/GlobalAllocator.h"
#include "testbed/xserver/ExaRig.h"

namespace {

using Digest = std::array<CARD8, EXA_GLYPH_DIGEST_BYTES>;

// 256 cached digests and a query stream of three hits to one miss.
struct GlyphWorkload {
    std::vector<Digest> cached, queries;
    GlyphWorkload() {
        std::mt19937 rng(125);
        auto Random = [&] {
            Digest d;
            for (CARD8& b : d) b = static_cast<CARD8>(rng());
            return d;
        };
        for (int i = 0; i < 256; ++i) cached.push_back(Random());
        for (int i = 0; i < 4096; ++i) queries.push_back(i % 4 == 3 ? Random() : cached[rng() % 256]);
    }
};

void GlyphCacheLookup(benchmark::State& state) {
    GlyphWorkload w;
    std::vector<int> hash(557, -1);
    std::vector<Digest> digests(256);
    ExaGlyphStore store{};
    store.hashEntries = hash.data();
    store.hashSize = 557;
    store.size = 256;
    store.digests = reinterpret_cast<CARD8(*)[EXA_GLYPH_DIGEST_BYTES]>(digests.data());
    for (int i = 0; i < 256; ++i) {
        digests[i] = w.cached[i];
        exaGlyphCacheHashInsert(&store, w.cached[i].data(), i);
    }
    long found = 0;
    for (auto _ : state)
        for (const Digest& q : w.queries) found += exaGlyphCacheHashLookup(&store, q.data()) >= 0;
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * w.queries.size()));
}
BENCHMARK(GlyphCacheLookup);

struct DigestHash {
    size_t operator()(const Digest& d) const {
        size_t h;
        std::memcpy(&h, d.data(), sizeof h);
        return h;
    }
};

void GlyphLookupUnorderedMap(benchmark::State& state) {
    GlyphWorkload w;
    std::unordered_map<Digest, int, DigestHash> map;
    for (int i = 0; i < 256; ++i) map.emplace(w.cached[i], i);
    long found = 0;
    for (auto _ : state)
        for (const Digest& q : w.queries) found += map.find(q) != map.end();
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * w.queries.size()));
}
BENCHMARK(GlyphLookupUnorderedMap);

// Sizes of the churn: 1,000 pixmaps of 4 KiB to 256 KiB into 32 MiB.
constexpr unsigned kRange = 32u << 20;
std::vector<int> ChurnSizes() {
    std::mt19937 rng(123);
    std::vector<int> sizes(1000);
    for (int& s : sizes) s = 4096 * (1 + static_cast<int>(rng() % 64));
    return sizes;
}

std::vector<ExaOffscreenBlock*>* g_blocks = nullptr;
long g_evictions = 0;
void Evicted(ScreenPtr, ExaOffscreenBlock* b) {
    (*g_blocks)[reinterpret_cast<uintptr_t>(b->pixmap) - 1] = nullptr;
    ++g_evictions;
}

void ExaOffscreenChurn(benchmark::State& state) {
    et::ExaScreen s(kRange, 4096, {}, false);
    s.info->OffscreenAlloc = nullptr;
    s.info->OffscreenFree = nullptr;
    s.info->GetPixmapSurfaceAttribute = nullptr;
    s.up = exaDriverInit(&s.screen, s.info);
    // The blocks stand for pixmaps without pixels: compaction, which moves
    // pixmaps' bytes, is held off (the server clock stands at the last one),
    // so the churn is allocation, release and eviction, as on the heap.
    s.Priv()->lastDefragmentTime = GetTimeInMillis();
    const std::vector<int> sizes = ChurnSizes();
    std::vector<ExaOffscreenBlock*> blocks(sizes.size(), nullptr);
    g_blocks = &blocks;
    std::mt19937 rng(7);
    long operations = 0, allocations = 0, refused = 0;
    g_evictions = 0;
    for (auto _ : state) {
        for (int round = 0; round < 4; ++round)
            for (size_t i = 0; i < sizes.size(); ++i) {
                const size_t k = rng() % sizes.size();
                if (blocks[k] != nullptr) {
                    exaOffscreenRelease(&s.screen, blocks[k]);
                    blocks[k] = nullptr;
                } else {
                    blocks[k] = exaOffscreenAlloc(&s.screen, sizes[k], 4096, Evicted,
                                                  reinterpret_cast<PixmapPtr>(static_cast<uintptr_t>(k + 1)));
                    refused += blocks[k] == nullptr;
                    ++allocations;
                }
                ++operations;
            }
    }
    for (ExaOffscreenBlock*& b : blocks)
        if (b != nullptr) exaOffscreenRelease(&s.screen, b), b = nullptr;
    g_blocks = nullptr;
    state.SetItemsProcessed(operations);
    state.counters["refused"] = benchmark::Counter(static_cast<double>(refused));
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["evictions"] =
        benchmark::Counter(static_cast<double>(g_evictions), benchmark::Counter::kAvgIterations);
}
BENCHMARK(ExaOffscreenChurn)->Unit(benchmark::kMicrosecond);

void MmHeapChurnRandomVictims(benchmark::State& state) {
    GlobalAllocator::Acquire();
    MBOOL ok = 0;
    MmHeapRegion* heap = MNew<MmHeapRegion>(&ok, nullptr, MM_REGION_HAS_GPU, 0, nullptr, kRange, 4096);
    const std::vector<int> sizes = ChurnSizes();
    std::vector<MmBlock*> blocks(sizes.size(), nullptr);
    // The requests come from the same generator as ExaOffscreenChurn's; the
    // victims' starts from one of their own, so both rows see one stream of
    // pixmap indices.
    std::mt19937 rng(7), victims(11);
    long operations = 0, allocations = 0, evictions = 0;
    for (auto _ : state) {
        for (int round = 0; round < 4; ++round)
            for (size_t i = 0; i < sizes.size(); ++i) {
                const size_t k = rng() % sizes.size();
                if (blocks[k] != nullptr) {
                    blocks[k]->Release();
                    blocks[k] = nullptr;
                } else {
                    // Full: evict live blocks from a random start until it fits.
                    size_t victim = victims() % sizes.size();
                    ++allocations;
                    while ((blocks[k] = heap->Allocate(static_cast<MUINT32>(sizes[k]), 4096, 0, 0)) == nullptr) {
                        while (blocks[victim] == nullptr) victim = (victim + 1) % sizes.size();
                        blocks[victim]->Release();
                        blocks[victim] = nullptr;
                        ++evictions;
                    }
                }
                ++operations;
            }
    }
    for (MmBlock*& b : blocks)
        if (b != nullptr) b->Release(), b = nullptr;
    delete heap;
    GlobalAllocator::Release();
    state.SetItemsProcessed(operations);
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["evictions"] =
        benchmark::Counter(static_cast<double>(evictions), benchmark::Counter::kAvgIterations);
}
BENCHMARK(MmHeapChurnRandomVictims)->Unit(benchmark::kMicrosecond);

}  // namespace
