/*
 * Implements copy-on-write link records, buffers that own one allocation and the surface over it,
 * and a view that keeps its data in CPU memory. The owning buffers send locks and fills to their
 * surface, and must free that surface before the allocation below it. The view copies its data
 * into the upload ring when Sync asks for it, remembers the ring buffer and its generation, and
 * places a new copy once either the data or that generation has changed. Reference-counted objects
 * run Release before deletion and again from their destructors, so each Release clears what it
 * gives up.
 */
#include "WDDM/Resources/RsBuffer.h"

#include <string.h>

#include "WDDM/RsDevice.h"
#include "WDDM/Resources/RsStreamBuffer.h"
#include "WDDM/Resources/RsSubSurface.h"

// ---------------------------------------------------------------------------
// Link records

MBOOL RsLinkGroupHandle::Create() {
    poGroup = static_cast<RsLinkGroup*>(g_poAllocator->Alloc(sizeof(RsLinkGroup)));
    puiCount = static_cast<MUINT32*>(g_poAllocator->Alloc(sizeof(MUINT32)));
    if (poGroup == nullptr || puiCount == nullptr) {
        g_poAllocator->Free(poGroup);
        g_poAllocator->Free(puiCount);
        poGroup = nullptr;
        puiCount = nullptr;
        return MFALSE;
    }
    memset(poGroup, 0, sizeof *poGroup);
    *puiCount = 1;
    return MTRUE;
}

// The handle ends up empty even when other users keep the record, so a second call does nothing.
void RsLinkGroupHandle::ReleaseHandle() {
    if (puiCount != nullptr && --*puiCount == 0) {
        g_poAllocator->Free(puiCount);
        g_poAllocator->Free(poGroup);
    }
    poGroup = nullptr;
    puiCount = nullptr;
}

void RsLinkGroupHandle::Share(const RsLinkGroupHandle& o) {
    // Sharing one's own record must stop here: with a use count of 1, the release below would free
    // the record about to be taken. An empty source leaves this handle as it was.
    if (o.poGroup == poGroup || o.puiCount == nullptr) return;
    ReleaseHandle();
    poGroup = o.poGroup;
    puiCount = o.puiCount;
    ++*puiCount;
}

RsLinkGroup* RsLinkGroupHandle::Writable() {
    if (puiCount == nullptr || *puiCount <= 1) return poGroup;
    // The copy goes to the stack first because ReleaseHandle clears poGroup. With a count of 2,
    // the other user keeps the old record at count 1 and this handle gets its own, also at 1. If
    // Create fails, the result is null and the handle stays empty.
    const RsLinkGroup copy = *poGroup;
    ReleaseHandle();
    if (!Create()) return nullptr;
    *poGroup = copy;
    return poGroup;
}

bool RsLinkGroupHandle::IsLinked() const { return poGroup != nullptr && poGroup->bLinked != 0; }

// ---------------------------------------------------------------------------
// Buffers over one allocation

RsBuffer::~RsBuffer() { RsBuffer::Release(); }

MUINT32 RsInitElementSurface(RsDeviceBase* poDevice, RsResourceDesc* poDesc, RsResourceBase& roResource,
                             RsSurface& roSurface, Zor::SurfDescInitOpt& roInitOpt, MUINT32& ruiByteSize) {
    if (poDevice == nullptr || poDesc == nullptr || poDesc->poMemory == nullptr) return 0;
    const RsSurfaceMemory& m = poDesc->poMemory[0];
    // The product is formed in 64 bits so that overflow can be seen: 65536 x 16384 elements give
    // 4294967296 bytes, one more than fits, and are refused.
    const MUINT64 bytes = MUINT64(m.uiWidth) * m.uiHeight * 4;
    if (bytes > 0xFFFFFFFFull) return 0;
    ruiByteSize = static_cast<MUINT32>(bytes);
    RsResourceBase* r = nullptr;
    // In pool 1 r stays null, so the surface is set up with neither an allocation nor an init
    // option.
    if (poDesc->uiPool != 1) {
        if (roResource.AllocateSurface(poDevice, poDesc, &m, 1, &roInitOpt, 0, nullptr, 0) != 0) return 0;
        r = &roResource;
    }
    return roSurface.Init(poDevice, r, poDesc, &m, r != nullptr ? &roInitOpt : nullptr, nullptr) ? 1 : 0;
}

