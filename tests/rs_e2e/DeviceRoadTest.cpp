// The render core's device on the simulated board through LinuxServices,
// with both requesters: the X side's bring-up, resources created, locked,
// written and read back, an engine fill, a copy between textures, transfers
// through staging surfaces, and releases that give every allocation back.
// What the engine drew is compared with a reference computed on the CPU
// from what the surfaces held, read as the engine addresses them.
#include <vector>

#include "WDDM/Resources/RsBuffer.h"
#include "WDDM/RsStateEmitter.h"
#include "WDDM/Resources/RsStreamBuffer.h"
#include "WDDM/Resources/RsTexture.h"
#include "WDDM/Resources/SurfaceAddressWalker.h"
#include "testbed/render/RenderDevice.h"
#include "tests/rs_e2e/RoadFixture.h"

namespace {

using rsroad::Mode;
using rsroad::Road;

class DeviceRoad : public Road {
protected:
    void Finish() override {
        if (device != nullptr) device->Stop();
        delete device;
        device = nullptr;
        if (services != nullptr) services->ReleaseDrawingBuffer();
    }
    bool Start() {
        if (!services->AcquireDrawingBuffer()) return false;
        baseLive = rig ? rig->LiveAllocations() : 0;
        device = MNew<tb::render::StandInDevice>();
        return device != nullptr && device->Start(services);
    }
    bool SubmitAndWait() {
        const MUINT64 tag = device->GetMainWriter()->GetNextTag();
        if (!device->Emitter()->Flush(1)) return false;
        return RunUntil(
            [&] { return !services->IsTagPending(static_cast<MUINT32>(tag), static_cast<MUINT32>(tag >> 32), ~0u); });
    }
    // Element (x, y) of a video-memory surface as the engine addresses it.
    std::uint8_t* At(RsSurface* s, MUINT32 x, MUINT32 y) {
        const Zor::MmSurfDescEx& d = *s->GetDescriptor();
        SurfaceAddressWalker w;
        if (!w.Select(d, SurfaceAddressWalker::ConfigOf(d.m_uiMEMCONFIG),
                      SurfaceAddressWalker::BankModeOf(d.m_uiMEMCONFIG)))
            return nullptr;
        const MUINT32 base = s->Allocation()->m_uiBaseAddress + d.Options().m_auiWord[3];
        const std::uint64_t a = w.Address(base, x, y, 0);
        return a >> 32 ? nullptr : memory(static_cast<std::uint32_t>(a), 4);
    }
    MUINT32 Pixel(RsSurface* s, MUINT32 x, MUINT32 y) {
        MUINT32 v = 0xBADBAD00u;
        if (std::uint8_t* p = At(s, x, y)) std::memcpy(&v, p, 4);
        return v;
    }
    static MUINT32 Pattern(MUINT32 level, MUINT32 x, MUINT32 y) {
        return level << 24 | (y & 0xFFF) << 12 | (x & 0xFFF);
    }

    tb::render::StandInDevice* device = nullptr;
    MUINT32 baseLive = 0;  // allocations before the device came up
};

TEST_P(DeviceRoad, ResourcesEngineWorkTransfersAndRelease) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(device->UploadRing()->BufferCount(), 24u);
    EXPECT_EQ(device->UploadRing()->BufferSize(), 131072u);

    // A 256 x 256 texture with nine levels: every level written and read back.
    RsTexture* tex = device->CreateTexture(256, 256, 1, 9, 12, 3);
    ASSERT_NE(tex, nullptr);
    ASSERT_EQ(tex->SubresourceCount(), 9u);
    for (MUINT32 l = 0; l < 9; ++l) {
        RsTextureLockRequest q{};
        q.uiSubresource = l;
        ASSERT_EQ(tex->Lock(&q), 1u) << l;
        const MUINT32 n = 256 >> l;
        for (MUINT32 y = 0; y < n; ++y)
            for (MUINT32 x = 0; x < n; ++x)
                static_cast<MUINT32*>(q.pvData)[y * (q.uiRowPitch / 4) + x] = Pattern(l, x, y);
        ASSERT_EQ(tex->Unlock(&q), 1u);
        q.uiFlags = kLockReadOnly;
        ASSERT_EQ(tex->Lock(&q), 1u);
        for (MUINT32 y = 0; y < n; y += 7)
            for (MUINT32 x = 0; x < n; x += 5)
                ASSERT_EQ(static_cast<MUINT32*>(q.pvData)[y * (q.uiRowPitch / 4) + x], Pattern(l, x, y)) << l;
        tex->Unlock(&q);
    }

