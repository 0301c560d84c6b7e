// GLCoreLink, the GL side's render-core device: an RsDevice over an embedded
// device base, the context holder with its default render context, and the
// tables that map the GL code's 32-bit handles to the resources the escapes
// create (buffer objects, surfaces, DMA buffers). It records which
// resources each render context has bound, so that a resource is unbound
// everywhere before it is destroyed, and it submits the current render
// context's command buffer. Every operation takes the device lock itself
// (it is recursive), except where a comment says its caller holds it.
#pragma once

#include "Common/ICD/OS/WDDM/GLCoreLink.h"
#include "Common/ICD/OS/WDDM/GLResourceDesc.h"
#include "Common/ICD/OS/WDDM/HandleSlotTable.h"
#include "WDDM/Context/RsContext.h"
#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/RsDevice.h"
#include "WDDM/RsDrawLink.h"
#include "core/runtime/StateMapTree.h"
#include "core/runtime/PtrVector.h"
#include "core/runtime/Rect32.h"
#include "core/runtime/RsObjectLinkList.h"

class RsDrawEngine;
class WGLMonitor;
struct AdapterCaps;
struct DlListBufferRequest;

namespace DeviceLock {
// Enters and leaves the lock alone, without preparing the render core (the
// device's own operations and the paths that keep it across several steps).
void Enter();
void Leave();
}  // namespace DeviceLock

// Holds the device lock alone for its scope.
class DeviceLockScope {
public:
    DeviceLockScope() { DeviceLock::Enter(); }
    ~DeviceLockScope() { DeviceLock::Leave(); }
    DeviceLockScope(const DeviceLockScope&) = delete;
    DeviceLockScope& operator=(const DeviceLockScope&) = delete;
};

// Results of the GL side's driver operations (0 success).
enum : MUINT32 {
    kGlStatusOk = 0,
    kGlStatusFailed = 1,
    kGlStatusNoDevice = 2,  // the link has no device: the escape did not run
    kGlStatusNoSurface = 13,
    kGlStatusReleaseFailed = 14,
    kGlStatusLockFailed = 30,
    kGlStatusUnlockFailed = 31,
    kGlStatusReadRefused = 45,
};

// The GL device's option record: the render core's configuration record
// with the GL side's values (a, b, c, d: 5, 9, 5, 1).
void FillGlDeviceOptions(RsDeviceConfig* poConfig, MUINT32 a, MUINT32 b, MUINT32 c, MUINT32 d);

// Slots of a render context's binding record, by kind: 16 streams, the
// vertex source, 4 render targets, the depth buffer, 32 pixel-sampler and
// 17 vertex-sampler textures (71 in all).
enum GlSlotKind : MUINT32 {
    kSlotStream,
    kSlotVertexSource,
    kSlotRenderTarget,
    kSlotDepth,
    kSlotPixelSampler,
    kSlotVertexSampler,
    kSlotKinds,
};
struct GlSlotRange {
    MUINT32 uiFirst, uiCount;
};
inline constexpr GlSlotRange kGlSlots[kSlotKinds] = {{0, 16}, {16, 1}, {17, 4}, {21, 1}, {22, 32}, {54, 17}};
inline constexpr MUINT32 kGlBindingSlots = 71;
static_assert(kGlSlots[kSlotVertexSampler].uiFirst + kGlSlots[kSlotVertexSampler].uiCount == kGlBindingSlots);

// The GL pixel formats a read-back accepts.
inline constexpr MUINT32 kGlFormatRgba = 0x1908, kGlFormatBgra = 0x80E1;

// The answer of a surface lock: mapped address, row and slice pitch.
struct GlLockResult {
    void* pvData;
    MUINT32 uiRowPitch;
    MUINT32 uiSlicePitch;
    MUINT32 uiZero;
};

