#include <string.h>

#include "WDDM/RsDevice.h"
#include "WDDM/RsDeviceCreate.h"
#include "WDDM/RsStateEmitter.h"
#include "WDDM/Resources/RsStreamBuffer.h"
#include "WDDM/Resources/RsSurface.h"
#include "WDDM/Resources/RsTexture.h"
#include "WDDM/Blit/ScaledCopy.h"
#include "WDDM/EngineContextGroup.h"
#include "core/runtime/LogPrintf.h"

RsDevice::~RsDevice() = default;

// ---------------------------------------------------------------------------
// The chip generations' surface key tables

const RsSurfaceKey RsDeviceBase::kKeys56[56] = {
    {0x40, 0x83, 0xE404},   {0x41, 0x82, 0xEC05},   {0x42, 0x82, 0xCC24},   {0x43, 0x82, 0x2E805},
    {0x144, 0x2, 0xD420},   {0x45, 0x2, 0xD420},    {0x46, 0x2, 0xD000},    {0x87, 0x82, 0x10424},
    {0x188, 0x82, 0x11CD6}, {0x189, 0x82, 0x11CD6}, {0x19C, 0x82, 0x11CD6}, {0x18A, 0x2, 0x11CA0},
    {0x9A, 0x2, 0x11811},   {0x9B, 0x2, 0x10011},   {0x8B, 0x82, 0x11405},  {0x18B, 0x82, 0x11446},
    {0xCB, 0x83, 0x19405},  {0x18C, 0x82, 0x11046}, {0xCC, 0x83, 0x19005},  {0x18D, 0x82, 0x11046},
    {0x14D, 0x82, 0xD009},  {0x14E, 0x82, 0xD005},  {0x18F, 0x82, 0x11046}, {0x14F, 0x82, 0xD009},
    {0x19D, 0x82, 0x11046}, {0x15D, 0x82, 0xD009},  {0x1850, 0x82, 0xE805}, {0x190, 0x82, 0x14846},
    {0x150, 0x82, 0xE809},  {0x2150, 0x82, 0xE809}, {0x950, 0x82, 0xE809},  {0x2950, 0x82, 0xE809},
    {0x1150, 0x82, 0xE809}, {0x3150, 0x82, 0xE809}, {0x191, 0x82, 0x10846}, {0x151, 0x82, 0xE809},
    {0x51, 0x82, 0xE405},   {0x192, 0x82, 0x10846}, {0x52, 0x82, 0xE805},   {0x93, 0x82, 0x11CB5},
    {0x194, 0x82, 0x11CD6}, {0x195, 0x82, 0x11046}, {0x196, 0x82, 0x11446}, {0x96, 0x82, 0x11405},
    {0x197, 0x82, 0x11446}, {0x97, 0x82, 0x11405},  {0x198, 0x82, 0x11446}, {0x98, 0x82, 0x11405},
    {0x199, 0x82, 0x10846}, {0x159, 0x82, 0x9409},  {0x59, 0x82, 0x9405},   {0x19E, 0x2, 0x10806},
    {0xDF, 0x83, 0x18805},  {0x1A0, 0x2, 0x10806},  {0xA1, 0x2, 0x10805},   {0xE2, 0x90, 0x18805},
};

