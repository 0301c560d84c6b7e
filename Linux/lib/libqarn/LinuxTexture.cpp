/*
 * Wraps render-core textures, buffers and streams behind two thin classes that answer queries and
 * pass on locks, fills and copies. LinuxTexture resolves a mip level to one subresource, fills in
 * a zeroed request structure and hands it to the surface, sub-surface or base texture.
 * LinuxDrawView holds one object pointer together with a shape tag, and the tag decides which cast
 * and which call each operation uses. Results are reduced to plain values: zero, a null pointer or
 * a fixed code stands for anything that could not be resolved.
 */
#include <cstring>

#include "Linux/lib/libqarn/LinuxDevice.h"
#include "WDDM/Context/RsShaderSubstitution.h"
#include "WDDM/Resources/RsBuffer.h"
#include "WDDM/Resources/RsSubSurface.h"

namespace {

// floor(log2(v)), 0 for 0 and 1.
constexpr MUINT32 Log2Floor(MUINT32 v) {
    // Counts the shifts needed to bring v down to 1, so sizes that are not powers of two round
    // down: 768 takes 9 shifts, as 512 does.
    MUINT32 n = 0;
    while (v > 1) v >>= 1, ++n;
    return n;
}
static_assert(Log2Floor(0) == 0 && Log2Floor(1) == 0 && Log2Floor(1024) == 10 && Log2Floor(768) == 9);

// Plane mask and operation as the render core's request flags.
constexpr MUINT32 FillFlags(MUINT32 uiRop, MUINT32 uiPlaneMask) {
    // A flag is raised only where the value differs from the default, a full plane mask or
    // operation 12. The rectangle-list flag is always present, so the plain case yields 4 and a
    // partial mask with operation 6 yields 7.
    return kFillRectList | (uiPlaneMask != 0xFFFFFFFFu ? kFillMask : 0) | (uiRop != 12 ? kFillRop : 0);
}
static_assert(FillFlags(12, 0xFFFFFFFFu) == 4 && FillFlags(6, 0x00FFFFFFu) == 7);

// Stands in for the box of a request whose real geometry travels in a rectangle list.
constexpr RsBox kUnitBox = {0, 0, 0, 1, 1, 1};

}  // namespace

// ---------------------------------------------------------------------------
// LinuxTexture

MUINT32 LinuxTexture::Init(RsDeviceBase* poDevice, const RsResourceDesc* poDesc) {
    // The base class must succeed first. Its non-zero code is returned unchanged, and the log2
    // sizes are then left unset.
    const MUINT32 r = RsTexture::Init(poDevice, poDesc);
    if (r != 0) return r;
    // Entry 0 of the memory array supplies the base dimensions, so poMemory must point to at least
    // one entry.
    const RsSurfaceMemory& m = poDesc->poMemory[0];
    m_auiLog2[0] = Log2Floor(m.uiWidth);
    m_auiLog2[1] = Log2Floor(m.uiHeight);
    m_auiLog2[2] = Log2Floor(m.uiDepth);
    return 0;
}

RsObject* LinuxTexture::GetLevelSurface(MUINT32 uiLevel) {
    // A cube stores all faces of one level next to each other, so a level starts at level times
    // face count: with 6 faces, level 2 begins at subresource 12. The product is 64 bits wide so
    // that a huge level fails the range check instead of wrapping to a valid index.
    const MUINT64 i = GetKind() == kCube ? MUINT64(uiLevel) * FaceCount() : uiLevel;
    return i < SubresourceCount() && GetSubresourceSurface(static_cast<MUINT32>(i)) != nullptr
               ? GetSubresourceSurface(static_cast<MUINT32>(i))->GetLevelObject()
               : nullptr;
}

RsSurface* LinuxTexture::GetLevelSurfacePart(MUINT32 uiLevel) {
    // Same index rule as GetLevelSurface, but this returns the surface itself rather than its
    // level object. For a cube that is the first face of the level.
    const MUINT64 i = GetKind() == kCube ? MUINT64(uiLevel) * FaceCount() : uiLevel;
    return i < SubresourceCount() ? GetSubresourceSurface(static_cast<MUINT32>(i)) : nullptr;
}

