// The link's initialisation (id pools, the pseudo monitor and its group),
// DMA-buffer allocation objects and GL DMA buffers on the simulated board
// through LinuxServices, with either requester: memory comes and goes
// through escapes 7 and 8 under ids of the DMA-buffer pool, reservations
// commit in 8192-byte steps, a full buffer wraps or takes fresh memory.
#include <cstring>
#include <vector>

#include "Common/ICD/OS/MSOS/WGLMonitor.h"
#include "Common/ICD/OS/Vista/DmaAllocation.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLDmaBuffer.h"
#include "testbed/render/RenderStandIns.h"
#include "tests/RationedAllocator.h"
#include "tests/gl_link/LinkRoad.h"

namespace {

using rsroad::Mode;
using rsroad::Road;

constexpr MUINT32 kVideoMemory = 1, kSystemMemory = 2;  // the allocation flags (escape 7's usage)

// The road's services with locks refused on demand.
class RefusingLocks : public tb::render::CapturingServices {
public:
    using CapturingServices::CapturingServices;
    MLOCK_RESULT Lock(MHANDLE& a, MUINT32 b, void*& c, LockFlags d, MUINT32 e, const MUINT32* f) override {
        if (refuse) {
            ++refused;
            return 0;
        }
        return CapturingServices::Lock(a, b, c, d, e, f);
    }
    bool refuse = false;
    int refused = 0;
};

class GlDmaTest : public gl_link_test::LinkRoad {
protected:
    void Finish() override {
        if (link != nullptr) {
            for (GLDmaBuffer* b : {&first, &second}) b->Release();
            link->ReleaseSurfaceResource(50);
            WGLICDLink::Instance().Teardown();
            WGLICDLink::Instance().SetCoreLink(nullptr);
        }
        EndLink();
        delete front;
        front = nullptr;
    }
    // With bRefusing the link's services refuse locks while front->refuse is set.
    void Start(bool bRefusing = false) {
        if (bRefusing) front = MNew<RefusingLocks>(services);
        StartLink(front);
        if (HasFatalFailure()) return;
        WGLICDLink::Instance().SetCoreLink(link);
        ASSERT_TRUE(WGLICDLink::Instance().Init());
        first.Init();
        second.Init();
    }

