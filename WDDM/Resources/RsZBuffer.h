// Depth and stencil buffers: a surface over its own allocation, with an
// optional tile buffer that keeps for every 8 x 4 pixel tile the range of
// depths it may hold, and for 64-bit depth-stencil formats an optional
// companion holding a separate part of the data. Several objects share one
// link record with it. Also the fragment-pointer buffer, a tiny buffer
// holding a ready-made packet for the hardware's fragment-pointer registers.
#pragma once

#include "WDDM/Resources/RsBuffer.h"
#include "WDDM/Resources/RsSubSurface.h"
#include "WDDM/Resources/RsSurface.h"
#include "core/runtime/RsObjectLinkList.h"

namespace Zor {

class RsZBuffer;

// One tile-range word per 8 x 4 pixels of a depth buffer.
class RsDepthTileBuffer : public RsObject {
public:
    ~RsDepthTileBuffer() override;
    MUINT32 Sync(MUINT32) override { return 0; }
    MBOOL Release() override;
    virtual MUINT32 Fill(const MUINT32 auiWords[10]);
    virtual MUINT32 Lock(void** ppvOut, MUINT32 bWait);
    virtual MUINT32 Unlock();
    virtual MUINT32 GetLocation(SurfaceAddress* poAddress, MUINT32* puiWord1, MUINT32* puiWord2) {
        return m_oSurface.GetLocation(10, poAddress, puiWord1, puiWord2);
    }
    MBOOL Init(RsDeviceBase* poDevice, RsZBuffer* poDepth);
    // Every tile may hold any depth.
    MUINT32 Reset();
    // Fills every tile with a value under a write mask.
    MUINT32 FillWords(MUINT32 uiValue, MUINT32 uiMask);

    // The packed range (a, b) of a depth format's tile word.
    static MUINT32 PackRange(MUINT32 uiFormatId, float a, float b);
    RsSurface& Surface() { return m_oSurface; }

private:
    MUINT32 m_uiRefCount = 1;
    RsResourceBase m_oResource;
    RsSurface m_oSurface;
    RsZBuffer* m_poDepth = nullptr;
    Zor::SurfDescInitOpt m_oInitOpt{};
};

// What a clear of a depth buffer asks for.
struct RsDepthClearRequest {
    MUINT32 bDepth, bStencil, bLink;
    MINT32 iX0, iY0, iX1, iY1;
    float fDepth;
    MUINT32 uiStencil, uiStencilMask;
    MUINT32 auiValue[4];
    MUINT32 auiMask[5];
    RsObjectLinkList* poList;
};

class RsZBuffer : public RsObject, public RsEmbeddedSurface, public RsLinkTarget {
public:
    // Word of an absent tile buffer's location.
    static constexpr MUINT32 kNoTileWord = 4026597632u;

    RsZBuffer();
    ~RsZBuffer() override;

    // RsObject: 1 begins, 3 ends engine access.
    MUINT32 Sync(MUINT32 uiCode) override;
    MBOOL Release() override;
    RsObject* GetLevelObject() override { return this; }

    using RsSurface::Lock;
    using RsSurface::Unlock;
    // flags, x, y, then the answer: address (at pixel x, y with flag bit 9) and pitch.
    virtual MUINT32 Lock(RsSubLockRequest* poRequest);
    virtual MUINT32 Unlock(RsSubLockRequest* poRequest);
    // Copies into the buffer from any surface of the same layout; the tile
    // ranges of the old contents are dropped.
    virtual MUINT32 CopyFrom(RsSurface* poSource, RsCopyRequest* poRequest);
    // box x0, y0, x1, y1, depth flag, stencil flag, stencil, stencil mask, depth.
    virtual MUINT32 FillDepth(const MINT32 auiBox[4], MUINT32 bDepth, MUINT32 bStencil, MUINT32 uiStencil,
                              MUINT32 uiStencilMask, float fDepth);
    virtual RsZBuffer* GetCompanion() { return m_poCompanion; }
    virtual MUINT32 HasStencilPlane() { return (m_uiFormatId == 41 || m_uiFormatId == 42) ? 1 : 0; }
    virtual MUINT32 GetPartnerWord() { return m_uiPartner; }
    virtual MUINT32 FirstChannelMask();
    virtual float DepthUnitValue() { return Zor::DepthUnit(m_uiFormatId); }
    virtual MUINT32 GetTileBufferAddress(SurfaceAddress* poOut, MUINT32* puiWord);
    // 1, or 0 for FormatIDs outside 27..42 and 39.
    virtual MUINT32 ComputeClearValue(MUINT32 bClearDepth, float fDepth, MUINT32 bClearStencil, MUINT32 uiStencil,
                                      MUINT32 uiStencilWriteMask, MUINT32 auiValue[4], MUINT32 auiMask[5]);
    virtual MUINT32 ShareDepthState(RsSubSurface* poSource, RsZBuffer* poTarget, RsObjectLinkList* poList);
    virtual MUINT32 ResetSharedState();
    virtual MUINT32 Clear(RsDepthClearRequest* poRequest);
    // The linked pass over a rectangle (x0, y0, x1, y1 and the pass words), or the whole surface.
    virtual MUINT32 PendingPass(const MINT32* piRect);

