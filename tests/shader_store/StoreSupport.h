// Allocator fixture of the shader store tests: the process allocator is
// live, and a test can ration it (every allocation after the ration fails)
// while the number of live blocks is counted.
#pragma once

#include <gtest/gtest.h>

#include <set>

#include "core/runtime/GlobalAllocator.h"

namespace storetest {

class CountingAllocator : public IAllocator {
public:
    explicit CountingAllocator(IAllocator* real) : real(real) {}
    void* Alloc(MUINT32 size) override { return Take(real->Alloc(size)); }
    void* AllocFill(MUINT32 size, MUINT32 a, MUINT32 b) override { return Take(real->AllocFill(size, a, b)); }
    void* AllocReserved(MUINT32 size) override { return Take(real->AllocReserved(size)); }
    void* AllocTagged(MUINT32 size, MUINT32 pool, MUINT32 tag) override {
        return Take(real->AllocTagged(size, pool, tag));
    }
    void* AllocTaggedFill(MUINT32 size, MUINT32 pool, MUINT32 tag, MUINT32 a, MUINT32 b) override {
        return Take(real->AllocTaggedFill(size, pool, tag, a, b));
    }
    // A block of the real allocator, counted; refused once the ration is spent.
    void* Take(void* p) {
        if (ration == 0) {
            real->Free(p);
            return nullptr;
        }
        if (ration > 0) --ration;
        if (p != nullptr) live.insert(p);
        return p;
    }
    void Free(void* p) override {
        if (p == nullptr) return;
        live.erase(p);
        real->Free(p);
    }
    IAllocator* real;
    long ration = -1;  // -1: unlimited
    std::set<void*> live;
};

class WithCountingAllocator : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalAllocator::Acquire();
        saved = g_poAllocator;
        counting.real = saved;
        g_poAllocator = &counting;
    }
    void TearDown() override {
        g_poAllocator = saved;
        GlobalAllocator::Release();
    }
    size_t Live() const { return counting.live.size(); }
    void Ration(long n) { counting.ration = n; }
    IAllocator* saved = nullptr;
    CountingAllocator counting{nullptr};
};

// The allocator lives from before a fixture's members to after them.
struct LiveAllocator {
    LiveAllocator() { GlobalAllocator::Acquire(); }
    ~LiveAllocator() { GlobalAllocator::Release(); }
};

}  // namespace storetest
