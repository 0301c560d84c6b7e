// The requester that runs the shared core in its own address space: in the
// X process when the kernel module is not used, and in the kernel module
// core for every kernel client.
//
// Handles that cross the interface (sessions, surfaces, host-access
// descriptors, command buffers) are 32-bit ids of a handle table, never raw
// addresses: every id that comes back is looked up, checked for its kind and,
// where an operation names a session, for belonging to that session.
#pragma once

#include "core/mm/BrdgRequester.h"
#include "core/mm/CoreSession.h"
#include "core/runtime/IOsServices.h"
#include "core/mm/MmDos.h"
#include "core/runtime/MTypes.h"

class MmBuffer;
class MmEngine;
class MmHostDesc;
class MmAllocation;

enum : MUINT32 {
    BRDG_HANDLE_SESSION = 1,
    BRDG_HANDLE_SURFACE = 2,
    BRDG_HANDLE_HOST_ACCESS = 3,
    BRDG_HANDLE_BUFFER = 4,
};

// Ids of the objects handed across the requester interface. An id is the
// entry index + 1 in its low 20 bits and a generation in its high 12 bits,
// so a stale id of a freed entry does not name its next user.
//
// Lookups by id are one index and a generation check. A new entry takes the
// lowest free index, found through a three-level bitmap of free entries;
// each session's entries of a kind are linked in a list whose head the
// session keeps, so asking for an object's id, or dropping a session's
// entries, walks that session's entries only.
class BrdgHandleTable {
public:
    static constexpr MUINT32 kIndexBits = 20;
    static constexpr MUINT32 kMaxEntries = (1u << kIndexBits) - 1;
    static constexpr MUINT32 kKinds = 4;  // kinds 1 to 4

    ~BrdgHandleTable() { Clear(); }
    // The id of a new entry; 0 when the table cannot grow or the kind is not
    // one of the four.
    MUINT32 Add(void* pvObject, MUINT32 uiKind, CoreSession* poSession);
    // The object of an id of the kind, null when the id is unknown, of
    // another kind, or (with a session given) of another session.
    void* Find(MUINT32 uiId, MUINT32 uiKind, const CoreSession* poSession = nullptr) const;
    // The id of an object of the kind among the session's entries, 0 when it
    // is not there.
    MUINT32 IdOf(const void* pvObject, MUINT32 uiKind, const CoreSession* poSession) const;
    void Remove(MUINT32 uiId);
    // Drops the entries of a kind and session whose object `pred` answers true for.
    template <class Pred>
    void RemoveWhere(MUINT32 uiKind, CoreSession* poSession, Pred pred) {
        if (poSession == nullptr || uiKind == 0 || uiKind > kKinds) return;
        for (MUINT32 uiAt = poSession->m_auiHandleHead[uiKind - 1]; uiAt != 0;) {
            const MUINT32 uiIndex = uiAt - 1;
            uiAt = m_poEntries[uiIndex].m_uiNext;
            if (pred(m_poEntries[uiIndex].m_pvObject)) Release(uiIndex);
        }
    }
    // Drops every entry of the session (its own id included).
    void RemoveSession(CoreSession* poSession);
    void Clear();
    MUINT32 Count() const { return m_uiUsed; }

private:
    struct Entry {
        void* m_pvObject;
        CoreSession* m_poSession;
        MUINT32 m_uiKind;  // 0: free
        MUINT32 m_uiGeneration;
        MUINT32 m_uiNext;  // the session's list of this kind: index + 1, 0 none
        MUINT32 m_uiPrev;
    };
    static constexpr MUINT32 kLevels = 3;  // 64^3 bits cover every index
    const Entry* Lookup(MUINT32 uiId) const;
    MBOOL Grow();
    // Bit i of level 0 is set while entry i is free; a bit of a higher level
    // while its word below has a bit set.
    void SetFree(MUINT32 uiIndex, MBOOL bFree);
    MUINT32 LowestFree() const;  // m_uiCapacity when none
    void Release(MUINT32 uiIndex);
    Entry* m_poEntries = nullptr;
    MUINT64* m_apullFree[kLevels] = {};
    MUINT32 m_uiCapacity = 0;
    MUINT32 m_uiUsed = 0;
};