MUINT32 RsBuffer::Init(RsDeviceBase* poDevice, RsResourceDesc* poDesc) {
    if (!RsInitElementSurface(poDevice, poDesc, m_oResource, m_oSurface, m_oInitOpt, m_uiByteSize)) return 0;
    // The cast fixes which base address the untyped owner field holds, so a reader has to cast it
    // back to RsObject. It is written after success; a failed Init leaves the description's owner
    // alone.
    poDesc->pvOwner = static_cast<RsObject*>(this);
    poDesc->uiOwnerWord = 0;
    return 1;
}

MBOOL RsBuffer::Release() {
    // The surface's back ends let go of the allocation before it is freed.
    MUINT32 r = m_oSurface.Free();
    if (m_oResource.m_bAllocated || m_oResource.m_hAllocation != nullptr) r &= m_oResource.FreeAllocation(1);
    return r;
}

void* RsBuffer::Lock() {
    RsLockRequest q{0, nullptr, nullptr, 0, 0, {0, 0}};
    // A busy surface gives null just as a failed lock does; RsLockWhole tells the two apart.
    return m_oSurface.Lock(&q) == kLockDone ? q.pvData : nullptr;
}

MUINT32 RsBuffer::Unlock() {
    RsLockRequest q{0, nullptr, nullptr, 0, 0, {0, 0}};
    return m_oSurface.Unlock(&q);
}

MUINT32 RsBuffer::DropRef() {
    if (m_uiRefCount == 0 || --m_uiRefCount != 0) return m_uiRefCount;
    // Called while the object is still whole, so the virtual call reaches a derived Release, which
    // a call from the base destructor could not.
    Release();
    delete this;
    return 0;
}

RsDwordBuffer::RsDwordBuffer() { m_oLink.Create(); }

RsDwordBuffer::~RsDwordBuffer() {
    RsDwordBuffer::Release();
    // The link goes here and not in Release, so a buffer that was released but not deleted still
    // shares its record.
    m_oLink.ReleaseHandle();
}

MBOOL RsDwordBuffer::Release() {
    if (m_poPartner != nullptr) {
        m_poPartner->DropRef();
        m_poPartner = nullptr;
    }
    return RsBuffer::Release();
}

MUINT32 RsDwordBuffer::FillMarker() {
    RsFillRequest f{};
    f.oBox = RsBox{0, 0, 0, static_cast<MINT32>(m_oSurface.GetWidth()), static_cast<MINT32>(m_oSurface.GetHeight()), 1};
    for (MUINT32& v : f.auiValue) v = RsSubSurfaceBuffers::kMarkerWord;
    return m_oSurface.Fill(&f);
}

MUINT32 RsFillBoxWords(RsSurface& roSurface, const MUINT32 w[10]) {
    RsFillRequest f{};
    f.oBox = RsBox{static_cast<MINT32>(w[0]), static_cast<MINT32>(w[1]), static_cast<MINT32>(w[2]),
                   static_cast<MINT32>(w[3]), static_cast<MINT32>(w[4]), static_cast<MINT32>(w[5])};
    memcpy(f.auiValue, w + 6, sizeof f.auiValue);
    return roSurface.Fill(&f);
}

MUINT32 RsLockWhole(RsSurface& roSurface, void** ppvOut, MUINT32 bWait) {
    RsLockRequest q{bWait ? 0u : kLockNoWait, nullptr, nullptr, 0, 0, {0, 0}};
    const MUINT32 r = roSurface.Lock(&q);
    if (ppvOut != nullptr) *ppvOut = r == kLockDone ? q.pvData : nullptr;
    return r;
}

MUINT32 RsRawBuffer::Fill(const MUINT32 w[10]) { return RsFillBoxWords(m_oSurface, w); }

MUINT32 RsRawBuffer::Lock(void** ppvOut, MUINT32 bWait) { return RsLockWhole(m_oSurface, ppvOut, bWait); }

// ---------------------------------------------------------------------------
// Buffer views

RsBufferView::RsBufferView() {
    memset(&m_oDescriptor, 0, sizeof m_oDescriptor);
    for (SurfaceLocation& l : m_oDescriptor.m_aoLocations) SurfaceLocation::Reset(&l);
}

