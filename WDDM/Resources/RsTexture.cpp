/*
 * Builds a set of surfaces from a resource descriptor, ties them to the memory behind them, and
 * routes locks, copies, fills and transfers to the right one. RsTexture::Init makes one
 * allocation, then one level object per image, and fills m_oLevels face by face; the other methods
 * index that list, so they need a successful Init first. RsPlanarSurface instead makes one
 * allocation and one sub-surface per memory record. In both classes the surfaces are released
 * before the allocations they were set up with, and the destructors free only the pointer lists,
 * so Release has to run before destruction.
 */
#include "WDDM/Resources/RsTexture.h"

#include <algorithm>
#include <string.h>

#include "WDDM/Context/RsShaderSubstitution.h"
#include "WDDM/RsDevice.h"
#include "WDDM/Resources/RsZBuffer.h"

// ---------------------------------------------------------------------------
// Planar surfaces

Zor::SurfDescInitOpt* RsPlanarSurface::NewPlaneRecords(MUINT32 n) {
    // A count of zero, or a byte size that does not fit the 32-bit size passed to Alloc, gives
    // null. The caller owns the returned block and gives it back with g_poAllocator->Free.
    if (n == 0 || MUINT64(n) * sizeof(Zor::SurfDescInitOpt) > 0xFFFFFFFFull) return nullptr;
    auto* p = static_cast<Zor::SurfDescInitOpt*>(
        g_poAllocator->Alloc(n * static_cast<MUINT32>(sizeof(Zor::SurfDescInitOpt))));
    if (p == nullptr) return nullptr;
    memset(p, 0, n * sizeof(Zor::SurfDescInitOpt));
    for (MUINT32 i = 0; i < n; ++i) {
        // These two words need their own starting values, so they are set after the memset that
        // clears the rest of the record.
        p[i].m_auiWord[12] = Zor::kMemConfigUnset;
        p[i].m_auiWord[1] = Zor::SurfDescInitOpt::PackWord1(0, 1, 0);
    }
    return p;
}

RsPlanarSurface::~RsPlanarSurface() {
    m_oSubSurfaces.FreeStorage();
    m_oAllocations.FreeStorage();
}

MUINT32 RsPlanarSurface::Sync(MUINT32 uiEvent) {
    for (MUINT32 i = 0; i < m_oSubSurfaces.Size(); ++i) static_cast<RsSubSurface*>(m_oSubSurfaces.At(i))->Sync(uiEvent);
    return 0;
}

RsSubSurface* RsPlanarSurface::GetSubSurface(MUINT32 i) {
    return i < m_oSubSurfaces.Size() ? static_cast<RsSubSurface*>(m_oSubSurfaces.At(i)) : nullptr;
}

// Undoes a partly finished Init. Sub-surfaces go first because they were initialised with a
// pointer to their allocation.
void RsPlanarSurface::CleanUp() {
    for (MUINT32 i = m_oSubSurfaces.Size(); i-- > 0;) {
        auto* s = static_cast<RsSubSurface*>(m_oSubSurfaces.At(i));
        s->Release();
        delete s;
    }
    m_oSubSurfaces.Clear();
    for (MUINT32 i = m_oAllocations.Size(); i-- > 0;) {
        auto* r = static_cast<RsResourceBase*>(m_oAllocations.At(i));
        r->FreeAllocation(1);
        delete r;
    }
    m_oAllocations.Clear();
}