const RsSurfaceKey RsDeviceBase::kKeys70[70] = {
    {0x80, 0x82, 0x10408},   {0x81, 0x82, 0x10C09},   {0xC1, 0x83, 0x18C05},   {0x82, 0x2, 0x10C28},
    {0xC3, 0x83, 0x38805},   {0x184, 0x2, 0x11420},   {0x85, 0x2, 0x11420},    {0x86, 0x2, 0x11008},
    {0x87, 0x2, 0x10428},    {0x188, 0x82, 0x11CD6},  {0x189, 0x82, 0x11CD6},  {0x19C, 0x82, 0x11CD6},
    {0x18A, 0x2, 0x11CA0},   {0x9A, 0x2, 0x11811},    {0x9B, 0x2, 0x10011},    {0xCB, 0x83, 0x19405},
    {0xCC, 0x83, 0x19005},   {0x18D, 0x82, 0x11009},  {0x18E, 0x82, 0x11009},  {0x18F, 0x82, 0x11009},
    {0x19D, 0x82, 0x11009},  {0x1890, 0x82, 0x10809}, {0x18D0, 0x83, 0x18805}, {0x190, 0x82, 0x10809},
    {0x1D0, 0x83, 0x18809},  {0x4150, 0x82, 0x4E809}, {0x2190, 0x82, 0x10809}, {0x21D0, 0x83, 0x18809},
    {0x6150, 0x82, 0x4E809}, {0x990, 0x82, 0x10809},  {0x9D0, 0x83, 0x18809},  {0x4950, 0x82, 0x4E809},
    {0x2990, 0x82, 0x10809}, {0x29D0, 0x83, 0x18809}, {0x6950, 0x82, 0x4E809}, {0x1190, 0x82, 0x10809},
    {0x11D0, 0x83, 0x18809}, {0x5150, 0x82, 0x4E809}, {0x3190, 0x82, 0x10809}, {0x31D0, 0x83, 0x18809},
    {0x7150, 0x82, 0x4E809}, {0x191, 0x82, 0x10809},  {0x1D1, 0x83, 0x18809},  {0x4151, 0x82, 0x4E809},
    {0x91, 0x82, 0x10409},   {0xD1, 0x83, 0x18405},   {0x192, 0x82, 0x10809},  {0x92, 0x82, 0x10809},
    {0xD2, 0x83, 0x18805},   {0x4052, 0x82, 0x48809}, {0x93, 0x82, 0x11CB5},   {0x194, 0x82, 0x11CD6},
    {0x195, 0x82, 0x11009},  {0x196, 0x82, 0x11409},  {0x96, 0x82, 0x11409},   {0x197, 0x82, 0x11409},
    {0x97, 0x82, 0x11409},   {0x198, 0x82, 0x11409},  {0x98, 0x82, 0x11409},   {0x199, 0x82, 0x10809},
    {0x1D9, 0x83, 0x19409},  {0x4199, 0x82, 0x5080A}, {0x4159, 0x82, 0x49409}, {0x99, 0x82, 0x11409},
    {0xD9, 0x83, 0x19405},   {0x19E, 0x2, 0x10802},   {0xDF, 0x83, 0x18805},   {0x1A0, 0x2, 0x10802},
    {0xA1, 0x2, 0x10801},    {0xE2, 0x90, 0x18805},
};

namespace {
constexpr MUINT32 kPatchFence = 65;
constexpr MUINT32 kStatusSelector = 7;
}  // namespace

// ---------------------------------------------------------------------------
// Construction and shutdown

RsDeviceBase::RsDeviceBase() {
    m_oDeferred.poNext = m_oDeferred.poPrev = &m_oDeferred;
    m_oDeferred.poFence = nullptr;
}

RsDeviceBase::~RsDeviceBase() {
    Shutdown();
    // Shutdown drained the list; nodes cannot be left, but free any that are.
    while (m_oDeferred.poNext != &m_oDeferred) {
        DeferredNode* n = m_oDeferred.poNext;
        m_oDeferred.poNext = n->poNext;
        g_poAllocator->Free(n);
    }
}

MBOOL RsDeviceBase::Init(IServices* poServices, RsDeviceOptions* poOptions, MUINT32 uiEngineCount, MUINT32 uiFourthWord,
                         MUINT32 uiMemConfig, MUINT32 uiBlitCompanion) {
    m_poEmitter = nullptr;
    m_poUploadRing = nullptr;
    if (poServices == nullptr || poOptions == nullptr || uiEngineCount == 0) return MFALSE;
    m_poServices = poServices;
    m_uiEngineCount = uiEngineCount;
    m_poOptions = poOptions;
    m_uiFourthWord = uiFourthWord;
    m_uiMemConfig = uiMemConfig;
    if (uiEngineCount < 2)
        SetSurfaceKeyTable(kKeys56, 56);
    else
        SetSurfaceKeyTable(kKeys70, 70);
    auto fail = [this](const char* pszStep) {
        LogPrintf(LOG_LEVEL_ERROR, "RsDeviceBase::Init: %s failed\n", pszStep);
        Shutdown();
        return MFALSE;
    };

    const MUINT32 device = OptionWord(kOptWordDevice);
    if ((device & 1) && !CreateStatusSurface()) return fail("the status surface");
    m_poUploadRing = MNew<RsEngine>();
    m_poWriterSet = MNew<EngineContextGroup>(uiEngineCount, OptionWord(kOptWordJoinNegated) == 0 ? 1u : 0u);
    if (m_poUploadRing == nullptr || m_poWriterSet == nullptr) return fail("an allocation");
    if (!CreateWriters(m_poStatusSurface != nullptr ? &m_oStatusAddress : nullptr)) return fail("a writer");
    if (uiBlitCompanion != 0) {
        m_poScaledCopy = MNew<ScaledCopy>(this, uiBlitCompanion);
        if (m_poScaledCopy == nullptr) return fail("the scaled copy");
    }

    m_poEmitter = MNew<RsStateEmitter>();
    const MUINT32 flags = 3u | (OptionWord(kOptWordEmitterA) & 1) << 3 | (OptionWord(kOptWordEmitterB) & 1) << 2 |
                          (OptionWord(kOptWordEmitterC) & 1) << 4;
    if (m_poEmitter == nullptr || !m_poEmitter->Init(GetMainWriter(), flags)) return fail("the state emitter");

    const MUINT32 ring = OptionWord(kOptWordUploadRing);
    const MUINT32 kib = (ring >> 16) & 0xFF, count = ring >> 24;
    if (kib == 0 || count == 0 || !m_poUploadRing->Init(this, kib * 1024, count)) return fail("the upload ring");
    if (!m_poEmitter->EmitDefaults()) return fail("the default state");
    if (!m_oBlitProgram.Init() || !m_oColorProgram.Init() || !m_oDepthProgramA.Init() || !m_oDepthProgramB.Init() ||
        !m_oSubSurfaceProgram.Init())
        return fail("a built-in program");
    if (!CreateConstantTexture() || !FillConstantTexture()) return fail("the constant texture");
    m_bInitialised = 1;
    return MTRUE;
}

