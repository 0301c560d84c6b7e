#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"

#include <string.h>

#include "Common/ICD/GL/Pixel/PixelPipelineBase.h"
#include "Common/ICD/OS/Lists/DlListBuffer.h"
#include "Common/ICD/OS/MSOS/WGLMonitor.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLResourceDesc.h"
#include "Common/ICD/OS/WDDM/GLResources.h"
#include "Common/ICD/OS/WDDM/GLSurface.h"
#include "WDDM/Blit/ColorConverter.h"
#include "WDDM/Draw/RsDrawEngine.h"
#include "WDDM/RsDeviceCreate.h"
#include "WDDM/RsStateEmitter.h"
#include "core/runtime/LogPrintf.h"

namespace {

// The GL side's option words 52..63 (the render core's record has no
// further word for the GL side's field 65, which is 0).
constexpr MUINT32 kGlWords52[12] = {3, 1, 1, 0x200, 1, 1, 0, 0x80000000u, 1, 0, 0, 0};

}  // namespace

// Builds the options in layers: the record's own fill, the defaults from a, b and c, then the GL
// side's words. The order matters, because word 3 and words 52 to 63 must replace whatever the
// earlier calls left there.
void FillGlDeviceOptions(RsDeviceConfig* poConfig, MUINT32 a, MUINT32 b, MUINT32 c, MUINT32 d) {
    RsDeviceConfig::Fill(poConfig);
    RsDeviceConfig::SetDefaults(poConfig, a, b, c);
    poConfig->Word(3) = d;
    // Entry i lands in word 52 + i, so the fourth entry, 0x200, becomes word 55.
    for (MUINT32 i = 0; i < 12; ++i) poConfig->Word(52 + i) = kGlWords52[i];
}

// Cuts an unscaled copy to both surfaces and answers two rectangles of equal size. Of each
// six-value box, entries 0, 1, 3 and 4 are read as left, top, right and bottom. False means that
// no pixel is left, which the callers treat as a finished copy and not as an error; the outputs
// are then untouched.
bool ClipSurfaceCopy(const GlCopyRequest& q, MUINT32 uiSourceWidth, MUINT32 uiSourceHeight, MUINT32 uiDestWidth,
                     MUINT32 uiDestHeight, Rect32* poSource, Rect32* poDest) {
    // A destination box that starts left of or above the surface loses the
    // same columns and rows of the source: the copy lands where the box puts
    // each pixel, never before the surface's first pixel.
    auto advance = [](MINT32 v, MINT32 iBoxStart) {
        // The sum is made in 64 bits and capped at the largest 32-bit value, so a far negative
        // destination start cannot wrap the source edge round to a negative number.
        const MINT64 r = MINT64(v) + (iBoxStart < 0 ? -MINT64(iBoxStart) : 0);
        return static_cast<MINT32>(r > 0x7FFFFFFF ? 0x7FFFFFFF : r);
    };
    // Example for the columns: source 10 to 50, destination -4 to 36. The advance is 4, so the
    // source starts at 14 and the destination at 0. On a destination 20 wide and a source 100
    // wide, the result is source 14 to 34 and destination 0 to 20.
    const MINT32 dx = q.aiDestinationBox[0], dy = q.aiDestinationBox[1];
    const Rect32 srcBox{advance(q.aiSourceBox[0], dx), advance(q.aiSourceBox[1], dy), q.aiSourceBox[3],
                        q.aiSourceBox[4]};
    // Advancing a negative start by its own distance gives 0, and a start of 0 or more stays as it
    // is.
    const Rect32 dstBox{advance(dx, dx), advance(dy, dy), q.aiDestinationBox[3], q.aiDestinationBox[4]};
    const Rect32 srcSurface{0, 0, static_cast<MINT32>(uiSourceWidth), static_cast<MINT32>(uiSourceHeight)};
    const Rect32 dstSurface{0, 0, static_cast<MINT32>(uiDestWidth), static_cast<MINT32>(uiDestHeight)};
    Rect32 src{}, dst{};
    if (!Rect32::Intersect(dstBox, dstSurface, dst) || !Rect32::Intersect(srcBox, srcSurface, src)) return false;
    // The clipped destination on the source's corner, cut to the clipped source.
    dst.MoveTo(srcBox.left, srcBox.top);
    // Both rectangles are now in source coordinates, so one intersection applies the limits of
    // both surfaces. The result then moves to the destination's corner for the second output.
    Rect32 copy{};
    if (!Rect32::Intersect(dst, src, copy)) return false;
    *poSource = copy;
    copy.MoveTo(dstBox.left, dstBox.top);
    *poDest = copy;
    return true;
}

// The link hands itself to its draw link. The options may be null after a failed allocation;
// InitDevice and GetDeviceCaps check for that and refuse.
GLCoreLink::GLCoreLink() : m_oDrawLink(*this, *this, m_oLinks) {
    m_poOptions = MNew<RsDeviceConfig>();
    if (m_poOptions != nullptr) FillGlDeviceOptions(m_poOptions, 5, 9, 5, 1);
}

// Teardown order: list buffers, device, options, then the handle maps and the binding records.
GLCoreLink::~GLCoreLink() {
    // The list buffers give their vertex buffers back while the device still runs.
    m_oListBuffers.ReleaseAll();
    Shutdown();
    // Shutdown returns early when the device was never started and then leaves the options in
    // place, so they are deleted here. After a full Shutdown the pointer is already null and the
    // delete does nothing.
    delete m_poOptions;
    m_poOptions = nullptr;
    // The maps forget their resources; destroying them is their owners' part.
    m_oBuffers.Clear();
    m_oSurfaces.Clear();
    m_oDmaBuffers.Clear();
    // The list stores bare pointers to records that Bindings allocated; freeing the list's storage
    // alone would lose them.
    for (MUINT32 i = 0; i < m_oBindings.Size(); ++i) delete static_cast<BindingRecord*>(m_oBindings.At(i));
    m_oBindings.FreeStorage();
}

// ---------------------------------------------------------------------------
// Device life

MBOOL GLCoreLink::InitDevice(RsContext* poContext) {
    // A second call does not build the device again: it makes the given context current and
    // succeeds.
    if (m_poHolder != nullptr) {
        SetCurrentContext(poContext);
        return MTRUE;
    }
    if (m_poOptions == nullptr || m_poServices == nullptr) return MFALSE;
    if (!Init(m_poServices, m_poOptions, 1, 0, m_poServices->GetMemConfig(), 0)) {
        // The base's Shutdown is named explicitly because this class's own returns at once while
        // there is no holder, which would leave the base running. The options are kept, so
        // InitDevice can be called again after a failure here.
        RsDeviceBase::Shutdown();
        return MFALSE;
    }
    m_poHolder = RsContextHolder::Create(&m_oDrawLink, m_poOptions, Emitter(),
                                         &m_poOptions->Word(RsDeviceConfig::kHolderWord), &m_oDefaultContext);
    if (m_poHolder == nullptr) {
        RsDeviceBase::Shutdown();
        return MFALSE;
    }
    // The engine belongs to the holder: Shutdown drops this pointer together with the holder and
    // does not delete it.
    m_poDrawEngine = m_poHolder->GetDrawEngine();
    m_poCurrent = &m_oDefaultContext;
    if (m_poDrawEngine != nullptr) m_poDrawEngine->Enable();
    // With a null context this still binds the default one, although m_poCurrent already names it,
    // because SetCurrentContext does not take its shortcut for null.
    SetCurrentContext(poContext);
    return MTRUE;
}

// Stops the holder before the base it runs on and answers the low bit of the holder's result, or 1
// when there is nothing to stop. The options go too, so InitDevice fails on this object
// afterwards.
MUINT32 GLCoreLink::Shutdown() {
    if (m_poHolder == nullptr) return 1;
    const MUINT32 r = m_poHolder->Shutdown() & 1;
    delete m_poHolder;
    m_poHolder = nullptr;
    m_poDrawEngine = nullptr;
    m_poCurrent = nullptr;
    RsDeviceBase::Shutdown();
    delete m_poOptions;
    m_poOptions = nullptr;
    return r;
}

// Null stands for the default context. Answers 0 when there is no device or when the context is
// already current, otherwise what the holder's Bind answers; a 0 therefore does not tell whether a
// change failed or was not needed.
MUINT32 GLCoreLink::SetCurrentContext(void* pvContext) {
    DeviceLockScope oLock;
    RsContext* c = static_cast<RsContext*>(pvContext);
    if (m_poHolder == nullptr || (c == m_poCurrent && c != nullptr)) return 0;
    if (c == nullptr) c = &m_oDefaultContext;
    m_poCurrent = c;
    return m_poHolder->Bind(c);
}

MResult GLCoreLink::AllocateVideoMemory(void* pvDescImage, MUINT32 uiBytes, MHANDLE* phResource, MUINT32 uiCount,
                                        IServices::AllocationInfo* poInfo, MUINT32 uiReadBack, MHANDLE* phValue) {
    // A refused allocation is answered to the resource that asked for it,
    // which fails its own creation: it is not a device error. The error flag
    // stops the vertex copies of every later draw, so setting it here would
    // leave a context that recovers from a full board (the draw engine gives
    // up cached pipelines and builds again) drawing nothing from then on.
    DeviceLockScope oLock;
    return RsDeviceBase::AllocateVideoMemory(pvDescImage, uiBytes, phResource, uiCount, poInfo, uiReadBack, phValue);
}

// ---------------------------------------------------------------------------
// Device capabilities

