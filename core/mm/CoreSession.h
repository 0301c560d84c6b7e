// A board's shared-core record and one client's session on it.
//
// The first session of a board builds what the board shares (options,
// memory map, memory manager, command engine, DMA channel, tag counters,
// per-monitor records) through an ordered table of set-up steps; later
// sessions run the same steps, which then only bind them to what exists; the
// last session to close tears the shared state down in reverse order.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/mm/MmDmaChannel.h"
#include "core/mm/MmDos.h"
#include "core/mm/MmMemoryMap.h"
#include "core/runtime/MTypes.h"

class IOsServices;
class RegOptionSet;
class RegSettings;
class RegSessionSettings;
class MmTagEngine;
class MmPageTables;
struct MmTagRecord;
struct MmManagerRecord;
class MmAllocation;
class MmManager;
class MmSurfaceMapper;
class MmEngine;
class MmHostDesc;
struct CoreSession;

// A list of items of one session: nodes {next, previous, item} from the
// global allocator around an embedded sentinel. An empty list's sentinel
// points to itself both ways.
struct CoreListNode {
    CoreListNode* m_poNext;
    CoreListNode* m_poPrev;
    void* m_pvItem;
};

template <class T>
struct CoreList {
    CoreListNode* m_poSentinel = nullptr;  // null: the list is not set up
    CoreListNode m_oSentinel = {nullptr, nullptr, nullptr};
    MUINT32 m_uiCount = 0;

    void Init() {
        m_oSentinel.m_poNext = m_oSentinel.m_poPrev = &m_oSentinel;
        m_poSentinel = &m_oSentinel;
        m_uiCount = 0;
    }
    // Appends an item; false (list unchanged) when no node can be allocated.
    MBOOL Add(T* poItem) {
        if (m_poSentinel == nullptr) return MFALSE;
        CoreListNode* poNode = MNew<CoreListNode>(CoreListNode{m_poSentinel, m_poSentinel->m_poPrev, poItem});
        if (poNode == nullptr) return MFALSE;
        poNode->m_poPrev->m_poNext = poNode;
        m_poSentinel->m_poPrev = poNode;
        m_uiCount += 1;
        return MTRUE;
    }
    // Removes every node that holds the item; answers how many.
    MUINT32 Remove(const T* poItem) {
        MUINT32 uiRemoved = 0;
        if (m_poSentinel == nullptr) return 0;
        for (CoreListNode* poNode = m_poSentinel->m_poNext; poNode != m_poSentinel;) {
            CoreListNode* poNext = poNode->m_poNext;
            if (poNode->m_pvItem == poItem) {
                Unlink(poNode);
                uiRemoved += 1;
            }
            poNode = poNext;
        }
        return uiRemoved;
    }
    // Takes the first item off the list (null when empty).
    T* PopFront() {
        if (m_poSentinel == nullptr || m_poSentinel->m_poNext == m_poSentinel) return nullptr;
        CoreListNode* poNode = m_poSentinel->m_poNext;
        T* poItem = static_cast<T*>(poNode->m_pvItem);
        Unlink(poNode);
        return poItem;
    }
    MBOOL Contains(const T* poItem) const {
        if (m_poSentinel == nullptr) return MFALSE;
        for (const CoreListNode* poNode = m_poSentinel->m_poNext; poNode != m_poSentinel; poNode = poNode->m_poNext)
            if (poNode->m_pvItem == poItem) return MTRUE;
        return MFALSE;
    }
    // Frees every node (not the items) and leaves the list not set up.
    void Clear() {
        while (m_poSentinel != nullptr && m_poSentinel->m_poNext != m_poSentinel) Unlink(m_poSentinel->m_poNext);
        m_poSentinel = nullptr;
        m_oSentinel = CoreListNode{nullptr, nullptr, nullptr};
        m_uiCount = 0;
    }

private:
    void Unlink(CoreListNode* poNode) {
        poNode->m_poPrev->m_poNext = poNode->m_poNext;
        poNode->m_poNext->m_poPrev = poNode->m_poPrev;
        g_poAllocator->Free(poNode);
        m_uiCount -= 1;
    }
};

// Per-board record, shared by every session of the board.
struct CoreDevice {
    RegSettings* m_poSettings = nullptr;      // derived settings of the board
    RegOptionSet* m_poOptionSet = nullptr;    // the board's option set
    IOsServices* m_poOs = nullptr;            // the board's OS-services object
    MmTagEngine* m_poEngine = nullptr;        // the command engine (core/MmTagCounter.h)
    MmTagRecord* m_poTagRecord = nullptr;     // the DMA-tag record (core/MmTagCounter.h)
    MmManagerRecord* m_poMmRecord = nullptr;  // memory-manager record (core/MmDevice.h)
    MmPageTables* m_poPageTables = nullptr;   // aperture page tables (core/MmDevice.h)
    MUINT32 m_uiFormatFlags = 0;              // pitch-widening format flags (core/MmDevice.h)
    MmMemoryMap m_oMemoryMap;                 // board memory map (core/MmMemoryMap.h)
    MUINT8* m_pvBoardMemory = nullptr;        // CPU address of the mapped board memory
    MUINT32 m_uiBoardFlags = 0;               // bit 0: engine packets need a leading E6 = 0
    MmAllocation* m_apoInternal[4] = {};      // the memory manager's internal buffers
    CoreSession* m_poRing = nullptr;          // head of the ring of sessions
    void* m_pvRegisters = nullptr;            // CPU address of the mapped register space
    MmDmaChannel m_oDmaChannel;               // the DMA channel
    MmAllocation* m_apoTagAlloc[2] = {};      // allocations holding the two tag-counter words
    CoreMonitor m_aoMonitor[kDosMonitors];    // per-monitor DOS records

