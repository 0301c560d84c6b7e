// How a surface gives the CPU its memory: allocation back ends. A surface
// holds a pair of them, a primary chosen from its memory class, pool, kind
// and format, and a secondary that gives a linear view. A back end either
// maps the allocation itself, or keeps a staging copy in video memory, or a
// copy in system memory, and moves the data with surface copies (the engine
// first, the CPU last). The first lock prepares the data; the last unlock
// writes it back and releases what the first made.
#pragma once

#include "WDDM/Resources/RsResource.h"

class RsDeviceBase;
class RsSurface;

class RsAllocBackend : public MObject {
public:
    virtual ~RsAllocBackend();
    // 1 locked, 0 failed, 2 busy.
    virtual MUINT32 Lock(RsLockRequest* poRequest) = 0;
    virtual MUINT32 Unlock(RsLockRequest* poRequest) = 0;
    virtual MUINT32 Release() = 0;
    virtual RsSurface* GetStagingSurface() { return nullptr; }
    virtual RsSurface* GetTargetSurface() { return nullptr; }
    // Writes pending CPU changes back before an engine uses the surface.
    virtual void BeginEngineAccess() {}
    // Forgets the copy-in after an engine used the surface.
    virtual void EndEngineAccess() {}
    // Forgets the copy-in before the CPU reads a surface that commands no
    // engine access brackets may have written. A back end that knows its
    // copy-in was taken after the last submission keeps it.
    virtual void EndUnbracketedAccess() { EndEngineAccess(); }
    virtual MUINT32 GetLockCount() { return 0; }
};

// A back end working on the device with an inner back end it owns.
class RsDeviceAllocBackend : public RsAllocBackend {
public:
    ~RsDeviceAllocBackend() override;
    virtual void SetUp(RsDeviceBase* poDevice, RsAllocBackend* poInner);
    MUINT32 Release() override;

protected:
    RsDeviceBase* m_poDevice = nullptr;
    RsAllocBackend* m_poInner = nullptr;
};

// The allocation mapped for the CPU as it is.
class RsDirectLockBackend : public RsAllocBackend {
public:
    explicit RsDirectLockBackend(RsSurface* poSurface) : m_poSurface(poSurface) {}
    MUINT32 Lock(RsLockRequest* poRequest) override;
    MUINT32 Unlock(RsLockRequest* poRequest) override;
    MUINT32 Release() override;
    MUINT32 GetLockCount() override { return m_uiLocks; }
    RsSurface* GetTargetSurface() override { return m_poSurface; }
    // The byte offset of the surface in its allocation.
    MUINT32 GetAddress();
    // The byte offset of a descriptor's origin (its packed-tail position).
    static MUINT32 OriginOffset(const Zor::MmSurfDescEx& roDesc);

protected:
    RsSurface* m_poSurface;
    MUINT32 m_uiLocks = 0;
    void* m_pvAddress = nullptr;
    MUINT32 m_uiPitch = 0;
    MUINT32 m_uiSize = 0;
};

// A direct lock whose writes are copied through a linear mirror surface
// at the last unlock (devices with several engines).
class RsMirroredLockBackend : public RsDirectLockBackend {
public:
    explicit RsMirroredLockBackend(RsSurface* poSurface) : RsDirectLockBackend(poSurface) {}
    ~RsMirroredLockBackend() override;
    MBOOL SetUp(RsDeviceBase* poDevice);
    MUINT32 Lock(RsLockRequest* poRequest) override;
    MUINT32 Unlock(RsLockRequest* poRequest) override;
    MUINT32 Release() override;

private:
    RsDeviceBase* m_poDevice = nullptr;
    RsResourceBase* m_poMirrorResource = nullptr;
    RsSurface* m_poMirror = nullptr;
    MUINT32 m_bWritten = 0;
};

// A linear copy in video memory that the CPU reaches.
class RsStagingBackend : public RsAllocBackend {
public:
    static constexpr MUINT32 kKeepAfterCycles = 20;
    static constexpr MUINT32 kMaxSlices = 2048;

    ~RsStagingBackend() override;
    MBOOL SetUp(RsDeviceBase* poDevice, const RsResourceDesc* poDesc, const RsSurfaceMemory* poMemory,
                RsSurface* poTarget);
    MUINT32 Lock(RsLockRequest* poRequest) override;
    MUINT32 Unlock(RsLockRequest* poRequest) override;
    MUINT32 Release() override;
    RsSurface* GetStagingSurface() override { return m_uiStagingCount != 0 ? m_ppoStaging[0] : nullptr; }
    RsSurface* GetTargetSurface() override { return m_poTarget; }
    void BeginEngineAccess() override;
    void EndEngineAccess() override {
        m_ucState &= static_cast<MUINT8>(~kCopyInDone);
        m_ullCopyInAt = kNoCopyIn;
    }
    void EndUnbracketedAccess() override;
    MUINT32 GetLockCount() override { return m_uiLocks; }

