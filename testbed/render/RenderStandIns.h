// Stand-ins around the render core's writers: services that keep command
// buffers in process memory and record what they are asked, services that
// pass everything to real services and keep a copy of every submission, and
// an upload ring whose state a test sets.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Linux/lib/services/IServices.h"
#include "WDDM/RsEngine.h"
#include "testbed/render/StreamDecoder.h"

namespace tb::render {

// Services without a board: one command buffer and two lists in memory,
// handed back after every Render; escapes answered as the writers expect.
class FakeServices : public IServices {
public:
    // Memory-space bases the escape for them reports (spaces 3, 6, 4, 5).
    static constexpr std::uint32_t kSpaceBase[4] = {0x03000000, 0x06000000, 0x04000000, 0x05000000};
    // GetDrawingBufferLocation below reports exactly this pair, so a test can recognise a dword it
    // finds in a stream as the offset or the flags the services gave out.
    static constexpr std::uint32_t kEndWordOffset = 0x00ABC000, kEndWordFlags = 2;

    // The defaults give a 65536-byte buffer, which is 16384 dwords with the header counted, and 64
    // entries in each list. Smaller values let a test bring a writer to the end of its room after
    // a few packets. The three fields of the same names stay open to change afterwards, for the
    // next context.
    explicit FakeServices(std::uint32_t bufferBytes = 0x10000, std::uint32_t allocationEntries = 64,
                          std::uint32_t patchEntries = 64);
    ~FakeServices() override;

    // What the services were asked.
    std::vector<CapturedBuffer> submitted;
    // The words here start at the header, whereas CapturedBuffer::words starts at the first
    // command dword. With the 8-byte header, dword i of a CapturedBuffer is dword i + 2 here, so a
    // position taken from one record must be shifted before it is used on the other.
    struct RawSubmission {
        MHANDLE context = nullptr;
        std::vector<std::uint32_t> words;  // from the header on
        std::vector<AllocationList> allocations;
        std::vector<PatchAllocationList> patches;
        std::vector<MHANDLE> broadcast;
    };
    std::vector<RawSubmission> raw;
    // kicks and syncDestroyed go up in KickEngine and Reserved2 below. Those methods never set
    // them back, so a test that looks at one step has to compare with the count before that step.
    std::uint32_t contextsCreated = 0, contextsDestroyed = 0, kicks = 0, syncDestroyed = 0;
    std::vector<std::uint32_t> escapes;  // codes in order
    std::vector<std::vector<std::uint32_t>> escapeData;
    std::uint32_t presents = 0;
    MHANDLE lastPresentSource = nullptr, lastPresentDestination = nullptr;
    MUINT32 lastPresentCount = 0;

    // Switches a test turns.
    bool failSizesEscape = false;
    bool failSpaceEscape = false;
    bool failContext = false;
    bool renderResult = true;
    // Reserved1 hands this out as it stands, null until a test sets it. Reserved2 only counts its
    // calls and leaves the handle alone, so the same value is still handed out afterwards.
    MHANDLE syncObject = nullptr;
    // Sizes the next context gets (escape 4111 changes them).
    std::uint32_t bufferBytes, allocationEntries, patchEntries;

