// The records every render-core resource is described and reached by, and
// the resource base: the part of a resource that owns one video-memory
// allocation made through the device's services, keeps the DMA tags of the
// command buffers that use it, and maps it for the CPU.
#pragma once

#include "Linux/lib/services/IServices.h"
#include "WDDM/Resources/MmSurfDesc.h"
#include "WDDM/Interface/RsDmaTag.h"
#include "core/runtime/MTypes.h"

class RsDeviceBase;

// The memory of one level or plane: extents, and for a surface in caller
// memory its data, pitch and size. 28 bytes, the data pointer as two words.
struct RsSurfaceMemory {
    MUINT32 uiWidth;
    MUINT32 uiHeight;
    MUINT32 uiDepth;
    MUINT32 uiDataLow;
    MUINT32 uiDataHigh;
    MUINT32 uiPitch;
    MUINT32 uiSize;

    static constexpr RsSurfaceMemory Default() { return RsSurfaceMemory{1, 1, 1, 0, 0, 0, 0}; }
    static RsSurfaceMemory Of(MUINT32 w, MUINT32 h, MUINT32 d) { return RsSurfaceMemory{w, h, d, 0, 0, 0, 0}; }
    void* Data() const {
        return reinterpret_cast<void*>(static_cast<uintptr_t>(MUINT64(uiDataHigh) << 32 | uiDataLow));
    }
    void SetData(const void* pv) {
        const MUINT64 v = reinterpret_cast<uintptr_t>(pv);
        uiDataLow = static_cast<MUINT32>(v);
        uiDataHigh = static_cast<MUINT32>(v >> 32);
    }
};
static_assert(sizeof(RsSurfaceMemory) == 28);

// A box of pixels: x0, y0, z0 inclusive, x1, y1, z1 exclusive.
struct RsBox {
    MINT32 x0, y0, z0, x1, y1, z1;
};
static_assert(sizeof(RsBox) == 24);

// Lock request flags.
inline constexpr MUINT32 kLockReadOnly = 1u << 0;
inline constexpr MUINT32 kLockBit1 =
    1u << 1;  // passed on to the allocation's lock (whole surface, contents not needed)
inline constexpr MUINT32 kLockNoFlush = 1u << 2;
inline constexpr MUINT32 kLockDiscard = 1u << 3;        // the current contents are not needed
inline constexpr MUINT32 kLockNoWait = 1u << 6;         // a busy allocation answers 2
inline constexpr MUINT32 kLockBusyAnyEngine = 1u << 7;  // with kLockNoWait: busy while any engine tag is pending
inline constexpr MUINT32 kLockSubRect = 1u << 9;
inline constexpr MUINT32 kLockSecondary = 1u << 11;  // the secondary back end
inline constexpr MUINT32 kLockInner = 1u << 12;      // forward to the inner back end
inline constexpr MUINT32 kLockNoCopyIn = 1u << 13;
inline constexpr MUINT32 kLockForceCopyIn = 1u << 14;

// Results of a lock.
inline constexpr MUINT32 kLockFailed = 0, kLockDone = 1, kLockBusy = 2, kLockOther = 3;

// One CPU lock: flags and box in, address, pitch and slice pitch (or size)
// out, and two further words of the allocation's answer.
struct RsLockRequest {
    MUINT32 uiFlags;
    const RsBox* poBox;  // null for the whole surface
    void* pvData;
    MUINT32 uiPitch;
    MUINT32 uiSlicePitch;
    MUINT32 auiExtra[2];
};

// Description flag word 1 (word 4) bits the resource code reads.
inline constexpr MUINT32 kDesc1Bit0 = 1u << 0;
inline constexpr MUINT32 kDesc1Bit2 = 1u << 2;
inline constexpr MUINT32 kDesc1GeneratedChain = 1u << 4;
inline constexpr MUINT32 kDesc1NoCopyInFormat = 1u << 6;  // staging and system copies skip their copy-in
inline constexpr MUINT32 kDesc1ForgetCopyIn = 1u << 11;
inline constexpr MUINT32 kDesc1Keep = 1u << 13;
inline constexpr MUINT32 kDesc1Bit14 = 1u << 14;
inline constexpr MUINT32 kDesc1Mirrored = 1u << 15;
inline constexpr MUINT32 kDesc1Levels = 1u << 16;  // with bit 17 a cube, with bit 18 a volume
inline constexpr MUINT32 kDesc1Cube = 1u << 17;
inline constexpr MUINT32 kDesc1Volume = 1u << 18;
inline constexpr MUINT32 kDesc1Bit23 = 1u << 23;
inline constexpr MUINT32 kDesc1LinearKind17 = 1u << 24;
inline constexpr MUINT32 kDesc1Bit26 = 1u << 26;
inline constexpr MUINT32 kDesc1RenderTarget = 0x1000004u;  // either bit: a render target
// Description flag word 2 (word 5) bits.
inline constexpr MUINT32 kDesc2Guard = 1u << 0;
inline constexpr MUINT32 kDesc2Unchecked = 1u << 1;  // the allocation's answer is not compared
inline constexpr MUINT32 kDesc2Linear = 1u << 2;     // force the linear layout
inline constexpr MUINT32 kDesc2Place3 = 1u << 3;
inline constexpr MUINT32 kDesc2Place4 = 1u << 4;
inline constexpr MUINT32 kDesc2Planes = 1u << 5;  // a multi-plane format held as one surface per plane
inline constexpr MUINT32 kDesc2Limits = 1u << 6;  // refold to the hardware's limits
inline constexpr MUINT32 kDesc2CallerFlag = 1u << 7;
inline constexpr MUINT32 kDesc2Place8 = 1u << 8;
inline constexpr MUINT32 kDesc2Bit9 = 1u << 9;

