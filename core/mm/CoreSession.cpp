/*
 * Brings a client session up on a board and takes it down again, with one device record shared by
 * the sessions of the same IOsServices object. Open attaches the device, links the session into
 * the device's ring and runs the set-up table in order. If IsSole holds, it then starts the tag
 * counters, engine and mapper, and last it builds the optional client ring. Close runs the
 * tear-downs backwards from m_uiStepsDone, so it also serves after an Open that stopped half way.
 * Much of the device-wide state is built and dropped behind IsSole, and further sessions reuse it.
 */
#include "core/mm/CoreSession.h"

#include "core/runtime/IOsServices.h"
#include "core/runtime/LogPrintf.h"
#include "core/runtime/MemOps.h"
#include "core/mm/MmAllocation.h"
#include "core/mm/MmDevice.h"
#include "core/mm/MmDmaChannel.h"
#include "core/mm/MmEngine.h"
#include "core/mm/MmHostDesc.h"
#include "core/mm/MmManager.h"
#include "core/mm/MmPageTable.h"
#include "core/mm/MmRegion.h"
#include "core/mm/MmSurfaceMapper.h"
#include "core/mm/MmTagCounter.h"
#include "core/runtime/RegOptionSet.h"
#include "core/runtime/RegSettings.h"

namespace {

constexpr MUINT32 kCapSystemCommands = 0x100004;  // both bits: system memory for command buffers
constexpr MUINT32 kCapSystemTags = 0x200004;      // both bits: tag counters may leave local memory
constexpr MUINT32 kCommandBufferBytes = 0x8000;
constexpr MUINT32 kTagCounterFormat = 120;  // one 32-bit element

// Needs the whole mask, not just one of its bits: 0x100000 tested against 0x100004 leaves
// 0x100000, which is non-zero but unequal, so the answer is MFALSE.
MBOOL HasAll(MUINT32 uiValue, MUINT32 uiBits) { return (uiValue & uiBits) == uiBits ? MTRUE : MFALSE; }

// Without a device or tag record this is 0, which makes both capability tests fail and so keeps
// command buffers and tag counters out of system memory.
MUINT32 Capabilities(const CoreDevice* poDevice) {
    return poDevice != nullptr && poDevice->m_poTagRecord != nullptr ? poDevice->m_poTagRecord->m_uiCapabilities : 0;
}

// Gives a placed allocation back to the memory manager and destroys it.
void ReleaseAllocation(MmManager* poManager, MmAllocation* poAllocation) {
    // An allocation with a parent is detached from it and does not go through the manager's
    // Release. The delete comes last because either call still works on the object.
    if (poAllocation->m_poParent != nullptr)
        poAllocation->Detach();
    else if (poManager != nullptr)
        poManager->Release(poAllocation);
    delete poAllocation;
}

// ---- the eleven steps

MBOOL StepQueryCapabilities(CoreSession* s) { return s->QueryCapabilities(); }
// These two fill table slots that have no work, so Open and Close can call both function pointers
// of an entry without a null test.
MBOOL StepSucceed(CoreSession*) { return MTRUE; }
void StepNothing(CoreSession*) {}
MBOOL StepLoadOptions(CoreSession* s) { return s->LoadOptions(); }
void StepUnloadOptions(CoreSession* s) { s->UnloadOptions(); }
MBOOL StepBindMemoryMap(CoreSession* s) { return s->BindMemoryMap(); }
void StepUnbindMemoryMap(CoreSession* s) { s->UnbindMemoryMap(); }
MBOOL StepMapBoardMemory(CoreSession* s) { return s->MapBoardMemory(); }
void StepUnmapBoardMemory(CoreSession* s) { s->UnmapBoardMemory(); }
MBOOL StepReadRegisterBase(CoreSession* s) { return s->ReadRegisterBase(); }
void StepClearRegisterBase(CoreSession* s) { s->ClearRegisterBase(); }
MBOOL StepAttachMemoryManager(CoreSession* s) { return s->AttachMemoryManager(); }
void StepDetachMemoryManager(CoreSession* s) { s->DetachMemoryManager(); }
MBOOL StepCreateEngine(CoreSession* s) { return s->CreateEngine(); }
void StepDestroyEngine(CoreSession* s) { s->DestroyEngine(); }
MBOOL StepInitDmaChannel(CoreSession* s) { return s->InitDmaChannel(); }
void StepShutdownDmaChannel(CoreSession* s) { s->ShutdownDmaChannel(); }
MBOOL StepInitMonitorRecords(CoreSession* s) { return s->InitMonitorRecords(); }
// Runs for each closing session, unlike the matching set-up, which touches the monitor records
// only when IsSole holds.
void StepReleaseDosBuffers(CoreSession* s) { DosReleaseSession(s); }

}  // namespace