    GLDmaBuffer first, second;
    RefusingLocks* front = nullptr;
};

TEST_P(GlDmaTest, TheLinkComesUpWithOnePseudoMonitor) {
    Start();
    WGLICDLink& l = WGLICDLink::Instance();
    EXPECT_TRUE(l.IsReady());
    EXPECT_TRUE(l.IsInitialised());
    EXPECT_STREQ(l.DisplayDeviceName(), "Minotor");
    ASSERT_EQ(l.MonitorCount(), 1u);
    WGLMonitor* m = l.GetPrimaryMonitor();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(l.GetSecondMonitor(), m) << "one monitor is primary and second monitor";
    EXPECT_EQ(m->m_ucInUse, 1);
    for (int i = 0; i < 2; ++i) {
        m->m_ucInUse = 0;
        EXPECT_EQ(m->MarkInUse(), 1);
        EXPECT_EQ(m->m_ucInUse, 1);
    }
    EXPECT_EQ(m->m_uiGroup, 1u) << "the link-initialisation escape's group";
    EXPECT_EQ(l.GroupCount(), 1u);
    EXPECT_EQ(l.Generation(), 1u);
    ASSERT_EQ(l.FirstKindMonitors().Size(), 1u);
    EXPECT_EQ(l.SecondKindMonitors().Size(), 0u);
    EXPECT_EQ(l.UpdateContextMonitors(), 0);
    // The device described the monitor: the walk's outcome on this platform.
    EXPECT_EQ(m->m_ucValid, 1);
    EXPECT_EQ(m->m_ucCapsFilled, 1);
    EXPECT_EQ(l.SecondMonitorFound(), 0);
    EXPECT_EQ(l.IncompleteMonitors(), 0u);
    EXPECT_EQ(l.DoubleSize(), 0);
    EXPECT_EQ(l.SharedCaps(), 1);
    EXPECT_EQ(l.Cap33(), 0);
    EXPECT_EQ(l.Cap34(), 1);
    EXPECT_EQ(l.Cap42(), 0);
    // The capability block by position: constants, floats, the display
    // format's "other" entry, words copied from the device configuration.
    struct Cap {
        MUINT32 position, value;
    } caps[] = {{1, 1},           {12, 1},          {13, 1},          {15, 1},          {16, 1}, {25, 1},
                {26, 1},          {32, 1},          {34, 1},          {36, 1},          {46, 1}, {47, 1},
                {4, 0xC6700000u}, {5, 0xC6700000u}, {6, 0x466FFC00u}, {7, 0x466FFC00u}, {8, 16}, {9, 65535},
                {48, 6},          {49, 0},          {3, 0},           {18, 0},          {27, 0}, {28, 0},
                {33, 0},          {42, 0},          {0, 5},           {2, 5},           {10, 1}, {11, 0},
                {31, 1},          {41, 2},          {45, 35},         {51, 1},          {53, 1}, {54, 1}};
    for (const Cap& c : caps) EXPECT_EQ(m->m_auiCaps[c.position], c.value) << "word " << c.position;
    // The adapter record the GL core reads: level 6, float textures, DXT and
    // anisotropic filtering, buffer objects, the full texture size, any size.
    const AdapterCaps& adapter = l.PrimaryCaps();
    EXPECT_EQ(adapter.valid, 1);
    EXPECT_EQ(adapter.featureLevel, 6u);
    EXPECT_EQ(adapter.vendorStyle, 0);
    EXPECT_EQ(adapter.floatTextures, 1);
    EXPECT_EQ(adapter.textureFormatBits, kTextureFormatDxt | kTextureFormatAnisotropic);
    EXPECT_EQ(adapter.vertexBufferObjects, 1);
    EXPECT_EQ(adapter.reducedTextureSize, 0);
    // OpenGL 2.0 takes textures of any size: the link offers them once its
    // one monitor's device does.
    EXPECT_EQ(adapter.nonPowerOfTwo, 1);
    EXPECT_EQ(l.allAdaptersNonPowerOfTwo, 1);
    // Without a configuration nothing is described.
    EXPECT_EQ(link->GetDeviceCaps(nullptr), 1u);
    EXPECT_TRUE(l.Init()) << "once per bring-up";
    EXPECT_EQ(l.MonitorCount(), 1u);

    PtrVector monitors;
    Rect32 rects[1] = {};
    MUINT32 n = 5;
    l.GetMonitorsFromRect(Rect32{10, 10, 10, 20}, &monitors, rects, &n);
    EXPECT_EQ(monitors.Size(), 0u) << "an empty rectangle meets no monitor";
    EXPECT_EQ(n, 0u);
    l.GetMonitorsFromRect(Rect32{10, 10, 20, 20}, &monitors, rects, &n);
    ASSERT_EQ(monitors.Size(), 1u);
    EXPECT_EQ(monitors.At(0), m);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(rects[0], (Rect32{10, 10, 20, 20}));
    monitors.FreeStorage();

    // Ids: kind 4 takes none; two ids differ; a freed id comes back first.
    EXPECT_EQ(l.AllocateId(4), 0u);
    const MUINT32 a = l.AllocateId(kIdSurface), b = l.AllocateId(kIdSurface);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, a);
    l.FreeId(kIdSurface, a);
    EXPECT_EQ(l.AllocateId(kIdSurface), a);
    EXPECT_NE(l.AllocateAuxId(), 0u);
}

TEST_P(GlDmaTest, AllocationsTakeTheirMemoryThroughTheEscapes) {
    Start();
    WGLICDLink& l = WGLICDLink::Instance();
    DmaAllocation* a = CreateDmaAllocation(1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->uiMemoryClass, 1u);
    a->uiKind = 1;
    ASSERT_TRUE(a->Allocate(4096, kSystemMemory));
    EXPECT_NE(a->uiId, 0u);
    EXPECT_EQ(a->ucOwnsId, 1);
    EXPECT_NE(a->pvCpuAddress, nullptr) << "system memory has a CPU address";
    EXPECT_EQ(a->pvCpuAddressCopy, a->pvCpuAddress);
    RsDrawObject* r = link->FindResourceByHandle(a->uiId);
    ASSERT_NE(r, nullptr) << "escape 7 made the buffer under the id";
    EXPECT_GE(r->GetSize(), 4096u);
    std::memset(a->pvCpuAddress, 0x5A, 4096);
    const MUINT32 id = a->uiId;
    a->Release();
    EXPECT_EQ(link->FindResourceByHandle(id), nullptr) << "escape 8 released it";
    EXPECT_EQ(a->ucAllocated, 0);
    EXPECT_EQ(a->uiSize, 0u);
    a->Release();  // nothing held: nothing sent
    delete a;
    EXPECT_EQ(l.AllocateId(kIdDmaBuffer), id) << "kind 1 gave its id back";

    // Every class refuses a buffer of no usage: the fallback tries 1, 2 and 4
    // and gives its id back.
    for (MUINT32 selector : {0u, 1u, 4u}) {
        DmaAllocation* f = CreateDmaAllocation(selector);
        ASSERT_NE(f, nullptr);
        f->uiKind = 1;
        EXPECT_FALSE(f->Allocate(4096, 0)) << selector;
        EXPECT_EQ(f->ucAllocated, 0) << selector;
        delete f;
    }
    EXPECT_EQ(CreateDmaAllocation(5), nullptr);
    DmaAllocation* f = CreateDmaAllocation(0);
    f->uiKind = 1;
    ASSERT_TRUE(f->Allocate(256, kVideoMemory));
    EXPECT_EQ(f->uiMemoryClass, 1u) << "the first class that succeeded";
    delete f;  // releases through its inner object
}