// Returns 0 on success, 1 or the error of AllocateSurface otherwise. After a failure past the
// argument checks CleanUp has emptied both lists, so the caller has nothing to release.
MUINT32 RsPlanarSurface::Init(RsDeviceBase* poDevice, RsResourceDesc* poDesc) {
    if (poDevice == nullptr || poDesc == nullptr) return 1;
    const MUINT32 planes = Zor::PlaneCount(poDesc->uiFormatId);
    Zor::SurfDescInitOpt* records = NewPlaneRecords(planes);
    if (records == nullptr) return 1;
    MUINT32 result = 0;
    if (poDesc->poMemory == nullptr) result = 1;
    for (MUINT32 i = 0; result == 0 && i < poDesc->uiMemoryCount; ++i) {
        const RsSurfaceMemory* m = &poDesc->poMemory[i];
        RsResourceBase* r = nullptr;
        // Pool 1 gets no allocation: r stays null and the sub-surface is initialised without plane
        // records.
        if (poDesc->uiPool != 1) {
            r = MNew<RsResourceBase>();
            // Until Append succeeds the object belongs to this function and must be deleted here;
            // afterwards CleanUp or Release deletes it. The same rule holds for the sub-surface
            // below.
            if (r == nullptr || !m_oAllocations.Append(r)) {
                delete r;
                result = 1;
                break;
            }
            // The one records array is passed for each memory record in turn, so the sub-surface
            // has to be initialised from it in the same pass, before the next allocation uses it.
            result = r->AllocateSurface(poDevice, poDesc, m, planes, records, 0, nullptr, 0);
            if (result != 0) break;
        }
        RsSubSurface* s = MNew<RsSubSurface>();
        if (s == nullptr || !s->Init(poDevice, r, poDesc, m, r != nullptr ? records : nullptr, nullptr) ||
            !m_oSubSurfaces.Append(s)) {
            if (s != nullptr) {
                s->Release();
                delete s;
            }
            result = 1;
        }
    }
    // The plane records live only as long as this call, on success as well as on failure.
    g_poAllocator->Free(records);
    if (result != 0) CleanUp();
    return result;
}

// Returns 1 only if each sub-surface and each allocation reported success. A failure does not stop
// the loop, so both lists still end up empty.
MBOOL RsPlanarSurface::Release() {
    MUINT32 r = 1;
    for (MUINT32 i = m_oSubSurfaces.Size(); i-- > 0;) {
        auto* s = static_cast<RsSubSurface*>(m_oSubSurfaces.At(i));
        r &= s->Release();
        delete s;
        m_oSubSurfaces.EraseAt(i);
    }
    // Pending work is flushed for all allocations before the first one is freed, which is why this
    // is a separate loop.
    for (MUINT32 i = 0; i < m_oAllocations.Size(); ++i)
        static_cast<RsResourceBase*>(m_oAllocations.At(i))->FlushIfPending();
    for (MUINT32 i = m_oAllocations.Size(); i-- > 0;) {
        auto* a = static_cast<RsResourceBase*>(m_oAllocations.At(i));
        r &= a->FreeAllocation(1) & 1;
        delete a;
        m_oAllocations.EraseAt(i);
    }
    return r;
}

// ---------------------------------------------------------------------------
// Textures

namespace {

// Maps an inclusive range of FormatIDs to the low byte of the sampler word and to the code placed
// from bit 8 up.
struct SamplerRow {
    MUINT8 first, last, byte0, code;
};
// The ranges must not overlap: SamplerFormatWord ORs in each row that matches and does not stop at
// the first.
constexpr SamplerRow kSamplerRows[] = {
    {11, 11, 0x40, 2}, {12, 12, 0x80, 7}, {13, 13, 0x80, 8}, {14, 14, 0x80, 9}, {15, 15, 0x80, 10},
    {18, 18, 0x40, 4}, {51, 51, 0, 6},    {57, 57, 0x40, 3}, {59, 59, 0x40, 5}, {68, 69, 0, 1},
    {95, 95, 0, 11},   {100, 100, 0, 11}, {96, 96, 0, 12},   {101, 101, 0, 12}, {97, 97, 0, 13},
    {102, 102, 0, 13}, {98, 98, 0, 14},   {103, 103, 0, 14}, {99, 99, 0, 15},   {104, 104, 0, 15},
};

// For the largest side of an image this is the length of its full mip chain: 256 gives 9, for 256,
// 128 and so on down to 1.
constexpr MUINT32 SignificantBits(MUINT32 v) {
    MUINT32 n = 0;
    while (v != 0) {
        ++n;
        v >>= 1;
    }
    return n;
}
static_assert(SignificantBits(256) == 9 && SignificantBits(1) == 1 && SignificantBits(3) == 2 &&
              SignificantBits(0) == 0);

// Stops at 1, so the short side of a long image stays at 1 while the other side goes on halving.
constexpr MUINT32 Halve(MUINT32 v) { return v > 1 ? v / 2 : 1; }

}  // namespace

