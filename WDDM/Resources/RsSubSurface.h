// One image of a texture or of a planar surface: a mip level of one face,
// or one level of a planar surface. A sub-surface is a reference-counted
// resource whose pixels live in its embedded surface; it forwards locks,
// copies, fills and location queries to it, packs clear values for its
// format, can carry the companion buffers of a render target that keeps
// fragment lists, and can be linked with a depth buffer through the
// device's object-link list so that its fills reach the linked buffer.
#pragma once

#include "WDDM/Resources/RsBuffer.h"
#include "WDDM/Resources/RsSurface.h"
#include "core/runtime/RsObjectLinkList.h"

class RsSubSurface;
namespace Zor {
class RsZBuffer;
class RsFragPtrsBuffer;
}  // namespace Zor

// The record objects of one link share.
struct RsLinkGroup {
    Zor::RsZBuffer* poTarget;  // the linked depth buffer
    RsSubSurface* poSource;
    RsDwordBuffer* poFirstBuffer;     // the source's first companion dword buffer
    Zor::RsFragPtrsBuffer* poMarker;  // the source's fragment-pointer buffer
    MUINT32 bLinked;
    RsObjectLinkList* poList;
};

// A packed fill value: up to four words of the surface's pixel format.
struct RsClearValue {
    MUINT32 auiWord[4];
};
static_assert(sizeof(RsClearValue) == 16);

// What a linked clear or colour fill draws (13 words).
struct LinkedFillRecord {
    MUINT32 auiClearFlag[2];            // words 0, 1
    MINT32 iX0, iY0, iX1, iY1;          // words 2-5, ends exclusive
    MUINT32 uiDepthBits;                // word 6: the depth as float bits
    float fGreen, fBlue, fRed, fAlpha;  // words 7-10
    MUINT32 uiStencil;                  // word 11 (low byte)
    RsSubSurface* poTarget;             // word 12: the colour target of an unlinked clear
};

// The companion buffers of a render target that keeps fragment lists.
struct RsSubSurfaceBuffers {
    Zor::RsZBuffer* poDepth = nullptr;
    RsDwordBuffer* poFirst = nullptr;
    RsDwordBuffer* poSecond = nullptr;
    RsSurface* poTarget = nullptr;
    Zor::RsFragPtrsBuffer* poMarker = nullptr;
    MUINT32 bComplete = 0;

    static constexpr MUINT32 kMarkerWord = 0x28041968u;
    static constexpr MUINT32 kMaxFirstElements = 33554432u;

    // Elements of the first dword buffer of a w x h target.
    static MUINT32 FirstBufferElements(MUINT32 w, MUINT32 h);
    static MBOOL Create(RsSubSurfaceBuffers* poRecord, RsDeviceBase* poDevice, RsSurface* poTarget);
    static MBOOL Destroy(RsSubSurfaceBuffers* poRecord);
    static MUINT32 ClearMarker(RsSubSurfaceBuffers* poRecord);
    // Writes a link record's six fields, copying a shared record first.
    static void SetLink(RsLinkGroupHandle* poHandle, RsSubSurface* poSource, Zor::RsZBuffer* poTarget,
                        RsDwordBuffer* poFirst, Zor::RsFragPtrsBuffer* poMarker, RsObjectLinkList* poList);
};

// A lock of a sub-surface: flags, the corner of a sub-rectangle (flag bit 9),
// and the answered address and pitch.
struct RsSubLockRequest {
    MUINT32 uiFlags;
    MUINT32 uiLeft;
    MUINT32 uiTop;
    MUINT32 auiUnused[2];
    void* pvData;
    MUINT32 uiPitch;
};

// A lock of a surface through the short request: with kLockSubRect the
// address of (left, top), refused (0) when that lies outside the surface.
MUINT32 RsLockSubRequest(RsSurface& roSurface, RsSubLockRequest* poRequest);

// A converting, scaling copy of a box of one level into a box of another:
// boxes as {x, y, z, width, height, depth}, the raster operation, a plane
// mask (flag bit 0), the operation (bit 2 when not a plain copy), a filter
// mode (bit 9) and, with bit 24, the colour controls of a YCbCr source in
// two blocks: {brightness, contrast} and {hue in radians, saturation}.
struct RsBlitDescription {
    static constexpr MUINT32 kPlaneMask = 1u << 0, kRop = 1u << 2, kFilter = 1u << 9, kColourAdjust = 1u << 24;
    // The CPU conversion writes only the destination pixels inside the clip
    // rectangles (x, y, width, height in the destination surface), each as
    // the whole destination box would have it; an empty list writes none.
    static constexpr MUINT32 kClipRects = 1u << 25;
    MINT32 aiSource[6];
    MINT32 aiDestination[6];
    MUINT32 uiRop;
    MUINT32 uiFlags;
    MUINT32 uiPlaneMask;
    MUINT32 uiFilter;
    double adColour[2][2];
    const MINT32* piClipRects;
    MUINT32 uiClipCount;
};

