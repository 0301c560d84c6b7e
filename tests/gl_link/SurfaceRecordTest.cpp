// GL surface records on the simulated board's link: an id stays with
// whoever took it (a failed creation gives back only an id it took itself, a
// surface made over a caller's id never frees it), and the surface lock is
// free after every unlock, which answers false whether the unlock command
// succeeded or not. Before its escape runs, the thread's current GL context
// is flushed, unless the caller asks for no flush; a thread without one runs
// the escape at once.
#include <chrono>
#include <future>
#include <thread>

#include "gl_context/ContextTestSupport.h"
#include "gl_hwbackend/CoreContextView.h"
#include "testbed/glboard/BoardGL.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/Vista/WGLLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLSurface.h"

namespace {

// A 16 x 16 texture of one level (format code 21), and one whose format
// code names no resource format (the device refuses it).
constexpr GLSurfaceDesc kTexture{0, 0, 2, 21, 16, 16, 1, 0};
constexpr GLSurfaceDesc kRefused{0, 0, 2, 27, 16, 16, 1, 0};

class SurfaceRecord : public ctxtest::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        ASSERT_TRUE(m_oBoard.Start());
        device = WGLICDLink::Instance().Device();
        ASSERT_NE(device, nullptr);
    }
    // The id the pool hands out next (the smallest free one), left free.
    MUINT32 NextId() {
        const MUINT32 id = device->AllocateSurfaceId();
        device->FreeSurfaceId(id);
        return id;
    }
    static void Drop(GLSurface* s) {
        s->AddRef();
        s->Release();
    }
    BoardGL m_oBoard;
    IGLCoreLink* device = nullptr;
};

TEST_F(SurfaceRecord, AnIdStaysWithWhoeverTookIt) {
    const MUINT32 fresh = NextId();
    ASSERT_NE(fresh, 0u);
    EXPECT_EQ(CreateGLSurface(kRefused), nullptr);
    EXPECT_EQ(NextId(), fresh) << "a failed creation gives back the id it took";

    const MUINT32 mine = device->AllocateSurfaceId();
    ASSERT_NE(mine, 0u);
    for (MHANDLE owner : {static_cast<MHANDLE>(nullptr), reinterpret_cast<MHANDLE>(0x1234)}) {
        EXPECT_EQ(CreateGLSurface(kRefused, owner, mine), nullptr);
        EXPECT_NE(NextId(), mine) << "the caller's id stays allocated, owner " << owner;
    }
    GLSurface* s = CreateGLSurface(kTexture, nullptr, mine);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Id(), mine);
    EXPECT_EQ(s->m_ucOwnsId, 0);
    Drop(s);
    EXPECT_NE(NextId(), mine) << "destroying the surface leaves the caller's id allocated";
    device->FreeSurfaceId(mine);
    EXPECT_EQ(NextId(), mine);

    GLSurface* own = CreateGLSurface(kTexture);
    ASSERT_NE(own, nullptr);
    const MUINT32 id = own->Id();
    EXPECT_EQ(own->m_ucOwnsId, 1);
    EXPECT_NE(NextId(), id);
    Drop(own);
    EXPECT_EQ(NextId(), id) << "a surface gives back the id it took";
}

TEST_F(SurfaceRecord, EveryUnlockAnswersFalseAndFreesTheLock) {
    GLSurface* s = CreateGLSurface(kTexture);
    ASSERT_NE(s, nullptr);
    s->AddRef();
    // Another thread locks and unlocks: it gets through only while no lock is held.
    auto lockElsewhere = [&] {
        auto f = std::async(std::launch::async, [&] {
            SurfaceLockRecord r{};
            const MBOOL ok = s->Lock(&r);
            if (ok) s->Unlock();
            return ok;
        });
        return f.wait_for(std::chrono::seconds(10)) == std::future_status::ready && f.get() == 1;
    };
    SurfaceLockRecord r{};
    r.write = 1;
    ASSERT_EQ(s->Lock(&r), 1);
    EXPECT_NE(r.mapped, nullptr);
    EXPECT_FALSE(s->Unlock()) << "a successful unlock";
    EXPECT_TRUE(lockElsewhere());

    // The device's image unlocked behind the record's back: the record's
    // unlock command is refused.
    ASSERT_EQ(s->Lock(&r), 1);
    GLCoreLink* core = WGLICDLink::Instance().CoreLink();
    ASSERT_EQ(hwtest::CoreUnlockFirstImage(core, s->Id()), 0u);
    EXPECT_EQ(hwtest::CoreUnlockFirstImage(core, s->Id()), 31u) << "nothing locked: refused";
    EXPECT_FALSE(s->Unlock()) << "an unlock the device refuses";
    EXPECT_TRUE(lockElsewhere()) << "the surface lock is free all the same";
    s->Release();
}

// The device's submissions count the flushes of the context's device: a
// lock with the flush flag clear flushes first, one with no-flush set and
// one from a thread without a current context run at once; every escape
// ran (the lock succeeded).
TEST_F(SurfaceRecord, AnEscapeFlushesTheCurrentContextFirstUnlessAskedNot) {
    GLContext* c = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(tb::ICDMakeCurrent(c, 32, 32));
    GLSurface* s = CreateGLSurface(kTexture);
    ASSERT_NE(s, nullptr);
    s->AddRef();
    const WGLLinkDevice& d = *static_cast<WGLLinkDevice*>(device);  // the board's link device
    SurfaceLockRecord r{};
    const MUINT32 before = d.Submissions();
    ASSERT_EQ(s->Lock(&r, 1), 1) << "no-flush: the escape runs";
    s->Unlock(1);
    EXPECT_EQ(d.Submissions(), before) << "no-flush: nothing submitted";
    ASSERT_EQ(s->Lock(&r), 1);
    EXPECT_EQ(d.Submissions(), before + 1) << "the current context's device flushed first";
    s->Unlock(1);
    MBOOL elsewhere = 0;
    std::thread([&] {
        SurfaceLockRecord q{};
        elsewhere = s->Lock(&q);
        if (elsewhere) s->Unlock();
    }).join();
    EXPECT_EQ(elsewhere, 1) << "a thread without a current context runs the escape";
    EXPECT_EQ(d.Submissions(), before + 1) << "and flushes nothing";
    s->Release();
    tb::ICDMakeCurrent(nullptr, 0, 0);
    tb::ICDDeleteContext(c);
}

}  // namespace
