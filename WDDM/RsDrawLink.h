// The render core's device as the render contexts and the draw engine reach
// it: RsDrawLink answers the draw side's device operations with the
// resources an RsDevice creates (over the device base that owns the writer
// and the state emitter), each handed out as an RsDrawObject that answers
// the draw side's queries from the resource itself. Either implementing
// side (the X side's device, the GL side's device link) puts one in front
// of its device.
#pragma once

#include "WDDM/RsDevice.h"
#include "WDDM/Interface/RsDrawDevice.h"
#include "core/runtime/PtrVector.h"

class RsStreamBuffer;
class RsPlanarSurface;
namespace Zor {
class RsZBuffer;
}
class RsTexture;
class RsSurface;
class RsSubSurface;
class RsSpaceResource;
class RsObjectLinkList;

class RsDrawObject final : public RsDrawResource {
public:
    // Planar and ZBuffer: surfaces the GL side locks, copies and binds as
    // targets; Other: a resource the draw side only holds (fragment-pointer
    // buffers).
    enum class Kind : MUINT32 { Texture, Stream, Space, Planar, ZBuffer, Other };

    // Takes over a resource of the device; null when there is none. When
    // the wrapper cannot be made the resource is released and deleted.
    static RsDrawObject* Wrap(RsObject* poObject, Kind eKind, MUINT32 uiEngine);
    ~RsDrawObject() override;

    MUINT32 Release() override;
    // Buffers: the byte range [offset, offset + size); textures: the level in the offset word.
    MUINT32 Lock(RsDrawLock* poLock) override;
    MBOOL Unlock() override;
    MBOOL Fill(MUINT32 uiValue, MUINT32 uiOffset, MUINT32 uiSize) override;
    MUINT32 GetSize() override;
    MUINT32 GetWidth() override;
    MUINT32 GetHeight() override;
    MUINT32 GetDepth() override;
    MUINT32 GetLevelCount() override;
    MUINT32 GetDimensionKind() override;
    MUINT32 GetSizeUnits() override;
    // The placement the engine sees: an allocated buffer's or texture's
    // own (4), 2 for a buffer in a block of system memory mapped for the
    // engine (a DMA buffer: the engine reads it at its address), 1 for
    // system memory the engine cannot read, 0 for the other kinds.
    MUINT32 GetMemoryKind() override;
    MBOOL GetAddress(MUINT32 uiKind, SurfaceAddress* poOut) override;
    // Textures (the image drawn into: the first, or a view's) and depth buffers.
    MBOOL GetLocationWord(MUINT32 uiSelector, SurfaceAddress* poOut, MUINT32* puiWord) override;
    MBOOL GetLocationWords(MUINT32 uiSelector, SurfaceAddress* poOut, MUINT32* puiWord1, MUINT32* puiWord2) override;
    DmaTagRecord* GetTagRecord() override;
    void StampTag(MUINT64 ullTag, MUINT32 bWritten, MUINT32) override;
    MUINT64 GetTagValue(MUINT32 uiEngine) override;
    MUINT32 GetChannelMask() override { return m_eKind == Kind::Texture ? 15 : 0; }
    // A texture's format code; all ones for the other kinds.
    MUINT32 GetFormatCode() override;
    // A depth buffer's smallest resolvable depth difference (its format's
    // depth unit), by which polygon offset's units are scaled; 0 for the
    // other kinds.
    float GetDepthScale() override;
    // Textures are clearable by an engine fill of their first image: the
    // colour packed into the image's format, then one rectangle at a time
    // with the channels of the write mask (bit 0 red to bit 3 alpha). An
    // image of halves or floats is of fill kind 5, its colour packed as
    // its floats (preparation 2); the others of kind 2, packed as integers
    // (preparation 0). Depth buffers are clearable too, by a masked fill of
    // depth and stencil (see RequestDepthClear).
    MUINT32 GetStatus() override { return m_eKind == Kind::Texture || m_eKind == Kind::ZBuffer ? 2 : 0; }
    MUINT32 GetFillKind() override;
    MBOOL PrepareFill(MUINT32 uiFill, MUINT32 uiColour, MUINT32* puiWords) override;
    MBOOL FillRect(const MUINT32* puiWords, const RsClearRect& roRect, MUINT32 uiChannels) override;
    // A depth buffer's clear: the depth value arrives as 24-bit fixed point
    // (0 to 2^24 - 1 for 0.0 to 1.0), the preparation checks the buffer's
    // format and answers its packed value and write mask; each rectangle is
    // then filled with depth and/or stencil, the stencil bits limited to the
    // request's stencil word (the stencil write mask).
    MBOOL PrepareDepthClear(MUINT32 bDepth, MUINT32 uiDepth, MUINT32 bStencil, MUINT32 uiStencil, MUINT32 uiMode,
                            MUINT32* puiPrepared) override;
    MBOOL RequestDepthClear(const RsDepthClearRequest& roRequest) override;
    // The descriptor the samplers' keys read of a texture: byte 1's low
    // four bits name the conversion the generated code applies to each
    // texel fetched from it, for a format the unit reads into channels the
    // texture's format does not have. All zero unless its maker sets it.
    const MUINT8* GetSamplingDescriptor() override { return m_aucDescriptor; }
    // Bytes 0-3 from the word, byte 0 lowest.
    void SetSamplingDescriptor(MUINT32 uiWord) {
        for (MUINT32 i = 0; i < 4; ++i) m_aucDescriptor[i] = static_cast<MUINT8>(uiWord >> (8 * i));
    }
    // A stream buffer's write position and vertex stride for stream output.
    MUINT32 GetStreamOffset() override { return m_uiStreamOffset; }
    void SetStreamOffset(MUINT32 uiOffset) override { m_uiStreamOffset = uiOffset; }
    void SetStreamStride(MUINT32 uiStride) override { m_uiStreamStride = uiStride; }
    MUINT32 StreamStride() const { return m_uiStreamStride; }

