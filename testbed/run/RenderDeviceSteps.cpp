// r7v-run step of the render core's device: brought up as the X side brings
// it up on the simulated board, it makes a texture of nine levels, a render
// target, a planar surface, stream buffers and a buffer view, writes them
// through locks and reads them back; fills the target and copies a box of
// the texture into it with the engine, uploads and downloads through linear
// staging surfaces, frees a surface the buffer in progress still writes, and
// gives everything back. Pixels read from board memory are compared with a
// reference computed on the CPU from what the sources hold there.
#include <cstdio>
#include <cstring>

#include "WDDM/Resources/RsBuffer.h"
#include "WDDM/RsStateEmitter.h"
#include "WDDM/Resources/RsStreamBuffer.h"
#include "WDDM/Resources/RsTexture.h"
#include "WDDM/Resources/SurfaceAddressWalker.h"
#include "testbed/render/RenderDevice.h"
#include "testbed/run/RenderBoards.h"
#include "testbed/run/RunSteps.h"

namespace tb {
namespace {

using render::StandInDevice;

// A read that cannot be carried out answers this value: Pixel starts from it, and the stream
// buffer check prints it when its lock failed.
constexpr MUINT32 kBad = 0xBADBAD00u;

// Holds the device and what was made on it between the steps of one run. A null pointer means not
// made yet or already given back, which is how ReleaseAll can follow a run that stopped at any
// step.
class DeviceRun {
public:
    // The memory and tick callables are kept by reference, so they have to outlive the run;
    // DeviceRoad keeps the run in an inner scope of its own parameters.
    DeviceRun(RunServices* services, const render::RenderRoad::Memory& memory, const render::RenderRoad::Tick& tick)
        : m_services(services), m_memory(memory), m_tick(tick) {}
    // A backstop only: ReleaseAll leaves m_device null, so this acts when the object goes without
    // it. Stop comes before the delete here as it does there.
    ~DeviceRun() {
        if (m_device != nullptr) {
            m_device->Stop();
            delete m_device;
        }
    }

    // The steps build on each other, so the chain stops at the first that fails: EngineWork and
    // Transfers use m_tex and m_target without a null test because Resources has proved them.
    bool Run() {
        // The baseline is taken after DeviceRoad acquired the drawing buffer, so anything live by
        // then is in both counts and only the device's own allocations can make them differ.
        const MUINT32 before = m_services->LiveAllocations();
        bool ok =
            RenderCheck(BringUp(), "device bring-up") && RenderCheck(Resources(), "resources written and read back") &&
            RenderCheck(EngineWork(), "engine fill and copy") && RenderCheck(Transfers(), "upload and download") &&
            RenderCheck(FreeWhileReferenced(), "a surface freed while the buffer in progress writes it");
        // With &= the right side is evaluated even when ok is already false, so a failed step
        // still gives everything back before the counts are compared.
        ok &= RenderCheck(ReleaseAll(), "releases and shutdown");
        const MUINT32 after = m_services->LiveAllocations();
        std::printf("   allocations: %u before the device, %u at its peak, %u after its shutdown\n", before, m_peak,
                    after);
        return RenderCheck(ok && after == before, "every allocation given back");
    }

private:
    // When Start fails the device stays in m_device, and ReleaseAll stops and deletes it. The ring
    // is expected to have 24 buffers of 131072 bytes, printed as 128 KiB.
    bool BringUp() {
        m_device = MNew<StandInDevice>();
        if (m_device == nullptr || !m_device->Start(m_services)) return false;
        std::printf("   device: %u engine, upload ring of %u buffers of %u KiB, memory configuration 0x%X\n",
                    m_device->EngineCount(), m_device->UploadRing()->BufferCount(),
                    m_device->UploadRing()->BufferSize() / 1024, m_device->MemConfig());
        return m_device->UploadRing()->BufferCount() == 24 && m_device->UploadRing()->BufferSize() == 131072;
    }

    // Gives each element a value that tells its own place: the level in the top byte, y in the
    // next 12 bits, x in the low 12. Level 1, x 5, y 3 gives 0x01003005. Coordinates have to stay
    // below 4096 to remain distinct; the largest here is 255.
    static MUINT32 Pattern(MUINT32 level, MUINT32 x, MUINT32 y) {
        return level << 24 | (y & 0xFFF) << 12 | (x & 0xFFF);
    }