MBOOL RsDeviceBase::CreateWriters(const SurfaceAddress* poStatusAddress) {
    const MUINT32 device = OptionWord(kOptWordDevice);
    const MUINT32* puiWriterOptions = &m_poOptions->Word(kOptWordWriter);
    for (MUINT32 e = 1; e <= m_uiEngineCount; ++e) {
        if (!(device & 2)) {
            StreamWriterSubclass* w = MNew<StreamWriterSubclass>();
            if (w == nullptr) return MFALSE;
            if (!w->Init(puiWriterOptions, m_poServices, poStatusAddress, m_poStatusResource, e, m_poWriterSet,
                         m_poUploadRing)) {
                // Entered writers belong to the set; one that failed before is ours.
                if (m_poWriterSet->ContextCount() < e) delete w;
                return MFALSE;
            }
        } else {
            const MUINT32 buffers = (device >> 16) & 0xFF;
            if (buffers == 0) return MFALSE;
            CommandStreamWriter* w = MNew<CommandStreamWriter>();
            if (w == nullptr) return MFALSE;
            if (!w->Init(puiWriterOptions, this, buffers, poStatusAddress, m_poStatusResource, e, m_poWriterSet,
                         m_poUploadRing)) {
                if (m_poWriterSet->ContextCount() < e) delete w;
                return MFALSE;
            }
        }
    }
    return MTRUE;
}

MBOOL RsDeviceBase::Shutdown() {
    MBOOL r = MTRUE;
    if (m_poScaledCopy != nullptr) {
        m_poScaledCopy->Release();
        delete m_poScaledCopy;
        m_poScaledCopy = nullptr;
    }
    DrainDeferredReleases();
    if (m_poConstantTexture != nullptr) {
        r &= m_poConstantTexture->ReleaseAll() & 1;
        delete m_poConstantTexture;
        m_poConstantTexture = nullptr;
    }
    if (m_poStatusSurface != nullptr) {
        r &= m_poStatusSurface->Free();
        delete m_poStatusSurface;
        m_poStatusSurface = nullptr;
    }
    if (m_poStatusResource != nullptr) {
        r &= m_poStatusResource->FreeAllocation(1);
        delete m_poStatusResource;
        m_poStatusResource = nullptr;
    }
    m_oStatusAddress = kDefaultSurfaceAddress;
    m_bInitialised = 0;
    delete m_poEmitter;
    m_poEmitter = nullptr;
    if (m_poUploadRing != nullptr) {
        r &= m_poUploadRing->Release();
        delete m_poUploadRing;
        m_poUploadRing = nullptr;
    }
    delete m_poWriterSet;
    m_poWriterSet = nullptr;
    return r;
}

// ---------------------------------------------------------------------------
// Writers, tags and keys

CommandStreamBase* RsDeviceBase::GetMainEngine() const {
    return m_poWriterSet != nullptr ? m_poWriterSet->GetCurrent() : nullptr;
}

MUINT32 RsDeviceBase::GetCurrentEngineIndex() const {
    CommandStreamBase* w = GetMainEngine();
    return w != nullptr ? w->GetEngineIndex() : 0;
}