    // The object a draw or a clear writes one image of a texture through
    // (the image numbered as the texture's sub-resources are, and for a
    // volume the slice of it): this object for image 0 of a texture that
    // is not a volume of several slices, else a view of that image and
    // slice, made on first use and kept with the
    // texture. The view answers the draw side's size, location and clear
    // queries from its image (a volume's with its slice selected) and
    // shares the texture's storage and tags; it never releases the texture.
    // Null past the texture's images or the image's slices, for an image
    // packed at an origin inside its chain's tile block, for the other
    // kinds and when no view can be made.
    RsDrawObject* ImageView(MUINT32 uiImage, MUINT32 uiSlice = 0);
    // Whether an image of a texture is packed beside others in its chain's
    // tile block (at an origin inside the block), where no target can start.
    bool IsPackedImage(MUINT32 uiImage) const;
    // A packed image is drawn through a stand-in: a texture of its own of
    // the image's size and format, which the device link fills from the
    // image and copies back into it. The stand-in is kept with the texture
    // among its views and released with it (it owns its storage and tags).
    // Null when the image has none yet.
    RsDrawObject* StandIn(MUINT32 uiImage) const;
    // Keeps a stand-in of an image; false (the caller keeps it) when it
    // cannot be held.
    bool AdoptStandIn(MUINT32 uiImage, RsDrawObject* poStandIn);
    // A stand-in's texture and image; null and 0 for other objects.
    RsDrawObject* StandInOf() const { return m_poStandInOf; }
    MUINT32 StandInImage() const { return m_uiStandInImage; }
    // Whether the stand-in holds the image's texels (it was filled from the
    // image and is drawn into): they go back into the image before the
    // image itself is read, and the stand-in is filled again after the
    // image was written.
    bool StandInLoaded() const { return m_bStandInLoaded; }
    void SetStandInLoaded(bool bLoaded) { m_bStandInLoaded = bLoaded; }
    // The image is being written: the stand-in is filled again afterwards.
    bool StandInReload() const { return m_bStandInReload; }
    void SetStandInReload(bool bReload) { m_bStandInReload = bReload; }
    // The views made so far (and the stand-ins), for unbinding them with the texture.
    MUINT32 ViewCount() const { return m_oViews.Size(); }
    RsDrawObject* View(MUINT32 i) const { return m_oViews.Get(i); }
    MUINT32 ImageIndex() const { return m_uiImage; }
    MUINT32 SliceIndex() const { return m_uiSlice; }
    // The creation words a resource was made with (flags, reserved word,
    // type, destination format code), for making a stand-in like it.
    void SetCreation(MUINT32 uiFlags, MUINT32 uiReserved, MUINT32 uiType, MUINT32 uiFormatCode) {
        m_auiCreation[0] = uiFlags, m_auiCreation[1] = uiReserved, m_auiCreation[2] = uiType;
        m_auiCreation[3] = uiFormatCode;
    }
    const MUINT32* Creation() const { return m_auiCreation; }