// A format without a row yields just the caller's bit 12. Format 57 with the flag set gives 0x1000
// | 0x40 | 3 << 8 = 0x1340.
MUINT32 RsTexture::SamplerFormatWord(MUINT32 uiFormatId, MUINT32 bCallerFlag) {
    MUINT32 w = bCallerFlag ? 1u << 12 : 0;
    for (const SamplerRow& r : kSamplerRows)
        if (uiFormatId >= r.first && uiFormatId <= r.last) w |= r.byte0 | MUINT32(r.code) << 8;
    return w;
}

// A texture counts as its own owner until SetOwner names another.
RsTexture::RsTexture() : m_poOwner(this) {}

RsTexture::~RsTexture() { m_oLevels.FreeStorage(); }

// Returns 0 on success. A failed Init leaves the levels appended so far, and the allocation if it
// was made, in the object; ReleaseAll is what removes them.
MUINT32 RsTexture::Init(RsDeviceBase* poDevice, const RsResourceDesc* poDesc) {
    m_poDevice = poDevice;
    if (poDevice == nullptr || poDesc == nullptr) return 1;
    // Works on a copy because uiCount is overwritten for a generated chain, while the caller's
    // descriptor must stay as it was.
    RsResourceDesc d = *poDesc;
    if (d.uiFlags1 & kDesc1Cube)
        m_uiKind = kCube, m_uiFaces = 6;
    else if (d.uiFlags1 & kDesc1Volume)
        m_uiKind = kVolume, m_uiFaces = 1;
    else
        m_uiKind = kPlain, m_uiFaces = 1;
    if (d.poMemory == nullptr) return 1;
    RsSurfaceMemory working = d.poMemory[0];
    const RsSurfaceMemory* current;
    MUINT32 total;
    if (d.uiFlags1 & kDesc1GeneratedChain) {
        // The largest side decides the number of levels: 256 x 64 gives 9, and a cube of that
        // level count needs 54 images.
        MUINT32 m = working.uiWidth > working.uiHeight ? working.uiWidth : working.uiHeight;
        if (working.uiDepth > m) m = working.uiDepth;
        m_uiLevels = SignificantBits(m);
        total = m_uiLevels * m_uiFaces;
        d.uiCount = m_uiLevels;
        m_bGenerated = 1;
        working.uiDataLow = working.uiDataHigh = 0;
        // current keeps pointing at working, so the changes made to working at the end of each
        // pass are what the next level is initialised from.
        current = &working;
    } else {
        m_uiLevels = d.uiCount;
        total = d.uiMemoryCount;
        m_bGenerated = 0;
        current = &d.poMemory[0];
    }
    Zor::SurfDescInitOpt* records = nullptr;
    RsResourceBase* allocation = nullptr;
    if (d.uiPool != 1) {
        // Format 60 takes three records per image, so a plain texture of 10 levels asks for 30.
        // The product is formed in 64 bits, so the limit of 0xFFFF is tested on the true value.
        const MUINT64 n = MUINT64(m_uiLevels) * m_uiFaces * (d.uiFormatId == 60 ? 3 : 1);
        if (n == 0 || n > 0xFFFF) return 1;
        records = RsPlanarSurface::NewPlaneRecords(static_cast<MUINT32>(n));
        if (records == nullptr) return 1;
        const MUINT32 r =
            m_oAllocation.AllocateSurface(poDevice, &d, current, static_cast<MUINT32>(n), records, 0, nullptr, 0);
        if (r != 0) {
            g_poAllocator->Free(records);
            return r;
        }
        allocation = &m_oAllocation;
        m_uiAttributeFlag = (m_oAllocation.m_uiFlags >> 10) & 1;
    } else {
        m_uiAttributeFlag = (d.uiFlags1 >> 15) & 1;
    }
    auto fail = [records] {
        g_poAllocator->Free(records);
        return 1u;
    };
    // The descriptor must supply exactly faces x levels images. Passing this test also proves that
    // m_uiLevels is not zero, which the division in the loop depends on.
    if (total != m_uiFaces * m_uiLevels || total == 0) return fail();
    m_bDepth = Zor::FormatIdClass(d.uiFormatId) == 4 ? 1 : 0;
    MUINT32 groupBase = 0;
    for (MUINT32 k = 0; k < total; ++k) {
        RsSurface* level;
        if (m_bDepth)
            level = MNew<Zor::RsZBuffer>();
        else if (d.uiFormatId == 51)
            level = MNew<RsBitmapSubSurface>();
        else
            level = MNew<RsSubSurface>();
        if (level == nullptr) return fail();
        // Images run face by face, but plane records run level by level. With 6 faces and 9
        // levels, k = 10 is face 1, level 1, and its record is 1 * 6 + 1 = 7.
        const MUINT32 face = k / m_uiLevels, lvl = k % m_uiLevels;
        MUINT32 r = lvl * m_uiFaces + face;
        const Zor::SurfDescInitOpt* main = nullptr;
        const Zor::SurfDescInitOpt* second = nullptr;
        if (records != nullptr) {
            main = &records[r];
            // A record with flag 0x10 opens a group and its index is remembered; records with flag
            // 0x08 also hand the group's first record to Init. The order of the two tests lets a
            // record with both flags refer to itself.
            if (main->Flags() & 0x10) groupBase = r;
            if (main->Flags() & 0x08) second = &records[groupBase];
        }
        // A level that failed here is not in m_oLevels, so ReleaseAll would miss it; it is freed
        // on the spot.
        if (!level->Init(poDevice, allocation, &d, current, main, second) || !m_oLevels.Append(level)) {
            level->Free();
            delete level;
            return fail();
        }
        // Leaves before the step to the next image, which would otherwise read a memory record
        // past the last one.
        if (k + 1 == total) break;
        if (m_bGenerated) {
            // After the last level of a face the sizes start again from the next face's own memory
            // record, if the descriptor has one.
            if (lvl + 1 == m_uiLevels && m_uiFaces >= 2 && face + 1 < d.uiMemoryCount) {
                working = d.poMemory[face + 1];
                working.uiDataLow = working.uiDataHigh = 0;
            } else {
                working.uiWidth = Halve(working.uiWidth);
                working.uiHeight = Halve(working.uiHeight);
                working.uiDepth = Halve(working.uiDepth);
            }
        } else {
            current = &d.poMemory[k + 1];
        }
    }
    m_uiSamplerWord = SamplerFormatWord(d.uiFormatId, (d.uiFlags2 & kDesc2CallerFlag) ? 1 : 0);
    g_poAllocator->Free(records);
    return 0;
}

