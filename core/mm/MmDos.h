// Draw-on-sync (DOS) buffers and the vertical-sync interrupt registers.
//
// A DOS buffer is a command buffer that runs at a vertical sync of one
// monitor, once the engine has passed a given DMA tag. Each monitor has
// sixteen DOS buffer indices; each index holds a queue of depth two. The
// submission path queues entries, the DOS pass (run after a vertical-sync
// interrupt) and the flush hand out the entries that became ready.
#pragma once

#include "core/runtime/MTypes.h"

class MmBuffer;
struct CoreDevice;
struct CoreSession;

constexpr MUINT32 kDosMonitors = 4;
constexpr MUINT32 kDosBuffers = 16;
constexpr MUINT32 kDosQueueDepth = 2;
constexpr MUINT32 kDosAllFree = (1u << kDosBuffers) - 1;
constexpr MUINT32 kDosNone = 0xFFFFFFFF;

// One queued submission.
struct DosEntry {
    MmBuffer* m_poBuffer = nullptr;                // null: empty entry
    MUINT32 m_uiSize = 0;                          // bytes of commands
    MUINT32 m_uiSyncValue = 0;                     // tag the engine must have reached
    volatile MUINT32* m_puiSyncCounter = nullptr;  // counter word compared with it
    CoreSession* m_poSession = nullptr;            // session that queued it
};

// Per-monitor DOS state of a board.
struct CoreMonitor {
    MUINT32 m_uiFreeDosBuffers = 0;                           // bit b: buffer b is free
    MUINT32 m_uiQueuedEntries = 0;                            // entries held by the sixteen queues
    CoreSession* m_apoDosOwner[kDosBuffers] = {};             // session that allocated each buffer
    DosEntry m_aoDosQueue[kDosBuffers][kDosQueueDepth] = {};  // head, then second entry
};

// Interrupt registers of the vertical-sync path.
enum : MUINT32 {
    kIrqRaised = 0x8E0,   // raised sources
    kIrqAck = 0x8E4,      // write one to clear a raised source
    kIrqEnable = 0x8E8,   // enabled sources
    kIrqStatus = 0x8F4,   // summary; bit 31: the board raised an interrupt
    kIrqAck2 = 0x8F8,     // acknowledge of the second source group
    kIrqEnable2 = 0x8FC,  // enabled sources of the second group
    kIrqOther0 = 0x8D8,
    kIrqOther1 = 0x8DC,
};
constexpr MUINT32 kIrqStatusRaised = 0x80000000u;

// VSync source bit of monitor 0..3 in the raised, acknowledge and enable registers.
constexpr MUINT32 kVSyncSource[kDosMonitors] = {0x1, 0x2, 0x100, 0x200};
constexpr MUINT32 kVSyncAllSources = 0x303;

// Buffer index of a free buffer on the session's board, kDosNone when the
// monitor is out of range (logged) or every buffer is taken. The buffer
// belongs to the session until it frees it or closes.
MUINT32 DosAlloc(CoreSession* poSession, MUINT32 uiMonitor);
// Frees buffer b of the monitor when the session owns it; out-of-range
// numbers and buffers of other sessions are left alone (0).
MBOOL DosFree(CoreSession* poSession, MUINT32 uiMonitor, MUINT32 uiBuffer);
MBOOL DosIsQueueFull(CoreDevice* poDevice, MUINT32 uiMonitor, MUINT32 uiBuffer);
// Appends the entry; false when the buffer's queue is full or the numbers
// are out of range.
MBOOL DosQueue(CoreDevice* poDevice, const DosEntry& roEntry, MUINT32 uiMonitor, MUINT32 uiBuffer);
// Hands out the head entry when the engine has reached its tag; a head that
// is not ready sets *pbBusy.
MBOOL DosUnqueue(CoreDevice* poDevice, MUINT32 uiMonitor, MUINT32 uiBuffer, DosEntry* poEntry, MBOOL* pbBusy);
// Gives back every buffer the session owns and drops every entry it queued.
void DosReleaseSession(CoreSession* poSession);
// Zeroes the four monitor records and marks every buffer free.
void DosInitMonitors(CoreDevice* poDevice);

// Interrupt registers. Flags bit m stands for monitor m.
void DosEnableVSync(CoreDevice* poDevice, MUINT32 uiFlags);
void DosDisableVSync(CoreDevice* poDevice, MUINT32 uiFlags);
// Reads and acknowledges the board's interrupt state: true when the board
// raised something this driver handles; *puiVSync gets the VSync sources.
MBOOL ReadInterruptStatus(CoreDevice* poDevice, MUINT32* puiStatus, MUINT32* puiVSync);
void DosDisableAllInterrupts(CoreDevice* poDevice);
