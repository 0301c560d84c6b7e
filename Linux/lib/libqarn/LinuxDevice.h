// The X side's render-core device and its resource classes. One LinuxDevice
// exists per board 2D context: through it the 2D back end, the EXA entries
// and the video path create textures, buffers and surfaces, set the state of
// the device's one render context, draw and flush. Every state operation
// forwards to the render context (after an optional listener notification),
// every create operation builds a resource description and initialises the
// X side's class (or the render core's own) against the device base.
//
// The render context and its holder see resources through RsDrawResource;
// each X-side resource carries such a view of itself (LinuxDrawView), and the
// resources the holder creates for itself are handed out as owning views.
#pragma once

#include "WDDM/Context/RsContext.h"
#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/RsDevice.h"
#include "WDDM/RsDeviceCreate.h"
#include "WDDM/Interface/RsDrawDevice.h"
#include "WDDM/Resources/RsStreamBuffer.h"
#include "WDDM/Resources/RsTexture.h"
#include "core/runtime/RsObjectLinkList.h"

class IServices;
class RsDrawEngine;
class LinuxTexture;

// An X-side resource as the render context and the draw engine see it: it
// forwards their queries to the render-core object it stands for. An owning
// view (made for the context holder) releases and deletes its object with
// itself; an embedded view belongs to its resource.
class LinuxDrawView final : public RsDrawResource {
public:
    enum Shape : MUINT32 { kNone, kTexture, kStream, kBuffer, kSpace };

    LinuxDrawView() = default;
    LinuxDrawView(RsObject* poObject, Shape eShape, bool bOwns)
        : m_poObject(poObject), m_eShape(eShape), m_bOwns(bOwns) {}
    ~LinuxDrawView() override;
    LinuxDrawView(const LinuxDrawView&) = delete;
    LinuxDrawView& operator=(const LinuxDrawView&) = delete;

    void Attach(RsObject* poObject, Shape eShape) {
        m_poObject = poObject;
        m_eShape = eShape;
    }
    RsObject* Object() const { return m_poObject; }
    Shape GetShape() const { return m_eShape; }

    MUINT32 Release() override;
    MUINT32 Lock(RsDrawLock* poLock) override;
    MBOOL Unlock() override;
    MBOOL Fill(MUINT32 uiValue, MUINT32 uiOffset, MUINT32 uiSize) override;
    MUINT32 GetSize() override;
    MUINT32 GetWidth() override;
    MUINT32 GetHeight() override;
    // A texture's levels (0 for the other shapes): the samplers bound the
    // level of detail by them.
    MUINT32 GetLevelCount() override;
    // The placement of the object it stands for (1 system memory, 4
    // allocated); 0 for the other shapes.
    MUINT32 GetMemoryKind() override;
    MBOOL GetAddress(MUINT32 uiKind, SurfaceAddress* poOut) override;
    // A texture's first image.
    MBOOL GetLocationWord(MUINT32 uiSelector, SurfaceAddress* poOut, MUINT32* puiWord) override;
    MBOOL GetLocationWords(MUINT32 uiSelector, SurfaceAddress* poOut, MUINT32* puiWord1, MUINT32* puiWord2) override;
    DmaTagRecord* GetTagRecord() override;
    void StampTag(MUINT64 ullTag, MUINT32 bWritten, MUINT32) override;
    MUINT64 GetTagValue(MUINT32) override;
    MUINT32 GetFormatCode() override;
    MUINT32 GetChannelMask() override { return m_eShape == kTexture ? 15 : 0; }
    MUINT32 GetStatus() override { return m_eShape == kTexture ? 2 : 0; }
    MUINT32 IsPackedColour() override;

private:
    RsSurface* Level0() const;

    RsObject* m_poObject = nullptr;
    Shape m_eShape = kNone;
    bool m_bOwns = false;
    bool m_bLockedTexture = false;
};

// The X side's texture: the render core's texture with the base-2
// logarithms of its extents and the operations the 2D back end, the video
// path, the EXA entries and the desktop use.
class LinuxTexture : public RsTexture {
public:
    LinuxTexture() { m_oView.Attach(this, LinuxDrawView::kTexture); }
    ~LinuxTexture() override = default;