// Levels go before the allocation they were initialised with, and the companion goes last. The
// result is 1 only if levels and allocation all reported success.
MBOOL RsTexture::ReleaseAll() {
    MUINT32 r = 1;
    for (MUINT32 i = m_oLevels.Size(); i-- > 0;) {
        RsSurface* s = static_cast<RsSurface*>(m_oLevels.At(i));
        r &= s->Free();
        delete s;
    }
    m_oLevels.Clear();
    if (m_oAllocation.m_bAllocated || m_oAllocation.m_hAllocation != nullptr) r &= m_oAllocation.FreeAllocation(1);
    ReleaseCompanion();
    return r;
}

MUINT32 RsTexture::Sync(MUINT32 uiEvent) {
    for (MUINT32 i = 0; i < m_oLevels.Size(); ++i) {
        RsObject* o = static_cast<RsSurface*>(m_oLevels.At(i))->GetLevelObject();
        if (o != nullptr) o->Sync(uiEvent);
    }
    // A companion copies from its owner at event 1, after its own levels were synced. Event 3 only
    // marks it for a full refresh.
    if (m_bIsCompanion) {
        if (uiEvent == 1)
            RefreshFromOwner();
        else if (uiEvent == 3)
            m_bRefreshAll = 1;
    }
    return 0;
}

