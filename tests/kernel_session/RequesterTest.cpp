// The road through the direct requester on the simulated board: sessions,
// surfaces and host access, command buffers executed by the engine, and
// draw-on-sync buffers posted at vertical sync; with the checks on handles,
// sizes and indices that come from clients, and the bounded waits.
#include <cstring>
#include <vector>

#include "SessionFixture.h"
#include "core/mm/BrdgSurface.h"
#include "core/mm/MmAllocation.h"
#include "core/mm/MmBuffer.h"
#include "core/mm/MmEngine.h"
#include "core/mm/MmRegion.h"

namespace sess {
namespace {

// Time on the simulated clock is in microseconds, so one vertical sync comes every 16 ms.
constexpr MUINT32 kVSyncPeriodUs = 16000;
// Sync targets are read by the CPU: the reserved low memory has CPU addresses.
constexpr MUINT32 kCpuVisiblePool = 3;

// Adds one open session and one reusable surface descriptor to the Board fixture, which supplies
// the requester, the simulated board and its engine. Clients hold numeric ids; Session and Surface
// turn them back into objects, so the tests can check both the answer a client gets and the state
// behind it.
class RequesterTest : public Board {
protected:
    void SetUp() override {
        Board::SetUp();
        ASSERT_TRUE(requester->OpenSession(&session, 4));
        ASSERT_NE(session, 0u);
        // The allocator returns raw memory and no constructor runs on it, so ConstructDesc has to
        // put the descriptor into a defined state before its first use.
        desc = static_cast<BrdgSurfDesc*>(g_poAllocator->Alloc(sizeof(BrdgSurfDesc)));
        BrdgSurface::ConstructDesc(desc);
    }
    void TearDown() override {
        g_poAllocator->Free(desc);
        // A test that closes the session itself must store another open id, or zero, in this
        // member, as this call would otherwise close the same id twice.
        if (session != 0) requester->CloseSession(session);
        Board::TearDown();
    }

    // A linear surface of `width` x `height` bytes in general video memory.
    MUINT32 CreateSurface(MUINT32 sess, MUINT32 width, MUINT32 height, BrdgHandleRecord* rec, MUINT32 pool = 0) {
        // The shared descriptor is set up again on every call, so it describes the latest surface
        // alone. A test that creates several keeps their addresses and ids from the handle
        // records.
        desc->Init(requester->GetMemConfig(), 48, 0, 0, width, height, 1, 0, 0, 0);
        BrdgSurfaceRequest req;
        BrdgSurfaceRequest::Reset(&req);
        req.m_uiType = 0;
        req.m_uiPool = pool;
        *rec = BrdgHandleRecord{};
        // Zero means that creation failed, which is why callers compare the result with zero
        // before using the record.
        return requester->RequestSurfaceCreation(sess, desc, &req, rec);
    }
    // Takes the GPU address as a plain offset into the board's memory, past the CPU window and its
    // mappings, so tests see what the engine itself wrote.
    std::uint8_t* Gpu(MUINT32 gpu) { return board->Memory() + gpu; }
    CoreSession* Sess() { return requester->Session(session); }
    // Writes a tag packet at byte 8 of a command buffer: once the engine runs
    // the buffer, `value` stands at GPU address `target`.
    static MUINT32 WriteMarker(void* cpu, MUINT32 target, MUINT32 value) {
        // The packet is three words, 12 bytes, placed after the first 8 bytes of the buffer, so
        // the function returns 20, the offset just past it. Callers submit 20 + 8 = 28 bytes, and
        // OneChunk(28) ends its chunk at 28 - 8 = 20, exactly where the packet stops.
        MUINT32 words[3] = {0x4545421A, target, value};
        std::memcpy(static_cast<std::uint8_t*>(cpu) + 8, words, sizeof words);
        return 8 + sizeof words;
    }
    static BrdgChunkList OneChunk(MUINT32 size) {
        BrdgChunkList list{};
        list.m_uiCount = 1;
        list.m_aoChunks[0] = BrdgChunk{0, size - 8, 0, 0};
        return list;
    }
    // Runs the simulated board until `done` holds or a second has passed.
    template <class F>
    bool RunUntil(F done) {
        // Simulated time moves in steps of one microsecond, so the condition is tested at that
        // grain. It is asked once more after the loop, so a change made by the last step still
        // counts.
        for (int i = 0; i < 1000000 && !done(); ++i) tb::SimClock::Instance().AdvanceUs(1);
        return done();
    }

