// A GL DMA buffer: a window of CPU-visible buffer memory (a DMA buffer made
// through escapes 7 and 8 by a DmaAllocation) into which the vertex paths
// write vertices and indices. It is reserved piece by piece under the
// device lock and committed in 8192-byte steps. A buffer mapped by locking
// its resource gets fresh memory when it runs full (unlocked and locked
// again with discard, which returns only once the engine is done with the
// old memory); any other buffer wraps to its start, once the engine has
// passed the last tag that used it.
#pragma once

#include "core/runtime/MTypes.h"

class DmaAllocation;
class RsDrawObject;
class GlDeviceRecord;

class GLDmaBuffer {
public:
    static constexpr MUINT32 kCommitStep = 8192;
    // Map modes: 1 maps by locking the resource, others take the allocation's address.
    static constexpr MUINT32 kMapByLock = 1;
    // How often a full buffer not mapped by lock asks whether the engine
    // passed its tag before it gives up wrapping.
    static constexpr MUINT32 kWrapPolls = 1024;

    void Init();
    void SetTag(void* pvTag) { m_pvTag = pvTag; }
    // The device record whose queued draws go out before fresh memory is taken.
    void SetDevice(GlDeviceRecord* poDevice) { m_poDevice = poDevice; }
    // The buffer kind (1 to 4) its allocation objects carry.
    void SetKind(MUINT32 uiKind) { m_uiKind = uiKind; }
    MUINT32 Kind() const { return m_uiKind; }
    // The handle an unmapped buffer's next allocation takes: another
    // buffer's, for that buffer's counterpart on a second adapter.
    void SetResourceIdentity(MUINT32 uiHandle) { m_uiHandle = uiHandle; }
    // Memory of uiSize bytes from an allocation object of selector uiKind's
    // class (0 fallback, 1 to 4) with the mode as its flags; 0 when already
    // mapped or the memory cannot be had.
    MUINT32 Map(MUINT32 uiMode, MUINT32 uiSize, MUINT32 uiKind);
    void Unmap();
    // Unmaps a live buffer and destroys its allocation object.
    void Release();
    // A borrowed view of another buffer's memory: not live, owns nothing.
    void Assign(const GLDmaBuffer& roSource);
    // The memory a view of this buffer took when it ran full (a buffer
    // mapped by lock gets fresh memory of the same resource, and the
    // resource maps only that from then on): this buffer takes it, and
    // continues where the view stopped. Also a view that could not have
    // fresh memory: this buffer then holds none and tries the lock again.
    void TakeMemoryOf(const GLDmaBuffer& roView);
    void Clear();

    // Room for n bytes at the write pointer: 1, with the reservation start at
    // the write pointer and the committed limit raised; 0 when n cannot fit.
    MUINT32 Reserve(MUINT32 uiBytes);
    // Reserve, with the reservation start raised to a multiple of uiAlign (a
    // power of two) from the buffer's start: indices of 2 or 4 bytes are
    // written, and fetched by the engine, at their own alignment.
    MUINT32 ReserveAligned(MUINT32 uiBytes, MUINT32 uiAlign);
    // A new fill at the write pointer.
    void Begin();
    MUINT32 GetUsedBytes() const { return static_cast<MUINT32>(m_pucReservation - m_pucStart); }
    MUINT32 GetAllocationSubtype() const;

    MUINT8* WritePointer() const { return m_pucWrite; }
    void Advance(MUINT32 uiBytes) { m_pucWrite += uiBytes; }
    MUINT8* Start() const { return m_pucStart; }
    MUINT8* End() const { return m_pucEnd; }
    MUINT8* ReservationStart() const { return m_pucReservation; }
    MUINT8* CommittedLimit() const { return m_pucCommitted; }
    MUINT32 AllocationHandle() const { return m_uiHandle; }
    MUINT8 IsLive() const { return m_ucLive; }
    MUINT8 IsPending() const { return m_ucPending; }
    MUINT8 MappedByLock() const { return m_ucMappedByLock; }
    void* Tag() const { return m_pvTag; }
    DmaAllocation* Active() const { return m_poActive; }

private:
    // The buffer's memory handed back (while mapped by lock) and taken again
    // with discard: the new start; false when the lock fails.
    bool Rename();
    // The resource locked with discard for n bytes: the buffer's new memory.
    // On failure the buffer holds none and remembers the size, so that the
    // next reservation tries the lock again.
    bool LockFresh(RsDrawObject* poResource, MUINT32 uiSize);
    // Waits, in bounded steps, until the engine passed the last tag that used
    // the buffer, the current render context's queued commands submitted when
    // a short poll does not see it pass; false when it did not.
    bool WaitIdle();
    void Restart(MUINT8* pucAt);

    MUINT8* m_pucWrite = nullptr;
    DmaAllocation* m_poOwner = nullptr;
    DmaAllocation* m_poActive = nullptr;
    MUINT8* m_pucStart = nullptr;
    MUINT8* m_pucEnd = nullptr;
    void* m_pvAllocationAddress = nullptr;
    MUINT32 m_uiAllocationValue = 0;
    MUINT8* m_pucReservation = nullptr;
    MUINT8* m_pucCommitted = nullptr;
    MUINT32 m_auiSpare[4] = {};
    MUINT8 m_ucLive = 0;
    void* m_pvTag = nullptr;
    GlDeviceRecord* m_poDevice = nullptr;
    MUINT32 m_uiKind = 0;
    MUINT8 m_ucPending = 0;
    MUINT32 m_uiHandle = 0;
    MUINT8 m_ucMappedByLock = 0;
    MUINT32 m_uiLostSize = 0;  // bytes of a buffer whose fresh memory could not be had
};