MUINT64 RsDeviceBase::GetCurrentDmaTag() const {
    StreamWriterSubclass* w = GetMainWriter();
    return w != nullptr ? w->GetCurrentTag() : 0;
}

MResult RsDeviceBase::AllocateVideoMemory(void* pvDescImage, MUINT32 uiBytes, MHANDLE* phResource, MUINT32 uiCount,
                                          IServices::AllocationInfo* poInfo, MUINT32, MHANDLE* phValue) {
    if (m_poServices == nullptr || phResource == nullptr) return kServicesRefused;
    return m_poServices->Allocate(pvDescImage, uiBytes, *phResource, uiCount, poInfo, phValue);
}

MUINT32 RsDeviceBase::DeferDeallocation(MHANDLE) { return 0; }

void RsDeviceBase::LookupSurfaceKey(RsSurfaceKey* poRecord) const {
    for (MUINT32 i = 0; i < m_uiKeyCount; ++i) {
        if (m_poKeyTable[i].uiKey == poRecord->uiKey) {
            poRecord->uiFlags = m_poKeyTable[i].uiFlags;
            poRecord->uiValue = m_poKeyTable[i].uiValue;
            return;
        }
    }
    poRecord->uiFlags = 0;
    poRecord->uiValue = 0;
}

MBOOL RsDeviceBase::SetSurfaceKeyTable(const RsSurfaceKey* poTable, MUINT32 uiCount) {
    m_poKeyTable = poTable;
    m_uiKeyCount = uiCount;
    return MTRUE;
}

// ---------------------------------------------------------------------------
// Surfaces the device makes for itself

RsSurface* RsDeviceBase::CreateSurface(MUINT32 uiKind, MUINT32 uiFormatId, MUINT32 uiWidth, MUINT32 uiHeight,
                                       MUINT32 uiDepth, MUINT32 uiLevels, const RsSurfaceMemory* poMemory) {
    const MUINT32 levels = uiLevels != 0 ? uiLevels : 1;
    if (levels > 16) return nullptr;
    RsSurfaceMemory sizes[16];
    for (MUINT32 i = 0; i < levels; ++i) sizes[i] = RsSurfaceMemory::Default();
    sizes[0] = poMemory != nullptr ? *poMemory : RsSurfaceMemory::Default();
    sizes[0].uiWidth = uiWidth;
    sizes[0].uiHeight = uiHeight;
    sizes[0].uiDepth = uiDepth;
    RsResourceDesc d = RsResourceDesc::Make(uiFormatId, 3, uiKind, sizes, levels, levels);
    Zor::SurfDescInitOpt opts[16] = {};
    RsResourceBase* r = MNew<RsResourceBase>();
    RsSurface* s = MNew<RsSurface>();
    if (r == nullptr || s == nullptr || r->AllocateSurface(this, &d, &sizes[0], levels, opts, 0, nullptr, 0) != 0) {
        delete s;
        delete r;
        return nullptr;
    }
    if (!s->Init(this, r, &d, &sizes[0], &opts[0], nullptr)) {
        delete s;
        r->FreeAllocation(1);
        delete r;
        return nullptr;
    }
    return s;
}

MBOOL RsDeviceBase::CreateStatusSurface() {
    RsSurfaceMemory m = RsSurfaceMemory::Default();
    RsResourceDesc d = RsResourceDesc::Make(49, 3, 26, &m);
    Zor::SurfDescInitOpt opt{};
    m_poStatusResource = MNew<RsResourceBase>();
    if (m_poStatusResource == nullptr ||
        m_poStatusResource->AllocateSurface(this, &d, &m, 1, &opt, 0, nullptr, 0) != 0) {
        delete m_poStatusResource;
        m_poStatusResource = nullptr;
        return MFALSE;
    }
    m_poStatusSurface = MNew<RsSurface>();
    if (m_poStatusSurface == nullptr || !m_poStatusSurface->Init(this, m_poStatusResource, &d, &m, &opt, nullptr) ||
        !m_poStatusSurface->GetLocation(kStatusSelector, &m_oStatusAddress, nullptr, nullptr)) {
        delete m_poStatusSurface;
        m_poStatusSurface = nullptr;
        m_poStatusResource->FreeAllocation(1);
        delete m_poStatusResource;
        m_poStatusResource = nullptr;
        return MFALSE;
    }
    return MTRUE;
}