    // Makes the resources the later steps use, then checks each kind by writing under one lock and
    // reading under a second. Once ok is false the remaining locks and loops are skipped, but the
    // result lines still print.
    bool Resources() {
        m_tex = m_device->CreateTexture(256, 256, 1, 9, 12, 3);
        m_target = m_device->CreateTexture(128, 128, 1, 1, 12, 3);
        m_planar = m_device->CreatePlanarSurface(64, 32, 0, 60, 3);
        m_vertices = m_device->CreateStreamBuffer(65536, 3);
        m_indices = m_device->CreateStreamBuffer(16384, 3);
        m_view = static_cast<RsBufferView*>(m_device->CreateBuffer(100, 5));
        Peak();
        // Whatever was created before a failure stays in its member, where ReleaseAll finds it.
        if (m_tex == nullptr || m_target == nullptr || m_planar == nullptr || m_vertices == nullptr ||
            m_indices == nullptr || m_view == nullptr || m_tex->SubresourceCount() != 9)
            return false;
        bool ok = true;
        MUINT32 wrong = 0;
        for (MUINT32 l = 0; l < 9 && ok; ++l) {
            // The level's edge: 256 for level 0, 128 for level 1, down to 256 >> 8 = 1 for level
            // 8, which is why nine levels are expected.
            const MUINT32 n = 256 >> l;
            RsTextureLockRequest q{};
            q.uiSubresource = l;
            ok = m_tex->Lock(&q) == 1;
            // Rows lie uiRowPitch bytes apart, which need not equal the width, so the pitch is
            // divided by 4 to step in 32-bit elements.
            for (MUINT32 y = 0; ok && y < n; ++y)
                for (MUINT32 x = 0; x < n; ++x)
                    static_cast<MUINT32*>(q.pvData)[y * (q.uiRowPitch / 4) + x] = Pattern(l, x, y);
            ok = ok && m_tex->Unlock(&q) == 1;
            // The second lock goes through the same request with only the flag changed, and the
            // pointer and pitch are taken from it afresh, not remembered from the write.
            q.uiFlags = kLockReadOnly;
            ok = ok && m_tex->Lock(&q) == 1;
            for (MUINT32 y = 0; ok && y < n; ++y)
                for (MUINT32 x = 0; x < n; ++x)
                    wrong += static_cast<MUINT32*>(q.pvData)[y * (q.uiRowPitch / 4) + x] != Pattern(l, x, y);
            // Unlock only follows a lock that succeeded.
            if (ok) m_tex->Unlock(&q);
        }
        std::printf("   texture 256x256, 9 levels, format 12: written and read back, %u elements differ\n", wrong);
        ok = ok && wrong == 0;

        RsSubSurface* plane = m_planar->GetSubSurface(0);
        RsSubLockRequest pq{};
        ok = ok && plane != nullptr && plane->Lock(&pq) == 1;
        // Each row is filled with its own number, so row 5 holds 64 bytes of 5 and a wrong pitch
        // shows up as a wrong row.
        for (MUINT32 y = 0; ok && y < 32; ++y)
            std::memset(static_cast<MUINT8*>(pq.pvData) + y * pq.uiPitch, static_cast<int>(y), 64);
        ok = ok && plane->Unlock(&pq) == 1;
        // Cleared so that nothing from the write lock, such as its pointer or pitch, carries over
        // into the read.
        pq = RsSubLockRequest{};
        pq.uiFlags = kLockReadOnly;
        ok = ok && plane->Lock(&pq) == 1;
        wrong = 0;
        for (MUINT32 y = 0; ok && y < 32; ++y)
            for (MUINT32 x = 0; x < 64; ++x) wrong += static_cast<MUINT8*>(pq.pvData)[y * pq.uiPitch + x] != y;
        if (ok) plane->Unlock(&pq);
        std::printf("   planar surface 64x32, format 60: luma plane written and read back, %u bytes differ\n", wrong);
        ok = ok && wrong == 0;

        // The value written depends on the buffer's size as well as the index: with a capacity of
        // 65536 bytes there are 16384 words and word 100 holds 300 + 16384 = 16684; with 16384
        // bytes it holds 300 + 4096 = 4396. The two buffers cannot pass for each other.
        for (RsStreamBuffer* b : {m_vertices, m_indices}) {
            const MUINT32 words = b->GetCapacity() / 4;
            RsStreamLockRequest q{0, 0, b->GetCapacity(), nullptr, 0};
            ok = ok && b->Lock(&q) == 1;
            for (MUINT32 i = 0; ok && i < words; ++i) static_cast<MUINT32*>(q.pvData)[i] = i * 3 + words;
            ok = ok && b->Unlock(&q) == 1;
            // Reads back 4 bytes at byte offset 400, which is word 100, so the check also covers a
            // lock that starts inside the buffer.
            q = RsStreamLockRequest{kLockReadOnly | kStreamAddOffset, 400, 4, nullptr, 0};
            ok = ok && b->Lock(&q) == 1;
            const MUINT32 got = ok ? *static_cast<MUINT32*>(q.pvData) : kBad;
            if (ok) b->Unlock(&q);
            std::printf("   stream buffer of %u bytes: word 100 reads %u (wrote %u)\n", b->GetCapacity(), got,
                        300 + words);
            ok = ok && got == 300 + words;
        }

        for (MUINT32 i = 0; i < 100; ++i) static_cast<MUINT8*>(m_view->GetData())[i] = static_cast<MUINT8>(i ^ 0x5A);
        // The data was changed through its plain pointer, so the view is told before Sync is asked
        // to bring the copy up to date.
        m_view->MarkDirty();
        ok = ok && m_view->Sync(1) == 1 && m_view->CopyAddress() != nullptr;
        const bool same = ok && std::memcmp(m_view->CopyAddress(), m_view->GetData(), 100) == 0;
        std::printf("   buffer view of %u bytes: its copy in the upload ring %s\n", m_view->ByteSize(),
                    same ? "equals the data" : "differs");
        if (ok) m_view->Sync(3);
        return ok && same && m_view->ByteSize() == 100;
    }

