/*
 * Hands out draw-on-sync buffers to sessions, keeps the two-deep queue of each buffer and programs
 * the vertical-sync interrupt registers. A buffer's free bit and its owner pointer change
 * together, and a queue keeps its oldest entry in slot 0, so slot 1 is filled only behind an
 * occupied slot 0. An entry goes in through DosQueue and leaves through DosUnqueue once its tag is
 * reached, or through DosReleaseSession. DosInitMonitors has to run before DosAlloc, since a
 * zeroed monitor record has no buffer marked free.
 */
#include "core/mm/MmDos.h"

#include "core/mm/CoreSession.h"
#include "core/runtime/IOsServices.h"
#include "core/runtime/LogPrintf.h"
#include "core/runtime/MemOps.h"
#include "core/mm/MmTagCounter.h"

namespace {

CoreMonitor* Monitor(CoreDevice* poDevice, MUINT32 uiMonitor) {
    return poDevice != nullptr && uiMonitor < kDosMonitors ? &poDevice->m_aoMonitor[uiMonitor] : nullptr;
}

MUINT32 ReadReg(CoreDevice* poDevice, MUINT32 uiOffset) {
    MUINT32 uiValue = 0;
    poDevice->m_poOs->ReadRegister32(uiOffset, &uiValue);
    return uiValue;
}

void WriteReg(CoreDevice* poDevice, MUINT32 uiOffset, MUINT32 uiValue) {
    poDevice->m_poOs->WriteRegister32(uiOffset, uiValue);
}

// An entry without a counter is ready at once. Otherwise a tag of 0x20 is reached when the counter
// reads 0x2F, masked to 0x20, but not at 0x1F, masked to 0x10.
MBOOL IsReady(const DosEntry& roEntry) {
    if (roEntry.m_puiSyncCounter == nullptr) return MTRUE;
    MemFence();
    // The counter's low four bits are not part of the tag.
    return roEntry.m_uiSyncValue <= (*roEntry.m_puiSyncCounter & ~0xFu) ? MTRUE : MFALSE;
}

}  // namespace

// Takes the lowest free index: a free mask of 0xFFFC gives buffer 2 and leaves 0xFFF8. The session
// must not be null.
MUINT32 DosAlloc(CoreSession* poSession, MUINT32 uiMonitor) {
    if (uiMonitor >= kDosMonitors) {
        LogPrintf(LOG_LEVEL_ERROR, "AllocDOSBuffer:invalid monitor %d\n", static_cast<int>(uiMonitor));
        return kDosNone;
    }
    CoreMonitor* poMonitor = Monitor(poSession->m_poDevice, uiMonitor);
    if (poMonitor == nullptr) return kDosNone;
    for (MUINT32 b = 0; b < kDosBuffers; ++b) {
        if ((poMonitor->m_uiFreeDosBuffers & (1u << b)) == 0) continue;
        poMonitor->m_uiFreeDosBuffers &= ~(1u << b);
        poMonitor->m_apoDosOwner[b] = poSession;
        return b;
    }
    return kDosNone;
}

MBOOL DosFree(CoreSession* poSession, MUINT32 uiMonitor, MUINT32 uiBuffer) {
    CoreMonitor* poMonitor = Monitor(poSession->m_poDevice, uiMonitor);
    if (poMonitor == nullptr || uiBuffer >= kDosBuffers) return MFALSE;
    // A free buffer has a null owner, so freeing twice is refused here as well.
    if (poMonitor->m_apoDosOwner[uiBuffer] != poSession) {
        LogPrintf(LOG_LEVEL_ERROR, "FreeDOSBuffer: buffer %u of monitor %u is not the session's\n", uiBuffer,
                  uiMonitor);
        return MFALSE;
    }
    // The queue is not touched: entries already queued on this index stay until they are unqueued
    // or their session is released.
    poMonitor->m_apoDosOwner[uiBuffer] = nullptr;
    poMonitor->m_uiFreeDosBuffers |= 1u << uiBuffer;
    return MTRUE;
}