// The order carries dependencies: CreateEngine reads the capabilities and the debug flags, so
// QueryCapabilities and LoadOptions come earlier, and MapBoardMemory takes its length from the
// memory map, so it follows BindMemoryMap. Tear-down runs from the last entry to the first. The
// reserved entries hold their places in the numbering, so a failing LoadOptions is logged as step
// 4.
const CoreSetupStep g_aoCoreSetupSteps[kCoreSetupSteps] = {
    {"QueryCapabilities", StepQueryCapabilities, StepNothing},
    {"Reserved2", StepSucceed, StepNothing},
    {"Reserved3", StepSucceed, StepNothing},
    {"LoadOptions", StepLoadOptions, StepUnloadOptions},
    {"BindMemoryMap", StepBindMemoryMap, StepUnbindMemoryMap},
    {"MapBoardMemory", StepMapBoardMemory, StepUnmapBoardMemory},
    {"ReadRegisterBase", StepReadRegisterBase, StepClearRegisterBase},
    {"AttachMemoryManager", StepAttachMemoryManager, StepDetachMemoryManager},
    {"CreateEngine", StepCreateEngine, StepDestroyEngine},
    {"InitDmaChannel", StepInitDmaChannel, StepShutdownDmaChannel},
    {"InitMonitorRecords", StepInitMonitorRecords, StepReleaseDosBuffers},
};

MmEngine* CoreDevice::Engine() const { return static_cast<MmEngine*>(m_poEngine); }

// Any pointer on the way to the option may be null, for instance before LoadOptions has run; the
// result is then 0, as if no debug bit were set.
MUINT32 CoreBmDebugFlags(const CoreDevice* poDevice) {
    if (poDevice == nullptr || poDevice->m_poSettings == nullptr || poDevice->m_poSettings->m_poBmDebugFlags == nullptr)
        return 0;
    return poDevice->m_poSettings->m_poBmDebugFlags->Get();
}

// Tells whether command buffers may lie in system memory. Capabilities 0x100004 with debug flags 0
// give MTRUE, and debug flags 0x10 give MFALSE. With 0x20 the answer depends on MmHasFlags: MFALSE
// if it reports the page-table and aperture flags, MTRUE if not.
MBOOL CoreSystemCommandMemory(const CoreDevice* poDevice) {
    const MUINT32 uiDebug = CoreBmDebugFlags(poDevice);
    if (!HasAll(Capabilities(poDevice), kCapSystemCommands) || (uiDebug & (1u << 4))) return MFALSE;
    return MmHasFlags(poDevice, MM_FLAG_PAGE_TABLES | MM_FLAG_SYSTEM_APERTURE) && (uiDebug & (1u << 5)) ? MFALSE
                                                                                                        : MTRUE;
}

// ---- attach, open, close

MBOOL CoreSession::AttachDevice(IOsServices* poOs) {
    // The first session on this object creates the device record and the tag record together;
    // later ones find m_poDevice set and only raise the count. Nothing is published in poOs until
    // both allocations have succeeded.
    if (poOs->m_poDevice == nullptr) {
        CoreDevice* poDevice = MNew<CoreDevice>();
        MmTagRecord* poTags = MNew<MmTagRecord>();
        if (poDevice == nullptr || poTags == nullptr) {
            MDelete(poTags);
            MDelete(poDevice);
            LogPrintf(LOG_LEVEL_ERROR, "CoreSession::AttachDevice: no memory for the device record\n");
            return MFALSE;
        }
        poDevice->m_poOs = poOs;
        poDevice->m_poTagRecord = poTags;
        poOs->m_poDevice = poDevice;
        poOs->m_uiSessions = 0;
    }
    m_poDevice = poOs->m_poDevice;
    m_poTagRecord = m_poDevice->m_poTagRecord;
    // DetachDevice balances this count and frees the shared records when it reaches 0.
    poOs->m_uiSessions += 1;
    return MTRUE;
}

