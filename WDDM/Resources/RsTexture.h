// Textures and planar surfaces: sets of images over one allocation. A
// texture arranges its images as faces x mip levels (each a sub-surface, a
// bitmap sub-surface for one-bit formats, or a depth buffer for depth
// formats) and offers locks of one image, copies, fills over a run of
// levels, mip-chain generation, transfers through staging memory and, for
// cube maps on devices that ask for it, a border companion. A planar
// surface owns one sub-surface per memory record.
#pragma once

#include "WDDM/Resources/RsObject.h"
#include "WDDM/Resources/RsResource.h"
#include "WDDM/Resources/RsSubSurface.h"
#include "WDDM/Resources/RsSurface.h"
#include "core/runtime/PtrVector.h"

class RsPlanarSurface : public RsObject {
public:
    RsPlanarSurface() = default;
    ~RsPlanarSurface() override;

    MUINT32 Sync(MUINT32 uiEvent) override;
    MBOOL Release() override;
    virtual RsSubSurface* GetSubSurface(MUINT32 i);
    // 0 on success.
    MUINT32 Init(RsDeviceBase* poDevice, RsResourceDesc* poDesc);

    MUINT32 SubSurfaceCount() const { return m_oSubSurfaces.Size(); }
    MUINT32 AllocationCount() const { return m_oAllocations.Size(); }
    RsResourceBase* AllocationAt(MUINT32 i) const { return static_cast<RsResourceBase*>(m_oAllocations.At(i)); }

    // Plane records preset for the memory manager's answer.
    static Zor::SurfDescInitOpt* NewPlaneRecords(MUINT32 uiCount);

private:
    void CleanUp();

    MUINT32 m_uiRefCount = 1;
    PtrVector m_oAllocations;
    PtrVector m_oSubSurfaces;
};

// A texture lock: flags, x, y, z, three unused words, the sub-resource, and
// the answer: address (at the corner with flag bits 9 or 10), row pitch and
// slice pitch. The box, when given, is the part of the level the caller
// reads or writes: a staged level copies only that part in and out.
struct RsTextureLockRequest {
    MUINT32 uiFlags;
    MUINT32 uiX, uiY, uiZ;
    MUINT32 auiUnused[3];
    MUINT32 uiSubresource;
    void* pvData;
    MUINT32 uiRowPitch;
    MUINT32 uiSlicePitch;
    const RsBox* poBox;  // null: the whole level
};

// A copy of sub-resources between textures.
struct RsTextureCopyRequest {
    RsBox oSrc;
    RsBox oDst;
    MUINT32 uiFirstSource;
    MUINT32 uiFirstDestination;
    MUINT32 uiCount;
    MUINT32 uiPlaneMask;
    MUINT32 auiPassThrough[3];
    MUINT32 uiRop;
    MUINT32 bRectList;
    MUINT32 uiRectCount;
    const MUINT32* puiRects;
};

// A fill over a run of levels.
struct RsTextureFillRequest {
    RsBox oBox;
    MUINT32 uiFirst;
    MUINT32 uiCount;
    MUINT32 auiValue[4];
    MUINT32 auiMask[4];
    MUINT32 uiRop;
};

class RsTexture : public RsObject {
public:
    // Texture kinds.
    static constexpr MUINT32 kPlain = 0, kCube = 1, kVolume = 2;

    RsTexture();
    ~RsTexture() override;