RsBufferView::~RsBufferView() { RsBufferView::Release(); }

MBOOL RsBufferView::Init(RsDeviceBase* poDevice, const RsBufferViewDesc& d) {
    if (poDevice == nullptr) return MFALSE;
    m_oDesc = d;
    m_poRing = poDevice->UploadRing();
    if (d.uiFormatId != 22 && d.uiFormatId != 49) return MFALSE;
    const MUINT32 reg = d.uiFormatId == 22 ? 52 : 120;
    Zor::SurfDescInitOpt o{};
    o.m_auiWord[0] = Zor::SurfDescInitOpt::PackWord0(d.uiWidth, 0, d.uiHeight == 1 ? 3 : 0, reg);
    o.m_auiWord[1] = Zor::SurfDescInitOpt::PackWord1(d.uiHeight, 1, 0);
    o.m_auiWord[12] = poDevice->MemConfig();
    m_oDescriptor.Init(o);
    if (!m_oDescriptor.IsInitialised()) return MFALSE;
    m_oDescriptor.m_uiStatus |= Zor::SURFDESC_BASE_VALID;
    m_oDescriptor.m_uiLocationsComputed = 0;
    m_oDescriptor.m_uiLocationsTested = 0;
    m_uiGranularity = (d.uiFlags & 2) ? 1024 : 8;
    const MUINT64 whole = (MUINT64(d.uiHeight) * d.uiWidth * Zor::BitsPerPixel(reg) + 7) / 8;
    // A byte size of 0 or one above the computed size falls back to the computed size. With 256
    // computed, 100 stays 100, while 0 and 300 both become 256.
    const MUINT64 bytes = d.uiBytes != 0 && d.uiBytes <= whole ? d.uiBytes : whole;
    if (bytes == 0 || bytes > 0xFFFFFFFFull) return MFALSE;
    m_uiByteSize = static_cast<MUINT32>(bytes);
    m_pbData = static_cast<MUINT8*>(g_poAllocator->Alloc(m_uiByteSize));
    return m_pbData != nullptr ? MTRUE : MFALSE;
}

void RsBufferView::DropUpload() {
    // However many holds are counted, they share one reference on the upload buffer, so one
    // release is enough.
    if (m_poUpload != nullptr && m_uiHolds != 0) m_poUpload->ReleaseRef();
    m_poUpload = nullptr;
    m_uiHolds = 0;
    m_bDirty = 1;
}

MBOOL RsBufferView::Place() {
    DropUpload();
    if (m_poRing == nullptr) return MFALSE;
    const MUINT32 align = m_oDescriptor.m_uiSizeAlign != 0 ? m_oDescriptor.m_uiSizeAlign : 1;
    // Sizes are in dwords: 100 bytes at alignment 64 round up to 128, so n is 32. A granularity of
    // 8 makes g 2, which reserves room for the worst padding, and the ring must have (32 + 2) x 4
    // = 136 bytes left.
    const MUINT64 n = ((MUINT64(m_uiByteSize) + align - 1) / align * align + 3) / 4;
    const MUINT64 g = (m_uiGranularity + 3) / 4;
    // A copy that no upload buffer can hold is refused.
    if ((n + g) * 4 > m_poRing->BufferSize()) return MFALSE;
    // A reference to the ring's own write position: the additions below advance the ring itself.
    MUINT8*& w = m_poRing->WritePosition();
    if (w == nullptr || MUINT64(m_poRing->BufferEnd() - w) < (n + g) * 4) m_poRing->NextBuffer();
    if (m_poRing->CurrentBuffer() == nullptr || w == nullptr) return MFALSE;
    const MUINT8* start = m_poRing->BufferEnd() - m_poRing->BufferSize();
    const MUINT64 used = static_cast<MUINT64>(w - start);
    // Pads to the granularity, counted from the start of the buffer. With 20 bytes used and a step
    // of 8, 4 are added; with 24 used, the outer remainder turns a full step of 8 into 0.
    w += (g * 4 - used % (g * 4)) % (g * 4);
    m_poUpload = m_poRing->CurrentBuffer();
    m_uiUploadGeneration = m_poUpload->GetGeneration();
    m_uiHolds = 0;
    m_pbCopy = w;
    SurfaceAddress a;
    // Read after the padding and before the advance, while the write position stands at the start
    // of this copy.
    m_poRing->GetCurrentAddress(&a);
    m_oCopyLocation =
        a.Kind() == kSurfAddrResource ? SurfaceAddressPair{a.Field(), a.Record()} : SurfaceAddressPair{0, nullptr};
    w += n * 4;
    return MTRUE;
}

