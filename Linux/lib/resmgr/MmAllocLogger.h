// The allocation logger (X build only): per memory block, the symbolised
// call stack that was current when the block was recorded, kept in address
// order.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

struct MmAllocRecord {
    MUINT64 ullAddress;  // the block's address
    char** ppszSymbols;  // one string per frame, from the platform (freed with free)
    MUINT32 uiFrames;    // number of frames
};

class MmAllocLogger : public MObject {
public:
    static constexpr MUINT32 kMaxFrames = 100;

    // The process's logger, made empty on first use; null when no memory is
    // obtained, and then nothing is recorded.
    static MmAllocLogger* GetInstance();

    MmAllocLogger() = default;
    ~MmAllocLogger();

    // Captures the current call stack for the block. A block that already
    // has a record keeps it; nothing is recorded when the stack cannot be
    // symbolised or no memory is obtained.
    void Record(const void* pvBlock);
    // Forgets the block's record; a block without one is ignored.
    void Remove(const void* pvBlock);
    // Walks the records in ascending address order; the walk reports nothing
    // and changes nothing.
    void Dump() const;

    MUINT32 GetCount() const { return m_uiCount; }
    // The block's record, or null.
    const MmAllocRecord* Find(const void* pvBlock) const;
    // Calls pfnVisit(context, record) for every record in ascending address order.
    void Visit(void (*pfnVisit)(void*, const MmAllocRecord&), void* pvContext) const;

    MmAllocLogger(const MmAllocLogger&) = delete;
    MmAllocLogger& operator=(const MmAllocLogger&) = delete;

private:
    // Index of the first record whose address is not below ullAddress.
    MUINT32 LowerBound(MUINT64 ullAddress) const;
    MBOOL Grow();

    MmAllocRecord* m_poRecords = nullptr;  // sorted by address, from the global allocator
    MUINT32 m_uiCount = 0;
    MUINT32 m_uiCapacity = 0;
};