// The CPU form of the converting copy: a YCbCr level (three planes of
// format 60: Y, V, U; or the packed 4:2:2 formats 68 and 69) into an RGB
// level (formats 10, 12, 13), point-sampled at pixel centres through the
// colour matrix of the controls. 0 for other formats or a failed lock.
MUINT32 RsConvertByCpu(RsSurface* poDestination, RsSurface* poSource, const RsBlitDescription& roDesc);

// The rows of that conversion over mapped memory: the planes of the source
// (Y; then V and U for format 60) at their pitches, the destination at its
// pitch, the source and destination boxes (origin and size), the plane
// mask and the controls {brightness, contrast, hue, saturation}. With a
// window (origin and size relative to the destination box) only the pixels
// of the box inside it are written, each as the whole box would write it.
// 0 for other formats or a window outside the box; the boxes are the
// caller's to check.
struct RsConvertRowsJob {
    MUINT32 uiSourceFormat, uiDestFormat;
    const MUINT8* apucPlane[3];
    MINT64 aiPitch[3];
    MUINT8* pucDst;
    MINT64 iDstPitch;
    MINT64 iSx, iSy, iSw, iSh, iDx, iDy, iDw, iDh;
    MUINT32 uiPlaneMask;
    double adColour[4];
    MUINT32 bWindow;
    MINT64 iWx, iWy, iWw, iWh;
};
MUINT32 RsConvertRows(const RsConvertRowsJob& roJob);

class RsSubSurface : public RsObject, public RsEmbeddedSurface, public RsLinkSource {
public:
    RsSubSurface();
    ~RsSubSurface() override;

    // RsObject: 1 begins, 3 ends engine access.
    MUINT32 Sync(MUINT32 uiEvent) override;
    // The link removed, the companions and the surface's parts freed.
    MBOOL Release() override;

    // The embedded surface's operations that reach the sub-surface.
    MUINT32 GetLocation(MUINT32 uiSelector, SurfaceAddress* poAddress, MUINT32* puiWord1, MUINT32* puiWord2) override;
    MUINT32 Init(RsDeviceBase* poDevice, RsResourceBase* poAllocation, const RsResourceDesc* poDesc,
                 const RsSurfaceMemory* poMemory, const Zor::SurfDescInitOpt* poMain,
                 const Zor::SurfDescInitOpt* poSecond) override;
    MUINT32 Free() override { return Release(); }
    RsObject* GetLevelObject() override { return this; }

    using RsSurface::Lock;
    using RsSurface::Unlock;
    virtual MUINT32 Lock(RsSubLockRequest* poRequest);
    virtual MUINT32 Unlock(RsSubLockRequest* poRequest);
    // rect: source x0, y0, x1, y1, destination x0, y0, x1, y1.
    virtual MUINT32 CopyFrom(RsSubSurface* poSource, const MUINT32 auiRect[8]);
    // The converting copy from a source level: the engine's program copy
    // first, the CPU conversion when the engine declines; 0 on failure.
    virtual MUINT32 Blit(RsSubSurface* poSource, const RsBlitDescription* poDesc);
    // request: x0, y0, x1, y1, four values, four masks.
    virtual MUINT32 FillBox(const MUINT32 auiRequest[12]);
    virtual MUINT32 WantsCompanions(MUINT32 bByUsage);
    virtual MUINT32 GetCompanionRequest() { return m_auiCompanion[1] != 0 ? m_auiCompanion[1] : m_auiCompanion[0]; }
    virtual MUINT32 GetFirstBufferLocation(SurfaceAddress* poAddress, MUINT32* puiWord1);
    virtual MUINT32 GetSecondBufferLocation(SurfaceAddress* poAddress);
    virtual MUINT32 GetDepthBufferAddress(SurfaceAddress* poOut);
    virtual Zor::RsZBuffer* GetDepthBuffer() { return m_oBuffers.bComplete ? m_oBuffers.poDepth : nullptr; }
    virtual RsSubSurface* GetLinkKey() { return this; }
    virtual MUINT32 GetFirstBufferValue();
    virtual MUINT32 GetMarkerValue();
    virtual void* ForwardToFirstBuffer(RsSurface* poFurther);
    virtual MUINT32 HasWideChannels();
    virtual MUINT32 UsesSecondDescriptor();
    virtual MUINT32 Link(RsSubSurface* poSource, Zor::RsZBuffer* poTarget, RsObjectLinkList* poList);
    virtual MUINT32 Unlink(MUINT32 uiIgnored);
    virtual MUINT32 PackClearValue(MUINT32 uiColour, RsClearValue* poOut);
    virtual MUINT32 PackPlaneClearValue(MUINT32 uiColour, RsClearValue* poOut);
    virtual MUINT32 PackColourAsFloats(MUINT32 uiColour, RsClearValue* poOut);
    virtual MUINT32 PackFloatClearValue(float a, float r, float g, float b, RsClearValue* poOut);
    // Fills a rectangle of slice z (0 for a surface of one slice).
    virtual MUINT32 ColorFill(MUINT32 v0, MUINT32 v1, MUINT32 v2, MUINT32 v3, MINT32 x0, MINT32 y0, MINT32 x1,
                              MINT32 y1, MUINT32 uiChannels, MINT32 iSlice = 0);
    virtual MUINT32 IsBlendable(MUINT32 bAsk);
    virtual MUINT32 GetAttributeFlag() { return m_uiAttributeFlag; }
    MUINT32 PresentRects(MUINT32 uiFlags, MRECT32* poRects, MUINT32 uiCount, MUINT32 uiC,
                         const RsSubSurface* poDestination);