namespace {

// Capability words of one value, by position; 4 to 7 are floats.
struct CapConstant {
    // The index into the monitor's capability block and the raw 32 bits stored there; a float goes
    // in as its bit pattern.
    MUINT32 uiPosition, uiValue;
};
constexpr MUINT32 FloatBits(float f) { return __builtin_bit_cast(MUINT32, f); }
// These positions, the ones copied from the configuration and the display format's do not overlap,
// so the order in which GetDeviceCaps writes the three groups does not change the result.
constexpr CapConstant kCapConstants[] = {
    {1, 1},
    {12, 1},
    {13, 1},
    {15, 1},
    {16, 1},
    {25, 1},
    {26, 1},
    {32, 1},
    {34, 1},
    {36, 1},
    {46, 1},
    {47, 1},
    {4, FloatBits(-15360.0f)},
    {5, FloatBits(-15360.0f)},
    {6, FloatBits(15359.0f)},
    {7, FloatBits(15359.0f)},
    {8, 16},
    {9, 65535},
    {49, 0},
};
// Holds the bit patterns fixed at compile time, so an edit that changes a float's encoding stops
// the build.
static_assert(FloatBits(-15360.0f) == 0xC6700000u && FloatBits(15359.0f) == 0x466FFC00u);
// Capability words copied from the device configuration's word of the same
// number (45 reads through the configuration's pointer word).
constexpr MUINT32 kCapFromConfig[] = {0, 2, 10, 11, 31, 41, 45, 51, 53, 54};
constexpr MUINT32 kCapDisplayFormat = 48;
// Display formats 257..261 are 1..5; any other is 6.
constexpr MUINT32 DisplayFormatCap(MUINT32 uiFormat) { return uiFormat >= 257 && uiFormat <= 261 ? uiFormat - 256 : 6; }
static_assert(DisplayFormatCap(257) == 1 && DisplayFormatCap(261) == 5 && DisplayFormatCap(0) == 6 &&
              DisplayFormatCap(262) == 6);

// What the GL core reads of the adapter, for the one device of this
// platform: the overview's OpenGL 2.0 with GLSL 1.10 on a level-6 device.
constexpr AdapterCaps GlAdapterCaps() {
    AdapterCaps c;
    c.valid = 1;
    c.featureLevel = 6;
    c.vendorStyle = 0;
    c.floatTextures = 1;
    c.textureFormatBits = kTextureFormatDxt | kTextureFormatAnisotropic;
    c.vertexBufferObjects = 1;
    c.reducedTextureSize = 0;
    // OpenGL 2.0 takes textures of any size (GL 2.0 3.8.1).
    c.nonPowerOfTwo = 1;
    return c;
}

}  // namespace

// Answers 0 on success and 1 when the options or the monitor are missing. The block is zeroed
// first, so a position that no table names reads 0. The adapter record is optional.
MUINT32 GLCoreLink::GetDeviceCaps(WGLMonitor* poMonitor, AdapterCaps* poAdapter) {
    if (m_poOptions == nullptr || poMonitor == nullptr) return 1;
    MUINT32* block = poMonitor->m_auiCaps;
    memset(block, 0, sizeof poMonitor->m_auiCaps);
    for (const CapConstant& c : kCapConstants) block[c.uiPosition] = c.uiValue;
    for (MUINT32 n : kCapFromConfig) {
        const bool pointer =
            n >= RsDeviceConfig::kFirstPointer && n < RsDeviceConfig::kFirstPointer + RsDeviceConfig::kPointers;
        // A word in the pointer range holds an address, so the value is read through it; a null
        // pointer gives 0. Other words are taken directly.
        const MUINT32* at = pointer ? m_poOptions->Pointer(n) : nullptr;
        block[n] = pointer ? (at != nullptr ? *at : 0) : m_poOptions->Word(n);
    }
    // The configuration carries no display format: the "other" entry.
    block[kCapDisplayFormat] = DisplayFormatCap(0);
    poMonitor->m_ucValid = 1;
    poMonitor->m_ucCapsFilled = 1;
    if (poAdapter != nullptr) {
        // The GL core's record keeps its surfaces; the capabilities are the device's.
        AdapterCaps c = GlAdapterCaps();
        // The whole record is overwritten below, so the four surfaces the GL core keeps in it are
        // carried over first. A further field owned by the GL core would need the same treatment.
        c.backSurface = poAdapter->backSurface;
        c.alternateBackSurface = poAdapter->alternateBackSurface;
        c.frontRightSurface = poAdapter->frontRightSurface;
        c.multisampleDepthSurface = poAdapter->multisampleDepthSurface;
        *poAdapter = c;
    }
    return 0;
}

// Makes the context current and flushes the emitter's command buffer. Answers 1 on success.
// Without an emitter, or when the flush fails, it answers 0 and sets the device error flag, which
// nothing here clears.
MUINT32 GLCoreLink::Submit(RsContext* poContext) {
    DeviceLockScope oLock;
    SetCurrentContext(poContext);
    // The buffer ends with its tag, so that a wait for that tag returns.
    RsStateEmitter* e = Emitter();
    if (e != nullptr && e->Flush(1)) return 1;
    m_bDeviceError = MTRUE;
    return 0;
}

// ---------------------------------------------------------------------------
// Create operations: the device base's, under the device lock.

RsTexture* GLCoreLink::CreateTexture(MUINT32 w, MUINT32 h, MUINT32 d, MUINT32 levels, MUINT32 fmt, MUINT32 pool) {
    DeviceLockScope oLock;
    return NewTexture<GLTexture>(w, h, d, levels, fmt, pool);
}

RsObject* GLCoreLink::CreateBuffer(MUINT32 uiBytes, MUINT32 uiPool) {
    DeviceLockScope oLock;
    return NewBuffer(uiBytes, uiPool);
}

RsDwordBuffer* GLCoreLink::CreateEngineBuffer(MUINT32 uiBytes, MUINT32 uiPool) {
    DeviceLockScope oLock;
    return NewEngineBuffer(uiBytes, uiPool);
}

RsDwordBuffer* GLCoreLink::CreateDwordBuffer(MUINT32 uiBytes, MUINT32 uiPool) {
    DeviceLockScope oLock;
    return NewDwordBuffer(uiBytes, uiPool);
}

RsPlanarSurface* GLCoreLink::CreatePlanarSurface(MUINT32 w, MUINT32 h, MUINT32, MUINT32 fmt, MUINT32 pool) {
    DeviceLockScope oLock;
    return NewPlanarSurface<GLPlanarSurface>(w, h, fmt, pool);
}

Zor::RsZBuffer* GLCoreLink::CreateZBuffer(MUINT32 w, MUINT32 h, MUINT32, MUINT32 fmt, MUINT32 pool) {
    DeviceLockScope oLock;
    return NewZBuffer<GLZBuffer>(w, h, fmt, pool);
}

RsStreamBuffer* GLCoreLink::CreateStreamBuffer(MUINT32 uiBytes, MUINT32 uiPool) {
    DeviceLockScope oLock;
    return NewStreamBuffer<GLStreamBuffer>(uiBytes, uiPool);
}

RsObject* GLCoreLink::CreateVec4Store(MUINT32 uiBytes, MUINT32 uiPool) {
    DeviceLockScope oLock;
    return NewVec4Store<GLSpace3Resource, GLNotifyingStreamBuffer>(uiBytes, uiPool);
}

RsSpace5Resource* GLCoreLink::CreateSpace5Resource(MUINT32, MUINT32 uiPool) {
    return NewSpaceResource<RsSpace5Resource>(uiPool);
}

RsSpace4Resource* GLCoreLink::CreateSpace4Resource(MUINT32, MUINT32 uiPool) {
    return NewSpaceResource<RsSpace4Resource>(uiPool);
}

RsSpace6Resource* GLCoreLink::CreateSpace6Resource(MUINT32, MUINT32 uiPool) {
    return NewSpaceResource<RsSpace6Resource>(uiPool);
}

RsRawBuffer* GLCoreLink::CreateRawBuffer(MUINT32 uiBytes, MUINT32 uiPool) {
    DeviceLockScope oLock;
    return NewRawBuffer(uiBytes, uiPool);
}

Zor::RsFragPtrsBuffer* GLCoreLink::CreateFragPtrsBuffer(MUINT32 uiBytes, MUINT32 uiPool) {
    DeviceLockScope oLock;
    return NewFragPtrsBuffer(uiBytes, uiPool);
}

// ---------------------------------------------------------------------------
// Resources of the escapes

RsDrawObject* GLCoreLink::Wrap(RsObject* poObject, RsDrawObject::Kind eKind) {
    // The wrapper is told the engine index of the main writer; 1 is used while there is no writer.
    StreamWriterSubclass* w = GetMainWriter();
    return RsDrawObject::Wrap(poObject, eKind, w != nullptr ? w->GetEngineIndex() : 1);
}