MBOOL RsDeviceBase::CreateConstantTexture() {
    for (MUINT32 pool : {3u, 4u}) {
        RsSurfaceMemory m = RsSurfaceMemory::Of(32, 1, 1);
        RsResourceDesc d = RsResourceDesc::Make(49, pool, 3, &m);
        RsTexture* t = MNew<RsTexture>();
        if (t == nullptr) return MFALSE;
        if (t->Init(this, &d) == 0) {
            m_poConstantTexture = t;
            return MTRUE;
        }
        t->ReleaseAll();
        delete t;
    }
    return MFALSE;
}

MBOOL RsDeviceBase::FillConstantTexture() {
    RsSurface* s = m_poConstantTexture->GetSubresourceSurface(0);
    RsLockRequest q{kLockBit1, nullptr, nullptr, 0, 0, {0, 0}};
    if (s == nullptr || s->Lock(&q) != kLockDone || q.pvData == nullptr) return MFALSE;
    memcpy(q.pvData, kConstantWords, sizeof kConstantWords);
    memcpy(static_cast<MUINT8*>(q.pvData) + sizeof kConstantWords, kConstantWords, sizeof kConstantWords);
    return s->Unlock(&q) ? MTRUE : MFALSE;
}

// ---------------------------------------------------------------------------
// Fenced releases

RsSurface* RsDeviceBase::CreateFenceSurface(MUINT32 uiCount, MHANDLE* phHandles, MUINT32 bDefer,
                                            RsResourceBase** ppoResource) {
    RsSurfaceMemory m = RsSurfaceMemory::Default();
    RsResourceDesc d = RsResourceDesc::Make(49, 3, 27, &m);
    Zor::SurfDescInitOpt opt{};
    RsResourceBase* r = MNew<RsResourceBase>();
    MUINT64* patches = static_cast<MUINT64*>(g_poAllocator->Alloc(uiCount * sizeof(MUINT64)));
    if (r == nullptr || patches == nullptr) {
        delete r;
        g_poAllocator->Free(patches);
        return nullptr;
    }
    for (MUINT32 i = 0; i < uiCount; ++i) patches[i] = reinterpret_cast<uintptr_t>(phHandles[i]);
    const MUINT32 res = r->AllocateSurface(this, &d, &m, 1, &opt, uiCount, patches, bDefer);
    g_poAllocator->Free(patches);
    if (res != 0) {
        delete r;
        return nullptr;
    }
    RsSurface* s = MNew<RsSurface>();
    if (s == nullptr || !s->Init(this, r, &d, &m, &opt, nullptr)) {
        delete s;
        r->FreeAllocation(1);
        delete r;
        return nullptr;
    }
    *ppoResource = r;
    return s;
}

void RsDeviceBase::WriteFencePacket(RsSurface* poFence) {
    StreamWriterSubclass* w = GetMainWriter();
    SurfaceAddress a = kDefaultSurfaceAddress;
    if (w == nullptr || !poFence->GetLocation(kStatusSelector, &a, nullptr, nullptr)) return;
    w->ReferenceResource(poFence->Allocation(), 0);
    if (!w->HasBuffer()) return;
    if (w->FreeDwords() < 3 && !w->FlushForRoomOrDrop(1, 3, 0, 0)) return;
    RsPacket p(*w);
    p.Index(RegIndex(kRegAddress)).Address(a, kPatchFence);
    p.End();
}

void RsDeviceBase::WaitForFence(RsSurface* poFence) {
    RsLockRequest q{kLockReadOnly, nullptr, nullptr, 0, 0, {0, 0}};
    if (poFence->Lock(&q) == kLockDone) poFence->Unlock(&q);
}

void RsDeviceBase::FreeFence(RsSurface* poFence) {
    RsResourceBase* r = poFence->Allocation();
    poFence->Free();
    delete poFence;
    if (r != nullptr) {
        r->FreeAllocation(1);
        delete r;
    }
}

