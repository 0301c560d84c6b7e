// Two boards behind GlobalServices: allocations, shadow locks, submission to
// one board or all, and the patching of each board's addresses.
#include "tests/services/ServicesFixture.h"

namespace svc_test {
namespace {

constexpr MUINT32 kFmt32 = 26;

// The boards' GPU bases differ in the top four bits, so an address alone tells which board it
// belongs to: 0x4... is board 0's, 0x8... is board 1's. Both drawing buffers are acquired before g
// is built, and g is deleted before they are released, so g never outlives the services it was
// given.
class TwoBoards : public AllocatorScope {
protected:
    TwoBoards() {
        // Set before AcquireDrawingBuffer, so that board 1 answers with a location unlike board
        // 0's. The offset has bits set below 0x80 and below 0x1000, so patch forms that mask those
        // bits give results that can be told apart.
        b1.requester.drawingOffset = 0x3FC4;  // board 1's drawing buffer, mapped on its own
        b1.requester.drawingLocation = 2;
        EXPECT_TRUE(b0.services->AcquireDrawingBuffer());
        EXPECT_TRUE(b1.services->AcquireDrawingBuffer());
        // The array has kMaxDevices entries and the ones after the second are null; the count of 2
        // says how many are in use.
        IServices* children[GlobalServices::kMaxDevices] = {b0.services, b1.services};
        g = MNew<GlobalServices>(children, 2u);
    }
    ~TwoBoards() override {
        delete g;
        b0.services->ReleaseDrawingBuffer();
        b1.services->ReleaseDrawingBuffer();
    }

    // Uses EXPECT rather than ASSERT because ASSERT needs a function that returns void. After a
    // failed allocation the test therefore goes on with whatever handle the record holds. The test
    // that calls this gives the handle back with Deallocate.
    MHANDLE Allocate(RequestWithResults& r) {
        auto info = InfoFor(r);
        MHANDLE value = nullptr;
        EXPECT_EQ(kServicesOk, AllocateOn(g, info, &value));
        return info.hAllocation;
    }
    // The handle is the BrdgSurface pointer itself, and its request keeps the 32-bit GPU address.
    static MUINT32 Gpu(MHANDLE h) { return static_cast<BrdgSurface*>(h)->m_oRequest.m_uiOffset; }
    // Gives the host address of a surface's first byte in the requester double's memory. The board
    // must be the one that owns the handle: board 1's copy is reached with the handle from
    // FindRecord(1, ...), not with the caller's.
    static MUINT8* Cpu(Board& b, MHANDLE h) {
        auto* s = static_cast<BrdgSurface*>(h);
        return b.requester.Memory() + b.requester.SurfaceOffset(s->m_poHandle->m_uiSurface);
    }