void CoreSession::DetachDevice() {
    CoreDevice* poDevice = m_poDevice;
    if (poDevice == nullptr) return;
    IOsServices* poOs = poDevice->m_poOs;
    // The session lets go first, so a repeated call returns at the null test above and cannot
    // lower the count twice.
    m_poDevice = nullptr;
    m_poTagRecord = nullptr;
    // Stops at 0 rather than wrapping to 0xFFFFFFFF, which would keep the device record alive.
    if (poOs->m_uiSessions != 0) poOs->m_uiSessions -= 1;
    if (poOs->m_uiSessions != 0) return;
    // Cleared before the records are freed, so the next AttachDevice builds a new device instead
    // of picking up a dangling pointer.
    poOs->m_poDevice = nullptr;
    MDelete(poDevice->m_poTagRecord);
    MDelete(poDevice);
}

// Does not unwind on failure: once AttachDevice has succeeded, a session that gets MFALSE is still
// linked and counted, and Close is what undoes it. m_poSteps must stay valid until then, because
// Close calls the tear-downs through it.
MBOOL CoreSession::Open(IOsServices* poOs, MUINT32 uiRequester, MUINT32 uiClientBuffers, const CoreSetupStep* poSteps) {
    m_oAllocations.Init();
    m_oHostDescs.Init();
    m_uiRequester = uiRequester;
    m_poSteps = poSteps;
    if (!AttachDevice(poOs)) return MFALSE;

    CoreDevice* poDevice = m_poDevice;
    if (poDevice->m_poRing == nullptr) {
        poDevice->m_poRing = this;
        m_poNext = m_poPrev = this;
    } else {
        // Right after the head, so the first session stays the head.
        CoreSession* poHead = poDevice->m_poRing;
        // With a ring of A and B and a new session C the result is A, C, B. B is reached through
        // poHead->m_poNext, so that pointer has to be overwritten last.
        m_poPrev = poHead;
        m_poNext = poHead->m_poNext;
        poHead->m_poNext->m_poPrev = this;
        poHead->m_poNext = this;
    }
    m_bLinked = 1;

    ReadBoardRevision();

    for (MUINT32 i = 0; i < kCoreSetupSteps; ++i) {
        if (!poSteps[i].m_pfnSetUp(this)) {
            LogPrintf(LOG_LEVEL_ERROR, "CoreSession::Open: set-up step %u (%s) failed\n", i + 1, poSteps[i].m_pszName);
            return MFALSE;
        }
        // Counted only after success, so Close does not tear down the step that failed. A step
        // that can fail part way must therefore clean up after itself, as LoadOptions does.
        m_uiStepsDone += 1;
    }

    MBOOL bOk = MTRUE;
    // Device-wide start-up that needs the complete table behind it. A further session skips it and
    // shares what is already running.
    if (IsSole()) {
        MmProgramPageTables(this);
        // Without tag counters nothing could ever tell that the engine
        // finished: such a session must not report success.
        if (!CreateTagCounters()) {
            LogPrintf(LOG_LEVEL_ERROR, "CoreSession::Open: no DMA-tag counters\n");
            bOk = MFALSE;
        }
        if (bOk) {
            if (MmEngine* poEngine = poDevice->Engine()) MmEngine::Init(poEngine, m_uiRequester);
            if (m_poManager != nullptr) m_poManager->CreateInternalBuffers(this);
            MmDmaChannel::ClearStopped(&poDevice->m_oDmaChannel);
            if (m_poMapper != nullptr) {
                m_poMapper->Enable();
                m_poMapper->Program();
            }
        }
    }
    if (!bOk) return MFALSE;

    if (uiClientBuffers != 0) {
        DrainEngine();
        MmRingTemplate oTemplate;
        oTemplate.m_uiBufferCount = uiClientBuffers;
        oTemplate.m_bKeepCandidates = 0;
        oTemplate.m_uiReserveWords = 4;
        oTemplate.m_oRequest.m_uiFlag = 1;
        oTemplate.m_oRequest.m_uiRequester = m_uiRequester;
        MmBufferRequest& roRequest = oTemplate.m_oRequest;
        // Kind and size are parallel arrays, so both are written at the same index before the
        // count moves on.
        auto AddCandidate = [&roRequest](MUINT32 uiKind) {
            roRequest.m_auiKind[roRequest.m_uiCount] = uiKind;
            roRequest.m_auiSize[roRequest.m_uiCount] = kCommandBufferBytes;
            roRequest.m_uiCount += 1;
        };
        // Candidates go in as kind 1, then 2, then 0. The first two depend on the board, but kind
        // 0 is added unconditionally, so the list is not empty. A board that passes only the
        // second test gets 2, 0.
        if (MmHasFlags(poDevice, MM_FLAG_PAGE_TABLES | MM_FLAG_SYSTEM_APERTURE)) AddCandidate(1);
        if (CoreSystemCommandMemory(poDevice)) AddCandidate(2);
        AddCandidate(0);
        m_poClientRing = MNew<MmCommandBufferRing>(poDevice, m_uiOwner, &oTemplate);
        // A ring that could not be allocated does not fail Open: the session still reports success
        // with m_poClientRing null, which users of the ring must allow for.
        if (m_poClientRing != nullptr) m_poClientRing->Acquire();
    }
    return MTRUE;
}