    // Submits the buffer in progress and polls its tag, ticking the board's clock between polls.
    // It gives up when a tick fails or after a million polls; at the kernel road's 10 microseconds
    // a tick that is ten seconds of board time.
    bool SubmitAndWait() {
        // Taken before the flush, while the writer's next tag is still the one this buffer will
        // carry.
        const MUINT64 tag = m_device->GetMainWriter()->GetNextTag();
        if (!m_device->Emitter()->Flush(1)) return false;
        for (int i = 0; i < 1000000; ++i) {
            // The 64-bit tag is passed as its low and high halves. Polling before ticking means a
            // tag that is already done costs no tick.
            if (!m_services->IsTagPending(static_cast<MUINT32>(tag), static_cast<MUINT32>(tag >> 32), ~0u)) return true;
            if (!m_tick()) return false;
        }
        return false;
    }

    // Element (x, y) of a video-memory surface as the engine addresses it.
    MUINT32 Pixel(RsSurface* s, MUINT32 x, MUINT32 y) {
        // The surface's own descriptor supplies the layout and memory configuration, so linear and
        // tiled surfaces are read by the same path.
        const Zor::MmSurfDescEx& d = *s->GetDescriptor();
        SurfaceAddressWalker w;
        MUINT32 v = kBad;
        if (s->Allocation() == nullptr || !w.Select(d, SurfaceAddressWalker::ConfigOf(d.m_uiMEMCONFIG),
                                                    SurfaceAddressWalker::BankModeOf(d.m_uiMEMCONFIG)))
            return v;
        const std::uint64_t a = w.Address(s->Allocation()->m_uiBaseAddress + d.Options().m_auiWord[3], x, y, 0);
        // The walker works in 64 bits but board memory is reached by a 32-bit address, so a larger
        // one is refused instead of being cut short.
        if (a >> 32) return v;
        // A null pointer means the address is outside board memory and leaves kBad in place;
        // memcpy makes no demand on the pointer's alignment.
        if (const std::uint8_t* p = m_memory(static_cast<std::uint32_t>(a), 4)) std::memcpy(&v, p, 4);
        return v;
    }

