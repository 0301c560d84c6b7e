// DMA tags: 64-bit values (epoch high, counter value low) that an engine's
// command stream writes into a counter word as it completes work, growing by
// 16 per tag. The counters, the tests whether the engine has passed a tag,
// and the bounded waits for it.
#pragma once

#include "core/mm/MmDevice.h"
#include "core/runtime/MTypes.h"

// What the tag code needs of the command engine.
class MmTagEngine {
public:
    virtual ~MmTagEngine() = default;
    // Emits a new tag on counter 0 (first) or 1 (second) and returns it.
    virtual MUINT64 EmitTag(MUINT32 uiCounter, MUINT32 uiArg) = 0;
    // Emits a wait in the command stream until the second counter reaches the tag.
    virtual void EmitWaitForTag(MUINT64 ullTag) = 0;
    // Hands the pending commands to the board.
    virtual void KickStream(MUINT32 uiArg) = 0;
    // The tag up to which commands have been handed to the board.
    virtual MUINT64 GetFlushedTag() = 0;
    // The tag the engine reports completed, and the last tag emitted on the
    // second counter.
    virtual MUINT64 GetCompletedTag() = 0;
    virtual MUINT64 GetLastEmittedSecond() = 0;
};

struct MmTagCounter {
    MUINT32 m_uiGpuAddress = 0;                // GPU address of the counter word
    volatile MUINT32* m_puiCounter = nullptr;  // CPU address of the counter word
    MUINT64 m_ullEmitted = 0;                  // last tag emitted on this counter
    MUINT32 m_bNoKick = 0;                     // 0: every wait pass writes 1 to register 0x314
    MUINT32 m_uiLastValue = 0;                 // value at the last reading, low 4 bits cleared
    MUINT32 m_uiEpoch = 0;                     // times the counter went backwards

    // Binds the counter to its word: fails (nothing changed) for a GPU
    // address that is not a multiple of 4 or a null CPU address; otherwise
    // the counter and its word start at 16.
    MBOOL Init(MUINT32 uiGpu, volatile MUINT32* puiCpu, MUINT32 uiNoKick);
    // Every tag emitted so far counts as passed.
    void ForceComplete();
};

// The device's tag record: the two counters, then the words other layers
// keep in it.
struct MmTagRecord {
    MmTagCounter m_oFirst;              // work submitted through the normal command path
    MmTagCounter m_oSecond;             // full engine drains
    MUINT32 m_uiStreamWritePtrGpu = 0;  // GPU address of the stream's write pointer
    MUINT32 m_uiSubmitCompare = 0;      // value a submission compares its pending count with
    MUINT32 m_uiWindowGpuBase = 0;      // GPU base of the CPU window (never written)
    MUINT32 m_uiWindowSize = 0;         // CPU-visible board-memory window
    MUINT32 m_uiBoardRevision = 0;
    MUINT32 m_uiIrqEnable2 = 0;    // last enable value of the second source group
    MUINT32 m_uiCapabilities = 0;  // IOsServices::QueryCapabilities flags
    // Current page tables (core/MmPageTable.cpp): group 0, 1 and 4 GPU address
    // and size, group 2 start, group 2 size plus group 3 size.
    MUINT32 m_auiPageTables[8] = {};
};

constexpr MUINT32 kMmKickRegister = 0x314;
constexpr MUINT32 kMmPresenceRegister = 0x8F0;

// How many passes a wait makes before it gives up on the engine.
extern MUINT32 g_uiMmMaxWaitPasses;

MBOOL BoardPresent(CoreDevice* poDevice);
MBOOL IsTagPending(MmTagCounter* poCounter, CoreDevice* poDevice, MUINT64 ullTag);
void EnsureTagSubmitted(CoreDevice* poDevice, MUINT64* pullTag);
MBOOL IsPendingFirst(MmTagRecord* poRecord, CoreDevice* poDevice, MUINT64* pullTag, MBOOL bEnsure);
// The waits answer 1 when the engine passed the tag (or the board is gone)
// and 0, logged, when it did not within g_uiMmMaxWaitPasses passes.
MBOOL WaitFirst(MmTagRecord* poRecord, CoreDevice* poDevice, MUINT64 ullTag, MBOOL bEnsure);
MBOOL DrainEngine(CoreDevice* poDevice);
MBOOL IsPendingSecond(MmTagRecord* poRecord, CoreDevice* poDevice, MUINT64 ullTag, MBOOL bDrain);
MBOOL WaitSecond(MmTagRecord* poRecord, CoreDevice* poDevice, MUINT64 ullTag, MBOOL bDrain);