// Turns creation flags, type and format into a resource description, builds the matching object
// and wraps it. A texture type decides first, then the DMA flags, then buffer, depth and planar in
// that order, and what remains becomes a texture. Null is the answer for an unknown format,
// refused sizes or failed memory. The caller owns the result and ends it with DestroyResource.
RsDrawObject* GLCoreLink::CreateResource(MUINT32 f, MUINT32 uiReserved, MUINT32 t, MUINT32 uiFormatCode, MUINT32 w,
                                         MUINT32 h, MUINT32 d, MUINT32 uiLastLevel, MUINT64 ullExtra) {
    using namespace GlResourceDesc;
    DeviceLockScope oLock;
    const MUINT32 format = DestFormatToResourceFormat(uiFormatCode);
    if (format == 0xFFFFFFFFu) return nullptr;
    // The size records come from the heap and stay alive until the object has been initialised.
    // Each return after this point has to free them.
    SizeRecords* sizes = MNew<SizeRecords>();
    if (sizes == nullptr) return nullptr;
    if (!BuildSizeRecords(f, t, format, w, h, d, uiLastLevel, sizes)) {
        MDelete(sizes);
        return nullptr;
    }
    const MUINT32 pool = ResourcePoolCode(f);
    const MUINT32 kind = ResourceKindCode(f, uiReserved, t);
    // A level field of 0 is passed on as 1.
    RsResourceDesc desc = RsResourceDesc::Make(format, pool, kind, sizes->aoRecords, sizes->uiCount,
                                               sizes->uiLevelField != 0 ? sizes->uiLevelField : 1);
    desc.uiWord13 = 0;
    desc.auiCompanion[0] = (f & kFlagThirdWord) ? 1 : 0;
    desc.uiFlags1 = BuildResourceFlagBytes(f, uiReserved, t);
    desc.uiFlags2 &= ~kDesc2Linear;
    if (IsTextureType(t) && (f & kFlagBorder)) desc.uiFlags2 |= kDesc2Guard;

    RsDrawObject* out = nullptr;
    void* pvSystem = nullptr;
    if (IsTextureType(t)) {
        if (t == 5) desc.uiFlags2 |= 1u << 7;
        GLTexture* tex = MNew<GLTexture>();
        // Init answers 0 on success. A texture that fails half-way gives its parts back through
        // ReleaseAll before the delete; the buffer, depth and planar branches only delete their
        // object.
        if (tex != nullptr && tex->Init(this, &desc) != 0) {
            tex->ReleaseAll();
            delete tex;
            tex = nullptr;
        }
        out = Wrap(tex, RsDrawObject::Kind::Texture);
    } else if (!(f & (kFlagDmaA | kFlagDmaB))) {
        // The order of these tests is the priority when several flags are set: a resource with
        // both the buffer and the depth flag becomes a stream buffer.
        if (f & kFlagBuffer) {
            if (f & kFlagClientMemory) {
                // For client memory ullExtra is the address of the caller's block, on which the
                // buffer is built, so 0 is refused before any object exists.
                if (ullExtra == 0) {
                    MDelete(sizes);
                    return nullptr;
                }
                sizes->aoRecords[0].SetData(reinterpret_cast<void*>(static_cast<uintptr_t>(ullExtra)));
            }
            GLStreamBuffer* b = MNew<GLStreamBuffer>();
            if (b != nullptr && b->Init(this, &desc) != 0) {
                delete b;
                b = nullptr;
            }
            out = Wrap(b, RsDrawObject::Kind::Stream);
        } else if (f & kFlagDepth) {
            GLZBuffer* z = MNew<GLZBuffer>();
            if (z != nullptr && z->InitDepth(this, &desc) != 0) {
                delete z;
                z = nullptr;
            }
            out = Wrap(z, RsDrawObject::Kind::ZBuffer);
        } else if (f & kFlagPlanar) {
            desc.uiFlags1 |= 1u << 2;
            GLPlanarSurface* p = MNew<GLPlanarSurface>();
            if (p != nullptr && p->Init(this, &desc) != 0) {
                delete p;
                p = nullptr;
            }
            out = Wrap(p, RsDrawObject::Kind::Planar);
        } else {
            desc.uiFlags1 |= 1u << 2;
            GLTexture* tex = MNew<GLTexture>();
            if (tex != nullptr && tex->Init(this, &desc) != 0) {
                tex->ReleaseAll();
                delete tex;
                tex = nullptr;
            }
            out = Wrap(tex, RsDrawObject::Kind::Texture);
        }
    } else {
        // A DMA buffer; in system memory (pool 1) a block of the CPU's own.
        if (f & kFlagDmaA) {
            desc.uiFlags1 |= 1u << 6;
            if (pool == 4) desc.uiFlags1 |= 1u << 2;
        }
        if (pool == 1) {
            // The product is taken in 64 bits and a depth of 0 counts as 1: width 4096, height 1,
            // depth 0 gives 4096 bytes. A size of 0, or one that does not fit in 32 bits, ends
            // like a failed allocation.
            const MUINT64 bytes = MUINT64(w) * h * (d != 0 ? d : 1);
            pvSystem = bytes != 0 && bytes <= 0xFFFFFFFFu ? g_poAllocator->Alloc(static_cast<MUINT32>(bytes)) : nullptr;
            if (pvSystem == nullptr) {
                MDelete(sizes);
                return nullptr;
            }
            sizes->aoRecords[0].SetData(pvSystem);
        }
        GLStreamBuffer* b = MNew<GLStreamBuffer>();
        if (b != nullptr && b->Init(this, &desc) != 0) {
            delete b;
            b = nullptr;
        }
        out = Wrap(b, RsDrawObject::Kind::Stream);
        // The system block lives as long as the buffer that stands in it.
        if (out == nullptr)
            g_poAllocator->Free(pvSystem);
        else
            out->AdoptSystemBlock(pvSystem);
    }
    // A texture's samplers convert the texels the unit delivers otherwise
    // than its GL format gives them.
    if (out != nullptr && out->GetObjectKind() == RsDrawObject::Kind::Texture)
        out->SetSamplingDescriptor(SamplingDescriptorWord(uiFormatCode));
    MDelete(sizes);
    return out;
}

MUINT32 GLCoreLink::DestroyResource(RsDrawObject* poResource) {
    if (poResource == nullptr) return 0;
    DeviceLockScope oLock;
    UnbindResource(poResource);
    for (MUINT32 i = 0; i < poResource->ViewCount(); ++i) UnbindResource(poResource->View(i));
    const MUINT32 r = poResource->Release();
    delete poResource;
    return r != 0 ? 1 : 0;
}

// Null for a handle the map does not hold. The map keeps ownership; the pointer is good until the
// handle is destroyed.
RsDrawObject* GLCoreLink::Find(HandleMap& roMap, MUINT32 uiHandle) {
    DeviceLockScope oLock;
    HandleMap::Node* n = roMap.Find(uiHandle);
    return n != nullptr ? n->oValue : nullptr;
}

// Files an object under a handle; a handle already in the map is pointed at the new object. The
// caller holds the device lock. On false the map did not take the object, so the caller must
// destroy it, as the allocation methods here do.
bool GLCoreLink::Put(HandleMap& roMap, MUINT32 uiHandle, RsDrawObject* poValue) {
    HandleMap::Node* n = roMap.Find(uiHandle);
    if (n != nullptr) {
        n->oValue = poValue;
        return true;
    }
    return roMap.Insert(uiHandle, poValue) != nullptr;
}

// Answers 0 for an unknown handle, 1 when the release succeeded and 2 when the object is gone but
// its release reported 0. The callers here treat 1 alone as success.
MUINT32 GLCoreLink::DestroyByHandle(HandleMap& roMap, MUINT32 uiHandle) {
    DeviceLockScope oLock;
    HandleMap::Node* n = roMap.Find(uiHandle);
    if (n == nullptr) return 0;
    RsDrawObject* r = n->oValue;
    // The handle leaves the map first, so no lookup can reach the object while it is being
    // destroyed.
    roMap.Erase(n);
    return DestroyResource(r) != 0 ? 1 : 2;
}

// Makes a buffer and files it under the handle. With usage 4 the buffer stands in the caller's own
// block, so that block must stay valid as long as the buffer does. With the other usages the data
// is copied in, and a nonzero size with null data fails as a lock failure.
MUINT32 GLCoreLink::AllocBuffer(MUINT32 uiSize, const void* pvData, MUINT32 uiUsage, MUINT32 uiHandle) {
    using namespace GlResourceDesc;
    DeviceLockScope oLock;
    MUINT32 f = kFlagBuffer;
    if (uiUsage == 3) f |= kFlagStatic;
    if (uiUsage == 2) f |= kFlagDynamic;
    if (uiUsage == 4) f |= kFlagClientMemory;
    // A buffer in client memory is made of 32-bit elements: its width counts
    // them, so that what the buffer can lock ends with the client's block,
    // which its owner allocates in whole elements.
    const MUINT32 uiWidth = uiUsage == 4 ? MUINT32((MUINT64(uiSize) + 3) / 4) : uiSize;
    RsDrawObject* b = CreateResource(f, 0, 0, uiUsage == 4 ? 102 : 100, uiWidth, 1, 0, 0,
                                     uiUsage == 4 ? reinterpret_cast<uintptr_t>(pvData) : 0);
    if (b == nullptr) return kGlStatusFailed;
    if (uiUsage != 4 && uiSize != 0) {
        RsDrawLock l{0, 0, uiSize, nullptr, 0};
        if (pvData == nullptr || b->Lock(&l) != 1) {
            // Not yet in the map, so nothing but this call can free the buffer.
            DestroyResource(b);
            return kGlStatusLockFailed;
        }
        memcpy(l.pvData, pvData, uiSize);
        b->Unlock();
    }
    if (!Put(m_oBuffers, uiHandle, b)) {
        DestroyResource(b);
        return kGlStatusFailed;
    }
    return kGlStatusOk;
}

MUINT32 GLCoreLink::ReleaseBuffer(MUINT32 uiHandle) {
    return DestroyByHandle(m_oBuffers, uiHandle) == 1 ? kGlStatusOk : kGlStatusFailed;
}

// Copies caller bytes into a range of an existing buffer. The range is tested before the shortcut
// for empty writes, so a write of 0 bytes at an offset past the end still fails.
MUINT32 GLCoreLink::WriteResource(MUINT32 uiHandle, MUINT32 uiSize, const void* pvData, MUINT32 bDiscard,
                                  MUINT32 uiOffset) {
    DeviceLockScope oLock;
    RsDrawObject* b = FindBufferByHandle(uiHandle);
    if (b == nullptr) return kGlStatusFailed;
    // The range must lie in the buffer (the lock checks it in 64 bits too).
    if (MUINT64(uiOffset) + uiSize > b->GetSize() || (uiSize != 0 && pvData == nullptr)) return kGlStatusLockFailed;
    if (uiSize == 0) return kGlStatusOk;
    // With bDiscard set the lock carries the discard flag; otherwise it carries no flags. Either
    // way just the given range is requested and filled.
    RsDrawLock l{bDiscard ? kLockDiscard : 0u, uiOffset, uiSize, nullptr, 0};
    if (b->Lock(&l) != 1) return kGlStatusLockFailed;
    memcpy(l.pvData, pvData, uiSize);
    b->Unlock();
    return kGlStatusOk;
}