// m_bLinked makes this a no-op for a session that did not reach the ring or has already left it.
void CoreSession::Unlink() {
    if (!m_bLinked) return;
    CoreDevice* poDevice = m_poDevice;
    // The only member points to itself, so the ring becomes empty. Otherwise the neighbours are
    // joined, and if the head leaves, its successor becomes the head.
    if (poDevice->m_poRing == this && m_poNext == this) {
        poDevice->m_poRing = nullptr;
    } else {
        m_poPrev->m_poNext = m_poNext;
        m_poNext->m_poPrev = m_poPrev;
        if (poDevice->m_poRing == this) poDevice->m_poRing = m_poNext;
    }
    m_poNext = m_poPrev = nullptr;
    m_bLinked = 0;
}

// Waits for the engine to get through the work queued so far; returns at once when there is no
// engine or it has not started.
void CoreSession::DrainEngine() {
    MmEngine* poEngine = m_poDevice != nullptr ? m_poDevice->Engine() : nullptr;
    if (poEngine == nullptr || !poEngine->IsStarted()) return;
    // The tag goes out first, then the wait on it, then the kick. Only after that does the CPU
    // wait for the same tag value.
    MUINT64 ullTag = poEngine->EmitDrainTag(0);
    poEngine->EmitWait(ullTag);
    poEngine->Kick(1);
    WaitSecond(m_poDevice->m_poTagRecord, m_poDevice, ullTag, MFALSE);
}

// The client ring, host descriptors and allocations made for the client.
void CoreSession::ReleaseClientObjects() {
    // The callers drain the engine before this, so the buffers and allocations go back after the
    // queued work has finished.
    if (m_poClientRing != nullptr) {
        m_poClientRing->Release();
        delete m_poClientRing;
        m_poClientRing = nullptr;
    }
    while (MmHostDesc* poDesc = m_oHostDescs.PopFront()) {
        MmSurfaceMapper* poMapper = static_cast<MmSurfaceMapper*>(poDesc->m_poMapper);
        // The aperture goes back while the descriptor still exists, since the mapper is handed the
        // descriptor itself.
        if (poMapper != nullptr) poMapper->ReleaseAperture(poDesc);
        MDelete(poDesc);
    }
    // Each allocation enters the list once, when it is made for the client.
    while (MmAllocation* poAllocation = m_oAllocations.PopFront()) ReleaseAllocation(m_poManager, poAllocation);
}

// Can be called twice: the first call resets m_uiStepsDone and DetachDevice nulls m_poDevice, so
// the second only clears the two lists.
void CoreSession::Close() {
    if (m_poDevice != nullptr) {
        Unlink();
        // Open goes beyond the table only when all steps succeeded, so there is nothing here to
        // undo after a partial set-up. This has to precede the tear-downs, because the tag
        // counters and internal buffers go back through m_poManager and the drain needs the
        // engine.
        if (m_uiStepsDone == kCoreSetupSteps) {
            DrainEngine();
            ReleaseClientObjects();
            if (IsSole()) {
                CoreDevice* poDevice = m_poDevice;
                if (m_poMapper != nullptr) m_poMapper->Disable();
                MmDmaChannel::Quiesce(&poDevice->m_oDmaChannel);
                if (m_poManager != nullptr) m_poManager->ReleaseInternalBuffers(this);
                if (MmEngine* poEngine = poDevice->Engine()) MmEngine::Shutdown(poEngine);
                ReleaseTagCounters();
            }
        }
        // With three steps done this runs entries 2, 1 and 0. DetachDevice must wait until after
        // the loop because the tear-downs use m_poDevice.
        for (MUINT32 i = m_uiStepsDone; i-- > 0;) m_poSteps[i].m_pfnTearDown(this);
        m_uiStepsDone = 0;
        DetachDevice();
    }
    m_oAllocations.Clear();
    m_oHostDescs.Clear();
}

