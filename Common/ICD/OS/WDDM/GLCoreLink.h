// The GL side's device as the GL core reaches it: the process-wide device
// lock with the shared-object lock, and the link device whose operations
// (surface ids and surfaces, the surfaces of a context's drawable, the
// render context, hardware occlusion queries, submission) belong to the
// OS layer. The OS layer, or a stand-in of it, installs the link device on
// WGLICDLink; without one every device operation fails and queries find nothing.
#pragma once

#include "Common/ICD/OS/Vista/linux.h"
#include "Common/ICD/OS/WDDM/GLSurface.h"
#include "core/runtime/MTypes.h"

class GLContext;
class GlDeviceAggregate;
class GlRenderContext;

// The surfaces a drawable lookup yields for a context (null where absent).
struct DrawableSurfaces {
    GLSurface* front = nullptr;
    GLSurface* back = nullptr;
    GLSurface* depth = nullptr;
    GLSurface* backRight = nullptr;
    GLSurface* accumulation = nullptr;
};

// One finished hardware query: its handle and its sample count.
struct FinishedQuery {
    MUINT32 handle;
    MUINT32 samples;
};

// One clear as the device receives it: which buffers (bit 0 colour, 1 depth,
// 2 stencil, 4 accumulation), their values and the rectangle (left, top,
// right, bottom in surface pixels, top row 0).
constexpr MUINT32 kClearAccumBit = 0x10;
struct GLClearRequest {
    MUINT32 flags = 0;
    MUINT32 color = 0;  // a << 24 | r << 16 | g << 8 | b
    float depth = 0.0f;
    MUINT32 stencil = 0;
    MINT32 left = 0, top = 0, right = 0, bottom = 0;
    float accum[4] = {};
    MUINT32 accumHandle = 0;
    // The write masks a clear obeys: the colour channels (bit 0 red to
    // bit 3 alpha) and the front stencil write mask.
    MUINT32 colorMask = 15;
    MUINT32 stencilMask = 0xFFFFFFFFu;
};

// One rectangle copied between two surfaces by id (left, top, right, bottom
// of the source and of the destination).
struct GLRectCopy {
    MUINT32 source, destination;
    MINT32 from[4];
    MINT32 to[4];
};

class IGLCoreLink {
public:
    virtual ~IGLCoreLink();

    // Surface ids and surfaces.
    virtual MUINT32 AllocateSurfaceId() = 0;  // 0 when none is free
    virtual void FreeSurfaceId(MUINT32 uiId) = 0;
    virtual bool CreateSurface(MUINT32 uiId, const GLSurfaceDesc& oDesc) = 0;
    // A screen's front surface over the screen's allocation at an address.
    // A device without the screen's memory makes a surface of its own.
    virtual bool CreateScreenSurface(MUINT32 uiId, const GLSurfaceDesc& oDesc, MUINT32 uiAddress);
    virtual void DestroySurface(MUINT32 uiId) = 0;

    // Hardware-context ids (0 when none is free).
    virtual MUINT32 AllocateHardwareContextId() = 0;
    virtual void FreeHardwareContextId(MUINT32 uiId) = 0;

    // The surfaces of a context's drawable as its pixel format needs them
    // (front; back when double-buffered; depth; multisample depth when
    // multisampled; accumulation when the format has one), their handles in
    // the context's handle words, and the main hardware-context id when the
    // context has none. Width or height 0 means 32.
    virtual bool CreateContextSurfaces(GLContext* poContext, MUINT32 uiWidth, MUINT32 uiHeight) = 0;
    // The surfaces given back and the handle words cleared.
    virtual void ReleaseContextSurfaces(GLContext* poContext) = 0;
    // The drawable's surfaces of a context.
    virtual DrawableSurfaces FindDrawable(GLContext* poContext) = 0;
    // Objects of the reclaim list release what they hold.
    virtual void NotifyReclaim() = 0;

    // Render contexts.
    virtual void PrepareRenderContext(GlRenderContext* poContext) = 0;
    virtual void ReleaseRenderContext(GlRenderContext* poContext) = 0;
    virtual void SetCurrentContext(GlRenderContext* poContext) = 0;

    // Hardware occlusion queries.
    virtual MUINT32 NewQueryHandle(MUINT32 uiContextId) = 0;  // 0 when none can be made
    virtual void CreateHwQuery(MUINT32 uiHandle, MUINT32 uiKind) = 0;
    virtual void BeginHwQuery(MUINT32 uiHandle) = 0;
    virtual void EndHwQuery(MUINT32 uiHandle) = 0;
    virtual void DeleteHwQuery(MUINT32 uiHandle) = 0;
    // Takes up to uiMax finished queries of a context's handles; how many.
    virtual MUINT32 FinishedQueries(MUINT32 uiContextId, FinishedQuery* poOut, MUINT32 uiMax) = 0;

    // Submits the pending command buffer; nonzero on failure.
    virtual MUINT32 Submit() = 0;

    // Clears the buffers of the context's render targets; the caller holds
    // the device lock. A device that cannot clear ignores the request.
    virtual void Clear(GlRenderContext* poContext, const GLClearRequest& oRequest);
    // Copies a rectangle between two surfaces; the status (0 success). A
    // device that cannot copy refuses.
    virtual MUINT32 CopySurface(const GLRectCopy& roCopy);
    // A texture's clear value, kept when the texture's format holds it. A
    // device without textures ignores it.
    virtual void SetTextureClearValue(MUINT32 uiHandle, MUINT32 uiValue);
    // Whether draws and clears can write a level (as the surface's storage
    // counts them) and face of a surface. A device that does not tell
    // answers yes.
    virtual bool IsTargetImage(MUINT32 uiHandle, MUINT32 uiLevel, MUINT32 uiFace);
};

// The escape that allocates a hardware occlusion query: 44 bytes with the
// context's id, a status preset to -1 and the result (the new handle).
struct CQelOglEscQueryResult {
    MUINT32 size = 44;
    MUINT32 contextId = 0;
    MINT32 status = -1;
    MUINT32 result = 0;
    // Under the device lock, a new query from the device's query interface.
    MUINT32 Execute(GlDeviceAggregate* poDevice);
};

// The process-wide recursive device lock. Acquire enters it and makes the
// device's render context current; every Acquire is paired with a Release.
namespace DeviceLock {
// The reason that queues an indexed draw record: the only one that does not
// first hand the queued records to the hardware.
constexpr MUINT32 kLockQueueDraw = 26;
void Acquire(GlDeviceAggregate* poDevice, MUINT32 uiReason);
void Release();
// How deep the calling thread holds it.
MUINT32 HeldDepth();
// How many times the calling thread has taken it afresh (not nested).
MUINT32 Holds();
}  // namespace DeviceLock

// Holds the device lock for its scope.
class DeviceLockGuard {
public:
    DeviceLockGuard(GlDeviceAggregate* poDevice, MUINT32 uiReason) { DeviceLock::Acquire(poDevice, uiReason); }
    ~DeviceLockGuard() { DeviceLock::Release(); }
    DeviceLockGuard(const DeviceLockGuard&) = delete;
    DeviceLockGuard& operator=(const DeviceLockGuard&) = delete;
};

// Taken before any table's own lock around the deletion of shared objects.
CRITICAL_SECTION* SharedObjectLock();
