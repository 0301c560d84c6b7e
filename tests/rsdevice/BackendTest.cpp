// The allocation back ends: the factory's choice, the staging copy and its
// lock cycles, the system copy's sizes and its copies, the mirror of devices
// with several engines, the linear view behind the secondary back end, and
// the origin of packed levels.
#include "WDDM/Resources/RsTexture.h"
#include "tests/rsdevice/DeviceFixture.h"

namespace {

using rsdev::DeviceTest;

TEST(DirectLock, OriginOffsetOfPackedLevels) {
    struct Row {
        MUINT32 reg, x, y, offset;
    };
    static constexpr Row kRows[] = {
        {102, 0, 0, 0},
        {102, 16, 0, 64},
        {102, 24, 8, (8 * 32 + 24) * 4},
        {48, 16, 8, 8 * 32 + 16},
        {16, 8, 4, (2 + 1 * 8) * 8},  // 4 x 4 blocks of 4 bits per pixel
    };
    for (const Row& r : kRows) {
        Zor::MmSurfDescEx d;
        std::memset(&d, 0, sizeof d);
        d.Options().m_auiWord[6] = r.x;
        d.Options().m_auiWord[7] = r.y;
        d.m_eFormat = r.reg;
        d.m_uiBitsPerPixel = Zor::BitsPerPixel(r.reg);
        EXPECT_EQ(RsDirectLockBackend::OriginOffset(d), r.offset) << r.reg << " " << r.x << "," << r.y;
    }
}

TEST(SystemCopy, BytesOfPlanesAndBlocks) {
    struct Row {
        MUINT32 fmt, flags2, w, h, d;
        MUINT64 bytes;
    };
    static constexpr Row kRows[] = {
        {60, kDesc2Planes, 64, 32, 1, 64 * 32 + 2 * 32 * 16},
        {60, kDesc2Planes, 63, 32, 1, 0},  // not a multiple of the chroma divisor
        {60, kDesc2Planes, 64, 31, 1, 0},
        {60, 0, 64, 32, 1, 64 * 32},  // one plane without the planes flag
        {62, kDesc2Planes, 64, 8, 1, 64 * 8 + 16 * 8 * 2},
        {12, 0, 10, 10, 2, 10 * 4 * 10 * 2},
        {0, 0, 8, 8, 1, 2 * 16},                         // 4 x 4 blocks of 8 bytes
        {61, kDesc2Planes, 6, 4, 1, 8 * 4 + 8 * 4 / 2},  // rows of format 61 round to 8 bytes
    };
    for (const Row& r : kRows) {
        RsSurfaceMemory m = RsSurfaceMemory::Of(r.w, r.h, r.d);
        RsResourceDesc desc = RsResourceDesc::Make(r.fmt, 3, 16, &m);
        desc.uiFlags2 = r.flags2;
        EXPECT_EQ(RsSystemCopyBackend::SystemBytes(desc, m), r.bytes) << r.fmt << " " << r.w << "x" << r.h;
    }
}

TEST_F(DeviceTest, FactoryChoosesByPlacement) {
    RsTexture* direct = device->CreateTexture(64, 64, 1, 1, 12, 3);
    RsTexture* staged = device->CreateTexture(64, 64, 1, 1, 12, 4);
    RsDwordBuffer* engineOnly = device->CreateDwordBuffer(4096, 3);
    ASSERT_TRUE(direct != nullptr && staged != nullptr && engineOnly != nullptr);
    RsAllocBackendPair& d = direct->GetSubresourceSurface(0)->Backends();
    RsAllocBackendPair& s = staged->GetSubresourceSurface(0)->Backends();
    ASSERT_NE(d.Primary(), nullptr);
    EXPECT_EQ(d.Primary()->GetTargetSurface(), direct->GetSubresourceSurface(0));
    ASSERT_NE(s.Primary(), nullptr);
    EXPECT_EQ(staged->Allocation().PlacementKind(), 2u);
    EXPECT_NE(d.Secondary(), nullptr) << "every pair has its linear view";
    EXPECT_EQ(engineOnly->Surface().Backends().Primary(), nullptr) << "class 0xD000: no CPU access";
    EXPECT_EQ(engineOnly->Lock(), nullptr);
    for (RsTexture* t : {direct, staged}) {
        EXPECT_TRUE(t->ReleaseAll());
        delete t;
    }
    engineOnly->Release();
    delete engineOnly;
}

TEST_F(DeviceTest, StagingCopiesOutAndInAndKeepsAfterTwentyCycles) {
    RsTexture* t = device->CreateTexture(64, 64, 1, 1, 12, 4);
    ASSERT_NE(t, nullptr);
    RsSurface* s = t->GetSubresourceSurface(0);
    auto* staging = static_cast<RsStagingBackend*>(s->Backends().Primary());
    ASSERT_NE(staging, nullptr);
    EXPECT_EQ(staging->StagingDesc().uiKind, 17u);
    EXPECT_TRUE(staging->StagingDesc().uiFlags2 & kDesc2Linear);
    EXPECT_EQ(staging->StagingDesc().uiPool, 4u);

    // Written through the staging copy: the last unlock copies it into the surface.
    RsLockRequest q{};
    ASSERT_EQ(s->Lock(&q), kLockDone);
    EXPECT_NE(staging->GetStagingSurface(), nullptr);
    for (MUINT32 y = 0; y < 64; ++y)
        for (MUINT32 x = 0; x < 64; ++x) static_cast<MUINT32*>(q.pvData)[y * (q.uiPitch / 4) + x] = y << 16 | x;
    ASSERT_EQ(s->Unlock(&q), 1u);
    EXPECT_EQ(staging->StagingResource(), nullptr) << "released after the cycle";
    ASSERT_TRUE(SubmitAndWait());
    for (MUINT32 y = 0; y < 64; y += 9)
        for (MUINT32 x = 0; x < 64; x += 7) ASSERT_EQ(Pixel32(s, x, y), y << 16 | x);

    // The engine's fill, copied in by the next lock; a read-only cycle does not copy back.
    RsFillRequest f{};
    f.oBox = RsBox{0, 0, 0, 64, 64, 1};
    f.auiValue[0] = 0xCAFEF00Du;
    ASSERT_EQ(s->Fill(&f), 1u);
    RsLockRequest r{};
    r.uiFlags = kLockReadOnly;
    ASSERT_EQ(s->Lock(&r), kLockDone);
    EXPECT_EQ(static_cast<MUINT32*>(r.pvData)[10 * (r.uiPitch / 4) + 20], 0xCAFEF00Du);
    static_cast<MUINT32*>(r.pvData)[0] = 0x1234u;  // not copied back
    ASSERT_EQ(s->Unlock(&r), 1u);
    ASSERT_TRUE(SubmitAndWait());
    EXPECT_EQ(Pixel32(s, 0, 0), 0xCAFEF00Du);

    // From the 21st cycle on the staging copy is kept and the stream flushed.
    while (staging->Cycles() < 20) {
        RsLockRequest c{};
        c.uiFlags = kLockReadOnly;
        ASSERT_EQ(s->Lock(&c), kLockDone);
        s->Unlock(&c);
    }
    EXPECT_EQ(staging->KeepFlag(), 0u);
    const size_t before = capture->submitted.size();
    RsLockRequest c{};
    ASSERT_EQ(s->Lock(&c), kLockDone);
    EXPECT_EQ(staging->KeepFlag(), 1u);
    s->Unlock(&c);
    EXPECT_NE(staging->StagingResource(), nullptr) << "kept between cycles";
    EXPECT_GT(capture->submitted.size(), before);
    EXPECT_TRUE(t->ReleaseAll());
    delete t;
}

// A lock of a box moves only that box between the staging copy and the
// surface: what lies outside keeps the surface's texels, a nested lock that
// reaches further brings its own part in without overwriting what the first
// wrote, and a staging copy kept after boxed cycles still reads the whole
// surface right.
TEST_F(DeviceTest, StagingLocksOfABoxMoveOnlyTheBox) {
    RsTexture* t = device->CreateTexture(64, 64, 1, 1, 12, 4);
    ASSERT_NE(t, nullptr);
    RsSurface* s = t->GetSubresourceSurface(0);
    auto* staging = static_cast<RsStagingBackend*>(s->Backends().Primary());
    ASSERT_NE(staging, nullptr);
    auto fill = [&](MUINT32 v) {
        RsFillRequest f{};
        f.oBox = RsBox{0, 0, 0, 64, 64, 1};
        f.auiValue[0] = v;
        return s->Fill(&f) == 1u && SubmitAndWait();
    };
    auto write = [](const RsLockRequest& q, const RsBox& b, MUINT32 v) {
        for (MINT32 y = b.y0; y < b.y1; ++y)
            for (MINT32 x = b.x0; x < b.x1; ++x) static_cast<MUINT32*>(q.pvData)[y * (q.uiPitch / 4) + x] = v;
    };
    ASSERT_TRUE(fill(0x11111111u));

    const RsBox first{8, 8, 0, 24, 24, 1}, second{30, 30, 0, 40, 40, 1};
    RsLockRequest a{0, &first, nullptr, 0, 0, {0, 0}};
    ASSERT_EQ(s->Lock(&a), kLockDone);
    write(a, first, 0xAAAAAAAAu);
    RsLockRequest b{0, &second, nullptr, 0, 0, {0, 0}};
    ASSERT_EQ(s->Lock(&b), kLockDone);
    write(b, second, 0xBBBBBBBBu);
    ASSERT_EQ(s->Unlock(&b), 1u);
    ASSERT_EQ(s->Unlock(&a), 1u);
    ASSERT_TRUE(SubmitAndWait());
    struct Probe {
        MUINT32 x, y, v;
    };
    static constexpr Probe kProbes[] = {
        {8, 8, 0xAAAAAAAAu},   {23, 23, 0xAAAAAAAAu}, {30, 30, 0xBBBBBBBBu}, {39, 39, 0xBBBBBBBBu},
        {26, 26, 0x11111111u},  // between the boxes, inside their bounding box
        {8, 35, 0x11111111u},  {35, 8, 0x11111111u},  {0, 0, 0x11111111u},   {63, 63, 0x11111111u},
    };
    for (const Probe& p : kProbes) EXPECT_EQ(Pixel32(s, p.x, p.y), p.v) << p.x << "," << p.y;

    // Boxed cycles until the staging copy is kept, then a whole read.
    ASSERT_TRUE(fill(0x22222222u));
    const RsBox corner{0, 0, 0, 4, 4, 1};
    while (staging->KeepFlag() == 0 || staging->Cycles() < 23) {
        RsLockRequest c{kLockReadOnly, &corner, nullptr, 0, 0, {0, 0}};
        ASSERT_EQ(s->Lock(&c), kLockDone);
        EXPECT_EQ(static_cast<MUINT32*>(c.pvData)[1], 0x22222222u);
        s->Unlock(&c);
    }
    ASSERT_NE(staging->StagingResource(), nullptr) << "kept between cycles";
    RsLockRequest w{kLockReadOnly, nullptr, nullptr, 0, 0, {0, 0}};
    ASSERT_EQ(s->Lock(&w), kLockDone);
    for (const Probe& p : kProbes)
        EXPECT_EQ(static_cast<MUINT32*>(w.pvData)[p.y * (w.uiPitch / 4) + p.x], 0x22222222u) << p.x << "," << p.y;
    s->Unlock(&w);
    EXPECT_TRUE(t->ReleaseAll());
    delete t;
}

TEST_F(DeviceTest, SecondaryLinearViewAndItsRelease) {
    RsSurface* s = device->CreateSurface(3, 12, 32, 8, 1, 1, nullptr);
    ASSERT_NE(s, nullptr);
    RsLockRequest q{};
    ASSERT_EQ(s->Lock(&q), kLockDone);
    for (MUINT32 i = 0; i < 8 * (q.uiPitch / 4); ++i) static_cast<MUINT32*>(q.pvData)[i] = i;
    void* primary = q.pvData;
    s->Unlock(&q);

    // The secondary back end: a system copy of the primary's mapping.
    RsLockRequest v{};
    v.uiFlags = kLockSecondary;
    ASSERT_EQ(s->Lock(&v), kLockDone);
    EXPECT_NE(v.pvData, primary);
    EXPECT_EQ(static_cast<MUINT32*>(v.pvData)[5], 5u);
    static_cast<MUINT32*>(v.pvData)[5] = 0x55u;
    EXPECT_EQ(s->Backends().Primary()->GetLockCount(), 1u) << "the view holds the primary";
    ASSERT_EQ(s->Unlock(&v), 1u);
    EXPECT_EQ(s->Backends().Primary()->GetLockCount(), 0u);
    RsLockRequest again{};
    ASSERT_EQ(s->Lock(&again), kLockDone);
    EXPECT_EQ(static_cast<MUINT32*>(again.pvData)[5], 0x55u) << "copied back at the last unlock";
    s->Unlock(&again);

    // A view released while locked gives the primary its lock back.
    ASSERT_EQ(s->Lock(&v), kLockDone);
    EXPECT_EQ(s->Backends().Primary()->GetLockCount(), 1u);
    s->Backends().Secondary()->Release();
    EXPECT_EQ(s->Backends().Primary()->GetLockCount(), 0u);
    EXPECT_TRUE(s->Release());
    delete s;
}

// A copy in system memory set up over a linear surface: the lock answers
// the copy, the last unlock copies it into the surface, and the next lock
// copies the engine's work back in.
TEST_F(DeviceTest, SystemCopyOverASurface) {
    RsSurface* s = device->CreateSurface(3, 12, 32, 16, 1, 1, nullptr);
    ASSERT_NE(s, nullptr);
    RsSurfaceMemory m = RsSurfaceMemory::Of(32, 16, 1);
    const RsResourceDesc d = RsResourceDesc::Make(12, 3, 16, &m, 1, 1);
    RsSystemCopyBackend copy;
    copy.SetUp(device, &d, &m, s);
    RsLockRequest q{};
    ASSERT_EQ(copy.Lock(&q), kLockDone);
    ASSERT_NE(copy.GetStagingSurface(), nullptr);
    EXPECT_EQ(copy.GetStagingSurface()->Allocation(), nullptr) << "the copy is in system memory";
    EXPECT_EQ(copy.BlockBytes(), 32u * 16 * 4);
    EXPECT_EQ(q.uiPitch, 128u);
    for (MUINT32 y = 0; y < 16; ++y)
        for (MUINT32 x = 0; x < 32; ++x) static_cast<MUINT32*>(q.pvData)[y * 32 + x] = 0x7000000u | y << 8 | x;
    ASSERT_EQ(copy.Unlock(&q), 1u);
    ASSERT_TRUE(SubmitAndWait());
    for (MUINT32 y = 0; y < 16; y += 3)
        for (MUINT32 x = 0; x < 32; x += 5) ASSERT_EQ(Pixel32(s, x, y), 0x7000000u | y << 8 | x) << x << "," << y;
    RsFillRequest f{};
    f.oBox = RsBox{4, 2, 0, 12, 6, 1};
    f.auiValue[0] = 0xFEEDu;
    ASSERT_EQ(s->Fill(&f), 1u);
    RsLockRequest r{};
    r.uiFlags = kLockReadOnly;
    ASSERT_EQ(copy.Lock(&r), kLockDone);
    EXPECT_EQ(static_cast<MUINT32*>(r.pvData)[3 * 32 + 5], 0xFEEDu) << "the engine's fill copied in";
    EXPECT_EQ(static_cast<MUINT32*>(r.pvData)[3 * 32 + 12], 0x7000000u | 3u << 8 | 12u);
    ASSERT_EQ(copy.Unlock(&r), 1u);
    EXPECT_EQ(copy.Release(), 1u);
    EXPECT_TRUE(s->Release());
    delete s;
}

// The mirror of devices with several engines (this platform offers one, so
// the back end is set up by hand): a written lock cycle ends with a copy
// into the linear mirror and back, submitted at once; a read-only one copies
// nothing.
TEST_F(DeviceTest, MirroredLockCopiesThroughTheMirror) {
    RsTexture* t = device->CreateTexture(32, 16, 1, 1, 12, 3);
    ASSERT_NE(t, nullptr);
    RsSurface* s = t->GetSubresourceSurface(0);
    RsMirroredLockBackend mirror(s);
    ASSERT_TRUE(mirror.SetUp(device));
    const size_t before = capture->submitted.size();
    RsLockRequest q{};
    ASSERT_EQ(mirror.Lock(&q), kLockDone);
    for (MUINT32 y = 0; y < 16; ++y)
        for (MUINT32 x = 0; x < 32; ++x)
            static_cast<MUINT32*>(q.pvData)[y * (q.uiPitch / 4) + x] = 0x5000000u | y << 8 | x;
    EXPECT_EQ(mirror.GetLockCount(), 1u);
    ASSERT_EQ(mirror.Unlock(&q), 1u);
    EXPECT_GT(capture->submitted.size(), before) << "the two copies go at once";
    ASSERT_TRUE(SubmitAndWait());
    // The two copies are inverse: the memory holds what the CPU wrote.
    const size_t after = capture->submitted.size();
    RsLockRequest r{};
    r.uiFlags = kLockReadOnly;
    ASSERT_EQ(mirror.Lock(&r), kLockDone);
    for (MUINT32 y = 0; y < 16; ++y)
        for (MUINT32 x = 0; x < 32; ++x)
            ASSERT_EQ(static_cast<MUINT32*>(r.pvData)[y * (r.uiPitch / 4) + x], 0x5000000u | y << 8 | x)
                << x << "," << y;
    ASSERT_EQ(mirror.Unlock(&r), 1u);
    EXPECT_EQ(capture->submitted.size(), after);
    EXPECT_EQ(mirror.Release(), 1u);
    EXPECT_TRUE(t->ReleaseAll());
    delete t;
}

}  // namespace
