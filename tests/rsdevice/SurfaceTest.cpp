// Surfaces: caller memory, planes, selectors and locations, orientation
// codes, channel masks; stream buffers and their rotating surfaces; buffer
// views in the upload ring; dword buffers and their partners.
#include <vector>

#include "WDDM/Resources/RsBuffer.h"
#include "WDDM/Resources/RsStreamBuffer.h"
#include "tests/rsdevice/DeviceFixture.h"

namespace {

using rsdev::CallerSurface;
using rsdev::DeviceTest;

TEST(Surface, CallerMemoryPlanesAndLocations) {
    GlobalAllocator::Acquire();
    {
        // The inner braces destroy the surfaces, then the device, before the allocator reference
        // is given back.
        RsDeviceBase d;
        CallerSurface c(&d, 12, 16, 8, 64, 512);
        ASSERT_TRUE(c.ok);
        RsLockRequest q{};
        ASSERT_EQ(c.surface.Lock(&q), kLockDone);
        EXPECT_EQ(q.pvData, c.bytes.data());
        EXPECT_EQ(q.uiPitch, 64u);
        EXPECT_EQ(q.uiSlicePitch, 512u);
        EXPECT_EQ(c.surface.Unlock(&q), 1u);
        // Preset to a known value, so the check below can tell that a refused lookup wrote
        // nothing.
        SurfaceAddress a = kSpace3SurfaceAddress;
        EXPECT_EQ(c.surface.GetLocation(7, &a, nullptr, nullptr), 0u);
        EXPECT_TRUE(a.SameAs(kSpace3SurfaceAddress)) << "nothing written";
        // Plane 0 is the surface itself, and an index past the last plane gives null.
        EXPECT_EQ(c.surface.GetPlane(0), &c.surface);
        EXPECT_EQ(c.surface.GetPlane(1), nullptr);
        EXPECT_EQ(c.surface.GetPlaneCount(), 1u);
        EXPECT_EQ(c.surface.IsLocationValid(23), 0u);
        EXPECT_EQ(c.surface.GetMemoryKind(), 1u);

        // Three planes of 64 x 32 format 60: 2048 + 512 + 512 bytes exactly.
        CallerSurface p(&d, 60, 64, 32, 64, 3072, kDesc2Planes);
        ASSERT_TRUE(p.ok);
        ASSERT_EQ(p.surface.GetPlaneCount(), 3u);
        RsSurface* chroma = p.surface.GetPlane(2);
        EXPECT_EQ(chroma->GetWidth(), 32u);
        EXPECT_EQ(chroma->GetHeight(), 16u);
        EXPECT_EQ(chroma->GetFormat(), 43u);
        // Plane 2 follows the 64 x 32 first plane and the 32 x 16 second one, at one byte per
        // pixel.
        EXPECT_EQ(chroma->Data(), p.bytes.data() + 2048 + 512);
        EXPECT_EQ(chroma->Size(), 512u);
        // One byte short of the sum of the planes. Init fails as a whole and the plane count falls
        // back to 1.
        CallerSurface shortOne(&d, 60, 64, 32, 64, 3071, kDesc2Planes);
        EXPECT_FALSE(shortOne.ok);
        EXPECT_EQ(shortOne.surface.GetPlaneCount(), 1u) << "no planes left behind";
        // The memory is large enough here; the odd width alone makes the layout fail.
        CallerSurface odd(&d, 60, 63, 32, 64, 3072, kDesc2Planes);
        EXPECT_FALSE(odd.ok);
    }
    GlobalAllocator::Release();
}

// Gives one surface two descriptors of different widths, 8 and 32, so the width in a returned word
// shows which of the two a selector has read.
TEST(Surface, SelectorFourReadsTheSecondDescriptorAtTheMainOffset) {
    GlobalAllocator::Acquire();
    {
        RsDeviceBase d;
        RsResourceBase r;  // the surface's allocation as far as locations go
        RsSurfaceMemory m = RsSurfaceMemory::Of(8, 8, 1);
        RsResourceDesc desc = RsResourceDesc::Make(12, 3, 16, &m);
        Zor::SurfDescInitOpt main{}, second{};
        main.m_auiWord[0] = Zor::SurfDescInitOpt::PackWord0(8, 1, 0, 102);
        main.m_auiWord[1] = Zor::SurfDescInitOpt::PackWord1(8, 1, 0);
        main.m_auiWord[3] = 0x3000;
        main.m_auiWord[11] = 0x08;
        main.m_auiWord[12] = 0x100001;
        // The copy carries over word 3, the 0x3000 offset; only words 0, 1 and 11 are changed
        // afterwards.
        second = main;
        second.m_auiWord[0] = Zor::SurfDescInitOpt::PackWord0(32, 1, 0, 102);
        second.m_auiWord[1] = Zor::SurfDescInitOpt::PackWord1(32, 1, 0);
        second.m_auiWord[11] = 0x10;
        RsSurface s;
        ASSERT_TRUE(s.Init(&d, &r, &desc, &m, &main, &second));
        SurfaceAddress a;
        MUINT32 w1 = 0;
        ASSERT_EQ(s.GetLocation(4, &a, &w1, nullptr), 1u);
        // Selector numbers are not record numbers: selector 4 reads record 7 of the second
        // descriptor, and selector 7 below reads record 8 of the main one.
        const SurfaceLocation& l7 = s.SecondDescriptor().GetLocationRecord(7);
        EXPECT_EQ(a.Field(), (0x3000u + l7.m_uiAddress) & SurfaceAddress::kFieldMask);
        EXPECT_EQ(a.Record(), &r);
        EXPECT_EQ(w1, l7.m_uiWord1);
        EXPECT_EQ(w1 & 0xFFFF, 32u) << "the second descriptor's width";
        ASSERT_EQ(s.GetLocation(7, &a, &w1, nullptr), 1u);
        EXPECT_EQ(w1 & 0xFFFF, s.GetDescriptor()->GetLocationRecord(8).m_uiWord1 & 0xFFFF);
        EXPECT_EQ(s.GetLocation(17, &a, nullptr, nullptr), 0u);
    }
    GlobalAllocator::Release();
}

TEST(Orientation, CodesAndOffsets) {
    // (flag, mirror, rotation) -> code.
    struct Code {
        MUINT32 flag, mirror, rotation, code;
    };
    // Different inputs can share a code. Flag with a rotation of 2 equals mirror alone, code 2.
    // Flag with mirror is a half turn, so adding a rotation of 1 gives the same code 6 as a
    // rotation of 3.
    static constexpr Code kCodes[] = {{0, 0, 0, 0}, {0, 0, 1, 5}, {0, 0, 2, 3}, {0, 0, 3, 6}, {1, 0, 0, 1},
                                      {1, 0, 1, 7}, {1, 0, 2, 2}, {1, 0, 3, 4}, {0, 1, 0, 2}, {1, 1, 1, 6}};
    for (const Code& c : kCodes) {
        // The three code bits, 24 to 26, start clear and the others set, so a neighbouring bit
        // cleared by mistake would show.
        MUINT32 w = 0xF8FFFFFFu;
        RsOrientation::SetCode(&w, c.flag, c.mirror, c.rotation);
        EXPECT_EQ(RsOrientation::Code(w), c.code) << c.flag << c.mirror << c.rotation;
        EXPECT_EQ(w & ~RsOrientation::kMask, 0xF8FFFFFFu & ~RsOrientation::kMask) << "only its three bits change";
    }
    struct Offset {
        MUINT32 code, x, y;
    };
    // Bit 0 of the code adds the first offset and bit 1 the second; bit 2 swaps the axes they go
    // to. Code 5 thus adds 3 to y (20 to 23), and code 6 adds 7 to x (10 to 17).
    static constexpr Offset kOffsets[] = {{0, 10, 20}, {1, 13, 20}, {2, 10, 27}, {3, 13, 27},
                                          {4, 10, 20}, {5, 10, 23}, {6, 17, 20}, {7, 17, 23}};
    for (const Offset& o : kOffsets) {
        // Set afresh for each row because AddOffset changes the pair in place.
        MUINT32 pair[2] = {10, 20};
        const MUINT32 off[2] = {3, 7};
        RsOrientation::AddOffset(o.code << 24, pair, off);
        EXPECT_EQ(pair[0], o.x) << o.code;
        EXPECT_EQ(pair[1], o.y) << o.code;
    }
}

TEST(ChannelMasks, MasksAndShifts) {
    struct Row {
        MUINT32 fmt, r, g, b, a, rs, gs, bs, as;
    };
    // Each shift is the position of the lowest set bit in its mask, as 0x07E0 gives 5. An absent
    // channel has mask 0 and shift 0, so a shift of 0 alone doesn't tell an absent channel from
    // one at bit 0.
    static constexpr Row kRows[] = {
        {10, 0xF800, 0x07E0, 0x001F, 0, 11, 5, 0, 0},
        {6, 0x0F00, 0x00F0, 0x000F, 0xF000, 8, 4, 0, 12},
        {12, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 16, 8, 0, 24},
        {123, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u, 0, 8, 16, 24},
        {17, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000u, 20, 10, 0, 30},
        {28, 0x10001, 0xFFFEFFFEu, 0, 0, 0, 1, 0, 0},
        {35, 15, 0xFFFFFF00u, 0, 0, 0, 8, 0, 0},
        {39, 0xFF000000u, 0x00FFFFFF, 0, 0, 24, 0, 0, 0},
        {41, 0, 0xFFFFFFFFu, 0, 0, 0, 0, 0, 0},
        {136, 0xFFFF, 0, 0, 0, 0, 0, 0, 0},
        {18, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Row& r : kRows) {
        MUINT32 m[4], s[4];
        GetFormatChannelMasks(r.fmt, &m[0], &m[1], &m[2], &m[3]);
        // The alpha shift is also the return value, and that is what is compared with the table.
        EXPECT_EQ(GetFormatChannelShifts(r.fmt, &s[0], &s[1], &s[2], &s[3]), r.as) << r.fmt;
        EXPECT_EQ(m[0], r.r) << r.fmt;
        EXPECT_EQ(m[1], r.g) << r.fmt;
        EXPECT_EQ(m[2], r.b) << r.fmt;
        EXPECT_EQ(m[3], r.a) << r.fmt;
        EXPECT_EQ(s[0], r.rs) << r.fmt;
        EXPECT_EQ(s[1], r.gs) << r.fmt;
        EXPECT_EQ(s[2], r.bs) << r.fmt;
    }
}

// Locks must lie within the capacity, which can be far larger than the size asked for: 4096 here
// becomes 131072. The test therefore takes its limits from GetCapacity.
TEST_F(DeviceTest, StreamBufferLocksAndRanges) {
    RsStreamBuffer* b = device->CreateStreamBuffer(4096, 3);
    ASSERT_NE(b, nullptr);
    const MUINT32 cap = b->GetCapacity();
    EXPECT_EQ(cap, 8192u * 16) << "a row of 8192 16-byte elements";
    EXPECT_EQ(b->GetMemoryKind(), 4u);
    RsStreamLockRequest over{0, 0, cap + 1, nullptr, 0};
    EXPECT_EQ(b->Lock(&over), 0u);
    // In 32 bits 0xFFFFFFF0 + 0x20 wraps to 0x10, which a plain check of the sum would accept.
    RsStreamLockRequest wrap{0, 0xFFFFFFF0u, 0x20, nullptr, 0};
    EXPECT_EQ(b->Lock(&wrap), 0u) << "offset and size do not wrap";
    // A range that ends exactly at the capacity is allowed.
    RsStreamLockRequest all{0, 0, cap, nullptr, 0};
    ASSERT_EQ(b->Lock(&all), 1u);
    void* base = all.pvData;
    b->Unlock(&all);

    // A kept mapping: the next lock does not lock the surface again.
    RsStreamLockRequest keep{kStreamKeepMapping, 0, 16, nullptr, 0};
    ASSERT_EQ(b->Lock(&keep), 1u);
    ASSERT_EQ(b->Unlock(&keep), 1u);
    // Unlock succeeds but leaves the mapping in place, so the state outlives the lock that asked
    // for it.
    EXPECT_TRUE(b->IsKeptLocked());
    RsStreamLockRequest again{kStreamAddOffset, 64, 16, nullptr, 0};
    ASSERT_EQ(b->Lock(&again), 1u);
    EXPECT_EQ(again.pvData, static_cast<MUINT8*>(base) + 64);
    b->Unlock(&again);
    // This flag ends the kept mapping, so after the matching unlock the buffer is really unlocked.
    RsStreamLockRequest drop{kStreamDropKept, 0, 16, nullptr, 0};
    ASSERT_EQ(b->Lock(&drop), 1u);
    b->Unlock(&drop);
    EXPECT_FALSE(b->IsKeptLocked());

    // Copies and fills of ranges.
    RsStreamBuffer* c = device->CreateStreamBuffer(4096, 3);
    ASSERT_NE(c, nullptr);
    RsStreamLockRequest w{0, 0, 256, nullptr, 0};
    ASSERT_EQ(b->Lock(&w), 1u);
    // Dword i holds i + 1, so a value read back names the dword it came from.
    for (MUINT32 i = 0; i < 64; ++i) static_cast<MUINT32*>(w.pvData)[i] = i + 1;
    b->Unlock(&w);
    // Source offset, destination offset and length, all in bytes. Byte 16 is dword 4, which holds
    // 5, and byte 32 is dword 8.
    const MUINT32 range[3] = {16, 32, 64};
    EXPECT_EQ(c->CopyRange(b, range), 1u);
    // A buffer is refused as its own source; these two ranges, 16 to 79 and 32 to 95, would
    // overlap.
    EXPECT_EQ(c->CopyRange(c, range), 0u);
    RsStreamLockRequest r{kLockReadOnly, 0, 128, nullptr, 0};
    ASSERT_EQ(c->Lock(&r), 1u);
    EXPECT_EQ(static_cast<MUINT32*>(r.pvData)[8], 5u) << "source dword 4 at destination byte 32";
    c->Unlock(&r);

    // The last reference releases and deletes.
    const MUINT32 live = rig->LiveAllocations();
    EXPECT_EQ(c->RefCount(), 1u);
    c->ReleaseRef();
    // ReleaseRef has deleted c, so only the allocation count can be looked at from here on.
    EXPECT_EQ(rig->LiveAllocations(), live - 1);
    b->ReleaseRef();
}

TEST_F(DeviceTest, RotatingSurfaceMovesToIdleAllocations) {
    RsSurfaceMemory m = RsSurfaceMemory::Of(8192, 1, 1);
    RsResourceDesc d = RsResourceDesc::Make(22, 3, 1, &m);
    // This flag is what makes the inner surface a rotating one, which the cast below depends on.
    d.uiFlags1 = kDesc1Bit2;
    RsStreamBuffer* b = MNew<RsStreamBuffer>();
    // Init returns 0 for success, the opposite of the lock calls, which return 1.
    ASSERT_EQ(b->Init(device, &d), 0u);
    ASSERT_TRUE(b->IsAuxiliary());
    auto* aux = static_cast<RsAuxSurface*>(b->InnerSurface());
    // This counts slots, not allocations: the slots after the first are filled when a lock needs
    // them.
    EXPECT_EQ(aux->BufferCount(), 20u);
    SurfaceAddress a;
    ASSERT_EQ(b->GetAddress(32, &a, nullptr, nullptr), 1u);
    EXPECT_EQ(a.Kind(), kSurfAddrIndirect) << "commands reach the current allocation through the record";

    // A discarding lock of a busy allocation takes the next one, made on demand.
    aux->BufferAt(0)->SetTag(MUINT64(1) << 40, kDmaTagWrite, 1);
    RsStreamLockRequest q{kStreamDropKept, 0, 16, nullptr, 0};
    ASSERT_EQ(b->Lock(&q), 1u);
    EXPECT_EQ(aux->CurrentBuffer(), 1u);
    ASSERT_NE(aux->BufferAt(1), nullptr);
    b->Unlock(&q);
    // The address was fetched before the rotation. It holds a pointer to the record rather than to
    // an allocation, so it needs no refresh when the current buffer changes.
    const auto* pair = reinterpret_cast<const SurfaceAddressPair*>(a.m_uTarget);
    EXPECT_EQ(pair->m_poRecord, aux->BufferAt(1)) << "the record follows the rotation";
    // Free goes back to the first allocation and frees the others (the
    // made-up tag goes first: no engine would ever pass it).
    aux->BufferAt(0)->SetTag(0, kDmaTagBoth, 1);
    const MUINT32 live = rig->LiveAllocations();
    b->ReleaseRef();
    // Of the twenty slots only two were ever filled, so two allocations go.
    EXPECT_EQ(rig->LiveAllocations(), live - 2);

    // Only kinds 1 and 23 of linear, directly placed allocations rotate; at most 40.
    RsAuxSurface other;
    RsResourceBase r;
    RsSurfaceMemory tm = RsSurfaceMemory::Of(64, 64, 1);
    RsResourceDesc td = RsResourceDesc::Make(12, 3, 16, &tm);
    Zor::SurfDescInitOpt opt{};
    ASSERT_EQ(r.AllocateSurface(device, &td, &tm, 1, &opt, 0, nullptr, 0), 0u);
    // Success does not mean that the surface rotates: this one is accepted, its count is cut from
    // 64 to 40, and its slots stay empty.
    EXPECT_EQ(other.InitBuffered(device, &r, &td, &tm, &opt, 64), 0u);
    EXPECT_EQ(other.BufferCount(), 40u);
    EXPECT_EQ(other.BufferAt(0), nullptr) << "no arrays left behind";
    r.FreeAllocation(1);
}

TEST_F(DeviceTest, BufferViewsInTheUploadRing) {
    // The second argument selects the class: 5 gives a view and 4, further down, a plain buffer.
    // The casts rely on that.
    auto* v = static_cast<RsBufferView*>(device->CreateBuffer(100, 5));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->ByteSize(), 100u);
    EXPECT_EQ(v->Granularity(), 8u);
    std::memset(v->GetData(), 0x3C, 100);
    // Writes through GetData are not tracked, so the view has to be told that its contents changed
    // before Sync.
    v->MarkDirty();
    EXPECT_EQ(v->Sync(1), 1u);
    RsStreamBuffer* up = v->UploadBuffer();
    ASSERT_NE(up, nullptr);
    // The ring exposes the end and the size of its current buffer; the difference is the start
    // from which offsets count.
    const MUINT8* start = device->UploadRing()->BufferEnd() - device->UploadRing()->BufferSize();
    EXPECT_EQ((v->CopyAddress() - start) % 8, 0) << "copies start at multiples of 8 bytes";
    EXPECT_EQ(v->CopyLocation().m_poRecord, &up->Resource());
    EXPECT_EQ(v->CopyLocation().m_uiOffset, static_cast<MUINT32>(v->CopyAddress() - start));
    const MUINT32 refs = up->RefCount();
    EXPECT_EQ(v->Sync(1), 0u) << "unchanged: no second copy";
    EXPECT_EQ(up->RefCount(), refs) << "one reference however many holds";
    // Sync(1) takes a hold and Sync(3) gives one back. Two holds were taken on a single reference,
    // so the first return changes nothing and the second drops the reference.
    v->Sync(3);
    EXPECT_EQ(up->RefCount(), refs);
    v->Sync(3);
    EXPECT_EQ(up->RefCount(), refs - 1);
    // The ring reused the buffer: the next use copies again.
    up->SetGeneration(up->GetGeneration() + 1);
    EXPECT_EQ(v->Sync(1), 1u);
    v->Sync(3);
    SurfaceAddress a;
    // A result of 0 does not mean that nothing was written, as it does for the caller-memory
    // surface: the address still comes back as an indirect one.
    EXPECT_EQ(v->GetLocation(3, &a, nullptr, nullptr), 0u);
    EXPECT_EQ(a.Kind(), kSurfAddrIndirect);
    EXPECT_EQ(v->GetLocation(2, &a, nullptr, nullptr), 1u);
    v->ReleaseRef();

    RsBufferView bad;
    EXPECT_FALSE(bad.Init(device, RsBufferViewDesc{0, 50, 4, 1, 0}));
    // A view larger than an upload buffer cannot be placed.
    RsBufferView big;
    // Init accepts the size and the failure only comes at Sync. Its 0 is also the answer for
    // unchanged data, so the null upload buffer tells the two apart.
    ASSERT_TRUE(big.Init(device, RsBufferViewDesc{0, 49, 65536, 1, 0}));
    EXPECT_EQ(big.Sync(1), 0u);
    EXPECT_EQ(big.UploadBuffer(), nullptr);

    EXPECT_EQ(device->CreateBuffer(100, 6), nullptr);
    auto* plain = static_cast<RsBuffer*>(device->CreateBuffer(5000, 4));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->Surface().Pool(), 3u) << "buffers go to pool 3";
    // The size is rounded up to whole steps of 4096 bytes, so 5000 becomes 8192.
    EXPECT_EQ(plain->ByteSize(), 2u * 4096);
    plain->Release();
    delete plain;
}

TEST_F(DeviceTest, EngineBufferKeepsItsPartner) {
    const MUINT32 live = rig->LiveAllocations();
    RsDwordBuffer* b = device->CreateEngineBuffer(8192, 3);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->GetPartner(), nullptr);
    EXPECT_EQ(b->GetByteSize(), 8192u);
    EXPECT_EQ(b->GetPartner()->GetByteSize(), 4096u) << "(8192 + 15) / 16 bytes take one row of 1024 dwords";
    // One allocation for the buffer and one for its partner.
    EXPECT_EQ(rig->LiveAllocations(), live + 2);
    EXPECT_EQ(device->CreateEngineBuffer(8192, 5), nullptr);
    // The test never releases the partner itself; the count returning to its start shows that this
    // one call frees both.
    b->Release();
    delete b;
    EXPECT_EQ(rig->LiveAllocations(), live);
}

}  // namespace