    // RsTexture::Init (0 on success), then the three logarithms.
    MUINT32 Init(RsDeviceBase* poDevice, const RsResourceDesc* poDesc);
    // The sub-surface of a level (times the face count for a cube), or null.
    RsObject* GetLevelSurface(MUINT32 uiLevel);
    // Its surface part, or null.
    RsSurface* GetLevelSurfacePart(MUINT32 uiLevel);
    // Level 0's board address, bits per pixel and pitch in pixels.
    MUINT32 GetAddress();
    MUINT32 GetBitsPerPixel();
    MUINT32 GetPitchInPixels();
    MUINT32 GetPitchBytes();
    // CPU access to level 0: the address and the row pitch in bytes; 1 or 0.
    MUINT32 Lock(void** ppvAddress, MUINT32* puiPitch);
    MUINT32 Unlock();
    using RsTexture::Lock;
    using RsTexture::Unlock;
    // Solid fills of {x, y, width, height} rectangles of level 0.
    MUINT32 FillRects(MUINT32 uiColour, const MUINT32* puiRects, MUINT32 uiCount, MUINT32 uiRop, MUINT32 uiPlaneMask);
    // Copies of {source x, source y, destination x, destination y, width,
    // height} records from a source texture (overlap handled by the render core).
    MUINT32 CopyRects(LinuxTexture* poSource, const MUINT32* puiRecords, MUINT32 uiCount, MUINT32 uiRop,
                      MUINT32 uiPlaneMask);
    // One box copy between levels (sizes must agree: the render core copies
    // without stretching here).
    MUINT32 CopyRect(LinuxTexture* poSource, MINT32 sx, MINT32 sy, MINT32 dx, MINT32 dy, MUINT32 sw, MUINT32 sh,
                     MUINT32 dw, MUINT32 dh, MUINT32 uiRop, MUINT32 uiPlaneMask, MUINT32 uiSrcLevel,
                     MUINT32 uiDstLevel);
    // The converting, scaling copy of a source rectangle {x, y, width,
    // height} of a level of `poSource` into a destination rectangle of a
    // level of this texture: the operation, a plane mask, a filter mode (0:
    // none) and, when `bColourAdjust`, the colour controls (brightness,
    // contrast, hue in radians, saturation) of a YCbCr source. With bClip a
    // conversion on the CPU writes only the pixels inside the clip
    // rectangles (x, y, width, height in this level; none: no pixel). 1 or 0.
    MUINT32 ConvertCopy(LinuxTexture* poSource, const MINT32 aiSourceRect[4], const MINT32 aiDestRect[4],
                        MUINT32 uiSourceLevel, MUINT32 uiDestLevel, MUINT32 uiPlaneMask, MUINT32 uiRop,
                        MUINT32 uiFilter, MUINT32 bColourAdjust, double dBrightness, double dContrast, double dHue,
                        double dSaturation, const MINT32* piClipRects = nullptr, MUINT32 uiClipCount = 0,
                        MUINT32 bClip = 0);
    // Clears a box of a level with a value.
    MUINT32 ClearRect(MUINT32 uiValue, MINT32 x, MINT32 y, MUINT32 w, MUINT32 h, MUINT32 uiLevel);
    // Re-initialises level 0's descriptor with register format `uiRegFormat`.
    MUINT32 SetRegisterFormat(MUINT32 uiRegFormat);

    // The view the render context binds.
    LinuxDrawView* View() { return &m_oView; }
    const MUINT32* Log2() const { return m_auiLog2; }

private:
    MUINT32 m_auiLog2[3] = {0, 0, 0};
    LinuxDrawView m_oView;
};

// Stream buffers of the X side: the render core's, seen through a view.
class LinuxStreamBuffer : public RsStreamBuffer {
public:
    LinuxStreamBuffer() { m_oView.Attach(this, LinuxDrawView::kStream); }
    LinuxDrawView* View() { return &m_oView; }

private:
    LinuxDrawView m_oView;
};

// The vertex store of pools other than 6: a stream buffer of 16-byte
// elements with a reference count and an element layout.
class LinuxVec4Buffer : public LinuxStreamBuffer {
public:
    void* GetElementPart() { return &m_uiElementLayout; }

private:
    MUINT32 m_uiElementLayout = 0;
};