// A read-back of a planar surface's rectangle into client memory.
struct GlReadRequest {
    MUINT32 uiHandle;
    void* pvDestination;
    MUINT32 uiDestinationRowPixels;
    MUINT32 auiMode[3];  // must be 0, 3, 0
    MUINT32 uiGlFormat;  // GL_RGBA or GL_BGRA
    MINT32 iLeft, iTop, iRight, iBottom;
    MUINT32 bFlip;
};

// A copy between two surfaces: boxes as left, top, front, right, bottom, back.
struct GlCopyRequest {
    MUINT32 uiSource, uiDestination;
    MINT32 aiSourceBox[6];
    MINT32 aiDestinationBox[6];
};

// An accumulation-buffer operation of the copy escape: op 0 ACCUM, 1 LOAD,
// 2 RETURN, 3 MULT, 4 ADD; for RETURN the source is the accumulation surface
// and the destination a colour surface written through the write mask (bits
// of its pixel), for the others the source the colour surface read (ACCUM,
// LOAD) and the destination the accumulation surface.
struct GlAccumRequest {
    MUINT32 uiOp;
    float fValue;
    MUINT32 uiSource, uiDestination;
    MINT32 aiBox[6];
    MUINT32 uiWriteMask;
};

// The rectangles of a copy after clipping: false when nothing is copied.
// A destination box starting left of or above its surface first gives up
// those columns and rows, on the source box too. Both rectangles are then
// clipped to their surfaces, the destination moved onto the source's corner
// and intersected with it; the result, moved back to the destination box's
// corner, is the destination rectangle.
bool ClipSurfaceCopy(const GlCopyRequest& roRequest, MUINT32 uiSourceWidth, MUINT32 uiSourceHeight, MUINT32 uiDestWidth,
                     MUINT32 uiDestHeight, Rect32* poSource, Rect32* poDest);

class GLCoreLink : public RsDevice, public RsDeviceBase {
public:
    GLCoreLink();
    ~GLCoreLink() override;
    GLCoreLink(const GLCoreLink&) = delete;
    GLCoreLink& operator=(const GLCoreLink&) = delete;

    void SetServices(IServices* poServices) { m_poServices = poServices; }
    // The render-core device, its context holder and object list, then the
    // context made current; later calls only make their context current.
    // The caller holds the device lock.
    MBOOL InitDevice(RsContext* poContext);
    // Releases the holder's contexts and shuts the device down; the result of the release.
    MUINT32 Shutdown();
    // Describes a monitor: its 55-word capability block from constants and
    // the device configuration, valid and filled; with poAdapter also the
    // adapter record the GL core reads. 0, or 1 (nothing changed) without a
    // device configuration.
    MUINT32 GetDeviceCaps(WGLMonitor* poMonitor, AdapterCaps* poAdapter = nullptr);

    // RsDevice
    MUINT32 SetCurrentContext(void* pvContext) override;
    MBOOL IsGLSide() override { return MTRUE; }
    CommandStreamBase* GetMainEngine() override { return RsDeviceBase::GetMainEngine(); }
    RsTexture* CreateTexture(MUINT32 w, MUINT32 h, MUINT32 d, MUINT32 levels, MUINT32 fmt, MUINT32 pool) override;
    RsObject* CreateBuffer(MUINT32 uiBytes, MUINT32 uiPool) override;
    RsDwordBuffer* CreateEngineBuffer(MUINT32 uiBytes, MUINT32 uiPool) override;
    RsDwordBuffer* CreateDwordBuffer(MUINT32 uiBytes, MUINT32 uiPool) override;
    RsPlanarSurface* CreatePlanarSurface(MUINT32 w, MUINT32 h, MUINT32, MUINT32 fmt, MUINT32 pool) override;
    Zor::RsZBuffer* CreateZBuffer(MUINT32 w, MUINT32 h, MUINT32, MUINT32 fmt, MUINT32 pool) override;
    RsStreamBuffer* CreateStreamBuffer(MUINT32 uiBytes, MUINT32 uiPool) override;
    RsObject* CreateVec4Store(MUINT32 uiBytes, MUINT32 uiPool) override;
    RsSpace5Resource* CreateSpace5Resource(MUINT32, MUINT32 uiPool) override;
    RsSpace4Resource* CreateSpace4Resource(MUINT32, MUINT32 uiPool) override;
    RsRawBuffer* CreateRawBuffer(MUINT32 uiBytes, MUINT32 uiPool) override;
    Zor::RsFragPtrsBuffer* CreateFragPtrsBuffer(MUINT32 uiBytes, MUINT32 uiPool) override;
    RsSpace6Resource* CreateSpace6Resource(MUINT32, MUINT32 uiPool) override;
    void* GetDeviceValue() override { return &m_oLinks; }
    // The device base's allocations, under the device lock; a refused one
    // fails only the resource that asked for it.
    MResult AllocateVideoMemory(void* pvDescImage, MUINT32 uiBytes, MHANDLE* phResource, MUINT32 uiCount,
                                IServices::AllocationInfo* poInfo, MUINT32 uiReadBack, MHANDLE* phValue) override;