    // No memory is managed here: the call returns 5 and leaves the handle and the info records
    // untouched, so a caller must not use them afterwards. The Deallocate, SetPriority and
    // QueryResidency overloads below likewise do nothing and answer MFALSE.
    MResult Allocate(void*, MUINT32, MHANDLE&, MUINT32, AllocationInfo*, MHANDLE*) override { return 5; }
    MBOOL Deallocate(MHANDLE) override { return MFALSE; }
    MBOOL Deallocate(MUINT32, MHANDLE*) override { return MFALSE; }
    MBOOL SetPriority(MHANDLE, MUINT32) override { return MFALSE; }
    MBOOL SetPriority(MUINT32, MHANDLE*, MUINT32*) override { return MFALSE; }
    MBOOL QueryResidency(MHANDLE, ResidencyStatus*) override { return MFALSE; }
    MBOOL QueryResidency(MUINT32, MHANDLE*, ResidencyStatus*) override { return MFALSE; }
    MResult SetDisplayMode(MHANDLE, MUINT32) override { return 0; }
    MBOOL SetDisplayPrivateDriverFormat(MUINT32, MUINT32) override { return MFALSE; }
    PRESENT_RESULT Present(MHANDLE s, MHANDLE d, MHANDLE, MUINT32, MHANDLE*) override;
    PRESENT_RESULT Present(MHANDLE s, MHANDLE d, MHANDLE, MRECT32*, MUINT32 n, MUINT32, MUINT32, MHANDLE*) override;
    // The buffer, both lists and their sizes are passed by reference, so a writer must go on with
    // the values it finds there after the call and not with pointers it saved before. The length
    // and the two counts are passed by value and say how much of the current buffer and lists is
    // in use.
    MBOOL Render(MUINT32 uiCommandLength, MUINT32, MUINT32 uiAllocationCount, MUINT32 uiPatchCount,
                 void*& pvCommandBuffer, MUINT32& uiCommandBufferSize, AllocationList*& poAllocationList,
                 MUINT32& uiAllocationCapacity, PatchAllocationList*& poPatchList, MUINT32& uiPatchCapacity,
                 MHANDLE hContext, MUINT32*, MUINT32 uiBroadcastCount, MHANDLE* phBroadcast) override;
    // Nothing is mapped: the handle and the data pointer stay as the caller left them, so code
    // that writes through the pointer after a lock cannot be run on these services.
    MLOCK_RESULT Lock(MHANDLE&, MUINT32, void*&, LockFlags, MUINT32, const MUINT32*) override { return 0; }
    MBOOL Unlock(MUINT32, MHANDLE*) override { return MFALSE; }
    MBOOL Escape(MUINT32 uiCode, MUINT32 uiSize, void* pvData, MUINT32, void*) override;
    MHANDLE CreateOverlay(MUINT32, MHANDLE, MRECT32, MRECT32, void*, MUINT32) override { return nullptr; }
    MResult UpdateOverlay(MHANDLE, MHANDLE, MRECT32, MRECT32, void*, MUINT32) override { return 0; }
    MResult FlipOverlay(MHANDLE, MHANDLE, void*, MUINT32) override { return 0; }
    MBOOL DestroyOverlay(MHANDLE) override { return MFALSE; }
    // The outputs are the same set of references that Render takes, so a writer can keep one set
    // of variables, fill it here and pass it on to each Render.
    MHANDLE AcquireCommandBuffers(MUINT32, MUINT32, MUINT32, MUINT32, void*& pvCommandBuffer,
                                  MUINT32& uiCommandBufferSize, AllocationList*& poAllocationList,
                                  MUINT32& uiAllocationCapacity, PatchAllocationList*& poPatchList,
                                  MUINT32& uiPatchCapacity) override;
    MBOOL ReleaseCommandBuffers(MHANDLE hContext) override;
    MHANDLE Reserved1() override { return syncObject; }
    MHANDLE CreateSemaphore(MUINT32, MUINT32) override { return nullptr; }
    MBOOL Reserved2() override {
        ++syncDestroyed;
        return MTRUE;
    }
    // Waits ('W') and signals ('S') in order, with the first handle.
    std::vector<std::pair<char, MHANDLE>> syncLog;
    // Both synchronization calls give this answer after they have logged, so a refused wait or
    // signal still leaves its entry in syncLog. Refusal is the default.
    bool syncResult = false;
    MBOOL WaitForSynchronizationObject(MHANDLE, MUINT32 n, MHANDLE* h) override {
        // Only the first handle is kept. An empty or null array is logged with a null handle
        // instead of being skipped, so the log has one entry per call: two waits and then a signal
        // read W, W, S whatever handles they named.
        syncLog.emplace_back('W', n != 0 && h != nullptr ? h[0] : nullptr);
        return syncResult ? MTRUE : MFALSE;
    }
    MBOOL SignalSynchronizationObject(MHANDLE, MUINT32 n, MHANDLE* h, MBOOL) override {
        syncLog.emplace_back('S', n != 0 && h != nullptr ? h[0] : nullptr);
        return syncResult ? MTRUE : MFALSE;
    }
    MBOOL SetAsyncCallbacks(MBOOL) override { return MFALSE; }
    MBOOL SetDrawOnSync(MINT32, MUINT8, MUINT32) override { return MFALSE; }
    MUINT32 FlushDOSBuffers(MUINT32) override { return 0; }
    void GetDrawingBufferLocation(MUINT32& uiOffset, MUINT32& uiFlags) override {
        uiOffset = kEndWordOffset;
        uiFlags = kEndWordFlags;
    }
    // No tag is ever outstanding here: the wait returns at once with 0 and the pending query below
    // says no. A writer's handling of a tag that is still pending is therefore not reached through
    // these two calls.
    MUINT32 WaitForTag(MUINT32, MUINT32, MUINT32) override { return 0; }
    MBOOL IsTagPending(MUINT32, MUINT32, MUINT32) override { return MFALSE; }
    void KickEngine() override { ++kicks; }
    void ClearEngineControl() override {}
    MUINT32 GetMemConfig() override { return 0x100001; }
    // A board is present and the machine is not virtual, whatever the test does. Branches that
    // need the opposite answer cannot be reached with this class as it stands.
    MBOOL IsBoardPresent() override { return MTRUE; }
    MBOOL IsVirtualMachine() override { return MFALSE; }
    void SetCurrentDevice(MUINT32) override {}
    MUINT32 DumpAllocationLog() override { return 0; }

