// LinuxServices::Allocate: turns the render core's private allocation data
// into a client surface. Every image (plane, face, slice, mip level) gets a descriptor; the
// images follow one another in one allocation, and on tiled surfaces the
// smallest levels share one packed tail.
#include <string.h>

#include "Linux/lib/services/LinuxServices.h"
#include "WDDM/Resources/RsAllocationData.h"
#include "WDDM/Resources/RsFormats.h"
#include "core/runtime/LogPrintf.h"

namespace {

// The five positions of the packed tail, by tail index.
constexpr MUINT32 kTailX[] = {0, 16, 24, 16, 24};
// Read together with kTailX: slot 1 lies at (16, 0) and slot 4 at (24, 8). The static_assert below
// keeps both tables at one length, because a single index reads both.
constexpr MUINT32 kTailY[] = {0, 0, 0, 8, 8};
constexpr MUINT32 kTailSlots = sizeof kTailX / sizeof kTailX[0];
static_assert(sizeof kTailY / sizeof kTailY[0] == kTailSlots && kTailSlots == 5);

// Planes 1 and 2 of the planar formats: register format and the divisors of
// the request's width and height. Formats 70 and 71 carry the first plane's
// format and size on (format 0 here).
struct PlanarFormat {
    MUINT32 uiFormat, uiPlanes, uiChromaFormat, uiWidthDiv, uiHeightDiv;
};
// A row gives planes, then the format and divisors of the later planes: format 62 at 64x32 has a
// second plane of format 81 at 16x32. A zero third column means there is nothing to divide by, so
// the layout must test it before using the divisors.
constexpr PlanarFormat kPlanarFormats[] = {
    {60, 3, 48, 2, 2}, {61, 2, 81, 2, 2},  {62, 2, 81, 4, 1},  {63, 2, 120, 2, 2}, {64, 2, 120, 2, 2},
    {65, 2, 81, 2, 1}, {66, 2, 120, 2, 1}, {67, 2, 120, 2, 1}, {70, 2, 0, 0, 0},   {71, 2, 0, 0, 0},
};
static_assert(sizeof kPlanarFormats / sizeof kPlanarFormats[0] == 10);

// Null means a single-plane format. The layout dereferences the result only for planes after the
// first, which exist only for formats found here.
constexpr const PlanarFormat* FindPlanar(MUINT32 uiFormat) {
    for (const PlanarFormat& f : kPlanarFormats)
        if (f.uiFormat == uiFormat) return &f;
    return nullptr;
}
// Compares the table with Zor::IsPlanarFormat for formats 0 to 255, so a planar format added in
// only one of the two places stops the build.
constexpr bool PlanarTableMatchesFormats() {
    for (MUINT32 f = 0; f < 256; ++f)
        if ((FindPlanar(f) != nullptr) != Zor::IsPlanarFormat(f)) return false;
    return true;
}
static_assert(PlanarTableMatchesFormats());

constexpr MUINT32 Planes(MUINT32 uiFormat) {
    const PlanarFormat* p = FindPlanar(uiFormat);
    return p != nullptr ? p->uiPlanes : 1;
}
static_assert(Planes(60) == 3 && Planes(61) == 2 && Planes(71) == 2 && Planes(59) == 1);

// Rounds up to 4096 bytes: 1 becomes 4096, while 0 and 4096 stay as they are.
constexpr MUINT32 AlignPage(MUINT32 v) { return (v + 4095u) & ~4095u; }

// Option flag bits of the descriptor that the layout sets.
enum : MUINT32 {
    kOptBorder = 1u << 0,
    kOptLayout6 = 1u << 1,
    kOptLayout5 = 1u << 2,
    kOptPacked = 1u << 3,
    kOptFirstPacked = 1u << 4,
    kOptType14 = 1u << 6,
    kOptLastImage = 1u << 8,
};

// The memset has to come first, as it would wipe out whatever SurfaceLocation::Reset stores.
void ResetCoreDesc(Zor::MmSurfDescEx* poDesc) {
    memset(poDesc, 0, sizeof *poDesc);
    for (SurfaceLocation& l : poDesc->m_aoLocations) SurfaceLocation::Reset(&l);
}

// The byte count is a 32-bit product, so the caller must have checked that it fits. The caller
// frees the block through g_poAllocator.
Zor::MmSurfDescEx* AllocCoreDescs(MUINT32 n) {
    auto* p =
        static_cast<Zor::MmSurfDescEx*>(g_poAllocator->Alloc(n * static_cast<MUINT32>(sizeof(Zor::MmSurfDescEx))));
    if (p != nullptr)
        for (MUINT32 i = 0; i < n; ++i) ResetCoreDesc(&p[i]);
    return p;
}

}  // namespace

