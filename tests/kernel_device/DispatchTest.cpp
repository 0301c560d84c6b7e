// Request dispatch: the record checks, the order of the early answers, and
// the protocol's refusals of ids, counts and indices that are not the caller's.
#include "kernel_device/DeviceFixture.h"

#include "kernel/KmDispatch.h"

namespace kdev {
namespace {

// One request, the byte size of its record, and the name its log message carries.
struct SizedCase {
    MUINT32 word;
    MUINT32 bytes;
    const char* name;
};
// The bytes must match the real record sizes. The test announces 8 more than the number here, so a
// stale entry could happen to announce the right size, or give the request less memory than its
// record needs.
constexpr SizedCase kSized[] = {
    {kKmWordGetInternalBuffer, 16, "GetInternalBuffer"},
    {kKmWordGetBmBufferAddr, 48, "GetBmBufferAddr"},
    {kKmWordCreateSurface, 536, "CreateSurface"},
    {kKmWordDestroySurface, 16, "DestroySurface"},
    {kKmWordStartHostAccess, 16, "StartHostAccess"},
    {kKmWordStartHostAccessNoSurf, 472, "StartHostAccessNoSurf"},
    {kKmWordEndHostAccess, 16, "EndHostAccess"},
    {kKmWordEndHostAccessNoSurf, 16, "EndHostAccessNoSurf"},
    {kKmWordGetExaHeapSize, 16, "GetExaHeapSize"},
    {kKmWordGetDrawingBuffer, 24, "GetDrawingBuffer"},
    {kKmWordExecuteDma, 2104, "ExecuteDma"},
    {kKmWordDrawOnSyncBuffer, 24, "DrawOnSyncBuffer"},
    {kKmWordSetCommandBufferSize, 16, "SetCommandBufferSize"},
    {kKmWordReleaseBmBuffer, 40, "ReleaseBmBuffer"},
};

TEST_F(Device, WrongSizeFieldLogsItsMessageAndCopiesNothingBack) {
    // With a session open, a refusal cannot be put down to the lack of one.
    const int file = OpenWithSession();
    ASSERT_GT(file, 0);
    for (const SizedCase& c : kSized) {
        SCOPED_TRACE(c.name);
        // The filler makes a byte written back visible when the record is compared with the copy
        // taken before the call.
        std::vector<std::uint8_t> record(c.bytes, 0xA5);
        // A record starts with its own size as a 64-bit word; for a 16-byte record this announces
        // 24.
        const MUINT64 wrong = c.bytes + 8;
        std::memcpy(record.data(), &wrong, 8);
        const std::vector<std::uint8_t> sent = record;
        // Cleared for each case, so that the message found below belongs to this request.
        tb::KernelLogClear();
        EXPECT_EQ(Io(file, c.word, record.data()), -1);
        EXPECT_EQ(record, sent);
        EXPECT_TRUE(Logged((std::string("r7v: ") + c.name + " Failed: struct size differ !!\n").c_str()));
    }
}

TEST_F(Device, RequestsBeforeTheDeviceSessionAndSessionCounts) {
    const int file = shim.Open(1);
    KmRecHandle r = Sized<KmRecHandle>();
    EXPECT_EQ(Io(file, kKmWordStartHostAccess, &r), -1) << "no session";
    // word starts at 9 so that the 0 expected below has to be written by the request. The count of
    // 4 is a valid one, which leaves the lack of a device session as the reason for the refusal.
    MUINT32 count = 4, word = 9;
    EXPECT_EQ(Io(file, kKmWordOpenSession, &count), -1) << "no device session";
    ASSERT_EQ(Io(file, kKmWordIsDeviceInitialized, &word), 0);
    EXPECT_EQ(word, 0u);
    ASSERT_EQ(Io(file, kKmWordSetDeviceInitialized, nullptr), 0);
    ASSERT_EQ(Io(file, kKmWordIsDeviceInitialized, &word), 0);
    EXPECT_EQ(word, 1u);
    const MUINT32 deviceSession = Dev()->m_uiDeviceSession;
    ASSERT_EQ(Io(file, kKmWordSetDeviceInitialized, nullptr), 0);
    EXPECT_EQ(Dev()->m_uiDeviceSession, deviceSession) << "the old one is kept";
    // The accepted counts run from 1 to 32, so these are the nearest values outside on either
    // side.
    for (MUINT32 bad : {0u, 33u}) {
        count = bad;
        EXPECT_EQ(Io(file, kKmWordOpenSession, &count), -1) << bad;
    }
    count = 32;
    ASSERT_EQ(Io(file, kKmWordOpenSession, &count), 0);
    const MUINT32 session = shim.Client(file)->m_uiSession;
    // Another valid count on a file that already has a session answers 0 and keeps the session id,
    // so a caller cannot resize its session this way.
    count = 5;
    EXPECT_EQ(Io(file, kKmWordOpenSession, &count), 0);
    EXPECT_EQ(shim.Client(file)->m_uiSession, session) << "a second request changes nothing";
}

TEST_F(Device, EarlyAnswersAndRequestsWithoutSession) {
    const int file = shim.Open(1);
    KmClient* client = shim.Client(file);
    MUINT32 word = 0;
    tb::KernelSetUseVM(true);
    // Called directly, with the request number instead of an ioctl word, so that the test chooses
    // the two shim words at the end itself.
    EXPECT_EQ(KmDispatchRequest(Dev(), client, KM_REQ_IsVirtualMachine, &word, 0, 0), 0);
    EXPECT_EQ(word, 1u);
    EXPECT_EQ(KmDispatchRequest(Dev(), client, KM_REQ_GetMemConfig, &word, 0, 0), 0);
    EXPECT_EQ(word, 0xFFFFFFFFu) << "no session read it yet";
    KmRecHandle r = Sized<KmRecHandle>();
    EXPECT_EQ(KmDispatchRequest(Dev(), client, KM_REQ_KickEngine, &r, 0, 0), -1) << "both shim words 0";
    // Emptied so that the search below sees register writes from these two requests only.
    board.Board().Registers().ClearLog();
    EXPECT_EQ(Io(file, kKmWordKickEngine, &r), 0);
    EXPECT_EQ(Io(file, kKmWordClearEngineControl, &r), 0);
    bool kicked = false, cleared = false;
    // The writes may sit among others and in either order, so each is looked for by offset and
    // value, and both must turn up.
    for (const auto& w : board.Board().Registers().Writes()) {
        kicked |= w.offset == 0x314 && w.value == 1;
        cleared |= w.offset == 0x31C && w.value == 0;
    }
    EXPECT_TRUE(kicked && cleared);
    // The first shim word is 1 here, so these numbers are refused for themselves and not by the
    // rule about both words being 0.
    for (MUINT32 n : {10u, 23u, 0x7Fu, 0x80u, 0xFFu}) EXPECT_EQ(KmDispatchRequest(Dev(), client, n, &r, 1, 0), -1) << n;
    // A user range that cannot be read or written fails the request.
    tb::KernelMarkUserInvalid(&word, sizeof word);
    // This request needs no device session, as its earlier use on a fresh file shows, so what
    // fails here is the copy to the caller's word.
    EXPECT_EQ(Io(file, kKmWordIsDeviceInitialized, &word), -1);
}

TEST_F(Device, DrawOnSyncModes) {
    const int file = OpenWithSession();
    KmRecDrawOnSync r = Sized<KmRecDrawOnSync>();
    r.m_uiMode = 5;
    EXPECT_EQ(Io(file, kKmWordDrawOnSyncBuffer, &r), -1);
    // Mode 1 takes a draw-on-sync buffer on the monitor and answers its index; the core then names
    // the calling session as that buffer's owner.
    r.m_uiMode = 1;
    r.m_uiMonitor = 2;
    ASSERT_EQ(Io(file, kKmWordDrawOnSyncBuffer, &r), 0);
    EXPECT_LT(r.m_uiIndex, kDosBuffers);
    EXPECT_EQ(Core()->m_aoMonitor[2].m_apoDosOwner[r.m_uiIndex],
              Dev()->m_poRequester->Session(shim.Client(file)->m_uiSession));
    r.m_uiMode = 4;
    EXPECT_EQ(Io(file, kKmWordDrawOnSyncBuffer, &r), 0);
    // Back to a mode that worked, so only the monitor number can be the cause.
    r.m_uiMode = 1;
    r.m_uiMonitor = 4;
    EXPECT_EQ(Io(file, kKmWordDrawOnSyncBuffer, &r), -1);
    // The monitor is valid again and the index alone is out of range.
    r.m_uiMode = 2;
    r.m_uiMonitor = 2;
    r.m_uiIndex = 16;
    EXPECT_EQ(Io(file, kKmWordDrawOnSyncBuffer, &r), -1);
}

// Two clients: what one names of the other's, or of its own once freed,
// or forged, fails with -1 and leaves the owner's objects as they were.
TEST_F(Device, IdsOfOtherSessionsFreedAndForgedIdsAreRefused) {
    const int a = OpenWithSession(), b = OpenWithSession();
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    const BrdgHandleRecord surf = CreateSurface(a, 4096);
    const BrdgHandleRecord gone = CreateSurface(b, 4096);
    ASSERT_NE(surf.m_uiSurface, 0u);
    KmRecHandle d = Sized<KmRecHandle>();
    // b frees its own surface first, which makes gone an id that was once valid for b.
    d.m_uiValue = gone.m_uiSurface;
    ASSERT_EQ(Io(b, kKmWordDestroySurface, &d), 0);
    BmBuffer buf = GetBuffer(a);
    ASSERT_NE(buf.m_poBuffer, 0u);
    // A known pattern in a's surface shows later whether one of b's refused requests wrote to it.
    std::memset(board.Memory() + surf.m_uiGpuAddress, 0x3C, 64);

    const MUINT32 forged = surf.m_uiSurface ^ 0x00100000u;  // same slot, another generation
    // In turn: a live id of another session, b's own freed id, a forged one, zero and all ones.
    for (MUINT32 id : {surf.m_uiSurface, gone.m_uiSurface, forged, 0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        for (MUINT32 word :
             {kKmWordDestroySurface, kKmWordStartHostAccess, kKmWordEndHostAccess, kKmWordEndHostAccessNoSurf}) {
            KmRecHandle r = Sized<KmRecHandle>();
            r.m_uiValue = id;
            EXPECT_EQ(Io(b, word, &r), -1) << std::hex << word;
        }
        KmRecReleaseBmBuffer rel = Sized<KmRecReleaseBmBuffer>();
        // The first pass names a's real buffer, which exists but is not b's; the other passes use
        // the bad id as a buffer handle.
        rel.m_oBuffer.m_poBuffer = id == surf.m_uiSurface ? buf.m_poBuffer : id;
        EXPECT_EQ(Io(b, kKmWordReleaseBmBuffer, &rel), -1);
    }
    // b submits a's buffer; then its own with a's surface as sync target.
    BmBuffer own = GetBuffer(b);
    KmRecExecuteDma x = Sized<KmRecExecuteDma>();
    x.m_oBuffer = buf;
    EXPECT_EQ(Io(b, kKmWordExecuteDma, &x), -1);
    // b takes a draw-on-sync buffer of its own first. With its own command buffer and a valid
    // index in the record, only the sync target belongs to someone else.
    KmRecDrawOnSync dos = Sized<KmRecDrawOnSync>();
    dos.m_uiMode = 1;
    ASSERT_EQ(Io(b, kKmWordDrawOnSyncBuffer, &dos), 0);
    x.m_oBuffer = own;
    x.m_oBuffer.m_bDrawOnSync = 1;
    x.m_oBuffer.m_ucDosBuffer = static_cast<MUINT8>(dos.m_uiIndex);
    x.m_oBuffer.m_poSyncTarget = surf.m_uiSurface;
    EXPECT_EQ(Io(b, kKmWordExecuteDma, &x), -1);
    // a's surface and buffer are untouched and still work for a.
    for (int i = 0; i < 64; ++i) ASSERT_EQ(board.Memory()[surf.m_uiGpuAddress + i], 0x3C);
    // a still holds the buffer b tried to release and submit. If either had gone through, this
    // submit could fail or the word might not arrive.
    ASSERT_EQ(SubmitWrite(a, &buf, surf.m_uiGpuAddress, 0x600DF00D), 0);
    EXPECT_TRUE(WaitWord(surf.m_uiGpuAddress, 0x600DF00D));
}

TEST_F(Device, CountsIndicesAndSizesAreCheckedBeforeUse) {
    const int file = OpenWithSession();
    BmBuffer buf = GetBuffer(file);
    ASSERT_NE(buf.m_poBuffer, 0u);
    struct Case {
        const char* what;
        MUINT32 count, start, end, bytes;
    };
    // Each row breaks one rule. In the third the chunk starts at 100 while there are only 64
    // command bytes; the last has no chunks, so only its byte count, 4 more than the buffer holds,
    // is wrong.
    const Case cases[] = {
        {"129 chunks", 129, 0, 8, 64},
        {"chunks of fewer than 8 bytes", 1, 0, 0, 4},
        {"start past the commands", 1, 100, 120, 64},
        {"more bytes than the buffer", 0, 0, 0, buf.m_uiSize + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KmRecExecuteDma x = Sized<KmRecExecuteDma>();
        x.m_oBuffer = buf;
        x.m_uiCommandBytes = c.bytes;
        x.m_oChunks.m_uiCount = c.count;
        // All entries are filled, not just the counted ones, so the count is the only odd thing in
        // the 129 row.
        for (auto& k : x.m_oChunks.m_aoChunks) k = BrdgChunk{c.start, c.end, 0, 0};
        EXPECT_EQ(Io(file, kKmWordExecuteDma, &x), -1);
        // The handle must still be the one sent in, because a successful submit answers with the
        // next buffer in this field.
        EXPECT_EQ(x.m_oBuffer.m_poBuffer, buf.m_poBuffer) << "nothing copied back";
    }
    // The buffer is still the caller's: an end past size - 8 is cut, not refused.
    KmRecExecuteDma x = Sized<KmRecExecuteDma>();
    x.m_oBuffer = buf;
    x.m_uiCommandBytes = 64;
    x.m_oChunks.m_uiCount = 1;
    // This end is 16 short of 2^32, so adding 16 or more to it would wrap to a small number. The
    // limit has to hold without relying on such a sum.
    x.m_oChunks.m_aoChunks[0] = BrdgChunk{0, 0xFFFFFFF0u, 0, 0};
    // The submit below is accepted, so the command bytes are zeroed to give the engine known
    // contents instead of leftovers.
    std::memset(board.Memory() + buf.m_uiAddress, 0, 64);
    EXPECT_EQ(Io(file, kKmWordExecuteDma, &x), 0);

    KmRecCreateSurface s = Sized<KmRecCreateSurface>();
    BrdgSurfaceRequest::Reset(&s.m_oRequest);
    BrdgSurface::ConstructDesc(&s.m_oDesc);
    s.m_oDesc.Init(0, 48, 0, 0, 4096, 1, 1, 0, 0, 0);
    for (MUINT32 pool : {6u, 8u, 0xFFFFFFFFu}) {
        s.m_oRequest.m_uiPool = pool;
        EXPECT_EQ(Io(file, kKmWordCreateSurface, &s), -1) << pool;
    }
    // The pool goes back to one that works, so that the type is the only bad field.
    s.m_oRequest.m_uiPool = 0;
    s.m_oRequest.m_uiType = 27;
    EXPECT_EQ(Io(file, kKmWordCreateSurface, &s), -1);
    s.m_oRequest.m_uiType = 0;
    // 0xFFFF * 0xFFFF is 0xFFFE0001 and still fits 32 bits; the third factor takes it far beyond.
    // A size computed in 32 bits would wrap and could look acceptable.
    s.m_oDesc.Init(0, 48, 0, 0, 0xFFFF, 0xFFFF, 0xFFF, 0, 0, 0);
    EXPECT_EQ(Io(file, kKmWordCreateSurface, &s), -1) << "a size beyond 32 bits";
}

TEST_F(Device, HostAccessWithoutSurfaceMapsOnlyTheSessionsOwnAllocations) {
    const int a = OpenWithSession(), b = OpenWithSession();
    const BrdgHandleRecord mine = CreateSurface(b, 32768);
    const BrdgHandleRecord theirs = CreateSurface(a, 32768);
    ASSERT_NE(mine.m_uiSurface, 0u);
    KmRecHostAccessNoSurf r = Sized<KmRecHostAccessNoSurf>();
    BrdgSurface::ConstructDesc(&r.m_oDesc);
    r.m_oDesc.Init(0, 48, 0, 0, 4096, 1, 1, 0, 0, 0);
    // The 4096 bytes asked for lie in a's surface, then start 2048 before the end of b's own and
    // overrun it by 2048, then start at address 0.
    for (MUINT32 base : {theirs.m_uiGpuAddress, mine.m_uiGpuAddress + 32768 - 2048, 0u}) {
        r.m_oDesc.m_uiLocationBase = base;
        EXPECT_EQ(Io(b, kKmWordStartHostAccessNoSurf, &r), -1) << std::hex << base;
    }
    // From 8192 the range ends at 12288, well inside the 32768 bytes, so a base in the middle of
    // an own allocation is accepted.
    r.m_oDesc.m_uiLocationBase = mine.m_uiGpuAddress + 8192;
    ASSERT_EQ(Io(b, kKmWordStartHostAccessNoSurf, &r), 0);
    EXPECT_NE(r.m_uiHostAccess, 0u);
    KmRecHandle end = Sized<KmRecHandle>();
    end.m_uiValue = r.m_uiHostAccess;
    // a's attempt must fail without ending the access, or b's own request on the next line would
    // be refused.
    EXPECT_EQ(Io(a, kKmWordEndHostAccessNoSurf, &end), -1) << "not a's";
    EXPECT_EQ(Io(b, kKmWordEndHostAccessNoSurf, &end), 0);
    EXPECT_EQ(Io(b, kKmWordEndHostAccessNoSurf, &end), -1) << "freed";
}

// A request whose answer cannot be copied back (the caller's page went away
// after the record was read) fails and leaves nothing behind that the caller
// could never name: the surface, buffer, draw-on-sync buffer or host access
// it made is given back.
TEST_F(Device, AFailedCopyBackGivesBackWhatTheRequestMade) {
    const int file = OpenWithSession();
    CoreSession* session = Dev()->m_poRequester->Session(shim.Client(file)->m_uiSession);
    ASSERT_NE(session, nullptr);
    // The list is circular around a sentinel node, so the walk ends on coming back to it, and an
    // empty list counts 0.
    auto allocations = [&] {
        unsigned n = 0;
        const CoreListNode* sentinel = session->m_oAllocations.m_poSentinel;
        for (const CoreListNode* p = sentinel->m_poNext; p != sentinel; p = p->m_poNext) ++n;
        return n;
    };

    const unsigned before = allocations();
    // Makes the next copy to the user fail, once; it has to be armed again before each request
    // under test.
    tb::KernelFailCopyToUser(1);
    EXPECT_EQ(CreateSurface(file, 4096).m_uiSurface, 0u);
    // The zero handle only says that the request failed. The unchanged count is what shows that
    // the surface did not stay in the session.
    EXPECT_EQ(allocations(), before) << "the surface was destroyed";

    KmRecDrawingBuffer d = Sized<KmRecDrawingBuffer>();
    tb::KernelFailCopyToUser(1);
    EXPECT_EQ(Io(file, kKmWordGetDrawingBuffer, &d), -1);
    EXPECT_EQ(allocations(), before) << "the drawing buffer's surface was destroyed";

    // Every buffer of the session can still be taken after failed answers.
    for (int i = 0; i < 6; ++i) {
        tb::KernelFailCopyToUser(1);
        EXPECT_EQ(GetBuffer(file).m_poBuffer, 0u);
    }
    std::vector<MUINT32> held;
    // GetBuffer gives handle 0 once the session has none left, which ends the loop; the four come
    // from the default of OpenWithSession.
    for (BmBuffer b = GetBuffer(file); b.m_poBuffer != 0; b = GetBuffer(file)) held.push_back(b.m_poBuffer);
    EXPECT_EQ(held.size(), 4u) << "the session's four buffers";

    KmRecDrawOnSync dos = Sized<KmRecDrawOnSync>();
    dos.m_uiMode = 1;
    dos.m_uiMonitor = 1;
    // Two rounds more than there are buffers. Each returns -1 whether or not a buffer leaked, so
    // the proof is the owner table checked afterwards.
    for (unsigned i = 0; i < kDosBuffers + 2; ++i) {
        tb::KernelFailCopyToUser(1);
        EXPECT_EQ(Io(file, kKmWordDrawOnSyncBuffer, &dos), -1);
    }
    for (unsigned b = 0; b < kDosBuffers; ++b)
        EXPECT_EQ(Core()->m_aoMonitor[1].m_apoDosOwner[b], nullptr) << "draw-on-sync buffer " << b << " given back";

    // The last forced failure is used up by now, so this surface is created normally.
    const BrdgHandleRecord mine = CreateSurface(file, 32768);
    ASSERT_NE(mine.m_uiSurface, 0u);
    KmRecHostAccessNoSurf h = Sized<KmRecHostAccessNoSurf>();
    BrdgSurface::ConstructDesc(&h.m_oDesc);
    h.m_oDesc.Init(0, 48, 0, 0, 4096, 1, 1, 0, 0, 0);
    // The range lies in the session's own surface, so the request gets as far as making the host
    // access and fails only on the answer.
    h.m_oDesc.m_uiLocationBase = mine.m_uiGpuAddress;
    tb::KernelFailCopyToUser(1);
    EXPECT_EQ(Io(file, kKmWordStartHostAccessNoSurf, &h), -1);
    // A sentinel whose next node is itself means an empty list.
    EXPECT_EQ(session->m_oHostDescs.m_poSentinel->m_poNext, session->m_oHostDescs.m_poSentinel)
        << "the host access was ended";
}

}  // namespace
}  // namespace kdev