    // RsObject: every level, then the companion's refresh.
    MUINT32 Sync(MUINT32 uiEvent) override;
    MBOOL Release() override { return ReleaseAll(); }
    virtual MBOOL ReleaseAll();
    virtual MUINT32 Lock(RsTextureLockRequest* poRequest);
    virtual MUINT32 Unlock(RsTextureLockRequest* poRequest);
    virtual MUINT32 CopySubresources(RsTexture* poSource, const RsTextureCopyRequest* poRequest);
    virtual MUINT32 FillLevels(const RsTextureFillRequest* poRequest);
    virtual MUINT32 GetWidth();
    virtual MUINT32 GetHeight();
    virtual MUINT32 GetDepth();
    virtual MUINT32 GetLevelCount() { return m_uiLevels; }
    virtual MUINT32 GetMemoryKind();
    virtual MUINT32 GetFormat();
    virtual MUINT32 GetFormatClass();
    virtual MUINT32* GetSamplerFormatWord() { return &m_uiSamplerWord; }
    virtual MUINT32 GetKind() { return m_uiKind; }
    virtual MUINT32 IsFloatFilterFormat();
    virtual MUINT32 HasColourExpansion();
    virtual MUINT32 GetLocation(MUINT32 uiSelector, SurfaceAddress* poAddress, MUINT32* puiWord1, MUINT32* puiWord2);
    virtual RsTexture* GetCubeCompanion();
    virtual MUINT32 NeedsCubeCompanion();
    virtual RsTexture* GetCompanion() { return m_poCompanion; }
    virtual MUINT32 GenerateMipmaps(MUINT32 uiFilter);
    virtual MUINT32 GetAttributeFlag() { return m_uiAttributeFlag; }

    // 0 on success.
    MUINT32 Init(RsDeviceBase* poDevice, const RsResourceDesc* poDesc);
    RsObject* GetSubresource(MUINT32 i);
    RsSurface* GetSubresourceSurface(MUINT32 i) const {
        return i < m_oLevels.Size() ? static_cast<RsSurface*>(m_oLevels.At(i)) : nullptr;
    }
    MUINT32 SubresourceCount() const { return m_oLevels.Size(); }
    MUINT32 FaceCount() const { return m_uiFaces; }
    MUINT32 UploadLevel(RsResourceBase* poStaging, Zor::MmSurfDescEx* poStagingDesc, MUINT32 x, MUINT32 y,
                        MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiLevel, MUINT32 uiPlane);
    MUINT32 Download(RsResourceBase* poStaging, Zor::MmSurfDescEx* poStagingDesc, MUINT32 x, MUINT32 y, MUINT32 uiWidth,
                     MUINT32 uiHeight);
    void SetOwner(RsTexture* poOwner) { m_poOwner = poOwner; }
    RsResourceBase& Allocation() { return m_oAllocation; }
    MUINT32 IsDepth() const { return m_bDepth; }
    MUINT32 IsGeneratedChain() const { return m_bGenerated; }

    // Cube-map border companion.
    MUINT32 RefreshFromOwner();
    MUINT32 CopyFaceFromOwner(MUINT32 uiFace);
    MUINT32 BuildCubeBorders();
    MUINT32 BuildCubeCorners(MUINT32 uiLevel);
    void ReleaseCompanion();
    MUINT32 IsCompanion() const { return m_bIsCompanion; }
    MUINT32 RefreshAllFlag() const { return m_bRefreshAll; }

    // The sampler format word of a FormatID.
    static MUINT32 SamplerFormatWord(MUINT32 uiFormatId, MUINT32 bCallerFlag);

private:
    MUINT32 m_uiRefCount = 1;
    RsDeviceBase* m_poDevice = nullptr;
    PtrVector m_oLevels;  // the level objects' embedded surfaces
    MUINT32 m_uiSamplerWord = 0;
    RsResourceBase m_oAllocation;
    MUINT32 m_uiKind = kPlain;
    MUINT32 m_uiLevels = 0;
    MUINT32 m_uiFaces = 1;
    MUINT32 m_bGenerated = 0;
    MUINT32 m_bDepth = 0;
    RsTexture* m_poOwner;
    RsTexture* m_poCompanion = nullptr;
    MUINT32 m_bIsCompanion = 0;
    MUINT32 m_bRefreshAll = 0;
    MUINT32 m_uiAttributeFlag = 0;
};