    MUINT32 session = 0;
    BrdgSurfDesc* desc = nullptr;
};

TEST_F(RequesterTest, DirectAnswersOfTheInterface) {
    BrdgDirectRequester fresh(os);
    EXPECT_EQ(fresh.GetMemConfig(), 0xFFFFFFFFu) << "read only when a session opens";
    EXPECT_EQ(requester->GetMemConfig(), Reg(0xF04));
    EXPECT_EQ(requester->GetRequesterType(), 1u);
    EXPECT_EQ(requester->IsVirtualMachine(), 0u);
    EXPECT_EQ(requester->IsDeviceInitialized(), 0u);
    // The nines show that all three outputs are written. Version 1.4.0 gives 1 * 100 + 4 * 10 + 0
    // = 140.
    MUINT32 major = 9, minor = 9, patch = 9;
    requester->GetKernelVersion(&major, &minor, &patch);
    EXPECT_EQ(major * 100 + minor * 10 + patch, 140u);
    EXPECT_EQ(requester->GetInternalBuffer(session, 4), 0u);
    ASSERT_NE(Device()->m_apoInternal[0], nullptr);
    EXPECT_EQ(requester->GetInternalBuffer(session, 0), Device()->m_apoInternal[0]->m_oLayout.m_uiGpuAddress);
    EXPECT_EQ(requester->GetInternalBuffer(session + 1, 0), 0u) << "unknown session";
    EXPECT_NE(requester->GetExaHeapSize(session), 0u);
    EXPECT_EQ(requester->MapMemory(0, 4096), nullptr);
    // Starts nonzero so that the failing call can be seen to clear its output.
    MUINT32 shared = 7;
    EXPECT_FALSE(requester->AllocSharedMemory(&shared, 4096));
    EXPECT_EQ(shared, 0u);
    // The engine kick stores 1 in register 0x314, the engine-control clear 0 in 0x31C.
    board->Registers().Poke(0x314, 0);
    // Both registers first get a value different from the one expected, so the checks below cannot
    // pass on what was there before.
    board->Registers().Poke(0x31C, 0xFFFFFFFF);
    requester->KickEngine();
    requester->ClearEngineControl();
    EXPECT_EQ(Reg(0x314), 1u);
    EXPECT_EQ(Reg(0x31C), 0u);
}

TEST_F(RequesterTest, SurfaceWrittenThroughItsHostMappingReachesBoardMemory) {
    BrdgHandleRecord rec;
    ASSERT_NE(CreateSurface(session, 256, 16, &rec), 0u);
    EXPECT_NE(rec.m_uiSurface, 0u);
    // A lower bound is checked, as the allocation may be larger than the 4096 bytes asked for.
    EXPECT_GE(rec.m_uiSize, 256u * 16u);
    EXPECT_EQ(rec.m_uiBitsPerElement, 8u);
    EXPECT_EQ(Sess()->m_oAllocations.m_uiCount, 1u);

    // The surface is reached through the board's CPU window: an offset into
    // the mapped board memory, inside the window, at the surface's byte within
    // its page, and the same mapping for as long as the access lasts.
    MUINT32 offset = 0;
    ASSERT_TRUE(requester->StartHostAccess(rec.m_uiSurface, &offset));
    ASSERT_NE(offset, 0u);
    EXPECT_LT(offset, board->WindowSize());
    // Mappings are made in pages of 4096 bytes, so the low twelve bits of the address carry over
    // unchanged: a surface at byte 0x100 of its page appears at byte 0x100 of a page in the
    // window.
    EXPECT_EQ(offset & 0xFFF, rec.m_uiGpuAddress & 0xFFF);
    MmAllocation* alloc = requester->Surface(rec.m_uiSurface);
    EXPECT_EQ(alloc->m_uiLockCount, 1u);
    std::uint8_t* cpu = static_cast<std::uint8_t*>(os->GetBoardMemory()) + offset;
    // The product passes 255 at i = 37, where 259 is stored as 3. The comparison below casts in
    // the same way, so both sides wrap alike.
    for (int i = 0; i < 64; ++i) cpu[i] = static_cast<std::uint8_t>(i * 7);
    MUINT32 again = 0;
    // A second access nests in the first: it gets the same offset, and it takes two ends to bring
    // the lock count back to zero.
    ASSERT_TRUE(requester->StartHostAccess(rec.m_uiSurface, &again));
    EXPECT_EQ(again, offset);
    EXPECT_TRUE(requester->EndHostAccess(rec.m_uiSurface));
    EXPECT_TRUE(requester->EndHostAccess(rec.m_uiSurface));
    EXPECT_EQ(alloc->m_uiLockCount, 0u);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(cpu[i], static_cast<std::uint8_t>(i * 7)) << i;

    requester->DestroySurface(session, rec.m_uiSurface);
    EXPECT_EQ(Sess()->m_oAllocations.m_uiCount, 0u);
    // The nonzero start value shows that a refused access also resets the offset, so a caller is
    // not left with an old one.
    offset = 5;
    EXPECT_FALSE(requester->StartHostAccess(rec.m_uiSurface, &offset)) << "a destroyed surface's id is stale";
    EXPECT_EQ(offset, 0u);
}

TEST_F(RequesterTest, HostAccessWithoutASurfaceIsTheSessionsUntilEnded) {
    BrdgHandleRecord rec;
    ASSERT_NE(CreateSurface(session, 1024, 8, &rec), 0u);
    desc->Init(requester->GetMemConfig(), 48, 0, 0, 1024, 8, 1, 0, 0, 0);
    // No surface id is passed on this road, so the descriptor has to say where the memory is. The
    // address is set after Init, which fills in the rest of the descriptor.
    desc->m_uiLocationBase = rec.m_uiGpuAddress;
    MUINT32 offset = 0, access = 0;
    ASSERT_TRUE(requester->StartHostAccessNoSurf(session, desc, &offset, &access));
    EXPECT_NE(offset, 0u);
    EXPECT_EQ(offset & 0xFFF, rec.m_uiGpuAddress & 0xFFF);
    EXPECT_EQ(Sess()->m_oHostDescs.m_uiCount, 1u);
    // The id right after the one handed out is refused, and the open access stays open: the next
    // call can still end it.
    EXPECT_FALSE(requester->EndHostAccessNoSurf(session, access + 1)) << "an id that was never handed out";
    EXPECT_TRUE(requester->EndHostAccessNoSurf(session, access));
    EXPECT_EQ(Sess()->m_oHostDescs.m_uiCount, 0u);
    EXPECT_FALSE(requester->EndHostAccessNoSurf(session, access)) << "ended once only";
    // One left open is released with the session.
    ASSERT_TRUE(requester->StartHostAccessNoSurf(session, desc, &offset, &access));
}

TEST_F(RequesterTest, DrawingBufferIsASurfaceOfTheSession) {
    MUINT32 offset = 0, handle = 0, location = 9;
    ASSERT_TRUE(requester->GetDrawingBuffer(session, &offset, &handle, &location));
    EXPECT_EQ(location, 0u) << "command memory is board memory on this board";
    EXPECT_NE(offset, 0u);
    MmAllocation* a = requester->Surface(handle);
    ASSERT_NE(a, nullptr);
    // The offset handed to the client is the GPU address of the block behind the surface.
    EXPECT_EQ(a->m_poBlock->m_uiGpu, offset);
    EXPECT_GE(a->m_uiSize, 128u);
    requester->DestroySurface(session, handle);
    // The buffer was counted among the session's allocations, so the ordinary DestroySurface is
    // enough to give it back.
    EXPECT_EQ(Sess()->m_oAllocations.m_uiCount, 0u);
}

// A descriptor constructed over stale memory keeps none of it: the drawing
// buffer's sets only its size, format and memory type, and its layout reads
// the mode and level as well (a stale mode would tile the buffer). The
// drawing buffer's descriptor comes from the allocator, which hands out
// again the block of that size just freed full of the pattern.
TEST_F(RequesterTest, DescriptorsAndTheDrawingBufferStartFromZero) {
    std::vector<std::uint8_t> stale(sizeof(BrdgSurfDesc), 0xA5);
    auto* d = reinterpret_cast<BrdgSurfDesc*>(stale.data());
    BrdgSurface::ConstructDesc(d);
    // Two options do not start from zero: the depth is 1, and the memory configuration holds a
    // marker for not yet set. The fields in the loop below are all zero.
    EXPECT_EQ(d->Options().Depth(), 1u);
    EXPECT_EQ(d->Options().MemConfig(), Zor::kMemConfigUnset);
    for (const MUINT32 v : {d->m_uiMEMCONFIG, d->m_uiStatus, d->m_uiWidth, d->m_eMode, d->m_eLevel, d->m_eFormat,
                            d->m_uiHighNibble, d->m_uiLayer, d->m_uiLocationBase, d->m_uiSize})
        EXPECT_EQ(v, 0u);

    void* p = g_poAllocator->Alloc(sizeof(BrdgSurfDesc));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xA5, sizeof(BrdgSurfDesc));
    // The block is freed directly before GetDrawingBuffer. An allocation of the same size in
    // between could take the patterned block, and the test would no longer prove anything.
    g_poAllocator->Free(p);
    MUINT32 offset = 0, handle = 0, location = 9;
    ASSERT_TRUE(requester->GetDrawingBuffer(session, &offset, &handle, &location));
    MmAllocation* a = requester->Surface(handle);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_oLayout.m_uiMode, 0u) << "linear";
    EXPECT_EQ(a->m_oLayout.m_uiLevel, 0u);
    requester->DestroySurface(session, handle);
}

