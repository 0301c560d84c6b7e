#include "WDDM/RsDrawLink.h"

#include "core/runtime/GlobalAllocator.h"

#include "WDDM/Resources/RsStreamBuffer.h"
#include "WDDM/Resources/RsSubSurface.h"
#include "WDDM/Resources/RsTexture.h"
#include "WDDM/Resources/RsZBuffer.h"

RsDrawObject* RsDrawObject::Wrap(RsObject* poObject, Kind eKind, MUINT32 uiEngine) {
    if (poObject == nullptr) return nullptr;
    RsDrawObject* p = MNew<RsDrawObject>(poObject, eKind, uiEngine);
    if (p == nullptr) {
        poObject->Release();
        delete poObject;
    }
    return p;
}

RsDrawObject::~RsDrawObject() {
    Release();
    if (m_pvSystemBlock != nullptr) g_poAllocator->Free(m_pvSystemBlock);
}

RsTexture* RsDrawObject::Texture() const {
    return m_eKind == Kind::Texture ? static_cast<RsTexture*>(m_poObject) : nullptr;
}

RsStreamBuffer* RsDrawObject::Stream() const {
    return m_eKind == Kind::Stream ? static_cast<RsStreamBuffer*>(m_poObject) : nullptr;
}

RsPlanarSurface* RsDrawObject::Planar() const {
    return m_eKind == Kind::Planar ? static_cast<RsPlanarSurface*>(m_poObject) : nullptr;
}

Zor::RsZBuffer* RsDrawObject::ZBuffer() const {
    return m_eKind == Kind::ZBuffer ? static_cast<Zor::RsZBuffer*>(m_poObject) : nullptr;
}

void RsDrawObject::ReleaseViews() {
    for (MUINT32 i = 0; i < m_oViews.Size(); ++i) delete m_oViews.Get(i);
    m_oViews.FreeStorage();
}

bool RsDrawObject::IsPackedImage(MUINT32 uiImage) const {
    RsTexture* t = Texture();
    if (t == nullptr || uiImage >= t->SubresourceCount()) return false;
    const Zor::SurfDescInitOpt& o = t->GetSubresourceSurface(uiImage)->GetDescriptor()->Options();
    return o.m_auiWord[6] != 0 || o.m_auiWord[7] != 0;
}

RsDrawObject* RsDrawObject::ImageView(MUINT32 uiImage, MUINT32 uiSlice) {
    if (m_poViewOf != nullptr) return m_poViewOf->ImageView(uiImage, uiSlice);
    RsTexture* t = Texture();
    if (t == nullptr || uiImage >= t->SubresourceCount()) return nullptr;
    // A volume's image holds its slices one after another; other images one.
    const MUINT32 uiSlices = t->GetKind() == RsTexture::kVolume ? t->GetSubresourceSurface(uiImage)->GetDepth() : 1;
    if (uiSlice >= (uiSlices != 0 ? uiSlices : 1)) return nullptr;
    // A volume of several slices is drawn through views alone, slice 0 too:
    // its image's locations cover a group of slices until one is selected.
    if (uiImage == 0 && uiSlices <= 1) return this;
    // A small level packed into its chain's tile block beside the others
    // lies at an origin inside the block's rows: a target starts at a
    // surface's first texel, so such an image has no target of its own.
    if (IsPackedImage(uiImage)) return nullptr;
    for (MUINT32 i = 0; i < m_oViews.Size(); ++i) {
        RsDrawObject* v = m_oViews.Get(i);
        if (v->m_poViewOf == this && v->m_uiImage == uiImage && v->m_uiSlice == uiSlice) return v;
    }
    RsDrawObject* v = MNew<RsDrawObject>(m_poObject, m_eKind, m_uiEngine);
    if (v == nullptr) return nullptr;
    v->m_uiImage = uiImage;
    v->m_uiSlice = uiSlice;
    v->m_poViewOf = this;
    for (MUINT32 i = 0; i < 4; ++i) v->m_aucDescriptor[i] = m_aucDescriptor[i];
    if (!m_oViews.Append(v)) {
        v->m_poObject = nullptr;
        delete v;
        return nullptr;
    }
    return v;
}

RsDrawObject* RsDrawObject::StandIn(MUINT32 uiImage) const {
    for (MUINT32 i = 0; i < m_oViews.Size(); ++i) {
        RsDrawObject* v = m_oViews.Get(i);
        if (v->m_poStandInOf == this && v->m_uiStandInImage == uiImage) return v;
    }
    return nullptr;
}