// Out-of-range numbers also answer false, so false alone does not promise that DosQueue will
// accept an entry.
MBOOL DosIsQueueFull(CoreDevice* poDevice, MUINT32 uiMonitor, MUINT32 uiBuffer) {
    CoreMonitor* poMonitor = Monitor(poDevice, uiMonitor);
    if (poMonitor == nullptr || uiBuffer >= kDosBuffers) return MFALSE;
    return poMonitor->m_aoDosQueue[uiBuffer][1].m_poBuffer != nullptr ? MTRUE : MFALSE;
}

// The entry's m_poBuffer must be set, because a null one marks the slot empty while
// m_uiQueuedEntries would still count it.
MBOOL DosQueue(CoreDevice* poDevice, const DosEntry& roEntry, MUINT32 uiMonitor, MUINT32 uiBuffer) {
    CoreMonitor* poMonitor = Monitor(poDevice, uiMonitor);
    if (poMonitor == nullptr || uiBuffer >= kDosBuffers) return MFALSE;
    DosEntry* aoQueue = poMonitor->m_aoDosQueue[uiBuffer];
    if (aoQueue[1].m_poBuffer != nullptr) return MFALSE;
    aoQueue[aoQueue[0].m_poBuffer == nullptr ? 0 : 1] = roEntry;
    poMonitor->m_uiQueuedEntries += 1;
    return MTRUE;
}

MBOOL DosUnqueue(CoreDevice* poDevice, MUINT32 uiMonitor, MUINT32 uiBuffer, DosEntry* poEntry, MBOOL* pbBusy) {
    if (pbBusy != nullptr) *pbBusy = MFALSE;
    CoreMonitor* poMonitor = Monitor(poDevice, uiMonitor);
    if (poMonitor == nullptr || uiBuffer >= kDosBuffers) {
        LogPrintf(LOG_LEVEL_ERROR, "UnqueueDOSBuffer: Error, invalid parameters monitor %d buffer %d\n",
                  static_cast<int>(uiMonitor), static_cast<int>(uiBuffer));
        return MFALSE;
    }
    DosEntry* aoQueue = poMonitor->m_aoDosQueue[uiBuffer];
    if (aoQueue[0].m_poBuffer == nullptr) return MFALSE;
    // Only the head is tested: a second entry that is already ready waits behind it, which keeps
    // the queue's order.
    if (!IsReady(aoQueue[0])) {
        if (pbBusy != nullptr) *pbBusy = MTRUE;
        return MFALSE;
    }
    *poEntry = aoQueue[0];
    aoQueue[0] = aoQueue[1];
    aoQueue[1] = DosEntry();
    poMonitor->m_uiQueuedEntries -= 1;
    return MTRUE;
}

void DosReleaseSession(CoreSession* poSession) {
    CoreDevice* poDevice = poSession->m_poDevice;
    if (poDevice == nullptr) return;
    for (CoreMonitor& roMonitor : poDevice->m_aoMonitor) {
        for (MUINT32 b = 0; b < kDosBuffers; ++b) {
            // Entries the session queued refer to its command buffers, which
            // close with it: drop them, keeping the queue's order.
            DosEntry* aoQueue = roMonitor.m_aoDosQueue[b];
            // Runs from the last slot down, so a shift only moves entries that were already
            // checked; going up would skip the one moved into slot i.
            for (MUINT32 i = kDosQueueDepth; i-- > 0;) {
                if (aoQueue[i].m_poBuffer == nullptr || aoQueue[i].m_poSession != poSession) continue;
                for (MUINT32 j = i; j + 1 < kDosQueueDepth; ++j) aoQueue[j] = aoQueue[j + 1];
                aoQueue[kDosQueueDepth - 1] = DosEntry();
                roMonitor.m_uiQueuedEntries -= 1;
            }
            if (roMonitor.m_apoDosOwner[b] == poSession) {
                roMonitor.m_apoDosOwner[b] = nullptr;
                roMonitor.m_uiFreeDosBuffers |= 1u << b;
            }
        }
    }
}

void DosInitMonitors(CoreDevice* poDevice) {
    for (CoreMonitor& roMonitor : poDevice->m_aoMonitor) {
        roMonitor = CoreMonitor();
        roMonitor.m_uiFreeDosBuffers = kDosAllFree;
    }
}

