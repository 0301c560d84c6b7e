// The render core's device: the interface everyone reaches a device by, and
// the device base that both implementing sides embed. The base owns what the
// two sides share: the services through which memory is allocated and
// command buffers submitted, the command-stream writers in their writer set,
// the upload ring of transient buffers, the state emitter, the five built-in
// programs, an optional status surface, a small constant texture, the
// deferred releases and the chip generation's surface key table. The
// render core takes no locks of its own.
#pragma once

#include "Linux/lib/services/IServices.h"
#include "WDDM/Builtin/BuiltinColorProgram.h"
#include "WDDM/Builtin/BuiltinProgram.h"
#include "WDDM/RsCommandStream.h"
#include "WDDM/RsDeviceConfig.h"
#include "WDDM/Resources/RsObject.h"
#include "WDDM/Resources/RsResource.h"
#include "core/runtime/PtrVector.h"

class EngineContextGroup;
class RsEngine;
class RsStateEmitter;
class RsSurface;
class RsTexture;
class RsBuffer;
class RsBufferView;
class RsDwordBuffer;
class RsRawBuffer;
class RsPlanarSurface;
class RsStreamBuffer;
class ScaledCopy;
namespace Zor {
class RsZBuffer;
class RsFragPtrsBuffer;
}  // namespace Zor

// The device's option record: the configuration record its creator fills.
using RsDeviceOptions = RsDeviceConfig;

// Words of the option record the device base and its parts read.
enum : MUINT32 {
    kOptWordDevice = 4,       // bit 0 status surface, bit 1 device-owned command buffers, bits 16-23 their count
    kOptWordUploadRing = 5,   // bits 16-23 buffer size in KiB, bits 24-31 buffer count
    kOptWordJoinNegated = 6,  // the writer set gets its logical negation
    kOptWordDepthTiles = 24,  // low byte bits 0-2: depth tile buffers for 16-, 32-, 64-bit depth
    kOptWordCompanions = 25,  // low byte bit 0: depth buffers with companions
    kOptWordEmitterA = 27,    // bit 0 -> emitter flag bit 3
    kOptWordEmitterB = 28,    // bit 0 -> emitter flag bit 2
    kOptWordEmitterC = 29,    // bit 0 -> emitter flag bit 4
    kOptWordWriter = 30,      // the writer options start here
    kOptWordEngineVeto =
        32,  // bit 0 no engine fill, bit 1 no engine blit, bit 3 no program copy; non-zero: cube companions
    kOptWordStaging = 42,  // bit 1 staging copies on the CPU, bit 2 also for several planes and no engine blit
};

// The surface key table's entries: key, flags, class word.
struct RsSurfaceKey {
    MUINT32 uiKey;
    MUINT32 uiFlags;
    MUINT32 uiValue;
};

class RsDevice : public MObject {
public:
    virtual ~RsDevice();
    virtual MUINT32 SetCurrentContext(void* pvContext) = 0;
    virtual MUINT64 GetReservedValue() { return 0; }
    virtual MBOOL IsGLSide() = 0;
    virtual CommandStreamBase* GetMainEngine() = 0;
    virtual RsTexture* CreateTexture(MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiDepth, MUINT32 uiLevels,
                                     MUINT32 uiFormatId, MUINT32 uiPool) = 0;
    // An RsBuffer, or for pool 5 an RsBufferView.
    virtual RsObject* CreateBuffer(MUINT32 uiBytes, MUINT32 uiPool) = 0;
    virtual RsDwordBuffer* CreateEngineBuffer(MUINT32 uiBytes, MUINT32 uiPool) = 0;
    virtual RsDwordBuffer* CreateDwordBuffer(MUINT32 uiBytes, MUINT32 uiPool) = 0;
    virtual RsPlanarSurface* CreatePlanarSurface(MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiIgnored,
                                                 MUINT32 uiFormatId, MUINT32 uiPool) = 0;
    virtual Zor::RsZBuffer* CreateZBuffer(MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiIgnored, MUINT32 uiFormatId,
                                          MUINT32 uiPool) = 0;
    virtual RsStreamBuffer* CreateStreamBuffer(MUINT32 uiBytes, MUINT32 uiPool) = 0;
    // For pool 6 the side's space-3 resource, else a buffer of 16-byte elements.
    virtual RsObject* CreateVec4Store(MUINT32 uiBytes, MUINT32 uiPool) = 0;
    virtual RsSpace5Resource* CreateSpace5Resource(MUINT32 uiIgnored, MUINT32 uiPool) = 0;
    virtual RsSpace4Resource* CreateSpace4Resource(MUINT32 uiIgnored, MUINT32 uiPool) = 0;
    virtual RsRawBuffer* CreateRawBuffer(MUINT32 uiBytes, MUINT32 uiPool) = 0;
    virtual Zor::RsFragPtrsBuffer* CreateFragPtrsBuffer(MUINT32 uiBytes, MUINT32 uiPool) = 0;
    virtual RsSpace6Resource* CreateSpace6Resource(MUINT32 uiIgnored, MUINT32 uiPool) = 0;
    virtual void* GetDeviceValue() = 0;
    // Four optional operations with shared defaults.
    virtual void OptionalNothing() {}
    virtual MUINT32* OptionalClear(void*, MUINT32* puiOut) {
        if (puiOut != nullptr) *puiOut = 0;
        return puiOut;
    }
    virtual MUINT32 OptionalZero() { return 0; }
    virtual void OptionalNothing2() {}
};

