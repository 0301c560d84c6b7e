// The device base on the simulated board: bring-up with the X side's
// configuration, the surface key tables, failing bring-ups that leave
// nothing behind, the upload ring, fenced and deferred releases.
#include "WDDM/Resources/RsStreamBuffer.h"
#include "WDDM/Resources/RsTexture.h"
#include "tests/rsdevice/DeviceFixture.h"

namespace {

using rsdev::DeviceTest;

// Runs on a bare RsDeviceBase, without a board. The rows mix hits and misses for both tables: key
// 0x80 misses in the 56-entry table and hits in the 70-entry one, key 0x43 does the opposite, and
// 0xE2 answers alike in both.
TEST(SurfaceKeys, TablesAnswerTheirEntriesAndZeroForOthers) {
    struct Row {
        bool seventy;
        MUINT32 key, flags, value;
    };
    static constexpr Row kRows[] = {
        {false, 0x43, 0x82, 0x2E805},  {false, 0x40, 0x83, 0xE404},
        {false, 0xE2, 0x90, 0x18805},  {false, 0x1850, 0x82, 0xE805},
        {false, 0x3150, 0x82, 0xE809}, {false, 0x80, 0, 0},
        {true, 0x80, 0x82, 0x10408},   {true, 0x4199, 0x82, 0x5080A},
        {true, 0xE2, 0x90, 0x18805},   {true, 0x43, 0, 0},
    };
    GlobalAllocator::Acquire();
    {
        // The inner block destroys the device before the allocator is released below. One device
        // serves every row, so a switch of table must leave no answer of the previous one behind.
        RsDeviceBase d;
        for (const Row& r : kRows) {
            d.SetSurfaceKeyTable(r.seventy ? RsDeviceBase::kKeys70 : RsDeviceBase::kKeys56, r.seventy ? 70 : 56);
            // The two fillers are not zero, so a miss has to write zeros into the record. A lookup
            // that merely returned would leave 0xDEAD and 0xBEEF here.
            RsSurfaceKey k{r.key, 0xDEAD, 0xBEEF};
            d.LookupSurfaceKey(&k);
            EXPECT_EQ(k.uiFlags, r.flags) << std::hex << r.key;
            EXPECT_EQ(k.uiValue, r.value) << std::hex << r.key;
        }
    }
    GlobalAllocator::Release();
}

TEST(DeviceInit, MissingArgumentsLeaveEveryMemberNull) {
    GlobalAllocator::Acquire();
    {
        tb::render::FakeServices services;
        tb::render::StandInDevice d;
        // Each call lacks one thing: here the third argument is 0, then the services are null,
        // then the configuration. They share one device, so the null checks below cover what the
        // three attempts left together.
        EXPECT_FALSE(d.Init(&services, &d.Config(), 0, 0, 0, 0));
        EXPECT_FALSE(d.Init(nullptr, &d.Config(), 1, 0, 0, 0));
        EXPECT_FALSE(d.Init(&services, nullptr, 1, 0, 0, 0));
        EXPECT_EQ(d.UploadRing(), nullptr);
        EXPECT_EQ(d.Emitter(), nullptr);
        EXPECT_EQ(d.WriterSet(), nullptr);
        EXPECT_EQ(d.ConstantTexture(), nullptr);
        EXPECT_FALSE(d.IsInitialised());
    }
    GlobalAllocator::Release();
}

TEST_F(DeviceTest, XSideBringUp) {
    ASSERT_TRUE(device->IsInitialised());
    RsEngine* ring = device->UploadRing();
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->BufferCount(), 24u);
    EXPECT_EQ(ring->BufferSize(), 131072u);
    for (MUINT32 i = 0; i < 24; ++i) EXPECT_EQ(ring->Buffer(i)->GetCapacity(), 131072u) << i;
    EXPECT_EQ(device->WriterSet()->ContextCount(), 1u);
    EXPECT_EQ(device->GetCurrentEngineIndex(), 1u);
    EXPECT_EQ(device->SurfaceKeyCount(), 56u);
    EXPECT_EQ(device->StatusSurface(), nullptr) << "the X side keeps no status surface";

    // The constant texture holds its 16 words twice.
    RsTexture* t = device->ConstantTexture();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetWidth(), 32u);
    RsTextureLockRequest q{};
    q.uiFlags = kLockReadOnly;
    ASSERT_EQ(t->Lock(&q), 1u);
    const MUINT32* w = static_cast<const MUINT32*>(q.pvData);
    // The index wraps at 16, so word 17 of the texture is compared with constant word 1.
    for (MUINT32 i = 0; i < 32; ++i) EXPECT_EQ(w[i], RsDeviceBase::kConstantWords[i % 16]) << i;
    t->Unlock(&q);

    // Shutdown gives everything back; a second one does nothing.
    EXPECT_TRUE(device->Stop());
    // SetUp counted baseAllocations after acquiring the drawing buffer and before creating the
    // device, so equality means that the device's own allocations are gone.
    EXPECT_EQ(rig->LiveAllocations(), baseAllocations);
    EXPECT_TRUE(device->Stop());
    EXPECT_EQ(device->UploadRing(), nullptr);
}

class RingWithoutSize : public DeviceTest {
protected:
    void SetUp() override {
        // The base SetUp reads this flag at its end, so it has to change first. Otherwise the
        // device would already be running with its default ring.
        start = false;
        DeviceTest::SetUp();
    }
};