bool RsDrawObject::AdoptStandIn(MUINT32 uiImage, RsDrawObject* poStandIn) {
    if (poStandIn == nullptr || m_poViewOf != nullptr || !m_oViews.Append(poStandIn)) return false;
    poStandIn->m_poStandInOf = this;
    poStandIn->m_uiStandInImage = uiImage;
    poStandIn->m_bStandInLoaded = false;
    return true;
}

template <class F>
bool RsDrawObject::AtSlice(F fQuery) const {
    RsTexture* t = Texture();
    RsSurface* s = DrawnSurface();
    if (m_poViewOf == nullptr || t == nullptr || s == nullptr || t->GetKind() != RsTexture::kVolume) return fQuery();
    s->SelectSlice(m_uiSlice);
    const bool r = fQuery();
    s->ClearSlice();
    return r;
}

MUINT32 RsDrawObject::Release() {
    if (m_poViewOf != nullptr) {
        // A view holds no storage of its own: the texture stays.
        m_poObject = nullptr;
        return 1;
    }
    ReleaseViews();
    if (m_poObject == nullptr) return 1;
    if (m_bLocked) Unlock();
    const MUINT32 r = m_poObject->Release() ? 1 : 0;
    delete m_poObject;
    m_poObject = nullptr;
    return r;
}

MUINT32 RsDrawObject::Lock(RsDrawLock* l) {
    if (l == nullptr || m_poObject == nullptr || m_bLocked) return 0;
    if (RsTexture* t = Texture()) {
        RsTextureLockRequest q{};
        q.uiFlags = l->uiFlags;
        q.uiSubresource = l->uiOffset;
        if (l->uiOffset >= t->SubresourceCount() || t->Lock(&q) != kLockDone) return 0;
        l->pvData = q.pvData;
        l->uiPitch = q.uiRowPitch;
        m_uiLockedLevel = l->uiOffset;
        m_uiLockedFlags = l->uiFlags;
    } else if (RsStreamBuffer* b = Stream()) {
        // The range must lie in the buffer; a size of 0 maps one byte's place.
        // The flags reach the buffer as they are: with bit 2 its mapping
        // outlives the next unlock, so the GL side's DMA buffers, locked that
        // way, stay mapped over the unlock and relock around a submission.
        if (MUINT64(l->uiOffset) + l->uiSize > b->GetCapacity()) return 0;
        RsStreamLockRequest q{l->uiFlags | kStreamAddOffset, l->uiOffset, l->uiSize, nullptr, 0};
        if (b->Lock(&q) != kLockDone) return 0;
        l->pvData = q.pvData;
        l->uiPitch = 0;
        m_uiLockedOffset = l->uiOffset;
        m_uiLockedSize = l->uiSize;
        m_uiLockedFlags = q.uiFlags;
    } else {
        return 0;
    }
    m_bLocked = 1;
    return 1;
}

MBOOL RsDrawObject::Unlock() {
    if (!m_bLocked) return MTRUE;
    m_bLocked = 0;
    if (RsTexture* t = Texture()) {
        RsTextureLockRequest q{};
        q.uiFlags = m_uiLockedFlags;
        q.uiSubresource = m_uiLockedLevel;
        return t->Unlock(&q) != 0 ? MTRUE : MFALSE;
    }
    if (RsStreamBuffer* b = Stream()) {
        RsStreamLockRequest q{m_uiLockedFlags, m_uiLockedOffset, m_uiLockedSize, nullptr, 0};
        return b->Unlock(&q) != 0 ? MTRUE : MFALSE;
    }
    return MTRUE;
}

MBOOL RsDrawObject::Fill(MUINT32 uiValue, MUINT32 uiOffset, MUINT32 uiSize) {
    if (RsTexture* t = Texture()) {
        RsTextureFillRequest q{};
        q.oBox = RsBox{0, 0, 0, static_cast<MINT32>(t->GetWidth()), static_cast<MINT32>(t->GetHeight()), 1};
        q.uiFirst = 0;
        q.uiCount = 1;
        for (MUINT32 i = 0; i < 4; ++i) {
            q.auiValue[i] = uiValue;
            q.auiMask[i] = 0xFFFFFFFFu;
        }
        q.uiRop = 12;
        return t->FillLevels(&q) != 0 ? MTRUE : MFALSE;
    }
    if (RsStreamBuffer* b = Stream()) {
        if (MUINT64(uiOffset) + uiSize > b->GetCapacity()) return MFALSE;
        if (uiSize == 0) return MTRUE;
        const MUINT32 range[3] = {uiOffset, uiSize, (uiValue & 0xFF) * 0x01010101u};
        return b->FillRange(range) != 0 ? MTRUE : MFALSE;
    }
    return MFALSE;
}

