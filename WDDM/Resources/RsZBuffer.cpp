/*
 * Manages depth surfaces together with the side data that has to agree with them. InitDepth
 * allocates the surface, may swap its format, and may attach a tile buffer, which holds one
 * depth-range word per 8 x 4 pixels, and a companion surface in the format first asked for.
 * Unlock, CopyFrom, FillDepth and Clear change depth and then bring the tile words back in step,
 * either to the full range or to the exact cleared value. A link group joins a depth buffer with a
 * sub-surface and its first buffer, and clears that cannot be done by a plain fill go through it.
 * A small fragment-pointer buffer with its own lock state follows at the end.
 */
#include "WDDM/Resources/RsZBuffer.h"

#include <math.h>
#include <string.h>

#include "WDDM/RsDevice.h"
#include "WDDM/RsStateEmitter.h"

namespace Zor {

namespace {

// The counter is raised before it is returned, so the first key is 0x80000001.
MUINT32 NextTargetKey() {
    static MUINT32 s_uiNext = 0x80000000u;
    return ++s_uiNext;
}

// A float scaled into 0..scale: clamped first, then truncated.
MUINT64 ScaleClamped(float v, double scale, MUINT64 max) {
    const double d = static_cast<double>(v) * scale;
    // Written as a negated comparison so that NaN also ends up as 0. Both ends are handled before
    // the cast because converting an out-of-range double to an integer is undefined.
    if (!(d > 0)) return 0;
    if (d >= static_cast<double>(max)) return max;
    return static_cast<MUINT64>(d);
}

constexpr bool IsDepthFormat(MUINT32 f) { return f >= 27 && f <= 42 && f != 39; }

}  // namespace

// ---------------------------------------------------------------------------
// Tile buffers

RsDepthTileBuffer::~RsDepthTileBuffer() { RsDepthTileBuffer::Release(); }

// Also runs from the destructor, so the allocation is freed only while the resource still reports
// one. The surface goes first because it was set up on that allocation.
MBOOL RsDepthTileBuffer::Release() {
    MUINT32 r = m_oSurface.Free();
    if (m_oResource.m_bAllocated || m_oResource.m_hAllocation != nullptr) r &= m_oResource.FreeAllocation(1);
    return r;
}

// Packs the low end a and the high end b of a depth range into one tile word. Formats 27, 40 and
// 41 use 16 bits for each, so 0 to 1 gives 0xFFFF0000.
MUINT32 RsDepthTileBuffer::PackRange(MUINT32 f, float a, float b) {
    if (f == 27 || f == 40 || f == 41)
        return static_cast<MUINT32>(ScaleClamped(a, 65535.0, 65535) | ScaleClamped(b, 65535.0, 65535) << 16);
    if (f == 28) {
        // Keeps 12 bits of the low end and 11 bits of the high end, which leaves bits 23 to 31
        // free for the stencil part that UpdateTilesAfterClear adds.
        const MUINT64 lo = ScaleClamped(a, 32767.0, 32767), hi = ScaleClamped(b, 32767.0, 32767);
        return static_cast<MUINT32>((lo >> 3) | (hi >> 4) << 12);
    }
    // Same layout from 24-bit depth: 0.5 for both ends scales to 8388607, which gives 2047 and
    // 1023, packed as 0x3FF7FF.
    const MUINT64 lo = ScaleClamped(a, 16777215.0, 16777215), hi = ScaleClamped(b, 16777215.0, 16777215);
    return static_cast<MUINT32>((lo >> 12) | (hi >> 13) << 12);
}

MBOOL RsDepthTileBuffer::Init(RsDeviceBase* poDevice, RsZBuffer* poDepth) {
    if (poDevice == nullptr || poDepth == nullptr || poDepth->GetFormatClass() != 4) return MFALSE;
    // Sizes are rounded up so that a partly covered tile at the edge still gets a word: 100 x 50
    // pixels need 13 x 13 words.
    RsSurfaceMemory m = RsSurfaceMemory::Of((poDepth->GetWidth() + 7) / 8, (poDepth->GetHeight() + 3) / 4, 1);
    RsResourceDesc d = RsResourceDesc::Make(49, 3, 14, &m);
    if (m_oResource.AllocateSurface(poDevice, &d, &m, 1, &m_oInitOpt, 0, nullptr, 0) != 0) return MFALSE;
    if (!m_oSurface.Init(poDevice, &m_oResource, &d, &m, &m_oInitOpt, nullptr)) return MFALSE;
    // Has to be set before Reset, which does nothing without a depth buffer to take the format
    // from.
    m_poDepth = poDepth;
    Reset();
    return MTRUE;
}

MUINT32 RsDepthTileBuffer::FillWords(MUINT32 uiValue, MUINT32 uiMask) {
    RsFillRequest f{};
    f.oBox = RsBox{0, 0, 0, static_cast<MINT32>(m_oSurface.GetWidth()), static_cast<MINT32>(m_oSurface.GetHeight()), 1};
    f.auiValue[0] = uiValue;
    // The mask is sent only when it leaves some bits alone; a full mask goes out as a plain fill.
    if (uiMask != 0xFFFFFFFFu) {
        f.uiFlags = kFillMask;
        f.auiMask[0] = uiMask;
    }
    return m_oSurface.Fill(&f);
}

// Writes the range 0 to 1, which holds for whatever the depth surface contains. The full mask also
// clears the stencil bits of the word.
MUINT32 RsDepthTileBuffer::Reset() {
    return m_poDepth != nullptr ? FillWords(PackRange(m_poDepth->GetFormat(), 0.0f, 1.0f), 0xFFFFFFFFu) : 0;
}

MUINT32 RsDepthTileBuffer::Fill(const MUINT32 w[10]) { return RsFillBoxWords(m_oSurface, w); }

MUINT32 RsDepthTileBuffer::Lock(void** ppvOut, MUINT32 bWait) { return RsLockWhole(m_oSurface, ppvOut, bWait); }

MUINT32 RsDepthTileBuffer::Unlock() {
    RsLockRequest q{};
    return m_oSurface.Unlock(&q);
}

// ---------------------------------------------------------------------------
// Depth buffers

RsZBuffer::RsZBuffer() : m_uiLinkKey(NextTargetKey()) { m_oLink.Create(); }

// The link handle comes from the constructor and Release leaves it alone, so it is dropped here.
RsZBuffer::~RsZBuffer() {
    RsZBuffer::Release();
    m_oLink.ReleaseHandle();
}

// Codes 1 and 3 open and close an engine access; other codes are ignored.
MUINT32 RsZBuffer::Sync(MUINT32 uiCode) {
    if (uiCode == 1)
        BeginEngineAccess();
    else if (uiCode == 3)
        EndEngineAccess();
    return 0;
}

// Each pointer is set to null after the delete, so this can serve a failed InitDepth and a later
// Release alike.
void RsZBuffer::DropParts() {
    if (m_poTiles != nullptr) {
        m_poTiles->Release();
        delete m_poTiles;
        m_poTiles = nullptr;
    }
    if (m_poCompanion != nullptr) {
        m_poCompanion->Release();
        delete m_poCompanion;
        m_poCompanion = nullptr;
    }
}

MBOOL RsZBuffer::Release() {
    MUINT32 r = 1;
    // The parts are released here just to collect their results, since DropParts discards them.
    // DropParts then releases them a second time, so their Release must accept being repeated.
    if (m_poTiles != nullptr) r &= m_poTiles->Release();
    if (m_poCompanion != nullptr) r &= m_poCompanion->Release();
    DropParts();
    r &= RsSurface::Free();
    if (m_oResource.m_bAllocated || m_oResource.m_hAllocation != nullptr) r &= m_oResource.FreeAllocation(1);
    return r;
}

// Returns 0 on success. On failure the tile buffer and companion are dropped, but the surface and
// allocation stay until Release.
MUINT32 RsZBuffer::InitDepth(RsDeviceBase* poDevice, RsResourceDesc* poDesc) {
    if (poDevice == nullptr || poDesc == nullptr || poDesc->poMemory == nullptr) return 1;
    RsResourceDesc d = *poDesc;
    const bool companions = (poDevice->OptionWord(kOptWordCompanions) & 1) != 0;
    const MUINT32 requested = d.uiFormatId;
    if (d.auiCompanion[0] != 0 || d.auiCompanion[1] != 0 || companions) {
        // Entry 1 of auiCompanion takes precedence over entry 0.
        m_uiPartner = d.auiCompanion[1] != 0 ? d.auiCompanion[1] : d.auiCompanion[0];
        d.uiKind = 13;
        // The surface itself is created as format 41 or 42 in place of the one asked for: requests
        // for 27, 31 and 40 become 41, others 42. The original stays in requested for the
        // companion below.
        d.uiFormatId = (requested == 31 || requested == 40 || requested == 27) ? 41 : 42;
    }
    const RsSurfaceMemory& m = d.poMemory[0];
    RsResourceBase* r = nullptr;
    if (d.uiPool != 1) {
        const MUINT32 res = m_oResource.AllocateSurface(poDevice, &d, &m, 1, &m_oInitOpt, 0, nullptr, 0);
        if (res != 0) return res;
        r = &m_oResource;
    }
    if (!RsSurface::Init(poDevice, r, &d, &m, r != nullptr ? &m_oInitOpt : nullptr, nullptr)) return 1;
    // Stored in the caller's descriptor, because d is a local copy that ends with this call.
    poDesc->pvOwner = static_cast<RsObject*>(this);
    const MUINT32 bpp = GetBitsPerPixel();
    if (bpp == 64) {
        RsFillRequest f{};
        f.oBox = RsBox{0, 0, 0, static_cast<MINT32>(GetWidth()), static_cast<MINT32>(GetHeight()), 1};
        f.auiValue[0] = f.auiValue[1] = 0xFFFFFFFFu;
        if (!Fill(&f)) return 1;
    }
    // Bits 0, 1 and 2 turn on tile buffers for 16, 32 and 64 bits per pixel: a value of 5 serves
    // 16 and 64 but not 32. This comes after the surface is initialised, as the tile buffer reads
    // its size and format.
    const MUINT32 tiles = poDevice->OptionWord(kOptWordDepthTiles) & 0xFF;
    if ((bpp == 16 && (tiles & 1)) || (bpp == 32 && (tiles & 2)) || (bpp == 64 && (tiles & 4))) {
        m_poTiles = MNew<RsDepthTileBuffer>();
        if (m_poTiles == nullptr || !m_poTiles->Init(poDevice, this)) {
            DropParts();
            return 1;
        }
    }
    // A companion is needed only where the format was replaced by the device option; a caller who
    // asked for 41 or 42 already has the format wanted.
    if (bpp == 64 && requested != 41 && requested != 42 && companions) {
        auto* c = MNew<RsZBufferCompanion>();
        m_poCompanion = c;
        if (c == nullptr || c->InitCompanion(poDevice, this, requested) != 0) {
            DropParts();
            return 1;
        }
    }
    return 0;
}

// Makes a surface of the owner's size and pool in the format the caller first asked for. Returns 0
// on success, like InitDepth.
MUINT32 RsZBufferCompanion::InitCompanion(RsDeviceBase* poDevice, RsZBuffer* poOwner, MUINT32 uiFormatId) {
    RsSurfaceMemory m = RsSurfaceMemory::Of(poOwner->GetWidth(), poOwner->GetHeight(), 1);
    RsResourceDesc d = RsResourceDesc::Make(uiFormatId, poOwner->Pool(), 13, &m);
    const MUINT32 r = m_oResource.AllocateSurface(poDevice, &d, &m, 1, &m_oInitOpt, 0, nullptr, 0);
    if (r != 0) return r;
    return RsSurface::Init(poDevice, &m_oResource, &d, &m, &m_oInitOpt, nullptr) ? 0 : 1;
}

MUINT32 RsZBuffer::Lock(RsSubLockRequest* q) { return RsLockSubRequest(*this, q); }

MUINT32 RsZBuffer::Unlock(RsSubLockRequest* q) {
    RsLockRequest l{q != nullptr ? q->uiFlags : 0, nullptr, nullptr, 0, 0, {0, 0}};
    const MUINT32 r = RsSurface::Unlock(&l);
    // The holder of the lock may have written depth, and nothing here tells which pixels, so the
    // tiles go back to the full range.
    if (r && m_poTiles != nullptr) m_poTiles->Reset();
    return r;
}

MUINT32 RsZBuffer::CopyFrom(RsSurface* poSource, RsCopyRequest* q) {
    if (q == nullptr) return 0;
    // Overwrites the source in the caller's request.
    q->poSource = poSource;
    const MUINT32 r = Copy(q);
    if (r && m_poTiles != nullptr) m_poTiles->Reset();
    return r;
}

// The first of the four masks is the one ComputeClearValue treats as the stencil mask.
MUINT32 RsZBuffer::FirstChannelMask() {
    MUINT32 r, g, b, a;
    GetFormatChannelMasks(m_uiFormatId, &r, &g, &b, &a);
    return r;
}

MUINT32 RsZBuffer::GetTileBufferAddress(SurfaceAddress* poOut, MUINT32* puiWord) {
    // Without tiles both outputs still get defined default values, and the result is 0.
    if (m_poTiles == nullptr) {
        *poOut = kDefaultSurfaceAddress;
        *puiWord = kNoTileWord;
        return 0;
    }
    return m_poTiles->GetLocation(poOut, puiWord, nullptr);
}

// Turns a depth and stencil value into fill words v and write masks m. For a format that is not a
// depth format it returns 0 and leaves both untouched.
MUINT32 RsZBuffer::ComputeClearValue(MUINT32 bClearDepth, float fDepth, MUINT32 bClearStencil, MUINT32 uiStencil,
                                     MUINT32 uiWriteMask, MUINT32 v[4], MUINT32 m[5]) {
    const MUINT32 f = m_uiFormatId;
    if (!IsDepthFormat(f)) return 0;
    MUINT64 depth;
    // Scales by a full power of two and clamps at the top, so for format 27 a depth of 0.5 gives
    // 32768 and 1.0 gives 65535. PackRange scales by one less.
    if (f == 27)
        depth = ScaleClamped(fDepth, 65536.0, 65535);
    else if (f == 28)
        depth = ScaleClamped(fDepth, 32768.0, 32767);
    else if (f == 40 || f == 41)
        depth = ScaleClamped(fDepth, 4294967296.0, 0xFFFFFFFFull);
    else
        depth = ScaleClamped(fDepth, 16777216.0, 0xFFFFFF);
    MUINT32 sm, dm, b, a, ss, ds;
    GetFormatChannelMasks(f, &sm, &dm, &b, &a);
    GetFormatChannelShifts(f, &ss, &ds, &b, &a);
    // Both parts go into the value whether or not they are being cleared; the mask decides what is
    // written.
    v[0] = static_cast<MUINT32>(depth << ds) | ((uiStencil << ss) & sm);
    v[1] = v[2] = v[3] = 0;
    // Starts with all bits outside the stencil, adds the writable stencil bits, then removes depth
    // if it is kept. With sm 0xFF, ss 0 and dm 0xFFFFFF00, a stencil-only clear with write mask
    // 0x0F ends at 0x0000000F.
    MUINT32 mask = ~sm;
    if (bClearStencil) mask |= (uiWriteMask << ss) & sm;
    if (!bClearDepth) mask &= ~dm;
    m[0] = mask;
    // Formats 41 and 42 use a second word, which is written in full with the zero from v[1]; m[4]
    // is 2 for them and 1 for the others.
    m[1] = (f == 41 || f == 42) ? 0xFFFFFFFFu : 0;
    m[2] = m[3] = 0;
    m[4] = (f == 41 || f == 42) ? 2 : 1;
    return 1;
}

MUINT32 RsZBuffer::FillDepth(const MINT32 box[4], MUINT32, MUINT32, MUINT32 uiStencil, MUINT32, float fDepth) {
    RsFillRequest f{};
    MUINT32 mask[5];
    if (!ComputeClearValue(1, fDepth, 1, uiStencil, 255, f.auiValue, mask)) return 0;
    f.oBox = RsBox{box[0], box[1], 0, box[2], box[3], 1};
    const MUINT32 bpp = GetBitsPerPixel();
    // Only mask bits that exist in a pixel count: the low half at 16 bits, both words at 64.
    // Otherwise a 16-bit fill could be taken for a masked one because of its unused upper bits.
    const bool partial = bpp == 16   ? (mask[0] & 0xFFFF) != 0xFFFF
                         : bpp == 64 ? (mask[0] & mask[1]) != 0xFFFFFFFFu
                                     : mask[0] != 0xFFFFFFFFu;
    if (partial) {
        f.uiFlags = kFillMask;
        memcpy(f.auiMask, mask, sizeof f.auiMask);
    }
    // The full range is valid for old and new depth alike, so the tiles can be reset before the
    // fill and stay right even if it fails.
    if (m_poTiles != nullptr) m_poTiles->Reset();
    return Fill(&f);
}

// Assumes the depth itself has just been cleared. A clear of part of the surface may cut through
// tiles, so it falls back to the full range; a whole clear stores the exact value as both ends.
MUINT32 RsZBuffer::UpdateTilesAfterClear(const RsDepthClearRequest& q) {
    if (m_poTiles == nullptr) return 1;
    if (!CoversWhole(q.iX0, q.iY0, q.iX1, q.iY1)) return m_poTiles->Reset();
    const MUINT32 f = m_uiFormatId;
    MUINT32 v = RsDepthTileBuffer::PackRange(f, q.fDepth, q.fDepth), m = 0xFFFFFFFFu;
    if (f != 27 && f != 40 && f != 41) {
        // A depth-only clear writes bits 0 to 22 and keeps the stencil part of the tile word.
        if (q.bDepth && !q.bStencil) m = 0x7FFFFF;
        if (q.bStencil) {
            if (f == 28) {
                // Format 28 looks at one stencil bit only, and spreads it over bits 23 to 30.
                v |= (q.uiStencil & 1) ? 0xFF800000u : 0x80000000u;
                m = (q.uiStencilMask & 1) ? 0xFF800000u : 0;
            } else {
                // Bit 31 is set along with the stencil in bits 23 to 30: stencil 5 adds 0x80000000
                // | 5 << 23 = 0x82800000.
                v |= 0x80000000u | (q.uiStencil & 0xFF) << 23;
                m = 0x80000000u | (q.uiStencilMask & 0xFF) << 23;
            }
            if (q.bDepth) m |= 0x7FFFFF;
        }
    }
    return m_poTiles->FillWords(v, m);
}

// Formats other than 41 and 42 take a plain fill and a tile update. For those two the companion is
// cleared first, then a full clear is done as a fill and a partial one as a linked pass. Returns 0
// on failure.
MUINT32 RsZBuffer::Clear(RsDepthClearRequest* q) {
    if (q == nullptr) return 0;
    RsFillRequest f{};
    f.oBox = RsBox{q->iX0, q->iY0, 0, q->iX1, q->iY1, 1};
    memcpy(f.auiValue, q->auiValue, sizeof f.auiValue);
    // The second mask word matters only at 64 bits per pixel.
    if (q->auiMask[0] != 0xFFFFFFFFu || (GetBitsPerPixel() == 64 && q->auiMask[1] != 0xFFFFFFFFu)) {
        f.uiFlags = kFillMask;
        memcpy(f.auiMask, q->auiMask, sizeof f.auiMask);
    }
    const MUINT32 fmt = m_uiFormatId;
    if (fmt != 41 && fmt != 42) {
        if (!Fill(&f)) return 0;
        UpdateTilesAfterClear(*q);
        return 1;
    }
    if (m_poCompanion != nullptr) {
        RsDepthClearRequest c = *q;
        MUINT32 mask[5];
        // The companion has another format, so the caller's words do not fit it and are worked out
        // anew. Its format is never 41 or 42, so the nested Clear takes the plain path and goes no
        // deeper.
        if (!m_poCompanion->ComputeClearValue(q->bDepth, q->fDepth, q->bStencil, q->uiStencil,
                                              m_poCompanion->FirstChannelMask(), c.auiValue, mask))
            return 0;
        memcpy(c.auiMask, mask, sizeof c.auiMask);
        if (!m_poCompanion->Clear(&c)) return 0;
    }
    const bool whole = CoversWhole(q->iX0, q->iY0, q->iX1, q->iY1);
    // Format 41 is fully cleared by depth alone, while 42 needs stencil as well.
    const bool full = whole && q->bDepth && (fmt == 41 || q->bStencil);
    if (full) {
        // The fill below replaces the whole content, so a linked buffer is settled first: either
        // the source is told to suppress its linked fill, or the pending pass is run now.
        if (m_oLink.IsLinked()) {
            if (q->bLink && m_oLink.poGroup->poSource != nullptr) {
                m_oLink.poGroup->poSource->GetMarkerValue();
                m_oLink.poGroup->poSource->m_uiSuppressLinkedFill = 1;
            } else {
                PendingPass(nullptr);
            }
        }
        if (!Fill(&f)) return 0;
        UpdateTilesAfterClear(*q);
        return 1;
    }
    // A clear of only part of the area or of one component needs the link group; without one it is
    // refused.
    if (!m_oLink.IsLinked()) return 0;
    if (whole && q->bLink) PendingPass(&q->iX0);
    LinkedFillRecord rec{};
    rec.auiClearFlag[0] = q->bStencil;
    rec.auiClearFlag[1] = q->bDepth;
    rec.iX0 = q->iX0, rec.iY0 = q->iY0, rec.iX1 = q->iX1, rec.iY1 = q->iY1;
    // Carries the float's bit pattern, not a converted number: 1.0 is passed as 0x3F800000.
    rec.uiDepthBits = __builtin_bit_cast(MUINT32, q->fDepth);
    rec.uiStencil = q->uiStencil;
    return RsLinkedPasses::LinkedDepthClear(this, &rec, this, m_oLink.poGroup->poFirstBuffer);
}

// Puts the source, the target and the source's first buffer into one new link group. The source
// must have its buffers complete. The local handle is given up once all three have shared it.
MUINT32 RsZBuffer::ShareDepthState(RsSubSurface* poSource, RsZBuffer* poTarget, RsObjectLinkList* poList) {
    if (poSource == nullptr || poTarget == nullptr || !poSource->Buffers().bComplete) return 0;
    RsLinkGroupHandle h;
    if (!h.Create()) return 0;
    RsSubSurfaceBuffers::SetLink(&h, poSource, poTarget, poSource->Buffers().poFirst, poSource->Buffers().poMarker,
                                 poList);
    poSource->LinkHandle().Share(h);
    poTarget->LinkHandle().Share(h);
    poSource->Buffers().poFirst->Link().Share(h);
    h.ReleaseHandle();
    return 1;
}

MUINT32 RsZBuffer::ResetSharedState() {
    if (!m_oLink.IsLinked()) return 0;
    // A copy of the group is taken because the handles that refer to it are reset one by one
    // below, possibly including this object's own.
    const RsLinkGroup g = *m_oLink.poGroup;
    if (g.poTarget != nullptr) {
        // Must come before the target's handle is reset, since PendingPass does nothing on an
        // unlinked buffer.
        g.poTarget->PendingPass(nullptr);
        g.poTarget->LinkHandle().Reset();
    }
    if (g.poFirstBuffer != nullptr) g.poFirstBuffer->Link().Reset();
    if (g.poSource != nullptr) g.poSource->LinkHandle().Reset();
    return 1;
}

// A null rectangle means the whole surface. Returns 0 when there is no link.
MUINT32 RsZBuffer::PendingPass(const MINT32* piRect) {
    if (!m_oLink.IsLinked()) return 0;
    MINT32 whole[7] = {0, 0, static_cast<MINT32>(GetWidth()), static_cast<MINT32>(GetHeight()), 0, 0, 0};
    return RsLinkedPasses::LinkedDepthPass(this, piRect != nullptr ? piRect : whole, &m_oLink);
}

// ---------------------------------------------------------------------------
// Fragment-pointer buffers

RsFragPtrsBuffer::~RsFragPtrsBuffer() { RsFragPtrsBuffer::Release(); }

// Returns 1 on success, the reverse of InitDepth. The device is stored only then, and Release
// checks it before using the emitter.
MUINT32 RsFragPtrsBuffer::Init(RsDeviceBase* poDevice, RsResourceDesc* poDesc) {
    if (!RsInitElementSurface(poDevice, poDesc, m_oResource, m_oSurface, m_oInitOpt, m_uiByteSize)) return 0;
    m_poDevice = poDevice;
    poDesc->pvOwner = static_cast<RsObject*>(this);
    return 1;
}

MUINT32 RsFragPtrsBuffer::Lock(void** ppvOut, MUINT32 bWait) {
    // The request is kept in a member because Unlock has to pass the same one back.
    m_oLock = RsLockRequest{bWait ? 0u : kLockNoWait, nullptr, nullptr, 0, 0, {0, 0}};
    const MUINT32 r = m_oSurface.Lock(&m_oLock);
    if (ppvOut != nullptr) *ppvOut = r == kLockDone ? m_oLock.pvData : nullptr;
    return r;
}

MUINT32 RsFragPtrsBuffer::Unlock() { return m_oSurface.Unlock(&m_oLock); }

MUINT32 RsFragPtrsBuffer::Clear() {
    RsFillRequest f{};
    // Zeroes elements 1 to 4 of the first row and leaves element 0 as it is.
    f.oBox = RsBox{1, 0, 0, 5, 1, 1};
    return m_oSurface.Fill(&f);
}

// Waits for the lock, then writes 16 bytes at the start of the buffer, which must be at least that
// large.
MUINT32 RsFragPtrsBuffer::WriteShortPacket() {
    void* pv = nullptr;
    if (Lock(&pv, 1) != kLockDone || pv == nullptr) return 0;
    const MUINT32 words[4] = {0x45A4A3A1u, 0, 0, 0};
    memcpy(pv, words, sizeof words);
    Unlock();
    return 1;
}

MBOOL RsFragPtrsBuffer::Release() {
    // The address can be looked up only while the surface still has its allocation, so the emitter
    // is told to forget it before anything is freed.
    if (m_poDevice != nullptr && m_poDevice->Emitter() != nullptr && m_oSurface.Allocation() != nullptr) {
        SurfaceAddress a;
        if (m_oSurface.GetLocation(0, &a, nullptr, nullptr)) m_poDevice->Emitter()->ForgetSnapshotAddress(a);
    }
    MUINT32 r = m_oSurface.Free();
    if (m_oResource.m_bAllocated || m_oResource.m_hAllocation != nullptr) r &= m_oResource.FreeAllocation(1);
    return r;
}

}  // namespace Zor
