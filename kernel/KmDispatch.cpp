/*
 * Carries a client's numbered request to the board's requester and the answer back to the caller's
 * memory. KmIoctl leads to KmDispatchRequest, which picks the row of kRows by number, checks
 * device, client and session, and has RunRow and RunWithRecord copy the record in, run the handler
 * and copy the result out. Handlers work on that copy, not on the caller's memory. When the copy
 * back fails, the row's undo, if it has one, returns what the handler took. A device needs request
 * 20 once before a client can open its session with request 11, and the rows marked kSession need
 * that session.
 */
#include "kernel/KmDispatch.h"

#include "core/mm/BrdgDirectRequester.h"
#include "core/mm/BrdgSurface.h"
#include "core/mm/CoreSession.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/LogPrintf.h"
#include "core/runtime/MemOps.h"
#include "core/mm/MmAllocation.h"
#include "core/mm/MmBuffer.h"
#include "core/mm/MmDos.h"
#include "core/mm/MmRegion.h"
#include "core/mm/MmSurfaceLayout.h"
#include "kernel/KernelShim.h"
#include "kernel/KmDevice.h"
#include "kernel/KmProtocol.h"
#include "kernel/KmRuntime.h"

namespace {

constexpr MUINT32 kKickRegister = 0x314;
constexpr MUINT32 kEngineControlRegister = 0x31C;
constexpr MUINT32 kMaxSessionBuffers = 32;
constexpr MUINT32 kLastPool = 5;

// What a handler works with.
struct Call {
    KmDevice* poDevice;
    KmClient* poClient;
    BrdgDirectRequester* poRequester;
    // An address in the caller's memory: it is reached through KmCopyFromUser and KmCopyToUser and
    // must not be dereferenced.
    void* pvUser;