// The device's ring of transient upload buffers (the data of buffer views
// is copied into it before use).
class RsEngine final : public IRsEngine {
public:
    // Buffers taken since the last acquisition searched this often for an
    // idle one, a flush between searches, before writes go to the fallback.
    static constexpr MUINT32 kMaxAcquirePasses = 64;

    RsEngine() = default;
    ~RsEngine() override;

    MBOOL Init(RsDeviceBase* poDevice, MUINT32 uiBufferSize, MUINT32 uiBufferCount);
    void GetCurrentAddress(SurfaceAddress* poOut) override;
    MBOOL HasPending() override { return m_oPending.IsEmpty() ? MFALSE : MTRUE; }
    MBOOL IsBacklogged() override { return m_oPending.Size() > m_uiBufferCount / 3 ? MTRUE : MFALSE; }
    MBOOL RetirePending() override;
    IRsObject* GetCurrentBuffer() override;
    MUINT8* NextBuffer() override;
    MBOOL Release();

    // The current buffer and its write position, for the buffer views.
    RsStreamBuffer* CurrentBuffer() const { return m_poCurrent; }
    MUINT8*& WritePosition() { return m_pbWrite; }
    MUINT8* BufferEnd() const { return m_pbEnd; }
    MUINT32 BufferSize() const { return m_uiBufferSize; }
    MUINT32 BufferCount() const { return m_uiBufferCount; }
    RsStreamBuffer* Buffer(MUINT32 i) const { return i < m_uiBufferCount ? m_ppoBuffers[i] : nullptr; }
    MUINT32 PendingCount() const { return m_oPending.Size(); }
    MBOOL InFallback() const { return m_bFallback; }

private:
    RsStreamBuffer* AcquireBuffer();
    void TakeBufferAddress();

    MUINT8* m_pbWrite = nullptr;
    MUINT8* m_pbStart = nullptr;
    MUINT8* m_pbEnd = nullptr;
    MUINT32 m_uiBufferSize = 0;
    RsStateEmitter* m_poFlusher = nullptr;
    MUINT8* m_pbMapped = nullptr;
    SurfaceAddress m_oCurrentAddress = kDefaultSurfaceAddress;
    MUINT32 m_uiBufferCount = 0;
    RsStreamBuffer** m_ppoBuffers = nullptr;
    RsStreamBuffer* m_poCurrent = nullptr;
    PtrVector m_oPending;
    MBOOL m_bFallback = 0;
    MUINT8* m_pbFallback = nullptr;
};

class RsDeviceBase : public IRsCommandBufferMaker {
public:
    RsDeviceBase();
    virtual ~RsDeviceBase();
    RsDeviceBase(const RsDeviceBase&) = delete;
    RsDeviceBase& operator=(const RsDeviceBase&) = delete;