    virtual MBOOL CreateStaging();
    virtual MUINT32 CopyIn();
    virtual MUINT32 CopyOut(MUINT32 bKeep);

    // Views for the tests.
    MUINT32 KeepFlag() const { return m_bKeep; }
    MUINT32 Cycles() const { return m_uiCycles; }
    const RsResourceDesc& StagingDesc() const { return m_oStagingDesc; }
    RsResourceBase* StagingResource() const { return m_poStagingResource; }

    static constexpr MUINT8 kCopyOutDone = 1, kCopyInDone = 2;

private:
    static constexpr MUINT64 kNoCopyIn = ~0ull;

    void ReleaseStaging();
    MUINT32 CopySlices(bool bIn, const RsBox& oBox);
    // Copies into the staging surfaces what the dirty box gained over the box given.
    MUINT32 CopyInGrowth(const RsBox& oBefore);
    // Whether the dirty box covers all of the target.
    bool DirtyIsWhole() const;

    RsSurface* m_poTarget = nullptr;
    MUINT8 m_ucState = kCopyOutDone;
    // The submission count when the whole target was last copied in and
    // waited for (kNoCopyIn: the copy-in held has no such mark).
    MUINT64 m_ullCopyInAt = kNoCopyIn;
    bool m_bCopying = false;  // inside CopyIn or CopyOut: the target's locks reach its memory directly
    RsResourceDesc m_oStagingDesc{};
    RsSurfaceMemory m_oStagingMemory = RsSurfaceMemory::Default();
    RsDeviceBase* m_poDevice = nullptr;
    MUINT32 m_bReadOnly = 0;
    MUINT32 m_bKeep = 0;
    MUINT32 m_uiCycles = 0;
    MUINT32 m_uiLocks = 0;
    RsAllocBackend* m_poInner = nullptr;
    RsResourceBase* m_poStagingResource = nullptr;
    RsSurface** m_ppoStaging = nullptr;
    MUINT32 m_uiStagingCount = 0;
    RsBox m_oDirty{0, 0, 0, 0, 0, 0};
    bool m_bDirty = false;
    bool m_bPartIn = false;  // this cycle copied the dirty box in (not all of the target)
    void* m_pvStaging = nullptr;
    MUINT32 m_uiStagingPitch = 0;
    MUINT32 m_uiStagingSize = 0;
    // A staging copy of several slices is reached one slice at a time: each
    // lock of the staging resource opens the host window over one slice
    // only. The CPU then works on this host copy of all slices, filled from
    // the slices at the cycle's first lock and written back at its last
    // unlock; null for a single slice, which is locked in place.
    MUINT8* m_pucSlices = nullptr;
    // Copies between the host copy and each slice's window (bIn: from the
    // slices); a busy first slice is passed back.
    MUINT32 CopySliceWindows(bool bIn, MUINT32 uiFlags);
};

// A copy in system memory.
class RsSystemCopyBackend : public RsAllocBackend {
public:
    ~RsSystemCopyBackend() override;
    void SetUp(RsDeviceBase* poDevice, const RsResourceDesc* poDesc, const RsSurfaceMemory* poMemory,
               RsSurface* poTarget);
    MUINT32 Lock(RsLockRequest* poRequest) override;
    MUINT32 Unlock(RsLockRequest* poRequest) override;
    MUINT32 Release() override;
    RsSurface* GetStagingSurface() override { return m_poSystem; }
    RsSurface* GetTargetSurface() override { return m_poTarget; }
    void BeginEngineAccess() override;
    void EndEngineAccess() override { m_ucState &= static_cast<MUINT8>(~RsStagingBackend::kCopyInDone); }
    MUINT32 GetLockCount() override { return m_uiLocks; }

    virtual MUINT32 CopyIn();
    virtual MUINT32 CopyOut();

    // Bytes of the system copy of a description's memory record, 0 when
    // the record's sizes do not divide by its planes' subsampling.
    static MUINT64 SystemBytes(const RsResourceDesc& roDesc, const RsSurfaceMemory& roMemory);
    MUINT64 BlockBytes() const { return m_ullBlock; }

private:
    void ReleaseCopy();
    // The target's memory as it is, for the copies' own locks of the target.
    RsAllocBackend* DirectBackend();

