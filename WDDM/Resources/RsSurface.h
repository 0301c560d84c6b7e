// A surface: the render core's view of one stored image, a 2-D or 3-D array
// of pixels of one format, in video memory through an allocation or in
// memory the caller supplies. It answers its geometry, turns a location
// selector into an address and register words for the command stream, maps
// itself for the CPU, brackets engine use, owns the planes of a multi-plane
// format, and copies and fills, each through a chain of strategies: the
// engine first, the CPU last.
#pragma once

#include "WDDM/Resources/RsAllocBackend.h"
#include "WDDM/Resources/RsFormats.h"
#include "WDDM/Resources/RsResource.h"
#include "WDDM/Interface/RsSurfaceAddress.h"
#include "core/runtime/PtrVector.h"

class RsDeviceBase;
class RsObject;
struct HwStateRecord;

// Copy request flags (the four flag bytes F0 to F3 of the request word).
inline constexpr MUINT32 kCopyPlaneMask = 1u << 0;  // F0 bit 0: a plane mask in uiPlaneMask
inline constexpr MUINT32 kCopyRefused0 = 1u << 1;
inline constexpr MUINT32 kCopyRop = 1u << 2;  // F0 bit 2: a raster operation in uiRop
inline constexpr MUINT32 kCopyKey = 1u << 3;  // F0 bits 3, 4: colour-key modes
inline constexpr MUINT32 kCopyKeyB = 1u << 4;
inline constexpr MUINT32 kCopyRotate = 1u << 5;  // F0 bit 5: a rotation in uiRotation
inline constexpr MUINT32 kCopyOrientFlag = 1u << 6;
inline constexpr MUINT32 kCopyMirror = 1u << 7;
inline constexpr MUINT32 kCopyClip = 1u << 8;    // F1 bit 0: the clip box
inline constexpr MUINT32 kCopyFilter = 1u << 9;  // F1 bit 1: the filter word
inline constexpr MUINT32 kCopyRefusedF1a = 1u << 10;
inline constexpr MUINT32 kCopyRefusedF1b = 1u << 11;
inline constexpr MUINT32 kCopyChain = 1u << 12;      // F1 bit 4: another source request follows
inline constexpr MUINT32 kCopyNoConvert = 1u << 13;  // F1 bit 5
inline constexpr MUINT32 kCopySelector4 = 1u << 14;  // F1 bit 6
inline constexpr MUINT32 kCopyNoWait = 1u << 15;     // F1 bit 7: no wait for the sources' pending writes
inline constexpr MUINT32 kCopyNoEngine = 1u << 16;   // F2 bit 0
inline constexpr MUINT32 kCopyDirectCpu = 1u << 17;  // F2 bit 1
inline constexpr MUINT32 kCopyRefusedF2 = 1u << 19;
inline constexpr MUINT32 kCopyRectList = 1u << 20;       // F2 bit 4
inline constexpr MUINT32 kCopyNoCpu = 1u << 21;          // F2 bit 5: no CPU copy, no stretch
inline constexpr MUINT32 kCopyStrictFormats = 1u << 22;  // F2 bit 6 with a conversion word
inline constexpr MUINT32 kCopySync = 1u << 23;           // F2 bit 7: the synchronisation packet after the blit
inline constexpr MUINT32 kCopyProcAmp = 1u << 24;        // F3 bit 0: colour controls in adProcAmp
inline constexpr MUINT32 kCopyFormatsMayDiffer = 1u << 25;
inline constexpr MUINT32 kCopyNoCpuA = 1u << 26;
inline constexpr MUINT32 kCopyNoCpuB = 1u << 27;
inline constexpr MUINT32 kCopyRefusedF3 = 1u << 29;

// One copy: source surface and box into a destination box.
struct RsCopyRequest {
    RsSurface* poSource;
    RsBox oSrc;
    RsBox oDst;
    MUINT32 uiFlags;
    MUINT32 uiPlaneMask;
    MUINT32 auiPassThrough[3];
    MUINT32 uiRop;
    MUINT32 auiKey[4];
    MUINT32 uiRotation;
    RsBox oClip;
    MUINT32 uiFilter;
    RsCopyRequest* poNext;
    MUINT32 uiRectCount;
    const MUINT32* puiRects;  // six words each: source x, y, destination x, y, width, height
    MUINT32 uiConversion;
    MUINT32 auiReserved[13];
    double adProcAmp[4];  // brightness, contrast, hue (radians), saturation (kCopyProcAmp)