    MBOOL Init(IServices* poServices, RsDeviceOptions* poOptions, MUINT32 uiEngineCount, MUINT32 uiFourthWord,
               MUINT32 uiMemConfig, MUINT32 uiBlitCompanion);
    MBOOL Shutdown();

    // Forwards to the services' Allocate; the read-back flag is dropped.
    virtual MResult AllocateVideoMemory(void* pvDescImage, MUINT32 uiBytes, MHANDLE* phResource, MUINT32 uiCount,
                                        IServices::AllocationInfo* poInfo, MUINT32 uiReadBack, MHANDLE* phValue);
    // 0: no deferral, the caller frees at once.
    virtual MUINT32 DeferDeallocation(MHANDLE hAllocation);

    CommandStreamBase* GetMainEngine() const;
    // The current writer as the device's writers are made.
    StreamWriterSubclass* GetMainWriter() const { return static_cast<StreamWriterSubclass*>(GetMainEngine()); }
    MUINT32 GetCurrentEngineIndex() const;
    MUINT64 GetCurrentDmaTag() const;
    void LookupSurfaceKey(RsSurfaceKey* poRecord) const;
    MBOOL SetSurfaceKeyTable(const RsSurfaceKey* poTable, MUINT32 uiCount);
    RsSurface* CreateSurface(MUINT32 uiKind, MUINT32 uiFormatId, MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiDepth,
                             MUINT32 uiLevels, const RsSurfaceMemory* poMemory);
    MBOOL FenceRelease(MUINT32 bDefer, MHANDLE* phHandles, MUINT32 uiCount);
    MBOOL DrainDeferredReleases();

    // IRsCommandBufferMaker: the device-owned command buffers are stream buffers.
    IServices* GetServices() override { return m_poServices; }
    IRsCommandBuffer* CreateCommandBuffer(MUINT32 uiBytes, MUINT32 uiWord0, MUINT32 uiWord1) override;
    void DestroyCommandBuffer(IRsCommandBuffer* poBuffer) override;

    // What the resources and the surface code read.
    MBOOL IsInitialised() const { return m_bInitialised; }
    RsDeviceOptions* Options() const { return m_poOptions; }
    MUINT32 OptionWord(MUINT32 n) const { return m_poOptions != nullptr ? m_poOptions->Word(n) : 0; }
    MUINT32 EngineCount() const { return m_uiEngineCount; }
    MUINT32 FourthWord() const { return m_uiFourthWord; }
    MUINT32 MemConfig() const { return m_uiMemConfig; }
    RsStateEmitter* Emitter() const { return m_poEmitter; }
    RsEngine* UploadRing() const { return m_poUploadRing; }
    EngineContextGroup* WriterSet() const { return m_poWriterSet; }
    // The five built-in programs in their order: blit, colour, depth A,
    // depth B, sub-surface.
    BuiltinProgram& Program(MUINT32 i) {
        BuiltinProgram* const programs[BuiltinProgram::kPrograms] = {
            &m_oBlitProgram, &m_oColorProgram, &m_oDepthProgramA, &m_oDepthProgramB, &m_oSubSurfaceProgram};
        return *programs[i < BuiltinProgram::kPrograms ? i : 0];
    }
    BuiltinColorProgram& ColorProgram() { return m_oColorProgram; }
    BuiltinSubSurfaceProgram& SubSurfaceProgram() { return m_oSubSurfaceProgram; }
    // The record of the one-off engine operations: the first program's.
    HwStateRecordWithParts& ScratchState() { return Program(0).State(); }
    RsTexture* ConstantTexture() const { return m_poConstantTexture; }
    RsSurface* StatusSurface() const { return m_poStatusSurface; }
    void* BlitCompanion() const { return nullptr; }
    // The present-time scaled copy, made when Init's last argument is not 0.
    ScaledCopy* GetScaledCopy() const { return m_poScaledCopy; }
    MUINT32 DeferredCount() const { return m_uiDeferredCount; }
    const RsSurfaceKey* SurfaceKeyTable() const { return m_poKeyTable; }
    MUINT32 SurfaceKeyCount() const { return m_uiKeyCount; }

