/*
 * Creates, locks and frees the video memory behind a resource. AllocateSurface picks level, tiling
 * mode and memory class, checks the size limits, sends a private data block through the device and
 * accepts the answer only if it agrees with the request. The attribute, flag and class words it
 * leaves behind steer the later calls: Lock and Unlock read them to choose flags and escapes, and
 * FreeAllocation to decide who releases the handle. DMA tags link these calls to queued work,
 * which has to be flushed before its tag can be waited for.
 */
#include "WDDM/Resources/RsResource.h"

#include <string.h>

#include "WDDM/Resources/RsAllocationData.h"
#include "WDDM/RsDevice.h"
#include "WDDM/Resources/RsFormats.h"
#include "WDDM/RsStateEmitter.h"
#include "WDDM/Resources/RsSurfLimits.h"
#include "core/runtime/LogPrintf.h"

namespace {

// Escapes of the two memory classes whose locks go through the memory manager.
constexpr MUINT32 kEscapeLockA = 4097;    // 32 bytes: {handle as 64 bits, flag, ...}; words 4 and 6 answered
constexpr MUINT32 kEscapeUnlockA = 4098;  // 12 bytes and the handle as 64 bits: {handle, flag}
constexpr MUINT32 kAnyEngine = 0xFFFFFFFFu;

// The handle travels as 64 bits at byte 0 of both records.
struct LockEscapeRecord {
    MUINT32 auiHandle[2];  // words 0-1
    MUINT32 uiFlag;        // word 2
    // The array starts at word 3, so the answered words 4 and 6 are auiWord[1] and auiWord[3].
    MUINT32 auiWord[5];    // words 3-7: words 4 and 6 come back
};
static_assert(sizeof(LockEscapeRecord) == 32);
// Holding the handle as two 32-bit words keeps the record at 12 bytes; a single 64-bit member
// would be aligned to 8 and pad it to 16.
struct UnlockEscapeRecord {
    MUINT32 auiHandle[2];
    MUINT32 uiFlag;
};
static_assert(sizeof(UnlockEscapeRecord) == 12);

// Copies the raw handle bits into either record. The assertion stops the build where a handle is
// not 64 bits wide.
template <class T>
void PutHandle(T& r, MHANDLE h) {
    static_assert(sizeof r.auiHandle == sizeof h);
    memcpy(r.auiHandle, &h, sizeof h);
}

// FormatIDs whose attribute word carries the table flag.
constexpr bool IsTableFormat(MUINT32 f) {
    switch (f) {
    case 1:
    case 7:
    case 9:
    case 10:
    case 13:
    case 15:
    case 43:
    case 54:
    case 55:
    case 68:
    case 69: return true;
    default: return false;
    }
}

// The kinds whose tiling mode is 1 whatever their level.
constexpr bool IsTiledKind(MUINT32 k) {
    // Kinds 16 and 17 are left out on purpose: SelectTilingMode decides them from the level and
    // from a descriptor flag.
    switch (k) {
    case 4:
    case 8:
    case 9:
    case 10:
    case 13:
    case 14:
    case 15:
    case 18:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 28:
    case 29:
    case 30:
    case 32: return true;
    default: return false;
    }
}

constexpr MUINT32 Bit(MUINT32 v, MUINT32 n) { return (v >> n) & 1; }

// Memory classes whose bits 15-16 mean the lock escapes.
constexpr bool IsEscapeClass(MUINT32 c) {
    const MUINT32 k = c & RsResourceBase::kClassMask;
    return k == RsResourceBase::kClassEscapeA || k == RsResourceBase::kClassEscapeB;
}

}  // namespace

// Fields not passed in are zero, apart from the first copied word, which is all ones. Callers set
// flags afterwards, as GetCubeCompanion does. The memory records are only pointed to, so they must
// outlive the use of the descriptor.
RsResourceDesc RsResourceDesc::Make(MUINT32 uiFormatId, MUINT32 uiPool, MUINT32 uiKind, RsSurfaceMemory* poMemory,
                                    MUINT32 uiMemoryCount, MUINT32 uiCount) {
    RsResourceDesc d{};
    d.uiFormatId = uiFormatId;
    d.uiPool = uiPool;
    d.poMemory = poMemory;
    d.uiMemoryCount = uiMemoryCount;
    d.uiKind = uiKind;
    d.uiCount = uiCount;
    d.auiCopied[0] = 0xFFFFFFFFu;
    return d;
}

// ---------------------------------------------------------------------------
// Selection rules