TEST_F(RequesterTest, HandlesOfOneSessionAreRefusedInAnother) {
    MUINT32 other = 0;
    ASSERT_TRUE(requester->OpenSession(&other, 2));
    BrdgHandleRecord rec;
    ASSERT_NE(CreateSurface(session, 64, 4, &rec), 0u);
    // The call gives no result to check here, so the refusal shows in the log line and in the
    // surface still being found under its id.
    requester->DestroySurface(other, rec.m_uiSurface);
    EXPECT_TRUE(Logged("is not a surface of the session"));
    EXPECT_NE(requester->Surface(rec.m_uiSurface), nullptr) << "the owner's surface survives";

    BmBuffer buf{};
    void* cpu = nullptr;
    requester->GetBmBufferAddr(session, &buf, &cpu, 0);
    ASSERT_NE(buf.m_poBuffer, 0u);
    BrdgChunkList chunks = OneChunk(64);
    // ExecuteDma may replace the buffer and the CPU pointer passed to it. Working on copies keeps
    // the owner's originals for the release below.
    BmBuffer stolen = buf;
    void* stolenCpu = cpu;
    requester->ExecuteDma(other, &stolen, &stolenCpu, 64, 0, &chunks);
    EXPECT_TRUE(Logged("is not the session's"));
    requester->ReleaseBmBuffer(&buf, &cpu);

    // Closing a session releases what it made; its ids go with it.
    requester->CloseSession(session);
    EXPECT_EQ(requester->Surface(rec.m_uiSurface), nullptr);
    EXPECT_EQ(requester->Session(session), nullptr);
    // The first session is already closed, so TearDown is given the second one to close.
    session = other;
}