    MmEngine* Engine() const;
};

// One set-up step of a session and its tear-down.
struct CoreSetupStep {
    const char* m_pszName;
    MBOOL (*m_pfnSetUp)(CoreSession* poSession);
    void (*m_pfnTearDown)(CoreSession* poSession);
};
constexpr MUINT32 kCoreSetupSteps = 11;
extern const CoreSetupStep g_aoCoreSetupSteps[kCoreSetupSteps];

// One client's connection to a board's shared core.
struct CoreSession {
    CoreDevice* m_poDevice = nullptr;                   // the board record
    RegSessionSettings* m_poSessionSettings = nullptr;  // the session's own settings
    CoreSession* m_poNext = nullptr;                    // ring of the board's sessions
    CoreSession* m_poPrev = nullptr;
    MmMemoryMap* m_poMemoryMap = nullptr;     // the device's m_oMemoryMap once bound
    MmManagerRecord* m_poMmRecord = nullptr;  // copies of the memory-manager record
    MmManager* m_poManager = nullptr;
    MmSurfaceMapper* m_poMapper = nullptr;
    MUINT32 m_uiBoardRevision = 0;
    MUINT32 m_uiRequester = 0;                      // requester-side value of the client
    MmTagRecord* m_poTagRecord = nullptr;           // the device's tag record
    MUINT32 m_uiOwner = 0;                          // owner value of the session's buffers
    MUINT32 m_bLinked = 0;                          // in the device's ring
    MUINT32 m_uiStepsDone = 0;                      // set-up steps that succeeded
    MmCommandBufferRing* m_poClientRing = nullptr;  // the client's command buffers
    CoreList<MmAllocation> m_oAllocations;          // allocations made for the client
    CoreList<MmHostDesc> m_oHostDescs;              // host-aperture descriptors made for the client
    // Heads of the direct requester's id lists of this session, one per
    // handle kind (entry index + 1, 0 when empty).
    MUINT32 m_auiHandleHead[4] = {};

    // Runs the set-up: ok is 1 only when every step succeeded and the board
    // has its tag counters. A failed open leaves the session partly built,
    // for the caller to Close. `poSteps` replaces the step table (tests).
    MBOOL Open(IOsServices* poOs, MUINT32 uiRequester, MUINT32 uiClientBuffers,
               const CoreSetupStep* poSteps = g_aoCoreSetupSteps);
    // Undoes whatever Open achieved; the caller then frees the object.
    void Close();
    // The first session of the ring, from the head, whose owner value matches.
    static CoreSession* FindByOwner(CoreDevice* poDevice, MUINT32 uiOwner);
    MBOOL AttachDevice(IOsServices* poOs);
    void DetachDevice();

    // Sole: the device has no ring, or this is the ring head and alone.
    MBOOL IsSole() const;
    // Memory map and memory-manager steps (core/MmMemoryMap.cpp).
    MBOOL ReadBoardRevision();
    void SetBoardRevision(MUINT32 uiId, MUINT32 uiRevision);
    MBOOL BindMemoryMap();
    void UnbindMemoryMap();
    MBOOL AttachMemoryManager();
    void DetachMemoryManager();
    MBOOL BuildMmRecord();
    MBOOL DestroyMmRecord();
    // Set-up steps and what the sole session runs after them (core/CoreSession.cpp).
    MBOOL QueryCapabilities();
    MBOOL LoadOptions();
    void UnloadOptions();
    MBOOL MapBoardMemory();
    void UnmapBoardMemory();
    MBOOL ReadRegisterBase();
    void ClearRegisterBase();
    MBOOL CreateEngine();
    void DestroyEngine();
    MBOOL InitDmaChannel();
    void ShutdownDmaChannel();
    MBOOL InitMonitorRecords();
    MBOOL CreateTagCounters();
    void ReleaseTagCounters();
    void DrainEngine();

private:
    const CoreSetupStep* m_poSteps = g_aoCoreSetupSteps;
    void Unlink();
    void ReleaseClientObjects();
    MBOOL PlaceTagCounter(MUINT32 uiIndex, MBOOL bLocal);
};

// Command buffers may come from system memory: the board offers it (both
// capability bits of 0x100004), "BmDebugFlags" bit 4 does not forbid it, and
// not ("MmFlags" bits 3 and 6 with "BmDebugFlags" bit 5).
MBOOL CoreSystemCommandMemory(const CoreDevice* poDevice);
MUINT32 CoreBmDebugFlags(const CoreDevice* poDevice);
