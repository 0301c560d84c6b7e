// Linear buffers: a byte range in video memory (or a surface in caller
// memory) that the CPU locks, writes and unlocks and whose address other
// objects put into commands. The upload ring keeps its transient buffers as
// stream buffers, device-owned command buffers are stream buffers, and the
// device hands them out for vertex, index and constant data. A stream
// buffer whose surface rotates among several allocations (RsAuxSurface)
// lets the CPU write new contents while the engine still reads old ones.
#pragma once

#include "WDDM/RsCommandStream.h"
#include "WDDM/Resources/RsObject.h"
#include "WDDM/Resources/RsResource.h"
#include "WDDM/Resources/RsSurface.h"

// A surface that rotates among up to 40 allocations of one layout: a
// discarding lock of a busy allocation moves to an idle one.
class RsAuxSurface : public RsSurface {
public:
    static constexpr MUINT32 kMaxBuffers = 40;
    static constexpr MUINT32 kDefaultBuffers = 20;

    RsAuxSurface();
    ~RsAuxSurface() override;

    MUINT32 Lock(RsLockRequest* poRequest) override;
    MUINT32 Unlock(RsLockRequest* poRequest) override;
    MUINT32 Init(RsDeviceBase* poDevice, RsResourceBase* poAllocation, const RsResourceDesc* poDesc,
                 const RsSurfaceMemory* poMemory, const Zor::SurfDescInitOpt* poMain,
                 const Zor::SurfDescInitOpt* poSecond) override;
    MUINT32 Free() override;
    virtual MUINT32 InitBuffered(RsDeviceBase* poDevice, RsResourceBase* poAllocation, const RsResourceDesc* poDesc,
                                 const RsSurfaceMemory* poMemory, const Zor::SurfDescInitOpt* poInitOpt,
                                 MUINT32 uiBufferCount);

    MUINT32 BufferCount() const { return m_uiBufferCount; }
    MUINT32 CurrentBuffer() const { return m_uiCurrent; }
    MUINT32 LockCount() const { return m_uiLockCount; }
    RsResourceBase* BufferAt(MUINT32 i) const {
        return m_ppoBuffers != nullptr && i < m_uiBufferCount ? m_ppoBuffers[i] : nullptr;
    }

private:
    MUINT32 CreateBuffer(MUINT32 uiIndex);
    void SelectBuffer(MUINT32 uiIndex);
    void ReleaseBuffers();

    RsDeviceBase* m_poAuxDevice = nullptr;
    RsResourceDesc m_oDescCopy{};
    RsSurfaceMemory* m_poMemories = nullptr;
    MUINT32 m_uiBufferCount = kDefaultBuffers;
    MUINT32 m_uiLockCount = 0;
    RsResourceBase** m_ppoBuffers = nullptr;
    MUINT32 m_uiCurrent = 0;
    MUINT32 m_uiMemoryIndex = 0;
    Zor::SurfDescInitOpt m_oInitOpt{};
};

// Flags of a stream buffer's lock request.
inline constexpr MUINT32 kStreamKeepMapping = 1u << 2;  // the mapping stays over the next unlock
inline constexpr MUINT32 kStreamDropKept = 1u << 3;     // a kept mapping ends; lock afresh
inline constexpr MUINT32 kStreamAddOffset = 1u << 8;    // the answered address includes the offset
inline constexpr MUINT32 kStreamPartial = 1u << 14;

struct RsStreamLockRequest {
    MUINT32 uiFlags;
    MUINT32 uiOffset;
    MUINT32 uiSize;
    void* pvData;      // out
    MUINT32 uiSecond;  // out: the inner surface's further answer
};

class RsStreamBuffer : public RsObject, public IRsObject, public IRsCommandBuffer {
public:
    RsStreamBuffer();
    ~RsStreamBuffer() override;

    // RsObject
    void SetDmaTag(MUINT32 uiLow, MUINT32 uiHigh, MUINT32 uiKind, MUINT32 uiEngine) override;
    MUINT64 GetDmaTag(MUINT32 uiEngine) override;
    MUINT32 Sync(MUINT32 uiCode) override;
    MBOOL Release() override;

    virtual MUINT32 Lock(RsStreamLockRequest* poRequest);
    virtual MUINT32 Unlock(RsStreamLockRequest* poRequest);
    // {source offset, destination offset, size}
    virtual MUINT32 CopyRange(RsStreamBuffer* poSource, const MUINT32 auiRange[3]);
    // {offset, size, value}
    virtual MUINT32 FillRange(const MUINT32 auiRange[3]);
    virtual MUINT32 GetMemoryKind();
    virtual MUINT32 GetCapacity() { return m_uiCapacity; }
    virtual MUINT32 GetAddress(MUINT32 uiOffset, SurfaceAddress* poOut, MUINT32* puiWord1, MUINT32* puiWord2);
    virtual void GetDefaultAddress(SurfaceAddress* poOut) { *poOut = kDefaultSurfaceAddress; }
    virtual MUINT32 GetClientWord0() { return m_auiClient[0]; }
    virtual void SetClientWord0(MUINT32 v) { m_auiClient[0] = v; }
    virtual void SetClientWord1(MUINT32 v) { m_auiClient[1] = v; }
    virtual MUINT32 GetClientWord1() { return m_auiClient[1]; }
    // 0 on success.
    virtual MUINT32 Init(RsDeviceBase* poDevice, RsResourceDesc* poDesc);
    virtual MUINT32 GetGeneration() { return m_uiGeneration; }
    virtual void SetGeneration(MUINT32 v) { m_uiGeneration = v; }

    // IRsObject
    MUINT32 AddRef() override { return ++m_uiRefCount; }
    MUINT32 ReleaseRef() override;

    // IRsCommandBuffer: the buffer as a device-owned command buffer.
    MUINT32 Lock(MUINT32 uiFlags, void** ppvCpu) override;
    MBOOL Unlock() override;
    MBOOL GetAddress(SurfaceAddress* poAddress) override { return GetAddress(0, poAddress, nullptr, nullptr); }
    DmaTagRecord* GetRecord() override { return &m_oResource; }

    MUINT32 IsBusy() { return m_oResource.IsBusy(); }
    MUINT32 RefCount() const { return m_uiRefCount; }
    RsResourceBase& Resource() { return m_oResource; }
    RsSurface* InnerSurface() const { return m_poSurface; }
    MBOOL IsAuxiliary() const { return m_bAuxiliary; }
    MBOOL IsKeptLocked() const { return m_bKeptLocked; }

private:
    MUINT32 m_uiRefCount = 1;
    MUINT32 m_uiCapacity = 0;
    RsResourceBase m_oResource;
    RsSurface* m_poSurface = nullptr;
    MUINT32 m_uiGeneration = 0;
    MBOOL m_bKeptLocked = 0;
    MUINT32 m_uiLockFlags = 0;
    void* m_pvLocked = nullptr;
    MUINT32 m_uiLockedSecond = 0;
    SurfaceAddressPair m_oOwnAddress{0, nullptr};
    MBOOL m_bAuxiliary = 0;
    MUINT32 m_auiClient[2] = {0, 0};
    Zor::SurfDescInitOpt m_oInitOpt{};
};