MUINT32 RsDrawObject::GetSize() {
    if (RsStreamBuffer* b = Stream()) return b->GetCapacity();
    if (m_eKind == Kind::Space) return static_cast<RsSpaceResource*>(m_poObject)->GetSize();
    return 0;
}

MUINT32 RsDrawObject::GetMemoryKind() {
    if (RsStreamBuffer* b = Stream()) {
        const MUINT32 k = b->GetMemoryKind();
        return k == 1 && m_pvSystemBlock != nullptr ? 2 : k;
    }
    if (RsTexture* t = Texture()) return t->GetMemoryKind();
    return 0;
}

// A depth buffer answers its size too: its clears are cut to it.
MUINT32 RsDrawObject::GetWidth() {
    if (Zor::RsZBuffer* z = ZBuffer()) return z->GetWidth();
    if (m_poViewOf != nullptr) return DrawnSurface() != nullptr ? DrawnSurface()->GetWidth() : 0;
    RsTexture* t = Texture();
    return t != nullptr ? t->GetWidth() : 0;
}

float RsDrawObject::GetDepthScale() {
    Zor::RsZBuffer* z = ZBuffer();
    return z != nullptr ? z->DepthUnitValue() : 0.0f;
}

MUINT32 RsDrawObject::GetFormatCode() {
    RsTexture* t = Texture();
    return t != nullptr ? t->GetFormat() : 0xFFFFFFFFu;
}

MUINT32 RsDrawObject::GetHeight() {
    if (Zor::RsZBuffer* z = ZBuffer()) return z->GetHeight();
    if (m_poViewOf != nullptr) return DrawnSurface() != nullptr ? DrawnSurface()->GetHeight() : 0;
    RsTexture* t = Texture();
    return t != nullptr ? t->GetHeight() : 0;
}

MUINT32 RsDrawObject::GetDepth() {
    RsTexture* t = Texture();
    return t != nullptr ? t->GetDepth() : 0;
}

MUINT32 RsDrawObject::GetLevelCount() {
    RsTexture* t = Texture();
    return t != nullptr ? t->GetLevelCount() : 0;
}

MUINT32 RsDrawObject::GetDimensionKind() {
    RsTexture* t = Texture();
    return t != nullptr ? t->GetKind() : 0;
}

MUINT32 RsDrawObject::GetSizeUnits() {
    return m_eKind == Kind::Space ? static_cast<RsSpaceResource*>(m_poObject)->GetSizeUnits() : 0;
}

// The image a render target draws into: the first of a texture, a view's own.
RsSurface* RsDrawObject::DrawnSurface() const {
    RsTexture* t = Texture();
    return t != nullptr ? t->GetSubresourceSurface(m_uiImage) : nullptr;
}

// The same image as the colour sub-surface the clears fill.
RsSubSurface* RsDrawObject::DrawnImage() const {
    RsSurface* s = DrawnSurface();
    return s != nullptr && !Texture()->IsDepth() ? static_cast<RsSubSurface*>(s->GetLevelObject()) : nullptr;
}

MUINT32 RsDrawObject::GetFillKind() {
    if (m_eKind != Kind::Texture) return 0;
    // The float packing answers for the formats of halves and floats only.
    RsSubSurface* s = DrawnImage();
    RsClearValue v{};
    return s != nullptr && s->PackFloatClearValue(0, 0, 0, 0, &v) != 0 ? 5 : 2;
}

MBOOL RsDrawObject::PrepareFill(MUINT32 uiFill, MUINT32 uiColour, MUINT32* puiWords) {
    RsSubSurface* s = DrawnImage();
    RsClearValue v{};
    if (s == nullptr) return MFALSE;
    if (uiFill == 0) {
        if (!s->PackClearValue(uiColour, &v)) return MFALSE;
    } else if (uiFill == 2) {
        if (!s->PackColourAsFloats(uiColour, &v)) return MFALSE;
    } else {
        return MFALSE;
    }
    for (MUINT32 i = 0; i < 4; ++i) puiWords[i] = v.auiWord[i];
    return MTRUE;
}