TEST_F(RequesterTest, ExecutedBufferRunsOnTheEngineAndItsTagCompletes) {
    BrdgHandleRecord target;
    ASSERT_NE(CreateSurface(session, 64, 1, &target), 0u);
    BmBuffer buf{};
    void* cpu = nullptr;
    requester->GetBmBufferAddr(session, &buf, &cpu, 0);
    ASSERT_NE(buf.m_poBuffer, 0u);
    ASSERT_NE(cpu, nullptr) << "a command buffer is never handed out without a CPU address";
    EXPECT_GE(buf.m_uiSize, 0x8000u);
    EXPECT_EQ(buf.m_bDrawOnSync, 0);

    MmBuffer* mm = Sess()->m_poClientRing->Current();
    // Finds the buffer just handed out by walking the ring from the current one to the first with
    // a nonzero use count. The walk has no other end, so it depends on GetBmBufferAddr having
    // succeeded above.
    for (MmBuffer* b = mm; b->m_uiInUse == 0; b = b->m_poNext) mm = b->m_poNext;
    const MUINT32 size = WriteMarker(cpu, target.m_uiGpuAddress, 0xC0FFEE01);
    BrdgChunkList chunks = OneChunk(size + 8);
    // Kept because ExecuteDma overwrites buf with the next buffer.
    const MUINT32 first = buf.m_poBuffer;
    requester->ExecuteDma(session, &buf, &cpu, size + 8, 0, &chunks);
    EXPECT_NE(buf.m_poBuffer, 0u) << "the next buffer is handed out";
    // The ring may hand the same buffer out again at once. Its use count is then 1 for the new
    // use; with a different buffer handed out it has fallen to 0.
    EXPECT_EQ(mm->m_uiInUse, buf.m_poBuffer == first ? 1u : 0u) << "the submission gave its use back";

    const MUINT64 tag = mm->m_poAllocation->m_poBlock->m_ullLastUse;
    ASSERT_GT(tag, 16u);
    CoreDevice* dev = Device();
    // The submission is finished once the engine has passed the tag left on the buffer's block.
    // Memory is read after this wait, because before it the marker may not have been written yet.
    EXPECT_TRUE(WaitFirst(dev->m_poTagRecord, dev, tag, MFALSE));
    std::uint32_t marker;
    std::memcpy(&marker, Gpu(target.m_uiGpuAddress), 4);
    EXPECT_EQ(marker, 0xC0FFEE01u) << "the engine ran the client's commands";
    EXPECT_FALSE(engine->Faulted());
    requester->ReleaseBmBuffer(&buf, &cpu);
}