class BrdgDirectRequester : public BrdgRequester {
public:
    explicit BrdgDirectRequester(IOsServices* poOs) : m_poOs(poOs) {}
    ~BrdgDirectRequester() override;
    // Second construction step; nothing to do.
    MBOOL Init() { return MTRUE; }

    // Opens a session; null when it could not be opened (nothing left behind).
    CoreSession* CreateSession(MUINT32 uiOwner, MUINT32 uiCommandBuffers);
    // The session behind a handle, null for an unknown one.
    CoreSession* Session(MUINT32 uiSession) const {
        return static_cast<CoreSession*>(m_oHandles.Find(uiSession, BRDG_HANDLE_SESSION));
    }
    MmAllocation* Surface(MUINT32 uiSurface) const {
        return static_cast<MmAllocation*>(m_oHandles.Find(uiSurface, BRDG_HANDLE_SURFACE));
    }
    // The set-up step table of the sessions this requester opens.
    void SetSetupSteps(const CoreSetupStep* poSteps) { m_poSetupSteps = poSteps; }
    // Opens a session for an owner value and names it by an id; 0 when it
    // could not be opened (nothing left behind). The kernel's clients use it.
    MUINT32 OpenOwnedSession(MUINT32 uiOwner, MUINT32 uiCommandBuffers) {
        CoreSession* poSession = CreateSession(uiOwner, uiCommandBuffers);
        if (poSession == nullptr) return 0;
        const MUINT32 uiId = m_oHandles.Add(poSession, BRDG_HANDLE_SESSION, poSession);
        if (uiId == 0) {
            poSession->Close();
            MDelete(poSession);
        }
        return uiId;
    }
    // The object an id of the kind names when it belongs to the session, else null.
    void* Owned(MUINT32 uiSession, MUINT32 uiId, MUINT32 uiKind) const {
        const CoreSession* poSession = Session(uiSession);
        return poSession != nullptr ? m_oHandles.Find(uiId, uiKind, poSession) : nullptr;
    }

    void DestroySurface(MUINT32 uiSession, MUINT32 uiSurface) override;
    MUINT32 IsDeviceInitialized() override { return 0; }
    MUINT32 SetDeviceInitialized() override { return 0; }
    MBOOL OpenSession(MUINT32* puiSession, MUINT32 uiCommandBuffers) override;
    MBOOL CloseSession(MUINT32 uiSession) override;
    MUINT32 GetExaHeapSize(MUINT32 uiSession) override;
    MUINT32 GetRequesterType() override { return BRDG_REQUESTER_DIRECT; }
    MUINT32 IsVirtualMachine() override { return 0; }
    MUINT32 GetInternalBuffer(MUINT32 uiSession, MUINT32 uiIndex) override;
    MBOOL StartHostAccess(MUINT32 uiSurface, MUINT32* puiOffset) override;
    MBOOL StartHostAccessNoSurf(MUINT32 uiSession, void* pvDesc456, MUINT32* puiOffset,
                                MUINT32* puiHostAccess) override;
    MBOOL EndHostAccess(MUINT32 uiSurface) override;
    MBOOL EndHostAccessNoSurf(MUINT32 uiSession, MUINT32 uiHostAccess) override;
    MBOOL GetDrawingBuffer(MUINT32 uiSession, MUINT32* puiOffset, MUINT32* puiSurface, MUINT32* puiLocation) override;
    void ExecuteDma(MUINT32 uiSession, BmBuffer* poBuffer, void** ppvCpu, MUINT32 uiSize, MUINT32 uiNextSize,
                    BrdgChunkList* poChunks) override;
    void DumpAllocationLog() override;
    MUINT32 RequestSurfaceCreation(MUINT32 uiSession, void* pvDesc456, BrdgSurfaceRequest* poRequest,
                                   BrdgHandleRecord* poHandle) override;
    void GetBmBufferAddr(MUINT32 uiSession, BmBuffer* poBuffer, void** ppvCpu, MUINT32 uiSize) override;
    void ReleaseBmBuffer(BmBuffer* poBuffer, void** ppvCpu) override;
    void* MapMemory(MUINT32 uiOffset, MUINT32 uiSize) override;
    void UnmapMemory(void* pvAddress, MUINT32 uiSize) override;
    void KickEngineForSurface(MUINT32) override { KickEngine(); }
    void ClearEngineControlForSurface(MUINT32) override { ClearEngineControl(); }
    void KickEngine() override;
    void ClearEngineControl() override;
    MUINT32 IsBoardPresent() override;
    MUINT32 AllocDOSBuffer(MUINT32 uiSession, MUINT32 uiMonitor) override;
    void FreeDOSBuffer(MUINT32 uiSession, MUINT32 uiMonitor, MUINT32 uiIndex) override;
    void FlushDOSBuffers(MUINT32 uiSession, MUINT32 uiMonitor) override;
    MBOOL SetCommandBufferSize(MUINT32 uiSession, MUINT32 uiSize) override;
    MUINT32 IsInterruptAvailable(MUINT32) override { return m_bInterruptAvailable; }
    MUINT32 GetMemConfig() override { return m_uiMemConfig; }
    void GetKernelVersion(MUINT32* puiMajor, MUINT32* puiMinor, MUINT32* puiPatch) override;
    MBOOL ShimRequest82(MUINT32* puiWord) override;
    MUINT32 ShimRequest83(MUINT32*) override { return 0; }
    MBOOL AllocSharedMemory(MUINT32* puiHandle, MUINT32 uiSize) override;
    MBOOL FreeSharedMemory(MUINT32 uiHandle) override;
    MUINT32 ShimRequest87() override { return 1; }
    MUINT32 ShimRequest86() override { return 1; }
    MUINT32 QueryBoardConfig(BrdgBoardConfig*) override { return 0; }

