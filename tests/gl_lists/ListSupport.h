// What the display-list tests share: an allocator that records the size of
// every block it hands out, counts the live ones and can refuse chosen
// allocations.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/runtime/GlobalAllocator.h"

namespace listtest {

class RecordingAllocator : public IAllocator {
public:
    void* Alloc(MUINT32 uiSize) override {
        const long n = made++;
        if (n == failAt || (failFrom >= 0 && n >= failFrom)) return nullptr;
        void* pv = inner->Alloc(uiSize);
        if (pv != nullptr) {
            sizes.push_back(uiSize);
            live[pv] = uiSize;
        }
        return pv;
    }
    void Free(void* pvBlock) override {
        if (pvBlock == nullptr) return;
        EXPECT_EQ(live.erase(pvBlock), 1u) << "a block freed twice or never handed out";
        inner->Free(pvBlock);
    }
    IAllocator* inner = nullptr;
    long made = 0;
    long failAt = -1;    // this allocation fails
    long failFrom = -1;  // this one and every later one fail
    std::vector<MUINT32> sizes;
    std::map<void*, MUINT32> live;
};

// Installs the recording allocator over the global one for a test.
class AllocatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalAllocator::Acquire();
        saved = g_poAllocator;
        recorder.inner = saved;
        g_poAllocator = &recorder;
    }
    void TearDown() override {
        g_poAllocator = saved;
        GlobalAllocator::Release();
    }
    IAllocator* saved = nullptr;
    RecordingAllocator recorder;
};

}  // namespace listtest