TEST_F(RequesterTest, ChunksAreCutAtTheBufferEndAndAnEmptyListStillTakesATag) {
    BmBuffer buf{};
    void* cpu = nullptr;
    requester->GetBmBufferAddr(session, &buf, &cpu, 0);
    CoreDevice* dev = Device();
    const MUINT64 before = dev->m_poTagRecord->m_oFirst.m_ullEmitted;
    BrdgChunkList none{};
    requester->ExecuteDma(session, &buf, &cpu, 64, 0, &none);
    // A list with no chunks is still a submission: the emitted tag moves on, so the buffer can be
    // waited for like any other.
    EXPECT_GT(dev->m_poTagRecord->m_oFirst.m_ullEmitted, before);
    ASSERT_NE(buf.m_poBuffer, 0u);

    // An end past size - 8 would run the engine into what follows.
    std::memset(static_cast<std::uint8_t*>(cpu) + 8, 0, 56);
    BrdgChunkList beyond{};
    beyond.m_uiCount = 1;
    // The end 0x7000 lies far past a submission of 64 bytes and is cut to 64 - 8 = 56. The bytes
    // from 8 up to 64 were zeroed above, so what the engine does read is defined.
    beyond.m_aoChunks[0] = BrdgChunk{0, 0x7000, 0, 0};
    const MUINT64 calls = engine->GetStats().calls;
    requester->ExecuteDma(session, &buf, &cpu, 64, 0, &beyond);
    EXPECT_TRUE(WaitFirst(dev->m_poTagRecord, dev, dev->m_poTagRecord->m_oFirst.m_ullEmitted, MFALSE));
    // Exactly one more call shows that the chunk was shortened and run, neither dropped nor split.
    EXPECT_EQ(engine->GetStats().calls, calls + 1);
    EXPECT_FALSE(engine->Faulted());

    // A chunk count past the list, or a size past the buffer, is refused.
    BrdgChunkList bad{};
    bad.m_uiCount = 129;
    requester->ExecuteDma(session, &buf, &cpu, 64, 0, &bad);
    EXPECT_TRUE(Logged("chunk count out of range"));
    // A refused submission must still leave the client with a buffer, since the next call goes on
    // with this one.
    ASSERT_NE(buf.m_poBuffer, 0u);
    requester->ExecuteDma(session, &buf, &cpu, buf.m_uiSize + 4, 0, &none);
    EXPECT_TRUE(Logged("size"));
    requester->ReleaseBmBuffer(&buf, &cpu);
}