    // A resource of the creation words (flags, reserved, type, format code,
    // width, height, depth, last level) and the extra word (a client memory
    // address for buffers in client memory); null on failure.
    RsDrawObject* CreateResource(MUINT32 uiFlags, MUINT32 uiReserved, MUINT32 uiType, MUINT32 uiFormatCode,
                                 MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiDepth, MUINT32 uiLastLevel,
                                 MUINT64 ullExtra);
    // Releases and destroys a resource, then unbinds it everywhere; 1 when its release succeeded.
    MUINT32 DestroyResource(RsDrawObject* poResource);
    void UnbindResource(RsDrawObject* poResource);

    // The escapes' operations; each answers a status.
    MUINT32 AllocBuffer(MUINT32 uiSize, const void* pvData, MUINT32 uiUsage, MUINT32 uiHandle);
    MUINT32 ReleaseBuffer(MUINT32 uiHandle);
    MUINT32 WriteResource(MUINT32 uiHandle, MUINT32 uiSize, const void* pvData, MUINT32 bDiscard, MUINT32 uiOffset);
    MUINT32 CreateSurfaceResource(const MUINT32 auiWords[8], MUINT32 uiHandle);
    // A texture over an existing allocation (allocation word A its address,
    // word B reserved): as CreateTexture, laid out row after row like the
    // X side's screen surfaces, nothing allocated and nothing freed but the
    // description. The caller holds the device lock. Null on failure.
    RsDrawObject* CreateScreenTexture(MUINT32 w, MUINT32 h, MUINT32 d, MUINT32 uiLevels, MUINT32 uiFormatId,
                                      MUINT32 uiPool, MUINT32 uiAllocationA, MUINT32 uiAllocationB);
    // A screen's front surface under a surface handle: one level of the
    // FormatID over the screen's allocation at the address; a status.
    MUINT32 CreateScreenSurface(MUINT32 uiHandle, MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiFormatId,
                                MUINT32 uiAddress);
    MUINT32 ReleaseSurfaceResource(MUINT32 uiHandle);
    MUINT32 LockSurface(MUINT32 uiHandle, MUINT32 uiLevel, MUINT32 uiFace, const MINT32* piRect, MUINT32 bWrite,
                        GlLockResult* poResult);
    MUINT32 UnlockSurface(MUINT32 uiHandle, MUINT32 uiLevel, MUINT32 uiFace);
    MUINT32 ReadSurfacePixels(const GlReadRequest& roRequest);
    MUINT32 CopySurface(const GlCopyRequest& roRequest);
    // The accumulation arithmetic of GL 2.0 over the box, cut to both
    // surfaces: colours as unsigned normalised channels, the accumulation
    // surface's four half or single floats (red, green, blue, alpha); RETURN
    // writes value x accumulation clamped to [0, 1] and rounded. 1 for a
    // missing handle or image, an operation above 4 or a format without a
    // pixel layout here; 0 otherwise (an empty box included).
    MUINT32 AccumulateSurface(const GlAccumRequest& roRequest);
    // Fills a box (left, top, front, right, bottom, back) of a surface's
    // first image with a value in its format, cut to the image; a missing
    // handle or image is 1, an empty box 0.
    MUINT32 FillSurfaceBox(MUINT32 uiHandle, const MINT32 aiBox[6], MUINT32 uiValue);
    // Fills rectangles (left, top, right, bottom each) of a float surface's
    // first image with a value (red, green, blue, alpha) packed into its
    // format, every channel written; the rectangles are cut to the image.
    // 1 when all were filled (or none was given); 0 for handle 0, a missing
    // handle or image, a format without a float clear value, or a failed fill.
    MUINT32 ClearSurfaceRects(MUINT32 uiFlags, const float afValue[4], MUINT32 uiHandle, MUINT32 uiCount,
                              const MINT32* piRects);
    MUINT32 GenerateMipmaps(MUINT32 uiHandle);
    // A texture's clear value as its format takes it; nothing for a handle
    // that names no texture.
    void SetTextureClearValue(MUINT32 uiHandle, MUINT32 uiValue);
    // Writes the buffer's address word and size, and its CPU address when it
    // lies in system memory (usage 2; else null: the CPU reaches it by a lock).
    MUINT32 AllocDmaBuffer(MUINT32 uiSize, MUINT32 uiUsage, MUINT32 uiHandle, MUINT32* puiAddress, MUINT32* puiSize,
                           void** ppvCpu = nullptr);
    MUINT32 ReleaseDmaBuffer(MUINT32 uiHandle);

