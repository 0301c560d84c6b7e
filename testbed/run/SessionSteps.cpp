// r7v-run step of the shared core on the simulated board, the way the X
// process runs it without the kernel module: the direct requester opens a
// session, creates and maps a surface, submits a command buffer that the
// simulated engine runs, queues a draw-on-sync buffer that the next vertical
// sync posts, and closes; each step prints what it made.
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/mm/BrdgDirectRequester.h"
#include "core/mm/BrdgSurface.h"
#include "core/mm/CoreSession.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/mm/MmAllocation.h"
#include "core/mm/MmBuffer.h"
#include "core/mm/MmEngine.h"
#include "core/mm/MmRegion.h"
#include "core/mm/MmTagCounter.h"
#include "testbed/board/SimBoard.h"
#include "testbed/board/SimClock.h"
#include "testbed/board/SimEngine.h"
#include "testbed/run/RunBoard.h"

namespace tb {
namespace {

// 320u << 20 is 335,544,320 bytes, which is 320 MiB. The period below it is in microseconds:
// 1,000,000 / 16667 gives about 60 vertical syncs a second.
constexpr std::uint32_t kBoardBytes = 320u << 20;
constexpr std::uint32_t kVSyncPeriodUs = 16667;

// Prints only on failure, so a passing run shows nothing but the road's own report lines. The
// result comes back unchanged, which lets callers fold it into a running flag with &=.
bool Check(bool ok, const char* what) {
    if (!ok) std::printf("   %s: FAILED\n", what);
    return ok;
}

// Returns zero on failure, including when Init left no main descriptor. The request object lives
// only for this call and is freed on both paths; what the caller keeps is the record written to
// rec.
MUINT32 CreateSurface(BrdgDirectRequester& r, MUINT32 session, MUINT32 width, MUINT32 pool, BrdgHandleRecord* rec) {
    BrdgSurface surface;
    BrdgSurface::Init(&surface, 1);
    MUINT32 ok = 0;
    if (surface.m_poMainDesc != nullptr) {
        surface.m_poMainDesc->Init(r.GetMemConfig(), 48, 0, 0, width, 1, 1, 0, 0, 0);
        surface.m_oRequest.m_uiType = 0;
        surface.m_oRequest.m_uiPool = pool;
        ok = r.RequestSurfaceCreation(session, surface.m_poMainDesc, &surface.m_oRequest, rec);
    }
    BrdgSurface::Free(&surface);
    return ok;
}

// The GPU address is used directly as a byte offset into the board's memory, so it must lie at
// least four bytes below the end. The read bypasses the host mapping and shows what the engine
// itself stored.
std::uint32_t Word(SimBoard& board, std::uint32_t gpu) {
    std::uint32_t v = 0;
    std::memcpy(&v, board.Memory().data() + gpu, 4);
    return v;
}

// Once both surfaces exist, a failed check only clears ok and skips the blocks that depend on it.
// Control still reaches the releases at the end, so later stages must not return early.
bool RunRoad(SimBoard& board, SimEngine& engine, BrdgDirectRequester& r, IOsServices& os) {
    MUINT32 session = 0;
    if (!Check(r.OpenSession(&session, 4), "open session")) return false;
    CoreDevice* dev = os.m_poDevice;
    std::printf(
        "   session 0x%08X opened: device record, %u set-up steps, engine with %u pool buffers,\n"
        "   tag counters at GPU 0x%08X and 0x%08X, MEMCONFIG 0x%08X\n",
        session, kCoreSetupSteps, dev->Engine()->PoolSize(), dev->m_poTagRecord->m_oFirst.m_uiGpuAddress,
        dev->m_poTagRecord->m_oSecond.m_uiGpuAddress, r.GetMemConfig());

    bool ok = true;
    BrdgHandleRecord surface{}, sync{};
    // &= evaluates both calls, so both failures are reported. If either surface is missing,
    // closing the session is the only clean-up done here.
    ok &= Check(CreateSurface(r, session, 4096, 0, &surface) != 0, "create surface");
    ok &= Check(CreateSurface(r, session, 64, 3, &sync) != 0, "create sync surface");
    if (!ok) {
        r.CloseSession(session);
        return false;
    }
    std::printf("   surface 0x%08X: %u bytes at GPU 0x%08X, pitch %u\n", surface.m_uiSurface, surface.m_uiSize,
                surface.m_uiGpuAddress, surface.m_uiAlignedPitch);

    MUINT32 offset = 0;
    // A window offset of zero counts as failure even when the call itself succeeds, because the
    // offset is added to the board memory's base below.
    ok &= Check(r.StartHostAccess(surface.m_uiSurface, &offset) && offset != 0, "host access");
    if (ok) {
        std::uint8_t* cpu = static_cast<std::uint8_t*>(os.GetBoardMemory()) + offset;
        std::memset(cpu, 0x5A, 256);
        std::printf("   host access: window offset 0x%08X, 256 bytes written through the mapping\n", offset);
        r.EndHostAccess(surface.m_uiSurface);
    }

    BmBuffer buf{};
    void* cpu = nullptr;
    // Fills both the buffer record and its CPU pointer. ExecuteDma later takes the same two by
    // address and leaves the next buffer in them, so neither may be cached across a submission.
    r.GetBmBufferAddr(session, &buf, &cpu, 0);
    ok &= Check(buf.m_poBuffer != 0 && cpu != nullptr, "bus-master buffer");
    if (ok) {
        std::printf("   bus-master buffer 0x%08X: kind %u, %u bytes at 0x%08X\n", buf.m_poBuffer, buf.m_uiKind,
                    buf.m_uiSize, buf.m_uiAddress);
        // One tag packet: the engine writes a marker into the surface.
        const MUINT32 words[3] = {0x4545421A, surface.m_uiGpuAddress, 0x600DF00D};
        // The packet starts 8 bytes into the buffer, and the submitted length keeps another 8
        // behind it: 8 + 12 + 8 = 28 bytes for three words.
        std::memcpy(static_cast<std::uint8_t*>(cpu) + 8, words, sizeof words);
        BrdgChunkList chunks{};
        chunks.m_uiCount = 1;
        chunks.m_aoChunks[0] = BrdgChunk{0, sizeof words, 0, 0};
        r.ExecuteDma(session, &buf, &cpu, 8 + sizeof words + 8, 0, &chunks);
        // Read after the submission, so that the tag waited for covers this buffer. The wait must
        // come before the surface word is checked, or the check could run ahead of the engine.
        const MUINT64 tag = dev->m_poTagRecord->m_oFirst.m_ullEmitted;
        ok &= Check(WaitFirst(dev->m_poTagRecord, dev, tag, MFALSE) != 0, "tag completion");
        ok &= Check(Word(board, surface.m_uiGpuAddress) == 0x600DF00D, "engine ran the buffer");
        std::printf("   executed: tag 0x%llX completed, surface word 0x%08X, next buffer 0x%08X\n",
                    static_cast<unsigned long long>(tag), Word(board, surface.m_uiGpuAddress), buf.m_poBuffer);
    }

    // 0xFFFFFFFF means that no draw-on-sync buffer was available. Any other value is the index
    // that goes into the buffer record and is given back to FreeDOSBuffer.
    const MUINT32 dos = r.AllocDOSBuffer(session, 0);
    ok &= Check(dos != 0xFFFFFFFF && buf.m_poBuffer != 0, "DOS buffer");
    if (ok) {
        // The marker differs from the first one, 0x600DF00D, so the surface word shows whether
        // this second buffer has run.
        const MUINT32 words[3] = {0x4545421A, surface.m_uiGpuAddress, 0xD05D05};
        std::memcpy(static_cast<std::uint8_t*>(cpu) + 8, words, sizeof words);
        // The sync surface's first word is given 0x20 before the buffer is queued, the same value
        // the buffer names in m_uiSyncValue.
        std::uint32_t counter = 0x20;
        std::memcpy(board.Memory().data() + sync.m_uiGpuAddress, &counter, 4);
        buf.m_bDrawOnSync = 1;
        buf.m_ucMonitor = 0;
        buf.m_ucDosBuffer = static_cast<MUINT8>(dos);
        buf.m_poSyncTarget = sync.m_uiSurface;
        buf.m_uiSyncValue = 0x20;
        r.ExecuteDma(session, &buf, &cpu, 8 + sizeof words + 8, 0, nullptr);
        std::printf("   draw-on-sync buffer %u of monitor 0 queued (%u entry), VSync enable 0x%X\n", dos,
                    dev->m_aoMonitor[0].m_uiQueuedEntries, board.Registers().Peek(0x8E8));
        // The handler is installed before vertical syncs are switched on, so the first one already
        // finds it. The queue pass runs only when ServiceInterrupt reports a non-zero result.
        engine.OnInterrupt([&r, dev] {
            if (r.ServiceInterrupt(dev)) r.DosPass(dev);
        });
        engine.SetVSync(kVSyncPeriodUs, 0x1);
        const std::uint64_t start = SimClock::Instance().NowUs();
        // Simulated time moves one microsecond per turn until the marker appears. The limit is 4 *
        // 16667 = 66,668 turns, four sync periods, so a buffer that is never posted ends in a
        // failed check instead of an endless loop.
        for (int i = 0; i < 4 * int(kVSyncPeriodUs) && Word(board, surface.m_uiGpuAddress) != 0xD05D05; ++i)
            SimClock::Instance().AdvanceUs(1);
        ok &= Check(Word(board, surface.m_uiGpuAddress) == 0xD05D05, "posted at vertical sync");
        std::printf("   posted at vertical sync after %llu us, %u entries left\n",
                    static_cast<unsigned long long>(SimClock::Instance().NowUs() - start),
                    dev->m_aoMonitor[0].m_uiQueuedEntries);
        engine.SetVSync(0);
        // The handler holds a reference to the requester and a pointer to the device record, so it
        // has to go before the session is closed.
        engine.OnInterrupt(nullptr);
        r.FreeDOSBuffer(session, 0, dos);
    }
    r.ReleaseBmBuffer(&buf, &cpu);
    r.DestroySurface(session, surface.m_uiSurface);
    r.DestroySurface(session, sync.m_uiSurface);
    r.CloseSession(session);
    // Closing the only session must also clear the services' device pointer. From here on dev must
    // not be used.
    ok &= Check(os.m_poDevice == nullptr, "tear-down");
    std::printf("   session closed: surfaces, buffers and the device record released\n");
    return ok;
}

}  // namespace

// The allocator is acquired before anything is built and released only after the inner scope has
// destroyed the board, the engine and both MNew objects. The clock is shared, so it is reset at
// both ends to keep this step's time out of other steps.
bool RunSessions() {
    GlobalAllocator::Acquire();
    SimClock::Instance().Reset();
    bool ok = false;
    {
        auto board = std::make_unique<SimBoard>(kBoardBytes);
        SimEngine engine(*board);
        RunBoardServices* os = MNew<RunBoardServices>(*board);
        // The requester is built on the services object, hence it is deleted first. If either
        // allocation fails the road is skipped, ok stays false, and the deletes accept null.
        BrdgDirectRequester* r = os != nullptr ? MNew<BrdgDirectRequester>(os) : nullptr;
        if (r != nullptr) ok = RunRoad(*board, engine, *r, *os);
        delete r;
        delete os;
    }
    SimClock::Instance().Reset();
    GlobalAllocator::Release();
    return ok;
}

}  // namespace tb