TEST_F(RequesterTest, ASizeNoBufferHoldsFailsAtOnceAndGrowingServesIt) {
    BmBuffer buf{};
    // A non-null start value shows that the pointer is cleared on failure, not merely left alone.
    void* cpu = reinterpret_cast<void*>(1);
    requester->GetBmBufferAddr(session, &buf, &cpu, 0x100000);
    EXPECT_EQ(buf.m_poBuffer, 0u);
    EXPECT_EQ(cpu, nullptr);
    EXPECT_TRUE(Logged("no command buffer holds"));

    requester->GetBmBufferAddr(session, &buf, &cpu, 0);
    // The copy keeps the id of the small buffer, to be tried again once the ring has been given
    // larger ones.
    BmBuffer old = buf;
    requester->ReleaseBmBuffer(&buf, &cpu);
    EXPECT_TRUE(requester->SetCommandBufferSize(session, 0x100000));
    requester->GetBmBufferAddr(session, &buf, &cpu, 0x100000);
    ASSERT_NE(buf.m_poBuffer, 0u);
    EXPECT_GE(buf.m_uiSize, 0x100000u);
    // The replaced buffer is gone: its id no longer names anything.
    void* oldCpu = nullptr;
    BrdgChunkList none{};
    requester->ExecuteDma(session, &old, &oldCpu, 64, 0, &none);
    EXPECT_TRUE(Logged("is not the session's"));
    requester->ExecuteDma(session, &buf, &cpu, 64, 0, &none);
    EXPECT_NE(buf.m_poBuffer, 0u);
    requester->ReleaseBmBuffer(&buf, &cpu);
    // So close to the top of 32 bits, rounding up to a page would wrap: 0xFFFFFFF0 + 0xFFF becomes
    // 0xFEF, which masks to a size of zero. The request has to fail instead.
    EXPECT_FALSE(requester->SetCommandBufferSize(session, 0xFFFFFFF0u));
}

TEST_F(RequesterTest, WaitingForABufferGivesUpWhenTheEngineStalls) {
    // Every buffer of the ring is submitted while the engine stands still.
    engine->Stall(true);
    BmBuffer buf{};
    void* cpu = nullptr;
    requester->GetBmBufferAddr(session, &buf, &cpu, 0);
    BrdgChunkList chunks = OneChunk(64);
    // Each pass submits the buffer in hand and receives the next, until none is free and the id
    // comes back as zero. The limit of four passes ends the loop even if buffers kept coming.
    for (int i = 0; i < 4 && buf.m_poBuffer != 0; ++i) requester->ExecuteDma(session, &buf, &cpu, 64, 0, &chunks);
    EXPECT_EQ(buf.m_poBuffer, 0u);
    EXPECT_TRUE(Logged("no command buffer became free"));
    engine->Stall(false);
    requester->GetBmBufferAddr(session, &buf, &cpu, 0);
    EXPECT_NE(buf.m_poBuffer, 0u) << "the buffers come back once the engine runs";
    requester->ReleaseBmBuffer(&buf, &cpu);
}