// In a generated chain the index counts faces and selects level 0 of that face: with 9 levels,
// index 2 is image 18. Otherwise it counts images. The 64-bit product keeps a huge index from
// wrapping back into range.
RsObject* RsTexture::GetSubresource(MUINT32 i) {
    const MUINT64 k = m_bGenerated ? MUINT64(i) * m_uiLevels : i;
    RsSurface* s = k < m_oLevels.Size() ? static_cast<RsSurface*>(m_oLevels.At(static_cast<MUINT32>(k))) : nullptr;
    return s != nullptr ? s->GetLevelObject() : nullptr;
}

// Returns 1 with the answer filled in, 0 for a bad request, or the surface's own result when the
// lock is not done; in the last two cases the answer fields are left untouched.
MUINT32 RsTexture::Lock(RsTextureLockRequest* q) {
    if (q == nullptr) return 0;
    RsSurface* s = GetSubresourceSurface(q->uiSubresource);
    if (s == nullptr) return 0;
    const bool origin = (q->uiFlags & (kLockSubRect | 0x400)) != 0;
    if (origin && !s->HoldsOrigin(q->uiX, q->uiY, (q->uiFlags & kLockSubRect) ? 0 : q->uiZ)) return 0;
    const RsBox* box = q->poBox;
    // Negative corners are rejected before the casts to unsigned, and empty or reversed boxes fail
    // too. A depth of 0 counts as 1, so z from 0 to 1 is valid on a flat level.
    if (box != nullptr && (box->x0 < 0 || box->y0 < 0 || box->z0 < 0 || box->x0 >= box->x1 || box->y0 >= box->y1 ||
                           box->z0 >= box->z1 || MUINT32(box->x1) > s->GetWidth() ||
                           MUINT32(box->y1) > s->GetHeight() || MUINT32(box->z1) > std::max(s->GetDepth(), 1u)))
        return 0;
    RsLockRequest l{q->uiFlags, box, nullptr, 0, 0, {0, 0}};
    const MUINT32 r = s->Lock(&l);
    if (r != kLockDone) return r;
    q->pvData = l.pvData;
    q->uiRowPitch = l.uiPitch;
    q->uiSlicePitch = l.uiSlicePitch;
    if (origin && q->pvData != nullptr) {
        // In format class 1 one pitch step covers four lines, so y = 8 lies at row 2.
        const MUINT64 row = GetFormatClass() == 1 ? q->uiY / 4 : q->uiY;
        // Multiplying before dividing by 8 keeps formats below one byte per pixel right: x = 16 at
        // 1 bit is byte 2.
        MUINT64 off = row * q->uiRowPitch + MUINT64(q->uiX) * s->GetBitsPerPixel() / 8;
        if (!(q->uiFlags & kLockSubRect)) off += MUINT64(q->uiZ) * q->uiSlicePitch;
        q->pvData = static_cast<MUINT8*>(q->pvData) + off;
    }
    return 1;
}

MUINT32 RsTexture::Unlock(RsTextureLockRequest* q) {
    // A null request or an index out of range falls back to image 0.
    RsSurface* s = GetSubresourceSurface(q != nullptr ? q->uiSubresource : 0);
    if (s == nullptr) s = GetSubresourceSurface(0);
    if (s == nullptr) return 0;
    RsLockRequest l{q != nullptr ? q->uiFlags : 0, nullptr, nullptr, 0, 0, {0, 0}};
    return s->Unlock(&l) != 0 ? 1 : 0;
}