    Board b0{0x40000000};
    Board b1{0x80000000};
    GlobalServices* g = nullptr;
};

TEST_F(TwoBoards, AllocationsFanOutAndAreTranslatedPerBoard) {
    RequestWithResults r(1, kFmt32, 2, 64, 64, 1, 1);
    auto info = InfoFor(r);
    MHANDLE value = nullptr;
    ASSERT_EQ(kServicesOk, AllocateOn(g, info, &value));
    const MHANDLE G = info.hAllocation;
    // The address travels in a pointer-sized handle, so it goes through uintptr_t before it is cut
    // to 32 bits.
    EXPECT_EQ(Gpu(G), static_cast<MUINT32>(reinterpret_cast<uintptr_t>(value))) << "board 0's value";
    EXPECT_EQ(0x40000000u, Gpu(G) & 0xF0000000);
    // The caller's handle is the key for both boards' records. Board 0's record holds that same
    // handle, while board 1's holds one of its own with an address in its own range.
    StructAllocation* r1 = g->FindRecord(1, G);
    ASSERT_NE(nullptr, r1);
    EXPECT_NE(G, r1->hAllocation);
    EXPECT_EQ(0x80000000u, Gpu(r1->hAllocation) & 0xF0000000);
    EXPECT_EQ(G, g->FindRecord(0, G)->hAllocation);

    // One call with one handle frees both copies and drops both records, so a later lookup finds
    // nothing on either board.
    EXPECT_TRUE(g->Deallocate(1, &info.hAllocation));
    EXPECT_EQ(1u, b0.requester.destroyed.size());
    EXPECT_EQ(1u, b1.requester.destroyed.size());
    EXPECT_EQ(nullptr, g->FindRecord(0, G));
    EXPECT_EQ(nullptr, g->FindRecord(1, G));
}

TEST_F(TwoBoards, ARefusalOnTheSecondBoardIsReportedAndUndone) {
    // Board 0 is left able to create its surface, so the failure comes after there is something to
    // undo: one surface destroyed on board 0, none live, and no handle left with the caller.
    b1.requester.refuseCreate = true;
    RequestWithResults r(1, kFmt32, 2, 64, 64, 1, 1);
    auto info = InfoFor(r);
    MHANDLE value = nullptr;
    EXPECT_EQ(kServicesRefused, AllocateOn(g, info, &value));
    EXPECT_EQ(nullptr, info.hAllocation);
    EXPECT_EQ(0u, b0.requester.LiveSurfaces()) << "board 0's surface is given back";
    EXPECT_EQ(1u, b0.requester.destroyed.size());
}

TEST_F(TwoBoards, SystemMemoryIsSharedFromBoardZero) {
    for (Board* b : {&b0, &b1}) b->requester.virtualMachine = 1;
    // Counted here because only the maps made by the allocation matter, not earlier ones from the
    // setup.
    const MUINT32 maps0 = b0.requester.maps, maps1 = b1.requester.maps;
    RequestWithResults r(1, kFmt32, 0, 64, 64, 1, 1);
    r.request.uiFlags = 3;  // system memory
    auto info = InfoFor(r);
    MHANDLE value = nullptr;
    ASSERT_EQ(kServicesOk, AllocateOn(g, info, &value));
    EXPECT_EQ(nullptr, info.pvUserMemory) << "the caller's record is given back as it was";
    EXPECT_EQ(maps0 + 1, b0.requester.maps);
    EXPECT_EQ(maps1, b1.requester.maps) << "board 1 does not map board 0's memory again";
    // Board 1's surface is created from a value instead of fresh memory, and that value is the
    // page list of board 0's surface. This is how both boards come to use the same pages.
    const BrdgSurfaceRequest& q1 = b1.requester.created.begin()->second;
    EXPECT_EQ(1u, q1.m_bHasValue);
    EXPECT_EQ(static_cast<BrdgSurface*>(info.hAllocation)->m_poHandle->m_uiPageList, q1.m_uiValue);

    void* pv = nullptr;
    MHANDLE h = info.hAllocation;
    // With shared memory the lock hands out board 0's existing mapping, so no copy is made for
    // board 1.
    ASSERT_EQ(1u, g->Lock(h, 0, pv, IServices::kLockRead, 0, nullptr));
    EXPECT_EQ(static_cast<ServicesSurface*>(static_cast<BrdgSurface*>(h))->m_pvCpuMapping, pv);
    EXPECT_EQ(0u, b1.requester.hostAccess) << "only board 0 is locked";
    g->Unlock(1, &h);
    g->Deallocate(1, &h);
}

TEST_F(TwoBoards, ShadowLocksReadBoardZeroAndWriteEveryBoard) {
    RequestWithResults r(1, kFmt32, 0, 64, 64, 1, 2);
    const MHANDLE G = Allocate(r);
    const MHANDLE H1 = g->FindRecord(1, G)->hAllocation;
    // Level 1 of a 64x64 image is 32x32 with 4 bytes a texel: 4096 bytes. Level 0 takes 16384.
    const MUINT32 level1Bytes = 32 * 32 * 4;
    // Only board 0's copy is filled, so reading 0x11 through the lock shows which board it was
    // read from.
    std::memset(Cpu(b0, G) + r.results[1].m_auiWord[3], 0x11, level1Bytes);

    // Level 1 first, then level 0, which needs a larger shadow.
    void* pv = nullptr;
    MHANDLE h = G;
    ASSERT_EQ(1u, g->Lock(h, 1, pv, IServices::kLockRead, 0, nullptr));
    EXPECT_EQ(0x11, static_cast<MUINT8*>(pv)[level1Bytes - 1]);
    std::memset(pv, 0x22, level1Bytes);
    ASSERT_TRUE(g->Unlock(1, &h));
    // The unlock is what carries 0x22 to the boards. The last byte is checked on board 1 and the
    // first on board 0, at the same image offset in both surfaces.
    EXPECT_EQ(0x22, Cpu(b1, H1)[r.results[1].m_auiWord[3] + level1Bytes - 1]);
    EXPECT_EQ(0x22, Cpu(b0, G)[r.results[1].m_auiWord[3]]);

    const MUINT32 level0Bytes = 64 * 64 * 4;
    // The flags are empty, so nothing is read from board 0. The 0x22 left by the level 1 lock must
    // survive the growth from 4096 to 16384 bytes.
    ASSERT_EQ(1u, g->Lock(h, 0, pv, IServices::LockFlags(0), 0, nullptr));
    EXPECT_EQ(0x22, static_cast<MUINT8*>(pv)[0]) << "without the read flag the shadow keeps what it held";
    std::memset(pv, 0x33, level0Bytes);

    // A submission that names the allocation refreshes every board while the lock is open.
    CommandBufferUser cb;
    ASSERT_NE(nullptr, cb.Acquire(g));
    // Entry 0 is left alone and the allocation goes into entry 1, which is why two entries are
    // submitted.
    cb.allocs[1].hAllocation = G;
    EXPECT_TRUE(cb.Render(g, 16, 2, 0));
    EXPECT_EQ(0x33, Cpu(b1, H1)[level0Bytes - 1]);
    EXPECT_EQ(0x33, Cpu(b0, G)[level0Bytes - 1]);
    ASSERT_TRUE(g->Unlock(1, &h));
    g->ReleaseCommandBuffers(nullptr);
    g->Deallocate(1, &h);
}

// Every patch form of board 1's copy, on board 1's own drawing buffer
// (A = 0x3FC4, L = 2).
TEST_F(TwoBoards, EveryPatchTypeWritesItsForm) {
    // Traced with A = 0x3FC4 and L = 2: type 15 gives 0x3F80 | 4 | 2 = 0x3F86, type 20 gives 0xFC4
    // >> 3 = 0x1F8, and type 61 gives 0x3FC0 | 2 = 0x3FC2. Type 47 ends in 1 although L is 2, so
    // that bit does not come from the location. Type 0 leaves the dword as it was.
    struct Row {
        MUINT32 type, expected;
    } rows[] = {
        {0, 0xDEADBEEF}, {15, 0x3F86}, {16, 0x3F86}, {17, 0x3F86}, {18, 0x3F86},  // (A & ~0x7F) | 4 | L
        {19, 0x3002},    {21, 0x3002}, {25, 0x3002},                              // (A & ~0xFFF) | L
        {20, 0x1F8},     {22, 0x1F8},                                             // (A & 0xFFF) >> 3
        {23, 0x3FC6},    {24, 0x3FC6}, {26, 0x3FC6},                              // (A & ~3) | L
        {45, 0x3FC4},    {46, 0x3FC4}, {47, 0x3FC5}, {61, 0x3FC2}, {99, 0x3FC6},
    };
    constexpr MUINT32 kRows = sizeof rows / sizeof rows[0];
    MUINT32 offset = 0, flags = 0;
    g->GetDrawingBufferLocation(offset, flags);
    EXPECT_EQ(FakeRequester::kDrawingBufferOffset, offset) << "the caller sees board 0's";

    CommandBufferUser cb;
    ASSERT_NE(nullptr, cb.Acquire(g));
    MUINT32* data = cb.Data();
    for (MUINT32 i = 0; i < kRows; ++i) {
        data[i] = 0xDEADBEEF;
        // The bits set in 0x7F000000 must not change the form chosen. The fifth field is the byte
        // offset of the dword, counted from the end of the 8-byte header.
        cb.patches[i] = {IServices::kPatchDrawingBuffer, rows[i].type | 0x7F000000u, 0, 0, i * 4, 0};
    }
    ASSERT_TRUE(cb.Render(g, 8 + kRows * 4, 1, kRows));
    ASSERT_EQ(1u, b1.requester.submissions.size());
    const MUINT32* out1 = reinterpret_cast<const MUINT32*>(b1.requester.submissions[0].data.data() + 8);
    const MUINT32* out0 = reinterpret_cast<const MUINT32*>(b0.requester.submissions[0].data.data() + 8);
    for (MUINT32 i = 0; i < kRows; ++i) {
        EXPECT_EQ(rows[i].expected, out1[i]) << "type " << rows[i].type;
        EXPECT_EQ(0xDEADBEEFu, out0[i]) << "board 0's buffer is submitted as written";
    }
    g->ReleaseCommandBuffers(nullptr);
}

TEST_F(TwoBoards, AllocationsAndInternalBuffersAreTranslated) {
    RequestWithResults r(1, kFmt32, 2, 64, 64, 1, 1);
    const MHANDLE G = Allocate(r);
    const MHANDLE H1 = g->FindRecord(1, G)->hAllocation;
    MUINT32 internal[4] = {};
    // Both boards' buffer addresses have to be known before the submission below, since board 1's
    // patch turns one board's address into the other's.
    ASSERT_TRUE(g->Escape(kEscapeInternalBuffers, sizeof internal, internal, 0, nullptr));
    EXPECT_EQ(0x40000000u + 0x102000, internal[0]) << "board 0's addresses go back to the caller";

    CommandBufferUser cb;
    ASSERT_NE(nullptr, cb.Acquire(g));
    cb.allocs[1].hAllocation = G;
    MUINT32* data = cb.Data();
    data[0] = 0x11111111;          // index 0: no patch
    data[1] = 0;                   // allocation 1 + 0x40
    // The dword already includes the 0x10 that its patch entry gives as addend. 0x40103010 goes in
    // and 0x80103010 is expected on board 1.
    data[2] = internal[1] + 0x10;  // an internal buffer's address plus 0x10
    cb.patches[0] = {0, 45, 0, 0, 0, 0};
    cb.patches[1] = {1, 45, 0, 0x40, 4, 4};
    cb.patches[2] = {IServices::kPatchHandleAtLocation, 45, 0, 0x10, 8, 0};
    ASSERT_TRUE(cb.Render(g, 8 + 12, 2, 3));
    const MUINT32* out1 = reinterpret_cast<const MUINT32*>(b1.requester.submissions[0].data.data() + 8);
    EXPECT_EQ(0x11111111u, out1[0]);
    EXPECT_EQ(Gpu(H1) + 0x40, out1[1]);
    EXPECT_EQ(0x80000000u + 0x103000 + 0x10, out1[2]);
    g->ReleaseCommandBuffers(nullptr);
    MHANDLE h = G;
    g->Deallocate(1, &h);
}

// An allocation's patches carry the memory type of the board's surface in
// their low bits: system memory (type 1) here, as a virtual machine places it.
TEST_F(TwoBoards, AllocationPatchesCarryTheSurfacesMemoryType) {
    for (Board* b : {&b0, &b1}) b->requester.virtualMachine = 1;
    RequestWithResults r(1, kFmt32, 0, 64, 64, 1, 1);
    r.request.uiFlags = 3;  // system memory
    const MHANDLE G = Allocate(r);
    const MHANDLE H1 = g->FindRecord(1, G)->hAllocation;
    // The expected values below have the memory type written in as a literal 1, so the table means
    // nothing if the surface is placed elsewhere.
    ASSERT_EQ(static_cast<BrdgSurface*>(H1)->m_poMainDesc->m_eMemoryType, 1u);
    const MUINT32 kAddend = 0x1267;  // every low bit a form may drop is set
    // The addend is added before a form masks or shifts, so it is part of A in every row.
    const MUINT32 A = Gpu(H1) + kAddend;

    // Types 46 and 47 differ only in the low two bits: 46 clears both, 47 leaves 01. Type 45
    // writes A with no memory type added.
    struct Row {
        MUINT32 type, expected;
    } rows[] = {
        {15, (A & ~0x7Fu) | 4 | 1},
        {16, (A & ~0x7Fu) | 4 | 1},
        {17, (A & ~0x7Fu) | 4 | 1},
        {18, (A & ~0x7Fu) | 4 | 1},
        {19, (A & ~0xFFFu) | 1},
        {21, (A & ~0xFFFu) | 1},
        {25, (A & ~0xFFFu) | 1},
        {20, (A & 0xFFF) >> 3},
        {22, (A & 0xFFF) >> 3},
        {23, (A & ~3u) | 1},
        {24, (A & ~3u) | 1},
        {26, (A & ~3u) | 1},
        {45, A},
        {46, (A | 1) & ~3u},
        {47, (A & ~3u) | 1},
        {61, (A & ~0x1Fu) | 1},
        {99, A | 1},
    };
    constexpr MUINT32 kRows = sizeof rows / sizeof rows[0];
    CommandBufferUser cb;
    ASSERT_NE(nullptr, cb.Acquire(g));
    cb.allocs[1].hAllocation = G;
    // The command data is not filled first, because each of these types overwrites its dword.
    for (MUINT32 i = 0; i < kRows; ++i) cb.patches[i] = {1, rows[i].type, 0, kAddend, i * 4, 0};
    ASSERT_TRUE(cb.Render(g, 8 + kRows * 4, 2, kRows));
    ASSERT_EQ(1u, b1.requester.submissions.size());
    const MUINT32* out1 = reinterpret_cast<const MUINT32*>(b1.requester.submissions[0].data.data() + 8);
    for (MUINT32 i = 0; i < kRows; ++i) EXPECT_EQ(rows[i].expected, out1[i]) << "type " << rows[i].type;
    g->ReleaseCommandBuffers(nullptr);
    MHANDLE h = G;
    g->Deallocate(1, &h);
}

TEST_F(TwoBoards, SelectedBoardGetsTheFollowingSubmissions) {
    RequestWithResults r(1, kFmt32, 2, 64, 64, 1, 1);
    const MHANDLE G = Allocate(r);
    CommandBufferUser cb;
    ASSERT_NE(nullptr, cb.Acquire(g));
    cb.allocs[1].hAllocation = G;
    cb.patches[0] = {1, 45, 0, 0, 0, 0};

    // The choice takes effect after the next submission, since the commands being written are
    // already in board 0's buffer. Only after that Render does cb.buffer point at board 1's
    // buffer.
    g->SetCurrentDevice(1);
    cb.Data()[0] = 0;
    ASSERT_TRUE(cb.Render(g, 12, 2, 1));  // still board 0's buffer: submitted there unpatched
    EXPECT_EQ(1u, b0.requester.submissions.size());
    EXPECT_EQ(0u, b1.requester.submissions.size());
    EXPECT_EQ(g->CommandBuffer(1), cb.buffer);

    // Written into board 1's buffer, but with board 0's address: the caller goes on using board
    // 0's addresses whichever board is selected.
    cb.Data()[0] = Gpu(G);
    ASSERT_TRUE(cb.Render(g, 12, 2, 1));  // board 1 only, patched to its address
    EXPECT_EQ(1u, b0.requester.submissions.size());
    ASSERT_EQ(1u, b1.requester.submissions.size());
    const MUINT32* out1 = reinterpret_cast<const MUINT32*>(b1.requester.submissions[0].data.data() + 8);
    EXPECT_EQ(Gpu(g->FindRecord(1, G)->hAllocation), out1[0]);

    g->SetCurrentDevice(5);  // past the boards: broadcast again after the next submission
    // The first of these two still goes to board 1 alone and the second to both, which takes board
    // 0 from 1 to 2 submissions and board 1 from 1 to 3.
    ASSERT_TRUE(cb.Render(g, 12, 2, 1));
    ASSERT_TRUE(cb.Render(g, 12, 2, 1));
    EXPECT_EQ(2u, b0.requester.submissions.size());
    EXPECT_EQ(3u, b1.requester.submissions.size());
    g->ReleaseCommandBuffers(nullptr);
    MHANDLE h = G;
    g->Deallocate(1, &h);
}

TEST_F(TwoBoards, SubmissionFailuresAndOversizedBuffersAreReported) {
    CommandBufferUser cb;
    ASSERT_NE(nullptr, cb.Acquire(g));
    // Refused before either board is given anything, so the boards do not end up with different
    // work done.
    EXPECT_FALSE(cb.Render(g, cb.size + 4, 1, 0)) << "longer than the boards' buffers";
    EXPECT_TRUE(b0.requester.submissions.empty());
    EXPECT_TRUE(b1.requester.submissions.empty());
    EXPECT_FALSE(cb.Render(g, 16, cb.allocCap + 1, 0)) << "more allocations than the list holds";

    b1.requester.loseBufferOnSubmit = true;
    EXPECT_FALSE(cb.Render(g, 16, 1, 0)) << "board 1's failure is not hidden by board 0's success";
    EXPECT_EQ(1u, b0.requester.submissions.size());
    g->ReleaseCommandBuffers(nullptr);
}

TEST_F(TwoBoards, TagsAndPresenceAskEveryBoard) {
    // Word 1 belongs to counter 0. Board 0 has reached tag 0x100 and board 1 only 0x080, so the
    // tag is pending until the slower board gets there. Presence works likewise: one absent board
    // makes the whole answer false.
    b0.requester.DrawingBuffer()[1] = 0x100;
    b1.requester.DrawingBuffer()[1] = 0x080;
    EXPECT_TRUE(g->IsTagPending(0x100, 0, 0)) << "board 1 is still busy";
    b1.requester.DrawingBuffer()[1] = 0x100;
    EXPECT_FALSE(g->IsTagPending(0x100, 0, 0));
    EXPECT_TRUE(g->IsBoardPresent());
    b1.requester.present = 0;
    EXPECT_FALSE(g->IsBoardPresent());
}

TEST_F(TwoBoards, InvalidPatchEntriesStop) {
    // In this style the child process runs the test again from its start, so the fixture is built
    // anew there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each entry breaks one rule for a 16-byte submission with one allocation: 16 bytes less the
    // header leave 8 of data, so a dword at offset 8 is past the end. In the third case offset 0
    // lies below the first valid offset of 4.
    struct Case {
        const char* name;
        IServices::PatchAllocationList entry;
        const char* expression;
    } cases[] = {
        {"index past the list", {3, 45, 0, 0, 0, 0}, "0"},
        {"dword past the command data", {IServices::kPatchDrawingBuffer, 45, 0, 0, 8, 0}, "0"},
        {"below the first valid offset", {IServices::kPatchDrawingBuffer, 45, 0, 0, 0, 4}, "0"},
        {"a handle board 1 does not know",
         {IServices::kPatchHandleAtLocation, 45, 0, 0, 0, 0},
         "iterator != m_mapHAllocation[uiDevice].End()"},
    };
    // The signature is part of the text that is matched, so a change to the parameters of
    // PatchCmdBuff has to be made here too.
    const std::string function =
        "MBOOL GlobalServices::PatchCmdBuff(MUINT32, MUINT32, MUINT32, void*, IServices::AllocationList*, "
        "IServices::PatchAllocationList*, MHANDLE, MUINT32)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandBufferUser cb;
        ASSERT_NE(nullptr, cb.Acquire(g));
        cb.patches[0] = c.entry;
        cb.Data()[0] = 0x5A5A5A5A;  // no global handle
        // The statement runs in the child, which stops; the log has to go to stderr there because
        // that is what the death test matches. The parent's buffer is untouched by it and is
        // released below.
        EXPECT_DEATH(
            {
                EchoLogToStderr();
                cb.Render(g, 16, 1, 1);
            },
            AssertionText(c.expression, "GlobalServices", function));
        g->ReleaseCommandBuffers(nullptr);
    }
}

}  // namespace
}  // namespace svc_test
