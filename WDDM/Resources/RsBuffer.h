// Plain buffers the device hands out besides its stream buffers: surfaces of
// 32-bit or byte elements over one allocation (RsBuffer, RsDwordBuffer,
// RsRawBuffer), and RsBufferView, whose data lives in CPU memory and is
// copied into the device's upload ring only when a command uses it.
#pragma once

#include "WDDM/Resources/MmSurfDesc.h"
#include "WDDM/Resources/RsObject.h"
#include "WDDM/Resources/RsResource.h"
#include "WDDM/Resources/RsSurface.h"

class RsEngine;
class RsStreamBuffer;
struct RsLinkGroup;

// A shared link record: a pointer to the record and to its use count.
// Objects of one link share both; the last release frees them.
struct RsLinkGroupHandle {
    RsLinkGroup* poGroup = nullptr;
    MUINT32* puiCount = nullptr;

    // A fresh, unlinked record with use count 1.
    MBOOL Create();
    // Drops one use; the record and the count go with the last.
    void ReleaseHandle();
    // Releases and takes a fresh unlinked record.
    void Reset() {
        ReleaseHandle();
        Create();
    }
    // Shares another handle's record (nothing when it is this one's).
    void Share(const RsLinkGroupHandle& roOther);
    // The record, copied first when it has other users (copy on write).
    RsLinkGroup* Writable();
    bool IsLinked() const;
};

// Lays 4-byte elements of a one-record description over one allocation
// (none in pool 1): the byte size, the allocation and the surface. 1 on
// success; 0 when the size passes 32 bits or either step fails.
MUINT32 RsInitElementSurface(RsDeviceBase* poDevice, RsResourceDesc* poDesc, RsResourceBase& roResource,
                             RsSurface& roSurface, Zor::SurfDescInitOpt& roInitOpt, MUINT32& ruiByteSize);

// A fill of a box by ten words: x0, y0, z0, x1, y1, z1 and the four value words.
MUINT32 RsFillBoxWords(RsSurface& roSurface, const MUINT32 auiWords[10]);
// Locks the whole surface (waiting when bWait) and answers the lock's result;
// *ppvOut gets the address, null when the lock failed.
MUINT32 RsLockWhole(RsSurface& roSurface, void** ppvOut, MUINT32 bWait);

class RsBuffer : public RsObject {
public:
    RsBuffer() = default;
    ~RsBuffer() override;

    MUINT32 Sync(MUINT32) override { return 0; }
    MBOOL Release() override;
    // The CPU address of the locked buffer, null when the lock fails.
    virtual void* Lock();
    virtual MUINT32 Unlock();
    virtual MUINT32 GetMemoryKind() { return m_oSurface.Allocation() == nullptr ? 1 : 4; }
    virtual MUINT32 GetLocation(MUINT32 uiSelector, SurfaceAddress* poAddress, MUINT32* puiWord1, MUINT32* puiWord2) {
        return m_oSurface.GetLocation(uiSelector, poAddress, puiWord1, puiWord2);
    }
    // 1 on success.
    virtual MUINT32 Init(RsDeviceBase* poDevice, RsResourceDesc* poDesc);

    MUINT32 ByteSize() const { return m_uiByteSize; }
    RsSurface& Surface() { return m_oSurface; }
    RsResourceBase& Resource() { return m_oResource; }
    MUINT32 AddRef() { return ++m_uiRefCount; }
    // Drops a reference; the last releases and deletes the buffer.
    MUINT32 DropRef();

protected:
    MUINT32 m_uiRefCount = 1;
    MUINT32 m_uiByteSize = 0;
    RsResourceBase m_oResource;
    RsSurface m_oSurface;
    Zor::SurfDescInitOpt m_oInitOpt{};
};

// A buffer of dwords that a sub-surface's companions and the linked passes
// use: it shares a link record, keeps a partner alive and carries a further
// object (a surface whose location the passes read).
class RsDwordBuffer : public RsBuffer {
public:
    RsDwordBuffer();
    ~RsDwordBuffer() override;
    MBOOL Release() override;

