#include "WDDM/Resources/RsSurface.h"

#include <string.h>

#include "WDDM/RsDevice.h"
#include "core/runtime/LogPrintf.h"

// ---------------------------------------------------------------------------
// Requests

RsCopyRequest RsCopyRequest::Plain(RsSurface* poSource, const RsBox& roSrc, const RsBox& roDst) {
    RsCopyRequest r{};
    r.poSource = poSource;
    r.oSrc = roSrc;
    r.oDst = roDst;
    r.uiRop = 12;
    r.oClip = RsBox{0, 0, 0, 1, 1, 1};
    return r;
}

// ---------------------------------------------------------------------------
// Orientation and channel helpers

namespace RsOrientation {

void AddOffset(MUINT32 uiWord, MUINT32 p[2], const MUINT32 o[2]) {
    switch (Code(uiWord)) {
    case 1: p[0] += o[0]; break;
    case 2: p[1] += o[1]; break;
    case 3: p[0] += o[0], p[1] += o[1]; break;
    case 5: p[1] += o[0]; break;
    case 6: p[0] += o[1]; break;
    case 7: p[0] += o[1], p[1] += o[0]; break;
    default: break;
    }
}

void SetCode(MUINT32* puiWord, MUINT32 uiFlag, MUINT32 uiMirror, MUINT32 uiRotation) {
    static constexpr MUINT8 kA[4] = {1, 7, 2, 4}, kB[4] = {0, 5, 3, 6};
    if (uiMirror) {
        uiRotation += 2;
        uiFlag = !uiFlag;
    }
    const MUINT32 code = uiFlag ? kA[uiRotation & 3] : kB[uiRotation & 3];
    *puiWord = (*puiWord & ~kMask) | code << 24;
}

}  // namespace RsOrientation

