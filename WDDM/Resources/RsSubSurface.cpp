/*
 * Extends RsSurface in two ways: a surface with companion buffers that can be linked to a depth
 * buffer, and a one-bit-per-pixel surface that keeps a linear copy beside its tiled one. The
 * companions are created together after the base surface and are usable only once the set is
 * complete. A link is one group record shared through handles by the source, the target and the
 * first companion, so that unlinking can reset them all. A colour fill on a linked surface is
 * handed to the linked passes instead of the ordinary fill. The bitmap surface marks which of its
 * two copies is newer and converts only when the other side needs the contents: at a CPU lock or
 * when engine access begins.
 */
#include "WDDM/Resources/RsSubSurface.h"

#include <string.h>

#include "WDDM/Blit/ColorConverter.h"
#include "WDDM/RsDevice.h"
#include "WDDM/EngineContextGroup.h"
#include "WDDM/Resources/RsZBuffer.h"

namespace {

MUINT32 NextLinkKey() {
    // Counting up before returning makes the first key 1, so 0 is not handed out until the counter
    // wraps.
    static MUINT32 s_uiNext = 0;
    return ++s_uiNext;
}

constexpr MUINT32 FloatBits(float f) { return __builtin_bit_cast(MUINT32, f); }

}  // namespace

// ---------------------------------------------------------------------------
// Companion buffers

MUINT32 RsSubSurfaceBuffers::FirstBufferElements(MUINT32 w, MUINT32 h) {
    // The product is formed in 64 bits because large surfaces exceed 32. A 100 by 100 surface
    // gives 430000, then 79550 after scaling, and 19888 once divided by four. The cap is applied
    // before narrowing to 32 bits.
    const double fragments = 0.185 * static_cast<double>(MUINT64(w) * h * 43);
    const MUINT64 n = (static_cast<MUINT64>(fragments) + 3) / 4;
    return n < kMaxFirstElements ? static_cast<MUINT32>(n) : kMaxFirstElements;
}

// All or nothing: every later failure goes through Destroy and leaves the set empty. The set is
// overwritten at the start without being released, so one still in use must go through Destroy
// first.
MBOOL RsSubSurfaceBuffers::Create(RsSubSurfaceBuffers* r, RsDeviceBase* poDevice, RsSurface* poTarget) {
    *r = RsSubSurfaceBuffers{};
    if (poTarget == nullptr || poDevice == nullptr) return r->bComplete;
    r->poTarget = poTarget;
    const MUINT32 w = poTarget->GetWidth(), h = poTarget->GetHeight();
    const MUINT32 n = FirstBufferElements(w, h);
    auto fail = [r] {
        Destroy(r);
        return MFALSE;
    };
    // Elements are laid out in rows of 1024, rounded up: 19888 elements take 20 rows.
    RsSurfaceMemory m1 = RsSurfaceMemory::Of(1024, (n + 1023) / 1024, 1);
    RsResourceDesc d1 = RsResourceDesc::Make(49, 3, 6, &m1);
    r->poFirst = MNew<RsDwordBuffer>();
    if (r->poFirst == nullptr || !r->poFirst->Init(poDevice, &d1)) return fail();
    // One element for every sixteen of the first buffer: 19888 gives 1243, which takes 2 rows.
    // Below 16 the division would give zero rows, so one row is forced.
    RsSurfaceMemory m2 = RsSurfaceMemory::Of(1024, n <= 15 ? 1 : (n / 16 + 1023) / 1024, 1);
    RsResourceDesc d2 = RsResourceDesc::Make(49, 3, 6, &m2);
    r->poSecond = MNew<RsDwordBuffer>();
    if (r->poSecond == nullptr || !r->poSecond->Init(poDevice, &d2)) {
        // Destroy looks at the second buffer only when there is no first, so a second buffer that
        // failed must be deleted here or it would leak.
        delete r->poSecond;
        r->poSecond = nullptr;
        return fail();
    }
    r->poFirst->SetPartner(r->poSecond);
    RsSurfaceMemory m3 = RsSurfaceMemory::Of(w, h, 1);
    RsResourceDesc d3 = RsResourceDesc::Make(41, poDevice->EngineCount() == 1 ? 4 : 3, 13, &m3);
    d3.uiFlags1 = kDesc1Bit0;
    r->poDepth = MNew<Zor::RsZBuffer>();
    // InitDepth answers 0 on success, the opposite of the Init calls around it.
    if (r->poDepth == nullptr || r->poDepth->InitDepth(poDevice, &d3) != 0) return fail();
    RsSurfaceMemory m4 = RsSurfaceMemory::Of(5, 1, 1);
    RsResourceDesc d4 = RsResourceDesc::Make(49, 3, 0, &m4);
    d4.uiFlags1 = kDesc1Bit0;
    r->poMarker = MNew<Zor::RsFragPtrsBuffer>();
    void* pv = nullptr;
    if (r->poMarker == nullptr || !r->poMarker->Init(poDevice, &d4) || r->poMarker->Lock(&pv, 1) != kLockDone)
        return fail();
    memcpy(pv, Zor::RsFragPtrsBuffer::kPacket, sizeof Zor::RsFragPtrsBuffer::kPacket);
    r->poMarker->Unlock();
    // Set last, because the accessors take bComplete as proof that the first, second and depth
    // buffers exist and do not test the pointers.
    r->bComplete = 1;
    return MTRUE;
}