    MUINT32 GetByteSize() const { return m_uiByteSize; }
    RsDwordBuffer* GetPartner() const { return m_poPartner; }
    // The partner is kept alive by this buffer (one reference taken over).
    void SetPartner(RsDwordBuffer* poPartner) { m_poPartner = poPartner; }
    void SetFurther(RsSurface* poFurther) { m_poFurther = poFurther; }
    RsSurface* GetFurther() const { return m_poFurther; }
    RsLinkGroupHandle& Link() { return m_oLink; }
    // Fills the whole buffer with the marker colour 0x28041968.
    MUINT32 FillMarker();

private:
    RsLinkGroupHandle m_oLink;
    RsDwordBuffer* m_poPartner = nullptr;
    RsSurface* m_poFurther = nullptr;
};

class RsRawBuffer : public RsBuffer {
public:
    // Box (x0, y0, z0, x1, y1, z1) and four colour words; 1 when the fill was done.
    MUINT32 Fill(const MUINT32 auiWords[10]);
    MUINT32 IsBusy() { return m_oResource.IsBusy(); }
    MUINT32 Lock(void** ppvOut, MUINT32 bWait);
};

// A buffer view's description: flags (bit 1 places copies at 1 KiB), the
// FormatID (22 or 49), width and height in elements, and the byte size
// (0: width x height elements).
struct RsBufferViewDesc {
    MUINT32 uiFlags;
    MUINT32 uiFormatId;
    MUINT32 uiWidth;
    MUINT32 uiHeight;
    MUINT32 uiBytes;
};

class RsBufferView : public RsObject, public IRsObject {
public:
    RsBufferView();
    ~RsBufferView() override;

    void SetDmaTag(MUINT32 uiLow, MUINT32 uiHigh, MUINT32 uiKind, MUINT32 uiEngine) override;
    MUINT64 GetDmaTag(MUINT32 uiEngine) override;
    // 1: makes sure a copy of the data lies in the ring and holds it; 3, 4: lets go.
    MUINT32 Sync(MUINT32 uiCode) override;
    MBOOL Release() override;
    virtual void* GetData() { return m_pbData; }
    virtual void MarkDirty() { m_bDirty = 1; }
    virtual MUINT32 GetMemoryKind() { return 4; }
    virtual MUINT32 GetLocation(MUINT32 uiSelector, SurfaceAddress* poAddress, MUINT32* puiFirst, MUINT32* puiSecond);
    // out: {data, a, a x b} as the descriptor gives them.
    virtual MUINT32 Describe(uintptr_t auOut[3]);
    virtual MUINT32 Unlock() {
        MarkDirty();
        return 1;
    }
    MBOOL Init(RsDeviceBase* poDevice, const RsBufferViewDesc& roDesc);

    MUINT32 AddRef() override { return ++m_uiRefCount; }
    MUINT32 ReleaseRef() override;

    MUINT32 ByteSize() const { return m_uiByteSize; }
    MUINT32 Granularity() const { return m_uiGranularity; }
    RsStreamBuffer* UploadBuffer() const { return m_poUpload; }
    MUINT8* CopyAddress() const { return m_pbCopy; }
    const SurfaceAddressPair& CopyLocation() const { return m_oCopyLocation; }
    MUINT32 HoldCount() const { return m_uiHolds; }

private:
    MBOOL Place();
    void DropUpload();

    MUINT32 m_uiRefCount = 1;
    RsBufferViewDesc m_oDesc{};
    RsEngine* m_poRing = nullptr;
    MUINT8* m_pbData = nullptr;
    MUINT32 m_uiGranularity = 8;
    MUINT32 m_uiByteSize = 0;
    RsStreamBuffer* m_poUpload = nullptr;
    MUINT32 m_uiUploadGeneration = 0;
    MUINT32 m_bDirty = 1;
    MUINT8* m_pbCopy = nullptr;
    Zor::MmSurfDescEx m_oDescriptor;
    SurfaceAddressPair m_oCopyLocation{0, nullptr};
    MUINT32 m_uiHolds = 0;
};
