#include "core/mm/MmTagCounter.h"

#include "core/runtime/LogPrintf.h"

MUINT32 g_uiMmMaxWaitPasses = 1u << 22;

MBOOL BoardPresent(CoreDevice* poDevice) {
    MUINT32 uiValue = 0xFFFFFFFF;
    poDevice->m_poOs->ReadRegister32(kMmPresenceRegister, &uiValue);
    return uiValue != 0xFFFFFFFF ? MTRUE : MFALSE;
}

MBOOL IsTagPending(MmTagCounter* poCounter, CoreDevice* poDevice, MUINT64 ullTag) {
    // Nothing completes on a vanished board any more.
    if (!BoardPresent(poDevice)) return MFALSE;
    MUINT32 uiValue = *poCounter->m_puiCounter & ~0xFu;
    if (uiValue < poCounter->m_uiLastValue) poCounter->m_uiEpoch += 1;  // the 32-bit counter wrapped
    poCounter->m_uiLastValue = uiValue;
    MUINT32 uiHigh = static_cast<MUINT32>(ullTag >> 32);
    MUINT32 uiLow = static_cast<MUINT32>(ullTag);
    if (uiHigh != poCounter->m_uiEpoch) return uiHigh > poCounter->m_uiEpoch ? MTRUE : MFALSE;
    return uiLow > uiValue ? MTRUE : MFALSE;
}

void EnsureTagSubmitted(CoreDevice* poDevice, MUINT64* pullTag) {
    MmTagEngine* poEngine = poDevice->m_poEngine;
    if (poEngine == nullptr || !BoardPresent(poDevice)) return;
    if (*pullTag > poDevice->m_poTagRecord->m_oFirst.m_ullEmitted) *pullTag = poEngine->EmitTag(0, 0);
    if (poEngine->GetFlushedTag() < *pullTag) poEngine->KickStream(1);
}

MBOOL IsPendingFirst(MmTagRecord* poRecord, CoreDevice* poDevice, MUINT64* pullTag, MBOOL bEnsure) {
    if (bEnsure) EnsureTagSubmitted(poDevice, pullTag);
    return IsTagPending(&poRecord->m_oFirst, poDevice, *pullTag);
}

namespace {

MBOOL WaitOn(MmTagCounter* poCounter, CoreDevice* poDevice, MUINT64 ullTag, const char* pszWho) {
    for (MUINT32 uiPass = 0; uiPass < g_uiMmMaxWaitPasses; ++uiPass) {
        if (!IsTagPending(poCounter, poDevice, ullTag)) return MTRUE;
        if (poCounter->m_bNoKick == 0) poDevice->m_poOs->WriteRegister32(kMmKickRegister, 1);
    }
    if (!IsTagPending(poCounter, poDevice, ullTag)) return MTRUE;
    LogPrintf(LOG_LEVEL_ERROR, "%s: engine did not reach tag 0x%llX (counter at 0x%X, epoch %u)\n", pszWho,
              static_cast<unsigned long long>(ullTag), poCounter->m_uiLastValue, poCounter->m_uiEpoch);
    return MFALSE;
}

}  // namespace

MBOOL WaitFirst(MmTagRecord* poRecord, CoreDevice* poDevice, MUINT64 ullTag, MBOOL bEnsure) {
    if (bEnsure) EnsureTagSubmitted(poDevice, &ullTag);
    return WaitOn(&poRecord->m_oFirst, poDevice, ullTag, "WaitFirst");
}

MBOOL DrainEngine(CoreDevice* poDevice) {
    MmTagEngine* poEngine = poDevice->m_poEngine;
    if (poEngine == nullptr || !BoardPresent(poDevice)) return MTRUE;
    MUINT64 ullTag = poEngine->EmitTag(1, 0);
    poEngine->EmitWaitForTag(ullTag);
    poEngine->KickStream(1);
    return WaitSecond(poDevice->m_poTagRecord, poDevice, ullTag, MFALSE);
}

MBOOL IsPendingSecond(MmTagRecord* poRecord, CoreDevice* poDevice, MUINT64 ullTag, MBOOL bDrain) {
    if (bDrain) DrainEngine(poDevice);
    return IsTagPending(&poRecord->m_oSecond, poDevice, ullTag);
}

MBOOL WaitSecond(MmTagRecord* poRecord, CoreDevice* poDevice, MUINT64 ullTag, MBOOL bDrain) {
    if (bDrain && !DrainEngine(poDevice)) return MFALSE;
    return WaitOn(&poRecord->m_oSecond, poDevice, ullTag, "WaitSecond");
}
