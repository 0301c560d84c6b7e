/*
 * Keeps one symbolised call stack per memory block in an array sorted by address. Record, Remove
 * and Find all locate their place with LowerBound, so the array must stay sorted and free of
 * duplicates. Each record owns its symbol array until Remove or the destructor frees it.
 */
#include "Linux/lib/resmgr/MmAllocLogger.h"

#include <execinfo.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {
MmAllocLogger* s_poAllocLogger = nullptr;

MUINT64 AddressOf(const void* pv) { return static_cast<MUINT64>(reinterpret_cast<uintptr_t>(pv)); }
}  // namespace

MmAllocLogger* MmAllocLogger::GetInstance() {
    if (s_poAllocLogger == nullptr) s_poAllocLogger = MNew<MmAllocLogger>();
    return s_poAllocLogger;
}

MmAllocLogger::~MmAllocLogger() {
    // backtrace_symbols returns the pointers and their strings as one malloc block, so a single
    // free releases a whole stack.
    for (MUINT32 i = 0; i < m_uiCount; ++i) free(m_poRecords[i].ppszSymbols);
    if (m_poRecords != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(m_poRecords);
    m_poRecords = nullptr;
    m_uiCount = m_uiCapacity = 0;
}

MUINT32 MmAllocLogger::LowerBound(MUINT64 ullAddress) const {
    MUINT32 uiLow = 0;
    MUINT32 uiHigh = m_uiCount;
    while (uiLow < uiHigh) {
        // For addresses 10, 20 and 30, a search for 20 gives 1, for 25 gives 2 and for 40 gives 3,
        // which is m_uiCount. Callers must compare the index with the count before reading.
        MUINT32 uiMid = uiLow + (uiHigh - uiLow) / 2;
        if (m_poRecords[uiMid].ullAddress < ullAddress) {
            uiLow = uiMid + 1;
        } else {
            uiHigh = uiMid;
        }
    }
    return uiLow;
}

MBOOL MmAllocLogger::Grow() {
    if (g_poAllocator == nullptr) return 0;
    MUINT32 uiCapacity = m_uiCapacity != 0 ? m_uiCapacity * 2 : 64;
    // The allocator takes a 32-bit byte count, so a capacity whose size would not fit is refused.
    // The old array stays in place on failure.
    if (uiCapacity > 0xFFFFFFFFu / sizeof(MmAllocRecord)) return 0;
    auto* poRecords =
        static_cast<MmAllocRecord*>(g_poAllocator->Alloc(static_cast<MUINT32>(uiCapacity * sizeof(MmAllocRecord))));
    if (poRecords == nullptr) return 0;
    if (m_uiCount != 0) memcpy(poRecords, m_poRecords, m_uiCount * sizeof(MmAllocRecord));
    if (m_poRecords != nullptr) g_poAllocator->Free(m_poRecords);
    m_poRecords = poRecords;
    m_uiCapacity = uiCapacity;
    return 1;
}

void MmAllocLogger::Record(const void* pvBlock) {
    MUINT64 ullAddress = AddressOf(pvBlock);
    MUINT32 uiAt = LowerBound(ullAddress);
    // The first record of a block stands; a later one would be discarded.
    if (uiAt < m_uiCount && m_poRecords[uiAt].ullAddress == ullAddress) return;

    void* apvFrames[kMaxFrames];
    int iFrames = backtrace(apvFrames, static_cast<int>(kMaxFrames));
    if (iFrames <= 0) return;
    char** ppszSymbols = backtrace_symbols(apvFrames, iFrames);
    if (ppszSymbols == nullptr) return;
    // Room is made before anything moves. On failure no record takes the symbols, so they are
    // freed here; uiAt is an index and stays valid when the array is replaced.
    if (m_uiCount == m_uiCapacity && !Grow()) {
        free(ppszSymbols);
        return;
    }
    memmove(&m_poRecords[uiAt + 1], &m_poRecords[uiAt], (m_uiCount - uiAt) * sizeof(MmAllocRecord));
    m_poRecords[uiAt] = MmAllocRecord{ullAddress, ppszSymbols, static_cast<MUINT32>(iFrames)};
    ++m_uiCount;
}

void MmAllocLogger::Remove(const void* pvBlock) {
    MUINT64 ullAddress = AddressOf(pvBlock);
    MUINT32 uiAt = LowerBound(ullAddress);
    if (uiAt >= m_uiCount || m_poRecords[uiAt].ullAddress != ullAddress) return;
    free(m_poRecords[uiAt].ppszSymbols);
    memmove(&m_poRecords[uiAt], &m_poRecords[uiAt + 1], (m_uiCount - uiAt - 1) * sizeof(MmAllocRecord));
    --m_uiCount;
}

const MmAllocRecord* MmAllocLogger::Find(const void* pvBlock) const {
    MUINT64 ullAddress = AddressOf(pvBlock);
    MUINT32 uiAt = LowerBound(ullAddress);
    // The pointer refers into the array: a later Record or Remove can move or free what it points
    // to.
    return (uiAt < m_uiCount && m_poRecords[uiAt].ullAddress == ullAddress) ? &m_poRecords[uiAt] : nullptr;
}

void MmAllocLogger::Visit(void (*pfnVisit)(void*, const MmAllocRecord&), void* pvContext) const {
    for (MUINT32 i = 0; i < m_uiCount; ++i) pfnVisit(pvContext, m_poRecords[i]);
}

void MmAllocLogger::Dump() const {
    Visit([](void*, const MmAllocRecord&) {}, nullptr);
}