MBOOL RsDeviceBase::FenceRelease(MUINT32 bDefer, MHANDLE* phHandles, MUINT32 uiCount) {
    if (phHandles == nullptr || uiCount == 0) return MFALSE;
    if (!bDefer) {
        if (m_poEmitter != nullptr) m_poEmitter->Flush(1);
        if (m_uiDeferredCount != 0) {
            RsSurface* oldest = m_oDeferred.poNext->poFence;
            WriteFencePacket(oldest);
            WaitForFence(oldest);
            DrainDeferredReleases();
        }
    }
    RsResourceBase* r = nullptr;
    RsSurface* fence = CreateFenceSurface(uiCount, phHandles, bDefer, &r);
    if (fence == nullptr) return MFALSE;
    WriteFencePacket(fence);
    if (bDefer) {
        auto* n = static_cast<DeferredNode*>(g_poAllocator->Alloc(sizeof(DeferredNode)));
        if (n == nullptr) {
            if (m_poEmitter != nullptr) m_poEmitter->Flush(1);
            WaitForFence(fence);
            FreeFence(fence);
            return MFALSE;
        }
        n->poFence = fence;
        n->poNext = &m_oDeferred;
        n->poPrev = m_oDeferred.poPrev;
        m_oDeferred.poPrev->poNext = n;
        m_oDeferred.poPrev = n;
        ++m_uiDeferredCount;
        return MTRUE;
    }
    if (m_poEmitter != nullptr) m_poEmitter->Flush(1);
    WaitForFence(fence);
    FreeFence(fence);
    return MTRUE;
}

MBOOL RsDeviceBase::DrainDeferredReleases() {
    while (m_uiDeferredCount != 0 && m_oDeferred.poNext != &m_oDeferred) {
        DeferredNode* n = m_oDeferred.poNext;
        FreeFence(n->poFence);
        n->poPrev->poNext = n->poNext;
        n->poNext->poPrev = n->poPrev;
        g_poAllocator->Free(n);
        --m_uiDeferredCount;
    }
    return MTRUE;
}

// ---------------------------------------------------------------------------
// Device-owned command buffers

IRsCommandBuffer* RsDeviceBase::CreateCommandBuffer(MUINT32 uiBytes, MUINT32 uiWord0, MUINT32 uiWord1) {
    // Rows of 128 one-byte elements: the buffer holds all the bytes asked for.
    RsSurfaceMemory m = RsSurfaceMemory::Of(128, (uiBytes + 127) / 128, 1);
    RsResourceDesc d = RsResourceDesc::Make(92, 4, 1, &m);
    d.auiPassOn[0] = uiWord0;
    d.auiPassOn[1] = uiWord1;
    RsStreamBuffer* b = MNew<RsStreamBuffer>();
    if (b == nullptr) return nullptr;
    if (b->Init(this, &d) != 0) {
        delete b;
        return nullptr;
    }
    return b;
}

void RsDeviceBase::DestroyCommandBuffer(IRsCommandBuffer* poBuffer) {
    if (poBuffer == nullptr) return;
    RsStreamBuffer* b = static_cast<RsStreamBuffer*>(poBuffer);
    delete b;
}

// ---------------------------------------------------------------------------
// The upload ring

RsEngine::~RsEngine() { m_oPending.FreeStorage(); }

MBOOL RsEngine::Init(RsDeviceBase* poDevice, MUINT32 uiBufferSize, MUINT32 uiBufferCount) {
    Release();
    m_uiBufferSize = uiBufferSize;
    m_uiBufferCount = uiBufferCount;
    m_poFlusher = poDevice->Emitter();
    if (uiBufferSize < 128 || uiBufferCount == 0) return MFALSE;
    m_ppoBuffers = static_cast<RsStreamBuffer**>(g_poAllocator->Alloc(uiBufferCount * sizeof(RsStreamBuffer*)));
    if (m_ppoBuffers == nullptr) {
        m_uiBufferCount = 0;
        return MFALSE;
    }
    for (MUINT32 i = 0; i < uiBufferCount; ++i) m_ppoBuffers[i] = nullptr;
    MUINT32 pool = 4;
    for (MUINT32 i = 0; i < uiBufferCount; ++i) {
        RsStreamBuffer* b = MNew<RsStreamBuffer>();
        m_ppoBuffers[i] = b;
        if (b == nullptr) {
            Release();
            return MFALSE;
        }
        RsSurfaceMemory m = RsSurfaceMemory::Of(128, uiBufferSize / 128, 1);
        RsResourceDesc d = RsResourceDesc::Make(92, pool, 1, &m);
        if (b->Init(poDevice, &d) == 0) continue;
        // Pool 4 refused: pool 3 from here on.
        pool = 3;
        d = RsResourceDesc::Make(92, pool, 1, &m);
        if (b->Init(poDevice, &d) != 0) {
            Release();
            return MFALSE;
        }
        b->SetGeneration(0);
    }
    if (AcquireBuffer() == nullptr) {
        Release();
        return MFALSE;
    }
    TakeBufferAddress();
    if (!m_oCurrentAddress.IsSet()) {
        Release();
        return MFALSE;
    }
    m_pbWrite = m_pbStart = m_pbMapped;
    m_pbEnd = m_pbStart + m_uiBufferSize;
    m_pbFallback = static_cast<MUINT8*>(g_poAllocator->Alloc(m_uiBufferSize));
    if (m_pbFallback == nullptr) {
        Release();
        return MFALSE;
    }
    m_bFallback = 0;
    return MTRUE;
}