    // Looks the session up by id at each use. Handlers of kSession rows may use the result without
    // a null test, because KmDispatchRequest has already refused a null one.
    CoreSession* Session() const { return poRequester->Session(poClient->m_uiSession); }
    MUINT32 SessionId() const { return poClient->m_uiSession; }
};

// What a handler answers: refused (nothing is copied back), done, or done
// with the record to be copied back to the caller.
enum class Reply { kRefused, kDone, kCopyOut };

// Logs the reason and yields the refusal, so that a handler can leave in a single return
// statement.
Reply Refuse(const char* pszName, const char* pszWhy) {
    LogPrintf(LOG_LEVEL_ERROR, "r7v: %s Failed: %s\n", pszName, pszWhy);
    return Reply::kRefused;
}

// The same for checks that answer MBOOL, such as ExecuteDmaValid; the Reply is dropped and the
// caller turns MFALSE into a refusal.
MBOOL Reject(const char* pszName, const char* pszWhy) {
    Refuse(pszName, pszWhy);
    return MFALSE;
}

// The handle kind passed to Owned is what makes the cast from an untyped pointer right, so kind
// and type have to change together. The same holds for OwnedSurface.
MmBuffer* OwnedBuffer(const Call& c, MUINT32 uiId) {
    return static_cast<MmBuffer*>(c.poRequester->Owned(c.SessionId(), uiId, BRDG_HANDLE_BUFFER));
}
MmAllocation* OwnedSurface(const Call& c, MUINT32 uiId) {
    return static_cast<MmAllocation*>(c.poRequester->Owned(c.SessionId(), uiId, BRDG_HANDLE_SURFACE));
}

// Whether a queued draw-on-sync entry waits on a counter word in the allocation.
MBOOL IsDosSyncTarget(CoreDevice* poCore, const MmAllocation* poAllocation) {
    // Without a board record there are no queues, and without a CPU address no counter can be
    // compared with the allocation, so both cases answer no.
    if (poCore == nullptr || poAllocation->m_poBlock == nullptr || poAllocation->m_poBlock->m_pvCpu == nullptr)
        return MFALSE;
    const MUINT8* pucStart = poAllocation->m_poBlock->m_pvCpu;
    // The end is exclusive. For an allocation of 4096 bytes a counter at offset 4092 is inside,
    // while one at offset 4096 belongs to whatever follows.
    const MUINT8* pucEnd = pucStart + poAllocation->m_uiSize;
    for (const CoreMonitor& roMonitor : poCore->m_aoMonitor)
        for (const auto& raoQueue : roMonitor.m_aoDosQueue)
            for (const DosEntry& roEntry : raoQueue) {
                const MUINT8* pucCounter =
                    reinterpret_cast<const MUINT8*>(const_cast<const MUINT32*>(roEntry.m_puiSyncCounter));
                // An entry with a null buffer is skipped, so a counter pointer left in it does not
                // keep a surface from being destroyed.
                if (roEntry.m_poBuffer != nullptr && pucCounter >= pucStart && pucCounter < pucEnd) return MTRUE;
            }
    return MFALSE;
}

// A surface request whose type and pool the allocation strategies know.
MBOOL SurfaceRequestValid(const BrdgSurfaceRequest& roRequest) {
    // Pools 0 to 5 pass, and kPoolNone is let through by its own test. For the type, kTypeNone is
    // itself the upper bound.
    return roRequest.m_uiType <= BrdgSurfaceRequest::kTypeNone &&
           (roRequest.m_uiPool <= kLastPool || roRequest.m_uiPool == BrdgSurfaceRequest::kPoolNone);
}

// The host-access range a descriptor asks for lies wholly inside one
// allocation of the session.
MBOOL HostRangeOwned(CoreSession* poSession, const BrdgSurfDesc& roDesc) {
    MmSurfaceLayout oLayout;
    // The length is worked out from the format and dimensions in the descriptor rather than taken
    // from the caller. A descriptor the layout refuses has no range to compare, so it fails here.
    if (!oLayout.Init(poSession->m_poDevice, roDesc.m_eFormat, 0, roDesc.m_eMode, roDesc.m_uiWidth, roDesc.m_uiHeight,
                      roDesc.m_uiDepth, roDesc.m_eLevel, roDesc.m_uiHighNibble, roDesc.Options().m_auiWord[11]))
        return MFALSE;
    const MUINT64 ullStart = roDesc.m_uiLocationBase;
    const MUINT64 ullEnd = ullStart + oLayout.m_uiSize;
    const CoreList<MmAllocation>& roList = poSession->m_oAllocations;
    if (roList.m_poSentinel == nullptr) return MFALSE;
    // The list is circular: the walk starts after the sentinel and ends on meeting it again, so an
    // empty list runs the body zero times.
    for (const CoreListNode* poNode = roList.m_poSentinel->m_poNext; poNode != roList.m_poSentinel;
         poNode = poNode->m_poNext) {
        const MmAllocation* poAllocation = static_cast<const MmAllocation*>(poNode->m_pvItem);
        if (poAllocation == nullptr || poAllocation->m_poBlock == nullptr) continue;
        const MUINT64 ullGpu = poAllocation->m_poBlock->m_uiGpu;
        // Both ends must fit the same allocation. With one at 0x1000 of size 0x1000, the range
        // 0x1800 to 0x2000 passes and 0x1800 to 0x2001 does not, even if another allocation begins
        // at 0x2000.
        if (ullGpu <= ullStart && ullEnd <= ullGpu + poAllocation->m_uiSize) return MTRUE;
    }
    return MFALSE;
}

// ---- handlers: each takes the call and its record, read and size-checked
// by the dispatcher; a handler that answers kCopyOut has the record copied
// back, and the row's undo runs when that copy fails.

Reply GetInternalBuffer(const Call& c, KmRecHandle& r) {
    r.m_uiResult = c.poRequester->GetInternalBuffer(c.SessionId(), r.m_uiValue);
    return Reply::kCopyOut;
}

Reply GetBmBufferAddr(const Call& c, KmRecBmBufferAddr& r) {
    c.poRequester->GetBmBufferAddr(c.SessionId(), &r.m_oBuffer, nullptr, r.m_uiWanted);
    return r.m_oBuffer.m_poBuffer != 0 ? Reply::kCopyOut : Reply::kRefused;  // no buffer: nothing was taken
}
// The caller cannot learn the buffer's id: give it back.
void UndoBmBuffer(const Call& c, KmRecBmBufferAddr& r) { c.poRequester->ReleaseBmBuffer(&r.m_oBuffer, nullptr); }

Reply CreateSurface(const Call& c, KmRecCreateSurface& r) {
    if (!SurfaceRequestValid(r.m_oRequest)) return Refuse("CreateSurface", "request type or pool out of range");
    // Clears the handle the caller sent, so that its bytes cannot come back as if they were part
    // of the answer.
    MemFill(&r.m_oHandle, 0, sizeof r.m_oHandle);
    if (c.poRequester->RequestSurfaceCreation(c.SessionId(), &r.m_oDesc, &r.m_oRequest, &r.m_oHandle) == 0) {
        LogPrintf(LOG_LEVEL_ERROR, "r7v: CreateSurface Failed !m_poBrdgDirectRequester->RequestSurfaceCreation() !!\n");
        return Reply::kRefused;
    }
    return Reply::kCopyOut;
}
// The caller never learns the surface's id: it would stay until the session closes.
void UndoCreateSurface(const Call& c, KmRecCreateSurface& r) {
    c.poRequester->DestroySurface(c.SessionId(), r.m_oHandle.m_uiSurface);
}

Reply DestroySurface(const Call& c, KmRecHandle& r) {
    MmAllocation* poAllocation = OwnedSurface(c, r.m_uiValue);
    // A queued entry still waits on a counter in this memory. Destroying the surface now would
    // leave the queue with a pointer into released storage, so the request is refused while such
    // an entry exists.
    if (poAllocation == nullptr || IsDosSyncTarget(c.poDevice->Core(), poAllocation)) {
        LogPrintf(LOG_LEVEL_ERROR, "The surface destroyed failed\n");
        return Reply::kRefused;
    }
    c.poRequester->DestroySurface(c.SessionId(), r.m_uiValue);
    return Reply::kDone;
}

Reply StartHostAccess(const Call& c, KmRecHandle& r) {
    // The requester's StartHostAccess and EndHostAccess are given no session id, so these two
    // handlers have to settle ownership before calling them.
    if (OwnedSurface(c, r.m_uiValue) == nullptr) return Refuse("StartHostAccess", "not a surface of the session");
    r.m_uiResult = 0;
    c.poRequester->StartHostAccess(r.m_uiValue, &r.m_uiResult);
    return Reply::kCopyOut;
}

Reply StartHostAccessNoSurf(const Call& c, KmRecHostAccessNoSurf& r) {
    if (!HostRangeOwned(c.Session(), r.m_oDesc))
        return Refuse("StartHostAccessNoSurf", "the range is not an allocation of the session");
    // Both fields arrive with the caller's values. They are cleared because UndoHostAccessNoSurf
    // takes a nonzero m_uiHostAccess for an access that was really started.
    r.m_uiOffset = r.m_uiHostAccess = 0;
    c.poRequester->StartHostAccessNoSurf(c.SessionId(), &r.m_oDesc, &r.m_uiOffset, &r.m_uiHostAccess);
    return Reply::kCopyOut;
}
void UndoHostAccessNoSurf(const Call& c, KmRecHostAccessNoSurf& r) {
    if (r.m_uiHostAccess != 0) c.poRequester->EndHostAccessNoSurf(c.SessionId(), r.m_uiHostAccess);
}

Reply EndHostAccess(const Call& c, KmRecHandle& r) {
    MmAllocation* poAllocation = OwnedSurface(c, r.m_uiValue);
    if (poAllocation == nullptr) return Refuse("EndHostAccess", "not a surface of the session");
    // A lock count of 0 means there is no access to end; going on would unbalance the count of
    // starts and ends.
    if (poAllocation->m_uiLockCount == 0) return Refuse("EndHostAccess", "the surface is not locked");
    c.poRequester->EndHostAccess(r.m_uiValue);
    return Reply::kCopyOut;
}

Reply EndHostAccessNoSurf(const Call& c, KmRecHandle& r) {
    // This id names a host access, not a surface, so it is looked up under its own handle kind.
    if (c.poRequester->Owned(c.SessionId(), r.m_uiValue, BRDG_HANDLE_HOST_ACCESS) == nullptr)
        return Refuse("EndHostAccessNoSurf", "not a host access of the session");
    c.poRequester->EndHostAccessNoSurf(c.SessionId(), r.m_uiValue);
    return Reply::kCopyOut;
}

Reply GetExaHeapSize(const Call& c, KmRecHandle& r) {
    r.m_uiValue = c.poRequester->GetExaHeapSize(c.SessionId());
    return Reply::kCopyOut;
}

Reply GetDrawingBuffer(const Call& c, KmRecDrawingBuffer& r) {
    c.poRequester->GetDrawingBuffer(c.SessionId(), &r.m_uiOffset, &r.m_uiSurface, &r.m_uiLocation);
    if (r.m_uiOffset != 0) return Reply::kCopyOut;
    // A zero offset is a failure, yet a surface id may be set by then. It is destroyed here
    // because a refusal never reaches the undo, which runs only after a failed copy back.
    if (r.m_uiSurface != 0) c.poRequester->DestroySurface(c.SessionId(), r.m_uiSurface);
    return Reply::kRefused;
}
void UndoDrawingBuffer(const Call& c, KmRecDrawingBuffer& r) {
    c.poRequester->DestroySurface(c.SessionId(), r.m_uiSurface);
}

// Every check of a submission, before anything is touched.
MBOOL ExecuteDmaValid(const Call& c, const KmRecExecuteDma& r) {
    const BmBuffer& roBuffer = r.m_oBuffer;
    // Despite its prefix, m_poBuffer carries an id, not a pointer, and has to go through
    // OwnedBuffer. A buffer with m_uiInUse at 0 has not been handed out, so it cannot be
    // submitted.
    MmBuffer* poBuffer = OwnedBuffer(c, roBuffer.m_poBuffer);
    if (poBuffer == nullptr || poBuffer->m_uiInUse == 0) return Reject("ExecuteDma", "not a buffer the session holds");
    if (r.m_uiCommandBytes > poBuffer->m_uiSize) return Reject("ExecuteDma", "more commands than the buffer holds");
    const BrdgChunkList& roChunks = r.m_oChunks;
    // The count comes from the caller and bounds the loop over m_aoChunks below, so it is limited
    // before that loop runs.
    if (roChunks.m_uiCount > BrdgChunkList::kMaxChunks) return Reject("ExecuteDma", "too many chunks");
    if (!roBuffer.m_bDrawOnSync) {
        // Keeps the unsigned subtraction below from wrapping: with 4 bytes of commands, 4 - 8
        // would become a huge limit that any start passes. With 64 bytes the highest accepted
        // start is 56. When there are no chunks the loop does not run, so a short buffer is
        // accepted.
        if (roChunks.m_uiCount != 0 && r.m_uiCommandBytes < 8) return Reject("ExecuteDma", "chunks of an empty buffer");
        for (MUINT32 i = 0; i < roChunks.m_uiCount; ++i)
            if (roChunks.m_aoChunks[i].m_uiStart > r.m_uiCommandBytes - 8 ||
                roChunks.m_aoChunks[i].m_uiStart > roChunks.m_aoChunks[i].m_uiEnd)
                return Reject("ExecuteDma", "a chunk outside the commands");
        return MTRUE;
    }
    const MUINT32 m = roBuffer.m_ucMonitor, b = roBuffer.m_ucDosBuffer;
    CoreDevice* poCore = c.poDevice->Core();
    // Both numbers index arrays in the next check, so they are tested first, together with the
    // board record those arrays live in.
    if (m >= kDosMonitors || b >= kDosBuffers || poCore == nullptr)
        return Reject("ExecuteDma", "draw-on-sync monitor or buffer out of range");
    // Session() is not null here, so a buffer with no owner is refused along with one that belongs
    // to another session.
    if (poCore->m_aoMonitor[m].m_apoDosOwner[b] != c.Session())
        return Reject("ExecuteDma", "draw-on-sync buffer of another session");
    // Zero means that no sync target was given, which is accepted. Otherwise the surface must have
    // a CPU address and room for one 32-bit word.
    if (roBuffer.m_poSyncTarget != 0) {
        MmAllocation* poTarget = OwnedSurface(c, roBuffer.m_poSyncTarget);
        if (poTarget == nullptr || poTarget->m_poBlock == nullptr || poTarget->m_poBlock->m_pvCpu == nullptr ||
            poTarget->m_uiSize < sizeof(MUINT32))
            return Reject("ExecuteDma", "sync target is not a surface of the session");
    }
    return MTRUE;
}

Reply ExecuteDma(const Call& c, KmRecExecuteDma& r) {
    if (!ExecuteDmaValid(c, r)) return Reply::kRefused;
    c.poRequester->ExecuteDma(c.SessionId(), &r.m_oBuffer, nullptr, r.m_uiCommandBytes, r.m_uiNextSize, &r.m_oChunks);
    return Reply::kCopyOut;
}
void UndoExecuteDma(const Call& c, KmRecExecuteDma& r) {
    // The submission itself is not taken back. What is released is the buffer the record names
    // after the run, which the caller never got to see; zero means there is none.
    if (r.m_oBuffer.m_poBuffer != 0) c.poRequester->ReleaseBmBuffer(&r.m_oBuffer, nullptr);
}

// Mode 1 (allocate) answers the buffer's index; the other modes copy nothing back.
Reply DrawOnSyncBuffer(const Call& c, KmRecDrawOnSync& r) {
    const MUINT32 m = r.m_uiMonitor;
    switch (r.m_uiMode) {
    case 1:
        if (m >= kDosMonitors) return Refuse("DrawOnSyncBuffer", "monitor out of range");
        // The index is copied back whatever it is, so a caller has to compare it with kDosNone
        // before using it.
        r.m_uiIndex = c.poRequester->AllocDOSBuffer(c.SessionId(), m);
        return Reply::kCopyOut;
    case 2:
        if (m >= kDosMonitors || r.m_uiIndex >= kDosBuffers) return Refuse("DrawOnSyncBuffer", "buffer out of range");
        c.poRequester->FreeDOSBuffer(c.SessionId(), m, r.m_uiIndex);
        return Reply::kDone;
    case 3:
        if (m >= kDosMonitors) return Refuse("DrawOnSyncBuffer", "monitor out of range");
        c.poRequester->FlushDOSBuffers(c.SessionId(), m);
        return Reply::kDone;
    case 4:
        // Flushes each monitor in turn and ignores m_uiMonitor, which is why this mode has no
        // range check.
        for (MUINT32 i = 0; i < kDosMonitors; ++i) c.poRequester->FlushDOSBuffers(c.SessionId(), i);
        return Reply::kDone;
    default: return Refuse("DrawOnSyncBuffer", "unknown mode");
    }
}
void UndoDrawOnSync(const Call& c, KmRecDrawOnSync& r) {
    // Mode 1 is the one mode that answers kCopyOut, so the index here comes from AllocDOSBuffer
    // and the monitor has passed its range check. kDosNone leaves nothing to free.
    if (r.m_uiIndex != kDosNone) c.poRequester->FreeDOSBuffer(c.SessionId(), r.m_uiMonitor, r.m_uiIndex);
}

Reply SetCommandBufferSize(const Call& c, KmRecHandle& r) {
    return c.poRequester->SetCommandBufferSize(c.SessionId(), r.m_uiValue) ? Reply::kDone : Reply::kRefused;
}

Reply ReleaseBmBuffer(const Call& c, KmRecReleaseBmBuffer& r) {
    MmBuffer* poBuffer = OwnedBuffer(c, r.m_oBuffer.m_poBuffer);
    // The in-use test stops a second release: after the first one the id may still belong to the
    // session, but the buffer is no longer held.
    if (poBuffer == nullptr || poBuffer->m_uiInUse == 0)
        return Refuse("ReleaseBmBuffer", "not a buffer the session holds");
    c.poRequester->ReleaseBmBuffer(&r.m_oBuffer, nullptr);
    return Reply::kCopyOut;
}

// ---- requests without a sized record

struct NoRecord {};

// The count of command buffers, a bare word, is read only when a session is
// to be opened: a client that has one is answered at once.
Reply OpenSession(const Call& c, NoRecord&) {
    // The device-wide session has to exist first, so a client's request 11 is refused until
    // request 20 has succeeded on the board.
    if (c.poDevice->m_uiDeviceSession == 0) return Reply::kRefused;
    if (c.poClient->m_uiSession != 0) return Reply::kDone;
    MUINT32 uiCount = 0;
    if (!KmCopyFromUser(&uiCount, c.pvUser, sizeof uiCount)) return Reply::kRefused;
    // Counts 1 to 32 pass. Zero is refused for clients, although SetDeviceInitialized opens the
    // device's own session with a count of 0.
    if (uiCount < 1 || uiCount > kMaxSessionBuffers) return Reply::kRefused;
    const MUINT32 uiSession = c.poRequester->OpenOwnedSession(c.poClient->m_uiOwner, uiCount);
    if (uiSession == 0) return Reply::kRefused;
    // Stored only on success, so a failed open leaves the id at 0 and the client may try again.
    c.poClient->m_uiSession = uiSession;
    return Reply::kDone;
}

Reply SetDeviceInitialized(const Call& c, NoRecord&) {
    // Later calls find the id set and just answer done; after a failure it stays 0 and the next
    // call tries again. The session is opened for the device's owner value, not the client's, and
    // outlives the client that asked: KmDetach closes it.
    if (c.poDevice->m_uiDeviceSession == 0)
        c.poDevice->m_uiDeviceSession = c.poRequester->OpenOwnedSession(c.poDevice->m_uiOwner, 0);
    return c.poDevice->m_uiDeviceSession != 0 ? Reply::kDone : Reply::kRefused;
}
Reply Kick(const Call& c, NoRecord&) {
    // m_poOs needs no test: KmAttach creates the requester after the services, and the dispatcher
    // has refused a device without a requester.
    c.poDevice->m_poOs->WriteRegister32(kKickRegister, 1);
    return Reply::kDone;
}
Reply ClearControl(const Call& c, NoRecord&) {
    c.poDevice->m_poOs->WriteRegister32(kEngineControlRegister, 0);
    return Reply::kDone;
}

// The answers that are one word.
Reply InterruptAvailable(const Call& c, MUINT32& uiWord) {
    uiWord = c.poRequester->IsInterruptAvailable(c.SessionId());
    return Reply::kCopyOut;
}
Reply MemConfig(const Call& c, MUINT32& uiWord) {
    uiWord = c.poRequester->GetMemConfig();
    return Reply::kCopyOut;
}
Reply DeviceInitialized(const Call& c, MUINT32& uiWord) {
    // Answers 1 or 0 and keeps the session id itself from the caller.
    uiWord = c.poDevice->m_uiDeviceSession != 0 ? 1 : 0;
    return Reply::kCopyOut;
}
Reply VirtualMachine(const Call&, MUINT32& uiWord) {
    uiWord = KernelClientUseVM();
    return Reply::kCopyOut;
}

// ---- the table

// How a request's record crosses: a sized record whose first field is its
// own size, a bare word the core writes, or nothing the dispatcher copies.
enum class Form : MUINT8 { kNone, kSized, kWordOut };

struct Row {
    MUINT32 uiNumber;
    const char* pszName;
    Form eForm;
    MUINT32 uiBytes;      // what the core copies in (and back), 0 for none
    MBOOL bNeedsSession;  // a client session must be open
    MBOOL bCopiesOut;     // the answer may be copied back to the caller
    MBOOL bEarly;         // answered before the shim's words are looked at
    // Null marks a number without a handler, which KmDispatchRequest refuses.
    Reply (*pfnRun)(const Call& c, void* pvRecord);
    void (*pfnUndo)(const Call& c, void* pvRecord);  // after a failed copy back
};

// Gives typed handlers one common signature for the table. The cast holds because Sized takes
// uiBytes from the same R, so the buffer is as large as the type the handler sees.
template <class R, Reply (*F)(const Call&, R&)>
Reply Run(const Call& c, void* pv) {
    return F(c, *static_cast<R*>(pv));
}
template <class R, void (*U)(const Call&, R&)>
void Undo(const Call& c, void* pv) {
    U(c, *static_cast<R*>(pv));
}

// This kCopyOut is the row's permission to copy back; the answer of a handler is the scoped
// Reply::kCopyOut. A row needs the first for the second to succeed.
constexpr MBOOL kSession = MTRUE, kNoSession = MFALSE, kCopyOut = MTRUE, kNoCopyOut = MFALSE, kEarly = MTRUE;

template <class R, Reply (*F)(const Call&, R&)>
constexpr Row Sized(MUINT32 n, const char* name, MBOOL session, MBOOL copiesOut,
                    void (*undo)(const Call&, void*) = nullptr) {
    return Row{n, name, Form::kSized, sizeof(R), session, copiesOut, MFALSE, &Run<R, F>, undo};
}
// The dispatcher copies nothing for these rows. A handler that wants input reads pvUser itself, as
// OpenSession does.
template <Reply (*F)(const Call&, NoRecord&)>
constexpr Row Bare(MUINT32 n, const char* name, MBOOL session) {
    return Row{n, name, Form::kNone, 0, session, MFALSE, MFALSE, &Run<NoRecord, F>, nullptr};
}
// Nothing is read from the caller, and no undo is set because these handlers take nothing that
// would have to be given back.
template <Reply (*F)(const Call&, MUINT32&)>
constexpr Row Word(MUINT32 n, const char* name, MBOOL session, MBOOL early = MFALSE) {
    return Row{n, name, Form::kWordOut, sizeof(MUINT32), session, MTRUE, early, &Run<MUINT32, F>, nullptr};
}
// Holds the place of an unassigned number, here 0x0A, so that later rows keep their index.
constexpr Row Unused(MUINT32 n) { return Row{n, "", Form::kNone, 0, MFALSE, MFALSE, MFALSE, nullptr, nullptr}; }

// Indexed directly by request number. A new request goes at the position of its number, and the
// asserts below stop the build if order, count or record size disagree with the protocol.
constexpr Row kRows[] = {
    Sized<KmRecHandle, GetInternalBuffer>(KM_REQ_GetInternalBuffer, "GetInternalBuffer", kSession, kCopyOut),
    Sized<KmRecBmBufferAddr, GetBmBufferAddr>(KM_REQ_GetBmBufferAddr, "GetBmBufferAddr", kSession, kCopyOut,
                                              &Undo<KmRecBmBufferAddr, UndoBmBuffer>),
    Sized<KmRecCreateSurface, CreateSurface>(KM_REQ_CreateSurface, "CreateSurface", kSession, kCopyOut,
                                             &Undo<KmRecCreateSurface, UndoCreateSurface>),
    Sized<KmRecHandle, DestroySurface>(KM_REQ_DestroySurface, "DestroySurface", kSession, kNoCopyOut),
    Sized<KmRecHandle, StartHostAccess>(KM_REQ_StartHostAccess, "StartHostAccess", kSession, kCopyOut),
    Sized<KmRecHostAccessNoSurf, StartHostAccessNoSurf>(KM_REQ_StartHostAccessNoSurf, "StartHostAccessNoSurf", kSession,
                                                        kCopyOut, &Undo<KmRecHostAccessNoSurf, UndoHostAccessNoSurf>),
    Sized<KmRecHandle, EndHostAccess>(KM_REQ_EndHostAccess, "EndHostAccess", kSession, kCopyOut),
    Sized<KmRecHandle, EndHostAccessNoSurf>(KM_REQ_EndHostAccessNoSurf, "EndHostAccessNoSurf", kSession, kCopyOut),
    Sized<KmRecHandle, GetExaHeapSize>(KM_REQ_GetExaHeapSize, "GetExaHeapSize", kSession, kCopyOut),
    Sized<KmRecDrawingBuffer, GetDrawingBuffer>(KM_REQ_GetDrawingBuffer, "GetDrawingBuffer", kSession, kCopyOut,
                                                &Undo<KmRecDrawingBuffer, UndoDrawingBuffer>),
    Unused(0x0A),
    Bare<OpenSession>(KM_REQ_OpenSession, "OpenSession", kNoSession),
    Sized<KmRecExecuteDma, ExecuteDma>(KM_REQ_ExecuteDma, "ExecuteDma", kSession, kCopyOut,
                                       &Undo<KmRecExecuteDma, UndoExecuteDma>),
    Sized<KmRecDrawOnSync, DrawOnSyncBuffer>(KM_REQ_DrawOnSyncBuffer, "DrawOnSyncBuffer", kSession, kCopyOut,
                                             &Undo<KmRecDrawOnSync, UndoDrawOnSync>),
    Bare<Kick>(KM_REQ_KickEngine, "KickEngine", kNoSession),
    Bare<ClearControl>(KM_REQ_ClearEngineControl, "ClearEngineControl", kNoSession),
    Sized<KmRecHandle, SetCommandBufferSize>(KM_REQ_SetCommandBufferSize, "SetCommandBufferSize", kSession, kNoCopyOut),
    Word<InterruptAvailable>(KM_REQ_IsInterruptAvailable, "IsInterruptAvailable", kSession),
    Sized<KmRecReleaseBmBuffer, ReleaseBmBuffer>(KM_REQ_ReleaseBmBuffer, "ReleaseBmBuffer", kSession, kCopyOut),
    Word<MemConfig>(KM_REQ_GetMemConfig, "GetMemConfig", kNoSession, kEarly),
    Bare<SetDeviceInitialized>(KM_REQ_SetDeviceInitialized, "SetDeviceInitialized", kNoSession),
    Word<DeviceInitialized>(KM_REQ_IsDeviceInitialized, "IsDeviceInitialized", kNoSession),
    Word<VirtualMachine>(KM_REQ_IsVirtualMachine, "IsVirtualMachine", kNoSession, kEarly),
};
constexpr MUINT32 kRowCount = sizeof kRows / sizeof kRows[0];
static_assert(kRowCount == KM_REQ_IsVirtualMachine + 1);

constexpr MBOOL RowsInOrder() {
    for (MUINT32 i = 0; i < kRowCount; ++i)
        if (kRows[i].uiNumber != i) return MFALSE;
    return MTRUE;
}
static_assert(RowsInOrder(), "row i is request i");

// What the core copies of each request is no larger than the request word
// says, so that a caller sized by the word is never over-read.
#define KM_X(nr, name, dir, size)                                                                                \
    static_assert(nr >= kRowCount || kRows[nr].uiBytes <= size, "the core reads past the request word: " #name); \
    static_assert(nr >= kRowCount || kRows[nr].eForm != Form::kSized || kRows[nr].uiBytes == size,               \
                  "a sized record is the request word's size: " #name);
// Expands to both asserts for each protocol request. The test against kRowCount comes first so
// that kRows[nr] is not evaluated for numbers past the table, where it would be no constant
// expression.
KM_REQUESTS(KM_X)
#undef KM_X

// The largest record kept on the stack; larger ones live in the allocator,
// not on the small kernel stack.
constexpr MUINT32 kStackRecordBytes = 64;

// Reads the record with its size check, runs the handler, copies the answer
// back and undoes the work when that copy fails.
MINT32 RunWithRecord(const Row& roRow, const Call& c, void* pvRecord) {
    // The record may be uninitialised stack memory, and a kWordOut row reads nothing into it, so
    // the fill gives it a defined value before the handler runs.
    MemFill(pvRecord, 0, roRow.uiBytes);
    if (roRow.eForm == Form::kSized) {
        // Copied in once. The handler's checks stay valid because they read this copy, while the
        // caller could change its own memory during the request.
        if (!KmCopyFromUser(pvRecord, c.pvUser, roRow.uiBytes)) return -1;
        // The first 8 bytes hold the size the caller believes in. If its struct has 40 bytes and
        // the row says 48, the request ends here, before fields are read at the wrong offsets.
        if (*static_cast<const MUINT64*>(pvRecord) != roRow.uiBytes) {
            LogPrintf(LOG_LEVEL_ERROR, "r7v: %s Failed: struct size differ !!\n", roRow.pszName);
            return -1;
        }
    }
    switch (roRow.pfnRun(c, pvRecord)) {
    case Reply::kRefused: return -1;
    case Reply::kDone: return 0;
    case Reply::kCopyOut:
        // The row has to allow a copy back. This exit does not run the undo, so a handler that
        // answers kCopyOut needs the flag set in its row.
        if (!roRow.bCopiesOut) return -1;
        break;
    }
    if (KmCopyToUser(c.pvUser, pvRecord, roRow.uiBytes)) return 0;
    if (roRow.pfnUndo != nullptr) roRow.pfnUndo(c, pvRecord);
    return -1;
}

MINT32 RunRow(const Row& roRow, const Call& c) {
    // Aligned to 8 because the size check reads the start of the record as a 64-bit value and the
    // handlers cast it to their record types.
    alignas(8) MUINT8 aucSmall[kStackRecordBytes];
    // A record of exactly 64 bytes still fits the stack buffer; a larger one is allocated. Rows
    // with 0 bytes get the stack buffer too, so pvRecord is null only when an allocation fails.
    void* pvRecord = roRow.uiBytes > kStackRecordBytes ? g_poAllocator->Alloc(roRow.uiBytes) : aucSmall;
    if (pvRecord == nullptr) return -1;
    const MINT32 iResult = RunWithRecord(roRow, c, pvRecord);
    // The one place that frees the record, which lets RunWithRecord return early from each of its
    // checks.
    if (pvRecord != aucSmall) g_poAllocator->Free(pvRecord);
    return iResult;
}

}  // namespace

MINT32 KmDispatchRequest(KmDevice* poDevice, KmClient* poClient, MUINT32 uiNumber, void* pvUser, MUINT64 ullWord1,
                         MUINT64 ullWord2) {
    if (uiNumber >= kRowCount) return -1;  // 0x80 and up are the shim's own requests
    // The client must belong to the device it is used with, since its session id has meaning only
    // for that device's requester. A null requester means the board is not attached.
    if (poDevice == nullptr || poClient == nullptr || poClient->m_poDevice != poDevice ||
        poDevice->m_poRequester == nullptr)
        return -1;
    const Row& roRow = kRows[uiNumber];
    if (roRow.pfnRun == nullptr) return -1;
    // One nonzero word is enough to pass. GetMemConfig and IsVirtualMachine are marked early and
    // are answered even when both are zero.
    if (!roRow.bEarly && ullWord1 == 0 && ullWord2 == 0) return -1;
    const Call oCall{poDevice, poClient, poDevice->m_poRequester, pvUser};
    // Tests the session found by lookup and not just the id, so an id that no longer leads to a
    // session is refused before a handler could use it.
    if (roRow.bNeedsSession && oCall.Session() == nullptr) return -1;
    return RunRow(roRow, oCall);
}

extern "C" int KmIoctl(KmClient* poClient, MUINT32 uiNumber, void* pvUser, MUINT64 ullWord1, MUINT64 ullWord2) {
    // Tested here because the next line already reads the client's device; a null device is left
    // to KmDispatchRequest.
    if (poClient == nullptr) return -1;
    return KmDispatchRequest(poClient->m_poDevice, poClient, uiNumber, pvUser, ullWord1, ullWord2);
}
