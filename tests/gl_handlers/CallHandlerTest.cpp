// The device's forwarder and null handler as far as their teardown goes:
// the forwarder releases the state emitter it holds, once; the null handler
// owns nothing and does nothing.
#include <gtest/gtest.h>

#include "Common/ICD/GL/API/GLCallForwarder.h"
#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/NeighbourCalls.h"
#include "core/runtime/GlobalAllocator.h"

namespace {

// Counts the blocks handed out and returned through the global allocator.
class CountingAllocator : public IAllocator {
public:
    void* Alloc(MUINT32 uiSize) override {
        void* pv = inner->Alloc(uiSize);
        live += pv != nullptr;
        return pv;
    }
    void Free(void* pvBlock) override {
        if (pvBlock != nullptr) {
            --live;
            ++frees;
        }
        inner->Free(pvBlock);
    }
    IAllocator* inner = nullptr;
    int live = 0;
    int frees = 0;
};

class CallHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalAllocator::Acquire();
        saved = g_poAllocator;
        counting.inner = saved;
        g_poAllocator = &counting;
        ThreadNeighbourCalls().uiCount = 0;
    }
    void TearDown() override {
        g_poAllocator = saved;
        GlobalAllocator::Release();
    }
    static MUINT32 Noted(NeighbourCall eCall) {
        const NeighbourCallLog& log = ThreadNeighbourCalls();
        MUINT32 n = 0;
        for (MUINT32 i = 0; i < log.uiCount && i < NeighbourCallLog::kCapacity; ++i) n += log.aeCalls[i] == eCall;
        return n;
    }
    IAllocator* saved = nullptr;
    CountingAllocator counting;
};

TEST_F(CallHandlerTest, ReleaseReturnsBothBuffersAndEveryMapNode) {
    GLHwStateEmitter emitter(nullptr);
    ASSERT_TRUE(emitter.ReserveWorkBuffer(0, 4096));
    ASSERT_TRUE(emitter.ReserveWorkBuffer(1, 256));
    EXPECT_FALSE(emitter.ReserveWorkBuffer(2, 16));
    // Keys in rising order make the deepest tree; then some in between.
    for (MUINT32 k = 0; k < 200; ++k) ASSERT_TRUE(emitter.RecordState(k * 2, k));
    for (MUINT32 k = 0; k < 50; ++k) ASSERT_TRUE(emitter.RecordState(k * 8 + 1, 1000 + k));
    ASSERT_TRUE(emitter.RecordState(10, 77));  // an update takes no node
    EXPECT_EQ(counting.live, 2 + 200 + 50);
    ASSERT_NE(emitter.EmittedState(10), nullptr);
    EXPECT_EQ(*emitter.EmittedState(10), 77u);
    EXPECT_EQ(*emitter.EmittedState(9), 1001u);
    EXPECT_EQ(emitter.EmittedState(3), nullptr);
    emitter.Release();
    EXPECT_EQ(counting.live, 0);
    EXPECT_EQ(emitter.EmittedState(10), nullptr);
    const int frees = counting.frees;
    emitter.Release();  // nothing left: nothing freed twice
    EXPECT_EQ(counting.frees, frees);
}

TEST_F(CallHandlerTest, DestroyingTheForwarderReleasesItsEmitterOnce) {
    {
        GLCallForwarder forwarder(nullptr, nullptr);
        ASSERT_TRUE(forwarder.emitter.ReserveWorkBuffer(0, 64));
        ASSERT_TRUE(forwarder.emitter.ReserveWorkBuffer(1, 64));
        ASSERT_TRUE(forwarder.emitter.RecordState(1, 2));
        // The empty operations emit nothing and leave the handler as it is.
        forwarder.Activate();
        forwarder.Configure(1, 2);
        EXPECT_EQ(ThreadNeighbourCalls().uiCount, 0u);
    }
    EXPECT_EQ(Noted(NeighbourCall::EmitterRelease), 1u);
    EXPECT_EQ(ThreadNeighbourCalls().uiCount, 1u) << "nothing but the release";
    EXPECT_EQ(counting.live, 0);
}

TEST_F(CallHandlerTest, TheNullTableDoesNothingAndOwnsNothing) {
    {
        DeviceNullDrawTable table(nullptr);
        table.Flush();
        table.Validate();
        table.FlushAll();
        table.Activate();
        table.Configure(3, 4);
        table.ReselectEmitters();
        table.EmitRenderTargets();
        table.ExecuteListNode(nullptr);
        EXPECT_FALSE(table.InBeginEnd());
    }
    EXPECT_EQ(ThreadNeighbourCalls().uiCount, 0u);
    EXPECT_EQ(counting.live, 0);
    EXPECT_EQ(counting.frees, 0);
}

}  // namespace