MUINT32 RsTexture::CopySubresources(RsTexture* poSource, const RsTextureCopyRequest* q) {
    if (poSource == nullptr || q == nullptr) return 0;
    // The sums are taken in 64 bits so that a large first index cannot wrap past the check. The
    // surface lookups in the loop rely on this test, as they use the pointers without checking for
    // null.
    if (MUINT64(q->uiFirstSource) + q->uiCount > poSource->SubresourceCount() ||
        MUINT64(q->uiFirstDestination) + q->uiCount > SubresourceCount())
        return 0;
    MUINT32 r = 1;
    for (MUINT32 i = 0; i < q->uiCount; ++i) {
        // The same two rectangles apply to each image and are not halved from one to the next. A
        // failed copy does not stop the loop; it only turns the result to 0.
        RsCopyRequest c{};
        c.poSource = poSource->GetSubresourceSurface(q->uiFirstSource + i);
        c.oSrc = RsBox{q->oSrc.x0, q->oSrc.y0, 0, q->oSrc.x1, q->oSrc.y1, 1};
        c.oDst = RsBox{q->oDst.x0, q->oDst.y0, 0, q->oDst.x1, q->oDst.y1, 1};
        c.uiPlaneMask = q->uiPlaneMask;
        memcpy(c.auiPassThrough, q->auiPassThrough, sizeof c.auiPassThrough);
        c.uiRop = q->uiRop;
        // Mask and raster operation are flagged only when they differ from a plain copy, which is
        // a full mask and operation 12.
        if (q->uiPlaneMask != 0xFFFFFFFFu) c.uiFlags |= kCopyPlaneMask;
        if (q->uiRop != 12) c.uiFlags |= kCopyRop;
        if (q->bRectList) {
            c.uiFlags |= kCopyRectList;
            c.uiRectCount = q->uiRectCount;
            c.puiRects = q->puiRects;
        }
        r &= GetSubresourceSurface(q->uiFirstDestination + i)->Copy(&c);
    }
    return r;
}

// The box is given for the first level of the run and halved for each one after it. Unlike
// CopySubresources, this stops at the first failure.
MUINT32 RsTexture::FillLevels(const RsTextureFillRequest* q) {
    if (q == nullptr || q->uiCount == 0 || MUINT64(q->uiFirst) + q->uiCount > SubresourceCount()) return 0;
    RsFillRequest f{};
    f.oBox = q->oBox;
    memcpy(f.auiValue, q->auiValue, sizeof f.auiValue);
    memcpy(f.auiMask, q->auiMask, sizeof f.auiMask);
    f.uiRop = q->uiRop;
    if (q->auiMask[0] != 0xFFFFFFFFu) f.uiFlags |= kFillMask;
    if (q->uiRop != 12) f.uiFlags |= kFillRop;
    // Rounds the low end down and the high end up so that the halved box still covers the same
    // area, and keeps it at least one wide: 3..10 becomes 1..5, then 0..3, 0..2 and 0..1.
    auto halve = [](MINT32& a, MINT32& b) {
        a /= 2;
        b = (b + 1) / 2;
        if (b - a < 1) b = a + 1;
    };
    for (MUINT32 i = 0; i < q->uiCount; ++i) {
        if (!GetSubresourceSurface(q->uiFirst + i)->Fill(&f)) return 0;
        halve(f.oBox.x0, f.oBox.x1);
        halve(f.oBox.y0, f.oBox.y1);
        halve(f.oBox.z0, f.oBox.z1);
    }
    return 1;
}

MUINT32 RsTexture::GenerateMipmaps(MUINT32 uiFilter) {
    if (SubresourceCount() != m_uiFaces * m_uiLevels || m_uiKind == kVolume) return 0;
    // Filters 0 and 1 share code 0, 2 becomes 1, and 3 to 5 keep their number; a filter above 5
    // also gets code 0.
    static constexpr MUINT8 kCodes[6] = {0, 0, 1, 3, 4, 5};
    const MUINT32 code = uiFilter <= 5 ? kCodes[uiFilter] : 0;
    for (MUINT32 f = 0; f < m_uiFaces; ++f) {
        // Each level is made from the one just before it, so the levels of a face must be done in
        // rising order.
        for (MUINT32 j = 1; j < m_uiLevels; ++j) {
            RsSurface* src = GetSubresourceSurface(f * m_uiLevels + j - 1);
            RsSurface* dst = GetSubresourceSurface(f * m_uiLevels + j);
            RsCopyRequest c = RsCopyRequest::Plain(
                src,
                RsBox{0, 0, 0, static_cast<MINT32>(src->GetWidth()), static_cast<MINT32>(src->GetHeight()),
                      static_cast<MINT32>(src->GetDepth())},
                RsBox{0, 0, 0, static_cast<MINT32>(dst->GetWidth()), static_cast<MINT32>(dst->GetHeight()),
                      static_cast<MINT32>(dst->GetDepth())});
            c.uiFlags |= kCopyFilter;
            c.uiFilter = code;
            // When the source's options carry flag 0x08, a tag write is emitted before the copy
            // that reads from it.
            if ((src->GetDescriptor()->Options().Flags() & 0x08) && m_poDevice->GetMainWriter() != nullptr)
                m_poDevice->GetMainWriter()->EmitTagWrite(0);
            if (!dst->Copy(&c)) return 0;
        }
    }
    return 1;
}