    // A plain request: the boxes, no flags, the clip box (0,0,0)-(1,1,1).
    static RsCopyRequest Plain(RsSurface* poSource, const RsBox& roSrc, const RsBox& roDst);
};

// Fill request flags.
inline constexpr MUINT32 kFillMask = 1u << 0, kFillRop = 1u << 1, kFillRectList = 1u << 2;

struct RsFillRequest {
    RsBox oBox;
    MUINT32 auiValue[4];
    MUINT32 uiFlags;
    MUINT32 auiMask[4];
    MUINT32 uiRop;
    MUINT32 uiRectCount;
    const MUINT32* puiRects;  // four words each: x, y, width, height
};

class RsSurface : public MObject {
public:
    // The location each selector reads (selectors 0 to 16).
    static constexpr MUINT8 kSelectorLocation[17] = {0, 3, 5, 6, 7, 2, 9, 8, 10, 11, 12, 13, 14, 15, 16, 18, 19};
    static constexpr MUINT32 kMemoryKindAllocation = 4, kMemoryKindCaller = 1;

    struct Mapping {
        void* pvData;
        MUINT32 auiWord[2];
    };

    RsSurface();
    virtual ~RsSurface();
    RsSurface(const RsSurface&) = delete;
    RsSurface& operator=(const RsSurface&) = delete;

    virtual MUINT32 GetWidth() { return m_uiWidth; }
    virtual MUINT32 GetHeight() { return m_uiHeight; }
    virtual MUINT32 GetDepth() { return m_uiDepth; }
    virtual MUINT32 GetFormat() { return m_uiFormatId; }
    virtual MUINT32 GetFormatClass() { return m_uiFormatClass; }
    virtual MUINT32 GetBitsPerPixel() { return m_uiBitsPerPixel; }
    // The texels the surface's memory holds in each dimension: a guarded
    // surface (a texture level with a one-texel border) keeps its border
    // texels after its own, two columns and two rows more (two slices more
    // for a volume), which copies and locks of the whole surface carry too.
    MUINT32 GuardedWidth() { return GetWidth() + GuardTexels(); }
    MUINT32 GuardedHeight() { return GetHeight() + GuardTexels(); }
    MUINT32 GuardedDepth() { return GetDepth() + (IsVolumeLevel() ? GuardTexels() : 0); }
    MUINT32 GuardTexels() const;
    bool IsVolumeLevel() const;
    // Whether a lock origin lies inside the surface: an origin outside would
    // hand the caller an address past its memory.
    bool HoldsOrigin(MUINT32 x, MUINT32 y, MUINT32 z = 0) {
        return x < GetWidth() && y < GetHeight() && z < (GetDepth() != 0 ? GetDepth() : 1);
    }
    virtual MUINT32 GetLocation(MUINT32 uiSelector, SurfaceAddress* poAddress, MUINT32* puiWord1, MUINT32* puiWord2);
    virtual Zor::MmSurfDescEx* GetDescriptor() { return &m_oDesc; }
    virtual MUINT32 Lock(RsLockRequest* poRequest);
    virtual MUINT32 Unlock(RsLockRequest* poRequest);
    virtual MUINT32 Release();
    virtual void BeginEngineAccess();
    virtual void EndEngineAccess();
    virtual MUINT32 IsLocationValid(MUINT32 n);
    virtual MUINT32 IsMultiPlane() { return (m_uiFlags2 & kDesc2Planes) ? 1 : 0; }
    virtual RsSurface* GetPlane(MUINT32 i);
    virtual MUINT32 GetPlaneCount() { return m_oPlanes.IsEmpty() ? 1 : m_oPlanes.Size(); }
    virtual MUINT32 Init(RsDeviceBase* poDevice, RsResourceBase* poAllocation, const RsResourceDesc* poDesc,
                         const RsSurfaceMemory* poMemory, const Zor::SurfDescInitOpt* poMain,
                         const Zor::SurfDescInitOpt* poSecond);
    virtual MUINT32 Free();
    virtual MUINT32 Copy(RsCopyRequest* poRequest);
    virtual MUINT32 Fill(RsFillRequest* poRequest);
    // The level object this surface is the embedded surface of, or null.
    virtual RsObject* GetLevelObject() { return nullptr; }

