// A ring of command buffers filled one after another, and the board's DMA
// channel with its two rings. A session that asks for client command buffers
// gets one ring; the channel is built with the board but never enabled, so
// its transfer operations answer "not done" and the page-table code does the
// work with the CPU.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/mm/MmBuffer.h"
#include "core/runtime/MTypes.h"

struct CoreDevice;

// What a ring is built from: fifteen words.
struct MmRingTemplate {
    MUINT32 m_uiBufferCount = 0;
    MUINT32 m_bKeepCandidates = 0;  // 0: after the first buffer, only its location and size
    MUINT32 m_uiReserveWords = 0;   // words kept free at the end of each buffer
    MmBufferRequest m_oRequest;
};
static_assert(sizeof(MmRingTemplate) == 60, "a ring template is fifteen words");

class MmCommandBufferRing : public MObject {
public:
    MmCommandBufferRing(CoreDevice* poDevice, MUINT32 uiOwner, const MmRingTemplate* poTemplate);
    // Destroys the buffers that are left.
    virtual ~MmCommandBufferRing();

    // The first acquire creates the buffers; later ones only count.
    virtual MBOOL Acquire();
    // The last release destroys the buffers; answers the new count.
    virtual MUINT32 Release();
    // Moves to the next buffer the engine is done with; 0 (and no current
    // range) when none became free within the wait limit.
    virtual MBOOL Next();

    // Replaces every idle buffer smaller than `uiSize` bytes plus the
    // reserve by a large enough one; answers whether any was replaced.
    // When none could be, the ring is left as it was: the same buffers on
    // the same room.
    static MBOOL SetBufferSize(MmCommandBufferRing* poRing, MUINT32 uiSize);

    MBOOL CreateBuffers();
    void DestroyBuffers();
    // Takes a buffer out of the ring (the next becomes current when it was);
    // puts one in after poAfter (null: before the current one), current
    // when bCurrent.
    void Unlink(MmBuffer* b);
    void Insert(MmBuffer* b, MmBuffer* poAfter, bool bCurrent);
    MmBuffer* Current() const { return m_poCurrent; }

    MUINT32 m_uiBufferCount;
    MUINT32 m_bKeepCandidates;
    MUINT32 m_uiReserveWords;
    MmBufferRequest m_oRequest;
    MUINT32 m_uiAcquireCount = 0;
    MUINT32 m_uiBuffers = 0;
    CoreDevice* m_poDevice;
    MUINT32 m_uiOwner;
    MUINT64 m_ullTotalSize = 0;
    MmBuffer* m_poCurrent = nullptr;
    MUINT8* m_pvBase = nullptr;
    MUINT8* m_pvWrite = nullptr;
    MUINT8* m_pvEnd = nullptr;     // CPU end less the reserve
    MUINT8* m_pvHeader = nullptr;  // the word before the base

protected:
    void PointAtCurrent();
    // Buffers reachable from the current one, in ring order.
    MmBuffer* At(MUINT32 uiIndex) const;
};

class MmDmaChannel;

class MmPrimaryRing : public MmCommandBufferRing {
public:
    MmPrimaryRing(CoreDevice* poDevice, MUINT32 uiOwner, const MmRingTemplate* poTemplate, MmDmaChannel* poChannel)
        : MmCommandBufferRing(poDevice, uiOwner, poTemplate), m_poChannel(poChannel) {}
    MBOOL Next() override { return MmCommandBufferRing::Next(); }
    MmDmaChannel* m_poChannel;
};

class MmSecondaryRing : public MmCommandBufferRing {
public:
    MmSecondaryRing(CoreDevice* poDevice, MUINT32 uiOwner, const MmRingTemplate* poTemplate, MmDmaChannel* poChannel)
        : MmCommandBufferRing(poDevice, uiOwner, poTemplate), m_poChannel(poChannel) {}
    MBOOL Next() override {
        m_uiFlushed = 0;
        return MmCommandBufferRing::Next();
    }
    MmDmaChannel* m_poChannel;
    MUINT32 m_uiFlushed = 0;
};