// What a completed allocation hands back: the private data and two words.
using RsAllocationCallback = void (*)(void* pvPrivateData, MUINT32 uiArgument1, MUINT32 uiArgument2);

// The description of a resource that the Create operations build on the
// stack and the resource code reads. Word numbers in the comments are the
// positions every part of the render core speaks of.
struct RsResourceDesc {
    MUINT32 uiFormatId;                // 0
    MUINT32 uiPool;                    // 1
    MUINT32 auiCompanion[2];           // 2, 3: companion buffer requests
    MUINT32 uiFlags1;                  // 4
    MUINT32 uiFlags2;                  // 5
    MUINT32 auiWord6[2];               // 6, 7
    RsSurfaceMemory* poMemory;         // 8: the memory records
    MUINT32 uiMemoryCount;             // 10
    MUINT32 uiKind;                    // 11: the resource kind code
    MUINT32 uiCount;                   // 12: levels (0 read as 1)
    MUINT32 uiWord13;                  // 13
    MUINT32 auiCopied[3];              // 14-16: kept by the resource
    void* pvOwner;                     // 17: the object built on it, also the initial resource handle
    MUINT32 uiOwnerWord;               // 18
    MUINT32 uiWord19;                  // 19: flag bit 12 of the resource
    MUINT32 uiWord20;                  // 20: flag bit 15
    MUINT32 uiWord21;                  // 21: flag bit 14
    MUINT32 uiWord22;                  // 22: passed to the memory manager
    MUINT32 uiForeignHandle;           // 23: the handle is another resource's (flag bit 13)
    MUINT32 uiNoWaitOnFree;            // 24: flag bit 16
    MUINT32 auiPassOn[4];              // 25-28
    MUINT32 auiCallbackArgument[2];    // 29, 30
    RsAllocationCallback pfnCallback;  // 31
    // A resource over an allocation that exists already (a screen's surface):
    // the flag and the allocation's words (its address, then a reserved
    // word). Nothing is allocated; the memory manager describes the existing
    // surface, and the release leaves it to its owner.
    MUINT32 uiOpenExisting;
    MUINT32 auiExistingAllocation[2];

    // A description of one memory record, all other words 0 and the three
    // copied words as a new resource has them.
    static RsResourceDesc Make(MUINT32 uiFormatId, MUINT32 uiPool, MUINT32 uiKind, RsSurfaceMemory* poMemory,
                               MUINT32 uiMemoryCount = 1, MUINT32 uiCount = 1);
};

// The description as it crosses to the services: 33 words (the pointer
// words 8, 17 and 29-31 cleared) followed by the memory records.
struct RsResourceDescImage {
    MUINT32 auiWord[33];
};
static_assert(sizeof(RsResourceDescImage) == 132);

class RsResourceBase : public DmaTagRecord {
public:
    // m_uiAttributes fields.
    static constexpr MUINT32 kAttrFormatMask = 0x7F;
    static constexpr MUINT32 kAttrModeShift = 7;
    static constexpr MUINT32 kAttrLevelShift = 10;
    static constexpr MUINT32 kAttrGuard = 1u << 12;
    static constexpr MUINT32 kAttrFormat69 = 1u << 13;
    static constexpr MUINT32 kAttrTableFormat = 1u << 14;
    // m_uiFlags bits.
    static constexpr MUINT32 kFlagSegmentMask = 3;
    static constexpr MUINT32 kFlagPlaceBit2 = 1u << 2;
    static constexpr MUINT32 kFlagPlaceBit3 = 1u << 3;
    static constexpr MUINT32 kFlagSystem = 1u << 4;
    static constexpr MUINT32 kFlagKeyBit5 = 1u << 5;
    static constexpr MUINT32 kFlagTagsTracked = 1u << 7;  // the busy state follows the DMA tags
    static constexpr MUINT32 kFlagReadBack = 1u << 9;
    static constexpr MUINT32 kFlagInfo = 1u << 10;  // the allocation-information flag
    static constexpr MUINT32 kFlagForeignHandle = 1u << 13;
    static constexpr MUINT32 kFlagNoWaitOnFree = 1u << 16;
    // m_uiMemoryClass fields.
    static constexpr MUINT32 kClassNoAllocation = 1u << 5;
    static constexpr MUINT32 kClassLock64 = 1u << 6;
    static constexpr MUINT32 kClassPlaneOffsetsAligned = 1u << 9;
    static constexpr MUINT32 kClassMask = 0x18000;
    static constexpr MUINT32 kClassEscapeA = 0x8000;  // locks go through escapes 4097 and 4098
    static constexpr MUINT32 kClassEscapeB = 0x10000;
    static constexpr MUINT32 kClassHighest = 0x18000;