    // 0 on success.
    MUINT32 InitDepth(RsDeviceBase* poDevice, RsResourceDesc* poDesc);

    // RsLinkTarget: the source's link installs the record here.
    MUINT32 GetTargetLinkKey() override { return m_uiLinkKey; }
    void OnLinkedAsTarget(RsLinkSource*, RsLinkTarget*, RsObjectLinkList*) override {}
    void OnUnlinkedAsTarget(MUINT32) override {}

    RsLinkGroupHandle& LinkHandle() { return m_oLink; }
    RsDepthTileBuffer* TileBuffer() const { return m_poTiles; }
    RsResourceBase& Resource() { return m_oResource; }

protected:
    MUINT32 UpdateTilesAfterClear(const RsDepthClearRequest& q);
    MBOOL CoversWhole(MINT32 x0, MINT32 y0, MINT32 x1, MINT32 y1) {
        return x0 <= 0 && y0 <= 0 && x1 >= static_cast<MINT32>(GetWidth()) && y1 >= static_cast<MINT32>(GetHeight());
    }
    void DropParts();

    MUINT32 m_uiRefCount = 1;
    RsResourceBase m_oResource;
    RsDepthTileBuffer* m_poTiles = nullptr;
    RsLinkGroupHandle m_oLink;
    MUINT32 m_uiPartner = 0;
    RsZBuffer* m_poCompanion = nullptr;
    MUINT32 m_uiLinkKey;
    Zor::SurfDescInitOpt m_oInitOpt{};
};

// The separate part of a 64-bit depth-stencil buffer.
class RsZBufferCompanion : public RsZBuffer {
public:
    MUINT32 InitCompanion(RsDeviceBase* poDevice, RsZBuffer* poOwner, MUINT32 uiFormatId);
};

class RsFragPtrsBuffer : public RsObject {
public:
    // The reset packet: index dword and four data dwords.
    static constexpr MUINT32 kPacket[5] = {0xA4A3A1A1u, 0x28041968u, 0, 0, 0};

    ~RsFragPtrsBuffer() override;
    MUINT32 Sync(MUINT32) override { return 0; }
    MBOOL Release() override;
    virtual MUINT32 Clear();
    virtual MUINT32 GetLocation(MUINT32 uiSelector, SurfaceAddress* poOut, MUINT32* puiWord1, MUINT32* puiWord2) {
        return m_oSurface.GetLocation(uiSelector, poOut, puiWord1, puiWord2);
    }
    virtual MUINT32 GetByteSize() { return m_uiByteSize; }
    // 1 on success.
    MUINT32 Init(RsDeviceBase* poDevice, RsResourceDesc* poDesc);
    MUINT32 Lock(void** ppvOut, MUINT32 bWait);
    MUINT32 Unlock();
    MUINT32 WriteShortPacket();
    RsSurface& Surface() { return m_oSurface; }

private:
    MUINT32 m_uiRefCount = 1;
    MUINT32 m_uiByteSize = 0;
    RsResourceBase m_oResource;
    RsSurface m_oSurface;
    RsDeviceBase* m_poDevice = nullptr;
    RsLockRequest m_oLock{};
    Zor::SurfDescInitOpt m_oInitOpt{};
};

}  // namespace Zor

// The built-in program passes of linked surfaces.
namespace RsLinkedPasses {
MUINT32 LinkedDepthPass(RsSurface* poSurface, const MINT32* piRequest, RsLinkGroupHandle* poLink);
MUINT32 LinkedDepthClear(RsSurface* poSurface, const LinkedFillRecord* poArgs, Zor::RsZBuffer* poDepth,
                         RsDwordBuffer* poBuffer);
MUINT32 LinkedColourFill(RsSurface* poSurface, const LinkedFillRecord* poArgs, RsLinkGroupHandle* poLink);
}  // namespace RsLinkedPasses