MUINT32 RsTexture::GetWidth() {
    RsSurface* s = GetSubresourceSurface(0);
    return s != nullptr ? s->GetWidth() : 0;
}
MUINT32 RsTexture::GetHeight() {
    RsSurface* s = GetSubresourceSurface(0);
    return s != nullptr ? s->GetHeight() : 0;
}
MUINT32 RsTexture::GetDepth() {
    RsSurface* s = GetSubresourceSurface(0);
    return s != nullptr ? s->GetDepth() : 0;
}
MUINT32 RsTexture::GetMemoryKind() {
    RsSurface* s = GetSubresourceSurface(0);
    return s != nullptr ? s->GetMemoryKind() : 0;
}
// With no levels this gives all ones rather than the 0 of the other getters, so that it falls
// outside the format ranges tested by its callers.
MUINT32 RsTexture::GetFormat() {
    RsSurface* s = GetSubresourceSurface(0);
    return s != nullptr ? s->GetFormat() : 0xFFFFFFFFu;
}
MUINT32 RsTexture::GetFormatClass() {
    RsSurface* s = GetSubresourceSurface(0);
    return s != nullptr ? s->GetFormatClass() : 0;
}

// Accepts formats 20 to 26, 29, 30 and 40, and then only for a volume or a texture with at least
// two images: format 24 with a single image gives 0.
MUINT32 RsTexture::IsFloatFilterFormat() {
    const MUINT32 f = GetFormat();
    if (f < 20 || f > 40) return 0;
    const bool table = f <= 26 || f == 29 || f == 30 || f == 40;
    return table && (m_uiKind == kVolume || SubresourceCount() >= 2) ? 1 : 0;
}

MUINT32 RsTexture::HasColourExpansion() { return IsPackedColourFormat(GetFormat()) ? 1 : 0; }

MUINT32 RsTexture::GetLocation(MUINT32 uiSelector, SurfaceAddress* poAddress, MUINT32* puiWord1, MUINT32* puiWord2) {
    RsSurface* s = GetSubresourceSurface(0);
    return s != nullptr ? s->GetLocation(uiSelector, poAddress, puiWord1, puiWord2) : 0;
}

// A missing level and a missing plane both give 0 with nothing transferred.
MUINT32 RsTexture::UploadLevel(RsResourceBase* poStaging, Zor::MmSurfDescEx* poStagingDesc, MUINT32 x, MUINT32 y,
                               MUINT32 w, MUINT32 h, MUINT32 uiLevel, MUINT32 uiPlane) {
    RsSurface* s = GetSubresourceSurface(uiLevel);
    RsSurface* p = s != nullptr ? s->GetPlane(uiPlane) : nullptr;
    return p != nullptr ? RsSurfaceOps::UploadRect(p, poStaging, poStagingDesc, x, y, w, h) : 0;
}

// Reads from image 0 only; there is no level or plane to choose as in UploadLevel.
MUINT32 RsTexture::Download(RsResourceBase* poStaging, Zor::MmSurfDescEx* poStagingDesc, MUINT32 x, MUINT32 y,
                            MUINT32 w, MUINT32 h) {
    RsSurface* s = GetSubresourceSurface(0);
    return s != nullptr ? RsSurfaceOps::DownloadRect(s, poStaging, poStagingDesc, x, y, w, h) : 0;
}