namespace RsResourceRules {

// Cube is tested before volume, so a descriptor with both gets level 1. Without the levels flag
// nothing else is looked at.
MUINT32 SelectLevel(const RsResourceDesc& d, const RsSurfaceMemory& first) {
    const MUINT32 f1 = d.uiFlags1;
    if (!(f1 & kDesc1Levels)) return 0;
    if (f1 & kDesc1Cube) return 1;
    if (f1 & kDesc1Volume) return 2;
    const MUINT32 cls = Zor::FormatIdClass(d.uiFormatId);
    const MUINT32 bits = Zor::FormatIdBitsPerElement(d.uiFormatId);
    // For 8, 16 and 32-bit elements the multiple makes the row a whole number of 8-byte units. A
    // one-row 16-bit surface of width 12 can get level 3, while width 10 leaves a remainder of 2
    // and gets 0.
    const MUINT32 multiple = bits == 8 ? 8 : bits == 16 ? 4 : 2;
    const bool oneRow = d.uiPool != 1 && first.uiHeight == 1 && (d.uiCount == 1 || d.uiCount == 0) &&
                        !(d.uiFlags2 & kDesc2Guard) && !(f1 & kDesc1Bit0) && cls != 1 && cls != 8 &&
                        first.uiWidth % multiple == 0;
    return oneRow ? 3 : 0;
}

// Pool 1 and the linear flag override the kind. A cube companion has kind 16, pool 2 and level 1,
// so it gets mode 1; only level 3 makes kind 16 linear.
MUINT32 SelectTilingMode(const RsResourceDesc& d, MUINT32 uiLevel) {
    if (d.uiPool == 1 || (d.uiFlags2 & kDesc2Linear)) return 0;
    if (IsTiledKind(d.uiKind)) return 1;
    if (d.uiKind == 17) return (d.uiFlags1 & kDesc1LinearKind17) ? 0 : 1;
    if (d.uiKind == 16) return uiLevel == 3 ? 0 : 1;
    return 0;
}

}  // namespace RsResourceRules

// ---------------------------------------------------------------------------
// Construction

RsResourceBase::RsResourceBase() : m_uiAttributes(120u | 1u << kAttrModeShift) {}

RsResourceBase::~RsResourceBase() = default;