    bool EngineWork() {
        constexpr MUINT32 kFill = 0xFF336699u;
        RsSubSurface* rt = static_cast<RsSubSurface*>(m_target->GetSubresource(0));
        // The fill covers the whole target and is queued ahead of the copy, so the copy lands on
        // top of it.
        if (rt == nullptr || rt->ColorFill(kFill, 0, 0, 0, 0, 0, 128, 128, 15) != 1) return false;
        RsTextureCopyRequest c{};
        // Both boxes are 64x64 and one deep, so the copy does not scale: (16,32)-(80,96) goes to
        // (40,8)-(104,72).
        c.oSrc = RsBox{16, 32, 0, 80, 96, 1};
        c.oDst = RsBox{40, 8, 0, 104, 72, 1};
        c.uiCount = 1;
        c.uiPlaneMask = 0xFFFFFFFFu;
        c.uiRop = 12;
        // Fill and copy go out in one submission, and no pixel is read until its tag has
        // completed.
        if (m_target->CopySubresources(m_tex, &c) != 1 || !SubmitAndWait()) return false;
        RsSurface* level0 = m_tex->GetSubresourceSurface(0);
        RsSurface* rts = m_target->GetSubresourceSurface(0);
        // The reference: what the CPU wrote when the engine sees the CPU's
        // writes, else what the texture holds where the engine reads it.
        MUINT32 wrong = 0;
        for (MUINT32 y = 0; y < 128; ++y)
            for (MUINT32 x = 0; x < 128; ++x) {
                // The right and bottom edges are exclusive: 103 is the last copied column and 104
                // shows the fill again.
                const bool copied = x >= 40 && x < 104 && y >= 8 && y < 72;
                // Maps a target pixel back to its source: (40,8) comes from (16,32) and (103,71)
                // from (79,95). Outside the box the fill colour is expected and these values play
                // no part.
                const MUINT32 sx = x - 40 + 16, sy = y - 8 + 32;
                const MUINT32 source = m_cpuVisible ? Pattern(0, sx, sy) : Pixel(level0, sx, sy);
                wrong += Pixel(rts, x, y) != (copied ? source : kFill);
            }
        std::printf(
            "   target 128x128 filled with 0x%08X, texture (16,32)-(80,96) copied to (40,8): %u of 16384 pixels differ "
            "from the CPU reference\n",
            kFill, wrong);
        // Two corners just inside the copied box and two points outside it, so the print shows
        // both edges.
        const MUINT32 samples[][2] = {{0, 0}, {40, 8}, {103, 71}, {104, 72}};
        for (const auto& p : samples) std::printf("   target (%3u,%3u) = 0x%08X\n", p[0], p[1], Pixel(rts, p[0], p[1]));
        return wrong == 0;
    }

    bool Transfers() {
        // Neither staging surface is freed here; both stay in members until ReleaseAll, well after
        // the engine has finished with them.
        m_up = m_device->CreateSurface(3, 12, 32, 16, 1, 1, nullptr);
        m_down = m_device->CreateSurface(3, 12, 24, 8, 1, 1, nullptr);
        Peak();
        if (m_up == nullptr || m_down == nullptr) return false;
        RsLockRequest uq{};
        if (m_up->Lock(&uq) != 1) return false;
        // The top nibble 0xA keeps these values apart from Pattern, whose top byte is a level of
        // at most 8. Pixel (5,2) holds 0xA0000205.
        for (MUINT32 y = 0; y < 16; ++y)
            for (MUINT32 x = 0; x < 32; ++x)
                static_cast<MUINT32*>(uq.pvData)[y * (uq.uiPitch / 4) + x] = 0xA0000000u | y << 8 | x;
        m_up->Unlock(&uq);
        // The upload writes level 1 and the download reads level 0, so both can share a submission
        // without one changing what the other reads.
        if (m_tex->UploadLevel(m_up->Allocation(), m_up->GetDescriptor(), 8, 4, 32, 16, 1, 0) != 1 ||
            m_tex->Download(m_down->Allocation(), m_down->GetDescriptor(), 100, 50, 24, 8) != 1 || !SubmitAndWait())
            return false;
        RsSurface* level0 = m_tex->GetSubresourceSurface(0);
        RsSurface* level1 = m_tex->GetSubresourceSurface(1);
        MUINT32 upWrong = 0, downWrong = 0;
        for (MUINT32 y = 0; y < 16; ++y)
            for (MUINT32 x = 0; x < 32; ++x)
                upWrong += Pixel(level1, 8 + x, 4 + y) != (m_cpuVisible ? 0xA0000000u | y << 8 | x : Pixel(m_up, x, y));
        // Level 0 still holds what Resources wrote, since EngineWork only read it. The first
        // downloaded pixel should be Pattern(0, 100, 50) = 0x00032064.
        for (MUINT32 y = 0; y < 8; ++y)
            for (MUINT32 x = 0; x < 24; ++x)
                downWrong += Pixel(m_down, x, y) !=
                             (m_cpuVisible ? Pattern(0, 100 + x, 50 + y) : Pixel(level0, 100 + x, 50 + y));
        std::printf(
            "   staging 32x16 uploaded to level 1 at (8,4): %u pixels differ; level 0 (100,50) 24x8 downloaded: %u differ\n",
            upWrong, downWrong);
        return upWrong == 0 && downWrong == 0;
    }