// The eight words are, in order, flags, reserved word, type, format code, width, height, depth and
// last level.
MUINT32 GLCoreLink::CreateSurfaceResource(const MUINT32 w[8], MUINT32 uiHandle) {
    DeviceLockScope oLock;
    RsDrawObject* r = CreateResource(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], 0);
    if (r == nullptr) return kGlStatusFailed;
    // The first four words are kept on the object because StandInFor later reads the flags, type
    // and format code back to make a matching surface.
    r->SetCreation(w[0], w[1], w[2], w[3]);
    if (!Put(m_oSurfaces, uiHandle, r)) {
        DestroyResource(r);
        return kGlStatusFailed;
    }
    return kGlStatusOk;
}

// Makes a texture over an allocation that already exists. Pool 6 and an empty size are refused,
// and pool 5 is replaced by pool 3. The result is not in any map yet; the caller files or destroys
// it.
RsDrawObject* GLCoreLink::CreateScreenTexture(MUINT32 w, MUINT32 h, MUINT32 d, MUINT32 uiLevels, MUINT32 uiFormatId,
                                              MUINT32 uiPool, MUINT32 uiAllocationA, MUINT32 uiAllocationB) {
    // The render core's linear two-dimensional kind, the one the X side's
    // screen surfaces are made with: the texture must read the allocation
    // with the layout it was made with.
    constexpr MUINT32 kScreenKind = 17;
    if (uiPool == 6 || w == 0 || h == 0) return nullptr;
    const MUINT32 n = uiLevels != 0 ? uiLevels : 1;
    // The limit protects the array of 32 records and also keeps the shifts below at 31 or less,
    // since shifting a 32-bit value by 32 is undefined.
    if (n > 32) return nullptr;
    RsSurfaceMemory sizes[32];
    // Each level halves the one before, rounding down: a width of 100 gives 100, 50, 25, 12 and so
    // on.
    for (MUINT32 i = 0; i < n; ++i) sizes[i] = RsSurfaceMemory::Of(w >> i, h >> i, d >> i);
    RsResourceDesc desc = RsResourceDesc::Make(uiFormatId, uiPool == 5 ? 3 : uiPool, kScreenKind, sizes, n, n);
    desc.uiFlags1 = kDesc1Levels;
    desc.uiFlags2 |= kDesc2Linear;
    // Makes Init open the two allocation words given here instead of making new memory.
    desc.uiOpenExisting = 1;
    desc.auiExistingAllocation[0] = uiAllocationA;
    desc.auiExistingAllocation[1] = uiAllocationB;
    GLTexture* t = MNew<GLTexture>();
    if (t == nullptr) return nullptr;
    if (t->Init(this, &desc) != 0) {
        t->ReleaseAll();
        delete t;
        return nullptr;
    }
    return Wrap(t, RsDrawObject::Kind::Texture);
}

// Wraps the screen's allocation as a one-level texture and files it with the other surfaces, so
// the lock, copy and binding calls find it by handle. An address of 0 means there is no allocation
// and fails.
MUINT32 GLCoreLink::CreateScreenSurface(MUINT32 uiHandle, MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiFormatId,
                                        MUINT32 uiAddress) {
    DeviceLockScope oLock;
    if (uiAddress == 0) return kGlStatusFailed;
    RsDrawObject* r = CreateScreenTexture(uiWidth, uiHeight, 1, 1, uiFormatId, 3, uiAddress, 0);
    if (r == nullptr) return kGlStatusFailed;
    if (!Put(m_oSurfaces, uiHandle, r)) {
        DestroyResource(r);
        return kGlStatusFailed;
    }
    return kGlStatusOk;
}

MUINT32 GLCoreLink::ReleaseSurfaceResource(MUINT32 uiHandle) {
    return DestroyByHandle(m_oSurfaces, uiHandle) == 1 ? kGlStatusOk : kGlStatusReleaseFailed;
}

// Makes a DMA buffer, reports its address, size and CPU block, and files it under the handle. The
// three outputs are optional. They are written before the buffer is filed, so they mean something
// only when the status is OK: if filing fails, the buffer they describe is destroyed again.
MUINT32 GLCoreLink::AllocDmaBuffer(MUINT32 uiSize, MUINT32 uiUsage, MUINT32 uiHandle, MUINT32* puiAddress,
                                   MUINT32* puiSize, void** ppvCpu) {
    using namespace GlResourceDesc;
    DeviceLockScope oLock;
    // Command memory (usage 3) is system memory as usage 2 is: a resource of
    // creation flags 0 would be a texture, which has no CPU block to answer.
    const bool system = uiUsage == 2 || uiUsage == 3;
    const MUINT32 f = uiUsage == 1 ? MUINT32{kFlagDmaA} : system ? MUINT32{kFlagDmaB} : 0u;
    const MUINT32 code = uiUsage == 1 ? 100 : system ? 102 : 0;
    RsDrawObject* b = CreateResource(f, 0, 0, code, uiSize, 1, 0, 0, 0);
    if (b == nullptr) return kGlStatusFailed;
    SurfaceAddress a = kDefaultSurfaceAddress;
    b->GetAddress(0, &a);
    const DmaTagRecord* r = b->GetTagRecord();
    // The address is the tag record's base plus the offset field of the surface address, or 0 when
    // the buffer has no tag record.
    if (puiAddress != nullptr) *puiAddress = r != nullptr ? r->m_uiBaseAddress + a.Field() : 0;
    if (puiSize != nullptr) *puiSize = uiSize;
    // The block belongs to the buffer object and ends with it; the caller must not free it.
    if (ppvCpu != nullptr) *ppvCpu = b->SystemBlock();
    if (!Put(m_oDmaBuffers, uiHandle, b)) {
        DestroyResource(b);
        return kGlStatusFailed;
    }
    return kGlStatusOk;
}

MUINT32 GLCoreLink::ReleaseDmaBuffer(MUINT32 uiHandle) {
    return DestroyByHandle(m_oDmaBuffers, uiHandle) == 1 ? kGlStatusOk : kGlStatusFailed;
}

// List buffers are kept by index and not by handle. An index in use is refused, and the insertion
// must land on exactly the index asked for, because the caller will use that number later.
MUINT32 GLCoreLink::AllocListBuffer(const DlListBufferRequest& q, MUINT32 uiIndex) {
    DeviceLockScope oLock;
    if (m_oListBuffers.At(uiIndex) != nullptr) return kGlStatusFailed;
    DlListBuffer* b = MNew<DlListBuffer>();
    if (b == nullptr) return kGlStatusFailed;
    if (!b->Init(this, q) || m_oListBuffers.Insert(b, uiIndex) != uiIndex || m_oListBuffers.At(uiIndex) != b) {
        delete b;
        return kGlStatusFailed;
    }
    return kGlStatusOk;
}

MUINT32 GLCoreLink::ReleaseListBuffer(MUINT32 uiIndex) {
    DeviceLockScope oLock;
    DlListBuffer* b = m_oListBuffers.At(uiIndex);
    if (b == nullptr) return kGlStatusFailed;
    // The slot is emptied before the buffer is deleted, so the index does not lead to a dead
    // object.
    m_oListBuffers.Remove(uiIndex);
    delete b;
    return kGlStatusOk;
}

// Builds the lower levels of a texture. An unknown handle and a surface that is not a texture get
// different statuses.
MUINT32 GLCoreLink::GenerateMipmaps(MUINT32 uiHandle) {
    DeviceLockScope oLock;
    RsDrawObject* r = FindSurfaceByHandle(uiHandle);
    if (r == nullptr) return kGlStatusNoSurface;
    GLTexture* t = GlTextureOf(r);
    ResolveStandIns(r, true);
    const bool bMade = t != nullptr && t->GenerateMipmaps(2) != 0;
    // Runs after a failure too: the marks set above have to be taken back, and some levels may
    // already have changed.
    ReloadStandIns(r);
    return bMade ? kGlStatusOk : kGlStatusFailed;
}

// ---------------------------------------------------------------------------
// Locks, read-back and copies

namespace {

// The board draws into the GL side's surfaces from the contexts' own
// command buffers, which no device operation brackets as engine work: a CPU
// copy of such a surface made before may miss those draws. Before the CPU
// reads one, its back ends forget their copy-in, so that the lock or the
// copy reads the surface itself again; a copy-in taken after the last
// submission is kept, since nothing has reached the board since.
void ForgetCpuCopy(RsSurface* s) {
    // Works on a null surface as well, so callers can pass a lookup result straight in.
    if (s != nullptr) s->Backends().EndUnbracketedAccess();
}

}  // namespace