// The vertex store of pool 6: a region of memory space 3.
class LinuxSpace3Resource : public RsSpace3Resource {
public:
    void* GetElementPart() override { return &m_uiElementLayout; }
    void Notify() override {}

private:
    MUINT32 m_uiElementLayout = 0;
};

// The state listeners of the device (none on the X side): notified only
// while active.
class LinuxStateListener : public MObject {
public:
    virtual ~LinuxStateListener() = default;
    virtual MBOOL IsEnabled() = 0;
    virtual void Notify(MUINT32 uiKind, MUINT32 a, MUINT32 b) = 0;
};

class LinuxListenerList : public MObject {
public:
    ~LinuxListenerList();
    void Attach(RsContext* poContext) {
        m_poContext = poContext;
        m_bActive = MFALSE;
    }
    MBOOL Add(LinuxStateListener* poListener);
    void Remove(LinuxStateListener* poListener);
    void Notify(MUINT32 uiKind, MUINT32 a, MUINT32 b);
    void SetActive(MBOOL b) { m_bActive = b; }
    MBOOL IsActive() const { return m_bActive; }
    MUINT32 Count() const { return m_uiCount; }

private:
    struct Node {
        Node* poNext;
        Node* poPrev;
        LinuxStateListener* poListener;
    };
    Node m_oHead{&m_oHead, &m_oHead, nullptr};
    MUINT32 m_uiCount = 0;
    MBOOL m_bActive = MFALSE;
    RsContext* m_poContext = nullptr;
};

// Listener kinds.
enum : MUINT32 {
    kListenRenderState = 0,
    kListenPixelSampler = 1,
    kListenVertexSampler = 2,
    kListenTransform = 3,
    kListenViewport = 8,
    kListenScissor = 10,
    kListenVertexShader = 19,
    kListenStream = 21,
};

// Texture placements of LinuxDevice::CreateTextureEx.
enum : MUINT32 {
    kPlaceDefault = 1,
    kPlaceAtOffset = 2,
    kPlaceAtOffsetB = 3,
    kPlaceFlagged = 4,
    kPlaceScanout = 5,
    kPlaceDefaultB = 6,
    // Or'd into a placement: a linear layout, for surfaces the CPU and the
    // display read row by row (the desktop, shadows, EXA pixmaps).
    kPlaceLinear = 0x100,
};

class LinuxDevice;

// The device as the context holder and the draw engine reach it: the
// holder's own resources are made through the device and handed out as
// owning views.
class LinuxDrawSide final : public RsDrawDevice {
public:
    explicit LinuxDrawSide(LinuxDevice* poDevice) : m_poDevice(poDevice) {}
    StreamWriterSubclass* GetMainEngine() override;
    RsDrawResource* CreateTexture(MUINT32 w, MUINT32 h, MUINT32 d, MUINT32 levels, MUINT32 fmt, MUINT32 pool) override;
    RsDrawResource* CreateBuffer(MUINT32 uiBytes, MUINT32 uiPool) override;
    RsDrawResource* CreateEngineBuffer(MUINT32 uiBytes, MUINT32 uiPool) override;
    RsDrawResource* CreateStreamBuffer(MUINT32 uiBytes, MUINT32 uiPool) override;
    RsDrawResource* CreateVec4Store(MUINT32 uiBytes, MUINT32 uiPool) override;
    RsDrawResource* CreateSpace4Resource(MUINT32 uiBytes, MUINT32 uiPool) override;
    RsDrawResource* CreateSpace5Resource(MUINT32 uiBytes, MUINT32 uiPool) override;
    RsDrawResource* CreateSpace6Resource(MUINT32 uiBytes, MUINT32 uiPool) override;
    RsDrawResource* CreateRawBuffer(MUINT32 uiA, MUINT32 uiB) override;
    RsDrawResource* CreateFragPtrsBuffer(MUINT32, MUINT32) override { return nullptr; }
    RsObjectLinkList* GetDeviceValue() override;

private:
    static RsDrawResource* Own(RsObject* poObject, LinuxDrawView::Shape eShape);
    LinuxDevice* m_poDevice;
};