    // The fill stays in the buffer in progress until the release submits it
    // and waits for its tag before the memory goes.
    bool FreeWhileReferenced() {
        RsSubSurface* rt = static_cast<RsSubSurface*>(m_target->GetSubresource(0));
        if (rt->ColorFill(0x11111111u, 0, 0, 0, 0, 0, 64, 64, 15) != 1) return false;
        const MUINT64 tag = m_target->Allocation().GetTag(kDmaTagWrite, 1);
        // Has to be sampled before the release, which empties the writer: the fill is still unsent
        // and its tag lies beyond the device's current one.
        const bool queued = !m_device->GetMainWriter()->IsEmpty() && tag > m_device->GetCurrentDmaTag();
        const bool released = m_target->ReleaseAll() != 0;
        delete m_target;
        // Cleared so that ReleaseAll passes over the target later.
        m_target = nullptr;
        const bool submitted = m_device->GetMainWriter()->IsEmpty();
        // No tick is made in this function, so a completed tag here shows that the release itself
        // did the waiting.
        const bool done = !m_services->IsTagPending(static_cast<MUINT32>(tag), static_cast<MUINT32>(tag >> 32), ~0u);
        std::printf("   target freed with a fill of tag 0x%llX in the buffer in progress: %s, tag %s\n",
                    static_cast<unsigned long long>(tag), submitted ? "submitted" : "still queued",
                    done ? "completed" : "pending");
        return queued && released && submitted && done;
    }

    // Gives back the resources first and the device last, because releasing a surface may need the
    // device to submit its buffer and wait. Each result is gathered with &=, so one failure does
    // not keep the rest from being released.
    bool ReleaseAll() {
        bool ok = true;
        for (RsSurface* s : {m_up, m_down})
            if (s != nullptr) {
                ok &= s->Release() != 0;
                delete s;
            }
        m_up = m_down = nullptr;
        // The view and the stream buffers are let go by ReleaseRef and not deleted here, unlike
        // the surfaces and textures, which are released and then deleted.
        if (m_view != nullptr) m_view->ReleaseRef();
        for (RsStreamBuffer* b : {m_vertices, m_indices})
            if (b != nullptr) b->ReleaseRef();
        m_view = nullptr;
        m_vertices = m_indices = nullptr;
        if (m_planar != nullptr) {
            ok &= m_planar->Release() != 0;
            delete m_planar;
            m_planar = nullptr;
        }
        // The target is null here when FreeWhileReferenced has already freed it; after an earlier
        // failure it goes this way.
        for (RsTexture* t : {m_tex, m_target})
            if (t != nullptr) {
                ok &= t->ReleaseAll() != 0;
                delete t;
            }
        m_tex = m_target = nullptr;
        if (m_device != nullptr) {
            ok &= m_device->Stop() != 0;
            delete m_device;
            // Null tells the destructor that the device has been stopped and deleted.
            m_device = nullptr;
        }
        return ok;
    }

    // Sampled after Resources and after Transfers have created their objects, so the printed peak
    // is the higher of those moments, not a continuous maximum.
    void Peak() {
        if (m_services->LiveAllocations() > m_peak) m_peak = m_services->LiveAllocations();
    }

    RunServices* m_services;
    const render::RenderRoad::Memory& m_memory;
    const render::RenderRoad::Tick& m_tick;
    StandInDevice* m_device = nullptr;
    RsTexture* m_tex = nullptr;
    RsTexture* m_target = nullptr;
    RsPlanarSurface* m_planar = nullptr;
    RsStreamBuffer* m_vertices = nullptr;
    RsStreamBuffer* m_indices = nullptr;
    RsBufferView* m_view = nullptr;
    RsSurface* m_up = nullptr;
    RsSurface* m_down = nullptr;
    MUINT32 m_peak = 0;
    // The direct requester maps surfaces through the board's CPU window, so
    // the engine reads what the CPU wrote; the kernel process's window is
    // not mirrored in this process.
    const bool m_cpuVisible = DirectRequesterAsked();
};

// The run needs the drawing buffer for its whole life, so the inner scope destroys the run before
// the buffer is released. If the buffer cannot be had, nothing was made and there is nothing to
// undo.
bool DeviceRoad(RunServices* services, const render::RenderRoad::Memory& memory, const render::RenderRoad::Tick& tick) {
    if (!RenderCheck(services->AcquireDrawingBuffer(), "the drawing buffer")) return false;
    bool ok;
    {
        DeviceRun run(services, memory, tick);
        ok = run.Run();
    }
    services->ReleaseDrawingBuffer();
    return ok;
}

}  // namespace

// RunOnRenderBoard sets up the board for the chosen requester and calls DeviceRoad with its
// services, memory and tick.
bool RunRenderDevice() { return RunOnRenderBoard(DeviceRoad); }

}  // namespace tb