void DosEnableVSync(CoreDevice* poDevice, MUINT32 uiFlags) {
    if (poDevice == nullptr) {
        LogPrintf(LOG_LEVEL_ERROR, "EnableVSyncInterrupt: Invalid CommonData\n");
        return;
    }
    for (MUINT32 m = 0; m < kDosMonitors; ++m) {
        if ((uiFlags & (1u << m)) == 0) continue;
        // Read again for each monitor so that the bit written in the previous round is kept. Flags
        // 0x5 enable source 0x1 and then 0x100.
        MUINT32 uiEnabled = ReadReg(poDevice, kIrqEnable);
        // A source already on is left alone; acknowledging it could discard a sync not yet
        // handled.
        if (uiEnabled & kVSyncSource[m]) continue;
        // Clear a stale raised source before enabling it.
        WriteReg(poDevice, kIrqAck, kVSyncSource[m]);
        WriteReg(poDevice, kIrqEnable, uiEnabled | kVSyncSource[m]);
    }
}

void DosDisableVSync(CoreDevice* poDevice, MUINT32 uiFlags) {
    if (poDevice == nullptr) {
        LogPrintf(LOG_LEVEL_ERROR, "DisableVSyncInterrupt: Invalid CommonData\n");
        return;
    }
    for (MUINT32 m = 0; m < kDosMonitors; ++m) {
        if ((uiFlags & (1u << m)) == 0) continue;
        MUINT32 uiEnabled = ReadReg(poDevice, kIrqEnable);
        if ((uiEnabled & kVSyncSource[m]) == 0) continue;
        // Disabled before the acknowledge: in the other order a sync arriving between the two
        // writes would stay raised.
        WriteReg(poDevice, kIrqEnable, uiEnabled & ~kVSyncSource[m]);
        WriteReg(poDevice, kIrqAck, kVSyncSource[m]);
    }
}

MBOOL ReadInterruptStatus(CoreDevice* poDevice, MUINT32* puiStatus, MUINT32* puiVSync) {
    if (poDevice == nullptr) return MFALSE;
    MUINT32 uiStatus = ReadReg(poDevice, kIrqStatus);
    *puiStatus = uiStatus;
    *puiVSync = 0;
    MBOOL bClaimed = MFALSE;
    if (uiStatus & kIrqStatusRaised) {
        // A source raised but not enabled is neither acknowledged nor claimed.
        MUINT32 uiVSync = ReadReg(poDevice, kIrqRaised) & ReadReg(poDevice, kIrqEnable);
        *puiVSync = uiVSync;
        if (uiVSync != 0) {
            WriteReg(poDevice, kIrqAck, uiVSync);
            bClaimed = MTRUE;
        }
    }
    // The second group's enable mask comes from the tag record's copy, not from the register;
    // without a record the group is never claimed.
    MUINT32 uiEnabled2 = poDevice->m_poTagRecord != nullptr ? poDevice->m_poTagRecord->m_uiIrqEnable2 : 0;
    if (uiStatus != 0 && (uiStatus & uiEnabled2) != 0) {
        WriteReg(poDevice, kIrqAck2, uiStatus & uiEnabled2);
        return MTRUE;
    }
    return bClaimed;
}

void DosDisableAllInterrupts(CoreDevice* poDevice) {
    if (poDevice == nullptr) return;
    WriteReg(poDevice, kIrqEnable2, 0);
    // Keeps the copy in step, so ReadInterruptStatus stops claiming the second group.
    if (poDevice->m_poTagRecord != nullptr) poDevice->m_poTagRecord->m_uiIrqEnable2 = 0;
    WriteReg(poDevice, kIrqEnable, 0);
    WriteReg(poDevice, kIrqOther1, 0);
    WriteReg(poDevice, kIrqAck2, 0xFFFFFFFF);
    WriteReg(poDevice, kIrqAck, 0xFFFFFFFF);
    WriteReg(poDevice, kIrqOther0, 0xFFFFFFFF);
}