// Gives the CPU an address in a surface and the pitches to step through it. Textures, planar
// surfaces and Z buffers take different locks, so the kind of the wrapped object picks the path. A
// successful call must be matched by UnlockSurface with the same handle, level and face; poResult
// is written only on success.
MUINT32 GLCoreLink::LockSurface(MUINT32 uiHandle, MUINT32 uiLevel, MUINT32 uiFace, const MINT32* piRect, MUINT32 bWrite,
                                GlLockResult* poResult) {
    DeviceLockScope oLock;
    GlServiceWrapper* g = GlPartOf(FindSurfaceByHandle(uiHandle));
    if (g == nullptr) return kGlStatusNoSurface;
    const MUINT32 flags = bWrite ? 0 : kLockReadOnly;
    if (g->GetGlKind() == GlServiceWrapper::kTexture) {
        // A texture image answers its first texel's address. A non-empty
        // rectangle {x0, y0, x1, y1} names the texels the caller touches, so
        // a staged level moves only those; an empty one means the whole level.
        // A volume's face word names the slice of the level the caller
        // reaches: the lock answers that slice's first texel.
        GLTexture* t = static_cast<GLTexture*>(g);
        // For a volume the face word is a slice number. It is moved to uiSlice and the face set to
        // 0, since the level index and the unlock both address the whole level.
        const bool bVolume = t->GetKind() == RsTexture::kVolume;
        const MUINT32 uiSlice = bVolume ? uiFace : 0;
        if (bVolume) uiFace = 0;
        RsTextureLockRequest q{};
        q.uiFlags = flags;
        q.uiSubresource = t->LevelIndex(uiLevel, uiFace);
        RsBox box{};
        if (piRect != nullptr && (piRect[2] > piRect[0] || piRect[3] > piRect[1])) {
            box = RsBox{piRect[0], piRect[1], 0, piRect[2], piRect[3], 1};
            q.poBox = &box;
        }
        if (q.uiSubresource >= t->SubresourceCount()) return kGlStatusLockFailed;
        // A slice other than 0 cannot be combined with a rectangle and must lie inside the level's
        // depth. The lock itself returns slice 0, and the slice is reached by adding its pitch:
        // slice 3 with a slice pitch of 4096 starts 12288 bytes in.
        if (uiSlice != 0 && (q.poBox != nullptr || uiSlice >= t->GetSubresourceSurface(q.uiSubresource)->GetDepth()))
            return kGlStatusLockFailed;
        // Texels drawn into stand-ins go into their images first; a write
        // fills the stand-ins again when it is unlocked.
        RsDrawObject* poTexture = FindSurfaceByHandle(uiHandle);
        ResolveStandIns(poTexture, bWrite != 0);
        ForgetCpuCopy(t->LevelSurface(uiLevel, uiFace));
        if (t->Lock(&q) != kLockDone) return kGlStatusLockFailed;
        *poResult = GlLockResult{static_cast<MUINT8*>(q.pvData) + MUINT64(uiSlice) * q.uiSlicePitch, q.uiRowPitch,
                                 q.uiSlicePitch, 0};
        return kGlStatusOk;
    }
    // Planar surfaces and Z buffers over the rectangle's corner when one is given.
    RsSubLockRequest q{};
    q.uiFlags = flags;
    if (piRect != nullptr) {
        // Only the left and top of the rectangle are used here. They become unsigned below, so a
        // negative corner has to be refused first.
        if (piRect[0] < 0 || piRect[1] < 0) return kGlStatusLockFailed;
        q.uiFlags |= kLockSubRect;
        q.uiLeft = static_cast<MUINT32>(piRect[0]);
        q.uiTop = static_cast<MUINT32>(piRect[1]);
    }
    // Starts as failed, so a missing sub-surface or an unexpected kind is reported as a lock
    // failure.
    MUINT32 result = kLockFailed;
    if (g->GetGlKind() == GlServiceWrapper::kPlanar) {
        RsSubSurface* s = static_cast<GLPlanarSurface*>(g)->GetSubSurface(0);
        ForgetCpuCopy(s);
        if (s != nullptr) result = s->Lock(&q);
    } else if (g->GetGlKind() == GlServiceWrapper::kZBuffer) {
        ForgetCpuCopy(static_cast<GLZBuffer*>(g));
        result = static_cast<GLZBuffer*>(g)->Lock(&q);
    }
    if (result != kLockDone) return kGlStatusLockFailed;
    *poResult = GlLockResult{q.pvData, q.uiPitch, 0, 0};
    return kGlStatusOk;
}

// Ends a lock made by LockSurface. For textures the subresource is worked out again from level and
// face, with the face taken as 0 for a volume, so both calls must name the same image.
MUINT32 GLCoreLink::UnlockSurface(MUINT32 uiHandle, MUINT32 uiLevel, MUINT32 uiFace) {
    DeviceLockScope oLock;
    GlServiceWrapper* g = GlPartOf(FindSurfaceByHandle(uiHandle));
    if (g == nullptr) return kGlStatusNoSurface;
    MUINT32 ok = 0;
    RsSubLockRequest q{};
    switch (g->GetGlKind()) {
    case GlServiceWrapper::kTexture: {
        GLTexture* t = static_cast<GLTexture*>(g);
        RsTextureLockRequest l{};
        l.uiSubresource = t->LevelIndex(uiLevel, t->GetKind() == RsTexture::kVolume ? 0 : uiFace);
        ok = l.uiSubresource < t->SubresourceCount() ? t->Unlock(&l) : 0;
        if (ok != 0) ReloadStandIns(FindSurfaceByHandle(uiHandle));
        break;
    }
    case GlServiceWrapper::kPlanar:
        if (RsSubSurface* s = static_cast<GLPlanarSurface*>(g)->GetSubSurface(0)) ok = s->Unlock(&q);
        break;
    case GlServiceWrapper::kZBuffer: ok = static_cast<GLZBuffer*>(g)->Unlock(&q); break;
    default: break;
    }
    return ok != 0 ? kGlStatusOk : kGlStatusUnlockFailed;
}

// Copies a rectangle of a planar surface into client memory as four-byte RGBA or BGRA pixels.
// Anything outside the one supported mode, the three surface formats and the bounds is refused
// before the surface is locked, so a refusal leaves the destination untouched.
MUINT32 GLCoreLink::ReadSurfacePixels(const GlReadRequest& q) {
    DeviceLockScope oLock;
    GLPlanarSurface* p = GlPlanarOf(FindSurfaceByHandle(q.uiHandle));
    RsSubSurface* s = p != nullptr ? p->GetSubSurface(0) : nullptr;
    if (s == nullptr || q.auiMode[0] != 0 || q.auiMode[1] != 3 || q.auiMode[2] != 0 || q.pvDestination == nullptr)
        return kGlStatusReadRefused;
    const MUINT32 format = s->GetFormat();
    if ((format != 12 && format != 14 && format != 15) ||
        (q.uiGlFormat != kGlFormatRgba && q.uiGlFormat != kGlFormatBgra))
        return kGlStatusReadRefused;
    // The rectangle must lie in the surface and the destination rows hold it.
    const MINT64 width = s->GetWidth(), height = s->GetHeight();
    if (q.iLeft < 0 || q.iTop < 0 || q.iLeft >= q.iRight || q.iTop >= q.iBottom || q.iRight > width ||
        q.iBottom > height || MINT64(q.uiDestinationRowPixels) < MINT64(q.iRight) - q.iLeft)
        return kGlStatusReadRefused;
    if (s->GetBitsPerPixel() != 32) return kGlStatusReadRefused;
    RsSubLockRequest l{};
    l.uiFlags = kLockReadOnly;
    ForgetCpuCopy(s);
    if (s->Lock(&l) != kLockDone) return kGlStatusReadRefused;
    const MUINT32 rows = static_cast<MUINT32>(q.iBottom - q.iTop);
    const MUINT32 pixels = static_cast<MUINT32>(q.iRight - q.iLeft);
    // Format 12 already has the byte order of BGRA, and formats 14 and 15 that of RGBA. These
    // pairs are copied as they are; the other combinations need red and blue exchanged.
    const bool swap =
        !((format == 12 && q.uiGlFormat == kGlFormatBgra) || (format != 12 && q.uiGlFormat == kGlFormatRgba));
    // Example with height 100, top 10 and bottom 30. Flipped, reading starts at row 29 and goes up
    // to row 10. Unflipped, it starts at row 100 - 30 = 70 and goes down to row 89, so the
    // rectangle is then counted from the surface's bottom edge.
    const MINT64 firstRow = q.bFlip ? q.iBottom - 1 : height - q.iBottom;
    // Signed 64-bit, because the flipped walk needs a negative step and negating the unsigned
    // pitch would give a huge positive one.
    const MINT64 step = q.bFlip ? -MINT64(l.uiPitch) : MINT64(l.uiPitch);
    const MUINT8* src = static_cast<const MUINT8*>(l.pvData) + firstRow * l.uiPitch + MINT64(q.iLeft) * 4;
    MUINT8* dst = static_cast<MUINT8*>(q.pvDestination);
    // Red and blue exchanged in every pixel: bytes 2, 1, 0, 3 of each four.
    static const MUINT8 kExchangeRedBlue[16] = {2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15};
    // The destination advances by its own row length, which may be longer than the rectangle; the
    // bytes between rows are not written.
    for (MUINT32 y = 0; y < rows; ++y, src += step, dst += MUINT64(q.uiDestinationRowPixels) * 4) {
        if (!swap) {
            memcpy(dst, src, MUINT64(pixels) * 4);
            continue;
        }
        // The loop below is the fallback for when the shuffle reports that it did not do the row.
        // Both turn the bytes 10, 20, 30, 40 into 30, 20, 10, 40.
        if (ShufflePixelBytes4(dst, src, pixels, kExchangeRedBlue, 0)) continue;
        for (MUINT32 x = 0; x < pixels; ++x) {
            dst[4 * x + 0] = src[4 * x + 2];
            dst[4 * x + 1] = src[4 * x + 1];
            dst[4 * x + 2] = src[4 * x + 0];
            dst[4 * x + 3] = src[4 * x + 3];
        }
    }
    s->Unlock(&l);
    return kGlStatusOk;
}

namespace {

// The first image of a surface resource: a texture's level 0 of face 0, a
// planar surface's first plane.
RsSubSurface* FirstSubSurface(RsDrawObject* r) {
    if (GLTexture* t = GlTextureOf(r)) return static_cast<RsSubSurface*>(t->LevelSurface(0, 0));
    if (GLPlanarSurface* p = GlPlanarOf(r)) return p->GetSubSurface(0);
    return nullptr;
}

}  // namespace