namespace {

struct ChannelMasks {
    MUINT8 first, last;
    MUINT32 r, g, b, a;
};
constexpr ChannelMasks kChannelMasks[] = {
    {6, 6, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {7, 7, 0x0F00, 0x00F0, 0x000F, 0},
    {8, 8, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {9, 9, 0x7C00, 0x03E0, 0x001F, 0},
    {10, 10, 0xF800, 0x07E0, 0x001F, 0},
    {11, 11, 0xFFFF, 0xFFFF0000, 0, 0},
    {12, 12, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {13, 13, 0xFF0000, 0xFF00, 0xFF, 0},
    {14, 14, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
    {15, 15, 0xFF, 0xFF00, 0xFF0000, 0},
    {16, 16, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000},
    {17, 17, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
    {19, 19, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
    {27, 27, 0, 0xFFFFFFFF, 0, 0},
    {28, 28, 0x10001, 0xFFFEFFFE, 0, 0},
    {29, 30, 0xFF, 0xFFFFFF00, 0, 0},
    {31, 31, 0, 0xFFFFFF00, 0, 0},
    {32, 32, 1, 0xFFFFFF00, 0, 0},
    {33, 33, 3, 0xFFFFFF00, 0, 0},
    {34, 34, 7, 0xFFFFFF00, 0, 0},
    {35, 35, 15, 0xFFFFFF00, 0, 0},
    {36, 36, 31, 0xFFFFFF00, 0, 0},
    {37, 37, 63, 0xFFFFFF00, 0, 0},
    {38, 38, 127, 0xFFFFFF00, 0, 0},
    {39, 39, 0xFF000000, 0x00FFFFFF, 0, 0},
    {40, 41, 0, 0xFFFFFFFF, 0, 0},
    {42, 42, 0xFF, 0xFFFFFF00, 0, 0},
    {114, 114, 0xFF, 0xFFFFFFFF, 0, 0},
    {117, 117, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000},
    {122, 123, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
    {124, 125, 0xFFFF, 0xFFFF0000, 0, 0},
    {126, 127, 0xFFFFFFFF, 0, 0, 0},
    {128, 128, 0, 0xFFFFFFFF, 0, 0},
    {132, 133, 0xFF, 0xFF00, 0, 0},
    {134, 134, 0xFFFF, 0, 0, 0},
    {136, 136, 0xFFFF, 0, 0, 0},
    {138, 138, 0xFF, 0, 0, 0},
    {140, 140, 0xFF, 0, 0, 0},
};

constexpr const ChannelMasks* FindMasks(MUINT32 f) {
    for (const ChannelMasks& m : kChannelMasks)
        if (f >= m.first && f <= m.last) return &m;
    return nullptr;
}
static_assert(FindMasks(10)->r == 0xF800 && FindMasks(35)->r == 15 && FindMasks(18) == nullptr);

}  // namespace

void GetFormatChannelMasks(MUINT32 f, MUINT32* r, MUINT32* g, MUINT32* b, MUINT32* a) {
    const ChannelMasks* m = FindMasks(f);
    *r = m != nullptr ? m->r : 0;
    *g = m != nullptr ? m->g : 0;
    *b = m != nullptr ? m->b : 0;
    *a = m != nullptr ? m->a : 0;
}

MUINT32 GetFormatChannelShifts(MUINT32 f, MUINT32* r, MUINT32* g, MUINT32* b, MUINT32* a) {
    MUINT32 mr, mg, mb, ma;
    GetFormatChannelMasks(f, &mr, &mg, &mb, &ma);
    *r = LowestSetBit(mr);
    *g = LowestSetBit(mg);
    *b = LowestSetBit(mb);
    *a = LowestSetBit(ma);
    return *a;
}

// ---------------------------------------------------------------------------
// Construction

void RsSurface::ResetDescriptor(Zor::MmSurfDescEx& d) {
    memset(&d, 0, sizeof d);
    for (SurfaceLocation& l : d.m_aoLocations) SurfaceLocation::Reset(&l);
    d.m_eLevel = 0xFFFFFFFFu;
    d.Options().m_auiWord[1] = Zor::SurfDescInitOpt::PackWord1(0, 1, 0);
}

MUINT32 RsSurface::GuardTexels() const {
    return m_poAllocation != nullptr && (m_poAllocation->m_uiAttributes & RsResourceBase::kAttrGuard) ? 2 : 0;
}

bool RsSurface::IsVolumeLevel() const { return m_poAllocation != nullptr && m_poAllocation->Level() == 2; }

RsSurface::RsSurface() {
    ResetDescriptor(m_oDesc);
    ResetDescriptor(m_oDesc2);
}

RsSurface::~RsSurface() {
    // The owner's Free may already have run; this one frees what is left.
    RsSurface::Free();
    m_oPlanes.FreeStorage();
}

void RsSurface::RelativeToAllocation(Zor::MmSurfDescEx& d, const Zor::SurfDescInitOpt& o) {
    d.Init(o);
    d.m_uiStatus |= Zor::SURFDESC_BASE_VALID;
    d.m_uiLocationsComputed = 0;
    d.m_uiLocationsTested = 0;
    d.m_uiLocationBase = 0;
    d.m_eMemoryType = 0;
    d.m_uiAddressSubField = 0;
}

// ---------------------------------------------------------------------------
// Init, planes, Free

MUINT32 RsSurface::Init(RsDeviceBase* poDevice, RsResourceBase* poAllocation, const RsResourceDesc* poDesc,
                        const RsSurfaceMemory* poMemory, const Zor::SurfDescInitOpt* poMain,
                        const Zor::SurfDescInitOpt* poSecond) {
    if (poDevice == nullptr || poDesc == nullptr || poMemory == nullptr) return 0;
    m_poDevice = poDevice;
    m_uiFormatId = poDesc->uiFormatId;
    m_poAllocation = poAllocation;
    m_uiPool = poDesc->uiPool;
    m_uiFlags1 = poDesc->uiFlags1;
    m_uiFlags2 = poDesc->uiFlags2;
    m_auiCompanion[0] = poDesc->auiCompanion[0];
    m_auiCompanion[1] = poDesc->auiCompanion[1];
    m_uiKind = poDesc->uiKind;
    m_uiWord13 = poDesc->uiWord13;
    m_pvOwner = poDesc->pvOwner;
    m_uiWidth = poMemory->uiWidth;
    m_uiHeight = poMemory->uiHeight;
    m_uiDepth = poMemory->uiDepth != 0 ? poMemory->uiDepth : 1;
    m_pvData = poMemory->Data();
    m_uiPitch = poMemory->uiPitch;
    m_uiSize = poMemory->uiSize;
    if (poAllocation != nullptr) {
        if (poMain == nullptr) return 0;
        RelativeToAllocation(m_oDesc, *poMain);
        if (!m_oDesc.IsInitialised()) return 0;
        if (poSecond != nullptr) RelativeToAllocation(m_oDesc2, *poSecond);
        if (IsMultiPlane()) {
            m_uiFormatId = poAllocation->m_uiFormatId;
            if (!BuildPlanes(*poDesc, *poMemory, poMain)) return 0;
        }
    } else if (m_pvData != nullptr && IsMultiPlane()) {
        if (!BuildPlanes(*poDesc, *poMemory, nullptr)) return 0;
    }
    m_uiFormatClass = Zor::FormatIdClass(m_uiFormatId);
    m_uiBitsPerPixel = Zor::FormatIdBitsPerElement(m_uiFormatId);
    if (poAllocation != nullptr && !m_oBackends.Init(poDevice, poDesc, poMemory, this)) return 0;
    return 1;
}

void RsSurface::DeletePlanes() {
    for (MUINT32 i = 0; i < m_oPlanes.Size(); ++i) delete static_cast<RsSurface*>(m_oPlanes.At(i));
    m_oPlanes.Clear();
}

MBOOL RsSurface::BuildPlanes(const RsResourceDesc& roDesc, const RsSurfaceMemory& roMemory,
                             const Zor::SurfDescInitOpt* poPlanes) {
    DeletePlanes();
    const MUINT32 fmt = m_uiFormatId;
    const MUINT32 n = Zor::PlaneCount(fmt);
    RsResourceDesc d = roDesc;
    d.uiFlags2 &= ~kDesc2Planes;
    MUINT8* pbNext = static_cast<MUINT8*>(roMemory.Data());
    MUINT64 ullUsed = 0;
    for (MUINT32 p = 0; p < n; ++p) {
        const Zor::PlaneDivisors div = Zor::PlaneSubsampling(fmt, p != 0);
        if (m_uiWidth % div.x != 0 || m_uiHeight % div.y != 0) {
            DeletePlanes();
            return MFALSE;
        }
        d.uiFormatId = Zor::PlaneFormatId(fmt, p);
        RsSurfaceMemory m = RsSurfaceMemory::Of(m_uiWidth / div.x, m_uiHeight / div.y, m_uiDepth);
        const Zor::SurfDescInitOpt* poOpt = nullptr;
        if (m_poAllocation != nullptr) {
            poOpt = &poPlanes[p];
            m.uiWidth = poOpt->Width();
            m.uiHeight = poOpt->Height();
        } else {
            const MUINT64 pitch = Zor::RowBytes(fmt, p != 0, m.uiWidth);
            const MUINT64 size = pitch * m.uiHeight * m.uiDepth;
            if (size > 0xFFFFFFFFull) {
                DeletePlanes();
                return MFALSE;
            }
            m.SetData(pbNext + ullUsed);
            m.uiPitch = static_cast<MUINT32>(pitch);
            m.uiSize = static_cast<MUINT32>(size);
            ullUsed += size;
        }
        RsSurface* s = MNew<RsSurface>();
        if (s == nullptr || !s->Init(m_poDevice, m_poAllocation, &d, &m, poOpt, nullptr) || !m_oPlanes.Append(s)) {
            delete s;
            DeletePlanes();
            return MFALSE;
        }
    }
    if (m_poAllocation == nullptr && ullUsed != m_uiSize) {
        LogPrintf(LOG_LEVEL_ERROR, "RsSurface::Init: planes of %llu bytes in a surface of %u bytes\n",
                  static_cast<unsigned long long>(ullUsed), m_uiSize);
        DeletePlanes();
        return MFALSE;
    }
    return MTRUE;
}

MUINT32 RsSurface::Free() {
    const MUINT32 r = m_oBackends.Release();
    DeletePlanes();
    return r;
}

MUINT32 RsSurface::Release() {
    MUINT32 r = Free();
    if (m_poAllocation != nullptr) {
        r &= m_poAllocation->FreeAllocation(1);
        delete m_poAllocation;
        m_poAllocation = nullptr;
    }
    return r;
}

RsSurface* RsSurface::GetPlane(MUINT32 i) {
    if (!m_oPlanes.IsEmpty()) return i < m_oPlanes.Size() ? static_cast<RsSurface*>(m_oPlanes.At(i)) : nullptr;
    return i == 0 ? this : nullptr;
}

// ---------------------------------------------------------------------------
// Locations

MUINT32 RsSurface::GetLocation(MUINT32 uiSelector, SurfaceAddress* poAddress, MUINT32* puiWord1, MUINT32* puiWord2) {
    if (m_poAllocation == nullptr || uiSelector > 16) return 0;
    const MUINT32 n = kSelectorLocation[uiSelector];
    const bool second =
        (uiSelector == 3 || uiSelector == 4) && (m_oDesc.Options().Flags() & Zor::SURFDESC_INIT_MIN_32X16);
    Zor::MmSurfDescEx& d = second ? m_oDesc2 : m_oDesc;
    const SurfaceLocation& l = d.GetLocationRecord(n);
    if (poAddress != nullptr) {
        const MUINT32 field = m_oDesc.Options().m_auiWord[3] + l.m_uiAddress;
        if (m_poAllocation->m_uiMemoryClass & RsResourceBase::kClassNoAllocation)
            *poAddress =
                SurfaceAddress::Make(kSurfAddrSpace, field, m_poAllocation->m_uiKind == 10 ? 8192 : kNoMemorySpace);
        else
            *poAddress = SurfaceAddress::OfResource(m_poAllocation, field);
    }
    if (puiWord2 != nullptr) *puiWord2 = l.m_uiWord2;
    if (puiWord1 != nullptr) *puiWord1 = l.m_uiWord1;
    return 1;
}

MUINT32 RsSurface::IsLocationValid(MUINT32 n) {
    if (n > 22 || !m_oDesc.IsInitialised()) return 0;
    return m_oDesc.IsLocationSupported(n);
}

void RsSurface::SelectSlice(MUINT32 uiSlice) {
    m_oDesc.m_uiStatus |= Zor::SURFDESC_LAYER;
    m_oDesc.m_uiLayer = uiSlice;
    m_oDesc.m_uiLocationsComputed &= ~(Zor::MmSurfDescEx::LocationBit(8) | Zor::MmSurfDescEx::LocationBit(9));
}

void RsSurface::ClearSlice() {
    m_oDesc.m_uiStatus &= ~Zor::SURFDESC_LAYER;
    m_oDesc.m_uiLayer = 0;
    m_oDesc.m_uiLocationsComputed &= ~(Zor::MmSurfDescEx::LocationBit(8) | Zor::MmSurfDescEx::LocationBit(9));
}

// ---------------------------------------------------------------------------
// CPU access and engine brackets

MUINT32 RsSurface::Lock(RsLockRequest* poRequest) {
    if (poRequest == nullptr) return 0;
    if (m_poAllocation == nullptr) {
        poRequest->pvData = m_pvData;
        poRequest->uiPitch = m_uiPitch;
        poRequest->uiSlicePitch = m_uiSize;
        return 1;
    }
    const MUINT32 r = m_oBackends.Lock(poRequest);
    if (r == kLockDone) {
        m_oMapping.pvData = poRequest->pvData;
        m_oMapping.auiWord[0] = poRequest->auiExtra[0];
        m_oMapping.auiWord[1] = poRequest->auiExtra[1];
    }
    return r;
}

MUINT32 RsSurface::Unlock(RsLockRequest* poRequest) {
    if (m_poAllocation == nullptr) return 1;
    const MUINT32 r = m_oBackends.Unlock(poRequest);
    if (r) {
        m_oMapping.pvData = nullptr;
        m_oMapping.auiWord[0] = 0;
    }
    return r;
}

void RsSurface::BeginEngineAccess() { m_oBackends.BeginEngineAccess(); }

void RsSurface::EndEngineAccess() {
    m_uiAccessState = 0xFFFFFFFFu;
    m_oBackends.EndEngineAccess();
}

MUINT32 RsSurface::SetAllocationTag(MUINT32 uiLow, MUINT32 uiHigh, MUINT32 uiKind, MUINT32 uiEngine) {
    if (m_poAllocation == nullptr) return 0;
    m_poAllocation->SetTag(uiLow, uiHigh, uiKind, uiEngine);
    return 1;
}

MUINT64 RsSurface::GetAllocationTag(MUINT32 uiKind, MUINT32 uiEngine) {
    return m_poAllocation != nullptr ? m_poAllocation->GetTag(uiKind, uiEngine) : 0;
}

MUINT32 RsSurface::IsAllocationPlanar() const {
    return m_poAllocation != nullptr && Zor::IsPlanarFormat(m_poAllocation->m_uiFormatId) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Copy and fill

MUINT32 RsSurface::Copy(RsCopyRequest* poRequest) {
    if (poRequest == nullptr) return 0;
    using namespace RsSurfaceOps;
    return CopyMultiPlane(this, poRequest) || CopyByEngine(this, poRequest) || CopyStaged(this, poRequest) ||
                   CopyByCpu(this, poRequest) || CopyByCpuStretch(this, poRequest)
               ? 1
               : 0;
}

MUINT32 RsSurface::Fill(RsFillRequest* poRequest) {
    if (poRequest == nullptr) return 0;
    return RsSurfaceOps::FillByEngine(this, poRequest) || RsSurfaceOps::FillByCpu(this, poRequest) ? 1 : 0;
}