MUINT32 LinuxTexture::GetAddress() {
    RsSurface* s = GetLevelSurfacePart(0);
    SurfaceAddress a = kDefaultSurfaceAddress;
    if (s == nullptr || !s->GetLocation(0, &a, nullptr, nullptr)) return 0;
    // A resource-relative location holds only an offset, so the base address of its record is
    // added. Other kinds, or a location without a record, return the field as it is. A result of 0
    // also stands for a failed lookup.
    if (a.Kind() == kSurfAddrResource && a.Record() != nullptr) return a.Record()->m_uiBaseAddress + a.Field();
    return a.Field();
}

MUINT32 LinuxTexture::GetBitsPerPixel() {
    RsSurface* s = GetLevelSurfacePart(0);
    return s != nullptr ? s->GetBitsPerPixel() : 0;
}

MUINT32 LinuxTexture::GetPitchBytes() {
    RsSurface* s = GetLevelSurfacePart(0);
    return s != nullptr ? s->GetDescriptor()->m_uiPitch : 0;
}

MUINT32 LinuxTexture::GetPitchInPixels() {
    const MUINT32 bpp = GetBitsPerPixel();
    // The multiplication by 8 is done in 64 bits so that a large pitch cannot overflow. A pitch of
    // 4096 bytes at 32 bits per pixel gives 1024 pixels; an unknown pixel size gives 0 rather than
    // a division by zero.
    return bpp != 0 ? static_cast<MUINT32>(MUINT64(GetPitchBytes()) * 8 / bpp) : 0;
}

MUINT32 LinuxTexture::Lock(void** ppvAddress, MUINT32* puiPitch) {
    RsTextureLockRequest q{};
    q.uiFlags = 0x40 | 0x200;
    // Only a return of exactly 1 counts as locked. On any other value both outputs are left
    // untouched, and either output pointer may be null.
    if (RsTexture::Lock(&q) != 1) return 0;
    if (ppvAddress != nullptr) *ppvAddress = q.pvData;
    if (puiPitch != nullptr) *puiPitch = q.uiRowPitch;
    return 1;
}

MUINT32 LinuxTexture::Unlock() {
    RsTextureLockRequest q{};
    return RsTexture::Unlock(&q) != 0 ? 1 : 0;
}

MUINT32 LinuxTexture::FillRects(MUINT32 uiColour, const MUINT32* puiRects, MUINT32 uiCount, MUINT32 uiRop,
                                MUINT32 uiPlaneMask) {
    RsSurface* s = GetLevelSurfacePart(0);
    if (s == nullptr) return 0;
    RsFillRequest q{};
    // The unit box only fills the field; the area comes from puiRects and uiCount, which
    // kFillRectList in the flags announces. The list is passed by pointer and is not copied here.
    q.oBox = kUnitBox;
    q.auiValue[0] = uiColour;
    q.uiFlags = FillFlags(uiRop, uiPlaneMask);
    q.auiMask[0] = uiPlaneMask;
    q.uiRop = uiRop;
    q.uiRectCount = uiCount;
    q.puiRects = puiRects;
    // Fill's own return value is passed through, not reduced to 0 or 1 as ClearRect does.
    return s->Fill(&q);
}

MUINT32 LinuxTexture::CopyRects(LinuxTexture* poSource, const MUINT32* puiRecords, MUINT32 uiCount, MUINT32 uiRop,
                                MUINT32 uiPlaneMask) {
    if (poSource == nullptr) return 0;
    // An empty list is a success with nothing to do, so no request is submitted. A missing source
    // is checked first and still fails.
    if (uiCount == 0) return 1;
    RsTextureCopyRequest q{};
    q.oSrc = kUnitBox;
    q.oDst = kUnitBox;
    q.uiCount = 1;
    q.uiPlaneMask = uiPlaneMask;
    q.uiRop = uiRop;
    q.bRectList = 1;
    q.uiRectCount = uiCount;
    q.puiRects = puiRecords;
    return CopySubresources(poSource, &q);
}