    // A list buffer at the table's index: 0 when it landed there, 1 when the
    // index was taken or the buffer could not be made.
    MUINT32 AllocListBuffer(const DlListBufferRequest& roRequest, MUINT32 uiIndex);
    MUINT32 ReleaseListBuffer(MUINT32 uiIndex);
    DlListBuffer* GetListBuffer(MUINT32 uiIndex) const { return m_oListBuffers.At(uiIndex); }

    RsDrawObject* FindBufferByHandle(MUINT32 uiHandle) { return Find(m_oBuffers, uiHandle); }
    RsDrawObject* FindSurfaceByHandle(MUINT32 uiHandle) { return Find(m_oSurfaces, uiHandle); }
    RsDrawObject* FindResourceByHandle(MUINT32 uiHandle) { return Find(m_oDmaBuffers, uiHandle); }

    // Bindings of the current render context. Samplers 0-31 are pixel
    // samplers, 257-273 vertex samplers 0-16.
    MUINT32 SetTexture(MUINT32 uiSampler, MUINT32 uiHandle);
    // A texture is bound by the image of its level and face (the texture's
    // own level of storage, not the GL level); an image it does not have
    // leaves the target unbound and answers 0.
    MUINT32 SetRenderTarget(MUINT32 uiTarget, MUINT32 uiHandle, MUINT32 uiLevel, MUINT32 uiFace);
    MUINT32 ClearRenderTarget(MUINT32 uiTarget);
    // The object that draws into a level and face of a surface (for a
    // volume, the face word is the slice of the level): a texture's image
    // view, with bStandIn for a colour image packed in its chain's tile
    // block the image's stand-in, any other surface itself at level and
    // face 0; else null.
    RsDrawObject* TargetImage(RsDrawObject* poSurface, MUINT32 uiLevel, MUINT32 uiFace, bool bStandIn);
    // Whether a surface of the handle has such an object for a colour
    // target (a missing handle: no).
    bool IsTargetImage(MUINT32 uiHandle, MUINT32 uiLevel, MUINT32 uiFace);
    // A Z buffer binds itself, a texture the image of the level (none past
    // its levels); 0 for handle 0 or a missing handle.
    MUINT32 SetDepthBuffer(MUINT32 uiHandle, MUINT32 uiLevel);
    MUINT32 ClearDepthBuffer();
    MUINT32 SetStreamSource(MUINT32 uiStream, MUINT32 uiHandle, MUINT32 uiStride, MUINT32 uiOffset);
    bool IsBound(MUINT32 uiKind, const RsDrawObject* poValue, MUINT32 uiIndex);
    // The caller holds the device lock.
    void RecordBinding(MUINT32 uiKind, RsDrawObject* poValue, MUINT32 uiIndex);
    // Makes the default context current when it was this one; forgets its bindings.
    void RemoveContext(RsContext* poContext);
    // Submits the context's command buffer; 1 on success (else the device-error flag is set).
    MUINT32 Submit(RsContext* poContext);