// An allocator that refuses the next few blocks asked of it, then hands
// every request to the process allocator.
class RefusingAllocator final : public IAllocator {
public:
    explicit RefusingAllocator(IAllocator* poReal) : real(poReal) {}
    void* Alloc(MUINT32 n) override { return Refuse() ? nullptr : real->Alloc(n); }
    void* AllocAligned(MUINT32 n, MUINT32 a) override { return Refuse() ? nullptr : real->AllocAligned(n, a); }
    void* AllocFill(MUINT32 n, MUINT32 a, MUINT32 b) override { return Refuse() ? nullptr : real->AllocFill(n, a, b); }
    void* AllocReserved(MUINT32 n) override { return Refuse() ? nullptr : real->AllocReserved(n); }
    void* AllocTagged(MUINT32 n, MUINT32 p, MUINT32 t) override {
        return Refuse() ? nullptr : real->AllocTagged(n, p, t);
    }
    void* AllocTaggedFill(MUINT32 n, MUINT32 p, MUINT32 t, MUINT32 a, MUINT32 b) override {
        return Refuse() ? nullptr : real->AllocTaggedFill(n, p, t, a, b);
    }
    void Free(void* pv) override { real->Free(pv); }
    void FreeAligned(void* pv) override { real->FreeAligned(pv); }
    IAllocator* real;
    int refuse = 0;

private:
    bool Refuse() {
        if (refuse <= 0) return false;
        --refuse;
        return true;
    }
};

// The fallback object tries memory classes 1, 2 and 4 in that order: with
// the first inner object's creation refused it reports class 2, with the
// first two refused class 4 (the link has one monitor group, so class 2 is
// tried); a preset id is kept and not counted as the object's own.
TEST_P(GlDmaTest, TheFallbackTriesClassesOneTwoAndFourInTurn) {
    Start();
    WGLICDLink& l = WGLICDLink::Instance();
    ASSERT_LT(l.GroupCount(), 3u);
    RefusingAllocator refusing(g_poAllocator);
    struct Row {
        int refused;
        MUINT32 memoryClass;
    };
    for (const Row& row : {Row{0, 1}, Row{1, 2}, Row{2, 4}}) {
        DmaAllocation* f = CreateDmaAllocation(0);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->uiMemoryClass, 0u);
        f->uiKind = 1;
        f->uiId = l.AllocateId(kIdDmaBuffer);
        ASSERT_NE(f->uiId, 0u);
        const MUINT32 id = f->uiId;
        refusing.refuse = row.refused;
        IAllocator* saved = g_poAllocator;
        g_poAllocator = &refusing;
        const MBOOL ok = f->Allocate(4096, kSystemMemory);
        g_poAllocator = saved;
        ASSERT_TRUE(ok) << row.refused;
        EXPECT_EQ(f->uiMemoryClass, row.memoryClass) << row.refused << " creations refused";
        EXPECT_EQ(f->uiId, id) << "the preset id";
        EXPECT_EQ(f->ucOwnsId, 0);
        EXPECT_EQ(f->ucAllocated, 1);
        EXPECT_EQ(f->uiSize, 4096u);
        ASSERT_NE(static_cast<DmaAllocationFallback*>(f)->Inner(), nullptr);
        EXPECT_EQ(static_cast<DmaAllocationFallback*>(f)->Inner()->uiMemoryClass, row.memoryClass);
        EXPECT_NE(link->FindResourceByHandle(id), nullptr) << "escape 7 made the buffer under the id";
        f->Release();
        EXPECT_EQ(link->FindResourceByHandle(id), nullptr);
        delete f;
        EXPECT_EQ(l.AllocateId(kIdDmaBuffer), id) << "kind 1: the id went back to the pool";
        l.FreeId(kIdDmaBuffer, id);
    }
}