    RsSurface* m_poTarget = nullptr;
    RsAllocBackend* m_poDirect = nullptr;
    bool m_bCopying = false;
    MUINT8 m_ucState = RsStagingBackend::kCopyOutDone;
    RsSurface* m_poSystem = nullptr;
    MUINT8* m_pbBlock = nullptr;
    MUINT64 m_ullBlock = 0;
    MUINT32 m_uiLocks = 0;
    RsDeviceBase* m_poDevice = nullptr;
    RsResourceDesc m_oDesc{};
    RsSurfaceMemory m_oMemory = RsSurfaceMemory::Default();
};

// A linear view of the primary back end's lock through a system copy.
class RsLinearViewBackend : public RsDeviceAllocBackend {
public:
    ~RsLinearViewBackend() override;
    void SetUpView(RsDeviceBase* poDevice, const RsResourceDesc* poDesc, const RsSurfaceMemory* poMemory,
                   RsAllocBackend* poPrimary);
    MUINT32 Lock(RsLockRequest* poRequest) override;
    MUINT32 Unlock(RsLockRequest* poRequest) override;
    MUINT32 Release() override;
    MUINT32 GetLockCount() override { return m_uiLocks; }

private:
    void ReleaseView();

    MUINT32 m_uiLocks = 0;
    RsSystemCopyBackend* m_poCopy = nullptr;
    RsResourceDesc m_oDesc{};
    RsSurfaceMemory m_oMemory = RsSurfaceMemory::Default();
    RsLockRequest m_oPrimaryRequest{};
    RsBox m_oPrimaryBox{};
    bool m_bPrimaryLocked = false;
    RsSurface* m_poView = nullptr;
};

// Two-plane formats 70 and 71 seen as one packed image: the planes are
// packed into the inner back end's staging copy at the first lock and
// unpacked at the last unlock.
class RsPackedViewBackend : public RsDeviceAllocBackend {
public:
    MUINT32 Lock(RsLockRequest* poRequest) override;
    MUINT32 Unlock(RsLockRequest* poRequest) override;
    MUINT32 GetLockCount() override { return m_uiLocks; }
    RsSurface* GetStagingSurface() override { return m_poInner != nullptr ? m_poInner->GetStagingSurface() : nullptr; }
    RsSurface* GetTargetSurface() override { return m_poInner != nullptr ? m_poInner->GetTargetSurface() : nullptr; }
    void BeginEngineAccess() override {
        if (m_poInner != nullptr) m_poInner->BeginEngineAccess();
    }
    void EndEngineAccess() override {
        if (m_poInner != nullptr) m_poInner->EndEngineAccess();
    }
    void EndUnbracketedAccess() override {
        if (m_poInner != nullptr) m_poInner->EndUnbracketedAccess();
    }

private:
    // Packs the two planes into the staging copy (or back when bUnpack).
    MBOOL Convert(bool bUnpack);

    RsLockRequest m_oRequest{};
    MUINT32 m_uiLocks = 0;
    MUINT32 m_bReadOnly = 0;
};

// The primary and the secondary back end of a surface.
class RsAllocBackendPair : public RsAllocBackend {
public:
    ~RsAllocBackendPair() override;
    // 1 on success; 0 after releasing itself.
    MUINT32 Init(RsDeviceBase* poDevice, const RsResourceDesc* poDesc, const RsSurfaceMemory* poMemory,
                 RsSurface* poSurface);
    MUINT32 Lock(RsLockRequest* poRequest) override;
    MUINT32 Unlock(RsLockRequest* poRequest) override;
    MUINT32 Release() override;
    void BeginEngineAccess() override;
    void EndEngineAccess() override;
    void EndUnbracketedAccess() override;
    MUINT32 GetLockCount() override { return m_poPrimary != nullptr ? m_poPrimary->GetLockCount() : 0; }

    RsAllocBackend* Primary() const { return m_poPrimary; }
    RsAllocBackend* Secondary() const { return m_poSecondary; }

private:
    RsAllocBackend* Choose(const RsLockRequest* poRequest) const {
        return (poRequest != nullptr && (poRequest->uiFlags & kLockSecondary)) ? m_poSecondary : m_poPrimary;
    }
    // Whether the planes of a multi-plane surface lie one after the other.
    static bool PlanesContiguous(RsDeviceBase* poDevice, const RsResourceDesc& roDesc, const RsSurfaceMemory* poMemory);

    RsAllocBackend* m_poPrimary = nullptr;
    RsAllocBackend* m_poSecondary = nullptr;
};