void RsEngine::TakeBufferAddress() {
    m_oCurrentAddress = kDefaultSurfaceAddress;
    if (m_poCurrent != nullptr && !m_poCurrent->GetAddress(0, &m_oCurrentAddress, nullptr, nullptr))
        m_oCurrentAddress = kDefaultSurfaceAddress;
}

RsStreamBuffer* RsEngine::AcquireBuffer() {
    if (m_poCurrent != nullptr) {
        m_poCurrent->Unlock();
        m_oCurrentAddress = kDefaultSurfaceAddress;
    }
    RsStreamBuffer* pick = nullptr;
    // Only the ring holds an idle buffer; the oldest tag goes first. A flush
    // lets submitted buffers go idle; when they never do, the writes go to
    // the fallback buffer rather than waiting for good.
    for (MUINT32 pass = 0; pass < kMaxAcquirePasses && pick == nullptr; ++pass) {
        MUINT64 best = 0;
        for (MUINT32 i = 0; i < m_uiBufferCount; ++i) {
            RsStreamBuffer* b = m_ppoBuffers[i];
            if (b == nullptr || b->RefCount() != 1) continue;
            const MUINT64 t = b->GetDmaTag(1);
            if (pick == nullptr || t < best) {
                pick = b;
                best = t;
            }
        }
        if (pick == nullptr && (m_poFlusher == nullptr || !m_poFlusher->Flush(1))) break;
    }
    void* pv = nullptr;
    if (pick != nullptr && pick->Lock(0x20u, &pv) == kLockDone && pv != nullptr) {
        m_pbMapped = static_cast<MUINT8*>(pv);
        pick->AddRef();
        pick->SetGeneration(pick->GetGeneration() + 1);
        m_poCurrent = pick;
        return pick;
    }
    if (pick == nullptr)
        LogPrintf(LOG_LEVEL_WARNING, "RsEngine: no upload buffer went idle; writing to the fallback buffer\n");
    m_poCurrent = nullptr;
    m_bFallback = 1;
    m_pbMapped = m_pbFallback;
    m_oCurrentAddress = kDefaultSurfaceAddress;
    return nullptr;
}

void RsEngine::GetCurrentAddress(SurfaceAddress* poOut) {
    const MUINT32 used = static_cast<MUINT32>(m_uiBufferSize - (m_pbEnd - m_pbWrite));
    *poOut = SurfaceAddress::Make(m_oCurrentAddress.Kind(), used, m_oCurrentAddress.m_uTarget);
}

IRsObject* RsEngine::GetCurrentBuffer() { return m_poCurrent; }

MUINT8* RsEngine::NextBuffer() {
    if (m_poCurrent != nullptr) m_oPending.Append(m_poCurrent);
    if (AcquireBuffer() != nullptr) {
        m_bFallback = 0;
        TakeBufferAddress();
    }
    m_pbWrite = m_pbStart = m_pbMapped;
    m_pbEnd = m_pbStart != nullptr ? m_pbStart + m_uiBufferSize : nullptr;
    return m_pbEnd;
}

MBOOL RsEngine::RetirePending() {
    for (MUINT32 i = 0; i < m_oPending.Size(); ++i) {
        RsStreamBuffer* b = static_cast<RsStreamBuffer*>(m_oPending.At(i));
        if (b == m_poCurrent) {
            m_poCurrent = nullptr;
            m_oCurrentAddress = kDefaultSurfaceAddress;
            m_pbWrite = m_pbStart = m_pbEnd = nullptr;
        }
        b->ReleaseRef();
    }
    m_oPending.Clear();
    return m_bFallback ? MFALSE : MTRUE;
}

MBOOL RsEngine::Release() {
    g_poAllocator->Free(m_pbFallback);
    m_pbFallback = nullptr;
    MBOOL r = MTRUE;
    if (m_ppoBuffers != nullptr) {
        if (m_poCurrent != nullptr && m_oCurrentAddress.IsSet()) m_poCurrent->Unlock();
        m_oCurrentAddress = kDefaultSurfaceAddress;
        for (MUINT32 i = 0; i < m_uiBufferCount; ++i)
            if (m_ppoBuffers[i] != nullptr) r &= m_ppoBuffers[i]->Release();
        for (MUINT32 i = m_uiBufferCount; i-- > 0;) delete m_ppoBuffers[i];
        g_poAllocator->Free(m_ppoBuffers);
        m_ppoBuffers = nullptr;
    }
    // The buffers are gone: nothing pending can be retired any more.
    m_oPending.Clear();
    m_poCurrent = nullptr;
    m_pbWrite = m_pbStart = m_pbEnd = m_pbMapped = nullptr;
    m_uiBufferCount = 0;
    return r;
}