TEST_P(GlDmaTest, ReservationsCommitInSteps) {
    Start();
    first.SetKind(1);
    ASSERT_EQ(first.Map(kSystemMemory, 65536, 1), 1u);
    ASSERT_NE(first.Start(), nullptr);
    EXPECT_EQ(first.End() - first.Start(), 65536);
    EXPECT_EQ(first.Map(kSystemMemory, 65536, 1), 0u) << "already mapped";
    EXPECT_EQ(first.GetAllocationSubtype(), 1u);
    struct Row {
        MUINT32 bytes;
        MUINT32 committed;
    };
    for (const Row& row : {Row{100, 8192}, Row{8192, 8192}, Row{8193, 16384}}) {
        ASSERT_EQ(first.Reserve(row.bytes), 1u) << row.bytes;
        EXPECT_EQ(first.CommittedLimit() - first.Start(), row.committed) << row.bytes;
        EXPECT_EQ(first.ReservationStart(), first.Start());
        EXPECT_TRUE(first.IsPending());
    }
    first.Begin();
    EXPECT_FALSE(first.IsPending());
    // A reservation ending exactly at the end wraps to the start (the engine is idle).
    first.Advance(65536 - 100);
    ASSERT_EQ(first.Reserve(100), 1u);
    EXPECT_EQ(first.WritePointer(), first.Start());
    EXPECT_EQ(first.Reserve(65537), 0u) << "larger than the buffer";
    // While the engine still reads the buffer (its tag ahead of every tag the
    // board passed) a full buffer does not wrap onto memory in use.
    RsDrawObject* r = link->FindResourceByHandle(first.AllocationHandle());
    ASSERT_NE(r, nullptr);
    r->StampTag(link->GetMainWriter()->GetNextTag() + (MUINT64(1) << 36), 0, 1);
    first.Advance(65536 - 50);
    MUINT8* at = first.WritePointer();
    EXPECT_EQ(first.Reserve(100), 0u) << "the engine is not done with the start";
    EXPECT_EQ(first.WritePointer(), at);
    r->GetTagRecord()->SetTag(0, kDmaTagBoth, 1);
    EXPECT_EQ(first.Reserve(100), 1u) << "idle again: it wraps";
    EXPECT_EQ(first.WritePointer(), first.Start());
    // Used by commands still queued in the render context (the tag of the
    // next submission): they are submitted, the board passes the tag, the
    // buffer wraps.
    r->StampTag(link->GetMainWriter()->GetNextTag(), 0, 1);
    first.Advance(65536 - 50);
    ASSERT_EQ(first.Reserve(100), 1u) << "the queued commands were sent and done";
    EXPECT_EQ(first.WritePointer(), first.Start());
    // A borrowed view shares the memory and owns nothing.
    second.Assign(first);
    EXPECT_EQ(second.Start(), first.Start());
    EXPECT_FALSE(second.IsLive());
    EXPECT_EQ(second.Active(), first.Active());
    second.Clear();
    EXPECT_EQ(second.Start(), nullptr);
    const MUINT32 handle = first.AllocationHandle();
    first.Unmap();
    EXPECT_EQ(link->FindResourceByHandle(handle), nullptr);
    EXPECT_EQ(first.Start(), nullptr);
}

TEST_P(GlDmaTest, ABufferMappedByLockTakesFreshMemoryWhenFull) {
    Start();
    first.SetKind(1);
    ASSERT_EQ(first.Map(GLDmaBuffer::kMapByLock, 16384, 1), 1u);
    EXPECT_TRUE(first.MappedByLock());
    MUINT8* start = first.Start();
    ASSERT_NE(start, nullptr);
    ASSERT_EQ(first.Reserve(4096), 1u);
    std::memset(first.WritePointer(), 0x11, 4096);
    // The engine still reads the buffer: its tag lies ahead of every tag the
    // board has passed. Fresh memory must not be the memory the engine reads.
    RsDrawObject* r = link->FindResourceByHandle(first.AllocationHandle());
    ASSERT_NE(r, nullptr);
    const MUINT64 busy = link->GetMainWriter()->GetNextTag() + (MUINT64(1) << 36);
    r->StampTag(busy, 0, 1);
    MUINT8* old = first.Start();
    first.Advance(16384 - 64);
    ASSERT_EQ(first.Reserve(128), 1u) << "past the end: fresh memory";
    EXPECT_TRUE(first.Start() + 16384 <= old || first.Start() >= old + 16384)
        << "the fresh memory lies apart from the memory the engine reads";
    EXPECT_EQ(first.WritePointer(), first.Start());
    EXPECT_EQ(first.End() - first.Start(), 16384) << "the same size";
    EXPECT_EQ(first.CommittedLimit() - first.Start(), 8192);
    std::memset(first.WritePointer(), 0x22, 128);
    r->GetTagRecord()->SetTag(0, kDmaTagBoth, 1);
}