// A cube of 3 levels in format 61 counts 6 * 3 * 1 * 2 = 36. The product must follow the same
// rules as the loops of LayOutImages, which fails when the two disagree. A request with no levels
// also gives 0, and Allocate refuses it.
MUINT32 LinuxServices::CountImages(const RsAllocationData& r) {
    const MUINT64 faces = r.LevelKind() == RsAllocationData::kLevelCube ? 6 : 1;
    // Depth makes separate images only in mode 0. In other modes it stays a dimension of each
    // level's descriptor.
    const MUINT64 slices = (r.Mode() == 0 && r.uiDepth > 1) ? r.uiDepth : 1;
    const MUINT64 n = faces * r.uiCount * slices * Planes(r.uiFormatId);
    return n <= 0xFFFFFFFFull ? static_cast<MUINT32>(n) : 0;
}

// Walks planes, levels, slices and faces, in that nesting, and writes one descriptor per image.
// Allocate depends on this order: it takes the last descriptor as the end of the allocation and
// returns the first ones to the caller.
MBOOL LinuxServices::LayOutImages(const RsAllocationData& r, Zor::MmSurfDescEx* poDescs, MUINT32 uiCount) {
    const MUINT32 b = r.Border();
    const MUINT32 uiFaces = r.LevelKind() == RsAllocationData::kLevelCube ? 6 : 1;
    const MUINT32 uiMode = r.Mode(), uiLevelKind = r.LevelKind(), uiLevels = r.uiCount;
    const bool bSlices = uiMode == 0 && r.uiDepth > 1;
    const MUINT32 uiSlices = bSlices ? r.uiDepth : 1;
    const MUINT32 uiPlanes = Planes(r.uiFormatId);
    const PlanarFormat* poPlanar = FindPlanar(r.uiFormatId);
    const MUINT32 uiMemConfig = m_poServices->GetMemConfig();
    // Border and the two options act as factors of 0 or 1 here, so each one switches its flag on
    // or off.
    const MUINT32 uiBaseFlags = b * kOptBorder | r.Option6() * kOptLayout6 | r.Option5() * kOptLayout5 |
                                (r.uiKind == 14 ? MUINT32(kOptType14) : 0u);

    MUINT32 uiOffset = 0, uiAligned = 0, uiPacked = 0, uiTailDepth = 0, uiTailX = 0, uiTailY = 0;
    MUINT32 uiSavedOffset = 0, uiSavedAligned = 0;
    MUINT32 d = bSlices ? 1 : r.uiDepth;  // halvings carry over from one plane to the next
    MUINT32 uiFormat = r.HwFormat(), w = r.uiWidth, h = r.uiHeight;
    MUINT32 uiImage = 0;

    for (MUINT32 p = 0; p < uiPlanes; ++p) {
        if (p == 0) {
            uiFormat = r.HwFormat();
            w = r.uiWidth;
            h = r.uiHeight;
            // Offsets start over only for the first plane; later planes continue behind it in the
            // same allocation.
            uiOffset = uiAligned = 0;
        } else if (poPlanar->uiChromaFormat != 0) {
            uiFormat = poPlanar->uiChromaFormat;
            w = r.uiWidth / poPlanar->uiWidthDiv;
            h = r.uiHeight / poPlanar->uiHeightDiv;
        }  // formats 70 and 71: as the previous plane's levels left them
        for (MUINT32 l = 1; l <= uiLevels; ++l) {
            // Without a border a level is small up to 16x16 and depth 15, with a border of 1 up to
            // 13x13 and depth 13. A surface with a single level is never small.
            const bool bSmall = uiLevels > 1 && w <= 16 - 3 * b && h <= 16 - 3 * b && d <= 15 - 2 * b;
            const bool bPackedLevel = uiMode != 0 && bSmall;
            MUINT32 uiBase = p;
            for (MUINT32 s = 1; s <= uiSlices; ++s) {
                for (MUINT32 f = 1; f <= uiFaces; ++f) {
                    MUINT32 uiFlags = uiBaseFlags;
                    if (!bSmall && l == uiLevels && s == uiSlices && f == uiFaces && p == uiPlanes - 1)
                        uiFlags |= kOptLastImage;
                    MUINT32 uiTailIndex;
                    if (bPackedLevel) {
                        uiFlags |= kOptPacked;
                        // Counted on the first face only, so that the six faces of a cube level
                        // share one tail slot. Packing excludes mode 0, so there is just one slice
                        // here.
                        if (f == 1) {
                            ++uiPacked;
                            // A 64x64 chain of 7 levels packs 16, 8, 4, 2 and 1 and fills the tail
                            // exactly. An eighth level would stay at 1x1, need a sixth slot and be
                            // refused.
                            if (uiPacked > kTailSlots) {
                                LogPrintf(LOG_LEVEL_ERROR,
                                          "LinuxServices::Allocate: more than %u packed levels refused\n", kTailSlots);
                                return MFALSE;
                            }
                            if (uiPacked == 1) {
                                uiSavedOffset = uiOffset;
                                uiSavedAligned = uiAligned;
                            } else {
                                // Each further packed level goes back to where the tail began, so
                                // the levels share its memory and differ by their tail position
                                // instead of their offset.
                                uiOffset = uiSavedOffset;
                                uiAligned = uiSavedAligned;
                            }
                        }
                        if (uiPacked == 1) {
                            uiFlags |= kOptFirstPacked;
                            uiTailIndex = 0;
                            // Kept for the later levels of the tail, whose depth must not fall
                            // below it: after a first packed depth of 8, a level of depth 4 is
                            // still described with 8.
                            uiTailDepth = d;
                        } else {
                            uiTailIndex = uiPacked - 1;
                        }
                        uiTailX = kTailX[uiTailIndex];
                        uiTailY = kTailY[uiTailIndex];
                    } else {
                        uiTailIndex = (uiPacked > 1 ? uiPacked : 1) - 1;
                    }

                    // Words not assigned below stay zero. Word 4 is one of them; Allocate sets it
                    // later for system memory.
                    Zor::SurfDescInitOpt o{};
                    const MUINT32 uiDepth = (d > uiTailDepth ? d : uiTailDepth) +
                                            (uiLevelKind == RsAllocationData::kLevelVolume && b ? 2 : 0);
                    o.m_auiWord[0] = ((w + 2 * b) & 0xFFFF) | uiMode << 16 | uiLevelKind << 19 | b << 22 |
                                     r.Option5() << 23 | r.Option6() << 24 | (uiFormat & 0x7F) << 25;
                    // The top four bits count the levels still to come: 6 for the first of 7
                    // levels, 0 for the last.
                    o.m_auiWord[1] = ((h + 2 * b) & 0xFFFF) | (uiDepth & 0xFFF) << 16 | ((uiLevels - l) & 15) << 28;
                    o.m_auiWord[3] = uiOffset;
                    o.m_auiWord[5] = uiTailIndex;
                    o.m_auiWord[6] = uiTailX;
                    o.m_auiWord[7] = uiTailY;
                    o.m_auiWord[8] = uiAligned;
                    // In the first plane, face 3 of a cube gets 2, and so does slice 3 of a level
                    // that is not small.
                    o.m_auiWord[10] = uiBase + (f - 1);
                    o.m_auiWord[11] = uiFlags;
                    o.m_auiWord[12] = uiMemConfig;
                    // Keeps the write inside the caller's array even if the loops and CountImages
                    // should differ.
                    if (uiImage >= uiCount) return MFALSE;
                    Zor::MmSurfDescEx& rDesc = poDescs[uiImage++];
                    rDesc.Init(o);
                    if (!rDesc.IsInitialised()) return MFALSE;
                    // Init has worked out the size by now. Two running totals are kept, one packed
                    // and one by pages: after images of 5000 and 100 bytes they stand at 5100 and
                    // 12288.
                    uiOffset += rDesc.m_uiSize;
                    uiAligned += AlignPage(rDesc.m_uiSize);
                }
                if (!bSmall) ++uiBase;
            }
            // Halves with a floor of 1, so 5 goes to 2, 1 and 1. With separate slices d starts at
            // 1 and stays there.
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
            d = d > 1 ? d / 2 : 1;
        }
    }
    // Too few images is a failure as well, since the caller reads all uiCount descriptors.
    return uiImage == uiCount ? MTRUE : MFALSE;
}