    RsResourceBase();
    ~RsResourceBase() override;

    // 0 on success, 1 on failure (then nothing stays allocated).
    MUINT32 AllocateSurface(RsDeviceBase* poDevice, const RsResourceDesc* poDesc, const RsSurfaceMemory* poSizes,
                            MUINT32 uiPlaneCount, Zor::SurfDescInitOpt* poPlanes, MUINT32 uiPatchCount,
                            const MUINT64* pullPatches, MUINT32 uiValue);
    // 1 on success; the services' failure keeps the handle for a retry.
    MUINT32 FreeAllocation(MUINT32 bReleaseResource);
    // 0 failure, 1 locked (address in word 2), 2 busy, 3 a further services state.
    MUINT32 Lock(RsLockRequest* poRequest, MUINT32 uiSubresource);
    MUINT32 Unlock();
    MUINT32 IsBusy();
    MUINT32 FlushIfPending();
    void WaitIdle();
    // The wait of a lock: true once the engine-1 tag has passed; false, at
    // once, for a tag past every submitted one (it cannot pass), or when the
    // bounded wait ends with the tag still pending.
    bool WaitIdleForLock();
    MUINT32 SetPriority(MUINT32 uiPriority);
    MResult SetDisplayMode();
    static MUINT32 RotateAllocations(RsResourceBase** ppoResources, MUINT32 uiCount);

    MUINT32 Mode() const { return (m_uiAttributes >> kAttrModeShift) & 7; }
    MUINT32 Level() const { return (m_uiAttributes >> kAttrLevelShift) & 3; }
    MUINT32 RegFormat() const { return m_uiAttributes & kAttrFormatMask; }
    MUINT32 PlacementKind() const { return (m_uiMemoryClass >> 2) & 3; }
    MUINT32 MemoryClass() const { return m_uiMemoryClass & kClassMask; }
    // A tag of some engine lies ahead of the device's current tag: the
    // buffer in progress references the resource.
    bool HasTagAheadOfDevice() const;

    RsDeviceBase* m_pDevice = nullptr;
    MUINT32 m_bAllocated = 0;
    MUINT32 m_uiKind = 36;
    MUINT32 m_uiFormatId = 0xFFFFFFFFu;
    MUINT32 m_uiWidth = 0;
    MUINT32 m_uiHeight = 0;
    MUINT32 m_uiDepth = 1;
    MUINT32 m_uiCount = 1;
    MUINT32 m_uiDescWord22 = 0;
    MUINT32 m_uiAttributes;
    MUINT32 m_uiFlags = 1;
    MUINT32 m_auiCopied[3] = {0xFFFFFFFFu, 0, 0};
    MUINT32 m_auiSizeWords[4] = {0, 0, 0, 0};
    MUINT32 m_uiMemoryClass = 0;
    MUINT32 m_uiReadBack = 0;
    MUINT32 m_uiReleaseNotify = 0;
    MHANDLE m_hResource = nullptr;

private:
    MUINT32 ComputeMemoryClass(const RsResourceDesc& d, MUINT32 uiPool);
    MUINT32 CheckLimits(const RsResourceDesc& d);
};

namespace RsResourceRules {
// The level of a description: 0, 1 cube, 2 volume, 3 a one-row linear run.
MUINT32 SelectLevel(const RsResourceDesc& roDesc, const RsSurfaceMemory& roFirst);
// The tiling mode of a description of that level.
MUINT32 SelectTilingMode(const RsResourceDesc& roDesc, MUINT32 uiLevel);
// The key under which the device's surface key table holds the class.
constexpr MUINT32 SurfaceKey(MUINT32 uiKind, MUINT32 uiMode, MUINT32 uiLevel, MUINT32 uiCount, MUINT32 uiSegment) {
    return (uiKind & 0x3F) | (uiSegment & 3) << 6 | (uiMode & 3) << 8 | (uiLevel & 3) << 11 |
           (uiCount > 1 ? 1u << 13 : 0);
}
static_assert(SurfaceKey(16, 0, 3, 1, 1) == 0x1850 && SurfaceKey(16, 1, 0, 2, 1) == 0x2150);
}  // namespace RsResourceRules