// Engines are numbered from 1 to EngineCount inclusive. A tag above the device's current one on
// any of them means the resource is used by work that FlushIfPending still has to push out.
bool RsResourceBase::HasTagAheadOfDevice() const {
    if (m_pDevice == nullptr) return false;
    const MUINT64 current = m_pDevice->GetCurrentDmaTag();
    for (MUINT32 e = 1; e <= m_pDevice->EngineCount(); ++e)
        if (GetTag(kDmaTagBoth, e) > current) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Memory class

MUINT32 RsResourceBase::ComputeMemoryClass(const RsResourceDesc& d, MUINT32 uiPool) {
    // Tries up to three preference codes in order and takes the first key with a nonzero value as
    // the memory class. It also rewrites the segment, placement and tracking bits of m_uiFlags.
    // The kind, count, mode and level must already be set, since they form the key; a result of 0
    // makes AllocateSurface fail.
    const MUINT32 f1 = d.uiFlags1, f2 = d.uiFlags2;
    const MUINT32 mode = Mode(), level = Level();
    RsSurfaceKey entry{0, 0, 0};
    if (uiPool != 1) {
        // The value 5 ends the list. Pool 3 tries 2, then 1, and stops at the remaining 5.
        MUINT32 prefs[3] = {5, 5, 5};
        switch (uiPool) {
        case 3: prefs[0] = 2, prefs[1] = 1; break;
        case 4: prefs[0] = 3, prefs[1] = 1; break;
        case 2:
            if ((f1 & kDesc1RenderTarget) && mode == 0)
                prefs[0] = 1, prefs[1] = 3, prefs[2] = 2;
            else if (d.uiKind == 15)
                prefs[0] = 2, prefs[1] = 1, prefs[2] = 3;
            else
                prefs[0] = 1, prefs[1] = 2, prefs[2] = 3;
            break;
        default: break;
        }
        for (MUINT32 code : prefs) {
            if (code == 5) break;
            entry.uiKey = RsResourceRules::SurfaceKey(m_uiKind, mode, level, m_uiCount, code);
            m_pDevice->LookupSurfaceKey(&entry);
            if (entry.uiValue != 0) break;
        }
    }
    const MUINT32 cls = entry.uiValue;
    const MUINT32 kind = cls & kClassMask;

    // Segment preference.
    MUINT32 pref = m_uiFlags & kFlagSegmentMask;
    if (uiPool == 1 || uiPool == 4)
        pref = 3;
    else if (uiPool == 3)
        pref = 2;
    else if (uiPool == 2)
        pref = (f1 & kDesc1RenderTarget) ? 1 : entry.uiFlags & 3;
    // This rule and the next exclude each other: 0xC8 contains bit 7, which has to be clear here,
    // while the next test needs bit 7 set.
    if ((f1 & kDesc1RenderTarget) && !(f1 & 0xC8) && mode == 0 && uiPool == 2 && kind != kClassEscapeB) pref = 3;
    if ((f1 & 0x10081) == 0x81 && kind == kClassEscapeA) pref = 1;
    m_uiFlags = (m_uiFlags & ~kFlagSegmentMask) | pref;

    // Placement.
    const bool P = uiPool == 1 || (f2 & kDesc2Place8);
    if (((cls >> 2) & 3) == 1) {
        const bool R = (f1 & kDesc1RenderTarget) && !(f1 & 0xC8) && mode != 2 && mode != 3;
        // The order is a priority: a plain render target, system placement or the Place3 flag
        // forces 1, then Place4 forces 0, and otherwise bit 2 of the looked-up flags decides.
        const MUINT32 b2 = (R || P || (f2 & kDesc2Place3)) ? 1 : (f2 & kDesc2Place4) ? 0 : Bit(entry.uiFlags, 2);
        const MUINT32 b3 = (R && !P && pref != 2) ? 1 : Bit(entry.uiFlags, 3);
        m_uiFlags = (m_uiFlags & ~(kFlagPlaceBit2 | kFlagPlaceBit3)) | b2 << 2 | b3 << 3;
    }
    m_uiFlags = (m_uiFlags & ~(kFlagTagsTracked | kFlagKeyBit5 | kFlagSystem)) | (entry.uiFlags & kFlagTagsTracked) |
                (entry.uiFlags & kFlagKeyBit5) | (P ? kFlagSystem : 0);
    const bool readBack = (f1 & kDesc1ForgetCopyIn) || (f2 & kDesc2Unchecked);
    // Must follow the lines that copy the tracking bit from the looked-up entry, or the bit would
    // come back. With it cleared, IsBusy always answers 1, so a no-wait Lock of such a resource is
    // refused.
    if (readBack && kind < kClassHighest && !(f1 & kDesc1Mirrored))
        m_uiFlags &= ~(kFlagPlaceBit2 | kFlagPlaceBit3 | kFlagTagsTracked);
    m_uiFlags = (m_uiFlags & ~(1u << 8 | kFlagReadBack | 1u << 11 | 1u << 17 | 1u << 18)) | Bit(f1, 26) << 8 |
                (readBack ? kFlagReadBack : 0) | Bit(f2, 9) << 11 | Bit(f1, 14) << 17 | Bit(f1, 23) << 18;
    m_uiMemoryClass = cls;
    return cls;
}

// The hardware limits: 0 when the sizes fit (refolded when asked to).
MUINT32 RsResourceBase::CheckLimits(const RsResourceDesc& d) {
    const MUINT32 f = RegFormat();
    const MUINT32 guard = (m_uiAttributes & kAttrGuard) ? 1 : 0;
    const SurfLimit lim = LookupSurfLimit({f, Mode(), Level(), Zor::SurfTileClass(Zor::BitsPerPixel(f), f, 0), guard,
                                           m_uiWidth, m_uiHeight, m_uiDepth & 0xFFF});
    // With this flag an oversized surface is refolded to the maximum width with as many rows as
    // its pixels need. If the limits were 8192 x 8192, a 10000 x 1 surface would become 8192 x 2,
    // rounding the rows up. Depth is never folded, and the pixel count is 64 bits wide so the
    // product cannot wrap.
    if (d.uiFlags2 & kDesc2Limits) {
        if (m_uiDepth > lim.m_uiMaxDepth) return 1;
        if ((m_uiWidth > lim.m_uiMaxWidth || m_uiHeight > lim.m_uiMaxHeight) && lim.m_uiMaxWidth != 0) {
            const MUINT64 pixels = MUINT64(m_uiWidth) * m_uiHeight;
            const MUINT64 h = (pixels + lim.m_uiMaxWidth - 1) / lim.m_uiMaxWidth;
            m_uiWidth = lim.m_uiMaxWidth;
            if (h > lim.m_uiMaxHeight) return 1;
            m_uiHeight = static_cast<MUINT32>(h);
        }
        return m_uiWidth > lim.m_uiMaxWidth || m_uiHeight > lim.m_uiMaxHeight ? 1 : 0;
    }
    // Without refolding, a zero in any dimension is refused as well as a value above its limit.
    if (m_uiWidth == 0 || m_uiWidth > lim.m_uiMaxWidth) return 1;
    if (m_uiHeight == 0 || m_uiHeight > lim.m_uiMaxHeight) return 1;
    if (m_uiDepth == 0 || m_uiDepth > lim.m_uiMaxDepth) return 1;
    return 0;
}

// ---------------------------------------------------------------------------
// Allocation

MUINT32 RsResourceBase::AllocateSurface(RsDeviceBase* poDevice, const RsResourceDesc* poDesc,
                                        const RsSurfaceMemory* poSizes, MUINT32 uiPlaneCount,
                                        Zor::SurfDescInitOpt* poPlanes, MUINT32 uiPatchCount,
                                        const MUINT64* pullPatches, MUINT32 uiValue) {
    // Cleared first so that each early return leaves the resource marked as not allocated. The
    // method returns 0 on success and 1 on failure.
    m_bAllocated = 0;
    if (poDevice == nullptr || poDesc == nullptr || poSizes == nullptr || poDevice->GetServices() == nullptr) return 1;
    const RsResourceDesc& d = *poDesc;
    m_pDevice = poDevice;
    m_hAllocation = nullptr;
    // Starts as the caller's owner handle and is passed by address to the allocation call;
    // FreeAllocation can later release the whole resource through it.
    m_hResource = static_cast<MHANDLE>(d.pvOwner);

    // Attributes.
    const MUINT32 level = RsResourceRules::SelectLevel(d, *poSizes);
    // The level has to be known first, because the mode of kind 16 depends on it.
    const MUINT32 mode = RsResourceRules::SelectTilingMode(d, level);
    m_uiKind = d.uiKind;
    m_uiCount = d.uiCount != 0 ? d.uiCount : 1;
    // Has to be complete before ComputeMemoryClass, which reads the mode and level back out of
    // this word.
    m_uiAttributes = Zor::FormatIdToRegFormat(d.uiFormatId, d.uiPool == 1) | mode << kAttrModeShift |
                     level << kAttrLevelShift | ((d.uiFlags2 & kDesc2Guard) ? kAttrGuard : 0) |
                     (d.uiFormatId == 69 ? kAttrFormat69 : 0) | (IsTableFormat(d.uiFormatId) ? kAttrTableFormat : 0);
    if (d.uiWord19 != 0 && d.uiWord21 != 0) return 1;
    if (ComputeMemoryClass(d, d.uiPool) == 0) {
        LogPrintf(LOG_LEVEL_ERROR, "RsResourceBase::AllocateSurface: no memory class for kind %u, pool %u\n", d.uiKind,
                  d.uiPool);
        return 1;
    }

    m_uiFlags = (m_uiFlags & ~(1u << 12 | kFlagForeignHandle | 1u << 14 | 1u << 15 | kFlagNoWaitOnFree)) |
                (d.uiWord19 & 1) << 12 | (d.uiWord20 & 1) << 15 | (d.uiWord21 & 1) << 14 |
                (d.uiForeignHandle & 1) << 13 | (d.uiNoWaitOnFree & 1) << 16;
    // FormatIDs 70 and 71 have the same table row and plane formats as 67 and are recorded as 67
    // from here on.
    m_uiFormatId = (d.uiFormatId == 70 || d.uiFormatId == 71) ? 67 : d.uiFormatId;
    m_uiWidth = poSizes->uiWidth;
    m_uiHeight = poSizes->uiHeight;
    // A depth of 0 counts as 1; only the low 12 bits are kept.
    m_uiDepth = (poSizes->uiDepth != 0 ? poSizes->uiDepth : 1) & 0xFFF;
    m_auiSizeWords[0] = poSizes->uiDataLow;
    m_auiSizeWords[1] = poSizes->uiDataHigh;
    m_auiSizeWords[2] = poSizes->uiPitch;
    m_auiSizeWords[3] = poSizes->uiSize;
    m_uiDescWord22 = d.uiWord22;
    memcpy(m_auiCopied, d.auiCopied, sizeof m_auiCopied);
    m_uiReadBack = (d.uiFlags2 & kDesc2Unchecked) ? 1 : (d.uiFlags1 >> 11) & 1;
    m_uiReleaseNotify = (d.uiFlags2 >> 1) & 1;
    if (CheckLimits(d) != 0) {
        LogPrintf(LOG_LEVEL_ERROR, "RsResourceBase::AllocateSurface: %ux%ux%u exceeds the hardware's limits\n",
                  m_uiWidth, m_uiHeight, m_uiDepth);
        return 1;
    }
    // Such a class succeeds without a handle. Lock then fails on the null handle, and
    // FreeAllocation has nothing to release and returns 1.
    if (m_uiMemoryClass & kClassNoAllocation) {
        m_bAllocated = 1;
        return 0;
    }

    // Kinds 8, 9 and 28 carry the allocation-information flag; the private
    // data holds the flag word with it, as the answer is compared with it.
    const bool bInfo = d.uiKind == 8 || d.uiKind == 9 || d.uiKind == 28;
    m_uiFlags = bInfo ? m_uiFlags | kFlagInfo : m_uiFlags & ~kFlagInfo;

    // The private allocation data.
    const MUINT64 ullPlanes = MUINT64(uiPlaneCount) * RsAllocationData::kImageBytes;
    const MUINT64 ullPatches = MUINT64(uiPatchCount) * RsAllocationData::kPatchEntryBytes;
    // The block holds the header, the plane images and a patch section of 12 bytes plus 8 per
    // entry; kind 29 adds two more sections. Three patches make a section of 36 bytes.
    const MUINT64 ullTotal = ullPlanes + ullPatches + RsAllocationData::kHeaderBytes + 12 +
                             (d.uiKind == 29 ? RsAllocationData::kKind29BlockBytes + 32 : 0);
    const MUINT64 ullImage = sizeof(RsResourceDescImage) + MUINT64(d.uiMemoryCount) * sizeof(RsSurfaceMemory);
    // Sizes are summed in 64 bits and checked here, before they are narrowed to 32. Records
    // announced without a pointer are refused because they are copied further down.
    if (ullTotal > 0xFFFFFFFFull || ullImage > 0xFFFFFFFFull || (d.uiMemoryCount != 0 && d.poMemory == nullptr))
        return 1;
    MUINT8* pbData = static_cast<MUINT8*>(g_poAllocator->Alloc(static_cast<MUINT32>(ullTotal)));
    MUINT8* pbImage = static_cast<MUINT8*>(g_poAllocator->Alloc(static_cast<MUINT32>(ullImage)));
    if (pbData == nullptr || pbImage == nullptr) {
        g_poAllocator->Free(pbData);
        g_poAllocator->Free(pbImage);
        return 1;
    }
    memset(pbData, 0, static_cast<size_t>(ullTotal));
    RsAllocationData& a = *reinterpret_cast<RsAllocationData*>(pbData);
    memcpy(a.aucFormatGuid, RsAllocationData::kFormatGuid, sizeof a.aucFormatGuid);
    a.uiKind = m_uiKind;
    a.uiFormatId = m_uiFormatId;
    a.uiWidth = m_uiWidth;
    a.uiHeight = m_uiHeight;
    a.uiDepth = m_uiDepth;
    a.uiCount = m_uiCount;
    a.uiDescWord22 = d.uiWord22;
    a.uiAttributes = m_uiAttributes;
    a.uiFlags = m_uiFlags;
    memcpy(a.auiCopied, m_auiCopied, sizeof a.auiCopied);
    memcpy(a.auiSizeWords, m_auiSizeWords, sizeof a.auiSizeWords);
    a.uiMemoryClass = m_uiMemoryClass;
    a.uiTotalSize = static_cast<MUINT32>(ullTotal);
    a.uiImageCount = uiPlaneCount;
    a.uiImageOffset = RsAllocationData::kHeaderBytes;
    a.uiValue = uiValue;
    // When an existing allocation is opened, its first word replaces the value passed by the
    // caller.
    if (d.uiOpenExisting) {
        a.ucRequestFlags |= RsAllocationData::kOpenHandle | RsAllocationData::kKeepHandle;
        a.uiValue = d.auiExistingAllocation[0];
    }
    a.uiPatchOffset = static_cast<MUINT32>(RsAllocationData::kHeaderBytes + ullPlanes);
    MUINT32* puiPatch = reinterpret_cast<MUINT32*>(pbData + a.uiPatchOffset);
    const MUINT32 uiPatchLength = static_cast<MUINT32>(ullPatches) + 12;
    // The top bit of the length word goes on the last section: normally this one, but for kind 29
    // the 32-byte section written at b[43].
    puiPatch[0] = (d.uiKind == 29 ? 0u : 0x80000000u) | uiPatchLength;
    puiPatch[1] = 0;
    puiPatch[2] = uiPatchCount;
    // One 8-byte entry per patch value (handles are 64 bits wide here).
    for (MUINT32 i = 0; i < uiPatchCount; ++i) {
        // Without a patch array the entries are still written, as zeros, so the count and the
        // length stay in agreement.
        const MUINT64 v = pullPatches != nullptr ? pullPatches[i] : 0;
        puiPatch[3 + 2 * i] = static_cast<MUINT32>(v);
        puiPatch[4 + 2 * i] = static_cast<MUINT32>(v >> 32);
    }
    if (d.uiKind == 29) {
        // The patch length is 12 + 8n, a multiple of 4, so dividing by 4 gives the word just after
        // the section. Index 43 is byte 172 from there, so it and kKind29BlockBytes have to be
        // changed together.
        MUINT32* b = puiPatch + uiPatchLength / 4;
        b[0] = RsAllocationData::kKind29BlockBytes;
        b[1] = 1;
        b[43] = 0x80000000u | 32;
        b[44] = 2;
    }

    // The allocation information and the description as it crosses.
    IServices::AllocationInfo info{};
    info.pPrivateDriverData = pbData;
    info.uiPrivateDataSize = a.uiTotalSize;
    info.uiSizeWord = m_auiSizeWords[0];
    if (bInfo) {
        info.uiAllocationFlags = 1;
        info.uiExtraWord = m_auiCopied[2];
    }
    RsResourceDescImage& img = *reinterpret_cast<RsResourceDescImage*>(pbImage);
    // Copies eight consecutive words starting at uiFormatId, and six starting at uiWord19 below.
    // Both depend on the field order of RsResourceDesc, so inserting or moving a field there
    // shifts what is sent.
    memcpy(img.auiWord, &d.uiFormatId, 8 * sizeof(MUINT32));
    img.auiWord[10] = d.uiMemoryCount;
    img.auiWord[11] = d.uiKind;
    img.auiWord[12] = d.uiCount;
    img.auiWord[13] = d.uiWord13;
    memcpy(&img.auiWord[14], d.auiCopied, sizeof d.auiCopied);
    memcpy(&img.auiWord[19], &d.uiWord19, 6 * sizeof(MUINT32));
    memcpy(&img.auiWord[25], d.auiPassOn, sizeof d.auiPassOn);
    if (d.uiMemoryCount != 0) memcpy(pbImage + sizeof img, d.poMemory, d.uiMemoryCount * sizeof(RsSurfaceMemory));

    MHANDLE hValue = nullptr;
    const MResult r = poDevice->AllocateVideoMemory(pbImage, static_cast<MUINT32>(ullImage), &m_hResource, 1, &info,
                                                    m_uiReadBack, &hValue);
    MUINT32 uiResult = 1;
    if (r == kServicesOk && info.hAllocation != nullptr) {
        // The callback runs on the answered data before any of it is adopted or compared.
        if (d.pfnCallback != nullptr) d.pfnCallback(pbData, d.auiCallbackArgument[0], d.auiCallbackArgument[1]);
        m_hAllocation = info.hAllocation;
        m_uiBaseAddress = static_cast<MUINT32>(reinterpret_cast<uintptr_t>(hValue));
        m_uiAddressBits = info.uiLocation & 3;
        // Some kinds accept sizes, attributes or flags chosen by the memory manager. They are
        // taken over before the comparison below, which would otherwise reject the changed values.
        if (m_uiKind == 20) m_uiHeight = a.uiHeight;
        if (m_uiKind == 26 || m_uiKind == 28) {
            m_uiWidth = a.uiWidth;
            m_uiHeight = a.uiHeight;
            m_uiAttributes = a.uiAttributes;
            m_uiFlags = a.uiFlags;
            if (m_uiKind == 28) m_uiFormatId = a.uiFormatId;
        }
        // A segment preference of 1 leaves the choice open: the answered low two bits replace it,
        // so that a different segment does not count as a mismatch.
        if ((m_uiFlags & kFlagSegmentMask) == 1) m_uiFlags = (m_uiFlags & ~kFlagSegmentMask) | (a.uiFlags & 3);
        const bool same = a.uiKind == m_uiKind && a.uiWidth == m_uiWidth && a.uiHeight == m_uiHeight &&
                          a.uiDepth == m_uiDepth && a.uiCount == m_uiCount && a.uiDescWord22 == d.uiWord22 &&
                          a.uiAttributes == m_uiAttributes && a.uiFlags == m_uiFlags &&
                          memcmp(a.auiCopied, m_auiCopied, sizeof m_auiCopied) == 0 &&
                          memcmp(a.auiSizeWords, m_auiSizeWords, sizeof m_auiSizeWords) == 0;
        if (!same && !(d.uiFlags2 & kDesc2Unchecked)) {
            LogPrintf(LOG_LEVEL_ERROR, "RsResourceBase::AllocateSurface: the memory manager changed the resource\n");
        } else if (uiPlaneCount > a.uiImageCount) {
            LogPrintf(LOG_LEVEL_ERROR, "RsResourceBase::AllocateSurface: %u images asked, %u answered\n", uiPlaneCount,
                      a.uiImageCount);
        } else {
            // The answered class is adopted even if it differs from the computed one, since it is
            // not part of the comparison. Lock and Unlock then follow the answered class.
            m_uiMemoryClass = a.uiMemoryClass;
            // poPlanes must have room for uiPlaneCount images.
            if (uiPlaneCount != 0 && poPlanes != nullptr)
                memcpy(poPlanes, pbData + a.uiImageOffset, static_cast<size_t>(ullPlanes));
            uiResult = 0;
        }
        // A rejected answer still owns memory, so it is released here and a failing call leaves no
        // allocation behind.
        if (uiResult != 0) FreeAllocation(1);
    }
    g_poAllocator->Free(pbData);
    g_poAllocator->Free(pbImage);
    m_bAllocated = uiResult == 0 ? 1 : 0;
    return uiResult;
}

// ---------------------------------------------------------------------------
// Release

MUINT32 RsResourceBase::FlushIfPending() {
    // A result of 1 also covers the cases with nothing to flush; 0 means that the emitter is
    // missing or its flush failed.
    if (!m_bAllocated || m_pDevice == nullptr || !m_pDevice->IsInitialised()) return 1;
    if (!HasTagAheadOfDevice()) return 1;
    RsStateEmitter* e = m_pDevice->Emitter();
    return e != nullptr ? e->Flush(1) : 0;
}

void RsResourceBase::WaitIdle() {
    // Waits on the engine 1 tag and ignores the outcome, unlike WaitIdleForLock. A tag of 0 means
    // there is nothing to wait for. The 64-bit tag is passed in halves: 0x100000005 goes as 5 and
    // 1.
    if ((m_uiFlags & kFlagNoWaitOnFree) || m_pDevice == nullptr || m_pDevice->GetServices() == nullptr) return;
    const MUINT64 t = GetTag(kDmaTagBoth, 1);
    if (t != 0)
        m_pDevice->GetServices()->WaitForTag(static_cast<MUINT32>(t), static_cast<MUINT32>(t >> 32), kAnyEngine);
}

bool RsResourceBase::WaitIdleForLock() {
    // True means the memory may be handed out, which includes resources that opted out of waiting
    // and those without a pending tag. WaitForTag reports success as 0.
    if ((m_uiFlags & kFlagNoWaitOnFree) || m_pDevice == nullptr || m_pDevice->GetServices() == nullptr) return true;
    IServices* s = m_pDevice->GetServices();
    const MUINT64 t = GetTag(kDmaTagBoth, 1);
    if (t == 0) return true;
    const MUINT32 lo = static_cast<MUINT32>(t), hi = static_cast<MUINT32>(t >> 32);
    if (!s->IsTagPending(lo, hi, kAnyEngine)) return true;
    // Queued commands were submitted before the wait: a tag past every
    // submitted one belongs to no submission and is never passed.
    StreamWriterSubclass* w = m_pDevice->GetMainWriter();
    if (w != nullptr && t > w->GetIssuedTag()) return false;
    return s->WaitForTag(lo, hi, kAnyEngine) == 0;
}

MUINT32 RsResourceBase::FreeAllocation(MUINT32 bReleaseResource) {
    // A foreign handle is only forgotten, never deallocated, but commands that use it are still
    // flushed first.
    if (m_uiFlags & kFlagForeignHandle) {
        FlushIfPending();
        m_hAllocation = nullptr;
        m_bAllocated = 0;
        return 1;
    }
    if (m_hAllocation == nullptr) {
        m_bAllocated = 0;
        return 1;
    }
    IServices* s = m_pDevice != nullptr ? m_pDevice->GetServices() : nullptr;
    if (s == nullptr) return 0;
    if (m_uiReleaseNotify && (m_pDevice->OptionWord(kOptWordDevice) & 1)) {
        MHANDLE h = m_hAllocation;
        m_pDevice->FenceRelease(0, &h, 1);
    }
    // The flush must come before the wait, since the tag waited for may belong to commands that
    // are still queued.
    FlushIfPending();
    WaitIdle();
    MBOOL r;
    // There are three ways out: release the whole resource, hand the allocation to the device for
    // later deallocation, or free this single allocation at once. After a deferral the handle is
    // dropped here, so it is not released a second time.
    if (bReleaseResource && m_hResource != nullptr) {
        r = s->Deallocate(m_hResource);
    } else if (m_pDevice->DeferDeallocation(m_hAllocation)) {
        m_hAllocation = nullptr;
        m_bAllocated = 0;
        return 1;
    } else {
        MHANDLE h = m_hAllocation;
        r = s->Deallocate(1, &h);
    }
    // The handles are cleared only when the deallocation succeeded, while m_bAllocated is cleared
    // either way.
    if (r) {
        m_hAllocation = nullptr;
        m_hResource = nullptr;
    }
    m_bAllocated = 0;
    return r ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Busy state and locks

MUINT32 RsResourceBase::IsBusy() {
    // Without tag tracking idleness cannot be shown, so the resource counts as busy.
    if (!(m_uiFlags & kFlagTagsTracked)) return 1;
    if (HasTagAheadOfDevice()) return 1;
    IServices* s = m_pDevice != nullptr ? m_pDevice->GetServices() : nullptr;
    const MUINT64 t = GetTag(kDmaTagBoth, 1);
    if (s == nullptr || t == 0) return 0;
    return s->IsTagPending(static_cast<MUINT32>(t), static_cast<MUINT32>(t >> 32), kAnyEngine) ? 1 : 0;
}

MUINT32 RsResourceBase::Lock(RsLockRequest* poRequest, MUINT32 uiSubresource) {
    if (poRequest == nullptr || m_hAllocation == nullptr || m_pDevice == nullptr) return kLockFailed;
    IServices* s = m_pDevice->GetServices();
    const MUINT32 f = poRequest->uiFlags;
    // A quick refusal before anything is flushed: it needs both flags, no request bits above bit
    // 7, and a tag ahead of the device.
    if ((f & (kLockNoWait | kLockBusyAnyEngine)) == (kLockNoWait | kLockBusyAnyEngine) && (f >> 8) == 0 &&
        HasTagAheadOfDevice())
        return kLockBusy;
    MUINT32 uiLockFlags;
    if (!(f & kLockNoFlush)) {
        if (!FlushIfPending()) return kLockFailed;
        uiLockFlags = (f & 3) | ((f & kLockNoWait) ? 4 : 0) | 16;
    } else {
        // 28 is 16 + 8 + 4, so a lock without flushing sets 4 whether or not the caller asked not
        // to wait, and adds 8. The flushing path sets 16, plus 4 only for a no-wait request.
        uiLockFlags = (f & 3) | 28;
    }
    const MUINT32 kind = MemoryClass();
    if ((m_uiMemoryClass & kClassLock64) && kind != kClassEscapeA && kind != kClassHighest) uiLockFlags |= 64;
    if (f & kLockInner) uiSubresource |= 0x80000000u;
    if (!(f & kLockNoWait)) {
        // Needed for requests with kLockNoFlush, which skipped the flush above; waiting on a tag
        // whose commands are still queued could not succeed.
        FlushIfPending();
        // Memory the engine may still read is not handed out: a wait that
        // ends with the tag pending fails the lock.
        if (!WaitIdleForLock()) return kLockFailed;
    } else if (IsBusy()) {
        return kLockBusy;
    }
    void* pv = nullptr;
    MHANDLE h = m_hAllocation;
    const MLOCK_RESULT r = s->Lock(h, uiSubresource, pv, static_cast<IServices::LockFlags>(uiLockFlags), 0, nullptr);
    // Results 2 and 3 reach the caller unchanged, and any other value except 1 becomes
    // kLockFailed.
    if (r == 2 || r == 3) return r;
    if (r != 1) return kLockFailed;
    if (IsEscapeClass(m_uiMemoryClass)) {
        LockEscapeRecord e{};
        PutHandle(e, m_hAllocation);
        e.uiFlag = ((f & kLockInner) && !(m_uiMemoryClass & kClassLock64) && Mode() == 1) ? 1 : 0;
        if (!s->Escape(kEscapeLockA, sizeof e, &e, 0, nullptr)) {
            // The services lock has already succeeded at this point, so it is undone before the
            // failure is reported.
            MHANDLE hu = m_hAllocation;
            s->Unlock(1, &hu);
            return kLockFailed;
        }
        poRequest->pvData = pv;
        // Pitches are reported as 0 for both kinds of memory class, so the caller has to know the
        // layout from elsewhere.
        poRequest->uiPitch = 0;
        poRequest->uiSlicePitch = 0;
        poRequest->auiExtra[0] = e.auiWord[1];
        poRequest->auiExtra[1] = e.auiWord[3];
        return kLockDone;
    }
    poRequest->pvData = pv;
    poRequest->uiPitch = 0;
    poRequest->uiSlicePitch = 0;
    poRequest->auiExtra[0] = poRequest->auiExtra[1] = 0;
    return kLockDone;
}

MUINT32 RsResourceBase::Unlock() {
    if (m_hAllocation == nullptr || m_pDevice == nullptr) return 0;
    IServices* s = m_pDevice->GetServices();
    // Reverses the order of Lock: the escape goes first, then the services unlock. If the escape
    // fails, the method returns 0 without reaching the services unlock.
    if (IsEscapeClass(m_uiMemoryClass)) {
        UnlockEscapeRecord e{};
        PutHandle(e, m_hAllocation);
        e.uiFlag = (!(m_uiMemoryClass & kClassLock64) && Mode() == 1) ? 1u : 0u;
        if (!s->Escape(kEscapeUnlockA, sizeof e, &e, 0, nullptr)) return 0;
    }
    MHANDLE h = m_hAllocation;
    return s->Unlock(1, &h) ? 1 : 0;
}

MUINT32 RsResourceBase::SetPriority(MUINT32 uiPriority) {
    if (m_pDevice == nullptr || m_hAllocation == nullptr) return 0;
    MHANDLE h = m_hAllocation;
    MUINT32 p = uiPriority;
    return m_pDevice->GetServices()->SetPriority(1, &h, &p) ? 1 : 0;
}

MResult RsResourceBase::SetDisplayMode() {
    if (m_pDevice == nullptr) return kServicesRefused;
    return m_pDevice->GetServices()->SetDisplayMode(m_hAllocation, 0);
}

// Each resource takes the identity of the next and the last takes that of the first, so A, B, C
// become B, C, A. Only the handle, base address, address bits and tags move; sizes, formats and
// m_hResource stay, so the resources should be alike.
MUINT32 RsResourceBase::RotateAllocations(RsResourceBase** pp, MUINT32 n) {
    if (pp == nullptr || n < 2) return 1;
    // The allocation identity: the handle words and every tag.
    struct Identity {
        MHANDLE hAllocation;
        MUINT32 uiBase, uiBits;
        DmaTagRecord oTags;
    };
    auto take = [](RsResourceBase* r, Identity& id) {
        id.hAllocation = r->m_hAllocation;
        id.uiBase = r->m_uiBaseAddress;
        id.uiBits = r->m_uiAddressBits;
        id.oTags.CopyTagsFrom(*r);
    };
    auto give = [](RsResourceBase* r, const Identity& id) {
        r->m_hAllocation = id.hAllocation;
        r->m_uiBaseAddress = id.uiBase;
        r->m_uiAddressBits = id.uiBits;
        r->CopyTagsFrom(id.oTags);
    };
    Identity* first = MNew<Identity>();
    Identity* next = MNew<Identity>();
    if (first == nullptr || next == nullptr) {
        MDelete(first);
        MDelete(next);
        return 1;
    }
    // The first identity is saved before the loop, because the first give overwrites it and the
    // last resource still needs it.
    take(pp[0], *first);
    for (MUINT32 i = 0; i + 1 < n; ++i) {
        take(pp[i + 1], *next);
        give(pp[i], *next);
    }
    give(pp[n - 1], *first);
    MDelete(first);
    MDelete(next);
    return 1;
}