// Copies a box between two surfaces of any kind, without scaling. A box that is clipped away
// completely counts as success.
MUINT32 GLCoreLink::CopySurface(const GlCopyRequest& q) {
    DeviceLockScope oLock;
    // Either end may be a depth buffer (depth and stencil images reach the
    // buffer through a scratch surface of its layout).
    RsDrawObject* poSource = FindSurfaceByHandle(q.uiSource);
    RsDrawObject* poDest = FindSurfaceByHandle(q.uiDestination);
    GLZBuffer* poDepth = GlZBufferOf(poDest);
    GLZBuffer* poSourceDepth = GlZBufferOf(poSource);
    RsSurface* src = poSourceDepth != nullptr ? static_cast<RsSurface*>(poSourceDepth) : FirstSubSurface(poSource);
    RsSurface* dst = poDepth != nullptr ? static_cast<RsSurface*>(poDepth) : FirstSubSurface(poDest);
    if (src == nullptr || dst == nullptr) return kGlStatusFailed;
    ResolveStandIns(poSource, false);
    ResolveStandIns(poDest, true);
    ForgetCpuCopy(src);
    Rect32 from{}, to{};
    if (!ClipSurfaceCopy(q, src->GetWidth(), src->GetHeight(), dst->GetWidth(), dst->GetHeight(), &from, &to)) {
        ReloadStandIns(poDest);
        return kGlStatusOk;
    }
    RsCopyRequest c = RsCopyRequest::Plain(src, RsBox{from.left, from.top, 0, from.right, from.bottom, 1},
                                           RsBox{to.left, to.top, 0, to.right, to.bottom, 1});
    const MUINT32 ok = poDepth != nullptr ? poDepth->CopyFrom(src, &c) : dst->Copy(&c);
    ReloadStandIns(poDest);
    return ok != 0 ? kGlStatusOk : kGlStatusFailed;
}

namespace {

// One pixel of a sub-surface as four floats (red, green, blue, alpha): a
// format with channel masks holds unsigned normalised channels (a missing
// colour channel reads 0, a missing alpha 1); FormatIDs 21 and 22 hold four
// halves and four floats.
class PixelCodec {
public:
    // Accepts a surface only if its pixels can be decoded: the two float formats at their exact
    // size, or a masked format of 1, 2 or 4 bytes with at least one channel. The other methods
    // rely on a true answer from here.
    bool Init(RsSubSurface* s) {
        m_uiFormat = s->GetFormat();
        m_uiBytes = s->GetBitsPerPixel() / 8;
        if (m_uiFormat == kHalves) return m_uiBytes == 8;
        if (m_uiFormat == kFloats) return m_uiBytes == 16;
        GetFormatChannelMasks(m_uiFormat, &m_auiMask[0], &m_auiMask[1], &m_auiMask[2], &m_auiMask[3]);
        GetFormatChannelShifts(m_uiFormat, &m_auiShift[0], &m_auiShift[1], &m_auiShift[2], &m_auiShift[3]);
        return (m_uiBytes == 1 || m_uiBytes == 2 || m_uiBytes == 4) &&
               (m_auiMask[0] | m_auiMask[1] | m_auiMask[2] | m_auiMask[3]) != 0;
    }
    MUINT32 Bytes() const { return m_uiBytes; }
    void Read(const MUINT8* p, float v[4]) const {
        if (m_uiFormat == kHalves) {
            MUINT16 h[4];
            memcpy(h, p, sizeof h);
            for (MUINT32 c = 0; c < 4; ++c) v[c] = HalfToFloat(h[c]);
            return;
        }
        if (m_uiFormat == kFloats) return (void)memcpy(v, p, 16);
        const MUINT32 x = Word(p);
        for (MUINT32 c = 0; c < 4; ++c) {
            // The largest value a channel can hold, used as the divisor. A mask of 0xF800 shifted
            // by 11 gives 31, so stored bits 0xF800 read as 31 / 31 = 1.0. A maximum of 0 marks a
            // missing channel and also avoids a division by zero.
            const MUINT32 uiMax = m_auiMask[c] >> m_auiShift[c];
            v[c] = uiMax != 0 ? float((x & m_auiMask[c]) >> m_auiShift[c]) / float(uiMax) : c == 3 ? 1.0f : 0.0f;
        }
    }
    // Channels are clamped to [0, 1] and rounded to the nearest step; only
    // the bits of uiWriteMask change.
    void Write(MUINT8* p, const float v[4], MUINT32 uiWriteMask) const {
        if (m_uiFormat == kHalves) {
            MUINT16 h[4];
            for (MUINT32 c = 0; c < 4; ++c) h[c] = FloatToHalfTruncate(v[c]);
            return (void)memcpy(p, h, sizeof h);
        }
        if (m_uiFormat == kFloats) return (void)memcpy(p, v, 16);
        MUINT32 x = 0;
        for (MUINT32 c = 0; c < 4; ++c) {
            const MUINT32 uiMax = m_auiMask[c] >> m_auiShift[c];
            // Written as a negated comparison so that a NaN, which compares false with everything,
            // becomes 0 and never reaches the integer conversion.
            const float f = !(v[c] > 0.0f) ? 0.0f : v[c] > 1.0f ? 1.0f : v[c];
            // Adding 0.5 before the cut rounds to nearest: 0.5 in a 5-bit channel is 15.5 + 0.5 =
            // 16. The final mask drops a channel that the format does not have.
            x |= (static_cast<MUINT32>(f * float(uiMax) + 0.5f) << m_auiShift[c]) & m_auiMask[c];
        }
        const MUINT32 uiOld = Word(p);
        x = (uiOld & ~uiWriteMask) | (x & uiWriteMask);
        // Exactly one pixel's bytes are written, so the neighbour of a 1- or 2-byte pixel is not
        // touched.
        memcpy(p, &x, m_uiBytes);
    }

private:
    static constexpr MUINT32 kHalves = 21, kFloats = 22;
    MUINT32 Word(const MUINT8* p) const {
        // Zeroed first, because a pixel of 1 or 2 bytes fills only part of the word.
        MUINT32 x = 0;
        memcpy(&x, p, m_uiBytes);
        return x;
    }
    MUINT32 m_uiFormat = 0, m_uiBytes = 0;
    MUINT32 m_auiMask[4] = {}, m_auiShift[4] = {};
};

}  // namespace

// Performs one accumulation operation on the CPU, pixel by pixel over the same box in both
// surfaces. ACCUM, LOAD and RETURN read a source; MULT and ADD change the destination in place. A
// box outside the surfaces is a success with nothing written.
MUINT32 GLCoreLink::AccumulateSurface(const GlAccumRequest& q) {
    enum : MUINT32 { kAccum, kLoad, kReturn, kMult, kAdd };
    if (q.uiOp > kAdd) return kGlStatusFailed;
    DeviceLockScope oLock;
    // MULT and ADD read nothing but the accumulation buffer.
    const bool bRead = q.uiOp != kMult && q.uiOp != kAdd;
    RsSubSurface* src = bRead ? FirstSubSurface(FindSurfaceByHandle(q.uiSource)) : nullptr;
    RsSubSurface* dst = FirstSubSurface(FindSurfaceByHandle(q.uiDestination));
    PixelCodec oSrc, oDst;
    // Source and destination must differ, since both are locked at the same time below.
    if (dst == nullptr || !oDst.Init(dst) || (bRead && (src == nullptr || src == dst || !oSrc.Init(src))))
        return kGlStatusFailed;
    GlCopyRequest c{q.uiSource, q.uiDestination, {}, {}};
    memcpy(c.aiSourceBox, q.aiBox, sizeof c.aiSourceBox);
    memcpy(c.aiDestinationBox, q.aiBox, sizeof c.aiDestinationBox);
    Rect32 from{}, to{};
    // Without a source the destination stands in for it, so the clipping comes down to that one
    // surface.
    RsSubSurface* box = bRead ? src : dst;
    if (!ClipSurfaceCopy(c, box->GetWidth(), box->GetHeight(), dst->GetWidth(), dst->GetHeight(), &from, &to))
        return kGlStatusOk;
    RsSubLockRequest ls{}, ld{};
    ls.uiFlags = kLockReadOnly;
    if (bRead && src->Lock(&ls) != kLockDone) return kGlStatusFailed;
    if (dst->Lock(&ld) != kLockDone) {
        // The source lock taken just before must be given back on this path, or the surface would
        // stay locked.
        if (bRead) src->Unlock(&ls);
        return kGlStatusFailed;
    }
    const float v = q.fValue;
    for (MINT32 y = 0; y < to.bottom - to.top; ++y) {
        const MUINT8* ps = bRead ? static_cast<const MUINT8*>(ls.pvData) + MUINT64(from.top + y) * ls.uiPitch +
                                       MUINT64(from.left) * oSrc.Bytes()
                                 : nullptr;
        MUINT8* pd =
            static_cast<MUINT8*>(ld.pvData) + MUINT64(to.top + y) * ld.uiPitch + MUINT64(to.left) * oDst.Bytes();
        for (MINT32 x = 0; x < to.right - to.left; ++x, pd += oDst.Bytes()) {
            float s[4] = {}, d[4];
            if (bRead) {
                oSrc.Read(ps, s);
                ps += oSrc.Bytes();
            }
            // LOAD and RETURN replace the destination, so its old value is not needed. The other
            // operations build on it: ACCUM with value 0.5, source 0.5 and stored 0.25 gives 0.25
            // + 0.5 * 0.5 = 0.5.
            if (q.uiOp != kLoad && q.uiOp != kReturn) oDst.Read(pd, d);
            for (MUINT32 k = 0; k < 4; ++k) {
                switch (q.uiOp) {
                case kAccum: d[k] += v * s[k]; break;
                case kLoad: d[k] = v * s[k]; break;
                case kReturn: d[k] = v * s[k]; break;
                case kMult: d[k] *= v; break;
                default: d[k] += v; break;
                }
            }
            // The write mask applies to RETURN alone, which writes to the caller's colour buffer;
            // the other operations pass a full mask.
            oDst.Write(pd, d, q.uiOp == kReturn ? q.uiWriteMask : 0xFFFFFFFFu);
        }
    }
    dst->Unlock(&ld);
    if (bRead) src->Unlock(&ls);
    return kGlStatusOk;
}