    Kind GetObjectKind() const { return m_eKind; }
    // The lock in progress: whether there is one, and a buffer's byte range.
    MUINT32 IsLocked() const { return m_bLocked; }
    MUINT32 LockedOffset() const { return m_uiLockedOffset; }
    MUINT32 LockedSize() const { return m_uiLockedSize; }
    RsObject* Object() const { return m_poObject; }
    RsTexture* Texture() const;
    RsStreamBuffer* Stream() const;
    RsPlanarSurface* Planar() const;
    Zor::RsZBuffer* ZBuffer() const;

    RsDrawObject(RsObject* poObject, Kind eKind, MUINT32 uiEngine)
        : m_poObject(poObject), m_eKind(eKind), m_uiEngine(uiEngine) {}

    // A block of system memory the resource's storage lives in (from the
    // global allocator), freed once the resource itself is released.
    void AdoptSystemBlock(void* pvBlock) { m_pvSystemBlock = pvBlock; }
    void* SystemBlock() const { return m_pvSystemBlock; }

private:
    // The image the size, location and clear queries answer for.
    RsSubSurface* DrawnImage() const;
    RsSurface* DrawnSurface() const;
    void ReleaseViews();
    // Runs a location query of the drawn image; a view of a volume's image
    // has its slice selected for it and none afterwards.
    template <class F>
    bool AtSlice(F fQuery) const;

    RsObject* m_poObject;
    void* m_pvSystemBlock = nullptr;
    // A view's image and the texture object it belongs to (null: none).
    MUINT32 m_uiImage = 0;
    MUINT32 m_uiSlice = 0;
    RsDrawObject* m_poViewOf = nullptr;
    // A stand-in's texture and packed image.
    RsDrawObject* m_poStandInOf = nullptr;
    MUINT32 m_uiStandInImage = 0;
    bool m_bStandInLoaded = false;
    bool m_bStandInReload = false;
    MUINT32 m_auiCreation[4] = {0, 0, 0, 0};
    TPtrVector<RsDrawObject> m_oViews;
    Kind m_eKind;
    MUINT32 m_uiEngine;
    // The lock in progress (one at a time), for its unlock.
    MUINT32 m_bLocked = 0;
    MUINT32 m_uiLockedLevel = 0;
    MUINT32 m_uiLockedOffset = 0;
    MUINT32 m_uiLockedSize = 0;
    MUINT32 m_uiLockedFlags = 0;
    MUINT32 m_uiStreamOffset = 0;
    MUINT32 m_uiStreamStride = 0;
    MUINT8 m_aucDescriptor[4] = {0, 0, 0, 0};
};

class RsDrawLink final : public RsDrawDevice {
public:
    // The device creates the resources; the base owns the writers.
    RsDrawLink(RsDevice& roDevice, RsDeviceBase& roBase, RsObjectLinkList& roLinks)
        : m_roDevice(roDevice), m_roBase(roBase), m_roLinks(roLinks) {}

    StreamWriterSubclass* GetMainEngine() override { return m_roBase.GetMainWriter(); }
    RsDrawResource* CreateTexture(MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiDepth, MUINT32 uiLevels,
                                  MUINT32 uiFormat, MUINT32 uiPool) override;
    // Every buffer of the draw side is a stream buffer of the device.
    RsDrawResource* CreateBuffer(MUINT32 uiBytes, MUINT32 uiPool) override { return Stream(uiBytes, uiPool); }
    RsDrawResource* CreateEngineBuffer(MUINT32 uiBytes, MUINT32 uiPool) override { return Stream(uiBytes, uiPool); }
    RsDrawResource* CreateStreamBuffer(MUINT32 uiBytes, MUINT32 uiPool) override { return Stream(uiBytes, uiPool); }
    // Pool 6: the side's region of space 3; else a buffer of 16-byte elements.
    RsDrawResource* CreateVec4Store(MUINT32 uiBytes, MUINT32 uiPool) override;
    RsDrawResource* CreateSpace4Resource(MUINT32 uiBytes, MUINT32 uiPool) override;
    RsDrawResource* CreateSpace5Resource(MUINT32 uiBytes, MUINT32 uiPool) override;
    RsDrawResource* CreateSpace6Resource(MUINT32 uiBytes, MUINT32 uiPool) override;
    RsDrawResource* CreateRawBuffer(MUINT32, MUINT32 uiPool) override { return Stream(16, uiPool); }
    RsDrawResource* CreateFragPtrsBuffer(MUINT32 uiBytes, MUINT32 uiPool) override;
    RsObjectLinkList* GetDeviceValue() override { return &m_roLinks; }

private:
    RsDrawResource* Stream(MUINT32 uiBytes, MUINT32 uiPool);
    MUINT32 Engine() const;

    RsDevice& m_roDevice;
    RsDeviceBase& m_roBase;
    RsObjectLinkList& m_roLinks;
};