// Walks the ring once from its head and returns the first match, so for sessions with equal owners
// the one nearer the head wins.
CoreSession* CoreSession::FindByOwner(CoreDevice* poDevice, MUINT32 uiOwner) {
    if (poDevice == nullptr || poDevice->m_poRing == nullptr) return nullptr;
    CoreSession* poSession = poDevice->m_poRing;
    do {
        if (poSession->m_uiOwner == uiOwner) return poSession;
        poSession = poSession->m_poNext;
    } while (poSession != poDevice->m_poRing && poSession != nullptr);
    return nullptr;
}

// ---- steps

MBOOL CoreSession::QueryCapabilities() {
    // A further session relies on the word already stored in the shared tag record.
    if (!IsSole()) return MTRUE;
    MUINT32 uiFlags = 0;
    const MUINT32 uiStatus = m_poDevice->m_poOs->QueryCapabilities(&uiFlags);
    // Stored before the status is judged, so the record is written even when the step fails.
    m_poTagRecord->m_uiCapabilities = uiFlags;
    return uiStatus == 0 ? MTRUE : MFALSE;
}

MBOOL CoreSession::LoadOptions() {
    CoreDevice* poDevice = m_poDevice;
    if (IsSole()) {
        // Cleared first so that UnloadOptions, called on either failure below, deletes only what
        // this call has built.
        poDevice->m_poOptionSet = nullptr;
        poDevice->m_poSettings = nullptr;
        MBOOL bOk = MFALSE;
        poDevice->m_poOptionSet = MNew<RegOptionSet>();
        if (poDevice->m_poOptionSet != nullptr) poDevice->m_poOptionSet->Build(&bOk);
        if (!bOk) {
            UnloadOptions();
            return MFALSE;
        }
        // Set back to MFALSE because the constructor reports through it; the success left by Build
        // must not count for the settings.
        bOk = MFALSE;
        poDevice->m_poSettings = MNew<RegSettings>(&bOk, this);
        if (poDevice->m_poSettings == nullptr || !bOk) {
            UnloadOptions();
            return MFALSE;
        }
        poDevice->m_poSettings->m_oList.RefreshByMask(this, REG_REFRESH_ALL);
    } else if (poDevice->m_poSettings != nullptr) {
        poDevice->m_poSettings->m_oList.RefreshByMask(this, REG_REFRESH_EVERY_SESSION);
    }
    // The session's own settings are optional: if they cannot be built, the refresh is skipped and
    // the step still succeeds. UnloadOptions deletes them for each session, while the shared
    // objects wait for IsSole.
    MBOOL bOk = MFALSE;
    m_poSessionSettings = MNew<RegSessionSettings>(&bOk, this);
    if (m_poSessionSettings != nullptr && bOk) m_poSessionSettings->m_oList.RefreshByMask(this, REG_REFRESH_ALL);
    return MTRUE;
}

void CoreSession::UnloadOptions() {
    CoreDevice* poDevice = m_poDevice;
    if (IsSole()) {
        delete poDevice->m_poSettings;
        poDevice->m_poSettings = nullptr;
        delete poDevice->m_poOptionSet;
        poDevice->m_poOptionSet = nullptr;
    }
    delete m_poSessionSettings;
    m_poSessionSettings = nullptr;
}

MBOOL CoreSession::MapBoardMemory() {
    CoreDevice* poDevice = m_poDevice;
    // Only the sole session maps, and only if no base is recorded yet. Others just check below
    // that a base exists, and the step fails if it is null.
    if (IsSole() && poDevice->m_pvBoardMemory == nullptr) {
        IOsServices* poOs = poDevice->m_poOs;
        const MUINT64 ullLength = m_poMemoryMap != nullptr ? m_poMemoryMap->SumPageRounded() : 0;
        // Every CPU address of board memory is this base plus a board offset
        // (the memory map, the mapper's window, the tag counters), so the map
        // starts at board offset 0 whatever the client's requester value is.
        poOs->MapBoardMemory(0, ullLength);
        poDevice->m_pvBoardMemory = static_cast<MUINT8*>(poOs->GetBoardMemory());
        m_poTagRecord->m_uiWindowSize = poOs->GetWindowSize();
    }
    return poDevice->m_pvBoardMemory != nullptr ? MTRUE : MFALSE;
}