MUINT32 LinuxTexture::CopyRect(LinuxTexture* poSource, MINT32 sx, MINT32 sy, MINT32 dx, MINT32 dy, MUINT32 sw,
                               MUINT32 sh, MUINT32 dw, MUINT32 dh, MUINT32 uiRop, MUINT32 uiPlaneMask,
                               MUINT32 uiSrcLevel, MUINT32 uiDstLevel) {
    if (poSource == nullptr) return 0;
    RsTextureCopyRequest q{};
    // Position and size become corner coordinates with an exclusive far edge: x 10 with width 20
    // gives 10 to 30. The depth range 0 to 1 selects a single slice.
    q.oSrc = RsBox{sx, sy, 0, sx + static_cast<MINT32>(sw), sy + static_cast<MINT32>(sh), 1};
    q.oDst = RsBox{dx, dy, 0, dx + static_cast<MINT32>(dw), dy + static_cast<MINT32>(dh), 1};
    // Source and destination need separate face counts, because one may be a cube and the other
    // not. Each level number is scaled by its own count to reach the first face of that level.
    const MUINT32 srcFaces = poSource->GetKind() == kCube ? poSource->FaceCount() : 1;
    const MUINT32 dstFaces = GetKind() == kCube ? FaceCount() : 1;
    q.uiFirstSource = uiSrcLevel * srcFaces;
    q.uiFirstDestination = uiDstLevel * dstFaces;
    q.uiCount = 1;
    q.uiPlaneMask = uiPlaneMask;
    q.uiRop = uiRop;
    return CopySubresources(poSource, &q) != 0 ? 1 : 0;
}

MUINT32 LinuxTexture::ConvertCopy(LinuxTexture* poSource, const MINT32 aiSourceRect[4], const MINT32 aiDestRect[4],
                                  MUINT32 uiSourceLevel, MUINT32 uiDestLevel, MUINT32 uiPlaneMask, MUINT32 uiRop,
                                  MUINT32 uiFilter, MUINT32 bColourAdjust, double dBrightness, double dContrast,
                                  double dHue, double dSaturation, const MINT32* piClipRects, MUINT32 uiClipCount,
                                  MUINT32 bClip) {
    if (poSource == nullptr || aiSourceRect == nullptr || aiDestRect == nullptr) return 0;
    // Both levels must resolve before the description is built; an out-of-range level ends the
    // call with 0.
    RsObject* src = poSource->GetLevelSurface(uiSourceLevel);
    RsObject* dst = GetLevelSurface(uiDestLevel);
    if (src == nullptr || dst == nullptr) return 0;
    RsBlitDescription d{};
    // The incoming rectangles hold two corners of two coordinates each, while the description
    // holds two corners of three. Elements 2 and 3 therefore move to slots 3 and 4; slot 2 keeps
    // its zero and slot 5 becomes 1, giving one slice.
    for (int i = 0; i < 2; ++i) {
        d.aiSource[i] = aiSourceRect[i];
        d.aiSource[3 + i] = aiSourceRect[2 + i];
        d.aiDestination[i] = aiDestRect[i];
        d.aiDestination[3 + i] = aiDestRect[2 + i];
    }
    d.aiSource[5] = d.aiDestination[5] = 1;
    d.uiRop = uiRop;
    d.uiPlaneMask = uiPlaneMask;
    // Mask and operation are always stored, but flagged only when they differ from the defaults.
    // The optional groups below are both stored and flagged only on request, so an unused group
    // stays zero.
    d.uiFlags =
        (uiPlaneMask != 0xFFFFFFFFu ? RsBlitDescription::kPlaneMask : 0) | (uiRop != 12 ? RsBlitDescription::kRop : 0);
    if (uiFilter != 0) {
        d.uiFlags |= RsBlitDescription::kFilter;
        d.uiFilter = uiFilter;
    }
    if (bColourAdjust) {
        d.uiFlags |= RsBlitDescription::kColourAdjust;
        // Row 0 of the colour table takes brightness and contrast, row 1 takes hue and saturation.
        d.adColour[0][0] = dBrightness, d.adColour[0][1] = dContrast;
        d.adColour[1][0] = dHue, d.adColour[1][1] = dSaturation;
    }
    if (bClip) {
        d.uiFlags |= RsBlitDescription::kClipRects;
        // The clip list is borrowed, so the caller must keep it alive for the duration of the
        // call.
        d.piClipRects = piClipRects;
        d.uiClipCount = uiClipCount;
    }
    // Texture levels are sub-surfaces.
    return static_cast<RsSubSurface*>(dst)->Blit(static_cast<RsSubSurface*>(src), &d) != 0 ? 1 : 0;
}