MBOOL RsDrawObject::FillRect(const MUINT32* w, const RsClearRect& r, MUINT32 uiChannels) {
    RsSubSurface* s = DrawnImage();
    if (s == nullptr) return MFALSE;
    if ((uiChannels & 15) == 0 || r.iRight <= r.iLeft || r.iBottom <= r.iTop) return MTRUE;
    const MUINT32 ok = s->ColorFill(w[0], w[1], w[2], w[3], r.iLeft, r.iTop, r.iRight, r.iBottom, uiChannels & 15,
                                    static_cast<MINT32>(m_uiSlice));
    // The fill leaves its last slice selected: the image's own locations again.
    if (Texture()->GetKind() == RsTexture::kVolume) s->ClearSlice();
    return ok != 0 ? MTRUE : MFALSE;
}

namespace {

// The 24-bit fixed-point depth of a clear as the float the depth buffer's
// own conversion takes: the middle of the value's step, so that a 24-bit
// buffer gets the value back exactly and narrower ones its leading bits.
float DepthOfFixed(MUINT32 uiDepth) {
    const MUINT32 d = uiDepth > 0xFFFFFFu ? 0xFFFFFFu : uiDepth;
    return static_cast<float>((static_cast<double>(d) + 0.5) / 16777216.0);
}

// A depth texture's fill of a clear (the depth in 24-bit fixed point): the
// fill word and the bits it writes, by the texture's FormatID; false for a
// texture that holds no depth. 29 keeps the depth in bits 8-31 over an
// 8-bit stencil, 28 in bits 1-15 over a 1-bit stencil, 40 in all 32 bits,
// 27 in 16 bits; 16-bit texels come twice in the word. Each depth is the
// nearest value of its width; the stencil bits written are those of the
// stencil write mask.
bool DepthTextureFill(MUINT32 uiFormat, MUINT32 bDepth, MUINT32 uiDepth, MUINT32 bStencil, MUINT32 uiStencil,
                      MUINT32 uiStencilWriteMask, MUINT32* puiWord, MUINT32* puiMask) {
    const MUINT64 d = uiDepth > 0xFFFFFFu ? 0xFFFFFFu : uiDepth;
    const auto scaled = [d](MUINT64 ullMax) { return static_cast<MUINT32>((d * ullMax + 0x7FFFFFu) / 0xFFFFFFu); };
    const MUINT32 uiDepthBits = bDepth != 0 ? 0xFFFFFFFFu : 0;
    const MUINT32 uiStencilBits = bStencil != 0 ? uiStencilWriteMask : 0;
    switch (uiFormat) {
    case 29:
        *puiWord = static_cast<MUINT32>(d << 8) | (uiStencil & 0xFFu);
        *puiMask = (uiDepthBits & 0xFFFFFF00u) | (uiStencilBits & 0xFFu);
        return true;
    case 28:
        *puiWord = ((scaled(0x7FFFu) << 1) | (uiStencil & 1u)) * 0x10001u;
        *puiMask = ((uiDepthBits & 0xFFFEu) | (uiStencilBits & 1u)) * 0x10001u;
        return true;
    case 40:
        *puiWord = scaled(0xFFFFFFFFu);
        *puiMask = uiDepthBits;
        return true;
    case 27:
        *puiWord = scaled(0xFFFFu) * 0x10001u;
        *puiMask = uiDepthBits;
        return true;
    default: return false;
    }
}

}  // namespace

MBOOL RsDrawObject::PrepareDepthClear(MUINT32 bDepth, MUINT32 uiDepth, MUINT32 bStencil, MUINT32 uiStencil, MUINT32,
                                      MUINT32* puiPrepared) {
    // A depth texture (a framebuffer object's depth image) is cleared by a
    // masked fill of the image drawn into.
    if (RsTexture* t = Texture())
        return DrawnSurface() != nullptr && DepthTextureFill(t->GetFormat(), bDepth, uiDepth, bStencil, uiStencil,
                                                             0xFFu, &puiPrepared[0], &puiPrepared[1])
                   ? MTRUE
                   : MFALSE;
    Zor::RsZBuffer* z = ZBuffer();
    MUINT32 value[4], mask[5];
    if (z == nullptr || !z->ComputeClearValue(bDepth, DepthOfFixed(uiDepth), bStencil, uiStencil, 0xFFu, value, mask))
        return MFALSE;
    puiPrepared[0] = value[0];
    puiPrepared[1] = mask[0];
    return MTRUE;
}