// ---------------------------------------------------------------------------
// The standard Create operations

namespace {

// A buffer initialised from a description (1 on success), else destroyed.
template <class T>
T* InitBuffer(RsDeviceBase* d, RsResourceDesc& desc) {
    T* b = MNew<T>();
    if (b == nullptr) return nullptr;
    if (b->Init(d, &desc)) return b;
    delete b;
    return nullptr;
}

}  // namespace

RsObject* RsDeviceBase::NewBuffer(MUINT32 uiBytes, MUINT32 uiPool) {
    if (uiPool == 6) return nullptr;
    if (uiPool == 5) {
        // The view's elements are 32 bits wide; its bytes are the size asked for.
        RsBufferView* v = MNew<RsBufferView>();
        if (v == nullptr) return nullptr;
        if (v->Init(this, RsBufferViewDesc{1, 49, (uiBytes + 3) / 4, 1, uiBytes})) return v;
        delete v;
        return nullptr;
    }
    RsSurfaceMemory m = RsSurfaceMemory::Of(1024, RsCreate::DwordRows(uiBytes), 1);
    RsResourceDesc d = RsResourceDesc::Make(49, 3, 3, &m);
    return InitBuffer<RsBuffer>(this, d);
}

RsDwordBuffer* RsDeviceBase::NewDwordBuffer(MUINT32 uiBytes, MUINT32 uiPool) {
    if (uiPool == 5 || uiPool == 6) return nullptr;
    RsSurfaceMemory m = RsSurfaceMemory::Of(1024, RsCreate::DwordRows(uiBytes), 1);
    RsResourceDesc d = RsResourceDesc::Make(49, uiPool, 6, &m);
    return InitBuffer<RsDwordBuffer>(this, d);
}

RsDwordBuffer* RsDeviceBase::NewEngineBuffer(MUINT32 uiBytes, MUINT32 uiPool) {
    RsDwordBuffer* b = NewDwordBuffer(uiBytes, uiPool);
    if (b == nullptr) return nullptr;
    const MUINT32* options = m_poOptions != nullptr ? &m_poOptions->Word(kOptWordWriter) : nullptr;
    const MUINT32 partnerBytes = (options != nullptr && (options[0] & 1)) ? 0x200000u : (b->GetByteSize() + 15) / 16;
    RsDwordBuffer* partner = NewDwordBuffer(partnerBytes, uiPool);
    if (partner == nullptr) {
        b->Release();
        delete b;
        return nullptr;
    }
    b->SetPartner(partner);
    return b;
}

// The base classes' forms, for the sides that make them as they are.
template RsPlanarSurface* RsDeviceBase::NewPlanarSurface<RsPlanarSurface>(MUINT32, MUINT32, MUINT32, MUINT32);
template Zor::RsZBuffer* RsDeviceBase::NewZBuffer<Zor::RsZBuffer>(MUINT32, MUINT32, MUINT32, MUINT32);

RsRawBuffer* RsDeviceBase::NewRawBuffer(MUINT32 uiBytes, MUINT32 uiPool) {
    if (uiPool == 5 || uiPool == 6) return nullptr;
    RsSurfaceMemory m = RsSurfaceMemory::Of(uiBytes, 1, 1);  // 32-bit elements, one per unit of size
    RsResourceDesc d = RsResourceDesc::Make(49, uiPool, 1, &m);
    d.uiFlags1 = kDesc1Bit0;
    return InitBuffer<RsRawBuffer>(this, d);
}

Zor::RsFragPtrsBuffer* RsDeviceBase::NewFragPtrsBuffer(MUINT32 uiBytes, MUINT32 uiPool) {
    if (uiPool == 5 || uiPool == 6) return nullptr;
    RsSurfaceMemory m = RsSurfaceMemory::Of((uiBytes + 3) / 4, 1, 1);
    RsResourceDesc d = RsResourceDesc::Make(49, uiPool, 0, &m);
    return InitBuffer<Zor::RsFragPtrsBuffer>(this, d);
}