    RsContextHolder* Holder() const { return m_poHolder; }
    RsDrawEngine* DrawEngine() const { return m_poDrawEngine; }
    RsContext* CurrentContext() const { return m_poCurrent; }
    RsContext* DefaultContext() { return &m_oDefaultContext; }
    RsDrawLink& DrawLink() { return m_oDrawLink; }
    RsDeviceConfig* DeviceOptions() const { return m_poOptions; }
    MBOOL DeviceError() const { return m_bDeviceError; }
    void SetDeviceError() { m_bDeviceError = MTRUE; }
    MUINT32 BindingRecordCount() const { return m_oBindings.Size(); }

private:
    struct BindingRecord : MObject {
        RsContext* poContext;
        RsDrawObject* apSlot[kGlBindingSlots];
    };
    using HandleMap = RbMap<RsDrawObject*>;

    static RsDrawObject* Find(HandleMap& roMap, MUINT32 uiHandle);
    // Sets handle -> value, replacing an entry; false when out of memory.
    static bool Put(HandleMap& roMap, MUINT32 uiHandle, RsDrawObject* poValue);
    // Destroys the map's resource of a handle and erases the handle: 0 missing, 1 released, 2 release failed.
    MUINT32 DestroyByHandle(HandleMap& roMap, MUINT32 uiHandle);
    BindingRecord* Bindings(RsContext* poContext, bool bCreate);
    // Unbinds a slot in a render context.
    static void Unbind(RsContext* poContext, MUINT32 uiSlot);
    RsDrawObject* Wrap(RsObject* poObject, RsDrawObject::Kind eKind);
    // The stand-in a packed image of a texture is drawn through, made on
    // first use; null when none can be made.
    RsDrawObject* StandInFor(RsDrawObject* poSurface, MUINT32 uiImage);
    // Board copies between a stand-in and its packed image: the image into
    // a stand-in not yet filled; a filled stand-in back into the image (with
    // bUnload no longer filled, as when it leaves the target).
    void LoadStandIn(RsDrawObject* poStandIn);
    void StoreStandIn(RsDrawObject* poStandIn, bool bUnload);
    // Before a texture's images are read: the filled stand-ins go back into
    // them; with bReload (the images are about to be written) they are
    // filled again by ReloadStandIns once the write is done.
    void ResolveStandIns(RsDrawObject* poTexture, bool bReload);
    void ReloadStandIns(RsDrawObject* poTexture);
    // Binds a render target of the current context, storing a stand-in it
    // leaves and loading one it takes.
    void ChangeRenderTarget(MUINT32 uiTarget, RsDrawObject* poTarget);

    IServices* m_poServices = nullptr;
    RsContextHolder* m_poHolder = nullptr;
    RsContext* m_poCurrent = nullptr;
    RsDrawEngine* m_poDrawEngine = nullptr;
    RsDeviceConfig* m_poOptions = nullptr;
    HandleMap m_oBuffers;
    HandleMap m_oSurfaces;
    HandleMap m_oDmaBuffers;
    PtrVector m_oBindings;
    HandleSlotTable m_oListBuffers{64};
    RsContext m_oDefaultContext;
    MUINT32 m_bSamplerCached = 0;
    MUINT32 m_uiSamplerValue = 0xFFFFFFFFu;
    RsObjectLinkList m_oLinks;
    RsDrawLink m_oDrawLink;
    MBOOL m_bDeviceError = MFALSE;
};
