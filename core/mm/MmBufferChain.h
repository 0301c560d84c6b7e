// A chain hands out the buffers of a pool one at a time for filling and,
// when the filled ones are submitted, stamps them with the DMA tag that will
// mark their completion.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"
#include "core/runtime/PtrVector.h"

class MmBuffer;
struct MmTagRecord;

// What Empty answers: an all-zero eight-byte record.
struct MmChainRecord {
    MUINT32 m_uiWord0;
    MUINT32 m_uiWord1;
};
static_assert(sizeof(MmChainRecord) == 8);

class MmBufferChainBase : public MObject {
public:
    virtual ~MmBufferChainBase() = default;
    virtual MmChainRecord Empty() = 0;
    virtual MBOOL HasFilled() = 0;
    virtual MBOOL TooManyFilled() = 0;
    virtual MBOOL Flush() = 0;
    virtual MmBuffer* Current() = 0;
    // Files the current buffer as filled and takes the next idle one; 0 when
    // none became idle within the wait limit (the chain then has no current
    // buffer).
    virtual MBOOL Next(MUINT8** ppvEnd, MUINT32* puiSize) = 0;
};

class MmBufferChain : public MmBufferChainBase {
public:
    MmBufferChain() = default;
    ~MmBufferChain() override;

    MmChainRecord Empty() override { return MmChainRecord{0, 0}; }
    MBOOL HasFilled() override { return m_oFilled.IsEmpty() ? MFALSE : MTRUE; }
    MBOOL TooManyFilled() override;
    MBOOL Flush() override;
    MmBuffer* Current() override { return m_poCurrent; }
    MBOOL Next(MUINT8** ppvEnd, MUINT32* puiSize) override;

    // Binds the chain to a pool and takes its first buffer; 0 with a null
    // pool or tag record, or when no buffer becomes idle within the limit.
    MBOOL Init(TPtrVector<MmBuffer>* poPool, MmTagRecord* poTagRecord);
    void Reset();

    // Takes the first idle buffer of the pool, walking from its start and
    // wrapping round, for at most g_uiMmMaxWaitPasses passes; null after
    // that (logged), or at once with an empty pool.
    static MmBuffer* TakeIdle(TPtrVector<MmBuffer>* poPool, MUINT32 uiMinSize = 0);

    MUINT8* m_pvBase = nullptr;
    MUINT8* m_pvWrite = nullptr;
    MUINT8* m_pvEnd = nullptr;
    MUINT32 m_uiSize = 0;
    TPtrVector<MmBuffer>* m_poPool = nullptr;
    MmTagRecord* m_poTagRecord = nullptr;
    MmBuffer* m_poCurrent = nullptr;
    TPtrVector<MmBuffer> m_oFilled;

private:
    MBOOL TakeCurrent();
};