class LinuxDevice final : public RsDevice, public RsDeviceBase {
public:
    static constexpr MUINT32 kStreams = 16, kTargets = 4, kPixelSamplers = 28, kVertexSamplers = 16;
    static constexpr MUINT32 kVertexSamplerBase = 257;
    static constexpr MUINT32 kMaxTransform = 287;
    static constexpr MUINT32 kConstantBlockBytes = 640;

    LinuxDevice();
    ~LinuxDevice() override;
    static void operator delete(void* pv) { MObject::operator delete(pv); }

    MBOOL Init(IServices* poServices, RsDeviceConfig* poConfig);
    MBOOL Shutdown();

    // RsDevice.
    MUINT32 SetCurrentContext(void* pvContext) override;
    MUINT64 GetReservedValue() override { return 0; }
    MBOOL IsGLSide() override { return MFALSE; }
    CommandStreamBase* GetMainEngine() override { return RsDeviceBase::GetMainEngine(); }
    RsTexture* CreateTexture(MUINT32 w, MUINT32 h, MUINT32 d, MUINT32 levels, MUINT32 fmt, MUINT32 pool) override {
        return CreateTextureEx(w, h, d, levels, fmt, pool, kPlaceDefault, 0, nullptr);
    }
    RsObject* CreateBuffer(MUINT32 uiBytes, MUINT32 uiPool) override { return NewBuffer(uiBytes, uiPool); }
    RsDwordBuffer* CreateEngineBuffer(MUINT32 uiBytes, MUINT32 uiPool) override {
        return NewEngineBuffer(uiBytes, uiPool);
    }
    RsDwordBuffer* CreateDwordBuffer(MUINT32 uiBytes, MUINT32 uiPool) override {
        return NewDwordBuffer(uiBytes, uiPool);
    }
    RsPlanarSurface* CreatePlanarSurface(MUINT32 w, MUINT32 h, MUINT32, MUINT32 fmt, MUINT32 pool) override {
        return NewPlanarSurface(w, h, fmt, pool);
    }
    // Not on the X side.
    Zor::RsZBuffer* CreateZBuffer(MUINT32, MUINT32, MUINT32, MUINT32, MUINT32) override { return nullptr; }
    RsStreamBuffer* CreateStreamBuffer(MUINT32 uiBytes, MUINT32 uiPool) override {
        return NewStreamBuffer<LinuxStreamBuffer>(uiBytes, uiPool);
    }
    RsObject* CreateVec4Store(MUINT32 uiBytes, MUINT32 uiPool) override {
        return NewVec4Store<LinuxSpace3Resource, LinuxVec4Buffer>(uiBytes, uiPool);
    }
    RsSpace5Resource* CreateSpace5Resource(MUINT32, MUINT32 uiPool) override {
        return NewSpaceResource<RsSpace5Resource>(uiPool);
    }
    RsSpace4Resource* CreateSpace4Resource(MUINT32, MUINT32 uiPool) override {
        return NewSpaceResource<RsSpace4Resource>(uiPool);
    }
    RsRawBuffer* CreateRawBuffer(MUINT32 uiBytes, MUINT32 uiPool) override { return NewRawBuffer(uiBytes, uiPool); }
    Zor::RsFragPtrsBuffer* CreateFragPtrsBuffer(MUINT32, MUINT32) override { return nullptr; }
    RsSpace6Resource* CreateSpace6Resource(MUINT32, MUINT32 uiPool) override {
        return NewSpaceResource<RsSpace6Resource>(uiPool);
    }
    void* GetDeviceValue() override { return m_poObjectLinks; }

    // A texture of `uiLevels` levels placed as `uiPlacement` says, made anew
    // or re-made in `poReuse`; null on failure (a reused object stays with
    // its owner). A first level of no pixels is answered without storage.
    LinuxTexture* CreateTextureEx(MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiDepth, MUINT32 uiLevels,
                                  MUINT32 uiFormat, MUINT32 uiPool, MUINT32 uiPlacement, MUINT32 uiPlacementValue,
                                  LinuxTexture* poReuse);
    // Release, then delete.
    static void DestroyResource(RsObject* poResource);