// Returns 1 when this call made a new copy. The answer 0 covers a copy that was still good, a
// failed placement and the other codes.
MUINT32 RsBufferView::Sync(MUINT32 uiCode) {
    if (uiCode == 1) {
        MUINT32 copied = 0;
        if (m_poUpload == nullptr || m_bDirty || m_poUpload->GetGeneration() != m_uiUploadGeneration) {
            if (!Place()) return 0;
            memcpy(m_pbCopy, m_pbData, m_uiByteSize);
            // Cleared after the copy because Place sets it through DropUpload; a failed placement
            // thus stays dirty and is tried again at the next Sync.
            m_bDirty = 0;
            copied = 1;
        }
        if (m_poUpload == nullptr) return 0;
        if (m_uiHolds == 0) m_poUpload->AddRef();
        ++m_uiHolds;
        return copied;
    }
    if (uiCode == 3 || uiCode == 4) {
        if (m_uiHolds != 0 && --m_uiHolds == 0 && m_poUpload != nullptr) m_poUpload->ReleaseRef();
        return 0;
    }
    return 0;
}

void RsBufferView::SetDmaTag(MUINT32 uiLow, MUINT32 uiHigh, MUINT32 uiKind, MUINT32) {
    // The caller's engine number is ignored: tags are set and read under engine 1, and without an
    // upload buffer the tag is dropped.
    if (m_poUpload != nullptr) m_poUpload->SetDmaTag(uiLow, uiHigh, uiKind, 1);
}

MUINT64 RsBufferView::GetDmaTag(MUINT32) { return m_poUpload != nullptr ? m_poUpload->GetDmaTag(1) : 0; }

MUINT32 RsBufferView::GetLocation(MUINT32 uiSelector, SurfaceAddress* poAddress, MUINT32* puiFirst,
                                  MUINT32* puiSecond) {
    if (poAddress == nullptr) return 0;
    *poAddress = SurfaceAddress::Make(kSurfAddrIndirect, 0, reinterpret_cast<uintptr_t>(&m_oCopyLocation));
    if (uiSelector != 2 && uiSelector != 5) return 0;
    // The selectors are crossed: 2 reads location record 5, and 5 reads record 2.
    const SurfaceLocation& l = m_oDescriptor.GetLocationRecord(uiSelector == 2 ? 5 : 2);
    if (puiFirst != nullptr) *puiFirst = l.m_uiWord1;
    if (puiSecond != nullptr) *puiSecond = l.m_uiWord2;
    return 1;
}

MUINT32 RsBufferView::Describe(uintptr_t auOut[3]) {
    const MUINT64 a = m_oDescriptor.m_uiPitch, b = m_oDescriptor.m_uiAlignedHeight;
    const MUINT32 f = m_oDescriptor.m_eFormat;
    auOut[0] = reinterpret_cast<uintptr_t>(m_pbData);
    auOut[1] = static_cast<uintptr_t>(a);
    // For formats 6 and 7 the product is divided by four, rounding up: a pitch of 256 and a height
    // of 8 give 512, where other formats give 2048.
    auOut[2] = static_cast<uintptr_t>((f == 6 || f == 7) ? (a * b + 3) / 4 : a * b);
    return m_pbData != nullptr ? 1 : 0;
}

MBOOL RsBufferView::Release() {
    DropUpload();
    g_poAllocator->Free(m_pbData);
    m_pbData = nullptr;
    m_uiUploadGeneration = 0;
    m_pbCopy = nullptr;
    return MTRUE;
}

MUINT32 RsBufferView::ReleaseRef() {
    if (m_uiRefCount == 0 || --m_uiRefCount != 0) return m_uiRefCount;
    Release();
    delete this;
    return 0;
}
