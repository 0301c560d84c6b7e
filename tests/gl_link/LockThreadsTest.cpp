// Four GL contexts on the simulated board, each current on a thread of its
// own, clear their back buffers, copy between their buffers through the copy
// escape and take the device lock for a fixed time: nothing deadlocks, and
// whenever a thread holds the lock through its device, the render context
// current on the link is its own device's; a render context already current
// is not bound again.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "gl_context/ContextTestSupport.h"
#include "gl_hwbackend/CoreContextView.h"
#include "testbed/glboard/BoardGL.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"

namespace {

class LockThreads : public ctxtest::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        ASSERT_TRUE(m_oBoard.Start());
    }
    BoardGL m_oBoard;
};

// The lock taken for a device whose render context is already current on
// the core binds nothing again; taken for it after another device's, it
// binds the device's own render context once more.
TEST_F(LockThreads, AnAlreadyCurrentRenderContextIsNotBoundAgain) {
    GLContext* a = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    GLContext* b = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    ASSERT_TRUE(tb::ICDMakeCurrent(b, 32, 32));  // b's device on the core too
    ASSERT_TRUE(tb::ICDMakeCurrent(a, 32, 32));
    GlDeviceAggregate* d = a->m_poDevice;
    GlDeviceAggregate* other = b->m_poDevice;
    ASSERT_TRUE(d->CoreRecord() != nullptr && other->CoreRecord() != nullptr);
    RsContext* own = hwtest::CoreMain(d->CoreRecord());
    GLCoreLink* core = WGLICDLink::Instance().CoreLink();
    DeviceLock::Acquire(d, 12);
    DeviceLock::Release();
    ASSERT_EQ(hwtest::CoreCurrentOfLink(core), own);
    hwtest::CoreClearBindMark(own);
    DeviceLock::Acquire(d, 12);
    EXPECT_FALSE(hwtest::CoreBoundSinceMark(own)) << "already current: no render-core call";
    EXPECT_EQ(hwtest::CoreCurrentOfLink(core), own);
    DeviceLock::Release();
    DeviceLock::Acquire(other, 12);
    EXPECT_EQ(hwtest::CoreCurrentOfLink(core), hwtest::CoreMain(other->CoreRecord()));
    DeviceLock::Release();
    DeviceLock::Acquire(d, 12);
    EXPECT_TRUE(hwtest::CoreBoundSinceMark(own)) << "after another device's: bound again";
    EXPECT_EQ(hwtest::CoreCurrentOfLink(core), own);
    DeviceLock::Release();
    tb::ICDMakeCurrent(nullptr, 0, 0);
    tb::ICDDeleteContext(a);
    tb::ICDDeleteContext(b);
}

TEST_F(LockThreads, EachHolderDrawsWithItsOwnRenderContext) {
    constexpr int kThreads = 4;
    std::vector<GLContext*> contexts;
    for (int i = 0; i < kThreads; ++i) {
        GLContext* c = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
        ASSERT_NE(c, nullptr);
        contexts.push_back(c);
    }
    GLCoreLink* core = WGLICDLink::Instance().CoreLink();
    ASSERT_NE(core, nullptr);
    std::atomic<int> foreign{0}, failures{0}, rounds{0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    auto work = [&](int i) {
        GLContext* c = contexts[i];
        if (!tb::ICDMakeCurrent(c, 32, 32) || c->m_poDevice->CoreRecord() == nullptr) {
            ++failures;
            return;
        }
        GlDeviceAggregate* d = c->m_poDevice;
        const RsContext* own = hwtest::CoreMain(d->CoreRecord());
        const MUINT32 back = c->m_auiSurfaceHandles[kHandleBack], front = c->m_auiSurfaceHandles[kHandleFront];
        const GLRectCopy copy{back, front, {0, 0, 8, 8}, {4, 4, 12, 12}};
        while (std::chrono::steady_clock::now() < until) {
            c->m_oExec.glClearColor(i / 4.0f, 0.5f, 0.25f, 1.0f);
            c->m_oExec.glClear(0x4000);  // GL_COLOR_BUFFER_BIT: an engine clear
            if (WGLICDLink::Instance().Device()->CopySurface(copy) != 0) ++failures;
            DeviceLock::Acquire(d, 12);
            if (hwtest::CoreCurrentOfLink(core) != own) ++foreign;
            DeviceLock::Release();
            ++rounds;
        }
        d->Flush();
        tb::ICDMakeCurrent(nullptr, 0, 0);
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) threads.emplace_back(work, i);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(foreign.load(), 0) << "a holder found another device's render context current";
    EXPECT_GT(rounds.load(), kThreads) << "every thread got the lock";
    EXPECT_EQ(DeviceLock::HeldDepth(), 0u);
    for (GLContext* c : contexts) tb::ICDDeleteContext(c);
}

}  // namespace