TEST_F(RequesterTest, DrawOnSyncBufferIsPostedAtTheNextVerticalSync) {
    CoreDevice* dev = Device();
    BrdgHandleRecord target, sync;
    ASSERT_NE(CreateSurface(session, 64, 1, &target), 0u);
    ASSERT_NE(CreateSurface(session, 64, 1, &sync, kCpuVisiblePool), 0u);
    // Counts as 0xF0, just short of the sync value 0x100 used below, so the entry must wait.
    std::uint32_t counter = 0xFF;
    std::memcpy(Gpu(sync.m_uiGpuAddress), &counter, 4);

    const MUINT32 dos = requester->AllocDOSBuffer(session, 1);
    ASSERT_EQ(dos, 0u);
    BmBuffer buf{};
    void* cpu = nullptr;
    requester->GetBmBufferAddr(session, &buf, &cpu, 0);
    const MUINT32 size = WriteMarker(cpu, target.m_uiGpuAddress, 0xD05D05);
    // With this flag set, the submission goes into the queue of the named monitor and DOS buffer
    // instead of straight to the engine. It waits there until the counter in the sync surface
    // reaches the sync value, and no chunk list is passed for it.
    buf.m_bDrawOnSync = 1;
    buf.m_ucMonitor = 1;
    buf.m_ucDosBuffer = static_cast<MUINT8>(dos);
    buf.m_poSyncTarget = sync.m_uiSurface;
    buf.m_uiSyncValue = 0x100;
    requester->ExecuteDma(session, &buf, &cpu, size + 8, 0, nullptr);
    EXPECT_EQ(dev->m_aoMonitor[1].m_uiQueuedEntries, 1u);
    EXPECT_EQ(Reg(0x8E8) & 0x2, 0x2u) << "monitor 1's VSync interrupt is enabled";
    EXPECT_EQ(requester->m_uiVSyncEnabled, 0x2u);

    // The kernel's interrupt path: read and acknowledge, then the DOS pass.
    engine->OnInterrupt([this, dev] {
        // The pass over the queues runs when ServiceInterrupt claims the interrupt, and not for
        // others.
        if (requester->ServiceInterrupt(dev)) requester->DosPass(dev);
    });
    // The mask 0x2 raises the sync of monitor 1 alone, the monitor whose queue holds the entry.
    engine->SetVSync(kVSyncPeriodUs, 0x2);
    auto marker = [this, &target] {
        std::uint32_t v;
        std::memcpy(&v, Gpu(target.m_uiGpuAddress), 4);
        return v;
    };
    // Three periods give the entry several chances to be posted too early, so its staying queued
    // is due to the counter and not to a missing interrupt.
    tb::SimClock::Instance().AdvanceUs(3 * kVSyncPeriodUs);
    EXPECT_EQ(dev->m_aoMonitor[1].m_uiQueuedEntries, 1u) << "its sync value is not reached";
    EXPECT_EQ(Reg(0x8E0) & 0x2, 0u) << "each VSync is acknowledged";
    EXPECT_NE(marker(), 0xD05D05u);

    counter = 0x10F;  // low four bits are not part of the value
    std::memcpy(Gpu(sync.m_uiGpuAddress), &counter, 4);
    EXPECT_TRUE(RunUntil([&] { return marker() == 0xD05D05u; }));
    EXPECT_EQ(dev->m_aoMonitor[1].m_uiQueuedEntries, 0u);
    // Three periods had gone by when the counter was written, so the fourth sync posts the buffer,
    // before 5 * 16000 = 80000 microseconds on the clock.
    EXPECT_LE(tb::SimClock::Instance().NowUs(), 5u * kVSyncPeriodUs) << "posted at the next VSync";
    EXPECT_EQ(requester->m_uiVSyncPending, 0u);
    engine->SetVSync(0);
    requester->ReleaseBmBuffer(&buf, &cpu);
    requester->FreeDOSBuffer(session, 1, dos);
    // All sixteen bits set means that every DOS buffer of the monitor is free again.
    EXPECT_EQ(dev->m_aoMonitor[1].m_uiFreeDosBuffers, 0xFFFFu);
}