    MUINT32 GetMemoryKind() const { return m_poAllocation != nullptr ? kMemoryKindAllocation : kMemoryKindCaller; }
    MUINT32 SetAllocationTag(MUINT32 uiLow, MUINT32 uiHigh, MUINT32 uiKind, MUINT32 uiEngine);
    MUINT64 GetAllocationTag(MUINT32 uiKind, MUINT32 uiEngine);
    MUINT32 IsAllocationPlanar() const;
    // Selects slice z of the main descriptor: locations 8 and 9 are built anew for it.
    void SelectSlice(MUINT32 uiSlice);
    // Back to the descriptor's own locations, without a slice.
    void ClearSlice();

    RsDeviceBase* Device() const { return m_poDevice; }
    RsResourceBase* Allocation() const { return m_poAllocation; }
    MUINT32 Pool() const { return m_uiPool; }
    MUINT32 Kind() const { return m_uiKind; }
    MUINT32 Flags1() const { return m_uiFlags1; }
    MUINT32 Flags2() const { return m_uiFlags2; }
    MUINT32 CompanionRequest(MUINT32 i) const { return m_auiCompanion[i & 1]; }
    void* Data() const { return m_pvData; }
    MUINT32 Pitch() const { return m_uiPitch; }
    MUINT32 Size() const { return m_uiSize; }
    const Mapping& MappingRecord() const { return m_oMapping; }
    RsAllocBackendPair& Backends() { return m_oBackends; }
    Zor::MmSurfDescEx& SecondDescriptor() { return m_oDesc2; }

    MUINT32 m_uiAccessState = 0xFFFFFFFFu;  // bit 1: the engine may have changed the surface since its CPU copy

protected:
    // Builds the planes of a multi-plane format; every plane built so far
    // is deleted again on failure.
    MBOOL BuildPlanes(const RsResourceDesc& roDesc, const RsSurfaceMemory& roMemory,
                      const Zor::SurfDescInitOpt* poPlanes);
    void DeletePlanes();
    static void ResetDescriptor(Zor::MmSurfDescEx& roDesc);
    static void RelativeToAllocation(Zor::MmSurfDescEx& roDesc, const Zor::SurfDescInitOpt& roOpt);

    RsDeviceBase* m_poDevice = nullptr;
    void* m_pvOwner = nullptr;
    MUINT32 m_uiFormatId = 0xFFFFFFFFu;
    MUINT32 m_uiFormatClass = 0;
    MUINT32 m_uiPool = 2;
    MUINT32 m_uiFlags1 = 0;
    MUINT32 m_uiFlags2 = 0;
    MUINT32 m_auiCompanion[2] = {0, 0};
    MUINT32 m_uiKind = 36;
    MUINT32 m_uiWord13 = 0;
    MUINT32 m_uiBitsPerPixel = 0;
    MUINT32 m_uiWidth = 0;
    MUINT32 m_uiHeight = 0;
    MUINT32 m_uiDepth = 0;
    void* m_pvData = nullptr;
    MUINT32 m_uiPitch = 0;
    MUINT32 m_uiSize = 0;
    RsResourceBase* m_poAllocation = nullptr;
    Zor::MmSurfDescEx m_oDesc;
    Mapping m_oMapping{};
    Zor::MmSurfDescEx m_oDesc2;
    Mapping m_oMapping2{};
    RsAllocBackendPair m_oBackends;
    PtrVector m_oPlanes;
};

// The surface part of the level and depth objects (no fields of its own).
class RsEmbeddedSurface : public RsSurface {};