// Fills a box of a surface's first image with one packed value. Box entries 0, 1, 3 and 4 are the
// edges, cut to the image; a box with nothing left succeeds without a fill.
MUINT32 GLCoreLink::FillSurfaceBox(MUINT32 uiHandle, const MINT32 b[6], MUINT32 uiValue) {
    DeviceLockScope oLock;
    RsSubSurface* s = FirstSubSurface(FindSurfaceByHandle(uiHandle));
    if (s == nullptr) return kGlStatusFailed;
    const MINT32 w = static_cast<MINT32>(s->GetWidth()), h = static_cast<MINT32>(s->GetHeight());
    const MINT32 l = b[0] > 0 ? b[0] : 0, t = b[1] > 0 ? b[1] : 0;
    const MINT32 r = b[3] < w ? b[3] : w, btm = b[4] < h ? b[4] : h;
    if (r <= l || btm <= t) return kGlStatusOk;
    return s->ColorFill(uiValue, uiValue, uiValue, uiValue, l, t, r, btm, 15) != 0 ? kGlStatusOk : kGlStatusFailed;
}

void GLCoreLink::SetTextureClearValue(MUINT32 uiHandle, MUINT32 uiValue) {
    DeviceLockScope oLock;
    if (GLTexture* t = GlTextureOf(FindSurfaceByHandle(uiHandle))) t->SetClearValue(uiValue);
}