MBOOL RsDrawObject::RequestDepthClear(const RsDepthClearRequest& q) {
    const RsClearRect& r = q.oRect;
    if (RsTexture* t = Texture()) {
        RsSurface* s = DrawnSurface();
        MUINT32 uiWord = 0, uiMask = 0;
        if (s == nullptr || !DepthTextureFill(t->GetFormat(), q.bDepth, q.uiDepth, q.bStencil, q.uiStencil,
                                              q.uiStencilWord & 0xFFu, &uiWord, &uiMask))
            return MFALSE;
        if (uiMask == 0 || r.iRight <= r.iLeft || r.iBottom <= r.iTop) return MTRUE;
        RsFillRequest f{};
        f.oBox = RsBox{r.iLeft, r.iTop, 0, r.iRight, r.iBottom, 1};
        f.auiValue[0] = uiWord;
        if (uiMask != 0xFFFFFFFFu) {
            f.uiFlags |= kFillMask;
            f.auiMask[0] = uiMask;
        }
        return s->Fill(&f) != 0 ? MTRUE : MFALSE;
    }
    Zor::RsZBuffer* z = ZBuffer();
    if (z == nullptr) return MFALSE;
    if (r.iRight <= r.iLeft || r.iBottom <= r.iTop) return MTRUE;
    // Stencil bits outside the write mask keep their values; a clear that
    // would change nothing writes nothing.
    const MUINT32 bStencil = q.bStencil != 0 && (q.uiStencilWord & 0xFFu) != 0 ? 1 : 0;
    if (q.bDepth == 0 && bStencil == 0) return MTRUE;
    Zor::RsDepthClearRequest c{};
    c.bDepth = q.bDepth;
    c.bStencil = bStencil;
    c.iX0 = r.iLeft;
    c.iY0 = r.iTop;
    c.iX1 = r.iRight;
    c.iY1 = r.iBottom;
    c.fDepth = DepthOfFixed(q.uiDepth);
    c.uiStencil = q.uiStencil;
    c.uiStencilMask = q.uiStencilWord & 0xFFu;
    if (!z->ComputeClearValue(c.bDepth, c.fDepth, c.bStencil, c.uiStencil, c.uiStencilMask, c.auiValue, c.auiMask))
        return MFALSE;
    return z->Clear(&c) != 0 ? MTRUE : MFALSE;
}

MBOOL RsDrawObject::GetAddress(MUINT32 uiKind, SurfaceAddress* poOut) {
    *poOut = kDefaultSurfaceAddress;
    if (Texture() != nullptr) {
        RsSurface* s = DrawnSurface();
        if (s == nullptr) return MFALSE;
        return AtSlice([&] { return s->GetLocation(uiKind, poOut, nullptr, nullptr) != 0; }) ? MTRUE : MFALSE;
    }
    if (RsStreamBuffer* b = Stream()) return b->GetAddress(0, poOut, nullptr, nullptr) != 0 ? MTRUE : MFALSE;
    if (m_eKind == Kind::Space) return static_cast<RsSpaceResource*>(m_poObject)->GetAddress(0, poOut, nullptr);
    return MFALSE;
}

MBOOL RsDrawObject::GetLocationWord(MUINT32 uiSelector, SurfaceAddress* poOut, MUINT32* puiWord) {
    *poOut = kDefaultSurfaceAddress;
    *puiWord = 0;
    RsSurface* s = nullptr;
    if (Texture() != nullptr)
        s = DrawnSurface();
    else if (Zor::RsZBuffer* z = ZBuffer())
        s = z;
    if (s == nullptr) return MFALSE;
    return AtSlice([&] { return s->GetLocation(uiSelector, poOut, puiWord, nullptr) != 0; }) ? MTRUE : MFALSE;
}

