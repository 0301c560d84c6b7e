// What the pixel tests share: the allocator for the test program, a counting
// allocator that can refuse its n-th allocation, and type lists.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/Pixel/ClientStages.h"
#include "Common/ICD/GL/Pixel/ColorPipelines.h"
#include "Common/ICD/GL/State/PixelState.h"
#include "Gl2Oracle.h"
#include "core/runtime/GlobalAllocator.h"

namespace pixeltest {

// Counts live blocks and frees, and fails the allocation numbered failAt.
class CountingAllocator : public IAllocator {
public:
    void* Alloc(MUINT32 uiSize) override {
        if (made++ == failAt) return nullptr;
        void* pv = inner->Alloc(uiSize);
        live += pv != nullptr;
        return pv;
    }
    void Free(void* pvBlock) override {
        if (pvBlock == nullptr) return;
        --live;
        ++frees;
        inner->Free(pvBlock);
    }
    IAllocator* inner = nullptr;
    long made = 0;
    long failAt = -1;
    long live = 0;
    long frees = 0;
};

// The global allocator for a test, counted.
class PixelTest : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalAllocator::Acquire();
        saved = g_poAllocator;
        counting.inner = saved;
        g_poAllocator = &counting;
        mode = new PixelModeState(&errors, nullptr);
        baseline = counting.live;
    }
    void TearDown() override {
        EXPECT_EQ(counting.live, baseline) << "blocks left";
        delete mode;
        g_poAllocator = saved;
        GlobalAllocator::Release();
    }
    // Installs an identity state again after changes.
    void ResetTransfer() {
        PixelModeRecord oFresh;
        static_cast<PixelModeRecord&>(*mode) = oFresh;
    }
    IAllocator* saved = nullptr;
    CountingAllocator counting;
    GLErrorRecord errors;
    PixelModeState* mode = nullptr;
    long baseline = 0;
};

inline gl2::Type OracleType(PlainType k) { return gl2::kTypes[static_cast<int>(k)]; }

template <class F, std::size_t... I>
void ForIndices(F&& f, std::index_sequence<I...>) {
    (f(std::integral_constant<MUINT32, I>{}), ...);
}
template <MUINT32 N, class F>
void ForEach(F&& f) {
    ForIndices(f, std::make_index_sequence<N>{});
}

inline float Bits2F(uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}
inline uint32_t F2Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

}  // namespace pixeltest