    // The buffer in the writer's hands now.
    std::uint32_t* Buffer() const { return buffer_.empty() ? nullptr : const_cast<std::uint32_t*>(buffer_.data()); }

private:
    // Buffer() returns a pointer into this vector, or null while it is empty. Resizing or
    // replacing the vector makes pointers taken earlier stale, so a test should ask again after a
    // call that may hand out a new buffer.
    std::vector<std::uint32_t> buffer_;
    std::vector<AllocationList> allocations_;
    std::vector<PatchAllocationList> patches_;
    MHANDLE context_ = nullptr;
};

// Real services with a copy of every submission kept.
class CapturingServices : public IServices {
public:
    // The real services are borrowed: they are not freed here, must not be null and have to
    // outlive this object, because every override calls straight through the pointer.
    explicit CapturingServices(IServices* inner) : inner_(inner) {}
    std::vector<CapturedBuffer> submitted;
    // Counts attempts, not successes: it goes up before the real call, whose result is returned
    // without a look at it.
    std::uint32_t allocateCalls = 0;

    MResult Allocate(void* a, MUINT32 b, MHANDLE& c, MUINT32 d, AllocationInfo* e, MHANDLE* f) override {
        ++allocateCalls;
        return inner_->Allocate(a, b, c, d, e, f);
    }
    MBOOL Deallocate(MHANDLE h) override { return inner_->Deallocate(h); }
    MBOOL Deallocate(MUINT32 n, MHANDLE* h) override { return inner_->Deallocate(n, h); }
    MBOOL SetPriority(MHANDLE a, MUINT32 b) override { return inner_->SetPriority(a, b); }
    MBOOL SetPriority(MUINT32 a, MHANDLE* b, MUINT32* c) override { return inner_->SetPriority(a, b, c); }
    MBOOL QueryResidency(MHANDLE a, ResidencyStatus* b) override { return inner_->QueryResidency(a, b); }
    MBOOL QueryResidency(MUINT32 a, MHANDLE* b, ResidencyStatus* c) override { return inner_->QueryResidency(a, b, c); }
    MResult SetDisplayMode(MHANDLE a, MUINT32 b) override { return inner_->SetDisplayMode(a, b); }
    MBOOL SetDisplayPrivateDriverFormat(MUINT32 a, MUINT32 b) override {
        return inner_->SetDisplayPrivateDriverFormat(a, b);
    }
    PRESENT_RESULT Present(MHANDLE a, MHANDLE b, MHANDLE c, MUINT32 d, MHANDLE* e) override {
        return inner_->Present(a, b, c, d, e);
    }
    PRESENT_RESULT Present(MHANDLE a, MHANDLE b, MHANDLE c, MRECT32* d, MUINT32 e, MUINT32 f, MUINT32 g,
                           MHANDLE* h) override {
        return inner_->Present(a, b, c, d, e, f, g, h);
    }
    MBOOL Render(MUINT32 uiCommandLength, MUINT32 a, MUINT32 uiAllocationCount, MUINT32 uiPatchCount,
                 void*& pvCommandBuffer, MUINT32& uiCommandBufferSize, AllocationList*& poAllocationList,
                 MUINT32& uiAllocationCapacity, PatchAllocationList*& poPatchList, MUINT32& uiPatchCapacity,
                 MHANDLE hContext, MUINT32* b, MUINT32 c, MHANDLE* d) override {
        // The copy has to be taken before the real Render runs. That call receives the buffer and
        // list pointers by reference and may replace them, after which the submitted dwords could
        // no longer be found through these variables.
        submitted.push_back(CaptureRender(pvCommandBuffer, uiCommandLength, poAllocationList, uiAllocationCount,
                                          poPatchList, uiPatchCount));
        // The address is asked for before the submission too, while the current buffer is still
        // the one just copied. If the services report none, gpu keeps its 0 and ReadBackFromBoard
        // later refuses this capture.
        MUINT32 gpu = 0;
        if (inner_->GetCommandBufferAddress(gpu)) submitted.back().gpu = gpu;
        // The result goes back unchanged and the copy stays even when the real services refuse the
        // submission, so an entry in submitted shows what was asked and not that it ran.
        return inner_->Render(uiCommandLength, a, uiAllocationCount, uiPatchCount, pvCommandBuffer, uiCommandBufferSize,
                              poAllocationList, uiAllocationCapacity, poPatchList, uiPatchCapacity, hContext, b, c, d);
    }
    MLOCK_RESULT Lock(MHANDLE& a, MUINT32 b, void*& c, LockFlags d, MUINT32 e, const MUINT32* f) override {
        return inner_->Lock(a, b, c, d, e, f);
    }
    MBOOL Unlock(MUINT32 a, MHANDLE* b) override { return inner_->Unlock(a, b); }
    MBOOL Escape(MUINT32 a, MUINT32 b, void* c, MUINT32 d, void* e) override { return inner_->Escape(a, b, c, d, e); }
    MHANDLE CreateOverlay(MUINT32 a, MHANDLE b, MRECT32 c, MRECT32 d, void* e, MUINT32 f) override {
        return inner_->CreateOverlay(a, b, c, d, e, f);
    }
    MResult UpdateOverlay(MHANDLE a, MHANDLE b, MRECT32 c, MRECT32 d, void* e, MUINT32 f) override {
        return inner_->UpdateOverlay(a, b, c, d, e, f);
    }
    MResult FlipOverlay(MHANDLE a, MHANDLE b, void* c, MUINT32 d) override { return inner_->FlipOverlay(a, b, c, d); }
    MBOOL DestroyOverlay(MHANDLE a) override { return inner_->DestroyOverlay(a); }
    MHANDLE AcquireCommandBuffers(MUINT32 a, MUINT32 b, MUINT32 c, MUINT32 d, void*& e, MUINT32& f, AllocationList*& g,
                                  MUINT32& h, PatchAllocationList*& i, MUINT32& j) override {
        return inner_->AcquireCommandBuffers(a, b, c, d, e, f, g, h, i, j);
    }
    MBOOL ReleaseCommandBuffers(MHANDLE a) override { return inner_->ReleaseCommandBuffers(a); }
    // The writer gets the same answer from here that Render above asks for when it stamps a
    // capture, since both come from the real services.
    MBOOL GetCommandBufferAddress(MUINT32& a) override { return inner_->GetCommandBufferAddress(a); }
    MHANDLE Reserved1() override { return inner_->Reserved1(); }
    MHANDLE CreateSemaphore(MUINT32 a, MUINT32 b) override { return inner_->CreateSemaphore(a, b); }
    MBOOL Reserved2() override { return inner_->Reserved2(); }
    MBOOL WaitForSynchronizationObject(MHANDLE a, MUINT32 b, MHANDLE* c) override {
        return inner_->WaitForSynchronizationObject(a, b, c);
    }
    MBOOL SignalSynchronizationObject(MHANDLE a, MUINT32 b, MHANDLE* c, MBOOL d) override {
        return inner_->SignalSynchronizationObject(a, b, c, d);
    }
    MBOOL SetAsyncCallbacks(MBOOL a) override { return inner_->SetAsyncCallbacks(a); }
    MBOOL SetDrawOnSync(MINT32 a, MUINT8 b, MUINT32 c) override { return inner_->SetDrawOnSync(a, b, c); }
    MUINT32 FlushDOSBuffers(MUINT32 a) override { return inner_->FlushDOSBuffers(a); }
    void GetDrawingBufferLocation(MUINT32& a, MUINT32& b) override { inner_->GetDrawingBufferLocation(a, b); }
    MUINT32 WaitForTag(MUINT32 a, MUINT32 b, MUINT32 c) override { return inner_->WaitForTag(a, b, c); }
    MBOOL IsTagPending(MUINT32 a, MUINT32 b, MUINT32 c) override { return inner_->IsTagPending(a, b, c); }
    void KickEngine() override { inner_->KickEngine(); }
    void ClearEngineControl() override { inner_->ClearEngineControl(); }
    MUINT32 GetMemConfig() override { return inner_->GetMemConfig(); }
    MBOOL IsBoardPresent() override { return inner_->IsBoardPresent(); }
    MBOOL IsVirtualMachine() override { return inner_->IsVirtualMachine(); }
    void SetCurrentDevice(MUINT32 a) override { inner_->SetCurrentDevice(a); }
    MUINT32 DumpAllocationLog() override { return inner_->DumpAllocationLog(); }

private:
    IServices* inner_;
};

// The device's upload ring as the writers see it, with its state in the test's hands.
class TestUploadRing : public IRsEngine {
public:
    // Makes RetirePending answer MFALSE. The call still counts and still clears pending, so only
    // the writer's reaction to the answer differs.
    bool fallback = false;
    // Reported by IsBacklogged as it is. RetirePending does not clear it, so a test that wants the
    // backlog to end must reset it itself.
    bool backlogged = false;
    bool pending = false;  // buffers were filled since the last submission
    std::uint32_t retired = 0;

    // The address is the default one whatever the flags say, so a writer sees no change of address
    // when pending buffers are retired.
    void GetCurrentAddress(SurfaceAddress* out) override { *out = kDefaultSurfaceAddress; }
    MBOOL HasPending() override { return pending ? MTRUE : MFALSE; }
    MBOOL IsBacklogged() override { return backlogged ? MTRUE : MFALSE; }
    // With pending and fallback both set, one call leaves retired at 1 and pending false and
    // returns MFALSE; HasPending then says no. To have a second retirement with work behind it,
    // the test must set pending again.
    MBOOL RetirePending() override {
        ++retired;
        pending = false;
        return fallback ? MFALSE : MTRUE;
    }
    // The ring has no storage: both the current and the next buffer are null. It serves writers
    // that only ask about the ring's state, not code that fills upload buffers.
    IRsObject* GetCurrentBuffer() override { return nullptr; }
    MUINT8* NextBuffer() override { return nullptr; }
};

}  // namespace tb::render