MBOOL RsDrawObject::GetLocationWords(MUINT32 uiSelector, SurfaceAddress* poOut, MUINT32* puiWord1, MUINT32* puiWord2) {
    *poOut = kDefaultSurfaceAddress;
    *puiWord1 = *puiWord2 = 0;
    RsSurface* s = DrawnSurface();
    if (s == nullptr) return MFALSE;
    return AtSlice([&] { return s->GetLocation(uiSelector, poOut, puiWord1, puiWord2) != 0; }) ? MTRUE : MFALSE;
}

DmaTagRecord* RsDrawObject::GetTagRecord() {
    if (RsStreamBuffer* b = Stream()) return &b->Resource();
    if (RsTexture* t = Texture()) {
        SurfaceAddress a = kDefaultSurfaceAddress;
        if (t->GetLocation(0, &a, nullptr, nullptr) != 0 && a.Kind() == kSurfAddrResource) return a.Record();
    }
    return nullptr;
}

void RsDrawObject::StampTag(MUINT64 ullTag, MUINT32 bWritten, MUINT32) {
    DmaTagRecord* r = GetTagRecord();
    if (r != nullptr) r->SetTag(ullTag, bWritten != 0 ? kDmaTagWrite : kDmaTagRead, m_uiEngine);
}

MUINT64 RsDrawObject::GetTagValue(MUINT32) {
    DmaTagRecord* r = GetTagRecord();
    return r != nullptr ? r->GetTag(kDmaTagBoth, m_uiEngine) : 0;
}

MUINT32 RsDrawLink::Engine() const {
    StreamWriterSubclass* w = m_roBase.GetMainWriter();
    return w != nullptr ? w->GetEngineIndex() : 1;
}

// Pool 5 has no memory class of its own for allocated buffers: like a
// texture's, it is placed in pool 3.
constexpr MUINT32 AllocatedPool(MUINT32 uiPool) { return uiPool == 5 ? 3 : uiPool; }

RsDrawResource* RsDrawLink::Stream(MUINT32 uiBytes, MUINT32 uiPool) {
    uiPool = AllocatedPool(uiPool);
    return RsDrawObject::Wrap(m_roDevice.CreateStreamBuffer(uiBytes, uiPool), RsDrawObject::Kind::Stream, Engine());
}

RsDrawResource* RsDrawLink::CreateTexture(MUINT32 w, MUINT32 h, MUINT32 d, MUINT32 levels, MUINT32 format,
                                          MUINT32 pool) {
    return RsDrawObject::Wrap(m_roDevice.CreateTexture(w, h, d, levels, format, pool), RsDrawObject::Kind::Texture,
                              Engine());
}

// A vertex store of pool 1 would get no allocation and, as no memory can
// be handed through this call, no memory at all: the engine could not read
// it nor the CPU write it. It is placed in pool 4, the allocated pool of the
// same segment preference.
RsDrawResource* RsDrawLink::CreateVec4Store(MUINT32 uiBytes, MUINT32 uiPool) {
    uiPool = uiPool == 1 ? 4 : AllocatedPool(uiPool);
    return RsDrawObject::Wrap(m_roDevice.CreateVec4Store(uiBytes, uiPool),
                              uiPool == 6 ? RsDrawObject::Kind::Space : RsDrawObject::Kind::Stream, Engine());
}

RsDrawResource* RsDrawLink::CreateSpace4Resource(MUINT32 uiBytes, MUINT32 uiPool) {
    return RsDrawObject::Wrap(m_roDevice.CreateSpace4Resource(uiBytes, uiPool), RsDrawObject::Kind::Space, Engine());
}

RsDrawResource* RsDrawLink::CreateSpace5Resource(MUINT32 uiBytes, MUINT32 uiPool) {
    return RsDrawObject::Wrap(m_roDevice.CreateSpace5Resource(uiBytes, uiPool), RsDrawObject::Kind::Space, Engine());
}

RsDrawResource* RsDrawLink::CreateSpace6Resource(MUINT32 uiBytes, MUINT32 uiPool) {
    return RsDrawObject::Wrap(m_roDevice.CreateSpace6Resource(uiBytes, uiPool), RsDrawObject::Kind::Space, Engine());
}

RsDrawResource* RsDrawLink::CreateFragPtrsBuffer(MUINT32 uiBytes, MUINT32 uiPool) {
    return RsDrawObject::Wrap(m_roDevice.CreateFragPtrsBuffer(uiBytes, uiPool), RsDrawObject::Kind::Other, Engine());
}