// Checks the record, lays the images out in a temporary array, fills the client surface from it,
// then creates or opens the allocation. The temporary array is freed on each path that made it;
// the surface lives on as the handle in hAllocation.
MResult LinuxServices::Allocate(void*, MUINT32, MHANDLE&, MUINT32, AllocationInfo* poInfo, MHANDLE* phValue) {
    if (poInfo == nullptr || poInfo->pPrivateDriverData == nullptr || phValue == nullptr) return kServicesRefused;
    // Nothing is read through the reference yet. The size test comes first in the condition below,
    // so a record shorter than its header is refused before its fields are looked at.
    RsAllocationData& r = *static_cast<RsAllocationData*>(poInfo->pPrivateDriverData);
    // The record must say what it is and how long it is before anything in it is believed.
    if (poInfo->uiPrivateDataSize < RsAllocationData::kHeaderBytes || r.uiTotalSize > poInfo->uiPrivateDataSize ||
        !r.HasFormatGuid()) {
        LogPrintf(LOG_LEVEL_ERROR, "LinuxServices::Allocate: private allocation data of %u bytes refused\n",
                  poInfo->uiPrivateDataSize);
        return kServicesRefused;
    }
    // The status bytes are written in the caller's record, and they stay changed even if the
    // request is refused further down.
    r.aucStatus[0] = 4;
    r.aucStatus[1] &= 1;
    r.aucStatus[2] &= static_cast<MUINT8>(~1u);

    // Image count and descriptor bytes must fit the 32-bit allocator.
    const MUINT32 n = CountImages(r);
    // The product is taken in 64 bits because AllocCoreDescs multiplies in 32.
    if (n == 0 || MUINT64(n) * sizeof(Zor::MmSurfDescEx) > 0xFFFFFFFFull) {
        LogPrintf(LOG_LEVEL_ERROR, "LinuxServices::Allocate: request of %u levels and depth %u refused\n", r.uiCount,
                  r.uiDepth);
        return kServicesRefused;
    }
    // The images the caller gets back must lie inside its record.
    const MUINT32 uiResults = r.uiImageCount < n ? r.uiImageCount : n;
    // If the record announces 2 images and the request has 6, the first 2 are returned. If it
    // announces none, a null Images() is accepted.
    Zor::SurfDescInitOpt* poOut = r.Images();
    if (uiResults != 0 && poOut == nullptr) {
        LogPrintf(LOG_LEVEL_ERROR, "LinuxServices::Allocate: image records outside the private data\n");
        return kServicesRefused;
    }
    Zor::MmSurfDescEx* poCore = AllocCoreDescs(n);
    auto* poSurface = static_cast<ServicesSurface*>(g_poAllocator->Alloc(sizeof(ServicesSurface)));
    if (poSurface != nullptr) {
        BrdgSurface::Init(poSurface, n);
        // BrdgSurface::Init deals with the base part only, so this field is set by hand, before
        // any path can reach FreeSurface.
        poSurface->m_pvCpuMapping = nullptr;
    }
    // LayOutImages stands last so that it runs only when every block exists.
    if (poCore == nullptr || poSurface == nullptr || poSurface->m_poDescs == nullptr ||
        poSurface->m_poMainDesc == nullptr || poSurface->m_poHandle == nullptr || !LayOutImages(r, poCore, n)) {
        if (poSurface != nullptr) FreeSurface(poSurface, MFALSE);
        g_poAllocator->Free(poCore);
        return kServicesRefused;
    }

    // The client descriptors, read by the shared core at its own positions.
    for (MUINT32 i = 0; i < n; ++i) poSurface->m_poDescs[i].Init(poCore[i].Options());
    // n is at least 1 here, because a count of 0 was refused above.
    const Zor::MmSurfDescEx& rLast = poCore[n - 1];
    poSurface->m_poMainDesc->Init(rLast.Options());
    BrdgSurfaceRequest& q = poSurface->m_oRequest;
    // The end of the last image by page-aligned offsets: two images of 5000 bytes give 8192 + 5000
    // = 13192. A single image passes 0.
    q.m_uiExplicitSize = n > 1 ? rLast.Options().m_auiWord[8] + rLast.m_uiSize : 0;
    q.m_uiPool = 4;
    q.m_uiType = r.uiKind;

    const bool bOpen = (r.ucRequestFlags & RsAllocationData::kOpenHandle) != 0;
    if (n == 1 && !bOpen && r.MemoryType() == 3 && IsVirtualMachine()) {
        // The options are copied, changed and passed through Init again, so that what Init derives
        // from them follows the new memory type.
        Zor::SurfDescInitOpt o = poSurface->m_poMainDesc->Options();
        o.m_auiWord[4] = 1;  // system memory
        poSurface->m_poMainDesc->Init(o);
        q.m_uiPool = 1;
        q.m_bHasValue = poInfo->pvUserMemory != nullptr ? 1 : 0;
        q.m_uiValue = poInfo->uiUserMemoryTag;
    }
    // Read after the possible switch to system memory, so the caller sees the final type.
    poInfo->uiLocation = poSurface->m_poMainDesc->m_eMemoryType;
    // This also replaces pool 1 from the branch above, and such a surface then gets no CPU mapping
    // below.
    if (r.ucRequestFlags & RsAllocationData::kPrimary) q.m_uiPool = 5;
    if (r.ucRequestFlags & RsAllocationData::kKeepHandle) {
        q.m_bFixedOffset = 1;
        q.m_uiOffset = r.uiValue;
    }

    if (bOpen) {
        // The handle is the address of the BrdgSurface part, so code that turns it back into a
        // pointer must cast to that type first. An opened surface skips CreateSurface, and its
        // value is the one from the record.
        poInfo->hAllocation = static_cast<BrdgSurface*>(poSurface);
        *phValue = reinterpret_cast<MHANDLE>(static_cast<uintptr_t>(r.uiValue));
    } else {
        if (!m_poClient->CreateSurface(poSurface)) {
            // MFALSE because the client created nothing that would have to be destroyed.
            FreeSurface(poSurface, MFALSE);
            g_poAllocator->Free(poCore);
            return kServicesRefused;
        }
        poInfo->hAllocation = static_cast<BrdgSurface*>(poSurface);
        // Replaces any requested offset with the address the surface really got, which is also the
        // value returned to the caller.
        q.m_uiOffset = poSurface->m_poHandle->m_uiGpuAddress;
        *phValue = reinterpret_cast<MHANDLE>(static_cast<uintptr_t>(q.m_uiOffset));
        // Memory supplied by the caller needs no mapping from the services.
        if (q.m_uiPool == 1 && !q.m_bHasValue) {
            void* pv =
                m_poClient->MapMemory(poSurface->m_poHandle->m_uiApertureAddress, poSurface->m_poHandle->m_uiSize);
            if (pv == nullptr) {
                // The surface exists at the client by now, so this path must destroy it too, and
                // then clear the handle that was already handed out.
                FreeSurface(poSurface, MTRUE);
                g_poAllocator->Free(poCore);
                poInfo->hAllocation = nullptr;
                return kServicesMapFailed;
            }
            poSurface->m_pvCpuMapping = pv;
            q.m_bMapped = 1;
        }
    }

    // The caller gets the options of its images back, no more entries than
    // there are images; the memory class it asked for is granted as it is.
    for (MUINT32 i = 0; i < uiResults; ++i) memcpy(&poOut[i], &poCore[i].Options(), sizeof(Zor::SurfDescInitOpt));
    // Freed only now, because the copies above read their options from this array.
    g_poAllocator->Free(poCore);
    return kServicesOk;
}