    // RsLinkSource: the object-link list files the sub-surface under its key.
    MUINT32 GetSourceLinkKey() override { return m_uiLinkKey; }
    void OnLinkedAsSource(RsLinkSource* pSource, RsLinkTarget* pTarget, RsObjectLinkList* pList) override;
    void OnUnlinkedAsSource(MUINT32) override { Unlink(0); }

    RsLinkGroupHandle& LinkHandle() { return m_oLink; }
    RsSubSurfaceBuffers& Buffers() { return m_oBuffers; }
    MUINT32 m_uiSuppressLinkedFill = 0;

    // The half-precision bits of a float, as the clear values pack them.
    static MUINT16 HalfBits(float f);

protected:
    MUINT32 m_uiRefCount = 1;
    RsSubSurfaceBuffers m_oBuffers;
    RsLinkGroupHandle m_oLink;
    MUINT32 m_uiAttributeFlag = 0;
    MUINT32 m_uiLinkKey;
};

// A one-bit-per-pixel level kept twice: tiled for the engine in the
// embedded surface, linear for the CPU in a shadow surface. Bit 1 of a
// copy's access state marks it as the newer one.
class RsBitmapSubSurface : public RsSubSurface {
public:
    static constexpr MUINT32 kNewer = 1u << 1;

    RsBitmapSubSurface() = default;
    ~RsBitmapSubSurface() override;

    MBOOL Release() override;
    MUINT32 GetLocation(MUINT32 uiSelector, SurfaceAddress* poAddress, MUINT32* puiWord1, MUINT32* puiWord2) override;
    MUINT32 Lock(RsLockRequest* poRequest) override;
    MUINT32 Unlock(RsLockRequest* poRequest) override;
    void BeginEngineAccess() override;
    void EndEngineAccess() override;
    MUINT32 Init(RsDeviceBase* poDevice, RsResourceBase* poAllocation, const RsResourceDesc* poDesc,
                 const RsSurfaceMemory* poMemory, const Zor::SurfDescInitOpt* poMain,
                 const Zor::SurfDescInitOpt* poSecond) override;
    using RsSubSurface::Lock;
    using RsSubSurface::Unlock;

    // The conversions between the two copies; 1 (a failure leaves the source newer).
    MUINT32 LinearToTiled();
    MUINT32 TiledToLinear();
    // One block of 32 x 4 pixels: four linear row bytes per word.
    static void PackBlock(const MUINT8* const apbRows[4], MUINT32 uiByte, MUINT32 auiWords[4]);
    static void UnpackBlock(const MUINT32 auiWords[4], MUINT8* const apbRows[4], MUINT32 uiByte);

    RsSurface& Shadow() { return m_oShadow; }
    MUINT32 Conversions() const { return m_uiConversions; }

private:
    MUINT32 Convert(bool bToTiled);

    RsResourceBase m_oShadowResource;
    RsSurface m_oShadow;
    Zor::SurfDescInitOpt m_oShadowOpt{};
    MUINT32 m_uiConversions = 0;
    bool m_bConverting = false;
};