// A buffer mapped by lock whose fresh memory cannot be had (the discard lock
// refused) holds none and refuses the reservation; the next reservation tries
// the lock again and has the buffer's full size of fresh memory.
TEST_P(GlDmaTest, ABufferWhoseFreshMemoryWasRefusedTriesAgain) {
    Start(true);
    RefusingLocks& f = *front;
    first.SetKind(1);
    ASSERT_EQ(first.Map(GLDmaBuffer::kMapByLock, 16384, 1), 1u);
    ASSERT_EQ(first.Reserve(4096), 1u);
    first.Advance(16384 - 64);
    f.refuse = true;
    EXPECT_EQ(first.Reserve(128), 0u) << "no fresh memory";
    EXPECT_GT(f.refused, 0);
    EXPECT_EQ(first.Start(), nullptr);
    EXPECT_EQ(first.Reserve(128), 0u) << "still refused";
    f.refuse = false;
    ASSERT_EQ(first.Reserve(128), 1u) << "the lock is tried again";
    ASSERT_NE(first.Start(), nullptr);
    EXPECT_EQ(first.End() - first.Start(), 16384) << "the same size";
    EXPECT_EQ(first.WritePointer(), first.Start());
    EXPECT_EQ(first.CommittedLimit() - first.Start(), 8192);
    std::memset(first.WritePointer(), 0x33, 128);
    // Unmapped as usual: the resource goes.
    const MUINT32 handle = first.AllocationHandle();
    first.Unmap();
    EXPECT_EQ(link->FindResourceByHandle(handle), nullptr);
}

// A full buffer whose engine work has not passed and which finds no memory
// for another allocation: the discard lock does not wait without end for a
// tag that cannot pass; it fails, nothing is written into the busy memory,
// and with memory back the next reservation takes fresh memory.
TEST_P(GlDmaTest, AFullBusyBufferWithoutMemoryForAnotherFailsTheLock) {
    Start();
    first.SetKind(1);
    ASSERT_EQ(first.Map(GLDmaBuffer::kMapByLock, 16384, 1), 1u);
    ASSERT_EQ(first.Reserve(4096), 1u);
    const MUINT8* pucOld = first.Start();
    // The engine still reads it: a tag ahead of every tag the board passed.
    RsDrawObject* r = link->FindResourceByHandle(first.AllocationHandle());
    ASSERT_NE(r, nullptr);
    r->StampTag(link->GetMainWriter()->GetNextTag() + (MUINT64(1) << 36), 0, 1);
    first.Advance(16384 - 64);
    IAllocator* real = g_poAllocator;
    testalloc::RationedAllocator none(real, 0);
    g_poAllocator = &none;
    const MUINT32 uiReserved = first.Reserve(128);
    g_poAllocator = real;
    EXPECT_EQ(uiReserved, 0u) << "no fresh memory";
    EXPECT_EQ(first.Start(), nullptr);
    ASSERT_EQ(first.Reserve(128), 1u) << "the lock is tried again";
    ASSERT_NE(first.Start(), nullptr);
    EXPECT_TRUE(first.Start() + 16384 <= pucOld || first.Start() >= pucOld + 16384)
        << "fresh memory, apart from the memory the engine reads";
    EXPECT_EQ(first.End() - first.Start(), 16384);
    r->GetTagRecord()->SetTag(0, kDmaTagBoth, 1);
    const MUINT32 handle = first.AllocationHandle();
    first.Unmap();
    EXPECT_EQ(link->FindResourceByHandle(handle), nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothRequesters, GlDmaTest, ::testing::Values(Mode::Direct, Mode::Kernel), rsroad::ModeName);

}  // namespace