TEST_F(RequesterTest, DrawOnSyncChecksItsNumbersAndWaitsBounded) {
    CoreDevice* dev = Device();
    BmBuffer buf{};
    void* cpu = nullptr;
    requester->GetBmBufferAddr(session, &buf, &cpu, 0);
    // Monitor 4 and buffer 16 do not index the tables.
    for (auto [monitor, index] : {std::pair<int, int>{4, 0}, {0, 16}}) {
        ASSERT_NE(buf.m_poBuffer, 0u);
        buf.m_bDrawOnSync = 1;
        buf.m_ucMonitor = static_cast<MUINT8>(monitor);
        buf.m_ucDosBuffer = static_cast<MUINT8>(index);
        requester->ExecuteDma(session, &buf, &cpu, 64, 0, nullptr);
        EXPECT_TRUE(Logged("DrawOnSyncBuffer: invalid monitor"));
    }
    for (const CoreMonitor& m : dev->m_aoMonitor) EXPECT_EQ(m.m_uiQueuedEntries, 0u);

    // Entries whose tag is never reached: the third waits for the head,
    // gives up after its limit and loses nothing queued.
    BrdgHandleRecord sync;
    ASSERT_NE(CreateSurface(session, 64, 1, &sync, kCpuVisiblePool), 0u);
    // The first two submissions fill the queue, which holds two entries, so the third has to wait
    // for room.
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(buf.m_poBuffer, 0u);
        buf.m_bDrawOnSync = 1;
        buf.m_ucMonitor = 0;
        buf.m_ucDosBuffer = 3;
        buf.m_poSyncTarget = sync.m_uiSurface;
        buf.m_uiSyncValue = 0x1000;
        requester->ExecuteDma(session, &buf, &cpu, 64, 0, nullptr);
    }
    EXPECT_TRUE(Logged("stays full"));
    EXPECT_EQ(dev->m_aoMonitor[0].m_uiQueuedEntries, 2u);
    // Flushing waits for the same head, whose value is still not reached. It gives up as well and
    // must leave both entries queued.
    requester->FlushDOSBuffers(session, 0);
    EXPECT_TRUE(Logged("never became ready"));
    EXPECT_EQ(dev->m_aoMonitor[0].m_uiQueuedEntries, 2u);
    requester->ReleaseBmBuffer(&buf, &cpu);
}

TEST_F(RequesterTest, ClosingASessionReleasesItsDosBuffersAndEntries) {
    CoreDevice* dev = Device();
    MUINT32 other = 0;
    ASSERT_TRUE(requester->OpenSession(&other, 2));
    // Despite its name, mine belongs to other, the session closed below, while theirs belongs to
    // the fixture's session and has to survive.
    const MUINT32 mine = requester->AllocDOSBuffer(other, 2);
    const MUINT32 theirs = requester->AllocDOSBuffer(session, 2);
    ASSERT_NE(mine, theirs);
    requester->FreeDOSBuffer(session, 2, mine);
    EXPECT_TRUE(Logged("is not the session's"));
    EXPECT_EQ(dev->m_aoMonitor[2].m_uiFreeDosBuffers & (1u << mine), 0u) << "another session cannot free it";

    BrdgHandleRecord sync;
    ASSERT_NE(CreateSurface(session, 64, 1, &sync, kCpuVisiblePool), 0u);
    BmBuffer buf{};
    void* cpu = nullptr;
    requester->GetBmBufferAddr(other, &buf, &cpu, 0);
    buf.m_bDrawOnSync = 1;
    buf.m_ucMonitor = 2;
    buf.m_ucDosBuffer = static_cast<MUINT8>(mine);
    // The sync surface was created by the fixture's session, not by other, and the entry is queued
    // all the same.
    buf.m_poSyncTarget = sync.m_uiSurface;
    buf.m_uiSyncValue = 0x1000;  // never reached
    requester->ExecuteDma(other, &buf, &cpu, 64, 0, nullptr);
    ASSERT_EQ(dev->m_aoMonitor[2].m_uiQueuedEntries, 1u);
    requester->ReleaseBmBuffer(&buf, &cpu);

    requester->CloseSession(other);
    // The sync value was never reached, so the entry left the queue because its session closed and
    // not because it was posted.
    EXPECT_EQ(dev->m_aoMonitor[2].m_uiQueuedEntries, 0u) << "its buffers closed with it";
    EXPECT_NE(dev->m_aoMonitor[2].m_uiFreeDosBuffers & (1u << mine), 0u);
    // The bit stays clear: the buffer of the session still open remains taken.
    EXPECT_EQ(dev->m_aoMonitor[2].m_uiFreeDosBuffers & (1u << theirs), 0u);
}

}  // namespace
}  // namespace sess