    // VSync interrupt control and the DOS path. Flags bit m: monitor m.
    void EnableVSyncInterrupt(CoreDevice* poDevice, MUINT32 uiFlags);
    void DisableVSyncInterrupt(CoreDevice* poDevice, MUINT32 uiFlags);
    // Writes the call packet of a DOS entry into the engine's stream and
    // submits it.
    void PostDOSBuffer(CoreDevice* poDevice, const DosEntry& roEntry);
    // Posts what became ready on every monitor whose VSync fired.
    void DosPass(CoreDevice* poDevice);
    // Reads and acknowledges the board's interrupt; VSync sources become
    // pending monitors of the next DOS pass. True when the board raised one.
    MBOOL ServiceInterrupt(CoreDevice* poDevice);
    // The board record the sessions share (null before the first session).
    CoreDevice* Device() const { return m_poOs->m_poDevice; }

    MUINT32 m_bInterruptAvailable = 0;
    MUINT32 m_uiVSyncEnabled = 0;
    MUINT32 m_uiVSyncPending = 0;
    MUINT32 m_uiMemConfig = 0xFFFFFFFF;
    MUINT8 m_aucVSyncCount[kDosMonitors] = {};
    IOsServices* m_poOs;

private:
    // Session and handle checks shared by the operations.
    CoreSession* SessionOf(MUINT32 uiSession, const char* pszWho) const;
    MmEngine* EngineOf(CoreSession* poSession) const;
    // Writes a call packet for [start, end) of a buffer, emits a tag for it,
    // submits, and stamps the buffer; drops the caller's use of it.
    void SubmitBuffer(MmEngine* poEngine, MmBuffer* poBuffer, const MUINT32 (*pauiRanges)[3], MUINT32 uiRanges);
    MBOOL QueueDrawOnSync(CoreSession* poSession, const BmBuffer& roRecord, MmBuffer* poBuffer, MUINT32 uiSize);
    void ClearBuffer(BmBuffer* poBuffer, void** ppvCpu);
    MUINT32 AddSurfaceHandle(CoreSession* poSession, MmAllocation* poAllocation);
    void DestroyAllocation(CoreSession* poSession, MmAllocation* poAllocation);
    void DrainEngine(CoreSession* poSession);

    BrdgHandleTable m_oHandles;
    const CoreSetupStep* m_poSetupSteps = g_aoCoreSetupSteps;
};