// Accepts a partly built set and leaves it empty. The answer is true only if every release that
// ran succeeded.
MBOOL RsSubSurfaceBuffers::Destroy(RsSubSurfaceBuffers* r) {
    MBOOL ok = MTRUE;
    if (r->poDepth != nullptr) {
        ok &= r->poDepth->Release();
        delete r->poDepth;
    }
    if (r->poMarker != nullptr) {
        // The first two elements are overwritten with kMarkerWord while the marker's surface still
        // exists; after Release there would be nothing to fill.
        RsFillRequest f{};
        f.oBox = RsBox{0, 0, 0, 2, 1, 1};
        for (MUINT32& v : f.auiValue) v = kMarkerWord;
        r->poMarker->Surface().Fill(&f);
        ok &= r->poMarker->Release();
        delete r->poMarker;
    }
    // With both buffers present only the first is released here. The second is handled directly
    // only when it stands alone.
    if (r->poFirst != nullptr) {
        ok &= r->poFirst->Release();
        delete r->poFirst;
    } else if (r->poSecond != nullptr) {
        ok &= r->poSecond->Release();
        delete r->poSecond;
    }
    *r = RsSubSurfaceBuffers{};
    return ok;
}

MUINT32 RsSubSurfaceBuffers::ClearMarker(RsSubSurfaceBuffers* r) {
    return r->poMarker != nullptr ? r->poMarker->Clear() : 0;
}

void RsSubSurfaceBuffers::SetLink(RsLinkGroupHandle* h, RsSubSurface* poSource, Zor::RsZBuffer* poTarget,
                                  RsDwordBuffer* poFirst, Zor::RsFragPtrsBuffer* poMarker, RsObjectLinkList* poList) {
    RsLinkGroup* g = h->Writable();
    if (g == nullptr) return;
    *g = RsLinkGroup{poTarget, poSource, poFirst, poMarker, 1, poList};
}

// ---------------------------------------------------------------------------
// Construction and release

RsSubSurface::RsSubSurface() : m_uiLinkKey(NextLinkKey()) { m_oLink.Create(); }

// Release reads the link group through m_oLink, so the handle may be given up only afterwards.
RsSubSurface::~RsSubSurface() {
    RsSubSurface::Release();
    m_oLink.ReleaseHandle();
}

MUINT32 RsSubSurface::Sync(MUINT32 uiEvent) {
    if (uiEvent == 1)
        BeginEngineAccess();
    else if (uiEvent == 3)
        EndEngineAccess();
    return 0;
}

MUINT32 RsSubSurface::Init(RsDeviceBase* poDevice, RsResourceBase* poAllocation, const RsResourceDesc* poDesc,
                           const RsSurfaceMemory* poMemory, const Zor::SurfDescInitOpt* poMain,
                           const Zor::SurfDescInitOpt* poSecond) {
    if (poDevice == nullptr || poDesc == nullptr) return 0;
    // The same attribute comes from bit 10 of the allocation's flags, or from bit 15 of the
    // descriptor when there is no allocation.
    m_uiAttributeFlag = poAllocation != nullptr ? (poAllocation->m_uiFlags >> 10) & 1 : (poDesc->uiFlags1 >> 15) & 1;
    // Companions may be switched on in this copy without changing the caller's descriptor. The
    // test wants bit 0 set and bit 16 clear: 0x00001 qualifies, 0x10001 does not.
    RsResourceDesc d = *poDesc;
    // Devices with companion buffers give every such resource its companions.
    if ((poDevice->OptionWord(kOptWordCompanions) & 1) && (d.uiFlags1 & 0x10001) == 1)
        d.auiCompanion[0] = d.auiCompanion[1] = 1;
    // The base comes first because Create reads the width and height of this surface to size the
    // companions.
    if (!RsSurface::Init(poDevice, poAllocation, &d, poMemory, poMain, poSecond)) return 0;
    if (d.auiCompanion[0] == 0 && d.auiCompanion[1] == 0) return 1;
    return RsSubSurfaceBuffers::Create(&m_oBuffers, poDevice, this);
}