    // Render-context state.
    MBOOL SetTexture(MUINT32 uiSampler, LinuxTexture* poTexture);
    MBOOL SetSamplerState(MUINT32 uiSampler, MUINT32 uiType, MUINT32 uiValue);
    MBOOL SetRenderState(MUINT32 uiState, MUINT32 uiValue);
    MBOOL SetTransform(MUINT32 uiIndex, const float* pfMatrix);
    MBOOL SetViewport(MINT32 x, MINT32 y, MINT32 w, MINT32 h);
    // {left, top, front, right, bottom, back}
    MBOOL SetScissorBox(const MINT32* piBox);
    MBOOL SetStreamSource(MUINT32 uiStream, LinuxStreamBuffer* poBuffer, MUINT32 uiStride);
    MBOOL SetRenderTarget(LinuxTexture* poTexture, MUINT32 uiIndex);
    MBOOL CreateVertexShader(MUINT32* puiHandle, MUINT32 uiElements, const void* pvElements);
    MBOOL DeleteVertexShader(MUINT32 uiHandle);
    MBOOL SetVertexShader(MUINT32 uiHandle);
    MBOOL DrawPrimitive(MUINT32 uiType, MUINT32 uiStart, MUINT32 uiCount);
    // Submits what is pending; the main engine's last tag, 0 on failure.
    MUINT64 Flush();
    MBOOL BeginCrtcSync(MINT32 iCrtc, MUINT32 uiSyncHandle);
    void EndCrtcSync();
    MUINT32 SignalCrtcSync(MUINT32 uiValue);

    // What the 2D back end and the tests read.
    IServices* Services() const { return m_poServices; }
    RsContext* Context() const { return m_poRenderContext; }
    RsContextHolder* Holder() const { return m_poHolder; }
    RsDrawEngine* DrawEngine() const { return m_poDrawEngine; }
    LinuxListenerList* Listeners() const { return m_poListeners; }
    RsDeviceConfig* Config() const { return m_poConfig; }
    RsObject* ConstantBuffer() const { return m_poConstantBuffer; }
    LinuxTexture* RenderTarget(MUINT32 i) const { return i < kTargets ? m_apoTargets[i] : nullptr; }
    LinuxTexture* PixelTexture(MUINT32 i) const { return i < kPixelSamplers ? m_apoPixelTextures[i] : nullptr; }
    LinuxStreamBuffer* Stream(MUINT32 i) const { return i < kStreams ? m_apoStreams[i] : nullptr; }
    MBOOL CrtcSyncActive() const { return m_bCrtcSyncActive; }
    // The tag the last submission through Flush ends with.
    MUINT64 LastSubmittedTag() const { return m_ullLastSubmitted; }
    // The main engine's writer, null before Init.
    StreamWriterSubclass* Writer() const { return IsInitialised() ? GetMainWriter() : nullptr; }
    // Whether more than a third of the main engine's command buffers are in flight.
    MBOOL IsBacklogged() const;

private:
    MBOOL LoadBuiltinConstants();
    void ReleaseBuiltinConstants();
    void Notify(MUINT32 uiKind, MUINT32 a, MUINT32 b) {
        if (m_poListeners != nullptr && m_poListeners->IsActive()) m_poListeners->Notify(uiKind, a, b);
    }

    IServices* m_poServices = nullptr;
    RsContextHolder* m_poHolder = nullptr;
    RsContext* m_poRenderContext = nullptr;
    RsDrawEngine* m_poDrawEngine = nullptr;
    LinuxListenerList* m_poListeners = nullptr;
    RsObjectLinkList* m_poObjectLinks = nullptr;
    RsDeviceConfig* m_poConfig = nullptr;
    LinuxStreamBuffer* m_apoStreams[kStreams] = {};
    LinuxTexture* m_apoTargets[kTargets] = {};
    LinuxTexture* m_apoPixelTextures[kPixelSamplers] = {};
    LinuxTexture* m_apoVertexTextures[kVertexSamplers] = {};
    MObject* m_poRetained = nullptr;
    RsObject* m_poConstantBuffer = nullptr;
    MBOOL m_bCrtcSyncActive = MFALSE;
    MUINT32 m_uiNextDeclaration = 1;
    MUINT64 m_ullLastSubmitted = 0;

    LinuxDrawSide m_oDrawSide{this};
};