    // A render target, a planar surface, stream buffers and a buffer view.
    RsTexture* target = device->CreateTexture(128, 128, 1, 1, 12, 3);
    ASSERT_NE(target, nullptr);
    RsPlanarSurface* planar = device->CreatePlanarSurface(64, 32, 0, 60, 3);
    ASSERT_NE(planar, nullptr);
    RsSubSurface* plane = planar->GetSubSurface(0);
    ASSERT_NE(plane, nullptr);
    RsSubLockRequest pq{};
    ASSERT_EQ(plane->Lock(&pq), 1u);
    for (MUINT32 y = 0; y < 32; ++y)
        std::memset(static_cast<MUINT8*>(pq.pvData) + y * pq.uiPitch, static_cast<int>(y), 64);
    ASSERT_EQ(plane->Unlock(&pq), 1u);
    pq = RsSubLockRequest{};
    pq.uiFlags = kLockReadOnly;
    ASSERT_EQ(plane->Lock(&pq), 1u);
    EXPECT_EQ(static_cast<MUINT8*>(pq.pvData)[31 * pq.uiPitch + 63], 31);
    plane->Unlock(&pq);

    RsStreamBuffer* vertices = device->CreateStreamBuffer(65536, 3);
    RsStreamBuffer* indices = device->CreateStreamBuffer(16384, 3);
    ASSERT_TRUE(vertices != nullptr && indices != nullptr);
    for (RsStreamBuffer* b : {vertices, indices}) {
        RsStreamLockRequest q{0, 0, b->GetCapacity(), nullptr, 0};
        ASSERT_EQ(b->Lock(&q), 1u);
        for (MUINT32 i = 0; i < b->GetCapacity() / 4; ++i)
            static_cast<MUINT32*>(q.pvData)[i] = i * 3 + b->GetCapacity();
        ASSERT_EQ(b->Unlock(&q), 1u);
        q = RsStreamLockRequest{kLockReadOnly | kStreamAddOffset, 400, 4, nullptr, 0};
        ASSERT_EQ(b->Lock(&q), 1u);
        EXPECT_EQ(*static_cast<MUINT32*>(q.pvData), 100u * 3 + b->GetCapacity());
        b->Unlock(&q);
    }
    auto* view = static_cast<RsBufferView*>(device->CreateBuffer(100, 5));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->ByteSize(), 100u);
    for (MUINT32 i = 0; i < 100; ++i) static_cast<MUINT8*>(view->GetData())[i] = static_cast<MUINT8>(i ^ 0x5A);
    view->MarkDirty();
    EXPECT_EQ(view->Sync(1), 1u);
    ASSERT_NE(view->CopyAddress(), nullptr);
    EXPECT_EQ(std::memcmp(view->CopyAddress(), view->GetData(), 100), 0);
    view->Sync(3);

    // An engine fill of the render target, a copy of the texture's level 0 into it.
    RsSubSurface* rt = static_cast<RsSubSurface*>(target->GetSubresource(0));
    ASSERT_NE(rt, nullptr);
    constexpr MUINT32 kFill = 0xFF336699u;
    ASSERT_EQ(rt->ColorFill(kFill, 0, 0, 0, 0, 0, 128, 128, 15), 1u);
    RsTextureCopyRequest c{};
    c.oSrc = RsBox{16, 32, 0, 80, 96, 1};
    c.oDst = RsBox{40, 8, 0, 104, 72, 1};
    c.uiCount = 1;
    c.uiPlaneMask = 0xFFFFFFFFu;
    c.uiRop = 12;
    ASSERT_EQ(target->CopySubresources(tex, &c), 1u);
    ASSERT_TRUE(SubmitAndWait());
    RsSurface* level0 = tex->GetSubresourceSurface(0);
    RsSurface* rts = target->GetSubresourceSurface(0);
    for (MUINT32 y = 0; y < 128; ++y)
        for (MUINT32 x = 0; x < 128; ++x) {
            const bool copied = x >= 40 && x < 104 && y >= 8 && y < 72;
            const MUINT32 want = copied ? Pixel(level0, x - 40 + 16, y - 8 + 32) : kFill;
            ASSERT_EQ(Pixel(rts, x, y), want) << x << "," << y;
            // The direct requester's CPU window reaches board memory: the
            // engine copied what the CPU wrote through the texture's lock.
            if (rig && copied) {
                ASSERT_EQ(want, Pattern(0, x - 40 + 16, y - 8 + 32)) << x << "," << y;
            }
        }

    // Upload into level 1 and download from level 0 through linear staging surfaces.
    RsSurface* up = device->CreateSurface(3, 12, 32, 16, 1, 1, nullptr);
    RsSurface* down = device->CreateSurface(3, 12, 24, 8, 1, 1, nullptr);
    ASSERT_TRUE(up != nullptr && down != nullptr);
    RsLockRequest uq{};
    ASSERT_EQ(up->Lock(&uq), 1u);
    for (MUINT32 y = 0; y < 16; ++y)
        for (MUINT32 x = 0; x < 32; ++x)
            static_cast<MUINT32*>(uq.pvData)[y * (uq.uiPitch / 4) + x] = 0xA0000000u | y << 8 | x;
    up->Unlock(&uq);
    ASSERT_EQ(tex->UploadLevel(up->Allocation(), up->GetDescriptor(), 8, 4, 32, 16, 1, 0), 1u);
    ASSERT_EQ(tex->Download(down->Allocation(), down->GetDescriptor(), 100, 50, 24, 8), 1u);
    ASSERT_TRUE(SubmitAndWait());
    // The engine's work against what the staging surfaces hold in board
    // memory. Through the kernel requester the testbed's CPU window in this
    // process is not redirected, so only the direct requester also shows the
    // CPU's writes at the surfaces' board addresses.
    RsSurface* level1 = tex->GetSubresourceSurface(1);
    for (MUINT32 y = 0; y < 16; ++y)
        for (MUINT32 x = 0; x < 32; ++x) {
            ASSERT_EQ(Pixel(level1, 8 + x, 4 + y), Pixel(up, x, y)) << x << "," << y;
            if (rig) {
                ASSERT_EQ(Pixel(up, x, y), 0xA0000000u | y << 8 | x);
            }
        }
    for (MUINT32 y = 0; y < 8; ++y)
        for (MUINT32 x = 0; x < 24; ++x) ASSERT_EQ(Pixel(down, x, y), Pixel(level0, 100 + x, 50 + y)) << x;
    if (rig) {
        RsLockRequest dq{};
        dq.uiFlags = kLockReadOnly;
        ASSERT_EQ(down->Lock(&dq), 1u);
        for (MUINT32 y = 0; y < 8; ++y)
            for (MUINT32 x = 0; x < 24; ++x)
                ASSERT_EQ(static_cast<MUINT32*>(dq.pvData)[y * (dq.uiPitch / 4) + x], Pixel(level0, 100 + x, 50 + y));
        down->Unlock(&dq);
    }

    // Freeing a surface the buffer in progress still writes: the buffer is
    // submitted and its tag waited for before the memory goes.
    ASSERT_EQ(rt->ColorFill(0x11111111u, 0, 0, 0, 0, 0, 64, 64, 15), 1u);
    EXPECT_GT(target->Allocation().GetTag(kDmaTagWrite, 1), device->GetCurrentDmaTag());
    EXPECT_FALSE(device->GetMainWriter()->IsEmpty());
    target->ReleaseAll();
    delete target;
    EXPECT_TRUE(device->GetMainWriter()->IsEmpty()) << "the fill went with a submission";
    if (rig) {
        EXPECT_FALSE(rig->engine->Faulted());
    }

    EXPECT_TRUE(up->Release());
    EXPECT_TRUE(down->Release());
    delete up;
    delete down;
    view->ReleaseRef();
    vertices->ReleaseRef();
    indices->ReleaseRef();
    EXPECT_TRUE(planar->Release());
    delete planar;
    EXPECT_TRUE(tex->ReleaseAll());
    delete tex;
    EXPECT_TRUE(device->Stop());
    if (rig) {
        EXPECT_EQ(rig->LiveAllocations(), baseLive) << "every allocation of the device is given back";
    }
}

INSTANTIATE_TEST_SUITE_P(BothRequesters, DeviceRoad, ::testing::Values(Mode::Direct, Mode::Kernel), rsroad::ModeName);

}  // namespace