// Clears a list of rectangles, four integers each, to one colour given as red, green, blue and
// alpha floats. The colour is packed once for the surface's format. Answers 1 when the list is
// done, including an empty one, and 0 for a missing surface, a colour that cannot be packed or a
// failed fill.
MUINT32 GLCoreLink::ClearSurfaceRects(MUINT32, const float v[4], MUINT32 uiHandle, MUINT32 uiCount,
                                      const MINT32* piRects) {
    DeviceLockScope oLock;
    RsSubSurface* s = uiHandle != 0 ? FirstSubSurface(FindSurfaceByHandle(uiHandle)) : nullptr;
    if (s == nullptr) return 0;
    RsClearValue oValue{};
    if (s->PackFloatClearValue(v[3], v[0], v[1], v[2], &oValue) == 0) return 0;
    // Rectangles are cut to the image whatever the flags say: the clear
    // forwarder never asks for the cut, and an engine fill past the image
    // would write into the memory behind it.
    const MINT32 w = static_cast<MINT32>(s->GetWidth()), h = static_cast<MINT32>(s->GetHeight());
    for (MUINT32 i = 0; i < uiCount; ++i) {
        const MINT32* r = piRects + 4 * i;
        const MINT32 l = r[0] > 0 ? r[0] : 0, t = r[1] > 0 ? r[1] : 0;
        const MINT32 rt = r[2] < w ? r[2] : w, b = r[3] < h ? r[3] : h;
        if (rt <= l || b <= t) continue;
        const MUINT32* x = oValue.auiWord;
        // A failed fill ends the call at once; the rectangles before it stay cleared.
        if (s->ColorFill(x[0], x[1], x[2], x[3], l, t, rt, b, 15) == 0) return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Bindings

GLCoreLink::BindingRecord* GLCoreLink::Bindings(RsContext* c, bool bCreate) {
    for (MUINT32 i = 0; i < m_oBindings.Size(); ++i) {
        BindingRecord* r = static_cast<BindingRecord*>(m_oBindings.At(i));
        if (r->poContext == c) return r;
    }
    if (!bCreate || c == nullptr) return nullptr;
    BindingRecord* r = MNew<BindingRecord>();
    if (r == nullptr) return nullptr;
    r->poContext = c;
    for (RsDrawObject*& p : r->apSlot) p = nullptr;
    if (!m_oBindings.Append(r)) {
        delete r;
        return nullptr;
    }
    return r;
}

// Notes what a slot of the current context now holds. It does not touch the context itself, so
// callers pair it with the matching Set call. A kind or index outside the slot table is ignored.
void GLCoreLink::RecordBinding(MUINT32 uiKind, RsDrawObject* poValue, MUINT32 uiIndex) {
    if (uiKind >= kSlotKinds || uiIndex >= kGlSlots[uiKind].uiCount) return;
    BindingRecord* r = Bindings(m_poCurrent, true);
    if (r != nullptr) r->apSlot[kGlSlots[uiKind].uiFirst + uiIndex] = poValue;
}

// Lets SetTexture skip a repeated bind. A null value never counts as bound, so unbinding always
// reaches the context.
bool GLCoreLink::IsBound(MUINT32 uiKind, const RsDrawObject* poValue, MUINT32 uiIndex) {
    DeviceLockScope oLock;
    if (poValue == nullptr || uiKind >= kSlotKinds || uiIndex >= kGlSlots[uiKind].uiCount) return false;
    BindingRecord* r = Bindings(m_poCurrent, false);
    return r != nullptr && r->apSlot[kGlSlots[uiKind].uiFirst + uiIndex] == poValue;
}

void GLCoreLink::Unbind(RsContext* c, MUINT32 uiSlot) {
    // Recovers the kind from a flat slot number by walking to the last kind that starts at or
    // before it. This works only while kGlSlots lists the kinds in ascending order of uiFirst.
    MUINT32 kind = 0;
    while (kind + 1 < kSlotKinds && uiSlot >= kGlSlots[kind + 1].uiFirst) ++kind;
    const MUINT32 n = uiSlot - kGlSlots[kind].uiFirst;
    switch (kind) {
    case kSlotStream: c->SetStreamBuffer(n, nullptr); break;
    case kSlotVertexSource: c->SetVertexSource(nullptr); break;
    case kSlotRenderTarget: c->SetRenderTarget(n, nullptr); break;
    case kSlotDepth: c->SetDepthSurface(nullptr); break;
    case kSlotPixelSampler: c->SetSamplerTexture(n, nullptr); break;
    // The vertex samplers are the one kind not named above.
    default: c->SetVertexTexture(n, nullptr); break;
    }
}

// Clears the resource from the slots of all recorded contexts, not just the current one. The
// search goes on after a match, since one resource may sit in several slots, for example on two
// samplers.
void GLCoreLink::UnbindResource(RsDrawObject* poValue) {
    if (poValue == nullptr) return;
    DeviceLockScope oLock;
    for (MUINT32 i = 0; i < m_oBindings.Size(); ++i) {
        BindingRecord* r = static_cast<BindingRecord*>(m_oBindings.At(i));
        for (MUINT32 s = 0; s < kGlBindingSlots; ++s) {
            if (r->apSlot[s] != poValue) continue;
            Unbind(r->poContext, s);
            r->apSlot[s] = nullptr;
        }
    }
}

// Forgets a context. It has to run before the context is destroyed: the record keeps a pointer to
// it, and UnbindResource would otherwise call into a dead object.
void GLCoreLink::RemoveContext(RsContext* poContext) {
    // Moves the device to the default context first, so that m_poCurrent does not go on naming the
    // removed one.
    if (poContext == m_poCurrent) SetCurrentContext(nullptr);
    for (MUINT32 i = 0; i < m_oBindings.Size(); ++i) {
        BindingRecord* r = static_cast<BindingRecord*>(m_oBindings.At(i));
        if (r->poContext != poContext) continue;
        m_oBindings.EraseAt(i);
        delete r;
        return;
    }
}

MUINT32 GLCoreLink::SetTexture(MUINT32 uiSampler, MUINT32 uiHandle) {
    DeviceLockScope oLock;
    if (m_poCurrent == nullptr) return 0;
    RsDrawObject* t = FindSurfaceByHandle(uiHandle);
    // Sampling reads the images themselves: what was drawn into stand-ins goes there first.
    ResolveStandIns(t, false);
    if (uiSampler < kGlSlots[kSlotPixelSampler].uiCount) {
        if (t != nullptr && IsBound(kSlotPixelSampler, t, uiSampler)) return 1;
        // The sampling parameters of the texture: one cached pair per device.
        GLTexture* g = GlTextureOf(t);
        const MUINT32 flag = g != nullptr ? 1 : 0;
        const MUINT32 value = flag ? g->GetLevelCount() : 0xFFFFFFFFu;
        if (flag != m_bSamplerCached || value != m_uiSamplerValue) {
            if (flag)
                m_poCurrent->SetSamplerState(uiSampler, 34, value);
            else
                m_poCurrent->SetSamplerState(uiSampler, 33, 1);
            m_bSamplerCached = flag;
            m_uiSamplerValue = value;
        }
        if (!m_poCurrent->SetSamplerTexture(uiSampler, t)) return 0;
        RecordBinding(kSlotPixelSampler, t, uiSampler);
        return 1;
    }
    if (uiSampler >= 257 && uiSampler <= 273) {
        // The vertex samplers are numbered from 257, so 257 is index 0 and 273 is index 16.
        const MUINT32 n = uiSampler - 257;
        if (t != nullptr && IsBound(kSlotVertexSampler, t, n)) return 1;
        if (!m_poCurrent->SetVertexTexture(n, t)) return 0;
        RecordBinding(kSlotVertexSampler, t, n);
        return 1;
    }
    return 0;
}

RsDrawObject* GLCoreLink::TargetImage(RsDrawObject* poSurface, MUINT32 uiLevel, MUINT32 uiFace, bool bStandIn) {
    GLTexture* t = GlTextureOf(poSurface);
    if (t == nullptr) return uiLevel == 0 && uiFace == 0 ? poSurface : nullptr;
    // A volume's levels are its images; the face word names the slice.
    const bool bVolume = t->GetKind() == RsTexture::kVolume;
    if (uiLevel >= t->GetLevelCount() || (!bVolume && uiFace >= t->FaceCount())) return nullptr;
    const MUINT32 uiImage = t->LevelIndex(uiLevel, bVolume ? 0 : uiFace);
    if (RsDrawObject* v = poSurface->ImageView(uiImage, bVolume ? uiFace : 0)) return v;
    // A colour image packed into its chain's tile block is drawn through a
    // stand-in of its own size; depth images and volumes have none.
    if (!bStandIn || bVolume || t->IsDepth() || !poSurface->IsPackedImage(uiImage)) return nullptr;
    return StandInFor(poSurface, uiImage);
}

RsDrawObject* GLCoreLink::StandInFor(RsDrawObject* poSurface, MUINT32 uiImage) {
    if (RsDrawObject* s = poSurface->StandIn(uiImage)) return s;
    const MUINT32* c = poSurface->Creation();
    RsTexture* t = poSurface->Texture();
    // Made from its creation words only: a texture with a border has none.
    if (!GlResourceDesc::IsTextureType(c[2]) || (c[0] & GlResourceDesc::kFlagBorder) || t == nullptr) return nullptr;
    RsSurface* i = t->GetSubresourceSurface(uiImage);
    // A colour surface of one image, as a renderbuffer's storage is made.
    RsDrawObject* s =
        CreateResource(SurfaceFlags(kSurfaceKindColour), 1, 1, c[3], i->GetWidth(), i->GetHeight(), 0, 0, 0);
    if (s == nullptr) return nullptr;
    if (!poSurface->AdoptStandIn(uiImage, s)) {
        DestroyResource(s);
        return nullptr;
    }
    return s;
}

namespace {

// Copies a whole image into another of the same size and format on the board.
bool CopyWholeImage(RsSurface* poSource, RsSurface* poDest) {
    if (poSource == nullptr || poDest == nullptr) return false;
    // The source may just have been drawn to, so a CPU copy of it made earlier must not be used
    // for this copy.
    ForgetCpuCopy(poSource);
    const MINT32 w = static_cast<MINT32>(poDest->GetWidth()), h = static_cast<MINT32>(poDest->GetHeight());
    RsCopyRequest c = RsCopyRequest::Plain(poSource, RsBox{0, 0, 0, w, h, 1}, RsBox{0, 0, 0, w, h, 1});
    return poDest->Copy(&c) != 0;
}

RsSurface* StandInImage(RsDrawObject* poStandIn) {
    RsTexture* t = poStandIn->Texture();
    return t != nullptr ? t->GetSubresourceSurface(0) : nullptr;
}

RsSurface* StoredImage(RsDrawObject* poStandIn) {
    RsTexture* t = poStandIn->StandInOf() != nullptr ? poStandIn->StandInOf()->Texture() : nullptr;
    // The index is checked against the texture before use; an index past its images gives null,
    // which CopyWholeImage turns into a failed copy.
    return t != nullptr && poStandIn->StandInImage() < t->SubresourceCount()
               ? t->GetSubresourceSurface(poStandIn->StandInImage())
               : nullptr;
}

}  // namespace

void GLCoreLink::LoadStandIn(RsDrawObject* poStandIn) {
    if (poStandIn == nullptr || poStandIn->StandInOf() == nullptr || poStandIn->StandInLoaded()) return;
    if (!CopyWholeImage(StoredImage(poStandIn), StandInImage(poStandIn)))
        LogPrintf(LOG_LEVEL_ERROR, "GLCoreLink: a packed level could not be copied into its stand-in\n");
    poStandIn->SetStandInLoaded(true);
}

void GLCoreLink::StoreStandIn(RsDrawObject* poStandIn, bool bUnload) {
    if (poStandIn == nullptr || !poStandIn->StandInLoaded()) return;
    if (!CopyWholeImage(StandInImage(poStandIn), StoredImage(poStandIn)))
        LogPrintf(LOG_LEVEL_ERROR, "GLCoreLink: a stand-in could not be copied into its packed level\n");
    if (bUnload) poStandIn->SetStandInLoaded(false);
}

void GLCoreLink::ResolveStandIns(RsDrawObject* poTexture, bool bReload) {
    if (poTexture == nullptr) return;
    for (MUINT32 i = 0; i < poTexture->ViewCount(); ++i) {
        RsDrawObject* v = poTexture->View(i);
        if (v->StandInOf() != poTexture || !v->StandInLoaded()) continue;
        StoreStandIn(v, false);
        if (bReload) v->SetStandInReload(true);
    }
}

void GLCoreLink::ReloadStandIns(RsDrawObject* poTexture) {
    if (poTexture == nullptr) return;
    for (MUINT32 i = 0; i < poTexture->ViewCount(); ++i) {
        RsDrawObject* v = poTexture->View(i);
        if (v->StandInOf() != poTexture || !v->StandInReload()) continue;
        v->SetStandInReload(false);
        v->SetStandInLoaded(false);
        LoadStandIn(v);
    }
}

bool GLCoreLink::IsTargetImage(MUINT32 uiHandle, MUINT32 uiLevel, MUINT32 uiFace) {
    DeviceLockScope oLock;
    return TargetImage(FindSurfaceByHandle(uiHandle), uiLevel, uiFace, true) != nullptr;
}

MUINT32 GLCoreLink::SetRenderTarget(MUINT32 uiTarget, MUINT32 uiHandle, MUINT32 uiLevel, MUINT32 uiFace) {
    DeviceLockScope oLock;
    if (m_poCurrent == nullptr || uiTarget >= kGlSlots[kSlotRenderTarget].uiCount) return 0;
    RsDrawObject* s = FindSurfaceByHandle(uiHandle);
    RsDrawObject* r = TargetImage(s, uiLevel, uiFace, true);
    // An image the texture does not have takes nothing: the target is
    // unbound rather than left on what it was, which the draws would write.
    const MUINT32 bBound = r != nullptr || s == nullptr ? 1 : 0;
    ChangeRenderTarget(uiTarget, r);
    return bBound;
}

// Changes one render target of the current context and its record. The callers have checked that
// there is a current context and that the target number is in range.
void GLCoreLink::ChangeRenderTarget(MUINT32 uiTarget, RsDrawObject* poTarget) {
    // A stand-in the target leaves puts its texels back into its packed
    // image; one it takes is filled from there, so that the draws and clears
    // go on from the image's texels.
    BindingRecord* b = Bindings(m_poCurrent, false);
    // The previous target is taken from the binding record, so each change of a render target has
    // to come through here for the record to stay true.
    RsDrawObject* poOld = b != nullptr ? b->apSlot[kGlSlots[kSlotRenderTarget].uiFirst + uiTarget] : nullptr;
    if (poOld != poTarget && poOld != nullptr && poOld->StandInOf() != nullptr) StoreStandIn(poOld, true);
    if (poTarget != nullptr && poTarget->StandInOf() != nullptr) LoadStandIn(poTarget);
    m_poCurrent->SetRenderTarget(uiTarget, poTarget);
    RecordBinding(kSlotRenderTarget, poTarget, uiTarget);
}

MUINT32 GLCoreLink::ClearRenderTarget(MUINT32 uiTarget) {
    DeviceLockScope oLock;
    if (m_poCurrent == nullptr || uiTarget >= kGlSlots[kSlotRenderTarget].uiCount) return 0;
    ChangeRenderTarget(uiTarget, nullptr);
    return 1;
}

// Binds a Z buffer or one level of a depth texture. Handle 0 and an unknown handle answer 0 and
// leave the current depth surface bound; ClearDepthBuffer is the call that removes it.
MUINT32 GLCoreLink::SetDepthBuffer(MUINT32 uiHandle, MUINT32 uiLevel) {
    DeviceLockScope oLock;
    if (uiHandle == 0 || m_poCurrent == nullptr) return 0;
    RsDrawObject* r = FindSurfaceByHandle(uiHandle);
    if (r == nullptr) return 0;
    // A depth texture is bound by the image of the level drawn to.
    RsDrawObject* bound = GlZBufferOf(r) != nullptr ? r : TargetImage(r, uiLevel, 0, false);
    m_poCurrent->SetDepthSurface(bound);
    RecordBinding(kSlotDepth, bound, 0);
    return 1;
}

MUINT32 GLCoreLink::ClearDepthBuffer() {
    DeviceLockScope oLock;
    if (m_poCurrent == nullptr) return 0;
    m_poCurrent->SetDepthSurface(nullptr);
    RecordBinding(kSlotDepth, nullptr, 0);
    return 1;
}

// Binds a buffer to a vertex stream with its stride and offset. A handle that is not found gives a
// null buffer, which empties the stream, and the call still answers 1.
MUINT32 GLCoreLink::SetStreamSource(MUINT32 uiStream, MUINT32 uiHandle, MUINT32 uiStride, MUINT32 uiOffset) {
    DeviceLockScope oLock;
    if (m_poCurrent == nullptr || uiStream >= kGlSlots[kSlotStream].uiCount) return 0;
    RsContext& c = *m_poCurrent;
    // A stride of all ones is a marker and not a distance: the stream gets stride 0 with the last
    // argument set to 1.
    if (uiStride == 0xFFFFFFFFu)
        c.SetStreamStride(uiStream, 0, 1);
    else
        c.SetStreamStride(uiStream, uiStride, 0);
    // Streams replace a vertex source set earlier, so it is removed here, and its slot in the
    // record is cleared below to match.
    c.SetVertexSource(nullptr);
    RsDrawObject* b;
    // An offset of all ones is a marker as well: the handle is then looked up with
    // FindResourceByHandle and not among the buffers.
    if (uiOffset == 0xFFFFFFFFu) {
        c.SetStreamOffset(0, 0, 0);
        b = FindResourceByHandle(uiHandle);
    } else {
        c.SetStreamOffset(uiStream, 0, uiOffset);
        b = FindBufferByHandle(uiHandle);
    }
    c.SetStreamBuffer(uiStream, b);
    RecordBinding(kSlotStream, b, uiStream);
    RecordBinding(kSlotVertexSource, nullptr, 0);
    return 1;
}