TEST_F(RingWithoutSize, FailsAfterTheWritersAndLeavesNothing) {
    // This is 4 << 24 with the bits below left 0. Configure has already run in SetUp, so the word
    // goes straight into the record that Start is about to use.
    device->Config().Word(kOptWordUploadRing) = 0x04000000;  // four buffers of no size
    EXPECT_FALSE(device->Start(Services()));
    EXPECT_EQ(device->WriterSet(), nullptr);
    EXPECT_EQ(device->UploadRing(), nullptr);
    EXPECT_EQ(rig->LiveAllocations(), baseAllocations);
    EXPECT_TRUE(device->Stop());
}

class SmallRing : public DeviceTest {
protected:
    // The buffer count goes in from bit 24 and the size field from bit 16. SetUp calls this before
    // Start, so the ring is built from it.
    void Configure(RsDeviceConfig& c) override { c.Word(kOptWordUploadRing) = 3u << 24 | 4u << 16; }
};

TEST_F(SmallRing, BacklogAddressesAndFallback) {
    RsEngine& ring = *device->UploadRing();
    ASSERT_EQ(ring.BufferCount(), 3u);
    EXPECT_FALSE(ring.IsBacklogged());
    ring.NextBuffer();
    EXPECT_EQ(ring.PendingCount(), 1u);
    EXPECT_FALSE(ring.IsBacklogged()) << "one pending of three";
    SurfaceAddress a;
    ring.GetCurrentAddress(&a);
    EXPECT_EQ(a.Field(), 0u) << "a new buffer starts empty";
    EXPECT_EQ(a.Kind(), kSurfAddrResource);
    // The position is a reference into the ring. Moving it by hand stands for 64 units of written
    // data, and the next address must report the same offset.
    ring.WritePosition() += 64;
    ring.GetCurrentAddress(&a);
    EXPECT_EQ(a.Field(), 64u);
    ring.NextBuffer();
    EXPECT_TRUE(ring.IsBacklogged()) << "two pending of three";

    // A third buffer: none is idle, the flush lets the pending ones go.
    const size_t before = capture->submitted.size();
    ring.NextBuffer();
    EXPECT_NE(ring.CurrentBuffer(), nullptr);
    EXPECT_FALSE(ring.InFallback());
    EXPECT_GT(capture->submitted.size(), before);

    // Buffers someone else holds never go idle: the writes go to the
    // fallback buffer and nothing is submitted until a buffer is back.
    for (MUINT32 i = 0; i < 3; ++i) ring.Buffer(i)->AddRef();
    // The caller still gets memory to write to, while CurrentBuffer turns null because that memory
    // belongs to no ring buffer.
    EXPECT_NE(ring.NextBuffer(), nullptr);
    EXPECT_TRUE(ring.InFallback());
    EXPECT_EQ(ring.CurrentBuffer(), nullptr);
    const size_t held = capture->submitted.size();
    EXPECT_FALSE(Emitter().Flush(1));
    EXPECT_EQ(capture->submitted.size(), held);
    // These releases pair with the AddRef loop above. The ring is seen to leave the fallback after
    // the next NextBuffer call, which can pick an idle buffer again.
    for (MUINT32 i = 0; i < 3; ++i) ring.Buffer(i)->ReleaseRef();
    ring.NextBuffer();
    EXPECT_FALSE(ring.InFallback());
    EXPECT_TRUE(SubmitAndWait());
}

class StatusSurface : public DeviceTest {
protected:
    // Set in the constructor because SetUp chooses the services object before it calls Configure.
    StatusSurface() { placeHighKinds = true; }
    void Configure(RsDeviceConfig& c) override { c.Word(kOptWordDevice) = 1; }
};

TEST_F(StatusSurface, FencedReleasesDeferAndDrain) {
    ASSERT_NE(device->StatusSurface(), nullptr);
    RsStreamBuffer* a = device->CreateStreamBuffer(4096, 3);
    RsStreamBuffer* b = device->CreateStreamBuffer(4096, 3);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    MHANDLE ha = a->Resource().m_hAllocation, hb = b->Resource().m_hAllocation;
    // Counted with both stream buffers alive, so the extra one seen below is what the deferred
    // fence holds. The return to this count also shows that fencing the two handles did not free
    // the buffers themselves.
    const MUINT32 live = rig->LiveAllocations();

    EXPECT_FALSE(device->FenceRelease(1, nullptr, 1));
    EXPECT_FALSE(device->FenceRelease(1, &ha, 0));
    // A deferred fence stays in the list with its allocation.
    ASSERT_TRUE(device->FenceRelease(1, &ha, 1));
    EXPECT_EQ(device->DeferredCount(), 1u);
    EXPECT_EQ(rig->LiveAllocations(), live + 1);
    // An immediate one first waits for and drains the deferred ones.
    ASSERT_TRUE(device->FenceRelease(0, &hb, 1));
    EXPECT_EQ(device->DeferredCount(), 0u);
    EXPECT_EQ(rig->LiveAllocations(), live);
    // The fence packets address the fence surfaces with patch type 65.
    bool fencePatch = false;
    for (const tb::render::CapturedBuffer& c : capture->submitted)
        for (const IServices::PatchAllocationList& p : c.patches) fencePatch |= p.uiPatchType == 65;
    EXPECT_TRUE(fencePatch);
    a->ReleaseRef();
    b->ReleaseRef();
}

}  // namespace