void CoreSession::UnmapBoardMemory() {
    // Forgets the base without calling the OS services. It is what allows the next sole session to
    // pass the null test in MapBoardMemory and map again.
    if (IsSole()) m_poDevice->m_pvBoardMemory = nullptr;
}

MBOOL CoreSession::ReadRegisterBase() {
    // Asked for once per device; later sessions find the pointer set. A null answer does not fail
    // the step.
    if (m_poDevice->m_pvRegisters == nullptr) m_poDevice->m_pvRegisters = m_poDevice->m_poOs->GetRegisterAddress();
    return MTRUE;
}

void CoreSession::ClearRegisterBase() {
    if (IsSole()) m_poDevice->m_pvRegisters = nullptr;
}

MBOOL CoreSession::CreateEngine() {
    CoreDevice* poDevice = m_poDevice;
    if (!IsSole()) return MTRUE;
    const MUINT32 uiDebug = CoreBmDebugFlags(poDevice);
    MmEngineConfig oConfig;
    // Debug bit 0 moves to engine flag bit 1 and debug bit 1 to engine flag bit 2, so debug value
    // 1 gives 2, value 2 gives 4 and value 3 gives 6.
    oConfig.m_uiFlags = ((uiDebug & 1u) << 1) | (((uiDebug >> 1) & 1u) << 2);
    oConfig.m_uiPoolBuffers = 8;
    oConfig.m_uiReserveWords = 128;
    oConfig.m_oRequest.m_uiFlag = 1;
    oConfig.m_oRequest.m_uiRequester = m_uiRequester;
    MmBufferRequest& roRequest = oConfig.m_oRequest;
    // System memory is listed ahead of kind 0, which is the only entry when
    // CoreSystemCommandMemory refuses. Unlike the client ring, the engine is not offered kind 1.
    if (CoreSystemCommandMemory(poDevice)) {
        roRequest.m_auiKind[roRequest.m_uiCount] = 2;
        roRequest.m_auiSize[roRequest.m_uiCount++] = kCommandBufferBytes;
    }
    roRequest.m_auiKind[roRequest.m_uiCount] = 0;
    roRequest.m_auiSize[roRequest.m_uiCount++] = kCommandBufferBytes;
    MmEngine* poEngine = MNew<MmEngine>(poDevice, m_uiOwner, &oConfig);
    poDevice->m_poEngine = poEngine;
    return poEngine != nullptr ? MTRUE : MFALSE;
}

void CoreSession::DestroyEngine() {
    // The engine belongs to the device, so a session that leaves others behind must not delete it.
    if (!IsSole()) return;
    delete m_poDevice->Engine();
    m_poDevice->m_poEngine = nullptr;
}

MBOOL CoreSession::InitDmaChannel() {
    // The channel answers its enable word, which nothing sets: the step
    // succeeds whatever it answers.
    MmDmaChannel::Init(&m_poDevice->m_oDmaChannel, m_poDevice, m_uiOwner);
    return MTRUE;
}

void CoreSession::ShutdownDmaChannel() {
    // InitDmaChannel runs for each session, but the shared channel is shut down only when IsSole
    // holds.
    if (IsSole()) MmDmaChannel::Shutdown(&m_poDevice->m_oDmaChannel);
}

MBOOL CoreSession::InitMonitorRecords() {
    if (IsSole()) DosInitMonitors(m_poDevice);
    return MTRUE;
}

// ---- tag counters

