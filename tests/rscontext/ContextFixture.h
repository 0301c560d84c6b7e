// The draw side set up on the testbed's doubles, with the allocator live.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "core/runtime/GlobalAllocator.h"
#include "testbed/render/DrawDoubles.h"

namespace rctest {

inline MUINT32 Bits(float f) {
    MUINT32 u;
    std::memcpy(&u, &f, 4);
    return u;
}
inline float Float(MUINT32 u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

class ContextTest : public ::testing::Test {
protected:
    ContextTest() { GlobalAllocator::Acquire(); }
    ~ContextTest() override {
        h.reset();
        EXPECT_EQ(tb::render::TestResource::s_live, 0) << "resources left behind";
        GlobalAllocator::Release();
    }
    // The draw side at a hardware level, with or without extended constants.
    void Make(MUINT32 level = 6, MUINT32 extended = 0, MUINT32 extraState = 0) {
        h = std::make_unique<tb::render::DrawHarness>();
        ASSERT_TRUE(h->Make(level, extended, extraState));
        c = h->context;
    }
    RsContext& C() { return *c; }
    MainStateGroup& M() { return *c->Main(); }
    PixelStageGroup& P() { return *c->Pixel(); }
    RasterGroup& R() { return *c->Raster(); }

    std::unique_ptr<tb::render::DrawHarness> h;
    RsContext* c = nullptr;
};

}  // namespace rctest
