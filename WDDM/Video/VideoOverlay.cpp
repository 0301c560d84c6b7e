/*
 * Each update or flip settles the colour key and the field to show, then Present has Render
 * convert the frame into the next ring surface and hands that surface to the services. The frame's
 * description and key are stored only after Present succeeds, and a later flip starts from that
 * stored state. Create has to come first, because it stores the device and makes the ring that
 * Render needs.
 */
#include "WDDM/Video/VideoOverlay.h"

#include "WDDM/RsDevice.h"

namespace {

MHANDLE AllocationOf(RsSurface* s) {
    return s != nullptr && s->Allocation() != nullptr ? s->Allocation()->m_hAllocation : nullptr;
}

IServices* ServicesOf(RsDeviceBase* d) { return d != nullptr ? d->GetServices() : nullptr; }

// The pointer is taken by reference and nulled, so freeing the same slot twice does nothing the
// second time.
void FreeSurface(RsSurface*& s) {
    if (s == nullptr) return;
    s->Release();
    delete s;
    s = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Overlay

VideoOverlay::~VideoOverlay() {
    // No service call is made here; the overlay itself ends in Destroy, which needs the device
    // pointer and the handle that are cleared below.
    m_poDevice = nullptr;
    m_hOverlay = nullptr;
    m_uiLastField = 0;
    m_oKey = OverlayKeyState{};
}

MBOOL VideoOverlay::Create(RsDeviceBase* poDevice, const OverlayInfo& i) {
    m_poDevice = poDevice;
    IServices* s = ServicesOf(poDevice);
    if (s == nullptr) return MFALSE;
    m_hOverlay = s->CreateOverlay(i.uiVideoSourceId, AllocationOf(i.poSurface), i.oSource, i.oDestination, nullptr, 0);
    return m_hOverlay != nullptr ? MTRUE : MFALSE;
}

// The handle is cleared only once the services accept the call, so a failed destroy can be tried
// again. A second call after a success returns MFALSE.
MBOOL VideoOverlay::Destroy() {
    IServices* s = ServicesOf(m_poDevice);
    if (s == nullptr || m_hOverlay == nullptr || !s->DestroyOverlay(m_hOverlay)) return MFALSE;
    m_hOverlay = nullptr;
    return MTRUE;
}

// The field is chosen in a copy, so the caller's flags stay as they were while StoreState records
// the chosen field. A failed Present skips StoreState, and the next frame then makes the same
// field choice again.
MResult VideoOverlay::Update(RsDeviceBase*, const OverlayInfo& roInfo) {
    OverlayKeyState key = OverlayKeyState::Default();
    if (!GetFifthControl(&key) || !GetColorKey(roInfo, &key)) return 1;
    OverlayInfo info = roInfo;
    ChooseField(&info);
    const MResult r = Present(1, info, key);
    if (r != 0) return r;
    StoreState(info, key);
    return 0;
}

MResult VideoOverlay::Flip(RsDeviceBase*, const OverlayFlip& f) {
    OverlayInfo info = m_oInfo;
    info.poSurface = f.poSurface;
    // The stored flags still hold the field picked for the previous frame. Left in place they
    // would count as an explicit selection, and ChooseField would stop alternating.
    info.uiFlags &= ~OverlayInfo::kFieldSelection;
    if (f.ucFlags & 1) info.uiFlags |= OverlayInfo::kFirstField;
    if (f.ucFlags & 2) info.uiFlags |= OverlayInfo::kSecondField;
    ChooseField(&info);
    const OverlayKeyState key = m_oKey;
    const MResult r = Present(0, info, key);
    if (r != 0) return r;
    StoreState(info, key);
    return 0;
}

MBOOL VideoOverlay::SetColorControls(RsDeviceBase*, const OverlayColorControls& c) {
    OverlayColorControls::Assign(&m_oControls, c);
    return MTRUE;
}

// Acts only on field content without an explicit field. From the start value 0 it picks the second
// field and StoreState records 1; the next frame gets the first field and records 2, and so on.
void VideoOverlay::ChooseField(OverlayInfo* i) const {
    if ((i->uiFlags & OverlayInfo::kFieldContent) && !(i->uiFlags & OverlayInfo::kFieldSelection))
        i->uiFlags |= m_uiLastField == 1 ? OverlayInfo::kFirstField : OverlayInfo::kSecondField;
}

MBOOL VideoOverlay::StoreState(const OverlayInfo& i, const OverlayKeyState& k) {
    // A frame without field content resets the alternation. If both field bits are set the first
    // field counts, as it does in ProcessFrame.
    if (!(i.uiFlags & OverlayInfo::kFieldContent))
        m_uiLastField = 0;
    else if (i.uiFlags & OverlayInfo::kFirstField)
        m_uiLastField = 2;
    else if (i.uiFlags & OverlayInfo::kSecondField)
        m_uiLastField = 1;
    else
        m_uiLastField = 0;
    m_oInfo = i;
    m_oKey = k;
    return MTRUE;
}

// ---------------------------------------------------------------------------
// Chain of converted frames

ScaledCopyChainOp::~ScaledCopyChainOp() {
    delete m_poBlit;
    m_poBlit = nullptr;
    ReleaseRing();
    ReleaseField();
}

MBOOL ScaledCopyChainOp::GetColorKey(const OverlayInfo& i, OverlayKeyState* k) {
    const MINT32 format = i.poSurface != nullptr ? static_cast<MINT32>(i.poSurface->GetFormat()) : -1;
    // The tests run in order of precedence, so of several key flags only the first one found
    // counts. A single key is stored as a range with equal ends, and no key gives kind 0 with the
    // full 30-bit range.
    if (i.uiFlags & OverlayInfo::kDestKey)
        k->uiKind = 2, k->uiLow = k->uiHigh = i.uiDestKeyLow, k->iFormat = -1;
    else if (i.uiFlags & OverlayInfo::kDestKeyRange)
        k->uiKind = 2, k->uiLow = i.uiDestKeyLow, k->uiHigh = i.uiDestKeyHigh, k->iFormat = -1;
    else if (i.uiFlags & OverlayInfo::kSourceKey)
        k->uiKind = 1, k->uiLow = k->uiHigh = i.uiSourceKeyLow, k->iFormat = format;
    else if (i.uiFlags & OverlayInfo::kSourceKeyRange)
        k->uiKind = 1, k->uiLow = i.uiSourceKeyLow, k->uiHigh = i.uiSourceKeyHigh, k->iFormat = format;
    else
        k->uiKind = 0, k->uiLow = 0, k->uiHigh = 0x3FFFFFFF, k->iFormat = -1;
    return MTRUE;
}

// The blit's ApplyControls does not read this control; it reaches the services inside the key
// state instead.
MBOOL ScaledCopyChainOp::GetFifthControl(OverlayKeyState* k) {
    k->uiFifth = m_oControls.uiFifth;
    k->uiFifthValid = (m_oControls.uiValid & OverlayColorControls::kFifth) ? 1 : 0;
    return MTRUE;
}

void ScaledCopyChainOp::ReleaseRing() {
    // Every slot is visited, not just m_uiRingCount of them, because CreateRing also calls this
    // for a partly built ring whose count is still 0.
    for (RsSurface*& s : m_apoRing) FreeSurface(s);
    m_uiRingCount = m_uiRingIndex = 0;
}

void ScaledCopyChainOp::ReleaseField() { FreeSurface(m_poField); }

MBOOL ScaledCopyChainOp::CreateRing(MUINT32 w, MUINT32 h, MUINT32 uiVideoSourceId, MUINT32 n) {
    if (n < 2 || n > kMaxRing || m_poDevice == nullptr) return MFALSE;
    ReleaseRing();
    for (MUINT32 i = 0; i < n; ++i) {
        m_apoRing[i] = m_poDevice->CreateSurface(20, 17, w, h, 1, 1, nullptr);
        if (m_apoRing[i] == nullptr) {
            ReleaseRing();
            return MFALSE;
        }
        // The display source the ring surfaces are shown on.
        m_apoRing[i]->Allocation()->m_auiCopied[0] = uiVideoSourceId;
    }
    // An index equal to the count means that no frame has been rendered yet, which makes Render
    // start at slot 0 instead of slot 1.
    m_uiRingCount = m_uiRingIndex = n;
    return MTRUE;
}

MBOOL ScaledCopyChainOp::Create(RsDeviceBase* poDevice, const OverlayInfo& roInfo) {
    m_poDevice = poDevice;
    if (poDevice == nullptr || roInfo.poSurface == nullptr ||
        !CreateRing(roInfo.poSurface->GetWidth(), roInfo.poSurface->GetHeight(), roInfo.uiVideoSourceId, 2))
        return MFALSE;
    // Only the blit is dropped on these failures; the ring stays until Destroy, the destructor or
    // the next CreateRing.
    auto fail = [this] {
        delete m_poBlit;
        m_poBlit = nullptr;
        return MFALSE;
    };
    if (m_poBlit == nullptr) m_poBlit = MNew<VideoProcessBlit>();
    if (m_poBlit == nullptr || !m_poBlit->Init(poDevice)) return fail();
    // The overlay is created on slot 0, the same slot into which the Update below renders the
    // first frame.
    OverlayInfo shown = roInfo;
    shown.poSurface = m_apoRing[0];
    if (!VideoOverlay::Create(poDevice, shown)) return fail();
    return Update(poDevice, roInfo) == 0 ? MTRUE : fail();
}

MBOOL ScaledCopyChainOp::Destroy() {
    // The overlay goes before the ring because it may still be showing one of those surfaces. The
    // rest is released even if this fails, and the result reports the overlay alone.
    const MBOOL r = VideoOverlay::Destroy();
    delete m_poBlit;
    m_poBlit = nullptr;
    ReleaseRing();
    ReleaseField();
    return r;
}

MResult ScaledCopyChainOp::Present(MUINT32 bUpdate, const OverlayInfo& i, const OverlayKeyState& k) {
    // Render moves m_uiRingIndex to the surface it has just finished, so the handle below must be
    // read after it.
    if (!Render(i, bUpdate)) return 1;
    IServices* s = ServicesOf(m_poDevice);
    if (s == nullptr) return 1;
    OverlayKeyState key = k;
    MHANDLE a = AllocationOf(m_apoRing[m_uiRingIndex]);
    if (bUpdate) return s->UpdateOverlay(m_hOverlay, a, m_oShown, i.oDestination, &key, sizeof key);
    return s->FlipOverlay(m_hOverlay, a, &key, sizeof key);
}

MBOOL ScaledCopyChainOp::Render(const OverlayInfo& i, MUINT32 uiFlipMode) {
    if (m_uiRingCount == 0 || i.poSurface == nullptr) return MFALSE;
    // With two surfaces the index runs 2 (fresh ring), 0, 1, 0, so a new frame is not written into
    // the surface shown last.
    const MUINT32 next = m_uiRingIndex >= m_uiRingCount ? 0 : (m_uiRingIndex + 1) % m_uiRingCount;
    RsSurface* target = m_apoRing[next];
    MINT32 w = i.oDestination.right - i.oDestination.left;
    const MINT32 h = i.oDestination.bottom - i.oDestination.top;
    if (w > static_cast<MINT32>(target->GetWidth())) w = static_cast<MINT32>(target->GetWidth());
    const MRECT32 area{0, 0, w, h};
    bool done = false;
    // uiFlipMode carries Present's bUpdate: an update (1) goes straight to ProcessFrame, while a
    // flip (0) tries the video-processing blit first and falls back when Run reports failure.
    if (uiFlipMode != 1 && m_poBlit != nullptr) {
        VideoProcessBlitRecord r{};
        r.usFlags = static_cast<MUINT16>(i.uiFlags);
        OverlayColorControls::Assign(&r.oControls, m_oControls);
        r.oSource = i.oSource;
        r.oDestination = MRECT32{0, 0, w, h};
        r.poSource = i.poSurface;
        r.poDestination = target;
        done = m_poBlit->Run(&r) != 0;
    }
    if (!done && !ProcessFrame(target, area, i, uiFlipMode)) return MFALSE;
    // The lock waits until the engines are finished with the target.
    RsLockRequest lock{};
    if (target->Lock(&lock) != 1) return MFALSE;
    target->Unlock(&lock);
    // A frame that failed earlier leaves the index on the last finished surface, and the next
    // attempt uses the same slot again.
    m_uiRingIndex = next;
    m_oShown = area;
    return MTRUE;
}

MBOOL ScaledCopyChainOp::ExtractField(RsSurface* s, bool bSecond) {
    const MUINT32 w = s->GetWidth(), h = s->GetHeight();
    if (h < 2) return MFALSE;
    // Half the source height, made even.
    const MUINT32 fh = ((h / 2) + 1) & ~1u;
    if (m_poField == nullptr || m_poField->GetWidth() != w || m_poField->GetHeight() != fh ||
        m_poField->GetFormat() != s->GetFormat()) {
        ReleaseField();
        m_poField = m_poDevice->CreateSurface(s->Kind(), s->GetFormat(), w, fh, 1, 1, nullptr);
        if (m_poField == nullptr) return MFALSE;
        RsFillRequest f{};
        f.oBox = RsBox{0, 0, 0, static_cast<MINT32>(w), static_cast<MINT32>(fh), 1};
        if (!m_poField->Fill(&f)) return MFALSE;
    }
    for (MUINT32 y = 0; y < fh; ++y) {
        MUINT32 from = 2 * y + (bSecond ? 1 : 0);
        if (from >= h) from = h - 1 - ((h - 1) % 2 != (bSecond ? 1u : 0u) ? 1 : 0);
        RsCopyRequest q = RsCopyRequest::Plain(
            s, RsBox{0, static_cast<MINT32>(from), 0, static_cast<MINT32>(w), static_cast<MINT32>(from + 1), 1},
            RsBox{0, static_cast<MINT32>(y), 0, static_cast<MINT32>(w), static_cast<MINT32>(y + 1), 1});
        if (!m_poField->Copy(&q)) return MFALSE;
    }
    return MTRUE;
}

MBOOL ScaledCopyChainOp::ProcessFrame(RsSurface* t, const MRECT32& a, const OverlayInfo& i, MUINT32 uiFlipMode) {
    RsSurface* source = i.poSurface;
    MRECT32 from = i.oSource;
    if (i.uiFlags & OverlayInfo::kFieldSelection) {
        if (!ExtractField(source, (i.uiFlags & OverlayInfo::kFirstField) == 0)) return MFALSE;
        source = m_poField;
        // The field surface holds every second line, so the vertical range halves with it: 0 to
        // 480 becomes 0 to 240.
        from.top /= 2;
        from.bottom /= 2;
    }
    RsCopyRequest q = RsCopyRequest::Plain(source, RsBox{from.left, from.top, 0, from.right, from.bottom, 1},
                                           RsBox{a.left, a.top, 0, a.left + a.right, a.top + a.bottom, 1});
    if (i.uiFlags & OverlayInfo::kMirrorLeftRight) q.uiFlags |= kCopyOrientFlag;
    if (i.uiFlags & OverlayInfo::kMirrorUpDown) q.uiFlags |= kCopyMirror;
    (void)uiFlipMode;  // a flip's copy is submitted like any other on this platform
    return t->Copy(&q) != 0 ? MTRUE : MFALSE;
}