// Orientation codes: the low three bits of byte 3 of an orientation word.
namespace RsOrientation {
constexpr MUINT32 kMask = 7u << 24;
constexpr MUINT32 Code(MUINT32 uiWord) { return (uiWord >> 24) & 7; }
// Adds an offset pair to a coordinate pair as the code turns it.
void AddOffset(MUINT32 uiWord, MUINT32 auiPair[2], const MUINT32 auiOffset[2]);
// The code of a flag, a mirror and a rotation (0-3), written into the word.
void SetCode(MUINT32* puiWord, MUINT32 uiFlag, MUINT32 uiMirror, MUINT32 uiRotation);
}  // namespace RsOrientation

// Channel masks of a FormatID (all zero for formats without them), and the
// shifts they give; the alpha shift is the answer.
void GetFormatChannelMasks(MUINT32 uiFormatId, MUINT32* puiRed, MUINT32* puiGreen, MUINT32* puiBlue, MUINT32* puiAlpha);
MUINT32 GetFormatChannelShifts(MUINT32 uiFormatId, MUINT32* puiRed, MUINT32* puiGreen, MUINT32* puiBlue,
                               MUINT32* puiAlpha);
// The index of the lowest set bit, 0 for 0 and for every odd value.
constexpr MUINT32 LowestSetBit(MUINT32 v) {
    MUINT32 n = 0;
    for (MUINT64 b = 1; b <= 0xFFFFFFFFull && !(v & b); b <<= 1) ++n;
    return v == 0 ? 0 : n;
}
static_assert(LowestSetBit(0) == 0 && LowestSetBit(1) == 0 && LowestSetBit(0xF800) == 11 &&
              LowestSetBit(0x80000000u) == 31);

// The strategies of RsSurface::Copy, in the order tried, and of Fill.
namespace RsSurfaceOps {
MUINT32 CopyMultiPlane(RsSurface* poDst, RsCopyRequest* poRequest);
MUINT32 CopyByEngine(RsSurface* poDst, RsCopyRequest* poRequest);
MUINT32 CopyStaged(RsSurface* poDst, RsCopyRequest* poRequest);
MUINT32 CanCopyByCpu(RsSurface* poDst, const RsCopyRequest* poRequest);
MUINT32 CopyByCpu(RsSurface* poDst, RsCopyRequest* poRequest);
MUINT32 CopyByCpuStretch(RsSurface* poDst, RsCopyRequest* poRequest);
MUINT32 BlitByEngine(RsSurface* poDst, RsCopyRequest* poRequest);
MUINT32 ProgramCopy(RsSurface* poDst, RsCopyRequest* poRequest);
MUINT32 CopyRectsMono(RsSurface* poDst, const MUINT32* puiRects, RsSurface* poSrc, MUINT32 uiCount, MUINT32 uiRop);
MUINT32 FillByEngine(RsSurface* poSurface, RsFillRequest* poRequest);
MUINT32 FillByProgram(RsSurface* poSurface, RsFillRequest* poRequest);
MUINT32 FillByCpu(RsSurface* poSurface, RsFillRequest* poRequest);
MUINT32 UploadRect(RsSurface* poSurface, RsResourceBase* poStaging, Zor::MmSurfDescEx* poStagingDesc, MUINT32 x,
                   MUINT32 y, MUINT32 uiWidth, MUINT32 uiHeight);
MUINT32 DownloadRect(RsSurface* poSurface, RsResourceBase* poStaging, Zor::MmSurfDescEx* poStagingDesc, MUINT32 x,
                     MUINT32 y, MUINT32 uiWidth, MUINT32 uiHeight);
// The common tail of the one-off engine operations: emit the record, wait
// for the sources' last writes, start the operation (register 0xFC), stamp
// what was read and written, and optionally the synchronisation packet.
MBOOL EmitAndStamp(RsDeviceBase* poDevice, HwStateRecord* poRecord, MUINT32 uiJoin, MUINT32 bWait, MUINT32 bSync);
// The join-engines argument of an emission writing the destination.
MUINT32 JoinFor(RsDeviceBase* poDevice, RsSurface* poDst);
}  // namespace RsSurfaceOps