MBOOL CoreSession::PlaceTagCounter(MUINT32 uiIndex, MBOOL bLocal) {
    CoreDevice* poDevice = m_poDevice;
    MmAllocation* poAllocation = MNew<MmAllocation>();
    if (poAllocation == nullptr) return MFALSE;
    // This value also goes to the counter as its no-kick word, so a local counter gets 0 and a
    // system-memory counter gets a non-zero 2.
    const MUINT32 uiMemoryType = bLocal ? 0 : 2;
    MBOOL bPlaced = MFALSE;
    if (poAllocation->m_oLayout.Init(poDevice, kTagCounterFormat, uiMemoryType, 0, 1, 1, 1, 0, 0, 0)) {
        poAllocation->m_uiType = 0;
        poAllocation->m_uiPool = bLocal ? 3 : 2;
        if (!bLocal) poAllocation->m_uiRequester = m_uiRequester;
        poAllocation->m_uiOwner = 0;
        poAllocation->m_uiSize = poAllocation->m_oLayout.m_uiSize;
        poAllocation->m_uiAlignment = poAllocation->m_oLayout.m_uiPlacementAlign;
        poAllocation->m_poDevice = poDevice;
        bPlaced = m_poManager != nullptr && m_poManager->Place(poAllocation) ? MTRUE : MFALSE;
    }
    MmTagCounter* poCounter = uiIndex == 0 ? &m_poTagRecord->m_oFirst : &m_poTagRecord->m_oSecond;
    MmBlock* poBlock = poAllocation->m_poBlock;
    // Placement alone is not enough: the block must exist, and Init must accept its GPU address
    // and CPU pointer. Only then does the device take ownership through m_apoTagAlloc.
    if (bPlaced && poBlock != nullptr &&
        poCounter->Init(poBlock->m_uiGpu, reinterpret_cast<volatile MUINT32*>(poBlock->m_pvCpu), uiMemoryType)) {
        poDevice->m_apoTagAlloc[uiIndex] = poAllocation;
        return MTRUE;
    }
    // A placed allocation has to go back through the manager, while one that was not placed is
    // simply deleted.
    if (bPlaced)
        ReleaseAllocation(m_poManager, poAllocation);
    else
        delete poAllocation;
    return MFALSE;
}

MBOOL CoreSession::CreateTagCounters() {
    CoreDevice* poDevice = m_poDevice;
    if (!IsSole()) return poDevice->m_apoTagAlloc[0] != nullptr && poDevice->m_apoTagAlloc[1] != nullptr;
    // Counters that already exist are kept, and the answer then depends on the second one being
    // there too.
    if (poDevice->m_apoTagAlloc[0] != nullptr) return poDevice->m_apoTagAlloc[1] != nullptr ? MTRUE : MFALSE;
    // System memory only where the board offers it and "BmDebugFlags" bit 4 is clear.
    const MBOOL bLocal =
        !HasAll(Capabilities(poDevice), kCapSystemTags) || (CoreBmDebugFlags(poDevice) & (1u << 4)) ? MTRUE : MFALSE;
    // Both counters or none: if the second cannot be placed, the first is released as well.
    if (PlaceTagCounter(0, bLocal) && PlaceTagCounter(1, bLocal)) return MTRUE;
    ReleaseTagCounters();
    return MFALSE;
}

void CoreSession::ReleaseTagCounters() {
    // Iterates by reference so that the device's own slots become null. That makes a second call
    // harmless and lets CreateTagCounters start afresh.
    for (MmAllocation*& rpoAllocation : m_poDevice->m_apoTagAlloc) {
        if (rpoAllocation == nullptr) continue;
        ReleaseAllocation(m_poManager, rpoAllocation);
        rpoAllocation = nullptr;
    }
}

// ---- tag counters bound to their words

MBOOL MmTagCounter::Init(MUINT32 uiGpu, volatile MUINT32* puiCpu, MUINT32 uiNoKick) {
    // The counter is a 32-bit word, so its GPU address must be a multiple of 4: 0x1002 is refused
    // and 0x1004 accepted. Nothing is written on refusal.
    if ((uiGpu & 3) != 0 || puiCpu == nullptr) return MFALSE;
    m_uiGpuAddress = uiGpu;
    m_puiCounter = puiCpu;
    // The emitted tag, the last value seen and the word in memory all start at 16, so a new
    // counter has nothing outstanding.
    m_ullEmitted = 16;
    m_bNoKick = uiNoKick;
    m_uiLastValue = 16;
    m_uiEpoch = 0;
    *puiCpu = 16;
    return MTRUE;
}

// Makes everything emitted so far look finished without waiting for the engine. The 64-bit tag is
// split into value and epoch: 0x100000005 gives value 5 and epoch 1, and the word in memory
// receives 5. Init must have bound m_puiCounter first.
void MmTagCounter::ForceComplete() {
    m_uiLastValue = static_cast<MUINT32>(m_ullEmitted);
    m_uiEpoch = static_cast<MUINT32>(m_ullEmitted >> 32);
    *m_puiCounter = static_cast<MUINT32>(m_ullEmitted);
}