MUINT32 LinuxTexture::ClearRect(MUINT32 uiValue, MINT32 x, MINT32 y, MUINT32 w, MUINT32 h, MUINT32 uiLevel) {
    RsSurface* s = GetLevelSurfacePart(uiLevel);
    if (s == nullptr) return 0;
    // The flags stay 0: unlike FillRects, this describes one box directly and announces no
    // rectangle list, mask or special operation.
    RsFillRequest q{};
    q.oBox = RsBox{x, y, 0, x + static_cast<MINT32>(w), y + static_cast<MINT32>(h), 1};
    q.auiValue[0] = uiValue;
    q.auiMask[0] = 0xFFFFFFFFu;
    q.uiRop = 12;
    return s->Fill(&q) != 0 ? 1 : 0;
}

MUINT32 LinuxTexture::SetRegisterFormat(MUINT32 uiRegFormat) {
    RsSurface* s = GetLevelSurfacePart(0);
    if (s == nullptr) return 0;
    Zor::MmSurfDescEx* d = s->GetDescriptor();
    Zor::SurfDescInitOpt o = d->Options();
    // Replaces only the top seven bits of option word 0 and keeps the lower 25. With word
    // 0x12345678 and format 5, the kept part is 0x00345678 and the result 0x0A345678.
    o.m_auiWord[0] = (o.m_auiWord[0] & 0x01FFFFFFu) | (uiRegFormat & 0x7F) << 25;
    // The descriptor is initialised again from the edited options, and its own state afterwards
    // decides the result.
    d->Init(o);
    return d->IsInitialised() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// LinuxDrawView

LinuxDrawView::~LinuxDrawView() = default;

RsSurface* LinuxDrawView::Level0() const {
    // The shape tag is what makes the downcast valid, so every shape other than a texture answers
    // null here.
    return m_eShape == kTexture ? static_cast<RsTexture*>(m_poObject)->GetSubresourceSurface(0) : nullptr;
}

MUINT32 LinuxDrawView::Release() {
    // A view that does not own its object keeps the pointer and reports success, and so does a
    // second call on an owning view.
    if (!m_bOwns || m_poObject == nullptr) return 1;
    RsObject* o = m_poObject;
    // The member is cleared before the object is released and deleted, so the view no longer
    // refers to it while that happens.
    m_poObject = nullptr;
    const MUINT32 r = o->Release() ? 1 : 0;
    delete o;
    return r;
}

MUINT32 LinuxDrawView::Lock(RsDrawLock* l) {
    if (l == nullptr || m_poObject == nullptr) return 0;
    switch (m_eShape) {
    case kTexture: {
        RsTextureLockRequest q{};
        // For a texture the offset field carries a subresource index, not a byte offset as it does
        // for streams and buffers.
        q.uiSubresource = l->uiOffset;
        if (static_cast<RsTexture*>(m_poObject)->Lock(&q) != 1) return 0;
        l->pvData = q.pvData;
        l->uiPitch = q.uiRowPitch;
        m_bLockedTexture = true;
        return 1;
    }
    case kStream: {
        RsStreamBuffer* b = static_cast<RsStreamBuffer*>(m_poObject);
        // Size 0 means everything from the offset to the end: capacity 4096 with offset 1024 gives
        // 3072. An offset past the end is clamped to the capacity, giving 0 instead of a wrapped
        // unsigned value.
        const MUINT32 size = l->uiSize != 0
                                 ? l->uiSize
                                 : b->GetCapacity() - (l->uiOffset < b->GetCapacity() ? l->uiOffset : b->GetCapacity());
        RsStreamLockRequest q{kStreamAddOffset, l->uiOffset, size, nullptr, 0};
        if (b->Lock(&q) != kLockDone) return 0;
        l->pvData = q.pvData;
        l->uiPitch = 0;
        return 1;
    }
    case kBuffer: {
        RsBuffer* b = static_cast<RsBuffer*>(m_poObject);
        // The sum is formed in 64 bits, so offset 0xFFFFFFF0 with size 0x20 is rejected rather
        // than wrapping round to 0x10.
        if (MUINT64(l->uiOffset) + l->uiSize > b->ByteSize()) return 0;
        MUINT8* p = static_cast<MUINT8*>(b->Lock());
        if (p == nullptr) return 0;
        // A buffer lock takes no offset and returns the start, so the offset is added here; for a
        // stream it travelled in the request instead.
        l->pvData = p + l->uiOffset;
        l->uiPitch = 0;
        return 1;
    }
    default: return 0;
    }
}

MBOOL LinuxDrawView::Unlock() {
    if (m_poObject == nullptr) return MFALSE;
    switch (m_eShape) {
    case kTexture: {
        RsTextureLockRequest q{};
        m_bLockedTexture = false;
        return static_cast<RsTexture*>(m_poObject)->Unlock(&q) != 0 ? MTRUE : MFALSE;
    }
    case kStream: {
        RsStreamLockRequest q{0, 0, 0, nullptr, 0};
        return static_cast<RsStreamBuffer*>(m_poObject)->Unlock(&q) != 0 ? MTRUE : MFALSE;
    }
    case kBuffer: return static_cast<RsBuffer*>(m_poObject)->Unlock() != 0 ? MTRUE : MFALSE;
    // The remaining shapes have nothing to unlock and report success, although Lock refuses them.
    default: return MTRUE;
    }
}

MBOOL LinuxDrawView::Fill(MUINT32 uiValue, MUINT32 uiOffset, MUINT32 uiSize) {
    if (m_poObject == nullptr) return MFALSE;
    // A texture ignores offset and size and is filled with the full 32-bit value over the whole of
    // level 0.
    if (m_eShape == kTexture) {
        RsSurface* s = Level0();
        if (s == nullptr) return MFALSE;
        RsFillRequest q{};
        q.oBox = RsBox{0, 0, 0, static_cast<MINT32>(s->GetWidth()), static_cast<MINT32>(s->GetHeight()), 1};
        q.auiValue[0] = uiValue;
        q.auiMask[0] = 0xFFFFFFFFu;
        q.uiRop = 12;
        return s->Fill(&q) != 0 ? MTRUE : MFALSE;
    }
    RsDrawLock l{0, uiOffset, uiSize, nullptr, 0};
    if (!Lock(&l)) return MFALSE;
    // The other shapes are filled bytewise with the low byte of the value: 0x11223344 writes 0x44
    // throughout.
    std::memset(l.pvData, static_cast<int>(uiValue & 0xFF), uiSize);
    return Unlock();
}

MUINT32 LinuxDrawView::GetSize() {
    if (m_poObject == nullptr) return 0;
    switch (m_eShape) {
    case kStream: return static_cast<RsStreamBuffer*>(m_poObject)->GetCapacity();
    case kBuffer: return static_cast<RsBuffer*>(m_poObject)->ByteSize();
    case kSpace: return static_cast<RsSpaceResource*>(m_poObject)->GetSize();
    case kTexture: {
        RsSurface* s = Level0();
        // This is the size held in the descriptor of subresource 0, not a sum over all levels.
        return s != nullptr ? s->GetDescriptor()->m_uiSize : 0;
    }
    default: return 0;
    }
}

MUINT32 LinuxDrawView::GetWidth() {
    RsSurface* s = Level0();
    return s != nullptr ? s->GetWidth() : 0;
}

MUINT32 LinuxDrawView::GetHeight() {
    RsSurface* s = Level0();
    return s != nullptr ? s->GetHeight() : 0;
}

MUINT32 LinuxDrawView::GetLevelCount() {
    return m_eShape == kTexture && m_poObject != nullptr ? static_cast<RsTexture*>(m_poObject)->GetLevelCount() : 0;
}

MUINT32 LinuxDrawView::GetMemoryKind() {
    if (m_poObject == nullptr) return 0;
    switch (m_eShape) {
    case kStream: return static_cast<RsStreamBuffer*>(m_poObject)->GetMemoryKind();
    case kBuffer: return static_cast<RsBuffer*>(m_poObject)->GetMemoryKind();
    case kTexture: return static_cast<RsTexture*>(m_poObject)->GetMemoryKind();
    default: return 0;
    }
}

MBOOL LinuxDrawView::GetLocationWord(MUINT32 uiSelector, SurfaceAddress* poOut, MUINT32* puiWord) {
    RsSurface* s = m_poObject != nullptr ? Level0() : nullptr;
    return s != nullptr && s->GetLocation(uiSelector, poOut, puiWord, nullptr) ? MTRUE : MFALSE;
}

MBOOL LinuxDrawView::GetLocationWords(MUINT32 uiSelector, SurfaceAddress* poOut, MUINT32* puiWord1, MUINT32* puiWord2) {
    RsSurface* s = m_poObject != nullptr && m_eShape == kTexture ? Level0() : nullptr;
    return s != nullptr && s->GetLocation(uiSelector, poOut, puiWord1, puiWord2) ? MTRUE : MFALSE;
}

// The selector argument is ignored; every shape is asked with selector 0.
MBOOL LinuxDrawView::GetAddress(MUINT32, SurfaceAddress* poOut) {
    if (m_poObject == nullptr || poOut == nullptr) return MFALSE;
    switch (m_eShape) {
    case kTexture: {
        RsSurface* s = Level0();
        return s != nullptr && s->GetLocation(0, poOut, nullptr, nullptr) ? MTRUE : MFALSE;
    }
    case kStream:
        return static_cast<RsStreamBuffer*>(m_poObject)->GetAddress(0, poOut, nullptr, nullptr) ? MTRUE : MFALSE;
    case kBuffer: return static_cast<RsBuffer*>(m_poObject)->GetLocation(0, poOut, nullptr, nullptr) ? MTRUE : MFALSE;
    case kSpace: return static_cast<RsSpaceResource*>(m_poObject)->GetAddress(0, poOut, nullptr);
    default: return MFALSE;
    }
}

// The record belongs to the wrapped object, so the pointer lasts no longer than that object.
// Shapes without a record return null, which makes StampTag do nothing and GetTagValue return 0.
DmaTagRecord* LinuxDrawView::GetTagRecord() {
    if (m_poObject == nullptr) return nullptr;
    switch (m_eShape) {
    case kTexture: return &static_cast<RsTexture*>(m_poObject)->Allocation();
    case kStream: return &static_cast<RsStreamBuffer*>(m_poObject)->Resource();
    case kBuffer: return &static_cast<RsBuffer*>(m_poObject)->Resource();
    default: return nullptr;
    }
}

void LinuxDrawView::StampTag(MUINT64 ullTag, MUINT32 bWritten, MUINT32) {
    if (DmaTagRecord* r = GetTagRecord()) r->SetTag(ullTag, bWritten ? kDmaTagWrite : kDmaTagRead, 1);
}

MUINT64 LinuxDrawView::GetTagValue(MUINT32) {
    DmaTagRecord* r = GetTagRecord();
    return r != nullptr ? r->GetTag(kDmaTagBoth, 1) : 0;
}

// All ones marks a view that has no format, that is, one that is not a texture or holds no object.
MUINT32 LinuxDrawView::GetFormatCode() {
    return m_eShape == kTexture && m_poObject != nullptr ? static_cast<RsTexture*>(m_poObject)->GetFormat()
                                                         : 0xFFFFFFFFu;
}

MUINT32 LinuxDrawView::IsPackedColour() { return IsPackedColourFormat(GetFormatCode()) ? 1 : 0; }