    // The constant texture's words (held twice).
    static constexpr MUINT32 kConstantWords[16] = {
        0x012EAA27, 0x0044803C, 0x0137A820, 0x0044803C, 0x023FA41B, 0x094D7733, 0x02499F16, 0x094D7733,
        0x03539911, 0x11556F2B, 0x045E900E, 0x11556F2B, 0x0569870B, 0x1A5E6622, 0x07737D09, 0x1A5E6622};
    static const RsSurfaceKey kKeys56[56];
    static const RsSurfaceKey kKeys70[70];

    // The standard Create operations of RsDevice, for the implementing
    // sides: the class to make is a template argument, so that a side's
    // own subclass takes the base class's place. Null on failure.
    template <class T>
    T* NewTexture(MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiDepth, MUINT32 uiLevels, MUINT32 uiFormatId,
                  MUINT32 uiPool);
    RsObject* NewBuffer(MUINT32 uiBytes, MUINT32 uiPool);
    RsDwordBuffer* NewDwordBuffer(MUINT32 uiBytes, MUINT32 uiPool);
    RsDwordBuffer* NewEngineBuffer(MUINT32 uiBytes, MUINT32 uiPool);
    template <class T = RsPlanarSurface>
    T* NewPlanarSurface(MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiFormatId, MUINT32 uiPool);
    template <class T = Zor::RsZBuffer>
    T* NewZBuffer(MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiFormatId, MUINT32 uiPool);
    template <class T = RsStreamBuffer>
    T* NewStreamBuffer(MUINT32 uiBytes, MUINT32 uiPool);
    template <class TSpace3, class TBuffer = RsStreamBuffer>
    RsObject* NewVec4Store(MUINT32 uiBytes, MUINT32 uiPool);
    RsRawBuffer* NewRawBuffer(MUINT32 uiBytes, MUINT32 uiPool);
    Zor::RsFragPtrsBuffer* NewFragPtrsBuffer(MUINT32 uiBytes, MUINT32 uiPool);
    template <class T>
    static T* NewSpaceResource(MUINT32 uiPool) {
        return uiPool == 6 ? MNew<T>() : nullptr;
    }

private:
    struct DeferredNode {
        DeferredNode* poNext;
        DeferredNode* poPrev;
        RsSurface* poFence;
    };

    RsSurface* CreateFenceSurface(MUINT32 uiCount, MHANDLE* phHandles, MUINT32 bDefer, RsResourceBase** ppoResource);
    MBOOL CreateStatusSurface();
    MBOOL CreateConstantTexture();
    MBOOL FillConstantTexture();
    void WriteFencePacket(RsSurface* poFence);
    void WaitForFence(RsSurface* poFence);
    static void FreeFence(RsSurface* poFence);
    MBOOL CreateWriters(const SurfaceAddress* poStatusAddress);
    // A stream buffer initialised from a description: 0 on success.
    template <class T>
    T* InitStreamBuffer(RsResourceDesc& roDesc);

    RsEngine* m_poUploadRing = nullptr;
    IServices* m_poServices = nullptr;
    BuiltinBlitProgram m_oBlitProgram;
    BuiltinColorProgram m_oColorProgram;
    BuiltinDepthProgramA m_oDepthProgramA;
    BuiltinDepthProgramB m_oDepthProgramB;
    BuiltinSubSurfaceProgram m_oSubSurfaceProgram;
    RsStateEmitter* m_poEmitter = nullptr;
    RsTexture* m_poConstantTexture = nullptr;
    RsResourceBase* m_poStatusResource = nullptr;
    RsSurface* m_poStatusSurface = nullptr;
    SurfaceAddress m_oStatusAddress = kDefaultSurfaceAddress;
    RsDeviceOptions* m_poOptions = nullptr;
    MUINT32 m_uiConstructorWord = 1;
    EngineContextGroup* m_poWriterSet = nullptr;
    DeferredNode m_oDeferred;
    MUINT32 m_uiDeferredCount = 0;
    MBOOL m_bInitialised = 0;
    const RsSurfaceKey* m_poKeyTable = nullptr;
    MUINT32 m_uiKeyCount = 0;
    MUINT32 m_uiEngineCount = 0;
    MUINT32 m_uiFourthWord = 0;
    MUINT32 m_uiMemConfig = 0;
    ScaledCopy* m_poScaledCopy = nullptr;
};