MBOOL RsSubSurface::Release() {
    // Unlinking has to come before the companions go, since the link group holds a pointer to the
    // first of them.
    if (m_oLink.IsLinked() && m_oLink.poGroup->poList != nullptr)
        m_oLink.poGroup->poList->UnlinkSource(static_cast<RsLinkSource*>(this));
    const MUINT32 a = RsSubSurfaceBuffers::Destroy(&m_oBuffers);
    const MUINT32 b = RsSurface::Free();
    return (a & b) & 1;
}

MUINT32 RsSubSurface::GetLocation(MUINT32 uiSelector, SurfaceAddress* poAddress, MUINT32* puiWord1, MUINT32* puiWord2) {
    return RsSurface::GetLocation(uiSelector, poAddress, puiWord1, puiWord2) != 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Locks, copies and fills

MUINT32 RsLockSubRequest(RsSurface& roSurface, RsSubLockRequest* q) {
    if (q == nullptr || ((q->uiFlags & kLockSubRect) && !roSurface.HoldsOrigin(q->uiLeft, q->uiTop))) return 0;
    RsLockRequest l{q->uiFlags, nullptr, nullptr, 0, 0, {0, 0}};
    const MUINT32 r = roSurface.Lock(&l);
    if (r != kLockDone) return r;
    q->pvData = l.pvData;
    q->uiPitch = l.uiPitch;
    // The inner request carries no coordinates, so the offset is added here. At 32 bits per pixel,
    // left 10, top 2 and pitch 256 give 40 + 512 = 552 bytes.
    if ((q->uiFlags & kLockSubRect) && q->pvData != nullptr)
        q->pvData = static_cast<MUINT8*>(q->pvData) + (MUINT64(roSurface.GetBitsPerPixel()) * q->uiLeft) / 8 +
                    MUINT64(q->uiTop) * q->uiPitch;
    return 1;
}

MUINT32 RsSubSurface::Lock(RsSubLockRequest* q) { return RsLockSubRequest(*this, q); }

MUINT32 RsSubSurface::Unlock(RsSubLockRequest* q) {
    RsLockRequest l{q != nullptr ? q->uiFlags : 0, nullptr, nullptr, 0, 0, {0, 0}};
    return Unlock(&l) != 0 ? 1 : 0;
}

// Words 0 to 3 form one box and words 4 to 7 the other, each as left, top, right, bottom and one
// slice deep.
MUINT32 RsSubSurface::CopyFrom(RsSubSurface* poSource, const MUINT32 r[8]) {
    auto box = [](const MUINT32* p) {
        return RsBox{static_cast<MINT32>(p[0]), static_cast<MINT32>(p[1]), 0,
                     static_cast<MINT32>(p[2]), static_cast<MINT32>(p[3]), 1};
    };
    RsCopyRequest q = RsCopyRequest::Plain(poSource, box(r), box(r + 4));
    return Copy(&q);
}

// Twelve words: the box in 0 to 3, the fill value in 4 to 7 and the bit mask in 8 to 11.
MUINT32 RsSubSurface::FillBox(const MUINT32 w[12]) {
    RsFillRequest f{};
    f.oBox = RsBox{static_cast<MINT32>(w[0]), static_cast<MINT32>(w[1]), 0,
                   static_cast<MINT32>(w[2]), static_cast<MINT32>(w[3]), 1};
    memcpy(f.auiValue, w + 4, sizeof f.auiValue);
    f.uiFlags = kFillMask;
    memcpy(f.auiMask, w + 8, sizeof f.auiMask);
    return Fill(&f);
}

// ---------------------------------------------------------------------------
// Companions and links

MUINT32 RsSubSurface::WantsCompanions(MUINT32 bByUsage) {
    // Two separate questions: with bByUsage the kind alone decides, otherwise the requested
    // companion words do. Neither tells whether the buffers were actually created.
    if (bByUsage) return (m_uiKind == 8 || m_uiKind == 9 || m_uiKind == 15 || m_uiKind == 29) ? 1 : 0;
    return (m_auiCompanion[0] != 0 || m_auiCompanion[1] != 0) ? 1 : 0;
}

MUINT32 RsSubSurface::GetFirstBufferLocation(SurfaceAddress* a, MUINT32* b) {
    return m_oBuffers.bComplete ? m_oBuffers.poFirst->GetLocation(12, a, b, nullptr) : 0;
}

MUINT32 RsSubSurface::GetSecondBufferLocation(SurfaceAddress* a) {
    return m_oBuffers.bComplete ? m_oBuffers.poSecond->GetLocation(12, a, nullptr, nullptr) : 0;
}

MUINT32 RsSubSurface::GetDepthBufferAddress(SurfaceAddress* poOut) {
    // Without a complete set this still writes the default address, whereas the two buffer
    // locations above leave their outputs untouched.
    if (m_oBuffers.bComplete) return m_oBuffers.poDepth->GetLocation(0, poOut, nullptr, nullptr);
    *poOut = kDefaultSurfaceAddress;
    return 0;
}

MUINT32 RsSubSurface::GetFirstBufferValue() { return m_oBuffers.bComplete ? m_oBuffers.poFirst->GetByteSize() : 0; }

// The value is the answer of the marker's Clear, so asking for it also performs the clear.
MUINT32 RsSubSurface::GetMarkerValue() { return m_oBuffers.poMarker != nullptr ? m_oBuffers.poMarker->Clear() : 0; }

// The caller gets an untyped pointer to either this surface or the first buffer, and must know
// which before casting it.
void* RsSubSurface::ForwardToFirstBuffer(RsSurface* poFurther) {
    if (!m_oBuffers.bComplete) return this;
    m_oBuffers.poFirst->SetFurther(poFurther);
    return m_oBuffers.poFirst;
}

MUINT32 RsSubSurface::HasWideChannels() {
    switch (GetFormat()) {
    case 11:
    case 18:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 45:
    case 86:
    case 87:
    case 88:
    case 99:
    case 104: return 1;
    default: return 0;
    }
}

MUINT32 RsSubSurface::UsesSecondDescriptor() {
    // Bit 3 must be set and bit 4 clear: 0x08 answers 1, 0x18 answers 0.
    const MUINT32 f = m_oDesc.Options().Flags();
    return ((f & 0x08) && !(f & 0x10)) ? 1 : 0;
}

// The casts hold only if the list pairs an RsSubSurface source with an RsZBuffer target. The link
// is made on the source passed in, not on this object.
void RsSubSurface::OnLinkedAsSource(RsLinkSource* pSource, RsLinkTarget* pTarget, RsObjectLinkList* pList) {
    Link(static_cast<RsSubSurface*>(pSource), static_cast<Zor::RsZBuffer*>(pTarget), pList);
}

MUINT32 RsSubSurface::Link(RsSubSurface* poSource, Zor::RsZBuffer* poTarget, RsObjectLinkList* poList) {
    if (poSource == nullptr || poTarget == nullptr) return 0;
    RsLinkGroupHandle h;
    if (!h.Create()) return 0;
    // A source without complete companions can still be linked; its group then holds null for the
    // first buffer and the marker.
    const bool complete = poSource->m_oBuffers.bComplete != 0;
    *h.poGroup = RsLinkGroup{poTarget,
                             poSource,
                             complete ? poSource->m_oBuffers.poFirst : nullptr,
                             complete ? poSource->m_oBuffers.poMarker : nullptr,
                             1,
                             poList};
    poSource->m_oLink.Share(h);
    poTarget->LinkHandle().Share(h);
    if (complete) poSource->m_oBuffers.poFirst->Link().Share(h);
    // Only the local handle is given up. The group lives on through the handles that share it.
    h.ReleaseHandle();
    return 1;
}

MUINT32 RsSubSurface::Unlink(MUINT32) {
    if (!m_oLink.IsLinked()) return 0;
    // The group is copied because resetting the handles may free it while its pointers are still
    // needed below. The answer is 0 whether or not there was a link.
    const RsLinkGroup g = *m_oLink.poGroup;
    if (g.poTarget != nullptr) {
        g.poTarget->PendingPass(nullptr);
        g.poTarget->LinkHandle().Reset();
    }
    if (g.poFirstBuffer != nullptr) g.poFirstBuffer->Link().Reset();
    if (g.poSource != nullptr) g.poSource->m_oLink.Reset();
    return 0;
}

// ---------------------------------------------------------------------------
// Clear values

MUINT16 RsSubSurface::HalfBits(float f) {
    // Finite values truncate; a NaN keeps a payload built from its mantissa.
    const MUINT32 x = FloatBits(f);
    // With the sign bit removed, anything above 0x7F800000 is a NaN; infinity itself still takes
    // the truncating path.
    if ((x & 0x7FFFFFFFu) <= 0x7F800000u) return FloatToHalfTruncate(f);
    // The three shifts together cover all 23 mantissa bits, so a NaN's payload cannot become zero
    // and turn it into infinity. 0x7FC00000 gives 0x7E00.
    return static_cast<MUINT16>(((x >> 16) & 0x8000) | 0x7C00 | ((x >> 3 | x >> 13 | x) & 0x3FF));
}

MUINT32 RsSubSurface::PackClearValue(MUINT32 c, RsClearValue* poOut) {
    const MUINT32 bpp = GetBitsPerPixel();
    const MUINT32 channel[4] = {c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF, c >> 24};  // r, g, b, a
    if (bpp == 16 || bpp == 32) {
        MUINT32 m[4], sh[4];
        GetFormatChannelMasks(GetFormat(), &m[0], &m[1], &m[2], &m[3]);
        GetFormatChannelShifts(GetFormat(), &sh[0], &sh[1], &sh[2], &sh[3]);
        MUINT32 v = 0;
        for (MUINT32 i = 0; i < 4; ++i) {
            // Scales the 8-bit channel to the width of its mask, rounding to nearest. For mask
            // 0xF800 and shift 11 the maximum is 31, so 128 gives 15.56, rounds to 16 and lands as
            // 0x8000. A channel with an empty mask adds nothing.
            const MUINT64 max = m[i] >> sh[i];
            const float scaled = static_cast<float>(static_cast<float>(max * channel[i]) / 255.0f);
            const float rounded = scaled + 0.5f;
            v |= static_cast<MUINT32>(static_cast<MUINT64>(rounded)) << sh[i];
        }
        // A 16-bit element is repeated in both halves of the word: 0x8000 becomes 0x80008000.
        poOut->auiWord[0] = bpp == 16 ? (v & 0xFFFF) * 0x10001u : v;
        return 1;
    }
    if (bpp == 64) {
        MUINT32 w[4];
        for (MUINT32 i = 0; i < 4; ++i) {
            const float unit = static_cast<float>(channel[i]) / 255.0f;
            w[i] = static_cast<MUINT32>(unit * 65535.0f);
        }
        // Red and blue take the low halves, green and alpha the high ones. Opaque red, 0xFFFF0000,
        // gives 0x0000FFFF and 0xFFFF0000.
        poOut->auiWord[0] = w[1] << 16 | w[0];
        poOut->auiWord[1] = w[3] << 16 | w[2];
        return 1;
    }
    return 0;
}

MUINT32 RsSubSurface::PackPlaneClearValue(MUINT32 c, RsClearValue* poOut) {
    const MUINT32 b0 = c & 0xFF, b3 = c >> 24;
    MUINT32 w0;
    switch (GetFormat()) {
    case 43: w0 = b0 * 0x01010101u; break;
    case 48: {
        // Lowest byte 0x12 and highest byte 0x34 give 0x3412, repeated as 0x34123412.
        const MUINT32 v = b3 << 8 | b0;
        w0 = v << 16 | v;
        break;
    }
    case 45: {
        const float unit = static_cast<float>(b0) / 255.0f;
        const MUINT32 d = static_cast<MUINT32>(static_cast<float>(1023.0f * unit));
        // The ten-bit value sits in the top ten bits of each 16-bit half: 255 becomes 1023 and
        // then 0xFFC0FFC0.
        w0 = d << 22 | d << 6;
        break;
    }
    default: return 0;
    }
    *poOut = RsClearValue{{w0, 0, 0, 0}};
    return 1;
}

MUINT32 RsSubSurface::PackColourAsFloats(MUINT32 c, RsClearValue* poOut) {
    const float a = static_cast<float>(c >> 24) / 255.0f, r = static_cast<float>(c >> 16 & 0xFF) / 255.0f;
    const float g = static_cast<float>(c >> 8 & 0xFF) / 255.0f, b = static_cast<float>(c & 0xFF) / 255.0f;
    return PackFloatClearValue(a, r, g, b, poOut);
}

// Writes only the words the format uses and leaves the rest of the output alone. An unlisted
// format answers 0 with nothing written.
MUINT32 RsSubSurface::PackFloatClearValue(float a, float r, float g, float b, RsClearValue* o) {
    MUINT32* w = o->auiWord;
    switch (GetFormat()) {
    // One half float fills only 16 bits, so it is doubled to fill the word: 1.0 gives 0x3C003C00.
    case 23: w[0] = HalfBits(r) | MUINT32(HalfBits(r)) << 16; break;
    case 25: w[0] = HalfBits(r) | MUINT32(HalfBits(g)) << 16; break;
    case 21:
    case 104:
        w[0] = HalfBits(r) | MUINT32(HalfBits(g)) << 16;
        w[1] = HalfBits(b) | MUINT32(HalfBits(a)) << 16;
        break;
    case 24: w[0] = FloatBits(r); break;
    case 26:
        w[0] = FloatBits(r);
        w[1] = FloatBits(g);
        break;
    case 22:
    case 99:
        w[0] = FloatBits(r);
        w[1] = FloatBits(g);
        w[2] = FloatBits(b);
        w[3] = FloatBits(a);
        break;
    default: return 0;
    }
    return 1;
}

MUINT32 RsSubSurface::ColorFill(MUINT32 v0, MUINT32 v1, MUINT32 v2, MUINT32 v3, MINT32 x0, MINT32 y0, MINT32 x1,
                                MINT32 y1, MUINT32 uiChannels, MINT32 iSlice) {
    if (m_oLink.IsLinked() && m_uiSuppressLinkedFill == 0) {
        // The linked pass takes its colour as floats, so the first value word is turned into ARGB
        // and each byte divided by 255.
        const MUINT32 argb = ColorConverter::TexelToArgb(GetFormat(), v0);
        LinkedFillRecord rec{};
        rec.iX0 = x0, rec.iY0 = y0, rec.iX1 = x1, rec.iY1 = y1;
        rec.fGreen = static_cast<float>(argb >> 8 & 0xFF) / 255.0f;
        rec.fBlue = static_cast<float>(argb & 0xFF) / 255.0f;
        rec.fRed = static_cast<float>(argb >> 16 & 0xFF) / 255.0f;
        rec.fAlpha = static_cast<float>(argb >> 24) / 255.0f;
        Zor::RsZBuffer* target = m_oLink.poGroup->poTarget;
        // Only a fill as large as the surface is also announced to the target, and that happens
        // before the linked fill runs. The test compares sizes, not positions.
        if (target != nullptr && x1 - x0 == static_cast<MINT32>(GetWidth()) &&
            y1 - y0 == static_cast<MINT32>(GetHeight()))
            target->PendingPass(&rec.iX0);
        return RsLinkedPasses::LinkedColourFill(this, &rec, &m_oLink);
    }
    RsFillRequest f{};
    f.oBox = RsBox{x0, y0, iSlice, x1, y1, iSlice + 1};
    f.auiValue[0] = v0, f.auiValue[1] = v1, f.auiValue[2] = v2, f.auiValue[3] = v3;
    if (uiChannels != 15) {
        f.uiFlags |= kFillMask;
        if (GetBitsPerPixel() <= 32) {
            MUINT32 m[4];
            GetFormatChannelMasks(GetFormat(), &m[0], &m[1], &m[2], &m[3]);
            // Set bits are written. Starting from all ones means bits that belong to no channel
            // are written too; with red at 0x00FF0000 left out, the mask is 0xFF00FFFF.
            MUINT32 keep = 0xFFFFFFFFu;
            for (MUINT32 i = 0; i < 4; ++i)
                if (!(uiChannels & (1u << i))) keep &= ~m[i];
            f.auiMask[0] = keep;
        } else {
            // Wide elements: each word of a 128-bit element holds one
            // channel (red to alpha); a 64-bit element two floats (FormatID
            // 26: red, then green) or four 16-bit channels, red and green in
            // word 0, blue and alpha in word 1, as the clear packings lay
            // them out. A channel the mask leaves out keeps its bits.
            for (MUINT32& v : f.auiMask) v = 0xFFFFFFFFu;
            const auto on = [uiChannels](MUINT32 c) { return (uiChannels >> c & 1) != 0; };
            if (GetBitsPerPixel() == 128) {
                for (MUINT32 c = 0; c < 4; ++c) f.auiMask[c] = on(c) ? 0xFFFFFFFFu : 0;
            } else if (GetBitsPerPixel() == 64 && GetFormat() == 26) {
                f.auiMask[0] = on(0) ? 0xFFFFFFFFu : 0;
                f.auiMask[1] = on(1) ? 0xFFFFFFFFu : 0;
            } else if (GetBitsPerPixel() == 64) {
                f.auiMask[0] = (on(0) ? 0xFFFFu : 0) | (on(1) ? 0xFFFF0000u : 0);
                f.auiMask[1] = (on(2) ? 0xFFFFu : 0) | (on(3) ? 0xFFFF0000u : 0);
            }
        }
    }
    // The suppression lasts for one fill: it is consumed here, and the next fill on a linked
    // surface takes the linked path again.
    m_uiSuppressLinkedFill = 0;
    return Fill(&f);
}

MUINT32 RsSubSurface::IsBlendable(MUINT32 bAsk) {
    if (!bAsk) return 0;
    const MUINT32 f = GetFormat();
    // The conditional covers the whole test, so formats 21 to 26 and 118 answer 0 and the others
    // 1.
    return (f >= 21 && f <= 26) || f == 118 ? 0 : 1;
}

MUINT32 RsSubSurface::PresentRects(MUINT32 uiFlags, MRECT32* poRects, MUINT32 uiCount, MUINT32 uiC,
                                   const RsSubSurface* poDestination) {
    // 2 reports that no allocation, device or writer set is available; otherwise the answer is the
    // writer set's own. A destination without an allocation is passed on as a null handle.
    if (m_poAllocation == nullptr || m_poDevice == nullptr) return 2;
    const MHANDLE hDestination = poDestination != nullptr && poDestination->m_poAllocation != nullptr
                                     ? poDestination->m_poAllocation->m_hAllocation
                                     : nullptr;
    EngineContextGroup* set = m_poDevice->WriterSet();
    if (set == nullptr) return 2;
    return set->PresentRects(set->GetCurrent(), m_poAllocation->m_hAllocation, uiFlags, poRects, uiCount, uiC,
                             hDestination);
}

// ---------------------------------------------------------------------------
// Bitmap sub-surfaces

RsBitmapSubSurface::~RsBitmapSubSurface() { RsBitmapSubSurface::Release(); }

MUINT32 RsBitmapSubSurface::Init(RsDeviceBase* poDevice, RsResourceBase* poAllocation, const RsResourceDesc* poDesc,
                                 const RsSurfaceMemory* poMemory, const Zor::SurfDescInitOpt* poMain,
                                 const Zor::SurfDescInitOpt* poSecond) {
    // Calls RsSurface directly and so skips the companion setup of RsSubSurface::Init.
    if (!RsSurface::Init(poDevice, poAllocation, poDesc, poMemory, poMain, poSecond)) return 0;
    m_uiAccessState &= ~kNewer;
    m_oShadow.m_uiAccessState &= ~kNewer;
    // A pool 1 surface has no linear copy, which is why the locks and conversions below test for
    // this pool first.
    if (poDesc->uiPool == 1) return 1;
    RsResourceDesc d = *poDesc;
    // The linear copy gets the same layout request but no owner, so its allocation does not carry
    // the caller's owner pointer.
    d.pvOwner = nullptr;
    d.uiOwnerWord = 0;
    d.uiFlags2 |= kDesc2Linear;
    if (m_oShadowResource.AllocateSurface(poDevice, &d, poMemory, 1, &m_oShadowOpt, 0, nullptr, 0) != 0 ||
        !m_oShadow.Init(poDevice, &m_oShadowResource, &d, poMemory, &m_oShadowOpt, nullptr)) {
        Release();
        return 0;
    }
    m_oShadow.m_uiAccessState &= ~kNewer;
    return 1;
}

MBOOL RsBitmapSubSurface::Release() {
    // The linear copy's surface is freed before the allocation beneath it.
    MUINT32 r = m_oShadow.Free();
    if (m_oShadowResource.m_bAllocated || m_oShadowResource.m_hAllocation != nullptr)
        r &= m_oShadowResource.FreeAllocation(1);
    r &= RsSubSurface::Release();
    return r;
}

MUINT32 RsBitmapSubSurface::GetLocation(MUINT32 uiSelector, SurfaceAddress* poAddress, MUINT32* puiWord1,
                                        MUINT32* puiWord2) {
    // When only the linear copy is newer, selector 1 is answered with its location and no
    // conversion is needed. In the other cases the tiled copy is located.
    if (uiSelector == 1 && !(m_uiAccessState & kNewer) && (m_oShadow.m_uiAccessState & kNewer))
        return m_oShadow.GetLocation(1, poAddress, puiWord1, puiWord2);
    return RsSubSurface::GetLocation(uiSelector, poAddress, puiWord1, puiWord2);
}

MUINT32 RsBitmapSubSurface::Lock(RsLockRequest* q) {
    if (q == nullptr) return 0;
    if (m_uiPool == 1) return RsSurface::Lock(q);
    if (m_uiAccessState & kNewer) TiledToLinear();
    // Must follow the conversion, which clears both marks; set earlier, the mark for this write
    // would be lost.
    if (!(q->uiFlags & kLockReadOnly)) m_oShadow.m_uiAccessState |= kNewer;
    // RsLockSubRequest adds the rectangle's offset itself from its own copy of the flags, so the
    // linear copy is mapped as a whole.
    q->uiFlags &= ~kLockSubRect;
    return m_oShadow.Lock(q);
}

MUINT32 RsBitmapSubSurface::Unlock(RsLockRequest* q) {
    if (m_uiPool == 1) return RsSurface::Unlock(q);
    return m_oShadow.Unlock(q);
}

void RsBitmapSubSurface::BeginEngineAccess() {
    // The conversions' own locks of the tiled copy are not engine use.
    if (!m_bConverting) {
        // CPU writes are brought over before the engine starts. The tiled copy then counts as
        // newer even if the engine only reads, so the next CPU lock converts back.
        if (m_oShadow.m_uiAccessState & kNewer) LinearToTiled();
        m_uiAccessState |= kNewer;
    }
    RsSurface::BeginEngineAccess();
}

void RsBitmapSubSurface::EndEngineAccess() {
    if (m_bConverting) {
        Backends().EndEngineAccess();
        return;
    }
    RsSurface::EndEngineAccess();
}

// Packs 32 pixels by 4 rows into four words. Word k takes byte k of each row, with row 0 lowest:
// bytes 0x11, 0x22, 0x33, 0x44 from rows 0 to 3 give 0x44332211.
void RsBitmapSubSurface::PackBlock(const MUINT8* const rows[4], MUINT32 byte, MUINT32 w[4]) {
    for (MUINT32 k = 0; k < 4; ++k)
        w[k] = rows[0][byte + k] | MUINT32(rows[1][byte + k]) << 8 | MUINT32(rows[2][byte + k]) << 16 |
               MUINT32(rows[3][byte + k]) << 24;
}

// The inverse of PackBlock: from 0x44332211, row 2 gets the value shifted down by 16, which is
// 0x33.
void RsBitmapSubSurface::UnpackBlock(const MUINT32 w[4], MUINT8* const rows[4], MUINT32 byte) {
    for (MUINT32 k = 0; k < 4; ++k)
        for (MUINT32 r = 0; r < 4; ++r) rows[r][byte + k] = static_cast<MUINT8>(w[k] >> (8 * r));
}

MUINT32 RsBitmapSubSurface::Convert(bool bToTiled) {
    RsLockRequest tl{}, sl{};
    MUINT32 ok = 0;
    // Raised before the first lock so that engine access begun by these locks does not start
    // another conversion, and lowered only after both unlocks.
    m_bConverting = true;
    // The base lock is named explicitly because this class's own Lock would map the linear copy
    // instead of the tiled one.
    if (RsSurface::Lock(&tl) == kLockDone) {
        if (m_oShadow.Lock(&sl) == kLockDone) {
            MUINT8* tiled = static_cast<MUINT8*>(tl.pvData);
            MUINT8* linear = static_cast<MUINT8*>(sl.pvData);
            const MUINT64 tp = tl.uiPitch, lp = sl.uiPitch & ~3u;
            const MUINT32 h = GetHeight();
            // The rows of a last, partial block row come from (and go to) a
            // spare zero row, never past the linear copy's last row.
            MUINT8* spare = nullptr;
            if (h % 4 != 0) {
                // The loop below handles whole 32-pixel columns of 4 bytes, so the spare row must
                // be rounded up the same way: width 100 needs 16 bytes.
                const MUINT64 bytes = (MUINT64(GetWidth()) + 31) / 32 * 4;
                spare = static_cast<MUINT8*>(g_poAllocator->Alloc(bytes));
                if (spare != nullptr) memset(spare, 0, bytes);
            }
            if (h % 4 == 0 || spare != nullptr) {
                for (MUINT32 y = 0; y < h; y += 4) {
                    MUINT8* rows[4];
                    // For height 10 the last block row starts at 8: rows 8 and 9 are real, and the
                    // other two use the spare row.
                    for (MUINT32 r = 0; r < 4; ++r) rows[r] = y + r < h ? linear + (y + r) * lp : spare;
                    MUINT32* blocks = reinterpret_cast<MUINT32*>(tiled + MUINT64(y / 4) * 4 * tp);
                    for (MUINT32 x = 0; x < GetWidth(); x += 32) {
                        // A block is four words long. At x = 64 it starts at word 8 of the block
                        // row, while the linear side starts at byte 8 of each row.
                        MUINT32* b = blocks + (x / 32) * 4;
                        if (bToTiled)
                            PackBlock(rows, x / 8, b);
                        else
                            UnpackBlock(b, rows, x / 8);
                    }
                }
                ok = 1;
            }
            g_poAllocator->Free(spare);
            m_oShadow.Unlock(&sl);
        }
        RsSurface::Unlock(&tl);
    }
    m_bConverting = false;
    // Counts attempts, including those that could not lock or allocate.
    ++m_uiConversions;
    return ok;
}

// Answers 1 even when the conversion fails. The marks then stay set, so the next engine access
// tries again.
MUINT32 RsBitmapSubSurface::LinearToTiled() {
    if (m_uiPool == 1 || !(m_oShadow.m_uiAccessState & kNewer)) return 1;
    // The marks are cleared after a conversion that succeeded, not before:
    // its own locks copy through the engine, which marks the linear copy as
    // changed, and a stale mark would convert again over the engine's work.
    if (Convert(true)) {
        m_oShadow.m_uiAccessState &= ~kNewer;
        m_uiAccessState &= ~kNewer;
    }
    return 1;
}

MUINT32 RsBitmapSubSurface::TiledToLinear() {
    // Nothing to do unless the engine side is newer. After a failure the mark stays, and the next
    // CPU lock repeats the attempt.
    if (m_uiPool == 1 || !(m_uiAccessState & kNewer)) return 1;
    if (Convert(false)) {
        m_uiAccessState &= ~kNewer;
        m_oShadow.m_uiAccessState &= ~kNewer;
    }
    return 1;
}
